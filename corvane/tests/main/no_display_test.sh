#!/usr/bin/env bash
# corvane with no screen to show its windows on (no DISPLAY, or one that does
# not answer): one "Error: " line on stderr, exit code 1, and no file created
# in its working folder (no memories.db, info.txt or waterfall history).
# Usage: no_display_test.sh <corvane>
set -u

exe=$1
failures=0
work=$(mktemp -d /tmp/corvane-nodisplay-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A display number nobody serves: no lock file, no socket.
unused=$((700 + $$ % 200))
while [ -e "/tmp/.X${unused}-lock" ] || [ -e "/tmp/.X11-unix/X${unused}" ]; do
  unused=$((unused + 1))
done

check() {
  local what=$1
  shift
  local dir="$work/$what"
  mkdir -p "$dir"
  local err
  err=$(cd "$dir" && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$@" timeout 20 "$exe" 2>&1 >/dev/null)
  local code=$?
  [ "$code" -eq 1 ] || fail "$what: exit code $code"
  # The video libraries may print their own lines before ours.
  printf '%s\n' "$err" | grep -q '^Error: ' || fail "$what: no 'Error: ' line on stderr: '$err'"
  local files
  files=$(ls -A "$dir")
  [ -z "$files" ] || fail "$what: files created: $files"
}

check "no DISPLAY" env -u DISPLAY
check "DISPLAY with no server" env DISPLAY=":$unused"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "no-display test passed"
