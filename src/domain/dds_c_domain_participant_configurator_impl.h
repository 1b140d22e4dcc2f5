/* The participant's transport configurator component: the builtin transport property records, the
 * participant QoS values they depend on, the core transport configurator (aliases and locators),
 * and the installation of the builtin and loaded transports when the participant is enabled.
 *
 * The engine creates the transports of a participant itself when the core participant is
 * enabled; `enable` therefore parses and checks everything the transports are made from and
 * leaves the result in `engine_settings`, which the participant hands to the core participant
 * right before it starts (DAVEParticipant_setTransportSettings, dave/dave_transport_settings.h).
 * Once the core participant runs, it registers the transports it made with the core configurator
 * (netio_configurator) so that aliases and locator texts resolve to them. The public operations
 * (get/set_builtin_transport_property) find the component in the participant's record.
 *
 * Lifecycle, all on the thread that creates, enables or destroys the participant:
 *   initialize (creation, after the database component)
 *   enable (participant enabling, before the participant index is reserved)
 *   disable (a failed enabling)
 *   finalize (destruction; accepts a record never or partly initialized)
 * get_qos/set_qos from the participant's QoS operations. */
#ifndef redevadi_domain_dds_c_domain_participant_configurator_impl_h
#define redevadi_domain_dds_c_domain_participant_configurator_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/domain/dds_c_transport_builtin.h"
#include "dave/transport/dave_transport_settings.h"

struct VOXNetioConfigurator;
struct VOXNetioPlugin;
struct VOXNetioPluginListener;
struct ZIZOWorker;

#define DDS_DOMAINPARTICIPANT_CONFIGURATOR_BUILTIN_MAX 4
#define DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX 8

struct DDS_DomainParticipantConfigurator {
    /* 0 not enabled, 1 enabled (transports chosen, records frozen). */
    DDS_Long state;
    struct VOXNetioConfigurator *netio_configurator;
    DDS_TransportBuiltinKindMask builtin_mask;
    DDS_Long receiver_pool_buffer_size;
    DDS_Long remote_participant_incremental_count;
    struct DDS_WireProtocolQosPolicy wire_protocol;
    /* Builtin kinds installed at enabling, in installation order (0: empty slot). */
    DDS_Long builtin_plugins[DDS_DOMAINPARTICIPANT_CONFIGURATOR_BUILTIN_MAX];
    /* Plug-ins installed from "dds.transport.load_plugins" (slot i: the i-th name; NULL: empty).
     * Installed plug-ins belong to netio_configurator; a library stays in custom_libraries only
     * until its plug-in is installed, which then closes it after the plug-in is deleted. */
    struct VOXNetioPlugin *custom_plugins[DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX];
    void *custom_libraries[DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX];
    void *endpoint_discovery_plugins[DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX];
    void *participant_discovery_plugins[DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX];
    void *endpoint_discovery_libraries[DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX];
    void *participant_discovery_libraries[DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX];
    struct KOVA_Transport_Intra_Property_t intra_property;
    struct KOVA_Transport_Shmem_Property_t shmem_property;
    struct KOVA_Transport_UDP_Property_t udpv4_property;
    struct KOVA_Transport_UDP_Property_t udpv4_wan_property;
    struct KOVA_Transport_UDP_Property_t udpv6_property;
    struct KOVA_Transport_PropertyAllocationInfo shmem_ownership;
    struct KOVA_Transport_PropertyAllocationInfo udpv4_ownership;
    struct KOVA_Transport_PropertyAllocationInfo udpv4_wan_ownership;
    struct KOVA_Transport_PropertyAllocationInfo udpv6_ownership;
    /* What the core participant makes its transports from (valid while state is 1). */
    struct DAVEBuiltinTransportSettings engine_settings;
    DDS_DomainParticipant *participant;
};

DDS_EXTERN_C_BEGIN

/* Copies the QoS values and creates the core configurator. OK or OUT_OF_RESOURCES (the record is
 * then finalized). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_initialize(
        struct DDS_DomainParticipantConfigurator *self, DDS_DomainParticipant *participant,
        const struct DDS_DomainParticipantQos *qos, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_finalize(struct DDS_DomainParticipantConfigurator *self,
                                                                         struct ZIZOWorker *worker);

DDSCDllExport void DDS_DomainParticipantConfigurator_get_qos(const struct DDS_DomainParticipantConfigurator *self,
                                                             struct DDS_DomainParticipantQos *qos);
DDSCDllExport void DDS_DomainParticipantConfigurator_get_qos_policy_resource_limits(
        const struct DDS_DomainParticipantConfigurator *self,
        struct DDS_DomainParticipantResourceLimitsQosPolicy *resource_limits);
/* OK, or IMMUTABLE_POLICY (logged) when the incremental count of remote participants, the
 * builtin-transport mask or the receiver-pool buffer size would change. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_set_qos(
        struct DDS_DomainParticipantConfigurator *self, const struct DDS_DomainParticipantQos *qos);

/* `property` points to the record of the kind (struct KOVA_Transport_UDP_Property_t for UDPv4,
 * UDPv4 WAN and UDPv6, KOVA_Transport_Shmem_Property_t, KOVA_Transport_Intra_Property_t); its
 * parent.classid must be one the kind accepts. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_get_builtin_transport_property(
        struct DDS_DomainParticipantConfigurator *self, DDS_TransportBuiltinKindMask builtin_kind, void *property);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_set_builtin_transport_property(
        struct DDS_DomainParticipantConfigurator *self, DDS_TransportBuiltinKindMask builtin_kind,
        const void *property);

/* Parses the builtin transports' properties and chooses the transports. `properties`: the
 * participant's property policy (the "dds.transport." entries are read); `lease`: the participant
 * liveliness lease duration; `thread_participant_id`: the text after "rTr" in thread names.
 * A mask of 0 succeeds with nothing chosen. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_builtin_transports(
        struct DDS_DomainParticipantConfigurator *self, const struct DDS_PropertyQosPolicy *properties,
        const struct DDS_Duration_t *lease, const char *thread_participant_id, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantConfigurator_cleanup_builtin_transports(
        struct DDS_DomainParticipantConfigurator *self, struct ZIZOWorker *worker);
/* Creates and installs the transports "dds.transport.load_plugins" names (at most 8; builtin
 * instances refused): further instances of the builtin kinds, and plug-ins from a create function
 * given as a pointer (".create_function_ptr") or found in a library (".library",
 * ".create_function"). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_custom_transports(
        struct DDS_DomainParticipantConfigurator *self, DDS_DomainParticipant *participant,
        const struct DDS_PropertyQosPolicy *properties, const char *thread_participant_id, struct ZIZOWorker *worker);
/* Uninstalls the custom plug-in `plugin`, or all of them for NULL. */
DDSCDllExport void DDS_DomainParticipantConfigurator_cleanup_custom_transports(
        struct DDS_DomainParticipantConfigurator *self, struct VOXNetioPlugin *plugin, struct ZIZOWorker *worker);
/* Drops one transport plug-in of the participant. */
DDSCDllExport void DDS_DomainParticipantConfigurator_uninstall_transport_plugin(
        struct DDS_DomainParticipantConfigurator *self, struct VOXNetioPlugin *plugin, struct ZIZOWorker *worker);
/* Registers the participant's network listener with every installed plug-in that takes one. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_transports_listener(
        struct DDS_DomainParticipantConfigurator *self, const struct VOXNetioPluginListener *listener);

/* Participant enabling: builtin, then custom transports. Twice: OK without doing anything. On a
 * failure the component is disabled again (nothing chosen). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(
        struct DDS_DomainParticipantConfigurator *self, const struct DDS_PropertyQosPolicy *properties,
        const struct DDS_Duration_t *lease, const char *thread_participant_id, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConfigurator_disable(struct DDS_DomainParticipantConfigurator *self,
                                                                        struct ZIZOWorker *worker);

/* Logs a misspelt "dds.transport.use_510_compatible_locator_kinds". */
DDSCDllExport void DDS_DomainParticipantConfigurator_validate_compatible_locator_property(
        const struct DDS_PropertyQosPolicy *properties);

/* TRUE when the alias of the locator text names the UDPv4 WAN transport (or another WAN-like
 * class), whose locators carry their own port. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigurator_isLocatorStringWithPortSuffix(
        struct VOXNetioConfigurator *configurator, const char *locator, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(
        struct VOXNetioConfigurator *configurator, const char *locator, struct ZIZOWorker *worker);

/* The engine's settings of a UDP transport from its property record. */
DDSCDllExport void DDS_DomainParticipantConfigurator_udp_settings_from_property(
        struct DAVEUdpTransportSettings *settings, const struct KOVA_Transport_UDP_Property_t *property);

/* The engine's settings of the UDPv4 WAN transport from its property record: the UDP settings,
 * the public address, the comm ports (element 0 the default mapping), the port offset, the
 * binding-ping period and expiration, and the WAN id made from the participant GUID prefix.
 * FALSE (logged) for a public address that is no IPv4 address or more port mappings than the
 * engine takes. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigurator_wan_settings_from_property(
        struct DAVEUdpWanTransportSettings *settings, const struct KOVA_Transport_UDP_Property_t *property);

DDSCDllExport struct VOXNetioConfigurator *DDS_DomainParticipantConfigurator_get_netio_configurator(
        struct DDS_DomainParticipantConfigurator *self);

DDS_EXTERN_C_END

#endif
