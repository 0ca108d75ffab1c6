#!/usr/bin/env bash
# Smoke test of the real dashboard: the simulator streams frames into a pseudo-terminal that
# stands in for COM1, orvane runs under a private X server, and screenshots of the whole screen
# must show every lamp in its off or on colour with at least one lit, and the dashboard must
# print nothing on a normal run. The session bus it is given accepts and never answers, as a
# frozen desktop bus does: start-up must not wait on it. Everything started here is stopped on
# the way out.
# usage: smoke_test.sh ORVANE ORVANE_TOOL
set -euo pipefail
orvane=$(realpath "$1")
tool=$(realpath "$2")

work=$(mktemp -d /tmp/orvane-smoke-XXXXXX)
sim_pid=""
bus_pid=""
x_pid=""
# Each helper runs in a process group of its own; stop the whole group and wait (bounded)
# until none of it is left, the X server included.
stop_group() {
  kill -- -"$1" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 -- -"$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- -"$1" 2>/dev/null || true
}
cleanup() {
  [ -n "$x_pid" ] && stop_group "$x_pid"
  [ -n "$sim_pid" ] && stop_group "$sim_pid"
  [ -n "$bus_pid" ] && stop_group "$bus_pid"
  wait 2>/dev/null || true
  [ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work"
cd "$work"
mkdir -p orvane
# No start-up product window: it would stand in front of the dashboard.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"DontShowWelcomeVersion"=dword:00000002\r\n' \
  > orvane/registry.reg

setsid python3 -c '
import socket, sys
bus = socket.socket(socket.AF_UNIX)
bus.bind(sys.argv[1])
bus.listen(16)
held = []
while True:
    held.append(bus.accept()[0])
' "$work/silent-bus" &
bus_pid=$!
for _ in $(seq 100); do
  [ -S "$work/silent-bus" ] && break
  sleep 0.1
done
[ -S "$work/silent-bus" ] || { echo "the silent bus did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/silent-bus"

setsid "$tool" simulate --pty --as COM1 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -e orvane/ports/COM1 ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; echo "simulator ended"; exit 1; }
  sleep 0.1
done
[ -e orvane/ports/COM1 ] || { echo "simulator made no COM1"; exit 1; }

# Lamp n sits at its template place (dialog units) x 2, centre 7 pixels in; on colours from
# the LED colour table (0 grey, 1 green, 2 red, 3 yellow).
cat >"$work/check.awk" <<'AWK'
BEGIN {
  split("13 13 13 13 13 13 13 13 97 97 97 97 97 97 97 97 181 181 181 181 181 181 181 181 181 181 181 181 181 181 181 181", lx, " ")
  split("117 57 47 77 67 87 97 107 47 57 67 77 97 87 117 107 47 57 67 77 91 101 111 121 137 147 157 167 185 195 205 215", ly, " ")
  split("3 2 1 2 3 2 1 2 1 2 1 2 2 1 2 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", on, " ")
  colour[0] = "#808080"; colour[1] = "#00FF00"; colour[2] = "#FF0000"; colour[3] = "#FFFF00"
  for (c = 0; c < 4; c++) lamp[colour[c]] = 1
}
/^[0-9]+,[0-9]+:/ {
  split($1, xy, /[,:]/)
  hex = toupper($3)
  if (hex in lamp) { pix[xy[1] "," xy[2]] = hex; n++; px[n] = xy[1]; py[n] = xy[2] }
}
END {
  for (i = 1; i <= n; i++) {
    ox = px[i] - (lx[1] * 2 + 7); oy = py[i] - (ly[1] * 2 + 7)
    key = ox "," oy
    if (key in tried) continue
    tried[key] = 1
    lit = 0; ok = 1
    for (k = 1; k <= 32; k++) {
      p = (ox + lx[k] * 2 + 7) "," (oy + ly[k] * 2 + 7)
      if (!(p in pix)) { ok = 0; break }
      if (pix[p] == colour[on[k]] && on[k] != 0) lit++
      else if (pix[p] != colour[0]) { ok = 0; break }
    }
    if (ok && lit > 0) { printf "lamps found at client origin %d,%d; %d lit\n", ox, oy, lit; exit 0 }
  }
  exit 1
}
AWK

cat >"$work/inside_x.sh" <<'INNER'
#!/usr/bin/env bash
set -u
"$ORVANE" >"$WORK/orvane.log" 2>&1 &
app=$!
status=1
for _ in $(seq 60); do
  sleep 0.5
  kill -0 "$app" 2>/dev/null || { echo "orvane ended early"; break; }
  import -window root "$WORK/shot.png" 2>/dev/null || continue
  if convert "$WORK/shot.png" -depth 8 txt:- | awk -f "$WORK/check.awk"; then status=0; break; fi
done
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit $status
INNER
chmod +x "$work/inside_x.sh"

export ORVANE="$orvane" WORK="$work"
setsid xvfb-run -a -s "-screen 0 800x700x24" "$work/inside_x.sh" &
x_pid=$!
if wait "$x_pid"; then
  if [ -s "$work/orvane.log" ]; then
    echo "orvane printed on a normal run:"
    head -n 20 "$work/orvane.log"
    exit 1
  fi
  echo "smoke test passed"
else
  echo "no dashboard with lit lamps on screen"
  tail -n 20 "$work/orvane.log" 2>/dev/null || true
  tail -n 20 "$work/sim.log" 2>/dev/null || true
  exit 1
fi
