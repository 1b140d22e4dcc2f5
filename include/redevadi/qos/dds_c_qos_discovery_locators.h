/* The discovery policy's transports as the participant's discovery uses them: its unicast and
 * multicast metatraffic locators, and the transport settings of the participant- and
 * endpoint-discovery endpoints. */
#ifndef redevadi_dds_c_qos_discovery_locators_h
#define redevadi_dds_c_qos_discovery_locators_h

#include "redevadi/qos/dds_c_qos_discovery.h"

struct DAVELocatorQosPolicy;
struct DAVESpdpTransportBaseProperty;
struct DAVESpdpTransportProperty;
struct DAVESedpTransportProperty;
struct VOXNetioConfigurator;
struct ZIZOWorker;

DDS_EXTERN_C_BEGIN

/* The metatraffic unicast locators of the enabled transports (count reset first) at the builtin
 * unicast port of the domain and index. At most max_locators (never more than the list holds);
 * more only warn. alias_list_out (DDS_TRANSPORT_ALIAS_LIST_SIZE bytes, optional) receives the
 * enabled-transports alias list. DDS_RETCODE_ERROR for a negative index or a failed resolution. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_unicast_locators(
        const struct DDS_DiscoveryQosPolicy *self, struct DAVELocatorQosPolicy *locators, DDS_Long max_locators,
        DDS_Long domain_id, DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *ports,
        struct VOXNetioConfigurator *configurator, char *alias_list_out, struct ZIZOWorker *worker);

/* The locators of each multicast receive address on the enabled transports at the builtin
 * multicast port of the domain. An address no enabled transport can take only warns; an excess
 * warns and ends the resolution. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_multicast_locators(
        const struct DDS_DiscoveryQosPolicy *self, struct DAVELocatorQosPolicy *locators, DDS_Long max_locators,
        DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports, struct VOXNetioConfigurator *configurator,
        char *alias_list_out, struct ZIZOWorker *worker);

/* Priority, enabled transports and the unknown-peers flag of participant discovery. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_spdp_base_property(
        const struct DDS_DiscoveryQosPolicy *self, struct DAVESpdpTransportBaseProperty *property);
/* The participant-state writer's priority and transports, the proxy reader's transports. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_spdp_property(const struct DDS_DiscoveryQosPolicy *self,
                                                                       struct DAVESpdpTransportProperty *property);
/* Transports, then priority, of the four endpoint-discovery endpoints. */
DDSCDllExport DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_sedp_property(const struct DDS_DiscoveryQosPolicy *self,
                                                                       struct DAVESedpTransportProperty *property);

DDS_EXTERN_C_END

#endif
