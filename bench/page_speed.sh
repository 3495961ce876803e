#!/usr/bin/env bash
# Page speed benchmark, not a test: what a person waits for in the page, quorvane against anchors — the same
# libraries alone (ui/bench/anchors: monaco-editor with the program's options, grammar, themes and fonts;
# @tanstack/react-virtual with the grid's columns, row height and overscan) in a bare window that draws and
# runs as the program's does (bench/page_anchor_host.cpp) — under Xvfb, side by side in each run:
#   typing   one key typed at the end of a script of 3,000 and of 30,000 lines, key to the next painted
#            frame, median and 90th percentile (ui/bench/anchors/probe.mjs types and times the same way on
#            both sides);
#   paging   rows per second into the grid, scrolled to its end in pages of 20 (quorvane: a query over a
#            table on the ORDS stand-in; the anchor: its window answers each page as the back end would);
#   at rest  CPU of the program's processes together (window, page, network) over <REST> seconds with
#            nothing running, the editor focused (the caret blinks on both sides) and, for quorvane only,
#            with the focus outside the editor.
# Prints each run, the medians and the ratios (targets: typing <= 1.2x, paging >= 1/1.2 of the anchor's
# rows per second, at rest with the editor focused <= 1.2x, with the focus outside <= 0.5 % of a core).
# Never fails on them.
#   RUNS=<n> (default 3)  KEYS=<keys typed per text> (60)  ROWS=<rows paged> (2000)  REST=<seconds> (60)
#   SIZES=<the texts' lines> (default "3000 30000")   BREAKDOWN=1 also prints each process's CPU at rest
#   QV_BENCH_BINARY=<an executable built with QV_E2E=ON>, QV_BENCH_FAKE=<a qv-fake-oracle>: as bench/startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QV_BENCH_DISPLAY:-}" ]; then
  exec env QV_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi
runs=${RUNS:-3}
keys=${KEYS:-60}
rows=${ROWS:-2000}
rest=${REST:-60}
read -r -a sizes <<<"${SIZES-3000 30000}"
out=build/bench-page
mkdir -p "$out"

quorvane=${QV_BENCH_BINARY:-build/e2e/src/quorvane}
fake=${QV_BENCH_FAKE:-build/e2e/tests/qv-fake-oracle}
targets=()
[ -n "${QV_BENCH_BINARY:-}" ] || targets+=(quorvane)
[ -n "${QV_BENCH_FAKE:-}" ] || targets+=(qv-fake-oracle)
if [ ${#targets[@]} -gt 0 ]; then
  cmake --preset e2e >/dev/null
  cmake --build --preset e2e -j 3 --target "${targets[@]}" >/dev/null
fi
(cd ui && node bench/anchors/build.mjs "../$out/anchors")
# The anchors' window runs the program's own engine settings, memory budget and drawing policy.
# shellcheck disable=SC2046
g++ -std=c++23 -O2 -Isrc bench/page_anchor_host.cpp src/platform/page_engine.cpp src/platform/page_memory.cpp \
  src/platform/render_probe.cpp src/core/log/log.cpp -o "$out/page_anchor_host" \
  $(pkg-config --cflags --libs webkit2gtk-4.1 egl x11 wayland-client fmt)
host=$out/page_anchor_host

# The process and all its descendants.
tree_of() {
  local child
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree_of "$child"; done
}

# CPU time of a process tree so far, in clock ticks.
cpu_ticks() {
  local total=0 pid ticks
  for pid in $(tree_of "$1"); do
    ticks=$(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo 0)
    total=$((total + ticks))
  done
  echo "$total"
}

# Percent of one core the tree uses over the next `rest` seconds, as "<percent>"; with BREAKDOWN=1 each
# process's clock ticks on standard error.
cpu_at_rest() {
  local before after pid
  declare -A each
  for pid in $(tree_of "$1"); do each[$pid]=$(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo 0); done
  before=$(cpu_ticks "$1")
  sleep "$rest"
  after=$(cpu_ticks "$1")
  if [ "${BREAKDOWN:-}" = 1 ]; then
    for pid in $(tree_of "$1"); do
      echo "  $(cat /proc/"$pid"/comm 2>/dev/null): $(($(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo 0) - ${each[$pid]:-0})) ticks" >&2
    done
  fi
  awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$rest" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# Prints the first capture of the first line of `file` matching `pattern` once there is one; gives up after
# `limit` seconds, or when the process `pid` ended or the file says it failed, with the file on standard error.
wait_for() {
  local file=$1 pattern=$2 limit=$3 pid=$4 found i
  for ((i = 0; i < limit * 10; i++)); do
    found=$(sed -n "s/.*$pattern.*/\1/p" "$file" 2>/dev/null | head -1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    if grep -q "\[bench\] failed" "$file" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "no line matching '$pattern' in $file:" >&2
  cat "$file" >&2 2>/dev/null || true
  return 1
}

# One anchor page in its window: prints what the page says matching `pattern`; with `rest` also the CPU
# at rest once the page says "rest".
anchor() {
  local page=$1 pattern=$2 at_rest=${3:-} log pid found
  log=$(mktemp)
  ANCHOR_ROWS=$rows "$host" "$out/anchors" "$page" >"$log" 2>"$log.err" &
  pid=$!
  found=$(wait_for "$log" "$pattern" 600 "$pid") || { kill "$pid" 2>/dev/null; cat "$log.err" >&2; return 1; }
  if [ -n "$at_rest" ]; then
    wait_for "$log" "\[anchor\] \(rest\)" 60 "$pid" >/dev/null
    sleep 2
    found="$found $(cpu_at_rest "$pid")"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$log" "$log.err"
  echo "$found"
}

# Quorvane, one run: prints "<editor w> <editor h> <grid w> <grid h>", then per size "<median> <p90>",
# then "<rows per second> <CPU % editor focused> <CPU % focus outside>".
program() {
  local dir fake_pid url pid steps size line
  dir=$(mktemp -d)
  steps=$dir/steps
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  touch "$steps"
  "$fake" --port 0 --db "$dir/bench.db" >"$dir/fake.log" 2>&1 &
  fake_pid=$!
  url=$(wait_for "$dir/fake.log" "listening on \(http:[^ ]*\)" 30 "$fake_pid") || return 1
  node bench/page_speed_scenario.mjs "$url" "$steps" "$keys" "$rows" "$rest" "${sizes[@]}" >"$dir/scenario.js"
  env HOME="$dir/home" XDG_DATA_HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    XDG_RUNTIME_DIR="$dir/run" SHELL=/bin/sh QV_STARTUP_PROBE=1 QV_BENCH_SCRIPT="$dir/scenario.js" "$quorvane" >"$dir/log" 2>&1 &
  pid=$!
  local result=() ok=1
  for size in "${sizes[@]}"; do
    line=$(wait_for "$steps" "\[bench\] typing $size \([0-9. ]*\)" 900 "$pid") || { ok=0; break; }
    result+=("$line")
  done
  if [ "$ok" = 1 ]; then
    line=$(wait_for "$steps" "\[bench\] size \([0-9 ]*\)" 600 "$pid") && result=("$line" "${result[@]}") &&
      line=$(wait_for "$steps" "\[bench\] paging \([0-9.]*\)" 1800 "$pid") && result+=("$line") &&
      wait_for "$steps" "\[bench\] rest \(editor\)" 120 "$pid" >/dev/null && sleep 2 &&
      result+=("$(cpu_at_rest "$pid")") &&
      wait_for "$steps" "\[bench\] rest \(outside\)" 120 "$pid" >/dev/null && sleep 2 &&
      result+=("$(cpu_at_rest "$pid")") || ok=0
  fi
  [ "$ok" = 1 ] || tail -30 "$dir/log" >&2
  kill "$pid" "$fake_pid" 2>/dev/null || true
  wait "$pid" "$fake_pid" 2>/dev/null || true
  rm -rf "$dir"
  [ "$ok" = 1 ] && printf '%s\n' "${result[@]}"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A figures
for ((r = 1; r <= runs; r++)); do
  mapfile -t q < <(program) || true
  if [ ${#q[@]} -lt 4 ]; then
    echo "run $r: quorvane failed (its output is above)"
    continue
  fi
  read -r ew eh gw gh <<<"${q[0]}"
  line="run $r (load $(cut -d' ' -f1 /proc/loadavg)):"
  for i in "${!sizes[@]}"; do
    size=${sizes[$i]}
    read -r qm qp arrived <<<"${q[$((i + 1))]}"
    read -r am ap atyped <<<"$(anchor "editor.html?lines=$size&keys=$keys&width=$ew&height=$eh&rest=$rest" \
      "\[anchor\] typing \([0-9. ]*\)")"
    figures[q_med_$size]+="$qm " figures[q_p90_$size]+="$qp " figures[a_med_$size]+="$am " figures[a_p90_$size]+="$ap "
    line+=" typing $size lines: quorvane $qm/$qp ms, anchor $am/$ap ms (letters $arrived/$atyped);"
  done
  read -r qrows <<<"${q[$((${#sizes[@]} + 1))]}"
  qrest=${q[$((${#sizes[@]} + 2))]} qoutside=${q[$((${#sizes[@]} + 3))]}
  arows=$(anchor "grid.html?rows=$rows&width=$gw&height=$gh" "\[anchor\] paging \([0-9.]*\)")
  read -r _ _ _ arest <<<"$(anchor "editor.html?lines=${sizes[0]:-3000}&keys=1&width=$ew&height=$eh&rest=$rest" \
    "\[anchor\] typing \([0-9. ]*\)" rest)"
  figures[q_rows]+="$qrows " figures[a_rows]+="$arows " figures[q_rest]+="$qrest " figures[a_rest]+="$arest "
  figures[q_outside]+="$qoutside "
  echo "$line paging: quorvane $qrows rows/s, anchor $arows rows/s; at rest: quorvane $qrest % (editor)," \
    "$qoutside % (outside), anchor $arest %"
done

med() { tr ' ' '\n' <<<"${figures[$1]:-}" | grep . | median; }
if [ -z "${figures[q_rows]:-}" ]; then
  echo "no run completed"
  exit 1
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
  awk -v qm="$(med q_med_$size)" -v qp="$(med q_p90_$size)" -v am="$(med a_med_$size)" -v ap="$(med a_p90_$size)" \
    -v n="$size" 'BEGIN { printf "typing, %d lines: quorvane %.1f / %.1f ms, anchor %.1f / %.1f ms (median / p90): %.2fx / %.2fx (target <= 1.2x)\n", n, qm, qp, am, ap, qm / am, qp / ap }'
done
awk -v q="$(med q_rows)" -v a="$(med a_rows)" \
  'BEGIN { printf "paging: quorvane %.0f rows/s, anchor %.0f rows/s: %.2fx slower (target <= 1.2x)\n", q, a, a / q }'
awk -v q="$(med q_rest)" -v a="$(med a_rest)" -v o="$(med q_outside)" 'BEGIN {
  printf "at rest, editor focused: quorvane %.2f %%, anchor %.2f %% of a core: %.2fx (target <= 1.2x)\n", q, a, (a > 0 ? q / a : 0)
  printf "at rest, focus outside the editor: quorvane %.2f %% of a core (target <= 0.5 %%)\n", o }'
