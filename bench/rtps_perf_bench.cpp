// Ping-pong latency and one-way throughput of the RTPS engine between two processes on
// loopback, at 16 B, 1 KiB and 64 KiB, reliable, with keep-last 1 and keep-all histories; the
// same setups as Cyclone DDS's ddsperf ping/pong and pub/sub (scripts/bench_compare.sh runs both
// side by side). A forked child plays pong or subscriber; it sets up its participant after the
// fork.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "rtps/rtps_participant.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

int32_t benchDomain()
{
    return 160 + static_cast<int32_t>(getpid() % 60);
}

/* The path user data takes: 0 UDP on loopback, 1 shared memory, 2 intra-process (both
 * participants in this process). Discovery runs over UDP in every case. */
int g_path = 0;

/* How long the UDP receive threads poll for the next datagram before blocking: set for the
 * ping-pong runs (request/reply latency; 30 us unless BENCH_POLL_US says otherwise, 0 for
 * none), off for the throughput runs. */
std::chrono::microseconds g_receivePollTime{0};

/* Segment prefix of this benchmark run, fixed before any fork so that both processes share it. */
const std::string g_segmentPrefix = "rdvbench" + std::to_string(getpid());

ParticipantConfig loopbackConfig(int32_t domain)
{
    ParticipantConfig config;
    if (g_path == 1) {
        config.shmem = true;
        config.shmemProperty.segmentPrefix = g_segmentPrefix;
        config.userDataOverUdp = false;
    } else if (g_path == 2) {
        config.intra = true;
        config.userDataOverUdp = false;
    }
    config.domainId = domain;
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.udpv4Property.receiveSocketBufferSize = 8 << 20;
    config.udpv4Property.sendSocketBufferSize = 8 << 20;
    config.udpv4Property.receivePollTime = g_receivePollTime;
    config.shmemProperty.receivePollTime = g_receivePollTime;
    config.intraProperty.receivePollTime = g_receivePollTime;
    config.multicast = false;
    config.initialPeers = {"127.0.0.1"};
    config.announcementPeriod = 200ms;
    return config;
}

WriterConfig writerFor(const char *topic, bool keepAll)
{
    WriterConfig wc;
    wc.topicName = topic;
    wc.typeName = "Payload";
    wc.qos.history = keepAll ? vox::disc::HistoryKind::KeepAll : vox::disc::HistoryKind::KeepLast;
    wc.qos.historyDepth = 1;
    wc.maxSamples = keepAll ? 256 : -1;
    wc.heartbeatPeriod = 10ms;
    return wc;
}

ReaderConfig readerFor(const char *topic)
{
    ReaderConfig rc;
    rc.topicName = topic;
    rc.typeName = "Payload";
    return rc;
}

class MatchWaiter : public MatchListener {
public:
    void onMatched(const Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        matched_ = true;
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return matched_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool matched_ = false;
};

bool readAll(int fd, void *data, std::size_t size, std::chrono::milliseconds timeout)
{
    auto *p = static_cast<uint8_t *>(data);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, p, size);
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/* With BENCH_CPUS="a,b" in the environment the benchmark process runs on CPU a and its child on
 * CPU b (scripts/bench_compare.sh pins ddsperf's two processes the same way). */
void pinTo(int which)
{
    const char *cpus = std::getenv("BENCH_CPUS");
    if (cpus == nullptr) {
        return;
    }
    int a = -1;
    int b = -1;
    if (std::sscanf(cpus, "%d,%d", &a, &b) != 2 || a < 0 || b < 0 || a >= CPU_SETSIZE || b >= CPU_SETSIZE) {
        return;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(which == 0 ? a : b, &set);
    (void) sched_setaffinity(0, sizeof(set), &set);
}

/* A child process running one role until the parent closes its pipe. */
class Child {
public:
    template <typename Role>
    explicit Child(Role role)
    {
        int down[2];
        int up[2];
        if (pipe(down) != 0 || pipe(up) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            pinTo(1);
            close(down[1]);
            close(up[0]);
            role(down[0], up[1]);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
    }
    ~Child()
    {
        close(toChild_);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
            std::this_thread::sleep_for(50ms);
        }
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        close(fromChild_);
    }
    int toChild() const { return toChild_; }
    int fromChild() const { return fromChild_; }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

/* Pong: echoes every ping sample. */
class Echo : public ReaderListener {
public:
    void onSample(const Sample &s) override
    {
        if (writer != nullptr) {
            writer->write(s.payload.data(), s.payload.size(), nullptr, ChangeKind::Alive, s.sourceTimestamp, 1s);
        }
    }
    std::shared_ptr<Writer> writer;
};

/* The pong side's participant and endpoints (in the child, or in this process for the
 * intra-process path). */
struct PongSide {
    PongSide(int32_t domain, bool keepAll) : participant(Participant::create(loopbackConfig(domain)))
    {
        if (participant != nullptr) {
            echo.writer = participant->createWriter(writerFor("pong", keepAll));
            reader = participant->createReader(readerFor("ping"), &echo);
        }
    }
    ~PongSide()
    {
        reader.reset();
        echo.writer.reset();
    }
    Echo echo;
    std::unique_ptr<Participant> participant;
    std::shared_ptr<Reader> reader;
};

void pongRole(int32_t domain, bool keepAll, int fromParent)
{
    PongSide side(domain, keepAll);
    if (side.participant == nullptr) {
        return;
    }
    uint8_t b;
    while (read(fromParent, &b, 1) > 0) {
    }
}

class Counter : public ReaderListener {
public:
    void onSample(const Sample &s) override
    {
        samples.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(s.payload.size(), std::memory_order_relaxed);
    }
    std::atomic<uint64_t> samples{0};
    std::atomic<uint64_t> bytes{0};
};

/* Processor time this process used so far, all threads. */
uint64_t processCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

/* Subscriber: counts; on 'C' reports the counts and its processor time. */
void sinkRole(int32_t domain, int fromParent, int toParent)
{
    Counter counter;
    auto participant = Participant::create(loopbackConfig(domain));
    if (participant == nullptr) {
        return;
    }
    auto reader = participant->createReader(readerFor("data"), &counter);
    uint8_t b;
    while (read(fromParent, &b, 1) > 0) {
        const uint64_t counts[3] = {counter.samples.load(), counter.bytes.load(), processCpuNanoseconds()};
        (void) !write(toParent, counts, sizeof(counts));
    }
    reader.reset();
}

std::vector<uint8_t> makePayload(std::size_t size)
{
    std::vector<uint8_t> payload(std::max<std::size_t>(size, 4), 0x5a);
    payload[0] = 0;
    payload[1] = 1;
    payload[2] = 0;
    payload[3] = 0;
    return payload;
}


/* Ping side: like ddsperf, each pong that arrives sends the next ping from the receive thread,
 * so a round trip has no extra thread hop; the benchmark thread waits for the whole run. */
class Pinger : public ReaderListener {
public:
    Pinger(std::size_t size, uint64_t rounds) : payload_(makePayload(size)), rounds_(rounds) { rtt_.reserve(rounds); }
    void start()
    {
        sentAt_ = std::chrono::steady_clock::now();
        writer->write(payload_.data(), payload_.size(), nullptr, ChangeKind::Alive, VOXNtpTime{0, 0}, 1s);
    }
    void onSample(const Sample &) override
    {
        const auto now = std::chrono::steady_clock::now();
        rtt_.push_back(std::chrono::duration<double, std::micro>(now - sentAt_).count());
        if (rtt_.size() >= rounds_) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            cv_.notify_all();
            return;
        }
        sentAt_ = std::chrono::steady_clock::now();
        writer->write(payload_.data(), payload_.size(), nullptr, ChangeKind::Alive, VOXNtpTime{0, 0}, 1s);
    }
    bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return done_; });
    }
    std::vector<double> &rtt() { return rtt_; }
    std::shared_ptr<Writer> writer;

private:
    std::vector<uint8_t> payload_;
    uint64_t rounds_;
    std::vector<double> rtt_;
    std::chrono::steady_clock::time_point sentAt_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

void BM_PingPong(benchmark::State &state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const bool keepAll = state.range(1) != 0;
    g_path = static_cast<int>(state.range(2));
    const char *poll = std::getenv("BENCH_POLL_US");
    g_receivePollTime = std::chrono::microseconds(poll != nullptr ? std::atoi(poll) : 30);
    constexpr uint64_t kRounds = 20000;
    const int32_t domain = benchDomain();
    std::unique_ptr<Child> child;
    std::unique_ptr<PongSide> localPong;
    if (g_path == 2) {
        localPong = std::make_unique<PongSide>(domain, keepAll);
    } else {
        child = std::make_unique<Child>([&](int fromParent, int) { pongRole(domain, keepAll, fromParent); });
    }
    MatchWaiter matched;
    Pinger pinger(size, kRounds);
    MatchWaiter readerMatched;
    auto participant = Participant::create(loopbackConfig(domain));
    WriterConfig wc = writerFor("ping", keepAll);
    wc.matchListener = &matched;
    ReaderConfig rc = readerFor("pong");
    rc.matchListener = &readerMatched;
    pinger.writer = participant->createWriter(wc);
    auto reader = participant->createReader(rc, &pinger);
    if (!matched.wait(20s) || !readerMatched.wait(20s)) {
        state.SkipWithError("no pong process");
        return;
    }
    std::this_thread::sleep_for(300ms);
    for (auto _ : state) {
        pinger.start();
        if (!pinger.wait(120s)) {
            state.SkipWithError("pong lost");
            break;
        }
    }
    auto &rtt = pinger.rtt();
    if (!rtt.empty()) {
        std::sort(rtt.begin(), rtt.end());
        state.counters["round_trips"] = static_cast<double>(rtt.size());
        state.counters["rtt_median_us"] = rtt[rtt.size() / 2];
        state.counters["rtt_p90_us"] = rtt[rtt.size() * 9 / 10];
        state.counters["rtt_p99_us"] = rtt[rtt.size() * 99 / 100];
    }
    reader.reset();
    pinger.writer.reset();
}

void BM_Throughput(benchmark::State &state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const bool keepAll = state.range(1) != 0;
    const bool packed = state.range(2) != 0;
    g_path = static_cast<int>(state.range(3));
    g_receivePollTime = std::chrono::microseconds(0);
    const int32_t domain = benchDomain();
    std::unique_ptr<Child> child;
    Counter localCounter;
    std::unique_ptr<Participant> localSink;
    std::shared_ptr<Reader> localReader;
    if (g_path == 2) {
        localSink = Participant::create(loopbackConfig(domain));
        if (localSink != nullptr) {
            localReader = localSink->createReader(readerFor("data"), &localCounter);
        }
    } else {
        child = std::make_unique<Child>([&](int fromParent, int toParent) { sinkRole(domain, fromParent, toParent); });
    }
    MatchWaiter matched;
    auto participant = Participant::create(loopbackConfig(domain));
    WriterConfig wc = writerFor("data", keepAll);
    wc.matchListener = &matched;
    if (!packed) {
        wc.packWindow = std::chrono::microseconds(0);  // every write in its own datagram
    }
    auto writer = participant->createWriter(wc);
    if (!matched.wait(20s)) {
        state.SkipWithError("no subscriber process");
        return;
    }
    std::this_thread::sleep_for(300ms);
    const auto payload = makePayload(size);
    const uint8_t ask = 'C';
    /* The subscriber's processor time at the start (in-process: shared with the writer's). */
    uint64_t before[3] = {0, 0, 0};
    const bool subscriberCpu = child != nullptr && write(child->toChild(), &ask, 1) == 1 &&
                               readAll(child->fromChild(), before, sizeof(before), 5s);
    const uint64_t cpuStart = processCpuNanoseconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, VOXNtpTime{0, 0}, 10s);
    }
    writer->waitForAcknowledgments(10s);
    const WriterStatistics stats = writer->statistics();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t cpuEnd = processCpuNanoseconds();
    uint64_t counts[3] = {localCounter.samples.load(), localCounter.bytes.load(), 0};
    if (child == nullptr ||
        (write(child->toChild(), &ask, 1) == 1 && readAll(child->fromChild(), counts, sizeof(counts), 5s))) {
        /* Share of one processor each side used: which one limits the rate. */
        state.counters["pub_cpu"] = static_cast<double>(cpuEnd - cpuStart) / 1e9 / seconds;
        if (subscriberCpu) {
            state.counters["sub_cpu"] = static_cast<double>(counts[2] - before[2]) / 1e9 / seconds;
        }
        state.counters["recv_samples_per_s"] = static_cast<double>(counts[0]) / seconds;
        state.counters["recv_MB_per_s"] = static_cast<double>(counts[1]) / seconds / 1e6;
        state.counters["recv_fraction"] = static_cast<double>(counts[0]) / static_cast<double>(state.iterations());
        /* The reliability traffic the run cost, per thousand samples written. */
        const double perThousand = 1000.0 / static_cast<double>(state.iterations());
        state.counters["hb_per_1k"] = static_cast<double>(stats.heartbeatsSent) * perThousand;
        state.counters["acknack_per_1k"] = static_cast<double>(stats.ackNacksReceived) * perThousand;
        state.counters["repairs_per_1k"] = static_cast<double>(stats.repairsSent) * perThousand;
    }
    writer.reset();
    localReader.reset();
}

/* Pins the benchmark process (and the participants' threads it starts later) before any run. */
const bool g_pinned = [] {
    pinTo(0);
    return true;
}();

}  // namespace

// Arguments: payload size, history (0 keep-last 1, 1 keep-all), path (0 UDP, 1 shared memory,
// 2 intra-process).
BENCHMARK(BM_PingPong)
    ->ArgsProduct({{16, 1024, 65536}, {0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// Arguments: payload size, history (0 keep-last 1, 1 keep-all), packing of bursts of writes (0 off;
// 1 on, the default of a writer), path (0 UDP, 1 shared memory, 2 intra-process).
BENCHMARK(BM_Throughput)
    ->ArgsProduct({{16}, {0, 1}, {0, 1}, {0, 1, 2}})->Iterations(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Throughput)
    ->ArgsProduct({{1024}, {0, 1}, {0, 1}, {0, 1, 2}})->Iterations(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Throughput)
    ->ArgsProduct({{65536}, {0, 1}, {0}, {0, 1, 2}})->Iterations(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
