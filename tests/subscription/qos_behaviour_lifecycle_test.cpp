// QoS behaviour, one row per observable rule: lifespan at the reader, liveliness kinds and counts,
// deadline, exclusive ownership and strength, a writer's lifespan and strength changed while
// matched, time-based filter, destination order, and the writer's and reader's data lifecycles.
// Each row makes a writer and a reader with its QoS, writes, reads, and checks the sample and
// instance states and the statuses, through the public API alone.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "public_api_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::now;
using testsupport::waitUntil;

using Writer = DDS_KeyedStringDataWriter;
using Reader = DDS_KeyedStringDataReader;

/* One row: its name and what it does on the fixture. */
struct Row {
    // Becomes the last part of the googletest name, so it must be unique among the rows and hold
    // only letters, digits and underscores.
    const char *name;
    // Returns void, which the ASSERT macros need. A failed ASSERT leaves the row's function at
    // that point and the fixture is still torn down.
    std::function<void(pubtest::PublicApiTest &)> run;
};

/* The fixture with the fixture's helpers open to the rows. */
class QosBehaviourLifecycleTest : public pubtest::PublicApiTest, public ::testing::WithParamInterface<Row> {
public:
    using PublicApiTest::cacheOf;
    using PublicApiTest::held;
    using PublicApiTest::matched;
    using PublicApiTest::reader;
    using PublicApiTest::write;
    using PublicApiTest::writeAt;
    using PublicApiTest::writer;
    // The sides are protected in the fixture, and the rows are free functions outside the class,
    // so they reach a participant through this.
    DDS_DomainParticipant *participant(int side) { return sides_[side].participant; }
};

// The cast is unchecked. It holds because the TEST_P body below passes its own object, which is a
// QosBehaviourLifecycleTest; calling a row with another fixture type would be undefined behaviour.
QosBehaviourLifecycleTest &open(pubtest::PublicApiTest &fixture)
{
    return static_cast<QosBehaviourLifecycleTest &>(fixture);
}

// Reads the counts without resetting their changes, so a row can poll this repeatedly.
DDS_LivelinessChangedStatus liveliness(Reader *r)
{
    DDS_LivelinessChangedStatus s;
    DDS_LivelinessChangedStatus_initialize(&s);
    EXPECT_EQ(DDS_DataReader_get_liveliness_changed_status_ex(DDS_KeyedStringDataReader_as_datareader(r), &s,
                                                              DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    return s;
}

// 300 ms, written in nanoseconds: short enough for a row to let the lease run out by simply not
// writing.
const DDS_Duration_t kShortLease{0, 300 * 1000 * 1000};

/* Waits until the reader has matched `writers` writers (the writer's side of the match may come
 * first). */
bool readerMatched(Reader *r, DDS_Long writers)
{
    return waitUntil(
            [&] {
                DDS_SubscriptionMatchedStatus s;
                DDS_SubscriptionMatchedStatus_initialize(&s);
                return DDS_DataReader_get_subscription_matched_status_ex(DDS_KeyedStringDataReader_as_datareader(r),
                                                                         &s, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
                       s.current_count >= writers;
            },
            20s);
}

/* Waits until the reader sees what the writer now announces: `pred` holds of its publication data. */
bool announced(Reader *r, Writer *w, const std::function<bool(const DDS_PublicationBuiltinTopicData &)> &pred)
{
    // One structure is reused across all polls and finalized once at the end, whether or not the
    // predicate ever held.
    DDS_PublicationBuiltinTopicData data;
    if (!DDS_PublicationBuiltinTopicData_initialize(&data)) {
        return false;
    }
    // The writer's instance handle is the key by which a reader looks up that publication, for
    // readers of the writer's own participant and of another one alike.
    const DDS_InstanceHandle_t handle =
            DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(DDS_KeyedStringDataWriter_as_datawriter(w)));
    const bool seen = waitUntil(
            [&] {
                // While the reader has not matched the writer the lookup fails, which counts as
                // not yet seen. `pred` therefore runs only on data that was filled in.
                return DDS_DataReader_get_matched_publication_data(DDS_KeyedStringDataReader_as_datareader(r), &data,
                                                                   &handle) == DDS_RETCODE_OK &&
                       pred(data);
            },
            20s);
    DDS_PublicationBuiltinTopicData_finalize(&data);
    return seen;
}

/* Takes everything the reader holds; returns the no-writers generation count of each valid
 * sample taken. */
std::vector<DDS_Long> takeAll(Reader *r)
{
    // Samples without data are taken as well but not returned. An empty result can thus mean that
    // only state changes were removed, and removing those matters to the rows that wait for an
    // instance to be purged.
    std::vector<DDS_Long> generations;
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_ReturnCode_t rc = DDS_KeyedStringDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                               DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                               DDS_ANY_INSTANCE_STATE);
    if (rc == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            if (info->valid_data) {
                generations.push_back(info->no_writers_generation_count);
            }
        }
        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);
    } else {
        EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
    }
    DDS_KeyedStringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
    return generations;
}

/* Changes the writer's QoS with `change`. */
template <typename Change>
DDS_ReturnCode_t setWriterQos(Writer *w, Change change)
{
    // Reads the current QoS, changes it and sets it back, so policies that `change` does not touch
    // keep their values. If the read fails, its code is returned and nothing is set. Only policies
    // that may change on an enabled writer, such as lifespan and ownership strength, can be used
    // here.
    DDS_DataWriter *writer = DDS_KeyedStringDataWriter_as_datawriter(w);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_ReturnCode_t rc = DDS_DataWriter_get_qos(writer, &qos);
    if (rc == DDS_RETCODE_OK) {
        change(qos);
        rc = DDS_DataWriter_set_qos(writer, &qos);
    }
    DDS_DataWriterQos_finalize(&qos);
    return rc;
}

// Each row runs as a test of its own with a new fixture, so instances and counters start from
// nothing. Rows wait for a condition with a 20 s limit rather than sleeping for a fixed time, and
// check exact values once the condition shows that the samples have been handled.
const Row kRows[] = {
        {"LifespanExpiresSamplesAtTheReader",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) { q.lifespan.duration = DDS_Duration_t{1, 0}; });
             Reader *r = t.reader(1);
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return !t.held(r).empty(); }, 20s));
             // The sample must be seen first: a reader that has not received it yet is empty too,
             // and this wait would then pass without any expiry.
             ASSERT_TRUE(waitUntil([&] { return t.held(r).empty(); }, 20s));
             EXPECT_EQ(t.cacheOf(r).expired_dropped_sample_count, 1);
         }},
        {"ChangedLifespanExpiresLaterSamplesAtEveryReader",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // Made with the default lifespan, which is infinite, so an expiry later in the row
             // can come only from the changed QoS.
             Writer *w = t.writer(0);
             Reader *local = t.reader(0);
             Reader *remote = t.reader(1);
             ASSERT_TRUE(t.matched(w, 2));
             ASSERT_TRUE(readerMatched(local, 1));
             ASSERT_TRUE(readerMatched(remote, 1));
             ASSERT_EQ(setWriterQos(w, [](DDS_DataWriterQos &q) { q.lifespan.duration = DDS_Duration_t{1, 0}; }),
                       DDS_RETCODE_OK);
             // Both readers must know the new lifespan before the sample is written. Otherwise the
             // sample could overtake the announcement and the result would depend on timing.
             for (Reader *r : {local, remote}) {
                 ASSERT_TRUE(announced(r, w, [](const DDS_PublicationBuiltinTopicData &d) {
                     return d.lifespan.duration.sec == 1;
                 }));
             }
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             for (Reader *r : {local, remote}) {
                 SCOPED_TRACE(r == local ? "reader of the writer's participant" : "reader of another participant");
                 // Waits for the expiry counter, not for the sample to show up. The readers are
                 // polled one after the other, so the second one's sample may be gone after its 1
                 // s before anyone looks. A count of 1 proves that the sample arrived and expired.
                 ASSERT_TRUE(waitUntil([&] { return t.cacheOf(r).expired_dropped_sample_count == 1; }, 20s));
                 EXPECT_TRUE(t.held(r).empty());
             }
         }},
        {"ChangedStrengthDecidesExclusiveOwnershipAtEveryReader",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // Makes a QoS change for a given strength. The ownership kind has to be the same on
             // writer and reader or the two do not match, hence the matching change for the
             // readers below.
             auto exclusive = [](DDS_Long strength) {
                 return [strength](DDS_DataWriterQos &q) {
                     q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
                     q.ownership_strength.value = strength;
                 };
             };
             auto exclusiveReader = [](DDS_DataReaderQos &q) { q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; };
             Writer *first = t.writer(0, exclusive(10));
             Writer *second = t.writer(0, exclusive(5));
             Reader *local = t.reader(0, exclusiveReader);
             Reader *remote = t.reader(1, exclusiveReader);
             ASSERT_TRUE(t.matched(first, 2));
             ASSERT_TRUE(t.matched(second, 2));
             ASSERT_TRUE(readerMatched(local, 2));
             ASSERT_TRUE(readerMatched(remote, 2));
             // Strength 10 against 5, so the first writer would win if both wrote. Its sample is
             // awaited at both readers before the strengths change, so the instance has this owner
             // when the second writer takes over.
             ASSERT_EQ(t.write(first, "a", "first 1"), DDS_RETCODE_OK);
             for (Reader *r : {local, remote}) {
                 ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 1; }, 20s));
             }
             // The second writer grows stronger than the owner: its next sample takes the
             // instance over, and the first writer's are dropped from then on.
             ASSERT_EQ(setWriterQos(second, [](DDS_DataWriterQos &q) { q.ownership_strength.value = 20; }),
                       DDS_RETCODE_OK);
             // Ownership is decided at the reader from the strength it knows. Writing before 20
             // has been announced could have the sample judged with the old 5 and dropped against
             // the owner's 10.
             for (Reader *r : {local, remote}) {
                 ASSERT_TRUE(announced(r, second, [](const DDS_PublicationBuiltinTopicData &d) {
                     return d.ownership_strength.value == 20;
                 }));
             }
             ASSERT_EQ(t.write(second, "a", "second 1"), DDS_RETCODE_OK);
             for (Reader *r : {local, remote}) {
                 ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 2; }, 20s));
             }
             // The first writer's 10 is now below the owner's 20, so "first 2" is dropped while
             // "second 2" is kept. Each reader ends with three samples held and one dropped.
             ASSERT_EQ(t.write(first, "a", "first 2"), DDS_RETCODE_OK);
             ASSERT_EQ(t.write(second, "a", "second 2"), DDS_RETCODE_OK);
             for (Reader *r : {local, remote}) {
                 SCOPED_TRACE(r == local ? "reader of the writer's participant" : "reader of another participant");
                 // The samples come from two writers, so "second 2" may arrive before "first 2".
                 // Waiting for the drop as well as for three held samples makes sure both were
                 // handled before the contents are compared.
                 ASSERT_TRUE(waitUntil([&] { return t.cacheOf(r).ownership_dropped_sample_count == 1; }, 20s));
                 ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 3; }, 20s));
                 EXPECT_EQ(t.held(r), (std::vector<std::string>{"first 1", "second 1", "second 2"}));
             }
         }},
        {"AutomaticLivelinessCountsAWriterAliveUntilItGoes",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // Not disposing its instances when it goes: they are left without writers.
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
             });
             Reader *r = t.reader(1);
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return liveliness(r).alive_count == 1; }, 20s));
             ASSERT_EQ(DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(
                                                               DDS_KeyedStringDataWriter_as_datawriter(w)),
                                                       DDS_KeyedStringDataWriter_as_datawriter(w)),
                       DDS_RETCODE_OK);
             // Deleting the writer ends the match, so it leaves the alive count without entering
             // the not-alive count. That second count is for matched writers whose lease ran out.
             ASSERT_TRUE(waitUntil([&] { return liveliness(r).alive_count == 0; }, 20s));
             EXPECT_EQ(liveliness(r).not_alive_count, 0);
         }},
        {"ManualLivelinessLostAndRegained",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // A match needs the offered kind to be at least as strong as the requested one and
             // the offered lease to be no longer than the requested. Equal values on both sides
             // meet both conditions.
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
                 q.liveliness.lease_duration = kShortLease;
             });
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
                 q.liveliness.lease_duration = kShortLease;
             });
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             // With the manual kind the writer must show it is alive itself, and a write does
             // that. No write follows for 300 ms, so the lease runs out and the writer moves from
             // the alive count to the not-alive count.
             ASSERT_TRUE(waitUntil([&] { return liveliness(r).not_alive_count == 1; }, 20s));
             EXPECT_EQ(liveliness(r).alive_count, 0);
             // The write renews liveliness, and the same writer moves back: alive 1, not alive 0.
             ASSERT_EQ(t.write(w, "a", "2"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return liveliness(r).alive_count == 1; }, 20s));
             EXPECT_EQ(liveliness(r).not_alive_count, 0);
         }},
        {"DeadlineMissedOnBothSides",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // The writer's period may not be longer than the reader's, or they would not match:
             // 200 ms offered against 400 ms requested. After the single write both periods pass
             // without another sample, so each side reports a miss.
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) { q.deadline.period = DDS_Duration_t{0, 200000000}; });
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) { q.deadline.period = DDS_Duration_t{0, 400000000}; });
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             EXPECT_TRUE(waitUntil(
                     [&] {
                         DDS_OfferedDeadlineMissedStatus s;
                         DDS_OfferedDeadlineMissedStatus_initialize(&s);
                         DDS_DataWriter_get_offered_deadline_missed_status_ex(
                                 DDS_KeyedStringDataWriter_as_datawriter(w), &s, DDS_BOOLEAN_FALSE);
                         // At least one, not exactly one: the count goes up again for each further
                         // period without a write, and the poll may come late.
                         return s.total_count >= 1;
                     },
                     20s));
             EXPECT_TRUE(waitUntil(
                     [&] {
                         DDS_RequestedDeadlineMissedStatus s;
                         DDS_RequestedDeadlineMissedStatus_initialize(&s);
                         DDS_DataReader_get_requested_deadline_missed_status_ex(
                                 DDS_KeyedStringDataReader_as_datareader(r), &s, DDS_BOOLEAN_FALSE);
                         // The handle shows that the miss is tied to an instance, here "a", the
                         // one instance written.
                         return s.total_count >= 1 && s.last_instance_handle.isValid != 0;
                     },
                     20s));
         }},
        {"ExclusiveOwnershipTakesTheStrongestWriter",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             auto exclusive = [](DDS_Long strength) {
                 return [strength](DDS_DataWriterQos &q) {
                     q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
                     q.ownership_strength.value = strength;
                 };
             };
             // The weak writer is alone at first and so owns the instance, although its strength
             // is only 5. The stronger one is created after the weak sample has been seen, which
             // makes this a real change of owner.
             Writer *weak = t.writer(0, exclusive(5));
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) { q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; });
             ASSERT_TRUE(t.matched(weak, 1));
             ASSERT_EQ(t.write(weak, "a", "weak 1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return t.held(r) == std::vector<std::string>{"weak 1"}; }, 20s));
             // A stronger writer takes the instance over; the weaker one's samples are dropped.
             Writer *strong = t.writer(0, exclusive(10));
             ASSERT_TRUE(t.matched(strong, 1));
             ASSERT_EQ(t.write(strong, "a", "strong 1"), DDS_RETCODE_OK);
             // Two samples, because a change of owner does not remove what the reader already
             // holds from the former owner.
             ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 2; }, 20s));
             ASSERT_EQ(t.write(weak, "a", "weak 2"), DDS_RETCODE_OK);
             ASSERT_EQ(t.write(strong, "a", "strong 2"), DDS_RETCODE_OK);
             // "weak 2" has strength 5 against the owner's 10 and is dropped. As the two writers'
             // samples may arrive in either order, both the drop and the third held sample are
             // awaited before the contents are compared.
             ASSERT_TRUE(waitUntil([&] { return t.cacheOf(r).ownership_dropped_sample_count == 1; }, 20s));
             ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 3; }, 20s));
             EXPECT_EQ(t.held(r), (std::vector<std::string>{"weak 1", "strong 1", "strong 2"}));
         }},
        {"TimeBasedFilterKeepsOneSamplePerSeparation",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0);
             // 30 s is far longer than the writes take, so the second and third samples of "a"
             // fall within the separation that began with the first.
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.time_based_filter.minimum_separation = DDS_Duration_t{30, 0};
             });
             // Both ends matched: a best-effort reader takes nothing of a writer it does not know yet.
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_TRUE(readerMatched(r, 1));
             for (const char *value : {"1", "2", "3"}) {
                 ASSERT_EQ(t.write(w, "a", value), DDS_RETCODE_OK);
             }
             // The separation is counted for each instance, so the first sample of "b" is kept
             // although "a" was written just before.
             ASSERT_EQ(t.write(w, "b", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil(
                     [&] {
                         // Held and dropped are added from one snapshot until the four written
                         // samples are accounted for: "a" gives one held and two dropped, "b" one
                         // held. The exact checks that follow then cannot run too early.
                         const DDS_DataReaderCacheStatus c = t.cacheOf(r);
                         return c.time_based_filter_dropped_sample_count + c.sample_count >= 4;
                     },
                     20s))
                     << t.cacheOf(r).time_based_filter_dropped_sample_count << " " << t.cacheOf(r).sample_count;
             EXPECT_EQ(t.cacheOf(r).time_based_filter_dropped_sample_count, 2);
             // One "1" comes from "a" and one from "b", so the comparison does not depend on the
             // order in which the instances are read.
             EXPECT_EQ(t.held(r), (std::vector<std::string>{"1", "1"}));
         }},
        {"DestinationOrderBySourceTimestampDropsOlderSamples",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // Two writers: a writer by source time stamp refuses to go back in time itself.
             auto bySource = [](auto &q) { q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; };
             Writer *w = t.writer(0, bySource);
             Writer *late = t.writer(0, bySource);
             Reader *sourceOrder = t.reader(1, bySource);
             Reader *receptionOrder = t.reader(1);
             ASSERT_TRUE(t.matched(w, 2));
             ASSERT_TRUE(t.matched(late, 2));
             // The local variable hides the imported function of the same name, so the call has to
             // be qualified.
             const DDS_Long now = pubtest::now(t.participant(0)).sec;
             ASSERT_EQ(t.writeAt(w, "a", "newer", now), DDS_RETCODE_OK);
             // Both readers hold "newer" before "older" is written: samples of two writers may
             // arrive in either order, and "older" arriving first would be taken in.
             ASSERT_TRUE(waitUntil(
                     [&] { return t.held(receptionOrder).size() == 1 && t.held(sourceOrder).size() == 1; }, 20s));
             // 100 s older than "newer" and of the same instance. The reception-order reader takes
             // it and holds two; the source-order reader drops it and counts one. The first reader
             // thus shows that the sample was delivered and that the drop comes from the ordering.
             ASSERT_EQ(t.writeAt(late, "a", "older", now - 100), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return t.held(receptionOrder).size() == 2; }, 20s));
             ASSERT_TRUE(waitUntil(
                     [&] { return t.cacheOf(sourceOrder).old_source_timestamp_dropped_sample_count == 1; }, 20s));
             EXPECT_EQ(t.held(sourceOrder), std::vector<std::string>{"newer"});
             EXPECT_EQ(t.cacheOf(receptionOrder).old_source_timestamp_dropped_sample_count, 0);
         }},
        {"DestinationOrderTopicScopeDropsSamplesOlderThanAnyInstance",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             auto bySource = [](auto &q) { q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; };
             // In topic scope a sample is compared with the newest of the whole topic, and in the
             // default instance scope with the newest of its own instance. The scope is the one
             // difference between the two readers.
             auto topicScope = [](DDS_DataReaderQos &q) {
                 q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
                 q.destination_order.scope = DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS;
             };
             Writer *w = t.writer(0, bySource);
             Writer *late = t.writer(0, bySource);
             Reader *instanceScope = t.reader(1, bySource);
             Reader *topic = t.reader(1, topicScope);
             ASSERT_TRUE(t.matched(w, 2));
             ASSERT_TRUE(t.matched(late, 2));
             ASSERT_TRUE(readerMatched(topic, 2));
             const DDS_Long now = pubtest::now(t.participant(0)).sec;
             ASSERT_EQ(t.writeAt(w, "a", "a newest", now), DDS_RETCODE_OK);
             // The topic-scope reader must know "a newest" first. Without it there would be
             // nothing for the older samples to be compared with, and "b old" would be kept.
             ASSERT_TRUE(waitUntil([&] { return t.held(topic).size() == 1; }, 20s));
             // Another instance, older than the newest of the topic: beyond the tolerance (30 s
             // by default) it is dropped in topic scope, kept in instance scope; within it, kept.
             ASSERT_EQ(t.writeAt(late, "b", "b old", now - 100), DDS_RETCODE_OK);
             // 10 s behind the newest, within the 30 s. This writer's own timestamps go up, from
             // now - 100 to now - 10, so it does not refuse the write.
             ASSERT_EQ(t.writeAt(late, "c", "c within tolerance", now - 10), DDS_RETCODE_OK);
             // Each sample is the first of its instance, so in instance scope none is older than
             // anything and the three are held.
             ASSERT_TRUE(waitUntil([&] { return t.held(instanceScope).size() == 3; }, 20s));
             ASSERT_TRUE(waitUntil(
                     [&] {
                         // One dropped and two held make three. Waiting for the sum, not for the
                         // drop alone, makes sure "c" has been handled as well.
                         const DDS_DataReaderCacheStatus c = t.cacheOf(topic);
                         return c.old_source_timestamp_dropped_sample_count + c.sample_count >= 3;
                     },
                     20s));
             EXPECT_EQ(t.cacheOf(topic).old_source_timestamp_dropped_sample_count, 1);
             std::vector<std::string> kept = t.held(topic);
             // Sorted because the row checks which samples are kept, not the order in which the
             // instances are read.
             std::sort(kept.begin(), kept.end());
             EXPECT_EQ(kept, (std::vector<std::string>{"a newest", "c within tolerance"}));
             EXPECT_EQ(t.cacheOf(instanceScope).old_source_timestamp_dropped_sample_count, 0);
         }},
        {"DestinationOrderBySourceTimestampDropsSamplesBeyondTheTolerance",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
             });
             // Only the reader's tolerance is cut to 1 s, as it is the reader that judges a
             // timestamp against its own clock.
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
                 q.destination_order.source_timestamp_tolerance = DDS_Duration_t{1, 0};
             });
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_TRUE(readerMatched(r, 1));
             const DDS_Long now = pubtest::now(t.participant(0)).sec;
             // The sample at the present time goes first. Written after the one an hour ahead, it
             // would make this source-ordered writer go back in time.
             ASSERT_EQ(t.writeAt(w, "a", "now", now), DDS_RETCODE_OK);
             // An hour ahead of the reader's clock: far beyond its tolerance.
             ASSERT_EQ(t.writeAt(w, "b", "ahead", now + 3600), DDS_RETCODE_OK);
             // Samples too far in the future have a counter of their own. The other one, for
             // samples older than what was already received, has to stay at 0.
             ASSERT_TRUE(waitUntil(
                     [&] { return t.cacheOf(r).tolerance_source_timestamp_dropped_sample_count == 1; }, 20s));
             EXPECT_EQ(t.held(r), std::vector<std::string>{"now"});
             EXPECT_EQ(t.cacheOf(r).old_source_timestamp_dropped_sample_count, 0);
         }},
        {"InstanceReplacementCountsTheSamplesOfTheReplacedInstance",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0);
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) {
                 // The initial count is lowered together with the maximum, because a QoS whose
                 // initial value exceeds its maximum is inconsistent and creates no reader.
                 q.resource_limits.max_instances = 1;
                 q.resource_limits.initial_instances = 1;
                 // Instance "a" is still alive and its samples are still held when "b" arrives, so
                 // the setting has to permit removing such an instance for "b" to get in.
                 q.reader_resource_limits.instance_replacement.alive_instance_removal = DDS_ANY_INSTANCE_REMOVAL;
             });
             ASSERT_NE(r, nullptr);
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_TRUE(readerMatched(r, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             ASSERT_EQ(t.write(w, "a", "2"), DDS_RETCODE_OK);
             // Both samples must be in the cache before "b" is written, since the counter checked
             // below counts the samples lost with the instance, two here, and not the one instance
             // replaced.
             ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 2; }, 20s));
             ASSERT_EQ(t.write(w, "b", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil(
                     [&] { return t.cacheOf(r).total_samples_dropped_by_instance_replacement == 2; }, 20s));
             EXPECT_EQ(t.held(r), std::vector<std::string>{"1"});
             EXPECT_EQ(t.cacheOf(r).alive_instance_count, 1);
             // The peak stays at 1 because "a" leaves as "b" comes in; the two are never counted
             // together.
             EXPECT_EQ(t.cacheOf(r).alive_instance_count_peak, 1);
         }},
        {"WriterAutodisposeDisposesOnUnregister",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // The two writers differ in this one setting and use separate keys. Each is the sole
             // writer of its instance, so unregistering leaves that instance without a writer.
             Writer *disposing = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_TRUE;
             });
             Writer *keeping = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
             });
             Reader *r = t.reader(1);
             ASSERT_TRUE(t.matched(disposing, 1));
             ASSERT_TRUE(t.matched(keeping, 1));
             ASSERT_EQ(t.write(disposing, "d", "1"), DDS_RETCODE_OK);
             ASSERT_EQ(t.write(keeping, "k", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 2; }, 20s));
             ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(disposing, "d", &DDS_HANDLE_NIL),
                       DDS_RETCODE_OK);
             ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(keeping, "k", &DDS_HANDLE_NIL),
                       DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil(
                     [&] {
                         const DDS_DataReaderCacheStatus c = t.cacheOf(r);
                         // "d" counts as disposed and not as without writers, though it has lost
                         // its writer too: the dispose sent with the unregister decides its state.
                         // "k" had no dispose and is merely without writers.
                         return c.disposed_instance_count == 1 && c.no_writers_instance_count == 1;
                     },
                     20s));
             EXPECT_EQ(t.cacheOf(r).alive_instance_count, 0);
         }},
        {"NoWriterInstancesStayKnownWithAnInfiniteDelay",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             // With autodispose left on, the unregister below would dispose the instance, and the
             // delay for instances without writers would not come into play.
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
             });
             // The default delay is zero: purged once its samples are taken.
             Reader *purging = t.reader(1);
             Reader *keeping = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.reader_data_lifecycle.autopurge_nowriter_instances_delay = DDS_DURATION_INFINITE;
             });
             ASSERT_TRUE(t.matched(w, 2));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             for (Reader *r : {purging, keeping}) {
                 ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 1; }, 20s));
             }
             ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(w, "a", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
             for (Reader *r : {purging, keeping}) {
                 // The state change must have arrived before the take. An instance that still has
                 // its writer is not purged, however empty it is.
                 ASSERT_TRUE(waitUntil([&] { return t.cacheOf(r).no_writers_instance_count == 1; }, 20s));
                 takeAll(r);
             }
             ASSERT_TRUE(waitUntil(
                     [&] {
                         // Takes again on each poll, so that anything arriving after the first
                         // take cannot hold the instance back.
                         takeAll(purging);
                         return t.cacheOf(purging).no_writers_instance_count == 0;
                     },
                     20s));
             // A handle that is not valid means the reader no longer knows the key.
             EXPECT_EQ(DDS_KeyedStringDataReader_lookup_instance_w_key(purging, "a").isValid, 0);
             // Long after: the other reader still knows the instance, counts it and finds it.
             for (int pass = 0; pass < 3; ++pass) {
                 takeAll(keeping);
                 std::this_thread::sleep_for(100ms);
             }
             EXPECT_EQ(t.cacheOf(keeping).no_writers_instance_count, 1);
             EXPECT_EQ(t.cacheOf(keeping).alive_instance_count, 0);
             EXPECT_NE(DDS_KeyedStringDataReader_lookup_instance_w_key(keeping, "a").isValid, 0);
             // The instance comes back: only the reader that kept it counts the generation.
             ASSERT_EQ(t.write(w, "a", "2"), DDS_RETCODE_OK);
             // Taking removes samples, and the two readers may get theirs in different polls, so
             // the results are gathered here across polls.
             std::vector<DDS_Long> kept;
             std::vector<DDS_Long> fresh;
             ASSERT_TRUE(waitUntil(
                     [&] {
                         for (auto [r, into] : {std::pair{keeping, &kept}, std::pair{purging, &fresh}}) {
                             for (DDS_Long generation : takeAll(r)) {
                                 into->push_back(generation);
                             }
                         }
                         return kept.size() == 1 && fresh.size() == 1;
                     },
                     20s));
             // For the reader that kept it, the instance went from alive to without writers and
             // back to alive, one generation. The purging reader made a new instance for the same
             // key and starts again at 0.
             EXPECT_EQ(kept, std::vector<DDS_Long>{1});
             EXPECT_EQ(fresh, std::vector<DDS_Long>{0});
         }},
        {"AnInstanceMadeOnlyForARejectedSampleGoesWhateverTheNoWritersDelay",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0);
             // Room for one sample: a second instance's first sample is refused, and the instance
             // made for it was never seen by the application, so no delay keeps it.
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.reader_data_lifecycle.autopurge_nowriter_instances_delay = DDS_DURATION_INFINITE;
                 q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                 // The other two limits follow the maximum down to 1, since neither the initial
                 // count nor the limit for one instance may exceed it.
                 q.resource_limits.max_samples = 1;
                 q.resource_limits.initial_samples = 1;
                 q.resource_limits.max_samples_per_instance = 1;
             });
             ASSERT_NE(r, nullptr);
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             // The sample is read and not taken, so it goes on filling the one place there is when
             // "b" arrives.
             ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 1; }, 20s));
             ASSERT_EQ(t.write(w, "b", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil(
                     [&] {
                         DDS_SampleRejectedStatus rejected{};
                         return DDS_DataReader_get_sample_rejected_status_ex(
                                        DDS_KeyedStringDataReader_as_datareader(r), &rejected,
                                        DDS_BOOLEAN_FALSE) ==
                                        DDS_RETCODE_OK &&
                                rejected.total_count >= 1;
                     },
                     20s));
             // "b" is unknown in spite of the infinite delay, while "a", whose sample was
             // accepted, is still there and is the one alive instance.
             EXPECT_EQ(DDS_KeyedStringDataReader_lookup_instance_w_key(r, "b").isValid, 0);
             EXPECT_NE(DDS_KeyedStringDataReader_lookup_instance_w_key(r, "a").isValid, 0);
             EXPECT_EQ(t.cacheOf(r).alive_instance_count, 1);
             EXPECT_EQ(t.cacheOf(r).no_writers_instance_count, 0);
         }},
        {"DisposedInstancesStayKnownWithAnInfiniteDelay",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0);
             Reader *purging = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.reader_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_ZERO;
             });
             // The default delay is infinite: kept once its samples are taken and its writers gone.
             Reader *keeping = t.reader(1);
             ASSERT_TRUE(t.matched(w, 2));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             for (Reader *r : {purging, keeping}) {
                 ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 1; }, 20s));
             }
             // Only the key matters for a dispose. The casts are there because the structure's
             // members are plain char pointers.
             DDS_KeyedString a{const_cast<char *>("a"), const_cast<char *>("")};
             ASSERT_EQ(DDS_KeyedStringDataWriter_dispose(w, &a, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
             // The dispose comes first and the instance stays in the disposed state when its
             // writer then lets it go, so it is the delay for disposed instances that applies.
             ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(w, "a", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
             // Delivered in order: once "b" is held, the unregistration of "a" has arrived.
             ASSERT_EQ(t.write(w, "b", "b1"), DDS_RETCODE_OK);
             for (Reader *r : {purging, keeping}) {
                 ASSERT_TRUE(waitUntil(
                         [&] {
                             const std::vector<std::string> held = t.held(r);
                             // Taken together, these show that the whole sequence arrived: "b" is
                             // the alive instance and "a" the disposed one.
                             return std::find(held.begin(), held.end(), "b1") != held.end() &&
                                    t.cacheOf(r).alive_instance_count == 1 &&
                                    t.cacheOf(r).disposed_instance_count == 1;
                         },
                         20s));
             }
             ASSERT_TRUE(waitUntil(
                     [&] {
                         // This also takes "b1", but "b" is alive and is not purged, so the row
                         // waits for the disposed count alone.
                         takeAll(purging);
                         return t.cacheOf(purging).disposed_instance_count == 0;
                     },
                     20s));
             EXPECT_EQ(DDS_KeyedStringDataReader_lookup_instance_w_key(purging, "a").isValid, 0);
             // Long after the unregistration arrived: the other reader still counts and finds it.
             for (int pass = 0; pass < 3; ++pass) {
                 takeAll(keeping);
                 std::this_thread::sleep_for(100ms);
             }
             EXPECT_EQ(t.cacheOf(keeping).disposed_instance_count, 1);
             EXPECT_EQ(t.cacheOf(keeping).alive_instance_count, 1);
             // With no samples left, the two instances counted above are kept for their own sake
             // and not because something of them is still unread.
             EXPECT_EQ(t.cacheOf(keeping).sample_count, 0);
             EXPECT_NE(DDS_KeyedStringDataReader_lookup_instance_w_key(keeping, "a").isValid, 0);
         }},
        {"DisposedInstanceGoesWhenTakenWithAZeroDelayWhileItsWriterLives",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0);
             Reader *r = t.reader(1, [](DDS_DataReaderQos &q) {
                 q.reader_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_ZERO;
             });
             ASSERT_TRUE(t.matched(w, 1));
             ASSERT_EQ(t.write(w, "a", "1"), DDS_RETCODE_OK);
             ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 1; }, 20s));
             DDS_KeyedString a{const_cast<char *>("a"), const_cast<char *>("")};
             ASSERT_EQ(DDS_KeyedStringDataWriter_dispose(w, &a, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
             // The dispose must have arrived before the take below. Otherwise the take would empty
             // an instance that is still alive, and the dispose would come in afterwards.
             ASSERT_TRUE(waitUntil([&] { return t.cacheOf(r).disposed_instance_count == 1; }, 20s));
             // The writer still writes other instances (it is alive); once the disposed instance's
             // samples are taken, the instance is gone as the take returns, not at a later tick.
             takeAll(r);
             // Checked once and without waiting, because the row is about the instance being gone
             // as soon as the take returns.
             EXPECT_EQ(t.cacheOf(r).disposed_instance_count, 0);
             EXPECT_EQ(DDS_KeyedStringDataReader_lookup_instance_w_key(r, "a").isValid, 0);
         }},
        {"ReaderAutopurgePurgesInstancesWithoutWriters",
         [](pubtest::PublicApiTest &f) {
             auto &t = open(f);
             Writer *w = t.writer(0, [](DDS_DataWriterQos &q) {
                 q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
             });
             Reader *purging = t.reader(1, [](DDS_DataReaderQos &q) {
                 // These are the delays for samples, not the ones for instances used in the rows
                 // above. At 1 ns the samples go by themselves, with no take, soon after their
                 // instance loses its writer or is disposed.
                 q.reader_data_lifecycle.autopurge_nowriter_samples_delay = DDS_Duration_t{0, 1};
                 q.reader_data_lifecycle.autopurge_disposed_samples_delay = DDS_Duration_t{0, 1};
             });
             Reader *keeping = t.reader(1);
             ASSERT_TRUE(t.matched(w, 2));
             ASSERT_EQ(t.write(w, "gone", "1"), DDS_RETCODE_OK);
             ASSERT_EQ(t.write(w, "disposed", "1"), DDS_RETCODE_OK);
             for (Reader *r : {purging, keeping}) {
                 // Both samples must have been seen at both readers, so that an empty purging
                 // reader later means purged and not yet to arrive.
                 ASSERT_TRUE(waitUntil([&] { return t.held(r).size() == 2; }, 20s));
             }
             ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(w, "gone", &DDS_HANDLE_NIL),
                       DDS_RETCODE_OK);
             DDS_KeyedString disposed{const_cast<char *>("disposed"), const_cast<char *>("")};
             ASSERT_EQ(DDS_KeyedStringDataWriter_dispose(w, &disposed, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
             // "gone" has lost its writer and "disposed" has been disposed, so neither is alive.
             // The reader with default delays still holds both samples, which shows that the state
             // change alone removes nothing.
             ASSERT_TRUE(waitUntil([&] { return t.cacheOf(keeping).alive_instance_count == 0; }, 20s));
             EXPECT_EQ(t.held(keeping).size(), 2u);
             EXPECT_TRUE(waitUntil([&] { return t.cacheOf(purging).sample_count == 0; }, 20s));
             EXPECT_TRUE(t.held(purging).empty());
         }},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it, a failing test would print the row as raw bytes.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

TEST_P(QosBehaviourLifecycleTest, Row)
{
    // Passes the running fixture as its base type; open() turns it back into this class.
    GetParam().run(*this);
}

// The name function puts the row's name in place of an index, giving
// Rules/QosBehaviourLifecycleTest.Row/ followed by that name. One row can be picked with a test
// filter, and adding a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Rules, QosBehaviourLifecycleTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
