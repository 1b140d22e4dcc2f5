#!/usr/bin/env bash
# Discovery at scale through the public API on simulated hosts: H network namespaces on one bridge,
# each with its own address (10.77.0.h) and its own /dev/shm (a private mount per process), run M
# member processes each (one participant with one writer and one reader of the builtin keyed
# string type, default QoS, domain 0: bench/discovery_scale_api.c, or Cyclone DDS's
# bench/discovery_scale_cyclone_member.c); an observer on a host of its own reads the builtin
# topics and reports when it knows every participant and endpoint. Prints, for each run, the times
# from the first member's start to all participants and to all endpoints known, the gap from the
# last member having made its entities to all endpoints known, the bytes that entered the bridge
# from the hosts, and the load average before the run. Needs root. See bench/README.md.
#
#   bench/discovery_scale_hosts.sh <build dir> <ours|cyclone> <hosts> <members per host> [timeout s]
#
# DISCOVERY_SCALE_LOSS=P drops P percent of the frames entering the bridge from every host, at
# random (an nftables netdev ingress rule per bridge port). DISCOVERY_SCALE_RESTART=K (ours only):
# once the observer knows everyone, K members (taken from the hosts in turn) are killed with
# SIGKILL and started again on the same hosts; the run ends when the observer knows the K new
# participants and their endpoints too, and restart_s is the time from the restart to that.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?build dir}" && pwd)
stack=${2:?ours or cyclone}
hosts=${3:?hosts}
per=${4:?members per host}
timeout=${5:-120}
loss=${DISCOVERY_SCALE_LOSS:-0}
restart=${DISCOVERY_SCALE_RESTART:-0}
case "$stack" in
  ours) member=("$build/bench/discovery_scale_api" member)
        observer=("$build/bench/discovery_scale_api" observe "$((hosts * per + restart))" "$timeout") ;;
  cyclone) member=("$build/bench/discovery_scale_cyclone_member")
           observer=("$build/bench/discovery_scale_cyclone_observer" "$((hosts * per))" "$((hosts * per))"
                     "$((hosts * per))" "$timeout") ;;
  *) echo "stack: ours or cyclone" >&2; exit 2 ;;
esac
[ -x "${member[0]}" ] && [ -x "${observer[0]}" ] || { echo "not built: ${member[0]} / ${observer[0]}" >&2; exit 1; }

if [ "${DISCOVERY_SCALE_INSIDE:-}" != 1 ]; then
  # Everything below runs in a network and mount namespace of its own: the bridge, the hosts'
  # namespaces and their names vanish with it.
  export DISCOVERY_SCALE_INSIDE=1
  exec unshare -n -m --propagation private "$0" "$@"
fi

work=$(mktemp -d /tmp/discovery_scale_hosts.XXXXXX)
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns
ip link set lo up
ip link add br0 type bridge
ip link set br0 type bridge mcast_snooping 0
ip link set br0 up
# Host 0 holds the observer; hosts 1..H the members.
for h in $(seq 0 "$hosts"); do
  ip netns add "h$h"
  ip link add "vh$h" type veth peer name eth0 netns "h$h"
  ip link set "vh$h" master br0 up
  ip -n "h$h" link set lo up
  ip -n "h$h" addr add "10.77.$((h / 250)).$((h % 250 + 1))/16" dev eth0
  ip -n "h$h" link set eth0 up multicast on
  ip -n "h$h" route add 224.0.0.0/4 dev eth0
done

if [ "$loss" -gt 0 ]; then
  nft add table netdev loss
  for h in $(seq 0 "$hosts"); do
    nft add chain netdev loss "in$h" "{ type filter hook ingress device vh$h priority 0; }"
    nft add rule netdev loss "in$h" numgen random mod 100 \< "$loss" drop
  done
fi
[ "$restart" -gt 0 ] && [ "$stack" != ours ] && { echo "restart: ours only" >&2; exit 2; }

# One process on host h with a /dev/shm of its own.
on_host() {
  local h=$1
  shift
  ip netns exec "h$h" unshare -m --propagation private \
    sh -c 'mount -t tmpfs tmpfs /dev/shm && exec "$@"' run "$@"
}

# Octets the bridge ports received from the hosts (/proc/net/dev of this namespace).
bytes_in() {
  awk -F'[: ]+' '{ sub(/^ +/, "") } $1 ~ /^vh[0-9]+$/ { total += $2 } END { printf "%d\n", total }' /proc/net/dev
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
pids=()
on_host 0 "${observer[@]}" >"$work/observer" 2>&1 &
observer_pid=$!
for _ in $(seq 1 500); do
  grep -q '^ready' "$work/observer" 2>/dev/null && break
  sleep 0.01
done
# DISCOVERY_SCALE_PCAP=file: every datagram that enters the bridge from a host, for a breakdown
# by submessage (tshark); DISCOVERY_SCALE_PCAP_FILTER narrows it (a tcpdump expression, such as
# "dst port 7454"). DISCOVERY_SCALE_KEEP=dir keeps the members' and observer's output.
capture_pid=""
if [ -n "${DISCOVERY_SCALE_PCAP:-}" ]; then
  tcpdump -i any -Q in -s 0 -w "$DISCOVERY_SCALE_PCAP" \
    "udp and not src net 127.0.0.0/8 ${DISCOVERY_SCALE_PCAP_FILTER:+and ($DISCOVERY_SCALE_PCAP_FILTER)}" 2>/dev/null &
  capture_pid=$!
  sleep 1
fi
# Datagrams dropped on full sockets (RcvbufErrors), the observer's host and the members' hosts.
rcvbuf_errors() {
  local h total=0 n
  for h in "$@"; do
    n=$(ip netns exec "h$h" awk '/^Udp:/ { if (k++) print $6 }' /proc/net/snmp)
    total=$((total + n))
  done
  echo "$total"
}
before=$(bytes_in)
start=$(date +%s%N)
# Members start host by host in turn, one at a time, as fast as they can be started.
for i in $(seq 0 $((per - 1))); do
  for h in $(seq 1 "$hosts"); do
    on_host "$h" "${member[@]}" >"$work/member.$h.$i" 2>&1 &
    pids+=($!)
  done
done
restart_at=""
if [ "$restart" -gt 0 ]; then
  # Once the observer knows every participant and endpoint, K members go (SIGKILL: no goodbye)
  # and start again on the same hosts.
  for _ in $(seq 1 $((timeout * 20))); do
    awk -v n=$((hosts * per)) '$1 == "progress" && $3 >= n && $4 >= n && $5 >= n { found = 1 } END { exit !found }' \
      "$work/observer" && break
    kill -0 "$observer_pid" 2>/dev/null || break
    sleep 0.05
  done
  victims=()
  for k in $(seq 0 $((restart - 1))); do
    h=$((k % hosts + 1))
    for pid in $(ip netns pids "h$h"); do
      if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = discovery_scale ] && ! printf '%s\n' "${victims[@]}" | grep -qx "$pid"; then
        victims+=("$pid")
        break
      fi
    done
  done
  kill -KILL "${victims[@]}" 2>/dev/null || true
  restart_at=$(date +%s%N)
  for k in $(seq 0 $((restart - 1))); do
    h=$((k % hosts + 1))
    on_host "$h" "${member[@]}" >"$work/restarted.$h.$k" 2>&1 &
    pids+=($!)
  done
fi
wait "$observer_pid" || true
after=$(bytes_in)
dropped_observer=$(rcvbuf_errors 0)
if [ -n "${DISCOVERY_SCALE_KEEP:-}" ]; then
  for h in $(seq 0 "$hosts"); do
    ip netns exec "h$h" cat /proc/net/udp >"$work/udp.$h" 2>/dev/null || true
  done
fi
dropped_members=$(rcvbuf_errors $(seq 1 "$hosts"))
[ -n "$capture_pid" ] && kill -INT "$capture_pid" 2>/dev/null || true
# The members are grandchildren of the jobs started here (ip netns exec and unshare stand
# between), so each host's processes are found through its namespace.
host_pids() {
  for h in $(seq 0 "$hosts"); do
    ip netns pids "h$h" 2>/dev/null || true
  done
}
for pid in "${pids[@]}" $(host_pids); do
  kill -TERM "$pid" 2>/dev/null || true
done
# The members' participants are deleted on SIGTERM: a bounded wait, then whatever is left goes.
for _ in $(seq 1 100); do
  alive=0
  for pid in "${pids[@]}" $(host_pids); do
    kill -0 "$pid" 2>/dev/null && alive=1 && break
  done
  [ "$alive" = 0 ] && break
  sleep 0.1
done
for pid in "${pids[@]}" $(host_pids); do
  kill -KILL "$pid" 2>/dev/null || true
done
wait 2>/dev/null || true

last_made=$(cat "$work"/member.* | awk '$1 == "made" && $2 + 0 > m + 0 { m = $2 } END { printf "%.0f\n", m }')
made=$(cat "$work"/member.* | grep -c '^made' || true)
participants=$(awk '$1 == "participants" { print $2 }' "$work/observer")
done_line=$(grep -E '^(done|timeout)' "$work/observer" || echo "none")
done_at=$(echo "$done_line" | awk '$1 == "done" { print $2 }')
secs() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print "-"; else printf "%.1f", (a - b) / 1e9 }'; }
echo "stack=$stack hosts=$hosts per_host=$per n=$((hosts * per)) made=$made" \
     "participants_s=$(secs "$participants" "$start") endpoints_s=$(secs "$done_at" "$start")" \
     "gap_s=$(secs "$done_at" "$last_made") bytes_in=$((after - before)) load_before=\"$load\"" \
     "loss=$loss restart=$restart${restart_at:+ restart_s=$(secs "$done_at" "$restart_at")}" \
     "rcvbuf_errors=$dropped_observer/$dropped_members" \
     "observer=\"$done_line\""
[ -n "${DISCOVERY_SCALE_KEEP:-}" ] && cp -r "$work" "$DISCOVERY_SCALE_KEEP"; rm -rf "$work"
