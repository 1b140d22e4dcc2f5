/* Translation of a participant QoS into the core's property records of the participant's
 * components: each member goes through its policy's own conversion, in a fixed order, and a few
 * settings come from participant properties. */
#include "domain/dds_c_domain_participant_qos_translate.h"

#include "common/dds_log.h"
#include "dave/discovery/dave_liveliness.h"
#include "dave/participant/dave_participant.h"
#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_participant.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "dave/qos/dave_qos_transport.h"
#include "redevadi/qos/dds_c_qos_discovery_locators.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_transport.h"

namespace {

constexpr const char *kResourceBinding = "dds.participant.receiver_pool.enable_resource_binding";
// Read by both the SPDP base conversion and the SEDP conversion below, with the same fallback, so
// the two phases of discovery see the same answer for one QoS.
constexpr const char *kDiscoveryOptimization = "dds.participant.discovery_config.enable_rtps_discovery_optimization";
constexpr const char *kLbThreshold = "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold";
constexpr const char *kLbAlgorithm = "dds.participant.discovery_config.endpoint_type_object_lb_serialization_algorithm";
constexpr const char *kOptimizeLiveliness = "dds.domain_participant.liveliness.optimize_automatic_liveliness";

// The property helpers take writable policies but only read for lookups.
DDS_PropertyQosPolicy *readable(const DDS_PropertyQosPolicy *policy)
{
    return const_cast<DDS_PropertyQosPolicy *>(policy);
}

// A boolean property: its value, or `fallback` when it is absent or not a boolean.
DDS_Boolean booleanProperty(const DDS_PropertyQosPolicy *policy, const char *name, DDS_Boolean fallback)
{
    // The fallback is returned for every lookup result other than OK, so a malformed value is
    // treated just like an absent one and is not reported here. Where a malformed value has to
    // stop the conversion, as with the resource binding below, the lookup is called directly.
    DDS_Boolean value = fallback;
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(readable(policy), &value, name, fallback) !=
        DDS_RETCODE_OK) {
        return fallback;
    }
    return value;
}

// The policy conversions that report 0 or 1: 1 is a failure of the conversion.
DDS_ReturnCode_t code(int result)
{
    // Any other non-zero result counts as a failure too, and the number itself is lost: 1 and 7
    // both become DDS_RETCODE_ERROR.
    return result == 0 ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// The participant's discovery-configuration conversions read the property list through a
// writable pointer.
DDS_PropertyQosPolicy *properties(const DDS_DomainParticipantQos *qos)
{
    return readable(&qos->property);
}

}  // namespace

extern "C" {

// Fills two records from one QoS: `property` for the core participant and `settings` for what goes
// beside it, including the facade part. It stops at the first failure and undoes nothing, so after
// DDS_BOOLEAN_FALSE both records may be half filled and should not be used.
DDS_Boolean DDS_DomainParticipantQos_to_participant_property(const struct DDS_DomainParticipantQos *qos,
                                                            struct DAVEParticipantProperty *property,
                                                            struct DAVEParticipantSettings *settings,
                                                            const struct DDS_UserObjectRecordSizesI *sizes)
{
    // The message names the first NULL argument in the order of the parameters; later ones go
    // unmentioned until that one is corrected.
    if (qos == nullptr || property == nullptr || settings == nullptr || sizes == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         qos == nullptr ? "qos" : property == nullptr ? "property" : settings == nullptr ? "settings" : "sizes");
        return DDS_BOOLEAN_FALSE;
    }
    settings->autoenableCreatedEntities = qos->entity_factory.autoenable_created_entities ? 1 : 0;

    // The wire protocol, event, receiver pool and database conversions share one facade record,
    // while resource limits, discovery configuration and user objects write to `property`. A
    // conversion added here must not overwrite fields that an earlier one has set in the same
    // record.
    DDS_WireProtocolQosPolicy_to_facade_property(&qos->wire_protocol, &settings->facade);
    DDS_DomainParticipantResourceLimitsQosPolicy_to_participant_property(&qos->resource_limits, property);
    DDS_EventQosPolicy_to_facade_property(&qos->event, &settings->facade);
    DDS_ReceiverPoolQosPolicy_to_facade_property(&qos->receiver_pool, &settings->facade);

    // Binding is on unless the property turns it off; an absent property leaves this initial
    // choice to the lookup's default, which is also true.
    DDS_Boolean binding = DDS_BOOLEAN_TRUE;
    const DDS_ReturnCode_t bindingResult = DDS_PropertyQosPolicyHelper_lookup_boolean_property(
            properties(qos), &binding, kResourceBinding, DDS_BOOLEAN_TRUE);
    // NO_DATA means that the property is not there, which is fine. Any other failure means that it
    // is there but cannot be read as a boolean, and the whole conversion is refused instead of
    // falling back to the default.
    if (bindingResult != DDS_RETCODE_OK && bindingResult != DDS_RETCODE_NO_DATA) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "Invalid property \"%s\" value.\n", kResourceBinding);
        return DDS_BOOLEAN_FALSE;
    }
    // Only this one bit is changed, so the other receiver flags stay as they are. The step comes
    // after the receiver pool conversion, which works on the same facade record. The bit is
    // cleared explicitly as well as set, so the outcome does not depend on what the record held
    // before.
    if (binding) {
        settings->facade.threads.receiverFlags |= DDS_DOMAINPARTICIPANT_RECEIVER_FLAG_RESOURCE_BINDING;
    } else {
        settings->facade.threads.receiverFlags &= ~DDS_DOMAINPARTICIPANT_RECEIVER_FLAG_RESOURCE_BINDING;
    }

    DDS_DatabaseQosPolicy_to_facade_property(&qos->database, &settings->facade);
    DDS_DiscoveryConfigQosPolicy_to_participant_property(&qos->discovery_config, property);
    // The record sizes come from the caller, and this conversion can fail, unlike the ones above
    // whose results are not looked at.
    if (!DDS_UserObjectQosPolicy_to_participant_propertyI(&qos->user_object, property, sizes)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "UserObject Qos could not be converted");
        return DDS_BOOLEAN_FALSE;
    }

    // The names are the QoS's own strings.
    property->participantName = qos->participant_name.name;
    // Both name pointers, and entityName below, are borrowed and not copied here. The QoS has to
    // stay alive and its names unchanged for as long as the records are read through them.
    property->participantRoleName = qos->participant_name.role_name;
    settings->entityName = qos->participant_name.name;
    // The user data is borrowed in the same way: the record gets the sequence's own buffer, and
    // its length separately because octets have no terminator. Resizing or finalizing the sequence
    // would leave this pointer stale. The casts are there because the sequence accessors are given
    // a writable sequence; nothing is changed through them here.
    settings->userData = DDS_OctetSeq_get_contiguous_bufferI(const_cast<DDS_OctetSeq *>(&qos->user_data.value));
    settings->userDataLength = DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&qos->user_data.value));

    // The service the participant belongs to is announced with it.
    DDS_Long serviceKind = 0;
    // A kind that the conversion does not accept fails the whole translation, so serviceKind is
    // set only from a converted value.
    if (DDS_ServiceQosPolicy_to_presentation_service_kind(qos->service.kind, &serviceKind) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "Service QoS Policy");
        return DDS_BOOLEAN_FALSE;
    }
    settings->serviceKind = serviceKind;
    // Discovery keeps to the transports it is given.
    if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(settings->discoveryTransportAliases,
                                                                 &qos->discovery.enabled_transports) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
        return DDS_BOOLEAN_FALSE;
    }
    // The sense is inverted: the mask says which ports are reserved, the settings say which are
    // not. With only the USER_UNICAST bit in the mask, this field becomes 0 and the metatraffic
    // one below becomes 1; with an empty mask both are 1.
    settings->userUnicastPortNotReserved =
            (qos->wire_protocol.rtps_reserved_port_mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) == 0 ? 1 : 0;
    settings->metatrafficUnicastPortNotReserved =
            (qos->wire_protocol.rtps_reserved_port_mask & DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST) == 0 ? 1 : 0;
    return DDS_BOOLEAN_TRUE;
}

// Goes the other way as far as the records allow. It does not assign user_data, property or
// discovery, so these keep what `qos` held before the call. Nothing is returned: a policy that
// cannot be read back is logged and the rest is still filled in, so the caller cannot tell a
// partial result from a full one except by the log.
void DDS_DomainParticipantQos_from_participant_property(struct DDS_DomainParticipantQos *qos,
                                                       const struct DAVEParticipantProperty *property,
                                                       const struct DAVEParticipantSettings *settings)
{
    if (qos == nullptr || property == nullptr || settings == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         qos == nullptr ? "qos" : property == nullptr ? "property" : "settings");
        return;
    }
    // Any non-zero setting becomes DDS_BOOLEAN_TRUE, so the QoS holds one of the two boolean
    // constants whatever number the record carries.
    qos->entity_factory.autoenable_created_entities =
            settings->autoenableCreatedEntities != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // A failure here does not end the function, because the policies that follow do not depend on
    // the wire protocol.
    if (DDS_WireProtocolQosPolicy_from_facade_property(&qos->wire_protocol, &settings->facade) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "wire_protocol");
    }
    DDS_DomainParticipantResourceLimitsQosPolicy_from_participant_property(&qos->resource_limits, property);
    DDS_EventQosPolicy_from_facade_property(&qos->event, &settings->facade);
    DDS_ReceiverPoolQosPolicy_from_facade_property(&qos->receiver_pool, &settings->facade);
    DDS_DatabaseQosPolicy_from_facade_property(&qos->database, &settings->facade);
    DDS_DiscoveryConfigQosPolicy_from_participant_property(&qos->discovery_config, property);
    DDS_UserObjectQosPolicy_from_participant_property(&qos->user_object, property);
    DDS_EntityNameQosPolicy_from_participant_property(&qos->participant_name, property);
    // Undoes the kind conversion of the forward direction. As above, a failure is only logged.
    if (DDS_ServiceQosPolicy_from_presentation_service_kind(&qos->service.kind, settings->serviceKind) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "Service QoS Policy");
    }
}

// Fills the part of the QoS that belongs to the participant service, from resource limits,
// discovery configuration and user objects. The first two failures that can occur have different
// codes: the one from the limits is passed on, while the one from the user objects becomes
// DDS_RETCODE_ERROR. The record may be partly filled after either.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_service_property(const struct DDS_DomainParticipantQos *qos,
                                                             struct DAVEParticipantServiceProperty *property,
                                                             const struct DDS_UserObjectRecordSizesI *sizes)
{
    if (qos == nullptr || property == nullptr || sizes == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         qos == nullptr ? "qos" : property == nullptr ? "property" : "sizes");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const int limits = DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(&qos->resource_limits, property);
    if (limits != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "resource_limits");
        // The conversion reports a plain int where 0 is success; its non-zero value is handed to
        // the caller as the return code, not replaced by a general error as code() would do.
        return static_cast<DDS_ReturnCode_t>(limits);
    }
    DDS_DiscoveryConfigQosPolicy_to_service_property(&qos->discovery_config, property);
    if (!DDS_UserObjectQosPolicy_to_service_propertyI(&qos->user_object, property, sizes)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "UserObject QoS could not be converted");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Reads back the same three policies that the function above writes, so a policy added to one
// belongs in the other. A NULL argument is ignored without a message.
void DDS_DomainParticipantQos_from_service_property(struct DDS_DomainParticipantQos *qos,
                                                   const struct DAVEParticipantServiceProperty *property)
{
    if (qos == nullptr || property == nullptr) {
        return;
    }
    DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(&qos->resource_limits, property);
    DDS_DiscoveryConfigQosPolicy_from_service_property(&qos->discovery_config, property);
    DDS_UserObjectQosPolicy_from_service_property(&qos->user_object, property);
}

// Compares only resource limits and user objects, so two participants may differ in other policies
// and still be equal here. Both QoS pointers must be valid, as neither is checked. A mismatch is
// an answer and not a failure, which is why it is logged as a warning.
DDS_Boolean DDS_DomainParticipantQos_is_service_qos_equal(const struct DDS_DomainParticipantQos *requested,
                                                         const struct DDS_DomainParticipantQos *current,
                                                         const struct DDS_UserObjectRecordSizesI *sizes)
{
    if (!DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_consistent(
                &requested->resource_limits, &current->resource_limits, DDS_BOOLEAN_FALSE)) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "equal resource_limits");
        return DDS_BOOLEAN_FALSE;
    }
    // The record sizes take part in the comparison of the user objects, as they do in their
    // conversion to the service property.
    if (!DDS_UserObjectQosPolicy_is_service_qos_equalI(&requested->user_object, &current->user_object, sizes)) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "equal user_object");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// `transport` and `optimization` are optional outputs, and NULL skips the step that fills them;
// `qos` and `property` are required. The first failure ends the call, leaving later parts of the
// record as the caller passed them in.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_spdp_base_property(const struct DDS_DomainParticipantQos *qos,
                                                               struct DAVESpdpBaseProperty *property,
                                                               struct DAVESpdpTransportBaseProperty *transport,
                                                               DDS_Boolean *optimization)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The order inside the condition matters: the conversion runs only when there is a transport
    // record to write to. Without one, `result` stays OK.
    if (transport != nullptr &&
        (result = DDS_DiscoveryQosPolicy_to_spdp_base_property(&qos->discovery, transport)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery QoS");
        return result;
    }
    // This conversion and the resource limits one report 0 or 1 and go through code(), while the
    // discovery and type support ones already give a DDS return code and are used directly. Mixing
    // the two up would hand a bare 1 to the caller.
    if ((result = code(DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(&qos->discovery_config, property,
                                                                     properties(qos)))) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discoveryConfig QoS");
        return result;
    }
    if ((result = code(DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_base_property(&qos->resource_limits,
                                                                                      property))) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "resource limits QoS");
        return result;
    }
    if ((result = DDS_TypeSupportQosPolicy_to_spdp_base_property(&qos->type_support, property)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "type support QoS");
        return result;
    }
    // An absent or malformed property turns the optimization off. The output is written only after
    // every conversion has succeeded, so on failure the caller's variable keeps its old value.
    if (optimization != nullptr) {
        *optimization = booleanProperty(&qos->property, kDiscoveryOptimization, DDS_BOOLEAN_FALSE);
    }
    return DDS_RETCODE_OK;
}

/* The part both participant-announcement records start from: the base property, for a participant
 * that has its core record (failures are reported as method's). */
static bool toSpdpBase(const char *method, const struct DDS_DomainParticipantQos *qos,
                       struct DAVESpdpBaseProperty *base, const struct DAVEParticipant *core)
{
    // The core record is only tested for presence; nothing is read from it here.
    if (core == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "pres participant");
        return false;
    }
    // Passing NULL twice leaves out the transport base and the optimization flag. A caller that
    // needs either has to call the base conversion itself. The exact return code is dropped, since
    // the callers report one general error.
    if (DDS_DomainParticipantQos_to_spdp_base_property(qos, base, nullptr, nullptr) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s,
                            "discovery QoS to SPDP base property");
        return false;
    }
    return true;
}

// Builds the base record first and then the record of this announcement kind, with limits before
// discovery configuration; where both write the same field, the later one stands. Every failure is
// returned as DDS_RETCODE_ERROR, with the detail only in the log. `transport` may be NULL,
// `property` may not.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_spdp_property(const struct DDS_DomainParticipantQos *qos,
                                                          struct DAVESpdpBaseProperty *base,
                                                          struct DAVESpdpProperty *property,
                                                          struct DAVESpdpTransportProperty *transport,
                                                          DDS_DomainParticipant *participant,
                                                          struct DAVEParticipant *core)
{
    // __func__ is passed down so that a failure in the shared helper is logged under the name of
    // the function that was called.
    if (!toSpdpBase(__func__, qos, base, core)) {
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(&qos->resource_limits, property) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "resource limits QoS");
        return DDS_RETCODE_ERROR;
    }
    // Skipped when the caller has no transport record; the discovery policy contributes nothing
    // else to this function.
    if (transport != nullptr && DDS_DiscoveryQosPolicy_to_spdp_property(&qos->discovery, transport) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery QoS");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DiscoveryConfigQosPolicy_to_spdp_property(&qos->discovery_config, property, properties(qos),
                                                      participant) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery config QoS");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Shares the base step with the function above but takes no transport record and applies no
// resource limits of its own. Only a failure of the base step is returned; from there on the
// result is OK.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_spdp2_property(const struct DDS_DomainParticipantQos *qos,
                                                           struct DAVESpdpBaseProperty *base,
                                                           struct DAVESpdp2Property *property,
                                                           DDS_DomainParticipant *participant,
                                                           struct DAVEParticipant *core)
{
    if (!toSpdpBase(__func__, qos, base, core)) {
        return DDS_RETCODE_ERROR;
    }
    // Any override the conversion refuses has been reported by it; the writer and reader keep
    // their defaults then.
    (void) DDS_DiscoveryConfigQosPolicy_to_spdp2_property(&qos->discovery_config, property, properties(qos),
                                                          participant);
    return DDS_RETCODE_OK;
}

// `transport` and `settings` are optional, `property` is required. The policies are applied first
// and the participant properties last, so a threshold given as a property replaces whatever the
// conversions above put in that field.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_sedp_property(const struct DDS_DomainParticipantQos *qos,
                                                          struct DAVESedpProperty *property,
                                                          struct DAVESedpTransportProperty *transport,
                                                          struct DDS_DomainParticipantSedpSettingsI *settings,
                                                          DDS_DomainParticipant *participant)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (transport != nullptr &&
        (result = DDS_DiscoveryQosPolicy_to_sedp_property(&qos->discovery, transport)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery QoS");
        return result;
    }
    if ((result = code(DDS_DiscoveryConfigQosPolicy_to_sedp_property(&qos->discovery_config, property, properties(qos),
                                                                participant))) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discoveryConfig QoS");
        return result;
    }
    // Writes to the same record as the discovery configuration before it, so the order of the two
    // decides any field that both of them set.
    if ((result = code(DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(
                 &qos->resource_limits, property))) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "resource limits QoS");
        return result;
    }
    if ((result = DDS_TypeSupportQosPolicy_to_sedp_property(&qos->type_support, property)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "typeSupport QoS");
        return result;
    }
    DDS_Long threshold = 0;
    // This lookup answers whether an integer was found, unlike the boolean lookup above, which
    // gives a return code; testing it against DDS_RETCODE_OK would turn the meaning round. When
    // nothing is found the field is not touched, so the record's existing threshold stays instead
    // of becoming 0.
    if (DDS_PropertyQosPolicyHelper_lookup_integer_property(properties(qos), &threshold, kLbThreshold)) {
        property->typeObjectLbSerializationThreshold = threshold;
    }
    if (settings != nullptr) {
        // -1 stands for no algorithm given. It is set again after a failed lookup, so the result
        // does not rely on the lookup leaving its output alone.
        DDS_Long algorithm = -1;
        if (!DDS_PropertyQosPolicyHelper_lookup_integer_property(properties(qos), &algorithm, kLbAlgorithm)) {
            algorithm = -1;
        }
        settings->type_object_lb_serialization_algorithm = algorithm;
        // Uses the same property and fallback as the SPDP base conversion, so both report the same
        // choice.
        settings->rtps_discovery_optimization = booleanProperty(&qos->property, kDiscoveryOptimization,
                                                                DDS_BOOLEAN_FALSE);
    }
    return DDS_RETCODE_OK;
}

// Nothing is returned and no failure stops the work: each one is logged and the next policy is
// still applied, so the record may be a mix of converted values and those it came with. `settings`
// is optional, `property` is not.
void DDS_DomainParticipantQos_to_liveliness_property(const struct DDS_DomainParticipantQos *qos,
                                                     struct DAVELivelinessProperty *property,
                                                     struct DDS_DomainParticipantLivelinessSettingsI *settings)
{
    if (settings != nullptr) {
        settings->transport_priority = qos->discovery.metatraffic_transport_priority;
        // A list that cannot be converted is only a warning here, whereas the participant
        // conversion refuses the whole QoS for the same enabled_transports.
        if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(settings->transport_alias_list,
                                                                     &qos->discovery.enabled_transports) !=
            DDS_RETCODE_OK) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "transport alias list");
        }
    }
    // The result is tested against 0 and not against a DDS return code; the discovery
    // configuration below reports in the same way, the type support in the other.
    if (DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(&qos->resource_limits, property) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "liveliness QoS");
    }
    if (DDS_DiscoveryConfigQosPolicy_to_liveliness_property(&qos->discovery_config, property) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discoveryConfig QoS");
    }
    if (DDS_TypeSupportQosPolicy_to_liveliness_property(&qos->type_support, property) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "typeSupport QoS");
    }
    if (settings != nullptr) {
        // The fallback is true, unlike the discovery optimization: automatic liveliness is
        // optimized unless the property holds a readable false. A malformed value therefore leaves
        // it on, without a message from here.
        settings->optimize_automatic_liveliness = booleanProperty(&qos->property, kOptimizeLiveliness,
                                                                  DDS_BOOLEAN_TRUE);
    }
}

// Both pointers are used unchecked and must be valid. The priority is the metatraffic one that the
// liveliness settings also take, so the two kinds of traffic follow a single QoS value.
void DDS_DomainParticipantQos_to_locator_ping_property(const struct DDS_DomainParticipantQos *qos,
                                                      struct DAVELocatorPingProperty *property)
{
    property->transportPriority = qos->discovery.metatraffic_transport_priority;
    /* The locator-reachability reports: sent once an assert period, looked at for changes once a
     * change-detection period. */
    DDS_Duration_to_ntp_time(&qos->discovery_config.locator_reachability_assert_period, &property->assertPeriod);
    DDS_Duration_to_ntp_time(&qos->discovery_config.locator_reachability_change_detection_period,
                             &property->changeDetectionPeriod);
}

// `settings` is optional and receives two values copied straight from the QoS, while `limits` is
// passed on unchecked to the resource limits conversion. No result is returned or logged.
void DDS_DomainParticipantQos_to_discovery_plugin_manager_property(
        const struct DDS_DomainParticipantQos *qos, struct DAVEDiscoveryPluginManagerLimits *limits,
        struct DDS_DomainParticipantPluginManagerSettingsI *settings)
{
    if (settings != nullptr) {
        settings->endpoint_plugin_redundancy_level = qos->discovery_config.endpoint_plugin_redundancy_level;
    }
    DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_plugin_manager_property(&qos->resource_limits, limits);
    if (settings != nullptr) {
        // Taken from the discovery policy, whereas the redundancy level above comes from the
        // discovery configuration policy; the two are separate members of the QoS.
        settings->endpoint_discovery_enabled = qos->discovery.enable_endpoint_discovery;
    }
}

}  // extern "C"
