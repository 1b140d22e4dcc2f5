/* Checks shared by the engine's operations: arguments, CDR form, bound views and members,
 * the kind and length checks of the typed accessors, and the refusals they log. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

/* Argument checks shared by the operations. */

// An object in CDR form holds a caller's serialized sample and no native values: every operation
// that needs those refuses it (logged, naming the caller's function).
bool inCdrForm(const DDS_DynamicData2 *self, const char *function)
{
    if (self != nullptr && self->_type == nullptr) {
        // An object without type (made without one, unbound, or a view whose binding ended) has
        // neither values nor a CDR form: the operations that need either refuse it the same way.
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return true;
    }
    if (self == nullptr || self->_cdr == nullptr) {
        return false;
    }
    DDSLog_exceptionTemplateFor(
            function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
            "This operation does not permit the use of a DynamicData object that is in CDR format. You can use "
            "DynamicData::get_cdr_buffer and then DynamicData::from_cdr_buffer APIs to create a new DynamicData "
            "object with a format that allows calling this operation.");
    return true;
}

bool checkSelf(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
               const char *idName)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    if (id < 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, idName);
        return false;
    }
    return true;
}

// An object with a member bound to a view changes only through the view while it is bound.
bool hasBoundView(const DDS_DynamicData2 *self, const char *function, const char *what)
{
    if (self == nullptr || self->_boundView == nullptr) {
        return false;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_HAS_A_BOUND_MEMBER_sd, what,
                        static_cast<int>(self->_boundMemberId));
    return true;
}

// A view's memory is its parent's: it may not replace or reset it, nor take another type.
bool isView(const DDS_DynamicData2 *self, const char *function, const char *what)
{
    if (self == nullptr || self->_parent == nullptr) {
        return false;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_IS_BOUND_s, what);
    return true;
}

// An object bound at top level to a sequence or array type: only structures, value types and
// unions serialize.
bool collectionAtTop(const DDS_DynamicData2 *self, const char *function)
{
    if (self->_type == nullptr || self->_hasPrograms || self->_parent != nullptr) {
        return false;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SERIALIZATION_OPERATION_NOT_SUPPORTED_s,
                        DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(self->_type)));
    return true;
}

// Whole-sample operations (serialization, sizes, key hashes) run the object's interpreter
// programs: an object without type has none, nor has a view of an array or sequence member.
bool noPrograms(const DDS_DynamicData2 *self, const char *function)
{
    if (self->_type == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return true;
    }
    if (collectionAtTop(self, function)) {
        return true;
    }
    if (!self->_hasPrograms) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                            DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(self->_type)),
                            "DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION (a view of a collection member)");
        return true;
    }
    return false;
}

// Whether a member of `stored` kind may be read as `requested` without losing its value.
bool readable(DDS_TCKind stored, DDS_TCKind requested)
{
    if (stored == requested) {
        return stored != DDS_TK_ENUM;
    }
    auto any = [stored](std::initializer_list<DDS_TCKind> kinds) {
        for (DDS_TCKind k : kinds) {
            if (k == stored) {
                return true;
            }
        }
        return false;
    };
    // The conversion table: signed sources are sign-extended, the others zero-extended, so a short
    // of -2 read as an unsigned long gives 0xFFFFFFFE.
    switch (requested) {
    case DDS_TK_SHORT: return any({DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_USHORT: return any({DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_LONG: return any({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR, DDS_TK_ENUM});
    case DDS_TK_ULONG: return any({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR, DDS_TK_ENUM});
    case DDS_TK_LONGLONG:
        return any({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR,
                    DDS_TK_ENUM});
    case DDS_TK_ULONGLONG:
        return any({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR,
                    DDS_TK_ENUM});
    case DDS_TK_DOUBLE: return any({DDS_TK_FLOAT});
    case DDS_TK_WCHAR: return any({DDS_TK_CHAR});
    default: return false;
    }
}

// The signed request that, with the signed-binding flag, stands for an unsigned kind of its width.
bool signedPartner(DDS_TCKind stored, DDS_TCKind requested)
{
    return (stored == DDS_TK_USHORT && requested == DDS_TK_SHORT) ||
           (stored == DDS_TK_ULONG && requested == DDS_TK_LONG) ||
           (stored == DDS_TK_ULONGLONG && requested == DDS_TK_LONGLONG);
}

bool isEnumerator(const TC *enumType, DDS_Long value)
{
    for (uint32_t i = 0; i < enumType->_memberCount; ++i) {
        if (enumType->_members[i]._ordinal == value) {
            return true;
        }
    }
    return false;
}

// Why a member (or, for a collection, element) kind cannot be read or written as the requested
// kind: the enumeration's own line, else the kinds that do not map.
void logConversionRefused(DDS_TCKind stored, DDS_TCKind requested, const char *function, bool set, bool collection)
{
    if (stored == DDS_TK_ENUM) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA,
                            collection ? DDS_LOG_DYNAMICDATA2_BAD_COLLECTION_ENUM_KIND
                            : set      ? DDS_LOG_DYNAMICDATA2_ENUMERATION_SET_INCOMPATIBLE
                                       : DDS_LOG_DYNAMICDATA2_ENUMERATION_GET_INCOMPATIBLE);
    } else {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_CONVERSION_NOT_POSSIBLE_ss,
                            DDS_TypeCodeSupport2_stringifyTypeKind(stored),
                            DDS_TypeCodeSupport2_stringifyTypeKind(requested));
    }
}

// The kinds of a member as the kind checks read them: its own, and its elements' for a collection.
DDS_DynamicDataMemberInfo memberKinds(const TC *type)
{
    DDS_DynamicDataMemberInfo info;
    std::memset(&info, 0, sizeof info);
    info.member_kind = kindOf(type);
    if (type != nullptr) {
        DDS_DynamicData2_getMemberElementInfo(&info, type, nullptr);
    }
    return info;
}

// A collection element of `element` kind is read and written as that kind only (an enumeration as
// long or unsigned long, a signed kind for its unsigned partner with the signed binding).
bool elementAccepts(DDS_TCKind element, DDS_TCKind requested, bool signedBinding)
{
    return (element == requested && element != DDS_TK_ENUM) ||
           (element == DDS_TK_ENUM && (requested == DDS_TK_LONG || requested == DDS_TK_ULONG)) ||
           (signedBinding && signedPartner(element, requested));
}

extern "C" DDSCDllExport DDS_Boolean DDS_DynamicData2_checkMemberTypeToGet(const struct DDS_DynamicDataMemberInfo *info,
                                                             DDS_Boolean collection, DDS_TCKind requested,
                                                             DDS_Boolean signed_binding, const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    if (info == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "info");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TCKind stored = collection ? info->element_kind : info->member_kind;
    const bool accepted = collection ? elementAccepts(stored, requested, signed_binding != 0)
                                     : (signed_binding && signedPartner(stored, requested)) ||
                                               readable(stored, requested);
    if (!accepted) {
        logConversionRefused(stored, requested, function, false, collection != 0);
    }
    return accepted ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDSCDllExport DDS_Boolean DDS_DynamicData2_checkMemberTypeToSet(const struct DDS_DynamicDataMemberInfo *info,
                                                             DDS_Boolean collection, DDS_TCKind requested,
                                                             DDS_Boolean signed_binding, const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    if (info == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "info");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TCKind stored = collection ? info->element_kind : info->member_kind;
    // No widening on set: every accepted pair has one width, and the bytes are stored as given.
    const bool accepted = elementAccepts(stored, requested, signed_binding != 0);
    if (!accepted) {
        logConversionRefused(stored, requested, function, true, collection != 0);
    }
    return accepted ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDSCDllExport DDS_Boolean DDS_DynamicData2_checkBounds(const DDS_TypeCode *member_type, DDS_UnsignedLong length,
                                                    const char *member_name, DDS_DynamicDataMemberId member_id,
                                                    const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    const TC *type = resolve(const_cast<TC *>(member_type));
    const DDS_TCKind kind = kindOf(type);
    uint32_t limit = 0;
    bool fits = true;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE) {
        limit = type->_length;
        fits = isUnbounded(limit) || length <= limit;
    } else if (kind == DDS_TK_ARRAY) {
        limit = DDS_TypeCode_element_count(type, nullptr);
        fits = length == limit;
    }
    if (!fits) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd,
                            member_name != nullptr ? member_name : "", static_cast<int>(member_id),
                            static_cast<int>(length), static_cast<int>(limit));
    }
    return fits ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t refuseKind(DDS_TCKind stored, DDS_TCKind requested, const char *function)
{
    logConversionRefused(stored, requested, function, true, false);
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

DDS_ReturnCode_t locateFailed(DDS_ReturnCode_t rc, bool set, const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
    return set && rc == DDS_RETCODE_NO_DATA ? DDS_RETCODE_ERROR : rc;
}

// The checks before a member changes: the arguments first (a valid object and member id), then
// no CDR form and no bound view.
DDS_ReturnCode_t checkWrite(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
                            const char *idName)
{
    if (!checkSelf(self, id, function, idName)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, function) || hasBoundView(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// The checks before a member is read: the arguments first (a valid object, the output argument
// `out` when named by `what`, a valid member id), then no CDR form.
DDS_ReturnCode_t checkRead(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
                           const void *out, const char *what, const char *idName)
{
    if (!checkSelf(self, 0, function)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (what != nullptr && out == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, what);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!checkSelf(self, id, function, idName)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// The member a set (made where it is missing) or a get names; a failure is reported for the caller.
DDS_ReturnCode_t locateMember(Engine &e, const char *name, DDS_DynamicDataMemberId id, bool set, Place *place,
                              const char *function)
{
    e.setOperation(function);
    const DDS_ReturnCode_t rc = e.locate(name, id, set, place);
    return rc == DDS_RETCODE_OK ? rc : locateFailed(rc, set, function);
}

// A member of another kind than the operation reads or writes.
DDS_ReturnCode_t refuseMemberType(DDS_TCKind stored, const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_TYPE_s,
                        DDS_TypeCodeSupport2_stringifyTypeKind(stored));
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

// A value longer than the member's bound (or of another length than its array), which
// DDS_DynamicData2_checkBounds has named.
DDS_ReturnCode_t refuseLength(const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                        "Input member length too long");
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

// The member's memory to write its value into, its union branch selected first; nullptr (an
// error) where there is none.
char *writableValue(Engine &e, Place &place, const char *function)
{
    if (e.select(place) != DDS_RETCODE_OK) {
        return nullptr;
    }
    char *target = e.valueOf(place, true);
    if (target == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot locate member");
    }
    return target;
}

// The member's stored value; nullptr (no data) for a branch not selected or an absent member.
char *storedValue(Engine &e, const Place &place)
{
    if (place.branch && !place.selected) {
        return nullptr;
    }
    return e.valueOf(place, false);
}

}  // namespace dds_dynamic_data2
