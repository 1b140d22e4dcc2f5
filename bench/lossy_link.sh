#!/usr/bin/env bash
# A reliable stream across a link like a real one, this library beside Cyclone DDS on identical
# pairs: two network namespaces joined by a veth pair (MTU 1500, multicast on), each process with
# a /dev/shm of its own (so that nothing goes through shared memory), and a share of the frames
# arriving at either end dropped at random by an nftables rule (`numgen random`; IP fragments one
# by one, as a lossy link loses them). Needs root, ip, nft and unshare.
#
#   sudo bench/lossy_link.sh [build dir (build-rel)] [losses ("0 1 3 10")]
#
# BENCH_STREAMS="10000 1024,1000 65536" (count and size, comma-separated) chooses the streams,
# BENCH_LINK=0 leaves out the round trips and throughput, BENCH_VERBOSE=1 prints our writers'
# protocol counters and the datagrams the reader's side dropped on a full socket (RcvbufErrors),
# BENCH_SECONDS (5) is the length of a round-trip or throughput run and
# BENCH_TIMEOUT (120) the longest a stream may take.
#
# For each loss and each of 1 KiB x 10000 and 64 KiB x 1000 samples it runs bench/lossy_link
# (the public API, builtin octets type) and bench/lossy_link_cyclone (libddsc), a writer on one
# side and a reader on the other, both reliable keep-all with the default QoS otherwise, and
# prints the completion time (the writer's first write to the reader's last sample; every sample
# checked exactly once and in order) and the bytes the writer's side sent on the link per payload
# byte (its interface's tx_bytes, discovery included). Then round trips (ping/pong, keep-last 1)
# and keep-all throughput across the clean link: bench/app_perf beside ddsperf.
#
# Both kernels keep an incomplete IP datagram 2 s instead of 30 s (net.ipv4.ipfrag_time) while
# frames are dropped: with the default, the memory for reassembly fills with the frames of lost
# 64 KB datagrams and every later fragment is dropped until they expire, whatever the sender does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
losses=${2:-0 1 3 10}
ours="$PWD/$build/bench/lossy_link"
cyclone="$PWD/$build/bench/lossy_link_cyclone"
app="$PWD/$build/bench/app_perf"
for p in "$ours" "$cyclone" "$app"; do
  [ -x "$p" ] || { echo "no $p: build the benchmarks (Release) first" >&2; exit 1; }
done
command -v ddsperf >/dev/null || { echo "ddsperf not installed (cyclonedds-tools)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 1; }
seconds=${BENCH_SECONDS:-5}
timeout_s=${BENCH_TIMEOUT:-120}

a=lla$$
b=llb$$
out=$(mktemp -d)
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  ip netns del "$a" 2>/dev/null || true
  ip netns del "$b" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT
# The writers stay (and repair) while their standard input, this fifo, stays open without data.
mkfifo "$out/hold"
exec 9<>"$out/hold"
ip netns add "$a"
ip netns add "$b"
ip -n "$a" link add va type veth peer name vb netns "$b"
side=("$a" "$b")
dev=(va vb)
addr=(10.66.0.1 10.66.0.2)
for i in 0 1; do
  ns=${side[$i]}
  ip -n "$ns" link set lo up
  ip -n "$ns" link set "${dev[$i]}" mtu 1500 multicast on up
  ip -n "$ns" addr add "${addr[$i]}/24" dev "${dev[$i]}"
  ip -n "$ns" route add 224.0.0.0/4 dev "${dev[$i]}"
done

set_loss() {  # percent
  for i in 0 1; do
    ip netns exec "${side[$i]}" nft delete table netdev loss 2>/dev/null || true
    if [ "$1" != 0 ]; then
      ip netns exec "${side[$i]}" sh -c "echo 2 > /proc/sys/net/ipv4/ipfrag_time"
      printf 'table netdev loss { chain in { type filter hook ingress device %s priority 0; numgen random mod 100 < %s drop; }; }\n' \
        "${dev[$i]}" "$1" | ip netns exec "${side[$i]}" nft -f -
    else
      ip netns exec "${side[$i]}" sh -c "echo 30 > /proc/sys/net/ipv4/ipfrag_time"
    fi
  done
}
# Runs a command in side 0 or 1 with a /dev/shm of its own; spawn, for `spawn ... &`, becomes
# the command (so that $! is its process).
on() {
  local i=$1; shift
  ip netns exec "${side[$i]}" unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs tmpfs /dev/shm && exec "$@"' sh "$@"
}
spawn() {
  local i=$1; shift
  exec ip netns exec "${side[$i]}" unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs tmpfs /dev/shm && exec "$@"' sh "$@"
}
tx_bytes() { ip netns exec "$a" cat /sys/class/net/va/statistics/tx_bytes; }
# UDP datagrams the system dropped on a full receive socket on side 1 (the reader's).
rcvbuf_errors() { ip netns exec "$b" awk '/^Udp:/ { if (n++) print $6 }' /proc/net/snmp; }

# One stream: prints "<seconds> <bytes per payload byte> <received>".
stream() {  # program count size
  local before after start done_line drops
  before=$(tx_bytes)
  drops=$(rcvbuf_errors)
  spawn 1 "$1" sub 0 "$2" "$3" "$timeout_s" >"$out/sub" 2>&1 &
  local sub=$!
  spawn 0 "$1" pub 0 "$2" "$3" "$((timeout_s + 30))" >"$out/pub" 2>&1 <"$out/hold" &
  local pub=$!
  wait "$sub" || true
  after=$(tx_bytes)
  kill "$pub" 2>/dev/null || true
  wait "$pub" 2>/dev/null || true
  if [ -n "${BENCH_VERBOSE:-}" ]; then
    grep -h '^writer:' "$out/pub" >&2 || true
    echo "reader side: $(( $(rcvbuf_errors) - drops )) datagrams dropped on a full receive socket" >&2
  fi
  start=$(sed -n 's/^start \([0-9]*\)/\1/p' "$out/pub")
  done_line=$(grep -E '^(done|timeout) ' "$out/sub" || echo "timeout 0 0 0 0 0")
  awk -v start="${start:-0}" -v before="$before" -v after="$after" -v count="$2" -v size="$3" -v line="$done_line" \
    'BEGIN { split(line, f, " "); t = (f[2] - start) / 1e9; if (f[1] != "done") t = -t;
             bad = f[4] + f[5] + f[6]; extra = "";
             if (bad > 0) extra = " (" f[4] " duplicates, " f[5] " out of order, " f[6] " corrupt)";
             printf "%.2f %.2f %d%s\n", t, (after - before) / (count * size), f[3], extra }'
}

echo "== streams (reliable keep-all; completion time s, bytes sent per payload byte, samples received)"
echo "| loss | samples | ours: time | ours: bytes/payload | Cyclone DDS: time | Cyclone DDS: bytes/payload |"
echo "| --- | --- | --- | --- | --- | --- |"
for loss in $losses; do
  set_loss "$loss"
  IFS=, read -r -a streams <<<"${BENCH_STREAMS:-10000 1024,1000 65536}"
  for stream_args in "${streams[@]}"; do
    set -- $stream_args
    read -r ot or orc orest < <(stream "$ours" "$1" "$2")
    read -r ct cr crc crest < <(stream "$cyclone" "$1" "$2")
    note() { [ "$3" = "$4" ] && echo "$1 s" || echo "$3 of $4 in ${1#-} s"; }
    echo "| $loss % | $1 x $2 B | $(note "$ot" x "$orc" "$1")${orest:+ $orest} | $or | $(note "$ct" x "$crc" "$1")${crest:+ $crest} | $cr |"
  done
done
set_loss 0
[ "${BENCH_LINK:-1}" = 0 ] && exit 0

echo "== across the clean link: round trip (p50, p99) and keep-all throughput"
echo "ddsperf prints half the round trip: its percentiles are doubled here"
echo "| measure | size | ddsperf | app_perf (UDP) |"
echo "| --- | --- | --- | --- |"
for size in 16 1024 65536; do
  spawn 1 ddsperf -D $((seconds + 2)) pong >"$out/pong" 2>&1 &
  sleep 0.5
  on 0 ddsperf -D "$seconds" ping size "$size" >"$out/ping" 2>&1 || true
  wait || true
  line=$(grep ' 50% ' "$out/ping" | tail -1 || true)
  d50=$(sed -n 's/.* 50% \([0-9.]*\)us.*/\1/p' <<<"$line" | awk '{ print 2 * $1 }')
  d99=$(sed -n 's/.* 99% \([0-9.]*\)us.*/\1/p' <<<"$line" | awk '{ print 2 * $1 }')
  BENCH_TRANSPORT=udp spawn 1 "$app" pong 1 $((seconds + 20)) >"$out/pong" 2>&1 &
  pong=$!
  sleep 0.5
  BENCH_TRANSPORT=udp on 0 "$app" ping 1 "$seconds" "$size" >"$out/ping" 2>&1 || true
  kill "$pong" 2>/dev/null || true
  wait || true
  line=$(grep '^size' "$out/ping" || true)
  a50=$(sed -n 's/.*median \([0-9.]*\) us.*/\1/p' <<<"$line")
  a99=$(sed -n 's/.*p99 \([0-9.]*\)).*/\1/p' <<<"$line")
  echo "| round trip p50, p99 | $size B | ${d50:-?} us, ${d99:-?} us | ${a50:-?} us, ${a99:-?} us |"
done
for size in 1024 8192 65536; do
  spawn 1 ddsperf -D $((seconds + 1)) -k all sub >"$out/sub" 2>&1 &
  sleep 0.5
  on 0 ddsperf -D "$seconds" -k all pub size "$size" >"$out/pub" 2>&1 || true
  wait || true
  total=$(grep ' total ' "$out/sub" | tail -1 | sed 's/.* total \([0-9]*\).*/\1/' || true)
  BENCH_TRANSPORT=udp spawn 1 "$app" sub 1 $((seconds + 4)) >"$out/sub" 2>&1 &
  sleep 0.5
  BENCH_TRANSPORT=udp on 0 "$app" pub 1 "$seconds" "$size" all >"$out/pub" 2>&1 || true
  wait || true
  rate=$(sed -n 's/^sub:.*: \([0-9]*\) samples\/s.*/\1/p' "$out/sub")
  echo "| keep-all throughput | $size B | $(( ${total:-0} / seconds ))/s | ${rate:-?}/s |"
done
