// Readers of virtual writers (several writers delivering the samples of one virtual writer: one
// virtual GUID, one numbering), seen through the public C API: the reader's availability settings
// hold samples back for the numbers before them or for the writers of its required groups, and its
// resource limits bound the virtual writers it tracks.
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "../publication/publication_fixture.h"

namespace {

using namespace std::chrono_literals;
using pubtest::TwoParticipantsTest;
using pubtest::Shape;
using pubtest::ShapeSample;
using pubtest::WriterQos;

DDS_GUID_t virtualGuid(DDS_Octet seed)
{
    DDS_GUID_t guid;
    for (int i = 0; i < 16; ++i) {
        guid.value[i] = static_cast<DDS_Octet>(seed + i);
    }
    return guid;
}

DDS_Duration_t millis(int32_t ms)
{
    return DDS_Duration_t{ms / 1000, static_cast<DDS_UnsignedLong>(ms % 1000) * 1000000u};
}

class VirtualWritersTest : public TwoParticipantsTest {
public:
    /* A reliable keep-all writer, announcing `role` as its role name when given. */
    DDS_DataWriter *makeWriter(const char *role = nullptr)
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.value.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (role != nullptr) {
            DDS_String_free(qos.value.publication_name.role_name);
            qos.value.publication_name.role_name = DDS_String_dup(role);
        }
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    /* A reliable keep-all reader of the other participant, its QoS set up by `setup`. */
    DDS_DataReader *makeReader(const std::function<void(DDS_DataReaderQos &)> &setup)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (setup) {
            setup(qos);
        }
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(otherTopic_), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* Writes instance `id` with x, as sample `sn` of the virtual writer `guid`. */
    DDS_ReturnCode_t writeAs(DDS_DataWriter *writer, const DDS_GUID_t &guid, int64_t sn, int32_t x, int32_t id = 1)
    {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.identity.writer_guid = guid;
        params.identity.sequence_number.high = static_cast<DDS_Long>(sn >> 32);
        params.identity.sequence_number.low = static_cast<DDS_UnsignedLong>(sn & 0xffffffff);
        ShapeSample sample(*types_, id, "BLUE", x);
        const DDS_ReturnCode_t result =
                DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    }

    /* The x of every valid sample the reader holds, in the order it holds them (read, not taken). */
    static std::vector<int32_t> held(DDS_DataReader *reader)
    {
        std::vector<int32_t> xs;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long n = 0;
        if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &n, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                 nullptr, sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE,
                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                 DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < n; ++i) {
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    xs.push_back(static_cast<const Shape *>(received[i])->x);
                }
            }
            DDS_DataReader_return_loan_untypedI(reader, received, &infos);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return xs;
    }

    /* Waits (bounded) until the reader holds `count` valid samples; what it holds then. */
    static std::vector<int32_t> heldWhenCount(DDS_DataReader *reader, std::size_t count,
                                              std::chrono::milliseconds within = 20s)
    {
        std::vector<int32_t> xs;
        testsupport::waitUntil(
                [&] {
                    xs = held(reader);
                    return xs.size() >= count;
                },
                within);
        return xs;
    }

    /* Two writers (makeWriter) and a reader made with `setup`, each matched with the others; all
     * NULL when one is not made or not matched in time. */
    struct TwoWriters {
        DDS_DataWriter *first = nullptr;
        DDS_DataWriter *second = nullptr;
        DDS_DataReader *reader = nullptr;
    };
    TwoWriters twoWritersAndReader(const std::function<void(DDS_DataReaderQos &)> &setup)
    {
        TwoWriters made{makeWriter(), makeWriter(), nullptr};
        if (made.first == nullptr || made.second == nullptr) {
            return TwoWriters{};
        }
        made.reader = makeReader(setup);
        if (made.reader == nullptr || !matchedWith(made.reader, 2) || !pubtest::writerMatched(made.first) ||
            !pubtest::writerMatched(made.second)) {
            return TwoWriters{};
        }
        return made;
    }

    /* Waits (bounded) until `reader` has `count` matched writers. */
    static bool matchedWith(DDS_DataReader *reader, DDS_Long count)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionMatchedStatus s;
                    return DDS_DataReader_get_subscription_matched_status(reader, &s) == DDS_RETCODE_OK &&
                           s.current_count == count;
                },
                30s);
    }

    static DDS_SampleRejectedStatus rejected(DDS_DataReader *reader)
    {
        DDS_SampleRejectedStatus status{};
        EXPECT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &status), DDS_RETCODE_OK);
        return status;
    }
};

// max_remote_virtual_writers: the reader tracks one virtual writer; a sample of a second one is
// rejected (by the remote writers limit) until the first is forgotten (its writer gone, the purge
// delay 0), then it is repaired and delivered.
TEST_F(VirtualWritersTest, RemoteVirtualWritersLimitRejectsAFurtherVirtualWriterUntilOneIsForgotten)
{
    const TwoWriters made = twoWritersAndReader([](DDS_DataReaderQos &qos) {
        qos.reader_resource_limits.max_remote_virtual_writers = 1;
        qos.reader_resource_limits.initial_remote_virtual_writers = 1;
        qos.reader_resource_limits.autopurge_remote_virtual_writer_delay = DDS_Duration_t{0, 0};
    });
    ASSERT_NE(made.reader, nullptr);
    DDS_DataWriter *first = made.first;
    DDS_DataWriter *second = made.second;
    DDS_DataReader *reader = made.reader;
    ASSERT_EQ(writeAs(first, virtualGuid(0x10), 1, 1), DDS_RETCODE_OK);
    ASSERT_EQ(heldWhenCount(reader, 1), (std::vector<int32_t>{1}));
    ASSERT_EQ(writeAs(second, virtualGuid(0x40), 1, 2), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rejected(reader).total_count >= 1; }, 20s));
    const DDS_SampleRejectedStatus status = rejected(reader);
    EXPECT_EQ(status.last_reason, DDS_REJECTED_BY_REMOTE_WRITERS_LIMIT);
    EXPECT_EQ(held(reader), (std::vector<int32_t>{1}));
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, first), DDS_RETCODE_OK);
    EXPECT_EQ(heldWhenCount(reader, 2), (std::vector<int32_t>{1, 2}));
}

// max_remote_virtual_writers_per_instance: one virtual writer per instance; a second one's sample
// of that instance is rejected, its sample of another instance delivered.
TEST_F(VirtualWritersTest, RemoteVirtualWritersPerInstanceLimitRejectsASecondVirtualWriterOfAnInstance)
{
    const TwoWriters made = twoWritersAndReader([](DDS_DataReaderQos &qos) {
        qos.reader_resource_limits.max_remote_virtual_writers_per_instance = 1;
        qos.reader_resource_limits.initial_remote_virtual_writers_per_instance = 1;
    });
    ASSERT_NE(made.reader, nullptr);
    DDS_DataWriter *first = made.first;
    DDS_DataWriter *second = made.second;
    DDS_DataReader *reader = made.reader;
    ASSERT_EQ(writeAs(first, virtualGuid(0x10), 1, 1, 1), DDS_RETCODE_OK);
    ASSERT_EQ(heldWhenCount(reader, 1), (std::vector<int32_t>{1}));
    ASSERT_EQ(writeAs(second, virtualGuid(0x40), 1, 2, 2), DDS_RETCODE_OK);
    ASSERT_EQ(heldWhenCount(reader, 2).size(), 2u);
    ASSERT_EQ(writeAs(second, virtualGuid(0x40), 2, 3, 1), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rejected(reader).total_count >= 1; }, 20s));
    EXPECT_EQ(rejected(reader).last_reason, DDS_REJECTED_BY_REMOTE_WRITERS_LIMIT);
    EXPECT_EQ(held(reader).size(), 2u);
}

// With a data waiting time, the samples of two writers of one virtual writer enter the reader in
// the virtual writer's order: what arrives beyond a gap waits for the numbers before it (held,
// acknowledged, not readable), whichever writer brings them.
TEST_F(VirtualWritersTest, DataWaitingTimeDeliversTwoWritersInterleavedNumbersInOrder)
{
    const TwoWriters made = twoWritersAndReader([](DDS_DataReaderQos &qos) {
        qos.availability.max_data_availability_waiting_time = DDS_Duration_t{30, 0};
    });
    ASSERT_NE(made.reader, nullptr);
    DDS_DataWriter *first = made.first;
    DDS_DataWriter *second = made.second;
    DDS_DataReader *reader = made.reader;
    const DDS_GUID_t guid = virtualGuid(0x20);
    ASSERT_EQ(writeAs(second, guid, 2, 2), DDS_RETCODE_OK);
    ASSERT_EQ(writeAs(second, guid, 4, 4), DDS_RETCODE_OK);
    const DDS_Duration_t wait{20, 0};
    ASSERT_EQ(DDS_DataWriter_wait_for_acknowledgments(second, &wait), DDS_RETCODE_OK);
    EXPECT_TRUE(held(reader).empty());
    ASSERT_EQ(writeAs(first, guid, 1, 1), DDS_RETCODE_OK);
    ASSERT_EQ(writeAs(first, guid, 3, 3), DDS_RETCODE_OK);
    EXPECT_EQ(heldWhenCount(reader, 4), (std::vector<int32_t>{1, 2, 3, 4}));
}

// A gap nobody fills is skipped once the data waiting time passed; a number below it that comes
// later is a duplicate (dropped and counted), the next number is delivered.
TEST_F(VirtualWritersTest, DataWaitingTimeSkipsAGapOnceItPassed)
{
    const TwoWriters made = twoWritersAndReader([](DDS_DataReaderQos &qos) {
        qos.availability.max_data_availability_waiting_time = millis(300);
    });
    ASSERT_NE(made.reader, nullptr);
    DDS_DataWriter *first = made.first;
    DDS_DataWriter *second = made.second;
    DDS_DataReader *reader = made.reader;
    const DDS_GUID_t guid = virtualGuid(0x20);
    ASSERT_EQ(writeAs(first, guid, 1, 1), DDS_RETCODE_OK);
    ASSERT_EQ(writeAs(first, guid, 3, 3), DDS_RETCODE_OK);
    ASSERT_EQ(heldWhenCount(reader, 2), (std::vector<int32_t>{1, 3}));
    ASSERT_EQ(writeAs(second, guid, 2, 2), DDS_RETCODE_OK);
    ASSERT_EQ(writeAs(second, guid, 4, 4), DDS_RETCODE_OK);
    EXPECT_EQ(heldWhenCount(reader, 3), (std::vector<int32_t>{1, 3, 4}));
    DDS_DataReaderCacheStatus cache;
    ASSERT_EQ(DDS_DataReaderCacheStatus_initialize(&cache), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &cache), DDS_RETCODE_OK);
    EXPECT_GE(cache.virtual_duplicate_dropped_sample_count, 1);
    DDS_DataReaderCacheStatus_finalize(&cache);
}

// max_remote_writers_per_sample: a held sample waits on no more writers than that. With 1, the
// writer that delivered a sample beyond a gap is all it waits on: it goes at once, long before the
// data waiting time.
TEST_F(VirtualWritersTest, RemoteWritersPerSampleBoundsTheWritersAHeldSampleWaitsOn)
{
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &qos) {
        qos.availability.max_data_availability_waiting_time = DDS_Duration_t{30, 0};
        qos.reader_resource_limits.max_remote_writers_per_sample = 1;
    });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(pubtest::paired(writer, reader));
    const DDS_GUID_t guid = virtualGuid(0x30);
    ASSERT_EQ(writeAs(writer, guid, 5, 5), DDS_RETCODE_OK);
    ASSERT_EQ(writeAs(writer, guid, 7, 7), DDS_RETCODE_OK);
    EXPECT_EQ(heldWhenCount(reader, 2, 15s), (std::vector<int32_t>{5, 7}));
}

// Held samples count toward max_samples: beyond it, a sample is rejected (samples limit).
TEST_F(VirtualWritersTest, HeldSamplesCountTowardMaxSamples)
{
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &qos) {
        qos.availability.max_data_availability_waiting_time = DDS_Duration_t{30, 0};
        qos.resource_limits.max_samples = 2;
        qos.resource_limits.initial_samples = 2;
    });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(pubtest::paired(writer, reader));
    const DDS_GUID_t guid = virtualGuid(0x30);
    for (int32_t sn = 2; sn <= 4; ++sn) {
        ASSERT_EQ(writeAs(writer, guid, sn, sn), DDS_RETCODE_OK);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return rejected(reader).total_count >= 1; }, 20s));
    EXPECT_EQ(rejected(reader).last_reason, DDS_REJECTED_BY_SAMPLES_LIMIT);
    EXPECT_TRUE(held(reader).empty());
}

// Required groups: the samples of virtual writers are held until a writer announcing the group's
// role name matched, then delivered; with a short endpoint waiting time and no such writer, they
// go once the time passed.
TEST_F(VirtualWritersTest, RequiredGroupHoldsDeliveryUntilItsWriterMatchesOrTheEndpointTimePasses)
{
    const auto groupReader = [&](const char *role, DDS_Duration_t endpointWait) {
        return makeReader([&](DDS_DataReaderQos &qos) {
            qos.availability.max_endpoint_availability_waiting_time = endpointWait;
            DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 1, 1);
            DDS_EndpointGroup_t *group =
                    DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, 0);
            group->role_name = DDS_String_dup(role);
            group->quorum_count = 1;
        });
    };
    DDS_DataWriter *primary = makeWriter("primary");
    ASSERT_NE(primary, nullptr);
    DDS_DataReader *reader = groupReader("backup", DDS_Duration_t{60, 0});
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(pubtest::paired(primary, reader));
    ASSERT_EQ(writeAs(primary, virtualGuid(0x50), 1, 1), DDS_RETCODE_OK);
    const DDS_Duration_t wait{20, 0};
    ASSERT_EQ(DDS_DataWriter_wait_for_acknowledgments(primary, &wait), DDS_RETCODE_OK);
    EXPECT_TRUE(held(reader).empty());
    DDS_DataWriter *backup = makeWriter("backup");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(heldWhenCount(reader, 1), (std::vector<int32_t>{1}));

    // A group no writer announces: the endpoint waiting time alone lets the samples through.
    DDS_DataReader *bounded = groupReader("nobody", millis(300));
    ASSERT_NE(bounded, nullptr);
    ASSERT_TRUE(pubtest::writerMatched(primary, 2));
    ASSERT_EQ(writeAs(primary, virtualGuid(0x50), 2, 2), DDS_RETCODE_OK);
    EXPECT_EQ(heldWhenCount(bounded, 1), (std::vector<int32_t>{2}));
}

}  // namespace
