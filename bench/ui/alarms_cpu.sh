#!/usr/bin/env bash
# What the alarm rules cost the dashboard: two dashboards side by side, offscreen, each on a
# simulator of its own on a pseudo-terminal at the line rate, one with the default rules (no
# alarms.ini) and one without any rule (an alarms.ini with no section). Both run at once, so
# the machine's own load falls on both alike; each one's CPU comes from /proc/<pid>/stat over
# the same SECONDS after a warm-up, and the runs are repeated with the two swapped in start
# order. Prints each run's share of one core and the difference.
#
# usage: alarms_cpu.sh ORVANE ORVANE_TOOL [SECONDS (60)] [ROUNDS (2)]
set -euo pipefail
orvane=$(realpath "${1:?usage: alarms_cpu.sh ORVANE ORVANE_TOOL [SECONDS] [ROUNDS]}")
tool=$(realpath "${2:?usage: alarms_cpu.sh ORVANE ORVANE_TOOL [SECONDS] [ROUNDS]}")
seconds=${3:-60}
rounds=${4:-2}
warmup=5
ticks=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/orvane-alarms-cpu-XXXXXX)
pids=()

stop_all() {
  for pid in "${pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

# cpu_ticks PID: user + system time of the process so far, in clock ticks.
cpu_ticks() {
  # The command name (field 2) may hold blanks: the fields after its ')' are counted.
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

# start NAME RULES: a config home with its simulator on COM1 and a dashboard on it; prints
# the dashboard's pid.
start() {
  local home="$work/$1"
  mkdir -p "$home/orvane"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"DontShowWelcomeVersion"=dword:00000002\r\n' \
    >"$home/orvane/registry.reg"
  rm -f "$home/orvane/alarms.ini"
  [ "$2" = none ] && printf '; no rules\n' >"$home/orvane/alarms.ini"
  XDG_CONFIG_HOME=$home setsid "$tool" simulate --pty --as COM1 >"$home/sim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "$home/orvane/ports/COM1" ] && break
    sleep 0.1
  done
  [ -e "$home/orvane/ports/COM1" ] || { echo "alarms_cpu.sh: no simulator for $1" >&2; exit 1; }
  (cd "$home" && XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=offscreen \
    exec setsid "$orvane" --port COM1 >"$home/orvane.log" 2>&1) &
  local pid=$!
  pids+=("$pid")
  echo "$pid"
}

printf '%-6s %-16s %-16s %s\n' round "default rules" "no rules" "difference"
total_with=0
total_without=0
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then
    with=$(start "with-$round" default)
    without=$(start "without-$round" none)
  else
    without=$(start "without-$round" none)
    with=$(start "with-$round" default)
  fi
  sleep "$warmup"
  a0=$(cpu_ticks "$with")
  b0=$(cpu_ticks "$without")
  sleep "$seconds"
  a1=$(cpu_ticks "$with")
  b1=$(cpu_ticks "$without")
  stop_all
  a=$((a1 - a0))
  b=$((b1 - b0))
  total_with=$((total_with + a))
  total_without=$((total_without + b))
  share() { awk -v t="$1" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f %%", 100 * t / hz / s }'; }
  printf '%-6s %-16s %-16s %s\n' "$round" "$(share "$a")" "$(share "$b")" \
    "$(awk -v a="$a" -v b="$b" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%+.2f points", 100 * (a - b) / hz / s }')"
done
awk -v a="$total_with" -v b="$total_without" -v hz="$ticks" -v s="$((seconds * rounds))" \
  -v tick="$(awk -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 / hz / s }')" \
  'BEGIN { printf "all    %-16s %-16s %+.2f points (one clock tick is %s points of a run)\n",
           sprintf("%.2f %%", 100 * a / hz / s), sprintf("%.2f %%", 100 * b / hz / s),
           100 * (a - b) / hz / s, tick }'
