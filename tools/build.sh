#!/usr/bin/env bash
# Builds the program tree (build/, RelWithDebInfo) and/or the test tree
# (build-test/, Debug with AddressSanitizer and UBSan).
# Usage: tools/build.sh [program|release|test|all]   (default: all)
# "program" builds only the program (and what it needs) in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-all}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

configure() { # dir type sanitize tests bench
  if [ ! -f "$1/build.ninja" ]; then
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" \
      -DQUIRAMOR_SANITIZE="$3" -DQUIRAMOR_TESTS="$4" -DQUIRAMOR_BENCH="$5"
  fi
}
if [ "$what" = program ]; then
  configure build RelWithDebInfo OFF OFF ON
  cmake --build build -j "$jobs" --target quiramor
fi
if [ "$what" = release ] || [ "$what" = all ]; then
  configure build RelWithDebInfo OFF OFF ON
  cmake --build build -j "$jobs"
fi
if [ "$what" = test ] || [ "$what" = all ]; then
  configure build-test Debug ON ON OFF
  cmake --build build-test -j "$jobs"
fi
