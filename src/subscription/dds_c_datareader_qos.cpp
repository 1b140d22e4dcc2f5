/* The data reader's QoS record: initial and default values, deep copy, equality, the topic-level
 * policies taken from a topic QoS and its XML and text forms. The consistency rules are in
 * dds_c_datareader_qos_consistency.cpp. */
#include "redevadi/subscription/dds_c_datareader_qos.h"

#include "common/dds_log.h"
#include "domain/dds_c_endpoint_qos_record.hpp"

namespace {

using redevadi::entity_qos::baseOf;
using namespace redevadi::endpoint_qos;

// Builds, copies, compares and prints the reader's QoS record with very little logic of its own.
// Most C functions at the end pass DataReaderQosRecord to shared templates, which reach the
// reader's members through it. Copy and equality instead hand a list of member rows to copyInOrder
// and equalsInOrder. makeInitial fills the two public constants at program start. The copy,
// equality and save lists each name the same 27 policies, so a new policy has to be added to all
// three and given a starting value.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Fills a local record and returns it by value, so any memory its lists hold passes to the result.
// The local is not finalized for that reason: doing so would leave the returned record pointing at
// released memory.
DDS_DataReaderQos makeInitial()
{
    // Zeroing comes first, so that the helpers below start from known contents and a member they
    // leave alone is zero instead of stack garbage.
    DDS_DataReaderQos qos {};
    initializeTopicLevel(&qos);
    // The reader's name policy is passed by address because it is named subscription_name here,
    // and the shared helper cannot know that member's name.
    initializeLists(&qos, &qos.subscription_name);
    DDS_TimeBasedFilterQosPolicy_get_default(&qos.time_based_filter);
    DDS_ReaderDataLifecycleQosPolicy_get_default(&qos.reader_data_lifecycle);
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&qos.type_consistency);
    DDS_DataReaderResourceLimitsQosPolicy_get_default(&qos.reader_resource_limits);
    DDS_DataReaderProtocolQosPolicy_get_default(&qos.protocol);
    // The same call as in initializeOwn, so the constants and a record set up through
    // DDS_DataReaderQos_initialize start with the same multicast policy.
    DDS_TransportMulticastQosPolicy_initialize(&qos.multicast);
    DDS_ServiceQosPolicy_get_default(&qos.service);
    DDS_TypeSupportQosPolicy_get_default(&qos.type_support);
    return qos;
}

// Compile-time description of the reader's QoS for the shared templates; no object of it is made.
// The templates find the entries by name, so renaming one here means renaming it in the templates
// and in the other records they serve.
struct DataReaderQosRecord {
    using Qos = DDS_DataReaderQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
    static constexpr const char *kElement = "datareader_qos";
    static constexpr const char *kTypeName = "DDS_DataReaderQos";
    static constexpr const char *kSaveFailure = "Failed to save DataReader QoS";
    static constexpr const char *kStringFailure = "Failed to obtain string for DataReaderQos object";
    static constexpr const char *kDefaultName = "DDS_DataReaderQos defaultQos";
    static const void *printAll() { return DDS_DATAREADER_QOS_PRINT_ALL; }
    // This and finalize lead to the public C functions, which themselves call the endpoint
    // templates with this record. Those two templates must therefore do their work through hooks
    // such as initializeOwn and finalizeOwn; calling initialize or finalize from them would
    // recurse without end.
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_DataReaderQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_DataReaderQos_finalize(qos); }
    // Compares with report off, whereas DDS_DataReaderQos_equals passes it on. It suits a
    // comparison where a difference is an ordinary outcome and not worth a message.
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_DataReaderQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    // Two overloads for the same member: a pointer for reading from a const record and a reference
    // for changing it. The constness of the argument type and pointer against reference select
    // between them.
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->subscription_name; }
    static DDS_EntityNameQosPolicy &name(Qos &qos) { return qos.subscription_name; }
    static const Qos &defaults() { return DDS_DATAREADER_QOS_DEFAULT; }
    // Multicast is the policy the reader sets up and releases for itself. initializeOwn and
    // finalizeOwn have to stay a pair: a policy added to one that holds memory belongs in the
    // other too.
    static void initializeOwn(Qos *qos) { DDS_TransportMulticastQosPolicy_initialize(&qos->multicast); }
    static void finalizeOwn(Qos *qos) { DDS_TransportMulticastQosPolicy_finalize(&qos->multicast); }
    // Empty because the reader has no default to set beyond the shared ones; the template still
    // needs the name to exist in order to compile.
    static void defaultOwn(Qos *) {}
    // The reader has its own default representation, so the choice is made here and not in the
    // shared code. The result is turned into a bool, so any non-zero value counts as success.
    static bool representationDefault(DDS_DataRepresentationQosPolicy *representation)
    {
        return DDS_DataRepresentationQosPolicy_get_reader_default(representation);
    }
    static constexpr const char *kRepresentationDefault = "reader default data representation";
    // Writes the policies one after another into the same context, so the order of the calls is
    // the order of the output. Every call also gets the matching member of base, which baseOf
    // finds from the two records and the member's address in self; pass the address of the very
    // member being saved, or the policy is measured against the wrong one.
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        // format is read straight away, so the caller must supply one. The flag reaches two
        // policies, reliability and protocol; the other savers are not told about private
        // settings.
        const DDS_Boolean printPrivate = format->print_private;
        DDS_DurabilityQosPolicy_save(&self->durability, baseOf(self, base, &self->durability), context);
        DDS_DeadlineQosPolicy_save(&self->deadline, baseOf(self, base, &self->deadline), context);
        // This saver takes its element name as an argument, as do those of unicast, multicast and
        // subscription_name. The text passed is what ends up as the element name, so it should
        // match the member's name in the XML form.
        DDS_LatencyBudgetQosPolicy_save("latency_budget", &self->latency_budget,
                                        baseOf(self, base, &self->latency_budget), DDS_BOOLEAN_FALSE, context);
        DDS_LivelinessQosPolicy_save(&self->liveliness, baseOf(self, base, &self->liveliness), context);
        DDS_ReliabilityQosPolicy_save(&self->reliability, baseOf(self, base, &self->reliability), printPrivate,
                                      context);
        DDS_DestinationOrderQosPolicy_save(&self->destination_order, baseOf(self, base, &self->destination_order),
                                           context);
        DDS_HistoryQosPolicy_save(&self->history, baseOf(self, base, &self->history), context);
        DDS_ResourceLimitsQosPolicy_save(&self->resource_limits, baseOf(self, base, &self->resource_limits), context);
        DDS_UserDataQosPolicy_save(&self->user_data, baseOf(self, base, &self->user_data), context);
        DDS_OwnershipQosPolicy_save(&self->ownership, baseOf(self, base, &self->ownership), context);
        DDS_TimeBasedFilterQosPolicy_save(&self->time_based_filter, baseOf(self, base, &self->time_based_filter),
                                          context);
        DDS_ReaderDataLifecycleQosPolicy_save(&self->reader_data_lifecycle,
                                              baseOf(self, base, &self->reader_data_lifecycle), context);
        DDS_DataRepresentationQosPolicy_save(&self->representation, baseOf(self, base, &self->representation),
                                             context);
        DDS_TypeConsistencyEnforcementQosPolicy_save(&self->type_consistency,
                                                     baseOf(self, base, &self->type_consistency), context);
        DDS_DataTagQosPolicy_save(&self->data_tags, baseOf(self, base, &self->data_tags), context);
        DDS_DataReaderResourceLimitsQosPolicy_save(&self->reader_resource_limits,
                                                   baseOf(self, base, &self->reader_resource_limits), context);
        // Protocol also receives the reliability kind of self, not of base, so what is written for
        // it can depend on another policy. A change to reliability may therefore alter the
        // protocol part of the output.
        DDS_DataReaderProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol), printPrivate,
                                             self->reliability.kind, context);
        DDS_TransportSelectionQosPolicy_save(&self->transport_selection,
                                             baseOf(self, base, &self->transport_selection), context);
        DDS_TransportUnicastQosPolicy_save("unicast", &self->unicast, baseOf(self, base, &self->unicast), context);
        DDS_TransportMulticastQosPolicy_save("multicast", &self->multicast, baseOf(self, base, &self->multicast),
                                             context);
        DDS_TransportEncapsulationQosPolicy_save(&self->encapsulation, baseOf(self, base, &self->encapsulation),
                                                 context);
        DDS_PropertyQosPolicy_save(&self->property, baseOf(self, base, &self->property), context);
        DDS_ServiceQosPolicy_save(&self->service, baseOf(self, base, &self->service), DDS_BOOLEAN_FALSE, context);
        DDS_AvailabilityQosPolicy_save(&self->availability, baseOf(self, base, &self->availability), context);
        DDS_EntityNameQosPolicy_save("subscription_name", &self->subscription_name,
                                     baseOf(self, base, &self->subscription_name), context);
        DDS_TransportPriorityQosPolicy_save(&self->transport_priority, baseOf(self, base, &self->transport_priority),
                                            context);
        DDS_TypeSupportQosPolicy_save(&self->type_support, baseOf(self, base, &self->type_support), context);
    }
};

}  // namespace

extern "C" {

// Filled during dynamic initialisation, since makeInitial calls ordinary functions. Code run by
// another file's static initialiser may come earlier and still find this record zeroed.
const struct DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT = makeInitial();
// Has the same contents as the default record, because the same function fills both. Comparing
// values cannot tell them apart; a caller's choice of this one shows in its address alone, so it
// must be passed as it is and not as a copy.
const struct DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS = makeInitial();
// A marker that is the address of the default record, and so needs no object of its own. As a
// result, passing &DDS_DATAREADER_QOS_DEFAULT as a base is the same as passing this marker. Being
// an address constant, it is valid even before the record behind it is filled.
const void *const DDS_DATAREADER_QOS_PRINT_ALL = &DDS_DATAREADER_QOS_DEFAULT;

// The template is given __func__ so that it knows the public function by name; inside the template
// __func__ would give the template's own.
DDS_ReturnCode_t DDS_DataReaderQos_initialize(struct DDS_DataReaderQos *self)
{
    return redevadi::endpoint_qos::initialize<DataReaderQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_DataReaderQos_finalize(struct DDS_DataReaderQos *self)
{
    return redevadi::endpoint_qos::finalize<DataReaderQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(struct DDS_DataReaderQos *self)
{
    return redevadi::endpoint_qos::getDefault<DataReaderQosRecord>(__func__, self);
}

// Rows marked assign are plain member assignments, which cannot fail and so carry no name. Rows
// marked deep go through the policy's copy function and carry the name to use if it fails. A
// policy that owns memory must be a deep row: plain assignment would leave both records pointing
// at one buffer, which finalizing both would release twice.
DDS_ReturnCode_t DDS_DataReaderQos_copy(struct DDS_DataReaderQos *out, const struct DDS_DataReaderQos *in)
{
    using Q = DDS_DataReaderQos;
    return copyInOrder(__func__, kSubmodule, out, in,
            deep(&Q::durability, &DDS_DurabilityQosPolicy_copy, "durability"),
            assign(&Q::deadline),
            assign(&Q::latency_budget),
            assign(&Q::liveliness),
            assign(&Q::reliability),
            assign(&Q::destination_order),
            assign(&Q::history),
            assign(&Q::resource_limits),
            assign(&Q::ownership),
            assign(&Q::time_based_filter),
            assign(&Q::reader_data_lifecycle),
            assign(&Q::protocol),
            assign(&Q::reader_resource_limits),
            deep(&Q::user_data, &DDS_UserDataQosPolicy_copy, "user_data"),
            deep(&Q::transport_selection, &DDS_TransportSelectionQosPolicy_copy, "transport_selection"),
            deep(&Q::unicast, &DDS_TransportUnicastQosPolicy_copy, "unicast"),
            deep(&Q::multicast, &DDS_TransportMulticastQosPolicy_copy, "multicast"),
            deep(&Q::encapsulation, &DDS_TransportEncapsulationQosPolicy_copy, "encapsulation"),
            assign(&Q::type_support),
            deep(&Q::property, &DDS_PropertyQosPolicy_copy, "property"),
            deep(&Q::data_tags, &DDS_DataTags_copy, "data_tags"),
            assign(&Q::service),
            deep(&Q::availability, &DDS_AvailabilityQosPolicy_copy, "availability"),
            deep(&Q::subscription_name, &DDS_EntityNameQosPolicy_copy, "subscription_name"),
            assign(&Q::transport_priority),
            assign(&Q::type_consistency),
            deep(&Q::representation, &DDS_DataRepresentationQosPolicy_copy, "representation"));
}

// Two records are equal when no row differs, so the order of the rows does not affect the answer,
// merely which difference is met first. The text in a row labels the policy in messages.
// Properties are compared by the helper propertiesEqual, not by a function of the policy.
DDS_Boolean DDS_DataReaderQos_equals_w_params(const struct DDS_DataReaderQos *left,
                                              const struct DDS_DataReaderQos *right, DDS_Boolean report)
{
    using Q = DDS_DataReaderQos;
    return equalsInOrder(__func__, kSubmodule, left, right, report,
            compare(&Q::availability, &DDS_AvailabilityQosPolicy_equals, "DDS_AvailabilityQosPolicy"),
            compare(&Q::deadline, &DDS_DeadlineQosPolicy_equals, "DDS_DeadlineQosPolicy"),
            compare(&Q::destination_order, &DDS_DestinationOrderQosPolicy_equals, "DestinationOrderQosPolicy"),
            compare(&Q::durability, &DDS_DurabilityQosPolicy_equals, "DDS_DurabilityQosPolicy"),
            compare(&Q::encapsulation, &DDS_TransportEncapsulationQosPolicy_equals,
                    "DDS_TransportEncapsulationQosPolicy"),
            compare(&Q::history, &DDS_HistoryQosPolicy_equals, "DDS_HistoryQosPolicy"),
            compare(&Q::latency_budget, &DDS_LatencyBudgetQosPolicy_equalI, "DDS_LatencyBudgetQosPolicy"),
            compare(&Q::liveliness, &DDS_LivelinessQosPolicy_equals, "DDS_LivelinessQosPolicy_equals"),
            compare(&Q::multicast, &DDS_TransportMulticastQosPolicy_is_equalI, "TransportMulticastQosPolicy"),
            compare(&Q::ownership, &DDS_OwnershipQosPolicy_equals, "DDS_OwnershipQosPolicy"),
            compare(&Q::property, propertiesEqual, "DDS_PropertyQosPolicy"),
            // A difference in the data tags is logged as an error of its own.
            compare(&Q::data_tags, &DDS_DataTagQosPolicy_equals, "data_tags", true),
            compare(&Q::protocol, &DDS_DataReaderProtocolQosPolicy_equals, "DataReaderProtocolQosPolicy"),
            compare(&Q::reader_data_lifecycle, &DDS_ReaderDataLifecycleQosPolicy_equals,
                    "ReaderDataLifecycleQosPolicy"),
            compare(&Q::reader_resource_limits, &DDS_DataReaderResourceLimitsQosPolicy_equals,
                    "DataReaderResourceLimitsQosPolicy"),
            compare(&Q::reliability, &DDS_ReliabilityQosPolicy_equals, "DDS_ReliabilityQosPolicy"),
            compare(&Q::resource_limits, &DDS_ResourceLimitsQosPolicy_equals, "DDS_ResourceLimitsQosPolicy"),
            compare(&Q::service, &DDS_ServiceQosPolicy_equals, "DDS_ServiceQosPolicy"),
            compare(&Q::subscription_name, &DDS_EntityNameQosPolicy_equals, "EntityNameQosPolicy"),
            compare(&Q::time_based_filter, &DDS_TimeBasedFilterQosPolicy_equals, "TimeBasedFilterQosPolicy"),
            compare(&Q::transport_priority, &DDS_TransportPriorityQosPolicy_equals, "DDS_TransportPriorityQosPolicy"),
            compare(&Q::transport_selection, &DDS_TransportSelectionQosPolicy_equals, "TransportSelectionQosPolicy"),
            compare(&Q::type_consistency, &DDS_TypeConsistencyEnforcementQosPolicy_equals,
                    "TypeConsistencyEnforcementQosPolicy"),
            compare(&Q::type_support, &DDS_TypeSupportQosPolicy_equals, "DDS_TypeSupportQosPolicy"),
            compare(&Q::unicast, &DDS_TransportUnicastQosPolicy_equals, "DDS_TransportUnicastQosPolicy"),
            compare(&Q::user_data, &DDS_UserDataQosPolicy_equals, "DDS_UserDataQosPolicy"),
            compare(&Q::representation, &DDS_DataRepresentationQosPolicy_equals, "DDS_DataRepresentationQosPolicy"));
}

// Reports differences. Callers that expect records to differ should use
// DDS_DataReaderQos_equals_w_params with report false.
DDS_Boolean DDS_DataReaderQos_equals(const struct DDS_DataReaderQos *left, const struct DDS_DataReaderQos *right)
{
    return DDS_DataReaderQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// Returns nothing, so a caller learns of a failure from the log alone. Members that a topic does
// not have, such as time_based_filter, keep what self held, which is why self must already be a
// valid record.
void DDS_DataReaderQos_copy_from_topic_qosI(struct DDS_DataReaderQos *self, const struct DDS_TopicQos *topic_qos)
{
    if (self == nullptr || topic_qos == nullptr) {
        // When both pointers are null the message names self, as it is tested first.
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_qos");
        return;
    }
    copyTopicLevel(self, topic_qos);
    // Representation and durability are copied apart from copyTopicLevel and can each fail. A
    // failure is logged and the next copy still runs, so self may end with the topic's durability
    // but not its representation.
    if (DDS_DataRepresentationQosPolicy_copy_from_topic_qos(&self->representation, &topic_qos->representation,
                                                            DDS_BOOLEAN_FALSE) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "representation");
    }
    if (DDS_DurabilityQosPolicy_copy(&self->durability, &topic_qos->durability) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n", "durability");
    }
}

// Hands out the marker as an untyped pointer, meant for comparing addresses or passing on as a
// base.
const void *DDS_DataReaderQos_get_print_all_sentinelI(void)
{
    return DDS_DATAREADER_QOS_PRINT_ALL;
}

// Has no return code, unlike the text functions below, and does not pass __func__ on. The order of
// arguments differs from theirs too: base comes before the name and context here, but after the
// buffer and size there.
void DDS_DataReaderQos_save(const struct DDS_DataReaderQos *self, const struct DDS_DataReaderQos *base,
                            const char *name, struct VOXXMLSaveContext *context,
                            const struct DDS_QosPrintFormat *format)
{
    redevadi::entity_qos::save<DataReaderQosRecord>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_DataReaderQos_to_string_w_params(const struct DDS_DataReaderQos *self, char *buffer,
                                                      DDS_UnsignedLong *size, const struct DDS_DataReaderQos *base,
                                                      const struct DDS_QosPrintFormat *format)
{
    return redevadi::entity_qos::toStringWithParams<DataReaderQosRecord>(__func__, self, buffer, size, base, format);
}

// Takes neither a base nor a format; the template settles both. Use
// DDS_DataReaderQos_to_string_w_params to choose them.
DDS_ReturnCode_t DDS_DataReaderQos_to_string(const struct DDS_DataReaderQos *self, char *buffer,
                                             DDS_UnsignedLong *size)
{
    return redevadi::entity_qos::toString<DataReaderQosRecord>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_DataReaderQos_print(const struct DDS_DataReaderQos *self)
{
    return redevadi::entity_qos::print<DataReaderQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_DataReaderQos_log(const struct DDS_DataReaderQos *self)
{
    return redevadi::entity_qos::log<DataReaderQosRecord>(__func__, self);
}

}  // extern "C"
