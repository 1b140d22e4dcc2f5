/* Type plug-ins of the builtin string and keyed string types.
 *
 * Both types are structures of strings whose in-memory layout is the native C layout of their
 * records, so the plug-ins run the core's XCDR interpreter over the types' TypeCodes (with sample
 * access information pointing at the records' fields): serialization in XCDR1 and XCDR2, sizes,
 * key hashes and key serialization come from the same programs as for any generated type. */
#include "redevadi/builtin/dds_c_builtin_types.h"
#include "redevadi/builtin/dds_c_builtin_octets.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode_record.h"
#include "dave/dave_type_plugin.h"
#include "dave/dave_types.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "builtin/dds_c_interpreted_plugin.h"

namespace {

#define BUILTIN_LOG(TEMPLATE, ...) DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, TEMPLATE, __VA_ARGS__)

/* One builtin type: its TypeCode (made once per process, kept for the process) and the access
 * information that maps its members onto the record. */
struct BuiltinType {
    const char *name;
    size_t recordSize;
    int memberCount;
    const char *memberNames[2];
    size_t memberOffsets[2];
    bool keyed;
    DDS_TypeCode *typeCode;
    DDS_TypeCodeFactory *maker;  // the factory that made typeCode, which deletes it
    VOXXCdrMemberAccessInfo access[2];
    VOXXCdrSampleAccessInfo sampleAccess;
};

BuiltinType g_string {DDS_StringTYPENAME, sizeof(DDS_StringWrapper), 1, {"value", nullptr},
                      {offsetof(DDS_StringWrapper, value), 0}, false, nullptr, nullptr, {}, {}};
BuiltinType g_keyedString {DDS_KeyedStringTYPENAME, sizeof(DDS_KeyedString), 2, {"key", "value"},
                           {offsetof(DDS_KeyedString, key), offsetof(DDS_KeyedString, value)}, true, nullptr, nullptr, {}, {}};
/* Guards the making and releasing of the TypeCodes. */
std::mutex g_typeCodeMutex;

void makeTypeCode(BuiltinType *type)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        return;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex);
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, type->name, DDS_EXTENSIBLE_EXTENSIBILITY,
                                                             &none, &ex);
    bool ok = text != nullptr && tc != nullptr && ex == DDS_EXCEPTION_NONE;
    for (int i = 0; ok && i < type->memberCount; ++i) {
        DDS_Octet flags = (type->keyed && i == 0) ? DDS_TYPECODE_MEMBER_KEY : DDS_TYPECODE_MEMBER_REQUIRED;
        DDS_TypeCode_add_member(tc, type->memberNames[i], i, text, flags, &ex);
        ok = ex == DDS_EXCEPTION_NONE;
        type->access[i].offset = static_cast<uint32_t>(type->memberOffsets[i]);
    }
    if (text != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, text, nullptr);
    }
    if (!ok) {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
        }
        BUILTIN_LOG(DDS_LOG_CREATE_FAILURE_s, "type code");
        return;
    }
    type->sampleAccess.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
    type->sampleAccess.typeSize = static_cast<uint32_t>(type->recordSize);
    type->sampleAccess.memberAccessInfos = type->access;
    tc->_sampleAccessInfo = &type->sampleAccess;
    type->typeCode = tc;
    type->maker = factory;
}

DDS_TypeCode *typeCodeOf(BuiltinType *type)
{
    std::lock_guard<std::mutex> lock(g_typeCodeMutex);
    if (type->typeCode == nullptr) {
        makeTypeCode(type);
    }
    return type->typeCode;
}

void releaseTypeCode(BuiltinType *type)
{
    if (type->typeCode == nullptr) {
        return;
    }
    type->typeCode->_sampleAccessInfo = nullptr;
    DDS_TypeCodeFactory_delete_tc(type->maker, type->typeCode, nullptr);
    type->typeCode = nullptr;
}

/* Every string member of a record of `tc` (all members of the builtin types are strings). */
char **memberAt(const VOXCdrTypeCode *tc, void *sample, uint32_t i)
{
    return reinterpret_cast<char **>(static_cast<char *>(sample) + tc->_sampleAccessInfo->memberAccessInfos[i].offset);
}

void *newRecord(const VOXCdrTypeCode *tc)
{
    if (tc == nullptr || tc->_sampleAccessInfo == nullptr) {
        return nullptr;
    }
    void *sample = VOXOsapiHeap_calloc(1, tc->_sampleAccessInfo->typeSize);
    if (sample == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return nullptr;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        char **slot = memberAt(tc, sample, i);
        *slot = DDS_String_alloc(0);
        if (*slot == nullptr) {
            for (uint32_t j = 0; j < i; ++j) {
                DDS_String_free(*memberAt(tc, sample, j));
            }
            VOXOsapiHeap_free(sample);
            BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
            return nullptr;
        }
        (*slot)[0] = '\0';
    }
    return sample;
}

void deleteRecord(const VOXCdrTypeCode *tc, void *sample)
{
    if (tc == nullptr || sample == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        char **slot = memberAt(tc, sample, i);
        DDS_String_free(*slot);
        *slot = nullptr;
    }
    VOXOsapiHeap_free(sample);
}

/* Deep copy of every string member; on failure the destination keeps what it had. */
bool copyRecord(const VOXCdrTypeCode *tc, void *dst, const void *src)
{
    if (tc == nullptr || dst == nullptr || src == nullptr) {
        BUILTIN_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return false;
    }
    char *copies[2] = {nullptr, nullptr};
    for (uint32_t i = 0; i < tc->_memberCount && i < 2; ++i) {
        const char *text = *memberAt(tc, const_cast<void *>(src), i);
        copies[i] = text != nullptr ? DDS_String_dup(text) : nullptr;
        if (copies[i] == nullptr) {
            DDS_String_free(copies[0]);
            BUILTIN_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
            return false;
        }
    }
    for (uint32_t i = 0; i < tc->_memberCount && i < 2; ++i) {
        char **slot = memberAt(tc, dst, i);
        DDS_String_free(*slot);
        *slot = copies[i];
    }
    return true;
}

/* NULL members cannot be serialized: refuse them with a message before the interpreter sees them. */
bool membersPresent(const VOXCdrTypeCode *tc, const void *sample)
{
    if (sample == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        if (*memberAt(tc, const_cast<void *>(sample), i) == nullptr) {
            return false;
        }
    }
    return true;
}

// ---- Plug-in slots --------------------------------------------------------------------------------

void *createSample(void *ed)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    return programs != nullptr ? newRecord(programs->typeCode) : nullptr;
}

void deleteSample(void *ed, void *sample)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs != nullptr) {
        deleteRecord(programs->typeCode, sample);
    }
}

VOXBoolean copySample(void *ed, void *dst, const void *src)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    return programs != nullptr && copyRecord(programs->typeCode, dst, src) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean instanceToKeyHash(void *ed, void *keyHash, const void *sample, uint16_t encapsulationId)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs == nullptr || !membersPresent(programs->typeCode, sample)) {
        return VOX_FALSE;
    }
    return DDS_InterpretedPlugin_instance_to_keyhashI(ed, keyHash, sample, encapsulationId);
}

VOXBoolean serialize(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                     VOXBoolean serializeSample, void *qos)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs == nullptr || (serializeSample && !membersPresent(programs->typeCode, sample))) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "string cannot be NULL");
        return VOX_FALSE;
    }
    return DDS_InterpretedPlugin_serializeI(ed, sample, stream, encapsulate, id, serializeSample, qos);
}

uint32_t sampleSize(void *ed, VOXBoolean include, uint16_t id, uint32_t alignment, const void *sample)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs == nullptr || !membersPresent(programs->typeCode, sample)) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "value cannot be NULL");
        return 0;
    }
    return DDS_InterpretedPlugin_get_serialized_sample_sizeI(ed, include, id, alignment, sample);
}

VOXBoolean serializeKey(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                        VOXBoolean serializeKeyMembers, void *qos)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs != nullptr && serializeKeyMembers && !membersPresent(programs->typeCode, sample)) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
        return VOX_FALSE;
    }
    return DDS_InterpretedPlugin_serialize_keyI(ed, sample, stream, encapsulate, id, serializeKeyMembers, qos);
}

DAVETypePlugin *newPlugin(BuiltinType *type)
{
    DDS_TypeCode *tc = typeCodeOf(type);
    if (tc == nullptr) {
        return nullptr;
    }
    auto *plugin = static_cast<DAVETypePlugin *>(VOXOsapiHeap_calloc(1, sizeof(DAVETypePlugin)));
    if (plugin == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    DDS_InterpretedPlugin_fillI(plugin, type->keyed ? VOX_TRUE : VOX_FALSE);
    plugin->copySample = copySample;
    plugin->createSample = createSample;
    plugin->deleteSample = deleteSample;
    // The string members must be present before the interpreter sees them.
    plugin->serialize = serialize;
    plugin->getSerializedSampleSize = sampleSize;
    if (type->keyed) {
        plugin->instanceToKeyHash = instanceToKeyHash;
        plugin->serializeKey = serializeKey;
    }
    plugin->typeCode = tc;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = type->name;
    plugin->selfReference = plugin;
    return plugin;
}

/* Endpoint data outside any participant, for the CDR-buffer operations. */
struct LocalEndpoint {
    struct {
        DAVETypePluginDefaultParticipantData base;
        VOXXCdrInterpreterPrograms programs;
    } pd {};
    DAVETypePluginDefaultEndpointData ed {};
    bool ok = false;
    explicit LocalEndpoint(BuiltinType *type)
    {
        DDS_TypeCode *tc = typeCodeOf(type);
        VOXXCdrInterpreterProgramsGenProperty property;
        VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
        ok = tc != nullptr && VOXXCdrInterpreterPrograms_initialize(&pd.programs, tc, &property, VOX_XCDR_PROGRAM_ALL);
        pd.base.programs = &pd.programs;
        ed.participantData = &pd.base;
        VOXXCdrProgramContext_initialize(&ed.programContext);
        ed.programContext.endpointData = &ed;
    }
    ~LocalEndpoint() { VOXXCdrInterpreterPrograms_finalize(&pd.programs); }
    LocalEndpoint(const LocalEndpoint &) = delete;
    LocalEndpoint &operator=(const LocalEndpoint &) = delete;
};

}  // namespace

extern "C" {

DDS_TypeCode *DDS_String_get_typecode(void)
{
    return typeCodeOf(&g_string);
}

DDS_TypeCode *DDS_KeyedString_get_typecode(void)
{
    return typeCodeOf(&g_keyedString);
}

void DDS_BuiltinTypes_release_typecodesI(void)
{
    std::lock_guard<std::mutex> lock(g_typeCodeMutex);
    releaseTypeCode(&g_string);
    releaseTypeCode(&g_keyedString);
    DDS_BuiltinOctets_release_typecodesI();
}

DDS_Boolean DDS_StringWrapper_initialize(DDS_StringWrapper *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    self->value = nullptr;
    return DDS_BOOLEAN_TRUE;
}

void DDS_StringWrapper_finalize(DDS_StringWrapper *self)
{
    if (self != nullptr && self->value != nullptr) {
        DDS_String_free(self->value);
        self->value = nullptr;
    }
}

DDS_Boolean DDS_StringWrapper_copy(DDS_StringWrapper *dst, const DDS_StringWrapper *src)
{
    if (dst == nullptr || src == nullptr || src->value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    char *copy = DDS_String_dup(src->value);
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_String_free(dst->value);
    dst->value = copy;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedString_initialize(DDS_KeyedString *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    self->key = DDS_String_dup("");
    self->value = DDS_String_dup("");
    if (self->key == nullptr || self->value == nullptr) {
        DDS_KeyedString_finalize(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_KeyedString_finalize(DDS_KeyedString *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->key);
    DDS_String_free(self->value);
    self->key = nullptr;
    self->value = nullptr;
}

DDS_KeyedString *DDS_KeyedString_new(void)
{
    return static_cast<DDS_KeyedString *>(newRecord(typeCodeOf(&g_keyedString)));
}

void DDS_KeyedString_delete(DDS_KeyedString *self)
{
    deleteRecord(typeCodeOf(&g_keyedString), self);
}

DDS_Boolean DDS_KeyedString_copy(DDS_KeyedString *dst, const DDS_KeyedString *src)
{
    return copyRecord(typeCodeOf(&g_keyedString), dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DAVETypePlugin *DDS_StringPlugin_new(void)
{
    return newPlugin(&g_string);
}

void DDS_StringPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

DAVETypePlugin *DDS_KeyedStringPlugin_new(void)
{
    return newPlugin(&g_keyedString);
}

void DDS_KeyedStringPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

DDS_Boolean DDS_StringPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length, const char *sample,
                                                       DDS_Short representation)
{
    if (length == nullptr || sample == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_BAD_PARAMETER_s, "string");
        return DDS_BOOLEAN_FALSE;
    }
    uint16_t id = 0;
    if (representation == DDS_XCDR_DATA_REPRESENTATION) {
        id = VOX_CDR_ENCAPSULATION_ID_CDR_LE;
    } else if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
        id = VOX_CDR_ENCAPSULATION_ID_CDR2_LE;
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_BAD_PARAMETER_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    LocalEndpoint local(&g_string);
    if (!local.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_StringWrapper wrapper {const_cast<char *>(sample)};
    uint32_t size = DAVETypePlugin_interpretedGetSerializedSampleSize(&local.ed, VOX_TRUE, id, 0, &wrapper);
    if (size == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (buffer == nullptr) {
        *length = size;
        return DDS_BOOLEAN_TRUE;
    }
    if (*length < size) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_BAD_PARAMETER_s, "buffer length");
        return DDS_BOOLEAN_FALSE;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, buffer, *length);
    if (!DAVETypePlugin_interpretedSerialize(&local.ed, &wrapper, &stream, VOX_TRUE, id, VOX_TRUE, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    *length = VOXCdrStream_getCurrentPositionOffset(&stream);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_StringPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const char *sample)
{
    return DDS_StringPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_Boolean DDS_StringPlugin_deserialize_from_cdr_buffer(char **sample, const char *buffer, DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_BAD_PARAMETER_s, "string");
        return DDS_BOOLEAN_FALSE;
    }
    LocalEndpoint local(&g_string);
    if (!local.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    // Read into a fresh string so that a failure leaves the caller's text untouched.
    DDS_StringWrapper wrapper {DDS_String_dup("")};
    if (wrapper.value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    if (!DAVETypePlugin_interpretedDeserialize(&local.ed, &wrapper, &stream, VOX_TRUE, VOX_TRUE, nullptr)) {
        DDS_String_free(wrapper.value);
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_String_free(*sample);
    *sample = wrapper.value;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

DDS_SEQUENCE_DEFINE_RECORD(DDS_KeyedStringSeq, DDS_KeyedString, DDS_KeyedString_initialize, DDS_KeyedString_copy,
                           DDS_KeyedString_finalize)
