#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (what CI runs):
#  1. one clang build under AddressSanitizer and UndefinedBehaviorSanitizer at -O1 (assertions
#     kept) that runs every test and also holds the libFuzzer targets and the benchmarks;
#  2. a short run of every fuzz target from that build;
#  3. a gcc build under ThreadSanitizer of the libraries, the example and the threaded test
#     programs, which run there. It is built in the background while 1's tests and 2 run.
# Two builds instead of four (normal, sanitized, fuzz, thread): the sanitized build checks
# everything a normal one does; scripts/example.sh still builds normally. Both builds treat a
# compiler warning in the libraries' own sources as an error (REDEVADI_WERROR): clang's and gcc's.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's outcome, printed as one line per phase when the script ends however it ends, so
# that a failure in an early phase does not read as the whole story.
phases=(setup "sanitized build" "sanitized tests" "fuzz targets" "thread-sanitizer build" "thread-sanitizer tests")
declare -A outcome=()
current=""
tsan_build=""
summary() {
  local code=$?
  [ -n "$current" ] && outcome[$current]="failed"
  if [ -n "$tsan_build" ] && kill -0 "$tsan_build" 2>/dev/null; then
    # The background build (a process group of its own: the build, ninja, the compilers) is
    # still running because an earlier phase failed.
    kill -TERM -- "-$tsan_build" 2>/dev/null || true
    outcome["thread-sanitizer build"]="stopped (it was running alongside a phase that failed)"
  fi
  echo
  echo "Summary:"
  for phase in "${phases[@]}"; do
    printf '  %-24s %s\n' "$phase" "${outcome[$phase]:-not run}"
  done
  exit "$code"
}
trap summary EXIT
phase() { current=$1; }
passed() { outcome[$current]="ran and passed"; current=""; }

phase setup
scripts/setup.sh
passed
jobs=$(nproc)
# Most tests spend most of their time waiting (for timers, acknowledgements, peers in other
# processes): with one test per core the cores idle about two thirds of the time. Twice as many
# tests as cores run the same tests in less than half the time (a twelfth of the sanitized tests on
# two cores: 414 s one per core, 180 s two per core, the same CPU time).
test_jobs=$((jobs * 2))

phase "sanitized build"
scripts/build.sh build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
  -DREDEVADI_SANITIZE=ON -DREDEVADI_FUZZ=ON -DREDEVADI_WERROR=ON
passed
# The thread-sanitizer build runs in the background, at the lowest priority, while the sanitized
# tests and the fuzz targets run: the tests mostly wait for timers and peers, and the build takes
# the idle cores without slowing them (a compile yields its core to any test process that wants
# it). Its output goes to build-tsan/build.log, printed when its phase is reached; its outcome is
# that of the build itself.
mkdir -p build-tsan
tsan_log=build-tsan/build.log
# Line tables only (-g1): a report still names file and line of every frame, and gcc compiles the
# test programs about a seventh faster than with full debug information.
setsid nice -n 19 scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DREDEVADI_TSAN=ON -DREDEVADI_WERROR=ON \
  -DREDEVADI_BENCH=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  --target redevadi_threaded_tests hello_redevadi > "$tsan_log" 2>&1 &
tsan_build=$!

phase "sanitized tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$test_jobs"
passed

phase "fuzz targets"
scripts/fuzz.sh 20 build-asan
passed

phase "thread-sanitizer build"
tsan_result=0
wait "$tsan_build" || tsan_result=$?
cat "$tsan_log"
[ "$tsan_result" = 0 ]
passed
phase "thread-sanitizer tests"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure --parallel "$test_jobs" -L threads
passed
