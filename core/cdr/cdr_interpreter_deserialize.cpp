/* XCDR deserialization and skipping of samples over their type codes, and releasing what a
 * sample owns (finalization). */
#include "cdr/cdr_interpreter_impl.h"

using namespace cdr_interpreter_internal;

namespace {

/* Deserialization and skipping. A NULL value skips. */

using Bounds = voxcdr::StreamBounds;

void finalizeValue(const TC *tc, void *v, int depth, void *context);
bool ownsMemory(const TC *tc, int depth);
bool releasedWithSequenceBuffer(const TC *element);
void releaseSequenceElements(const TC *seq, void *owner, const MemberRef *ref, int depth, void *context);
void releaseSequence(const TC *seq, void *owner, const MemberRef *ref, int depth, void *context);

struct Deserializer {
    VOXCdrStream *s;
    bool keyOnly;
    VOXXCdrProgramContext *context;
    // Key mode: the key-only payload's XCDR2 form with DHEADERs and member headers (see the
    // serializer); without it the key holder's final form.
    bool delimitedKey = false;

    int version() const { return s->_xcdrVersion == 2 ? 2 : 1; }
    Extensibility extensibility(const TC *tc) const
    {
        return keyOnly && !(delimitedKey && version() == 2) ? Extensibility::Final : extensibilityOf(tc);
    }
    bool value(const TC *tc, void *v, int depth);
    bool sequence(const TC *seq, void *owner, const MemberRef *ref, bool skip, int depth);
    bool aggregate(const TC *tc, void *v, int depth);
    bool unionValue(const TC *tc, void *v, int depth);
    bool discriminator(const TC *tc, const UnionShape &u, void *v, int32_t *selected);
    void releaseBranch(const TC *tc, uint32_t index, void *owner);
    bool member(const MemberRef &ref, void *owner, bool skip, int depth);
    bool memberValue(const MemberRef &ref, void *owner, bool skip, int depth);
    bool string(const TC *tc, void *v);
    bool wstring(const TC *tc, void *v);
    bool callbackString(const TC *tc, void *v);
    bool readDHeader(const char **end);
    enum class Body { Malformed, Passed, Open };
    Body openBody(Extensibility ext, bool skip, const char **end);
    bool dataEnded() const;
    void *optionalStorage(const MemberRef &ref, void *owner);
    void releaseOptional(const MemberRef &ref, void *owner);
};

bool Deserializer::readDHeader(const char **end)
{
    uint32_t length = 0;
    char *start = nullptr;
    if (!VOXXCdrStream_deserializeDHeader(s, nullptr, &length, &start, nullptr)) {
        return false;
    }
    *end = start + length;
    return true;
}

// The start of a structure's or union's body: in XCDR2 a type that is not final is delimited
// (DHEADER; *end is where it ends). A delimited body that is only skipped is passed over at once.
Deserializer::Body Deserializer::openBody(Extensibility ext, bool skip, const char **end)
{
    if (version() == 2 && ext != Extensibility::Final && !readDHeader(end)) {
        return Body::Malformed;
    }
    if (*end != nullptr && skip) {
        return VOXCdrStream_setCurrentPositionOffset(s, static_cast<uint32_t>(*end - s->_buffer)) != 0 ? Body::Passed
                                                                                                       : Body::Malformed;
    }
    return Body::Open;
}

// Whether an undelimited sample has ended: nothing is left, or only fewer than four zero octets
// that bring the stream to a multiple of four (the padding a writer adds at the end of its data).
// A trailing member that was really written there would be zero-valued and read as such anyway.
bool Deserializer::dataEnded() const
{
    const uint32_t remainder = VOXCdrStream_getRemainder(s);
    if (remainder == 0) {
        return true;
    }
    if (remainder >= 4 || (s->_currentPosition - s->_relativeBuffer + remainder) % 4 != 0) {
        return false;
    }
    for (uint32_t i = 0; i < remainder; ++i) {
        if (s->_currentPosition[i] != 0) {
            return false;
        }
    }
    return true;
}

// A string or wide string into a slot reached through callbacks: the same checks as the stream's
// own readers (length within the bound and the input, a narrow text ends in its terminator), then
// the characters into the room the callback makes.
bool Deserializer::callbackString(const TC *tc, void *v)
{
    bool wide = kindOf(tc) == VOX_CDR_TK_WSTRING;
    uint32_t maximum = stringMaximum(tc);
    uint32_t length = 0;
    if (!VOXCdrStream_deserializeUnsignedLong(s, &length) || length > VOXCdrStream_getRemainder(s)) {
        return false;
    }
    uint32_t units = 0;
    if (wide) {
        if (length % 2 != 0 || length / 2 + 1u > maximum) {
            return false;
        }
        units = length / 2;
    } else {
        if (length > maximum || (length > 0 && s->_currentPosition[length - 1] != '\0')) {
            return false;
        }
        units = length == 0 ? 0 : length - 1;
    }
    uint8_t failed = 1;
    VOXXCdrMemberValue mv = tc->_sampleAccessInfo->setMemberElementCount(
            &failed, v, units + 1u, 0, const_cast<TC *>(tc), nullptr, VOX_TRUE, VOX_TRUE, VOX_FALSE, context);
    if (failed || mv.nil || mv.value == nullptr) {
        return false;
    }
    if (wide) {
        auto *text = static_cast<uint16_t *>(mv.value);
        if (!VOXCdrStream_deserializePrimitiveArray(s, text, units, VOX_CDR_WCHAR_TYPE)) {
            text[0] = 0;
            return false;
        }
        text[units] = 0;
        return true;
    }
    auto *text = static_cast<char *>(mv.value);
    std::memcpy(text, s->_currentPosition, units);
    text[units] = '\0';
    s->_currentPosition += length;
    return true;
}

bool Deserializer::string(const TC *tc, void *v)
{
    if (v == nullptr) {
        return VOXCdrStream_skipString(s, stringMaximum(tc)) != 0;
    }
    if (slotCallbacks(tc)) {
        return callbackString(tc, v);
    }
    return VOXCdrStream_deserializeStringEx(s, static_cast<char **>(v), stringMaximum(tc), VOX_TRUE) != 0;
}

bool Deserializer::wstring(const TC *tc, void *v)
{
    uint32_t maximum = stringMaximum(tc);
    if (v == nullptr) {
        return VOXCdrStream_skipWstring(s, maximum) != 0;
    }
    if (slotCallbacks(tc)) {
        return callbackString(tc, v);
    }
    uint32_t bytes = 0;
    if (!VOXCdrStream_deserializeUnsignedLong(s, &bytes) || bytes % 2 != 0) {
        return false;
    }
    uint32_t units = bytes / 2;
    if (units + 1u > maximum || bytes > VOXCdrStream_getRemainder(s)) {
        return false;
    }
    auto **slot = static_cast<uint16_t **>(v);
    if (!VOXOsapiHeap_reallocateArray(slot, units + 1u, uint16_t)) {
        return false;
    }
    if (!VOXCdrStream_deserializePrimitiveArray(s, *slot, units, VOX_CDR_WCHAR_TYPE)) {
        (*slot)[0] = 0;
        return false;
    }
    (*slot)[units] = 0;
    return true;
}

bool Deserializer::value(const TC *tc, void *v, int depth)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    int cdrKind = cdrKindOf(kind);
    if (cdrKind >= 0) {
        if (v == nullptr) {
            return VOXCdrStream_skipPrimitiveArray(s, 1, cdrKind) != 0;
        }
        return VOXCdrStream_deserializePrimitiveArray(s, v, 1, cdrKind) != 0;
    }
    switch (kind) {
    case VOX_CDR_TK_STRING:
        return string(tc, v);
    case VOX_CDR_TK_WSTRING:
        return wstring(tc, v);
    case VOX_CDR_TK_STRUCT:
    case VOX_CDR_TK_VALUE:
        return aggregate(tc, v, depth);
    case VOX_CDR_TK_UNION:
        return unionValue(tc, v, depth);
    case VOX_CDR_TK_SEQUENCE:
        return sequence(tc, v, nullptr, v == nullptr, depth);
    case VOX_CDR_TK_ARRAY: {
        const TC *element = resolve(tc->_typeCode);
        uint32_t count = VOXXCdrTypeCode_getArrayElementCount(tc);
        uint32_t stride = sampleSize(element);
        if (element == nullptr || count == 0 || stride == 0) {
            return false;
        }
        int elementKind = cdrKindOf(kindOf(element));
        if (elementKind >= 0) {
            return v == nullptr ? VOXCdrStream_skipPrimitiveArray(s, count, elementKind) != 0
                                : VOXCdrStream_deserializePrimitiveArray(s, v, count, elementKind) != 0;
        }
        const char *end = nullptr;
        if (version() == 2 && !readDHeader(&end)) {
            return false;
        }
        if (end != nullptr && v == nullptr) {
            return VOXCdrStream_setCurrentPositionOffset(s, static_cast<uint32_t>(end - s->_buffer)) != 0;
        }
        for (uint32_t i = 0; i < count; ++i) {
            void *item = v != nullptr ? static_cast<char *>(v) + static_cast<size_t>(i) * stride : nullptr;
            if (!value(element, item, depth + 1)) {
                return false;
            }
        }
        return end == nullptr || s->_currentPosition == end;
    }
    default:
        return false;
    }
}

// A lower bound of the bytes one value of the type takes on the wire: a primitive its size, an
// array of primitives (or of such arrays) all its elements, anything else at least one byte.
uint64_t smallestEncoding(const TC *tc, int depth = 0)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return 1;
    }
    int cdrKind = cdrKindOf(kindOf(tc));
    if (cdrKind >= 0) {
        return cdrSize(cdrKind);
    }
    if (kindOf(tc) == VOX_CDR_TK_ARRAY) {
        uint64_t total = static_cast<uint64_t>(VOXXCdrTypeCode_getArrayElementCount(tc)) *
                         smallestEncoding(tc->_typeCode, depth + 1);
        return total == 0 ? 1 : std::min<uint64_t>(total, 0xFFFFFFFFull);
    }
    return 1;
}

bool Deserializer::sequence(const TC *seq, void *owner, const MemberRef *ref, bool skip, int depth)
{
    const TC *element = resolve(seq->_typeCode);
    uint32_t stride = sampleSize(element);
    if (element == nullptr || stride == 0) {
        return false;
    }
    int elementKind = cdrKindOf(kindOf(element));
    const char *end = nullptr;
    if (version() == 2 && elementKind < 0 && !readDHeader(&end)) {
        return false;
    }
    uint32_t count = 0;
    if (!VOXCdrStream_deserializeUnsignedLong(s, &count)) {
        return false;
    }
    // Every element takes at least its smallest encoding, so a count whose elements cannot fit in
    // what is left is malformed; it would otherwise make the callbacks allocate (for arrays of
    // primitives, many bytes per input byte) for elements that cannot be there.
    if (count > sequenceMaximum(seq) ||
        static_cast<uint64_t>(count) * smallestEncoding(element) > VOXCdrStream_getRemainder(s)) {
        return false;
    }
    if (skip) {
        if (end != nullptr) {
            return VOXCdrStream_setCurrentPositionOffset(s, static_cast<uint32_t>(end - s->_buffer)) != 0;
        }
        if (elementKind >= 0) {
            return VOXCdrStream_skipPrimitiveArray(s, count, elementKind) != 0;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!value(element, nullptr, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    void *holder = nullptr;
    uint32_t offset = 0;
    const Member *member = nullptr;
    if (!sequenceHolder(owner, ref, &holder, &offset, &member)) {
        return false;
    }
    uint8_t failed = 1;
    // Resizing the record releases the old elements only where the element type has a plug-in
    // finalize or is a string; the interpreter releases what other elements own itself, and then
    // empties the record so that the new elements are built fresh instead of reused half released.
    if (!releasedWithSequenceBuffer(element) && ownsMemory(element, depth + 1)) {
        SequenceView old = readSequence(seq, owner, ref, context);
        if (old.present && !old.discontiguous && old.count > 0) {
            releaseSequenceElements(seq, owner, ref, depth, context);
            seq->_sampleAccessInfo->setMemberElementCount(&failed, holder, 0, offset, const_cast<TC *>(seq), member,
                                                          VOX_TRUE, VOX_TRUE, VOX_FALSE, context);
            if (failed) {
                return false;
            }
            failed = 1;
        }
    }
    VOXXCdrMemberValue mv = seq->_sampleAccessInfo->setMemberElementCount(
            &failed, holder, count, offset, const_cast<TC *>(seq), member, VOX_TRUE, VOX_TRUE, VOX_FALSE, context);
    // An empty sequence needs no element buffer: the callback may answer nil for it.
    if (failed || (count > 0 && (mv.nil || mv.value == nullptr))) {
        return false;
    }
    SequenceView view;
    view.present = true;
    view.discontiguous = mv.discontiguous != 0;
    view.count = count;
    view.elements = mv.value;
    if (elementKind >= 0 && !view.discontiguous) {
        if (!VOXCdrStream_deserializePrimitiveArray(s, view.elements, count, elementKind)) {
            return false;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (!value(element, elementAt(view, i, stride), depth + 1)) {
                return false;
            }
        }
    }
    return end == nullptr || s->_currentPosition == end;
}

// Storage of an optional (or pointer) member that is not a sequence, created when absent.
void *Deserializer::optionalStorage(const MemberRef &ref, void *owner)
{
    void *existing = memberAddress(owner, ref, context);
    if (existing != nullptr) {
        return existing;
    }
    char *slot = static_cast<char *>(owner) + ref.offset;
    const TC *type = resolve(ref.member->_typeCode);
    uint32_t kind = kindOf(type);
    if (isText(kind)) {
        return slot;  // the string slot itself; the reader allocates the text
    }
    if (type->_sampleAccessInfo != nullptr && type->_sampleAccessInfo->getMemberValuePointer != nullptr) {
        VOXXCdrMemberValue mv = type->_sampleAccessInfo->getMemberValuePointer(
                owner, nullptr, ref.offset, nullptr, const_cast<TC *>(type), ref.member, VOX_TRUE, context);
        return mv.nil ? nullptr : mv.value;
    }
    uint32_t size = sampleSize(type);
    void *block = nullptr;
    if (size == 0 || !VOXOsapiHeap_allocateBufferNotAligned(&block, size)) {
        return nullptr;
    }
    const VOXXCdrTypePlugin *plugin = type->_typePlugin;
    bool ok = true;
    if (plugin != nullptr && plugin->initializeSample != nullptr) {
        ok = plugin->initializeSample(block, VOX_TRUE, VOX_TRUE) != 0;
    } else if (plugin != nullptr && plugin->initializeSampleWithTypeCode != nullptr) {
        ok = plugin->initializeSampleWithTypeCode(block, const_cast<TC *>(type), nullptr, context,
                                                  plugin->pluginData) != 0;
    }
    if (!ok) {
        VOXOsapiHeap_freeBufferNotAligned(block);
        return nullptr;
    }
    *reinterpret_cast<void **>(slot) = block;
    return block;
}

// Whether a value of the type can own heap memory (texts, sequences, optional or pointer members,
// or a plug-in finalize), so that releasing it has anything to do.
bool ownsMemory(const TC *tc, int depth)
{
    tc = resolve(tc);
    if (tc == nullptr || depth > kMaxDepth) {
        return tc != nullptr;  // too deep to tell: walk it
    }
    const VOXXCdrTypePlugin *plugin = tc->_typePlugin;
    if (plugin != nullptr && (plugin->finalizeSample != nullptr || plugin->finalizeSampleWithTypeCode != nullptr)) {
        return true;
    }
    uint32_t kind = kindOf(tc);
    switch (kind) {
    case VOX_CDR_TK_STRING:
    case VOX_CDR_TK_WSTRING:
    case VOX_CDR_TK_SEQUENCE:
        return true;
    case VOX_CDR_TK_ARRAY:
        return ownsMemory(tc->_typeCode, depth + 1);
    case VOX_CDR_TK_STRUCT:
    case VOX_CDR_TK_VALUE:
    case VOX_CDR_TK_UNION: {
        std::vector<MemberRef> members;
        if (kind == VOX_CDR_TK_UNION) {
            for (uint32_t i = 0; tc->_members != nullptr && i < tc->_memberCount; ++i) {
                members.push_back(unionMember(tc, i));
            }
        } else if (!collectMembers(tc, members)) {
            return true;
        }
        for (const MemberRef &ref : members) {
            if (ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL || ref.member->_isPointer ||
                ownsMemory(ref.member->_typeCode, depth + 1)) {
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// Whether resizing or emptying a sequence record through its callbacks releases what its
// elements own: they finalize elements through the element type's plug-in, and strings.
bool releasedWithSequenceBuffer(const TC *element)
{
    element = resolve(element);
    if (element == nullptr) {
        return false;
    }
    const VOXXCdrTypePlugin *plugin = element->_typePlugin;
    if (plugin != nullptr && (plugin->finalizeSample != nullptr || plugin->finalizeSampleWithTypeCode != nullptr)) {
        return true;
    }
    uint32_t kind = kindOf(element);
    return kind == VOX_CDR_TK_STRING || kind == VOX_CDR_TK_WSTRING;
}

// Releases what the elements of a sequence own, leaving each empty; the element buffer stays (it
// is the finalize-member callback's part, which does not visit the elements). The elements of a
// loaned (discontiguous) buffer belong to the lender and are left alone.
void releaseSequenceElements(const TC *seq, void *owner, const MemberRef *ref, int depth, void *context)
{
    const TC *element = resolve(seq->_typeCode);
    const VOXXCdrSampleAccessInfo *sai = seq->_sampleAccessInfo;
    if (element == nullptr || depth > kMaxDepth || sai == nullptr || sai->getMemberValuePointer == nullptr ||
        !ownsMemory(element, depth + 1)) {
        return;
    }
    uint32_t stride = sampleSize(element);
    SequenceView view = readSequence(seq, owner, ref, context);
    if (stride == 0 || !view.present || view.discontiguous || view.elements == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < view.count; ++i) {
        finalizeValue(element, elementAt(view, i, stride), depth + 1, context);
    }
}

// Releases a sequence member: its elements' content, then the record's buffer through the
// finalize-member callback (which also frees and empties a pointer-held record).
void releaseSequence(const TC *seq, void *owner, const MemberRef *ref, int depth, void *context)
{
    const VOXXCdrSampleAccessInfo *sai = seq->_sampleAccessInfo;
    if (sai == nullptr || (sai->finalizeMember == nullptr && sai->finalizeMemberWithContext == nullptr)) {
        return;
    }
    void *holder = nullptr;
    uint32_t offset = 0;
    const Member *member = nullptr;
    if (!sequenceHolder(owner, ref, &holder, &offset, &member)) {
        return;
    }
    releaseSequenceElements(seq, owner, ref, depth, context);
    releaseSlot(seq, holder, offset, member, context);
}

// Frees the block of an optional or pointer member (its content already released): blocks made
// through the type's member callbacks (optional and pointer-held arrays) carry the structure tag,
// those the interpreter made itself are plain unaligned buffers.
void freeMemberBlock(const TC *type, void *block)
{
    if (type->_sampleAccessInfo != nullptr && type->_sampleAccessInfo->getMemberValuePointer != nullptr) {
        VOXOsapiHeap_freeMemoryInternal(block, 0, "VOXOsapiHeap_freeBufferNotAligned", VOX_OSAPI_HEAP_TAG_STRUCTURE, -1);
    } else {
        VOXOsapiHeap_freeBufferNotAligned(block);
    }
}

// Releases what one member of a record owns.
void finalizeMember(const MemberRef &ref, void *v, int depth, void *context)
{
    const TC *type = resolve(ref.member->_typeCode);
    if (type == nullptr) {
        return;
    }
    uint32_t kind = kindOf(type);
    char *slot = static_cast<char *>(v) + ref.offset;
    if (kind == VOX_CDR_TK_SEQUENCE) {
        releaseSequence(type, v, &ref, depth + 1, context);
        return;
    }
    bool optional = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL;
    if (isText(kind) || !(optional || ref.member->_isPointer)) {
        finalizeValue(type, slot, depth + 1, context);
        return;
    }
    if (slotCallbacks(type)) {
        void *value = memberAddress(v, ref, context);
        if (value != nullptr) {
            finalizeValue(type, value, depth + 1, context);
            releaseSlot(type, v, ref.offset, ref.member, context);
        }
        return;
    }
    void *block = *reinterpret_cast<void **>(slot);
    if (block != nullptr) {
        finalizeValue(type, block, depth + 1, context);
        freeMemberBlock(type, block);
        *reinterpret_cast<void **>(slot) = nullptr;
    }
}

void finalizeMembers(const TC *tc, void *v, int depth, void *context)
{
    std::vector<MemberRef> members;
    if (depth > kMaxDepth || !collectMembers(tc, members)) {
        return;
    }
    for (const MemberRef &ref : members) {
        finalizeMember(ref, v, depth, context);
    }
}

// Every branch of a union has a slot of its own: each is released.
// Members that share one place (see the sample access flags) are released for the selected
// branch alone, the others holding nothing of their own.
bool branchesShareSlot(const TC *tc)
{
    const VOXXCdrSampleAccessInfo *sai = tc->_sampleAccessInfo;
    return sai != nullptr && sai->memberAccessInfos != nullptr && tc->_memberCount >= 2 &&
           sai->memberAccessInfos[1].offset == sai->memberAccessInfos[2].offset;
}

void finalizeUnion(const TC *tc, void *v, int depth, void *context)
{
    if (depth > kMaxDepth || tc->_members == nullptr) {
        return;
    }
    if (branchesShareSlot(tc)) {
        UnionShape u;
        if (unionShape(tc, u)) {
            int32_t selected = selectedMember(tc, u, discriminatorBits(u, static_cast<char *>(v) + u.offset));
            if (selected >= 0) {
                finalizeMember(unionMember(tc, static_cast<uint32_t>(selected)), v, depth, context);
            }
        }
        return;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        finalizeMember(unionMember(tc, i), v, depth, context);
    }
}

// Releases what a value owns (strings, sequences, optional members), leaving it empty.
void finalizeValue(const TC *tc, void *v, int depth, void *context)
{
    tc = resolve(tc);
    if (tc == nullptr || v == nullptr || depth > kMaxDepth) {
        return;
    }
    uint32_t kind = kindOf(tc);
    const VOXXCdrTypePlugin *plugin = tc->_typePlugin;
    if (plugin != nullptr && plugin->finalizeSample != nullptr) {
        plugin->finalizeSample(v);
        return;
    }
    if (plugin != nullptr && plugin->finalizeSampleWithTypeCode != nullptr) {
        plugin->finalizeSampleWithTypeCode(v, const_cast<TC *>(tc), nullptr, plugin->pluginData);
        return;
    }
    if (isText(kind) && slotCallbacks(tc)) {
        releaseSlot(tc, v, 0, nullptr, context);
    } else if (kind == VOX_CDR_TK_STRING) {
        char **slot = static_cast<char **>(v);
        VOXOsapiHeap_freeString(*slot);
        *slot = nullptr;
    } else if (kind == VOX_CDR_TK_WSTRING) {
        uint16_t **slot = static_cast<uint16_t **>(v);
        VOXOsapiHeap_freeArray(*slot);
        *slot = nullptr;
    } else if (isAggregate(kind)) {
        finalizeMembers(tc, v, depth, context);
    } else if (kind == VOX_CDR_TK_UNION) {
        finalizeUnion(tc, v, depth, context);
    } else if (kind == VOX_CDR_TK_ARRAY) {
        const TC *element = resolve(tc->_typeCode);
        uint32_t count = VOXXCdrTypeCode_getArrayElementCount(tc);
        uint32_t stride = sampleSize(element);
        if (element != nullptr && cdrKindOf(kindOf(element)) < 0 && stride != 0) {
            for (uint32_t i = 0; i < count; ++i) {
                finalizeValue(element, static_cast<char *>(v) + static_cast<size_t>(i) * stride, depth + 1,
                              context);
            }
        }
    } else if (kind == VOX_CDR_TK_SEQUENCE) {
        releaseSequence(tc, v, nullptr, depth, context);
    }
}

void Deserializer::releaseOptional(const MemberRef &ref, void *owner)
{
    finalizeMember(ref, owner, 0, context);
}

bool Deserializer::memberValue(const MemberRef &ref, void *owner, bool skip, int depth)
{
    const TC *type = resolve(ref.member->_typeCode);
    if (type == nullptr) {
        return false;
    }
    if (kindOf(type) == VOX_CDR_TK_SEQUENCE) {
        return sequence(type, owner, &ref, skip, depth);
    }
    if (skip) {
        return value(type, nullptr, depth);
    }
    bool indirect = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL || ref.member->_isPointer;
    void *target = indirect ? optionalStorage(ref, owner) : memberAddress(owner, ref, context);
    return target != nullptr && value(type, target, depth);
}

bool Deserializer::member(const MemberRef &ref, void *owner, bool skip, int depth)
{
    bool optional = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && !keyOnly;
    if (!optional) {
        return memberValue(ref, owner, skip, depth);
    }
    if (version() == 2) {
        uint8_t present = 0;
        if (!VOXCdrStream_deserializeBoolean(s, &present)) {
            return false;
        }
        if (!present) {
            if (!skip) {
                releaseOptional(ref, owner);
            }
            return true;
        }
        return memberValue(ref, owner, skip, depth);
    }
    uint32_t id = 0;
    uint32_t length = 0;
    VOXCdrStreamParameterState state {};
    VOXBoolean mustUnderstand = VOX_FALSE;
    if (!VOXCdrStream_deserializeParameterHeader(s, &id, &length, &state, &mustUnderstand)) {
        return false;
    }
    if (length == 0) {
        if (!skip) {
            releaseOptional(ref, owner);
        }
    } else {
        Bounds bounds(s, state._dataStart + length);
        if (!bounds.active || !memberValue(ref, owner, skip, depth)) {
            return false;
        }
    }
    return VOXCdrStream_moveToNextParameterHeader(s, &state, length) != 0;
}

// Drops the content of a branch that is no longer selected.
void Deserializer::releaseBranch(const TC *tc, uint32_t index, void *owner)
{
    MemberRef ref = unionMember(tc, index);
    const TC *type = resolve(ref.member->_typeCode);
    if (type == nullptr) {
        return;
    }
    finalizeMember(ref, owner, 0, context);
    // Branches sharing one place: the next branch starts from a zeroed place.
    if (branchesShareSlot(tc)) {
        bool indirect = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL || ref.member->_isPointer;
        uint32_t size = indirect ? 4u : sampleSize(type);
        const VOXXCdrSampleAccessInfo *sai = tc->_sampleAccessInfo;
        if (sai->typeSize >= ref.offset && size > sai->typeSize - ref.offset) {
            size = sai->typeSize - ref.offset;
        }
        std::memset(static_cast<char *>(owner) + ref.offset, 0, size);
    }
}

// Reads a union's discriminator and reports the member it selects. Into a sample: stores it, and
// when the selection changes releases the branch the old value selected, so that an unknown value
// leaves the discriminator alone with nothing selected.
bool Deserializer::discriminator(const TC *tc, const UnionShape &u, void *v, int32_t *selected)
{
    uint64_t storage = 0;
    if (!VOXCdrStream_deserializePrimitiveArray(s, &storage, 1, u.cdrKind)) {
        return false;
    }
    *selected = selectedMember(tc, u, discriminatorBits(u, &storage));
    if (v != nullptr) {
        char *slot = static_cast<char *>(v) + u.offset;
        int32_t previous = selectedMember(tc, u, discriminatorBits(u, slot));
        std::memcpy(slot, &storage, u.width);
        if (previous >= 0 && previous != *selected) {
            releaseBranch(tc, static_cast<uint32_t>(previous), v);
        }
    }
    return true;
}

// A union (see the serializer). In a mutable union the discriminator must come first; a member
// other than the selected one is skipped unless it must be understood; a second discriminator or
// selected member is malformed.
bool Deserializer::unionValue(const TC *tc, void *v, int depth)
{
    UnionShape u;
    if (!unionShape(tc, u)) {
        return false;
    }
    bool skip = v == nullptr;
    Extensibility ext = extensibility(tc);
    const char *end = nullptr;
    if (const Body opened = openBody(ext, skip, &end); opened != Body::Open) {
        return opened == Body::Passed;
    }
    int32_t selected = -1;
    if (ext != Extensibility::Mutable) {
        std::optional<Bounds> body;
        if (end != nullptr) {
            body.emplace(s, end);
            if (!body->active) {
                return false;
            }
        }
        bool ok = discriminator(tc, u, v, &selected) &&
                  (selected < 0 || memberValue(unionMember(tc, static_cast<uint32_t>(selected)), v, skip, depth + 1));
        if (body) {
            body.reset();
            // A longer body (a newer version of the type) is skipped past.
            if (ok) {
                s->_currentPosition = const_cast<char *>(end);
            }
        }
        return ok;
    }
    bool haveDiscriminator = false;
    bool haveMember = false;
    // One member: id, must-understand flag and the stream bounded to the member's data.
    auto onMember = [&](uint32_t id, bool mustUnderstand) {
        if (id == 0) {
            if (haveDiscriminator) {
                return false;
            }
            haveDiscriminator = true;
            return discriminator(tc, u, v, &selected);
        }
        if (haveDiscriminator && !haveMember && selected >= 0 &&
            static_cast<uint32_t>(tc->_members[selected]._id) == id) {
            haveMember = true;
            return memberValue(unionMember(tc, static_cast<uint32_t>(selected)), v, skip, depth + 1);
        }
        return !mustUnderstand;
    };
    return voxcdr::walkMutableMembers(s, end, onMember) && haveDiscriminator;
}

const MemberRef *findMember(const std::vector<MemberRef> &members, uint32_t id)
{
    for (const MemberRef &ref : members) {
        if (static_cast<uint32_t>(ref.member->_id) == id) {
            return &ref;
        }
    }
    return nullptr;
}

bool Deserializer::aggregate(const TC *tc, void *v, int depth)
{
    std::vector<MemberRef> members;
    if (!selectMembers(tc, keyOnly, members)) {
        return false;
    }
    bool skip = v == nullptr;
    Extensibility ext = extensibility(tc);
    const char *end = nullptr;
    if (const Body opened = openBody(ext, skip, &end); opened != Body::Open) {
        return opened == Body::Passed;
    }
    if (ext == Extensibility::Mutable) {
        // Members not on the wire keep their value, except optional ones, which become absent.
        for (const MemberRef &ref : members) {
            if (!skip && ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                releaseOptional(ref, v);
            }
        }
        std::vector<bool> seen(members.size(), false);
        const bool walked = voxcdr::walkMutableMembers(s, end, [&](uint32_t id, bool mustUnderstand) {
            const MemberRef *ref = findMember(members, id);
            if (ref == nullptr) {
                return !mustUnderstand;
            }
            seen[static_cast<std::size_t>(ref - members.data())] = true;
            return memberValue(*ref, v, skip, depth + 1);
        });
        // A key names its instance only with every key member.
        return walked && (!keyOnly || std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
    }
    if (end == nullptr) {
        // Appendable in XCDR1 has no delimiter: a sample of an older version of the type (fewer
        // trailing members) ends with the data; the members it lacks keep their initial value.
        // Only the sample's own type can end so (a nested one is followed by other data), and
        // never before its first member nor before a key (every version has the keys).
        const bool mayEnd = ext == Extensibility::Appendable && depth == 0;
        bool first = true;
        for (const MemberRef &ref : members) {
            if (mayEnd && !first && ref.member->_memberFlags != VOX_CDR_MEMBER_FLAG_KEY && dataEnded()) {
                break;
            }
            first = false;
            if (!member(ref, v, skip, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    // Appendable in XCDR2: a shorter body (an older version of the type) ends early; a longer one
    // (a newer version) is skipped past.
    {
        Bounds body(s, end);
        if (!body.active) {
            return false;
        }
        for (const MemberRef &ref : members) {
            // A key has all its members: a body that ends early is no key.
            if (!keyOnly && VOXCdrStream_getRemainder(s) == 0) {
                break;
            }
            if (!member(ref, v, skip, depth + 1)) {
                return false;
            }
        }
    }
    s->_currentPosition = const_cast<char *>(end);
    return true;
}

bool deserializeWith(const VOXXCdrInterpreterPrograms *programs, void *sample, VOXCdrStream *stream,
                     VOXXCdrProgramContext *context, bool keyOnly, bool delimitedKey = false)
{
    if (!validSamplePrograms(programs) || stream == nullptr) {
        return false;
    }
    VOXXCdrProgramContext local = defaultContext();
    Deserializer deserializer {stream, keyOnly, context != nullptr ? context : &local, delimitedKey};
    char *savedOrigin = stream->_relativeBuffer;
    bool ok = deserializer.value(programs->typeCode, sample, 0);
    if (!ok) {
        stream->_relativeBuffer = savedOrigin;
    }
    return ok;
}

// Whether only zero octets are left in the stream (padding after a key).
bool onlyZerosLeft(const VOXCdrStream *stream)
{
    const uint32_t remainder = VOXCdrStream_getRemainder(stream);
    for (uint32_t i = 0; i < remainder; ++i) {
        if (stream->_currentPosition[i] != 0) {
            return false;
        }
    }
    return true;
}

// A key-only payload. In XCDR2 it comes in two forms: the key members with their types' DHEADERs
// and member headers (the standard form), or without them, as the final key holder (the form
// older peers send, and this library sent before). The first form is tried first: a DHEADER that
// does not delimit the rest, or a key that does not fill its body, is the second form. Either form
// must be followed by nothing but zero padding; a payload that decodes neither way is no key.
bool deserializeKeyPayload(const VOXXCdrInterpreterPrograms *programs, void *sample, VOXCdrStream *stream,
                           VOXXCdrProgramContext *context)
{
    if (stream == nullptr || stream->_xcdrVersion != 2) {
        return deserializeWith(programs, sample, stream, context, true);
    }
    char *const start = stream->_currentPosition;
    for (bool delimited : {true, false}) {
        stream->_currentPosition = start;
        if (deserializeWith(programs, sample, stream, context, true, delimited) && onlyZerosLeft(stream)) {
            return true;
        }
    }
    stream->_currentPosition = start;
    return false;
}
}  // namespace

extern "C" {

VOXBoolean VOXXCdrInterpreter_deserialize(const struct VOXXCdrInterpreterPrograms *programs, void *sample,
                                          struct VOXCdrStream *stream, struct VOXXCdrProgramContext *context)
{
    if (sample == nullptr) {
        return VOX_FALSE;
    }
    return deserializeWith(programs, sample, stream, context, false) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean VOXXCdrInterpreter_deserializeKey(const struct VOXXCdrInterpreterPrograms *programs, void *sample,
                                             struct VOXCdrStream *stream, struct VOXXCdrProgramContext *context)
{
    if (sample == nullptr) {
        return VOX_FALSE;
    }
    return deserializeKeyPayload(programs, sample, stream, context) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean VOXXCdrInterpreter_skip(const struct VOXXCdrInterpreterPrograms *programs, struct VOXCdrStream *stream)
{
    return deserializeWith(programs, nullptr, stream, nullptr, false) ? VOX_TRUE : VOX_FALSE;
}

void VOXXCdrInterpreter_finalizeSample(const struct VOXXCdrInterpreterPrograms *programs, void *sample,
                                       struct VOXXCdrProgramContext *context)
{
    if (!validSamplePrograms(programs) || sample == nullptr) {
        return;
    }
    VOXXCdrProgramContext local = defaultContext();
    finalizeValue(programs->typeCode, sample, 0, context != nullptr ? context : &local);
}

}  // extern "C"
