#!/usr/bin/env bash
# Runs every benchmark program of the build and prints its figures.
set -euo pipefail
build_dir=${1:-build}
status=0
while IFS= read -r bench; do
  [ "$(basename "$bench")" = velmora_voice_bench ] && continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true || status=1
done < <(find "$build_dir" -type f -name '*_bench' -perm -u+x | sort)

# Voice in real time: mouth-to-ear delay of velmora and of corvane's RX bridge, sound under
# loss and jitter, recovery from a stall, CPU per node (a private PulseAudio, about 2 min).
voice=$(find "$build_dir" -type f -name velmora_voice_bench -perm -u+x | head -n 1)
bridge=$(find "$build_dir" -type f -name corvane_bridge_node -perm -u+x | head -n 1)
if [ -n "$voice" ]; then
  echo "== velmora_voice_bench"
  if [ -n "$bridge" ]; then
    timeout 600 "$voice" --bridge-node "$bridge" || status=1
  else
    timeout 600 "$voice" || status=1
  fi
fi
exit $status
