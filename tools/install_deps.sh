#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing, and says which it installs.
# Needs root (or passwordless sudo) only when something is actually missing.
#
#   MAPSHEET_DEPS="build runtime gis render screen bridge tests docs browser" tools/install_deps.sh
# MAPSHEET_DEPS chooses the groups below (default: all of them); the programs alone need
# "build runtime gis render screen bridge". Each make target installs only the groups it uses
# (the Makefile's top says which): a new group goes here and on the lines of the targets that need it.
set -euo pipefail

declare -A groups=(
  # the build
  [build]="g++ cmake make"
  # the programs' runtime libraries: tones through ALSA
  [runtime]="libasound2-dev"
  # the GIS driver (a GDAL plugin) and the tools that test it
  [gis]="libgdal-dev gdal-bin python3-gdal"
  # the plot renderer (PDF, SVG, PNG): cairo, zlib for the PDF's streams, and the Hershey fonts
  # that the plots for pen plotters write labels in
  [render]="libcairo2-dev zlib1g-dev hershey-fonts-data"
  # tablet_bridge: evdev tablets through libevdev
  [bridge]="libevdev-dev pkg-config"
  # tests: GoogleTest, PROJ as the projection's reference, peak-memory figures, PDF pages as pictures
  [tests]="libgtest-dev libgmock-dev libproj-dev time poppler-utils"
  # manual pages checked by mandoc's linter; plot files cross-checked with hp2xx
  [docs]="mandoc hp2xx"
  # fuzzing: a clang that compiles the project, with its libFuzzer and sanitizer runtime
  [fuzz]="clang-19 libclang-rt-19-dev"
  # benchmarks, with PROJ (its library and its proj command) as the reference they are measured against
  [bench]="libbenchmark-dev libproj-dev proj-bin"
  # the PDF viewers every rendered PDF must open in without a warning: qpdf's check, mupdf, ghostscript
  [pdf_viewers]="qpdf mupdf-tools ghostscript"
  # QGIS through PyQGIS with no display, a client of the GIS driver in make test
  [qgis]="python3-qgis qgis-providers"
  # the Debian packages (make deb: dpkg-buildpackage with debhelper; make package-test: lintian)
  [packaging]="dpkg-dev debhelper lintian"
  # the screen tablet: its web server, and npm for the page's map library (installed at build time)
  [screen]="libcpp-httplib-dev npm"
  # the screen tablet's browser tests: headless Chromium (driven by playwright-core from npm)
  [browser]="chromium"
)
all_groups="${!groups[*]}"

chosen=${MAPSHEET_DEPS:-$all_groups}
packages=()
for group in $chosen; do
  if [[ -z ${groups[$group]+set} ]]; then
    echo "install_deps: no package group '$group' (groups: $all_groups)" >&2
    exit 2
  fi
  for package in ${groups[$group]}; do
    [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
  done
done

missing=()
for package in "${packages[@]}"; do
  # npm also comes with other builds of Node.js than Debian's, which conflict with Debian's npm.
  [[ $package == npm ]] && command -v npm > /dev/null && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing for $chosen: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo -n)
else
  echo "missing packages (${missing[*]}): install them as root with apt-get install" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${run[@]}" apt-get update
  "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
