#!/usr/bin/env bash
# Runs bench/allocator_bench.cpp under each candidate allocator policy, the candidates in turn in every
# run, so a change of load falls on all of them alike; prints each one's figures per run and the medians.
# The glibc policies are set through its tunables, the other allocators preloaded as linking them would
# put them in front; the program's own is the first, the C library's defaults. RUNS=<n> (default 3). Needs
# the release build (cmake --build --preset release --target allocator_bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/release/bench/allocator_bench
lib=/usr/lib/x86_64-linux-gnu
huge=4611686018427387904  # a trim threshold no heap reaches: never hand the top back
candidates=(
  "glibc|"
  # Heaps never trimmed, blocks from 32 MiB mapped.
  "glibc-steady|GLIBC_TUNABLES=glibc.malloc.trim_threshold=$huge:glibc.malloc.mmap_threshold=33554432"
  "jemalloc-background|LD_PRELOAD=$lib/libjemalloc.so.2 MALLOC_CONF=background_thread:true,oversize_threshold:0"
  # jemalloc that never hands memory back.
  "jemalloc-no-decay|LD_PRELOAD=$lib/libjemalloc.so.2 MALLOC_CONF=dirty_decay_ms:-1,muzzy_decay_ms:-1"
  "mimalloc|LD_PRELOAD=$lib/libmimalloc.so.2"
  "tcmalloc|LD_PRELOAD=$lib/libtcmalloc_minimal.so.4"
)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for run in $(seq "${RUNS:-3}"); do
  echo "== run $run, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for candidate in "${candidates[@]}"; do
    name=${candidate%%|*}
    settings=${candidate#*|}
    # shellcheck disable=SC2086
    line=$(env BENCH="$bench" $settings sh -c 'exec "$BENCH"')
    printf "%-20s %s\n" "$name" "$line"
    echo "$name $line" >>"$out"
  done
done
echo "== medians (ms of thread CPU time; MiB kept)"
awk '{ n[$1]++; o[$1, n[$1]] = $3; r[$1, n[$1]] = $5; t[$1, n[$1]] = $7; k[$1, n[$1]] = $9; if (!($1 in seen)) { seen[$1] = 1; order[++c] = $1 } }
  function med(a, name, count,   i, j, v, tmp) {
    for (i = 1; i <= count; i++) v[i] = a[name, i]
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    return count % 2 ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2 }
  END { printf "%-20s %14s %16s %12s %9s\n", "policy", "ORDS page", "runReport answer", "bip tool", "kept"
    for (i = 1; i <= c; i++) { p = order[i]
      printf "%-20s %14.1f %16.1f %12.1f %9.1f\n", p, med(o, p, n[p]), med(r, p, n[p]), med(t, p, n[p]), med(k, p, n[p]) } }' "$out"
