/* Conversion of a data reader's QoS into the core reader QoS, policy by policy. */
#include "subscription/dds_c_subscription_local.hpp"

#include <cstring>

#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "topic/dds_c_topic_impl.h"

using redevadi::subscription::kSubmodule;

extern "C" {

// Converts the policies that need no participant: the caller supplies the type's representation
// mask. It serves both a change to an existing reader and, through
// DDS_DataReaderQos_to_presentation_qos, the full conversion. Locators, required groups, type
// support and content filter are not set here, so a caller that needs them must add them
// afterwards. After a failure the record is only partly filled.
DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qosI(const DDS_DataReaderQos *self, DAVEPsReaderQos *core,
                                                        DDS_DataRepresentationMask type_mask)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The reset drops whatever the record held before. It also gives a defined initial value to
    // the fields this function does not write.
    DAVEPsReaderQos_initialize(core);
    /* The policies in the order the core record lists them; the first failure ends the
     * conversion after one message naming its policy (the steps after it are not run). */
    auto &mutableSelf = const_cast<DDS_DataReaderQos &>(*self);
    // Pairs the name used in the log with its conversion. The lambdas capture nothing, so they
    // convert to plain function pointers and one static table serves all calls.
    struct Step {
        const char *name;
        DDS_ReturnCode_t (*convert)(const DDS_DataReaderQos &, DAVEPsReaderQos &);
    };
    // Holds only conversions that can report a failure and share one form of error message. A new
    // entry needs the policy's name and a lambda that returns a DDS return code.
    static const Step steps[] = {
            {"durability",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_DurabilityQosPolicy_to_presentation_qos_policy(&q.durability, &c.durability);
             }},
            {"liveliness",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_LivelinessQosPolicy_to_presentation_qos_policy(&q.liveliness, &c.liveliness);
             }},
            {"reliability",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&q.reliability, &c.reliability);
             }},
            {"destination_order",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&q.destination_order,
                                                                                 &c.destinationOrder);
             }},
            {"history",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_HistoryQosPolicy_to_presentation_qos_policy(&q.history, &c.history);
             }},
            {"resource_limits",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(&q.resource_limits,
                                                                               &c.resourceLimits);
             }},
            {"user_data",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 // This conversion reports success as 0 rather than as a DDS return code, so its
                 // result is mapped to fit the table. The cast is there because it takes a
                 // non-const policy.
                 return DDS_UserDataQosPolicy_to_presentation_qos_policy(
                                const_cast<DDS_UserDataQosPolicy *>(&q.user_data), &c.userData) == 0
                                ? DDS_RETCODE_OK
                                : DDS_RETCODE_ERROR;
             }},
            {"ownership",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_OwnershipQosPolicy_to_presentation_qos_policy(&q.ownership, &c.ownership);
             }},
            {"reader_data_lifecycle",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(&q.reader_data_lifecycle,
                                                                                    &c.readerDataLifecycle);
             }},
            {"service",
             [](const DDS_DataReaderQos &q, DAVEPsReaderQos &c) {
                 return DDS_ServiceQosPolicy_to_presentation_qos_policy(&q.service, &c.service);
             }},
    };
    for (const Step &step : steps) {
        const DDS_ReturnCode_t result = step.convert(*self, *core);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, step.name);
            return result;
        }
    }
    /* AUTO allows coercion: a reader takes the samples of any writer whose type is assignable to
     * its own. */
    const DDS_ReturnCode_t consistency = DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
            &self->type_consistency, &core->typeConsistency, 0);
    // The same field may be written a second time by DDS_DataReaderQos_to_presentation_qos, which
    // passes 1 as the last argument for some readers with encapsulations.
    if (consistency != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "type_consistency");
        return consistency;
    }
    DDS_Duration_to_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_to_ntp_time(&self->latency_budget.duration, &core->latencyBudget);
    DDS_Duration_to_ntp_time(&self->time_based_filter.minimum_separation, &core->timeBasedFilter.minimumSeparation);
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&self->reader_resource_limits,
                                                                     &core->readerResourceLimits);
    /* The reliability protocol reaches the engine's reader (how it answers heartbeats). */
    DDS_DataReaderProtocolQosPolicy_to_presentation_qosI(&self->protocol, &core->protocol);
    // Only pointers are assigned for the two names. The strings still belong to the reader QoS,
    // which must outlive the use of this record, and they must not be freed through it.
    core->entityName = self->subscription_name.name;
    core->transportPriority = self->transport_priority.value;
    core->roleName = self->subscription_name.role_name;
    /* The waiting times reach the core here; the groups are lent at creation alone (they cannot
     * change afterwards). */
    core->availability.enableRequiredSubscriptions = self->availability.enable_required_subscriptions ? 1 : 0;
    DDS_Duration_to_ntp_time(&self->availability.max_data_availability_waiting_time,
                             &core->availability.maxDataAvailabilityWaitingTime);
    DDS_Duration_to_ntp_time(&self->availability.max_endpoint_availability_waiting_time,
                             &core->availability.maxEndpointAvailabilityWaitingTime);
    /* The representations the reader accepts. AUTO (the default) or an empty list accepts what
     * the type allows, XCDR and XCDR2 (the core's empty list). Otherwise the ids listed, each
     * resolved against the type as a writer's is: an id the type refuses or an unknown one
     * becomes the type's choice (more than four are refused). */
    const DDS_Long count = DDS_DataRepresentationIdSeq_get_length(&mutableSelf.representation.value);
    // An empty list counts as accepting any. Otherwise the loop looks for AUTO at any position and
    // stops at the first one, so a list of XCDR2 followed by AUTO also accepts any, despite the
    // explicit id in front.
    bool acceptsAny = count == 0;
    for (DDS_Long i = 0; i < count && !acceptsAny; ++i) {
        acceptsAny = *DDS_DataRepresentationIdSeq_get_reference(&mutableSelf.representation.value, i) ==
                     DDS_AUTO_DATA_REPRESENTATION;
    }
    // Called even when any representation is accepted, because the compression settings are filled
    // by the same call. Skipping it for AUTO would lose them.
    if (DDS_DataRepresentationQosPolicy_to_presentation_qos(&self->representation, &core->dataRepresentation,
                                                            type_mask) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "data representation");
        return DDS_RETCODE_ERROR;
    }
    if (acceptsAny) {
        // Drops the ids the conversion wrote but keeps the rest of the policy. A list holding only
        // XCDR2 does not come here and keeps its entry; a list with AUTO in it ends with length 0.
        core->dataRepresentation.length = 0;
    }
    /* The compression algorithms whose samples the reader restores (and announces) came with
     * the representations. */
    core->dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    return DDS_RETCODE_OK;
}

// Turns the multicast policy into one the locator code can use. The result is either a plain copy
// with all its settings or a single setting whose address is chosen for the topic. The output must
// already be initialized, since it is finalized before being filled, and it must not be the same
// object as the input, which is still read after that.
DDS_ReturnCode_t DDS_DataReaderQos_resolve_multicastI(const struct DDS_TransportMulticastQosPolicy *multicast,
                                                      struct DDS_TransportMulticastQosPolicy *resolved,
                                                      const char *topic_name, DDS_DomainParticipant *participant)
{
    if (multicast == nullptr || resolved == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, resolved == nullptr ? "resolved" : "multicast");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The sequence accessors take non-const pointers; the input policy is only read through this
    // one.
    auto *policy = const_cast<DDS_TransportMulticastQosPolicy *>(multicast);
    const DDS_TransportMulticastSettings_t *first = DDS_TransportMulticastSettingsSeq_get_length(&policy->value) > 0
                                                            ? DDS_TransportMulticastSettingsSeq_get_reference(
                                                                      &policy->value, 0)
                                                            : nullptr;
    // The kind is read as a plain integer, so a stored value outside the enumeration is still
    // compared as a number and simply does not match.
    DDS_Long kind;
    std::memcpy(&kind, &policy->kind, sizeof(kind));
    const char *address = first != nullptr ? first->receive_address : nullptr;
    // Only the first setting is examined, and there are two ways to ask for an automatic address:
    // the exact text "AUTOMATIC", whatever the kind, or no address together with the automatic
    // kind. A first setting with any other address is copied as it stands even if the kind is
    // automatic. An empty list is not automatic, so first is not null past the copy branch below.
    const bool automatic = first != nullptr && ((address != nullptr && std::strcmp(address, "AUTOMATIC") == 0) ||
                                                ((address == nullptr || address[0] == '\0') &&
                                                 kind == DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS));
    // Releases what an earlier use left in the output and starts from an empty policy, before
    // either branch fills it.
    DDS_TransportMulticastQosPolicy_finalize(resolved);
    DDS_TransportMulticastQosPolicy_initialize(resolved);
    if (!automatic) {
        if (DDS_TransportMulticastQosPolicy_copy(resolved, multicast) == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "multicast");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        return DDS_RETCODE_OK;
    }
    /* One setting whose address the participant's multicast mapping chooses for the topic, at the
     * port (and over the transports) the first setting names. */
    const DDS_Long port = first->receive_port;
    // Exactly one entry is made. Further settings in the input are not carried over in the
    // automatic case.
    if (!DDS_TransportMulticastSettingsSeq_ensure_length(&resolved->value, 1, 1)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, 1u, 1u);
        return DDS_RETCODE_ERROR;
    }
    resolved->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
    DDS_TransportMulticastSettings_t *entry = DDS_TransportMulticastSettingsSeq_get_reference(&resolved->value, 0);
    // Copies the whole setting to bring over its transports and port, though its address is
    // discarded just below.
    if (!DDS_TransportMulticastSettings_t_copy(entry, first)) {
        // Leaves the output as an empty but valid policy that the caller can still finalize. The
        // entry pointer refers into the released list from here on and must not be used.
        DDS_TransportMulticastQosPolicy_finalize(resolved);
        DDS_TransportMulticastQosPolicy_initialize(resolved);
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "multicast");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The copied text is released and the pointer cleared before the mapping fills the entry, so
    // neither "AUTOMATIC" nor an empty string is left as the address, and a later finalize does
    // not free it twice.
    DDS_String_free(entry->receive_address);
    entry->receive_address = nullptr;
    // The mapping needs a topic name. A missing one is treated as a failure of the mapping itself,
    // so it goes through the same cleanup and message below; in the copy branch the name is not
    // needed.
    const DDS_ReturnCode_t result =
            topic_name != nullptr ? DDS_DomainParticipant_multicast_settings_for_topicI(participant, topic_name, entry)
                                  : DDS_RETCODE_BAD_PARAMETER;
    if (result != DDS_RETCODE_OK) {
        DDS_TransportMulticastQosPolicy_finalize(resolved);
        DDS_TransportMulticastQosPolicy_initialize(resolved);
        DDSLog_exception(kSubmodule, DDS_LOG_MULTICAST_TRANSPORT_LOCATORS);
        return result;
    }
    // Written after the mapping so that the port of the first setting stands, whatever port the
    // mapping put into the entry.
    entry->receive_port = port;
    return DDS_RETCODE_OK;
}

// Fills the two locator lists of the core record: unicast, then multicast, then encapsulation over
// both. That order matters because the last step works on the lists the first two produced. A
// failure returns at once and leaves the lists built so far in the record.
DDS_ReturnCode_t DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
        struct DAVEPsReaderQos *core_qos, const struct DDS_TransportSelectionQosPolicy *transport_selection,
        const struct DDS_TransportUnicastQosPolicy *unicast, const struct DDS_TransportMulticastQosPolicy *resolved_multicast,
        const struct DDS_TransportEncapsulationQosPolicy *encapsulation, DDS_DomainParticipant *participant,
        DDS_Boolean meta_entity, DDS_Boolean use_encapsulation)
{
    // The message names the record or the participant when one of them is null. The four policies
    // share the word "policy", so the log does not tell which of them was missing.
    if (core_qos == nullptr || transport_selection == nullptr || unicast == nullptr || resolved_multicast == nullptr ||
        encapsulation == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         core_qos == nullptr ? "core_qos" : participant == nullptr ? "participant" : "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The same transport selection goes to the unicast, multicast and encapsulation calls, so all
    // three work from one set of enabled transports.
    const DDS_StringSeq *transports = &transport_selection->enabled_transports;
    /* Unicast locators of the reader's own when it names settings or transports, or of the
     * participant's default unicast settings; a list left empty makes the core announce the
     * participant's. */
    if (const DDS_TransportUnicastQosPolicy *policy =
                DDS_DomainParticipant_endpoint_unicast_policyI(participant, transports, unicast, meta_entity);
        policy != nullptr) {
        // The meta flag is the same one used to choose the policy above, so the choice and the
        // locators made from it agree.
        const DDS_ReturnCode_t result = DDS_DomainParticipant_endpoint_unicast_locatorsI(
                participant, transports, policy, meta_entity, &core_qos->unicastLocators);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_UNICAST_TRANSPORT_LOCATORS);
            return result;
        }
    }
    // Takes the resolved policy, not the one in the reader QoS:
    // DDS_DataReaderQos_resolve_multicastI must have run first, because the original may hold
    // "AUTOMATIC" or no address at all.
    DDS_ReturnCode_t result = DDS_DomainParticipant_endpoint_multicast_locatorsI(participant, transports,
                                                                                 resolved_multicast,
                                                                                 &core_qos->multicastLocators);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_MULTICAST_TRANSPORT_LOCATORS);
        return result;
    }
    // The step is skipped when the caller turns encapsulation off or when the policy lists no
    // settings; the locators then stay as computed above.
    if (use_encapsulation &&
        DDS_TransportEncapsulationSettingsSeq_get_length(
                &const_cast<DDS_TransportEncapsulationQosPolicy *>(encapsulation)->value) > 0) {
        result = DDS_DomainParticipant_apply_encapsulationsI(participant, transports, encapsulation,
                                                             &core_qos->unicastLocators, &core_qos->multicastLocators);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

// Makes the complete core record for a new reader: policies, multicast resolution, locators,
// required groups, and last a correction of type consistency. The caller owns what is built and
// must release the groups with DDS_DataReaderQos_free_presentation_qosI once the core has taken
// the record. The resolved multicast policy is a separate output that must be initialized
// beforehand.
DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qos(const struct DDS_DataReaderQos *qos,
                                                       struct DDS_TransportMulticastQosPolicy *resolved_multicast,
                                                       struct DAVEPsReaderQos *core_qos, const char *topic_name,
                                                       DDS_DomainParticipant *participant, DDS_UnsignedLong object_id,
                                                       DDS_TopicDescription *topic_description)
{
    /* The core reader has no stateless-reader marks: the object id selects nothing here. */
    (void)object_id;
    // The topic name and topic description are not checked here. A missing name matters only when
    // the multicast address is automatic, and a missing description skips the type consistency
    // step at the end.
    if (qos == nullptr || resolved_multicast == nullptr || core_qos == nullptr || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         qos == nullptr                  ? "qos"
                         : resolved_multicast == nullptr ? "resolved_multicast"
                         : core_qos == nullptr           ? "core_qos"
                                                         : "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* The policies the core reader works with (each failure logged with its policy's name). */
    DDS_UnsignedLong typeMask = 5;  // XCDR and XCDR2
    // Has to come before the conversion, which resolves the listed representation ids against this
    // mask.
    if (!DDS_DomainParticipant_endpoint_representation_maskI(participant, topic_description, &typeMask, nullptr)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "allowed data representation");
        return DDS_RETCODE_ERROR;
    }
    // Must be the first step that writes the record, because it resets it. Run after the locators
    // or the groups, it would wipe them out.
    DDS_ReturnCode_t result = DDS_DataReaderQos_to_presentation_qosI(qos, core_qos, typeMask);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // The outcome goes to the caller's separate policy, so the reader QoS keeps the request as it
    // was given, with "AUTOMATIC" still in it.
    result = DDS_DataReaderQos_resolve_multicastI(&qos->multicast, resolved_multicast, topic_name, participant);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    /* The core takes the reader's locators at its creation alone: they are computed now, whether
     * or not the participant is enabled yet. */
    result = DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
            core_qos, &qos->transport_selection, &qos->unicast, resolved_multicast, &qos->encapsulation, participant,
            qos->protocol.meta_entity, DDS_BOOLEAN_TRUE);
    // The helper has already logged which kind of locator failed; this line adds that the
    // transport policies as a whole were not set.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "transport Qos policies");
        return result;
    }
    /* The required groups (the core copies them; the list is released by
     * DDS_DataReaderQos_free_presentation_qosI). */
    if (DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&qos->availability, &core_qos->availability) != 0) {
        // The availability conversion signals success with 0 and not with a DDS return code, so
        // any other value is reported as a general error.
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "availability");
        return DDS_RETCODE_ERROR;
    }
    /* A reader of a type that is not flat data and that names encapsulations of its own does not
     * take AUTO as allowing coercion. */
    if (topic_description != nullptr &&
        DDS_TransportEncapsulationSettingsSeq_get_length(
                const_cast<DDS_TransportEncapsulationSettingsSeq *>(&qos->encapsulation.value)) > 0 &&
        !DDS_DomainParticipant_is_flat_data_type_plugin(participant, topic_description)) {
        // Overwrites the type consistency that the first conversion wrote with 0 as its last
        // argument, so it has to follow that conversion. It is reached only with a topic
        // description, at least one encapsulation setting and a type that is not flat data;
        // otherwise the earlier result stands.
        result = DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&qos->type_consistency,
                                                                                     &core_qos->typeConsistency, 1);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "type_consistency");
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

// Releases only the list of required groups. The record itself stays with the caller, and the
// entity and role names are left alone because they belong to the reader QoS. A null record is
// logged and otherwise ignored.
void DDS_DataReaderQos_free_presentation_qosI(struct DAVEPsReaderQos *core_qos)
{
    if (core_qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "core_qos");
        return;
    }
    if (core_qos->availability.groups != nullptr) {
        VOXOsapiHeap_free(core_qos->availability.groups);
    }
    // Clearing the pointer and both counts lets the function be called again on the same record
    // without a second free, and leaves no length that describes a released list.
    core_qos->availability.groups = nullptr;
    core_qos->availability.groupLength = 0;
    core_qos->availability.groupCapacity = 0;
}

}  // extern "C"
