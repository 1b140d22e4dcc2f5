/* The SQL filter's sample handlers per kind: initialize (prepare a value's memory in the image),
 * deserialize (read a value from a version 1 CDR stream into the image: plain CDR for final and
 * appendable types, parameter lists for mutable types and optional members) and free. With the
 * legacy implementation switched on they fill the image instead of the core's interpreter, in the
 * same layout, so a compiled filter gives the same answer whichever reader ran.
 *
 * Every handler works on the value whose slot is at base + offset; with is_reference the slot
 * holds the address of the value's own block (taken when it is still NULL). Blocks come from the
 * type support's arena, reset as a whole before every sample, so free only empties reference
 * slots. Lengths read from the data are checked against the bytes left before anything is taken,
 * the arena bounds what one sample takes, and nesting is bounded. */
#include <algorithm>
#include <cstring>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_sequence.h"
#include "sqlfilter/sqlfilter_typesupport.h"
#include "typecode/typecode_discriminator.h"

using Plugin = DDS_SqlTypeSupportDynamicTypePlugin;
using Member = DDS_SqlTypeSupportDynamicTypePluginMember;
using Cursor = DDS_SqlTypePluginParameterCursor;

namespace {

// The handlers cast image bytes straight to struct DDS_Sequence, so the layout planned for the
// image and the real structure must agree on this size. A change in the structure stops the build
// here instead of shifting every field behind a sequence.
constexpr uint32_t kSequenceRecordSize = 56;
static_assert(sizeof(struct DDS_Sequence) == kSequenceRecordSize, "sequence record");
// The cursor carries the stream's parameter state as plain storage, and gotoNextMember, the
// mutable readers and the optional member code reinterpret it. The sizes have to match or those
// casts would reach outside the field.
static_assert(sizeof(((Cursor *) nullptr)->state) == sizeof(VOXCdrStreamParameterState), "parameter state");

// One shared empty text that primitiveDefault stores by address in narrow string slots, so an
// unset string costs no arena memory. Nothing may be written through such a slot.
const char kEmptyText[1] = {0};

// A plug-in without a buffer manager gets NULL, which callers handle in the same way as a request
// that could not be met.
void *take(const Plugin *p, uint64_t size, uint32_t alignment)
{
    return p->buffer_manager != nullptr ? p->buffer_manager->take(size, alignment) : nullptr;
}

/* The value's address: the slot itself, or the block the slot refers to (taken, zeroed, when the
 * slot is still empty and `allocate` is set; NULL otherwise). */
char *valueAt(const Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, bool allocate)
{
    // An inline value needs no memory of its own, so this path cannot fail and `allocate` has no
    // effect on it.
    char *slot = base + offset;
    if (!isReference) return slot;
    // The slot is a raw char address inside the image, so the pointer is copied with memcpy in
    // both directions rather than read through a cast, which would assume alignment and type.
    char *block = nullptr;
    std::memcpy(&block, slot, sizeof block);
    // A block that is already there is reused. Initialize followed by deserialize on the same slot
    // therefore works on one block, and the defaults written in between survive.
    if (block == nullptr && allocate) {
        // A plug-in of size 0 still asks for one byte, so a present value gets a block address and
        // cannot be mistaken for an absent one.
        block = static_cast<char *>(take(p, std::max<DDS_UnsignedLong>(p->size, 1), 8));
        std::memcpy(slot, &block, sizeof block);
    }
    return block;
}

// Inline values keep their bytes. A reference slot has to be emptied, because valueAt would
// otherwise reuse the old address after the arena has been reset and hand out memory that now
// belongs to another value.
void clearReference(char *base, DDS_UnsignedLong offset, DDS_Boolean isReference)
{
    if (isReference) {
        char *none = nullptr;
        std::memcpy(base + offset, &none, sizeof none);
    }
}

// Besides naming the stream's type, the result decides whether a kind can be skipped or copied as
// a plain primitive. Strings, aliases and constructed kinds give -1.
int cdrKindOf(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_SHORT: return VOX_CDR_SHORT_TYPE;
    case DDS_TK_LONG: return VOX_CDR_LONG_TYPE;
    case DDS_TK_USHORT: return VOX_CDR_UNSIGNED_SHORT_TYPE;
    case DDS_TK_ULONG: return VOX_CDR_UNSIGNED_LONG_TYPE;
    case DDS_TK_FLOAT: return VOX_CDR_FLOAT_TYPE;
    case DDS_TK_DOUBLE: return VOX_CDR_DOUBLE_TYPE;
    case DDS_TK_BOOLEAN: return VOX_CDR_BOOLEAN_TYPE;
    case DDS_TK_CHAR: return VOX_CDR_CHAR_TYPE;
    case DDS_TK_OCTET: return VOX_CDR_OCTET_TYPE;
    case DDS_TK_ENUM: return VOX_CDR_ENUM_TYPE;
    case DDS_TK_LONGLONG: return VOX_CDR_LONG_LONG_TYPE;
    case DDS_TK_ULONGLONG: return VOX_CDR_UNSIGNED_LONG_LONG_TYPE;
    case DDS_TK_LONGDOUBLE: return VOX_CDR_LONG_DOUBLE_TYPE;
    case DDS_TK_WCHAR: return VOX_CDR_WCHAR_TYPE;
    default: return -1;
    }
}

/* A plug-in of a primitive kind (not a string): its CDR kind, else -1. */
int primitiveElement(const Plugin *p)
{
    // Aliases are not followed: an alias of a long gives -1, so a sequence of such aliases takes
    // the element by element path even when it is skipped.
    return p != nullptr ? cdrKindOf(p->kind) : -1;
}

/* The 32-bit length ahead (strings, sequences) without consuming it; it must fit in what is left. */
bool peekLength(VOXCdrStream *stream, uint32_t &length)
{
    // The whole stream structure is saved and put back, because the stream's own string and
    // sequence readers expect to read the length themselves. Position and alignment are thus as if
    // nothing had been read.
    const VOXCdrStream saved = *stream;
    const bool ok = VOXCdrStream_deserializeUnsignedLong(stream, &length) != 0;
    // Taken after the length has been consumed, so the four length bytes do not count as available
    // data.
    const uint32_t left = ok ? VOXCdrStream_getRemainder(stream) : 0;
    *stream = saved;
    // For a sequence the length counts elements but is compared with bytes: a count of 10 with 8
    // bytes left is refused whatever the element type. This limits the memory a false length can
    // ask for before any element is read.
    return ok && length <= left;
}

/* ---- Primitives ----------------------------------------------------------------------------------- */

DDS_Boolean initializePrimitive(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    // An inline primitive has nothing to prepare. Its default value is written later by
    // DDS_SqlTypeSupport_initialize_sample; only a reference needs its block now.
    if (!isReference) return DDS_BOOLEAN_TRUE;
    return valueAt(p, base, offset, isReference, true) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The skip flag is ignored: a primitive is read into its slot in either case, which also moves the
// stream past it. The kind in the plug-in, not the handler, selects the CDR type, so one function
// serves all primitives.
DDS_Boolean deserializePrimitive(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                                 DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, true);
    const int cdrKind = cdrKindOf(p->kind);
    if (at == nullptr || cdrKind < 0) return DDS_BOOLEAN_FALSE;
    if (p->kind == DDS_TK_LONGDOUBLE) {
        // A long double goes through a local 16-byte buffer, so the image slot changes only once
        // the read has succeeded.
        uint8_t v[16] = {0};
        if (!VOXCdrStream_deserializeLongDouble(stream, v)) return DDS_BOOLEAN_FALSE;
        std::memcpy(at, v, sizeof v);
        return DDS_BOOLEAN_TRUE;
    }
    // A single value is read as an array of one, which lets the stream do alignment and byte order
    // according to the CDR kind.
    return VOXCdrStream_deserializePrimitiveArray(stream, at, 1, cdrKind) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void freePrimitive(Plugin *, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    clearReference(base, offset, isReference);
}

/* ---- Strings -------------------------------------------------------------------------------------- */

DDS_Boolean initializeString(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    // A skipped string's slot is left untouched, matching deserializeString and
    // deserializeWstring, which then pass over the data without writing the slot.
    if (skip) return DDS_BOOLEAN_TRUE;
    // The value of a string is itself a pointer to text. With is_reference there are two levels:
    // the slot leads to a block, and the block holds the text pointer.
    char *slot = valueAt(p, base, offset, isReference, true);
    if (slot == nullptr) return DDS_BOOLEAN_FALSE;
    // A wide string gets a real two-byte buffer because primitiveDefault clears the text in place
    // and passes over a NULL pointer.
    if (p->kind == DDS_TK_WSTRING) {
        /* An empty text: a received text gets a buffer of its own size. */
        auto *text = static_cast<uint16_t *>(take(p, 2, 2));
        if (text == nullptr) return DDS_BOOLEAN_FALSE;
        std::memcpy(slot, &text, sizeof text);
    } else {
        // A narrow string starts as NULL and receives the address of the shared empty text when
        // initialize_sample runs.
        char *none = nullptr;
        std::memcpy(slot, &none, sizeof none);
    }
    return DDS_BOOLEAN_TRUE;
}

/* The maximum handed to the stream: what was received plus the terminator, never above the bound. */
uint32_t textMaximum(const Plugin *p, uint32_t received)
{
    // With 4 received and a bound of 10 the result is min(5, 11) = 5; with a bound of 2 it is
    // min(5, 3) = 3, so the stream is told the smaller size although the buffer was taken for what
    // arrived.
    uint32_t maximum = received + 1;
    // A bound of 0, or one of 0x7fffffff and above, means unbounded. That test also keeps bound +
    // 1 from overflowing.
    const DDS_UnsignedLong bound = p->u1.length;
    if (bound != 0 && bound < 0x7fffffffu) maximum = std::min<uint32_t>(maximum, bound + 1);
    return maximum;
}

DDS_Boolean deserializeString(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                              DDS_Boolean isReference, DDS_Boolean skip)
{
    uint32_t length = 0;
    // The length is checked before the skip test, so a skipped string whose length runs past the
    // data is refused just like one that is read.
    if (!peekLength(stream, length)) return DDS_BOOLEAN_FALSE;
    // A skipped text takes no arena memory, but is passed over with the same maximum as a read
    // one, so the bound applies equally to both.
    if (skip) return VOXCdrStream_skipString(stream, textMaximum(p, length)) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    char *slot = valueAt(p, base, offset, isReference, true);
    char *text = nullptr;
    // The buffer holds length + 1 bytes. The slot is written only after the read has succeeded, so
    // a failure leaves the earlier text pointer in place.
    if (slot == nullptr || !DDS_SqlTypeSupport_initializeStringBuffer(p, &text, length) ||
        !VOXCdrStream_deserializeString(stream, text, textMaximum(p, length))) {
        return DDS_BOOLEAN_FALSE;
    }
    // This is the last byte of the buffer: a length of 4 gives 5 bytes and writes text[4]. The
    // text is terminated even when the received bytes do not end in a zero, and a length of 0
    // becomes an empty text.
    text[length] = '\0';
    std::memcpy(slot, &text, sizeof text);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean deserializeWstring(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                               DDS_Boolean isReference, DDS_Boolean skip)
{
    uint32_t octets = 0;
    if (!peekLength(stream, octets)) return DDS_BOOLEAN_FALSE;
    // The length ahead is taken as octets, while the maximum and the buffer are counted in 16-bit
    // units: 6 octets are 3 units and need a buffer of 4 units, or 8 bytes, with the terminator.
    const uint32_t units = octets / 2;
    if (skip) return VOXCdrStream_skipWstring(stream, textMaximum(p, units)) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    char *slot = valueAt(p, base, offset, isReference, true);
    /* Sized by what arrived, so a text of any bound fits. */
    auto *text = static_cast<uint16_t *>(take(p, (static_cast<uint64_t>(units) + 1) * 2, 2));
    // Both pointers are tested before the stream may write. As with narrow strings, the slot
    // receives the new text only at the end.
    if (slot == nullptr || text == nullptr || !VOXCdrStream_deserializeWstring(stream, text, textMaximum(p, units))) {
        return DDS_BOOLEAN_FALSE;
    }
    // Index `units` is the extra unit added when the buffer was taken, so the terminator never
    // overwrites received text.
    text[units] = 0;
    std::memcpy(slot, &text, sizeof text);
    return DDS_BOOLEAN_TRUE;
}

// The text belongs to the arena, so there is nothing to release. An inline slot keeps its text
// pointer; only a reference slot is emptied, and not even that for a skipped string, whose slot
// was never prepared.
void freeString(Plugin *, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    if (skip) return;
    clearReference(base, offset, isReference);
}

/* ---- Alias ---------------------------------------------------------------------------------------- */

DDS_Boolean initializeAlias(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    // An alias can involve two references: `isReference` concerns the alias's own slot, while
    // p->is_pointer says whether the content inside the alias's value is held by reference. The
    // content begins at offset 0 of the alias's value.
    char *at = valueAt(p, base, offset, isReference, true);
    Plugin *content = p->u1.contained_plugin;
    if (at == nullptr || content == nullptr) return DDS_BOOLEAN_FALSE;
    // The skip flag is handed on, since the content's handler decides what skipping means for its
    // kind.
    return content->initialize(content, at, 0, p->is_pointer, skip);
}

DDS_Boolean deserializeAlias(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                             DDS_Boolean isReference, DDS_Boolean skip)
{
    // Normally initializeAlias has already filled this slot, so the same block is found again;
    // asking for allocation covers a slot that is still empty.
    char *at = valueAt(p, base, offset, isReference, true);
    Plugin *content = p->u1.contained_plugin;
    if (at == nullptr || content == nullptr) return DDS_BOOLEAN_FALSE;
    return content->deserialize(content, stream, at, 0, p->is_pointer, skip);
}

void freeAlias(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    // Free must not take memory, so an alias whose reference was never filled gives NULL here and
    // has no content to visit.
    char *at = valueAt(p, base, offset, isReference, false);
    if (at != nullptr && p->u1.contained_plugin != nullptr) {
        // The content is emptied before the alias's own slot, because clearing that slot loses the
        // only way to reach it.
        p->u1.contained_plugin->free(p->u1.contained_plugin, at, 0, p->is_pointer, skip);
    }
    clearReference(base, offset, isReference);
}

/* ---- Array ---------------------------------------------------------------------------------------- */

/* An array's elements lie inline at the element's size (a reference-held array has its own block). */
DDS_Boolean initializeArray(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    Plugin *element = p->u1.contained_plugin;
    if (element == nullptr) return DDS_BOOLEAN_FALSE;
    // A skipped array of primitives is passed over as a whole by deserializeArray and never
    // touches its slot. Arrays of other kinds are prepared even when skipped, because their
    // elements are then still read into the image.
    if (skip && primitiveElement(element) >= 0) return DDS_BOOLEAN_TRUE;
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    // Elements are placed by element->size, so with a size of 16 element 3 starts at byte 48. Each
    // is inline within the array, hence no reference, and is prepared in full regardless of the
    // array's own skip flag.
    for (DDS_UnsignedLong i = 0; i < p->u2.element_count; ++i) {
        if (!element->initialize(element, at, i * element->size, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

using ElementParam = DDS_SqlTypeSupportElementParam;

// The stream calls this for each element with the `param` it was given, an ElementParam, and the
// element's address. The wrapper turns that call back into the plug-in's own deserialize handler.
VOXBoolean deserializeElement(void *param, void *element, VOXCdrStream *stream)
{
    return DDS_SqlTypeSupport_deserializeWrapper(param, element, stream);
}

DDS_Boolean deserializeArray(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                             DDS_Boolean isReference, DDS_Boolean skip)
{
    Plugin *element = p->u1.contained_plugin;
    if (element == nullptr) return DDS_BOOLEAN_FALSE;
    const int primitive = primitiveElement(element);
    // Only primitive elements can be passed over by count and type alone. Elements of any other
    // kind have to be read to learn where they end.
    if (skip && primitive >= 0) {
        return VOXCdrStream_skipPrimitiveArray(stream, p->u2.element_count, primitive) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
    }
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    // The stream already supplies each element's own address, so the offset is 0 and the element
    // is not a reference.
    ElementParam param{element, 0, DDS_BOOLEAN_FALSE};
    // Primitive elements take this route as well, one callback per element. The stride is the
    // image size of an element, which is unrelated to the space it takes in the stream.
    return VOXCdrStream_deserializeNonPrimitiveArray(stream, at, p->u2.element_count, element->size, &deserializeElement,
                                                     VOX_FALSE, &param)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

void freeArray(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    // Elements are visited without regard to the skip flag. For inline primitives that changes
    // nothing, while nested elements may hold reference slots of their own to empty.
    Plugin *element = p->u1.contained_plugin;
    char *at = valueAt(p, base, offset, isReference, false);
    if (element != nullptr && at != nullptr) {
        for (DDS_UnsignedLong i = 0; i < p->u2.element_count; ++i) {
            element->free(element, at, i * element->size, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        }
    }
    clearReference(base, offset, isReference);
}

/* ---- Sequence ------------------------------------------------------------------------------------- */

void emptySequence(void *record)
{
    auto *s = static_cast<struct DDS_Sequence *>(record);
    // Zeroing gives length 0, maximum 0 and no buffer. The magic number then marks the record as
    // initialized, so it must be set after the memset.
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->_sequence_init = DDS_SEQUENCE_MAGIC_NUMBER;
    // The elements lie in the arena, not in memory that the record owns.
    s->_owned = DDS_BOOLEAN_FALSE;
}

DDS_Boolean initializeSequence(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    // Leaves the record of a skipped primitive sequence unwritten; freeSequence makes the same
    // test so that it does not read such a record.
    if (skip && primitiveElement(p->u2.contained_plugin) >= 0) return DDS_BOOLEAN_TRUE;
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    // No element memory is taken at this point because the count is unknown. deserializeSequence
    // takes a buffer of exactly the received count.
    emptySequence(at);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean deserializeSequence(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                                DDS_Boolean isReference, DDS_Boolean skip)
{
    Plugin *element = p->u2.contained_plugin;
    if (element == nullptr) return DDS_BOOLEAN_FALSE;
    const int primitive = primitiveElement(element);
    // A length of 0 in the plug-in means unbounded, expressed as the largest signed 32-bit count.
    const uint32_t bound = p->u1.length != 0 ? p->u1.length : 0x7fffffffu;
    if (skip && primitive >= 0) {
        return VOXCdrStream_skipPrimitiveSequence(stream, bound, primitive) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    uint32_t count = 0;
    // The count is held against both the bytes left and the bound before any buffer is taken. With
    // a bound of 5, a count of 6 is refused without touching the arena.
    if (!peekLength(stream, count) || count > bound) return DDS_BOOLEAN_FALSE;
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    // The record is reset although initializeSequence may have done so already, so a slot block
    // taken just now is equally valid and no earlier buffer remains visible.
    emptySequence(at);
    // Takes room for `count` elements and gives each its default value, so the stream reads into
    // elements that are already prepared.
    if (!DDS_SqlTypeSupport_initializeSequenceBuffer(p, at, count)) return DDS_BOOLEAN_FALSE;
    auto *record = reinterpret_cast<struct DDS_Sequence *>(at);
    ElementParam param{element, 0, DDS_BOOLEAN_FALSE};
    // The stream consumes the length a second time and reports how many elements it read. That
    // number must equal the peeked count for which the buffer was sized.
    uint32_t read = 0;
    if (!VOXCdrStream_deserializeNonPrimitiveSequence(stream, record->_contiguous_buffer, &read, bound, element->size,
                                                      &deserializeElement, VOX_FALSE, &param) ||
        read != count) {
        return DDS_BOOLEAN_FALSE;
    }
    // The length is set last. When an element fails, it is still 0 from the buffer setup, so
    // freeSequence does not walk over partly read elements.
    record->_length = read;
    return DDS_BOOLEAN_TRUE;
}

void freeSequence(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean skip)
{
    Plugin *element = p->u2.contained_plugin;
    char *at = valueAt(p, base, offset, isReference, false);
    // A skipped primitive sequence was never initialized, so its bytes are not a valid record and
    // must not be looked at.
    if (at != nullptr && element != nullptr && !(skip && primitiveElement(element) >= 0)) {
        auto *record = reinterpret_cast<struct DDS_Sequence *>(at);
        // A record that claims room but has no buffer is inconsistent. It is reported and left
        // alone, as walking its elements would start from a NULL base.
        if (record->_contiguous_buffer == nullptr && record->_maximum > 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                             "failed to get sequence buffer");
        } else {
            // Runs over the received length, not the maximum, and must come before emptySequence,
            // which discards both the length and the buffer address.
            for (DDS_UnsignedLong i = 0; i < record->_length; ++i) {
                element->free(element, static_cast<char *>(record->_contiguous_buffer), i * element->size,
                              DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
            }
            emptySequence(at);
        }
    }
    clearReference(base, offset, isReference);
}

/* ---- Structure ------------------------------------------------------------------------------------ */

/* The base part of a value type (at the running offset, not a reference, nothing skipped). */
DDS_Boolean initializeParent(Plugin *parent, char *base, DDS_UnsignedLong &offset)
{
    // `offset` is both input and output: the base part is prepared at its present value, then it
    // moves past that part. It advances even on failure, so the result has to be checked before it
    // is used.
    const DDS_Boolean ok = parent->initialize(parent, base, offset, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    offset += parent->size;
    return ok;
}

DDS_Boolean deserializeParent(Plugin *parent, VOXCdrStream *stream, char *base, DDS_UnsignedLong &offset)
{
    // Reads the base part with the same offset rule as initializeParent, so both place the derived
    // type's members at the same addresses.
    const DDS_Boolean ok = parent->deserialize(parent, stream, base, offset, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    offset += parent->size;
    return ok;
}

DDS_Boolean initializeStruct(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    DDS_UnsignedLong start = 0;
    // With a base part of 24 bytes `start` becomes 24, and an own member with offset 8 is found at
    // 32. Member offsets are therefore relative to the end of the base part, not to the structure.
    if (p->parent_plugin != nullptr && !initializeParent(p->parent_plugin, at, start)) return DDS_BOOLEAN_FALSE;
    for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
        Member *m = p->member[i];
        /* An optional member stays absent (NULL) until it arrives. */
        if (m->is_optional && m->is_pointer) continue;
        // The member's skip flag is passed on, so strings and primitive collections that will not
        // be read are not prepared either. An optional member held inline is prepared here like a
        // required one.
        if (!m->type_plugin->initialize(m->type_plugin, at, start + m->offset, m->is_pointer, m->skip)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Reads one member into its slot; the member's value may not run past `limit` (a parameter's end,
 * 0: none). */
DDS_Boolean readMember(Member *m, VOXCdrStream *stream, char *at, DDS_UnsignedLong start, DDS_Boolean skip,
                       const VOXCdrStreamParameterState *parameter, uint32_t length)
{
    // The stream's end is moved in temporarily, so that everything nested in the member sees the
    // parameter's end as the end of the data. An appendable structure inside a parameter then
    // stops at the right place.
    const uint32_t saved = stream->_bufferLength;
    if (parameter != nullptr) {
        // With data starting at byte 40 and a length of 12 the value must end at byte 52. The sum
        // is made in 64 bits so a large length cannot wrap, and the minimum keeps it from
        // extending the buffer.
        const uint64_t end = static_cast<uint64_t>(parameter->_dataStart - stream->_buffer) + length;
        stream->_bufferLength = static_cast<uint32_t>(std::min<uint64_t>(end, saved));
    }
    const DDS_Boolean ok = m->type_plugin->deserialize(m->type_plugin, stream, at, start + m->offset, m->is_pointer, skip);
    // Restored after success and failure alike; otherwise the following parameters would lie
    // beyond the shortened end.
    stream->_bufferLength = saved;
    return ok;
}

/* The branch whose labels hold `label`, else the default branch (NULL without one). */
Member *branchForLabel(const Plugin *p, DDS_Long label)
{
    for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
        Member *m = p->member[i];
        // The meaning of m->label depends on m->labels. Without a list it is the single label
        // itself; with a list it is the number of entries, so labels {1, 3, 5} come with a label
        // field of 3.
        if (m->labels == nullptr ? m->label == label : std::find(m->labels, m->labels + m->label, label) != m->labels + m->label) {
            return m;
        }
    }
    // A negative or too large default index means that the union has no default branch.
    if (p->default_index < 0 || static_cast<DDS_UnsignedLong>(p->default_index) >= p->u1.length) return nullptr;
    return p->member[p->default_index];
}

/* The received discriminator's label (an alias followed); false when the value is no label (a
 * 64-bit value outside the labels' 32 bits, or a kind without labels). */
bool receivedLabel(const Plugin *discriminator, const void *address, DDS_Long &label)
{
    // The limit of 64 steps ends the walk even if an alias chain leads back to itself.
    for (int i = 0; discriminator != nullptr && discriminator->kind == DDS_TK_ALIAS && i < 64; ++i) {
        discriminator = discriminator->u1.contained_plugin;
    }
    return discriminator != nullptr &&
           DDS_SqlTypeSupport_DynamicType_get_label(discriminator->kind, address, &label) != 0;
}

using redevadi::typecode::discriminatorWidth;

/* The branch a received discriminator selects: the first whose labels hold the value, a label
 * matching when its bits, sign-extended, equal the value's in the discriminator's width (as the
 * core's reader matches them); else the default branch. */
Member *branchForDiscriminator(const Plugin *p, const Plugin *discriminator, const void *address)
{
    // Labels are compared by the base kind's width, so aliases are resolved first, again within a
    // fixed number of steps.
    for (int i = 0; discriminator != nullptr && discriminator->kind == DDS_TK_ALIAS && i < 64; ++i) {
        discriminator = discriminator->u1.contained_plugin;
    }
    // A width of 0 marks a kind whose value cannot be compared with labels, which leads directly
    // to the default branch.
    const uint32_t width = discriminator != nullptr ? discriminatorWidth(discriminator->kind) : 0;
    if (width != 0) {
        // The value is loaded unsigned at its exact width, so no bytes of a neighbouring field get
        // into the comparison.
        uint64_t bits = 0;
        switch (width) {
        case 1: { uint8_t v; std::memcpy(&v, address, 1); bits = v; break; }
        case 2: { uint16_t v; std::memcpy(&v, address, 2); bits = v; break; }
        case 4: { uint32_t v; std::memcpy(&v, address, 4); bits = v; break; }
        default: std::memcpy(&bits, address, 8); break;
        }
        // A width of 8 is handled apart because shifting a 64-bit value by 64 is undefined. For a
        // width of 2 the mask is 0xFFFF.
        const uint64_t mask = width == 8 ? ~0ULL : (1ULL << (8 * width)) - 1;
        auto matches = [&](DDS_Long label) {
            // A 2-byte value 0xFFFF matches label -1, since both masked values are 0xFFFF. An
            // 8-byte value 0x00000000FFFFFFFF does not, because label -1 extends to 64 set bits.
            // This also lets unsigned discriminators match labels stored as signed numbers.
            return (static_cast<uint64_t>(static_cast<int64_t>(label)) & mask) == (bits & mask);
        };
        // The first match in member order wins, so the order of the members decides if two
        // branches were to carry the same label.
        for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
            Member *m = p->member[i];
            if (m->labels == nullptr ? matches(m->label) : std::any_of(m->labels, m->labels + m->label, matches)) {
                return m;
            }
        }
    }
    if (p->default_index < 0 || static_cast<DDS_UnsignedLong>(p->default_index) >= p->u1.length) return nullptr;
    return p->member[p->default_index];
}

Member *memberById(const Plugin *p, DDS_Long id)
{
    // The binary search requires the members to be sorted by ascending id. In any other order
    // existing members could be missed, and their parameters would be passed over as unknown.
    Member **end = p->member + p->u1.length;
    Member **it = std::lower_bound(p->member, end, id, [](const Member *m, DDS_Long value) { return m->id < value; });
    return it != end && (*it)->id == id ? *it : nullptr;
}

/* A mutable type: every member in a parameter, in any order, up to the list end; unknown ids and
 * ignore parameters are passed over. A value type's base members are read from the same list. A
 * list without its end marker is taken for cut data and refused. */
DDS_Boolean deserializeMutableStruct(Plugin *p, VOXCdrStream *stream, char *at)
{
    /* Each level's own members start after its base part. */
    std::vector<std::pair<const Plugin *, DDS_UnsignedLong>> chain;
    // Levels are listed from the derived type to its bases. Every base part starts at offset 0 of
    // the level above, so only the start of a level's own members differs: with A of 16 bytes and
    // B of 40, where C extends B and B extends A, they start at 40 for C, 16 for B and 0 for A.
    // The depth is limited to 64.
    for (const Plugin *q = p; q != nullptr && chain.size() < 64; q = q->parent_plugin) {
        chain.emplace_back(q, q->parent_plugin != nullptr ? q->parent_plugin->size : 0);
    }
    Cursor cursor{};
    cursor.stream = stream;
    // Both flags must start false, since gotoNextMember resets `found` but never `end`.
    DDS_Boolean found = DDS_BOOLEAN_FALSE;
    DDS_Boolean end = DDS_BOOLEAN_FALSE;
    // The first call has no earlier parameter to leave, which is what the last argument says.
    DDS_SqlTypePlugin_gotoNextMember(&found, &end, &cursor, DDS_BOOLEAN_TRUE);
    while (found && !end) {
        Member *m = nullptr;
        DDS_UnsignedLong start = 0;
        // The derived type is searched first, so its own member is taken if a base type has the
        // same id.
        for (const auto &level : chain) {
            m = memberById(level.first, static_cast<DDS_Long>(cursor.parameter_id));
            if (m != nullptr) {
                start = level.second;
                break;
            }
        }
        // An unknown or skipped member is simply not read here. The next gotoNextMember call moves
        // on using the parameter's state and length.
        if (m != nullptr && !m->skip) {
            // The slot of an absent optional member is NULL. Its memory and defaults have to exist
            // before the value is read into them.
            if (m->is_optional && !DDS_SqlTypeSupport_initialize_optional_member(m, at, start)) return DDS_BOOLEAN_FALSE;
            const auto *state = reinterpret_cast<const VOXCdrStreamParameterState *>(&cursor.state);
            // The member is limited to its own parameter, so a value that is too short for its
            // type cannot continue into the next header.
            if (!readMember(m, stream, at, start, DDS_BOOLEAN_FALSE, state, cursor.parameter_length)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        DDS_SqlTypePlugin_gotoNextMember(&found, &end, &cursor, DDS_BOOLEAN_FALSE);
    }
    return end;
}

DDS_Boolean deserializeStruct(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                              DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    // Mutable types leave here before the base part is read, since their base members arrive in
    // the same parameter list.
    if (p->extensibility == DDS_MUTABLE_EXTENSIBILITY) return deserializeMutableStruct(p, stream, at);
    DDS_UnsignedLong start = 0;
    // In plain CDR the base type's members come first in the stream, so they must be consumed
    // before the own members.
    if (p->parent_plugin != nullptr && !deserializeParent(p->parent_plugin, stream, at, start)) return DDS_BOOLEAN_FALSE;
    const bool appendable = p->extensibility == DDS_EXTENSIBLE_EXTENSIBILITY;
    for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
        Member *m = p->member[i];
        /* An appendable type sent by an older version ends early: the rest keep their defaults. */
        if (appendable && VOXCdrStream_getRemainder(stream) == 0) return DDS_BOOLEAN_TRUE;
        if (!m->is_optional) {
            // Required members follow each other directly without a header, so no parameter limit
            // applies and the member's skip flag decides whether the value is stored.
            if (readMember(m, stream, at, start, m->skip, nullptr, 0)) continue;
            // When a read fails in an appendable type with fewer than 4 bytes left, the data is
            // regarded as having ended, for example with 3 bytes of padding. With 4 or more bytes
            // left the sample is refused.
            return appendable && VOXCdrStream_getRemainder(stream) < 4 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        /* An optional member travels in a parameter of its own; length 0 means absent. */
        Cursor cursor{};
        cursor.stream = stream;
        DDS_Boolean found = DDS_BOOLEAN_FALSE;
        DDS_Boolean end = DDS_BOOLEAN_FALSE;
        DDS_SqlTypePlugin_gotoNextMember(&found, &end, &cursor, DDS_BOOLEAN_TRUE);
        // An absent optional member still has its header, so finding a list end or no parameter at
        // all means the data does not fit the type.
        if (!found || end) return DDS_BOOLEAN_FALSE;
        const auto *state = reinterpret_cast<const VOXCdrStreamParameterState *>(&cursor.state);
        // For a length of 0 the slot is left as initializeStruct made it, NULL for a member held
        // by pointer. A skipped member is not stored even if it is present.
        if (cursor.parameter_length != 0 && !m->skip) {
            if (!DDS_SqlTypeSupport_initialize_optional_member(m, at, start) ||
                !readMember(m, stream, at, start, DDS_BOOLEAN_FALSE, state, cursor.parameter_length)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        // Needed in every case, including absent and skipped members, so that the next member
        // starts after this parameter.
        if (!VOXCdrStream_moveToNextParameterHeader(stream, state, cursor.parameter_length)) return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void freeParent(Plugin *parent, char *base, DDS_UnsignedLong &offset)
{
    // Advances the offset as initializeParent does, so the own members are afterwards visited at
    // the addresses at which they were prepared.
    parent->free(parent, base, offset, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    offset += parent->size;
}

void freeStruct(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, false);
    if (at != nullptr) {
        DDS_UnsignedLong start = 0;
        if (p->parent_plugin != nullptr) freeParent(p->parent_plugin, at, start);
        for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
            Member *m = p->member[i];
            // These are the same members that DDS_SqlTypeSupport_initialize_sample passes over. An
            // optional member's slot may still be NULL, as it is prepared only on arrival.
            if (m->is_optional || (m->skip && p->extensibility == DDS_MUTABLE_EXTENSIBILITY)) continue;
            m->type_plugin->free(m->type_plugin, at, start + m->offset, m->is_pointer, m->skip);
        }
    }
    clearReference(base, offset, isReference);
}

/* ---- Union ---------------------------------------------------------------------------------------- */

DDS_Boolean initializeUnion(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, true);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    // Without a valid default selection there is no branch to prepare yet; the discriminator alone
    // then determines what is prepared later.
    if (p->selected_member < 0 || static_cast<DDS_UnsignedLong>(p->selected_member) >= p->u1.length) {
        return DDS_BOOLEAN_TRUE;
    }
    Member *m = p->member[p->selected_member];
    // Only the default branch is prepared. readBranch prepares another one when the received
    // discriminator selects it.
    return m->type_plugin->initialize(m->type_plugin, at, m->offset, m->is_pointer, DDS_BOOLEAN_FALSE);
}

/* Reads the selected branch after its discriminator: a branch other than the default selection is
 * prepared first. */
DDS_Boolean readBranch(Plugin *p, Member *m, VOXCdrStream *stream, char *at,
                       const VOXCdrStreamParameterState *parameter, uint32_t length)
{
    // The default branch was already prepared by initializeUnion, so preparing it again is
    // unnecessary.
    const bool isDefault = p->selected_member >= 0 && p->member[p->selected_member] == m;
    if (!isDefault && !DDS_SqlTypeSupport_initialize_optional_member(m, at, 0)) return DDS_BOOLEAN_FALSE;
    // In plain CDR the branch's own skip flag applies. Within a parameter the branch is read in
    // full, limited to the parameter's length.
    return readMember(m, stream, at, 0, parameter != nullptr ? DDS_BOOLEAN_FALSE : m->skip, parameter, length);
}

DDS_Boolean deserializeUnion(Plugin *p, VOXCdrStream *stream, char *base, DDS_UnsignedLong offset,
                             DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, true);
    Plugin *discriminator = p->u2.contained_plugin;
    if (at == nullptr || discriminator == nullptr) return DDS_BOOLEAN_FALSE;
    if (p->extensibility != DDS_MUTABLE_EXTENSIBILITY) {
        // The discriminator lies at offset 0 of the union and is always stored, because the branch
        // is chosen from the bytes in the image.
        if (!discriminator->deserialize(discriminator, stream, at, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
        Member *m = branchForDiscriminator(p, discriminator, at);
        // A value that matches no label in a union without a default branch is valid: the union
        // then consists of its discriminator alone.
        return m == nullptr ? DDS_BOOLEAN_TRUE : readBranch(p, m, stream, at, nullptr, 0);
    }
    /* Mutable: the discriminator's parameter, then the selected branch's, then the list end. */
    Cursor cursor{};
    cursor.stream = stream;
    DDS_Boolean found = DDS_BOOLEAN_FALSE;
    DDS_Boolean end = DDS_BOOLEAN_FALSE;
    DDS_SqlTypePlugin_gotoNextMember(&found, &end, &cursor, DDS_BOOLEAN_TRUE);
    if (!found || end) return DDS_BOOLEAN_FALSE;
    const auto *state = reinterpret_cast<const VOXCdrStreamParameterState *>(&cursor.state);
    {
        // The same temporary limit as in readMember, applied directly because the discriminator is
        // a plug-in and has no member record to pass.
        const uint32_t saved = stream->_bufferLength;
        const uint64_t limit = static_cast<uint64_t>(state->_dataStart - stream->_buffer) + cursor.parameter_length;
        stream->_bufferLength = static_cast<uint32_t>(std::min<uint64_t>(limit, saved));
        const DDS_Boolean ok = discriminator->deserialize(discriminator, stream, at, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        stream->_bufferLength = saved;
        if (!ok) return DDS_BOOLEAN_FALSE;
    }
    // Determined from the value just stored, before the cursor moves to the branch's parameter, so
    // that the two can be compared.
    Member *selected = branchForDiscriminator(p, discriminator, at);
    DDS_SqlTypePlugin_gotoNextMember(&found, &end, &cursor, DDS_BOOLEAN_FALSE);
    // A list that ends right after the discriminator is accepted as a union without a branch
    // value.
    if (end) return DDS_BOOLEAN_TRUE;
    if (!found) return DDS_BOOLEAN_FALSE;  // no list end: the data was cut
    /* The branch's parameter names it by member id; it must be the branch the label selects. */
    Member *m = DDS_SqlTypeSupport_findSelectedUnionMember(p, static_cast<DDS_Long>(cursor.parameter_id));
    // A parameter whose id belongs to a different branch, or to none, is passed over without an
    // error, leaving the selected branch unread.
    if (m != nullptr && m == selected && !readBranch(p, m, stream, at, state, cursor.parameter_length)) {
        return DDS_BOOLEAN_FALSE;
    }
    // After the branch the list end must follow. A further parameter leaves `end` false and the
    // sample is refused.
    DDS_SqlTypePlugin_gotoNextMember(&found, &end, &cursor, DDS_BOOLEAN_FALSE);
    return end;
}

void freeUnion(Plugin *p, char *base, DDS_UnsignedLong offset, DDS_Boolean isReference, DDS_Boolean)
{
    char *at = valueAt(p, base, offset, isReference, false);
    if (at != nullptr) {
        // The discriminator is not consulted; every branch is visited at its own offset, so no
        // reference slot is left filled.
        for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
            Member *m = p->member[i];
            m->type_plugin->free(m->type_plugin, at, m->offset, m->is_pointer, DDS_BOOLEAN_FALSE);
        }
    }
    clearReference(base, offset, isReference);
}

/* ---- Default values ------------------------------------------------------------------------------- */

bool writeDiscriminator(const Plugin *d, char *at, int64_t value)
{
    // The width written must be that of the base kind, so aliases are resolved here as they are
    // when the branch is selected.
    for (int i = 0; d != nullptr && d->kind == DDS_TK_ALIAS && i < 64; ++i) d = d->u1.contained_plugin;
    if (d == nullptr) return false;
    switch (d->kind) {
    // The value is cut to the discriminator's width. Signed and unsigned kinds share a case since
    // their bits are the same: -1 becomes 0xFFFF for both short kinds.
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: { const int16_t v = static_cast<int16_t>(value); std::memcpy(at, &v, 2); return true; }
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_ENUM: { const int32_t v = static_cast<int32_t>(value); std::memcpy(at, &v, 4); return true; }
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: *at = static_cast<char>(value); return true;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: std::memcpy(at, &value, 8); return true;
    // For other kinds nothing is written and the initialization of the union fails.
    default: return false;
    }
}

bool primitiveDefault(const Plugin *p, char *at, DDS_Boolean skip)
{
    switch (p->kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: std::memset(at, 0, 1); return true;
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: std::memset(at, 0, 2); return true;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_FLOAT: std::memset(at, 0, 4); return true;
    case DDS_TK_DOUBLE: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: std::memset(at, 0, 8); return true;
    case DDS_TK_LONGDOUBLE: std::memset(at, 0, 16); return true;
    // For an enum u1.length is not a length: it holds the value to write as the default, so an
    // enum whose first value is 5 starts as 5 rather than 0.
    case DDS_TK_ENUM: { const DDS_Long first = static_cast<DDS_Long>(p->u1.length); std::memcpy(at, &first, 4); return true; }
    case DDS_TK_STRING:
        // Strings are left alone when skipped, because initializeString did not prepare their
        // slot.
        if (!skip) {
            const char *empty = kEmptyText;
            std::memcpy(at, &empty, sizeof empty);
        }
        return true;
    case DDS_TK_WSTRING:
        if (!skip) {
            uint16_t *text = nullptr;
            // The buffer was taken by initializeString, so the text is emptied in place instead of
            // being pointed at a shared constant.
            std::memcpy(&text, at, sizeof text);
            if (text != nullptr) text[0] = 0;
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" {

// This is the second of two steps: a kind's initialize handler prepares the memory, then this call
// writes default values into it, descending through bases, members, elements and aliases. It takes
// no memory itself, so running it first would fail on reference slots that are still NULL.
DDS_Boolean DDS_SqlTypeSupport_initialize_sample(Plugin *plugin, char *base, DDS_UnsignedLong offset,
                                                 DDS_Boolean is_reference, DDS_Boolean skip)
{
    if (plugin == nullptr || base == nullptr) return DDS_BOOLEAN_FALSE;
    const bool primitiveContent =
            (plugin->kind == DDS_TK_SEQUENCE && primitiveElement(plugin->u2.contained_plugin) >= 0) ||
            (plugin->kind == DDS_TK_ARRAY && primitiveElement(plugin->u1.contained_plugin) >= 0);
    // Has to come before valueAt, because a skipped primitive collection held by reference was
    // never given a block and would look like an error.
    if (skip && primitiveContent) return DDS_BOOLEAN_TRUE;
    char *at = valueAt(plugin, base, offset, is_reference, false);
    if (at == nullptr) return DDS_BOOLEAN_FALSE;
    switch (plugin->kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        // Own members start after the base part, the same placement as in initializeStruct and
        // deserializeStruct.
        DDS_UnsignedLong start = 0;
        if (plugin->parent_plugin != nullptr) {
            if (!DDS_SqlTypeSupport_initialize_sample(plugin->parent_plugin, at, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
                return DDS_BOOLEAN_FALSE;
            }
            start = plugin->parent_plugin->size;
        }
        for (DDS_UnsignedLong i = 0; i < plugin->u1.length; ++i) {
            Member *m = plugin->member[i];
            /* An optional member stays absent until it arrives. */
            if (m->is_optional || (m->skip && plugin->extensibility == DDS_MUTABLE_EXTENSIBILITY)) {
                continue;
            }
            if (!DDS_SqlTypeSupport_initialize_sample(m->type_plugin, at, start + m->offset, m->is_pointer, m->skip)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_UNION:
        // Discriminator and default branch are set together, so a union that is never received
        // still has a consistent value.
        if (!writeDiscriminator(plugin->u2.contained_plugin, at, plugin->default_discriminator)) return DDS_BOOLEAN_FALSE;
        if (plugin->selected_member >= 0 && static_cast<DDS_UnsignedLong>(plugin->selected_member) < plugin->u1.length) {
            Member *m = plugin->member[plugin->selected_member];
            return DDS_SqlTypeSupport_initialize_sample(m->type_plugin, at, m->offset, m->is_pointer, DDS_BOOLEAN_FALSE);
        }
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_SEQUENCE:
        // Only the length is reset; the remaining fields stay as emptySequence left them.
        reinterpret_cast<struct DDS_Sequence *>(at)->_length = 0;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ARRAY: {
        Plugin *element = plugin->u1.contained_plugin;
        for (DDS_UnsignedLong i = 0; i < plugin->u2.element_count; ++i) {
            if (!DDS_SqlTypeSupport_initialize_sample(element, at, i * element->size, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_ALIAS:
        // The alias's own pointer flag applies to its content. A missing content plug-in is caught
        // by the NULL check at the top of the call.
        return DDS_SqlTypeSupport_initialize_sample(plugin->u1.contained_plugin, at, 0, plugin->is_pointer, skip);
    default:
        return primitiveDefault(plugin, at, skip) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_SqlTypeSupport_initialize_optional_member(Member *member, char *base, DDS_UnsignedLong offset)
{
    if (member == nullptr || base == nullptr) return DDS_BOOLEAN_FALSE;
    Plugin *type = member->type_plugin;
    // The order is essential: initialize fills the slot, and only then can initialize_sample find
    // the value behind it. If the first step fails the second is not run. Union branches outside
    // the default selection are prepared in this way too.
    return type->initialize(type, base, offset + member->offset, member->is_pointer, DDS_BOOLEAN_FALSE) &&
                           DDS_SqlTypeSupport_initialize_sample(type, base, offset + member->offset, member->is_pointer,
                                                                DDS_BOOLEAN_FALSE)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// The key is a member id for a mutable union and a label for the others. An unknown id gives NULL,
// while an unknown label falls back to the default branch.
Member *DDS_SqlTypeSupport_findSelectedUnionMember(const Plugin *union_plugin, DDS_Long key)
{
    if (union_plugin == nullptr || union_plugin->member == nullptr) return nullptr;
    if (union_plugin->extensibility == DDS_MUTABLE_EXTENSIBILITY) return memberById(union_plugin, key);
    return branchForLabel(union_plugin, key);
}

DDS_Long DDS_SqlTypeSupport_get_label(const Plugin *discriminator, const void *address)
{
    DDS_Long label = 0;
    // A value without a usable label also gives 0, so callers cannot tell that case from a real
    // label 0.
    return address != nullptr && receivedLabel(discriminator, address, label) ? label : 0;
}

// Moves to the next parameter that carries a member. The return value is true on every path; the
// outcome is in the flags: `found` with the cursor's id and length set, `end` at the list end, or
// neither when the data runs out or a header cannot be read. The caller must clear `end` before
// the first call.
DDS_Boolean DDS_SqlTypePlugin_gotoNextMember(DDS_Boolean *found, DDS_Boolean *end, Cursor *cursor, DDS_Boolean first)
{
    *found = DDS_BOOLEAN_FALSE;
    auto *state = reinterpret_cast<VOXCdrStreamParameterState *>(&cursor->state);
    VOXCdrStream *stream = cursor->stream;
    // The present parameter is left by means of the state and length kept in the cursor, so these
    // must not be changed between calls.
    if (!first && !VOXCdrStream_moveToNextParameterHeader(stream, state, cursor->parameter_length)) {
        return DDS_BOOLEAN_TRUE;
    }
    while (!*end && !*found && VOXCdrStream_getRemainder(stream) > 0) {
        uint32_t id = 0;
        uint32_t length = 0;
        VOXBoolean mustUnderstand = VOX_FALSE;
        // Sets the state on which both the move to the next header and readMember's limit depend.
        if (!VOXCdrStream_deserializeParameterHeader(stream, &id, &length, state, &mustUnderstand)) break;
        cursor->parameter_id = id;
        cursor->parameter_length = length;
        if (id == VOX_CDR_PID_LIST_END) {
            *end = DDS_BOOLEAN_TRUE;
            // Steps past the end marker too, so that whatever follows a nested mutable value is
            // read from the right place. The list counts as ended whatever this move returns.
            VOXCdrStream_moveToNextParameterHeader(stream, state, length);
        } else if (id == VOX_CDR_PID_IGNORE) {
            // An ignore parameter sets neither flag, so the loop continues with the following
            // header.
            if (!VOXCdrStream_moveToNextParameterHeader(stream, state, length)) break;
        } else {
            *found = DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Pointer-based entry to initializeParent: on success and on failure of the base handler `offset`
// has moved by the base part's size, but a NULL argument leaves it unchanged.
DDS_Boolean DDS_SqlTypeSupport_initialize_parent_Struct(Plugin *parent, char *base, DDS_UnsignedLong *offset)
{
    if (parent == nullptr || base == nullptr || offset == nullptr) return DDS_BOOLEAN_FALSE;
    return initializeParent(parent, base, *offset);
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_parent_Struct(Plugin *parent, struct VOXCdrStream *stream, char *base,
                                                         DDS_UnsignedLong *offset)
{
    if (parent == nullptr || stream == nullptr || base == nullptr || offset == nullptr) return DDS_BOOLEAN_FALSE;
    return deserializeParent(parent, stream, base, *offset);
}

void DDS_SqlTypeSupport_free_parent_Struct(Plugin *parent, char *base, DDS_UnsignedLong *offset)
{
    if (parent != nullptr && base != nullptr && offset != nullptr) freeParent(parent, base, *offset);
}

VOXBoolean DDS_SqlTypeSupport_deserializeWrapper(void *param, void *element, struct VOXCdrStream *stream)
{
    const auto *p = static_cast<const DDS_SqlTypeSupportElementParam *>(param);
    // Called from within the stream's loops, so a missing argument is returned as a failed
    // element, which ends the read.
    if (p == nullptr || p->plugin == nullptr || element == nullptr || stream == nullptr) return VOX_FALSE;
    // Elements are read with skip off, since a collection that reaches this point is being stored.
    return p->plugin->deserialize(p->plugin, stream, static_cast<char *>(element), p->offset, p->is_reference,
                                  DDS_BOOLEAN_FALSE)
                   ? VOX_TRUE
                   : VOX_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_initializeStringBuffer(Plugin *plugin, char **slot, DDS_UnsignedLong length)
{
    if (plugin == nullptr || slot == nullptr) return DDS_BOOLEAN_FALSE;
    // Adds one byte for the terminator. The sum is made in 64 bits, so the largest 32-bit length
    // cannot wrap to 0.
    char *text = static_cast<char *>(take(plugin, static_cast<uint64_t>(length) + 1, 1));
    if (text == nullptr) return DDS_BOOLEAN_FALSE;
    // Only the first byte is set, which is enough for an empty text; deserializeString writes the
    // final terminator after reading.
    text[0] = '\0';
    *slot = text;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_initializeSequenceBuffer(Plugin *plugin, void *sequence, DDS_UnsignedLong count)
{
    if (plugin == nullptr || sequence == nullptr || plugin->u2.contained_plugin == nullptr) return DDS_BOOLEAN_FALSE;
    Plugin *element = plugin->u2.contained_plugin;
    // The product is computed in 64 bits: 70000 elements of 70000 bytes are 4.9 billion bytes,
    // which would wrap in 32 bits and yield too small a buffer.
    char *buffer = static_cast<char *>(take(plugin, static_cast<uint64_t>(count) * element->size, 8));
    if (buffer == nullptr) return DDS_BOOLEAN_FALSE;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        // Each element goes through both steps before any is read, so an appendable element that
        // ends early keeps valid defaults in its remaining members.
        if (!element->initialize(element, buffer, i * element->size, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) ||
            !DDS_SqlTypeSupport_initialize_sample(element, buffer, i * element->size, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    auto *record = static_cast<struct DDS_Sequence *>(sequence);
    // The record refers to the buffer only once all elements are prepared. The length stays 0
    // until the caller has read them.
    record->_contiguous_buffer = buffer;
    record->_maximum = count;
    record->_length = 0;
    record->_owned = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

/* ---- Exported handlers and templates -------------------------------------------------------------- */

#define DDS_SQLTYPESUPPORT_DEFINE_KIND(K, INIT, DESER, FREE, SIZE, KIND, EXT) \
    DDS_Boolean DDS_SqlTypeSupport_initialize_##K(Plugin *plugin, char *base, DDS_UnsignedLong offset, \
                                                  DDS_Boolean is_reference, DDS_Boolean skip) \
    { \
        return plugin != nullptr && base != nullptr ? INIT(plugin, base, offset, is_reference, skip) : DDS_BOOLEAN_FALSE; \
    } \
    DDS_Boolean DDS_SqlTypeSupport_deserialize_##K(Plugin *plugin, struct VOXCdrStream *stream, char *base, \
                                                   DDS_UnsignedLong offset, DDS_Boolean is_reference, DDS_Boolean skip) \
    { \
        return plugin != nullptr && stream != nullptr && base != nullptr \
                       ? DESER(plugin, stream, base, offset, is_reference, skip) \
                       : DDS_BOOLEAN_FALSE; \
    } \
    void DDS_SqlTypeSupport_free_##K(Plugin *plugin, char *base, DDS_UnsignedLong offset, DDS_Boolean is_reference, \
                                     DDS_Boolean skip) \
    { \
        if (plugin != nullptr && base != nullptr) FREE(plugin, base, offset, is_reference, skip); \
    } \
    const struct DDS_SqlTypeSupportDynamicTypePlugin DDS_SqlTypeSupport_DynamicType_##K = { \
            DDS_SqlTypeSupport_deserialize_##K, DDS_SqlTypeSupport_free_##K, DDS_SqlTypeSupport_initialize_##K, \
            (SIZE), {0}, {nullptr}, -1, 0, -1, nullptr, DDS_BOOLEAN_FALSE, (KIND), (EXT), nullptr, nullptr};

// All primitives share three handlers that go by the plug-in's kind, so the generated functions
// and templates differ only in size and kind.
#define DDS_SQLTYPESUPPORT_PRIMITIVE(K, SIZE, KIND) \
    DDS_SQLTYPESUPPORT_DEFINE_KIND(K, initializePrimitive, deserializePrimitive, freePrimitive, SIZE, KIND, 1)

// The primitive sizes equal the bytes that primitiveDefault clears for each kind, and the two must
// stay in step. Strings and constructed kinds carry size 0 in their templates; a plug-in used as
// an element needs its real size filled in, since a stride of 0 would put all elements at one
// address.
DDS_SQLTYPESUPPORT_PRIMITIVE(Boolean, 1, DDS_TK_BOOLEAN)
DDS_SQLTYPESUPPORT_PRIMITIVE(Char, 1, DDS_TK_CHAR)
DDS_SQLTYPESUPPORT_PRIMITIVE(Wchar, 2, DDS_TK_WCHAR)
DDS_SQLTYPESUPPORT_PRIMITIVE(Octet, 1, DDS_TK_OCTET)
DDS_SQLTYPESUPPORT_PRIMITIVE(Short, 2, DDS_TK_SHORT)
DDS_SQLTYPESUPPORT_PRIMITIVE(UnsignedShort, 2, DDS_TK_USHORT)
DDS_SQLTYPESUPPORT_PRIMITIVE(Long, 4, DDS_TK_LONG)
DDS_SQLTYPESUPPORT_PRIMITIVE(UnsignedLong, 4, DDS_TK_ULONG)
DDS_SQLTYPESUPPORT_PRIMITIVE(LongLong, 8, DDS_TK_LONGLONG)
DDS_SQLTYPESUPPORT_PRIMITIVE(UnsignedLongLong, 8, DDS_TK_ULONGLONG)
DDS_SQLTYPESUPPORT_PRIMITIVE(Float, 4, DDS_TK_FLOAT)
DDS_SQLTYPESUPPORT_PRIMITIVE(Double, 8, DDS_TK_DOUBLE)
DDS_SQLTYPESUPPORT_PRIMITIVE(LongDouble, 16, DDS_TK_LONGDOUBLE)
DDS_SQLTYPESUPPORT_DEFINE_KIND(String, initializeString, deserializeString, freeString, 0, DDS_TK_STRING, 0)
DDS_SQLTYPESUPPORT_DEFINE_KIND(Wstring, initializeString, deserializeWstring, freeString, 0, DDS_TK_WSTRING, 0)
DDS_SQLTYPESUPPORT_DEFINE_KIND(Struct, initializeStruct, deserializeStruct, freeStruct, 0, DDS_TK_STRUCT, 0)
DDS_SQLTYPESUPPORT_DEFINE_KIND(Union, initializeUnion, deserializeUnion, freeUnion, 0, DDS_TK_UNION, 0)
DDS_SQLTYPESUPPORT_DEFINE_KIND(Alias, initializeAlias, deserializeAlias, freeAlias, 0, DDS_TK_ALIAS, 0)
DDS_SQLTYPESUPPORT_DEFINE_KIND(Array, initializeArray, deserializeArray, freeArray, 0, DDS_TK_ARRAY, 0)
DDS_SQLTYPESUPPORT_DEFINE_KIND(Sequence, initializeSequence, deserializeSequence, freeSequence, 0, DDS_TK_SEQUENCE, 0)

#undef DDS_SQLTYPESUPPORT_PRIMITIVE
#undef DDS_SQLTYPESUPPORT_DEFINE_KIND

}  // extern "C"

namespace redevadi::sqlfilter {

// Gives the constant template for a kind, or NULL for a kind without handlers, so the result must
// be checked before it is copied.
const DDS_SqlTypeSupportDynamicTypePlugin *handlerTemplate(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: return &DDS_SqlTypeSupport_DynamicType_Boolean;
    case DDS_TK_CHAR: return &DDS_SqlTypeSupport_DynamicType_Char;
    case DDS_TK_WCHAR: return &DDS_SqlTypeSupport_DynamicType_Wchar;
    case DDS_TK_OCTET: return &DDS_SqlTypeSupport_DynamicType_Octet;
    case DDS_TK_SHORT: return &DDS_SqlTypeSupport_DynamicType_Short;
    case DDS_TK_USHORT: return &DDS_SqlTypeSupport_DynamicType_UnsignedShort;
    // An enum shares the handlers of a long, and the template itself says DDS_TK_LONG. The
    // plug-in's kind must be set to DDS_TK_ENUM for cdrKindOf to choose the enum CDR type and
    // primitiveDefault the enum's own default.
    case DDS_TK_LONG: case DDS_TK_ENUM: return &DDS_SqlTypeSupport_DynamicType_Long;
    case DDS_TK_ULONG: return &DDS_SqlTypeSupport_DynamicType_UnsignedLong;
    case DDS_TK_LONGLONG: return &DDS_SqlTypeSupport_DynamicType_LongLong;
    case DDS_TK_ULONGLONG: return &DDS_SqlTypeSupport_DynamicType_UnsignedLongLong;
    case DDS_TK_FLOAT: return &DDS_SqlTypeSupport_DynamicType_Float;
    case DDS_TK_DOUBLE: return &DDS_SqlTypeSupport_DynamicType_Double;
    case DDS_TK_LONGDOUBLE: return &DDS_SqlTypeSupport_DynamicType_LongDouble;
    case DDS_TK_STRING: return &DDS_SqlTypeSupport_DynamicType_String;
    case DDS_TK_WSTRING: return &DDS_SqlTypeSupport_DynamicType_Wstring;
    // Value types use the structure handlers, which look at parent_plugin rather than the kind to
    // decide whether there is a base part.
    case DDS_TK_STRUCT: case DDS_TK_VALUE: return &DDS_SqlTypeSupport_DynamicType_Struct;
    case DDS_TK_UNION: return &DDS_SqlTypeSupport_DynamicType_Union;
    case DDS_TK_ALIAS: return &DDS_SqlTypeSupport_DynamicType_Alias;
    case DDS_TK_ARRAY: return &DDS_SqlTypeSupport_DynamicType_Array;
    case DDS_TK_SEQUENCE: return &DDS_SqlTypeSupport_DynamicType_Sequence;
    default: return nullptr;
    }
}

}  // namespace redevadi::sqlfilter
