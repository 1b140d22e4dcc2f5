#!/usr/bin/env bash
# Moves to the front of cmake/symbol_order.txt the functions that run for every sample while small
# samples are exchanged, so that those sit on as few pages and cache lines as the code allows:
#   scripts/hot_order.sh [release-build-dir]
# (default build-rel; run it after scripts/link_order.sh, under taskset -c 2-7, as root: the runs
# go in a private network namespace). It runs app_perf under callgrind, counting from a few
# seconds in (start-up and discovery left out): the write-take loop inside one process, the
# listener probe, a publisher and a subscriber over the default transports; needs valgrind. A
# loop's own functions (about 7,000 instructions a sample) spread over ~96 pages of 4 KiB in the
# order of first use and over ~32 in this one. An idle participant is profiled too: the hot
# functions it runs come first, then the rest of what it runs, then the other hot ones, so that
# an idle process touches no more pages than before (see scripts/link_order/hot_order.py); the
# rest of the file keeps its order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-rel}")
order=$root/cmake/symbol_order.txt
cmake --build "$build" -j "${JOBS:-3}" --target app_perf >/dev/null
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT

probes() {
  set -e
  ip link set lo up
  ip link set lo multicast on
  local app=$1 out=$2
  # Counts from 5 s in (callgrind_control -z zeroes what ran before).
  profile() {
    local name=$1; shift
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out/$name.out" "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 5
    callgrind_control -z "$pid" >/dev/null 2>&1 || true
    wait "$pid"
  }
  # What a participant that only starts and idles runs (whole runs).
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out/idle-udp.out" \
      env BENCH_TRANSPORT=udp "$app" idle 5 2 >/dev/null 2>&1
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out/idle.out" "$app" idle 6 2 >/dev/null 2>&1
  local writeTake=(--collect-atstart=no --toggle-collect=DDS_OctetsDataWriter_write_octets)
  profile take "${writeTake[@]}" --toggle-collect=DDS_OctetsDataReader_take \
      --toggle-collect=DDS_OctetsDataReader_return_loan "$app" local 1 8 16
  profile listener "${writeTake[@]}" "$app" local 2 8 16 listener
  "$app" sub 3 14 >/dev/null 2>&1 &
  local sub=$!
  sleep 1
  profile pub "$app" pub 3 8 16 all
  wait "$sub"
  profile sub "$app" sub 4 10 &
  local profiled=$!
  sleep 2
  "$app" pub 4 7 16 all >/dev/null 2>&1
  wait "$profiled"
}
export -f probes
unshare -n bash -c 'probes "$@"' probes "$build/bench/app_perf" "$profiles"
python3 scripts/link_order/hot_order.py "$build" "$order" "$profiles/idle-udp.out" "$profiles/idle.out" -- \
    "$profiles/take.out" "$profiles/listener.out" "$profiles/pub.out" "$profiles/sub.out"
echo "${order#$root/}: the profiles' functions first"
