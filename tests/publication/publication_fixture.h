// What the publication tests share: an enabled participant that finds peers on loopback, the
// types they publish (a keyed Shape { @key long id; string<64> color; long x; } and an unkeyed
// Note { string text; }, through the test type plug-in) registered with it, and a topic of each.
#ifndef redevadi_tests_publication_fixture_h
#define redevadi_tests_publication_fixture_h

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <thread>

#include "common/dds_c_domain_participant_globals.h"
#include "redevadi.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "test_support.h"
#include "test_type_plugin.h"

namespace pubtest {

struct Shape {
    int32_t id;
    char *color;
    int32_t x;
};

/* A domain of the test process's own, so that test programs running at once do not meet. */
inline DDS_Long processDomain()
{
    return testsupport::processDomain();
}

class Types {
public:
    Types()
    {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(factory, 64, &ex);
        unbounded_ = DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex);
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG);
        shape_ = DDS_TypeCodeFactory_create_struct_tc(factory, "Shape", &none, &ex);
        DDS_TypeCode_add_member(shape_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(shape_, "color", 1, string_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(shape_, "x", 2, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        note_ = DDS_TypeCodeFactory_create_struct_tc(factory, "Note", &none, &ex);
        DDS_TypeCode_add_member(note_, "text", 0, unbounded_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        shape = std::make_unique<testsupport::TestType>(shape_, "Shape");
        note = std::make_unique<testsupport::TestType>(note_, "Note");
    }
    ~Types()
    {
        shape.reset();
        note.reset();
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeFactory_delete_tc(factory, note_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, shape_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, unbounded_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, string_, nullptr);
    }
    Types(const Types &) = delete;
    Types &operator=(const Types &) = delete;

    Shape *makeShape(int32_t id, const char *color, int32_t x) const
    {
        auto *s = static_cast<Shape *>(shape->createSample());
        if (s != nullptr) {
            s->id = id;
            s->x = x;
            shape->setString(s, "color", color);
        }
        return s;
    }

    std::unique_ptr<testsupport::TestType> shape;
    std::unique_ptr<testsupport::TestType> note;

private:
    DDS_TypeCode *string_ = nullptr;
    DDS_TypeCode *unbounded_ = nullptr;
    DDS_TypeCode *shape_ = nullptr;
    DDS_TypeCode *note_ = nullptr;
};

/* A Shape sample that deletes itself. */
struct ShapeSample {
    ShapeSample(const Types &types, int32_t id, const char *color, int32_t x)
        : types_(types), value(types.makeShape(id, color, x))
    {
    }
    ~ShapeSample() { types_.shape->deleteSample(value); }
    ShapeSample(const ShapeSample &) = delete;
    ShapeSample &operator=(const ShapeSample &) = delete;
    const Types &types_;
    Shape *value;
};

class PublicationTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        // Made once per process on first use: the TypeCode factory and a thread the sanitizers'
        // runtimes start with the first thread made.
        ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
        std::thread([] {}).join();
        types_ = std::make_unique<Types>();
        warmUp();
        // The loaded profiles keep what resolving a builtin profile for a topic builds the first
        // time (per profile and topic name).
        for (const char *profile : {"Generic.StrictReliable", "Generic.BestEffort"}) {
            DDS_PublisherQos publisherQos;
            DDS_PublisherQos_initialize(&publisherQos);
            ASSERT_EQ(DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory_, &publisherQos,
                                                                                  "BuiltinQosLib", profile),
                      DDS_RETCODE_OK);
            DDS_PublisherQos_finalize(&publisherQos);
            for (const char *topic : {"Shapes", "Notes"}) {
                DDS_DataWriterQos writerQos;
                DDS_DataWriterQos_initialize(&writerQos);
                ASSERT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                                  factory_, &writerQos, "BuiltinQosLib", profile, topic),
                          DDS_RETCODE_OK);
                DDS_DataWriterQos_finalize(&writerQos);
            }
        }
        types_.reset();
        HeapCheckedTest::SetUp();
        types_ = std::make_unique<Types>();
        ASSERT_TRUE(types_->shape->valid());
        ASSERT_TRUE(types_->note->valid());
        participant_ = createParticipant();
        ASSERT_NE(participant_, nullptr);
        shapeTopic_ = createTopics(participant_);
        ASSERT_NE(shapeTopic_, nullptr);
        noteTopic_ = DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(participant_, "Notes"));
        ASSERT_NE(noteTopic_, nullptr);
    }

    void TearDown() override
    {
        for (DDS_DomainParticipant *p : {participant_, other_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        types_.reset();
        HeapCheckedTest::TearDown();
    }

    /* A writer's whole life once, before the heap is counted: what the calling thread keeps from
     * its first write on (its per-thread records) is not a block of the test. */
    void warmUp()
    {
        DDS_DomainParticipant *p = createParticipant();
        ASSERT_NE(p, nullptr);
        DDS_Topic *topic = createTopics(p);
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriter *writer =
                DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        Shape *sample = types_->makeShape(1, "WARM", 0);
        EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        types_->shape->deleteSample(sample);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        // A listener called on this thread (a match found while a reader is being created here)
        // keeps its callback record in this thread's worker for as long as the thread lives: the
        // record is made now, before the heap is counted, whichever thread a test's match lands on.
        DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
        ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
        ASSERT_NE(worker, nullptr);
        ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(globals, nullptr, nullptr, 0, DDS_BOOLEAN_FALSE,
                                                                    worker));
        ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(globals, worker));
    }

    /* An enabled participant of the process's domain that looks for peers on loopback. */
    // Makes other_, a participant that does not enable what it creates, with the fixture's
    // topics; gives its Shapes topic (disabled), or NULL.
    DDS_Topic *createNonEnablingParticipant()
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
        other_ = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos, nullptr,
                                                                 DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return other_ != nullptr ? createTopics(other_) : nullptr;
    }

    DDS_DomainParticipant *createParticipant(bool enabled = true)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        DDS_DomainParticipant *p =
                enabled ? DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos, nullptr,
                                                                          DDS_STATUS_MASK_NONE)
                        : DDS_DomainParticipantFactory_create_participant_disabled(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    /* Registers both types and makes the topics "Shapes" and "Notes"; the Shape topic. */
    DDS_Topic *createTopics(DDS_DomainParticipant *p)
    {
        EXPECT_EQ(DDS_DomainParticipant_register_type(p, "Shape", types_->shape->plugin(), nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_register_type(p, "Note", types_->note->plugin(), nullptr), DDS_RETCODE_OK);
        EXPECT_NE(DDS_DomainParticipant_create_topic(p, "Notes", "Note", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                     DDS_STATUS_MASK_NONE),
                  nullptr);
        return DDS_DomainParticipant_create_topic(p, "Shapes", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                  DDS_STATUS_MASK_NONE);
    }

    DDS_Publisher *createPublisher(const DDS_PublisherQos *qos = &DDS_PUBLISHER_QOS_DEFAULT)
    {
        return DDS_DomainParticipant_create_publisher(participant_, qos, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_DataWriter *createWriter(DDS_Publisher *publisher, DDS_Topic *topic,
                                 const DDS_DataWriterQos *qos = &DDS_DATAWRITER_QOS_DEFAULT)
    {
        return DDS_Publisher_create_datawriter(publisher, topic, qos, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::unique_ptr<Types> types_;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_DomainParticipant *other_ = nullptr;
    DDS_Topic *shapeTopic_ = nullptr;
    DDS_Topic *noteTopic_ = nullptr;
};

/* A publisher on the test's participant and a subscriber on a second participant with the
 * topics of its own: a writer and a reader that meet over the participants' transports. */
class TwoParticipantsTest : public PublicationTest {
public:
    void SetUp() override
    {
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
        other_ = createParticipant();
        ASSERT_NE(other_, nullptr);
        otherTopic_ = createTopics(other_);
        ASSERT_NE(otherTopic_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        ASSERT_NE(subscriber_, nullptr);
    }

protected:
    DDS_Publisher *publisher_ = nullptr;
    DDS_Topic *otherTopic_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

/* Writer and publisher QoS records that finalize themselves. */
struct WriterQos {
    DDS_DataWriterQos value;
    WriterQos() { DDS_DataWriterQos_initialize(&value); }
    ~WriterQos() { DDS_DataWriterQos_finalize(&value); }
    WriterQos(const WriterQos &) = delete;
    WriterQos &operator=(const WriterQos &) = delete;
};

struct PublisherQos {
    DDS_PublisherQos value;
    PublisherQos() { DDS_PublisherQos_initialize(&value); }
    ~PublisherQos() { DDS_PublisherQos_finalize(&value); }
    PublisherQos(const PublisherQos &) = delete;
    PublisherQos &operator=(const PublisherQos &) = delete;
};

/* Waits (bounded) until `writer` has at least `count` matched readers. */
inline bool writerMatched(DDS_DataWriter *writer, DDS_Long count = 1)
{
    return testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus s;
        return DDS_DataWriter_get_publication_matched_status(writer, &s) == DDS_RETCODE_OK && s.current_count >= count;
    });
}

/* Waits (bounded) until `writer` and `reader` are matched with each other alone: an endpoint
 * deleted a moment before may still be matched to either until its disposal arrives. */
inline bool paired(DDS_DataWriter *writer, DDS_DataReader *reader)
{
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    const auto only = [](DDS_InstanceHandleSeq &handles, const DDS_InstanceHandle_t &expected) {
        const bool same = DDS_InstanceHandleSeq_get_length(&handles) == 1 &&
                          DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&handles, 0), &expected);
        DDS_InstanceHandleSeq_finalize(&handles);
        return same;
    };
    return testsupport::waitUntil(
            [&] {
                DDS_InstanceHandleSeq subscriptions = DDS_SEQUENCE_INITIALIZER;
                DDS_InstanceHandleSeq publications = DDS_SEQUENCE_INITIALIZER;
                const bool listed =
                        DDS_DataWriter_get_matched_subscriptions(writer, &subscriptions) == DDS_RETCODE_OK &&
                        DDS_DataReader_get_matched_publications(reader, &publications) == DDS_RETCODE_OK;
                const bool readerOnly = only(subscriptions, readerHandle);
                const bool writerOnly = only(publications, writerHandle);
                return listed && readerOnly && writerOnly;
            },
            std::chrono::seconds(30));
}

}  // namespace pubtest

#endif
