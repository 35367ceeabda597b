#!/usr/bin/env bash
# Runs the viewer on an example model the best way this machine allows.
set -eu
build=${1:-build}
model=${2:-examples/torus.rok}
out="$build/run"
mkdir -p "$out"
if [ ! -f "$model" ]; then
  echo "run-example: no model $model yet; running the demo headless instead" >&2
  "$build/dithdemo" --display=none --keys=Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter --record="$out"
  echo "run-example: the demo's pictures are in $out/" >&2
  exit 0
fi
"$build/moxelfx" --display=none --keys=Up,Right,Right,w --record="$out" "$model"
echo "run-example: pictures of $model are in $out/" >&2
