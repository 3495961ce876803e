#!/usr/bin/env bash
# Start-up benchmark, not a test: quorvane against a bare WebKitGTK window (bench/startup_bare.cpp), under
# Xvfb, several runs each, in one run of this script. For each run it measures
#   start-up   exec -> first message from the page (quorvane: the first command it receives);
#   memory     PSS of the program and all its processes once start-up is over (quorvane: the editor shows
#              its one tab and the connections panel is drawn; the bare window: its first message), and
#              for quorvane again after a 100,000-row result has been paged into the grid of a new tab and
#              that tab closed (bench/startup_scenario.mjs drives it in the page, against the local ORDS
#              stand-in).
# Prints the medians and the ratios against the bare window (targets: start-up <= 1.5x, memory after
# start-up <= 1.3x, after the closed result <= 1.5x), and the same for the processes' anonymous memory:
# PSS splits shared library pages among every process that maps them, other programs' included, so on
# a busy machine the anonymous memory (heaps, the page's own memory, drawing buffers) is the steadier
# comparison. Never fails on them. A run whose page's process crashes is reported and left out.
#   RUNS=<n> (default 3)   SETTLE=<seconds before the memory is read> (default 5)   ROWS=<n> (default 100000)
#   QV_BENCH_BINARY=<an executable built with QV_E2E=ON> instead of building the e2e preset
#   QV_BENCH_FAKE=<a qv-fake-oracle> instead of building it in the e2e tree
#   BREAKDOWN=1 also prints each process's PSS by kind of mapping at every reading
#   PARALLEL=1 makes the runs at the same time, for a loaded machine where paging the result takes long:
#     the libraries' shared pages are then split among more processes, which makes the bare window look
#     smaller against quorvane (its own pages are more), so the memory ratios come out no lower than apart
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QV_BENCH_DISPLAY:-}" ]; then
  exec env QV_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi
runs=${RUNS:-3}
settle=${SETTLE:-5}
rows=${ROWS:-100000}
out=build/bench-startup
mkdir -p "$out"

# The start-up probe and the scenario hook (QV_STARTUP_PROBE, QV_BENCH_SCRIPT) are in the test build only.
quorvane=${QV_BENCH_BINARY:-build/e2e/src/quorvane}
fake=${QV_BENCH_FAKE:-build/e2e/tests/qv-fake-oracle}
targets=()
[ -n "${QV_BENCH_BINARY:-}" ] || targets+=(quorvane)
[ -n "${QV_BENCH_FAKE:-}" ] || targets+=(qv-fake-oracle)
if [ ${#targets[@]} -gt 0 ]; then
  cmake --preset e2e >/dev/null
  cmake --build --preset e2e --target "${targets[@]}" >/dev/null
fi
# shellcheck disable=SC2046
g++ -std=c++23 -O2 bench/startup_bare.cpp -o "$out/startup_bare" $(pkg-config --cflags --libs webkit2gtk-4.1)
bare=$out/startup_bare

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

# "<PSS KiB> <anonymous KiB>" of the process and all its descendants.
memory_kib() {
  local pss=0 anon=0 pid p a
  for pid in $(descendants "$1"); do
    read -r p a < <(awk '/^Pss:/ {p = $2} /^Anonymous:/ {a = $2} END {print p + 0, a + 0}' /proc/"$pid"/smaps_rollup 2>/dev/null ||
      echo 0 0)
    pss=$((pss + p)) anon=$((anon + a))
  done
  echo "$pss $anon"
}

# With BREAKDOWN=1: each process's PSS in MiB by kind of mapping, on standard error. The script engine's
# generated code lives in the one writable and executable mapping; "anon" holds the script heap, the
# page's own memory and the drawing buffers.
breakdown() {
  [ "${BREAKDOWN:-}" = 1 ] || return 0
  local what=$1 pid
  for pid in $(descendants "$2"); do
    awk -v what="$what" -v name="$(cat /proc/"$pid"/comm 2>/dev/null)" '
      /^[0-9a-f]+-[0-9a-f]+ / {
        file = $6
        kind = file == "" ? ($2 ~ /x/ ? "jit code" : "anon") : file ~ /^\[heap\]/ ? "malloc heap" : file ~ /^\[/ ? "other" : \
          file ~ /^\/memfd:|^\/dev\/shm|SYSV/ ? "shared memory" : file ~ /\.(ttf|otf|woff2?)$/ ? "fonts" : $2 ~ /x/ ? "code" : "files"
        next
      }
      /^Pss:/ { kib[kind] += $2; total += $2 }
      END {
        line = sprintf("  %s: %s %.1f MiB:", what, name, total / 1024)
        for (k in kib) if (kib[k] >= 512) line = line sprintf(" %s %.1f", k, kib[k] / 1024)
        print line
      }' /proc/"$pid"/smaps >&2 2>/dev/null || true
  done
}

# Waits for a line matching the pattern in the file and prints its first capture group; gives up after
# `limit` seconds, when the scenario failed, the program ended or its output (`program_log`, by default
# the file) says its page's process crashed, with the file on standard error.
await_line() {
  local log=$1 pattern=$2 limit=$3 pid=$4 program_log=${5:-$1} found i
  for ((i = 0; i < limit * 10; i++)); do
    found=$(sed -n "s/.*$pattern.*/\1/p" "$log" | head -1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    if grep -q "\[bench\] failed" "$log" || ! kill -0 "$pid" 2>/dev/null; then break; fi
    if grep -q "\[shell\] the page's process crashed" "$program_log"; then
      echo "the page's process crashed" >&2
      break
    fi
    sleep 0.1
  done
  echo "no line matching '$pattern' in $log:" >&2
  cat "$log" >&2
  if [ "$program_log" != "$log" ]; then
    echo "the program's output:" >&2
    tail -40 "$program_log" >&2
  fi
  return 1
}

# A home and folders of its own for one program run, with a plain shell for the terminal.
fresh_env() {
  local dir=$1
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  echo HOME="$dir/home" XDG_DATA_HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    XDG_RUNTIME_DIR="$dir/run" SHELL=/bin/sh
}

# The bare window, one run: prints "<ms to first message> <PSS KiB> <anonymous KiB>".
measure_bare() {
  local dir log start pid stamp kib
  dir=$(mktemp -d)
  log=$dir/log
  touch "$log"
  start=$(date +%s%N)
  # shellcheck disable=SC2046
  env $(fresh_env "$dir") "$bare" >"$log" 2>&1 &
  pid=$!
  stamp=$(await_line "$log" "first message at \([0-9]*\)" 60 "$pid") || { kill "$pid"; exit 1; }
  sleep "$settle"
  kib=$(memory_kib "$pid")
  breakdown "bare, started" "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
  echo "$(((stamp - start) / 1000000)) $kib"
}

# Quorvane, one run: prints "<ms to first command> <PSS KiB> <anonymous KiB> after start-up, the same
# after the closed result, <ms of paging>".
measure_quorvane() {
  local dir log start pid stamp fake_pid url kib_started kib_closed paged
  dir=$(mktemp -d)
  log=$dir/log
  touch "$log" "$dir/fake.log" "$dir/steps"
  "$fake" --port 0 --db "$dir/bench.db" >"$dir/fake.log" 2>&1 &
  fake_pid=$!
  url=$(await_line "$dir/fake.log" "listening on \(http:[^ ]*\)" 30 "$fake_pid") || exit 1
  node bench/startup_scenario.mjs "$url" "$dir/steps" "$dir/go" "$rows" >"$dir/scenario.js"
  start=$(date +%s%N)
  # shellcheck disable=SC2046
  env $(fresh_env "$dir") QV_STARTUP_PROBE=1 QV_BENCH_SCRIPT="$dir/scenario.js" "$quorvane" >"$log" 2>&1 &
  pid=$!
  stamp=$(await_line "$log" "first command at \([0-9]*\)" 60 "$pid") || { kill "$pid" "$fake_pid"; exit 1; }
  await_line "$dir/steps" "\[bench\] \(ready\)" 300 "$pid" "$log" >/dev/null || { kill "$pid" "$fake_pid"; exit 1; }
  sleep "$settle"
  kib_started=$(memory_kib "$pid")
  breakdown "quorvane, started" "$pid"
  touch "$dir/go"
  paged=$(await_line "$dir/steps" "\[bench\] paged \([0-9]*\) ms" 3600 "$pid" "$log") || { kill "$pid" "$fake_pid"; exit 1; }
  await_line "$dir/steps" "\[bench\] \(closed\)" 300 "$pid" "$log" >/dev/null || { kill "$pid" "$fake_pid"; exit 1; }
  sleep "$settle"
  kib_closed=$(memory_kib "$pid")
  breakdown "quorvane, result closed" "$pid"
  kill "$pid" "$fake_pid"
  wait "$pid" "$fake_pid" 2>/dev/null || true
  rm -rf "$dir"
  echo "$(((stamp - start) / 1000000)) $kib_started $kib_closed $paged"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
q_ms=() q_kib=() q_anon=() q_closed=() q_closed_anon=() b_ms=() b_kib=() b_anon=()
# One run: the bare window, then quorvane; prints "<bare ms> <bare PSS KiB> <bare anonymous KiB> <ms>
# <PSS KiB> <anonymous KiB> started, the same closed, <ms of paging>".
measure_run() {
  local b q
  b=$(measure_bare) || return 1
  q=$(measure_quorvane) || return 1
  echo "$b $q"
}

results=$out/runs
rm -rf "$results"
mkdir -p "$results"
for ((r = 1; r <= runs; r++)); do
  if [ "${PARALLEL:-}" = 1 ]; then
    measure_run >"$results/$r" &
  else
    measure_run >"$results/$r"
  fi
done
wait
for ((r = 1; r <= runs; r++)); do
  if ! read -r bms bkib banon ms kib anon closed closed_anon paged <"$results/$r" || [ -z "$paged" ]; then
    echo "run $r: failed (its output is above)"
    continue
  fi
  b_ms+=("$bms") b_kib+=("$bkib") b_anon+=("$banon") q_ms+=("$ms") q_kib+=("$kib") q_anon+=("$anon")
  q_closed+=("$closed") q_closed_anon+=("$closed_anon")
  echo "run $r: quorvane $ms ms, $((kib / 1024)) MiB started (anon $((anon / 1024))), $((closed / 1024)) MiB" \
    "after the closed result (anon $((closed_anon / 1024))) ($rows rows paged in $paged ms);" \
    "bare $bms ms, $((bkib / 1024)) MiB (anon $((banon / 1024)))"
done

if [ ${#q_ms[@]} -eq 0 ]; then
  echo "no run completed"
  exit 1
fi
qm=$(printf '%s\n' "${q_ms[@]}" | median)
bm=$(printf '%s\n' "${b_ms[@]}" | median)
qk=$(printf '%s\n' "${q_kib[@]}" | median)
qc=$(printf '%s\n' "${q_closed[@]}" | median)
bk=$(printf '%s\n' "${b_kib[@]}" | median)
qa=$(printf '%s\n' "${q_anon[@]}" | median)
qca=$(printf '%s\n' "${q_closed_anon[@]}" | median)
ba=$(printf '%s\n' "${b_anon[@]}" | median)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quorvane:    first command after $qm ms, PSS $((qk / 1024)) MiB after start-up, $((qc / 1024)) MiB after" \
  "the closed $rows-row result (medians of ${#q_ms[@]} runs)"
echo "             anonymous $((qa / 1024)) MiB after start-up, $((qca / 1024)) MiB after the closed result"
echo "bare window: first message after $bm ms, PSS $((bk / 1024)) MiB, anonymous $((ba / 1024)) MiB"
awk -v q="$qm" -v b="$bm" -v qk="$qk" -v qc="$qc" -v bk="$bk" -v qa="$qa" -v qca="$qca" -v ba="$ba" 'BEGIN {
  printf "start-up ratio %.2fx (target <= 1.5x)\n", q / b
  printf "memory ratio after start-up %.2fx (target <= 1.3x); anonymous memory %.2fx\n", qk / bk, qa / ba
  printf "memory ratio after the closed result %.2fx (target <= 1.5x); anonymous memory %.2fx\n", qc / bk, qca / ba }'
