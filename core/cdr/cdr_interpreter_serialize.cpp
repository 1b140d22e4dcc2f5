/* XCDR serialization of samples over their type codes, exact serialized sizes and key hashes: the
 * walker over a writer, which is a stream or a sizer. */
#include "cdr/cdr_interpreter_impl.h"

using namespace cdr_interpreter_internal;

namespace {

/* Writers: the stream and the sizer (SizeWriter, shared with the minimum size: cdr_interpreter_impl.h). */

class StreamWriter {
public:
    using DToken = char *;
    using EToken = char *;
    using PToken = VOXCdrStreamParameterState;

    // The stream is borrowed, never freed here, so it must outlive the writer.
    explicit StreamWriter(VOXCdrStream *stream) : s_(stream) {}
    // A stream version other than 2 counts as XCDR1, so the walker has just two layouts to tell
    // apart.
    int version() const { return s_->_xcdrVersion == 2 ? 2 : 1; }

    // A single value takes the array path with a count of 1, so both forms share one stream call.
    bool primitive(int cdrKind, const void *v)
    {
        return VOXCdrStream_serializePrimitiveArray(s_, v, 1, cdrKind) != 0;
    }
    bool primitiveArray(const void *v, uint32_t count, int cdrKind)
    {
        return VOXCdrStream_serializePrimitiveArray(s_, v, count, cdrKind) != 0;
    }
    bool u32(uint32_t v) { return VOXCdrStream_serializeUnsignedLong(s_, v) != 0; }
    bool flag(bool v) { return VOXCdrStream_serializeBoolean(s_, v ? 1 : 0) != 0; }
    // A null text is written as an empty string instead of failing the sample.
    bool string(const char *text, uint32_t maximum)
    {
        return VOXCdrStream_serializeString(s_, text != nullptr ? text : "", maximum) != 0;
    }
    bool wstring(const uint16_t *text, uint32_t maximum)
    {
        // One zero unit serves as the terminated empty wide string that stands in for a null text.
        static const uint16_t empty = 0;
        return VOXCdrStream_serializeWstring(s_, text != nullptr ? text : &empty, maximum) != 0;
    }
    // The token is the place in the stream where the length goes. It must be kept until
    // dheaderEnd, since the length is known only once the content is written; null means the
    // header failed.
    bool dheaderBegin(DToken &token)
    {
        token = VOXXCdrStream_serializeDHeader(s_);
        return token != nullptr;
    }
    bool dheaderEnd(DToken token) { return VOXXCdrStream_serializeDHeaderLength(s_, token) != 0; }
    bool emheaderBegin(EToken &token, uint32_t id, bool mustUnderstand)
    {
        token = VOXXCdrStream_serializeEMHeaderReserve(s_, id, mustUnderstand ? VOX_TRUE : VOX_FALSE);
        return token != nullptr;
    }
    bool emheaderEnd(EToken token) { return VOXXCdrStream_serializeEMHeaderLength(s_, token) != 0; }
    // The state is filled in here and used again by parameterEnd, so the same token must go to
    // both calls, with nothing but the member's data written between them.
    bool parameterBegin(PToken &token, uint32_t id, bool mustUnderstand)
    {
        return VOXCdrStream_serializeParameterHeader(s_, &token, id, mustUnderstand ? VOX_TRUE : VOX_FALSE,
                                                     VOX_FALSE) != 0;
    }
    bool parameterEnd(PToken &token) { return VOXCdrStream_serializeParameterLength(s_, &token) != 0; }
    bool listEnd() { return VOXCdrStream_serializeParameterListEnd(s_) != 0; }

private:
    VOXCdrStream *s_;
};

/* Serialization and sizing. */

template <typename W>
struct Serializer {
    // Held by reference: the position advances in the caller's writer, which is how the sizing
    // functions read the total after the walk.
    W &w;
    bool keyOnly;
    void *context;
    // Key mode: in XCDR2 the key members keep their types' extensibility (DHEADERs, member
    // headers), as a key-only payload carries them; without it the key holder is final throughout,
    // as the key hash is computed.
    bool delimitedKey = false;

    // Outside key mode the type's own extensibility holds. In key mode it holds only with
    // delimitedKey on an XCDR2 writer; a mutable key type in XCDR1 is therefore final, without
    // member headers or a list end.
    Extensibility extensibility(const TC *tc) const
    {
        return keyOnly && !(delimitedKey && w.version() == 2) ? Extensibility::Final : extensibilityOf(tc);
    }

    bool value(const TC *tc, const void *v, int depth);
    bool sequence(const TC *seq, void *owner, const MemberRef *ref, int depth);
    bool aggregate(const TC *tc, const void *v, int depth);
    bool unionValue(const TC *tc, const void *v, int depth);
    bool member(const MemberRef &ref, const void *owner, Extensibility ext, int depth);
    bool memberValue(const MemberRef &ref, const void *owner, int depth);
    template <typename F>
    bool mutableMember(uint32_t id, bool mustUnderstand, F body);
};

// Dispatches on the resolved kind. A false return ends the whole walk and may leave a partly
// written stream with unfilled lengths, so callers must discard the output. The depth limit stops
// type codes that nest too deeply or refer to themselves.
template <typename W>
bool Serializer<W>::value(const TC *tc, const void *v, int depth)
{
    tc = resolve(tc);
    if (tc == nullptr || v == nullptr || depth > kMaxDepth) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    int cdrKind = cdrKindOf(kind);
    if (cdrKind >= 0) {
        return w.primitive(cdrKind, v);
    }
    switch (kind) {
    // The slot normally holds a pointer to the text, hence the extra dereference. With slot
    // callbacks the text is fetched through the context instead, and the slot must not be read as
    // a pointer.
    case VOX_CDR_TK_STRING:
        return w.string(slotCallbacks(tc) ? static_cast<const char *>(callbackText(tc, v, context))
                                          : *static_cast<char *const *>(v),
                        stringMaximum(tc));
    case VOX_CDR_TK_WSTRING:
        return w.wstring(slotCallbacks(tc) ? static_cast<const uint16_t *>(callbackText(tc, v, context))
                                           : *static_cast<uint16_t *const *>(v),
                         stringMaximum(tc));
    case VOX_CDR_TK_STRUCT:
    case VOX_CDR_TK_VALUE:
        return aggregate(tc, v, depth);
    case VOX_CDR_TK_UNION:
        return unionValue(tc, v, depth);
    case VOX_CDR_TK_SEQUENCE:
        // A sequence reached here has no member reference, so v is the sequence itself and not the
        // struct that holds it.
        return sequence(tc, const_cast<void *>(v), nullptr, depth);
    case VOX_CDR_TK_ARRAY: {
        const TC *element = resolve(tc->_typeCode);
        uint32_t count = VOXXCdrTypeCode_getArrayElementCount(tc);
        uint32_t stride = sampleSize(element);
        if (element == nullptr || count == 0 || stride == 0) {
            return false;
        }
        int elementKind = cdrKindOf(kindOf(element));
        // Elements with a primitive kind lie side by side and are written in one call. They take
        // no DHEADER even in XCDR2, a rule the sizers must follow too.
        if (elementKind >= 0) {
            return w.primitiveArray(v, count, elementKind);
        }
        typename W::DToken token {};
        bool dheader = w.version() == 2;
        if (dheader && !w.dheaderBegin(token)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // The index is widened before the multiplication, so the offset of a late element in a
            // large array does not wrap at 32 bits.
            if (!value(element, static_cast<const char *>(v) + static_cast<size_t>(i) * stride, depth + 1)) {
                return false;
            }
        }
        // The length can be filled in only after the last element, as elements such as strings
        // vary in size.
        return !dheader || w.dheaderEnd(token);
    }
    default:
        return false;
    }
}

// With a ref, owner is the enclosing sample and the ref locates the sequence in it; with a null
// ref, owner is the sequence. readSequence turns both into one view for the code below.
template <typename W>
bool Serializer<W>::sequence(const TC *seq, void *owner, const MemberRef *ref, int depth)
{
    SequenceView view = readSequence(seq, owner, ref, context);
    const TC *element = resolve(seq->_typeCode);
    uint32_t stride = sampleSize(element);
    // A count above the type's bound is refused before anything is written. A count equal to the
    // bound is accepted.
    if (element == nullptr || stride == 0 || view.count > sequenceMaximum(seq)) {
        return false;
    }
    int elementKind = cdrKindOf(kindOf(element));
    // The DHEADER precedes the count and covers it. Three 32-bit integers in XCDR2 take 4 bytes of
    // count and 12 of data from an aligned start, while three strings have a DHEADER in front of
    // the count.
    bool dheader = w.version() == 2 && elementKind < 0;
    typename W::DToken token {};
    if (dheader && !w.dheaderBegin(token)) {
        return false;
    }
    if (!w.u32(view.count)) {
        return false;
    }
    // The block write needs elements in one piece. Discontiguous primitives are written one by
    // one, which gives the same layout. An empty sequence still writes its count of 0.
    if (elementKind >= 0 && !view.discontiguous) {
        if (!w.primitiveArray(view.elements, view.count, elementKind)) {
            return false;
        }
    } else {
        for (uint32_t i = 0; i < view.count; ++i) {
            if (!value(element, elementAt(view, i, stride), depth + 1)) {
                return false;
            }
        }
    }
    return !dheader || w.dheaderEnd(token);
}

// Sequences are passed with their owner and reference, as readSequence has to find them itself;
// other kinds are passed by address. A null address makes value() fail, so a required member
// without storage fails the sample.
template <typename W>
bool Serializer<W>::memberValue(const MemberRef &ref, const void *owner, int depth)
{
    const TC *type = resolve(ref.member->_typeCode);
    if (type == nullptr) {
        return false;
    }
    if (kindOf(type) == VOX_CDR_TK_SEQUENCE) {
        return sequence(type, const_cast<void *>(owner), &ref, depth);
    }
    return value(type, memberAddress(const_cast<void *>(owner), ref, context), depth);
}

// Presence of an optional member.
bool isPresent(const MemberRef &ref, const void *owner, void *context)
{
    // Presence is asked of the view for a sequence, in the same way memberValue reaches it, so
    // that the test and the write agree. Other members are absent when their address is null.
    const TC *type = resolve(ref.member->_typeCode);
    if (type != nullptr && kindOf(type) == VOX_CDR_TK_SEQUENCE) {
        return readSequence(type, const_cast<void *>(owner), &ref, context).present;
    }
    return memberAddress(const_cast<void *>(owner), ref, context) != nullptr;
}

// Chooses the framing around one member from the extensibility, the version and the optional flag;
// memberValue writes the data in each case.
template <typename W>
bool Serializer<W>::member(const MemberRef &ref, const void *owner, Extensibility ext, int depth)
{
    // In key mode the optional flag is ignored, so no presence flag enters a key and a key member
    // without storage fails the walk.
    bool optional = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && !keyOnly;
    // Key members of a mutable type are marked must-understand in their headers.
    bool key = ref.member->_memberFlags == VOX_CDR_MEMBER_FLAG_KEY;
    bool present = !optional || isPresent(ref, owner, context);
    uint32_t id = static_cast<uint32_t>(ref.member->_id);
    if (ext == Extensibility::Mutable && (!keyOnly || delimitedKey)) {
        // An absent member of a mutable type leaves no trace; a reader notices that its id is
        // missing.
        if (!present) {
            return true;
        }
        if (w.version() == 2) {
            typename W::EToken token {};
            // The order matters: the header reserves the length, the value follows, and the end
            // call fills the length in. The first failure stops the chain.
            return w.emheaderBegin(token, id, key) && memberValue(ref, owner, depth) && w.emheaderEnd(token);
        }
        typename W::PToken token {};
        return w.parameterBegin(token, id, key) && memberValue(ref, owner, depth) && w.parameterEnd(token);
    }
    if (!optional) {
        return memberValue(ref, owner, depth);
    }
    if (w.version() == 2) {
        // In a final or appendable XCDR2 type members have no ids, so a flag must be written even
        // for an absent member; without it the reader would take the next member's bytes for this
        // one.
        return w.flag(present) && (!present || memberValue(ref, owner, depth));
    }
    // XCDR1 marks an absent optional member by a parameter with no data: the header is begun and
    // ended with nothing between. Position in the type is thus kept.
    typename W::PToken token {};
    return w.parameterBegin(token, id, false) && (!present || memberValue(ref, owner, depth)) &&
           w.parameterEnd(token);
}

template <typename W>
bool Serializer<W>::aggregate(const TC *tc, const void *v, int depth)
{
    std::vector<MemberRef> members;
    // In key mode only the members selected for the key are walked. Nested aggregates come back
    // through here and make their own selection.
    if (!selectMembers(tc, keyOnly, members)) {
        return false;
    }
    // The key holder of the key hash is written as a final type.
    Extensibility ext = extensibility(tc);
    // Both appendable and mutable types are delimited in XCDR2. XCDR1 has no DHEADER, so an
    // appendable type is laid out there like a final one.
    bool dheader = w.version() == 2 && ext != Extensibility::Final;
    typename W::DToken token {};
    if (dheader && !w.dheaderBegin(token)) {
        return false;
    }
    for (const MemberRef &ref : members) {
        if (!member(ref, v, ext, depth + 1)) {
            return false;
        }
    }
    // XCDR1 parameters carry no total length, so the reader needs the end marker to know where the
    // mutable type stops. In XCDR2 the DHEADER gives that end.
    if (ext == Extensibility::Mutable && w.version() == 1 && !w.listEnd()) {
        return false;
    }
    return !dheader || w.dheaderEnd(token);
}

// One member of a mutable type: in an EMHEADER (XCDR2) or a parameter (XCDR1).
template <typename W>
template <typename F>
bool Serializer<W>::mutableMember(uint32_t id, bool mustUnderstand, F body)
{
    // body runs between the header and its length and must write exactly this member's data, as
    // the length covers whatever it wrote.
    if (w.version() == 2) {
        typename W::EToken token {};
        return w.emheaderBegin(token, id, mustUnderstand) && body() && w.emheaderEnd(token);
    }
    typename W::PToken token {};
    return w.parameterBegin(token, id, mustUnderstand) && body() && w.parameterEnd(token);
}

// A union: the discriminator, then the member it selects (none: the discriminator alone). An
// appendable or mutable union has a DHEADER in XCDR2; a mutable one writes the discriminator as
// member 0 (must understand: the rest cannot be read without it) and the selected member under its
// own id, and in XCDR1 ends its parameter list.
template <typename W>
bool Serializer<W>::unionValue(const TC *tc, const void *v, int depth)
{
    UnionShape u;
    if (!unionShape(tc, u)) {
        return false;
    }
    const void *discriminator = static_cast<const char *>(v) + u.offset;
    // A negative index means that the value selects no member, which is valid and not an error.
    // The bits are read through the union's shape, since the discriminator's width and type vary.
    int32_t selected = selectedMember(tc, u, discriminatorBits(u, discriminator));
    Extensibility ext = extensibility(tc);
    bool dheader = w.version() == 2 && ext != Extensibility::Final;
    typename W::DToken token {};
    if (dheader && !w.dheaderBegin(token)) {
        return false;
    }
    auto writeDiscriminator = [&] { return w.primitive(u.cdrKind, discriminator); };
    // The same lambda is used framed or bare, so the discriminator's bytes do not depend on the
    // extensibility, only its header does.
    if (ext == Extensibility::Mutable ? !mutableMember(0, true, writeDiscriminator) : !writeDiscriminator()) {
        return false;
    }
    if (selected >= 0) {
        MemberRef ref = unionMember(tc, static_cast<uint32_t>(selected));
        // The branch is written without asking for its optional flag or presence: the
        // discriminator has already said that it is there, so missing storage fails the walk.
        auto writeMember = [&] { return memberValue(ref, v, depth + 1); };
        if (ext == Extensibility::Mutable ? !mutableMember(static_cast<uint32_t>(ref.member->_id), false, writeMember)
                                          : !writeMember()) {
            return false;
        }
    }
    if (ext == Extensibility::Mutable && w.version() == 1 && !w.listEnd()) {
        return false;
    }
    return !dheader || w.dheaderEnd(token);
}

// Common entry of sample, key and key hash serialization. The bytes go at the stream's current
// position, and no encapsulation header is written here.
bool serializeWith(const VOXXCdrInterpreterPrograms *programs, const void *sample, VOXCdrStream *stream,
                   VOXXCdrProgramContext *context, bool keyOnly, bool delimitedKey = false)
{
    if (!validSamplePrograms(programs) || sample == nullptr || stream == nullptr) {
        return false;
    }
    // Declared before the serializer because the serializer may keep its address for the whole
    // walk.
    VOXXCdrProgramContext local = defaultContext();
    StreamWriter writer(stream);
    Serializer<StreamWriter> serializer {writer, keyOnly, context != nullptr ? context : &local, delimitedKey};
    return serializer.value(programs->typeCode, sample, 0);
}
}  // namespace

extern "C" {

VOXBoolean VOXXCdrInterpreter_serialize(const struct VOXXCdrInterpreterPrograms *programs, const void *sample,
                                        struct VOXCdrStream *stream, struct VOXXCdrProgramContext *context)
{
    return serializeWith(programs, sample, stream, context, false) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean VOXXCdrInterpreter_serializeKey(const struct VOXXCdrInterpreterPrograms *programs, const void *sample,
                                           struct VOXCdrStream *stream, struct VOXXCdrProgramContext *context)
{
    // Key mode with delimiting kept: in XCDR2 this payload can hold DHEADERs and member headers,
    // so its bytes may differ from those computeKeyHash hashes.
    return serializeWith(programs, sample, stream, context, true, true) ? VOX_TRUE : VOX_FALSE;
}

uint32_t VOXXCdrInterpreter_getSerializedSampleSize(const struct VOXXCdrInterpreterPrograms *programs,
                                                   const void *sample, int version, uint32_t currentAlignment)
{
    return VOXXCdrInterpreter_getSerializedSampleSizeWithContext(programs, sample, version, currentAlignment, nullptr);
}

// Runs the serialization walk over a sizer, so size and output follow the same decisions. Invalid
// arguments and a failed walk both give 0. The context should match the one used to serialize, as
// it decides what the accessors return.
uint32_t VOXXCdrInterpreter_getSerializedSampleSizeWithContext(const struct VOXXCdrInterpreterPrograms *programs,
                                                              const void *sample, int version,
                                                              uint32_t currentAlignment,
                                                              struct VOXXCdrProgramContext *context)
{
    if (!validSamplePrograms(programs) || sample == nullptr || (version != 1 && version != 2)) {
        return 0;
    }
    VOXXCdrProgramContext local = defaultContext();
    // The sizer starts at currentAlignment, so padding before the first item is part of the
    // result; the start is subtracted again at the end.
    SizeWriter sizer(version, currentAlignment);
    Serializer<SizeWriter> serializer {sizer, false, context != nullptr ? context : &local};
    if (!serializer.value(programs->typeCode, sample, 0) || sizer.position() - currentAlignment > 0xFFFFFFFFull) {
        return 0;
    }
    return static_cast<uint32_t>(sizer.position() - currentAlignment);
}

VOXBoolean VOXXCdrInterpreter_computeKeyHash(const struct VOXXCdrInterpreterPrograms *programs, const void *sample,
                                             uint16_t encapsulationId, uint8_t keyHash[16])
{
    return VOXXCdrInterpreter_computeKeyHashWithContext(programs, sample, encapsulationId, keyHash, nullptr);
}

// Sizes the key, serializes it in big-endian order into a buffer, then copies or hashes it. The
// stack block serves keys up to 16 bytes and the heap larger ones.
VOXBoolean VOXXCdrInterpreter_computeKeyHashWithContext(const struct VOXXCdrInterpreterPrograms *programs,
                                                        const void *sample, uint16_t encapsulationId,
                                                        uint8_t keyHash[16], struct VOXXCdrProgramContext *given)
{
    if (!validSamplePrograms(programs) || sample == nullptr || keyHash == nullptr) {
        return VOX_FALSE;
    }
    // Cleared first, so an unkeyed type gets an all-zero hash and a short key is padded with
    // zeros.
    std::memset(keyHash, 0, 16);
    if (!programs->keyed) {
        return VOX_TRUE;
    }
    // The test is a range, so it relies on the XCDR2 encapsulation ids being contiguous. An id
    // outside it is treated as XCDR1.
    bool xcdr2 = encapsulationId >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE &&
                 encapsulationId <= VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
    int version = xcdr2 ? 2 : 1;
    VOXBoolean overflow = VOX_FALSE;
    uint32_t maxSize = VOXXCdrInterpreter_getSerializedSampleMaxSize(programs, &overflow, version, 0, VOX_TRUE);
    // The choice rests on the type's largest key, not on this sample, so all instances of a type
    // use one form. A key of one string bounded at 32 can take 4 + 33 = 37 bytes and is hashed by
    // MD5, even when "ab" needs only 7.
    bool useMd5 = overflow || maxSize > 16;
    // Exact size of this key, for the buffer.
    VOXXCdrProgramContext context = given != nullptr ? *given : defaultContext();
    SizeWriter sizer(version, 0);
    // The sizing and writing passes use the same key mode and the same context copy, with
    // delimitedKey left off in both; otherwise the buffer could be too small.
    Serializer<SizeWriter> keySizer {sizer, true, &context};
    if (!keySizer.value(programs->typeCode, sample, 0) || sizer.position() > VOX_XCDR_UNBOUNDED_SIZE) {
        return VOX_FALSE;
    }
    uint32_t size = static_cast<uint32_t>(sizer.position());
    uint8_t local[16] = {0};
    void *block = nullptr;
    char *buffer = reinterpret_cast<char *>(local);
    if (size > sizeof local) {
        // A key over 16 bytes cannot be copied into the hash, so it fails unless MD5 was chosen.
        // The allocation is tried only after that test.
        if (!useMd5 || !VOXOsapiHeap_allocateBufferNotAligned(&block, size)) {
            return VOX_FALSE;
        }
        buffer = static_cast<char *>(block);
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, buffer, size > sizeof local ? size : static_cast<uint32_t>(sizeof local));
    // Big-endian whatever byte order encapsulationId names, so writers of either order get the
    // same hash for the same key.
    VOXCdrStream_setEncapsulationKind(&stream, xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_BE : VOX_CDR_ENCAPSULATION_ID_CDR_BE);
    bool ok = serializeWith(programs, sample, &stream, &context, true);
    if (ok) {
        if (useMd5) {
            // Only the bytes written are hashed. The unused rest of the local block must stay out,
            // or the digest would differ from one taken over the key alone.
            ok = VOXOsapiHash_computeMd5(buffer, VOXCdrStream_getCurrentPositionOffset(&stream), keyHash) != 0;
        } else {
            // A single 32-bit key member fills the first 4 bytes; the other 12 keep the zeros set
            // above.
            std::memcpy(keyHash, buffer, VOXCdrStream_getCurrentPositionOffset(&stream));
        }
    }
    // Reached after success and failure alike, so later steps must not return early once the block
    // is allocated.
    if (block != nullptr) {
        VOXOsapiHeap_freeBufferNotAligned(block);
    }
    return ok ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
