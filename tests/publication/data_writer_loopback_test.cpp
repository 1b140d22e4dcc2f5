// A data writer of the C API and an engine reader of another participant on loopback: keyed
// samples, a dispose and an unregister arrive with their kinds and key hashes; the writer's
// listener hears of the match and of an incompatible reader; a transient-local writer's history
// reaches a reader that joins late.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "publication_fixture.h"
#include "rtps/rtps_participant.h"

namespace {

using namespace std::chrono_literals;
using pubtest::PublicationTest;
using pubtest::ShapeSample;
using pubtest::WriterQos;
namespace rtps = vox::rtps;

class Collector : public rtps::ReaderListener {
public:
    // Runs on the thread that delivers the sample while the test body may be waiting, so the
    // append and the wake-up happen under the lock that the waiting side also takes.
    void onSample(const rtps::Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(sample);
        cv_.notify_all();
    }
    // Returns true as soon as the list holds at least count samples, also when they arrived before
    // the call, and false when the timeout passes first. The predicate is checked again after each
    // wake-up, so a spurious one does no harm. A false result is useful too: the batching test
    // expects it.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
    }
    // Hands out a copy made under the lock, so the caller can index and iterate it while further
    // samples are still being appended to the original.
    std::vector<rtps::Sample> samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Kept in the order of arrival, which the tests rely on when they tie an index to a write, a
    // dispose or an unregister.
    std::vector<rtps::Sample> samples_;
};

/* What the writer's listener heard (called on the engine's threads). */
struct Heard {
    // Guards the fields below: the callbacks write them from other threads while the test body
    // polls them.
    std::mutex mutex;
    // Starts at -1 so that a callback that never ran can be told from a match that ended: after a
    // reader leaves, the status brings 0 here, while a writer that matched nobody stays at -1.
    DDS_Long matchedCurrent = -1;
    DDS_Long matchedTotal = 0;
    DDS_Long incompatibleTotal = 0;
    DDS_QosPolicyId_t incompatiblePolicy = DDS_INVALID_QOS_POLICY_ID;
    DDS_DataWriter *writer = nullptr;
};

// The data pointer is the listener_data given at creation, here the fixture's Heard. Each call
// overwrites the last one, so a poll sees the newest counts and not a history of changes.
void onMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status)
{
    auto *heard = static_cast<Heard *>(data);
    std::lock_guard<std::mutex> lock(heard->mutex);
    heard->matchedCurrent = status->current_count;
    heard->matchedTotal = status->total_count;
    heard->writer = writer;
}

// Works like onMatched but leaves the matched counts alone, so a test can check that an
// incompatible reader produced this report and no match.
void onIncompatible(void *data, DDS_DataWriter *writer, const DDS_OfferedIncompatibleQosStatus *status)
{
    auto *heard = static_cast<Heard *>(data);
    std::lock_guard<std::mutex> lock(heard->mutex);
    heard->incompatibleTotal = status->total_count;
    heard->incompatiblePolicy = status->last_policy_id;
    heard->writer = writer;
}

class LoopbackTest : public PublicationTest {
protected:
    // The base fixture has to be set up first because the publisher is created from what it
    // prepares. The engine participant then gets settings that let it find the C API participant
    // on this machine alone.
    void SetUp() override
    {
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
        rtps::ParticipantConfig config;
        // The domain must be the one the base fixture's participants use, since participants of
        // different domains do not discover each other. Taking it from the same helper keeps the
        // two sides together.
        config.domainId = pubtest::processDomain();
        config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
        // With multicast off, discovery cannot rely on group announcements, so the loopback
        // address in initialPeers is where the first announcements go. Dropping that line would
        // leave this side with no peer to announce itself to.
        config.multicast = false;
        config.initialPeers = {"127.0.0.1"};
        // A short period keeps discovery quick, so the 20 second limits used in the tests are
        // upper bounds and not the usual waiting time.
        config.announcementPeriod = 200ms;
        engine_ = rtps::Participant::create(config);
        ASSERT_NE(engine_, nullptr);
    }
    // Goes from the inside out: the reader, then the participant that made it, then the C API
    // side. The fixture object itself is destroyed after this, so heard_ and collector_ still
    // exist while the listeners can be called. Resetting pointers a test has already reset is
    // harmless.
    void TearDown() override
    {
        reader_.reset();
        engine_.reset();
        PublicationTest::TearDown();
    }

    // Makes the reader that reports to collector_ and stores it in reader_. The topic and type
    // names have to equal those of the fixture's shape topic or no match follows. The result goes
    // through a member because ASSERT_NE needs a function returning void.
    void createReader(vox::disc::ReliabilityKind reliability, vox::disc::DurabilityKind durability,
                      bool expectsInlineQos = false)
    {
        rtps::ReaderConfig config;
        config.topicName = "Shapes";
        config.typeName = "Shape";
        config.qos.reliability = reliability;
        config.qos.durability = durability;
        config.expectsInlineQos = expectsInlineQos;
        // The reader gets a plain pointer to the collector and does not own it, so the collector
        // must outlive the reader.
        reader_ = engine_->createReader(config, &collector_);
        ASSERT_NE(reader_, nullptr);
    }

    // Creates a shape writer whose two callbacks both receive &heard_. Each mask bit needs its
    // callback set, or the creation is refused, so a new status has to be added in both places.
    // The result may be null, which the calling tests check.
    DDS_DataWriter *createListenedWriter(const DDS_DataWriterQos &qos)
    {
        DDS_DataWriterListener listener = DDS_DataWriterListener_INITIALIZER;
        listener.listener_data = &heard_;
        listener.on_publication_matched = onMatched;
        listener.on_offered_incompatible_qos = onIncompatible;
        return DDS_Publisher_create_datawriter(publisher_, shapeTopic_, &qos, &listener,
                                               DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS);
    }

    // Reads the latest current_count under the lock: -1 before the first callback, 1 with one
    // matched reader, 0 once that reader has left.
    DDS_Long heardMatches()
    {
        std::lock_guard<std::mutex> lock(heard_.mutex);
        return heard_.matchedCurrent;
    }

    DDS_Publisher *publisher_ = nullptr;
    Heard heard_;
    Collector collector_;
    // Members are destroyed in reverse order of declaration, so the reader and this participant go
    // before the collector and the Heard record they or the writer report to. Keep these two last.
    std::unique_ptr<rtps::Participant> engine_;
    std::shared_ptr<rtps::Reader> reader_;
};

// Three keyed samples, then a dispose of the first instance and an unregister of the second:
// the reader gets them in order, each with the key hash of its instance; the listener heard of
// the match, with the writer the application created.
TEST_F(LoopbackTest, KeyedSamplesDisposeAndUnregister)
{
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
    qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Keep-all prevents a later sample of an instance from replacing an earlier one, so the exact
    // count of samples can be checked.
    qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *writer = createListenedWriter(qos.value);
    ASSERT_NE(writer, nullptr);
    createReader(vox::disc::ReliabilityKind::Reliable, vox::disc::DurabilityKind::Volatile);
    // The reader is volatile and is not owed samples written before the match, so the writes wait
    // until the writer's listener has reported it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return heardMatches() == 1; }, 20s));
    {
        std::lock_guard<std::mutex> lock(heard_.mutex);
        EXPECT_EQ(heard_.writer, writer);
        EXPECT_GE(heard_.matchedTotal, 1);
    }

    for (int32_t id = 1; id <= 3; ++id) {
        ShapeSample sample(*types_, id, "RED", id * 10);
        // With the nil handle the instance is worked out from the key inside the sample, so ids 1,
        // 2 and 3 become three instances without being registered first.
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    // These two samples serve only to name instances. The id decides the instance: x is 0 here and
    // was 10 in the write, yet the dispose is expected to carry the key hash of the first sample.
    ShapeSample first(*types_, 1, "", 0);
    ShapeSample second(*types_, 2, "", 0);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, first.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    // The unregister goes by handle with no data, while the dispose above went by data with the
    // nil handle, so both ways of naming an instance are exercised.
    const DDS_InstanceHandle_t handle = DDS_DataWriter_lookup_instance_untypedI(writer, second.value);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, nullptr, &handle), DDS_RETCODE_OK);
    const DDS_Duration_t wait = {20, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);

    // A sample written with parameters is waited for by the identity the write gave it; an
    // automatic identity names no sample.
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    // Asks the write to put the identity it assigned back into params, which the acknowledgment
    // wait below then uses to name this one sample.
    params.replace_auto = DDS_BOOLEAN_TRUE;
    ShapeSample fourth(*types_, 4, "GREEN", 40);
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, fourth.value, &params), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(writer, &params.identity, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(writer, &DDS_AUTO_SAMPLE_IDENTITY, &wait),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_WriteParams_t_finalize(&params);

    // Six is three writes, one dispose, one unregister and the write with parameters. The exact
    // size check below then rules out duplicates among what has arrived.
    ASSERT_TRUE(collector_.waitFor(6, 20s));
    const std::vector<rtps::Sample> samples = collector_.samples();
    ASSERT_EQ(samples.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].kind, rtps::ChangeKind::Alive) << i;
        EXPECT_TRUE(samples[i].hasKeyHash) << i;
    }
    EXPECT_EQ(samples[3].kind, rtps::ChangeKind::Disposed);
    EXPECT_TRUE(samples[3].keyHash == samples[0].keyHash);
    // Either kind is accepted, because whether an unregister also disposes the instance is a
    // matter of writer settings that this test does not fix.
    EXPECT_TRUE(samples[4].kind == rtps::ChangeKind::Unregistered ||
                samples[4].kind == rtps::ChangeKind::DisposedUnregistered);
    EXPECT_TRUE(samples[4].keyHash == samples[1].keyHash);
    EXPECT_FALSE(samples[0].keyHash == samples[1].keyHash);

    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 1);
    // The matched reader is listed by the handle the status names.
    DDS_InstanceHandleSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(writer, &readers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&readers), 1);
    EXPECT_TRUE(DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&readers, 0),
                                          &matched.last_subscription_handle));
    DDS_InstanceHandleSeq_finalize(&readers);
    // The reader's participant leaves: the match goes, through the listener and the status.
    reader_.reset();
    // The engine participant goes in the middle of the test on purpose. The count must become 0,
    // which differs from the initial -1, so the wait succeeds only after another callback.
    engine_.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return heardMatches() == 0; }, 20s));
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 0);
}

// A writer told to leave the key hash out of its inline QoS sends its samples without it (the
// key is in the payload) and its dispose with it; once a reader that expects inline QoS is
// matched too, every sample carries the key hash again (the readers share the messages).
TEST_F(LoopbackTest, InlineKeyHashLeftOutUnlessAReaderExpectsInlineQos)
{
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
    qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.value.protocol.disable_inline_keyhash = DDS_BOOLEAN_TRUE;
    DDS_DataWriter *writer = createListenedWriter(qos.value);
    ASSERT_NE(writer, nullptr);
    createReader(vox::disc::ReliabilityKind::Reliable, vox::disc::DurabilityKind::Volatile);
    // Waits for both sides, since the writer and the reader discover each other independently and
    // one may know of the match before the other.
    ASSERT_TRUE(testsupport::waitUntil([&] { return heardMatches() == 1 && reader_->matchedWriterCount() == 1; }, 20s));
    // Returns the code instead of asserting inside, because ASSERT_EQ cannot be used in a function
    // that returns a value; the callers assert on the result.
    auto write = [&](int32_t id) {
        ShapeSample sample(*types_, id, "RED", id * 10);
        return DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
    };
    ASSERT_EQ(write(1), DDS_RETCODE_OK);
    ASSERT_EQ(write(2), DDS_RETCODE_OK);
    ShapeSample first(*types_, 1, "", 0);
    ASSERT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, first.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    // Two writes and one dispose make three. A dispose has no full sample to take the key from,
    // which is why its key hash is expected even with the setting on.
    ASSERT_TRUE(collector_.waitFor(3, 20s));
    std::vector<rtps::Sample> samples = collector_.samples();
    ASSERT_EQ(samples.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(samples[i].kind, rtps::ChangeKind::Alive) << i;
        EXPECT_FALSE(samples[i].hasKeyHash) << i;
        EXPECT_FALSE(samples[i].payload.empty()) << i;
    }
    EXPECT_EQ(samples[2].kind, rtps::ChangeKind::Disposed);
    EXPECT_TRUE(samples[2].hasKeyHash);

    // Declared before the reader that reports to it, so that on an early return from a failed
    // assertion the reader is destroyed first.
    Collector expecting;
    rtps::ReaderConfig config;
    config.topicName = "Shapes";
    config.typeName = "Shape";
    config.expectsInlineQos = true;
    std::shared_ptr<rtps::Reader> second = engine_->createReader(config, &expecting);
    ASSERT_NE(second, nullptr);
    // The current count covers both readers now, so it must reach 2, and the new reader must know
    // the writer as well before the next write.
    ASSERT_TRUE(testsupport::waitUntil([&] { return heardMatches() == 2 && second->matchedWriterCount() == 1; }, 20s));
    ASSERT_EQ(write(3), DDS_RETCODE_OK);
    // The first collector already holds three samples, so the new one is the fourth there, while
    // it is the first the new reader has to show.
    ASSERT_TRUE(collector_.waitFor(4, 20s));
    ASSERT_TRUE(expecting.waitFor(1, 20s));
    samples = collector_.samples();
    EXPECT_TRUE(samples.back().hasKeyHash);
    EXPECT_TRUE(expecting.samples().back().hasKeyHash);
    second.reset();
}

// A best-effort writer and a reliable reader do not match: the writer's listener hears of the
// incompatible offer and names the reliability policy.
TEST_F(LoopbackTest, IncompatibleReaderIsReported)
{
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
    // A writer that offers best effort cannot satisfy a reader that requests reliable delivery;
    // the other direction would match.
    qos.value.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *writer = createListenedWriter(qos.value);
    ASSERT_NE(writer, nullptr);
    createReader(vox::disc::ReliabilityKind::Reliable, vox::disc::DurabilityKind::Volatile);
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(heard_.mutex);
                return heard_.incompatibleTotal >= 1;
            },
            20s));
    {
        std::lock_guard<std::mutex> lock(heard_.mutex);
        EXPECT_EQ(heard_.incompatiblePolicy, DDS_RELIABILITY_QOS_POLICY_ID);
        EXPECT_EQ(heard_.writer, writer);
    }
    DDS_OfferedIncompatibleQosStatus status;
    DDS_OfferedIncompatibleQosStatus_initialize(&status);
    ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(writer, &status), DDS_RETCODE_OK);
    EXPECT_GE(status.total_count, 1);
    EXPECT_EQ(status.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    DDS_OfferedIncompatibleQosStatus_finalize(&status);
    // Still the initial value: the matched callback never ran, so the reader was turned down and
    // not matched for a moment and then dropped.
    EXPECT_EQ(heardMatches(), -1);
}

// What a transient-local writer keeps reaches a reader that joins after the writes.
TEST_F(LoopbackTest, TransientLocalHistoryReachesALateReader)
{
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
    qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.value.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.value.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    // The depth counts per instance, not per writer. Ids 1, 2 and 3 are three instances with one
    // sample each, so all three stay for the late reader; three writes of the same id would leave
    // only the last.
    qos.value.history.depth = 1;
    DDS_DataWriter *writer = createListenedWriter(qos.value);
    ASSERT_NE(writer, nullptr);
    for (int32_t id = 1; id <= 3; ++id) {
        ShapeSample sample(*types_, id, "BLUE", id);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    // The reader has to ask for transient-local itself, since a volatile one would not request
    // what was written before it joined.
    createReader(vox::disc::ReliabilityKind::Reliable, vox::disc::DurabilityKind::TransientLocal);
    ASSERT_TRUE(collector_.waitFor(3, 20s));
    const std::vector<rtps::Sample> samples = collector_.samples();
    ASSERT_GE(samples.size(), 3u);
    for (const rtps::Sample &s : samples) {
        EXPECT_EQ(s.kind, rtps::ChangeKind::Alive);
    }
}

// A batching writer holds its writes, disposes and unregisters until the batch is flushed (no
// limit is reached here and the flush delay is infinite); they then arrive whole and in order,
// each with its own sequence number and key hash.
TEST_F(LoopbackTest, BatchingWriterSendsOnFlush)
{
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
    qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.value.batch.enable = DDS_BOOLEAN_TRUE;
    // The test makes five changes in all, three writes, a dispose and an unregister, which stays
    // far below 100, so the sample limit does not flush the batch before the explicit call.
    qos.value.batch.max_samples = 100;
    qos.value.batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
    DDS_DataWriter *writer = createListenedWriter(qos.value);
    ASSERT_NE(writer, nullptr);
    createReader(vox::disc::ReliabilityKind::Reliable, vox::disc::DurabilityKind::Volatile);
    ASSERT_TRUE(testsupport::waitUntil([&] { return heardMatches() == 1 && reader_->matchedWriterCount() == 1; }, 20s));

    for (int32_t id = 1; id <= 3; ++id) {
        ShapeSample sample(*types_, id, "RED", id * 10);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    ShapeSample first(*types_, 1, "", 0);
    ShapeSample second(*types_, 2, "", 0);
    ASSERT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, first.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, second.value, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    EXPECT_FALSE(collector_.waitFor(1, 200ms));  // held in the batch
    ASSERT_EQ(DDS_DataWriter_flush(writer), DDS_RETCODE_OK);
    ASSERT_TRUE(collector_.waitFor(5, 20s));
    const std::vector<rtps::Sample> samples = collector_.samples();
    ASSERT_EQ(samples.size(), 5u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Numbers start at 1, so index 0 has 1 and index 4 has 5. The dispose and the unregister
        // take numbers like the writes do, and being sent in one batch does not merge them.
        EXPECT_EQ(samples[i].sn, static_cast<rtps::SequenceNumber>(i + 1));
        EXPECT_TRUE(samples[i].hasKeyHash) << i;
    }
    EXPECT_EQ(samples[3].kind, rtps::ChangeKind::Disposed);
    EXPECT_TRUE(samples[3].keyHash == samples[0].keyHash);
    EXPECT_TRUE(samples[4].kind == rtps::ChangeKind::Unregistered ||
                samples[4].kind == rtps::ChangeKind::DisposedUnregistered);
    EXPECT_TRUE(samples[4].keyHash == samples[1].keyHash);
    // Nothing waits any more: a second flush sends nothing.
    EXPECT_EQ(DDS_DataWriter_flush(writer), DDS_RETCODE_OK);
    const DDS_Duration_t wait = {20, 0};
    // Waiting for the acknowledgments comes before the last count, so that the count is taken
    // after the reader has confirmed what was sent to it.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(collector_.samples().size(), 5u);
}

}  // namespace
