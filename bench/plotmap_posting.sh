#!/usr/bin/env bash
# Posting speed and memory of plotmap in batch mode on generated file sets: at 1x, 100,000 point
# records of which 20,000 are areas with 50 outline lines each; then 2x and 4x. Prints the wall
# time and peak resident memory of each run; posting should grow linearly with the input, the 1x
# set should plot in under 2 s, and the peak should stay under 64 MB at every size.
#
#   bash bench/plotmap_posting.sh <build dir>
set -euo pipefail

build=${1:?usage: plotmap_posting.sh <build dir>}
build=$(cd "$build" && pwd)
plotmap="$build/bin/plotmap"
generator="$build/bin/make_file_set"
for program in "$plotmap" "$generator"; do
  [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plotmap_posting.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The generator scatters records over 38 30 to 38 45 north, 77 15 to 77 30 west.
printf '%s\r\n' '38,30,0' '38,45,0' '77,15,0' '77,30,0' '100000,100000' '0,5,0' 'N' 'BENCH.PLT' 'N' \
  '.2,.3' '40' 'BENCH.PTS' 'BENCH.SAF' 'Y' 'Y' '2,3,4' 'N' > ANSWERS.TXT

has_time=0
[[ -x /usr/bin/time ]] && has_time=1
printf '%-6s %10s %10s %12s %10s %10s\n' size records areas 'area file' seconds 'peak MB'
for factor in 1 2 4; do
  records=$((100000 * factor))
  areas=$((20000 * factor))
  "$generator" "$records" "$areas" 50 BENCH.PTS BENCH.SAF 7 38.5 77.25 0.25
  area_bytes=$(stat -c %s BENCH.SAF)
  start=$(date +%s.%N)
  if ((has_time)); then
    printf 'Y\nANSWERS.TXT\n' | MAPSHEET_SOUND=none /usr/bin/time -v -o usage.txt "$plotmap" > screen.txt
    peak_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' usage.txt)
    peak=$(awk -v kb="$peak_kb" 'BEGIN {printf "%.1f", kb / 1024}')
  else
    printf 'Y\nANSWERS.TXT\n' | MAPSHEET_SOUND=none "$plotmap" > screen.txt
    peak='n/a'
  fi
  end=$(date +%s.%N)
  if grep -q 'ERROR CODE' screen.txt; then
    echo "posting failed at ${factor}x:" >&2
    cat screen.txt >&2
    exit 1
  fi
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')
  printf '%-6s %10d %10d %12d %10s %10s\n' "${factor}x" "$records" "$areas" "$area_bytes" "$seconds" "$peak"
done
((has_time)) || echo "(peak memory needs /usr/bin/time, Debian package time)"
