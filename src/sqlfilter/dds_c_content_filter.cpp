/* The sample information every content filter sees. */
#include <cstring>

#include "common/dds_log.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"

extern "C" {

const struct DDS_FilterSampleInfo DDS_FILTERSAMPLEINFO_DEFAULT = {
    {DDS_GUID_ZERO_INITIALIZER, {-1, 0xffffffffu}},
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    {DDS_GUID_ZERO_INITIALIZER, {-1, 0xffffffffu}},
    DDS_GUID_ZERO_INITIALIZER,
    0,
};

void DDS_FilterSampleInfo_initialize(struct DDS_FilterSampleInfo *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = DDS_FILTERSAMPLEINFO_DEFAULT;
}

void DDS_FilterSampleInfo_finalize(struct DDS_FilterSampleInfo * /*self*/)
{
}

struct DDS_FilterSampleInfo *DDS_FilterSampleInfo_copy(
        struct DDS_FilterSampleInfo *self, const struct DDS_FilterSampleInfo *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    *self = *src;
    return self;
}

static bool identityEquals(const struct DDS_SampleIdentity_t &a, const struct DDS_SampleIdentity_t &b)
{
    return std::memcmp(a.writer_guid.value, b.writer_guid.value, sizeof(a.writer_guid.value)) == 0 &&
           a.sequence_number.high == b.sequence_number.high && a.sequence_number.low == b.sequence_number.low;
}

static bool guidEquals(const struct DDS_GUID_t &a, const struct DDS_GUID_t &b)
{
    return std::memcmp(a.value, b.value, sizeof(a.value)) == 0;
}

DDS_Boolean DDS_FilterSampleInfo_equals(
        const struct DDS_FilterSampleInfo *left, const struct DDS_FilterSampleInfo *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return identityEquals(left->sample_identity, right->sample_identity) &&
                           identityEquals(left->related_sample_identity, right->related_sample_identity) &&
                           guidEquals(left->related_source_guid, right->related_source_guid) &&
                           guidEquals(left->related_reader_guid, right->related_reader_guid) &&
                           guidEquals(left->source_guid, right->source_guid) && left->priority == right->priority
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
