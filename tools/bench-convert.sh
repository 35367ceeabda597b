#!/usr/bin/env bash
# Time and peak memory of converting big meshes to ROK files, simplified to
# fit: a torus of 100 000 and one of 1 000 000 triangles, as text OBJ and as
# binary STL files. Each conversion runs RUNS times (default 3); the median
# time and the largest peak resident memory are printed (the memory is of
# rokconv and of the child that reads the mesh, whichever is larger).
# Usage: tools/bench-convert.sh [BUILD] [RUNS]   (make bench-convert)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
rokconv=$build/rokconv
peak_rss=$build/peak_rss
[ -x "$rokconv" ] && [ -x "$peak_rss" ] || { echo "bench-convert: build $build first (make build)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A torus of n x m quadrilaterals, each split in two triangles.
torus_obj() {
  awk -v n="$1" -v m="$2" 'BEGIN {
    pi = 3.14159265358979
    for (i = 0; i < n; i++) for (j = 0; j < m; j++) {
      u = 2 * pi * i / n; v = 2 * pi * j / m
      printf "v %.6f %.6f %.6f\n", (2 + cos(v)) * cos(u), sin(v), (2 + cos(v)) * sin(u)
    }
    for (i = 0; i < n; i++) for (j = 0; j < m; j++) {
      a = i * m + j + 1; b = ((i + 1) % n) * m + j + 1
      c = ((i + 1) % n) * m + (j + 1) % m + 1; d = i * m + (j + 1) % m + 1
      printf "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d
    }
  }'
}

# The same torus as a binary STL file (50 bytes a triangle, little-endian).
torus_stl() {
  perl -e '
    my ($n, $m) = @ARGV; my $pi = 3.14159265358979;
    sub p { my ($i, $j) = @_; my $u = 2*$pi*($i % $n)/$n; my $v = 2*$pi*($j % $m)/$m;
            return ((2+cos($v))*cos($u), sin($v), (2+cos($v))*sin($u)); }
    print "binary torus" . (" " x 68) . pack("V", 2*$n*$m);
    for my $i (0..$n-1) { for my $j (0..$m-1) {
      my @a = p($i,$j); my @b = p($i+1,$j); my @c = p($i+1,$j+1); my @d = p($i,$j+1);
      print pack("f<12v", 0,0,0, @a, @b, @c, 0); print pack("f<12v", 0,0,0, @a, @c, @d, 0);
    } }' "$1" "$2"
}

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
  printf '%-28s %10s bytes  %6.2f s  %7d MiB peak  (%s faces)\n' "$name" "$(stat -c %s "$file")" "$median" \
    $(( peak / 1024 )) "$faces"
}

torus_obj 250 200 > "$work/torus100k.obj"
torus_obj 1000 500 > "$work/torus1m.obj"
torus_stl 250 200 > "$work/torus100k.stl"
torus_stl 1000 500 > "$work/torus1m.stl"
echo "rokconv, median of $runs runs; peak resident memory of the largest process"
measure "100 000 triangles, OBJ" "$work/torus100k.obj"
measure "100 000 triangles, STL" "$work/torus100k.stl"
measure "1 000 000 triangles, OBJ" "$work/torus1m.obj"
measure "1 000 000 triangles, STL" "$work/torus1m.stl"
