#!/usr/bin/env bash
# A synthetic scan of a 7.5-minute sheet at 1:24,000 (40 00 00 to 40 07 30 N, 105 00 00 to 105 07 30 W)
# at 50 pixels per inch, turned 0.3 degrees on the scanner: the neatline with its corners where
# sheet.corners says, ticks at 2'30", a pond, a stream and a spring, drawn by GDAL.
#
#   make_sheet_scan.sh OUT.tif [--no-resolution]
# (a plain TIFF as scanners write them: no georeferencing, the resolution in its tags)
set -euo pipefail
out=${1:?usage: make_sheet_scan.sh OUT.tif [--no-resolution]}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=995
height=1258
# Drawn in pixel coordinates: x right, y down (the raster's geotransform is the identity).
gdal_create -q -of GTiff -outsize $width $height -bands 3 -burn 236 -burn 232 -burn 216 \
  -a_ullr 0 0 $width $height "$work/scan.tif"
gdal_rasterize -q --config CPL_LOG /dev/null -b 1 -b 2 -b 3 -burn 40 -burn 40 -burn 40 "$here/sheet_drawing.geojson" "$work/scan.tif"
gdal_rasterize -q --config CPL_LOG /dev/null -b 1 -b 2 -b 3 -where "kind = 'water'" -burn 80 -burn 140 -burn 220 "$here/sheet_drawing.geojson" "$work/scan.tif"
resolution=(-mo TIFFTAG_XRESOLUTION=50 -mo TIFFTAG_YRESOLUTION=50 -mo TIFFTAG_RESOLUTIONUNIT=2)
[[ ${2:-} == --no-resolution ]] && resolution=()
gdal_translate -q -of GTiff -co PROFILE=BASELINE -co COMPRESS=DEFLATE "${resolution[@]}" "$work/scan.tif" "$work/sheet.tif"
rm -f "$work/sheet.tif.aux.xml"
mv "$work/sheet.tif" "$out"
