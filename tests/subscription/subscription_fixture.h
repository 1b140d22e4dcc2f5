// What the subscription tests share: an enabled participant that finds peers on loopback only,
// the keyed type Shape { @key long id; long x; } with the test type plug-in, a topic, a
// subscriber and a reliable keep-all reader on it, and an engine writer in a participant of its
// own that publishes Shape samples, disposes and unregisters to that reader.
#ifndef redevadi_tests_subscription_fixture_h
#define redevadi_tests_subscription_fixture_h

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_participant.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_support.h"
#include "test_type_plugin.h"

namespace subtest {

using testsupport::waitUntil;

// Must match the type code built in SetUp, two 32-bit longs in this order. SetUp asserts that the
// plug-in's sample size equals sizeof(Shape), so a field added here needs a member there.
struct Shape {
    int32_t id;
    int32_t x;
};

// The reader's participant, the engine participant and the writer participant all take their
// domain from here; with different domains they would not discover each other.
inline int32_t testDomain()
{
    return testsupport::processDomain();
}

/* The typed reader's side of the engine: a data sequence as a typed reader keeps it (length,
 * maximum, ownership, a contiguous buffer for copies, the loaned sample-pointer array). */
struct ShapeSeq {
    DDS_Long length = 0;
    DDS_Long maximum = 0;
    // True while the sequence is empty or uses its own buffer; settle() clears it when the samples
    // are on loan.
    DDS_Boolean owned = DDS_BOOLEAN_TRUE;
    std::vector<Shape> buffer;
    // Non-null only while a loan is held, and it decides where at() looks.
    void **loaned = nullptr;

    // Prepares for a read by copy: by the DDS convention an owned sequence with a maximum above
    // zero asks for copies, one with maximum 0 for a loan. reserve(4) gives four zeroed shapes and
    // maximum 4, while length stays as it was until settle() sets it.
    void reserve(DDS_Long n)
    {
        buffer.assign(static_cast<std::size_t>(n), Shape{});
        maximum = n;
    }
    // A loan is an array of pointers, one for each sample, while copies lie side by side in the
    // buffer. There is no range check, so i must be below length.
    const Shape &at(DDS_Long i) const
    {
        return loaned != nullptr ? *static_cast<const Shape *>(loaned[i]) : buffer[static_cast<std::size_t>(i)];
    }
};

// A test calls startWriter() once its readers exist, then publish(), waitForSamples() and
// readOrTake(), and gives loans back with returnLoan() before the fixture deletes the reader.
class SubscriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // The QoS owns strings and sequences, so it must be initialized before the factory
        // defaults are copied into it.
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_), DDS_RETCODE_OK);
        // Without multicast receive addresses, discovery depends on the initial peer set next,
        // which names loopback.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos_.discovery.initial_peers, 1, 1));
        DDS_String_replace(DDS_StringSeq_get_reference(&qos_.discovery.initial_peers, 0), "9@127.0.0.1");
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        participant_ =
                DDS_DomainParticipantFactory_create_participant(factory_, testDomain(), &qos_, nullptr, 0);
        ASSERT_NE(participant_, nullptr);

        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        // The structure starts without members; the two calls to DDS_TypeCode_add_member below add
        // them, with id as the key.
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(typeCode_, "x", 1, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        type_ = std::make_unique<testsupport::TestType>(typeCode_, "Shape");
        ASSERT_TRUE(type_->valid());
        // readOrTake() passes sizeof(Shape) as the element size and at() casts loaned pointers to
        // Shape, so both rely on this equality.
        ASSERT_EQ(type_->sampleSize(), sizeof(Shape));
        // Registration comes before the topic, which refers to the type by its registered name.
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "Shape", type_->plugin(), nullptr),
                  DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, "Square", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                    0);
        ASSERT_NE(topic_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        reader_ = createReader(nullptr, 0);
        ASSERT_NE(reader_, nullptr);
    }

    // Runs in reverse order of use: engine writer, engine participant, DDS participant, plug-in,
    // type code. GoogleTest calls TearDown even after a fatal failure in SetUp, hence the null
    // checks.
    void TearDown() override
    {
        writer_.reset();
        if (engine_ != nullptr) {
            engine_.reset();
        }
        if (participant_ != nullptr) {
            // DDS refuses to delete a participant that still contains entities, so topic,
            // subscriber and readers go first.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        // The plug-in is registered with the participant and was built from the type code, so it
        // goes after the one and before the other.
        type_.reset();
        if (typeCode_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), typeCode_, nullptr);
        }
        DDS_DomainParticipantQos_finalize(&qos_);
    }

    /* A reliable keep-all reader of the topic. */
    DDS_DataReader *createReader(const DDS_DataReaderListener *listener, DDS_StatusMask mask)
    {
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq);
        // Reliable and keep-all together mean that a newer sample of an instance does not replace
        // an older one, so tests can count on each published change.
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(topic_), &rq, listener, mask);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    /* Starts the engine participant and its writer and waits until the reader matched it. */
    void startWriter()
    {
        vox::rtps::ParticipantConfig config;
        config.domainId = testDomain();
        // The engine side mirrors the reader's participant: loopback only, no multicast, the same
        // peer string.
        config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
        config.multicast = false;
        config.initialPeers = {"9@127.0.0.1"};
        config.announcementPeriod = std::chrono::milliseconds(200);
        engine_ = vox::rtps::Participant::create(config);
        ASSERT_NE(engine_, nullptr);
        vox::rtps::WriterConfig wc;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        // Topic and type name must equal those used in SetUp, or the endpoints do not match.
        wc.topicName = "Square";
        wc.typeName = "Shape";
        wc.packWindow = std::chrono::microseconds(0);
        writer_ = engine_->createWriter(wc);
        ASSERT_NE(writer_, nullptr);
        // Every reader of the subscriber matched, so that none misses what is published next.
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &readers), DDS_RETCODE_OK);
        // Counts the readers that exist now, so a test has to create its additional readers before
        // this call. With reader_ and one more, expected is 2. The lower bound of 1 keeps the wait
        // from succeeding at once on an empty list.
        const auto expected = static_cast<std::size_t>(std::max<DDS_Long>(1, DDS_DataReaderSeq_get_length(&readers)));
        DDS_DataReaderSeq_finalize(&readers);
        ASSERT_TRUE(waitUntil([&] { return writer_->matchedReaderCount() >= expected; }));
    }

    /* Publishes one change of instance `id` from the engine writer (with inline QoS when given). */
    void publish(int32_t id, int32_t x, vox::rtps::ChangeKind kind = vox::rtps::ChangeKind::Alive,
                 const vox::rtps::InlineQos *qos = nullptr)
    {
        // The whole sample is serialized for each kind of change, disposals included; the key hash
        // comes from the key member id, so x does not affect which instance is meant.
        Shape sample{id, x};
        std::vector<char> payload;
        // A failed ASSERT leaves only this helper, not the calling test, which goes on unless it
        // checks HasFatalFailure().
        ASSERT_TRUE(type_->serialize(&sample, &payload));
        vox::rtps::KeyHash keyHash{};
        ASSERT_TRUE(type_->keyHash(&sample, keyHash.data()));
        VOXNtpTime now{};
        vox::rtps::WriteOptions options;
        options.qos = qos;
        ASSERT_EQ(writer_->write(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), &keyHash, kind, now,
                                 std::chrono::milliseconds(1000), nullptr, options),
                  VOX_RETCODE_OK);
    }

    /* The untyped engine as a typed reader calls it. */
    DDS_ReturnCode_t readOrTake(ShapeSeq &data, DDS_SampleInfoSeq &infos, bool take, DDS_Long maxSamples = -1,
                                DDS_SampleStateMask s = DDS_ANY_SAMPLE_STATE, DDS_ViewStateMask v = DDS_ANY_VIEW_STATE,
                                DDS_InstanceStateMask i = DDS_ANY_INSTANCE_STATE, DDS_DataReader *reader = nullptr)
    {
        // The call receives the sequence's length, maximum and ownership and reports through
        // isLoan whether it lent samples or copied them; settle() then brings the sequence up to
        // date. A maxSamples of -1 is the DDS value for no limit.
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
                reader != nullptr ? reader : reader_, &isLoan, &received, &count, &infos, data.length, data.maximum,
                data.owned, data.buffer.empty() ? nullptr : data.buffer.data(), sizeof(Shape), maxSamples, s, v, i,
                take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        return settle(rc, isLoan, received, count, data);
    }

    // A loan of 3 samples sets length and maximum to 3 and clears owned; a copy of 3 into a
    // sequence reserved for 5 sets length to 3 and leaves maximum at 5. No data empties the
    // sequence by length alone, and other return codes leave it untouched.
    static DDS_ReturnCode_t settle(DDS_ReturnCode_t rc, DDS_Boolean isLoan, void **received, DDS_Long count,
                                   ShapeSeq &data)
    {
        if (rc == DDS_RETCODE_NO_DATA) {
            data.length = 0;
        } else if (rc == DDS_RETCODE_OK && isLoan) {
            data.loaned = received;
            data.length = count;
            data.maximum = count;
            data.owned = DDS_BOOLEAN_FALSE;
        } else if (rc == DDS_RETCODE_OK) {
            data.length = count;
        }
        return rc;
    }

    // Pass the reader that granted the loan. The sequence returns to its empty, owning state only
    // on success; after a failure it still holds the loan, so a test can inspect it or try again.
    DDS_ReturnCode_t returnLoan(ShapeSeq &data, DDS_SampleInfoSeq &infos, DDS_DataReader *reader = nullptr)
    {
        const DDS_ReturnCode_t rc =
                DDS_DataReader_return_loan_untypedI(reader != nullptr ? reader : reader_, data.loaned, &infos);
        if (rc == DDS_RETCODE_OK) {
            data = ShapeSeq{};
        }
        return rc;
    }

    /* Waits until the reader's cache holds `n` samples (without reading them). */
    bool waitForSamples(DDS_Long n, DDS_DataReader *reader = nullptr)
    {
        DAVEPsReader *core = DDS_DataReader_get_presentation_readerI(reader != nullptr ? reader : reader_);
        ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_);
        // Asks the cache for its status, so sample and view states stay as they are for the read
        // that follows. A failed status call counts as not yet, and more than n samples also
        // satisfy the wait.
        return waitUntil([&] {
            DAVEReaderCacheStatus status{};
            return DAVEPsReader_getDataReaderCacheStatus(core, &status, worker) && status.sampleCount >= n;
        });
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Kept for the whole test because WriterParticipantTest creates its second participant from
    // the same settings.
    DDS_DomainParticipantQos qos_;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_TypeCode *typeCode_ = nullptr;
    std::unique_ptr<testsupport::TestType> type_;
    DDS_Topic *topic_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    // The reader that the helpers use when a test passes none.
    DDS_DataReader *reader_ = nullptr;
    // Null until startWriter(); tests that publish through the API need no engine participant.
    std::unique_ptr<vox::rtps::Participant> engine_;
    std::shared_ptr<vox::rtps::Writer> writer_;
};


/* The reader's participant and a second one that writes through the API: its topic and
 * publisher are made for each test, its entities deleted after it. */
class WriterParticipantTest : public SubscriptionTest {
protected:
    // The base runs first, since the factory, the QoS and the type plug-in used here come from it.
    // No data writer is made; a test creates its own from publisher_ and writerTopic_.
    void SetUp() override
    {
        SubscriptionTest::SetUp();
        writerParticipant_ = DDS_DomainParticipantFactory_create_participant(factory_, testDomain(), &qos_,
                                                                             nullptr, 0);
        ASSERT_NE(writerParticipant_, nullptr);
        // Type registration belongs to a participant, so the shared plug-in is registered a second
        // time here.
        ASSERT_EQ(DDS_DomainParticipant_register_type(writerParticipant_, "Shape", type_->plugin(), nullptr),
                  DDS_RETCODE_OK);
        writerTopic_ = DDS_DomainParticipant_create_topic(writerParticipant_, "Square", "Shape",
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writerTopic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(writerParticipant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
    }

    // The second participant goes before the base teardown, which destroys the plug-in that is
    // registered with it.
    void TearDown() override
    {
        if (writerParticipant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(writerParticipant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, writerParticipant_), DDS_RETCODE_OK);
        }
        SubscriptionTest::TearDown();
    }

    DDS_DomainParticipant *writerParticipant_ = nullptr;
    DDS_Topic *writerTopic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
};

}  // namespace subtest

#endif
