// A best-effort reader of a writer in the same process gets that writer's samples in the order
// they were written, or not at all, when the writer mixes the writing-thread path (a delivery
// scope) with the transport path (a write made inside a receive path): a sample that arrives
// after a newer one of the same writer was delivered is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "rtps_counter_recorder.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace vox::rtps;

struct Setup {
    const char *name;
    vox::disc::ReliabilityKind writerReliability;
};

class BestEffortLocalOrder : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override
    {
        const int32_t domain = testsupport::processDomain();
        writerSide_ = Participant::create(testsupport::loopbackParticipantConfig(domain));
        readerSide_ = Participant::create(testsupport::loopbackParticipantConfig(domain));
        ASSERT_TRUE(writerSide_ && readerSide_);
        ReaderConfig rc;
        rc.topicName = "LocalOrder";
        rc.typeName = "LocalOrderType";
        rc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
        reader_ = readerSide_->createReader(rc, &recorder_);
        WriterConfig wc;
        wc.topicName = "LocalOrder";
        wc.typeName = "LocalOrderType";
        wc.qos.reliability = GetParam().writerReliability;
        wc.qos.history = vox::disc::HistoryKind::KeepLast;
        wc.qos.historyDepth = 1;
        wc.matchListener = &matched_;
        writer_ = writerSide_->createWriter(wc);
        ASSERT_TRUE(reader_ && writer_);
        ASSERT_TRUE(matched_.waitMatched(30s, 1));
        /* The reader learns of the writer from its endpoint announcement, which may come after
         * the writer matched: write through the transport until a sample arrives (counters
         * below kBase, so that they come before the tests' own). */
        uint32_t primed = 0;
        ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    write(++primed);
                    return !recorder_.values().empty();
                },
                30s, 10ms));
    }
    void TearDown() override
    {
        writer_.reset();
        reader_.reset();
        writerSide_.reset();
        readerSide_.reset();
    }
    void write(uint32_t value)
    {
        uint8_t payload[8] = {};
        std::memcpy(payload, &value, sizeof value);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer_->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s));
    }
    /* A write from a thread inside a receive path: it goes through the transport. */
    void writeFromReceivePath(uint32_t value)
    {
        std::thread t([&] {
            local::ReceiveMark mark;
            EXPECT_FALSE(local::collecting());
            write(value);
        });
        t.join();
    }
    static constexpr uint32_t kBase = 1u << 20;
    static void expectIncreasing(const std::vector<uint32_t> &values)
    {
        for (std::size_t i = 1; i < values.size(); ++i) {
            ASSERT_LT(values[i - 1], values[i]) << "sample " << values[i] << " delivered after " << values[i - 1];
        }
    }

    testsupport::CounterRecorder recorder_;
    testsupport::Matches matched_;
    std::unique_ptr<Participant> writerSide_;
    std::unique_ptr<Participant> readerSide_;
    std::shared_ptr<Writer> writer_;
    std::shared_ptr<Reader> reader_;
};

/* The fixture that shows it: a sample held by a delivery scope is overtaken by a newer one that
 * the transport delivers first; when the scope hands the older one over it is dropped. */
TEST_P(BestEffortLocalOrder, OlderSampleHeldByAScopeIsDroppedOnceANewerOneArrived)
{
    {
        LocalDeliveryScope scope;
        ASSERT_TRUE(scope.collecting());
        write(kBase + 1);
        writeFromReceivePath(kBase + 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder_.has(kBase + 2); }, 30s));
    }
    EXPECT_FALSE(recorder_.has(kBase + 1));
    expectIncreasing(recorder_.values());
    /* The reader still takes the writer's next sample on either path. */
    {
        LocalDeliveryScope scope;
        write(kBase + 3);
    }
    writeFromReceivePath(kBase + 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder_.has(kBase + 4); }, 30s));
    EXPECT_TRUE(recorder_.has(kBase + 3));
    expectIncreasing(recorder_.values());
}

/* Two threads write at once, one on each path: whatever is lost, nothing comes out of order. */
TEST_P(BestEffortLocalOrder, MixedPathsFromTwoThreadsNeverDeliverOutOfOrder)
{
    std::mutex order;  // the counter and the write's sequence number go up together
    uint32_t next = kBase;
    constexpr int kWrites = 300;
    auto writeNext = [&] {
        std::lock_guard<std::mutex> lock(order);
        write(next++);
    };
    std::thread transport([&] {
        local::ReceiveMark mark;
        for (int i = 0; i < kWrites; ++i) {
            writeNext();
        }
    });
    for (int i = 0; i < kWrites; ++i) {
        LocalDeliveryScope scope;
        writeNext();
        if (i % 3 == 0) {
            std::this_thread::yield();  // lets the transport's writes overtake this one's
        }
    }
    transport.join();
    /* The last transport sample may still be on its way; what arrived must be in order. */
    const uint32_t last = next - 1;
    (void)testsupport::waitUntil(
            [&] {
                const auto v = recorder_.values();
                return !v.empty() && v.back() == last;
            },
            2s);
    expectIncreasing(recorder_.values());
}

INSTANTIATE_TEST_SUITE_P(Writers, BestEffortLocalOrder,
                         ::testing::Values(Setup{"BestEffortWriter", vox::disc::ReliabilityKind::BestEffort},
                                           Setup{"ReliableWriter", vox::disc::ReliabilityKind::Reliable}),
                         [](const ::testing::TestParamInfo<Setup> &info) { return std::string(info.param.name); });

}  // namespace
