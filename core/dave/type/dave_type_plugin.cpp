/*
 * Implements the type plug-in operations on top of the XCDR interpreter: writing and reading
 * samples and keys, working out their sizes, and setting the bounds of the builtin string and
 * octet types. The serialize, deserialize and size functions find the type's programs through the
 * endpoint's participant data, and those that touch a stream settle its encapsulation before the
 * interpreter runs with a per-call copy of the endpoint's program context. A type without key
 * members is handled as if its whole sample were the key, and the key functions must agree on
 * that. Builtin bounds are set up for the participant first, since the endpoint's fall back to
 * them.
 */
#include "dave/type/dave_type_plugin.h"

#include <algorithm>
#include <cstddef>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"

// These checks stop the build when a member is added, moved or resized. Code compiled against
// another layout would otherwise call the wrong slot or read the wrong field.
static_assert(sizeof(DAVETypePlugin) == 368 && offsetof(DAVETypePlugin, typeCode) == 232, "plug-in table layout");
static_assert(offsetof(DAVETypePlugin, serialize) == 80 && offsetof(DAVETypePlugin, getKeyKind) == 152 &&
                      offsetof(DAVETypePlugin, pluginTag) == 256 && offsetof(DAVETypePlugin, typeName) == 336 &&
                      offsetof(DAVETypePlugin, selfReference) == 352 && offsetof(DAVETypePlugin, zeroCopyTransfer) == 360,
              "plug-in slot offsets");
static_assert(sizeof(DAVETypePluginDefaultParticipantData) == 80, "participant data layout");
static_assert(sizeof(VOXXCdrProgramContext) == 88, "program context layout");
// The context's 88 bytes start at 208 and end at 296, within the 304 checked here, so a change to
// VOXXCdrProgramContext also changes this struct.
static_assert(sizeof(DAVETypePluginDefaultEndpointData) == 304 &&
                      offsetof(DAVETypePluginDefaultEndpointData, maxSerializedSampleSize) == 136 &&
                      offsetof(DAVETypePluginDefaultEndpointData, participantData) == 144 &&
                      offsetof(DAVETypePluginDefaultEndpointData, sampleAssignability) == 152 &&
                      offsetof(DAVETypePluginDefaultEndpointData, unionDiscriminatorAcceptance) == 153 &&
                      offsetof(DAVETypePluginDefaultEndpointData, typePlugin) == 200 &&
                      offsetof(DAVETypePluginDefaultEndpointData, programContext) == 208,
              "endpoint data layout");
static_assert(offsetof(VOXCdrStream, _bufferLength) == 24 && offsetof(VOXCdrStream, _currentPosition) == 32,
              "stream layout");

namespace {

// Null when the endpoint data, its participant data or the programs themselves are missing, so
// that callers need a single check.
const VOXXCdrInterpreterPrograms *programsOf(const DAVETypePluginDefaultEndpointData *endpointData)
{
    if (endpointData == nullptr || endpointData->participantData == nullptr) {
        return nullptr;
    }
    return endpointData->participantData->programs;
}

// Relies on the XCDR2 ids being consecutive, from plain big-endian to parameter-list
// little-endian.
bool isXcdr2(uint16_t id)
{
    return id >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE && id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
}

bool isKnown(uint16_t id)
{
    // The XCDR1 ids start at 0, so one upper limit covers them; an id between the two families or
    // above the second is refused.
    return id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE || isXcdr2(id);
}

// The id that the type's extensibility asks for within the family and byte order of `id`.
uint16_t encapsulationFor(const VOXXCdrInterpreterPrograms *programs, uint16_t id)
{
    // In an encapsulation id the lowest bit gives the byte order, 1 for little-endian. It is taken
    // off here and put back on the big-endian base at the end.
    bool little = (id & 1u) != 0;
    const VOXCdrTypeCode *tc = programs->typeCode;
    // An alias says nothing about extensibility, so the chain is followed to the type it finally
    // names.
    while (tc != nullptr && (tc->_kind & VOX_CDR_TYPECODE_KIND_MASK) == VOX_CDR_TK_ALIAS) {
        tc = tc->_typeCode;
    }
    uint32_t kindWord = tc != nullptr ? tc->_kind : 0;
    uint32_t kind = kindWord & VOX_CDR_TYPECODE_KIND_MASK;
    bool aggregate = kind == VOX_CDR_TK_STRUCT || kind == VOX_CDR_TK_VALUE || kind == VOX_CDR_TK_UNION;
    bool mutableType = aggregate && (kindWord & VOX_CDR_TYPECODE_FLAG_MUTABLE) != 0;
    // Extensibility flags count for structs, values and unions; anything else is treated as final.
    // An aggregate with neither flag is appendable.
    bool finalType = !aggregate || (kindWord & VOX_CDR_TYPECODE_FLAG_FINAL) != 0;
    uint16_t base;
    // XCDR2 has a separate id for each extensibility, while XCDR1 writes final and appendable
    // types alike. An appendable struct asked for in CDR2_LE therefore gets D_CDR2_LE, but asked
    // for in CDR_LE it keeps CDR_LE; a mutable one gets PL_CDR2_LE or PL_CDR_LE.
    if (isXcdr2(id)) {
        base = mutableType ? VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE
                           : (finalType ? VOX_CDR_ENCAPSULATION_ID_CDR2_BE : VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE);
    } else {
        base = mutableType ? VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE : VOX_CDR_ENCAPSULATION_ID_CDR_BE;
    }
    return static_cast<uint16_t>(base | (little ? 1u : 0u));
}

VOXXCdrProgramContext contextOf(DAVETypePluginDefaultEndpointData *endpointData)
{
    // Works on a copy, so the context stored in the endpoint is not changed by a call.
    VOXXCdrProgramContext context = endpointData->programContext;
    // Three zero flags are taken to mean that the endpoint's context was not set up, and the
    // defaults are used. The endpoint's own values are filled in afterwards, so that initializing
    // cannot overwrite them.
    if (context.allocateMemory == 0 && context.allocatePointers == 0 && context.checkBounds == 0) {
        VOXXCdrProgramContext_initialize(&context);
    }
    context.endpointData = endpointData;
    context.sampleAssignability = endpointData->sampleAssignability;
    context.unionDiscriminatorAcceptance = endpointData->unionDiscriminatorAcceptance;
    return context;
}

// Adds the header to a size and saturates at VOX_XCDR_UNBOUNDED_SIZE instead of wrapping.
// `overflow` may be null; it is set to true on overflow but not cleared otherwise, so the caller
// has to start it at false.
uint32_t withHeader(uint32_t size, bool overflowed, VOXBoolean includeEncapsulation, VOXBoolean *overflow)
{
    if (overflowed) {
        if (overflow != nullptr) {
            *overflow = VOX_TRUE;
        }
        return VOX_XCDR_UNBOUNDED_SIZE;
    }
    uint64_t total = static_cast<uint64_t>(size) + (includeEncapsulation ? VOX_CDR_ENCAPSULATION_HEADER_SIZE : 0);
    if (total > VOX_XCDR_UNBOUNDED_SIZE) {
        if (overflow != nullptr) {
            *overflow = VOX_TRUE;
        }
        return VOX_XCDR_UNBOUNDED_SIZE;
    }
    return static_cast<uint32_t>(total);
}

uint32_t maxSize(DAVETypePluginDefaultEndpointData *endpointData, VOXBoolean *overflow, VOXBoolean includeEncapsulation,
                 int version, uint32_t currentAlignment, VOXBoolean keyOnly)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    VOXBoolean overflowed = VOX_FALSE;
    // Alignment counts from the first byte after the encapsulation header. When the header is
    // included the sample therefore starts at 0, and the caller's alignment matters only without
    // it.
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleMaxSize(programs, &overflowed, version,
                                                                  includeEncapsulation ? 0 : currentAlignment, keyOnly);
    return withHeader(size, overflowed != 0, includeEncapsulation, overflow);
}

/* The encapsulation a sample or key is written in (the type's own for the requested
 * representation): its header written, or only set on the stream. */
bool beginEncapsulation(const VOXXCdrInterpreterPrograms *programs, VOXCdrStream *stream,
                        VOXBoolean serializeEncapsulation, uint16_t encapsulationId)
{
    if (programs == nullptr || stream == nullptr || !isKnown(encapsulationId)) {
        return false;
    }
    // The caller's id settles just the XCDR version and the byte order; the rest follows from the
    // type, so the id written can differ from the one asked for.
    const uint16_t id = encapsulationFor(programs, encapsulationId);
    return serializeEncapsulation ? VOXXCdrStream_serializeCdrEncapsulation(stream, id, 0) != 0
                                  : VOXCdrStream_setEncapsulationKind(stream, id) != 0;
}

bool boundValid(int32_t bound)
{
    return bound > 0;  // DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED included
}

// A kind is also an index into the size arrays, so this has to be checked before any of them is
// read with it.
bool builtinKindValid(int32_t kind)
{
    return kind >= 0 && kind < DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT;
}

bool builtinKindKeyed(int32_t kind)
{
    return kind == DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING || kind == DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS;
}

// A configured bound, or `fallback` where none is set.
int32_t boundOr(int32_t configured, int32_t fallback)
{
    // Zero means not set. A negative value is passed through on purpose of the check in
    // boundValid: -1 stays -1 and makes the initialization fail rather than turning into the
    // fallback.
    return configured != 0 ? configured : fallback;
}

}  // namespace

extern "C" {

// Fills in the bounds of the four builtin types, not just those of `kind`, and fails if one of
// them is negative. `self` has been overwritten by then, so its contents are not to be used after
// a false return.
VOXBoolean DAVETypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
        DAVETypePluginDefaultParticipantBuiltinTypeConfigData *self, const void *participantInfo, int32_t kind)
{
    if (self == nullptr || !builtinKindValid(kind)) {
        return VOX_FALSE;
    }
    // Without participant info the sizes stay zero, and each bound below becomes unbounded.
    DAVETypePluginBuiltinTypeSizes sizes{};
    if (participantInfo != nullptr) {
        sizes = static_cast<const DAVETypePluginParticipantInfo *>(participantInfo)->builtinTypes;
    }
    *self = DAVETypePluginDefaultParticipantBuiltinTypeConfigData{};
    // The order must follow the kind constants, because the loop pairs entry i with
    // sizes.maxSize[i]. Swapping two entries would give one type the bound of another.
    int32_t *const values[DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT] = {&self->stringMaxSize, &self->octetsMaxSize,
                                                                 &self->keyedStringMaxSize, &self->keyedOctetsMaxSize};
    for (int32_t i = 0; i < DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT; ++i) {
        *values[i] = boundOr(sizes.maxSize[i], DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED);
    }
    self->keyedStringMaxKeySize =
            boundOr(sizes.maxKeySize[DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING], DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED);
    self->keyedOctetsMaxKeySize =
            boundOr(sizes.maxKeySize[DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS], DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED);
    self->kind = kind;
    for (const int32_t bound : {self->stringMaxSize, self->octetsMaxSize, self->keyedStringMaxSize,
                                self->keyedOctetsMaxSize, self->keyedStringMaxKeySize, self->keyedOctetsMaxKeySize}) {
        if (!boundValid(bound)) {
            return VOX_FALSE;
        }
    }
    return VOX_TRUE;
}

// The endpoint's own size wins over the participant's, in both directions: with a participant
// bound of 1024, an own size of 0 gives 1024, 256 gives 256 and 4096 gives 4096. The participant's
// bound is a default, not a limit.
VOXBoolean DAVETypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
        DAVETypePluginDefaultEndpointBuiltinTypeConfigData *self,
        const DAVETypePluginDefaultParticipantBuiltinTypeConfigData *participantConfig,
        const DAVETypePluginEndpointInfo *endpointInfo, int32_t kind)
{
    if (self == nullptr || participantConfig == nullptr || !builtinKindValid(kind)) {
        return VOX_FALSE;
    }
    const int32_t participantMax[DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT] = {
            participantConfig->stringMaxSize, participantConfig->octetsMaxSize, participantConfig->keyedStringMaxSize,
            participantConfig->keyedOctetsMaxSize};
    // Kinds without a key have no key bound to inherit.
    const int32_t participantKeyMax =
            kind == DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING  ? participantConfig->keyedStringMaxKeySize
            : kind == DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS ? participantConfig->keyedOctetsMaxKeySize
                                                            : DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    const DAVETypePluginBuiltinTypeSizes own = endpointInfo != nullptr ? endpointInfo->builtinTypes
                                                                       : DAVETypePluginBuiltinTypeSizes{};
    *self = DAVETypePluginDefaultEndpointBuiltinTypeConfigData{};
    self->allocSize = boundOr(own.maxSize[kind], participantMax[kind]);
    self->keyAllocSize = builtinKindKeyed(kind) ? boundOr(own.maxKeySize[kind], participantKeyMax)
                                                : DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    self->keyHashMaxSize = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    return boundValid(self->allocSize) && boundValid(self->keyAllocSize) ? VOX_TRUE : VOX_FALSE;
}

// Writes the encapsulation first, then the sample. The last parameter is part of the signature but
// is not used.
VOXBoolean DAVETypePlugin_interpretedSerialize(DAVETypePluginDefaultEndpointData *endpointData, const void *sample,
                                               VOXCdrStream *stream, VOXBoolean serializeEncapsulation,
                                               uint16_t encapsulationId, VOXBoolean serializeSample, void *)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    if (!beginEncapsulation(programs, stream, serializeEncapsulation, encapsulationId)) {
        return VOX_FALSE;
    }
    // With this flag off, the call ends after the encapsulation is written or set, and `sample` is
    // not looked at.
    if (!serializeSample) {
        return VOX_TRUE;
    }
    VOXXCdrProgramContext context = contextOf(endpointData);
    return VOXXCdrInterpreter_serialize(programs, sample, stream, &context);
}

VOXBoolean DAVETypePlugin_interpretedSerializeKey(DAVETypePluginDefaultEndpointData *endpointData, const void *sample,
                                                  VOXCdrStream *stream, VOXBoolean serializeEncapsulation,
                                                  uint16_t encapsulationId, VOXBoolean serializeKey, void *)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    if (!beginEncapsulation(programs, stream, serializeEncapsulation, encapsulationId)) {
        return VOX_FALSE;
    }
    if (!serializeKey) {
        return VOX_TRUE;
    }
    VOXXCdrProgramContext context = contextOf(endpointData);
    // The unkeyed branch has to mirror interpretedDeserializeKey, or the bytes written here would
    // be read back with the wrong program. `programs` cannot be null at this point, as
    // beginEncapsulation refused that.
    return programs->keyed ? VOXXCdrInterpreter_serializeKey(programs, sample, stream, &context)
                           : VOXXCdrInterpreter_serialize(programs, sample, stream, &context);
}

VOXBoolean DAVETypePlugin_interpretedDeserialize(DAVETypePluginDefaultEndpointData *endpointData, void *sample,
                                                 VOXCdrStream *stream, VOXBoolean deserializeEncapsulation,
                                                 VOXBoolean deserializeSample, void *)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    if (programs == nullptr || stream == nullptr) {
        return VOX_FALSE;
    }
    // Reading the header also sets the stream's encapsulation from it. When the flag is off, the
    // stream keeps the kind it already has, so the caller must have set it.
    if (deserializeEncapsulation && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
        return VOX_FALSE;
    }
    if (!deserializeSample) {
        return VOX_TRUE;
    }
    VOXXCdrProgramContext context = contextOf(endpointData);
    return VOXXCdrInterpreter_deserialize(programs, sample, stream, &context);
}

VOXBoolean DAVETypePlugin_interpretedDeserializeKey(DAVETypePluginDefaultEndpointData *endpointData, void *sample,
                                                    VOXCdrStream *stream, VOXBoolean deserializeEncapsulation,
                                                    VOXBoolean deserializeKey, void *)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    if (programs == nullptr || stream == nullptr) {
        return VOX_FALSE;
    }
    if (deserializeEncapsulation && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
        return VOX_FALSE;
    }
    // A null sample counts as success: the header may have been consumed, but the key bytes stay
    // unread in the stream.
    if (!deserializeKey || sample == nullptr) {
        return VOX_TRUE;
    }
    VOXXCdrProgramContext context = contextOf(endpointData);
    // A type without key members has its whole sample as key.
    return programs->keyed ? VOXXCdrInterpreter_deserializeKey(programs, sample, stream, &context)
                           : VOXXCdrInterpreter_deserialize(programs, sample, stream, &context);
}

// Returns 0 when there are no programs, when the id is unknown or when the total does not fit in
// 32 bits.
uint32_t DAVETypePlugin_interpretedGetSerializedSampleSize(DAVETypePluginDefaultEndpointData *endpointData,
                                                           VOXBoolean includeEncapsulation, uint16_t encapsulationId,
                                                           uint32_t currentAlignment, const void *sample)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    if (programs == nullptr || !isKnown(encapsulationId)) {
        return 0;
    }
    int version = isXcdr2(encapsulationId) ? 2 : 1;
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleSize(programs, sample, version,
                                                               includeEncapsulation ? 0 : currentAlignment);
    // With a null sample, a zero size is returned as it is, without a header on top, so that the
    // result does not look like a valid length.
    if (size == 0 && sample == nullptr) {
        return 0;
    }
    // The sum is made in 64 bits to notice a wrap: 0xFFFFFFFE plus the 4-byte CDR header is
    // 0x100000002, which gives 0 instead of 2.
    uint64_t total = static_cast<uint64_t>(size) + (includeEncapsulation ? VOX_CDR_ENCAPSULATION_HEADER_SIZE : 0);
    return total > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(total);
}

uint32_t DAVETypePlugin_interpretedGetSerializedSampleMaxSize(DAVETypePluginDefaultEndpointData *endpointData,
                                                              VOXBoolean *overflow, VOXBoolean includeEncapsulation,
                                                              uint16_t encapsulationId, uint32_t currentAlignment)
{
    return maxSize(endpointData, overflow, includeEncapsulation, isXcdr2(encapsulationId) ? 2 : 1, currentAlignment,
                   VOX_FALSE);
}

uint32_t DAVETypePlugin_interpretedGetSerializedKeyMaxSize(DAVETypePluginDefaultEndpointData *endpointData,
                                                           VOXBoolean *overflow, VOXBoolean includeEncapsulation,
                                                           uint16_t encapsulationId, uint32_t currentAlignment)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    // Must match the choice made in interpretedSerializeKey: without key members the whole sample
    // is written as key, so its bound is the whole sample's.
    VOXBoolean keyOnly = programs != nullptr && programs->keyed ? VOX_TRUE : VOX_FALSE;
    return maxSize(endpointData, overflow, includeEncapsulation, isXcdr2(encapsulationId) ? 2 : 1, currentAlignment,
                   keyOnly);
}

uint32_t DAVETypePlugin_interpretedGetSerializedKeyMaxSizeForKeyhash(DAVETypePluginDefaultEndpointData *endpointData,
                                                                     VOXBoolean *overflow, uint16_t encapsulationId,
                                                                     uint32_t currentAlignment)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    VOXBoolean keyOnly = programs != nullptr && programs->keyed ? VOX_TRUE : VOX_FALSE;
    // No header is counted here, so currentAlignment does reach the interpreter.
    return maxSize(endpointData, overflow, VOX_FALSE, isXcdr2(encapsulationId) ? 2 : 1, currentAlignment, keyOnly);
}

uint32_t DAVETypePlugin_interpretedGetSerializedSampleMinSize(DAVETypePluginDefaultEndpointData *endpointData,
                                                              VOXBoolean includeEncapsulation, uint16_t encapsulationId,
                                                              uint32_t currentAlignment)
{
    const VOXXCdrInterpreterPrograms *programs = programsOf(endpointData);
    if (programs == nullptr || !isKnown(encapsulationId)) {
        return 0;
    }
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleMinSize(programs, isXcdr2(encapsulationId) ? 2 : 1,
                                                                  includeEncapsulation ? 0 : currentAlignment);
    // A zero from the interpreter is returned as zero even if a header was asked for, so the
    // caller does not get a header-only length as minimum.
    if (size == 0) {
        return 0;
    }
    uint64_t total = static_cast<uint64_t>(size) + (includeEncapsulation ? VOX_CDR_ENCAPSULATION_HEADER_SIZE : 0);
    return total > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(total);
}

// Gives one buffer size that holds the sample, header included, in either XCDR version, or 0 when
// no such bound can be given. It works through the plug-in's own slot, so it does not depend on
// the interpreter functions above.
uint32_t DAVETypePlugin_boundedSampleMaxSize(const DAVETypePlugin *plugin, void *endpointData)
{
    if (plugin == nullptr || plugin->getSerializedSampleMaxSize == nullptr || plugin->typeCode == nullptr) {
        return 0;
    }
    int32_t extensibility = -1;
    // The failed lookup and any extensibility kind other than 0 end the same way, without a bound.
    if (!VOXCdrTypeCode_get_extensibility_kind(plugin->typeCode, &extensibility) || extensibility != 0) {
        return 0;
    }
    /* Plug-ins say "unbounded" with sizes near 2^31; anything that large bounds nothing. */
    constexpr uint32_t kNoBound = 1u << 30;
    uint32_t largest = 0;
    // The versions can differ in size because XCDR1 aligns 8-byte values to 8 and XCDR2 to 4. A
    // 4-byte member followed by an 8-byte one takes 16 bytes in the first and 12 in the second.
    // Byte order does not affect the size, so one id per version is enough.
    for (const uint16_t id : {uint16_t{VOX_CDR_ENCAPSULATION_ID_CDR_LE}, uint16_t{VOX_CDR_ENCAPSULATION_ID_CDR2_LE}}) {
        const uint32_t size = plugin->getSerializedSampleMaxSize(endpointData, VOX_TRUE, id, 0);
        // One version without a usable bound is enough to give up, as the sample might be written
        // in that one.
        if (size == 0 || size >= kNoBound) {
            return 0;
        }
        largest = std::max(largest, size);
    }
    // Rounds up to a multiple of 4: 21 becomes 24, and 20 stays 20. The sum cannot wrap, since
    // `largest` is below 2^30 here.
    return (largest + 3u) & ~3u;
}

}  // extern "C"
