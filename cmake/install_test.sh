#!/usr/bin/env bash
# Installs the built tree into a scratch root as a user would, then runs what was installed from
# there: digitize --version, plotmap --help, and the demo from the installed examples with the
# installed programs, which must give the files the build's own programs give; the manual pages
# are in place.
#
#   install_test.sh make-install|deb <source dir> <build dir> <scratch dir>
# make-install: make install DESTDIR=<scratch>/root (prefix /usr/local). deb: make deb, lintian on
# every package (no error, no warning), each package's runtime dependencies as dpkg-shlibdeps found
# them, then all of them unpacked with dpkg -x (prefix /usr).
set -euo pipefail

how=$1
source_dir=$2
build_dir=$3
scratch=$4
prefix=/usr/local
[[ $how == deb ]] && prefix=/usr

rm -rf "$scratch"
mkdir -p "$scratch"
root="$scratch/root"

# A make of the test's own caller (make test) must not hand its job server to this one.
unset MAKEFLAGS MFLAGS MAKELEVEL
# make builds first: with this tree's own options, so the test changes nothing in it.
option() { sed -n "s/^$1:BOOL=//p" "$build_dir/CMakeCache.txt"; }
options=(TESTS="$(option MAPSHEET_TESTS)" BENCH="$(option MAPSHEET_BENCH)")
case $how in
  make-install)
    make -s -C "$source_dir" install "${options[@]}" BUILD="$build_dir" PREFIX="$prefix" DESTDIR="$root" \
      > "$scratch/install.log" 2>&1 ||
      { cat "$scratch/install.log"; echo "make install failed" >&2; exit 1; } ;;
  deb)
    debs="$scratch/debs"
    make -s -C "$source_dir" deb BUILD="$build_dir" DEB_DIR="$debs" DEB_WORK="$scratch/debian-build" \
      > "$scratch/deb.log" 2>&1 ||
      { cat "$scratch/deb.log"; echo "make deb failed" >&2; exit 1; }
    version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
    architecture=$(dpkg --print-architecture)
    # Each package and the libraries it must depend on, from its programs as dpkg-shlibdeps reads them.
    while read -r name libraries; do
      package="$debs/${name}_${version}_${architecture}.deb"
      [[ -f $package ]] || { ls "$debs" >&2; echo "no package $package" >&2; exit 1; }
      depends=$(dpkg-deb -f "$package" Depends)
      for library in $libraries; do
        [[ $depends == *"$library"* ]] || { echo "$name does not depend on $library: $depends" >&2; exit 1; }
      done
      dpkg -x "$package" "$root"
    done <<'PACKAGES'
mapsheet       libc6 libstdc++6 libasound2
mapsheet-tools libc6 libstdc++6 libcairo2
mapsheet-gdal  libc6 libstdc++6 libgdal
mapsheet-sheet-tablet libc6 libstdc++6 libgdal libcpp-httplib
mapsheet-tablet-bridge libc6 libstdc++6 libevdev
PACKAGES
    # lintian's tags of every level, so a new note shows in the log; an error or a warning fails.
    lintian --info --display-info --fail-on error,warning "$debs"/*.deb > "$scratch/lintian.log" 2>&1 ||
      { cat "$scratch/lintian.log"; echo "lintian: errors or warnings in the packages" >&2; exit 1; }
    echo "lintian: no error or warning in $(ls "$debs"/*.deb | wc -l) packages" ;;
  *) echo "unknown way of installing: $how" >&2; exit 2 ;;
esac

fail() { echo "installed tree: $*" >&2; exit 1; }
bin="$root$prefix/bin"
share="$root$prefix/share"

for program in digitize plotmap tablet_sim plotter_sim make_file_set tablet_bridge; do
  [[ -x $bin/$program ]] || fail "no $prefix/bin/$program"
done
# Every installed program has its manual page.
for program in "$bin"/*; do
  page="$share/man/man1/$(basename "$program").1"
  [[ -s $page || -s $page.gz ]] || fail "no manual page ${page#"$root"} for ${program#"$root"}"
done
[[ -x $share/mapsheet/examples/demo.sh ]] || fail "no $prefix/share/mapsheet/examples/demo.sh"
# The GIS driver's help topic names its guide by path.
[[ -s $share/doc/mapsheet/qgis.md ]] || fail "no $prefix/share/doc/mapsheet/qgis.md (the GIS driver's help topic)"
# Nothing lands outside the prefix.
outside=$(cd "$root" && find . -mindepth 1 -not -path ".$prefix" -not -path ".$prefix/*" \
          -not -path ./usr -not -path ./usr/local | head -5)
[[ -z $outside ]] || fail "files outside $prefix: $outside"

# The GIS driver, when the build has it, lies in GDAL's plugin folder under the prefix (under /usr
# that is GDAL's own), and GDAL loads it from there.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null || gcc -dumpmachine)
plugin_dir="$root$prefix/lib/$multiarch/gdalplugins"
plugins=$(find "$root" -name '*.so' -path '*gdalplugins*' | head -5)
if [[ -n $plugins ]]; then
  for plugin in $plugins; do
    [[ $(dirname "$plugin") == "$plugin_dir" ]] || fail "GDAL plugin ${plugin#"$root"} not in ${plugin_dir#"$root"}"
  done
  formats_without=$(GDAL_DRIVER_PATH=/nonexistent ogrinfo --formats | wc -l)
  # A sanitizer build's plugin loads with the runtimes listed beside it preloaded.
  preload=$(cat "$plugin_dir/ogr_MAPSHEET.preload" 2> /dev/null || true)
  formats_with=$(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 GDAL_DRIVER_PATH="$plugin_dir" ogrinfo --formats |
                 wc -l)
  (( formats_with > formats_without )) || fail "GDAL does not load the plugin from ${plugin_dir#"$root"}"
fi

version=$("$bin/digitize" --version) || fail "digitize --version failed"
[[ $version == "digitize "[0-9]* ]] || fail "digitize --version says: $version"
help=$("$bin/plotmap" --help) || fail "plotmap --help failed"
[[ $help == "usage: plotmap "* ]] || fail "plotmap --help says: $help"

# The demo from the installed examples, with the installed programs only.
bash "$share/mapsheet/examples/demo.sh" "$scratch/run" "$bin" > "$scratch/demo.log" 2>&1 ||
  { cat "$scratch/demo.log"; fail "the installed demo failed"; }
[[ -s $scratch/run/demo/DEMO.PLT ]] || fail "the installed demo made no plot file"
# The same demo with the build's programs: the installed ones write the same records, log and plot.
bash "$source_dir/examples/demo.sh" "$scratch/built" "$build_dir/bin" > "$scratch/built_demo.log" 2>&1 ||
  { cat "$scratch/built_demo.log"; fail "the build's demo failed"; }
for file in DEMOSHT.PNT DEMOSHT.SAF DEMOSHT.LOG DEMOSHT.PTS DEMO.PLT; do
  cmp "$scratch/run/demo/$file" "$scratch/built/demo/$file" || fail "the installed demo's $file differs from the build's"
done
echo "$how: installed under $root$prefix; $version; demo plot $(stat -c %s "$scratch/run/demo/DEMO.PLT") bytes"
