/* Participants over the shared-memory transport: two processes (the parent writes, a forked
 * child reads) with user data over shared memory only, a reader killed and started again, and
 * two participants of one process whose peer reaches them over both paths. Segment names carry a
 * prefix unique to the run, and the run checks that none is left behind. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "netio/netio_shmem.h"
#include "rtps/rtps_participant.h"
#include "rtps_counter_samples.h"
#include "rtps_forked_child.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"
#include "rtps_match_waiter.h"
#include "rtps_pipe_bytes.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

using testsupport::MatchWaiter;
using testsupport::Child;
using testsupport::forkChild;
using testsupport::keyFor;
using testsupport::payloadFor;
using testsupport::readByte;
using testsupport::valueOf;
using testsupport::writeByte;

constexpr auto kWait = 240s;

/* Fixed when the program starts, so that forked children share it. */
const std::string g_runPrefix = [] {
    std::random_device rd;
    return "rdvtest" + std::to_string(::getpid()) + "r" + std::to_string(rd() % 100000);
}();

const std::string &runPrefix() { return g_runPrefix; }

/* Segments of this run still in /dev/shm. */
int segmentsLeft()
{
    int count = 0;
    if (DIR *dir = ::opendir("/dev/shm")) {
        const std::string start = runPrefix() + "_";
        while (dirent *entry = ::readdir(dir)) {
            count += std::strncmp(entry->d_name, start.c_str(), start.size()) == 0 ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count;
}

/* Segments of this run, other than `own`, that a process still holds (their lock is taken
 * exclusively: by their owner, or by the system while it tears a killed owner down). */
int segmentsHeldBesides(const std::vector<std::string> &own)
{
    int held = 0;
    if (DIR *dir = ::opendir("/dev/shm")) {
        const std::string start = runPrefix() + "_";
        while (dirent *entry = ::readdir(dir)) {
            const std::string name = std::string("/") + entry->d_name;
            if (std::strncmp(entry->d_name, start.c_str(), start.size()) != 0 ||
                std::find(own.begin(), own.end(), name) != own.end()) {
                continue;
            }
            const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
            if (fd < 0) {
                continue;  // removed meanwhile
            }
            if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
                ::flock(fd, LOCK_UN);
            } else {
                ++held;
            }
            ::close(fd);
        }
        ::closedir(dir);
    }
    return held;
}

ParticipantConfig shmemConfig(int32_t domain)
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(domain);
    config.shmem = true;
    config.shmemProperty.segmentPrefix = runPrefix();
    config.userDataOverUdp = false;
    return config;
}

/* Checks samples as they arrive: from the first one on, sequence numbers and values go up by one
 * with the matching key, nothing twice, nothing missing. `first` is the sequence number the first
 * sample must have, 0 for any (a reader that joins late). */
class Checker : public ReaderListener {
public:
    Checker(uint32_t keys, uint32_t first) : keys_(keys), next_(first) {}
    void onSample(const Sample &s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto sn = static_cast<uint32_t>(s.sn);
        if (next_ == 0) {
            next_ = sn;
        }
        if (!bad_ && (sn != next_ || valueOf(s) != sn || !s.hasKeyHash || s.keyHash != keyFor(sn % keys_))) {
            bad_ = true;
            why_ = "sample " + std::to_string(sn) + " where " + std::to_string(next_) + " was due";
        }
        next_ = sn + 1;
        ++count_;
        cv_.notify_all();
    }
    void onSamplesLost(const Guid &, uint64_t lost) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bad_) {
            why_ = std::to_string(lost) + " samples lost after " + std::to_string(count_);
        }
        bad_ = true;
    }
    std::string why()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return why_.empty() ? std::to_string(count_) + " samples" : why_;
    }
    /* True once n samples came, all of them right. */
    bool waitFor(uint32_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return count_ >= n || bad_; }) && !bad_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint32_t keys_;
    uint32_t next_;
    uint32_t count_ = 0;
    bool bad_ = false;
    std::string why_;
};

netio::Transport *transportOfKind(Participant &participant, int32_t kind)
{
    for (auto *t : participant.transports()) {
        if (t->kind() == kind) {
            return t;
        }
    }
    return nullptr;
}

/* The topic every test here uses. */
ReaderConfig counterReaderConfig()
{
    ReaderConfig rc;
    rc.topicName = "Counter";
    rc.typeName = "CounterType";
    return rc;
}

/* A reliable keep-all writer of the topic that tells `matched` of its matches. */
WriterConfig counterWriterConfig(MatchListener *matched)
{
    WriterConfig wc;
    wc.topicName = "Counter";
    wc.typeName = "CounterType";
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.heartbeatPeriod = 20ms;
    wc.matchListener = matched;
    return wc;
}

/* Writes samples 1 to `count` over `keys` instances; a fatal failure at the first refused write. */
void writeCounter(Writer &writer, uint32_t count, uint32_t keys)
{
    for (uint32_t i = 1; i <= count; ++i) {
        const auto payload = payloadFor(i);
        const KeyHash key = keyFor(i % keys);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer.write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 30s));
    }
}

/* The body of a forked reader: tells the parent 'R' once its reader is there, 'Y' when
 * `checker` took `count` samples as it expects them ('N' when not), and ends on the parent's
 * next byte. */
template <typename SampleChecker>
int readInChild(int fromParent, int toParent, const ParticipantConfig &config, SampleChecker &checker, uint32_t count,
                const char *name)
{
    auto participant = Participant::create(config);
    if (participant == nullptr) {
        return 2;
    }
    auto reader = participant->createReader(counterReaderConfig(), &checker);
    writeByte(toParent, 'R');
    const bool ok = checker.waitFor(count, kWait);
    if (!ok) {
        std::fprintf(stderr, "reader child (%s): %s\n", name, checker.why().c_str());
    }
    writeByte(toParent, ok ? 'Y' : 'N');
    readByte(fromParent, kWait);
    reader.reset();
    return ok ? 0 : 1;
}

/* A reader child: reads `count` samples (first sequence number `first`, 0 for any), reports
 * 'Y' or 'N', then stays until the parent says so. With `waitForGo`, it starts only when the
 * parent sends 'G' (children are forked while the parent has no threads yet). */
Child readerChild(int32_t domain, uint32_t count, uint32_t first, uint32_t keys, bool waitForGo = false)
{
    return forkChild([=](int fromParent, int toParent) {
        if (waitForGo && readByte(fromParent, kWait) != 'G') {
            return 3;
        }
        Checker checker(keys, first);
        return readInChild(fromParent, toParent, shmemConfig(domain), checker, count, "counter");
    });
}

}  // namespace

TEST(SharedMemory, TwoProcessesExchangeHundredThousandReliableKeyedSamplesOverSharedMemoryOnly)
{
    const int32_t domain = testsupport::processDomain();
    constexpr uint32_t kCount = 100000;
    constexpr uint32_t kKeys = 16;
    Child child = readerChild(domain, kCount, 1, kKeys);
    ASSERT_GT(child.pid, 0);
    {
        MatchWaiter matched;
        auto participant = Participant::create(shmemConfig(domain));
        ASSERT_NE(nullptr, participant);
        WriterConfig wc = counterWriterConfig(&matched);
        wc.maxSamples = 2000;
        auto writer = participant->createWriter(wc);
        ASSERT_TRUE(matched.wait(30s));
        auto *udp = transportOfKind(*participant, netio::kLocatorKindUdpv4);
        auto *shmem = transportOfKind(*participant, netio::kLocatorKindShmem);
        ASSERT_TRUE(udp != nullptr && shmem != nullptr);
        const uint64_t udpBefore = udp->statistics().bytesSent;
        const auto started = std::chrono::steady_clock::now();
        uint32_t written = 0;
        for (uint32_t i = 1; i <= kCount; ++i) {
            const auto payload = payloadFor(i);
            const KeyHash key = keyFor(i % kKeys);
            if (writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 30s) !=
                VOX_RETCODE_OK) {
                break;
            }
            written = i;
        }
        const auto stats = shmem->statistics();
        EXPECT_EQ(written, kCount) << "shared memory: " << stats.datagramsSent << " sent, " << stats.sendFailures
                                   << " failed, " << stats.datagramsReceived << " received";
        EXPECT_TRUE(written == kCount && writer->waitForAcknowledgments(kWait));
        EXPECT_EQ('R', readByte(child.fromChild, kWait));
        EXPECT_EQ('Y', readByte(child.fromChild, kWait));
        EXPECT_GE(shmem->statistics().bytesSent, kCount * 16u);  // at least every payload
        /* The samples went over shared memory (over UDP they would be more than a megabyte); UDP
         * carried the participant announcements, to ten ports every 200 ms however long the run
         * took (a few hundred bytes each), and a few other messages. */
        const auto seconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() /
                1000.0;
        const auto announcements = static_cast<uint64_t>(10 * (seconds / 0.2 + 1));
        EXPECT_LT(udp->statistics().bytesSent - udpBefore, 65536u + 400u * announcements) << "in " << seconds << " s";
        writeByte(child.toChild, 'X');
        EXPECT_EQ(0, child.finish());
        writer.reset();
    }
    EXPECT_EQ(segmentsLeft(), 0);
}

TEST(SharedMemory, AReaderKilledMidRunIsReplacedAndTheNewOneReadsOn)
{
    const int32_t domain = testsupport::processDomain();
    constexpr uint32_t kKeys = 8;
    /* Both readers are forked before this process starts a thread. */
    Child first = readerChild(domain, 500, 0, kKeys);
    Child second = readerChild(domain, 500, 0, kKeys, true);
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(second.pid, 0);
    {
        auto participant = Participant::create(shmemConfig(domain));
        ASSERT_NE(nullptr, participant);
        WriterConfig wc;
        wc.topicName = "Counter";
        wc.typeName = "CounterType";
        /* Keep-last, so that the killed reader never holds the writer up; deep enough that a
         * reader stalled for seconds on a loaded machine still finds every sample it is owed
         * (a replaced sample would count as lost). */
        wc.qos.history = vox::disc::HistoryKind::KeepLast;
        wc.qos.historyDepth = 4096;
        wc.heartbeatPeriod = 20ms;
        auto writer = participant->createWriter(wc);
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> written{0};
        std::thread pump([&] {
            for (uint32_t i = 1; !stop.load() && i < 10000000; ++i) {
                const auto payload = payloadFor(i);
                const KeyHash key = keyFor(i % kKeys);
                writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s);
                written.store(i);
                std::this_thread::sleep_for(200us);
            }
        });
        /* The first reader gets going, then dies without any cleanup. */
        EXPECT_EQ('R', readByte(first.fromChild, kWait));
        EXPECT_EQ('Y', readByte(first.fromChild, kWait));
        ::kill(first.pid, SIGKILL);
        bool timedOut = false;
        testsupport::reapChild(first.pid, 30s, &timedOut);
        ::close(first.toChild);
        ::close(first.fromChild);
        /* The killed reader's segments are let go by the system as it tears the process down,
         * which was seen to end a moment after the process was reaped: held then, they kept
         * the replacement off their index, and it left them behind. It starts once nothing but
         * this process holds a segment of the run (bounded). */
        const ParticipantConfig ownConfig = shmemConfig(domain);
        const int32_t ownIndex = participant->participantIndex();
        const std::vector<std::string> own = {
                vox::netio::shm::segmentName(
                        runPrefix(), static_cast<uint32_t>(vox::netio::metatrafficUnicastPort(ownConfig.ports, domain,
                                                                                              ownIndex))),
                vox::netio::shm::segmentName(
                        runPrefix(), static_cast<uint32_t>(vox::netio::userUnicastPort(ownConfig.ports, domain, ownIndex)))};
        EXPECT_TRUE(testsupport::waitUntil([&] { return segmentsHeldBesides(own) == 0; }, 30s, 2ms));
        /* The second one (on the index the first left, its segments reclaimed) reads on. */
        writeByte(second.toChild, 'G');
        EXPECT_EQ('R', readByte(second.fromChild, kWait));
        EXPECT_EQ('Y', readByte(second.fromChild, kWait));
        writeByte(second.toChild, 'X');
        EXPECT_EQ(0, second.finish());
        stop.store(true);
        pump.join();
        EXPECT_GT(written.load(), 1000u);
    }
    EXPECT_EQ(segmentsLeft(), 0);
}

TEST(SharedMemory, APeerReachableOverBothPathsGetsEachSampleOnceAndOthersStayOnUdp)
{
    const int32_t domain = testsupport::processDomain();
    /* Both announce UDP and shared-memory user locators; a third participant has no shared
     * memory and is reached over UDP. */
    ParticipantConfig both = shmemConfig(domain);
    both.userDataOverUdp = true;
    ParticipantConfig udpOnly = both;
    udpOnly.shmem = false;
    Checker sharedChecker(4, 1);
    Checker udpChecker(4, 1);
    auto writerSide = Participant::create(both);
    auto sharedSide = Participant::create(both);
    auto udpSide = Participant::create(udpOnly);
    ASSERT_TRUE(writerSide && sharedSide && udpSide);
    const ReaderConfig rc = counterReaderConfig();
    auto sharedReader = sharedSide->createReader(rc, &sharedChecker);
    auto udpReader = udpSide->createReader(rc, &udpChecker);
    testsupport::Matches matched;
    auto writer = writerSide->createWriter(counterWriterConfig(&matched));
    ASSERT_TRUE(matched.waitMatched(30s, 2));
    constexpr uint32_t kCount = 2000;
    ASSERT_NO_FATAL_FAILURE(writeCounter(*writer, kCount, 4));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    EXPECT_TRUE(sharedChecker.waitFor(kCount, kWait)) << sharedChecker.why();
    EXPECT_TRUE(udpChecker.waitFor(kCount, kWait)) << udpChecker.why();
    /* What the shared-memory peer received came through shared memory. */
    auto *sharedMemory = transportOfKind(*sharedSide, netio::kLocatorKindShmem);
    ASSERT_NE(sharedMemory, nullptr);
    EXPECT_GE(sharedMemory->statistics().bytesReceived, kCount * 16u);
    /* The UDP-only peer's view of the writer side keeps no shared-memory locator. */
    for (const auto &remote : udpSide->remoteParticipants()) {
        for (const auto &l : remote.defaultUnicast) {
            EXPECT_NE(l.kind, netio::kLocatorKindShmem);
        }
    }
    writer.reset();
    sharedReader.reset();
    udpReader.reset();
    writerSide.reset();
    sharedSide.reset();
    udpSide.reset();
    EXPECT_EQ(segmentsLeft(), 0);
}

TEST(IntraProcess, TwoParticipantsOfOneProcessExchangeSamplesInMemory)
{
    const int32_t domain = testsupport::processDomain();
    ParticipantConfig config = shmemConfig(domain);
    config.intra = true;
    Checker checker(4, 1);
    auto writerSide = Participant::create(config);
    auto readerSide = Participant::create(config);
    ASSERT_TRUE(writerSide && readerSide);
    const ReaderConfig rc = counterReaderConfig();
    auto reader = readerSide->createReader(rc, &checker);
    testsupport::Matches matched;
    auto writer = writerSide->createWriter(counterWriterConfig(&matched));
    ASSERT_TRUE(matched.waitMatched(30s, 1));
    constexpr uint32_t kCount = 5000;
    ASSERT_NO_FATAL_FAILURE(writeCounter(*writer, kCount, 4));
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    EXPECT_TRUE(checker.waitFor(kCount, kWait)) << checker.why();
    auto *intra = transportOfKind(*readerSide, netio::kLocatorKindIntra);
    auto *shared = transportOfKind(*readerSide, netio::kLocatorKindShmem);
    ASSERT_TRUE(intra != nullptr && shared != nullptr);
    EXPECT_GE(intra->statistics().bytesReceived, kCount * 16u);
    EXPECT_EQ(shared->statistics().bytesReceived, 0u);
    writer.reset();
    reader.reset();
    writerSide.reset();
    readerSide.reset();
    EXPECT_EQ(segmentsLeft(), 0);
}

namespace {

/* A large sample: the encapsulation header, its number at offset 4, then octets that depend on
 * the number and the offset, so that a fragment out of place or a stale slot shows. */
std::vector<uint8_t> largePayload(uint32_t value, std::size_t size)
{
    std::vector<uint8_t> payload(size);
    payload[1] = 0x01;
    std::memcpy(payload.data() + 4, &value, 4);
    for (std::size_t i = 8; i < size; ++i) {
        payload[i] = static_cast<uint8_t>(i * 7 + value * 13);
    }
    return payload;
}

/* Takes `count` large samples of `size` octets, numbered from 1, each intact and in order. */
class LargeChecker : public ReaderListener {
public:
    explicit LargeChecker(std::size_t size) : size_(size) {}
    void onSample(const Sample &s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t value = valueOf(s);
        if (!bad_ && (value != count_ + 1 || s.payload != largePayload(value, size_))) {
            bad_ = true;
            why_ = "sample " + std::to_string(count_ + 1) + ": " + std::to_string(s.payload.size()) +
                   " octets numbered " + std::to_string(value);
        }
        ++count_;
        cv_.notify_all();
    }
    void onSamplesLost(const Guid &, uint64_t lost) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bad_) {
            why_ = std::to_string(lost) + " samples lost after " + std::to_string(count_);
        }
        bad_ = true;
        cv_.notify_all();
    }
    bool waitFor(uint32_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return count_ >= n || bad_; }) && !bad_;
    }
    std::string why()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return why_.empty() ? std::to_string(count_) + " samples" : why_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t size_;
    uint32_t count_ = 0;
    bool bad_ = false;
    std::string why_;
};

/* Writes large samples 1 to `count` of `size` octets; a fatal failure at the first refused write. */
void writeLargeSamples(Writer &writer, std::size_t size, uint32_t count)
{
    for (uint32_t n = 1; n <= count; ++n) {
        const auto payload = largePayload(n, size);
        const KeyHash key = keyFor(0);
        ASSERT_EQ(VOX_RETCODE_OK, writer.write(payload.data(), payload.size(), &key, ChangeKind::Alive,
                                               VOXNtpTime{1, 0}, 30s));
    }
}

struct LargeSampleCase {
    const char *name;
    std::size_t sampleSize;
    /* The reader's largest shared-memory message (0: the default). */
    uint32_t readerMessageSizeMax;
    bool fragmented;
};

}  // namespace

TEST(SharedMemory, LargeSamplesGoWholeWhereTheReadersSegmentTakesThemAndArriveIntact)
{
    const int32_t domain = testsupport::processDomain();
    /* A 64 KiB sample (with its header, more than a UDP datagram takes) fits the default slots
     * with their headroom; a 1 MiB one goes in fragments through them, and whole to a reader
     * whose slots take it. */
    const LargeSampleCase cases[] = {
            {"64 KiB, default slots", 65536 + 8, 0, false},
            {"1 MiB, default slots", (1u << 20) + 8, 0, true},
            {"1 MiB, slots of 2 MiB", (1u << 20) + 8, 2u << 20, false},
    };
    constexpr uint32_t kCount = 12;
    /* Every reader is forked before this process starts a thread; each starts on 'G'. */
    std::vector<Child> children;
    for (const LargeSampleCase &c : cases) {
        children.push_back(forkChild([=](int fromParent, int toParent) {
            if (readByte(fromParent, kWait) != 'G') {
                return 3;
            }
            ParticipantConfig config = shmemConfig(domain);
            if (c.readerMessageSizeMax != 0) {
                config.shmemProperty.geometry.slotSize = c.readerMessageSizeMax;
                config.shmemProperty.geometry.slotCount = 4;
            }
            LargeChecker checker(c.sampleSize);
            return readInChild(fromParent, toParent, config, checker, kCount, c.name);
        }));
        ASSERT_GT(children.back().pid, 0);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LargeSampleCase &c = cases[i];
        Child &child = children[i];
        SCOPED_TRACE(c.name);
        writeByte(child.toChild, 'G');
        {
            MatchWaiter matched;
            auto participant = Participant::create(shmemConfig(domain));
            ASSERT_NE(nullptr, participant);
            auto writer = participant->createWriter(counterWriterConfig(&matched));
            ASSERT_TRUE(matched.wait(30s));
            EXPECT_EQ('R', readByte(child.fromChild, kWait));
            auto *udp = transportOfKind(*participant, netio::kLocatorKindUdpv4);
            ASSERT_NE(udp, nullptr);
            const uint64_t udpBefore = udp->statistics().bytesSent;
            const auto started = std::chrono::steady_clock::now();
            ASSERT_NO_FATAL_FAILURE(writeLargeSamples(*writer, c.sampleSize, kCount));
            EXPECT_TRUE(writer->waitForAcknowledgments(kWait));
            EXPECT_EQ('Y', readByte(child.fromChild, kWait));
            const WriterStatistics stats = writer->statistics();
            if (c.fragmented) {
                EXPECT_GE(stats.fragmentsSent, kCount * 2u);
            } else {
                EXPECT_EQ(stats.fragmentsSent + stats.fragmentsRepaired, 0u);
            }
            /* No sample went over UDP: it carried the participant announcements, to ten ports
             * every 200 ms however long the run took (a few hundred bytes each), and a few other
             * messages; the samples would have been more than 700 KB. */
            const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started).count() / 1000.0;
            const auto announcements = static_cast<uint64_t>(10 * (seconds / 0.2 + 1));
            EXPECT_LT(udp->statistics().bytesSent - udpBefore, 65536u + 400u * announcements) << "in " << seconds << " s";
            writeByte(child.toChild, 'X');
            EXPECT_EQ(0, child.finish());
            writer.reset();
        }
    }
    EXPECT_EQ(segmentsLeft(), 0);
}

/* A segment takes a whole message, so a keep-all stream over shared memory alone is held to the
 * rules of a link that carries the largest message in one frame (as loopback UDP is): its
 * heartbeats ride along every half of the flight limit's octets, not every quarter of a UDP
 * socket buffer. Each heartbeat draws an acknowledgment, and each of those wakes the writer's
 * receive thread: a stream of 1 KiB samples asked twice as often before. */
TEST(SharedMemory, AKeepAllStreamAsksForAcknowledgmentsPerHalfOfItsFlightLimit)
{
    const int32_t domain = testsupport::processDomain();
    constexpr std::size_t kSize = 1024 + 8;
    constexpr uint32_t kCount = 3072;
    constexpr std::size_t kFlightBytes = 64 * 1024;
    Child child = forkChild([=](int fromParent, int toParent) {
        LargeChecker checker(kSize);
        return readInChild(fromParent, toParent, shmemConfig(domain), checker, kCount, "1 KiB stream");
    });
    ASSERT_GT(child.pid, 0);
    {
        MatchWaiter matched;
        /* A reader that is not scheduled for a while (a loaded machine) lets its queue fill; a
         * send that waited the default 100 ms for room drops the message, and each loss draws
         * a request, a repair and a heartbeat with it, as many as the machine's stalls. The
         * writer waits for room instead, so that only the stream's own heartbeats are counted. */
        ParticipantConfig config = shmemConfig(domain);
        config.shmemProperty.sendWaitMs = 60000;
        auto participant = Participant::create(config);
        ASSERT_NE(nullptr, participant);
        WriterConfig wc = counterWriterConfig(&matched);
        wc.maxSamples = 4096;
        wc.flightBytes = kFlightBytes;
        wc.heartbeatPeriod = 30s;  // only what rides along the data is counted
        auto writer = participant->createWriter(wc);
        ASSERT_TRUE(matched.wait(30s));
        EXPECT_EQ('R', readByte(child.fromChild, kWait));
        ASSERT_NO_FATAL_FAILURE(writeLargeSamples(*writer, kSize, kCount));
        EXPECT_TRUE(writer->waitForAcknowledgments(kWait));
        EXPECT_EQ('Y', readByte(child.fromChild, kWait));
        /* Half of the flight limit is 31 samples of this size, a quarter 15: about 100 heartbeats
         * for the stream against about 200, and a few more (the first data's, the wait's). */
        const WriterStatistics stats = writer->statistics();
        EXPECT_LT(stats.heartbeatsSent, kCount * kSize / (kFlightBytes * 3 / 8));
        EXPECT_GE(stats.heartbeatsSent, kCount * kSize / (kFlightBytes / 2));
        writeByte(child.toChild, 'X');
        EXPECT_EQ(0, child.finish());
        writer.reset();
    }
    EXPECT_EQ(segmentsLeft(), 0);
}
