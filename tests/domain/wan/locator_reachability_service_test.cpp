// The locator-reachability service between two participants of one process over UDPv4: each tells
// the other which of its locators answer it, on the service-request channel through the builtin
// channel forwarder, and each records which of its own locators the other reaches. Requests that
// cannot be used are refused and counted, and the channel goes on serving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "dave/request/dave_locator_reachability.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi.h"
#include "redevadi/domain/dds_c_locator_reachability.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "rtps/rtps_types.h"
#include "netio/netio_locator.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

using testsupport::waitUntil;
using vox::netio::Locator;

int32_t testDomain() { return 20 + static_cast<int32_t>((getpid() + 13) % 150); }

/* A participant on UDPv4 over loopback with the reachability reports on, every 200 ms. */
DDS_DomainParticipant *reportingParticipant(int32_t domain)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
    DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "4@127.0.0.1");
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    qos.discovery_config.locator_reachability_lease_duration = {30, 0};
    qos.discovery_config.locator_reachability_assert_period = {1, 0};
    qos.discovery_config.locator_reachability_change_detection_period = {0, 200000000};
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

void deleteParticipant(DDS_DomainParticipant *p)
{
    if (p != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(p);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
    }
}

DDS_GUID_t guidOf(DDS_DomainParticipant *p)
{
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(p), &guid);
    return guid;
}

vox::rtps::GuidPrefix prefixOf(DDS_DomainParticipant *p)
{
    const DDS_GUID_t guid = guidOf(p);
    vox::rtps::GuidPrefix prefix{};
    std::memcpy(prefix.data(), guid.value, 12);
    return prefix;
}

Locator engineLocator(const DAVELocator &l)
{
    Locator out;
    out.kind = l.kind;
    out.port = l.port;
    std::memcpy(out.address.data(), l.address, 16);
    return out;
}

/* What `observer` recorded of the locators of its own that `peer` reaches (false: no report). */
bool recordOf(DDS_DomainParticipant *observer, DDS_DomainParticipant *peer, std::vector<Locator> *ours)
{
    DAVELocator found[32];
    int32_t count = 0;
    if (!DAVELocatorReachability_getPeerReport(DDS_DomainParticipant_get_presentation_participantI(observer),
                                               prefixOf(peer).data(), found, 32, &count)) {
        return false;
    }
    ours->clear();
    for (int32_t i = 0; i < count && i < 32; ++i) {
        ours->push_back(engineLocator(found[i]));
    }
    return true;
}

std::vector<Locator> ownLocators(DDS_DomainParticipant *p)
{
    DAVELocator found[32];
    const int32_t count =
            DAVELocatorReachability_getOwnLocators(DDS_DomainParticipant_get_presentation_participantI(p), found, 32);
    std::vector<Locator> own;
    for (int32_t i = 0; i < count && i < 32; ++i) {
        own.push_back(engineLocator(found[i]));
    }
    return own;
}

/* Whether `observer` holds a report of `peer` naming only locators of its own, of UDPv4. */
bool learnedOwnLocators(DDS_DomainParticipant *observer, DDS_DomainParticipant *peer)
{
    std::vector<Locator> ours;
    if (!recordOf(observer, peer, &ours) || ours.empty()) {
        return false;
    }
    const auto own = ownLocators(observer);
    return std::all_of(ours.begin(), ours.end(), [&](const Locator &l) {
        return l.kind == vox::netio::kLocatorKindUdpv4 && std::find(own.begin(), own.end(), l) != own.end();
    });
}

DDS_ServiceRequestChannelStatistics statisticsOf(DDS_DomainParticipant *p)
{
    DDS_ServiceRequestChannelStatistics s{};
    DDS_DomainParticipant_get_service_request_statisticsI(p, &s);
    return s;
}

/* A locator-reachability request as the dispatcher of `receiver` gets it from the participant
 * with GUID `sender`, naming the locators given. */
struct Request {
    DDS_ServiceRequest *request = nullptr;
    DDS_SampleInfo info;

    Request(const DDS_GUID_t &sender, const DDS_GUID_t &receiver, const std::vector<Locator> &locators)
    {
        DAVEGuid core{};
        DDS_GUID_copy_to_pres_guid(&sender, &core);
        request = DDS_LocatorReachabilityPlugin_create_sample(&core);
        std::vector<DAVELocatorReachabilityNode> nodes(locators.size());
        DAVELocatorReachabilityList list;
        DAVELocatorReachabilityList_initialize(&list);
        for (std::size_t i = 0; i < locators.size(); ++i) {
            std::memset(static_cast<void *>(&nodes[i]), 0, sizeof(nodes[i]));
            nodes[i].locator.kind = locators[i].kind;
            nodes[i].locator.port = locators[i].port;
            std::memcpy(nodes[i].locator.address, locators[i].address.data(), 16);
            DAVELocatorReachabilityList_addLast(&list, &nodes[i]);
        }
        EXPECT_TRUE(DDS_LocatorReachabilityPlugin_transform_sample_from_pres(request, &list));
        std::memset(&info, 0, sizeof(info));
        info.valid_data = DDS_BOOLEAN_TRUE;
        info.instance_state = DDS_ALIVE_INSTANCE_STATE;
        DDS_GUID_t writer = sender;
        const uint8_t writerId[4] = {0xFF, 0xFF, 0x01, 0x02};
        std::memcpy(writer.value + 12, writerId, 4);
        DDS_GUID_to_instance_handle(&writer, &info.publication_handle);
        info.related_reader_guid = receiver;
        const uint8_t readerId[4] = {0xFF, 0xFF, 0x01, 0x07};
        std::memcpy(info.related_reader_guid.value + 12, readerId, 4);
        info.instance_handle.isValid = 1;
        info.instance_handle.length = 16;
        std::memcpy(info.instance_handle.value, sender.value, 16);
    }
    ~Request() { DDS_ServiceRequestPluginSupport_destroy_data(request); }

    DDS_Boolean dispatch(DDS_DomainParticipant *participant)
    {
        DDS_ServiceRequestSeq requests = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfo *i = &info;
        DDS_ServiceRequestSeq_loan_discontiguous(&requests, &request, 1, 1);
        DDS_SampleInfoSeq_loan_discontiguous(&infos, &i, 1, 1);
        DDS_Boolean retry = DDS_BOOLEAN_FALSE;
        const DDS_Boolean result = DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(
                participant, &retry, nullptr, &requests, &infos);
        DDS_ServiceRequestSeq_unloan(&requests);
        DDS_SampleInfoSeq_unloan(&infos);
        return result;
    }
};

}  // namespace

/* Both sides report, and each records that the other reaches exactly UDPv4 locators of its own. */
TEST(LocatorReachabilityService, EachParticipantLearnsWhichOfItsLocatorsThePeerReaches)
{
    const int32_t domain = testDomain();
    DDS_DomainParticipant *a = reportingParticipant(domain);
    DDS_DomainParticipant *b = reportingParticipant(domain);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(waitUntil([&] { return learnedOwnLocators(a, b) && learnedOwnLocators(b, a); }, 30s));
    /* A report is counted once its write returns, which can be after the peer recorded it (a
     * write may deliver to a reader of the same process on the writing thread). */
    const auto reportsSent = [](DDS_DomainParticipant *p) {
        return DAVELocatorReachability_getReportsSent(DDS_DomainParticipant_get_presentation_participantI(p));
    };
    EXPECT_TRUE(waitUntil([&] { return reportsSent(a) > 0 && reportsSent(b) > 0; }, 10s))
            << reportsSent(a) << " and " << reportsSent(b) << " reports sent";
    // Nothing it received was refused.
    EXPECT_EQ(statisticsOf(a).refused, 0u);
    EXPECT_EQ(statisticsOf(b).refused, 0u);
    deleteParticipant(a);
    deleteParticipant(b);
}

/* Requests that cannot be used are refused and counted one by one; a proper one afterwards is
 * recorded. */
TEST(LocatorReachabilityService, RefusesBadRequestsAndKeepsServing)
{
    const int32_t domain = testDomain();
    DDS_DomainParticipant *a = reportingParticipant(domain);
    DDS_DomainParticipant *b = reportingParticipant(domain);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A knows B (it records B's reports).
    ASSERT_TRUE(waitUntil([&] { return learnedOwnLocators(a, b); }, 30s));
    const DDS_GUID_t guidA = guidOf(a);
    const DDS_GUID_t guidB = guidOf(b);
    const std::vector<Locator> ownOfA = ownLocators(a);
    ASSERT_FALSE(ownOfA.empty());
    DDS_GUID_t stranger = guidB;
    stranger.value[3] ^= 0x77;
    Locator foreign = ownOfA.front();
    foreign.port += 1000;

    struct Case {
        const char *what;
        DDS_GUID_t sender;
        std::vector<Locator> locators;
        DDS_Long keptOctets;  // of the body (-1: all)
        bool otherInstance;    // the instance id names another participant than the sender
    };
    const Case cases[] = {
            {"empty body", guidB, {ownOfA.front()}, 0, false},
            {"truncated body", guidB, {ownOfA.front()}, 10, false},
            {"from an unknown participant", stranger, {ownOfA.front()}, -1, false},
            {"a list naming a locator A does not have", guidB, {foreign}, -1, false},
            {"an instance id naming another participant", guidB, {ownOfA.front()}, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Request r(c.sender, guidA, c.locators);
        if (c.keptOctets >= 0) {
            ASSERT_TRUE(DDS_OctetSeq_set_length(&r.request->request_body, c.keptOctets));
        }
        if (c.otherInstance) {
            r.request->instance_id = stranger;
        }
        const auto before = statisticsOf(a);
        EXPECT_FALSE(r.dispatch(a));
        const auto after = statisticsOf(a);
        EXPECT_EQ(after.refused, before.refused + 1);
    }
    // Addressed to another participant: not A's to use, and not a refusal.
    {
        Request r(guidB, guidB, {ownOfA.front()});
        const auto before = statisticsOf(a);
        EXPECT_TRUE(r.dispatch(a));
        EXPECT_EQ(statisticsOf(a).refused, before.refused);
    }
    // A proper request is recorded: B reaches exactly the one locator it names.
    Request proper(guidB, guidA, {ownOfA.back()});
    EXPECT_TRUE(proper.dispatch(a));
    std::vector<Locator> recorded;
    ASSERT_TRUE(recordOf(a, b, &recorded));
    EXPECT_EQ(recorded, std::vector<Locator>{ownOfA.back()});
    deleteParticipant(a);
    deleteParticipant(b);
}
