// Instance-state recovery end to end: a keyed reader whose reliability recovers instance states
// asks each writer it matches for the states of the writer's instances, and applies the answer;
// the subscriber keeps one internal reader of the answers for all its readers, and hands them to
// the application through the reader of DDS_INSTANCE_STATE_TOPIC_NAME.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "dave/request/dave_instance_state.h"
#include "dave/participant/dave_participant.h"
#include "dave/request/dave_topic_query.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "private_network.h"
#include "redevadi.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_support.h"
#include "test_type_plugin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

struct Shape {
    int32_t id;
    int32_t x;
};

int32_t testDomain()
{
    return testsupport::processDomain();
}

/* Sets the loopback interface of the calling thread's network namespace up or down. */
bool setLoopback(bool up)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (up) {
        ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    } else {
        ifr.ifr_flags &= ~IFF_UP;
    }
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return ok;
}

/* One participant with the keyed type Shape { @key long id; long x; } and the topics "Square"
 * and "Circle"; `lease` shortens how long a silent peer is kept. */
class Side {
public:
    explicit Side(int32_t domain, DDS_Long leaseSeconds = 0)
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos_initialize(&qos_);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_);
        DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0);
        DDS_StringSeq_ensure_length(&qos_.discovery.initial_peers, 1, 1);
        DDS_String_replace(DDS_StringSeq_get_reference(&qos_.discovery.initial_peers, 0), "9@127.0.0.1");
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        if (leaseSeconds > 0) {
            qos_.discovery_config.participant_liveliness_lease_duration = {leaseSeconds, 0};
            qos_.discovery_config.participant_liveliness_assert_period = {0, 250000000};
        }
        participant = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos_, nullptr, 0);
        if (participant == nullptr) {
            return;
        }
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(typeCode_, "x", 1, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        type = std::make_unique<testsupport::TestType>(typeCode_, "Shape");
        DDS_DomainParticipant_register_type(participant, "Shape", type->plugin(), nullptr);
        square = DDS_DomainParticipant_create_topic(participant, "Square", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        circle = DDS_DomainParticipant_create_topic(participant, "Circle", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }

    ~Side()
    {
        if (participant != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
        }
        type.reset();
        if (typeCode_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), typeCode_, nullptr);
        }
        DDS_DomainParticipantQos_finalize(&qos_);
    }

    bool ready() const
    {
        return participant != nullptr && square != nullptr && circle != nullptr && type != nullptr && type->valid();
    }

    /* A reliable, volatile, keep-all writer that recovers instance states or not. */
    DDS_DataWriter *createWriter(DDS_Publisher *publisher, bool recover)
    {
        DDS_DataWriterQos wq;
        std::memcpy(&wq, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(wq));
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.reliability.instance_state_consistency_kind =
                recover ? DDS_RECOVER_INSTANCE_STATE_CONSISTENCY : DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        wq.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        wq.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, square, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        return writer;
    }

    DDS_Publisher *createPublisher()
    {
        return DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    }

    DDS_Subscriber *createSubscriber()
    {
        return DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    }

    /* A reliable, keep-all reader of the topic that recovers instance states or not. */
    DDS_DataReader *createReader(DDS_Subscriber *subscriber, DDS_Topic *topic, bool recover)
    {
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.reliability.instance_state_consistency_kind =
                recover ? DDS_RECOVER_INSTANCE_STATE_CONSISTENCY : DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader =
                DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    enum class Op { Write, Dispose, Unregister };

    bool change(DDS_DataWriter *writer, Op op, int32_t id, int32_t x = 0)
    {
        auto *sample = static_cast<Shape *>(type->createSample());
        sample->id = id;
        sample->x = x;
        DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
        switch (op) {
        case Op::Write:
            rc = DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
            break;
        case Op::Dispose:
            rc = DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
            break;
        case Op::Unregister:
            rc = DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample, &DDS_HANDLE_NIL);
            break;
        }
        type->deleteSample(sample);
        return rc == DDS_RETCODE_OK;
    }

    /* The instance state of instance `id` in the reader (0: the reader does not hold it). */
    DDS_InstanceStateKind instanceState(DDS_DataReader *reader, int32_t id)
    {
        Shape key{id, 0};
        const DDS_InstanceHandle_t handle = DDS_DataReader_lookup_instance_untypedI(reader, &key);
        if (!handle.isValid) {
            return static_cast<DDS_InstanceStateKind>(0);
        }
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape),
                DDS_LENGTH_UNLIMITED, &handle, nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE);
        DDS_InstanceStateKind state = static_cast<DDS_InstanceStateKind>(0);
        if (rc == DDS_RETCODE_OK && count > 0) {
            state = DDS_SampleInfoSeq_get_reference(&infos, count - 1)->instance_state;
            DDS_DataReader_return_loan_untypedI(reader, received, &infos);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return state;
    }

    DDS_Long readerCount(DDS_Subscriber *subscriber)
    {
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        DDS_Long n = -1;
        if (DDS_Subscriber_get_all_datareaders(subscriber, &readers) == DDS_RETCODE_OK) {
            n = DDS_DataReaderSeq_get_length(&readers);
        }
        DDS_DataReaderSeq_finalize(&readers);
        return n;
    }

    DAVEInstanceStateCounters counters()
    {
        DAVEInstanceStateCounters c{};
        DAVEParticipant_getInstanceStateCounters(DDS_DomainParticipant_get_presentation_participantI(participant), &c);
        return c;
    }

    std::array<uint8_t, 16> keyHash(int32_t id)
    {
        Shape key{id, 0};
        std::array<uint8_t, 16> hash{};
        type->keyHash(&key, hash.data());
        return hash;
    }

    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *square = nullptr;
    DDS_Topic *circle = nullptr;
    std::unique_ptr<testsupport::TestType> type;

private:
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_;
    DDS_TypeCode *typeCode_ = nullptr;
};

DDS_Long currentMatches(DDS_DataReader *reader)
{
    DDS_SubscriptionMatchedStatus status{};
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                           : -1;
}

DDS_Long currentMatches(DDS_DataWriter *writer)
{
    DDS_PublicationMatchedStatus status{};
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                           : -1;
}

DDS_GUID_t guidOf(DDS_Entity *entity)
{
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    DDS_GUID_from_instance_handle(&guid, &handle);
    return guid;
}

/* The responses the application's instance-state reader holds, taken. */
std::vector<DDS_InstanceStateDataResponse *> takeResponses(DDS_DataReader *reader)
{
    std::vector<DDS_InstanceStateDataResponse *> out;
    DDS_InstanceStateDataResponseSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_InstanceStateDataResponseDataReader *typed = DDS_InstanceStateDataResponseDataReader_narrow(reader);
    if (typed != nullptr && DDS_InstanceStateDataResponseDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                         DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                         DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_InstanceStateDataResponseSeq_get_length(&data); ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                DDS_InstanceStateDataResponse *copy = DDS_InstanceStateDataResponseTypeSupport_create_data();
                DDS_InstanceStateDataResponse_copy(copy, DDS_InstanceStateDataResponseSeq_get_reference(&data, i));
                out.push_back(copy);
            }
        }
        DDS_InstanceStateDataResponseDataReader_return_loan(typed, &data, &infos);
    }
    DDS_InstanceStateDataResponseSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
    return out;
}

std::vector<std::array<uint8_t, 16>> keysOf(DDS_InstanceUpdateDataSeq *list)
{
    std::vector<std::array<uint8_t, 16>> keys;
    for (DDS_Long i = 0; list != nullptr && i < DDS_InstanceUpdateDataSeq_get_length(list); ++i) {
        const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(list, i);
        std::array<uint8_t, 16> key{};
        if (u->key_hash != nullptr) {
            std::memcpy(key.data(), *u->key_hash, 16);
        }
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

/* The reader and the writer lose each other (the network goes down for longer than the lease);
 * meanwhile the writer disposes instance 2 and unregisters instance 3. Once the network is back,
 * the recovering reader learns the disposal from the writer's answer: instance 2 becomes
 * NOT_ALIVE_DISPOSED. A reader that does not recover keeps it NOT_ALIVE_NO_WRITERS, since the
 * volatile writer does not send the disposal again. */
TEST(InstanceStateRecovery, AReaderThatLostItsWriterLearnsTheDisposalMadeMeanwhile)
{
    bool passed = false;
    const bool ran = testsupport::runInPrivateNetwork([&] {
        const int32_t domain = testDomain();
        auto writerSide = std::make_unique<Side>(domain, 2);
        auto readerSide = std::make_unique<Side>(domain, 2);
        ASSERT_TRUE(writerSide->ready());
        ASSERT_TRUE(readerSide->ready());
        DDS_DataWriter *writer = writerSide->createWriter(writerSide->createPublisher(), true);
        ASSERT_NE(writer, nullptr);
        DDS_Subscriber *subscriber = readerSide->createSubscriber();
        DDS_DataReader *recovering = readerSide->createReader(subscriber, readerSide->square, true);
        DDS_DataReader *plain = readerSide->createReader(readerSide->createSubscriber(), readerSide->square, false);
        ASSERT_NE(recovering, nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_TRUE(waitUntil([&] { return currentMatches(writer) == 2; }, 20s));
        for (int32_t id = 1; id <= 3; ++id) {
            ASSERT_TRUE(writerSide->change(writer, Side::Op::Write, id, 10 * id));
        }
        for (DDS_DataReader *reader : {recovering, plain}) {
            ASSERT_TRUE(waitUntil([&] { return readerSide->instanceState(reader, 3) == DDS_ALIVE_INSTANCE_STATE; },
                                  20s));
        }

        ASSERT_TRUE(setLoopback(false));
        ASSERT_TRUE(waitUntil([&] { return currentMatches(writer) == 0 && currentMatches(recovering) == 0; }, 30s));
        EXPECT_EQ(readerSide->instanceState(recovering, 2), DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        ASSERT_TRUE(writerSide->change(writer, Side::Op::Dispose, 2));
        ASSERT_TRUE(writerSide->change(writer, Side::Op::Unregister, 3));
        const uint64_t changedBefore = readerSide->counters().instancesChanged;
        ASSERT_TRUE(setLoopback(true));

        ASSERT_TRUE(waitUntil(
                [&] { return readerSide->instanceState(recovering, 2) == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE; },
                30s))
                << "recovering reader still sees instance 2 as " << readerSide->instanceState(recovering, 2);
        // The answer is counted once it has been applied: the new state can show first.
        EXPECT_TRUE(waitUntil([&] { return readerSide->counters().instancesChanged > changedBefore; }, 30s));
        EXPECT_GE(writerSide->counters().responsesSent, 1u);
        // Instance 1 came back with nothing new: still without writers; instance 3 the same.
        EXPECT_EQ(readerSide->instanceState(recovering, 3), DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        ASSERT_TRUE(waitUntil([&] { return currentMatches(plain) == 1; }, 30s));
        EXPECT_EQ(readerSide->instanceState(plain, 2), DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        passed = true;
    });
    if (!ran) {
        GTEST_SKIP() << "no network namespaces here";
    }
    EXPECT_TRUE(passed);
}

/* A reader made after a volatile writer wrote instance 1, disposed instance 2 and unregistered
 * instance 3 receives none of that as data, but its subscriber's instance-state reader (looked up
 * through DDS_INSTANCE_STATE_TOPIC_NAME) receives the writer's answer naming the reader: 1 alive,
 * 2 disposed, 3 unregistered. Answers that do not hold are refused and counted: one from a
 * participant other than the writer's, one about a writer the reader is not matched with, and a
 * malformed request. */
TEST(InstanceStateRecovery, ALateReaderOfAVolatileWriterGetsTheWritersInstanceStates)
{
    const int32_t domain = testDomain();
    Side writerSide(domain);
    Side readerSide(domain);
    ASSERT_TRUE(writerSide.ready());
    ASSERT_TRUE(readerSide.ready());
    DDS_DataWriter *writer = writerSide.createWriter(writerSide.createPublisher(), true);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writerSide.change(writer, Side::Op::Write, 1, 10));
    ASSERT_TRUE(writerSide.change(writer, Side::Op::Write, 2, 20));
    ASSERT_TRUE(writerSide.change(writer, Side::Op::Write, 3, 30));
    ASSERT_TRUE(writerSide.change(writer, Side::Op::Dispose, 2));
    ASSERT_TRUE(writerSide.change(writer, Side::Op::Unregister, 3));

    // A recovering reader of another topic gives the subscriber its instance-state reader, so
    // that the application's reader of the answers exists before the late reader is made.
    DDS_Subscriber *subscriber = readerSide.createSubscriber();
    ASSERT_NE(readerSide.createReader(subscriber, readerSide.circle, true), nullptr);
    DDS_DataReader *answers = DDS_Subscriber_lookup_datareader(subscriber, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(answers, nullptr);
    DDS_DataReader *late = readerSide.createReader(subscriber, readerSide.square, true);
    ASSERT_NE(late, nullptr);

    std::vector<DDS_InstanceStateDataResponse *> got;
    ASSERT_TRUE(waitUntil(
            [&] {
                auto more = takeResponses(answers);
                got.insert(got.end(), more.begin(), more.end());
                return !got.empty();
            },
            30s));
    ASSERT_EQ(got.size(), 1u);
    DDS_InstanceStateDataResponse *response = got.front();
    const DDS_GUID_t writerGuid = guidOf(DDS_DataWriter_as_entity(writer));
    const DDS_GUID_t readerGuid = guidOf(DDS_DataReader_as_entity(late));
    EXPECT_EQ(std::memcmp(response->writer_guid.value, writerGuid.value, 16), 0);
    EXPECT_EQ(std::memcmp(response->reader_guid.value, readerGuid.value, 16), 0);
    EXPECT_TRUE(response->complete_snapshot);
    using Keys = std::vector<std::array<uint8_t, 16>>;
    EXPECT_EQ(keysOf(response->alive_instances), Keys{writerSide.keyHash(1)});
    EXPECT_EQ(keysOf(response->disposed_instances), Keys{writerSide.keyHash(2)});
    EXPECT_EQ(keysOf(response->unregistered_instances), Keys{writerSide.keyHash(3)});
    for (DDS_InstanceStateDataResponse *r : got) {
        DDS_InstanceStateDataResponseTypeSupport_delete_data(r);
    }
    // The late reader never held the instances: the answer changes none of it.
    EXPECT_EQ(readerSide.instanceState(late, 2), 0);

    // Refused answers: nothing of them is applied, each is counted.
    DAVEPsService *service =
            DAVEParticipant_getService(DDS_DomainParticipant_get_presentation_participantI(readerSide.participant));
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(readerSide.participant);
    DAVEInstanceUpdate disposal{};
    disposal.hasKeyHash = VOX_TRUE;
    const auto key1 = writerSide.keyHash(1);
    std::memcpy(disposal.keyHash, key1.data(), 16);
    DAVEInstanceStateResponseView view{};
    view.present[1] = VOX_TRUE;
    view.count[1] = 1;
    view.entries[1] = &disposal;
    DAVEGuid reader{};
    DAVEGuid source{};
    DAVEGuid stranger{};
    DDS_GUID_copy_to_pres_guid(&readerGuid, &reader);
    DDS_GUID_copy_to_pres_guid(&writerGuid, &source);
    stranger = source;
    stranger.value[0] ^= 0x5a5a5a5au;  // another participant's prefix
    testsupport::LogCapture log;
    const DAVEInstanceStateCounters before = readerSide.counters();
    DAVEGuid writerCore{};
    DDS_GUID_copy_to_pres_guid(&writerGuid, &writerCore);
    EXPECT_FALSE(DAVEPsService_dispatchInstanceStateResponse(service, &view, &reader, &writerCore, &stranger, worker));
    EXPECT_FALSE(DAVEPsService_dispatchInstanceStateResponse(service, &view, &reader, &stranger, &stranger, worker));
    EXPECT_EQ(readerSide.counters().responsesRefused, before.responsesRefused + 2);
    EXPECT_EQ(readerSide.counters().instancesChanged, before.instancesChanged);
    EXPECT_TRUE(log.contains("from another participant than the writer's"));
    EXPECT_TRUE(log.contains("about a writer the reader is not matched with"));

    // A request whose body is not a request is refused by the participant that receives it.
    const uint8_t body[10] = {0, 1, 0, 0, 1, 2, 3, 4, 5, 6};
    const uint8_t instance[16] = {1, 2, 3};
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    const uint64_t refusedBefore = writerSide.counters().requestsRefused;
    ASSERT_TRUE(DAVEParticipant_writeServiceRequest(DDS_DomainParticipant_get_presentation_participantI(
                                                            readerSide.participant),
                                                    &reason, DAVE_INSTANCE_STATE_SERVICE_ID, instance, body,
                                                    sizeof(body), readerGuid.value, nullptr, worker));
    EXPECT_TRUE(waitUntil([&] { return writerSide.counters().requestsRefused > refusedBefore; }, 20s));
    EXPECT_TRUE(log.contains("malformed instance state request"));
}

/* Two recovering readers of a subscriber share one internal instance-state reader; a reader that
 * does not recover, and one of a subscriber without recovering readers, make none. Looking up
 * DDS_INSTANCE_STATE_TOPIC_NAME finds nothing (and makes nothing) before, and the same
 * application reader of the answers every time after. */
TEST(InstanceStateReaders, RecoveringReadersOfASubscriberShareOneInternalReader)
{
    Side side(testDomain());
    ASSERT_TRUE(side.ready());
    DDS_Subscriber *subscriber = side.createSubscriber();
    ASSERT_NE(side.createReader(subscriber, side.square, false), nullptr);
    EXPECT_EQ(DDS_Subscriber_getInstanceStateReaderI(subscriber, DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber, DDS_INSTANCE_STATE_TOPIC_NAME), nullptr);
    EXPECT_EQ(side.readerCount(subscriber), 1);

    ASSERT_NE(side.createReader(subscriber, side.square, true), nullptr);
    ASSERT_NE(side.createReader(subscriber, side.circle, true), nullptr);
    DDS_DataReader *internal = DDS_Subscriber_getInstanceStateReaderI(subscriber, DDS_BOOLEAN_FALSE);
    ASSERT_NE(internal, nullptr);
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_DataReader_get_topicdescription(internal)),
                 "DAVEInstanceStateDataResponse");
    // Its object id is its subscriber's key with the group reader kind 0x8D.
    {
        const DDS_GUID_t group = guidOf(DDS_Subscriber_as_entity(subscriber));
        const DDS_GUID_t own = guidOf(DDS_DataReader_as_entity(internal));
        EXPECT_EQ(std::memcmp(own.value, group.value, 15), 0);
        EXPECT_EQ(own.value[15], 0x8D);
    }
    EXPECT_EQ(side.readerCount(subscriber), 4);  // three of the application's and one internal

    DDS_DataReader *answers = DDS_Subscriber_lookup_datareader(subscriber, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(answers, nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber, DDS_INSTANCE_STATE_TOPIC_NAME), answers);
    EXPECT_EQ(DDS_Subscriber_getInstanceStateUserReader(subscriber), answers);
    EXPECT_NE(DDS_InstanceStateDataResponseDataReader_narrow(answers), nullptr);

    DDS_Subscriber *other = side.createSubscriber();
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(other, DDS_INSTANCE_STATE_TOPIC_NAME), nullptr);
    EXPECT_EQ(side.readerCount(other), 0);
    // A recovering reader of an unkeyed topic has no instances: it is made with a warning, and
    // its subscriber makes no instance-state reader.
    DDS_Topic *text = DDS_DomainParticipant_create_topic(side.participant, "Text", DDS_StringTYPENAME,
                                                         &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(text, nullptr);
    {
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
        testsupport::LogCapture log;
        ASSERT_NE(side.createReader(other, text, true), nullptr);
        EXPECT_TRUE(log.contains("instanceStateConsistencyKind is configured as 'RECOVER_INSTANCE_STATE_CONSISTENCY' "
                                 "but the DataReader is unkeyed and therefore does not use instances. Not creating "
                                 "instance state datareader."));
    }
    EXPECT_EQ(DDS_Subscriber_getInstanceStateReaderI(other, DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_EQ(side.readerCount(other), 1);

    // While the application's readers remain the subscriber stays, with what serves them; then it
    // goes with its instance-state readers.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(side.participant, subscriber), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Subscriber_getInstanceStateReaderI(subscriber, DDS_BOOLEAN_FALSE), internal);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(side.participant, subscriber), DDS_RETCODE_OK);
}

/* A publisher makes one instance-state writer for its keyed writers that recover instance
 * states, none for the others, and deletes it with itself. */
TEST(InstanceStateWriters, KeyedRecoveringWritersOfAPublisherShareOneInstanceStateWriter)
{
    Side side(testDomain());
    ASSERT_TRUE(side.ready());
    DDS_Publisher *publisher = side.createPublisher();
    ASSERT_NE(side.createWriter(publisher, false), nullptr);
    EXPECT_EQ(DDS_Publisher_getInstanceStateWriterI(publisher, DDS_BOOLEAN_FALSE), nullptr);
    ASSERT_NE(side.createWriter(publisher, true), nullptr);
    DDS_DataWriter *internal = DDS_Publisher_getInstanceStateWriterI(publisher, DDS_BOOLEAN_FALSE);
    ASSERT_NE(internal, nullptr);
    ASSERT_NE(side.createWriter(publisher, true), nullptr);
    EXPECT_EQ(DDS_Publisher_getInstanceStateWriterI(publisher, DDS_BOOLEAN_FALSE), internal);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(side.participant, publisher), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Publisher_getInstanceStateWriterI(publisher, DDS_BOOLEAN_FALSE), internal);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(side.participant, publisher), DDS_RETCODE_OK);

    // The instance-state writer publishes asynchronously: a publisher that disables asynchronous
    // write refuses it, and with it the recovering writer, leaving nothing behind; a writer that
    // does not recover is still made there.
    DDS_PublisherQos pq {};
    ASSERT_EQ(DDS_PublisherQos_initialize(&pq), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(side.participant, &pq), DDS_RETCODE_OK);
    pq.asynchronous_publisher.disable_asynchronous_write = DDS_BOOLEAN_TRUE;
    DDS_Publisher *synchronous = DDS_DomainParticipant_create_publisher(side.participant, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    ASSERT_NE(synchronous, nullptr);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(side.createWriter(synchronous, true), nullptr);
        EXPECT_TRUE(log.contains("publish_mode"));
    }
    EXPECT_EQ(DDS_Publisher_getInstanceStateWriterI(synchronous, DDS_BOOLEAN_FALSE), nullptr);
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Publisher_get_all_datawriters(synchronous, &writers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&writers), 0);
    DDS_DataWriterSeq_finalize(&writers);
    EXPECT_NE(side.createWriter(synchronous, false), nullptr);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(synchronous), DDS_RETCODE_OK);
}

/* The protected variants need a participant whose security protects the instance-state channel:
 * without security they are refused with the trust-configuration message. */
TEST(InstanceStateReaders, TheProtectedVariantsWithoutSecurityAreRefused)
{
    Side side(testDomain());
    ASSERT_TRUE(side.ready());
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(side.participant);
    DDS_Subscriber *subscriber = side.createSubscriber();
    DDS_Publisher *publisher = side.createPublisher();
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_Subscriber_assertInstanceStateReader(subscriber, DDS_BOOLEAN_TRUE, worker));
    EXPECT_TRUE(log.contains("Invalid trust configuration. Instance state consistency channel is not protected, "
                             "but the local DataReader is"));
    EXPECT_FALSE(DDS_Publisher_assertInstanceStateWriter(publisher, DDS_BOOLEAN_TRUE, worker));
    EXPECT_TRUE(log.contains("Invalid trust configuration. Instance state consistency channel is not protected, "
                             "but the local DataWriter is"));
    EXPECT_EQ(DDS_Subscriber_getInstanceStateReaderI(subscriber, DDS_BOOLEAN_TRUE), nullptr);
    EXPECT_EQ(DDS_Publisher_getInstanceStateWriterI(publisher, DDS_BOOLEAN_TRUE), nullptr);
    EXPECT_EQ(side.readerCount(subscriber), 0);
}
