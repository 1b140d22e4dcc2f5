#!/usr/bin/env bash
# A flood of made-up participant announcements, each naming unicast locators at a third address,
# at a victim of the engine (app_perf idle: a participant with a writer and a reader) and at one of
# Cyclone DDS (ddsperf pong), each in a fresh network namespace: what each victim sends to the
# named addresses against what the flood sent, with the victim's peak memory and CPU time. Two
# floods: plain announcements, and announcements each followed by a HEARTBEAT (the made-up
# participant "speaks"). Needs root (unshare -n), a build with benchmarks and cyclonedds-tools:
#   bench/discovery_flood.sh <build dir> [count]               (default count: 100000)
# DISCOVERY_FLOOD_STACKS="ours" (or "cyclone") runs one side only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-100000}
flood="$PWD/$build/bench/discovery_flood"
app="$PWD/$build/bench/app_perf"
[ -x "$flood" ] && [ -x "$app" ] || { echo "no $flood or $app: build with -DREDEVADI_BENCH=ON" >&2; exit 1; }
stacks=${DISCOVERY_FLOOD_STACKS:-cyclone ours}
# The victim runs for the flood (20,000 announcements a second) and ten seconds more.
seconds=$(( count / 20000 + 20 ))
echo "machine: $(nproc) CPUs, $(uname -r)"
for mode in plain speak; do
  for stack in $stacks; do
    if [ "$stack" = ours ]; then
      victim=(env BENCH_TRANSPORT=udp "$app" idle 0 "$seconds")
    else
      victim=(ddsperf -D "$seconds" pong)
    fi
    echo "== $stack, $mode"
    FLOOD="$flood" COUNT="$count" MODE="$mode" unshare -n sh -c '
      ip link set lo up
      log=$(mktemp)
      /usr/bin/time -f "victim: peak RSS %M KB, CPU %U s user %S s system" -o "$log" "$@" >/dev/null 2>&1 &
      sleep 2
      "$FLOOD" 7410 "$COUNT" "$MODE" 15 10
      wait
      cat "$log"; rm -f "$log"' discovery_flood "${victim[@]}"
  done
done
