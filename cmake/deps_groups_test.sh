#!/usr/bin/env bash
# Each make target installs the package groups it uses and no others: the groups every target
# hands tools/install_deps.sh (read from make -n on a fresh build tree, so nothing is installed or
# built) have the ones it needs and lack the ones it must not pull in.
#
#   deps_groups_test.sh <source dir> <scratch dir>
set -euo pipefail

source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
unset MAKEFLAGS MFLAGS MAKELEVEL MAPSHEET_DEPS TESTS BENCH

groups_of() {
  make -n -C "$source_dir" "$1" BUILD="$scratch/build" 2> /dev/null |
    sed -n 's/.*MAPSHEET_DEPS="\([^"]*\)" tools\/install_deps.sh.*/\1/p' | tr ' ' '\n' | sort -u | tr '\n' ' '
}

status=0
# target   groups it needs                groups it must not install
while read -r target needs forbids; do
  groups=" $(groups_of "$target")"
  for group in ${needs//,/ }; do
    [[ $groups == *" $group "* ]] || { echo "make $target does not install group $group (it installs:$groups)"; status=1; }
  done
  for group in ${forbids//,/ }; do
    [[ $groups != *" $group "* ]] || { echo "make $target installs group $group (it installs:$groups)"; status=1; }
  done
done <<'TABLE'
demo     build,runtime,gis,render,bridge        tests,docs,fuzz,bench,packaging,pdf_viewers,qgis
install  build,runtime,gis,render,bridge        tests,fuzz,bench,packaging
test     build,runtime,gis,render,bridge,tests,docs,pdf_viewers,qgis  fuzz,bench,packaging
asan     tests,docs                      fuzz,bench
fuzz     build,runtime,gis,render,bridge,fuzz tests,bench
fuzz-long build,runtime,gis,render,bridge,fuzz tests,bench
bench    tests,bench                     fuzz
deb      packaging                       fuzz,bench
package-test packaging,tests              fuzz,bench
TABLE
exit $status
