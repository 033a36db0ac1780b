#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build on its seed corpus and reports, per target, the
# executions, their rate and whether it found anything.
#   fuzz/run.sh <fuzz build dir> [seconds per target, default 60] [executions per target]
# With executions given, each target runs until it has made that many (the seconds then bound
# nothing unless they are not 0). FUZZ_PARALLEL targets run at once (default 1).
# The corpus grown by a run stays in <build>/corpus/<name>/ (the next run continues from it); a
# crash, leak, sanitizer report or time-out leaves its input in <build>/findings/<name>/.
set -uo pipefail
# Stack-use-after-return stays with make asan: here its fake stacks would take a third of the time.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=0}
command -v llvm-symbolizer-19 > /dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-19)
build=$(cd "${1:?usage: fuzz/run.sh <fuzz build dir> [seconds] [executions]}" && pwd)  # absolute: some targets change directory
seconds=${2:-60}
executions=${3:-}
parallel=${FUZZ_PARALLEL:-1}
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"

# The longest input worth trying for each format: a few records, an answers file, one option
# string. Longer inputs only slow each execution down.
declare -A max_len=(
  [area_records]=2048 [point_records]=2048 [plotmap_answers]=1024 [disk_file]=1024
  [hpgl_reader]=2048 [number_parse]=64 [serial_options]=64 [sheet_files]=2048
  [tablet_reports]=600 [typed_line]=256 [tablet_bridge]=2560
)

run_target() {
  local target=$1 name corpus findings log limits
  name=$(basename "$target" _fuzz)
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  log="$build/findings/$name.log"
  limits=(-max_total_time="$seconds")
  [ -n "$executions" ] && limits+=(-runs="$executions")
  local start=$SECONDS
  "$target" "${limits[@]}" -timeout=25 -rss_limit_mb=2048 -max_len="${max_len[$name]:-4096}" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds/$name" > "$log" 2>&1
  local result=$? elapsed=$((SECONDS - start))
  local runs found
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  found=$(find "$findings" -type f | wc -l)
  printf '%-18s %10s executions in %5ss (%s/s)  %s\n' "$name" "${runs:-?}" "$elapsed" \
    "$([ -n "$runs" ] && [ "$elapsed" -gt 0 ] && echo $((runs / elapsed)) || echo '?')" \
    "$([ "$result" = 0 ] && [ "$found" = 0 ] && echo "no findings" || echo "FINDING: see $log")" > "$log.summary"
  [ "$result" = 0 ] && [ "$found" = 0 ]
}

status=0
targets=()
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  targets+=("$target")
  # The next target starts as soon as any running one ends.
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || status=1; done
  run_target "$target" &
done
while :; do
  wait -n
  result=$?
  [ "$result" = 127 ] && break  # none left
  [ "$result" = 0 ] || status=1
done
for target in "${targets[@]}"; do cat "$build/findings/$(basename "$target" _fuzz).log.summary"; done
exit $status
