/* The sample information every content filter sees, and its type codes. */
#include <cstring>
#include <mutex>

#include "common/dds_log.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

extern "C" {

// Holds the sample information that content filters can test and builds the type codes that
// describe it. The plain functions reset, copy and compare the struct by value, with the default
// below as the starting state. The second half builds the type codes from the bottom up, once with
// long member names and once with short ones. The exported getters go through infoTypeCodes, which
// builds a set on first request and afterwards hands out the same shared pointers.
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

// Has nothing to release, because initialize and copy are plain struct assignments that allocate
// nothing. It never touches its argument, so NULL is accepted too.
void DDS_FilterSampleInfo_finalize(struct DDS_FilterSampleInfo * /*self*/)
{
}

// Returns self so that the call can be used in an expression, or NULL when either pointer is NULL,
// in which case self is left as it was.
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

// Compares the fields rather than the raw structs, so padding could not affect the result. Both
// halves of the sequence number must match: {0, 5} and {1, 5} are different.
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
        // Two NULL pointers count as equal, while NULL against a struct does not.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // A field added to the struct must be added to this chain too, or samples that differ only in
    // that field would compare as equal.
    return identityEquals(left->sample_identity, right->sample_identity) &&
                           identityEquals(left->related_sample_identity, right->related_sample_identity) &&
                           guidEquals(left->related_source_guid, right->related_source_guid) &&
                           guidEquals(left->related_reader_guid, right->related_reader_guid) &&
                           guidEquals(left->source_guid, right->source_guid) && left->priority == right->priority
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

/* ---- Type codes of the sample information: long and short member names --------------------- */

namespace {

// One set of type codes. A pointer is NULL until its set is built, and stays NULL if its creation
// failed.
struct InfoTypeCodes {
    DDS_TypeCode *guid = nullptr;
    DDS_TypeCode *sequenceNumber = nullptr;
    DDS_TypeCode *sampleIdentity = nullptr;
    DDS_TypeCode *info = nullptr;
};

// Adds the members in list order and returns NULL on any failure. A NULL member type counts as a
// failure, so the result of an earlier creation can be passed in unchecked.
DDS_TypeCode *structWith(DDS_TypeCodeFactory *factory, const char *name,
                         std::initializer_list<std::pair<const char *, const DDS_TypeCode *>> members)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory, name, nullptr, &ex);
    if (tc == nullptr) return nullptr;
    for (const auto &m : members) {
        if (m.second == nullptr ||
            DDS_TypeCode_add_member(tc, m.first, DDS_TYPECODE_MEMBER_ID_AUTO, m.second, DDS_TYPECODE_MEMBER_REQUIRED,
                                    &ex) < 0) {
            // Deletes the partly filled struct, so that callers see either a complete type code or
            // NULL.
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
            return nullptr;
        }
    }
    return tc;
}

/* Built once, on first use, and kept for the life of the process. */
const InfoTypeCodes &infoTypeCodes(bool shortNames)
{
    static InfoTypeCodes codes[2];
    // One flag per set, so a request for long names does not build the short ones. Concurrent
    // first callers wait in call_once until the set is finished.
    static std::once_flag once[2];
    const int which = shortNames ? 1 : 0;
    std::call_once(once[which], [which]() {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        // A normal return still marks the flag as done. A failure is therefore not retried, and
        // the getters of this set go on returning NULL.
        if (factory == nullptr) return;
        const bool s = which == 1;
        InfoTypeCodes &c = codes[which];
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLong sixteen = 16;
        DDS_UnsignedLongSeq_from_array(&dims, &sixteen, 1);
        DDS_TypeCode *octets = DDS_TypeCodeFactory_create_array_tc(factory, &dims, &DDS_g_tc_octet, &ex);
        DDS_UnsignedLongSeq_finalize(&dims);
        // The order matters, since later structs use the codes made before them. If octets is
        // NULL, guid fails, and with it sampleIdentity and info, while sequenceNumber can still
        // succeed. The two sets differ in member names only; the struct names are the same.
        c.guid = structWith(factory, "DDS_GUID", {{s ? "v" : "value", octets}});
        c.sequenceNumber = structWith(factory, "DDS_SequenceNumber",
                                      {{s ? "h" : "high", &DDS_g_tc_long}, {s ? "l" : "low", &DDS_g_tc_ulong}});
        c.sampleIdentity = structWith(factory, "DDS_SampleIdentity",
                                      {{s ? "wg" : "writer_guid", c.guid}, {s ? "sn" : "sequence_number", c.sequenceNumber}});
        c.info = structWith(factory, "DDS_FilterSampleInfo",
                            {{s ? "rsi" : "related_sample_identity", c.sampleIdentity},
                             {s ? "rsg" : "related_source_guid", c.guid},
                             {s ? "rrg" : "related_reader_guid", c.guid},
                             {s ? "si" : "sample_identity", c.sampleIdentity},
                             {s ? "sg" : "source_guid", c.guid},
                             {s ? "prio" : "priority", &DDS_g_tc_long}});
    });
    return codes[which];
}

}  // namespace

extern "C" {

// The getters return the shared object and not a fresh one, so a caller must not delete it. The
// result is NULL when the set could not be built.
DDS_TypeCode *DDS_GUID_get_typecode(void) { return infoTypeCodes(false).guid; }
DDS_TypeCode *DDS_GUID_get_typecode_w_short_names(void) { return infoTypeCodes(true).guid; }
DDS_TypeCode *DDS_SequenceNumber_get_typecode(void) { return infoTypeCodes(false).sequenceNumber; }
DDS_TypeCode *DDS_SequenceNumber_get_typecode_w_short_names(void) { return infoTypeCodes(true).sequenceNumber; }
DDS_TypeCode *DDS_SampleIdentity_get_typecode(void) { return infoTypeCodes(false).sampleIdentity; }
DDS_TypeCode *DDS_SampleIdentity_get_typecode_w_short_names(void) { return infoTypeCodes(true).sampleIdentity; }
DDS_TypeCode *DDS_FilterSampleInfo_get_typecode(void) { return infoTypeCodes(false).info; }
DDS_TypeCode *DDS_FilterSampleInfo_get_typecode_w_short_names(void) { return infoTypeCodes(true).info; }

}  // extern "C"
