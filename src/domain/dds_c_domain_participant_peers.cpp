/* Discovery peers: the checks of a peer descriptor, and the largest participant index the ports
 * allow. */
#include "domain/dds_c_domain_participant_peers_impl.h"

#include <cstring>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/discovery/dave_peers.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_discovery_component.h"

namespace {

// Checks a peer descriptor and passes it on to the participant's discovery component. Adding and
// removing share one route: the arguments and the worker are checked, removal has extra checks of
// the participant's state, then the text is parsed against the participant index limit that the
// well-known ports give. The parsed form serves only this check; discovery receives the original
// text together with the ports and the core participant. The index limit and the descriptor check
// are also exported, so they can be called without a participant record.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

enum class PeerChange { kAdd, kRemove };

// Both public calls pass their own __func__ as function, so the refusals logged here carry the
// name of the call the application made. The argument checks come first because the activity scope
// and the later steps use self and text.
DDS_ReturnCode_t changePeer(const char *function, DDS_DomainParticipant *self, const char *text, PeerChange change)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (text == nullptr || text[0] == '\0') {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "peer_descriptor_string");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // What the thread is doing, once the arguments are known to be good: the refusals above
    // print without it.
    const dds::ActivityScope activity(dds::activityOf(self),
                                      change == PeerChange::kAdd ? DDS_ACTIVITY_ADD_PEER_s : DDS_ACTIVITY_REMOVE_PEER_s,
                                      text);
    // A peer is removed only from the running participant discovery of an enabled participant,
    // and not from a callback that holds the participant's tables.
    if (change == PeerChange::kRemove) {
        if (DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(self)) == DDS_BOOLEAN_FALSE) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
            return DDS_RETCODE_NOT_ENABLED;
        }
        if (DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                      DDS_BOOLEAN_TRUE) == DDS_BOOLEAN_FALSE) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
            return DDS_RETCODE_ILLEGAL_OPERATION;
        }
        // Removal without simple participant discovery is logged as unsupported, but the caller
        // receives DDS_RETCODE_ILLEGAL_OPERATION, the same code as for a call made from a
        // forbidden context.
        if (self->discovery.spdp_enabled == DDS_BOOLEAN_FALSE) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_UNSUPPORTED_s,
                                "operation for this discovery plugin. This API is only valid for Simple Participant "
                                "Discovery.");
            return DDS_RETCODE_ILLEGAL_OPERATION;
        }
    }
    const DDS_DomainParticipantPresentation &presentation = self->presentation;
    DDS_DiscoveryPeerDescriptor parsed{};
    // The result in parsed is dropped after this call; it only proves that the text is well formed
    // and fits the ports. A failure of the check, including its DDS_RETCODE_ERROR, reaches the
    // application as DDS_RETCODE_BAD_PARAMETER.
    if (DDS_DomainParticipantDiscovery_check_peer(text, &presentation.rtps_well_known_ports, presentation.domain_id,
                                                  &parsed) != DDS_RETCODE_OK) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return change == PeerChange::kAdd
                   ? DDS_DomainParticipantDiscovery_add_peer(&self->discovery, nullptr, text,
                                                             &presentation.rtps_well_known_ports,
                                                             presentation.participant, nullptr, DDS_BOOLEAN_FALSE,
                                                             worker)
                   : DDS_DomainParticipantDiscovery_remove_peer(&self->discovery, text,
                                                                &presentation.rtps_well_known_ports,
                                                                presentation.participant, nullptr, worker);
}
}  // namespace

extern "C" {

// Example with base 7400, domain gain 250, participant gain 2 and unicast offsets 10 and 11: 250 /
// 2 - 1 = 124, less 11 / 2 = 5, gives 119. Index 119 then uses at most 2 * 119 + 11 = 249, still
// below the next domain's 250, while index 120 would reach 251.
DDS_Long DDS_DomainParticipantPresentation_get_max_participant_indexI(const DDS_RtpsWellKnownPorts_t *ports)
{
    if (ports == nullptr) {
        return -1;
    }
    const DDS_Long pb = ports->port_base;
    const DDS_Long dg = ports->domain_id_gain;
    const DDS_Long pg = ports->participant_id_gain;
    if (pb > 65534) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "rtps_well_known_ports.port_base (%d) must be less than %u.", pb, 65535u);
        return -1;
    }
    if (pg < 1 || dg < 1) {
        return -1;  // no index can be told apart; the reservation reports the gains
    }
    DDS_Long max = 0;
    // With the larger domain gain, the participants of one domain must fit between two domain
    // bases. Otherwise the port range up to 65535 is the bound: base 7400, domain gain 2 and
    // participant gain 250 give 58135 / 250 - 1 = 231.
    if (dg > pg) {
        max = dg / pg - 1;
    } else {
        max = (65535 - pb) / pg - 1;
        // The division yields 0 when the participant gain exceeds the ports left above the base,
        // which makes max -1.
        if (max < 0) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                     "rtps_well_known_ports.participant_id_gain (%d) must be less than (%u - "
                                     "rtps_well_known_ports.port_base (%d)).",
                                     pg, 65535u, pb);
            return -1;
        }
    }
    // The larger unicast offset decides, since both unicast ports of an index must fit. An offset
    // no larger than the participant gain costs no index here.
    const DDS_Long m = ports->builtin_unicast_port_offset > ports->user_unicast_port_offset
                               ? ports->builtin_unicast_port_offset
                               : ports->user_unicast_port_offset;
    if (pg < m) {
        max -= m / pg;
    }
    return max;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_check_peer(const char *descriptor, const DDS_RtpsWellKnownPorts_t *ports,
                                                           DDS_Long domain_id, DDS_DiscoveryPeerDescriptor *parsed)
{
    if (descriptor == nullptr || ports == nullptr || parsed == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, descriptor == nullptr ? "peer_desc_string" : "ports");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_Long maxIndex = DDS_DomainParticipantPresentation_get_max_participant_indexI(ports);
    // A limit of -1 is handed to the parser as it is, so ports without a usable index are judged
    // there together with the text.
    if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(parsed, descriptor, maxIndex) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_INVALID_s, "peer descriptor");
        return DDS_RETCODE_ERROR;
    }
    // Only the participant kind is checked against an index range. The range is inclusive at both
    // ends, and one index without a valid unicast port in this domain refuses the whole
    // descriptor.
    if (parsed->kind == DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_PARTICIPANT) {
        for (DDS_Long index = parsed->participant_index_min; index <= parsed->participant_index_max; ++index) {
            if (!DDS_RtpsWellKnownPorts_isUnicastValid(ports, domain_id, index)) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                         "wire_protocol.rtps_well_known_ports");
                return DDS_RETCODE_ERROR;
            }
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_add_peer(DDS_DomainParticipant *self, const char *peer_desc_string)
{
    return changePeer(__func__, self, peer_desc_string, PeerChange::kAdd);
}

DDS_ReturnCode_t DDS_DomainParticipant_remove_peer(DDS_DomainParticipant *self, const char *peer_desc_string)
{
    return changePeer(__func__, self, peer_desc_string, PeerChange::kRemove);
}

}  // extern "C"
