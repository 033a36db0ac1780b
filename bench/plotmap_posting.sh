#!/usr/bin/env bash
# Posting speed and memory of plotmap in batch mode on generated file sets: at 1x, 100,000 point
# records of which 20,000 are areas with 50 outline lines each; then 2x, 4x and 8x. Each size is run
# several times, paired: plotmap, the reference reader (bench/reference_reader.cpp: reads and splits
# every field of the same files with memchr and from_chars, the floor any posting can reach) and the
# proj command converting the same coordinates as text, one after the other in every round. The
# table gives medians; the ratios are the medians of the rounds' ratios. The 1x plot file must be
# byte for byte the one of the build before the posting path was made faster (its checksum below).
#
#   bash bench/plotmap_posting.sh <build dir> [rounds per size, default 3]
set -euo pipefail

build=${1:?usage: plotmap_posting.sh <build dir> [rounds]}
rounds=${2:-3}
build=$(cd "$build" && pwd)
plotmap="$build/bin/plotmap"
generator="$build/bin/make_file_set"
reference="$build/bench/reference_reader"
for program in "$plotmap" "$generator" "$reference"; do
  [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "peak memory needs /usr/bin/time (Debian package time)" >&2; exit 1; }
proj_command=$(command -v proj || true)
[[ -n $proj_command ]] || echo "(no proj command: Debian package proj-bin; the proj ratio is left out)"

# The goals.
reference_goal=3.0   # plotmap at most this many times the reference reader at 1x
linear_goal=8.5      # 8x time over 1x time
peak_goal_mb=16      # peak resident memory at 8x, below this
proj_goal=0.25       # plotmap at most this fraction of proj's time at 1x
expected_1x_plot=7bf09f688a44bbf2b62448980bfea47a770eb832e988f6a9beca23097a5d6ff9

work=$(mktemp -d "${TMPDIR:-/tmp}/plotmap_posting.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The generator scatters records over 38 30 to 38 45 north, 77 15 to 77 30 west: central meridian 75.
printf '%s\r\n' '38,30,0' '38,45,0' '77,15,0' '77,30,0' '100000,100000' '0,5,0' 'N' 'BENCH.PLT' 'N' \
  '.2,.3' '40' 'BENCH.PTS' 'BENCH.SAF' 'Y' 'Y' '2,3,4' 'N' > ANSWERS.TXT
printf 'Y\nANSWERS.TXT\n' > KEYS.TXT
proj_definition=(+proj=tmerc +approx +ellps=clrk66 +lon_0=-75 +k=0.9996 +units=km)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.4f", b - a }'; }

# Runs "$@" with standard input from $1 and output thrown away; sets run_seconds and run_peak_kb.
timed_run() {
  local input=$1
  shift
  local start
  start=$(date +%s.%N)
  MAPSHEET_SOUND=none /usr/bin/time -f %M -o peak.txt "$@" < "$input" > output.txt
  run_seconds=$(seconds_since "$start")
  run_peak_kb=$(tail -n 1 peak.txt)
}

printf '%-5s %9s %8s %9s | %9s %8s | %9s %7s | %9s %7s\n' size records areas 'area MB' plotmap 'peak MB' \
  reference ratio proj ratio
declare -A plotmap_seconds peak_mb reference_ratio proj_ratio
for factor in 1 2 4 8; do
  records=$((100000 * factor))
  areas=$((20000 * factor))
  "$generator" "$records" "$areas" 50 BENCH.PTS BENCH.SAF 7 38.5 77.25 0.25
  area_mb=$(awk -v b="$(stat -c %s BENCH.SAF)" 'BEGIN { printf "%.1f", b / 1048576 }')
  "$reference" BENCH.PTS BENCH.SAF COORDS.TXT > /dev/null
  : > plotmap.txt; : > peak.all; : > reference.txt; : > ratio.txt; : > proj.txt; : > proj_ratio.txt
  for ((round = 1; round <= rounds; ++round)); do
    # Every round makes its plot file anew: replacing the last round's would time the release of
    # its pages too.
    rm -f BENCH.PLT
    timed_run KEYS.TXT "$plotmap"
    if grep -q 'ERROR CODE' output.txt; then
      echo "posting failed at ${factor}x:" >&2
      cat output.txt >&2
      exit 1
    fi
    plotmap_run=$run_seconds
    echo "$plotmap_run" >> plotmap.txt
    echo "$run_peak_kb" >> peak.all
    timed_run /dev/null "$reference" BENCH.PTS BENCH.SAF
    echo "$run_seconds" >> reference.txt
    awk -v a="$plotmap_run" -v b="$run_seconds" 'BEGIN { print a / b }' >> ratio.txt
    if [[ -n $proj_command ]]; then
      timed_run COORDS.TXT "$proj_command" "${proj_definition[@]}"
      echo "$run_seconds" >> proj.txt
      awk -v a="$plotmap_run" -v b="$run_seconds" 'BEGIN { print a / b }' >> proj_ratio.txt
    fi
  done
  if ((factor == 1)); then
    checksum=$(sha256sum BENCH.PLT | cut -d' ' -f1)
    if [[ $checksum != "$expected_1x_plot" ]]; then
      echo "the 1x plot file differs from the one of the earlier build (sha256 $checksum)" >&2
      exit 1
    fi
  fi
  plotmap_seconds[$factor]=$(median < plotmap.txt)
  peak_mb[$factor]=$(median < peak.all | awk '{ printf "%.1f", $1 / 1024 }')
  reference_ratio[$factor]=$(median < ratio.txt)
  proj_seconds='n/a' proj_ratio[$factor]='n/a'
  if [[ -n $proj_command ]]; then
    proj_seconds=$(median < proj.txt | awk '{ printf "%.3f", $1 }')
    proj_ratio[$factor]=$(median < proj_ratio.txt | awk '{ printf "%.2f", $1 }')
  fi
  printf '%-5s %9d %8d %9s | %9.3f %8s | %9.3f %7.2f | %9s %7s\n' "${factor}x" "$records" "$areas" "$area_mb" \
    "${plotmap_seconds[$factor]}" "${peak_mb[$factor]}" "$(median < reference.txt)" "${reference_ratio[$factor]}" \
    "$proj_seconds" "${proj_ratio[$factor]}"
done
echo "(medians of $rounds rounds; the 1x plot file matches the earlier build's)"

verdict() {  # what, figure, goal, "<=" or "<"
  awk -v what="$1" -v figure="$2" -v goal="$3" -v relation="$4" 'BEGIN {
    met = relation == "<" ? figure < goal : figure <= goal
    printf "%-44s %8.2f (goal %s %.2f: %s)\n", what, figure, relation, goal, met ? "met" : "NOT met" }'
}
verdict "plotmap / reference reader at 1x" "${reference_ratio[1]}" "$reference_goal" "<="
verdict "plotmap time at 8x / at 1x" "$(awk -v a="${plotmap_seconds[8]}" -v b="${plotmap_seconds[1]}" \
  'BEGIN { print a / b }')" "$linear_goal" "<="
verdict "plotmap peak resident memory at 8x (MB)" "${peak_mb[8]}" "$peak_goal_mb" "<"
[[ -n $proj_command ]] && verdict "plotmap / proj command at 1x" "${proj_ratio[1]}" "$proj_goal" "<="
exit 0
