// What the writer resource limits make a writer do, through the public C API: which instance a
// writer at max_instances gives up for a new one (instance_replacement, replace_empty_instances);
// whether it writes again an instance unregistered since (autoregister_instances); how many
// readers it is matched with (max_remote_readers, and max_app_ack_remote_readers for those that
// acknowledge by application); the cookies it writes (cookie_max_length); and how many threads may
// wait at once in its writes (max_concurrent_blocking_threads); the virtual writers it writes for
// (max_virtual_writers).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../publication/publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::ShapeSample;
using pubtest::WriterQos;

class WriterResourceLimitsTest : public PublicationTest {
protected:
    void SetUp() override
    {
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
    }

    DDS_DataWriter *makeWriter(DDS_Long maxInstances, DDS_DataWriterResourceLimitsInstanceReplacementKind kind,
                               DDS_Boolean autoregister = DDS_BOOLEAN_FALSE, bool replaceEmpty = false,
                               bool durable = false)
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.resource_limits.max_instances = maxInstances;
        qos.value.resource_limits.initial_instances = 1;
        qos.value.writer_resource_limits.instance_replacement = kind;
        qos.value.writer_resource_limits.autoregister_instances = autoregister;
        qos.value.writer_resource_limits.replace_empty_instances = replaceEmpty ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        if (durable) {
            qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.value.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        }
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t id, const DDS_InstanceHandle_t *handle = &DDS_HANDLE_NIL)
    {
        ShapeSample sample(*types_, id, "BLUE", id);
        return DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, handle);
    }

    DDS_ReturnCode_t dispose(DDS_DataWriter *writer, int32_t id)
    {
        ShapeSample sample(*types_, id, "BLUE", id);
        return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
    }

    DDS_ReturnCode_t unregister(DDS_DataWriter *writer, int32_t id)
    {
        ShapeSample sample(*types_, id, "BLUE", id);
        return DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample.value, &DDS_HANDLE_NIL);
    }

    /* Whether the writer knows the instance of `id`. */
    bool knows(DDS_DataWriter *writer, int32_t id)
    {
        ShapeSample sample(*types_, id, "BLUE", id);
        const DDS_InstanceHandle_t handle = DDS_DataWriter_lookup_instance_untypedI(writer, sample.value);
        return !DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL);
    }

    static DDS_PublicationMatchedStatus matched(DDS_DataWriter *writer)
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status;
    }

    static DDS_Long readerMatches(DDS_DataReader *reader)
    {
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &status), DDS_RETCODE_OK);
        return status.current_count;
    }

    static DDS_InstanceHandle_t handleOf(DDS_DataReader *reader)
    {
        return DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    }

    DDS_Publisher *publisher_ = nullptr;
    DDS_Topic *otherTopic_ = nullptr;
};

enum class Then { Nothing, Dispose, Unregister };

/* A writer of max_instances 2 writes instance 1, then 2; then disposes or unregisters one of them;
 * then writes instance 3. */
struct ReplacementRow {
    const char *rule;
    DDS_DataWriterResourceLimitsInstanceReplacementKind kind;
    Then then;
    int32_t thenId;
    DDS_ReturnCode_t third;  // the write of instance 3
    int32_t replaced;        // the instance it took the place of (0: none)
    // replace_empty_instances, and a transient-local writer (which keeps its instances' samples
    // for late joiners: none is empty). With no reader, a volatile writer's instances are empty.
    bool replaceEmpty = false;
    bool durable = false;
};

TEST_F(WriterResourceLimitsTest, InstanceReplacementGivesUpTheInstanceItsKindLets)
{
    const std::vector<ReplacementRow> rows = {
            {"unregistered: alive instances stay, the write fails", DDS_UNREGISTERED_INSTANCE_REPLACEMENT, Then::Nothing,
             0, DDS_RETCODE_OUT_OF_RESOURCES, 0},
            {"unregistered: the unregistered instance goes", DDS_UNREGISTERED_INSTANCE_REPLACEMENT, Then::Unregister, 2,
             DDS_RETCODE_OK, 2},
            {"unregistered: disposed instances stay", DDS_UNREGISTERED_INSTANCE_REPLACEMENT, Then::Dispose, 1,
             DDS_RETCODE_OUT_OF_RESOURCES, 0},
            {"alive: the alive instance written longest ago goes", DDS_ALIVE_INSTANCE_REPLACEMENT, Then::Nothing, 0,
             DDS_RETCODE_OK, 1},
            {"alive: a disposed instance stays", DDS_ALIVE_INSTANCE_REPLACEMENT, Then::Dispose, 1, DDS_RETCODE_OK, 2},
            {"alive: an unregistered instance goes first", DDS_ALIVE_INSTANCE_REPLACEMENT, Then::Unregister, 2,
             DDS_RETCODE_OK, 2},
            {"disposed: alive instances stay", DDS_DISPOSED_INSTANCE_REPLACEMENT, Then::Nothing, 0,
             DDS_RETCODE_OUT_OF_RESOURCES, 0},
            {"disposed: the disposed instance goes", DDS_DISPOSED_INSTANCE_REPLACEMENT, Then::Dispose, 2, DDS_RETCODE_OK,
             2},
            {"alive then disposed: an alive instance before a disposed one", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT,
             Then::Dispose, 1, DDS_RETCODE_OK, 2},
            {"disposed then alive: a disposed instance before an alive one", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT,
             Then::Dispose, 2, DDS_RETCODE_OK, 2},
            {"disposed then alive: alive ones when none is disposed", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT,
             Then::Nothing, 0, DDS_RETCODE_OK, 1},
            {"alive or disposed: the one written longest ago, whatever its state",
             DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, Then::Dispose, 2, DDS_RETCODE_OK, 1},
            {"alive or disposed: a dispose counts as a write", DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, Then::Dispose,
             1, DDS_RETCODE_OK, 2},
            {"empty instances: the empty one written longest ago goes, alive", DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
             Then::Nothing, 0, DDS_RETCODE_OK, 1, true},
            {"empty instances: of two, the one written longest ago (a dispose is a write)",
             DDS_UNREGISTERED_INSTANCE_REPLACEMENT, Then::Dispose, 1,
             DDS_RETCODE_OK, 2, true},
            {"empty instances: a transient-local writer's are not empty", DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
             Then::Nothing, 0, DDS_RETCODE_OUT_OF_RESOURCES, 0, true, true},
            {"empty instances: a transient-local writer's unregistered one still goes",
             DDS_UNREGISTERED_INSTANCE_REPLACEMENT, Then::Unregister, 1, DDS_RETCODE_OK, 1, true, true},
    };
    for (const ReplacementRow &row : rows) {
        SCOPED_TRACE(row.rule);
        DDS_DataWriter *writer = makeWriter(2, row.kind, DDS_BOOLEAN_FALSE, row.replaceEmpty, row.durable);
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(write(writer, 1), DDS_RETCODE_OK);
        ASSERT_EQ(write(writer, 2), DDS_RETCODE_OK);
        if (row.then == Then::Dispose) {
            ASSERT_EQ(dispose(writer, row.thenId), DDS_RETCODE_OK);
        } else if (row.then == Then::Unregister) {
            ASSERT_EQ(unregister(writer, row.thenId), DDS_RETCODE_OK);
        }
        EXPECT_EQ(write(writer, 3), row.third);
        EXPECT_EQ(knows(writer, 3), row.third == DDS_RETCODE_OK);
        for (int32_t id : {1, 2}) {
            EXPECT_EQ(knows(writer, id), id != row.replaced) << "instance " << id;
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* A write given the handle of an instance unregistered since registers it again only with
 * autoregister_instances; without, it fails and the instance stays unregistered. A write with no
 * handle registers it either way. */
TEST_F(WriterResourceLimitsTest, WriteOfAnUnregisteredHandleNeedsAutoregister)
{
    for (const DDS_Boolean autoregister : {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}) {
        SCOPED_TRACE(autoregister ? "autoregister_instances" : "no autoregister_instances");
        DDS_DataWriter *writer = makeWriter(DDS_LENGTH_UNLIMITED, DDS_UNREGISTERED_INSTANCE_REPLACEMENT, autoregister);
        ASSERT_NE(writer, nullptr);
        ShapeSample sample(*types_, 7, "BLUE", 7);
        const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(writer, sample.value);
        ASSERT_FALSE(DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL));
        EXPECT_EQ(write(writer, 7, &handle), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample.value, &handle),
                  DDS_RETCODE_OK);
        EXPECT_EQ(write(writer, 7, &handle), autoregister ? DDS_RETCODE_OK : DDS_RETCODE_PRECONDITION_NOT_MET);
        // Registered again by the write, or still unregistered: unregistering tells which.
        EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample.value, &handle),
                  autoregister ? DDS_RETCODE_OK : DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(write(writer, 7), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* A writer with max_remote_readers 1 and two readers (of its own participant, or of another):
 * it is matched with one of them; once that one goes, with the other. A writer without the limit
 * beside it shows when both readers are known to the writer's participant. Readers of the writer's
 * own participant are not matched with it either while it is at its limit. */
TEST_F(WriterResourceLimitsTest, MaxRemoteReadersBoundsTheReadersMatched)
{
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "readers of the writer's participant" : "readers of another participant");
        WriterQos qos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataWriter *unlimited = createWriter(publisher_, shapeTopic_, &qos.value);
        qos.value.writer_resource_limits.max_remote_readers = 1;
        DDS_DataWriter *limited = createWriter(publisher_, shapeTopic_, &qos.value);
        ASSERT_NE(unlimited, nullptr);
        ASSERT_NE(limited, nullptr);
        DDS_DomainParticipant *readers = participant_;
        DDS_Topic *topic = shapeTopic_;
        if (!local) {
            if (other_ == nullptr) {
                other_ = createParticipant();
                ASSERT_NE(other_, nullptr);
                otherTopic_ = createTopics(other_);
            }
            readers = other_;
            topic = otherTopic_;
        }
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(readers, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataReader *first = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                 &rq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReader *second = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &rq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(testsupport::waitUntil(
                [&] { return matched(unlimited).current_count == 2 && matched(limited).current_count == 1; }))
                << matched(unlimited).current_count << " " << matched(limited).current_count;
        DDS_PublicationMatchedStatus status = matched(limited);
        EXPECT_EQ(status.current_count, 1);
        EXPECT_EQ(status.total_count, 1);
        const DDS_InstanceHandle_t firstHandle = handleOf(first);
        const bool firstMatched = DDS_InstanceHandle_equals(&status.last_subscription_handle, &firstHandle);
        DDS_DataReader *kept = firstMatched ? first : second;
        DDS_DataReader *refused = firstMatched ? second : first;
        if (local) {
            // The unlimited writer is matched with both; the limited one with one of them.
            EXPECT_EQ(readerMatches(kept), 2);
            EXPECT_EQ(readerMatches(refused), 1);
        }
        // The matched reader goes: the other one takes its place.
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, kept), DDS_RETCODE_OK);
        const DDS_InstanceHandle_t refusedHandle = handleOf(refused);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const DDS_PublicationMatchedStatus now = matched(limited);
            return now.current_count == 1 && now.total_count == 2 &&
                   DDS_InstanceHandle_equals(&now.last_subscription_handle, &refusedHandle);
        }));
        if (local) {
            EXPECT_EQ(readerMatches(refused), 2);
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, refused), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(readers, subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, limited), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, unlimited), DDS_RETCODE_OK);
    }
}

/* A writer with max_app_ack_remote_readers 1, two readers that acknowledge by application and one
 * that does not (all of its participant): it is matched with one of the first two and with the
 * third; once the matched one goes, with the other. A writer without the limit beside it shows
 * when the readers are known. */
TEST_F(WriterResourceLimitsTest, MaxAppAckRemoteReadersBoundsTheApplicationAcknowledgingReadersMatched)
{
    WriterQos qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
    qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.value.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
    DDS_DataWriter *unlimited = createWriter(publisher_, shapeTopic_, &qos.value);
    qos.value.writer_resource_limits.max_app_ack_remote_readers = 1;
    DDS_DataWriter *limited = createWriter(publisher_, shapeTopic_, &qos.value);
    ASSERT_NE(unlimited, nullptr);
    ASSERT_NE(limited, nullptr);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rq), DDS_RETCODE_OK);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *protocol = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(shapeTopic_),
                                                                &rq, nullptr, DDS_STATUS_MASK_NONE);
    rq.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
    DDS_DataReader *first = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(shapeTopic_),
                                                             &rq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReader *second = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(shapeTopic_),
                                                              &rq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(protocol, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return matched(unlimited).current_count == 3 && matched(limited).current_count == 2 &&
               readerMatches(protocol) == 2 && readerMatches(first) + readerMatches(second) == 3;
    })) << matched(unlimited).current_count << " " << matched(limited).current_count;
    EXPECT_EQ(matched(limited).total_count, 2);
    DDS_DataReader *kept = readerMatches(first) == 2 ? first : second;
    DDS_DataReader *refused = kept == first ? second : first;
    EXPECT_EQ(readerMatches(refused), 1);
    // The matched one goes: the other takes its place.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, kept), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const DDS_PublicationMatchedStatus now = matched(limited);
        return now.current_count == 2 && now.total_count == 3 && readerMatches(refused) == 2;
    }));
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, refused), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, protocol), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, limited), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, unlimited), DDS_RETCODE_OK);
}

/* A write's cookie is refused when longer than the writer's cookie_max_length. */
TEST_F(WriterResourceLimitsTest, CookiesLongerThanTheLimitAreRefused)
{
    struct CookieRow {
        DDS_Long limit;
        DDS_Long length;
        DDS_ReturnCode_t rc;
    };
    const std::vector<CookieRow> rows = {
            {DDS_LENGTH_UNLIMITED, 64, DDS_RETCODE_OK}, {4, 4, DDS_RETCODE_OK},  {4, 5, DDS_RETCODE_BAD_PARAMETER},
            {0, 1, DDS_RETCODE_BAD_PARAMETER},          {0, 0, DDS_RETCODE_OK},
    };
    for (const CookieRow &row : rows) {
        SCOPED_TRACE("cookie_max_length " + std::to_string(row.limit) + ", a cookie of " +
                     std::to_string(row.length));
        WriterQos qos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.writer_resource_limits.cookie_max_length = row.limit;
        DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos.value);
        ASSERT_NE(writer, nullptr);
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        ASSERT_TRUE(DDS_OctetSeq_ensure_length(&params.cookie.value, row.length, row.length));
        for (DDS_Long i = 0; i < row.length; ++i) {
            *DDS_OctetSeq_get_reference(&params.cookie.value, i) = static_cast<DDS_Octet>(i);
        }
        ShapeSample sample(*types_, 1, "BLUE", 1);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &params), row.rc);
        DDS_OctetSeq_finalize(&params.cookie.value);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* The virtual writers a writer writes for (its own, and each other one a write names by its
 * identity) are bounded by max_virtual_writers: a write naming a further one fails with
 * OUT_OF_RESOURCES and leaves the writer as it was (no instance made, no virtual writer taken). */
TEST_F(WriterResourceLimitsTest, WritesNamingMoreVirtualWritersThanTheLimitFail)
{
    struct Write {
        int virtualWriter;  // 0: no identity, -1: the writer's own GUID, else a GUID of that number
        DDS_ReturnCode_t rc;
    };
    struct VirtualRow {
        const char *rule;
        DDS_Long max;
        std::vector<Write> writes;
    };
    const std::vector<VirtualRow> rows = {
            {"only its own: any other fails", 1,
             {{1, DDS_RETCODE_OUT_OF_RESOURCES}, {0, DDS_RETCODE_OK}, {-1, DDS_RETCODE_OK}}},
            {"its own and one more: the same one again passes, a third fails", 2,
             {{1, DDS_RETCODE_OK},
              {1, DDS_RETCODE_OK},
              {2, DDS_RETCODE_OUT_OF_RESOURCES},
              {0, DDS_RETCODE_OK},
              {-1, DDS_RETCODE_OK},
              {1, DDS_RETCODE_OK},
              {2, DDS_RETCODE_OUT_OF_RESOURCES}}},
            {"a failed write took no place: the next new one fails as well", 3,
             {{1, DDS_RETCODE_OK}, {2, DDS_RETCODE_OK}, {3, DDS_RETCODE_OUT_OF_RESOURCES}, {4, DDS_RETCODE_OUT_OF_RESOURCES}}},
            {"unlimited", DDS_LENGTH_UNLIMITED,
             {{1, DDS_RETCODE_OK}, {2, DDS_RETCODE_OK}, {3, DDS_RETCODE_OK}, {4, DDS_RETCODE_OK}}},
    };
    for (const VirtualRow &row : rows) {
        SCOPED_TRACE(row.rule);
        WriterQos qos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.writer_resource_limits.max_virtual_writers = row.max;
        qos.value.writer_resource_limits.initial_virtual_writers = 1;
        DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos.value);
        ASSERT_NE(writer, nullptr);
        DDS_GUID_t own;
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
        DDS_GUID_from_instance_handle(&own, &handle);
        int32_t id = 0;
        for (const Write &write : row.writes) {
            ++id;  // each write a new instance, so that a failed one shows whether it made it
            SCOPED_TRACE("write " + std::to_string(id) + " naming virtual writer " +
                         std::to_string(write.virtualWriter));
            DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
            if (write.virtualWriter != 0) {
                params.identity.writer_guid = own;
                if (write.virtualWriter > 0) {
                    params.identity.writer_guid.value[15] = static_cast<DDS_Octet>(0xa0 + write.virtualWriter);
                    params.identity.writer_guid.value[0] ^= 0x5a;
                }
                params.identity.sequence_number.high = 0;
                params.identity.sequence_number.low = static_cast<DDS_UnsignedLong>(id);
            }
            ShapeSample sample(*types_, id, "BLUE", id);
            EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &params), write.rc);
            EXPECT_EQ(knows(writer, id), write.rc == DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* Takes whatever the reader holds; the number of samples taken. */
int takeAll(DDS_DataReader *reader)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(pubtest::Shape), -1,
            DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
    if (rc != DDS_RETCODE_OK) {
        EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
        return 0;
    }
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    return count;
}

/* A reliable keep-all writer whose room is taken by samples its reader does not acknowledge (the
 * reader keeps one sample at most and refuses the others until it is taken) is written from
 * `threads` threads at once. Those beyond max_concurrent_blocking_threads fail at once with
 * OUT_OF_RESOURCES, while the others wait; once the reader takes, the waiting ones write. The
 * room is the history's (max_samples) or one instance's (max_samples_per_instance). */
struct BlockingRow {
    const char *rule;
    DDS_Long maxBlockingThreads;
    int threads;
    bool perInstance;
};

TEST_F(WriterResourceLimitsTest, WritesBeyondMaxConcurrentBlockingThreadsFailAtOnce)
{
    const std::vector<BlockingRow> rows = {
            {"one thread may wait: the second fails", 1, 2, false},
            {"two may wait: the third fails", 2, 3, false},
            {"no bound: all wait", DDS_LENGTH_UNLIMITED, 3, false},
            {"waits for an instance's room count alike", 1, 3, true},
    };
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    for (const BlockingRow &row : rows) {
        SCOPED_TRACE(row.rule);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        rq.resource_limits.max_samples = 1;
        rq.resource_limits.initial_samples = 1;
        rq.resource_limits.max_samples_per_instance = 1;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(shapeTopic_), &rq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader, nullptr);
        WriterQos qos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.value.reliability.max_blocking_time = {60, 0};
        qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.value.resource_limits.max_samples = row.perInstance ? DDS_LENGTH_UNLIMITED : 2;
        qos.value.resource_limits.initial_samples = 2;
        qos.value.resource_limits.max_samples_per_instance = 2;
        qos.value.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
        qos.value.writer_resource_limits.max_concurrent_blocking_threads = row.maxBlockingThreads;
        DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos.value);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writer).current_count == 1; }));
        // The reader keeps the first sample; the next two fill the writer's room unacknowledged.
        for (int32_t x = 1; x <= 3; ++x) {
            ASSERT_EQ(write(writer, 1), DDS_RETCODE_OK) << "sample " << x;
        }
        std::atomic<int> done{0};
        std::vector<DDS_ReturnCode_t> results(static_cast<std::size_t>(row.threads), DDS_RETCODE_ERROR);
        std::vector<std::thread> writers;
        for (int i = 0; i < row.threads; ++i) {
            writers.emplace_back([&, i] {
                results[static_cast<std::size_t>(i)] = write(writer, 1);
                done.fetch_add(1);
            });
        }
        // Nothing makes room yet: a write returns now only by failing at once.
        const int beyond = row.maxBlockingThreads < 0 ? 0 : row.threads - row.maxBlockingThreads;
        if (beyond > 0) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return done.load() >= beyond; }));
        }
        // The reader takes: the waiting writes get their room one by one.
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    takeAll(reader);
                    return done.load() == row.threads;
                },
                std::chrono::seconds(50)));
        for (std::thread &t : writers) {
            t.join();
        }
        int refused = 0;
        for (const DDS_ReturnCode_t rc : results) {
            EXPECT_TRUE(rc == DDS_RETCODE_OK || rc == DDS_RETCODE_OUT_OF_RESOURCES) << rc;
            refused += rc == DDS_RETCODE_OUT_OF_RESOURCES ? 1 : 0;
        }
        EXPECT_EQ(refused, beyond);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber), DDS_RETCODE_OK);
}

}  // namespace

/* A batching writer (two samples to a batch) with max_batches 2 and transient-local durability
 * (it keeps its history with no reader): the fifth write starts a third batch. Keep-all: it waits
 * max_blocking_time, then TIMEOUT, and the four samples stay. Keep-last (room for ten samples):
 * the oldest batch leaves, the history holds the second batch and the new one. Without the batch
 * limit every sample stays. */
TEST_F(WriterResourceLimitsTest, MaxBatchesBoundsTheBatchesInTheHistory)
{
    struct Row {
        const char *rule;
        DDS_HistoryQosPolicyKind history;
        DDS_Long maxBatches;
        DDS_ReturnCode_t fifth;
        DDS_LongLong kept;  // the samples in the history after the fifth write
    };
    const std::vector<Row> rows = {
            {"keep-all at the limit times out", DDS_KEEP_ALL_HISTORY_QOS, 2, DDS_RETCODE_TIMEOUT, 4},
            {"keep-last gives up the oldest batch", DDS_KEEP_LAST_HISTORY_QOS, 2, DDS_RETCODE_OK, 3},
            {"keep-all without a batch limit", DDS_KEEP_ALL_HISTORY_QOS, DDS_LENGTH_UNLIMITED, DDS_RETCODE_OK, 5},
            {"keep-last without a batch limit", DDS_KEEP_LAST_HISTORY_QOS, DDS_LENGTH_UNLIMITED, DDS_RETCODE_OK, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rule);
        WriterQos qos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.value.reliability.max_blocking_time = {0, 100000000};
        qos.value.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.value.history.kind = row.history;
        qos.value.history.depth = 10;
        qos.value.batch.enable = DDS_BOOLEAN_TRUE;
        qos.value.batch.max_samples = 2;
        qos.value.batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
        qos.value.writer_resource_limits.max_batches = row.maxBatches;
        qos.value.writer_resource_limits.initial_batches = 1;
        qos.value.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
        DDS_DataWriter *writer = createWriter(publisher_, shapeTopic_, &qos.value);
        ASSERT_NE(writer, nullptr);
        for (int32_t id = 1; id <= 4; ++id) {
            ASSERT_EQ(write(writer, id), DDS_RETCODE_OK) << "write " << id;
        }
        EXPECT_EQ(write(writer, 5), row.fifth);
        DDS_DataWriterCacheStatus cache{};
        ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(writer, &cache), DDS_RETCODE_OK);
        EXPECT_EQ(cache.sample_count, row.kept);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}
