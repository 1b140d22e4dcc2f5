#!/bin/sh
# Test launcher: runs a test program in a network namespace of its own, with only the loopback
# interface up, so that test programs exchanging datagrams can run in parallel without seeing each
# other's participants or ports. Where namespaces cannot be made (no privilege), runs it as is;
# the build then runs those tests one at a time (see tests/CMakeLists.txt).
#   netns_run.sh <program> [arguments...]
if unshare -n true 2>/dev/null && command -v ip >/dev/null 2>&1; then
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' netns_run "$@"
fi
exec "$@"
