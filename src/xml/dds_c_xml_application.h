/* Application configuration of XML documents: domain libraries and domains with their register
 * types and topics, participant libraries and participants with their publishers, subscribers,
 * data writers and data readers. The elements are built while the document is read and only
 * queried afterwards (the participant factory creates entities from them). Domains and
 * participants inherit from a base through base_name; lookups and iterations follow the base
 * chain, an element of the derived one overriding the base's element of the same name. */
#ifndef redevadi_xml_dds_c_xml_application_h
#define redevadi_xml_dds_c_xml_application_h

#include "redevadi/common/dds_c_string_sequences.h"
#include "xml/dds_c_xml_object.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_typecode.h"

struct DDS_XMLDomainLibrary {
    DDS_XMLObject base;
};

struct DDS_XMLDomain {
    DDS_XMLObject base;
    DDS_Long domain_id;
};

struct DDS_XMLRegisterType {
    DDS_XMLObject base;
    char *type_ref;
    char *registered_type_name;
    /* The TypeCode of the XML type definition named by type_ref (not owned), once looked up. */
    DDS_TypeCode *type_code;
};

struct DDS_XMLTopic {
    DDS_XMLObject base;
    char *register_type_ref;
    char *registered_name;
};

struct DDS_XMLParticipantLibrary {
    DDS_XMLObject base;
};

struct DDS_XMLParticipant {
    DDS_XMLObject base;
    char *domain_ref;
    DDS_Long domain_id;
    DDS_Boolean domain_id_set;
    DDS_Long sample_buffer_min_size;
    DDS_Boolean sample_buffer_trim_to_size;
};

struct DDS_XMLPublisher {
    DDS_XMLObject base;
    DDS_Long multiplicity;
};

struct DDS_XMLSubscriber {
    DDS_XMLObject base;
    DDS_Long multiplicity;
};

struct DDS_XMLDataWriter {
    DDS_XMLObject base;
    DDS_Long multiplicity;
    char *topic_ref;
    /* The resolved topic's name (the topic's text). */
    const char *topic_name;
};

#define DDS_XML_FILTER_NONE 0
#define DDS_XML_FILTER_SQL 1
#define DDS_XML_FILTER_STRING_MATCH 2
#define DDS_XML_FILTER_UNKNOWN 4

struct DDS_XMLDataReader {
    DDS_XMLObject base;
    DDS_Long multiplicity;
    char *topic_ref;
    const char *topic_name;
    DDS_Long filter_kind;
    char *filtered_topic_name;
    char *filter_expression;
    struct DDS_StringSeq filter_parameters;
};

DDS_EXTERN_C_BEGIN

/* The callbacks of the application element classes: FALSE for a tag that is not one of them. */
DDSCDllExport DDS_Boolean DDS_XMLApplicationElement_get_methods(const char *tag,
                                                                struct DDS_XMLElementMethods *methods);

/* Domains. */
DDSCDllExport struct DDS_XMLDomain *DDS_XMLDomainLibrary_getXmlDomain(struct DDS_XMLDomainLibrary *self,
                                                                     const char *name);
DDSCDllExport DDS_Boolean DDS_XMLDomain_isXmlDomainObject(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLDomain *DDS_XMLDomain_narrow(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLDomain *DDS_XMLDomain_getBase(struct DDS_XMLDomain *self);
DDSCDllExport DDS_Long DDS_XMLDomain_get_domain_id(struct DDS_XMLDomain *self);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLDomain_getXmlRegisterType(struct DDS_XMLDomain *self,
                                                                          const char *name);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLDomain_getXmlTopic(struct DDS_XMLDomain *self, const char *name);
DDSCDllExport DDS_XMLObject *DDS_XMLDomain_getFirstXmlElement(struct DDS_XMLDomain *self, const char *tag);
DDSCDllExport DDS_XMLObject *DDS_XMLDomain_getNextXmlElement(struct DDS_XMLDomain *self, DDS_XMLObject *current,
                                                             const char *tag);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLDomain_get_first_xml_topic(struct DDS_XMLDomain *self);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLDomain_get_next_xml_topic(struct DDS_XMLDomain *self,
                                                                   struct DDS_XMLTopic *xml_topic);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLDomain_get_first_xml_register_type(struct DDS_XMLDomain *self);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLDomain_get_next_xml_register_type(
        struct DDS_XMLDomain *self, struct DDS_XMLRegisterType *xml_registeredtype);

/* Register types and topics. */
DDSCDllExport DDS_Boolean DDS_XMLRegisterType_isXmlRegisterTypeObject(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLRegisterType_narrow(DDS_XMLObject *object);
DDSCDllExport DDS_Boolean DDS_XMLRegisterType_setRegisteredBuiltinTypeNameFromKind(struct DDS_XMLRegisterType *self,
                                                                                  const char *kind);
DDSCDllExport const char *DDS_XMLRegisterType_get_registered_type_name(struct DDS_XMLRegisterType *self);
DDSCDllExport const char *DDS_XMLRegisterType_get_xml_type_name(struct DDS_XMLRegisterType *self);
DDSCDllExport DDS_XMLObject *DDS_XMLRegisterType_lookUpXmlTypeCode(struct DDS_XMLRegisterType *self);
DDSCDllExport DDS_TypeCode *DDS_XMLRegisterType_get_type_code(struct DDS_XMLRegisterType *self);
DDSCDllExport DDS_Boolean DDS_XMLTopic_isXmlTopicObject(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLTopic_narrow(DDS_XMLObject *object);
DDSCDllExport const char *DDS_XMLTopic_get_topic_name(struct DDS_XMLTopic *self);
DDSCDllExport const char *DDS_XMLTopic_get_xml_register_type_name(struct DDS_XMLTopic *self);
DDSCDllExport struct DDS_XMLQos *DDS_XMLTopic_getXmlTopicQos(struct DDS_XMLTopic *self);
DDSCDllExport DDS_Boolean DDS_XMLTopic_isQosPresent(struct DDS_XMLTopic *self);

/* Participants. */
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLParticipantLibrary_getXmlParticipant(
        struct DDS_XMLParticipantLibrary *self, const char *name);
DDSCDllExport DDS_Boolean DDS_XMLParticipant_isXmlParticipantObject(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLParticipant_narrow(DDS_XMLObject *xml_object);
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLParticipant_getBase(struct DDS_XMLParticipant *self);
DDSCDllExport const char *DDS_XMLParticipant_get_xml_domain_name(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLDomain *DDS_XMLParticipant_get_xml_domain(struct DDS_XMLParticipant *self);
DDSCDllExport DDS_Long DDS_XMLParticipant_get_domain_id(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLParticipant_get_xml_topic(struct DDS_XMLParticipant *self,
                                                                   const char *xml_topic_name);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLParticipant_get_xml_register_type(
        struct DDS_XMLParticipant *self, const char *xml_registeredtype_name);
DDSCDllExport struct DDS_XMLPublisher *DDS_XMLParticipant_getXmlPublisher(struct DDS_XMLParticipant *self,
                                                                         const char *name);
DDSCDllExport struct DDS_XMLSubscriber *DDS_XMLParticipant_getXmlSubscriber(struct DDS_XMLParticipant *self,
                                                                           const char *name);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLParticipant_getXmlDataWriter(struct DDS_XMLParticipant *self,
                                                                           const char *name);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLParticipant_getXmlDataReader(struct DDS_XMLParticipant *self,
                                                                           const char *name);
DDSCDllExport struct DDS_XMLQos *DDS_XMLParticipant_getXmlParticipantQos(struct DDS_XMLParticipant *self);
DDSCDllExport DDS_Boolean DDS_XMLParticipant_isQosPresent(struct DDS_XMLParticipant *self);
DDSCDllExport DDS_XMLObject *DDS_XMLParticipant_getFirstXmlElement(struct DDS_XMLParticipant *self, const char *tag);
DDSCDllExport DDS_XMLObject *DDS_XMLParticipant_getNextXmlElement(struct DDS_XMLParticipant *self,
                                                                  DDS_XMLObject *current, const char *tag);
DDSCDllExport struct DDS_XMLPublisher *DDS_XMLParticipant_get_first_xml_publisher(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLPublisher *DDS_XMLParticipant_get_next_xml_publisher(struct DDS_XMLParticipant *self,
                                                                                struct DDS_XMLPublisher *current);
DDSCDllExport struct DDS_XMLSubscriber *DDS_XMLParticipant_get_first_xml_subscriber(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLSubscriber *DDS_XMLParticipant_get_next_xml_subscriber(
        struct DDS_XMLParticipant *self, struct DDS_XMLSubscriber *current);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLParticipant_get_first_xml_datawriter(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLParticipant_get_next_xml_datawriter(
        struct DDS_XMLParticipant *self, struct DDS_XMLDataWriter *current);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLParticipant_get_first_xml_datareader(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLParticipant_get_next_xml_datareader(
        struct DDS_XMLParticipant *self, struct DDS_XMLDataReader *current);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLParticipant_getFirstXmlTopic(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLTopic *DDS_XMLParticipant_getNextXmlTopic(struct DDS_XMLParticipant *self,
                                                                     struct DDS_XMLTopic *current);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLParticipant_getFirstXmlRegisterType(struct DDS_XMLParticipant *self);
DDSCDllExport struct DDS_XMLRegisterType *DDS_XMLParticipant_getNextXmlRegisterType(
        struct DDS_XMLParticipant *self, struct DDS_XMLRegisterType *current);

/* Publishers, subscribers, writers and readers. */
DDSCDllExport DDS_Long DDS_XMLPublisher_get_multiplicity(struct DDS_XMLPublisher *self);
DDSCDllExport DDS_Long DDS_XMLSubscriber_get_multiplicity(struct DDS_XMLSubscriber *self);
DDSCDllExport DDS_Long DDS_XMLDataWriter_get_multiplicity(struct DDS_XMLDataWriter *self);
DDSCDllExport DDS_Long DDS_XMLDataReader_get_multiplicity(struct DDS_XMLDataReader *self);
DDSCDllExport struct DDS_XMLQos *DDS_XMLPublisher_getXmlPublisherQos(struct DDS_XMLPublisher *self);
DDSCDllExport struct DDS_XMLQos *DDS_XMLSubscriber_getXmlSubscriberQos(struct DDS_XMLSubscriber *self);
DDSCDllExport struct DDS_XMLQos *DDS_XMLDataWriter_getXmlDataWriterQos(struct DDS_XMLDataWriter *self);
DDSCDllExport struct DDS_XMLQos *DDS_XMLDataReader_getXmlDataReaderQos(struct DDS_XMLDataReader *self);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLPublisher_getXmlDataWriter(struct DDS_XMLPublisher *self,
                                                                         const char *name);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLSubscriber_getXmlDataReader(struct DDS_XMLSubscriber *self,
                                                                          const char *name);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLPublisher_get_first_xml_datawriter(struct DDS_XMLPublisher *self);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLPublisher_get_next_xml_datawriter(struct DDS_XMLPublisher *self,
                                                                                struct DDS_XMLDataWriter *current);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLSubscriber_get_first_xml_datareader(struct DDS_XMLSubscriber *self);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLSubscriber_get_next_xml_datareader(struct DDS_XMLSubscriber *self,
                                                                                 struct DDS_XMLDataReader *current);
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(struct DDS_XMLDataWriter *self);
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLDataReader_get_parent_xml_participant(struct DDS_XMLDataReader *self);
DDSCDllExport const char *DDS_XMLDataWriter_get_xml_topic_name(struct DDS_XMLDataWriter *self);
DDSCDllExport const char *DDS_XMLDataReader_get_xml_topic_name(struct DDS_XMLDataReader *self);
DDSCDllExport DDS_Boolean DDS_XMLDataReader_has_filter(struct DDS_XMLDataReader *self);
DDSCDllExport const char *DDS_XMLDataReader_get_filter_expression(struct DDS_XMLDataReader *self);
DDSCDllExport const char *DDS_XMLDataReader_get_filtered_topic_name(struct DDS_XMLDataReader *self);
DDSCDllExport struct DDS_StringSeq *DDS_XMLDataReader_get_filter_parameters(struct DDS_XMLDataReader *self);
DDSCDllExport const char *DDS_XMLDataReader_get_filter_name(struct DDS_XMLDataReader *self);

/* Where the QoS of an entity described by an application element comes from. */
typedef enum {
    /* The element's own QoS element, or the document's default profile: *source holds it. */
    DDS_XML_ENTITY_QOS_ELEMENT = 0,
    /* The element has its own QoS element but it resolves to none. */
    DDS_XML_ENTITY_QOS_OWN_ELEMENT_EMPTY = 1,
    /* Neither: the entity takes the library's default QoS of its kind. */
    DDS_XML_ENTITY_QOS_LIBRARY_DEFAULT = 2
} DDS_XMLEntityQosSource;

/* The QoS an entity of self (a participant, topic, publisher, subscriber, writer or reader element
 * of the given kind) is created with: its own QoS element, else the document's default profile
 * (writers, readers and topics filtered by their topic name; a warning naming the element and
 * method), else the library defaults. self must not be NULL. The getters that fill the entity QoS
 * records (DDS_XMLTopic_get_topic_qos and its kin) are built on it by the QoS provider, which
 * converts QoS elements into entity records (provider/dds_c_xml_application_qos.h). */
DDSCDllExport DDS_XMLEntityQosSource DDS_XMLObject_get_entity_qos_sourceI(const char *method, DDS_XMLObject *self,
                                                                         DDS_XMLQosKind kind,
                                                                         const struct DDS_XMLQosPayload **source);

/* The QoS profile an entity element's QoS element names as its base ("library::profile" as
 * written), or NULL. */
DDSCDllExport const char *DDS_XMLObject_get_qos_base_name(DDS_XMLObject *qos_element);

/* Kind tests, narrowing (NULL with a notice for another kind), QoS child presence and parents. */
DDSCDllExport DDS_Boolean DDS_XMLPublisher_isXmlPublisherObject(DDS_XMLObject *object);
DDSCDllExport DDS_Boolean DDS_XMLSubscriber_isXmlSubscriberObject(DDS_XMLObject *object);
DDSCDllExport DDS_Boolean DDS_XMLDataWriter_isXmlDataWriterObject(DDS_XMLObject *object);
DDSCDllExport DDS_Boolean DDS_XMLDataReader_isXmlDataReaderObject(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLPublisher *DDS_XMLPublisher_narrow(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLSubscriber *DDS_XMLSubscriber_narrow(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLDataWriter *DDS_XMLDataWriter_narrow(DDS_XMLObject *object);
DDSCDllExport struct DDS_XMLDataReader *DDS_XMLDataReader_narrow(DDS_XMLObject *object);
DDSCDllExport DDS_Boolean DDS_XMLPublisher_isQosPresent(struct DDS_XMLPublisher *self);
DDSCDllExport DDS_Boolean DDS_XMLSubscriber_isQosPresent(struct DDS_XMLSubscriber *self);
DDSCDllExport DDS_Boolean DDS_XMLDataWriter_isQosPresent(struct DDS_XMLDataWriter *self);
DDSCDllExport DDS_Boolean DDS_XMLDataReader_isQosPresent(struct DDS_XMLDataReader *self);
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLPublisher_getParentXmlParticipant(struct DDS_XMLPublisher *self);
DDSCDllExport struct DDS_XMLParticipant *DDS_XMLSubscriber_getParentXmlParticipant(struct DDS_XMLSubscriber *self);

DDS_EXTERN_C_END

#endif
