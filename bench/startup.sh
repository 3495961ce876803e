#!/usr/bin/env bash
# Start-up benchmark, not a test: for quorvane and for a bare WebKitGTK window (bench/startup_bare.cpp)
# it measures exec -> first message from the page (quorvane: the first command it receives) and the
# memory after start-up (PSS of the program and all its processes), under Xvfb, several runs each.
# Prints the medians and the ratios (targets: start-up <= 1.5x, memory <= 1.3x). Never fails on them.
#   RUNS=<n> (default 5)   SETTLE=<seconds before the memory is read> (default 2)
#   QV_BENCH_BINARY=<an executable built with QV_E2E=ON> instead of building the e2e preset
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QV_BENCH_DISPLAY:-}" ]; then
  exec env QV_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi
runs=${RUNS:-5}
settle=${SETTLE:-2}
out=build/bench-startup
mkdir -p "$out"

# The start-up probe (QV_STARTUP_PROBE) is compiled into the test build only.
quorvane=${QV_BENCH_BINARY:-build/e2e/src/quorvane}
if [ -z "${QV_BENCH_BINARY:-}" ]; then
  cmake --preset e2e >/dev/null
  cmake --build --preset e2e --target quorvane >/dev/null
fi
# shellcheck disable=SC2046
g++ -std=c++23 -O2 bench/startup_bare.cpp -o "$out/startup_bare" $(pkg-config --cflags --libs webkit2gtk-4.1)
bare=$out/startup_bare

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

pss_kib() {
  local total=0 pid kib
  for pid in $(descendants "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# One run: prints "<ms to first message> <PSS KiB>".
measure() {
  local binary=$1 pattern=$2 data log start pid stamp i
  data=$(mktemp -d)
  log=$(mktemp)
  start=$(date +%s%N)
  XDG_DATA_HOME=$data QV_STARTUP_PROBE=1 "$binary" >/dev/null 2>"$log" &
  pid=$!
  for ((i = 0; i < 300; i++)); do
    stamp=$(sed -n "s/.*$pattern \([0-9]*\).*/\1/p" "$log" | head -1)
    [ -n "$stamp" ] && break
    sleep 0.1
  done
  if [ -z "$stamp" ]; then
    echo "no first message from $binary; its output:" >&2
    cat "$log" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep "$settle"
  echo "$(((stamp - start) / 1000000)) $(pss_kib "$pid")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$data" "$log"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

q_ms=() q_kib=() b_ms=() b_kib=()
for ((r = 1; r <= runs; r++)); do
  read -r ms kib < <(measure "$bare" "first message at")
  b_ms+=("$ms") b_kib+=("$kib")
  read -r ms kib < <(measure "$quorvane" "first command at")
  q_ms+=("$ms") q_kib+=("$kib")
  echo "run $r: quorvane ${q_ms[-1]} ms, $((q_kib[-1] / 1024)) MiB; bare ${b_ms[-1]} ms, $((b_kib[-1] / 1024)) MiB"
done

qm=$(printf '%s\n' "${q_ms[@]}" | median)
bm=$(printf '%s\n' "${b_ms[@]}" | median)
qk=$(printf '%s\n' "${q_kib[@]}" | median)
bk=$(printf '%s\n' "${b_kib[@]}" | median)
echo "quorvane:    first command after $qm ms, PSS $((qk / 1024)) MiB (medians of $runs runs)"
echo "bare window: first message after $bm ms, PSS $((bk / 1024)) MiB"
awk -v q="$qm" -v b="$bm" -v qk="$qk" -v bk="$bk" 'BEGIN {
  printf "start-up ratio %.2fx (target <= 1.5x), memory ratio %.2fx (target <= 1.3x)\n", q / b, qk / bk }'
