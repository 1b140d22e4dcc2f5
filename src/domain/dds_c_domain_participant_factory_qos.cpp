/* The participant factory's QoS record: initial value, copy, equality and consistency. */
#include "redevadi/domain/dds_c_domain_participant_factory_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_entity_qos_text.hpp"

namespace {

using redevadi::entity_qos::baseOf;

// Builds the default record that the rest of the code leans on: initialize copies it, and its
// address doubles as the print-all sentinel. The value is zeroed first and each policy then gets
// its own default. The remaining functions handle the same five policies one by one, stopping at
// the first that fails or differs, and the text functions at the end feed them to shared templates
// through FactoryQosText. A policy added to the record has to be added to each of these places.
// The constant is filled during static initialization, so other files' static initializers must
// not depend on its contents.
DDS_DomainParticipantFactoryQos makeDefault()
{
    DDS_DomainParticipantFactoryQos qos {};
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_SystemResourceLimitsQosPolicy_get_default(&qos.resource_limits);
    DDS_ProfileQosPolicy_initialize(&qos.profile);
    DDS_LoggingQosPolicy_initialize(&qos.logging);
    DDS_MonitoringQosPolicy_initialize(&qos.monitoring);
    return qos;
}

}  // namespace

extern "C" {

/* The initial values own no memory (empty sequences, NULL strings), so the constant can be copied
 * bytewise into a record that owns nothing yet. */
const struct DDS_DomainParticipantFactoryQos DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT = makeDefault();

// Assigns the whole default over the record without releasing anything it held. A record that
// already owns strings or sequences must be finalized first, or that memory is lost.
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_initialize(struct DDS_DomainParticipantFactoryQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
    return DDS_RETCODE_OK;
}

// Sets the same values as makeDefault, but runs the policy functions on the caller's record
// instead of assigning the constant. The two lists have to stay in step, otherwise a record from
// here would no longer equal one from initialize.
void DDS_DomainParticipantFactoryQos_get_defaultI(struct DDS_DomainParticipantFactoryQos *qos)
{
    // There is no return code, so the log message is the only sign of a null argument.
    if (qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "qos (NULL)");
        return;
    }
    qos->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_SystemResourceLimitsQosPolicy_get_default(&qos->resource_limits);
    DDS_ProfileQosPolicy_initialize(&qos->profile);
    DDS_LoggingQosPolicy_initialize(&qos->logging);
    DDS_MonitoringQosPolicy_initialize(&qos->monitoring);
}

// Only the profile, logging and monitoring policies are finalized; entity_factory and
// resource_limits have no step here.
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_finalize(struct DDS_DomainParticipantFactoryQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ProfileQosPolicy_finalize(&self->profile);
    DDS_LoggingQosPolicy_finalize(&self->logging);
    DDS_MonitoringQosPolicy_finalize(&self->monitoring);
    return DDS_RETCODE_OK;
}

// Copies policy by policy and does not check its pointers, so callers must pass valid records. The
// flag affects the monitoring policy alone.
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copyI(struct DDS_DomainParticipantFactoryQos *out,
                                                      const struct DDS_DomainParticipantFactoryQos *in,
                                                      DDS_Boolean flag)
{
    out->entity_factory = in->entity_factory;
    const char *failed = nullptr;
    // The chain stops at the first failed copy, and nothing is rolled back. If logging fails, out
    // already holds the new entity_factory, resource_limits and profile but still has its old
    // monitoring policy, so after an error it can be a mix of both records.
    if (DDS_SystemResourceLimitsQosPolicy_copy(&out->resource_limits, &in->resource_limits) == nullptr) {
        failed = "resource_limits";
    } else if (DDS_ProfileQosPolicy_copy(&out->profile, &in->profile) == nullptr) {
        failed = "profile";
    } else if (DDS_LoggingQosPolicy_copy(&out->logging, &in->logging) == nullptr) {
        failed = "logging";
    } else if (DDS_MonitoringQosPolicy_copyI(&out->monitoring, &in->monitoring, flag) == nullptr) {
        failed = "monitoring";
    }
    if (failed != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy(struct DDS_DomainParticipantFactoryQos *out,
                                                     const struct DDS_DomainParticipantFactoryQos *in)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The public copy is the internal one with the flag set, after the null checks that copyI
    // leaves to its caller.
    return DDS_DomainParticipantFactoryQos_copyI(out, in, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_DomainParticipantFactoryQos_equals_w_params(const struct DDS_DomainParticipantFactoryQos *left,
                                                           const struct DDS_DomainParticipantFactoryQos *right,
                                                           DDS_Boolean report)
{
    // Two null pointers count as equal, and one null against a record as unequal. Neither case
    // prints a report, even when one was asked for.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *unequal = nullptr;
    // The first policy that differs ends the comparison, so only one name is kept. Records that
    // differ in both logging and monitoring yield "DDS_LoggingQosPolicy".
    if (!DDS_EntityFactoryQosPolicy_equals(&left->entity_factory, &right->entity_factory)) {
        unequal = "DDS_EntityFactoryQosPolicy";
    } else if (!DDS_LoggingQosPolicy_equals(&left->logging, &right->logging)) {
        unequal = "DDS_LoggingQosPolicy";
    } else if (!DDS_ProfileQosPolicy_equals(&left->profile, &right->profile)) {
        unequal = "DDS_ProfileQosPolicy";
    } else if (!DDS_SystemResourceLimitsQosPolicy_equals(&left->resource_limits, &right->resource_limits)) {
        unequal = "DDS_SystemResourceLimitsQosPolicy";
    } else if (!DDS_MonitoringQosPolicy_equals(&left->monitoring, &right->monitoring)) {
        unequal = "DDS_MonitoringQosPolicy";
    }
    if (unequal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        VOXLogParamString_printWithParams(0, 0, 0, nullptr, 0, nullptr, "%s: %s unequal\n", __func__, unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantFactoryQos_equals(const struct DDS_DomainParticipantFactoryQos *left,
                                                  const struct DDS_DomainParticipantFactoryQos *right)
{
    // Reports a mismatch in the log output. Callers for whom a difference is normal should use the
    // variant above with report false.
    return DDS_DomainParticipantFactoryQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// Checks resource_limits, logging and monitoring in that order and logs the first that fails. The
// entity_factory and profile policies are not examined, so their values cannot make a record
// inconsistent.
DDS_Boolean DDS_DomainParticipantFactoryQos_is_consistentI(const struct DDS_DomainParticipantFactoryQos *qos)
{
    if (qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "qos");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_SystemResourceLimitsQosPolicy_is_consistentI(&qos->resource_limits)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_POLICY_s, "resource_limits");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_LoggingQosPolicy_is_consistent(&qos->logging)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_POLICY_s, "logging");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_MonitoringQosPolicy_is_consistent(&qos->monitoring)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s", "monitoring");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Identified by its address, not its contents: a copy of the default record is equal to it but is
// not the sentinel. The address is a constant, so this pointer is valid even before the default
// record has been filled.
const void *const DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL = &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;

}  // extern "C"

namespace {

// Describes this record to the shared text templates, which take it as a template argument. All
// members are static, so no object of it is needed.
struct FactoryQosText {
    using Qos = DDS_DomainParticipantFactoryQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
    static constexpr const char *kElement = "participant_factory_qos";
    static constexpr const char *kTypeName = "DDS_DomainParticipantFactoryQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_DomainParticipantFactoryQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_DomainParticipantFactoryQos object";
    static constexpr const char *kDefaultName = "DDS_DomainParticipantFactoryQos defaultQos";
    static const void *printAll() { return DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL; }
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_DomainParticipantFactoryQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_DomainParticipantFactoryQos_finalize(qos); }
    // Compares without the report, so producing text does not also print a line for each
    // difference.
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_DomainParticipantFactoryQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    // None of the policies handled here is an entity name, so there is no name to offer.
    static const DDS_EntityNameQosPolicy *name(const Qos *) { return nullptr; }
    // The order of the calls is the order in which the policies are written. The format is
    // dereferenced for the monitoring policy, so it must not be null.
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        // baseOf turns the base record into the matching member of it, so each policy is given its
        // own counterpart rather than the whole record.
        DDS_EntityFactoryQosPolicy_save(&self->entity_factory, baseOf(self, base, &self->entity_factory), context);
        // Not part of the public QoS language: written inside comments.
        DDS_SystemResourceLimitsQosPolicy_save(&self->resource_limits, baseOf(self, base, &self->resource_limits),
                                               DDS_BOOLEAN_TRUE, context);
        DDS_ProfileQosPolicy_save(&self->profile, baseOf(self, base, &self->profile), DDS_BOOLEAN_TRUE, context);
        DDS_LoggingQoSPolicy_save(&self->logging, baseOf(self, base, &self->logging), context);
        // The only policy here whose private part depends on the caller's format; the two above
        // written in comments pass a fixed TRUE.
        DDS_MonitoringQosPolicy_save(&self->monitoring, baseOf(self, base, &self->monitoring), format->print_private,
                                     context);
    }
};

}  // namespace

extern "C" {

const void *DDS_DomainParticipantFactoryQos_get_print_all_sentinelI(void)
{
    return DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL;
}

// Returns nothing, so a caller cannot learn of a failure from the call itself.
void DDS_DomainParticipantFactoryQos_save(const struct DDS_DomainParticipantFactoryQos *self,
                                          const struct DDS_DomainParticipantFactoryQos *base, const char *name,
                                          struct VOXXMLSaveContext *context, const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<FactoryQosText>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_to_string_w_params(const struct DDS_DomainParticipantFactoryQos *self,
                                                                   char *string, DDS_UnsignedLong *string_size,
                                                                   const struct DDS_DomainParticipantFactoryQos *base,
                                                                   const struct DDS_QosPrintFormat *format)
{
    // __func__ is passed from each of these wrappers so that the shared template knows which
    // public function was called.
    return redevadi::entity_qos::toStringWithParams<FactoryQosText>(__func__, self, string, string_size, base, format);
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_to_string(const struct DDS_DomainParticipantFactoryQos *self,
                                                          char *string, DDS_UnsignedLong *string_size)
{
    // Takes neither a base nor a format, leaving both to the template.
    return redevadi::entity_qos::toString<FactoryQosText>(__func__, self, string, string_size);
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_print(const struct DDS_DomainParticipantFactoryQos *self)
{
    return redevadi::entity_qos::print<FactoryQosText>(__func__, self);
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_log(const struct DDS_DomainParticipantFactoryQos *self)
{
    return redevadi::entity_qos::log<FactoryQosText>(__func__, self);
}

}  // extern "C"
