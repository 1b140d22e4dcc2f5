#!/usr/bin/env bash
# Configures and builds one flavour:
#   scripts/build.sh <build-dir> [cmake options...] [--target <target>...]
# Everything after --target is passed to the build step (default: every target). Compiles go
# through ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--target" ]; do
  options+=("$1"); shift
done
if command -v ccache >/dev/null 2>&1; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "$@"
