#!/usr/bin/env bash
# The driver through GDAL's own tools, as a user runs them: ogrinfo and ogr2ogr with the build's
# plugin folder, on the demo sheet and the example file sets, with plotmap plotting the results.
#
#   gis_tools_test.sh <plugin dir> <bin dir> <examples dir> <testdata dir> <scratch dir>
set -euo pipefail

export GDAL_DRIVER_PATH=$1
bin=$2
examples=$3
testdata=$4
work=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$testdata"/DEMOSHT.PNT "$testdata"/DEMOSHT.SAF "$testdata"/DEMOSHT.DEF .
cp "$examples"/WELLS.PTS "$examples"/PARCELS.PTS "$examples"/PARCELS.SAF "$examples"/DEMO.ANS .
export MAPSHEET_SOUND=none

# A sanitizer build's plugin: the runtimes listed beside it are preloaded into GDAL's tools.
if [[ -s $GDAL_DRIVER_PATH/ogr_MAPSHEET.preload ]]; then
  export LD_PRELOAD="$(< "$GDAL_DRIVER_PATH/ogr_MAPSHEET.preload")" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
same() { cmp "$1" "$2" || fail "$1 and $2 differ"; }

# The driver is there, and the sheet reads as three layers in NAD27.
ogrinfo --format MAPSHEET | grep -q "Supports: Create()" || fail "ogrinfo --format MAPSHEET"
summary=$(ogrinfo -so -al DEMOSHT.PNT)
for expected in 'Layer name: points' 'Layer name: lines' 'Layer name: areas' 'Feature Count: 3' 'ID\["EPSG",4267\]'; do
  grep -q "$expected" <<< "$summary" || fail "ogrinfo summary has no $expected"
done

# Opened by its outline file, the same sheet.
[[ $(ogrinfo -so -al DEMOSHT.SAF | grep -c 'Feature Count') == 3 ]] || fail "DEMOSHT.SAF does not open as the sheet"

# The round trip in one command: the sheet's point records with "A" where an outline is, and its
# outline file as digitize wrote it.
ogr2ogr -f MAPSHEET DEMOSHT.PTS DEMOSHT.PNT
same DEMOSHT.PTS "$testdata"/DEMOSHT_EXPECTED.PTS
same DEMOSHT.SAF "$testdata"/DEMOSHT.SAF

# MAPSHEET -> GeoJSON (a file per layer) -> MAPSHEET gives the same bytes, for a digitized sheet
# and for a plotmap file set.
ogr2ogr -f MAPSHEET PARCELS2.PTS PARCELS.PTS
for set in DEMOSHT PARCELS2; do
  vrt="<OGRVRTDataSource>"
  for layer in points lines areas; do
    ogr2ogr -f GeoJSON "$set.$layer.geojson" "$set.PTS" "$layer"
    vrt+="<OGRVRTLayer name=\"$layer\"><SrcDataSource>$set.$layer.geojson</SrcDataSource></OGRVRTLayer>"
  done
  echo "$vrt</OGRVRTDataSource>" > "$set.vrt"
  ogr2ogr -f MAPSHEET "${set:0:4}BACK.PTS" "$set.vrt"
  same "${set:0:4}BACK.PTS" "$set.PTS"
  same "${set:0:4}BACK.SAF" "$set.SAF"
done

# Shapefile output: one file per layer (geometry type), and back again (a shapefile turns every
# ring clockwise, so the area's outline may come back the other way round).
ogr2ogr -f "ESRI Shapefile" shapes DEMOSHT.PNT 2> shapes.err
for layer in points lines areas; do [[ -s shapes/$layer.shp ]] || fail "no shapes/$layer.shp"; done
ogr2ogr -f MAPSHEET FROMSHP.PTS shapes
same FROMSHP.PTS DEMOSHT.PTS
[[ $(grep -ac EOD FROMSHP.SAF) == 2 ]] || fail "FROMSHP.SAF does not hold the two outlines"

# GeoPackage -> MAPSHEET -> plotmap posts what the original files post.
ogr2ogr -f GPKG PARCELS.gpkg PARCELS.PTS
ogr2ogr -f GPKG WELLS.gpkg WELLS.PTS points 2> wells.err  # a set of points alone: no WELLS.SAF
ogr2ogr -f MAPSHEET P2.PTS PARCELS.gpkg
ogr2ogr -f MAPSHEET W2.PTS WELLS.gpkg
sed -e 's/^PARCELS\.PTS/P2.PTS/; s/^WELLS\.PTS/W2.PTS/; s/^DEMO\.PLT/DEMO2.PLT/' \
    -e '0,/^PARCELS\.SAF/! s/^PARCELS\.SAF/P2.SAF/' DEMO.ANS > DEMO2.ANS
grep -q '^P2.SAF' DEMO2.ANS || fail "answers for the converted sets"
printf 'Y\nDEMO.ANS\n' | "$bin/plotmap" > plot1.screen
printf 'Y\nDEMO2.ANS\n' | "$bin/plotmap" > plot2.screen
[[ -s DEMO.PLT ]] || fail "plotmap wrote no DEMO.PLT"
same DEMO2.PLT DEMO.PLT

# NAD27 to WGS 84 through PROJ.
ogr2ogr -f GeoJSON -t_srs EPSG:4326 wgs84.geojson DEMOSHT.PNT points
grep -q '"30001"' wgs84.geojson || fail "no WGS 84 output"

# A feature the layout cannot hold: an error naming it, and nothing written.
cat > east.geojson <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"identifier": "00001"}, "geometry": {"type": "Point", "coordinates": [-77.3, 38.5]}},
 {"type": "Feature", "properties": {"identifier": "00002"}, "geometry": {"type": "Point", "coordinates": [2.35, 48.85]}}]}
JSON
if ogr2ogr -f MAPSHEET EAST.PTS east.geojson 2> east.err; then fail "ogr2ogr took a position east of Greenwich"; fi
grep -q "identifier 00002.*east of Greenwich" east.err || fail "the error does not name the feature: $(cat east.err)"
[[ ! -e EAST.PTS && ! -e EAST.SAF ]] || fail "a refused write left files behind"
echo '{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"identifier": ""}, "geometry": {"type": "Point", "coordinates": [-77.3, 38.5]}}]}' > blank.geojson
if ogr2ogr -f MAPSHEET BLANK.PTS blank.geojson 2> blank.err; then fail "ogr2ogr took a feature without identifier"; fi
grep -q "a feature of layer blank: no identifier" blank.err || fail "the error on a blank identifier: $(cat blank.err)"

# A damaged sheet: warnings naming the file and line, no crash, the sound features read.
printf '3000138 34 47.825N077 18 11.121W\r\n30002 38 3X\r\n\x1a' > BAD.PNT
printf '30001\r\n     38 34 47.825N077\r\n' > BAD.SAF
ogrinfo -al -q BAD.PNT > bad.out 2> bad.err || fail "ogrinfo failed on a damaged sheet"
grep -q "BAD.PNT, line 2: " bad.err || fail "no warning for line 2 of BAD.PNT: $(cat bad.err)"
grep -q "BAD.SAF, line 2: " bad.err || fail "no warning for line 2 of BAD.SAF: $(cat bad.err)"
grep -q "identifier (String) = 30001" bad.out || fail "the sound record was not read"
# NUL bytes in a record file (a crash's zero-filled tail, a damaged copy): still the sheet's format,
# with warnings naming the file and line, not "unable to open" from every driver.
printf '3000138 34 47.825N077 18 11.121W\r\n3000\0\0 38 3X\r\n\0\0\0\0' > NUL.PNT
ogrinfo -al -q NUL.PNT > nul.out 2> nul.err || fail "ogrinfo did not open a sheet with NUL bytes: $(cat nul.err)"
grep -q "NUL.PNT, line 2: " nul.err || fail "no warning for line 2 of NUL.PNT: $(cat nul.err)"
grep -q "identifier (String) = 30001" nul.out || fail "the sound record of NUL.PNT was not read"

# A conversion never writes or deletes another set's files. GDAL deletes an existing dataset of
# the output's name before it creates one: a digitized sheet under a name the driver does not write
# is left as it is.
cp DEMOSHT.PNT KEEP.PNT
cp DEMOSHT.SAF KEEP.SAF
if ogr2ogr -f MAPSHEET KEEP.PNT PARCELS.gpkg 2> keep.err; then fail "ogr2ogr wrote over a digitized sheet"; fi
same KEEP.PNT DEMOSHT.PNT
same KEEP.SAF DEMOSHT.SAF
if ogr2ogr -f MAPSHEET KEEP.SAF PARCELS.gpkg 2> keep.err; then fail "ogr2ogr wrote over an outline file"; fi
same KEEP.SAF DEMOSHT.SAF
# The sheet's own outline file serves its converted records, and is never rewritten: a damaged
# outline in it (which the reader leaves out) would be gone for good.
if ogr2ogr -f MAPSHEET KEEP.PTS PARCELS.gpkg 2> keep.err; then fail "ogr2ogr wrote other outlines beside a sheet"; fi
grep -q "KEEP.SAF beside it is the outline file of the digitized sheet KEEP.PNT" keep.err || fail "keep.err: $(cat keep.err)"
same KEEP.SAF DEMOSHT.SAF
[[ ! -e KEEP.PTS ]] || fail "a refused write beside a sheet left KEEP.PTS"
cp DEMOSHT.PNT HURT.PNT
sed 's/^     38 34/     38 3X/' DEMOSHT.SAF > HURT.SAF
cp HURT.SAF HURT.SAF.before
if ogr2ogr -f MAPSHEET HURT.PTS HURT.PNT 2> hurt.err; then fail "a sheet with a damaged outline was converted"; fi
same HURT.SAF HURT.SAF.before
[[ ! -e HURT.PTS ]] || fail "a refused conversion left HURT.PTS"
# An existing file set is replaced only with -overwrite, and a failing conversion over it leaves it
# whole.
cp P2.PTS OLD.PTS
cp P2.SAF OLD.SAF
for overwrite in "" -overwrite; do
  if ogr2ogr $overwrite -f MAPSHEET OLD.PTS east.geojson 2> old.err; then fail "ogr2ogr $overwrite took a position east of Greenwich"; fi
  same OLD.PTS P2.PTS
  same OLD.SAF P2.SAF
done
if ogr2ogr -f MAPSHEET OLD.PTS WELLS.gpkg 2> old.err; then fail "ogr2ogr replaced a file set without -overwrite"; fi
grep -q "OLD.PTS: the file set exists" old.err || fail "old.err: $(cat old.err)"
same OLD.PTS P2.PTS
ogr2ogr -overwrite -f MAPSHEET OLD.PTS PARCELS.gpkg
same OLD.PTS P2.PTS
same OLD.SAF P2.SAF
# A full disk (no file may grow) under a replacing conversion: it fails and the old set stays.
# (Its messages go through a pipe: no file may grow under the limit.)
(trap '' XFSZ; ulimit -f 0; ogr2ogr -overwrite -f MAPSHEET OLD.PTS WELLS.gpkg 2>&1 || echo "status $?") | cat > full.err
grep -q "^status 1$" full.err || fail "ogr2ogr on a full disk: $(cat full.err)"
grep -q "OLD.PTS: Disk full; nothing is written" full.err || fail "full.err: $(cat full.err)"
same OLD.PTS P2.PTS
same OLD.SAF P2.SAF
ls ./*partial* 2> /dev/null && fail "temporary files left behind"
# GDAL's conventions: virtual files, option lists, -skipfailures, names plotmap opens, fields the
# files cannot hold.
zip -q sheet.zip DEMOSHT.PNT DEMOSHT.SAF DEMOSHT.DEF
[[ $(ogrinfo -so -al /vsizip/sheet.zip/DEMOSHT.PNT | grep -c 'Feature Count: [13]$') == 3 ]] || fail "/vsizip/"
[[ $(ogrinfo -so PARCELS.PTS points < /dev/null | grep 'Feature Count') == $(ogrinfo -so /vsistdin/ points < PARCELS.PTS | grep 'Feature Count') ]] \
  || fail "/vsistdin/"
ogrinfo -so -oo AREA_FILE=PARCELS.SAF WELLS.PTS points 2> oo.err > /dev/null
ogrinfo -so -oo AREAFILE=PARCELS.SAF WELLS.PTS points 2> oo.err > /dev/null
grep -q "does not support open option AREAFILE" oo.err || fail "a mistyped open option was taken: $(cat oo.err)"
ogr2ogr -skipfailures -f MAPSHEET SKIP.PTS east.geojson 2> skip.err || fail "-skipfailures: $(cat skip.err)"
[[ $(tr -cd '\n' < SKIP.PTS | wc -c) == 1 ]] && grep -q '^00001 ' SKIP.PTS || fail "-skipfailures did not write the good feature"
grep -q "identifier 00002.*east of Greenwich" skip.err || fail "-skipfailures did not name the bad feature: $(cat skip.err)"
if ogr2ogr -f MAPSHEET PARCELS_OUT.PTS PARCELS.gpkg 2> name.err; then fail "a name plotmap refuses was written"; fi
grep -q '52 "Bad file number"' name.err && [[ ! -e PARCELS_OUT.PTS ]] || fail "name.err: $(cat name.err)"
ogr2ogr -f MAPSHEET NAMED.PTS PARCELS.gpkg -sql "select identifier, code, 'x' as owner, geom from points" 2> field.err
grep -q "field 'owner' of layer SELECT is not written" field.err || fail "field.err: $(cat field.err)"
# A file set of several thousand areas, whose sizes are worked out on helper threads a batch
# ahead: the same features, values and order as with the reading thread alone (GDAL_NUM_THREADS=1),
# and as feature by feature through GetFeature.
"$bin/make_file_set" 3000 2600 10 MANY.PTS MANY.SAF 7
ogr2ogr -f GeoJSON -lco SIGNIFICANT_FIGURES=17 -lco COORDINATE_PRECISION=15 many.geojson MANY.PTS areas
GDAL_NUM_THREADS=1 ogr2ogr -f GeoJSON -lco SIGNIFICANT_FIGURES=17 -lco COORDINATE_PRECISION=15 many1.geojson MANY.PTS areas
same many.geojson many1.geojson
[[ $(grep -c '"geodesic_area"' many.geojson) == 2600 ]] || fail "many.geojson does not hold the 2600 areas"
in_order=$(ogrinfo -ro -q MANY.PTS areas | awk '/OGRFeature/ { n++ } n == 2345 && /geodesic_area/ { print $4 }')
by_number=$(ogrinfo -ro -q MANY.PTS areas -fid 2345 | awk '/geodesic_area/ { print $4 }')
[[ -n $in_order && $by_number == "$in_order" ]] || fail "area 2345 by its number: '$by_number', in order: '$in_order'"
echo "GIS tools: all checks passed"
