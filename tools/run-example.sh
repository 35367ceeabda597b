#!/usr/bin/env bash
# Runs the viewer on an example model the best way this machine allows: in a
# window on a graphical desktop, else in this terminal, else headless with
# scripted keys, writing the pictures into a folder.
set -eu
build=${1:-build}
model=${2:-examples/torus.rok}
out="$build/run"
if [ ! -f "$model" ]; then
  echo "run-example: no model $model yet; running the demo headless instead" >&2
  mkdir -p "$out"
  "$build/dithdemo" --display=none --keys=Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter --record="$out"
  echo "run-example: the demo's pictures are in $out/" >&2
  exit 0
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { [ -t 0 ] && [ -t 1 ]; }; then
  echo "run-example: arrow keys and PgUp/PgDn turn the model, Insert/Delete zoom," >&2
  echo "run-example: F1..F10 pick the background, w/p switch wire frame/faces, Esc ends." >&2
  # Without --display the viewer takes a window where it can open one, else
  # this terminal.
  exec "$build/moxelfx" "$model"
fi
mkdir -p "$out"
"$build/moxelfx" --display=none --keys=Up,Right,Right,w --record="$out" "$model"
echo "run-example: no graphical display and no terminal here; pictures of $model are in $out/" >&2
