/* Translation of a participant QoS into the property records from which the core creates the
 * participant's components (presentation participant, publish-subscribe service, discovery,
 * liveliness, locator ping), and back for the QoS query.
 *
 * The core keeps a participant's creation settings in two records: the participant property
 * (tables, lengths, names, liveliness, user objects) and the participant settings (facade: GUID
 * words, CRC flags, event and receive threads; autoenable). The participant conversions fill and
 * read both. Members of the QoS that the core has no place for yet (user data, partition, the
 * property list, domain tag, service kind, type support, security and the user-unicast flag) are
 * not converted; the participant keeps them in its own copy of the QoS.
 *
 * `sizes` gives the sizes of the library's records of each entity kind (the user-object totals
 * are these plus the application's bytes).
 *
 * Filled records refer to the QoS's strings (participant and role name): the QoS must stay
 * unchanged and alive while the record is used. Stopping conversions end at the first failure,
 * leaving the record partly filled; the caller discards it. */
#ifndef redevadi_domain_dds_c_domain_participant_qos_translate_h
#define redevadi_domain_dds_c_domain_participant_qos_translate_h

#include "redevadi/domain/dds_c_domain_participant_qos.h"

struct DAVEParticipant;
struct DAVEParticipantProperty;
struct DAVEParticipantSettings;
struct DAVEParticipantServiceProperty;
struct DAVESpdpBaseProperty;
struct DAVESpdpTransportBaseProperty;
struct DAVESpdpProperty;
struct DAVESpdpTransportProperty;
struct DAVESpdp2Property;
struct DAVESedpProperty;
struct DAVESedpTransportProperty;
struct DAVELivelinessProperty;
struct DAVEDiscoveryPluginManagerLimits;
struct DAVELocatorPingProperty;

/* Bit of the facade's receiver flags: receive resources are bound to their threads. */
#define DDS_DOMAINPARTICIPANT_RECEIVER_FLAG_RESOURCE_BINDING 0x4u

/* What the liveliness component takes besides the core's liveliness property. */
struct DDS_DomainParticipantLivelinessSettingsI {
    DDS_Long transport_priority;
    char transport_alias_list[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    DDS_Boolean optimize_automatic_liveliness;
};

/* What the discovery plug-in manager takes besides its limits. */
struct DDS_DomainParticipantPluginManagerSettingsI {
    DDS_Long endpoint_plugin_redundancy_level;
    DDS_Boolean endpoint_discovery_enabled;
};

/* Settings of the endpoint-discovery plug-in read from participant properties. */
struct DDS_DomainParticipantSedpSettingsI {
    DDS_Long type_object_lb_serialization_algorithm;  /* -1: not set */
    DDS_Boolean rtps_discovery_optimization;
};

DDS_EXTERN_C_BEGIN

/* The sizes of this library's own record of each entity kind (dds_c_user_object_record_sizes.cpp). */
DDSCDllExport void DDS_UserObjectRecordSizes_getI(struct DDS_UserObjectRecordSizesI *sizes);

/* TRUE on success; FALSE (logged) at the first member that cannot be converted. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantQos_to_participant_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVEParticipantProperty *property,
        struct DAVEParticipantSettings *settings, const struct DDS_UserObjectRecordSizesI *sizes);
/* Reads back what the two records carry; each failing member is logged and the next follows.
 * The user objects read back as the totals the core holds. */
DDSCDllExport void DDS_DomainParticipantQos_from_participant_property(
        struct DDS_DomainParticipantQos *qos, const struct DAVEParticipantProperty *property,
        const struct DAVEParticipantSettings *settings);

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_service_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVEParticipantServiceProperty *property,
        const struct DDS_UserObjectRecordSizesI *sizes);
DDSCDllExport void DDS_DomainParticipantQos_from_service_property(
        struct DDS_DomainParticipantQos *qos, const struct DAVEParticipantServiceProperty *property);
/* Whether the service of a participant created with `current` can take `requested` unchanged:
 * the resource limits the service fixes and the user objects of its entities. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantQos_is_service_qos_equal(
        const struct DDS_DomainParticipantQos *requested, const struct DDS_DomainParticipantQos *current,
        const struct DDS_UserObjectRecordSizesI *sizes);

/* Participant discovery. `transport` (may be NULL) receives the discovery transports. The RTPS
 * discovery optimization is returned in *optimization (may be NULL). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_spdp_base_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVESpdpBaseProperty *property,
        struct DAVESpdpTransportBaseProperty *transport, DDS_Boolean *optimization);
/* core: the participant's core participant; NULL fails ("pres participant", DDS_RETCODE_ERROR).
 * participant: the participant whose flow controllers the builtin writers use (may be NULL). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_spdp_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVESpdpBaseProperty *base,
        struct DAVESpdpProperty *property, struct DAVESpdpTransportProperty *transport,
        DDS_DomainParticipant *participant, struct DAVEParticipant *core);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_spdp2_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVESpdpBaseProperty *base,
        struct DAVESpdp2Property *property, DDS_DomainParticipant *participant, struct DAVEParticipant *core);
/* Endpoint discovery; `transport` and `settings` may be NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_to_sedp_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVESedpProperty *property,
        struct DAVESedpTransportProperty *transport, struct DDS_DomainParticipantSedpSettingsI *settings,
        DDS_DomainParticipant *participant);
/* Every failure is logged and the next step still runs. */
DDSCDllExport void DDS_DomainParticipantQos_to_liveliness_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVELivelinessProperty *property,
        struct DDS_DomainParticipantLivelinessSettingsI *settings);
/* The locator-ping channel's transport priority; the rest of the property is left as it was. */
DDSCDllExport void DDS_DomainParticipantQos_to_locator_ping_property(const struct DDS_DomainParticipantQos *qos,
                                                                    struct DAVELocatorPingProperty *property);
DDSCDllExport void DDS_DomainParticipantQos_to_discovery_plugin_manager_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVEDiscoveryPluginManagerLimits *limits,
        struct DDS_DomainParticipantPluginManagerSettingsI *settings);

DDS_EXTERN_C_END

#endif
