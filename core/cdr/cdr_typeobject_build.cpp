/* TypeObjects from TypeCodes and TypeCodes from TypeObjects: see cdr_typeobject.h. TypeCodes are
 * read through the accessors of cdr_typecode.h, so both forms work; a hashed type is one bundle
 * entry per TypeCode record, taken before its members are walked so that references back to it
 * (recursive types) find it. The TypeCodes made from a TypeObject are built as in-memory records,
 * each reference back to an enclosing type pointing to that type's record; they are handed out in
 * serialized form unless they hold such a reference. */
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "cdr/cdr_typecode.h"
#include "cdr/cdr_typeobject_model.h"
#include "osapi/osapi_heap.h"

namespace vox::xtypes {

void fillNameHash(Member &m);

namespace {

constexpr int kMaxDepth = 64;
constexpr uint32_t kUnbounded = 0x7FFFFFFFu;
// The label of a union's default case in a TypeCode defined in XML or IDL.
constexpr int32_t kDefaultLabel = 0x40000001;

uint8_t primitiveOf(uint32_t kind)
{
    switch (kind) {
    case VOX_CDR_TK_SHORT: return VOX_XTYPES_TK_INT16;
    case VOX_CDR_TK_LONG: return VOX_XTYPES_TK_INT32;
    case VOX_CDR_TK_USHORT: return VOX_XTYPES_TK_UINT16;
    case VOX_CDR_TK_ULONG: return VOX_XTYPES_TK_UINT32;
    case VOX_CDR_TK_FLOAT: return VOX_XTYPES_TK_FLOAT32;
    case VOX_CDR_TK_DOUBLE: return VOX_XTYPES_TK_FLOAT64;
    case VOX_CDR_TK_BOOLEAN: return VOX_XTYPES_TK_BOOLEAN;
    case VOX_CDR_TK_CHAR: return VOX_XTYPES_TK_CHAR8;
    case VOX_CDR_TK_OCTET: return VOX_XTYPES_TK_BYTE;
    case VOX_CDR_TK_LONGLONG: return VOX_XTYPES_TK_INT64;
    case VOX_CDR_TK_ULONGLONG: return VOX_XTYPES_TK_UINT64;
    case VOX_CDR_TK_LONGDOUBLE: return VOX_XTYPES_TK_FLOAT128;
    case VOX_CDR_TK_WCHAR: return VOX_XTYPES_TK_CHAR16;
    default: return VOX_XTYPES_TK_NONE;
    }
}

uint32_t kindOfPrimitive(uint8_t xtypesKind)
{
    switch (xtypesKind) {
    case VOX_XTYPES_TK_INT16: return VOX_CDR_TK_SHORT;
    case VOX_XTYPES_TK_INT32: return VOX_CDR_TK_LONG;
    case VOX_XTYPES_TK_UINT16: return VOX_CDR_TK_USHORT;
    case VOX_XTYPES_TK_UINT32: return VOX_CDR_TK_ULONG;
    case VOX_XTYPES_TK_FLOAT32: return VOX_CDR_TK_FLOAT;
    case VOX_XTYPES_TK_FLOAT64: return VOX_CDR_TK_DOUBLE;
    case VOX_XTYPES_TK_BOOLEAN: return VOX_CDR_TK_BOOLEAN;
    case VOX_XTYPES_TK_CHAR8: return VOX_CDR_TK_CHAR;
    case VOX_XTYPES_TK_BYTE: case VOX_XTYPES_TK_INT8: case VOX_XTYPES_TK_UINT8: return VOX_CDR_TK_OCTET;
    case VOX_XTYPES_TK_INT64: return VOX_CDR_TK_LONGLONG;
    case VOX_XTYPES_TK_UINT64: return VOX_CDR_TK_ULONGLONG;
    case VOX_XTYPES_TK_FLOAT128: return VOX_CDR_TK_LONGDOUBLE;
    case VOX_XTYPES_TK_CHAR16: return VOX_CDR_TK_WCHAR;
    default: return VOX_CDR_TK_NULL;
    }
}

uint32_t boundOf(uint32_t typeCodeBound)
{
    return typeCodeBound >= kUnbounded ? 0 : typeCodeBound;
}

bool readKind(const VOXCdrTypeCode *tc, uint32_t *kind)
{
    if (tc == nullptr) {
        return false;
    }
    if (VOXCdrTypeCode_hasCdrRepresentation(tc)) {
        return VOXCdrTypeCode_get_kindFunc(tc, kind) != 0;
    }
    *kind = tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
    return true;
}

uint16_t extensibilityFlags(const VOXCdrTypeCode *tc, bool *ok)
{
    int32_t ext = 1;
    if (!VOXCdrTypeCode_get_extensibility_kind(tc, &ext)) {
        *ok = false;
    }
    return ext == 0 ? VOX_XTYPES_IS_FINAL : ext == 2 ? VOX_XTYPES_IS_MUTABLE : VOX_XTYPES_IS_APPENDABLE;
}

/* ---- Annotation values ------------------------------------------------------------------------ */

// A double as IEEE 754 binary128 (little-endian), exactly: a long double annotation value is held
// as a double in the TypeCode.
void doubleToBinary128(double d, uint8_t out[16])
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    uint64_t sign = bits >> 63;
    int64_t exponent = static_cast<int64_t>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    uint64_t high = 0;  // sign, 15-bit exponent, top 48 fraction bits
    uint64_t low = 0;   // lower 64 fraction bits
    if (exponent == 0x7FF) {
        high = (uint64_t(0x7FFF) << 48) | (fraction >> 4);
        low = fraction << 60;
    } else if (exponent != 0 || fraction != 0) {
        if (exponent == 0) {  // subnormal double: normalize
            exponent = 1;
            while ((fraction & (uint64_t(1) << 52)) == 0) {
                fraction <<= 1;
                --exponent;
            }
            fraction &= (uint64_t(1) << 52) - 1;
        }
        high = (static_cast<uint64_t>(exponent - 1023 + 16383) << 48) | (fraction >> 4);
        low = fraction << 60;
    }
    high |= sign << 63;
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(low >> (8 * i));
        out[8 + i] = static_cast<uint8_t>(high >> (8 * i));
    }
}

// The nearest double (truncated fraction; out-of-range exponents saturate to zero or infinity).
double binary128ToDouble(const uint8_t in[16])
{
    uint64_t low = 0, high = 0;
    for (int i = 0; i < 8; ++i) {
        low |= uint64_t(in[i]) << (8 * i);
        high |= uint64_t(in[8 + i]) << (8 * i);
    }
    uint64_t sign = high >> 63;
    int64_t exponent = static_cast<int64_t>((high >> 48) & 0x7FFF);
    uint64_t fraction = ((high & ((uint64_t(1) << 48) - 1)) << 4) | (low >> 60);
    uint64_t bits = 0;
    if (exponent == 0x7FFF) {
        bits = (uint64_t(0x7FF) << 52) | fraction | (fraction == 0 && low != 0 ? 1 : 0);
    } else if (exponent != 0) {
        int64_t e = exponent - 16383 + 1023;
        if (e >= 0x7FF) {
            bits = uint64_t(0x7FF) << 52;
        } else if (e > 0) {
            bits = (static_cast<uint64_t>(e) << 52) | fraction;
        } else if (e > -52) {
            bits = (fraction | (uint64_t(1) << 52)) >> (1 - e);  // a subnormal double
        }
    }
    bits |= sign << 63;
    double d = 0;
    std::memcpy(&d, &bits, 8);
    return d;
}

// A TypeCode annotation value as an AnnotationParameterValue; absent for no value (and for a
// string too long for the parameter's bound of 128).
AnnotationValue annotationOf(const VOXXCdrAnnotationValue &v)
{
    AnnotationValue out;
    auto put = [&out](uint8_t kind, const void *value, size_t size) {
        out.kind = kind;
        out.bytes.resize(size);
        std::memcpy(out.bytes.data(), value, size);  // the host is little-endian, as the encoding
    };
    const VOXXCdrAnnotationValueSlot &x = v.value;
    switch (v.kind) {
    case VOX_CDR_TK_BOOLEAN: put(VOX_XTYPES_TK_BOOLEAN, &x.booleanValue, 1); break;
    case VOX_CDR_TK_OCTET: put(VOX_XTYPES_TK_BYTE, &x.octetValue, 1); break;
    case VOX_CDR_TK_CHAR: put(VOX_XTYPES_TK_CHAR8, &x.charValue, 1); break;
    case VOX_CDR_TK_SHORT: put(VOX_XTYPES_TK_INT16, &x.shortValue, 2); break;
    case VOX_CDR_TK_USHORT: put(VOX_XTYPES_TK_UINT16, &x.ushortValue, 2); break;
    case VOX_CDR_TK_WCHAR: put(VOX_XTYPES_TK_CHAR16, &x.wcharValue, 2); break;
    case VOX_CDR_TK_LONG: put(VOX_XTYPES_TK_INT32, &x.longValue, 4); break;
    case VOX_CDR_TK_ULONG: put(VOX_XTYPES_TK_UINT32, &x.ulongValue, 4); break;
    case VOX_CDR_TK_FLOAT: put(VOX_XTYPES_TK_FLOAT32, &x.floatValue, 4); break;
    case VOX_CDR_TK_ENUM: put(VOX_XTYPES_TK_ENUM, &x.enumValue, 4); break;
    case VOX_CDR_TK_LONGLONG: put(VOX_XTYPES_TK_INT64, &x.longlongValue, 8); break;
    case VOX_CDR_TK_ULONGLONG: put(VOX_XTYPES_TK_UINT64, &x.ulonglongValue, 8); break;
    case VOX_CDR_TK_DOUBLE: put(VOX_XTYPES_TK_FLOAT64, &x.doubleValue, 8); break;
    case VOX_CDR_TK_LONGDOUBLE: {
        uint8_t wide[16];
        doubleToBinary128(x.doubleValue, wide);
        put(VOX_XTYPES_TK_FLOAT128, wide, 16);
        break;
    }
    case VOX_CDR_TK_STRING: {
        size_t n = x.stringValue != nullptr ? std::strlen(x.stringValue) : 0;
        if (n <= 128) {
            put(VOX_XTYPES_TK_STRING8, x.stringValue != nullptr ? x.stringValue : "", n);
        }
        break;
    }
    case VOX_CDR_TK_WSTRING: {
        size_t n = 0;
        while (x.wstringValue != nullptr && x.wstringValue[n] != 0) ++n;
        if (n <= 128) {
            static const uint16_t empty = 0;
            put(VOX_XTYPES_TK_STRING16, x.wstringValue != nullptr ? x.wstringValue : &empty, 2 * n);
        }
        break;
    }
    default:
        break;
    }
    return out;
}

// Stores an AnnotationParameterValue into a TypeCode annotation value (an 8-bit integer becomes an
// octet); FALSE on no memory.
bool storeAnnotation(const AnnotationValue &a, VOXXCdrAnnotationValue *v)
{
    if (!a.present()) {
        return true;
    }
    VOXXCdrAnnotationValueSlot slot;
    std::memset(&slot, 0, sizeof slot);
    int32_t kind = VOX_CDR_TK_NULL;
    std::string text;
    std::vector<uint16_t> wide;
    switch (a.kind) {
    case VOX_XTYPES_TK_BOOLEAN: kind = VOX_CDR_TK_BOOLEAN; break;
    case VOX_XTYPES_TK_BYTE: case VOX_XTYPES_TK_INT8: case VOX_XTYPES_TK_UINT8: kind = VOX_CDR_TK_OCTET; break;
    case VOX_XTYPES_TK_CHAR8: kind = VOX_CDR_TK_CHAR; break;
    case VOX_XTYPES_TK_INT16: kind = VOX_CDR_TK_SHORT; break;
    case VOX_XTYPES_TK_UINT16: kind = VOX_CDR_TK_USHORT; break;
    case VOX_XTYPES_TK_CHAR16: kind = VOX_CDR_TK_WCHAR; break;
    case VOX_XTYPES_TK_INT32: kind = VOX_CDR_TK_LONG; break;
    case VOX_XTYPES_TK_UINT32: kind = VOX_CDR_TK_ULONG; break;
    case VOX_XTYPES_TK_FLOAT32: kind = VOX_CDR_TK_FLOAT; break;
    case VOX_XTYPES_TK_ENUM: kind = VOX_CDR_TK_ENUM; break;
    case VOX_XTYPES_TK_INT64: kind = VOX_CDR_TK_LONGLONG; break;
    case VOX_XTYPES_TK_UINT64: kind = VOX_CDR_TK_ULONGLONG; break;
    case VOX_XTYPES_TK_FLOAT64: kind = VOX_CDR_TK_DOUBLE; break;
    case VOX_XTYPES_TK_FLOAT128: kind = VOX_CDR_TK_LONGDOUBLE; break;
    case VOX_XTYPES_TK_STRING8: kind = VOX_CDR_TK_STRING; break;
    case VOX_XTYPES_TK_STRING16: kind = VOX_CDR_TK_WSTRING; break;
    default: return true;
    }
    if (kind == VOX_CDR_TK_LONGDOUBLE) {
        slot.doubleValue = binary128ToDouble(a.bytes.data());
    } else if (kind == VOX_CDR_TK_STRING) {
        text.assign(a.bytes.begin(), a.bytes.end());
        slot.stringValue = text.data();
    } else if (kind == VOX_CDR_TK_WSTRING) {
        wide.resize(a.bytes.size() / 2 + 1, 0);
        if (!a.bytes.empty()) {
            std::memcpy(wide.data(), a.bytes.data(), a.bytes.size());
        }
        slot.wstringValue = wide.data();
    } else {
        if (!a.bytes.empty()) {
            std::memcpy(&slot, a.bytes.data(), std::min(a.bytes.size(), sizeof slot));
        }
    }
    return VOXXCdrAnnotationValue_set(v, kind, &slot) != 0;
}

// The minimum and maximum of a TypeCode's annotations as builtin member annotations.
BuiltinMemberAnnotations builtinOf(const VOXXCdrTypeCodeAnnotations &a)
{
    BuiltinMemberAnnotations out;
    out.min = annotationOf(a.minValue);
    out.max = annotationOf(a.maxValue);
    return out;
}

// Annotations of a TypeCode (member < 0) or of one of its members, read from either form.
class AnnotationReader {
public:
    AnnotationReader()
    {
        std::memset(&scratch_, 0, sizeof scratch_);
        VOXXCdrTypeCodeAnnotations_initialize(&scratch_._annotations, 0);
    }
    ~AnnotationReader()
    {
        VOXXCdrTypeCodeAnnotations_finalize(&scratch_._annotations);
        for (VOXCdrTypeCodeMember &m : members_) {
            VOXXCdrTypeCodeAnnotations_finalize(&m._annotations);
        }
    }
    AnnotationReader(const AnnotationReader &) = delete;
    AnnotationReader &operator=(const AnnotationReader &) = delete;

    // The default literal of an enumeration TypeCode: false when it names none.
    bool enumDefault(const VOXCdrTypeCode *tc, int32_t *value)
    {
        if (!VOXCdrTypeCode_copyAnnotations(&scratch_, tc) || scratch_._annotations.defaultValue.kind != VOX_CDR_TK_ENUM) {
            return false;
        }
        *value = scratch_._annotations.defaultValue.value.enumValue;
        return true;
    }
    bool read(const VOXCdrTypeCode *tc, int32_t member, BuiltinMemberAnnotations *out)
    {
        if (member < 0) {
            if (!VOXCdrTypeCode_copyAnnotations(&scratch_, tc)) {
                return false;
            }
            *out = builtinOf(scratch_._annotations);
            return true;
        }
        auto index = static_cast<size_t>(member);
        while (members_.size() <= index) {
            VOXCdrTypeCodeMember m;
            std::memset(&m, 0, sizeof m);
            VOXXCdrTypeCodeAnnotations_initialize(&m._annotations, 0);
            members_.push_back(m);
        }
        scratch_._members = members_.data();
        scratch_._memberCount = static_cast<uint32_t>(members_.size());
        if (!VOXCdrTypeCode_copyMemberAnnotations(&scratch_, tc, static_cast<uint32_t>(member))) {
            return false;
        }
        *out = builtinOf(members_[index]._annotations);
        return true;
    }

private:
    VOXCdrTypeCode scratch_;
    std::vector<VOXCdrTypeCodeMember> members_;
};

class Builder {
public:
    explicit Builder(Bundle &bundle) : bundle_(bundle) {}

    bool ti(const VOXCdrTypeCode *tc, Ti *out, int depth)
    {
        uint32_t kind = 0;
        if (depth > kMaxDepth) {
            return refuse(tc, "nested deeper than 64 levels");
        }
        if (!readKind(tc, &kind)) {
            return refuse(tc, "the TypeCode cannot be read");
        }
        uint8_t primitive = primitiveOf(kind);
        if (primitive != VOX_XTYPES_TK_NONE) {
            out->kind = primitive;
            return true;
        }
        // A type met before (on the way down: a reference back to it) is the same bundle entry.
        auto seen = slots_.find(tc);
        if (seen != slots_.end()) {
            out->kind = VOX_XTYPES_EK_COMPLETE;
            out->ref = seen->second;
            return true;
        }
        // A collection met again on the way down without a hashed type in between holds itself.
        for (size_t i = path_.size(); i-- > 0 && !path_[i].second;) {
            if (path_[i].first == tc) {
                return refuse(tc, "recursive type that holds itself without a structure or union in between");
            }
        }
        path_.emplace_back(tc, isHashed(kind));
        bool ok = constructed(tc, kind, out, depth);
        path_.pop_back();
        return ok;
    }

    void refuseOnce(const VOXCdrTypeCode *tc, const char *reason) { refuse(tc, reason); }

private:
    // Logs why the type has no TypeObject, once (for the innermost type at fault).
    bool refuse(const VOXCdrTypeCode *tc, const char *reason)
    {
        if (!refused_) {
            refused_ = true;
            const char *name = tc != nullptr ? VOXCdrTypeCode_get_name(tc) : nullptr;
            if (name == nullptr) {
                name = path_.empty() ? nullptr : VOXCdrTypeCode_get_name(path_.back().first);
            }
            VOXLog_exception(VOXCdrLog, VOX_CDR_SUBMODULE_MASK_TYPEOBJECT, VOX_CDR_LOG_TYPE_OBJECT_UNSUPPORTED_ss, name != nullptr ? name : "(unnamed)",
                             reason);
        }
        return false;
    }

    bool constructed(const VOXCdrTypeCode *tc, uint32_t kind, Ti *out, int depth)
    {
        uint32_t length = 0;
        switch (kind) {
        case VOX_CDR_TK_NULL:
            out->kind = VOX_XTYPES_TK_NONE;
            return true;
        case VOX_CDR_TK_STRING:
        case VOX_CDR_TK_WSTRING: {
            if (!VOXCdrTypeCode_get_length(tc, &length)) return false;
            out->bound = boundOf(length);
            bool wide = kind == VOX_CDR_TK_WSTRING;
            bool small = out->bound < 256;
            out->kind = wide ? (small ? VOX_XTYPES_TI_STRING16_SMALL : VOX_XTYPES_TI_STRING16_LARGE)
                             : (small ? VOX_XTYPES_TI_STRING8_SMALL : VOX_XTYPES_TI_STRING8_LARGE);
            return true;
        }
        case VOX_CDR_TK_SEQUENCE:
            if (!VOXCdrTypeCode_get_length(tc, &length)) return false;
            out->bound = boundOf(length);
            out->kind = out->bound < 256 ? VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL : VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE;
            out->elementFlags = VOX_XTYPES_TRY_CONSTRUCT1;
            out->element.resize(1);
            return ti(VOXCdrTypeCode_get_content_type(tc), &out->element[0], depth + 1);
        case VOX_CDR_TK_ARRAY: {
            uint32_t count = 0;
            bool small = true;
            if (!VOXCdrTypeCode_get_array_dimension_count(tc, &count) || count == 0) return false;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t d = 0;
                if (!VOXCdrTypeCode_get_array_dimension(tc, i, &d) || d == 0) return false;
                small = small && d < 256;
                out->dims.push_back(d);
            }
            out->kind = small ? VOX_XTYPES_TI_PLAIN_ARRAY_SMALL : VOX_XTYPES_TI_PLAIN_ARRAY_LARGE;
            out->elementFlags = VOX_XTYPES_TRY_CONSTRUCT1;
            out->element.resize(1);
            return ti(VOXCdrTypeCode_get_content_type(tc), &out->element[0], depth + 1);
        }
        case VOX_CDR_TK_ALIAS:
        case VOX_CDR_TK_ENUM:
        case VOX_CDR_TK_STRUCT:
        case VOX_CDR_TK_VALUE:
        case VOX_CDR_TK_UNION: {
            // The entry is taken before the members are walked, so that references back to the type
            // find it; identical entries are merged once the hashes are known.
            auto slot = static_cast<int32_t>(bundle_.types.size());
            bundle_.types.emplace_back();
            slots_.emplace(tc, slot);
            Type t;
            if (!hashed(tc, kind, &t, depth)) return false;
            bundle_.types[static_cast<size_t>(slot)] = std::move(t);
            out->kind = VOX_XTYPES_EK_COMPLETE;
            out->ref = slot;
            return true;
        }
        case VOX_CDR_TK_SPARSE:
            return refuse(tc, "sparse value types have no TypeObject form");
        case VOX_CDR_TK_RAW:
        case VOX_CDR_TK_RAW_KEYED:
            return refuse(tc, "raw-bytes types have no TypeObject form");
        default:
            return refuse(tc, "unknown type kind");
        }
    }

    bool hashed(const VOXCdrTypeCode *tc, uint32_t kind, Type *t, int depth)
    {
        const char *name = VOXCdrTypeCode_get_name(tc);
        t->name = name != nullptr ? name : "";
        uint32_t count = 0;
        bool ok = true;
        switch (kind) {
        case VOX_CDR_TK_ALIAS:
            t->kind = VOX_XTYPES_TK_ALIAS;
            return annotations_.read(tc, -1, &t->relatedAnnotations) &&
                   ti(VOXCdrTypeCode_get_content_type(tc), &t->related, depth + 1);
        case VOX_CDR_TK_ENUM: {
            t->kind = VOX_XTYPES_TK_ENUM;
            // The enumeration's own extensibility, as for structures and unions: a peer matches
            // an enumeration only at the same extensibility, so the flag has to say what the
            // TypeCode declares (no flag declared: appendable).
            t->typeFlags = extensibilityFlags(tc, &ok);
            if (!ok || !VOXCdrTypeCode_get_member_countFunc(tc, &count)) return false;
            for (uint32_t i = 0; i < count; ++i) {
                Member m;
                const char *memberName = VOXCdrTypeCode_get_member_nameFunc(tc, i);
                if (memberName == nullptr || !VOXCdrTypeCode_get_member_ordinal(tc, i, &m.value)) return false;
                m.name = memberName;
                fillNameHash(m);
                t->members.push_back(std::move(m));
            }
            // IS_DEFAULT stands for an explicit default literal; the first literal is the default
            // without it, and is not flagged (as the other implementations write it).
            int32_t value = 0;
            if (!t->members.empty() && annotations_.enumDefault(tc, &value) && value != t->members[0].value) {
                for (Member &m : t->members) {
                    if (m.value == value) {
                        m.flags = VOX_XTYPES_IS_DEFAULT;
                        break;
                    }
                }
            }
            return true;
        }
        case VOX_CDR_TK_UNION: {
            t->kind = VOX_XTYPES_TK_UNION;
            t->typeFlags = extensibilityFlags(tc, &ok);
            t->relatedFlags = VOX_XTYPES_TRY_CONSTRUCT1 | VOX_XTYPES_IS_MUST_UNDERSTAND;
            int32_t defaultIndex = -1;
            if (!ok || !VOXCdrTypeCode_get_default_index(tc, &defaultIndex) ||
                !ti(VOXCdrTypeCode_get_discriminator_type(tc), &t->related, depth + 1)) {
                return false;
            }
            return members(tc, t, defaultIndex, depth);
        }
        default: {
            t->kind = VOX_XTYPES_TK_STRUCTURE;
            t->typeFlags = extensibilityFlags(tc, &ok);
            const VOXCdrTypeCode *base = VOXCdrTypeCode_get_concrete_base_type(tc);
            if (!ok || base == nullptr || !ti(base, &t->related, depth + 1)) {
                return false;
            }
            return members(tc, t, -1, depth);
        }
        }
    }

    bool members(const VOXCdrTypeCode *tc, Type *t, int32_t defaultIndex, int depth)
    {
        uint32_t count = 0;
        if (!VOXCdrTypeCode_get_member_countFunc(tc, &count)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            Member m;
            const char *name = VOXCdrTypeCode_get_member_nameFunc(tc, i);
            int32_t id = 0;
            uint8_t flags = 0;
            VOXBoolean pointer = VOX_FALSE;
            uint32_t labels = 0;
            if (name == nullptr || !VOXCdrTypeCode_get_representation_id(tc, i, 0, &id) ||
                !VOXCdrTypeCode_get_member_flags(tc, i, &flags) || !VOXCdrTypeCode_is_member_pointer(tc, i, &pointer) ||
                !annotations_.read(tc, static_cast<int32_t>(i), &m.annotations) ||
                !ti(VOXCdrTypeCode_get_member_typeFunc(tc, i), &m.type, depth + 1)) {
                return false;
            }
            m.name = name;
            m.id = static_cast<uint32_t>(id);
            m.flags = VOX_XTYPES_TRY_CONSTRUCT1;
            if (t->kind == VOX_XTYPES_TK_UNION) {
                if (!VOXCdrTypeCode_get_member_label_count(tc, i, &labels)) return false;
                // The default member is selected by every value no other member lists, whatever
                // labels its TypeCode keeps (the factory wants one): it is written IS_DEFAULT with
                // no labels, as other implementations write "default:".
                if (static_cast<int32_t>(i) == defaultIndex) {
                    m.flags |= VOX_XTYPES_IS_DEFAULT;
                    labels = 0;
                }
                for (uint32_t l = 0; l < labels; ++l) {
                    int32_t label = 0;
                    if (!VOXCdrTypeCode_get_member_label(tc, i, l, &label)) return false;
                    m.labels.push_back(label);
                }
            } else if (flags == VOX_CDR_MEMBER_FLAG_KEY) {
                // A key member is understood by every reader of the type anyway: it is flagged a
                // key alone, without must-understand, as current implementations flag it.
                m.flags |= VOX_XTYPES_IS_KEY;
            } else if (flags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                m.flags |= VOX_XTYPES_IS_OPTIONAL;
            }
            if (pointer) {
                m.flags |= VOX_XTYPES_IS_EXTERNAL;
            }
            fillNameHash(m);
            t->members.push_back(std::move(m));
        }
        return true;
    }

    static bool isHashed(uint32_t kind)
    {
        return kind == VOX_CDR_TK_ALIAS || kind == VOX_CDR_TK_ENUM || kind == VOX_CDR_TK_STRUCT ||
               kind == VOX_CDR_TK_VALUE || kind == VOX_CDR_TK_UNION;
    }

    Bundle &bundle_;
    std::vector<std::pair<const VOXCdrTypeCode *, bool>> path_;  // types on the way down, hashed or not
    std::unordered_map<const VOXCdrTypeCode *, int32_t> slots_;   // hashed types by record
    AnnotationReader annotations_;
    bool refused_ = false;
};

/* ---- Temporary in-memory TypeCodes ---------------------------------------------------------- */

// Releases a temporary record and what it holds; the records in `keep` (the enclosing records of
// a recursive type, which references back to them point to) are left alone.
void freeRecord(VOXCdrTypeCode *tc, std::vector<VOXCdrTypeCode *> &keep);

void freeMember(VOXCdrTypeCodeMember *m, std::vector<VOXCdrTypeCode *> &keep)
{
    VOXOsapiHeap_freeString(m->_name);
    VOXOsapiHeap_freeArray(m->_labels);
    freeRecord(m->_typeCode, keep);
    VOXXCdrTypeCodeAnnotations_finalize(&m->_annotations);
}

void freeRecord(VOXCdrTypeCode *tc, std::vector<VOXCdrTypeCode *> &keep)
{
    if (tc == nullptr || std::find(keep.begin(), keep.end(), tc) != keep.end()) {
        return;
    }
    keep.push_back(tc);
    VOXOsapiHeap_freeString(tc->_name);
    VOXOsapiHeap_freeArray(tc->_dimensions);
    freeRecord(tc->_typeCode, keep);
    for (uint32_t i = 0; tc->_members != nullptr && i < tc->_memberCount; ++i) {
        freeMember(&tc->_members[i], keep);
    }
    VOXOsapiHeap_freeArray(tc->_members);
    VOXXCdrTypeCodeAnnotations_finalize(&tc->_annotations);
    keep.pop_back();
    VOXOsapiHeap_freeStructure(tc);
}

bool dupName(char **slot, const std::string &name)
{
    if (!VOXOsapiHeap_allocateString(slot, name.size())) {
        return false;
    }
    std::memcpy(*slot, name.c_str(), name.size() + 1);
    return true;
}

// Records made for one conversion at most: a type used in many places is written out once per
// use, which a hostile bundle could multiply without end.
constexpr uint32_t kMaxRecords = 1u << 20;

class Converter {
public:
    explicit Converter(const Bundle &bundle) : bundle_(bundle) {}

    // Whether a reference back to an enclosing type was made.
    bool recursive() const { return recursive_; }

    // A new record for the identifier (NULL on failure, nothing left allocated).
    VOXCdrTypeCode *record(const Ti &ti, int depth)
    {
        if (depth > kMaxDepth) {
            return nullptr;
        }
        VOXCdrTypeCode *tc = nullptr;
        switch (ti.kind) {
        case VOX_XTYPES_TI_STRING8_SMALL:
        case VOX_XTYPES_TI_STRING8_LARGE:
        case VOX_XTYPES_TI_STRING16_SMALL:
        case VOX_XTYPES_TI_STRING16_LARGE: {
            bool wide = ti.kind == VOX_XTYPES_TI_STRING16_SMALL || ti.kind == VOX_XTYPES_TI_STRING16_LARGE;
            tc = make(wide ? VOX_CDR_TK_WSTRING : VOX_CDR_TK_STRING);
            if (tc != nullptr) tc->_length = ti.bound == 0 ? kUnbounded : ti.bound;
            return tc;
        }
        case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
        case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
            return collection(VOX_CDR_TK_SEQUENCE, ti.bound, {}, ti.element[0], -1, depth);
        case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
        case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE:
            return collection(VOX_CDR_TK_ARRAY, 0, ti.dims, ti.element[0], -1, depth);
        case VOX_XTYPES_EK_COMPLETE:
            // A type being converted further up: the reference goes back to its record.
            for (const auto &[ref, enclosing] : path_) {
                if (ref == ti.ref) {
                    recursive_ = true;
                    return enclosing;
                }
            }
            return hashed(ti.ref, depth);
        default: {
            uint32_t kind = kindOfPrimitive(ti.kind);
            return kind == VOX_CDR_TK_NULL ? nullptr : make(kind);
        }
        }
    }

    // Releases a record of this conversion that failed (its enclosing records stay).
    void discard(VOXCdrTypeCode *tc)
    {
        std::vector<VOXCdrTypeCode *> keep;
        for (const auto &entry : path_) {
            keep.push_back(entry.second);
        }
        freeRecord(tc, keep);
    }

private:
    VOXCdrTypeCode *make(uint32_t kindWord)
    {
        VOXCdrTypeCode *tc = nullptr;
        if (made_ >= kMaxRecords || !VOXOsapiHeap_allocateStructure(&tc, VOXCdrTypeCode)) {
            return nullptr;
        }
        ++made_;
        std::memset(tc, 0, sizeof *tc);
        tc->_kind = kindWord;
        tc->_defaultIndex = -1;
        tc->_isCopyable = 1;
        VOXXCdrTypeCodeAnnotations_initialize(&tc->_annotations, kindWord);
        return tc;
    }

    // A sequence or array record; `ref` is the bundle entry it describes (-1: a plain identifier).
    VOXCdrTypeCode *collection(uint32_t kind, uint32_t bound, const std::vector<uint32_t> &dims, const Ti &element,
                               int32_t ref, int depth)
    {
        VOXCdrTypeCode *tc = make(kind);
        if (tc == nullptr) {
            return nullptr;
        }
        if (kind == VOX_CDR_TK_SEQUENCE) {
            tc->_length = bound == 0 ? kUnbounded : bound;
        } else {
            tc->_dimensionCount = static_cast<uint32_t>(dims.size());
            if (dims.size() == 1) {
                tc->_length = dims[0];
            } else if (!VOXOsapiHeap_allocateArray(&tc->_dimensions, dims.size(), uint32_t)) {
                discard(tc);
                return nullptr;
            } else {
                std::memcpy(tc->_dimensions, dims.data(), dims.size() * sizeof(uint32_t));
            }
        }
        if (ref >= 0) {
            path_.emplace_back(ref, tc);
        }
        tc->_typeCode = record(element, depth + 1);
        if (ref >= 0) {
            path_.pop_back();
        }
        if (tc->_typeCode == nullptr) {
            discard(tc);
            return nullptr;
        }
        return tc;
    }

    VOXCdrTypeCode *hashed(int32_t ref, int depth)
    {
        const Type &t = bundle_.types[static_cast<size_t>(ref)];
        if (t.kind == VOX_XTYPES_TK_SEQUENCE) {
            return collection(VOX_CDR_TK_SEQUENCE, t.bound, {}, t.related, ref, depth);
        }
        if (t.kind == VOX_XTYPES_TK_ARRAY) {
            return collection(VOX_CDR_TK_ARRAY, 0, t.dims, t.related, ref, depth);
        }
        uint32_t kind = t.kind == VOX_XTYPES_TK_ALIAS ? VOX_CDR_TK_ALIAS
                        : t.kind == VOX_XTYPES_TK_ENUM ? VOX_CDR_TK_ENUM
                        : t.kind == VOX_XTYPES_TK_UNION ? VOX_CDR_TK_UNION
                                                         : VOX_CDR_TK_STRUCT;
        uint32_t flags = 0;
        if (t.typeFlags & VOX_XTYPES_IS_FINAL) {
            flags = VOX_CDR_TYPECODE_FLAG_FINAL;
        } else if (t.typeFlags & VOX_XTYPES_IS_MUTABLE) {
            flags = VOX_CDR_TYPECODE_FLAG_MUTABLE;
        }
        /* An enumeration keeps the extensibility its flags give (none: appendable, a TypeCode
         * without a flag); an alias has none of its own. */
        if (kind == VOX_CDR_TK_ALIAS) {
            flags = 0;
        }
        VOXCdrTypeCode *tc = make(kind | flags);
        if (tc == nullptr) {
            return nullptr;
        }
        path_.emplace_back(ref, tc);
        bool ok = fill(t, tc, kind, depth);
        path_.pop_back();
        if (!ok) {
            discard(tc);
            return nullptr;
        }
        return tc;
    }

    // The name, annotations, related type and members of a hashed type's record.
    bool fill(const Type &t, VOXCdrTypeCode *tc, uint32_t kind, int depth)
    {
        if (!dupName(&tc->_name, t.name) ||
            (kind == VOX_CDR_TK_ALIAS && (!storeAnnotation(t.relatedAnnotations.min, &tc->_annotations.minValue) ||
                                          !storeAnnotation(t.relatedAnnotations.max, &tc->_annotations.maxValue)))) {
            return false;
        }
        bool related = kind == VOX_CDR_TK_ALIAS || kind == VOX_CDR_TK_UNION ||
                       (kind == VOX_CDR_TK_STRUCT && t.related.kind != VOX_XTYPES_TK_NONE);
        if (related && (tc->_typeCode = record(t.related, depth + 1)) == nullptr) {
            return false;
        }
        if (!t.members.empty()) {
            if (!VOXOsapiHeap_allocateArray(&tc->_members, t.members.size(), VOXCdrTypeCodeMember)) {
                return false;
            }
            std::memset(tc->_members, 0, t.members.size() * sizeof(VOXCdrTypeCodeMember));
            for (size_t i = 0; i < t.members.size(); ++i) {
                VOXCdrTypeCodeMember *m = &tc->_members[i];
                VOXXCdrTypeCodeAnnotations_initialize(&m->_annotations, 0);
                m->_bits = -1;
                m->_visibility = 1;
                m->_memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;
                ++tc->_memberCount;
                if (!member(t, t.members[i], static_cast<int32_t>(i), tc, m, depth)) {
                    return false;
                }
            }
        }
        return kind != VOX_CDR_TK_ENUM || VOXCdrTypeCode_initializeAnnotations(tc);
    }

    bool member(const Type &t, const Member &src, int32_t index, VOXCdrTypeCode *tc, VOXCdrTypeCodeMember *m,
                int depth)
    {
        if (!dupName(&m->_name, src.name)) {
            return false;
        }
        if (t.kind == VOX_XTYPES_TK_ENUM) {
            m->_ordinal = src.value;
            m->_id = VOX_CDR_TYPECODE_MEMBER_ID_INVALID;
            if ((src.flags & VOX_XTYPES_IS_DEFAULT) != 0 && tc->_annotations.defaultValue.kind == VOX_CDR_TK_NULL) {
                union VOXXCdrAnnotationValueSlot slot;
                std::memset(&slot, 0, sizeof slot);
                slot.enumValue = src.value;
                return VOXXCdrAnnotationValue_set(&tc->_annotations.defaultValue, VOX_CDR_TK_ENUM, &slot) != 0;
            }
            return true;
        }
        m->_id = static_cast<int32_t>(src.id);
        m->_representationCount = 1;
        if (!storeAnnotation(src.annotations.min, &m->_annotations.minValue) ||
            !storeAnnotation(src.annotations.max, &m->_annotations.maxValue)) {
            return false;
        }
        m->_isPointer = (src.flags & VOX_XTYPES_IS_EXTERNAL) != 0;
        if (t.kind == VOX_XTYPES_TK_UNION) {
            // A union member is required, as the TypeCode factory makes every union member: the
            // converted type must compare equal to the one the TypeObject was made from.
            m->_memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;
            // The default member is written without labels; a TypeCode gives it the label that
            // stands for "default" (what a type defined in XML or IDL holds for a default case),
            // so that the converted type equals the one the TypeObject was made from.
            std::vector<int32_t> labels = src.labels;
            if ((src.flags & VOX_XTYPES_IS_DEFAULT) != 0) {
                tc->_defaultIndex = index;
                if (labels.empty()) {
                    labels.push_back(kDefaultLabel);
                }
            }
            if (!VOXCdrTypeCodeMember_set_labels(m, labels.data(), static_cast<uint32_t>(labels.size()), VOX_TRUE)) {
                return false;
            }
        } else if ((src.flags & VOX_XTYPES_IS_KEY) != 0) {
            m->_memberFlags = VOX_CDR_MEMBER_FLAG_KEY;
        } else if ((src.flags & VOX_XTYPES_IS_OPTIONAL) != 0) {
            m->_memberFlags = VOX_CDR_MEMBER_FLAG_OPTIONAL;
        }
        m->_typeCode = record(src.type, depth + 1);
        return m->_typeCode != nullptr;
    }

    const Bundle &bundle_;
    std::vector<std::pair<int32_t, VOXCdrTypeCode *>> path_;  // hashed types being converted
    uint32_t made_ = 0;
    bool recursive_ = false;
};

}  // namespace

bool buildFromTypeCode(const VOXCdrTypeCode *tc, Bundle &bundle)
{
    Builder builder(bundle);
    if (!builder.ti(tc, &bundle.root, 0)) {
        // Failures without a message of their own: an accessor refused the TypeCode.
        builder.refuseOnce(tc, "the TypeCode is inconsistent or cannot be read");
        return false;
    }
    if (!cyclesPassThroughMembers(bundle)) {
        builder.refuseOnce(tc, "recursive type that is its own base or alias target");
        return false;
    }
    return computeHashes(bundle);
}

VOXCdrTypeCode *convertToTypeCode(const Bundle &bundle)
{
    Converter converter(bundle);
    VOXCdrTypeCode *memory = converter.record(bundle.root, 0);
    if (memory == nullptr || converter.recursive()) {
        return memory;  // the serialized form cannot hold a reference back
    }
    VOXCdrTypeCode *serialized = VOXCdrTypeCode_create_serialized(memory);
    converter.discard(memory);
    return serialized;
}

}  // namespace vox::xtypes
