/* Unions: discriminator values and widths, the member a value selects, the union's member
 * resolution and the discriminator operations. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

/* Unions. */

uint32_t discriminatorWidth(const TC *unionType)
{
    // For a union, _typeCode is the discriminator's type. It is resolved first, so the width is
    // that of the resolved type's kind.
    return primitiveWidth(kindOf(resolve(unionType->_typeCode)));
}

// Copies the stored bytes out with memcpy, so the address needs no particular alignment. At two
// bytes the kind decides the sign: the bits 0xFFFF read as -1 for a short and as 65535 for other
// kinds. One-byte values are read as 0 to 255.
int64_t readDiscriminator(const TC *unionType, const char *value)
{
    const TC *d = resolve(unionType->_typeCode);
    DDS_TCKind kind = kindOf(d);
    switch (primitiveWidth(kind)) {
    case 1: return static_cast<uint8_t>(value[0]);
    case 2: {
        if (kind == DDS_TK_SHORT) { int16_t v; std::memcpy(&v, value, 2); return v; }
        uint16_t v; std::memcpy(&v, value, 2); return v;
    }
    case 4: { int32_t v; std::memcpy(&v, value, 4); return kind == DDS_TK_ULONG ? static_cast<uint32_t>(v) : v; }
    default: { int64_t v; std::memcpy(&v, value, 8); return v; }
    }
}

// Stores the label in exactly the bytes readDiscriminator will read. Narrow widths keep the low
// bits only, so 70000 in two bytes would become 4464; set_member_discriminator therefore checks
// the range first. Eight bytes receive the sign-extended label.
void writeDiscriminator(const TC *unionType, char *value, DDS_Long label)
{
    switch (discriminatorWidth(unionType)) {
    case 1: { uint8_t v = static_cast<uint8_t>(label); std::memcpy(value, &v, 1); break; }
    case 2: { uint16_t v = static_cast<uint16_t>(label); std::memcpy(value, &v, 2); break; }
    case 4: std::memcpy(value, &label, 4); break;
    default: { int64_t v = label; std::memcpy(value, &v, 8); break; }
    }
}

uint64_t widthMask(uint32_t width)
{
    // Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 8 is handled apart because shifting a
    // 64-bit value by 64 is undefined.
    return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1u;
}

int32_t labelAt(const DDS_TypeCodeMember &m, uint32_t i)
{
    // A single label sits in _label and i is ignored; from two labels on they are in the _labels
    // array. Callers test _labelCount first, as a member without labels would still return _label.
    return m._labelCount < 2 ? m._label : m._labels[i];
}

// The member a discriminator value selects: the one listing it, else the default, else -1.
int32_t selectedBy(const TC *u, int64_t value)
{
    // Both sides are cut to the discriminator's width, so sign extension cannot spoil a match: in
    // two bytes, label -1 and value 65535 both become 0xFFFF.
    uint64_t mask = widthMask(discriminatorWidth(u));
    // Members are tried in declaration order and the first match wins.
    for (uint32_t i = 0; i < u->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = u->_members[i];
        for (uint32_t l = 0; l < m._labelCount; ++l) {
            if ((static_cast<uint64_t>(static_cast<int64_t>(labelAt(m, l))) & mask) ==
                (static_cast<uint64_t>(value) & mask)) {
                return static_cast<int32_t>(i);
            }
        }
    }
    // An index outside the member table counts as no default. The -1 is a normal outcome: the
    // value selects no member.
    return u->_defaultIndex >= 0 && static_cast<uint32_t>(u->_defaultIndex) < u->_memberCount ? u->_defaultIndex : -1;
}

// Whether a label lies in the range of the union's discriminator kind (logged when not).
bool discriminatorInRange(const TC *u, DDS_Long value)
{
    const TC *d = resolve(u->_typeCode);
    DDS_TCKind kind = kindOf(d);
    bool ok = true;
    switch (kind) {
    case DDS_TK_SHORT: ok = value >= -32768 && value <= 32767; break;
    case DDS_TK_USHORT: case DDS_TK_WCHAR: ok = value >= 0 && value <= 65535; break;
    case DDS_TK_BOOLEAN: ok = value == 0 || value == 1; break;
    case DDS_TK_CHAR: case DDS_TK_OCTET: ok = value >= 0 && value <= 255; break;
    // Any DDS_Long fits these widths, so nothing is tested. A negative value is accepted for the
    // unsigned kinds too and kept as bits: -1 in a ULONG is stored as 0xFFFFFFFF.
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: break;
    case DDS_TK_ENUM:
        // An enum is valid only if one of its members has exactly this ordinal, so gaps between
        // ordinals are refused: with 0, 1 and 5, the value 3 fails.
        ok = false;
        for (uint32_t i = 0; i < d->_memberCount && !ok; ++i) {
            ok = d->_members[i]._ordinal == value;
        }
        break;
    default:
        DDSLog_exceptionTemplateFor("DDS_DynamicData2UnionPlugin_checkDiscriminatorValueRange",
                                    DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_NOT_SUPPORTED_TEMPLATE,
                                    "%s is an unsupported type kind for a union discriminator.\n",
                                    DDS_TypeCodeSupport2_stringifyTypeKind(kind));
        return false;
    }
    if (!ok) {
        DDSLog_exceptionTemplateFor("DDS_DynamicData2UnionPlugin_checkDiscriminatorValueRange",
                                    DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                    "The discriminator value %d is not in the valid range for the discriminator's "
                                    "type (%s).\n",
                                    static_cast<int>(value), DDS_TypeCodeSupport2_stringifyTypeKind(kind));
    }
    return ok;
}

// A discriminator value that selects member `index`: its first label, or for the default member
// without labels the smallest non-negative value that no label names.
DDS_Long labelFor(const TC *u, int32_t index)
{
    const DDS_TypeCodeMember &m = u->_members[index];
    if (m._labelCount > 0) {
        return labelAt(m, 0);
    }
    // Asks selectedBy for each value in turn. With labels 0, 1 and 3 on the other members, 0 and 1
    // select those, and 2 falls to the default and is returned.
    for (DDS_Long v = 0; v < 0x7FFFFFFF; ++v) {
        if (selectedBy(u, v) == index) {
            return v;
        }
    }
    return 0;
}

// The initial discriminator: the one selecting the default member, else the first member's first
// label (none: 0).
DDS_Long initialDiscriminator(const TC *u)
{
    // The same bounds test as in selectedBy; it is needed here because labelFor indexes _members
    // without a check of its own.
    if (u->_defaultIndex >= 0 && static_cast<uint32_t>(u->_defaultIndex) < u->_memberCount) {
        return labelFor(u, u->_defaultIndex);
    }
    return u->_memberCount > 0 ? labelFor(u, 0) : 0;
}

uint32_t branchOffset(const TC *u)
{
    // Entry 0 describes the discriminator and entry 1 the first member. That one offset serves
    // whichever member is selected, as the branches share their place. A union without members
    // falls back to entry 0.
    return u->_sampleAccessInfo->memberAccessInfos[u->_memberCount > 0 ? 1 : 0].offset;
}

// Finds a member by name, by discriminator value, or by both, which must then agree. If member b
// has label 2, name b with value 2 gives its index, while name b with a value selecting another
// member is an error. The output is -1 unless the call succeeds, and NO_DATA means a type that is
// not a union, an unknown name or a value that selects nothing.
extern "C" DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_findMemberIndex(const DDS_TypeCode *union_type,
                                                                       DDS_Long *member_index_out,
                                                                       const char *member_name,
                                                                       DDS_Long discriminator_value)
{
    if (union_type == nullptr || member_index_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         union_type == nullptr ? "union_type" : "member_index_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *member_index_out = -1;
    const TC *u = resolve(const_cast<TC *>(union_type));
    if (kindOf(u) != DDS_TK_UNION) {
        return DDS_RETCODE_NO_DATA;
    }
    int32_t index = -1;
    if (member_name != nullptr) {
        for (uint32_t i = 0; i < u->_memberCount && index < 0; ++i) {
            if (u->_members[i]._name != nullptr && std::strcmp(u->_members[i]._name, member_name) == 0) {
                index = static_cast<int32_t>(i);
            }
        }
        if (index < 0) {
            return DDS_RETCODE_NO_DATA;
        }
        // Next to a name, 0 means that no value was given, so the name alone decides even if 0
        // selects another member. Without a name, 0 is looked up like any other value.
        if (discriminator_value == 0) {
            *member_index_out = index;
            return DDS_RETCODE_OK;
        }
    }
    if (!discriminatorInRange(u, discriminator_value)) {
        return DDS_RETCODE_ERROR;
    }
    const int32_t byLabel = selectedBy(u, discriminator_value);
    if (byLabel < 0) {
        return DDS_RETCODE_NO_DATA;
    }
    if (index >= 0 && index != byLabel) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_ID_AND_NAME_MISMATCH_ds,
                         static_cast<int>(discriminator_value), member_name);
        return DDS_RETCODE_ERROR;
    }
    *member_index_out = byLabel;
    return DDS_RETCODE_OK;
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {
// Refuses an object in CDR form, then forwards with a null name, which stands for the object
// itself.
DDS_ReturnCode_t DDS_DynamicData2_set_discriminator(DDS_DynamicData2 *self, DDS_Long value)
{
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_DynamicData2_set_member_discriminator(self, nullptr, value);
}

// Works on the object itself when the name is null or empty, else on the named member. The stored
// branch survives only if the old and new values select the same member; otherwise it is finalized
// and the new branch starts from its initial value.
DDS_ReturnCode_t DDS_DynamicData2_set_member_discriminator(DDS_DynamicData2 *self, const char *member_name,
                                                           DDS_Long value)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    TC *u = self->_type;
    char *union_value = self->_value;
    if (member_name != nullptr && member_name[0] != '\0') {
        Place place;
        if (DDS_ReturnCode_t rc = locateMember(e, member_name, 0, true, &place, __func__); rc != DDS_RETCODE_OK) {
            return rc;
        }
        if (kindOf(place.type) == DDS_TK_UNION && e.select(place) == DDS_RETCODE_OK) {
            union_value = e.valueOf(place, true);
        }
        u = place.type;
    }
    if (kindOf(u) != DDS_TK_UNION || union_value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(u)), "DDS_TK_UNION");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Tested before the old branch is touched, so a refused value does not destroy it.
    if (!discriminatorInRange(u, value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicData2_makePermanent(self);
    char *d = union_value + u->_sampleAccessInfo->memberAccessInfos[0].offset;
    int32_t before = selectedBy(u, readDiscriminator(u, d));
    int32_t after = selectedBy(u, value);
    // If one member has labels 1 and 2, going from 1 to 2 rewrites the discriminator and keeps the
    // member's value. The same holds when neither value selects a member.
    if (before == after) {
        writeDiscriminator(u, d, value);
        DDS_DynamicData2_finishComplexPathResolution(self);
        return DDS_RETCODE_OK;
    }
    // Must come first, while the old discriminator and branch are still in place; after the memset
    // nothing would tell what the old branch held.
    e.finalizeValue(u, union_value);
    std::memset(union_value, 0, u->_sampleAccessInfo->typeSize);
    // Written after the memset, which clears the discriminator along with the branch.
    writeDiscriminator(u, d, value);
    // When the value selects no member there is no branch to initialize, and its bytes stay zero.
    if (after >= 0) {
        initializeMemberValue(u->_members[after], union_value + branchOffset(u), 0, e.context());
    }
    DDS_DynamicData2_finishComplexPathResolution(self);
    return DDS_RETCODE_OK;
}


// Reads the object's own discriminator only. The kind is tested here so that a non-union yields
// ILLEGAL_OPERATION; the helper called below would answer PRECONDITION_NOT_MET.
DDS_ReturnCode_t DDS_DynamicData2_get_discriminator(const DDS_DynamicData2 *self, DDS_Long *value)
{
    if (DDS_ReturnCode_t checked = checkRead(self, 0, __func__, value, "discriminator"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (kindOf(self->_type) != DDS_TK_UNION) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(self->_type)), "DDS_TK_UNION");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_DynamicData2UnionPlugin_getCurrentDiscValue(self, value, nullptr);
}

// The result is narrowed to DDS_Long, so a ULONG discriminator of 4294967295 comes out as -1.
// location_out may be null; otherwise it receives an address inside the object's own value memory,
// which the caller must not free.
DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_getCurrentDiscValue(const DDS_DynamicData2 *self, DDS_Long *value_out,
                                                                 void **location_out)
{
    if (self == nullptr || value_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "value_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (kindOf(self->_type) != DDS_TK_UNION || self->_value == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "location of discriminator value for union %s\n", typeName(self->_type));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    char *location = self->_value + self->_type->_sampleAccessInfo->memberAccessInfos[0].offset;
    *value_out = static_cast<DDS_Long>(readDiscriminator(self->_type, location));
    if (location_out != nullptr) {
        *location_out = location;
    }
    return DDS_RETCODE_OK;
}

// A null object, a type that is not a union and an unresolved discriminator type all end in
// DDS_TK_NULL with one log entry, so callers test for that kind instead of a return code.
DDS_TCKind DDS_DynamicData2_get_discriminator_type_kind(const DDS_DynamicData2 *self)
{
    const TC *d = self != nullptr && kindOf(self->_type) == DDS_TK_UNION ? resolve(self->_type->_typeCode) : nullptr;
    if (d == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s\n",
                                 "union discriminator type");
        return DDS_TK_NULL;
    }
    return kindOf(d);
}

}  // extern "C"

