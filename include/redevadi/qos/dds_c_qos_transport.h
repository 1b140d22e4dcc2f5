/* Wire protocol and well-known ports, transport alias lists, builtin transports and transport
 * selection. Conventions of the policy family: see dds_c_qos_policy.h.
 *
 * Port formulas of the RTPS protocol (64-bit arithmetic over the 32-bit members):
 *   metatraffic multicast = port_base + domain_id_gain * domain_id + builtin_multicast_port_offset
 *   user multicast        = port_base + domain_id_gain * domain_id + user_multicast_port_offset
 *   metatraffic unicast   = port_base + domain_id_gain * domain_id
 *                           + participant_id_gain * participant_index + builtin_unicast_port_offset
 *   user unicast          = the same with user_unicast_port_offset. */
#ifndef redevadi_dds_c_qos_transport_h
#define redevadi_dds_c_qos_transport_h

#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/common/dds_c_string_sequences.h"

struct DAVEParticipantFacadeProperty;

/* ---- Well-known ports and wire protocol -------------------------------------------------------- */

struct DDS_RtpsWellKnownPorts_t {
    DDS_Long port_base;
    DDS_Long domain_id_gain;
    DDS_Long participant_id_gain;
    DDS_Long builtin_multicast_port_offset;
    DDS_Long builtin_unicast_port_offset;
    DDS_Long user_multicast_port_offset;
    DDS_Long user_unicast_port_offset;
};
typedef struct DDS_RtpsWellKnownPorts_t DDS_RtpsWellKnownPorts_t;
typedef struct DDS_RtpsWellKnownPorts_t DDS_RtpsWellKnownPorts;

typedef enum DDS_RtpsAutoIdKind_t {
    DDS_RTPS_AUTO_ID_FROM_IP = 0,
    DDS_RTPS_AUTO_ID_FROM_MAC = 1,
    DDS_RTPS_AUTO_ID_FROM_UUID = 2
} DDS_RtpsAutoIdKind_t;
typedef DDS_RtpsAutoIdKind_t DDS_RtpsAutoIdKind;

/* Bits of rtps_reserved_port_mask. */
typedef DDS_Long DDS_RtpsReservedPortKindMask;
#define DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST 0x1
#define DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST 0x2
#define DDS_RTPS_RESERVED_PORT_USER_UNICAST 0x4
#define DDS_RTPS_RESERVED_PORT_USER_MULTICAST 0x8
#define DDS_RTPS_RESERVED_PORT_MASK_DEFAULT 0x7

/* 0 in an id word: chosen automatically. */
#define DDS_RTPS_AUTO_ID 0

struct DDS_WireProtocolQosPolicy {
    DDS_Long participant_id;  /* -1: the first free index */
    DDS_UnsignedLong rtps_host_id;
    DDS_UnsignedLong rtps_app_id;
    DDS_UnsignedLong rtps_instance_id;
    struct DDS_RtpsWellKnownPorts_t rtps_well_known_ports;
    DDS_RtpsReservedPortKindMask rtps_reserved_port_mask;
    DDS_RtpsAutoIdKind_t rtps_auto_id_kind;
    DDS_Boolean compute_crc;
    DDS_Boolean check_crc;
};
typedef struct DDS_WireProtocolQosPolicy DDS_WireProtocolQosPolicy;

/* ---- Builtin transports and selection ---------------------------------------------------------- */

typedef DDS_Long DDS_TransportBuiltinKindMask;
#define DDS_TRANSPORTBUILTIN_UDPv4 0x01
#define DDS_TRANSPORTBUILTIN_SHMEM 0x02
#define DDS_TRANSPORTBUILTIN_INTRA 0x04
#define DDS_TRANSPORTBUILTIN_UDPv6 0x08
#define DDS_TRANSPORTBUILTIN_UDPv4_WAN 0x10
#define DDS_TRANSPORTBUILTIN_MASK_NONE 0
#define DDS_TRANSPORTBUILTIN_MASK_DEFAULT (DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM)
#define DDS_TRANSPORTBUILTIN_MASK_ALL (-1)

/* Which builtin transports a participant installs. */
struct DDS_TransportBuiltinQosPolicy {
    DDS_TransportBuiltinKindMask mask;
};
typedef struct DDS_TransportBuiltinQosPolicy DDS_TransportBuiltinQosPolicy;

/* Aliases of the transports an endpoint may use; empty: the system's choice. */
struct DDS_TransportSelectionQosPolicy {
    struct DDS_StringSeq enabled_transports;
};
typedef struct DDS_TransportSelectionQosPolicy DDS_TransportSelectionQosPolicy;

/* Bytes of an alias list: aliases joined by "," (at most 128 characters) and the terminator. */
#define DDS_TRANSPORT_ALIAS_LIST_SIZE 129

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_RtpsWellKnownPorts_t DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
extern DDSCDllVariable const struct DDS_RtpsWellKnownPorts_t DDS_VOX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS;

extern DDSCDllVariable const char *const DDS_TRANSPORTBUILTIN_UDPv4_ALIAS;
extern DDSCDllVariable const char *const DDS_TRANSPORTBUILTIN_SHMEM_ALIAS;
extern DDSCDllVariable const char *const DDS_TRANSPORTBUILTIN_INTRA_ALIAS;
extern DDSCDllVariable const char *const DDS_TRANSPORTBUILTIN_UDPv6_ALIAS;
extern DDSCDllVariable const char *const DDS_TRANSPORTBUILTIN_UDPv4_WAN_ALIAS;

/* The four ports of the formula above. */
DDSCDllExport DDS_LongLong DDS_RtpsWellKnownPorts_get_metatraffic_multicast_port(
        const struct DDS_RtpsWellKnownPorts_t *self, DDS_Long domain_id);
DDSCDllExport DDS_LongLong DDS_RtpsWellKnownPorts_get_user_multicast_port(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                          DDS_Long domain_id);
DDSCDllExport DDS_LongLong DDS_RtpsWellKnownPorts_get_metatraffic_unicast_port(
        const struct DDS_RtpsWellKnownPorts_t *self, DDS_Long domain_id, DDS_Long participant_index);
DDSCDllExport DDS_LongLong DDS_RtpsWellKnownPorts_get_user_unicast_port(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                        DDS_Long domain_id,
                                                                        DDS_Long participant_index);

/* Both unicast ports of the domain and index fit in 31 bits (error otherwise); a port above 65535
 * only warns (UDP and TCP truncate it to 16 bits). */
DDSCDllExport DDS_Boolean DDS_RtpsWellKnownPorts_isUnicastValid(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                DDS_Long domain_id, DDS_Long participant_index);
/* The same for both multicast ports of the domain. */
DDSCDllExport DDS_Boolean DDS_RtpsWellKnownPorts_isMulticastValid(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                  DDS_Long domain_id);

DDSCDllExport void DDS_WireProtocolQosPolicy_get_default(struct DDS_WireProtocolQosPolicy *self);
/* domain_id -1 skips the check of the domain's multicast ports. */
DDSCDllExport DDS_Boolean DDS_WireProtocolQosPolicy_is_consistentI(const struct DDS_WireProtocolQosPolicy *self,
                                                                   DDS_Long domain_id);
/* The reserved-port mask takes no part; with report, a different participant_id is logged as a
 * change of an immutable policy. */
DDSCDllExport DDS_Boolean DDS_WireProtocolQosPolicy_is_equalI(const struct DDS_WireProtocolQosPolicy *left,
                                                              const struct DDS_WireProtocolQosPolicy *right,
                                                              DDS_Boolean report);
DDSCDllExport DDS_Boolean DDS_WireProtocolQosPolicy_equals(const struct DDS_WireProtocolQosPolicy *left,
                                                           const struct DDS_WireProtocolQosPolicy *right);
/* Element "wire_protocol". */
DDSCDllExport void DDS_WireProtocolQosPolicy_save(const struct DDS_WireProtocolQosPolicy *self,
                                                  const struct DDS_WireProtocolQosPolicy *base,
                                                  struct VOXXMLSaveContext *context);
/* Element "rtps_well_known_ports"; nothing when equal to the base. */
DDSCDllExport void DDS_WireProtocolPolicy_saveRtpsWellKnownPorts(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                 const struct DDS_RtpsWellKnownPorts_t *base,
                                                                 struct VOXXMLSaveContext *context);
/* Element "rtps_object_id": "RTPS_AUTO_ID" for 0, "0x%x" otherwise; nothing when equal to the base. */
/* One RTPS id element (name): "RTPS_AUTO_ID" for DDS_RTPS_AUTO_ID, else the value in hexadecimal;
 * nothing when base is given and equal. */
DDSCDllExport void DDS_WireProtocolPolicy_saveRtpsId(const char *name, DDS_UnsignedLong value,
                                                     const DDS_UnsignedLong *base,
                                                     struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_WireProtocolQosPolicy_saveRtpsObjectId(DDS_UnsignedLong value,
                                                              const DDS_UnsignedLong *base,
                                                              struct VOXXMLSaveContext *context);
/* The id kind, the three id words and the CRC flags travel through the participant facade
 * property; the participant id, the ports and the reserved-port mask do not. */
DDSCDllExport DDS_ReturnCode_t DDS_WireProtocolQosPolicy_to_facade_property(
        const struct DDS_WireProtocolQosPolicy *self, struct DAVEParticipantFacadeProperty *facade);
DDSCDllExport DDS_ReturnCode_t DDS_WireProtocolQosPolicy_from_facade_property(
        struct DDS_WireProtocolQosPolicy *self, const struct DAVEParticipantFacadeProperty *facade);

/* Joins the aliases by "," into alias_list (DDS_TRANSPORT_ALIAS_LIST_SIZE bytes).
 * DDS_RETCODE_BAD_PARAMETER for a NULL alias, DDS_RETCODE_OUT_OF_RESOURCES when they do not fit;
 * on failure the list is left empty and a warning names its capacity. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(
        char *alias_list, const struct DDS_StringSeq *aliases);
/* Splits an alias list at ","; a NULL list changes nothing. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_StringSeq_from_AliasList(
        struct DDS_StringSeq *aliases, const char *alias_list);

DDSCDllExport void DDS_TransportSelectionQosPolicy_initialize(struct DDS_TransportSelectionQosPolicy *self);
DDSCDllExport void DDS_TransportSelectionQosPolicy_finalize(struct DDS_TransportSelectionQosPolicy *self);
DDSCDllExport struct DDS_TransportSelectionQosPolicy *DDS_TransportSelectionQosPolicy_copy(
        struct DDS_TransportSelectionQosPolicy *self, const struct DDS_TransportSelectionQosPolicy *from);
DDSCDllExport DDS_Boolean DDS_TransportSelectionQosPolicy_is_equalI(const struct DDS_TransportSelectionQosPolicy *left,
                                                                    const struct DDS_TransportSelectionQosPolicy *right,
                                                                    DDS_Boolean log);
DDSCDllExport DDS_Boolean DDS_TransportSelectionQosPolicy_equals(const struct DDS_TransportSelectionQosPolicy *left,
                                                                 const struct DDS_TransportSelectionQosPolicy *right);
/* No NULL and no empty alias. */
DDSCDllExport DDS_Boolean DDS_TransportSelectionQosPolicy_is_consistentI(
        const struct DDS_TransportSelectionQosPolicy *self);
/* Element "transport_selection". */
DDSCDllExport void DDS_TransportSelectionQosPolicy_save(const struct DDS_TransportSelectionQosPolicy *self,
                                                        const struct DDS_TransportSelectionQosPolicy *base,
                                                        struct VOXXMLSaveContext *context);
/* To and from the alias list of the presentation layer's transport selection. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(
        const struct DDS_TransportSelectionQosPolicy *self, char *alias_list);
DDSCDllExport DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_from_presentation_qos_policy(
        struct DDS_TransportSelectionQosPolicy *self, const char *alias_list);

/* The aliases of the set bits, in the order intra, shmem, udpv4, udpv4_wan, udpv6.
 * DDS_RETCODE_ERROR when they do not fit. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportBuiltinQosPolicy_to_alias_list(
        const struct DDS_TransportBuiltinQosPolicy *self, char *alias_list);
/* The mask of the aliases or short names ("udpv4"), compared without regard to case; FALSE, with a
 * message and the bits gathered so far, at the first unknown one. */
DDSCDllExport DDS_Boolean DDS_TransportBuiltinQosPolicy_fromStringSeq(struct DDS_TransportBuiltinQosPolicy *self,
                                                                      const struct DDS_StringSeq *aliases);
DDSCDllExport DDS_Boolean DDS_TransportBuiltinQosPolicy_equals(const struct DDS_TransportBuiltinQosPolicy *left,
                                                               const struct DDS_TransportBuiltinQosPolicy *right);
/* Element "transport_builtin" with "mask": the words of the set bits joined by " | ". */
DDSCDllExport void DDS_TransportBuiltinQosPolicy_save(const struct DDS_TransportBuiltinQosPolicy *self,
                                                      const struct DDS_TransportBuiltinQosPolicy *base,
                                                      struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
