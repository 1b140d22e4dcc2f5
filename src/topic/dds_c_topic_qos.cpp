/* The topic's QoS record: initial and default values, deep copy, equality, the consistency rules
 * every topic QoS passes before it is used, and its XML and text forms. */
#include "redevadi/topic/dds_c_topic_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_endpoint_qos_record.hpp"

namespace {

using redevadi::entity_qos::baseOf;
using namespace redevadi::endpoint_qos;

// Builds the value DDS_TOPIC_QOS_DEFAULT is set from. No policy may allocate memory here:
// initialize copies the result bytewise into other records, and two records would then hold the
// same pointer.
DDS_TopicQos makeInitial()
{
    // The empty braces zero the whole record, so a member that no call below sets reads as zero
    // and not as garbage.
    DDS_TopicQos qos {};
    // This comes before the reliability kind is assigned, so best effort stands whatever this call
    // puts there.
    initializeTopicLevel(&qos);
    DDS_TopicDataQosPolicy_initialize(&qos.topic_data);
    DDS_DurabilityServiceQosPolicy_get_default(&qos.durability_service);
    // Topics offer best effort; writers ask for reliable delivery in their own default.
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    // An infinite lifespan means that samples never expire through their age.
    qos.lifespan.duration = DDS_DURATION_INFINITE;
    DDS_DataRepresentationQosPolicy_initialize(&qos.representation);
    DDS_TopicProtocolQosPolicy_get_default(&qos.protocol);
    return qos;
}

// The topic's side of the shared entity_qos templates: save, toStringWithParams, toString, print
// and log at the end of the file are instantiated with this type and take from it the names,
// messages and calls that differ between entities. It has static members only, so no object of it
// is needed.
struct TopicQosText {
    using Qos = DDS_TopicQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
    static constexpr const char *kElement = "topic_qos";
    static constexpr const char *kTypeName = "DDS_TopicQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_TopicQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_TopicQos object";
    static constexpr const char *kDefaultName = "DDS_TopicQos defaultQos";
    // The sentinel is the address of DDS_TOPIC_QOS_DEFAULT itself, so as a pointer a base of
    // &DDS_TOPIC_QOS_DEFAULT is the same as the sentinel, while a copy of the default stored
    // elsewhere is not.
    static const void *printAll() { return DDS_TOPIC_QOS_PRINT_ALL; }
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_TopicQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_TopicQos_finalize(qos); }
    // Passes false for `report`, unlike DDS_TopicQos_equals: for the text templates a difference
    // is an ordinary answer, not something to log.
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_TopicQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    // The record has no entity name policy, so there is none to hand over.
    static const DDS_EntityNameQosPolicy *name(const Qos *) { return nullptr; }
    // Writes the policies one after another, each with the counterpart that baseOf finds from both
    // records and the member's address. Both arguments of a call must name the same member, or a
    // policy would be paired with another one's base. `format` is dereferenced here and so must
    // not be null.
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        DDS_TopicDataQosPolicy_save(&self->topic_data, baseOf(self, base, &self->topic_data), context);
        DDS_DurabilityQosPolicy_save(&self->durability, baseOf(self, base, &self->durability), context);
        DDS_DurabilityServiceQosPolicy_save(&self->durability_service, baseOf(self, base, &self->durability_service),
                                            context);
        DDS_DeadlineQosPolicy_save(&self->deadline, baseOf(self, base, &self->deadline), context);
        DDS_LatencyBudgetQosPolicy_save("latency_budget", &self->latency_budget,
                                        baseOf(self, base, &self->latency_budget), DDS_BOOLEAN_FALSE, context);
        DDS_LivelinessQosPolicy_save(&self->liveliness, baseOf(self, base, &self->liveliness), context);
        DDS_ReliabilityQosPolicy_save(&self->reliability, baseOf(self, base, &self->reliability),
                                      format->print_private, context);
        DDS_DestinationOrderQosPolicy_save(&self->destination_order, baseOf(self, base, &self->destination_order),
                                           context);
        DDS_HistoryQosPolicy_save(&self->history, baseOf(self, base, &self->history), context);
        DDS_ResourceLimitsQosPolicy_save(&self->resource_limits, baseOf(self, base, &self->resource_limits), context);
        DDS_TransportPriorityQosPolicy_save(&self->transport_priority, baseOf(self, base, &self->transport_priority),
                                            context);
        DDS_LifespanQosPolicy_save(&self->lifespan, baseOf(self, base, &self->lifespan), context);
        DDS_OwnershipQosPolicy_save(&self->ownership, baseOf(self, base, &self->ownership), context);
        DDS_DataRepresentationQosPolicy_save(&self->representation, baseOf(self, base, &self->representation),
                                             context);
        // The protocol is not part of the public QoS language: it goes into a comment, and only
        // when asked for or when it was changed.
        DDS_TopicProtocolQosPolicy defaultProtocol;
        // The protocol is measured against the default and not against `base`. With print_private
        // false, a default protocol is skipped, while a changed one still reaches the save call
        // even if `base` holds the same change.
        DDS_TopicProtocolQosPolicy_get_default(&defaultProtocol);
        if (format->print_private || !DDS_TopicProtocolQosPolicy_equals(&self->protocol, &defaultProtocol)) {
            DDS_TopicProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol), DDS_BOOLEAN_TRUE,
                                            format->print_private, context);
        }
    }
};

}  // namespace

extern "C" {

/* Built when the library loads from the policies' defaults; it owns no memory, so it can be
 * copied bytewise into a record that owns nothing yet. */
const struct DDS_TopicQos DDS_TOPIC_QOS_DEFAULT = makeInitial();
// An address is fixed without running any code, so this pointer is already valid while the record
// it points to still waits for its load-time initialiser.
const void *const DDS_TOPIC_QOS_PRINT_ALL = &DDS_TOPIC_QOS_DEFAULT;

// Treats `self` as raw memory: whatever it held is overwritten and not released. A record that
// already owns memory has to go through finalize first, as DDS_TopicQos_get_defaultI does.
DDS_ReturnCode_t DDS_TopicQos_initialize(struct DDS_TopicQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_TOPIC_QOS_DEFAULT;
    // The topic data and the representation are set up again in place. This has to follow the
    // assignment above, which would otherwise overwrite them with the default's bytes.
    DDS_TopicDataQosPolicy_initialize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    return DDS_RETCODE_OK;
}

// Releases the three policies that can own memory: topic data, representation and durability. They
// are the same three that DDS_TopicQos_copy hands to a copy function, so a policy that starts to
// own memory must be added in both places. The other members keep their values.
DDS_ReturnCode_t DDS_TopicQos_finalize(struct DDS_TopicQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_TopicDataQosPolicy_finalize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    DDS_DurabilityQosPolicy_finalize(&self->durability);
    return DDS_RETCODE_OK;
}

// `self` must already be initialized, because its old contents are released first; raw memory
// belongs in DDS_TopicQos_initialize. The result differs from a freshly initialized record in its
// representation, which is the topic default.
DDS_ReturnCode_t DDS_TopicQos_get_defaultI(struct DDS_TopicQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both return codes can be ignored: these calls fail only for a null `self`, which is ruled
    // out above.
    DDS_TopicQos_finalize(self);
    DDS_TopicQos_initialize(self);
    // This must come after initialize, which would reset the representation. If it fails, the
    // other policies already hold their defaults, and the old contents are gone.
    if (!DDS_DataRepresentationQosPolicy_get_topic_default(&self->representation)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, VOX_LOG_GET_FAILURE_s, "topic default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// `out` must be an initialized record, since its owning policies are copied into and not set up.
// There is no rollback: if the topic data fails, `out` already has the new durability and plain
// policies but still its old representation.
DDS_ReturnCode_t DDS_TopicQos_copy(struct DDS_TopicQos *out, const struct DDS_TopicQos *in)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A record copied onto itself is left alone, so no policy's copy function gets the same object
    // as source and target.
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    // Durability can own memory, so it is not assigned like the plain policies below. As it is
    // copied first, a failure here leaves those untouched.
    if (DDS_DurabilityQosPolicy_copy(&out->durability, &in->durability) == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TOPIC, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n", "durability");
        return DDS_RETCODE_ERROR;
    }
    // Assignment is enough from here to the protocol, because finalize has nothing to release for
    // these policies. One that gains a pointer or a sequence must leave this group, or both
    // records would share its memory.
    out->durability_service = in->durability_service;
    out->deadline = in->deadline;
    out->latency_budget = in->latency_budget;
    out->liveliness = in->liveliness;
    out->reliability = in->reliability;
    out->destination_order = in->destination_order;
    out->history = in->history;
    out->resource_limits = in->resource_limits;
    out->ownership = in->ownership;
    out->transport_priority = in->transport_priority;
    out->lifespan = in->lifespan;
    out->protocol = in->protocol;
    if (DDS_TopicDataQosPolicy_copy(&out->topic_data, &in->topic_data) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_COPY_FAILURE_s, "topic_data");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DataRepresentationQosPolicy_copy(&out->representation, &in->representation) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_COPY_FAILURE_s, "representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Pairs each member with its policy's comparison and leaves the walk to equalsInOrder. The list
// covers the same fifteen policies as DDS_TopicQos_copy and saveMembers; a policy missing here
// would let two different records count as equal.
DDS_Boolean DDS_TopicQos_equals_w_params(const struct DDS_TopicQos *left, const struct DDS_TopicQos *right,
                                         DDS_Boolean report)
{
    using Q = DDS_TopicQos;
    return equalsInOrder(__func__, DDS_SUBMODULE_MASK_TOPIC, left, right, report,
            compare(&Q::deadline, &DDS_DeadlineQosPolicy_equals, "DDS_DeadlineQosPolicy"),
            compare(&Q::destination_order, &DDS_DestinationOrderQosPolicy_equals, "DestinationOrderQosPolicy"),
            compare(&Q::durability, &DDS_DurabilityQosPolicy_equals, "DDS_DurabilityQosPolicy"),
            compare(&Q::durability_service, &DDS_DurabilityServiceQosPolicy_equals, "DDS_DurabilityServiceQosPolicy"),
            compare(&Q::history, &DDS_HistoryQosPolicy_equals, "DDS_HistoryQosPolicy"),
            compare(&Q::latency_budget, &DDS_LatencyBudgetQosPolicy_equalI, "DDS_LatencyBudgetQosPolicy"),
            compare(&Q::lifespan, &DDS_LifespanQosPolicy_equals, "DDS_LifespanQosPolicy"),
            compare(&Q::liveliness, &DDS_LivelinessQosPolicy_equals, "DDS_LivelinessQosPolicy"),
            compare(&Q::ownership, &DDS_OwnershipQosPolicy_equals, "DDS_OwnershipQosPolicy"),
            compare(&Q::protocol, &DDS_TopicProtocolQosPolicy_equals, "TopicProtocolQosPolicy"),
            compare(&Q::reliability, &DDS_ReliabilityQosPolicy_equals, "DDS_ReliabilityQosPolicy"),
            compare(&Q::resource_limits, &DDS_ResourceLimitsQosPolicy_equals, "DDS_ResourceLimitsQosPolicy"),
            compare(&Q::topic_data, &DDS_TopicDataQosPolicy_equals, "TopicDataQosPolicy"),
            compare(&Q::transport_priority, &DDS_TransportPriorityQosPolicy_equals, "DDS_TransportPriorityQosPolicy"),
            compare(&Q::representation, &DDS_DataRepresentationQosPolicy_equals, "DDS_DataRepresentationQosPolicy"));
}

// The reporting form; callers that expect differences pass false to DDS_TopicQos_equals_w_params
// instead.
DDS_Boolean DDS_TopicQos_equals(const struct DDS_TopicQos *left, const struct DDS_TopicQos *right)
{
    return DDS_TopicQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// Stops at the first policy that fails, so one call names one problem even if there are several.
// The participant is needed for two checks: its limit on topic data length, and whether its
// service request channel is enabled, which the reliability check takes into account.
DDS_Boolean DDS_TopicQos_is_consistentI(const struct DDS_TopicQos *qos, DDS_DomainParticipant *participant)
{
    if (qos == nullptr || participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    // The sequence getters take a mutable sequence; nothing is written through it.
    auto *topicData = const_cast<DDS_OctetSeq *>(&qos->topic_data.value);
    // The limit itself is allowed: with a maximum of 256, a length of 256 passes and 257 is
    // refused.
    if (DDS_OctetSeq_get_length(topicData) > DDS_DomainParticipant_get_topic_data_max_lengthI(participant)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_INCONSISTENT_POLICIES_ss, "topic_data.value.length",
                         "DDS_DomainParticipantQos.resource_limits.topic_data_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    // Names the failed policy for the shared message after the chain. Branches that return at once
    // are those whose message differs or is already logged. The order matters for history: it is
    // checked alone first, so the joint check with the resource limits gets a history known to be
    // consistent.
    const char *inconsistent = nullptr;
    if (!DDS_DeadlineQosPolicy_is_consistentI(&qos->deadline)) {
        inconsistent = "deadline";
    } else if (!DDS_LivelinessQosPolicy_is_consistentI(&qos->liveliness, DDS_BOOLEAN_TRUE)) {
        inconsistent = "liveliness";
    } else if (!DDS_ReliabilityQosPolicy_is_consistentI(
                       &qos->reliability, DDS_DomainParticipant_is_service_request_channel_enabledI(participant))) {
        inconsistent = "reliability";
    } else if (!DDS_HistoryQosPolicy_is_consistentI(&qos->history)) {
        inconsistent = "history";
    } else if (!DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&qos->resource_limits, &qos->history)) {
        return DDS_BOOLEAN_FALSE;  // the policy has said why
    } else if (!DDS_ResourceLimitsQosPolicy_is_consistentI(&qos->resource_limits)) {
        inconsistent = "resource_limits";
    } else if (!DDS_DurabilityQosPolicy_isConsistent(&qos->durability)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TOPIC, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s\n", "durability");
        return DDS_BOOLEAN_FALSE;
    } else if (!DDS_LifespanQosPolicy_is_consistentI(&qos->lifespan)) {
        inconsistent = "lifespan";
    } else if (!DDS_DataRepresentationQosPolicy_is_consistentI(&qos->representation, nullptr,
                                                               DDS_DataRepresentationMask(5), DDS_BOOLEAN_FALSE,
                                                               DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
        // Logged as a warning and not as an exception, yet the QoS is refused all the same.
        DDSLog_warn(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_INCONSISTENT_POLICY_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    // Still null here means that the whole chain passed.
    if (inconsistent != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_INCONSISTENT_POLICY_s, inconsistent);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

const void *DDS_TopicQos_get_print_all_sentinelI(void)
{
    return DDS_TOPIC_QOS_PRINT_ALL;
}

void DDS_TopicQos_save(const struct DDS_TopicQos *self, const struct DDS_TopicQos *base, const char *name,
                       struct VOXXMLSaveContext *context, const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<TopicQosText>(self, base, name, context, format);
}

// `__func__` is handed over because inside the template it would give the template's own name. A
// null `self` is not checked here but passed on, as in the three functions below.
DDS_ReturnCode_t DDS_TopicQos_to_string_w_params(const struct DDS_TopicQos *self, char *buffer,
                                                 DDS_UnsignedLong *size, const struct DDS_TopicQos *base,
                                                 const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<TopicQosText>(__func__, self, buffer, size, base, format);
}

// Takes no base and no format, so the shared toString settles both.
DDS_ReturnCode_t DDS_TopicQos_to_string(const struct DDS_TopicQos *self, char *buffer, DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<TopicQosText>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_TopicQos_print(const struct DDS_TopicQos *self)
{
    return redevadi::entity_qos::print<TopicQosText>(__func__, self);
}

DDS_ReturnCode_t DDS_TopicQos_log(const struct DDS_TopicQos *self)
{
    return redevadi::entity_qos::log<TopicQosText>(__func__, self);
}

}  // extern "C"
