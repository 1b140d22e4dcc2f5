/* A reliable reader whose listener refuses samples for want of room: nothing is acknowledged
 * past a refused sample, the writer repairs it once room is made, and a keep-all writer blocks
 * meanwhile instead of losing data. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

/* A history of at most `capacity` samples that refuses the rest, emptied slowly by take(). */
class BoundedHistory : public ReaderListener {
public:
    explicit BoundedHistory(std::size_t capacity) : capacity_(capacity) {}

    void onSample(const Sample &sample) override { (void)offerSample(sample); }
    bool offerSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (held_.size() >= capacity_) {
            ++refusals_;
            return false;
        }
        held_.push_back(sample.sn);
        return true;
    }
    void onSamplesLost(const Guid &, uint64_t count) override { lost_ += count; }

    /* Takes what is held; false when nothing was. */
    bool take(std::vector<SequenceNumber> *out)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        out->insert(out->end(), held_.begin(), held_.end());
        held_.clear();
        return true;
    }
    uint64_t refusals()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return refusals_;
    }
    std::atomic<uint64_t> lost_{0};

private:
    std::mutex mutex_;
    std::size_t capacity_;
    std::deque<SequenceNumber> held_;
    uint64_t refusals_ = 0;
};

std::vector<uint8_t> payloadFor(uint32_t value)
{
    std::vector<uint8_t> payload(8, 0);
    payload[1] = 0x01;
    std::memcpy(payload.data() + 4, &value, 4);
    return payload;
}

const VOXNtpTime kNow{1000, 0};

/* Two participants of this process: a keep-all writer of the first (10 ms heartbeats; at most
 * `maxSamples` kept when given) matched with a reader of the second whose samples go to
 * `listener`, which must outlive it. */
struct MatchedPair {
    std::unique_ptr<Participant> a, b;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Reader> reader;
};

void matchPair(ReaderListener *listener, int32_t maxSamples, MatchedPair *out)
{
    out->a = Participant::create(testsupport::isolatedParticipantConfig());
    out->b = Participant::create(testsupport::isolatedParticipantConfig());
    ASSERT_NE(nullptr, out->a);
    ASSERT_NE(nullptr, out->b);
    WriterConfig wc;
    wc.qos.history = disc::HistoryKind::KeepAll;
    if (maxSamples > 0) {
        wc.maxSamples = maxSamples;
    }
    wc.heartbeatPeriod = 10ms;
    out->writer = out->a->createWriter(wc);
    out->reader = out->b->createReader(ReaderConfig{}, listener);
    ASSERT_NE(nullptr, out->writer);
    ASSERT_NE(nullptr, out->reader);
    out->writer->matchReader(out->reader->guid(), out->b->defaultUnicastLocators(), true);
    out->reader->matchWriter(out->writer->guid(), out->a->defaultUnicastLocators(), true);
}

struct Case {
    const char *name;
    bool nudge;       // the consumer asks for repairs after each take
};

}  // namespace

TEST(ReaderBackPressure, SlowKeepAllReaderLosesNothingAndKeepsOrder)
{
    const Case cases[] = {
            {"repairs asked for when room is made", true},
            {"repairs at the writer's heartbeats only", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoundedHistory history(3);
        MatchedPair pair;
        ASSERT_NO_FATAL_FAILURE(matchPair(&history, 8, &pair));
        const std::shared_ptr<Writer> &writer = pair.writer;
        const std::shared_ptr<Reader> &reader = pair.reader;

        constexpr uint32_t kCount = 60;
        std::vector<SequenceNumber> taken;
        std::thread consumer([&] {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (taken.size() < kCount && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(2ms);
                if (history.take(&taken) && c.nudge) {
                    reader->requestRepairs();
                }
            }
        });
        for (uint32_t i = 1; i <= kCount; ++i) {
            const auto payload = payloadFor(i);
            ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                                    kNow, 30s));
        }
        consumer.join();
        ASSERT_EQ(kCount, taken.size());
        for (uint32_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(i + 1, taken[i]) << "at " << i;
        }
        EXPECT_EQ(0u, history.lost_.load());
        EXPECT_GT(history.refusals(), 0u) << "the history never filled: the test proves nothing";
        EXPECT_TRUE(writer->waitForAcknowledgments(30s));
    }
}

TEST(ReaderBackPressure, RefusedSampleIsNotAcknowledged)
{
    BoundedHistory history(2);
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(matchPair(&history, 4, &pair));
    const std::shared_ptr<Writer> &writer = pair.writer;
    /* The reader holds 1 and 2 and refuses the rest: the writer drops the two acknowledged
     * changes and then holds 3 to 6, which stay unacknowledged, so a seventh write times out. */
    for (uint32_t i = 1; i <= 6; ++i) {
        const auto payload = payloadFor(i);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 5s));
    }
    EXPECT_FALSE(writer->waitForAcknowledgments(300ms));
    const auto payload = payloadFor(7);
    EXPECT_EQ(VOX_RETCODE_TIMEOUT,
              writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 200ms));
    std::vector<SequenceNumber> taken;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (taken.size() < 6 && std::chrono::steady_clock::now() < deadline) {
        history.take(&taken);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ((std::vector<SequenceNumber>{1, 2, 3, 4, 5, 6}), taken);
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
}

namespace {

/* A listener that leaves work to the end of each received message and checks that every sample
 * it deferred is followed by the end call, on the thread that delivered it. */
class DeferringListener : public ReaderListener {
public:
    void onSample(const Sample &sample) override { (void)offerSample(sample); }
    bool offerSample(const Sample &) override
    {
        const bool deferred = deferDeliveryEnd(this);
        std::lock_guard<std::mutex> lock(mutex_);
        ++received_;
        if (deferred) {
            ++open_;
            owner_ = std::this_thread::get_id();
        } else {
            ++immediate_;
        }
        return true;
    }
    void onDeliveryEnd() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ends_;
        if (open_ > 0 && owner_ == std::this_thread::get_id()) {
            closed_ += open_;
            open_ = 0;
        }
    }
    uint64_t received_ = 0, immediate_ = 0, open_ = 0, closed_ = 0, ends_ = 0;
    std::thread::id owner_;
    std::mutex mutex_;
};

}  // namespace

/* Samples handed over while a receive thread handles a message can leave work to its end: the end
 * comes once per message for every sample that asked, and nothing is deferred outside a delivery
 * or for another listener. */
TEST(ReaderDeliveryEnd, DeferredWorkEndsWithTheMessage)
{
    DeferringListener other;
    EXPECT_FALSE(deferDeliveryEnd(&other));  // no message handled on this thread
    EXPECT_FALSE(deferDeliveryEnd(nullptr));

    DeferringListener listener;
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(matchPair(&listener, 0, &pair));
    const std::shared_ptr<Writer> &writer = pair.writer;
    constexpr uint32_t kCount = 200;
    for (uint32_t i = 1; i <= kCount; ++i) {
        const auto payload = payloadFor(i);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 5s));
    }
    ASSERT_TRUE(writer->waitForAcknowledgments(20s));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(listener.mutex_);
            if ((listener.received_ == kCount && listener.open_ == 0) || std::chrono::steady_clock::now() > deadline) {
                break;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard<std::mutex> lock(listener.mutex_);
    EXPECT_EQ(kCount, listener.received_);
    EXPECT_EQ(0u, listener.immediate_);  // every sample came with a received message
    EXPECT_EQ(0u, listener.open_);
    EXPECT_EQ(kCount, listener.closed_);
    EXPECT_GE(listener.ends_, 1u);
    EXPECT_LE(listener.ends_, kCount);
}

namespace {

/* Checks, for every sample the reader's direct delivery hands over, that what it says of the
 * thread (handling a received message or not) is what deferDeliveryEnd answers in the call. */
class DirectListener : public ReaderListener {
public:
    void onSample(const Sample &) override {}
    // Samples delivered otherwise (those that waited for the writer's first heartbeat).
    bool offerSample(const Sample &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++received_;
        return true;
    }
    bool offerDirectSample(const Sample &, bool inMessage) override
    {
        const bool deferred = deferDeliveryEnd(this);
        std::lock_guard<std::mutex> lock(mutex_);
        ++received_;
        ++(inMessage ? inMessage_ : outside_);
        disagreed_ += deferred != inMessage ? 1 : 0;
        return true;
    }
    uint64_t received_ = 0, inMessage_ = 0, outside_ = 0, disagreed_ = 0;
    std::mutex mutex_;
};

}  // namespace

/* The direct delivery tells the listener whether its thread handles a received message: changes
 * that came in datagrams (a receive thread) say so, changes handed over on the writing thread say
 * not, and deferDeliveryEnd agrees with each. */
TEST(ReaderDeliveryEnd, TheDirectDeliveryTellsWhetherAMessageIsHandled)
{
    DirectListener listener;
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(matchPair(&listener, 0, &pair));
    const std::shared_ptr<Writer> &writer = pair.writer;
    constexpr uint32_t kEach = 50;
    const auto waitFor = [&](uint64_t total) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(listener.mutex_);
                if (listener.received_ >= total || std::chrono::steady_clock::now() > deadline) {
                    return;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
    };
    // Sent: through the transports, received by a receive thread.
    for (uint32_t i = 1; i <= kEach; ++i) {
        const auto payload = payloadFor(i);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 5s));
    }
    ASSERT_TRUE(writer->waitForAcknowledgments(20s));
    waitFor(kEach);
    // Handed over: inside a delivery scope, on this thread as the scope ends.
    ASSERT_TRUE(local::destinationsInProcess());
    for (uint32_t i = kEach + 1; i <= 2 * kEach; ++i) {
        const auto payload = payloadFor(i);
        std::optional<LocalDeliveryScope> scope(std::in_place);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 5s));
    }
    ASSERT_TRUE(writer->waitForAcknowledgments(20s));
    waitFor(2 * kEach);
    std::lock_guard<std::mutex> lock(listener.mutex_);
    EXPECT_EQ(0u, listener.disagreed_);
    EXPECT_EQ(2 * kEach, listener.received_);
    EXPECT_GE(listener.inMessage_, 1u);
    EXPECT_GE(listener.outside_, 1u);
}
