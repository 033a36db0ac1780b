#!/usr/bin/env bash
# The demo: both programs on the example sheet, a 7.5-minute quadrangle at 1:24,000.
#  1. digitize, with the tablet simulator standing in for the tablet (DEMOSHT.TAB), registers the
#     sheet from the corners typed in DEMOSHT.ANS and digitizes a pond, a stream and a spring into
#     DEMOSHT.PNT / DEMOSHT.SAF, with its printer log in DEMOSHT.LOG.
#  2. ogr2ogr, through the MAPSHEET GIS driver, turns the digitized sheet into plotmap's point
#     records (DEMOSHT.PTS, "A" where a feature has an outline) beside its outline file, and
#     writes the sheet and the example parcels into the GeoPackage DEMO.gpkg for GIS tools.
#  3. plotmap, in batch mode with DEMO.ANS, plots wells, springs and benchmarks (WELLS.PTS),
#     parcels with their outlines (PARCELS.PTS, PARCELS.SAF) and the features just digitized
#     (DEMOSHT.PTS, DEMOSHT.SAF) into the plot file DEMO.PLT; plot_render draws it at true size
#     as DEMO.pdf and as the picture DEMO.png.
#  4. sheet_tablet, headless: digitize digitizes the scanned sheet SCANSHT.TIF with the page as its
#     tablet (the key presses of SCANSHT.KEYS, by mouse and keyboard in headless Chromium where the
#     build has it, else through the page's HTTP interface), into SCANSHT.PNT / SCANSHT.SAF, and
#     writes the scan georeferenced in the sheet's grid as SCANSHT.tif.
#
#   examples/demo.sh <build dir> [<bin dir>]
# runs in <build dir>/demo with the programs in <bin dir> (default <build dir>/bin); with installed
# programs, for example: share/mapsheet/examples/demo.sh ~/mapsheet /usr/bin
set -euo pipefail

build=${1:?usage: demo.sh <build dir> [<bin dir>]}
mkdir -p "$build"
build=$(cd "$build" && pwd)
examples=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(realpath -m "${2:-$build/bin}")
for program in digitize plotmap tablet_sim; do
  [[ -x $bin/$program ]] || { echo "missing $bin/$program: build first (make build)" >&2; exit 1; }
done
command -v ogr2ogr > /dev/null || { echo "missing ogr2ogr: install gdal-bin (make deps)" >&2; exit 1; }
# The GIS driver: the build's plugin folder beside bin/, or GDAL's own under the installed prefix.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null || gcc -dumpmachine)
for plugins in "$bin/../gdalplugins" "$bin/../lib/$multiarch/gdalplugins"; do
  if [[ -e $plugins/ogr_MAPSHEET.so ]]; then
    export GDAL_DRIVER_PATH=$(realpath "$plugins")
    break
  fi
done
# A sanitizer build of the tree lists beside its plugin the runtimes GDAL's tools must preload.
gdal_tool() {
  local preload=${GDAL_DRIVER_PATH:-.}/ogr_MAPSHEET.preload
  if [[ -s $preload ]]; then
    LD_PRELOAD="$(< "$preload")" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$@"
  else
    "$@"
  fi
}

work="$build/demo"
rm -rf "$work"
mkdir -p "$work"
cp "$examples"/*.PTS "$examples"/*.SAF "$examples"/*.ANS "$examples"/*.TAB "$work"/
cd "$work"
export MAPSHEET_SOUND=none

# 1. digitize. The simulator prints its terminal's path first, then plays the script once the
#    program has opened the port, and ends when the program closes it.
"$bin/tablet_sim" DEMOSHT.TAB > tablet.out &
tablet=$!
# Its first line may be slow to come on a busy machine: wait for it as long as the simulator runs.
while [[ ! -s tablet.out ]] && kill -0 "$tablet" 2>/dev/null; do sleep 0.05; done
if ! MAPSHEET_COM2=$(head -n 1 tablet.out) MAPSHEET_LPT1=DEMOSHT.LOG "$bin/digitize" < DEMOSHT.ANS > digitize.screen; then
  kill "$tablet" 2>/dev/null || true
  cat digitize.screen >&2
  echo "digitize did not finish the demo sheet" >&2
  exit 1
fi
wait "$tablet" || true
echo "digitized: $work/DEMOSHT.PNT, $work/DEMOSHT.SAF ($(grep -c EOD DEMOSHT.SAF) outlines); printer log $work/DEMOSHT.LOG"

# 2. The sheet as plotmap input, and everything in one GeoPackage for GIS tools.
gdal_tool ogr2ogr -f MAPSHEET DEMOSHT.PTS DEMOSHT.PNT
echo "point records: $work/DEMOSHT.PTS ($(tr -cd '\n' < DEMOSHT.PTS | wc -c) records) from DEMOSHT.PNT by ogr2ogr"
rm -f DEMO.gpkg
for layer in points lines areas; do
  gdal_tool ogr2ogr -f GPKG -update -append -nln "sheet_$layer" DEMO.gpkg DEMOSHT.PNT "$layer"
  gdal_tool ogr2ogr -f GPKG -update -append -nln "parcels_$layer" DEMO.gpkg PARCELS.PTS "$layer"
done
echo "GeoPackage: $work/DEMO.gpkg"
gdal_tool ogrinfo -q DEMO.gpkg

# 3. plotmap. The first two answers (batch mode and the answers file's name) always come from the
#    keyboard.
if ! printf 'Y\nDEMO.ANS\n' | "$bin/plotmap" || [[ ! -s DEMO.PLT ]]; then
  echo "plotmap did not finish the demo plot" >&2
  exit 1
fi
echo
echo "plot file: $work/DEMO.PLT ($(stat -c %s DEMO.PLT) bytes, $(tr -cd '\n' < DEMO.PLT | wc -c) HP-GL lines)"
# The plot without a plotter: a PDF at true size (print it at 100 % scale) and a picture to look at.
if [[ -x $bin/plot_render ]]; then
  echo "true size: $work/$("$bin/plot_render" DEMO.PLT DEMO.pdf), to print at 100 % scale"
  echo "picture:   $work/$("$bin/plot_render" --dpi 50 DEMO.PLT DEMO.png)"
fi

# 4. The screen tablet: the scan is the tablet, and the page is driven headless.
if [[ ! -x $bin/sheet_tablet ]]; then
  echo "screen tablet: skipped, no $bin/sheet_tablet"
  exit 0
fi
cp "$examples"/SCANSHT.TIF "$examples"/SCANSHT.KEYS "$examples"/screen_demo.mjs .
rm -f SCANSHT.PNT SCANSHT.SAF SCANSHT.DEF SCANSHT.tif
npm_dir=$(realpath -m "$bin/../screen/npm")
driver=
if [[ -x /usr/bin/chromium && -d $npm_dir/node_modules/playwright-core ]] && command -v node > /dev/null; then
  driver=browser
elif command -v curl > /dev/null; then
  driver=http
else
  echo "screen tablet: skipped, neither Chromium (the browser group) nor curl to drive the page"
  exit 0
fi
MAPSHEET_LPT1=SCANSHT.LOG "$bin/sheet_tablet" SCANSHT.TIF -- "$bin/digitize" < SCANSHT.ANS > scan.screen 2> sheet_tablet.out &
screen_tablet=$!
address=
while [[ -z $address ]] && kill -0 "$screen_tablet" 2> /dev/null; do
  sleep 0.05
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[0-9a-f]*' sheet_tablet.out || true)
done
[[ -n $address ]] || { cat sheet_tablet.out >&2; echo "sheet_tablet did not start" >&2; exit 1; }
if [[ $driver == browser ]]; then
  NPM_DIR=$npm_dir node screen_demo.mjs "$address" SCANSHT.KEYS screen-tablet.png > scan.reports
else
  base=${address%%\?*}
  token=${address#*token=}
  # Opening the page starts digitize; reports go once it has set up the port.
  curl -s -o /dev/null "$base?token=$token"
  until curl -s "${base}api/reports?token=$token" | grep -q '"port":"open"'; do sleep 0.1; done
  grep -v '^#' SCANSHT.KEYS | while read -r key x y; do
    curl -s -X POST -H 'Content-Type: application/json' -d "{\"key\": \"$key\", \"x\": $x, \"y\": $y}" \
      "${base}api/report?token=$token" >> scan.reports
    echo >> scan.reports
  done
fi
if ! wait "$screen_tablet"; then
  cat scan.screen sheet_tablet.out >&2
  echo "digitize did not finish the scanned sheet" >&2
  exit 1
fi
echo
echo "screen tablet ($driver): $work/SCANSHT.PNT, $work/SCANSHT.SAF ($(grep -c EOD SCANSHT.SAF) outlines) digitized on the scan SCANSHT.TIF"
[[ -s screen-tablet.png ]] && echo "the page:  $work/screen-tablet.png"
corners=$(grep -v '^#' SCANSHT.KEYS | head -4 | while read -r key x y; do
  echo "$(printf '%.0f' "$(echo "$x * 1000 / 50" | bc -l)"),$(printf '%.0f' "$(echo "(1258 - $y) * 1000 / 50" | bc -l)")"
done | paste -sd,)
"$bin/sheet_tablet" --georeference SCANSHT.DEF --corners "$corners" SCANSHT.TIF SCANSHT.tif | head -1
