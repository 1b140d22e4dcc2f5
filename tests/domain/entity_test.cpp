// The entity head: enable with the factory's hooks, status conditions, kinds from the GUID's
// entity-kind octet, and locking under the callback-legality rule.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "condition_fixture.h"
#include "dave/condition/dave_condition.h"
#include "domain/dds_c_entity_impl.h"

namespace {

using conditiontest::FactoryTest;
using testsupport::LogCapture;

// An entity record: the head first, then what the test's kind functions answer.
struct TestEntity {
    // This has to stay the first member: the kind functions receive a pointer to the head, and
    // recordOf casts it back to the whole record.
    DDS_EntityImpl head;
    DDS_InstanceHandle_t handle;
    DDS_ReturnCode_t enableResult;
    // Not owned and may be null; when set, it points at the list the hooks also write to, so one
    // list shows the order of all calls.
    std::vector<std::string> *trace;
    DDS_StatusMask changes;
};

TestEntity *recordOf(DDS_Entity *entity)
{
    return reinterpret_cast<TestEntity *>(entity);
}

// Returns whatever the test put in the record, so a test can see that DDS_Entity_enable passes the
// entity's own result on.
DDS_ReturnCode_t enableEntity(DDS_Entity *entity)
{
    TestEntity *record = recordOf(entity);
    if (record->trace != nullptr) {
        record->trace->push_back("enable");
    }
    return record->enableResult;
}

DDS_StatusMask statusChanges(DDS_Entity *entity) { return recordOf(entity)->changes; }
DDS_Boolean alwaysEnabled(DDS_Entity *) { return DDS_BOOLEAN_TRUE; }
// The handle is read from the record at each call, so a test can give an initialized entity a new
// identity by assigning record.handle.
DDS_InstanceHandle_t instanceHandle(DDS_Entity *entity) { return recordOf(entity)->handle; }

// Builds a 16-octet handle: twelve fixed octets 0x10 to 0x1B, then the object id with its highest
// octet first. For 0x000001C1 the tail is 00 00 01 C1, so the entity-kind octet is the last one.
DDS_InstanceHandle_t handleWithObjectId(uint32_t objectId)
{
    // Starting from the nil handle supplies the fields not assigned here, such as the length; only
    // the octets and the valid flag are replaced.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    for (int i = 0; i < 12; ++i) {
        handle.value[i] = static_cast<DDS_Octet>(0x10 + i);
    }
    handle.value[12] = static_cast<DDS_Octet>(objectId >> 24);
    handle.value[13] = static_cast<DDS_Octet>(objectId >> 16);
    handle.value[14] = static_cast<DDS_Octet>(objectId >> 8);
    handle.value[15] = static_cast<DDS_Octet>(objectId);
    handle.isValid = 1;
    return handle;
}

// The records live on each test's stack, while make notes the core entity and exclusive area
// behind them in made_ for TearDown to release.
class EntityTest : public FactoryTest {
protected:
    // A core entity is deleted before the area it was created with. The factory's listener is then
    // cleared, because its data pointer may refer to a HookTrace local to a test body that has
    // already ended.
    void TearDown() override
    {
        for (auto &[core, ea] : made_) {
            EXPECT_EQ(DAVE_RETCODE_OK, DAVEEntity_delete(core, worker_));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_destroy_EA(factory_, ea));
        }
        *DDS_DomainParticipantFactory_get_entity_listener(factory_) = DDS_EntityListener {};
        // The base teardown comes last, since the steps above still use factory_ and worker_.
        FactoryTest::TearDown();
    }

    // A participant (participant == nullptr) or an entity contained in `participant`, with an
    // exclusive area of the given level (none for a negative level).
    void make(TestEntity *record, TestEntity *participant, int32_t level, uint32_t objectId)
    {
        // Clears trace, changes and enableResult too, so tests set these after make. The fill with
        // zero bytes also means that TestEntity can't gain members with constructors, such as a
        // vector held by value.
        std::memset(record, 0, sizeof(*record));
        record->handle = handleWithObjectId(objectId);
        // An area is created even for a negative level, because the core entity takes one. Level
        // -1 gives the core an area of level 5, while the head gets a null area.
        ZIZOExclusiveArea *ea =
                DDS_DomainParticipantFactory_create_EA(factory_, level < 0 ? 5 : level, "TEST_ENTITY_EA");
        ASSERT_NE(nullptr, ea);
        DAVEEntity *core = DAVEEntity_new(ea, worker_);
        ASSERT_NE(nullptr, core);
        made_.emplace_back(core, ea);
        ZIZOExclusiveArea *headArea = level < 0 ? nullptr : ea;
        if (participant == nullptr) {
            DDS_Entity_initializeI(&record->head, factory_, enableEntity, statusChanges, alwaysEnabled,
                                   instanceHandle, core, nullptr, headArea);
        } else {
            // The participant is passed as a cast pointer to a TestEntity, which has an entity
            // head in front and nothing else of a real participant. Tests should therefore keep to
            // operations that need only the head.
            DDS_DomainEntity_initializeI(&record->head, reinterpret_cast<DDS_DomainParticipant *>(participant),
                                         enableEntity, statusChanges, alwaysEnabled, instanceHandle, core, nullptr,
                                         headArea);
        }
    }

    std::vector<std::pair<DAVEEntity *, ZIZOExclusiveArea *>> made_;
};

struct HookTrace {
    std::vector<std::string> calls;
    DDS_ReturnCode_t refusal = DDS_RETCODE_OK;
    // Starts as an error, so an after hook that never ran can't be mistaken for one that saw OK.
    DDS_ReturnCode_t seenResult = DDS_RETCODE_ERROR;
    void *seenCookie = nullptr;
};

// Only its address is used, as a cookie value that can't turn up by accident.
int g_cookie;

// The result arrives as OK, and the hook vetoes the enable by overwriting it with the refusal. The
// cookie is returned in both cases, because the after hook runs in both.
void *beforeEnable(DDS_Entity *, DDS_ReturnCode_t *result, void *data)
{
    auto *trace = static_cast<HookTrace *>(data);
    trace->calls.push_back("before");
    EXPECT_EQ(DDS_RETCODE_OK, *result);
    *result = trace->refusal;
    return &g_cookie;
}

void afterEnable(DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data)
{
    auto *trace = static_cast<HookTrace *>(data);
    trace->calls.push_back("after");
    trace->seenResult = result;
    trace->seenCookie = cookie;
}

TEST_F(EntityTest, EnableRunsTheHooksAroundTheEntityKindsEnable)
{
    TestEntity participant;
    make(&participant, nullptr, 10, 0x000001C1);
    HookTrace trace;
    // The entity writes to the same vector as the two hooks, so the comparison below checks the
    // order as well as the number of calls.
    participant.trace = &trace.calls;
    participant.enableResult = DDS_RETCODE_OK;
    DDS_EntityListener listener = {};
    listener.entity.on_before_enable = beforeEnable;
    listener.entity.on_after_enable = afterEnable;
    listener.listener_data = &trace;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_entity_listener(factory_, &listener));

    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(&participant.head));
    EXPECT_EQ((std::vector<std::string> {"before", "enable", "after"}), trace.calls);
    EXPECT_EQ(DDS_RETCODE_OK, trace.seenResult);
    EXPECT_EQ(&g_cookie, trace.seenCookie);

    // A refusal skips the entity's enable; the after hook still learns it.
    trace = HookTrace {};
    // Assigning a fresh HookTrace empties the list and resets the seen values, but the object
    // stays where it is, so listener_data still points to it.
    participant.trace = &trace.calls;
    trace.refusal = DDS_RETCODE_PRECONDITION_NOT_MET;
    // The entity's own result is still OK, so the value returned here can only be the hook's
    // refusal.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Entity_enable(&participant.head));
    EXPECT_EQ((std::vector<std::string> {"before", "after"}), trace.calls);
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, trace.seenResult);
    EXPECT_EQ(&g_cookie, trace.seenCookie);
}

TEST_F(EntityTest, EnableWithoutHooksReturnsTheEntityKindsResult)
{
    TestEntity participant;
    make(&participant, nullptr, 10, 0x000001C1);
    participant.enableResult = DDS_RETCODE_NOT_ENABLED;
    EXPECT_EQ(DDS_RETCODE_NOT_ENABLED, DDS_Entity_enable(&participant.head));
    // The record would still answer NOT_ENABLED, so the OK below shows that an entity without an
    // enable function counts as successfully enabled.
    participant.head._enableFnc = nullptr;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(&participant.head));
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Entity_enable(nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

TEST_F(EntityTest, StatusConditionIsTheEntityItself)
{
    TestEntity participant;
    make(&participant, nullptr, 10, 0x000001C1);
    DDS_Entity *entity = &participant.head;
    DDS_StatusCondition *status = DDS_Entity_get_statuscondition(entity);
    // Both names give the same address, so there is no separate condition object to release and
    // the condition lives as long as its entity.
    EXPECT_EQ(static_cast<void *>(entity), static_cast<void *>(status));
    EXPECT_EQ(entity, DDS_StatusCondition_get_entity(status));
    // The AND with all ones changes nothing: the expected default is whatever
    // DDS_StatusMask_get_dds_maskI leaves of a full mask.
    EXPECT_EQ(~static_cast<DDS_StatusMask>(0) & DDS_StatusMask_get_dds_maskI(0xFFFFFFFFu),
              DDS_StatusCondition_get_enabled_statuses(status));
    // Enabling a status that the entity has changed triggers the condition.
    participant.changes = DDS_DATA_AVAILABLE_STATUS;
    // The entity reports a data-available change but only sample-lost is enabled. The masks share
    // no bit, so the trigger stays false; adding data-available to the enabled mask gives a common
    // bit and turns it true.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StatusCondition_set_enabled_statuses(status, DDS_SAMPLE_LOST_STATUS));
    EXPECT_FALSE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(status)));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_StatusCondition_set_enabled_statuses(status, DDS_DATA_AVAILABLE_STATUS | DDS_SAMPLE_LOST_STATUS));
    EXPECT_TRUE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(status)));
    EXPECT_EQ(DDS_DATA_AVAILABLE_STATUS | DDS_SAMPLE_LOST_STATUS, DDS_StatusCondition_get_enabled_statuses(status));
}

TEST_F(EntityTest, KindComesFromTheEntityKindOctet)
{
    struct Case {
        uint32_t objectId;
        DDS_EntityKind_t kind;
    };
    // The last octet usually decides, and several octets can mean one kind: 0x3E and 0x09 are both
    // subscribers. The octet 0xC1 is not enough by itself, as 0x000001C1 is a participant but
    // 0x000002C1 is unknown.
    const Case cases[] = {
            {0x000001C1, DDS_PARTICIPANT_ENTITY_KIND}, {0x00001202, DDS_DATAWRITER_ENTITY_KIND},
            {0x000012C2, DDS_DATAWRITER_ENTITY_KIND},  {0x00001207, DDS_DATAREADER_ENTITY_KIND},
            {0x000012C4, DDS_DATAREADER_ENTITY_KIND},  {0x00001208, DDS_PUBLISHER_ENTITY_KIND},
            {0x00001209, DDS_SUBSCRIBER_ENTITY_KIND},  {0x0000123E, DDS_SUBSCRIBER_ENTITY_KIND},
            {0x0000123F, DDS_TOPIC_ENTITY_KIND},       {0x0000120A, DDS_TOPIC_ENTITY_KIND},
            {0x000002C1, DDS_UNKNOWN_ENTITY_KIND},
    };
    TestEntity participant;
    make(&participant, nullptr, 10, 0x000001C1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.objectId);
        // One entity serves all cases, which works because the kind is derived from the current
        // handle and not fixed at initialization.
        participant.handle = handleWithObjectId(c.objectId);
        EXPECT_EQ(c.kind, DDS_Entity_get_entity_kind(&participant.head));
        // The same rule on a builtin-topic key, whose fourth word is the object id.
        const DDS_BuiltinTopicKey_t key = {{0x01020304u, 0x05060708u, 0x090A0B0Cu, c.objectId}};
        EXPECT_EQ(c.kind, DDS_Entity_get_entity_kind_by_builtin_topic_keyI(key));
    }
    LogCapture log;
    // A nil handle also gives the unknown kind, but with a logged failure, since there is no
    // object id to look at.
    participant.handle = DDS_HANDLE_NIL;
    EXPECT_EQ(DDS_UNKNOWN_ENTITY_KIND, DDS_Entity_get_entity_kind(&participant.head));
    EXPECT_TRUE(log.contains("Failed to get instance_handle"));
}

TEST_F(EntityTest, UserEntitiesAndParticipantHandles)
{
    TestEntity participant;
    TestEntity reader;
    make(&participant, nullptr, 10, 0x000001C1);
    make(&reader, &participant, 20, 0x0000123C);
    // Octet 0x3C separates the two questions: it counts as a user entity but not as user-created.
    // Below, 0xC3 fails the first test and 0x07 passes the second.
    EXPECT_TRUE(DDS_Entity_is_user(&reader.head));
    EXPECT_FALSE(DDS_Entity_isUserCreated(&reader.head));
    reader.handle = handleWithObjectId(0x000012C3);
    EXPECT_FALSE(DDS_Entity_is_user(&reader.head));
    reader.handle = handleWithObjectId(0x00001207);
    EXPECT_TRUE(DDS_Entity_is_user_created(&reader.head));
    EXPECT_TRUE(DDS_Entity_is_user_created(&participant.head));

    DDS_InstanceHandle_t participantHandle;
    // The first twelve octets are kept and the object id is replaced by the participant's, so the
    // reader's tail 00 00 12 07 becomes 00 00 01 C1.
    DDS_Entity_instance_handle_to_participant_instance_handle(&reader.handle, &participantHandle);
    EXPECT_EQ(0, std::memcmp(reader.handle.value, participantHandle.value, 12));
    const DDS_Octet tail[4] = {0x00, 0x00, 0x01, 0xC1};
    EXPECT_EQ(0, std::memcmp(tail, participantHandle.value + 12, 4));

    DDS_GUID_t guid;
    DDS_Entity_get_guid(&reader.head, &guid);
    EXPECT_EQ(0, std::memcmp(reader.handle.value, guid.value, 16));
}

// Inside the listener callback of an entity whose area has level 20: its own area and higher
// levels may be locked, lower or equal levels may not; a callback that allows no operation
// refuses every lock.
TEST_F(EntityTest, LockingInsideACallbackObeysTheLevelRule)
{
    TestEntity participant;
    TestEntity subscriber;
    TestEntity peer;
    TestEntity publisher;
    TestEntity unlocked;
    make(&participant, nullptr, 10, 0x000001C1);
    make(&subscriber, &participant, 20, 0x00001209);
    // Has the subscriber's level but an area of its own, which separates re-entering the same area
    // from entering an equal level.
    make(&peer, &participant, 20, 0x00001309);
    make(&publisher, &participant, 30, 0x00001208);
    make(&unlocked, &participant, -1, 0x00001408);

    // Outside any callback every lock is legal.
    for (TestEntity *entity : {&participant, &subscriber, &publisher}) {
        // Each lock is released before the next is taken, so no level is held when another is
        // entered.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_lock(&entity->head));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_unlock(&entity->head));
    }

    // Marks this thread as being inside the subscriber's callback, with operations allowed. The
    // mark stays until the matching clear call, and the lock results below depend on it.
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&subscriber.head, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_lock(&subscriber.head));
    // Going from level 20 up to level 30 is allowed with the subscriber's lock still held; the
    // unlocks then follow in reverse order.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_lock(&publisher.head));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_unlock(&publisher.head));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_unlock(&subscriber.head));
    // The head has no area, so there is nothing to enter and no unlock follows. Its core's area of
    // level 5 isn't consulted, as that would be refused from level 20.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_lock(&unlocked.head));
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_Entity_lock(&participant.head));
        EXPECT_TRUE(log.contains("Cannot enter EA from level 20 to level 10"));
        EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation"));
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_Entity_lock(&peer.head));
        // The entity whose callback is running can't be deleted, while the publisher at level 30
        // can.
        EXPECT_FALSE(DDS_Entity_can_be_deletedI(&subscriber.head));
        EXPECT_TRUE(DDS_Entity_can_be_deletedI(&publisher.head));
    }
    // A nested callback keeps the outer record until the outer one ends.
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&publisher.head, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker_));
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&publisher.head, worker_));
    {
        LogCapture log;
        // Ending the inner callback must bring back the outer record at level 20 and not erase it,
        // so level 10 is still refused.
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_Entity_lock(&participant.head));
    }
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&subscriber.head, worker_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_lock(&participant.head));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_unlock(&participant.head));

    // A callback that allows no operations (a writer's sample-removed callback).
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&publisher.head, DDS_SAMPLE_LOST_STATUS, DDS_BOOLEAN_FALSE, worker_));
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_Entity_lock(&publisher.head));
        EXPECT_TRUE(log.contains("Callback does not allow recursive operation"));
        // The refused call records nothing, so the single clear for the publisher below is enough
        // to lift the restriction.
        EXPECT_FALSE(DDS_Entity_set_callback_infoI(&subscriber.head, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE,
                                                   worker_));
        EXPECT_TRUE(log.contains("recursive callback detected"));
    }
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&publisher.head, worker_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_lock(&publisher.head));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_unlock(&publisher.head));
}

// A callback recorded on one thread does not restrict another thread.
TEST_F(EntityTest, CallbackRecordsArePerThread)
{
    TestEntity participant;
    TestEntity subscriber;
    make(&participant, nullptr, 10, 0x000001C1);
    make(&subscriber, &participant, 20, 0x00001209);
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&subscriber.head, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker_));
    DDS_ReturnCode_t otherThread = DDS_RETCODE_ERROR;
    // This lock goes from level 20 to level 10 and would be refused on the main thread. The lambda
    // also unlocks on the thread that took the lock.
    std::thread other([&] {
        otherThread = DDS_Entity_lock(&participant.head);
        if (otherThread == DDS_RETCODE_OK) {
            DDS_Entity_unlock(&participant.head);
        }
    });
    // Joining first makes it safe to read otherThread without further synchronization, and the
    // callback record stays set on the main thread for the whole run of the other one.
    other.join();
    EXPECT_EQ(DDS_RETCODE_OK, otherThread);
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&subscriber.head, worker_));
}

TEST_F(EntityTest, NullEntitiesAreRefused)
{
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_Entity_get_statuscondition(nullptr));
    EXPECT_EQ(0u, DDS_Entity_get_status_changes(nullptr));
    // The function returns a handle by value; the cast to a const reference lets its address be
    // taken, and the temporary lives until the full expression ends.
    EXPECT_TRUE(DDS_InstanceHandle_equals(&DDS_HANDLE_NIL, &static_cast<const DDS_InstanceHandle_t &>(
                                                                   DDS_Entity_get_instance_handle(nullptr))));
    EXPECT_FALSE(DDS_Entity_is_user(nullptr));
    EXPECT_EQ(DDS_UNKNOWN_ENTITY_KIND, DDS_Entity_get_entity_kind(nullptr));
    EXPECT_EQ(nullptr, DDS_Entity_get_exclusive_area(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Entity_lock(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Entity_unlock(nullptr));
    EXPECT_FALSE(DDS_Entity_is_enabled(nullptr));
    EXPECT_EQ(0u, DDS_StatusCondition_get_enabled_statuses(nullptr));
    EXPECT_EQ(nullptr, DDS_StatusCondition_get_entity(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_StatusCondition_set_enabled_statuses(nullptr, 0));
    // The count is exact, so adding or removing a null call above that logs this text means
    // changing the 10. The message checked next is worded differently and isn't part of it.
    EXPECT_EQ(10u, log.count("Bad parameter: self"));
    EXPECT_TRUE(log.contains("Bad parameter failure: self"));
}

}  // namespace
