#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 30] [build directory]
# Without a build directory, builds the targets with clang in build-fuzz first; with one, runs
# the targets already built there (a build configured with -DREDEVADI_FUZZ=ON, as scripts/test.sh
# does). Every target runs from its seeds in fuzz/<name>/corpus; a target without seeds, a crash or
# a sanitizer report (the build halts on the first one) keeps the end of the run's output and fails
# the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=${2:-}
if [ -z "$dir" ]; then
  dir=build-fuzz
  scripts/build.sh "$dir" -DREDEVADI_FUZZ=ON -DREDEVADI_TESTS=OFF -DREDEVADI_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
failed=0
for target in "$dir"/fuzz/fuzz_*; do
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
