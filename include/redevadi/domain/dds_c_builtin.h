/* The participant's record of its builtin entities: the discovery topics with the builtin
 * subscriber and its readers, the service-request channel's topics, readers and writers, the
 * security message channels and the instance-state topics; the names, type names and entity kinds
 * of all builtin topics; and the order in which the entities are deleted. */
#ifndef redevadi_domain_dds_c_builtin_h
#define redevadi_domain_dds_c_builtin_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"

struct DDS_TopicQos;
struct DDS_SubscriberQos;
struct DDS_PublisherQos;
struct DDS_DataReaderQos;
struct DDS_DataWriterQos;
struct DDS_PropertyQosPolicy;
struct ZIZOWorker;

DDS_EXTERN_C_BEGIN

/* Topic and type names of the builtin topics. */
extern DDSCDllVariable const char *DDS_PARTICIPANT_TRUSTED_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PUBLICATION_TRUSTED_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_SUBSCRIPTION_TRUSTED_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_MESSAGE_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_MESSAGE_TRUSTED_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_STATE_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_PROXY_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_CONFIG_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_TRUSTED_CONFIG_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_BOOTSTRAP_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_SERVICE_REQUEST_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_SERVICE_REQUEST_TRUSTED_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_TRUSTED_VOLATILE_MESSAGE_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME;
extern DDSCDllVariable const char *DDS_SERVICE_REQUEST_TYPE_NAME;
extern DDSCDllVariable const char *DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME;

/* The record, one per participant. Every member but the last is an entity or NULL. */
struct DDS_Builtin {
    DDS_Subscriber *builtin_subscriber;
    DDS_Subscriber *meta_subscriber;
    DDS_Publisher *builtin_publisher;
    DDS_Topic *participant_topic;
    DDS_Topic *publication_topic;
    DDS_Topic *subscription_topic;
    DDS_Topic *topic_topic;
    DDS_Topic *core_service_request_topic;
    DDS_Topic *core_secure_service_request_topic;
    DDS_Topic *service_request_topic;
    DDS_Topic *instance_state_response_topic;
    DDS_Topic *secure_instance_state_response_topic;
    DDS_Topic *instance_state_user_topic;
    DDS_Topic *stateless_message_topic;
    DDS_Topic *volatile_message_secure_topic;
    DDS_DataReader *participant_reader;
    DDS_DataReader *publication_reader;
    DDS_DataReader *subscription_reader;
    DDS_DataReader *topic_reader;
    DDS_DataReader *core_service_request_reader;
    DDS_DataReader *core_secure_service_request_reader;
    DDS_DataReader *service_request_user_reader;
    DDS_DataReader *stateless_message_reader;
    DDS_DataReader *volatile_message_secure_reader;
    DDS_DataWriter *service_request_writer;
    DDS_DataWriter *secure_service_request_writer;
    DDS_DataWriter *stateless_message_writer;
    DDS_DataWriter *volatile_message_secure_writer;
    /* The service the user service-request reader is restricted to; 0 lets every one through. */
    DDS_Long user_service_request_service_id;
};

/* The kinds with which the builtin subscriber and the meta subscriber are asked for (every kind
 * other than the meta subscriber's means the builtin one); each is also the RTPS entity kind of
 * that subscriber's group. */
#define DDS_BUILTIN_SUBSCRIBER_KIND 62
#define DDS_BUILTIN_META_SUBSCRIBER_KIND 137
/* Entity kinds of builtin topics: the core-internal channel topics, and every other one. */
#define DDS_BUILTIN_TOPIC_SUFFIX 63
#define DDS_BUILTIN_META_TOPIC_SUFFIX 138

/* The participant's record (made on first need); NULL for a NULL participant or no memory. */
DDSCDllExport struct DDS_Builtin *DDS_DomainParticipant_get_builtinI(DDS_DomainParticipant *self);

/* The builtin groups of a participant. The internal getters look the group up and, with `create`,
 * make it disabled when missing (*created and *need_enable, both may be NULL, say what happened);
 * kind 137 is the meta subscriber, any other the builtin subscriber. */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self,
                                                                           DDS_Boolean *created,
                                                                           DDS_Boolean *need_enable,
                                                                           DDS_Boolean create, DDS_Long kind);
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_get_builtin_publisherI(DDS_DomainParticipant *self,
                                                                         DDS_Boolean *created,
                                                                         DDS_Boolean *need_enable,
                                                                         DDS_Boolean create);
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_create_builtin_publisher_disabledI(DDS_DomainParticipant *self,
                                                                                     DDS_Boolean *need_enable);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_builtin_datareader_qosI(
        DDS_DomainParticipant *self, struct DDS_DataReaderQos *qos, const char *topic_name);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_get_default_builtin_datawriter_qosI(DDS_DomainParticipant *self,
                                                                                   struct DDS_DataWriterQos *qos,
                                                                                   const char *topic_name);
/* TRUE for the builtin subscriber only (not the meta subscriber). */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_builtin_subscriberI(DDS_DomainParticipant *self,
                                                                      DDS_Subscriber *subscriber);
/* Sets the service-id filter of the user service-request reader and returns that reader of the
 * builtin subscriber (made and enabled when missing); NULL when there is none. */
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_lookup_builtin_service_request_readerI(
        DDS_DomainParticipant *self, DDS_Long service_id);
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_get_core_service_request_reader(DDS_DomainParticipant *self,
                                                                                  DDS_Boolean secure);

/* ---- Record access -------------------------------------------------------------------------------- */

DDSCDllExport void DDS_Builtin_initializeI(struct DDS_Builtin *self);
/* all FALSE forgets the user-visible entities and keeps those of the internal channels. */
DDSCDllExport void DDS_Builtin_set_entities_nullI(struct DDS_Builtin *self, DDS_Boolean all);
/* The seven user-visible names: the four discovery topics, "DDSServiceRequest" and the two
 * security message topics. NULL for any other name. */
DDSCDllExport DDS_Topic *DDS_Builtin_lookup_topicI(struct DDS_Builtin *self, const char *topic_name);
/* Stores under one of the seven names or "DAVEServiceRequest"/"DAVEServiceRequestSecure". */
DDSCDllExport void DDS_Builtin_set_topicI(struct DDS_Builtin *self, DDS_Topic *topic,
                                          const char *topic_name);
DDSCDllExport DDS_DataReader *DDS_Builtin_lookup_datareaderI(struct DDS_Builtin *self,
                                                                         const char *topic_name);
DDSCDllExport void DDS_Builtin_set_datareaderI(struct DDS_Builtin *self, const char *topic_name,
                                               DDS_DataReader *reader);
DDSCDllExport DDS_DataWriter *DDS_Builtin_lookup_datawriterI(struct DDS_Builtin *self,
                                                                         const char *topic_name, DDS_Boolean secure);
DDSCDllExport DDS_Subscriber *DDS_Builtin_lookup_subscriberI(struct DDS_Builtin *self, DDS_Long kind);
DDSCDllExport void DDS_Builtin_set_subscriberI(struct DDS_Builtin *self, DDS_Long kind,
                                               DDS_Subscriber *subscriber);
DDSCDllExport DDS_DataReader *DDS_Builtin_get_core_service_request_reader(struct DDS_Builtin *self,
                                                                                      DDS_Boolean secure);

/* The forwarder table of the builtin channels that the participant hands to the core. */
struct DAVEBuiltinChannelForwarder;
DDSCDllExport const struct DAVEBuiltinChannelForwarder *DDS_Builtin_get_forwarderI(struct DDS_Builtin *self);
/* Makes (disabled) the core service-request topics the record lacks: "DAVEServiceRequest", and
 * "DAVEServiceRequestSecure" on a participant with security; FALSE (logged) when one cannot be made. */
DDSCDllExport DDS_Boolean DDS_Builtin_assert_service_request_internal_topics(struct DDS_Builtin *self,
                                                                             DDS_DomainParticipant *participant);

/* ---- Names, kinds and types ----------------------------------------------------------------------- */

DDSCDllExport DDS_Boolean DDS_Builtin_is_builtin_topicI(const char *topic_name);
/* The core's own builtin topics and the two core service-request topics. */
DDSCDllExport DDS_Boolean DDS_Builtin_is_builtin_internal_topicI(const char *topic_name);
DDSCDllExport DDS_Long DDS_Builtin_get_topic_suffixI(const char *topic_name);
DDSCDllExport const char *DDS_Builtin_get_type_nameI(const char *topic_name);
/* 0 to 3 for the four discovery topics; FALSE (kind untouched) for every other name. */
DDSCDllExport DDS_Boolean DDS_Builtin_get_topic_kindI(DDS_Long *kind, const char *topic_name);
/* The transform of a discovery kind (0 to 3); NULL otherwise. */
typedef DDS_Boolean (*DDS_BuiltinTransformFunction)(void *sample, const void *record, void *pool);
DDSCDllExport void *DDS_Builtin_get_transform_functionI(DDS_Long kind);

/* Registers the builtin-topic data types and the service-request type (register_all) with the
 * participant; the first failing registration's code. */
DDSCDllExport DDS_ReturnCode_t DDS_Builtin_register_typesI(DDS_DomainParticipant *participant,
                                                           DDS_Boolean register_all);

/* ---- Lifecycle ------------------------------------------------------------------------------------ */

/* Deletes the meta subscriber and the builtin publisher with what they contain. */
DDSCDllExport DDS_ReturnCode_t DDS_Builtin_delete_non_user_entities(struct DDS_Builtin *self,
                                                                    DDS_DomainParticipant *participant);
/* Deletes every builtin entity: the non-user entities, the discovery readers and the builtin
 * subscriber, then the topics. A failure leaves what is not deleted yet, so it may run again. */
DDSCDllExport DDS_ReturnCode_t DDS_Builtin_shutdownI(struct DDS_Builtin *self,
                                                     DDS_DomainParticipant *participant);

/* A string sequence over storage the caller provides: `count` pointer slots at *pointer_cursor and
 * the texts copied from *char_cursor on; both cursors advance. Nothing is allocated. */
DDSCDllExport DDS_Boolean DDS_Builtin_copy_to_string_seq_from_pointersI(struct DDS_StringSeq *sequence,
                                                                        const char *const *texts,
                                                                        char ***pointer_cursor, char **char_cursor,
                                                                        DDS_Long count);

/* ---- QoS of the builtin entities ------------------------------------------------------------------ */

/* Each builder fills an initialized record and returns TRUE when it built it; `record` is not read
 * and may be NULL. Reader QoS by topic name: the discovery readers (with the discovery size-limit
 * properties), "DDSServiceRequest", "DCPSParticipantStatelessMessage",
 * "DDSInstanceStateDataResponse"; any other name gives the default reader QoS. The base writer QoS
 * knows "DDSServiceRequest", "DCPSParticipantStatelessMessage" and the internal instance-state
 * topics, and refuses any other name. */
DDSCDllExport DDS_Boolean DDS_Builtin_get_default_topic_qosI(struct DDS_TopicQos *qos);
DDSCDllExport DDS_Boolean DDS_Builtin_get_default_subscriber_qosI(struct DDS_SubscriberQos *qos);
DDSCDllExport DDS_Boolean DDS_Builtin_get_default_publisher_qosI(struct DDS_PublisherQos *qos);
DDSCDllExport DDS_Boolean DDS_Builtin_get_default_datareader_qosI(struct DDS_Builtin *record,
                                                                  struct DDS_DataReaderQos *qos,
                                                                  DDS_DomainParticipant *participant,
                                                                  const char *topic_name);
DDSCDllExport DDS_Boolean DDS_Builtin_get_default_datawriter_qosI(struct DDS_Builtin *record,
                                                                  struct DDS_DataWriterQos *qos,
                                                                  const char *topic_name, DDS_Boolean secure);
DDSCDllExport DDS_Boolean DDS_Builtin_get_participant_stateless_datareader_qosI(struct DDS_Builtin *record,
                                                                                struct DDS_DataReaderQos *qos,
                                                                                DDS_DomainParticipant *participant);
DDSCDllExport DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(
        struct DDS_Builtin *record, struct DDS_DataReaderQos *qos, DDS_DomainParticipant *participant);
DDSCDllExport DDS_Boolean DDS_Builtin_get_participant_stateless_datawriter_qosI(struct DDS_Builtin *record,
                                                                                struct DDS_DataWriterQos *qos,
                                                                                DDS_DomainParticipant *participant);
DDSCDllExport DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(
        struct DDS_Builtin *record, struct DDS_DataWriterQos *qos, DDS_DomainParticipant *participant);
DDSCDllExport DDS_Boolean DDS_Builtin_get_service_request_datawriter_qosI(struct DDS_Builtin *record,
                                                                          struct DDS_DataWriterQos *qos,
                                                                          DDS_DomainParticipant *participant,
                                                                          DDS_Boolean secure);
DDSCDllExport DDS_Boolean DDS_Builtin_get_instance_state_datawriter_qos(struct DDS_DataWriterQos *qos,
                                                                        DDS_DomainParticipant *participant,
                                                                        DDS_Boolean secure, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_Builtin_get_instance_state_datareader_qos(struct DDS_DataReaderQos *qos,
                                                                        DDS_DomainParticipant *participant,
                                                                        DDS_Boolean secure, struct ZIZOWorker *worker);
/* The participant's metatraffic transports and priority into a reader QoS. */
DDSCDllExport DDS_Boolean DDS_Builtin_get_transport_info_from_data_reader_qos(struct DDS_DataReaderQos *qos,
                                                                              DDS_DomainParticipant *participant,
                                                                              struct ZIZOWorker *worker);
/* The discovery size-limit properties ("Disc..." names, decimal values, not propagated). */
DDSCDllExport DDS_Boolean DDS_Builtin_create_participant_propertiesI(struct DDS_PropertyQosPolicy *policy,
                                                                     DDS_Long user_data, DDS_Long property_list,
                                                                     DDS_Long property_string,
                                                                     DDS_Long transport_info_list,
                                                                     DDS_Long partition_length,
                                                                     DDS_Long max_partitions);
DDSCDllExport DDS_Boolean DDS_Builtin_create_endpoint_propertiesI(
        struct DDS_PropertyQosPolicy *policy, DDS_Long user_data, DDS_Long group_data, DDS_Long topic_data,
        DDS_Long max_partitions, DDS_Long partition_length, DDS_Long type_code, DDS_Long type_object_serialized,
        DDS_Long serialized_type_object_threshold, DDS_Long type_object_deserialized,
        DDS_Long deserialized_type_object_threshold, DDS_Long property_list, DDS_Long property_string,
        DDS_Long data_tag_list, DDS_Long data_tag_string, DDS_Long content_filter_property,
        DDS_Long locator_filter_sequence, DDS_Long locator_filter_expression);
DDSCDllExport DDS_Boolean DDS_Builtin_create_topic_propertiesI(struct DDS_PropertyQosPolicy *policy,
                                                               DDS_Long topic_data);

/* ---- Listeners ------------------------------------------------------------------------------------ */

extern DDSCDllVariable const struct DDS_SubscriberListener DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL;
extern DDSCDllVariable const struct DDS_TopicListener DDS_BUILTIN_TOPIC_LISTENER_GLOBAL;

DDS_EXTERN_C_END

#endif
