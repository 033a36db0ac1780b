#!/usr/bin/env bash
# The demo: plotmap in batch mode on the example sheet, a 7.5-minute quadrangle at 1:24,000 with
# wells, springs and benchmarks (WELLS.PTS) and parcels with their outlines (PARCELS.PTS,
# PARCELS.SAF). The answers file DEMO.ANS posts the two file sets with different label sizes,
# pens, symbols and line types into the plot file DEMO.PLT.
#
#   examples/demo.sh <build dir>
set -euo pipefail

build=${1:?usage: demo.sh <build dir>}
build=$(cd "$build" && pwd)
examples=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
plotmap="$build/bin/plotmap"
[[ -x $plotmap ]] || { echo "missing $plotmap: build first (make build)" >&2; exit 1; }

work="$build/demo"
mkdir -p "$work"
cp "$examples"/WELLS.PTS "$examples"/PARCELS.PTS "$examples"/PARCELS.SAF "$examples"/DEMO.ANS "$work"/
rm -f "$work/DEMO.PLT"

cd "$work"
# The first two answers (batch mode and the answers file's name) always come from the keyboard.
if ! printf 'Y\nDEMO.ANS\n' | MAPSHEET_SOUND=none "$plotmap" || [[ ! -s DEMO.PLT ]]; then
  echo "plotmap did not finish the demo plot" >&2
  exit 1
fi
echo
echo "plot file: $work/DEMO.PLT ($(stat -c %s DEMO.PLT) bytes, $(tr -cd '\n' < DEMO.PLT | wc -c) HP-GL lines)"
# A picture of what the plotter would draw, for a look without a plotter.
if [[ -x $build/bin/hpgl_view ]] && "$build/bin/hpgl_view" DEMO.PLT DEMO.SVG; then
  echo "picture:   $work/DEMO.SVG (open it in a browser)"
fi
