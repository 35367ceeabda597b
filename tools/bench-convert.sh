#!/usr/bin/env bash
# Time and peak memory of converting big meshes to ROK files, simplified to
# fit: a torus of 100 000 and one of 1 000 000 triangles (tools/make_torus)
# in each format of the fast readers: binary and text STL, OBJ, binary and
# text PLY, OFF. Each conversion runs RUNS times (default 3); the median
# time and the largest peak resident memory are printed (the memory is of
# rokconv and of the child that reads the mesh, whichever is larger).
# Usage: tools/bench-convert.sh [BUILD] [RUNS]   (make bench-convert)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
rokconv=$build/rokconv
peak_rss=$build/peak_rss
make_torus=$build/make_torus
[ -x "$rokconv" ] && [ -x "$peak_rss" ] && [ -x "$make_torus" ] ||
  { echo "bench-convert: build $build first (make build)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

measure() {
  local name=$1 file=$2 times=() peak=0
  for _ in $(seq 1 "$runs"); do
    local start end kib
    start=$(now)
    kib=$("$peak_rss" "$rokconv" "$file" "$work/out.rok")
    end=$(now)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  local faces
  faces=$("$rokconv" "$file" "$work/out.rok" 2>&1 >/dev/null | sed -n 's/.*simplified \(.*\) faces to \(.*\)/\1 -> \2/p')
  printf '%-34s %10s bytes  %6.2f s  %7d MiB peak  (%s faces)\n' "$name" "$(stat -c %s "$file")" "$median" \
    $(( peak / 1024 )) "$faces"
}

echo "rokconv, median of $runs runs; peak resident memory of the largest process"
for faces in 100000 1000000; do
  case $faces in 100000) count="100 000" ;; *) count="1 000 000" ;; esac
  for format in stl stl-ascii obj ply ply-ascii off; do
    case $format in stl-ascii) ending=stl ;; ply-ascii) ending=ply ;; *) ending=$format ;; esac
    file=$work/torus-$faces-$format.$ending
    "$make_torus" "$format" "$faces" "$file" >/dev/null
    measure "$count triangles, $format" "$file"
    rm -f "$file"
  done
done
