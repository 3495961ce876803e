#!/usr/bin/env bash
# Page speed benchmark, not a test: what a person waits for in the page, quorvane against anchors — the same
# libraries alone (ui/bench/anchors: monaco-editor with the program's options, grammar, themes and fonts;
# @tanstack/react-virtual with the grid's columns, row height and overscan) in a bare window that draws and
# runs as the program's does (bench/page_anchor_host.cpp) — under Xvfb. The two sides take turns within
# each run, both windows open, so a change in the machine's load hits both alike:
#   typing   keys typed in the middle and at the end of a script of 3,000 and of 30,000 lines, in rounds
#            of about twenty keys, the program and the anchor in turn (who starts alternates), key to the
#            next painted frame, median and 90th percentile over all keys (ui/bench/anchors/probe.mjs
#            types and times the same way on both sides); beside them the CPU time per key of the page
#            process's main thread over the rounds (everything the page did for the keys, also what it
#            put off past the frame);
#   paging   rows per second into the grid, scrolled down in pages of 20 (quorvane: a query over a table on
#            the ORDS stand-in; the anchor: its window answers each page as the back end would), in rounds
#            of about 500 rows, the program and the anchor in turn (who starts alternates), over all the
#            rounds;
#   at rest  CPU of the program's processes together (window, page, network) over <REST> seconds with
#            nothing running, the editor focused (the caret blinks on both sides), in four turns with the
#            anchor's, both windows open and the display's focus on the window measured (a window without
#            it stops its caret), the sides alternating turn by turn and who starts by run; then, for
#            quorvane only, with the focus outside the editor.
# Prints each run, the medians and the ratios (targets: typing <= 1.2x, 1.3x with LOAD=1, paging >= 1/1.2
# of the anchor's rows per second, at rest with the editor focused <= 1.2x, with the focus outside <= 0.5 %
# of a core). Exits with 1 when a median misses its target.
#   RUNS=<n> (default 3)  KEYS=<keys typed per text, place and side> (60)  ROWS=<rows paged> (4000)
#   REST=<seconds> (60)  SIZES=<the texts' lines> (default "3000 30000")
#   PLACES=<where the keys go: "middle", "end"> (default "middle end")
#   LOAD=1 keeps one busy process per core running while the keys are typed (a loaded machine)
#   BREAKDOWN=1 also prints each process's CPU at rest
#   QV_BENCH_BINARY, QV_BENCH_FAKE: the program and its stand-in to run (bench/page_bench.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/page_bench.sh
. bench/page_bench.sh
bench_under_xvfb "$@"
runs=${RUNS:-3}
keys=${KEYS:-60}
rows=${ROWS:-4000}
rest=${REST:-60}
read -r -a sizes <<<"${SIZES-3000 30000}"
places=${PLACES:-middle end}
places=${places// /,}
typing_target=$([ "${LOAD:-}" = 1 ] && echo 1.3 || echo 1.2)
out=build/bench-page
mkdir -p "$out"

bench_program
(cd ui && node bench/anchors/build.mjs "../$out/anchors")
# The anchors' window runs the program's own engine settings, memory budget and drawing policy.
# shellcheck disable=SC2046
g++ -std=c++23 -O2 -Isrc bench/page_anchor_host.cpp src/platform/page_engine.cpp src/platform/page_memory.cpp \
  src/platform/render_probe.cpp src/core/log/log.cpp -o "$out/page_anchor_host" \
  $(pkg-config --cflags --libs webkit2gtk-4.1 egl x11 wayland-client fmt)
host=$out/page_anchor_host

# Clock ticks each process of the tree has used so far, as "<pid> <ticks> <name>" lines.
ticks_of_tree() {
  local pid
  for pid in $(descendants "$1"); do
    echo "$pid $(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo 0) $(cat /proc/"$pid"/comm 2>/dev/null)"
  done
}

# The page process of the tree (the one web process its window runs).
web_process() {
  local pid
  for pid in $(descendants "$1"); do
    if [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = WebKitWebProces ]; then
      echo "$pid"
      return
    fi
  done
}

# Nanoseconds the process's main thread has run so far.
main_thread_ns() { cut -d' ' -f1 /proc/"$1"/task/"$1"/schedstat; }

# One busy process per core until `unload`, when LOAD=1.
load_pids=()
load_machine() {
  [ "${LOAD:-}" = 1 ] || return 0
  local i
  for ((i = 0; i < $(nproc); i++)); do
    sh -c 'while :; do :; done' >/dev/null &
    load_pids+=($!)
  done
}
unload_machine() {
  [ ${#load_pids[@]} -gt 0 ] || return 0
  kill "${load_pids[@]}" 2>/dev/null || true
  wait "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}

# Percent of one core the tree uses over the next `rest` seconds; with BREAKDOWN=1 each process's clock
# ticks on standard error.
cpu_at_rest() {
  local before after
  before=$(ticks_of_tree "$1")
  sleep "$rest"
  after=$(ticks_of_tree "$1")
  if [ "${BREAKDOWN:-}" = 1 ]; then
    awk 'NR == FNR { t[$1] = $2; next } { name = $0; sub(/^[0-9]+ [0-9]+ /, "", name); print "  " name ": " $2 - t[$1] " ticks" }' \
      <(echo "$before") <(echo "$after") >&2
  fi
  awk -v hz="$(getconf CLK_TCK)" -v s="$rest" 'NR == FNR { t[$1] = $2; next } { used += $2 - t[$1] }
    END { printf "%.2f", 100 * used / hz / s }' <(echo "$before") <(echo "$after")
}

# Gives the display's focus to the windows of the process.
focus_window() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    xdotool windowfocus "$window" 2>/dev/null || true
  done
}

# Percent of one core each of the two trees uses at rest, "<first> <second>": each is measured over
# `rest` seconds in four turns, the two taking turns with the display's focus, who starts alternating by
# `run`. Every turn follows a change of focus: the editor blinks its caret for a while after the focus
# or the cursor moves and then holds it still, so a turn after one of its own side's would find it still.
rest_in_turns() {
  local first=$1 second=$2 run=$3 turns=4 turn side pid shares=()
  local rest=$((rest / turns)) # cpu_at_rest measures one turn
  focus_window "$([ $(((run + 1) % 2)) = 0 ] && echo "$first" || echo "$second")"
  sleep 1
  for ((turn = 0; turn < 2 * turns; turn++)); do
    side=$(((run + turn) % 2))
    if [ "$side" = 0 ]; then pid=$first; else pid=$second; fi
    focus_window "$pid"
    sleep 1
    shares+=("$side $(cpu_at_rest "$pid")")
  done
  printf "%s\n" "${shares[@]}" | awk '{ sum[$1] += $2; n[$1]++ } END { printf "%.2f %.2f", sum[0] / n[0], sum[1] / n[1] }'
}

# The anchor window of one page: `anchor_start <page and query>` opens it and waits until the page says
# "ready"; `anchor_go <line> <pattern>` hands the page a go and prints the first capture of its answer;
# `anchor_stop` closes it.
anchor_start() {
  anchor_log=$(mktemp)
  rm -f "$anchor_log.in"
  mkfifo "$anchor_log.in"
  ANCHOR_ROWS=$rows "$host" "$out/anchors" "$1" <"$anchor_log.in" >"$anchor_log" 2>"$anchor_log.err" &
  anchor_pid=$!
  exec {anchor_in}>"$anchor_log.in"
  await_line "$anchor_log" "\[anchor\] \(ready\)" 300 "$anchor_pid" >/dev/null || { cat "$anchor_log.err" >&2; return 1; }
}
anchor_go() {
  echo "$1" >&"$anchor_in"
  await_line "$anchor_log" "$2" 900 "$anchor_pid"
}
anchor_stop() {
  exec {anchor_in}>&-
  kill "$anchor_pid" 2>/dev/null || true
  wait "$anchor_pid" 2>/dev/null || true
  rm -f "$anchor_log" "$anchor_log.in" "$anchor_log.err"
}

# The median and the 90th percentile (the value at 90 % of the sorted count, as the probe has it) of
# comma-separated times.
spread() { tr ',' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR] = $1} END {printf "%s %s", a[int(NR / 2) + 1], a[int(NR * 0.9) + 1]}'; }

# Rows per second over rounds of like size, from each round's rows per second (comma-separated): all the
# rows over all the time.
rounds_rate() { tr ',' '\n' <<<"$1" | grep . | awk '{ t += 1 / $1; n++ } END { printf "%.1f", n / t }'; }

# One run, both sides: prints "typing <lines> <at> <quorvane ms,...> <anchor ms,...> <letters q> <letters a>
# <q CPU ms per key> <a CPU ms per key>" per size and place, then "paging <q rows/s> <a rows/s>" and
# "rest <q % editor> <q % outside> <a %>".
one_run() {
  local run=$1 dir steps go size at ew eh rounds r n q a qtimes atimes qletters aletters gw gh qrows arows
  local qweb aweb qns ans keys_typed t
  dir=$(mktemp -d)
  steps=$dir/steps go=$dir/go
  touch "$steps"
  # The run is a subshell of its own: whatever it started ends with it (its folder is named now: `dir`
  # is gone when the trap runs).
  # shellcheck disable=SC2064
  trap "kill \${program_pid:-} \${fake_pid:-} \${anchor_pid:-} \${load_pids[*]:-} 2>/dev/null; rm -rf '$dir'" EXIT
  start_fake "$dir" || return 1
  node bench/page_speed_scenario.mjs "$fake_url" "$steps" "$go" "$keys" "$rows" "$rest" "$places" "${sizes[@]}" >"$dir/scenario.js"
  start_program "$dir"
  local pid=$program_pid
  local wait_step=(await_line "$steps")
  for size in "${sizes[@]}"; do
    for at in ${places//,/ }; do
      read -r ew eh rounds <<<"$("${wait_step[@]}" "\[bench\] ready typing $size $at \([0-9 ,]*\)" 900 "$pid" "$dir/log")" || return 1
      anchor_start "editor.html?lines=$size&at=$at&width=$ew&height=$eh" || return 1
      qweb=$(web_process "$pid") aweb=$(web_process "$anchor_pid")
      qtimes="" atimes="" r=0 qns=0 ans=0 keys_typed=0
      load_machine
      for n in ${rounds//,/ }; do
        r=$((r + 1)) keys_typed=$((keys_typed + n))
        for side in $(((run + r) % 2 == 0 ? 0 : 1)) $(((run + r) % 2 == 0 ? 1 : 0)); do
          # The window typed into has the display's focus, as a person's has.
          focus_window "$([ "$side" = 0 ] && echo "$pid" || echo "$anchor_pid")"
          sleep 1
          if [ "$side" = 0 ]; then
            t=$(main_thread_ns "$qweb")
            touch "$go.typing.$size.$at.$r"
            read -r qletters q <<<"$("${wait_step[@]}" "\[bench\] typed $size $at $r \([0-9]* [0-9.,]*\)" 900 "$pid" "$dir/log")" || return 1
            qns=$((qns + $(main_thread_ns "$qweb") - t))
            qtimes+="$q,"
          else
            t=$(main_thread_ns "$aweb")
            read -r aletters a <<<"$(anchor_go "type $r $n" "\[anchor\] typed $r \([0-9]* [0-9.,]*\)")" || return 1
            ans=$((ans + $(main_thread_ns "$aweb") - t))
            atimes+="$a,"
          fi
        done
      done
      unload_machine
      anchor_stop
      echo "typing $size $at $qtimes $atimes $qletters $aletters $(awk -v q="$qns" -v a="$ans" -v k="$keys_typed" 'BEGIN { printf "%.1f %.1f", q / k / 1e6, a / k / 1e6 }')"
    done
  done

  # With the editor's area, for the rest's anchor when no text was typed (SIZES="").
  local pw ph
  read -r gw gh rounds pw ph <<<"$("${wait_step[@]}" "\[bench\] ready paging \([0-9 ,]*\)" 900 "$pid" "$dir/log")" || return 1
  ew=${ew:-$pw} eh=${eh:-$ph}
  anchor_start "grid.html?rows=$rows&width=$gw&height=$gh" || return 1
  qrows="" arows="" r=0 n=0
  for size in ${rounds//,/ }; do
    r=$((r + 1)) n=$((n + size))
    for side in $(((run + r) % 2 == 0 ? 0 : 1)) $(((run + r) % 2 == 0 ? 1 : 0)); do
      if [ "$side" = 0 ]; then
        touch "$go.paging.$r"
        qrows+="$("${wait_step[@]}" "\[bench\] paged $r \([0-9.]*\)" 900 "$pid" "$dir/log")," || return 1
      else
        arows+="$(anchor_go "page $r $n" "\[anchor\] paged $r \([0-9.]*\)")," || return 1
      fi
    done
  done
  anchor_stop
  echo "paging $(rounds_rate "$qrows") $(rounds_rate "$arows") ${qrows%,} ${arows%,}"

  local qrest qoutside arest
  anchor_start "editor.html?lines=${sizes[0]:-3000}&width=$ew&height=$eh" || return 1
  touch "$go.rest"
  "${wait_step[@]}" "\[bench\] \(rest editor\)" 120 "$pid" "$dir/log" >/dev/null || return 1
  sleep 2
  read -r qrest arest <<<"$(rest_in_turns "$pid" "$anchor_pid" "$run")"
  anchor_stop
  focus_window "$pid"
  "${wait_step[@]}" "\[bench\] \(rest outside\)" 300 "$pid" "$dir/log" >/dev/null || return 1
  sleep 2
  qoutside=$(cpu_at_rest "$pid")
  kill "$pid" "$fake_pid" 2>/dev/null || true
  wait "$pid" "$fake_pid" 2>/dev/null || true
  echo "rest $qrest $qoutside $arest"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A figures
for ((run = 1; run <= runs; run++)); do
  if ! mapfile -t lines < <(one_run "$run") || [ "${lines[-1]%% *}" != rest ]; then
    echo "run $run: failed (its output is above)"
    continue
  fi
  line="run $run (load $(cut -d' ' -f1 /proc/loadavg)):"
  for l in "${lines[@]}"; do
    read -r what x y z u v <<<"$l"
    case $what in
      typing)
        read -r _ x at y z u v qc ac <<<"$l"
        read -r qm qp <<<"$(spread "$y")"
        read -r am ap <<<"$(spread "$z")"
        x+=_$at
        figures[q_med_$x]+="$qm " figures[q_p90_$x]+="$qp " figures[a_med_$x]+="$am " figures[a_p90_$x]+="$ap "
        figures[q_cpu_$x]+="$qc " figures[a_cpu_$x]+="$ac "
        line+=" typing ${x%_*} lines, $at: quorvane $qm/$qp ms, anchor $am/$ap ms, CPU per key $qc/$ac ms (letters $u/$v);"
        ;;
      paging)
        figures[q_rows]+="$x " figures[a_rows]+="$y "
        line+=" paging: quorvane $x rows/s, anchor $y rows/s (rounds $z / $u);"
        ;;
      rest)
        figures[q_rest]+="$x " figures[q_outside]+="$y " figures[a_rest]+="$z "
        line+=" at rest: quorvane $x % (editor), $y % (outside), anchor $z %"
        ;;
    esac
  done
  echo "$line"
done

med() { tr ' ' '\n' <<<"${figures[$1]:-}" | grep . | median; }
if [ -z "${figures[q_rows]:-}" ]; then
  echo "no run completed"
  exit 1
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each line says whether its median met the target; the script exits with 1 when one did not.
missed=0
for size in "${sizes[@]}"; do
  for at in ${places//,/ }; do
    x=${size}_$at
    awk -v qm="$(med "q_med_$x")" -v qp="$(med "q_p90_$x")" -v am="$(med "a_med_$x")" -v ap="$(med "a_p90_$x")" \
      -v qc="$(med "q_cpu_$x")" -v ac="$(med "a_cpu_$x")" -v n="$size" -v at="$at" -v target="$typing_target" \
      'BEGIN { ok = qm / am <= target && qp / ap <= target
        printf "typing, %d lines, %s: quorvane %.1f / %.1f ms, anchor %.1f / %.1f ms (median / p90): %.2fx / %.2fx (target <= %sx) %s; CPU per key %.1f / %.1f ms: %.2fx\n", n, at, qm, qp, am, ap, qm / am, qp / ap, target, ok ? "met" : "NOT MET", qc, ac, qc / ac
        exit !ok }' || missed=1
  done
done
awk -v q="$(med q_rows)" -v a="$(med a_rows)" 'BEGIN { ok = a / q <= 1.2
  printf "paging: quorvane %.0f rows/s, anchor %.0f rows/s: %.2fx slower (target <= 1.2x) %s\n", q, a, a / q, ok ? "met" : "NOT MET"
  exit !ok }' || missed=1
awk -v q="$(med q_rest)" -v a="$(med a_rest)" -v o="$(med q_outside)" 'BEGIN {
  focused = a > 0 && q / a <= 1.2; outside = o <= 0.5
  printf "at rest, editor focused: quorvane %.2f %%, anchor %.2f %% of a core: %.2fx (target <= 1.2x) %s\n", q, a, (a > 0 ? q / a : 0), focused ? "met" : "NOT MET"
  printf "at rest, focus outside the editor: quorvane %.2f %% of a core (target <= 0.5 %%) %s\n", o, outside ? "met" : "NOT MET"
  exit !(focused && outside) }' || missed=1
exit "$missed"
