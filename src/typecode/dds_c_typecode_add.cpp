/* Adding members, enumerators, union members and representations to an in-memory TypeCode. */
#include <cstring>

#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

namespace {

// Either of these ids asks for an automatic member id instead of naming one; addMember and
// addUnionMember both recognise them through isAutoId. Such an id skips the negative-id test and
// the exist_member_id lookup that an id chosen by the caller has to pass.
constexpr DDS_Long kAutoIds[2] = {DDS_TYPECODE_MEMBER_ID_INVALID, DDS_TYPECODE_MEMBER_ID_AUTO};

bool isAutoId(DDS_Long id)
{
    return id == kAutoIds[0] || id == kAutoIds[1];
}

// Sets the exception code and yields -1, so a failing path can do both in one return statement.
// Successful additions return a position counted from 0, so -1 cannot be taken for one.
DDS_Long failWith(DDS_ExceptionCode_t *ex, DDS_ExceptionCode_t code)
{
    setEx(ex, code);
    return -1;
}

// Makes room for one more record in the member array. The array grows geometrically, so that
// adding n members one by one copies O(n) records, not O(n^2); the room already there (the
// block's size) is used first. The new record is not yet initialized.
bool growMembers(DDS_TypeCode *tc, const char *function)
{
    if (tc->_memberCount != 0 && tc->_members != nullptr) {
        // The capacity is not stored in the TypeCode: it is derived from the size of the heap
        // block, divided by the record size. The array must therefore come from this heap with the
        // array tag.
        const std::size_t room = VOXOsapiHeap_getBlockSize(tc->_members, VOX_OSAPI_HEAP_TAG_ARRAY) /
                                 sizeof(DDS_TypeCodeMember);
        if (room > tc->_memberCount) {
            return true;
        }
        // Doubling gives room for 1, 2, 4, 8 records and so on. With 4 members in a block of 4,
        // the fifth addition asks for 8, and the sixth to eighth then find room without
        // reallocating.
        const std::size_t wanted = static_cast<std::size_t>(tc->_memberCount) * 2;
        // A failed doubling is not yet an error: control falls through to the smaller request for
        // exactly one more record at the end, and only that failure is logged and returned.
        if (VOXOsapiHeap_reallocateArray(&tc->_members, wanted, DDS_TypeCodeMember)) {
            return true;
        }
    }
    if (tc->_memberCount == 0 || tc->_members == nullptr) {
        DDS_TypeCodeMember *members = nullptr;
        if (!VOXOsapiHeap_allocateArray(&members, 1, DDS_TypeCodeMember)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member");
            return false;
        }
        // The old block is released only after the new one was obtained, so a failed allocation
        // leaves the TypeCode as it was.
        VOXOsapiHeap_freeArray(tc->_members);
        tc->_members = members;
        return true;
    }
    if (!VOXOsapiHeap_reallocateArray(&tc->_members, tc->_memberCount + 1, DDS_TypeCodeMember)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "reallocating members");
        return false;
    }
    return true;
}

// Every representation id in use by the members of a sparse type.
bool sparseIdUsed(const DDS_TypeCode *tc, DDS_Long id)
{
    for (DDS_UnsignedLong i = 0; i < tc->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = tc->_members[i];
        // Once a member has a representation array, the ids in that array are the ones in use, and
        // entry 0 repeats the member's own id. Without an array the member is its own single
        // representation, so _id is compared directly.
        if (m._representations != nullptr) {
            for (uint16_t r = 0; r < m._representationCount; ++r) {
                if (m._representations[r]._id == id) {
                    return true;
                }
            }
        } else if (m._representationCount != 0 && m._id == id) {
            return true;
        }
    }
    return false;
}

// Tells whether a union member already claims a case label. Labels live in one of two places: in
// the _labels array, or, for the single label that addMember stores, inline in _label. When the
// array exists it alone decides; the inline label counts only if _labelCount is not 0.
bool labelUsed(const DDS_TypeCodeMember &m, DDS_Long label)
{
    if (m._labels != nullptr) {
        for (DDS_UnsignedLong l = 0; l < m._labelCount; ++l) {
            if (m._labels[l] == label) {
                return true;
            }
        }
        return false;
    }
    return m._labelCount != 0 && m._label == label;
}

// Stores the member type: a builtin TypeCode by reference, else a deep copy (with `copy`) or the
// caller's pointer.
bool storeType(DDS_TypeCode **slot, const DDS_TypeCode *type, bool copy, const char *function, const char *what,
               DDS_ExceptionCode_t *ex)
{
    // A null type is stored as null and counts as success; the additions do not reject it. Without
    // copy the TypeCode keeps the caller's pointer, so that type has to outlive this one.
    if (type == nullptr || DDS_TypeCodeFactory_is_builtin_typecodeI(type) || !copy) {
        *slot = const_cast<DDS_TypeCode *>(type);
        return true;
    }
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), type, &local);
    // Both the pointer and the code are checked. A null clone that comes without a code is
    // reported as NO_MEMORY, so a failure never leaves here with ex saying NONE.
    if (clone == nullptr || local != DDS_EXCEPTION_NONE) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, what);
        setEx(ex, local != DDS_EXCEPTION_NONE ? local : DDS_EXCEPTION_NO_MEMORY);
        // The slot is not written on failure, so cleanup code still sees the value it had before
        // the call.
        return false;
    }
    *slot = clone;
    return true;
}

// Releases what a failed addition stored in the new record (the member count is unchanged).
void discardMember(DDS_TypeCodeMember *member, bool copy)
{
    // Without copy the name is the caller's string and must not be freed here; the pointer is
    // merely dropped.
    if (copy) {
        DDS_String_free(member->_name);
    }
    member->_name = nullptr;
    // Mirrors storeType: only a deep copy is deleted. Builtin TypeCodes are shared, and a type
    // stored without copy still belongs to the caller.
    if (copy && member->_typeCode != nullptr && !DDS_TypeCodeFactory_is_builtin_typecodeI(member->_typeCode)) {
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_stateless_instance(), member->_typeCode, nullptr);
    }
    member->_typeCode = nullptr;
    if (copy) {
        VOXOsapiHeap_freeArray(member->_labels);
    }
    member->_labels = nullptr;
    VOXXCdrTypeCodeAnnotations_finalize(&member->_annotations);
}

// Kind check shared by the additions: NULL tc, unreadable kind, the kind word must agree.
bool checkTarget(const DDS_TypeCode *tc, const char *function, DDS_TCKind *kind, DDS_ExceptionCode_t *ex)
{
    if (tc == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return false;
    }
    // On both failures ex is already set here, so the callers just return -1. They must not go
    // through failWith, which would overwrite the more precise code.
    if (!readKind(tc, kind)) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        return false;
    }
    return true;
}

// Decides whether members can be added in place. A serialized TypeCode has no member array to
// grow, and the kind word, with its flag bits masked off, must equal the kind that readKind
// reported. Otherwise the result is IMMUTABLE_TYPECODE.
bool mutableAs(const DDS_TypeCode *tc, DDS_TCKind kind, DDS_ExceptionCode_t *ex)
{
    if (isSerialized(tc) || static_cast<DDS_TCKind>(tc->_kind & DDS_TYPECODE_KIND_MASK) != kind) {
        setEx(ex, DDS_EXCEPTION_IMMUTABLE_TYPECODE);
        return false;
    }
    return true;
}

// Last step of the three member additions. The new record sits just past the counted members until
// the count is raised here, which is why an earlier failure only has to discard that record. The
// position returned is the old count: adding to a type with 3 members returns 3.
DDS_Long finishAddition(DDS_TypeCode *tc, const char *function)
{
    DDS_Long position = static_cast<DDS_Long>(tc->_memberCount);
    tc->_memberCount += 1;
    // Has to follow the new count, because the index is built from the TypeCode as it stands at
    // this moment.
    refreshIndex(tc, function);
    return position;
}

}  // namespace

namespace redevadi::typecode {

// Replaces the lookup index of an indexed TypeCode after its members or representations changed; a
// TypeCode without an index is left alone. The index is rebuilt from scratch and not updated in
// place. If that fails, _index stays null, the failure is logged, and the addition that led here
// still counts as successful.
void refreshIndex(DDS_TypeCode *tc, const char *function)
{
    DDS_IndexedTypeCode *indexed = indexedOf(tc);
    if (indexed == nullptr) {
        return;
    }
    DDS_TypeCodeIndex_delete(indexed->_index);
    indexed->_index = DDS_TypeCodeIndex_new(tc);
    if (indexed->_index == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "typecode index");
    }
}

}  // namespace redevadi::typecode

extern "C" {

// Short form for an ordinary member: public, not a pointer, no bitfield, with name and type
// copied, so the caller may release both afterwards.
DDS_Long DDS_TypeCode_add_member(DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                 DDS_Octet memberFlags, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_add_member_exI(self, name, id, type, memberFlags, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE,
                                       DDS_TYPECODE_NOT_BITFIELD, DDS_BOOLEAN_TRUE, ex);
}

// Like add_member but with visibility, pointer and bitfield width chosen by the caller. Name and
// type are still copied.
DDS_Long DDS_TypeCode_add_member_ex(DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                    DDS_Octet memberFlags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                    DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_add_member_exI(self, name, id, type, memberFlags, visibility, isPointer, bits,
                                       DDS_BOOLEAN_TRUE, ex);
}

// Adds the choice of copy. With copy false the TypeCode refers to the caller's name and type,
// which must then live as long as it does. Uniqueness checks are always on from here; only direct
// callers of addMember can turn them off.
DDS_Long DDS_TypeCode_add_member_exI(DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                     DDS_Octet memberFlags, DDS_Short visibility, DDS_Boolean isPointer,
                                     DDS_Short bits, DDS_Boolean copy, DDS_ExceptionCode_t *ex)
{
    return redevadi::typecode::addMember(self, name, id, type, memberFlags, visibility, isPointer, bits, copy, true,
                                         ex);
}

}  // extern "C"

namespace redevadi::typecode {

// Common path of the member additions for struct, value, union and sparse types. Arguments are
// checked per kind first, then mutability, then uniqueness, and only then is memory touched, so a
// rejected call leaves the TypeCode unchanged. Returns the new member's position, or -1 with ex
// set.
DDS_Long addMember(DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type, DDS_Octet memberFlags,
                   DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits, DDS_Boolean copy, bool checkUnique,
                   DDS_ExceptionCode_t *ex)
{
    const char *const function = "DDS_TypeCode_add_member_exI";
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "name");
        return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TCKind kind = DDS_TK_NULL;
    if (!checkTarget(self, function, &kind, ex)) {
        return -1;
    }
    const bool automatic = isAutoId(id);
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        // A wrong visibility on a struct is only warned about; the record below is then stored as
        // public. A value type keeps the visibility given.
        if (kind == DDS_TK_STRUCT && visibility != DDS_PUBLIC_MEMBER) {
            DDSLog_warn(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INVALID_s, "ignoring non-public visibility");
        }
        // The cast to unsigned makes negative ids huge, so one comparison refuses them together
        // with ids from 0x0FFFC000 (268419072) up. Id 0 is accepted here, unlike in a sparse type.
        if (static_cast<uint32_t>(id) >= 0x0FFFC000u && !automatic) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
        break;
    case DDS_TK_UNION:
        if (visibility != DDS_PUBLIC_MEMBER) {
            DDSLog_warn(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INVALID_s, "ignoring non-public visibility");
        }
        // Union members carry no key or required flags, so flags other than 0 are an error and not
        // merely ignored, as a non-public visibility is.
        if (memberFlags != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INVALID_s, "required members and keys not allowed");
            return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
        }
        if (bits != DDS_TYPECODE_NOT_BITFIELD) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INVALID_s, "bitfields not allowed");
            return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
        }
        break;
    case DDS_TK_SPARSE:
        if (bits != DDS_TYPECODE_NOT_BITFIELD) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INVALID_s, "bitfields not allowed");
            return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
        }
        // Explicit sparse ids run from 1 to 0xFFEF (65519). Negative ids pass this test, which
        // leaves the automatic ones to be replaced later; the remaining negative ones are refused
        // by the memberId < 0 test.
        if (id == 0 || id > 0xFFEF) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
        break;
    default:
        return failWith(ex, DDS_EXCEPTION_BAD_KIND);
    }
    if (!mutableAs(self, kind, ex)) {
        return -1;
    }
    // Only plain aggregates may leave the search to the caller.
    checkUnique = checkUnique || (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE);
    // With checkUnique off the loop body never runs. That saves a scan over all members on each
    // addition, at the price that the caller has to guarantee distinct names and ids.
    for (DDS_UnsignedLong i = 0; checkUnique && i < self->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = self->_members[i];
        if (m._name != nullptr && std::strcmp(m._name, name) == 0) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_NAME);
        }
        // For a union the id argument is really the case label, so it is compared with the labels
        // of the existing members and not with their ids.
        if (kind == DDS_TK_UNION && labelUsed(m, id)) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
    }
    // The ids of a sparse type include those of additional representations, which the loop above
    // does not look at.
    if (kind == DDS_TK_SPARSE && sparseIdUsed(self, id)) {
        return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
    }
    // The next automatic id is taken before the array grows (it reads the existing members).
    DDS_Long memberId = id;
    // A union member gets a generated id even when the caller passed one, because that argument
    // becomes its label. Adding with id 5 stores label 5 and whatever id get_next_member_id
    // returns.
    if (kind == DDS_TK_UNION || automatic) {
        memberId = DDS_TypeCode_get_next_member_id(self, nullptr);
    }
    if (!automatic) {
        if (memberId < 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "Member ID (%u) exceeds %d.\n",
                                     static_cast<unsigned>(memberId), 2147483647);
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
        DDS_ExceptionCode_t existEx = DDS_EXCEPTION_NONE;
        if (checkUnique && DDS_TypeCode_exist_member_id(self, memberId, &existEx)) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
    }
    if (!growMembers(self, function)) {
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    // The pointer is taken after growMembers, since growing may move the array; a record address
    // from before would dangle.
    DDS_TypeCodeMember *member = &self->_members[self->_memberCount];
    // Comes before any step that can fail, because discardMember reads the name, type and
    // annotations of the record.
    DDS_TypeCodeFactory_initialize_memberI(member);
    if (copy) {
        member->_name = DDS_String_dup(name);
        if (member->_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
            discardMember(member, copy);
            return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
        }
    } else {
        member->_name = const_cast<char *>(name);
    }
    // A union member is neither a key nor optional: it is stored required whatever the plain flags
    // given (0), as add_member_to_union stores it, so that one union made either way compares equal.
    member->_memberFlags = kind == DDS_TK_UNION ? static_cast<DDS_Octet>(DDS_TYPECODE_MEMBER_REQUIRED) : memberFlags;
    // One representation and no array means that the member's own id, type and bits describe it.
    // sparseIdUsed relies on this, and add_representation_ex refuses a count of 0.
    member->_representationCount = 1;
    member->_id = memberId;
    member->_visibility = (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) ? visibility : DDS_PUBLIC_MEMBER;
    if (kind == DDS_TK_UNION) {
        member->_labelCount = 1;
        member->_label = id;
    }
    member->_isPointer = isPointer ? 1 : 0;
    member->_bits = bits;
    // storeType has set ex already, so -1 is returned directly and the code reported by the clone
    // is kept.
    if (!storeType(&member->_typeCode, type, copy != 0, function, "cloning member type code", ex)) {
        discardMember(member, copy);
        return -1;
    }
    // The call gets only the record, so whatever it needs to know about the member's type must
    // have been stored by now.
    if (!VOXCdrTypeCodeMember_initializeAnnotations(member)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        discardMember(member, copy);
        return failWith(ex, DDS_EXCEPTION_BAD_TYPECODE);
    }
    return finishAddition(self, function);
}

}  // namespace redevadi::typecode

extern "C" {

DDS_Long DDS_TypeCode_add_member_to_union(DDS_TypeCode *self, const char *name, DDS_Long id,
                                          const struct DDS_LongSeq *labels, const DDS_TypeCode *type,
                                          DDS_Boolean isPointer, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_add_member_to_union_exI(self, name, id, labels, type, isPointer, DDS_BOOLEAN_TRUE, ex);
}

DDS_Long DDS_TypeCode_add_member_to_union_exI(DDS_TypeCode *self, const char *name, DDS_Long id,
                                              const struct DDS_LongSeq *labels, const DDS_TypeCode *type,
                                              DDS_Boolean isPointer, DDS_Boolean copy, DDS_ExceptionCode_t *ex)
{
    return redevadi::typecode::addUnionMember(self, name, id, labels, type, isPointer, copy, true, ex);
}

}  // extern "C"

namespace redevadi::typecode {

// Adds a union member with any number of labels and, unlike addMember, an id of its own that is
// separate from them. The checks run before the array grows, and the new record is counted only by
// finishAddition, so a failure in between leaves the existing members in place.
DDS_Long addUnionMember(DDS_TypeCode *self, const char *name, DDS_Long id, const struct DDS_LongSeq *labels,
                        const DDS_TypeCode *type, DDS_Boolean isPointer, DDS_Boolean copy, bool checkUnique,
                        DDS_ExceptionCode_t *ex)
{
    const char *const function = "DDS_TypeCode_add_member_to_union_exI";
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "name");
        return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TCKind kind = DDS_TK_NULL;
    if (!checkTarget(self, function, &kind, ex)) {
        return -1;
    }
    if (kind != DDS_TK_UNION) {
        return failWith(ex, DDS_EXCEPTION_BAD_KIND);
    }
    if (!mutableAs(self, DDS_TK_UNION, ex)) {
        return -1;
    }
    // A null sequence and an empty one are treated alike: no labels. The casts are needed because
    // the sequence accessors take a non-const pointer; nothing is changed through them.
    DDS_Long labelCount = labels != nullptr ? DDS_LongSeq_get_length(const_cast<DDS_LongSeq *>(labels)) : 0;
    const DDS_Long *labelValues =
            labelCount > 0 ? DDS_LongSeq_get_contiguous_buffer(const_cast<DDS_LongSeq *>(labels)) : nullptr;
    // A sequence can hold elements without one contiguous buffer. Its labels could not be read as
    // a plain array below, so it is refused.
    if (labelCount > 0 && labelValues == nullptr) {
        return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    for (DDS_UnsignedLong i = 0; checkUnique && i < self->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = self->_members[i];
        if (m._name != nullptr && std::strcmp(m._name, name) == 0) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_NAME);
        }
        // An existing member needs either a label array or exactly one inline label. Otherwise
        // there is nothing reliable to compare with, and the addition is refused.
        if (m._labels == nullptr && m._labelCount != 1) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
        // Each new label is compared with the labels of each existing member; one match is enough
        // to refuse the whole addition.
        for (DDS_Long l = 0; l < labelCount; ++l) {
            if (labelUsed(m, labelValues[l])) {
                return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
            }
        }
    }
    DDS_Long memberId = id;
    if (isAutoId(id)) {
        // Automatic ids continue from the last member: the first member gets 1, and after a member
        // with id 7 the next gets 8.
        memberId = self->_memberCount == 0 ? 1 : self->_members[self->_memberCount - 1]._id + 1;
    } else {
        if (memberId < 0) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "Member ID (%u) exceeds %d.\n",
                                     static_cast<unsigned>(memberId), 2147483647);
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
        DDS_ExceptionCode_t existEx = DDS_EXCEPTION_NONE;
        DDS_Boolean exists = checkUnique ? DDS_TypeCode_exist_member_id(self, memberId, &existEx) : DDS_BOOLEAN_FALSE;
        // A lookup that failed says nothing about whether the id is free, so its code is passed on
        // before the result is used.
        if (existEx != DDS_EXCEPTION_NONE) {
            return failWith(ex, existEx);
        }
        if (exists) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
        }
    }
    if (!growMembers(self, function)) {
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    DDS_TypeCodeMember *member = &self->_members[self->_memberCount];
    DDS_TypeCodeFactory_initialize_memberI(member);
    member->_name = copy ? DDS_String_dup(name) : const_cast<char *>(name);
    if (member->_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
        discardMember(member, copy);
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    member->_representationCount = 1;
    member->_id = memberId;
    member->_isPointer = isPointer ? 1 : 0;
    // Labels are always copied here, so that the TypeCode never refers to the caller's sequence.
    if (!VOXCdrTypeCodeMember_set_labels(member, reinterpret_cast<const int32_t *>(labelValues),
                                         static_cast<uint32_t>(labelCount), VOX_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating labels array");
        discardMember(member, true);
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    if (!storeType(&member->_typeCode, type, copy != 0, function, "cloning member type code", ex)) {
        discardMember(member, copy);
        return -1;
    }
    if (!VOXCdrTypeCodeMember_initializeAnnotations(member)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        discardMember(member, copy);
        return failWith(ex, DDS_EXCEPTION_BAD_TYPECODE);
    }
    return finishAddition(self, function);
}

}  // namespace redevadi::typecode

extern "C" {

DDS_Long DDS_TypeCode_add_member_to_enum(DDS_TypeCode *self, const char *name, DDS_Long ordinal,
                                         DDS_ExceptionCode_t *ex)
{
    return redevadi::typecode::addEnumerator(self, name, ordinal, true, ex);
}

}  // extern "C"

namespace redevadi::typecode {

// Adds a named constant to an enum. The name is always copied and there is no type to store. Only
// names are compared, so two enumerators may have the same ordinal.
DDS_Long addEnumerator(DDS_TypeCode *self, const char *name, DDS_Long ordinal, bool checkUnique,
                       DDS_ExceptionCode_t *ex)
{
    const char *const function = "DDS_TypeCode_add_member_to_enum";
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "name");
        return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TCKind kind = DDS_TK_NULL;
    if (!checkTarget(self, function, &kind, ex)) {
        return -1;
    }
    if (kind != DDS_TK_ENUM) {
        return failWith(ex, DDS_EXCEPTION_BAD_KIND);
    }
    if (!mutableAs(self, DDS_TK_ENUM, ex)) {
        return -1;
    }
    for (DDS_UnsignedLong i = 0; checkUnique && i < self->_memberCount; ++i) {
        if (self->_members[i]._name != nullptr && std::strcmp(self->_members[i]._name, name) == 0) {
            return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_NAME);
        }
    }
    // Noted before finishAddition raises the count, after which the type would no longer look
    // empty.
    const bool first = self->_memberCount == 0;
    if (!growMembers(self, function)) {
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    DDS_TypeCodeMember *member = &self->_members[self->_memberCount];
    DDS_TypeCodeFactory_initialize_memberI(member);
    member->_name = DDS_String_dup(name);
    if (member->_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
        discardMember(member, true);
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    member->_ordinal = ordinal;
    if (first) {
        // An enum's default value is its first enumerator.
        union VOXXCdrAnnotationValueSlot slot;
        // Only enumValue is assigned, so the whole union is cleared first to leave no undefined
        // bytes in the slot that is handed on.
        std::memset(&slot, 0, sizeof slot);
        slot.enumValue = ordinal;
        VOXXCdrAnnotationValue_set(&self->_annotations.defaultValue, DDS_TK_ENUM, &slot);
    }
    return finishAddition(self, function);
}

}  // namespace redevadi::typecode

extern "C" {

DDS_Long DDS_TypeCode_add_representation(DDS_TypeCode *self, const char *memberName, DDS_Long id,
                                         const DDS_TypeCode *type, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_add_representation_ex(self, memberName, id, type, DDS_BOOLEAN_FALSE,
                                              DDS_TYPECODE_NOT_BITFIELD, ex);
}

// Gives an existing member of a sparse type a further id and type. The result is the index of the
// new representation within that member, not a member position: the first one added to a plain
// member returns 1, because index 0 is the member itself.
DDS_Long DDS_TypeCode_add_representation_ex(DDS_TypeCode *self, const char *memberName, DDS_Long id,
                                            const DDS_TypeCode *type, DDS_Boolean isPointer, DDS_Short bits,
                                            DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
        return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    if (memberName == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "name");
        return failWith(ex, DDS_EXCEPTION_BAD_PARAMETER);
    }
    DDS_TCKind kind = DDS_TK_NULL;
    if (!readKind(self, &kind)) {
        return failWith(ex, DDS_EXCEPTION_BAD_TYPECODE);
    }
    if (kind != DDS_TK_SPARSE) {
        return failWith(ex, DDS_EXCEPTION_BAD_KIND);
    }
    // Accepts 1 to 65519 only; this function does not offer automatic ids.
    if (id < 1 || id > 0xFFEF) {
        return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
    }
    if (!mutableAs(self, DDS_TK_SPARSE, ex)) {
        return -1;
    }
    // Searches all members and not just the named one, because a representation id must identify
    // one member within the whole type.
    if (sparseIdUsed(self, id)) {
        return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_ID);
    }
    DDS_TypeCodeMember *member = nullptr;
    for (DDS_UnsignedLong i = 0; i < self->_memberCount && member == nullptr; ++i) {
        if (self->_members[i]._name != nullptr && std::strcmp(self->_members[i]._name, memberName) == 0) {
            member = &self->_members[i];
        }
    }
    if (member == nullptr) {
        return failWith(ex, DDS_EXCEPTION_BAD_MEMBER_NAME);
    }
    uint16_t count = member->_representationCount;
    // Rejects counts that cannot be extended: 0, several representations without an array, and
    // 0xFFFF, where adding one would wrap the 16-bit count to 0.
    if (count == 0 || (count >= 2 && member->_representations == nullptr) || count == 0xFFFF) {
        return failWith(ex, DDS_EXCEPTION_BAD_TYPECODE);
    }
    // Here the count can only be 1, so two entries suffice: index 0 takes over the member's own
    // description and index 1 is the new one.
    if (member->_representations == nullptr) {
        DDS_TypeCodeRepresentation *reps = nullptr;
        if (!VOXOsapiHeap_allocateArray(&reps, 2, DDS_TypeCodeRepresentation)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating representation");
            return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
        }
        reps[0]._id = member->_id;
        reps[0]._isPointer = member->_isPointer;
        reps[0]._bits = member->_bits;
        reps[0]._typeCode = member->_typeCode;  // shared with the member, released once
        member->_representations = reps;
    } else if (!VOXOsapiHeap_reallocateArray(&member->_representations, count + 1u, DDS_TypeCodeRepresentation)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "reallocating representations");
        return failWith(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    DDS_TypeCodeRepresentation *rep = &member->_representations[count];
    rep->_id = id;
    rep->_isPointer = isPointer ? 1 : 0;
    rep->_bits = bits;
    // The slot is fresh memory, so it is given a defined value before storeType, which leaves it
    // alone on failure.
    rep->_typeCode = nullptr;
    // The type is copied unless it is builtin. If that fails, the larger array stays but the count
    // does not include the new slot, so the earlier representations remain valid.
    if (!storeType(&rep->_typeCode, type, true, function, "cloning representation type code", ex)) {
        return -1;
    }
    // Raised only when the entry is complete, and before refreshIndex, so the rebuilt index sees
    // the new id.
    member->_representationCount = static_cast<uint16_t>(count + 1);
    refreshIndex(self, function);
    return count;
}

}  // extern "C"
