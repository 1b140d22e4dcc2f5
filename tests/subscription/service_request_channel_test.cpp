// The service-request channel: topic queries travel as DDS_ServiceRequest samples on the
// participant's builtin service-request writer and reader, whose listener copies them into the
// user-visible "DDSServiceRequest" reader and hands them to the request dispatcher; the
// dispatcher refuses (and counts) what it cannot serve and keeps serving the rest.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/select.h>

#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi.h"
#include "redevadi/domain/dds_c_participant_generic_message_channel.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "redevadi/subscription/dds_c_topic_query_service.h"
#include "test_support.h"
#include "shape_square_participant.h"
#include "test_type_plugin.h"

namespace {

using testsupport::waitUntil;

// Drives topic queries both the ordinary way, through a reader that creates one, and by handing
// made-up requests straight to the dispatcher. Side stands for one participant and makes its
// endpoints; Incoming holds one request with its sample info, fillQuery gives it a topic query
// body, and dispatch passes the pair on. Tests read the channel's counters before and after a
// dispatch and compare. Samples of the test type are cast to this struct, so its members must
// match the registered type in order and size.
struct Shape {
    int32_t id;
    int32_t x;
};

// Gives a domain id from 10 to 169, below the 232 that the default RTPS port mapping allows, so
// that test processes running side by side mostly land in different domains. For pid 1000 it is
// 1077 % 160 = 117, plus 10 = 127.
int32_t testDomain()
{
    return 10 + static_cast<int32_t>((getpid() + 77) % 160);
}

/* A participant on loopback with the keyed type Shape { @key long id; long x; } and the topic
 * "Square". */
class Side : public testsupport::ShapeSquareParticipant {
public:
    using ShapeSquareParticipant::ShapeSquareParticipant;

    /* A reliable, volatile, keep-all writer that answers topic queries. */
    DDS_DataWriter *createWriter()
    {
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriterQos wq;
        std::memcpy(&wq, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(wq));
        DDS_DataWriterQos_initialize(&wq);
        // The defaults are copied into an existing structure, which therefore has to be
        // initialized first; the policies set below would be overwritten if they came before this
        // call.
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Volatile, so samples written before a reader matched are not sent to it on their own; a
        // topic query is what brings them. The keep-all history above is why the writer still has
        // them when the query arrives.
        wq.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        wq.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        return writer;
    }

    bool write(DDS_DataWriter *writer, int32_t id, int32_t x)
    {
        auto *sample = static_cast<Shape *>(type->createSample());
        sample->id = id;
        sample->x = x;
        const DDS_ReturnCode_t rc = DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        type->deleteSample(sample);
        return rc == DDS_RETCODE_OK;
    }

    DDS_DataReader *createReader()
    {
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
        // Reliable and keep-all, so that no sample is replaced by a newer one of its instance
        // before a test takes it; the tests count exact numbers.
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader =
                DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    /* The samples the reader holds (taken), with the topic query each answers. */
    static std::vector<std::pair<Shape, DDS_GUID_t>> take(DDS_DataReader *reader)
    {
        std::vector<std::pair<Shape, DDS_GUID_t>> out;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **received = nullptr;
        DDS_Long count = 0;
        // A take on loan, with -1 for no limit on the number of samples. Any code but OK, no data
        // included, gives an empty vector and leaves no loan to return.
        if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                 nullptr, sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < count; ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                if (info->valid_data) {
                    out.emplace_back(*static_cast<const Shape *>(received[i]), info->topic_query_guid);
                }
            }
            DDS_DataReader_return_loan_untypedI(reader, received, &infos);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return out;
    }

    DDS_ServiceRequestChannelStatistics statistics() const
    {
        DDS_ServiceRequestChannelStatistics s{};
        DDS_DomainParticipant_get_service_request_statisticsI(participant, &s);
        return s;
    }
};

// The returned selection owns its filter string, so the caller has to finalize it once; the copy
// made by returning is a plain one.
DDS_TopicQuerySelection selection(const char *expression)
{
    DDS_TopicQuerySelection s;
    DDS_TopicQuerySelection_initialize(&s);
    DDS_String_replace(&s.filter_expression, expression);
    return s;
}

DDS_GUID_t guidOf(DDS_Entity *entity)
{
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(entity, &guid);
    return guid;
}

/* Reads `size` octets from fd, waiting at most `timeout` in all. */
bool readBounded(int fd, void *buffer, std::size_t size, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t done = 0;
    while (done < size && std::chrono::steady_clock::now() < deadline) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // select may change both the set and the timeout, so they are built anew in each pass. It
        // waits 0.1 s at a time, so the deadline is overrun by about that much at most.
        timeval tv{0, 100000};
        if (select(fd + 1, &set, nullptr, nullptr, &tv) > 0) {
            // Zero is the end of the stream: the other process closed its end or died, and the
            // caller learns it at once instead of waiting out the timeout.
            const ssize_t n = read(fd, static_cast<char *>(buffer) + done, size - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    return done == size;
}

// Looks at the current count, not the total, so a reader whose writer has gone again does not
// count as matched.
bool matched(DDS_DataReader *reader)
{
    DDS_SubscriptionMatchedStatus status;
    std::memset(&status, 0, sizeof(status));
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
           status.current_count > 0;
}

/* The writer side matched too: a query is answered (and its filter compiled) at once only by a
 * writer that already knows its reader. */
bool writerMatched(DDS_DataWriter *writer)
{
    DDS_PublicationMatchedStatus status;
    std::memset(&status, 0, sizeof(status));
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
           status.current_count > 0;
}

/* A request as the dispatcher receives it from the participant of `sender`, for its `reader`. */
struct Incoming {
    DDS_ServiceRequest request;
    DDS_SampleInfo info;
    Incoming(const DDS_GUID_t &senderParticipant, const DDS_GUID_t &reader)
    {
        std::memset(&request, 0, sizeof(request));
        DDS_ServiceRequest_initialize(&request);
        std::memset(&info, 0, sizeof(info));
        info.valid_data = DDS_BOOLEAN_TRUE;
        info.instance_state = DDS_ALIVE_INSTANCE_STATE;
        // Keeps the 12-octet prefix of the sending participant and puts in the entity id of a
        // writer, because the publication handle is what tells the dispatcher who sent a request.
        DDS_GUID_t writer = senderParticipant;
        const uint8_t writerId[4] = {0x00, 0x02, 0x00, 0x82};
        std::memcpy(writer.value + 12, writerId, 4);
        DDS_GUID_to_instance_handle(&writer, &info.publication_handle);
        info.related_reader_guid = reader;
        info.instance_handle.isValid = 1;
        info.instance_handle.length = 16;
    }
    ~Incoming() { DDS_ServiceRequest_finalize(&request); }

    // Wraps the request and its info into two sequences of length one by lending them pointers,
    // without copying. The sequences are unloaned before they and the pointers go out of scope, as
    // the memory is not theirs.
    DDS_Boolean dispatch(DDS_DomainParticipant *participant)
    {
        DDS_ServiceRequestSeq requests = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_ServiceRequest *r = &request;
        DDS_SampleInfo *i = &info;
        DDS_ServiceRequestSeq_loan_discontiguous(&requests, &r, 1, 1);
        DDS_SampleInfoSeq_loan_discontiguous(&infos, &i, 1, 1);
        // Set to true beforehand, so that the check below shows the dispatcher cleared it.
        DDS_Boolean retry = DDS_BOOLEAN_TRUE;
        const DDS_Boolean result =
                DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(participant, &retry, nullptr, &requests, &infos);
        EXPECT_FALSE(retry);
        DDS_ServiceRequestSeq_unloan(&requests);
        DDS_SampleInfoSeq_unloan(&infos);
        return result;
    }
};

/* A topic-query request of `reader` whose selection has the filter `expression`. */
bool fillQuery(Incoming *in, DDS_DataReader *reader, const char *expression, uint8_t tag)
{
    // The selection and the reader's GUID make a topic query data, which is then put into the
    // request under the query's GUID. After a failed first step the second is skipped, but both
    // structures are still finalized.
    DDS_TopicQuerySelection s = selection(expression);
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_DEFAULT;
    const DDS_GUID_t readerGuid = guidOf(DDS_DataReader_as_entity(reader));
    bool ok = DDS_TopicQueryHelper_initialize_topic_query_data(&data, reader, &s, &readerGuid) == DDS_RETCODE_OK;
    DDS_GUID_t queryGuid = DDS_GUID_UNKNOWN;
    // The tag makes the GUID differ from one request to the next: tag 3 gives 03, fourteen zero
    // octets and 5A.
    queryGuid.value[0] = tag;
    queryGuid.value[15] = 0x5A;
    ok = ok && DDS_TopicQueryHelper_initialize_service_request(&data, &in->request, &queryGuid) == DDS_RETCODE_OK;
    // The instance of a service request is its query, so the info's handle carries the same 16
    // octets.
    std::memcpy(in->info.instance_handle.value, queryGuid.value, 16);
    DDS_TopicQueryData_finalize(&data);
    DDS_TopicQuerySelection_finalize(&s);
    return ok;
}

}  // namespace

/* Malformed and unservable requests are refused and counted, one by one, and the channel goes on
 * answering: a proper topic query afterwards returns exactly what it selects. */
TEST(ServiceRequestChannel, RefusesBadRequestsAndKeepsServing)
{
    const int32_t domain = testDomain();
    Side writerSide(domain);
    Side readerSide(domain);
    ASSERT_TRUE(writerSide.ready());
    ASSERT_TRUE(readerSide.ready());
    DDS_DataWriter *writer = writerSide.createWriter();
    ASSERT_NE(writer, nullptr);
    // Twenty samples over four ids, five each; id 1 gets x = 1, 5, 9, 13 and 17. They are written
    // before the reader exists, so the volatile writer does not send them unasked.
    for (int32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(writerSide.write(writer, i % 4, i));
    }
    DDS_DataReader *reader = readerSide.createReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitUntil([&] { return matched(reader) && writerMatched(writer); }, std::chrono::seconds(20),
                          std::chrono::milliseconds(10)));

    const DDS_GUID_t sender = guidOf(DDS_DomainParticipant_as_entity(readerSide.participant));
    const DDS_GUID_t readerGuid = guidOf(DDS_DataReader_as_entity(reader));
    DDS_GUID_t ignored = sender;
    // Flipping bits of one prefix octet gives a GUID that surely differs from the sender's, with
    // no participant of this test behind it.
    ignored.value[4] ^= 0x5A;  // a participant the writer's side ignores
    DDS_InstanceHandle_t ignoredHandle = DDS_HANDLE_NIL;
    DDS_GUID_t ignoredParticipant = ignored;
    const uint8_t participantId[4] = {0x00, 0x00, 0x01, 0xC1};
    // Octets 12 to 15 are the entity id, and 00 00 01 C1 is the one RTPS gives a participant; the
    // ignore call needs the handle of a participant.
    std::memcpy(ignoredParticipant.value + 12, participantId, 4);
    DDS_GUID_to_instance_handle(&ignoredParticipant, &ignoredHandle);
    ASSERT_EQ(DDS_DomainParticipant_ignore_participant(writerSide.participant, &ignoredHandle), DDS_RETCODE_OK);
    DDS_GUID_t ignoredReader = ignored;
    // The reader named in the request gets the ignored prefix too, so sender and reader agree and
    // being ignored is what the refusal comes from.
    std::memcpy(ignoredReader.value + 12, readerGuid.value + 12, 4);

    // One way to spoil a request that is otherwise good, so that the refusal can be put down to
    // the spoiled part.
    struct Case {
        const char *what;
        DDS_Long serviceId;
        const char *expression;
        int cut;                 // octets taken off the end of the body (<0: a string length made huge)
        bool fromIgnored;
    };
    const Case cases[] = {
            {"unknown service id", 9, "id = 1", 0, false},
            {"truncated body", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, "id = 1", 12, false},
            {"oversized string length in the body", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, "id = 1", -1, false},
            {"filter that does not compile", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, "nosuchfield = 1", 0, false},
            {"request from an ignored participant", DDS_TOPIC_QUERY_SERVICE_REQUEST_ID, "id = 1", 0, true},
    };
    uint8_t tag = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Incoming in(c.fromIgnored ? ignored : sender, c.fromIgnored ? ignoredReader : readerGuid);
        ASSERT_TRUE(fillQuery(&in, reader, c.expression, tag++));
        in.request.service_id = c.serviceId;
        DDS_OctetSeq &body = in.request.request_body;
        const DDS_Long length = DDS_OctetSeq_get_length(&body);
        if (c.cut > 0) {
            ASSERT_TRUE(DDS_OctetSeq_set_length(&body, length - c.cut));
        } else if (c.cut < 0) {
            // The first string length after the headers (the filter class name) claims far more.
            DDS_Octet *bytes = DDS_OctetSeq_get_contiguous_buffer(&body);
            bool patched = false;
            // A serialized string has its length in the four octets before its characters, so the
            // search looks for the characters and k is where the length stands.
            for (DDS_Long k = 4; k + 8 <= length && !patched; ++k) {
                if (std::memcmp(bytes + k + 4, "DDSSQL", 6) == 0) {
                    const uint32_t huge = 0x7FFFFFF0u;
                    std::memcpy(bytes + k, &huge, 4);
                    patched = true;
                }
            }
            // Without a patched length the body would be intact and the case would test nothing.
            ASSERT_TRUE(patched);
        }
        const DDS_ServiceRequestChannelStatistics before = writerSide.statistics();
        EXPECT_FALSE(in.dispatch(writerSide.participant));
        const DDS_ServiceRequestChannelStatistics after = writerSide.statistics();
        // Exactly one more in both counters: the request was counted as received and then refused,
        // once and not for several reasons.
        EXPECT_EQ(after.refused, before.refused + 1);
        EXPECT_EQ(after.received, before.received + 1);
    }
    EXPECT_TRUE(Side::take(reader).empty());

    // The channel still serves a proper query, made and announced the ordinary way.
    DDS_TopicQuerySelection s = selection("id = 1");
    DDS_TopicQuery *query = DDS_DataReader_create_topic_query(reader, &s);
    // Finalized before the check, because a failing ASSERT leaves the test at once.
    DDS_TopicQuerySelection_finalize(&s);
    ASSERT_NE(query, nullptr);
    DDS_GUID_t queryGuid;
    ASSERT_EQ(DDS_TopicQuery_get_guid(query, &queryGuid), DDS_RETCODE_OK);
    std::vector<std::pair<Shape, DDS_GUID_t>> got;
    // Takes whatever has come so far in each pass and adds it up, since the answer may arrive in
    // several pieces; five is the number of samples with id 1.
    ASSERT_TRUE(waitUntil(
            [&] {
                auto more = Side::take(reader);
                got.insert(got.end(), more.begin(), more.end());
                return got.size() >= 5;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing beyond the selection follows
    // Another take after the pause, as the wait ended at five and a sixth sample could still have
    // been on its way.
    auto more = Side::take(reader);
    got.insert(got.end(), more.begin(), more.end());
    ASSERT_EQ(got.size(), 5u);
    for (const auto &[shape, guid] : got) {
        EXPECT_EQ(shape.id, 1);
        EXPECT_TRUE(DDS_GUID_equals(&guid, &queryGuid));
    }
    // It went through the participants' builtin service-request entities.
    DDS_Builtin *readerRecord = DDS_DomainParticipant_get_builtinI(readerSide.participant);
    DDS_Builtin *writerRecord = DDS_DomainParticipant_get_builtinI(writerSide.participant);
    ASSERT_NE(readerRecord, nullptr);
    ASSERT_NE(writerRecord, nullptr);
    EXPECT_NE(readerRecord->service_request_writer, nullptr);
    EXPECT_NE(writerRecord->core_service_request_reader, nullptr);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader, query), DDS_RETCODE_OK);
}

/* A monitoring command (service id 4) and a reply (5) go nowhere but the monitoring hook; with
 * no monitoring library loaded, the command counts as handled. A batch with an unknown
 * service still dispatches the requests after it. */
TEST(ServiceRequestChannel, DispatcherRoutesByServiceId)
{
    Side side(testDomain());
    ASSERT_TRUE(side.ready());
    const DDS_GUID_t self = guidOf(DDS_DomainParticipant_as_entity(side.participant));
    DDS_GUID_t other = self;
    // Made different from the participant's own GUID, because a participant's own requests are
    // ignored, as checked further down.
    other.value[5] ^= 0x33;
    for (DDS_Long id : {DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID, DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID}) {
        Incoming in(other, DDS_GUID_UNKNOWN);
        in.request.service_id = id;
        const DDS_ServiceRequestChannelStatistics before = side.statistics();
        EXPECT_TRUE(in.dispatch(side.participant));
        EXPECT_EQ(side.statistics().received, before.received);  // never reached the core
    }
    // The participant's own request is ignored, not refused.
    Incoming own(self, DDS_GUID_UNKNOWN);
    // An id that gets a request from elsewhere refused; here the sender is recognized first, so
    // the result is true and the refusal counter stands still.
    own.request.service_id = 9;
    const DDS_ServiceRequestChannelStatistics before = side.statistics();
    EXPECT_TRUE(own.dispatch(side.participant));
    EXPECT_EQ(side.statistics().refused, before.refused);
    // Bad arguments.
    DDS_Boolean retry = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(side.participant, &retry, nullptr,
                                                                              nullptr, nullptr));
    EXPECT_FALSE(retry);
    EXPECT_FALSE(DDS_DomainParticipant_get_service_request_statisticsI(nullptr, nullptr));
}

/* Between two processes: the writer's process sees the reader's topic query in its user-visible
 * "DDSServiceRequest" reader (restricted to topic queries), under the query's GUID, while the
 * reader's process gets exactly the samples the query selects. */
TEST(ServiceRequestChannel, TopicQueryReachesTheOtherProcessUserReader)
{
    // Worked out once, before the fork, so both processes join the same domain; the child's own
    // pid would give another one.
    const int32_t domain = testDomain();
    // The first pipe runs from parent to child and carries the query's GUID, the second from child
    // to parent and carries one status letter.
    int down[2];
    int up[2];
    ASSERT_EQ(pipe(down), 0);
    ASSERT_EQ(pipe(up), 0);
    // Forked before this test makes a participant, since a child inherits just the forking thread
    // and none of a participant's own threads.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Each process closes the ends it does not use. If the child kept its copy of the write
        // end, it would not see the end of the stream when the parent closes its own.
        close(down[1]);
        close(up[0]);
        int code = 0;
        {
            // Lives in an inner block so that the participant is torn down before _exit, which
            // runs no destructors.
            Side side(domain);
            DDS_DataWriter *writer = side.ready() ? side.createWriter() : nullptr;
            // Looked up before the parent is told to go on, so the reader is in place when the
            // query is announced.
            DDS_DataReader *user = side.ready() ? DDS_DomainParticipant_lookup_builtin_service_request_readerI(
                                                          side.participant, DDS_TOPIC_QUERY_SERVICE_REQUEST_ID)
                                                : nullptr;
            bool wrote = writer != nullptr && user != nullptr;
            // Forty samples over eight ids; id 3 gets x = 3, 11, 19, 27 and 35.
            for (int32_t i = 0; wrote && i < 40; ++i) {
                wrote = side.write(writer, i % 8, i);
            }
            const char mark = wrote ? 'w' : 'x';
            DDS_GUID_t expected = DDS_GUID_UNKNOWN;
            // The letter is sent on failure too, so the parent need not sit out its timeout. The
            // child then waits for the GUID, which exists only once the parent has made its query.
            if (write(up[1], &mark, 1) != 1 || !wrote ||
                !readBounded(down[0], expected.value, 16, std::chrono::seconds(60))) {
                code = 2;
            } else {
                // The query shows in the user reader, as a service request of service id 1.
                const bool seen = waitUntil(
                        [&] {
                            DDS_ServiceRequest sample;
                            std::memset(&sample, 0, sizeof(sample));
                            DDS_ServiceRequest_initialize(&sample);
                            DDS_SampleInfo info;
                            std::memset(&info, 0, sizeof(info));
                            bool found = false;
                            // Empties the reader in each pass and remembers a hit, because other
                            // requests may be queued before or after the one sought.
                            while (DDS_DataReader_read_or_take_next_sample_untypedI(user, &sample, &info,
                                                                                    DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
                                found = found || (info.valid_data && sample.service_id == DDS_TOPIC_QUERY_SERVICE_REQUEST_ID &&
                                                  DDS_GUID_equals(&sample.instance_id, &expected));
                            }
                            DDS_ServiceRequest_finalize(&sample);
                            return found;
                        },
                        std::chrono::seconds(20), std::chrono::milliseconds(10));
                code = seen ? 0 : 3;
            }
            // The writer has to stay up to answer the query. No octet is sent for this read: the
            // parent closes its end, and the end of the stream ends the wait.
            char c = 0;
            (void) readBounded(down[0], &c, 1, std::chrono::seconds(60));  // until the parent is done
        }
        _exit(code);
    }
    close(down[0]);
    close(up[1]);
    char mark = 0;
    const bool ready = readBounded(up[0], &mark, 1, std::chrono::seconds(60)) && mark == 'w';
    EXPECT_TRUE(ready);
    if (ready) {
        Side side(domain);
        ASSERT_TRUE(side.ready());
        DDS_DataReader *reader = side.createReader();
        ASSERT_NE(reader, nullptr);
        // The second condition has work to do: of the five samples with id 3 it leaves out x = 3.
        DDS_TopicQuerySelection s = selection("id = 3 AND x > 10");
        DDS_TopicQuery *query = DDS_DataReader_create_topic_query(reader, &s);
        DDS_TopicQuerySelection_finalize(&s);
        ASSERT_NE(query, nullptr);
        DDS_GUID_t guid;
        ASSERT_EQ(DDS_TopicQuery_get_guid(query, &guid), DDS_RETCODE_OK);
        ASSERT_EQ(write(down[1], guid.value, 16), 16);
        std::vector<std::pair<Shape, DDS_GUID_t>> got;
        // id 3 and x above 10 among x = 0..39: 11, 19, 27, 35.
        EXPECT_TRUE(waitUntil(
                [&] {
                    auto more = Side::take(reader);
                    got.insert(got.end(), more.begin(), more.end());
                    return got.size() >= 4;
                },
                std::chrono::seconds(30), std::chrono::milliseconds(10)));
        std::vector<int32_t> xs;
        for (const auto &[shape, g] : got) {
            EXPECT_EQ(shape.id, 3);
            EXPECT_TRUE(DDS_GUID_equals(&g, &guid));
            xs.push_back(shape.x);
        }
        // Sorted, because the test does not depend on the order in which answers arrive.
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, (std::vector<int32_t>{11, 19, 27, 35}));
    }
    // This is the child's signal to stop, given after the block above has finished with its
    // participant. It has to come before the reaping, or the child would wait on.
    close(down[1]);
    const int status = testsupport::reapChild(pid, std::chrono::seconds(30), nullptr);
    close(up[0]);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

/* Generic messages: the class each message_class_id names; a batch without data dispatches
 * nothing; a missing sample information ends the batch; this core has no handler of generic
 * messages, so a message with data is refused; a reader of another type is not taken from. */
TEST(ParticipantGenericMessageChannel, ClassesBatchesAndForeignReaders)
{
    // Pairs of id and expected class. Ids that are unknown or empty, and null further down, give
    // class 0.
    const struct {
        const char *id;
        DDS_Long klass;
    } classes[] = {{"dds.sec.auth", 1},
                   {"com.vox.sec.auth.request", 2},
                   {"dds.sec.participant_crypto_tokens", 3},
                   {"dds.sec.datawriter_crypto_tokens", 4},
                   {"dds.sec.datareader_crypto_tokens", 5},
                   {"dds.sec.auth_request", 6},
                   {"dds.sec.key_revision_tokens", 7},
                   {"dds.sec.identity_credential_token", 9},
                   {"dds.sec.something_else", 0},
                   {"", 0}};
    for (const auto &c : classes) {
        EXPECT_EQ(DDS_ParticipantGenericMessage_class_from_idI(c.id), c.klass) << c.id;
    }
    EXPECT_EQ(DDS_ParticipantGenericMessage_class_from_idI(nullptr), 0);

    Side side(testDomain());
    ASSERT_TRUE(side.ready());
    DDS_ParticipantGenericMessageSeq messages = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_TRUE(DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(side.participant, &messages, &infos));
    ASSERT_TRUE(DDS_ParticipantGenericMessageSeq_ensure_length(&messages, 2, 2));
    // Two messages but no infos: the batch ends at the first missing info and is reported as
    // failed.
    EXPECT_FALSE(DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(side.participant, &messages, &infos));
    ASSERT_TRUE(DDS_SampleInfoSeq_ensure_length(&infos, 2, 2));
    DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data = DDS_BOOLEAN_FALSE;
    DDS_SampleInfoSeq_get_reference(&infos, 1)->valid_data = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(side.participant, &messages, &infos));
    // Just the second message gets data. The first is passed over, so the failure also shows that
    // the batch went on to the second.
    DDS_SampleInfoSeq_get_reference(&infos, 1)->valid_data = DDS_BOOLEAN_TRUE;
    DDS_String_replace(&DDS_ParticipantGenericMessageSeq_get_reference(&messages, 1)->message_class_id, "dds.sec.auth");
    EXPECT_FALSE(DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(side.participant, &messages, &infos));
    DDS_ParticipantGenericMessageSeq_finalize(&messages);
    DDS_SampleInfoSeq_finalize(&infos);

    // A reader of another type: nothing is taken from it.
    DDS_DataWriter *writer = side.createWriter();
    DDS_DataReader *reader = side.createReader();
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(side.write(writer, 1, 1));
    std::vector<std::pair<Shape, DDS_GUID_t>> got;
    ASSERT_TRUE(waitUntil(
            [&] {
                // Called ahead of each take: had the listener taken the sample from this foreign
                // reader, got would stay empty and the wait would run out.
                DDS_ParticipantGenericMessageListener_onDataAvailable(nullptr, reader);
                auto more = Side::take(reader);
                got.insert(got.end(), more.begin(), more.end());
                return !got.empty();
            },
            std::chrono::seconds(20), std::chrono::milliseconds(10)));
    EXPECT_EQ(got.front().first.x, 1);
    {
        // The refused reader is named as the typed narrow names it, then the listener's own line.
        testsupport::LogCapture log;
        DDS_ParticipantGenericMessageListener_onDataAvailable(nullptr, reader);
        DDS_ParticipantGenericMessageListener_onDataAvailable(nullptr, nullptr);
        EXPECT_EQ(log.count("wrong type reader"), 1u) << log.joined();
        EXPECT_EQ(log.count("null reader"), 1u) << log.joined();
        EXPECT_EQ(log.count("narrow reader"), 2u) << log.joined();
        EXPECT_FALSE(log.contains("return loan")) << log.joined();
    }
}

/* The channels' writer listeners: every callback is there and does nothing, so that an event of
 * the builtin writers is taken and ignored rather than passed on to the participant's listener. */
TEST(ServiceRequestChannel, WriterListenersIgnoreEveryEvent)
{
    // Both listeners go through the same checks: each slot must hold the shared no-op function
    // itself, as an empty slot would not take the event.
    for (const DDS_DataWriterListener *l :
         {&DDS_SERVICE_REQUEST_PUBLICATION_LISTENER_GLOBAL, &DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL}) {
        EXPECT_EQ(l->listener_data, nullptr);
        EXPECT_EQ(l->on_offered_deadline_missed, &DDS_DataWriterListener_on_offered_deadline_missed_noop);
        EXPECT_EQ(l->on_offered_incompatible_qos, &DDS_DataWriterListener_on_offered_incompatible_qos_noop);
        EXPECT_EQ(l->on_liveliness_lost, &DDS_DataWriterListener_on_liveliness_lost_noop);
        EXPECT_EQ(l->on_publication_matched, &DDS_DataWriterListener_on_publication_matched_noop);
        EXPECT_EQ(l->on_reliable_writer_cache_changed, &DDS_DataWriterListener_on_reliable_writer_cache_changed_noop);
        EXPECT_EQ(l->on_reliable_reader_activity_changed,
                  &DDS_DataWriterListener_on_reliable_reader_activity_changed_noop);
        EXPECT_EQ(l->on_destination_unreachable, &DDS_DataWriterListener_on_destination_unreachable_noop);
        EXPECT_EQ(l->on_data_request, &DDS_DataWriterListener_on_data_request_noop);
        EXPECT_EQ(l->on_data_return, &DDS_DataWriterListener_on_data_return_noop);
        EXPECT_EQ(l->on_sample_removed, &DDS_DataWriterListener_on_sample_removed_noop);
        EXPECT_EQ(l->on_instance_replaced, &DDS_DataWriterListener_on_instance_replaced_noop);
        EXPECT_EQ(l->on_application_acknowledgment, &DDS_DataWriterListener_on_application_acknowledgement_noop);
        EXPECT_EQ(l->on_service_request_accepted, &DDS_DataWriterListener_on_service_request_accepted_noop);
        EXPECT_EQ(l->on_empty_virtual_writer, &DDS_DataWriterListener_on_empty_virtual_writer_noop);
        // A mask with every status passes the writer's listener check.
        EXPECT_TRUE(DDS_DataWriter_check_listener_maskI(l, ~DDS_STATUS_MASK_NONE, DDS_BOOLEAN_FALSE));
    }
    EXPECT_EQ(DDS_DataWriterListener_on_data_request_noop(nullptr, nullptr, nullptr), nullptr);
}
