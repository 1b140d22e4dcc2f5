#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 30]
# Every target runs from its seeds in fuzz/<name>/corpus (build-fuzz/fuzz/fuzz_<name>); a target
# without seeds, a crash or a sanitizer report (the build halts on the first one) keeps the end of
# the run's output and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
scripts/build.sh build-fuzz -DREDEVADI_FUZZ=ON -DREDEVADI_TESTS=OFF -DREDEVADI_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
failed=0
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  seed="fuzz/${name#fuzz_}/corpus"
  if [ -z "$(ls -A "$seed" 2>/dev/null)" ]; then
    echo "$name FAILED: no seeds in $seed"
    failed=1
    continue
  fi
  work=$(mktemp -d)
  cp -r "$seed"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/" "$work" > "$work.log" 2>&1; then
    tail -n 3 "$work.log"
  else
    echo "$name FAILED:"
    tail -n 60 "$work.log"
    failed=1
  fi
  rm -rf "$work" "$work.log"
done
exit $failed
