#!/usr/bin/env bash
# Runs two dashboard programs under one Xvfb of 1920x1080 without a window manager, each fed at
# line rate by bench_ui_dashboard,
# in pairs (before, after, before, after, ...), and prints the median of each figure with its
# spread (lowest..highest) side by side. Cases:
#   demo, all at Update 40 (SkipFrames 0) and demo at Update 5 (SkipFrames 8): CPU shares of
#     the dashboard and the X server;
#   plot: demo at Update 40 with a plot window following four analog values over 60 s, the
#     same two shares;
#   count at Update 40: the reader thread's wakes and system calls (perf), and CPU;
#   count at Update 40 in the latency builds: frame-to-lamp latency p50 and p99;
#   start: from the dashboard's start into a running stream to its first live lamps (latency
#     builds);
#   none (the port open, nothing sent) and still (only the sequence number changes): CPU, and
#     how often the window's thread and the reader wake;
#   full: the after program at its starting size and full screen (--full-screen: the whole
#     1920x1080 screen), demo and all at Update 40: CPU shares of the dashboard and the X
#     server, the starting size in the before column;
#   after only, in the benchmark's own process: Link Health open with the packet log at
#     level 0 over LOG_SECONDS, and at level 1 on a line where every frame is damaged over
#     NOISY_SECONDS: CPU, frames lost, log lines lost, memory at the start and the end.
# The latency figures need builds with -DORVANE_LATENCY=ON: give them with --latency, or make
# BEFORE and AFTER latency builds (their CPU figures then include the latency log's writes).
# BENCH is the after tree's bench_ui_dashboard: its own-process cases measure that tree.
#
# usage: side_by_side.sh [--pairs N (5)] [--latency BEFORE_LAT AFTER_LAT]
#                        [--log-seconds S (300)] [--noisy-seconds S (120)] [--cases LIST]
#                        BENCH BEFORE AFTER [SECONDS (15)]
# LIST is a comma-separated choice of demo0,all0,demo8,plot,full,reader,latency,start,none,
# still,log,noisy.
set -euo pipefail
usage="usage: side_by_side.sh [--pairs N] [--latency BEFORE_LAT AFTER_LAT] [--log-seconds S]"
usage+=" [--noisy-seconds S] [--cases LIST] BENCH BEFORE AFTER [SECONDS]"
pairs=5
log_seconds=300
noisy_seconds=120
cases=demo0,all0,demo8,plot,full,reader,latency,start,none,still,log,noisy
before_lat=
after_lat=
while [ $# -gt 0 ]; do
  case "$1" in
    --pairs) pairs=$2; shift 2 ;;
    --latency) before_lat=$2; after_lat=$3; shift 3 ;;
    --log-seconds) log_seconds=$2; shift 2 ;;
    --noisy-seconds) noisy_seconds=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
  esac
done
bench=${1:?$usage}
before=${2:?$usage}
after=${3:?$usage}
seconds=${4:-15}
before_lat=${before_lat:-$before}
after_lat=${after_lat:-$after}
command -v Xvfb >/dev/null || { echo "side_by_side.sh: Xvfb is missing" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d /tmp/orvane-side-XXXXXX)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

# number OUTPUT LABEL N: the Nth number standing alone ("p50" is none) on the line that
# starts with LABEL.
number() {
  sed -n "s/^$2 */ /p" <<<"$1" | head -n 1 | grep -oE -- '(^| )-?[0-9]+(\.[0-9]+)?' |
    sed -n "${3}s/ //p"
}

# summary VALUES...: "median (lowest..highest)"; "-" when there are none.
summary() {
  [ $# -eq 0 ] && { echo "-"; return; }
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.2f (%g..%g)", m, v[1], v[NR] }'
}

row() {  # row CASE FIGURE BEFORE AFTER
  printf '%-26s %-28s %-26s %-26s\n' "$1" "$2" "$3" "$4"
}

wanted() { [[ ",$cases," == *",$1,"* ]]; }

# run_pairs NAME "PROGRAM_BEFORE PROGRAM_AFTER" BENCH_ARGS... then FIGURES as
# "label|LINE LABEL|N" entries in the array `figures`.
run_pairs() {
  local name=$1 programs=$2
  shift 2
  local -a progs
  read -r -a progs <<<"$programs"
  declare -A values=()
  for _ in $(seq "$pairs"); do
    for which in 0 1; do
      local out
      out=$(DISPLAY=$display "$bench" --exec "${progs[$which]}" --xserver "$xvfb" "$@") || true
      for entry in "${figures[@]}"; do
        IFS='|' read -r label line n <<<"$entry"
        local v
        v=$(number "$out" "$line" "$n")
        [ -n "$v" ] && values[$which,$label]+="$v "
      done
    done
  done
  for entry in "${figures[@]}"; do
    IFS='|' read -r label _ _ <<<"$entry"
    # shellcheck disable=SC2086
    row "$name" "$label" "$(summary ${values[0,$label]:-})" "$(summary ${values[1,$label]:-})"
  done
}

# run_alone NAME BENCH_ARGS...: the after tree alone, in the benchmark's process.
run_alone() {
  local name=$1
  shift
  declare -A values=()
  for _ in $(seq "$pairs"); do
    local out
    out=$(DISPLAY=$display "$bench" --xserver "$xvfb" "$@") || true
    for entry in "${figures[@]}"; do
      IFS='|' read -r label line n <<<"$entry"
      local v
      v=$(number "$out" "$line" "$n")
      [ -n "$v" ] && values[$label]+="$v "
    done
  done
  for entry in "${figures[@]}"; do
    IFS='|' read -r label _ _ <<<"$entry"
    # shellcheck disable=SC2086
    row "$name" "$label" "(after only)" "$(summary ${values[$label]:-})"
  done
}

lat_before="" lat_after=""
[ "$before_lat" != "$before" ] && lat_before=" (latency build: $before_lat)"
[ "$after_lat" != "$after" ] && lat_after=" (latency build: $after_lat)"
echo "before: $before$lat_before"
echo "after:  $after$lat_after"
echo "$pairs runs each, before and after in turn; median (lowest..highest)"
row case figure before after
cpu=("CPU %|CPU share of one core|1" "X server CPU %|X server CPU share|1")
for c in "demo0 demo 0" "all0 all 0" "demo8 demo 8"; do
  read -r key stream skip <<<"$c"
  wanted "$key" || continue
  figures=("${cpu[@]}")
  run_pairs "$stream, SkipFrames $skip" "$before $after" --stream "$stream" --skip "$skip" \
    --seconds "$seconds"
done
if wanted plot; then
  figures=("${cpu[@]}")
  run_pairs "demo + plot, SkipFrames 0" "$before $after" --stream demo --skip 0 --plot \
    --seconds "$seconds"
fi
if wanted full; then
  # The after program with --full-screen, under its own name: the benchmark starts it bare.
  full=$work/orvane
  printf '#!/bin/sh\nexec %q --full-screen "$@"\n' "$(realpath "$after")" >"$full"
  chmod +x "$full"
  for stream in demo all; do
    figures=("${cpu[@]}")
    run_pairs "$stream, 0: start | full screen" "$after $full" --stream "$stream" --skip 0 \
      --seconds "$seconds"
  done
fi
if wanted reader; then
  figures=("reader wakes/s|reader thread|1" "reader system calls/s|reader system calls|1"
    "reader calls a wake|reader system calls|2" "reader CPU %|reader thread|2"
    "CPU %|CPU share of one core|1")
  run_pairs "count, SkipFrames 0" "$before $after" --stream count --skip 0 --seconds "$seconds" \
    --syscalls
fi
if wanted latency; then
  figures=("latency p50 ms|frame to lamp latency|1" "latency p99 ms|frame to lamp latency|2"
    "CPU % (latency build)|CPU share of one core|1")
  run_pairs "count, SkipFrames 0" "$before_lat $after_lat" --stream count --skip 0 \
    --seconds "$seconds"
fi
if wanted start; then
  figures=("start to first lamp ms|start to first lamp|1"
    "start to first live lamp ms|start to first live lamp|1")
  run_pairs "start into count" "$before_lat $after_lat" --startup
fi
for c in "none port open, no data" "still still, SkipFrames 0"; do
  read -r key name <<<"$c"
  wanted "$key" || continue
  figures=("CPU %|CPU share of one core|1" "window thread wakes/s|window thread|1"
    "window thread CPU %|window thread|2" "reader wakes/s|reader thread|1"
    "reader CPU %|reader thread|2")
  run_pairs "$name" "$before $after" --stream "$key" --skip 0 --seconds "$seconds"
done
log_figures=("CPU %|CPU share of one core|1" "X server CPU %|X server CPU share|1"
  "frames sent|frames sent|1" "accepted|frames sent|3" "bad CRC|frames sent|4"
  "sequence gaps|frames sent|6" "frames lost|frames lost|1" "log lines taken|log lines|1"
  "log lines lost|log lines|2" "RSS start MB|RSS start, end|1" "RSS end MB|RSS start, end|2")
if wanted log; then
  figures=("${log_figures[@]}")
  run_alone "log level 0, Link Health" --stream count --skip 0 --log-level 0 \
    --seconds "$log_seconds"
fi
if wanted noisy; then
  figures=("${log_figures[@]}")
  run_alone "log level 1, all damaged" --stream count --skip 0 --corrupt 1 --log-level 1 \
    --seconds "$noisy_seconds"
fi
