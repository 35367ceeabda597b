#!/usr/bin/env bash
# Makes the pictures of the user guide headlessly into docs/pictures/: the
# torus example shaded and as a wire frame, and every stage of the demo, each
# row doubled (640 x 480) as the window shows them.
# Usage: tools/make-pictures.sh [build-folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/pictures
for program in moxelfx dithdemo double_picture; do
  if [ ! -x "$build/$program" ]; then
    echo "make-pictures: $build/$program is not built (make build)" >&2
    exit 1
  fi
done
mkdir -p "$out"

# Model names are relative: an argument that starts with "/" would also be
# read as an option (/w... would select the wire frame).
"$build/moxelfx" --display=none --output="$out/torus-shaded.png" examples/torus.rok -x30 -y30 >/dev/null
"$build/moxelfx" --display=none --output="$out/torus-wire.png" examples/torus.rok -x30 -y30 -w >/dev/null
"$build/moxelfx" --display=none --output="$out/cube.png" examples/cube.rok -x30 -y30 >/dev/null

# The demo records one picture per key wait, that is one per stage.
stages=$(mktemp -d)
trap 'rm -rf "$stages"' EXIT
"$build/dithdemo" --display=none --keys=Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter --record="$stages"
for n in 1 2 3 4 5 6 7 8; do
  cp "$stages/000$n.png" "$out/demo-stage-$n.png"
done
for picture in "$out"/*.png; do
  "$build/double_picture" "$picture" "$picture"
done
echo "make-pictures: pictures written to $out/" >&2
