#!/bin/sh
# The first application as a test: string_subscriber and string_publisher as two processes on one
# domain; both must finish with every greeting delivered (each bounded by its own time-outs).
#   first_application.sh <examples-dir>
set -eu
bin=$1
ip link set lo multicast on 2>/dev/null || true
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin/string_subscriber" 3 9 30 >"$out" 2>&1 &
subscriber=$!
status=0
"$bin/string_publisher" 3 9 || status=$?
wait "$subscriber" || status=$?
cat "$out"
grep -q "subscriber: 3 of 3 greetings" "$out" || status=1
grep -q "received reading garden = 20.5 C" "$out" || status=1
grep -q "sensor garden is gone" "$out" || status=1
exit "$status"
