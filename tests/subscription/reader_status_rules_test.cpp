// What readers and writers report, through the public API alone: samples expire in every
// reader's cache at their source time stamp plus their writer's lifespan; a writer heard again
// after its lease ran out is alive again in the liveliness counts; a listener call consumes the
// changes it was given; the cache statuses count what the histories hold and what they dropped;
// an unknown key and a status with no event yet give DDS_HANDLE_NIL; query conditions take at
// most 100 parameters; set_qos judges consistency before immutability.
#include <atomic>
#include <string>
#include <vector>

#include "public_api_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::now;
using testsupport::waitUntil;

using ReaderStatusRulesTest = pubtest::PublicApiTest;

// A sample in a reader's cache goes when its writer's lifespan has passed since its source time
// stamp, in a reader of the writer's participant and in one of another participant alike, and
// each reader counts it expired; one already past its lifespan on arrival is never read.
TEST_F(ReaderStatusRulesTest, LifespanOfTheWriterExpiresSamplesInEveryReader)
{
    DDS_KeyedStringDataWriter *w = writer(0, [](DDS_DataWriterQos &q) {
        q.lifespan.duration = DDS_Duration_t{2, 0};
    });
    DDS_KeyedStringDataReader *local = reader(0);
    DDS_KeyedStringDataReader *remote = reader(1);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(matched(w, 2));

    // Stamped an hour ago: expired before it arrives.
    const DDS_Time_t written = now(sides_[0].participant);
    ASSERT_EQ(writeAt(w, "old", "stale", written.sec - 3600), DDS_RETCODE_OK);
    ASSERT_EQ(write(w, "a", "fresh"), DDS_RETCODE_OK);
    for (DDS_KeyedStringDataReader *r : {local, remote}) {
        ASSERT_TRUE(waitUntil([&] { return held(r) == std::vector<std::string>{"fresh"}; }, 20s));
    }
    for (DDS_KeyedStringDataReader *r : {local, remote}) {
        EXPECT_TRUE(waitUntil([&] { return held(r).empty(); }, 20s));
        const DDS_DataReaderCacheStatus cache = cacheOf(r);
        EXPECT_EQ(cache.sample_count, 0);
        EXPECT_EQ(cache.expired_dropped_sample_count, 2);
    }
}

// A writer whose manual lease ran out and that is heard again counts alive again: not_alive_count
// goes back down and alive_count up, each with its change.
TEST_F(ReaderStatusRulesTest, AWriterHeardAgainIsAliveAgainInTheLivelinessCounts)
{
    DDS_KeyedStringDataWriter *w = writer(0, [](DDS_DataWriterQos &q) {
        q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
        q.liveliness.lease_duration = DDS_Duration_t{0, 300 * 1000 * 1000};
    });
    DDS_KeyedStringDataReader *r = reader(1, [](DDS_DataReaderQos &q) {
        q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
        q.liveliness.lease_duration = DDS_Duration_t{0, 300 * 1000 * 1000};
    });
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(matched(w, 1));
    DDS_DataReader *untyped = DDS_KeyedStringDataReader_as_datareader(r);
    auto liveliness = [&](bool clear) {
        DDS_LivelinessChangedStatus s;
        DDS_LivelinessChangedStatus_initialize(&s);
        EXPECT_EQ(DDS_DataReader_get_liveliness_changed_status_ex(untyped, &s, clear ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return s;
    };
    ASSERT_EQ(write(w, "a", "1"), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return liveliness(false).alive_count == 1; }, 20s));
    // Silent past its lease: not alive.
    ASSERT_TRUE(waitUntil([&] { return liveliness(false).not_alive_count == 1; }, 20s));
    DDS_LivelinessChangedStatus lost = liveliness(true);
    EXPECT_EQ(lost.alive_count, 0);
    EXPECT_EQ(lost.not_alive_count, 1);

    ASSERT_EQ(DDS_DataWriter_assert_liveliness(DDS_KeyedStringDataWriter_as_datawriter(w)), DDS_RETCODE_OK);
    ASSERT_EQ(write(w, "a", "2"), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return liveliness(false).alive_count == 1; }, 20s));
    const DDS_LivelinessChangedStatus back = liveliness(true);
    EXPECT_EQ(back.alive_count, 1);
    EXPECT_EQ(back.not_alive_count, 0);
    EXPECT_EQ(back.alive_count_change, 1);
    EXPECT_EQ(back.not_alive_count_change, -1);
}

/* True when an incompatible-QoS list holds the reliability policy once and nothing else. */
bool onlyReliabilityOnce(const DDS_QosPolicyCountSeq &policies)
{
    // The sequence accessors take a non-const sequence; nothing is changed through it.
    auto *list = const_cast<DDS_QosPolicyCountSeq *>(&policies);
    if (DDS_QosPolicyCountSeq_get_length(list) != 1) {
        return false;
    }
    const DDS_QosPolicyCount *only = DDS_QosPolicyCountSeq_get_reference(list, 0);
    return only->policy_id == DDS_RELIABILITY_QOS_POLICY_ID && only->count == 1;
}

struct Heard {
    std::atomic<int> publicationMatched{0};
    std::atomic<int> offeredIncompatible{0};
    std::atomic<int> subscriptionMatched{0};
    std::atomic<int> requestedIncompatible{0};
    std::atomic<int> livelinessChanged{0};
};

// A listener given a status consumes its changes: the next read of the status shows none, for
// every status a listener was given (matched, incompatible QoS and liveliness, on both sides).
TEST_F(ReaderStatusRulesTest, AListenerCallResetsTheChangesOfItsStatus)
{
    Heard heard;
    DDS_DataWriterListener wl = DDS_DataWriterListener_INITIALIZER;
    wl.listener_data = &heard;
    wl.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s) {
        EXPECT_EQ(s->total_count_change, 1);
        ++static_cast<Heard *>(data)->publicationMatched;
    };
    wl.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *s) {
        EXPECT_EQ(s->total_count_change, 1);
        EXPECT_TRUE(onlyReliabilityOnce(s->policies));
        ++static_cast<Heard *>(data)->offeredIncompatible;
    };
    DDS_DataReaderListener rl = DDS_DataReaderListener_INITIALIZER;
    rl.listener_data = &heard;
    rl.on_subscription_matched = [](void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *s) {
        EXPECT_EQ(s->total_count_change, 1);
        ++static_cast<Heard *>(data)->subscriptionMatched;
    };
    rl.on_requested_incompatible_qos = [](void *data, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *s) {
        EXPECT_EQ(s->total_count_change, 1);
        EXPECT_TRUE(onlyReliabilityOnce(s->policies));
        ++static_cast<Heard *>(data)->requestedIncompatible;
    };
    rl.on_liveliness_changed = [](void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *s) {
        EXPECT_EQ(s->alive_count_change, 1);
        ++static_cast<Heard *>(data)->livelinessChanged;
    };
    const DDS_StatusMask writerMask = DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS;
    const DDS_StatusMask readerMask =
            DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS | DDS_LIVELINESS_CHANGED_STATUS;
    // A best-effort writer and a reliable reader: incompatible on both sides.
    DDS_KeyedStringDataWriter *bestEffort = writer(
            0, [](DDS_DataWriterQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; }, &wl, writerMask);
    DDS_KeyedStringDataReader *r = reader(1, [](DDS_DataReaderQos &) {}, &rl, readerMask);
    ASSERT_NE(bestEffort, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(waitUntil([&] { return heard.offeredIncompatible > 0 && heard.requestedIncompatible > 0; }, 20s));
    // A reliable writer: matched on both sides, and alive at the reader once it writes.
    DDS_KeyedStringDataWriter *w = writer(0, [](DDS_DataWriterQos &) {}, &wl, writerMask);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitUntil([&] { return heard.publicationMatched > 0 && heard.subscriptionMatched > 0; }, 20s));
    ASSERT_EQ(write(w, "a", "1"), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return heard.livelinessChanged > 0; }, 20s));
    // The entities go after the test's listener data: no more calls.
    ASSERT_EQ(DDS_DataReader_set_listener(DDS_KeyedStringDataReader_as_datareader(r), nullptr, DDS_STATUS_MASK_NONE),
              DDS_RETCODE_OK);
    for (DDS_KeyedStringDataWriter *each : {bestEffort, w}) {
        ASSERT_EQ(DDS_DataWriter_set_listener(DDS_KeyedStringDataWriter_as_datawriter(each), nullptr,
                                              DDS_STATUS_MASK_NONE),
                  DDS_RETCODE_OK);
    }

    DDS_DataReader *untyped = DDS_KeyedStringDataReader_as_datareader(r);
    DDS_PublicationMatchedStatus pm;
    DDS_PublicationMatchedStatus_initialize(&pm);
    EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(DDS_KeyedStringDataWriter_as_datawriter(w), &pm),
              DDS_RETCODE_OK);
    EXPECT_EQ(pm.total_count, 1);
    EXPECT_EQ(pm.total_count_change, 0);
    EXPECT_EQ(pm.current_count_change, 0);
    DDS_OfferedIncompatibleQosStatus oi;
    DDS_OfferedIncompatibleQosStatus_initialize(&oi);
    EXPECT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(DDS_KeyedStringDataWriter_as_datawriter(bestEffort),
                                                                 &oi),
              DDS_RETCODE_OK);
    EXPECT_EQ(oi.total_count, 1);
    EXPECT_EQ(oi.total_count_change, 0);
    EXPECT_EQ(oi.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_TRUE(onlyReliabilityOnce(oi.policies));
    DDS_OfferedIncompatibleQosStatus_finalize(&oi);
    DDS_SubscriptionMatchedStatus sm;
    DDS_SubscriptionMatchedStatus_initialize(&sm);
    EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(untyped, &sm), DDS_RETCODE_OK);
    EXPECT_EQ(sm.total_count, 1);
    EXPECT_EQ(sm.total_count_change, 0);
    DDS_RequestedIncompatibleQosStatus ri;
    DDS_RequestedIncompatibleQosStatus_initialize(&ri);
    EXPECT_EQ(DDS_DataReader_get_requested_incompatible_qos_status(untyped, &ri), DDS_RETCODE_OK);
    EXPECT_EQ(ri.total_count, 1);
    EXPECT_EQ(ri.total_count_change, 0);
    EXPECT_EQ(ri.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    // Only the policy found incompatible is listed, not every policy the reader compares.
    EXPECT_TRUE(onlyReliabilityOnce(ri.policies));
    DDS_RequestedIncompatibleQosStatus_finalize(&ri);
    DDS_LivelinessChangedStatus lc;
    DDS_LivelinessChangedStatus_initialize(&lc);
    EXPECT_EQ(DDS_DataReader_get_liveliness_changed_status(untyped, &lc), DDS_RETCODE_OK);
    EXPECT_EQ(lc.alive_count, 1);
    EXPECT_EQ(lc.alive_count_change, 0);
}

// The reader's cache status counts what was dropped where it was dropped: samples older than the
// instance's newest (by source time stamp), samples of a writer that does not own the instance,
// samples a keep-last history replaced; and the most instances alive and disposed there were.
TEST_F(ReaderStatusRulesTest, ReaderCacheStatusCountsDropsAndPeaks)
{
    auto bySource = [](auto &q) { q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; };
    DDS_KeyedStringDataWriter *first = writer(0, bySource);
    DDS_KeyedStringDataWriter *second = writer(0, bySource);
    DDS_KeyedStringDataReader *ordered = reader(1, bySource);
    auto exclusive = [](DDS_Long strength) {
        return [strength](DDS_DataWriterQos &q) {
            q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
            q.ownership_strength.value = strength;
        };
    };
    DDS_KeyedStringDataWriter *strong = writer(0, exclusive(10));
    DDS_KeyedStringDataWriter *weak = writer(0, exclusive(5));
    DDS_KeyedStringDataReader *owned = reader(1, [](DDS_DataReaderQos &q) { q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(ordered, nullptr);
    ASSERT_NE(strong, nullptr);
    ASSERT_NE(weak, nullptr);
    ASSERT_NE(owned, nullptr);
    for (DDS_KeyedStringDataWriter *w : {first, second, strong, weak}) {
        ASSERT_TRUE(matched(w, 1));
    }

    const DDS_Long t = now(sides_[0].participant).sec;
    ASSERT_EQ(writeAt(first, "a", "new", t), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return held(ordered).size() == 1; }, 20s));
    ASSERT_EQ(writeAt(second, "a", "older", t - 100), DDS_RETCODE_OK);  // dropped: older
    ASSERT_EQ(writeAt(first, "b", "second instance", t), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil(
            [&] {
                const DDS_DataReaderCacheStatus c = cacheOf(ordered);
                return c.sample_count == 2 && c.old_source_timestamp_dropped_sample_count == 1;
            },
            20s));
    DDS_KeyedString b{const_cast<char *>("b"), const_cast<char *>("")};
    ASSERT_EQ(DDS_KeyedStringDataWriter_dispose(first, &b, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return cacheOf(ordered).disposed_instance_count == 1; }, 20s));
    const DDS_DataReaderCacheStatus c = cacheOf(ordered);
    EXPECT_EQ(c.alive_instance_count, 1);
    EXPECT_EQ(c.alive_instance_count_peak, 2);
    EXPECT_EQ(c.disposed_instance_count_peak, 1);
    EXPECT_EQ(c.ownership_dropped_sample_count, 0);
    EXPECT_EQ(c.replaced_dropped_sample_count, 0);

    // Exclusive ownership: the weaker writer's sample is dropped while the stronger owns.
    ASSERT_EQ(write(strong, "a", "owner"), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return held(owned).size() == 1; }, 20s));
    ASSERT_EQ(write(weak, "a", "not the owner"), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return cacheOf(owned).ownership_dropped_sample_count == 1; }, 20s))
            << held(owned).size() << " " << held(owned).back();
    EXPECT_EQ(held(owned), std::vector<std::string>{"owner"});

    // Keep-last 1: each newer sample of the instance replaces the one held.
    DDS_KeyedStringDataReader *last = reader(0, [](DDS_DataReaderQos &q) {
        q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        q.history.depth = 1;
    });
    DDS_KeyedStringDataWriter *plain = writer(0);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(matched(plain, 1));
    for (const char *value : {"1", "2", "3"}) {
        ASSERT_EQ(write(plain, "k", value), DDS_RETCODE_OK);
    }
    ASSERT_TRUE(waitUntil([&] { return held(last) == std::vector<std::string>{"3"}; }, 20s));
    EXPECT_EQ(cacheOf(last).replaced_dropped_sample_count, 2);
}

// The writer's cache status counts the samples its history holds: a volatile writer holds none
// once its readers acknowledged them; a transient-local keep-last 1 writer holds one sample per
// instance however often it wrote.
TEST_F(ReaderStatusRulesTest, WriterCacheSampleCountIsTheHistory)
{
    DDS_KeyedStringDataWriter *keepAll = writer(0, [](DDS_DataWriterQos &q) {
        q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    DDS_KeyedStringDataReader *r = reader(1);
    ASSERT_NE(keepAll, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(matched(keepAll, 1));
    for (const char *value : {"1", "2", "3"}) {
        ASSERT_EQ(write(keepAll, "k", value), DDS_RETCODE_OK);
    }
    const DDS_Duration_t wait{20, 0};
    ASSERT_EQ(DDS_DataWriter_wait_for_acknowledgments(DDS_KeyedStringDataWriter_as_datawriter(keepAll), &wait),
              DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return held(r).size() == 3; }, 20s));
    DDS_DataWriterCacheStatus acknowledged;
    DDS_DataWriterCacheStatus_initialize(&acknowledged);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(DDS_KeyedStringDataWriter_as_datawriter(keepAll),
                                                         &acknowledged),
              DDS_RETCODE_OK);
    EXPECT_EQ(acknowledged.sample_count, 0);
    EXPECT_GE(acknowledged.sample_count_peak, 1);

    DDS_KeyedStringDataWriter *w = writer(0, [](DDS_DataWriterQos &q) {
        q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        q.history.depth = 1;
        q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    });
    ASSERT_NE(w, nullptr);
    DDS_DataWriter *untyped = DDS_KeyedStringDataWriter_as_datawriter(w);
    for (const char *value : {"1", "2", "3"}) {
        ASSERT_EQ(write(w, "k", value), DDS_RETCODE_OK);
    }
    ASSERT_EQ(write(w, "other", "1"), DDS_RETCODE_OK);
    DDS_DataWriterCacheStatus cache;
    DDS_DataWriterCacheStatus_initialize(&cache);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(untyped, &cache), DDS_RETCODE_OK);
    EXPECT_EQ(cache.sample_count, 2);
    EXPECT_GE(cache.sample_count_peak, 2);
    EXPECT_LE(cache.sample_count_peak, 4);
    EXPECT_EQ(cache.alive_instance_count, 2);
}

// A key the reader never received gives DDS_HANDLE_NIL itself, and so do the handles of statuses
// with no event yet.
TEST_F(ReaderStatusRulesTest, UnknownKeysAndUntouchedStatusesGiveTheNilHandle)
{
    DDS_KeyedStringDataReader *r = reader(0);
    ASSERT_NE(r, nullptr);
    const DDS_InstanceHandle_t none = DDS_KeyedStringDataReader_lookup_instance_w_key(r, "nobody");
    EXPECT_TRUE(DDS_InstanceHandle_equals(&none, &DDS_HANDLE_NIL));

    DDS_DataReader *untyped = DDS_KeyedStringDataReader_as_datareader(r);
    DDS_SubscriptionMatchedStatus matchedStatus;
    DDS_SubscriptionMatchedStatus_initialize(&matchedStatus);
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(untyped, &matchedStatus), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&matchedStatus.last_publication_handle, &DDS_HANDLE_NIL));
    DDS_RequestedDeadlineMissedStatus deadline;
    DDS_RequestedDeadlineMissedStatus_initialize(&deadline);
    ASSERT_EQ(DDS_DataReader_get_requested_deadline_missed_status(untyped, &deadline), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&deadline.last_instance_handle, &DDS_HANDLE_NIL));

    DDS_KeyedStringDataWriter *w = writer(0);
    ASSERT_NE(w, nullptr);
    DDS_PublicationMatchedStatus published;
    DDS_PublicationMatchedStatus_initialize(&published);
    DDS_OfferedDeadlineMissedStatus offered;
    DDS_OfferedDeadlineMissedStatus_initialize(&offered);
    ASSERT_EQ(DDS_DataWriter_get_offered_deadline_missed_status(DDS_KeyedStringDataWriter_as_datawriter(w), &offered),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&offered.last_instance_handle, &DDS_HANDLE_NIL));
}

// A query condition takes up to 100 parameters, at creation and when they are set again.
TEST_F(ReaderStatusRulesTest, QueryConditionsTakeAtMostAHundredParameters)
{
    DDS_DataReader *r = DDS_KeyedStringDataReader_as_datareader(reader(0));
    ASSERT_NE(r, nullptr);
    auto parameters = [](DDS_Long n) {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&seq, n, n));
        for (DDS_Long i = 0; i < n; ++i) {
            *DDS_StringSeq_get_reference(&seq, i) = DDS_String_dup("'x'");
        }
        return seq;
    };
    DDS_StringSeq hundred = parameters(100);
    DDS_StringSeq tooMany = parameters(101);
    const char *query = "value = %0";
    EXPECT_EQ(DDS_DataReader_create_querycondition(r, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE, query, &tooMany),
              nullptr);
    DDS_QueryCondition *condition = DDS_DataReader_create_querycondition(
            r, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, query, &hundred);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(DDS_QueryCondition_set_query_parameters(condition, &tooMany), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_QueryCondition_get_query_parameters_length(condition), 100);
    EXPECT_EQ(DDS_QueryCondition_set_query_parameters(condition, &hundred), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_readcondition(r, DDS_QueryCondition_as_readcondition(condition)),
              DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&hundred);
    DDS_StringSeq_finalize(&tooMany);
}

// A change that is both inconsistent and of an immutable policy is refused as inconsistent, by
// readers and writers.
TEST_F(ReaderStatusRulesTest, SetQosJudgesConsistencyBeforeImmutability)
{
    DDS_DataReader *r = DDS_KeyedStringDataReader_as_datareader(reader(0));
    ASSERT_NE(r, nullptr);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    ASSERT_EQ(DDS_DataReader_get_qos(r, &rq), DDS_RETCODE_OK);
    rq.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;  // immutable
    rq.deadline.period = DDS_Duration_t{1, 0};                // shorter than the filter: inconsistent
    rq.time_based_filter.minimum_separation = DDS_Duration_t{2, 0};
    EXPECT_EQ(DDS_DataReader_set_qos(r, &rq), DDS_RETCODE_INCONSISTENT_POLICY);
    rq.time_based_filter.minimum_separation = DDS_Duration_t{0, 0};
    EXPECT_EQ(DDS_DataReader_set_qos(r, &rq), DDS_RETCODE_IMMUTABLE_POLICY);
    DDS_DataReaderQos_finalize(&rq);

    DDS_DataWriter *w = DDS_KeyedStringDataWriter_as_datawriter(writer(0));
    ASSERT_NE(w, nullptr);
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &wq), DDS_RETCODE_OK);
    wq.protocol.vendor_specific_entity = !wq.protocol.vendor_specific_entity;  // immutable
    wq.resource_limits.max_samples = 1;                                          // below per instance
    wq.resource_limits.max_samples_per_instance = 2;
    EXPECT_EQ(DDS_DataWriter_set_qos(w, &wq), DDS_RETCODE_INCONSISTENT_POLICY);
    wq.resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    wq.resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    EXPECT_EQ(DDS_DataWriter_set_qos(w, &wq), DDS_RETCODE_IMMUTABLE_POLICY);
    DDS_DataWriterQos_finalize(&wq);
}

// A reader of a topic without key keeps all its samples in one instance: set_qos refuses
// per-instance limits other than the whole limits or unlimited, naming both policies.
TEST_F(ReaderStatusRulesTest, SetQosOfAnUnkeyedReaderKeepsPerInstanceLimitsWhole)
{
    DDS_Topic *text = DDS_DomainParticipant_create_topic(sides_[0].participant, "Text", DDS_StringTYPENAME,
                                                         &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(text, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(sides_[0].participant,
                                                                         &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(text),
                                                         &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(r, nullptr);
    struct Row {
        const char *policies;
        void (*change)(DDS_DataReaderQos &);
        DDS_ReturnCode_t result;
    };
    const Row rows[] = {
            {"unchanged", [](DDS_DataReaderQos &) {}, DDS_RETCODE_OK},
            {"max_samples and max_samples_per_instance",
             [](DDS_DataReaderQos &q) {
                 q.resource_limits.max_samples = 100;
                 q.resource_limits.max_samples_per_instance = 50;
             },
             DDS_RETCODE_INCONSISTENT_POLICY},
            {"max_remote_writers and max_remote_writers_per_instance",
             [](DDS_DataReaderQos &q) {
                 q.reader_resource_limits.max_remote_writers = 10;
                 q.reader_resource_limits.max_remote_writers_per_instance = 5;
             },
             DDS_RETCODE_INCONSISTENT_POLICY},
            {"initial_remote_writers and initial_remote_writers_per_instance",
             [](DDS_DataReaderQos &q) { q.reader_resource_limits.initial_remote_writers_per_instance = 1; },
             DDS_RETCODE_INCONSISTENT_POLICY},
    };
    for (const Row &row : rows) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_DataReader_get_qos(r, &qos), DDS_RETCODE_OK);
        row.change(qos);
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_DataReader_set_qos(r, &qos), row.result) << row.policies;
        if (row.result != DDS_RETCODE_OK) {
            EXPECT_EQ(capture.count(std::string("inconsistent QoS policies: ") + row.policies), 1u)
                    << capture.joined();
        }
        DDS_DataReaderQos_finalize(&qos);
    }
    // Unlimited per-instance limits pass.
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_DataReader_get_qos(r, &qos), DDS_RETCODE_OK);
    qos.resource_limits.max_samples = 100;
    qos.resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    EXPECT_NE(DDS_DataReader_set_qos(r, &qos), DDS_RETCODE_INCONSISTENT_POLICY);
    DDS_DataReaderQos_finalize(&qos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(sides_[0].participant, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(sides_[0].participant, text), DDS_RETCODE_OK);
}

// The settings fixed when a reader is made refuse a change, enabled or not, and name the setting;
// the reader keeps what it had.
TEST_F(ReaderStatusRulesTest, SetQosRefusesChangesToCreationSettings)
{
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(sides_[0].participant, &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *quiet =
            DDS_DomainParticipant_create_subscriber(sides_[0].participant, &subscriberQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(quiet, nullptr);
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader(
            quiet, DDS_Topic_as_topicdescription(sides_[0].topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(disabled)));
    DDS_DataReader *enabled = DDS_KeyedStringDataReader_as_datareader(reader(0));
    ASSERT_NE(enabled, nullptr);

    struct Row {
        const char *setting;
        void (*change)(DDS_DataReaderQos &);
    };
    const Row rows[] = {
            {"selection",
             [](DDS_DataReaderQos &q) {
                 ASSERT_TRUE(DDS_StringSeq_ensure_length(&q.transport_selection.enabled_transports, 1, 1));
                 *DDS_StringSeq_get_reference(&q.transport_selection.enabled_transports, 0) = DDS_String_dup("udpv4");
             }},
            {"unicast",
             [](DDS_DataReaderQos &q) {
                 ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&q.unicast.value, 1, 1));
                 DDS_TransportUnicastSettingsSeq_get_reference(&q.unicast.value, 0)->receive_port = 7411;
             }},
            {"type consistency enforcement kind",
             [](DDS_DataReaderQos &q) {
                 q.type_consistency.kind = q.type_consistency.kind == DDS_DISALLOW_TYPE_COERCION
                                                   ? DDS_ALLOW_TYPE_COERCION
                                                   : DDS_DISALLOW_TYPE_COERCION;
             }},
            {"protocol.vendor_specific_entity",
             [](DDS_DataReaderQos &q) { q.protocol.vendor_specific_entity = !q.protocol.vendor_specific_entity; }},
            {"protocol.meta_entity", [](DDS_DataReaderQos &q) { q.protocol.meta_entity = !q.protocol.meta_entity; }},
            {"protocol", [](DDS_DataReaderQos &q) { q.protocol.rtps_object_id = 0x00FEDCBA; }},
    };
    for (DDS_DataReader *r : {enabled, disabled}) {
        for (const Row &row : rows) {
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            ASSERT_EQ(DDS_DataReader_get_qos(r, &qos), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DataReader_set_qos(r, &qos), DDS_RETCODE_OK) << row.setting;
            row.change(qos);
            {
                testsupport::LogCapture capture;
                EXPECT_EQ(DDS_DataReader_set_qos(r, &qos), DDS_RETCODE_IMMUTABLE_POLICY) << row.setting;
                EXPECT_EQ(capture.count(std::string("Trying to change immutable policy ") + row.setting), 1u)
                        << capture.joined();
            }
            DDS_DataReaderQos_finalize(&qos);
        }
    }
}

}  // namespace
