/* What the participant's transport configurator and the builtin transports' property records ask
 * of transport and discovery plug-in support. Plug-in support (src/plugins) sits above the
 * participant and installs these operations when the library loads. */
#ifndef redevadi_domain_dds_c_domain_participant_plugin_support_h
#define redevadi_domain_dds_c_domain_participant_plugin_support_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/domain/dds_c_transport_builtin.h"

struct VOXNetioPlugin;
struct DDS_PropertyQosPolicy;
struct DDS_ProductVersion_t;
struct DDS_StringSeq;

DDS_EXTERN_C_BEGIN

struct DDS_DomainParticipantPluginSupport {
    /* The builtin transport plug-ins made from a property list ("dds.transport.load_plugins"
     * naming a UDPv4, UDPv4 WAN, UDPv6 or shared-memory instance); NULL on failure. */
    struct VOXNetioPlugin *(*create_udpv4)(struct KOVA_Transport_Address_t *address,
                                           const struct DDS_PropertyQosPolicy *properties);
    struct VOXNetioPlugin *(*create_udpv4_wan)(struct KOVA_Transport_Address_t *address,
                                               const struct DDS_PropertyQosPolicy *properties);
    struct VOXNetioPlugin *(*create_udpv6)(struct KOVA_Transport_Address_t *address,
                                           const struct DDS_PropertyQosPolicy *properties);
    struct VOXNetioPlugin *(*create_shmem)(struct KOVA_Transport_Address_t *address,
                                           const struct DDS_PropertyQosPolicy *properties,
                                           const struct DDS_ProductVersion_t *minimum_version);
    /* Installs a transport plug-in in the participant under its aliases; FALSE when it was not. */
    DDS_Boolean (*register_transport)(DDS_DomainParticipant *participant, struct VOXNetioPlugin *plugin,
                                      const struct DDS_StringSeq *aliases,
                                      const struct KOVA_Transport_Address_t *address);
    /* A discovery plug-in made by its create function (endpoint or participant kind) from its
     * settings; NULL when the function made none. */
    void *(*create_discovery_plugin)(void *create_function, DDS_Boolean endpoint,
                                     const struct DDS_PropertyQosPolicy *settings);
    DDS_ReturnCode_t (*register_discovery_plugin)(DDS_DomainParticipant *participant, void *plugin,
                                                  DDS_Boolean endpoint);
    /* Unregisters every registration of the plug-in; the number unregistered, or -1. */
    DDS_Long (*unregister_discovery_plugin)(DDS_DomainParticipant *participant, void *plugin);
    /* Deletes a discovery plug-in through its delete_plugin slot; FALSE when it has none. */
    DDS_Boolean (*delete_discovery_plugin)(void *plugin, DDS_Boolean endpoint);
    /* The interface lists and WAN port mappings of the builtin transports' properties
     * (KOVA_Transport_Support_parse_interface_list and its kin). */
    DDS_Boolean (*parse_interface_list)(DDS_Long *length_out, char ***list_out, DDS_Long *key_counter,
                                        DDS_Long *allocated_out, const struct DDS_PropertyQosPolicy *properties,
                                        const char *prefix, const char *key, const char *fallback_key);
    void (*finalize_interface_list)(char ***list, DDS_Long *length);
    DDS_Boolean (*parse_comm_ports)(struct KOVA_Transport_UDP_WAN_CommPortsMappingInfo **list_out,
                                    DDS_Long *count_out, const char *json);
};

/* Installs plug-in support's operations (once, when the library loads). */
DDSCDllExport void DDS_DomainParticipant_set_plugin_supportI(const struct DDS_DomainParticipantPluginSupport *support);
/* The installed operations; NULL while none are. */
DDSCDllExport const struct DDS_DomainParticipantPluginSupport *DDS_DomainParticipant_get_plugin_supportI(void);

DDS_EXTERN_C_END

#endif
