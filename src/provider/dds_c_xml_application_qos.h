/* The QoS records of the entities an XML application element describes: the element's own QoS
 * element, else the document's default profile, else the library's defaults, converted into the
 * entity's own QoS record. */
#ifndef redevadi_provider_dds_c_xml_application_qos_h
#define redevadi_provider_dds_c_xml_application_qos_h

#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "xml/dds_c_xml_application.h"

DDS_EXTERN_C_BEGIN

/* Each fills qos (an initialized record) and returns TRUE; FALSE with a message for a NULL self
 * or qos, an own QoS element that resolves to none, or a failed copy (qos is then unchanged, except
 * after a failure to load the library defaults). */
DDSCDllExport DDS_Boolean DDS_XMLParticipant_get_participant_qos(struct DDS_XMLParticipant *self,
                                                                 struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_Boolean DDS_XMLTopic_get_topic_qos(struct DDS_XMLTopic *self, struct DDS_TopicQos *qos);
DDSCDllExport DDS_Boolean DDS_XMLPublisher_get_publisher_qos(struct DDS_XMLPublisher *self,
                                                             struct DDS_PublisherQos *qos);
DDSCDllExport DDS_Boolean DDS_XMLSubscriber_get_subscriber_qos(struct DDS_XMLSubscriber *self,
                                                               struct DDS_SubscriberQos *qos);
DDSCDllExport DDS_Boolean DDS_XMLDataWriter_get_datawriter_qos(struct DDS_XMLDataWriter *self,
                                                               struct DDS_DataWriterQos *qos);
DDSCDllExport DDS_Boolean DDS_XMLDataReader_get_datareader_qos(struct DDS_XMLDataReader *self,
                                                               struct DDS_DataReaderQos *qos);

DDS_EXTERN_C_END

#endif
