// Peers given by host name: the participant resolves the name on the DNS tracker's thread, finds
// the peer at its address, and after the name moves to another address finds the peer there.
// The test runs on a thread of its own in a private network namespace and a private mount
// namespace, where a hosts file of the test is bind-mounted over /etc/hosts (the real one is never
// touched); the participants' threads, the tracker's among them, inherit both. It is skipped where
// those namespaces cannot be had.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "dave/participant/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_discovery_component.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_peers_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "rtps/rtps_participant.h"
#include "private_network.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

bool run(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Rewrites the file in place (same inode), so that the bind mount over /etc/hosts shows it.
bool writeHosts(const std::string &path, const std::string &address)
{
    std::ofstream out(path, std::ios::trunc);
    out << "127.0.0.1 localhost\n" << address << " dnspeer.test\n";
    return static_cast<bool>(out.flush());
}

// The calling thread (and the threads it starts) gets a mount namespace of its own in which the
// test's hosts file stands for /etc/hosts.
bool useHostsFile(const std::string &path)
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(path.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

DDS_DomainParticipant *createParticipant(DDS_DomainParticipantFactory *factory, const char *peer, bool polling)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    // Found only through the peer: no multicast, no other peer.
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, peer != nullptr ? 1 : 0);
    if (peer != nullptr) {
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup(peer);
    }
    if (polling) {
        qos.discovery_config.dns_tracker_polling_period = DDS_Duration_t{1, 0};
    }
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 41, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

bool discovers(DDS_DomainParticipant *observer, DDS_DomainParticipant *remote)
{
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    bool found = false;
    if (DDS_DomainParticipant_get_discovered_participants(observer, &handles) == DDS_RETCODE_OK) {
        const DDS_InstanceHandle_t wanted = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(remote));
        for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
            found = found || DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&handles, i), &wanted);
        }
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return found;
}

// Whether the participant announces itself to the UDPv4 address (a.b.c.d).
bool announcesTo(DDS_DomainParticipant *participant, const unsigned char (&address)[4])
{
    DDS_LocatorSeq destinations = DDS_SEQUENCE_INITIALIZER;
    bool found = false;
    if (DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationList(participant, &destinations) ==
        DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&destinations); ++i) {
            const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&destinations, i);
            found = found || std::equal(std::begin(address), std::end(address), locator->address + 12);
        }
    }
    DDS_LocatorSeq_finalize(&destinations);
    return found;
}

}  // namespace

TEST(ParticipantDnsTracker, FindsAPeerByNameAndAgainWhenItsAddressChanges)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    char dir[] = "/tmp/redevadi_dns_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string hosts = std::string(dir) + "/hosts";
    ASSERT_TRUE(writeHosts(hosts, "10.77.6.1"));
    bool ready = false;
    const bool entered = testsupport::runInPrivateNetwork([&] {
        ready = useHostsFile(hosts) && run("ip link add dn0 type veth peer name dn1") && run("ip link set dn0 up") &&
                run("ip link set dn1 up") && run("ip addr add 10.77.6.1/32 dev dn0");
        if (!ready) {
            return;
        }
        const unsigned char first[4] = {10, 77, 6, 1};
        const unsigned char second[4] = {10, 77, 6, 2};
        DDS_DomainParticipant *peer = createParticipant(factory, nullptr, false);
        ASSERT_NE(peer, nullptr);
        DDS_DomainParticipant *a = createParticipant(factory, "dnspeer.test", true);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(waitUntil([&] { return announcesTo(a, first); }));
        EXPECT_TRUE(waitUntil([&] { return discovers(a, peer) && discovers(peer, a); }));

        // The peer moves: its host's address changes, and so does the name's entry. A participant
        // started there now can only be found at the new address.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, peer));
        EXPECT_TRUE(run("ip addr del 10.77.6.1/32 dev dn0"));
        EXPECT_TRUE(run("ip addr add 10.77.6.2/32 dev dn0"));
        ASSERT_TRUE(writeHosts(hosts, "10.77.6.2"));
        DDS_DomainParticipant *moved = createParticipant(factory, nullptr, false);
        ASSERT_NE(moved, nullptr);
        EXPECT_TRUE(waitUntil([&] { return announcesTo(a, second) && !announcesTo(a, first); }));
        EXPECT_TRUE(waitUntil([&] { return discovers(a, moved) && discovers(moved, a); }));

        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, moved));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, a));
    });
    std::remove(hosts.c_str());
    rmdir(dir);
    if (!entered || !ready) {
        GTEST_SKIP() << "no private network and mount namespaces here";
    }
}

// A name that does not resolve neither stops the participant's creation nor is logged more than
// once while it keeps failing; the participant runs and polls it again.
TEST(ParticipantDnsTracker, AnUnresolvableNameIsLoggedOnceAndRetried)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    char dir[] = "/tmp/redevadi_dns_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string hosts = std::string(dir) + "/hosts";
    ASSERT_TRUE(writeHosts(hosts, "10.77.7.1"));
    bool ready = false;
    const bool entered = testsupport::runInPrivateNetwork([&] {
        ready = useHostsFile(hosts);
        if (!ready) {
            return;
        }
        // The failure is a warning.
        KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
        const KOVA_Config_LogVerbosity verbosity = KOVA_Config_Logger_get_verbosity(logger);
        KOVA_Config_Logger_set_verbosity(logger, KOVA_CONFIG_LOG_VERBOSITY_WARNING);
        struct Restore {
            KOVA_Config_Logger *logger;
            KOVA_Config_LogVerbosity verbosity;
            ~Restore() { KOVA_Config_Logger_set_verbosity(logger, verbosity); }
        } restore{logger, verbosity};
        testsupport::LogCapture log;
        DDS_DomainParticipant *a = createParticipant(factory, "2@nosuchhost.invalid", true);
        ASSERT_NE(a, nullptr);
        DDS_Duration_t period{};
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_dns_tracker_polling_period(a, &period));
        EXPECT_EQ(1, period.sec);
        EXPECT_TRUE(waitUntil([&] { return log.count("nosuchhost.invalid") >= 1; }));
        // Two more polls fail without being logged again.
        const DDS_Duration_t shortest{1, 0};
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_dns_tracker_polling_period(a, &shortest));
        const DDS_Duration_t tooShort{0, 500000000};
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_set_dns_tracker_polling_period(a, &tooShort));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_set_dns_tracker_polling_period(a, nullptr));
        const auto *engine =
                vox::dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(a));
        ASSERT_NE(engine, nullptr);
        const uint64_t polls = engine->dnsTrackerPolls();
        EXPECT_TRUE(waitUntil([&] { return engine->dnsTrackerPolls() >= polls + 2; }));
        EXPECT_EQ(1u, log.count("nosuchhost.invalid"));
        // The name comes to resolve: the peer's address becomes a destination.
        std::ofstream(hosts, std::ios::app) << "10.77.7.9 nosuchhost.invalid\n";
        const unsigned char address[4] = {10, 77, 7, 9};
        EXPECT_TRUE(waitUntil([&] { return announcesTo(a, address); }));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_remove_peer(a, "2@nosuchhost.invalid"));
        EXPECT_TRUE(waitUntil([&] { return !announcesTo(a, address); }));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, a));
    });
    std::remove(hosts.c_str());
    rmdir(dir);
    if (!entered || !ready) {
        GTEST_SKIP() << "no private network and mount namespaces here";
    }
}
