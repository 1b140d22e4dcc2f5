// The monitoring setters of a reader's communication statuses: what is set is what the getters
// read next; a reader not yet enabled refuses them; a sample-rejected kind outside the mapping is
// refused with nothing written. The getters and the statistics setters answer for a reader not
// yet enabled; a listener is called again on request.
#include <atomic>
#include <vector>

#include "subscription_fixture.h"

namespace {

using subtest::SubscriptionTest;

// Builds a valid 16-byte handle whose first octet tells it apart from the others in this test.
// Starting from the nil handle gives octets 1 to 14 a defined value, so two handles made with the
// same argument compare equal byte for byte.
DDS_InstanceHandle_t someHandle(DDS_Octet first)
{
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    handle.value[0] = first;
    handle.value[15] = 0x42;
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

/* Writes `status` through the reader's setter and reads it back without clearing: the same. */
template <typename Status>
void expectReadBack(DDS_DataReader *reader, const Status &status,
                    DDS_ReturnCode_t (*set)(DDS_DataReader *, const Status *),
                    DDS_ReturnCode_t (*get)(DDS_DataReader *, Status *, DDS_Boolean),
                    DDS_Boolean (*equals)(const Status *, const Status *))
{
    // The template takes Status from the value and from all three function pointers at once, so
    // pairing a setter with the getter or comparison of another status does not compile. A failed
    // ASSERT leaves only this helper: the calling test goes on with its next status.
    ASSERT_EQ(set(reader, &status), DDS_RETCODE_OK);
    Status read{};
    ASSERT_EQ(get(reader, &read, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(equals(&status, &read));
}

// The counter is a fixture member because locals of a test body are gone before the fixture takes
// the reader down, and a listener call at that point would write through a dangling pointer. It is
// atomic so that a callback on another thread can raise it while the test polls it.
class StatusSettersTest : public SubscriptionTest {
protected:
    // What a reader listener heard; outlives the entities (an unmatch is heard as they go).
    std::atomic<int> matchCalls_{0};
};

// Runs one set and read-back per status on the same enabled reader. The numbers within a status
// mostly differ, so fields swapped on the way to the core or back show up as a mismatch.
TEST_F(StatusSettersTest, WhatIsSetIsReadBack)
{
    // The members are total count, change and reason, in that order. This status is checked field
    // by field instead of through expectReadBack. The read does not clear, so the change of 2 must
    // come back just as it was set.
    DDS_SampleLostStatus lost{7, 2, DDS_SampleLostStatusKind(3)};
    ASSERT_EQ(DDS_DataReader_set_sample_lost_statusT(reader_, &lost), DDS_RETCODE_OK);
    DDS_SampleLostStatus lostRead{};
    ASSERT_EQ(DDS_DataReader_get_sample_lost_status_ex(reader_, &lostRead, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(lostRead.total_count, 7);
    EXPECT_EQ(lostRead.total_count_change, 2);
    EXPECT_EQ(lostRead.last_reason, DDS_SampleLostStatusKind(3));

    DDS_SampleRejectedStatus rejected{};
    DDS_SampleRejectedStatus_initialize(&rejected);
    rejected.total_count = 4;
    rejected.total_count_change = 1;
    rejected.last_reason = DDS_SampleRejectedStatusKind(6);  // the core's kind 4: the mapping goes both ways
    // Each status that carries a handle gets its own first octet, 1 to 4, so a handle that ended
    // up in another status would not compare equal.
    rejected.last_instance_handle = someHandle(1);
    expectReadBack(reader_, rejected, DDS_DataReader_set_sample_rejected_statusT, DDS_DataReader_get_sample_rejected_status_ex, DDS_SampleRejectedStatus_equals);

    DDS_LivelinessChangedStatus liveliness{};
    DDS_LivelinessChangedStatus_initialize(&liveliness);
    liveliness.alive_count = 3;
    liveliness.not_alive_count = 1;
    liveliness.alive_count_change = 2;
    liveliness.last_publication_handle = someHandle(2);
    expectReadBack(reader_, liveliness, DDS_DataReader_set_liveliness_changed_statusT, DDS_DataReader_get_liveliness_changed_status_ex, DDS_LivelinessChangedStatus_equals);

    DDS_RequestedDeadlineMissedStatus deadline{};
    DDS_RequestedDeadlineMissedStatus_initialize(&deadline);
    deadline.total_count = 9;
    deadline.last_instance_handle = someHandle(3);
    expectReadBack(reader_, deadline, DDS_DataReader_set_requested_deadline_missed_statusT, DDS_DataReader_get_requested_deadline_missed_status_ex, DDS_RequestedDeadlineMissedStatus_equals);

    DDS_SubscriptionMatchedStatus matched{};
    DDS_SubscriptionMatchedStatus_initialize(&matched);
    matched.total_count = 5;
    matched.current_count = 2;
    matched.current_count_extra = 4;
    matched.last_publication_handle = someHandle(4);
    expectReadBack(reader_, matched, DDS_DataReader_set_subscription_matched_statusT, DDS_DataReader_get_subscription_matched_status_ex, DDS_SubscriptionMatchedStatus_equals);

    // The incompatible policies go to their slots; the data-representation one too.
    DDS_RequestedIncompatibleQosStatus incompatible;
    // This status owns a sequence, so it has to be initialized before use and finalized
    // afterwards, unlike the plain records above, which need no finalize.
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_initialize(&incompatible), DDS_RETCODE_OK);
    incompatible.total_count = 3;
    incompatible.last_policy_id = DDS_DATA_REPRESENTATION_QOS_POLICY_ID;
    // The length must be 2 before the references to elements 0 and 1 are taken, since only
    // elements within the length can be referenced.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_ensure_length(&incompatible.policies, 2, 2));
    *DDS_QosPolicyCountSeq_get_reference(&incompatible.policies, 0) = DDS_QosPolicyCount{DDS_RELIABILITY_QOS_POLICY_ID, 2};
    *DDS_QosPolicyCountSeq_get_reference(&incompatible.policies, 1) =
            DDS_QosPolicyCount{DDS_DATA_REPRESENTATION_QOS_POLICY_ID, 1};
    ASSERT_EQ(DDS_DataReader_set_requested_incompatible_qos_statusT(reader_, &incompatible), DDS_RETCODE_OK);
    DDS_RequestedIncompatibleQosStatus incompatibleRead;
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_initialize(&incompatibleRead), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status_ex(reader_, &incompatibleRead, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(incompatibleRead.total_count, 3);
    EXPECT_EQ(incompatibleRead.last_policy_id, DDS_DATA_REPRESENTATION_QOS_POLICY_ID);
    // The counts are summed per policy id, so this check does not depend on the order of the list;
    // the order is the subject of the next test. A policy missing from the list leaves its sum at
    // 0, and one listed twice would raise it above the value set.
    DDS_Long reliability = 0;
    DDS_Long representation = 0;
    for (DDS_Long i = 0; i < DDS_QosPolicyCountSeq_get_length(&incompatibleRead.policies); ++i) {
        const DDS_QosPolicyCount *p = DDS_QosPolicyCountSeq_get_reference(&incompatibleRead.policies, i);
        reliability += p->policy_id == DDS_RELIABILITY_QOS_POLICY_ID ? p->count : 0;
        representation += p->policy_id == DDS_DATA_REPRESENTATION_QOS_POLICY_ID ? p->count : 0;
    }
    EXPECT_EQ(reliability, 2);
    EXPECT_EQ(representation, 1);
    DDS_RequestedIncompatibleQosStatus_finalize(&incompatibleRead);
    DDS_RequestedIncompatibleQosStatus_finalize(&incompatible);
}

// The incompatible-QoS list read back holds only the policies counted at least once, in the
// reader's slot order, and nothing while no policy was last found incompatible.
TEST_F(StatusSettersTest, IncompatibleQosListsOnlyCountedPolicies)
{
    using Counts = std::vector<DDS_QosPolicyCount>;
    // One case: what is put into the status, and the list expected back. `last` goes in as the
    // last policy id and must also come back unchanged, even where the list is empty.
    struct Row {
        const char *name;
        DDS_QosPolicyId_t last;
        Counts set;
        Counts read;
    };
    // In the second row the list goes in as data representation 1, ownership 0, reliability 2 and
    // comes back as reliability 2, data representation 1: the zero entry is gone and the order is
    // no longer that of the input. In the fourth row a count of 2 is set, yet the list reads empty
    // because there is no last policy.
    const Row rows[] = {
            {"one policy", DDS_RELIABILITY_QOS_POLICY_ID, {{DDS_RELIABILITY_QOS_POLICY_ID, 1}},
             {{DDS_RELIABILITY_QOS_POLICY_ID, 1}}},
            {"slot order, zero count dropped", DDS_DATA_REPRESENTATION_QOS_POLICY_ID,
             {{DDS_DATA_REPRESENTATION_QOS_POLICY_ID, 1}, {DDS_OWNERSHIP_QOS_POLICY_ID, 0},
              {DDS_RELIABILITY_QOS_POLICY_ID, 2}},
             {{DDS_RELIABILITY_QOS_POLICY_ID, 2}, {DDS_DATA_REPRESENTATION_QOS_POLICY_ID, 1}}},
            {"negative count dropped", DDS_DEADLINE_QOS_POLICY_ID,
             {{DDS_DEADLINE_QOS_POLICY_ID, 3}, {DDS_DURABILITY_QOS_POLICY_ID, -1}}, {{DDS_DEADLINE_QOS_POLICY_ID, 3}}},
            {"no last policy", DDS_INVALID_QOS_POLICY_ID, {{DDS_RELIABILITY_QOS_POLICY_ID, 2}}, {}},
            {"nothing counted", DDS_RELIABILITY_QOS_POLICY_ID, {}, {}},
    };
    // All rows use the same reader, so each set must replace the counts of the row before. The
    // third row expects only the deadline count of 3, although the second row left reliability at
    // 2 and data representation at 1. Reordering the rows changes which leftovers are looked for.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DDS_RequestedIncompatibleQosStatus status;
        ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_initialize(&status), DDS_RETCODE_OK);
        status.total_count = 4;
        status.last_policy_id = row.last;
        const auto setLength = static_cast<DDS_Long>(row.set.size());
        // For the last row the length is 0: the call must still succeed, and the copy loop below
        // does not run.
        ASSERT_TRUE(DDS_QosPolicyCountSeq_ensure_length(&status.policies, setLength, setLength));
        for (DDS_Long i = 0; i < setLength; ++i) {
            *DDS_QosPolicyCountSeq_get_reference(&status.policies, i) = row.set[static_cast<size_t>(i)];
        }
        ASSERT_EQ(DDS_DataReader_set_requested_incompatible_qos_statusT(reader_, &status), DDS_RETCODE_OK);
        DDS_RequestedIncompatibleQosStatus read;
        ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_initialize(&read), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status_ex(reader_, &read, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        // The total stays 4 whatever the list holds, which shows that it is stored as given and
        // not added up from the policy counts.
        EXPECT_EQ(read.total_count, 4);
        EXPECT_EQ(read.last_policy_id, row.last);
        Counts got;
        for (DDS_Long i = 0; i < DDS_QosPolicyCountSeq_get_length(&read.policies); ++i) {
            got.push_back(*DDS_QosPolicyCountSeq_get_reference(&read.policies, i));
        }
        // This has to be an ASSERT: the loop below indexes the expected list by the size of the
        // one read, so a longer result would run past its end.
        ASSERT_EQ(got.size(), row.read.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].policy_id, row.read[i].policy_id) << i;
            EXPECT_EQ(got[i].count, row.read[i].count) << i;
        }
        DDS_RequestedIncompatibleQosStatus_finalize(&read);
        DDS_RequestedIncompatibleQosStatus_finalize(&status);
    }
}

// Covers three kinds of refusal, each with its own return code: a value that cannot be converted
// gives ERROR, a null argument BAD_PARAMETER, and a reader not yet enabled NOT_ENABLED.
TEST_F(StatusSettersTest, RefusedArgumentsAndReaders)
{
    DDS_SampleRejectedStatus rejected{};
    DDS_SampleRejectedStatus_initialize(&rejected);
    rejected.total_count = 4;
    rejected.last_reason = DDS_SampleRejectedStatusKind(7);  // no core kind
    {
        // The refusal names the public record that could not be converted.
        testsupport::LogCapture log;
        // The capture lives only in this block, so the count of one covers just the messages
        // logged by this call.
        EXPECT_EQ(DDS_DataReader_set_sample_rejected_statusT(reader_, &rejected), DDS_RETCODE_ERROR);
        EXPECT_EQ(log.count("Get failure: DDS_SampleRejectedStatus"), 1u) << log.joined();
    }
    DDS_SampleRejectedStatus read{};
    DDS_SampleRejectedStatus_initialize(&read);
    ASSERT_EQ(DDS_DataReader_get_sample_rejected_status_ex(reader_, &read, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // The refused status carried a total of 4. Reading 0 shows that the conversion failed before
    // any field reached the reader, not just the reason.
    EXPECT_EQ(read.total_count, 0);  // nothing written

    EXPECT_EQ(DDS_DataReader_set_sample_rejected_statusT(nullptr, &rejected), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_set_sample_lost_statusT(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_set_subscription_matched_statusT(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    DDS_DomainParticipant_get_default_subscriber_qos(participant_, &sq);
    // This switch on the subscriber governs the readers it creates: they stay disabled until
    // enabled explicitly. Starting from the participant's default QoS keeps everything else as
    // usual.
    sq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant_, &sq, nullptr, 0);
    DDS_SubscriberQos_finalize(&sq);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    // The status itself is acceptable, so the refusal below can only come from the state of the
    // reader.
    DDS_SampleLostStatus lost{1, 1, DDS_SampleLostStatusKind(0)};
    EXPECT_EQ(DDS_DataReader_set_sample_lost_statusT(disabled, &lost), DDS_RETCODE_NOT_ENABLED);
    // The protocol setter has no enabled check: the core takes it.
    DDS_DataReaderProtocolStatus protocol;
    DDS_DataReaderProtocolStatus_initialize(&protocol);
    protocol.received_sample_count = 3;
    EXPECT_EQ(DDS_DataReader_set_datareader_protocol_statusT(disabled, &protocol), DDS_RETCODE_OK);
}

// A reader that is not enabled yet is read all the same (the core answers), and takes the
// statistics setters; the cache setter keeps the peak the tool gives and leaves the counts of
// what the cache holds to the history.
TEST_F(StatusSettersTest, DisabledReaderIsReadAndTakesItsCacheStatus)
{
    // The same arrangement as in the previous test: a subscriber that does not enable what it
    // creates, so its reader stays disabled throughout.
    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    DDS_DomainParticipant_get_default_subscriber_qos(participant_, &sq);
    sq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant_, &sq, nullptr, 0);
    DDS_SubscriberQos_finalize(&sq);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);

    DDS_SampleLostStatus lost{};
    EXPECT_EQ(DDS_DataReader_get_sample_lost_status(disabled, &lost), DDS_RETCODE_OK);
    DDS_SubscriptionMatchedStatus matched{};
    DDS_SubscriptionMatchedStatus_initialize(&matched);
    EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(disabled, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 0);
    DDS_DataReaderProtocolStatus protocol;
    DDS_DataReaderProtocolStatus_initialize(&protocol);
    EXPECT_EQ(DDS_DataReader_get_datareader_protocol_status(disabled, &protocol), DDS_RETCODE_OK);

    // The enabled reader goes through the same steps, so both states must give the same answer.
    for (DDS_DataReader *reader : {disabled, reader_}) {
        DDS_DataReaderCacheStatus cache;
        DDS_DataReaderCacheStatus_initialize(&cache);
        // The peak of 12 is kept as given, while the count of 5 is ignored: neither reader has
        // received a sample, so the count reads 0. The peak therefore need not match anything the
        // cache has held.
        cache.sample_count_peak = 12;
        cache.sample_count = 5;  // what the history holds decides
        ASSERT_EQ(DDS_DataReader_set_datareader_cache_statusT(reader, &cache), DDS_RETCODE_OK);
        DDS_DataReaderCacheStatus read;
        DDS_DataReaderCacheStatus_initialize(&read);
        ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &read), DDS_RETCODE_OK);
        EXPECT_EQ(read.sample_count_peak, 12);
        EXPECT_EQ(read.sample_count, 0);
    }
    DDS_DataReaderCacheStatus cache;
    DDS_DataReaderCacheStatus_initialize(&cache);
    EXPECT_EQ(DDS_DataReader_set_datareader_cache_statusT(nullptr, &cache), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_set_datareader_cache_statusT(disabled, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

// The listener data is the test's counter. The callback does not fetch the status from the reader,
// which leaves it unread, so that a later request can deliver it again.
void countMatch(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *)
{
    ++*static_cast<std::atomic<int> *>(data);
}

// The reader's listener is called again, on request, for a status that changed and was not read;
// once read there is nothing to deliver. The subscriber's request reaches the core group.
TEST_F(StatusSettersTest, CallListenerDeliversAStatusNotReadYet)
{
    std::atomic<int> &calls = matchCalls_;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &calls;
    listener.on_subscription_matched = countMatch;
    DDS_DataReader *reader = createReader(&listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(reader, nullptr);
    startWriter();
    // Matching happens in the background, so the test waits for the first callback before it takes
    // the baseline. Later checks are relative to that baseline: with one call so far, the counter
    // must go to 2 and stay there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.load() >= 1; }));
    const int before = calls.load();

    ASSERT_EQ(DDS_DataReader_call_listenerT(reader, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    // Checked with no wait, so the callback has to run before the request returns.
    EXPECT_EQ(calls.load(), before + 1);
    // Nothing was lost, so there is no change to deliver. The request still succeeds and the
    // counter stays put.
    ASSERT_EQ(DDS_DataReader_call_listenerT(reader, DDS_SAMPLE_LOST_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.load(), before + 1);
    DDS_SubscriptionMatchedStatus status;
    DDS_SubscriptionMatchedStatus_initialize(&status);
    // This getter marks the status as read, and that is what makes the same request, which
    // delivered a call above, deliver none below.
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &status), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_call_listenerT(reader, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(calls.load(), before + 1);

    EXPECT_EQ(DDS_Subscriber_call_listenerT(subscriber_, DDS_DATA_ON_READERS_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_call_listenerT(nullptr, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_call_listenerT(nullptr, DDS_DATA_ON_READERS_STATUS), DDS_RETCODE_BAD_PARAMETER);
}

// The property change epoch counts the QoS changes the reader accepted, and only those.
TEST_F(StatusSettersTest, PropertyChangeEpochCountsAcceptedQosChanges)
{
    // Starts at -1 so that the 0 expected next must have been written by the getter.
    DDS_LongLong epoch = -1;
    ASSERT_EQ(DDS_DataReader_get_property_change_epoch(reader_, &epoch), DDS_RETCODE_OK);
    EXPECT_EQ(epoch, 0);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_DataReader_get_qos(reader_, &qos), DDS_RETCODE_OK);
    // Latency budget may be changed on an enabled reader, so this change is accepted and takes the
    // epoch from 0 to 1.
    qos.latency_budget.duration = DDS_Duration_t{1, 0};
    ASSERT_EQ(DDS_DataReader_set_qos(reader_, &qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_property_change_epoch(reader_, &epoch), DDS_RETCODE_OK);
    EXPECT_EQ(epoch, 1);
    // An immutable policy changed on an enabled reader: refused, no new epoch.
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    // The QoS still holds the latency budget already accepted, so reliability is the only
    // difference. Any refusal will do here; what matters is that the epoch stays at 1.
    EXPECT_NE(DDS_DataReader_set_qos(reader_, &qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_property_change_epoch(reader_, &epoch), DDS_RETCODE_OK);
    EXPECT_EQ(epoch, 1);
    DDS_DataReaderQos_finalize(&qos);

    EXPECT_EQ(DDS_DataReader_get_property_change_epoch(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_property_change_epoch(nullptr, &epoch), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
