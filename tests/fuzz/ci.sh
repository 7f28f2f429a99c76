#!/usr/bin/env bash
# CI step: a clang build of the fuzz targets in build-fuzz, then every target
# for 20 seconds on its seed corpus (as many side by side as there are cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_FUZZ=ON -DVX_TESTS=OFF >/dev/null
cmake --build build-fuzz --target vx-fuzz-all
tests/fuzz/run.sh build-fuzz "${VX_FUZZ_SECONDS:-20}" "" "$(nproc 2>/dev/null || echo 2)"
