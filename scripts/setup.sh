#!/usr/bin/env bash
# Installs what building and testing need, with apt-get, when it is missing: the one list of the
# packages this repository needs.
#   scripts/setup.sh           everything (scripts/test.sh: the tests, fuzz targets, benchmarks,
#                              interoperability peers and network captures as well)
#   scripts/setup.sh build     what building the libraries and the examples needs, alone (a
#                              manual build as the README shows)
#   scripts/setup.sh example   that and iproute2 (scripts/example.sh, whose private network mode
#                              brings the loopback interface of its namespace up with ip)
set -euo pipefail
# Building the libraries and the examples: a C++20 compiler, CMake, Ninja and pkg-config; Expat
# (XML configuration), zlib, bzip2 and LZ4 (the compression a writer may use and every reader
# restores) and SQLite (the file a writer keeps its history in).
build_packages=(build-essential cmake ninja-build pkg-config libexpat1-dev zlib1g-dev libbz2-dev liblz4-dev
                libsqlite3-dev)
# ip brings a network namespace's loopback interface up: the example's private network, and the
# tests' launcher (tests/support/netns_run.sh; without it the network tests run one at a time).
network_packages=(iproute2)
# The rest of CI (scripts/test.sh): clang, lld and clang's sanitizer runtimes, the test framework,
# OpenSSL (the test security plug-ins), the benchmark framework, the other DDS implementations the
# interoperability tests and benchmarks run as peers, the compiler cache, and the tools of the
# capture and packet-filter tests.
test_packages=(clang lld libclang-rt-14-dev libgtest-dev libgmock-dev libssl-dev libbenchmark-dev
               cyclonedds-dev cyclonedds-tools libfastrtps-dev ccache tcpdump tshark nftables)
case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  example) packages=("${build_packages[@]}" "${network_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${network_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [build|example|all]" >&2; exit 2 ;;
esac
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
