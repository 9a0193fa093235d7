#!/usr/bin/env bash
# Start-and-quit smoke test: velmora on a private X display opens its window, draws,
# leaves the configuration file alone while no session was started, and ends cleanly
# on the quit request; without a display it says why and exits with 1.
# Usage: velmora_smoke_test.sh <velmora> <screenshot.png>
set -u

exe=$1
shot=$2

work=$(mktemp -d /tmp/velmora-smoke-XXXXXX)
display=$((1000 + $$ % 500))
xvfb_pid=""
app_pid=""
failures=0

cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for tool in Xvfb xdotool import xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing tool: $tool (scripts/install-deps.sh)"
    exit 1
  fi
done

# A display of our own: Xvfb takes a free number itself and writes it once it is ready,
# so tests running side by side never share one.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/display.txt" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display.txt" ] && break
  sleep 0.1
done
display=$(head -n 1 "$work/display.txt")
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }

# A configuration of the operator's own, which starting and quitting must not touch.
config='{
  "active_mode": 0,
  "server": {"local_port": "50010", "remote_ip": "127.0.0.1", "remote_port": "50011",
             "selected_input": "none", "selected_output": "none"},
  "client": {"local_port": "50011", "remote_ip": "127.0.0.1", "remote_port": "50010",
             "selected_input": "none", "selected_output": "none"}
}'
printf '%s' "$config" >"$work/voip_config.json"

(cd "$work" && LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy exec "$exe" >"$work/out.log" \
  2>"$work/err.log") &
app_pid=$!

window=""
for _ in $(seq 1 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --name '^Velmora Standalone$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  fail "no window titled 'Velmora Standalone'"
else
  size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  [ "$size" = "400x520" ] || fail "window is $size"
  sleep 1  # a few frames of content
  import -window root "$shot" || fail "no screenshot"
fi

# The window system's quit request ends the loop; the program tears down and exits 0.
kill -TERM "$app_pid" 2>/dev/null
exited=0
for _ in $(seq 1 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    exited=1
    break
  fi
  sleep 0.1
done
if [ "$exited" -eq 1 ]; then
  wait "$app_pid"
  code=$?
  app_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code"
else
  fail "velmora still running 10 s after the quit request"
fi
[ "$(cat "$work/voip_config.json")" = "$config" ] || fail "voip_config.json changed"
if grep -q . "$work/err.log"; then
  echo "stderr:"
  cat "$work/err.log"
fi

# Without a display the window cannot open: one error line, exit code 1.
nodisplay=$(cd "$work" && env -u DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  timeout 30 "$exe" 2>&1 >/dev/null)
code=$?
[ "$code" -eq 1 ] || fail "exit code $code without a display"
case "$nodisplay" in
  "Error: "*) ;;
  *) fail "no 'Error: ' line without a display: '$nodisplay'" ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "velmora smoke test passed"
