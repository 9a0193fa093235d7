#!/usr/bin/env bash
# Start-and-quit smoke test: velmora on a private X display opens its window, draws,
# leaves the configuration file alone while no session was started, and ends cleanly
# on the quit request; without a display it says why and exits with 1.
# Usage: velmora_smoke_test.sh <velmora> <screenshot.png>
set -u

exe=$1
shot=$2

# The run's own folder and X server, ended and removed on exit.
# shellcheck source=../../scripts/gui-smoke-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/gui-smoke-session.sh"
smoke_begin velmora-smoke 1024x768x24 xdotool import

# A configuration of the operator's own, which starting and quitting must not touch.
config='{
  "active_mode": 0,
  "server": {"local_port": "50010", "remote_ip": "127.0.0.1", "remote_port": "50011",
             "selected_input": "none", "selected_output": "none"},
  "client": {"local_port": "50011", "remote_ip": "127.0.0.1", "remote_port": "50010",
             "selected_input": "none", "selected_output": "none"}
}'
printf '%s' "$config" >"$work/voip_config.json"

smoke_start "$exe"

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
smoke_quit velmora "quit request"
[ "$(cat "$work/voip_config.json")" = "$config" ] || fail "voip_config.json changed"

# Without a display the window cannot open: one error line, exit code 1.
smoke_without_display "$exe" SDL_AUDIODRIVER=dummy

smoke_end "velmora smoke test"
