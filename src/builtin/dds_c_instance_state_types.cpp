/* The instance-state channel types: request data, instance updates and responses, their
 * sequences, plug-in supports and encoded forms, and the response's type plug-in. The encodings
 * are the presentation layer's (dave_instance_state.h): the library converts its records to and
 * from the core's views. */
#include "redevadi/builtin/dds_c_instance_state.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/dave_instance_state.h"
#include "dave/dave_type_plugin.h"
#include "osapi/osapi_heap.h"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_data_representation_id.h"

namespace {

#define IS_LOG(TEMPLATE, ...) DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, TEMPLATE, __VA_ARGS__)

constexpr uint32_t kUnboundedSize = 0x7ffffbffu;

DDS_TypeAllocationParams_t allocationParams(DDS_Boolean allocatePointers, DDS_Boolean allocateMemory)
{
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    params.allocate_pointers = allocatePointers;
    params.allocate_memory = allocateMemory;
    return params;
}

DDS_TypeDeallocationParams_t deallocationParams(DDS_Boolean deletePointers)
{
    DDS_TypeDeallocationParams_t params = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    params.delete_pointers = deletePointers;
    return params;
}

/* ---- Optional members --------------------------------------------------------------------------- */

DDS_KeyHashValue *newKeyHash()
{
    return static_cast<DDS_KeyHashValue *>(VOXOsapiHeap_calloc(1, sizeof(DDS_KeyHashValue)));
}

void freeKeyHash(DDS_KeyHashValue *&hash)
{
    VOXOsapiHeap_free(hash);
    hash = nullptr;
}

DDS_InstanceUpdateDataSeq *newList(const DDS_TypeAllocationParams_t &params)
{
    auto *list = static_cast<DDS_InstanceUpdateDataSeq *>(VOXOsapiHeap_calloc(1, sizeof(DDS_InstanceUpdateDataSeq)));
    if (list == nullptr) {
        return nullptr;
    }
    if (!DDS_InstanceUpdateDataSeq_initialize(list) ||
        !DDS_InstanceUpdateDataSeq_set_element_allocation_params(list, &params) ||
        !DDS_InstanceUpdateDataSeq_set_absolute_maximum(list, 0x7fffffff) ||
        !DDS_InstanceUpdateDataSeq_set_maximum(list, 0)) {
        DDS_InstanceUpdateDataSeq_finalize(list);
        VOXOsapiHeap_free(list);
        return nullptr;
    }
    return list;
}

void freeList(DDS_InstanceUpdateDataSeq *&list, const DDS_TypeDeallocationParams_t &params)
{
    if (list != nullptr) {
        DDS_InstanceUpdateDataSeq_set_element_deallocation_params(list, &params);
        DDS_InstanceUpdateDataSeq_finalize(list);
        VOXOsapiHeap_free(list);
        list = nullptr;
    }
}

DDS_InstanceUpdateDataSeq **listsOf(DDS_InstanceStateDataResponse *self, int i)
{
    return i == 0 ? &self->alive_instances : i == 1 ? &self->disposed_instances : &self->unregistered_instances;
}

DDS_InstanceUpdateDataSeq *const *listsOf(const DDS_InstanceStateDataResponse *self, int i)
{
    return i == 0 ? &self->alive_instances : i == 1 ? &self->disposed_instances : &self->unregistered_instances;
}

/* ---- Conversions to and from the core's views --------------------------------------------------- */

DAVEInstanceUpdate toCore(const DDS_InstanceUpdateData &u)
{
    DAVEInstanceUpdate out{};
    if (u.key_hash != nullptr) {
        out.hasKeyHash = VOX_TRUE;
        std::memcpy(out.keyHash, *u.key_hash, 16);
    }
    out.sec = u.last_update_timestamp.sec;
    out.frac = u.last_update_timestamp.frac;
    out.snHigh = u.update_sequence_number.high;
    out.snLow = u.update_sequence_number.low;
    return out;
}

bool fromCore(DDS_InstanceUpdateData *u, const DAVEInstanceUpdate &in)
{
    if (in.hasKeyHash) {
        if (u->key_hash == nullptr && (u->key_hash = newKeyHash()) == nullptr) {
            return false;
        }
        std::memcpy(*u->key_hash, in.keyHash, 16);
    } else if (u->key_hash != nullptr) {
        freeKeyHash(u->key_hash);
    }
    u->last_update_timestamp.sec = in.sec;
    u->last_update_timestamp.frac = in.frac;
    u->update_sequence_number.high = in.snHigh;
    u->update_sequence_number.low = in.snLow;
    return true;
}

/* The response as the core encodes it; `storage` holds the entries the view points to. */
bool toView(const DDS_InstanceStateDataResponse *sample, DAVEInstanceStateResponseView *view,
            std::vector<DAVEInstanceUpdate> storage[DAVE_INSTANCE_STATE_LIST_COUNT])
{
    std::memset(view, 0, sizeof(*view));
    try {
        for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
            DDS_InstanceUpdateDataSeq *list = *listsOf(sample, i);
            if (list == nullptr) {
                continue;
            }
            view->present[i] = VOX_TRUE;
            const DDS_Long n = DDS_InstanceUpdateDataSeq_get_length(list);
            storage[i].reserve(static_cast<std::size_t>(n));
            for (DDS_Long k = 0; k < n; ++k) {
                const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(list, k);
                if (u == nullptr) {
                    return false;
                }
                storage[i].push_back(toCore(*u));
            }
            view->count[i] = static_cast<uint32_t>(n);
            view->entries[i] = storage[i].data();
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::memcpy(view->writerGuid, sample->writer_guid.value, 16);
    std::memcpy(view->readerGuid, sample->reader_guid.value, 16);
    view->readerGroupOid = sample->reader_group_oid;
    view->completeSnapshot = sample->complete_snapshot ? VOX_TRUE : VOX_FALSE;
    return true;
}

bool fromView(DDS_InstanceStateDataResponse *sample, const DAVEInstanceStateResponseView &view)
{
    DDS_InstanceStateDataResponse_finalize_optional_members(sample, DDS_BOOLEAN_TRUE);
    const DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        if (!view.present[i]) {
            continue;
        }
        DDS_InstanceUpdateDataSeq *&list = *listsOf(sample, i);
        if ((list = newList(params)) == nullptr) {
            return false;
        }
        const auto n = static_cast<DDS_Long>(view.count[i]);
        if (n < 0 || !DDS_InstanceUpdateDataSeq_ensure_length(list, n, n)) {
            return false;
        }
        for (DDS_Long k = 0; k < n; ++k) {
            DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(list, k);
            if (u == nullptr || !fromCore(u, view.entries[i][k])) {
                return false;
            }
        }
    }
    std::memcpy(sample->writer_guid.value, view.writerGuid, 16);
    std::memcpy(sample->reader_guid.value, view.readerGuid, 16);
    sample->reader_group_oid = view.readerGroupOid;
    sample->complete_snapshot = view.completeSnapshot ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool encodeResponse(const DDS_InstanceStateDataResponse *sample, std::vector<uint8_t> *out)
{
    DAVEInstanceStateResponseView view;
    std::vector<DAVEInstanceUpdate> storage[DAVE_INSTANCE_STATE_LIST_COUNT];
    uint32_t length = 0;
    if (!toView(sample, &view, storage) || !DAVEInstanceStateResponse_encode(&view, nullptr, &length)) {
        return false;
    }
    try {
        out->resize(length);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return DAVEInstanceStateResponse_encode(&view, out->data(), &length) != VOX_FALSE;
}

bool decodeResponse(DDS_InstanceStateDataResponse *sample, const uint8_t *buffer, uint32_t length)
{
    uint32_t needed = 0;
    DAVEInstanceStateResponseView view{};
    if (!DAVEInstanceStateResponse_decode(buffer, length, &view, nullptr, 0, &needed)) {
        return false;
    }
    std::vector<DAVEInstanceUpdate> storage;
    try {
        storage.resize(needed);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return DAVEInstanceStateResponse_decode(buffer, length, &view, storage.data(), needed, &needed) &&
           fromView(sample, view);
}

/* ---- Printing ----------------------------------------------------------------------------------- */

void printHeader(const char *desc, DDS_UnsignedLong indent)
{
    VOXCdrType_printIndent(indent);
    if (desc != nullptr) {
        std::printf("%s:\n", desc);
    } else {
        std::printf("\n");
    }
}

/* ---- The response's type plug-in ---------------------------------------------------------------- */

void *attach(void *, const void *, VOXBoolean, void *, VOXCdrTypeCode *)
{
    // The plug-in keeps nothing per participant or endpoint: a non-NULL marker says attached.
    static int marker;
    return &marker;
}

void *attachEndpoint(void *pd, const DAVETypePluginEndpointInfo *, VOXBoolean, void *, void *)
{
    return pd;
}

void detach(void *) {}

void *createSample(void *)
{
    return DDS_InstanceStateDataResponsePluginSupport_create_data();
}

void deleteSample(void *, void *sample)
{
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(static_cast<DDS_InstanceStateDataResponse *>(sample));
}

VOXBoolean copySample(void *, void *dst, const void *src)
{
    return DDS_InstanceStateDataResponse_copy(static_cast<DDS_InstanceStateDataResponse *>(dst),
                                              static_cast<const DDS_InstanceStateDataResponse *>(src))
                   ? VOX_TRUE
                   : VOX_FALSE;
}

void finalizeOptional(void *, void *sample, VOXBoolean deletePointers)
{
    DDS_InstanceStateDataResponse_finalize_optional_members(static_cast<DDS_InstanceStateDataResponse *>(sample),
                                                            deletePointers ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
}

/* The core asks for an XCDR2 encapsulation or none; the type's encoding is XCDR2 (delimited). */
VOXBoolean serialize(void *, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t,
                     VOXBoolean serializeSample, void *)
{
    if (stream == nullptr || (serializeSample && sample == nullptr)) {
        return VOX_FALSE;
    }
    if (!serializeSample) {
        return encapsulate ? VOXXCdrStream_serializeCdrEncapsulation(stream, VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE, 0)
                           : VOX_TRUE;
    }
    std::vector<uint8_t> encoded;
    if (!encodeResponse(static_cast<const DDS_InstanceStateDataResponse *>(sample), &encoded)) {
        IS_LOG(VOX_CDR_LOG_SERIALIZE_FAILURE_s, "instance state response");
        return VOX_FALSE;
    }
    const std::size_t skip = encapsulate ? 0 : 4;
    return VOXCdrStream_serializeOctets(stream, encoded.data() + skip, static_cast<uint32_t>(encoded.size() - skip));
}

VOXBoolean deserialize(void *, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                       VOXBoolean deserializeSample, void *)
{
    if (sample == nullptr || *sample == nullptr || stream == nullptr) {
        return VOX_FALSE;
    }
    if (!deserializeSample) {
        return deencapsulate ? VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream) : VOX_TRUE;
    }
    const uint32_t remainder = VOXCdrStream_getRemainder(stream);
    std::vector<uint8_t> whole;
    try {
        whole.reserve(remainder + 4u);
        if (!deencapsulate) {
            // The header was read already: the body is decoded as the encapsulation said.
            whole = {0, static_cast<uint8_t>(stream->_encapsulationKind), 0, 0};
        }
        whole.insert(whole.end(), reinterpret_cast<const uint8_t *>(stream->_currentPosition),
                     reinterpret_cast<const uint8_t *>(stream->_currentPosition) + remainder);
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    if (!decodeResponse(static_cast<DDS_InstanceStateDataResponse *>(*sample), whole.data(),
                        static_cast<uint32_t>(whole.size()))) {
        IS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "instance state response");
        return VOX_FALSE;
    }
    stream->_currentPosition += remainder;
    return VOX_TRUE;
}

uint32_t maxSize(void *, VOXBoolean, uint16_t, uint32_t)
{
    return kUnboundedSize;
}

uint32_t minSize(void *, VOXBoolean include, uint16_t, uint32_t)
{
    // Three absent lists, two GUIDs, the group object id and the flag, behind the length word.
    return (include ? 4u : 0u) + 4u + 3u + 32u + 1u + 4u + 1u;
}

uint32_t sampleSize(void *, VOXBoolean include, uint16_t, uint32_t, const void *sample)
{
    if (sample == nullptr) {
        return 0;
    }
    DAVEInstanceStateResponseView view;
    std::vector<DAVEInstanceUpdate> storage[DAVE_INSTANCE_STATE_LIST_COUNT];
    uint32_t length = 0;
    if (!toView(static_cast<const DDS_InstanceStateDataResponse *>(sample), &view, storage) ||
        !DAVEInstanceStateResponse_encode(&view, nullptr, &length)) {
        return 0;
    }
    return include ? length : length - 4u;
}

int32_t noKey()
{
    return DAVE_TYPE_PLUGIN_NO_KEY;
}

/* Representation ids of the public buffer forms. */
bool requestRepresentation(DDS_Short representation)
{
    return representation == DDS_AUTO_DATA_REPRESENTATION || representation == DDS_XCDR_DATA_REPRESENTATION;
}

bool responseRepresentation(DDS_Short representation)
{
    return representation == DDS_AUTO_DATA_REPRESENTATION || representation == DDS_XCDR2_DATA_REPRESENTATION;
}

/* Copies the encoding into the caller's buffer as the buffer forms say. */
DDS_Boolean toBuffer(const std::vector<uint8_t> &encoded, char *buffer, DDS_UnsignedLong *length)
{
    if (buffer == nullptr) {
        *length = static_cast<DDS_UnsignedLong>(encoded.size());
        return DDS_BOOLEAN_TRUE;
    }
    if (*length < encoded.size()) {
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(buffer, encoded.data(), encoded.size());
    *length = static_cast<DDS_UnsignedLong>(encoded.size());
    return DDS_BOOLEAN_TRUE;
}

template <typename T, DDS_Boolean (*InitializeWithParams)(T *, const DDS_TypeAllocationParams_t *),
          void (*FinalizeWithParams)(T *, const DDS_TypeDeallocationParams_t *)>
T *createWithParams(const DDS_TypeAllocationParams_t *params)
{
    if (params == nullptr) {
        return nullptr;
    }
    if (!params->allocate_memory) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, VOX_CDR_LOG_TYPE_OBJECT_NOT_ASSIGNABLE_ss,
                         "alloc_params->allocate_memory", "false");
        return nullptr;
    }
    auto *sample = static_cast<T *>(VOXOsapiHeap_calloc(1, sizeof(T)));
    if (sample == nullptr) {
        return nullptr;
    }
    if (!InitializeWithParams(sample, params)) {
        const DDS_TypeDeallocationParams_t undo = deallocationParams(params->allocate_pointers);
        FinalizeWithParams(sample, &undo);
        VOXOsapiHeap_free(sample);
        return nullptr;
    }
    return sample;
}

}  // namespace

/* ---- Sequences ---------------------------------------------------------------------------------- */

DDS_SEQUENCE_DEFINE_GENERATED(DDS_InstanceStateRequestDataSeq, DDS_InstanceStateRequestData)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_InstanceUpdateDataSeq, DDS_InstanceUpdateData)
DDS_SEQUENCE_DEFINE_GENERATED(DDS_InstanceStateDataResponseSeq, DDS_InstanceStateDataResponse)

/* The family operations every type has the same way: the forms of initialize, finalize and the
 * plug-in support's create, destroy and copy over the type's _w_params and _copy. */
#define DDS_INSTANCE_STATE_COMMON(T)                                                                         \
    DDS_Boolean T##_initialize(T *self) { return T##_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE); } \
    DDS_Boolean T##_initialize_ex(T *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory)         \
    {                                                                                                        \
        const DDS_TypeAllocationParams_t params = allocationParams(allocate_pointers, allocate_memory);        \
        return T##_initialize_w_params(self, &params);                                                        \
    }                                                                                                        \
    void T##_finalize(T *self) { T##_finalize_ex(self, DDS_BOOLEAN_TRUE); }                                  \
    void T##_finalize_ex(T *self, DDS_Boolean delete_pointers)                                               \
    {                                                                                                        \
        const DDS_TypeDeallocationParams_t params = deallocationParams(delete_pointers);                      \
        T##_finalize_w_params(self, &params);                                                                 \
    }                                                                                                        \
    DDS_Boolean T##_finalize_w_return(T *self)                                                                \
    {                                                                                                        \
        T##_finalize(self);                                                                                  \
        return DDS_BOOLEAN_TRUE;                                                                             \
    }                                                                                                        \
    T *T##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params)                       \
    {                                                                                                        \
        return createWithParams<T, T##_initialize_w_params, T##_finalize_w_params>(params);                  \
    }                                                                                                        \
    T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers)                                        \
    {                                                                                                        \
        const DDS_TypeAllocationParams_t params = allocationParams(allocate_pointers, DDS_BOOLEAN_TRUE);       \
        return T##PluginSupport_create_data_w_params(&params);                                                \
    }                                                                                                        \
    T *T##PluginSupport_create_data(void) { return T##PluginSupport_create_data_ex(DDS_BOOLEAN_TRUE); }      \
    void T##PluginSupport_destroy_data_w_params(T *sample, const DDS_TypeDeallocationParams_t *params)       \
    {                                                                                                        \
        if (sample != nullptr) {                                                                             \
            T##_finalize_w_params(sample, params);                                                           \
            VOXOsapiHeap_free(sample);                                                                       \
        }                                                                                                    \
    }                                                                                                        \
    void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean delete_pointers)                            \
    {                                                                                                        \
        const DDS_TypeDeallocationParams_t params = deallocationParams(delete_pointers);                      \
        T##PluginSupport_destroy_data_w_params(sample, &params);                                              \
    }                                                                                                        \
    void T##PluginSupport_destroy_data(T *sample) { T##PluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_TRUE); } \
    DDS_Boolean T##PluginSupport_copy_data(T *dst, const T *src) { return T##_copy(dst, src); }              \
    DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const T *sample)   \
    {                                                                                                        \
        return T##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_AUTO_DATA_REPRESENTATION);    \
    }

extern "C" {

DDS_INSTANCE_STATE_COMMON(DDS_InstanceStateRequestData)
DDS_INSTANCE_STATE_COMMON(DDS_InstanceUpdateData)
DDS_INSTANCE_STATE_COMMON(DDS_InstanceStateDataResponse)

/* ---- Request data ------------------------------------------------------------------------------- */

DDS_Boolean DDS_InstanceStateRequestData_initialize_w_params(DDS_InstanceStateRequestData *self,
                                                             const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceStateRequestData_finalize_w_params(DDS_InstanceStateRequestData *,
                                                    const DDS_TypeDeallocationParams_t *)
{
}

void DDS_InstanceStateRequestData_finalize_optional_members(DDS_InstanceStateRequestData *, DDS_Boolean) {}

DDS_Boolean DDS_InstanceStateRequestData_copy(DDS_InstanceStateRequestData *dst,
                                              const DDS_InstanceStateRequestData *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *dst = *src;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceStateRequestDataPluginSupport_print_data(const DDS_InstanceStateRequestData *sample,
                                                          const char *desc, DDS_UnsignedLong indent)
{
    printHeader(desc, indent);
    if (sample == nullptr) {
        std::printf("NULL\n");
        return;
    }
    DDS_SequenceNumber_tPluginSupport_print_data(&sample->last_physical_sn, "last_physical_sn", indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->writer_guid, "writer_guid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->writer_group_oid, "writer_group_oid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->reader_group_oid, "reader_group_oid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->writer_session_id, "writer_session_id", indent + 1);
}

DDS_Boolean DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                         const DDS_InstanceStateRequestData *sample,
                                                                         DDS_Short representation)
{
    if (length == nullptr || sample == nullptr || !requestRepresentation(representation)) {
        return DDS_BOOLEAN_FALSE;
    }
    DAVEInstanceStateRequest request{};
    request.lastPhysicalSnHigh = sample->last_physical_sn.high;
    request.lastPhysicalSnLow = sample->last_physical_sn.low;
    DDS_GUID_copy_to_pres_guid(&sample->writer_guid, &request.writerGuid);
    request.writerGroupOid = sample->writer_group_oid;
    request.readerGroupOid = sample->reader_group_oid;
    request.writerSessionId = sample->writer_session_id;
    uint32_t size = *length;
    if (!DAVEInstanceStateRequest_encode(&request, reinterpret_cast<uint8_t *>(buffer), &size)) {
        return DDS_BOOLEAN_FALSE;
    }
    *length = size;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(DDS_InstanceStateRequestData *sample,
                                                                          const char *buffer,
                                                                          DDS_UnsignedLong length)
{
    DAVEInstanceStateRequest request{};
    if (sample == nullptr ||
        !DAVEInstanceStateRequest_decode(&request, reinterpret_cast<const uint8_t *>(buffer), length)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample->last_physical_sn.high = request.lastPhysicalSnHigh;
    sample->last_physical_sn.low = request.lastPhysicalSnLow;
    DDS_GUID_copy_from_pres_guid(&sample->writer_guid, &request.writerGuid);
    sample->writer_group_oid = request.writerGroupOid;
    sample->reader_group_oid = request.readerGroupOid;
    sample->writer_session_id = request.writerSessionId;
    return DDS_BOOLEAN_TRUE;
}

/* ---- Instance updates --------------------------------------------------------------------------- */

DDS_Boolean DDS_InstanceUpdateData_initialize_w_params(DDS_InstanceUpdateData *self,
                                                       const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!params->allocate_optional_members) {
        self->key_hash = nullptr;
    } else if (params->allocate_memory) {
        if ((self->key_hash = newKeyHash()) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    } else if (self->key_hash != nullptr) {
        std::memset(*self->key_hash, 0, sizeof(DDS_KeyHashValue));
    }
    std::memset(&self->last_update_timestamp, 0, sizeof(self->last_update_timestamp));
    std::memset(&self->update_sequence_number, 0, sizeof(self->update_sequence_number));
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceUpdateData_finalize_w_params(DDS_InstanceUpdateData *self,
                                              const DDS_TypeDeallocationParams_t *params)
{
    if (self != nullptr && params != nullptr && params->delete_optional_members) {
        freeKeyHash(self->key_hash);
    }
}

void DDS_InstanceUpdateData_finalize_optional_members(DDS_InstanceUpdateData *self, DDS_Boolean)
{
    if (self != nullptr) {
        freeKeyHash(self->key_hash);
    }
}

DDS_Boolean DDS_InstanceUpdateData_copy(DDS_InstanceUpdateData *dst, const DDS_InstanceUpdateData *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    if (src->key_hash != nullptr) {
        if (dst->key_hash == nullptr && (dst->key_hash = newKeyHash()) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        std::memcpy(*dst->key_hash, *src->key_hash, sizeof(DDS_KeyHashValue));
    } else {
        freeKeyHash(dst->key_hash);
    }
    dst->last_update_timestamp = src->last_update_timestamp;
    dst->update_sequence_number = src->update_sequence_number;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceUpdateDataPluginSupport_print_data(const DDS_InstanceUpdateData *sample, const char *desc,
                                                    DDS_UnsignedLong indent)
{
    printHeader(desc, indent);
    if (sample == nullptr) {
        std::printf("NULL\n");
        return;
    }
    if (sample->key_hash != nullptr) {
        VOXCdrType_printArray(*sample->key_hash, 16, 1, VOXCdrType_printOctet, "key_hash", indent + 1);
    } else {
        VOXCdrType_printIndent(indent + 1);
        std::printf("key_hash: NULL\n");
    }
    DDS_RTPSTime_tPluginSupport_print_data(&sample->last_update_timestamp, "last_update_timestamp", indent + 1);
    DDS_SequenceNumber_tPluginSupport_print_data(&sample->update_sequence_number, "update_sequence_number",
                                                 indent + 1);
}

DDS_Boolean DDS_InstanceUpdateDataPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                   const DDS_InstanceUpdateData *sample,
                                                                   DDS_Short representation)
{
    if (length == nullptr || sample == nullptr || !responseRepresentation(representation)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DAVEInstanceUpdate update = toCore(*sample);
    uint32_t size = *length;
    if (!DAVEInstanceUpdate_encode(&update, reinterpret_cast<uint8_t *>(buffer), &size)) {
        return DDS_BOOLEAN_FALSE;
    }
    *length = size;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_InstanceUpdateDataPlugin_deserialize_from_cdr_buffer(DDS_InstanceUpdateData *sample,
                                                                    const char *buffer, DDS_UnsignedLong length)
{
    DAVEInstanceUpdate update{};
    if (sample == nullptr ||
        !DAVEInstanceUpdate_decode(&update, reinterpret_cast<const uint8_t *>(buffer), length)) {
        return DDS_BOOLEAN_FALSE;
    }
    return fromCore(sample, update) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* ---- Responses ---------------------------------------------------------------------------------- */

DDS_Boolean DDS_InstanceStateDataResponse_initialize_w_params(DDS_InstanceStateDataResponse *self,
                                                              const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        DDS_InstanceUpdateDataSeq *&list = *listsOf(self, i);
        if (!params->allocate_optional_members) {
            list = nullptr;
        } else if (params->allocate_memory) {
            if ((list = newList(*params)) == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
        } else if (list != nullptr && !DDS_InstanceUpdateDataSeq_set_length(list, 0)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    std::memset(&self->writer_guid, 0, sizeof(self->writer_guid));
    std::memset(&self->reader_guid, 0, sizeof(self->reader_guid));
    self->reader_group_oid = 0;
    self->complete_snapshot = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceStateDataResponse_finalize_w_params(DDS_InstanceStateDataResponse *self,
                                                     const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr || !params->delete_optional_members) {
        return;
    }
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        freeList(*listsOf(self, i), *params);
    }
}

void DDS_InstanceStateDataResponse_finalize_optional_members(DDS_InstanceStateDataResponse *self,
                                                             DDS_Boolean delete_pointers)
{
    if (self == nullptr) {
        return;
    }
    DDS_TypeDeallocationParams_t params = {delete_pointers, DDS_BOOLEAN_TRUE};
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        freeList(*listsOf(self, i), params);
    }
}

DDS_Boolean DDS_InstanceStateDataResponse_copy(DDS_InstanceStateDataResponse *dst,
                                               const DDS_InstanceStateDataResponse *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_TypeDeallocationParams_t release = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        DDS_InstanceUpdateDataSeq *from = *listsOf(src, i);
        DDS_InstanceUpdateDataSeq *&to = *listsOf(dst, i);
        if (from == nullptr) {
            freeList(to, release);
            continue;
        }
        if (to == nullptr) {
            DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
            if ((to = newList(params)) == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        if (!DDS_InstanceUpdateDataSeq_copy(to, from)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    dst->writer_guid = src->writer_guid;
    dst->reader_guid = src->reader_guid;
    dst->reader_group_oid = src->reader_group_oid;
    dst->complete_snapshot = src->complete_snapshot;
    return DDS_BOOLEAN_TRUE;
}

void DDS_InstanceStateDataResponsePluginSupport_print_data(const DDS_InstanceStateDataResponse *sample,
                                                           const char *desc, DDS_UnsignedLong indent)
{
    static const char *const kNames[DAVE_INSTANCE_STATE_LIST_COUNT] = {"alive_instances", "disposed_instances",
                                                                       "unregistered_instances"};
    printHeader(desc, indent);
    if (sample == nullptr) {
        std::printf("NULL\n");
        return;
    }
    for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
        DDS_InstanceUpdateDataSeq *list = *listsOf(sample, i);
        if (list == nullptr) {
            VOXCdrType_printIndent(indent + 1);
            std::printf("%s: NULL\n", kNames[i]);
            continue;
        }
        printHeader(kNames[i], indent + 1);
        const DDS_Long n = DDS_InstanceUpdateDataSeq_get_length(list);
        for (DDS_Long k = 0; k < n; ++k) {
            DDS_InstanceUpdateDataPluginSupport_print_data(DDS_InstanceUpdateDataSeq_get_reference(list, k), nullptr,
                                                           indent + 2);
        }
    }
    DDS_GUID_tPluginSupport_print_data(&sample->writer_guid, "writer_guid", indent + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->reader_guid, "reader_guid", indent + 1);
    VOXCdrType_printUnsignedLong(&sample->reader_group_oid, "reader_group_oid", indent + 1);
    VOXCdrType_printBoolean(&sample->complete_snapshot, "complete_snapshot", indent + 1);
}

DDS_Boolean DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer_ex(
        char *buffer, DDS_UnsignedLong *length, const DDS_InstanceStateDataResponse *sample, DDS_Short representation)
{
    if (length == nullptr || sample == nullptr || !responseRepresentation(representation)) {
        return DDS_BOOLEAN_FALSE;
    }
    std::vector<uint8_t> encoded;
    return encodeResponse(sample, &encoded) ? toBuffer(encoded, buffer, length) : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(DDS_InstanceStateDataResponse *sample,
                                                                           const char *buffer,
                                                                           DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return decodeResponse(sample, reinterpret_cast<const uint8_t *>(buffer), length) ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

DAVETypePlugin *DDS_InstanceStateDataResponsePlugin_new(void)
{
    auto *plugin = static_cast<DAVETypePlugin *>(VOXOsapiHeap_calloc(1, sizeof(DAVETypePlugin)));
    if (plugin == nullptr) {
        IS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    plugin->onParticipantAttached = attach;
    plugin->onParticipantDetached = detach;
    plugin->onEndpointAttached = attachEndpoint;
    plugin->onEndpointDetached = detach;
    plugin->copySample = copySample;
    plugin->createSample = createSample;
    plugin->deleteSample = deleteSample;
    plugin->finalizeOptionalMembers = finalizeOptional;
    plugin->serialize = serialize;
    plugin->deserialize = deserialize;
    plugin->getSerializedSampleMaxSize = maxSize;
    plugin->getSerializedSampleMinSize = minSize;
    plugin->getSerializedSampleSize = sampleSize;
    plugin->getKeyKind = noKey;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = DDS_InstanceStateDataResponseTYPENAME;
    plugin->selfReference = plugin;
    return plugin;
}

void DDS_InstanceStateDataResponsePlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

}  // extern "C"
