#!/bin/sh
# Test launcher: runs a test program in a network namespace of its own, with only the loopback
# interface up, so that test programs exchanging datagrams can run in parallel without seeing each
# other's participants or ports. Where namespaces cannot be made (no privilege), runs it as is;
# the build then runs those tests one at a time (see tests/CMakeLists.txt).
#
# A network namespace does not separate /dev/shm: the shared-memory transport names its segments
# after the ports of a domain, so test programs of the same domain would still take each other's
# participant indexes there, and a sender that outlived its peer could reopen a segment of the
# same name that a program in another namespace made. Where a mount namespace can be made too,
# the program gets an empty /dev/shm of its own.
#   netns_run.sh <program> [arguments...]
if unshare -n true 2>/dev/null && command -v ip >/dev/null 2>&1; then
    private_shm='mount -t tmpfs -o mode=1777 tmpfs /dev/shm'
    if unshare -n -m sh -c "$private_shm" 2>/dev/null; then
        exec unshare -n -m sh -c "$private_shm"' && ip link set lo up && exec "$@"' netns_run "$@"
    fi
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' netns_run "$@"
fi
exec "$@"
