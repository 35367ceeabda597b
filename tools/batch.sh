#!/usr/bin/env bash
# A batch of thumbnails, as a file manager makes them: COUNT headless
# pictures of the largest model at once with xargs -P(processors), timed as
# a whole, wall and processor time. With PEER set to another build's
# moxelfx, the two take turns, round by round, in one run.
#
#   tools/batch.sh [BUILD [COUNT [ROUNDS]]]
#     BUILD   a Release build folder (default build-bench; built here as needed)
#     COUNT   pictures in a batch (default 200)
#     ROUNDS  batches of each side (default 5)
#   PEER=path/to/moxelfx  the build to compare with
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
count=${2:-200}
rounds=${3:-5}
case $build in /*) ;; *) build=$repo/$build ;; esac
[ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 8 --target moxelfx make_big_model >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_big_model" largest.rok >/dev/null
mkdir out

sides=(moxelfx)
declare -A program=([moxelfx]=$build/moxelfx)
if [ -n "${PEER:-}" ]; then
  sides+=(peer)
  program[peer]=$PEER
fi

# One batch: "wall-seconds cpu-seconds" on the side's list.
batch() {
  local side=$1
  rm -f out/*.png
  local TIMEFORMAT='%3R %3U %3S'
  { time seq "$count" | xargs -P "$(nproc)" -I{} "${program[$side]}" --display=none --output=out/{}.png \
      largest.rok >/dev/null; } 2> time.txt
  awk '{printf "%s %.3f\n", $1, $2 + $3}' time.txt >> "$side.runs"
}

for side in "${sides[@]}"; do batch "$side"; rm -f "$side.runs"; done  # warm-up
for r in $(seq "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then order=("${sides[@]}"); else order=($(printf '%s\n' "${sides[@]}" | tac)); fi
  for side in "${order[@]}"; do batch "$side"; done
done

median() { cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "Batches of $count pictures of the largest model, xargs -P$(nproc), $rounds rounds, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-10s %14s %14s %14s %14s\n' side "median wall s" "lowest wall s" "highest wall s" "median cpu s"
for side in "${sides[@]}"; do
  printf '  %-10s %14.3f %14.3f %14.3f %14.3f\n' "$side" "$(median "$side.runs" 1)" \
    "$(cut -d' ' -f1 "$side.runs" | sort -g | head -1)" "$(cut -d' ' -f1 "$side.runs" | sort -g | tail -1)" \
    "$(median "$side.runs" 2)"
done
if [ -n "${PEER:-}" ]; then
  awk -v a="$(median moxelfx.runs 1)" -v b="$(median peer.runs 1)" \
    'BEGIN {printf "  moxelfx wall / peer wall (medians): %.2f (goal <= 1.00: %s)\n", a / b, a <= b ? "ok" : "MISSED"}'
fi
