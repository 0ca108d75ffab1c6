#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the regular build under
# CTest, the threaded tests again under ThreadSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Threaded tests under ThreadSanitizer (tests labelled "threaded").
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON \
  -DORVANE_GUI=OFF -DORVANE_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -L threaded -j "$jobs"

# Fuzz targets: a bounded run each, when clang is there.
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_FUZZ=ON -DORVANE_GUI=OFF -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
  cmake --build build-fuzz -j "$jobs"
  for target in build-fuzz/fuzz/*/fuzz_*; do
    [ -x "$target" ] || continue
    echo "fuzzing $(basename "$target") for ${ORVANE_FUZZ_SECONDS:-30} s"
    "$target" -max_total_time="${ORVANE_FUZZ_SECONDS:-30}" -print_final_stats=0 >/dev/null 2>"$target.log" \
      || { tail -n 40 "$target.log"; exit 1; }
  done
else
  echo "clang++ not found: fuzz targets skipped"
fi
echo "all tests passed"
