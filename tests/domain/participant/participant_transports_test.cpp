// The transports a participant opens are the ones its QoS chooses: the builtin mask decides which
// locators it announces, the "dds.transport.<kind>.builtin." properties and the builtin
// transport records reach the transports the engine makes, and with the default mask two
// participants of two processes on one host talk over shared memory and leave no segment behind.
// Every test runs in a network namespace of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/transport/dave_transport_settings.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "netio/netio_locator.h"
#include "netio/netio_plugin_transport.h"
#include "netio/netio_shmem_segment.h"
#include "netio/netio_transport.h"
#include "rtps/rtps_participant.h"
#include "zizo/zizo_worker.h"
#include "private_network.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

// A QoS record that finalizes itself, from the factory's default.
struct Qos {
    DDS_DomainParticipantQos value;
    explicit Qos(DDS_DomainParticipantFactory *factory)
    {
        DDS_DomainParticipantQos_initialize(&value);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &value);
    }
    ~Qos() { DDS_DomainParticipantQos_finalize(&value); }
    Qos(const Qos &) = delete;
    Qos &operator=(const Qos &) = delete;
    void set(const char *name, const char *text)
    {
        DDS_PropertyQosPolicyHelper_assert_property(&value.property, name, text, DDS_BOOLEAN_FALSE);
    }
};

vox::rtps::Participant *engineOf(DDS_DomainParticipant *participant)
{
    return vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant));
}

vox::netio::Transport *transportOf(DDS_DomainParticipant *participant, int32_t kind)
{
    vox::rtps::Participant *engine = engineOf(participant);
    if (engine == nullptr) {
        return nullptr;
    }
    for (vox::netio::Transport *transport : engine->transports()) {
        if (transport->kind() == kind) {
            return transport;
        }
    }
    return nullptr;
}

std::set<int32_t> kindsOf(const std::vector<vox::netio::Locator> &locators)
{
    std::set<int32_t> kinds;
    for (const vox::netio::Locator &l : locators) {
        kinds.insert(l.kind);
    }
    return kinds;
}

std::set<int32_t> kindsOf(const DAVELocatorQosPolicy &list)
{
    std::set<int32_t> kinds;
    for (int32_t i = 0; i < list.count && i < DAVE_LOCATOR_LIST_MAX; ++i) {
        kinds.insert(list.locators[i].kind);
    }
    return kinds;
}

// What `observer` learned of `remote` through discovery; false when it does not know it.
bool remoteInfo(DDS_DomainParticipant *observer, DDS_DomainParticipant *remote, DAVERemoteParticipantInfo *info)
{
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(observer);
    DAVEGuid wanted{};
    DAVEParticipant_getGuid(DDS_DomainParticipant_get_presentation_participantI(remote), &wanted);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(observer);
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t count = 0;
    if (!DAVEParticipant_beginGetRemoteParticipants(core, &iterator, &count, worker)) {
        return false;
    }
    bool found = false;
    while (!found && DAVEParticipant_getNextRemoteParticipant(core, nullptr, iterator, info, worker)) {
        found = std::equal(std::begin(info->guid.value), std::begin(info->guid.value) + 3, std::begin(wanted.value));
    }
    DAVEParticipant_endGetRemoteParticipants(core, iterator, worker);
    return found;
}

class ParticipantTransports : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
    }
    DDS_DomainParticipant *create(DDS_Long domain, const DDS_DomainParticipantQos *qos)
    {
        return DDS_DomainParticipantFactory_create_participant(factory_, domain, qos, nullptr, DDS_STATUS_MASK_NONE);
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

}  // namespace

// The mask decides the transports: with UDPv4 alone no shared-memory locator is opened or
// announced, with the default mask (UDPv4 and shared memory) both kinds are. What a second
// participant learned through discovery is what counts.
TEST_F(ParticipantTransports, BuiltinMaskDecidesTheAnnouncedLocators)
{
    struct Case {
        const char *what;
        DDS_TransportBuiltinKindMask mask;
        std::set<int32_t> kinds;
        std::set<int32_t> observed;
    };
    const Case cases[] = {
            {"UDPv4 only", DDS_TRANSPORTBUILTIN_UDPv4, {vox::netio::kLocatorKindUdpv4}, {vox::netio::kLocatorKindUdpv4}},
            {"default mask", DDS_TRANSPORTBUILTIN_MASK_DEFAULT,
             {vox::netio::kLocatorKindUdpv4, vox::netio::kLocatorKindShmem}, {vox::netio::kLocatorKindShmem}},
    };
    Qos observerQos(factory_);
    ASSERT_EQ(observerQos.value.transport_builtin.mask, DDS_TRANSPORTBUILTIN_MASK_DEFAULT);
    DDS_DomainParticipant *observer = create(20, &observerQos.value);
    ASSERT_NE(observer, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Qos qos(factory_);
        qos.value.transport_builtin.mask = c.mask;
        DDS_DomainParticipant *participant = create(20, &qos.value);
        ASSERT_NE(participant, nullptr);
        Qos read(factory_);
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &read.value), DDS_RETCODE_OK);
        EXPECT_EQ(read.value.transport_builtin.mask, c.mask);
        vox::rtps::Participant *engine = engineOf(participant);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(kindsOf(engine->metatrafficUnicastLocators()), c.kinds);
        EXPECT_EQ(kindsOf(engine->defaultUnicastLocators()), c.kinds);
        EXPECT_EQ(transportOf(participant, vox::netio::kLocatorKindShmem) != nullptr,
                  c.kinds.count(vox::netio::kLocatorKindShmem) == 1);
        DAVERemoteParticipantInfo info{};
        ASSERT_TRUE(waitUntil([&] { return remoteInfo(observer, participant, &info); }, std::chrono::seconds(20)));
        // The observer keeps of them those it takes: shared memory when it reaches that.
        EXPECT_EQ(kindsOf(info.metatrafficUnicastLocators), c.observed);
        EXPECT_EQ(kindsOf(info.defaultUnicastLocators), c.observed);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, observer), DDS_RETCODE_OK);
}

// The settings of the builtin transports reach the transports the engine makes, whether they
// come from the participant's properties or from a builtin transport record replaced before
// enabling.
TEST_F(ParticipantTransports, TransportSettingsReachTheEngine)
{
    {
        Qos qos(factory_);
        qos.set("dds.transport.UDPv4.builtin.parent.message_size_max", "9000");
        qos.set("dds.transport.shmem.builtin.parent.message_size_max", "16384");
        DDS_DomainParticipant *participant = create(21, &qos.value);
        ASSERT_NE(participant, nullptr);
        vox::netio::Transport *udp = transportOf(participant, vox::netio::kLocatorKindUdpv4);
        vox::netio::Transport *shmem = transportOf(participant, vox::netio::kLocatorKindShmem);
        ASSERT_NE(udp, nullptr);
        ASSERT_NE(shmem, nullptr);
        EXPECT_EQ(udp->messageSizeMax(), 9000u);
        EXPECT_EQ(shmem->messageSizeMax(), 16384u);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    }
    {
        Qos qos(factory_);
        qos.value.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 21, &qos.value, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant, nullptr);
        KOVA_Transport_UDP_Property_t udp{};
        udp.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
        ASSERT_EQ(DDS_DomainParticipant_get_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, &udp),
                  DDS_RETCODE_OK);
        udp.parent.message_size_max = 4096;
        ASSERT_EQ(DDS_DomainParticipant_set_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, &udp),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK);
        vox::netio::Transport *transport = transportOf(participant, vox::netio::kLocatorKindUdpv4);
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->messageSizeMax(), 4096u);
        EXPECT_EQ(transportOf(participant, vox::netio::kLocatorKindShmem), nullptr);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    }
}

// Once the core participant runs, its transports are fixed: other settings are refused.
TEST_F(ParticipantTransports, CoreRefusesTransportSettingsOnceEnabled)
{
    Qos qos(factory_);
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
            factory_, 22, &qos.value, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    DAVEBuiltinTransportSettings settings{};
    EXPECT_FALSE(DAVEParticipant_setTransportSettings(nullptr, &settings, worker));
    EXPECT_FALSE(DAVEParticipant_setTransportSettings(core, &settings, nullptr));
    // Before enabling anything goes (here: back to the creation settings).
    EXPECT_TRUE(DAVEParticipant_setTransportSettings(core, nullptr, worker));
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK);
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DAVEParticipant_setTransportSettings(core, &settings, worker));
        EXPECT_TRUE(log.contains("transport settings of a participant enabled or shut down")) << log.joined();
    }
    EXPECT_NE(transportOf(participant, vox::netio::kLocatorKindUdpv4), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

namespace {

// One side of the two-process test: a participant with the default QoS that discovers the other
// process's participant and receives over shared memory. 0 when it did, else a step number.
// This side's result goes to `ready` once it is known; the other side's is then read from `go`
// (into *other) before the participant is deleted, so that neither side leaves while the other
// still checks. The read ends at the latest when the other process ends.
int sharedMemorySide(DDS_DomainParticipantFactory *factory, int ready, int go, std::vector<uint32_t> *ports,
                     int *other)
{
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 23, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
    if (participant == nullptr) {
        return 1;
    }
    int result = 0;
    vox::netio::Transport *shmem = transportOf(participant, vox::netio::kLocatorKindShmem);
    if (shmem == nullptr) {
        result = 2;
    } else if (!waitUntil([&] { return DDS_DomainParticipant_get_discovered_participant_countI(participant) >= 1; },
                          std::chrono::seconds(20))) {
        result = 3;
    } else if (!waitUntil([&] { return shmem->statistics().datagramsReceived > 0; }, std::chrono::seconds(20))) {
        result = 4;
    }
    if (ports != nullptr && result == 0) {
        // The segments of both sides: this participant's receive ports and the other's.
        for (const vox::netio::Locator &l : engineOf(participant)->metatrafficUnicastLocators()) {
            if (l.kind == vox::netio::kLocatorKindShmem) {
                ports->push_back(l.port);
            }
        }
        for (const vox::netio::Locator &l : engineOf(participant)->defaultUnicastLocators()) {
            if (l.kind == vox::netio::kLocatorKindShmem) {
                ports->push_back(l.port);
            }
        }
        for (const auto &remote : engineOf(participant)->remoteParticipants()) {
            for (const auto *list : {&remote.metatrafficUnicast, &remote.defaultUnicast}) {
                for (const vox::netio::Locator &l : *list) {
                    if (l.kind == vox::netio::kLocatorKindShmem) {
                        ports->push_back(l.port);
                    }
                }
            }
        }
    }
    const char byte = static_cast<char>(result);
    if (write(ready, &byte, 1) != 1) {
        result = result != 0 ? result : 5;
    }
    char theirs = -1;
    ssize_t got = -1;
    do {
        got = read(go, &theirs, 1);
    } while (got < 0 && errno == EINTR);
    if (other != nullptr) {
        *other = got == 1 ? theirs : -1;
    }
    if (DDS_DomainParticipantFactory_delete_participant(factory, participant) != DDS_RETCODE_OK && result == 0) {
        result = 6;
    }
    return result;
}

}  // namespace

// Two processes with participants of the default QoS: shared memory is on, they reach each other
// through it, and after both deleted their participants no segment of theirs is left.
TEST_F(ParticipantTransports, TwoProcessesTalkOverSharedMemoryByDefault)
{
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The child starts before this process makes any thread of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toChild[1]);
        close(toParent[0]);
        _exit(sharedMemorySide(factory_, toParent[1], toChild[0], nullptr, nullptr));
    }
    close(toChild[0]);
    close(toParent[1]);
    std::vector<uint32_t> ports;
    int childResult = -1;
    const int self = sharedMemorySide(factory_, toChild[1], toParent[0], &ports, &childResult);
    EXPECT_EQ(childResult, 0) << "the other process: step " << childResult;
    close(toChild[1]);
    bool timedOut = false;
    const int status = testsupport::reapChild(child, std::chrono::seconds(60), &timedOut);
    close(toParent[0]);
    EXPECT_EQ(self, 0) << "this process: step " << self;
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process: step " << WEXITSTATUS(status);
    EXPECT_GE(ports.size(), 4u);
    for (uint32_t port : ports) {
        const std::string name = vox::netio::shm::segmentName(vox::netio::shm::defaultSegmentPrefix(), port);
        EXPECT_FALSE(vox::netio::shm::segmentExists(name)) << name;
    }
}

// An address added to or removed from an interface reaches the enabled participant, which
// announces itself again; with the notification delay an added address is reported that much
// later (a removed one at once).
TEST_F(ParticipantTransports, InterfaceChangesReachTheParticipant)
{
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_LOCAL;
    Qos qos(factory_);
    qos.set("dds.domain_participant.network_interface_event_notification_delay", "50");
    DDS_DomainParticipant *participant = create(25, &qos.value);
    ASSERT_NE(participant, nullptr);
    {
        testsupport::LogCapture log;
        if (std::system("ip addr add 10.79.0.1/32 dev lo >/dev/null 2>&1") == 0) {
            EXPECT_TRUE(waitUntil([&] {
                return log.contains("Network change notification delayed for address 10.79.0.1") &&
                       log.contains("network change detected");
            }));
            const std::size_t added = log.count("network change detected");
            EXPECT_EQ(std::system("ip addr del 10.79.0.1/32 dev lo >/dev/null 2>&1"), 0);
            EXPECT_TRUE(waitUntil([&] { return log.count("network change detected") > added; }));
            EXPECT_EQ(log.count("Network change notification delayed"), 1u) << log.joined();
            EXPECT_FALSE(log.contains("update participant locators")) << log.joined();
        } else {
            std::printf("addresses cannot be changed here: only the participant's deletion is checked\n");
        }
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    DDSLog_g_instrumentationMask = savedMask;
}

// Where no interface is usable, UDPv4 cannot open. A participant that still has shared memory is
// created with it alone, and its own writers and readers match; one whose only transport was
// UDPv4 has none and is not created, and the log says why.
TEST_F(ParticipantTransports, NoUsableInterfaceLeavesSharedMemoryOrRefusesTheParticipant)
{
    const bool ran = testsupport::runInPrivateNetwork([&] {
        {
            testsupport::LogCapture log;
            Qos qos(factory_);
            DDS_DomainParticipant *participant = create(21, &qos.value);
            ASSERT_NE(participant, nullptr);
            EXPECT_TRUE(log.contains("udpv4 transport: no usable interface")) << log.joined();
            EXPECT_EQ(transportOf(participant, vox::netio::kLocatorKindUdpv4), nullptr);
            EXPECT_NE(transportOf(participant, vox::netio::kLocatorKindShmem), nullptr);
            EXPECT_EQ(kindsOf(engineOf(participant)->metatrafficUnicastLocators()),
                      std::set<int32_t>{vox::netio::kLocatorKindShmem});
            DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Alone", DDS_StringTYPENAME,
                                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            ASSERT_NE(topic, nullptr);
            DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(
                    participant, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                    participant, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                    DDS_STATUS_MASK_NONE);
            ASSERT_NE(writer, nullptr);
            ASSERT_NE(reader, nullptr);
            EXPECT_TRUE(waitUntil([&] {
                DDS_PublicationMatchedStatus status;
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count == 1;
            }, std::chrono::seconds(20)));
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
        }
        {
            testsupport::LogCapture log;
            Qos qos(factory_);
            qos.value.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
            EXPECT_EQ(create(21, &qos.value), nullptr);
            EXPECT_TRUE(log.contains("udpv4 transport: no usable interface")) << log.joined();
            EXPECT_TRUE(log.contains("no unicast locator for the participant")) << log.joined();
        }
    }, false);
    if (!ran) {
        GTEST_SKIP() << "network namespaces cannot be made here";
    }
}

namespace {

std::set<uint32_t> udpv4Ports(const std::vector<vox::netio::Locator> &locators)
{
    std::set<uint32_t> ports;
    for (const vox::netio::Locator &l : locators) {
        if (l.kind == vox::netio::kLocatorKindUdpv4) {
            ports.insert(l.port);
        }
    }
    return ports;
}

std::set<uint32_t> udpv4Ports(const DAVELocatorQosPolicy &list)
{
    std::set<uint32_t> ports;
    for (int32_t i = 0; i < list.count && i < DAVE_LOCATOR_LIST_MAX; ++i) {
        if (list.locators[i].kind == vox::netio::kLocatorKindUdpv4) {
            ports.insert(list.locators[i].port);
        }
    }
    return ports;
}

}  // namespace

// A second UDPv4 instance beside the builtin one opens receive ports of its own: the builtin
// instance keeps the well-known ports of the participant index, the second one takes ports the
// system hands out, and the participant announces both. A peer's data reaches the participant,
// each instance receives at the user port announced for it, and both go on doing so after the
// interfaces are listed again.
TEST_F(ParticipantTransports, SecondUdpv4InstanceOpensPortsOfItsOwn)
{
    const bool ran = testsupport::runInPrivateNetwork([&] {
        Qos twoQos(factory_);
        twoQos.value.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        twoQos.set("dds.transport.load_plugins", "dds.transport.UDPv4.second");
        DDS_DomainParticipant *two = create(26, &twoQos.value);
        ASSERT_NE(two, nullptr);
        Qos peerQos(factory_);
        peerQos.value.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_DomainParticipant *peer = create(26, &peerQos.value);
        ASSERT_NE(peer, nullptr);

        vox::rtps::Participant *engine = engineOf(two);
        ASSERT_NE(engine, nullptr);
        std::vector<vox::netio::Transport *> udp;
        for (vox::netio::Transport *transport : engine->transports()) {
            if (transport->kind() == vox::netio::kLocatorKindUdpv4) {
                udp.push_back(transport);
            }
        }
        ASSERT_EQ(udp.size(), 2u);
        const std::set<uint32_t> meta = udpv4Ports(engine->metatrafficUnicastLocators());
        const std::set<uint32_t> user = udpv4Ports(engine->defaultUnicastLocators());
        ASSERT_EQ(meta.size(), 2u);
        ASSERT_EQ(user.size(), 2u);
        const uint32_t wellKnownMeta = 7400 + 250 * 26 + 10 + 2 * engine->participantIndex();
        const uint32_t wellKnownUser = wellKnownMeta + 1;
        EXPECT_EQ(meta.count(wellKnownMeta), 1u);
        EXPECT_EQ(user.count(wellKnownUser), 1u);
        for (uint32_t port : user) {
            EXPECT_EQ(meta.count(port), 0u) << port;
        }

        DAVERemoteParticipantInfo info{};
        ASSERT_TRUE(waitUntil([&] { return remoteInfo(peer, two, &info); }, std::chrono::seconds(20)));
        EXPECT_EQ(udpv4Ports(info.metatrafficUnicastLocators), meta);

        DDS_Topic *readTopic = DDS_DomainParticipant_create_topic(two, "TwoInstances", DDS_StringTYPENAME,
                                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                                  DDS_STATUS_MASK_NONE);
        DDS_Topic *writeTopic = DDS_DomainParticipant_create_topic(peer, "TwoInstances", DDS_StringTYPENAME,
                                                                   &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                                   DDS_STATUS_MASK_NONE);
        ASSERT_NE(readTopic, nullptr);
        ASSERT_NE(writeTopic, nullptr);
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                two, DDS_Topic_as_topicdescription(readTopic), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                DDS_STATUS_MASK_NONE);
        DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(peer, writeTopic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            DDS_PublicationMatchedStatus status;
            return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                   status.current_count == 1;
        }, std::chrono::seconds(20)));
        // The second instance is a plug-in: what it received is counted by the transport it runs.
        const auto counting = [](vox::netio::Transport *transport) {
            VOXNetioPlugin *plugin = vox::netio::pluginOfTransport(transport);
            vox::netio::Transport *inner = plugin != nullptr ? vox::netio::transportOfPlugin(plugin) : nullptr;
            return inner != nullptr ? inner : transport;
        };
        const auto received = [&](std::size_t i) { return counting(udp[i])->statistics().datagramsReceived; };
        /* The peer's data reaches the reader (by whichever path the engine chooses: one per
         * reader, a change may even be handed over inside the process), and each instance
         * receives what comes to its announced user port (a datagram the test sends to every
         * one of them: the ports belong to the instances, not only to the announcement). */
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(probe, 0);
        const auto knock = [&] {
            const uint8_t junk[20] = {'R', 'T', 'P', 'S'};
            for (uint32_t port : user) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(static_cast<uint16_t>(port));
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                (void) sendto(probe, junk, sizeof(junk), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
            }
        };
        const auto deliversThroughBoth = [&] {
            const uint64_t before[2] = {received(0), received(1)};
            bool arrived = false;
            EXPECT_TRUE(waitUntil([&] {
                knock();
                (void) DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "over both", &DDS_HANDLE_NIL);
                DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_StringDataReader_take(DDS_StringDataReader_narrow(reader), &data, &infos,
                                              DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                              DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    arrived = arrived || DDS_StringSeq_get_length(&data) > 0;
                    DDS_StringDataReader_return_loan(DDS_StringDataReader_narrow(reader), &data, &infos);
                }
                return arrived && received(0) > before[0] && received(1) > before[1];
            }, std::chrono::seconds(20)));
        };
        deliversThroughBoth();
        engine->updateLocators(true);
        EXPECT_EQ(udpv4Ports(engine->metatrafficUnicastLocators()), meta);
        EXPECT_EQ(udpv4Ports(engine->defaultUnicastLocators()), user);
        deliversThroughBoth();
        close(probe);

        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(peer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(two), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, peer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, two), DDS_RETCODE_OK);
    });
    if (!ran) {
        GTEST_SKIP() << "network namespaces cannot be made here";
    }
}
