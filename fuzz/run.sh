#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, all at the same time, each for
# SECONDS (default 60) in PROCS processes (default 1) that share its corpus,
# and fails when any of them finds something: a crash, an out-of-bounds
# access, undefined behaviour, a leak, a timeout or running out of memory.
# Findings land in BUILD/findings/<target>/, logs in BUILD/fuzz-logs/; the
# executions of every target are added up from libFuzzer's final stats.
# Usage: fuzz/run.sh BUILD [SECONDS] [PROCS] [TARGET...]
#   targets: viewer loader options raster raster_demo import fast_import (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: run.sh BUILD [SECONDS] [PROCS] [TARGET...]}
build=$(cd "$build" && pwd)
seconds=${2:-60}
procs=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(viewer loader options raster raster_demo import fast_import)

bash "$root/fuzz/collect-corpus.sh" "$build"
logs=$build/fuzz-logs
mkdir -p "$logs"
# A process that libFuzzer did not start itself, such as the import's
# contained child, writes its sanitizer report to a file of its own
# (log_path.PID): those land beside the logs, and the targets run inside
# the build folder, so that nothing they write reaches the source tree.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:log_path=$logs/sanitizer
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:log_path=$logs/sanitizer
cd "$build"
for t in "${targets[@]}"; do rm -f "$logs/$t".*.log; done

corpus_of() { case $1 in raster_demo) echo raster ;; loader) echo viewer ;; *) echo "$1" ;; esac; }
dict_of() {
  case $1 in
    viewer|loader) echo "-dict=$root/fuzz/rok.dict" ;;
    options) echo "-dict=$root/fuzz/options.dict" ;;
    # The import's child has its own memory ceiling; libFuzzer's malloc
    # limit would report the child's large allocations as findings.
    import) echo "-malloc_limit_mb=1000000" ;;
  esac
}

pids=()
runs=()
for t in "${targets[@]}"; do
  [ -x "$build/fuzz_$t" ] || { echo "fuzz: no target $build/fuzz_$t" >&2; exit 2; }
  mkdir -p "$build/findings/$t"
  for p in $(seq 1 "$procs"); do
    # -close_fd_mask=2: the programs' own error stream goes nowhere, while
    # libFuzzer and the sanitizers still report on a copy of it.
    # shellcheck disable=SC2046
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
      $(dict_of "$t") "$build/corpus/$(corpus_of "$t")" > "$logs/$t.$p.log" 2>&1 &
    pids+=($!)
    runs+=("$t.$p")
  done
done

failed=0
for k in "${!pids[@]}"; do
  if ! wait "${pids[$k]}"; then
    echo "fuzz: ${runs[$k]} failed; the end of $logs/${runs[$k]}.log:" >&2
    tail -n 60 "$logs/${runs[$k]}.log" >&2
    failed=1
  fi
done

total=0
for t in "${targets[@]}"; do
  execs=0
  for log in "$logs/$t".*.log; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    execs=$(( execs + ${n:-0} ))
  done
  total=$(( total + execs ))
  corpus=$(find "$build/corpus/$(corpus_of "$t")" -type f | wc -l)
  echo "fuzz: $t: $execs executions in $procs process(es) of ${seconds}s; corpus $corpus files"
  if [ -n "$(ls -A "$build/findings/$t")" ]; then
    echo "fuzz: $t: findings in $build/findings/$t:" >&2
    ls "$build/findings/$t" >&2
    failed=1
  fi
done
echo "fuzz: $total executions in all"
exit "$failed"
