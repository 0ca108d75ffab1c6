#!/usr/bin/env bash
# Runs several builds of bench_ui_playback in turns (A, B, C, A, B, C, ...), so that each meets
# the machine's load as the others do, and prints per build the median of each figure with its
# spread (lowest..highest): the CPU share at 16x, at 16x with a plot and at 1x, and the mean
# seek. A figure taken at another time of day compares with none of these.
#
# usage: playback_pairs.sh [--rounds N (3)] [--seconds S (20)] BENCH...
set -euo pipefail

rounds=3
seconds=20
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) break ;;
    esac
done
if [[ $# -lt 1 ]]; then
    echo "usage: $0 [--rounds N] [--seconds S] BENCH..." >&2
    exit 2
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((round = 1; round <= rounds; ++round)); do
    for ((b = 1; b <= $#; ++b)); do
        QT_QPA_PLATFORM=offscreen "${!b}" "$seconds" 2>/dev/null >"$out/$b.$round"
    done
done

# "median (lowest..highest)" of the numbers on standard input.
summary() {
    sort -g | awk '{v[NR] = $1} END {
        if (NR == 0) { print "-"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.2f (%.2f..%.2f)", m, v[1], v[NR] }'
}

printf '%-22s' "$rounds rounds of ${seconds} s"
for ((b = 1; b <= $#; ++b)); do printf '  %-24s' "build $b"; done
printf '\n'
for turn in "16x" "16x with a plot" "1x"; do
    printf '%-22s' "$turn CPU %"
    for ((b = 1; b <= $#; ++b)); do
        printf '  %-24s' "$(cat "$out/$b".* | awk -v t="$turn" \
            'substr($0, 1, length(t) + 1) == t " " && $(split(t, w, " ") + 1) ~ /^[0-9.]+$/ {
                 print $(split(t, w, " ") + 1) }' | summary)"
    done
    printf '\n'
done
printf '%-22s' "seek mean ms"
for ((b = 1; b <= $#; ++b)); do
    printf '  %-24s' "$(cat "$out/$b".* | sed -n 's/.*seek as the window sees it: mean \([0-9.]*\) ms.*/\1/p' | summary)"
done
printf '\n'
for ((b = 1; b <= $#; ++b)); do echo "build $b: ${!b}"; done
