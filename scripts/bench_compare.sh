#!/usr/bin/env bash
# Runs the engine's ping-pong and throughput benchmark and Cyclone DDS's ddsperf with the same
# setups (reliable; ping/pong keep-last 1; pub/sub keep-last 1 and keep-all; 16 B, 1 KiB and
# 64 KiB) one after the other on the loopback interface of a private network namespace, so that
# the numbers come from the same machine in the same run. Needs root (unshare -n), ddsperf
# (cyclonedds-tools) and a build with benchmarks:
#   scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DREDEVADI_TESTS=OFF -DREDEVADI_EXAMPLES=OFF
#   scripts/bench_compare.sh build-bench [seconds per ddsperf run] [rounds]
# Each round runs ddsperf's set, then the application-level benchmark (bench/app_perf: the same
# setups through the public API, the builtin octets type, typed writers and typed readers waiting
# on a wait set and taking by loan, two processes as ddsperf), then the engine's, so that
# repeated rounds interleave them on a busy machine. With BENCH_CPUS="a,b" in the environment
# every implementation runs its ping/publisher process on CPU a and its pong/subscriber process
# on CPU b. BENCH_ENGINE=0 leaves the engine's set out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-5}
rounds=${3:-1}
bench="$PWD/$build/bench/rtps_perf_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
app="$PWD/$build/bench/app_perf"
[ -x "$app" ] || { echo "no $app: build the benchmarks first" >&2; exit 1; }
command -v ddsperf >/dev/null || { echo "ddsperf not installed (cyclonedds-tools)" >&2; exit 1; }
exec unshare -n bash -s "$bench" "$seconds" "$rounds" "$app" <<'INNER'
set -euo pipefail
bench=$1
seconds=$2
rounds=$3
app=$4
ip link set lo up
ip link set lo multicast on
out=$(mktemp -d)
first=()
second=()
if [ -n "${BENCH_CPUS:-}" ]; then
  first=(taskset -c "${BENCH_CPUS%%,*}")
  second=(taskset -c "${BENCH_CPUS##*,}")
fi
for round in $(seq 1 "$rounds"); do
echo "== round $round"
echo "== ddsperf ping/pong (keep-last 1), median round trip"
for size in 16 1024 65536; do
  timeout $((seconds + 10)) "${second[@]}" ddsperf -D $((seconds + 1)) pong >"$out/pong" 2>&1 &
  sleep 0.5
  timeout $((seconds + 10)) "${first[@]}" ddsperf -D "$seconds" ping size "$size" >"$out/ping" 2>&1 || true
  wait || true
  echo "size $size: $(grep ' 50% ' "$out/ping" | tail -1 | sed 's/.* 50% \([^ ]*\).*/\1/')"
done
echo "== ddsperf pub/sub, received samples per second"
for keep in 1 all; do
  for size in 16 1024 65536; do
    timeout $((seconds + 10)) "${second[@]}" ddsperf -D $((seconds + 1)) -k "$keep" sub >"$out/sub" 2>&1 &
    sleep 0.5
    timeout $((seconds + 10)) "${first[@]}" ddsperf -D "$seconds" -k "$keep" pub size "$size" >"$out/pub" 2>&1 || true
    wait || true
    total=$(grep ' total ' "$out/sub" | tail -1 | sed 's/.* total \([0-9]*\).*/\1/')
    echo "keep $keep size $size: $(( ${total:-0} / seconds )) samples/s"
  done
done
echo "== application (bench/app_perf) ping/pong (keep-last 1), median round trip"
for size in 16 1024 65536; do
  timeout $((seconds + 40)) "${second[@]}" "$app" pong 1 $((seconds + 35)) >"$out/pong" 2>&1 &
  pong=$!
  sleep 0.5
  timeout $((seconds + 40)) "${first[@]}" "$app" ping 1 "$seconds" "$size" >"$out/ping" 2>&1 || true
  kill "$pong" 2>/dev/null || true
  wait || true
  echo "$(grep '^size' "$out/ping" || echo "size $size: no result")"
done
echo "== application (bench/app_perf) pub/sub, received samples per second"
for keep in 1 all; do
  for size in 16 1024 65536; do
    timeout $((seconds + 40)) "${second[@]}" "$app" sub 1 $((seconds + 4)) >"$out/sub" 2>&1 &
    sleep 0.5
    timeout $((seconds + 40)) "${first[@]}" "$app" pub 1 "$seconds" "$size" "$keep" >"$out/pub" 2>&1 || true
    wait || true
    echo "keep $keep size $size: $(grep '^sub:' "$out/sub" | sed 's/.*: \([0-9]*\) samples\/s.*/\1/') samples/s"
  done
done
if [ "${BENCH_ENGINE:-1}" != 0 ]; then
  echo "== engine (bench/rtps_perf_bench)"
  "$bench" --benchmark_counters_tabular=true
fi
done
rm -rf "$out"
INNER
