#!/usr/bin/env bash
# The GIS driver on a large plotmap file set: 120,000 point records, 40,000 of them areas with a
# 10-line outline each. ogrinfo -so (the summary QGIS and ogrinfo ask for first): time and peak
# memory; and conversion of every layer to GeoPackage, against GDAL's own CSV driver reading the
# same features (written once by the driver as CSV with WKT geometries). Each is run several
# times; the table gives medians. Goal: the conversion at least as fast as the CSV driver's.
#
# The layers' order weighs on the GeoPackage side: GDAL 3.6's writer builds a layer's R-tree on a
# thread of its own while the features come only for a layer it does not create first, and the
# CSV folder lists areas, points, lines where the driver gives points, lines, areas (so the CSV
# run's 120,000 points get the thread and the driver's do not). The goal is judged like for like,
# each source's layers in the same order, both ways round; the runs in each source's own order
# are shown beside.
# Given a second plugin folder (a build of another version), its ogrinfo -so is measured beside.
#
#   bash bench/gis_driver.sh <build dir> [rounds, default 5] [other plugin dir]
set -euo pipefail

build=${1:?usage: gis_driver.sh <build dir> [rounds] [other plugin dir]}
rounds=${2:-5}
other=${3:-}
build=$(cd "$build" && pwd)
plugins="$build/gdalplugins"
generator="$build/bin/make_file_set"
[[ -e $plugins/ogr_MAPSHEET.so && -x $generator ]] || { echo "missing the plugin or make_file_set: build first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "peak memory needs /usr/bin/time (Debian package time)" >&2; exit 1; }
command -v ogr2ogr > /dev/null || { echo "missing ogr2ogr (Debian package gdal-bin)" >&2; exit 1; }
conversion_goal=1.0  # the driver's conversion time over the CSV driver's, at most

work=$(mktemp -d "${TMPDIR:-/tmp}/gis_driver.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$generator" 120000 40000 10 BIG.PTS BIG.SAF 7 38.5 77.25 0.25
GDAL_DRIVER_PATH=$plugins ogr2ogr -f CSV csv BIG.PTS -lco GEOMETRY=AS_WKT
echo "file set: $(stat -c %s BIG.PTS) + $(stat -c %s BIG.SAF) bytes; CSV: $(du -sb csv | cut -f1) bytes"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs "$@" `rounds` times; sets run_seconds and run_peak_mb to the medians.
measure() {
  : > seconds.txt
  : > peaks.txt
  for ((round = 1; round <= rounds; ++round)); do
    rm -rf out.gpkg
    /usr/bin/time -f '%e %M' -o time.txt "$@" > /dev/null 2> errors.txt || { cat errors.txt >&2; exit 1; }
    awk '{ print $1 }' time.txt >> seconds.txt
    awk '{ printf "%.1f\n", $2 / 1024 }' time.txt >> peaks.txt
  done
  run_seconds=$(median < seconds.txt)
  run_peak_mb=$(median < peaks.txt)
}

printf '%-48s %9s %9s\n' 'run' seconds 'peak MB'
row() { printf '%-48s %9s %9s\n' "$1" "$run_seconds" "$run_peak_mb"; }

if [[ -n $other ]]; then
  GDAL_DRIVER_PATH=$other measure ogrinfo -ro -so -al BIG.PTS
  row "ogrinfo -so, plugin of $other"
fi
GDAL_DRIVER_PATH=$plugins measure ogrinfo -ro -so -al BIG.PTS
row "ogrinfo -so, MAPSHEET"
GDAL_DRIVER_PATH=$plugins measure ogrinfo -ro -so -al csv
row "ogrinfo -so, CSV (the same features)"
# Conversions: the time of each, and the ratios of the driver's to the CSV driver's.
convert() {  # <row label> <source> [layers]
  local label=$1
  shift
  GDAL_DRIVER_PATH=$plugins measure ogr2ogr -f GPKG out.gpkg "$@"
  row "$label"
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
convert "to GeoPackage, MAPSHEET (points lines areas)" BIG.PTS
driver_own=$run_seconds
convert "to GeoPackage, CSV (areas points lines)" csv
csv_own=$run_seconds
convert "to GeoPackage, MAPSHEET as areas points lines" BIG.PTS areas points lines
driver_csv_order=$run_seconds
convert "to GeoPackage, CSV as points lines areas" csv points lines areas
csv_driver_order=$run_seconds
in_driver_order=$(ratio_of "$driver_own" "$csv_driver_order")
in_csv_order=$(ratio_of "$driver_csv_order" "$csv_own")
own_orders=$(ratio_of "$driver_own" "$csv_own")
echo "conversion to GeoPackage, MAPSHEET / CSV: $in_driver_order in the driver's layer order, $in_csv_order in the CSV's;" \
  "$own_orders each in its own"
verdict=$(awk -v a="$in_driver_order" -v b="$in_csv_order" -v g="$conversion_goal" 'BEGIN { print (a <= g && b <= g) ? "met" : "MISSED" }')
echo "goal, like for like at most $conversion_goal: $verdict"
