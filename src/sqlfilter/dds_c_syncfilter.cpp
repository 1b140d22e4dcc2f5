/* The replication filter class ("VEZArirOduzoz"): decodes its Base64 expression into a
 * DDS_Filter_ReplicationFilter, passes samples newer than the last one published from their
 * source (directly or through the provider selected for it) and then applies the optional SQL
 * user filter. */
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"

// Compiling turns the Base64 text into CDR bytes, then into a replication filter, and, when that
// carries a user filter, also into an SQL program; both live in one compiled-data object.
// Evaluating first tests the sample information against the listed sources and hands the sample to
// the SQL program only if that passes. The filter object holds the SQL generator settings shared
// by compile and evaluate, so it must outlive the compiled data that uses it. Evaluation does not
// advance the last published numbers: newer ones arrive through another compile, which releases
// the old data.
#define SYNC_LOG(TEMPLATE, TEXT) DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, TEMPLATE, "%s\n", TEXT)

extern "C" {

const char *const DDS_SYNCFILTER_NAME = "VEZArirOduzoz";

// Template that DDS_SyncFilter_initialize copies into each filter. Its filter_data is null, and
// compile and evaluate refuse a null one, so the copy must be given its own pointer before use.
const struct DDS_ContentFilter SYNC_FILTER_DEFAULT = {
        DDS_SyncFilter_compile, nullptr, DDS_SyncFilter_evaluate, nullptr, DDS_SyncFilter_filterFinalize,
        nullptr, nullptr, nullptr, nullptr, nullptr};

}  // extern "C"

namespace {

bool guidEquals(const DDS_Filter_Guid &a, const DDS_GUID_t &b)
{
    // The two GUID types differ but both hold 16 octets, so the octets are compared directly.
    return std::memcmp(a.value, b.value, 16) == 0;
}

/* a < b: high as signed, then low as unsigned. */
bool snLess(const DDS_Filter_SeqNumber &a, const DDS_SequenceNumber_t &b)
{
    // The high word decides first: {0, 4294967295} is less than {1, 0}. Equal numbers give false,
    // so a sample with exactly the last published number does not count as newer.
    if (a.high != b.high) return a.high < b.high;
    return a.low < b.low;
}

/* Some element lists the sample's writer with a lower last published number, and (unless any
 * provider will do) the sample's provider as the selected one. */
bool isSampleFromSourceOrSelectedProvider(const DDS_Filter_SourceComponentSeq *components,
                                          const DDS_FilterSampleInfo *info, bool anyProvider)
{
    // The cast is needed for the sequence accessors; the loop itself only reads the elements.
    DDS_Filter_SourceComponentSeq *seq = const_cast<DDS_Filter_SourceComponentSeq *>(components);
    const DDS_Long count = DDS_Filter_SourceComponentSeq_get_length(seq);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(seq, i);
        if (!guidEquals(c->source_virtual_guid, info->sample_identity.writer_guid)) continue;
        if (!anyProvider && !guidEquals(c->selected_remote_provider, info->related_source_guid)) continue;
        // A match that is not newer does not end the search, so one suitable element is enough
        // when a writer is listed twice. With last numbers 50 and 10 for the same writer, sample
        // 20 passes through the second. An empty list gives false.
        if (snLess(c->last_published_virtual_sn, info->sample_identity.sequence_number)) return true;
    }
    return false;
}

// Looks at the writer alone, ignoring provider and sequence number, so the caller can tell an
// unknown source from a known one whose sample is old.
bool isListedSource(const DDS_Filter_SourceComponentSeq *components, const DDS_GUID_t &writer)
{
    DDS_Filter_SourceComponentSeq *seq = const_cast<DDS_Filter_SourceComponentSeq *>(components);
    const DDS_Long count = DDS_Filter_SourceComponentSeq_get_length(seq);
    for (DDS_Long i = 0; i < count; ++i) {
        if (guidEquals(DDS_Filter_SourceComponentSeq_get_reference(seq, i)->source_virtual_guid, writer)) return true;
    }
    return false;
}

}  // namespace

// Returns an object owned by the caller, to be released with DDS_SyncFilterCompiledData_delete, or
// null with nothing left allocated. The zeroed allocation keeps both pointers null until they are
// filled.
extern "C" DDS_SyncFilterCompiledData *DDS_SyncFilterCompiledData_new(struct DDS_SyncFilter * /*filter*/)
{
    auto *data = static_cast<DDS_SyncFilterCompiledData *>(VOXOsapiHeap_calloc(1, sizeof(DDS_SyncFilterCompiledData)));
    if (data == nullptr) {
        SYNC_LOG(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "DDS_SyncFilterCompiledData object");
        return nullptr;
    }
    data->replication_filter = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    if (data->replication_filter == nullptr) {
        SYNC_LOG(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "DDS_Filter_ReplicationFilter object");
        VOXOsapiHeap_free(data);
        return nullptr;
    }
    data->sql_compile_data = nullptr;
    return data;
}

// Accepts null and partly filled objects, which lets the failure paths of compile use it too. The
// members go before the block that holds their pointers.
extern "C" void DDS_SyncFilterCompiledData_delete(DDS_SyncFilterCompiledData *data)
{
    if (data == nullptr) return;
    if (data->sql_compile_data != nullptr) DDS_SqlFilter_finalize(nullptr, data->sql_compile_data);
    if (data->replication_filter != nullptr) DDS_Filter_ReplicationFilterPluginSupport_destroy_data(data->replication_filter);
    VOXOsapiHeap_free(data);
}

// Fails only for a null self; null settings select the defaults.
extern "C" DDS_Boolean DDS_SyncFilter_initialize(struct DDS_SyncFilter *self, const struct DDS_SqlFilterGeneratorQos *sql_qos)
{
    if (self == nullptr) return DDS_BOOLEAN_FALSE;
    std::memset(&self->sql_generator_qos, 0, sizeof self->sql_generator_qos);
    self->base = SYNC_FILTER_DEFAULT;
    // Must follow the copy of the template, which would overwrite it. The callbacks cast this
    // pointer back to the filter, so an initialized filter must not be moved or copied bytewise to
    // another address.
    self->base.filter_data = self;
    self->sql_generator_qos = sql_qos != nullptr ? *sql_qos : DDS_SQLFILTER_QOS_DEFAULT;
    return DDS_BOOLEAN_TRUE;
}

extern "C" struct DDS_SyncFilter *DDS_SyncFilter_new(const struct DDS_SqlFilterGeneratorQos *sql_qos)
{
    auto *self = static_cast<DDS_SyncFilter *>(VOXOsapiHeap_calloc(1, sizeof(DDS_SyncFilter)));
    if (self == nullptr) return nullptr;
    if (!DDS_SyncFilter_initialize(self, sql_qos)) {
        SYNC_LOG(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "SQL filter generator QoS");
        DDS_SyncFilter_finalize(self, nullptr);
        VOXOsapiHeap_free(self);
        return nullptr;
    }
    return self;
}

// Releases the given compiled data and resets the settings, but does not free self;
// DDS_SyncFilter_delete does that.
extern "C" void DDS_SyncFilter_finalize(struct DDS_SyncFilter *self, struct DDS_SyncFilterCompiledData *compiled_data)
{
    if (compiled_data != nullptr) DDS_SyncFilterCompiledData_delete(compiled_data);
    if (self != nullptr) self->sql_generator_qos = DDS_SQLFILTER_QOS_DEFAULT;
}

// The filter keeps no list of what it compiled, so compiled data must be released separately
// through DDS_SyncFilter_filterFinalize.
extern "C" void DDS_SyncFilter_delete(struct DDS_SyncFilter *self)
{
    if (self == nullptr) return;
    DDS_SyncFilter_finalize(self, nullptr);
    VOXOsapiHeap_free(self);
}

// Serializes twice: the first pass, with a null buffer, only obtains the length, and the second
// fills a buffer of that size. The caller owns the returned text; null means failure.
extern "C" char *DDS_SyncFilter_encodeReplicationFilter(const struct DDS_Filter_ReplicationFilter *filter)
{
    DDS_UnsignedLong length = 0;
    if (!DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, filter)) {
        SYNC_LOG(VOX_LOG_FAILED_TO_SERIALIZE_TEMPLATE, "obtain serialized DDS_Filter_ReplicationFilter length.");
        return nullptr;
    }
    char *buffer = static_cast<char *>(VOXOsapiHeap_malloc(length));
    if (buffer == nullptr) {
        SYNC_LOG(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "buffer for CDR serialization (DDS_Filter_ReplicationFilter); ");
        return nullptr;
    }
    char *text = nullptr;
    if (!DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(buffer, &length, filter)) {
        SYNC_LOG(VOX_LOG_FAILED_TO_SERIALIZE_TEMPLATE, "DDS_Filter_ReplicationFilter sample.");
    } else {
        text = VOXOsapiUtility_base64Encode(buffer, length, 0);
        if (text == nullptr) SYNC_LOG(VOX_LOG_FAILED_TO_ENCODE_TEMPLATE, "replication filter as base64 string.");
    }
    // Reached on success and failure alike, since the text does not depend on the CDR buffer;
    // after a failure text is still null.
    VOXOsapiHeap_free(buffer);
    return text;
}

// Fills a filter that the caller has already created and still owns, even on failure. The decoded
// bytes are temporary and freed on both outcomes.
extern "C" DDS_Boolean DDS_SyncFilter_decodeReplicationFilter(struct DDS_Filter_ReplicationFilter *filter, const char *text)
{
    uint32_t length = 0;
    unsigned char *bytes = VOXOsapiUtility_base64DecodeChars(&length, text);
    if (bytes == nullptr) {
        SYNC_LOG(VOX_LOG_FAILED_TO_DECODE_TEMPLATE, "expression Base64 string");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Boolean ok = DDS_Filter_ReplicationFilterPlugin_deserialize_from_cdr_buffer(
            filter, reinterpret_cast<const char *>(bytes), length);
    if (!ok) SYNC_LOG(VOX_LOG_FAILED_TO_DESERIALIZE_TEMPLATE, "expression from CDR buffer");
    VOXOsapiHeap_free(bytes);
    return ok;
}

extern "C" DDS_Boolean DDS_SyncFilter_evaluateReplicationFilter(
        const struct DDS_Filter_ReplicationFilter *filter,
        const struct DDS_Filter_SourceComponentSeq *components, const struct DDS_FilterSampleInfo *info)
{
    if (filter == nullptr || components == nullptr) return DDS_BOOLEAN_FALSE;
    if (info == nullptr) info = &DDS_FILTERSAMPLEINFO_DEFAULT;
    // Samples whose source is the filter's own GUID are dropped before the list is consulted;
    // otherwise they could pass as coming from an unlisted source.
    if (guidEquals(filter->self_guid, info->source_guid)) return DDS_BOOLEAN_FALSE;
    static const DDS_GUID_t kUnknown = DDS_GUID_ZERO_INITIALIZER;
    if (std::memcmp(info->related_source_guid.value, kUnknown.value, 16) == 0) {
        /* Straight from the source: unlisted sources pass, listed ones only when newer. */
        if (!isListedSource(components, info->sample_identity.writer_guid)) return DDS_BOOLEAN_TRUE;
        // With last published number 41 for the writer, sample 42 passes and sample 41 does not.
        return isSampleFromSourceOrSelectedProvider(components, info, true) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // A related source is set, so the sample came through a provider. Here an unlisted writer is
    // rejected, unlike the direct case, and a listed one needs both the selected provider and a
    // newer number.
    return isSampleFromSourceOrSelectedProvider(components, info, false) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_ReturnCode_t DDS_SyncFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char *type_class_name, void *old_compile_data)
{
    // Cleared first so that every failure below leaves the caller with null rather than an old
    // pointer.
    if (compile_data != nullptr) *compile_data = nullptr;
    /* The previous compiled data is handed over with the call: released whatever the outcome. */
    if (old_compile_data != nullptr) DDS_SyncFilter_filterFinalize(filter_data, old_compile_data);
    if (filter_data == nullptr || compile_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         filter_data == nullptr ? "filter_data" : "compile_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    auto *self = static_cast<DDS_SyncFilter *>(filter_data);
    DDS_SyncFilterCompiledData *data = DDS_SyncFilterCompiledData_new(self);
    if (data == nullptr) {
        SYNC_LOG(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "DDS_SyncFilterCompiledData object");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_SyncFilter_decodeReplicationFilter(data->replication_filter, expression)) {
        SYNC_LOG(VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "expression into synchronization data");
        DDS_SyncFilterCompiledData_delete(data);
        return DDS_RETCODE_ERROR;
    }
    // Points into the decoded filter, so it is valid only while data exists. Without a user filter
    // the replication test alone decides, and sql_compile_data stays null.
    const char *userFilter = data->replication_filter->user_filter;
    if (userFilter == nullptr || userFilter[0] == '\0') {
        *compile_data = data;
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t rc = DDS_SqlFilter_compile(&self->sql_generator_qos, &data->sql_compile_data, userFilter,
                                                      parameters, type_code, type_class_name, nullptr);
    if (rc != DDS_RETCODE_OK) {
        // Logged before the delete below, which frees the text being printed.
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILURE_TEMPLATE,
                                 "cannot compile user SQL filter expression: %s\n", userFilter);
        // Cleared so that the delete does not finalize anything from the failed SQL compile.
        data->sql_compile_data = nullptr;
        DDS_SyncFilterCompiledData_delete(data);
        return rc;
    }
    *compile_data = data;
    return DDS_RETCODE_OK;
}

// Missing filter or compiled data rejects the sample. The replication test runs first, so an old
// sample never costs an SQL evaluation.
extern "C" DDS_Boolean DDS_SyncFilter_evaluate(
        void *filter_data, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    auto *self = static_cast<DDS_SyncFilter *>(filter_data);
    auto *data = static_cast<DDS_SyncFilterCompiledData *>(compile_data);
    if (self == nullptr || data == nullptr || data->replication_filter == nullptr) return DDS_BOOLEAN_FALSE;
    const DDS_Filter_ReplicationFilter *filter = data->replication_filter;
    if (!DDS_SyncFilter_evaluateReplicationFilter(filter, &filter->source_components, info)) return DDS_BOOLEAN_FALSE;
    if (filter->user_filter == nullptr || filter->user_filter[0] == '\0' || data->sql_compile_data == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Uses the same generator settings the program was compiled with.
    return DDS_SqlFilter_evaluate(&self->sql_generator_qos, data->sql_compile_data, sample, info);
}

// The replication test reads only the sample information, so the serialized form matters just to
// the SQL step. Keep its checks in line with DDS_SyncFilter_evaluate, or the same sample could get
// different answers.
extern "C" DDS_Boolean DDS_SyncFilter_evaluateOnSerialized(
        void *filter_data, void *compile_data, const void *serialized, const struct DDS_FilterSampleInfo *info)
{
    auto *self = static_cast<DDS_SyncFilter *>(filter_data);
    auto *data = static_cast<DDS_SyncFilterCompiledData *>(compile_data);
    if (self == nullptr || data == nullptr || data->replication_filter == nullptr) return DDS_BOOLEAN_FALSE;
    const DDS_Filter_ReplicationFilter *filter = data->replication_filter;
    if (!DDS_SyncFilter_evaluateReplicationFilter(filter, &filter->source_components, info)) return DDS_BOOLEAN_FALSE;
    if (filter->user_filter == nullptr || filter->user_filter[0] == '\0' || data->sql_compile_data == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_SqlFilter_evaluateOnSerialized(&self->sql_generator_qos, data->sql_compile_data, serialized, info);
}

// The filter argument is unused and null compiled data is accepted. DDS_SyncFilter_compile also
// calls this for the previous data, so that pointer must not be finalized again afterwards.
extern "C" void DDS_SyncFilter_filterFinalize(void *, void *compile_data)
{
    DDS_SyncFilterCompiledData_delete(static_cast<DDS_SyncFilterCompiledData *>(compile_data));
}

extern "C" DDS_Boolean DDS_SyncFilter_query(void *, void *)
{
    return DDS_BOOLEAN_FALSE;
}
