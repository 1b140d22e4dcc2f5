/* Data writers: their creation and deletion through a publisher (or the participant's implicit
 * publisher), the untyped write family every typed writer forwards to, QoS, listener and status
 * access, acknowledgments, liveliness and flush.
 *
 * The untyped operations take the sample as an untyped pointer: the type plug-in registered for
 * the topic's type serializes it. A sample, an instance handle or a timestamp the writer cannot
 * accept is refused with BAD_PARAMETER and nothing is sent; a writer that is not enabled refuses
 * with NOT_ENABLED. */
#ifndef redevadi_dds_c_data_writer_h
#define redevadi_dds_c_data_writer_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/publication/dds_c_publication_seq.h"
#include "redevadi/topic/dds_c_topic.h"

struct DDS_DataWriterQos;
struct DDS_LivelinessLostStatus;
struct DDS_OfferedDeadlineMissedStatus;
struct DDS_OfferedIncompatibleQosStatus;
struct DDS_PublicationMatchedStatus;
struct DDS_ReliableWriterCacheChangedStatus;
struct DDS_ReliableReaderActivityChangedStatus;
struct DDS_DataWriterCacheStatus;
struct DDS_DataWriterProtocolStatus;
struct DDS_ServiceRequestAcceptedStatus;
struct DDS_TopicQos;
struct DDS_BuiltinTopicKey_t;

DDS_EXTERN_C_BEGIN

/* ---- Creation and deletion --------------------------------------------------------------------- */

/* A new writer of the topic, enabled when the publisher is enabled and its entity-factory policy
 * autoenables. qos: a record, DDS_DATAWRITER_QOS_DEFAULT (the publisher's default writer QoS) or
 * DDS_DATAWRITER_QOS_USE_TOPIC_QOS (that default with the topic's policies). NULL on failure. */
DDSCDllExport DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic,
                                                              const struct DDS_DataWriterQos *qos,
                                                              const struct DDS_DataWriterListener *listener,
                                                              DDS_StatusMask mask);
/* OK (also for a NULL writer); PRECONDITION_NOT_MET for a writer of another publisher. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_delete_datawriter(DDS_Publisher *self, DDS_DataWriter *writer);
/* Deletes every writer of the publisher. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_delete_contained_entities(DDS_Publisher *self);
/* The first writer of the topic of that name, NULL when none. */
DDSCDllExport DDS_DataWriter *DDS_Publisher_lookup_datawriter(DDS_Publisher *self, const char *topic_name);
/* The first writer whose publication_name is that name; the one whose GUID is the key. */
DDSCDllExport DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_name(DDS_Publisher *self,
                                                                     const char *datawriter_name);
DDSCDllExport DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_builtin_topic_key(
        DDS_Publisher *self, const struct DDS_BuiltinTopicKey_t *key);
/* The publisher's writers (internal writers excepted). A lending sequence too small is filled up to
 * its maximum and OUT_OF_RESOURCES returned; an owning one grows. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self,
                                                                 struct DDS_DataWriterSeq *writers);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos(DDS_Publisher *self,
                                                                        struct DDS_DataWriterQos *qos);
/* The default writer QoS for a topic of that name: while the default is bound to a profile, the
 * profile's writer QoS whose topic filter matches the name (NULL: no topic). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos_w_topic_name(DDS_Publisher *self,
                                                                                     struct DDS_DataWriterQos *qos,
                                                                                     const char *topic_name);
/* Binds the default writer QoS to a profile, resolved per topic at each use. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos_with_profile(DDS_Publisher *self,
                                                                                     const char *library_name,
                                                                                     const char *profile_name);
/* A new writer with the profile's writer QoS for the topic (either name NULL: the publisher's
 * default library and profile). */
DDSCDllExport DDS_DataWriter *DDS_Publisher_create_datawriter_with_profile(
        DDS_Publisher *self, DDS_Topic *topic, const char *library_name, const char *profile_name,
        const struct DDS_DataWriterListener *listener, DDS_StatusMask mask);
/* DDS_DATAWRITER_QOS_DEFAULT restores the built-in writer defaults (and unbinds a profile). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos(DDS_Publisher *self,
                                                                        const struct DDS_DataWriterQos *qos);
/* Copies the topic-level policies of the topic QoS into the writer QoS. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_copy_from_topic_qos(DDS_Publisher *self,
                                                                 struct DDS_DataWriterQos *datawriter_qos,
                                                                 const struct DDS_TopicQos *topic_qos);

/* The same through the participant's implicit publisher (made on first need). */
DDSCDllExport DDS_DataWriter *DDS_DomainParticipant_create_datawriter(DDS_DomainParticipant *self, DDS_Topic *topic,
                                                                      const struct DDS_DataWriterQos *qos,
                                                                      const struct DDS_DataWriterListener *listener,
                                                                      DDS_StatusMask mask);
DDSCDllExport DDS_DataWriter *DDS_DomainParticipant_create_datawriter_with_profile(
        DDS_DomainParticipant *self, DDS_Topic *topic, const char *library_name, const char *profile_name,
        const struct DDS_DataWriterListener *listener, DDS_StatusMask mask);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_datawriter(DDS_DomainParticipant *self,
                                                                       DDS_DataWriter *writer);
/* "<publisher_name>::<writer_name>", or a writer name in the implicit publisher. */
DDSCDllExport DDS_DataWriter *DDS_DomainParticipant_lookup_datawriter_by_name(DDS_DomainParticipant *self,
                                                                             const char *datawriter_full_name);

/* ---- The writer ----------------------------------------------------------------------------------- */

/* TRUE when the builtin-topic key names a writer of a keyed topic. */
DDSCDllExport DDS_Boolean DDS_DataWriter_is_keyed(const struct DDS_BuiltinTopicKey_t *key);
DDSCDllExport DDS_Topic *DDS_DataWriter_get_topic(DDS_DataWriter *self);
DDSCDllExport DDS_Publisher *DDS_DataWriter_get_publisher(DDS_DataWriter *self);
/* The writer's entity head (for DDS_Entity_* operations). */
DDSCDllExport struct DDS_EntityImpl *DDS_DataWriter_as_entity(DDS_DataWriter *self);

/* A deep copy into an initialized record. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_qos(DDS_DataWriter *self, struct DDS_DataWriterQos *qos);
/* IMMUTABLE_POLICY for a change of a policy fixed at creation (or fixed once enabled);
 * INCONSISTENT_POLICY; the writer is unchanged on any failure. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_qos(DDS_DataWriter *self, const struct DDS_DataWriterQos *qos);
/* The profile's writer QoS for the writer's topic (either name NULL: the publisher's defaults),
 * applied as by DDS_DataWriter_set_qos. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_qos_with_profile(DDS_DataWriter *self, const char *library_name,
                                                                   const char *profile_name);
/* Adds the property or replaces its value; ERROR whenever the changed QoS is refused. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_property(DDS_DataWriter *self, const char *property_name,
                                                           const char *value, DDS_Boolean propagate);

DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_listener(DDS_DataWriter *self,
                                                           const struct DDS_DataWriterListener *listener,
                                                           DDS_StatusMask mask);
/* Every field NULL for a NULL writer. */
DDSCDllExport struct DDS_DataWriterListener DDS_DataWriter_get_listener(DDS_DataWriter *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_listenerX(DDS_DataWriter *self,
                                                            struct DDS_DataWriterListener *listener);
/* Delivers now, to the writer's listener, the statuses of the mask that changed (for tools). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_call_listenerT(DDS_DataWriter *self, DDS_StatusMask mask);

/* ---- Statuses: the plain getters clear the change counts; the _ex forms clear when asked ---------- */

#define DDS_DATAWRITER_DECLARE_STATUS_GETTER(NAME, STATUS) \
    DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_##NAME(DDS_DataWriter *self, struct STATUS *status); \
    DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_##NAME##_ex(DDS_DataWriter *self, struct STATUS *status, \
                                                                 DDS_Boolean clear_change);
DDS_DATAWRITER_DECLARE_STATUS_GETTER(liveliness_lost_status, DDS_LivelinessLostStatus)
DDS_DATAWRITER_DECLARE_STATUS_GETTER(offered_deadline_missed_status, DDS_OfferedDeadlineMissedStatus)
DDS_DATAWRITER_DECLARE_STATUS_GETTER(offered_incompatible_qos_status, DDS_OfferedIncompatibleQosStatus)
DDS_DATAWRITER_DECLARE_STATUS_GETTER(publication_matched_status, DDS_PublicationMatchedStatus)
DDS_DATAWRITER_DECLARE_STATUS_GETTER(reliable_writer_cache_changed_status, DDS_ReliableWriterCacheChangedStatus)
DDS_DATAWRITER_DECLARE_STATUS_GETTER(reliable_reader_activity_changed_status,
                                     DDS_ReliableReaderActivityChangedStatus)
/* The writer's protocol counters (samples pushed and repaired, heartbeats, ACKNACKs, GAPs). */
DDS_DATAWRITER_DECLARE_STATUS_GETTER(datawriter_protocol_status, DDS_DataWriterProtocolStatus)
DDS_DATAWRITER_DECLARE_STATUS_GETTER(service_request_accepted_status, DDS_ServiceRequestAcceptedStatus)
#undef DDS_DATAWRITER_DECLARE_STATUS_GETTER
/* The protocol counters as the matched subscription of that handle sees them; BAD_PARAMETER for a
 * NULL or invalid handle, ERROR for a handle that is not matched. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status,
        const DDS_InstanceHandle_t *subscription_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status,
        const DDS_InstanceHandle_t *subscription_handle, DDS_Boolean clear_change);
/* The writer's history counters (samples, and instances alive, disposed and unregistered). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_datawriter_cache_status(DDS_DataWriter *self,
                                                                         struct DDS_DataWriterCacheStatus *status);

/* The protocol counters towards one destination locator (kind, port and address compared),
 * summed over the matched readers reached there: only the pushed, filtered, heartbeat, pulled and
 * GAP counters and the fragment counters; ERROR when no matched reader is reached there. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status, const struct DDS_Locator_t *locator);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(
        DDS_DataWriter *self, struct DDS_DataWriterProtocolStatus *status, const struct DDS_Locator_t *locator,
        DDS_Boolean clear_change);

/* ---- Status setters, for monitoring tools: the record becomes the writer's status ----------------- */

/* The statuses with change counts: NOT_ENABLED for a writer that is not enabled. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_liveliness_lost_statusT(
        DDS_DataWriter *self, const struct DDS_LivelinessLostStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_offered_deadline_missed_statusT(
        DDS_DataWriter *self, const struct DDS_OfferedDeadlineMissedStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_offered_incompatible_qos_statusT(
        DDS_DataWriter *self, const struct DDS_OfferedIncompatibleQosStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_publication_matched_statusT(
        DDS_DataWriter *self, const struct DDS_PublicationMatchedStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_reliable_writer_cache_changed_statusT(
        DDS_DataWriter *self, const struct DDS_ReliableWriterCacheChangedStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_reliable_reader_activity_changed_statusT(
        DDS_DataWriter *self, const struct DDS_ReliableReaderActivityChangedStatus *status);
/* The statistics: any writer, outside callbacks that may not take the writer's lock; ERROR when
 * the core refuses (the per-subscription and per-locator forms: not matched, not reached). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_datawriter_cache_statusT(
        DDS_DataWriter *self, const struct DDS_DataWriterCacheStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_datawriter_protocol_statusT(
        DDS_DataWriter *self, const struct DDS_DataWriterProtocolStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(
        DDS_DataWriter *self, const struct DDS_DataWriterProtocolStatus *status,
        const DDS_InstanceHandle_t *subscription_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(
        DDS_DataWriter *self, const struct DDS_DataWriterProtocolStatus *status, const struct DDS_Locator_t *locator);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_service_request_accepted_statusT(
        DDS_DataWriter *self, const struct DDS_ServiceRequestAcceptedStatus *status);

/* ---- Untyped write family (destination and identity may be NULL) -------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_write_untyped_generalI(DDS_DataWriter *self,
                                                                     const struct DDS_GUID_t *destination,
                                                                     const struct DDS_SampleIdentity_t *identity,
                                                                     const void *data,
                                                                     const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_write_w_timestamp_untyped_generalI(
        DDS_DataWriter *self, const struct DDS_GUID_t *destination, const struct DDS_SampleIdentity_t *identity,
        const void *data, const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_write_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                              const struct DDS_GUID_t *destination,
                                                                              const void *data,
                                                                              struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_dispose_untyped_generalI(DDS_DataWriter *self,
                                                                       const struct DDS_GUID_t *destination,
                                                                       const struct DDS_SampleIdentity_t *identity,
                                                                       const void *data,
                                                                       const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_dispose_w_timestamp_untyped_generalI(
        DDS_DataWriter *self, const struct DDS_GUID_t *destination, const struct DDS_SampleIdentity_t *identity,
        const void *data, const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_unregister_instance_untyped_generalI(
        DDS_DataWriter *self, const struct DDS_GUID_t *destination, const void *data,
        const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(
        DDS_DataWriter *self, const struct DDS_GUID_t *destination, const void *data,
        const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_dispose_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                                const struct DDS_GUID_t *destination,
                                                                                const void *data,
                                                                                struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_params_untyped_generalI(
        DDS_DataWriter *self, const struct DDS_GUID_t *destination, const void *data,
        struct DDS_WriteParams_t *params);
/* DDS_HANDLE_NIL on any failure and for an unkeyed type. */
DDSCDllExport DDS_InstanceHandle_t DDS_DataWriter_register_instance_untypedI(DDS_DataWriter *self, const void *data);
DDSCDllExport DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_timestamp_untypedI(
        DDS_DataWriter *self, const void *data, const struct DDS_Time_t *source_timestamp);
/* Registers with the params' timestamp (when its seconds are not negative); the instance's handle
 * is stored in params->handle and returned (DDS_HANDLE_NIL on failure). */
DDSCDllExport DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_params_untypedI(
        DDS_DataWriter *self, const void *data, struct DDS_WriteParams_t *params);
DDSCDllExport DDS_InstanceHandle_t DDS_DataWriter_lookup_instance_untypedI(DDS_DataWriter *self,
                                                                           const void *key_holder);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_key_value_untypedI(DDS_DataWriter *self, void *key_holder,
                                                                     const DDS_InstanceHandle_t *handle);
/* TRUE when a handle of this kind can name an instance of the writer (a nil handle always can). */
DDSCDllExport DDS_Boolean DDS_DataWriter_is_instance_handle_compatibleI(DDS_DataWriter *self,
                                                                        const DDS_InstanceHandle_t *handle);
/* TRUE when the writer's topic has that endpoint type name. */
DDSCDllExport DDS_Boolean DDS_DataWriter_compare_typeI(DDS_DataWriter *self, const char *type_name);
/* Whether the writer encodes in XCDR2; its data protection (0 none, 1 payload, 2 key). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_is_xcdr2I(DDS_DataWriter *self, DDS_Boolean *is_xcdr2);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_data_protection_kindI(DDS_DataWriter *self,
                                                                        DDS_Long *protection_kind);
/* The type plug-in's endpoint data of the writer (no checks). */
DDSCDllExport void *DDS_DataWriter_get_endpoint_dataI(DDS_DataWriter *self);
/* A sample of the writer's type lent by the writer (*initialize, may be NULL: whether the writer's
 * resource limits ask for lent samples to be initialized); it returns to the writer when written,
 * disposed, unregistered or discarded. OUT_OF_RESOURCES beyond the loan limit. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_loan_untypedI(DDS_DataWriter *self, void **sample,
                                                                DDS_Boolean *initialize);
/* Gives a lent sample back unwritten; BAD_PARAMETER for a sample not lent by this writer. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_discard_loan_untypedI(DDS_DataWriter *self, void *sample);

/* ---- Acknowledgments, liveliness, flush, keys ----------------------------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_wait_for_acknowledgments(DDS_DataWriter *self,
                                                                       const struct DDS_Duration_t *max_wait);
/* Waits, at most max_wait, until the sample of that identity is acknowledged; an automatic or
 * unknown identity is refused (BAD_PARAMETER). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_wait_for_sample_acknowledgment(
        DDS_DataWriter *self, const struct DDS_SampleIdentity_t *identity, const struct DDS_Duration_t *max_wait);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_wait_for_asynchronous_publishing(DDS_DataWriter *self,
                                                                               const struct DDS_Duration_t *max_wait);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_assert_liveliness(DDS_DataWriter *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_flush(DDS_DataWriter *self);
/* The handles of the readers the writer is matched with now. A lending sequence too short is
 * filled to its maximum and OUT_OF_RESOURCES returned; an owning one grows. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscriptions(DDS_DataWriter *self,
                                                                       struct DDS_InstanceHandleSeq *subscription_handles);
/* The distinct unicast locators of the matched readers (an empty sequence when none). A lending
 * sequence too short is filled to its maximum and OUT_OF_RESOURCES returned; an owning one grows. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_locators(DDS_DataWriter *self,
                                                                                struct DDS_LocatorSeq *locators);
/* The samples the writer wrote since it was created; `session` is passed to the core as it is. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_session_sample_count(DDS_DataWriter *self, DDS_LongLong *count,
                                                                       DDS_Long session);
/* Whether the sample of that identity is acknowledged: by the readers' applications when the
 * writer asks for application acknowledgment, else by every reliable matched reader. An automatic
 * or unknown identity is refused (BAD_PARAMETER); *is_app_ack is written only on OK. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_is_sample_app_acknowledged(DDS_DataWriter *self,
                                                                         DDS_Boolean *is_app_ack,
                                                                         const struct DDS_SampleIdentity_t *identity);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_builtin_topic_key(DDS_DataWriter *self,
                                                                    struct DDS_BuiltinTopicKey_t *key);

DDS_EXTERN_C_END

#endif
