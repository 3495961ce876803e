# shellcheck shell=bash
# Sourced by the benchmarks that run the program's window (bench/startup.sh, bench/page_speed.sh): the
# virtual display, the test build of the program and its ORDS stand-in, a fresh home for one run, the
# processes of a run, and the lines its scenario writes.
#   QV_BENCH_BINARY=<an executable built with QV_E2E=ON> instead of building the e2e preset
#   QV_BENCH_FAKE=<a qv-fake-oracle> instead of building it in the e2e tree

# Runs the calling script again under Xvfb unless it already is.
bench_under_xvfb() {
  if [ -z "${QV_BENCH_DISPLAY:-}" ]; then
    exec env QV_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
  fi
}

# Sets `quorvane` and `fake`, building what was not given. The start-up probe and the scenario hook
# (QV_STARTUP_PROBE, QV_BENCH_SCRIPT) are in the test build only.
bench_program() {
  quorvane=${QV_BENCH_BINARY:-build/e2e/src/quorvane}
  fake=${QV_BENCH_FAKE:-build/e2e/tests/qv-fake-oracle}
  local targets=()
  [ -n "${QV_BENCH_BINARY:-}" ] || targets+=(quorvane)
  [ -n "${QV_BENCH_FAKE:-}" ] || targets+=(qv-fake-oracle)
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --preset e2e >/dev/null
    cmake --build --preset e2e -j 3 --target "${targets[@]}" >/dev/null
  fi
}

# The process and all its descendants.
descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

# Waits for a line matching the pattern in the file and prints its first capture group; gives up after
# `limit` seconds, when the scenario failed, the process `pid` ended or its output (`program_log`, by
# default the file) says its page's process crashed, with the file on standard error.
await_line() {
  local log=$1 pattern=$2 limit=$3 pid=$4 program_log=${5:-$1} found i
  for ((i = 0; i < limit * 10; i++)); do
    found=$(sed -n "s/.*$pattern.*/\1/p" "$log" 2>/dev/null | head -1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    if grep -q "\[bench\] failed" "$log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; then break; fi
    if grep -q "\[shell\] the page's process crashed" "$program_log" 2>/dev/null; then
      echo "the page's process crashed" >&2
      break
    fi
    sleep 0.1
  done
  echo "no line matching '$pattern' in $log:" >&2
  cat "$log" >&2 2>/dev/null || true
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

# Starts the ORDS stand-in on a database in `dir`; sets `fake_pid` and `fake_url`.
start_fake() {
  local dir=$1
  touch "$dir/fake.log"
  "$fake" --port 0 --db "$dir/bench.db" >"$dir/fake.log" 2>&1 &
  fake_pid=$!
  # shellcheck disable=SC2034 # for the caller
  fake_url=$(await_line "$dir/fake.log" "listening on \(http:[^ ]*\)" 30 "$fake_pid")
}

# Starts the program in `dir` with the page script `dir`/scenario.js; sets `program_pid`. Its output is
# `dir`/log.
start_program() {
  local dir=$1
  touch "$dir/log"
  # shellcheck disable=SC2046
  env $(fresh_env "$dir") QV_STARTUP_PROBE=1 QV_BENCH_SCRIPT="$dir/scenario.js" "$quorvane" >"$dir/log" 2>&1 &
  # shellcheck disable=SC2034 # for the caller
  program_pid=$!
}

# The median of the numbers on standard input, one a line (the mean of the two middle ones for an even
# count).
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
