/* Data readers: the entity through which an application receives the samples of one topic, its
 * listener, its communication statuses, read conditions and query conditions, and the untyped
 * read and take engine with loans that every typed reader calls.
 *
 * Read and take either lend the core's own sample and sample-information arrays (a data sequence
 * of maximum 0 asks for a loan) or copy into the caller's buffers. A loan is tied to its reader by
 * the read token of the sample-information sequence and ends with return_loan. */
#ifndef redevadi_dds_c_datareader_h
#define redevadi_dds_c_datareader_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/domain/dds_c_condition.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/subscription/dds_c_subscription_fwd.h"
#include "redevadi/subscription/dds_c_subscription_seq.h"

struct DDS_RequestedDeadlineMissedStatus;
struct DDS_RequestedIncompatibleQosStatus;
struct DDS_SampleRejectedStatus;
struct DDS_LivelinessChangedStatus;
struct DDS_SubscriptionMatchedStatus;
struct DDS_SampleLostStatus;
struct DDS_DataReaderCacheStatus;
struct DDS_DataReaderProtocolStatus;
struct DDS_TopicDescriptionImpl;
struct DDS_DataReaderQos;

/* Status callbacks of a reader listener: the listener data, the reader and the status record. */
typedef void (*DDS_DataReaderListener_RequestedDeadlineMissedCallback)(
        void *listener_data, DDS_DataReader *reader, const struct DDS_RequestedDeadlineMissedStatus *status);
typedef void (*DDS_DataReaderListener_RequestedIncompatibleQosCallback)(
        void *listener_data, DDS_DataReader *reader, const struct DDS_RequestedIncompatibleQosStatus *status);
typedef void (*DDS_DataReaderListener_SampleRejectedCallback)(void *listener_data, DDS_DataReader *reader,
                                                              const struct DDS_SampleRejectedStatus *status);
typedef void (*DDS_DataReaderListener_LivelinessChangedCallback)(void *listener_data, DDS_DataReader *reader,
                                                                 const struct DDS_LivelinessChangedStatus *status);
typedef void (*DDS_DataReaderListener_DataAvailableCallback)(void *listener_data, DDS_DataReader *reader);
typedef void (*DDS_DataReaderListener_SubscriptionMatchedCallback)(
        void *listener_data, DDS_DataReader *reader, const struct DDS_SubscriptionMatchedStatus *status);
typedef void (*DDS_DataReaderListener_SampleLostCallback)(void *listener_data, DDS_DataReader *reader,
                                                          const struct DDS_SampleLostStatus *status);

/* The members follow the order of the reader part of the participant and subscriber listeners.
 * A NULL callback means the status is not delivered to this listener. */
struct DDS_DataReaderListener {
    void *listener_data;
    DDS_DataReaderListener_RequestedDeadlineMissedCallback on_requested_deadline_missed;
    DDS_DataReaderListener_RequestedIncompatibleQosCallback on_requested_incompatible_qos;
    DDS_DataReaderListener_SampleRejectedCallback on_sample_rejected;
    DDS_DataReaderListener_LivelinessChangedCallback on_liveliness_changed;
    DDS_DataReaderListener_DataAvailableCallback on_data_available;
    DDS_DataReaderListener_SubscriptionMatchedCallback on_subscription_matched;
    DDS_DataReaderListener_SampleLostCallback on_sample_lost;
};
typedef struct DDS_DataReaderListener DDS_DataReaderListener;

#define DDS_DataReaderListener_INITIALIZER { NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL }

/* Read-condition parameters: the three state masks and the stream kinds. */
typedef DDS_UnsignedLong DDS_StreamKindMask;
#define DDS_LIVE_STREAM ((DDS_StreamKindMask) 1)
#define DDS_TOPIC_QUERY_STREAM ((DDS_StreamKindMask) 2)

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const DDS_StreamKindMask DDS_ANY_STREAM;   /* 0xFFFF */

/* ---- The entity -------------------------------------------------------------------------------- */

DDSCDllExport DDS_Entity *DDS_DataReader_as_entity(DDS_DataReader *self);
DDSCDllExport DDS_DataReader *DDS_DataReader_narrow(DDS_Entity *entity);
DDSCDllExport DDS_Subscriber *DDS_DataReader_get_subscriber(DDS_DataReader *self);
/* The topic or content-filtered topic the reader reads. */
DDSCDllExport struct DDS_TopicDescriptionImpl *DDS_DataReader_get_topicdescription(DDS_DataReader *self);
/* TRUE once the reader's creation finished; TRUE for the library's own (meta) readers. */
DDSCDllExport DDS_Boolean DDS_DataReader_is_initialized(DDS_DataReader *self);
DDSCDllExport DDS_Boolean DDS_DataReader_is_meta(DDS_DataReader *self);
/* The name of the reader's topic description (NULL for NULL). */
DDSCDllExport const char *DDS_DataReader_get_topic_nameI(DDS_DataReader *self);
/* A copy of the installed listener (every callback NULL for a NULL reader or none installed). */
DDSCDllExport struct DDS_DataReaderListener DDS_DataReader_get_listener(DDS_DataReader *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_listenerX(DDS_DataReader *self,
                                                            struct DDS_DataReaderListener *listener);
/* Delivers now, to the reader's listener, the statuses of the mask that changed (for tools). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_call_listenerT(DDS_DataReader *self, DDS_StatusMask mask);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_listener(DDS_DataReader *self,
                                                           const struct DDS_DataReaderListener *listener,
                                                           DDS_StatusMask mask);
/* TRUE when every reader status of the mask finds its callback in the listener (a NULL listener
 * or a mask of 0 always passes; with warn_if_mask_none, a listener with mask 0 draws a warning).
 * The first status at fault is logged. */
DDSCDllExport DDS_Boolean DDS_DataReader_check_listener_maskI(const struct DDS_DataReaderListener *listener,
                                                              DDS_StatusMask mask, DDS_Boolean warn_if_mask_none);
/* The QoS the reader was made with or last given. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_qos(DDS_DataReader *self, struct DDS_DataReaderQos *qos);
/* Changes the policies that may change; IMMUTABLE_POLICY for reliability, durability, history,
 * resource limits, liveliness, destination order or ownership once enabled; INCONSISTENT_POLICY. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_qos(DDS_DataReader *self, const struct DDS_DataReaderQos *qos);
/* The profile's reader QoS for the reader's topic (either name NULL: the subscriber's defaults),
 * applied as by DDS_DataReader_set_qos. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_qos_with_profile(DDS_DataReader *self, const char *library_name,
                                                                   const char *profile_name);
/* Adds the property or replaces its value; ERROR whenever the changed QoS is refused. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_property(DDS_DataReader *self, const char *property_name,
                                                           const char *value, DDS_Boolean propagate);
/* Deletes the reader's read and query conditions. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_delete_contained_entities(DDS_DataReader *self);

/* ---- Communication statuses ------------------------------------------------------------------ */

/* Each status has a plain getter, which clears its change counts, and an _ex form that clears them
 * only when clear_change is TRUE. They answer also for a reader not yet enabled. */
#define DDS_DATAREADER_DECLARE_STATUS_GETTER(NAME, STATUS) \
    DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_##NAME(DDS_DataReader *self, struct STATUS *status); \
    DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_##NAME##_ex(DDS_DataReader *self, struct STATUS *status, \
                                                                 DDS_Boolean clear_change);
DDS_DATAREADER_DECLARE_STATUS_GETTER(requested_deadline_missed_status, DDS_RequestedDeadlineMissedStatus)
DDS_DATAREADER_DECLARE_STATUS_GETTER(requested_incompatible_qos_status, DDS_RequestedIncompatibleQosStatus)
DDS_DATAREADER_DECLARE_STATUS_GETTER(sample_rejected_status, DDS_SampleRejectedStatus)
DDS_DATAREADER_DECLARE_STATUS_GETTER(liveliness_changed_status, DDS_LivelinessChangedStatus)
DDS_DATAREADER_DECLARE_STATUS_GETTER(sample_lost_status, DDS_SampleLostStatus)
DDS_DATAREADER_DECLARE_STATUS_GETTER(subscription_matched_status, DDS_SubscriptionMatchedStatus)
#undef DDS_DATAREADER_DECLARE_STATUS_GETTER
/* Sample and instance counts of the reader's cache (no change counts). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status(DDS_DataReader *self,
                                                                         struct DDS_DataReaderCacheStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status_ex(DDS_DataReader *self,
                                                                            struct DDS_DataReaderCacheStatus *status);
/* For monitoring tools: the status the reader reports from now on (its next changes count from
 * there). NOT_ENABLED on a reader not yet enabled; a kind outside the mapping of the sample-rejected
 * status gives ERROR with nothing written. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_sample_lost_statusT(DDS_DataReader *self,
                                                                      const struct DDS_SampleLostStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_sample_rejected_statusT(
        DDS_DataReader *self, const struct DDS_SampleRejectedStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_liveliness_changed_statusT(
        DDS_DataReader *self, const struct DDS_LivelinessChangedStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_requested_deadline_missed_statusT(
        DDS_DataReader *self, const struct DDS_RequestedDeadlineMissedStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_requested_incompatible_qos_statusT(
        DDS_DataReader *self, const struct DDS_RequestedIncompatibleQosStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_subscription_matched_statusT(
        DDS_DataReader *self, const struct DDS_SubscriptionMatchedStatus *status);
/* For monitoring tools, on any reader: the sample-count peak the reader reports from now on (never
 * below the samples it holds); the counts of what the cache holds stay those of its history. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_datareader_cache_statusT(
        DDS_DataReader *self, const struct DDS_DataReaderCacheStatus *status);
/* Protocol counters of the reader: every matched writer together, or one matched writer
 * (publication_handle; BAD_PARAMETER when it is not a matched publication). Each counter has its
 * change since the last read that cleared the changes: the plain forms clear them, the _ex forms
 * when clear_change is TRUE; the counters themselves never go back. A reader not yet enabled
 * reads zero. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_datareader_protocol_status(
        DDS_DataReader *self, struct DDS_DataReaderProtocolStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_datareader_protocol_status_ex(
        DDS_DataReader *self, struct DDS_DataReaderProtocolStatus *status, DDS_Boolean clear_change);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status(
        DDS_DataReader *self, struct DDS_DataReaderProtocolStatus *status,
        const DDS_InstanceHandle_t *publication_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(
        DDS_DataReader *self, struct DDS_DataReaderProtocolStatus *status,
        const DDS_InstanceHandle_t *publication_handle, DDS_Boolean clear_change);
/* For monitoring tools: the counters read as `status` from now on (they go on counting from
 * there) and its changes are the current changes. The sequence numbers and the uncommitted count
 * say where the writers stand and are not set. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_datareader_protocol_statusT(
        DDS_DataReader *self, const struct DDS_DataReaderProtocolStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_matched_publication_datareader_protocol_statusT(
        DDS_DataReader *self, const struct DDS_DataReaderProtocolStatus *status,
        const DDS_InstanceHandle_t *publication_handle);

/* ---- Untyped read and take (what a typed reader calls) ----------------------------------------- */

/* Common arguments: is_loan (out) TRUE for a loan; received_data (out) the core's array of sample
 * pointers; data_count (out) the number of samples; info_seq receives the sample information; the
 * state of the caller's data sequence (length, maximum, ownership, contiguous buffer used for a
 * copy); the size of one sample; max_samples (DDS_LENGTH_UNLIMITED: no limit). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        struct DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
        DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size,
        DDS_Long max_samples, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
        DDS_InstanceStateMask instance_states, DDS_Boolean take);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_w_condition_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        struct DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
        DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size,
        DDS_Long max_samples, DDS_ReadCondition *condition, DDS_Boolean take);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        struct DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
        DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size,
        DDS_Long max_samples, const DDS_InstanceHandle_t *a_handle, const struct DDS_GUID_t *guid,
        DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states,
        DDS_Boolean take);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_w_condition_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        struct DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
        DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size,
        DDS_Long max_samples, const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition,
        DDS_Boolean take);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        struct DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
        DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size,
        DDS_Long max_samples, const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states,
        DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, DDS_Boolean take);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_w_condition_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        struct DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len,
        DDS_Boolean data_seq_has_ownership, void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size,
        DDS_Long max_samples, const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition,
        DDS_Boolean take);
/* Fills the caller's sample and sample information with the next sample; NO_DATA when none. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_read_or_take_next_sample_untypedI(DDS_DataReader *self,
                                                                               void *received_data,
                                                                               struct DDS_SampleInfo *sample_info,
                                                                               DDS_Boolean take);
/* Ends the loan that `info_seq` holds from this reader with the sample-pointer array `data_buffer`;
 * PRECONDITION_NOT_MET when the loan is of another reader or buffer, or was returned already. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self, void **data_buffer,
                                                                  struct DDS_SampleInfoSeq *info_seq);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_key_value_untypedI(DDS_DataReader *self, void *key_holder,
                                                                    const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_InstanceHandle_t DDS_DataReader_lookup_instance_untypedI(DDS_DataReader *self,
                                                                          const void *key_holder);
/* TRUE for a NIL handle and for a handle of the kind this reader makes. */
DDSCDllExport DDS_Boolean DDS_DataReader_is_instance_handle_compatibleI(DDS_DataReader *self,
                                                                        const DDS_InstanceHandle_t *handle);

/* ---- Read and query conditions ----------------------------------------------------------------- */

DDSCDllExport DDS_ReadCondition *DDS_DataReader_create_readcondition(DDS_DataReader *self,
                                                                    DDS_SampleStateMask sample_states,
                                                                    DDS_ViewStateMask view_states,
                                                                    DDS_InstanceStateMask instance_states);
/* The four masks of a read condition (DDS_READCONDITIONPARAMS_DEFAULT: every mask 0xffff). */
struct DDS_ReadConditionParams {
    DDS_SampleStateMask sample_states;
    DDS_ViewStateMask view_states;
    DDS_InstanceStateMask instance_states;
    DDS_StreamKindMask stream_kinds;
};
typedef struct DDS_ReadConditionParams DDS_ReadConditionParams;
/* The same masks, then the query expression and its parameters (DDS_QUERYCONDITIONPARAMS_DEFAULT:
 * masks 0xffff, no expression, no parameters). Initialize before use, finalize after. */
struct DDS_QueryConditionParams {
    DDS_SampleStateMask sample_states;
    DDS_ViewStateMask view_states;
    DDS_InstanceStateMask instance_states;
    DDS_StreamKindMask stream_kinds;
    char *query_expression;
    struct DDS_StringSeq query_parameters;
};
typedef struct DDS_QueryConditionParams DDS_QueryConditionParams;
extern DDSCDllVariable const struct DDS_ReadConditionParams DDS_READCONDITIONPARAMS_DEFAULT;
extern DDSCDllVariable const struct DDS_QueryConditionParams DDS_QUERYCONDITIONPARAMS_DEFAULT;
DDSCDllExport DDS_Boolean DDS_QueryConditionParams_initialize(struct DDS_QueryConditionParams *self);
DDSCDllExport DDS_Boolean DDS_QueryConditionParams_copy(struct DDS_QueryConditionParams *self,
                                                       const struct DDS_QueryConditionParams *src);
DDSCDllExport void DDS_QueryConditionParams_finalize(struct DDS_QueryConditionParams *self);

DDSCDllExport DDS_ReadCondition *DDS_DataReader_create_readcondition_w_params(
        DDS_DataReader *self, const struct DDS_ReadConditionParams *params);
/* A read condition whose samples must also pass the filter expression (the SQL filter grammar)
 * with its parameters. */
DDSCDllExport DDS_QueryCondition *DDS_DataReader_create_querycondition(
        DDS_DataReader *self, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
        DDS_InstanceStateMask instance_states, const char *query_expression,
        const struct DDS_StringSeq *query_parameters);
DDSCDllExport DDS_QueryCondition *DDS_DataReader_create_querycondition_w_params(
        DDS_DataReader *self, const struct DDS_QueryConditionParams *params);
/* The reader's read and query conditions (an owned sequence grows; a lending one too small gives
 * OUT_OF_RESOURCES). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_all_read_conditions(DDS_DataReader *self,
                                                                      struct DDS_ReadConditionSeq *read_conditions);
/* Deletes a read, query or index condition of this reader; PRECONDITION_NOT_MET for one of
 * another reader. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_delete_readcondition(DDS_DataReader *self,
                                                                  DDS_ReadCondition *condition);

DDSCDllExport DDS_Condition *DDS_ReadCondition_as_condition(DDS_ReadCondition *self);
DDSCDllExport DDS_ReadCondition *DDS_ReadCondition_narrow(DDS_Condition *condition);
DDSCDllExport DDS_DataReader *DDS_ReadCondition_get_datareader(DDS_ReadCondition *self);
DDSCDllExport DDS_SampleStateMask DDS_ReadCondition_get_sample_state_mask(DDS_ReadCondition *self);
DDSCDllExport DDS_ViewStateMask DDS_ReadCondition_get_view_state_mask(DDS_ReadCondition *self);
DDSCDllExport DDS_InstanceStateMask DDS_ReadCondition_get_instance_state_mask(DDS_ReadCondition *self);
DDSCDllExport DDS_StreamKindMask DDS_ReadCondition_get_stream_kind_mask(DDS_ReadCondition *self);
DDSCDllExport DDS_ReadCondition *DDS_QueryCondition_as_readcondition(DDS_QueryCondition *self);
/* NULL for a plain read condition. */
DDSCDllExport const char *DDS_QueryCondition_get_query_expression(DDS_QueryCondition *self);
/* The parameters (copied into the sequence); a change recompiles the expression and, when the new
 * parameters are refused, keeps the old ones. */
DDSCDllExport DDS_ReturnCode_t DDS_QueryCondition_get_query_parameters(DDS_QueryCondition *self,
                                                                       struct DDS_StringSeq *parameters);
DDSCDllExport DDS_ReturnCode_t DDS_QueryCondition_set_query_parameters(DDS_QueryCondition *self,
                                                                       const struct DDS_StringSeq *parameters);
/* How many parameters the condition holds (0 for NULL or a plain read condition). */
DDSCDllExport DDS_Long DDS_QueryCondition_get_query_parameters_length(DDS_QueryCondition *self);

DDS_EXTERN_C_END

#endif
