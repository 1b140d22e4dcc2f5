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
#include "dave/type/dave_type_plugin.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "builtin/dds_c_builtin_cdr.hpp"
#include "builtin/dds_c_interpreted_plugin.h"

namespace {

// Serves string and keyed string samples by describing each record once, as a type code with
// member offsets, and letting the interpreter encode, decode, size and hash it. Around the
// interpreter the code refuses NULL strings and strings over the endpoint's bounds, and manages
// who owns the strings. Bounds pass from the participant info to participant data and on to
// endpoint data, where the operations read them, so attaching comes first. The CDR-buffer
// functions bring an unbounded endpoint of their own. The two type descriptions are process-wide
// and share one mutex.
#define BUILTIN_LOG(TEMPLATE, ...) DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, TEMPLATE, __VA_ARGS__)

/* The bound of the types' string members: none. */
constexpr DDS_UnsignedLong kUnboundedTextLength = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;

/* One builtin type: its TypeCode (made once per process, kept for the process) and the access
 * information that maps its members onto the record. */
struct BuiltinType {
    // Serves both as the struct's name inside the type code and as the typeName of a plug-in made
    // by newPlugin.
    const char *name;
    size_t recordSize;
    // At most 2, the length of the arrays below. copyRecord also stops at two members, so a type
    // with a third needs a change there as well.
    int memberCount;
    // Slot i of memberNames, memberOffsets and access describes the same member. In a keyed type
    // slot 0 has to be the key, because makeTypeCode puts the key flag on index 0.
    const char *memberNames[2];
    size_t memberOffsets[2];
    bool keyed;
    // NULL until the first successful typeCodeOf call and again after a release. It is read and
    // written with g_typeCodeMutex held.
    DDS_TypeCode *typeCode;
    DDS_TypeCodeFactory *maker;  // the factory that made typeCode, which deletes it
    // Filled by makeTypeCode. The type code points to sampleAccess, which points on to this array,
    // so both must keep their address as long as the type code lives; the two global records below
    // guarantee that.
    VOXXCdrMemberAccessInfo access[2];
    VOXXCdrSampleAccessInfo sampleAccess;
};

BuiltinType g_string {DDS_StringTYPENAME, sizeof(DDS_StringWrapper), 1, {"value", nullptr},
                      {offsetof(DDS_StringWrapper, value), 0}, false, nullptr, nullptr, {}, {}};
BuiltinType g_keyedString {DDS_KeyedStringTYPENAME, sizeof(DDS_KeyedString), 2, {"key", "value"},
                           {offsetof(DDS_KeyedString, key), offsetof(DDS_KeyedString, value)}, true, nullptr, nullptr, {}, {}};
/* Guards the making and releasing of the TypeCodes. */
std::mutex g_typeCodeMutex;

// Expects the caller to hold g_typeCodeMutex, as typeCodeOf does. It reports failure by leaving
// type->typeCode NULL, which also means that the next typeCodeOf call tries again.
void makeTypeCode(BuiltinType *type)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        return;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    // Unbounded text members carry the type code's "no bound" (their type object says 0).
    DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory, kUnboundedTextLength, &ex);
    // Starts with an empty member list; the loop below adds the members in slot order, so key
    // comes before value in the keyed string.
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, type->name, DDS_EXTENSIBLE_EXTENSIBILITY,
                                                             &none, &ex);
    bool ok = text != nullptr && tc != nullptr && ex == DDS_EXCEPTION_NONE;
    // Stops at the first member that cannot be added, since a half-built struct must not be
    // published. The offset is stored in the same pass, which keeps index i of the type code and
    // index i of the access information on the same member.
    for (int i = 0; ok && i < type->memberCount; ++i) {
        // In the keyed string, key gets the key flag and value the required flag. The plain
        // string's value is also at index 0, but keyed is false there, so it gets the required
        // flag.
        DDS_Octet flags = (type->keyed && i == 0) ? DDS_TYPECODE_MEMBER_KEY : DDS_TYPECODE_MEMBER_REQUIRED;
        DDS_TypeCode_add_member(tc, type->memberNames[i], i, text, flags, &ex);
        ok = ex == DDS_EXCEPTION_NONE;
        type->access[i].offset = static_cast<uint32_t>(type->memberOffsets[i]);
    }
    // The string type code serves just as the member type during the loop and is given back on
    // success and on failure alike.
    if (text != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, text, nullptr);
    }
    // A struct that was created but not completed is deleted here, so a failed attempt leaves
    // nothing behind that a later attempt would have to know about.
    if (!ok) {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
        }
        BUILTIN_LOG(DDS_LOG_CREATE_FAILURE_s, "type code");
        return;
    }
    type->sampleAccess.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
    // newRecord allocates this many octets, so it has to be the size of the whole record and not
    // the sum of the members described.
    type->sampleAccess.typeSize = static_cast<uint32_t>(type->recordSize);
    type->sampleAccess.memberAccessInfos = type->access;
    tc->_sampleAccessInfo = &type->sampleAccess;
    // Stored last, after the access information is attached, so typeCodeOf cannot hand out a type
    // code whose member offsets memberAt could not find.
    type->typeCode = tc;
    type->maker = factory;
}

// Makes the type code on first use and then returns the same pointer until a release. The lock
// covers the test and the making together, so two threads arriving at once share one type code.
// The result is NULL when the making failed, and callers have to allow for that.
DDS_TypeCode *typeCodeOf(BuiltinType *type)
{
    std::lock_guard<std::mutex> lock(g_typeCodeMutex);
    if (type->typeCode == nullptr) {
        makeTypeCode(type);
    }
    return type->typeCode;
}

// Expects g_typeCodeMutex to be held. Pointers obtained earlier, such as the typeCode of a plug-in
// from newPlugin, are no longer valid afterwards. A second release finds NULL and does nothing; a
// later typeCodeOf makes a new type code.
void releaseTypeCode(BuiltinType *type)
{
    if (type->typeCode == nullptr) {
        return;
    }
    // The access information is part of the global record and does not belong to the factory, so
    // it is detached before the factory deletes the type code.
    type->typeCode->_sampleAccessInfo = nullptr;
    DDS_TypeCodeFactory_delete_tc(type->maker, type->typeCode, nullptr);
    type->typeCode = nullptr;
}

/* Every string member of a record of `tc` (all members of the builtin types are strings). */
char **memberAt(const VOXCdrTypeCode *tc, void *sample, uint32_t i)
{
    // The offset counts octets, hence the step through char *. With 8-byte pointers the keyed
    // string's key lies at offset 0 and its value at offset 8; the result is the address of the
    // pointer, so callers can replace the string itself.
    return reinterpret_cast<char **>(static_cast<char *>(sample) + tc->_sampleAccessInfo->memberAccessInfos[i].offset);
}

// Allocates a zeroed record and gives each member an empty string of its own, so a new sample
// passes membersPresent and can be the destination of a copy. It works from the type code alone
// and so serves both types. The caller releases the record with deleteRecord.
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
            // When member i cannot be allocated, members 0 to i - 1 are the ones that own a
            // string. If the keyed string's value fails, for instance, the key is freed and then
            // the record.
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

// The counterpart of newRecord: the strings go first, while the record that holds their pointers
// still exists. The type code is needed to find them, so without one nothing is done.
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
    // The copy takes two passes: the first duplicates the source strings, the second frees the old
    // ones and moves the duplicates in. A failure can occur in the first pass alone, where the
    // destination is still untouched. Copying a record onto itself works too, since the text is
    // duplicated before it is freed.
    char *copies[2] = {nullptr, nullptr};
    for (uint32_t i = 0; i < tc->_memberCount && i < 2; ++i) {
        const char *text = *memberAt(tc, const_cast<void *>(src), i);
        // A NULL source member is treated like a failed allocation, so a successful copy leaves no
        // NULL string in the destination.
        copies[i] = text != nullptr ? DDS_String_dup(text) : nullptr;
        if (copies[i] == nullptr) {
            // Slot 0 is the one slot that can hold a duplicate here: at i = 0 nothing has been
            // duplicated yet, and at i = 1 the first string has.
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
        // The test looks at the pointer and not at the text, so an empty string counts as present.
        if (*memberAt(tc, const_cast<void *>(sample), i) == nullptr) {
            return false;
        }
    }
    return true;
}

// ---- Plug-in slots --------------------------------------------------------------------------------

void *createSample(void *ed)
{
    // The type code comes from the programs behind the endpoint data, so this slot and the two
    // after it serve both types without being told which one they handle.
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
    // && binds tighter than ?:, so this reads as (programs found and record copied) ? VOX_TRUE :
    // VOX_FALSE. copyRecord needs no strings in the destination, but it frees those it finds.
    return programs != nullptr && copyRecord(programs->typeCode, dst, src) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean instanceToKeyHash(void *ed, void *keyHash, const void *sample, uint16_t encapsulationId)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    // The test covers each member and not the key alone, so a sample with a NULL value gets no
    // hash here. DDS_KeyedStringPlugin_instance_to_keyhash puts an empty text in the place of a
    // missing value before it uses this slot.
    if (programs == nullptr || !membersPresent(programs->typeCode, sample)) {
        return VOX_FALSE;
    }
    return DDS_InterpretedPlugin_instance_to_keyhashI(ed, keyHash, sample, encapsulationId);
}

// ---- Bounds of an endpoint -------------------------------------------------------------------------

/* The largest size a plug-in reports: the core treats it as "no bound". */
constexpr uint32_t kUnboundedSize = 0x7ffffbffu;

/* A size asked with the header of an id that has none is 1 (never 0, which means "cannot be
 * measured"), after a log. */
bool sizeIdValid(int includeEncapsulation, uint16_t id)
{
    // The id matters only when a header is asked for; without one any id passes. The callers turn
    // false into a size of 1.
    if (includeEncapsulation && !redevadi::builtin::validId(id)) {
        BUILTIN_LOG(VOX_CDR_LOG_INVALID_ENCAPSULATION_ID_d, static_cast<int>(id));
        return false;
    }
    return true;
}


using ParticipantConfig = DAVETypePluginDefaultParticipantBuiltinTypeConfigData;
using EndpointConfig = DAVETypePluginDefaultEndpointBuiltinTypeConfigData;

/* The largest string of a member an endpoint's samples may hold, in characters with the NUL. */
struct Bounds {
    // Both members start as "no bound", so boundsOf can return the struct untouched when an
    // endpoint has no configuration.
    int32_t value = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
    int32_t key = DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
};

/* The bounds of endpoint data made by the attach operations below; none for other endpoint data
 * (the CDR-buffer operations' local endpoint). */
Bounds boundsOf(void *ed)
{
    Bounds bounds;
    const auto *data = static_cast<DAVETypePluginDefaultEndpointData *>(ed);
    // The cast relies on onEndpointAttached being the one that sets the user pointer, either to an
    // EndpointConfig or to NULL. LocalEndpoint leaves it NULL, so the buffer functions run without
    // bounds, and NULL endpoint data gives the same answer.
    if (data != nullptr && data->userData != nullptr) {
        const auto *config = static_cast<const EndpointConfig *>(data->userData);
        bounds.value = config->allocSize;
        bounds.key = config->keyAllocSize;
    }
    return bounds;
}

bool unbounded(int32_t bound)
{
    // This one value means "no bound"; any other is taken as a real limit, so code that does
    // arithmetic with a bound has to ask here first.
    return bound == DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED;
}

/* A string that does not fit a bound (its characters and NUL above it). */
bool overBound(const char *text, int32_t bound)
{
    // A bound counts the NUL, so the text must be shorter than the bound: with a bound of 8,
    // "abcdefg" (7 characters) fits and "abcdefgh" (8) is over. NULL is not reported as over, so a
    // caller that cannot take NULL has to test for it separately.
    return text != nullptr && !unbounded(bound) && std::strlen(text) >= static_cast<size_t>(bound);
}

/* Participant data of the interpreter with the participant's bounds of the builtin types in its
 * user pointer. */
template <bool Keyed>
void *onParticipantAttached(void *registrationData, const void *participantInfo, VOXBoolean topLevel,
                            void *containerContext, VOXCdrTypeCode *typeCode)
{
    // The configuration is prepared before the interpreter's participant data, so the failure
    // paths up to that call have this single block to undo.
    auto *config = static_cast<ParticipantConfig *>(VOXOsapiHeap_calloc(1, sizeof(ParticipantConfig)));
    if (config == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "participant data");
        return nullptr;
    }
    // The kind selects whose limits are taken from the participant info. It comes from the
    // template argument because the slot's signature has no parameter that tells the two types
    // apart.
    if (!DAVETypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
                config, participantInfo,
                Keyed ? DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING : DAVE_TYPE_PLUGIN_BUILTIN_STRING)) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "participant data");
        VOXOsapiHeap_free(config);
        return nullptr;
    }
    void *pd = DDS_InterpretedPlugin_on_participant_attachedI(registrationData, participantInfo, topLevel,
                                                              containerContext, typeCode);
    if (pd == nullptr) {
        VOXOsapiHeap_free(config);
        return nullptr;
    }
    // From here on the participant data carries the configuration, and onParticipantDetached frees
    // it. onEndpointAttached reads it through this pointer, so it has to stay in place while
    // endpoints are being attached.
    static_cast<DAVETypePluginDefaultParticipantData *>(pd)->userData = config;
    return pd;
}

void onParticipantDetached(void *pd)
{
    // The configuration is freed first, because its address is stored in the participant data that
    // the next call takes down.
    if (pd != nullptr) {
        VOXOsapiHeap_free(static_cast<DAVETypePluginDefaultParticipantData *>(pd)->userData);
    }
    DDS_InterpretedPlugin_on_participant_detachedI(pd);
}

uint32_t maxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c);

/* Endpoint data of the interpreter with the endpoint's bounds in its user pointer: its own where
 * the endpoint info gives them, else its participant's. */
void *onEndpointAttached(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean topLevel,
                         void *containerContext, void *listener)
{
    // NULL when there is no participant data or it carries no configuration. The endpoint then
    // gets no configuration either, and boundsOf reports both members as unbounded.
    const auto *participant =
            pd != nullptr ? static_cast<const ParticipantConfig *>(
                                    static_cast<DAVETypePluginDefaultParticipantData *>(pd)->userData)
                          : nullptr;
    EndpointConfig *config = nullptr;
    if (participant != nullptr) {
        config = static_cast<EndpointConfig *>(VOXOsapiHeap_calloc(1, sizeof(EndpointConfig)));
        if (config == nullptr) {
            BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "endpoint data");
            return nullptr;
        }
        // Takes the participant's configuration and the endpoint info together, since the
        // endpoint's limits are settled from both. participant->kind repeats the kind that the
        // participant was attached with.
        if (!DAVETypePluginDefaultEndpointBuiltinTypeConfigData_initialize(config, participant, info,
                                                                           participant->kind)) {
            BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "endpoint data");
            VOXOsapiHeap_free(config);
            return nullptr;
        }
    }
    void *ed = DDS_InterpretedPlugin_on_endpoint_attachedI(pd, info, topLevel, containerContext, listener);
    if (ed == nullptr) {
        VOXOsapiHeap_free(config);
        return nullptr;
    }
    auto *data = static_cast<DAVETypePluginDefaultEndpointData *>(ed);
    // Has to be set before the maxSize call below, which reads the bounds back through this
    // pointer. It also hands the configuration to the endpoint data; onEndpointDetached frees it.
    data->userData = config;
    // With two finite limits the largest sample can be computed, here with its header and from
    // position 0. In the other cases the field keeps what the interpreter's attach left in it.
    if (config != nullptr && !unbounded(config->allocSize) && !unbounded(config->keyAllocSize)) {
        data->maxSerializedSampleSize = maxSize(ed, VOX_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR_LE, 0);
    }
    return ed;
}

void onEndpointDetached(void *ed)
{
    // Same order as for the participant: the configuration's address is read from the endpoint
    // data before that data is taken down.
    if (ed != nullptr) {
        VOXOsapiHeap_free(static_cast<DAVETypePluginDefaultEndpointData *>(ed)->userData);
    }
    DDS_InterpretedPlugin_on_endpoint_detachedI(ed);
}

/* The keyed string's members: key first, then value. */
const DDS_KeyedString *keyedOf(const void *sample)
{
    // The cast holds for samples of the keyed type alone, so callers first establish that the
    // endpoint is keyed or sit in a slot installed just for keyed types.
    return static_cast<const DDS_KeyedString *>(sample);
}

/* NULL members cannot be serialized, nor strings over the endpoint's bounds: refused with the
 * member's message before anything is written. */
bool writable(bool keyed, Bounds bounds, const void *sample)
{
    if (!keyed) {
        // A NULL sample and a sample with a NULL text end in the same message, so the log does not
        // tell them apart.
        const char *text = sample != nullptr ? static_cast<const DDS_StringWrapper *>(sample)->value : nullptr;
        if (text == nullptr) {
            BUILTIN_LOG(VOX_LOG_ANY_s, "string cannot be NULL");
            return false;
        }
        if (overBound(text, bounds.value)) {
            BUILTIN_LOG(VOX_LOG_ANY_s, "string length cannot be greater or equal than alloc size");
            return false;
        }
        return true;
    }
    // The tests run in a fixed order and stop at the first hit: missing value, missing key, key
    // too long, value too long. A sample with a NULL value and a key that is too long is therefore
    // logged for its value.
    if (sample == nullptr || keyedOf(sample)->value == nullptr) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "value cannot be NULL");
        return false;
    }
    if (keyedOf(sample)->key == nullptr) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
        return false;
    }
    if (overBound(keyedOf(sample)->key, bounds.key)) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "key length cannot be greater or equal than alloc key size");
        return false;
    }
    if (overBound(keyedOf(sample)->value, bounds.value)) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "value length cannot be greater or equal than alloc size");
        return false;
    }
    return true;
}

/* A sample read that does not fit the endpoint's bounds is refused with the member's name. */
bool readFits(bool keyed, Bounds bounds, const void *sample, bool keyOnly)
{
    // With no sample there is nothing to measure, so this counts as fitting; whether a NULL sample
    // is acceptable is left to the caller.
    if (sample == nullptr) {
        return true;
    }
    if (!keyed) {
        if (overBound(static_cast<const DDS_StringWrapper *>(sample)->value, bounds.value)) {
            BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
            return false;
        }
        return true;
    }
    if (overBound(keyedOf(sample)->key, bounds.key)) {
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "key");
        return false;
    }
    // After a key-only read the value may still hold a text from earlier use of the sample. It is
    // not part of what was read, so it must not decide the result.
    if (!keyOnly && overBound(keyedOf(sample)->value, bounds.value)) {
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
        return false;
    }
    return true;
}

// False also when the endpoint has no programs. maxSize uses the answer to decide whether the key
// counts, and deserialize to word its log message.
bool keyedEndpoint(void *ed)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    return programs != nullptr && programs->keyed;
}

VOXBoolean serialize(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                     VOXBoolean serializeSample, void *qos)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs == nullptr) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "string cannot be NULL");
        return VOX_FALSE;
    }
    // The sample is inspected only when its body is to be written, so a call for the header alone
    // does not depend on the sample's strings.
    if (serializeSample && !writable(programs->keyed, boundsOf(ed), sample)) {
        return VOX_FALSE;
    }
    // An identifier without a header form, or no room for the header.
    if (encapsulate && (stream == nullptr || !redevadi::builtin::validId(id) ||
                        VOXCdrStream_getRemainder(stream) < VOX_CDR_ENCAPSULATION_HEADER_SIZE)) {
        BUILTIN_LOG(VOX_CDR_LOG_SERIALIZE_FAILURE_s, "cdr encapsulation");
        return VOX_FALSE;
    }
    return DDS_InterpretedPlugin_serializeI(ed, sample, stream, encapsulate, id, serializeSample, qos);
}

VOXBoolean deserialize(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                       VOXBoolean deserializeSample, void *qos)
{
    // The record must already exist, since this slot fills *sample and does not allocate it. The
    // unnamed drop flag is neither read nor set.
    if (sample == nullptr || *sample == nullptr || stream == nullptr) {
        return VOX_FALSE;
    }
    // The header is read here, and the interpreter is then called with VOX_FALSE for it. Asking
    // for it in both places would take the first octets of the body for a header.
    if (deencapsulate && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "cdr encapsulation");
        return VOX_FALSE;
    }
    // A call for the header alone ends here, with the stream just behind the header and the sample
    // untouched.
    if (!deserializeSample) {
        return VOX_TRUE;
    }
    const bool keyed = keyedEndpoint(ed);
    if (!DAVETypePlugin_interpretedDeserialize(static_cast<DAVETypePluginDefaultEndpointData *>(ed), *sample, stream,
                                               VOX_FALSE, VOX_TRUE, qos)) {
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, keyed ? "sample" : "value");
        return VOX_FALSE;
    }
    // The bounds are checked after the read, so a refused sample has already received the new
    // strings. Callers have to go by the return value and not by what the record holds.
    return readFits(keyed, boundsOf(ed), *sample, false) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean deserializeKeySample(void *ed, void *sample, VOXCdrStream *stream, VOXBoolean deencapsulate,
                                VOXBoolean deserializeKeyMembers, void *qos)
{
    // Unlike deserialize, this passes the header flag on and lets the interpreter read the header.
    if (!DAVETypePlugin_interpretedDeserializeKey(static_cast<DAVETypePluginDefaultEndpointData *>(ed), sample,
                                                  stream, deencapsulate, deserializeKeyMembers, qos)) {
        return VOX_FALSE;
    }
    // && binds tighter than ?:, so the result is VOX_FALSE only when key members were read and the
    // key is over its bound. The first argument is a fixed true because fillOperations installs
    // this slot for the keyed type alone.
    return deserializeKeyMembers && !readFits(true, boundsOf(ed), sample, true) ? VOX_FALSE : VOX_TRUE;
}

VOXBoolean deserializeKey(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                          VOXBoolean deserializeKeyMembers, void *qos)
{
    // Unwraps the record and goes on in deserializeKeySample, so both key slots apply the same
    // bound check. A missing record is refused without a log line.
    return sample != nullptr && *sample != nullptr
                   ? deserializeKeySample(ed, *sample, stream, deencapsulate, deserializeKeyMembers, qos)
                   : VOX_FALSE;
}

uint32_t sampleSize(void *ed, VOXBoolean include, uint16_t id, uint32_t alignment, const void *sample)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs == nullptr || sample == nullptr) {
        return 0;
    }
    // The key is tested by itself first so that the log names the right member. Once it is known
    // to be present, a failed membersPresent below can only mean the value.
    if (programs->keyed && keyedOf(sample)->key == nullptr) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
        return 0;
    }
    if (!membersPresent(programs->typeCode, sample)) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "value cannot be NULL");
        return 0;
    }
    // Sizes are measured without regard to the endpoint's bounds; a string that is too long is
    // refused later, in serialize. The 0 returned above means that the sample could not be
    // measured.
    return DDS_InterpretedPlugin_get_serialized_sample_sizeI(ed, include, id, alignment, sample);
}

/* The largest sample of a bounded endpoint: each string member's length word, characters and
 * NUL (the key first); the interpreter's answer (no bound) when a member is unbounded. */
uint32_t maxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c)
{
    const Bounds bounds = boundsOf(ed);
    const bool keyed = keyedEndpoint(ed);
    // The key bound matters for a keyed type alone. A plain string with a finite value bound goes
    // on to the computation whatever its key bound says.
    if (unbounded(bounds.value) || (keyed && unbounded(bounds.key))) {
        VOXBoolean overflow = VOX_FALSE;
        return DAVETypePlugin_interpretedGetSerializedSampleMaxSize(static_cast<DAVETypePluginDefaultEndpointData *>(ed),
                                                                    &overflow, include, id, c);
    }
    if (!sizeIdValid(include, id)) {
        return 1;
    }
    // p is a position in the stream and not a size: it starts where the body begins and moves on
    // past each member. This is needed because the padding before a length word depends on the
    // position.
    uint64_t p = redevadi::builtin::bodyStart(include, id, c);
    if (keyed) {
        // Rounds p up to a multiple of 4 for the length word (5 becomes 8, 8 stays 8), then adds
        // the word's 4 octets and the bound. The bound already counts the NUL, so nothing more is
        // added for it.
        p = ((p + 3u) & ~uint64_t{3}) + 4u + static_cast<uint64_t>(bounds.key);
    }
    // With a key bound of 10, a value bound of 32, c = 0 and a body start of 4, the key ends at 4
    // + 4 + 10 = 18, alignment raises that to 20, and the value brings it to 20 + 4 + 32 = 56.
    // Subtracting c turns the end position back into a count of octets.
    const uint64_t size = ((p + 3u) & ~uint64_t{3}) + 4u + static_cast<uint64_t>(bounds.value) - c;
    // Two bounds close to 2147483647 add up to more than 32 bits hold, hence the 64-bit sum. The
    // cap then keeps a large finite result from going above the value that stands for "no bound".
    return size >= kUnboundedSize ? kUnboundedSize : static_cast<uint32_t>(size);
}

uint32_t keyMaxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t c)
{
    const Bounds bounds = boundsOf(ed);
    // Looks at the key bound alone, so a keyed endpoint with an unbounded value still gets a
    // finite key size.
    if (unbounded(bounds.key)) {
        VOXBoolean overflow = VOX_FALSE;
        return DAVETypePlugin_interpretedGetSerializedKeyMaxSize(static_cast<DAVETypePluginDefaultEndpointData *>(ed),
                                                                 &overflow, include, id, c);
    }
    if (!sizeIdValid(include, id)) {
        return 1;
    }
    const uint64_t p = redevadi::builtin::bodyStart(include, id, c);
    // The same step as in maxSize for one string: a key bound of 16, c = 0 and a body start of 4
    // give 4 + 4 + 16 = 24.
    const uint64_t size = ((p + 3u) & ~uint64_t{3}) + 4u + static_cast<uint64_t>(bounds.key) - c;
    return size >= kUnboundedSize ? kUnboundedSize : static_cast<uint32_t>(size);
}

VOXBoolean serializeKey(void *ed, const void *sample, VOXCdrStream *stream, VOXBoolean encapsulate, uint16_t id,
                        VOXBoolean serializeKeyMembers, void *qos)
{
    // Only the key is tested, so a NULL value does not stop a key from being written here. The
    // tests are skipped when no key members are asked for, as with a call for the header alone.
    if (serializeKeyMembers) {
        if (sample == nullptr || keyedOf(sample)->key == nullptr) {
            BUILTIN_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
            return VOX_FALSE;
        }
        if (overBound(keyedOf(sample)->key, boundsOf(ed).key)) {
            BUILTIN_LOG(VOX_LOG_ANY_s, "key length cannot be greater or equal than alloc key size");
            return VOX_FALSE;
        }
    }
    return DDS_InterpretedPlugin_serialize_keyI(ed, sample, stream, encapsulate, id, serializeKeyMembers, qos);
}

/* The operations of the type's table (all but the type code and the identification). */
void fillOperations(DAVETypePlugin *plugin, const BuiltinType *type)
{
    // Fills the table with the interpreter's operations first; the assignments below then replace
    // single slots. In the other order the replacements would be lost.
    DDS_InterpretedPlugin_fillI(plugin, type->keyed ? VOX_TRUE : VOX_FALSE);
    plugin->onParticipantAttached = type->keyed ? onParticipantAttached<true> : onParticipantAttached<false>;
    plugin->onParticipantDetached = onParticipantDetached;
    plugin->onEndpointAttached = onEndpointAttached;
    plugin->onEndpointDetached = onEndpointDetached;
    plugin->copySample = copySample;
    plugin->createSample = createSample;
    plugin->deleteSample = deleteSample;
    // The string members must be present, and within the endpoint's bounds, before the
    // interpreter sees them.
    plugin->serialize = serialize;
    plugin->deserialize = deserialize;
    plugin->getSerializedSampleMaxSize = maxSize;
    plugin->getSerializedSampleSize = sampleSize;
    // These functions treat the sample as a DDS_KeyedString, so they must not reach the plain
    // string's table, whose record has no key. That table keeps what the interpreter's fill left
    // in these slots.
    if (type->keyed) {
        plugin->instanceToKeyHash = instanceToKeyHash;
        plugin->serializeKey = serializeKey;
        plugin->deserializeKey = deserializeKey;
        plugin->deserializeKeySample = deserializeKeySample;
        plugin->getSerializedKeyMaxSize = keyMaxSize;
    }
}

DAVETypePlugin *newPlugin(BuiltinType *type)
{
    // Fetched before the table is allocated, so a failure to make the type code leaves nothing to
    // free.
    DDS_TypeCode *tc = typeCodeOf(type);
    if (tc == nullptr) {
        return nullptr;
    }
    auto *plugin = static_cast<DAVETypePlugin *>(VOXOsapiHeap_calloc(1, sizeof(DAVETypePlugin)));
    if (plugin == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    fillOperations(plugin, type);
    // The table borrows the shared type code. The delete functions free the table alone, and the
    // type code stays until DDS_BuiltinTypes_release_typecodesI, after which this pointer must not
    // be used.
    plugin->typeCode = tc;
    plugin->pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = type->name;
    plugin->selfReference = plugin;
    // Deserialize reads every string member, resizing the string a used sample holds.
    plugin->deserializeOverwrites = 1;
    return plugin;
}

/* The operations of a type, for its exported plug-in functions: a process-wide table that holds
 * nothing but function pointers (made once, never freed). */
const DAVETypePlugin *operationsOf(const BuiltinType *type)
{
    // Index 0 is the plain string and index 1 the keyed string. The index comes from the keyed
    // flag alone, so a further type would share a slot with one of these unless the rule is
    // extended.
    static DAVETypePlugin tables[2];
    static std::once_flag made[2];
    const int i = type->keyed ? 1 : 0;
    // Each table is filled once even when several threads ask at the same time. The typeCode
    // member is not set, so these tables are good for calling operations and not for registering a
    // type.
    std::call_once(made[i], [&] { fillOperations(&tables[i], type); });
    return &tables[i];
}

/* Endpoint data outside any participant, for the CDR-buffer operations. */
struct LocalEndpoint {
    // The participant data points to the programs beside it, and ed points to pd.base, so the
    // object holds pointers into itself. A copy would point into the original, which is why
    // copying is deleted below.
    struct {
        DAVETypePluginDefaultParticipantData base;
        VOXXCdrInterpreterPrograms programs;
    } pd {};
    DAVETypePluginDefaultEndpointData ed {};
    // Turns true once the programs have been built. Users of a LocalEndpoint have to test it
    // before they touch ed.
    bool ok = false;
    explicit LocalEndpoint(BuiltinType *type)
    {
        DDS_TypeCode *tc = typeCodeOf(type);
        VOXXCdrInterpreterProgramsGenProperty property;
        VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
        // The && keeps a NULL type code away from the initialization. The programs are built anew
        // for each LocalEndpoint, so each call of a buffer function carries that cost; all kinds
        // of program are built, which lets one object measure, write and read.
        ok = tc != nullptr && VOXXCdrInterpreterPrograms_initialize(&pd.programs, tc, &property, VOX_XCDR_PROGRAM_ALL);
        pd.base.programs = &pd.programs;
        ed.participantData = &pd.base;
        VOXXCdrProgramContext_initialize(&ed.programContext);
        // Links the program context back to the endpoint data it belongs to; another reason why
        // the object must stay where it was constructed.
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
    // Held over both releases, so no typeCodeOf call can run between them. Callers must be
    // finished with type codes and plug-ins obtained earlier, because these go on pointing to what
    // is deleted here.
    std::lock_guard<std::mutex> lock(g_typeCodeMutex);
    releaseTypeCode(&g_string);
    releaseTypeCode(&g_keyedString);
    // Runs with the lock still held. std::mutex is not recursive, so that function must not lead
    // back into typeCodeOf or it would block on itself.
    DDS_BuiltinOctets_release_typecodesI();
}

DDS_Boolean DDS_StringWrapper_initialize(DDS_StringWrapper *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // No string is allocated, and DDS_StringWrapper_copy refuses a destination without one. An
    // initialized wrapper therefore needs a string before it can receive a copy.
    self->value = nullptr;
    return DDS_BOOLEAN_TRUE;
}

void DDS_StringWrapper_finalize(DDS_StringWrapper *self)
{
    if (self != nullptr && self->value != nullptr) {
        DDS_String_free(self->value);
        // Reset so that a second finalize finds nothing to free. The wrapper itself stays with the
        // caller.
        self->value = nullptr;
    }
}

DDS_Boolean DDS_StringWrapper_copy(DDS_StringWrapper *dst, const DDS_StringWrapper *src)
{
    if (dst == nullptr || src == nullptr || src->value == nullptr || dst->value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Duplicated before the old text is freed, so a failed allocation leaves the destination as it
    // was and copying a wrapper onto itself works.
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
    return DDS_KeyedString_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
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

// Gives a record with two empty strings, whereas DDS_KeyedString_initialize leaves both NULL. A
// record made here can be a copy destination at once; it is released with DDS_KeyedString_delete,
// which frees the strings and the record.
DDS_KeyedString *DDS_KeyedString_new(void)
{
    return static_cast<DDS_KeyedString *>(newRecord(typeCodeOf(&g_keyedString)));
}

void DDS_KeyedString_delete(DDS_KeyedString *self)
{
    deleteRecord(typeCodeOf(&g_keyedString), self);
}

/* Copies into a destination that already holds its two strings: one without them (initialized, or
 * made by the plug-in support) is refused like a source without them. The copies replace the
 * destination's strings, so a longer text never runs past their storage. */
DDS_Boolean DDS_KeyedString_copy(DDS_KeyedString *dst, const DDS_KeyedString *src)
{
    // copyRecord does not ask whether the destination has strings, so that requirement is enforced
    // here. A NULL source, or one with a NULL string, is left for copyRecord to refuse.
    if (dst == nullptr || dst->key == nullptr || dst->value == nullptr) {
        BUILTIN_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return copyRecord(typeCodeOf(&g_keyedString), dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DAVETypePlugin *DDS_StringPlugin_new(void)
{
    return newPlugin(&g_string);
}

void DDS_StringPlugin_delete(DAVETypePlugin *self)
{
    // The table is a single block that owns nothing else; the type code it points to is shared and
    // must not be deleted with it.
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
    if (!redevadi::builtin::plainEncapsulationOf(DDS_SUBMODULE_MASK_BUILTINTYPES, representation, &id)) {
        return DDS_BOOLEAN_FALSE;
    }
    LocalEndpoint local(&g_string);
    if (!local.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    // The wrapper sits on the stack and borrows the caller's text, so it must not be finalized.
    // The const_cast is needed because the member is not const; writing a sample just reads it.
    DDS_StringWrapper wrapper {const_cast<char *>(sample)};
    // Both callbacks use the same endpoint, wrapper and id, so the measured size and the written
    // form belong together. The wrapper's text was checked for NULL above, which is why the
    // interpreter can be called directly here.
    return redevadi::builtin::serializeToCdrBuffer(
                   DDS_SUBMODULE_MASK_BUILTINTYPES, buffer, length,
                   [&] { return DAVETypePlugin_interpretedGetSerializedSampleSize(&local.ed, VOX_TRUE, id, 0, &wrapper); },
                   [&](VOXCdrStream *stream) {
                       return DAVETypePlugin_interpretedSerialize(&local.ed, &wrapper, stream, VOX_TRUE, id, VOX_TRUE,
                                                                  nullptr);
                   })
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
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
    // An empty string is provided because the wrapper's member must not be NULL when the
    // interpreter fills it.
    if (wrapper.value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    // The stream takes a plain char *, hence the cast; the buffer is only read. length limits how
    // far the read may go.
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    if (!DAVETypePlugin_interpretedDeserialize(&local.ed, &wrapper, &stream, VOX_TRUE, VOX_TRUE, nullptr)) {
        DDS_String_free(wrapper.value);
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "value");
        return DDS_BOOLEAN_FALSE;
    }
    // *sample is replaced and not written into, so its old pointer is dead after success, and any
    // copy the caller kept of it must not be used. The new string belongs to the caller, who frees
    // it with DDS_String_free.
    DDS_String_free(*sample);
    *sample = wrapper.value;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

namespace {

/* A sequence's fresh elements hold no strings, which DDS_KeyedString_copy refuses: they get empty
 * ones first. */
DDS_Boolean copyKeyedStringElement(DDS_KeyedString *dst, const DDS_KeyedString *src)
{
    if (dst != nullptr) {
        // Walks over the addresses of the two pointers, so an assignment reaches the record
        // itself. A fresh element {NULL, NULL} becomes {"", ""}, and DDS_KeyedString_copy then
        // replaces both with copies of the source. If the second allocation fails, the first empty
        // string stays in the element, where finalize frees it.
        for (char **slot : {&dst->key, &dst->value}) {
            if (*slot == nullptr && (*slot = DDS_String_dup("")) == nullptr) {
                BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    // A NULL destination skips the loop and is refused, with its log line, by this call.
    return DDS_KeyedString_copy(dst, src);
}

}  // namespace

// The element copy named here is the one that fills in missing strings. It is needed because
// DDS_KeyedString_initialize, the element initializer, leaves both strings NULL and
// DDS_KeyedString_copy alone would refuse such a destination.
DDS_SEQUENCE_DEFINE_RECORD(DDS_KeyedStringSeq, DDS_KeyedString, DDS_KeyedString_initialize, copyKeyedStringElement,
                           DDS_KeyedString_finalize)

namespace {

using redevadi::builtin::isXcdr2;
using redevadi::builtin::validId;

/* Reads the key of a serialized keyed string sample or key (its header first when asked) into
 * *key, replaced to fit; an XCDR2 body is then passed whole through its DHeader. */
bool readKeyedStringKey(VOXCdrStream *stream, int deserializeEncapsulation, char **key, uint32_t keyBound)
{
    if (stream == nullptr || key == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, stream == nullptr ? "stream" : "sample");
        return false;
    }
    if (deserializeEncapsulation && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "cdr encapsulation");
        return false;
    }
    // In XCDR2 a whole sample has its DHEADER first; a serialized key (a key-only payload, as
    // dispose and unregister carry it) is the key alone.
    if (isXcdr2(stream->_encapsulationKind)) {
        // Kept so that the attempt below can be undone. The stream does not say whether a whole
        // sample or a bare key follows, so the first word is tried as a DHEADER, and if that
        // reading fails the same octets are read again as a key.
        char *start = stream->_currentPosition;
        uint32_t bodyLength = 0;
        char *body = nullptr;
        VOXCdrStreamSavedBounds saved {};
        if (VOXXCdrStream_deserializeDHeader(stream, nullptr, &bodyLength, &body, &saved)) {
            const bool read = VOXCdrStream_deserializeStringEx(stream, key, keyBound, VOX_TRUE) != 0;
            // The bounds are put back whether or not the string could be read, because the second
            // attempt and whatever the caller reads next need the full stream.
            VOXXCdrStream_restoreBounds(stream, &saved);
            if (read) {
                // Jumps to the end of the body and so passes the value unread. The DHEADER gives
                // the distance, which is why a whole sample can be passed without knowing what
                // follows the key.
                stream->_currentPosition = body + bodyLength;
                return true;
            }
        }
        // Back to the first octet after the encapsulation header; without this the second attempt
        // would start behind the word already taken as a DHEADER.
        stream->_currentPosition = start;
    }
    // Reached by XCDR1 streams directly and by XCDR2 streams after the fallback. It reads one
    // string and stops behind it, so a value that follows stays in the stream.
    if (!VOXCdrStream_deserializeStringEx(stream, key, keyBound, VOX_TRUE)) {
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "key");
        return false;
    }
    return true;
}

bool endpointGiven(const void *ed)
{
    // The exported plug-in functions that test here turn false into VOX_FALSE or a size of 0.
    if (ed == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, "endpoint data");
        return false;
    }
    return true;
}

/* A record of `type` with its encapsulation header into `buffer` (NULL: only the size needed into
 * *length), over an endpoint of no participant. */
bool recordToCdrBuffer(BuiltinType *type, char *buffer, DDS_UnsignedLong *length, const void *record,
                       DDS_Short representation)
{
    if (length == nullptr || record == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, length == nullptr ? "length" : "sample");
        return false;
    }
    uint16_t id = 0;
    if (!redevadi::builtin::plainEncapsulationOf(DDS_SUBMODULE_MASK_BUILTINTYPES, representation, &id)) {
        return false;
    }
    // Carries no configuration, so the operations below see no bounds and a string of any length
    // is accepted.
    LocalEndpoint local(type);
    if (!local.ok) {
        return false;
    }
    const DAVETypePlugin *ops = operationsOf(type);
    // Goes through the type's own operations and not straight to the interpreter, so a record with
    // a NULL member is refused with a message naming it. One callback measures with the header
    // included, the other writes with the same id.
    return redevadi::builtin::serializeToCdrBuffer(
            DDS_SUBMODULE_MASK_BUILTINTYPES, buffer, length,
            [&] { return ops->getSerializedSampleSize(&local.ed, VOX_TRUE, id, 0, record); },
            [&](VOXCdrStream *stream) { return ops->serialize(&local.ed, record, stream, VOX_TRUE, id, VOX_TRUE, nullptr); });
}

}  // namespace

/* The table's operations under their exported names; they run over the endpoint data that
 * the exported attach operations return. */
#define STRING_PLUGIN_SLOTS_DEFINE(P, T, TYPE)                                                                     \
    void *P##_on_participant_attached(void *registration_data, const void *participant_info,                       \
                                      int top_level_registration, void *container_plugin_context,                  \
                                      VOXCdrTypeCode *type_code)                                                   \
    {                                                                                                              \
        return operationsOf(&TYPE)->onParticipantAttached(registration_data, participant_info,                     \
                                                           top_level_registration, container_plugin_context,       \
                                                           type_code != nullptr ? type_code : typeCodeOf(&TYPE)); \
    }                                                                                                              \
    void P##_on_participant_detached(void *participant_data)                                                       \
    {                                                                                                              \
        operationsOf(&TYPE)->onParticipantDetached(participant_data);                                              \
    }                                                                                                              \
    void *P##_on_endpoint_attached(void *participant_data, const DAVETypePluginEndpointInfo *endpoint_info,        \
                                   int top_level_registration, void *container_plugin_context, void *listener)     \
    {                                                                                                              \
        return operationsOf(&TYPE)->onEndpointAttached(participant_data, endpoint_info, top_level_registration,    \
                                                        container_plugin_context, listener);                       \
    }                                                                                                              \
    void P##_on_endpoint_detached(void *endpoint_data) { operationsOf(&TYPE)->onEndpointDetached(endpoint_data); } \
    int P##_copy(void *, T *dst, const T *src) { return T##_copy(dst, src) ? VOX_TRUE : VOX_FALSE; }               \
    int P##_serialize(void *endpoint_data, const T *sample, VOXCdrStream *stream, int serialize_encapsulation,     \
                      DDS_UnsignedShort encapsulation_id, int serialize_sample, void *endpoint_plugin_qos)         \
    {                                                                                                              \
        if (!endpointGiven(endpoint_data)) {                                                                       \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        return operationsOf(&TYPE)->serialize(endpoint_data, sample, stream, serialize_encapsulation,              \
                                              encapsulation_id, serialize_sample, endpoint_plugin_qos);            \
    }                                                                                                              \
    int P##_deserialize(void *endpoint_data, T **sample, int *drop_sample, VOXCdrStream *stream,                   \
                        int deserialize_encapsulation, int deserialize_sample, void *endpoint_plugin_qos)          \
    {                                                                                                              \
        if (!endpointGiven(endpoint_data)) {                                                                       \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        return operationsOf(&TYPE)->deserialize(endpoint_data, reinterpret_cast<void **>(sample), drop_sample,     \
                                                stream, deserialize_encapsulation, deserialize_sample,             \
                                                endpoint_plugin_qos);                                              \
    }                                                                                                              \
    DDS_UnsignedLong P##_get_serialized_sample_max_size(void *endpoint_data, int include_encapsulation,            \
                                                        DDS_UnsignedShort encapsulation_id,                        \
                                                        DDS_UnsignedLong current_alignment)                        \
    {                                                                                                              \
        if (!endpointGiven(endpoint_data)) {                                                                       \
            return 0;                                                                                              \
        }                                                                                                          \
        return operationsOf(&TYPE)->getSerializedSampleMaxSize(endpoint_data, include_encapsulation,               \
                                                               encapsulation_id, current_alignment);               \
    }                                                                                                              \
    DDS_UnsignedLong P##_get_serialized_sample_min_size(void *endpoint_data, int include_encapsulation,            \
                                                        DDS_UnsignedShort encapsulation_id,                        \
                                                        DDS_UnsignedLong current_alignment)                        \
    {                                                                                                              \
        if (!endpointGiven(endpoint_data)) {                                                                       \
            return 0;                                                                                              \
        }                                                                                                          \
        if (!sizeIdValid(include_encapsulation, encapsulation_id)) {                                               \
            return 1;                                                                                              \
        }                                                                                                          \
        return operationsOf(&TYPE)->getSerializedSampleMinSize(endpoint_data, include_encapsulation,               \
                                                               encapsulation_id, current_alignment);               \
    }                                                                                                              \
    DDS_UnsignedLong P##_get_serialized_sample_size(void *endpoint_data, int include_encapsulation,                \
                                                    DDS_UnsignedShort encapsulation_id,                            \
                                                    DDS_UnsignedLong current_alignment, const T *sample)           \
    {                                                                                                              \
        if (!endpointGiven(endpoint_data)) {                                                                       \
            return 0;                                                                                              \
        }                                                                                                          \
        if (!sizeIdValid(include_encapsulation, encapsulation_id)) {                                               \
            return 1;                                                                                              \
        }                                                                                                          \
        return operationsOf(&TYPE)->getSerializedSampleSize(endpoint_data, include_encapsulation,                  \
                                                            encapsulation_id, current_alignment, sample);          \
    }                                                                                                              \
    int P##_get_key_kind(void) { return operationsOf(&TYPE)->getKeyKind(); }

extern "C" {

// ---- String samples -------------------------------------------------------------------------------

DDS_Boolean DDS_String_initialize_ex(char *self, DDS_Boolean, DDS_Boolean)
{
    if (self == nullptr) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Writes the NUL and nothing else: the storage is the caller's and needs room for at least one
    // octet. The two flags have no effect, since there is nothing to allocate.
    self[0] = '\0';
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_String_initialize(char *self)
{
    return DDS_String_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_String_initialize_w_params(char *self, const DDS_TypeAllocationParams_t *params)
{
    if (params == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_String_initialize_ex(self, params->allocate_pointers, params->allocate_memory);
}

DDS_Boolean DDS_String_initialize_w_size_ex(char *self, DDS_Long size, DDS_Boolean allocate_pointers)
{
    // size is checked and then not used further; the storage is neither allocated nor resized. The
    // size is tested before the pointer, which DDS_StringPluginSupport_create_data_w_size_ex
    // relies on when it passes NULL with a size of 0.
    if (size <= 0) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "size must be greater than 0");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_String_initialize_ex(self, allocate_pointers, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_String_initialize_w_size(char *self, DDS_Long size)
{
    return DDS_String_initialize_w_size_ex(self, size, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_String_initialize_exI(char **self, DDS_Boolean, DDS_Boolean,
                                      const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    if (self == nullptr) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Without a finite size the string stays NULL and the call still succeeds, so callers must be
    // ready for a NULL text. Otherwise room is made for allocSize octets with the NUL: an
    // allocSize of 256 asks for 255 characters. A string already held in *self would be
    // overwritten unfreed, so there must be none.
    if (config == nullptr || config->allocSize == DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED || config->allocSize < 1) {
        *self = nullptr;
        return DDS_BOOLEAN_TRUE;
    }
    *self = DDS_String_alloc(static_cast<size_t>(config->allocSize) - 1u);
    if (*self == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    (*self)[0] = '\0';
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_String_initializeI(char **self, const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    return DDS_String_initialize_exI(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, config);
}

void DDS_String_finalize_ex(char *self, DDS_Boolean)
{
    // Empties the text without freeing it, because the function did not allocate it. Strings from
    // the create functions are released with the destroy functions, which do both.
    if (self != nullptr) {
        self[0] = '\0';
    }
}

void DDS_String_finalize(char *self)
{
    DDS_String_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

void DDS_String_finalize_w_params(char *self, const DDS_TypeDeallocationParams_t *params)
{
    // Without params nothing happens, not even the emptying.
    if (params != nullptr) {
        DDS_String_finalize_ex(self, params->delete_pointers);
    }
}

DDS_Boolean DDS_String_copy(char *dst, const char *src)
{
    if (dst == nullptr || src == nullptr) {
        BUILTIN_LOG(DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // dst must have room for the text and its NUL: "abc" needs 4 octets. The function cannot see
    // the size of dst, so the caller has to ensure it. memmove allows the two to overlap, as when
    // a text is copied onto itself.
    std::memmove(dst, src, std::strlen(src) + 1u);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_StringWrapper_initialize_ex(DDS_StringWrapper *self, DDS_Boolean, DDS_Boolean)
{
    return DDS_StringWrapper_initialize(self);
}

void DDS_StringWrapper_finalize_ex(DDS_StringWrapper *self, DDS_Boolean)
{
    DDS_StringWrapper_finalize(self);
}

// ---- String plug-in support -----------------------------------------------------------------------

/* The room of a string the application creates without a size (its NUL included), so that
 * DDS_String_copy of ordinary texts into it fits. */
static constexpr size_t kDefaultStringAllocSize = 1024;

char *DDS_StringPluginSupport_create_data_ex(DDS_Boolean allocate_pointers)
{
    // One is taken off because DDS_String_alloc counts characters and the constant counts the NUL
    // as well: 1023 characters plus the NUL make 1024 octets.
    char *text = DDS_String_alloc(kDefaultStringAllocSize - 1u);
    if (text == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return nullptr;
    }
    (void) DDS_String_initialize_ex(text, allocate_pointers, DDS_BOOLEAN_TRUE);
    return text;
}

char *DDS_StringPluginSupport_create_data(void)
{
    return DDS_StringPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
}

char *DDS_StringPluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params)
{
    // Of params only allocate_pointers is passed on. A missing params gives NULL without a log
    // line, unlike the initialize function that takes params.
    return params != nullptr ? DDS_StringPluginSupport_create_data_ex(params->allocate_pointers) : nullptr;
}

char *DDS_StringPluginSupport_create_data_w_size_ex(DDS_Long size, DDS_Boolean allocate_pointers)
{
    // A negative size ends here without a message; 0 goes into the branch below and is logged.
    if (size < 0) {
        return nullptr;
    }
    // The initializer is called for its message alone. It tests the size first and so returns
    // before it looks at the NULL pointer.
    if (size == 0) {
        // No room even for the NUL: the initialization below would refuse it.
        (void) DDS_String_initialize_w_size_ex(nullptr, size, allocate_pointers);
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return nullptr;
    }
    // size counts the NUL, so a size of 1 asks for 0 characters and gives a string that can hold
    // just the empty text.
    char *text = DDS_String_alloc(static_cast<size_t>(size) - 1u);
    if (text == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return nullptr;
    }
    if (!DDS_String_initialize_w_size_ex(text, size, allocate_pointers)) {
        DDS_String_free(text);
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return nullptr;
    }
    return text;
}

char *DDS_StringPluginSupport_create_data_w_size(DDS_Long size)
{
    return DDS_StringPluginSupport_create_data_w_size_ex(size, DDS_BOOLEAN_TRUE);
}

void DDS_StringPluginSupport_destroy_data_ex(char *sample, DDS_Boolean delete_pointers)
{
    if (sample != nullptr) {
        // The flag is passed along, but the string itself is freed in any case. sample must come
        // from DDS_String_alloc or one of the create functions above, not from an array of the
        // caller's.
        DDS_String_finalize_ex(sample, delete_pointers);
        DDS_String_free(sample);
    }
}

void DDS_StringPluginSupport_destroy_data(char *sample)
{
    DDS_StringPluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_TRUE);
}

void DDS_StringPluginSupport_destroy_data_w_params(char *sample, const DDS_TypeDeallocationParams_t *params)
{
    if (params != nullptr) {
        DDS_StringPluginSupport_destroy_data_ex(sample, params->delete_pointers);
    }
}

DDS_Boolean DDS_StringPluginSupport_copy_data(char *dst, const char *src)
{
    return DDS_String_copy(dst, src);
}

DDS_StringWrapper *DDS_StringPluginSupport_create_data_exI(
        DDS_Boolean allocate_pointers, const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    auto *wrapper = static_cast<DDS_StringWrapper *>(VOXOsapiHeap_calloc(1, sizeof(DDS_StringWrapper)));
    if (wrapper == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return nullptr;
    }
    // allocates the text only when config gives a finite size; otherwise a wrapper with a NULL
    // value is returned as a success. On failure the wrapper holds no string, so freeing the
    // wrapper alone is enough.
    if (!DDS_String_initialize_exI(&wrapper->value, allocate_pointers, DDS_BOOLEAN_TRUE, config)) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        VOXOsapiHeap_free(wrapper);
        return nullptr;
    }
    return wrapper;
}

DDS_Boolean DDS_StringPluginSupport_create_dataI(void **out, void *config)
{
    if (out == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_BOOLEAN_FALSE;
    }
    *out = DDS_StringPluginSupport_create_data_exI(
            DDS_BOOLEAN_TRUE, static_cast<const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *>(config));
    // The error is reported twice: through the return value and through the NULL left in *out.
    return *out != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_StringPluginSupport_destroy_data_exI(DDS_StringWrapper *sample, DDS_Boolean)
{
    if (sample != nullptr) {
        // The text goes before the wrapper, since its pointer is stored there. This pairs with
        // DDS_StringPluginSupport_create_data_exI and does not fit the bare strings made by the
        // other create functions.
        DDS_String_free(sample->value);
        VOXOsapiHeap_free(sample);
    }
}

void DDS_StringPluginSupport_destroy_dataI(void **sample)
{
    // The caller's pointer is cleared after the release, so calling again with the same variable
    // finds no wrapper to free.
    if (sample != nullptr) {
        DDS_StringPluginSupport_destroy_data_exI(static_cast<DDS_StringWrapper *>(*sample), DDS_BOOLEAN_TRUE);
        *sample = nullptr;
    }
}

// ---- String plug-in -------------------------------------------------------------------------------

STRING_PLUGIN_SLOTS_DEFINE(DDS_StringPlugin, DDS_StringWrapper, g_string)

/* The text as a one-member record rendered through dynamic data. */
DDS_ReturnCode_t DDS_StringPlugin_data_to_string(const char *sample, char *str, DDS_UnsignedLong *str_size,
                                                 const DDS_PrintFormatProperty *property)
{
    if (sample == nullptr || str_size == nullptr || property == nullptr) {
        // Names the first missing argument, in the order sample, str_size, property. str is not
        // tested here and is passed on as it is.
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : (str_size == nullptr ? "str_size" : "property"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_StringWrapper wrapper {const_cast<char *>(sample)};
    // The text takes a detour: the callback serializes it into a CDR buffer, and the renderer
    // reads that buffer through the string's type code. This way the output follows the same print
    // format rules as a struct with one member named value.
    return redevadi::builtin::renderAsText(
            DDS_SUBMODULE_MASK_BUILTINTYPES, DDS_String_get_typecode(),
            [&](char *buffer, DDS_UnsignedLong *length) {
                return recordToCdrBuffer(&g_string, buffer, length, &wrapper, DDS_XCDR_DATA_REPRESENTATION);
            },
            str, str_size, property);
}

// ---- Keyed string samples -------------------------------------------------------------------------

DDS_Boolean DDS_KeyedString_initialize_ex(DDS_KeyedString *self, DDS_Boolean, DDS_Boolean)
{
    if (self == nullptr) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Overwrites the pointers without freeing them, so a record that already owns strings has to
    // be finalized first. The flags make no difference; storage comes from the functions that take
    // sizes or a configuration.
    self->key = nullptr;
    self->value = nullptr;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedString_initialize_w_params(DDS_KeyedString *self, const DDS_TypeAllocationParams_t *params)
{
    // Refused with a log line, whereas the matching finalize function ignores a missing params
    // silently.
    if (params == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_KeyedString_initialize_ex(self, params->allocate_pointers, params->allocate_memory);
}

/* Two empty strings with room for keySize and size octets (NUL included); on failure the record
 * holds neither. */
static DDS_Boolean keyedStringStorage(DDS_KeyedString *self, int32_t keySize, int32_t size)
{
    // The pointers are cleared before anything is allocated, so a failure of the key leaves both
    // NULL. Strings the record held before are not freed, so it must not own any.
    self->key = nullptr;
    self->value = nullptr;
    // A size of 0 or less leaves the member NULL and is no error. DDS_KeyedString_initialize_exI
    // uses this for unbounded members, while DDS_KeyedString_initialize_w_size_ex rejects such
    // sizes beforehand. A keySize of 16 asks for 15 characters plus the NUL.
    if (keySize > 0) {
        self->key = DDS_String_alloc(static_cast<size_t>(keySize) - 1u);
        if (self->key == nullptr) {
            BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample key");
            return DDS_BOOLEAN_FALSE;
        }
        self->key[0] = '\0';
    }
    if (size > 0) {
        self->value = DDS_String_alloc(static_cast<size_t>(size) - 1u);
        if (self->value == nullptr) {
            // The key may have been allocated by now; it is given back and cleared so that the
            // record does not end up with one member set.
            DDS_String_free(self->key);
            self->key = nullptr;
            BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
            return DDS_BOOLEAN_FALSE;
        }
        self->value[0] = '\0';
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedString_initialize_w_size_ex(DDS_KeyedString *self, DDS_Long key_size, DDS_Long size,
                                                 DDS_Boolean)
{
    if (self == nullptr) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Both sizes have to be positive, because each string needs room for at least its NUL. The
    // record is not touched when they are refused.
    if (key_size <= 0 || size <= 0) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "key_size and size must be greater than 0");
        return DDS_BOOLEAN_FALSE;
    }
    return keyedStringStorage(self, key_size, size);
}

DDS_Boolean DDS_KeyedString_initialize_w_size(DDS_KeyedString *self, DDS_Long key_size, DDS_Long size)
{
    return DDS_KeyedString_initialize_w_size_ex(self, key_size, size, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_KeyedString_initialize_exI(DDS_KeyedString *self, DDS_Boolean, DDS_Boolean,
                                           const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    if (self == nullptr) {
        BUILTIN_LOG(DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // An unbounded member (or no configuration) gets its storage on demand.
    auto bounded = [](int32_t n) { return n != DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED ? n : 0; };
    // The lambda maps "no bound" to 0, which keyedStringStorage takes as "leave NULL". A key bound
    // of 32 with an unbounded value thus gives a 32-octet key and a NULL value, and the call
    // succeeds.
    return keyedStringStorage(self, config != nullptr ? bounded(config->keyAllocSize) : 0,
                              config != nullptr ? bounded(config->allocSize) : 0);
}

DDS_Boolean DDS_KeyedString_initializeI(DDS_KeyedString *self,
                                        const DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config)
{
    return DDS_KeyedString_initialize_exI(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, config);
}

void DDS_KeyedString_finalize_ex(DDS_KeyedString *self, DDS_Boolean)
{
    // The flag has no effect: both strings are freed in any case, and the record itself stays with
    // the caller.
    DDS_KeyedString_finalize(self);
}

void DDS_KeyedString_finalize_w_params(DDS_KeyedString *self, const DDS_TypeDeallocationParams_t *params)
{
    if (params != nullptr) {
        DDS_KeyedString_finalize_ex(self, params->delete_pointers);
    }
}

// ---- Keyed string plug-in -------------------------------------------------------------------------

STRING_PLUGIN_SLOTS_DEFINE(DDS_KeyedStringPlugin, DDS_KeyedString, g_keyedString)

DDS_UnsignedLong DDS_KeyedStringPlugin_get_serialized_key_max_size(void *endpoint_data, int include_encapsulation,
                                                                   DDS_UnsignedShort encapsulation_id,
                                                                   DDS_UnsignedLong current_alignment)
{
    if (!endpointGiven(endpoint_data)) {
        return 0;
    }
    // Ends in keyMaxSize, which gives 1 for an id without a header form when the header is
    // included. The 0 above is kept for missing endpoint data.
    return operationsOf(&g_keyedString)
            ->getSerializedKeyMaxSize(endpoint_data, include_encapsulation, encapsulation_id, current_alignment);
}

int DDS_KeyedStringPlugin_serialize_key(void *endpoint_data, const DDS_KeyedString *sample, VOXCdrStream *stream,
                                        int serialize_encapsulation, DDS_UnsignedShort encapsulation_id,
                                        int serialize_key, void *endpoint_plugin_qos)
{
    if (!endpointGiven(endpoint_data)) {
        return VOX_FALSE;
    }
    return operationsOf(&g_keyedString)
            ->serializeKey(endpoint_data, sample, stream, serialize_encapsulation, encapsulation_id, serialize_key,
                           endpoint_plugin_qos);
}

/* Reads the key alone, of a serialized key or of a whole sample (whose XCDR2 body is passed
 * whole); the sample's value is not touched. */
int DDS_KeyedStringPlugin_deserialize_key(void *endpoint_data, DDS_KeyedString **sample, int *, VOXCdrStream *stream,
                                          int deserialize_encapsulation, int deserialize_key, void *)
{
    // Without a key to read there is at most a header to consume, so sample may be NULL on this
    // path. It is tested further down, where it is needed.
    if (!deserialize_key) {
        if (deserialize_encapsulation && stream != nullptr && !VOXXCdrStream_deserializeAndSetCdrEncapsulation(stream)) {
            BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "cdr encapsulation");
            return VOX_FALSE;
        }
        return VOX_TRUE;
    }
    if (sample == nullptr || *sample == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, "sample");
        return VOX_FALSE;
    }
    // The key is read into the string the sample holds, which is replaced to fit. The read takes
    // the bound as its limit, so an overlong key is refused during the read and not afterwards.
    // boundsOf accepts NULL endpoint data and then gives no bound.
    return readKeyedStringKey(stream, deserialize_encapsulation, &(*sample)->key,
                              static_cast<uint32_t>(boundsOf(endpoint_data).key))
                   ? VOX_TRUE
                   : VOX_FALSE;
}

/* The key alone, its storage fitted to the source key (the value is not touched); a key over the
 * endpoint's key bound is refused. */
static int copyKeyedStringKey(void *ed, DDS_KeyedString *dst, const DDS_KeyedString *src)
{
    // The key is checked in full before the destination is changed, so a refused key leaves dst as
    // it was. With an endpoint key bound of 8, a key of 8 characters is refused and one of 7 is
    // copied.
    if (dst == nullptr || src == nullptr || src->key == nullptr || overBound(src->key, boundsOf(ed).key)) {
        BUILTIN_LOG(VOX_LOG_ANY_FAILURE_s, "coping key");
        return VOX_FALSE;
    }
    // Takes the address of the pointer because the string may have to be allocated anew; pointers
    // to the old key must not be kept across this call.
    if (DDS_String_replace(&dst->key, src->key) == nullptr) {
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "key");
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

int DDS_KeyedStringPlugin_instance_to_key(void *endpoint_data, DDS_KeyedString *key_holder,
                                          const DDS_KeyedString *sample)
{
    // Fills just the key of key_holder. Its value keeps whatever it held, so it must not be read
    // as the sample's value.
    return copyKeyedStringKey(endpoint_data, key_holder, sample);
}

int DDS_KeyedStringPlugin_key_to_instance(void *endpoint_data, DDS_KeyedString *sample,
                                          const DDS_KeyedString *key_holder)
{
    // Tested here although copyKeyedStringKey would also refuse it; this way a missing sample gets
    // a message of its own.
    if (sample == nullptr) {
        BUILTIN_LOG(DDS_LOG_COPY_FAILURE_s, "key");
        return VOX_FALSE;
    }
    return copyKeyedStringKey(endpoint_data, sample, key_holder);
}

/* The key hash of the key's XCDR1 form, whatever encoding the sample is written in. */
int DDS_KeyedStringPlugin_instance_to_keyhash(void *endpoint_data, void *key_hash, const DDS_KeyedString *sample,
                                              DDS_UnsignedShort)
{
    if (!endpointGiven(endpoint_data)) {
        return VOX_FALSE;
    }
    // Tested before keyOnly is built, so that the message names the key and the table's operation
    // gets a record whose members are both present.
    if (sample == nullptr || sample->key == nullptr) {
        BUILTIN_LOG(VOX_LOG_ANY_s, "key cannot be NULL");
        return VOX_FALSE;
    }
    // The hash reads the key alone; a missing value must not stop it.
    DDS_KeyedString keyOnly {sample->key, const_cast<char *>(sample->value != nullptr ? sample->value : "")};
    // The id is fixed and the caller's argument is ignored, so one key gives one hash whether its
    // sample travels as XCDR1 or XCDR2. keyOnly borrows the sample's strings and must not be
    // finalized.
    return operationsOf(&g_keyedString)
            ->instanceToKeyHash(endpoint_data, key_hash, &keyOnly, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
}

/* Reads the key of the serialized sample into a scratch record (an XCDR2 body is passed whole
 * through its DHeader) and hashes it; the value is never read. */
int DDS_KeyedStringPlugin_serialized_sample_to_keyhash(void *endpoint_data, VOXCdrStream *stream, void *key_hash,
                                                       int deserialize_encapsulation, void *)
{
    if (!endpointGiven(endpoint_data) || stream == nullptr) {
        return VOX_FALSE;
    }
    // Starts without strings; the read allocates the key, and the hash function covers the missing
    // value with an empty text.
    DDS_KeyedString scratch {nullptr, nullptr};
    int result = VOX_FALSE;
    // Passing the stream through readKeyedStringKey lets this work for a whole sample and for a
    // bare key alike. A key over the endpoint's bound fails here and gets no hash.
    if (readKeyedStringKey(stream, deserialize_encapsulation, &scratch.key,
                           static_cast<uint32_t>(boundsOf(endpoint_data).key))) {
        result = DDS_KeyedStringPlugin_instance_to_keyhash(endpoint_data, key_hash, &scratch, 0);
        if (!result) {
            BUILTIN_LOG(VOX_LOG_ANY_FAILURE_s, "instance to keyhash");
        }
    }
    // Runs after failures too, because the scratch key may have been allocated before a later step
    // failed.
    DDS_KeyedString_finalize(&scratch);
    return result;
}

DDS_Boolean DDS_KeyedStringPlugin_skip(void *endpoint_data, VOXCdrStream *stream, DDS_Boolean skip_encapsulation,
                                       DDS_Boolean skip_sample)
{
    // The bounds serve the XCDR1 path below as limits for the two strings. Missing endpoint data
    // means no bound and is not refused here.
    const Bounds bounds = boundsOf(endpoint_data);
    if (stream == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, "stream");
        return DDS_BOOLEAN_FALSE;
    }
    // The header is stepped over and not interpreted: the stream is aligned to 4 and moved on by 4
    // octets. The choice between XCDR1 and XCDR2 below therefore rests on the encapsulation kind
    // the stream already carries.
    if (skip_encapsulation && (!VOXCdrStream_align(stream, 4) || !VOXCdrStream_skipOctets(stream, 4))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!skip_sample) {
        return DDS_BOOLEAN_TRUE;
    }
    // An XCDR2 sample states its length in the DHEADER, so it is passed in one jump without
    // looking at the strings or their bounds. An XCDR1 sample has no such length and must be
    // walked member by member.
    if (isXcdr2(stream->_encapsulationKind)) {
        uint32_t bodyLength = 0;
        char *body = nullptr;
        VOXCdrStreamSavedBounds saved {};
        if (!VOXXCdrStream_deserializeDHeader(stream, nullptr, &bodyLength, &body, &saved)) {
            return DDS_BOOLEAN_FALSE;
        }
        // The bounds are restored before the position moves, so the stream is no longer limited to
        // this one body when it comes to stand at its end.
        VOXXCdrStream_restoreBounds(stream, &saved);
        stream->_currentPosition = body + bodyLength;
        return DDS_BOOLEAN_TRUE;
    }
    // Key first and value second, the order in which the members are serialized. The key has to be
    // passed to learn where the value starts.
    if (!VOXCdrStream_skipString(stream, static_cast<uint32_t>(bounds.key))) {
        BUILTIN_LOG(VOX_CDR_LOG_SKIP_FAILURE_s, "key");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXCdrStream_skipString(stream, static_cast<uint32_t>(bounds.value))) {
        BUILTIN_LOG(VOX_CDR_LOG_SKIP_FAILURE_s, "value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                            const DDS_KeyedString *sample, DDS_Short representation)
{
    return recordToCdrBuffer(&g_keyedString, buffer, length, sample, representation) ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_KeyedStringPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                         const DDS_KeyedString *sample)
{
    // The short form fixes the representation to XCDR1; a caller that wants another one uses the
    // _ex function.
    return DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_XCDR_DATA_REPRESENTATION);
}

/* Reads into the caller's record, its strings replaced to fit; on failure the record keeps what it
 * held (both strings are read into fresh storage first). */
DDS_Boolean DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(DDS_KeyedString *sample, const char *buffer,
                                                             DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr) {
        BUILTIN_LOG(DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "buffer");
        return DDS_BOOLEAN_FALSE;
    }
    LocalEndpoint local(&g_keyedString);
    if (!local.ok) {
        return DDS_BOOLEAN_FALSE;
    }
    // Both allocations are made before either is tested, so one test covers them and the finalize
    // frees the one that may have succeeded.
    DDS_KeyedString fresh {DDS_String_dup(""), DDS_String_dup("")};
    if (fresh.key == nullptr || fresh.value == nullptr) {
        DDS_KeyedString_finalize(&fresh);
        BUILTIN_LOG(DDS_LOG_OUT_OF_RESOURCES_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    // The interpreter is called directly, with the header included and no bounds, so the strings
    // may be as long as the buffer provides.
    if (!DAVETypePlugin_interpretedDeserialize(&local.ed, &fresh, &stream, VOX_TRUE, VOX_TRUE, nullptr)) {
        DDS_KeyedString_finalize(&fresh);
        BUILTIN_LOG(VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // The old strings are freed first, then the struct assignment below hands the new ones to the
    // caller's record. fresh must not be finalized after that, as both would point to the same
    // strings. The record passed in must have been initialized, since its pointers are freed here.
    DDS_KeyedString_finalize(sample);
    *sample = fresh;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
