#!/usr/bin/env bash
# The whole-process comparison: the headless picture of the largest model
# (moxelfx --display=none --output=PNG, as the thumbnailer runs it) against
# f3d's --output of the same mesh, an OBJ written by rokconv. The runs are
# paired and interleaved, the order within a pair alternating; each run is
# timed from outside and its peak resident memory taken, both by
# tools/peak_rss. f3d runs against one Xvfb server started for all its runs,
# so the server's start is charged to neither side.
#
#   tools/vs-f3d.sh [--install] [--mesh=FORMAT] [BUILD [ROUNDS [DISPLAY]]]
#     --install  install f3d and Xvfb first (tools/deps.sh compare)
#     --mesh=FORMAT  the mesh mode: both open a torus of 1 000 000 triangles
#                in FORMAT (stl, stl-ascii, obj, ply, ply-ascii, off; made by
#                tools/make_torus) directly, the viewer through the converter
#     BUILD      a Release build folder (default build-bench; configured and
#                built here as needed)
#     ROUNDS     pairs of runs (default 21)
#     DISPLAY    the X display for the Xvfb server (default :61)
#
# MOXELFX=path runs another build of the viewer instead (an earlier one, for
# before-and-after figures); the tools still come from BUILD.
#
# Prints the median, lowest and highest time, the median processor time and
# the median peak memory of each side, the ratio of the medians, and each
# goal met or missed: at least 65 times faster than f3d, at most 5 MiB peak
# resident memory, the viewer's processor time at most 1.15 times its wall
# time (one processor), and no display library loaded. In the mesh mode the
# goals are at least 5 times faster than f3d for binary STL and PLY and 3
# times for the text formats, and at most half of f3d's peak memory (of the
# largest process: the viewer, the converter or the converter's child).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
mesh=""
while [ $# -gt 0 ]; do
  case $1 in
    --install) bash "$repo/tools/deps.sh" compare ;;
    --mesh=*) mesh=${1#--mesh=} ;;
    *) break ;;
  esac
  shift
done
case $mesh in
  "") ;;
  stl|ply) speed_goal=5 ;;
  stl-ascii|obj|ply-ascii|off) speed_goal=3 ;;
  *) echo "vs-f3d: --mesh takes stl, stl-ascii, obj, ply, ply-ascii or off, not $mesh" >&2; exit 2 ;;
esac
build=${1:-build-bench}
rounds=${2:-21}
display=${3:-:61}
case $build in /*) ;; *) build=$repo/$build ;; esac

for tool in f3d Xvfb; do
  command -v "$tool" >/dev/null || { echo "vs-f3d: $tool is missing; run with --install" >&2; exit 2; }
done
[ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target moxelfx rokconv make_big_model make_torus peak_rss >/dev/null

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The viewer takes a name with a leading "/" for an option: the files are
# named relative to the scratch folder.
cd "$work"
if [ -n "$mesh" ]; then
  case $mesh in stl-ascii) ending=stl ;; ply-ascii) ending=ply ;; *) ending=$mesh ;; esac
  "$build/make_torus" "$mesh" 1000000 "torus.$ending" >/dev/null
  moxel_model=torus.$ending
  f3d_model=torus.$ending
  subject="a torus of 1 000 000 triangles, $mesh ($(( $(stat -c %s "torus.$ending") / 1000000 )) MB)"
else
  "$build/make_big_model" largest.rok >/dev/null
  # f3d gets the mesh alone, the points and faces of rokconv's OBJ: with the
  # palette as materials (one per face group) it takes ten times as long,
  # and the comparison is with f3d at its fastest.
  "$build/rokconv" largest.rok converted.obj >/dev/null
  grep -E '^(v|f) ' converted.obj > largest.obj
  moxel_model=largest.rok
  f3d_model=largest.obj
  subject="the largest model"
fi

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

moxel=("${MOXELFX:-$build/moxelfx}" --display=none --output=moxel.png "$moxel_model")
f3d_run=(/usr/bin/env "DISPLAY=$display" "$(command -v f3d)" --output=f3d.png --resolution=640,480 "$f3d_model")

# One run: "KiB milliseconds cpu-milliseconds" on the side's list. Each run writes a new
# picture, as a thumbnailer does: the pictures of the run before are
# removed first, outside the timing. (Replacing a picture costs more on
# ext4, which starts writing the new file out at the rename so that a crash
# cannot leave an empty one: about 0.4 ms here.)
run() {
  local side=$1
  shift
  local out
  rm -f moxel.png f3d.png
  out=$("$build/peak_rss" -t "$@") || { echo "vs-f3d: a $side run failed" >&2; exit 1; }
  echo "$out" >> "$work/$side.runs"
}

# A first run of each warms the caches of the disk and the libraries.
run warm "${moxel[@]}"
run warm "${f3d_run[@]}"
for r in $(seq "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then
    run moxelfx "${moxel[@]}"
    run f3d "${f3d_run[@]}"
  else
    run f3d "${f3d_run[@]}"
    run moxelfx "${moxel[@]}"
  fi
done

# median of column $2 of file $1
median() { cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
lowest() { cut -d' ' -f"$2" "$1" | sort -g | head -1; }
highest() { cut -d' ' -f"$2" "$1" | sort -g | tail -1; }

echo "Headless picture of $subject, $rounds paired runs, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-10s %12s %12s %12s %12s %16s\n' side "median ms" "lowest ms" "highest ms" "median cpu ms" "median peak KiB"
for side in moxelfx f3d; do
  printf '  %-10s %12.2f %12.2f %12.2f %12.2f %16.0f\n' "$side" "$(median "$side.runs" 2)" "$(lowest "$side.runs" 2)" \
    "$(highest "$side.runs" 2)" "$(median "$side.runs" 3)" "$(median "$side.runs" 1)"
done
ratio=$(awk -v m="$(median moxelfx.runs 2)" -v f="$(median f3d.runs 2)" 'BEGIN {printf "%.1f", f / m}')
rss=$(median moxelfx.runs 1)
# Processor time over wall time, run by run, the median.
cpu_share=$(awk '{print $3 / $2}' moxelfx.runs | sort -g | awk '{v[NR] = $1} END {printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
# The libraries the headless run maps, as the dynamic loader reports them.
displays=$(LD_DEBUG=libs "${moxel[@]}" 2>&1 | grep -cE 'calling init: .*(moxel-display|libSDL|libX11|libchafa|libtinfo|libncurses)' || true)
verdict() { if awk "BEGIN {exit !($1)}"; then echo ok; else echo MISSED; fi; }
echo "Goals"
if [ -n "$mesh" ]; then
  f3d_rss=$(median f3d.runs 1)
  printf '  %-44s %10s   %-8s %s\n' "f3d time / moxelfx time (medians)" "$ratio" ">= $speed_goal" \
    "$(verdict "$ratio >= $speed_goal")"
  printf '  %-44s %10s   %-8s %s\n' "moxelfx peak memory / f3d's (medians)" \
    "$(awk -v m="$rss" -v f="$f3d_rss" 'BEGIN {printf "%.2f", m / f}')" "<= 0.5" "$(verdict "$rss <= $f3d_rss / 2")"
  exit 0
fi
printf '  %-44s %10s   %-8s %s\n' "f3d time / moxelfx time (medians)" "$ratio" ">= 65" "$(verdict "$ratio >= 65")"
printf '  %-44s %10s   %-8s %s\n' "moxelfx peak resident memory, KiB (median)" "$rss" "<= 5120" "$(verdict "$rss <= 5120")"
printf '  %-44s %10s   %-8s %s\n' "moxelfx processor time / wall time (median)" "$cpu_share" "<= 1.15" "$(verdict "$cpu_share <= 1.15")"
printf '  %-44s %10s   %-8s %s\n' "display libraries a headless run loads" "$displays" "0" "$(verdict "$displays == 0")"
