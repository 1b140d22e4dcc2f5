#!/usr/bin/env bash
# Runs the engine's ping-pong and throughput benchmark and Cyclone DDS's ddsperf with the same
# setups (reliable; ping/pong keep-last 1; pub/sub keep-last 1 and keep-all; 16 B, 1 KiB and
# 64 KiB) one after the other on the loopback interface of a private network namespace, so that
# the numbers come from the same machine in the same run. Needs root (unshare -n), ddsperf
# (cyclonedds-tools) and a build with benchmarks:
#   scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DREDEVADI_TESTS=OFF
#   scripts/bench_compare.sh build-bench [seconds per ddsperf run] [rounds]
# Each round runs ddsperf's set and then the engine's, so that repeated rounds interleave them on
# a busy machine. With BENCH_CPUS="a,b" in the environment both implementations run their
# ping/publisher process on CPU a and their pong/subscriber process on CPU b.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-5}
rounds=${3:-1}
bench="$PWD/$build/bench/rtps_perf_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
command -v ddsperf >/dev/null || { echo "ddsperf not installed (cyclonedds-tools)" >&2; exit 1; }
exec unshare -n bash -s "$bench" "$seconds" "$rounds" <<'INNER'
set -euo pipefail
bench=$1
seconds=$2
rounds=$3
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
echo "== engine (bench/rtps_perf_bench)"
"$bench" --benchmark_counters_tabular=true
done
rm -rf "$out"
INNER
