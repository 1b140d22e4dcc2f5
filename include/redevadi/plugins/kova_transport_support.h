/* Transport plug-ins of a participant: installing a plug-in under aliases before the participant
 * is enabled, finding it again, its send and receive routes, the builtin transports' property
 * records, UDP statistics and test hooks, and the builtin transport plug-ins made from property
 * lists.
 *
 * A plug-in (KOVA_Transport_Plugin, netio/netio_plugin.h) begins with a pointer to its property
 * record; a transport property record (struct KOVA_Transport_Property_t) begins with the same
 * members as the plug-in property, so a plug-in may point to one. Once installed, the participant
 * owns the plug-in and deletes it (delete_plugin) after its transports have stopped. */
#ifndef redevadi_kova_transport_support_h
#define redevadi_kova_transport_support_h

#include "netio/netio_plugin.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/domain/dds_c_transport_builtin.h"
#include "redevadi/qos/dds_c_property.h"

struct VOXJSONObject;
typedef struct VOXNetioPlugin KOVA_Transport_Plugin;

/* An installed plug-in: the participant it is installed in (NULL: not valid) and a reference to
 * the install that goes stale when the plug-in is uninstalled (epoch -1: none). */
struct KOVA_Transport_Handle_t {
    DDS_DomainParticipant *participant;
    KOVA_Transport_Plugin *plugin;
    DDS_Long epoch;
    DDS_Long reserved;
};
typedef struct KOVA_Transport_Handle_t KOVA_Transport_Handle_t;

/* Counters of a UDP transport: the first group of four always kept, the second the detailed
 * ones. */
struct KOVA_Transport_UDP_Statistics_t {
    DDS_UnsignedLongLong datagrams_sent;
    DDS_UnsignedLongLong bytes_sent;
    DDS_UnsignedLongLong datagrams_received;
    DDS_UnsignedLongLong bytes_received;
    DDS_UnsignedLongLong send_failures;
    DDS_UnsignedLongLong datagrams_dropped;
    DDS_UnsignedLongLong datagrams_truncated;
    DDS_UnsignedLongLong reserved;
};

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const KOVA_Transport_Handle_t KOVA_TRANSPORT_HANDLE_NIL;

/* Installs the plug-in under the aliases on a participant that is not enabled yet. The nil handle
 * (logged) when the participant is enabled, an argument is NULL, the aliases do not fit or collide,
 * a second shared-memory plug-in is given, or the install fails; the plug-in is then still the
 * caller's. */
DDSCDllExport KOVA_Transport_Handle_t KOVA_Transport_Support_register_transport(
        DDS_DomainParticipant *participant_in, KOVA_Transport_Plugin *transport_in,
        const struct DDS_StringSeq *aliases_in, const struct KOVA_Transport_Address_t *network_address_in);
/* The handle of an installed plug-in, with its aliases (when aliases_out is not NULL) and network
 * address (when network_address_out is not NULL). A handle with a NULL participant when the
 * plug-in is not installed. */
DDSCDllExport KOVA_Transport_Handle_t KOVA_Transport_Support_lookup_transport(
        DDS_DomainParticipant *participant_in, struct DDS_StringSeq *aliases_out,
        struct KOVA_Transport_Address_t *network_address_out, KOVA_Transport_Plugin *transport_in);
/* Routes, before the participant is enabled: with send routes a plug-in sends only to addresses in
 * one of them, with receive routes it announces only receive interfaces in one of them. The range
 * is the addresses sharing the leading bit count bits (0 to 128) of the address. */
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_add_send_route(
        const KOVA_Transport_Handle_t transport_handle_in, const struct KOVA_Transport_Address_t *address_range_in,
        DDS_UnsignedLong address_range_bit_count_in);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_add_receive_route(
        const KOVA_Transport_Handle_t transport_handle_in, const struct KOVA_Transport_Address_t *address_range_in,
        DDS_UnsignedLong address_range_bit_count_in);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_get_builtin_transport_property(
        DDS_DomainParticipant *participant_in, DDS_TransportBuiltinKindMask builtin_transport_kind_in,
        void *builtin_transport_property_inout);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_set_builtin_transport_property(
        DDS_DomainParticipant *participant_in, DDS_TransportBuiltinKindMask builtin_transport_kind_in,
        const void *builtin_transport_property_in);
/* The plug-in installed under the alias (an installed plug-in, or once the participant is
 * enabled, the plug-in of a builtin transport), or NULL. */
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_Support_get_transport_plugin(DDS_DomainParticipant *participant_in,
                                                                                 const char *alias_in);
/* Reads the comma-separated interface list under prefix "." key (key alone for a NULL prefix),
 * else under the fallback key, into an owned array of trimmed strings. TRUE when neither key is
 * present (nothing changed) or the list was read. */
DDSCDllExport DDS_Boolean KOVA_Transport_Support_parse_interface_list(
        DDS_Long *length_out, char ***list_out, DDS_Long *key_counter, DDS_Long *allocated_out,
        const struct DDS_PropertyQosPolicy *properties, const char *prefix, const char *key, const char *fallback_key);
/* Statistics of the builtin UDPv4 (else UDPv4 WAN) or UDPv6 transport; NO_DATA without one. */
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_get_udpv4_statistics(
        DDS_DomainParticipant *participant_in, struct KOVA_Transport_UDP_Statistics_t *statistics_out);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_get_udpv6_statistics(
        DDS_DomainParticipant *participant_in, struct KOVA_Transport_UDP_Statistics_t *statistics_out);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_get_udp_liveliness_statistics(
        DDS_DomainParticipant *participant_in, DDS_UnsignedLongLong *out0, DDS_UnsignedLongLong *out1,
        DDS_UnsignedLongLong *out2, DDS_UnsignedLongLong *out3, DDS_Long class_id, DDS_Boolean selector1,
        DDS_Boolean selector2);
/* Test hooks: the fake address is announced instead of the interfaces' ones. */
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_assert_fake_address(DDS_DomainParticipant *participant_in,
                                                                         const struct KOVA_Transport_Address_t *address,
                                                                         DDS_Long class_id);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_assert_fake_ipv4_address(
        DDS_DomainParticipant *participant_in, const struct KOVA_Transport_Address_t *address);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_remove_fake_ipv4_address(DDS_DomainParticipant *participant_in);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_change_interface_status(DDS_DomainParticipant *participant_in,
                                                                              DDS_Long class_id,
                                                                              const char *interface_name,
                                                                              DDS_Boolean up);
DDSCDllExport DDS_ReturnCode_t KOVA_Transport_Support_change_binding_ping_generation(
        DDS_DomainParticipant *participant_in, DDS_Boolean enabled);

/* Operations of the UDP plug-ins (KOVA_Transport_UDPv4_create and the builtin UDP transports). */
DDSCDllExport void KOVA_Transport_UDP_get_statistics(KOVA_Transport_Plugin *plugin,
                                                     struct KOVA_Transport_UDP_Statistics_t *statistics);
DDSCDllExport DDS_Boolean KOVA_Transport_UDP_assert_fake_ip_address(KOVA_Transport_Plugin *plugin,
                                                                    const struct KOVA_Transport_Address_t *address);
DDSCDllExport DDS_Boolean KOVA_Transport_UDP_remove_fake_ip_address(KOVA_Transport_Plugin *plugin);
DDSCDllExport DDS_Boolean KOVA_Transport_UDP_change_interface_status(KOVA_Transport_Plugin *plugin,
                                                                     const char *interface_name, DDS_Long up);
DDSCDllExport DDS_Long KOVA_Transport_UDP_change_binding_ping_generation(KOVA_Transport_Plugin *plugin,
                                                                         DDS_Octet enabled);
/* Frees the strings and the array of an interface list; array NULL and length 0 after. */
DDSCDllExport void KOVA_Transport_Property_finalize_interface_list(char ***list, DDS_Long *length);

/* The WAN transport's port mappings from their JSON text: an object with "default" and optionally
 * "mappings" (an array), each an object of the integer members "rtps", "host" and "public". */
DDSCDllExport DDS_Boolean KOVA_Transport_CommPortsHelper_parseJson(
        struct KOVA_Transport_UDP_WAN_CommPortsMappingInfo **list_out, DDS_Long *count_out, const char *json);
DDSCDllExport DDS_Boolean KOVA_Transport_CommPortsHelper_parseJsonMappingNode(
        struct KOVA_Transport_UDP_WAN_CommPortsMappingInfo *mapping_out, const struct VOXJSONObject *node);

/* Builtin transport plug-ins from property lists (the keys of KOVA_Transport_setup*Property). The
 * network address argument is left untouched. NULL (logged) on a bad property. */
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_UDPv4_create_from_properties_with_prefix(
        struct KOVA_Transport_Address_t *network_address_out, const struct DDS_PropertyQosPolicy *properties,
        const char *prefix);
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_UDPv4_WAN_create_from_properties_with_prefix(
        struct KOVA_Transport_Address_t *network_address_out, const struct DDS_PropertyQosPolicy *properties,
        const char *prefix);
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_UDPv6_create_from_properties_with_prefix(
        struct KOVA_Transport_Address_t *network_address_out, const struct DDS_PropertyQosPolicy *properties,
        const char *prefix);
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_UDPv4_create(struct KOVA_Transport_Address_t *network_address_out,
                                                                 const struct DDS_PropertyQosPolicy *properties);
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_UDPv4_WAN_create(
        struct KOVA_Transport_Address_t *network_address_out, const struct DDS_PropertyQosPolicy *properties);
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_UDPv6_create(struct KOVA_Transport_Address_t *network_address_out,
                                                                 const struct DDS_PropertyQosPolicy *properties);
DDSCDllExport KOVA_Transport_Plugin *KOVA_Transport_Shmem_create(struct KOVA_Transport_Address_t *network_address_out,
                                                                 const struct DDS_PropertyQosPolicy *properties,
                                                                 const struct DDS_ProductVersion_t *minimum_version);

DDS_EXTERN_C_END

#endif
