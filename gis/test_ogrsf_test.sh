#!/usr/bin/env bash
# GDAL's own conformance program for vector drivers, test_ogrsf, on the demo sheet, read-only (the
# driver writes new file sets only). It comes with GDAL's autotest build, not with Debian's
# gdal-bin: without it the test is skipped, saying so.
#
#   test_ogrsf_test.sh <plugin dir> <testdata dir> <scratch dir>
set -euo pipefail
command -v test_ogrsf > /dev/null || {
  echo "SKIP: test_ogrsf is not installed (GDAL's autotest utility; Debian's gdal-bin has no such program)"
  exit 77
}
export GDAL_DRIVER_PATH=$1
rm -rf "$3"
mkdir -p "$3"
cp "$2"/DEMOSHT.PNT "$2"/DEMOSHT.SAF "$2"/DEMOSHT.DEF "$3"
test_ogrsf -ro "$3/DEMOSHT.PNT" | tee "$3/test_ogrsf.out"
! grep -q '^ERROR\|FAILURE' "$3/test_ogrsf.out"
