#!/usr/bin/env bash
# Runs two dashboard programs one after the other under one Xvfb, each fed at line rate by
# bench_ui_dashboard, and prints their figures side by side: the dashboard's CPU share, the X
# server's, and frame-to-lamp latency (shown when the programs were built with
# -DORVANE_LATENCY=ON). Streams: demo and all at Update 40 (SkipFrames 0), demo at Update 5
# (SkipFrames 8), and count at Update 40 for the latency.
#
# usage: side_by_side.sh BENCH BEFORE AFTER [SECONDS (15)]
set -euo pipefail
bench=${1:?usage: side_by_side.sh BENCH BEFORE AFTER [SECONDS]}
before=${2:?usage: side_by_side.sh BENCH BEFORE AFTER [SECONDS]}
after=${3:?usage: side_by_side.sh BENCH BEFORE AFTER [SECONDS]}
seconds=${4:-15}
command -v Xvfb >/dev/null || { echo "side_by_side.sh: Xvfb is missing" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

figure() {  # figure OUTPUT LABEL: the value after LABEL
  sed -n "s/^$2 *//p" <<<"$1" | head -n 1
}

printf '%-22s %-10s %-28s %-28s\n' case figure "before: $(basename "$before")" "after: $(basename "$after")"
for case in "demo 0" "all 0" "demo 8" "count 0"; do
  read -r stream skip <<<"$case"
  declare -A out=()  # the two runs of this case
  for which in before after; do
    program=$before
    [ "$which" = after ] && program=$after
    out[$which]=$(DISPLAY=$display "$bench" --exec "$program" --xserver "$xvfb" \
      --stream "$stream" --skip "$skip" --seconds "$seconds")
  done
  name="$stream, SkipFrames $skip"
  for label in "CPU share of one core" "X server CPU share" "frame to lamp latency"; do
    [ "$label" = "frame to lamp latency" ] && [ "$stream" != count ] && continue
    printf '%-22s %-10s %-28s %-28s\n' "$name" "${label%% *}" \
      "$(figure "${out[before]}" "$label")" "$(figure "${out[after]}" "$label")"
  done
done
