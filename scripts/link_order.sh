#!/usr/bin/env bash
# Makes cmake/symbol_order.txt, the order in which the build lays out both libraries' functions:
#   scripts/link_order.sh [build-dir] [release-build-dir]
# (defaults build-order and build-rel; run it under taskset -c 2-7). It builds an instrumented
# Release variant in its own build directory (every function calls the
# recorder scripts/link_order/func_trace.c on entry), runs what stands for ordinary use, each in a
# private network namespace (root), and writes the functions of libdaduvoriraz and libredevadi in
# the order they were first entered: an idle participant over UDPv4, then with the default
# transports, the examples, a ping/pong, a publisher/subscriber pair and a write-to-take inside one
# process. What the first runs enter comes first, so the idle participant's code is the densest.
# The file names mangled symbols, one a line; a function renamed or added since only loses its
# place (the link ignores names it does not find). JOBS sets the build's parallelism (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$(realpath -m "${1:-build-order}")
reference=$(realpath -m "${2:-build-rel}")
out=$root/cmake/symbol_order.txt
mkdir -p "$dir"

# The recorder, not instrumented itself. The instrumented objects of every library and program of
# the variant need its hooks, so they are linked against it.
cc -O2 -fPIC -shared -Wall -Wextra -o "$dir/func_trace.so" scripts/link_order/func_trace.c -ldl

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DREDEVADI_TESTS=OFF -DREDEVADI_FUZZ=OFF \
    -DREDEVADI_EXAMPLES=ON -DREDEVADI_BENCH=ON -DREDEVADI_LINK_ORDER=OFF "${launcher[@]}" \
    -DCMAKE_C_FLAGS=-finstrument-functions -DCMAKE_CXX_FLAGS=-finstrument-functions \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-as-needed $dir/func_trace.so" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-as-needed $dir/func_trace.so" >/dev/null
cmake --build "$dir" -j "${JOBS:-3}" --target app_perf hello_redevadi string_publisher string_subscriber xml_application

# The plain Release build whose compiler-made function names the order must also list (below).
if [ ! -f "$reference/CMakeCache.txt" ]; then
  cmake -S . -B "$reference" -G Ninja -DCMAKE_BUILD_TYPE=Release -DREDEVADI_SANITIZE=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$reference" -j "${JOBS:-3}" --target daduvoriraz redevadi

traces=$dir/traces
rm -rf "$traces"
# One directory per run, named so that the runs sort in the order they are given here.
run() {
  local name=$1; shift
  mkdir -p "$traces/$name"
  FUNC_TRACE_DIR="$traces/$name" "$@"
}
workloads() {
  set -e
  ip link set lo up
  ip link set lo multicast on
  local bin=$1 examples=$2
  run 1-idle-udp env BENCH_TRANSPORT=udp "$bin/app_perf" idle 1 2 >/dev/null
  run 2-idle-default "$bin/app_perf" idle 1 2 >/dev/null
  run 3-hello "$examples/hello_redevadi" >/dev/null
  FUNC_TRACE_DIR="$traces/4-strings" "$examples/string_subscriber" 5 0 20 >/dev/null &
  local subscriber=$!
  sleep 0.5
  run 4-strings "$examples/string_publisher" 5 0 >/dev/null
  wait "$subscriber"
  run 5-xml "$examples/xml_application" examples/xml_application.xml 5 >/dev/null
  FUNC_TRACE_DIR="$traces/6-pingpong" env BENCH_TRANSPORT=udp "$bin/app_perf" pong 2 4 >/dev/null &
  local pong=$!
  run 6-pingpong env BENCH_TRANSPORT=udp "$bin/app_perf" ping 2 2 1024 >/dev/null
  wait "$pong"
  FUNC_TRACE_DIR="$traces/7-pubsub" "$bin/app_perf" sub 3 4 >/dev/null &
  local sub=$!
  run 7-pubsub "$bin/app_perf" pub 3 2 1024 all >/dev/null
  wait "$sub"
  run 8-local "$bin/app_perf" local 4 1 16 >/dev/null
}
export -f run workloads
export traces
unshare -n bash -c 'workloads "$@"' workloads "$dir/bench" "$dir/examples"

# Each library's functions by offset (several names may share one: aliases, constructor variants).
symbols=$dir/symbols.txt
: >"$symbols"
for lib in libdaduvoriraz libredevadi; do
  files=("$dir/$lib".so.*.*.*)
  nm --defined-only "${files[0]}" | awk -v lib="$lib" \
      '$2 ~ /^[tTwWi]$/ && $3 !~ /^\./ { a = $1; sub(/^0+/, "", a); print lib, (a == "" ? "0" : a), $3 }' >>"$symbols"
done

# The names the order keeps are those of the plain build's libraries: a function that build
# inlines everywhere has no place to take, and the compiler's clones of a function (a partly
# inlined part, a copy specialised for constant arguments: name.part.0, name.constprop.0,
# name.isra.0), which the instrumented build seldom makes, come right after the function. Cold
# parts (name.cold, split off as unlikely to run) stay out of the order.
clones=$dir/clones.txt
for lib in libdaduvoriraz libredevadi; do
  files=("$reference/$lib".so.*.*.*)
  nm --defined-only "${files[0]}"
done | awk '$2 ~ /^[tTwW]$/ && $3 !~ /\.cold/ {
              base = $3; sub(/\.(part|constprop|isra)\..*/, "", base); print base, $3 }' | sort -u >"$clones"

# First what runs when a library is loaded and is not instrumented itself: the static initializers
# of every source file and the C runtime's frame registration. Then the traces in run order (the
# processes of one run by their process id), first entry wins.
{
  echo "# The order in which the build lays out the libraries' functions (CMakeLists.txt): the"
  echo "# functions ordinary use runs, in the order it first runs them (scripts/link_order.sh), then"
  echo "# those run for every sample of small-sample exchanges moved to the front (scripts/hot_order.sh)."
  echo "# Run both again after large changes (a stale file costs only layout)."
  {
    echo frame_dummy
    awk '$3 ~ /^_GLOBAL__sub_I_/ { print $3 }' "$symbols"
    find "$traces" -name 'trace.*' | sort -V | xargs cat | sed 's/\.so[^ ]* / /' |
      awk 'NR == FNR { names[$1 " " $2] = names[$1 " " $2] " " $3; next }
           ($1 " " $2) in names { n = split(names[$1 " " $2], list, " "); for (i = 1; i <= n; ++i) print list[i] }' \
          "$symbols" -
  } | awk 'NR == FNR { clone[$1] = clone[$1] " " $2; next }
           !($1 in seen) && ($1 in clone) {
             seen[$1] = 1
             n = split(clone[$1], list, " ")
             for (i = 1; i <= n; ++i) if (!(list[i] in done)) { done[list[i]] = 1; print list[i] }
           }' "$clones" -
} >"$out"
echo "$(grep -vc '^#' "$out") functions written to ${out#$root/}; scripts/hot_order.sh moves the hot ones first"
