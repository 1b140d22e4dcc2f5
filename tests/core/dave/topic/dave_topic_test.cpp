// Topics, content-filtered topics and content-filter types of the presentation layer's
// participant.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dave/common/dave_content_filter.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/topic/dave_topic.h"
#include "dave/type/dave_type_plugin.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"
#include "zizo/zizo_worker.h"

namespace {

// A plain filter class: parameter 0 is a threshold, a sample (an int32_t) passes when it is
// above it. Counts the compile data alive so that the tests see every one finalized.
std::atomic<int> g_liveCompiles{0};

// Accepts only the expression "x > %0" with one decimal parameter and returns the threshold in an
// int32_t of its own, which thresholdEvaluate() reads and thresholdFinalize() frees. A refusal
// sets *failure to 2 and returns null before anything is allocated or counted, so g_liveCompiles
// matches the blocks that exist.
void *thresholdCompile(void *, void *, const char *expression, const char *const *parameters, int32_t count,
                       const void *, const char *, void *previous, int32_t *failure)
{
    // A change of parameters has to arrive as a fresh compile too, with no earlier data handed
    // over.
    EXPECT_EQ(nullptr, previous);
    if (std::strcmp(expression, "x > %0") != 0 || count != 1) {
        *failure = 2;
        return nullptr;
    }
    char *end = nullptr;
    const long threshold = std::strtol(parameters[0], &end, 10);
    // "ten" fails because strtol() consumes nothing, and "10a" because it stops before the end of
    // the string.
    if (end == parameters[0] || *end != '\0') {
        *failure = 2;
        return nullptr;
    }
    *failure = 0;
    // Goes up only on success and down in thresholdFinalize(), so a missed finalize leaves the
    // count above 0 at the end of the test.
    g_liveCompiles.fetch_add(1);
    return new int32_t(static_cast<int32_t>(threshold));
}

// The comparison is strict: with threshold 10, a sample of 10 is dropped and 11 passes.
VOXBoolean thresholdEvaluate(void *, void *, void *compileData, const void *sample, const DAVEFilterSampleInfo *)
{
    return *static_cast<const int32_t *>(sample) > *static_cast<int32_t *>(compileData) ? VOX_TRUE : VOX_FALSE;
}

void thresholdFinalize(void *, void *, void *compileData)
{
    g_liveCompiles.fetch_sub(1);
    delete static_cast<int32_t *>(compileData);
}

// Members not set here stay zero, the evaluation of serialized samples among them. `data` is not
// used by the filter; it lets a test check that the same pointer comes back from a lookup and on
// unregistering.
DAVEContentFilterType thresholdType(void *data = nullptr)
{
    DAVEContentFilterType type{};
    type.compile = &thresholdCompile;
    type.evaluate = &thresholdEvaluate;
    type.finalize = &thresholdFinalize;
    type.filterTypeData = data;
    return type;
}

// Collects the user object handed to each hook call. The hook's first argument is the log itself,
// and the vector has no lock, which suits a hook that runs inside the destroying call on the
// test's own thread.
struct FinalizeLog {
    std::vector<void *> records;
    static void hook(void *data, void *record, void *) { static_cast<FinalizeLog *>(data)->records.push_back(record); }
};

// Must outlive the topic it listens to, because the listener holds its address.
struct InconsistentLog {
    std::atomic<int> calls{0};
    std::atomic<int> lastTotal{0};
    static void on(void *param, DAVETopic *, const DAVEInconsistentTopicStatus *status, ZIZOWorker *)
    {
        auto *self = static_cast<InconsistentLog *>(param);
        // The total is stored before the call is counted, so a test that has waited for `calls`
        // reads the total that belongs to it.
        self->lastTotal = status->totalCount;
        self->calls.fetch_add(1);
    }
};

// Each test starts with participant a_, which is not enabled yet, and with type "T" registered on
// it. A test that needs a second participant puts it into b_. TearDown() expects both to be
// deletable, and a participant that still has a topic refuses that, so each test has to destroy
// its topics itself.
class TopicTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The TypeCode factory is made once per process: not a block of this test.
        DDS_TypeCodeFactory_get_instance();
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "dave-topic-test");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        a_ = create(1);
        ASSERT_NE(nullptr, a_);
        ASSERT_TRUE(DAVEParticipant_registerType(a_, nullptr, &plugin_, "T", nullptr, worker_));
        DAVETopicProperty_initialize(&property_);
        // The counter is shared by the whole process, so each test starts it from zero.
        g_liveCompiles = 0;
    }

    void TearDown() override
    {
        for (DAVEParticipant *participant : {a_, b_}) {
            // b_ is null in tests that did not create it, and a_ is when SetUp() failed early.
            if (participant != nullptr) {
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                DAVEParticipant_preShutdownWakeup(participant, &reason, worker_);
                EXPECT_TRUE(DAVEParticipant_shutdown(participant, &reason, worker_));
                // Also fails when a test has left a topic behind.
                EXPECT_TRUE(DAVEParticipant_delete(participant, &reason, worker_)) << std::hex << reason;
            }
        }
        ZIZOWorkerFactory_delete(factory_);
        // Checked once the participants are gone, when nothing is left that could still hold
        // compile data.
        EXPECT_EQ(0, g_liveCompiles.load());
        HeapCheckedTest::TearDown();
    }

    // Leaves the participant disabled. Tests that depend on discovery or on an enabled topic
    // enable it themselves.
    DAVEParticipant *create(uint32_t instance, const DAVEPresentationEntityFinalizeHooks *hooks = nullptr)
    {
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        property.topicUserObjectSize = 64;
        // The finalize hook test checks the address of a topic's user object against this
        // alignment of 16.
        property.topicUserObjectAlignment = 16;
        property.contentFilteredTopicUserObjectSize = 32;
        property.contentFilteredTopicUserObjectAlignment = 8;
        DAVEParticipantSettings settings;
        DAVEParticipantSettings_initialize(&settings);
        // The same for a_ and b_, since endpoints are matched only within one domain.
        settings.domainId = 12;
        // Only two names exist: instance 1 gets the first and any other number the second, so a
        // test can have no more than two participants.
        std::strcpy(settings.threadParticipantId, instance == 1 ? "tA001" : "tB002");
        settings.multicastReceiveAddressCount = 0;
        settings.initialPeerCount = 1;
        settings.initialPeers[0] = "9@127.0.0.1";
        settings.announcementPeriod = VOXNtpTime{0, 0x33333333u};  // 200 ms
        const DAVEGuidPrefix prefix{0x0A0B0C0Du, 0x11223344u, instance};
        return DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, hooks, &property, &settings, nullptr, 0, nullptr, nullptr, nullptr,
                                   nullptr, worker_);
    }

    // The topic takes its policies from property_, so a test that wants others changes property_
    // before the call. A caller that does not care about the reason can leave it out, and a local
    // variable receives it.
    DAVETopic *newTopic(const char *name, const char *type = "T", DAVEReturnCode_t *reason = nullptr,
                        const DAVETopicListener *listener = nullptr, uint32_t mask = 0)
    {
        DAVEReturnCode_t local = DAVE_RETCODE_OK;
        return DAVEParticipant_createTopic(a_, reason != nullptr ? reason : &local, nullptr, name, type, 0,
                                           &property_, listener, mask, worker_);
    }

    // The expression is fixed and only the threshold varies. The parameter array lives just for
    // this call, so the filtered topic has to keep a copy.
    DAVEContentFilteredTopic *newFiltered(const char *name, DAVETopic *related, const char *threshold,
                                          DAVEReturnCode_t *reason = nullptr, const char *className = "threshold")
    {
        DAVEReturnCode_t local = DAVE_RETCODE_OK;
        const char *parameters[] = {threshold};
        return DAVEParticipant_createContentFilteredTopic(a_, reason != nullptr ? reason : &local, name, related,
                                                          "x > %0", parameters, 1, className, nullptr, worker_);
    }

    // For topics of a_ only; a topic created on b_ has to be destroyed through b_.
    void destroy(DAVETopic *topic) { EXPECT_TRUE(DAVEParticipant_destroyTopic(a_, nullptr, topic, worker_)); }

    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    DAVEParticipant *a_ = nullptr;
    DAVEParticipant *b_ = nullptr;
    DAVETypePlugin plugin_{};
    DAVETopicProperty property_{};
};

// Runs the refused creations while one topic exists, then checks that the count is still 1 and
// that a last valid creation works.
TEST_F(TopicTest, CreationRefusalsLeaveNothing)
{
    // The limit counts characters without the terminator: a name of exactly this length is
    // accepted, one more is refused.
    const std::string longest(DAVE_TOPIC_NAME_MAX, 'n');
    const std::string tooLong(DAVE_TOPIC_NAME_MAX + 1, 'n');
    DAVETopic *kept = newTopic("Kept");
    ASSERT_NE(nullptr, kept);
    struct Case {
        const char *name;
        const char *type;
        DAVEReturnCode_t reason;
    };
    // The cases cover an empty, an overlong and a null name, a null type, a type that was never
    // registered and a name already taken, each with the reason it must give.
    const Case cases[] = {
            {"", "T", DAVE_RETCODE_BAD_PARAMETER},
            {tooLong.c_str(), "T", DAVE_RETCODE_BAD_PARAMETER},
            {nullptr, "T", DAVE_RETCODE_BAD_PARAMETER},
            {"X", nullptr, DAVE_RETCODE_BAD_PARAMETER},
            {"X", "Unregistered", DAVE_RETCODE_NOT_FOUND},
            {"Kept", "T", DAVE_RETCODE_PRECONDITION_NOT_MET},
    };
    for (const Case &c : cases) {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_EQ(nullptr, newTopic(c.name, c.type, &reason)) << (c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(c.reason, reason);
    }
    EXPECT_EQ(1, DAVEParticipant_getUserTopicCount(a_));
    DAVETopic *longName = newTopic(longest.c_str());
    ASSERT_NE(nullptr, longName);
    EXPECT_STREQ(longest.c_str(), DAVETopic_getTopicName(longName, worker_));
    destroy(longName);
    destroy(kept);
    EXPECT_FALSE(DAVEParticipant_hasTopic(a_, worker_));
}

// Uses a participant of its own because the finalize hooks can be given only when a participant is
// created.
TEST_F(TopicTest, TopicHoldsItsTypeAndParticipantAndRunsTheFinalizeHook)
{
    FinalizeLog log;
    // The first pair belongs to topics; the other two stay null as this test needs no other hook.
    const DAVEPresentationEntityFinalizeHooks hooks = {{&FinalizeLog::hook, &log}, {nullptr, nullptr},
                                                       {nullptr, nullptr}};
    b_ = create(2, &hooks);
    ASSERT_NE(nullptr, b_);
    ASSERT_TRUE(DAVEParticipant_registerType(b_, nullptr, &plugin_, "T", nullptr, worker_));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVETopic *topic = DAVEParticipant_createTopic(b_, &reason, nullptr, "Held", "T", 0, &property_, nullptr, 0,
                                                   worker_);
    ASSERT_NE(nullptr, topic);
    // Kept so that it can be compared later with the address the hook receives.
    void *record = DAVETopic_getUserObject(topic);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record) % 16);
    EXPECT_EQ(topic, DAVETopic_fromUserObject(record));
    EXPECT_EQ(topic, DAVEParticipant_lookupTopic(b_, "Held", worker_));

    // The type, the participant and (while used) the topic itself are held.
    EXPECT_FALSE(DAVEParticipant_unregisterType(b_, &reason, "T", worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_FALSE(DAVEParticipant_delete(b_, &reason, worker_));
    // Raises the topic's use count by one, which alone makes the next destroy fail.
    EXPECT_TRUE(DAVETopic_use(topic, 1));
    EXPECT_FALSE(DAVEParticipant_destroyTopic(b_, &reason, topic, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_TRUE(DAVETopic_use(topic, -1));
    // The count is back at zero, and a further decrease is refused instead of going negative.
    EXPECT_FALSE(DAVETopic_use(topic, -1));
    // A topic of another participant is not destroyed here.
    EXPECT_FALSE(DAVEParticipant_destroyTopic(a_, &reason, topic, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    // None of the refused destroys may have run the hook.
    EXPECT_TRUE(log.records.empty());

    ASSERT_TRUE(DAVEParticipant_destroyTopic(b_, &reason, topic, worker_));
    ASSERT_EQ(1u, log.records.size());
    // Only the addresses are compared; the record itself must not be read after the topic is
    // destroyed.
    EXPECT_EQ(record, log.records[0]);
    EXPECT_TRUE(DAVEParticipant_unregisterType(b_, &reason, "T", worker_));
}

// `one` and `same` are equal structures in separate objects, while `other` has the same name and
// an additional member. The refusal must tell the two situations apart by comparing contents, not
// pointers.
TEST_F(TopicTest, RegisteringATypeNameAgainWithAnotherTypeCodeIsRefused)
{
    DDS_TypeCodeFactory *typeFactory = DDS_TypeCodeFactory_get_instance();
    ASSERT_NE(nullptr, typeFactory);
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *one = DDS_TypeCodeFactory_create_struct_tc(typeFactory, "S", &none, &ex);
    DDS_TypeCode *same = DDS_TypeCodeFactory_create_struct_tc(typeFactory, "S", &none, &ex);
    DDS_TypeCode *other = DDS_TypeCodeFactory_create_struct_tc(typeFactory, "S", &none, &ex);
    DDS_TypeCode_add_member(other, "x", 0, DDS_TypeCodeFactory_get_primitive_tc(typeFactory, DDS_TK_LONG),
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DAVETypePlugin first{};
    first.typeCode = one;
    DAVETypePlugin equal{};
    equal.typeCode = same;
    DAVETypePlugin different{};
    different.typeCode = other;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_registerType(a_, &reason, &first, "S", nullptr, worker_));
    EXPECT_FALSE(DAVEParticipant_registerType(a_, &reason, &equal, "S", nullptr, worker_));
    // An equal type under the name gives "already exists"; a different one gives "precondition not
    // met" below.
    EXPECT_EQ(DAVE_RETCODE_ALREADY_EXISTS, reason);
    EXPECT_FALSE(DAVEParticipant_registerType(a_, &reason, &different, "S", nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    // The refused attempts have not replaced the first registration.
    EXPECT_EQ(static_cast<const void *>(one), DAVEParticipant_lookupTypePlugin(a_, "S", worker_)->typeCode);
    EXPECT_TRUE(DAVEParticipant_unregisterType(a_, &reason, "S", worker_));
    // Deleted only after the type is unregistered, since the registered plugin points to `one`.
    for (DDS_TypeCode *tc : {one, same, other}) {
        DDS_TypeCodeFactory_delete_tc(typeFactory, tc, nullptr);
    }
}

TEST_F(TopicTest, FindTopicWaitsForACreationAndTimesOut)
{
    // The second member counts in units of 1/2^32 s: 0x0CCCCCCC is 214748364, and divided by
    // 4294967296 that is 0.05 s.
    const VOXNtpTime shortWait{0, 0x0CCCCCCCu};  // 50 ms
    const VOXNtpTime longWait{30, 0};
    EXPECT_EQ(nullptr, DAVEParticipant_findTopic(a_, "Later", nullptr, &shortWait, worker_));
    // Without a wait time the call must come back empty-handed as well, and not block until a
    // topic appears.
    EXPECT_EQ(nullptr, DAVEParticipant_findTopic(a_, "Later", nullptr, nullptr, worker_));

    std::atomic<DAVETopic *> found{nullptr};
    std::atomic<bool> started{false};
    std::thread finder([&] {
        // A worker belongs to one thread, so the finder cannot use worker_.
        ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        // Set just before the search, so the creation may still come first. Both orders must find
        // the topic: either it exists already or its creation wakes the waiting call.
        started = true;
        found = DAVEParticipant_findTopic(a_, "Later", "T", &longWait, worker);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
    // Created first on purpose: a topic with another name must not end the wait.
    DAVETopic *other = newTopic("Other");
    DAVETopic *later = newTopic("Later");
    ASSERT_NE(nullptr, later);
    // `found` is read only after the join. The wait of 30 s bounds how long this can take if the
    // topic is never found.
    finder.join();
    EXPECT_EQ(later, found.load());
    // A type name that does not match finds nothing.
    EXPECT_EQ(nullptr, DAVEParticipant_findTopic(a_, "Later", "U", &shortWait, worker_));
    // Succeeds although the topic was found twice over, by the finder and by name, only if a
    // search takes no hold on what it returns.
    destroy(later);
    destroy(other);
}

TEST_F(TopicTest, PropertyChangesOnceEnabledAreLimitedToTheMutablePolicies)
{
    const uint8_t data[] = {1, 2, 3};
    // The three values are the capacity, the length and the buffer. The fixture's property is
    // changed before newTopic() so that the topic starts with these bytes.
    property_.topicData = {3, 3, const_cast<uint8_t *>(data)};
    DAVETopic *topic = newTopic("Q");
    ASSERT_NE(nullptr, topic);

    uint8_t small[2];
    DAVETopicProperty read;
    DAVETopicProperty_initialize(&read);
    // Room for two bytes when the topic has three: the read must fail and not cut the data short.
    read.topicData = {2, 0, small};
    EXPECT_FALSE(DAVETopic_getProperty(topic, &read, worker_));
    uint8_t room[8] = {};
    read.topicData = {8, 0, room};
    ASSERT_TRUE(DAVETopic_getProperty(topic, &read, worker_));
    EXPECT_EQ(3u, read.topicData.length);
    // The bytes were written into the caller's own buffer, which was not exchanged for another.
    EXPECT_EQ(room, read.topicData.buffer);
    EXPECT_EQ(0, std::memcmp(room, data, 3));

    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The participant is enabled first, since a topic can be enabled only in an enabled
    // participant.
    ASSERT_TRUE(DAVEParticipant_enable(a_, nullptr, nullptr, nullptr, nullptr, nullptr, worker_));
    ASSERT_TRUE(DAVETopic_enable(topic, &reason, worker_));
    DAVEInstanceHandle handle{};
    DAVETopic_getInstanceHandle(topic, &handle);
    EXPECT_EQ(1, handle.isValid);

    // Lifespan and topic data may change on an enabled topic. This property then becomes the base
    // for the refusals below.
    DAVETopicProperty next = property_;
    next.lifespan = VOXNtpTime{5, 0};
    next.topicData = {0, 0, nullptr};
    EXPECT_TRUE(DAVETopic_setProperty(topic, &reason, &next, worker_));
    struct Change {
        const char *what;
        void (*apply)(DAVETopicProperty *);
    };
    const Change refused[] = {
            {"history", [](DAVETopicProperty *p) { p->history.depth = 7; }},
            {"reliability", [](DAVETopicProperty *p) { p->reliability.kind = DAVE_RELIABILITY_RELIABLE; }},
            {"durability", [](DAVETopicProperty *p) { p->durability.kind = 1; }},
            {"ownership", [](DAVETopicProperty *p) { p->ownership.kind = 1; }},
            {"vendor flag", [](DAVETopicProperty *p) { p->vendorSpecificEntity = 1; }},
    };
    for (const Change &change : refused) {
        // Each case starts from a property that was just accepted, so the one policy it alters is
        // the only cause of the refusal.
        DAVETopicProperty changed = next;
        change.apply(&changed);
        reason = DAVE_RETCODE_OK;
        EXPECT_FALSE(DAVETopic_setProperty(topic, &reason, &changed, worker_)) << change.what;
        EXPECT_EQ(DAVE_RETCODE_IMMUTABLE_POLICY, reason) << change.what;
    }
    // The capacity and length are set anew because the earlier read left a length of 3 in them.
    read.topicData = {8, 0, room};
    ASSERT_TRUE(DAVETopic_getProperty(topic, &read, worker_));
    EXPECT_EQ(5, read.lifespan.sec);
    EXPECT_EQ(0u, read.topicData.length);
    // Still the initial depth: the refused change to 7 left nothing behind, and neither did it
    // undo the accepted lifespan of 5 s.
    EXPECT_EQ(1, read.history.depth);
    destroy(topic);
}

// Goes through the life of filter types: registering, looking up, listing and unregistering, the
// last of which has to wait until no filtered topic uses the type.
TEST_F(TopicTest, FilterTypesAreListedAndHeldByTheirFilteredTopics)
{
    int data = 0;
    const DAVEContentFilterType type = thresholdType(&data);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_registerContentFilterType(a_, &reason, "threshold", &type, 0, worker_));
    EXPECT_FALSE(DAVEParticipant_registerContentFilterType(a_, &reason, "threshold", &type, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_ALREADY_EXISTS, reason);
    DAVEContentFilterType incomplete = type;
    // A type without an evaluate function is of no use and must be refused when it is registered,
    // not when a sample arrives.
    incomplete.evaluate = nullptr;
    EXPECT_FALSE(DAVEParticipant_registerContentFilterType(a_, &reason, "other", &incomplete, 0, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    ASSERT_TRUE(DAVEParticipant_registerContentFilterType(a_, &reason, "second", &type, 1, worker_));

    DAVEContentFilterType found{};
    ASSERT_TRUE(DAVEParticipant_lookupContentFilterType(a_, "second", &found, nullptr, VOX_FALSE, worker_));
    // `type` itself has builtin 0, so the 1 comes from the argument of the registering call.
    EXPECT_EQ(1, found.builtin);
    EXPECT_EQ(&data, found.filterTypeData);
    EXPECT_FALSE(DAVEParticipant_lookupContentFilterType(a_, "none", &found, nullptr, VOX_FALSE, worker_));

    // Counting, an owned fill (strings replaced) and a lent fill (strings written in place).
    int32_t count = 0;
    // With no array the call only reports how many types there are.
    ASSERT_TRUE(DAVEParticipant_getContentFilterTypes(a_, nullptr, &count, VOX_TRUE, worker_));
    EXPECT_EQ(2, count);
    char *owned[2] = {nullptr, nullptr};
    // Room for three characters, too little for "threshold", so this entry has to be replaced,
    // while the second one starts as null and has to be allocated. Both strings belong to the test
    // afterwards.
    ASSERT_TRUE(VOXOsapiHeap_allocateString(&owned[0], 3));
    ASSERT_TRUE(DAVEParticipant_getContentFilterTypes(a_, owned, &count, VOX_TRUE, worker_));
    EXPECT_STREQ("threshold", owned[0]);
    EXPECT_STREQ("second", owned[1]);
    VOXOsapiHeap_freeString(owned[0]);
    VOXOsapiHeap_freeString(owned[1]);
    // One more than the longest name, for the terminator.
    char first[DAVE_CONTENT_FILTER_NAME_MAX + 1] = {};
    char *lent[1] = {first};
    // On input the count is the capacity: with two types registered and room for one, the call
    // succeeds and returns just the first.
    count = 1;
    ASSERT_TRUE(DAVEParticipant_getContentFilterTypes(a_, lent, &count, VOX_FALSE, worker_));
    EXPECT_EQ(1, count);
    EXPECT_STREQ("threshold", first);

    DAVETopic *topic = newTopic("Numbers");
    DAVEContentFilteredTopic *filtered = newFiltered("Big", topic, "10");
    ASSERT_NE(nullptr, filtered);
    // The filtered topic holds its filter type, so the type can go only after the filtered topic
    // is destroyed below.
    EXPECT_FALSE(DAVEParticipant_unregisterContentFilterType(a_, &reason, "threshold", nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    // The related topic is held too.
    EXPECT_FALSE(DAVEParticipant_destroyTopic(a_, &reason, topic, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    ASSERT_TRUE(DAVEParticipant_destroyContentFilteredTopic(a_, &reason, filtered, worker_));

    void *released = nullptr;
    // Hands back the pointer given at registration, which lets the owner release its data.
    ASSERT_TRUE(DAVEParticipant_unregisterContentFilterType(a_, &reason, "threshold", &released, worker_));
    EXPECT_EQ(&data, released);
    EXPECT_FALSE(DAVEParticipant_unregisterContentFilterType(a_, &reason, "threshold", nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_NOT_FOUND, reason);
    ASSERT_TRUE(DAVEParticipant_unregisterContentFilterType(a_, &reason, "second", nullptr, worker_));
    destroy(topic);
}

// Follows one filtered topic from refused creations through a good and a bad change of parameters
// to its end, and checks after each step which samples pass and how much compile data is alive.
TEST_F(TopicTest, FilteredTopicSelectsWithItsCurrentParametersAndKeepsThemOnAFailedChange)
{
    const DAVEContentFilterType type = thresholdType();
    ASSERT_TRUE(DAVEParticipant_registerContentFilterType(a_, nullptr, "threshold", &type, 0, worker_));
    DAVETopic *topic = newTopic("Numbers");
    ASSERT_NE(nullptr, topic);

    struct Refusal {
        const char *name;
        const char *threshold;
        const char *className;
        DAVEReturnCode_t reason;
    };
    // The first fails in thresholdCompile(), the second for want of its filter type. The third
    // shows that filtered topics and topics share one set of names, since "Numbers" is already a
    // topic.
    const Refusal refusals[] = {
            {"Bad", "ten", "threshold", DAVE_RETCODE_BAD_PARAMETER},
            {"Bad", "10", "unknown", DAVE_RETCODE_NOT_FOUND},
            {"Numbers", "10", "threshold", DAVE_RETCODE_PRECONDITION_NOT_MET},
    };
    for (const Refusal &r : refusals) {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_EQ(nullptr, newFiltered(r.name, topic, r.threshold, &reason, r.className)) << r.className;
        EXPECT_EQ(r.reason, reason);
    }
    // Whatever a refused creation compiled has been finalized again.
    EXPECT_EQ(0, g_liveCompiles.load());

    DAVEContentFilteredTopic *filtered = newFiltered("Big", topic, "10");
    ASSERT_NE(nullptr, filtered);
    EXPECT_EQ(filtered, DAVEContentFilteredTopic_fromUserObject(DAVEContentFilteredTopic_getUserObject(filtered)));
    EXPECT_EQ(filtered, DAVEParticipant_lookupContentFilteredTopic(a_, "Big", worker_));
    EXPECT_STREQ("T", DAVEContentFilteredTopic_getTypeName(filtered, worker_));
    EXPECT_EQ(topic, DAVEContentFilteredTopic_getRelatedTopic(filtered));
    // Returns the values the filter lets through at the time of the call, and also expects each
    // one to have been really evaluated.
    auto passing = [&] {
        std::vector<int32_t> passed;
        // Holds 10, the first threshold itself, to show that the comparison is strict, and values
        // on either side of 19 for the later change.
        for (int32_t x : {5, 10, 11, 20, 31}) {
            int32_t evaluated = 0;
            if (DAVEContentFilteredTopic_evaluate(filtered, &x, VOX_FALSE, nullptr, &evaluated, worker_)) {
                passed.push_back(x);
            }
            EXPECT_EQ(1, evaluated);
        }
        return passed;
    };
    // With threshold 10, the values 5 and 10 are dropped.
    EXPECT_EQ((std::vector<int32_t>{11, 20, 31}), passing());
    // No serialized evaluation in this class: the sample is let through unevaluated.
    int32_t evaluated = 1;
    int32_t x = 0;
    // 0 lies below the threshold and passes nevertheless. `evaluated` was preset to 1, so the 0
    // checked next must have been written by this call.
    EXPECT_TRUE(DAVEContentFilteredTopic_evaluate(filtered, &x, VOX_TRUE, nullptr, &evaluated, worker_));
    EXPECT_EQ(0, evaluated);

    // Changes the threshold and returns the outcome as a single code. The array of pointers comes
    // from the library's heap and is not freed here on either outcome, so the call has to take it
    // over, whereas the string stays with the test.
    auto update = [&](const char *value) {
        const char *values[] = {value};
        char **block = nullptr;
        EXPECT_TRUE(VOXOsapiHeap_allocateBufferAligned(&block, sizeof(char *), 8));
        block[0] = const_cast<char *>(values[0]);  // the core copies the strings
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        const bool ok = DAVEContentFilteredTopic_updateFilterExpression(filtered, &reason, nullptr, block, 1, worker_);
        return ok ? DAVE_RETCODE_OK : reason;
    };
    EXPECT_EQ(DAVE_RETCODE_OK, update("19"));
    EXPECT_EQ((std::vector<int32_t>{20, 31}), passing());
    // "nineteen" does not compile, so the filter must keep both the parameter "19" and its compile
    // data: the same 20 and 31 pass as before.
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, update("nineteen"));
    EXPECT_EQ((std::vector<int32_t>{20, 31}), passing());
    int32_t count = 0;
    const char *const *current = DAVEContentFilteredTopic_getFilterParameters(filtered, &count, nullptr, worker_);
    ASSERT_EQ(1, count);
    EXPECT_STREQ("19", current[0]);
    // The data for "10" was finalized when "19" replaced it, and the failed change made none.
    EXPECT_EQ(1, g_liveCompiles.load());

    // Readers hold it.
    int reader = 0;
    // The address of a local variable is enough here, as the reader only serves as an identity. As
    // long as it is associated, the filtered topic cannot be destroyed.
    EXPECT_TRUE(DAVEContentFilteredTopic_associateReader(filtered, &reader, nullptr, worker_));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEParticipant_destroyContentFilteredTopic(a_, &reason, filtered, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    EXPECT_TRUE(DAVEContentFilteredTopic_disassociateReader(a_, &reader, nullptr, worker_));
    // The association is already gone, so removing it again reports false.
    EXPECT_FALSE(DAVEContentFilteredTopic_disassociateReader(a_, &reader, nullptr, worker_));
    ASSERT_TRUE(DAVEParticipant_destroyContentFilteredTopic(a_, &reason, filtered, worker_));
    EXPECT_EQ(0, g_liveCompiles.load());
    destroy(topic);
    ASSERT_TRUE(DAVEParticipant_unregisterContentFilterType(a_, nullptr, "threshold", nullptr, worker_));
}

// b_ supplies the remote side: two engine readers on the topic's name, one with the topic's type
// and one with another. Only the second may count as inconsistent.
TEST_F(TopicTest, RemoteEndpointWithAnotherTypeIsAnInconsistentTopic)
{
    b_ = create(2);
    ASSERT_NE(nullptr, b_);
    // Both participants have to be enabled before they can discover each other and exchange their
    // endpoints.
    ASSERT_TRUE(DAVEParticipant_enable(a_, nullptr, nullptr, nullptr, nullptr, nullptr, worker_));
    ASSERT_TRUE(DAVEParticipant_enable(b_, nullptr, nullptr, nullptr, nullptr, nullptr, worker_));
    InconsistentLog log;
    const DAVETopicListener listener = {&log, &InconsistentLog::on};
    // The listener is called only for the statuses in its mask, so the inconsistent-topic bit has
    // to be given along with it.
    DAVETopic *topic = newTopic("Square", "T", nullptr, &listener, DAVE_STATUS_INCONSISTENT_TOPIC);
    ASSERT_NE(nullptr, topic);
    ASSERT_TRUE(DAVETopic_enable(topic, nullptr, worker_));

    vox::rtps::Participant *engine = vox::dave::engineParticipant(b_);
    ASSERT_NE(nullptr, engine);
    vox::rtps::ReaderConfig same;
    same.topicName = "Square";
    same.typeName = "T";
    vox::rtps::ReaderConfig other;
    other.topicName = "Square";
    other.typeName = "Circle";
    // Created before the other one, so a reader wrongly counted would show up in the total, which
    // has to be 1.
    auto consistent = engine->createReader(same, nullptr);
    auto inconsistent = engine->createReader(other, nullptr);
    ASSERT_NE(nullptr, consistent);
    ASSERT_NE(nullptr, inconsistent);

    // Discovery runs in the background, hence a wait with a limit of 20 s and not a direct check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.calls.load() >= 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(1, log.lastTotal.load());
    EXPECT_NE(0u, DAVETopic_getStatusChanges(topic, worker_) & DAVE_STATUS_INCONSISTENT_TOPIC);
    DAVEInconsistentTopicStatus status{};
    // The listener call consumed the change; the status stays flagged changed until it is read.
    ASSERT_TRUE(DAVETopic_getInconsistentTopicStatus(topic, &status, VOX_TRUE, worker_));
    // The total remains, but the change is 0 because the listener call has already reported it.
    EXPECT_EQ(1, status.totalCount);
    EXPECT_EQ(0, status.totalCountChange);
    ASSERT_TRUE(DAVETopic_getInconsistentTopicStatus(topic, &status, VOX_FALSE, worker_));
    EXPECT_EQ(1, status.totalCount);
    EXPECT_EQ(0, status.totalCountChange);
    // Reading the status has cleared the flag that was still set before the two reads.
    EXPECT_EQ(0u, DAVETopic_getStatusChanges(topic, worker_) & DAVE_STATUS_INCONSISTENT_TOPIC);
    // Only the reader of the other type counts, once.
    EXPECT_EQ(1, log.calls.load());

    // The ids are taken while the readers can still be asked for them. The test's references are
    // dropped next, and the engine then deletes the readers by id.
    const vox::rtps::EntityId ids[] = {consistent->guid().entityId, inconsistent->guid().entityId};
    consistent.reset();
    inconsistent.reset();
    for (const auto &id : ids) {
        engine->deleteReader(id);
    }
    // Destroyed before `log` goes out of scope, since the topic's listener points to it.
    destroy(topic);
}

}  // namespace
