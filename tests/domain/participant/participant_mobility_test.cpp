// A participant whose host gains and loses addresses follows them: the interface change reaches
// it, it recomputes its locators and announces them, and another participant learns the new
// ones. The test moves to a network namespace of its own (on a thread, which the participants'
// threads and the `ip` commands inherit) and changes the addresses of a veth end there; it is
// skipped where that cannot be had.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "netio/netio_locator.h"
#include "private_network.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

bool run(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

vox::netio::Address v4(const char *text)
{
    vox::netio::Address address{};
    bool v6 = false;
    vox::netio::parseAddress(text, &address, &v6);
    return address;
}

bool engineAnnounces(DDS_DomainParticipant *participant, const char *text)
{
    const auto *engine = vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant));
    if (engine == nullptr) {
        return false;
    }
    for (const auto &locator : engine->metatrafficUnicastLocators()) {
        if (locator.address == v4(text)) {
            return true;
        }
    }
    return false;
}

// Whether `observer` knows `remote` with a metatraffic unicast locator at the address (its user
// data may travel over shared memory only).
bool knownAt(DDS_DomainParticipant *observer, DDS_DomainParticipant *remote, const char *text)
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
    DAVERemoteParticipantInfo info;
    while (!found && DAVEParticipant_getNextRemoteParticipant(core, nullptr, iterator, &info, worker)) {
        if (std::equal(std::begin(info.guid.value), std::begin(info.guid.value) + 3, std::begin(wanted.value))) {
            const vox::netio::Address address = v4(text);
            for (int32_t i = 0; i < info.metatrafficUnicastLocators.count && i < DAVE_LOCATOR_LIST_MAX; ++i) {
                found = found || std::equal(address.begin(), address.end(),
                                            std::begin(info.metatrafficUnicastLocators.locators[i].address));
            }
            break;
        }
    }
    DAVEParticipant_endGetRemoteParticipants(core, iterator, worker);
    return found;
}

}  // namespace

TEST(ParticipantMobility, AnotherParticipantLearnsTheAddressesThatCameAndWent)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    bool made = false;
    const bool entered = testsupport::runInPrivateNetwork([&] {
        made = run("ip link add mb0 type veth peer name mb1") && run("ip link set mb0 up") &&
               run("ip link set mb1 up") && run("ip addr add 10.77.4.1/32 dev mb0");
        if (!made) {
            return;
        }
        // UDPv4 alone: a peer reachable over shared memory would be sent to only there.
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_DomainParticipant *a =
                DDS_DomainParticipantFactory_create_participant(factory, 29, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipant *b =
                DDS_DomainParticipantFactory_create_participant(factory, 29, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(waitUntil([&] { return knownAt(b, a, "10.77.4.1"); }));

        // An address comes: the participant takes it without being told, and so does its peer.
        EXPECT_TRUE(run("ip addr add 10.77.4.2/32 dev mb0"));
        EXPECT_TRUE(waitUntil([&] { return engineAnnounces(a, "10.77.4.2"); }));
        EXPECT_TRUE(waitUntil([&] { return knownAt(b, a, "10.77.4.2"); }));

        // The first address goes: it is no longer announced, nor known to the peer.
        EXPECT_TRUE(run("ip addr del 10.77.4.1/32 dev mb0"));
        EXPECT_TRUE(waitUntil([&] { return !engineAnnounces(a, "10.77.4.1"); }));
        EXPECT_TRUE(waitUntil([&] { return !knownAt(b, a, "10.77.4.1") && knownAt(b, a, "10.77.4.2"); }));

        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, b));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, a));
    });
    if (!entered || !made) {
        GTEST_SKIP() << "no private network with interfaces of its own here";
    }
}

// The transport queries: the installed transport classes, and the unicast locators of a remote
// writer (announced with the engine's writer, reached at its participant's addresses).
TEST(ParticipantMobility, TransportQueries)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_DomainParticipant *a = DDS_DomainParticipantFactory_create_participant(factory, 31, &qos, nullptr,
                                                                               DDS_STATUS_MASK_NONE);
    DDS_DomainParticipant *b = DDS_DomainParticipantFactory_create_participant(factory, 31, &qos, nullptr,
                                                                               DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(DDS_DomainParticipant_is_transport_enabled(a, 1));
    EXPECT_FALSE(DDS_DomainParticipant_is_transport_enabled(a, 0x1000000)) << "shared memory is not installed";
    EXPECT_NE(nullptr, DDS_DomainParticipant_get_netio_configuratorI(a));

    auto *engine = vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(b));
    ASSERT_NE(engine, nullptr);
    vox::rtps::WriterConfig config;
    config.topicName = "Queried";
    config.typeName = "Octets";
    auto writer = engine->createWriter(config);
    ASSERT_NE(writer, nullptr);
    DDS_GUID_t remote = DDS_GUID_ZERO_INITIALIZER;
    const DAVEGuid core = vox::dave::toDave(writer->guid());
    DDS_GUID_copy_from_pres_guid(&remote, &core);

    DDS_LocatorSeq locators = DDS_SEQUENCE_INITIALIZER;
    {
        testsupport::LogCapture quiet;  // each look before discovery has it logs its refusal
        EXPECT_TRUE(waitUntil(
                [&] { return DDS_DomainParticipant_getRemoteEndpointUnicastLocators(a, &locators, &remote); }));
    }
    EXPECT_GT(DDS_LocatorSeq_get_length(&locators), 0);
    for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&locators); ++i) {
        EXPECT_EQ(1, DDS_LocatorSeq_get_reference(&locators, i)->kind);
    }
    {
        testsupport::LogCapture log;
        DDS_GUID_t unknown = DDS_GUID_ZERO_INITIALIZER;
        unknown.value[0] = 0x7f;
        EXPECT_FALSE(DDS_DomainParticipant_getRemoteEndpointUnicastLocators(a, &locators, &unknown));
        EXPECT_TRUE(log.contains("remote endpoint unicast locators"));
        EXPECT_FALSE(DDS_DomainParticipant_getRemoteEndpointUnicastLocators(a, nullptr, &unknown));
        EXPECT_FALSE(DDS_DomainParticipant_is_transport_enabled(nullptr, 1));
    }
    DDS_LocatorSeq_finalize(&locators);
    writer.reset();
    engine->deleteWriter(vox::dave::toEngine(core).entityId);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, b));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, a));
}
