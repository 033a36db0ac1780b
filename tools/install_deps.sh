#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, when any is missing.
# Needs root (or passwordless sudo) only when something is actually missing.
set -euo pipefail

packages=(
  # the build, and the Debian package (make deb: dpkg-shlibdeps, and file to find the programs)
  g++ cmake make dpkg-dev file
  # the programs' runtime libraries: tones through ALSA
  libasound2-dev
  # the GIS driver (a GDAL plugin) and the tools that test it
  libgdal-dev gdal-bin
  # the plot renderer (PDF, SVG, PNG)
  libcairo2-dev
  # tests: GoogleTest, PROJ as the projection's reference, peak-memory figures, PDF pages as pictures
  libgtest-dev libgmock-dev libproj-dev time poppler-utils
  # manual pages checked by mandoc's linter; plot files cross-checked with hp2xx
  mandoc hp2xx
  # fuzzing: a clang that compiles the project, with its libFuzzer and sanitizer runtime
  clang-19 libclang-rt-19-dev
  # benchmarks
  libbenchmark-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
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
