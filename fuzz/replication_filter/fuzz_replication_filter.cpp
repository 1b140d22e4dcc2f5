// libFuzzer target of the replication filter's expression. The first octet picks the form of the
// rest: even, the rest is the CDR encoding of the parameter record and is Base64-encoded before it
// is compiled; odd, the rest is the expression text itself. A user filter compiles against the
// SQL filter's fixed sample type. What compiles is evaluated and must encode and decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_quiet.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"
#include "sql_sample_type.h"

namespace {

struct Fixed {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned;
    DDS_TypeCode *type = sqltest::buildSampleType(factory, owned);
    sqltest::SampleBuffers buffers;
    sqltest::Sample sample;
    DDS_SyncFilter *filter = DDS_SyncFilter_new(nullptr);
    Fixed() { sqltest::fillSample(sample, buffers); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixed fixed;
    if (fixed.type == nullptr || fixed.filter == nullptr || size == 0) return 0;
    std::string text;
    if ((data[0] & 1) == 0) {
        char *encoded = VOXOsapiUtility_base64Encode(data + 1, size - 1, 0);
        if (encoded == nullptr) return 0;
        text = encoded;
        VOXOsapiHeap_free(encoded);
    } else {
        text.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    }
    void *compiled = nullptr;
    if (DDS_SyncFilter_compile(fixed.filter, &compiled, text.c_str(), nullptr, fixed.type, "DDSSQL", nullptr) !=
        DDS_RETCODE_OK) {
        if (compiled != nullptr) std::abort();
        return 0;
    }
    auto *cd = static_cast<DDS_SyncFilterCompiledData *>(compiled);
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    (void) DDS_SyncFilter_evaluate(fixed.filter, compiled, &fixed.sample, &info);
    const DDS_Long count = DDS_Filter_SourceComponentSeq_get_length(&cd->replication_filter->source_components);
    if (count > 0) {
        const DDS_Filter_SourceComponent *c =
                DDS_Filter_SourceComponentSeq_get_reference(&cd->replication_filter->source_components, 0);
        std::memcpy(info.sample_identity.writer_guid.value, c->source_virtual_guid.value, 16);
        std::memcpy(info.related_source_guid.value, c->selected_remote_provider.value, 16);
        (void) DDS_SyncFilter_evaluate(fixed.filter, compiled, &fixed.sample, &info);
    }
    /* Encoding what was decoded and decoding it again gives the same record. */
    char *again = DDS_SyncFilter_encodeReplicationFilter(cd->replication_filter);
    if (again == nullptr) std::abort();
    DDS_Filter_ReplicationFilter *back = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    if (back != nullptr) {
        if (!DDS_SyncFilter_decodeReplicationFilter(back, again) ||
            std::strcmp(back->user_filter, cd->replication_filter->user_filter) != 0 ||
            DDS_Filter_SourceComponentSeq_get_length(&back->source_components) != count) {
            std::abort();
        }
        DDS_Filter_ReplicationFilterPluginSupport_destroy_data(back);
    }
    VOXOsapiHeap_free(again);
    DDS_SyncFilter_filterFinalize(fixed.filter, compiled);
    return 0;
}
