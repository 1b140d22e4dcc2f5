/* The builtin octets and keyed octets types: samples, sequences, TypeCodes and hand-written type
 * plug-ins.
 *
 * The plug-ins serialize straight from the sample and deserialize straight into it (no
 * interpreter, no intermediate copy): the value is one block copy each way, which is what makes
 * these types the cheap way to move opaque payloads. Every sample the library fills holds exactly
 * `length` octets; a read or a copy of another length replaces the storage (allocating first, so a
 * failure leaves the sample as it was), one of the same length reuses it. */
#include "redevadi/builtin/dds_c_builtin_octets.h"
#include "builtin/dds_c_builtin_octets_buffer.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_stream_steps.hpp"
#include "cdr/cdr_type.h"
#include "builtin/dds_c_builtin_cdr.hpp"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/type/dave_type_plugin.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

namespace {

using redevadi::builtin::bodyStart;
using redevadi::builtin::isXcdr2;
using redevadi::builtin::stringEnd;
using redevadi::builtin::validId;

#define OCTETS_LOG(TEMPLATE, ...) DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, TEMPLATE, __VA_ARGS__)

/* The largest size a plug-in reports: the core treats it as "no bound". */
constexpr uint32_t kUnboundedSize = 0x7ffffbffu;

VOXBoolean toVox(bool value)
{
    return value ? VOX_TRUE : VOX_FALSE;
}

// ---- TypeCodes ------------------------------------------------------------------------------------

struct OctetsTypeCode {
    const char *name;
    bool keyed;
    DDS_TypeCode *typeCode;
    DDS_TypeCodeFactory *maker;
};

OctetsTypeCode g_octetsTc {DDS_OctetsTYPENAME, false, nullptr, nullptr};
OctetsTypeCode g_keyedOctetsTc {DDS_KeyedOctetsTYPENAME, true, nullptr, nullptr};
std::mutex g_tcMutex;

/* struct name { [@key string key;] sequence<octet> value; }, appendable, both unbounded. */
void makeTypeCode(OctetsTypeCode *type)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        return;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    // Both members carry the type code's "no bound" (their type object says 0).
    DDS_TypeCode *octets =
            DDS_TypeCodeFactory_create_sequence_tc(factory, DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED, &DDS_g_tc_octet, &ex);
    DDS_TypeCode *text =
            type->keyed ? DDS_TypeCodeFactory_create_string_tc(factory, DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED, &ex)
                        : nullptr;
    DDS_TypeCode *tc =
            DDS_TypeCodeFactory_create_struct_tc_ex(factory, type->name, DDS_EXTENSIBLE_EXTENSIBILITY, &none, &ex);
    bool ok = octets != nullptr && tc != nullptr && (!type->keyed || text != nullptr) && ex == DDS_EXCEPTION_NONE;
    DDS_Long id = 0;
    if (ok && type->keyed) {
        DDS_TypeCode_add_member(tc, "key", id++, text, DDS_TYPECODE_MEMBER_KEY, &ex);
        ok = ex == DDS_EXCEPTION_NONE;
    }
    if (ok) {
        DDS_TypeCode_add_member(tc, "value", id, octets, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        ok = ex == DDS_EXCEPTION_NONE;
    }
    for (DDS_TypeCode *member : {octets, text}) {
        if (member != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, member, nullptr);
        }
    }
    if (!ok) {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
        }
        OCTETS_LOG(DDS_LOG_CREATE_FAILURE_s, "type code");
        return;
    }
    type->typeCode = tc;
    type->maker = factory;
}

DDS_TypeCode *typeCodeOf(OctetsTypeCode *type)
{
    std::lock_guard<std::mutex> lock(g_tcMutex);
    if (type->typeCode == nullptr) {
        makeTypeCode(type);
    }
    return type->typeCode;
}

// ---- Value storage --------------------------------------------------------------------------------

/* Makes *value hold `length` octets: kept when it already holds that many (`current`), else a new
 * block replaces it (allocated first: on failure *value is untouched and false is returned). */
bool fitValue(unsigned char **value, DDS_Long current, DDS_Long length)
{
    if (length <= 0) {
        return true;
    }
    if (*value != nullptr && current == length) {
        return true;
    }
    auto *block = static_cast<unsigned char *>(VOXOsapiHeap_malloc(static_cast<size_t>(length)));
    if (block == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
        return false;
    }
    VOXOsapiHeap_free(*value);
    *value = block;
    return true;
}

bool valueValid(DDS_Long length, const unsigned char *value)
{
    if (length < 0) {
        OCTETS_LOG(VOX_LOG_ANY_s, "length cannot be smaller than zero");
        return false;
    }
    if (value == nullptr && length != 0) {
        OCTETS_LOG(VOX_LOG_ANY_s, "value can be NULL only when length is zero");
        return false;
    }
    return true;
}

/* Copies length and octets (the sample fields given by pointer) with storage fitted to the source. */
bool copyValue(DDS_Long *dstLength, unsigned char **dstValue, DDS_Long srcLength, const unsigned char *srcValue)
{
    if (!fitValue(dstValue, *dstLength, srcLength)) {
        return false;
    }
    if (srcLength > 0) {
        std::memcpy(*dstValue, srcValue, static_cast<size_t>(srcLength));
    }
    *dstLength = srcLength;
    return true;
}

// ---- The two types seen alike ---------------------------------------------------------------------

/* Pointers to a sample's members; `key` is NULL for the unkeyed type. */
struct Fields {
    char **key;
    DDS_Long *length;
    unsigned char **value;
};

Fields fieldsOf(bool keyed, void *sample)
{
    if (keyed) {
        auto *s = static_cast<DDS_KeyedOctets *>(sample);
        return Fields {&s->key, &s->length, &s->value};
    }
    auto *s = static_cast<DDS_Octets *>(sample);
    return Fields {nullptr, &s->length, &s->value};
}

/* Gives a copy's destination the storage the record copies need and do not make themselves: a key
 * when it has none, and room for the source's octets when it has no value. */
bool prepareCopy(const Fields &dst, DDS_Long srcLength)
{
    if (dst.key != nullptr && *dst.key == nullptr) {
        *dst.key = DDS_String_dup("");
        if (*dst.key == nullptr) {
            OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample key");
            return false;
        }
    }
    return *dst.value != nullptr || fitValue(dst.value, 0, srcLength);
}

Fields fieldsOf(bool keyed, const void *sample)
{
    return fieldsOf(keyed, const_cast<void *>(sample));
}

/* The participant data and the endpoint data of both plug-ins: the type, the participant's
 * bounds of the builtin types and, for an endpoint, its own bounds (unbounded in participant
 * data). */
struct AttachedData {
    bool keyed;
    DAVETypePluginDefaultParticipantBuiltinTypeConfigData participant;
    DAVETypePluginDefaultEndpointBuiltinTypeConfigData endpoint;
};

bool keyedOf(void *ed)
{
    return ed != nullptr && static_cast<AttachedData *>(ed)->keyed;
}

/* The largest value (octets) and key (characters with the NUL) an endpoint's samples may hold. */
struct Bounds {
    int32_t value = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    int32_t key = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
};

/* The bounds of endpoint data made by the attach operations; none without endpoint data (the
 * CDR-buffer operations). */
Bounds boundsOf(const void *ed)
{
    Bounds bounds;
    if (ed != nullptr) {
        const auto *data = static_cast<const AttachedData *>(ed);
        bounds.value = data->endpoint.allocSize;
        bounds.key = data->endpoint.keyAllocSize;
    }
    return bounds;
}

bool unbounded(int32_t bound)
{
    return bound == DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
}

int32_t kindOf(bool keyed)
{
    return keyed ? DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS : DAVE_TYPE_PLUGIN_BUILTIN_OCTETS;
}

/* Participant data with the participant's bounds of the builtin types (participantInfo, see
 * dave_type_plugin.h). */
void *attachParticipant(bool keyed, const void *participantInfo)
{
    auto *data = static_cast<AttachedData *>(VOXOsapiHeap_calloc(1, sizeof(AttachedData)));
    if (data == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "participant data");
        return nullptr;
    }
    data->keyed = keyed;
    if (!DAVETypePluginDefaultParticipantBuiltinTypeConfigData_initialize(&data->participant, participantInfo,
                                                                          kindOf(keyed))) {
        OCTETS_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "participant data");
        VOXOsapiHeap_free(data);
        return nullptr;
    }
    data->endpoint.allocSize = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    data->endpoint.keyAllocSize = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    data->endpoint.keyHashMaxSize = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    return data;
}

/* Endpoint data with the endpoint's bounds: its own where the endpoint info gives them, else its
 * participant's. */
void *attachEndpoint(void *pd, const DAVETypePluginEndpointInfo *info)
{
    if (pd == nullptr) {
        OCTETS_LOG(DDS_LOG_CREATE_FAILURE_s, "endpoint data");
        return nullptr;
    }
    const auto *participant = static_cast<const AttachedData *>(pd);
    auto *data = static_cast<AttachedData *>(VOXOsapiHeap_calloc(1, sizeof(AttachedData)));
    if (data == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "endpoint data");
        return nullptr;
    }
    data->keyed = participant->keyed;
    data->participant = participant->participant;
    if (!DAVETypePluginDefaultEndpointBuiltinTypeConfigData_initialize(&data->endpoint, &data->participant, info,
                                                                       kindOf(data->keyed))) {
        OCTETS_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "endpoint data");
        VOXOsapiHeap_free(data);
        return nullptr;
    }
    return data;
}

template <bool Keyed>
void *onParticipantAttached(void *, const void *participantInfo, VOXBoolean, void *, VOXCdrTypeCode *)
{
    return attachParticipant(Keyed, participantInfo);
}

void detach(void *data)
{
    VOXOsapiHeap_free(data);
}

void *onEndpointAttached(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean, void *, void *)
{
    return attachEndpoint(pd, info);
}

void *createSample(void *ed)
{
    if (ed == nullptr) {
        return nullptr;
    }
    return keyedOf(ed) ? static_cast<void *>(DDS_KeyedOctets_new()) : static_cast<void *>(DDS_Octets_new());
}

void deleteSample(void *ed, void *sample)
{
    if (keyedOf(ed)) {
        DDS_KeyedOctets_delete(static_cast<DDS_KeyedOctets *>(sample));
    } else {
        DDS_Octets_delete(static_cast<DDS_Octets *>(sample));
    }
}

VOXBoolean copySample(void *ed, void *dst, const void *src)
{
    // Unlike the record copies, the plug-in's copy gives the destination its storage first.
    if (dst != nullptr && src != nullptr) {
        const bool keyed = keyedOf(ed);
        if (!prepareCopy(fieldsOf(keyed, dst), *fieldsOf(keyed, const_cast<void *>(src)).length)) {
            return VOX_FALSE;
        }
    }
    return toVox(keyedOf(ed) ? DDS_KeyedOctets_copy(static_cast<DDS_KeyedOctets *>(dst),
                                                    static_cast<const DDS_KeyedOctets *>(src))
                             : DDS_Octets_copy(static_cast<DDS_Octets *>(dst), static_cast<const DDS_Octets *>(src)));
}

/* The value's two members in one step each way, by the stream's own rules (the length a 32-bit
 * integer aligned on 4 from the alignment origin with its padding zeroed on a write, in the
 * stream's byte order; the octets right after it, unaligned): what VOXCdrStream_serializeLong
 * and VOXCdrStream_serializeOctets (or their deserializing twins) do, without three calls into the
 * stream per sample. A stream without the room is marked failed, as its own calls mark it. */
uint32_t roomOf(const VOXCdrStream *stream) { return vox::cdr::streamRoom(stream); }
bool streamFailed(VOXCdrStream *stream) { return vox::cdr::streamFail(stream); }
/* The length's 4-octet alignment. */
bool alignLength(VOXCdrStream *stream, bool zeroFill) { return vox::cdr::streamAlign(stream, 4, zeroFill); }

bool putValue(VOXCdrStream *stream, DDS_Long length, const unsigned char *value)
{
    if (!alignLength(stream, true) || roomOf(stream) < 4) {
        return streamFailed(stream);
    }
    uint32_t word = static_cast<uint32_t>(length);
    if (stream->_needByteSwap) {
        word = __builtin_bswap32(word);
    }
    std::memcpy(stream->_currentPosition, &word, sizeof word);
    stream->_currentPosition += sizeof word;
    if (length <= 0) {
        return true;
    }
    if (roomOf(stream) < static_cast<uint32_t>(length)) {
        return streamFailed(stream);
    }
    std::memcpy(stream->_currentPosition, value, static_cast<size_t>(length));
    stream->_currentPosition += length;
    return true;
}

bool getLength(VOXCdrStream *stream, int32_t *length)
{
    if (!alignLength(stream, false) || roomOf(stream) < 4) {
        return streamFailed(stream);
    }
    uint32_t word = 0;
    std::memcpy(&word, stream->_currentPosition, sizeof word);
    if (stream->_needByteSwap) {
        word = __builtin_bswap32(word);
    }
    stream->_currentPosition += sizeof word;
    *length = static_cast<int32_t>(word);
    return true;
}

/* Writes the whole sample, or only its key (keyOnly), after the optional header; a value or a key
 * over the endpoint's bounds is refused before anything is written. */
bool serializeFields(bool keyed, Bounds bounds, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate,
                     uint16_t id, VOXBoolean serializeSample, bool keyOnly)
{
    if (stream == nullptr) {
        return false;
    }
    Fields f {};
    if (serializeSample) {
        if (sample == nullptr) {
            OCTETS_LOG(VOX_LOG_ANY_s, "sample cannot be NULL");
            return false;
        }
        f = fieldsOf(keyed, sample);
        if (!keyOnly && !valueValid(*f.length, *f.value)) {
            return false;
        }
        if (keyed && *f.key == nullptr) {
            OCTETS_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
            return false;
        }
        if (!keyOnly && *f.length > bounds.value) {
            OCTETS_LOG(VOX_LOG_ANY_s, "value length cannot be greater than alloc size");
            return false;
        }
        if (keyed && !unbounded(bounds.key) && std::strlen(*f.key) >= static_cast<size_t>(bounds.key)) {
            OCTETS_LOG(VOX_LOG_ANY_s, "key length cannot be greater or equal than alloc key size");
            return false;
        }
    }
    if (!encapsulate && !serializeSample) {
        return true;
    }
    // Appendable in XCDR2: the plain XCDR2 identifiers become the delimited ones.
    if (id == VOX_CDR_ENCAPSULATION_ID_CDR2_BE || id == VOX_CDR_ENCAPSULATION_ID_CDR2_LE) {
        id = static_cast<uint16_t>(id + 2);
    }
    if (encapsulate && (!validId(id) || !vox::cdr::streamPutEncapsulation(stream, id, 0))) {
        OCTETS_LOG(VOX_CDR_LOG_SERIALIZE_FAILURE_s, "cdr encapsulation");
        return false;
    }
    if (!serializeSample) {
        return true;
    }
    // A key alone (the key-only payload of dispose and unregister) has its DHEADER too, around
    // the key.
    char *dheader = nullptr;
    if (isXcdr2(id)) {
        dheader = VOXXCdrStream_serializeDHeader(stream);
        if (dheader == nullptr) {
            return false;
        }
    }
    if (keyed && !VOXCdrStream_serializeString(stream, *f.key, 0x7fffffffu)) {
        return false;
    }
    if (!keyOnly && !putValue(stream, *f.length, *f.value)) {
        return false;
    }
    return dheader == nullptr || VOXXCdrStream_serializeDHeaderLength(stream, dheader);
}

/* A writer's whole sample of the unkeyed type in the common form, written in one step when the
 * value is valid, within the endpoint's bound and the stream has the room for all of it: the XCDR1
 * header (identifiers 0-3) by the stream's inline header step, which puts the alignment origin
 * right after it, so the length follows without padding, then the octets. False (nothing written) for every
 * other sample or stream, which serializeFields then writes or refuses with its lines. */
bool serializeWholeValue(void *ed, const void *sample, VOXCdrStream *stream, uint16_t id)
{
    if (sample == nullptr || stream == nullptr || id > VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE || keyedOf(ed)) {
        return false;
    }
    const auto *s = static_cast<const DDS_Octets *>(sample);
    const DDS_Long length = s->length;
    if (length < 0 || (s->value == nullptr && length != 0) || length > boundsOf(ed).value ||
        roomOf(stream) < VOX_CDR_ENCAPSULATION_HEADER_SIZE + 4 + static_cast<uint32_t>(length) ||
        !vox::cdr::streamPutEncapsulation(stream, id, 0)) {
        return false;
    }
    uint32_t word = static_cast<uint32_t>(length);
    if (stream->_needByteSwap) {
        word = __builtin_bswap32(word);
    }
    std::memcpy(stream->_currentPosition, &word, sizeof word);
    if (length > 0) {
        std::memcpy(stream->_currentPosition + sizeof word, s->value, static_cast<size_t>(length));
    }
    stream->_currentPosition += sizeof word + static_cast<size_t>(length);
    return true;
}

/* The table's serialize (KeyOnly false) and serialize_key (true). */
template <bool KeyOnly>
VOXBoolean serializeSlot(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                         VOXBoolean members, void *)
{
    if constexpr (!KeyOnly) {
        if (encapsulate && members && serializeWholeValue(ed, sample, stream, id)) {
            return VOX_TRUE;
        }
    }
    return toVox(serializeFields(keyedOf(ed), boundsOf(ed), sample, stream, encapsulate, id, members, KeyOnly));
}

/* Reads the sample (or only its key) into `sample`. A key or a length over the endpoint's bounds, a
 * negative length or one larger than what the stream still holds is refused before anything is
 * allocated. */
bool deserializeFields(bool keyed, Bounds bounds, void *sample, VOXCdrStream *stream, VOXBoolean deencapsulate,
                       VOXBoolean deserializeSample, bool keyOnly)
{
    if (stream == nullptr || sample == nullptr) {
        return false;
    }
    if (deencapsulate && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
        OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "cdr encapsulation");
        return false;
    }
    if (!deserializeSample) {
        return true;
    }
    bool delimited = isXcdr2(stream->_encapsulationKind);
    Fields f = fieldsOf(keyed, sample);
    if (delimited && keyOnly && keyed) {
        // A whole sample and a key-only payload have their DHEADER first; older peers send a
        // key-only payload as the key alone.
        char *start = stream->_currentPosition;
        uint32_t framed = 0;
        char *inside = nullptr;
        VOXCdrStreamSavedBounds frame {};
        if (VOXXCdrStream_deserializeDHeader(stream, nullptr, &framed, &inside, &frame)) {
            const bool read =
                    VOXCdrStream_deserializeStringEx(stream, f.key, static_cast<uint32_t>(bounds.key), VOX_TRUE) != 0;
            VOXXCdrStream_restoreBounds(stream, &frame);
            if (read) {
                stream->_currentPosition = inside + framed;
                return true;
            }
        }
        stream->_currentPosition = start;
        if (!VOXCdrStream_deserializeStringEx(stream, f.key, static_cast<uint32_t>(bounds.key), VOX_TRUE)) {
            OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "key");
            return false;
        }
        return true;
    }
    uint32_t bodyLength = 0;
    char *body = nullptr;
    VOXCdrStreamSavedBounds saved {};
    if (delimited && !VOXXCdrStream_deserializeDHeader(stream, nullptr, &bodyLength, &body, &saved)) {
        OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "dheader");
        return false;
    }
    if (keyed && !VOXCdrStream_deserializeStringEx(stream, f.key, static_cast<uint32_t>(bounds.key), VOX_TRUE)) {
        OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "key");
        return false;
    }
    if (!keyOnly) {
        int32_t length = 0;
        if (!getLength(stream, &length)) {
            OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "length");
            return false;
        }
        if (length > bounds.value) {
            OCTETS_LOG(VOX_LOG_ANY_s, "value length is greater than alloc size");
            return false;
        }
        if (length < 0 || static_cast<uint32_t>(length) > roomOf(stream)) {
            OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
            return false;
        }
        if (!fitValue(f.value, *f.length, length)) {
            return false;
        }
        if (length > 0) {
            /* The room was checked with the length above. */
            std::memcpy(*f.value, stream->_currentPosition, static_cast<size_t>(length));
            stream->_currentPosition += length;
        }
        *f.length = length;
    }
    if (delimited) {
        // Skip what a newer version of the type appended (or the value, for a key read).
        VOXXCdrStream_restoreBounds(stream, &saved);
        stream->_currentPosition = body + bodyLength;
    }
    return true;
}

/* The table's deserialize (KeyOnly false) and deserialize_key (true), given the sample pointer's
 * address. */
template <bool KeyOnly>
VOXBoolean deserializeSlot(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                           VOXBoolean members, void *)
{
    return toVox(sample != nullptr &&
                 deserializeFields(keyedOf(ed), boundsOf(ed), *sample, stream, deencapsulate, members, KeyOnly));
}

/* A received payload read by the plug-in's deserialize over a stream set on it (kept out of the
 * in-place read below, whose caller then needs no stream on its stack). */
[[gnu::noinline]] bool deserializeThroughStream(void *ed, void *sample, const uint8_t *payload, uint32_t length)
{
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(const_cast<uint8_t *>(payload)), length);
    return deserializeFields(keyedOf(ed), boundsOf(ed), sample, &stream, VOX_TRUE, VOX_TRUE, false);
}

/* A received payload in the common form read in place: an XCDR1 header (identifiers 0-3, whose
 * origin puts the length word at offset 4 without padding), the length in the header's byte order
 * and the octets right after it, for the unkeyed type. Only a payload whose length fits the
 * endpoint's bound and the payload is taken here; everything else (the keyed type, XCDR2, a short
 * or inconsistent payload) goes through the stream read, which refuses it with its own lines. */
bool deserializePayload(void *ed, void *sample, const uint8_t *payload, uint32_t length)
{
    constexpr uint32_t kValueOffset = VOX_CDR_ENCAPSULATION_HEADER_SIZE + 4;
    if (sample != nullptr && payload != nullptr && length >= kValueOffset && payload[0] == 0 && payload[1] <= 3 &&
        !keyedOf(ed)) {
        uint32_t word = 0;
        std::memcpy(&word, payload + VOX_CDR_ENCAPSULATION_HEADER_SIZE, sizeof word);
        const bool littleEndian = (payload[1] & 1u) != 0;
        if (littleEndian != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) {
            word = __builtin_bswap32(word);
        }
        const auto valueLength = static_cast<int32_t>(word);
        if (valueLength >= 0 && valueLength <= boundsOf(ed).value &&
            static_cast<uint32_t>(valueLength) <= length - kValueOffset) {
            auto *s = static_cast<DDS_Octets *>(sample);
            // The storage of a sample of the same length is reused (as fitValue keeps it).
            if ((s->value == nullptr || s->length != valueLength) && !fitValue(&s->value, s->length, valueLength)) {
                return false;
            }
            if (valueLength > 0) {
                std::memcpy(s->value, payload + kValueOffset, static_cast<size_t>(valueLength));
            }
            s->length = valueLength;
            return true;
        }
    }
    return sample != nullptr && deserializeThroughStream(ed, sample, payload, length);
}

VOXBoolean deserializeKeySample(void *ed, void *sample, VOXCdrStream *stream, VOXBoolean deencapsulate,
                                VOXBoolean members, void *)
{
    return toVox(deserializeFields(keyedOf(ed), boundsOf(ed), sample, stream, deencapsulate, members, true));
}

bool idChecked(VOXBoolean include, uint16_t id)
{
    if (include && !validId(id)) {
        OCTETS_LOG(VOX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, static_cast<int>(id));
        return false;
    }
    return true;
}

uint32_t capped(uint64_t size)
{
    return size >= kUnboundedSize ? kUnboundedSize : static_cast<uint32_t>(size);
}

/* The largest sample of a bounded endpoint: the key's length word and characters, then the
 * value's length word and octets; unbounded (kUnboundedSize) when either is not bounded. */
uint32_t maxSizeOf(bool keyed, Bounds bounds, VOXBoolean include, uint16_t id, uint32_t c)
{
    if (unbounded(bounds.value) || (keyed && unbounded(bounds.key))) {
        return kUnboundedSize;
    }
    if (!idChecked(include, id)) {
        return 1;
    }
    uint64_t p = bodyStart(include, id, c);
    if (keyed) {
        p = ((p + 3u) & ~uint64_t{3}) + 4u + static_cast<uint64_t>(bounds.key);
    }
    return capped(((p + 3u) & ~uint64_t{3}) + 4u + static_cast<uint64_t>(bounds.value) - c);
}

uint32_t maxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c)
{
    return maxSizeOf(keyedOf(ed), boundsOf(ed), include, id, c);
}

uint32_t minSizeOf(bool keyed, VOXBoolean include, uint16_t id, uint32_t c)
{
    if (include && !validId(id)) {
        OCTETS_LOG(VOX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, static_cast<int>(id));
        return 1;
    }
    uint32_t p = bodyStart(include, id, c);
    if (keyed) {
        p = stringEnd(p, "");
    }
    return ((p + 3u) & ~3u) + 4u - c;
}

uint32_t minSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c)
{
    return minSizeOf(keyedOf(ed), include, id, c);
}

uint32_t sampleSizeOf(bool keyed, VOXBoolean include, uint16_t id, uint32_t c, const void *sample)
{
    if (sample == nullptr) {
        return 0;
    }
    if (include && !validId(id)) {
        OCTETS_LOG(VOX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, static_cast<int>(id));
        return 1;
    }
    Fields f = fieldsOf(keyed, sample);
    uint32_t p = bodyStart(include, id, c);
    if (keyed) {
        if (*f.key == nullptr) {
            OCTETS_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
            return 0;
        }
        p = stringEnd(p, *f.key);
    }
    const uint64_t length = *f.length > 0 ? static_cast<uint64_t>(*f.length) : 0u;
    const uint64_t size = ((p + 3u) & ~3u) + 4u + length - c;
    return size >= kUnboundedSize ? 0u : static_cast<uint32_t>(size);
}

uint32_t sampleSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c, const void *sample)
{
    return sampleSizeOf(keyedOf(ed), include, id, c, sample);
}

template <bool Keyed>
int32_t keyKind()
{
    return Keyed ? DAVE_TYPE_PLUGIN_USER_KEY : DAVE_TYPE_PLUGIN_NO_KEY;
}

/* The key hash: the MD5 of the key's big-endian serialized form (length word, characters, NUL);
 * the key is an unbounded string, so its form may exceed the 16 octets that could be used as is. */
VOXBoolean keyHashOf(void *keyHash, const void *sample)
{
    auto *handle = static_cast<DAVEInstanceHandle *>(keyHash);
    if (handle == nullptr || sample == nullptr) {
        return VOX_FALSE;
    }
    const char *key = static_cast<const DDS_KeyedOctets *>(sample)->key;
    if (key == nullptr) {
        OCTETS_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
        return VOX_FALSE;
    }
    const size_t characters = std::strlen(key);
    if (characters >= 0x7fffffffu) {
        return VOX_FALSE;
    }
    const uint32_t n = static_cast<uint32_t>(characters) + 1u;
    const uint8_t word[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    VOXCdrMD5Context md5;
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, word, 4);
    VOXCdrMD5_append(&md5, reinterpret_cast<const uint8_t *>(key), n);
    VOXCdrMD5_finish(&md5, handle->value);
    handle->length = 16;
    return VOX_TRUE;
}

VOXBoolean instanceToKeyHash(void *ed, void *keyHash, const void *sample, uint16_t)
{
    return keyedOf(ed) ? keyHashOf(keyHash, sample) : VOX_FALSE;
}

/* The largest serialized key: its length word and characters. */
uint32_t keyMaxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c)
{
    const Bounds bounds = boundsOf(ed);
    if (unbounded(bounds.key)) {
        return kUnboundedSize;
    }
    if (!idChecked(include, id)) {
        return 1;
    }
    const uint64_t p = bodyStart(include, id, c);
    return capped(((p + 3u) & ~uint64_t{3}) + 4u + static_cast<uint64_t>(bounds.key) - c);
}

/* A key holder is a whole sample of which only the key counts. */
void *getKey(void *ed, void **)
{
    return createSample(ed);
}

void returnKey(void *ed, void *key, void *)
{
    deleteSample(ed, key);
}

/* Copies the key alone, its storage fitted to the source: a missing key, or one over the
 * endpoint's key bound, is refused ("coping key"). */
VOXBoolean copyKey(Bounds bounds, void *dst, const void *src)
{
    auto *d = static_cast<DDS_KeyedOctets *>(dst);
    const auto *s = static_cast<const DDS_KeyedOctets *>(src);
    if (d == nullptr || s == nullptr || s->key == nullptr ||
        (!unbounded(bounds.key) && std::strlen(s->key) + 1u > static_cast<size_t>(bounds.key))) {
        OCTETS_LOG(VOX_LOG_ANY_FAILURE_s, "coping key");
        return VOX_FALSE;
    }
    char *copy = DDS_String_dup(s->key);
    if (copy == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "key");
        return VOX_FALSE;
    }
    DDS_String_free(d->key);
    d->key = copy;
    return VOX_TRUE;
}

VOXBoolean instanceToKey(void *ed, void *key, const void *sample)
{
    return copyKey(boundsOf(ed), key, sample);
}

VOXBoolean keyToInstance(void *ed, void *sample, const void *key)
{
    if (sample == nullptr) {
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "key");
        return VOX_FALSE;
    }
    return copyKey(boundsOf(ed), sample, key);
}

DAVETypePlugin *newPlugin(bool keyed)
{
    DDS_TypeCode *tc = typeCodeOf(keyed ? &g_keyedOctetsTc : &g_octetsTc);
    if (tc == nullptr) {
        return nullptr;
    }
    auto *plugin = static_cast<DAVETypePlugin *>(VOXOsapiHeap_calloc(1, sizeof(DAVETypePlugin)));
    if (plugin == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    plugin->onParticipantAttached = keyed ? onParticipantAttached<true> : onParticipantAttached<false>;
    plugin->onParticipantDetached = detach;
    plugin->onEndpointAttached = onEndpointAttached;
    plugin->onEndpointDetached = detach;
    plugin->copySample = copySample;
    plugin->createSample = createSample;
    plugin->deleteSample = deleteSample;
    plugin->serialize = serializeSlot<false>;
    plugin->deserialize = deserializeSlot<false>;
    plugin->getSerializedSampleMaxSize = maxSize;
    plugin->getSerializedSampleMinSize = minSize;
    plugin->getSerializedSampleSize = sampleSize;
    plugin->getKeyKind = keyed ? keyKind<true> : keyKind<false>;
    if (keyed) {
        plugin->instanceToKeyHash = instanceToKeyHash;
        plugin->getKey = getKey;
        plugin->returnKey = returnKey;
        plugin->getSerializedKeyMaxSize = keyMaxSize;
        plugin->instanceToKey = instanceToKey;
        plugin->keyToInstance = keyToInstance;
        plugin->serializeKey = serializeSlot<true>;
        plugin->deserializeKey = deserializeSlot<true>;
        plugin->deserializeKeySample = deserializeKeySample;
    }
    plugin->typeCode = tc;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = keyed ? DDS_KeyedOctetsTYPENAME : DDS_OctetsTYPENAME;
    plugin->selfReference = plugin;
    // Deserialize sets the key and the length and reuses or replaces the value's block.
    plugin->deserializeOverwrites = 1;
    return plugin;
}

// ---- CDR buffers ----------------------------------------------------------------------------------

bool toCdrBuffer(bool keyed, char *buffer, DDS_UnsignedLong *length, const void *sample, DDS_Short representation)
{
    uint16_t id = 0;
    if (length == nullptr || sample == nullptr) {
        OCTETS_LOG(DDS_LOG_BAD_PARAMETER_s, length == nullptr ? "length" : "sample");
        return false;
    }
    if (!redevadi::builtin::plainEncapsulationOf(DDS_SUBMODULE_MASK_BUILTINTYPES, representation, &id)) {
        return false;
    }
    return redevadi::builtin::serializeToCdrBuffer(
            DDS_SUBMODULE_MASK_BUILTINTYPES, buffer, length,
            [&] { return sampleSizeOf(keyed, VOX_TRUE, id, 0, sample); },
            [&](VOXCdrStream *stream) {
                return serializeFields(keyed, Bounds {}, sample, stream, VOX_TRUE, id, VOX_TRUE, false);
            });
}

bool fromCdrBuffer(bool keyed, void *sample, const char *buffer, DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr) {
        OCTETS_LOG(DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "buffer");
        return false;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    return deserializeFields(keyed, Bounds {}, sample, &stream, VOX_TRUE, VOX_TRUE, false);
}

void printHeader(const char *desc, DDS_UnsignedLong indent)
{
    if (desc != nullptr) {
        VOXCdrType_printIndent(indent);
        std::printf("%s:\n", desc);
    }
}

void printValue(DDS_Long length, const unsigned char *value, DDS_UnsignedLong indent)
{
    if (value != nullptr && length > 0) {
        VOXCdrType_printArray(value, static_cast<uint32_t>(length), 1, VOXCdrType_printOctet, "value", indent + 1);
    } else {
        VOXCdrType_printString(value != nullptr ? "" : "NULL", "value", indent + 1);
    }
}

/* The sample forms both octets types share, over each type's own initialize and finalize. */
template <typename T>
DDS_Boolean initializeWithParams(T *self, const DDS_TypeAllocationParams_t *params,
                                 DDS_Boolean (*initializeEx)(T *, DDS_Boolean, DDS_Boolean))
{
    if (params == nullptr) {
        OCTETS_LOG(DDS_LOG_BAD_PARAMETER_s, "alloc_params");
        return DDS_BOOLEAN_FALSE;
    }
    return initializeEx(self, params->allocate_pointers, params->allocate_memory);
}

bool sizeValid(DDS_Long size)
{
    if (size < 0) {
        OCTETS_LOG(VOX_LOG_ANY_s, "size must be greater or equal than 0");
        return false;
    }
    return true;
}

/* A value buffer of `size` octets (none for 0); false when it cannot be had. */
bool newValue(unsigned char **value, DDS_Long size)
{
    if (size > 0) {
        *value = static_cast<unsigned char *>(VOXOsapiHeap_malloc(static_cast<size_t>(size)));
        if (*value == nullptr) {
            return false;
        }
    }
    return true;
}

/* A heap sample (or key holder: `what` names it in logs) initialized by `initialize`, or NULL
 * (logged, nothing kept). */
template <typename T, typename Initialize>
T *heapSample(Initialize initialize, const char *what = "sample")
{
    auto *sample = static_cast<T *>(VOXOsapiHeap_calloc(1, sizeof(T)));
    if (sample == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, what);
        return nullptr;
    }
    if (!initialize(sample)) {
        OCTETS_LOG(DDS_LOG_INITIALIZE_FAILURE_s, what);
        VOXOsapiHeap_free(sample);
        return nullptr;
    }
    return sample;
}

template <typename T>
void destroySample(T *self, void (*finalize)(T *))
{
    if (self != nullptr) {
        finalize(self);
        VOXOsapiHeap_free(self);
    }
}

// ---- Plug-in support shared by both types ---------------------------------------------------------

using EndpointConfig = DAVETypePluginDefaultEndpointBuiltinTypeConfigData;

/* The value (or key) storage an endpoint's configuration gives a pooled sample: 0 for none (an
 * unbounded endpoint, or no configuration), sized on demand. */
int32_t pooledSize(const EndpointConfig *config, bool key)
{
    const int32_t bound = config == nullptr ? DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED
                                            : (key ? config->keyAllocSize : config->allocSize);
    return bound >= 1 && bound < DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED ? bound : 0;
}

/* Each type's own sample operations, for the forms both types share. */
template <typename T>
struct OctetsOps;

template <>
struct OctetsOps<DDS_Octets> {
    static constexpr auto initializeEx = DDS_Octets_initialize_ex;
    static constexpr auto initializeExI = DDS_Octets_initialize_exI;
    static constexpr auto finalizeEx = DDS_Octets_finalize_ex;
    static constexpr auto toCdrBuffer = DDS_OctetsPlugin_serialize_to_cdr_buffer;
    static constexpr auto typeCode = DDS_Octets_get_typecode;
};

template <>
struct OctetsOps<DDS_KeyedOctets> {
    static constexpr auto initializeEx = DDS_KeyedOctets_initialize_ex;
    static constexpr auto initializeExI = DDS_KeyedOctets_initialize_exI;
    static constexpr auto finalizeEx = DDS_KeyedOctets_finalize_ex;
    static constexpr auto toCdrBuffer = DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer;
    static constexpr auto typeCode = DDS_KeyedOctets_get_typecode;
};

/* The keyed string type shares the record machinery (heap samples, pool callbacks, text form). */
template <>
struct OctetsOps<DDS_KeyedString> {
    static constexpr auto initializeEx = DDS_KeyedString_initialize_ex;
    static constexpr auto initializeExI = DDS_KeyedString_initialize_exI;
    static constexpr auto finalizeEx = DDS_KeyedString_finalize_ex;
    static constexpr auto toCdrBuffer = DDS_KeyedStringPlugin_serialize_to_cdr_buffer;
    static constexpr auto typeCode = DDS_KeyedString_get_typecode;
};

/* A sample or key holder (`what`) with no storage (config NULL) or the storage the endpoint's
 * configuration gives it. */
template <typename T>
T *createRecord(DDS_Boolean allocatePointers, const EndpointConfig *config, bool pooled, const char *what)
{
    return heapSample<T>(
            [&](T *sample) {
                return pooled ? OctetsOps<T>::initializeExI(sample, allocatePointers, DDS_BOOLEAN_TRUE, config)
                              : OctetsOps<T>::initializeEx(sample, allocatePointers, DDS_BOOLEAN_TRUE);
            },
            what);
}

template <typename T>
void destroyRecord(T *sample, DDS_Boolean deallocatePointers)
{
    if (sample != nullptr) {
        OctetsOps<T>::finalizeEx(sample, deallocatePointers);
        VOXOsapiHeap_free(sample);
    }
}

/* The pool callbacks: a sample or key holder sized by the configuration into *out. */
template <typename T>
DDS_Boolean poolCreate(void **out, void *config, const char *what)
{
    if (out == nullptr) {
        OCTETS_LOG(DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_BOOLEAN_FALSE;
    }
    T *made = createRecord<T>(DDS_BOOLEAN_TRUE, static_cast<const EndpointConfig *>(config), true, what);
    *out = made;
    return made != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

template <typename T>
void poolDestroy(void **sample)
{
    if (sample != nullptr) {
        destroyRecord(static_cast<T *>(*sample), DDS_BOOLEAN_TRUE);
        *sample = nullptr;
    }
}

/* The sample as text: serialized, read into dynamic data of the type, formatted. */
template <typename T>
DDS_ReturnCode_t dataToString(const T *sample, char *text, DDS_UnsignedLong *textSize,
                              const DDS_PrintFormatProperty *property)
{
    if (sample == nullptr || textSize == nullptr || property == nullptr) {
        OCTETS_LOG(DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : (textSize == nullptr ? "str_size" : "property"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return redevadi::builtin::renderAsText(
            DDS_SUBMODULE_MASK_BUILTINTYPES, OctetsOps<T>::typeCode(),
            [&](char *buffer, DDS_UnsignedLong *length) { return OctetsOps<T>::toCdrBuffer(buffer, length, sample); },
            text, textSize, property);
}

}  // namespace

extern "C" {

// ---- Octets samples -------------------------------------------------------------------------------

DDS_TypeCode *DDS_Octets_get_typecode(void)
{
    return typeCodeOf(&g_octetsTc);
}

DDS_Boolean DDS_Octets_initialize_ex(DDS_Octets *self, DDS_Boolean, DDS_Boolean)
{
    if (self == nullptr) {
        OCTETS_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    self->length = 0;
    self->value = nullptr;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Octets_initialize(DDS_Octets *self)
{
    return DDS_Octets_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_Octets_initialize_w_params(DDS_Octets *self, const DDS_TypeAllocationParams_t *params)
{
    return initializeWithParams(self, params, DDS_Octets_initialize_ex);
}

DDS_Boolean DDS_Octets_initialize_w_size_ex(DDS_Octets *self, DDS_Long size, DDS_Boolean)
{
    if (!sizeValid(size) || !DDS_Octets_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!newValue(&self->value, size)) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Octets_initialize_w_size(DDS_Octets *self, DDS_Long size)
{
    return DDS_Octets_initialize_w_size_ex(self, size, DDS_BOOLEAN_TRUE);
}

void DDS_Octets_finalize_ex(DDS_Octets *self, DDS_Boolean)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiHeap_free(self->value);
    self->value = nullptr;
    self->length = 0;
}

void DDS_Octets_finalize(DDS_Octets *self)
{
    DDS_Octets_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

void DDS_Octets_finalize_w_params(DDS_Octets *self, const DDS_TypeDeallocationParams_t *params)
{
    if (params != nullptr) {
        DDS_Octets_finalize_ex(self, params->delete_pointers);
    }
}

DDS_Boolean DDS_Octets_copy(DDS_Octets *dst, const DDS_Octets *src)
{
    if (dst == nullptr || src == nullptr) {
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // The destination brings the storage: without a value only an empty source can be copied.
    if (dst->value == nullptr && src->length != 0) {
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    if (!valueValid(src->length, src->value) || !copyValue(&dst->length, &dst->value, src->length, src->value)) {
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Octets *DDS_Octets_new_w_size(DDS_Long size)
{
    if (!sizeValid(size)) {
        return nullptr;
    }
    return heapSample<DDS_Octets>([size](DDS_Octets *sample) { return DDS_Octets_initialize_w_size(sample, size); });
}

DDS_Octets *DDS_Octets_new(void)
{
    return DDS_Octets_new_w_size(0);
}

void DDS_Octets_delete(DDS_Octets *self)
{
    destroySample(self, DDS_Octets_finalize);
}

void DDS_BuiltinOctets_release_typecodesI(void)
{
    std::lock_guard<std::mutex> lock(g_tcMutex);
    for (OctetsTypeCode *type : {&g_octetsTc, &g_keyedOctetsTc}) {
        if (type->typeCode != nullptr) {
            DDS_TypeCodeFactory_delete_tc(type->maker, type->typeCode, nullptr);
            type->typeCode = nullptr;
        }
    }
}

// ---- Keyed octets samples -------------------------------------------------------------------------

DDS_TypeCode *DDS_KeyedOctets_get_typecode(void)
{
    return typeCodeOf(&g_keyedOctetsTc);
}

DDS_Boolean DDS_KeyedOctets_initialize_ex(DDS_KeyedOctets *self, DDS_Boolean, DDS_Boolean)
{
    if (self == nullptr) {
        OCTETS_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    self->key = nullptr;
    self->length = 0;
    self->value = nullptr;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedOctets_initialize(DDS_KeyedOctets *self)
{
    return DDS_KeyedOctets_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_KeyedOctets_initialize_w_params(DDS_KeyedOctets *self, const DDS_TypeAllocationParams_t *params)
{
    return initializeWithParams(self, params, DDS_KeyedOctets_initialize_ex);
}

DDS_Boolean DDS_KeyedOctets_initialize_w_size_ex(DDS_KeyedOctets *self, DDS_Long key_size, DDS_Long size,
                                                 DDS_Boolean)
{
    if (key_size <= 0) {
        OCTETS_LOG(VOX_LOG_ANY_s, "key_size must be greater than 0");
        return DDS_BOOLEAN_FALSE;
    }
    if (!sizeValid(size) || !DDS_KeyedOctets_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->key = DDS_String_alloc(static_cast<size_t>(key_size) - 1u);
    if (self->key == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample key");
        return DDS_BOOLEAN_FALSE;
    }
    self->key[0] = '\0';
    if (!newValue(&self->value, size)) {
        DDS_String_free(self->key);
        self->key = nullptr;
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedOctets_initialize_w_size(DDS_KeyedOctets *self, DDS_Long key_size, DDS_Long size)
{
    return DDS_KeyedOctets_initialize_w_size_ex(self, key_size, size, DDS_BOOLEAN_TRUE);
}

void DDS_KeyedOctets_finalize_ex(DDS_KeyedOctets *self, DDS_Boolean)
{
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->key);
    VOXOsapiHeap_free(self->value);
    self->key = nullptr;
    self->value = nullptr;
    self->length = 0;
}

void DDS_KeyedOctets_finalize(DDS_KeyedOctets *self)
{
    DDS_KeyedOctets_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

void DDS_KeyedOctets_finalize_w_params(DDS_KeyedOctets *self, const DDS_TypeDeallocationParams_t *params)
{
    if (params != nullptr) {
        DDS_KeyedOctets_finalize_ex(self, params->delete_pointers);
    }
}

DDS_Boolean DDS_KeyedOctets_copy(DDS_KeyedOctets *dst, const DDS_KeyedOctets *src)
{
    if (dst == nullptr || src == nullptr || src->key == nullptr || dst->key == nullptr) {
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // The destination brings the storage: without a value only an empty source can be copied.
    if (!valueValid(src->length, src->value) || (dst->value == nullptr && src->length != 0)) {
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // The key is made first and handed over only once the value fits too.
    char *key = nullptr;
    if (dst->key == nullptr || std::strcmp(dst->key, src->key) != 0) {
        key = DDS_String_dup(src->key);
        if (key == nullptr) {
            OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!copyValue(&dst->length, &dst->value, src->length, src->value)) {
        DDS_String_free(key);
        OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    if (key != nullptr) {
        DDS_String_free(dst->key);
        dst->key = key;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_KeyedOctets *DDS_KeyedOctets_new_w_size(DDS_Long key_size, DDS_Long size)
{
    return heapSample<DDS_KeyedOctets>([key_size, size](DDS_KeyedOctets *sample) {
        return DDS_KeyedOctets_initialize_w_size(sample, key_size, size);
    });
}

DDS_KeyedOctets *DDS_KeyedOctets_new(void)
{
    return DDS_KeyedOctets_new_w_size(1, 0);
}

void DDS_KeyedOctets_delete(DDS_KeyedOctets *self)
{
    destroySample(self, DDS_KeyedOctets_finalize);
}

// ---- Plug-ins -------------------------------------------------------------------------------------

DAVETypePlugin *DDS_OctetsPlugin_new(void)
{
    return newPlugin(false);
}

void DDS_OctetsPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

DAVETypePlugin *DDS_KeyedOctetsPlugin_new(void)
{
    return newPlugin(true);
}

void DDS_KeyedOctetsPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

void DDS_OctetsPluginSupport_print_data(const DDS_Octets *sample, const char *desc, DDS_UnsignedLong indent_level)
{
    printHeader(desc, indent_level);
    if (sample == nullptr) {
        VOXCdrType_printIndent(indent_level + 1);
        std::printf("NULL\n");
        return;
    }
    printValue(sample->length, sample->value, indent_level);
}

void DDS_KeyedOctetsPluginSupport_print_data(const DDS_KeyedOctets *sample, const char *desc,
                                             DDS_UnsignedLong indent_level)
{
    printHeader(desc, indent_level);
    if (sample == nullptr) {
        VOXCdrType_printIndent(indent_level + 1);
        std::printf("NULL\n");
        return;
    }
    VOXCdrType_printString(sample->key != nullptr ? sample->key : "NULL", "key", indent_level + 1);
    printValue(sample->length, sample->value, indent_level);
}

void DDS_StringPluginSupport_print_data(const char *sample, const char *desc, DDS_UnsignedLong indent_level)
{
    printHeader(desc, indent_level);
    VOXCdrType_printIndent(indent_level + 1);
    std::printf("%s\n", sample != nullptr ? sample : "NULL");
}

DDS_Boolean DDS_OctetsPlugin_is_octets_pluginI(const DAVETypePlugin *plugin)
{
    return plugin != nullptr && plugin->deserialize == &deserializeSlot<false> ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

VOXBoolean DDS_OctetsPlugin_deserialize_bufferI(void *endpoint_data, void *sample, const uint8_t *payload,
                                               uint32_t length)
{
    return toVox(deserializePayload(endpoint_data, sample, payload, length));
}

DDS_Boolean DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                       const DDS_Octets *sample, DDS_Short representation)
{
    return toCdrBuffer(false, buffer, length, sample, representation) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_OctetsPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                    const DDS_Octets *sample)
{
    return DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_Boolean DDS_OctetsPlugin_deserialize_from_cdr_buffer(DDS_Octets *sample, const char *buffer,
                                                        DDS_UnsignedLong length)
{
    return fromCdrBuffer(false, sample, buffer, length) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                            const DDS_KeyedOctets *sample,
                                                            DDS_Short representation)
{
    return toCdrBuffer(true, buffer, length, sample, representation) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                         const DDS_KeyedOctets *sample)
{
    return DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_Boolean DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(DDS_KeyedOctets *sample, const char *buffer,
                                                             DDS_UnsignedLong length)
{
    return fromCdrBuffer(true, sample, buffer, length) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Plug-in operations ---------------------------------------------------------------------------

/* The table's operations under their exported names, over the data the exported attach
 * operations return (the bounds of that endpoint; NULL endpoint data: unbounded). */
#define OCTETS_PLUGIN_SLOTS_DEFINE(P, T, KEYED)                                                                    \
    void *P##_on_participant_attached(void *, const void *participant_info, int, void *, VOXCdrTypeCode *)         \
    {                                                                                                              \
        return attachParticipant(KEYED, participant_info);                                                         \
    }                                                                                                              \
    void P##_on_participant_detached(void *participant_data) { detach(participant_data); }                         \
    void *P##_on_endpoint_attached(void *participant_data, const DAVETypePluginEndpointInfo *endpoint_info, int,   \
                                   void *, void *)                                                                 \
    {                                                                                                              \
        return attachEndpoint(participant_data, endpoint_info);                                                    \
    }                                                                                                              \
    void P##_on_endpoint_detached(void *endpoint_data) { detach(endpoint_data); }                                  \
    int P##_copy(void *, T *dst, const T *src)                                                                     \
    {                                                                                                              \
        if (dst == nullptr || src == nullptr) {                                                                    \
            OCTETS_LOG(DDS_LOG_COPY_FAILURE_s, "sample");                                                          \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        return toVox(T##_copy(dst, src));                                                                          \
    }                                                                                                              \
    int P##_serialize(void *endpoint_data, const T *sample, VOXCdrStream *stream, int serialize_encapsulation,     \
                      DDS_UnsignedShort encapsulation_id, int serialize_sample, void *)                            \
    {                                                                                                              \
        return toVox(serializeFields(KEYED, boundsOf(endpoint_data), sample, stream, serialize_encapsulation,      \
                                     encapsulation_id, serialize_sample, false));                                  \
    }                                                                                                              \
    int P##_deserialize(void *endpoint_data, T **sample, int *, VOXCdrStream *stream,                              \
                        int deserialize_encapsulation, int deserialize_sample, void *)                             \
    {                                                                                                              \
        return toVox(sample != nullptr && deserializeFields(KEYED, boundsOf(endpoint_data), *sample, stream,       \
                                                            deserialize_encapsulation, deserialize_sample, false)); \
    }                                                                                                              \
    DDS_UnsignedLong P##_get_serialized_sample_max_size(void *endpoint_data, int include_encapsulation,            \
                                                        DDS_UnsignedShort encapsulation_id,                        \
                                                        DDS_UnsignedLong current_alignment)                        \
    {                                                                                                              \
        return maxSizeOf(KEYED, boundsOf(endpoint_data), include_encapsulation, encapsulation_id,                  \
                         current_alignment);                                                                       \
    }                                                                                                              \
    DDS_UnsignedLong P##_get_serialized_sample_min_size(void *, int include_encapsulation,                         \
                                                        DDS_UnsignedShort encapsulation_id,                        \
                                                        DDS_UnsignedLong current_alignment)                        \
    {                                                                                                              \
        return minSizeOf(KEYED, include_encapsulation, encapsulation_id, current_alignment);                       \
    }                                                                                                              \
    DDS_UnsignedLong P##_get_serialized_sample_size(void *, int include_encapsulation,                             \
                                                    DDS_UnsignedShort encapsulation_id,                            \
                                                    DDS_UnsignedLong current_alignment, const T *sample)           \
    {                                                                                                              \
        return sampleSizeOf(KEYED, include_encapsulation, encapsulation_id, current_alignment, sample);            \
    }                                                                                                              \
    int P##_get_key_kind(void) { return keyKind<KEYED>(); }

// ---- Storage sized by an endpoint ----------------------------------------------------------------

DDS_Boolean DDS_Octets_initialize_exI(DDS_Octets *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory,
                                      const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    if (!DDS_Octets_initialize_ex(self, allocate_pointers, allocate_memory)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!newValue(&self->value, pooledSize(config, false))) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Octets_initializeI(DDS_Octets *self, const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    return DDS_Octets_initialize_exI(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, config);
}

DDS_Boolean DDS_KeyedOctets_initialize_exI(DDS_KeyedOctets *self, DDS_Boolean allocate_pointers,
                                           DDS_Boolean allocate_memory,
                                           const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    if (!DDS_KeyedOctets_initialize_ex(self, allocate_pointers, allocate_memory)) {
        return DDS_BOOLEAN_FALSE;
    }
    const int32_t keySize = pooledSize(config, true);
    if (keySize > 0) {
        self->key = DDS_String_alloc(static_cast<size_t>(keySize) - 1u);
        if (self->key == nullptr) {
            OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample key");
            return DDS_BOOLEAN_FALSE;
        }
        self->key[0] = '\0';
    }
    if (!newValue(&self->value, pooledSize(config, false))) {
        DDS_String_free(self->key);
        self->key = nullptr;
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedOctets_initializeI(DDS_KeyedOctets *self,
                                        const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    return DDS_KeyedOctets_initialize_exI(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, config);
}

// ---- Plug-in support ------------------------------------------------------------------------------

/* The forms both types have alike; T is the sample type. */
#define OCTETS_PLUGIN_SUPPORT_DEFINE(T)                                                                            \
    T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers)                                              \
    {                                                                                                              \
        return createRecord<T>(allocate_pointers, nullptr, false, "sample");                                       \
    }                                                                                                              \
    T *T##PluginSupport_create_data(void) { return T##PluginSupport_create_data_ex(DDS_BOOLEAN_TRUE); }            \
    T *T##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *alloc_params)                       \
    {                                                                                                              \
        return alloc_params == nullptr ? nullptr : T##PluginSupport_create_data_ex(alloc_params->allocate_pointers); \
    }                                                                                                              \
    T *T##PluginSupport_create_data_exI(DDS_Boolean allocate_pointers,                                             \
                                        const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)           \
    {                                                                                                              \
        return createRecord<T>(allocate_pointers, config, true, "sample");                                         \
    }                                                                                                              \
    DDS_Boolean T##PluginSupport_create_dataI(void **out, void *config) { return poolCreate<T>(out, config, "sample"); } \
    void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean deallocate_pointers)                              \
    {                                                                                                              \
        destroyRecord(sample, deallocate_pointers);                                                                \
    }                                                                                                              \
    void T##PluginSupport_destroy_data(T *sample) { destroyRecord(sample, DDS_BOOLEAN_TRUE); }                      \
    void T##PluginSupport_destroy_data_w_params(T *sample, const DDS_TypeDeallocationParams_t *params)             \
    {                                                                                                              \
        if (params != nullptr) {                                                                                   \
            destroyRecord(sample, params->delete_pointers);                                                        \
        }                                                                                                          \
    }                                                                                                              \
    void T##PluginSupport_destroy_data_exI(T *sample, DDS_Boolean deallocate_pointers)                             \
    {                                                                                                              \
        destroyRecord(sample, deallocate_pointers);                                                                \
    }                                                                                                              \
    void T##PluginSupport_destroy_dataI(void **sample) { poolDestroy<T>(sample); }                                  \
    DDS_Boolean T##PluginSupport_copy_data(T *dst, const T *src) { return T##_copy(dst, src); }                    \
    T *T##PluginSupport_create_key_ex(DDS_Boolean allocate_pointers)                                               \
    {                                                                                                              \
        return createRecord<T>(allocate_pointers, nullptr, false, "key");                                          \
    }                                                                                                              \
    T *T##PluginSupport_create_key(void) { return T##PluginSupport_create_key_ex(DDS_BOOLEAN_TRUE); }              \
    T *T##PluginSupport_create_key_exI(DDS_Boolean allocate_pointers,                                              \
                                       const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)            \
    {                                                                                                              \
        return createRecord<T>(allocate_pointers, config, true, "key");                                            \
    }                                                                                                              \
    DDS_Boolean T##PluginSupport_create_keyI(void **out, void *config) { return poolCreate<T>(out, config, "key"); } \
    void T##PluginSupport_destroy_key_ex(T *key, DDS_Boolean deallocate_pointers)                                  \
    {                                                                                                              \
        destroyRecord(key, deallocate_pointers);                                                                   \
    }                                                                                                              \
    void T##PluginSupport_destroy_key(T *key) { destroyRecord(key, DDS_BOOLEAN_TRUE); }                             \
    void T##PluginSupport_destroy_key_exI(T *key, DDS_Boolean deallocate_pointers)                                 \
    {                                                                                                              \
        destroyRecord(key, deallocate_pointers);                                                                   \
    }                                                                                                              \
    void T##PluginSupport_destroy_keyI(void **key) { poolDestroy<T>(key); }                                         \
    DDS_ReturnCode_t T##Plugin_data_to_string(const T *sample, char *str, DDS_UnsignedLong *str_size,              \
                                              const DDS_PrintFormatProperty *property)                             \
    {                                                                                                              \
        return dataToString(sample, str, str_size, property);                                                      \
    }

OCTETS_PLUGIN_SUPPORT_DEFINE(DDS_Octets)
OCTETS_PLUGIN_SUPPORT_DEFINE(DDS_KeyedOctets)
OCTETS_PLUGIN_SUPPORT_DEFINE(DDS_KeyedString)

DDS_KeyedString *DDS_KeyedStringPluginSupport_create_data_w_size_ex(DDS_Long key_size, DDS_Long size,
                                                                    DDS_Boolean allocate_pointers)
{
    return heapSample<DDS_KeyedString>([&](DDS_KeyedString *sample) {
        return DDS_KeyedString_initialize_w_size_ex(sample, key_size, size, allocate_pointers);
    });
}

DDS_KeyedString *DDS_KeyedStringPluginSupport_create_data_w_size(DDS_Long key_size, DDS_Long size)
{
    return DDS_KeyedStringPluginSupport_create_data_w_size_ex(key_size, size, DDS_BOOLEAN_TRUE);
}

DDS_KeyedString *DDS_KeyedString_new_w_size(DDS_Long key_size, DDS_Long size)
{
    return DDS_KeyedStringPluginSupport_create_data_w_size_ex(key_size, size, DDS_BOOLEAN_TRUE);
}

void DDS_KeyedStringPluginSupport_print_data(const DDS_KeyedString *sample, const char *desc,
                                             DDS_UnsignedLong indent_level)
{
    printHeader(desc, indent_level);
    if (sample == nullptr) {
        VOXCdrType_printIndent(indent_level + 1);
        std::printf("NULL\n");
        return;
    }
    VOXCdrType_printString(sample->key != nullptr ? sample->key : "NULL", "key", indent_level + 1);
    VOXCdrType_printString(sample->value != nullptr ? sample->value : "NULL", "value", indent_level + 1);
}

DDS_Octets *DDS_OctetsPluginSupport_create_data_w_size_ex(DDS_Long size, DDS_Boolean allocate_pointers)
{
    return heapSample<DDS_Octets>(
            [&](DDS_Octets *sample) { return DDS_Octets_initialize_w_size_ex(sample, size, allocate_pointers); });
}

DDS_Octets *DDS_OctetsPluginSupport_create_data_w_size(DDS_Long size)
{
    return DDS_OctetsPluginSupport_create_data_w_size_ex(size, DDS_BOOLEAN_TRUE);
}

DDS_KeyedOctets *DDS_KeyedOctetsPluginSupport_create_data_w_size_ex(DDS_Long key_size, DDS_Long size,
                                                                    DDS_Boolean allocate_pointers)
{
    return heapSample<DDS_KeyedOctets>([&](DDS_KeyedOctets *sample) {
        return DDS_KeyedOctets_initialize_w_size_ex(sample, key_size, size, allocate_pointers);
    });
}

DDS_KeyedOctets *DDS_KeyedOctetsPluginSupport_create_data_w_size(DDS_Long key_size, DDS_Long size)
{
    return DDS_KeyedOctetsPluginSupport_create_data_w_size_ex(key_size, size, DDS_BOOLEAN_TRUE);
}

/* Passes over one serialized sample, its key and value within the endpoint's bounds (and the
 * stream's); a negative value length is malformed and refused. */
DDS_Boolean DDS_KeyedOctetsPlugin_skip(void *endpoint_data, VOXCdrStream *stream, DDS_Boolean skip_encapsulation,
                                       DDS_Boolean skip_sample)
{
    const Bounds bounds = boundsOf(endpoint_data);
    if (stream == nullptr) {
        OCTETS_LOG(DDS_LOG_BAD_PARAMETER_s, "stream");
        return DDS_BOOLEAN_FALSE;
    }
    if (skip_encapsulation && (!VOXCdrStream_align(stream, 4) || !VOXCdrStream_skipOctets(stream, 4))) {
        OCTETS_LOG(VOX_CDR_LOG_SKIP_FAILURE_s, "cdr encapsulation");
        return DDS_BOOLEAN_FALSE;
    }
    if (!skip_sample) {
        return DDS_BOOLEAN_TRUE;
    }
    if (isXcdr2(stream->_encapsulationKind)) {
        uint32_t bodyLength = 0;
        char *body = nullptr;
        VOXCdrStreamSavedBounds saved {};
        if (!VOXXCdrStream_deserializeDHeader(stream, nullptr, &bodyLength, &body, &saved)) {
            OCTETS_LOG(VOX_CDR_LOG_SKIP_FAILURE_s, "dheader");
            return DDS_BOOLEAN_FALSE;
        }
        VOXXCdrStream_restoreBounds(stream, &saved);
        stream->_currentPosition = body + bodyLength;
        return DDS_BOOLEAN_TRUE;
    }
    if (!VOXCdrStream_skipString(stream, static_cast<uint32_t>(bounds.key))) {
        OCTETS_LOG(VOX_CDR_LOG_SKIP_FAILURE_s, "key");
        return DDS_BOOLEAN_FALSE;
    }
    int32_t length = 0;
    if (!VOXCdrStream_deserializeLong(stream, &length)) {
        OCTETS_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "length");
        return DDS_BOOLEAN_FALSE;
    }
    if (length > bounds.value) {
        OCTETS_LOG(VOX_LOG_ANY_s, "value length is greater than alloc size");
        return DDS_BOOLEAN_FALSE;
    }
    if (length < 0 || (length > 0 && !VOXCdrStream_skipOctets(stream, static_cast<uint32_t>(length)))) {
        OCTETS_LOG(VOX_CDR_LOG_SKIP_FAILURE_s, "value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

extern "C" {

OCTETS_PLUGIN_SLOTS_DEFINE(DDS_OctetsPlugin, DDS_Octets, false)
OCTETS_PLUGIN_SLOTS_DEFINE(DDS_KeyedOctetsPlugin, DDS_KeyedOctets, true)

DDS_UnsignedLong DDS_KeyedOctetsPlugin_get_serialized_key_max_size(void *endpoint_data, int include_encapsulation,
                                                                   DDS_UnsignedShort encapsulation_id,
                                                                   DDS_UnsignedLong current_alignment)
{
    return keyMaxSize(endpoint_data, include_encapsulation, encapsulation_id, current_alignment);
}

int DDS_KeyedOctetsPlugin_serialize_key(void *endpoint_data, const DDS_KeyedOctets *sample, VOXCdrStream *stream,
                                        int serialize_encapsulation, DDS_UnsignedShort encapsulation_id,
                                        int serialize_key, void *)
{
    return toVox(serializeFields(true, boundsOf(endpoint_data), sample, stream, serialize_encapsulation,
                                 encapsulation_id, serialize_key, true));
}

int DDS_KeyedOctetsPlugin_deserialize_key(void *endpoint_data, DDS_KeyedOctets **sample, int *, VOXCdrStream *stream,
                                          int deserialize_encapsulation, int deserialize_key, void *)
{
    return toVox(sample != nullptr && deserializeFields(true, boundsOf(endpoint_data), *sample, stream,
                                                        deserialize_encapsulation, deserialize_key, true));
}

int DDS_KeyedOctetsPlugin_instance_to_key(void *endpoint_data, DDS_KeyedOctets *key_holder,
                                          const DDS_KeyedOctets *sample)
{
    return instanceToKey(endpoint_data, key_holder, sample);
}

int DDS_KeyedOctetsPlugin_key_to_instance(void *endpoint_data, DDS_KeyedOctets *sample,
                                          const DDS_KeyedOctets *key_holder)
{
    return keyToInstance(endpoint_data, sample, key_holder);
}

int DDS_KeyedOctetsPlugin_instance_to_keyhash(void *, void *key_hash, const DDS_KeyedOctets *sample,
                                              DDS_UnsignedShort)
{
    return keyHashOf(key_hash, sample);
}

/* Reads only the key (an XCDR2 body is then passed whole through its DHeader) into a scratch
 * record and hashes it. */
int DDS_KeyedOctetsPlugin_serialized_sample_to_keyhash(void *endpoint_data, VOXCdrStream *stream, void *key_hash,
                                                       int deserialize_encapsulation, void *)
{
    DDS_KeyedOctets scratch {nullptr, 0, nullptr};
    if (!deserializeFields(true, boundsOf(endpoint_data), &scratch, stream, deserialize_encapsulation, VOX_TRUE,
                           true)) {
        DDS_String_free(scratch.key);
        return VOX_FALSE;
    }
    const VOXBoolean hashed = keyHashOf(key_hash, &scratch);
    DDS_String_free(scratch.key);
    if (!hashed) {
        OCTETS_LOG(VOX_LOG_ANY_FAILURE_s, "instance to keyhash");
    }
    return hashed;
}

}  // extern "C"

namespace {

/* A sequence's fresh elements hold no storage, which the record copies refuse: their elements get
 * it first. */
DDS_Boolean copyOctetsElement(DDS_Octets *dst, const DDS_Octets *src)
{
    if (dst != nullptr && src != nullptr && !prepareCopy(fieldsOf(false, dst), src->length)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Octets_copy(dst, src);
}

DDS_Boolean copyKeyedOctetsElement(DDS_KeyedOctets *dst, const DDS_KeyedOctets *src)
{
    if (dst != nullptr && src != nullptr && !prepareCopy(fieldsOf(true, dst), src->length)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_KeyedOctets_copy(dst, src);
}

DDS_Boolean copyStringWrapperElement(DDS_StringWrapper *dst, const DDS_StringWrapper *src)
{
    if (dst != nullptr && dst->value == nullptr && (dst->value = DDS_String_dup("")) == nullptr) {
        OCTETS_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_StringWrapper_copy(dst, src);
}

}  // namespace

DDS_SEQUENCE_DEFINE(DDS_OctetsSeq, DDS_Octets,
                    ::redevadi::seq::BuiltinElement<DDS_Octets, DDS_Octets_initialize_ex, copyOctetsElement,
                                                    DDS_Octets_finalize_ex>)
DDS_SEQUENCE_DEFINE(DDS_KeyedOctetsSeq, DDS_KeyedOctets,
                    ::redevadi::seq::BuiltinElement<DDS_KeyedOctets, DDS_KeyedOctets_initialize_ex,
                                                    copyKeyedOctetsElement, DDS_KeyedOctets_finalize_ex>)
DDS_SEQUENCE_DEFINE_RECORD(DDS_StringWrapperSeq, DDS_StringWrapper, DDS_StringWrapper_initialize,
                           copyStringWrapperElement, DDS_StringWrapper_finalize)
