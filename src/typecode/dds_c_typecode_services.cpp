/* TypeCode queries that go through TypeObjects (equivalence, assignability, TypeObject size), the
 * native encapsulation of a representation, the seen-types list of the IDL printer and the
 * reference operations that hand out addresses of TypeCode fields to builders. */
#include "redevadi/typecode/dds_c_typeobject.h"
#include "typecode/typecode_impl.h"
#include "osapi/osapi_heap.h"

using namespace redevadi::typecode;

namespace {

// Result for a null TypeCode and for a representation the type's mask does not include.
constexpr DDS_UnsignedShort kEncapsulationInvalid = 0xFFFF;
constexpr DDS_UnsignedShort kEncapsulationCdrLe = 1;
constexpr DDS_UnsignedShort kEncapsulationCdr2Le = 7;
constexpr DDS_Short kXcdr = 0;
constexpr DDS_Short kXcdr2 = 2;
// Lets DDS_TypeCode_get_native_encapsulation choose the representation from the type's mask.
constexpr DDS_Short kAuto = -1;

// Runs `compare` on the TypeObjects of both TypeCodes, which are deleted again.
template <typename F>
DDS_Boolean compareObjects(const DDS_TypeCode *a, const DDS_TypeCode *b, DDS_ExceptionCode_t *ex, F &&compare)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (a == nullptr || b == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeObject *x = DDS_TypeObject_create_from_typecode(a);
    // The second object is attempted only if the first exists, so a null y covers the failure of
    // either one.
    DDS_TypeObject *y = x != nullptr ? DDS_TypeObject_create_from_typecode(b) : nullptr;
    // Stays false when an object cannot be created. Callers tell that apart from a real negative
    // answer by looking at ex.
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (y == nullptr) {
        setEx(ex, DDS_EXCEPTION_SYSTEM);
    } else {
        result = compare(x, y);
    }
    // Deleted independently of y, because x can exist when creating y has failed.
    if (x != nullptr) {
        DDS_TypeObject_delete(x);
    }
    if (y != nullptr) {
        DDS_TypeObject_delete(y);
    }
    return result;
}

}  // namespace

extern "C" {

// Compares the TypeObjects built from the two TypeCodes, not the TypeCodes themselves. Both are
// temporary, and a null argument gives false with BAD_PARAMETER.
DDS_Boolean DDS_TypeCode_equivalent(const DDS_TypeCode *tc1, const DDS_TypeCode *tc2, DDS_ExceptionCode_t *ex)
{
    return compareObjects(tc1, tc2, ex, DDS_TypeObject_equal);
}

// The order of the arguments matters and is kept through to the comparison: self comes first,
// other second.
DDS_Boolean DDS_TypeCode_is_assignable_from(const DDS_TypeCode *self, const DDS_TypeCode *other,
                                            DDS_ExceptionCode_t *ex)
{
    return compareObjects(self, other, ex, DDS_TypeObject_is_assignable);
}

// Builds a complete TypeObject just to measure it and deletes it again, so the call costs far more
// than reading a field. A return of 0 goes with an error in ex when the object cannot be created.
DDS_UnsignedLong DDS_TypeCode_get_type_object_serialized_size(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_get_type_object_serialized_size"};
    if (!q.start()) {
        return 0;
    }
    DDS_TypeObject *to = DDS_TypeObject_create_from_typecode(self);
    if (to == nullptr) {
        q.fail(DDS_EXCEPTION_SYSTEM);
        return 0;
    }
    DDS_UnsignedLong size = DDS_TypeObject_get_serialized_size(to);
    DDS_TypeObject_delete(to);
    return size;
}

DDS_UnsignedShort DDS_TypeCode_get_native_encapsulation(const DDS_TypeCode *self, DDS_Short representationId)
{
    if (self == nullptr) {
        return kEncapsulationInvalid;
    }
    DDS_UnsignedLong mask = DDS_TypeCode_data_representation_mask(self, nullptr);
    // The newer representation is chosen only if it is the sole one in the mask. A mask with just
    // XCDR2 gives 2 and then encapsulation 7; with both bits set the choice is 0 and the result 1.
    if (representationId == kAuto) {
        representationId = mask == VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2 ? kXcdr2 : kXcdr;
    }
    // An explicit request must be covered by the mask as well. An id such as 1 matches neither
    // test and ends as 0xFFFF.
    if (representationId == kXcdr && (mask & VOX_CDR_DATA_REPRESENTATION_MASK_XCDR) != 0) {
        return kEncapsulationCdrLe;
    }
    if (representationId == kXcdr2 && (mask & VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2) != 0) {
        return kEncapsulationCdr2Le;
    }
    return kEncapsulationInvalid;
}

// Returns 1 if an equal type of the same name is listed; otherwise adds tc and returns 0. A failed
// allocation also returns 0, so the caller has to check ex first, and must set it to NONE
// beforehand because success leaves it untouched.
int DDS_TypeCode_assert_tc_in_list(const DDS_TypeCode *tc, struct ZIZOInlineList *list, DDS_ExceptionCode_t *ex)
{
    const char *name = DDS_TypeCode_name(tc, nullptr);
    for (auto *node = ZIZOInlineList_getFirst(list); node != nullptr; node = node->next) {
        auto *seen = static_cast<const DDS_TypeCode *>(node->userData);
        const char *seenName = DDS_TypeCode_name(seen, nullptr);
        // Structural equality alone is not enough: the names must match too, or both be absent.
        // Two types of the same shape called A and B are therefore listed, and printed,
        // separately.
        if (DDS_TypeCode_equal(seen, tc, nullptr) &&
            ((name == nullptr && seenName == nullptr) ||
             (name != nullptr && seenName != nullptr && std::strcmp(name, seenName) == 0))) {
            return 1;
        }
    }
    ZIZOInlineListUserDataNode *node = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&node, ZIZOInlineListUserDataNode)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "Allocate Inline List Node\n");
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return 0;
    }
    // Only the pointer is stored, so tc must outlive the list. The node belongs to the list's
    // owner, who frees it.
    node->userData = const_cast<DDS_TypeCode *>(tc);
    ZIZOInlineList_addNodeToFront(list, node);
    return 0;
}

/* ---- Reference operations --------------------------------------------------------------------- */

DDS_TypeCode **DDS_TypeCode_member_type_reference(DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_type_reference"};
    if (!q.start({DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE, DDS_TK_SPARSE})) {
        return nullptr;
    }
    // The address of the pointer field itself is returned, so a builder can replace the member's
    // type in place. It points into the member array and is valid only as long as that array is.
    return &self->_members[index]._typeCode;
}

DDS_Long *DDS_TypeCode_member_label_reference(DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong labelIndex,
                                              DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_label_reference"};
    uint32_t count = 0;
    // The order matters: the kind and the member index are checked before the label count of that
    // member is requested.
    if (!q.start({DDS_TK_UNION}) || !q.member(index) ||
        !q.got(VOXCdrTypeCode_get_member_label_count(self, index, &count), 0)) {
        return nullptr;
    }
    if (labelIndex >= count) {
        q.fail(DDS_EXCEPTION_BOUNDS);
        return nullptr;
    }
    DDS_TypeCodeMember *m = &self->_members[index];
    // A single label is stored in the member itself, several in a separate array. With one label
    // only index 0 gets this far and yields _label; with three, index 2 yields _labels[2].
    return m->_labelCount == 1 ? &m->_label : &m->_labels[labelIndex];
}

DDS_Long *DDS_TypeCode_member_ordinal_reference(DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_member_ordinal_reference"};
    if (!q.start({DDS_TK_ENUM}) || !q.member(index)) {
        return nullptr;
    }
    // The result is an address inside _members, so a TypeCode that has a stream length is refused
    // with BAD_TYPECODE.
    if (VOXCdrTypeCode_get_stream_length(self) != -1) {
        q.fail(DDS_EXCEPTION_BAD_TYPECODE);
        return nullptr;
    }
    return &self->_members[index]._ordinal;
}

// Generates a function that returns the address of one field of self once the kind has been
// accepted. The trailing arguments are the permitted kinds, and #NAME hands the function's own
// name to the query.
#define DDS_TYPECODE_FIELD_REFERENCE(NAME, TYPE, FIELD, ...) \
    TYPE *NAME(DDS_TypeCode *self, DDS_ExceptionCode_t *ex) \
    { \
        Query q{self, ex, #NAME}; \
        if (!q.start({__VA_ARGS__})) { \
            return nullptr; \
        } \
        return &self->FIELD; \
    }

// The first three functions return the same field, _typeCode, whose meaning depends on the kind:
// discriminator of a union, element or target type of a sequence, array or alias, base of a struct
// or value. The kind lists keep these uses apart, so they must not overlap.
DDS_TYPECODE_FIELD_REFERENCE(DDS_TypeCode_discriminator_type_reference, DDS_TypeCode *, _typeCode, DDS_TK_UNION)
DDS_TYPECODE_FIELD_REFERENCE(DDS_TypeCode_content_type_reference, DDS_TypeCode *, _typeCode, DDS_TK_SEQUENCE,
                             DDS_TK_ARRAY, DDS_TK_ALIAS)
DDS_TYPECODE_FIELD_REFERENCE(DDS_TypeCode_concrete_base_type_reference, DDS_TypeCode *, _typeCode, DDS_TK_STRUCT,
                             DDS_TK_VALUE, DDS_TK_SPARSE)
DDS_TYPECODE_FIELD_REFERENCE(DDS_TypeCode_length_reference, DDS_UnsignedLong, _length, DDS_TK_STRING,
                             DDS_TK_SEQUENCE, DDS_TK_ARRAY, DDS_TK_WSTRING, DDS_TK_RAW, DDS_TK_RAW_KEYED)
#undef DDS_TYPECODE_FIELD_REFERENCE

DDS_UnsignedLong *DDS_TypeCode_array_dimension_reference(DDS_TypeCode *self, DDS_UnsignedLong index,
                                                         DDS_ExceptionCode_t *ex)
{
    Query q{self, ex, "DDS_TypeCode_array_dimension_reference"};
    uint32_t count = 0;
    if (!q.start({DDS_TK_ARRAY}) || !q.got(VOXCdrTypeCode_get_array_dimension_count(self, &count), 0)) {
        return nullptr;
    }
    // Valid indexes run from 0 to count - 1; for a 2-dimensional array, index 2 gives BOUNDS.
    if (index >= count) {
        q.fail(DDS_EXCEPTION_BOUNDS);
        return nullptr;
    }
    // A single dimension is kept in _length, so for such an array index 0 gives the same address
    // as DDS_TypeCode_length_reference. Only with more dimensions is the _dimensions array used.
    return self->_dimensionCount == 1 ? &self->_length : &self->_dimensions[index];
}

}  // extern "C"
