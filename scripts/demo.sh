#!/usr/bin/env bash
# Installs what is missing, builds, and opens the dashboard fed by the built-in stream
# simulator on a pseudo-terminal that stands in for COM1. The simulator stops with the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

build/tools/orvane-tool simulate --pty --as COM1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
sleep 0.5
build/ui/orvane
