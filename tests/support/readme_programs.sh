#!/bin/sh
# The README's quick start as a test: its subscriber and publisher, compiled as printed, run as two
# processes on the default domain; the subscriber must print the publisher's text.
#   readme_programs.sh <directory of readme_subscriber and readme_publisher>
set -eu
bin=$1
ip link set lo multicast on 2>/dev/null || true
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin/readme_subscriber" >"$out" 2>&1 &
subscriber=$!
status=0
"$bin/readme_publisher" || status=$?
wait "$subscriber" || status=$?
cat "$out"
grep -q 'received "Hello, world!"' "$out" || status=1
exit "$status"
