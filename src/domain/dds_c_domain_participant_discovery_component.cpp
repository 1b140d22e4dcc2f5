/* The discovery component's operations over the core participant, which runs participant and
 * endpoint discovery: the DNS tracker's polling period, the announcement destinations, the
 * initial peers and discovery policy as created, endpoint-discovery resumption, and the peers the
 * participant adds and removes. */
#include "domain/dds_c_domain_participant_discovery_component.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/discovery/dave_peers.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_peers_impl.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/qos/dds_c_qos_discovery.h"
#include "redevadi/qos/dds_c_qos_discovery_config.h"
#include "zizo/zizo_worker.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Folds the legality check into a bool for the public calls. The worker is handed on to the check,
// so callers fetch it and rule out null first.
bool legalAtEntity(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* The destinations of the core participant's announcements (none before it is enabled). */
bool destinationsOf(DAVEParticipant *participant, std::vector<DDS_Locator_t> *out)
{
    // First of two calls: with zero capacity and null arrays the core reports just how many
    // destinations there are. A negative count is the core's refusal and becomes false, which
    // keeps it apart from a successful query that finds none.
    const int32_t count = DAVEParticipant_getAnnouncementDestinations(participant, 0, nullptr, nullptr, nullptr);
    if (count < 0) {
        return false;
    }
    std::vector<int32_t> kinds(static_cast<std::size_t>(count));
    std::vector<uint32_t> ports(static_cast<std::size_t>(count));
    std::vector<uint8_t[16]> addresses(static_cast<std::size_t>(count));
    // The second call fills three parallel arrays, so index i of kinds, ports and addresses
    // describes one destination. They are sized by the first call's count, which is also the
    // capacity passed here.
    const int32_t filled =
            DAVEParticipant_getAnnouncementDestinations(participant, count, kinds.data(), ports.data(), addresses.data());
    out->clear();
    // Both bounds matter, since the second answer may differ from the first: a smaller or negative
    // filled stops the loop early, and count keeps it inside the arrays if the core reports more.
    for (int32_t i = 0; i < filled && i < count; ++i) {
        DDS_Locator_t locator = DDS_LOCATOR_INVALID_INITIALIZER;
        locator.kind = kinds[static_cast<std::size_t>(i)];
        locator.port = ports[static_cast<std::size_t>(i)];
        std::memcpy(locator.address, addresses[static_cast<std::size_t>(i)], sizeof(locator.address));
        out->push_back(locator);
    }
    return true;
}

/* Whether the address part of a locator text ("[alias://]address") is a numeric address, a
 * locator without an address (shared memory), or a host name that resolves now. */
bool resolvable(const char *locator)
{
    // A null locator is treated like an empty one and so counts as resolvable, as there is no name
    // to look up.
    std::string address = locator != nullptr ? locator : "";
    const std::size_t scheme = address.find("://");
    if (scheme != std::string::npos) {
        address = address.substr(scheme + 3);
    }
    // Brackets go because inet_pton takes a bare address: "[::1]" becomes "::1". The size test
    // leaves "[]" as it stands, so it isn't mistaken for a locator without an address.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    // An in6_addr is large enough for the result of either family, so both parses share it. The
    // parsed value is discarded; just the success of the parse counts.
    in6_addr numeric{};
    if (address.empty() || address == "localhost" || inet_pton(AF_INET, address.c_str(), &numeric) == 1 ||
        inet_pton(AF_INET6, address.c_str(), &numeric) == 1) {
        return true;
    }
    // What is left must be a host name. The lookup accepts IPv4 and IPv6 answers alike and runs
    // synchronously, so the calling thread waits for the resolver.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0) {
        return false;
    }
    // The result list belongs to this function once getaddrinfo succeeds. On the failure path
    // above there is nothing to free.
    freeaddrinfo(found);
    return true;
}

/* A participant peer whose highest index is below its lowest reaches no participant: adding or
 * removing it changes nothing. */
bool emptyIndexRange(const DDS_DiscoveryPeerDescriptor &parsed)
{
    // Just participant peers have an index range to judge, so an RTPS peer is not reported as
    // empty here. With a lowest index of 5 and a highest of 4 the range is empty; with 4 and 4 it
    // holds one participant.
    return parsed.kind == DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_PARTICIPANT &&
           parsed.participant_index_max < parsed.participant_index_min;
}

}  // namespace

extern "C" {

// One infinite field is enough to make the whole period infinite, whatever the other holds, and a
// null period counts as not finite. Zero passes as finite: this test looks for the infinite
// markers and does not check the range.
DDS_Boolean DDS_DomainParticipantDiscovery_is_finite_dns_periodI(const struct DDS_Duration_t *period)
{
    return period != nullptr && period->sec != DDS_DURATION_INFINITE_SEC &&
                           period->nanosec != DDS_DURATION_INFINITE_NSEC && period->nanosec != 0xFFFFFFFFu
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_setDnsTrackerPeriod(struct DDS_DomainParticipantDiscovery *self,
                                                                   const struct DDS_Duration_t *period,
                                                                   struct ZIZOWorker *)
{
    // A finite period marks the tracker as active. add_peer and report_initial_peersI read this
    // flag to decide whether a host name that does not resolve now can be left for a later lookup.
    if (DDS_DomainParticipantDiscovery_is_finite_dns_periodI(period)) {
        self->dns_tracker_active = DDS_BOOLEAN_TRUE;
    }
    // The core keeps the period as NTP time, so it is converted here and converted back in
    // getDnsTrackerPeriod.
    VOXNtpTime ntp{};
    DDS_Duration_to_ntp_time(period, &ntp);
    if (DAVEParticipant_setDnsTrackerPeriod(self->participant, &ntp) != DAVE_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_UNEXPECTED_EXCEPTION);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_getDnsTrackerPeriod(struct DDS_DomainParticipantDiscovery *self,
                                                                   struct DDS_Duration_t *period, struct ZIZOWorker *)
{
    VOXNtpTime ntp{};
    if (DAVEParticipant_getDnsTrackerPeriod(self->participant, &ntp) != DAVE_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "DNS Tracker period");
        return DDS_RETCODE_ERROR;
    }
    // The caller's period is written after the core has answered, so a failed query leaves it as
    // it was.
    DDS_Duration_from_ntp_time(period, &ntp);
    return DDS_RETCODE_OK;
}

// Returns 0 on success and 1 on refusal, unlike the DDS return codes used elsewhere here. It
// changes no discovery state: opening an iteration over the remote participants serves as a probe
// of whether the core runs discovery. The remote GUID is checked for null but not looked up.
int DDS_DomainParticipantDiscovery_resume_endpoint_discovery(struct DDS_DomainParticipantDiscovery *self,
                                                             const struct DAVEGuid *remote, struct ZIZOWorker *worker)
{
    /* Endpoint discovery runs with every participant from the start and is never held back: for
     * one discovery knows it runs already, and one it learns later gets it when it is found. The
     * core refuses only while it runs no discovery (not enabled, or shut down). */
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t count = 0;
    if (remote == nullptr || self->participant == nullptr ||
        !DAVEParticipant_beginGetRemoteParticipants(self->participant, &iterator, &count, worker)) {
        return 1;
    }
    // A successful begin must be matched by this end, even though nothing was iterated. The
    // refusal path returns earlier because no iteration was opened there.
    DAVEParticipant_endGetRemoteParticipants(self->participant, iterator, worker);
    return 0;
}

void DDS_DomainParticipantDiscovery_report_initial_peersI(const struct DDS_DomainParticipantDiscovery *self,
                                                          const struct DDS_StringSeq *initial_peers)
{
    // Any one of these plugins is enough for the report. With none of them selected the peers are
    // neither logged nor checked.
    constexpr DDS_DiscoveryConfigBuiltinPluginKindMask kParticipantDiscovery =
            DDS_DISCOVERYCONFIG_BUILTIN_SPDP | DDS_DISCOVERYCONFIG_BUILTIN_DPSE | DDS_DISCOVERYCONFIG_BUILTIN_EDS |
            DDS_DISCOVERYCONFIG_BUILTIN_SPDP2;
    if (self == nullptr || initial_peers == nullptr ||
        (self->discovery_config.builtin_discovery_plugins & kParticipantDiscovery) == 0) {
        return;
    }
    constexpr std::size_t kJoinedMax = 4096;
    auto *peers = const_cast<DDS_StringSeq *>(initial_peers);  // the accessors take no const sequence
    const DDS_Long length = DDS_StringSeq_get_length(peers);
    std::string joined;
    // Null entries are kept as empty text so that positions stay visible: "a", null, "b" is logged
    // as "a,,b".
    for (DDS_Long i = 0; i < length; ++i) {
        const char *peer = DDS_StringSeq_get(peers, i);
        joined += i > 0 ? "," : "";
        joined += peer != nullptr ? peer : "";
    }
    // The cut bounds the log message alone. It may fall in the middle of a peer, but the check
    // further down walks the sequence again and so still sees each peer in full.
    if (joined.size() > kJoinedMax) {
        joined.resize(kJoinedMax);
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_DISCOVERY_TEMPLATE,
                           "The value of initial_peers is: \"%s\"\n", joined.c_str());
    /* A host name is looked up again only by an active DNS tracker: one that does not resolve
     * now is never reached, which is worth a warning but does not stop the participant. */
    if (self->dns_tracker_active) {
        return;
    }
    // Each peer is judged by itself, and the outcome is a warning at most. Null entries and
    // descriptors that do not parse are passed over without one.
    for (DDS_Long i = 0; i < length; ++i) {
        const char *peer = DDS_StringSeq_get(peers, i);
        DDS_DiscoveryPeerDescriptor parsed{};
        if (peer != nullptr && DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&parsed, peer, 0) == DDS_RETCODE_OK &&
            !resolvable(parsed.locator)) {
            DDSLog_warnTemplate(kSubmodule, VOX_LOG_IGNORE_TEMPLATE, "None of the enabled transports can send to peer %s\n",
                                peer);
        }
    }
}

// Works in a fixed order: validate the descriptor, test that its host resolves, skip an empty
// index range, then hand the text to the core. The parsed form serves those checks; the core
// receives the original descriptor. A descriptor that fails validation gives the general error
// code.
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_add_peer(struct DDS_DomainParticipantDiscovery *self,
                                                        DDS_Long *locator_count, const char *descriptor,
                                                        const struct DDS_RtpsWellKnownPorts_t *ports,
                                                        struct DAVEParticipant *participant, void *,
                                                        DDS_Boolean from_initial_peers, struct ZIZOWorker *)
{
    DDS_DiscoveryPeerDescriptor parsed{};
    if (DDS_DomainParticipantDiscovery_check_peer(descriptor, ports, self->domain_id, &parsed) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    /* A host name is resolved again and again only by an active DNS tracker; without one, a name
     * that does not resolve now would never be reached. */
    if (!self->dns_tracker_active && !resolvable(parsed.locator)) {
        // The origin of the peer decides how serious this is. One from the initial peers is
        // skipped with a warning and reported as OK, so a single bad name does not fail the whole
        // list; one added by a call is an error the caller sees.
        if (from_initial_peers) {
            DDSLog_warnTemplate(kSubmodule, VOX_LOG_IGNORE_TEMPLATE,
                                "None of the enabled transports can send to peer %s\n", descriptor);
            return DDS_RETCODE_OK;
        }
        DDSLog_exception(kSubmodule, DDS_LOG_PEER_WITH_NAME_RESOLUTION_FAILURE_s, descriptor);
        return DDS_RETCODE_ERROR;
    }
    // This comes after the name test, so a peer with an empty range and an unresolvable host is
    // still handled as unresolvable. Here the call succeeds without reaching the core, and
    // locator_count stays unchanged.
    if (emptyIndexRange(parsed)) {
        return DDS_RETCODE_OK;
    }
    int32_t added = 0;
    switch (vox::dave::addPeer(participant, descriptor, &added)) {
    case VOX_RETCODE_OK:
        // The count is added to, not overwritten, so one variable can total several peers: at 3, a
        // peer that adds 2 locators makes it 5. The caller must therefore initialise it. Null
        // means the count is not wanted.
        if (locator_count != nullptr) {
            *locator_count += added;
        }
        return DDS_RETCODE_OK;
    case VOX_RETCODE_NOT_ENABLED:
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    case VOX_RETCODE_BAD_PARAMETER:
        DDSLog_exception(kSubmodule, VOX_LOG_INVALID_s, "peer descriptor");
        return DDS_RETCODE_BAD_PARAMETER;
    default:
        DDSLog_exception(kSubmodule, DDS_LOG_IGNORE_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
}

// Mirrors add_peer but makes no name test, so a peer whose host no longer resolves can still be
// removed.
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_remove_peer(struct DDS_DomainParticipantDiscovery *self,
                                                           const char *descriptor,
                                                           const struct DDS_RtpsWellKnownPorts_t *ports,
                                                           struct DAVEParticipant *participant, void *,
                                                           struct ZIZOWorker *)
{
    DDS_DiscoveryPeerDescriptor parsed{};
    if (DDS_DomainParticipantDiscovery_check_peer(descriptor, ports, self->domain_id, &parsed) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // add_peer did not pass such a peer to the core, so there is nothing to take out and the call
    // succeeds.
    if (emptyIndexRange(parsed)) {
        return DDS_RETCODE_OK;
    }
    // The core's codes map to DDS codes as in add_peer; a code not listed here is logged and
    // returned as the general error.
    switch (vox::dave::removePeer(participant, descriptor)) {
    case VOX_RETCODE_OK:
        return DDS_RETCODE_OK;
    case VOX_RETCODE_NOT_ENABLED:
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    case VOX_RETCODE_BAD_PARAMETER:
        DDSLog_exception(kSubmodule, VOX_LOG_INVALID_s, "peer descriptor");
        return DDS_RETCODE_BAD_PARAMETER;
    default:
        DDSLog_exception(kSubmodule, DDS_LOG_IGNORE_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
}

// Checks run from cheap to dependent: arguments first, then the worker, then legality, which needs
// that worker. The core is reached after all have passed, so a rejected call leaves both the
// period and the tracker flag as they were.
DDS_ReturnCode_t DDS_DomainParticipant_set_dns_tracker_polling_period(DDS_DomainParticipant *self,
                                                                     const struct DDS_Duration_t *polling_period)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The null test must stay first, as the consistency check is given the pointer. Both cases
    // report the same bad parameter.
    if (polling_period == nullptr ||
        !DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(polling_period)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "polling_period");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The scope object lives until the function returns, so it covers the core call and the
    // logging of its failure.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DNS_POLLING_PERIOD);
    const DDS_ReturnCode_t result =
            DDS_DomainParticipantDiscovery_setDnsTrackerPeriod(&self->discovery, polling_period, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "DNS tracker period");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_dns_tracker_polling_period(DDS_DomainParticipant *self,
                                                                     struct DDS_Duration_t *polling_period)
{
    if (self == nullptr || polling_period == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "polling_period");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // Opened ahead of the legality check, so a refusal is logged while the scope is still alive.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DNS_POLLING_PERIOD);
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const DDS_ReturnCode_t result =
            DDS_DomainParticipantDiscovery_getDnsTrackerPeriod(&self->discovery, polling_period, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DNS tracker period");
    }
    return result;
}

// A selector of -1 matches every kind, so this is the total number of destinations. It passes on
// the -1 returned for a null participant or a refused query.
DDS_Long DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(DDS_DomainParticipant *self)
{
    return DDS_DomainParticipant_getParticipantAnnouncementChannelDestinationsCount(self, -1);
}

DDS_ReturnCode_t DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationList(DDS_DomainParticipant *self,
                                                                                      struct DDS_LocatorSeq *locators)
{
    if (self == nullptr || locators == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "locators");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The destinations are gathered in a local list before the caller's sequence is touched, so a
    // refused query leaves that sequence unchanged.
    std::vector<DDS_Locator_t> destinations;
    if (!destinationsOf(self->presentation.participant, &destinations)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    const auto count = static_cast<DDS_Long>(destinations.size());
    // The sequence must have its full length before the loop below asks for references to its
    // elements.
    if (!DDS_LocatorSeq_ensure_length(locators, count, count)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "locators length");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(locators, i);
        locator->kind = destinations[static_cast<std::size_t>(i)].kind;
        locator->port = destinations[static_cast<std::size_t>(i)].port;
        std::memcpy(locator->address, destinations[static_cast<std::size_t>(i)].address, sizeof(locator->address));
    }
    return DDS_RETCODE_OK;
}

// Counts the destinations whose locator kind equals the selector, or all of them when the selector
// is negative. For kinds 1, 1 and 2, selector 1 gives 2 and selector -1 gives 3. A result of -1
// means there was no answer, whereas 0 means the query worked and nothing matched.
DDS_Long DDS_DomainParticipant_getParticipantAnnouncementChannelDestinationsCount(DDS_DomainParticipant *self,
                                                                                  DDS_Long selector)
{
    if (self == nullptr) {
        return -1;
    }
    std::vector<DDS_Locator_t> destinations;
    if (!destinationsOf(self->presentation.participant, &destinations)) {
        return -1;
    }
    DDS_Long count = 0;
    for (const DDS_Locator_t &locator : destinations) {
        // The conditional binds more loosely than the || before it, so the whole test selects 1 or
        // 0.
        count += selector < 0 || locator.kind == selector ? 1 : 0;
    }
    return count;
}

// The result points into the participant's own discovery policy and is not a copy: the caller must
// not free it or use it after the participant is gone. A null participant gives null.
const struct DDS_StringSeq *DDS_DomainParticipant_get_initial_peersI(DDS_DomainParticipant *self)
{
    return self != nullptr ? &self->presentation.discovery.initial_peers : nullptr;
}

// Lends the whole policy on the same terms as get_initial_peersI, whose list is a member of this
// one.
const struct DDS_DiscoveryQosPolicy *DDS_DomainParticipant_get_discovery_configurationI(DDS_DomainParticipant *self)
{
    return self != nullptr ? &self->presentation.discovery : nullptr;
}

// Works out the locators from the descriptor text and the participant's port settings alone, with
// no name lookup. A host name is therefore not an error: it yields OK with an empty list, and
// callers must check the length as well as the return code.
DDS_ReturnCode_t DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(DDS_DomainParticipant *self,
                                                                                 struct DDS_LocatorSeq *locators,
                                                                                 const char *descriptor)
{
    if (self == nullptr || locators == nullptr || descriptor == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (locators == nullptr ? "locators" : "descriptor"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DiscoveryPeerDescriptor parsed{};
    const DDS_RtpsWellKnownPorts_t &ports = self->presentation.rtps_well_known_ports;
    // An unusable descriptor is reported as a bad parameter here, while add_peer and remove_peer
    // return the general error for the same check.
    if (DDS_DomainParticipantDiscovery_check_peer(descriptor, &ports, self->presentation.domain_id, &parsed) !=
        DDS_RETCODE_OK) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* The address: what follows the transport part, without brackets. */
    std::string text = parsed.locator;
    const auto scheme = text.find("://");
    if (scheme != std::string::npos) {
        text = text.substr(scheme + 3);
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    // inet_pton does not accept names, so the loopback name is replaced by its IPv4 address.
    // Without this it would end in the host name branch and give an empty list.
    if (text == "localhost") {
        text = "127.0.0.1";
    }
    DDS_Locator_t locator = DDS_LOCATOR_INVALID_INITIALIZER;
    in_addr v4{};
    in6_addr v6{};
    // IPv4 is tried first. The kind and address set here are shared by all the resulting locators,
    // which differ just in their ports.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        locator.kind = DDS_LOCATOR_KIND_UDPv4;
        std::memcpy(locator.address + 12, &v4, sizeof(v4));
    } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        locator.kind = DDS_LOCATOR_KIND_UDPv6;
        std::memcpy(locator.address, &v6, sizeof(v6));
    } else {
        /* A host name (resolved by the DNS tracker) or another transport's address. */
        DDS_LocatorSeq_set_length(locators, 0);
        return DDS_RETCODE_OK;
    }
    /* An RTPS peer is reached at the port it names; a participant peer at the metatraffic
     * unicast port of each index of its range. No more locators than a locator list holds. */
    constexpr DDS_Long kLocatorsMax = 16;
    const bool rtpsPeer = parsed.kind == DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_RTPS;
    // The range includes both ends, hence the + 1: indexes 0 to 4 give 5 locators. An inverted
    // range gives 0, so the list comes back empty and the call still succeeds.
    DDS_Long count = rtpsPeer ? 1
                     : parsed.participant_index_max >= parsed.participant_index_min
                             ? parsed.participant_index_max - parsed.participant_index_min + 1
                             : 0;
    // The lowest indexes survive the cap: a range of 0 to 31 gives 32, is cut to 16, and so covers
    // indexes 0 to 15.
    count = std::min(count, kLocatorsMax);
    if (!DDS_LocatorSeq_ensure_length(locators, count, count)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "locators length");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_Locator_t *out = DDS_LocatorSeq_get_reference(locators, i);
        out->kind = locator.kind;
        std::memcpy(out->address, locator.address, sizeof(out->address));
        // The index of each locator is the range's lowest plus i. With base 7400, domain gain 250,
        // participant gain 2 and unicast offset 10, domain 1 and index 3 give 7400 + 250 + 6 + 10
        // = 7666. The settings must match those of the remote participant, or the port will not be
        // the one it listens on.
        out->port = rtpsPeer ? static_cast<DDS_UnsignedLong>(parsed.port)
                             : static_cast<DDS_UnsignedLong>(
                                       ports.port_base + ports.domain_id_gain * self->presentation.domain_id +
                                       ports.participant_id_gain * (parsed.participant_index_min + i) +
                                       ports.builtin_unicast_port_offset);
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
