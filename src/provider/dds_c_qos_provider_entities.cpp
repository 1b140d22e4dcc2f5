// The topic, publisher, subscriber, data writer and data reader QoS of XML QoS documents: the
// conversion of a resolved QoS element into each entity's QoS record, and the provider's getters
// built on it (the factory's getters, in src/domain, ask these). An element starts from its kind's
// defaults (the payload of an element of kind K holds K's defaults where the document says
// nothing), so every policy of the record is taken from it.
#include <utility>

#include "common/dds_log.h"
#include "domain/dds_c_endpoint_qos_record.hpp"
#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace {

// The policies of a payload over a record that holds the kind's built-in default. Each returns
// the name of the policy that could not be copied, or nullptr.
const char *fill(DDS_TopicQos *qos, const DDS_XMLQosPayload *from)
{
    // Sets the policies that topics, writers and readers have in common; the writer and reader
    // overloads make the same call. No result is checked here, so a policy whose copy can fail
    // needs its own checked copy, as durability has below.
    redevadi::endpoint_qos::copyTopicLevel(qos, from);
    // Plain assignment copies only the struct's own members. A policy that owns strings or
    // sequences has to go through its _copy function instead, or the record and the payload would
    // point at the same memory and both would finalize it.
    qos->durability_service = from->durability_service;
    qos->lifespan = from->lifespan;
    // The payload keeps a separate protocol policy for each kind, so each overload must name its
    // own: topic_protocol here, datawriter_protocol for a writer.
    qos->protocol = from->topic_protocol;
    // Returns at the first copy that fails and leaves the record partly filled. That does not
    // reach the caller, because fromPayload passes a scratch record and drops it on failure.
    if (DDS_DurabilityQosPolicy_copy(&qos->durability, &from->durability) == nullptr) {
        return "durability";
    }
    if (DDS_TopicDataQosPolicy_copy(&qos->topic_data, &from->topic_data) == nullptr) {
        return "topic_data";
    }
    if (DDS_DataRepresentationQosPolicy_copy(&qos->representation, &from->representation) == nullptr) {
        return "representation";
    }
    return nullptr;
}

// Publishers and subscribers take no topic-level policies, so copyTopicLevel is not called for
// them. The policies set here are the ones a group of endpoints has, such as presentation and
// partition.
const char *fill(DDS_PublisherQos *qos, const DDS_XMLQosPayload *from)
{
    qos->presentation = from->presentation;
    qos->entity_factory = from->entity_factory;
    qos->exclusive_area = from->exclusive_area;
    qos->protocol = from->publisher_protocol;
    if (DDS_PartitionQosPolicy_copy(&qos->partition, &from->partition) == nullptr) {
        return "partition";
    }
    if (DDS_GroupDataQosPolicy_copy(&qos->group_data, &from->group_data) == nullptr) {
        return "group_data";
    }
    if (DDS_AsynchronousPublisherQosPolicy_copy(&qos->asynchronous_publisher, &from->asynchronous_publisher) ==
        nullptr) {
        return "asynchronous_publisher";
    }
    // The payload has one entity_name for all kinds, while the records name the field differently:
    // publisher_name here, then subscriber_name, publication_name and subscription_name. The
    // string returned on failure is the record's field name, not the payload's.
    if (DDS_EntityNameQosPolicy_copy(&qos->publisher_name, &from->entity_name) == nullptr) {
        return "publisher_name";
    }
    return nullptr;
}

// Follows the publisher overload except that it has no asynchronous_publisher and takes
// subscriber_protocol. A policy added to both kinds has to be added in both places.
const char *fill(DDS_SubscriberQos *qos, const DDS_XMLQosPayload *from)
{
    qos->presentation = from->presentation;
    qos->entity_factory = from->entity_factory;
    qos->exclusive_area = from->exclusive_area;
    qos->protocol = from->subscriber_protocol;
    if (DDS_PartitionQosPolicy_copy(&qos->partition, &from->partition) == nullptr) {
        return "partition";
    }
    if (DDS_GroupDataQosPolicy_copy(&qos->group_data, &from->group_data) == nullptr) {
        return "group_data";
    }
    if (DDS_EntityNameQosPolicy_copy(&qos->subscriber_name, &from->entity_name) == nullptr) {
        return "subscriber_name";
    }
    return nullptr;
}

// Assigns the plain policies first, then runs the copies that can fail through a table instead of
// a chain of ifs.
const char *fill(DDS_DataWriterQos *qos, const DDS_XMLQosPayload *from)
{
    redevadi::endpoint_qos::copyTopicLevel(qos, from);
    qos->durability_service = from->durability_service;
    qos->lifespan = from->lifespan;
    qos->ownership_strength = from->ownership_strength;
    qos->writer_data_lifecycle = from->writer_data_lifecycle;
    qos->writer_resource_limits = from->writer_resource_limits;
    qos->protocol = from->datawriter_protocol;
    qos->service = from->service;
    qos->batch = from->batch;
    qos->transfer_mode = from->transfer_mode;
    qos->type_support = from->type_support;
    // Building the table performs the copies: each initializer runs in list order, and a failed
    // one does not stop those after it. If user_data and property both fail, property is still
    // attempted, and the loop below returns "user_data" because it stands earlier. A new policy
    // with a _copy function needs one more row here.
    const std::pair<bool, const char *> copies[] = {
            {DDS_DurabilityQosPolicy_copy(&qos->durability, &from->durability) != nullptr, "durability"},
            {DDS_UserDataQosPolicy_copy(&qos->user_data, &from->user_data) != nullptr, "user_data"},
            {DDS_DataRepresentationQosPolicy_copy(&qos->representation, &from->representation) != nullptr,
             "representation"},
            {DDS_DataTags_copy(&qos->data_tags, &from->data_tags) != nullptr, "data_tags"},
            {DDS_TransportSelectionQosPolicy_copy(&qos->transport_selection, &from->transport_selection) != nullptr,
             "transport_selection"},
            {DDS_TransportUnicastQosPolicy_copy(&qos->unicast, &from->unicast) != nullptr, "unicast"},
            {DDS_TransportEncapsulationQosPolicy_copy(&qos->encapsulation, &from->encapsulation) != nullptr,
             "encapsulation"},
            {DDS_PublishModeQosPolicy_copy(&qos->publish_mode, &from->publish_mode) != nullptr, "publish_mode"},
            {DDS_PropertyQosPolicy_copy(&qos->property, &from->property) != nullptr, "property"},
            {DDS_MultiChannelQosPolicy_copy(&qos->multi_channel, &from->multi_channel) != nullptr, "multi_channel"},
            {DDS_AvailabilityQosPolicy_copy(&qos->availability, &from->availability) != nullptr, "availability"},
            {DDS_EntityNameQosPolicy_copy(&qos->publication_name, &from->entity_name) != nullptr, "publication_name"},
            {DDS_TopicQueryDispatchQosPolicy_copy(&qos->topic_query_dispatch, &from->topic_query_dispatch) != nullptr,
             "topic_query_dispatch"},
    };
    // Only looks up results that are already stored. The name returned is a string literal, so it
    // stays valid after the table goes out of scope.
    for (const auto &copy : copies) {
        if (!copy.first) {
            return copy.second;
        }
    }
    return nullptr;
}

// Overload for readers. It shares most rows with the writer's table but has multicast, and lacks
// publish_mode, multi_channel and topic_query_dispatch, so the two tables must be kept up
// separately.
const char *fill(DDS_DataReaderQos *qos, const DDS_XMLQosPayload *from)
{
    redevadi::endpoint_qos::copyTopicLevel(qos, from);
    qos->time_based_filter = from->time_based_filter;
    qos->reader_data_lifecycle = from->reader_data_lifecycle;
    qos->type_consistency = from->type_consistency;
    qos->reader_resource_limits = from->reader_resource_limits;
    qos->protocol = from->datareader_protocol;
    qos->service = from->service;
    qos->type_support = from->type_support;
    // As for the writer, all copies run while the table is built, and the first failed row in list
    // order gives the name that is logged.
    const std::pair<bool, const char *> copies[] = {
            {DDS_DurabilityQosPolicy_copy(&qos->durability, &from->durability) != nullptr, "durability"},
            {DDS_UserDataQosPolicy_copy(&qos->user_data, &from->user_data) != nullptr, "user_data"},
            {DDS_DataRepresentationQosPolicy_copy(&qos->representation, &from->representation) != nullptr,
             "representation"},
            {DDS_DataTags_copy(&qos->data_tags, &from->data_tags) != nullptr, "data_tags"},
            {DDS_TransportSelectionQosPolicy_copy(&qos->transport_selection, &from->transport_selection) != nullptr,
             "transport_selection"},
            {DDS_TransportUnicastQosPolicy_copy(&qos->unicast, &from->unicast) != nullptr, "unicast"},
            {DDS_TransportMulticastQosPolicy_copy(&qos->multicast, &from->multicast) != nullptr, "multicast"},
            {DDS_TransportEncapsulationQosPolicy_copy(&qos->encapsulation, &from->encapsulation) != nullptr,
             "encapsulation"},
            {DDS_PropertyQosPolicy_copy(&qos->property, &from->property) != nullptr, "property"},
            {DDS_AvailabilityQosPolicy_copy(&qos->availability, &from->availability) != nullptr, "availability"},
            {DDS_EntityNameQosPolicy_copy(&qos->subscription_name, &from->entity_name) != nullptr,
             "subscription_name"},
    };
    // A null result means that every row succeeded; fromPayload treats any non-null name as a
    // failure.
    for (const auto &copy : copies) {
        if (!copy.first) {
            return copy.second;
        }
    }
    return nullptr;
}

// What the conversion needs of each record: its kind in the documents and its operations.
template <typename Qos>
struct Kind;

// QOS serves both as the type and as the prefix of its C functions: DDS_TopicQos gives
// DDS_TopicQos_initialize, DDS_TopicQos_copy and so on. The primary template has no body, so using
// a record type without a line below fails to compile. A new kind needs such a line and a fill
// overload.
#define ENTITY_QOS_KIND(QOS, KIND, SUBMODULE)                                                                  \
    template <>                                                                                                \
    struct Kind<QOS> {                                                                                         \
        static constexpr DDS_XMLQosKind kXml = KIND;                                                           \
        static constexpr DDS_UnsignedLong kSubmodule = SUBMODULE;                                              \
        static DDS_ReturnCode_t initialize(QOS *qos) { return QOS##_initialize(qos); }                         \
        static DDS_ReturnCode_t finalize(QOS *qos) { return QOS##_finalize(qos); }                             \
        static DDS_ReturnCode_t getDefault(QOS *qos) { return QOS##_get_defaultI(qos); }                       \
        static DDS_ReturnCode_t copy(QOS *out, const QOS *in) { return QOS##_copy(out, in); }                  \
    };

// The type and the XML kind must belong together. The type selects the fill overload, while the
// kind selects the element that fromProfile asks for; a wrong pair would still compile and fill
// the record from an element of another kind.
ENTITY_QOS_KIND(DDS_TopicQos, DDS_XML_TOPIC_QOS, DDS_SUBMODULE_MASK_TOPIC)
ENTITY_QOS_KIND(DDS_PublisherQos, DDS_XML_PUBLISHER_QOS, DDS_SUBMODULE_MASK_PUBLICATION)
ENTITY_QOS_KIND(DDS_SubscriberQos, DDS_XML_SUBSCRIBER_QOS, DDS_SUBMODULE_MASK_SUBSCRIPTION)
ENTITY_QOS_KIND(DDS_DataWriterQos, DDS_XML_DATAWRITER_QOS, DDS_SUBMODULE_MASK_PUBLICATION)
ENTITY_QOS_KIND(DDS_DataReaderQos, DDS_XML_DATAREADER_QOS, DDS_SUBMODULE_MASK_SUBSCRIPTION)

#undef ENTITY_QOS_KIND

// A record of kind Qos that finalizes itself.
template <typename Qos>
struct Scoped {
    Qos qos;
    // Initialization comes first because the default getter, the policy copies and the finalizer
    // all work on this record afterwards.
    Scoped() { Kind<Qos>::initialize(&qos); }
    ~Scoped() { Kind<Qos>::finalize(&qos); }
    // A member-wise copy would leave two objects holding the same pointers, and both destructors
    // would finalize them.
    Scoped(const Scoped &) = delete;
    Scoped &operator=(const Scoped &) = delete;
};

// The record of a resolved element: built apart and copied at the end, so that the caller's
// record changes only on success.
template <typename Qos>
DDS_ReturnCode_t fromPayload(const char *function, Qos *qos, const DDS_XMLQosPayload *payload)
{
    // qos is tested first, so when both arguments are null the log names "qos".
    if (qos == nullptr || payload == nullptr) {
        DDSLog_exceptionFor(function, Kind<Qos>::kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            qos == nullptr ? "qos" : "payload");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Finalized on each return below, including the error returns, so no path needs its own
    // cleanup.
    Scoped<Qos> built;
    // The defaults go in before fill, so a field that fill does not assign keeps the kind's
    // default instead of its merely initialized value.
    if (Kind<Qos>::getDefault(&built.qos) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The overload is chosen by the type of built.qos. The result reads the other way round from a
    // return code: null is success.
    const char *failed = fill(&built.qos, payload);
    if (failed != nullptr) {
        DDSLog_exceptionFor(function, Kind<Qos>::kSubmodule, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Goes through the kind's copy function, not assignment, because built is finalized as this
    // function returns and the caller's record must not keep its pointers. A failure of this copy
    // is returned as it is, without a log line here.
    return Kind<Qos>::copy(qos, &built.qos);
}

// The provider's getter of one kind: the profile's resolved element for the topic name, or the
// named element itself, or the kind's defaults for an element of another kind.
template <typename Qos>
DDS_ReturnCode_t fromProfile(const char *function, DDS_QosProvider *self, Qos *qos, const char *library_name,
                             const char *profile_name, const char *topic_name)
{
    // Returns before the payload exists, so there is nothing to finalize on this path.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // From here to the finalize call there is no early return; an added one would leak what the
    // payload holds.
    DDS_XMLQosPayload payload;
    DDS_XMLQosPayload_initialize(&payload);
    // Kind<Qos>::kXml tells the lookup which kind of element to resolve into the payload. If it
    // fails, its code is passed on unchanged and qos is not touched.
    DDS_ReturnCode_t result = redevadi::provider::qosFromProfile(function, self, Kind<Qos>::kXml, &payload,
                                                                 library_name, profile_name, topic_name);
    if (result == DDS_RETCODE_OK) {
        // When a partition copy fails, fromPayload logs "partition", the line below adds the
        // general failure, and the caller gets DDS_RETCODE_OUT_OF_RESOURCES. When the defaults
        // cannot be read, fromPayload logs nothing itself, so the general line is the one written
        // at this level.
        result = fromPayload(function, qos, &payload);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "qos copy failure");
        }
    }
    // Runs after success and failure alike, and only once fromPayload is done reading the payload.
    DDS_XMLQosPayload_finalize(&payload);
    return result;
}

}  // namespace

extern "C" {

// The record type is deduced from qos, which settles the kind's functions, the fill overload and
// the log submodule. __func__ is taken here so that log lines name this entry point and not the
// shared template.
DDS_ReturnCode_t DDS_TopicQos_from_xml_payloadI(struct DDS_TopicQos *qos, const struct DDS_XMLQosPayload *payload)
{
    return fromPayload(__func__, qos, payload);
}

DDS_ReturnCode_t DDS_PublisherQos_from_xml_payloadI(struct DDS_PublisherQos *qos,
                                                   const struct DDS_XMLQosPayload *payload)
{
    return fromPayload(__func__, qos, payload);
}

DDS_ReturnCode_t DDS_SubscriberQos_from_xml_payloadI(struct DDS_SubscriberQos *qos,
                                                    const struct DDS_XMLQosPayload *payload)
{
    return fromPayload(__func__, qos, payload);
}

DDS_ReturnCode_t DDS_DataWriterQos_from_xml_payloadI(struct DDS_DataWriterQos *qos,
                                                    const struct DDS_XMLQosPayload *payload)
{
    return fromPayload(__func__, qos, payload);
}

DDS_ReturnCode_t DDS_DataReaderQos_from_xml_payloadI(struct DDS_DataReaderQos *qos,
                                                    const struct DDS_XMLQosPayload *payload)
{
    return fromPayload(__func__, qos, payload);
}

// topic_name goes to the lookup as given, null included; no check is made here or in fromProfile.
DDS_ReturnCode_t DDS_QosProvider_get_topic_qos_from_profile(DDS_QosProvider *self, struct DDS_TopicQos *qos,
                                                            const char *library_name, const char *profile_name,
                                                            const char *topic_name)
{
    return fromProfile(__func__, self, qos, library_name, profile_name, topic_name);
}

// Has no topic name parameter, unlike the topic, writer and reader getters, and passes null in its
// place.
DDS_ReturnCode_t DDS_QosProvider_get_publisher_qos_from_profile(DDS_QosProvider *self, struct DDS_PublisherQos *qos,
                                                                const char *library_name, const char *profile_name)
{
    return fromProfile(__func__, self, qos, library_name, profile_name, nullptr);
}

// Passes a null topic name, as the publisher getter does.
DDS_ReturnCode_t DDS_QosProvider_get_subscriber_qos_from_profile(DDS_QosProvider *self, struct DDS_SubscriberQos *qos,
                                                                 const char *library_name, const char *profile_name)
{
    return fromProfile(__func__, self, qos, library_name, profile_name, nullptr);
}

// The topic name takes part in the lookup, so one profile can give different writer QoS for
// different topics.
DDS_ReturnCode_t DDS_QosProvider_get_datawriter_qos_from_profile(DDS_QosProvider *self, struct DDS_DataWriterQos *qos,
                                                                 const char *library_name, const char *profile_name,
                                                                 const char *topic_name)
{
    return fromProfile(__func__, self, qos, library_name, profile_name, topic_name);
}

DDS_ReturnCode_t DDS_QosProvider_get_datareader_qos_from_profile(DDS_QosProvider *self, struct DDS_DataReaderQos *qos,
                                                                 const char *library_name, const char *profile_name,
                                                                 const char *topic_name)
{
    return fromProfile(__func__, self, qos, library_name, profile_name, topic_name);
}

}  // extern "C"
