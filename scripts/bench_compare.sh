#!/usr/bin/env bash
# Runs the application-level benchmark (bench/app_perf: the public API with the builtin octets
# type, typed writers, typed readers taking by loan from their data-available listeners, two
# processes) beside Cyclone DDS's ddsperf with the same setups (reliable; ping/pong keep-last 1;
# pub/sub keep-last 1 and keep-all with a keep-all reader; 16 B, 1 KiB and 64 KiB), one after the
# other on the loopback interface of a private network namespace, so that the figures come from
# the same machine in the same run. Needs root (unshare -n), ddsperf (cyclonedds-tools) and a
# build with benchmarks:
#   scripts/build.sh build-rel -DCMAKE_BUILD_TYPE=Release -DREDEVADI_SANITIZE=OFF
#   scripts/bench_compare.sh build-rel [seconds per run] [rounds]
#
# Like is compared with like: ddsperf runs over UDP (its default), and so does app_perf in the
# main tables (BENCH_TRANSPORT=udp: the participants' builtin transport mask is UDPv4 alone, every
# other setting the default QoS, no busy polling). app_perf over the default mask (UDPv4 and
# shared memory, which two processes of one host then use) is a table of its own, beside the
# same ddsperf UDP figures. Ping/pong report the median (p50) and p99 round trip, pub/sub the
# samples per second the subscriber received; local is the write-to-take time inside one process
# (app_perf local: a writer and a reader of one participant taking in a loop, and app_perf local
# ... listener: the reader of a second participant taking from its data-available listener;
# ddsperf has no such mode: its twin bench/local_cyclone on libddsc runs before each on the same
# CPU when cyclonedds-dev was there at build time). Each side's settings are printed before the results.
#
# Every round runs each setup with ddsperf first and app_perf after, so that repeated rounds
# interleave them on a busy machine; round trips run twice a round on each side (ddsperf,
# app_perf, app_perf, ddsperf), so that the machine's drift over a round weighs on both alike.
# The summary gives each figure's median over all its runs and the ratio app_perf/ddsperf
# (below 1 is faster for round trips, above 1 for throughput): the median over the rounds of
# each round's own ratio, app_perf's runs set against ddsperf's of the same round.
# BENCH_CPUS="a,b" (default "0,1") pins the ping/publisher process to CPU a and the
# pong/subscriber process to CPU b; BENCH_CPUS="" leaves them unpinned. BENCH_ENGINE=1 also runs
# the engine's own benchmark (bench/rtps_perf_bench) once per round.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
seconds=${2:-5}
rounds=${3:-3}
app="$PWD/$build/bench/app_perf"
[ -x "$app" ] || { echo "no $app: build the benchmarks first" >&2; exit 1; }
bench="$PWD/$build/bench/rtps_perf_bench"
export local_cyclone="$PWD/$build/bench/local_cyclone"
command -v ddsperf >/dev/null || { echo "ddsperf not installed (cyclonedds-tools)" >&2; exit 1; }
exec unshare -n bash -s "$app" "$seconds" "$rounds" "$bench" "${BENCH_CPUS-0,1}" "${BENCH_ENGINE:-0}" <<'INNER'
set -euo pipefail
app=$1
seconds=$2
rounds=$3
bench=$4
cpus=$5
engine=$6
ip link set lo up
ip link set lo multicast on
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
first=()
second=()
if [ -n "$cpus" ]; then
  first=(taskset -c "${cpus%%,*}")
  second=(taskset -c "${cpus##*,}")
fi
sizes="16 1024 65536"
# One result line: <measure> <implementation> <setup> <value> <round>
record() { echo "$1 $2 $3 ${4:-nan} $round" >>"$out/results"; }

echo "== settings"
echo "ddsperf: cyclonedds-tools $(dpkg-query -W -f='${Version}' cyclonedds-tools 2>/dev/null || echo "?"), its defaults (UDP on loopback, its own socket buffers)"
echo "ddsperf ping/pong: ddsperf -D S pong / ddsperf -D S ping size N (reliable keep-last 1);"
echo "          ddsperf prints half the round trip: its percentiles are doubled here (app_perf's are whole round trips)"
echo "ddsperf pub/sub:   ddsperf -D S -k K sub / ddsperf -D S -k K pub size N (reliable, K = 1 or all)"
echo "app_perf: default participant, writer and reader QoS but reliable, keep-last 1 ping/pong,"
echo "          keep-all reader, writer keep-last 1 or keep-all (history 1000) for pub/sub"
echo "app_perf udp:   BENCH_TRANSPORT=udp (builtin transport mask UDPv4), no BENCH_POLL_US (no busy poll)"
echo "app_perf shmem: the default transport mask (UDPv4 and shared memory), no BENCH_POLL_US (the shared-memory receive thread's own 20 us poll)"
echo "pinned: ${cpus:-no}; $seconds s per run; $rounds rounds"

# The speed of each pinned CPU: milliseconds of one fixed loop (lower is faster). A virtual
# machine's CPUs need not be alike, nor stay as fast as they were; the write-to-take time runs on
# the first CPU alone, and this line shows what that CPU was like in the round.
cpu_check() {
  local line="" cpu start end
  for cpu in ${cpus//,/ }; do
    start=$(date +%s%N)
    taskset -c "$cpu" awk 'BEGIN { for (i = 0; i < 3000000; i++) s += i % 7 }'
    end=$(date +%s%N)
    line="$line cpu$cpu $(( (end - start) / 1000000 ))"
  done
  echo "cpu check (ms of one fixed loop, lower is faster):${line:- unpinned}"
}

ddsperf_ping() {  # size
  timeout $((seconds + 10)) "${second[@]}" ddsperf -D $((seconds + 1)) pong >"$out/pong" 2>&1 &
  sleep 0.5
  timeout $((seconds + 10)) "${first[@]}" ddsperf -D "$seconds" ping size "$1" >"$out/ping" 2>&1 || true
  wait || true
  local line
  line=$(grep ' 50% ' "$out/ping" | tail -1 || true)
  # ddsperf's percentiles are half the round trip (the time from one ping it sends to the next,
  # on the wire, is twice its median): doubled, they compare with app_perf's whole round trips.
  record rt_p50 ddsperf "$1" "$(sed -n 's/.* 50% \([0-9.]*\)us.*/\1/p' <<<"$line" | awk '{ print 2 * $1 }')"
  record rt_p99 ddsperf "$1" "$(sed -n 's/.* 99% \([0-9.]*\)us.*/\1/p' <<<"$line" | awk '{ print 2 * $1 }')"
}
# UDP datagrams sent in this namespace so far (/proc/net/snmp is the namespace's own): the
# shared-memory runs note how many they sent, to show that their samples did not go over UDP.
udp_out() { awk '/^Udp:/ && ++n == 2 { print $5 }' /proc/net/snmp; }
app_ping() {  # transport size
  local udp_before
  udp_before=$(udp_out)
  BENCH_TRANSPORT=$1 timeout $((seconds + 40)) "${second[@]}" "$app" pong 1 $((seconds + 35)) >"$out/pong" 2>&1 &
  local pong=$!
  sleep 0.5
  BENCH_TRANSPORT=$1 timeout $((seconds + 40)) "${first[@]}" "$app" ping 1 "$seconds" "$2" >"$out/ping" 2>&1 || true
  kill "$pong" 2>/dev/null || true
  wait || true
  grep -h '^settings' "$out/ping" "$out/pong" >>"$out/settings" || true
  local line
  line=$(grep '^size' "$out/ping" || true)
  record rt_p50 "app_$1" "$2" "$(sed -n 's/.*median \([0-9.]*\) us.*/\1/p' <<<"$line")"
  record rt_p99 "app_$1" "$2" "$(sed -n 's/.*p99 \([0-9.]*\)).*/\1/p' <<<"$line")"
  [ "$1" = shmem ] && record udp_ping app_shmem "$2" $(( $(udp_out) - udp_before ))
  return 0
}
ddsperf_pub() {  # keep size
  timeout $((seconds + 10)) "${second[@]}" ddsperf -D $((seconds + 1)) -k "$1" sub >"$out/sub" 2>&1 &
  sleep 0.5
  timeout $((seconds + 10)) "${first[@]}" ddsperf -D "$seconds" -k "$1" pub size "$2" >"$out/pub" 2>&1 || true
  wait || true
  local total
  total=$(grep ' total ' "$out/sub" | tail -1 | sed 's/.* total \([0-9]*\).*/\1/' || true)
  record "rate_keep$1" ddsperf "$2" $(( ${total:-0} / seconds ))
}
app_pub() {  # transport keep size
  local udp_before
  udp_before=$(udp_out)
  BENCH_TRANSPORT=$1 timeout $((seconds + 40)) "${second[@]}" "$app" sub 1 $((seconds + 4)) >"$out/sub" 2>&1 &
  sleep 0.5
  BENCH_TRANSPORT=$1 timeout $((seconds + 40)) "${first[@]}" "$app" pub 1 "$seconds" "$3" "$2" >"$out/pub" 2>&1 || true
  wait || true
  record "rate_keep$2" "app_$1" "$3" "$(sed -n 's/^sub:.*: \([0-9]*\) samples\/s.*/\1/p' "$out/sub")"
  [ "$1" = shmem ] && record "udp_keep$2" app_shmem "$3" $(( $(udp_out) - udp_before ))
  return 0
}

for round in $(seq 1 "$rounds"); do
  echo "== round $round"
  [ -n "$cpus" ] && cpu_check
  # Round trips are the figures most sensitive to the machine's drift: each side runs twice per
  # round, in the order ddsperf, app_perf, app_perf, ddsperf, so that a drift over the round
  # weighs on both sides alike.
  for size in $sizes; do
    ddsperf_ping "$size"
    app_ping udp "$size"
    app_ping shmem "$size"
    app_ping udp "$size"
    ddsperf_ping "$size"
  done
  for keep in 1 all; do
    for size in $sizes; do
      ddsperf_pub "$keep" "$size"
      app_pub udp "$keep" "$size"
      app_pub shmem "$keep" "$size"
    done
  done
  # Write-to-take inside one process, with a take loop (local) and from the data-available
  # listener of a reader of a second participant (local_listener): Cyclone DDS's twin first
  # (when built), then app_perf, on the same CPU.
  for how in "" listener; do
    measure=local${how:+_$how}
    if [ -x "$local_cyclone" ]; then
      timeout $((seconds + 40)) "${first[@]}" "$local_cyclone" 1 "$seconds" 16 $how >"$out/local" 2>&1 || true
      line=$(grep '^size' "$out/local" || true)
      record "${measure}_p50" ddsperf 16 "$(sed -n 's/.*median \([0-9.]*\) us.*/\1/p' <<<"$line")"
      record "${measure}_p99" ddsperf 16 "$(sed -n 's/.*p99 \([0-9.]*\)).*/\1/p' <<<"$line")"
    fi
    timeout $((seconds + 40)) "${first[@]}" "$app" local 1 "$seconds" 16 $how >"$out/local" 2>&1 || true
    line=$(grep '^size' "$out/local" || true)
    record "${measure}_p50" app_udp 16 "$(sed -n 's/.*median \([0-9.]*\) us.*/\1/p' <<<"$line")"
    record "${measure}_p99" app_udp 16 "$(sed -n 's/.*p99 \([0-9.]*\)).*/\1/p' <<<"$line")"
  done
  if [ "$engine" != 0 ] && [ -x "$bench" ]; then
    echo "== engine (bench/rtps_perf_bench)"
    "$bench" --benchmark_counters_tabular=true
  fi
  if [ "$round" = 1 ]; then
    echo "app_perf said:"
    sort -u "$out/settings" | sed 's/^/  /'
  fi
  echo "round $round done"
done

# Summary: the median of each figure over its runs, and the ratio to ddsperf's: each round's
# ratio (the mean of app_perf's runs in the round over the mean of ddsperf's in the same round,
# so that each side is set against the other as the machine was during that round), and the
# median of those over the rounds.
awk -v rounds="$rounds" '
function sort(a, n,   i, j, t) {
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
}
# The middle of n values, sorted in place.
function middle(a, n) {
  sort(a, n)
  return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function median(key,   n, a) {
  n = split(vals[key], a, " ")
  return n == 0 ? "nan" : middle(a, n)
}
# The median over the rounds of app_perf/ddsperf, each from the runs of that round.
# The ratio of every round follows in brackets, in the order of the rounds.
function pairedRatio(dk, ak,   r, n, a, each) {
  n = 0
  each = ""
  for (r = 1; r <= rounds; r++) {
    if (cnt[dk, r] > 0 && cnt[ak, r] > 0 && sum[dk, r] > 0) {
      a[++n] = (sum[ak, r] / cnt[ak, r]) / (sum[dk, r] / cnt[dk, r])
      each = each sprintf(" %.2f", a[n])
    }
  }
  return n == 0 ? "-" : sprintf("%.2f [%s ]", middle(a, n), each)
}
{
  key = $1 " " $2 " " $3
  if ($4 != "nan" && $4 != "") { vals[key] = vals[key] " " $4; sum[key, $5] += $4; cnt[key, $5]++ }
  all[key] = all[key] " " $4
}
END {
  split("rt_p50 rt_p99 rate_keep1 rate_keepall", measures, " ")
  names["rt_p50"] = "round trip p50 (us)"; names["rt_p99"] = "round trip p99 (us)"
  names["rate_keep1"] = "pub/sub keep-last 1 (samples/s)"; names["rate_keepall"] = "pub/sub keep-all (samples/s)"
  split("16 1024 65536", sizes, " ")
  split("udp shmem", transports, " ")
  for (t = 1; t <= 2; t++) {
    tr = transports[t]
    printf "\n== app_perf over %s beside ddsperf over UDP (%d rounds; every run in brackets, in order)\n", \
      (tr == "udp" ? "UDP" : "the default mask (shared memory)"), rounds
    printf "| measure | size | ddsperf median | app_perf median | ratio app_perf/ddsperf (median of the rounds [each round]) |\n| --- | --- | --- | --- | --- |\n"
    for (m = 1; m <= 4; m++) for (s = 1; s <= 3; s++) {
      dk = measures[m] " ddsperf " sizes[s]; ak = measures[m] " app_" tr " " sizes[s]
      printf "| %s | %s | %s [%s ] | %s [%s ] | %s |\n", names[measures[m]], sizes[s], median(dk), all[dk], \
        median(ak), all[ak], pairedRatio(dk, ak)
    }
  }
  printf "\n== UDP datagrams the namespace sent during each shared-memory run of app_perf (discovery and announcements; every run in order)\n"
  for (s = 1; s <= 3; s++) {
    printf "%s: ping/pong [%s ], keep-last 1 [%s ], keep-all [%s ]\n", sizes[s], all["udp_ping app_shmem " sizes[s]], \
      all["udp_keep1 app_shmem " sizes[s]], all["udp_keepall app_shmem " sizes[s]]
  }
  split("local local_listener", locals, " ")
  split("take loop, one participant (app_perf local);listener of a second participant (app_perf local ... listener)", \
    localNames, ";")
  for (l = 1; l <= 2; l++) {
    m = locals[l]
    printf "\n== write-to-take inside one process, 16 B, %s\n", localNames[l]
    printf "p50 %s us [%s ], p99 %s us [%s ]\n", median(m "_p50 app_udp 16"), all[m "_p50 app_udp 16"], \
      median(m "_p99 app_udp 16"), all[m "_p99 app_udp 16"]
    if (vals[m "_p50 ddsperf 16"] != "") {
      printf "Cyclone DDS (bench/local_cyclone): p50 %s us [%s ], p99 %s us [%s ]\n", median(m "_p50 ddsperf 16"), \
        all[m "_p50 ddsperf 16"], median(m "_p99 ddsperf 16"), all[m "_p99 ddsperf 16"]
      printf "ratio app_perf/Cyclone DDS, p50: %s\n", pairedRatio(m "_p50 ddsperf 16", m "_p50 app_udp 16")
    }
  }
}' "$out/results"
INNER
