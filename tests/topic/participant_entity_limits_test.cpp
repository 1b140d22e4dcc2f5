// The participant's resource limits bound how many entities of each kind it holds: one more
// than max_count is refused and logged, the others keep working, and deleting one makes
// room again.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "topic_fixture.h"

namespace topictest {
namespace {

// Used for the limits, for the size of the array of created entities and for the numbers given to
// the extra ones, so these stay in step when it changes.
constexpr DDS_Long kLimit = 8;

// Creates the i-th entity of a kind (nullptr when refused) and deletes one.
struct EntityKind {
    // Also labels failures and, with its spaces replaced, becomes part of the test's name.
    const char *name;
    // Sets the one allocation limit that bounds this kind; it runs on the QoS before the
    // participant exists.
    std::function<void(DDS_DomainParticipantResourceLimitsQosPolicy &)> limit;
    // The number serves to build a distinct name for kinds that need one; the others ignore it.
    std::function<void *(DDS_DomainParticipant *, DDS_Topic *, int)> create;
    // Receives exactly the pointer that create returned, and has to cast it back to the same type.
    std::function<DDS_ReturnCode_t(DDS_DomainParticipant *, void *)> remove;
};

class ParticipantEntityLimits : public TopicFixture, public ::testing::WithParamInterface<EntityKind> {
protected:
    // Resource limits must be in the QoS when the participant is created, so the fixture is told
    // not to make one. The constructor is the place for this because it runs before SetUp.
    ParticipantEntityLimits() { withParticipant_ = false; }
};

// The initial count is set as well, so that it cannot lie above a small maximum; with 1 the
// participant has to grow its storage up to the limit.
void bound(DDS_AllocationSettings_t &allocation, DDS_Long max)
{
    allocation.initial_count = 1;
    allocation.max_count = max;
}

// For example, prefix "F" and 3 give "F3".
std::string nameOf(const char *prefix, int i) { return std::string(prefix) + std::to_string(i); }

TEST_P(ParticipantEntityLimits, OneMoreThanMaxCountIsRefusedAndADeleteMakesRoom)
{
    // With kLimit = 8 the numbers run as follows: 0 to 7 fill the limit, 8 is refused, number 0 is
    // deleted, 9 takes its place and 10 is refused again.
    const EntityKind &kind = GetParam();
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
    // The defaults are loaded first, so this changes one limit and leaves the rest of the QoS as
    // it was.
    kind.limit(qos.resource_limits);
    participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(nullptr, participant_);
    // No participant was made by the fixture, so the type and the filter class are registered
    // here. Both must exist before the topic and the filtered topics that use them.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(participant_, "Num", num_->plugin(), nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, registerThreshold());
    // The related topic of the filtered topics, the topic of the endpoints.
    DDS_Topic *topic = createTopic("Base", "Num");
    ASSERT_NE(nullptr, topic);

    void *made[kLimit] = {};
    for (int i = 0; i < kLimit; ++i) {
        made[i] = kind.create(participant_, topic, i);
        ASSERT_NE(nullptr, made[i]) << kind.name << " " << i;
    }
    {
        testsupport::LogCapture log;
        // The number has not been used before, so a named kind is refused for the limit and not
        // for a name already taken.
        EXPECT_EQ(nullptr, kind.create(participant_, topic, kLimit)) << kind.name;
        // Each layer the refusal passes names what it could not create.
        EXPECT_TRUE(log.contains("Creation failure")) << kind.name << ":\n" << log.joined();
    }
    // The refused one left nothing behind: a delete makes room for exactly one more.
    ASSERT_EQ(DDS_RETCODE_OK, kind.remove(participant_, made[0])) << kind.name;
    made[0] = kind.create(participant_, topic, kLimit + 1);
    EXPECT_NE(nullptr, made[0]) << kind.name;
    // Shows that the deletion freed one place and no more.
    EXPECT_EQ(nullptr, kind.create(participant_, topic, kLimit + 2)) << kind.name;
}

DDS_Publisher *publisherOf(DDS_DomainParticipant *p)
{
    return DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
}

DDS_Subscriber *subscriberOf(DDS_DomainParticipant *p)
{
    return DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
}

// The writers and readers share one publisher / subscriber, made on first use.
DDS_Publisher *sharedPublisher(DDS_DomainParticipant *p)
{
    // A writer must be deleted through the publisher that created it. Creation and removal both
    // ask here and get the same implicit publisher, which also keeps the writers from using up
    // publishers.
    DDS_Publisher *pub = DDS_DomainParticipant_get_implicit_publisher(p);
    return pub != nullptr ? pub : publisherOf(p);
}

DDS_Subscriber *sharedSubscriber(DDS_DomainParticipant *p)
{
    // Works as for the publisher: readers are created and deleted through the one implicit
    // subscriber.
    DDS_Subscriber *sub = DDS_DomainParticipant_get_implicit_subscriber(p);
    return sub != nullptr ? sub : subscriberOf(p);
}

// Serves the expressions "any" and "x > 1", which refer to no parameters; being const, it can be
// shared by all creations.
const DDS_StringSeq kNoParameters = DDS_SEQUENCE_INITIALIZER;

// The read and query conditions are made on one reader of the topic, made on first use.
DDS_DataReader *sharedReader(DDS_DomainParticipant *p, DDS_Topic *t)
{
    // The reader is found again by the name of its topic, so no pointer has to be kept between
    // calls. Conditions must collect on a single reader, because a new reader each time would
    // never reach a limit counted per reader.
    DDS_Subscriber *sub = sharedSubscriber(p);
    DDS_DataReader *reader = DDS_Subscriber_lookup_datareader(sub, DDS_TopicDescription_get_name(
                                                                           DDS_Topic_as_topicdescription(t)));
    return reader != nullptr ? reader
                             : DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(t),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                                DDS_STATUS_MASK_NONE);
}

DDS_ReturnCode_t deleteCondition(DDS_ReadCondition *condition)
{
    // The reader is taken from the condition itself, so removal needs neither the participant nor
    // the topic.
    return DDS_DataReader_delete_readcondition(DDS_ReadCondition_get_datareader(condition), condition);
}

// Each row gives the name, the limit, the creation and the removal, in the order of the struct's
// fields. The lambdas convert their result to void * so that one test body can handle all kinds.
const EntityKind kKinds[] = {
        {"publisher", [](auto &l) { bound(l.local_publisher_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *, int) -> void * { return publisherOf(p); },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_DomainParticipant_delete_publisher(p, static_cast<DDS_Publisher *>(e));
         }},
        {"subscriber", [](auto &l) { bound(l.local_subscriber_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *, int) -> void * { return subscriberOf(p); },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_DomainParticipant_delete_subscriber(p, static_cast<DDS_Subscriber *>(e));
         }},
        {"writer", [](auto &l) { bound(l.local_writer_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *t, int) -> void * {
             return DDS_Publisher_create_datawriter(sharedPublisher(p), t, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                    DDS_STATUS_MASK_NONE);
         },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_Publisher_delete_datawriter(sharedPublisher(p), static_cast<DDS_DataWriter *>(e));
         }},
        {"reader", [](auto &l) { bound(l.local_reader_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *t, int) -> void * {
             return DDS_Subscriber_create_datareader(sharedSubscriber(p), DDS_Topic_as_topicdescription(t),
                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
         },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_Subscriber_delete_datareader(sharedSubscriber(p), static_cast<DDS_DataReader *>(e));
         }},
        // The related topic "Base" is one of the limit's topics.
        {"topic", [](auto &l) { bound(l.local_topic_allocation, kLimit + 1); },
         [](DDS_DomainParticipant *p, DDS_Topic *, int i) -> void * {
             // Names run from "T0" to "T10" and so cannot collide with "Base", which takes one of
             // the nine places.
             return DDS_DomainParticipant_create_topic(p, nameOf("T", i).c_str(), "Num", &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, DDS_STATUS_MASK_NONE);
         },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_DomainParticipant_delete_topic(p, static_cast<DDS_Topic *>(e));
         }},
        {"content filtered topic", [](auto &l) { bound(l.content_filtered_topic_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *t, int i) -> void * {
             // The name is a temporary that lives until the end of the call, so its c_str() is
             // valid while the topic is being created.
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                     p, nameOf("F", i).c_str(), t, "any", &kNoParameters, "threshold");
         },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_DomainParticipant_delete_contentfilteredtopic(p, static_cast<DDS_ContentFilteredTopic *>(e));
         }},
        // The fixture's "threshold" filter is one of the limit's filters; the builtin ones are not.
        {"content filter", [](auto &l) { bound(l.content_filter_allocation, kLimit + 1); },
         [](DDS_DomainParticipant *p, DDS_Topic *, int i) -> void * {
             const DDS_ContentFilter filter = thresholdFilter();
             // Registration gives a return code and no object, so the number itself stands in for
             // the pointer. One is added because number 0 would otherwise become a null pointer
             // and read as a refusal.
             return DDS_DomainParticipant_register_contentfilter(p, nameOf("C", i).c_str(), &filter) ==
                                    DDS_RETCODE_OK
                            ? reinterpret_cast<void *>(static_cast<std::intptr_t>(i) + 1)
                            : nullptr;
         },
         [](DDS_DomainParticipant *p, void *e) {
             // Undoes the offset added on creation: the value 1 gives 0 again, and so the name
             // "C0".
             const int i = static_cast<int>(reinterpret_cast<std::intptr_t>(e)) - 1;
             return DDS_DomainParticipant_unregister_contentfilter(p, nameOf("C", i).c_str());
         }},
        // Read and query conditions are bounded per reader.
        {"read condition", [](auto &l) { bound(l.read_condition_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *t, int) -> void * {
             return DDS_DataReader_create_readcondition(sharedReader(p, t), DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE);
         },
         [](DDS_DomainParticipant *, void *e) { return deleteCondition(static_cast<DDS_ReadCondition *>(e)); }},
        {"query condition", [](auto &l) { bound(l.query_condition_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *t, int) -> void * {
             // The expression is a constant comparison on "Num", so the empty parameter sequence
             // is enough.
             return DDS_DataReader_create_querycondition(sharedReader(p, t), DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE, "x > 1", &kNoParameters);
         },
         [](DDS_DomainParticipant *, void *e) {
             // Deletion takes a read condition, so the query condition is first converted to that
             // view by the API and not by a cast.
             return deleteCondition(DDS_QueryCondition_as_readcondition(static_cast<DDS_QueryCondition *>(e)));
         }},
        // The builtin flow controllers are not among the limit's.
        {"flow controller", [](auto &l) { bound(l.flow_controller_allocation, kLimit); },
         [](DDS_DomainParticipant *p, DDS_Topic *, int i) -> void * {
             return DDS_DomainParticipant_create_flowcontroller(p, nameOf("FC", i).c_str(),
                                                                &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT);
         },
         [](DDS_DomainParticipant *p, void *e) {
             return DDS_DomainParticipant_delete_flowcontroller(p, static_cast<DDS_FlowController *>(e));
         }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ParticipantEntityLimits, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<EntityKind> &info) {
                             std::string name = info.param.name;
                             // googletest allows only letters, digits and underscores in these
                             // names, so "content filter" becomes "content_filter".
                             for (char &c : name) {
                                 c = c == ' ' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace topictest

namespace topictest {
namespace {

// outstanding_asynchronous_sample_allocation bounds the samples the participant's asynchronous
// writers let go and that are not sent yet, all writers together: on an on-demand flow
// controller nothing goes until it is triggered, so a write beyond the bound waits
// max_blocking_time and fails with TIMEOUT; a trigger that sends one makes room for one more.
struct OutstandingRow {
    const char *name;
    // Goes to max_count unchanged, so it may also be DDS_LENGTH_UNLIMITED.
    DDS_Long max;
    // Whether the third write (the second writer's first) goes.
    bool thirdGoes;
};

class OutstandingAsynchronousSamples : public TopicFixture, public ::testing::WithParamInterface<OutstandingRow> {
protected:
    // The bound belongs to the participant's QoS, so the test creates the participant itself.
    OutstandingAsynchronousSamples() { withParticipant_ = false; }
};

TEST_P(OutstandingAsynchronousSamples, AWriteBeyondTheParticipantsBoundTimesOut)
{
    const OutstandingRow &row = GetParam();
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos));
    bound(qos.resource_limits.outstanding_asynchronous_sample_allocation, row.max);
    participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(nullptr, participant_);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(participant_, "Num", num_->plugin(), nullptr));
    DDS_Topic *topic = createTopic("Outstanding", "Num");
    ASSERT_NE(nullptr, topic);
    // This controller comes with the participant; it is looked up here because the test has to
    // trigger it by hand.
    DDS_FlowController *onDemand =
            DDS_DomainParticipant_lookup_flowcontroller(participant_, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
    ASSERT_NE(nullptr, onDemand);

    DDS_DataWriter *writers[2] = {};
    // Iterating by reference stores each new writer in the array; a plain copy would leave the
    // array's entries null.
    for (DDS_DataWriter *&w : writers) {
        DDS_DataWriterQos wq;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_initialize(&wq));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &wq));
        wq.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        // The QoS owns this string, so the old name is released before a copy of the new one takes
        // its place. Finalizing the QoS later frees that copy.
        DDS_PublishModeQosPolicy_free_name(&wq.publish_mode);
        wq.publish_mode.flow_controller_name = DDS_String_dup(DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // The value is 100,000,000 nanoseconds, or 0.1 seconds, which is how long a write beyond
        // the bound blocks before it times out.
        wq.reliability.max_blocking_time = DDS_Duration_t{0, 100000000};
        // With keep-all history, samples that wait to be sent are not replaced by newer ones, so
        // they go on counting against the bound.
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        w = DDS_DomainParticipant_create_datawriter(participant_, topic, &wq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&wq);
        ASSERT_NE(nullptr, w);
    }
    const auto write = [](DDS_DataWriter *w, int32_t x) {
        Num sample{x};
        return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL);
    };
    // These two writes fill a bound of 2 without any trigger. The third comes from the other
    // writer, which has nothing outstanding of its own, so only a count over the whole participant
    // can stop it.
    ASSERT_EQ(DDS_RETCODE_OK, write(writers[0], 1));
    ASSERT_EQ(DDS_RETCODE_OK, write(writers[0], 2));
    {
        testsupport::LogCapture log;
        const DDS_ReturnCode_t third = write(writers[1], 3);
        EXPECT_EQ(row.thirdGoes ? DDS_RETCODE_OK : DDS_RETCODE_TIMEOUT, third) << row.name;
        if (!row.thirdGoes) {
            // The log has to name the limit, which tells this timeout from one with another cause.
            EXPECT_TRUE(log.contains("outstanding_asynchronous_sample_allocation")) << log.joined();
            // A trigger sends one: its place goes to the next write.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_FlowController_trigger_flow(onDemand));
            // Sending is asynchronous, so the place may not be free the moment the trigger
            // returns. The write is repeated until it succeeds, and each attempt may itself block
            // for up to 0.1 seconds.
            EXPECT_TRUE(testsupport::waitUntil([&] { return write(writers[1], 4) == DDS_RETCODE_OK; }));
        }
    }
    // The refused writes left nothing queued behind: triggers drain what went.
    const DDS_Duration_t noWait{0, 0};
    // Nothing leaves without a trigger, so each pass triggers again before asking. The zero
    // timeout makes the question a mere poll, and both writers must be drained in the same pass.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        (void) DDS_FlowController_trigger_flow(onDemand);
        return DDS_DataWriter_wait_for_asynchronous_publishing(writers[0], &noWait) == DDS_RETCODE_OK &&
               DDS_DataWriter_wait_for_asynchronous_publishing(writers[1], &noWait) == DDS_RETCODE_OK;
    })) << row.name;
}

// The unlimited row is the control: the same three writes all succeed there, so the timeout in the
// other row comes from the bound of 2.
const OutstandingRow kOutstandingRows[] = {
        {"unlimited", DDS_LENGTH_UNLIMITED, true},
        {"two", 2, false},
};

// The row names contain letters only and can be used as test names without replacing anything.
INSTANTIATE_TEST_SUITE_P(Bounds, OutstandingAsynchronousSamples, ::testing::ValuesIn(kOutstandingRows),
                         [](const ::testing::TestParamInfo<OutstandingRow> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topictest
