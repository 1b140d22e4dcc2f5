/*
 * Builds a working type plug-in from a type code made at run time, with no generated code.
 * TestType first computes a memory layout for each structure and attaches it to the type code,
 * then generates the interpreter programs from it, and last fills the plug-in's slots. Samples are
 * raw memory addressed through those offsets, and both the slots and TestType's own methods go
 * through the same helpers to create, free and serialize them. The type code must outlive the
 * TestType, which removes its layouts again when destroyed.
 */
#include "test_type_plugin.h"

#include <cstring>
#include <new>

#include "builtin/dds_c_interpreted_plugin.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode_record.h"
#include "osapi/osapi_heap.h"

namespace testsupport {
namespace {

// Bounds alias chains and nesting, so that a type code that refers to itself ends in a failure
// instead of endless recursion.
constexpr int kMaxDepth = 32;
constexpr uint32_t kPointerSize = sizeof(void *);

uint32_t kindOf(const VOXCdrTypeCode *tc)
{
    return tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
}

const VOXCdrTypeCode *resolve(const VOXCdrTypeCode *tc)
{
    for (int i = 0; tc != nullptr && kindOf(tc) == VOX_CDR_TK_ALIAS && i < kMaxDepth; ++i) {
        tc = tc->_typeCode;
    }
    return tc;
}

bool isAggregate(uint32_t kind)
{
    return kind == VOX_CDR_TK_STRUCT || kind == VOX_CDR_TK_VALUE;
}

bool isString(uint32_t kind)
{
    return kind == VOX_CDR_TK_STRING || kind == VOX_CDR_TK_WSTRING;
}

bool heldByPointer(const VOXCdrTypeCodeMember &m)
{
    // Such a member takes one pointer in the structure, whatever its type. New samples leave that
    // pointer null.
    return m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL || m._isPointer != 0;
}

uint32_t alignUp(uint32_t value, uint32_t alignment)
{
    // Integer division rounds down, so adding alignment - 1 first rounds up: for 5 and 4, 8 / 4 *
    // 4 = 8, while 8 and 4 give 11 / 4 * 4 = 8. The alignment must not be zero.
    return (value + alignment - 1) / alignment * alignment;
}

// Size and alignment of one value of `tc` in the native layout (structures already laid out).
bool sizeOf(const VOXCdrTypeCode *tc, uint32_t *size, uint32_t *alignment, int depth = 0)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    // Strings are stored as a pointer to separately allocated text, so their length does not
    // affect the layout.
    if (isString(kind)) {
        *size = kPointerSize;
        *alignment = kPointerSize;
        return true;
    }
    // The range check has to come first because kind indexes the size table. A primitive is
    // aligned to its own size, but to 8 at most.
    if (kind < 24 && VOXXCdr_TCKind_g_primitiveSizes[kind] != 0 && !isAggregate(kind) && kind != VOX_CDR_TK_ARRAY) {
        *size = VOXXCdr_TCKind_g_primitiveSizes[kind];
        *alignment = *size > 8 ? 8 : *size;
        return true;
    }
    // An array lies inline and takes its element's alignment: three 4-byte elements give size 12
    // and alignment 4.
    if (kind == VOX_CDR_TK_ARRAY) {
        uint32_t elementSize = 0;
        if (!sizeOf(tc->_typeCode, &elementSize, alignment, depth + 1)) {
            return false;
        }
        *size = VOXXCdrTypeCode_getArrayElementCount(tc) * elementSize;
        return true;
    }
    // The size comes from the attached layout, so layOut must have handled this structure before.
    // It counts as 8-aligned whatever its members are: after a 4-byte member it starts at offset
    // 8.
    if (isAggregate(kind) && tc->_sampleAccessInfo != nullptr) {
        *size = tc->_sampleAccessInfo->typeSize;
        *alignment = 8;
        return true;
    }
    // Reached by kinds with no fixed size here and by structures not laid out yet. Callers treat
    // the type as unsupported.
    return false;
}

// Walks the values of `tc` at `at` that hold strings: `action` gets every string slot.
template <typename Action>
void forEachString(const VOXCdrTypeCode *tc, char *at, Action action, int depth = 0)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return;
    }
    uint32_t kind = kindOf(tc);
    // Wide strings are not visited, so their slots keep the null that newSample writes.
    if (kind == VOX_CDR_TK_STRING) {
        action(reinterpret_cast<char **>(at));
    } else if (kind == VOX_CDR_TK_ARRAY) {
        uint32_t size = 0;
        uint32_t alignment = 0;
        if (!sizeOf(tc->_typeCode, &size, &alignment)) {
            return;
        }
        uint32_t count = VOXXCdrTypeCode_getArrayElementCount(tc);
        for (uint32_t i = 0; i < count; ++i) {
            forEachString(tc->_typeCode, at + static_cast<size_t>(i) * size, action, depth + 1);
        }
    } else if (isAggregate(kind) && tc->_sampleAccessInfo != nullptr &&
               tc->_sampleAccessInfo->memberAccessInfos != nullptr) {
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            const VOXCdrTypeCodeMember &m = tc->_members[i];
            // Pointer-held members are skipped because no value lies inline at their offset, just
            // a pointer that may be null.
            if (!heldByPointer(m)) {
                forEachString(m._typeCode, at + tc->_sampleAccessInfo->memberAccessInfos[i].offset, action,
                              depth + 1);
            }
        }
    }
}

void *newSample(const VOXCdrTypeCode *tc)
{
    uint32_t size = 0;
    uint32_t alignment = 0;
    if (!sizeOf(tc, &size, &alignment) || size == 0) {
        return nullptr;
    }
    char *sample = static_cast<char *>(::operator new(size, std::nothrow));
    if (sample == nullptr) {
        return nullptr;
    }
    // Zeroing comes before the strings are allocated, so the cleanup below can tell filled slots
    // from untouched ones.
    std::memset(sample, 0, size);
    bool ok = true;
    // Gives each string slot an empty string instead of null. After the first failed allocation
    // the remaining slots are left null.
    forEachString(tc, sample, [&ok](char **slot) {
        if (ok && VOXOsapiHeap_allocateString(slot, 0)) {
            (*slot)[0] = '\0';
        } else {
            ok = false;
        }
    });
    if (!ok) {
        forEachString(tc, sample, [](char **slot) {
            if (*slot != nullptr) {
                VOXOsapiHeap_freeString(*slot);
                *slot = nullptr;
            }
        });
        ::operator delete(sample);
        return nullptr;
    }
    return sample;
}

void freeSample(const VOXXCdrInterpreterPrograms *programs, void *sample)
{
    if (sample == nullptr) {
        return;
    }
    // The finalizer reads the sample to find what it holds, so it must run before the memory goes
    // back through the operator delete that matches newSample.
    VOXXCdrInterpreter_finalizeSample(programs, sample, nullptr);
    ::operator delete(sample);
}

bool serializeTo(DAVETypePluginDefaultEndpointData *ed, const void *sample, uint16_t id, std::vector<char> *out)
{
    // Sizing comes first, so the stream gets a buffer that is large enough. A size of 0 means
    // failure and leaves out untouched.
    uint32_t size = DAVETypePlugin_interpretedGetSerializedSampleSize(ed, VOX_TRUE, id, 0, sample);
    if (size == 0) {
        return false;
    }
    out->assign(size, 0);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, out->data(), size);
    if (!DAVETypePlugin_interpretedSerialize(ed, sample, &stream, VOX_TRUE, id, VOX_TRUE, nullptr)) {
        return false;
    }
    // Cuts the buffer to the octets really written, which the stream's position tells.
    out->resize(static_cast<size_t>(stream._currentPosition - stream._buffer));
    return true;
}

bool deserializeFrom(DAVETypePluginDefaultEndpointData *ed, const char *data, uint32_t length, void *sample)
{
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(data), length);
    return DAVETypePlugin_interpretedDeserialize(ed, sample, &stream, VOX_TRUE, VOX_TRUE, nullptr) != 0;
}

// ---- Plug-in slots ----------------------------------------------------------------------------

void *createSample(void *ed)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    // The slot receives endpoint data and not the TestType, so the type code is reached through
    // the programs found there.
    return programs != nullptr ? newSample(programs->typeCode) : nullptr;
}

void deleteSample(void *ed, void *sample)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    if (programs != nullptr) {
        freeSample(programs, sample);
    }
}

VOXBoolean copySample(void *ed, void *dst, const void *src)
{
    auto *data = static_cast<DAVETypePluginDefaultEndpointData *>(ed);
    std::vector<char> buffer;
    // Copies by serializing src and reading the octets back into dst, so strings become dst's own
    // and no pointer is shared. dst must already be a created sample.
    if (data == nullptr || dst == nullptr || src == nullptr ||
        !serializeTo(data, src, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, &buffer)) {
        return VOX_FALSE;
    }
    return deserializeFrom(data, buffer.data(), static_cast<uint32_t>(buffer.size()), dst) ? VOX_TRUE : VOX_FALSE;
}

// Endpoint data for the TestType's own operations (no core endpoint involved).
struct LocalEndpoint {
    DAVETypePluginDefaultParticipantData pd {};
    DAVETypePluginDefaultEndpointData ed {};

    // The structures point at each other inside this object, so it must stay where it was built: a
    // copy would still point into the original. The programs are borrowed and must outlive it.
    explicit LocalEndpoint(const VOXXCdrInterpreterPrograms *programs)
    {
        pd.programs = const_cast<VOXXCdrInterpreterPrograms *>(programs);
        ed.participantData = &pd;
        VOXXCdrProgramContext_initialize(&ed.programContext);
        ed.programContext.endpointData = &ed;
    }
};

}  // namespace

TestType::TestType(VOXCdrTypeCode *typeCode, const char *typeName) : typeCode_(typeCode), typeName_(typeName)
{
    plugin_.typeCode = typeCode;
    plugin_.pluginTag = DAVE_TYPE_PLUGIN_TAG_GENERATED;
    plugin_.pluginVersion[0] = 2;
    // Points into typeName_, so the name stays valid as long as this object lives and is not
    // moved.
    plugin_.typeName = typeName_.c_str();
    // A type that cannot be laid out leaves valid_ false instead of throwing. The plug-in is still
    // filled below, as unkeyed, and the methods that check valid_ refuse to work.
    if (typeCode != nullptr && layOut(typeCode, 0)) {
        VOXXCdrInterpreterProgramsGenProperty property;
        VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
        valid_ = VOXXCdrInterpreterPrograms_initialize(&programs_, typeCode, &property, VOX_XCDR_PROGRAM_ALL) != 0;
        keyed_ = valid_ && programs_.keyed != 0;
    }
    // The library's interpreted slots, with this layout's own sample slots.
    DDS_InterpretedPlugin_fillI(&plugin_, keyed_ ? VOX_TRUE : VOX_FALSE);
    // These assignments must follow the fill, which would otherwise overwrite them. The qualified
    // names below select the slot functions of this file, since plain createSample and
    // deleteSample would mean the class's members.
    plugin_.copySample = copySample;
    plugin_.createSample = testsupport::createSample;
    plugin_.deleteSample = testsupport::deleteSample;
}

TestType::~TestType()
{
    // The programs are finalized first, while the layout they were generated from still exists.
    VOXXCdrInterpreterPrograms_finalize(&programs_);
    // Frees just the layouts this object attached, outer structures before the nested ones, and
    // clears the type code's pointer so that it does not dangle.
    for (auto it = laidOut_.rbegin(); it != laidOut_.rend(); ++it) {
        VOXXCdrSampleAccessInfo *sai = (*it)->_sampleAccessInfo;
        (*it)->_sampleAccessInfo = nullptr;
        delete[] sai->memberAccessInfos;
        delete sai;
    }
}

// Works depth first: nested structures get their layout before the one that contains them, because
// sizeOf reads it. Layouts made before a failure stay recorded in laidOut_ for the destructor.
bool TestType::layOut(VOXCdrTypeCode *tc, int depth)
{
    while (tc != nullptr && kindOf(tc) == VOX_CDR_TK_ALIAS && depth <= kMaxDepth) {
        tc = tc->_typeCode;
        ++depth;
    }
    if (tc == nullptr || depth > kMaxDepth) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    if (kind == VOX_CDR_TK_ARRAY) {
        // The array itself carries no layout, only its element type may need one.
        return layOut(tc->_typeCode, depth + 1);
    }
    if (!isAggregate(kind)) {
        uint32_t size = 0;
        uint32_t alignment = 0;
        return sizeOf(tc, &size, &alignment);
    }
    // Already laid out, for instance a structure used by two members. It is not recorded again,
    // which would free it twice.
    if (tc->_sampleAccessInfo != nullptr) {
        return true;
    }
    if (tc->_typeCode != nullptr && kindOf(tc->_typeCode) != VOX_CDR_TK_NULL) {
        return false;  // value types with a base are not laid out here
    }
    // At least one entry is allocated, so a structure without members still has a non-null table.
    auto *access = new VOXXCdrMemberAccessInfo[tc->_memberCount > 0 ? tc->_memberCount : 1] {};
    uint32_t offset = 0;
    uint32_t structAlignment = 1;
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const VOXCdrTypeCodeMember &m = tc->_members[i];
        uint32_t size = kPointerSize;
        uint32_t alignment = kPointerSize;
        // The type behind a pointer is laid out too, though the member itself keeps the pointer
        // size set above. A structure that contains itself this way therefore recurses to the
        // depth limit and fails.
        if (!layOut(m._typeCode, depth + 1) ||
            (!heldByPointer(m) && !sizeOf(m._typeCode, &size, &alignment))) {
            delete[] access;
            return false;
        }
        // A 1-byte member followed by a 4-byte one: the first lies at 0, the offset 1 is rounded
        // up to 4, and the running offset ends at 8.
        offset = alignUp(offset, alignment);
        access[i].offset = offset;
        offset += size;
        structAlignment = alignment > structAlignment ? alignment : structAlignment;
    }
    auto *sai = new VOXXCdrSampleAccessInfo {};
    sai->language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
    // Tail padding keeps array elements aligned: a 4-byte member and then a 1-byte one end at 5,
    // giving size 8. An empty structure gets size 1, so that a sample can be allocated.
    sai->typeSize = alignUp(offset > 0 ? offset : 1, structAlignment);
    sai->memberAccessInfos = access;
    tc->_sampleAccessInfo = sai;
    laidOut_.push_back(tc);
    return true;
}

uint32_t TestType::sampleSize() const
{
    uint32_t size = 0;
    uint32_t alignment = 0;
    // 0 tells that the type has no layout.
    return sizeOf(typeCode_, &size, &alignment) ? size : 0;
}

void *TestType::createSample() const
{
    return valid_ ? newSample(typeCode_) : nullptr;
}

void TestType::deleteSample(void *sample) const
{
    freeSample(&programs_, sample);
}

const void *TestType::member(const void *sample, const char *name) const
{
    const VOXCdrTypeCode *tc = resolve(typeCode_);
    if (!valid_ || sample == nullptr || name == nullptr || tc == nullptr || !isAggregate(kindOf(tc))) {
        return nullptr;
    }
    // Looks at the outermost structure's members alone. The result is the address of the member's
    // slot, so for a string it points to the char pointer and not to the text.
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        if (tc->_members[i]._name != nullptr && std::strcmp(tc->_members[i]._name, name) == 0) {
            return static_cast<const char *>(sample) + tc->_sampleAccessInfo->memberAccessInfos[i].offset;
        }
    }
    return nullptr;
}

void *TestType::member(void *sample, const char *name) const
{
    // Dropping const is sound here, since the sample was passed in as writable.
    return const_cast<void *>(member(static_cast<const void *>(sample), name));
}

bool TestType::setString(void *sample, const char *name, const char *text) const
{
    // The member's kind is not checked: the caller must name a string member, or other data would
    // be taken for a pointer.
    auto **slot = static_cast<char **>(member(sample, name));
    if (slot == nullptr || text == nullptr) {
        return false;
    }
    char *copy = nullptr;
    size_t length = std::strlen(text);
    // The new text is complete before the old one is freed, so a failed allocation keeps the old
    // value and text may even point into it.
    if (!VOXOsapiHeap_allocateString(&copy, length)) {
        return false;
    }
    std::memcpy(copy, text, length + 1);
    if (*slot != nullptr) {
        VOXOsapiHeap_freeString(*slot);
    }
    *slot = copy;
    return true;
}

bool TestType::serialize(const void *sample, std::vector<char> *out, uint16_t encapsulationId) const
{
    // A fresh endpoint for each call keeps the context out of the TestType, so const calls share
    // no scratch state.
    LocalEndpoint local(&programs_);
    return valid_ && out != nullptr && serializeTo(&local.ed, sample, encapsulationId, out);
}

bool TestType::deserialize(const char *data, uint32_t length, void *sample) const
{
    LocalEndpoint local(&programs_);
    return valid_ && data != nullptr && deserializeFrom(&local.ed, data, length, sample);
}

bool TestType::deserializeKey(const char *data, uint32_t length, void *sample) const
{
    LocalEndpoint local(&programs_);
    if (!valid_ || data == nullptr) {
        return false;
    }
    // The octets must hold a serialized key, as serializeKey writes it, and not a whole sample.
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(data), length);
    return DAVETypePlugin_interpretedDeserializeKey(&local.ed, sample, &stream, VOX_TRUE, VOX_TRUE, nullptr) != 0;
}

bool TestType::keyHash(const void *sample, uint8_t out[16], uint16_t encapsulationId) const
{
    // Works from the programs directly, with no endpoint. The caller provides all 16 octets of
    // out.
    return valid_ && VOXXCdrInterpreter_computeKeyHash(&programs_, sample, encapsulationId, out) != 0;
}

bool TestType::serializeKey(const void *sample, std::vector<char> *out, uint16_t encapsulationId) const
{
    LocalEndpoint local(&programs_);
    const uint32_t size = DAVETypePlugin_interpretedGetSerializedSampleSize(&local.ed, VOX_TRUE, encapsulationId, 0,
                                                                            sample);
    if (!valid_ || out == nullptr || size == 0) {
        return false;
    }
    out->assign(size, 0);  // the whole sample's size bounds its key's
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, out->data(), size);
    if (!DAVETypePlugin_interpretedSerializeKey(&local.ed, sample, &stream, VOX_TRUE, encapsulationId, VOX_TRUE,
                                                nullptr)) {
        return false;
    }
    // Drops the unused tail: the buffer was sized for all members, while the key usually needs
    // fewer octets.
    out->resize(static_cast<size_t>(stream._currentPosition - stream._buffer));
    return true;
}

}  // namespace testsupport
