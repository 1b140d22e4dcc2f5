/* The type plug-in of dynamic types: the core's DAVETypePlugin table for one TypeCode, whose
 * samples are DDS_DynamicData handles. Every operation on a sample goes through the handle's
 * engine: creation with the support's memory settings, copy, serialization in the encapsulation
 * the core asks for (adjusted to the type's extensibility), sizes and key hashes. */
#include "redevadi/dyntype/dds_c_dynamic_data_type_support.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "cdr/cdr_stream.h"
#include "common/dds_log.h"
#include "common/dds_log_templates_dynamicdata.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_heap.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data_typecode.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "dyntype/dds_c_dynamic_data_type_support_impl.h"

const char *DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME = "@DynamicData";
const char *DDS_DYNAMIC_DATA2_PLUGIN_TYPE_NAME = "@DynamicData2";

const struct DDS_DynamicDataTypeProperty_t DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT = {
        {0, -1, 1024, 1, 1, DDS_BOOLEAN_FALSE}, {0, 0xffffffffu, -1, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE}};

namespace {

// Streams of this many octets or more are refused: the sample read from one is kept with a 4-octet
// header in front, and its length must stay a 32-bit value.
constexpr uint32_t kLargestStoredSize = 0xFFFFFFFCu;

// The core keeps the participant data's programs pointer at a fixed place; this plug-in runs no
// interpreter programs of its own there (the engine holds them), so the pointer stays NULL.
struct ParticipantData {
    DAVETypePluginDefaultParticipantData base;
    DDS_DynamicData2PluginSupport *support;
};

/* A reader's received samples come from here and go back here when the core frees them, keeping
 * their engines (type copy, interpreter programs, grown value memory) from one sample to the next.
 * The core makes samples on its receive threads and frees them on the application's: the lock is
 * a leaf held for a push or a pop. */
struct SamplePool {
    static constexpr std::size_t kLimit = 64;
    std::mutex lock;
    std::vector<DDS_DynamicData *> free;
};

struct EndpointData {
    DAVETypePluginDefaultEndpointData base;
    DDS_DynamicData2PluginSupport *support;
    int32_t endpointKind;
    SamplePool *pool;  // readers only
};

DDS_DynamicData2PluginSupport *supportOf(void *ed)
{
    return ed != nullptr ? static_cast<EndpointData *>(ed)->support : nullptr;
}

DDS_DynamicData2 *engineOf(const void *sample)
{
    return sample != nullptr ? DDS_DynamicData_get_engine(static_cast<DDS_DynamicData *>(const_cast<void *>(sample)))
                             : nullptr;
}

bool isXcdr2(uint16_t id)
{
    return id >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE && id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
}

// The encapsulation in the family and byte order of `id` that the type's extensibility asks for:
// a parameter list for mutable types, delimited XCDR2 for appendable ones.
uint16_t encapsulationFor(const DDS_TypeCode *type, uint16_t id)
{
    const uint16_t little = static_cast<uint16_t>(id & 1u);
    const DDS_ExtensibilityKind ext = DDS_TypeCode_extensibility_kind(type, nullptr);
    if (isXcdr2(id)) {
        return static_cast<uint16_t>((ext == DDS_MUTABLE_EXTENSIBILITY      ? VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE
                                      : ext == DDS_EXTENSIBLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE
                                                                            : VOX_CDR_ENCAPSULATION_ID_CDR2_BE) |
                                     little);
    }
    return static_cast<uint16_t>(
            (ext == DDS_MUTABLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE : VOX_CDR_ENCAPSULATION_ID_CDR_BE) |
            little);
}

// The sample's encoding (or with keyOnly its key's, as dispose and unregister carry it) with its
// 4-byte header, in the encapsulation the type asks for.
bool encode(DDS_DynamicData2PluginSupport *support, const void *sample, uint16_t id, std::vector<char> *out,
            bool keyOnly = false)
{
    DDS_DynamicData2 *engine = engineOf(sample);
    if (support == nullptr || engine == nullptr) {
        return false;
    }
    const uint16_t encapsulation = encapsulationFor(support->type, id);
    auto into = keyOnly ? &DDS_DynamicData2_to_key_cdr_bufferI : &DDS_DynamicData2_to_cdr_buffer_encapsulationI;
    DDS_UnsignedLong length = 0;
    if (into(engine, nullptr, &length, encapsulation) != DDS_RETCODE_OK || length < 4) {
        return false;
    }
    out->assign(length, 0);
    if (into(engine, out->data(), &length, encapsulation) != DDS_RETCODE_OK) {
        return false;
    }
    out->resize(length);
    return true;
}

// Puts the encoding into the stream: its header when asked, its body when asked.
VOXBoolean put(const std::vector<char> &bytes, VOXCdrStream *stream, VOXBoolean serializeEncapsulation,
               VOXBoolean serializeBody)
{
    const uint32_t from = serializeEncapsulation ? 0u : 4u;
    const uint32_t to = serializeBody ? static_cast<uint32_t>(bytes.size()) : 4u;
    if (to < from) {
        return VOX_TRUE;
    }
    if (!VOXCdrStream_serializeOctets(stream, bytes.data() + from, to - from)) {
        return VOX_FALSE;
    }
    if (serializeEncapsulation) {
        stream->_encapsulationKind = static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) |
                                                           static_cast<uint8_t>(bytes[1]));
        stream->_xcdrVersion = isXcdr2(stream->_encapsulationKind) ? 2 : 1;
    }
    return VOX_TRUE;
}

// ---- Slots ------------------------------------------------------------------------------------

void *onParticipantAttached(void *registrationData, const void *, VOXBoolean, void *, VOXCdrTypeCode *)
{
    if (registrationData == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "registration data");
        return nullptr;
    }
    auto *pd = new (std::nothrow) ParticipantData {};
    if (pd == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "participant data");
        return nullptr;
    }
    pd->support = static_cast<DDS_DynamicData2PluginSupport *>(registrationData);
    if (DDS_TypeCode_is_shmem_ref_transfer_mode(pd->support->type, nullptr)) {
        // No zero-copy transfer library is ever attached here: such a type travels serialized.
        DDSLog_warn(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s,
                    "registry record for metp library. Zero copy for DynamicData will not be enabled in this "
                    "participant.");
    }
    return pd;
}

void onParticipantDetached(void *pd)
{
    delete static_cast<ParticipantData *>(pd);
}

uint32_t maxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t);

void *onEndpointAttached(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean, void *, void *)
{
    if (pd == nullptr) {
        return nullptr;
    }
    auto *ed = new (std::nothrow) EndpointData {};
    if (ed == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "endpointData");
        return nullptr;
    }
    auto *participant = static_cast<ParticipantData *>(pd);
    ed->support = participant->support;
    ed->base.participantData = &participant->base;
    ed->base.typePlugin = info != nullptr ? info->typePlugin : nullptr;
    ed->endpointKind = info != nullptr ? info->endpointKind : 0;
    VOXXCdrProgramContext_initialize(&ed->base.programContext);
    ed->base.programContext.endpointData = &ed->base;
    // The largest sample without its header in classic CDR, as the core's endpoint data keeps it.
    ed->base.maxSerializedSampleSize = maxSize(ed, VOX_FALSE, VOX_CDR_ENCAPSULATION_ID_CDR_BE, 0);
    if (ed->endpointKind == DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER) {
        ed->pool = new (std::nothrow) SamplePool {};
        try {
            if (ed->pool != nullptr) {
                ed->pool->free.reserve(SamplePool::kLimit);  // no allocation while the lock is held
            }
        } catch (const std::bad_alloc &) {
            delete ed->pool;
            ed->pool = nullptr;
        }
        if (ed->pool == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "reader sample pool");
            delete ed;
            return nullptr;
        }
    }
    return ed;
}

void onEndpointDetached(void *ed)
{
    auto *endpoint = static_cast<EndpointData *>(ed);
    if (endpoint == nullptr) {
        return;
    }
    if (endpoint->pool != nullptr) {
        for (DDS_DynamicData *sample : endpoint->pool->free) {
            DDS_DynamicData2PluginSupport_delete_data(endpoint->support, sample);
        }
        delete endpoint->pool;
    }
    delete endpoint;
}

void *createSample(void *ed)
{
    auto *endpoint = static_cast<EndpointData *>(ed);
    if (endpoint != nullptr && endpoint->pool != nullptr) {
        std::lock_guard<std::mutex> guard(endpoint->pool->lock);
        if (!endpoint->pool->free.empty()) {
            DDS_DynamicData *sample = endpoint->pool->free.back();
            endpoint->pool->free.pop_back();
            return sample;
        }
    }
    DDS_DynamicData *sample = DDS_DynamicData2PluginSupport_create_data(supportOf(ed));
    if (sample != nullptr && endpoint != nullptr && endpoint->endpointKind == DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER) {
        // A reader lends its samples out: the application may read and change their values, not
        // replace the storage that the reader takes back.
        DDS_DynamicData2_set_reader_ownedI(DDS_DynamicData_get_engine(sample));
    }
    return sample;
}

/* Whether a sample can go back to its reader's pool: it holds values in its own memory (not a
 * caller's CDR buffer), and whatever CDR form the handle read last is dropped first, so that the
 * next use starts from the engine alone. */
bool reusable(DDS_DynamicData *sample)
{
    if (sample->impl == nullptr || DDS_DynamicData2_is_cdr(sample->impl)) {
        return false;
    }
    VOXOsapiHeap_freeBufferNotAligned(sample->buffer);
    sample->buffer = nullptr;
    sample->length = 0;
    return true;
}

void deleteSample(void *ed, void *sample)
{
    auto *endpoint = static_cast<EndpointData *>(ed);
    auto *data = static_cast<DDS_DynamicData *>(sample);
    if (endpoint != nullptr && endpoint->pool != nullptr && data != nullptr && reusable(data)) {
        std::lock_guard<std::mutex> guard(endpoint->pool->lock);
        if (endpoint->pool->free.size() < SamplePool::kLimit) {
            endpoint->pool->free.push_back(data);
            return;
        }
    }
    DDS_DynamicData2PluginSupport_delete_data(supportOf(ed), data);
}

// The destination may be a handle record without type (an element of an application's sequence
// read into by copy): it takes the source's type.
VOXBoolean copySample(void *, void *dst, const void *src)
{
    return dst != nullptr && src != nullptr &&
                           DDS_DynamicData_copyEx(static_cast<DDS_DynamicData *>(dst),
                                                  static_cast<const DDS_DynamicData *>(src))
                   ? VOX_TRUE
                   : VOX_FALSE;
}

VOXBoolean instanceToKeyHash(void *, void *keyHash, const void *sample, uint16_t encapsulationId)
{
    auto *handle = static_cast<DAVEInstanceHandle *>(keyHash);
    DDS_DynamicData2 *engine = engineOf(sample);
    if (handle == nullptr || engine == nullptr ||
        DDS_DynamicData2_compute_key_hash(engine, encapsulationId, handle->value) != DDS_RETCODE_OK) {
        return VOX_FALSE;
    }
    handle->length = 16;
    return VOX_TRUE;
}

VOXBoolean serialize(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean serializeEncapsulation,
                     uint16_t encapsulationId, VOXBoolean serializeSample, void *)
{
    if (stream == nullptr) {
        return VOX_FALSE;
    }
    if (!serializeSample) {
        // The header alone (or only the stream's encoding): no sample is needed.
        DDS_DynamicData2PluginSupport *support = supportOf(ed);
        const bool known = encapsulationId <= VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE ||
                           isXcdr2(encapsulationId);
        if (support == nullptr || !known) {
            return VOX_FALSE;
        }
        const uint16_t encapsulation = encapsulationFor(support->type, encapsulationId);
        return serializeEncapsulation ? VOXXCdrStream_serializeCdrEncapsulation(stream, encapsulation, 0)
                                      : VOXCdrStream_setEncapsulationKind(stream, encapsulation);
    }
    std::vector<char> bytes;
    if (!encode(supportOf(ed), sample, encapsulationId, &bytes)) {
        return VOX_FALSE;
    }
    return put(bytes, stream, serializeEncapsulation, serializeSample);
}

// Whether the core asks for a sample of the endpoint (a reader's come from its pool) rather than
// handing one: no sample, the invalid sample 1, or the stream's own buffer in its place.
bool wantsEndpointSample(const void *sample, const VOXCdrStream *stream)
{
    return sample == nullptr || sample == reinterpret_cast<const void *>(1) ||
           (stream != nullptr && stream->_buffer != nullptr && sample == stream->_buffer);
}

// Reads the rest of the stream as one sample. Without a header in the stream, the stream's
// encapsulation in force is put in front of the body.
VOXBoolean deserialize(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream,
                       VOXBoolean deserializeEncapsulation, VOXBoolean deserializeSample, void *)
{
    if (stream == nullptr || stream->_currentPosition == nullptr) {
        return VOX_FALSE;
    }
    const uint32_t remainder = VOXCdrStream_getRemainder(stream);
    if (remainder >= kLargestStoredSize) {
        // Its stored form (with a header in front) would not fit a 32-bit length.
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "serialized stream buffer too big");
        if (sample != nullptr) {
            *sample = nullptr;
        }
        return VOX_FALSE;
    }
    if (!deserializeSample) {
        // Only the header was asked for: no sample is handed back.
        if (sample != nullptr) {
            *sample = nullptr;
        }
        return deserializeEncapsulation ? VOXCdrStream_skipOctets(stream, 4) : VOX_TRUE;
    }
    if (sample == nullptr) {
        return VOX_FALSE;
    }
    bool created = false;
    if (wantsEndpointSample(*sample, stream)) {
        *sample = createSample(ed);
        created = true;
    }
    DDS_DynamicData2 *engine = engineOf(*sample);
    DDS_DynamicData2PluginSupport *support = supportOf(ed);
    // A reader's sample of a type that keeps received samples serialized holds its bytes in CDR
    // form; others are decoded into their engine.
    auto *endpoint = static_cast<EndpointData *>(ed);
    const bool keepCdr = endpoint != nullptr && endpoint->endpointKind == DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER &&
                         support != nullptr && support->property.serialization.store_cdr_samples;
    auto fill = [&](const char *bytes, DDS_UnsignedLong length) {
        return keepCdr ? DDS_DynamicData_hold_cdr_bufferI(static_cast<DDS_DynamicData *>(*sample), bytes, length)
                       : DDS_DynamicData2_from_received_cdr_bufferI(engine, bytes, length);
    };
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    if (engine != nullptr) {
        if (deserializeEncapsulation) {
            rc = fill(stream->_currentPosition, remainder);
        } else {
            std::vector<char> bytes(remainder + 4u, 0);
            bytes[0] = static_cast<char>(stream->_encapsulationKind >> 8);
            bytes[1] = static_cast<char>(stream->_encapsulationKind & 0xFF);
            if (remainder != 0) {
                std::memcpy(bytes.data() + 4, stream->_currentPosition, remainder);
            }
            rc = fill(bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size()));
        }
    }
    if (rc != DDS_RETCODE_OK) {
        if (created) {
            deleteSample(ed, *sample);
            *sample = nullptr;
        }
        return VOX_FALSE;
    }
    stream->_currentPosition += remainder;
    return VOX_TRUE;
}

// The key hash of a serialized sample: the sample is read into a sample of the endpoint (one of
// a reader's pool), hashed in the encapsulation it came in, and given back.
VOXBoolean serializedSampleToKeyHash(void *ed, VOXCdrStream *stream, void *keyHash,
                                     VOXBoolean deserializeEncapsulation, void *)
{
    if (stream == nullptr || stream->_currentPosition == nullptr || keyHash == nullptr) {
        return VOX_FALSE;
    }
    uint16_t id = stream->_encapsulationKind;
    if (deserializeEncapsulation) {
        if (VOXCdrStream_getRemainder(stream) < 4) {
            return VOX_FALSE;
        }
        id = static_cast<uint16_t>((static_cast<uint8_t>(stream->_currentPosition[0]) << 8) |
                                   static_cast<uint8_t>(stream->_currentPosition[1]));
    }
    void *sample = reinterpret_cast<void *>(1);
    VOXBoolean drop = VOX_FALSE;
    if (!deserialize(ed, &sample, &drop, stream, deserializeEncapsulation, VOX_TRUE, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "sample");
        return VOX_FALSE;
    }
    const VOXBoolean hashed = instanceToKeyHash(ed, keyHash, sample, id);
    if (!hashed) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "error generating keyhash");
    }
    deleteSample(ed, sample);
    return hashed;
}

uint32_t sampleSize(void *ed, VOXBoolean include, uint16_t id, uint32_t, const void *sample)
{
    DDS_DynamicData2PluginSupport *support = supportOf(ed);
    DDS_DynamicData2 *engine = engineOf(sample);
    if (support == nullptr || engine == nullptr) {
        return 0;
    }
    return DDS_DynamicData2_get_serialized_size(engine, include, encapsulationFor(support->type, id));
}

uint32_t maxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t)
{
    DDS_DynamicData2PluginSupport *support = supportOf(ed);
    DDS_DynamicData2 *engine = support != nullptr ? DDS_DynamicData_get_engine(support->prototype) : nullptr;
    DDS_UnsignedLong size = 0;
    if (engine == nullptr || DDS_DynamicData2_get_serialized_sample_max_size(
                                     engine, &size, include, encapsulationFor(support->type, id)) != DDS_RETCODE_OK) {
        return 0;
    }
    return size;
}

// The bound of the key alone (the whole sample for a type without key members), in the
// encapsulation the type asks for; 0x7ffffbff when a key member is unbounded.
uint32_t keyMaxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t)
{
    DDS_DynamicData2PluginSupport *support = supportOf(ed);
    if (support == nullptr) {
        return 0;
    }
    return DDS_TypeCode_get_cdr_serialized_sample_sizes(support->type, VOX_XCDR_PROGRAM_GET_MAX_SIZE, DDS_BOOLEAN_TRUE,
                                                          include, encapsulationFor(support->type, id), 0, nullptr);
}

// The smallest encoding of any sample of the type (empty strings and sequences, absent optional
// members, a union's discriminator selecting no member), in the encapsulation the type asks for.
uint32_t minSize(void *ed, VOXBoolean include, uint16_t id, uint32_t alignment)
{
    DDS_DynamicData2PluginSupport *support = supportOf(ed);
    if (support == nullptr) {
        return 0;
    }
    return DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(support->type, include,
                                                            encapsulationFor(support->type, id), alignment);
}

int32_t keyedKind()
{
    return DAVE_TYPE_PLUGIN_USER_KEY;
}

int32_t unkeyedKind()
{
    return DAVE_TYPE_PLUGIN_NO_KEY;
}

// A key holder is a whole sample of the type.
void *getKey(void *ed, void **)
{
    return createSample(ed);
}

void returnKey(void *ed, void *key, void *)
{
    deleteSample(ed, key);
}

VOXBoolean instanceToKey(void *ed, void *key, const void *sample)
{
    return copySample(ed, key, sample);
}

VOXBoolean keyToInstance(void *ed, void *sample, const void *key)
{
    return copySample(ed, sample, key);
}

// Keys travel alone in the writer's encoding (what dispose and unregister carry): the key members,
// in XCDR2 with the DHEADERs and member headers of appendable and mutable types.
VOXBoolean serializeKey(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                        VOXBoolean serializeKeyMembers, void *)
{
    std::vector<char> bytes;
    if (stream == nullptr || !encode(supportOf(ed), sample, id, &bytes, true)) {
        return VOX_FALSE;
    }
    return put(bytes, stream, encapsulate, serializeKeyMembers);
}

// Reads the rest of the stream as a key into `sample`: its key members take the key's values, the
// others their initial values. Without a header in the stream, the stream's
// encapsulation in force is put in front of the body.
VOXBoolean deserializeKeySample(void *, void *sample, VOXCdrStream *stream, VOXBoolean deencapsulate,
                                VOXBoolean deserializeKeyMembers, void *)
{
    if (stream == nullptr || stream->_currentPosition == nullptr) {
        return VOX_FALSE;
    }
    if (!deserializeKeyMembers) {
        return deencapsulate ? VOXCdrStream_skipOctets(stream, 4) : VOX_TRUE;
    }
    DDS_DynamicData2 *engine = engineOf(sample);
    if (engine == nullptr) {
        return VOX_FALSE;
    }
    const uint32_t remainder = VOXCdrStream_getRemainder(stream);
    if (remainder >= kLargestStoredSize) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "serialized stream buffer too big");
        return VOX_FALSE;
    }
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    if (deencapsulate) {
        rc = DDS_DynamicData2_from_key_cdr_bufferI(engine, stream->_currentPosition, remainder);
    } else {
        std::vector<char> bytes(remainder + 4u, 0);
        bytes[0] = static_cast<char>(stream->_encapsulationKind >> 8);
        bytes[1] = static_cast<char>(stream->_encapsulationKind & 0xFF);
        if (remainder != 0) {
            std::memcpy(bytes.data() + 4, stream->_currentPosition, remainder);
        }
        rc = DDS_DynamicData2_from_key_cdr_bufferI(engine, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size()));
    }
    if (rc != DDS_RETCODE_OK) {
        return VOX_FALSE;
    }
    stream->_currentPosition += remainder;
    return VOX_TRUE;
}

VOXBoolean deserializeKey(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                          VOXBoolean deserializeKeyMembers, void *qos)
{
    if (!deserializeKeyMembers) {
        // Only the header, if asked for: no key sample is made.
        return deserializeKeySample(ed, nullptr, stream, deencapsulate, VOX_FALSE, qos);
    }
    if (sample == nullptr) {
        return VOX_FALSE;
    }
    bool created = false;
    if (wantsEndpointSample(*sample, stream)) {
        *sample = createSample(ed);
        created = true;
    }
    if (deserializeKeySample(ed, *sample, stream, deencapsulate, deserializeKeyMembers, qos)) {
        return VOX_TRUE;
    }
    if (created) {
        deleteSample(ed, *sample);
        *sample = nullptr;
    }
    return VOX_FALSE;
}

}  // namespace

void DDS_DynamicData2TypePlugin_return_sample(void *endpoint_data, void *sample, void *)
{
    if (sample != nullptr) {
        deleteSample(endpoint_data, sample);
    }
}

const char *DDS_DynamicData2TypePlugin_get_sample_cdr_buffer(void *, const void *sample, DDS_UnsignedLong *length)
{
    DDS_DynamicData2 *engine = engineOf(sample);
    if (engine == nullptr || !DDS_DynamicData2_is_cdr(engine)) {
        return nullptr;
    }
    return DDS_DynamicData2_get_cdr_buffer(engine, length);
}

int DDS_DynamicData2TypePlugin_deserialize_key_sample(void *endpoint_data, void *sample, VOXCdrStream *stream,
                                                      int deserialize_encapsulation, int deserialize_key,
                                                      void *settings)
{
    return deserializeKeySample(endpoint_data, sample, stream, deserialize_encapsulation, deserialize_key, settings);
}

int DDS_DynamicData2TypePlugin_deserialize_key(void *endpoint_data, void **sample, int *drop_sample,
                                               VOXCdrStream *stream, int deserialize_encapsulation,
                                               int deserialize_key, void *settings)
{
    return deserializeKey(endpoint_data, sample, drop_sample, stream, deserialize_encapsulation, deserialize_key,
                          settings);
}

struct DAVETypePlugin *DDS_DynamicData2TypePlugin_new(const char *, DDS_DynamicData2PluginSupport *support)
{
    if (support == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "support");
        return nullptr;
    }
    auto *plugin = new (std::nothrow) DAVETypePlugin {};
    if (plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "type plug-in");
        return nullptr;
    }
    plugin->onParticipantAttached = &onParticipantAttached;
    plugin->onParticipantDetached = &onParticipantDetached;
    plugin->onEndpointAttached = &onEndpointAttached;
    plugin->onEndpointDetached = &onEndpointDetached;
    plugin->copySample = &copySample;
    plugin->createSample = &createSample;
    plugin->deleteSample = &deleteSample;
    plugin->instanceToKeyHash = &instanceToKeyHash;
    plugin->serializedSampleToKeyHash = &serializedSampleToKeyHash;
    plugin->serialize = &serialize;
    plugin->deserialize = &deserialize;
    plugin->getSerializedSampleMaxSize = &maxSize;
    plugin->getSerializedSampleMinSize = &minSize;
    plugin->getSerializedSampleSize = &sampleSize;
    plugin->getKeyKind = support->keyed ? &keyedKind : &unkeyedKind;
    plugin->getKey = &getKey;
    plugin->returnKey = &returnKey;
    plugin->getSerializedKeyMaxSize = &keyMaxSize;
    plugin->instanceToKey = &instanceToKey;
    plugin->keyToInstance = &keyToInstance;
    plugin->serializeKey = &serializeKey;
    plugin->returnSample = &DDS_DynamicData2TypePlugin_return_sample;
    plugin->getSampleCdrBuffer = reinterpret_cast<void *>(&DDS_DynamicData2TypePlugin_get_sample_cdr_buffer);
    plugin->deserializeKey = &DDS_DynamicData2TypePlugin_deserialize_key;
    plugin->deserializeKeySample = &DDS_DynamicData2TypePlugin_deserialize_key_sample;
    plugin->typeCode = support->type;
    plugin->optimizedTypeCode = support->type;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_DYNAMIC_DATA;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME;
    plugin->selfReference = support->property.serialization.store_cdr_samples ? plugin : nullptr;
    plugin->zeroCopyTransfer = support->zeroCopyEnabled;
    return plugin;
}

void DDS_DynamicData2TypePlugin_delete(struct DAVETypePlugin *plugin)
{
    delete plugin;
}

/* ---- Registration data ------------------------------------------------------------------------ */

DDS_DynamicData2PluginSupport *DDS_DynamicData2PluginSupport_new(const DDS_TypeCode *type,
                                                                 const struct DDS_DynamicDataTypeProperty_t *property)
{
    if (type == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, type == nullptr ? "type" : "property");
        return nullptr;
    }
    auto *self = new (std::nothrow) DDS_DynamicData2PluginSupport {};
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "DynamicData2PluginSupport");
        return nullptr;
    }
    self->property = *property;
    // A private copy: the registration data outlives nothing the caller may delete.
    self->type = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), type, nullptr);
    self->prototype = self->type != nullptr ? DDS_DynamicData_new(self->type, &self->property.data) : nullptr;
    if (self->prototype == nullptr || DDS_DynamicData_get_engine(self->prototype) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "DynamicData2PluginSupport");
        DDS_DynamicData2PluginSupport_delete(self);
        return nullptr;
    }
    // Samples of a topic serialize: a top-level sequence or array holds values but is no sample.
    const DDS_TCKind kind = DDS_DynamicData2_get_type_kind(DDS_DynamicData_get_engine(self->prototype));
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SERIALIZATION_OPERATION_NOT_SUPPORTED_s,
                         kind == DDS_TK_SEQUENCE ? "DDS_TK_SEQUENCE" : "DDS_TK_ARRAY");
        DDS_DynamicData2PluginSupport_delete(self);
        return nullptr;
    }
    // The plug-in hands this type code to content filters: its samples are handles.
    if (!DDS_DynamicData_mark_handle_typeI(self->type)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "DynamicData2PluginSupport");
        DDS_DynamicData2PluginSupport_delete(self);
        return nullptr;
    }
    self->marked = DDS_BOOLEAN_TRUE;
    self->keyed = DDS_TypeCode_is_type_keyed(self->type);
    if (DDS_TypeCode_is_shmem_ref_transfer_mode(type, nullptr) &&
        DDS_TypeCode_is_flat_data_language_binding(type, nullptr)) {
        self->zeroCopyEnabled = 1;
    } else if (DDS_TypeCode_is_shmem_ref_transfer_mode(type, nullptr)) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_ZERO_COPY_FLAT_DATA_SUPPORT_s,
                    DDS_TypeCode_name(type, nullptr));
    }
    DDS_UnsignedLong max = 0;
    if (DDS_DynamicData2_get_serialized_sample_max_size(DDS_DynamicData_get_engine(self->prototype), &max,
                                                        DDS_BOOLEAN_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR2_LE) ==
        DDS_RETCODE_OK) {
        self->maxSerializedSize = max;
    }
    return self;
}

void DDS_DynamicData2PluginSupport_delete(DDS_DynamicData2PluginSupport *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->prototype != nullptr) {
        DDS_DynamicData_delete(self->prototype);
    }
    if (self->marked) {
        DDS_DynamicData_unmark_handle_typeI(self->type);
    }
    if (self->type != nullptr) {
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->type, nullptr);
    }
    delete self;
}

const DDS_TypeCode *DDS_DynamicData2PluginSupport_get_data_type(const DDS_DynamicData2PluginSupport *self)
{
    return self != nullptr ? self->type : nullptr;
}

const char *DDS_DynamicData2PluginSupport_get_type_name(const DDS_DynamicData2PluginSupport *self)
{
    return self != nullptr ? DDS_TypeCode_name(self->type, nullptr) : nullptr;
}

DDS_Boolean DDS_DynamicData2PluginSupport_is_keyed(const DDS_DynamicData2PluginSupport *self)
{
    return self != nullptr ? self->keyed : DDS_BOOLEAN_FALSE;
}

DDS_DynamicData *DDS_DynamicData2PluginSupport_create_data(const DDS_DynamicData2PluginSupport *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    DDS_DynamicData *data = DDS_DynamicData_new(self->type, &self->property.data);
    if (data == nullptr || DDS_DynamicData_get_engine(data) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_CREATE_FAILURE_s, "DynamicData object");
        DDS_DynamicData_delete(data);
        return nullptr;
    }
    return data;
}

void DDS_DynamicData2PluginSupport_delete_data(const DDS_DynamicData2PluginSupport *, DDS_DynamicData *sample)
{
    if (sample != nullptr) {
        DDS_DynamicData_delete(sample);
    }
}
