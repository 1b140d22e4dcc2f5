#!/usr/bin/env bash
# Builds the libraries and the example programs only (no tests, benchmarks or interoperability
# peers) and runs the first application: string_subscriber and string_publisher as two processes
# on one machine, the publisher's greetings and sensor readings flowing to the subscriber.
#   scripts/example.sh [samples] [domain]      (defaults: 10 samples, domain 0)
# Installs what the build needs with apt-get first when it is missing (scripts/setup.sh example: a
# C++20 compiler, CMake, Ninja, pkg-config, the Expat, zlib, bzip2, LZ4 and SQLite development
# packages, and iproute2). The two programs find each other through the participants' default discovery
# (multicast and the local host); with EXAMPLE_PRIVATE_NETWORK=1 they run in a network namespace of
# their own, where nothing else can join their domain (as root, or as any user where unprivileged
# user namespaces are allowed: the namespace then comes with a user namespace of its own). Then it runs xml_application
# in the same domain,
# whose participant, type, topic, writer and reader all come from examples/xml_application.xml.
set -euo pipefail
cd "$(dirname "$0")/.."
samples=${1:-10}
domain=${2:-0}
build=${EXAMPLE_BUILD_DIR:-build-example}

scripts/setup.sh example

scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DREDEVADI_TESTS=OFF -DREDEVADI_BENCH=OFF -DREDEVADI_EXAMPLES=ON -DREDEVADI_FUZZ=OFF \
    --target string_publisher string_subscriber xml_application

run() {
  local bin=$1 samples=$2 domain=$3
  echo "== 1. string_publisher and string_subscriber: two processes, domain $domain =="
  "$bin/string_subscriber" "$samples" "$domain" 60 &
  local subscriber=$!
  sleep 0.5
  local status=0
  "$bin/string_publisher" "$samples" "$domain" || status=$?
  wait "$subscriber" || status=$?
  echo
  echo "== 2. xml_application: a participant, type, topic, writer and reader defined in" \
       "examples/xml_application.xml, domain $domain =="
  "$bin/xml_application" examples/xml_application.xml "$samples" "$domain" || status=$?
  return "$status"
}

bin="$PWD/$build/examples"
if [ "${EXAMPLE_PRIVATE_NETWORK:-0}" = 1 ]; then
  export -f run
  # Without root, a user namespace (-r) gives the right to make the network namespace and to bring
  # its loopback interface up.
  ns=(-n)
  [ "$(id -u)" -eq 0 ] || ns=(-rn)
  unshare "${ns[@]}" bash -c 'ip link set lo up && ip link set lo multicast on && run "$@"' run "$bin" "$samples" "$domain"
else
  run "$bin" "$samples" "$domain"
fi
