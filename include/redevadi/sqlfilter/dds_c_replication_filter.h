/* The replication filter ("VEZArirOduzoz") and its parameter types.
 *
 * The filter's expression is the Base64 text of the CDR encoding (XCDR version 1, little-endian
 * encapsulation) of one DDS_Filter_ReplicationFilter: a GUID whose own samples are dropped, one
 * entry per replicated source (its virtual writer GUID, the provider selected to deliver it and
 * the last sequence number already published from it) and an optional SQL expression applied
 * after the replication rule. */
#ifndef redevadi_dds_c_replication_filter_h
#define redevadi_dds_c_replication_filter_h

#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"

DDS_EXTERN_C_BEGIN

/* A GUID, octets in the order of DDS_GUID_t. */
struct DDS_Filter_Guid {
    DDS_Octet value[16];
};
typedef struct DDS_Filter_Guid DDS_Filter_Guid;

/* A sequence number, laid out as DDS_SequenceNumber_t. */
struct DDS_Filter_SeqNumber {
    DDS_Long high;
    DDS_UnsignedLong low;
};
typedef struct DDS_Filter_SeqNumber DDS_Filter_SeqNumber;

/* One replicated source. */
struct DDS_Filter_SourceComponent {
    struct DDS_Filter_Guid source_virtual_guid;
    struct DDS_Filter_Guid selected_remote_provider;
    struct DDS_Filter_SeqNumber last_published_virtual_sn;
};
typedef struct DDS_Filter_SourceComponent DDS_Filter_SourceComponent;

DDS_SEQUENCE(DDS_Filter_GuidSeq, struct DDS_Filter_Guid)
DDS_SEQUENCE(DDS_Filter_SeqNumberSeq, struct DDS_Filter_SeqNumber)
DDS_SEQUENCE(DDS_Filter_SourceComponentSeq, struct DDS_Filter_SourceComponent)

struct DDS_Filter_ReplicationFilter {
    char *user_filter;                                      /* owned; "" for no SQL expression */
    struct DDS_Filter_Guid self_guid;
    struct DDS_Filter_SourceComponentSeq source_components; /* owned */
};
typedef struct DDS_Filter_ReplicationFilter DDS_Filter_ReplicationFilter;

DDS_SEQUENCE(DDS_Filter_ReplicationFilterSeq, struct DDS_Filter_ReplicationFilter)

extern DDSCDllVariable const char *const DDS_Filter_GuidTYPENAME;              /* "DDS::Filter::Guid" */
extern DDSCDllVariable const char *const DDS_Filter_SeqNumberTYPENAME;         /* "DDS::Filter::SeqNumber" */
extern DDSCDllVariable const char *const DDS_Filter_SourceComponentTYPENAME;   /* "DDS::Filter::SourceComponent" */
extern DDSCDllVariable const char *const DDS_Filter_ReplicationFilterTYPENAME; /* "DDS::Filter::ReplicationFilter" */

struct DAVETypePluginDefaultEndpointData;
struct VOXCdrStream;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;
struct VOXXCdrInterpreterPrograms;
struct DDS_PrintFormatProperty;

/* The generated-type family of each of the four types T (no key, no optional member):
 *   get_typecode: the static appendable TypeCode, completed on first use (XCDR and XCDR2);
 *   get_sample_access_info / get_type_plugin_info: the static records the core's interpreter reads
 *     the record through (member offsets; initialize_ex and finalize_w_return);
 *   initialize_w_params: FALSE for NULL arguments or a failed allocation; with allocate_memory the
 *     string is set to "" and the sequence gets the element parameters, absolute maximum
 *     2147483647 and maximum 0; without it an existing string becomes "" and the sequence length 0;
 *   initialize_ex / initialize: the default parameters with the given flags / both TRUE;
 *   finalize_w_params / finalize_ex / finalize: release what the sample owns (NULL: nothing);
 *   finalize_w_return: finalize, always TRUE; copy: deep copy, FALSE for NULL or a failed copy;
 *   PluginSupport_create_data*: heap samples (NULL on failure; create_data_w_params refuses, logged,
 *     allocate_memory FALSE); destroy_data*; copy_data; print_data: a heading (the description and
 *     a colon, or an empty line) and each member one level deeper, "NULL" for a NULL sample;
 *   Plugin_get_serialized_*_max_size: the core's interpreted bound (over the type's own programs
 *     when endpoint_data is NULL), 0x7ffffbff when unbounded; get_key_kind: 0 (no key);
 *   Plugin_deserialize_key: the core's interpreted key deserialization into *sample;
 *   Plugin_get_programs: the type's interpreter programs from the TypeCode factory's shared list;
 *   Plugin_serialize_to_cdr_buffer[_ex]: the encapsulated encoding (automatic and XCDR: XCDR version
 *     1 little endian; XCDR2: version 2); with a NULL buffer *length receives the exact size, with a
 *     buffer of *length octets the sample is written and *length set to the octets written; FALSE
 *     for a NULL length or sample, an unsupported representation or a buffer too small;
 *   Plugin_deserialize_from_cdr_buffer: reads an encapsulated encoding (XCDR or XCDR2, either byte
 *     order) into an initialized sample, replacing its members; FALSE for octets that are not one;
 *   Plugin_data_to_string: the text form through dynamic data in a print format (the size rules of
 *     DDS_DynamicDataFormatter_to_string_w_format). */
#define DDS_FILTER_TYPE_SUPPORT(T) \
    DDSCDllExport DDS_TypeCode *T##_get_typecode(void); \
    DDSCDllExport struct VOXXCdrSampleAccessInfo *T##_get_sample_access_info(void); \
    DDSCDllExport struct VOXXCdrTypePlugin *T##_get_type_plugin_info(void); \
    DDSCDllExport DDS_Boolean T##_initialize_w_params(struct T *sample, const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport DDS_Boolean T##_initialize_ex(struct T *sample, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory); \
    DDSCDllExport DDS_Boolean T##_initialize(struct T *sample); \
    DDSCDllExport void T##_finalize_w_params(struct T *sample, const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport void T##_finalize_ex(struct T *sample, DDS_Boolean delete_pointers); \
    DDSCDllExport void T##_finalize(struct T *sample); \
    DDSCDllExport DDS_Boolean T##_finalize_w_return(struct T *sample); \
    DDSCDllExport void T##_finalize_optional_members(struct T *sample, DDS_Boolean delete_pointers); \
    DDSCDllExport DDS_Boolean T##_copy(struct T *destination, const struct T *source); \
    DDSCDllExport struct T *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport struct T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers); \
    DDSCDllExport struct T *T##PluginSupport_create_data(void); \
    DDSCDllExport void T##PluginSupport_destroy_data_w_params(struct T *sample, const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport void T##PluginSupport_destroy_data_ex(struct T *sample, DDS_Boolean delete_pointers); \
    DDSCDllExport void T##PluginSupport_destroy_data(struct T *sample); \
    DDSCDllExport DDS_Boolean T##PluginSupport_copy_data(struct T *destination, const struct T *source); \
    DDSCDllExport void T##PluginSupport_print_data(const struct T *sample, const char *description, DDS_UnsignedLong indent); \
    DDSCDllExport DDS_Boolean T##Plugin_copy_sample(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            struct T *destination, const struct T *source); \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation, \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment); \
    DDSCDllExport DDS_Long T##Plugin_get_key_kind(void); \
    DDSCDllExport DDS_Boolean T##Plugin_deserialize_key(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            struct T **sample, DDS_Boolean *drop_sample, struct VOXCdrStream *stream, \
            DDS_Boolean deserialize_encapsulation, DDS_Boolean deserialize_key, void *endpoint_plugin_qos); \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation, \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment); \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment); \
    DDSCDllExport struct VOXXCdrInterpreterPrograms *T##Plugin_get_programs(void); \
    DDSCDllExport DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length, \
            const struct T *sample, DDS_DataRepresentationId_t representation); \
    DDSCDllExport DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, \
            const struct T *sample); \
    DDSCDllExport DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(struct T *sample, const char *buffer, \
            DDS_UnsignedLong length); \
    DDSCDllExport DDS_ReturnCode_t T##Plugin_data_to_string(const struct T *sample, char *str, \
            DDS_UnsignedLong *str_size, const struct DDS_PrintFormatProperty *property);

DDS_FILTER_TYPE_SUPPORT(DDS_Filter_Guid)
DDS_FILTER_TYPE_SUPPORT(DDS_Filter_SeqNumber)
DDS_FILTER_TYPE_SUPPORT(DDS_Filter_SourceComponent)
DDS_FILTER_TYPE_SUPPORT(DDS_Filter_ReplicationFilter)
#undef DDS_FILTER_TYPE_SUPPORT

extern DDSCDllVariable const char *const DDS_SYNCFILTER_NAME; /* "VEZArirOduzoz" */
extern DDSCDllVariable const struct DDS_ContentFilter SYNC_FILTER_DEFAULT;

/* The filter object: its table (filter_data = the object) and the settings used to compile and
 * evaluate user filters. */
struct DDS_SyncFilter {
    struct DDS_ContentFilter base;
    struct DDS_SqlFilterGeneratorQos sql_generator_qos;
};
typedef struct DDS_SyncFilter DDS_SyncFilter;

/* The result of one compile. */
struct DDS_SyncFilterCompiledData {
    struct DDS_Filter_ReplicationFilter *replication_filter;
    void *sql_compile_data; /* NULL without a user filter */
};
typedef struct DDS_SyncFilterCompiledData DDS_SyncFilterCompiledData;

/* A compiled data of the filter object with an empty replication filter and no user filter; NULL
 * (logged) when memory runs out. DDS_SyncFilterCompiledData_delete releases it (NULL: nothing). */
struct DDS_SyncFilter;
DDSCDllExport struct DDS_SyncFilterCompiledData *DDS_SyncFilterCompiledData_new(struct DDS_SyncFilter *filter);
DDSCDllExport void DDS_SyncFilterCompiledData_delete(struct DDS_SyncFilterCompiledData *compiled_data);

/* A new filter object whose user filters compile with `sql_qos` (NULL: DDS_SQLFILTER_QOS_DEFAULT);
 * NULL when memory runs out. */
DDSCDllExport struct DDS_SyncFilter *DDS_SyncFilter_new(const struct DDS_SqlFilterGeneratorQos *sql_qos);
DDSCDllExport DDS_Boolean DDS_SyncFilter_initialize(struct DDS_SyncFilter *self, const struct DDS_SqlFilterGeneratorQos *sql_qos);
/* Releases compiled_data (may be NULL) and resets the settings. */
DDSCDllExport void DDS_SyncFilter_finalize(struct DDS_SyncFilter *self, struct DDS_SyncFilterCompiledData *compiled_data);
DDSCDllExport void DDS_SyncFilter_delete(struct DDS_SyncFilter *self);

/* The filter's expression for a record: Base64 text from the core heap (release with
 * VOXOsapiHeap_free), or NULL. */
DDSCDllExport char *DDS_SyncFilter_encodeReplicationFilter(const struct DDS_Filter_ReplicationFilter *filter);
/* Fills an initialized record from an expression; FALSE (logged) for text that is not Base64 or
 * octets that are not an encoding of the record. */
DDSCDllExport DDS_Boolean DDS_SyncFilter_decodeReplicationFilter(struct DDS_Filter_ReplicationFilter *filter, const char *text);
/* The replication rule alone: TRUE when the sample passes. */
DDSCDllExport DDS_Boolean DDS_SyncFilter_evaluateReplicationFilter(
        const struct DDS_Filter_ReplicationFilter *filter,
        const struct DDS_Filter_SourceComponentSeq *components, const struct DDS_FilterSampleInfo *info);

/* The table's operations. compile releases old_compile_data first whatever its outcome; ERROR for
 * an expression that does not decode; the SQL compiler's code for a user filter that does not
 * compile. */
DDSCDllExport DDS_ReturnCode_t DDS_SyncFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data);
DDSCDllExport DDS_Boolean DDS_SyncFilter_evaluate(
        void *filter_data, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info);
/* The same over a serialized sample (what DDS_SqlFilter_evaluateOnSerialized takes); the sample is
 * read only when the replication rule passes and a user filter is set. */
DDSCDllExport DDS_Boolean DDS_SyncFilter_evaluateOnSerialized(
        void *filter_data, void *compile_data, const void *serialized, const struct DDS_FilterSampleInfo *info);
DDSCDllExport void DDS_SyncFilter_filterFinalize(void *filter_data, void *compile_data);
DDSCDllExport DDS_Boolean DDS_SyncFilter_query(void *filter_data, void *compile_data);

DDS_EXTERN_C_END

#endif
