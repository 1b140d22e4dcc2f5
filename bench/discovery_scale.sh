#!/usr/bin/env bash
# Discovery at scale, the engine beside Cyclone DDS: for each N, N member processes (a participant
# with a writer and a reader each; ddsperf pong for Cyclone) start at once in a private network
# namespace and an observer reports when it has discovered them all (see bench/discovery_scale.cpp
# and bench/README.md). Needs root (unshare -n, the packet socket that counts the traffic), a build
# with benchmarks and cyclonedds-tools / cyclonedds-dev for the Cyclone side:
#   bench/discovery_scale.sh <build dir> [rounds] [N...]        (default: 1 round, N = 50 150)
# Each round runs every N with Cyclone and then with the engine, each in a fresh namespace, so that
# repeated rounds interleave the two on a busy machine. DISCOVERY_SCALE_STACKS="ours" (or
# "cyclone") runs one side only; DISCOVERY_SCALE_CPUS="0-7" pins every process to those CPUs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50 150)
bench="$PWD/$build/bench/discovery_scale"
[ -x "$bench" ] || { echo "no $bench: build with -DREDEVADI_BENCH=ON" >&2; exit 1; }
stacks=${DISCOVERY_SCALE_STACKS:-cyclone ours}
pin=()
[ -n "${DISCOVERY_SCALE_CPUS:-}" ] && pin=(taskset -c "$DISCOVERY_SCALE_CPUS")
echo "machine: $(nproc) CPUs, $(uname -r)"
for round in $(seq 1 "$rounds"); do
  for n in "${sizes[@]}"; do
    for stack in $stacks; do
      # One namespace per run: loopback up and able to multicast, nothing left from the last run.
      unshare -n sh -c 'ip link set lo up && ip link set lo multicast on &&
                        ip route add 224.0.0.0/4 dev lo 2>/dev/null; exec "$@"' discovery_scale \
        "${pin[@]}" "$bench" run --stack "$stack" --n "$n" --timeout "${DISCOVERY_SCALE_TIMEOUT:-120}" --quiet || true
    done
  done
done
