#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once as a normal build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests under
# ThreadSanitizer, with a short run of every fuzz target in between.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure --parallel "$jobs"

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DREDEVADI_SANITIZE=ON -DREDEVADI_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

scripts/fuzz.sh 20

scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DREDEVADI_TSAN=ON -DREDEVADI_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -L threads
