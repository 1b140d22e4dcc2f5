/* TypeCode kinds, queries, member accessors and member additions. */
#include <cstring>
#include <type_traits>

#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

namespace {

// Kinds whose members have a type and an id. Enumerations are left out here because their members
// carry ordinals instead; kWithMembers adds them for the queries on member counts and names.
constexpr std::initializer_list<int> kAggregated = {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE, DDS_TK_SPARSE};
constexpr std::initializer_list<int> kWithMembers = {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_ENUM, DDS_TK_VALUE,
                                                     DDS_TK_SPARSE};

// The first word of either form (read bytewise: only it may be read from a serialized TypeCode).
uint32_t kindWordOf(const DDS_TypeCode *tc)
{
    uint32_t word = 0;
    std::memcpy(&word, tc, sizeof word);
    return word;
}

DDS_Boolean toBoolean(VOXBoolean value)
{
    return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// A kind a C caller passes may be any value of the enum's underlying type, which a C++
// DDS_TCKind may not hold: the kind operations read the value's bytes rather than the enum.
int kindValue(const DDS_TCKind &kind)
{
    std::underlying_type_t<DDS_TCKind> raw;
    std::memcpy(&raw, &kind, sizeof raw);
    return static_cast<int>(raw);
}

}  // namespace

extern "C" {

/* ---- Kinds ----------------------------------------------------------------------------------- */

DDS_Boolean DDS_TCKind_is_primitive(DDS_TCKind kind)
{
    const int k = kindValue(kind);
    // Tests the numeric value, so a value outside the enum simply gives false. For example 9, 12
    // and 17 are accepted, while 0, 10, 13 and 21 are not.
    return ((k >= 1 && k <= 9) || k == 12 || (k >= 17 && k <= 20)) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_UnsignedShort DDS_TCKind_to_cdr_primitive_type(DDS_TCKind kind)
{
    // The result is a separate numbering, not the DDS_TCKind value. Since 0 is a real answer
    // (DDS_TK_CHAR), a kind without an entry gives 0xFFFF instead.
    switch (kindValue(kind)) {
    case DDS_TK_CHAR: return 0;
    case DDS_TK_WCHAR: return 1;
    case DDS_TK_OCTET: return 2;
    case DDS_TK_SHORT: return 3;
    case DDS_TK_USHORT: return 4;
    case DDS_TK_LONG: return 5;
    case DDS_TK_ULONG: return 6;
    case DDS_TK_LONGLONG: return 7;
    case DDS_TK_ULONGLONG: return 8;
    case DDS_TK_FLOAT: return 9;
    case DDS_TK_DOUBLE: return 10;
    case DDS_TK_LONGDOUBLE: return 11;
    case DDS_TK_BOOLEAN: return 12;
    case DDS_TK_ENUM: return 13;
    default: return 0xFFFF;
    }
}

DDS_TCKind DDS_TypeCode_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_kind"};
    // DDS_TK_NULL is also what a failed query returns, so a caller that must tell the two apart
    // has to look at the exception code.
    return q.start(true) ? q.kind : DDS_TK_NULL;
}

void DDS_TypeCode_check_min_max_annotation_kind(DDS_TCKind kind, DDS_ExceptionCode_t *ex)
{
    const int k = kindValue(kind);
    // The range test comes before the cast, so that only a value between 0 and DDS_TK_RAW_KEYED is
    // turned into a DDS_TCKind. An accepted kind leaves the exception code as the caller had it:
    // this function writes it on refusal and does not reset it.
    if (k < 0 || k > DDS_TK_RAW_KEYED ||
        !kindIn(static_cast<DDS_TCKind>(k), {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_FLOAT,
                                             DDS_TK_DOUBLE, DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_LONGDOUBLE})) {
        setEx(ex, DDS_EXCEPTION_BAD_KIND);
    }
}

/* ---- Type-level queries ---------------------------------------------------------------------- */

DDS_ExtensibilityKind DDS_TypeCode_extensibility_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_extensibility_kind"};
    int32_t kind = 1;
    // Both a refused query and a failed read fall back to extensible, so that result is certain
    // only when the exception code is clear.
    if (!q.start(true) || !q.got(VOXCdrTypeCode_get_extensibility_kind(self, &kind), 0)) {
        return DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    return static_cast<DDS_ExtensibilityKind>(kind);
}

DDS_UnsignedLong DDS_TypeCode_data_representation_mask(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return 5;
    }
    const VOXXCdrTypeCodeAnnotations *annotations = VOXCdrTypeCode_get_annotations(self);
    // A type without annotations gets the default mask 5, that is bits 0 and 2. A null type gives
    // the same mask, but with a bad-parameter code.
    return annotations != nullptr ? annotations->allowedDataRepresentationMask : 5;
}

DDS_Boolean DDS_TypeCode_is_flat_data_language_binding(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, self == nullptr ? DDS_EXCEPTION_BAD_PARAMETER : DDS_EXCEPTION_NONE);
    // The flag is a bit of the kind word, which kindWordOf can read from either form, so no Query
    // is needed; the null test must come first because the word is read through the pointer.
    return self != nullptr && (kindWordOf(self) & DDS_TYPECODE_FLAT_DATA_FLAG) != 0;
}

DDS_Boolean DDS_TypeCode_is_shmem_ref_transfer_mode(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, self == nullptr ? DDS_EXCEPTION_BAD_PARAMETER : DDS_EXCEPTION_NONE);
    return self != nullptr && (kindWordOf(self) & DDS_TYPECODE_SHMEM_REF_FLAG) != 0;
}

const char *DDS_TypeCode_name(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_name"};
    if (!q.start({DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_ENUM, DDS_TK_ALIAS, DDS_TK_VALUE, DDS_TK_SPARSE})) {
        return nullptr;
    }
    const char *name = VOXCdrTypeCode_get_name(self);
    // A kind that passed the check above is expected to have a name, so a missing one is reported
    // as damage in the type code and not as an unnamed type.
    if (name == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return name;
}

DDS_Short DDS_TypeCode_type_modifier(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_type_modifier"};
    int16_t modifier = 0;
    // Unions are refused here, although most aggregated queries take them. The result 0 stands for
    // failure as well as for a stored modifier of 0; the exception code separates the two.
    if (!q.start({DDS_TK_STRUCT, DDS_TK_VALUE, DDS_TK_SPARSE}) ||
        !q.got(VOXCdrTypeCode_get_type_modifier(self, &modifier), 0)) {
        return 0;
    }
    return modifier;
}

DDS_Boolean DDS_TypeCode_is_alias_pointer(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_is_alias_pointer"};
    VOXBoolean value = VOX_FALSE;
    if (!q.start({DDS_TK_ALIAS}) || !q.got(VOXCdrTypeCode_is_alias_pointer(self, &value), 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(value);
}

DDS_TypeCode *DDS_TypeCode_discriminator_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_discriminator_type"};
    if (!q.start({DDS_TK_UNION})) {
        return nullptr;
    }
    DDS_TypeCode *result = VOXCdrTypeCode_get_discriminator_type(self);
    if (result == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return result;
}

DDS_Long DDS_TypeCode_default_index(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_default_index"};
    int32_t index = -1;
    // A failure returns 0, which is also a valid member index, whereas label_index below reads -1
    // as "no default member". Callers therefore have to test the exception code before using the
    // index.
    if (!q.start({DDS_TK_UNION}) || !q.got(VOXCdrTypeCode_get_default_index(self, &index), 0)) {
        return 0;
    }
    return index;
}

// Finds the union member selected by a label: the first non-default member that lists the label,
// or else the default member, or -1 if there is none. Take member 0 with labels 1 and 2, member 1
// as the default and member 2 with label 5: label 2 gives 0, label 5 gives 2 and label 7 gives 1.
DDS_Long DDS_TypeCode_label_index(const DDS_TypeCode *self, DDS_Long label, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_label_index"};
    if (!q.start({DDS_TK_UNION})) {
        return -1;
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(self, ex);
    if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
        return -1;
    }
    DDS_Long defaultIndex = DDS_TypeCode_default_index(self, ex);
    if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
        return -1;
    }
    // A local code is used inside the loop so that a failed label read stops the search even when
    // the caller passed no exception pointer.
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        // The default member's own labels are not compared. It is the answer when nothing else
        // matches, so another member that holds the label takes precedence.
        if (defaultIndex != -1 && static_cast<DDS_Long>(i) == defaultIndex) {
            continue;
        }
        DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(self, i, &local);
        for (DDS_UnsignedLong l = 0; local == DDS_EXCEPTION_NONE && l < labels; ++l) {
            if (DDS_TypeCode_member_label(self, i, l, &local) == label && local == DDS_EXCEPTION_NONE) {
                return static_cast<DDS_Long>(i);
            }
        }
        // A label that could not be read might have been the match, so the search ends with an
        // error and does not fall through to the default member.
        if (local != DDS_EXCEPTION_NONE) {
            setEx(ex, local);
            return -1;
        }
    }
    return defaultIndex >= 0 ? defaultIndex : -1;
}

DDS_UnsignedLong DDS_TypeCode_length(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_length"};
    uint32_t length = 0;
    // One query serves strings, sequences, arrays and raw kinds. Any other kind is refused with
    // the result 0, so 0 has to be read together with the exception code.
    if (!q.start({DDS_TK_STRING, DDS_TK_SEQUENCE, DDS_TK_ARRAY, DDS_TK_WSTRING, DDS_TK_RAW, DDS_TK_RAW_KEYED}) ||
        !q.got(VOXCdrTypeCode_get_length(self, &length), 0)) {
        return 0;
    }
    return length;
}

DDS_UnsignedLong DDS_TypeCode_array_dimension_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_array_dimension_count"};
    uint32_t count = 0;
    if (!q.start({DDS_TK_ARRAY}) || !q.got(VOXCdrTypeCode_get_array_dimension_count(self, &count), 0)) {
        return 0;
    }
    return count;
}

DDS_UnsignedLong DDS_TypeCode_array_dimension(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                              DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_array_dimension"};
    uint32_t count = 0;
    uint32_t dimension = 0;
    if (!q.start({DDS_TK_ARRAY}) || !q.got(VOXCdrTypeCode_get_array_dimension_count(self, &count), 0)) {
        return 0;
    }
    // A dimension count of 0 is treated as 1, so index 0 is still passed on to the accessor. With
    // a count of 3, indexes 0 to 2 are accepted and 3 gives a bounds error; with a count of 0 or
    // 1, index 1 already does.
    if (index >= (count < 1 ? 1u : count)) {
        q.fail(DDS_EXCEPTION_BOUNDS);
        return 0;
    }
    if (!q.got(VOXCdrTypeCode_get_array_dimension(self, index, &dimension), 0)) {
        return 0;
    }
    return dimension;
}

// Multiplies the array's dimensions, so a 3 by 4 array has 12 elements. If a dimension cannot be
// read, the product reached so far is returned along with the exception code and must not be taken
// for the full count.
DDS_UnsignedLong DDS_TypeCode_element_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_element_count"};
    uint32_t count = 0;
    if (!q.start({DDS_TK_ARRAY}) || !q.got(VOXCdrTypeCode_get_array_dimension_count(self, &count), 0)) {
        return 0;
    }
    // The product is 64 bits wide and is tested after each step. Before a multiplication it is at
    // most UINT32_MAX, and so is the dimension, so the 64-bit result cannot wrap. For 65536 by
    // 65536 it reaches 4294967296, one more than UINT32_MAX, and is refused.
    uint64_t product = 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t dimension = 0;
        if (!q.got(VOXCdrTypeCode_get_array_dimension(self, i, &dimension), 0)) {
            return static_cast<DDS_UnsignedLong>(product);
        }
        product *= dimension;
        if (product > UINT32_MAX) {
            /* Not a count a 32-bit answer can give: 0, and the type code is at fault. */
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
            return 0;
        }
    }
    return static_cast<DDS_UnsignedLong>(product);
}

DDS_TypeCode *DDS_TypeCode_content_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_content_type"};
    if (!q.start({DDS_TK_SEQUENCE, DDS_TK_ARRAY, DDS_TK_ALIAS})) {
        return nullptr;
    }
    DDS_TypeCode *content = VOXCdrTypeCode_get_content_type(self);
    // Sequences, arrays and aliases are defined by what they contain, so a missing content type is
    // reported as a bad type code.
    if (content == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return content;
}

DDS_TypeCode *DDS_TypeCode_concrete_base_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_concrete_base_type"};
    if (!q.start({DDS_TK_STRUCT, DDS_TK_VALUE, DDS_TK_SPARSE})) {
        return nullptr;
    }
    // "No base type" is not a null pointer at this level: it is a base whose kind is DDS_TK_NULL.
    // A null pointer from the accessor is therefore an error.
    DDS_TypeCode *base = VOXCdrTypeCode_get_concrete_base_type(self);
    if (base == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
        return nullptr;
    }
    DDS_TCKind baseKind = DDS_TypeCode_kind(base, ex);
    // DDS_TK_NULL with a clear exception code means that the type has no base, and the caller gets
    // null without an error. If the caller passed no exception pointer, a failed kind query cannot
    // be told from this case and gives null too.
    if (baseKind == DDS_TK_NULL && (ex == nullptr || *ex == DDS_EXCEPTION_NONE)) {
        return nullptr;
    }
    return base;
}

// Gives the base type with its aliases removed: for a base that is an alias of an alias of a
// struct, two steps lead to the struct. Null with a clear exception code means that there is no
// base type, which the functions that walk the base chain use as their normal end.
DDS_TypeCode *DDS_TypeCode_concrete_base_no_alias_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    // Errors are collected locally because the loop has to see them even if the caller passed no
    // exception pointer; they are handed over once, after the loop.
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(self, &local);
    // An alias chain is bounded so that a damaged one cannot loop.
    for (int step = 0; base != nullptr && local == DDS_EXCEPTION_NONE && step < 1024; ++step) {
        // Stops at the first type that is not an alias. A failed kind query ends the loop as well,
        // and the code it left in local turns the result into null below.
        if (DDS_TypeCode_kind(base, &local) != DDS_TK_ALIAS || local != DDS_EXCEPTION_NONE) {
            break;
        }
        base = DDS_TypeCode_content_type(base, &local);
    }
    setEx(ex, local);
    return local == DDS_EXCEPTION_NONE ? base : nullptr;
}

DDS_UnsignedLong DDS_TypeCode_get_serialized_size(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    // A length of 0 or more is already the complete answer. A negative one means that the size has
    // to be computed from the type instead.
    int32_t length = VOXCdrTypeCode_get_stream_length(self);
    if (length >= 0) {
        return static_cast<DDS_UnsignedLong>(length);
    }
    // A type without an encoding (a recursive type, which has no tree form) has no size: 0, not
    // just the 6 octets counted in front of the encoding.
    uint32_t size = VOXCdrTypeCode_get_serialized_size(6, self);
    if (size == 0) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return 0;
    }
    // The computed size leaves out the 6 octets in front of the encoding, so they are added here:
    // a computed 40 gives 46.
    return size + 6;
}

DDS_Boolean DDS_TypeCode_equal(const DDS_TypeCode *tc1, const DDS_TypeCode *tc2, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (tc1 == nullptr || tc2 == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_BOOLEAN_FALSE;
    }
    VOXBoolean equal = VOX_FALSE;
    // The call's return value says whether the comparison could be made, and its output says
    // whether the types match. False with a clear exception code thus means "different", while
    // false with a bad type code means "not known".
    if (!VOXCdrTypeCode_equal(tc1, tc2, &equal)) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(equal);
}

/* ---- Member queries -------------------------------------------------------------------------- */

DDS_UnsignedLong DDS_TypeCode_member_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_count"};
    DDS_UnsignedLong count = 0;
    // Enumerations are accepted here, in contrast to the type and id queries, because their
    // enumerators count as members.
    if (!q.start(kWithMembers) || !q.memberCount(&count)) {
        return 0;
    }
    return count;
}

const char *DDS_TypeCode_member_name(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_name"};
    if (!q.start(kWithMembers) || !q.member(index)) {
        return nullptr;
    }
    // The _members array exists in the tree form only. A serialized type code is a stream of
    // octets, so its names have to come from the accessor; reading the field there would interpret
    // stream data as a pointer.
    const char *name = isSerialized(self) ? VOXCdrTypeCode_get_member_nameFunc(self, index) : self->_members[index]._name;
    if (name == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return name;
}

// Returns the member's position, or -1. A name that is simply absent gives -1 with no error set by
// this function, so "not found" and "could not search" differ in the exception code. Type codes
// with an index are answered from it, others by a scan in member order.
DDS_Long DDS_TypeCode_find_member_by_name(const DDS_TypeCode *self, const char *name, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_find_member_by_name"};
    if (!q.start(kWithMembers)) {
        return -1;
    }
    // Tested after the kind, so a type without members reports its kind error even if the name is
    // null too.
    if (name == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_PARAMETER);
        return -1;
    }
    const DDS_IndexedTypeCode *indexed = indexedOf(self);
    if (indexed != nullptr && indexed->_index != nullptr) {
        return DDS_TypeCodeIndex_find_by_name(indexed->_index, name);
    }
    DDS_UnsignedLong count = 0;
    if (!q.memberCount(&count)) {
        return -1;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const char *member = isSerialized(self) ? VOXCdrTypeCode_get_member_nameFunc(self, i) : self->_members[i]._name;
        // Nameless members are skipped and not reported, so one of them does not prevent a later
        // member from being found. If a name occurs twice, the scan returns the lower position.
        if (member != nullptr && std::strcmp(member, name) == 0) {
            return static_cast<DDS_Long>(i);
        }
    }
    return -1;
}

DDS_TypeCodeMember *DDS_TypeCode_get_member_by_index(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                     DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_get_member_by_index"};
    // Sparse types are refused here although the other member queries take them, so code that
    // handles sparse types has to use the queries by index.
    if (!q.start({DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_ENUM, DDS_TK_VALUE}) || !q.member(index)) {
        return nullptr;
    }
    DDS_TypeCodeMember *member = VOXCdrTypeCode_get_member(self, index);
    if (member == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return member;
}

DDS_TypeCode *DDS_TypeCode_member_type(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    // Representation 0 stands for the member as a whole. In a kind other than sparse it is the one
    // representation a member has, as member_representation_count reports.
    return DDS_TypeCode_member_representation_type(self, index, 0, ex);
}

DDS_TypeCode *DDS_TypeCode_member_representation_type(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                      DDS_UnsignedLong rep, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_representation_type"};
    // The order matters: the kind must be known to have members before the index is checked, and
    // the index must be valid before the representation of that member is.
    if (!q.start(kAggregated) || !q.member(index) || !q.representation(index, rep)) {
        return nullptr;
    }
    // Sparse members can have several types, so the representation number is used for them alone.
    // For the other kinds the member has one type, read through the accessor in the serialized
    // form and straight from the member array in the tree form.
    DDS_TypeCode *type = q.kind == DDS_TK_SPARSE ? VOXCdrTypeCode_get_representation_type(self, index, rep)
                         : isSerialized(self)    ? VOXCdrTypeCode_get_member_typeFunc(self, index)
                                                 : self->_members[index]._typeCode;
    if (type == nullptr) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return type;
}

DDS_UnsignedShort DDS_TypeCode_member_representation_count(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                           DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_representation_count"};
    if (!q.start(kAggregated) || !q.member(index)) {
        return 0;
    }
    // Answered without a lookup, but after the index check, so a bad index is still refused for
    // these kinds.
    if (q.kind != DDS_TK_SPARSE) {
        return 1;
    }
    uint16_t count = 0;
    return q.got(VOXCdrTypeCode_get_representation_count(self, index, &count), 0) ? count : 0;
}

DDS_Long DDS_TypeCode_member_id(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_member_representation_id(self, index, 0, ex);
}

// The result on failure depends on the cause: a representation number above 0xFFFF, a refused kind
// or a failed read gives DDS_TYPECODE_MEMBER_ID_INVALID, while an index or representation that
// fails its check gives 0. As 0 can also be a real id, the exception code decides.
DDS_Long DDS_TypeCode_member_representation_id(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                               DDS_UnsignedLong rep, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_representation_id"};
    // Tested before the query starts, so an oversized representation number is a bad parameter
    // whatever the kind. Representation counts are 16-bit values, so no larger number could name
    // one.
    if (rep > 0xFFFF) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_TYPECODE_MEMBER_ID_INVALID;
    }
    if (!q.start(kAggregated)) {
        return DDS_TYPECODE_MEMBER_ID_INVALID;
    }
    if (!q.member(index) || !q.representation(index, rep)) {
        return 0;
    }
    int32_t id = 0;
    if (!q.got(VOXCdrTypeCode_get_representation_id(self, index, rep, &id), 0)) {
        return DDS_TYPECODE_MEMBER_ID_INVALID;
    }
    return id;
}

// Generates a pair of functions: REPNAME asks about one representation, and NAME asks about
// representation 0. Sparse types go through SPARSE_ACCESSOR, which takes the representation
// number; the other kinds use MEMBER_ACCESSOR, which does not. A refusal or failed read returns
// T{}, which is false or 0, and CONVERT is applied to values that were read successfully.
#define DDS_TYPECODE_REP_QUERY(NAME, REPNAME, T, VOXT, SPARSE_ACCESSOR, MEMBER_ACCESSOR, CONVERT) \
    T REPNAME(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong rep, DDS_ExceptionCode_t *ex) \
    { \
        Query q{self, ex, #REPNAME}; \
        VOXT value{}; \
        if (!q.start(kAggregated) || !q.member(index) || !q.representation(index, rep)) { \
            return T{}; \
        } \
        VOXBoolean ok = q.kind == DDS_TK_SPARSE ? SPARSE_ACCESSOR(self, index, rep, &value) \
                                                : MEMBER_ACCESSOR(self, index, &value); \
        return q.got(ok, 0) ? CONVERT(value) : T{}; \
    } \
    T NAME(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex) \
    { \
        return REPNAME(self, index, 0, ex); \
    }

// Fills the macro's CONVERT slot for a value that needs no conversion of its own, as toBoolean
// does for the flags.
static DDS_Short asShort(int16_t value)
{
    return value;
}

// Each use pairs accessors with the same output type, since VOXT is the type of the variable both
// of them write to.
DDS_TYPECODE_REP_QUERY(DDS_TypeCode_is_member_pointer, DDS_TypeCode_is_member_representation_pointer, DDS_Boolean,
                       VOXBoolean, VOXCdrTypeCode_is_representation_pointer, VOXCdrTypeCode_is_member_pointer,
                       toBoolean)
DDS_TYPECODE_REP_QUERY(DDS_TypeCode_is_member_bitfield, DDS_TypeCode_is_member_representation_bitfield, DDS_Boolean,
                       VOXBoolean, VOXCdrTypeCode_is_representation_bitfield, VOXCdrTypeCode_is_member_bitfield,
                       toBoolean)
DDS_TYPECODE_REP_QUERY(DDS_TypeCode_member_bitfield_bits, DDS_TypeCode_member_representation_bitfield_bits, DDS_Short,
                       int16_t, VOXCdrTypeCode_get_representation_bitfield_bits,
                       VOXCdrTypeCode_get_member_bitfield_bits, asShort)
#undef DDS_TYPECODE_REP_QUERY

DDS_Octet DDS_TypeCode_get_member_flags(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_get_member_flags"};
    uint8_t flags = 0;
    // The conditions run from left to right and stop at the first failure, so the accessor sees an
    // index that has passed the check. The result 0 is also a valid set of flags.
    if (!q.start(kAggregated) || !q.member(index) || !q.got(VOXCdrTypeCode_get_member_flags(self, index, &flags), 0)) {
        return 0;
    }
    return flags;
}

DDS_Boolean DDS_TypeCode_is_member_key(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_is_member_key"};
    VOXBoolean value = VOX_FALSE;
    if (!q.start(kAggregated) || !q.member(index) || !q.got(VOXCdrTypeCode_is_member_key(self, index, &value), 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(value);
}

DDS_Boolean DDS_TypeCode_is_member_required(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_is_member_required"};
    VOXBoolean value = VOX_FALSE;
    if (!q.start(kAggregated) || !q.member(index)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Union members are reported as not required without asking the accessor. This comes after the
    // index check, so a bad index on a union is still an error and not a plain false.
    if (q.kind == DDS_TK_UNION) {
        return DDS_BOOLEAN_FALSE;
    }
    return q.got(VOXCdrTypeCode_is_member_required(self, index, &value), 0) ? toBoolean(value) : DDS_BOOLEAN_FALSE;
}

DDS_Short DDS_TypeCode_member_visibility(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_visibility"};
    int16_t value = 0;
    // Unions are accepted by most member queries but refused by this one. The 0 returned on
    // failure may also be a stored visibility.
    if (!q.start({DDS_TK_STRUCT, DDS_TK_VALUE, DDS_TK_SPARSE}) || !q.member(index) ||
        !q.got(VOXCdrTypeCode_get_member_visibility(self, index, &value), 0)) {
        return 0;
    }
    return value;
}

DDS_Long DDS_TypeCode_member_ordinal(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_ordinal"};
    int32_t value = 0;
    // Ordinals belong to enumerators, so other kinds are refused. An enumerator may have the
    // ordinal 0, which makes the exception code the sign of failure.
    if (!q.start({DDS_TK_ENUM}) || !q.member(index) ||
        !q.got(VOXCdrTypeCode_get_member_ordinal(self, index, &value), 0)) {
        return 0;
    }
    return value;
}

DDS_UnsignedLong DDS_TypeCode_member_label_count(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                 DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_label_count"};
    uint32_t value = 0;
    if (!q.start({DDS_TK_UNION}) || !q.member(index) ||
        !q.got(VOXCdrTypeCode_get_member_label_count(self, index, &value), 0)) {
        return 0;
    }
    return value;
}

DDS_Long DDS_TypeCode_member_label(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong labelIndex,
                                   DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_label"};
    uint32_t count = 0;
    int32_t value = 0;
    if (!q.start({DDS_TK_UNION}) || !q.member(index) ||
        !q.got(VOXCdrTypeCode_get_member_label_count(self, index, &count), 0)) {
        return 0;
    }
    // The label count is read first to give this check its limit. For a member with 2 labels,
    // label indexes 0 and 1 are passed on and 2 gives a bounds error with the result 0.
    if (labelIndex >= count) {
        q.fail(DDS_EXCEPTION_BOUNDS);
        return 0;
    }
    return q.got(VOXCdrTypeCode_get_member_label(self, index, labelIndex, &value), 0) ? value : 0;
}

DDS_Long DDS_TypeCode_find_member_by_label(const DDS_TypeCode *self, DDS_Long label, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_find_member_by_label"};
    if (!q.start({DDS_TK_UNION, DDS_TK_ENUM})) {
        // A refusal gives -1 if the exception code can be seen to be a bad kind, and 0 otherwise,
        // including when no exception pointer was passed. Callers cannot rely on the sign alone to
        // detect a failed call.
        return (ex != nullptr && *ex == DDS_EXCEPTION_BAD_KIND) ? -1 : 0;
    }
    const DDS_IndexedTypeCode *indexed = indexedOf(self);
    if (indexed != nullptr && indexed->_index != nullptr) {
        // The index's id lookup is used for labels, which is why the label is passed where an id
        // is expected. A miss on this path returns without the log message written below.
        return DDS_TypeCodeIndex_find_by_id(indexed->_index, label);
    }
    int32_t index = -1;
    if (!q.got(VOXCdrTypeCode_find_member_by_label(self, &index, label), 0)) {
        return -1;
    }
    // The accessor succeeded but found nothing. That is logged as a warning, and no exception is
    // raised, since asking for an unknown label is not damage to the type code.
    if (index < 0) {
        DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_FIND_TEMPLATE,
                               "index of member with label %d\n", label);
        return -1;
    }
    return index;
}

DDS_Long DDS_TypeCode_find_member_by_id(const DDS_TypeCode *self, DDS_Long id, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_find_member_by_idI(self, nullptr, id, ex);
}

// Finds a member by the id of any of its representations, and reports which one matched if the
// caller asks for it. With member 0 having id 10 and member 1 having ids 20 and 21, the id 21
// gives member 1 and representation 1. An id that is not there gives -1 and leaves
// *representationIndex unwritten.
DDS_Long DDS_TypeCode_find_member_by_idI(const DDS_TypeCode *self, DDS_UnsignedShort *representationIndex, DDS_Long id,
                                         DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_find_member_by_idI"};
    if (!q.start({DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_SPARSE})) {
        return (ex != nullptr && *ex == DDS_EXCEPTION_BAD_KIND) ? -1 : 0;
    }
    const DDS_IndexedTypeCode *indexed = indexedOf(self);
    if (indexed != nullptr && indexed->_index != nullptr) {
        DDS_Long member = DDS_TypeCodeIndex_find_by_id(indexed->_index, id);
        // The index yields the member but not the representation, so a caller who wants just the
        // member is finished here; otherwise the member's ids are searched below.
        if (member == -1 || representationIndex == nullptr) {
            return member;
        }
        uint16_t count = 0;
        if (!VOXCdrTypeCode_get_representation_count(self, member, &count) || count == 0) {
            q.fail(DDS_EXCEPTION_BAD_TYPECODE);
            return -1;
        }
        for (uint16_t r = 0; r < count; ++r) {
            int32_t repId = 0;
            if (!VOXCdrTypeCode_get_representation_id(self, member, r, &repId)) {
                q.fail(DDS_EXCEPTION_BAD_TYPECODE);
                return -1;
            }
            if (repId == id) {
                *representationIndex = r;
                return member;
            }
        }
        // The index named this member for the id, yet none of its representations has it. The two
        // disagree, so this is a bad type code and not an ordinary miss.
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
        return -1;
    }
    DDS_UnsignedLong count = 0;
    if (!q.memberCount(&count)) {
        return -1;
    }
    // Without an index, members are scanned in order and their representations within each, so the
    // first match wins if an id is repeated.
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        uint16_t reps = 0;
        if (!VOXCdrTypeCode_get_representation_count(self, i, &reps)) {
            q.fail(DDS_EXCEPTION_BAD_TYPECODE);
            return -1;
        }
        for (uint16_t r = 0; r < reps; ++r) {
            int32_t repId = 0;
            if (!VOXCdrTypeCode_get_representation_id(self, i, r, &repId)) {
                q.fail(DDS_EXCEPTION_BAD_TYPECODE);
                return -1;
            }
            if (repId == id) {
                if (representationIndex != nullptr) {
                    *representationIndex = r;
                }
                return static_cast<DDS_Long>(i);
            }
        }
    }
    return -1;
}

// Looks for the id in the type itself, then in its base, the base's base and so on, with aliases
// removed at each step. Members are compared by the id of representation 0, so the further ids of
// a sparse member are not found here, unlike in find_member_by_idI.
DDS_Boolean DDS_TypeCode_exist_member_id(const DDS_TypeCode *self, DDS_Long id, DDS_ExceptionCode_t *ex)
{
    // Walks the base chain iteratively; the bound keeps a damaged chain from looping.
    const DDS_TypeCode *tc = self;
    for (int depth = 0; depth < 1024; ++depth) {
        Query q{tc, ex, "DDS_TypeCode_exist_member_id"};
        if (!q.start(kAggregated, true)) {
            return DDS_BOOLEAN_FALSE;
        }
        // For a union the id 0 counts as present whatever its members are, so it is answered
        // before they are read.
        if (q.kind == DDS_TK_UNION && id == 0) {
            return DDS_BOOLEAN_TRUE;
        }
        DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, ex);
        if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
            return DDS_BOOLEAN_FALSE;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_Long memberId = DDS_TypeCode_member_id(tc, i, ex);
            if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
                return DDS_BOOLEAN_FALSE;
            }
            if (memberId == id) {
                return DDS_BOOLEAN_TRUE;
            }
        }
        // A union has no base type to continue with, and asking for one would raise a bad-kind
        // error in place of a plain "no".
        if (q.kind == DDS_TK_UNION) {
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_no_alias_type(tc, ex);
        // Ends the walk in two cases: the chain is finished, with a clear exception code, or the
        // base could not be read, with the code set. Both return false, and the caller tells them
        // apart by the code.
        if (base == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        tc = base;
    }
    return DDS_BOOLEAN_FALSE;
}

// Gives the id after the last member's, the last being taken by position without a search for the
// largest: ids 3, 4 and 9 give 10. A type with no members of its own continues from its base type,
// so an empty struct derived from one that ends in id 7 gives 8.
DDS_Long DDS_TypeCode_get_next_member_id(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    // Returned for every failure in place of an id. Zero cannot serve, because it is the answer
    // for a struct whose whole base chain has no members.
    constexpr DDS_Long kFailure = 0x0FFFFFFF;
    const DDS_TypeCode *tc = self;
    for (int depth = 0; depth < 1024; ++depth) {
        Query q{tc, ex, "DDS_TypeCode_get_next_member_id"};
        if (!q.start(kAggregated, true)) {
            return kFailure;
        }
        DDS_UnsignedLong count = 0;
        if (!q.memberCount(&count)) {
            return kFailure;
        }
        if (count > 0) {
            DDS_Long last = DDS_TypeCode_member_id(tc, count - 1, ex);
            // Without an exception pointer a failed id read cannot be noticed at this point, so
            // callers who need to detect it have to pass one.
            return (ex != nullptr && *ex != DDS_EXCEPTION_NONE) ? kFailure : last + 1;
        }
        if (q.kind == DDS_TK_UNION) {
            // An empty union starts its members at 1, in line with exist_member_id, where a
            // union's id 0 is already taken. The 0 applies when the union was reached as the base
            // of another type.
            return tc == self ? 1 : 0;
        }
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_no_alias_type(tc, ex);
        // The exception code is tested before the pointer because null has two meanings here: a
        // failed lookup, or the end of the chain with no member found.
        if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
            return kFailure;
        }
        if (base == nullptr) {
            return 0;
        }
        tc = base;
    }
    return kFailure;
}

DDS_Boolean DDS_TypeCode_findEnumValueByName(const DDS_TypeCode *self, DDS_Long *ordinal, const char *name)
{
    if (name == nullptr || ordinal == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Searches from the right, so a qualified name is cut down to its last part: "Color::RED"
    // becomes "RED", and "RED" stays as it is. The scope itself is not compared with the type's
    // name.
    const char *colon = std::strrchr(name, ':');
    const char *wanted = colon != nullptr ? colon + 1 : name;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(self, &ex);
    // If the count failed, the code in ex keeps the loop from starting, so a null or unsuitable
    // type ends in false.
    for (DDS_UnsignedLong i = 0; ex == DDS_EXCEPTION_NONE && i < count; ++i) {
        const char *member = DDS_TypeCode_member_name(self, i, &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            return DDS_BOOLEAN_FALSE;
        }
        if (std::strcmp(member != nullptr ? member : "", wanted) == 0) {
            *ordinal = DDS_TypeCode_member_ordinal(self, i, &ex);
            // Member names also exist in structs and unions, where the ordinal query refuses the
            // kind. The result is false in that case, but *ordinal has already been written, so it
            // must be used only after a true result.
            return ex == DDS_EXCEPTION_NONE ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/* ---- Annotations ----------------------------------------------------------------------------- */

DDS_TypeCodeAnnotations *DDS_TypeCode_annotations(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, self == nullptr ? DDS_EXCEPTION_BAD_PARAMETER : DDS_EXCEPTION_NONE);
    // Null with a clear exception code comes from a type for which the accessor found no
    // annotations. The kind is not checked here, unlike in the getStructAnnotations and
    // getAggregationAnnotations queries below.
    return self != nullptr ? VOXCdrTypeCode_get_annotations(self) : nullptr;
}

DDS_TypeCodeAnnotations *DDS_TypeCode_member_annotations(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                         DDS_ExceptionCode_t *ex)
{
    setEx(ex, self == nullptr ? DDS_EXCEPTION_BAD_PARAMETER : DDS_EXCEPTION_NONE);
    // Null is refused here; the index goes to the accessor as given, without a bounds error from
    // this function.
    return self != nullptr ? VOXCdrTypeCode_get_memberAnnotations(self, index) : nullptr;
}

const DDS_AnnotationParameterValue *DDS_TypeCode_default_annotation(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_default_annotation"};
    if (!q.start()) {
        return nullptr;
    }
    const VOXXCdrTypeCodeAnnotations *a = VOXCdrTypeCode_get_annotations(self);
    // The result points into the annotations and is not a copy, so it must not outlive them or be
    // freed on its own. The minimum and maximum queries below work the same way.
    return a != nullptr ? &a->defaultValue : nullptr;
}

const DDS_AnnotationParameterValue *DDS_TypeCode_member_default_annotation(const DDS_TypeCode *self,
                                                                           DDS_UnsignedLong index,
                                                                           DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_default_annotation"};
    // The kind and index are checked first, so null with a clear exception code means a valid
    // member without annotations.
    if (!q.start(kAggregated) || !q.member(index)) {
        return nullptr;
    }
    const VOXXCdrTypeCodeAnnotations *a = VOXCdrTypeCode_get_memberAnnotations(self, index);
    return a != nullptr ? &a->defaultValue : nullptr;
}

const DDS_AnnotationParameterValue *DDS_TypeCode_min_annotation(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_min_annotation"};
    if (!q.start()) {
        return nullptr;
    }
    const VOXXCdrTypeCodeAnnotations *a = VOXCdrTypeCode_get_annotations(self);
    return a != nullptr ? &a->minValue : nullptr;
}

const DDS_AnnotationParameterValue *DDS_TypeCode_max_annotation(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_max_annotation"};
    if (!q.start()) {
        return nullptr;
    }
    const VOXXCdrTypeCodeAnnotations *a = VOXCdrTypeCode_get_annotations(self);
    return a != nullptr ? &a->maxValue : nullptr;
}

/* Annotations of aggregated types for the resource and observability queries: the same refusals
 * as the other queries, and a TypeCode without annotations gives a bad-parameter code. */
DDS_TypeCodeAnnotations *DDS_TypeCode_getStructAnnotations(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_getStructAnnotations"};
    // Unions and sparse types are refused here; getAggregationAnnotations is the variant that also
    // takes unions.
    if (!q.start({DDS_TK_STRUCT, DDS_TK_VALUE})) {
        return nullptr;
    }
    DDS_TypeCodeAnnotations *a = VOXCdrTypeCode_get_annotations(self);
    setEx(ex, a == nullptr ? DDS_EXCEPTION_BAD_PARAMETER : DDS_EXCEPTION_NONE);
    return a;
}

DDS_TypeCodeAnnotations *DDS_TypeCode_getAggregationAnnotations(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_getAggregationAnnotations"};
    if (!q.start({DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE})) {
        return nullptr;
    }
    DDS_TypeCodeAnnotations *a = VOXCdrTypeCode_get_annotations(self);
    setEx(ex, a == nullptr ? DDS_EXCEPTION_BAD_PARAMETER : DDS_EXCEPTION_NONE);
    return a;
}

DDS_TypeCodeAnnotations *DDS_TypeCode_getAggregationMemberAnnotations(const DDS_TypeCode *self,
                                                                     DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_getAggregationMemberAnnotations"};
    if (!q.start({DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE})) {
        return nullptr;
    }
    DDS_TypeCodeAnnotations *a = DDS_TypeCode_member_annotations(self, index, ex);
    // The member query reports missing annotations as null without an error. This adds the
    // bad-parameter code for that case, and an error already set is kept.
    if (a == nullptr && (ex == nullptr || *ex == DDS_EXCEPTION_NONE)) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    return a;
}

DDS_Long DDS_TypeCode_find_member_by_mutable_id(const DDS_TypeCode *self, DDS_Long id)
{
    const DDS_IndexedTypeCode *indexed = indexedOf(self);
    // This lookup has no scan to fall back on, so -1 is returned both for an unknown id and for a
    // type code that has no index.
    if (indexed == nullptr || indexed->_index == nullptr) {
        return -1;
    }
    return DDS_TypeCodeIndex_find_by_mutable_id(indexed->_index, id);
}

void DDS_TypeCode_set_is_copyableI(DDS_TypeCode *self, DDS_Boolean copyable)
{
    // Writes a field of the tree form, so self must be a non-null type code in that form. A
    // nonzero argument is stored as exactly 1.
    self->_isCopyable = copyable ? 1 : 0;
}

void DDS_TypeCode_set_extensibility_kindI(DDS_TypeCode *self, DDS_ExtensibilityKind kind)
{
    // A serialized TypeCode is read-only: its kind word is part of the serialized text.
    if (self == nullptr || isSerialized(self)) {
        return;
    }
    // Both flags are cleared before one is set. Otherwise changing a final type to mutable would
    // leave both bits on, and changing it to extensible, which is expressed by neither bit, would
    // have no effect.
    self->_kind &= ~(DDS_TYPECODE_FINAL_FLAG | DDS_TYPECODE_MUTABLE_FLAG);
    if (kind == DDS_FINAL_EXTENSIBILITY) {
        self->_kind |= DDS_TYPECODE_FINAL_FLAG;
    } else if (kind == DDS_MUTABLE_EXTENSIBILITY) {
        self->_kind |= DDS_TYPECODE_MUTABLE_FLAG;
    }
}

DDS_ExceptionCode_t DDS_TypeCode_copyAnnotationFlags(DDS_TypeCode *self, const DDS_TypeCode *source)
{
    // The source's extensibility (a source without one, NULL included, is a bad type code); the
    // destination takes it, and adds the source's language-binding and transfer-mode flags to its
    // own (a serialized source has no such flags to give).
    DDS_ExceptionCode_t got = DDS_EXCEPTION_NONE;
    // Read before anything is written, so a source that cannot be used leaves the destination
    // unchanged.
    const DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(source, &got);
    if (got != DDS_EXCEPTION_NONE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "typecode extensibility kind");
        return DDS_EXCEPTION_BAD_TYPECODE;
    }
    if (self == nullptr || isSerialized(self)) {
        // Nothing to write into: a bad type code as well.
        return DDS_EXCEPTION_BAD_TYPECODE;
    }
    DDS_TypeCode_set_extensibility_kindI(self, extensibility);
    if (!isSerialized(source)) {
        // These flags are added with OR, so one that the destination already has stays set even if
        // the source lacks it. The extensibility set above is replaced instead.
        self->_kind |= kindWordOf(source) & (DDS_TYPECODE_FLAT_DATA_FLAG | DDS_TYPECODE_SHMEM_REF_FLAG);
    }
    return DDS_EXCEPTION_NONE;
}

/* ---- Member accessors ------------------------------------------------------------------------ */

const char *DDS_TypeCodeMember_get_name(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex)
{
    const char *name = VOXCdrTypeCodeMember_get_name(self);
    // A member without a name is treated as damage, so null comes with a bad type code.
    setEx(ex, name == nullptr ? DDS_EXCEPTION_BAD_TYPECODE : DDS_EXCEPTION_NONE);
    return name;
}

DDS_TypeCode *DDS_TypeCodeMember_get_type(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCode *type = VOXCdrTypeCodeMember_get_type(self);
    setEx(ex, type == nullptr ? DDS_EXCEPTION_BAD_TYPECODE : DDS_EXCEPTION_NONE);
    return type;
}

// Generates a yes-or-no query on a member. CORE's return value says whether the flag could be read
// and is kept apart from the flag itself: false with a clear exception code is a real "no", while
// false with a bad type code means that the read failed.
#define DDS_TYPECODE_MEMBER_FLAG(NAME, CORE) \
    DDS_Boolean NAME(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex) \
    { \
        VOXBoolean value = VOX_FALSE; \
        bool ok = CORE(self, &value) != 0; \
        setEx(ex, ok ? DDS_EXCEPTION_NONE : DDS_EXCEPTION_BAD_TYPECODE); \
        return ok ? toBoolean(value) : DDS_BOOLEAN_FALSE; \
    }

DDS_TYPECODE_MEMBER_FLAG(DDS_TypeCodeMember_is_required, VOXCdrTypeCodeMember_is_required)
DDS_TYPECODE_MEMBER_FLAG(DDS_TypeCodeMember_is_key, VOXCdrTypeCodeMember_is_key)
DDS_TYPECODE_MEMBER_FLAG(DDS_TypeCodeMember_is_pointer, VOXCdrTypeCodeMember_is_pointer)
DDS_TYPECODE_MEMBER_FLAG(DDS_TypeCodeMember_is_bitfield, VOXCdrTypeCodeMember_is_bitfield)
#undef DDS_TYPECODE_MEMBER_FLAG

DDS_Long DDS_TypeCodeMember_get_id(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex)
{
    int32_t id = 0;
    // Asks for representation 0, as DDS_TypeCode_member_id does. A failure returns 0, which may
    // also be a real id, so the exception code has to be checked.
    bool ok = VOXCdrTypeCodeMember_get_id(self, 0, &id) != 0;
    setEx(ex, ok ? DDS_EXCEPTION_NONE : DDS_EXCEPTION_BAD_TYPECODE);
    return ok ? id : 0;
}

}  // extern "C"
