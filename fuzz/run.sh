#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while on its seed corpus and reports, per target,
# the executions and whether it found anything.
#   fuzz/run.sh <fuzz build dir> [seconds per target, default 60]
# The corpus grown by a run stays in <build>/corpus/<name>/ (the next run continues from it); a
# crash, leak, sanitizer report or time-out leaves its input in <build>/findings/<name>/.
set -uo pipefail
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
command -v llvm-symbolizer-19 > /dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-19)
build=$(cd "${1:?usage: fuzz/run.sh <fuzz build dir> [seconds]}" && pwd)  # absolute: some targets change directory
seconds=${2:-60}
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
status=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  log="$build/findings/$name.log"
  "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$seeds/$name" > "$log" 2>&1
  result=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  found=$(find "$findings" -type f | wc -l)
  printf '%-18s %10s executions  %s\n' "$name" "${runs:-?}" \
    "$([ "$result" = 0 ] && [ "$found" = 0 ] && echo "no findings" || echo "FINDING: see $log")"
  [ "$result" = 0 ] && [ "$found" = 0 ] || status=1
done
exit $status
