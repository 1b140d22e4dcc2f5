// Application acknowledgment between two participants on loopback: a writer that asks for it
// waits in wait_for_acknowledgments until the reading application acknowledged every sample
// (explicitly, or automatically once it took the sample and returned the loan), and times out
// while one is unacknowledged; the acknowledgments the reader's application gives are refused on
// a reader that acknowledges by protocol only. The responses the reading application gives
// reach the writer with the samples they acknowledge. Waiting for historical data on a
// late-joining transient-local reader returns once the writer's history arrived.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "subscription_fixture.h"

namespace {

using namespace std::chrono_literals;
using subtest::Shape;
using subtest::ShapeSeq;
using subtest::SubscriptionTest;

/* What the writer's listener heard of application acknowledgments (receive threads). */
struct Acknowledged {
    std::mutex mutex;
    std::vector<DDS_AcknowledgmentInfo> infos;   // without their sequences (lent for the call)
    std::vector<std::vector<uint8_t>> responses;  // the response octets of each
};

void onApplicationAcknowledgment(void *data, DDS_DataWriter *, const DDS_AcknowledgmentInfo *info)
{
    auto *heard = static_cast<Acknowledged *>(data);
    std::lock_guard<std::mutex> lock(heard->mutex);
    DDS_AcknowledgmentInfo kept = *info;
    const DDS_OctetSeq empty = DDS_SEQUENCE_INITIALIZER;
    kept.cookie.value = empty;
    kept.response_data.value = empty;
    heard->infos.push_back(kept);
    auto *octetsSeen = const_cast<DDS_OctetSeq *>(&info->response_data.value);
    const DDS_Long length = DDS_OctetSeq_get_length(octetsSeen);
    std::vector<uint8_t> octets;
    for (DDS_Long i = 0; i < length; ++i) {
        octets.push_back(*DDS_OctetSeq_get_reference(octetsSeen, i));
    }
    heard->responses.push_back(std::move(octets));
}

class ApplicationAckTest : public subtest::WriterParticipantTest {
protected:
    /* Waits for `count` samples, takes them and returns their sample infos in order (the loan
     * returned); fewer when they do not come or cannot be taken. */
    std::vector<DDS_SampleInfo> takeInfos(DDS_Long count, DDS_DataReader *reader)
    {
        std::vector<DDS_SampleInfo> taken;
        if (!waitForSamples(count, reader)) {
            ADD_FAILURE() << "no " << count << " samples";
            return taken;
        }
        ShapeSeq data;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                       reader) != DDS_RETCODE_OK) {
            ADD_FAILURE() << "take";
            return taken;
        }
        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
            taken.push_back(*DDS_SampleInfoSeq_get_reference(&infos, i));
        }
        EXPECT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
        return taken;
    }

    DDS_DataWriter *createWriter(DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind,
                                 DDS_DurabilityQosPolicyKind durability = DDS_VOLATILE_DURABILITY_QOS,
                                 Acknowledged *heard = nullptr,
                                 const std::function<void(DDS_DataWriterQos &)> &setup = {})
    {
        DDS_DataWriterListener listener = DDS_DataWriterListener_INITIALIZER;
        listener.listener_data = heard;
        listener.on_application_acknowledgment = onApplicationAcknowledgment;
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher_, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.reliability.acknowledgment_kind = kind;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        wq.durability.kind = durability;
        if (setup) {
            setup(wq);
        }
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
                publisher_, writerTopic_, &wq, heard != nullptr ? &listener : nullptr,
                heard != nullptr ? DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS : 0);
        DDS_DataWriterQos_finalize(&wq);
        return writer;
    }

    DDS_DataReader *createAckReader(DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind,
                                    DDS_DurabilityQosPolicyKind durability = DDS_VOLATILE_DURABILITY_QOS,
                                    DDS_Long maxResponseLength = -1,
                                    const std::function<void(DDS_DataReaderQos &)> &setup = {})
    {
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq);
        if (maxResponseLength >= 0) {
            rq.reader_resource_limits.max_app_ack_response_length = maxResponseLength;
        }
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.reliability.acknowledgment_kind = kind;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        rq.durability.kind = durability;
        if (setup) {
            setup(rq);
        }
        DDS_DataReader *reader =
                DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    void write(DDS_DataWriter *writer, int32_t id, int32_t x)
    {
        Shape sample{id, x};
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }

    /* Waits until the writer matched every reader of the subscriber (the fixture's reader too)
     * and each of them matched the writer: a reader the writer does not know yet still receives
     * what is sent to its participant, but the writer would not wait for its acknowledgments;
     * what a reader receives before it knows the writer, it drops, and a volatile writer owes it
     * nothing from before it matched (a count alone also took a reader deleted a moment before,
     * whose end the writer had not heard of yet, for the new one). */
    bool matched(DDS_DataWriter *writer)
    {
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        if (DDS_Subscriber_get_all_datareaders(subscriber_, &readers) != DDS_RETCODE_OK) {
            return false;
        }
        std::vector<DDS_DataReader *> expected;
        for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
            expected.push_back(*DDS_DataReaderSeq_get_reference(&readers, i));
        }
        DDS_DataReaderSeq_finalize(&readers);
        const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
        const auto holds = [](DDS_InstanceHandleSeq &handles, const DDS_InstanceHandle_t &handle) {
            for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
                if (DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&handles, i), &handle)) {
                    return true;
                }
            }
            return false;
        };
        return !expected.empty() && testsupport::waitUntil([&] {
            DDS_InstanceHandleSeq subscriptions = DDS_SEQUENCE_INITIALIZER;
            bool all = DDS_DataWriter_get_matched_subscriptions(writer, &subscriptions) == DDS_RETCODE_OK;
            for (DDS_DataReader *reader : expected) {
                if (!all) {
                    break;
                }
                DDS_InstanceHandleSeq publications = DDS_SEQUENCE_INITIALIZER;
                all = holds(subscriptions,
                            DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader))) &&
                      DDS_DataReader_get_matched_publications(reader, &publications) == DDS_RETCODE_OK &&
                      holds(publications, writerHandle);
                DDS_InstanceHandleSeq_finalize(&publications);
            }
            DDS_InstanceHandleSeq_finalize(&subscriptions);
            return all;
        }, 20s);
    }
};

const DDS_Duration_t kShortWait = {0, 300000000};  // long enough for a protocol acknowledgment
const DDS_Duration_t kLongWait = {20, 0};

// Explicit kind: the writer waits for each sample's acknowledgment by the reading application;
// reading alone acknowledges nothing, acknowledging one sample leaves the others waited for. The
// writer's listener hears of each acknowledged sample once, from the reader that acknowledged.
TEST_F(ApplicationAckTest, ExplicitAcknowledgmentReleasesTheWriterOnlyWhenEverySampleIsAcknowledged)
{
    DDS_DataReader *reader = createAckReader(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(reader, nullptr);
    Acknowledged heard;
    DDS_DataWriter *writer =
            createWriter(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS, &heard);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));

    for (int32_t i = 1; i <= 3; ++i) {
        write(writer, i, i * 10);
    }
    ASSERT_TRUE(waitForSamples(3, reader));
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);

    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_OK);
    ASSERT_EQ(data.length, 3);
    ASSERT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);
    // Taken and returned, but not acknowledged.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);

    // All three were taken.
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_NO_DATA);
    write(writer, 4, 40);
    ASSERT_TRUE(waitForSamples(1, reader));
    ASSERT_EQ(readOrTake(data, infos, false, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_OK);
    ASSERT_EQ(data.length, 1);
    // The sample info is copied: it outlives the loan.
    DDS_SampleInfo fourth = *DDS_SampleInfoSeq_get_reference(&infos, 0);
    ASSERT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);

    // The fourth alone: the first three are still unacknowledged.
    EXPECT_EQ(DDS_DataReader_acknowledge_sample(reader, &fourth), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);
    // Up through the fourth: everything.
    EXPECT_EQ(DDS_DataReader_acknowledge_up_through_sample(reader, &fourth), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);

    // Heard: the fourth first, then the first three, each once, naming the writer and the reader.
    DDS_GUID_t writerGuid;
    {
        DDS_SampleIdentity_t identity;
        DDS_SampleInfo_get_sample_identity(&fourth, &identity);
        writerGuid = identity.writer_guid;
    }
    DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    // The writer reports after it took the acknowledgment: the wait may return first.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return heard.infos.size() >= 4;
    }, 20s));
    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_EQ(heard.infos.size(), 4u);
    const uint32_t order[] = {4, 1, 2, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        const DDS_AcknowledgmentInfo &info = heard.infos[i];
        EXPECT_EQ(info.sample_identity.sequence_number.low, order[i]) << i;
        EXPECT_EQ(info.sample_identity.sequence_number.high, 0) << i;
        EXPECT_EQ(std::memcmp(&info.sample_identity.writer_guid, &writerGuid, sizeof(writerGuid)), 0) << i;
        EXPECT_TRUE(DDS_InstanceHandle_equals(&info.subscription_handle, &readerHandle)) << i;
        EXPECT_FALSE(info.valid_response_data) << i;
    }
}

// The response the reading application gives with an acknowledgment reaches the writer, which
// reports it with each sample that acknowledgment covers: one sample's own, an empty one, the
// acknowledge-all's for the rest. A response longer than the reader allows is refused and
// acknowledges nothing.
TEST_F(ApplicationAckTest, ResponseDataReachesTheWriterWithTheAcknowledgment)
{
    DDS_DataReader *reader = createAckReader(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE,
                                             DDS_VOLATILE_DURABILITY_QOS, 8);
    ASSERT_NE(reader, nullptr);
    Acknowledged heard;
    DDS_DataWriter *writer =
            createWriter(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS, &heard);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));
    for (int32_t i = 1; i <= 4; ++i) {
        write(writer, i, i);
    }
    const std::vector<DDS_SampleInfo> taken = takeInfos(4, reader);
    ASSERT_EQ(taken.size(), 4u);

    auto response = [](std::vector<uint8_t> &octets) {
        DDS_AckResponseData_t r;
        const DDS_OctetSeq empty = DDS_SEQUENCE_INITIALIZER;
        r.value = empty;
        DDS_OctetSeq_loan_contiguous(&r.value, octets.data(), static_cast<DDS_Long>(octets.size()),
                                     static_cast<DDS_Long>(octets.size()));
        return r;
    };
    std::vector<uint8_t> tooLong(9, 0x55);
    DDS_AckResponseData_t refused = response(tooLong);
    EXPECT_EQ(DDS_DataReader_acknowledge_sample_w_response(reader, &taken[0], &refused), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_acknowledge_all_w_response(reader, &refused), DDS_RETCODE_BAD_PARAMETER);
    DDS_OctetSeq_unloan(&refused.value);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);

    std::vector<uint8_t> first = {'f', 'i', 'r', 's', 't'};
    DDS_AckResponseData_t firstResponse = response(first);
    EXPECT_EQ(DDS_DataReader_acknowledge_sample_w_response(reader, &taken[0], &firstResponse), DDS_RETCODE_OK);
    DDS_OctetSeq_unloan(&firstResponse.value);
    std::vector<uint8_t> none;
    DDS_AckResponseData_t emptyResponse = response(none);
    EXPECT_EQ(DDS_DataReader_acknowledge_sample_w_response(reader, &taken[1], &emptyResponse), DDS_RETCODE_OK);
    DDS_OctetSeq_unloan(&emptyResponse.value);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return heard.infos.size() >= 2;
    }, 20s));
    std::vector<uint8_t> rest = {0x00, 0xff, 0x7e, 0x01, 0x02, 0x03, 0x04, 0x05};  // the longest allowed
    DDS_AckResponseData_t restResponse = response(rest);
    EXPECT_EQ(DDS_DataReader_acknowledge_all_w_response(reader, &restResponse), DDS_RETCODE_OK);
    DDS_OctetSeq_unloan(&restResponse.value);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);

    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return heard.infos.size() >= 4;
    }, 20s));
    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_EQ(heard.infos.size(), 4u);
    const std::vector<uint8_t> expected[] = {first, none, rest, rest};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(heard.infos[i].sample_identity.sequence_number.low, i + 1) << i;
        EXPECT_TRUE(heard.infos[i].valid_response_data) << i;
        EXPECT_EQ(heard.responses[i], expected[i]) << i;
    }
}

// Automatic kind: taking a sample and returning the loan acknowledges it; one sample not yet
// taken keeps the writer waiting. Acknowledge-all takes care of what was never read.
TEST_F(ApplicationAckTest, AutomaticAcknowledgmentFollowsTheReturnedLoans)
{
    DDS_DataReader *reader = createAckReader(DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = createWriter(DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));

    for (int32_t i = 1; i <= 3; ++i) {
        write(writer, i, i);
    }
    ASSERT_TRUE(waitForSamples(3, reader));
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);

    ShapeSeq data;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readOrTake(data, infos, true, 2, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_OK);
    ASSERT_EQ(data.length, 2);
    // Still on loan: not acknowledged yet.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);
    ASSERT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);
    // The third is not taken yet.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);

    ASSERT_EQ(readOrTake(data, infos, true, -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                         reader),
              DDS_RETCODE_OK);
    ASSERT_EQ(data.length, 1);
    EXPECT_EQ(data.at(0).id, 3);
    ASSERT_EQ(returnLoan(data, infos, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);

    // A sample never read: acknowledged by acknowledge_all.
    write(writer, 5, 5);
    ASSERT_TRUE(waitForSamples(1, reader));
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);
    EXPECT_EQ(DDS_DataReader_acknowledge_all(reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

// A writer that acknowledges by protocol does not wait for the application; a reader that
// acknowledges by protocol refuses application acknowledgments; bad arguments are refused first.
TEST_F(ApplicationAckTest, ProtocolKindAndBadArguments)
{
    DDS_DataWriter *writer = createWriter(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *explicitReader = createAckReader(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(explicitReader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
               status.current_count >= 2;
    }, 20s));
    write(writer, 1, 1);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);

    DDS_SampleInfo info;
    std::memset(&info, 0, sizeof(info));
    EXPECT_EQ(DDS_DataReader_acknowledge_all(reader_), DDS_RETCODE_PRECONDITION_NOT_MET);  // protocol kind
    EXPECT_EQ(DDS_DataReader_acknowledge_sample(nullptr, &info), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_acknowledge_sample(explicitReader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_acknowledge_up_through_sample_w_response(explicitReader, nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_acknowledge_all_w_response(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // An empty response is a response; a longer one than the reader takes is refused.
    DDS_AckResponseData_t response;
    DDS_AckResponseData_t_initialize(&response);
    EXPECT_EQ(DDS_DataReader_acknowledge_all_w_response(explicitReader, &response), DDS_RETCODE_OK);
    DDS_OctetSeq_ensure_length(&response.value, 4096, 4096);
    EXPECT_EQ(DDS_DataReader_acknowledge_all_w_response(explicitReader, &response), DDS_RETCODE_BAD_PARAMETER);
    DDS_AckResponseData_t_finalize(&response);

    const DDS_SequenceNumber_t sn = {0, 1};
    EXPECT_EQ(DDS_DataReader_set_last_publication_sequence_number(explicitReader, &DDS_HANDLE_NIL, 0, &sn),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(explicitReader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // A volatile reader is owed nothing from before it came.
    const DDS_Duration_t zero = {0, 0};
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(explicitReader, &zero), DDS_RETCODE_OK);
}

// A transient-local reader that joins after the writer wrote, while the heartbeats the writer
// sent the participant's first reader during the writes may still be on their way: once it
// matched the writer, waiting for historical data returns only when the whole history is in
// the late reader's cache (a heartbeat meant for the other reader, announcing less, does not
// count).
TEST_F(ApplicationAckTest, HistoricalDataArrivesBeforeTheWaitReturns)
{
    DDS_DataWriter *writer = createWriter(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));
    constexpr int32_t kWritten = 400;
    for (int32_t i = 1; i <= kWritten; ++i) {
        write(writer, i, i);
    }
    DDS_DataReader *late = createAckReader(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    ASSERT_NE(late, nullptr);
    // Matched writers are waited for; what is not discovered yet is not.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        return DDS_DataReader_get_subscription_matched_status(late, &status) == DDS_RETCODE_OK &&
               status.current_count >= 1;
    }, 20s));
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(late, &kLongWait), DDS_RETCODE_OK);
    DAVEPsReader *core = DDS_DataReader_get_presentation_readerI(late);
    DAVEReaderCacheStatus status{};
    ASSERT_TRUE(DAVEPsReader_getDataReaderCacheStatus(core, &status, DDS_DomainParticipant_get_workerI(participant_)));
    EXPECT_EQ(status.sampleCount, kWritten);
}

// A transient-local writer that never wrote: the late reader learns at once that there is no
// history to wait for.
TEST_F(ApplicationAckTest, HistoricalDataOfAWriterThatNeverWroteIsComplete)
{
    DDS_DataWriter *writer = createWriter(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *late = createAckReader(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(matched(writer));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        return DDS_DataReader_get_subscription_matched_status(late, &status) == DDS_RETCODE_OK &&
               status.current_count >= 1;
    }, 20s));
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(late, &kLongWait), DDS_RETCODE_OK);
}

// The writer answers whether one sample is acknowledged by the reading application: yes for the
// one the reader acknowledged, not for the one it only took, until it acknowledges that one too.
// The writer counts what it wrote.
TEST_F(ApplicationAckTest, SampleAcknowledgedQueryFollowsTheReadersAcknowledgment)
{
    DDS_DataReader *reader = createAckReader(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(reader, nullptr);
    Acknowledged heard;
    DDS_DataWriter *writer =
            createWriter(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS, &heard);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));
    write(writer, 1, 10);
    write(writer, 2, 20);
    DDS_LongLong written = 0;
    ASSERT_EQ(DDS_DataWriter_get_session_sample_count(writer, &written, 0), DDS_RETCODE_OK);
    EXPECT_EQ(written, 2);

    const std::vector<DDS_SampleInfo> taken = takeInfos(2, reader);
    ASSERT_EQ(taken.size(), 2u);
    const DDS_SampleInfo &first = taken[0];
    const DDS_SampleInfo &second = taken[1];
    DDS_SampleIdentity_t firstIdentity;
    DDS_SampleIdentity_t secondIdentity;
    DDS_SampleInfo_get_sample_identity(&first, &firstIdentity);
    DDS_SampleInfo_get_sample_identity(&second, &secondIdentity);

    ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &first), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return !heard.infos.empty();
    }, 20s));
    DDS_Boolean acknowledged = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &firstIdentity), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged);
    ASSERT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &secondIdentity), DDS_RETCODE_OK);
    EXPECT_FALSE(acknowledged);

    ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &second), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &secondIdentity) == DDS_RETCODE_OK &&
               acknowledged;
    }, 20s));
    // The query answers before the listener hears of it: the listener's call has to be over
    // before `heard` goes at the end of the test.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return heard.infos.size() >= 2;
    }, 20s));

    // Refused identities and arguments leave the answer as it was.
    acknowledged = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &DDS_AUTO_SAMPLE_IDENTITY),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &DDS_UNKNOWN_SAMPLE_IDENTITY),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, nullptr, &firstIdentity), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(nullptr, &acknowledged, &firstIdentity),
              DDS_RETCODE_BAD_PARAMETER);
}

// The writer owes the application of a reader that acknowledges by application from the moment
// they match (the reader announces its kind), not only once that reader's first acknowledgment
// arrived: a sample written, then taken but not acknowledged, is neither reported acknowledged nor
// ends the wait; the reader's acknowledge_sample releases both. The writer's data of the matched
// reader carries the reader's kind (and the protocol kind for the fixture's reader).
TEST_F(ApplicationAckTest, TheWriterOwesTheReadersApplicationAcknowledgmentFromTheMatchOn)
{
    DDS_DataReader *reader = createAckReader(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = createWriter(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));

    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(writer, &handles), DDS_RETCODE_OK);
    ASSERT_GE(DDS_InstanceHandleSeq_get_length(&handles), 1);
    for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
        DDS_InstanceHandle_t *handle = DDS_InstanceHandleSeq_get_reference(&handles, i);
        DDS_SubscriptionBuiltinTopicData subscription;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
        ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &subscription, handle), DDS_RETCODE_OK);
        EXPECT_EQ(subscription.reliability.acknowledgment_kind,
                  DDS_InstanceHandle_equals(handle, &readerHandle) ? DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE
                                                                   : DDS_PROTOCOL_ACKNOWLEDGMENT_MODE)
                << i;
        DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    }
    DDS_InstanceHandleSeq_finalize(&handles);

    // The first sample the reader is sent: it has acknowledged nothing yet, by protocol or
    // application.
    write(writer, 1, 10);
    DDS_SampleIdentity_t identity = DDS_UNKNOWN_SAMPLE_IDENTITY;
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    std::memcpy(identity.writer_guid.value, writerHandle.value, sizeof identity.writer_guid.value);
    identity.sequence_number.high = 0;
    identity.sequence_number.low = 1;
    DDS_Boolean acknowledged = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &identity), DDS_RETCODE_OK);
    EXPECT_FALSE(acknowledged);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);

    const std::vector<DDS_SampleInfo> takenInfos = takeInfos(1, reader);
    ASSERT_EQ(takenInfos.size(), 1u);
    const DDS_SampleInfo &taken = takenInfos[0];
    DDS_SampleIdentity_t takenIdentity;
    DDS_SampleInfo_get_sample_identity(&taken, &takenIdentity);
    EXPECT_EQ(std::memcmp(&takenIdentity, &identity, sizeof identity), 0);

    // Taken, not acknowledged.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kShortWait), DDS_RETCODE_TIMEOUT);
    ASSERT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &identity), DDS_RETCODE_OK);
    EXPECT_FALSE(acknowledged);

    ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &taken), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &identity), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged);
}

// A reader's application acknowledgments go to the writer once they cover samples_per_app_ack
// samples (3 here): two acknowledged samples are not acknowledged at the writer (the writer's
// heartbeats, which the reader's answers would carry them with, are 30 s apart, and the one that
// follows the data was answered before), the third sends all three (or the 5 s period the one
// left, when an answer carried the first two). With an unlimited count
// they go at the app_ack_period. Before, both settings were read by nothing: each
// acknowledgment went at once.
TEST_F(ApplicationAckTest, AcknowledgmentsGoByTheirCountOrTheirPeriod)
{
    struct Case {
        const char *name;
        DDS_Long samplesPerAppAck;
        DDS_Duration_t period;
    };
    for (const Case &c : {Case{"three samples", 3, {5, 0}}, Case{"by the period", DDS_LENGTH_UNLIMITED, {0, 200000000}}}) {
        SCOPED_TRACE(c.name);
        DDS_DataReader *reader = createAckReader(
                DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS, -1, [&](DDS_DataReaderQos &q) {
                    q.protocol.rtps_reliable_reader.samples_per_app_ack = c.samplesPerAppAck;
                    q.protocol.rtps_reliable_reader.app_ack_period = c.period;
                });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = createWriter(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS,
                                              nullptr, [](DDS_DataWriterQos &q) {
                                                  DDS_RtpsReliableWriterProtocol_t &w = q.protocol.rtps_reliable_writer;
                                                  w.heartbeat_period = {30, 0};
                                                  w.fast_heartbeat_period = {30, 0};
                                                  w.late_joiner_heartbeat_period = {30, 0};
                                              });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(matched(writer));
        const auto acks = [&] {
            DDS_DataWriterProtocolStatus status;
            DDS_DataWriterProtocolStatus_initialize(&status);
            EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status(writer, &status), DDS_RETCODE_OK);
            return status.received_ack_count;
        };
        const DDS_LongLong acksBefore = acks();
        for (int32_t i = 1; i <= 3; ++i) {
            write(writer, i, i * 10);
        }
        ASSERT_TRUE(waitForSamples(3, reader));
        // The answer to the heartbeat that follows the data, before anything is acknowledged.
        ASSERT_TRUE(testsupport::waitUntil([&] { return acks() > acksBefore; }, 20s));
        const std::vector<DDS_SampleInfo> taken = takeInfos(3, reader);
        ASSERT_EQ(taken.size(), 3u);
        DDS_SampleIdentity_t identities[3];
        for (std::size_t i = 0; i < 3; ++i) {
            DDS_SampleInfo_get_sample_identity(&taken[i], &identities[i]);
        }
        const auto acknowledged = [&](int i) {
            DDS_Boolean yes = DDS_BOOLEAN_FALSE;
            EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer, &yes, &identities[i]), DDS_RETCODE_OK);
            return yes == DDS_BOOLEAN_TRUE;
        };
        if (c.samplesPerAppAck == 3) {
            const DDS_LongLong answersBefore = acks();
            ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &taken[0]), DDS_RETCODE_OK);
            ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &taken[1]), DDS_RETCODE_OK);
            std::this_thread::sleep_for(500ms);
            /* Unless an answer to a heartbeat carried them meanwhile (a repair's heartbeat on a
             * loaded machine), the two wait for the third. */
            if (acks() == answersBefore) {
                EXPECT_FALSE(acknowledged(0));
                EXPECT_FALSE(acknowledged(1));
            }
            ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &taken[2]), DDS_RETCODE_OK);
            EXPECT_TRUE(testsupport::waitUntil([&] { return acknowledged(0) && acknowledged(1) && acknowledged(2); }, 20s));
        } else {
            ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &taken[0]), DDS_RETCODE_OK);
            EXPECT_TRUE(testsupport::waitUntil([&] { return acknowledged(0); }, 20s));
            EXPECT_FALSE(acknowledged(1));
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

// A writer whose protocol does not propagate acknowledgments without response data takes them
// (the sample is acknowledged) but reports to its listener only those with a response: the first
// sample, acknowledged without one, is never heard of; the second, with one, is. Before, the
// setting was read by nothing and both were reported.
TEST_F(ApplicationAckTest, AcknowledgmentsWithoutResponseAreReportedOnlyWhenPropagated)
{
    DDS_DataReader *reader =
            createAckReader(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS, 8);
    ASSERT_NE(reader, nullptr);
    Acknowledged heard;
    DDS_DataWriter *writer = createWriter(DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, DDS_VOLATILE_DURABILITY_QOS,
                                          &heard, [](DDS_DataWriterQos &q) {
                                              q.protocol.propagate_app_ack_with_no_response = DDS_BOOLEAN_FALSE;
                                          });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(matched(writer));
    write(writer, 1, 10);
    write(writer, 2, 20);
    const std::vector<DDS_SampleInfo> taken = takeInfos(2, reader);
    ASSERT_EQ(taken.size(), 2u);
    const DDS_SampleInfo &first = taken[0];
    const DDS_SampleInfo &second = taken[1];
    DDS_SampleIdentity_t firstIdentity;
    DDS_SampleInfo_get_sample_identity(&first, &firstIdentity);

    ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &first), DDS_RETCODE_OK);
    DDS_Boolean acknowledged = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return DDS_DataWriter_is_sample_app_acknowledged(writer, &acknowledged, &firstIdentity) == DDS_RETCODE_OK &&
               acknowledged;
    }, 20s));
    std::vector<uint8_t> octets = {'o', 'k'};
    DDS_AckResponseData_t response;
    const DDS_OctetSeq empty = DDS_SEQUENCE_INITIALIZER;
    response.value = empty;
    DDS_OctetSeq_loan_contiguous(&response.value, octets.data(), 2, 2);
    EXPECT_EQ(DDS_DataReader_acknowledge_sample_w_response(reader, &second, &response), DDS_RETCODE_OK);
    DDS_OctetSeq_unloan(&response.value);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
    // Reports come in order from one reader: once the second is heard, the first would have been.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return !heard.infos.empty();
    }, 20s));
    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_EQ(heard.infos.size(), 1u);
    EXPECT_EQ(heard.infos[0].sample_identity.sequence_number.low, 2u);
    EXPECT_TRUE(heard.infos[0].valid_response_data);
    EXPECT_EQ(heard.responses[0], octets);
}

}  // namespace
