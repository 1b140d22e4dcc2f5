/* The subscriber's QoS record: initial and default values, deep copy, equality, the consistency
 * rules every subscriber QoS passes before it is used, and its XML and text forms. */
#include "redevadi/subscription/dds_c_subscriber_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_group_qos_record.hpp"

namespace {

// Describes the subscriber QoS to templates shared with other entity kinds, which do the actual
// work. The record holds only static constants and functions, so no object of it is made: a
// template takes it as a type argument and reads names, defaults and policy accessors from it. The
// public C functions below are thin entries that choose a template and pass __func__. Control can
// also come back, since several record functions call those public functions again.
struct SubscriberQosRecord {
    using Qos = DDS_SubscriberQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
    static constexpr const char *kElement = "subscriber_qos";
    static constexpr const char *kTypeName = "DDS_SubscriberQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_SubscriberQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_SubscriberQos object";
    static constexpr const char *kDefaultName = "DDS_SubscriberQos defaultQos";
    static constexpr const char *kNameMember = "subscriber_name";
    static constexpr const char *kGroupDataLimit =
            "DDS_DomainParticipantQos.resource_limits.subscriber_group_data_max_length";
    // The texts are told apart by position alone, so their order has to match the members of
    // UnequalNames.
    static constexpr redevadi::group_qos::UnequalNames kUnequal = {
            "DDS_EntityFactoryQosPolicy", "DDS_ExclusiveAreaQosPolicy", "DDS_GroupDataQosPolicy",
            "DDS_PartitionQosPolicy",     "DDS_PresentationQosPolicy",  "DDS_SubscriberProtocolQosPolicy",
            "DDS_EntityNameQosPolicy_equals"};
    // Refers to the global constant defined further down. While that constant is being computed by
    // initial, it is not yet initialized, so its value cannot be relied on there.
    static const Qos &defaults() { return DDS_SUBSCRIBER_QOS_DEFAULT; }
    static const void *printAll() { return DDS_SUBSCRIBER_QOS_PRINT_ALL; }
    // Leads to the public function, which calls the group_qos initialize template with this same
    // record. That template must not call this hook, or the two would call each other without end;
    // the same holds for finalize.
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_SubscriberQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_SubscriberQos_finalize(qos); }
    // Comparison for callers that only want the answer: the report flag is FALSE, where
    // DDS_SubscriberQos_equals passes TRUE.
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_SubscriberQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    static DDS_EntityNameQosPolicy &name(Qos &qos) { return qos.subscriber_name; }
    static const DDS_EntityNameQosPolicy &name(const Qos &qos) { return qos.subscriber_name; }
    // The pointer form hands back an address inside the QoS, so the QoS must be non-null and must
    // outlive the result.
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->subscriber_name; }
    static void protocolDefault(DDS_SubscriberProtocolQosPolicy *protocol)
    {
        DDS_SubscriberProtocolQosPolicy_get_default(protocol);
    }
    static DDS_Boolean protocolEquals(const DDS_SubscriberProtocolQosPolicy *a,
                                      const DDS_SubscriberProtocolQosPolicy *b)
    {
        return DDS_SubscriberProtocolQosPolicy_equals(a, b);
    }
    // The caller's printPrivate is passed through, while the flag before it is fixed to TRUE for
    // subscribers.
    static void protocolSave(const DDS_SubscriberProtocolQosPolicy *self, const DDS_SubscriberProtocolQosPolicy *base,
                             DDS_Boolean printPrivate, VOXXMLSaveContext *context)
    {
        DDS_SubscriberProtocolQosPolicy_save(self, base, DDS_BOOLEAN_TRUE, printPrivate, context);
    }
    // The limit is a setting of the participant, not of the QoS, which is why the consistency
    // check takes a participant. kGroupDataLimit is the text that names it.
    static DDS_Long groupDataMaxLength(DDS_DomainParticipant *participant)
    {
        return DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(participant);
    }

    // A subscriber has no policies of its own beyond those it shares with the publisher.
    static void initializeOwn(Qos *) {}
    static void finalizeOwn(Qos *) {}
    // An empty hook still has to answer success: false here would make a copy look failed.
    static bool copyOwn(const char *, Qos *, const Qos *) { return true; }
    // nullptr means that no policy differs; a returned text would name the one that does.
    static const char *unequalOwn(const Qos *, const Qos *) { return nullptr; }
    static bool consistentOwn(const char *, const Qos *) { return true; }
    static void saveOwn(const Qos *, const Qos *, const DDS_QosPrintFormat *, VOXXMLSaveContext *) {}
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        // The qualifier is required, because inside the record the plain name finds this member
        // function first.
        redevadi::group_qos::saveMembers<SubscriberQosRecord>(self, base, format, context);
    }
};

}  // namespace

extern "C" {

const struct DDS_SubscriberQos DDS_SUBSCRIBER_QOS_DEFAULT = redevadi::group_qos::initial<SubscriberQosRecord>();
// The marker is the address of the default constant, recognised by comparing pointers and not
// contents. A caller who passes the address of DDS_SUBSCRIBER_QOS_DEFAULT as base therefore passes
// the marker too.
const void *const DDS_SUBSCRIBER_QOS_PRINT_ALL = &DDS_SUBSCRIBER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_SubscriberQos_initialize(struct DDS_SubscriberQos *self)
{
    return redevadi::group_qos::initialize<SubscriberQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_SubscriberQos_finalize(struct DDS_SubscriberQos *self)
{
    return redevadi::group_qos::finalize<SubscriberQosRecord>(__func__, self);
}

// Fills a record the caller owns, in contrast to the constant DDS_SUBSCRIBER_QOS_DEFAULT, which is
// shared and read only.
DDS_ReturnCode_t DDS_SubscriberQos_get_defaultI(struct DDS_SubscriberQos *self)
{
    return redevadi::group_qos::getDefault<SubscriberQosRecord>(__func__, self);
}

// The destination comes first, and the template receives the arguments in the same order.
DDS_ReturnCode_t DDS_SubscriberQos_copy(struct DDS_SubscriberQos *out, const struct DDS_SubscriberQos *in)
{
    return redevadi::group_qos::copy<SubscriberQosRecord>(__func__, out, in);
}

DDS_Boolean DDS_SubscriberQos_equals_w_params(const struct DDS_SubscriberQos *left,
                                              const struct DDS_SubscriberQos *right, DDS_Boolean report)
{
    return redevadi::group_qos::equals<SubscriberQosRecord>(__func__, left, right, report);
}

// Goes through the function with the flag, so __func__ there names
// DDS_SubscriberQos_equals_w_params for both entries.
DDS_Boolean DDS_SubscriberQos_equals(const struct DDS_SubscriberQos *left, const struct DDS_SubscriberQos *right)
{
    return DDS_SubscriberQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// The participant supplies the limit that the length of the group data is held against.
DDS_Boolean DDS_SubscriberQos_is_consistentI(const struct DDS_SubscriberQos *self, DDS_DomainParticipant *participant)
{
    return redevadi::group_qos::isConsistent<SubscriberQosRecord>(__func__, self, participant);
}

// Gives access to the marker through a function call, with the same pointer value as the variable.
const void *DDS_SubscriberQos_get_print_all_sentinelI(void)
{
    return DDS_SUBSCRIBER_QOS_PRINT_ALL;
}

// From here on the text forms use the entity_qos templates, not the group_qos ones, with the same
// record. Name, context and format arrive in a different order than the template takes them.
void DDS_SubscriberQos_save(const struct DDS_SubscriberQos *self, const struct DDS_SubscriberQos *base, const char *name,
                           struct VOXXMLSaveContext *context, const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<SubscriberQosRecord>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_SubscriberQos_to_string_w_params(const struct DDS_SubscriberQos *self, char *buffer,
                                                     DDS_UnsignedLong *size, const struct DDS_SubscriberQos *base,
                                                     const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<SubscriberQosRecord>(__func__, self, buffer, size, base, format);
}

// The short form, for callers with neither a base to compare with nor a print format of their own.
DDS_ReturnCode_t DDS_SubscriberQos_to_string(const struct DDS_SubscriberQos *self, char *buffer, DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<SubscriberQosRecord>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_SubscriberQos_print(const struct DDS_SubscriberQos *self)
{
    return redevadi::entity_qos::print<SubscriberQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_SubscriberQos_log(const struct DDS_SubscriberQos *self)
{
    return redevadi::entity_qos::log<SubscriberQosRecord>(__func__, self);
}

}  // extern "C"
