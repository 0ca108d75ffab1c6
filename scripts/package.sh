#!/usr/bin/env bash
# Makes the Debian package: installs what building and packaging need, builds the product
# alone (no tests, no benchmarks) in a Release build of its own, and runs cpack. Prints the
# path of the .deb; 'scripts/package.sh --quiet' prints nothing else.
#   apt-get install ./build-package/orvane_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
out=/dev/stdout
[ "${1:-}" = --quiet ] && out=/dev/null

scripts/install-deps.sh --package >"$out"
dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF \
  -DORVANE_BENCH=OFF >"$out"
cmake --build "$dir" -j "$(nproc)" --target orvane orvane-tool man-compressed package-docs >"$out"
rm -f "$dir"/orvane_*.deb
(cd "$dir" && cpack -G DEB) >"$out"
ls "$PWD/$dir"/orvane_*.deb
