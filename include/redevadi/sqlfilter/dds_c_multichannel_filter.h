/* The channel filters of a multi-channel writer: every channel's filter expression compiled with
 * the filter class the multi-channel policy names, and the wrappers through which a sample is
 * evaluated against one channel.
 *
 * Classes: a NULL name, "DDSSQL" and "DDSSTRINGMATCH" select the SQL filter, "DDSPRIFLTR" the
 * priority filter; any other name selects the class table the caller looked up in its
 * participant's registry and passes in (the participant is not reachable from here). */
#ifndef redevadi_dds_c_multichannel_filter_h
#define redevadi_dds_c_multichannel_filter_h

#include "redevadi/qos/dds_c_qos_multichannel.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"

DDS_EXTERN_C_BEGIN

/* One channel: its compiled expression (NULL for an empty expression), whether the expression is
 * empty (every sample passes), the class's query answer for it, whether the priority class
 * compiled it. */
struct DDS_MultiChannelFilterEntry {
    void *compiled;
    DDS_Long empty_expression;
    DDS_Long query_result;
    DDS_Long is_priority_filter;
};

/* Evaluation and release of one channel's compiled expression; context and filter data are the
 * record's. */
typedef DDS_Boolean (*DDS_MultiChannelFilterEvaluateFunction)(
        void *context, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info);
typedef void (*DDS_MultiChannelFilterFinalizeFunction)(void *context, void *filter_data, void *compiled);

/* The compiled channel filters. For a registered class, `registered` holds a copy of its table and
 * `context` points at it; for the builtin classes context and filter data are NULL. */
struct DDS_MultiChannelFilterPolicy {
    void *context;
    DDS_MultiChannelFilterEvaluateFunction evaluate;
    DDS_MultiChannelFilterEvaluateFunction evaluate_on_serialized; /* NULL: the class has none */
    DDS_MultiChannelFilterFinalizeFunction finalize;
    DDS_Long class_flag;   /* 1 SQL, 0 priority, 2 a registered class */
    void *filter_data;
    struct DDS_ContentFilter registered;
    DDS_Long maximum;
    DDS_Long length;
    struct DDS_MultiChannelFilterEntry *entries; /* core heap; one per channel */
};

/* What compilation takes from the writer's participant: its text settings for the SQL filter
 * (copied into each compiled SQL expression) and, for a class name other than the builtin ones,
 * the class table registered under that name (NULL: not registered). */
struct DDS_MultiChannelFilterSettings {
    DDS_Long character_encoding_kind;
    DDS_Long unicode_normalization_kind;
    DDS_Boolean escaped_characters_supported;
    const struct DDS_ContentFilter *registered_class;
};

/* Compiles every channel's expression of `policy` over `type_code` into `record` (which it fills
 * from scratch). No channels: an empty record and OK. BAD_PARAMETER for a NULL policy, type code
 * or record and for a channel without expression; ERROR for an unknown class, a class table
 * without compile or evaluate, and an expression that does not compile; OUT_OF_RESOURCES. On
 * failure nothing stays compiled and the record is empty. `settings` NULL: the SQL defaults and no
 * registered class. */
DDSCDllExport DDS_ReturnCode_t DDS_MultiChannelQosPolicy_compile(
        const struct DDS_MultiChannelQosPolicy *policy, const DDS_TypeCode *type_code, const char *type_class_name,
        const struct DDS_MultiChannelFilterSettings *settings, struct DDS_MultiChannelFilterPolicy *record);
/* Releases every compiled expression and the entries; the record is empty after (NULL: nothing). */
DDSCDllExport void DDS_MultiChannelFilterPolicy_finalize(struct DDS_MultiChannelFilterPolicy *record);
/* Whether a sample passes channel `channel`: TRUE for an empty expression; FALSE for a channel
 * out of range, and for a serialized sample when the class cannot evaluate one. `serialized`
 * selects evaluate_on_serialized (the sample is then what the class's evaluate-on-serialized
 * takes: the core's serialized-data record for the SQL filter). */
DDSCDllExport DDS_Boolean DDS_MultiChannelFilterPolicy_evaluate(
        const struct DDS_MultiChannelFilterPolicy *record, DDS_Long channel, const void *sample,
        const struct DDS_FilterSampleInfo *info, DDS_Boolean serialized);

/* The wrappers the record holds (context unused by the builtin ones). */
DDSCDllExport DDS_Boolean DDS_MultiChannelFilter_SQL_evaluate_wrapperI(
        void *context, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info);
DDSCDllExport DDS_Boolean DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(
        void *context, void *filter_data, void *compiled, const void *serialized,
        const struct DDS_FilterSampleInfo *info);
DDSCDllExport DDS_Boolean DDS_MultiChannelFilter_PRI_evaluate_wrapperI(
        void *context, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info);
DDSCDllExport void DDS_MultiChannelFilter_SQL_finalize_wrapperI(void *context, void *filter_data, void *compiled);
DDSCDllExport void DDS_MultiChannelFilter_PRI_finalize_wrapperI(void *context, void *filter_data, void *compiled);
/* A registered class: context is its table. */
DDSCDllExport DDS_Boolean DDS_MultiChannelFilter_class_evaluate_wrapperI(
        void *context, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info);
DDSCDllExport void DDS_MultiChannelFilter_class_finalize_wrapperI(void *context, void *filter_data, void *compiled);

DDS_EXTERN_C_END

#endif
