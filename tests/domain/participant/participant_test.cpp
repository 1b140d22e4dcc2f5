// The domain participant on the network: creation and deletion through the factory (also from a
// C program), bad input, the unwind of a failed creation, repeated create/enable/delete cycles,
// discovery between processes, deletion from another thread while discovery runs, QoS changes,
// listeners and the factory's list and hooks. Every test runs in a network namespace of its own.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "participant_program.h"
#include "redevadi.h"
#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_c_rtps_app_id_generator.h"
#include "dave/participant/dave_participant.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "osapi/osapi_heap.h"
#include "zizo/zizo_worker.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

size_t countEntries(const char *directory)
{
    DIR *dir = opendir(directory);
    if (dir == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// What a participant may leave behind: heap blocks (all tags), threads and file descriptors.
struct Footprint {
    size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    size_t threads = countEntries("/proc/self/task");
    size_t fds = countEntries("/proc/self/fd");
};

// Thread and descriptor counts settle once the threads of a deleted participant have been
// joined; wait for that (bounded) before comparing. A joined thread can still be listed for a
// moment, also when `before` was taken, so fewer threads than then is as good as the same.
void expectNothingLeft(const Footprint &before)
{
    EXPECT_TRUE(waitUntil([&] { return Footprint().threads <= before.threads; }))
            << "threads: " << Footprint().threads << " now, " << before.threads << " before";
    const Footprint after;
    EXPECT_EQ(before.blocks, after.blocks) << "heap blocks left";
    EXPECT_EQ(before.fds, after.fds) << "file descriptors left";
}

class ParticipantTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Process-wide things made once on first use: the factory, the calling thread's worker
        // and the QoS profiles.
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        // The calling thread's worker keeps a table of per-worker objects, made the first time an
        // entity enabled on this thread (such as a participant's service-request writer) needs
        // one: one participant made and deleted before the first count.
        static const bool warmedUp = [this] {
            DDS_DomainParticipant *p = create(0);
            return p != nullptr && DDS_DomainParticipantFactory_delete_participant(factory_, p) == DDS_RETCODE_OK;
        }();
        ASSERT_TRUE(warmedUp);
        // A sanitizer's runtime starts a thread of its own when the process makes its first one;
        // make one now so that thread counts compare like with like.
        std::thread([] {}).join();
        HeapCheckedTest::SetUp();
    }

    DDS_DomainParticipant *create(DDS_Long domain = 0, const DDS_DomainParticipantQos *qos = &DDS_PARTICIPANT_QOS_DEFAULT)
    {
        return DDS_DomainParticipantFactory_create_participant(factory_, domain, qos, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
};

// A QoS record that finalizes itself.
struct Qos {
    DDS_DomainParticipantQos value;
    Qos() { DDS_DomainParticipantQos_initialize(&value); }
    ~Qos() { DDS_DomainParticipantQos_finalize(&value); }
    Qos(const Qos &) = delete;
    Qos &operator=(const Qos &) = delete;
};

TEST_F(ParticipantTest, CProgramCreatesFindsAndDeletes)
{
    EXPECT_EQ(participant_program_lifecycle(3), 0);
}

TEST_F(ParticipantTest, CProgramBadInputIsRefusedAndLeavesNothing)
{
    const Footprint before;
    EXPECT_EQ(participant_program_bad_input(), 0);
    expectNothingLeft(before);
}

TEST_F(ParticipantTest, TwoProcessesDiscoverEachOther)
{
    // The child starts before this process makes any thread of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(participant_program_discover(5, 1, 20000) == 0 ? 0 : 1);
    }
    EXPECT_EQ(participant_program_discover(5, 1, 20000), 0);
    bool timedOut = false;
    const int status = testsupport::reapChild(child, std::chrono::seconds(30), &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process did not discover this one";
}

TEST_F(ParticipantTest, HundredCyclesLeaveNoThreadDescriptorOrBlock)
{
    const Footprint before;
    for (int cycle = 0; cycle < 100; ++cycle) {
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant_disabled(factory_, 1, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                        nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant, nullptr) << "cycle " << cycle;
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK) << cycle;
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK) << cycle;
    }
    expectNothingLeft(before);
}

// Every allocation of creation fails once in turn: creation then returns NULL with everything
// made so far taken down (or copes and succeeds); no block, thread or descriptor stays. Past the
// last allocation of creation the injected failure goes unused and creation succeeds every time.
TEST_F(ParticipantTest, FailedCreationUnwindsEverything)
{
    const Footprint before;
    unsigned failures = 0;
    unsigned successesInARow = 0;
    for (unsigned skip = 0; skip < 3000 && successesInARow < 20; ++skip) {
        VOXOsapiHeap_injectFailures(skip, 1);
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 2, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        VOXOsapiHeap_injectFailures(0, 0);
        if (participant == nullptr) {
            ++failures;
            successesInARow = 0;
        } else {
            ++successesInARow;
            ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
        }
        ASSERT_EQ(before.blocks, VOXOsapiHeap_getLiveBlockCount(0)) << "blocks left after failing allocation " << skip;
    }
    EXPECT_EQ(successesInARow, 20u);
    EXPECT_GT(failures, 10u);
    expectNothingLeft(before);
}

// A mutable policy changes; an immutable one is refused. The steps run in a fixed order and the
// ones before the refusal stay done: a new name is taken when the participant index is what is
// refused, not when a policy checked before the name is (the partition limit among them: the core
// participant's policies refuse it first).
TEST_F(ParticipantTest, SetQosTakesMutableAndRefusesImmutable)
{
    DDS_DomainParticipant *participant = create(4);
    ASSERT_NE(participant, nullptr);
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        DDS_String_free(qos.value.participant_name.name);
        qos.value.participant_name.name = DDS_String_dup("Renamed");
        qos.value.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
        ASSERT_EQ(DDS_DomainParticipant_set_qos(participant, &qos.value), DDS_RETCODE_OK);
    }
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        ASSERT_NE(qos.value.participant_name.name, nullptr);
        EXPECT_STREQ(qos.value.participant_name.name, "Renamed");
        EXPECT_FALSE(qos.value.entity_factory.autoenable_created_entities);
        EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Renamed"), participant);
        EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "renamed"), nullptr);
    }
    struct Case {
        const char *what;
        void (*change)(DDS_DomainParticipantQos &);
        bool nameTaken;  // the refusal comes after the new name has been taken
    };
    const Case immutables[] = {
            {"exclusive area level", [](DDS_DomainParticipantQos &q) { q.exclusive_area.level = 10; }, false},
            {"shared exclusive area", [](DDS_DomainParticipantQos &q) { q.exclusive_area.use_shared_exclusive_area = 1; }, false},
            {"participant index", [](DDS_DomainParticipantQos &q) { q.wire_protocol.participant_id = 77; }, true},
            {"max partitions", [](DDS_DomainParticipantQos &q) { q.resource_limits.max_partitions -= 1; }, false},
            {"database cleanup period", [](DDS_DomainParticipantQos &q) { q.database.cleanup_period.sec += 1; }, false},
            {"database shutdown timeout", [](DDS_DomainParticipantQos &q) { q.database.shutdown_timeout.sec += 1; }, false},
            {"host id", [](DDS_DomainParticipantQos &q) { q.wire_protocol.rtps_host_id += 1; }, false},
            {"port base", [](DDS_DomainParticipantQos &q) { q.wire_protocol.rtps_well_known_ports.port_base += 2; }, false},
            {"builtin transports", [](DDS_DomainParticipantQos &q) { q.transport_builtin.mask ^= DDS_TRANSPORTBUILTIN_UDPv6; }, false},
    };
    for (const Case &c : immutables) {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        c.change(qos.value);
        DDS_String_free(qos.value.participant_name.name);
        qos.value.participant_name.name = DDS_String_dup(c.nameTaken ? "Taken" : "NotTaken");
        EXPECT_EQ(DDS_DomainParticipant_set_qos(participant, &qos.value), DDS_RETCODE_IMMUTABLE_POLICY) << c.what;
        Qos now;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &now.value), DDS_RETCODE_OK);
        EXPECT_STREQ(now.value.participant_name.name, c.nameTaken ? "Taken" : "Renamed") << c.what;
        if (c.nameTaken) {
            DDS_String_free(now.value.participant_name.name);
            now.value.participant_name.name = DDS_String_dup("Renamed");
            ASSERT_EQ(DDS_DomainParticipant_set_qos(participant, &now.value), DDS_RETCODE_OK) << c.what;
        }
    }
    {
        // The user-object policy stays the participant's; a different one is ignored, not refused.
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        qos.value.user_object.participant_user_object.size += 8;
        EXPECT_EQ(DDS_DomainParticipant_set_qos(participant, &qos.value), DDS_RETCODE_OK);
        Qos now;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &now.value), DDS_RETCODE_OK);
        EXPECT_EQ(now.value.user_object.participant_user_object.size, qos.value.user_object.participant_user_object.size - 8);
    }
    {
        // Inconsistent: refused before anything is looked at.
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        qos.value.wire_protocol.rtps_well_known_ports.participant_id_gain = 0;
        EXPECT_EQ(DDS_DomainParticipant_set_qos(participant, &qos.value), DDS_RETCODE_INCONSISTENT_POLICY);
    }
    EXPECT_EQ(DDS_DomainParticipant_set_property(participant, "example.key", "1", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&qos.value.property, "example.key");
        ASSERT_NE(property, nullptr);
        EXPECT_STREQ(property->value, "1");
    }
    // The factory's default participant QoS (no name) replaces the current one.
    EXPECT_EQ(DDS_DomainParticipant_set_qos(participant, &DDS_PARTICIPANT_QOS_DEFAULT), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Renamed"), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

TEST_F(ParticipantTest, ParticipantIndexGivenOrFirstFree)
{
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    qos.value.wire_protocol.participant_id = 3;
    DDS_DomainParticipant *fixed = create(6, &qos.value);
    ASSERT_NE(fixed, nullptr);
    DDS_DomainParticipant *automatic = create(6);
    ASSERT_NE(automatic, nullptr);
    Qos fixedQos;
    Qos automaticQos;
    ASSERT_EQ(DDS_DomainParticipant_get_qos(fixed, &fixedQos.value), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(automatic, &automaticQos.value), DDS_RETCODE_OK);
    EXPECT_EQ(fixedQos.value.wire_protocol.participant_id, 3);
    EXPECT_GE(automaticQos.value.wire_protocol.participant_id, 0);
    EXPECT_NE(automaticQos.value.wire_protocol.participant_id, 3);
    // -1 leaves the index alone; the current index is accepted; another one is not.
    fixedQos.value.wire_protocol.participant_id = -1;
    EXPECT_EQ(DDS_DomainParticipant_set_qos(fixed, &fixedQos.value), DDS_RETCODE_OK);
    fixedQos.value.wire_protocol.participant_id = 3;
    EXPECT_EQ(DDS_DomainParticipant_set_qos(fixed, &fixedQos.value), DDS_RETCODE_OK);
    fixedQos.value.wire_protocol.participant_id = 4;
    EXPECT_EQ(DDS_DomainParticipant_set_qos(fixed, &fixedQos.value), DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, automatic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, fixed), DDS_RETCODE_OK);
}

// With ids from the hardware address, the GUID prefix is (host id, application id) from the
// address and the process id above a counter; a given instance id that fits in one octet keeps
// the counter's upper part.
TEST_F(ParticipantTest, GuidPrefixFromTheHardwareAddress)
{
    const DDS_Octet address[8] = {0, 0, 1, 2, 0, 0, 0, 3};
    ASSERT_TRUE(DDS_RtpsAppIdGenerator_set_hardware_address_override(address));
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    qos.value.wire_protocol.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_MAC;
    DDS_DomainParticipant *automatic = create(7, &qos.value);
    qos.value.wire_protocol.rtps_instance_id = 0x05;
    DDS_DomainParticipant *given = create(7, &qos.value);
    DDS_RtpsAppIdGenerator_unset_hardware_address_override();
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(given, nullptr);
    const auto word = [](DDS_DomainParticipant *participant, int index) {
        DDS_GUID_t guid = DDS_GUID_ZERO_INITIALIZER;
        DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(participant), &guid);
        const DDS_Octet *o = guid.value + index * 4;
        return (static_cast<uint32_t>(o[0]) << 24) | (static_cast<uint32_t>(o[1]) << 16) |
               (static_cast<uint32_t>(o[2]) << 8) | o[3];
    };
    EXPECT_EQ(258u, word(automatic, 0));
    EXPECT_EQ(3u, word(automatic, 1));
    const uint32_t processBits = (static_cast<uint32_t>(getpid()) << 8);
    EXPECT_EQ(processBits, word(automatic, 2) & ~0xFFu);
    EXPECT_EQ(258u, word(given, 0));
    EXPECT_EQ(processBits | 0x05u, word(given, 2));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, given), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, automatic), DDS_RETCODE_OK);
}

// Two participants of this process discover each other; while discovery traffic flows and
// another thread keeps asking what one of them has discovered, a third thread deletes the other.
TEST_F(ParticipantTest, DeleteFromAnotherThreadWhileDiscoveryRuns)
{
    const Footprint before;
    for (int round = 0; round < 5; ++round) {
        DDS_DomainParticipant *observer = create(7);
        DDS_DomainParticipant *leaving = create(7);
        ASSERT_NE(observer, nullptr);
        ASSERT_NE(leaving, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            return DDS_DomainParticipant_get_discovered_participant_countI(observer) >= 1 &&
                   DDS_DomainParticipant_get_discovered_participant_countI(leaving) >= 1;
        }));
        std::atomic<bool> stop {false};
        std::thread querier([&] {
            while (!stop.load()) {
                DDS_DomainParticipant_get_discovered_participant_countI(observer);
                DDS_DomainParticipantFactory_lookup_participant(factory_, 7);
            }
        });
        DDS_ReturnCode_t deleted = DDS_RETCODE_ERROR;
        std::thread deleter([&] { deleted = DDS_DomainParticipantFactory_delete_participant(factory_, leaving); });
        deleter.join();
        EXPECT_EQ(deleted, DDS_RETCODE_OK);
        // The observer learns that the other left.
        EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(observer) == 0; },
                              std::chrono::seconds(20)));
        stop = true;
        querier.join();
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, observer), DDS_RETCODE_OK);
    }
    expectNothingLeft(before);
}

// Deletion is refused while the participant holds a topic; it is then out of the factory's list,
// and a second deletion after the topic is gone completes.
TEST_F(ParticipantTest, DeleteRefusedWhileEntitiesRemain)
{
    DDS_DomainParticipant *participant = create(8);
    ASSERT_NE(participant, nullptr);
    DAVETypePlugin plugin{};
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "T", &plugin, nullptr), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Topic", "T", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                          DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, 8), nullptr);
    ASSERT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_load_participant_countI(factory_), 0);
}

void onInconsistentTopic(void *, DDS_Entity *, const void *) {}
void onInvalidIdentity(void *, DDS_Entity *, const void *) {}

TEST_F(ParticipantTest, ListenerSetGetAndMaskCheck)
{
    DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    listener.listener_data = &listener;
    listener.on_inconsistent_topic = onInconsistentTopic;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory_, 9, &DDS_PARTICIPANT_QOS_DEFAULT, &listener, DDS_INCONSISTENT_TOPIC_STATUS);
    ASSERT_NE(participant, nullptr);
    DDS_DomainParticipantListener got = DDS_DomainParticipant_get_listener(participant);
    EXPECT_EQ(got.listener_data, &listener);
    EXPECT_EQ(got.on_inconsistent_topic, &onInconsistentTopic);
    // The invalid-identity status without its callback is refused and changes nothing.
    EXPECT_EQ(DDS_DomainParticipant_set_listener(participant, &listener, DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_listener(participant).on_inconsistent_topic, &onInconsistentTopic);
    listener.on_invalid_local_identity_status_advance_notice = onInvalidIdentity;
    EXPECT_EQ(DDS_DomainParticipant_set_listener(participant, &listener, DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_listener(participant).on_invalid_local_identity_status_advance_notice,
              &onInvalidIdentity);
    EXPECT_EQ(DDS_DomainParticipant_set_listener(participant, nullptr, DDS_STATUS_MASK_NONE), DDS_RETCODE_OK);
    DDS_DomainParticipantListener none;
    ASSERT_EQ(DDS_DomainParticipant_get_listenerX(participant, &none), DDS_RETCODE_OK);
    EXPECT_EQ(none.listener_data, nullptr);
    EXPECT_EQ(none.on_inconsistent_topic, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_listenerX(participant, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

// The factory's participant hooks: a veto of the before-create hook yields NULL and the
// after-create hook sees it; the before-delete hook can refuse a deletion.
struct HookRecord {
    int created = 0;
    int vetoCreate = 0;
    DDS_Long afterCreateResult = -1;
    DDS_DomainParticipant *afterCreateParticipant = nullptr;
    int vetoDelete = 0;
    DDS_Long afterDeleteResult = -1;
};

TEST_F(ParticipantTest, FactoryHooksAroundCreateAndDelete)
{
    HookRecord record;
    DDS_EntityListener hooks;
    std::memset(&hooks, 0, sizeof(hooks));
    hooks.listener_data = &record;
    using BeforeCreate = void *(*) (DDS_Long, DDS_DomainParticipantQos *, DDS_DomainParticipantListener *,
                                    DDS_StatusMask *, DDS_Long *, void *);
    using AfterCreate = void (*)(DDS_DomainParticipant *, DDS_Long, void *, void *);
    using BeforeDelete = void *(*) (DDS_DomainParticipant *, DDS_Long *, void *);
    using AfterDelete = void (*)(DDS_DomainParticipant *, DDS_Long, void *, void *);
    BeforeCreate beforeCreate = [](DDS_Long, DDS_DomainParticipantQos *, DDS_DomainParticipantListener *,
                                   DDS_StatusMask *, DDS_Long *result, void *data) -> void * {
        *result = static_cast<HookRecord *>(data)->vetoCreate;
        return data;
    };
    AfterCreate afterCreate = [](DDS_DomainParticipant *participant, DDS_Long result, void *cookie, void *data) {
        auto *self = static_cast<HookRecord *>(data);
        EXPECT_EQ(cookie, data);
        self->afterCreateResult = result;
        self->afterCreateParticipant = participant;
        ++self->created;
    };
    BeforeDelete beforeDelete = [](DDS_DomainParticipant *, DDS_Long *result, void *data) -> void * {
        *result = static_cast<HookRecord *>(data)->vetoDelete;
        return nullptr;
    };
    AfterDelete afterDelete = [](DDS_DomainParticipant *, DDS_Long result, void *, void *data) {
        static_cast<HookRecord *>(data)->afterDeleteResult = result;
    };
    hooks.contained_hooks[0] = reinterpret_cast<void (*)(void)>(beforeCreate);
    hooks.contained_hooks[1] = reinterpret_cast<void (*)(void)>(afterCreate);
    hooks.contained_hooks[2] = reinterpret_cast<void (*)(void)>(beforeDelete);
    hooks.contained_hooks[3] = reinterpret_cast<void (*)(void)>(afterDelete);
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks), DDS_RETCODE_OK);

    record.vetoCreate = 7;
    EXPECT_EQ(create(10), nullptr);
    EXPECT_EQ(record.afterCreateResult, 7);
    EXPECT_EQ(record.afterCreateParticipant, nullptr);

    record.vetoCreate = 0;
    DDS_DomainParticipant *first = create(10);
    DDS_DomainParticipant *second = create(10);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(record.afterCreateParticipant, second);
    // Newest first.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, 10), second);
    DDS_DomainParticipant *buffer[1] = {nullptr};
    DDS_DomainParticipantSeq loaned;
    DDS_DomainParticipantSeq_initialize(&loaned);
    ASSERT_TRUE(DDS_DomainParticipantSeq_loan_contiguous(&loaned, buffer, 0, 1));
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participants(factory_, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DomainParticipantSeq_get_length(&loaned), 1);
    EXPECT_EQ(buffer[0], second);
    DDS_DomainParticipantSeq_unloan(&loaned);
    DDS_DomainParticipantSeq_finalize(&loaned);

    record.vetoDelete = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, second), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(record.afterDeleteResult, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, 10), second);
    record.vetoDelete = 0;
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, 10), first);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, first), DDS_RETCODE_OK);
    EXPECT_EQ(record.afterDeleteResult, DDS_RETCODE_OK);

    std::memset(&hooks, 0, sizeof(hooks));
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks), DDS_RETCODE_OK);
}

TEST_F(ParticipantTest, DisabledCreationStaysDisabledUntilEnabled)
{
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
            factory_, 11, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    DDS_Entity *entity = DDS_DomainParticipant_as_entity(participant);
    EXPECT_FALSE(DDS_Entity_is_enabled(entity));
    EXPECT_EQ(DDS_DomainParticipant_narrow(entity), participant);
    EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(entity));
    EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    EXPECT_TRUE(handle.isValid);
    EXPECT_EQ(handle.value[15], 0xC1);
    EXPECT_EQ(DDS_Entity_get_entity_kind(entity), DDS_PARTICIPANT_ENTITY_KIND);
    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participant, &key), DDS_RETCODE_OK);
    EXPECT_EQ(key.value[3], 0x1C1u);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory_, &key), participant);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(factory_, &key), entity);
    DDS_BuiltinTopicKey_t other = key;
    other.value[2] ^= 0x1u;
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory_, &other), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(factory_, &other), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

TEST_F(ParticipantTest, DefaultParticipantQosOfTheFactory)
{
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    qos.value.participant_name.name = DDS_String_dup("FromDefault");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    DDS_DomainParticipant *participant = create(12);
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "FromDefault"), participant);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    // The sentinel restores the built-in default.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &DDS_PARTICIPANT_QOS_DEFAULT),
              DDS_RETCODE_OK);
    Qos restored;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &restored.value), DDS_RETCODE_OK);
    EXPECT_EQ(restored.value.participant_name.name, nullptr);

    // The store itself (under the factory's lock): an inconsistent QoS is refused and the stored
    // default stays; NULL arguments are refused.
    restored.value.wire_protocol.rtps_well_known_ports.domain_id_gain = 0;
    {
        testsupport::LogCapture log;
        EXPECT_NE(DDS_DomainParticipantFactory_set_default_participant_qosI(factory_, &restored.value), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qosI(nullptr, &restored.value),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qosI(factory_, nullptr),
                  DDS_RETCODE_BAD_PARAMETER);
    }
    Qos unchanged;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &unchanged.value), DDS_RETCODE_OK);
    EXPECT_NE(unchanged.value.wire_protocol.rtps_well_known_ports.domain_id_gain, 0);
}

// A Cyclone DDS participant (ddsperf, run as a black box) and this one discover each other on
// the loopback interface; when it ends, this participant sees it leave.
TEST_F(ParticipantTest, DiscoversCycloneDdsParticipant)
{
    const char *ddsperf = "/usr/bin/ddsperf";
    if (access(ddsperf, X_OK) != 0) {
        GTEST_SKIP() << "Cyclone DDS (ddsperf) is not installed";
    }
    setenv("CYCLONEDDS_URI", "<Discovery><Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery>", 1);
    DDS_DomainParticipant *participant = create(0);
    ASSERT_NE(participant, nullptr);
    const pid_t peer = fork();
    ASSERT_GE(peer, 0);
    if (peer == 0) {
        execl(ddsperf, ddsperf, "-D", "4", "sub", static_cast<char *>(nullptr));
        _exit(127);
    }
    EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(participant) >= 1; },
                          std::chrono::seconds(20)));
    bool timedOut = false;
    const int status = testsupport::reapChild(peer, std::chrono::seconds(30), &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(participant) == 0; },
                          std::chrono::seconds(30)));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

// The areas a participant lends: its own publisher and subscriber areas at the automatic levels,
// or its table area when the participant or the entity's QoS shares one.
TEST_F(ParticipantTest, LentExclusiveAreas)
{
    for (const bool shared : {false, true}) {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
        qos.value.exclusive_area.use_shared_exclusive_area = shared ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 13, &qos.value, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant, nullptr);
        ZIZOExclusiveArea *table = DDS_Entity_get_exclusive_area(DDS_DomainParticipant_as_entity(participant));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(ZIZOExclusiveArea_getLevel(table), 10);
        ZIZOExclusiveArea *publisher = DDS_DomainParticipant_get_publisher_exclusive_areaI(participant, DDS_BOOLEAN_FALSE, -1);
        ZIZOExclusiveArea *subscriber = DDS_DomainParticipant_get_subscriber_exclusive_areaI(participant, DDS_BOOLEAN_FALSE, -1);
        ZIZOExclusiveArea *sharing = DDS_DomainParticipant_get_publisher_exclusive_areaI(participant, DDS_BOOLEAN_TRUE, -1);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        EXPECT_EQ(sharing, table);
        if (shared) {
            EXPECT_EQ(publisher, table);
            EXPECT_EQ(subscriber, table);
            EXPECT_EQ(DDS_DomainParticipant_get_topic_exclusive_areaI(participant), table);
        } else {
            EXPECT_EQ(ZIZOExclusiveArea_getLevel(publisher), 30);
            EXPECT_EQ(ZIZOExclusiveArea_getLevel(subscriber), 20);
            EXPECT_EQ(ZIZOExclusiveArea_getLevel(DDS_DomainParticipant_get_topic_exclusive_areaI(participant)), 40);
        }
        DDS_DomainParticipant_return_publisher_exclusive_areaI(participant, publisher);
        DDS_DomainParticipant_return_subscriber_exclusive_areaI(participant, subscriber);
        DDS_DomainParticipant_return_publisher_exclusive_areaI(participant, sharing);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    }
}

// The interoperability peer on Fast DDS (tests/interop/peers, built when Fast DDS is installed)
// and this participant discover each other on the loopback interface; when the peer ends, this
// participant sees it leave.
TEST_F(ParticipantTest, DiscoversFastDdsParticipant)
{
    char self[4096] = {0};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    std::string peerPath(self, static_cast<size_t>(length));
    peerPath = peerPath.substr(0, peerPath.rfind('/')) + "/interop/peers/fastdds_peer";
    if (access(peerPath.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the Fast DDS peer is not built (Fast DDS is not installed)";
    }
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.value.discovery.initial_peers, 1, 1));
    DDS_String_free(*DDS_StringSeq_get_reference(&qos.value.discovery.initial_peers, 0));
    *DDS_StringSeq_get_reference(&qos.value.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
    DDS_DomainParticipant *participant = create(0, &qos.value);
    ASSERT_NE(participant, nullptr);
    const pid_t peer = fork();
    ASSERT_GE(peer, 0);
    if (peer == 0) {
        execl(peerPath.c_str(), peerPath.c_str(), "sub", "besteffort", "1", "32", "0", "3", static_cast<char *>(nullptr));
        _exit(127);
    }
    EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(participant) >= 1; },
                          std::chrono::seconds(20)));
    bool timedOut = false;
    testsupport::reapChild(peer, std::chrono::seconds(30), &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(participant) == 0; },
                          std::chrono::seconds(30)));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

// A participant index another participant of the domain holds: the enabling fails, the public
// creation deletes what it made and returns NULL, and nothing is left behind.
TEST_F(ParticipantTest, ParticipantIndexAlreadyTaken)
{
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    qos.value.wire_protocol.participant_id = 2;
    DDS_DomainParticipant *holder = create(14, &qos.value);
    ASSERT_NE(holder, nullptr);
    // The first refusal also makes what the process keeps for good (a first failed enabling);
    // every later one must leave nothing.
    EXPECT_EQ(create(14, &qos.value), nullptr);
    const Footprint before;
    EXPECT_EQ(create(14, &qos.value), nullptr);
    DDS_Long count = -1;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory_, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 1);
    expectNothingLeft(before);
    // Another domain's ports do not collide.
    DDS_DomainParticipant *elsewhere = create(15, &qos.value);
    EXPECT_NE(elsewhere, nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, elsewhere), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, holder), DDS_RETCODE_OK);
}

}  // namespace
