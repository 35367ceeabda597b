#!/usr/bin/env bash
# Makes the pictures of the user guide headlessly into docs/pictures/: the
# torus example shaded, as a wire frame and on a turntable (an animated GIF),
# every stage of the demo, and two real meshes; each picture with its rows
# doubled (640 x 480) as the window shows it.
# Usage: tools/make-pictures.sh [build-folder]   (default: build)
#        OLD_BUILD=FOLDER tools/make-pictures.sh ...   also makes the meshes'
#        pictures as a build from before the mesh view showed them
#        (docs/pictures/mesh-*-before.png)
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
# Real meshes of Debian's assimp-testmodels: a sphere converted to a ROK
# model and shown in the original view; and three meshes as the viewer
# opens them, in the mesh view, beside the pictures of their ROK models in
# the original view (rokconv's default conversion).
models=/usr/share/assimp/models
if [ -x "$build/rokconv" ] && [ -d "$models" ]; then
  meshes=$(mktemp -d -p .)
  trap 'rm -rf "$stages" "$meshes"' EXIT
  "$build/rokconv" "$models/STL/sphereWithHole.stl" "$meshes/sphere.rok" >/dev/null
  "$build/moxelfx" --display=none --output="$out/mesh-sphere.png" "$meshes/sphere.rok" >/dev/null
  for mesh in BLEND/HUMAN.blend STL/Spider_binary.stl OBJ/WusonOBJ.obj; do
    name=$(basename "${mesh%.*}" | tr '[:upper:]' '[:lower:]')
    "$build/rokconv" "$models/$mesh" "$meshes/$name.rok" >/dev/null
    "$build/moxelfx" --display=none --output="$out/mesh-$name-original.png" "$meshes/$name.rok" -y30 -x-20 >/dev/null
    "$build/moxelfx" --display=none --output="$out/mesh-$name.png" "$models/$mesh" -y30 -x-20 >/dev/null
  done
  # What a viewer from before the mesh view made of them: the converter's
  # model, without an up axis, in the original view.
  if [ -n "${OLD_BUILD:-}" ]; then
    for mesh in BLEND/HUMAN.blend STL/Spider_binary.stl OBJ/WusonOBJ.obj; do
      name=$(basename "${mesh%.*}" | tr '[:upper:]' '[:lower:]')
      "$OLD_BUILD/rokconv" "$models/$mesh" "$meshes/$name-before.rok" >/dev/null
      "$OLD_BUILD/moxelfx" --display=none --output="$out/mesh-$name-before.png" "$meshes/$name-before.rok" \
        -y30 -x-20 >/dev/null
    done
  fi
  # The mesh view turned half round: the light stays at the viewer's upper left.
  "$build/moxelfx" --display=none --output="$out/mesh-human-back.png" "$models/BLEND/HUMAN.blend" -y210 -x-20 \
    >/dev/null
fi
# Every picture written above is 640 x 240; doubled, it looks as it does in
# the window.
for picture in "$out"/torus-shaded.png "$out"/torus-wire.png "$out"/cube.png "$out"/demo-stage-*.png \
               "$out"/mesh-*.png; do
  if [ -f "$picture" ]; then "$build/double_picture" "$picture" "$picture"; fi
done
echo "make-pictures: pictures written to $out/" >&2
