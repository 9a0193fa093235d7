# shellcheck shell=bash
# Sourced by the GUI smoke tests of both programs: the run's own temporary folder
# and X server, the program under test started in that folder, its ending, and the
# checks' tally. Whatever was started is ended, and the folder removed, when the
# test script exits, however it exits.
#
#   smoke_begin <folder prefix> <screen WxHxD> <tool...>
#       $work: a new folder; DISPLAY: a private Xvfb answering requests. Exits 1
#       when a tool is missing or the X server does not come up.
#   smoke_start <program>
#       the program started in $work, output in $work/out.log and $work/err.log,
#       its process id in $app_pid.
#   smoke_quit <program name> <what the request is called>
#       the window system's quit request (TERM); a failed check unless the program
#       ends within 10 s with exit code 0.
#   smoke_without_display <program> [NAME=value...]
#       the program started with no display (and those variables): a failed check
#       unless it exits with 1 after one "Error: " line.
#   fail <text>
#       one failed check; the test goes on.
#   smoke_end <test name>
#       the program's error output, then the result; exits.

work=""
xvfb_pid=""
app_pid=""
failures=0

smoke_end_process() {  # pid signal
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "-$2" "$1" 2>/dev/null
    wait "$1" 2>/dev/null
  fi
}

smoke_cleanup() {
  smoke_end_process "$app_pid" KILL
  smoke_end_process "$xvfb_pid" TERM
  [ -n "$work" ] && rm -rf "$work"
}
trap smoke_cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

smoke_begin() {
  local prefix=$1 screen=$2 tool display
  shift 2
  for tool in Xvfb xdpyinfo "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "missing tool: $tool (scripts/install-deps.sh)"
      exit 1
    fi
  done
  work=$(mktemp -d "/tmp/$prefix-XXXXXX")

  # A display of our own: Xvfb takes a free number itself and writes it once it is
  # ready, so tests running side by side never share one.
  # -noreset: the server would otherwise reset, refusing connections meanwhile,
  # each time its last client leaves.
  Xvfb -displayfd 1 -noreset -screen 0 "$screen" -nolisten tcp >"$work/display.txt" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display.txt" ] && break
    sleep 0.1
  done
  display=$(head -n 1 "$work/display.txt")
  [ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$display"
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }
}

smoke_start() {
  (cd "$work" && LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy exec "$1" >"$work/out.log" \
    2>"$work/err.log") &
  app_pid=$!
}

smoke_quit() {
  local code
  kill -TERM "$app_pid" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "$1 still running 10 s after the $2"
    return
  fi
  wait "$app_pid"
  code=$?
  app_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code"
}

smoke_without_display() {
  local program=$1 said code
  shift
  said=$(cd "$work" && env -u DISPLAY SDL_VIDEODRIVER=x11 "$@" timeout 30 "$program" 2>&1 \
    >/dev/null)
  code=$?
  [ "$code" -eq 1 ] || fail "exit code $code without a display"
  case "$said" in
    "Error: "*) ;;
    *) fail "no 'Error: ' line without a display: '$said'" ;;
  esac
}

smoke_end() {
  if grep -q . "$work/err.log" 2>/dev/null; then
    echo "stderr:"
    cat "$work/err.log"
  fi
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1 passed"
  exit 0
}
