/* The instance-state channel types.
 *
 * A reader whose reliability recovers instance states (DDS_RECOVER_INSTANCE_STATE_CONSISTENCY)
 * asks each writer it matches for the state of the writer's instances (an instance-state request:
 * DDS_InstanceStateRequestData, the body of a service request of id
 * DDS_INSTANCE_STATE_SERVICE_REQUEST_ID); the writer's participant answers with a
 * DDS_InstanceStateDataResponse: the writer's instances grouped by state, each a
 * DDS_InstanceUpdateData with its key hash and the time and sequence number of its last change.
 * Responses travel on internal topics; an application sees them through the reader of the topic
 * DDS_INSTANCE_STATE_TOPIC_NAME that DDS_Subscriber_lookup_datareader returns on a subscriber with
 * recovering readers (its typed form: redevadi/typed/dds_c_instance_state_typed.h).
 *
 * Optional members are pointers: NULL when absent. A list that is present may be empty. */
#ifndef redevadi_builtin_dds_c_instance_state_h
#define redevadi_builtin_dds_c_instance_state_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

struct DAVETypePlugin;
struct DAVETypePluginDefaultEndpointData;
struct DAVETypePluginEndpointInfo;
struct VOXCdrStream;
struct VOXCdrTypeCode;
struct VOXXCdrInterpreterPrograms;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;
struct DDS_PrintFormatProperty;

/* The topic on which an application reads instance-state responses. */
#define DDS_INSTANCE_STATE_TOPIC_NAME "DDSInstanceStateDataResponse"
/* The service id of instance-state requests on the service-request channel. */
#define DDS_INSTANCE_STATE_SERVICE_REQUEST_ID 3


/* ---- Instance-state request --------------------------------------------------------------------- */

struct DDS_InstanceStateRequestData {
    struct DDS_SequenceNumber_t last_physical_sn;
    struct DDS_GUID_t writer_guid;
    DDS_UnsignedLong writer_group_oid;
    DDS_UnsignedLong reader_group_oid;
    DDS_UnsignedLong writer_session_id;
};
typedef struct DDS_InstanceStateRequestData DDS_InstanceStateRequestData;

/* ---- Instance-state response -------------------------------------------------------------------- */

struct DDS_InstanceUpdateData {
    DDS_KeyHashValue *key_hash; /* optional */
    struct DDS_RTPSTime_t last_update_timestamp;
    struct DDS_SequenceNumber_t update_sequence_number;
};
typedef struct DDS_InstanceUpdateData DDS_InstanceUpdateData;

DDS_EXTERN_C_BEGIN

/* The types' names: "DDS::InstanceStateRequestData", "DDS::InstanceTransitionData",
 * "DDS::InstanceStateDataResponse". */
extern DDSCDllVariable const char *DDS_InstanceStateRequestDataTYPENAME;
extern DDSCDllVariable const char *DDS_InstanceUpdateDataTYPENAME;
extern DDSCDllVariable const char *DDS_InstanceStateDataResponseTYPENAME;

DDS_SEQUENCE(DDS_InstanceStateRequestDataSeq, DDS_InstanceStateRequestData)
DDS_SEQUENCE(DDS_InstanceUpdateDataSeq, DDS_InstanceUpdateData)
DDS_EXTERN_C_END

struct DDS_InstanceStateDataResponse {
    struct DDS_InstanceUpdateDataSeq *alive_instances;        /* optional */
    struct DDS_InstanceUpdateDataSeq *disposed_instances;     /* optional */
    struct DDS_InstanceUpdateDataSeq *unregistered_instances; /* optional */
    struct DDS_GUID_t writer_guid;
    struct DDS_GUID_t reader_guid;
    DDS_UnsignedLong reader_group_oid;
    DDS_Boolean complete_snapshot;
};
typedef struct DDS_InstanceStateDataResponse DDS_InstanceStateDataResponse;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_InstanceStateDataResponseSeq, DDS_InstanceStateDataResponse)

/* Sample lifecycle of the three types. initialize: every member zero, every optional member
 * absent (FALSE for a NULL sample); _w_params with allocate_optional_members and allocate_memory
 * allocates the optional members (empty lists, a zero key hash). finalize frees the optional
 * members (a NULL sample is ignored). copy is deep: an optional member absent in the source ends
 * absent in the destination (FALSE for NULL arguments or no memory). */
#define DDS_INSTANCE_STATE_TYPE_OPERATIONS(T)                                                                 \
    DDSCDllExport DDS_Boolean T##_initialize(T *self);                                                         \
    DDSCDllExport DDS_Boolean T##_initialize_ex(T *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory); \
    DDSCDllExport DDS_Boolean T##_initialize_w_params(T *self, const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport void T##_finalize(T *self);                                                                  \
    DDSCDllExport void T##_finalize_ex(T *self, DDS_Boolean delete_pointers);                                  \
    DDSCDllExport void T##_finalize_w_params(T *self, const struct DDS_TypeDeallocationParams_t *params);     \
    DDSCDllExport DDS_Boolean T##_finalize_w_return(T *self);                                                  \
    DDSCDllExport void T##_finalize_optional_members(T *self, DDS_Boolean delete_pointers);                   \
    DDSCDllExport DDS_Boolean T##_copy(T *dst, const T *src);                                                  \
    /* NULL for parameters whose allocate_memory is FALSE (logged) or no memory. */                           \
    DDSCDllExport T *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params);  \
    DDSCDllExport T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                           \
    DDSCDllExport T *T##PluginSupport_create_data(void);                                                       \
    DDSCDllExport void T##PluginSupport_destroy_data_w_params(T *sample,                                       \
                                                              const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean delete_pointers);               \
    DDSCDllExport void T##PluginSupport_destroy_data(T *sample);                                               \
    DDSCDllExport DDS_Boolean T##PluginSupport_copy_data(T *dst, const T *src);                                \
    /* Prints the sample under the description at the indentation level, whatever the log masks. */          \
    DDSCDllExport void T##PluginSupport_print_data(const T *sample, const char *desc, DDS_UnsignedLong indent_level); \
    /* The encoded sample with its encapsulation header. With a NULL buffer only *length is set (the         \
     * size needed); otherwise *length is the buffer's room on entry and the size written on return.         \
     * FALSE for NULL arguments, a representation the type does not take, or too little room. */            \
    DDSCDllExport DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,       \
                                                                const T *sample);                              \
    DDSCDllExport DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,    \
                                                                   const T *sample, DDS_Short representation); \
    /* Decodes an encoded sample (header included) into an initialized sample; FALSE for a buffer that     \
     * does not hold one. */                                                                                  \
    DDSCDllExport DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(T *sample, const char *buffer,            \
                                                                    DDS_UnsignedLong length);                  \
    /* The static TypeCode and the interpreter's records of the type. */                                      \
    DDSCDllExport DDS_TypeCode *T##_get_typecode(void);                                                        \
    DDSCDllExport struct VOXXCdrSampleAccessInfo *T##_get_sample_access_info(void);                           \
    DDSCDllExport struct VOXXCdrTypePlugin *T##_get_type_plugin_info(void);                                    \
    DDSCDllExport DDS_Boolean T##Plugin_copy_sample(struct DAVETypePluginDefaultEndpointData *endpoint_data,  \
                                                    T *dst, const T *src);                                     \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size(                                   \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,         \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);                           \
    DDSCDllExport DDS_Long T##Plugin_get_key_kind(void);                                                       \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(                                      \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,         \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);                           \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash(                          \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id,        \
            DDS_UnsignedLong current_alignment);                                                               \
    DDSCDllExport DDS_Boolean T##Plugin_deserialize_key(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            T **sample, DDS_Boolean *drop_sample, struct VOXCdrStream *stream,                                 \
            DDS_Boolean deserialize_encapsulation, DDS_Boolean deserialize_key, void *endpoint_plugin_qos);     \
    DDSCDllExport struct VOXXCdrInterpreterPrograms *T##Plugin_get_programs(void);                             \
    /* The sample as text in the print format of the property. */                                            \
    DDSCDllExport DDS_ReturnCode_t T##Plugin_data_to_string(const T *sample, char *str,                      \
            DDS_UnsignedLong *str_size, const struct DDS_PrintFormatProperty *property);

DDS_INSTANCE_STATE_TYPE_OPERATIONS(DDS_InstanceStateRequestData)
DDS_INSTANCE_STATE_TYPE_OPERATIONS(DDS_InstanceUpdateData)
DDS_INSTANCE_STATE_TYPE_OPERATIONS(DDS_InstanceStateDataResponse)

/* ---- Response plug-in ---------------------------------------------------------------------------- */

/* A plug-in table for registration (copied by DDS_DomainParticipant_register_type); free it with
 * DDS_InstanceStateDataResponsePlugin_delete. */
DDSCDllExport struct DAVETypePlugin *DDS_InstanceStateDataResponsePlugin_new(void);
DDSCDllExport void DDS_InstanceStateDataResponsePlugin_delete(struct DAVETypePlugin *self);
/* The attach operations of the table (interpreter programs per participant, endpoint data). */
DDSCDllExport void *DDS_InstanceStateDataResponsePlugin_on_participant_attached(
        void *registration_data, const void *participant_info, DDS_Boolean top_level, void *container_context,
        struct VOXCdrTypeCode *type_code);
DDSCDllExport void DDS_InstanceStateDataResponsePlugin_on_participant_detached(void *participant_data);
DDSCDllExport void *DDS_InstanceStateDataResponsePlugin_on_endpoint_attached(
        void *participant_data, const struct DAVETypePluginEndpointInfo *info, DDS_Boolean top_level,
        void *container_context, void *listener);
DDSCDllExport void DDS_InstanceStateDataResponsePlugin_on_endpoint_detached(void *endpoint_data);
/* Frees the sample's lists (finalize_optional_members); return_sample does so with delete_pointers
 * TRUE before a sample goes back to its owner. A NULL sample is ignored. */
DDSCDllExport void DDS_InstanceStateDataResponsePlugin_finalize_optional_members(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_InstanceStateDataResponse *sample,
        DDS_Boolean delete_pointers);
DDSCDllExport void DDS_InstanceStateDataResponsePlugin_return_sample(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_InstanceStateDataResponse *sample, void *handle);

/* A DDS_ServiceRequest of service id DDS_INSTANCE_STATE_SERVICE_REQUEST_ID whose request_body has
 * the length of one encoded DDS_InstanceStateRequestData (not yet written); NULL on failure
 * (logged). Deleted with DDS_ServiceRequestPluginSupport_destroy_data. The worker may be NULL. */
struct DDS_ServiceRequest;
struct ZIZOWorker;
DDSCDllExport struct DDS_ServiceRequest *DDS_InstanceStateRequest_create_sample(struct ZIZOWorker *worker);

/* Between such a sample and the core's request record. From the core: instance_id from
 * `instance_id` (the core's GUID form; NULL leaves it), the record encoded into the body the
 * sample was created with (its length unchanged); FALSE (logged) when it does not fit. To the
 * core: the body decoded (as its encapsulation header says) into the record, instance id included;
 * FALSE (logged) for an empty or undecodable body, the record then untouched. */
struct DAVEGuid;
struct DAVEInstanceStateRequest;
DDSCDllExport DDS_Boolean DDS_InstanceStateRequest_transform_sample_from_pres(
        struct DDS_ServiceRequest *sample, const struct DAVEGuid *instance_id,
        const struct DAVEInstanceStateRequest *pres);
DDSCDllExport DDS_Boolean DDS_InstanceStateRequest_transform_sample_to_pres(const struct DDS_ServiceRequest *sample,
                                                                           struct DAVEInstanceStateRequest *pres);

DDS_EXTERN_C_END

#endif
