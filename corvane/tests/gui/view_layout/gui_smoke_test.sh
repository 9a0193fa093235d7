#!/usr/bin/env bash
# GUI smoke test: corvane on a private X display with its thirteen windows
# saved as shown; checks their titles and saved positions, takes a screenshot,
# closes the main bar and checks that the settings were saved on the way out.
# Usage: gui_smoke_test.sh <corvane> <languages.json> <screenshot.png>
set -u

exe=$1
languages=$2
shot=$3

# The run's own folder and X server, ended and removed on exit.
# shellcheck source=../../../../scripts/gui-smoke-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/gui-smoke-session.sh"
smoke_begin corvane-smoke 1720x1280x24 xdotool import sqlite3
# The program keeps its font atlas in the user's cache folder: this run's own.
export XDG_CACHE_HOME="$work/cache"

# Every window shown, each at a position of its own.
declare -A pos_x=([vfo]=10 [mid]=480 [right]=770 [scope]=1100 [clock]=1100 [menu]=1440
                  [keyer]=10 [mem]=740 [config]=1180 [wiki]=40 [csv]=470)
declare -A pos_y=([vfo]=60 [mid]=60 [right]=60 [scope]=60 [clock]=470 [menu]=470
                  [keyer]=620 [mem]=620 [config]=520 [wiki]=850 [csv]=900)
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
smoke_start "$exe"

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
smoke_quit corvane "close request"

# Keys that only the full save writes, and the geometry the close kept.
af=$(sqlite3 "$work/memories.db" "SELECT value FROM settings WHERE key = 'af_gain'")
[ -n "$af" ] || fail "settings not saved on close (no af_gain)"
count=$(sqlite3 "$work/memories.db" "SELECT count(*) FROM settings")
[ "$count" -gt 150 ] || fail "only $count settings saved"
vx=$(sqlite3 "$work/memories.db" "SELECT value FROM settings WHERE key = 'vfo_window_x'")
[ "$vx" = "${pos_x[vfo]}" ] || fail "vfo_window_x saved as '$vx'"

# Without a display the GUI cannot start: one error line, exit code 1.
smoke_without_display "$exe"

smoke_end "GUI smoke test"
