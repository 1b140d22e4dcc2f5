/* The runtime behind the generated-type stamps (see dds_c_generated_type.hpp): TypeCode
 * builders, sample records on the heap, and the interpreted plug-in operations over a temporary
 * plug-in context. */
#include "builtin/dds_c_generated_type.hpp"

#include <type_traits>

#include "builtin/dds_c_builtin_cdr.hpp"
#include "cdr/cdr_interpreter_log.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "dave/common/dave_types.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "typecode/dds_c_program_hooks.h"

namespace redevadi::builtin::generated {

namespace {

// Not const because the annotation's string field takes a plain char pointer. Every member given
// this default points at the same array, so it must be neither written to nor freed through a
// member.
char kEmptyText[] = "";
/* Program kinds of the buffer conversions: serialize, deserialize, size, max size, key. */
constexpr uint32_t kProgramKinds = 0x1B;
// Doubles as the "representation not allowed" answer of nativeEncapsulation, so callers must test
// for it before using the id.
constexpr uint16_t kInvalidEncapsulation = 0xFFFF;

// Writes the tag and the matching union field together, as the two setters below do. A tag that
// disagreed with the field written would make a reader of the annotation pick the wrong one.
void setLong(VOXXCdrAnnotationValue &v, int32_t value)
{
    v.kind = DDS_TK_LONG;
    v.value.longValue = value;
}
void setULong(VOXXCdrAnnotationValue &v, uint32_t value)
{
    v.kind = DDS_TK_ULONG;
    v.value.ulongValue = value;
}
void setLongLong(VOXXCdrAnnotationValue &v, int64_t value)
{
    v.kind = DDS_TK_LONGLONG;
    v.value.longlongValue = value;
}

/* Default generation property with its sixth flag cleared (programs of generated plug-ins). */
VOXXCdrInterpreterProgramsGenProperty pluginGenProperty()
{
    VOXXCdrInterpreterProgramsGenProperty property;
    VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    property.flags[5] = 0;
    return property;
}

// Returns null without a factory or a type. A successful call takes a reference on the shared
// entry: ScopedPrograms gives it back, while sharedPrograms keeps it.
DDS_TypeCodeFactoryTypeCodeProgramsData *assertPrograms(DDS_TypeCode *type)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr || type == nullptr) {
        return nullptr;
    }
    VOXXCdrInterpreterProgramsGenProperty interpreterProperty = pluginGenProperty();
    DDS_TypeCodeProgramsGenProperty property;
    // The property is carried over byte by byte between two separately declared structs. This
    // check stops the build if their sizes part, but it does not compare field order, so a change
    // to one layout must be mirrored in the other.
    static_assert(sizeof property == sizeof interpreterProperty);
    std::memcpy(&property, &interpreterProperty, sizeof property);
    return DDS_TypeCodeFactory_assert_programs_in_global_list(factory, type, &property, kProgramKinds);
}

/* One reference on a type's programs for the length of one call. */
class ScopedPrograms {
public:
    explicit ScopedPrograms(DDS_TypeCode *type) : entry_(assertPrograms(type)) {}
    ~ScopedPrograms()
    {
        // No entry means that no reference was taken, so there is nothing to give back.
        if (entry_ != nullptr) {
            DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(), entry_);
        }
    }
    // A copy would hold the same entry, and the two destructors would release one reference twice.
    ScopedPrograms(const ScopedPrograms &) = delete;
    ScopedPrograms &operator=(const ScopedPrograms &) = delete;
    // The pointer is borrowed and must not be used after this object is gone. Callers test it for
    // null before they build a PluginContext on it.
    VOXXCdrInterpreterPrograms *get() const
    {
        return DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(entry_);
    }

private:
    DDS_TypeCodeFactoryTypeCodeProgramsData *entry_;
};

/* Encapsulation id of a data representation for a TypeCode: XCDR 1 (little endian), XCDR2 7;
 * automatic gives 7 only for a type that allows XCDR2 alone; 0xFFFF when not allowed. */
uint16_t nativeEncapsulation(const DDS_TypeCode *type, DDS_DataRepresentationId_t representation)
{
    const uint32_t mask = type->_annotations.allowedDataRepresentationMask;
    const bool xcdr = (mask & VOX_CDR_DATA_REPRESENTATION_MASK_XCDR) != 0;
    const bool xcdr2 = (mask & VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2) != 0;
    switch (representation) {
    case 0:
        return xcdr ? VOX_CDR_ENCAPSULATION_ID_CDR_LE : kInvalidEncapsulation;
    case 2:
        return xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_LE : kInvalidEncapsulation;
    case -1:
        // Automatic prefers XCDR when both are allowed. With both bits set, as initTypeCode leaves
        // them, this test fails and the line below returns CDR_LE; with only the XCDR2 bit the
        // answer is CDR2_LE; with neither it is 0xFFFF.
        if (xcdr2 && !xcdr) {
            return VOX_CDR_ENCAPSULATION_ID_CDR2_LE;
        }
        return xcdr ? VOX_CDR_ENCAPSULATION_ID_CDR_LE : kInvalidEncapsulation;
    default:
        return kInvalidEncapsulation;
    }
}

/* The temporary plug-in context of one buffer conversion. */
struct PluginContext {
    DAVETypePlugin plugin;
    DAVETypePluginDefaultParticipantData participantData;
    DAVETypePluginDefaultEndpointData endpointData;

    // Builds just enough of a plug-in, participant and endpoint for the interpreted calls, without
    // registering anything. The type and programs are borrowed, so the ScopedPrograms that
    // supplies them must outlive the context.
    PluginContext(DDS_TypeCode *type, VOXXCdrInterpreterPrograms *programs)
    {
        // All three records are cleared before any link is set, so every field not assigned below
        // is zero or null.
        std::memset(static_cast<void *>(&plugin), 0, sizeof plugin);
        std::memset(static_cast<void *>(&participantData), 0, sizeof participantData);
        std::memset(static_cast<void *>(&endpointData), 0, sizeof endpointData);
        plugin.typeCode = type;
        participantData.programs = programs;
        endpointData.participantData = &participantData;
        endpointData.typePlugin = &plugin;
        VOXXCdrProgramContext_initialize(&endpointData.programContext);
        // Set after the initializer above, so that it cannot overwrite this link back to the
        // endpoint.
        endpointData.programContext.endpointData = &endpointData;
    }
    // The endpoint data points into this same object, at participantData, plugin and itself. A
    // copied context would still point into the original.
    PluginContext(const PluginContext &) = delete;
    PluginContext &operator=(const PluginContext &) = delete;
};

// The overflow flag alone decides. When it is set, the computed size is meaningless and is dropped
// in favour of kSizeCeiling, 2147482623.
DDS_UnsignedLong ceilingOnOverflow(VOXBoolean overflow, uint32_t size)
{
    return overflow ? kSizeCeiling : size;
}

}  // namespace

/* ---- TypeCode builders ---------------------------------------------------------------------------- */

void initTypeCode(DDS_TypeCode &tc, uint32_t kindWord, const char *name)
{
    // Wipes the whole record, so the length, content, members and links must be filled in after
    // this call, as the string, sequence and array builders do.
    std::memset(static_cast<void *>(&tc), 0, sizeof tc);
    tc._kind = kindWord;
    tc._defaultIndex = -1;
    // Only the pointer is kept, so the name must live as long as the TypeCode. Anonymous types
    // pass null.
    tc._name = const_cast<char *>(name);
    tc._typeCode = nullptr;
    VOXXCdrTypeCodeAnnotations_initialize(&tc._annotations, kindWord);
    // Both encodings are allowed by default. A type meant for one alone must narrow this mask
    // after the call, and nativeEncapsulation then refuses the other.
    tc._annotations.allowedDataRepresentationMask =
            VOX_CDR_DATA_REPRESENTATION_MASK_XCDR | VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2;
}

// Resets the member completely, so it comes before keyMember, optionalMember and the range and
// default helpers, whose settings it would otherwise erase. The name and type are kept as
// pointers.
void initMember(DDS_TypeCodeMember &m, const char *name, int32_t id, DDS_TypeCode *type, bool pointer)
{
    std::memset(static_cast<void *>(&m), 0, sizeof m);
    m._name = const_cast<char *>(name);
    m._id = id;
    m._isPointer = pointer ? 1 : 0;
    m._bits = VOX_CDR_TYPECODE_NOT_BITFIELD;
    m._typeCode = type;
    m._memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;
    m._visibility = 1;
    m._representationCount = 1;
    // The annotations are set up for the kind of the member's type, so that type's own TypeCode
    // must be initialized first. A null type counts as kind 0.
    VOXXCdrTypeCodeAnnotations_initialize(&m._annotations, type != nullptr ? type->_kind : 0);
}

// Assigns the flags rather than adding to them, so the required flag from initMember is replaced.
// Calling optionalMember afterwards would in turn drop the key flag.
void keyMember(DDS_TypeCodeMember &m)
{
    m._memberFlags = VOX_CDR_MEMBER_FLAG_KEY;
}

void optionalMember(DDS_TypeCodeMember &m)
{
    m._memberFlags = VOX_CDR_MEMBER_FLAG_OPTIONAL;
    // An optional member is stored as a pointer in the record, so this is forced whatever
    // initMember was told.
    m._isPointer = 1;
}

void stringTypeCode(DDS_TypeCode &tc)
{
    initTypeCode(tc, DDS_TK_STRING, nullptr);
    tc._length = kUnbounded;
}

void sequenceTypeCode(DDS_TypeCode &tc, DDS_TypeCode *content)
{
    initTypeCode(tc, DDS_TK_SEQUENCE, nullptr);
    tc._length = kUnbounded;
    tc._typeCode = content;
    // Sequences share this one access record instead of having one built from member offsets.
    tc._sampleAccessInfo = &DDS_g_sai_seq;
}

// One-dimensional arrays only: the element count goes into the length and the dimension count
// stays 1. For example, a dimension of 16 gives length 16 with one dimension.
void arrayTypeCode(DDS_TypeCode &tc, DDS_TypeCode *content, uint32_t dimension)
{
    initTypeCode(tc, DDS_TK_ARRAY, nullptr);
    tc._length = dimension;
    tc._dimensionCount = 1;
    tc._typeCode = content;
}

// Records the full range of the type, so the limits exclude no value. It must follow initMember,
// which sets the annotations afresh.
void longRange(DDS_TypeCodeMember &m)
{
    setLong(m._annotations.defaultValue, 0);
    setLong(m._annotations.minValue, INT32_MIN);
    setLong(m._annotations.maxValue, INT32_MAX);
}

void ulongRange(DDS_TypeCodeMember &m)
{
    setULong(m._annotations.defaultValue, 0);
    setULong(m._annotations.minValue, 0);
    setULong(m._annotations.maxValue, UINT32_MAX);
}

void longLongRange(DDS_TypeCodeMember &m)
{
    setLongLong(m._annotations.defaultValue, 0);
    setLongLong(m._annotations.minValue, INT64_MIN);
    setLongLong(m._annotations.maxValue, INT64_MAX);
}

void emptyStringDefault(DDS_TypeCodeMember &m)
{
    m._annotations.defaultValue.kind = DDS_TK_STRING;
    m._annotations.defaultValue.value.stringValue = kEmptyText;
}

// Entry i describes member i, so the offsets must be in the order of the TypeCode's members:
// offsets 0, 8, 16 give the second member offset 8. The offsets are copied, but sai keeps a
// pointer to infos, which must therefore outlive it.
void completeSaiRecords(VOXXCdrSampleAccessInfo &sai, VOXXCdrMemberAccessInfo *infos, const std::size_t *offsets,
                        std::size_t count, uint32_t typeSize)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::memset(&infos[i], 0, sizeof infos[i]);
        infos[i].offset = static_cast<uint32_t>(offsets[i]);
    }
    std::memset(&sai, 0, sizeof sai);
    sai.memberAccessInfos = infos;
    sai.typeSize = typeSize;
    sai.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
}

// With allocate_memory the slot is overwritten without being read, so it must not own a string on
// entry. Without it the slot is read, so it must already be null or hold a valid string; null is
// left as it is and counts as success.
bool initString(char **slot, const DDS_TypeAllocationParams_t *params)
{
    if (params->allocate_memory) {
        *slot = DDS_String_alloc(0);
        if (*slot == nullptr) {
            return false;
        }
        (void) VOXXCdrType_copyStringEx(slot, "", 0, VOX_FALSE);
        // Success is judged by the slot and not by the copy's return value, which is deliberately
        // discarded.
        return *slot != nullptr;
    }
    if (*slot != nullptr) {
        return DDS_String_replace(slot, "") != nullptr;
    }
    return true;
}

// Clears the slot after freeing, so a second call, or one on a member that was never allocated,
// does nothing.
void finalizeString(char **slot)
{
    if (*slot != nullptr) {
        DDS_String_free(*slot);
        *slot = nullptr;
    }
}

bool copyString(char **destination, const char *source)
{
    return VOXXCdrType_copyStringEx(destination, source, kUnbounded, VOX_TRUE) != 0;
}

bool printHeader(const void *sample, const char *desc, DDS_UnsignedLong level)
{
    VOXCdrType_printIndent(level);
    if (desc != nullptr) {
        VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, "%s:\n", desc);
    } else {
        VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, "\n");
    }
    if (sample == nullptr) {
        VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, "NULL\n");
        return false;
    }
    return true;
}

/* ---- Plug-in runtime ------------------------------------------------------------------------------ */

DDS_TypeAllocationParams_t allocationParams(DDS_Boolean allocatePointers, DDS_Boolean allocateMemory)
{
    // Starting from the defaults keeps any parameter not named here at its standard value.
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

// The pointer starts as null, so the call allocates a new block rather than resizing one. Returns
// null on failure; a successful record is given back through freeRecord.
void *allocateRecord(std::size_t size, const char *typeLabel)
{
    void *record = nullptr;
    if (!VOXOsapiHeap_reallocateMemoryInternal(&record, size, -1, 0, 0, "VOXOsapiHeap_allocateStructure",
                                               VOX_OSAPI_HEAP_TAG_STRUCTURE, typeLabel)) {
        return nullptr;
    }
    return record;
}

// Releases the record's own storage only. Strings and other memory held by its members must be
// finalized first, as the destroy operations do.
void freeRecord(void *record)
{
    VOXOsapiHeap_freeStructure(record);
}

// Logs only when both the exception bit and the lowest submodule bit are enabled. The caller
// passes its name because __func__ here would name this helper instead.
void logAllocateMemoryRefused(const char *function)
{
    if ((VOXCdrLog_g_instrumentationMask & VOX_LOG_BIT_EXCEPTION) != 0 && (VOXCdrLog_g_submoduleMask & 0x1u) != 0) {
        VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_CDR, __FILE__, __LINE__, function,
                                      &VOX_CDR_LOG_TYPE_OBJECT_NOT_ASSIGNABLE_ss, "alloc_params->allocate_memory",
                                      "false");
    }
}

// Unlike ScopedPrograms, nothing gives the reference back, which is what keeps the returned
// pointer usable after the call. Callers have nothing to release.
VOXXCdrInterpreterPrograms *sharedPrograms(DDS_TypeCode *type)
{
    return DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(assertPrograms(type));
}

// The interpreter reports overflow through a separate flag, so the number it returns cannot be
// used before the flag is checked. The two key variants below work the same way.
DDS_UnsignedLong sampleMaxSize(DAVETypePluginDefaultEndpointData *ed, DDS_Boolean include, DDS_UnsignedShort id,
                               DDS_UnsignedLong alignment)
{
    VOXBoolean overflow = VOX_FALSE;
    const uint32_t size = DAVETypePlugin_interpretedGetSerializedSampleMaxSize(ed, &overflow, include, id, alignment);
    return ceilingOnOverflow(overflow, size);
}

DDS_UnsignedLong keyMaxSize(DAVETypePluginDefaultEndpointData *ed, DDS_Boolean include, DDS_UnsignedShort id,
                            DDS_UnsignedLong alignment)
{
    VOXBoolean overflow = VOX_FALSE;
    const uint32_t size = DAVETypePlugin_interpretedGetSerializedKeyMaxSize(ed, &overflow, include, id, alignment);
    return ceilingOnOverflow(overflow, size);
}

DDS_UnsignedLong keyMaxSizeForKeyhash(DAVETypePluginDefaultEndpointData *ed, DDS_UnsignedShort id,
                                      DDS_UnsignedLong alignment)
{
    VOXBoolean overflow = VOX_FALSE;
    const uint32_t size = DAVETypePlugin_interpretedGetSerializedKeyMaxSizeForKeyhash(ed, &overflow, id, alignment);
    return ceilingOnOverflow(overflow, size);
}

DDS_Boolean deserializeKey(DAVETypePluginDefaultEndpointData *ed, void *sample, VOXCdrStream *stream,
                           DDS_Boolean deserializeEncapsulation, DDS_Boolean deserializeKeyMembers, void *qos)
{
    return DAVETypePlugin_interpretedDeserializeKey(ed, sample, stream, deserializeEncapsulation,
                                                    deserializeKeyMembers, qos)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Meant to be called twice: first with a null buffer to learn the size, then with a buffer and its
// capacity in *length. A missing length, type or sample, or a representation the type does not
// allow, fails before *length is touched.
bool serializeToBuffer(DDS_TypeCode *type, char *buffer, DDS_UnsignedLong *length, const void *sample,
                       DDS_DataRepresentationId_t representation)
{
    if (length == nullptr || type == nullptr || sample == nullptr) {
        return false;
    }
    ScopedPrograms programs(type);
    if (programs.get() == nullptr) {
        return false;
    }
    PluginContext context(type, programs.get());
    const uint16_t id = nativeEncapsulation(type, representation);
    if (id == kInvalidEncapsulation) {
        return false;
    }
    // Uses the same encapsulation id as the serialization below, with the header counted and
    // alignment 0. For a type whose bound overflows this is the ceiling value.
    context.endpointData.maxSerializedSampleSize = sampleMaxSize(&context.endpointData, VOX_TRUE, id, 0);
    if (buffer == nullptr) {
        *length = DAVETypePlugin_interpretedGetSerializedSampleSize(&context.endpointData, VOX_TRUE, id, 0, sample);
        // The size includes the encapsulation header, so zero can only mean that it could not be
        // computed.
        return *length != 0;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    // *length is read here as the buffer's capacity; after serializing it is overwritten with the
    // octets used. That happens on failure too, so the caller must restore it before trying again
    // with the same buffer.
    VOXCdrStream_set(&stream, buffer, *length);
    const VOXBoolean ok = DAVETypePlugin_interpretedSerialize(&context.endpointData, sample, &stream, VOX_TRUE, id,
                                                              VOX_TRUE, nullptr);
    *length = static_cast<DDS_UnsignedLong>(stream._currentPosition - buffer);
    return ok != 0;
}

// Takes no representation, because the encoding is read from the encapsulation header at the start
// of the buffer.
bool deserializeFromBuffer(DDS_TypeCode *type, void *sample, const char *buffer, DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr || type == nullptr) {
        return false;
    }
    ScopedPrograms programs(type);
    if (programs.get() == nullptr) {
        return false;
    }
    PluginContext context(type, programs.get());
    // The process-wide compliance mask is read on each call, so a change to it applies from the
    // next conversion.
    const uint32_t mask = VOXXCdrInterpreter_getGlobalXtypeComplianceMask();
    context.endpointData.sampleAssignability = (mask & 0x10u) != 0 ? 1 : 0;
    // Bit 0x20 clear gives 0, whatever 0x40 says; with 0x20 set, 0x40 chooses between 1 and 2. So
    // 0x40 gives 0, 0x60 gives 1 and 0x20 gives 2.
    context.endpointData.unionDiscriminatorAcceptance = (mask & 0x20u) == 0 ? 0 : ((mask & 0x40u) != 0 ? 1 : 2);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    return DAVETypePlugin_interpretedDeserialize(&context.endpointData, sample, &stream, VOX_TRUE, VOX_TRUE,
                                                 nullptr) != 0;
}

DDS_ReturnCode_t dataToString(DDS_TypeCode *type, const void *sample, BufferSerializer serialize, char *text,
                              DDS_UnsignedLong *textSize, const DDS_PrintFormatProperty *property)
{
    // A null text is not refused here but handed on to renderAsText. Only the size, property and
    // sample are required.
    if (textSize == nullptr || property == nullptr || sample == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The text is made from the sample's serialized form: the lambda binds the sample to the
    // type's own serializer, leaving the renderer to supply the buffer and length. It captures by
    // reference, so it must not be kept beyond this call.
    return redevadi::builtin::renderAsText(
            DDS_SUBMODULE_MASK_BUILTIN, type,
            [&](char *buffer, DDS_UnsignedLong *length) { return serialize(buffer, length, sample) != 0; }, text,
            textSize, property);
}

VOXBoolean serializedSampleToKeyhash(void *ed, VOXCdrStream *stream, void *keyHash, VOXBoolean deserializeEncapsulation,
                                     void *qos)
{
    auto *endpoint = static_cast<DAVETypePluginDefaultEndpointData *>(ed);
    const DAVETypePlugin *plugin = endpoint != nullptr ? endpoint->typePlugin : nullptr;
    // The delete slot is checked before anything is created, so a scratch sample is never made
    // that could not be released.
    if (plugin == nullptr || plugin->createSample == nullptr || plugin->deleteSample == nullptr || stream == nullptr) {
        return VOX_FALSE;
    }
    void *scratch = plugin->createSample(ed);
    if (scratch == nullptr) {
        return VOX_FALSE;
    }
    // The stream holds a whole sample: it is read whole, and its key members hashed.
    VOXBoolean ok = DAVETypePlugin_interpretedDeserialize(endpoint, scratch, stream, deserializeEncapsulation, VOX_TRUE,
                                                          qos);
    // After a failed read the scratch sample may be incomplete, so no hash is computed from it.
    if (ok) {
        // The key hash follows the encoding the serialized sample was read in.
        ok = DDS_InterpretedPlugin_instance_to_keyhashI(ed, keyHash, scratch, stream->_encapsulationKind);
    }
    // Reached whether or not the read and the hash succeeded, so the scratch sample is released on
    // every path after its creation.
    plugin->deleteSample(ed, scratch);
    return ok;
}

// Returns a heap table that deleteTable releases, or null after logging when memory runs out. The
// type and name are kept as pointers and must outlive the table.
DAVETypePlugin *newTable(DDS_TypeCode *type, const char *typeName, bool keyed, const TableSlots &slots)
{
    auto *plugin = static_cast<DAVETypePlugin *>(allocateRecord(sizeof(DAVETypePlugin), "struct DAVETypePlugin"));
    if (plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    // Must come first: it fills in the interpreted defaults, and the assignments below then
    // replace individual slots with this type's own.
    DDS_InterpretedPlugin_fillI(plugin, keyed ? VOX_TRUE : VOX_FALSE);
    plugin->createSample = slots.createSample;
    plugin->deleteSample = slots.deleteSample;
    plugin->copySample = slots.copySample;
    plugin->finalizeOptionalMembers = slots.finalizeOptionalMembers;
    if (keyed) {
        plugin->serializedSampleToKeyHash = serializedSampleToKeyhash;
        // This one test decides for both directions, so a type that supplies instanceToKey must
        // supply keyToInstance as well. Without it, the slots filled in above stay in place.
        if (slots.instanceToKey != nullptr) {
            plugin->instanceToKey = slots.instanceToKey;
            plugin->keyToInstance = slots.keyToInstance;
        }
    }
    plugin->typeCode = type;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = typeName;
    // Points at this very allocation, so a byte copy of the table would still refer to the
    // original.
    plugin->selfReference = plugin;
    return plugin;
}

// Frees only the table, since the TypeCode and name are borrowed. Null is accepted.
void deleteTable(DAVETypePlugin *table)
{
    if (table != nullptr) {
        freeRecord(table);
    }
}

}  // namespace redevadi::builtin::generated
