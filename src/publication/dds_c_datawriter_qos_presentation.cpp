/* A data writer QoS as the core writer's QoS and back: the policies the core writer works with
 * (history, reliability, durability, timing, ownership, lifecycle, resource limits, publish mode,
 * representation, names). Texts and octets are lent from the writer QoS; the core copies them
 * when the writer is created or its QoS set. */
#include "publication/dds_c_data_writer_impl.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "topic/dds_c_topic_impl.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_representation.h"

namespace {

// Moves QoS values between the DDS record and the core's record, and prepares and releases the
// parts of the core record that need room of their own. Policies with a converter go through it,
// and plain numbers, kinds and times are assigned here. The transport helper is a separate step,
// because locators and encapsulations are worked out with the participant. The core record is
// input as well as output: flags, locators and limits already in it are built upon, so it must
// hold valid starting values. Steps write straight into their target, so a failure can leave it
// partly filled.
VOXNtpTime ntp(const DDS_Duration_t &duration)
{
    VOXNtpTime time;
    DDS_Duration_to_ntp_time(&duration, &time);
    return time;
}

// The way back from core time. Like its counterpart it turns a converter with an output parameter
// into a value, so that a time field converts in a single assignment.
DDS_Duration_t duration(const VOXNtpTime &time)
{
    DDS_Duration_t value;
    DDS_Duration_from_ntp_time(&value, &time);
    return value;
}

}  // namespace

extern "C" {

// Works in three stages: the special writer ids settle the kind flags, the topic settles which
// representations are allowed, then the policies are converted one after another. The participant
// is used to look up the representations when a topic is given, and is handed to the publish mode
// conversion. Kind flags and writer resource limits are read from the core record before they are
// changed, so the caller must have initialized it. On any return code but OK the core record may
// hold a mix of old and new values and should not be used.
DDS_ReturnCode_t DDS_DataWriterQos_to_presentation_qosI(const struct DDS_DataWriterQos *self,
                                                       struct DAVEPsWriterQos *core, DDS_DomainParticipant *participant,
                                                       DDS_UnsignedLong object_id,
                                                       DDS_TopicDescription *topic_description)
{
    // The message names the first null argument only: with both null it says "self".
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* A stateless meta writer can only be the participant's stateless-message writer, which
     * answers the stateless reader of the same id; the participant's own discovery and
     * locator-ping writers keep their ids to themselves. */
    if (DDS_DataWriterProtocolQosPolicy_is_stateless_writer(&self->protocol)) {
        // This is the one id accepted for a stateless writer. Each other id ends in an error
        // before the core record is touched; the ids below only choose a clearer message.
        if (object_id != 0x000201C3u) {
            const char *what = object_id == 0x000100C2u   ? "spdp participant writer"
                               : object_id == 0x00010082u ? "SPDP2 participant bootstrap writer"
                               : object_id == 0x00020182u ? "locator ping writer"
                                                          : nullptr;
            // A known builtin id is reported as unsupported by its role, any other as a bad object
            // id. The return code is the same for both, so callers can't tell the two apart except
            // in the log.
            if (what != nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNSUPPORTED_s, what);
            } else {
                DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "object-id");
            }
            return DDS_RETCODE_ERROR;
        }
        // Stateful and stateless exclude each other, so the stateful bit is cleared in the same
        // step that sets the two stateless bits; the remaining bits keep what the caller put
        // there. The cast is needed because the bit operators widen the 16-bit flags to int.
        core->writerKindFlags = static_cast<uint16_t>((core->writerKindFlags & ~DAVE_WRITER_KIND_FLAG_STATEFUL) |
                                                      DAVE_WRITER_KIND_FLAG_STATELESS |
                                                      DAVE_WRITER_KIND_FLAG_STATELESS_MESSAGE);
        core->builtinChannel = 1;
        // The reader's id differs from the writer's in its last octet alone: 0x000201C3 writes to
        // 0x000201C4.
        core->statelessReaderObjectId = 0x000201C4u;
    } else if (object_id == 0xFF0202C3u) {
        // Only the channel changes here: this writer keeps its kind flags. For ordinary writers
        // neither branch runs, and builtinChannel stays as the caller left it.
        core->builtinChannel = 1;  // the participant's volatile-secure writer
    }
    /* The representations the writer's type allows (XCDR and XCDR2 without a topic). */
    DDS_UnsignedLong type_mask = 5;
    // The null test must come first: without a topic the lookup is skipped and the mask above
    // stands. A failed lookup ends the conversion before any policy is written.
    if (topic_description != nullptr &&
        !DDS_DomainParticipant_endpoint_representation_maskI(participant, topic_description, &type_mask, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "allowed data representation");
        return DDS_RETCODE_ERROR;
    }
    // Needed for the user data converter further down, which takes its policy through a non-const
    // pointer.
    auto *qos = const_cast<DDS_DataWriterQos *>(self);
    // The chain stops at the first policy that fails, so those listed after it are not converted.
    // They share one message, which doesn't say which policy it was; look for that in what the
    // converters log themselves.
    if (DDS_DurabilityQosPolicy_to_presentation_qos_policy(&self->durability, &core->durability) != DDS_RETCODE_OK ||
        DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&self->durability_service,
                                                                  &core->durabilityService) != DDS_RETCODE_OK ||
        DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&self->reliability, &core->reliability) !=
                DDS_RETCODE_OK ||
        DDS_HistoryQosPolicy_to_presentation_qos_policy(&self->history, &core->history) != DDS_RETCODE_OK ||
        DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(&self->resource_limits, &core->resourceLimits) !=
                DDS_RETCODE_OK ||
        DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(&self->writer_data_lifecycle,
                                                                    &core->writerDataLifecycle) != DDS_RETCODE_OK ||
        DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&self->type_support, &core->typeSupport) !=
                DDS_RETCODE_OK ||
        DDS_ServiceQosPolicy_to_presentation_qos_policy(&self->service, &core->service) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "writer QoS");
        return DDS_RETCODE_ERROR;
    }
    // The core record holds this limit in a field of its own beside resourceLimits. The way back
    // reads it from here, so the two directions must stay in step.
    core->maxSamples = self->resource_limits.max_samples;
    // Times must go through ntp, since the core keeps them as NTP times and not as DDS seconds and
    // nanoseconds.
    core->deadline = ntp(self->deadline.period);
    core->latencyBudget = ntp(self->latency_budget.duration);
    // Kinds and scopes are cast, not mapped, here and below: the number of the DDS enumerator is
    // what the core receives. A new enumerator thus needs the same number on both sides.
    core->liveliness.kind = static_cast<int32_t>(self->liveliness.kind);
    core->liveliness.leaseDuration = ntp(self->liveliness.lease_duration);
    core->liveliness.assertionsPerLeaseDuration = self->liveliness.assertions_per_lease_duration;
    core->destinationOrder.kind = static_cast<int32_t>(self->destination_order.kind);
    core->destinationOrder.scope = static_cast<int32_t>(self->destination_order.scope);
    core->destinationOrder.sourceTimestampTolerance = ntp(self->destination_order.source_timestamp_tolerance);
    core->lifespan = ntp(self->lifespan.duration);
    // The octets stay the property of the writer QoS, so it must outlive the core's use of this
    // record.
    if (DDS_UserDataQosPolicy_to_presentation_qos_policy(&qos->user_data, &core->userData) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "user_data");
        return DDS_RETCODE_ERROR;
    }
    core->ownership.kind = static_cast<int32_t>(self->ownership.kind);
    core->ownershipStrength = self->ownership_strength.value;
    core->transportPriority = self->transport_priority.value;
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&self->publish_mode, &core->publishMode, participant);
    // This must follow the publish mode conversion, which could otherwise put a flow controller
    // back. For each kind other than asynchronous, the core gets none, whatever the policy names.
    if (self->publish_mode.kind != DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        core->publishMode.flowController = nullptr;
    }
    DDS_BatchQosPolicy_to_presentation_qos_policy(&self->batch, &core->batch);
    /* The reliability protocol reaches the engine's writer (heartbeats, send window, repairs). */
    DDS_DataWriterProtocolQosPolicy_to_presentation_qosI(&self->protocol, &core->protocol);
    /* A writer that answers topic queries keeps its history for them. */
    core->topicQueryDispatch.enable = self->topic_query_dispatch.enable ? 1 : 0;
    core->topicQueryDispatch.samplesPerPeriod = self->topic_query_dispatch.samples_per_period;
    core->topicQueryDispatch.publicationPeriod = ntp(self->topic_query_dispatch.publication_period);
    // Only the two pointers are assigned. Changing or finalizing the writer QoS before the core
    // has taken its copy would leave them pointing at released text.
    core->publicationName.name = self->publication_name.name;
    core->publicationName.roleName = self->publication_name.role_name;
    /* The writer's encoding is the first representation it offers, resolved against its type
     * (never AUTO, an id the type refuses or an unknown one: these become the type's choice);
     * with it the algorithm, level and threshold with which the core compresses the samples. */
    if (DDS_DataRepresentationQosPolicy_to_presentation_qos(&self->representation, &core->representation,
                                                            type_mask) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    /* The writer's limits, with the supply of writer-loaned samples worked out from its history. */
    DAVEWriterResourceLimitsQosPolicy limits = core->writerResourceLimits;
    if (DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&self->writer_resource_limits, &limits,
                                                                         &self->resource_limits) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "writer_resource_limits");
        return DDS_RETCODE_ERROR;
    }
    core->writerResourceLimits = limits;
    return DDS_RETCODE_OK;
}

// Reads back only the policies handled below. Publish mode, batch, protocol, representation,
// publication name, durability service, type support, service and writer resource limits are not
// touched, so the caller must pass an initialized record and gets its own values back for these.
// As on the way out, a failure can leave the first policies already replaced.
DDS_ReturnCode_t DDS_DataWriterQos_from_presentation_qosI(struct DDS_DataWriterQos *self,
                                                         const struct DAVEPsWriterQos *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The first failure ends the chain. The simple fields below are then not read at all.
    if (DDS_DurabilityQosPolicy_from_presentation_qos_policy(&self->durability, &core->durability) !=
                DDS_RETCODE_OK ||
        DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&self->reliability, &core->reliability) !=
                DDS_RETCODE_OK ||
        DDS_HistoryQosPolicy_from_presentation_qos_policy(&self->history, &core->history) != DDS_RETCODE_OK ||
        DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&self->resource_limits, &core->resourceLimits) !=
                DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "writer QoS");
        return DDS_RETCODE_ERROR;
    }
    // This must come after the resource limits conversion above, so that the core's separate field
    // decides the final max_samples.
    self->resource_limits.max_samples = core->maxSamples;
    self->deadline.period = duration(core->deadline);
    self->latency_budget.duration = duration(core->latencyBudget);
    self->liveliness.kind = static_cast<DDS_LivelinessQosPolicyKind>(core->liveliness.kind);
    self->liveliness.lease_duration = duration(core->liveliness.leaseDuration);
    self->liveliness.assertions_per_lease_duration = core->liveliness.assertionsPerLeaseDuration;
    self->destination_order.kind = static_cast<DDS_DestinationOrderQosPolicyKind>(core->destinationOrder.kind);
    self->destination_order.scope = static_cast<DDS_DestinationOrderQosPolicyScopeKind>(core->destinationOrder.scope);
    self->destination_order.source_timestamp_tolerance = duration(core->destinationOrder.sourceTimestampTolerance);
    self->lifespan.duration = duration(core->lifespan);
    // Fails without a message here. The fields assigned above keep their new values.
    if (DDS_UserDataQosPolicy_from_presentation_qos_policy(&self->user_data, &core->userData) != 0) {
        return DDS_RETCODE_ERROR;
    }
    self->ownership.kind = static_cast<DDS_OwnershipQosPolicyKind>(core->ownership.kind);
    self->ownership_strength.value = core->ownershipStrength;
    self->transport_priority.value = core->transportPriority;
    // Any non-zero number in the core counts as true, so the DDS side always gets one of its two
    // boolean constants.
    self->topic_query_dispatch.enable = core->topicQueryDispatch.enable != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->topic_query_dispatch.samples_per_period = core->topicQueryDispatch.samplesPerPeriod;
    self->topic_query_dispatch.publication_period = duration(core->topicQueryDispatch.publicationPeriod);
    // The lifecycle policy is read field by field, although the way out uses a converter. A field
    // added to the policy therefore has to be added here by hand.
    self->writer_data_lifecycle.autodispose_unregistered_instances =
            core->writerDataLifecycle.autodisposeUnregisteredInstances != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->writer_data_lifecycle.autopurge_unregistered_instances_delay =
            duration(core->writerDataLifecycle.autopurgeUnregisteredInstancesDelay);
    self->writer_data_lifecycle.autopurge_disposed_instances_delay =
            duration(core->writerDataLifecycle.autopurgeDisposedInstancesDelay);
    return DDS_RETCODE_OK;
}

// Runs in two steps on the core record: first the unicast locators, then, if asked, the
// encapsulations, which are also applied to those locators. The order matters because the second
// step works on the list the first one left. Locators already in the record stay when no policy
// asks for new ones. Error codes of the participant's functions are passed on unchanged.
DDS_ReturnCode_t DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
        struct DAVEPsWriterQos *core_qos, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportUnicastQosPolicy *unicast_settings,
        const struct DDS_TransportEncapsulationQosPolicy *encapsulation_settings, DDS_DomainParticipant *participant,
        DDS_Boolean meta_entity, DDS_Boolean convert_encapsulation)
{
    // The three policy arguments share the word "policy" in the message; only the core record and
    // the participant are named.
    if (core_qos == nullptr || enabled_transports == nullptr || unicast_settings == nullptr ||
        encapsulation_settings == nullptr || participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         core_qos == nullptr ? "core_qos" : participant == nullptr ? "participant" : "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The casts are there because some functions called below take non-const pointers.
    auto *unicast = const_cast<DDS_TransportUnicastQosPolicy *>(unicast_settings);
    auto *encapsulation = const_cast<DDS_TransportEncapsulationQosPolicy *>(encapsulation_settings);
    /* A writer that names unicast settings or transports of its own, or whose participant names
     * default unicast settings, receives on locators of its own; otherwise it keeps those it has
     * (none: the participant's). */
    if (const DDS_TransportUnicastQosPolicy *policy =
                DDS_DomainParticipant_endpoint_unicast_policyI(participant, enabled_transports, unicast, meta_entity);
        policy != nullptr) {
        const DDS_ReturnCode_t result = DDS_DomainParticipant_endpoint_unicast_locatorsI(
                participant, enabled_transports, policy, meta_entity, &core_qos->unicastLocators);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNICAST_TRANSPORT_LOCATORS);
            return result;
        }
    }
    // Tested outside the branch above, so that locators the record already had count too. With a
    // count of 2 the flag becomes 0; with a count of 0 it keeps its previous value.
    if (core_qos->unicastLocators.count > 0) {
        core_qos->unicastLocatorsUnset = 0;
    }
    // An empty list means no encapsulation settings, so both the policy and the locators are left
    // alone, just as when the caller asks for no conversion.
    if (convert_encapsulation && DDS_TransportEncapsulationSettingsSeq_get_length(&encapsulation->value) > 0) {
        /* The encapsulations the writer uses on each transport, and on its locators (announced
         * with them: a writer tagging its encapsulations has locators of its own). */
        DDS_ReturnCode_t result = DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                encapsulation_settings, &core_qos->encapsulation, 0,
                DDS_DomainParticipant_get_netio_configuratorI(participant),
                DDS_DomainParticipant_get_workerI(participant));
        // The locators are tagged only once the policy itself has converted. A failure of either
        // call ends in the same message below, with the code of the call that failed.
        if (result == DDS_RETCODE_OK) {
            result = DDS_DomainParticipant_apply_encapsulationsI(participant, enabled_transports,
                                                                 encapsulation_settings, &core_qos->unicastLocators,
                                                                 nullptr);
        }
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
            return result;
        }
        // Tested again because the call above received the locator list for writing: a list that
        // was empty at the first test may hold entries now.
        if (core_qos->unicastLocators.count > 0) {
            core_qos->unicastLocatorsUnset = 0;
        }
    }
    return DDS_RETCODE_OK;
}

// Prepares the parts of the core record whose size varies, each within the limit given by the
// caller or fixed here. The steps run in order and the first failure ends them; nothing already
// prepared is undone in this function. User data, name and durability also take the DDS policy,
// while properties, data tags and availability need only their limits.
DDS_ReturnCode_t DDS_DataWriterQos_setup_presentation_qosI(struct DDS_DataWriterQos *self,
                                                          struct DAVEPsWriterQos *core_qos, DDS_Long user_data_max,
                                                          DDS_Long property_max_count, DDS_Long property_max_string,
                                                          DDS_Long data_tag_max_count, DDS_Long data_tag_max_string,
                                                          DDS_Long endpoint_group_max_count,
                                                          DDS_Long endpoint_group_max_string)
{
    if (self == nullptr || core_qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core_qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Negative limits become 0 before the cast: -1 gives 0 and 32 gives 32. A bare cast would turn
    // -1 into 4294967295.
    const auto size = [](DDS_Long value) { return static_cast<DDS_UnsignedLong>(value > 0 ? value : 0); };
    // This helper returns a plain number, not a DDS return code, so any non-zero result is
    // reported as out of resources.
    if (DDS_UserDataQosPolicy_setup_presentation_policyI(&self->user_data, &core_qos->userData, user_data_max) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "user_data");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (DDS_EntityNameQosPolicy_setup_presentation_policyI(&self->publication_name, &core_qos->publicationName, 255) !=
        0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "publication_name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // From here on one result is carried along: each step runs only while it is still OK, and the
    // first error is what the caller gets.
    DDS_ReturnCode_t result =
            DDS_DurabilityQosPolicy_setup_presentation_policy(&self->durability, &core_qos->durability, 255);
    if (result == DDS_RETCODE_OK) {
        result = DDS_PropertyQosPolicy_setup_presentation_policyI(&core_qos->property, size(property_max_count),
                                                                  size(property_max_string));
    }
    if (result == DDS_RETCODE_OK) {
        // Data tags are kept in the same form as properties, so the property helper serves both,
        // with separate limits.
        result = DDS_PropertyQosPolicy_setup_presentation_policyI(&core_qos->dataTags, size(data_tag_max_count),
                                                                  size(data_tag_max_string));
    }
    // The limits go in unclamped, as this helper takes them signed. Its non-zero result has to be
    // translated to a DDS return code.
    if (result == DDS_RETCODE_OK &&
        DDS_AvailabilityQosPolicy_setup_presentation_policyI(&core_qos->availability, endpoint_group_max_count,
                                                             endpoint_group_max_string) != 0) {
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return result;
}

// The counterpart of the setup function, for the names, properties, data tags, durability and
// availability parts. The return code is that of the property policy, the one step whose result is
// examined.
DDS_ReturnCode_t DDS_DataWriterQos_finalize_presentation_qosI(struct DAVEPsWriterQos *core_qos)
{
    if (core_qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "core_qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PropertyQosPolicy_finalize_presentation_policyI(&core_qos->dataTags);
    DDS_DurabilityQosPolicy_finalize_presentation_policy(&core_qos->durability);
    const DDS_ReturnCode_t result = DDS_PropertyQosPolicy_finalize_presentation_policyI(&core_qos->property);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_EntityNameQosPolicy_finalize_presentation_policyI(&core_qos->publicationName);
    DDS_AvailabilityQosPolicy_finalize_presentation_policyI(&core_qos->availability);
    return DDS_RETCODE_OK;
}

/* The participant is not needed to read the core record back: the transport policies are not
 * in it (the writer keeps them). */
DDS_ReturnCode_t DDS_DataWriterQos_from_presentation_qos(struct DDS_DataWriterQos *self,
                                                        const struct DAVEPsWriterQos *core,
                                                        DDS_DomainParticipant * /*participant*/)
{
    // The participant parameter exists for the signature only, so null is fine there. Null records
    // are refused by the function called.
    return DDS_DataWriterQos_from_presentation_qosI(self, core);
}

}  // extern "C"
