#!/usr/bin/env bash
# plot_render's speed and memory on the bench plots: the generated file sets of
# bench/plotmap_posting.sh at 1x (100,000 point records of which 20,000 are areas with 50 outline
# lines each, a 38.6 MB plot) and 8x, plotted by plotmap in batch mode, then drawn as PDF, SVG and
# PNG. The PDF is timed in paired rounds against bench/reference_pdf_writer.cpp (the same marks
# written by a minimal writer at the same zlib level: the floor of any PDF of them) and against
# plotmap's time to write the plot; every picture's peak resident memory is taken at both sizes.
#
#   bash bench/plot_render_pdf.sh <build dir> [rounds at 1x, default 3]
set -euo pipefail

build=${1:?usage: plot_render_pdf.sh <build dir> [rounds]}
rounds=${2:-3}
build=$(cd "$build" && pwd)
plotmap="$build/bin/plotmap"
generator="$build/bin/make_file_set"
renderer="$build/bin/plot_render"
reference="$build/bench/reference_pdf_writer"
for program in "$plotmap" "$generator" "$renderer" "$reference"; do
  [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "peak memory needs /usr/bin/time (Debian package time)" >&2; exit 1; }

# The goals.
reference_goal=1.5   # the PDF at most this many times the minimal writer at 1x
plotmap_goal=3.0     # the PDF at most this many times plotmap's writing of the plot at 1x
flat_goal=1.2        # peak memory at 8x over that at 1x, every picture
peak_goal_mb=64      # peak memory at 8x, PDF and SVG; a PNG may add its pixels
# The pictures as cairo drew them before the plot was streamed, measured paired on the 1x plot
# (SVG 5.11 s, PNG 3.87 s, plotmap 0.27 s): as multiples of plotmap's time, the figures the
# streamed pictures must not exceed.
svg_before=18.9
png_before=14.3
png_dpi=100

work=$(mktemp -d "${TMPDIR:-/tmp}/plot_render_pdf.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The same answers and file sets as bench/plotmap_posting.sh.
printf '%s\r\n' '38,30,0' '38,45,0' '77,15,0' '77,30,0' '100000,100000' '0,5,0' 'N' 'BENCH.PLT' 'N' \
  '.2,.3' '40' 'BENCH.PTS' 'BENCH.SAF' 'Y' 'Y' '2,3,4' 'N' > ANSWERS.TXT
printf 'Y\nANSWERS.TXT\n' > KEYS.TXT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }

# Runs "$@" (standard input from $1); sets run_seconds and run_peak_mb.
timed_run() {
  local input=$1
  shift
  local start
  start=$(date +%s.%N)
  MAPSHEET_SOUND=none /usr/bin/time -f %M -o peak.txt "$@" < "$input" > output.txt 2>&1 || {
    cat output.txt >&2
    exit 1
  }
  run_seconds=$(seconds_since "$start")
  run_peak_mb=$(tail -n 1 peak.txt | awk '{ printf "%.1f", $1 / 1024 }')
}

declare -A plotmap_s reference_s pdf_s pdf_mb svg_s svg_mb png_s png_mb pdf_ratio
printf '%-4s %8s | %8s | %9s | %8s %7s | %8s %7s | %8s %7s\n' size 'plot MB' plotmap reference 'PDF s' 'PDF MB' \
  'SVG s' 'SVG MB' 'PNG s' 'PNG MB'
for factor in 1 8; do
  "$generator" $((100000 * factor)) $((20000 * factor)) 50 BENCH.PTS BENCH.SAF 7 38.5 77.25 0.25
  rm -f BENCH.PLT
  timed_run KEYS.TXT "$plotmap"
  plotmap_s[$factor]=$run_seconds
  [[ -s BENCH.PLT ]] && ! grep -q 'ERROR CODE' output.txt || { echo "plotmap failed at ${factor}x" >&2; exit 1; }
  n=$((factor == 1 ? rounds : 1))
  : > reference.all; : > pdf.all; : > ratio.all; : > pdf_mb.all
  for ((round = 1; round <= n; ++round)); do
    timed_run /dev/null "$reference" BENCH.PLT REFERENCE.pdf 1
    reference_run=$run_seconds
    echo "$reference_run" >> reference.all
    timed_run /dev/null "$renderer" BENCH.PLT BENCH.pdf
    echo "$run_seconds" >> pdf.all
    echo "$run_peak_mb" >> pdf_mb.all
    awk -v a="$run_seconds" -v b="$reference_run" 'BEGIN { print a / b }' >> ratio.all
  done
  reference_s[$factor]=$(median < reference.all)
  pdf_s[$factor]=$(median < pdf.all)
  pdf_mb[$factor]=$(median < pdf_mb.all)
  pdf_ratio[$factor]=$(median < ratio.all)
  timed_run /dev/null "$renderer" BENCH.PLT BENCH.svg
  svg_s[$factor]=$run_seconds svg_mb[$factor]=$run_peak_mb
  timed_run /dev/null "$renderer" --dpi $png_dpi BENCH.PLT BENCH.png
  png_s[$factor]=$run_seconds png_mb[$factor]=$run_peak_mb
  pixels=$(sed -n 's/.*, \([0-9]*\) by \([0-9]*\) pixels.*/\1 \2/p' output.txt)
  printf '%-4s %8.1f | %8.3f | %9.3f | %8.3f %7.1f | %8.3f %7.1f | %8.3f %7.1f\n' "${factor}x" \
    "$(awk -v b="$(stat -c %s BENCH.PLT)" 'BEGIN { print b / 1048576 }')" "${plotmap_s[$factor]}" \
    "${reference_s[$factor]}" "${pdf_s[$factor]}" "${pdf_mb[$factor]}" "${svg_s[$factor]}" "${svg_mb[$factor]}" \
    "${png_s[$factor]}" "${png_mb[$factor]}"
done
echo "(PDF: medians of $rounds paired rounds at 1x with the minimal writer, one at 8x; PNG at $png_dpi dpi)"
pixels_mb=$(awk -v p="$pixels" 'BEGIN { split(p, s, " "); printf "%.1f", s[1] * s[2] * 4 / 1048576 }')

all_met=1
verdict() {  # what, figure, goal
  if awk -v f="$2" -v g="$3" 'BEGIN { exit !(f <= g) }'; then
    printf '%-52s %8.2f (goal <= %.2f: met)\n' "$1" "$2" "$3"
  else
    printf '%-52s %8.2f (goal <= %.2f: NOT met)\n' "$1" "$2" "$3"
    all_met=0
  fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
verdict "PDF / minimal writer, same zlib level, at 1x" "${pdf_ratio[1]}" "$reference_goal"
verdict "PDF / plotmap writing the plot, at 1x" "$(ratio "${pdf_s[1]}" "${plotmap_s[1]}")" "$plotmap_goal"
verdict "PDF peak memory at 8x / at 1x" "$(ratio "${pdf_mb[8]}" "${pdf_mb[1]}")" "$flat_goal"
verdict "SVG peak memory at 8x / at 1x" "$(ratio "${svg_mb[8]}" "${svg_mb[1]}")" "$flat_goal"
verdict "PNG peak memory at 8x / at 1x" "$(ratio "${png_mb[8]}" "${png_mb[1]}")" "$flat_goal"
verdict "PDF peak memory at 8x (MB)" "${pdf_mb[8]}" "$peak_goal_mb"
verdict "SVG peak memory at 8x (MB)" "${svg_mb[8]}" "$peak_goal_mb"
verdict "PNG peak memory at 8x (MB), with its $pixels_mb MB of pixels" "${png_mb[8]}" \
  "$(awk -v a="$peak_goal_mb" -v b="$pixels_mb" 'BEGIN { print a + b }')"
verdict "SVG / plotmap at 1x (cairo's SVG before: $svg_before)" "$(ratio "${svg_s[1]}" "${plotmap_s[1]}")" "$svg_before"
verdict "PNG / plotmap at 1x (cairo's PNG before: $png_before)" "$(ratio "${png_s[1]}" "${plotmap_s[1]}")" "$png_before"
if ((all_met)); then echo "plot_render goals: met"; else echo "plot_render goals: NOT met"; fi
exit 0
