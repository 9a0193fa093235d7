#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS each (corpus-free: each run
# starts from nothing) and prints its figures. A finding leaves its input in the work
# folder (crash-* with libFuzzer, fuzz-last-input with the random driver) and fails.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-180}
work=${FUZZ_WORK_DIR:-$build_dir/fuzz-work}
mkdir -p "$work"
status=0
while IFS= read -r target; do
  target=$(realpath "$target")
  name=$(basename "$target")
  echo "== $name: $seconds s (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  if "$target" -help=1 2>&1 | grep -q libFuzzer; then
    (cd "$work" && "$target" -max_total_time="$seconds" -max_len=512 -len_control=0 -timeout=30 \
       -print_final_stats=1) || status=1
  else
    (cd "$work" && FUZZ_SECONDS="$seconds" "$target") || status=1
  fi
done < <(find "$build_dir" -type f -name '*_fuzz' -perm -u+x | sort)
exit $status
