#!/usr/bin/env bash
# Measures the CPU time a viewer waiting for a key (and watching its model
# file, --watch) uses over SECONDS, in a window (under Xvfb) and in a
# terminal (under tmux).
# Usage: tools/idle-cpu.sh [BUILD] [SECONDS]
set -eu
build=${1:-build}
secs=${2:-5}
model=examples/torus.rok
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
  local pid=$1 t0 t1
  t0=$(cpu_ticks "$pid"); sleep "$secs"; t1=$(cpu_ticks "$pid")
  awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$secs" 'BEGIN { printf "%d ticks, %.2f%% of one core\n", d, 100 * d / hz / s }'
}

xvfb-run -a -s '-screen 0 1400x1000x24' "$build/moxelfx" --display=window --watch "$model" >/dev/null 2>&1 &
sleep 3
pid=$(pgrep -n -f "$build/moxelfx --display=window --watch")
printf 'window:   '; measure "$pid"
kill "$pid"

sock=idle-cpu-$$
tmux -L "$sock" new-session -d -x 160 -y 50 "TERM=xterm-256color $build/moxelfx --display=terminal --watch $model"
sleep 2
pid=$(pgrep -n -f "$build/moxelfx --display=terminal --watch")
printf 'terminal: '; measure "$pid"
tmux -L "$sock" kill-server
