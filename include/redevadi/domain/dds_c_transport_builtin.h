/* Property records of the builtin transports (shared memory, UDPv4, UDPv4 WAN, UDPv6, intra-process)
 * and the functions that fill them from name-value properties.
 *
 * A participant keeps one record per builtin transport. An application reads and replaces them
 * through DDS_DomainParticipant_get/set_builtin_transport_property before the participant is
 * enabled; at enabling the participant's properties under "dds.transport.<kind>.builtin." are
 * parsed into them (KOVA_Transport_setup*Property) and the transports are installed from them.
 * The first member of every record, parent.classid, says which transport a caller's record is for. */
#ifndef redevadi_dds_c_transport_builtin_h
#define redevadi_dds_c_transport_builtin_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_transport.h"

/* The process's RTPS app-id generator (host, application and instance ids); opaque here. */
struct DDS_RtpsAppIdGenerator;

#define KOVA_TRANSPORT_CLASSID_UDPv4 1
#define KOVA_TRANSPORT_CLASSID_UDPv6 2
#define KOVA_TRANSPORT_CLASSID_INTRA 3
#define KOVA_TRANSPORT_CLASSID_UDPv6_510 5
#define KOVA_TRANSPORT_CLASSID_SHMEM_510 2
#define KOVA_TRANSPORT_CLASSID_SHMEM 0x1000000
#define KOVA_TRANSPORT_CLASSID_UDPv4_WAN 0x1000001
#define KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED 2
#define KOVA_TRANSPORT_PROPERTIES_BITMAP_DEFAULT 0
#define KOVA_TRANSPORT_UDPV4_MESSAGE_SIZE_MAX_DEFAULT 65507
#define KOVA_TRANSPORT_UDPV4_PAYLOAD_SIZE_MAX 65507
#define KOVA_TRANSPORT_UDP_BLOCKING_NEVER 0
#define KOVA_TRANSPORT_UDP_BLOCKING_ALWAYS 1

/* What every transport record starts with. */
struct KOVA_Transport_Property_t {
    DDS_Long classid;
    DDS_Long address_bit_count;
    DDS_Long properties_bitmap;
    DDS_Long gather_send_buffer_count_max;
    DDS_Long message_size_max;
    char **allow_interfaces_list;
    DDS_Long allow_interfaces_list_length;
    char **deny_interfaces_list;
    DDS_Long deny_interfaces_list_length;
    char **allow_multicast_interfaces_list;
    DDS_Long allow_multicast_interfaces_list_length;
    char **deny_multicast_interfaces_list;
    DDS_Long deny_multicast_interfaces_list_length;
    DDS_UnsignedLong participant_guid_prefix[3];
    char *thread_name_prefix;
    DDS_Long max_interface_count;
};

/* A transport address: 16 octets in network order (IPv4 in the last four). */
struct KOVA_Transport_Address_t {
    DDS_Octet network_ordered_value[16];
};

/* One port mapping of the WAN transport. */
struct KOVA_Transport_UDP_WAN_CommPortsMappingInfo {
    DDS_Long rtps;
    DDS_UnsignedShort host;
    DDS_UnsignedShort public_port;
    DDS_UnsignedLong reserved;
};

/* UDPv4, UDPv4 WAN and UDPv6. */
struct KOVA_Transport_UDP_Property_t {
    struct KOVA_Transport_Property_t parent;
    DDS_Long send_socket_buffer_size;
    DDS_Long recv_socket_buffer_size;
    DDS_Long unicast_enabled;
    DDS_Long multicast_enabled;
    DDS_Long multicast_ttl;
    DDS_Long multicast_loopback_disabled;
    DDS_Long ignore_loopback_interface;
    DDS_Long ignore_nonup_interfaces;
    DDS_Long ignore_nonrunning_interfaces;
    DDS_Long no_zero_copy;
    DDS_Long send_blocking;
    DDS_Long enable_v4mapped;
    DDS_Long use_checksum;
    DDS_UnsignedLong transport_priority_mask;
    DDS_Long transport_priority_mapping_low;
    DDS_Long transport_priority_mapping_high;
    DDS_Long send_ping;
    DDS_Long force_interface_poll_detection;
    DDS_UnsignedLong interface_poll_period;
    DDS_Long reuse_multicast_receive_resource;
    DDS_Long protocol_overhead_max;
    DDS_Long disable_interface_tracking;
    DDS_UnsignedLong join_multicast_group_timeout;
    char *public_address;
    struct KOVA_Transport_UDP_WAN_CommPortsMappingInfo *comm_ports_list;
    DDS_Long comm_ports_list_count;
    void *wan_listener;
    DDS_Long port_offset;
    DDS_UnsignedLong binding_ping_period;
    DDS_UnsignedLong binding_ping_mapping_expiration;
    DDS_Long gather_detailed_statistics;
    /* Security of the WAN transport: the participant and its message-transformation functions. */
    void *participant;
    const void *transform_functions;
};
typedef struct KOVA_Transport_UDP_Property_t KOVA_Transport_UDPv4_Property_t;
typedef struct KOVA_Transport_UDP_Property_t KOVA_Transport_UDPv4_WAN_Property_t;
typedef struct KOVA_Transport_UDP_Property_t KOVA_Transport_UDPv6_Property_t;

struct KOVA_Transport_Shmem_Property_t {
    struct KOVA_Transport_Property_t parent;
    DDS_Long received_message_count_max;
    DDS_Long receive_buffer_size;
    DDS_Long enable_udp_debugging;
    DDS_Octet udp_debugging_address[16];
    DDS_UnsignedLong udp_debugging_port;
    DDS_Long segment_key_offset;
    DDS_Long segment_key_factor;
    DDS_Long semaphore_key_offset;
    DDS_Long semaphore_key_factor;
    DDS_Long mutex_key_offset;
    DDS_Long mutex_key_factor;
    DDS_UnsignedLong max_allowed_writer_duration_ms;
    DDS_Long address_mode;
    DDS_Octet network_address[16];
    DDS_Short compatibility_level;
};

struct KOVA_Transport_Intra_Property_t {
    struct KOVA_Transport_Property_t parent;
};

/* Which members of a record the set-up allocated, so that the clean-up frees exactly those. */
struct KOVA_Transport_PropertyAllocationInfo {
    DDS_Long allow_interfaces_list_allocated;
    DDS_Long deny_interfaces_list_allocated;
    DDS_Long allow_multicast_interfaces_list_allocated;
    DDS_Long deny_multicast_interfaces_list_allocated;
    DDS_Long public_address_allocated;
    DDS_Long comm_ports_allocated;
};

DDS_EXTERN_C_BEGIN

/* Default records. */
extern DDSCDllVariable const struct KOVA_Transport_UDP_Property_t KOVA_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
extern DDSCDllVariable const struct KOVA_Transport_UDP_Property_t KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT;
extern DDSCDllVariable const struct KOVA_Transport_UDP_Property_t KOVA_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
extern DDSCDllVariable const struct KOVA_Transport_Shmem_Property_t KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
extern DDSCDllVariable const struct KOVA_Transport_Intra_Property_t KOVA_TRANSPORT_INTRA_PROPERTY_DEFAULT;

/* Set-up: fills the record from `list` (keys after `prefix` + "." when a prefix is given) and
 * returns the number of settings taken, or -1 (logged) on a bad value. A failed set-up may leave
 * allocated members: run the clean-up in every case. The UDP and shared-memory set-ups without a
 * prefix also validate the names of the list (its "property_validation_action"). */
DDSCDllExport DDS_Long KOVA_Transport_setupParentTransportProperty(struct KOVA_Transport_Property_t *self,
                                                                   struct KOVA_Transport_PropertyAllocationInfo *owned,
                                                                   const struct DDS_PropertyQosPolicy *list,
                                                                   const char *prefix);
DDSCDllExport void KOVA_Transport_cleanupParentTransportProperty(struct KOVA_Transport_Property_t *self,
                                                                 struct KOVA_Transport_PropertyAllocationInfo *owned);
DDSCDllExport DDS_Long KOVA_Transport_setupUDPProperty(struct KOVA_Transport_UDP_Property_t *self,
                                                       struct KOVA_Transport_PropertyAllocationInfo *owned,
                                                       const struct DDS_PropertyQosPolicy *list, const char *prefix,
                                                       DDS_Long class_id);
DDSCDllExport void KOVA_Transport_cleanupUDPProperty(struct KOVA_Transport_UDP_Property_t *self,
                                                     struct KOVA_Transport_PropertyAllocationInfo *owned);
DDSCDllExport DDS_Long KOVA_Transport_setupUDPv4Property(struct KOVA_Transport_UDP_Property_t *self,
                                                         struct KOVA_Transport_PropertyAllocationInfo *owned,
                                                         const struct DDS_PropertyQosPolicy *list, const char *prefix);
DDSCDllExport DDS_Long KOVA_Transport_setupUDPv4WanProperty(struct KOVA_Transport_UDP_Property_t *self,
                                                            struct KOVA_Transport_PropertyAllocationInfo *owned,
                                                            const struct DDS_PropertyQosPolicy *list,
                                                            const char *prefix);
DDSCDllExport DDS_Long KOVA_Transport_setupUDPv6Property(struct KOVA_Transport_UDP_Property_t *self,
                                                         struct KOVA_Transport_PropertyAllocationInfo *owned,
                                                         const struct DDS_PropertyQosPolicy *list, const char *prefix);
DDSCDllExport void KOVA_Transport_cleanupUDPv4Property(struct KOVA_Transport_UDP_Property_t *self,
                                                       struct KOVA_Transport_PropertyAllocationInfo *owned);
DDSCDllExport void KOVA_Transport_cleanupUDPv4WanProperty(struct KOVA_Transport_UDP_Property_t *self,
                                                          struct KOVA_Transport_PropertyAllocationInfo *owned);
DDSCDllExport void KOVA_Transport_cleanupUDPv6Property(struct KOVA_Transport_UDP_Property_t *self,
                                                       struct KOVA_Transport_PropertyAllocationInfo *owned);
/* The wire protocol policy, the RTPS app-id generator (the participant's host-id source) and the
 * minimum compatibility version may be NULL. */
DDSCDllExport DDS_Long KOVA_Transport_setupShmemProperty(struct KOVA_Transport_Shmem_Property_t *self,
                                                         struct KOVA_Transport_PropertyAllocationInfo *owned,
                                                         const struct DDS_PropertyQosPolicy *list,
                                                         const struct DDS_WireProtocolQosPolicy *wire_protocol,
                                                         struct DDS_RtpsAppIdGenerator *generator,
                                                         const struct DDS_ProductVersion_t *minimum_version);
DDSCDllExport void KOVA_Transport_cleanupShmemProperty(struct KOVA_Transport_Shmem_Property_t *self,
                                                       struct KOVA_Transport_PropertyAllocationInfo *owned);

/* A participant's builtin transport records. `builtin_kind` is one DDS_TRANSPORTBUILTIN_* bit;
 * `property` points to the record of that kind (struct KOVA_Transport_UDP_Property_t for UDPv4,
 * UDPv4 WAN and UDPv6, struct KOVA_Transport_Shmem_Property_t, struct
 * KOVA_Transport_Intra_Property_t) whose parent.classid is one the kind accepts (else
 * PRECONDITION_NOT_MET). Reading copies the participant's record over the caller's; replacing is
 * refused (PRECONDITION_NOT_MET) once the participant is enabled. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_transport_property(
        DDS_DomainParticipant *self, DDS_TransportBuiltinKindMask builtin_kind, void *property);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_builtin_transport_property(
        DDS_DomainParticipant *self, DDS_TransportBuiltinKindMask builtin_kind, const void *property);

DDS_EXTERN_C_END

#endif
