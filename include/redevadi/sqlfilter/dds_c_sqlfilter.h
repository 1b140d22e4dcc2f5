/* The SQL filter class ("DDSSQL"): compiles an SQL-like condition over the members of a type and the
 * sample information into a small program, and runs the program over samples.
 *
 * Expressions: comparisons (=, <>, <, <=, >, >=) of members (paths with "." and "[index]"), meta
 * fields ("@priority", "@sample_identity.sequence_number.low", ...), literals (integers, 64-bit
 * integers with L, floating point, 'strings', TRUE, FALSE, &hex(..)) and parameters %0..%99;
 * BETWEEN, NOT BETWEEN, LIKE and MATCH; = NULL and <> NULL; AND, OR, NOT and parentheses. A
 * comparison that reads an absent member (an unset optional member, an unselected union branch, a
 * sequence index beyond the length) is false, also under NOT; only = NULL and <> NULL test
 * absence. */
#ifndef redevadi_dds_c_sqlfilter_h
#define redevadi_dds_c_sqlfilter_h

#include "redevadi/sqlfilter/dds_c_content_filter.h"

DDS_EXTERN_C_BEGIN

/* Settings of the SQL filter class: the compiler's limits and the text settings copied into each
 * program. The filter data of its DDS_ContentFilter table. */
struct DDS_SqlFilterGeneratorQos {
    DDS_Long initial_node_count;        /* above 7 */
    DDS_Long node_count_increment;      /* above 0 */
    DDS_Long initial_label_count;       /* above 1 */
    DDS_Long label_count_increment;     /* above 0 */
    DDS_Long initial_parameter_count;   /* 0 or more */
    DDS_Long parameter_count_increment; /* above 0 */
    DDS_Long initial_program_size;      /* 0 or more */
    DDS_Long program_size_increment;    /* above 7 */
    DDS_Long deserialize_sample;
    /* Alignments of boolean/char/octet, short/ushort/wchar, long/ulong/enum, float, double,
     * long long, long double, strings/sequences/references; 0 is replaced by the default at the
     * first compilation. */
    DDS_UnsignedShort alignment[8];
    DDS_Long min_buffer_size;
    DDS_Boolean trim_to_size;
    DDS_Long character_encoding_kind;
    DDS_Long unicode_normalization_kind;
    DDS_Boolean escaped_characters_supported; /* FALSE: a backslash in a pattern is plain text */
    DDS_Octet compliance_setting;
    DDS_Octet unknown_union_discriminator_mode;
};
typedef struct DDS_SqlFilterGeneratorQos DDS_SqlFilterGeneratorQos;

extern DDSCDllVariable const struct DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_DEFAULT;
extern DDSCDllVariable const struct DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_MIN;

/* A compiled filter (the compile data). */
struct DDS_SqlFilterProgram;

/* Where and why a compilation failed: the compiler's error code (0 on success; the codes of
 * DDS_SqlFilter_getRetcodeString), the byte offset in the expression (or parameter text) at which
 * it was detected (-1 when it has none) and a message. */
struct DDS_SqlFilterCompileError {
    DDS_Long code;
    DDS_Long offset;
    char message[160];
};

/* Compiles `expression` over `type_code` (a struct, value or union type) with `parameters` (may
 * be NULL). OK with *compile_data set; BAD_PARAMETER for a NULL type code or output; ERROR for a
 * malformed expression; OUT_OF_RESOURCES. The settings record may be NULL (the defaults). */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data);
/* The same, reporting the failure in *error when error is not NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_SqlFilter_compileWithError(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        struct DDS_SqlFilterCompileError *error);
DDSCDllExport void DDS_SqlFilter_finalize(void *filter_data, void *compile_data);
/* Runs the program over a sample laid out as the type's generated record. FALSE for NULL compile
 * data or sample; a NULL info reads as DDS_FILTERSAMPLEINFO_DEFAULT. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluate(
        void *filter_data, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info);
/* Runs the program over a serialized sample: `serialized` is a core CDR stream (struct
 * VOXCdrStream) positioned at the sample's first octet past the encapsulation header, with its
 * encapsulation set. A program that reads only the sample information runs without deserializing;
 * otherwise the sample is read into the program's own image (members absent from the data compare
 * as absent) and the stream is left as it was given. FALSE for NULL compile data or stream, a
 * program compiled without an image (deserialize_sample 0) and data that is not a sample of the
 * type (logged). One evaluation at a time per compile data. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(
        void *filter_data, void *compile_data, const void *serialized, const struct DDS_FilterSampleInfo *info);
/* The same over `length` octets that begin with the 4-octet encapsulation header (XCDR1 or XCDR2,
 * either byte order); FALSE for fewer than 4 octets or an unknown encapsulation. Nothing is read
 * outside buffer[0, length). */
DDSCDllExport DDS_Boolean DDS_SqlFilter_evaluateOnEncapsulatedBuffer(
        void *filter_data, void *compile_data, const void *buffer, DDS_UnsignedLong length,
        const struct DDS_FilterSampleInfo *info);
/* TRUE when the compiled expression reads only key members. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_query(void *filter_data, void *compile_data);
/* TRUE when the expression compares only one GUID meta field (writer-side optimization). */
DDSCDllExport DDS_Boolean DDS_SqlFilter_isGuidOnly(void *compile_data);
/* The text of a compiler error code, "Unknown error" for others. */
DDSCDllExport const char *DDS_SqlFilter_getRetcodeString(DDS_Long code);
/* TRUE when the expression uses a short meta-field name. */
DDSCDllExport DDS_Boolean DDS_SqlFilter_shortNamesFilterExpression(const char *expression);

/* The SQL filter's table (reader-side functions; filter data DDS_SQLFILTER_QOS_DEFAULT). */
extern DDSCDllVariable const struct DDS_ContentFilter DDS_SQL_FILTER;

/* The priority filter ("DDSPRIFLTR"): "@priority <op> <integer>" terms joined by AND and OR, with
 * parentheses; every token separated by a space. */
DDSCDllExport DDS_ReturnCode_t DDS_PriFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data);
DDSCDllExport DDS_Boolean DDS_PriFilter_evaluate(
        void *filter_data, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info);
DDSCDllExport void DDS_PriFilter_finalize(void *filter_data, void *compile_data);
DDSCDllExport DDS_Boolean DDS_PriFilter_query(void *filter_data, void *compile_data);
extern DDSCDllVariable const struct DDS_ContentFilter DDS_PRI_FILTER;

DDS_EXTERN_C_END

#endif
