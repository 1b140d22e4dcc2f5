/* Dynamic data as far as the type plug-ins print through it: a sample of a type held as its CDR
 * encoding, and the walker that renders it in a print format.
 *
 * The walker reads the encoding with the type code (XCDR1 and XCDR2; final, appendable and mutable
 * types; optional members; unions) and calls the format at each step. Members of a mutable type
 * print in the order they were sent. A union prints its discriminator when the format's
 * discriminator mode asks for it, then the member the discriminator selects. */
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_stream_walk.hpp"
#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "dynamicdata2/dds_c_dynamic_data2_visitor_impl.h"
#include "osapi/osapi_heap.h"
#include "typecode/typecode_discriminator.h"
#include "xml/xml_save_context.h"

namespace {

constexpr int kMaxDepth = 100;
constexpr uint32_t kLocalMembers = 64;

uint32_t kindOf(const DDS_TypeCode *tc)
{
    return tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
}

const DDS_TypeCode *resolve(const DDS_TypeCode *tc)
{
    for (int i = 0; tc != nullptr && i < kMaxDepth; ++i) {
        if (kindOf(tc) != DDS_TK_ALIAS) {
            return tc;
        }
        tc = tc->_typeCode;
    }
    return nullptr;
}

bool isAggregate(uint32_t kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE;
}

bool isCollection(uint32_t kind)
{
    return kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY;
}

bool isPrimitiveKind(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_SHORT: case DDS_TK_LONG: case DDS_TK_USHORT: case DDS_TK_ULONG: case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE: case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: case DDS_TK_ENUM:
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: case DDS_TK_LONGDOUBLE: case DDS_TK_WCHAR:
        return true;
    default:
        return false;
    }
}

uint32_t stringMaximum(const DDS_TypeCode *tc)
{
    uint32_t bound = tc->_length;
    return bound == 0 || bound >= 0x7FFFFFFFu ? 0x80000000u : bound + 1u;
}

using Bounds = voxcdr::StreamBounds;

class Printer {
public:
    Printer(const DDS_PrintFormat &format, VOXXMLSaveContext *context, VOXCdrStream *stream)
        : f_(format), c_(context), s_(stream)
    {
    }

    bool sample(const DDS_TypeCode *type);

private:
    int version() const { return s_->_xcdrVersion == 2 ? 2 : 1; }
    void lit(const char *text) { VOXXMLSaveContext_freeform(c_, "%s", text); }

    bool readDHeader(const char **end)
    {
        uint32_t length = 0;
        char *start = nullptr;
        if (!VOXXCdrStream_deserializeDHeader(s_, nullptr, &length, &start, nullptr)) {
            return false;
        }
        *end = start + length;
        return true;
    }
    // The start of a structure's or union's body: in XCDR2 a type that is not final is delimited
    // (DHEADER; *end is where it ends, null otherwise).
    bool openBody(const DDS_TypeCode *tc, const char **end)
    {
        const bool finalType = (tc->_kind & VOX_CDR_TYPECODE_FLAG_FINAL) != 0;
        *end = nullptr;
        return version() != 2 || finalType || readDHeader(end);
    }

    bool value(const DDS_TypeCode *tc, int depth);
    bool members(const DDS_TypeCode *tc, DDS_Long level, int depth);
    bool unionBody(const DDS_TypeCode *tc, DDS_Long level, int depth);
    bool discriminatorBits(const DDS_TypeCode *discriminator, uint64_t *bits);
    bool printsDiscriminator(const DDS_TypeCode *tc, int32_t selected) const;
    bool member(const DDS_TypeCodeMember &m, DDS_Long level, bool *printed, int depth);
    bool elements(const DDS_TypeCode *tc, DDS_Long level, int depth);
    bool element(const DDS_TypeCode *element, DDS_UnsignedLong index, DDS_Long level, int depth);
    void collectMembers(const DDS_TypeCode *tc, const DDS_TypeCodeMember **out, uint32_t *count, uint32_t capacity,
                        int depth);

    const DDS_PrintFormat &f_;
    VOXXMLSaveContext *c_;
    VOXCdrStream *s_;
};

bool Printer::sample(const DDS_TypeCode *type)
{
    const DDS_TypeCode *tc = resolve(type);
    if (tc == nullptr || f_.initialIndent < 0) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    if (isAggregate(kind) || kind == DDS_TK_UNION) {
        const char *name = type->_name != nullptr ? type->_name : "";
        if (f_.encloseTopLevel) {
            f_.printTopLevelBeginning(&f_, c_, name, f_.topLevelIndent);
        }
        bool ok = kind == DDS_TK_UNION ? unionBody(tc, f_.initialIndent, 0) : members(tc, f_.initialIndent, 0);
        if (!ok) {
            return false;
        }
        if (f_.encloseTopLevel) {
            f_.printTopLevelEnding(&f_, c_, name, f_.topLevelIndent);
        }
        return true;
    }
    if (isCollection(kind)) {
        f_.printArrayBeginning(&f_, c_, nullptr, f_.topLevelIndent);
        if (!elements(tc, f_.initialIndent, 0)) {
            return false;
        }
        f_.printArrayEnding(&f_, c_, nullptr, f_.topLevelIndent);
        return true;
    }
    return value(tc, 0);
}

bool Printer::value(const DDS_TypeCode *type, int depth)
{
    const DDS_TypeCode *tc = resolve(type);
    if (tc == nullptr || depth > kMaxDepth) {
        return false;
    }
    switch (kindOf(tc)) {
    case DDS_TK_SHORT: {
        int16_t v = 0;
        if (!VOXCdrStream_deserializeShort(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%d", static_cast<int>(v));
        return true;
    }
    case DDS_TK_USHORT: {
        uint16_t v = 0;
        if (!VOXCdrStream_deserializeUnsignedShort(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%u", static_cast<unsigned>(v));
        return true;
    }
    case DDS_TK_LONG: {
        int32_t v = 0;
        if (!VOXCdrStream_deserializeLong(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%" PRId32, v);
        return true;
    }
    case DDS_TK_ULONG: {
        uint32_t v = 0;
        if (!VOXCdrStream_deserializeUnsignedLong(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%" PRIu32, v);
        return true;
    }
    case DDS_TK_LONGLONG: {
        int64_t v = 0;
        if (!VOXCdrStream_deserializeLongLong(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%" PRId64, v);
        return true;
    }
    case DDS_TK_ULONGLONG: {
        uint64_t v = 0;
        if (!VOXCdrStream_deserializeUnsignedLongLong(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%" PRIu64, v);
        return true;
    }
    case DDS_TK_OCTET: {
        uint8_t v = 0;
        if (!VOXCdrStream_deserializeOctet(s_, &v)) return false;
        VOXXMLSaveContext_freeform(c_, "%u", static_cast<unsigned>(v));
        return true;
    }
    case DDS_TK_BOOLEAN: {
        uint8_t v = 0;
        if (!VOXCdrStream_deserializeBoolean(s_, &v)) return false;
        lit(v ? "true" : "false");
        return true;
    }
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE: {
        double v = 0;
        int digits = 17;
        if (kindOf(tc) == DDS_TK_FLOAT) {
            float fv = 0;
            if (!VOXCdrStream_deserializeFloat(s_, &fv)) return false;
            v = fv;
            digits = 9;
        } else if (!VOXCdrStream_deserializeDouble(s_, &v)) {
            return false;
        }
        if (std::isnan(v)) {
            lit(f_.nanValue);
        } else if (std::isinf(v)) {
            if (v < 0) {
                // A negative infinity keeps the literal's quoting: -inf, "-Infinity".
                if (f_.infinityValue[0] == '"') {
                    VOXXMLSaveContext_freeform(c_, "\"-%s", f_.infinityValue + 1);
                } else {
                    VOXXMLSaveContext_freeform(c_, "-%s", f_.infinityValue);
                }
            } else {
                lit(f_.infinityValue);
            }
        } else {
            VOXXMLSaveContext_freeform(c_, "%.*g", digits, v);
        }
        return true;
    }
    case DDS_TK_LONGDOUBLE: {
        unsigned char bytes[16];
        if (!VOXCdrStream_deserializeLongDouble(s_, bytes)) return false;
        lit(f_.longDoubleBeginning);
        for (unsigned char b : bytes) {
            VOXXMLSaveContext_freeform(c_, "%.2x", static_cast<unsigned>(b));
        }
        lit(f_.longDoubleEnding);
        return true;
    }
    case DDS_TK_CHAR: {
        char v = 0;
        if (!VOXCdrStream_deserializeChar(s_, &v)) return false;
        lit(f_.charBeginning);
        if (v != '\0') {
            f_.printEscapedChar(&f_, c_, v);
        }
        lit(f_.charEnding);
        return true;
    }
    case DDS_TK_WCHAR: {
        uint16_t v = 0;
        if (!VOXCdrStream_deserializeWchar(s_, &v)) return false;
        lit(f_.charBeginning);
        if (v != 0) {
            f_.printEscapedWChar(&f_, c_, v);
        }
        lit(f_.charEnding);
        return true;
    }
    case DDS_TK_ENUM: {
        int32_t v = 0;
        if (!VOXCdrStream_deserializeLong(s_, &v)) return false;
        int32_t index = -1;
        if (f_.printEnumNames && VOXCdrTypeCode_find_member_by_label(tc, &index, v) && index >= 0) {
            lit(f_.enumBeginning);
            lit(VOXCdrTypeCode_get_member_nameFunc(tc, static_cast<uint32_t>(index)));
            lit(f_.enumEnding);
        } else {
            VOXXMLSaveContext_freeform(c_, "%" PRId32, v);
        }
        return true;
    }
    case DDS_TK_STRING: {
        char *text = nullptr;
        if (!VOXCdrStream_deserializeStringEx(s_, &text, stringMaximum(tc), VOX_TRUE)) {
            VOXOsapiHeap_freeString(text);
            return false;
        }
        lit(f_.stringBeginning);
        f_.printEscapedString(&f_, c_, text);
        lit(f_.stringEnding);
        VOXOsapiHeap_freeString(text);
        return true;
    }
    case DDS_TK_WSTRING: {
        uint32_t bytes = 0;
        if (!VOXCdrStream_deserializeUnsignedLong(s_, &bytes) || bytes % 2 != 0 ||
            bytes > VOXCdrStream_getRemainder(s_) || bytes / 2 + 1 > stringMaximum(tc)) {
            return false;
        }
        uint32_t units = bytes / 2;
        uint16_t *text = nullptr;
        if (!VOXOsapiHeap_allocateArray(&text, units + 1u, uint16_t)) {
            return false;
        }
        bool ok = VOXCdrStream_deserializePrimitiveArray(s_, text, units, VOX_CDR_WCHAR_TYPE) != 0;
        if (ok) {
            lit(f_.stringBeginning);
            f_.printEscapedWString(&f_, c_, text, units);
            lit(f_.stringEnding);
        }
        VOXOsapiHeap_freeArray(text);
        return ok;
    }
    default:
        return false;
    }
}

void Printer::collectMembers(const DDS_TypeCode *tc, const DDS_TypeCodeMember **out, uint32_t *count,
                             uint32_t capacity, int depth)
{
    const DDS_TypeCode *base = tc->_typeCode != nullptr ? resolve(tc->_typeCode) : nullptr;
    if (base != nullptr && isAggregate(kindOf(base)) && depth < kMaxDepth) {
        collectMembers(base, out, count, capacity, depth + 1);
    }
    for (uint32_t i = 0; i < tc->_memberCount && tc->_members != nullptr; ++i) {
        if (tc->_members[i]._annotations.serialize == 0) {
            continue;
        }
        if (*count < capacity) {
            out[*count] = &tc->_members[i];
        }
        ++*count;
    }
}

bool Printer::member(const DDS_TypeCodeMember &m, DDS_Long level, bool *printed, int depth)
{
    const DDS_TypeCode *type = resolve(m._typeCode);
    if (type == nullptr) {
        return false;
    }
    uint32_t kind = kindOf(type);
    if (*printed) {
        lit(f_.itemSeparator);
    }
    *printed = true;
    if (isAggregate(kind) || kind == DDS_TK_UNION) {
        f_.printComplexTypeBeginning(&f_, c_, m._name, level);
        bool ok = kind == DDS_TK_UNION ? unionBody(type, level + 1, depth + 1) : members(type, level + 1, depth + 1);
        if (!ok) {
            return false;
        }
        f_.printComplexTypeEnding(&f_, c_, m._name, level);
    } else if (isCollection(kind)) {
        f_.printArrayBeginning(&f_, c_, m._name, level);
        if (!elements(type, level + 1, depth + 1)) {
            return false;
        }
        f_.printArrayEnding(&f_, c_, m._name, level);
    } else {
        f_.printPrimitiveTypeBeginning(&f_, c_, m._name, level);
        if (!value(type, depth + 1)) {
            return false;
        }
        f_.printPrimitiveTypeEnding(&f_, c_, m._name, level);
    }
    return true;
}

bool Printer::members(const DDS_TypeCode *tc, DDS_Long level, int depth)
{
    if (depth > kMaxDepth) {
        return false;
    }
    // The members to print (bases first): on the stack for most types, on the heap for more.
    const DDS_TypeCodeMember *local[kLocalMembers];
    std::vector<const DDS_TypeCodeMember *> heap;
    const DDS_TypeCodeMember **list = local;
    uint32_t count = 0;
    collectMembers(tc, list, &count, kLocalMembers, 0);
    if (count > kLocalMembers) {
        heap.resize(count);
        list = heap.data();
        const uint32_t all = count;
        count = 0;
        collectMembers(tc, list, &count, all, 0);
        if (count != all) {
            return false;
        }
    }
    bool mutableType = (tc->_kind & VOX_CDR_TYPECODE_FLAG_MUTABLE) != 0;
    const char *end = nullptr;
    if (!openBody(tc, &end)) {
        return false;
    }
    bool printed = false;
    auto unset = [&](const DDS_TypeCodeMember &m) {
        f_.printUnsetOptionalMemberBeginning(&f_, c_, m._name, level);
        lit(f_.unsetOptionalMemberValue);
        f_.printUnsetOptionalMemberEnding(&f_, c_, m._name, level);
    };
    // Members mostly come in declaration order: the one after the last found is tried first.
    uint32_t hint = 0;
    auto find = [&](uint32_t id) -> const DDS_TypeCodeMember * {
        if (hint < count && static_cast<uint32_t>(list[hint]->_id) == id) {
            return list[hint++];
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<uint32_t>(list[i]->_id) == id) {
                hint = i + 1;
                return list[i];
            }
        }
        return nullptr;
    };
    if (mutableType) {
        return voxcdr::walkMutableMembers(s_, end, [&](uint32_t id, bool mustUnderstand) {
            const DDS_TypeCodeMember *m = find(id);
            if (m == nullptr) {
                return !mustUnderstand;
            }
            return member(*m, level, &printed, depth);
        });
    }
    std::optional<Bounds> body;
    if (end != nullptr) {
        body.emplace(s_, end);
        if (!body->active) {
            return false;
        }
    }
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        const DDS_TypeCodeMember &m = *list[i];
        if (end != nullptr && VOXCdrStream_getRemainder(s_) == 0) {
            break;
        }
        if (m._memberFlags != VOX_CDR_MEMBER_FLAG_OPTIONAL) {
            ok = member(m, level, &printed, depth);
            continue;
        }
        if (version() == 2) {
            uint8_t present = 0;
            ok = VOXCdrStream_deserializeBoolean(s_, &present) != 0;
            if (ok && present) {
                ok = member(m, level, &printed, depth);
            } else if (ok) {
                unset(m);
            }
            continue;
        }
        uint32_t id = 0;
        uint32_t length = 0;
        VOXCdrStreamParameterState state {};
        VOXBoolean mu = VOX_FALSE;
        ok = VOXCdrStream_deserializeParameterHeader(s_, &id, &length, &state, &mu) != 0;
        if (!ok) {
            break;
        }
        if (length == 0) {
            unset(m);
        } else {
            Bounds bounds(s_, state._dataStart + length);
            ok = bounds.active && member(m, level, &printed, depth);
        }
        ok = ok && VOXCdrStream_moveToNextParameterHeader(s_, &state, length);
    }
    if (body) {
        body.reset();
        if (ok) {
            s_->_currentPosition = const_cast<char *>(end);
        }
    }
    return ok;
}

using redevadi::typecode::discriminatorWidth;

// The member a discriminator selects (as the interpreter chooses it: a case label with the same
// bits in the discriminator's width, else the default member), -1 for none.
int32_t selectedMember(const DDS_TypeCode *tc, uint32_t width, uint64_t bits)
{
    uint64_t mask = width >= 8 ? ~0ull : (1ull << (8 * width)) - 1u;
    for (uint32_t i = 0; i < tc->_memberCount && tc->_members != nullptr; ++i) {
        const DDS_TypeCodeMember &m = tc->_members[i];
        for (uint32_t l = 0; l < m._labelCount; ++l) {
            int32_t label = m._labelCount < 2 ? m._label : (m._labels != nullptr ? m._labels[l] : 0);
            if ((static_cast<uint64_t>(static_cast<int64_t>(label)) & mask) == (bits & mask)) {
                return static_cast<int32_t>(i);
            }
        }
    }
    bool hasDefault = tc->_defaultIndex >= 0 && static_cast<uint32_t>(tc->_defaultIndex) < tc->_memberCount;
    return hasDefault ? tc->_defaultIndex : -1;
}

bool Printer::discriminatorBits(const DDS_TypeCode *discriminator, uint64_t *bits)
{
    uint32_t kind = kindOf(discriminator);
    bool ok = false;
    switch (discriminatorWidth(kind)) {
    case 1: { uint8_t v = 0; ok = VOXCdrStream_deserializeOctet(s_, &v) != 0; *bits = v; break; }
    case 2: { uint16_t v = 0; ok = VOXCdrStream_deserializeUnsignedShort(s_, &v) != 0; *bits = v; break; }
    case 4: { uint32_t v = 0; ok = VOXCdrStream_deserializeUnsignedLong(s_, &v) != 0; *bits = v; break; }
    case 8: { uint64_t v = 0; ok = VOXCdrStream_deserializeUnsignedLongLong(s_, &v) != 0; *bits = v; break; }
    default: return false;
    }
    if (kind == DDS_TK_BOOLEAN) {
        *bits = *bits != 0 ? 1u : 0u;
    }
    return ok;
}

// Mode 0 prints the discriminator only when the selected member does not tell it: the default
// member, a member with several labels, or no member at all.
bool Printer::printsDiscriminator(const DDS_TypeCode *tc, int32_t selected) const
{
    if (f_.discriminatorPrintMode == 1) {
        return true;
    }
    if (f_.discriminatorPrintMode == 2) {
        return false;
    }
    return selected < 0 || selected == tc->_defaultIndex || tc->_members[selected]._labelCount != 1;
}

// A union: the discriminator (when the format asks for it), then the selected member.
bool Printer::unionBody(const DDS_TypeCode *tc, DDS_Long level, int depth)
{
    const DDS_TypeCode *discriminator = resolve(tc->_typeCode);
    if (discriminator == nullptr || depth > kMaxDepth || discriminatorWidth(kindOf(discriminator)) == 0) {
        return false;
    }
    uint32_t width = discriminatorWidth(kindOf(discriminator));
    bool mutableType = (tc->_kind & VOX_CDR_TYPECODE_FLAG_MUTABLE) != 0;
    const char *end = nullptr;
    if (!openBody(tc, &end)) {
        return false;
    }
    bool printed = false;
    bool haveDiscriminator = false;
    bool haveMember = false;
    int32_t selected = -1;
    auto readDiscriminator = [&]() {
        if (haveDiscriminator) {
            return false;
        }
        haveDiscriminator = true;
        char *start = s_->_currentPosition;
        uint64_t bits = 0;
        if (!discriminatorBits(discriminator, &bits)) {
            return false;
        }
        selected = selectedMember(tc, width, bits);
        if (!printsDiscriminator(tc, selected)) {
            return true;
        }
        // Read again, this time printing it.
        s_->_currentPosition = start;
        f_.printUnionDiscriminatorBeginning(&f_, c_, level);
        if (!value(tc->_typeCode, depth + 1)) {
            return false;
        }
        f_.printUnionDiscriminatorEnding(&f_, c_, level);
        printed = true;
        return true;
    };
    auto readMember = [&]() {
        haveMember = true;
        return member(tc->_members[selected], level, &printed, depth);
    };
    auto onMember = [&](uint32_t id, bool mustUnderstand) {
        if (id == 0) {
            return readDiscriminator();
        }
        if (haveDiscriminator && !haveMember && selected >= 0 &&
            static_cast<uint32_t>(tc->_members[selected]._id) == id) {
            return readMember();
        }
        return !mustUnderstand;
    };
    if (!mutableType) {
        Bounds body(s_, end != nullptr ? end : s_->_buffer + s_->_bufferLength);
        if (!body.active || !readDiscriminator() || (selected >= 0 && !readMember())) {
            return false;
        }
        if (end != nullptr) {
            s_->_currentPosition = const_cast<char *>(end);
        }
        return true;
    }
    return voxcdr::walkMutableMembers(s_, end, onMember) && haveDiscriminator;
}

bool Printer::element(const DDS_TypeCode *elementType, DDS_UnsignedLong index, DDS_Long level, int depth)
{
    uint32_t kind = kindOf(elementType);
    if (isAggregate(kind) || kind == DDS_TK_UNION) {
        f_.printComplexItemBeginning(&f_, c_, index, level);
        bool ok = kind == DDS_TK_UNION ? unionBody(elementType, level + 1, depth + 1)
                                       : members(elementType, level + 1, depth + 1);
        if (!ok) {
            return false;
        }
        f_.printComplexItemEnding(&f_, c_, index, level);
    } else if (isCollection(kind)) {
        f_.printArrayItemBeginning(&f_, c_, index, level);
        if (!elements(elementType, level + 1, depth + 1)) {
            return false;
        }
        f_.printArrayItemEnding(&f_, c_, index, level);
    } else {
        f_.printPrimitiveItemBeginning(&f_, c_, index, level);
        if (!value(elementType, depth + 1)) {
            return false;
        }
        f_.printPrimitiveItemEnding(&f_, c_, index, level);
    }
    return true;
}

bool Printer::elements(const DDS_TypeCode *tc, DDS_Long level, int depth)
{
    const DDS_TypeCode *elementType = resolve(tc->_typeCode);
    if (elementType == nullptr || depth > kMaxDepth) {
        return false;
    }
    bool primitive = isPrimitiveKind(kindOf(elementType));
    const char *end = nullptr;
    if (version() == 2 && !primitive && !readDHeader(&end)) {
        return false;
    }
    uint32_t count = 0;
    if (kindOf(tc) == DDS_TK_SEQUENCE) {
        uint32_t bound = tc->_length == 0 ? 0x7FFFFFFFu : tc->_length;
        if (!VOXCdrStream_deserializeUnsignedLong(s_, &count) || count > bound ||
            count > VOXCdrStream_getRemainder(s_)) {
            return false;
        }
    } else {
        count = VOXXCdrTypeCode_getArrayElementCount(tc);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            lit(f_.itemSeparator);
        }
        if (!element(elementType, i, level, depth)) {
            return false;
        }
    }
    return end == nullptr || s_->_currentPosition == end;
}

bool render(const DDS_DynamicData *self, const DDS_PrintFormat &format, VOXXMLSaveContext *context)
{
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, self->buffer, self->length);
    if (!VOXXCdrStream_deserializeAndSetCdrEncapsulation(&stream)) {
        return false;
    }
    Printer printer(format, context, &stream);
    return printer.sample(self->type);
}

}  // namespace

extern "C" {

DDS_DynamicData *DDS_DynamicData_new(const DDS_TypeCode *type, const struct DDS_DynamicDataProperty_t *property)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "properties");
        return nullptr;
    }
    if (!DDS_DynamicData2_verify_propertiesI(property, __func__)) {
        return nullptr;
    }
    DDS_DynamicData *self = nullptr;
    if (!VOXOsapiHeap_reallocateMemoryInternal(reinterpret_cast<void **>(&self), sizeof(DDS_DynamicData), -1, 0, 0,
                                               "VOXOsapiHeap_allocateStructure", VOX_OSAPI_HEAP_TAG_STRUCTURE,
                                               "DDS_DynamicData2")) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_DynamicData)));
        return nullptr;
    }
    self->type = type;
    self->buffer = nullptr;
    self->length = 0;
    self->impl = nullptr;
    self->property = *property;
    return self;
}

void DDS_DynamicData_delete(DDS_DynamicData *self)
{
    if (self == nullptr) {
        return;
    }
    // An engine whose member is still bound to a view is refused deletion and kept for the view;
    // it goes when the view is unbound or deleted.
    DDS_DynamicData2_abandonI(self->impl);
    VOXOsapiHeap_freeBufferNotAligned(self->buffer);
    VOXOsapiHeap_freeStructure(self);
}

DDS_Boolean DDS_DynamicData_initialize_emptyI(DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    self->type = nullptr;
    self->buffer = nullptr;
    self->length = 0;
    self->impl = nullptr;
    self->property = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData_finalize(DDS_DynamicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicData2_abandonI(self->impl);
    VOXOsapiHeap_freeBufferNotAligned(self->buffer);
    return DDS_DynamicData_initialize_emptyI(self);
}

DDS_Boolean DDS_DynamicData_copyEx(DDS_DynamicData *self, const DDS_DynamicData *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "source");
        return DDS_BOOLEAN_FALSE;
    }
    if (self == source) {
        return DDS_BOOLEAN_TRUE;
    }
    // A self of an equal type keeps its own type code (the caller's, which it must outlive); one
    // without type or of another type starts over as a handle of source's type (or of none).
    if (source->type == nullptr || self->type == nullptr ||
        (self->type != source->type && !DDS_TypeCode_equal(self->type, source->type, nullptr))) {
        (void) DDS_DynamicData_finalize(self);
        self->type = source->type;
        self->property = source->property;
        if (source->type == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    auto *from = const_cast<DDS_DynamicData *>(source);
    if (from->impl != nullptr && DDS_DynamicData2_is_cdr(from->impl)) {
        // A source in CDR form: self gets the sample its bytes encode, in native form.
        if (self->impl != nullptr && DDS_DynamicData2_is_cdr(self->impl)) {
            const DDS_TypeCode *type = self->type;
            const DDS_DynamicDataProperty_t property = self->property;
            (void) DDS_DynamicData_finalize(self);
            self->type = type;
            self->property = property;
        }
        DDS_UnsignedLong size = 0;
        const char *bytes = DDS_DynamicData2_get_cdr_buffer(from->impl, &size);
        DDS_DynamicData2 *target = DDS_DynamicData_get_engine(self);
        if (bytes == nullptr || target == nullptr || DDS_DynamicData2_from_cdr_buffer(target, bytes, size) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "DynamicData (CDR form)");
            return DDS_BOOLEAN_FALSE;
        }
        VOXOsapiHeap_freeBufferNotAligned(self->buffer);
        self->buffer = nullptr;
        self->length = 0;
        return DDS_BOOLEAN_TRUE;
    }
    if (from->impl == nullptr && from->buffer == nullptr) {
        // Source holds initial values only: so does a fresh engine of the type.
        DDS_DynamicData2_delete(self->impl);
        self->impl = nullptr;
        VOXOsapiHeap_freeBufferNotAligned(self->buffer);
        self->buffer = nullptr;
        self->length = 0;
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DynamicData2 *target = DDS_DynamicData_get_engine(self);
    DDS_DynamicData2 *values = DDS_DynamicData_get_engine(from);
    if (target == nullptr || values == nullptr || DDS_DynamicData2_copy(target, values) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "DynamicData");
        return DDS_BOOLEAN_FALSE;
    }
    // The engine holds the values now: a CDR form read earlier no longer describes them.
    VOXOsapiHeap_freeBufferNotAligned(self->buffer);
    self->buffer = nullptr;
    self->length = 0;
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicData_from_cdr_buffer(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong length)
{
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->impl != nullptr && DDS_DynamicData2_is_cdr(self->impl)) {
        // The engine refuses it (and says why) before the handle's state changes.
        return DDS_DynamicData2_from_cdr_buffer(self->impl, buffer, length);
    }
    if (length < VOX_CDR_ENCAPSULATION_HEADER_SIZE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                                    "buffer (shorter than its 4-byte encapsulation header)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    void *copy = nullptr;
    if (!VOXOsapiHeap_allocateBufferNotAligned(&copy, length)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "buffer");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    std::memcpy(copy, buffer, length);
    VOXOsapiHeap_freeBufferNotAligned(self->buffer);
    self->buffer = static_cast<char *>(copy);
    self->length = length;
    // Check the encoding against the type by walking it once without output.
    DDS_PrintFormat format;
    DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_DEFAULT);
    VOXXMLSaveContext context = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    if (!render(self, format, &context)) {
        // Say which type the bytes failed to encode, and how many there were.
        const char *name = self->type != nullptr ? DDS_TypeCode_name(self->type, nullptr) : nullptr;
        char what[160];
        std::snprintf(what, sizeof what, "buffer (%lu bytes: not an encapsulated sample of type %s)",
                      static_cast<unsigned long>(length), name != nullptr ? name : "(unnamed)");
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, what);
        VOXOsapiHeap_freeBufferNotAligned(self->buffer);
        self->buffer = nullptr;
        self->length = 0;
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->impl != nullptr) {
        return DDS_DynamicData2_from_cdr_buffer(self->impl, self->buffer, self->length);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_hold_cdr_bufferI(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong length)
{
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData2 *engine = DDS_DynamicData_get_engine(self);
    if (engine == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Without the engine's values in the way, the handle copies and checks the bytes (they must
    // encode a sample of the type) and keeps them; the engine then holds that copy.
    DDS_DynamicData2 *values = self->impl;
    self->impl = nullptr;
    const DDS_ReturnCode_t rc = DDS_DynamicData_from_cdr_buffer(self, buffer, length);
    self->impl = values;
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    return DDS_DynamicData2_hold_cdr_bufferI(engine, self->buffer, self->length);
}

DDS_ReturnCode_t DDS_DynamicData_printI(const DDS_DynamicData *self, struct VOXXMLSaveContext *dst,
                                        const struct DDS_PrintFormat *format)
{
    if (self == nullptr || dst == nullptr || format == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (dst == nullptr ? "dst" : "print_format"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    auto *handle = const_cast<DDS_DynamicData *>(self);
    if (handle->impl == nullptr && handle->buffer == nullptr) {
        // Never set nor read: a fresh engine of the type holds its initial values.
        if (handle->type == nullptr || DDS_DynamicData_get_engine(handle) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    if (handle->impl != nullptr && !DDS_DynamicData2_is_cdr(handle->impl)) {
        // The engine's values count: the print visitor walks them in place.
        const DDS_TypeCode *type = handle->type != nullptr ? handle->type : DDS_DynamicData2_get_type(handle->impl);
        const char *name = type != nullptr && type->_name != nullptr ? type->_name : "";
        return DDS_DynamicData2_print_w_formatI(handle->impl, dst, format, name);
    }
    std::vector<char> bytes;
    DDS_DynamicData view = *handle;
    if (handle->impl != nullptr) {
        // An engine holding a sample in CDR form: its bytes are walked with the formatter.
        DDS_UnsignedLong length = 0;
        DDS_ReturnCode_t rc = DDS_DynamicData2_values_to_cdr_bufferI(handle->impl, nullptr, &length);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        bytes.resize(length);
        rc = DDS_DynamicData2_values_to_cdr_bufferI(handle->impl, bytes.data(), &length);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        view.type = handle->type != nullptr ? handle->type : DDS_DynamicData2_get_type(handle->impl);
        view.buffer = bytes.data();
        view.length = length;
    }
    if (!render(&view, *format, dst)) {
        if (dst->error != 0) {
            return DDS_RETCODE_ERROR;
        }
        const char *name = view.type != nullptr ? DDS_TypeCode_name(view.type, nullptr) : nullptr;
        char what[160];
        std::snprintf(what, sizeof what, "sample of type %s (its %lu bytes do not encode one)",
                      name != nullptr ? name : "(unnamed)", static_cast<unsigned long>(view.length));
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, what);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_DynamicData2 *DDS_DynamicData_get_engine(DDS_DynamicData *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    if (self->impl == nullptr && self->type != nullptr) {
        self->impl = DDS_DynamicData2_new(self->type, &self->property);
        if (self->impl != nullptr && self->buffer != nullptr &&
            DDS_DynamicData2_from_cdr_buffer(self->impl, self->buffer, self->length) != DDS_RETCODE_OK) {
            DDS_DynamicData2_delete(self->impl);
            self->impl = nullptr;
        }
    }
    return self->impl;
}

}  // extern "C"
