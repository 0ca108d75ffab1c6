#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the dashboard and
# orvane-tool only, and opens the dashboard fed by the built-in stream simulator on a
# pseudo-terminal that stands in for COM1. The simulator stops with the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
cmake --build build -j "$(nproc)" --target orvane orvane-tool

build/tools/orvane-tool simulate --pty --as COM1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
# The dashboard opens COM1 at start, so wait (bounded) for the simulator's link to appear.
com1="${XDG_CONFIG_HOME:-$HOME/.config}/orvane/ports/COM1"
for _ in $(seq 50); do
  [ -e "$com1" ] && break
  kill -0 "$sim" 2>/dev/null || { echo "the simulator ended"; exit 1; }
  sleep 0.1
done
build/app/orvane
