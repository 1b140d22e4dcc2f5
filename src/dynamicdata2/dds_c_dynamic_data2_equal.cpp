/* Equality of samples: a value-by-value comparison that names the first difference. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

// Compares two samples of one type value by value over their layouts: primitives and
// enumerations by their bytes (floating-point values by bit pattern), texts by their characters (a
// missing text of a required member is empty, of an optional one absent), sequences by length and
// elements, unions by discriminator and selected member, optional members by presence and value.
// Unused bytes (a sequence's spare capacity, the branches a union does not select) are not read.
// The first difference is named at the local-status level: what differs (a string, a sequence
// length, a value set on one side only), then the innermost member or element that holds it.
class EqualWalk {
public:
    EqualWalk(Engine &a, Engine &b) : a_(a), b_(b) {}

    // Two whole values of a type: a sample, or a sequence held in place (a top-level sequence, a
    // view of a sequence member).
    bool whole(TC *tc, char *va, char *vb) { return slot(tc, va, vb, 0, nullptr, false, 0, nullptr, nullptr); }

    // `where` names the member whose value this is (for the elements of a collection).
    bool value(TC *tc, char *va, char *vb, int depth, const char *where = nullptr, TC *whereType = nullptr)
    {
        tc = resolve(tc);
        if (tc == nullptr || depth > kMaxDepth) {
            return false;
        }
        DDS_TCKind kind = kindOf(tc);
        uint32_t width = primitiveWidth(kind);
        if (width != 0) {
            return std::memcmp(va, vb, width) == 0;
        }
        if (isAggregate(kind)) {
            std::vector<MemberRef> members;
            if (!flatten(tc, members)) {
                return false;
            }
            for (const MemberRef &ref : members) {
                const DDS_TypeCodeMember &m = ref.declaring->_members[ref.index];
                uint32_t offset = ref.declaring->_sampleAccessInfo->memberAccessInfos[ref.index].offset;
                if (!slot(m._typeCode, va, vb, offset, &m, m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL, depth + 1,
                          m._name, tc)) {
                    memberDiffers(m._name, tc);
                    return false;
                }
            }
            return true;
        }
        if (kind == DDS_TK_UNION) {
            uint32_t at = tc->_sampleAccessInfo->memberAccessInfos[0].offset;
            int64_t da = readDiscriminator(tc, va + at);
            int32_t selected = selectedBy(tc, da);
            const char *branch = selected >= 0 ? tc->_members[selected]._name : nullptr;
            if (da != readDiscriminator(tc, vb + at)) {
                branch != nullptr ? memberDiffers(branch, tc) : elementDiffers(-1, nullptr, nullptr);
                return false;
            }
            if (selected >= 0 &&
                !slot(tc->_members[selected]._typeCode, va, vb, branchOffset(tc), nullptr, false, depth + 1, branch, tc)) {
                memberDiffers(branch, tc);
                return false;
            }
            return true;
        }
        if (kind == DDS_TK_ARRAY) {
            TC *element = resolve(tc->_typeCode);
            uint32_t count = DDS_TypeCode_element_count(tc, nullptr);
            uint32_t stride = slotSize(element);
            for (uint32_t i = 0; i < count; ++i) {
                if (!slot(element, va, vb, i * stride, nullptr, false, depth + 1, nullptr, nullptr)) {
                    elementDiffers(static_cast<int>(i), where, whereType);
                    return false;
                }
            }
            return true;
        }
        return false;
    }

private:
    // The innermost member that differs is named once; the levels above it stay silent.
    void memberDiffers(const char *name, TC *container)
    {
        if (!reported_) {
            reported_ = true;
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_NAME_ss,
                           name != nullptr ? name : "", typeName(container));
        }
    }
    void elementDiffers(int index, const char *collection, TC *enclosing)
    {
        if (reported_) {
            return;
        }
        reported_ = true;
        if (collection != nullptr) {
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA,
                           DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_dss, index, collection, typeName(enclosing));
        } else {
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_d,
                           index);
        }
    }
    static bool presenceDiffers(bool hasA, bool hasB)
    {
        if (hasA == hasB) {
            return false;
        }
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BOTH_MEMBERS_NOT_SET_ss,
                       hasA ? "self" : "other", hasA ? "other" : "self");
        return true;
    }

    // `name` and `container`: the member this slot is, or NULL for an element.
    bool slot(TC *type, char *ca, char *cb, uint32_t offset, const DDS_TypeCodeMember *member, bool optional,
              int depth, const char *name, TC *container)
    {
        type = resolve(type);
        DDS_TCKind kind = kindOf(type);
        if (isText(kind)) {
            bool wide = kind == DDS_TK_WSTRING;
            uint32_t la = 0;
            uint32_t lb = 0;
            VOXXCdrMemberValue ta = wide ? DDS_DynamicData2Interpreter_getWstringValuePointer(
                                                   ca, &la, offset, nullptr, type, member, VOX_FALSE, a_.context())
                                         : DDS_DynamicData2Interpreter_getStringValuePointer(
                                                   ca, &la, offset, nullptr, type, member, VOX_FALSE, a_.context());
            VOXXCdrMemberValue tb = wide ? DDS_DynamicData2Interpreter_getWstringValuePointer(
                                                   cb, &lb, offset, nullptr, type, member, VOX_FALSE, b_.context())
                                         : DDS_DynamicData2Interpreter_getStringValuePointer(
                                                   cb, &lb, offset, nullptr, type, member, VOX_FALSE, b_.context());
            bool hasA = !ta.nil && ta.value != nullptr;
            bool hasB = !tb.nil && tb.value != nullptr;
            if (optional && presenceDiffers(hasA, hasB)) {
                return false;
            }
            size_t na = hasA ? textUnits(ta.value, wide) : 0;
            size_t nb = hasB ? textUnits(tb.value, wide) : 0;
            bool same = na == nb && (na == 0 || std::memcmp(ta.value, tb.value, na * (wide ? 2u : 1u)) == 0);
            if (!same && !wide) {
                DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_STRING_NOT_EQUAL_ss,
                               hasA ? static_cast<const char *>(ta.value) : "",
                               hasB ? static_cast<const char *>(tb.value) : "");
            }
            return same;
        }
        if (kind == DDS_TK_SEQUENCE) {
            const DDS_TypeCodeMember *holder = optional ? member : nullptr;
            DDS_DynamicData2SequenceMember *sa =
                    DDS_DynamicData2Interpreter_sequenceRecord(ca, offset, holder, 0, &a_.self()->_memoryManager);
            DDS_DynamicData2SequenceMember *sb =
                    DDS_DynamicData2Interpreter_sequenceRecord(cb, offset, holder, 0, &b_.self()->_memoryManager);
            if (optional && presenceDiffers(sa != nullptr, sb != nullptr)) {
                return false;
            }
            uint32_t length = sa != nullptr ? sa->length : 0;
            uint32_t otherLength = sb != nullptr ? sb->length : 0;
            if (length != otherLength) {
                DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA,
                               DDS_LOG_DYNAMICDATA2_SEQUENCE_LENGTH_NOT_EQUAL_dd, static_cast<int>(length),
                               static_cast<int>(otherLength));
                return false;
            }
            if (length == 0) {
                return true;
            }
            char *ea = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(sa, a_.self()->_memoryManager));
            char *eb = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(sb, b_.self()->_memoryManager));
            if (ea == nullptr || eb == nullptr || sa->member_size != sb->member_size) {
                return false;
            }
            TC *element = resolve(type->_typeCode);
            for (uint32_t i = 0; i < length; ++i) {
                if (!slot(element, ea, eb, i * sa->member_size, nullptr, false, depth + 1, nullptr, nullptr)) {
                    elementDiffers(static_cast<int>(i), name, container);
                    return false;
                }
            }
            return true;
        }
        if (!optional) {
            return value(type, ca + offset, cb + offset, depth, name, container);
        }
        VOXXCdrMemberValue pa = DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
                ca, nullptr, offset, nullptr, type, member, VOX_FALSE, a_.context());
        VOXXCdrMemberValue pb = DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
                cb, nullptr, offset, nullptr, type, member, VOX_FALSE, b_.context());
        bool hasA = !pa.nil && pa.value != nullptr;
        bool hasB = !pb.nil && pb.value != nullptr;
        if (presenceDiffers(hasA, hasB)) {
            return false;
        }
        return !hasA || value(type, static_cast<char *>(pa.value), static_cast<char *>(pb.value), depth, name, container);
    }

    Engine &a_;
    Engine &b_;
    bool reported_ = false;
};

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {
DDS_Boolean DDS_DynamicData2_equal(const DDS_DynamicData2 *self, const DDS_DynamicData2 *other)
{
    if (inCdrForm(self, __func__) || inCdrForm(other, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (self == other) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_TypeCode_equal(self->_type, other->_type, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_property.one_based_indexing != other->_property.one_based_indexing) {
        // The indexing base is how paths are written, not a value: the values are still compared.
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                         "dynamic data objects use different based indexes");
    }
    Engine a(self);
    Engine b(other);
    EqualWalk walk(a, b);
    return walk.whole(self->_type, self->_value, other->_value) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

