#!/usr/bin/env bash
# Installs what building and testing need, with apt-get, when it is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev libgtest-dev libgmock-dev libssl-dev
          libbenchmark-dev libexpat1-dev zlib1g-dev libbz2-dev liblz4-dev libsqlite3-dev cyclonedds-dev cyclonedds-tools libfastrtps-dev ccache
          tcpdump tshark nftables)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
