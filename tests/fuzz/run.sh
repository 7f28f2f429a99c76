#!/usr/bin/env bash
# Runs every fuzz target of BUILD_DIR for SECONDS each on its seed corpus and
# fails when any of them finds a crash, a sanitizer report, a leak or a hang.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [RUNS] [JOBS]
# RUNS (optional) stops a target after that many executions instead of the
# time limit; JOBS (default 1) runs that many targets side by side. New
# inputs go to BUILD_DIR/fuzz-work/<target>, never into the committed corpus;
# logs and crash inputs go to BUILD_DIR/fuzz-logs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR SECONDS [RUNS] [JOBS]}" && pwd)
seconds=${2:?usage: run.sh BUILD_DIR SECONDS [RUNS] [JOBS]}
runs=${3:-}
jobs=${4:-1}
# The targets are those the build configured (tests/fuzz/CMakeLists.txt
# writes their names to targets.txt; ci.sh builds them all as vx-fuzz-all).
list="$build/tests/fuzz/targets.txt"
if [ ! -s "$list" ]; then
  echo "FAIL: $list is missing: configure $build with -DVX_FUZZ=ON" >&2
  exit 1
fi
targets=()
while IFS= read -r t; do
  [ -n "$t" ] && targets+=("$t")
done <"$list"
logs="$build/fuzz-logs"
mkdir -p "$logs"

# One target: libFuzzer's exit status is non-zero on any finding.
run_one() {
  local t=$1 bin="$build/tests/fuzz/$1" work="$build/fuzz-work/$1"
  mkdir -p "$work"
  local limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs="$runs")
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$logs/$t-" "$work" "$here/corpus/$t" >"$logs/$t.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/$t" ]; then
    echo "FAIL $t: not built in $build" >&2
    status=1
    continue
  fi
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || { echo "FAIL ${names[0]}"; tail -n 40 "$logs/${names[0]}.log"; status=1; }
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "FAIL ${names[$i]}"; tail -n 40 "$logs/${names[$i]}.log"; status=1; }
done

# One line per target: executions and time.
for t in "${targets[@]}"; do
  [ -f "$logs/$t.log" ] || continue
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$t.log" | awk '{print $2}')
  secs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$logs/$t.log" | awk '{print $5}')
  echo "$t: ${execs:-?} executions in ${secs:-?} s"
done
exit $status
