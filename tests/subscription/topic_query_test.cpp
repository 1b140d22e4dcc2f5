// Topic queries end to end: a reader asks the writers of its topic for the samples they hold that
// a filter selects; a writer whose dispatch QoS enables it answers that reader alone, from its
// history, with samples that name the query. Processes and participants are made after a fork,
// so that each process has its own engine threads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstring>
#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dave/request/dave_topic_query.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_hash.h"
#include "rtps/rtps_participant.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_support.h"
#include "shape_square_participant.h"
#include "test_type_plugin.h"

namespace {

using testsupport::waitUntil;

struct Shape {
    int32_t id;
    int32_t x;
};

int32_t testDomain()
{
    return testsupport::processDomain();
}

/* One participant with the keyed type Shape { @key long id; long x; } and the topic "Square". */
class Side : public testsupport::ShapeSquareParticipant {
public:
    using ShapeSquareParticipant::ShapeSquareParticipant;

    /* A reliable, volatile, keep-all writer; `dispatch` enables answering topic queries, at
     * most `samplesPerPeriod` replies per query every `period`, and at most `maxActive` queries
     * at once. */
    DDS_DataWriter *createWriter(bool dispatch, DDS_Long samplesPerPeriod = DDS_LENGTH_UNLIMITED,
                                 DDS_Duration_t period = {1, 0}, bool asynchronous = false,
                                 DDS_Long maxActive = DDS_LENGTH_UNLIMITED)
    {
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriterQos wq;
        std::memcpy(&wq, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(wq));
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        wq.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        wq.topic_query_dispatch.enable = dispatch ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        wq.topic_query_dispatch.samples_per_period = samplesPerPeriod;
        wq.topic_query_dispatch.publication_period = period;
        wq.writer_resource_limits.max_active_topic_queries = maxActive;
        if (asynchronous) {
            wq.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        }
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

    /* A reliable, volatile, keep-all reader, of the topic or of `description`, with at most
     * `maxTopicQueries` topic queries. */
    DDS_DataReader *createReader(DDS_TopicDescription *description = nullptr,
                                 DDS_Long maxTopicQueries = DDS_LENGTH_UNLIMITED)
    {
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (maxTopicQueries != DDS_LENGTH_UNLIMITED) {
            rq.reader_resource_limits.max_topic_queries = maxTopicQueries;
            rq.reader_resource_limits.initial_topic_queries = std::min<DDS_Long>(1, maxTopicQueries);
        }
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, description != nullptr ? description : DDS_Topic_as_topicdescription(topic), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    /* A reader (as createReader) of the topic through the content-filtered topic `name` with the
     * filter `expression`; NULL when either is not made. */
    DDS_DataReader *createFilteredReader(const char *name, const char *expression)
    {
        DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ContentFilteredTopic *filtered =
                DDS_DomainParticipant_create_contentfilteredtopic(participant, name, topic, expression, &none);
        return filtered != nullptr ? createReader(DDS_ContentFilteredTopic_as_topicdescription(filtered)) : nullptr;
    }

    struct Received {
        Shape value;
        DDS_GUID_t topicQuery;
    };

    /* Takes what the reader holds. */
    static std::vector<Received> take(DDS_DataReader *reader)
    {
        std::vector<Received> out;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                 nullptr, sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < count; ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                if (info->valid_data) {
                    out.push_back({*static_cast<const Shape *>(received[i]), info->topic_query_guid});
                }
            }
            DDS_DataReader_return_loan_untypedI(reader, received, &infos);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return out;
    }
};

bool readByte(int fd, char expected, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 100000};
        if (select(fd + 1, &set, nullptr, nullptr, &tv) > 0) {
            char c = 0;
            return read(fd, &c, 1) == 1 && c == expected;
        }
    }
    return false;
}

/* Forks a child running body(fromParent, toParent); its exit code through finish(). */
struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    int finish()
    {
        close(toChild);
        const int status = testsupport::reapChild(pid, std::chrono::seconds(30), nullptr);
        close(fromChild);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
};

template <typename Body>
Child forkChild(Body body)
{
    int down[2];
    int up[2];
    Child child;
    if (pipe(down) != 0 || pipe(up) != 0) {
        return child;
    }
    child.pid = fork();
    if (child.pid == 0) {
        close(down[1]);
        close(up[0]);
        _exit(body(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    child.toChild = down[1];
    child.fromChild = up[0];
    return child;
}

/* The child: a volatile writer that answers topic queries publishes `count` samples
 * {id = i % 10, x = i}, says so, and keeps its participant until the parent is done. */
int writerProcess(int fromParent, int toParent, int32_t domain, int32_t count, bool dispatch)
{
    Side side(domain);
    if (!side.ready()) {
        return 2;
    }
    DDS_DataWriter *writer = side.createWriter(dispatch);
    if (writer == nullptr) {
        return 3;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!side.write(writer, i % 10, i)) {
            return 4;
        }
    }
    const char written = 'w';
    if (write(toParent, &written, 1) != 1) {
        return 5;
    }
    // Until the parent closes its end (bounded).
    char c = 0;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fromParent, &set);
    timeval tv{60, 0};
    if (select(fromParent + 1, &set, nullptr, nullptr, &tv) > 0) {
        (void) read(fromParent, &c, 1);
    }
    return 0;
}

DDS_TopicQuerySelection selection(const char *expression, std::vector<const char *> parameters)
{
    DDS_TopicQuerySelection s;
    DDS_TopicQuerySelection_initialize(&s);
    DDS_String_replace(&s.filter_expression, expression);
    DDS_StringSeq_ensure_length(&s.filter_parameters, static_cast<DDS_Long>(parameters.size()),
                                static_cast<DDS_Long>(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        DDS_String_replace(DDS_StringSeq_get_reference(&s.filter_parameters, static_cast<DDS_Long>(i)), parameters[i]);
    }
    return s;
}

}  // namespace

/* A reader made after a volatile writer published 1,000 samples gets, through a topic query,
 * exactly the samples the query selects (id 3 and x below 500: 50 of them), each marked with the
 * query's GUID, and nothing else. */
TEST(TopicQueryTwoProcesses, ALateReaderGetsExactlyTheSelectedSamplesOfAVolatileWriter)
{
    const int32_t domain = testDomain();
    Child child = forkChild([&](int in, int out) { return writerProcess(in, out, domain, 1000, true); });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(readByte(child.fromChild, 'w', std::chrono::seconds(30)));
    {
        Side side(domain);
        ASSERT_TRUE(side.ready());
        DDS_DataReader *reader = side.createReader();
        ASSERT_NE(reader, nullptr);
        DDS_TopicQuerySelection s = selection("id = %0 AND x < %1", {"3", "500"});
        DDS_TopicQuery *query = DDS_DataReader_create_topic_query(reader, &s);
        DDS_TopicQuerySelection_finalize(&s);
        ASSERT_NE(query, nullptr);
        DDS_GUID_t guid;
        ASSERT_EQ(DDS_TopicQuery_get_guid(query, &guid), DDS_RETCODE_OK);

        std::vector<Side::Received> got;
        ASSERT_TRUE(waitUntil(
                [&] {
                    auto more = Side::take(reader);
                    got.insert(got.end(), more.begin(), more.end());
                    return got.size() >= 50;
                },
                std::chrono::seconds(30), std::chrono::milliseconds(10)));
        // Anything beyond the selection would arrive with it or right after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto more = Side::take(reader);
        got.insert(got.end(), more.begin(), more.end());
        ASSERT_EQ(got.size(), 50u);
        std::set<int32_t> xs;
        for (const auto &r : got) {
            EXPECT_EQ(r.value.id, 3);
            EXPECT_LT(r.value.x, 500);
            EXPECT_TRUE(DDS_GUID_equals(&r.topicQuery, &guid));
            xs.insert(r.value.x);
        }
        EXPECT_EQ(xs.size(), 50u);  // no sample twice
        EXPECT_EQ(DDS_DataReader_delete_topic_query(reader, query), DDS_RETCODE_OK);
    }
    EXPECT_EQ(child.finish(), 0);
}

/* A writer whose dispatch QoS is off answers nothing: the late reader's query gets no sample. */
TEST(TopicQueryTwoProcesses, AWriterWithoutDispatchDoesNotAnswer)
{
    const int32_t domain = testDomain();
    Child child = forkChild([&](int in, int out) { return writerProcess(in, out, domain, 20, false); });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(readByte(child.fromChild, 'w', std::chrono::seconds(30)));
    {
        Side side(domain);
        ASSERT_TRUE(side.ready());
        DDS_DataReader *reader = side.createReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
        DDS_SubscriptionMatchedStatus matched;
        ASSERT_TRUE(waitUntil([&] {
            return DDS_DataReader_get_subscription_matched_status(reader, &matched) == DDS_RETCODE_OK &&
                   matched.current_count >= 1;
        }, std::chrono::seconds(20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(Side::take(reader).empty());
    }
    EXPECT_EQ(child.finish(), 0);
}

namespace {

/* One participant with a reader on "Square" in this process. */
class TopicQueryApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        side_ = std::make_unique<Side>(testDomain());
        ASSERT_TRUE(side_->ready());
        reader_ = side_->createReader();
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override { side_.reset(); }

    std::unique_ptr<Side> side_;
    DDS_DataReader *reader_ = nullptr;
};

}  // namespace

TEST_F(TopicQueryApiTest, BadArgumentsAreRefused)
{
    DDS_TopicQuery *query = DDS_DataReader_create_topic_query(reader_, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    ASSERT_NE(query, nullptr);
    DDS_GUID_t guid;
    DDS_TopicQuerySelection s;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&s));
    DDS_TopicQuerySeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_create_topic_query(nullptr, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
    EXPECT_EQ(DDS_DataReader_create_topic_query(reader_, nullptr), nullptr);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(nullptr, query), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(nullptr, &guid), nullptr);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, nullptr), nullptr);
    EXPECT_EQ(DDS_DataReader_get_all_topic_queries(nullptr, &seq), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_all_topic_queries(reader_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_guid(nullptr, &guid), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_guid(query, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_selection(nullptr, &s), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_selection(query, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_datareader(nullptr), nullptr);
    EXPECT_EQ(DDS_TopicQuery_get_user_object(nullptr), nullptr);

    // No filter expression: refused, and so is a copy of the reader-filter constant. The refusal
    // is framed by the creation's activity once.
    s.filter_expression = nullptr;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReader_create_topic_query(reader_, &s), nullptr);
        EXPECT_TRUE(log.contains("filter_expression cannot be NULL")) << log.joined();
        bool found = false;
        for (const testsupport::LogLine &line : log.lines()) {
            if (line.text.find("Bad parameter: selection") == std::string::npos) {
                continue;
            }
            found = true;
            const std::size_t first = line.text.find("CREATE TOPIC QUERY");
            EXPECT_NE(first, std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("CREATE TOPIC QUERY", first + 1), std::string::npos) << line.text;
        }
        EXPECT_TRUE(found) << log.joined();
    }
    DDS_TopicQuerySelection copy = DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;
    EXPECT_EQ(DDS_DataReader_create_topic_query(reader_, &copy), nullptr);
    DDS_TopicQuery *own = DDS_DataReader_create_topic_query(reader_, &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER);
    ASSERT_NE(own, nullptr);
    // On a plain topic the reader's filter selects everything.
    DDS_TopicQuerySelection back;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&back));
    ASSERT_EQ(DDS_TopicQuery_get_selection(own, &back), DDS_RETCODE_OK);
    EXPECT_STREQ(back.filter_expression, "1 = 1");
    EXPECT_EQ(back.filter_class_name, nullptr);
    DDS_TopicQuerySelection_finalize(&back);
    DDS_TopicQuerySelection_finalize(&s);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader_, own), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader_, query), DDS_RETCODE_OK);
}

/* max_topic_queries bounds the queries a reader has at once: one more is not made until one of
 * them is deleted. */
TEST_F(TopicQueryApiTest, MaxTopicQueriesBoundsTheQueriesOfAReader)
{
    DDS_DataReader *reader = side_->createReader(nullptr, 2);
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuery *first = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    DDS_TopicQuery *second = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
    // Another reader's queries count apart.
    DDS_TopicQuery *elsewhere = DDS_DataReader_create_topic_query(reader_, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    EXPECT_NE(elsewhere, nullptr);
    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, first), DDS_RETCODE_OK);
    DDS_TopicQuery *third = DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    EXPECT_NE(third, nullptr);
    for (DDS_TopicQuery *query : {second, third}) {
        if (query != nullptr) {
            EXPECT_EQ(DDS_DataReader_delete_topic_query(reader, query), DDS_RETCODE_OK);
        }
    }
    if (elsewhere != nullptr) {
        EXPECT_EQ(DDS_DataReader_delete_topic_query(reader_, elsewhere), DDS_RETCODE_OK);
    }
}

TEST_F(TopicQueryApiTest, QueriesAreListedLookedUpAndDeletedByTheirReaderOnly)
{
    DDS_TopicQuerySelection s = selection("x > %0", {"7"});
    DDS_TopicQuery *first = DDS_DataReader_create_topic_query(reader_, &s);
    DDS_TopicQuery *second = DDS_DataReader_create_topic_query(reader_, &s);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    DDS_GUID_t a;
    DDS_GUID_t b;
    ASSERT_EQ(DDS_TopicQuery_get_guid(first, &a), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TopicQuery_get_guid(second, &b), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_GUID_equals(&a, &b));  // the same selection twice: two queries
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, &a), first);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, &b), second);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, &DDS_GUID_UNKNOWN), nullptr);
    EXPECT_EQ(DDS_TopicQuery_get_datareader(first), reader_);
    int mine = 0;
    DDS_TopicQuery_set_user_object(first, &mine);
    EXPECT_EQ(DDS_TopicQuery_get_user_object(first), &mine);

    DDS_TopicQuerySelection back;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&back));
    ASSERT_EQ(DDS_TopicQuery_get_selection(first, &back), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TopicQuerySelection_equals(&back, &s));  // no class name added
    DDS_TopicQuerySelection_finalize(&back);
    DDS_TopicQuerySelection_finalize(&s);

    // An owned sequence grows to the count; a loaned one too small keeps what fits.
    DDS_TopicQuerySeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_all_topic_queries(reader_, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TopicQuerySeq_get_length(&owned), 2);
    EXPECT_EQ(DDS_TopicQuerySeq_get(&owned, 0), first);
    EXPECT_EQ(DDS_TopicQuerySeq_get(&owned, 1), second);
    DDS_TopicQuerySeq_finalize(&owned);
    DDS_TopicQuery *buffer[1] = {nullptr};
    DDS_TopicQuerySeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQuerySeq_loan_contiguous(&loaned, buffer, 0, 1));
    EXPECT_EQ(DDS_DataReader_get_all_topic_queries(reader_, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_TopicQuerySeq_get_length(&loaned), 1);
    EXPECT_EQ(buffer[0], first);
    DDS_TopicQuerySeq_unloan(&loaned);

    // Another reader cannot delete them; the query keeps working.
    DDS_DataReader *other = side_->createReader();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(other, first), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, &a), first);
    EXPECT_EQ(DDS_DataReader_delete_topic_query(reader_, first), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, &a), nullptr);
    // The reader's contained entities include its queries.
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(reader_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_lookup_topic_query(reader_, &b), nullptr);
}

/* A participant whose service-request channel is off makes no topic query. */
TEST(TopicQueryChannel, ADisabledChannelRefusesCreation)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.discovery_config.enabled_builtin_channels = DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE;
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, testDomain(), &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", &none, &ex);
    DDS_TypeCode_add_member(tc, "x", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    {
        testsupport::TestType type(tc, "Shape");
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "Shape", type.plugin(), nullptr), DDS_RETCODE_OK);
        DDS_Topic *topic =
                DDS_DomainParticipant_create_topic(participant, "Square", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    DDS_TypeCodeFactory_delete_tc(tcf, tc, nullptr);
}

/* Requests a writer's participant must not act on: malformed, of an unknown service, naming no
 * reader or a reader of another participant, or with a body that does not decode. Each is
 * counted as refused; none is answered. */
TEST(TopicQueryChannel, BadRequestsAreRefused)
{
    const int32_t domain = testDomain();
    Side side(domain);
    ASSERT_TRUE(side.ready());
    DDS_DataWriter *writer = side.createWriter(true);  // makes the participant's channel
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(side.write(writer, 1, 1));
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(side.participant);

    vox::rtps::ParticipantConfig config;
    config.domainId = domain;
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.initialPeers = {"9@127.0.0.1"};
    config.announcementPeriod = std::chrono::milliseconds(200);
    auto engine = vox::rtps::Participant::create(config);
    ASSERT_NE(engine, nullptr);
    vox::rtps::WriterConfig wc;
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.topicName = DAVE_SERVICE_REQUEST_TOPIC_NAME;
    wc.typeName = DAVE_SERVICE_REQUEST_TYPE_NAME;
    auto requests = engine->createWriter(wc);
    ASSERT_NE(requests, nullptr);
    ASSERT_TRUE(waitUntil([&] { return requests->matchedReaderCount() >= 1; }, std::chrono::seconds(20)));

    auto request = [](int32_t service, uint8_t instance, const std::vector<uint8_t> &body) {
        std::vector<uint8_t> out = {0x00, 0x01, 0x00, 0x00};
        out.resize(4 + 4 + 16 + 4, 0);
        std::memcpy(out.data() + 4, &service, 4);
        out[8] = instance;
        const uint32_t length = static_cast<uint32_t>(body.size());
        std::memcpy(out.data() + 24, &length, 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    vox::rtps::Guid own = requests->guid();
    own.entityId.value = 0x000107;  // a reader of the requesting participant
    vox::rtps::Guid foreign = own;
    foreign.prefix[0] ^= 0xFF;  // a reader of some other participant
    struct Case {
        std::vector<uint8_t> payload;
        const vox::rtps::Guid *reader;
    };
    const std::vector<Case> cases = {
            {{0x00, 0x01, 0x00, 0x00, 0x01}, &own},                // too short
            {request(5, 2, {}), &own},                             // unknown service
            {request(1, 3, {}), nullptr},                          // no reader named
            {request(1, 4, {0x00, 0x03, 0x00, 0x00}), &foreign},   // another participant's reader
            {request(1, 5, {0x00, 0x03, 0x00, 0x00, 0x7F}), &own}, // a body that does not decode
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        vox::rtps::WriteExtras extras;
        if (cases[i].reader != nullptr) {
            extras.hasRelatedReaderGuid = true;
            extras.relatedReaderGuid = *cases[i].reader;
        }
        vox::rtps::KeyHash key{};
        key[0] = static_cast<uint8_t>(i + 1);
        ASSERT_EQ(requests->writeWith(extras, cases[i].payload.data(), cases[i].payload.size(), &key,
                                      vox::rtps::ChangeKind::Alive, VOXNtpTime{}, std::chrono::milliseconds(1000)),
                  VOX_RETCODE_OK);
    }
    DAVEServiceRequestChannelCounters counters{};
    EXPECT_TRUE(waitUntil([&] {
        DAVEParticipant_getServiceRequestCounters(core, &counters);
        return counters.refused >= cases.size();
    }, std::chrono::seconds(20)));
    EXPECT_EQ(counters.refused, cases.size());
    EXPECT_EQ(counters.repliesSent, 0u);
    requests.reset();
    engine.reset();
}

/* A query's GUID is the MD5 digest of its selection's serialization, the reader's GUID (twice:
 * as reader and as seed) and the reader's query counter (8 octets, little-endian; 1 for the
 * first query). */
TEST_F(TopicQueryApiTest, TheGuidHashesSelectionReaderAndCounter)
{
    DDS_GUID_t reader;
    DDS_Entity_get_guid(DDS_DataReader_as_entity(reader_), &reader);
    auto expected = [&](uint64_t counter) {
        DDS_UnsignedLong size = 0;
        EXPECT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(nullptr, &size,
                                                                          &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL));
        std::vector<uint8_t> bytes(size + 40);
        EXPECT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(bytes.data()),
                                                                          &size, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL));
        std::memcpy(bytes.data() + size, reader.value, 16);
        std::memcpy(bytes.data() + size + 16, reader.value, 16);
        for (int i = 0; i < 8; ++i) {
            bytes[size + 32 + i] = static_cast<uint8_t>(counter >> (8 * i));
        }
        DDS_GUID_t guid;
        VOXOsapiHash_computeMd5(bytes.data(), bytes.size(), guid.value);
        return guid;
    };
    DDS_TopicQuery *first = DDS_DataReader_create_topic_query(reader_, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    // The reader's own filter on a plain topic hashes as "select all".
    DDS_TopicQuery *second =
            DDS_DataReader_create_topic_query(reader_, &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    DDS_GUID_t guid;
    ASSERT_EQ(DDS_TopicQuery_get_guid(first, &guid), DDS_RETCODE_OK);
    const DDS_GUID_t one = expected(1);
    EXPECT_TRUE(DDS_GUID_equals(&guid, &one));
    ASSERT_EQ(DDS_TopicQuery_get_guid(second, &guid), DDS_RETCODE_OK);
    const DDS_GUID_t two = expected(2);
    EXPECT_TRUE(DDS_GUID_equals(&guid, &two));
}

/* On a reader of a content-filtered topic, the reader's filter is the topic's. */
TEST_F(TopicQueryApiTest, TheReaderFilterOfAContentFilteredTopicIsItsFilter)
{
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "15");
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic(
            side_->participant, "LargeSquares", side_->topic, "x > %0", &parameters);
    DDS_StringSeq_finalize(&parameters);
    ASSERT_NE(filtered, nullptr);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(side_->participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscriber, DDS_ContentFilteredTopic_as_topicdescription(filtered), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuery *query =
            DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER);
    ASSERT_NE(query, nullptr);
    DDS_TopicQuerySelection s;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&s));
    ASSERT_EQ(DDS_TopicQuery_get_selection(query, &s), DDS_RETCODE_OK);
    EXPECT_STREQ(s.filter_expression, "x > %0");
    ASSERT_EQ(DDS_StringSeq_get_length(&s.filter_parameters), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&s.filter_parameters, 0), "15");
    EXPECT_EQ(s.kind, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT);
    DDS_TopicQuerySelection_finalize(&s);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);  // its query goes with it
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(side_->participant, filtered), DDS_RETCODE_OK);
}

namespace {

class ReplyCollector : public vox::rtps::ReaderListener {
public:
    void onSample(const vox::rtps::Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(sample);
    }
    std::vector<vox::rtps::Sample> samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    std::mutex mutex_;
    std::vector<vox::rtps::Sample> samples_;
};

}  // namespace

/* A query that names a reader the writer is not matched with gets nothing until that reader
 * matches; then the reader gets the selected samples, and only it. */
TEST(TopicQueryChannel, AQueryWaitsForItsReaderToMatch)
{
    const int32_t domain = testDomain();
    Side side(domain);
    ASSERT_TRUE(side.ready());
    DDS_DataWriter *writer = side.createWriter(true);
    ASSERT_NE(writer, nullptr);
    for (int32_t x = 0; x < 10; ++x) {
        ASSERT_TRUE(side.write(writer, x % 3, x));
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(side.participant);

    vox::rtps::ParticipantConfig config;
    config.domainId = domain;
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.initialPeers = {"9@127.0.0.1"};
    config.announcementPeriod = std::chrono::milliseconds(200);
    auto engine = vox::rtps::Participant::create(config);
    ASSERT_NE(engine, nullptr);
    vox::rtps::WriterConfig wc;
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    wc.topicName = DAVE_SERVICE_REQUEST_TOPIC_NAME;
    wc.typeName = DAVE_SERVICE_REQUEST_TYPE_NAME;
    auto requests = engine->createWriter(wc);
    ASSERT_NE(requests, nullptr);
    ASSERT_TRUE(waitUntil([&] { return requests->matchedReaderCount() >= 1; }, std::chrono::seconds(20)));

    // The query: x > 5 on "Square", for a reader of the engine participant that does not exist yet.
    vox::rtps::Guid readerGuid = requests->guid();
    readerGuid.entityId.value = 0x00AB07;
    DDS_TopicQueryData data;
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&data));
    DDS_String_replace(&data.topic_query_selection.filter_class_name, "DDSSQL");
    DDS_String_replace(&data.topic_query_selection.filter_expression, "x > 5");
    DDS_String_replace(&data.topic_name, "Square");
    DDS_UnsignedLong size = 0;
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &size, &data));
    std::vector<uint8_t> body(size);
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(body.data()), &size, &data));
    DDS_TopicQueryData_finalize(&data);
    // The request: CDR_LE, service id 1, the query's GUID, the body as an octet sequence.
    std::array<uint8_t, 16> queryGuid{};
    queryGuid.fill(0x42);
    std::vector<uint8_t> payload(28 + body.size(), 0);
    payload[1] = 0x01;
    payload[4] = 0x01;
    std::memcpy(payload.data() + 8, queryGuid.data(), 16);
    const uint32_t length = static_cast<uint32_t>(body.size());
    std::memcpy(payload.data() + 24, &length, 4);
    std::memcpy(payload.data() + 28, body.data(), body.size());
    vox::rtps::WriteExtras extras;
    extras.hasRelatedReaderGuid = true;
    extras.relatedReaderGuid = readerGuid;
    vox::rtps::KeyHash key{};
    std::memcpy(key.data(), queryGuid.data(), 16);
    ASSERT_EQ(requests->writeWith(extras, payload.data(), payload.size(), &key, vox::rtps::ChangeKind::Alive,
                                  VOXNtpTime{}, std::chrono::milliseconds(1000)),
              VOX_RETCODE_OK);
    DAVEServiceRequestChannelCounters counters{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEParticipant_getServiceRequestCounters(core, &counters);
        return counters.received >= 1;
    }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    DAVEParticipant_getServiceRequestCounters(core, &counters);
    EXPECT_EQ(counters.repliesSent, 0u);  // its reader is not matched
    EXPECT_EQ(counters.refused, 0u);

    ReplyCollector collector;
    vox::rtps::ReaderConfig rc;
    rc.entityId = readerGuid.entityId;
    rc.topicName = "Square";
    rc.typeName = "Shape";
    auto reader = engine->createReader(rc, &collector);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitUntil([&] { return collector.samples().size() >= 4; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto got = collector.samples();
    ASSERT_EQ(got.size(), 4u);
    std::set<int32_t> xs;
    for (const auto &sample : got) {
        EXPECT_TRUE(sample.qos.hasTopicQueryGuid);
        EXPECT_EQ(sample.qos.topicQueryGuid, queryGuid);
        Shape value{};
        ASSERT_TRUE(side.type->deserialize(reinterpret_cast<const char *>(sample.payload.data()),
                                           static_cast<uint32_t>(sample.payload.size()), &value));
        xs.insert(value.x);
    }
    EXPECT_EQ(xs, (std::set<int32_t>{6, 7, 8, 9}));
    engine->deleteReader(rc.entityId);
    reader.reset();
    requests.reset();
    engine.reset();
}

namespace {

/* Takes from `reader` until it holds `count` samples in all, or 20 s passed; then whatever
 * comes right after. */
std::vector<Side::Received> takeAtLeast(DDS_DataReader *reader, std::size_t count)
{
    std::vector<Side::Received> got;
    waitUntil([&] {
        auto more = Side::take(reader);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= count;
    }, std::chrono::seconds(20), std::chrono::milliseconds(10));
    // Anything beyond would arrive with them or right after them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto more = Side::take(reader);
    got.insert(got.end(), more.begin(), more.end());
    return got;
}

/* "(id, x, by query)" for each sample taken, in the order taken: what a failed count shows. */
std::string describe(const std::vector<Side::Received> &got)
{
    std::string out;
    for (const auto &r : got) {
        const bool byQuery = !DDS_GUID_equals(&r.topicQuery, &DDS_GUID_UNKNOWN);
        out += "(" + std::to_string(r.value.id) + ", " + std::to_string(r.value.x) + (byQuery ? ", by query) " : ") ");
    }
    return out;
}

std::set<std::pair<int32_t, int32_t>> values(const std::vector<Side::Received> &got)
{
    std::set<std::pair<int32_t, int32_t>> out;
    for (const auto &r : got) {
        out.emplace(r.value.id, r.value.x);
    }
    return out;
}

bool named(const Side::Received &r, const DDS_GUID_t &query)
{
    return DDS_GUID_equals(&r.topicQuery, &query) != DDS_BOOLEAN_FALSE;
}

uint64_t repliesSent(Side &side)
{
    DAVEServiceRequestChannelCounters counters{};
    DAVEParticipant_getServiceRequestCounters(DDS_DomainParticipant_get_presentation_participantI(side.participant),
                                              &counters);
    return counters.repliesSent;
}

}  // namespace

namespace {

/* A continuous query answers from the writer's history first, then goes on: each later sample
 * its filter selects reaches the reader too, though the reader's own content filter ("id = 2")
 * keeps it out. A sample both filters pass arrives once; one neither passes does not arrive.
 * Deleting the query, or the reader, ends it at the writer. */
void laterSelectedSamplesArriveOnceUntilTheQueryEnds(bool asynchronous)
{
    const int32_t domain = testDomain();
    Side writerSide(domain);
    Side readerSide(domain);
    ASSERT_TRUE(writerSide.ready());
    ASSERT_TRUE(readerSide.ready());
    DDS_DataWriter *writer = writerSide.createWriter(true, DDS_LENGTH_UNLIMITED, DDS_Duration_t{1, 0}, asynchronous);
    ASSERT_NE(writer, nullptr);
    // The history, written before the reader came (a volatile writer: only the query brings it).
    ASSERT_TRUE(writerSide.write(writer, 1, 0));
    ASSERT_TRUE(writerSide.write(writer, 1, 3));
    ASSERT_TRUE(writerSide.write(writer, 2, 4));
    if (asynchronous) {
        // Gone out before the reader came: a volatile writer's change that goes out after a
        // reader matched reaches that reader as sent, and again in its query's answer.
        const DDS_Duration_t wait{20, 0};
        ASSERT_EQ(DDS_DataWriter_wait_for_asynchronous_publishing(writer, &wait), DDS_RETCODE_OK);
    }

    DDS_DataReader *reader = readerSide.createFilteredReader("Twos", "id = 2");
    ASSERT_NE(reader, nullptr);
    DDS_ContentFilteredTopic *twos = DDS_ContentFilteredTopic_narrow(DDS_DataReader_get_topicdescription(reader));
    DDS_TopicQuerySelection s = selection("x > 2", {});
    s.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    DDS_TopicQuery *query = DDS_DataReader_create_topic_query(reader, &s);
    DDS_TopicQuerySelection_finalize(&s);
    ASSERT_NE(query, nullptr);
    DDS_GUID_t guid;
    ASSERT_EQ(DDS_TopicQuery_get_guid(query, &guid), DDS_RETCODE_OK);

    auto got = takeAtLeast(reader, 2);
    ASSERT_EQ(got.size(), 2u) << describe(got);
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{1, 3}, {2, 4}}));
    for (const auto &r : got) {
        EXPECT_TRUE(named(r, guid));
    }

    // Later samples: neither filter, the query's alone, the reader's alone, both.
    ASSERT_TRUE(writerSide.write(writer, 1, 1));
    ASSERT_TRUE(writerSide.write(writer, 1, 5));
    ASSERT_TRUE(writerSide.write(writer, 2, 0));
    ASSERT_TRUE(writerSide.write(writer, 2, 7));
    got = takeAtLeast(reader, 3);
    ASSERT_EQ(got.size(), 3u) << describe(got);  // none twice
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{1, 5}, {2, 0}, {2, 7}}));
    for (const auto &r : got) {
        // The query brought the sample the reader's filter kept out; the others came as usual.
        EXPECT_EQ(named(r, guid), r.value.id == 1) << r.value.id << " " << r.value.x;
    }

    // Deleted: what only the query selects no longer comes.
    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, query), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] {
        // The writer's participant heard the query withdrawn when a new write is not copied.
        const uint64_t before = repliesSent(writerSide);
        writerSide.write(writer, 1, 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return repliesSent(writerSide) == before;
    }, std::chrono::seconds(20), std::chrono::milliseconds(10)));
    ASSERT_TRUE(writerSide.write(writer, 2, 8));
    got = takeAtLeast(reader, 1);
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{2, 8}}));

    // A continuous query of a reader that goes ends at the writer: nothing more is sent for it.
    DDS_TopicQuerySelection again = selection("x > 100", {});
    again.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    ASSERT_NE(DDS_DataReader_create_topic_query(reader, &again), nullptr);
    DDS_TopicQuerySelection_finalize(&again);
    const uint64_t sentBefore = repliesSent(writerSide);
    ASSERT_TRUE(writerSide.write(writer, 1, 101));
    ASSERT_TRUE(waitUntil([&] { return repliesSent(writerSide) > sentBefore; }, std::chrono::seconds(20)));
    DDS_Subscriber *subscriber = DDS_DataReader_get_subscriber(reader);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    DDS_PublicationMatchedStatus matched;
    ASSERT_TRUE(waitUntil([&] {
        return DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
               matched.current_count == 0;
    }, std::chrono::seconds(20)));
    const uint64_t sentAfter = repliesSent(writerSide);
    ASSERT_TRUE(writerSide.write(writer, 1, 102));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(repliesSent(writerSide), sentAfter);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(readerSide.participant, twos), DDS_RETCODE_OK);
}

}  // namespace

TEST(TopicQueryContinuous, LaterSelectedSamplesArriveOnceUntilTheQueryEnds)
{
    laterSelectedSamplesArriveOnceUntilTheQueryEnds(false);
}

/* The same from a writer that publishes through a flow controller. */
TEST(TopicQueryContinuous, AnAsynchronousWriterCopiesWhatItSendsToo)
{
    laterSelectedSamplesArriveOnceUntilTheQueryEnds(true);
}

/* The writer's dispatch QoS paces the answer: at most samples_per_period replies per query each
 * publication_period, the rest in later periods, none twice. */
TEST(TopicQueryContinuous, RepliesArePacedByTheDispatchQos)
{
    const int32_t domain = testDomain();
    Side writerSide(domain);
    Side readerSide(domain);
    ASSERT_TRUE(writerSide.ready());
    ASSERT_TRUE(readerSide.ready());
    // Two writers of "Square": one allows 2 replies an hour, one 2 every 100 ms.
    DDS_DataWriter *slow = writerSide.createWriter(true, 2, DDS_Duration_t{3600, 0});
    DDS_DataWriter *fast = writerSide.createWriter(true, 2, DDS_Duration_t{0, 100000000});
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    for (int32_t x = 0; x < 6; ++x) {
        ASSERT_TRUE(writerSide.write(slow, 1, x));
        ASSERT_TRUE(writerSide.write(fast, 2, x));
    }
    DDS_DataReader *reader = readerSide.createReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(DDS_DataReader_create_topic_query(reader, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), nullptr);
    const auto got = takeAtLeast(reader, 8);
    ASSERT_EQ(got.size(), 8u);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t x = 0; x < 6; ++x) {
        expected.emplace(2, x);
    }
    const auto slowOnes = std::count_if(got.begin(), got.end(), [](const Side::Received &r) { return r.value.id == 1; });
    EXPECT_EQ(slowOnes, 2);
    auto all = values(got);
    EXPECT_EQ(all.size(), 8u);  // none twice
    for (const auto &v : expected) {
        EXPECT_EQ(all.count(v), 1u) << v.second;
    }
}

namespace {

/* A dispatching writer of the writer side (answering at most `maxActive` queries at once) that
 * wrote (1, 3) and (2, 8) before the reader came, and a reader of the reader side whose own
 * filter keeps everything out, so that what arrives is what its queries bring. */
struct QueriedPair {
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    DDS_ContentFilteredTopic *nothing = nullptr;

    QueriedPair(Side &writerSide, Side &readerSide, DDS_Long maxActive)
    {
        writer = writerSide.createWriter(true, DDS_LENGTH_UNLIMITED, DDS_Duration_t{1, 0}, false, maxActive);
        if (writer == nullptr || !writerSide.write(writer, 1, 3) || !writerSide.write(writer, 2, 8)) {
            writer = nullptr;
            return;
        }
        reader = readerSide.createFilteredReader("Nothing", "id = 99");
        if (reader != nullptr) {
            nothing = DDS_ContentFilteredTopic_narrow(DDS_DataReader_get_topicdescription(reader));
        }
    }
    bool ready() const { return writer != nullptr && reader != nullptr && nothing != nullptr; }

    /* A continuous query of the reader selecting `expression`; NULL when it is not made. */
    DDS_TopicQuery *query(const char *expression) const
    {
        DDS_TopicQuerySelection s = selection(expression, {});
        s.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
        DDS_TopicQuery *made = DDS_DataReader_create_topic_query(reader, &s);
        DDS_TopicQuerySelection_finalize(&s);
        return made;
    }

    /* Deletes the reader and its content-filtered topic. */
    void close(Side &readerSide) const
    {
        EXPECT_EQ(DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(reader), reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(readerSide.participant, nothing), DDS_RETCODE_OK);
    }
};

}  // namespace

/* A writer with max_active_topic_queries 1 answers one query at a time: a second continuous
 * query waits (nothing of the history, no copies of later samples) until the first is deleted;
 * then it gets the history's answer and the copies. */
TEST(TopicQueryContinuous, QueriesBeyondMaxActiveTopicQueriesWaitForAPlace)
{
    const int32_t domain = testDomain();
    Side writerSide(domain);
    Side readerSide(domain);
    ASSERT_TRUE(writerSide.ready());
    ASSERT_TRUE(readerSide.ready());
    const QueriedPair queried(writerSide, readerSide, 1);
    ASSERT_TRUE(queried.ready());
    DDS_DataWriter *writer = queried.writer;
    DDS_DataReader *reader = queried.reader;
    DDS_TopicQuery *first = queried.query("id = 1");
    ASSERT_NE(first, nullptr);
    auto got = takeAtLeast(reader, 1);
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{1, 3}}));

    DDS_TopicQuery *second = queried.query("id = 2");
    ASSERT_NE(second, nullptr);
    DDS_GUID_t secondGuid;
    ASSERT_EQ(DDS_TopicQuery_get_guid(second, &secondGuid), DDS_RETCODE_OK);
    // The writer took the second query when a later sample of each goes to the first one alone.
    DAVEServiceRequestChannelCounters counters{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEParticipant_getServiceRequestCounters(
                DDS_DomainParticipant_get_presentation_participantI(writerSide.participant), &counters);
        return counters.received >= 2;
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(writerSide.write(writer, 1, 4));
    ASSERT_TRUE(writerSide.write(writer, 2, 9));
    got = takeAtLeast(reader, 1);
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{1, 4}}));

    // The first query goes: the second gets its place, the history's answer first.
    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, first), DDS_RETCODE_OK);
    got = takeAtLeast(reader, 2);
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{2, 8}, {2, 9}}));
    for (const auto &r : got) {
        EXPECT_TRUE(named(r, secondGuid));
    }
    ASSERT_TRUE(writerSide.write(writer, 1, 5));
    ASSERT_TRUE(writerSide.write(writer, 2, 10));
    got = takeAtLeast(reader, 1);
    EXPECT_EQ(values(got), (std::set<std::pair<int32_t, int32_t>>{{2, 10}}));
    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, second), DDS_RETCODE_OK);
    queried.close(readerSide);
}

/* The writer's participant holds at most remote_topic_query_allocation.max_count remote queries
 * at once: with 1, a second continuous query is refused (counted, nothing of it answered, not
 * even later samples), and once the first is deleted a new query takes the freed place. */
TEST(TopicQueryContinuous, QueriesBeyondTheParticipantsRemoteTopicQueryLimitAreRefused)
{
    const int32_t domain = testDomain();
    Side writerSide(domain, [](DDS_DomainParticipantQos &qos) {
        qos.resource_limits.remote_topic_query_allocation.initial_count = 1;
        qos.resource_limits.remote_topic_query_allocation.max_count = 1;
        qos.resource_limits.remote_topic_query_allocation.incremental_count = 0;
    });
    Side readerSide(domain);
    ASSERT_TRUE(writerSide.ready());
    ASSERT_TRUE(readerSide.ready());
    const QueriedPair queried(writerSide, readerSide, DDS_LENGTH_UNLIMITED);
    ASSERT_TRUE(queried.ready());
    DDS_DataWriter *writer = queried.writer;
    DDS_DataReader *reader = queried.reader;
    DDS_TopicQuery *first = queried.query("id = 1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(values(takeAtLeast(reader, 1)), (std::set<std::pair<int32_t, int32_t>>{{1, 3}}));

    DDS_TopicQuery *second = queried.query("id = 2");
    ASSERT_NE(second, nullptr);
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(writerSide.participant);
    DAVEServiceRequestChannelCounters counters{};
    ASSERT_TRUE(waitUntil([&] {
        DAVEParticipant_getServiceRequestCounters(core, &counters);
        return counters.refused >= 1;
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(writerSide.write(writer, 1, 4));
    ASSERT_TRUE(writerSide.write(writer, 2, 9));
    EXPECT_EQ(values(takeAtLeast(reader, 1)), (std::set<std::pair<int32_t, int32_t>>{{1, 4}}));

    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, second), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, first), DDS_RETCODE_OK);
    DDS_TopicQuery *third = queried.query("id = 2");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(values(takeAtLeast(reader, 2)), (std::set<std::pair<int32_t, int32_t>>{{2, 8}, {2, 9}}));
    ASSERT_EQ(DDS_DataReader_delete_topic_query(reader, third), DDS_RETCODE_OK);
    queried.close(readerSide);
}
