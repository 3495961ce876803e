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
# comparison. Exits with 1 when a target is missed. A run whose page's process crashes is reported and
# left out.
#   RUNS=<n> (default 3)   SETTLE=<seconds before the memory is read> (default 5)   ROWS=<n> (default 100000)
#   QV_BENCH_BINARY, QV_BENCH_FAKE: the program and its stand-in to run (bench/page_bench.sh)
#   BREAKDOWN=1 also prints each process's PSS by kind of mapping at every reading
#   PARALLEL=1 makes the runs at the same time, for a loaded machine where paging the result takes long:
#     the libraries' shared pages are then split among more processes, which makes the bare window look
#     smaller against quorvane (its own pages are more), so the memory ratios come out no lower than apart
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/page_bench.sh
. bench/page_bench.sh
bench_under_xvfb "$@"
runs=${RUNS:-3}
settle=${SETTLE:-5}
rows=${ROWS:-100000}
out=build/bench-startup
mkdir -p "$out"

bench_program
# shellcheck disable=SC2046
g++ -std=c++23 -O2 bench/startup_bare.cpp -o "$out/startup_bare" $(pkg-config --cflags --libs webkit2gtk-4.1)
bare=$out/startup_bare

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
  local dir start stamp kib_started kib_closed paged
  dir=$(mktemp -d)
  touch "$dir/steps"
  start_fake "$dir" || exit 1
  node bench/startup_scenario.mjs "$fake_url" "$dir/steps" "$dir/go" "$rows" >"$dir/scenario.js"
  start=$(date +%s%N)
  start_program "$dir"
  local pid=$program_pid log=$dir/log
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

# Whole numbers for the shell's arithmetic.
median_int() { median | awk '{printf "%d\n", $1}'; }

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
qm=$(printf '%s\n' "${q_ms[@]}" | median_int)
bm=$(printf '%s\n' "${b_ms[@]}" | median_int)
qk=$(printf '%s\n' "${q_kib[@]}" | median_int)
qc=$(printf '%s\n' "${q_closed[@]}" | median_int)
bk=$(printf '%s\n' "${b_kib[@]}" | median_int)
qa=$(printf '%s\n' "${q_anon[@]}" | median_int)
qca=$(printf '%s\n' "${q_closed_anon[@]}" | median_int)
ba=$(printf '%s\n' "${b_anon[@]}" | median_int)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quorvane:    first command after $qm ms, PSS $((qk / 1024)) MiB after start-up, $((qc / 1024)) MiB after" \
  "the closed $rows-row result (medians of ${#q_ms[@]} runs)"
echo "             anonymous $((qa / 1024)) MiB after start-up, $((qca / 1024)) MiB after the closed result"
echo "bare window: first message after $bm ms, PSS $((bk / 1024)) MiB, anonymous $((ba / 1024)) MiB"
# Exits with 1 when a target is missed.
awk -v q="$qm" -v b="$bm" -v qk="$qk" -v qc="$qc" -v bk="$bk" -v qa="$qa" -v qca="$qca" -v ba="$ba" '
  function goal(met) { if (!met) missed = 1; return met ? "met" : "NOT MET" }
  BEGIN {
  printf "start-up ratio %.2fx (target <= 1.5x) %s\n", q / b, goal(q / b <= 1.5)
  printf "memory ratio after start-up %.2fx (target <= 1.3x) %s; anonymous memory %.2fx\n", qk / bk, goal(qk / bk <= 1.3),
    qa / ba
  printf "memory ratio after the closed result %.2fx (target <= 1.5x) %s; anonymous memory %.2fx\n", qc / bk,
    goal(qc / bk <= 1.5), qca / ba
  exit missed }'
