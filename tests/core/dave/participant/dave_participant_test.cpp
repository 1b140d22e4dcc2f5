// The presentation layer's participant on a real engine participant: its life from creation to
// deletion, discovery between two of them, the database thread's cleanup, the service's groups
// and endpoint tables with their hooks and listeners, and teardown while discovery traffic flows.
// Each test runs in a network namespace of its own with only loopback up.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dave/participant/dave_database.h"
#include "dave/service/dave_group.h"
#include "dave/discovery/dave_liveliness.h"
#include "dave/transport/dave_netio_configurator.h"
#include "dave/transport/dave_transport_settings.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/service/dave_service.h"
#include "dave/topic/dave_topic.h"
#include "dave/type/dave_type_plugin.h"
#include "netio/netio_locator.h"
#include "netio/netio_transport.h"
#include "osapi/osapi_heap.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_worker.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::waitUntil;

// Domain of the participants made here. The expected ports follow from it: 7400 + 250 * 7 = 9150
// is the base to which the offsets are added.
constexpr int32_t kDomain = 7;

// Counts the names that do not begin with a dot, which leaves out "." and "..", and returns -1
// when the directory cannot be opened. For /proc/self/fd the descriptor held by opendir is counted
// too, but equally in each call, so two counts can be compared.
int countEntries(const char *directory)
{
    DIR *dir = opendir(directory);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent *entry = readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return count;
}

// What one participant's discovery listener saw. The callbacks fill it from the engine's threads
// while the test reads it, so the mutex guards the set and the vectors, and the counters are
// atomic to let a wait poll them without the lock. The listener keeps a pointer to this record,
// which must therefore outlive the participant.
struct Discovered {
    std::mutex mutex;
    std::set<std::string> names;
    std::vector<DAVEGuid> found;
    std::vector<DAVEGuid> lost;
    std::atomic<int> lostCount{0};
    std::atomic<int> foundCount{0};
    // Set: the listener tries to shut its own participant down (refused, no hang).
    bool tryShutdown = false;
    std::atomic<int> shutdownRefused{0};

    // Makes the shutdown attempt before taking the mutex, so no lock is held while it calls back
    // into the participant. A refusal counts when the reason is PRECONDITION_NOT_MET; with another
    // outcome the counter stays at zero and the test fails on it.
    static void onDiscovered(void *param, DAVEParticipant *participant, const DAVERemoteParticipantInfo *remote,
                             ZIZOWorker *worker)
    {
        auto *self = static_cast<Discovered *>(param);
        EXPECT_NE(nullptr, worker);
        if (self->tryShutdown) {
            DAVEReturnCode_t reason = DAVE_RETCODE_OK;
            if (!DAVEParticipant_shutdown(participant, &reason, worker) && reason == DAVE_RETCODE_PRECONDITION_NOT_MET) {
                self->shutdownRefused.fetch_add(1);
            }
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->names.insert(remote->name);
        self->found.push_back(remote->guid);
        // Raised after the name and GUID are stored, so a test that sees the new count finds both
        // once it has the lock.
        self->foundCount.fetch_add(1);
    }
    // Stores the GUID first and raises the counter last, like onDiscovered, so that lost is not
    // empty once lostCount reaches 1.
    static void onLost(void *param, DAVEParticipant *, const DAVEGuid *guid, int, ZIZOWorker *)
    {
        auto *self = static_cast<Discovered *>(param);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->lost.push_back(*guid);
        self->lostCount.fetch_add(1);
    }
    // Passes this as the callbacks' param, which they cast back to reach the record.
    DAVEParticipantDiscoveryListener listener() { return {this, &onDiscovered, &onLost}; }
};

// Compares the four words of the two records as raw bytes, prefix and entity id together.
bool sameGuid(const DAVEGuid &a, const DAVEGuid &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Fixture holding one worker factory, the test thread's worker, and the property and settings
// records from which create makes participants. A test alters the records before it calls create.
// Each test must take down what it made, as the base class checks the heap for blocks left behind.
class DaveParticipantTest : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "dave-participant-test");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        DAVEParticipantProperty_initialize(&property_);
        // An unusual size and a strict alignment, so that the creation test can check that both
        // are honoured.
        property_.participantUserObjectSize = 200;
        property_.participantUserObjectAlignment = 64;
        DAVEParticipantSettings_initialize(&settings_);
        settings_.domainId = kDomain;
        std::strcpy(settings_.threadParticipantId, "p0001");
        // Without multicast and with a loopback peer as the only one, participants find each other
        // by unicast on 127.0.0.1.
        settings_.multicastReceiveAddressCount = 0;
        settings_.initialPeerCount = 1;
        settings_.initialPeers[0] = "9@127.0.0.1";
        settings_.announcementPeriod = VOXNtpTime{0, 0x33333333u};  // 200 ms
    }

    void TearDown() override
    {
        // The factory goes before the base class runs, so its own memory is released by the time
        // the heap is checked.
        ZIZOWorkerFactory_delete(factory_);
        HeapCheckedTest::TearDown();
    }

    // Makes a disabled participant, or returns NULL when creation is refused. The GUID prefixes
    // differ in the instance alone, so participants alive at the same time need different
    // instances; a number may be used again once its participant is destroyed.
    DAVEParticipant *create(uint32_t instance, const char *name = nullptr)
    {
        const DAVEGuidPrefix prefix{0x0A0B0C0Du, 0x11223344u, instance};
        property_.participantName = const_cast<char *>(name);
        DAVEParticipant *participant =
                DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &property_, &settings_, nullptr, 0, nullptr, nullptr, nullptr,
                                    nullptr, worker_);
        // The name is lent for this one call. Resetting it keeps a later create without a name
        // from inheriting this one.
        property_.participantName = nullptr;
        return participant;
    }

    // Enables without asking for any of the optional outputs; tests that check locators or
    // transports call the API function themselves.
    bool enable(DAVEParticipant *participant)
    {
        return DAVEParticipant_enable(participant, nullptr, nullptr, nullptr, nullptr, nullptr, worker_) != 0;
    }

    /* Makes seen record what the participant discovers and loses. */
    bool watch(DAVEParticipant *participant, Discovered &seen)
    {
        // This record is a local and ends with the call, but the pointer to seen inside it stays
        // in use for as long as the listener is set.
        const DAVEParticipantDiscoveryListener listener = seen.listener();
        return DAVEParticipant_setDiscoveryListener(participant, &listener, worker_) != 0;
    }

    // Takes a participant down in the required order: wake what may be waiting, shut down, delete.
    // Its service must be deleted first, since deletion is refused while one remains. It works as
    // well for a participant that was never enabled, and reason must still be OK after all three
    // steps.
    void destroy(DAVEParticipant *participant)
    {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        EXPECT_TRUE(DAVEParticipant_preShutdownWakeup(participant, &reason, worker_));
        EXPECT_TRUE(DAVEParticipant_shutdown(participant, &reason, worker_));
        EXPECT_TRUE(DAVEParticipant_delete(participant, &reason, worker_));
        EXPECT_EQ(DAVE_RETCODE_OK, reason);
    }

    // Makes the service of a participant with user objects of set sizes for groups and endpoints.
    // Hooks replace the initialised ones only when given, and a mask of 0 means the listener is
    // asked for nothing. Returns NULL when the participant already has a service.
    DAVEPsService *newService(DAVEParticipant *participant, const DAVEServiceEntityFinalizeHooks *hooks = nullptr,
                              const DAVEPsListener *listener = nullptr, uint32_t mask = 0)
    {
        DAVEPsServiceProperty property;
        DAVEPsServiceProperty_initialize(&property);
        property.participant = participant;
        property.workerFactory = factory_;
        property.limits.writerGroupUserObjectSize = 48;
        property.limits.writerGroupUserObjectAlignment = 8;
        property.limits.readerGroupUserObjectSize = 48;
        property.limits.readerGroupUserObjectAlignment = 8;
        property.limits.writerUserObjectSize = 32;
        property.limits.writerUserObjectAlignment = 16;
        property.limits.readerUserObjectSize = 32;
        property.limits.readerUserObjectAlignment = 16;
        if (hooks != nullptr) {
            property.finalizeHooks = *hooks;
        }
        property.listener = listener;
        property.listenerMask = mask;
        return DAVEPsService_new(&property, worker_);
    }

    // Makes a writer or reader group, chosen by kind, with default properties. Returns NULL while
    // the participant has no service.
    DAVEPsGroup *newGroup(DAVEParticipant *participant, int32_t kind, const DAVEPsListener *listener = nullptr,
                          uint32_t mask = 0)
    {
        DAVEPsGroupProperty property;
        DAVEPsGroupProperty_initialize(&property);
        return DAVEParticipant_createGroup(participant, nullptr, nullptr, kind, &property, listener, mask, nullptr,
                                           worker_);
    }

    // Makes an endpoint without naming its kind: a writer group gives a writer and a reader group
    // a reader. No type called "Type" is ever registered here, and creation does not need one.
    DAVEPsEndpoint *newEndpoint(DAVEParticipant *participant, DAVEPsGroup *group, const char *topic)
    {
        DAVEPsEndpointProperty property{topic, "Type", nullptr};
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        return DAVEParticipant_createLocalEndpoint(participant, &reason, nullptr, group, &property, nullptr, 0,
                                                   worker_);
    }

    /* The listener tests' setting: a participant with a service and a reader group holding one
     * reader of topic "T". */
    struct ReaderSetting {
        DAVEParticipant *participant = nullptr;
        DAVEPsService *service = nullptr;
        DAVEPsGroup *group = nullptr;
        DAVEPsEndpoint *reader = nullptr;
    };

    // Fills out step by step. It returns void because the ASSERT macros need that, and they leave
    // this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well. The
    // participant stays disabled, which is enough for dispatching statuses.
    void makeReaderSetting(uint32_t instance, ReaderSetting *out)
    {
        out->participant = create(instance);
        ASSERT_NE(nullptr, out->participant);
        out->service = newService(out->participant);
        ASSERT_NE(nullptr, out->service);
        out->group = newGroup(out->participant, DAVE_OBJECT_KIND_READER_GROUP);
        ASSERT_NE(nullptr, out->group);
        out->reader = newEndpoint(out->participant, out->group, "T");
        ASSERT_NE(nullptr, out->reader);
    }

    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    DAVEParticipantProperty property_{};
    DAVEParticipantSettings settings_{};
    DAVEReturnCode_t reason_ = DAVE_RETCODE_OK;
};

// Follows one participant from creation through enabling to deletion, checking on each side of
// enabling what is already known and what is not.
TEST_F(DaveParticipantTest, CreateEnableAndDeleteAParticipant)
{
    DAVEParticipant *participant = create(0x55u, "alpha");
    ASSERT_NE(nullptr, participant);

    // Disabled, with its identity from the prefix and a zero-filled, aligned user object.
    EXPECT_FALSE(DAVEParticipant_isEnabled(participant));
    EXPECT_EQ(0x0A0B0C0Du, DAVEParticipant_getHostId(participant));
    EXPECT_EQ(0x11223344u, DAVEParticipant_getAppId(participant));
    EXPECT_EQ(0x55u, DAVEParticipant_getInstanceId(participant));
    DAVEGuid guid{};
    DAVEParticipant_getGuid(participant, &guid);
    EXPECT_EQ(DAVE_PARTICIPANT_ENTITY_ID, guid.value[3]);
    DAVEInstanceHandle handle{};
    DAVEParticipant_getInstanceHandle(participant, &handle);
    EXPECT_EQ(16u, handle.length);
    EXPECT_EQ(1, handle.isValid);
    // The handle holds the GUID's octets, most significant first: octet 0 is the top of host id
    // 0x0A0B0C0D, octet 11 the bottom of instance 0x55, and octet 15 the end of the participant's
    // entity id.
    EXPECT_EQ(0x0A, handle.value[0]);
    EXPECT_EQ(0x55, handle.value[11]);
    EXPECT_EQ(0xC1, handle.value[15]);
    auto *userObject = static_cast<unsigned char *>(DAVEParticipant_getUserObject(participant));
    ASSERT_NE(nullptr, userObject);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(userObject) % 64);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(0, userObject[i]) << i;
    }
    // The participant can be found again from the pointer to its user object.
    EXPECT_EQ(participant, DAVEParticipant_fromUserObject(userObject));
    EXPECT_STREQ("p0001", DAVEParticipant_getThreadParticipantId(participant));
    // The index is assigned by enabling: -1 here, 0 afterwards for the only participant of the
    // domain.
    EXPECT_EQ(-1, DAVEParticipant_getParticipantIndex(participant));
    // Until enabled there is no engine participant behind the record, so asserting liveliness
    // fails rather than doing nothing silently.
    EXPECT_FALSE(DAVEParticipant_assertLiveliness(participant, worker_));
    EXPECT_EQ(nullptr, vox::dave::engineParticipant(participant));

    // Enabling opens the transports and reports the locators and transports.
    DAVELocatorQosPolicy defaultUnicast{}, metaUnicast{}, metaMulticast{};
    VOXNetioTransportInfo entries[4]{};
    // Room for four transports with none filled in. Enabling sets the length, 1 here for UDPv4.
    DAVETransportInfoList info{4, 0, entries};
    int32_t enableContained = -1;
    ASSERT_TRUE(DAVEParticipant_enable(participant, &enableContained, &defaultUnicast, &metaUnicast, &metaMulticast,
                                       &info, worker_));
    EXPECT_TRUE(DAVEParticipant_isEnabled(participant));
    EXPECT_EQ(1, enableContained);
    EXPECT_EQ(0, DAVEParticipant_getParticipantIndex(participant));
    ASSERT_GE(defaultUnicast.count, 1);
    ASSERT_GE(metaUnicast.count, 1);
    // SetUp gave no multicast receive address, so none is joined. A locator slot that is not used
    // reads as kind -1.
    EXPECT_EQ(0, metaMulticast.count);
    EXPECT_EQ(-1, metaMulticast.locators[0].kind);
    EXPECT_EQ(1, defaultUnicast.locators[0].kind);
    // Domain 7, index 0: metatraffic 7400 + 250 * 7 + 10, user traffic + 11.
    EXPECT_EQ(7400u + 1750u + 10u, metaUnicast.locators[0].port);
    // This comes to 9161, one above the metatraffic port 9160.
    EXPECT_EQ(7400u + 1750u + 11u, defaultUnicast.locators[0].port);
    ASSERT_EQ(1, info.length);
    EXPECT_EQ(1, entries[0].class_id);
    EXPECT_GT(entries[0].message_size_max, 0);
    EXPECT_TRUE(DAVEParticipant_postEnable(participant, worker_));
    EXPECT_TRUE(DAVEParticipant_assertLiveliness(participant, worker_));
    vox::rtps::Participant *engine = vox::dave::engineParticipant(participant);
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(kDomain, engine->domainId());
    // The engine's prefix has the same octet order as the handle checked above.
    EXPECT_EQ(0x0A, engine->guidPrefix()[0]);
    EXPECT_EQ(0x55, engine->guidPrefix()[11]);

    // A second enable is refused and changes nothing.
    EXPECT_FALSE(enable(participant));
    EXPECT_TRUE(DAVEParticipant_isEnabled(participant));

    destroy(participant);
}

// Refusals at creation, at enabling and during teardown, each of which must leave nothing behind
// for the heap check to find.
TEST_F(DaveParticipantTest, BadInputIsRefused)
{
    EXPECT_EQ(nullptr, DAVEParticipant_new(nullptr, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, &settings_, nullptr, 0, nullptr, nullptr,
                                           nullptr, nullptr, worker_));
    // One more than the settings array can hold: the count must be refused before any entry past
    // the end is read.
    settings_.initialPeerCount = DAVE_PARTICIPANT_PEER_MAX + 1;
    EXPECT_EQ(nullptr, create(1));
    settings_.initialPeerCount = 0;
    // Three is not a power of two and so not a valid alignment.
    property_.participantUserObjectAlignment = 3;
    EXPECT_EQ(nullptr, create(1));
    property_.participantUserObjectAlignment = 8;

    // No transport: enabling fails and leaves the participant disabled and deletable.
    settings_.builtinTransports = 0;
    // Creation succeeds even with no transport chosen, because transports are opened by enabling.
    DAVEParticipant *participant = create(2);
    ASSERT_NE(nullptr, participant);
    EXPECT_FALSE(enable(participant));
    EXPECT_FALSE(DAVEParticipant_isEnabled(participant));
    destroy(participant);

    // Every teardown step takes NULL and a participant that was never enabled.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    EXPECT_TRUE(DAVEParticipant_preShutdownWakeup(nullptr, &reason, worker_));
    EXPECT_TRUE(DAVEParticipant_shutdown(nullptr, &reason, worker_));
    EXPECT_TRUE(DAVEParticipant_delete(nullptr, &reason, worker_));
    participant = create(3);
    ASSERT_NE(nullptr, participant);
    // A participant that was never enabled may be deleted directly, without the wakeup and
    // shutdown that destroy makes first.
    EXPECT_TRUE(DAVEParticipant_delete(participant, &reason, worker_));
    EXPECT_EQ(DAVE_RETCODE_OK, reason);
}

// Covers the whole acquaintance of two participants: discovery in both directions, the walk over
// remote participants, a remote writer and its absence among the readers, and the departure of one
// as seen by the other.
TEST_F(DaveParticipantTest, TwoParticipantsDiscoverEachOtherAndSeeTheOtherLeave)
{
    Discovered seenByA;
    Discovered seenByB;
    // Set before the listener is installed, because the callback reads this plain bool on another
    // thread.
    seenByB.tryShutdown = true;
    DAVEParticipant *a = create(1, "participant-a");
    DAVEParticipant *b = create(2, "participant-b");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(watch(a, seenByA));
    ASSERT_TRUE(watch(b, seenByB));
    ASSERT_TRUE(enable(a));
    ASSERT_TRUE(enable(b));
    // Both run on one host in one domain, so they need different indices to get different ports.
    EXPECT_NE(DAVEParticipant_getParticipantIndex(a), DAVEParticipant_getParticipantIndex(b));

    DAVEGuid guidA{}, guidB{};
    DAVEParticipant_getGuid(a, &guidA);
    DAVEParticipant_getGuid(b, &guidB);
    // Discovery is not symmetric in time, so the wait asks for both directions. Holding both locks
    // at once cannot deadlock with the callbacks, since each of those takes the lock of its own
    // record only.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lockA(seenByA.mutex);
        std::lock_guard<std::mutex> lockB(seenByB.mutex);
        return seenByA.names.count("participant-b") == 1 && seenByB.names.count("participant-a") == 1;
    }));
    {
        std::lock_guard<std::mutex> lock(seenByA.mutex);
        // Guards the call to front() below, which must not be made on an empty vector.
        ASSERT_FALSE(seenByA.found.empty());
        EXPECT_TRUE(sameGuid(guidB, seenByA.found.front()));
    }
    // B's listener could not shut B down from B's own thread, and B still runs.
    EXPECT_GE(seenByB.shutdownRefused.load(), 1);
    EXPECT_TRUE(DAVEParticipant_isEnabled(b));

    // The snapshot of remote participants holds the other one.
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t count = 0;
    // A walk begins with a count, hands out one record per call until it returns false, and must
    // be ended to release the iterator.
    ASSERT_TRUE(DAVEParticipant_beginGetRemoteParticipants(a, &iterator, &count, worker_));
    EXPECT_EQ(1, count);
    DAVERemoteParticipantInfo remote{};
    ASSERT_TRUE(DAVEParticipant_getNextRemoteParticipant(a, nullptr, iterator, &remote, worker_));
    EXPECT_TRUE(sameGuid(guidB, remote.guid));
    EXPECT_EQ(kDomain, remote.domainId);
    EXPECT_STREQ("participant-b", remote.name);
    EXPECT_GE(remote.metatrafficUnicastLocators.count, 1);
    EXPECT_FALSE(DAVEParticipant_getNextRemoteParticipant(a, nullptr, iterator, &remote, worker_));
    EXPECT_TRUE(DAVEParticipant_endGetRemoteParticipants(a, iterator, worker_));

    // A writer of B's engine participant shows among A's remote writers (and not its readers).
    DAVEPsService *serviceA = newService(a);
    ASSERT_NE(nullptr, serviceA);
    // This writer is made on B's engine participant directly, so B needs no service. A sees it
    // through its own service, which joins the two layers in one check.
    vox::rtps::WriterConfig writerConfig;
    writerConfig.topicName = "Square";
    writerConfig.typeName = "ShapeType";
    std::shared_ptr<vox::rtps::Writer> writer = vox::dave::engineParticipant(b)->createWriter(writerConfig);
    ASSERT_NE(nullptr, writer);
    DAVERemoteEndpointInfo endpoint{};
    ASSERT_TRUE(waitUntil([&] {
        // Each try opens a fresh walk and closes it again, even when nothing was found, so that no
        // iterator is left behind while the wait repeats.
        DAVERemoteEndpointIterator *endpoints = nullptr;
        int32_t found = 0;
        if (!DAVEPsService_beginGetRemoteWriters(serviceA, &endpoints, &found, worker_)) {
            return false;
        }
        const bool got = DAVEPsService_getNextRemoteWriter(serviceA, nullptr, 0, endpoints, &endpoint, worker_) != 0;
        DAVEPsService_endGetRemoteWriters(serviceA, endpoints, worker_);
        return got;
    }));
    EXPECT_STREQ("Square", endpoint.topicName);
    EXPECT_STREQ("ShapeType", endpoint.typeName);
    EXPECT_TRUE(sameGuid(guidB, endpoint.participantGuid));
    // The configuration above set no reliability, so this is the engine's default for a writer.
    EXPECT_EQ(DAVE_RELIABILITY_RELIABLE, endpoint.reliabilityKind);
    DAVERemoteEndpointIterator *readers = nullptr;
    ASSERT_TRUE(DAVEPsService_beginGetRemoteReaders(serviceA, &readers, &count, worker_));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(DAVEPsService_getNextRemoteReader(serviceA, nullptr, 0, readers, &endpoint, worker_));
    EXPECT_TRUE(DAVEPsService_endGetRemoteReaders(serviceA, readers, worker_));
    // The test's reference to the writer goes before the participant that made it.
    writer.reset();
    ASSERT_TRUE(DAVEPsService_delete(serviceA, &reason_, worker_));

    // B leaves: A hears it say goodbye (long before its lease would run out).
    destroy(b);
    // The count is polled without the lock; the lock is taken afterwards to read the GUID itself.
    ASSERT_TRUE(waitUntil([&] { return seenByA.lostCount.load() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(seenByA.mutex);
        EXPECT_TRUE(sameGuid(guidB, seenByA.lost.front()));
    }
    destroy(a);
}

// Counts what the database's callbacks do. The participant pointer is not atomic, so it must be
// set before the wakeup callback that reads it is installed. hadWorker turns false for good as
// soon as one call comes without a worker.
struct DatabaseProbe {
    DAVEParticipant *participant = nullptr;
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> wakeups{0};
    std::atomic<bool> hadWorker{true};
};

// With the core at offset 0, a pointer to the core is also a pointer to this record. That is how
// probeWakeup, which receives the listener and no param, gets to its probe.
struct ProbeListener {
    VOXEventActiveDatabaseListener core;  // first: the core's members
    DatabaseProbe *probe;
};

void probeStarted(void *param, void *, ZIZOWorker *worker)
{
    auto *probe = static_cast<DatabaseProbe *>(param);
    probe->hadWorker = probe->hadWorker && worker != nullptr;
    probe->started.fetch_add(1);
}

void probeShutdown(void *param, void *, ZIZOWorker *worker)
{
    auto *probe = static_cast<DatabaseProbe *>(param);
    probe->hadWorker = probe->hadWorker && worker != nullptr;
    probe->stopped.fetch_add(1);
}

// Runs on the database thread at each purge period and on request. The counter is raised after the
// cleanup returns, so it may briefly lag behind the participant's own count.
void probeWakeup(void *listener, const VOXNtpTime *now, ZIZOWorker *worker)
{
    DatabaseProbe *probe = static_cast<ProbeListener *>(listener)->probe;
    EXPECT_NE(nullptr, now);
    DAVEParticipant_cleanup(probe->participant, now, worker);
    probe->wakeups.fetch_add(1);
}

// Lets a database thread with a short period drive a participant's cleanup, then takes everything
// down in reverse order of use.
TEST_F(DaveParticipantTest, TheDatabaseThreadRunsTheParticipantCleanup)
{
    DatabaseProbe probe;
    // No wakeup callback yet: the participant it cleans does not exist, and the thread may start
    // running as soon as the database is made.
    ProbeListener listener{{&probeShutdown, &probe, &probeStarted, &probe, nullptr}, &probe};
    DAVEActiveDatabaseProperty property;
    VOXEventActiveDatabaseProperty_initialize(&property);
    EXPECT_EQ(30, property.purgePeriod.sec);
    EXPECT_STREQ("#####", property.name);
    // The default of 30 s, checked above, would make the test wait far too long for three
    // cleanups.
    property.purgePeriod = VOXNtpTime{0, 0x028F5C29u};  // 10 ms
    std::strcpy(property.name, "p0001");
    ZIZOExclusiveArea *ea = ZIZOWorkerFactory_createExclusiveAreaEx(factory_, ZIZO_EA_LEVEL_DATABASE, "DP_DB_EA");
    ASSERT_NE(nullptr, ea);
    VOXEventSmartTimer *timer = VOXEventSmartTimer_new();
    ASSERT_NE(nullptr, timer);
    VOXEventActiveDatabase *database =
            VOXEventActiveDatabase_new(factory_, ea, timer, &listener.core, &property, nullptr, worker_);
    ASSERT_NE(nullptr, database);
    ASSERT_TRUE(waitUntil([&] { return probe.started.load() == 1; }));

    DAVEParticipant *participant = create(9);
    ASSERT_NE(nullptr, participant);
    probe.participant = participant;
    VOXEventActiveDatabase_setWakeupCallback(database, &probeWakeup);  // once the participant exists
    // Three cleanups show that the period repeats, where one might come from the start alone.
    ASSERT_TRUE(waitUntil([&] { return DAVEParticipant_getCleanupCount(participant) >= 3; }));
    VOXEventActiveDatabase_wakeup(database);

    DAVEActiveDatabaseProperty readBack{};
    ASSERT_TRUE(VOXEventActiveDatabase_getProperty(database, &readBack, worker_));
    EXPECT_STREQ("p0001", readBack.name);
    EXPECT_EQ(property.purgePeriod.frac, readBack.purgePeriod.frac);

    // The order matters: shut the thread down, wait for its last callback, delete the database,
    // and only then the timer and the exclusive area that it was given. The participant goes last,
    // once no thread can run its cleanup any more.
    ASSERT_TRUE(VOXEventActiveDatabase_shutdown(database, worker_));
    ASSERT_TRUE(waitUntil([&] { return probe.stopped.load() == 1; }));
    EXPECT_TRUE(VOXEventActiveDatabase_delete(database, worker_));
    EXPECT_EQ(1, probe.started.load());
    EXPECT_EQ(1, probe.stopped.load());
    EXPECT_TRUE(probe.hadWorker.load());
    // Checked once the thread has ended, when the last increment is sure to have been made.
    EXPECT_GE(probe.wakeups.load(), 3);
    VOXEventSmartTimer_delete(timer);
    EXPECT_NE(0, ZIZOWorkerFactory_destroyExclusiveArea(factory_, ea));
    destroy(participant);

    // A purge period of zero is refused.
    property.purgePeriod = VOXNtpTime{0, 0};
    EXPECT_EQ(nullptr, VOXEventActiveDatabase_new(factory_, nullptr, nullptr, &listener.core, &property, nullptr, worker_));
}

// Records the order in which finalize hooks run. One function serves all four hooks because each
// passes its own pair of log and name as data. The pairs are locals of the test and must stay
// alive until the last entity is destroyed.
struct HookLog {
    std::vector<std::string> calls;
    static void record(void *data, void *record, void *argument)
    {
        auto *entry = static_cast<std::pair<HookLog *, const char *> *>(data);
        EXPECT_NE(nullptr, record);
        EXPECT_NE(nullptr, argument);
        entry->first->calls.emplace_back(entry->second);
    }
};

// Checks the ownership chain from the top down: each refusal names the level that still has
// something below it, and destroying all entities then clears the way.
TEST_F(DaveParticipantTest, DeleteIsRefusedWhileGroupsTopicsOrTheServiceRemain)
{
    HookLog log;
    std::pair<HookLog *, const char *> writerData{&log, "writer"}, readerData{&log, "reader"},
            publisherData{&log, "publisher"}, subscriberData{&log, "subscriber"};
    DAVEServiceEntityFinalizeHooks hooks{};
    hooks.writer = {&HookLog::record, &writerData};
    hooks.reader = {&HookLog::record, &readerData};
    hooks.writerGroup = {&HookLog::record, &publisherData};
    hooks.readerGroup = {&HookLog::record, &subscriberData};

    DAVEParticipant *participant = create(4);
    ASSERT_NE(nullptr, participant);
    EXPECT_EQ(nullptr, newGroup(participant, DAVE_OBJECT_KIND_WRITER_GROUP));  // no service yet
    DAVEPsService *service = newService(participant, &hooks);
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(service, DAVEParticipant_getService(participant));
    EXPECT_EQ(nullptr, newService(participant));  // one per participant
    ASSERT_TRUE(enable(participant));
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsService_enable(service, &reason, worker_));

    // Starts at -1 so that the check for 1 shows that the value was really written.
    int32_t needEnable = -1;
    DAVEPsGroupProperty groupProperty;
    DAVEPsGroupProperty_initialize(&groupProperty);
    DAVEPsGroup *publisher = DAVEParticipant_createGroup(participant, nullptr, &needEnable, DAVE_OBJECT_KIND_WRITER_GROUP,
                                                         &groupProperty, nullptr, 0, nullptr, worker_);
    ASSERT_NE(nullptr, publisher);
    EXPECT_EQ(1, needEnable);
    DAVEPsGroup *subscriber = newGroup(participant, DAVE_OBJECT_KIND_READER_GROUP);
    ASSERT_NE(nullptr, subscriber);
    EXPECT_EQ(publisher, DAVEPsGroup_fromUserObject(DAVEPsGroup_getUserObject(publisher)));
    EXPECT_EQ(DAVE_PS_GROUP_TYPE_WRITER, DAVEPsGroup_getType(publisher));
    EXPECT_EQ(1, DAVEPsService_getUserGroupCount(service, DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS));
    EXPECT_EQ(1, DAVEPsService_getUserGroupCount(service, DAVE_PS_SERVICE_ITERATOR_READER_GROUPS));
    DAVEPsEndpoint *writer = newEndpoint(participant, publisher, "Square");
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(DAVE_PS_GROUP_TYPE_WRITER, DAVEPsEndpoint_getType(writer));
    DAVEGuid writerGuid{}, participantGuid{};
    DAVEPsEndpoint_getGuid(writer, &writerGuid);
    DAVEParticipant_getGuid(participant, &participantGuid);
    // The first 12 bytes are the three words of the prefix, which an endpoint shares with its
    // participant. What differs is the entity id in the fourth word, whose lowest octet tells the
    // entity kind.
    EXPECT_EQ(0, std::memcmp(&writerGuid, &participantGuid, 12));
    EXPECT_EQ(uint32_t{DAVE_ENTITY_KIND_WRITER}, writerGuid.value[3] & 0xFFu);
    ASSERT_NE(nullptr, newEndpoint(participant, subscriber, "Square"));
    EXPECT_EQ(writer, DAVEPsGroup_lookupEndpointByTopicName(publisher, "Square", worker_));

    // The participant is refused while the service lives; the service while it has groups; a group
    // while it has endpoints. Nothing is finalized by a refusal.
    reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEParticipant_delete(participant, &reason, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    // Set back before each attempt, so that a code left over from the refusal before cannot pass
    // for this one.
    reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEPsService_delete(service, &reason, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    reason = DAVE_RETCODE_OK;
    EXPECT_FALSE(DAVEParticipant_destroyGroup(participant, &reason, publisher, worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    // The hooks are the witness that refusing is free of side effects: a partial teardown would
    // already have logged a call.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(DAVEPsService_hasGroups(service, worker_));

    // Topics hold the participant too.
    DAVETypePlugin plugin{};
    // The topic is destroyed before the type that it names is unregistered, as a type in use
    // cannot be removed.
    ASSERT_TRUE(DAVEParticipant_registerType(participant, &reason, &plugin, "T", nullptr, worker_));
    DAVETopicProperty topicProperty;
    DAVETopicProperty_initialize(&topicProperty);
    DAVETopic *topic = DAVEParticipant_createTopic(participant, &reason, nullptr, "Topic", "T", 0, &topicProperty,
                                                   nullptr, 0, worker_);
    ASSERT_NE(topic, nullptr);
    EXPECT_TRUE(DAVEParticipant_hasTopic(participant, worker_));
    ASSERT_TRUE(DAVEParticipant_destroyTopic(participant, &reason, topic, worker_));
    EXPECT_FALSE(DAVEParticipant_hasTopic(participant, worker_));
    ASSERT_TRUE(DAVEParticipant_unregisterType(participant, &reason, "T", worker_));

    // Destroying all entities runs each hook once, endpoints before their group.
    reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
    // Each endpoint must go before its group, as a group with endpoints refuses deletion. The
    // writer's side is cleared first, then the reader's.
    EXPECT_EQ((std::vector<std::string>{"writer", "publisher", "reader", "subscriber"}), log.calls);
    EXPECT_FALSE(DAVEPsService_hasGroups(service, worker_));
    ASSERT_TRUE(DAVEPsService_shutdown(service, &reason, worker_));
    ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
    // Deleting the service detaches it from the participant, which is what lets destroy succeed
    // now.
    EXPECT_EQ(nullptr, DAVEParticipant_getService(participant));
    destroy(participant);
}

// A walk works on what existed when it began: records destroyed meanwhile are passed over and ones
// added meanwhile are not shown.
TEST_F(DaveParticipantTest, IterationsStayStableWhileRecordsAreDestroyed)
{
    DAVEParticipant *participant = create(5);
    ASSERT_NE(nullptr, participant);
    DAVEPsService *service = newService(participant);
    ASSERT_NE(nullptr, service);
    DAVEPsGroup *groups[3];
    for (DAVEPsGroup *&group : groups) {
        group = newGroup(participant, DAVE_OBJECT_KIND_READER_GROUP);
        ASSERT_NE(nullptr, group);
    }
    DAVEPsEndpoint *readers[3];
    for (DAVEPsEndpoint *&reader : readers) {
        // All three readers have the same topic in the same group, which is allowed.
        reader = newEndpoint(participant, groups[0], "T");
        ASSERT_NE(nullptr, reader);
    }

    // Group walk: the second group is destroyed after the walk saw the first; the walk still ends
    // with the third, and the destroyed one is freed when the walk ends (the heap check says so).
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsServiceIterator *iterator =
            DAVEPsService_getIterator(service, &reason, DAVE_PS_SERVICE_ITERATOR_READER_GROUPS, worker_);
    ASSERT_NE(nullptr, iterator);
    // Groups come in the order of their creation, so the checks can name the exact one expected.
    EXPECT_EQ(groups[0], DAVEPsService_getNextGroup(service, &reason, iterator, DAVE_PS_GROUP_TYPE_READER, worker_));
    ASSERT_TRUE(DAVEParticipant_destroyGroup(participant, &reason, groups[1], worker_));
    DAVEPsGroup *extra = newGroup(participant, DAVE_OBJECT_KIND_READER_GROUP);  // not in the snapshot
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(groups[2], DAVEPsService_getNextGroup(service, &reason, iterator, DAVE_PS_GROUP_TYPE_READER, worker_));
    EXPECT_EQ(nullptr, DAVEPsService_getNextGroup(service, &reason, iterator, DAVE_PS_GROUP_TYPE_READER, worker_));
    // Every iterator taken must be returned, also after the walk reached its end.
    DAVEPsService_returnIterator(service, iterator);

    // Endpoint walk of a group, with an endpoint destroyed ahead of the walk.
    DAVEPsGroupIterator *walk = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DAVEPsReaderGroup_beginGetPsReaders(groups[0], &walk, &count, worker_));
    // The count belongs to the moment the walk began; destroying a reader below makes the walk
    // give two of the three.
    EXPECT_EQ(3, count);
    EXPECT_EQ(readers[0], DAVEPsReaderGroup_getNextPsReader(groups[0], &reason, walk, worker_));
    ASSERT_TRUE(DAVEParticipant_destroyLocalEndpoint(participant, &reason, groups[0], readers[1], worker_));
    EXPECT_EQ(readers[2], DAVEPsReaderGroup_getNextPsReader(groups[0], &reason, walk, worker_));
    EXPECT_EQ(nullptr, DAVEPsReaderGroup_getNextPsReader(groups[0], &reason, walk, worker_));
    EXPECT_TRUE(DAVEPsReaderGroup_endGetPsReaders(groups[0], walk, worker_));
    // The group's own count follows the destruction at once, unlike that of the walk.
    EXPECT_EQ(2, DAVEPsGroup_getEndpointCount(groups[0]));

    // The service-wide reader walk sees what is left.
    DAVEPsServiceIterator *local = DAVEPsService_getLocalReaderIterator(service, worker_);
    ASSERT_NE(nullptr, local);
    int seen = 0;
    while (DAVEPsService_getNextLocalEndpoint(service, local, worker_) != nullptr) {
        ++seen;
    }
    DAVEPsService_returnIterator(service, local);
    // Readers 0 and 2 of the first group; the other groups still alive have none.
    EXPECT_EQ(2, seen);

    ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
    ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
    destroy(participant);
}

// Counters for up to three listener tables. The param of a table is its counter itself, so one
// slot function serves them all.
struct ListenerProbe {
    std::atomic<int> calls[3] = {};
    static void slot(void *param, void *, const void *, ZIZOWorker *)
    {
        static_cast<std::atomic<int> *>(param)->fetch_add(1);
    }
};

// Builds a chain of three listener tables, the reader's (0), its group's (1) and the service's
// (2), and checks that a status calls one of them exactly once.
TEST_F(DaveParticipantTest, StatusesGoToTheFirstTableWhoseMaskHasTheirBit)
{
    ListenerProbe probe;
    DAVEPsListener tables[3]{};
    // All tables fill the same three slots, so that the masks alone decide who is called.
    for (int i = 0; i < 3; ++i) {
        tables[i].param = &probe.calls[i];
        tables[i].slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &ListenerProbe::slot;
        tables[i].slots[DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED] = &ListenerProbe::slot;
        tables[i].slots[DAVE_PS_LISTENER_SAMPLE_LOST] = &ListenerProbe::slot;
    }
    DAVEParticipant *participant = create(6);
    ASSERT_NE(nullptr, participant);
    DAVEPsService *service = newService(participant, nullptr, &tables[2],
                                        DAVE_STATUS_DATA_AVAILABLE | DAVE_STATUS_SUBSCRIPTION_MATCHED |
                                                DAVE_STATUS_SAMPLE_LOST);
    ASSERT_NE(nullptr, service);
    DAVEPsGroup *group = newGroup(participant, DAVE_OBJECT_KIND_READER_GROUP, &tables[1],
                                  DAVE_STATUS_DATA_AVAILABLE | DAVE_STATUS_SUBSCRIPTION_MATCHED);
    ASSERT_NE(nullptr, group);
    DAVEPsEndpoint *reader = newEndpoint(participant, group, "T");
    ASSERT_NE(nullptr, reader);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The masks narrow towards the reader: it asks for data available alone, the group for
    // subscription matched too, and the service for sample lost as well.
    ASSERT_TRUE(DAVEPsEndpoint_setListener(reader, &reason, &tables[0], DAVE_STATUS_DATA_AVAILABLE, worker_));

    struct Case {
        int32_t event;
        uint32_t bit;
        int table;  // which table is called
    };
    // For subscription matched, the reader's mask lacks the bit and the group's has it, so table 1
    // is called and the service's table is not, although its mask has the bit too.
    const Case cases[] = {
            {DAVE_PS_LISTENER_DATA_AVAILABLE, DAVE_STATUS_DATA_AVAILABLE, 0},
            {DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED, DAVE_STATUS_SUBSCRIPTION_MATCHED, 1},
            {DAVE_PS_LISTENER_SAMPLE_LOST, DAVE_STATUS_SAMPLE_LOST, 2},
    };
    for (const Case &c : cases) {
        // Counts are compared with those from before the dispatch, so each case proves both the
        // one call and the absence of the others.
        int before[3] = {probe.calls[0].load(), probe.calls[1].load(), probe.calls[2].load()};
        EXPECT_TRUE(DAVEPsService_dispatchStatus(service, nullptr, reader, c.event, c.bit, nullptr, worker_));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(before[i] + (i == c.table ? 1 : 0), probe.calls[i].load()) << c.event << " table " << i;
        }
    }
    // A bit no table asks for reaches nobody but is kept as a status change.
    EXPECT_FALSE(DAVEPsService_dispatchStatus(service, nullptr, reader, DAVE_PS_LISTENER_SAMPLE_REJECTED,
                                              DAVE_STATUS_SAMPLE_REJECTED, nullptr, worker_));
    // Passing the bit as the second argument returns it as it was and clears it. The read with 0
    // that follows changes nothing and shows it gone.
    EXPECT_NE(0u, DAVEPsEndpoint_getStatusChanges(reader, DAVE_STATUS_SAMPLE_REJECTED, worker_) &
                          DAVE_STATUS_SAMPLE_REJECTED);
    EXPECT_EQ(0u, DAVEPsEndpoint_getStatusChanges(reader, 0, worker_) & DAVE_STATUS_SAMPLE_REJECTED);
    // After the service shut down, nothing is called.
    ASSERT_TRUE(DAVEPsService_shutdown(service, &reason, worker_));
    EXPECT_FALSE(DAVEPsService_dispatchStatus(service, nullptr, reader, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                              DAVE_STATUS_DATA_AVAILABLE, nullptr, worker_));

    ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
    ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
    destroy(participant);
}

// Reading status changes clears exactly the bits asked for and answers them as they were, for
// the statuses a read or take consumes (data available, data on readers) as for the others.
TEST_F(DaveParticipantTest, ReadingStatusChangesClearsOnlyTheAskedBitsAndAnswersThemAsTheyWere)
{
    // No listener is set anywhere in this setting, so each status raised below calls nobody and
    // stays as a change bit.
    ReaderSetting setting;
    ASSERT_NO_FATAL_FAILURE(makeReaderSetting(6, &setting));
    DAVEParticipant *const participant = setting.participant;
    DAVEPsService *const service = setting.service;
    DAVEPsGroup *const group = setting.group;
    DAVEPsEndpoint *const reader = setting.reader;
    constexpr uint32_t kData = DAVE_STATUS_DATA_AVAILABLE;
    constexpr uint32_t kLost = DAVE_STATUS_SAMPLE_LOST;
    constexpr uint32_t kRejected = DAVE_STATUS_SAMPLE_REJECTED;
    constexpr uint32_t kOnReaders = DAVE_STATUS_DATA_ON_READERS;
    // Masks out any other status, so that the comparisons concern these four alone.
    constexpr uint32_t kWatched = kData | kLost | kRejected | kOnReaders;
    // Raises each of the given bits by dispatching its event. Data on readers is a status of the
    // group and is dispatched with the group and no reader; the other three go to the reader.
    const auto raise = [&](uint32_t bits) {
        const std::pair<uint32_t, int32_t> events[] = {{kData, DAVE_PS_LISTENER_DATA_AVAILABLE},
                                                       {kLost, DAVE_PS_LISTENER_SAMPLE_LOST},
                                                       {kRejected, DAVE_PS_LISTENER_SAMPLE_REJECTED}};
        for (const auto &[bit, event] : events) {
            if ((bits & bit) != 0) {
                DAVEPsService_dispatchStatus(service, nullptr, reader, event, bit, nullptr, worker_);
            }
        }
        if ((bits & kOnReaders) != 0) {
            DAVEPsService_dispatchStatus(service, group, nullptr, DAVE_PS_LISTENER_DATA_ON_READERS, kOnReaders,
                                         nullptr, worker_);
        }
    };
    struct Step {
        uint32_t raise;
        uint32_t clear;
        uint32_t before;  // the reader's changes answered (its group's for data on readers)
        uint32_t after;
    };
    // The bits carry over from step to step. Step 0 raises data and lost and clears data, so lost
    // remains; step 3 finds data left by step 2, adds rejected, and clears rejected and lost, so
    // data remains. Asking to clear a bit that is not set does no harm, as in the last step.
    const Step steps[] = {
            {kData | kLost | kOnReaders, kData, kData | kLost, kLost},
            {0, 0, kLost, kLost},
            {kData, kLost, kData | kLost, kData},
            {kRejected, kRejected | kLost, kData | kRejected, kData},
            {kData, kData, kData, 0},
            {kLost | kData, kLost | kData | kRejected, kLost | kData, 0},
    };
    uint32_t groupBefore = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step &step = steps[i];
        raise(step.raise);
        // Only step 0 raises data on readers, and nothing clears it on the group, so it must be
        // seen in all the later steps.
        groupBefore |= step.raise & kOnReaders;
        // The order of these two reads counts: the first answers the old bits and clears, the
        // second asks for nothing to be cleared and shows what is left.
        EXPECT_EQ(step.before, DAVEPsEndpoint_getStatusChanges(reader, step.clear, worker_) & kWatched) << i;
        EXPECT_EQ(step.after, DAVEPsEndpoint_getStatusChanges(reader, 0, worker_) & kWatched) << i;
        // The group's data on readers: kept until cleared there, whatever the reader's bits do.
        EXPECT_EQ(groupBefore, DAVEPsGroup_getStatusChanges(group, 0, worker_) & kWatched) << i;
    }
    // The answer has the group's bit alone: data available is asked for but belongs to the reader.
    EXPECT_EQ(kOnReaders, DAVEPsGroup_getStatusChanges(group, kOnReaders | kData, worker_) & kWatched);
    EXPECT_EQ(0u, DAVEPsGroup_getStatusChanges(group, 0, worker_) & kWatched);
    raise(kOnReaders | kRejected);
    // Clearing rejected on the group must neither touch the group's own bit nor reach the reader,
    // whose rejected bit is still there in the next check.
    EXPECT_EQ(kOnReaders, DAVEPsGroup_getStatusChanges(group, kRejected, worker_) & kWatched);
    EXPECT_EQ(kRejected, DAVEPsEndpoint_getStatusChanges(reader, 0, worker_) & kWatched);

    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
    ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
    destroy(participant);
}

// A wait for an endpoint's listener calls returns only once every call begun before it ended,
// however many run at once (more than the service tracks in its own slots), and does not wait
// for the calls of another endpoint's listener.
TEST_F(DaveParticipantTest, AListenerWaitOutlastsEveryRunningCallOfItsListener)
{
    // A listener that holds its callers inside until the test opens the gate. inside counts calls
    // that have begun and ended those about to return, so the test can tell how many are held.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> inside{0};
        std::atomic<int> ended{0};
        static void slot(void *param, void *, const void *, ZIZOWorker *)
        {
            auto *gate = static_cast<Gate *>(param);
            gate->inside.fetch_add(1);
            std::unique_lock<std::mutex> lock(gate->mutex);
            // The limit of 30 s ends the calls when the test fails before it opens the gate, so
            // the process does not hang.
            gate->opened.wait_for(lock, std::chrono::seconds(30), [gate] { return gate->open; });
            gate->ended.fetch_add(1);
        }
    };
    Gate gate;
    DAVEPsListener table{};
    table.param = &gate;
    table.slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &Gate::slot;
    ReaderSetting setting;
    ASSERT_NO_FATAL_FAILURE(makeReaderSetting(7, &setting));
    DAVEParticipant *const participant = setting.participant;
    DAVEPsService *const service = setting.service;
    DAVEPsGroup *const group = setting.group;
    DAVEPsEndpoint *const reader = setting.reader;
    // A second reader in the same group, with a quick listener of its own, to show that waits are
    // kept per endpoint.
    DAVEPsEndpoint *other = newEndpoint(participant, group, "U");
    ASSERT_NE(nullptr, other);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    ASSERT_TRUE(DAVEPsEndpoint_setListener(reader, &reason, &table, DAVE_STATUS_DATA_AVAILABLE, worker_));
    DAVEPsListener quick{};
    ListenerProbe probe;
    quick.param = &probe.calls[0];
    quick.slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &ListenerProbe::slot;
    ASSERT_TRUE(DAVEPsEndpoint_setListener(other, &reason, &quick, DAVE_STATUS_DATA_AVAILABLE, worker_));

    constexpr int kCalls = 12;
    std::vector<std::thread> callers;
    for (int i = 0; i < kCalls; ++i) {
        callers.emplace_back([&] {
            // A worker belongs to one thread, so each caller asks for its own rather than using
            // the test's.
            ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
            DAVEPsService_dispatchStatus(service, nullptr, reader, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                         DAVE_STATUS_DATA_AVAILABLE, nullptr, worker);
        });
    }
    // Shorter than the 30 s of the gate, so calls that got in early are still being held when the
    // last one arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gate.inside.load() < kCalls && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // All twelve must be inside before the wait begins, or the checks below would prove nothing
    // about calls running together.
    ASSERT_EQ(kCalls, gate.inside.load());
    // Another endpoint's calls run and are waited for on their own.
    EXPECT_TRUE(DAVEPsService_dispatchStatus(service, nullptr, other, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                             DAVE_STATUS_DATA_AVAILABLE, nullptr, worker_));
    // Must return although twelve calls of the other listener are held. If it waited for those
    // too, it would block until the gate's limit ran out.
    DAVEPsEndpoint_waitForListenerCalls(other);
    EXPECT_EQ(1, probe.calls[0].load());
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        DAVEPsEndpoint_waitForListenerCalls(reader);
        // Every call that began before the wait has ended by the time it returns.
        EXPECT_EQ(kCalls, gate.ended.load());
        waited.store(true);
    });
    // Gives a wait that does not block the time to return and be noticed. A slow start of the
    // thread cannot make a correct wait fail here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waited.load());
    {
        // The flag changes under the mutex, so a caller that is between testing it and going to
        // sleep cannot miss the wakeup. All twelve callers need it, hence notify_all.
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    waiter.join();
    for (std::thread &caller : callers) {
        caller.join();
    }
    EXPECT_TRUE(waited.load());
    // The slots are free again: the next calls are tracked and waited for alike.
    EXPECT_TRUE(DAVEPsService_dispatchStatus(service, nullptr, reader, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                             DAVE_STATUS_DATA_AVAILABLE, nullptr, worker_));
    DAVEPsEndpoint_waitForListenerCalls(reader);
    // The gate stays open, so this thirteenth call passes straight through.
    EXPECT_EQ(kCalls + 1, gate.ended.load());

    ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
    ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
    destroy(participant);
}

// Listeners swapped while other threads dispatch to them: a call always gets its own table's
// param, and once a change and its wait return, the table it replaced is not running and stays
// unused until it is set again.
TEST_F(DaveParticipantTest, AListenerSwappedUnderDispatchIsNeverCalledAfterItsWait)
{
    // One of two listener tables that are swapped. Each has a slot function with a fixed tag, and
    // enter compares that tag with the one in the param it gets, which exposes a call that mixes
    // the function of one table with the param of the other.
    struct Tagged {
        int tag = 0;
        std::atomic<int> active{0};
        std::atomic<int> calls{0};
        std::atomic<int> *mismatched = nullptr;
        static void enter(void *param, int tag)
        {
            auto *table = static_cast<Tagged *>(param);
            if (table->tag != tag) {
                // A mixed call is counted and left at once, so that it does not disturb the
                // counters of a table it does not belong to.
                table->mismatched->fetch_add(1);
                return;
            }
            table->active.fetch_add(1);
            table->calls.fetch_add(1);
            // A short stay inside, so that a swap finds calls running.
            for (int i = 0; i < 200; ++i) {
                // Costs next to nothing at run time but keeps the compiler from removing the loop.
                std::atomic_signal_fence(std::memory_order_seq_cst);
            }
            table->active.fetch_sub(1);
        }
        static void slotOf0(void *param, void *, const void *, ZIZOWorker *) { enter(param, 0); }
        static void slotOf1(void *param, void *, const void *, ZIZOWorker *) { enter(param, 1); }
    };
    std::atomic<int> mismatched{0};
    Tagged tagged[2];
    DAVEPsListener tables[2]{};
    for (int i = 0; i < 2; ++i) {
        tagged[i].tag = i;
        tagged[i].mismatched = &mismatched;
        tables[i].param = &tagged[i];
    }
    tables[0].slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &Tagged::slotOf0;
    tables[1].slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &Tagged::slotOf1;
    ReaderSetting setting;
    ASSERT_NO_FATAL_FAILURE(makeReaderSetting(8, &setting));
    DAVEParticipant *const participant = setting.participant;
    DAVEPsService *const service = setting.service;
    DAVEPsEndpoint *const reader = setting.reader;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Table 0 is in place before any dispatcher starts, so the first swap replaces a table that is
    // in use.
    ASSERT_TRUE(DAVEPsEndpoint_setListener(reader, &reason, &tables[0], DAVE_STATUS_DATA_AVAILABLE, worker_));

    std::atomic<bool> stop{false};
    std::vector<std::thread> dispatchers;
    for (int i = 0; i < 3; ++i) {
        // Each dispatcher calls without a pause until stop is set, to make it likely that a swap
        // meets a call in progress.
        dispatchers.emplace_back([&] {
            ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
            while (!stop.load()) {
                DAVEPsService_dispatchStatus(service, nullptr, reader, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                             DAVE_STATUS_DATA_AVAILABLE, nullptr, worker);
            }
        });
    }
    // The dispatchers are running before the first swap.
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tagged[0].calls.load() == 0 && std::chrono::steady_clock::now() < started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(tagged[0].calls.load(), 0);
    // Counts both kinds of breach: a call still inside the old table after the wait, and a call
    // into the old table later on.
    int stillRunning = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Ends after 400 swaps or 3 s, whichever comes first, so a slow machine runs fewer swaps
    // rather than failing.
    for (int swap = 1; swap <= 400 && std::chrono::steady_clock::now() < deadline; ++swap) {
        // Swap 1 sets table 1 in place of table 0, swap 2 sets table 0 again, and so on: 1 - now
        // is always the table just replaced.
        const int now = swap % 2;
        ASSERT_TRUE(DAVEPsEndpoint_setListener(reader, &reason, &tables[now], DAVE_STATUS_DATA_AVAILABLE, worker_));
        // Setting the listener alone does not end calls that are already running; this wait is
        // what allows the old table to be regarded as unused.
        DAVEPsEndpoint_waitForListenerCalls(reader);
        stillRunning += tagged[1 - now].active.load() != 0 ? 1 : 0;
        // Taken after the wait, when the old table's count must be final. It is compared again
        // once the new table has been called, which gives a late call the time to show itself.
        const int before = tagged[1 - now].calls.load();
        // The new table is called before the next swap (within the test's time).
        const int seen = tagged[now].calls.load();
        while (tagged[now].calls.load() == seen && std::chrono::steady_clock::now() < deadline) {
            // Lets the dispatchers run while this thread waits for the new table's next call.
            std::this_thread::yield();
        }
        stillRunning += tagged[1 - now].calls.load() != before ? 1 : 0;
    }
    // Cleared: the group's and the service's tables (none) take over, nothing is called.
    ASSERT_TRUE(DAVEPsEndpoint_setListener(reader, &reason, nullptr, 0, worker_));
    DAVEPsEndpoint_waitForListenerCalls(reader);
    // Taken while the dispatchers still run. Their further dispatches find no table, so the sum
    // must be the same after they have been joined.
    const int afterClear = tagged[0].calls.load() + tagged[1].calls.load();
    EXPECT_FALSE(DAVEPsService_dispatchStatus(service, nullptr, reader, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                              DAVE_STATUS_DATA_AVAILABLE, nullptr, worker_));
    stop.store(true);
    for (std::thread &dispatcher : dispatchers) {
        dispatcher.join();
    }
    // Compared after the join, when no call can be under way any more.
    EXPECT_EQ(afterClear, tagged[0].calls.load() + tagged[1].calls.load());
    EXPECT_EQ(0, mismatched.load());
    EXPECT_EQ(0, stillRunning);

    ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
    ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
    destroy(participant);
}

// Follows the registry of types: a name is taken once, a registered type is held by its users, and
// each refusal gives a reason of its own.
TEST_F(DaveParticipantTest, TypesAreRegisteredOnceAndKeptWhileUsed)
{
    DAVEParticipant *participant = create(7);
    ASSERT_NE(nullptr, participant);
    DAVETypePlugin plugin{};
    int registration = 0;
    // Starts as an error on purpose: a success that wrote to it would be noticed in the check
    // below.
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    ASSERT_TRUE(DAVEParticipant_registerType(participant, &reason, &plugin, "Shape", &registration, worker_));
    EXPECT_EQ(DAVE_RETCODE_ERROR, reason);  // untouched on success
    EXPECT_FALSE(DAVEParticipant_registerType(participant, &reason, &plugin, "Shape", nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_ALREADY_EXISTS, reason);
    DAVETypePlugin *copy = DAVEParticipant_lookupTypePlugin(participant, "Shape", worker_);
    ASSERT_NE(nullptr, copy);
    // The lookup gives the participant's copy and not the caller's record, while the registration
    // data comes back as the very pointer that was given.
    EXPECT_NE(&plugin, copy);
    EXPECT_EQ(&registration, DAVEParticipant_getTypeRegistrationData(participant, "Shape", worker_));
    EXPECT_EQ(nullptr, DAVEParticipant_lookupTypePlugin(participant, "Other", worker_));

    // Adds one user, and -1 below takes it away again. While the count is above zero,
    // unregistering is refused with PRECONDITION_NOT_MET.
    ASSERT_TRUE(DAVEParticipant_useType(participant, "Shape", 1, worker_));
    EXPECT_FALSE(DAVEParticipant_unregisterType(participant, &reason, "Shape", worker_));
    EXPECT_EQ(DAVE_RETCODE_PRECONDITION_NOT_MET, reason);
    ASSERT_TRUE(DAVEParticipant_useType(participant, "Shape", -1, worker_));
    EXPECT_TRUE(DAVEParticipant_unregisterType(participant, &reason, "Shape", worker_));
    // The second attempt finds nothing under the name and answers NOT_FOUND, which differs from
    // the answer for a type in use.
    EXPECT_FALSE(DAVEParticipant_unregisterType(participant, &reason, "Shape", worker_));
    EXPECT_EQ(DAVE_RETCODE_NOT_FOUND, reason);
    EXPECT_FALSE(DAVEParticipant_registerType(participant, &reason, nullptr, "X", nullptr, worker_));
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, reason);
    // The refused registrations must not have left an entry behind.
    EXPECT_EQ(0, DAVEParticipant_getRegisteredTypeCount(participant, worker_));
    destroy(participant);
}

// A property change takes effect as a whole or not at all, depending on whether it touches a part
// that is fixed at creation.
TEST_F(DaveParticipantTest, PropertyChangesTakeTheMutablePartsOnly)
{
    DAVEParticipant *participant = create(8, "before");
    ASSERT_NE(nullptr, participant);
    DAVEParticipantProperty current{};
    ASSERT_TRUE(DAVEParticipant_getProperty(participant, &current, worker_));
    EXPECT_STREQ("before", current.participantName);
    EXPECT_EQ(200, current.participantUserObjectSize);

    // Starting from the current values makes the fields set below the only differences.
    DAVEParticipantProperty changed = current;
    changed.participantName = const_cast<char *>("after");
    changed.leaseDuration = VOXNtpTime{30, 0};
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    ASSERT_TRUE(DAVEParticipant_setProperty(participant, &reason, &changed, worker_));
    ASSERT_TRUE(DAVEParticipant_getProperty(participant, &current, worker_));
    EXPECT_STREQ("after", current.participantName);
    EXPECT_EQ(30, current.leaseDuration.sec);

    // The limit is fixed once the participant exists, so even one more is refused. The name and
    // lease in the record equal the current ones by now, so this field alone causes the refusal.
    changed.topicDataMaxLength += 1;
    EXPECT_FALSE(DAVEParticipant_setProperty(participant, &reason, &changed, worker_));
    EXPECT_EQ(DAVE_RETCODE_IMMUTABLE_POLICY, reason);
    ASSERT_TRUE(DAVEParticipant_getProperty(participant, &current, worker_));
    // changed holds the refused value, so one less is the original, which must still be in force.
    EXPECT_EQ(changed.topicDataMaxLength - 1, current.topicDataMaxLength);
    destroy(participant);
}

// Two helpers that lean on a participant: neither can be enabled before it, and both are shut down
// and deleted before it.
TEST_F(DaveParticipantTest, LivelinessAndLocatorPingChannelsFollowTheParticipant)
{
    DAVEParticipant *participant = create(11);
    ASSERT_NE(nullptr, participant);
    DAVELivelinessProperty livelinessProperty{};
    livelinessProperty.reliableReader = 1;
    DAVELocatorPingProperty pingProperty;
    DAVELocatorPingProperty_initialize(&pingProperty);
    // A participant is required; without one nothing is made.
    EXPECT_EQ(nullptr, DAVEInterParticipant_new(nullptr, nullptr, nullptr, nullptr, &livelinessProperty, worker_));
    DAVEInterParticipant *liveliness =
            DAVEInterParticipant_new(participant, DAVEParticipant_getFacade(participant), nullptr, nullptr,
                                     &livelinessProperty, worker_);
    ASSERT_NE(nullptr, liveliness);
    DAVELocatorPingChannel *ping = DAVELocatorPingChannel_new(participant, nullptr, nullptr, nullptr, &pingProperty,
                                                              worker_);
    ASSERT_NE(nullptr, ping);

    // Neither enables before the participant does.
    EXPECT_FALSE(DAVEInterParticipant_enable(liveliness, worker_));
    EXPECT_FALSE(DAVELocatorPingChannel_enable(ping, worker_));
    ASSERT_TRUE(enable(participant));
    ASSERT_TRUE(DAVEInterParticipant_enable(liveliness, worker_));
    ASSERT_TRUE(DAVELocatorPingChannel_enable(ping, worker_));
    DAVELivelinessProperty readBack{};
    DAVEInterParticipant_getProperty(liveliness, &readBack);
    EXPECT_EQ(1, readBack.reliableReader);

    EXPECT_TRUE(DAVEInterParticipant_assertLiveliness(liveliness, worker_));
    // With the manual writer shut down, liveliness can no longer be asserted by hand, which the
    // next check shows.
    ASSERT_TRUE(DAVEInterParticipant_shutdownWriter(liveliness, DAVE_INTER_PARTICIPANT_WRITER_MANUAL, worker_));
    EXPECT_FALSE(DAVEInterParticipant_assertLiveliness(liveliness, worker_));
    // No writer goes by this value, so the call is refused rather than ignored.
    EXPECT_FALSE(DAVEInterParticipant_shutdownWriter(liveliness, 0x40, worker_));

    // Suspensions are counted.
    EXPECT_TRUE(DAVELocatorPingChannel_isPinging(ping));
    // Two suspensions and one resume leave one pending, so pinging is still off. The second resume
    // brings the count to 0 and turns it on, and a third has nothing left to undo and is refused.
    ASSERT_TRUE(DAVELocatorPingChannel_suspendPingI(ping, worker_));
    ASSERT_TRUE(DAVELocatorPingChannel_suspendPingI(ping, worker_));
    ASSERT_TRUE(DAVELocatorPingChannel_resumePingI(ping, worker_));
    EXPECT_FALSE(DAVELocatorPingChannel_isPinging(ping));
    ASSERT_TRUE(DAVELocatorPingChannel_resumePingI(ping, worker_));
    EXPECT_TRUE(DAVELocatorPingChannel_isPinging(ping));
    EXPECT_FALSE(DAVELocatorPingChannel_resumePingI(ping, worker_));

    EXPECT_TRUE(DAVELocatorPingChannel_shutdown(ping, worker_, 0));
    EXPECT_TRUE(DAVEInterParticipant_shutdown(liveliness, worker_));
    // Shutting down is final: the channel cannot be enabled again, although the participant is
    // still enabled.
    EXPECT_FALSE(DAVEInterParticipant_enable(liveliness, worker_));
    DAVELocatorPingChannel_delete(ping, worker_);
    DAVEInterParticipant_delete(liveliness, worker_);
    destroy(participant);
}

TEST_F(DaveParticipantTest, TransportSettingsChooseTheTransportsAndTheConfiguratorLearnsThem)
{
    DAVEBuiltinTransportSettings transports{};
    transports.udpv4.enabled = 1;
    // The settings name the loopback interface, so the locators reported after enabling must be
    // loopback ones.
    transports.udpv4.multicastTtl = -1;
    std::strcpy(transports.udpv4.allowInterfaces, "127.0.0.1");
    settings_.builtinTransports = 0;  // the settings record decides, not the mask
    // The participant's settings point to this local record, which is changed after creation to
    // show that the participant does not look at it again.
    settings_.transportSettings = &transports;
    VOXNetioConfigurator *configurator = VOXNetioConfigurator_new();
    ASSERT_NE(nullptr, configurator);
    const DAVEGuidPrefix prefix{1, 2, 3};
    DAVEParticipant *participant = DAVEParticipant_new(&prefix, configurator, factory_, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr, &property_,
                                                       &settings_, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                                       worker_);
    ASSERT_NE(nullptr, participant);
    transports.udpv4.enabled = 0;  // copied at creation
    // The configurator gets the transport when enabling opens it, so the alias gives nothing
    // before that.
    EXPECT_EQ(nullptr, VOXNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, "udpv4", worker_));
    DAVELocatorQosPolicy metaUnicast{};
    ASSERT_TRUE(DAVEParticipant_enable(participant, nullptr, nullptr, &metaUnicast, nullptr, nullptr, worker_));
    ASSERT_GE(metaUnicast.count, 1);
    // Octet 12 is the first of the IPv4 address, 127 for the loopback interface that was allowed.
    EXPECT_EQ(127, metaUnicast.locators[0].address[12]);
    EXPECT_NE(nullptr, VOXNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, "udpv4", worker_));
    destroy(participant);

    // Settings that enable no transport: enabling fails.
    DAVEParticipant *none = DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, &property_, &settings_, nullptr, 0, nullptr,
                                                nullptr, nullptr, nullptr, worker_);
    // settings_ still points to the record whose UDPv4 was switched off above, so creation
    // succeeds and enabling finds no transport to open.
    ASSERT_NE(nullptr, none);
    EXPECT_FALSE(enable(none));
    destroy(none);
    // The first participant was made with the configurator, which therefore goes after it.
    VOXNetioConfigurator_delete(configurator, worker_);
}

// Adds and removes peers on both sides of enabling, with no initial peer to lead the two
// participants to each other by another way.
TEST_F(DaveParticipantTest, PeersAddedBeforeAndAfterEnablingLeadToDiscovery)
{
    settings_.initialPeerCount = 0;
    Discovered seenByA;
    Discovered seenByB;
    DAVEParticipant *a = create(21, "peer-a");
    DAVEParticipant *b = create(22, "peer-b");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(watch(a, seenByA));
    ASSERT_TRUE(watch(b, seenByB));

    // A range that runs backwards, from 9 to 2, is refused as a bad parameter.
    EXPECT_EQ(DAVE_RETCODE_BAD_PARAMETER, DAVEParticipant_addPeer(a, "[9-2]@127.0.0.1", nullptr, worker_));
    // The address was never added, so there is nothing to remove; the reason differs from that for
    // a malformed peer.
    EXPECT_EQ(DAVE_RETCODE_NOT_FOUND, DAVEParticipant_removePeer(a, "127.0.0.1", worker_));
    // Added and removed again before enabling, so A starts without any peer and must stay silent.
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEParticipant_addPeer(a, "3@127.0.0.1", nullptr, worker_));
    EXPECT_EQ(1, DAVEParticipant_getPeerCount(a));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEParticipant_removePeer(a, "3@127.0.0.1", worker_));
    EXPECT_EQ(0, DAVEParticipant_getPeerCount(a));
    ASSERT_TRUE(enable(a));
    // Both announce every 200 ms as set in SetUp, so the 300 ms of watching that follow are long
    // enough for an unwanted announcement to show.
    ASSERT_TRUE(enable(b));
    // Without peers (and without multicast) nobody is found.
    EXPECT_TRUE(testsupport::holdsFor([&] { return seenByA.foundCount.load() == 0 && seenByB.foundCount.load() == 0; },
                                      std::chrono::milliseconds(300)));
    // A peer added to the running B: B announces to A, and A answers.
    int32_t locators = 0;
    // The optional output tells how many locators the peer led to; it is at least 1 for an address
    // that can be used.
    ASSERT_EQ(DAVE_RETCODE_OK, DAVEParticipant_addPeer(b, "1@127.0.0.1", &locators, worker_));
    EXPECT_GE(locators, 1);
    // A has no peer of its own, so it can learn of B only from B's announcement, and its answer is
    // what B learns it from.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lockA(seenByA.mutex);
        std::lock_guard<std::mutex> lockB(seenByB.mutex);
        return seenByA.names.count("peer-b") == 1 && seenByB.names.count("peer-a") == 1;
    }));
    EXPECT_EQ(DAVE_RETCODE_OK, DAVEParticipant_removePeer(b, "1@127.0.0.1", worker_));
    destroy(b);
    destroy(a);
}

TEST_F(DaveParticipantTest, EveryRefusedAllocationUnwindsCleanly)
{
    // Each tracked allocation of a participant, its service, a group and an endpoint refused in
    // turn: the failing step returns nothing and everything made so far is released (the heap
    // check of the fixture says so).
    int failures = 0;
    for (unsigned int skip = 0; skip < 40; ++skip) {
        // Lets skip allocations pass and refuses the one after them, so skip 0 hits the very
        // first. The loop thus moves the refusal along the whole sequence of creation.
        VOXOsapiHeap_injectFailures(skip, 1);
        DAVEParticipant *participant = create(500u + skip);
        // Each step is made only when the one before succeeded, so the first refusal leaves the
        // rest NULL.
        DAVEPsService *service = participant != nullptr ? newService(participant) : nullptr;
        DAVEPsGroup *group = service != nullptr ? newGroup(participant, DAVE_OBJECT_KIND_WRITER_GROUP) : nullptr;
        DAVEPsEndpoint *endpoint = group != nullptr ? newEndpoint(participant, group, "T") : nullptr;
        // Injection is switched off before the teardown, so that a refusal left over cannot strike
        // there.
        VOXOsapiHeap_injectFailures(0, 0);
        if (endpoint == nullptr) {
            ++failures;
        }
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        if (participant != nullptr) {
            ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_)) << skip;
            // service may be NULL here when its own creation was refused; deleting NULL must count
            // as success.
            ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_)) << skip;
            destroy(participant);
        }
        // A complete sequence means that the refusal came too late to matter. An early success
        // does not end the loop, because the allocations after it have yet to be refused.
        if (endpoint != nullptr && skip > 10) {
            break;  // past the last allocation of the sequence
        }
    }
    // Shows that refusals really reached the creation steps, without which the loop would pass
    // untested.
    EXPECT_GT(failures, 3);
}

TEST_F(DaveParticipantTest, HundredLifeCyclesLeaveNoThreadDescriptorOrHeapBlock)
{
    // A first cycle lets lazily created process-wide state (log, per-thread records) settle.
    DAVEParticipant *warmup = create(10);
    ASSERT_NE(nullptr, warmup);
    ASSERT_TRUE(enable(warmup));
    destroy(warmup);

    // A joined thread may stay listed for a moment after its join returns: count once the list is
    // steady, and wait for the count to come back at the end.
    int threads = countEntries("/proc/self/task");
    // Compares each count with the one taken 20 ms before and stops when two agree, or after 2 s.
    // threads then holds the latest count as the baseline.
    waitUntil(
            [&] {
                const int now = countEntries("/proc/self/task");
                const bool steady = now == threads;
                threads = now;
                return steady;
            },
            std::chrono::seconds(2), std::chrono::milliseconds(20));
    // The baselines are taken after the first cycle, so that what stays allocated once per process
    // does not count as a leak.
    const int descriptors = countEntries("/proc/self/fd");
    const std::size_t structures = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE);
    const std::size_t buffers = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_BUFFER_ALIGNED);
    for (int cycle = 0; cycle < 100; ++cycle) {
        // A new instance for each cycle, from 100 to 199, so that no participant shares its GUID
        // with one before it.
        DAVEParticipant *participant = create(100u + static_cast<uint32_t>(cycle));
        ASSERT_NE(nullptr, participant) << cycle;
        ASSERT_TRUE(enable(participant)) << cycle;
        DAVEPsService *service = newService(participant);
        ASSERT_NE(nullptr, service);
        ASSERT_NE(nullptr, newGroup(participant, DAVE_OBJECT_KIND_WRITER_GROUP));
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        ASSERT_TRUE(DAVEParticipant_destroyAllEntities(participant, &reason, worker_));
        ASSERT_TRUE(DAVEPsService_delete(service, &reason, worker_));
        destroy(participant);
    }
    // Fewer threads than before is accepted too, since one still ending may have been part of the
    // baseline.
    EXPECT_TRUE(waitUntil([&] { return countEntries("/proc/self/task") <= threads; }))
            << countEntries("/proc/self/task") << " threads, " << threads << " before";
    // Descriptors are compared for equality: a hundred cycles that each left one open socket would
    // show as a hundred more.
    EXPECT_EQ(descriptors, countEntries("/proc/self/fd"));
    EXPECT_EQ(structures, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRUCTURE));
    EXPECT_EQ(buffers, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_BUFFER_ALIGNED));
}

TEST_F(DaveParticipantTest, TeardownFromAnotherThreadWhileDiscoveryTrafficFlows)
{
    // Several participants announce to each other quickly; each round, one is torn down from
    // another thread while its listener is being called from the engine's threads.
    settings_.announcementPeriod = VOXNtpTime{0, 0x0147AE14u};  // 5 ms
    // The first three records belong to the leaving participants, one for each round, and the last
    // to the one that stays. They are declared before the participants and so outlive them.
    Discovered seen[4];
    DAVEParticipant *stay = create(200, "stay");
    ASSERT_NE(nullptr, stay);
    ASSERT_TRUE(watch(stay, seen[3]));
    ASSERT_TRUE(enable(stay));
    for (int round = 0; round < 3; ++round) {
        DAVEParticipant *leaving = create(300u + static_cast<uint32_t>(round), "leaving");
        ASSERT_NE(nullptr, leaving);
        ASSERT_TRUE(watch(leaving, seen[round]));
        ASSERT_TRUE(enable(leaving));
        // Tearing down begins after the leaving participant has found the other, so that traffic
        // is known to be arriving.
        ASSERT_TRUE(waitUntil([&] { return seen[round].foundCount.load() >= 1; }));
        // Captures leaving by reference, which is sound because the thread is joined before the
        // round ends.
        std::thread deleter([&] {
            // The teardown uses a worker of this thread's own, which is given back to the factory
            // before the thread ends.
            ZIZOWorker *worker = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
            DAVEReturnCode_t reason = DAVE_RETCODE_OK;
            EXPECT_TRUE(DAVEParticipant_preShutdownWakeup(leaving, &reason, worker));
            EXPECT_TRUE(DAVEParticipant_shutdown(leaving, &reason, worker));
            EXPECT_TRUE(DAVEParticipant_delete(leaving, &reason, worker));
            ZIZOWorkerFactory_destroyWorkerPerThread(factory_);
        });
        // Traffic from this thread while the other one tears down.
        for (int i = 0; i < 20; ++i) {
            DAVEParticipant_postEnable(stay, worker_);
            DAVEParticipant_assertLiveliness(stay, worker_);
        }
        deleter.join();
        // Each round adds one departure, so the count must reach 1, 2 and 3 in turn, showing that
        // each goodbye was heard.
        ASSERT_TRUE(waitUntil([&] { return seen[3].lostCount.load() >= round + 1; }));
    }
    destroy(stay);
}

}  // namespace

namespace {

// Asks the engine for the largest message of its transport of the given kind. Returns 0 when the
// participant is not enabled or has no such transport, which no expected size equals.
std::size_t transportMessageSizeMax(DAVEParticipant *participant, int32_t kind)
{
    vox::rtps::Participant *engine = vox::dave::engineParticipant(participant);
    if (engine != nullptr) {
        for (vox::netio::Transport *transport : engine->transports()) {
            if (transport->kind() == kind) {
                return transport->messageSizeMax();
            }
        }
    }
    return 0;
}

}  // namespace

// Transport settings given after creation are what enabling opens; a failed enabling (here: no
// transport at all) allows new ones, a successful one refuses them.
TEST_F(DaveParticipantTest, TransportSettingsTakenUntilEnabled)
{
    DAVEParticipant *participant = create(0x71u);
    ASSERT_NE(nullptr, participant);
    // A zeroed record enables no transport at all, which makes the first enabling fail as
    // intended.
    DAVEBuiltinTransportSettings none{};
    ASSERT_TRUE(DAVEParticipant_setTransportSettings(participant, &none, worker_));
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(enable(participant));
    }
    EXPECT_FALSE(DAVEParticipant_isEnabled(participant));
    // A participant that failed to enable cannot announce itself either.
    EXPECT_FALSE(DAVEParticipant_announce(participant, worker_));
    DAVEBuiltinTransportSettings settings{};
    settings.udpv4.enabled = 1;
    settings.udpv4.messageSizeMax = 8000;
    settings.shmem.enabled = 1;
    settings.shmem.messageSizeMax = 4004;  // rounded up to a multiple of 8
    ASSERT_TRUE(DAVEParticipant_setTransportSettings(participant, &settings, worker_));
    ASSERT_TRUE(enable(participant));
    EXPECT_EQ(8000u, transportMessageSizeMax(participant, vox::netio::kLocatorKindUdpv4));
    // 4004 is 500.5 times 8, so it becomes 501 * 8 = 4008. The UDPv4 size 8000 is taken as it is.
    EXPECT_EQ(4008u, transportMessageSizeMax(participant, vox::netio::kLocatorKindShmem));
    EXPECT_TRUE(DAVEParticipant_announce(participant, worker_));
    {
        testsupport::LogCapture log;
        // Once enabled, neither a record nor NULL is taken, and the sizes in use stay as they
        // were.
        EXPECT_FALSE(DAVEParticipant_setTransportSettings(participant, &none, worker_));
        EXPECT_FALSE(DAVEParticipant_setTransportSettings(participant, nullptr, worker_));
    }
    EXPECT_EQ(8000u, transportMessageSizeMax(participant, vox::netio::kLocatorKindUdpv4));
    destroy(participant);
}

// A participant made with monitorInterfaces reports the host's address changes to its
// network-interface listener, with its own worker; none after it is shut down.
TEST_F(DaveParticipantTest, InterfaceChangesReachTheListener)
{
    // Collects changes from the listener under its mutex, which count() takes too, so the test can
    // poll while changes arrive. It is declared before the participant and lives until after its
    // destruction.
    struct Seen {
        std::mutex mutex;
        std::vector<DAVENetworkInterfaceChange> changes;
        bool workerGiven = true;
        static void on(void *param, DAVEParticipant *, const DAVENetworkInterfaceChange *change, ZIZOWorker *worker)
        {
            auto *self = static_cast<Seen *>(param);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->changes.push_back(*change);
            self->workerGiven = self->workerGiven && worker != nullptr;
        }
        std::size_t count()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return changes.size();
        }
    } seen;
    // Watching the interfaces is a choice made at creation, so the flag is set before create.
    settings_.monitorInterfaces = 1;
    DAVEParticipant *participant = create(0x72u);
    ASSERT_NE(nullptr, participant);
    const DAVEParticipantNetworkInterfaceListener listener{&seen, &Seen::on};
    ASSERT_TRUE(DAVEParticipant_setNetworkInterfaceListener(participant, &listener, worker_));
    ASSERT_TRUE(enable(participant));
    // Adding an address needs rights that the process may not have. The participant is destroyed
    // before the skip, because GTEST_SKIP returns from the test at once.
    if (std::system("ip addr add 10.79.1.1/32 dev lo >/dev/null 2>&1") != 0) {
        destroy(participant);
        GTEST_SKIP() << "addresses cannot be changed here";
    }
    EXPECT_TRUE(waitUntil([&] { return seen.count() >= 1; }));
    EXPECT_EQ(0, std::system("ip addr del 10.79.1.1/32 dev lo >/dev/null 2>&1"));
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        for (const DAVENetworkInterfaceChange &c : seen.changes) {
            if (c.kind == DAVE_NETWORK_INTERFACE_ADDRESS_REMOVED && c.v6 == 0 && c.address[12] == 10 &&
                c.address[13] == 79 && c.address[14] == 1 && c.address[15] == 1) {
                return true;
            }
        }
        return false;
    }));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        ASSERT_FALSE(seen.changes.empty());
        // The address was added before it was removed, so the first change seen must be the
        // addition.
        EXPECT_EQ(DAVE_NETWORK_INTERFACE_ADDRESS_ADDED, seen.changes.front().kind);
        EXPECT_TRUE(seen.workerGiven);
    }
    destroy(participant);
}

/* A discovery multicast receive address names its transport as the discovery QoS writes it
 * ("builtin.udpv4://239.255.0.1", the default): the group is joined on the metatraffic multicast
 * port whatever the form, and an address no UDPv4 transport can join (another transport, another
 * family, not a group) joins none. */
TEST_F(DaveParticipantTest, MulticastReceiveAddressesJoinTheirGroupWithOrWithoutTransport)
{
    // An address as it may be written, with the last octet of the group to be joined, where 0
    // means that enabling succeeds but joins nothing.
    struct Case {
        const char *address;
        uint8_t lastOctet;  // of the group joined; 0: none
    };
    // The transport name is matched without regard to case, with or without the "builtin." in
    // front. The last row has a transport and no address.
    const Case cases[] = {
            {"builtin.udpv4://239.255.0.1", 1}, {"udpv4://239.255.0.2", 2}, {"BUILTIN.UDPv4://239.255.0.3", 3},
            {"239.255.0.4", 4},                 {"builtin.shmem://239.255.0.5", 0}, {"udpv6://239.255.0.6", 0},
            {"builtin.udpv4://127.0.0.1", 0},   {"builtin.udpv4://", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        settings_.multicastReceiveAddressCount = 1;
        settings_.multicastReceiveAddresses[0] = c.address;
        // The same instance can be used in each case because the participant before it is already
        // destroyed.
        DAVEParticipant *participant = create(0x60u);
        ASSERT_NE(nullptr, participant);
        DAVELocatorQosPolicy metaMulticast{};
        ASSERT_TRUE(DAVEParticipant_enable(participant, nullptr, nullptr, nullptr, &metaMulticast, nullptr, worker_));
        if (c.lastOctet == 0) {
            EXPECT_EQ(0, metaMulticast.count);
        } else {
            ASSERT_EQ(1, metaMulticast.count);
            EXPECT_EQ(1, metaMulticast.locators[0].kind);
            // 7400 + 250 * 7 = 9150. Unlike the unicast ports, the multicast port has no part that
            // depends on the participant's index, so all participants of a domain share it.
            EXPECT_EQ(7400u + 250u * kDomain, metaMulticast.locators[0].port);
            const uint8_t group[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, c.lastOctet};
            EXPECT_EQ(0, std::memcmp(group, metaMulticast.locators[0].address, 16));
        }
        destroy(participant);
    }
    settings_.multicastReceiveAddressCount = 0;
}

/* The announcements a newly discovered participant that answers gets at its unicast locators
 * follow the settings: the count asked for, the engine's two when none is, none for a negative
 * count. */
TEST_F(DaveParticipantTest, ANewParticipantGetsTheDirectedAnnouncementsTheSettingsAskFor)
{
    struct Case {
        int32_t setting;
        int expected;
    };
    // Raised before each use, so every case has a newcomer with a prefix of its own: 0x71, 0x72
    // and 0x73.
    uint8_t fill = 0x70;
    for (const Case c : {Case{3, 3}, Case{0, 2}, Case{-1, 0}}) {
        SCOPED_TRACE(c.setting);
        // A plain socket plays the newcomer's unicast locator, so what the engine sends there can
        // be counted without a second participant.
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname then reads back for use in
        // the newcomer's locator.
        ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&bound), sizeof(bound)));
        socklen_t length = sizeof(bound);
        ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length));
        // A receive gives up after 100 ms, so the loops below get to look at their deadlines even
        // when nothing arrives.
        const timeval wait{0, 100000};
        ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)));

        // No peers and an hour between announcements, so the regular ones do not mix with the
        // directed ones to be counted.
        settings_.initialPeerCount = 0;
        settings_.announcementPeriod = VOXNtpTime{3600, 0};
        // The directed announcements are spaced by these short periods, which keeps the test
        // quick.
        settings_.minInitialAnnouncementPeriod = VOXNtpTime{0, 0x028f5c29u};  // 10 ms
        settings_.maxInitialAnnouncementPeriod = VOXNtpTime{0, 0x0a3d70a4u};  // 40 ms
        settings_.newRemoteParticipantAnnouncements = c.setting;
        DAVEParticipant *participant = create(0x61u);
        ASSERT_NE(nullptr, participant);
        ASSERT_TRUE(enable(participant));
        vox::rtps::Participant *engine = vox::dave::engineParticipant(participant);
        ASSERT_NE(nullptr, engine);

        vox::rtps::GuidPrefix newcomer{};
        newcomer.fill(++fill);
        vox::netio::Locator port;
        port.kind = vox::netio::kLocatorKindUdpv4;
        port.port = ntohs(bound.sin_port);
        port.address[12] = 127;
        port.address[15] = 1;
        // The newcomer exists as data alone: an announcement with its GUID, its domain and the
        // socket's address for both kinds of traffic.
        vox::disc::ParticipantData data;
        data.guid = vox::rtps::Guid{newcomer, vox::rtps::kEntityIdParticipant};
        data.hasDomainId = true;
        data.domainId = static_cast<uint32_t>(kDomain);
        data.metatrafficUnicast = {port};
        data.defaultUnicast = {port};
        data.builtinEndpoints = vox::disc::kBuiltinParticipantAnnouncer;
        const auto announcement = vox::disc::encodeParticipantData(data);
        // Builds the message under the newcomer's prefix, so that the engine takes it for one sent
        // by that participant.
        vox::rtps::MessageBuilder b(newcomer);
        b.data(vox::rtps::kEntityIdSpdpReader, vox::rtps::kEntityIdSpdpWriter, 1, nullptr, 0, announcement.data(),
               announcement.size(), false);
        // Hands the octets to the engine as a received datagram, so neither a sending socket nor
        // the participant's port is needed.
        engine->injectDatagram(b.bytes().data(), b.size());
        /* It answers (builtin traffic addressed to the participant): one that does not gets more. */
        vox::rtps::MessageBuilder answer(newcomer);
        // Naming the participant as the destination is what makes the heartbeat an answer to it
        // and not general traffic.
        answer.infoDestination(engine->guidPrefix());
        answer.heartbeat(vox::rtps::kEntityIdParticipantMessageReader, vox::rtps::kEntityIdParticipantMessageWriter, 1,
                         0, 1, false, false);
        engine->injectDatagram(answer.bytes().data(), answer.size());

        int received = 0;
        // Runs for as long as until() returns true, despite its name, and counts the datagrams
        // that carry an announcement. Each pass takes 100 ms at most when nothing arrives.
        const auto receiveFor = [&](auto until) {
            while (until()) {
                uint8_t buffer[2048];
                const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
                const uint8_t spdpWriter[] = {0x00, 0x01, 0x00, 0xc2};
                // Tells an announcement by the entity id of the participant-discovery writer,
                // searched for anywhere in the datagram. n is tested first because a timeout gives
                // -1, with which buffer + n would point before the buffer.
                if (n > 0 && std::search(buffer, buffer + n, spdpWriter, spdpWriter + 4) != buffer + n) {
                    ++received;
                }
            }
        };
        // The first stage waits for the expected number, up to 30 s on a slow machine; when none
        // is expected it ends at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        receiveFor([&] { return received < c.expected && std::chrono::steady_clock::now() < deadline; });
        // The second stage listens for 300 ms more, several times the longest spacing of 40 ms, so
        // that a fourth announcement where three were asked for would be counted too.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        receiveFor([&] { return std::chrono::steady_clock::now() < settled; });
        EXPECT_EQ(c.expected, received);
        destroy(participant);
        close(fd);
    }
}
