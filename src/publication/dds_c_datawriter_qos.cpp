/* The data writer's QoS record: initial and factory-default values, deep copy, equality, the
 * topic-level policies taken from a topic QoS, the support check and its XML and text forms. The
 * consistency rules are in dds_c_datawriter_qos_consistency.cpp. */
#include "redevadi/publication/dds_c_datawriter_qos.h"

#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_endpoint_qos_record.hpp"

namespace {

using redevadi::entity_qos::baseOf;
using namespace redevadi::endpoint_qos;

// Gives the log calls and the copy and equality helpers of this code one submodule to report
// under. The record below repeats the constant as a member, because the shared templates reach it
// through their type argument.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// The property name and the value that together select the durable history handled in
// DDS_DataWriterQos_is_supportedI. Both are compared as exact text, so a changed letter would
// switch the check off without any error.
constexpr const char *kHistoryPluginProperty = "dds.data_writer.history.plugin_name";
constexpr const char *kDurableHistoryPlugin = "dds.data_writer.history.odbc_plugin.builtin";

// Builds the value of both exported constants. Shared helpers fill the common policies first and
// the writer's own values are then laid over them. The result is returned by value and is meant to
// stay unchanged for the life of the program.
DDS_DataWriterQos makeInitial()
{
    // The empty braces zero every member first, so a field that no later line sets holds zero or
    // null and not garbage.
    DDS_DataWriterQos qos {};
    // Runs before the single assignments below so that they have the last word. Moved to the end,
    // it could put back common values over the writer's own, such as the reliability kind.
    initializeTopicLevel(&qos);
    initializeLists(&qos, &qos.publication_name);
    DDS_DurabilityServiceQosPolicy_get_default(&qos.durability_service);
    // Writers offer reliable delivery unless told otherwise.
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Zero seconds and 100000000 nanoseconds, which is 0.1 second.
    qos.destination_order.source_timestamp_tolerance = {0, 100000000};
    qos.lifespan.duration = DDS_DURATION_INFINITE;
    DDS_OwnershipStrengthQosPolicy_get_default(&qos.ownership_strength);
    // Unregistering an instance does not also dispose it by default. The two infinite delays that
    // follow mean that neither unregistered nor disposed instances are purged merely because time
    // has passed.
    qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
    qos.writer_data_lifecycle.autopurge_unregistered_instances_delay = DDS_DURATION_INFINITE;
    qos.writer_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_INFINITE;
    DDS_DataWriterResourceLimitsQosPolicy_get_default(&qos.writer_resource_limits);
    DDS_DataWriterProtocolQosPolicy_get_default(&qos.protocol);
    // Synchronous, and neither a flow controller nor a channel filter named: the names come with
    // the factory default (and with every record's initialize), not with this static record.
    qos.publish_mode.kind = DDS_SYNCHRONOUS_PUBLISH_MODE_QOS;
    // Null and not a string, so this static record owns no name that someone would have to free.
    // Code reading the constant directly must expect null here and in multi_channel.filter_name.
    qos.publish_mode.flow_controller_name = nullptr;
    qos.publish_mode.priority = DDS_PUBLICATION_PRIORITY_UNDEFINED;
    DDS_ServiceQosPolicy_get_default(&qos.service);
    DDS_BatchQosPolicy_get_default(&qos.batch);
    // An empty sequence with no storage behind it. is_supportedI reads a length of 0 as "no
    // multi-channel".
    qos.multi_channel.channels = DDS_ChannelSettingsSeq DDS_SEQUENCE_INITIALIZER;
    qos.multi_channel.filter_name = nullptr;
    DDS_TopicQueryDispatchQosPolicy_initialize(&qos.topic_query_dispatch);
    // The one transfer-mode field given a value other than zero. The policy has no initialize call
    // here, so a field added to it would start at zero unless it is set beside this one.
    qos.transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_TRUE;
    DDS_TypeSupportQosPolicy_get_default(&qos.type_support);
    return qos;
}

// Tells the shared templates in endpoint_qos and entity_qos what is particular to the writer: its
// type, its texts and the handling of its own policies. Its members are static and it is never
// instantiated; it is passed as a template argument and resolved at compile time. Another endpoint
// kind could supply a record of the same shape. The templates look members up by name, so renaming
// one here breaks the build and not the behaviour.
struct DataWriterQosRecord {
    using Qos = DDS_DataWriterQos;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
    // The element name for the XML form of the record. The texts after it are type names and
    // failure messages, so changing them affects output and logs but not stored values.
    static constexpr const char *kElement = "datawriter_qos";
    static constexpr const char *kTypeName = "DDS_DataWriterQos";
    static constexpr const char *kSaveFailure = "Failed to save DDS_DataWriterQos";
    static constexpr const char *kStringFailure = "Failed to obtain string for DDS_DataWriterQos object";
    static constexpr const char *kDefaultName = "DDS_DataWriterQos defaultQos";
    static const void *printAll() { return DDS_DATAWRITER_QOS_PRINT_ALL; }
    // Calls the public function, which itself runs endpoint_qos::initialize with this record. That
    // template must therefore use initializeOwn and never this member, or the two would call each
    // other without end. The same holds for finalize below.
    static DDS_ReturnCode_t initialize(Qos *qos) { return DDS_DataWriterQos_initialize(qos); }
    static DDS_ReturnCode_t finalize(Qos *qos) { return DDS_DataWriterQos_finalize(qos); }
    // Passes false for report, unlike DDS_DataWriterQos_equals, for callers that want the answer
    // without asking for a report of the differences.
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)
    {
        return DDS_DataWriterQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE);
    }
    // Two overloads for one member: the pointer form serves code that only reads the record, the
    // reference form code that changes it. They must name the same member, or reading and writing
    // would go to different policies.
    static const DDS_EntityNameQosPolicy *name(const Qos *qos) { return &qos->publication_name; }
    static DDS_EntityNameQosPolicy &name(Qos &qos) { return qos.publication_name; }
    static const Qos &defaults() { return DDS_DATAWRITER_QOS_DEFAULT; }
    // Covers the two policies that makeInitial leaves with null names. A record prepared here gets
    // them from the policies' own initialize functions, which is why a record should be
    // initialized and not just copied bytewise from the constant.
    static void initializeOwn(Qos *qos)
    {
        DDS_PublishModeQosPolicy_initialize(&qos->publish_mode);
        DDS_MultiChannelQosPolicy_initialize(&qos->multi_channel);
    }
    // The mirror of initializeOwn. A policy added to one needs adding to the other, or its storage
    // would leak or be released without having been set up.
    static void finalizeOwn(Qos *qos)
    {
        DDS_PublishModeQosPolicy_finalize(&qos->publish_mode);
        DDS_MultiChannelQosPolicy_finalize(&qos->multi_channel);
    }
    // Sets the factory default of the same two policies. Unlike initializeOwn, it goes through
    // their get_default functions.
    static void defaultOwn(Qos *qos)
    {
        DDS_MultiChannelQosPolicy_get_default(&qos->multi_channel);
        DDS_PublishModeQosPolicy_get_default(&qos->publish_mode);
    }
    // The writer has its own default representation, so the shared code asks the record for it.
    // The result is passed on as success or failure, and kRepresentationDefault supplies the text
    // that goes with it.
    static bool representationDefault(DDS_DataRepresentationQosPolicy *representation)
    {
        return DDS_DataRepresentationQosPolicy_get_writer_default(representation);
    }
    static constexpr const char *kRepresentationDefault = "writer default data representation";
    // Writes the policies one after another, and the order of the calls is the order of the
    // elements in the output. Each call receives the policy together with its counterpart in base,
    // so that a save can be limited to what differs. A policy added to the record needs a call
    // here, or it will be missing from the XML and text forms without any error.
    static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *format,
                            VOXXMLSaveContext *context)
    {
        // Passed on only to the policies whose save function takes it: reliability,
        // writer_resource_limits and protocol.
        const DDS_Boolean printPrivate = format->print_private;
        DDS_DurabilityQosPolicy_save(&self->durability, baseOf(self, base, &self->durability), context);
        DDS_DurabilityServiceQosPolicy_save(&self->durability_service, baseOf(self, base, &self->durability_service),
                                            context);
        DDS_DeadlineQosPolicy_save(&self->deadline, baseOf(self, base, &self->deadline), context);
        // This save function takes the element name as an argument, as those for
        // writer_data_lifecycle, unicast, publish_mode and publication_name do. A mistyped name
        // would compile and only show up in the output.
        DDS_LatencyBudgetQosPolicy_save("latency_budget", &self->latency_budget,
                                        baseOf(self, base, &self->latency_budget), DDS_BOOLEAN_FALSE, context);
        DDS_LivelinessQosPolicy_save(&self->liveliness, baseOf(self, base, &self->liveliness), context);
        DDS_ReliabilityQosPolicy_save(&self->reliability, baseOf(self, base, &self->reliability), printPrivate,
                                      context);
        DDS_DestinationOrderQosPolicy_save(&self->destination_order, baseOf(self, base, &self->destination_order),
                                           context);
        DDS_HistoryQosPolicy_save(&self->history, baseOf(self, base, &self->history), context);
        DDS_ResourceLimitsQosPolicy_save(&self->resource_limits, baseOf(self, base, &self->resource_limits), context);
        DDS_TransportPriorityQosPolicy_save(&self->transport_priority, baseOf(self, base, &self->transport_priority),
                                            context);
        DDS_LifespanQosPolicy_save(&self->lifespan, baseOf(self, base, &self->lifespan), context);
        DDS_UserDataQosPolicy_save(&self->user_data, baseOf(self, base, &self->user_data), context);
        DDS_OwnershipQosPolicy_save(&self->ownership, baseOf(self, base, &self->ownership), context);
        DDS_OwnershipStrengthQosPolicy_save(&self->ownership_strength, baseOf(self, base, &self->ownership_strength),
                                            context);
        DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", &self->writer_data_lifecycle,
                                              baseOf(self, base, &self->writer_data_lifecycle), context);
        DDS_DataRepresentationQosPolicy_save(&self->representation, baseOf(self, base, &self->representation),
                                             context);
        DDS_DataTagQosPolicy_save(&self->data_tags, baseOf(self, base, &self->data_tags), context);
        DDS_DataWriterResourceLimitsQosPolicy_save(&self->writer_resource_limits,
                                                   baseOf(self, base, &self->writer_resource_limits), printPrivate,
                                                   context);
        DDS_DataWriterProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol), printPrivate,
                                             context);
        DDS_TransportSelectionQosPolicy_save(&self->transport_selection,
                                             baseOf(self, base, &self->transport_selection), context);
        // The member and its element are both called "unicast", although the policy's type is the
        // transport unicast one.
        DDS_TransportUnicastQosPolicy_save("unicast", &self->unicast, baseOf(self, base, &self->unicast), context);
        DDS_TransportEncapsulationQosPolicy_save(&self->encapsulation, baseOf(self, base, &self->encapsulation),
                                                 context);
        DDS_PublishModeQosPolicy_save("publish_mode", &self->publish_mode, baseOf(self, base, &self->publish_mode),
                                      DDS_BOOLEAN_FALSE, context);
        DDS_PropertyQosPolicy_save(&self->property, baseOf(self, base, &self->property), context);
        DDS_ServiceQosPolicy_save(&self->service, baseOf(self, base, &self->service), DDS_BOOLEAN_FALSE, context);
        DDS_BatchQosPolicy_save(&self->batch, baseOf(self, base, &self->batch), context);
        DDS_MultiChannelQosPolicy_save(&self->multi_channel, baseOf(self, base, &self->multi_channel), context);
        DDS_AvailabilityQosPolicy_save(&self->availability, baseOf(self, base, &self->availability), context);
        DDS_EntityNameQosPolicy_save("publication_name", &self->publication_name,
                                     baseOf(self, base, &self->publication_name), context);
        DDS_TopicQueryDispatchQosPolicy_save(&self->topic_query_dispatch,
                                             baseOf(self, base, &self->topic_query_dispatch), context);
        // The transfer mode takes no part in equality, so it is written only without a base.
        if (base == nullptr) {
            // Passes a null base because this line runs only when there is none. Consequently a
            // difference in transfer mode alone does not show up in output made against a base.
            DDS_DataWriterTransferModeQosPolicy_save(&self->transfer_mode, nullptr, context);
        }
        DDS_TypeSupportQosPolicy_save(&self->type_support, baseOf(self, base, &self->type_support), context);
    }
};

}  // namespace

extern "C" {

// Filled by calling makeInitial at start-up and not by a constant expression. Code that runs
// during the static initialization of another source file should not count on its values being
// there yet.
const struct DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT = makeInitial();
// Holds the same values as DDS_DATAWRITER_QOS_DEFAULT, so comparing contents cannot tell the two
// apart. They are separate objects, and only the address shows which one a caller passed.
const struct DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS = makeInitial();
// An untyped pointer holding the address of the default record. It is therefore equal to
// &DDS_DATAWRITER_QOS_DEFAULT, and code comparing pointers cannot distinguish the two. It needs
// only an address, not the record's contents.
const void *const DDS_DATAWRITER_QOS_PRINT_ALL = &DDS_DATAWRITER_QOS_DEFAULT;

DDS_ReturnCode_t DDS_DataWriterQos_initialize(struct DDS_DataWriterQos *self)
{
    // The shared template does the work and takes the writer's own policies from the record.
    // __func__ is passed along so that errors are reported under this function's name and not
    // under the template's.
    return redevadi::endpoint_qos::initialize<DataWriterQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_DataWriterQos_finalize(struct DDS_DataWriterQos *self)
{
    // Releases what the record owns, including the publish mode and multi-channel policies through
    // finalizeOwn. It must not be used on the exported constants, which are shared by the whole
    // program.
    return redevadi::endpoint_qos::finalize<DataWriterQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(struct DDS_DataWriterQos *self)
{
    // Differs from initialize in that the writer's own policies come from defaultOwn and the
    // representation from representationDefault, both supplied by the record.
    return redevadi::endpoint_qos::getDefault<DataWriterQosRecord>(__func__, self);
}

// Copies member by member instead of assigning the whole structure, since some policies own
// strings or sequences. Plain assignment of those would leave two records pointing at the same
// storage, and finalizing both would release it twice. The target should already be initialized,
// because the deep copies write into policies that exist.
DDS_ReturnCode_t DDS_DataWriterQos_copy(struct DDS_DataWriterQos *out, const struct DDS_DataWriterQos *in)
{
    using Q = DDS_DataWriterQos;
    // An entry with assign copies a policy by value. An entry with deep names the policy's own
    // copy function and a text to identify it if that copy fails. A policy that gains a pointer or
    // a sequence has to move from assign to deep, and a new policy needs an entry here or its
    // value is silently lost in the copy.
    return copyInOrder(__func__, kSubmodule, out, in,
            deep(&Q::durability, &DDS_DurabilityQosPolicy_copy, "durability"),
            assign(&Q::durability_service),
            assign(&Q::deadline),
            assign(&Q::latency_budget),
            assign(&Q::liveliness),
            assign(&Q::reliability),
            assign(&Q::destination_order),
            assign(&Q::history),
            assign(&Q::resource_limits),
            assign(&Q::transport_priority),
            assign(&Q::lifespan),
            assign(&Q::ownership),
            assign(&Q::ownership_strength),
            assign(&Q::writer_data_lifecycle),
            assign(&Q::writer_resource_limits),
            assign(&Q::protocol),
            deep(&Q::user_data, &DDS_UserDataQosPolicy_copy, "user_data"),
            deep(&Q::transport_selection, &DDS_TransportSelectionQosPolicy_copy, "transport_selection"),
            deep(&Q::unicast, &DDS_TransportUnicastQosPolicy_copy, "unicast"),
            deep(&Q::encapsulation, &DDS_TransportEncapsulationQosPolicy_copy, "encapsulation"),
            deep(&Q::publish_mode, &DDS_PublishModeQosPolicy_copy, "Publish publish_mode"),
            deep(&Q::property, &DDS_PropertyQosPolicy_copy, "property"),
            deep(&Q::data_tags, &DDS_DataTags_copy, "data_tags"),
            assign(&Q::type_support),
            assign(&Q::service),
            assign(&Q::batch),
            deep(&Q::multi_channel, &DDS_MultiChannelQosPolicy_copy, "multi_channel"),
            deep(&Q::availability, &DDS_AvailabilityQosPolicy_copy, "availability"),
            deep(&Q::publication_name, &DDS_EntityNameQosPolicy_copy, "publication_name"),
            deep(&Q::topic_query_dispatch, &DDS_TopicQueryDispatchQosPolicy_copy, "topic_query_dispatch"),
            deep(&Q::representation, &DDS_DataRepresentationQosPolicy_copy, "representation"),
            assign(&Q::transfer_mode));
}

// The table pairs each compared policy with its own equality function and the name used when a
// difference is reported. report decides whether differences should be reported:
// DDS_DataWriterQos_equals asks for it, equalsQuiet does not.
DDS_Boolean DDS_DataWriterQos_equals_w_params(const struct DDS_DataWriterQos *left,
                                              const struct DDS_DataWriterQos *right, DDS_Boolean report)
{
    using Q = DDS_DataWriterQos;
    // transfer_mode has no entry, so two records that differ only there count as equal. If one is
    // ever added, the condition around the transfer mode in saveMembers has to change with it,
    // since that rests on this omission.
    return equalsInOrder(__func__, kSubmodule, left, right, report,
            compare(&Q::availability, &DDS_AvailabilityQosPolicy_equals, "DDS_AvailabilityQosPolicy"),
            compare(&Q::batch, &DDS_BatchQosPolicy_equals, "DDS_BatchQosPolicy"),
            compare(&Q::deadline, &DDS_DeadlineQosPolicy_equals, "DDS_DeadlineQosPolicy"),
            compare(&Q::destination_order, &DDS_DestinationOrderQosPolicy_equals, "DestinationOrderQosPolicy"),
            compare(&Q::durability, &DDS_DurabilityQosPolicy_equals, "DDS_DurabilityQosPolicy"),
            compare(&Q::durability_service, &DDS_DurabilityServiceQosPolicy_equals, "DDS_DurabilityServiceQosPolicy"),
            compare(&Q::encapsulation, &DDS_TransportEncapsulationQosPolicy_equals,
                    "DDS_TransportEncapsulationQosPolicy"),
            compare(&Q::history, &DDS_HistoryQosPolicy_equals, "DDS_HistoryQosPolicy"),
            compare(&Q::latency_budget, &DDS_LatencyBudgetQosPolicy_equalI, "DDS_LatencyBudgetQosPolicy"),
            compare(&Q::lifespan, &DDS_LifespanQosPolicy_equals, "DDS_LifespanQosPolicy"),
            compare(&Q::liveliness, &DDS_LivelinessQosPolicy_equals, "DDS_LivelinessQosPolicy"),
            compare(&Q::multi_channel, &DDS_MultiChannelQosPolicy_equals, "DDS_MultiChannelQosPolicy"),
            compare(&Q::ownership, &DDS_OwnershipQosPolicy_equals, "DDS_OwnershipQosPolicy"),
            compare(&Q::ownership_strength, &DDS_OwnershipStrengthQosPolicy_equals, "DDS_OwnershipStrengthQosPolicy"),
            compare(&Q::property, propertiesEqual, "DDS_PropertyQosPolicy"),
            // A difference in the data tags is logged as an error of its own.
            compare(&Q::data_tags, &DDS_DataTagQosPolicy_equals, "data_tags", true),
            compare(&Q::protocol, &DDS_DataWriterProtocolQosPolicy_equals, "DDS_DataWriterProtocolQosPolicy"),
            compare(&Q::publication_name, &DDS_EntityNameQosPolicy_equals, "DDS_EntityNameQosPolicy"),
            compare(&Q::publish_mode, &DDS_PublishModeQosPolicy_equals, "DDS_PublishModeQosPolicy"),
            compare(&Q::reliability, &DDS_ReliabilityQosPolicy_equals, "DDS_ReliabilityQosPolicy"),
            compare(&Q::resource_limits, &DDS_ResourceLimitsQosPolicy_equals, "DDS_ResourceLimitsQosPolicy"),
            compare(&Q::service, &DDS_ServiceQosPolicy_equals, "DDS_ServiceQosPolicy"),
            compare(&Q::transport_priority, &DDS_TransportPriorityQosPolicy_equals, "DDS_TransportPriorityQosPolicy"),
            compare(&Q::transport_selection, &DDS_TransportSelectionQosPolicy_equals,
                    "DDS_TransportSelectionQosPolicy"),
            compare(&Q::type_support, &DDS_TypeSupportQosPolicy_equals, "DDS_TypeSupportQosPolicy"),
            compare(&Q::unicast, &DDS_TransportUnicastQosPolicy_equals, "DDS_TransportUnicastQosPolicy"),
            compare(&Q::user_data, &DDS_UserDataQosPolicy_equals, "DDS_UserDataQosPolicy"),
            compare(&Q::writer_data_lifecycle, &DDS_WriterDataLifecycleQosPolicy_equals,
                    "DDS_WriterDataLifecycleQosPolicy"),
            compare(&Q::writer_resource_limits, &DDS_DataWriterResourceLimitsQosPolicy_equals,
                    "DDS_DataWriterResourceLimitsQosPolicy"),
            compare(&Q::topic_query_dispatch, &DDS_TopicQueryDispatchQosPolicy_equals,
                    "DDS_TopicQueryDispatchQosPolicy"),
            compare(&Q::representation, &DDS_DataRepresentationQosPolicy_equals, "DDS_DataRepresentationQosPolicy"));
}

DDS_Boolean DDS_DataWriterQos_equals(const struct DDS_DataWriterQos *left, const struct DDS_DataWriterQos *right)
{
    // Asks for differences to be reported. Code that expects differences and does not want them in
    // the log should call the variant above with false.
    return DDS_DataWriterQos_equals_w_params(left, right, DDS_BOOLEAN_TRUE);
}

// Overwrites the policies that a topic and a writer have in common and leaves the writer's own,
// such as batch and publish_mode, as they were. It returns nothing, so failures show only in the
// log. Both records must be initialized.
void DDS_DataWriterQos_copy_from_topic_qosI(struct DDS_DataWriterQos *self, const struct DDS_TopicQos *topic_qos)
{
    if (self == nullptr || topic_qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_qos");
        return;
    }
    // Copies the common policies in one step. The ones handled singly below need a separate step:
    // durability_service and lifespan are assigned here, while representation and durability have
    // copy functions that can fail.
    copyTopicLevel(self, topic_qos);
    self->durability_service = topic_qos->durability_service;
    self->lifespan = topic_qos->lifespan;
    // The length test stands in the else branch, so the list is shortened only after a successful
    // copy. A failure is logged and the function goes on to durability, which means one failed
    // policy does not hold back the other.
    if (DDS_DataRepresentationQosPolicy_copy_from_topic_qos(&self->representation, &topic_qos->representation,
                                                            DDS_BOOLEAN_TRUE) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "representation");
    } else if (DDS_DataRepresentationIdSeq_get_length(&self->representation.value) > 1) {
        // A writer publishes in one representation: the topic's first choice.
        const DDS_DataRepresentationId_t first = *DDS_DataRepresentationIdSeq_get_reference(
                &self->representation.value, 0);
        // first was taken by value beforehand because this call rewrites the very sequence it came
        // from; a reference into it could go stale. For example, a topic list of {2, 0} has length
        // 2, so first is 2 and the writer ends with {2}. A list of one entry or none is left as
        // copied.
        DDS_DataRepresentationQosPolicy_setOneElement(&self->representation, first);
    }
    // Needs the policy's copy function and not an assignment, as in DDS_DataWriterQos_copy. After
    // a failure the function still returns normally, so the caller cannot tell from the call
    // itself.
    if (DDS_DurabilityQosPolicy_copy(&self->durability, &topic_qos->durability) == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n", "durability");
    }
}

// Refuses combinations that the durable history plugin does not support. The test looks only at
// this one plugin, so TRUE does not mean that the record is consistent in other respects.
DDS_Boolean DDS_DataWriterQos_is_supportedI(const struct DDS_DataWriterQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The casts here and below drop const only because the helpers take non-const pointers.
    // Nothing in this function changes the record.
    const DDS_Property_t *plugin = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&self->property), kHistoryPluginProperty);
    // No property, a property without a value and a different plugin name all mean that the
    // restrictions do not apply. The null test on value has to come before strcmp, which must not
    // be given a null pointer.
    if (plugin == nullptr || plugin->value == nullptr || std::strcmp(plugin->value, kDurableHistoryPlugin) != 0) {
        return DDS_BOOLEAN_TRUE;
    }
    // Batching is examined before the channels, so a record using both is refused with the batch
    // message only.
    if (self->batch.enable) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED_s, "durable writer history and batch");
        return DDS_BOOLEAN_FALSE;
    }
    // A single channel is enough to refuse the record. The default record has an empty list and
    // passes.
    if (DDS_ChannelSettingsSeq_get_length(const_cast<DDS_ChannelSettingsSeq *>(&self->multi_channel.channels)) > 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED_s, "durable writer history and multi-channel");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Gives access to the marker through a function. The value is the same address that
// DDS_DATAWRITER_QOS_PRINT_ALL holds, so either can be used for comparison.
const void *DDS_DataWriterQos_get_print_all_sentinelI(void)
{
    return DDS_DATAWRITER_QOS_PRINT_ALL;
}

void DDS_DataWriterQos_save(const struct DDS_DataWriterQos *self, const struct DDS_DataWriterQos *base,
                            const char *name, struct VOXXMLSaveContext *context,
                            const struct DDS_QosPrintFormat *format)
{
    // The shared code handles what surrounds the policies and gets the policies themselves from
    // saveMembers. With a null base the transfer mode is written as well.
    redevadi::entity_qos::save<DataWriterQosRecord>(self, base, name, context, format);
}

DDS_ReturnCode_t DDS_DataWriterQos_to_string_w_params(const struct DDS_DataWriterQos *self, char *buffer,
                                                      DDS_UnsignedLong *size, const struct DDS_DataWriterQos *base,
                                                      const struct DDS_QosPrintFormat *format)
{
    // Passes the caller's base and format on unchanged. The text is built from the same record
    // description as the XML form, so a policy missing from saveMembers is missing from the string
    // too.
    return redevadi::entity_qos::toStringWithParams<DataWriterQosRecord>(__func__, self, buffer, size, base, format);
}

DDS_ReturnCode_t DDS_DataWriterQos_to_string(const struct DDS_DataWriterQos *self, char *buffer,
                                             DDS_UnsignedLong *size)
{
    // The short form takes neither a base nor a format, so the shared code settles both. The
    // record supplies what is particular to the writer, including defaults() and the failure
    // texts.
    return redevadi::entity_qos::toString<DataWriterQosRecord>(__func__, self, buffer, size);
}

DDS_ReturnCode_t DDS_DataWriterQos_print(const struct DDS_DataWriterQos *self)
{
    // Takes no buffer from the caller, unlike the string functions above. A failure comes back as
    // a return code.
    return redevadi::entity_qos::print<DataWriterQosRecord>(__func__, self);
}

DDS_ReturnCode_t DDS_DataWriterQos_log(const struct DDS_DataWriterQos *self)
{
    // Separate from print in the shared code, but driven by the same record, so both describe the
    // same set of policies.
    return redevadi::entity_qos::log<DataWriterQosRecord>(__func__, self);
}

}  // extern "C"
