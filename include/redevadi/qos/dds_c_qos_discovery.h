/* Discovery policy: discovery transports, initial peers and their descriptors, multicast receive
 * addresses. Conventions of the policy family: see dds_c_qos_policy.h.
 *
 * Peer descriptor grammar:
 *   participant peer: [index part '@'] locator      index part: N (0 to N), "[N]" or "[A-B]"
 *   RTPS peer:        "rtps" ... '@' locator ':' port
 * The default index range is 0 to 4. Examples: builtin.udpv4://239.255.0.1, 3@udpv4://10.0.0.5,
 * [2-6]@udpv4://10.0.0.5, rtps@udpv4://10.0.0.5:7410. */
#ifndef redevadi_dds_c_qos_discovery_h
#define redevadi_dds_c_qos_discovery_h

#include "redevadi/qos/dds_c_qos_transport.h"

struct DDS_DiscoveryQosPolicy {
    struct DDS_StringSeq enabled_transports;
    struct DDS_StringSeq initial_peers;
    struct DDS_StringSeq multicast_receive_addresses;  /* at most 4 */
    DDS_Long metatraffic_transport_priority;
    DDS_Boolean accept_unknown_peers;
    DDS_Boolean enable_endpoint_discovery;
};
typedef struct DDS_DiscoveryQosPolicy DDS_DiscoveryQosPolicy;

#define DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_PARTICIPANT 1
#define DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_RTPS 2
#define DDS_DISCOVERY_PEER_DESCRIPTOR_LOCATOR_SIZE 209

/* One parsed peer descriptor. */
struct DDS_DiscoveryPeerDescriptor {
    DDS_Long kind;  /* DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_* */
    DDS_Long port;  /* RTPS peers; -1 for none */
    DDS_Long participant_index_min;
    DDS_Long participant_index_max;
    char locator[DDS_DISCOVERY_PEER_DESCRIPTOR_LOCATOR_SIZE];
};
typedef struct DDS_DiscoveryPeerDescriptor DDS_DiscoveryPeerDescriptor;

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const char DDS_DISCOVERY_PEER_DESCRIPTOR_SEPARATOR;
extern DDSCDllVariable const char DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_PORT_SEPARATOR;
extern DDSCDllVariable const char *const DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_STRING;

DDSCDllExport void DDS_DiscoveryQosPolicy_initialize(struct DDS_DiscoveryQosPolicy *self);
DDSCDllExport void DDS_DiscoveryQosPolicy_finalize(struct DDS_DiscoveryQosPolicy *self);
DDSCDllExport struct DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(struct DDS_DiscoveryQosPolicy *self,
                                                                          const struct DDS_DiscoveryQosPolicy *from);
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_is_consistentI(const struct DDS_DiscoveryQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_is_equalI(const struct DDS_DiscoveryQosPolicy *left,
                                                           const struct DDS_DiscoveryQosPolicy *right,
                                                           DDS_Boolean report);
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_equals(const struct DDS_DiscoveryQosPolicy *left,
                                                        const struct DDS_DiscoveryQosPolicy *right);
/* Element "discovery"; initial_peers is always written whole. */
DDSCDllExport void DDS_DiscoveryQosPolicy_save(const struct DDS_DiscoveryQosPolicy *self,
                                               const struct DDS_DiscoveryQosPolicy *base,
                                               struct VOXXMLSaveContext *context);
/* Initial peers from KOVA_DISCOVERY_PEERS (variable, or a file of that name in the working
 * directory), else the builtin list; the multicast receive addresses are the multicast peers. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(struct DDS_DiscoveryQosPolicy *self);
/* 0: look for the peers file again at the next get_default; 1 or -1: present or absent. */
DDSCDllExport void DDS_DiscoveryQosPolicy_setFileExistsFlag(DDS_Long flag);

/* index_limit: highest participant index allowed (0 or less: no limit). DDS_RETCODE_ERROR for an
 * empty text or an index part over 63 characters, DDS_RETCODE_BAD_PARAMETER for other bad forms. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parsePeerDescriptorString(
        struct DDS_DiscoveryPeerDescriptor *descriptor, const char *text, DDS_Long index_limit);
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor(
        struct DDS_DiscoveryPeerDescriptor *descriptor, const char *text, DDS_Long index_limit);
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(
        struct DDS_DiscoveryPeerDescriptor *descriptor, const char *text_after_separator);
/* Appends ':' and the port to the locator text; FALSE when it does not fit. */
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_appendLocatorPortString(
        struct DDS_DiscoveryPeerDescriptor *descriptor);
/* The peer-descriptor parser's classes of characters (the POSIX locale's digits and white space,
 * whatever locale the process runs in). */
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_isdigit(char c);
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_isspace(char c);
DDSCDllExport DDS_Boolean DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(
        const struct DDS_DiscoveryQosPolicy *self, DDS_Long index_limit);

DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_enabled_transport_plugin_aliases(
        const struct DDS_DiscoveryQosPolicy *self, char *alias_list);
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_from_enabled_transport_plugin_aliases(
        struct DDS_DiscoveryQosPolicy *self, const char *alias_list);

DDS_EXTERN_C_END

#endif
