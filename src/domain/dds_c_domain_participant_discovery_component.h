/* The discovery component's operations (the record is in dds_c_domain_participant_record.h):
 * the DNS tracker's polling period, endpoint-discovery resumption, and adding and removing peers
 * on the core participant; and the participant's queries of its announcement destinations, its
 * initial peers and its discovery policy. */
#ifndef redevadi_domain_dds_c_domain_participant_discovery_component_h
#define redevadi_domain_dds_c_domain_participant_discovery_component_h

#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/domain/dds_c_domain_participant_discovery.h"

struct DAVEGuid;

DDS_EXTERN_C_BEGIN

/* TRUE for a period the DNS tracker polls with (neither infinite part). */
DDSCDllExport DDS_Boolean DDS_DomainParticipantDiscovery_is_finite_dns_periodI(const struct DDS_Duration_t *period);
/* A finite period marks the tracker active for good (host names are accepted as peers). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_setDnsTrackerPeriod(
        struct DDS_DomainParticipantDiscovery *self, const struct DDS_Duration_t *period, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_getDnsTrackerPeriod(
        struct DDS_DomainParticipantDiscovery *self, struct DDS_Duration_t *period, struct ZIZOWorker *worker);
/* 0 when discovery knows the remote participant (endpoint discovery runs with it), 1 otherwise. */
DDSCDllExport int DDS_DomainParticipantDiscovery_resume_endpoint_discovery(struct DDS_DomainParticipantDiscovery *self,
                                                                          const struct DAVEGuid *remote,
                                                                          struct ZIZOWorker *worker);
/* While the participant is enabled with participant discovery on: logs its initial peers (local
 * status) and warns of each whose host name does not resolve when no DNS tracker runs. */
DDSCDllExport void DDS_DomainParticipantDiscovery_report_initial_peersI(
        const struct DDS_DomainParticipantDiscovery *self, const struct DDS_StringSeq *initial_peers);
/* The peer's locators become announcement destinations of the enabled core participant (a peer
 * named by host name: once the DNS tracker resolves it); *locator_count (may be NULL) grows by
 * the locators added. `configurator` is not read. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_add_peer(
        struct DDS_DomainParticipantDiscovery *self, DDS_Long *locator_count, const char *descriptor,
        const struct DDS_RtpsWellKnownPorts_t *ports, struct DAVEParticipant *participant, void *configurator,
        DDS_Boolean from_initial_peers, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_remove_peer(
        struct DDS_DomainParticipantDiscovery *self, const char *descriptor,
        const struct DDS_RtpsWellKnownPorts_t *ports, struct DAVEParticipant *participant, void *configurator,
        struct ZIZOWorker *worker);

/* The locators the enabled participant announces itself to; NOT_ENABLED before enabling. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationList(
        DDS_DomainParticipant *self, struct DDS_LocatorSeq *locators);
DDSCDllExport DDS_Long DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(
        DDS_DomainParticipant *self);
/* Destinations of the locator kind `selector` (negative: of every kind); -1 for NULL or before
 * enabling. */
DDSCDllExport DDS_Long DDS_DomainParticipant_getParticipantAnnouncementChannelDestinationsCount(
        DDS_DomainParticipant *self, DDS_Long selector);
/* The initial peers and the discovery policy the participant was created with. */
DDSCDllExport const struct DDS_StringSeq *DDS_DomainParticipant_get_initial_peersI(DDS_DomainParticipant *self);
DDSCDllExport const struct DDS_DiscoveryQosPolicy *DDS_DomainParticipant_get_discovery_configurationI(
        DDS_DomainParticipant *self);
/* The unicast discovery locators of a peer descriptor with a numeric address: for an RTPS peer one
 * at the port it names, for a participant peer one per index of its range (at most 16); none for
 * a host name. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(
        DDS_DomainParticipant *self, struct DDS_LocatorSeq *locators, const char *descriptor);

/* The listing behind get_discovered_participants and its two kin. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_getDiscoveredParticipantsWithParams(
        DDS_DomainParticipant *self, struct DDS_InstanceHandleSeq *seq, DDS_Boolean by_subject_name,
        const char *subject_name, DDS_Boolean partial);
/* The local topic, publisher, subscriber, writer or reader of the key (no argument checks). */
DDSCDllExport DDS_Entity *DDS_DomainParticipant_lookup_entityI(DDS_DomainParticipant *self,
                                                              const struct DDS_BuiltinTopicKey_t *key);

DDS_EXTERN_C_END

#endif
