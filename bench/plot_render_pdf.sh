#!/usr/bin/env bash
# Drawing speed of plot_render: the 1x generated file set (100,000 point records of which 20,000
# are areas with 50 outline lines each) is plotted by plotmap in batch mode, then its plot file is
# drawn as a PDF. The goal: the PDF takes less time to draw than plotmap took to write the plot.
#
#   bash bench/plot_render_pdf.sh <build dir>
set -euo pipefail

build=${1:?usage: plot_render_pdf.sh <build dir>}
build=$(cd "$build" && pwd)
plotmap="$build/bin/plotmap"
generator="$build/bin/make_file_set"
renderer="$build/bin/plot_render"
for program in "$plotmap" "$generator" "$renderer"; do
  [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plot_render_pdf.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The same answers and file set as bench/plotmap_posting.sh at 1x.
printf '%s\r\n' '38,30,0' '38,45,0' '77,15,0' '77,30,0' '100000,100000' '0,5,0' 'N' 'BENCH.PLT' 'N' \
  '.2,.3' '40' 'BENCH.PTS' 'BENCH.SAF' 'Y' 'Y' '2,3,4' 'N' > ANSWERS.TXT
"$generator" 100000 20000 50 BENCH.PTS BENCH.SAF 7 38.5 77.25 0.25

# The wall time of a command (its output goes to the file named first).
seconds_of() {
  local output=$1 start end
  shift
  start=$(date +%s.%N)
  "$@" > "$output" 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}'
}

plot_seconds=$(seconds_of screen.txt sh -c 'printf "Y\nANSWERS.TXT\n" | MAPSHEET_SOUND=none "$0"' "$plotmap")
if grep -q 'ERROR CODE' screen.txt || [[ ! -s BENCH.PLT ]]; then
  echo "plotmap failed on the file set:" >&2
  cat screen.txt >&2
  exit 1
fi
render_seconds=$(seconds_of render.txt "$renderer" BENCH.PLT BENCH.pdf)
[[ -s BENCH.pdf ]] || { cat render.txt >&2; exit 1; }

printf '%-28s %12s %10s\n' step bytes seconds
printf '%-28s %12d %10s\n' 'plotmap writes BENCH.PLT' "$(stat -c %s BENCH.PLT)" "$plot_seconds"
printf '%-28s %12d %10s\n' 'plot_render draws BENCH.pdf' "$(stat -c %s BENCH.pdf)" "$render_seconds"
if awk -v r="$render_seconds" -v p="$plot_seconds" 'BEGIN {exit !(r < p)}'; then
  echo "goal (PDF drawn in less time than the plot took to write): met"
else
  echo "goal (PDF drawn in less time than the plot took to write): NOT met"
fi
