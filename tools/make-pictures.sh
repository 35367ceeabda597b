#!/usr/bin/env bash
# Makes the pictures of the user guide headlessly into docs/pictures/: the
# torus example shaded, as a wire frame and on a turntable (an animated GIF),
# and every stage of the demo.
# Usage: tools/make-pictures.sh [build-folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/pictures
for program in moxelfx dithdemo; do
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
# A turntable: the first frame and eleven turns of 30 degrees; the loop's
# twelfth step is the first frame again.
"$build/moxelfx" --display=none --keys='Right*11' --record="$out/torus-turntable.gif" \
  examples/torus.rok -x30 -y30 -b180 >/dev/null

# The demo records one picture per key wait, that is one per stage.
stages=$(mktemp -d)
trap 'rm -rf "$stages"' EXIT
"$build/dithdemo" --display=none --keys=Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter --record="$stages"
for n in 1 2 3 4 5 6 7 8; do
  cp "$stages/000$n.png" "$out/demo-stage-$n.png"
done
# Real meshes of Debian's assimp-testmodels, converted and shown shaded: a
# sphere at the default view, and a bison from the side.
models=/usr/share/assimp/models
if [ -x "$build/rokconv" ] && [ -d "$models" ]; then
  meshes=$(mktemp -d -p .)
  trap 'rm -rf "$stages" "$meshes"' EXIT
  "$build/rokconv" "$models/STL/sphereWithHole.stl" "$meshes/sphere.rok" >/dev/null
  "$build/rokconv" "$models/OBJ/WusonOBJ.obj" "$meshes/wuson.rok" >/dev/null
  "$build/moxelfx" --display=none --resolution=640,480 --output="$out/mesh-sphere.png" "$meshes/sphere.rok" >/dev/null
  "$build/moxelfx" --display=none --resolution=640,480 --output="$out/mesh-wuson.png" "$meshes/wuson.rok" -y60 >/dev/null
fi
echo "make-pictures: pictures written to $out/" >&2
