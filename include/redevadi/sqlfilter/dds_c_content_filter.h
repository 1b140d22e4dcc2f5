/* The content-filter table (DDS_ContentFilter) that a filter class hands to a participant, and the
 * sample information (DDS_FilterSampleInfo) that every filter sees beside each sample. */
#ifndef redevadi_dds_c_content_filter_h
#define redevadi_dds_c_content_filter_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/typecode/dds_c_typecode.h"

DDS_EXTERN_C_BEGIN

/* Metadata of a filtered sample: what the meta fields ("@...") of an SQL expression name and what
 * the priority filter tests. */
struct DDS_FilterSampleInfo {
    struct DDS_SampleIdentity_t related_sample_identity;
    struct DDS_GUID_t related_source_guid;
    struct DDS_GUID_t related_reader_guid;
    struct DDS_SampleIdentity_t sample_identity;
    struct DDS_GUID_t source_guid;
    DDS_Long priority;
};
typedef struct DDS_FilterSampleInfo DDS_FilterSampleInfo;

/* Both sample identities unknown (zero GUID, sequence number {-1, 0xffffffff}), GUIDs zero,
 * priority 0. */
extern DDSCDllVariable const struct DDS_FilterSampleInfo DDS_FILTERSAMPLEINFO_DEFAULT;

DDSCDllExport void DDS_FilterSampleInfo_initialize(struct DDS_FilterSampleInfo *self);
DDSCDllExport void DDS_FilterSampleInfo_finalize(struct DDS_FilterSampleInfo *self);
DDSCDllExport struct DDS_FilterSampleInfo *DDS_FilterSampleInfo_copy(
        struct DDS_FilterSampleInfo *self, const struct DDS_FilterSampleInfo *src);
/* Two NULLs are equal, one NULL is not. */
DDSCDllExport DDS_Boolean DDS_FilterSampleInfo_equals(
        const struct DDS_FilterSampleInfo *left, const struct DDS_FilterSampleInfo *right);

/* Struct type codes of the sample information and its parts ("DDS_GUID", "DDS_SequenceNumber",
 * "DDS_SampleIdentity", "DDS_FilterSampleInfo"), with the member names of the record or with the
 * short names the SQL filter's short meta fields use ("rsi", "rsg", "rrg", "si", "sg", "prio";
 * "wg", "sn"; "h", "l"; "v"). Made on first use; the same address on every call. */
DDSCDllExport DDS_TypeCode *DDS_GUID_get_typecode(void);
DDSCDllExport DDS_TypeCode *DDS_GUID_get_typecode_w_short_names(void);
DDSCDllExport DDS_TypeCode *DDS_SequenceNumber_get_typecode(void);
DDSCDllExport DDS_TypeCode *DDS_SequenceNumber_get_typecode_w_short_names(void);
DDSCDllExport DDS_TypeCode *DDS_SampleIdentity_get_typecode(void);
DDSCDllExport DDS_TypeCode *DDS_SampleIdentity_get_typecode_w_short_names(void);
DDSCDllExport DDS_TypeCode *DDS_FilterSampleInfo_get_typecode(void);
DDSCDllExport DDS_TypeCode *DDS_FilterSampleInfo_get_typecode_w_short_names(void);

/* Sequence of reader cookies a writer-side filter answers (defined by the writer side). */
struct DDS_CookieSeq;

/* The functions of a filter class; every one receives the table's filter_data first. */
typedef DDS_ReturnCode_t (*DDS_ContentFilterCompileFunction)(
        void *filter_data, void **new_compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data);
typedef DDS_ReturnCode_t (*DDS_ContentFilterWriterCompileFunction)(
        void *filter_data, void *writer_filter_data, DDS_Boolean *expression_properties,
        const char *expression, const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, const struct DDS_Cookie_t *cookie);
typedef DDS_Boolean (*DDS_ContentFilterEvaluateFunction)(
        void *filter_data, void *compile_data, const void *sample,
        const struct DDS_FilterSampleInfo *meta_data);
typedef struct DDS_CookieSeq *(*DDS_ContentFilterWriterEvaluateFunction)(
        void *filter_data, void *writer_filter_data, const void *sample,
        const struct DDS_FilterSampleInfo *meta_data);
typedef void (*DDS_ContentFilterFinalizeFunction)(void *filter_data, void *compile_data);
typedef void (*DDS_ContentFilterWriterFinalizeFunction)(
        void *filter_data, void *writer_filter_data, const struct DDS_Cookie_t *cookie);
typedef DDS_ReturnCode_t (*DDS_ContentFilterWriterAttachFunction)(
        void *filter_data, void **writer_filter_data, void *reserved);
typedef void (*DDS_ContentFilterWriterDetachFunction)(void *filter_data, void *writer_filter_data);
typedef void (*DDS_ContentFilterWriterReturnLoanFunction)(
        void *filter_data, void *writer_filter_data, struct DDS_CookieSeq *cookies);
typedef DDS_Boolean (*DDS_ContentFilterQueryFunction)(void *filter_data, void *compile_data);

/* A filter class. compile and evaluate are required; the six writer slots are all set or all NULL;
 * finalize is optional. */
struct DDS_ContentFilter {
    DDS_ContentFilterCompileFunction compile;
    DDS_ContentFilterWriterCompileFunction writer_compile;
    DDS_ContentFilterEvaluateFunction evaluate;
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate;
    DDS_ContentFilterFinalizeFunction finalize;
    DDS_ContentFilterWriterFinalizeFunction writer_finalize;
    DDS_ContentFilterWriterAttachFunction writer_attach;
    DDS_ContentFilterWriterDetachFunction writer_detach;
    DDS_ContentFilterWriterReturnLoanFunction writer_return_loan;
    void *filter_data;
};
typedef struct DDS_ContentFilter DDS_ContentFilter;

/* Names of the builtin classes. */
extern DDSCDllVariable const char *const DDS_SQLFILTER_NAME;          /* "DDSSQL" */
extern DDSCDllVariable const char *const DDS_STRINGMATCHFILTER_NAME;  /* "DDSSTRINGMATCH" */
extern DDSCDllVariable const char *const DDS_PRIFILTER_NAME;          /* "DDSPRIFLTR" */

DDS_EXTERN_C_END

#endif
