// Topics of a participant: the type registry, the topic factory, topic QoS, listeners and the
// inconsistent-topic status.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/topic/dave_topic.h"
#include "domain/dds_c_domain_participant_record.h"
#include "rtps/rtps_participant.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "test_support.h"
#include "topic_fixture.h"
#include "topic/dds_c_topic_impl.h"

namespace {

using testsupport::LogCapture;
using topictest::TopicFixture;

// Drives topics through their whole life on a live participant: types are registered, topics
// created, found, reconfigured, listed and deleted, and type conflicts reported to listeners.
// Refusals are checked by return value and, where several causes give the same value, by the text
// LogCapture holds. Some tests go below the public calls to internal ones or to the RTPS engine,
// to reach states the public calls do not offer. The log mask, the factory's entity listener and
// the heap block count belong to the whole process, so a test that changes the mask or the
// listener sets it back, and the heap test runs without the fixture's participant.
class TopicTest : public TopicFixture {};

// Warnings are printed (and so captured) while one lives.
class WarningsShown {
public:
    // The mask is global, so the whole former value is kept and only the warning bit is added;
    // levels already on stay on. Nested objects restore correctly because they are destroyed in
    // reverse order.
    WarningsShown() : saved_(DDSLog_g_instrumentationMask) { DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN; }
    ~WarningsShown() { DDSLog_g_instrumentationMask = saved_; }
    // A copy would write the saved mask back a second time, perhaps after someone else had changed
    // it, so copying is ruled out.
    WarningsShown(const WarningsShown &) = delete;
    WarningsShown &operator=(const WarningsShown &) = delete;

private:
    uint32_t saved_;
};

TEST_F(TopicTest, TypeRegistryNamesAndRepeatedRegistrations)
{
    // 255 characters is the longest name accepted and 256 the first refused; the pair pins both
    // sides of the limit.
    const std::string longest(255, 't');
    const std::string tooLong(256, 't');
    struct Case {
        DDS_DomainParticipant *participant;
        const char *name;
        const DAVETypePlugin *plugin;
        DDS_ReturnCode_t expected;
    };
    // The rows run in order on one participant. The first leaves the 255-character name registered
    // for the checks after the loop, and the last two depend on SetUp having registered "Num".
    // Both rows named "X" fail, so that name never enters the registry.
    const Case cases[] = {
            {participant_, longest.c_str(), num_->plugin(), DDS_RETCODE_OK},
            {participant_, tooLong.c_str(), num_->plugin(), DDS_RETCODE_BAD_PARAMETER},
            {participant_, nullptr, num_->plugin(), DDS_RETCODE_BAD_PARAMETER},
            {participant_, "X", nullptr, DDS_RETCODE_BAD_PARAMETER},
            {nullptr, "X", num_->plugin(), DDS_RETCODE_BAD_PARAMETER},
            // The same type again is accepted; another type under a name in use is not.
            {participant_, "Num", num_->plugin(), DDS_RETCODE_OK},
            {participant_, "Num", keyed_->plugin(), DDS_RETCODE_PRECONDITION_NOT_MET},
    };
    for (const Case &c : cases) {
        // The failure text shows only the first eight characters, which keeps the 255-character
        // names short, and it tests for null first because a std::string cannot be built from a
        // null pointer.
        EXPECT_EQ(c.expected, DDS_DomainParticipant_register_type(c.participant, c.name, c.plugin, nullptr))
                << (c.name != nullptr ? std::string(c.name).substr(0, 8) : "(null)");
    }
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, longest.c_str()));
    EXPECT_EQ(num_->typeCode(), DDS_DomainParticipant_get_typecode(participant_, "Num"));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_get_typecode(participant_, "Never"));
    // Unregistering a name that was never registered also answers OK. An OK alone therefore does
    // not show that a type was removed, which is why the end of the test asks is_type_registered
    // as well.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_type(participant_, "Never"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_type(participant_, longest.c_str()));

    // A topic holds its type.
    DDS_Topic *topic = createTopic("Held", "Num");
    ASSERT_NE(nullptr, topic);
    // The refusal must leave the registration untouched. The same call is repeated once the topic
    // is deleted, and then it goes through.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_unregister_type(participant_, "Num"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_type(participant_, "Num"));
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(participant_, "Num"));
}

TEST_F(TopicTest, CreateTopicRefusalsAndWhatATopicTells)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    // A listener with neither data nor callback. It becomes an error only together with a mask
    // that asks for the callback, as one of the rows below does.
    const DDS_TopicListener noCallback = {nullptr, nullptr};
    struct Case {
        DDS_DomainParticipant *participant;
        const char *name;
        const char *type;
        const DDS_TopicQos *qos;
        const DDS_TopicListener *listener;
        DDS_StatusMask mask;
        const char *message;
    };
    // Each row spoils one thing in an otherwise valid call. All of them return null, so the word
    // expected in the log is what tells that the call was refused for the intended reason and not
    // for another.
    const Case refused[] = {
            {nullptr, "A", "Num", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0, "self"},
            {participant_, tooLong.c_str(), "Num", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0, "topic_name"},
            {participant_, nullptr, "Num", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0, "topic_name"},
            {participant_, "A", tooLong.c_str(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0, "type_name"},
            {participant_, "A", "Num", nullptr, nullptr, 0, "qos"},
            {participant_, "A", "Num", &DDS_TOPIC_QOS_DEFAULT, &noCallback, DDS_INCONSISTENT_TOPIC_STATUS,
             "mask mismatch"},
            {participant_, "DCPSParticipant", "Num", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0, "reserved topic name"},
            {participant_, "A", "Unregistered", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0, "type registered"},
    };
    WarningsShown warnings;
    // The capture is made anew for each row, so a message from an earlier refusal cannot satisfy a
    // later one.
    for (const Case &c : refused) {
        LogCapture log;
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_topic(c.participant, c.name, c.type, c.qos, c.listener,
                                                              c.mask))
                << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
    }

    // The counterpart of the refused 256-character name: 255 characters are accepted, and the name
    // reads back in full below.
    DDS_Topic *topic = createTopic(longest.c_str(), "Keyed");
    ASSERT_NE(nullptr, topic);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)));
    EXPECT_EQ(DDS_TOPIC_ENTITY_KIND, DDS_Entity_get_entity_kind(DDS_Topic_as_entity(topic)));
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    EXPECT_STREQ(longest.c_str(), DDS_TopicDescription_get_name(description));
    EXPECT_STREQ("Keyed", DDS_TopicDescription_get_type_name(description));
    EXPECT_EQ(participant_, DDS_TopicDescription_get_participant(description));
    // Starts at zero so that the check for a non-zero kind fails if the call succeeds without
    // writing its output.
    DDS_Long keyKind = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TopicDescription_get_key_kind(description, &keyKind));
    EXPECT_NE(0, keyKind);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TopicDescription_get_key_kind(nullptr, &keyKind));
    EXPECT_EQ(topic, DDS_Topic_narrow(description));
    EXPECT_EQ(topic, DDS_Topic_narrow_from_entity(DDS_Topic_as_entity(topic)));
    // A participant is an entity too, yet it does not narrow to a topic, so the call has to look
    // at the kind of entity and cannot be a bare cast.
    EXPECT_EQ(nullptr, DDS_Topic_narrow_from_entity(DDS_DomainParticipant_as_entity(participant_)));
    EXPECT_EQ(description, DDS_DomainParticipant_lookup_topicdescription(participant_, longest.c_str()));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_topicdescription(participant_, "Missing"));
    DDS_BuiltinTopicKey_t key{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_builtin_topic_key(topic, &key));
    DDS_GUID_t guid;
    DDS_Entity_get_guid(DDS_Topic_as_entity(topic), &guid);
    // The last word of the key is the last four GUID octets, most significant first: octets 01 02
    // 03 04 give 0x01020304. The casts come before the shifts because an octet of 0x80 or more,
    // promoted to int and shifted by 24, would run into the sign bit.
    EXPECT_EQ(key.value[3], (static_cast<DDS_UnsignedLong>(guid.value[12]) << 24) |
                                    (static_cast<DDS_UnsignedLong>(guid.value[13]) << 16) |
                                    (static_cast<DDS_UnsignedLong>(guid.value[14]) << 8) | guid.value[15]);
    // The same name again is refused by the core.
    EXPECT_EQ(nullptr, createTopic(longest.c_str(), "Keyed"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
}

TEST_F(TopicTest, DeleteTopicIsRefusedWhileUsedOrFromAnotherParticipant)
{
    DDS_Topic *topic = createTopic("Used", "Num");
    ASSERT_NE(nullptr, topic);
    // This participant is in the same domain and comes from the same factory, so the refusal below
    // rests only on the topic belonging to the other one.
    DDS_DomainParticipant *other = createParticipant();
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_topic(other, topic));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_delete_topic(participant_, nullptr));

    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    // A user reference blocks deletion until it is dropped. The count goes from 0 to 1 and back,
    // and a second drop at zero is refused, so it cannot go negative.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicDescription_take_user_referenceI(description));
    EXPECT_EQ(1, DDS_TopicDescription_get_user_reference_countI(description));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_topic(participant_, topic));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicDescription_drop_user_referenceI(description));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_TopicDescription_drop_user_referenceI(description));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
    // The fixture deletes only participant_, so a second participant has to be deleted by the test
    // that made it.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, other));
}

TEST_F(TopicTest, FindTopicReturnsATopicCreatedWhileItWaitsAndTimesOutOtherwise)
{
    // The second field is in nanoseconds, so this is 50 ms: short, because the lookups that should
    // fail wait for it. The 30 s below are only an upper bound, since that search ends as soon as
    // the topic exists.
    const DDS_Duration_t shortWait = {0, 50000000};
    const DDS_Duration_t longWait = {30, 0};
    EXPECT_EQ(nullptr, DDS_DomainParticipant_find_topic(participant_, "Later", &shortWait));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_find_topic(participant_, std::string(256, 'x').c_str(), &shortWait));

    std::atomic<DDS_Topic *> found{nullptr};
    std::atomic<bool> started{false};
    // The flag tells only that the thread is running, not that the search has begun. The topic may
    // thus appear before or during the search; both orders must return the same pointer, so the
    // result does not hang on timing.
    std::thread finder([&] {
        started = true;
        found = DDS_DomainParticipant_find_topic(participant_, "Later", &longWait);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
    DDS_Topic *created = createTopic("Later", "Num");
    // Joining before the check of created means that an early return there leaves no thread using
    // these locals by reference.
    finder.join();
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(created, found.load());
    EXPECT_EQ(created, DDS_DomainParticipant_find_topic_w_type_name(participant_, "Later", "Num", &shortWait));
    // The name matches but the type does not, so the topic is passed over and the search ends with
    // null when the 50 ms are up.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_find_topic_w_type_name(participant_, "Later", "Keyed", &shortWait));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, created));

    // A disabled participant finds nothing.
    DDS_DomainParticipant *disabled = createParticipant(false);
    ASSERT_NE(nullptr, disabled);
    // A timeout would return null as well; the logged text is what shows that the disabled state
    // was the cause.
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_find_topic(disabled, "Later", &shortWait));
    EXPECT_TRUE(log.contains("not enabled"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, disabled));
}

TEST_F(TopicTest, TopicQosReadChangeAndRefusals)
{
    DDS_Topic *keyless = createTopic("Keyless", "Num");
    ASSERT_NE(nullptr, keyless);
    DDS_TopicQos qos;
    // The struct must be initialized before get_qos writes into it, and finalized at the end,
    // because it owns sequences such as topic_data.
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(keyless, &qos));
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, qos.reliability.kind);

    // A change of the protocol flag alone is refused before anything else.
    qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_Topic_set_qos(keyless, &qos));
    // Put back at once, since the same struct is applied again further down, where the flag would
    // cause a refusal that has nothing to do with the policies tested there.
    qos.protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;

    // A type without key: max_samples_per_instance must be max_samples or unlimited.
    struct Limits {
        DDS_Long maxSamples;
        DDS_Long perInstance;
        DDS_ReturnCode_t expected;
    };
    // Without a key there is a single instance, so a limit of 10 for each instance contradicts a
    // total of 100. Leaving it unlimited or setting it to the same 100 agrees with the total.
    const Limits limits[] = {{100, 10, DDS_RETCODE_INCONSISTENT_POLICY},
                             {100, DDS_LENGTH_UNLIMITED, DDS_RETCODE_OK},
                             {100, 100, DDS_RETCODE_OK}};
    for (const Limits &l : limits) {
        // Resource limits cannot change once the topic is enabled: a fresh disabled one each time.
        DDS_Boolean needsEnable = DDS_BOOLEAN_FALSE;
        DDS_Topic *topic = DDS_DomainParticipant_create_topic_disabledI(participant_, &needsEnable, "Limits", "Num",
                                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(nullptr, topic);
        DDS_TopicQos changed;
        DDS_TopicQos_initialize(&changed);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(topic, &changed));
        changed.resource_limits.max_samples = l.maxSamples;
        changed.resource_limits.max_samples_per_instance = l.perInstance;
        EXPECT_EQ(l.expected, DDS_Topic_set_qos(topic, &changed)) << l.perInstance;
        DDS_TopicQos_finalize(&changed);
        // Each pass uses the name "Limits" again, and a name in use is refused, so the topic has
        // to go before the next pass.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
    }

    // Mutable policies change on an enabled topic and read back; immutable ones do not.
    qos.lifespan.duration = DDS_Duration_t{7, 0};
    // Length and maximum are both 2, so that the references taken to elements 0 and 1 point at
    // existing octets.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.topic_data.value, 2, 2));
    *DDS_OctetSeq_get_reference(&qos.topic_data.value, 0) = 0xAB;
    *DDS_OctetSeq_get_reference(&qos.topic_data.value, 1) = 0xCD;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_set_qos(keyless, &qos));
    DDS_TopicQos read;
    DDS_TopicQos_initialize(&read);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(keyless, &read));
    EXPECT_EQ(7, read.lifespan.duration.sec);
    ASSERT_EQ(2, DDS_OctetSeq_get_length(&read.topic_data.value));
    EXPECT_EQ(0xCD, DDS_OctetSeq_get(&read.topic_data.value, 1));
    // History is fixed once a topic is enabled. The rest of the struct already equals what the
    // topic has, so depth alone brings the refusal.
    qos.history.depth = 5;
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_Topic_set_qos(keyless, &qos));
    // The topic was created with this same default, so lifespan and topic_data are the only
    // differences, and both may change while it is enabled. The octets read back as an empty
    // sequence, which shows that get_qos replaces the two that read held before.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_set_qos(keyless, &DDS_TOPIC_QOS_DEFAULT));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(keyless, &read));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&read.topic_data.value));

    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Topic_get_qos(nullptr, &read));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Topic_set_qos(keyless, nullptr));
    DDS_TopicQos_finalize(&read);
    DDS_TopicQos_finalize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, keyless));
}

// The factory's after-set-QoS hook of a topic learns every outcome: a refused change of the protocol
// flag reaches it with no cookie (the before hook was not called), an applied change with the
// cookie its before hook returned.
struct TopicQosHookCalls {
    int before = 0;
    int after = 0;
    // Starts at -1 because OK is 0: a hook that never ran must not look like one that reported
    // success.
    DDS_Long result = -1;
    void *cookie = nullptr;
};
// The hooks are lambdas without captures, turned into plain function pointers, so they can reach
// only global state. The test resets it before each set_qos and thereby counts the calls of one
// change at a time.
TopicQosHookCalls g_topicQosHooks;
// Only its address matters: the before hook returns it and the after hook must receive the same
// pointer.
int g_topicQosCookie = 0;

TEST_F(TopicTest, AfterSetQosHookRunsOnARefusedProtocolFlag)
{
    DDS_Topic *topic = createTopic("Hooked", "Num");
    ASSERT_NE(nullptr, topic);
    // The empty braces leave the other slots null, so just the two hooks stored below are
    // installed.
    DDS_EntityListener hooks{};
    // The slots hold pointers of one generic function type. The plus turns the lambda into a
    // function pointer, which the cast needs; the parameters must agree with what the caller of
    // this slot passes, because the cast hides a mismatch from the compiler.
    hooks.contained_hooks[55] = reinterpret_cast<void (*)(void)>(+[](DDS_Topic *, DDS_TopicQos *, DDS_Long *, void *) {
        ++g_topicQosHooks.before;
        return static_cast<void *>(&g_topicQosCookie);
    });
    hooks.contained_hooks[56] = reinterpret_cast<void (*)(void)>(+[](DDS_Topic *, DDS_Long result, void *cookie, void *) {
        ++g_topicQosHooks.after;
        g_topicQosHooks.result = result;
        g_topicQosHooks.cookie = cookie;
    });
    // The listener sits on the factory, yet it takes effect for a topic that was created before it
    // was installed.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks));
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(topic, &qos));

    g_topicQosHooks = {};
    // Inverting the value, rather than writing a fixed one, makes sure it differs from what the
    // topic has.
    qos.protocol.vendor_specific_entity = !qos.protocol.vendor_specific_entity;
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_Topic_set_qos(topic, &qos));
    EXPECT_EQ(0, g_topicQosHooks.before);
    EXPECT_EQ(1, g_topicQosHooks.after);
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, g_topicQosHooks.result);
    EXPECT_EQ(nullptr, g_topicQosHooks.cookie);

    g_topicQosHooks = {};
    // The second inversion restores the original value, so this call changes nothing in effect. It
    // still passes through both hooks, and the cookie goes from one to the other.
    qos.protocol.vendor_specific_entity = !qos.protocol.vendor_specific_entity;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Topic_set_qos(topic, &qos));
    EXPECT_EQ(1, g_topicQosHooks.before);
    EXPECT_EQ(1, g_topicQosHooks.after);
    EXPECT_EQ(DDS_RETCODE_OK, g_topicQosHooks.result);
    EXPECT_EQ(&g_topicQosCookie, g_topicQosHooks.cookie);

    // An empty listener takes the place of the hooks, so that later tests in the same process do
    // not run them.
    DDS_EntityListener none{};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_entity_listener(factory_, &none));
    DDS_TopicQos_finalize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
}

// The data of one of the participant's own topics carries the topic's policies, not only its
// names: what was set at creation reads back through the discovered-topic query.
TEST_F(TopicTest, DiscoveredTopicDataCarriesTheTopicsPolicies)
{
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    // Starts from the participant's defaults and gives the fields different numbers, such as 3 s,
    // 5 s, 7 and 9, so that two policies swapped in the copy would show. Num has no key, so
    // max_samples of 70 is accepted because the limit for each instance is left at its default.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_topic_qos(participant_, &qos));
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos.history.depth = 7;
    qos.deadline.period = DDS_Duration_t{3, 0};
    qos.lifespan.duration = DDS_Duration_t{5, 0};
    qos.transport_priority.value = 9;
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.resource_limits.max_samples = 70;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.topic_data.value, 3, 3));
    // Fills A0, A1, A2. Reading back the last one, together with the length, shows that the whole
    // sequence was carried over.
    for (DDS_Long i = 0; i < 3; ++i) {
        *DDS_OctetSeq_get_reference(&qos.topic_data.value, i) = static_cast<DDS_Octet>(0xA0 + i);
    }
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Described", "Num", &qos, nullptr,
                                                          DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, topic);
    // The query finds a topic by its instance handle, and the handle of a local topic works there
    // as well.
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_Topic_as_entity(topic));

    DDS_TopicBuiltinTopicData data;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&data));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_discovered_topic_data(participant_, &data, &handle));
    EXPECT_STREQ("Described", data.name);
    EXPECT_STREQ("Num", data.type_name);
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, data.durability.kind);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, data.reliability.kind);
    EXPECT_EQ(7, data.history.depth);
    EXPECT_EQ(3, data.deadline.period.sec);
    EXPECT_EQ(5, data.lifespan.duration.sec);
    EXPECT_EQ(9, data.transport_priority.value);
    EXPECT_EQ(DDS_EXCLUSIVE_OWNERSHIP_QOS, data.ownership.kind);
    EXPECT_EQ(70, data.resource_limits.max_samples);
    ASSERT_EQ(3, DDS_OctetSeq_get_length(&data.topic_data.value));
    EXPECT_EQ(0xA2, DDS_OctetSeq_get(&data.topic_data.value, 2));

    // The policy copy on its own: it leaves the key and the names to the caller.
    DAVETopicProperty property;
    DAVETopicProperty_initialize(&property);
    DDS_TopicBuiltinTopicData fresh;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&fresh));
    // A marker in the last word of the key: it must survive the copy, while the policies around it
    // take the defaults of the freshly initialized property.
    fresh.key.value[3] = 0x77;
    EXPECT_EQ(0, DDS_TopicBuiltinTopicData_copy_from_presentation_propertyI(&fresh, &property));
    EXPECT_EQ(0x77u, fresh.key.value[3]);
    EXPECT_STREQ("", fresh.name);
    EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, fresh.durability.kind);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, fresh.reliability.kind);
    EXPECT_EQ(DDS_DURATION_INFINITE_SEC, fresh.deadline.period.sec);
    DDS_TopicBuiltinTopicData_finalize(&fresh);
    DDS_TopicBuiltinTopicData_finalize(&data);
    DDS_TopicQos_finalize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
}

struct Calls {
    std::atomic<int> count{0};
    DDS_InconsistentTopicStatus last{};
    // A plain function pointer cannot carry an object, so the listener's data pointer brings the
    // Calls back in. The status is stored before the count is raised, so a thread that waits on
    // the atomic count may then read last.
    static void on(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *status)
    {
        auto *self = static_cast<Calls *>(data);
        self->last = *status;
        self->count.fetch_add(1);
    }
};

TEST_F(TopicTest, ListenerMaskStatusAndCallsOnDemand)
{
    DDS_Topic *topic = createTopic("Listened", "Num");
    ASSERT_NE(nullptr, topic);
    Calls calls;
    const DDS_TopicListener listener = {&calls, &Calls::on};
    const DDS_TopicListener withoutCallback = {&calls, nullptr};
    // With no listener there is no callback that could be lacking, so even a mask with all bits
    // set is consistent.
    EXPECT_TRUE(DDS_Topic_check_listener_maskI(nullptr, 0xFFFFFFFFu, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_Topic_set_listener(topic, &withoutCallback, DDS_INCONSISTENT_TOPIC_STATUS));
    {
        // The listener refused above is accepted with an empty mask, but it draws one message.
        // Warnings have to be switched on for that message to reach the capture and be counted.
        WarningsShown warnings;
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_Topic_set_listener(topic, &withoutCallback, DDS_STATUS_MASK_NONE));
        EXPECT_EQ(1u, log.count());
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_set_listener(topic, &listener, DDS_INCONSISTENT_TOPIC_STATUS));
    const DDS_TopicListener got = DDS_Topic_get_listener(topic);
    EXPECT_EQ(&calls, got.listener_data);
    EXPECT_EQ(&Calls::on, got.on_inconsistent_topic);

    // The total is 4, of which 2 are new since the last report. The listener should see both
    // numbers, while reads after it find the total unchanged and the change back at 0.
    const DDS_InconsistentTopicStatus set = {4, 2};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_set_inconsistent_topic_statusT(topic, &set));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_call_listenerT(topic, DDS_INCONSISTENT_TOPIC_STATUS));
    // The count is checked without waiting, since the on-demand call runs the listener before it
    // returns.
    EXPECT_EQ(1, calls.count.load());
    EXPECT_EQ(4, calls.last.total_count);
    EXPECT_NE(0u, DDS_Entity_get_status_changes(DDS_Topic_as_entity(topic)) & DDS_INCONSISTENT_TOPIC_STATUS);
    DDS_InconsistentTopicStatus status = DDS_InconsistentTopicStatus_INITIALIZER;
    EXPECT_EQ(2, calls.last.total_count_change);
    // The listener consumed the change count; the status stays flagged changed until it is read.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_inconsistent_topic_status_ex(topic, &status, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(0, status.total_count_change);
    // This ordinary read is the one that lowers the changed flag, as the check after it shows.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_inconsistent_topic_status(topic, &status));
    EXPECT_EQ(4, status.total_count);
    EXPECT_EQ(0, status.total_count_change);
    EXPECT_EQ(0u, DDS_Entity_get_status_changes(DDS_Topic_as_entity(topic)) & DDS_INCONSISTENT_TOPIC_STATUS);

    // Forwarding to a listener without the callback calls nothing.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_set_listener(topic, nullptr, DDS_STATUS_MASK_NONE));
    {
        LogCapture log;
        const DAVEInconsistentTopicStatus core = {1, 1};
        // The listener was removed just before, so there is no callback to forward to. The call
        // must log that and return; the count of 1 checked afterwards shows that the earlier
        // listener was not used.
        DDS_Topic_forwardOnInconsistentTopicI(nullptr, DDS_Topic_get_presentation_topicI(topic), &core, nullptr);
        EXPECT_TRUE(log.contains("user callback not called."));
    }
    EXPECT_EQ(1, calls.count.load());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_InconsistentTopicStatus_initialize(&status));
    // Two null pointers count as equal, while a null and a real status do not.
    EXPECT_TRUE(DDS_InconsistentTopicStatus_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_InconsistentTopicStatus_equals(&status, nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
}

TEST_F(TopicTest, ListingTopicsIntoOwnedAndLoanedSequences)
{
    DDS_Topic *one = createTopic("One", "Num");
    DDS_Topic *two = createTopic("Two", "Num");
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    // An empty sequence that owns its memory: get_topics enlarges it to fit, and finalize releases
    // it. The topics are expected in the order of their creation.
    DDS_TopicSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_topics(participant_, &owned));
    ASSERT_EQ(2, DDS_TopicSeq_get_length(&owned));
    EXPECT_EQ(one, DDS_TopicSeq_get(&owned, 0));
    EXPECT_EQ(two, DDS_TopicSeq_get(&owned, 1));
    DDS_TopicSeq_finalize(&owned);

    DDS_Topic *buffer[1] = {nullptr};
    DDS_TopicSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // A loan of length 0 and maximum 1 cannot grow, and there are two topics. The call reports
    // OUT_OF_RESOURCES but still delivers the one that fits, hence the length of 1.
    ASSERT_TRUE(DDS_TopicSeq_loan_contiguous(&loaned, buffer, 0, 1));
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_DomainParticipant_get_topics(participant_, &loaned));
    EXPECT_EQ(1, DDS_TopicSeq_get_length(&loaned));
    // The storage is an array of this test, so the sequence gives it back instead of freeing it.
    DDS_TopicSeq_unloan(&loaned);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, one));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, two));
}

TEST_F(TopicTest, RecordSizesAndMultiTopics)
{
    // The sizes take the participant's user-object settings record, as every other entity's do.
    const DDS_UserObjectSettings_t none = {0, 0}, spaced = {100, 16}, negative = {-1, 8}, huge = {2147483600, 8},
                                   empty64 = {0, 64}, one64 = {1, 64};
    // The settings give the size and then the alignment of the user object. With no object the
    // total is the bare record, which serves as the base for the sizes below.
    const DDS_Long record = DDS_Topic_calculate_total_sizeI(&none);
    EXPECT_EQ(static_cast<DDS_Long>(sizeof(DDS_TopicImpl)), record);
    // The record is rounded up to the object's alignment and the object's size is added. A record
    // of 200 would give 215 / 16 * 16 = 208, and 308 with the 100 octets.
    EXPECT_EQ((record + 15) / 16 * 16 + 100, DDS_Topic_calculate_total_sizeI(&spaced));
    EXPECT_EQ(-1, DDS_Topic_calculate_total_sizeI(&negative));
    // 2147483600 lies just 47 below the largest 32-bit value, so adding the record would overflow;
    // that is answered with -1, like a negative size.
    EXPECT_EQ(-1, DDS_Topic_calculate_total_sizeI(&huge));
    // An object of size 0 takes no room, so its alignment of 64 is ignored and the record's own 8
    // remains. One octet is enough to make 64 count.
    EXPECT_EQ(8, DDS_Topic_calculate_total_alignmentI(&empty64));
    EXPECT_EQ(64, DDS_Topic_calculate_total_alignmentI(&one64));
    const DDS_Long filtered = DDS_ContentFilteredTopic_calculate_total_sizeI(&none);
    EXPECT_EQ((filtered + 15) / 16 * 16 + 100, DDS_ContentFilteredTopic_calculate_total_sizeI(&spaced));
    EXPECT_EQ(64, DDS_ContentFilteredTopic_calculate_total_alignmentI(&one64));

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_create_multitopic(participant_, "M", "Num", "SELECT", nullptr));
    EXPECT_TRUE(log.contains("unsupported"));
    EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DomainParticipant_delete_multitopic(participant_, nullptr));
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    // The public call refuses multi-topics, so the internal one is used to get an object on which
    // the description calls can be tried.
    DDS_MultiTopic *multi = DDS_MultiTopic_createI(participant_, "Num", "SELECT x", &parameters);
    ASSERT_NE(nullptr, multi);
    // The cast depends on the topic description lying at the very start of the multi-topic record.
    DDS_TopicDescription *head = reinterpret_cast<DDS_TopicDescription *>(multi);
    EXPECT_TRUE(DDS_TopicDescription_is_multitopic(head));
    // Clears the earlier text, so that the searches below see only what the two failing getters
    // log.
    log.clear();
    EXPECT_EQ(nullptr, DDS_TopicDescription_get_name(head));
    EXPECT_EQ(nullptr, DDS_TopicDescription_get_type_name(nullptr));
    EXPECT_TRUE(log.contains("DDS_TopicDescription_get_name:")) << log.joined();
    EXPECT_TRUE(log.contains("DDS_TopicDescription_get_type_name:")) << log.joined();
    EXPECT_EQ(nullptr, DDS_Topic_narrow(head));
    log.clear();
    EXPECT_EQ(nullptr, DDS_MultiTopic_narrow(head));
    EXPECT_TRUE(log.contains("unsupported"));
    EXPECT_STREQ("SELECT x", DDS_MultiTopic_get_subscription_expression(multi));
    // The public delete answers UNSUPPORTED, so the object has to be freed by the internal
    // counterpart of the call that made it.
    DDS_MultiTopicImpl_deleteI(multi);
}

// A participant with topics, content-filtered topics, registered types and filter classes is
// deleted with its contained entities and leaves no heap block behind. No other participant runs
// meanwhile (its threads could allocate while the blocks are counted).
class ParticipantTopicsTest : public TopicFixture {
protected:
    void SetUp() override
    {
        // Must be cleared before the base SetUp runs, because that is where it is read.
        // participant_ then stays null, and TearDown skips the deletion of a participant.
        withParticipant_ = false;
        TopicFixture::SetUp();
    }
};

TEST_F(ParticipantTopicsTest, DeletingAParticipantWithTopicsLeavesNothing)
{
    // A first participant makes what the process keeps once made (workers of this thread, the
    // SQL filter's shared type records, ...).
    DDS_DomainParticipant *first = createParticipant(true, 4);
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(first, "Num", num_->plugin(), nullptr));
    DDS_Topic *firstTopic = DDS_DomainParticipant_create_topic(first, "Numbers", "Num", &DDS_TOPIC_QOS_DEFAULT,
                                                               nullptr, 0);
    ASSERT_NE(nullptr, firstTopic);
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr,
              DDS_DomainParticipant_create_contentfilteredtopic(first, "Sql", firstTopic, "x > 4", &noParameters));
    // The first round takes the same steps with a type, a topic and an SQL filter. What the
    // process keeps after first use therefore exists before the count, and would otherwise look
    // like a leak of the second round.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(first));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, first));
    // Taken once the first participant is entirely gone; the second must bring the count back to
    // exactly this number.
    const std::size_t before = VOXOsapiHeap_getLiveBlockCount(0);
    DDS_DomainParticipant *participant = createParticipant(true, 4);
    ASSERT_NE(nullptr, participant);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(participant, "Num", num_->plugin(), nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, registerThreshold(participant));
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Numbers", "Num", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, 0);
    ASSERT_NE(nullptr, topic);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    // Makes room for one string, which is then set to "3". The threshold class reads it as the
    // value of %0, so the filter "Big" would pass an x of 4 but not of 3.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), "3");
    ASSERT_NE(nullptr, DDS_DomainParticipant_create_contentfilteredtopic_with_filter(participant, "Big", topic,
                                                                                     "x > %0", &parameters,
                                                                                     "threshold"));
    ASSERT_NE(nullptr, DDS_DomainParticipant_create_contentfilteredtopic(participant, "Sql", topic, "x > 4",
                                                                         &parameters));
    // The strings belong to the test. They are released before the final count, or they would show
    // up there as blocks left behind.
    DDS_StringSeq_finalize(&parameters);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
    // Tells two kinds of leak apart: thresholds that were not finalized are counted by the filter
    // class itself, while the heap count covers the library's own blocks.
    EXPECT_EQ(0, topictest::liveCompiles());
    EXPECT_EQ(before, VOXOsapiHeap_getLiveBlockCount(0));
}

}  // namespace

namespace {

// A topic may be made before its participant is enabled. Until then it is disabled, has a nil
// handle and refuses to be enabled by itself; enabling the participant enables the topic along
// with it.
TEST_F(TopicTest, TopicsOfADisabledParticipantAreEnabledWithIt)
{
    DDS_DomainParticipant *disabled = createParticipant(false, 5);
    ASSERT_NE(nullptr, disabled);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(disabled, "Num", num_->plugin(), nullptr));
    DDS_Topic *topic = createTopic("Early", "Num", disabled);
    ASSERT_NE(nullptr, topic);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)));
    const DDS_InstanceHandle_t nil = DDS_Entity_get_instance_handle(DDS_Topic_as_entity(topic));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&nil, &DDS_HANDLE_NIL));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Entity_enable(DDS_Topic_as_entity(topic)));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_DomainParticipant_as_entity(disabled)));
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)));

    // The implicit topics of writers and readers: found when they exist, made (once) otherwise.
    DDS_Boolean created = DDS_BOOLEAN_TRUE;
    DDS_Boolean needsEnable = DDS_BOOLEAN_TRUE;
    // The topic "Early" exists, so it is returned as it is. created went in as TRUE, so finding it
    // FALSE afterwards shows that the call wrote it.
    EXPECT_EQ(topic, DDS_DomainParticipant_check_and_create_topic_if_no_existI(disabled, &created, &needsEnable,
                                                                               "Early", "Num"));
    EXPECT_FALSE(created);
    DDS_Topic *implicit = DDS_DomainParticipant_check_create_and_enable_topic_if_no_existI(disabled, "Late", "Num");
    ASSERT_NE(nullptr, implicit);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(implicit)));
    // A second request for the same name returns the same pointer, so repeated calls do not pile
    // up topics.
    EXPECT_EQ(implicit, DDS_DomainParticipant_check_create_and_enable_topic_if_no_existI(disabled, "Late", "Num"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(disabled));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, disabled));
}

}  // namespace


namespace {

struct ParticipantCalls {
    std::atomic<int> count{0};
    std::atomic<DDS_Entity *> entity{nullptr};
    // Takes an entity and an untyped status, since this is the participant's form of the callback.
    // The entity is stored before the count is raised, so whoever has seen the count may read it.
    static void on(void *data, DDS_Entity *entity, const void *)
    {
        auto *self = static_cast<ParticipantCalls *>(data);
        self->entity = entity;
        self->count.fetch_add(1);
    }
};

// A remote reader on a topic's name with another type is an inconsistent topic: the topic's
// listener hears of it, or the participant's when the topic has none; either way the topic's
// status condition triggers until the status is read.
TEST_F(TopicTest, RemoteEndpointOfAnotherTypeIsReportedToTheTopicOrItsParticipant)
{
    // Both call records are locals that the listeners point to; they stay alive until the
    // participants are deleted at the end of the test.
    ParticipantCalls participantCalls;
    DDS_DomainParticipantListener participantListener{};
    participantListener.topic_listener_data = &participantCalls;
    participantListener.on_inconsistent_topic = &ParticipantCalls::on;
    DDS_DomainParticipant *local = DDS_DomainParticipantFactory_create_participant(
            factory_, 6, &DDS_PARTICIPANT_QOS_DEFAULT, &participantListener, DDS_INCONSISTENT_TOPIC_STATUS);
    // The two participants share domain 6, apart from the fixture's domain 3, so they discover
    // each other.
    DDS_DomainParticipant *remote = createParticipant(true, 6);
    ASSERT_NE(nullptr, local);
    ASSERT_NE(nullptr, remote);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(local, "Num", num_->plugin(), nullptr));
    Calls topicCalls;
    const DDS_TopicListener listener = {&topicCalls, &Calls::on};
    DDS_Topic *square = DDS_DomainParticipant_create_topic(local, "Square", "Num", &DDS_TOPIC_QOS_DEFAULT, &listener,
                                                           DDS_INCONSISTENT_TOPIC_STATUS);
    // Circle gets no listener of its own, unlike Square, so its report has to go up to the
    // participant's listener.
    DDS_Topic *circle = createTopic("Circle", "Num", local);
    ASSERT_NE(nullptr, square);
    ASSERT_NE(nullptr, circle);
    DDS_StatusCondition *circleCondition = DDS_Entity_get_statuscondition(DDS_Topic_as_entity(circle));
    ASSERT_NE(nullptr, circleCondition);
    // A status condition triggers only for the statuses enabled on it. It is still untriggered
    // here, so a later trigger must come from the remote reader.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StatusCondition_set_enabled_statuses(circleCondition, DDS_INCONSISTENT_TOPIC_STATUS));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(circleCondition)));

    // Goes beneath the C calls to the RTPS participant, where a reader needs only a topic name and
    // a type name. The remote side thus needs neither a registered type nor a topic to announce a
    // conflicting one.
    vox::rtps::Participant *engine =
            vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(remote));
    ASSERT_NE(nullptr, engine);
    // The readers are made directly on the engine, so their ids are kept in order to delete them
    // there as well.
    std::vector<vox::rtps::EntityId> ids;
    for (const char *name : {"Square", "Circle"}) {
        vox::rtps::ReaderConfig config;
        config.topicName = name;
        config.typeName = "Other";
        auto reader = engine->createReader(config, nullptr);
        ASSERT_NE(nullptr, reader);
        ids.push_back(reader->guid().entityId);
    }
    // Discovery runs on other threads and takes time, so the test waits up to 20 s for both
    // reports and goes on as soon as they are in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return topicCalls.count.load() >= 1 && participantCalls.count.load() >= 1; },
                                       std::chrono::seconds(20)));
    EXPECT_EQ(1, topicCalls.last.total_count);
    // The participant's listener receives the topic concerned as its entity, not the participant
    // on which it was installed.
    EXPECT_EQ(DDS_Topic_as_entity(circle), participantCalls.entity.load());
    EXPECT_TRUE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(circleCondition)));
    EXPECT_NE(0u, DDS_Entity_get_status_changes(DDS_Topic_as_entity(circle)) & DDS_INCONSISTENT_TOPIC_STATUS);
    DDS_InconsistentTopicStatus status = DDS_InconsistentTopicStatus_INITIALIZER;
    // Reading the status takes back the change, so the condition stops triggering although the
    // total remains 1.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_inconsistent_topic_status(circle, &status));
    EXPECT_EQ(1, status.total_count);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(circleCondition)));

    for (const auto &id : ids) {
        engine->deleteReader(id);
    }
    for (DDS_DomainParticipant *participant : {local, remote}) {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
    }
}

}  // namespace

namespace {

TEST_F(TopicTest, AllowedRepresentationsOfATopicsType)
{
    // A plugin whose members are all zero, and so one without a type code: the participant has to
    // fall back on default representations for its topic.
    DAVETypePlugin bare{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(participant_, "Bare", &bare, nullptr));
    DDS_Topic *untyped = createTopic("Untyped", "Bare");
    DDS_Topic *typed = createTopic("Typed", "Num");
    ASSERT_NE(nullptr, untyped);
    ASSERT_NE(nullptr, typed);
    DDS_UnsignedLong mask = 0;
    DDS_Boolean flat = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_DomainParticipant_get_topic_allowed_data_representation(
            participant_, DDS_Topic_as_topicdescription(untyped), &mask, &flat));
    // The mask has one bit for each representation id: XCDR is 0 and XCDR2 is 2, so 1 + 4 = 5
    // allows both.
    EXPECT_EQ(5u, mask);
    // flat went in as TRUE, so the call must have written FALSE. The next call passes null for it,
    // which is accepted when the answer is not wanted.
    EXPECT_FALSE(flat);
    ASSERT_TRUE(DDS_DomainParticipant_get_topic_allowed_data_representation(
            participant_, DDS_Topic_as_topicdescription(typed), &mask, nullptr));
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // Once the type has a type code, the mask comes from there and not from the fallback.
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(numTc_, &ex), mask);
    EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_topic(participant_, DDS_Topic_as_topicdescription(typed)));
    // Starts at -1, so that the expected 0 can only have been written by the call.
    DDS_Long protection = -1;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_topic_data_protection_kindI(participant_, &protection, "Typed"));
    EXPECT_EQ(0, protection);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, untyped));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, typed));
}

// A representation refusal about a topic names the topic and its type; without a topic it names
// neither.
TEST_F(TopicTest, RepresentationRefusalsNameTheTopicAndItsType)
{
    DDS_Topic *topic = createTopic("Represented", "Num");
    ASSERT_NE(nullptr, topic);
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    const std::string refusal = "DDS_DataRepresentationQosPolicy_is_representation_allowed: "
                                "This type does not allow xcdr2 data representation";
    WarningsShown warnings;
    LogCapture log;
    // Mask 1 has only the XCDR bit, while XCDR2 needs the bit worth 4, so it is refused. The last
    // argument is the level of the message, which is why warnings are switched on above.
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_XCDR2_DATA_REPRESENTATION, 1,
                                                                           description, VOX_LOG_BIT_WARN));
    EXPECT_TRUE(log.contains(refusal + " (topic: 'Represented', type: 'Num')")) << log.joined();

    log.clear();
    DDS_DataRepresentationQosPolicy policy;
    DDS_DataRepresentationQosPolicy_initialize(&policy);
    ASSERT_TRUE(DDS_DataRepresentationQosPolicy_setOneElement(&policy, DDS_XCDR2_DATA_REPRESENTATION));
    // The policy holds XCDR2 alone, which mask 1 does not allow. With the three flags FALSE the
    // answer is still TRUE, so the names of the topic and its type are looked for in the log and
    // not in a refusal.
    EXPECT_TRUE(DDS_DataRepresentationQosPolicy_is_consistentI(&policy, description, 1, DDS_BOOLEAN_FALSE,
                                                               DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains(" (topic: 'Represented', type: 'Num')")) << log.joined();

    log.clear();
    EXPECT_FALSE(DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_XCDR2_DATA_REPRESENTATION, 1, nullptr,
                                                                           VOX_LOG_BIT_WARN));
    // The line break directly after the sentence proves that nothing follows it; searching for the
    // sentence alone would also match a message that names a topic.
    EXPECT_TRUE(log.contains(refusal + "\n")) << log.joined();
    DDS_DataRepresentationQosPolicy_finalize(&policy);
}

}  // namespace
