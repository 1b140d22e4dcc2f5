// What the writer and reader protocol settings change, seen through the public C API: samples
// sent without their key hash are read by the key in their payload; a writer's virtual GUID and
// initial virtual sequence number name its samples (and two writers of one virtual GUID deliver
// each numbered sample once); a reader passes a dispose of an instance its writers unregistered,
// or an unregister of a disposed instance, on to the instance only when told to; a dispose or
// unregister carries the serialized key only when told to, else its key hash alone.
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "../publication/publication_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::TwoParticipantsTest;
using pubtest::Shape;
using pubtest::ShapeSample;
using pubtest::WriterQos;

/* What a reader holds of one instance: its valid samples' x, and its state at the last read. */
struct Seen {
    std::vector<int32_t> xs;
    std::vector<DDS_SampleIdentity_t> identities;  // of the valid samples
    DDS_InstanceStateKind state = DDS_ALIVE_INSTANCE_STATE;
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
};

class EndpointProtocolTest : public TwoParticipantsTest {
public:
    /* A reliable keep-all writer that does not dispose what it unregisters. */
    DDS_DataWriter *makeWriter(bool disableInlineKeyhash,
                               const std::function<void(DDS_DataWriterProtocolQosPolicy &)> &setup = {})
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.value.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        qos.value.protocol.disable_inline_keyhash = disableInlineKeyhash ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        if (setup) {
            setup(qos.value.protocol);
        }
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    /* A reliable keep-all reader of the other participant with the two propagation flags. */
    DDS_DataReader *makeReader(bool propagateDispose, bool propagateUnregister, bool expectsInlineQos = false)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.protocol.propagate_dispose_of_unregistered_instances = propagateDispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.protocol.propagate_unregister_of_disposed_instances =
                propagateUnregister ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.protocol.expects_inline_qos = expectsInlineQos ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(otherTopic_), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    static bool matched(DDS_DataWriter *writer, DDS_Long count = 1) { return pubtest::writerMatched(writer, count); }

    enum class Op { Write, Dispose, Unregister };
    DDS_ReturnCode_t change(DDS_DataWriter *writer, Op op, int32_t id, int32_t x = 0)
    {
        ShapeSample sample(*types_, id, "BLUE", x);
        switch (op) {
        case Op::Write:
            return DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
        case Op::Dispose:
            return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
        case Op::Unregister:
            return DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample.value,
                                                                       &DDS_HANDLE_NIL);
        }
        return DDS_RETCODE_ERROR;
    }

    /* Reads (without taking, so that no instance is let go) until the instance `id` holds a valid
     * sample of x `untilX` (bounded); what the reader holds per instance id. */
    static std::map<int32_t, Seen> readUntil(DDS_DataReader *reader, int32_t id, int32_t untilX)
    {
        std::map<int32_t, Seen> seen;
        testsupport::waitUntil(
                [&] {
                    seen.clear();
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                    void **received = nullptr;
                    DDS_Long n = 0;
                    if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &n, &infos, 0, 0,
                                                             DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1,
                                                             DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                             DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < n; ++i) {
                            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                            const Shape *shape = static_cast<const Shape *>(received[i]);
                            Seen &s = seen[shape->id];
                            if (info->valid_data) {
                                s.xs.push_back(shape->x);
                                s.identities.push_back(info->sample_identity);
                            }
                            s.state = info->instance_state;
                            s.handle = info->instance_handle;
                        }
                        DDS_DataReader_return_loan_untypedI(reader, received, &infos);
                    }
                    DDS_SampleInfoSeq_finalize(&infos);
                    auto found = seen.find(id);
                    return found != seen.end() && !found->second.xs.empty() && found->second.xs.back() == untilX;
                },
                20s);
        return seen;
    }
};

// Samples of a writer that leaves the key hash out of its inline QoS are read as those of any
// writer: each under the instance of its key (the handle the reader looks up for that key), and
// a dispose (which keeps its key hash) reaches the right instance.
TEST_F(EndpointProtocolTest, SamplesWithoutInlineKeyHashAreReadByTheirKey)
{
    DDS_DataWriter *writer = makeWriter(true);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader(false, false);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(pubtest::paired(writer, reader));
    ASSERT_EQ(change(writer, Op::Write, 1, 10), DDS_RETCODE_OK);
    ASSERT_EQ(change(writer, Op::Write, 2, 20), DDS_RETCODE_OK);
    ASSERT_EQ(change(writer, Op::Write, 1, 11), DDS_RETCODE_OK);
    ASSERT_EQ(change(writer, Op::Dispose, 2), DDS_RETCODE_OK);
    ASSERT_EQ(change(writer, Op::Write, 3, 30), DDS_RETCODE_OK);
    const std::map<int32_t, Seen> seen = readUntil(reader, 3, 30);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.at(1).xs, (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(seen.at(1).state, DDS_ALIVE_INSTANCE_STATE);
    EXPECT_EQ(seen.at(2).xs, (std::vector<int32_t>{20}));
    EXPECT_EQ(seen.at(2).state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    for (int32_t id = 1; id <= 3; ++id) {
        ShapeSample key(*types_, id, "", 0);
        const DDS_InstanceHandle_t looked = DDS_DataReader_lookup_instance_untypedI(reader, key.value);
        EXPECT_TRUE(DDS_InstanceHandle_equals(&looked, &seen.at(id).handle)) << id;
    }
}

// A reader that expects inline QoS says so in its announcement: its writer sees it in the
// reader's subscription data.
TEST_F(EndpointProtocolTest, ExpectsInlineQosIsAnnounced)
{
    DDS_DataWriter *writer = makeWriter(true);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader(false, false, true);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(writer));
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(writer, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    DDS_SubscriptionBuiltinTopicData data;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&data));
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &data,
                                                           DDS_InstanceHandleSeq_get_reference(&handles, 0)),
              DDS_RETCODE_OK);
    EXPECT_TRUE(data.expects_inline_qos);
    DDS_SubscriptionBuiltinTopicData_finalize(&data);
    DDS_InstanceHandleSeq_finalize(&handles);
}

// A writer's virtual GUID is announced, and with its initial virtual sequence number makes the
// identity of each sample it writes (what the reader's sample information and the write's
// parameters tell); a second
// writer of the same virtual GUID, numbering alike, stands for the same writer: its samples of
// numbers already delivered are dropped as duplicates, the next one is delivered.
TEST_F(EndpointProtocolTest, VirtualGuidAndInitialVirtualSequenceNumberNameTheSamples)
{
    DDS_GUID_t virtualGuid;
    for (int i = 0; i < 16; ++i) {
        virtualGuid.value[i] = static_cast<DDS_Octet>(0xa0 + i);
    }
    auto setup = [&](DDS_DataWriterProtocolQosPolicy &protocol) {
        protocol.virtual_guid = virtualGuid;
        protocol.initial_virtual_sequence_number.high = 1;
        protocol.initial_virtual_sequence_number.low = 7;
    };
    DDS_DataWriter *first = makeWriter(false, setup);
    ASSERT_NE(first, nullptr);
    DDS_DataWriter *second = makeWriter(false, setup);
    ASSERT_NE(second, nullptr);
    DDS_DataReader *reader = makeReader(false, false);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(first));
    ASSERT_TRUE(matched(second));
    // Both writers announce the GUID they stand for.
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_DataReader_get_matched_publications(reader, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) == 2;
            },
            30s));
    for (DDS_Long i = 0; i < 2; ++i) {
        DDS_PublicationBuiltinTopicData data;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&data));
        ASSERT_EQ(DDS_DataReader_get_matched_publication_data(reader, &data,
                                                              DDS_InstanceHandleSeq_get_reference(&handles, i)),
                  DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_GUID_equals(&data.virtual_guid, &virtualGuid)) << i;
        DDS_PublicationBuiltinTopicData_finalize(&data);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    const int64_t base = (int64_t{1} << 32) + 7;
    auto numberOf = [](const DDS_SequenceNumber_t &sn) {
        return (static_cast<int64_t>(sn.high) << 32) + static_cast<int64_t>(sn.low);
    };
    for (int32_t x = 1; x <= 3; ++x) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.replace_auto = DDS_BOOLEAN_TRUE;  // the write says which identity it gave
        ShapeSample sample(*types_, 1, "BLUE", x);
        ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(first, nullptr, sample.value, &params),
                  DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_GUID_equals(&params.identity.writer_guid, &virtualGuid));
        EXPECT_EQ(numberOf(params.identity.sequence_number), base + x - 1);
        DDS_WriteParams_t_finalize(&params);
    }
    const std::map<int32_t, Seen> early = readUntil(reader, 1, 3);
    ASSERT_EQ(early.count(1), 1u);
    ASSERT_EQ(early.at(1).xs.size(), 3u);
    // The second writer: the same three numbers, then the next one.
    for (int32_t x = 1; x <= 4; ++x) {
        ASSERT_EQ(change(second, Op::Write, 1, 10 * x), DDS_RETCODE_OK);
    }
    std::map<int32_t, Seen> seen = readUntil(reader, 1, 40);
    ASSERT_EQ(seen.count(1), 1u);
    const Seen &one = seen.at(1);
    EXPECT_EQ(one.xs, (std::vector<int32_t>{1, 2, 3, 40}));
    ASSERT_EQ(one.identities.size(), 4u);
    for (std::size_t i = 0; i < one.identities.size(); ++i) {
        EXPECT_TRUE(DDS_GUID_equals(&one.identities[i].writer_guid, &virtualGuid)) << i;
        EXPECT_EQ(numberOf(one.identities[i].sequence_number), base + static_cast<int64_t>(i)) << i;
    }
}

// A dispose of an instance its writer unregistered, and an unregister of an instance its writer
// disposed, change the instance only for a reader that propagates them. The writer's last sample
// (another instance) says the reader has had the change.
TEST_F(EndpointProtocolTest, ReaderPropagatesDisposesOfUnregisteredAndUnregistersOfDisposedOnlyWhenTold)
{
    struct Case {
        const char *name;
        Op second;  // after a write of instance 1
        Op third;
        bool propagateDispose;
        bool propagateUnregister;
        DDS_InstanceStateKind expected;
    };
    const Case cases[] = {
            {"dispose of unregistered, kept", Op::Unregister, Op::Dispose, false, false,
             DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE},
            {"dispose of unregistered, passed on", Op::Unregister, Op::Dispose, true, false,
             DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE},
            {"unregister of disposed, kept", Op::Dispose, Op::Unregister, false, false,
             DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE},
            {"unregister of disposed, passed on", Op::Dispose, Op::Unregister, false, true,
             DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE},
    };
    DDS_DataWriter *writer = makeWriter(false);
    ASSERT_NE(writer, nullptr);
    int32_t marker = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReader *reader = makeReader(c.propagateDispose, c.propagateUnregister);
        ASSERT_NE(reader, nullptr);
        // What the writer writes now reaches this reader (a reader of an earlier case may still be
        // matched until its disposal arrives).
        ASSERT_TRUE(pubtest::paired(writer, reader));
        ++marker;
        ASSERT_EQ(change(writer, Op::Write, 1, marker), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, c.second, 1), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, c.third, 1), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, Op::Write, 2, marker), DDS_RETCODE_OK);
        const std::map<int32_t, Seen> seen = readUntil(reader, 2, marker);
        ASSERT_EQ(seen.count(1), 1u);
        EXPECT_EQ(seen.at(1).xs, (std::vector<int32_t>{marker}));
        EXPECT_EQ(seen.at(1).state, c.expected);
        // Instance 2 is unregistered before the next reader comes, so that it starts afresh.
        ASSERT_EQ(change(writer, Op::Unregister, 2), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus s;
                    return DDS_DataWriter_get_publication_matched_status(writer, &s) == DDS_RETCODE_OK &&
                           s.current_count == 0;
                },
                30s));
    }
}

// A writer that does not serialize the key with its disposes and unregisters (the default) sends
// them with the key hash alone when that hash is the key (Shape's key is one long): no payload
// goes out, and the reader still applies them to the right instances. A writer told to serialize
// the key sends it with each of them.
TEST_F(EndpointProtocolTest, DisposesCarryTheSerializedKeyOnlyWhenTold)
{
    for (const bool serializeKey : {false, true}) {
        SCOPED_TRACE(serializeKey ? "serialize_key_with_dispose" : "key hash alone");
        DDS_DataWriter *writer = makeWriter(false, [&](DDS_DataWriterProtocolQosPolicy &p) {
            p.serialize_key_with_dispose = serializeKey ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader(false, false);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(pubtest::paired(writer, reader));
        ASSERT_EQ(change(writer, Op::Write, 1, 10), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, Op::Write, 2, 20), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, Op::Write, 3, 30), DDS_RETCODE_OK);
        readUntil(reader, 3, 30);
        const auto pushed = [&] {
            DDS_DataWriterProtocolStatus status;
            DDS_DataWriterProtocolStatus_initialize(&status);
            EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &status), DDS_RETCODE_OK);
            return std::make_pair(status.pushed_sample_count, status.pushed_sample_bytes);
        };
        const auto before = pushed();
        ASSERT_EQ(change(writer, Op::Dispose, 1), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, Op::Unregister, 2), DDS_RETCODE_OK);
        ASSERT_EQ(change(writer, Op::Write, 4, 40), DDS_RETCODE_OK);
        const std::map<int32_t, Seen> seen = readUntil(reader, 4, 40);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen.at(1).state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
        EXPECT_EQ(seen.at(2).state, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        EXPECT_EQ(seen.at(3).state, DDS_ALIVE_INSTANCE_STATE);
        const auto after = pushed();
        // The two changes and the sample went out; the sample's payload is the same either way.
        ASSERT_GE(after.first - before.first, 3);
        const DDS_LongLong keyBytes = after.second - before.second;
        DDS_LongLong sampleBytes = 0;
        {
            // What the plain write of instance 4 alone added: measured with a write of instance 5.
            const auto start = pushed();
            ASSERT_EQ(change(writer, Op::Write, 5, 40), DDS_RETCODE_OK);
            readUntil(reader, 5, 40);
            sampleBytes = pushed().second - start.second;
        }
        ASSERT_GT(sampleBytes, 0);
        if (serializeKey) {
            EXPECT_GT(keyBytes, sampleBytes);  // the two keys' payloads besides the sample
        } else {
            EXPECT_EQ(keyBytes, sampleBytes);  // the dispose and unregister carried none
        }
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

// A late-joining reader that never saw an instance gets only its dispose, carrying the key hash
// alone (a keep-last writer of depth 1 kept nothing else of it): the reader learns the key from
// the hash, which is the key itself.
TEST_F(EndpointProtocolTest, AKeyHashOnlyDisposeTellsAReaderThatNeverSawTheInstanceItsKey)
{
    WriterQos writerQos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &writerQos.value), DDS_RETCODE_OK);
    writerQos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.value.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    writerQos.value.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    writerQos.value.history.depth = 1;
    DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &writerQos.value);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(change(writer, Op::Write, 7, 70), DDS_RETCODE_OK);
    ASSERT_EQ(change(writer, Op::Dispose, 7), DDS_RETCODE_OK);
    ASSERT_EQ(change(writer, Op::Write, 8, 80), DDS_RETCODE_OK);

    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(otherTopic_),
                                                              &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    // Instance 8's sample follows the dispose in the history: once it is there, so is the dispose.
    const std::map<int32_t, Seen> seen = readUntil(reader, 8, 80);
    ASSERT_EQ(seen.count(8), 1u);
    ASSERT_EQ(seen.count(7), 1u) << "the dispose names its instance by its key";
    EXPECT_TRUE(seen.at(7).xs.empty());
    EXPECT_EQ(seen.at(7).state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    ShapeSample key(*types_, 0, "", 0);
    ASSERT_EQ(DDS_DataReader_get_key_value_untypedI(reader, key.value, &seen.at(7).handle), DDS_RETCODE_OK);
    EXPECT_EQ(static_cast<Shape *>(key.value)->id, 7);
    ShapeSample seven(*types_, 7, "", 0);
    const DDS_InstanceHandle_t looked = DDS_DataReader_lookup_instance_untypedI(reader, seven.value);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&looked, &seen.at(7).handle));
}

}  // namespace
