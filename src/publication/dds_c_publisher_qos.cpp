/* The publisher's QoS record: initial and default values, deep copy, equality, the consistency
 * rules every publisher QoS passes before it is used, and its XML and text forms. */
#include "redevadi/publication/dds_c_publisher_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_group_qos_record.hpp"

namespace {

using redevadi::entity_qos::baseOf;

// Describes the publisher QoS to the templates shared by group QoS records, which do the actual
// work of copying, comparing, checking and printing. The struct has static members only: texts for
// logs and XML, forwarding functions for policies whose names or types are particular to
// publishers, and the "Own" functions for the asynchronous-publisher policy and the presentation
// check. The C functions further down instantiate a template with this struct and pass __func__
// where the template reports errors. A new publisher policy has to be added to each of the Own
// functions that applies to it, or that operation will pass over it.
struct PublisherQosRecord {
    using Qos = DDS_PublisherQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
    static constexpr const char *kElement = "publisher_qos";
    static constexpr const char *kTypeName = "DDS_PublisherQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_PublisherQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_PublisherQos object";
    static constexpr const char *kDefaultName = "DDS_PublisherQos defaultQos";
    static constexpr const char *kNameMember = "publisher_name";
    static constexpr const char *kGroupDataLimit =
            "DDS_DomainParticipantQos.resource_limits.publisher_group_data_max_length";
    // Filled by position, so each text must stay in the slot that UnequalNames gives to its
    // policy. A swapped pair would still compile and would report the wrong policy as different.
    static constexpr redevadi::group_qos::UnequalNames kUnequal = {
            "EntityFactoryQosPolicy", "ExclusiveAreaQosPolicy",         "DDS_GroupDataQosPolicy",
            "DDS_PartitionQosPolicy", "DDS_PresentationQosPolicy",      "DDS_PublisherProtocolQosPolicy",
            "DDS_EntitynameQosPolicy_equals"};
    static const Qos &defaults() { return DDS_PUBLISHER_QOS_DEFAULT; }
    static const void *printAll() { return DDS_PUBLISHER_QOS_PRINT_ALL; }
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_PublisherQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_PublisherQos_finalize(qos); }
    // Compares without reporting, for callers to whom a difference is an ordinary answer. It
    // passes false where DDS_PublisherQos_equals passes true.
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_PublisherQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    // The overloads give the templates one spelling for the name policy, whether they hold a
    // changeable record, a constant one or a pointer.
    static DDS_EntityNameQosPolicy &name(Qos &qos) { return qos.publisher_name; }
    static const DDS_EntityNameQosPolicy &name(const Qos &qos) { return qos.publisher_name; }
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->publisher_name; }
    static void protocolDefault(DDS_PublisherProtocolQosPolicy *protocol)
    {
        DDS_PublisherProtocolQosPolicy_get_default(protocol);
    }
    static DDS_Boolean protocolEquals(const DDS_PublisherProtocolQosPolicy *a, const DDS_PublisherProtocolQosPolicy *b)
    {
        return DDS_PublisherProtocolQosPolicy_equals(a, b);
    }
    // The template passes no value for the third argument of the policy's save function, so it is
    // fixed to true here, while printPrivate is handed through.
    static void protocolSave(const DDS_PublisherProtocolQosPolicy *self, const DDS_PublisherProtocolQosPolicy *base,
                             DDS_Boolean printPrivate, VOXXMLSaveContext *context)
    {
        DDS_PublisherProtocolQosPolicy_save(self, base, DDS_BOOLEAN_TRUE, printPrivate, context);
    }
    // The limit is a setting of the participant, not of the QoS. The text in kGroupDataLimit names
    // that setting.
    static DDS_Long groupDataMaxLength(DDS_DomainParticipant *participant)
    {
        return DDS_DomainParticipant_get_publisher_group_data_max_lengthI(participant);
    }

    // The asynchronous-publisher settings are the publisher's own.
    static void initializeOwn(Qos *qos) { DDS_AsynchronousPublisherQosPolicy_initialize(&qos->asynchronous_publisher); }
    static void finalizeOwn(Qos *qos) { DDS_AsynchronousPublisherQosPolicy_finalize(&qos->asynchronous_publisher); }
    // The policy's copy function signals failure by returning NULL. The failure is logged here,
    // where the policy's name is known, and false goes back to the template.
    static bool copyOwn(const char *function, Qos *out, const Qos *in)
    {
        if (DDS_AsynchronousPublisherQosPolicy_copy(&out->asynchronous_publisher, &in->asynchronous_publisher) ==
            nullptr) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_COPY_FAILURE_s, "asynchronous_publisher");
            return false;
        }
        return true;
    }
    // NULL means equal. Otherwise the result is the name of the policy that differs, so the
    // template can report it without knowing the policy.
    static const char *unequalOwn(const Qos *left, const Qos *right)
    {
        return DDS_AsynchronousPublisherQosPolicy_equals(&left->asynchronous_publisher, &right->asynchronous_publisher)
                       ? nullptr
                       : "AsynchronousPublisherQosPolicy";
    }
    // Holds the check particular to publishers and logs both the field and the refused value.
    static bool consistentOwn(const char *function, const Qos *qos)
    {
        // A publisher offers instance, topic or group scope; "highest offered" is a reader's request.
        if (qos->presentation.access_scope == DDS_HIGHEST_OFFERED_PRESENTATION_QOS) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, "presentation.access_scope",
                                "HIGHEST_OFFERED");
            return false;
        }
        return true;
    }
    static void saveOwn(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                        VOXXMLSaveContext *context)
    {
        // baseOf selects the matching policy inside the base record, so the policy is saved
        // relative to its own counterpart and not to the whole record.
        DDS_AsynchronousPublisherQosPolicy_save(&self->asynchronous_publisher,
                                                baseOf(self, base, &self->asynchronous_publisher),
                                                format->print_private, context);
    }
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        redevadi::group_qos::saveMembers<PublisherQosRecord>(self, base, format, context);
    }
};

}  // namespace

extern "C" {

const struct DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT = redevadi::group_qos::initial<PublisherQosRecord>();
// The sentinel is an address and is meant to be recognised by comparing pointers. It is the
// address of the default record itself, so a pointer to that record and the sentinel compare
// equal.
const void *const DDS_PUBLISHER_QOS_PRINT_ALL = &DDS_PUBLISHER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_PublisherQos_initialize(struct DDS_PublisherQos *self)
{
    return redevadi::group_qos::initialize<PublisherQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_PublisherQos_finalize(struct DDS_PublisherQos *self)
{
    return redevadi::group_qos::finalize<PublisherQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_PublisherQos_get_defaultI(struct DDS_PublisherQos *self)
{
    return redevadi::group_qos::getDefault<PublisherQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_PublisherQos_copy(struct DDS_PublisherQos *out, const struct DDS_PublisherQos *in)
{
    return redevadi::group_qos::copy<PublisherQosRecord>(__func__, out, in);
}

// report decides whether a difference is reported. The result is the same either way.
DDS_Boolean DDS_PublisherQos_equals_w_params(const struct DDS_PublisherQos *left,
                                             const struct DDS_PublisherQos *right, DDS_Boolean report)
{
    return redevadi::group_qos::equals<PublisherQosRecord>(__func__, left, right, report);
}

DDS_Boolean DDS_PublisherQos_equals(const struct DDS_PublisherQos *left, const struct DDS_PublisherQos *right)
{
    return DDS_PublisherQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// The participant is needed because the group data limit is read from it through
// groupDataMaxLength.
DDS_Boolean DDS_PublisherQos_is_consistentI(const struct DDS_PublisherQos *self, DDS_DomainParticipant *participant)
{
    return redevadi::group_qos::isConsistent<PublisherQosRecord>(__func__, self, participant);
}

const void *DDS_PublisherQos_get_print_all_sentinelI(void)
{
    return DDS_PUBLISHER_QOS_PRINT_ALL;
}

void DDS_PublisherQos_save(const struct DDS_PublisherQos *self, const struct DDS_PublisherQos *base, const char *name,
                           struct VOXXMLSaveContext *context, const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<PublisherQosRecord>(self, base, name, context, format);
}

// base is the record to print against, and size is passed by pointer along with the buffer, so the
// template can write a length back through it.
DDS_ReturnCode_t DDS_PublisherQos_to_string_w_params(const struct DDS_PublisherQos *self, char *buffer,
                                                     DDS_UnsignedLong *size, const struct DDS_PublisherQos *base,
                                                     const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<PublisherQosRecord>(__func__, self, buffer, size, base, format);
}

DDS_ReturnCode_t DDS_PublisherQos_to_string(const struct DDS_PublisherQos *self, char *buffer, DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<PublisherQosRecord>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_PublisherQos_print(const struct DDS_PublisherQos *self)
{
    return redevadi::entity_qos::print<PublisherQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_PublisherQos_log(const struct DDS_PublisherQos *self)
{
    return redevadi::entity_qos::log<PublisherQosRecord>(__func__, self);
}

}  // extern "C"
