/* Discovery peers of a participant: the checks of a peer descriptor before it reaches the core
 * participant (which adds its locators to the announcement destinations or removes them,
 * dave/dave_peers.h), and the largest participant index the well-known ports allow. */
#ifndef redevadi_domain_dds_c_domain_participant_peers_impl_h
#define redevadi_domain_dds_c_domain_participant_peers_impl_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_domain_participant_discovery.h"
#include "redevadi/qos/dds_c_qos_discovery.h"
#include "redevadi/qos/dds_c_qos_transport.h"

DDS_EXTERN_C_BEGIN

/* The largest usable participant index of the ports, or -1 (logged) when they allow none. */
DDSCDllExport DDS_Long DDS_DomainParticipantPresentation_get_max_participant_indexI(
        const struct DDS_RtpsWellKnownPorts_t *ports);

/* Parses a peer descriptor for add_peer/remove_peer: OK, or ERROR (logged "peer descriptor") for
 * a malformed one or an index range the ports cannot take. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_check_peer(const char *descriptor,
                                                                        const struct DDS_RtpsWellKnownPorts_t *ports,
                                                                        DDS_Long domain_id,
                                                                        struct DDS_DiscoveryPeerDescriptor *parsed);

DDS_EXTERN_C_END

#endif
