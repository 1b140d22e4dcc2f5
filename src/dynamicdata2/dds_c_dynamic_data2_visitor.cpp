/* The visitor walk over a sample's values in the order of its laid-out type (structures with their
 * base members first, unions as discriminator then selected member, arrays and sequences element by
 * element) and its two visitors: the print visitor, which renders the values through a print
 * format as the formatter renders a serialized sample, and the equality visitor, which walks two
 * samples of one type side by side and stops at the first difference. */
#include "dynamicdata2/dds_c_dynamic_data2_visitor_impl.h"

#include <cinttypes>
#include <cmath>

#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"
#include "xml/xml_save_context.h"

namespace dds_dynamic_data2 {
namespace {

using Visited = DDS_DynamicData2VisitedMember;
using Visitor = DDS_DynamicData2Visitor;
using PrintContext = DDS_DynamicData2VisitorPrintContext;
using EqualContext = DDS_DynamicData2VisitorEqualContext;

// Leaf kinds are rendered or compared inside the visit callback itself. visitMember accepts a kind
// only if this test or isComplex holds.
bool isLeaf(DDS_TCKind kind)
{
    return primitiveWidth(kind) != 0 || isText(kind);
}

// The kinds visitMember descends into with push, visitContainer and pop. visitContainer needs a
// branch for each of them, so a kind added here alone would make the walk fail.
bool isComplex(DDS_TCKind kind)
{
    return isAggregate(kind) || kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY;
}

// The value behind a member's slot: in place, or for an optional member, a text and an optional
// sequence the buffer its reference names (NULL when there is none).
void *locateIn(ZIZOInlineMemory *manager, char *base, const Visited &m)
{
    // Without a base there is no slot to read, so every member of such a container comes out as
    // having no value.
    if (base == nullptr) {
        return nullptr;
    }
    char *slot = base + m.offset;
    if (!m.optional && !isText(m.member_kind)) {
        return slot;
    }
    // The slot holds a 32-bit reference, not a pointer, and 0 means no buffer. It has to be
    // resolved by the manager of the sample the slot belongs to, which is why the equality visitor
    // carries two managers.
    uint32_t reference = 0;
    std::memcpy(&reference, slot, sizeof reference);
    return reference != 0 && manager != nullptr ? ZIZOInlineMemory_getBufferFromReference(manager, reference)
                                                : nullptr;
}

// Goes from a sequence's record to its first element. The result is null for a null record, and
// the bind callbacks treat a null result as a failure.
char *elementsOf(ZIZOInlineMemory *manager, char *record)
{
    auto *seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(record);
    return record != nullptr ? static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, manager)) : nullptr;
}

/* Print visitor. */

void literal(PrintContext *c, const char *text)
{
    // The text goes through "%s" because the literals come from the print format and the type: a
    // percent sign in them must not be read as a conversion.
    VOXXMLSaveContext_freeform(c->save_context, "%s", text);
}

// Whether a union's discriminator is printed: always, never, or (mode 0) when the selected member
// does not tell it: no member, the default member or a member of several labels.
bool printsDiscriminator(const DDS_PrintFormat &f, const TC *u, int32_t selected)
{
    if (f.discriminatorPrintMode == 1) {
        return true;
    }
    if (f.discriminatorPrintMode == 2) {
        return false;
    }
    // The test for a negative index comes first, as it keeps _members from being indexed with -1.
    // In mode 0 a member with the single label 3 implies its discriminator and nothing is printed,
    // while one with labels 3 and 4 leaves it open, so it is printed.
    return selected < 0 || selected == u->_defaultIndex || u->_members[selected]._labelCount != 1;
}

// Writes the bare value without name or separator and returns 1 only for a kind it has no case
// for. Only the two text cases accept a null address; the others read through it at once, so
// printVisit has to deal with unset optional members before calling.
int printValue(PrintContext *c, const Visited &m)
{
    const DDS_PrintFormat &f = *c->format;
    VOXXMLSaveContext *out = c->save_context;
    const char *v = static_cast<const char *>(m.value_address);
    const TC *type = m.member_type;
    switch (m.member_kind) {
    // The numeric cases copy the bytes into a local of the right width, so the value's address
    // needs no particular alignment.
    case DDS_TK_SHORT: { int16_t x; std::memcpy(&x, v, 2); VOXXMLSaveContext_freeform(out, "%d", static_cast<int>(x)); return 0; }
    case DDS_TK_USHORT: { uint16_t x; std::memcpy(&x, v, 2); VOXXMLSaveContext_freeform(out, "%u", static_cast<unsigned>(x)); return 0; }
    case DDS_TK_LONG: { int32_t x; std::memcpy(&x, v, 4); VOXXMLSaveContext_freeform(out, "%" PRId32, x); return 0; }
    case DDS_TK_ULONG: { uint32_t x; std::memcpy(&x, v, 4); VOXXMLSaveContext_freeform(out, "%" PRIu32, x); return 0; }
    case DDS_TK_LONGLONG: { int64_t x; std::memcpy(&x, v, 8); VOXXMLSaveContext_freeform(out, "%" PRId64, x); return 0; }
    case DDS_TK_ULONGLONG: { uint64_t x; std::memcpy(&x, v, 8); VOXXMLSaveContext_freeform(out, "%" PRIu64, x); return 0; }
    // The cast to uint8_t keeps the octet unsigned where char is signed: 0xC8 prints as 200, not
    // as a negative number sign-extended to a huge unsigned one.
    case DDS_TK_OCTET: VOXXMLSaveContext_freeform(out, "%u", static_cast<unsigned>(static_cast<uint8_t>(v[0]))); return 0;
    case DDS_TK_BOOLEAN: literal(c, v[0] != 0 ? "true" : "false"); return 0;
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE: {
        double x = 0;
        // 17 significant digits let a double be read back as the same value, and 9 do so for a
        // float. The float 0.1 therefore prints as 0.100000001, without the extra digits that its
        // widening to double would show at 17.
        int digits = 17;
        if (m.member_kind == DDS_TK_FLOAT) {
            float fx;
            std::memcpy(&fx, v, 4);
            x = fx;
            digits = 9;
        } else {
            std::memcpy(&x, v, 8);
        }
        if (std::isnan(x)) {
            literal(c, f.nanValue);
        } else if (std::isinf(x) && x < 0) {
            // A negative infinity keeps the literal's quoting: -inf, "-Infinity".
            if (f.infinityValue[0] == '"') {
                VOXXMLSaveContext_freeform(out, "\"-%s", f.infinityValue + 1);
            } else {
                VOXXMLSaveContext_freeform(out, "-%s", f.infinityValue);
            }
        } else if (std::isinf(x)) {
            literal(c, f.infinityValue);
        } else {
            VOXXMLSaveContext_freeform(out, "%.*g", digits, x);
        }
        return 0;
    }
    case DDS_TK_LONGDOUBLE:
        literal(c, f.longDoubleBeginning);
        // The 16 bytes are written in storage order as two hex digits each, 32 digits in all.
        // Going through uint8_t keeps a byte such as 0xff at two digits instead of a sign-extended
        // ffffffff.
        for (int i = 0; i < 16; ++i) {
            VOXXMLSaveContext_freeform(out, "%.2x", static_cast<unsigned>(static_cast<uint8_t>(v[i])));
        }
        literal(c, f.longDoubleEnding);
        return 0;
    case DDS_TK_CHAR:
        literal(c, f.charBeginning);
        // A zero character leaves the beginning and ending marks with nothing between them, and
        // the escape function is not called for it.
        if (v[0] != '\0') {
            f.printEscapedChar(&f, out, v[0]);
        }
        literal(c, f.charEnding);
        return 0;
    case DDS_TK_WCHAR: {
        uint16_t x;
        std::memcpy(&x, v, 2);
        literal(c, f.charBeginning);
        if (x != 0) {
            f.printEscapedWChar(&f, out, x);
        }
        literal(c, f.charEnding);
        return 0;
    }
    case DDS_TK_ENUM: {
        int32_t x;
        std::memcpy(&x, v, 4);
        int32_t index = -1;
        // The name is printed only when the format asks for names and the value matches an
        // enumerator. A value outside the enumeration falls through to its number, so it is still
        // visible in the output.
        if (f.printEnumNames && VOXCdrTypeCode_find_member_by_label(const_cast<TC *>(type), &index, x) && index >= 0) {
            literal(c, f.enumBeginning);
            literal(c, VOXCdrTypeCode_get_member_nameFunc(const_cast<TC *>(type), static_cast<uint32_t>(index)));
            literal(c, f.enumEnding);
        } else {
            VOXXMLSaveContext_freeform(out, "%" PRId32, x);
        }
        return 0;
    }
    case DDS_TK_STRING:
        // A text never set prints as the empty text.
        literal(c, f.stringBeginning);
        f.printEscapedString(&f, out, v != nullptr ? v : "");
        literal(c, f.stringEnding);
        return 0;
    case DDS_TK_WSTRING: {
        static const DDS_Wchar empty = 0;
        const auto *text = v != nullptr ? reinterpret_cast<const DDS_Wchar *>(v) : &empty;
        literal(c, f.stringBeginning);
        // The wide function takes a length, counted here in 16-bit units. A text that was never
        // set points at the static zero unit, so the count has a terminated text to work on.
        f.printEscapedWString(&f, out, text, static_cast<DDS_UnsignedLong>(textUnits(text, true)));
        literal(c, f.stringEnding);
        return 0;
    }
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "print member");
        return 1;
    }
}

// Prints a leaf completely, but for a complex member only the separator, since printPush and
// printPop write its marks. needs_separator says whether something was already written at this
// level; the early returns leave it alone so that skipped members cause no stray separator.
int printVisit(Visitor *visitor, Visited *m)
{
    auto *c = reinterpret_cast<PrintContext *>(visitor);
    const DDS_PrintFormat &f = *c->format;
    if (m->is_discriminator) {
        const TC *u = m->container_type;
        // For a discriminator, index is the position of the selected member, or -1 for none, as
        // visitContainer fills it in.
        c->print_discriminator = printsDiscriminator(f, u, m->index) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        // Cleared first so that a discriminator left out of the output does not put a separator
        // before the selected member. It is set again below once the discriminator has been
        // printed.
        c->needs_separator = DDS_BOOLEAN_FALSE;
        if (!c->print_discriminator) {
            return 0;
        }
        f.printUnionDiscriminatorBeginning(&f, c->save_context, c->indent);
        if (printValue(c, *m) != 0) {
            return 1;
        }
        f.printUnionDiscriminatorEnding(&f, c->save_context, c->indent);
        c->needs_separator = DDS_BOOLEAN_TRUE;
        return 0;
    }
    // Discriminators and elements have no member descriptor, hence the null test. Clearing enter
    // also keeps visitMember from descending into a complex member, which would print its marks
    // and contents.
    if (m->member != nullptr && m->member->_annotations.serialize == 0) {
        m->enter = DDS_BOOLEAN_FALSE;  // not part of the sample's serialized form: not printed
        return 0;
    }
    // Element 0 relies on the flag being false, as printPush or the context's initialization left
    // it.
    if (m->is_element && m->index > 0) {
        c->needs_separator = DDS_BOOLEAN_TRUE;
    }
    if (m->optional && m->value_address == nullptr) {
        // An unset optional member: its rendering, without a separator before it; a mutable type
        // does not list the members it does not hold.
        if (m->container_type != nullptr && (m->container_type->_kind & VOX_CDR_TYPECODE_FLAG_MUTABLE) != 0) {
            return 0;
        }
        // The flag is not raised here, so the next member gets a separator only if an earlier one
        // raised it. The null address also makes visitMember stop at this member.
        f.printUnsetOptionalMemberBeginning(&f, c->save_context, m->name, c->indent);
        literal(c, f.unsetOptionalMemberValue);
        f.printUnsetOptionalMemberEnding(&f, c->save_context, m->name, c->indent);
        return 0;
    }
    if (c->needs_separator) {
        literal(c, f.itemSeparator);
    }
    // Raised before the leaf test on purpose: printPush saves this true value and printPop
    // restores it, so the sibling after a complex member gets its separator.
    c->needs_separator = DDS_BOOLEAN_TRUE;
    if (!isLeaf(m->member_kind)) {
        return 0;  // opened by push
    }
    // Elements carry no name, so they are rendered through the item functions with their index,
    // and members through the type functions with their name.
    if (m->is_element) {
        f.printPrimitiveItemBeginning(&f, c->save_context, static_cast<DDS_UnsignedLong>(m->index), c->indent);
    } else {
        f.printPrimitiveTypeBeginning(&f, c->save_context, m->name, c->indent);
    }
    if (printValue(c, *m) != 0) {
        return 1;
    }
    if (m->is_element) {
        f.printPrimitiveItemEnding(&f, c->save_context, static_cast<DDS_UnsignedLong>(m->index), c->indent);
    } else {
        f.printPrimitiveTypeEnding(&f, c->save_context, m->name, c->indent);
    }
    return 0;
}

// Moves base from the sequence's record to its first element, from which the element offsets are
// counted. It is called only for a length above 0, so a missing buffer is an error here and not an
// empty sequence. For a nested sequence printPop puts the old base back.
int printBindToSequence(Visitor *visitor)
{
    visitor->base = elementsOf(visitor->_memoryManager, visitor->base);
    return visitor->base != nullptr ? 0 : 1;
}

void printLocate(Visitor *visitor, Visited *m)
{
    m->value_address = locateIn(visitor->_memoryManager, visitor->base, *m);
}

// Picks one of four pairs of format functions by two questions: is the value itself a collection,
// and is it an element of one. A sequence inside an array gets the array item pair, a structure
// inside an array the complex item pair.
void printMarker(PrintContext *c, const Visited &m, bool beginning)
{
    const DDS_PrintFormat &f = *c->format;
    const bool collection = m.member_kind == DDS_TK_SEQUENCE || m.member_kind == DDS_TK_ARRAY;
    const auto index = static_cast<DDS_UnsignedLong>(m.index);
    if (collection && m.is_element) {
        (beginning ? f.printArrayItemBeginning : f.printArrayItemEnding)(&f, c->save_context, index, c->indent);
    } else if (collection) {
        (beginning ? f.printArrayBeginning : f.printArrayEnding)(&f, c->save_context, m.name, c->indent);
    } else if (m.is_element) {
        (beginning ? f.printComplexItemBeginning : f.printComplexItemEnding)(&f, c->save_context, index, c->indent);
    } else {
        (beginning ? f.printComplexTypeBeginning : f.printComplexTypeEnding)(&f, c->save_context, m.name, c->indent);
    }
}

// The opening mark is written at the parent's indent, before anything changes. Then base becomes
// the member's value, so the children's offsets count from there, the indent grows by one and the
// first child starts without a separator.
void printPush(Visitor *visitor, const Visited *m, DDS_DynamicData2VisitorState *saved)
{
    auto *c = reinterpret_cast<PrintContext *>(visitor);
    saved->base = visitor->base;
    saved->needs_separator = c->needs_separator;
    saved->indent = c->indent;
    printMarker(c, *m, true);
    visitor->base = static_cast<char *>(m->value_address);
    c->indent += 1;
    c->needs_separator = DDS_BOOLEAN_FALSE;
}

// The state is restored before the closing mark is written, so both marks share one indent: opened
// at 2, children at 3, closed at 2.
void printPop(Visitor *visitor, const Visited *m, DDS_DynamicData2VisitorState *saved)
{
    auto *c = reinterpret_cast<PrintContext *>(visitor);
    visitor->base = saved->base;
    c->indent = saved->indent;
    c->needs_separator = saved->needs_separator;
    printMarker(c, *m, false);
}

/* Equality visitor. */

void reportDifference(EqualContext *c, const Visited &m)
{
    // A difference is a result, not an error: the callbacks still return 0. Clearing keep_going
    // ends every loop of the walk on the way out.
    c->equal = DDS_BOOLEAN_FALSE;
    c->visitor.keep_going = DDS_BOOLEAN_FALSE;
    if (c->reported) {
        return;
    }
    c->reported = DDS_BOOLEAN_TRUE;
    // Structure and union members have a name, and so does a discriminator that selects a member.
    // Elements are reported by index with the name of their collection.
    if (m.name != nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_NAME_ss,
                       m.name, typeName(m.container_type));
    } else if (m.collection_member_name != nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_dss,
                       static_cast<int>(m.index), m.collection_member_name, typeName(m.container_type));
    } else {
        // Reached when there is no name at all: an element of a top-level collection or of a
        // collection nested directly in another, or a discriminator that selects no member, which
        // is shown as -1.
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_d,
                       static_cast<int>(m.is_discriminator ? -1 : m.index));
    }
}

// Compares the two values equalLocate found for one member. Only leaves, presence and sequence
// lengths are decided here; the rest is settled when the walk goes into the members. The return
// value is 0 even for a difference, which is recorded in the context.
int equalVisit(Visitor *visitor, Visited *m)
{
    auto *c = reinterpret_cast<EqualContext *>(visitor);
    const char *a = static_cast<const char *>(m->value_address);
    const char *b = static_cast<const char *>(c->other_value_address);
    const bool wide = m->member_kind == DDS_TK_WSTRING;
    // Exactly one side being set is a difference. This must come before the text comparison, which
    // would take an unset optional text and an empty one as equal.
    if (m->optional && (a == nullptr) != (b == nullptr)) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BOTH_MEMBERS_NOT_SET_ss,
                       a != nullptr ? "self" : "other", a != nullptr ? "other" : "self");
        reportDifference(c, *m);
        return 0;
    }
    if (isText(m->member_kind)) {
        // A required text never set is empty.
        static const DDS_Wchar emptyWide = 0;
        const void *ta = a != nullptr ? static_cast<const void *>(a) : wide ? static_cast<const void *>(&emptyWide) : "";
        const void *tb = b != nullptr ? static_cast<const void *>(b) : wide ? static_cast<const void *>(&emptyWide) : "";
        const size_t na = textUnits(ta, wide);
        const size_t nb = textUnits(tb, wide);
        // The lengths are compared first, so memcmp reads only units both texts have: "ab" and
        // "abc" differ by 2 against 3 and no byte is compared. The count is in units, so a wide
        // text needs twice as many bytes.
        if (na != nb || (na != 0 && std::memcmp(ta, tb, na * (wide ? 2u : 1u)) != 0)) {
            // The message takes two char strings, so wide texts are reported without their
            // contents.
            if (!wide) {
                DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA,
                               DDS_LOG_DYNAMICDATA2_STRING_NOT_EQUAL_ss, static_cast<const char *>(ta),
                               static_cast<const char *>(tb));
            }
            reportDifference(c, *m);
        }
        return 0;
    }
    if (a == nullptr || b == nullptr) {
        return 0;  // both absent
    }
    const uint32_t width = primitiveWidth(m->member_kind);
    if (width != 0) {
        // The comparison is by bytes, not by number: 0.0 and -0.0 differ, while two NaNs with the
        // same bits are equal.
        if (std::memcmp(a, b, width) != 0) {
            reportDifference(c, *m);
        }
        return 0;
    }
    // visitContainer takes the element count from the first sample alone. Stopping at unequal
    // lengths is what keeps it from indexing past the end of the shorter sequence in the other
    // sample.
    if (m->member_kind == DDS_TK_SEQUENCE) {
        const uint32_t la = reinterpret_cast<const DDS_DynamicData2SequenceMember *>(a)->length;
        const uint32_t lb = reinterpret_cast<const DDS_DynamicData2SequenceMember *>(b)->length;
        if (la != lb) {
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA,
                           DDS_LOG_DYNAMICDATA2_SEQUENCE_LENGTH_NOT_EQUAL_dd, static_cast<int>(la),
                           static_cast<int>(lb));
            reportDifference(c, *m);
        }
    }
    return 0;  // structures, unions, arrays and sequences of one length: through their members
}

// Both bases move together. By now the lengths are known to be equal and above 0, so each side
// must have a buffer, and one missing is an error.
int equalBindToSequence(Visitor *visitor)
{
    auto *c = reinterpret_cast<EqualContext *>(visitor);
    visitor->base = elementsOf(visitor->_memoryManager, visitor->base);
    c->other_base = elementsOf(c->other_memory_manager, c->other_base);
    return visitor->base != nullptr && c->other_base != nullptr ? 0 : 1;
}

// Both samples are of one type, so one offset serves both, but each reference is resolved with its
// own sample's manager.
void equalLocate(Visitor *visitor, Visited *m)
{
    auto *c = reinterpret_cast<EqualContext *>(visitor);
    m->value_address = locateIn(visitor->_memoryManager, visitor->base, *m);
    c->other_value_address = locateIn(c->other_memory_manager, c->other_base, *m);
}

// other_value_address is a single field of the context that the next locate overwrites, so it has
// to be taken over here, before the first child is visited.
void equalPush(Visitor *visitor, const Visited *m, DDS_DynamicData2VisitorState *saved)
{
    auto *c = reinterpret_cast<EqualContext *>(visitor);
    saved->base = visitor->base;
    saved->other_base = c->other_base;
    visitor->base = static_cast<char *>(m->value_address);
    c->other_base = static_cast<char *>(c->other_value_address);
}

void equalPop(Visitor *visitor, const Visited *, DDS_DynamicData2VisitorState *saved)
{
    auto *c = reinterpret_cast<EqualContext *>(visitor);
    visitor->base = saved->base;
    c->other_base = saved->other_base;
}

// Logs and returns 1 so that callers can return its result directly. Each level of the walk adds
// its own message, which gives a trail from the innermost member outwards.
int failed(const char *what)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, what);
    return 1;
}

}  // namespace
}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {

// Handles one member in a fixed order: resolve its type, locate its value, call visit, then
// descend if the kind is complex. The resolved type and kind are written back because
// locate_member and visit choose by them.
int DDS_DynamicData2Visitor_visitMember(Visitor *visitor, const DDS_TypeCode *container_type, Visited *member)
{
    member->member_type = resolve(const_cast<TC *>(member->member_type));
    member->member_kind = kindOf(member->member_type);
    // Set before visit so that the callback can veto the descent by clearing it.
    member->enter = DDS_BOOLEAN_TRUE;
    visitor->locate_member(visitor, member);
    const DDS_TCKind kind = member->member_kind;
    if (!isLeaf(kind) && !isComplex(kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kind));
        return 1;
    }
    int rc = visitor->visit(visitor, member);
    // An absent value has nothing to enter, and after a difference keep_going is already false, so
    // neither is descended into.
    if (rc == 0 && isComplex(kind) && visitor->keep_going && member->enter && member->value_address != nullptr) {
        DDS_DynamicData2VisitorState saved {};
        visitor->push(visitor, member, &saved);
        // The container's type and the member's name go along so that elements of a collection can
        // be reported as part of the member that holds them.
        rc = DDS_DynamicData2Visitor_visitContainer(visitor, member->member_type, container_type, member->name);
        // After a failure or an early stop the state is not popped, so base may still point into
        // an inner value. A context has to be initialized again before another walk.
        if (rc == 0 && visitor->keep_going) {
            visitor->pop(visitor, member, &saved);
        }
    }
    if (rc != 0) {
        char what[160];
        if (member->name != nullptr) {
            std::snprintf(what, sizeof what, "Error visiting %s", member->name);
        } else if (!member->is_discriminator) {
            std::snprintf(what, sizeof what, "Error visiting index %d", static_cast<int>(member->index));
        } else {
            std::snprintf(what, sizeof what, "Error visiting union discriminator");
        }
        return failed(what);
    }
    return 0;
}

// Expects base to point at the container's own value and visits its parts through visitMember,
// which calls back here for complex ones. The type must have its sample layout, even for a
// collection.
int DDS_DynamicData2Visitor_visitContainer(Visitor *visitor, const DDS_TypeCode *container_type,
                                           const DDS_TypeCode *enclosing_type, const char *collection_member_name)
{
    TC *tc = resolve(const_cast<TC *>(container_type));
    if (visitor == nullptr || tc == nullptr || tc->_sampleAccessInfo == nullptr) {
        return failed("visit container");
    }
    // depth counts the containers now open. The limit bounds the recursion for values nested
    // deeply.
    if (visitor->depth >= kMaxDepth) {
        return failed("visit container (nested too deeply)");
    }
    // From here on failures go through rc instead of returning, so that the decrement at the end
    // matches this increment on every path.
    ++visitor->depth;
    const DDS_TCKind kind = kindOf(tc);
    int rc = 0;
    Visited m {};
    m.container_kind = kind;
    m.container_type = tc;
    m.index = -1;
    if (isAggregate(kind)) {
        std::vector<MemberRef> members;
        rc = flatten(tc, members) ? 0 : 1;
        for (size_t i = 0; rc == 0 && i < members.size() && visitor->keep_going; ++i) {
            // ref.index counts within the declaring type, while i counts over the flattened list.
            // With two base members, the first member of the derived type has i = 2 and ref.index
            // = 0, so the descriptor and the offset must both come from ref.declaring.
            const MemberRef &ref = members[i];
            const DDS_TypeCodeMember &member = ref.declaring->_members[ref.index];
            // Starts from a cleared record so that no address or flag of the previous member
            // carries over.
            m = Visited {};
            m.container_kind = kind;
            m.container_type = tc;
            m.member = &member;
            m.member_type = member._typeCode;
            m.index = static_cast<DDS_Long>(i);
            m.name = member._name;
            m.optional = member._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            m.offset = ref.declaring->_sampleAccessInfo->memberAccessInfos[ref.index].offset;
            rc = DDS_DynamicData2Visitor_visitMember(visitor, tc, &m);
        }
    } else if (kind == DDS_TK_UNION) {
        const uint32_t at = tc->_sampleAccessInfo->memberAccessInfos[0].offset;
        // The selected member is worked out from the discriminator stored in the sample. It is -1
        // when there is no value to read.
        const int32_t selected = visitor->base != nullptr ? selectedBy(tc, readDiscriminator(tc, visitor->base + at))
                                                          : -1;
        m.is_discriminator = DDS_BOOLEAN_TRUE;
        m.member_type = tc->_typeCode;
        m.index = selected;
        m.name = selected >= 0 ? tc->_members[selected]._name : nullptr;  // names a difference
        m.offset = at;
        // The discriminator goes first for a reason: if it differs between two samples, the
        // equality visitor stops here, and the other sample's branch is not read as the type of a
        // member it does not hold.
        rc = DDS_DynamicData2Visitor_visitMember(visitor, tc, &m);
        if (rc == 0 && selected >= 0 && visitor->keep_going) {
            m = Visited {};
            m.container_kind = kind;
            m.container_type = tc;
            m.member = &tc->_members[selected];
            m.member_type = tc->_members[selected]._typeCode;
            m.index = selected;
            m.name = tc->_members[selected]._name;
            // The offset depends on the union alone, not on which member is selected.
            m.offset = branchOffset(tc);
            rc = DDS_DynamicData2Visitor_visitMember(visitor, tc, &m);
        }
    } else if (kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE) {
        TC *element = resolve(tc->_typeCode);
        uint32_t count = 0;
        uint32_t size = 0;
        if (kind == DDS_TK_SEQUENCE) {
            // Length and element size have to be read while base still points at the sequence's
            // record, because bind_to_sequence replaces it with the address of the elements.
            const auto *seq = reinterpret_cast<const DDS_DynamicData2SequenceMember *>(visitor->base);
            count = seq != nullptr ? seq->length : 0;
            size = seq != nullptr ? seq->member_size : 0;
            // An empty sequence may have no buffer, which the bind callbacks would report as a
            // failure, so it is not bound.
            if (count > 0) {
                rc = visitor->bind_to_sequence(visitor);
            }
        } else {
            count = DDS_TypeCode_element_count(tc, nullptr);
            size = slotSize(element);
        }
        for (uint32_t i = 0; rc == 0 && i < count && visitor->keep_going; ++i) {
            m = Visited {};
            m.container_kind = kind;
            // For an element this is the type that holds the collection, not the collection's own
            // type, as the difference message names it. It is null for a top-level collection.
            m.container_type = enclosing_type != nullptr ? resolve(const_cast<TC *>(enclosing_type)) : nullptr;
            m.collection_member_name = collection_member_name;
            m.member_type = element;
            m.index = static_cast<DDS_Long>(i);
            m.is_element = DDS_BOOLEAN_TRUE;
            // Elements lie one after another from base: with a size of 4, element 3 is at offset
            // 12.
            m.offset = i * size;
            rc = DDS_DynamicData2Visitor_visitMember(visitor, tc, &m);
        }
    } else {
        rc = 1;
    }
    --visitor->depth;
    if (rc != 0) {
        char what[160];
        std::snprintf(what, sizeof what, "Error visiting %s", typeName(tc));
        return failed(what);
    }
    return 0;
}

// Zeroing the context also clears needs_separator and depth, so the first item gets no separator.
// The pointers are kept as given, so values, save context and format must outlive the walk. A null
// format is tolerated only here; the print callbacks read through it.
void DDS_DynamicData2VisitorPrintContext_initialize(PrintContext *context, ZIZOInlineMemory *memory_manager,
                                                    void *values, VOXXMLSaveContext *save_context,
                                                    const DDS_PrintFormat *format)
{
    std::memset(context, 0, sizeof *context);
    context->visitor._memoryManager = memory_manager;
    context->visitor.base = static_cast<char *>(values);
    context->visitor.keep_going = DDS_BOOLEAN_TRUE;
    context->visitor.visit = printVisit;
    context->visitor.bind_to_sequence = printBindToSequence;
    context->visitor.locate_member = printLocate;
    context->visitor.push = printPush;
    context->visitor.pop = printPop;
    context->indent = format != nullptr ? format->initialIndent : 0;
    context->save_context = save_context;
    context->format = format;
}

// equal starts true and only a found difference clears it, so it also stays true when the walk
// fails. A caller has to check the walk's return code before relying on it.
void DDS_DynamicData2VisitorEqualContext_initialize(EqualContext *context, ZIZOInlineMemory *memory_manager,
                                                    ZIZOInlineMemory *other_memory_manager, void *values,
                                                    void *other_values)
{
    std::memset(context, 0, sizeof *context);
    context->visitor._memoryManager = memory_manager;
    context->visitor.base = static_cast<char *>(values);
    context->visitor.keep_going = DDS_BOOLEAN_TRUE;
    context->visitor.visit = equalVisit;
    context->visitor.bind_to_sequence = equalBindToSequence;
    context->visitor.locate_member = equalLocate;
    context->visitor.push = equalPush;
    context->visitor.pop = equalPop;
    context->equal = DDS_BOOLEAN_TRUE;
    context->other_memory_manager = other_memory_manager;
    context->other_base = static_cast<char *>(other_values);
}

// Prints a whole sample: the outer marks here, everything inside them by the visitor walk.
DDS_ReturnCode_t DDS_DynamicData2_print_w_formatI(const DDS_DynamicData2 *self, VOXXMLSaveContext *save_context,
                                                  const DDS_PrintFormat *format, const char *type_name)
{
    if (self == nullptr || save_context == nullptr || format == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : save_context == nullptr ? "save_context" : "format");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_type == nullptr || self->_value == nullptr || format->initialIndent < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    PrintContext context;
    DDS_DynamicData2VisitorPrintContext_initialize(&context, self->_memoryManager, self->_value, save_context, format);
    const DDS_TCKind kind = kindOf(self->_type);
    const bool collection = kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY;
    const char *name = type_name != nullptr ? type_name : "";
    // A top-level collection gets its array marks whatever encloseTopLevel says, and without a
    // name, so type_name has no effect on it.
    if (collection) {
        format->printArrayBeginning(format, save_context, nullptr, format->topLevelIndent);
    } else if (format->encloseTopLevel) {
        format->printTopLevelBeginning(format, save_context, name, format->topLevelIndent);
    }
    // No enclosing type and no member name exist at the top. On failure the text written so far
    // stays in the save context and the closing mark is not added.
    if (DDS_DynamicData2Visitor_visitContainer(&context.visitor, self->_type, nullptr, nullptr) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "visit container");
        return DDS_RETCODE_ERROR;
    }
    if (collection) {
        format->printArrayEnding(format, save_context, nullptr, format->topLevelIndent);
    } else if (format->encloseTopLevel) {
        format->printTopLevelEnding(format, save_context, name, format->topLevelIndent);
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
