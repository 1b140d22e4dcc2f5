/* TypeCode accessors, annotations and the serialized form: see cdr_typecode.h.
 *
 * Serialized block layout (host byte order, every multi-byte field aligned on its size but at most
 * on 4, counted from the block start, so a nested block is
 * itself a valid serialized TypeCode; nested blocks start on a multiple of 8):
 *
 *   u32 kind word | VOX_CDR_TYPECODE_FLAG_SERIALIZED   (extensibility, flat-data, shmem flags kept)
 *   u32 block length
 *   annotations
 *   [named kinds]            optstring name
 *   [struct, value, sparse]  i16 type modifier, optnested base
 *   [union]                  i32 default index, optnested discriminator
 *   [alias]                  u8 pointer flag, optnested aliased type
 *   [sequence]               u32 bound, optnested element type
 *   [array]                  u32 dimension count, u32 dimension (count < 2) or u32[count], optnested element
 *   [string, wstring, raw]   u32 bound
 *   [members]                u32 member count, then per member:
 *       optstring name, i32 id, u8 pointer, i16 bits, i32 ordinal, u32 label count,
 *       i32 label (count < 2) or i32[count], u8 flags, i16 visibility, u16 representation count,
 *       optnested type, [count >= 2: per representation i32 id, u8 pointer, i16 bits, optnested type],
 *       annotations
 *
 *   optstring: u8 present, then u32 length with NUL, characters, NUL.  optnested: u8 present, block.
 *   annotations: 3 values {i32 kind, payload sized by kind}, u32 mask, i32 distribution kind,
 *       u8 observable, optstring class, optstring owner, u8 root, u8 resource, i32 serialize. */
#include "cdr/cdr_typecode.h"

#include <cstring>

#include "cdr/cdr_stream.h"
#include "osapi/osapi_heap.h"

extern "C" {
// Gives one set of accessors over two forms of a type description: a record in memory and a single
// contiguous block, told apart by a flag in the first word. readType and readMember decode either
// form into TypeInfo and MemberInfo, on which the accessors and the writer work. writeType turns
// either form into a block, usually after a counting pass that yields the size.
// VOXCdrTypeCode_deserialize copies received bytes and has normalizeBlock check them and bring
// them to host order before they are handed out. The views point into their source, which must
// outlive them.
VOXDllVariable struct VOXCdrTypeCode VOXCdrTypeCode_g_tcNull = {
    VOX_CDR_TK_NULL, 0, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0,
    {{0, {0}}, {0, {0}}, {0, {0}}, 5, 2, 0, nullptr, nullptr, 0, 0, 1},
    0, nullptr, nullptr};
}

namespace {

// The flags a block may carry beside its kind and the serialized flag. writeType masks the others
// away and normalizeFields refuses a block that has them, so a flag added here changes both sides.
constexpr uint32_t kAllowedSerializedFlags = VOX_CDR_TYPECODE_FLAG_MUTABLE | VOX_CDR_TYPECODE_FLAG_FINAL |
                                             VOX_CDR_TYPECODE_FLAG_FLAT_DATA | VOX_CDR_TYPECODE_FLAG_SHMEM_REF;
// Bounds the recursion of writeType and normalizeNested, and the walk along aliases and bases in
// VOXCdrTypeCode_is_keyed.
constexpr int kMaxDepth = 64;
// Kind word and block length, four bytes each; no valid block is shorter.
constexpr uint32_t kBlockHeader = 8;
// Nested blocks start on a multiple of 8 of their parent (itself 8-aligned), so that every
// serialized TypeCode, nested ones included, is aligned like the in-memory record.
constexpr uint32_t kNestedAlignment = 8;

// The record and the block both begin with the kind word, so this works before the form is known.
// The copy avoids reading the block through a type it was not stored as.
uint32_t firstWord(const VOXCdrTypeCode *tc)
{
    uint32_t word = 0;
    std::memcpy(&word, tc, sizeof word);
    return word;
}

uint32_t kindOf(uint32_t word)
{
    return word & VOX_CDR_TYPECODE_KIND_MASK;
}

// The raw kinds lie apart from the contiguous range that ends at VOX_CDR_TK_SPARSE, hence the
// separate tests.
bool validKind(uint32_t kind)
{
    return kind <= VOX_CDR_TK_SPARSE || kind == VOX_CDR_TK_RAW || kind == VOX_CDR_TK_RAW_KEYED;
}

// The four predicates from here on decide which sections a kind has. The reader, the writer and
// the checker share them, so changing one changes the block layout on all sides at once, and
// blocks written before would be read differently.
bool isNamed(uint32_t k)
{
    return k == VOX_CDR_TK_STRUCT || k == VOX_CDR_TK_UNION || k == VOX_CDR_TK_ENUM || k == VOX_CDR_TK_ALIAS ||
           k == VOX_CDR_TK_VALUE || k == VOX_CDR_TK_SPARSE;
}

bool hasBase(uint32_t k)
{
    return k == VOX_CDR_TK_STRUCT || k == VOX_CDR_TK_VALUE || k == VOX_CDR_TK_SPARSE;
}

// An enum has members but no base, and a union keeps its discriminator where these kinds keep the
// base.
bool hasMembers(uint32_t k)
{
    return hasBase(k) || k == VOX_CDR_TK_UNION || k == VOX_CDR_TK_ENUM;
}

bool hasBound(uint32_t k)
{
    return k == VOX_CDR_TK_STRING || k == VOX_CDR_TK_WSTRING || k == VOX_CDR_TK_RAW || k == VOX_CDR_TK_RAW_KEYED;
}

// NULL counts as not serialized. A false result therefore does not prove there is a record to
// read, and callers need their own NULL check.
bool isSerialized(const VOXCdrTypeCode *tc)
{
    return tc != nullptr && (firstWord(tc) & VOX_CDR_TYPECODE_FLAG_SERIALIZED) != 0;
}

// Payload size of an annotation value kind; 0 for none, -1 for strings, -2 for an invalid kind.
int annotationPayloadSize(int32_t kind)
{
    // The result also selects the decoding branch in readValue, writeValue and normalizeValue. A
    // kind given a new size here needs a matching case in those three.
    switch (kind) {
    case VOX_CDR_TK_NULL: return 0;
    case VOX_CDR_TK_BOOLEAN: case VOX_CDR_TK_CHAR: case VOX_CDR_TK_OCTET: return 1;
    case VOX_CDR_TK_SHORT: case VOX_CDR_TK_USHORT: case VOX_CDR_TK_WCHAR: return 2;
    case VOX_CDR_TK_LONG: case VOX_CDR_TK_ULONG: case VOX_CDR_TK_FLOAT: case VOX_CDR_TK_ENUM: return 4;
    case VOX_CDR_TK_LONGLONG: case VOX_CDR_TK_ULONGLONG: case VOX_CDR_TK_DOUBLE: case VOX_CDR_TK_LONGDOUBLE: return 8;
    case VOX_CDR_TK_STRING: case VOX_CDR_TK_WSTRING: return -1;
    default: return -2;
    }
}

/* ---- Annotation records -------------------------------------------------------------------- */

void clearValue(VOXXCdrAnnotationValue *v)
{
    // The kind says which pointer of the union is owned, so it must be valid on entry; an
    // uninitialized value would free a random address. Resetting to the null kind makes a second
    // call harmless.
    if (v->kind == VOX_CDR_TK_STRING) {
        VOXOsapiHeap_freeString(v->value.stringValue);
    } else if (v->kind == VOX_CDR_TK_WSTRING) {
        VOXOsapiHeap_freeArray(v->value.wstringValue);
    }
    v->kind = VOX_CDR_TK_NULL;
    std::memset(&v->value, 0, sizeof v->value);
}

// A NULL text succeeds and gives a NULL slot, so false means the allocation failed. The old
// content of the slot is overwritten, not freed, and the caller must have released it.
bool dupString(char **slot, const char *text)
{
    *slot = nullptr;
    if (text == nullptr) {
        return true;
    }
    size_t n = std::strlen(text);
    if (!VOXOsapiHeap_allocateString(slot, n)) {
        return false;
    }
    // The extra byte takes the terminator along.
    std::memcpy(*slot, text, n + 1);
    return true;
}

// Takes the length from the caller and adds the terminator itself, so the source need not end in
// zero. As with dupString, what the slot held before is not freed.
bool dupWstring(uint16_t **slot, const uint16_t *text, size_t units)
{
    *slot = nullptr;
    if (!VOXOsapiHeap_allocateArray(slot, units + 1, uint16_t)) {
        return false;
    }
    if (units > 0) {
        std::memcpy(*slot, text, units * sizeof(uint16_t));
    }
    (*slot)[units] = 0;
    return true;
}

// Counts units, not characters; NULL gives 0 because the pointer is tested before each read.
size_t wstringLength(const uint16_t *text)
{
    size_t n = 0;
    while (text != nullptr && text[n] != 0) {
        ++n;
    }
    return n;
}

bool copyValue(VOXXCdrAnnotationValue *dst, const VOXXCdrAnnotationValue *src)
{
    return VOXXCdrAnnotationValue_set(dst, src->kind, &src->value) != 0;
}

/* ---- Reading blocks ------------------------------------------------------------------------ */

// Bounds-checked reader over one block (or a buffer being checked), with optional byte swapping.
class Reader {
public:
    // The reader borrows the bytes. Positions and alignment count from `base`, so a nested block
    // read with its own reader starts again at 0.
    Reader(const uint8_t *base, uint32_t length, bool swap = false) : base_(base), length_(length), swap_(swap) {}

    bool ok() const { return ok_; }
    uint32_t pos() const { return pos_; }
    const uint8_t *base() const { return base_; }
    bool fail() { ok_ = false; return false; }

    // At position 5 an alignment of 4 skips 3 bytes; at 8 the outer modulo turns 4 into 0. The
    // test against length_ - pos_ cannot wrap because the position never passes the length.
    bool align(uint32_t a)
    {
        uint32_t pad = (a - pos_ % a) % a;
        if (!ok_ || pad > length_ - pos_) {
            return fail();
        }
        pos_ += pad;
        return true;
    }
    template <typename T>
    bool get(T *value)
    {
        uint32_t size = sizeof(T);
        // Eight-byte values align on 4 only: an int64_t at position 4 is read there, not at 8.
        // This is why the value is copied out and not read through a cast pointer.
        if (!align(size < 4 ? size : 4) || size > length_ - pos_) {
            return fail();
        }
        std::memcpy(value, base_ + pos_, size);
        // Swapping turns the bytes of the caller's copy round; the block itself stays as it was.
        if (swap_ && size > 1) {
            auto *b = reinterpret_cast<uint8_t *>(value);
            for (uint32_t i = 0, j = size - 1; i < j; ++i, --j) {
                uint8_t t = b[i];
                b[i] = b[j];
                b[j] = t;
            }
        }
        pos_ += size;
        return true;
    }
    // A string: pointer to its characters inside the block.
    bool string(const char **text)
    {
        uint32_t n = 0;
        // The stored length includes the terminator, so "ab" has length 3 and 0 is invalid.
        // Requiring a zero last byte means later strlen calls on the text stop inside the block.
        if (!get(&n) || n == 0 || n > length_ - pos_ || base_[pos_ + n - 1] != 0) {
            return fail();
        }
        *text = reinterpret_cast<const char *>(base_ + pos_);
        pos_ += n;
        return true;
    }
    bool optString(const char **text)
    {
        uint8_t present = 0;
        *text = nullptr;
        // A presence byte other than 0 or 1 is refused. That also rejects the marker 2, which
        // writeOptNested uses for back references in comparison encodings.
        if (!get(&present) || present > 1) {
            return fail();
        }
        return present == 0 || string(text);
    }
    bool skip(uint32_t bytes)
    {
        if (!ok_ || bytes > length_ - pos_) {
            return fail();
        }
        pos_ += bytes;
        return true;
    }
    // A nested block: its address (NULL when absent) and a skip past it.
    bool optNested(const VOXCdrTypeCode **tc)
    {
        uint8_t present = 0;
        *tc = nullptr;
        if (!get(&present) || present > 1) {
            return fail();
        }
        if (present == 0) {
            return true;
        }
        // At least a header must remain before the kind word and the length are looked at.
        if (!align(kNestedAlignment) || length_ - pos_ < kBlockHeader) {
            return fail();
        }
        uint32_t word = 0;
        uint32_t blockLength = 0;
        uint32_t start = pos_;
        // The length counts from the start of the nested block and must fit in what remains of the
        // parent. Only the header is checked here; the content is decoded when the nested type is
        // itself read.
        if (!get(&word) || !get(&blockLength) || (word & VOX_CDR_TYPECODE_FLAG_SERIALIZED) == 0 ||
            blockLength < kBlockHeader || blockLength > length_ - start) {
            return fail();
        }
        *tc = reinterpret_cast<const VOXCdrTypeCode *>(base_ + start);
        // Moves past the whole nested block whatever its content: a block of 40 bytes at 16 leaves
        // the position at 56.
        pos_ = start + blockLength;
        return true;
    }

private:
    const uint8_t *base_;
    uint32_t length_;
    // Invariant: never greater than length_. The subtractions in the bounds checks rely on it.
    uint32_t pos_ = 0;
    bool swap_;
    // Once false it stays false and later reads fail too, so a caller can chain reads, or ignore
    // the result of a skip, and test the end result.
    bool ok_ = true;
};

// Decodes one annotation value; with `out` NULL it only skips.
bool readValue(Reader &r, VOXXCdrAnnotationValue *out)
{
    int32_t kind = 0;
    if (!r.get(&kind)) {
        return false;
    }
    int size = annotationPayloadSize(kind);
    union VOXXCdrAnnotationValueSlot slot;
    // Zeroes the whole union first, so that bytes a short payload does not fill have a fixed
    // value.
    std::memset(&slot, 0, sizeof slot);
    uint16_t *wideCopy = nullptr;
    switch (size) {
    case -2:
        return r.fail();
    case -1:
        if (kind == VOX_CDR_TK_STRING) {
            const char *text = nullptr;
            if (!r.optString(&text)) {
                return false;
            }
            // The text still lies in the block at this point; VOXXCdrAnnotationValue_set below
            // makes the copy that `out` will own.
            slot.stringValue = const_cast<char *>(text);
        } else {
            uint8_t present = 0;
            uint32_t units = 0;
            if (!r.get(&present) || present > 1) {
                return r.fail();
            }
            if (present) {
                // Keeps units * 2 and the position after it within 32 bits, so that the skip below
                // gets a true byte count and not a wrapped one.
                if (!r.get(&units) || units > (0xFFFFFFFFu - r.pos()) / 2) {
                    return r.fail();
                }
                if (!r.align(2)) {
                    return false;
                }
                const uint8_t *at = r.base() + r.pos();
                if (!r.skip(units * 2)) {
                    return false;
                }
                // Wide strings are stored as a unit count without a terminator, so they cannot be
                // used in place like narrow ones. A copy with room for one more unit is made, and
                // only when somebody wants the value.
                if (out != nullptr) {
                    if (!VOXOsapiHeap_allocateArray(&wideCopy, static_cast<size_t>(units) + 1, uint16_t)) {
                        return r.fail();
                    }
                    std::memcpy(wideCopy, at, static_cast<size_t>(units) * 2);
                    wideCopy[units] = 0;
                    slot.wstringValue = wideCopy;
                }
            }
        }
        break;
    case 0:
        break;
    // The payload goes to the start of the union, where writeValue later reads the same number of
    // bytes back.
    case 1: { uint8_t v; if (!r.get(&v)) return false; std::memcpy(&slot, &v, 1); break; }
    case 2: { uint16_t v; if (!r.get(&v)) return false; std::memcpy(&slot, &v, 2); break; }
    case 4: { uint32_t v; if (!r.get(&v)) return false; std::memcpy(&slot, &v, 4); break; }
    default: { uint64_t v; if (!r.get(&v)) return false; std::memcpy(&slot, &v, 8); break; }
    }
    if (out == nullptr) {
        return true;
    }
    if (kind == VOX_CDR_TK_WSTRING) {
        // The decoded copy becomes the value itself.
        clearValue(out);
        out->kind = kind;
        out->value.wstringValue = wideCopy;
        return true;
    }
    if (!VOXXCdrAnnotationValue_set(out, kind, &slot)) {
        return r.fail();
    }
    return true;
}

// Decodes (or, with `out` NULL, skips) an annotations section. `out` must own nothing.
bool readAnnotations(Reader &r, VOXXCdrTypeCodeAnnotations *out)
{
    // With NULL targets readValue skips the three values, so the same code serves both decoding
    // and finding the end of the section.
    VOXXCdrAnnotationValue *values[3] = {nullptr, nullptr, nullptr};
    if (out != nullptr) {
        values[0] = &out->defaultValue;
        values[1] = &out->minValue;
        values[2] = &out->maxValue;
    }
    for (auto *v : values) {
        if (!readValue(r, v)) {
            return false;
        }
    }
    uint32_t mask = 0;
    int32_t distribution = 0;
    uint8_t observable = 0, root = 0, resource = 0;
    int32_t serialize = 0;
    const char *resourceClass = nullptr;
    const char *owner = nullptr;
    // The order of the calls is the layout, and && keeps it and stops at the first failure.
    // writeAnnotations and normalizeAnnotations must follow the same order.
    if (!r.get(&mask) || !r.get(&distribution) || !r.get(&observable) || !r.optString(&resourceClass) ||
        !r.optString(&owner) || !r.get(&root) || !r.get(&resource) || !r.get(&serialize)) {
        return false;
    }
    if (out != nullptr) {
        out->allowedDataRepresentationMask = mask;
        out->distributionKind = distribution;
        out->observable = observable;
        out->rootResource = root;
        out->resource = resource;
        out->serialize = serialize;
        // The two strings point into the block until they are copied here. On failure `out` may be
        // partly filled, so the caller has to finalize it either way.
        if (!dupString(&out->resourceClass, resourceClass) || !dupString(&out->resourceOwner, owner)) {
            return r.fail();
        }
    }
    return true;
}

/* ---- Uniform views of both forms ----------------------------------------------------------- */

struct TypeInfo {
    // The word as stored, flags included; writeType takes the flags to keep from it.
    uint32_t kindWord = 0;
    uint32_t kind = 0;
    // Points into the record or the block and is not a copy; it stays NULL for kinds without a
    // name.
    const char *name = nullptr;
    // The one nested type of the kind: base, discriminator, aliased type or element type. NULL
    // when absent.
    const VOXCdrTypeCode *content = nullptr;
    uint8_t aliasPointer = 0;
    int32_t defaultIndex = -1;
    int16_t typeModifier = 0;
    // The bound of a string, raw or sequence kind, or the single dimension of an array. For a
    // serialized array of two or more dimensions it stays 0.
    uint32_t length = 0;
    // Below 2 the dimension is in `length`; from 2 on it is in `dimensions`.
    uint32_t dimensionCount = 0;
    const uint32_t *dimensions = nullptr;  // count >= 2
    uint32_t memberCount = 0;
    // Offset of the first member from the block start. Members vary in size, so the others are
    // reached by walking on from here.
    uint32_t membersOffset = 0;            // serialized form
    // Remembered because reading the header only skips the annotations; whoever needs them decodes
    // them from here.
    uint32_t annotationsOffset = 0;        // serialized form
    uint32_t blockLength = 0;
};

struct RepInfo {
    int32_t id = 0;
    uint8_t pointer = 0;
    // -1 means the member is not a bitfield.
    int16_t bits = -1;
    const VOXCdrTypeCode *type = nullptr;
};

struct MemberInfo {
    const char *name = nullptr;
    // The member's own id, pointer flag, bits and type. With fewer than two representations this
    // is also representation 0.
    RepInfo first;
    int32_t ordinal = 0;
    uint32_t labelCount = 0;
    // Used while labelCount is below 2; `labels` takes over from there.
    int32_t label = 0;
    const int32_t *labels = nullptr;       // count >= 2
    uint8_t flags = 2;
    int16_t visibility = 1;
    uint16_t repCount = 0;
    // NULL for a serialized member, which is how readRep knows that it must walk the block
    // instead.
    const VOXCdrTypeCodeRepresentation *reps = nullptr;  // in-memory, count >= 2
    uint32_t repsOffset = 0;               // serialized form
    uint32_t annotationsOffset = 0;        // serialized form
    // Set for the in-memory form only; the annotations of such a member are reached through it.
    const VOXCdrTypeCodeMember *record = nullptr;
};

// The limits of the reader come from the block's own length field. A stored length under 8 is
// raised to 8 so that the two header words can still be read.
Reader blockReader(const VOXCdrTypeCode *tc)
{
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const uint8_t *>(tc) + 4, 4);
    return Reader(reinterpret_cast<const uint8_t *>(tc), length < kBlockHeader ? kBlockHeader : length);
}

// Reads the sections in layout order. There is no offset table, so a field can be found only by
// decoding what precedes it, and the reader must stand at the block start.
bool readTypeHeader(const VOXCdrTypeCode *tc, TypeInfo *info, Reader &r)
{
    if (!r.get(&info->kindWord) || !r.get(&info->blockLength)) {
        return false;
    }
    info->kind = kindOf(info->kindWord);
    info->annotationsOffset = r.pos();
    // Passing NULL skips the section; its start was noted just before.
    if (!validKind(info->kind) || !readAnnotations(r, nullptr)) {
        return r.fail();
    }
    uint32_t k = info->kind;
    if (isNamed(k) && !r.optString(&info->name)) {
        return false;
    }
    if (hasBase(k)) {
        if (!r.get(&info->typeModifier) || !r.optNested(&info->content)) {
            return false;
        }
    } else if (k == VOX_CDR_TK_UNION) {
        if (!r.get(&info->defaultIndex) || !r.optNested(&info->content)) {
            return false;
        }
    } else if (k == VOX_CDR_TK_ALIAS) {
        if (!r.get(&info->aliasPointer) || !r.optNested(&info->content)) {
            return false;
        }
    } else if (k == VOX_CDR_TK_SEQUENCE) {
        if (!r.get(&info->length) || !r.optNested(&info->content)) {
            return false;
        }
    } else if (k == VOX_CDR_TK_ARRAY) {
        if (!r.get(&info->dimensionCount)) {
            return false;
        }
        // A single value is stored for a count of 0 as well as for 1.
        if (info->dimensionCount < 2) {
            if (!r.get(&info->length)) {
                return false;
            }
        } else {
            // 0x3FFFFFFF is the largest count whose byte size, 0xFFFFFFFC, fits in 32 bits; one
            // more would wrap to 0 and pass the skip.
            if (!r.align(4) || info->dimensionCount > 0x3FFFFFFFu) {
                return r.fail();
            }
            // The dimensions are not copied. Users fetch them by index while the block is alive.
            info->dimensions = reinterpret_cast<const uint32_t *>(r.base() + r.pos());
            if (!r.skip(info->dimensionCount * 4)) {
                return false;
            }
        }
        if (!r.optNested(&info->content)) {
            return false;
        }
    } else if (hasBound(k)) {
        if (!r.get(&info->length)) {
            return false;
        }
    }
    if (hasMembers(k)) {
        if (!r.get(&info->memberCount)) {
            return false;
        }
        info->membersOffset = r.pos();
    }
    (void) tc;
    return true;
}

// Expects a freshly constructed TypeInfo: in the serialized case fields that the kind does not
// have keep their defaults.
bool readType(const VOXCdrTypeCode *tc, TypeInfo *info)
{
    if (tc == nullptr) {
        return false;
    }
    if (isSerialized(tc)) {
        Reader r = blockReader(tc);
        return readTypeHeader(tc, info, r);
    }
    info->kindWord = tc->_kind;
    info->kind = kindOf(tc->_kind);
    info->name = tc->_name;
    info->content = tc->_typeCode;
    info->aliasPointer = tc->_isPointer;
    info->defaultIndex = tc->_defaultIndex;
    info->typeModifier = tc->_typeModifier;
    info->length = tc->_length;
    info->dimensionCount = tc->_dimensionCount;
    info->dimensions = tc->_dimensionCount >= 2 ? tc->_dimensions : nullptr;
    // Forced to 0 for kinds without members, so loops over memberCount need no test of the kind.
    info->memberCount = hasMembers(info->kind) ? tc->_memberCount : 0;
    // A count of two or more without its array is refused here, so code that got a TypeInfo may
    // index the dimensions without testing the pointer. The same goes for the members below.
    if (tc->_dimensionCount >= 2 && tc->_dimensions == nullptr) {
        return false;
    }
    if (info->memberCount > 0 && tc->_members == nullptr) {
        return false;
    }
    return true;
}

// Reads one serialized member at the reader's position (which it leaves after the member).
bool readSerializedMember(Reader &r, MemberInfo *m)
{
    if (!r.optString(&m->name) || !r.get(&m->first.id) || !r.get(&m->first.pointer) || !r.get(&m->first.bits) ||
        !r.get(&m->ordinal) || !r.get(&m->labelCount)) {
        return false;
    }
    if (m->labelCount < 2) {
        if (!r.get(&m->label)) {
            return false;
        }
    } else {
        if (!r.align(4) || m->labelCount > 0x3FFFFFFFu) {
            return r.fail();
        }
        m->labels = reinterpret_cast<const int32_t *>(r.base() + r.pos());
        if (!r.skip(m->labelCount * 4)) {
            return false;
        }
    }
    if (!r.get(&m->flags) || !r.get(&m->visibility) || !r.get(&m->repCount) || !r.optNested(&m->first.type)) {
        return false;
    }
    if (m->repCount >= 2) {
        // The representations are only stepped over, which also checks that they fit; readRep
        // returns to this offset when one is asked for.
        m->repsOffset = r.pos();
        for (uint32_t i = 0; i < m->repCount; ++i) {
            RepInfo rep;
            if (!r.get(&rep.id) || !r.get(&rep.pointer) || !r.get(&rep.bits) || !r.optNested(&rep.type)) {
                return false;
            }
        }
    }
    m->annotationsOffset = r.pos();
    return readAnnotations(r, nullptr);
}

// Fills the view from either form. In a block the members before `index` are decoded and dropped,
// so a loop over all indices takes quadratic time: reaching member 3 first passes members 0, 1 and
// 2. `m` must be freshly constructed, as fields of the other form are left alone.
bool readMember(const VOXCdrTypeCode *tc, uint32_t index, MemberInfo *m)
{
    TypeInfo info;
    if (!readType(tc, &info) || !hasMembers(info.kind) || index >= info.memberCount) {
        return false;
    }
    if (!isSerialized(tc)) {
        const VOXCdrTypeCodeMember *rec = &tc->_members[index];
        m->record = rec;
        m->name = rec->_name;
        m->first.id = rec->_id;
        m->first.pointer = rec->_isPointer;
        m->first.bits = rec->_bits;
        m->first.type = rec->_typeCode;
        m->ordinal = rec->_ordinal;
        m->labelCount = rec->_labelCount;
        m->label = rec->_label;
        m->labels = rec->_labelCount >= 2 ? rec->_labels : nullptr;
        m->flags = rec->_memberFlags;
        m->visibility = rec->_visibility;
        m->repCount = rec->_representationCount;
        m->reps = rec->_representationCount >= 2 ? rec->_representations : nullptr;
        // The view never pairs a count of two or more with a missing array, which readRep and the
        // label loops rely on.
        if ((rec->_labelCount >= 2 && rec->_labels == nullptr) ||
            (rec->_representationCount >= 2 && rec->_representations == nullptr)) {
            return false;
        }
        return true;
    }
    Reader r = blockReader(tc);
    // The result may be ignored: a failed skip marks the reader, and the next read then fails.
    r.skip(info.membersOffset);
    for (uint32_t i = 0; i < index; ++i) {
        MemberInfo skipped;
        if (!readSerializedMember(r, &skipped)) {
            return false;
        }
    }
    return readSerializedMember(r, m);
}

// Representation `rep` of a member (0 is the member's own fields when it has fewer than two).
bool readRep(const VOXCdrTypeCode *tc, const MemberInfo &m, uint32_t rep, RepInfo *out)
{
    if (m.repCount < 2) {
        if (rep != 0) {
            return false;
        }
        *out = m.first;
        return true;
    }
    if (rep >= m.repCount) {
        return false;
    }
    if (m.reps != nullptr) {
        const VOXCdrTypeCodeRepresentation &r = m.reps[rep];
        out->id = r._id;
        out->pointer = r._isPointer;
        out->bits = r._bits;
        out->type = r._typeCode;
        return true;
    }
    Reader r = blockReader(tc);
    r.skip(m.repsOffset);
    // Walks up to and including the wanted entry; `out` is overwritten each round and ends up
    // holding the last one. For rep 2 three entries are read.
    for (uint32_t i = 0; i <= rep; ++i) {
        RepInfo cur;
        if (!r.get(&cur.id) || !r.get(&cur.pointer) || !r.get(&cur.bits) || !r.optNested(&cur.type)) {
            return false;
        }
        *out = cur;
    }
    return true;
}

// The accessors take const pointers but return plain ones. Nothing is copied, so the result still
// belongs to the type it was read from.
VOXCdrTypeCode *mutableTc(const VOXCdrTypeCode *tc)
{
    return const_cast<VOXCdrTypeCode *>(tc);
}

/* ---- Writing blocks ------------------------------------------------------------------------ */

// Writer of the block layout; with a NULL base it only counts.
class Writer {
public:
    // `start` sets the first position. When only counting it may be other than 0, and padding then
    // comes out as it would at that offset.
    Writer(uint8_t *base, uint32_t capacity, uint32_t start, bool swap)
        : base_(base), capacity_(capacity), pos_(start), swap_(swap) {}

    bool ok() const { return ok_; }
    uint32_t pos() const { return pos_; }
    bool fail() { ok_ = false; return false; }

    bool align(uint32_t a)
    {
        // At position 20 an alignment of 8 adds 4 zero bytes. Writing zeros and not skipping
        // matters: VOXCdrTypeCode_equal compares padding bytes as well.
        uint32_t pad = (a - pos_ % a) % a;
        return bytes(nullptr, pad);
    }
    // Copies `n` bytes (zeros when data is NULL).
    bool bytes(const void *data, uint32_t n)
    {
        // Keeps positions within 31 bits, so that a block length also fits the signed result of
        // VOXCdrTypeCode_get_stream_length.
        if (!ok_ || n > 0x7FFFFFFFu - pos_) {
            return fail();
        }
        // A counting writer passes the same checks and moves the position by the same steps. The
        // sizes of the two passes agree because they run the same code.
        if (base_ != nullptr) {
            if (n > capacity_ - pos_ || pos_ > capacity_) {
                return fail();
            }
            if (data != nullptr) {
                std::memcpy(base_ + pos_, data, n);
            } else {
                std::memset(base_ + pos_, 0, n);
            }
        }
        pos_ += n;
        return true;
    }
    template <typename T>
    bool put(T value)
    {
        // Must use the same alignment rule as Reader::get: own size, at most 4.
        uint32_t size = sizeof(T);
        if (!align(size < 4 ? size : 4)) {
            return false;
        }
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, size);
        // Swaps a private copy, so the source value is untouched.
        if (swap_) {
            for (uint32_t i = 0, j = size - 1; i < j; ++i, --j) {
                uint8_t t = raw[i];
                raw[i] = raw[j];
                raw[j] = t;
            }
        }
        return bytes(raw, size);
    }
    // Comparison encodings only: a reference back to a type on the path being written is written
    // as a marker and its distance up the path, so that recursive types can be compared too.
    bool backReferences() const { return backReferences_; }
    // Must be set the same way in the counting and the writing pass, or their sizes differ.
    void allowBackReferences() { backReferences_ = true; }
    // Fills in a length that is known only after the content has been written. `at` must lie in
    // bytes already written, as no bounds are checked here; when counting nothing is stored.
    bool patch(uint32_t at, uint32_t value)
    {
        if (base_ != nullptr) {
            if (swap_) {
                value = __builtin_bswap32(value);
            }
            std::memcpy(base_ + at, &value, 4);
        }
        return ok_;
    }
    // "ab" becomes the byte 1, padding up to a multiple of 4, the length 3 and then the three
    // bytes with the NUL.
    bool optString(const char *text)
    {
        if (text == nullptr) {
            return put<uint8_t>(0);
        }
        size_t n = std::strlen(text) + 1;
        if (n > 0x7FFFFFFFu) {
            return fail();
        }
        return put<uint8_t>(1) && put<uint32_t>(static_cast<uint32_t>(n)) && bytes(text, static_cast<uint32_t>(n));
    }

private:
    uint8_t *base_;
    uint32_t capacity_;
    uint32_t pos_;
    bool swap_;
    bool ok_ = true;
    bool backReferences_ = false;
};

bool writeValue(Writer &w, const VOXXCdrAnnotationValue &v)
{
    int size = annotationPayloadSize(v.kind);
    if (size == -2 || !w.put<int32_t>(v.kind)) {
        return w.fail();
    }
    switch (size) {
    case -1:
        if (v.kind == VOX_CDR_TK_STRING) {
            return w.optString(v.value.stringValue);
        } else {
            if (v.value.wstringValue == nullptr) {
                return w.put<uint8_t>(0);
            }
            size_t units = wstringLength(v.value.wstringValue);
            // The limit matches the one in normalizeValue, so a string written here is not refused
            // for its length when it is read back.
            if (units > 0x3FFFFFFFu || !w.put<uint8_t>(1) || !w.put<uint32_t>(static_cast<uint32_t>(units))) {
                return w.fail();
            }
            // Written unit by unit and not as one run of bytes, so that each unit is swapped when
            // the writer swaps.
            for (size_t i = 0; i < units; ++i) {
                if (!w.put<uint16_t>(v.value.wstringValue[i])) {
                    return false;
                }
            }
            return true;
        }
    case 0: return true;
    // Copies the first bytes of the union, where readValue puts them, without asking which member
    // was last assigned.
    case 1: { uint8_t x; std::memcpy(&x, &v.value, 1); return w.put(x); }
    case 2: { uint16_t x; std::memcpy(&x, &v.value, 2); return w.put(x); }
    case 4: { uint32_t x; std::memcpy(&x, &v.value, 4); return w.put(x); }
    default: { uint64_t x; std::memcpy(&x, &v.value, 8); return w.put(x); }
    }
}

// Flags are written as 0 or 1, so two records that use different non-zero values for true still
// give the same bytes.
bool writeAnnotations(Writer &w, const VOXXCdrTypeCodeAnnotations &a)
{
    return writeValue(w, a.defaultValue) && writeValue(w, a.minValue) && writeValue(w, a.maxValue) &&
           w.put<uint32_t>(a.allowedDataRepresentationMask) && w.put<int32_t>(a.distributionKind) &&
           w.put<uint8_t>(a.observable ? 1 : 0) && w.optString(a.resourceClass) && w.optString(a.resourceOwner) &&
           w.put<uint8_t>(a.rootResource ? 1 : 0) && w.put<uint8_t>(a.resource ? 1 : 0) &&
           w.put<int32_t>(a.serialize);
}

// Annotations of a serialized TypeCode, re-encoded (decoded into a temporary record first).
bool writeAnnotationsFrom(Writer &w, const VOXCdrTypeCode *block, uint32_t offset)
{
    VOXXCdrTypeCodeAnnotations tmp;
    // Initialized first because readAnnotations overwrites pointers without freeing them, and
    // because finalize is called even when decoding stops half way.
    VOXXCdrTypeCodeAnnotations_initialize(&tmp, 0);
    // Decoding and writing again, unlike copying the raw bytes, lets the writer apply its own byte
    // order and padding.
    Reader r = blockReader(block);
    bool ok = r.skip(offset) && readAnnotations(r, &tmp) && writeAnnotations(w, tmp);
    VOXXCdrTypeCodeAnnotations_finalize(&tmp);
    return ok && w.ok();
}

// A list of the types now being written, innermost first. The nodes live in the stack frames of
// writeType, so no pointer to one may be kept after it returns.
struct Path {
    const VOXCdrTypeCode *tc;
    const Path *previous;
};

// Compares addresses, not content: two equal but separate types do not count as a recursion.
bool onPath(const Path *path, const VOXCdrTypeCode *tc)
{
    for (; path != nullptr; path = path->previous) {
        if (path->tc == tc) {
            return true;
        }
    }
    return false;
}

// How many levels up the path tc is being written (1 for the enclosing type); 0 when it is not.
uint32_t pathDistance(const Path *path, const VOXCdrTypeCode *tc)
{
    // Take a struct S with a member that is a sequence of S. While the sequence writes its
    // element, the path is the sequence, then S, so the distance for S is 2.
    for (uint32_t distance = 1; path != nullptr; path = path->previous, ++distance) {
        if (path->tc == tc) {
            return distance;
        }
    }
    return 0;
}

bool writeType(Writer &w, const VOXCdrTypeCode *tc, const Path *path, int depth);

bool writeOptNested(Writer &w, const VOXCdrTypeCode *tc, const Path *path, int depth)
{
    if (tc == nullptr) {
        return w.put<uint8_t>(0);
    }
    uint32_t distance = w.backReferences() ? pathDistance(path, tc) : 0;
    if (distance != 0) {
        // The marker 2 is refused by the reading side. Such an encoding serves for comparing and
        // is not a block that can be decoded.
        return w.put<uint8_t>(2) && w.put<uint32_t>(distance);
    }
    // Depth grows by one per nested type; the limit is tested at the top of writeType.
    return w.put<uint8_t>(1) && writeType(w, tc, path, depth + 1);
}

bool writeType(Writer &w, const VOXCdrTypeCode *tc, const Path *path, int depth)
{
    // A recursive in-memory type cannot be written as a tree.
    if (depth > kMaxDepth || onPath(path, tc)) {
        return w.fail();
    }
    Path here{tc, path};
    TypeInfo info;
    // The alignment comes before `start` is taken, so the padding belongs to the parent and not to
    // this block.
    if (!readType(tc, &info) || !validKind(info.kind) || !w.align(kNestedAlignment)) {
        return w.fail();
    }
    uint32_t start = w.pos();
    // Drops flags that mean something for the record only, such as the member index flag, and adds
    // the serialized flag by which readers recognise the form.
    uint32_t word = (info.kindWord & (VOX_CDR_TYPECODE_KIND_MASK | kAllowedSerializedFlags)) |
                    VOX_CDR_TYPECODE_FLAG_SERIALIZED;
    // The zero holds the place of the block length, which is patched in at the end.
    if (!w.put<uint32_t>(word) || !w.put<uint32_t>(0)) {
        return false;
    }
    // Annotations are not part of TypeInfo, so each form has its own source: an offset in the
    // block or the record itself.
    bool annotationsOk = isSerialized(tc) ? writeAnnotationsFrom(w, tc, info.annotationsOffset)
                                          : writeAnnotations(w, tc->_annotations);
    if (!annotationsOk) {
        return w.fail();
    }
    uint32_t k = info.kind;
    if (isNamed(k) && !w.optString(info.name)) {
        return false;
    }
    bool ok = true;
    if (hasBase(k)) {
        ok = w.put<int16_t>(info.typeModifier) && writeOptNested(w, info.content, &here, depth);
    } else if (k == VOX_CDR_TK_UNION) {
        ok = w.put<int32_t>(info.defaultIndex) && writeOptNested(w, info.content, &here, depth);
    } else if (k == VOX_CDR_TK_ALIAS) {
        ok = w.put<uint8_t>(info.aliasPointer ? 1 : 0) && writeOptNested(w, info.content, &here, depth);
    } else if (k == VOX_CDR_TK_SEQUENCE) {
        ok = w.put<uint32_t>(info.length) && writeOptNested(w, info.content, &here, depth);
    } else if (k == VOX_CDR_TK_ARRAY) {
        ok = w.put<uint32_t>(info.dimensionCount);
        // One value is written for a count of 0 too, as the reader expects one for anything below
        // 2.
        if (ok && info.dimensionCount < 2) {
            ok = w.put<uint32_t>(info.length);
        }
        for (uint32_t i = 0; ok && info.dimensionCount >= 2 && i < info.dimensionCount; ++i) {
            ok = w.put<uint32_t>(info.dimensions[i]);
        }
        ok = ok && writeOptNested(w, info.content, &here, depth);
    } else if (hasBound(k)) {
        ok = w.put<uint32_t>(info.length);
    }
    if (ok && hasMembers(k)) {
        ok = w.put<uint32_t>(info.memberCount);
        for (uint32_t i = 0; ok && i < info.memberCount; ++i) {
            MemberInfo m;
            if (!readMember(tc, i, &m)) {
                return w.fail();
            }
            ok = w.optString(m.name) && w.put<int32_t>(m.first.id) && w.put<uint8_t>(m.first.pointer ? 1 : 0) &&
                 w.put<int16_t>(m.first.bits) && w.put<int32_t>(m.ordinal) && w.put<uint32_t>(m.labelCount);
            if (ok && m.labelCount < 2) {
                ok = w.put<int32_t>(m.label);
            }
            for (uint32_t l = 0; ok && m.labelCount >= 2 && l < m.labelCount; ++l) {
                ok = w.put<int32_t>(m.labels[l]);
            }
            ok = ok && w.put<uint8_t>(m.flags) && w.put<int16_t>(m.visibility) && w.put<uint16_t>(m.repCount) &&
                 writeOptNested(w, m.first.type, &here, depth);
            // With two or more representations the member's own id and type have been written
            // above already and the list comes in addition. The readers expect both.
            for (uint32_t rep = 0; ok && m.repCount >= 2 && rep < m.repCount; ++rep) {
                RepInfo ri;
                // The pointer flag is reduced to 0 or 1 here as well, for the sake of comparison.
                ok = readRep(tc, m, rep, &ri) && w.put<int32_t>(ri.id) && w.put<uint8_t>(ri.pointer ? 1 : 0) &&
                     w.put<int16_t>(ri.bits) && writeOptNested(w, ri.type, &here, depth);
            }
            if (ok) {
                ok = isSerialized(tc) ? writeAnnotationsFrom(w, tc, m.annotationsOffset)
                                      : writeAnnotations(w, m.record->_annotations);
            }
        }
    }
    // Some steps return false without marking the writer. Marking it here lets ok() tell the whole
    // story to callers further up.
    if (!ok) {
        return w.fail();
    }
    // The length field sits 4 bytes after the start. A block that starts at 16 and ends at 72 gets
    // the length 56, with nested blocks and inner padding counted.
    return w.patch(start + 4, w.pos() - start);
}

/* ---- Checking received blocks -------------------------------------------------------------- */

// Checks one block of `available` bytes at `at` in the reader's byte order and rewrites every
// multi-byte field in host order, in place. Fails on anything the layout does not allow.
bool normalizeBlock(uint8_t *at, uint32_t available, bool swap, int depth);

bool normalizeFields(Reader &r, uint8_t *base, uint32_t available, bool swap, int depth);

// Rewrites the field just read (ending at the reader's position) in host order.
template <typename T>
bool fixed(Reader &r, uint8_t *base, T *value)
{
    if (!r.get(value)) {
        return false;
    }
    // get() has already skipped the padding, so the field is the last sizeof(T) bytes before the
    // position: a uint32_t read at 8 leaves it at 12 and is stored back at 8. In host order this
    // writes the same bytes again. No field may pass through here twice, since a second swap would
    // undo the first.
    std::memcpy(base + r.pos() - sizeof(T), value, sizeof(T));
    return true;
}

bool normalizeString(Reader &r, uint8_t *base)
{
    uint8_t present = 0;
    if (!fixed(r, base, &present) || present > 1) {
        return r.fail();
    }
    if (present == 0) {
        return true;
    }
    uint32_t n = 0;
    // Skipping before looking at the last byte proves that the byte lies inside the block.
    // Characters are single bytes and need no swap.
    if (!fixed(r, base, &n) || n == 0 || !r.skip(n) || base[r.pos() - 1] != 0) {
        return r.fail();
    }
    return true;
}

bool normalizeNested(Reader &r, uint8_t *base, uint32_t limit, bool swap, int depth)
{
    uint8_t present = 0;
    if (!fixed(r, base, &present) || present > 1) {
        return r.fail();
    }
    if (present == 0) {
        return true;
    }
    // The depth test limits how far nested input can drive the recursion.
    if (depth >= kMaxDepth || !r.align(kNestedAlignment)) {
        return r.fail();
    }
    uint32_t start = r.pos();
    uint32_t length = 0;
    // The length is read directly below, outside the reader, so its eight header bytes must be
    // known to exist first.
    if (start > limit || limit - start < kBlockHeader) {
        return r.fail();
    }
    // Only a look ahead: the length is not written back, because the nested block still has to be
    // in its original byte order when normalizeBlock reads and rewrites it.
    std::memcpy(&length, base + start + 4, 4);
    if (swap) {
        length = __builtin_bswap32(length);
    }
    if (length < kBlockHeader || length > limit - start || !normalizeBlock(base + start, length, swap, depth + 1)) {
        return r.fail();
    }
    // The reader of the parent steps over the nested block, whose fields the inner call has
    // rewritten already.
    return r.skip(length);
}

bool normalizeValue(Reader &r, uint8_t *base)
{
    int32_t kind = 0;
    if (!fixed(r, base, &kind)) {
        return false;
    }
    switch (annotationPayloadSize(kind)) {
    case -2: return r.fail();
    case 0: return true;
    case 1: { uint8_t v; return fixed(r, base, &v); }
    case 2: { uint16_t v; return fixed(r, base, &v); }
    case 4: { uint32_t v; return fixed(r, base, &v); }
    case 8: { uint64_t v; return fixed(r, base, &v); }
    default:
        if (kind == VOX_CDR_TK_STRING) {
            return normalizeString(r, base);
        } else {
            uint8_t present = 0;
            uint32_t units = 0;
            if (!fixed(r, base, &present) || present > 1) {
                return r.fail();
            }
            if (present == 0) {
                return true;
            }
            // Rejects counts above the limit that writeValue keeps. The loop below fails by itself
            // when the units run out.
            if (!fixed(r, base, &units) || units > 0x3FFFFFFFu) {
                return r.fail();
            }
            for (uint32_t i = 0; i < units; ++i) {
                uint16_t unit = 0;
                if (!fixed(r, base, &unit)) {
                    return false;
                }
            }
            return true;
        }
    }
}

bool normalizeAnnotations(Reader &r, uint8_t *base)
{
    uint32_t mask = 0;
    int32_t distribution = 0, serialize = 0;
    uint8_t flag = 0;
    // Three values, then the scalars and the two strings. && fixes the order from left to right,
    // which must match readAnnotations; the decoded values are dropped, as rewriting them in place
    // is the purpose.
    return normalizeValue(r, base) && normalizeValue(r, base) && normalizeValue(r, base) &&
           fixed(r, base, &mask) && fixed(r, base, &distribution) && fixed(r, base, &flag) &&
           normalizeString(r, base) && normalizeString(r, base) && fixed(r, base, &flag) &&
           fixed(r, base, &flag) && fixed(r, base, &serialize);
}

bool normalizeBlock(uint8_t *at, uint32_t available, bool swap, int depth)
{
    // Each nested block gets a reader of its own with positions from 0. Since nested blocks begin
    // on a multiple of 8, alignments agree with those of the parent.
    Reader r(at, available, swap);
    // The fields must use up the block exactly. Trailing bytes are refused, so the stored length
    // and the real content cannot disagree.
    return normalizeFields(r, at, available, swap, depth) && r.pos() == available;
}

bool normalizeFields(Reader &r, uint8_t *base, uint32_t available, bool swap, int depth)
{
    uint32_t word = 0, length = 0;
    // The caller has taken the length from the same bytes already, so a mismatch means that the
    // two readings disagree and the block is refused.
    if (!fixed(r, base, &word) || !fixed(r, base, &length) || length != available) {
        return r.fail();
    }
    uint32_t kind = kindOf(word);
    uint32_t flags = word & ~VOX_CDR_TYPECODE_KIND_MASK;
    // A block must carry the serialized flag, or later accessors would take it for an in-memory
    // record and follow its bytes as pointers.
    if (!validKind(kind) || (flags & VOX_CDR_TYPECODE_FLAG_SERIALIZED) == 0 ||
        (flags & ~(kAllowedSerializedFlags | VOX_CDR_TYPECODE_FLAG_SERIALIZED)) != 0) {
        return r.fail();
    }
    uint32_t limit = length;
    if (!normalizeAnnotations(r, base)) {
        return false;
    }
    if (isNamed(kind) && !normalizeString(r, base)) {
        return false;
    }
    if (hasBase(kind)) {
        int16_t modifier = 0;
        if (!fixed(r, base, &modifier) || !normalizeNested(r, base, limit, swap, depth)) {
            return false;
        }
    } else if (kind == VOX_CDR_TK_UNION) {
        int32_t index = 0;
        if (!fixed(r, base, &index) || !normalizeNested(r, base, limit, swap, depth)) {
            return false;
        }
    } else if (kind == VOX_CDR_TK_ALIAS) {
        uint8_t pointer = 0;
        if (!fixed(r, base, &pointer) || !normalizeNested(r, base, limit, swap, depth)) {
            return false;
        }
    } else if (kind == VOX_CDR_TK_SEQUENCE) {
        uint32_t bound = 0;
        if (!fixed(r, base, &bound) || !normalizeNested(r, base, limit, swap, depth)) {
            return false;
        }
    } else if (kind == VOX_CDR_TK_ARRAY) {
        uint32_t count = 0, value = 0;
        if (!fixed(r, base, &count)) {
            return false;
        }
        // Counts 0 and 1 both stand before one value and a count of 3 before three, as the writer
        // lays them out.
        uint32_t values = count < 2 ? 1 : count;
        // The same limit as in readTypeHeader, so that a block accepted here is not refused there
        // for its count.
        if (values > 0x3FFFFFFFu) {
            return r.fail();
        }
        for (uint32_t i = 0; i < values; ++i) {
            if (!fixed(r, base, &value)) {
                return false;
            }
        }
        if (!normalizeNested(r, base, limit, swap, depth)) {
            return false;
        }
    } else if (hasBound(kind)) {
        uint32_t bound = 0;
        if (!fixed(r, base, &bound)) {
            return false;
        }
    }
    if (hasMembers(kind)) {
        uint32_t count = 0;
        if (!fixed(r, base, &count)) {
            return false;
        }
        // Every member takes bytes, so the loop ends with the input.
        for (uint32_t i = 0; i < count; ++i) {
            int32_t i32 = 0;
            uint32_t labelCount = 0;
            uint8_t u8 = 0;
            int16_t i16 = 0;
            uint16_t repCount = 0;
            if (!normalizeString(r, base) || !fixed(r, base, &i32) || !fixed(r, base, &u8) ||
                !fixed(r, base, &i16) || !fixed(r, base, &i32) || !fixed(r, base, &labelCount)) {
                return false;
            }
            // Labels follow the rule of the dimensions: one value is present even when the count
            // is 0.
            uint32_t labels = labelCount < 2 ? 1 : labelCount;
            if (labels > 0x3FFFFFFFu) {
                return r.fail();
            }
            for (uint32_t l = 0; l < labels; ++l) {
                if (!fixed(r, base, &i32)) {
                    return false;
                }
            }
            if (!fixed(r, base, &u8) || !fixed(r, base, &i16) || !fixed(r, base, &repCount) ||
                !normalizeNested(r, base, limit, swap, depth)) {
                return false;
            }
            // For fewer than two representations no list is stored and the loop does not run.
            for (uint32_t rep = 0; repCount >= 2 && rep < repCount; ++rep) {
                if (!fixed(r, base, &i32) || !fixed(r, base, &u8) || !fixed(r, base, &i16) ||
                    !normalizeNested(r, base, limit, swap, depth)) {
                    return false;
                }
            }
            if (!normalizeAnnotations(r, base)) {
                return false;
            }
        }
    }
    return r.ok();
}

// Serialized size of tc written at offset `start` of a 4-aligned buffer (0 when it cannot be).
uint32_t encodedSize(const VOXCdrTypeCode *tc, uint32_t start)
{
    // The counter begins at `start`, so the result includes any padding before the block: from
    // offset 4 the block moves to 8 and 4 bytes are added.
    Writer counter(nullptr, 0, start, false);
    // A type that cannot be written, such as a recursive one, gives 0. No real block has that
    // size, so callers can treat 0 as failure.
    if (!writeType(counter, tc, nullptr, 0)) {
        return 0;
    }
    return counter.pos() - start;
}

// The encoding VOXCdrTypeCode_equal compares (a heap array of *length bytes), or NULL.
uint8_t *comparisonEncoding(const VOXCdrTypeCode *tc, uint32_t *length)
{
    uint8_t *block = nullptr;
    // A serialized type is already in the form that is compared and is copied as it stands,
    // without a second encoding.
    if (isSerialized(tc)) {
        *length = static_cast<uint32_t>(VOXCdrTypeCode_get_stream_length(tc));
        if (*length == 0 || !VOXOsapiHeap_allocateArray(&block, *length, uint8_t)) {
            return nullptr;
        }
        std::memcpy(block, tc, *length);
        return block;
    }
    Writer counter(nullptr, 0, 0, false);
    // Allowed here so that recursive types get an encoding; the writing pass below needs the same
    // setting to reach the same size.
    counter.allowBackReferences();
    if (!writeType(counter, tc, nullptr, 0) || counter.pos() == 0) {
        return nullptr;
    }
    *length = counter.pos();
    if (!VOXOsapiHeap_allocateArray(&block, *length, uint8_t)) {
        return nullptr;
    }
    Writer w(block, *length, 0, false);
    w.allowBackReferences();
    // A difference from the counted size would leave part of the array unwritten, and then the
    // comparison would depend on leftover heap content.
    if (!writeType(w, tc, nullptr, 0) || w.pos() != *length) {
        VOXOsapiHeap_freeArray(block);
        return nullptr;
    }
    return block;
}

}  // namespace

extern "C" {

/* ---- Annotations ---------------------------------------------------------------------------- */

VOXBoolean VOXXCdrTypeCodeAnnotations_initialize(VOXXCdrTypeCodeAnnotations *annotations, uint32_t kindWord)
{
    (void) kindWord;
    if (annotations == nullptr) {
        return VOX_FALSE;
    }
    // Treats the memory as raw: strings the record already owned would be lost. Finalize a used
    // record before initializing it again.
    std::memset(annotations, 0, sizeof *annotations);
    annotations->allowedDataRepresentationMask =
            VOX_CDR_DATA_REPRESENTATION_MASK_XCDR | VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2;
    annotations->distributionKind = 2;
    annotations->serialize = 1;
    return VOX_TRUE;
}

// Releases the owned strings and values but not the record itself. The pointers are set to NULL,
// so a second call does not free the same memory again.
void VOXXCdrTypeCodeAnnotations_finalize(VOXXCdrTypeCodeAnnotations *annotations)
{
    if (annotations == nullptr) {
        return;
    }
    clearValue(&annotations->defaultValue);
    clearValue(&annotations->minValue);
    clearValue(&annotations->maxValue);
    VOXOsapiHeap_freeString(annotations->resourceClass);
    annotations->resourceClass = nullptr;
    VOXOsapiHeap_freeString(annotations->resourceOwner);
    annotations->resourceOwner = nullptr;
}

VOXBoolean VOXXCdrAnnotationValue_set(VOXXCdrAnnotationValue *value, int32_t kind,
                                      const union VOXXCdrAnnotationValueSlot *slot)
{
    // Only the null kind may come without a slot. The kind is checked before anything changes, so
    // a refused call leaves the value as it was.
    if (value == nullptr || annotationPayloadSize(kind) == -2 || (slot == nullptr && kind != VOX_CDR_TK_NULL)) {
        return VOX_FALSE;
    }
    // The new value is built aside. If its string cannot be allocated, the old value is still
    // whole.
    VOXXCdrAnnotationValue fresh;
    fresh.kind = kind;
    std::memset(&fresh.value, 0, sizeof fresh.value);
    if (kind == VOX_CDR_TK_STRING) {
        if (!dupString(&fresh.value.stringValue, slot->stringValue)) {
            return VOX_FALSE;
        }
    } else if (kind == VOX_CDR_TK_WSTRING) {
        if (slot->wstringValue != nullptr &&
            !dupWstring(&fresh.value.wstringValue, slot->wstringValue, wstringLength(slot->wstringValue))) {
            return VOX_FALSE;
        }
    } else if (kind != VOX_CDR_TK_NULL) {
        fresh.value = *slot;
    }
    // Released only after the copy exists, because `slot` may point into `value` itself. The
    // assignment then hands ownership of the new string over.
    clearValue(value);
    *value = fresh;
    return VOX_TRUE;
}

VOXBoolean VOXXCdrTypeCodeAnnotations_copy(VOXXCdrTypeCodeAnnotations *destination,
                                           const VOXXCdrTypeCodeAnnotations *source)
{
    if (destination == nullptr || source == nullptr) {
        return VOX_FALSE;
    }
    // Without this test the record would be copied and released for nothing.
    if (destination == source) {
        return VOX_TRUE;
    }
    // The strings are copied into a local record first, so a failed allocation leaves the
    // destination unchanged. The plain fields follow once nothing can fail any more.
    VOXXCdrTypeCodeAnnotations copy;
    VOXXCdrTypeCodeAnnotations_initialize(&copy, 0);
    bool ok = copyValue(&copy.defaultValue, &source->defaultValue) && copyValue(&copy.minValue, &source->minValue) &&
              copyValue(&copy.maxValue, &source->maxValue) &&
              dupString(&copy.resourceClass, source->resourceClass) &&
              dupString(&copy.resourceOwner, source->resourceOwner);
    if (!ok) {
        VOXXCdrTypeCodeAnnotations_finalize(&copy);
        return VOX_FALSE;
    }
    copy.allowedDataRepresentationMask = source->allowedDataRepresentationMask;
    copy.distributionKind = source->distributionKind;
    copy.observable = source->observable;
    copy.rootResource = source->rootResource;
    copy.resource = source->resource;
    copy.serialize = source->serialize;
    // The assignment after this moves the strings into the destination, so `copy` must not be
    // finalized on this path.
    VOXXCdrTypeCodeAnnotations_finalize(destination);
    *destination = copy;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_initializeAnnotations(VOXCdrTypeCode *tc)
{
    if (tc == nullptr || isSerialized(tc)) {
        return VOX_FALSE;
    }
    // An enum without a default gets the ordinal of its first member: with ordinals 3 and 5 the
    // default becomes 3. A default already set is kept, and other kinds are left alone, so the
    // members must be in place before the call.
    if (kindOf(tc->_kind) == VOX_CDR_TK_ENUM && tc->_annotations.defaultValue.kind == VOX_CDR_TK_NULL &&
        tc->_memberCount > 0 && tc->_members != nullptr) {
        union VOXXCdrAnnotationValueSlot slot;
        std::memset(&slot, 0, sizeof slot);
        slot.enumValue = tc->_members[0]._ordinal;
        return VOXXCdrAnnotationValue_set(&tc->_annotations.defaultValue, VOX_CDR_TK_ENUM, &slot);
    }
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_copyAnnotations(VOXCdrTypeCode *destination, const VOXCdrTypeCode *source)
{
    if (destination == nullptr || source == nullptr || isSerialized(destination)) {
        return VOX_FALSE;
    }
    // Two records copy directly; a block has no record to copy from and must be decoded below.
    if (!isSerialized(source)) {
        return VOXXCdrTypeCodeAnnotations_copy(&destination->_annotations, &source->_annotations);
    }
    TypeInfo info;
    if (!readType(source, &info)) {
        return VOX_FALSE;
    }
    VOXXCdrTypeCodeAnnotations tmp;
    VOXXCdrTypeCodeAnnotations_initialize(&tmp, 0);
    Reader r = blockReader(source);
    if (!r.skip(info.annotationsOffset) || !readAnnotations(r, &tmp)) {
        VOXXCdrTypeCodeAnnotations_finalize(&tmp);
        return VOX_FALSE;
    }
    // The old annotations go only after decoding has succeeded. The structure copy that follows
    // passes on the strings of `tmp`, which is therefore not finalized.
    VOXXCdrTypeCodeAnnotations_finalize(&destination->_annotations);
    destination->_annotations = tmp;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_copyMemberAnnotations(VOXCdrTypeCode *destination, const VOXCdrTypeCode *source,
                                                uint32_t index)
{
    // Checks the index against the destination; readMember below checks it against the source. The
    // two types may have different member counts.
    if (destination == nullptr || isSerialized(destination) || index >= destination->_memberCount ||
        destination->_members == nullptr) {
        return VOX_FALSE;
    }
    MemberInfo m;
    if (!readMember(source, index, &m)) {
        return VOX_FALSE;
    }
    VOXXCdrTypeCodeAnnotations *target = &destination->_members[index]._annotations;
    if (!isSerialized(source)) {
        return VOXXCdrTypeCodeAnnotations_copy(target, &m.record->_annotations);
    }
    VOXXCdrTypeCodeAnnotations tmp;
    VOXXCdrTypeCodeAnnotations_initialize(&tmp, 0);
    Reader r = blockReader(source);
    if (!r.skip(m.annotationsOffset) || !readAnnotations(r, &tmp)) {
        VOXXCdrTypeCodeAnnotations_finalize(&tmp);
        return VOX_FALSE;
    }
    VOXXCdrTypeCodeAnnotations_finalize(target);
    *target = tmp;
    return VOX_TRUE;
}

/* ---- Form and type-level accessors ---------------------------------------------------------- */

VOXBoolean VOXCdrTypeCode_hasCdrRepresentation(const VOXCdrTypeCode *tc)
{
    return isSerialized(tc) ? VOX_TRUE : VOX_FALSE;
}

// Returns -1 for an in-memory record and for NULL. Callers that cast the result to unsigned must
// have tested the form first.
int32_t VOXCdrTypeCode_get_stream_length(const VOXCdrTypeCode *tc)
{
    if (!isSerialized(tc)) {
        return -1;
    }
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const uint8_t *>(tc) + 4, 4);
    return static_cast<int32_t>(length);
}

VOXBoolean VOXCdrTypeCode_get_kindFunc(const VOXCdrTypeCode *tc, uint32_t *kind)
{
    TypeInfo info;
    if (kind == nullptr || !readType(tc, &info)) {
        return VOX_FALSE;
    }
    *kind = info.kind;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_is_indexed(const VOXCdrTypeCode *tc, VOXBoolean *indexed)
{
    if (tc == nullptr || indexed == nullptr) {
        return VOX_FALSE;
    }
    // A serialized TypeCode never carries a member index.
    *indexed = !isSerialized(tc) && (tc->_kind & VOX_CDR_TYPECODE_FLAG_INDEXED) != 0;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_get_extensibility_kind(const VOXCdrTypeCode *tc, int32_t *kind)
{
    if (tc == nullptr || kind == nullptr) {
        return VOX_FALSE;
    }
    // Works on both forms, as the first word is common to them. The final flag wins when both
    // flags are set; the results are 0 for final, 1 for neither and 2 for mutable.
    uint32_t word = firstWord(tc);
    *kind = (word & VOX_CDR_TYPECODE_FLAG_FINAL) != 0 ? 0 : ((word & VOX_CDR_TYPECODE_FLAG_MUTABLE) != 0 ? 2 : 1);
    return VOX_TRUE;
}

const char *VOXCdrTypeCode_get_name(const VOXCdrTypeCode *tc)
{
    TypeInfo info;
    // The text belongs to the type code and is valid no longer than it is. NULL can mean a kind
    // without a name, an absent name or an unreadable type.
    return readType(tc, &info) && isNamed(info.kind) ? info.name : nullptr;
}

VOXBoolean VOXCdrTypeCode_get_type_modifier(const VOXCdrTypeCode *tc, int16_t *modifier)
{
    TypeInfo info;
    if (modifier == nullptr || !readType(tc, &info) || !hasBase(info.kind)) {
        return VOX_FALSE;
    }
    *modifier = info.typeModifier;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_is_alias_pointer(const VOXCdrTypeCode *tc, VOXBoolean *isPointer)
{
    TypeInfo info;
    if (isPointer == nullptr || !readType(tc, &info) || info.kind != VOX_CDR_TK_ALIAS) {
        return VOX_FALSE;
    }
    *isPointer = info.aliasPointer != 0;
    return VOX_TRUE;
}

VOXCdrTypeCode *VOXCdrTypeCode_get_discriminator_type(const VOXCdrTypeCode *tc)
{
    TypeInfo info;
    return readType(tc, &info) && info.kind == VOX_CDR_TK_UNION ? mutableTc(info.content) : nullptr;
}

VOXBoolean VOXCdrTypeCode_get_default_index(const VOXCdrTypeCode *tc, int32_t *index)
{
    TypeInfo info;
    if (index == nullptr || !readType(tc, &info) || info.kind != VOX_CDR_TK_UNION) {
        return VOX_FALSE;
    }
    *index = info.defaultIndex;
    return VOX_TRUE;
}

// For arrays of two or more dimensions use VOXCdrTypeCode_get_array_dimension, since this value
// does not describe them.
VOXBoolean VOXCdrTypeCode_get_length(const VOXCdrTypeCode *tc, uint32_t *length)
{
    TypeInfo info;
    if (length == nullptr || !readType(tc, &info) ||
        !(hasBound(info.kind) || info.kind == VOX_CDR_TK_SEQUENCE || info.kind == VOX_CDR_TK_ARRAY)) {
        return VOX_FALSE;
    }
    *length = info.length;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_get_array_dimension_count(const VOXCdrTypeCode *tc, uint32_t *count)
{
    TypeInfo info;
    if (count == nullptr || !readType(tc, &info) || info.kind != VOX_CDR_TK_ARRAY) {
        return VOX_FALSE;
    }
    *count = info.dimensionCount;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_get_array_dimension(const VOXCdrTypeCode *tc, uint32_t index, uint32_t *dimension)
{
    TypeInfo info;
    if (dimension == nullptr || !readType(tc, &info) || info.kind != VOX_CDR_TK_ARRAY) {
        return VOX_FALSE;
    }
    // A one-dimensional array keeps its size in `length` and accepts index 0 only. A 2 by 3 array
    // answers 2 for index 0 and 3 for index 1.
    if (info.dimensionCount < 2) {
        if (index != 0) {
            return VOX_FALSE;
        }
        *dimension = info.length;
    } else {
        if (index >= info.dimensionCount) {
            return VOX_FALSE;
        }
        std::memcpy(dimension, &info.dimensions[index], sizeof *dimension);
    }
    return VOX_TRUE;
}

uint32_t VOXXCdrTypeCode_getArrayElementCount(const VOXCdrTypeCode *tc)
{
    uint32_t count = 0;
    if (!VOXCdrTypeCode_get_array_dimension_count(tc, &count)) {
        return 0;
    }
    // Counted in 64 bits: a product that does not fit 32 bits is no count at all (0), which
    // every caller refuses, rather than the count modulo 2^32.
    uint64_t product = 1;
    // A count of 0 still has one stored dimension, so the loop runs once.
    uint32_t n = count < 1 ? 1 : count;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t d = 0;
        if (!VOXCdrTypeCode_get_array_dimension(tc, i, &d)) {
            return 0;
        }
        // The product is at most UINT32_MAX before each step, so multiplying by a 32-bit dimension
        // cannot overflow 64 bits. 65536 by 65536 gives 2^32, which is one too many and yields 0.
        product *= d;
        if (product > UINT32_MAX) {
            return 0;
        }
    }
    return static_cast<uint32_t>(product);
}

VOXCdrTypeCode *VOXCdrTypeCode_get_content_type(const VOXCdrTypeCode *tc)
{
    TypeInfo info;
    if (!readType(tc, &info) || (info.kind != VOX_CDR_TK_SEQUENCE && info.kind != VOX_CDR_TK_ARRAY &&
                                 info.kind != VOX_CDR_TK_ALIAS)) {
        return nullptr;
    }
    return mutableTc(info.content);
}

VOXCdrTypeCode *VOXCdrTypeCode_get_concrete_base_type(const VOXCdrTypeCode *tc)
{
    TypeInfo info;
    if (!readType(tc, &info) || !hasBase(info.kind)) {
        return nullptr;
    }
    // Tells two cases apart: the shared null type code means that the type has no base, while NULL
    // means that it is of another kind or unreadable. The shared object must not be freed or
    // changed.
    return info.content != nullptr ? mutableTc(info.content) : &VOXCdrTypeCode_g_tcNull;
}

VOXXCdrTypeCodeAnnotations *VOXCdrTypeCode_get_annotations(const VOXCdrTypeCode *tc)
{
    // A block holds its annotations encoded, so there is no record to point at.
    // VOXCdrTypeCode_copyAnnotations decodes them into another type.
    if (tc == nullptr || isSerialized(tc)) {
        return nullptr;
    }
    return &mutableTc(tc)->_annotations;
}

// The pointer leads into the member record itself, so writing through it changes the type.
VOXXCdrTypeCodeAnnotations *VOXCdrTypeCode_get_memberAnnotations(const VOXCdrTypeCode *tc, uint32_t index)
{
    if (tc == nullptr || isSerialized(tc) || !hasMembers(kindOf(tc->_kind)) || index >= tc->_memberCount ||
        tc->_members == nullptr) {
        return nullptr;
    }
    return &tc->_members[index]._annotations;
}

/* ---- Member accessors ----------------------------------------------------------------------- */

VOXBoolean VOXCdrTypeCode_get_member_countFunc(const VOXCdrTypeCode *tc, uint32_t *count)
{
    TypeInfo info;
    if (count == nullptr || !readType(tc, &info) || !hasMembers(info.kind)) {
        return VOX_FALSE;
    }
    *count = info.memberCount;
    return VOX_TRUE;
}

uint32_t VOXCdrTypeCode_get_member_count(const VOXCdrTypeCode *tc)
{
    uint32_t count = 0;
    // Also 0 when the count cannot be read; VOXCdrTypeCode_get_member_countFunc tells an empty
    // type from a failure.
    return VOXCdrTypeCode_get_member_countFunc(tc, &count) ? count : 0;
}

const char *VOXCdrTypeCode_get_member_nameFunc(const VOXCdrTypeCode *tc, uint32_t index)
{
    MemberInfo m;
    return readMember(tc, index, &m) ? m.name : nullptr;
}

VOXCdrTypeCodeMember *VOXCdrTypeCode_get_member(const VOXCdrTypeCode *tc, uint32_t index)
{
    MemberInfo m;
    // Member records exist in the in-memory form only, so a serialized type gives NULL even for a
    // valid index. The other accessors work on both forms.
    if (isSerialized(tc) || !readMember(tc, index, &m)) {
        return nullptr;
    }
    return const_cast<VOXCdrTypeCodeMember *>(m.record);
}

VOXCdrTypeCode *VOXCdrTypeCode_get_member_typeFunc(const VOXCdrTypeCode *tc, uint32_t index)
{
    MemberInfo m;
    return readMember(tc, index, &m) ? mutableTc(m.first.type) : nullptr;
}

// The count is passed on as stored and may be 0 or 1; representation 0 can be read in either case.
VOXBoolean VOXCdrTypeCode_get_representation_count(const VOXCdrTypeCode *tc, uint32_t index, uint16_t *count)
{
    MemberInfo m;
    if (count == nullptr || !readMember(tc, index, &m)) {
        return VOX_FALSE;
    }
    *count = m.repCount;
    return VOX_TRUE;
}

// EXPR is evaluated with `r` in scope, after the member and its representation have been read. On
// failure `out` is not written.
#define VOX_CDR_REP_ACCESSOR(NAME, T, EXPR) \
    VOXBoolean NAME(const VOXCdrTypeCode *tc, uint32_t index, uint32_t rep, T *out) \
    { \
        MemberInfo m; \
        RepInfo r; \
        if (out == nullptr || !readMember(tc, index, &m) || !readRep(tc, m, rep, &r)) { \
            return VOX_FALSE; \
        } \
        *out = (EXPR); \
        return VOX_TRUE; \
    }

VOX_CDR_REP_ACCESSOR(VOXCdrTypeCode_get_representation_id, int32_t, r.id)
VOX_CDR_REP_ACCESSOR(VOXCdrTypeCode_is_representation_pointer, VOXBoolean, r.pointer != 0)
VOX_CDR_REP_ACCESSOR(VOXCdrTypeCode_is_representation_bitfield, VOXBoolean, r.bits != -1)
VOX_CDR_REP_ACCESSOR(VOXCdrTypeCode_get_representation_bitfield_bits, int16_t, r.bits)
#undef VOX_CDR_REP_ACCESSOR

VOXCdrTypeCode *VOXCdrTypeCode_get_representation_type(const VOXCdrTypeCode *tc, uint32_t index, uint32_t rep)
{
    MemberInfo m;
    RepInfo r;
    if (!readMember(tc, index, &m) || !readRep(tc, m, rep, &r)) {
        return nullptr;
    }
    return mutableTc(r.type);
}

// As above, with EXPR seeing the member view `m`. For a member with several representations these
// accessors report its own fields, not an entry of the list.
#define VOX_CDR_MEMBER_ACCESSOR(NAME, T, EXPR) \
    VOXBoolean NAME(const VOXCdrTypeCode *tc, uint32_t index, T *out) \
    { \
        MemberInfo m; \
        if (out == nullptr || !readMember(tc, index, &m)) { \
            return VOX_FALSE; \
        } \
        *out = (EXPR); \
        return VOX_TRUE; \
    }

VOX_CDR_MEMBER_ACCESSOR(VOXCdrTypeCode_is_member_pointer, VOXBoolean, m.first.pointer != 0)
VOX_CDR_MEMBER_ACCESSOR(VOXCdrTypeCode_is_member_bitfield, VOXBoolean, m.first.bits != -1)
VOX_CDR_MEMBER_ACCESSOR(VOXCdrTypeCode_get_member_bitfield_bits, int16_t, m.first.bits)
VOX_CDR_MEMBER_ACCESSOR(VOXCdrTypeCode_is_member_key, VOXBoolean, m.flags == VOX_CDR_MEMBER_FLAG_KEY)
VOX_CDR_MEMBER_ACCESSOR(VOXCdrTypeCode_get_member_flags, uint8_t, m.flags)
VOX_CDR_MEMBER_ACCESSOR(VOXCdrTypeCode_get_member_label_count, uint32_t, m.labelCount)
#undef VOX_CDR_MEMBER_ACCESSOR

VOXBoolean VOXCdrTypeCode_is_member_required(const VOXCdrTypeCode *tc, uint32_t index, VOXBoolean *isRequired)
{
    // Flags are compared as a whole value and not bit by bit, so a member flagged as key is not
    // reported as required. In a union no member is, since at most one is selected at a time.
    MemberInfo m;
    uint32_t kind = 0;
    if (isRequired == nullptr || !VOXCdrTypeCode_get_kindFunc(tc, &kind) || !readMember(tc, index, &m)) {
        return VOX_FALSE;
    }
    *isRequired = kind != VOX_CDR_TK_UNION && m.flags == VOX_CDR_MEMBER_FLAG_REQUIRED;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_get_member_visibility(const VOXCdrTypeCode *tc, uint32_t index, int16_t *visibility)
{
    MemberInfo m;
    uint32_t kind = 0;
    if (visibility == nullptr || !VOXCdrTypeCode_get_kindFunc(tc, &kind) || !hasBase(kind) ||
        !readMember(tc, index, &m)) {
        return VOX_FALSE;
    }
    *visibility = m.visibility;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_get_member_ordinal(const VOXCdrTypeCode *tc, uint32_t index, int32_t *ordinal)
{
    MemberInfo m;
    uint32_t kind = 0;
    if (ordinal == nullptr || !VOXCdrTypeCode_get_kindFunc(tc, &kind) || kind != VOX_CDR_TK_ENUM ||
        !readMember(tc, index, &m)) {
        return VOX_FALSE;
    }
    *ordinal = m.ordinal;
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_get_member_label(const VOXCdrTypeCode *tc, uint32_t index, uint32_t labelIndex,
                                           int32_t *label)
{
    MemberInfo m;
    // With no labels each index fails, although a block carries one unused label value in that
    // case.
    if (label == nullptr || !readMember(tc, index, &m) || labelIndex >= m.labelCount) {
        return VOX_FALSE;
    }
    if (m.labelCount < 2) {
        *label = m.label;
    } else {
        std::memcpy(label, &m.labels[labelIndex], sizeof *label);
    }
    return VOX_TRUE;
}

// The return value says whether the search could be made, and `index` what it found; -1 with TRUE
// means no match. With labels 1 and 2 on member 0 and 5 on member 1, the label 5 gives 1 and 9
// gives -1. The first match wins when a label occurs twice.
VOXBoolean VOXCdrTypeCode_find_member_by_label(const VOXCdrTypeCode *tc, int32_t *index, int32_t label)
{
    TypeInfo info;
    if (index == nullptr || !readType(tc, &info) || (info.kind != VOX_CDR_TK_UNION && info.kind != VOX_CDR_TK_ENUM)) {
        return VOX_FALSE;
    }
    *index = -1;
    for (uint32_t i = 0; i < info.memberCount; ++i) {
        MemberInfo m;
        if (!readMember(tc, i, &m)) {
            return VOX_FALSE;
        }
        // Enum members have no case labels, so the ordinal plays that part.
        if (info.kind == VOX_CDR_TK_ENUM) {
            if (m.ordinal == label) {
                *index = static_cast<int32_t>(i);
                return VOX_TRUE;
            }
            continue;
        }
        for (uint32_t l = 0; l < m.labelCount; ++l) {
            int32_t value = 0;
            if (m.labelCount < 2) {
                value = m.label;
            } else {
                std::memcpy(&value, &m.labels[l], sizeof value);
            }
            if (value == label) {
                *index = static_cast<int32_t>(i);
                return VOX_TRUE;
            }
        }
    }
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_is_keyed(const VOXCdrTypeCode *tc, VOXBoolean *keyed)
{
    if (keyed == nullptr) {
        return VOX_FALSE;
    }
    *keyed = VOX_FALSE;
    // Follow aliases and bases iteratively; the bound keeps a damaged chain from looping.
    for (int step = 0; tc != nullptr && step < kMaxDepth; ++step) {
        TypeInfo info;
        if (!readType(tc, &info)) {
            return VOX_FALSE;
        }
        if (info.kind == VOX_CDR_TK_ALIAS) {
            tc = info.content;
            continue;
        }
        // Kinds without a base cannot hold keys here, which is an answer and not an error.
        if (!hasBase(info.kind)) {
            return VOX_TRUE;
        }
        for (uint32_t i = 0; i < info.memberCount; ++i) {
            MemberInfo m;
            if (!readMember(tc, i, &m)) {
                return VOX_FALSE;
            }
            if (m.flags == VOX_CDR_MEMBER_FLAG_KEY) {
                *keyed = VOX_TRUE;
                return VOX_TRUE;
            }
        }
        // No key among the type's own members: go on with its base, whose keys count as well. A
        // missing base ends the loop.
        tc = info.content;
    }
    return VOX_TRUE;
}

VOXBoolean VOXCdrTypeCode_isResourceVisited(const VOXCdrTypeCode *tc, const VOXCdrTypeCodeNode *node,
                                            VOXCdrTypeCode **result)
{
    for (; node != nullptr; node = node->previous) {
        // Matches by address, and a node without a source is passed over, so a NULL `tc` is never
        // found. The caller gets the result recorded for the nearest match.
        if (node->source != nullptr && node->source == tc) {
            if (result != nullptr) {
                *result = node->result;
            }
            return VOX_TRUE;
        }
    }
    return VOX_FALSE;
}

/* ---- Serialized form ------------------------------------------------------------------------ */

uint32_t VOXCdrTypeCode_get_serialized_size(uint32_t start, const VOXCdrTypeCode *tc)
{
    if (tc == nullptr) {
        return 0;
    }
    if (isSerialized(tc)) {
        uint32_t pad = (4 - start % 4) % 4;
        return pad + static_cast<uint32_t>(VOXCdrTypeCode_get_stream_length(tc));
    }
    return encodedSize(tc, start);
}

VOXCdrTypeCode *VOXCdrTypeCode_create_stream(uint32_t length)
{
    // The upper limit keeps the length representable as int32_t, as
    // VOXCdrTypeCode_get_stream_length returns it.
    if (length < kBlockHeader || length > 0x7FFFFFFFu) {
        return nullptr;
    }
    uint8_t *block = nullptr;
    if (!VOXOsapiHeap_allocateArray(&block, length, uint8_t)) {
        return nullptr;
    }
    return reinterpret_cast<VOXCdrTypeCode *>(block);
}

VOXBoolean VOXCdrTypeCode_initialize_stream(void *buffer, uint32_t length)
{
    if (buffer == nullptr || length < kBlockHeader || (reinterpret_cast<uintptr_t>(buffer) % 4) != 0) {
        return VOX_FALSE;
    }
    // A zeroed buffer lacks the serialized flag, so it does not count as a block until one has
    // been copied into it.
    std::memset(buffer, 0, length);
    return VOX_TRUE;
}

// The destination must offer room for the whole block, and its size is not passed in. For a source
// in memory VOXCdrTypeCode_get_serialized_size with start 0 gives the bytes needed.
VOXBoolean VOXCdrTypeCode_copy_stream(VOXCdrTypeCode *destination, const VOXCdrTypeCode *source)
{
    if (destination == nullptr || source == nullptr) {
        return VOX_FALSE;
    }
    if (isSerialized(source)) {
        // memmove allows source and destination to overlap.
        std::memmove(destination, source, static_cast<uint32_t>(VOXCdrTypeCode_get_stream_length(source)));
        return VOX_TRUE;
    }
    uint32_t size = encodedSize(source, 0);
    if (size == 0) {
        return VOX_FALSE;
    }
    Writer w(reinterpret_cast<uint8_t *>(destination), size, 0, false);
    return writeType(w, source, nullptr, 0) ? VOX_TRUE : VOX_FALSE;
}

VOXCdrTypeCode *VOXCdrTypeCode_create_serialized(const VOXCdrTypeCode *tc)
{
    uint32_t size = isSerialized(tc) ? static_cast<uint32_t>(VOXCdrTypeCode_get_stream_length(tc)) : encodedSize(tc, 0);
    // The test for NULL can wait until here, because both size helpers accept NULL and give no
    // size for it.
    if (tc == nullptr || size == 0) {
        return nullptr;
    }
    VOXCdrTypeCode *block = VOXCdrTypeCode_create_stream(size);
    if (block == nullptr) {
        return nullptr;
    }
    if (!VOXCdrTypeCode_copy_stream(block, tc)) {
        VOXCdrTypeCode_delete_stream(block);
        return nullptr;
    }
    // The caller owns the block and gives it back through VOXCdrTypeCode_delete_stream.
    return block;
}

void VOXCdrTypeCode_delete_stream(VOXCdrTypeCode *tc)
{
    // An in-memory record is left alone, because its memory is not one array from this heap call.
    if (isSerialized(tc)) {
        VOXOsapiHeap_freeArray(tc);
    }
}

VOXBoolean VOXCdrTypeCode_serialize(const VOXCdrTypeCode *tc, VOXCdrStream *stream, uint32_t *length)
{
    if (tc == nullptr || stream == nullptr || !VOXCdrStream_align(stream, 4)) {
        return VOX_FALSE;
    }
    uint32_t size = isSerialized(tc) ? static_cast<uint32_t>(VOXCdrTypeCode_get_stream_length(tc)) : encodedSize(tc, 0);
    // The whole size is checked against the stream before the first byte is written.
    if (size == 0 || size > VOXCdrStream_getRemainder(stream)) {
        return VOX_FALSE;
    }
    // A serialized type goes through the writer too, since the stream may want the other byte
    // order. Positions count from the block and not from the stream.
    Writer w(reinterpret_cast<uint8_t *>(stream->_currentPosition), size, 0, stream->_needByteSwap != 0);
    if (!writeType(w, tc, nullptr, 0) || w.pos() != size) {
        return VOX_FALSE;
    }
    // The stream moves on only after a complete write, and `length` is set only then.
    stream->_currentPosition += size;
    if (length != nullptr) {
        *length = size;
    }
    return VOX_TRUE;
}

VOXCdrTypeCode *VOXCdrTypeCode_deserialize(VOXCdrStream *stream)
{
    if (stream == nullptr || !VOXCdrStream_align(stream, 4) || VOXCdrStream_getRemainder(stream) < kBlockHeader) {
        return nullptr;
    }
    uint32_t length = 0;
    // Reads the length field in place, before the block is checked, because the allocation depends
    // on it. It is still in the stream's byte order.
    std::memcpy(&length, stream->_currentPosition + 4, 4);
    if (stream->_needByteSwap) {
        length = __builtin_bswap32(length);
    }
    // The block length is checked against the bytes present before anything is allocated.
    if (length < kBlockHeader || length > VOXCdrStream_getRemainder(stream)) {
        return nullptr;
    }
    VOXCdrTypeCode *block = VOXCdrTypeCode_create_stream(length);
    if (block == nullptr) {
        return nullptr;
    }
    // normalizeBlock rewrites in place, so it works on a copy and the bytes of the stream stay as
    // received.
    std::memcpy(block, stream->_currentPosition, length);
    if (!normalizeBlock(reinterpret_cast<uint8_t *>(block), length, stream->_needByteSwap != 0, 0)) {
        // Freed directly: VOXCdrTypeCode_delete_stream looks for the serialized flag, which a
        // refused block may lack or hold in the wrong byte order.
        VOXOsapiHeap_freeArray(block);
        return nullptr;
    }
    // Done on success only, so a refused block is not consumed.
    stream->_currentPosition += length;
    return block;
}

VOXBoolean VOXCdrTypeCode_equal(const VOXCdrTypeCode *left, const VOXCdrTypeCode *right, VOXBoolean *equal)
{
    // FALSE means that the comparison could not be made and `equal` was not set; two types that
    // differ return TRUE with `equal` false.
    if (left == nullptr || right == nullptr || equal == nullptr) {
        return VOX_FALSE;
    }
    if (left == right) {
        *equal = VOX_TRUE;
        return VOX_TRUE;
    }
    // Both are compared through their canonical encodings: the serialized form, with references
    // back to an enclosing type (recursive types, which have no serialized form) written as their
    // distance up the path, so that a recursive type equals its copies.
    uint32_t la = 0;
    uint32_t lb = 0;
    uint8_t *a = comparisonEncoding(left, &la);
    // The second encoding is skipped when the first has failed.
    uint8_t *b = a != nullptr ? comparisonEncoding(right, &lb) : nullptr;
    VOXBoolean ok = VOX_FALSE;
    if (a != nullptr && b != nullptr) {
        *equal = la == lb && std::memcmp(a, b, la) == 0;
        ok = VOX_TRUE;
    }
    VOXOsapiHeap_freeArray(a);
    VOXOsapiHeap_freeArray(b);
    return ok;
}

/* ---- Member records ------------------------------------------------------------------------- */

const char *VOXCdrTypeCodeMember_get_name(const VOXCdrTypeCodeMember *member)
{
    return member != nullptr ? member->_name : nullptr;
}

VOXCdrTypeCode *VOXCdrTypeCodeMember_get_type(const VOXCdrTypeCodeMember *member)
{
    return member != nullptr ? member->_typeCode : nullptr;
}

VOXBoolean VOXCdrTypeCodeMember_get_id(const VOXCdrTypeCodeMember *member, uint32_t rep, int32_t *id)
{
    if (member == nullptr || id == nullptr) {
        return VOX_FALSE;
    }
    // Same rule as readRep: from two representations on, the list decides. Below that, index 0
    // stands for the member's own id and other indices fail.
    if (member->_representationCount >= 2 && member->_representations != nullptr) {
        if (rep >= member->_representationCount) {
            return VOX_FALSE;
        }
        *id = member->_representations[rep]._id;
        return VOX_TRUE;
    }
    if (rep != 0) {
        return VOX_FALSE;
    }
    *id = member->_id;
    return VOX_TRUE;
}

// These work on a record directly, so they serve the in-memory form; serialized members are read
// by index through the type.
#define VOX_CDR_MEMBER_RECORD_FLAG(NAME, EXPR) \
    VOXBoolean NAME(const VOXCdrTypeCodeMember *member, VOXBoolean *value) \
    { \
        if (member == nullptr || value == nullptr) { \
            return VOX_FALSE; \
        } \
        *value = (EXPR) ? VOX_TRUE : VOX_FALSE; \
        return VOX_TRUE; \
    }

VOX_CDR_MEMBER_RECORD_FLAG(VOXCdrTypeCodeMember_is_required, member->_memberFlags == VOX_CDR_MEMBER_FLAG_REQUIRED)
VOX_CDR_MEMBER_RECORD_FLAG(VOXCdrTypeCodeMember_is_key, member->_memberFlags == VOX_CDR_MEMBER_FLAG_KEY)
VOX_CDR_MEMBER_RECORD_FLAG(VOXCdrTypeCodeMember_is_pointer, member->_isPointer != 0)
VOX_CDR_MEMBER_RECORD_FLAG(VOXCdrTypeCodeMember_is_bitfield, member->_bits != -1)
#undef VOX_CDR_MEMBER_RECORD_FLAG

VOXBoolean VOXCdrTypeCodeMember_initializeAnnotations(VOXCdrTypeCodeMember *member)
{
    // The record's annotations were initialized with it; nothing is derived from the type.
    return member != nullptr ? VOX_TRUE : VOX_FALSE;
}

// With `copy` false and two or more labels the member takes the caller's array over and a later
// call frees it, so it must come from the heap's array allocator. Below two labels no array is
// kept and the caller still owns his.
VOXBoolean VOXCdrTypeCodeMember_set_labels(VOXCdrTypeCodeMember *member, const int32_t *labels, uint32_t count,
                                           VOXBoolean copy)
{
    if (member == nullptr || (labels == nullptr && count > 0)) {
        return VOX_FALSE;
    }
    int32_t *array = nullptr;
    // The new array is allocated before the old one is freed, so a failure leaves the member
    // unchanged.
    if (count >= 2) {
        if (copy) {
            if (!VOXOsapiHeap_allocateArray(&array, count, int32_t)) {
                return VOX_FALSE;
            }
            std::memcpy(array, labels, static_cast<size_t>(count) * sizeof(int32_t));
        } else {
            array = const_cast<int32_t *>(labels);
        }
    }
    VOXOsapiHeap_freeArray(member->_labels);
    member->_labels = array;
    member->_labelCount = count;
    // A single label lives in the record itself: for a count of 1 the array stays NULL, which is
    // the form readMember expects.
    member->_label = count == 1 ? labels[0] : 0;
    return VOX_TRUE;
}

}  // extern "C"
