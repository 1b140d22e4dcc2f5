/* The records behind topic descriptions, topics and content-filtered topics, and the calls the
 * participant, writers and readers make on them.
 *
 * Writers and readers hold a user reference on their topic description while they exist
 * (DDS_TopicDescription_take_user_referenceI / _drop_user_referenceI): the participant refuses to
 * delete a topic or content-filtered topic that is referenced. */
#ifndef redevadi_topic_dds_c_topic_impl_h
#define redevadi_topic_dds_c_topic_impl_h

#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "domain/dds_c_entity_impl.h"

struct ZIZOWorker;
struct DAVETopic;
struct DAVEEntity;
struct DAVETopicListener;
struct DAVETopicProperty;
struct DAVEContentFilteredTopic;
struct DAVEContentFilterType;
struct DAVEFilterSampleInfo;
struct DAVETypePlugin;
struct DAVEInconsistentTopicStatus;
struct DDS_UserObjectSettings_t;

/* _kind of a topic description. */
#define DDS_TOPIC_DESCRIPTION_KIND_TOPIC 0
#define DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC 1
#define DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC 2

struct DDS_TopicDescriptionImpl {
    DDS_Long _kind;
    void *_presentation_topic;       /* DAVETopic or DAVEContentFilteredTopic; NULL for a multi-topic */
    DDS_DomainParticipant *_participant;
    void *_user_object;              /* the application's space, NULL when none */
    DDS_Long _key_kind;              /* 0: the type has no key */
    const char *_endpoint_type_name; /* owned by the type plug-in */
    void *_extra;                    /* topic: monitoring listener; content-filtered topic: user object;
                                        multi-topic: subscription expression */
};

struct DDS_TopicImpl {
    DDS_Entity *_as_entity;
    DDS_TopicDescription *_as_topic_description;
    DDS_Topic *_self;
    struct DDS_EntityImpl _entity;
    struct DDS_TopicDescriptionImpl _description;
    struct DDS_TopicListener _listener;
    DDS_Boolean _vendor_specific_entity;
    struct DDS_DataRepresentationQosPolicy _representation;
    DDS_Boolean _initialized;
    struct DAVEEntity *_presentation_entity;  /* carries the topic's status condition */
};

struct DDS_ContentFilteredTopicImpl {
    DDS_TopicDescription *_as_topic_description;
    DDS_ContentFilteredTopic *_self;
    struct DDS_TopicDescriptionImpl _description;
    DDS_DomainParticipant *_participant;
    DDS_Topic *_related_topic;
    DDS_Boolean _vendor_specific;
};

struct DDS_MultiTopicImpl {
    struct DDS_TopicDescriptionImpl _description;
    struct DDS_StringSeq _expression_parameters;
};

/* The participant-side copy of a registered filter class. */
typedef DDS_Boolean (*DDS_ContentFilterEvaluateOnSerializedFunction)(void *filter_data, void *compile_data,
                                                                    const void *serialized_sample,
                                                                    const struct DDS_FilterSampleInfo *meta_data);
typedef struct DDS_CookieSeq *(*DDS_ContentFilterWriterEvaluateOnSerializedFunction)(
        void *filter_data, void *writer_filter_data, const void *serialized_sample,
        const struct DDS_FilterSampleInfo *meta_data);
struct DDS_ContentFilterInternal {
    struct DDS_ContentFilter filter;
    DDS_ContentFilterEvaluateOnSerializedFunction evaluate_on_serialized;
    DDS_ContentFilterWriterEvaluateOnSerializedFunction writer_evaluate_on_serialized;
    DDS_ContentFilterQueryFunction query;
};

DDS_EXTERN_C_BEGIN

/* The listener table handed to the core for topics with a listener. */
extern DDSCDllVariable const struct DAVETopicListener DDS_Topic_PRESENTATION_LISTENER;

/* ---- Descriptions: what writers and readers read ------------------------------------------------ */

DDSCDllExport void *DDS_TopicDescription_get_user_objectI(DDS_TopicDescription *self);
/* The core object: a DAVETopic (topic) or DAVEContentFilteredTopic (content-filtered topic). */
DDSCDllExport void *DDS_TopicDescription_get_presentation_topicI(DDS_TopicDescription *self);
/* The core topic behind any description (a content-filtered topic's related topic's). */
DDSCDllExport struct DAVETopic *DDS_TopicDescription_get_presentation_topic_of_typeI(DDS_TopicDescription *self);
/* The type plug-in registered under the description's type name (NULL when none) and its type code. */
DDSCDllExport struct DAVETypePlugin *DDS_TopicDescription_get_type_pluginI(DDS_TopicDescription *self);
DDSCDllExport DDS_TypeCode *DDS_TopicDescription_get_typecodeI(DDS_TopicDescription *self);
/* A writer or reader takes a reference on its description while it exists (a content-filtered
 * topic's reference also holds its related topic). DDS_RETCODE_BAD_PARAMETER for NULL,
 * DDS_RETCODE_PRECONDITION_NOT_MET when dropping more than was taken. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicDescription_take_user_referenceI(DDS_TopicDescription *self);
DDSCDllExport DDS_ReturnCode_t DDS_TopicDescription_drop_user_referenceI(DDS_TopicDescription *self);
DDSCDllExport DDS_Long DDS_TopicDescription_get_user_reference_countI(DDS_TopicDescription *self);
DDSCDllExport void DDS_TopicDescription_initializeI(DDS_TopicDescription *self, DDS_DomainParticipant *participant,
                                                   DDS_Long kind, const char *type_name, void *presentation_topic,
                                                   void *user_object);

/* ---- Topics ------------------------------------------------------------------------------------- */

DDSCDllExport DDS_Topic *DDS_Topic_createI(DDS_Boolean *autoenable, DDS_DomainParticipant *participant,
                                           const char *topic_name, const char *type_name,
                                           const struct DDS_TopicQos *qos, DDS_Boolean vendor_specific,
                                           const struct DDS_TopicListener *listener, DDS_StatusMask mask,
                                           DDS_Long object_kind, void *extra);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_destroyI(DDS_Topic *self);
/* The participant factory's finalize hook of topics (data: the participant's user-object
 * settings for topics or NULL; argument: the core topic). */
DDSCDllExport void DDS_Topic_finalizeI(void *settings, void *topic, void *argument);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_enableI(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_Topic_is_enabledI(DDS_Entity *self);
DDSCDllExport DDS_StatusMask DDS_Topic_get_status_changesI(DDS_Entity *self);
DDSCDllExport DDS_InstanceHandle_t DDS_Topic_get_instance_handleI(DDS_Entity *self);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_qosI(DDS_Topic *self, struct DDS_TopicQos *qos, DDS_Boolean reserve);
DDSCDllExport struct DAVETopic *DDS_Topic_get_presentation_topicI(DDS_Topic *self);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_get_listenerXI(DDS_Topic *self, struct DDS_TopicListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_Topic_set_listenerI(DDS_Topic *self, const struct DDS_TopicListener *listener,
                                                       DDS_StatusMask mask, DDS_Boolean warn_on_empty_mask);
DDSCDllExport DDS_Boolean DDS_Topic_check_listener_maskI(const struct DDS_TopicListener *listener,
                                                         DDS_StatusMask mask, DDS_Boolean warn);
DDSCDllExport void DDS_Topic_forwardOnInconsistentTopicI(void *param, struct DAVETopic *topic,
                                                         const struct DAVEInconsistentTopicStatus *status,
                                                         struct ZIZOWorker *worker);
/* Space for a record plus the application's user object ({size, alignment} of the participant's
 * settings for topics): -1 for bad settings. */
DDSCDllExport DDS_Long DDS_Topic_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_Topic_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_ContentFilteredTopic_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_ContentFilteredTopic_calculate_total_alignmentI(
        const struct DDS_UserObjectSettings_t *settings);

/* The topic QoS and the core topic property: each failing policy is logged by name and its code
 * returned (the record then holds the policies converted so far). The property lends the QoS's
 * topic-data buffer; setup makes room in it for reading max_topic_data_length octets. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_to_presentation_qos(const struct DDS_TopicQos *qos,
                                                                DDS_Boolean vendor_specific,
                                                                struct DAVETopicProperty *property);
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_from_presentation_qos(struct DDS_TopicQos *qos,
                                                                  const struct DAVETopicProperty *property);
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_setup_presentation_qosI(struct DDS_TopicQos *qos,
                                                                    struct DAVETopicProperty *property,
                                                                    DDS_Long max_topic_data_length);

DDSCDllExport DDS_ReturnCode_t DDS_InconsistentTopicStatus_from_presentation_status(
        struct DDS_InconsistentTopicStatus *self, const struct DAVEInconsistentTopicStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_InconsistentTopicStatus_to_presentation_status(
        const struct DDS_InconsistentTopicStatus *self, struct DAVEInconsistentTopicStatus *core);

/* ---- Content-filtered topics ------------------------------------------------------------------- */

DDSCDllExport DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_createI(DDS_DomainParticipant *participant,
                                                                         const char *name, DDS_Topic *related_topic,
                                                                         const char *filter_expression,
                                                                         const struct DDS_StringSeq *parameters,
                                                                         const char *filter_name);
/* The core content-filtered topic (its parameter block built here), NULL on failure. */
DDSCDllExport struct DAVEContentFilteredTopic *DDS_ContentFilteredTopic_create_presentation_topicI(
        DDS_DomainParticipant *participant, const char *name, DDS_Topic *related, const char *expression,
        const struct DDS_StringSeq *parameters, const char *filter_name, DDS_Boolean vendor_specific);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_deleteI(DDS_ContentFilteredTopic *self);
DDSCDllExport void DDS_ContentFilteredTopic_finalizeI(void *settings, void *topic, void *argument);
DDSCDllExport struct DAVEContentFilteredTopic *DDS_ContentFilteredTopic_get_presentation_topicI(
        DDS_ContentFilteredTopic *self);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression_or_parametersI(
        DDS_ContentFilteredTopic *self, const char *expression, const struct DDS_StringSeq *parameters);
/* The class's compiled filter for the current expression (changes when it is recompiled) and the
 * class's core filter type. */
DDSCDllExport void *DDS_ContentFilteredTopic_get_compiled_filterI(DDS_ContentFilteredTopic *self);
DDSCDllExport DDS_Boolean DDS_ContentFilteredTopic_get_filter_typeI(DDS_ContentFilteredTopic *self,
                                                                   struct DAVEContentFilterType *type);
/* Readers of the topic (the subscriber calls these around a reader's life). reader: the core
 * reader. */
/* The user-object area of a content-filtered topic's record. */
DDSCDllExport void *DDS_ContentFilteredTopic_get_user_dataI(DDS_ContentFilteredTopic *self);
/* A reader of the subscriber made for a content-filtered topic becomes one the topic filters for
 * (the subscriber deletes it when that fails), and stops being one; OK or ERROR. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_associate_reader(DDS_Subscriber *subscriber,
                                                                        DDS_TopicDescription *description,
                                                                        DDS_DataReader *reader);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_disassociate_reader(DDS_Subscriber *subscriber,
                                                                           DDS_DataReader *reader);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_associate_readerI(DDS_ContentFilteredTopic *self,
                                                                         void *presentation_reader,
                                                                         struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilteredTopic_disassociate_readerI(DDS_DomainParticipant *participant,
                                                                            void *presentation_reader,
                                                                            struct ZIZOWorker *worker);
/* The DDSSTRINGMATCH rewrite: "field MATCH <pattern>" with one parameter becomes
 * "field MATCH %0" with one quoted parameter. DDS_RETCODE_BAD_PARAMETER (logged) otherwise. */
DDSCDllExport DDS_ReturnCode_t DDS_StringMatchFilter_adjust_parametersI(const char *expression,
                                                                       const struct DDS_StringSeq *parameters,
                                                                       char **new_expression,
                                                                       struct DDS_StringSeq *new_parameters);

DDSCDllExport DDS_MultiTopic *DDS_MultiTopic_createI(DDS_DomainParticipant *participant, const char *type_name,
                                                     const char *subscription_expression,
                                                     const struct DDS_StringSeq *parameters);
DDSCDllExport void DDS_MultiTopicImpl_deleteI(DDS_MultiTopic *self);

/* ---- Filter registry ------------------------------------------------------------------------------ */

/* The core content-filter type's functions over a registered class (filter-type data: its
 * DDS_ContentFilterInternal): compile reports failure 0 (OK), 2 (BAD_PARAMETER from the class), 1
 * (other) or -1 (no room for the parameters); the evaluate wrappers pass the sample information as
 * a DDS_FilterSampleInfo; a wrapper whose slot is absent does nothing. */
struct DAVEFilterSampleInfo;
DDSCDllExport void *DDS_ContentFilter_compile_wrapperI(void *unused, void *data, const char *expression,
                                                       const char *const *parameters, int32_t count,
                                                       const void *typeCode, const char *typeClassName,
                                                       void *previous, int32_t *failure);
DDSCDllExport void DDS_ContentFilter_writer_compile_wrapperI(void *data, void *writerData, int32_t flags[2],
                                                             const char *expression, const char *parameters,
                                                             int32_t count, const void *typeCode,
                                                             const char *typeClassName, const uint8_t cookie[16],
                                                             int32_t *failure);
DDSCDllExport VOXBoolean DDS_ContentFilter_evaluate_wrapperI(void *unused, void *data, void *compileData,
                                                             const void *sample,
                                                             const struct DAVEFilterSampleInfo *core);
DDSCDllExport VOXBoolean DDS_ContentFilter_evaluate_on_serialize_wrapperI(void *unused, void *data,
                                                                          void *compileData, const void *sample,
                                                                          const struct DAVEFilterSampleInfo *core);
DDSCDllExport void *DDS_ContentFilter_writer_evaluate_wrapperI(void *data, void *writerData, const void *sample,
                                                               const struct DAVEFilterSampleInfo *core,
                                                               VOXBoolean serialized);
DDSCDllExport int32_t DDS_ContentFilter_query_wrapperI(void *unused, void *data, void *compileData);
DDSCDllExport void DDS_ContentFilter_finalize_wrapperI(void *unused, void *data, void *compileData);
DDSCDllExport void DDS_ContentFilter_writer_finalize_wrapperI(void *data, void *writerData, const uint8_t cookie[16]);
DDSCDllExport void *DDS_ContentFilter_writer_attach_wrapperI(void *data, void *argument, int32_t *failure);
DDSCDllExport void DDS_ContentFilter_writer_detach_wrapperI(void *data, void *writerData);
DDSCDllExport void DDS_ContentFilter_writer_return_loan_wrapperI(void *data, void *writerData, void *cookies);

DDSCDllExport DDS_ReturnCode_t DDS_ContentFilter_register_filter(
        DDS_DomainParticipant *participant, const char *name, const struct DDS_ContentFilter *filter,
        DDS_ContentFilterEvaluateOnSerializedFunction evaluate_on_serialized,
        DDS_ContentFilterWriterEvaluateOnSerializedFunction writer_evaluate_on_serialized,
        DDS_ContentFilterQueryFunction query, DDS_Boolean builtin);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant,
                                                                   const char *name, void **filter_data);
DDSCDllExport void *DDS_ContentFilter_lookup_filter(DDS_DomainParticipant *participant, const char *name);
/* The class table registered under `name` (NULL when none); it lives as long as the registration. */
DDSCDllExport const struct DDS_ContentFilter *DDS_ContentFilter_lookup_classI(DDS_DomainParticipant *participant,
                                                                            const char *name);
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilter_get_registered_filters(DDS_DomainParticipant *participant,
                                                                        struct DDS_StringSeq *names);
/* Fills a filter sample information from the core's. */
DDSCDllExport void DDS_FilterSampleInfo_from_pres_filter_sample_info(struct DDS_FilterSampleInfo *self,
                                                                    const struct DAVEFilterSampleInfo *other);

/* ---- The participant's side --------------------------------------------------------------------- */

DDSCDllExport DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(DDS_DomainParticipant *self,
                                                                      DDS_Boolean *needs_enable,
                                                                      const char *topic_name, const char *type_name,
                                                                      const struct DDS_TopicQos *qos,
                                                                      const struct DDS_TopicListener *listener,
                                                                      DDS_StatusMask mask);
/* The existing topic of that name, or a new one with the default QoS (created flag set). */
DDSCDllExport DDS_Topic *DDS_DomainParticipant_check_and_create_topic_if_no_existI(
        DDS_DomainParticipant *self, DDS_Boolean *created, DDS_Boolean *needs_enable, const char *topic_name,
        const char *type_name);
DDSCDllExport DDS_Topic *DDS_DomainParticipant_check_create_and_enable_topic_if_no_existI(
        DDS_DomainParticipant *self, const char *topic_name, const char *type_name);
DDSCDllExport struct DAVETypePlugin *DDS_DomainParticipant_get_type_pluginI(DDS_DomainParticipant *self,
                                                                            const char *type_name);
/* Whether the topic's type is a flat-data type; the data representations its type allows
 * (one bit per representation id: 5, XCDR and XCDR2, without a type code). FALSE when the type
 * is not registered. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_flat_data_topic(DDS_DomainParticipant *self,
                                                                   DDS_TopicDescription *topic);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(
        DDS_DomainParticipant *self, DDS_TopicDescription *topic, DDS_UnsignedLong *mask,
        DDS_Boolean *is_flat_data);
/* The representations an endpoint's type allows and whether it is a flat-data type: 5 (XCDR and
 * XCDR2) and FALSE without a topic or a registered type. FALSE when the type cannot say. */
DDS_Boolean DDS_DomainParticipant_endpoint_representation_maskI(DDS_DomainParticipant *self,
                                                                DDS_TopicDescription *topic,
                                                                DDS_UnsignedLong *mask, DDS_Boolean *is_flat_data);
/* The consistency check of an endpoint's data representation policy against its topic's type
 * (its allowed representations and flat-data flag; 5 and not flat-data without a topic or a
 * registered type); a refused representation is warned about with the topic and type names. */
DDS_Boolean DDS_DomainParticipant_is_representation_consistentI(
        DDS_DomainParticipant *self, const struct DDS_TopicDescriptionImpl *topic,
        const struct DDS_DataRepresentationQosPolicy *representation, DDS_Boolean is_writer,
        DDS_Boolean batching_enabled);
/* 0 not protected, 1 payload protected, 2 key protected. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_topic_data_protection_kindI(DDS_DomainParticipant *self,
                                                                                    DDS_Long *protection_kind,
                                                                                    const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilterI(
        DDS_DomainParticipant *self, const char *filter_name, const struct DDS_ContentFilter *filter,
        DDS_ContentFilterEvaluateOnSerializedFunction evaluate_on_serialized,
        DDS_ContentFilterWriterEvaluateOnSerializedFunction writer_evaluate_on_serialized,
        DDS_ContentFilterQueryFunction query, DDS_Boolean builtin);
/* Participant creation registers the builtin classes; destruction unregisters the application's
 * classes, then the builtin ones (releasing their filter data). */
/* The builtin filter classes one by one (what register_builtin_filtersI runs in order): the SQL and
 * string-match classes with generator settings from the participant QoS's properties (NULL: the
 * participant's), the priority class, the replication class. Each sets the participant's flag of
 * its class on success. */
struct DDS_SqlFilterGeneratorQos;
struct DDS_DomainParticipantQos;
DDSCDllExport DDS_Boolean DDS_DomainParticipant_initializeSqlGeneratorQos(
        struct DDS_SqlFilterGeneratorQos *qos, DDS_DomainParticipant *self,
        const struct DDS_DomainParticipantQos *participant_qos, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_sql_filterI(
        DDS_DomainParticipant *self, const struct DDS_DomainParticipantQos *participant_qos, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_stringmatch_filterI(
        DDS_DomainParticipant *self, const struct DDS_DomainParticipantQos *participant_qos, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_priority_filterI(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_sync_filterI(
        DDS_DomainParticipant *self, const struct DDS_DomainParticipantQos *participant_qos, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_register_builtin_filtersI(DDS_DomainParticipant *self,
                                                                              struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_unregister_all_content_filtersI(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_unregister_builtin_filtersI(DDS_DomainParticipant *self,
                                                                                struct ZIZOWorker *worker);
/* Deletes every content-filtered topic, then every topic (participant destruction). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_contained_topicsI(DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#ifdef __cplusplus
namespace dds {
/* A topic's name for an activity record; NULL (printed as such) for a NULL topic, without the
 * bad-parameter message the public getter would log. */
inline const char *topicNameForActivity(DDS_Topic *topic)
{
    return topic != nullptr ? DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)) : nullptr;
}
inline const char *topicNameForActivity(DDS_TopicDescription *description)
{
    return description != nullptr ? DDS_TopicDescription_get_name(description) : nullptr;
}
}  // namespace dds
#endif

#endif
