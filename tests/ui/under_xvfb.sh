#!/usr/bin/env bash
# Runs a command on a private X server of its own, with no window manager: the server picks a
# free display itself (-displayfd), so runs side by side never share one. The server goes when
# the command ends.
# usage: under_xvfb.sh WIDTHxHEIGHT COMMAND [ARG...]
set -euo pipefail
size=$1
shift
work=$(mktemp -d /tmp/orvane-xvfb-XXXXXX)
x_pid=""
cleanup() {
  if [ -n "$x_pid" ]; then
    kill "$x_pid" 2>/dev/null || true
    wait "$x_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
read -r -t 30 display <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$display" "$@"
