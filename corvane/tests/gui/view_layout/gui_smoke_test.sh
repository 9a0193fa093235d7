#!/usr/bin/env bash
# GUI smoke test: corvane on a private X display with its thirteen windows
# saved as shown; checks their titles and saved positions, takes a screenshot,
# closes the main bar and checks that the settings were saved on the way out.
# Usage: gui_smoke_test.sh <corvane> <languages.json> <screenshot.png>
set -u

exe=$1
languages=$2
shot=$3

work=$(mktemp -d /tmp/corvane-smoke-XXXXXX)
# The program keeps its font atlas in the user's cache folder: this run's own.
export XDG_CACHE_HOME="$work/cache"
display=$((300 + $$ % 600))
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

for tool in Xvfb xdotool import sqlite3 xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing tool: $tool (scripts/install-deps.sh)"
    exit 1
  fi
done

# A display of our own: Xvfb takes a free number itself and writes it once it is ready,
# so tests running side by side never share one.
Xvfb -displayfd 1 -screen 0 1720x1280x24 -nolisten tcp >"$work/display.txt" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display.txt" ] && break
  sleep 0.1
done
display=$(head -n 1 "$work/display.txt")
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }

# Every window shown, each at a position of its own.
declare -A pos_x=([vfo]=10 [mid]=480 [right]=770 [scope]=1100 [clock]=1100 [menu]=1440
                  [keyer]=10 [mem]=740 [config]=1180 [wiki]=40 [csv]=470)
declare -A pos_y=([vfo]=60 [mid]=60 [right]=60 [scope]=60 [clock]=470 [menu]=470
                  [keyer]=620 [mem]=620 [config]=520 [wiki]=900 [csv]=900)
{
  echo "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
  for w in vfo mid right scope keyer clock menu mem config wiki csv; do
    echo "INSERT INTO settings VALUES ('${w}_window_x', '${pos_x[$w]}');"
    echo "INSERT INTO settings VALUES ('${w}_window_y', '${pos_y[$w]}');"
  done
  for key in show_vfo_window show_mid_window show_right_window show_keyer_window \
             show_clock_window show_menu_window show_mem_manager show_config_window \
             show_info_window show_csv_manager show_gains_window scope_show_window; do
    echo "INSERT INTO settings VALUES ('$key', '1');"
  done
} | sqlite3 "$work/memories.db"
cp "$languages" "$work/languages.json"

start=$(date +%s.%N)
(cd "$work" && LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy exec "$exe" >"$work/out.log" 2>"$work/err.log") &
app_pid=$!

expected_titles=(
  "Corvane - Bureau Virtuel Flottant - v18.0.1"
  "Corvane - Bureau Virtuel Flottant v18.0.1"
  "Paramètres de communication"
  "Gestionnaire de mémoires SQL"
  "Import / Export CSV"
  "Gains et niveaux"
  "Keyer vocal / Balise"
  "📂 Réglages"
  "🎛 Double VFO & Modes"
  "📊 Réception & Métrologie"
  "📋 Bandes, Mémoires & Base EiBi"
  "📈 Analyseur de Spectre & Waterfall"
  "⏰ Horloge Station"
)

window_list() {
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    printf '%s\t%s\n' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

found=0
for _ in $(seq 1 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  found=$(window_list | awk -F'\t' 'NF > 1 && $2 != ""' | wc -l)
  [ "$found" -ge 13 ] && break
  sleep 0.1
done
echo "windows: $found after $(echo "$(date +%s.%N) - $start" | bc 2>/dev/null || echo '?') s"
[ "$found" -eq 13 ] || fail "expected 13 windows, found $found"
sleep 1  # a few frames of content

list=$(window_list)
for title in "${expected_titles[@]}"; do
  printf '%s\n' "$list" | awk -F'\t' -v t="$title" '$2 == t {ok = 1} END {exit !ok}' ||
    fail "no window titled '$title'"
done

geometry_of() {  # title -> "x,y"
  local id
  id=$(printf '%s\n' "$list" | awk -F'\t' -v t="$1" '$2 == t {print $1; exit}')
  [ -n "$id" ] && xdotool getwindowgeometry "$id" | awk '/Position/ {print $2}'
}
check_position() {  # title x y
  local got
  got=$(geometry_of "$1")
  [ "$got" = "$2,$3" ] || fail "'$1' at $got, saved at $2,$3"
}
check_position "🎛 Double VFO & Modes" "${pos_x[vfo]}" "${pos_y[vfo]}"
check_position "📊 Réception & Métrologie" "${pos_x[mid]}" "${pos_y[mid]}"
check_position "📋 Bandes, Mémoires & Base EiBi" "${pos_x[right]}" "${pos_y[right]}"
check_position "📈 Analyseur de Spectre & Waterfall" "${pos_x[scope]}" "${pos_y[scope]}"
check_position "⏰ Horloge Station" "${pos_x[clock]}" "${pos_y[clock]}"
check_position "📂 Réglages" "${pos_x[menu]}" "${pos_y[menu]}"
check_position "Keyer vocal / Balise" "${pos_x[keyer]}" "${pos_y[keyer]}"
check_position "Gestionnaire de mémoires SQL" "${pos_x[mem]}" "${pos_y[mem]}"
check_position "Paramètres de communication" "${pos_x[config]}" "${pos_y[config]}"
check_position "Corvane - Bureau Virtuel Flottant v18.0.1" "${pos_x[wiki]}" "${pos_y[wiki]}"
check_position "Import / Export CSV" "${pos_x[csv]}" "${pos_y[csv]}"
check_position "Corvane - Bureau Virtuel Flottant - v18.0.1" 0 0
main_size=$(xdotool getwindowgeometry "$(printf '%s\n' "$list" |
  awk -F'\t' '$2 == "Corvane - Bureau Virtuel Flottant - v18.0.1" {print $1; exit}')" |
  awk '/Geometry/ {print $2}')
[ "$main_size" = "900x45" ] || fail "main bar is $main_size"

import -window root "$shot" || fail "no screenshot"

# Close: the window system's quit request reaches the main bar's frame, which
# saves everything and disconnects before the program ends.
kill -TERM "$app_pid"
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
  fail "corvane still running 10 s after the close request"
fi

# Keys that only the full save writes, and the geometry the close kept.
af=$(sqlite3 "$work/memories.db" "SELECT value FROM settings WHERE key = 'af_gain'")
[ -n "$af" ] || fail "settings not saved on close (no af_gain)"
count=$(sqlite3 "$work/memories.db" "SELECT count(*) FROM settings")
[ "$count" -gt 150 ] || fail "only $count settings saved"
vx=$(sqlite3 "$work/memories.db" "SELECT value FROM settings WHERE key = 'vfo_window_x'")
[ "$vx" = "${pos_x[vfo]}" ] || fail "vfo_window_x saved as '$vx'"
if grep -q . "$work/err.log"; then
  echo "stderr:"
  cat "$work/err.log"
fi

# Without a display the GUI cannot start: one error line, exit code 1.
nodisplay=$(cd "$work" && env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 30 "$exe" 2>&1 >/dev/null)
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
echo "GUI smoke test passed"
