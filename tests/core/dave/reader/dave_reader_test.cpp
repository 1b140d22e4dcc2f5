// The presentation layer's reader history behind a real engine reader: engine writers of a second
// participant publish on loopback, and the tests check instance and sample states, history and
// resource limits, ownership, destination order, loans, conditions, statuses and listeners. Each
// test runs in a network namespace of its own with only loopback up.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "reader_fixture.h"

namespace {

using namespace readertest;

// Data available (and its subscriber's data on readers) stays raised while a sample is in the
// history untaken, however arrivals and takes interleave: a take of everything clears it only
// for what it took (a take of fewer clears it too, by design). Bursts arrive on another thread
// while such takes run; between bursts, once everything arrived, the statuses are checked
// against the history.
TEST_F(DaveReaderTest, DataAvailableStaysRaisedWhileAnUntakenSampleIsInTheHistory)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    constexpr int kRounds = 40;
    constexpr int kBurst = 25;
    DAVEPsEndpoint *endpoint = DAVEPsReader_getEndpoint(reader);
    const auto raised = [&](uint32_t bit) {
        const uint32_t changes = bit == DAVE_STATUS_DATA_AVAILABLE
                                         ? DAVEPsEndpoint_getStatusChanges(endpoint, 0, worker_)
                                         : DAVEPsGroup_getStatusChanges(group_, 0, worker_);
        return (changes & bit) != 0;
    };
    int64_t taken = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> done{false};
        std::thread producer([&] {
            for (int i = 0; i < kBurst; ++i) {
                write(*writer, i % 3, round * kBurst + i);
            }
            done.store(true);
        });
        // Takes while the burst arrives, bounded in count (the producer may finish first).
        for (int i = 0; i < kBurst * 4 && !done.load(); ++i) {
            taken += static_cast<int64_t>(lend(reader, true).size());
        }
        producer.join();
        const int64_t sent = static_cast<int64_t>(round + 1) * kBurst;
        ASSERT_TRUE(waitUntil([&] { return taken + cachedSamples(reader, worker_) >= sent; })) << round;
        const int64_t cached = cachedSamples(reader, worker_);
        ASSERT_EQ(sent, taken + cached) << round;
        // A raise still on its way comes (waited for); one lost never does.
        if (cached > 0) {
            EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_AVAILABLE); })) << round << ": " << cached;
            EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_ON_READERS); })) << round << ": " << cached;
        }
    }
    // Every dispatch done (the last sample's raise seen above, or none untaken): the take that
    // empties the history clears both.
    taken += static_cast<int64_t>(lend(reader, true).size());
    EXPECT_EQ(static_cast<int64_t>(kRounds) * kBurst, taken);
    EXPECT_FALSE(raised(DAVE_STATUS_DATA_AVAILABLE));
    EXPECT_FALSE(raised(DAVE_STATUS_DATA_ON_READERS));
    write(*writer, 1, 1);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_AVAILABLE); }));
    EXPECT_TRUE(waitUntil([&] { return raised(DAVE_STATUS_DATA_ON_READERS); }));
}

TEST_F(DaveReaderTest, InstanceStatesFollowDisposeUnregisterAndRebirth)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matched(reader, 1));

    write(*writer, 1, 10);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    std::vector<Got> got = lend(reader, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(10, got[0].value);
    EXPECT_EQ(DAVE_NOT_READ_SAMPLE_STATE, got[0].info.sampleState);
    EXPECT_EQ(DAVE_NEW_VIEW_STATE, got[0].info.viewState);
    EXPECT_EQ(DAVE_ALIVE_INSTANCE_STATE, got[0].info.instanceState);
    EXPECT_EQ(1, got[0].info.validData);
    // Read again: the sample is READ and its instance NOT_NEW; a NOT_READ read finds nothing.
    got = lend(reader, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(DAVE_READ_SAMPLE_STATE, got[0].info.sampleState);
    EXPECT_EQ(DAVE_NOT_NEW_VIEW_STATE, got[0].info.viewState);
    EXPECT_TRUE(lend(reader, false, DAVE_NOT_READ_SAMPLE_STATE).empty());

    // Dispose: an invalid sample tells it, with the key.
    write(*writer, 1, 0, ChangeKind::Disposed);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    got = lend(reader, true);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE, got[1].info.instanceState);
    EXPECT_EQ(0, got[1].info.validData);
    EXPECT_EQ(1, got[1].key);

    // Written again: alive, a new view, one disposed generation more.
    write(*writer, 1, 11);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 1; }));
    got = lend(reader, false);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(DAVE_ALIVE_INSTANCE_STATE, got[0].info.instanceState);
    EXPECT_EQ(DAVE_NEW_VIEW_STATE, got[0].info.viewState);
    EXPECT_EQ(1, got[0].info.disposedGenerationCount);
    EXPECT_EQ(0, got[0].info.noWritersGenerationCount);

    // Unregistered by its only writer: no writers, told by an invalid sample.
    write(*writer, 1, 0, ChangeKind::Unregistered);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    // Taken empty and not alive with no writers: the instance stays while the taken samples are
    // lent (their information names it), and is forgotten when the loan comes back.
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(2, count);
    EXPECT_EQ(DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, infos[1].instanceState);
    EXPECT_EQ(0, infos[1].validData);
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    DAVEReaderCacheStatus cache{};
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
    EXPECT_EQ(1, cache.instanceCount);
    // A read of the instance finds it, with nothing left in it.
    void **readData = nullptr;
    DAVESampleInfo *readInfos = nullptr;
    int32_t readCount = -1;
    EXPECT_TRUE(DAVEPsReader_readInstance(reader, &reason, &readData, &readCount, &readInfos, -1,
                                          &infos[1].instanceHandle, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                          DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_EQ(0, readCount);
    const DAVEInstanceHandle handle = infos[1].instanceHandle;
    ASSERT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
    EXPECT_EQ(0, cache.instanceCount);
    EXPECT_FALSE(DAVEPsReader_readInstance(reader, &reason, &readData, &readCount, &readInfos, -1, &handle,
                                           DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE,
                                           worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
}

/* A dispose without key hash names its instance by its key payload alone: one whose key does not
 * decode names none and is dropped (counted lost), instead of changing an instance of a made-up
 * key; one that decodes changes its instance. Changes that do not decode are said once per writer
 * and kind, as a warning, however many come. */
TEST_F(DaveReaderTest, ChangesThatDoNotDecodeAreDroppedAndSaidOnce)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matched(reader, 1));
    write(*writer, 1, 10);
    write(*writer, 2, 20);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 2; }));
    EXPECT_EQ(2u, lend(reader, true).size());

    const uint32_t savedMask = DAVELog_g_instrumentationMask;
    DAVELog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    testsupport::LogCapture log;
    auto send = [&](const std::vector<uint8_t> &payload, ChangeKind kind) {
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), nullptr, kind, VOXNtpTime{100, 0}, 5s));
    };
    const std::vector<uint8_t> headerOnly{0x00, 0x01, 0x00, 0x00};
    const std::vector<uint8_t> shortSample{0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        send(headerOnly, ChangeKind::Disposed);  // no key in it
        send(shortSample, ChangeKind::Alive);    // no value in it
    }
    send(encode(1, 0, true), ChangeKind::Disposed);  // the key of instance 1, no key hash
    ASSERT_TRUE(waitUntil([&] {
        DAVESampleLostStatus lost{};
        DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
        return lost.totalCount >= 6 && cachedSamples(reader, worker_) == 1;
    }));
    DAVELog_g_instrumentationMask = savedMask;
    DAVESampleLostStatus lost{};
    DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
    EXPECT_EQ(6, lost.totalCount);
    EXPECT_EQ(DAVE_SAMPLE_LOST_BY_DECODE_FAILURE, lost.lastReason);
    // Only instance 1 changed; no instance of another key appeared.
    std::vector<Got> got = lend(reader, true);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1, got[0].key);
    EXPECT_EQ(DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE, got[0].info.instanceState);
    DAVEReaderCacheStatus cache{};
    DAVEPsReader_getDataReaderCacheStatus(reader, &cache, worker_);
    EXPECT_EQ(2, cache.instanceCount);
    // One warning for the samples, one for the keys; nothing at error level.
    std::size_t warnings = 0;
    for (const testsupport::LogLine &line : log.lines()) {
        EXPECT_NE(VOX_LOG_BIT_EXCEPTION, line.level) << line.text;
        warnings += line.level == VOX_LOG_BIT_WARN ? 1 : 0;
    }
    EXPECT_EQ(2u, warnings) << log.joined();
}

TEST_F(DaveReaderTest, KeepLastKeepsDepthPerInstance)
{
    DAVEPsReader *reader = newReader(readerQos(false, 2));
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t value = 1; value <= 5; ++value) {
        write(*writer, 1, value);
        write(*writer, 2, 100 + value);
    }
    // Acknowledged is not yet delivered: wait for the last value of each instance.
    ASSERT_TRUE(waitUntil([&] {
        int last = 0;
        for (const Got &g : lend(reader, false)) {
            last += g.value == 5 || g.value == 105 ? 1 : 0;
        }
        return last == 2;
    }));
    std::vector<Got> got = lend(reader, true);
    ASSERT_EQ(4u, got.size());
    std::vector<std::pair<int32_t, int32_t>> values;
    for (const Got &g : got) {
        values.emplace_back(g.key, g.value);
    }
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, 4}, {1, 5}, {2, 104}, {2, 105}};
    EXPECT_EQ(expected, values);
    // Ranks: the first of each instance has one later sample of its instance in the collection.
    EXPECT_EQ(1, got[0].info.sampleRank);
    EXPECT_EQ(0, got[1].info.sampleRank);
}

TEST_F(DaveReaderTest, ResourceLimitsRejectSamples)
{
    DAVEPsReaderQos qos = readerQos();
    qos.resourceLimits.maxSamplesPerInstance = 2;
    qos.resourceLimits.instanceAllocation.maximal = 2;
    qos.resourceLimits.sampleAllocation.maximal = 3;
    qos.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsReader *reader = newReader(qos);
    // A best-effort writer: each refused sample is gone and the next one is offered (a reliable
    // writer's refused sample holds back those after it; see the back-pressure test).
    WriterOptions bestEffort;
    bestEffort.reliable = false;
    auto writer = newWriter(bestEffort);
    ASSERT_TRUE(matched(reader, 1));

    struct Step {
        int32_t key;
        int32_t expectedReason;  // DAVE_SAMPLE_REJECTED_NOT_REJECTED: kept
    };
    const Step steps[] = {
            {1, DAVE_SAMPLE_REJECTED_NOT_REJECTED},
            {1, DAVE_SAMPLE_REJECTED_NOT_REJECTED},
            {1, DAVE_SAMPLE_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT},
            {2, DAVE_SAMPLE_REJECTED_NOT_REJECTED},
            {3, DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT},
            {2, DAVE_SAMPLE_REJECTED_BY_SAMPLES_LIMIT},
    };
    int32_t rejected = 0;
    int64_t kept = 0;
    for (const Step &step : steps) {
        write(*writer, step.key, 7);
        rejected += step.expectedReason != DAVE_SAMPLE_REJECTED_NOT_REJECTED ? 1 : 0;
        kept += step.expectedReason == DAVE_SAMPLE_REJECTED_NOT_REJECTED ? 1 : 0;
        DAVESampleRejectedStatus status{};
        ASSERT_TRUE(waitUntil([&] {
            DAVEPsReader_getSampleRejectedStatus(reader, &status, VOX_FALSE, worker_);
            return status.totalCount == rejected && cachedSamples(reader, worker_) == kept;
        })) << "key " << step.key;
        ASSERT_TRUE(DAVEPsReader_getSampleRejectedStatus(reader, &status, VOX_TRUE, worker_));
        if (step.expectedReason == DAVE_SAMPLE_REJECTED_NOT_REJECTED) {
            EXPECT_EQ(0, status.totalCountChange) << "key " << step.key;
        } else {
            EXPECT_EQ(1, status.totalCountChange) << "key " << step.key;
            EXPECT_EQ(step.expectedReason, status.lastReason) << "key " << step.key;
        }
        EXPECT_EQ(rejected, status.totalCount);
    }
    EXPECT_EQ(3, cachedSamples(reader, worker_));
    EXPECT_EQ(0u, DAVEPsReader_getStatusChange(reader, worker_) & DAVE_STATUS_SAMPLE_REJECTED);

    // Samples kept per remote writer.
    DAVEPsReaderQos perWriter = readerQos();
    perWriter.maxSamplesPerRemoteWriter = 2;
    perWriter.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsReader *limited = newReader(perWriter, "PerWriter");
    WriterOptions options;
    options.topic = "PerWriter";
    options.reliable = false;
    auto second = newWriter(options);
    ASSERT_TRUE(matched(limited, 1));
    for (int32_t key : {1, 2, 3}) {
        write(*second, key, key);
    }
    DAVESampleRejectedStatus status{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEPsReader_getSampleRejectedStatus(limited, &status, VOX_FALSE, worker_);
        return status.totalCount == 1 && cachedSamples(limited, worker_) == 2;
    }));
    EXPECT_EQ(DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITER_SAMPLES_PER_VIRTUAL_QUEUE_LIMIT, status.lastReason);
}

// The per-writer limit counts each writer on its own while samples of two writers alternate,
// lets a known writer's count fall to zero and rise again, and forgets the count of a writer
// that left once its last sample is taken; its samples still in the history keep counting
// until then.
TEST_F(DaveReaderTest, PerWriterCountsFollowTheirWritersAcrossTakesAndLeaving)
{
    DAVEPsReaderQos qos = readerQos();
    qos.maxSamplesPerRemoteWriter = 2;
    qos.reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    DAVEPsReader *reader = newReader(qos);
    WriterOptions options;
    options.reliable = false;
    auto first = newWriter(options);
    auto second = newWriter(options);
    ASSERT_TRUE(matched(reader, 2));
    int32_t rejected = 0;
    int64_t kept = 0;
    // Writes and waits until the reader kept or refused the sample as expected.
    auto offer = [&](vox::rtps::Writer &writer, int32_t key, int32_t value, bool keeps) {
        write(writer, key, value);
        rejected += keeps ? 0 : 1;
        kept += keeps ? 1 : 0;
        return waitUntil([&] {
            DAVESampleRejectedStatus status{};
            DAVEPsReader_getSampleRejectedStatus(reader, &status, VOX_FALSE, worker_);
            return status.totalCount == rejected && cachedSamples(reader, worker_) == kept;
        });
    };
    ASSERT_TRUE(offer(*first, 1, 1, true));
    ASSERT_TRUE(offer(*second, 1, 2, true));
    ASSERT_TRUE(offer(*first, 2, 3, true));
    ASSERT_TRUE(offer(*first, 1, 4, false));
    ASSERT_TRUE(offer(*second, 2, 5, true));
    ASSERT_TRUE(offer(*second, 2, 6, false));
    EXPECT_EQ(4u, lend(reader, true).size());
    kept = 0;
    // Both counts are back at zero: each writer has its two places again.
    ASSERT_TRUE(offer(*first, 1, 7, true));
    ASSERT_TRUE(offer(*first, 2, 8, true));
    ASSERT_TRUE(offer(*first, 1, 9, false));
    ASSERT_TRUE(offer(*second, 1, 10, true));
    // The first writer leaves with two samples in the history: they still count against its
    // limit while there, and the count goes with the last of them.
    deleteWriter(first);
    ASSERT_TRUE(matched(reader, 1));
    EXPECT_EQ(3, cachedSamples(reader, worker_));
    std::vector<int32_t> values;
    for (const Got &got : lend(reader, true)) {
        if (got.info.validData) {
            values.push_back(got.value);
        }
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<int32_t>{7, 8, 10}), values);
    kept = 0;
    ASSERT_TRUE(offer(*second, 1, 11, true));
    ASSERT_TRUE(offer(*second, 2, 12, true));
    ASSERT_TRUE(offer(*second, 1, 13, false));
}

// A reliable keep-all reader with a small history that the application empties slowly: the
// samples it has no room for are not acknowledged, the keep-all writer blocks, and every sample
// arrives once and in order. Each refused sample counts once as rejected, however often the
// writer repairs it.
TEST_F(DaveReaderTest, SlowReliableReaderTakesEverySampleInOrder)
{
    DAVEPsReaderQos qos = readerQos();
    qos.resourceLimits.sampleAllocation.maximal = 4;
    qos.resourceLimits.maxSamplesPerInstance = 4;
    DAVEPsReader *reader = newReader(qos, "Slow");
    WriterOptions options;
    options.topic = "Slow";
    options.maxSamples = 6;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    constexpr int32_t kCount = 80;
    std::thread producer([&] {
        for (int32_t i = 1; i <= kCount; ++i) {
            write(*writer, 1, i);
        }
    });
    std::vector<int32_t> values;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (values.size() < static_cast<std::size_t>(kCount) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(3ms);
        for (const Got &got : lend(reader, true)) {
            values.push_back(got.value);
        }
    }
    producer.join();
    ASSERT_EQ(static_cast<std::size_t>(kCount), values.size());
    for (int32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(i + 1, values[i]);
    }
    DAVESampleLostStatus lost{};
    DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_);
    EXPECT_EQ(0, lost.totalCount);
    DAVESampleRejectedStatus rejected{};
    DAVEPsReader_getSampleRejectedStatus(reader, &rejected, VOX_FALSE, worker_);
    EXPECT_GT(rejected.totalCount, 0) << "the history never filled: the test proves nothing";
    EXPECT_LE(rejected.totalCount, kCount);
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));
}

TEST_F(DaveReaderTest, ExclusiveOwnershipFailsOverWhenTheStrongestWriterLeaves)
{
    DAVEPsReaderQos qos = readerQos();
    qos.ownership.kind = 1;
    DAVEPsReader *reader = newReader(qos);
    WriterOptions strongOptions;
    strongOptions.exclusive = true;
    strongOptions.strength = 20;
    WriterOptions weakOptions = strongOptions;
    weakOptions.strength = 10;
    auto strong = newWriter(strongOptions);
    auto weak = newWriter(weakOptions);
    ASSERT_TRUE(matched(reader, 2));

    auto holdsValue = [&](int32_t value) {
        return waitUntil([&] {
            for (const Got &g : lend(reader, false)) {
                if (g.info.validData && g.value == value) {
                    return true;
                }
            }
            return false;
        });
    };
    write(*strong, 1, 20);
    ASSERT_TRUE(holdsValue(20));
    write(*weak, 1, 10);
    ASSERT_TRUE(weak->waitForAcknowledgments(30s));
    write(*strong, 1, 21);
    ASSERT_TRUE(holdsValue(21));
    std::vector<Got> got = lend(reader, true);
    std::vector<int32_t> values;
    for (const Got &g : got) {
        values.push_back(g.value);
    }
    EXPECT_EQ((std::vector<int32_t>{20, 21}), values);

    // The owner leaves: the weaker writer's next sample is accepted.
    deleteWriter(strong);
    ASSERT_TRUE(matched(reader, 1));
    write(*weak, 1, 11);
    ASSERT_TRUE(waitUntil([&] {
        for (const Got &g : lend(reader, true)) {
            if (g.info.validData && g.value == 11) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(DaveReaderTest, DestinationOrderBySourceTimestampDropsOlderSamples)
{
    struct Case {
        int32_t kind;  // destination order
        std::vector<int32_t> expected;
    };
    const Case cases[] = {{1, {10, 12}}, {0, {10, 5, 12}}};
    for (const Case &c : cases) {
        const std::string topic = "Order" + std::to_string(c.kind);
        DAVEPsReaderQos qos = readerQos();
        qos.destinationOrder.kind = c.kind;
        DAVEPsReader *reader = newReader(qos, topic.c_str());
        WriterOptions options;
        options.topic = topic;
        options.bySourceTimestamp = true;
        auto writer = newWriter(options);
        ASSERT_TRUE(matched(reader, 1));
        for (int32_t seconds : {10, 5, 12}) {
            write(*writer, 1, seconds, ChangeKind::Alive, VOXNtpTime{seconds, 0});
        }
        // The last sample is kept in either order; wait for it.
        ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == static_cast<int64_t>(c.expected.size()); }));
        std::vector<int32_t> values;
        for (const Got &g : lend(reader, true)) {
            values.push_back(g.value);
            if (c.kind == 1) {
                EXPECT_EQ(g.value, g.info.sourceTimestamp.sec);
            }
        }
        EXPECT_EQ(c.expected, values) << "destination order " << c.kind;
    }
}

TEST_F(DaveReaderTest, LoansOutliveTakeAndAreReturnedOnce)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t value = 1; value <= 3; ++value) {
        write(*writer, 1, value);
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 3; }));

    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    void **readData = nullptr;
    DAVESampleInfo *readInfos = nullptr;
    int32_t readCount = 0;
    ASSERT_TRUE(DAVEPsReader_read(reader, &reason, &readData, &readCount, &readInfos, 2, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(2, readCount);
    // Taken while lent: the history lets them go, the loan keeps them.
    void **takeData = nullptr;
    DAVESampleInfo *takeInfos = nullptr;
    int32_t takeCount = 0;
    ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &takeData, &takeCount, &takeInfos, -1, DAVE_ANY_SAMPLE_STATE,
                                  DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    ASSERT_EQ(3, takeCount);
    EXPECT_EQ(0, cachedSamples(reader, worker_));
    EXPECT_EQ(2, DAVEPsReader_getLoanCount(reader));

    // Outstanding loans keep the reader.
    EXPECT_FALSE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, reader, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);

    // Copied out into caller memory, then returned.
    Pair copies[3] = {};
    ASSERT_TRUE(DAVEPsReader_copyToSampleArray(reader, &reason, copies, takeData, sizeof(Pair), takeCount, worker_));
    EXPECT_EQ(3, copies[2].value);
    EXPECT_EQ(&copies[0], takeData[0]);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, takeData, takeInfos, takeCount, VOX_TRUE, worker_));
    // Still lent by the read: the samples are readable.
    EXPECT_EQ(1, static_cast<const Pair *>(readData[0])->value);
    EXPECT_EQ(2, static_cast<const Pair *>(readData[1])->value);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, readData, readInfos, readCount, VOX_TRUE, worker_));
    // Returned twice, or arrays never lent: refused, nothing freed twice.
    EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, readData, readInfos, readCount, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    void *foreign[1] = {nullptr};
    DAVESampleInfo foreignInfo{};
    EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, foreign, &foreignInfo, 1, VOX_TRUE, worker_));
    EXPECT_EQ(0, DAVEPsReader_getLoanCount(reader));
}

// Several loans outstanding at once are returned in any order: each finish finds its own loan
// (the data array with its sample information), the others stay lent and readable, and arrays
// mixed from two loans are refused.
TEST_F(DaveReaderTest, LoansAreReturnedInAnyOrder)
{
    DAVEPsReader *reader = newReader(readerQos());
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    constexpr int32_t kLoans = 4;
    for (int32_t value = 1; value <= kLoans; ++value) {
        write(*writer, value, value);
    }
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == kLoans; }));
    struct Lent {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        int32_t value = 0;
    };
    Lent loans[kLoans];
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    std::vector<int32_t> values;
    for (Lent &loan : loans) {  // one sample each
        ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &loan.data, &loan.count, &loan.infos, 1, DAVE_ANY_SAMPLE_STATE,
                                      DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
        ASSERT_EQ(1, loan.count);
        loan.value = static_cast<const Pair *>(loan.data[0])->value;
        values.push_back(loan.value);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), values);
    EXPECT_EQ(kLoans, DAVEPsReader_getLoanCount(reader));
    EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, loans[1].data, loans[2].infos, 1, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    for (int index : {1, 0, 3, 2}) {
        for (int other = 0; other < kLoans; ++other) {
            if (loans[other].data != nullptr) {
                EXPECT_EQ(loans[other].value, static_cast<const Pair *>(loans[other].data[0])->value) << "loan " << other;
            }
        }
        Lent &loan = loans[index];
        EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, loan.data, loan.infos, loan.count, VOX_TRUE, worker_))
                << "loan " << index;
        EXPECT_FALSE(DAVEPsReader_finish(reader, &reason, loan.data, loan.infos, loan.count, VOX_TRUE, worker_))
                << "loan " << index;
        loan = Lent{};
    }
    EXPECT_EQ(0, DAVEPsReader_getLoanCount(reader));
}

// Bursts of samples taken and returned in one loan, more than the reader keeps in front of its
// entry pool and more than it frees under one pool lock: every round hands out the new values
// (nothing of a reused entry or of its kept sample shows through), the samples decoded into are
// reused from round to round rather than made anew, and the reader goes with nothing left behind
// (the heap check of the fixture).
TEST_F(DaveReaderTest, BurstsOfLoansReuseEntriesAndTheirSamples)
{
    static std::atomic<int> created{0};
    struct Counted {
        static void *create(void *) { created.fetch_add(1); return new Pair{}; }
    };
    DAVEPsReaderQos qos = readerQos();
    qos.typeSupport = PairSupport::table();
    qos.typeSupport.createSample = &Counted::create;
    qos.typeSupport.deserializeOverwrites = 1;
    DAVEPsReader *reader = newReader(qos);
    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    constexpr int32_t kBurst = 100;
    int createdAfterFirst = 0;
    for (int32_t round = 0; round < 4; ++round) {
        for (int32_t i = 0; i < kBurst; ++i) {
            write(*writer, i % 7, round * 1000 + i);
        }
        ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == kBurst; })) << "round " << round;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                      DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
        ASSERT_EQ(kBurst, count);
        std::vector<int32_t> values;
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(infos[i].validData);
            const auto *pair = static_cast<const Pair *>(data[i]);
            EXPECT_EQ(pair->value % 1000 % 7, pair->key);
            values.push_back(pair->value);
        }
        std::sort(values.begin(), values.end());
        for (int32_t i = 0; i < kBurst; ++i) {
            EXPECT_EQ(round * 1000 + i, values[static_cast<std::size_t>(i)]);
        }
        ASSERT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
        if (round == 0) {
            createdAfterFirst = created.load();
        }
    }
    // Instances' key samples and the first burst's samples; the later bursts decode into those.
    EXPECT_GE(createdAfterFirst, kBurst);
    EXPECT_EQ(createdAfterFirst, created.load());
}

TEST_F(DaveReaderTest, BadArgumentsAreRefused)
{
    DAVEPsReader *reader = newReader(readerQos());
    DAVEPsReader *other = newReader(readerQos(), "Other");
    DAVEPsReadCondition *foreignCondition = DAVEPsReader_createReadCondition(
            other, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, worker_);
    ASSERT_NE(nullptr, foreignCondition);
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 7;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;

    struct Case {
        const char *what;
        int32_t max;
        uint32_t sampleStates;
        uint32_t viewStates;
        uint32_t instanceStates;
    };
    const Case cases[] = {
            {"max 0", 0, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE},
            {"max below -1", -2, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE},
            {"no sample state", -1, 0, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE},
            {"no view state", -1, DAVE_ANY_SAMPLE_STATE, 0, DAVE_ANY_INSTANCE_STATE},
            {"no instance state", -1, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, 0},
    };
    for (const Case &c : cases) {
        reason = DAVE_RETCODE_OK;
        EXPECT_FALSE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, c.max, c.sampleStates, c.viewStates,
                                       c.instanceStates, worker_))
                << c.what;
        EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason) << c.what;
        EXPECT_EQ(0, count) << c.what;
    }
    EXPECT_FALSE(DAVEPsReader_read(nullptr, &reason, &data, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                   DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    EXPECT_FALSE(DAVEPsReader_read(reader, &reason, nullptr, &count, &infos, -1, DAVE_ANY_SAMPLE_STATE,
                                   DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
    // An instance the reader does not know.
    const DAVEInstanceHandle unknown{{9, 9, 9}, 16, 1};
    EXPECT_FALSE(DAVEPsReader_readInstance(reader, &reason, &data, &count, &infos, -1, &unknown,
                                           DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE,
                                           worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    // A condition of another reader.
    EXPECT_FALSE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                             DAVEPsReadCondition_asCondition(foreignCondition), worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, DAVEPsReader_deleteReadCondition(reader, foreignCondition, worker_));
    // A reader with a condition is not deleted.
    EXPECT_FALSE(DAVEParticipant_destroyLocalReader(subscriber_, &reason, nullptr, other, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsReader_deleteReadCondition(other, foreignCondition, worker_));

    // Inconsistent QoS records.
    DAVEPsReaderQos qos = readerQos(false, 5);
    qos.resourceLimits.maxSamplesPerInstance = 2;
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr, group_, "Pairs", "Pair", &qos,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_INCONSISTENT_POLICY, reason);
    qos = readerQos(false, 0);
    EXPECT_EQ(nullptr, DAVEParticipant_createLocalReader(subscriber_, &reason, nullptr, group_, "Pairs", "Pair", &qos,
                                                         nullptr, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_INCONSISTENT_POLICY, reason);
    // An immutable policy once enabled.
    DAVEPsReaderQos current;
    ASSERT_TRUE(DAVEPsReader_getQos(reader, &current, worker_));
    current.history.kind = 0;
    current.history.depth = 3;
    EXPECT_FALSE(DAVEPsReader_setQos(reader, &reason, &current, worker_));
    EXPECT_EQ(DAVE_RETCODE_IMMUTABLE_POLICY, reason);
}

// Passes samples whose value is above the filter's threshold.
VOXBoolean aboveThreshold(void *data, const void *sample, const DAVESampleInfo *)
{
    return static_cast<const Pair *>(sample)->value > *static_cast<int32_t *>(data) ? VOX_TRUE : VOX_FALSE;
}

// A query class whose expression is "value > %0".
struct ThresholdClass {
    static VOXBoolean compile(void *, DAVEPsSampleFilter *filter, const char *expression, const char *parameters,
                              int32_t count, const DAVEPsReaderTypeSupport *)
    {
        if (std::strcmp(expression, "value > %0") != 0 || count != 1) {
            return VOX_FALSE;
        }
        filter->data = new int32_t(std::atoi(parameters));
        filter->evaluate = &aboveThreshold;
        filter->finalize = [](void *data) { delete static_cast<int32_t *>(data); };
        return VOX_TRUE;
    }
};

TEST_F(DaveReaderTest, ConditionsTriggerAndSelectTheirSamples)
{
    DAVEPsQueryClass queryClass{nullptr, &ThresholdClass::compile};
    ASSERT_TRUE(DAVEParticipant_registerQueryClass(subscriber_, "DDSSQL", &queryClass));
    DAVEPsReader *reader = newReader(readerQos());
    DAVEPsReadCondition *unread = DAVEPsReader_createReadCondition(
            reader, DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, worker_);
    DAVEPsReadCondition *query = DAVEPsReader_createQueryCondition(
            reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM,
            "value > %0", "5\0", 1, nullptr, worker_);
    ASSERT_NE(nullptr, unread);
    ASSERT_NE(nullptr, query);
    EXPECT_EQ(nullptr, DAVEPsReader_createQueryCondition(reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                         DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "nonsense",
                                                         nullptr, 0, nullptr, worker_));
    EXPECT_EQ(nullptr, DAVEPsReader_createQueryCondition(reader, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE,
                                                         DAVE_ANY_INSTANCE_STATE, DAVE_ANY_STREAM, "value > %0", "5\0",
                                                         1, "NoSuchClass", worker_));
    EXPECT_EQ(1, DAVEPsReader_getReadConditionCount(reader));
    EXPECT_EQ(1, DAVEPsReader_getQueryConditionCount(reader));
    EXPECT_EQ(query, DAVEPsReadCondition_fromCondition(DAVEPsReadCondition_asCondition(query)));
    EXPECT_STREQ("value > %0", DAVEPsQueryCondition_getQueryExpression(query));
    EXPECT_EQ(0, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(unread)));

    // A wait set wakes on the read condition.
    ZIZOExclusiveArea *waitSetEa = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_WAITSET, "WS");
    DAVEWaitSet *waitSet = DAVEWaitSet_new_ex(1, nullptr, waitSetEa, worker_);
    ASSERT_NE(nullptr, waitSet);
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_attach_condition(waitSet, DAVEPsReadCondition_asCondition(unread), worker_));
    // Attached: deletion refused, the condition stays usable.
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, DAVEPsReader_deleteReadCondition(reader, unread, worker_));

    auto writer = newWriter({});
    ASSERT_TRUE(matched(reader, 1));
    for (int32_t value : {3, 7, 4, 9}) {
        write(*writer, value, value);
    }
    const VOXNtpTime timeout{10, 0};
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_wait(waitSet, &timeout, worker_));
    DAVEWaitSet_end_wait(waitSet, worker_);
    ASSERT_TRUE(waitUntil([&] { return cachedSamples(reader, worker_) == 4; }));
    EXPECT_EQ(1, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(query)));

    // take with the query condition: exactly the matching samples.
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t count = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                            DAVEPsReadCondition_asCondition(query), worker_));
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i) {
        values.push_back(static_cast<const Pair *>(data[i])->value);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<int32_t>{7, 9}), values);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    EXPECT_EQ(0, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(query)));
    // New parameters: the query now holds the remaining samples above 3.
    ASSERT_TRUE(DAVEPsQueryCondition_setQueryParameters(query, &reason, "3\0", 1, worker_));
    EXPECT_EQ(1, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(query)));

    // Reading the rest turns the unread condition off.
    EXPECT_EQ(2u, lend(reader, false).size());
    EXPECT_EQ(0, DAVECondition_get_trigger_value(DAVEPsReadCondition_asCondition(unread)));

    // An index condition: samples whose info the comparator puts equal to the value (by instance).
    ASSERT_TRUE(DAVEPsReader_createIndex(reader, &reason, "byInstance",
                                         [](const DAVESampleInfo *a, const DAVESampleInfo *b) {
                                             return std::memcmp(a->instanceHandle.value, b->instanceHandle.value, 16);
                                         },
                                         worker_));
    EXPECT_FALSE(DAVEPsReader_createIndex(reader, &reason, "byInstance",
                                          [](const DAVESampleInfo *, const DAVESampleInfo *) { return 0; }, worker_));
    EXPECT_EQ(DAVE_RETCODE_ALREADY_EXISTS, reason);
    DAVESampleInfo value{};
    const vox::rtps::KeyHash four = keyHashOf(4);
    std::memcpy(value.instanceHandle.value, four.data(), 16);
    DAVEPsIndexCondition *index = DAVEPsReader_createIndexCondition(
            reader, "byInstance", &value, DAVE_ANY_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_);
    ASSERT_NE(nullptr, index);
    EXPECT_TRUE(DAVECondition_is_index_condition(DAVEPsIndexCondition_asCondition(index)));
    EXPECT_EQ(1, DAVECondition_get_trigger_value(DAVEPsIndexCondition_asCondition(index)));
    EXPECT_FALSE(DAVEPsReader_deleteIndex(reader, &reason, "byInstance", worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    ASSERT_TRUE(DAVEPsReader_takeWCondition(reader, &reason, &data, &count, &infos, -1,
                                            DAVEPsIndexCondition_asCondition(index), worker_));
    ASSERT_EQ(1, count);
    EXPECT_EQ(4, static_cast<const Pair *>(data[0])->value);
    EXPECT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsReader_deleteIndexCondition(reader, index, worker_));
    EXPECT_TRUE(DAVEPsReader_deleteIndex(reader, &reason, "byInstance", worker_));

    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_detach_condition(waitSet, DAVEPsReadCondition_asCondition(unread), worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEWaitSet_delete(waitSet, worker_));
    ZIZOWorkerFactory_destroyExclusiveArea(factory_, waitSetEa);
    EXPECT_TRUE(DAVEParticipant_registerQueryClass(subscriber_, "DDSSQL", nullptr));
}

TEST_F(DaveReaderTest, ListenersAndStatusesReachTheirTables)
{
    Calls readerCalls;
    Calls groupCalls;
    const DAVEPsListener readerTable = readerCalls.table();
    const DAVEPsListener groupTable = groupCalls.table();
    DAVEPsReaderQos qos = readerQos();
    qos.deadline = VOXNtpTime{0, 0x0CCCCCCCu};  // 50 ms
    DAVEPsReader *reader = newReader(qos, "Pairs", nullptr, &readerTable,
                                     DAVE_STATUS_DATA_AVAILABLE | DAVE_STATUS_SUBSCRIPTION_MATCHED |
                                             DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS |
                                             DAVE_STATUS_REQUESTED_DEADLINE_MISSED);
    // A best-effort writer cannot serve a reliable reader: reliability is the incompatible policy.
    WriterOptions bestEffort;
    bestEffort.reliable = false;
    bestEffort.deadline = VOXNtpTime{0, 0x0CCCCCCCu};
    auto incompatible = newWriter(bestEffort);
    ASSERT_TRUE(waitUntil([&] { return readerCalls.incompatible.load() >= 1; }));
    EXPECT_EQ(DAVE_QOS_POLICY_ID_RELIABILITY, readerCalls.lastPolicy.load());
    DAVERequestedIncompatibleQosStatus incompatibleStatus{};
    ASSERT_TRUE(DAVEPsReader_getRequestedIncompatibleQosStatus(reader, &incompatibleStatus, VOX_TRUE, worker_));
    EXPECT_EQ(DAVE_QOS_POLICY_ID_RELIABILITY, incompatibleStatus.policies[0].policyId);
    EXPECT_GE(incompatibleStatus.policies[0].count, 1);
    deleteWriter(incompatible);

    WriterOptions punctual;
    punctual.deadline = VOXNtpTime{0, 0x0CCCCCCCu};
    auto writer = newWriter(punctual);
    ASSERT_TRUE(matched(reader, 1));
    // The status changes before its listener is called, on another thread.
    EXPECT_TRUE(waitUntil([&] { return readerCalls.matched.load() >= 1; }));
    DAVEReaderLivelinessChangedStatus liveliness{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEPsReader_getLivelinessChangedStatus(reader, &liveliness, VOX_FALSE, worker_);
        return liveliness.aliveCount == 1;
    }));
    write(*writer, 1, 1);
    ASSERT_TRUE(waitUntil([&] { return readerCalls.dataAvailable.load() == 1; }));
    EXPECT_NE(0u, DAVEPsReader_getStatusChange(reader, worker_) & DAVE_STATUS_DATA_AVAILABLE);
    lend(reader, true);
    EXPECT_EQ(0u, DAVEPsReader_getStatusChange(reader, worker_) & DAVE_STATUS_DATA_AVAILABLE);
    // No more samples: the deadline passes.
    ASSERT_TRUE(waitUntil([&] { return readerCalls.deadline.load() >= 1; }));
    DAVERequestedDeadlineMissedStatus deadline{};
    ASSERT_TRUE(DAVEPsReader_getRequestedDeadlineMissedStatus(reader, &deadline, VOX_TRUE, worker_));
    EXPECT_GE(deadline.totalCount, 1);

    // Data on readers of a group with a listener for it goes there instead of data available.
    DAVEPsGroup *group = newGroup(&groupTable, DAVE_STATUS_DATA_ON_READERS);
    DAVEPsReader *grouped = newReader(readerQos(), "Pairs", group, &readerTable, DAVE_STATUS_DATA_AVAILABLE);
    ASSERT_TRUE(matched(grouped, 1));
    ASSERT_TRUE(waitUntil([&] { return writer->matchedReaderCount() == 2; }));
    const int before = readerCalls.dataAvailable.load();
    write(*writer, 2, 2);
    ASSERT_TRUE(waitUntil([&] {
        return groupCalls.dataOnReaders.load() >= 1 && cachedSamples(reader, worker_) == 1 &&
               readerCalls.dataAvailable.load() >= before + 1;
    }));
    EXPECT_EQ(before + 1, readerCalls.dataAvailable.load());  // only the first reader's
    EXPECT_NE(0u, DAVEPsReader_getStatusChange(grouped, worker_) & DAVE_STATUS_DATA_AVAILABLE);
}

#if defined(__SANITIZE_THREAD__)
#define DAVE_READER_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DAVE_READER_TEST_UNDER_TSAN 1
#endif
#endif

TEST_F(DaveReaderTest, AMillionSamplesArriveInOrderWithNothingLost)
{
#ifdef DAVE_READER_TEST_UNDER_TSAN
    /* The race detector slows every access some tenfold: a fifth of the samples still crosses the
     * history's limit many times over, and the other builds run the full million. */
    constexpr int32_t kSamples = 200000;
#else
    constexpr int32_t kSamples = 1000000;
#endif
    DAVEPsReaderQos qos = readerQos();
    qos.typeSupport = DAVEPsReaderTypeSupport{};  // kept serialized
    DAVEPsReader *reader = newReader(qos);
    WriterOptions options;
    options.maxSamples = 4096;
    auto writer = newWriter(options);
    ASSERT_TRUE(matched(reader, 1));

    std::atomic<bool> failed{false};
    std::thread producer([&] {
        uint8_t payload[8] = {0x00, 0x01, 0x00, 0x00};
        for (int32_t i = 0; i < kSamples && !failed.load(); ++i) {
            std::memcpy(payload + 4, &i, 4);
            int attempts = 0;
            while (writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s) !=
                   VOX_RETCODE_OK) {
                if (++attempts == 60) {
                    failed.store(true);
                    return;
                }
            }
        }
    });
    int32_t expected = 0;
    bool inOrder = true;
    /* Bounded by progress, not by a total time (a loaded machine may take minutes): the loop
     * ends once no sample came for 30 s, and in any case after four minutes. */
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    while (expected < kSamples && inOrder && !failed.load() &&
           std::chrono::steady_clock::now() - lastProgress < 30s &&
           std::chrono::steady_clock::now() - start < 4min) {
        void **data = nullptr;
        DAVESampleInfo *infos = nullptr;
        int32_t count = 0;
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        ASSERT_TRUE(DAVEPsReader_take(reader, &reason, &data, &count, &infos, 4096, DAVE_ANY_SAMPLE_STATE,
                                      DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, worker_));
        for (int32_t i = 0; i < count && inOrder; ++i) {
            const auto *serialized = static_cast<const DAVEPsSerializedData *>(data[i]);
            int32_t value = -1;
            std::memcpy(&value, serialized->buffer + 4, 4);
            inOrder = serialized->length == 8 && value == expected;
            ++expected;
        }
        if (count > 0) {
            lastProgress = std::chrono::steady_clock::now();
            ASSERT_TRUE(DAVEPsReader_finish(reader, &reason, data, infos, count, VOX_TRUE, worker_));
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    failed.store(failed.load() || expected < kSamples);
    producer.join();
    EXPECT_TRUE(inOrder) << "out of order at " << expected - 1;
    EXPECT_EQ(kSamples, expected);
    DAVESampleLostStatus lost{};
    ASSERT_TRUE(DAVEPsReader_getSampleLostStatus(reader, &lost, VOX_FALSE, worker_));
    EXPECT_EQ(0, lost.totalCount);
}

}  // namespace
