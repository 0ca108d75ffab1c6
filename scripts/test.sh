#!/usr/bin/env bash
# Installs what is missing, then checks everything CI checks: the format of the tree; the
# regular build (GCC, warnings as errors) and every test; the Debian package, installed in a
# clean Debian 12 root (scripts/package-test.sh); every test again under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang, which also runs the thread-safety
# analysis) and under ThreadSanitizer; and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh --test

# A missing tool fails the run; nothing is skipped unseen.
for tool in clang-format clang clang++ xvfb-run import appstreamcli desktop-file-validate \
  dpkg-shlibdeps debootstrap groff; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "test.sh: $tool is missing (scripts/install-deps.sh --test installs it)" >&2
    exit 1
  }
done

echo "== format (clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1))"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
clang-format --dry-run -Werror "${sources[@]}"

echo "== build and test"
# Tests and benchmarks named: scripts/demo.sh configures this folder without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON -DORVANE_TESTS=ON \
  -DORVANE_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian package, installed in a clean Debian 12 root"
scripts/package-test.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer, thread-safety analysis (clang)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_ASAN=ON -DORVANE_WERROR=ON -DORVANE_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

echo "== ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON \
  -DORVANE_WERROR=ON -DORVANE_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan_qt.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600

echo "== fuzz targets, ${ORVANE_FUZZ_SECONDS:-30} s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DORVANE_WERROR=ON -DORVANE_GUI=OFF -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
for target in build-fuzz/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target")"
  # The seeds beside the target's source (fuzz/<area>/corpus) run first; what the run finds
  # goes to a folder of the build, never into the tree.
  seeds="fuzz/$(basename "$(dirname "$target")")/corpus"
  found="$(dirname "$target")/corpus-$(basename "$target")"
  mkdir -p "$found"
  "$target" -max_total_time="${ORVANE_FUZZ_SECONDS:-30}" -print_final_stats=0 "$found" \
    $([ -d "$seeds" ] && echo "$seeds") >/dev/null 2>"$target.log" \
    || { tail -n 40 "$target.log"; exit 1; }
done
echo "all tests passed"
