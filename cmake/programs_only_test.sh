#!/usr/bin/env bash
# The programs-only build (MAPSHEET_TESTS=OFF, MAPSHEET_BENCH=OFF) configures with GoogleTest, PROJ
# and Google Benchmark forbidden, builds, and gives every program and tool and no test or benchmark.
#
#   programs_only_test.sh <source dir> <scratch build dir>
set -euo pipefail

source_dir=$1
build=$2
rm -rf "$build"
forbidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PROJ=ON
           -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# Not a make job of the caller's (make test): its job server is not this build's.
unset MAKEFLAGS MFLAGS MAKELEVEL
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DMAPSHEET_TESTS=OFF -DMAPSHEET_BENCH=OFF \
      "${forbidden[@]}" --no-warn-unused-cli > "$build.log" 2>&1 || { cat "$build.log"; exit 1; }
cmake --build "$build" -j 2 >> "$build.log" 2>&1 || { cat "$build.log"; exit 1; }

for program in digitize plotmap tablet_sim plotter_sim make_file_set tablet_bridge; do
  [[ -x $build/bin/$program ]] || { echo "no $program in the programs-only build" >&2; exit 1; }
done
built_tests=$(find "$build" -type f -perm -u+x \( -name '*_test' -o -name '*_bench' \) | head -3)
[[ -z $built_tests ]] || { echo "tests or benchmarks built: $built_tests" >&2; exit 1; }
"$build/bin/digitize" --version
