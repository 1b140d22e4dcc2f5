/* Topic queries: a data reader asks the matched data writers of its topic for the samples they
 * still hold that a content filter selects. The writers (those whose topic_query_dispatch QoS
 * enables it) answer this reader alone; the answers arrive as ordinary samples whose sample
 * information carries the query's GUID in topic_query_guid.
 *
 * A query travels to the writers' participants as a service request (service id
 * DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) on the builtin topic "DDSServiceRequest"; its body is a
 * DDS_TopicQueryData serialized by DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer: a 4-octet
 * encapsulation header (identifier PL_CDR_LE) and the members of the mutable types as an XCDR1
 * little-endian parameter list (parameter id = member id, an absent optional member left out, a
 * sentinel at the end; DDS_TopicQuerySelection nested as its own parameter list). */
#ifndef redevadi_subscription_dds_c_topic_query_h
#define redevadi_subscription_dds_c_topic_query_h

#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/subscription/dds_c_subscription_seq.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct DAVETypePluginDefaultEndpointData;
struct VOXCdrStream;
struct VOXXCdrInterpreterPrograms;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;
struct DDS_PrintFormatProperty;

DDS_EXTERN_C_BEGIN

#define DDS_TopicQuerySelectionKindTYPENAME "DDS::TopicQuerySelectionKind"
#define DDS_TopicQuerySelectionTYPENAME "DDS::TopicQuerySelection"
#define DDS_TopicQueryDataTYPENAME "DDS::TopicQueryData"

/* The service id of topic-query service requests. */
#define DDS_TOPIC_QUERY_SERVICE_REQUEST_ID 1

typedef enum DDS_TopicQuerySelectionKind {
    DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT = 0,
    DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS = 1
} DDS_TopicQuerySelectionKind;

/* A content filter (class name NULL: the SQL filter "DDSSQL") with its parameters, and a kind. */
struct DDS_TopicQuerySelection {
    char *filter_class_name; /* optional */
    char *filter_expression;
    struct DDS_StringSeq filter_parameters;
    DDS_TopicQuerySelectionKind kind;
};
typedef struct DDS_TopicQuerySelection DDS_TopicQuerySelection;

/* The description of a topic query that travels to the writers. */
struct DDS_TopicQueryData {
    struct DDS_TopicQuerySelection topic_query_selection;
    struct DDS_SequenceNumber_t sync_sequence_number;
    char *topic_name;
    struct DDS_GUID_t original_related_reader_guid;
};
typedef struct DDS_TopicQueryData DDS_TopicQueryData;

DDS_SEQUENCE(DDS_TopicQuerySelectionKindSeq, DDS_TopicQuerySelectionKind)
DDS_SEQUENCE(DDS_TopicQuerySelectionSeq, struct DDS_TopicQuerySelection)
DDS_SEQUENCE(DDS_TopicQueryDataSeq, struct DDS_TopicQueryData)

/* Every sample of the writers ("1 = 1"), and the reader's own content filter (a reader of a
 * plain topic: every sample). Recognized by address. */
extern DDSCDllVariable const struct DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_SELECT_ALL;
extern DDSCDllVariable const struct DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;
extern DDSCDllVariable const struct DDS_TopicQueryData DDS_TOPIC_QUERY_DATA_DEFAULT;

/* ---- Type support ---------------------------------------------------------------------------- */

/* Static type codes: the enumeration (two enumerators, default 0) and the two mutable structures
 * (member ids 0 to 3, filter_class_name the only optional member, unbounded strings and sequence,
 * empty-string and enumerator-0 defaults). The type-plugin information fills initialize_ex and
 * finalize_w_return only. */
DDSCDllExport DDS_TypeCode *DDS_TopicQuerySelectionKind_get_typecode(void);
DDSCDllExport struct VOXXCdrSampleAccessInfo *DDS_TopicQuerySelectionKind_get_sample_access_info(void);
DDSCDllExport struct VOXXCdrTypePlugin *DDS_TopicQuerySelectionKind_get_type_plugin_info(void);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelectionKind_initialize_ex(DDS_TopicQuerySelectionKind *sample,
                                                                    DDS_Boolean allocate_pointers,
                                                                    DDS_Boolean allocate_memory);
DDSCDllExport void DDS_TopicQuerySelectionKind_finalize(DDS_TopicQuerySelectionKind *sample);
DDSCDllExport void DDS_TopicQuerySelectionKind_finalize_ex(DDS_TopicQuerySelectionKind *sample,
                                                           DDS_Boolean delete_pointers);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelectionKind_finalize_w_return(DDS_TopicQuerySelectionKind *sample);
DDSCDllExport void DDS_TopicQuerySelectionKind_finalize_optional_members(DDS_TopicQuerySelectionKind *sample,
                                                                         DDS_Boolean delete_pointers);
DDSCDllExport DDS_TypeCode *DDS_TopicQuerySelection_get_typecode(void);
DDSCDllExport struct VOXXCdrSampleAccessInfo *DDS_TopicQuerySelection_get_sample_access_info(void);
DDSCDllExport struct VOXXCdrTypePlugin *DDS_TopicQuerySelection_get_type_plugin_info(void);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelection_finalize_w_return(struct DDS_TopicQuerySelection *sample);
DDSCDllExport DDS_TypeCode *DDS_TopicQueryData_get_typecode(void);
DDSCDllExport struct VOXXCdrSampleAccessInfo *DDS_TopicQueryData_get_sample_access_info(void);
DDSCDllExport struct VOXXCdrTypePlugin *DDS_TopicQueryData_get_type_plugin_info(void);
DDSCDllExport DDS_Boolean DDS_TopicQueryData_finalize_w_return(struct DDS_TopicQueryData *sample);

DDSCDllExport DDS_UnsignedLong DDS_TopicQuerySelectionKindPlugin_get_serialized_sample_max_size(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);
DDSCDllExport void DDS_TopicQuerySelectionKindPluginSupport_print_data(const DDS_TopicQuerySelectionKind *sample,
                                                                       const char *desc,
                                                                       DDS_UnsignedLong indent_level);

DDSCDllExport DDS_Boolean DDS_TopicQuerySelectionKind_initialize(DDS_TopicQuerySelectionKind *sample);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelectionKind_initialize_w_params(
        DDS_TopicQuerySelectionKind *sample, const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport void DDS_TopicQuerySelectionKind_finalize_w_params(DDS_TopicQuerySelectionKind *sample,
                                                                 const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelectionKind_copy(DDS_TopicQuerySelectionKind *dst,
                                                           const DDS_TopicQuerySelectionKind *src);

/* initialize: class name NULL, expression "", no parameters, history snapshot (the
 * allocate-optional-members flag gives the class name ""); FALSE for NULL or no memory. */
DDSCDllExport DDS_Boolean DDS_TopicQuerySelection_initialize(struct DDS_TopicQuerySelection *sample);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelection_initialize_ex(struct DDS_TopicQuerySelection *sample,
                                                                DDS_Boolean allocate_pointers,
                                                                DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelection_initialize_w_params(struct DDS_TopicQuerySelection *sample,
                                                                      const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport void DDS_TopicQuerySelection_finalize(struct DDS_TopicQuerySelection *sample);
DDSCDllExport void DDS_TopicQuerySelection_finalize_ex(struct DDS_TopicQuerySelection *sample,
                                                       DDS_Boolean delete_pointers);
DDSCDllExport void DDS_TopicQuerySelection_finalize_w_params(struct DDS_TopicQuerySelection *sample,
                                                             const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport void DDS_TopicQuerySelection_finalize_optional_members(struct DDS_TopicQuerySelection *sample,
                                                                     DDS_Boolean delete_pointers);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelection_copy(struct DDS_TopicQuerySelection *dst,
                                                       const struct DDS_TopicQuerySelection *src);
DDSCDllExport DDS_Boolean DDS_TopicQuerySelection_equals(const struct DDS_TopicQuerySelection *left,
                                                         const struct DDS_TopicQuerySelection *right);

DDSCDllExport DDS_Boolean DDS_TopicQueryData_initialize(struct DDS_TopicQueryData *sample);
DDSCDllExport DDS_Boolean DDS_TopicQueryData_initialize_ex(struct DDS_TopicQueryData *sample,
                                                           DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_TopicQueryData_initialize_w_params(struct DDS_TopicQueryData *sample,
                                                                 const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport void DDS_TopicQueryData_finalize(struct DDS_TopicQueryData *sample);
DDSCDllExport void DDS_TopicQueryData_finalize_ex(struct DDS_TopicQueryData *sample, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_TopicQueryData_finalize_w_params(struct DDS_TopicQueryData *sample,
                                                        const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport void DDS_TopicQueryData_finalize_optional_members(struct DDS_TopicQueryData *sample,
                                                                DDS_Boolean delete_pointers);
DDSCDllExport DDS_Boolean DDS_TopicQueryData_copy(struct DDS_TopicQueryData *dst,
                                                  const struct DDS_TopicQueryData *src);
DDSCDllExport DDS_Boolean DDS_TopicQueryData_equals(const struct DDS_TopicQueryData *left,
                                                    const struct DDS_TopicQueryData *right);

/* ---- Serialization ---------------------------------------------------------------------------- */

/* With a NULL buffer: *length := the serialized size (header included). Otherwise serializes into
 * buffer[0 .. *length) and sets *length to the octets written; FALSE when it does not fit. The
 * representation id may be -1 (automatic) or 0 (XCDR), the parameter-list form; 2 (XCDR2) goes
 * through the interpreter over the type code. Deserialization reads either, by the header, and
 * refuses (logged) a malformed buffer; the sample's optional members are released first, so a
 * class name the buffer does not carry ends up NULL. The sample size bound is 0x7FFFFBFF (the
 * unbounded members have none); no member is a key (key kind 0, key bounds the header at most).
 * Besides: samples on the heap (initialized; NULL when allocation or initialization fails), deep
 * copies, printing through the log's print operations (a NULL sample prints "NULL"), the
 * interpreter's programs, and the text form (the serialization read through the type code). */
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_TopicQuerySelection, struct DDS_TopicQuerySelection)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_TopicQuerySelection, struct DDS_TopicQuerySelection)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_TopicQueryData, struct DDS_TopicQueryData)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_TopicQueryData, struct DDS_TopicQueryData)

/* ---- Topic queries of a reader --------------------------------------------------------------- */

/* A topic query with a copy of the selection (or one of the two constants above), announced at
 * once when the reader is enabled; NULL (logged) for bad arguments, a selection without filter
 * expression or a failure. */
DDSCDllExport DDS_TopicQuery *DDS_DataReader_create_topic_query(DDS_DataReader *self,
                                                                const struct DDS_TopicQuerySelection *selection);
/* Withdraws and deletes the query; PRECONDITION_NOT_MET for a query of another reader. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_delete_topic_query(DDS_DataReader *self, DDS_TopicQuery *topic_query);
DDSCDllExport DDS_TopicQuery *DDS_DataReader_lookup_topic_query(DDS_DataReader *self, const struct DDS_GUID_t *guid);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_all_topic_queries(DDS_DataReader *self,
                                                                    struct DDS_TopicQuerySeq *topic_queries);

DDSCDllExport DDS_ReturnCode_t DDS_TopicQuery_get_guid(DDS_TopicQuery *self, struct DDS_GUID_t *guid);
/* Copies the query's selection into an initialized one. */
DDSCDllExport DDS_ReturnCode_t DDS_TopicQuery_get_selection(DDS_TopicQuery *self,
                                                            struct DDS_TopicQuerySelection *selection);
DDSCDllExport DDS_DataReader *DDS_TopicQuery_get_datareader(DDS_TopicQuery *self);
DDSCDllExport void DDS_TopicQuery_set_user_object(DDS_TopicQuery *self, void *user_object);
DDSCDllExport void *DDS_TopicQuery_get_user_object(DDS_TopicQuery *self);

DDS_EXTERN_C_END

#endif
