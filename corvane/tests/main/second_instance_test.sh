#!/usr/bin/env bash
# A second corvane started in the folder of a running one shows why it cannot
# run and waits in its box; whatever signal ends it (a script's `timeout`, a
# Ctrl+C, its terminal closed, a quit request, a kill), it ends at once with the
# signal's status and leaves no process of its box behind, while the first one
# runs on; once the first one has quit, the folder is free for the next start.
# Usage: second_instance_test.sh <corvane> <languages.json>
set -u

exe=$1
languages=$2

# shellcheck source=../../../scripts/gui-smoke-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/gui-smoke-session.sh"
smoke_begin corvane-second 1280x720x24 xwininfo
export XDG_CACHE_HOME="$work/cache"
cp "$languages" "$work/languages.json"

second_pid=""
box_pids=""
end_second() {
  smoke_end_process "$second_pid" KILL
  # shellcheck disable=SC2086
  [ -z "$box_pids" ] || kill -KILL $box_pids 2>/dev/null
}
trap 'end_second; smoke_cleanup' EXIT

# The processes of the box: the program's children and their process groups.
box_processes() {  # pid of the program
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    pgrep -g "$child"
  done | sort -u
}

running() {  # pids -> those still running (zombies run no more)
  local pid state
  for pid in "$@"; do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ] && echo "$pid"
  done
}

# xwininfo rather than xdotool: the box's title is a UTF-8 property alone,
# which xdotool's name search passes over.
named() {  # exact title -> count of windows with it
  xwininfo -root -tree 2>/dev/null | grep -c -F "\"$1\":"
}

# A first start builds the font atlas, which takes long on a loaded machine:
# the wait ends on the window, within one generous deadline.
wait_for_window() {  # exact title, pid that must stay up
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$2" 2>/dev/null || return 1
    [ "$(named "$1")" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}

smoke_start "$exe"
first_pid=$app_pid
wait_for_window "Corvane - Bureau Virtuel Flottant - v18.0.1" "$first_pid" ||
  { fail "the first corvane shows no main bar"; smoke_end "second instance test"; }

for signal in TERM INT HUP QUIT KILL; do
  (cd "$work" && ulimit -c 0 && LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy exec "$exe" \
    >"$work/second.out" 2>"$work/second.err") &
  second_pid=$!
  if ! wait_for_window "Corvane" "$second_pid"; then
    fail "$signal: the second corvane shows no box ($(cat "$work/second.err"))"
    end_second
    continue
  fi
  grep -q "déjà lancé dans ce dossier" "$work/second.err" ||
    fail "$signal: no reason on standard error"
  box_pids=$(box_processes "$second_pid")
  [ -n "$box_pids" ] || fail "$signal: no box process found"

  kill "-$signal" "$second_pid"
  start=$(date +%s%N)
  for _ in $(seq 1 100); do
    kill -0 "$second_pid" 2>/dev/null || break
    sleep 0.05
  done
  took_ms=$((($(date +%s%N) - start) / 1000000))
  if kill -0 "$second_pid" 2>/dev/null; then
    fail "$signal: the second corvane still runs 5 s after the signal"
    end_second
    continue
  fi
  wait "$second_pid"
  code=$?
  second_pid=""
  echo "$signal: ended after $took_ms ms, exit status $code"
  [ "$code" -ne 0 ] || fail "$signal: exit status 0 for a program that could not run"
  # The box went with it.
  for _ in $(seq 1 40); do
    [ "$(named "Corvane")" -eq 0 ] && break
    sleep 0.05
  done
  [ "$(named "Corvane")" -eq 0 ] || fail "$signal: the box stays on the screen"
  # Nothing of it runs on.
  for _ in $(seq 1 100); do
    # shellcheck disable=SC2086
    [ -z "$(running $box_pids)" ] && break
    sleep 0.05
  done
  # shellcheck disable=SC2086
  left=$(running $box_pids)
  [ -z "$left" ] || fail "$signal: box processes left behind: $left"
  end_second
  box_pids=""
done

kill -0 "$first_pid" 2>/dev/null || fail "the first corvane ended"
smoke_quit corvane "close request"

# The folder is free: a later start is not refused.
smoke_start "$exe"
wait_for_window "Corvane - Bureau Virtuel Flottant - v18.0.1" "$app_pid" ||
  fail "a start after the first one quit shows no main bar ($(cat "$work/err.log"))"
grep -q "déjà lancé dans ce dossier" "$work/err.log" && fail "a later start was refused"
smoke_quit corvane "close request"
smoke_end "second instance test"
