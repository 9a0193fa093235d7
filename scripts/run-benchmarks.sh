#!/usr/bin/env bash
# Runs every benchmark program of the build and prints its figures.
set -euo pipefail
build_dir=${1:-build}
status=0
while IFS= read -r bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true || status=1
done < <(find "$build_dir" -type f -name '*_bench' -perm -u+x | sort)
exit $status
