/* The replication filter's parameter types: sample operations, heap samples, sequences and the
 * XCDR version 1 encoding of DDS_Filter_ReplicationFilter. */
#include <cstdint>
#include <cstring>
#include <new>

#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"

namespace {

constexpr DDS_UnsignedLong kUnbounded = 2147483647u;

/* Sample operations of each type; the generic wrappers below stamp out the public family. */
bool guidInitialize(DDS_Filter_Guid *s, const DDS_TypeAllocationParams_t &) { std::memset(s->value, 0, 16); return true; }
void guidFinalize(DDS_Filter_Guid *, const DDS_TypeDeallocationParams_t &) {}
bool guidCopy(DDS_Filter_Guid *d, const DDS_Filter_Guid *s) { std::memcpy(d->value, s->value, 16); return true; }

bool snInitialize(DDS_Filter_SeqNumber *s, const DDS_TypeAllocationParams_t &) { s->high = 0; s->low = 0; return true; }
void snFinalize(DDS_Filter_SeqNumber *, const DDS_TypeDeallocationParams_t &) {}
bool snCopy(DDS_Filter_SeqNumber *d, const DDS_Filter_SeqNumber *s) { *d = *s; return true; }

bool componentInitialize(DDS_Filter_SourceComponent *s, const DDS_TypeAllocationParams_t &p)
{
    return guidInitialize(&s->source_virtual_guid, p) && guidInitialize(&s->selected_remote_provider, p) &&
           snInitialize(&s->last_published_virtual_sn, p);
}
void componentFinalize(DDS_Filter_SourceComponent *, const DDS_TypeDeallocationParams_t &) {}
bool componentCopy(DDS_Filter_SourceComponent *d, const DDS_Filter_SourceComponent *s)
{
    return guidCopy(&d->source_virtual_guid, &s->source_virtual_guid) &&
           guidCopy(&d->selected_remote_provider, &s->selected_remote_provider) &&
           snCopy(&d->last_published_virtual_sn, &s->last_published_virtual_sn);
}

bool filterInitialize(DDS_Filter_ReplicationFilter *s, const DDS_TypeAllocationParams_t &p);
void filterFinalize(DDS_Filter_ReplicationFilter *s, const DDS_TypeDeallocationParams_t &p);
bool filterCopy(DDS_Filter_ReplicationFilter *d, const DDS_Filter_ReplicationFilter *s);

}  // namespace

/* The public family of one type over its three sample operations. */
#define DDS_FILTER_TYPE_SUPPORT_DEFINE(T, INIT, FINI, COPY) \
    extern "C" DDS_Boolean T##_initialize_w_params(struct T *sample, const struct DDS_TypeAllocationParams_t *params) \
    { \
        if (sample == nullptr || params == nullptr) return DDS_BOOLEAN_FALSE; \
        return INIT(sample, *params) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; \
    } \
    extern "C" DDS_Boolean T##_initialize_ex(struct T *sample, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory) \
    { \
        DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT; \
        params.allocate_pointers = allocate_pointers; \
        params.allocate_memory = allocate_memory; \
        return T##_initialize_w_params(sample, &params); \
    } \
    extern "C" DDS_Boolean T##_initialize(struct T *sample) \
    { \
        return T##_initialize_ex(sample, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE); \
    } \
    extern "C" void T##_finalize_w_params(struct T *sample, const struct DDS_TypeDeallocationParams_t *params) \
    { \
        if (sample == nullptr || params == nullptr) return; \
        FINI(sample, *params); \
    } \
    extern "C" void T##_finalize_ex(struct T *sample, DDS_Boolean delete_pointers) \
    { \
        DDS_TypeDeallocationParams_t params = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT; \
        params.delete_pointers = delete_pointers; \
        T##_finalize_w_params(sample, &params); \
    } \
    extern "C" void T##_finalize(struct T *sample) { T##_finalize_ex(sample, DDS_BOOLEAN_TRUE); } \
    extern "C" DDS_Boolean T##_finalize_w_return(struct T *sample) \
    { \
        T##_finalize_ex(sample, DDS_BOOLEAN_TRUE); \
        return DDS_BOOLEAN_TRUE; \
    } \
    extern "C" void T##_finalize_optional_members(struct T *, DDS_Boolean) {} \
    extern "C" DDS_Boolean T##_copy(struct T *destination, const struct T *source) \
    { \
        if (destination == nullptr || source == nullptr) return DDS_BOOLEAN_FALSE; \
        return COPY(destination, source) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; \
    } \
    extern "C" struct T *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params) \
    { \
        if (params == nullptr) return nullptr; \
        if (!params->allocate_memory) { \
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "alloc_params->allocate_memory"); \
            return nullptr; \
        } \
        struct T *sample = static_cast<struct T *>(VOXOsapiHeap_calloc(1, sizeof(struct T))); \
        if (sample == nullptr) return nullptr; \
        if (!T##_initialize_w_params(sample, params)) { \
            DDS_TypeDeallocationParams_t release = {params->allocate_pointers, params->allocate_pointers}; \
            T##_finalize_w_params(sample, &release); \
            VOXOsapiHeap_free(sample); \
            return nullptr; \
        } \
        return sample; \
    } \
    extern "C" struct T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers) \
    { \
        struct T *sample = static_cast<struct T *>(VOXOsapiHeap_calloc(1, sizeof(struct T))); \
        if (sample == nullptr) return nullptr; \
        if (!T##_initialize_ex(sample, allocate_pointers, DDS_BOOLEAN_TRUE)) { \
            T##_finalize_ex(sample, DDS_BOOLEAN_TRUE); \
            VOXOsapiHeap_free(sample); \
            return nullptr; \
        } \
        return sample; \
    } \
    extern "C" struct T *T##PluginSupport_create_data(void) { return T##PluginSupport_create_data_ex(DDS_BOOLEAN_TRUE); } \
    extern "C" void T##PluginSupport_destroy_data_w_params(struct T *sample, const struct DDS_TypeDeallocationParams_t *params) \
    { \
        if (sample == nullptr) return; \
        T##_finalize_w_params(sample, params); \
        VOXOsapiHeap_free(sample); \
    } \
    extern "C" void T##PluginSupport_destroy_data_ex(struct T *sample, DDS_Boolean delete_pointers) \
    { \
        if (sample == nullptr) return; \
        T##_finalize_ex(sample, delete_pointers); \
        VOXOsapiHeap_free(sample); \
    } \
    extern "C" void T##PluginSupport_destroy_data(struct T *sample) { T##PluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_TRUE); } \
    extern "C" DDS_Boolean T##PluginSupport_copy_data(struct T *destination, const struct T *source) \
    { \
        return T##_copy(destination, source); \
    } \
    extern "C" DDS_Boolean T##Plugin_copy_sample(void *, struct T *destination, const struct T *source) \
    { \
        return T##PluginSupport_copy_data(destination, source); \
    } \
    extern "C" DDS_Long T##Plugin_get_key_kind(void) { return 0; }

DDS_FILTER_TYPE_SUPPORT_DEFINE(DDS_Filter_Guid, guidInitialize, guidFinalize, guidCopy)
DDS_FILTER_TYPE_SUPPORT_DEFINE(DDS_Filter_SeqNumber, snInitialize, snFinalize, snCopy)
DDS_FILTER_TYPE_SUPPORT_DEFINE(DDS_Filter_SourceComponent, componentInitialize, componentFinalize, componentCopy)
DDS_FILTER_TYPE_SUPPORT_DEFINE(DDS_Filter_ReplicationFilter, filterInitialize, filterFinalize, filterCopy)

DDS_SEQUENCE_DEFINE_GENERATED(DDS_Filter_GuidSeq, DDS_Filter_Guid)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_Filter_SeqNumberSeq, DDS_Filter_SeqNumber)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_Filter_SourceComponentSeq, DDS_Filter_SourceComponent)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_Filter_ReplicationFilterSeq, DDS_Filter_ReplicationFilter)

extern "C" {
const char *const DDS_Filter_GuidTYPENAME = "DDS::Filter::Guid";
const char *const DDS_Filter_SeqNumberTYPENAME = "DDS::Filter::SeqNumber";
const char *const DDS_Filter_SourceComponentTYPENAME = "DDS::Filter::SourceComponent";
const char *const DDS_Filter_ReplicationFilterTYPENAME = "DDS::Filter::ReplicationFilter";
}

namespace {

bool filterInitialize(DDS_Filter_ReplicationFilter *s, const DDS_TypeAllocationParams_t &p)
{
    if (p.allocate_memory) {
        s->user_filter = DDS_String_alloc(0);
        if (s->user_filter == nullptr) return false;
        s->user_filter[0] = '\0';
    } else if (s->user_filter != nullptr) {
        if (DDS_String_replace(&s->user_filter, "") == nullptr) return false;
    }
    guidInitialize(&s->self_guid, p);
    if (!p.allocate_memory) return DDS_Filter_SourceComponentSeq_set_length(&s->source_components, 0) != 0;
    return DDS_Filter_SourceComponentSeq_initialize(&s->source_components) &&
           DDS_Filter_SourceComponentSeq_set_element_allocation_params(&s->source_components, &p) &&
           DDS_Filter_SourceComponentSeq_set_absolute_maximum(&s->source_components, kUnbounded) &&
           DDS_Filter_SourceComponentSeq_set_maximum(&s->source_components, 0);
}

void filterFinalize(DDS_Filter_ReplicationFilter *s, const DDS_TypeDeallocationParams_t &p)
{
    DDS_String_free(s->user_filter);
    s->user_filter = nullptr;
    DDS_Filter_SourceComponentSeq_set_element_deallocation_params(&s->source_components, &p);
    DDS_Filter_SourceComponentSeq_finalize(&s->source_components);
}

bool filterCopy(DDS_Filter_ReplicationFilter *d, const DDS_Filter_ReplicationFilter *s)
{
    if (s->user_filter == nullptr) {
        DDS_String_free(d->user_filter);
        d->user_filter = nullptr;
    } else if (DDS_String_replace(&d->user_filter, s->user_filter) == nullptr) {
        return false;
    }
    guidCopy(&d->self_guid, &s->self_guid);
    return DDS_Filter_SourceComponentSeq_copy(&d->source_components, &s->source_components) != nullptr;
}

/* Little-endian writer over a buffer of known size. */
struct Writer {
    unsigned char *out;
    std::size_t pos;
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out[pos++] = static_cast<unsigned char>(v >> (8 * i));
    }
    void bytes(const void *p, std::size_t n)
    {
        std::memcpy(out + pos, p, n);
        pos += n;
    }
};

/* Reader that refuses to move past its end; positions count from the body start. */
struct Reader {
    const unsigned char *in;
    std::size_t size;
    std::size_t pos;
    bool bigEndian;
    bool u32(uint32_t *v)
    {
        if (size - pos < 4) return false;
        uint32_t r = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t b = in[pos + i];
            r |= bigEndian ? b << (8 * (3 - i)) : b << (8 * i);
        }
        pos += 4;
        *v = r;
        return true;
    }
    bool bytes(void *p, std::size_t n)
    {
        if (size - pos < n) return false;
        std::memcpy(p, in + pos, n);
        pos += n;
        return true;
    }
    bool align4()
    {
        const std::size_t next = (pos + 3) & ~std::size_t{3};
        if (next > size) return false;
        pos = next;
        return true;
    }
};

constexpr std::size_t kHeader = 4;
constexpr std::size_t kComponentSize = 40;

/* Body size, or 0 when the sample cannot be encoded (no string, or too large). */
std::size_t encodedSize(const DDS_Filter_ReplicationFilter *sample)
{
    if (sample->user_filter == nullptr) return 0;
    const std::size_t stringLength = std::strlen(sample->user_filter) + 1;
    const DDS_Long count = DDS_Filter_SourceComponentSeq_get_length(
            const_cast<DDS_Filter_SourceComponentSeq *>(&sample->source_components));
    if (stringLength > 0x7fff0000u || count < 0 || static_cast<uint32_t>(count) > 0x3000000u) return 0;
    const std::size_t p = (4 + stringLength + 16 + 3) & ~std::size_t{3};
    const std::size_t total = kHeader + p + 4 + kComponentSize * static_cast<std::size_t>(count);
    return total > 0xffffffffu ? 0 : total;
}

}  // namespace

extern "C" DDS_Boolean DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer_ex(
        char *buffer, DDS_UnsignedLong *length, const struct DDS_Filter_ReplicationFilter *sample,
        DDS_DataRepresentationId_t representation)
{
    if (length == nullptr || sample == nullptr) return DDS_BOOLEAN_FALSE;
    if (representation != DDS_AUTO_DATA_REPRESENTATION && representation != DDS_XCDR_DATA_REPRESENTATION) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    const std::size_t size = encodedSize(sample);
    if (size == 0) return DDS_BOOLEAN_FALSE;
    if (buffer == nullptr) {
        *length = static_cast<DDS_UnsignedLong>(size);
        return DDS_BOOLEAN_TRUE;
    }
    if (*length < size) {
        *length = 0;
        return DDS_BOOLEAN_FALSE;
    }
    Writer w{reinterpret_cast<unsigned char *>(buffer), 0};
    const unsigned char header[4] = {0x00, 0x01, 0x00, 0x00};
    w.bytes(header, 4);
    const std::size_t stringLength = std::strlen(sample->user_filter) + 1;
    w.u32(static_cast<uint32_t>(stringLength));
    w.bytes(sample->user_filter, stringLength);
    w.bytes(sample->self_guid.value, 16);
    while ((w.pos - kHeader) % 4 != 0) w.out[w.pos++] = 0;
    DDS_Filter_SourceComponentSeq *components =
            const_cast<DDS_Filter_SourceComponentSeq *>(&sample->source_components);
    const DDS_Long count = DDS_Filter_SourceComponentSeq_get_length(components);
    w.u32(static_cast<uint32_t>(count));
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(components, i);
        w.bytes(c->source_virtual_guid.value, 16);
        w.bytes(c->selected_remote_provider.value, 16);
        w.u32(static_cast<uint32_t>(c->last_published_virtual_sn.high));
        w.u32(c->last_published_virtual_sn.low);
    }
    *length = static_cast<DDS_UnsignedLong>(w.pos);
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_Boolean DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(
        char *buffer, DDS_UnsignedLong *length, const struct DDS_Filter_ReplicationFilter *sample)
{
    return DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample,
                                                                          DDS_AUTO_DATA_REPRESENTATION);
}

extern "C" DDS_Boolean DDS_Filter_ReplicationFilterPlugin_deserialize_from_cdr_buffer(
        struct DDS_Filter_ReplicationFilter *sample, const char *buffer, DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr || length < kHeader) return DDS_BOOLEAN_FALSE;
    const unsigned char *in = reinterpret_cast<const unsigned char *>(buffer);
    /* Plain CDR only (big- or little-endian): identifiers 0x0000 and 0x0001. */
    if (in[0] != 0x00 || in[1] > 0x01) return DDS_BOOLEAN_FALSE;
    Reader r{in + kHeader, length - kHeader, 0, in[1] == 0x00};

    uint32_t stringLength = 0;
    if (!r.u32(&stringLength) || stringLength == 0 || stringLength > r.size - r.pos) return DDS_BOOLEAN_FALSE;
    const char *text = reinterpret_cast<const char *>(r.in + r.pos);
    /* The terminator is the last octet and the only NUL. */
    if (std::memchr(text, '\0', stringLength) != text + stringLength - 1) return DDS_BOOLEAN_FALSE;
    r.pos += stringLength;
    DDS_Filter_Guid self;
    uint32_t count = 0;
    if (!r.bytes(self.value, 16) || !r.align4() || !r.u32(&count)) return DDS_BOOLEAN_FALSE;
    /* The count must fit in what is left: a lying count allocates nothing. */
    if (count > (r.size - r.pos) / kComponentSize || count > kUnbounded) return DDS_BOOLEAN_FALSE;

    if (DDS_String_replace(&sample->user_filter, text) == nullptr) return DDS_BOOLEAN_FALSE;
    sample->self_guid = self;
    if (!DDS_Filter_SourceComponentSeq_ensure_length(&sample->source_components, static_cast<DDS_Long>(count),
                                                     static_cast<DDS_Long>(count))) {
        return DDS_BOOLEAN_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        DDS_Filter_SourceComponent *c =
                DDS_Filter_SourceComponentSeq_get_reference(&sample->source_components, static_cast<DDS_Long>(i));
        uint32_t high = 0;
        r.bytes(c->source_virtual_guid.value, 16);
        r.bytes(c->selected_remote_provider.value, 16);
        r.u32(&high);
        r.u32(&c->last_published_virtual_sn.low);
        c->last_published_virtual_sn.high = static_cast<DDS_Long>(high);
    }
    return DDS_BOOLEAN_TRUE;
}
