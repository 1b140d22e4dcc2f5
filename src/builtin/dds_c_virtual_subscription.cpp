/* The virtual-subscription type: samples, sequence and a hand-written keyed type plug-in.
 *
 * Wire form: struct { @key BuiltinTopicKey key (four unsigned longs); string topic_name;
 * string name; long quorum; }, appendable, so XCDR2 puts a DHEADER before the members. The key
 * is 16 octets in its big-endian form, so the key hash is that form itself. */
#include "redevadi/builtin/dds_c_virtual_subscription.h"

#include <cstdio>
#include <cstring>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_type.h"
#include "builtin/dds_c_builtin_cdr.hpp"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/dave_type_plugin.h"
#include "dave/dave_types.h"
#include "osapi/osapi_heap.h"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_string.h"

using Sample = DDS_VirtualSubscriptionBuiltinTopicData;

namespace {

using redevadi::builtin::bodyStart;
using redevadi::builtin::isXcdr2;
using redevadi::builtin::stringEnd;
using redevadi::builtin::validId;

#define VS_LOG(TEMPLATE, ...) DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, TEMPLATE, __VA_ARGS__)

/* The largest size a plug-in reports: the core treats it as "no bound". */
constexpr uint32_t kUnboundedSize = 0x7ffffbffu;
/* Strings read from the wire: the length word counts the NUL. */
constexpr uint32_t kStringReadBound = 0x7fffffffu;
/* The key: four words. */
constexpr uint32_t kKeySize = 16;

VOXBoolean toVox(bool value)
{
    return value ? VOX_TRUE : VOX_FALSE;
}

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

/* Appendable in XCDR2: the plain XCDR2 identifiers become the delimited ones. */
uint16_t delimitedId(uint16_t id)
{
    if (id == VOX_CDR_ENCAPSULATION_ID_CDR2_BE || id == VOX_CDR_ENCAPSULATION_ID_CDR2_LE) {
        return static_cast<uint16_t>(id + 2);
    }
    return id;
}

/* Writes the whole sample, or only its key (keyOnly), after the optional header. */
bool serializeFields(const void *data, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                     VOXBoolean serializeSample, bool keyOnly)
{
    if (stream == nullptr) {
        return false;
    }
    const auto *sample = static_cast<const Sample *>(data);
    if (serializeSample) {
        if (sample == nullptr) {
            VS_LOG(VOX_LOG_ANY_s, "sample cannot be NULL");
            return false;
        }
        if (!keyOnly && (sample->topic_name == nullptr || sample->name == nullptr)) {
            VS_LOG(VOX_LOG_ANY_s, "string member cannot be NULL");
            return false;
        }
    }
    id = delimitedId(id);
    if (encapsulate && (!validId(id) || !VOXXCdrStream_serializeCdrEncapsulation(stream, id, 0))) {
        VS_LOG(VOX_CDR_LOG_SERIALIZE_FAILURE_s, "cdr encapsulation");
        return false;
    }
    if (!serializeSample) {
        return true;
    }
    char *dheader = nullptr;
    if (isXcdr2(stream->_encapsulationKind)) {
        dheader = VOXXCdrStream_serializeDHeader(stream);
        if (dheader == nullptr) {
            return false;
        }
    }
    for (DDS_UnsignedLong word : sample->key.value) {
        if (!VOXCdrStream_serializeUnsignedLong(stream, word)) {
            return false;
        }
    }
    if (!keyOnly) {
        if (!VOXCdrStream_serializeString(stream, sample->topic_name, kStringReadBound) ||
            !VOXCdrStream_serializeString(stream, sample->name, kStringReadBound) ||
            !VOXCdrStream_serializeLong(stream, sample->quorum)) {
            return false;
        }
    }
    return dheader == nullptr || VOXXCdrStream_serializeDHeaderLength(stream, dheader);
}

/* Reads the sample (or only its key) into `sample`. */
bool deserializeFields(void *data, VOXCdrStream *stream, VOXBoolean deencapsulate, VOXBoolean deserializeSample,
                       bool keyOnly)
{
    auto *sample = static_cast<Sample *>(data);
    if (stream == nullptr || sample == nullptr) {
        return false;
    }
    if (deencapsulate && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
        VS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "cdr encapsulation");
        return false;
    }
    if (!deserializeSample) {
        return true;
    }
    const bool delimited = isXcdr2(stream->_encapsulationKind);
    uint32_t bodyLength = 0;
    char *body = nullptr;
    VOXCdrStreamSavedBounds saved {};
    if (delimited && !VOXXCdrStream_deserializeDHeader(stream, nullptr, &bodyLength, &body, &saved)) {
        VS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "dheader");
        return false;
    }
    DDS_BuiltinTopicKey_t key {};
    for (DDS_UnsignedLong &word : key.value) {
        if (!VOXCdrStream_deserializeUnsignedLong(stream, &word)) {
            VS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "key");
            return false;
        }
    }
    sample->key = key;
    if (!keyOnly) {
        if (!VOXCdrStream_deserializeStringEx(stream, &sample->topic_name, kStringReadBound, VOX_TRUE) ||
            !VOXCdrStream_deserializeStringEx(stream, &sample->name, kStringReadBound, VOX_TRUE)) {
            VS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "string member");
            return false;
        }
        if (!VOXCdrStream_deserializeLong(stream, &sample->quorum)) {
            VS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "quorum");
            return false;
        }
    }
    if (delimited) {
        // Skip what a newer version of the type appended (or the rest, for a key read).
        VOXXCdrStream_restoreBounds(stream, &saved);
        stream->_currentPosition = body + bodyLength;
    }
    return true;
}

/* The plug-in keeps no state: the type is unbounded, so there is nothing to size pools by. The
 * attached records are a marker the core can tell from a failure (NULL). */
struct AttachedData {
    int unused;
};

void *attach()
{
    auto *data = static_cast<AttachedData *>(VOXOsapiHeap_calloc(1, sizeof(AttachedData)));
    if (data == nullptr) {
        VS_LOG(DDS_LOG_CREATE_FAILURE_s, "plugin data");
    }
    return data;
}

void *onParticipantAttached(void *, const void *, VOXBoolean, void *, VOXCdrTypeCode *)
{
    return attach();
}

void *onEndpointAttached(void *pd, const DAVETypePluginEndpointInfo *, VOXBoolean, void *, void *)
{
    return pd == nullptr ? nullptr : attach();
}

void detach(void *data)
{
    VOXOsapiHeap_free(data);
}

void *createSample(void *)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data();
}

void deleteSample(void *, void *sample)
{
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(static_cast<Sample *>(sample));
}

VOXBoolean copySample(void *, void *dst, const void *src)
{
    return toVox(DDS_VirtualSubscriptionBuiltinTopicData_copy(static_cast<Sample *>(dst),
                                                             static_cast<const Sample *>(src)));
}

template <bool KeyOnly>
VOXBoolean serializeSlot(void *, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                         VOXBoolean members, void *)
{
    return toVox(serializeFields(sample, stream, encapsulate, id, members, KeyOnly));
}

template <bool KeyOnly>
VOXBoolean deserializeSlot(void *, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                           VOXBoolean members, void *)
{
    return toVox(sample != nullptr && deserializeFields(*sample, stream, deencapsulate, members, KeyOnly));
}

VOXBoolean deserializeKeySample(void *, void *sample, VOXCdrStream *stream, VOXBoolean deencapsulate,
                                VOXBoolean members, void *)
{
    return toVox(deserializeFields(sample, stream, deencapsulate, members, true));
}

uint32_t maxSize(void *, VOXBoolean, uint16_t, uint32_t)
{
    return kUnboundedSize;
}

uint32_t minSize(void *, VOXBoolean include, uint16_t id, uint32_t c)
{
    uint32_t p = ((bodyStart(include, id, c) + 3u) & ~3u) + kKeySize;
    p = stringEnd(stringEnd(p, ""), "");
    return ((p + 3u) & ~3u) + 4u - c;
}

uint32_t sampleSize(void *, VOXBoolean include, uint16_t id, uint32_t c, const void *data)
{
    const auto *sample = static_cast<const Sample *>(data);
    if (sample == nullptr || sample->topic_name == nullptr || sample->name == nullptr) {
        return 0;
    }
    if (include && !validId(id)) {
        VS_LOG(VOX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, static_cast<int>(id));
        return 1;
    }
    uint32_t p = ((bodyStart(include, id, c) + 3u) & ~3u) + kKeySize;
    p = stringEnd(stringEnd(p, sample->topic_name), sample->name);
    return ((p + 3u) & ~3u) + 4u - c;
}

uint32_t keyMaxSize(void *, VOXBoolean include, uint16_t id, uint32_t c)
{
    return ((bodyStart(include, id, c) + 3u) & ~3u) + kKeySize - c;
}

int32_t keyKind()
{
    return DAVE_TYPE_PLUGIN_USER_KEY;
}

/* The key hash: the key's big-endian form, 16 octets, used as is. */
void keyHashOf(const DDS_BuiltinTopicKey_t &key, void *keyHash)
{
    auto *handle = static_cast<DAVEInstanceHandle *>(keyHash);
    for (int i = 0; i < 4; ++i) {
        const uint32_t w = key.value[i];
        handle->value[4 * i] = static_cast<uint8_t>(w >> 24);
        handle->value[4 * i + 1] = static_cast<uint8_t>(w >> 16);
        handle->value[4 * i + 2] = static_cast<uint8_t>(w >> 8);
        handle->value[4 * i + 3] = static_cast<uint8_t>(w);
    }
    handle->length = kKeySize;
}

VOXBoolean instanceToKeyHash(void *, void *keyHash, const void *sample, uint16_t)
{
    if (keyHash == nullptr || sample == nullptr) {
        return VOX_FALSE;
    }
    keyHashOf(static_cast<const Sample *>(sample)->key, keyHash);
    return VOX_TRUE;
}

VOXBoolean serializedSampleToKeyHash(void *, VOXCdrStream *stream, void *keyHash, VOXBoolean deencapsulate, void *)
{
    if (keyHash == nullptr) {
        return VOX_FALSE;
    }
    Sample holder {};
    if (!deserializeFields(&holder, stream, deencapsulate, VOX_TRUE, true)) {
        return VOX_FALSE;
    }
    keyHashOf(holder.key, keyHash);
    return VOX_TRUE;
}

void *getKey(void *, void **)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_key();
}

void returnKey(void *, void *key, void *)
{
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_key(static_cast<Sample *>(key));
}

VOXBoolean instanceToKey(void *ed, void *key, const void *sample)
{
    return toVox(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_instance_to_key(ed, static_cast<Sample *>(key),
                                                                               static_cast<const Sample *>(sample)));
}

VOXBoolean keyToInstance(void *ed, void *sample, const void *key)
{
    return toVox(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_key_to_instance(ed, static_cast<Sample *>(sample),
                                                                               static_cast<const Sample *>(key)));
}

Sample *allocateSample()
{
    return static_cast<Sample *>(VOXOsapiHeap_calloc(1, sizeof(Sample)));
}

/* Replaces *dst with a copy of src (NULL stays NULL); false when out of memory. */
bool copyString(char **dst, const char *src)
{
    if (src == nullptr) {
        DDS_String_free(*dst);
        *dst = nullptr;
        return true;
    }
    if (*dst != nullptr && std::strcmp(*dst, src) == 0) {
        return true;
    }
    char *copy = DDS_String_dup(src);
    if (copy == nullptr) {
        return false;
    }
    DDS_String_free(*dst);
    *dst = copy;
    return true;
}

}  // namespace

DDS_SEQUENCE_DEFINE_GENERATED(DDS_VirtualSubscriptionBuiltinTopicDataSeq, DDS_VirtualSubscriptionBuiltinTopicData)

extern "C" {

/* ---- Samples ------------------------------------------------------------------------------------ */

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(Sample *self,
                                                                        const DDS_TypeAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_BuiltinTopicKey_t_initialize(&self->key);
    self->quorum = 0;
    if (params->allocate_memory) {
        self->topic_name = DDS_String_dup("");
        if (self->topic_name == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        self->name = DDS_String_dup("");
        if (self->name == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        // Caller-provided storage: an existing string is emptied, none is made.
        if (self->topic_name != nullptr) {
            self->topic_name[0] = '\0';
        }
        if (self->name != nullptr) {
            self->name[0] = '\0';
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(Sample *self, DDS_Boolean allocate_pointers,
                                                                  DDS_Boolean allocate_memory)
{
    const DDS_TypeAllocationParams_t params = allocationParams(allocate_pointers, allocate_memory);
    return DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(self, &params);
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize(Sample *self)
{
    return DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

void DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(Sample *self, const DDS_TypeDeallocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return;
    }
    DDS_String_free(self->topic_name);
    self->topic_name = nullptr;
    DDS_String_free(self->name);
    self->name = nullptr;
}

void DDS_VirtualSubscriptionBuiltinTopicData_finalize_ex(Sample *self, DDS_Boolean delete_pointers)
{
    if (self == nullptr) {
        return;
    }
    const DDS_TypeDeallocationParams_t params = deallocationParams(delete_pointers);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(self, &params);
}

void DDS_VirtualSubscriptionBuiltinTopicData_finalize(Sample *self)
{
    DDS_VirtualSubscriptionBuiltinTopicData_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_return(Sample *self)
{
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(self);
    return DDS_BOOLEAN_TRUE;
}

void DDS_VirtualSubscriptionBuiltinTopicData_finalize_optional_members(Sample *, DDS_Boolean) {}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_copy(Sample *dst, const Sample *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    dst->key = src->key;
    if (!copyString(&dst->topic_name, src->topic_name) || !copyString(&dst->name, src->name)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->quorum = src->quorum;
    return DDS_BOOLEAN_TRUE;
}

/* ---- Plug-in support ---------------------------------------------------------------------------- */

Sample *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(
        const DDS_TypeAllocationParams_t *params)
{
    if (params == nullptr) {
        return nullptr;
    }
    Sample *sample = allocateSample();
    if (sample == nullptr) {
        return nullptr;
    }
    if (!DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(sample, params)) {
        const DDS_TypeDeallocationParams_t undo = {params->allocate_pointers, params->allocate_pointers};
        DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(sample, &undo);
        VOXOsapiHeap_free(sample);
        return nullptr;
    }
    return sample;
}

Sample *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_ex(DDS_Boolean allocate_pointers)
{
    const DDS_TypeAllocationParams_t params = allocationParams(allocate_pointers, DDS_BOOLEAN_TRUE);
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(&params);
}

Sample *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data(void)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
}

void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(
        Sample *sample, const DDS_TypeDeallocationParams_t *params)
{
    if (sample == nullptr) {
        return;
    }
    DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(sample, params);
    VOXOsapiHeap_free(sample);
}

void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(Sample *sample, DDS_Boolean delete_pointers)
{
    const DDS_TypeDeallocationParams_t params = deallocationParams(delete_pointers);
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(sample, &params);
}

void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(Sample *sample)
{
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_TRUE);
}

/* A key holder is a whole sample of which only the key counts. */
Sample *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_key(void)
{
    Sample *key = allocateSample();
    if (key != nullptr) {
        (void)DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(key, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    }
    return key;
}

void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_key(Sample *key)
{
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(key);
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_copy_data(Sample *dst, const Sample *src)
{
    return DDS_VirtualSubscriptionBuiltinTopicData_copy(dst, src);
}

void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(const Sample *sample, const char *desc,
                                                                     DDS_UnsignedLong indent)
{
    VOXCdrType_printIndent(indent);
    std::printf("%s:\n", desc != nullptr ? desc : "");
    if (sample == nullptr) {
        VOXCdrType_printIndent(indent + 1);
        std::printf("NULL\n");
        return;
    }
    DDS_BuiltinTopicKey_tPluginSupport_print_data(&sample->key, "key", indent + 1);
    VOXCdrType_printString(sample->topic_name, "topic_name", indent + 1);
    VOXCdrType_printString(sample->name, "name", indent + 1);
    VOXCdrType_printLong(&sample->quorum, "quorum", indent + 1);
}

/* ---- Plug-in -------------------------------------------------------------------------------------- */

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_instance_to_key(void *, Sample *dst, const Sample *src)
{
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->key = src->key;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_key_to_instance(void *, Sample *dst, const Sample *src)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataPlugin_instance_to_key(nullptr, dst, src);
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(char *buffer,
                                                                                     DDS_UnsignedLong *length,
                                                                                     const Sample *sample,
                                                                                     DDS_Short representation)
{
    if (length == nullptr || sample == nullptr) {
        VS_LOG(DDS_LOG_BAD_PARAMETER_s, length == nullptr ? "length" : "sample");
        return DDS_BOOLEAN_FALSE;
    }
    uint16_t id = VOX_CDR_ENCAPSULATION_ID_CDR_LE;
    if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
        id = VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE;
    } else if (representation != DDS_XCDR_DATA_REPRESENTATION && representation != DDS_AUTO_DATA_REPRESENTATION) {
        VS_LOG(DDS_LOG_BAD_PARAMETER_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    return redevadi::builtin::serializeToCdrBuffer(
                   DDS_SUBMODULE_MASK_BUILTIN, buffer, length, [&] { return sampleSize(nullptr, VOX_TRUE, id, 0, sample); },
                   [&](VOXCdrStream *stream) { return serializeFields(sample, stream, VOX_TRUE, id, VOX_TRUE, false); })
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer(char *buffer,
                                                                                  DDS_UnsignedLong *length,
                                                                                  const Sample *sample)
{
    return DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample,
                                                                                    DDS_AUTO_DATA_REPRESENTATION);
}

DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(Sample *sample,
                                                                                      const char *buffer,
                                                                                      DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr) {
        VS_LOG(DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "buffer");
        return DDS_BOOLEAN_FALSE;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    return deserializeFields(sample, &stream, VOX_TRUE, VOX_TRUE, false) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DAVETypePlugin *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new(void)
{
    auto *plugin = static_cast<DAVETypePlugin *>(VOXOsapiHeap_calloc(1, sizeof(DAVETypePlugin)));
    if (plugin == nullptr) {
        VS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    plugin->onParticipantAttached = onParticipantAttached;
    plugin->onParticipantDetached = detach;
    plugin->onEndpointAttached = onEndpointAttached;
    plugin->onEndpointDetached = detach;
    plugin->copySample = copySample;
    plugin->createSample = createSample;
    plugin->deleteSample = deleteSample;
    plugin->instanceToKeyHash = instanceToKeyHash;
    plugin->serializedSampleToKeyHash = serializedSampleToKeyHash;
    plugin->serialize = serializeSlot<false>;
    plugin->deserialize = deserializeSlot<false>;
    plugin->getSerializedSampleMaxSize = maxSize;
    plugin->getSerializedSampleMinSize = minSize;
    plugin->getSerializedSampleSize = sampleSize;
    plugin->getKeyKind = keyKind;
    plugin->getKey = getKey;
    plugin->returnKey = returnKey;
    plugin->getSerializedKeyMaxSize = keyMaxSize;
    plugin->instanceToKey = instanceToKey;
    plugin->keyToInstance = keyToInstance;
    plugin->serializeKey = serializeSlot<true>;
    plugin->deserializeKey = deserializeSlot<true>;
    plugin->deserializeKeySample = deserializeKeySample;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;
    plugin->selfReference = plugin;
    return plugin;
}

void DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

}  // extern "C"
