#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 30] [build directory]
# Without a build directory, builds the targets with clang in build-fuzz first; with one, runs
# the targets already built there (a build configured with -DREDEVADI_FUZZ=ON, as scripts/test.sh
# does). Every target runs from its seeds in fuzz/<name>/corpus; a target without seeds, a crash or
# a sanitizer report (the build halts on the first one) keeps the end of the run's output and fails
# the script.
# Each target is one process on one core: as many run at once as there are cores
# (FUZZ_JOBS=<n> sets another number); each still runs for the whole time given.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=${2:-}
jobs=${FUZZ_JOBS:-$(nproc)}
if [ -z "$dir" ]; then
  dir=build-fuzz
  scripts/build.sh "$dir" -DREDEVADI_FUZZ=ON -DREDEVADI_TESTS=OFF -DREDEVADI_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# One target's run; its report goes to $results/<name>.out and its outcome to $results/<name>.failed.
fuzz_one() {
  local target=$1 name seed work
  name=$(basename "$target")
  seed="fuzz/${name#fuzz_}/corpus"
  if [ -z "$(ls -A "$seed" 2>/dev/null)" ]; then
    echo "$name FAILED: no seeds in $seed" > "$results/$name.out"
    touch "$results/$name.failed"
    return
  fi
  work=$(mktemp -d)
  cp -r "$seed"/. "$work"/
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/" "$work" > "$work.log" 2>&1; then
    { echo "fuzzed $name for ${seconds}s"; tail -n 3 "$work.log"; } > "$results/$name.out"
  else
    { echo "$name FAILED:"; tail -n 60 "$work.log"; } > "$results/$name.out"
    touch "$results/$name.failed"
  fi
  rm -rf "$work" "$work.log"
}

targets=()
for target in "$dir"/fuzz/fuzz_*; do
  if [ -x "$target" ] && [ -f "$target" ]; then
    targets+=("$target")
  fi
done
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  cat "$results/$name.out"
  if [ -e "$results/$name.failed" ]; then
    failed=1
  fi
done
exit $failed
