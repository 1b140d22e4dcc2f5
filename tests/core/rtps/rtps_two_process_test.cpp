/* Two processes on loopback: the parent writes, a forked child reads. Each process sets up its
 * participant after the fork, so the child starts with no engine thread of the parent. */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps_counter_samples.h"
#include "rtps_forked_child.h"
#include "rtps_loopback_config.h"
#include "rtps_match_waiter.h"
#include "rtps_pipe_bytes.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

// The tests here send counted samples from a parent process to a forked child, which judges them
// and sends its verdict back as a byte and as its exit code. Checker compares each sample with a
// running count as it arrives, while Collector stores the values for comparison afterwards.
// Listener callbacks update these objects under a mutex and wake the child's waiting thread. Bytes
// over the pipes order the steps: the child reports 'Y' or 'N', then keeps its reader until the
// parent releases it with 'X'.
ParticipantConfig loopbackConfig(int32_t domain)
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(domain);
    config.udpv4Property.receiveSocketBufferSize = 8 << 20;
    config.udpv4Property.sendSocketBufferSize = 4 << 20;
    return config;
}

using testsupport::Child;
using testsupport::forkChild;
using testsupport::keyFor;
using testsupport::payloadFor;
using testsupport::readByte;
using testsupport::valueOf;
using testsupport::writeByte;

/* Checks what the child received as it arrives: one writer, sequence numbers 1, 2, ... with
 * the matching value and key, nothing twice, nothing missing. */
class Checker : public ReaderListener {
public:
    explicit Checker(uint32_t keys) : keys_(keys) {}
    void onSample(const Sample &s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t expected = count_ + 1;
        // The expected value follows from the count alone, so a gap, a repeat or a swap shows at
        // once. With 16 keys, the 17th sample must have sequence number 17, value 17 and the key
        // for 17 % 16 = 1.
        if (static_cast<uint32_t>(s.sn) != expected || valueOf(s) != expected || !s.hasKeyHash ||
            s.keyHash != keyFor(expected % keys_)) {
            bad_ = true;
        }
        // A wrong sample counts too, so waitFor still reaches its total and reports the failure
        // through bad_.
        ++count_;
        cv_.notify_all();
    }
    // bad_ is never cleared, so one reported loss fails the run even if the count is reached
    // later.
    void onSamplesLost(const Guid &, uint64_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bad_ = true;
    }
    bool waitFor(uint32_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait ends at n or more, and the exact comparison then rejects a surplus already
        // counted.
        return cv_.wait_for(lock, timeout, [&] { return count_ >= n; }) && !bad_ && count_ == n;
    }
    std::vector<uint32_t> values;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint32_t keys_;
    uint32_t count_ = 0;
    bool bad_ = false;
};

class Collector : public ReaderListener {
public:
    void onSample(const Sample &s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(valueOf(s));
        cv_.notify_all();
    }
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return values_.size() >= n; });
    }
    // Returns a copy made under the lock, so the caller can walk it while onSample goes on
    // appending.
    std::vector<uint32_t> values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<uint32_t> values_;
};

using testsupport::MatchWaiter;

constexpr auto kWait = 240s;

}  // namespace

TEST(TwoProcesses, HundredThousandReliableKeyedSamplesWithTenPercentLoss)
{
    // Taken before the fork, so both processes join the same domain.
    const int32_t domain = testsupport::processDomain();
    constexpr uint32_t kCount = 100000;
    constexpr uint32_t kKeys = 16;
    Child child = forkChild([&](int fromParent, int toParent) {
        // Declared before the participant and so destroyed after it, since the reader reports to
        // this listener.
        Checker checker(kKeys);
        auto participant = Participant::create(loopbackConfig(domain));
        if (participant == nullptr) {
            return 2;
        }
        // 100 permille is 10 percent. The parent sets the same on its own transport.
        netio::setUdpDropPermille(participant->transports()[0], 100);
        ReaderConfig rc;
        rc.topicName = "Counter";
        rc.typeName = "CounterType";
        auto reader = participant->createReader(rc, &checker);
        const bool ok = checker.waitFor(kCount, kWait);
        writeByte(toParent, ok ? 'Y' : 'N');
        readByte(fromParent, kWait);  // stay until the writer has its acknowledgments
        reader.reset();
        return ok ? 0 : 1;
    });
    ASSERT_GT(child.pid, 0);

    MatchWaiter matched;
    auto participant = Participant::create(loopbackConfig(domain));
    ASSERT_NE(nullptr, participant);
    netio::setUdpDropPermille(participant->transports()[0], 100);
    WriterConfig wc;
    wc.topicName = "Counter";
    wc.typeName = "CounterType";
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    // Far fewer than the 100000 samples sent, so the run cannot rest on a history that holds them
    // all.
    wc.maxSamples = 2000;
    wc.heartbeatPeriod = 20ms;
    wc.matchListener = &matched;
    auto writer = participant->createWriter(wc);
    // Checker wants sequence number 1 first, so nothing is written until the reader is matched.
    ASSERT_TRUE(matched.wait(30s));
    for (uint32_t i = 1; i <= kCount; ++i) {
        const auto payload = payloadFor(i);
        const KeyHash key = keyFor(i % kKeys);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 30s));
    }
    // Must come before the 'X' below, which lets the child drop its reader.
    EXPECT_TRUE(writer->waitForAcknowledgments(kWait));
    EXPECT_EQ('Y', readByte(child.fromChild, kWait));
    writeByte(child.toChild, 'X');
    EXPECT_EQ(0, child.finish());
    writer.reset();
}

TEST(TwoProcesses, LateReaderGetsTheTransientLocalHistory)
{
    const int32_t domain = testsupport::processDomain();
    constexpr uint32_t kInstances = 20;
    Child child = forkChild([&](int fromParent, int toParent) {
        // Blocking before the participant exists is what makes this reader late.
        if (readByte(fromParent, kWait) != 'W') {  // the writer has written its history
            return 3;
        }
        Collector collector;
        auto participant = Participant::create(loopbackConfig(domain));
        if (participant == nullptr) {
            return 2;
        }
        ReaderConfig rc;
        rc.topicName = "State";
        rc.typeName = "StateType";
        rc.qos.durability = disc::DurabilityKind::TransientLocal;
        auto reader = participant->createReader(rc, &collector);
        bool ok = collector.waitFor(kInstances, kWait);
        // waitFor returns as soon as 20 values are in. The pause gives surplus samples, such as
        // older updates, time to arrive and fail the size check.
        std::this_thread::sleep_for(200ms);
        const auto values = collector.values();
        ok = ok && values.size() == kInstances;
        // Testing ok first keeps the index in range, as it is true only when exactly 20 values
        // came.
        for (uint32_t i = 0; ok && i < kInstances; ++i) {
            ok = values[i] == 400 + i;  // the last update of each instance, in write order
        }
        writeByte(toParent, ok ? 'Y' : 'N');
        readByte(fromParent, kWait);
        reader.reset();
        return ok ? 0 : 1;
    });
    ASSERT_GT(child.pid, 0);

    auto participant = Participant::create(loopbackConfig(domain));
    ASSERT_NE(nullptr, participant);
    WriterConfig wc;
    wc.topicName = "State";
    wc.typeName = "StateType";
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    // Of the 100 writes, only the last for each instance should remain: round 4 gives 4 * 100 +
    // instance, so 400 to 419.
    wc.qos.historyDepth = 1;
    wc.heartbeatPeriod = 20ms;
    auto writer = participant->createWriter(wc);
    for (uint32_t round = 0; round < 5; ++round) {
        for (uint32_t instance = 0; instance < kInstances; ++instance) {
            const auto payload = payloadFor(round * 100 + instance);
            const KeyHash key = keyFor(instance);
            ASSERT_EQ(VOX_RETCODE_OK,
                      writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
        }
    }
    writeByte(child.toChild, 'W');
    EXPECT_EQ('Y', readByte(child.fromChild, kWait));
    writeByte(child.toChild, 'X');
    EXPECT_EQ(0, child.finish());
    writer.reset();
}
