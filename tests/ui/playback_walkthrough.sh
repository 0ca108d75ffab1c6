#!/usr/bin/env bash
# A new user's first review of a match, end to end and offscreen: the simulator with faults
# on COM1 (a pseudo-terminal), `orvane-tool record` of SECONDS of it, `decode --csv` of the
# capture, then the walkthrough (playback_walkthrough.cpp) through the real window: open,
# play at 4x, pause, the third damaged-frame marker, the read-outs against the CSV, a zoomed
# plot while playing, Back to Live on the simulator. With PICTURES=DIR the pictures stay there
# (playback-{1x,2x}.png of the transport bar, the window and the plot; the 2x ones from a
# second run at QT_SCALE_FACTOR=2). Everything started here is stopped on the way out.
# usage: playback_walkthrough.sh ORVANE_TOOL WALKTHROUGH [SECONDS=8]
set -euo pipefail
tool=$(realpath "$1")
walkthrough=$(realpath "$2")
seconds=${3:-8}

work=$(mktemp -d /tmp/orvane-walkthrough-XXXXXX)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill -- -"$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work"
export QT_QPA_PLATFORM=offscreen
cd "$work"
mkdir -p orvane
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"DontShowWelcomeVersion"=dword:00000002\r\n' \
  > orvane/registry.reg

setsid "$tool" simulate --pty --as COM1 --drop 0.02 --corrupt 0.01 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -e orvane/ports/COM1 ] && break
  sleep 0.1
done
[ -e orvane/ports/COM1 ] || { cat "$work/sim.log"; echo "the simulator made no COM1"; exit 1; }

echo "recording $seconds s of the simulator with faults"
"$tool" record --port COM1 --out "$work/match.pcap" --duration "$seconds" </dev/null
"$tool" decode --csv "$work/match.pcap" >"$work/match.csv"
echo "$(($(wc -l <"$work/match.csv") - 1)) packets decoded"

status=0
"$walkthrough" "$work/match.pcap" "$work/match.csv" "$work/playback-1x" 2>/dev/null || status=1
if [ -n "${PICTURES:-}" ]; then
  echo "again at QT_SCALE_FACTOR=2, for the pictures"
  QT_SCALE_FACTOR=2 "$walkthrough" "$work/match.pcap" "$work/match.csv" "$work/playback-2x" \
    2>/dev/null || status=1
  mkdir -p "$PICTURES"
  cp "$work"/playback-*.png "$PICTURES"/
fi
exit $status
