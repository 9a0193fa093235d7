#!/usr/bin/env bash
# Screenshot of the main bar and the double VFO window against the fake radio:
# starts a private X server, the fake radio on a pseudo-terminal and corvane in
# a temporary folder whose memories.db names that port; connects through the
# status row, waits for the frequency the radio reports, takes the screenshot,
# then turns the mouse wheel over the VFO panel and checks that the radio is
# tuned one step above the frequency it reported (so the program showed it).
#
#   vfo_screenshot.sh <corvane> <vfo_screenshot_radio> [<screenshot.png>]
#
# Every process it starts is ended on exit; every wait is bounded.
set -u

absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
corvane_bin=$(absolute "${1:?corvane program}")
radio_bin=$(absolute "${2:?fake radio program}")
shot=$(absolute "${3:-vfo_screenshot.png}")
report_hz=7100000
step_hz=10

for tool in Xvfb xdotool import sqlite3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
[ -x "$corvane_bin" ] || { echo "FAIL: $corvane_bin missing"; exit 1; }
[ -x "$radio_bin" ] || { echo "FAIL: $radio_bin missing"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-vfo-shot-XXXXXX")
# The program keeps its font atlas in the user's cache folder: this run's own.
export XDG_CACHE_HOME="$work/cache"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- radio"; cat "$work/radio.out" 2>/dev/null
  echo "--- corvane"; tail -n 30 "$work/corvane.out" 2>/dev/null
  exit 1
}

# wait_for <tenths of a second> <command...>
wait_for() {
  local n=$1; shift
  for _ in $(seq 1 "$n"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# --- the radio ---
"$radio_bin" --frequency "$report_hz" --after-ms 2500 --limit-s 120 >"$work/radio.out" 2>&1 &
pids+=($!)
wait_for 50 grep -q '^port ' "$work/radio.out" || fail "the fake radio did not start"
port=$(sed -n 's/^port //p' "$work/radio.out" | head -n 1)

# --- the settings: the radio's port, the VFO window shown at a known place ---
sqlite3 "$work/memories.db" <<SQL || fail "cannot write memories.db"
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO settings (key, value) VALUES
  ('port_name', '$port'), ('baud_rate', '115200'), ('connection_mode', '0'),
  ('show_vfo_window', '1'), ('show_mid_window', '0'), ('show_right_window', '0'),
  ('scope_show_window', '0'), ('show_clock_window', '0'), ('show_menu_window', '0'),
  ('show_keyer_window', '0'), ('show_config_window', '0'), ('show_info_window', '0'),
  ('vfo_window_x', '60'), ('vfo_window_y', '120'),
  ('vfo_window_width', '460'), ('vfo_window_height', '548'),
  ('frequency', '14074000'), ('vfo_step', '$step_hz');
SQL

# --- a private X server ---
# -noreset: by default the server resets whenever its last client leaves (each
# xdotool poll below) and refuses the connections that arrive meanwhile.
Xvfb -displayfd 1 -noreset -screen 0 1720x1280x24 -nolisten tcp >"$work/display.txt" 2>"$work/xvfb.out" &
pids+=($!)
wait_for 100 test -s "$work/display.txt" || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display.txt")"
export DISPLAY=$display
wait_for 100 xdotool getmouselocation || fail "Xvfb did not start"

# --- corvane ---
# No sound device is needed here: the dummy driver keeps a busy or absent
# sound server out of the start-up.
start_corvane() {
  (cd "$work" && LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy exec "$corvane_bin") >>"$work/corvane.out" 2>&1 &
  corvane_pid=$!
  pids+=($corvane_pid)
}
# The VFO window shows, or the program has ended (it says why on its output).
vfo_window_or_end() { xdotool search --name 'Double VFO' || ! kill -0 "$corvane_pid"; }
start_corvane
wait_for 400 vfo_window_or_end
if ! xdotool search --name 'Double VFO' >/dev/null 2>&1; then
  # Not expected: the program's threads' stacks (when it still runs) and its
  # output go to the log, then one more start.
  echo "the VFO window did not open; the program's output and stacks:"
  tail -n 30 "$work/corvane.out"
  if kill -0 "$corvane_pid" 2>/dev/null && command -v gdb >/dev/null; then
    timeout 30 gdb -p "$corvane_pid" -batch -ex 'thread apply all bt' 2>&1 | tail -n 80
  fi
  kill -TERM "$corvane_pid" 2>/dev/null
  for _ in $(seq 1 30); do kill -0 "$corvane_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$corvane_pid" 2>/dev/null
  start_corvane
  wait_for 400 vfo_window_or_end
  xdotool search --name 'Double VFO' >/dev/null 2>&1 || fail "the VFO window did not open"
fi
main_win=$(xdotool search --name 'Corvane' | head -n 1)
[ -n "$main_win" ] || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$main_win")"
main_x=$X main_y=$Y main_w=$WIDTH
sleep 1

# The connect button is the rightmost item of the status row (8 points in).
xdotool mousemove $((main_x + main_w - 8 - 20)) $((main_y + 8 + 11)) click 1
wait_for 100 grep -q '^controller' "$work/radio.out" || fail "corvane did not open the port"
wait_for 150 grep -q '^broadcast' "$work/radio.out" || fail "the radio did not report"
# The report is applied once the event gate has passed; the window redraws.
sleep 2
xdotool mousemove 5 5
sleep 0.5
import -window root "$shot" || fail "screenshot failed"

# One wheel notch over the VFO panel: the program tunes one step above what it
# shows, and the throttle sends it to the radio.
vfo_win=$(xdotool search --name 'Double VFO' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$vfo_win")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + 200))
sleep 0.5
xdotool click 4
expected=$((report_hz + step_hz))
wait_for 100 grep -q "^frequency $expected\$" "$work/radio.out" ||
  fail "the radio was not tuned to $expected"
echo "PASS: screenshot in $shot, radio tuned to $expected"
exit 0
