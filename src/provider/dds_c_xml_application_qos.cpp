// The entity QoS records of XML application elements: the QoS element the element's entity takes
// (its own, the document's default profile, or none) converted into the entity's record, or the
// library's defaults of that record.
#include <cstdio>

#include "common/dds_log.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "provider/dds_c_xml_application_qos.h"

namespace {

// What each entity record needs: its kind in the documents, its operations, the name a NULL record
// is refused with and the messages of its failures.
template <typename Qos>
struct Entity;

// The operations are found by pasting suffixes onto the record's type name: DDS_TopicQos gives
// DDS_TopicQos_initialize, DDS_TopicQos_finalize, DDS_TopicQos_get_defaultI and
// DDS_TopicQos_from_xml_payloadI. The primary template has no definition, so a record type without
// a line below does not compile.
#define XML_ENTITY_QOS(QOS, KIND, PARAMETER, NAME)                                                       \
    template <>                                                                                          \
    struct Entity<QOS> {                                                                                 \
        static constexpr DDS_XMLQosKind kXml = KIND;                                                     \
        static constexpr const char *kParameter = PARAMETER;                                             \
        static constexpr const char *kName = NAME;                                                       \
        static DDS_ReturnCode_t initialize(QOS *qos) { return QOS##_initialize(qos); }                   \
        static DDS_ReturnCode_t finalize(QOS *qos) { return QOS##_finalize(qos); }                       \
        static DDS_ReturnCode_t getDefault(QOS *qos) { return QOS##_get_defaultI(qos); }                 \
        static DDS_ReturnCode_t convert(QOS *qos, const DDS_XMLQosPayload *payload)                      \
        {                                                                                                \
            return QOS##_from_xml_payloadI(qos, payload);                                                \
        }                                                                                                \
    };

// Kind and record type must belong together. Every convert takes the same payload type, so a
// mismatched pair would still compile and read the wrong kind of element.
XML_ENTITY_QOS(DDS_DomainParticipantQos, DDS_XML_PARTICIPANT_QOS, "participant_qos", "Participant QoS")
XML_ENTITY_QOS(DDS_TopicQos, DDS_XML_TOPIC_QOS, "topic_qos", "TopicQos")
XML_ENTITY_QOS(DDS_PublisherQos, DDS_XML_PUBLISHER_QOS, "publisher_qos", "PublisherQos")
XML_ENTITY_QOS(DDS_SubscriberQos, DDS_XML_SUBSCRIBER_QOS, "subscriber_qos", "SubscriberQos")
XML_ENTITY_QOS(DDS_DataWriterQos, DDS_XML_DATAWRITER_QOS, "datawriter_qos", "DataWriterQos")
XML_ENTITY_QOS(DDS_DataReaderQos, DDS_XML_DATAREADER_QOS, "datareader_qos", "DataReaderQos")

#undef XML_ENTITY_QOS

constexpr bool isParticipant(DDS_XMLQosKind kind) { return kind == DDS_XML_PARTICIPANT_QOS; }

// The failure helpers take the public getter's name as method, so that the line is logged for that
// getter and not for the shared template.
template <typename Qos>
void logBadParameter(const char *method, const char *name)
{
    if constexpr (isParticipant(Entity<Qos>::kXml)) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                    name);
    } else {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, name);
    }
}

// The own QoS element resolves to none. A writer hands the missing QoS on to the copy, which fails.
template <typename Qos>
void logOwnElementEmpty(const char *method)
{
    if constexpr (isParticipant(Entity<Qos>::kXml)) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                    Entity<Qos>::kName);
    } else if constexpr (Entity<Qos>::kXml == DDS_XML_DATAWRITER_QOS) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Copy DataWriterQos");
    } else {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, Entity<Qos>::kName);
    }
}

// Reports a failed conversion of the element that was found.
template <typename Qos>
void logCopyFailure(const char *method)
{
    if constexpr (isParticipant(Entity<Qos>::kXml)) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s",
                                    Entity<Qos>::kName);
    } else if constexpr (Entity<Qos>::kXml == DDS_XML_SUBSCRIBER_QOS) {
        // The subscriber uses a different message constant from the branch below, so the two
        // cannot be merged without changing which message is logged.
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Copy SubscriberQos");
    } else {
        // The longest texts built here, such as "Copy DataWriterQos", take 18 characters and the
        // terminator. A longer name would be cut off by snprintf, not written past the end.
        char what[32];
        std::snprintf(what, sizeof(what), "Copy %s", Entity<Qos>::kName);
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, what);
    }
}

// Shared body of the getters below. It returns true only once qos holds either the converted
// element or the library's defaults. The caller must pass an initialized record, since both paths
// work on its existing contents.
template <typename Qos>
DDS_Boolean entityQos(const char *method, DDS_XMLObject *self, Qos *qos)
{
    // self is tested first, so when both are NULL the line names "self". A NULL record alone is
    // named by its kind, for example "topic_qos".
    if (self == nullptr || qos == nullptr) {
        logBadParameter<Qos>(method, self == nullptr ? "self" : Entity<Qos>::kParameter);
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_XMLQosPayload *source = nullptr;
    // The lookup decides between three outcomes, and source is read only for the first. There is
    // no default label: a value not listed would go on to the library defaults below.
    switch (DDS_XMLObject_get_entity_qos_sourceI(method, self, Entity<Qos>::kXml, &source)) {
    case DDS_XML_ENTITY_QOS_ELEMENT:
        // The conversion changes qos only on success, so after this failure the caller still has
        // the earlier contents.
        if (Entity<Qos>::convert(qos, source) != DDS_RETCODE_OK) {
            logCopyFailure<Qos>(method);
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    // An own element that resolves to nothing is an error and does not fall back to the library
    // defaults.
    case DDS_XML_ENTITY_QOS_OWN_ELEMENT_EMPTY:
        logOwnElementEmpty<Qos>(method);
        return DDS_BOOLEAN_FALSE;
    case DDS_XML_ENTITY_QOS_LIBRARY_DEFAULT:
        break;
    }
    // The old contents are released before the record is initialized again; initializing over them
    // would lose whatever they own. From here on a failure no longer leaves the caller's earlier
    // values in place.
    if (Entity<Qos>::finalize(qos) != DDS_RETCODE_OK) {
        if constexpr (isParticipant(Entity<Qos>::kXml)) {
            DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s",
                                        Entity<Qos>::kName);
        }
        return DDS_BOOLEAN_FALSE;
    }
    // The short circuit matters: the defaults are fetched only into a record that was initialized
    // successfully. As with finalize above, only the participant kind logs a line here; the others
    // just return false.
    if (Entity<Qos>::initialize(qos) != DDS_RETCODE_OK || Entity<Qos>::getDefault(qos) != DDS_RETCODE_OK) {
        if constexpr (isParticipant(Entity<Qos>::kXml)) {
            DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                        "Default Participant QoS");
        }
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Gives the common object at the base member of an element. NULL is passed on as NULL, so that
// entityQos can refuse it and log "self" instead of a member of a null element being addressed.
template <typename Element>
DDS_XMLObject *objectOf(Element *element)
{
    return element != nullptr ? &element->base : nullptr;
}

}  // namespace

extern "C" {

// The type of qos selects the Entity specialization, so no kind is passed. __func__ has to be
// taken here, because inside entityQos it would name the template.
DDS_Boolean DDS_XMLParticipant_get_participant_qos(DDS_XMLParticipant *self, DDS_DomainParticipantQos *qos)
{
    return entityQos(__func__, objectOf(self), qos);
}

DDS_Boolean DDS_XMLTopic_get_topic_qos(DDS_XMLTopic *self, DDS_TopicQos *qos)
{
    return entityQos(__func__, objectOf(self), qos);
}

DDS_Boolean DDS_XMLPublisher_get_publisher_qos(DDS_XMLPublisher *self, DDS_PublisherQos *qos)
{
    return entityQos(__func__, objectOf(self), qos);
}

DDS_Boolean DDS_XMLSubscriber_get_subscriber_qos(DDS_XMLSubscriber *self, DDS_SubscriberQos *qos)
{
    return entityQos(__func__, objectOf(self), qos);
}

// If the writer's own element is empty, the logged text is "Copy DataWriterQos", the same words as
// for a failed conversion.
DDS_Boolean DDS_XMLDataWriter_get_datawriter_qos(DDS_XMLDataWriter *self, DDS_DataWriterQos *qos)
{
    return entityQos(__func__, objectOf(self), qos);
}

// For the same empty element the reader logs a get failure with "DataReaderQos", so here the two
// failures can be told apart.
DDS_Boolean DDS_XMLDataReader_get_datareader_qos(DDS_XMLDataReader *self, DDS_DataReaderQos *qos)
{
    return entityQos(__func__, objectOf(self), qos);
}

}  // extern "C"
