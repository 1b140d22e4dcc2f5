/* Compilation of a multi-channel writer's channel filters and the wrappers that evaluate a sample
 * against one channel. */
#include "redevadi/sqlfilter/dds_c_multichannel_filter.h"

#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"

namespace {

// Compiles the filter expression of each channel of a multi-channel writer and later tests samples
// against one channel at a time. Compilation picks the SQL filter, the priority filter or a
// registered class by name, stores matching wrappers in the record and then fills one entry per
// channel. Evaluation and finalization go through those stored pointers, so they need not know
// which filter was chosen. The record owns its entries and their compiled programs, so a
// successful compilation has to be paired with DDS_MultiChannelFilterPolicy_finalize.
enum ClassFlag : DDS_Long { kPriority = 0, kSql = 1, kRegistered = 2 };

// Leaves NULL pointers and length 0, which both evaluate and finalize accept as an empty record.
// class_flag becomes 0 as well, the same value as kPriority, so it means nothing until a
// compilation has chosen a filter.
void clearRecord(struct DDS_MultiChannelFilterPolicy *record)
{
    std::memset(record, 0, sizeof *record);
}

}  // namespace

extern "C" {

// The unnamed first parameter is the record's context. The built-in filters ignore it, but the
// signature must match that of the registered-class wrapper, which needs it.
DDS_Boolean DDS_MultiChannelFilter_SQL_evaluate_wrapperI(
        void *, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    return DDS_SqlFilter_evaluate(filter_data, compiled, sample, info) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(
        void *, void *filter_data, void *compiled, const void *serialized, const struct DDS_FilterSampleInfo *info)
{
    return DDS_SqlFilter_evaluateOnSerialized(filter_data, compiled, serialized, info) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_MultiChannelFilter_PRI_evaluate_wrapperI(
        void *, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    return DDS_PriFilter_evaluate(filter_data, compiled, sample, info) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_MultiChannelFilter_SQL_finalize_wrapperI(void *, void *filter_data, void *compiled)
{
    DDS_SqlFilter_finalize(filter_data, compiled);
}

void DDS_MultiChannelFilter_PRI_finalize_wrapperI(void *, void *filter_data, void *compiled)
{
    DDS_PriFilter_finalize(filter_data, compiled);
}

// Here context is the filter table that compile copied into the record, and the call is forwarded
// to its evaluate. Without a usable table the sample does not match.
DDS_Boolean DDS_MultiChannelFilter_class_evaluate_wrapperI(
        void *context, void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    const auto *table = static_cast<const struct DDS_ContentFilter *>(context);
    if (table == nullptr || table->evaluate == nullptr) return DDS_BOOLEAN_FALSE;
    return table->evaluate(filter_data, compiled, sample, info) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// A registered class may come without a finalize function; its compiled data is then simply
// dropped.
void DDS_MultiChannelFilter_class_finalize_wrapperI(void *context, void *filter_data, void *compiled)
{
    const auto *table = static_cast<const struct DDS_ContentFilter *>(context);
    if (table != nullptr && table->finalize != nullptr) table->finalize(filter_data, compiled);
}

// Also cleans up after a compilation that stopped halfway. With three channels and a failure in
// the second, entry 0 is finalized, and entries 1 and 2 still hold NULL and are skipped.
void DDS_MultiChannelFilterPolicy_finalize(struct DDS_MultiChannelFilterPolicy *record)
{
    if (record == nullptr) return;
    for (DDS_Long i = 0; record->entries != nullptr && i < record->length; ++i) {
        struct DDS_MultiChannelFilterEntry &entry = record->entries[i];
        if (entry.compiled != nullptr && record->finalize != nullptr) {
            record->finalize(record->context, record->filter_data, entry.compiled);
        }
        entry.compiled = nullptr;
    }
    if (record->entries != nullptr) VOXOsapiHeap_freeArray(record->entries);
    // Comes last because the loop above still needs the context, filter data and finalize pointer.
    // Clearing them makes a second call harmless.
    clearRecord(record);
}

// Returns TRUE if the sample passes the filter of the given channel, a zero-based index. The
// serialized flag must agree with the form of the sample, as it selects the evaluator that will
// read it.
DDS_Boolean DDS_MultiChannelFilterPolicy_evaluate(
        const struct DDS_MultiChannelFilterPolicy *record, DDS_Long channel, const void *sample,
        const struct DDS_FilterSampleInfo *info, DDS_Boolean serialized)
{
    // With length 3, channels 0 to 2 are valid; other indexes, and a record without entries, give
    // FALSE.
    if (record == nullptr || record->entries == nullptr || channel < 0 || channel >= record->length) {
        return DDS_BOOLEAN_FALSE;
    }
    const struct DDS_MultiChannelFilterEntry &entry = record->entries[channel];
    // An empty expression lets every sample through. It has to be tested first, because such an
    // entry has no compiled program to evaluate.
    if (entry.empty_expression) return DDS_BOOLEAN_TRUE;
    const DDS_MultiChannelFilterEvaluateFunction evaluate =
            serialized ? record->evaluate_on_serialized : record->evaluate;
    // A registered class leaves evaluate_on_serialized NULL, so its non-empty channels return
    // FALSE for serialized samples.
    if (evaluate == nullptr) return DDS_BOOLEAN_FALSE;
    return evaluate(record->context, record->filter_data, entry.compiled, sample, info) ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

// Works in three steps: choose the filter, allocate the entries, compile each channel. On any
// failure after the parameter check the record ends up cleared, so the caller has nothing to
// release.
DDS_ReturnCode_t DDS_MultiChannelQosPolicy_compile(
        const struct DDS_MultiChannelQosPolicy *policy, const DDS_TypeCode *type_code, const char *type_class_name,
        const struct DDS_MultiChannelFilterSettings *settings, struct DDS_MultiChannelFilterPolicy *record)
{
    if (policy == nullptr || type_code == nullptr || record == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The old contents are overwritten and not released, so a record in use must be finalized
    // before it is compiled again. In return, an uninitialized record may be passed in.
    clearRecord(record);
    auto *channels = const_cast<struct DDS_ChannelSettingsSeq *>(&policy->channels);
    const DDS_Long count = DDS_ChannelSettingsSeq_get_length(channels);
    // No channels is a success that leaves the record empty; evaluating any channel of it gives
    // FALSE.
    if (count <= 0) return DDS_RETCODE_OK;

    /* The SQL filter's settings: the defaults with the participant's text settings. */
    DDS_SqlFilterGeneratorQos sqlQos = DDS_SQLFILTER_QOS_DEFAULT;
    DDS_ContentFilterCompileFunction compile = nullptr;
    DDS_ContentFilterQueryFunction query = nullptr;
    void *filterData = nullptr;
    const char *name = policy->filter_name;
    // A missing name selects the SQL filter, which also serves the string match filter's name.
    if (name == nullptr || std::strcmp(name, DDS_SQLFILTER_NAME) == 0 ||
        std::strcmp(name, DDS_STRINGMATCHFILTER_NAME) == 0) {
        if (settings != nullptr) {
            sqlQos.character_encoding_kind = settings->character_encoding_kind;
            sqlQos.unicode_normalization_kind = settings->unicode_normalization_kind;
            sqlQos.escaped_characters_supported = settings->escaped_characters_supported;
        }
        compile = DDS_SqlFilter_compile;
        query = DDS_SqlFilter_query;
        // sqlQos is local, so its address may reach only compile and query within this call.
        // record->filter_data stays NULL, and that is what the SQL wrappers pass on later.
        filterData = &sqlQos;
        record->evaluate = DDS_MultiChannelFilter_SQL_evaluate_wrapperI;
        record->evaluate_on_serialized = DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI;
        record->finalize = DDS_MultiChannelFilter_SQL_finalize_wrapperI;
        record->class_flag = kSql;
    } else if (std::strcmp(name, DDS_PRIFILTER_NAME) == 0) {
        compile = DDS_PriFilter_compile;
        record->evaluate = DDS_MultiChannelFilter_PRI_evaluate_wrapperI;
        // The same wrapper serves both forms, because the priority filter reads only the sample
        // information and never the sample.
        record->evaluate_on_serialized = DDS_MultiChannelFilter_PRI_evaluate_wrapperI;
        record->finalize = DDS_MultiChannelFilter_PRI_finalize_wrapperI;
        record->class_flag = kPriority;
    } else {
        const struct DDS_ContentFilter *table = settings != nullptr ? settings->registered_class : nullptr;
        // compile and evaluate are mandatory in a registered class, whereas a missing finalize is
        // tolerated.
        if (table == nullptr || table->compile == nullptr || table->evaluate == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_ss,
                             "specified locator filter not found ", name);
            clearRecord(record);
            return DDS_RETCODE_ERROR;
        }
        // The table is copied, so the caller's own table need not outlive this call. Its
        // filter_data is copied only as a pointer and must stay valid as long as the record.
        record->registered = *table;
        // context points into the record itself. A record must therefore not be moved or copied by
        // assignment: the copy's context would still refer to the old one.
        record->context = &record->registered;
        record->filter_data = table->filter_data;
        record->evaluate = DDS_MultiChannelFilter_class_evaluate_wrapperI;
        record->finalize = DDS_MultiChannelFilter_class_finalize_wrapperI;
        record->class_flag = kRegistered;
        compile = table->compile;
        filterData = table->filter_data;
    }

    if (!VOXOsapiHeap_allocateArray(&record->entries, count, struct DDS_MultiChannelFilterEntry)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        clearRecord(record);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The zeroes mark every channel as not yet compiled, which finalize relies on when a later
    // channel fails.
    std::memset(record->entries, 0, sizeof(struct DDS_MultiChannelFilterEntry) * static_cast<std::size_t>(count));
    record->maximum = count;
    record->length = count;

    struct DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    for (DDS_Long i = 0; i < count; ++i) {
        const struct DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(channels, i);
        struct DDS_MultiChannelFilterEntry &entry = record->entries[i];
        if (channel == nullptr || channel->filter_expression == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "missing filter_expression");
            DDS_MultiChannelFilterPolicy_finalize(record);
            return DDS_RETCODE_BAD_PARAMETER;
        }
        if (channel->filter_expression[0] == '\0') {
            // The entry keeps a NULL program, and its other flags stay 0, even under the priority
            // filter.
            entry.empty_expression = 1;
            continue;
        }
        void *compiled = nullptr;
        // Channel expressions get an empty parameter list. The last argument, the old compiled
        // data, is NULL because each entry is compiled just once.
        const DDS_ReturnCode_t rc = compile(filterData, &compiled, channel->filter_expression, &noParameters,
                                            type_code, type_class_name, nullptr);
        if (rc != DDS_RETCODE_OK || compiled == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "compilation failure");
            DDS_MultiChannelFilterPolicy_finalize(record);
            return DDS_RETCODE_ERROR;
        }
        entry.compiled = compiled;
        entry.is_priority_filter = record->class_flag == kPriority ? 1 : 0;
        // Only the SQL filter sets query, so query_result stays 0 for the priority filter and for
        // registered classes.
        if (query != nullptr) entry.query_result = query(filterData, compiled) ? 1 : 0;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
