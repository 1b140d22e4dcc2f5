// A data writer's status setters and its protocol counters per peer: what a setter writes is what
// the getter reads back; the statuses with change counts refuse a disabled writer, the statistics
// do not; the counters towards a matched reader and towards one of its locators, read, written and
// refused for an unknown peer; the writer's destination locators and its sample count.
#include <atomic>
#include <chrono>
#include <cstring>

#include "publication_fixture.h"
#include "rtps/rtps_participant.h"

namespace {

using namespace std::chrono_literals;
using pubtest::PublicationTest;
using pubtest::PublisherQos;
using pubtest::ShapeSample;
namespace rtps = vox::rtps;

// The remote reader has to take samples so that it can acknowledge them, but the tests look only
// at the writer's side, so what arrives is dropped.
class Discard : public rtps::ReaderListener {
public:
    void onSample(const rtps::Sample &) override {}
};

// Filled by a listener callback while the test body polls it, so both fields are atomic. The -1
// tells "never called" from a match count of 0.
struct MatchCount {
    std::atomic<int> calls{0};
    std::atomic<int> lastCurrent{-1};
};

// The listener's listener_data comes back as the untyped first argument, so a listener that uses
// this function must carry a MatchCount there.
void countMatch(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    auto *count = static_cast<MatchCount *>(data);
    // Stored before the call counter goes up: a test that waits for a higher count then finds the
    // value of that call, not the one before it.
    count->lastCurrent = status->current_count;
    ++count->calls;
}

// Gives each test two publishers in one participant, one whose writers are enabled on creation and
// one whose writers stay disabled. A remote reader costs discovery time, so only the tests that
// need a match create it.
class WriterStatusTest : public PublicationTest {
protected:
    void SetUp() override
    {
        // The base goes first because participant_, used below, is inherited from it.
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
        // Starts from the participant's default QoS, so the auto-enable policy is the only one
        // altered for the second publisher.
        PublisherQos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &qos.value), DDS_RETCODE_OK);
        // A writer made by this publisher stays disabled until it is enabled explicitly. No test
        // here does so, which is what the NOT_ENABLED checks rest on.
        qos.value.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
        disabledPublisher_ = createPublisher(&qos.value);
        ASSERT_NE(disabledPublisher_, nullptr);
    }

    void TearDown() override
    {
        // The reader is released before the participant that created it, and both before the base
        // fixture's teardown. The writer can therefore still hear the unmatch here.
        reader_.reset();
        engine_.reset();
        PublicationTest::TearDown();
    }

    /* A reliable reader of "Shapes" in a participant of the engine's own, found on loopback. */
    void createRemoteReader()
    {
        rtps::ParticipantConfig config;
        // Participants discover each other only within one domain, so this must be the domain the
        // fixture's own participant uses.
        config.domainId = pubtest::processDomain();
        config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
        // Without multicast the peers can only find each other by unicast, so initialPeers below
        // has to name the loopback address.
        config.multicast = false;
        config.initialPeers = {"127.0.0.1"};
        // Frequent announcements keep discovery well inside the 20 s the tests wait for it.
        config.announcementPeriod = 200ms;
        engine_ = rtps::Participant::create(config);
        // A fatal assertion returns from the function it stands in without a value, so this helper
        // has to stay void.
        ASSERT_NE(engine_, nullptr);
        rtps::ReaderConfig reader;
        // Endpoints match by topic name and type name, so both must agree with what shapeTopic_
        // was created with, or the wait for a match runs out.
        reader.topicName = "Shapes";
        reader.typeName = "Shape";
        // Only a reliable reader sends acknowledgements. With best effort, received_ack_count
        // would stay 0 and the check on it would fail.
        reader.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        reader_ = engine_->createReader(reader, &discard_);
        ASSERT_NE(reader_, nullptr);
    }

    /* The handle of the writer's one matched subscription, once it matched. */
    bool matchedSubscription(DDS_DataWriter *writer, DDS_InstanceHandle_t *handle)
    {
        // Matching happens in the background, so the status is polled for up to 20 s. It is read
        // without clearing, which leaves the change counts for the test itself. On a timeout the
        // caller's handle is left as it was.
        if (!testsupport::waitUntil([&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE) ==
                               DDS_RETCODE_OK &&
                       status.current_count == 1;
            }, 20s)) {
            return false;
        }
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        // The status and the handle list are two separate queries, so the list is checked again
        // for exactly one entry. Only then is the entry at index 0 surely the remote reader.
        const bool found = DDS_DataWriter_get_matched_subscriptions(writer, &handles) == DDS_RETCODE_OK &&
                           DDS_InstanceHandleSeq_get_length(&handles) == 1;
        // The reference points into the sequence's buffer, so the handle is copied out before the
        // sequence is finalized.
        if (found) {
            *handle = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
        }
        DDS_InstanceHandleSeq_finalize(&handles);
        return found;
    }

    DDS_Publisher *publisher_ = nullptr;
    DDS_Publisher *disabledPublisher_ = nullptr;
    // Handed to the engine's reader by plain pointer, so it must outlive that reader. Members are
    // destroyed in reverse order, and it stands before reader_ for that reason.
    Discard discard_;
    // What a writer listener heard; outlives the entities (an unmatch is heard as they go).
    MatchCount matchCount_;
    // Declared before reader_, so that the reader also goes first when the fixture is destroyed
    // without TearDown having reset them.
    std::unique_ptr<rtps::Participant> engine_;
    std::shared_ptr<rtps::Reader> reader_;
};

/* One setter of a status with change counts, checked on an enabled and a disabled writer: the
 * value written reads back (read without clearing), a disabled writer is refused while its getter
 * still answers, and NULL arguments are refused. */
template <typename Status>
struct CountedStatus {
    // The C API has a separate set of functions for each status type, but with the same shapes.
    // Holding them as pointers lets one check serve all six statuses. The initializers below are
    // positional, so the order of these fields matters.
    DDS_ReturnCode_t (*initialize)(Status *);
    DDS_ReturnCode_t (*finalize)(Status *);
    // A status can hold a sequence, whose buffer differs between two equal values, so the type's
    // own comparison is used and not a comparison of bytes.
    DDS_Boolean (*equals)(const Status *, const Status *);
    DDS_ReturnCode_t (*set)(DDS_DataWriter *, const Status *);
    DDS_ReturnCode_t (*get)(DDS_DataWriter *, Status *, DDS_Boolean);
    // A plain function pointer, so the lambdas passed for it cannot capture anything. It returns
    // void, which also allows a fatal assertion inside.
    void (*fill)(Status *);

    // Runs the same steps for any status type. All checks are non-fatal, so the two finalize calls
    // at the end are reached even after a failure.
    void check(const char *name, DDS_DataWriter *enabled, DDS_DataWriter *disabled) const
    {
        // All six statuses fail on the same lines below, so the name is what tells them apart in
        // the output.
        SCOPED_TRACE(name);
        Status wanted;
        Status got;
        initialize(&wanted);
        initialize(&got);
        fill(&wanted);
        EXPECT_EQ(set(enabled, &wanted), DDS_RETCODE_OK);
        // The read does not clear, so the change counts come back as written too. As got was only
        // initialized before, a match with wanted has to come from the setter.
        EXPECT_EQ(get(enabled, &got, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        EXPECT_TRUE(equals(&wanted, &got));
        EXPECT_EQ(set(disabled, &wanted), DDS_RETCODE_NOT_ENABLED);
        // Only the return code counts here: being disabled blocks the setter, not the getter.
        EXPECT_EQ(get(disabled, &got, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        EXPECT_EQ(set(nullptr, &wanted), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(set(enabled, nullptr), DDS_RETCODE_BAD_PARAMETER);
        // Frees what the status gathered, such as the policy sequence that one of the fill
        // functions allocates.
        finalize(&wanted);
        finalize(&got);
    }
};

// Builds a handle of 16 consecutive octets, so someHandle(0x10) holds 0x10 to 0x1f. The tests pick
// starting values 0x10 apart, which gives handles with no octet in common, and any misplaced octet
// shows in a comparison.
DDS_InstanceHandle_t someHandle(DDS_Octet first)
{
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    for (int i = 0; i < 16; ++i) {
        handle.value[i] = static_cast<DDS_Octet>(first + i);
    }
    // DDS_HANDLE_NIL has this flag cleared. Left so, the handle would be taken for nil whatever
    // its octets are.
    handle.isValid = 1;
    return handle;
}

TEST_F(WriterStatusTest, CountedSettersReadBackAndNeedAnEnabledWriter)
{
    DDS_DataWriter *enabled = createWriter(publisher_, shapeTopic_);
    DDS_DataWriter *disabled = createWriter(disabledPublisher_, shapeTopic_);
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(disabled, nullptr);

    CountedStatus<DDS_LivelinessLostStatus>{
            DDS_LivelinessLostStatus_initialize, DDS_LivelinessLostStatus_finalize, DDS_LivelinessLostStatus_equals,
            DDS_DataWriter_set_liveliness_lost_statusT, DDS_DataWriter_get_liveliness_lost_status_ex,
            [](DDS_LivelinessLostStatus *s) {
                // Total and change differ, here 7 and 3, so that a setter or getter that mixed up
                // the two fields would be noticed.
                s->total_count = 7;
                s->total_count_change = 3;
            }}
            .check("liveliness lost", enabled, disabled);
    CountedStatus<DDS_OfferedDeadlineMissedStatus>{
            DDS_OfferedDeadlineMissedStatus_initialize, DDS_OfferedDeadlineMissedStatus_finalize,
            DDS_OfferedDeadlineMissedStatus_equals, DDS_DataWriter_set_offered_deadline_missed_statusT,
            DDS_DataWriter_get_offered_deadline_missed_status_ex,
            [](DDS_OfferedDeadlineMissedStatus *s) {
                s->total_count = 4;
                s->total_count_change = 1;
                // The handle travels with the counts and must come back octet for octet.
                s->last_instance_handle = someHandle(0x10);
            }}
            .check("deadline", enabled, disabled);
    // Policies in the order of the core's slots (reliability before durability), counts above 0.
    CountedStatus<DDS_OfferedIncompatibleQosStatus>{
            DDS_OfferedIncompatibleQosStatus_initialize, DDS_OfferedIncompatibleQosStatus_finalize,
            DDS_OfferedIncompatibleQosStatus_equals, DDS_DataWriter_set_offered_incompatible_qos_statusT,
            DDS_DataWriter_get_offered_incompatible_qos_status_ex,
            [](DDS_OfferedIncompatibleQosStatus *s) {
                // The numbers agree with each other: the two policy entries below count 2 and 1,
                // which add up to this total of 3, and the last policy is one of the two.
                s->total_count = 3;
                s->total_count_change = 2;
                s->last_policy_id = DDS_DURABILITY_QOS_POLICY_ID;
                // The elements can only be referenced once the sequence has that length, so it is
                // grown to 2 before they are assigned. If that fails, the assertion leaves the
                // lambda before the references are taken.
                ASSERT_TRUE(DDS_QosPolicyCountSeq_ensure_length(&s->policies, 2, 2));
                *DDS_QosPolicyCountSeq_get_reference(&s->policies, 0) = {DDS_RELIABILITY_QOS_POLICY_ID, 2};
                *DDS_QosPolicyCountSeq_get_reference(&s->policies, 1) = {DDS_DURABILITY_QOS_POLICY_ID, 1};
            }}
            .check("incompatible qos", enabled, disabled);
    CountedStatus<DDS_PublicationMatchedStatus>{
            DDS_PublicationMatchedStatus_initialize, DDS_PublicationMatchedStatus_finalize,
            DDS_PublicationMatchedStatus_equals, DDS_DataWriter_set_publication_matched_statusT,
            DDS_DataWriter_get_publication_matched_status_ex,
            [](DDS_PublicationMatchedStatus *s) {
                s->total_count = 5;
                s->total_count_change = 2;
                // Describes a writer that has just lost its last reader: none now, one fewer than
                // before, and a peak of 3. The -1 also shows that a negative change survives the
                // round trip.
                s->current_count = 0;
                s->current_count_change = -1;
                s->current_count_peak = 3;
                s->last_subscription_handle = someHandle(0x20);
            }}
            .check("publication matched", enabled, disabled);
    CountedStatus<DDS_ReliableWriterCacheChangedStatus>{
            DDS_ReliableWriterCacheChangedStatus_initialize, DDS_ReliableWriterCacheChangedStatus_finalize,
            DDS_ReliableWriterCacheChangedStatus_equals, DDS_DataWriter_set_reliable_writer_cache_changed_statusT,
            DDS_DataWriter_get_reliable_writer_cache_changed_status_ex,
            [](DDS_ReliableWriterCacheChangedStatus *s) {
                // Gives each event kind its own pair, {10, 0} for the first, {11, 1} for the
                // second and so on, so counts that land in the wrong slot do not compare equal.
                for (int i = 0; i < DDS_RELIABLE_WRITER_CACHE_EVENT_KIND_COUNT; ++i) {
                    s->event_counts[i] = {10 + i, i};
                }
                s->counter_1 = 6;
                s->counter_2 = 9;
                // 2^40 does not fit in 32 bits, so a narrowing on the way in or out would lose the
                // value.
                s->counter_3 = 1LL << 40;
            }}
            .check("reliable cache", enabled, disabled);
    CountedStatus<DDS_ReliableReaderActivityChangedStatus>{
            DDS_ReliableReaderActivityChangedStatus_initialize, DDS_ReliableReaderActivityChangedStatus_finalize,
            DDS_ReliableReaderActivityChangedStatus_equals,
            DDS_DataWriter_set_reliable_reader_activity_changed_statusT,
            DDS_DataWriter_get_reliable_reader_activity_changed_status_ex,
            [](DDS_ReliableReaderActivityChangedStatus *s) {
                s->active_count = 2;
                s->inactive_count = 1;
                s->active_count_change = 1;
                s->inactive_count_change = 1;
                s->last_instance_handle = someHandle(0x30);
            }}
            .check("reliable activity", enabled, disabled);
}

// The statistics setters want no enabled writer: a disabled one takes them and reads them back.
TEST_F(WriterStatusTest, StatisticsSettersWorkOnADisabledWriter)
{
    DDS_DataWriter *writer = createWriter(disabledPublisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);

    DDS_ServiceRequestAcceptedStatus request;
    DDS_ServiceRequestAcceptedStatus_initialize(&request);
    request.total_count = 8;
    request.total_count_change = 2;
    request.current_count = 1;
    request.last_request_handle = someHandle(0x40);
    request.service_id = 3;
    ASSERT_EQ(DDS_DataWriter_set_service_request_accepted_statusT(writer, &request), DDS_RETCODE_OK);
    DDS_ServiceRequestAcceptedStatus requestRead;
    DDS_ServiceRequestAcceptedStatus_initialize(&requestRead);
    ASSERT_EQ(DDS_DataWriter_get_service_request_accepted_status_ex(writer, &requestRead, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_ServiceRequestAcceptedStatus_equals(&request, &requestRead));

    // The peaks are the writer's to keep; the current counts are those of its (empty) history.
    DDS_DataWriterCacheStatus cache;
    DDS_DataWriterCacheStatus_initialize(&cache);
    // Only the two peaks are given values; the other fields keep what initialize put there.
    cache.sample_count_peak = 42;
    cache.alive_instance_count_peak = 5;
    ASSERT_EQ(DDS_DataWriter_set_datawriter_cache_statusT(writer, &cache), DDS_RETCODE_OK);
    DDS_DataWriterCacheStatus cacheRead;
    DDS_DataWriterCacheStatus_initialize(&cacheRead);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(writer, &cacheRead), DDS_RETCODE_OK);
    EXPECT_EQ(cacheRead.sample_count_peak, 42);
    EXPECT_EQ(cacheRead.alive_instance_count_peak, 5);
    EXPECT_EQ(cacheRead.sample_count, 0);

    DDS_DataWriterProtocolStatus protocol;
    DDS_DataWriterProtocolStatus_initialize(&protocol);
    // One counter each for samples pushed, heartbeats sent and NACKs received, with three
    // different numbers, so a mix-up between them shows.
    protocol.pushed_sample_count = 100;
    protocol.sent_heartbeat_count = 12;
    protocol.received_nack_bytes = 640;
    ASSERT_EQ(DDS_DataWriter_set_datawriter_protocol_statusT(writer, &protocol), DDS_RETCODE_OK);
    DDS_DataWriterProtocolStatus protocolRead;
    DDS_DataWriterProtocolStatus_initialize(&protocolRead);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_protocol_status_ex(writer, &protocolRead, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(protocolRead.pushed_sample_count, 100);
    EXPECT_EQ(protocolRead.sent_heartbeat_count, 12);
    EXPECT_EQ(protocolRead.received_nack_bytes, 640);

    EXPECT_EQ(DDS_DataWriter_set_datawriter_protocol_statusT(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_set_datawriter_cache_statusT(nullptr, &cache), DDS_RETCODE_BAD_PARAMETER);
    // A per-peer setter of a writer with no peers: the core knows no such subscription.
    const DDS_InstanceHandle_t unknown = someHandle(0x50);
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(writer, &protocol, &unknown),
              DDS_RETCODE_ERROR);
    // A nil handle is refused as an argument, whereas the valid but unknown one above passes that
    // check and fails in the lookup. Hence the different return codes.
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(writer, &protocol, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(writer, &protocol, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(writer, &protocol,
                                                                                             nullptr),
              DDS_RETCODE_BAD_PARAMETER);
}

// Towards a matched reader: the writer's destination locators name where the reader is reached;
// the counters towards that locator count what went there and nothing of what only one reader
// sends back; written values read back; an unknown locator or subscription is refused.
TEST_F(WriterStatusTest, ProtocolCountersPerSubscriptionAndPerLocator)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);

    // No reader yet: no destination, whatever the sequence held.
    DDS_LocatorSeq locators = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LocatorSeq_set_maximum(&locators, 2));
    // The length cannot exceed the maximum, so the maximum is raised first. Starting from length 2
    // proves that the getter sets the length to 0 and does not just leave an empty sequence alone.
    ASSERT_TRUE(DDS_LocatorSeq_set_length(&locators, 2));
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_locators(writer, &locators), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorSeq_get_length(&locators), 0);

    createRemoteReader();
    DDS_InstanceHandle_t subscription = DDS_HANDLE_NIL;
    ASSERT_TRUE(matchedSubscription(writer, &subscription));
    // The reader's locators arrive with its discovery data; the match may come first.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // An OK with an empty sequence is a normal answer while discovery is still running, so the
        // wait goes on until a locator is there.
        return DDS_DataWriter_get_matched_subscription_locators(writer, &locators) == DDS_RETCODE_OK &&
               DDS_LocatorSeq_get_length(&locators) > 0;
    }, 20s));
    // Copied by value, so it does not depend on the sequence's buffer any more.
    const DDS_Locator_t destination = *DDS_LocatorSeq_get_reference(&locators, 0);

    for (int32_t i = 0; i < 3; ++i) {
        ShapeSample sample(*types_, i, "RED", i);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    // Seconds and nanoseconds: 20 s.
    const DDS_Duration_t wait = {20, 0};
    // The counters are read only after this returns. Until then samples may still be on their way
    // and the reader may not have acknowledged anything, so the checks below would depend on
    // timing.
    ASSERT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);

    DDS_DataWriterProtocolStatus status;
    DDS_DataWriterProtocolStatus_initialize(&status);
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(
                      writer, &status, &destination, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    // A lower bound: the three samples written above must be in it, but the test does not rule out
    // further pushes.
    EXPECT_GE(status.pushed_sample_count, 3);
    EXPECT_GT(status.pushed_sample_bytes, 0);
    // Kept per reader only: initial values per locator.
    EXPECT_EQ(status.received_ack_count, 0);
    EXPECT_EQ(status.received_nack_count, 0);
    EXPECT_EQ(status.send_window_size, 0);
    // A sequence number is a struct of two halves, so it is compared half by half with the
    // constant for "unknown".
    EXPECT_EQ(status.first_available_sample_sequence_number.high, DDS_SEQUENCE_NUMBER_UNKNOWN.high);
    EXPECT_EQ(status.first_available_sample_sequence_number.low, DDS_SEQUENCE_NUMBER_UNKNOWN.low);
    EXPECT_FALSE(status.first_unacknowledged_sample_subscription_handle.isValid);

    // The same reader by its handle: it did acknowledge.
    DDS_DataWriterProtocolStatus bySubscription;
    DDS_DataWriterProtocolStatus_initialize(&bySubscription);
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(writer, &bySubscription,
                                                                                   &subscription, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_GE(bySubscription.pushed_sample_count, 3);
    EXPECT_GT(bySubscription.received_ack_count, 0);

    // Written values read back, both ways of naming the peer.
    DDS_DataWriterProtocolStatus wanted;
    DDS_DataWriterProtocolStatus_initialize(&wanted);
    // Far above the three samples really pushed, so the value read back cannot be confused with
    // what the traffic counted.
    wanted.pushed_sample_count = 1000;
    wanted.pushed_sample_count_change = 4;
    wanted.sent_gap_bytes = 77;
    wanted.received_ack_count = 9;  // not kept per locator
    ASSERT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(writer, &wanted,
                                                                                             &destination),
              DDS_RETCODE_OK);
    // DDS_BOOLEAN_TRUE resets the change counts after handing them out: this read still gets 4,
    // the next one 0. The total of 1000 is not touched.
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(
                      writer, &status, &destination, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    EXPECT_EQ(status.pushed_sample_count, 1000);
    EXPECT_EQ(status.pushed_sample_count_change, 4);
    EXPECT_EQ(status.sent_gap_bytes, 77);
    // The 9 written above is not taken over; the field still reads its initial value.
    EXPECT_EQ(status.received_ack_count, 0);
    // Cleared by that read: no change since.
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(writer, &status,
                                                                                           &destination),
              DDS_RETCODE_OK);
    EXPECT_EQ(status.pushed_sample_count, 1000);
    EXPECT_EQ(status.pushed_sample_count_change, 0);

    // The other fields of wanted stay as set for the locator, so this call writes 1000 pushed
    // samples for the subscription as well.
    wanted.received_ack_count = 500;
    wanted.received_ack_count_change = 5;
    ASSERT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(writer, &wanted, &subscription),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(writer, &bySubscription,
                                                                                   &subscription, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(bySubscription.pushed_sample_count, 1000);
    // The reader is still alive and may acknowledge again between the write and the read, so 500
    // is a lower bound. The pushed count is compared exactly, as the test writes no more samples.
    EXPECT_GE(bySubscription.received_ack_count, 500);

    // A locator no matched reader announced.
    DDS_Locator_t unknown = destination;
    // Same kind and address, only the port is one higher. A locator is found only if the port
    // agrees too.
    unknown.port = destination.port + 1;
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(writer, &status,
                                                                                           &unknown),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(writer, &wanted,
                                                                                             &unknown),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(writer, &status,
                                                                                           nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(writer, nullptr,
                                                                                           &destination),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_LocatorSeq_finalize(&locators);
}

// The destination locators into a sequence that lends its buffer: it holds what fits.
TEST_F(WriterStatusTest, LocatorsIntoALendingSequence)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    createRemoteReader();
    DDS_InstanceHandle_t subscription = DDS_HANDLE_NIL;
    ASSERT_TRUE(matchedSubscription(writer, &subscription));
    // This sequence owns its memory and can grow, so it takes the full list. Its length and first
    // entry are what the lending sequence is measured against.
    DDS_LocatorSeq owning = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return DDS_DataWriter_get_matched_subscription_locators(writer, &owning) == DDS_RETCODE_OK &&
               DDS_LocatorSeq_get_length(&owning) > 0;
    }, 20s));
    const DDS_Long found = DDS_LocatorSeq_get_length(&owning);

    DDS_Locator_t buffer[1] = {DDS_LOCATOR_INVALID_INITIALIZER};
    DDS_LocatorSeq lending = DDS_SEQUENCE_INITIALIZER;
    // Length 0 and maximum 1 over the test's own array. A sequence on loaned memory cannot be
    // enlarged, so there is room for exactly one locator.
    ASSERT_TRUE(DDS_LocatorSeq_loan_contiguous(&lending, buffer, 0, 1));
    const DDS_ReturnCode_t result = DDS_DataWriter_get_matched_subscription_locators(writer, &lending);
    // With one locator found everything fits and the result is OK. With two, the second has no
    // room and the result is OUT_OF_RESOURCES.
    EXPECT_EQ(result, found > 1 ? DDS_RETCODE_OUT_OF_RESOURCES : DDS_RETCODE_OK);
    // Holds in both cases: running out of room still leaves the locators that did fit.
    ASSERT_EQ(DDS_LocatorSeq_get_length(&lending), 1);
    const DDS_Locator_t *first = DDS_LocatorSeq_get_reference(&owning, 0);
    // Looks at the array and not at the sequence, to show that the getter wrote into the loaned
    // memory itself.
    EXPECT_EQ(buffer[0].kind, first->kind);
    EXPECT_EQ(buffer[0].port, first->port);
    EXPECT_EQ(std::memcmp(buffer[0].address, first->address, sizeof(buffer[0].address)), 0);
    // Gives the array back before it goes out of scope. It succeeds only if the getter left the
    // loan in place.
    EXPECT_TRUE(DDS_LocatorSeq_unloan(&lending));
    DDS_LocatorSeq_finalize(&owning);

    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_locators(writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_DataWriter *disabled = createWriter(disabledPublisher_, shapeTopic_);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_locators(disabled, &owning), DDS_RETCODE_NOT_ENABLED);
}

// The samples a writer wrote, whatever happened to them since.
TEST_F(WriterStatusTest, SessionSampleCountCountsWrites)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    // Starts at -1, so the 0 expected next must have been written by the getter.
    DDS_LongLong count = -1;
    ASSERT_EQ(DDS_DataWriter_get_session_sample_count(writer, &count, 0), DDS_RETCODE_OK);
    EXPECT_EQ(count, 0);
    for (int32_t i = 0; i < 4; ++i) {
        // The second argument runs 0, 1, 0, 1 and so repeats, yet the count goes by writes and
        // reaches 4.
        ShapeSample sample(*types_, i % 2, "BLUE", i);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    ASSERT_EQ(DDS_DataWriter_get_session_sample_count(writer, &count, 0), DDS_RETCODE_OK);
    EXPECT_EQ(count, 4);

    EXPECT_EQ(DDS_DataWriter_get_session_sample_count(writer, nullptr, 0), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_session_sample_count(nullptr, &count, 0), DDS_RETCODE_BAD_PARAMETER);
    DDS_DataWriter *disabled = createWriter(disabledPublisher_, shapeTopic_);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_DataWriter_get_session_sample_count(disabled, &count, 0), DDS_RETCODE_NOT_ENABLED);
    // The refused call left the output alone, so the 4 from the last good read is still there.
    EXPECT_EQ(count, 4);
}

// A valid handle of no matched subscription reaches the core, which has no counters for it: the
// per-subscription protocol getter fails with ERROR, naming the core query.
TEST_F(WriterStatusTest, ProtocolStatusOfAnUnmatchedSubscriptionIsAnError)
{
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_);
    ASSERT_NE(writer, nullptr);
    DDS_InstanceHandle_t unknown = DDS_HANDLE_NIL;
    // Marks the handle as valid by hand. Otherwise it would be refused as nil with BAD_PARAMETER,
    // as in the last call of this test, and never be looked up.
    unknown.isValid = 1;
    std::memset(unknown.value, 1, sizeof(unknown.value));
    DDS_DataWriterProtocolStatus status;
    ASSERT_EQ(DDS_DataWriterProtocolStatus_initialize(&status), DDS_RETCODE_OK);
    // Created after the setup, right before the call under test, so that the messages counted are
    // those of that call.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &status, &unknown),
              DDS_RETCODE_ERROR);
    // The failure is logged once, not once per layer. The captured text is printed if the count is
    // off.
    EXPECT_EQ(log.count("getMatchedSubscriptionDataWriterProtocolStatus"), 1u) << log.joined();
    // Made after the log was checked, so a message from this call cannot disturb that count.
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &status, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_DataWriterProtocolStatus_finalize(&status);
}

// The matched-subscription queries need an enabled writer: a disabled one refuses them with
// NOT_ENABLED, also when it is asked about a subscription handle of some participant.
TEST_F(WriterStatusTest, MatchedSubscriptionQueriesNeedAnEnabledWriter)
{
    DDS_DataWriter *disabled = createWriter(disabledPublisher_, shapeTopic_);
    ASSERT_NE(disabled, nullptr);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DataWriter_get_matched_subscriptions(disabled, &handles), DDS_RETCODE_NOT_ENABLED);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    // With a valid handle the argument gives no reason to refuse, so it is the disabled writer
    // that decides the result.
    handle.isValid = 1;
    std::memset(handle.value, 1, sizeof(handle.value));
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_participant_data(disabled, &data, &handle),
              DDS_RETCODE_NOT_ENABLED);
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    // One message from each of the two refused queries.
    EXPECT_EQ(log.count("not enabled"), 2u) << log.joined();
    DDS_InstanceHandleSeq_finalize(&handles);
}

// The writer's listener is called again, on request, for a status that changed and was not read;
// once read, there is nothing to deliver.
TEST_F(WriterStatusTest, CallListenerDeliversAStatusNotReadYet)
{
    MatchCount &count = matchCount_;
    DDS_DataWriterListener listener = DDS_DataWriterListener_INITIALIZER;
    listener.listener_data = &count;
    listener.on_publication_matched = countMatch;
    // Created directly with the listener and its mask, and before the remote reader exists, so
    // that the first match is already reported to countMatch.
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, shapeTopic_, &DDS_DATAWRITER_QOS_DEFAULT,
                                                             &listener, DDS_PUBLICATION_MATCHED_STATUS);
    ASSERT_NE(writer, nullptr);
    createRemoteReader();
    ASSERT_TRUE(testsupport::waitUntil([&] { return count.calls.load() >= 1; }, 20s));
    // Taken as the base for the comparisons below, which then do not depend on how often the
    // listener was called during matching.
    const int before = count.calls.load();

    // The count is compared right after the call without waiting, so the listener must have run
    // before it returns. countMatch uses only the status passed to it and never calls the getter,
    // so the match still counts as unread.
    ASSERT_EQ(DDS_DataWriter_call_listenerT(writer, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(count.calls.load(), before + 1);
    EXPECT_EQ(count.lastCurrent.load(), 1);
    // Another kind in the mask only: nothing.
    ASSERT_EQ(DDS_DataWriter_call_listenerT(writer, DDS_LIVELINESS_LOST_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(count.calls.load(), before + 1);

    DDS_PublicationMatchedStatus status;
    DDS_PublicationMatchedStatus_initialize(&status);
    // This getter, unlike the _ex form with DDS_BOOLEAN_FALSE, marks the status as read. If before
    // was 1, the count is 2 after the first request and stays 2 from here on.
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &status), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_call_listenerT(writer, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(count.calls.load(), before + 1);

    EXPECT_EQ(DDS_DataWriter_call_listenerT(nullptr, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
