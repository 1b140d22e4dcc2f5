/* Filling a dynamic data sample from JSON: the document is parsed by the core, then each value is set through the engine's
 * setters by member path ("a.b[2].c") with the member's type deciding the conversion. The values
 * go into a copy of the sample that replaces it only when the whole document was taken. */
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <strings.h>
#include <vector>

#include "cdr/cdr_stream.h"
#include "common/dds_log.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "json/json_parser.h"

namespace {

// Bounds the alias chain in resolve, the chain of bases in namedMemberType and addMembers, and the
// nesting of JSON values in JsonFill::value. Type codes that refer back to themselves therefore
// cannot cause endless loops or recursion.
constexpr int kMaxDepth = 100;

// The mask drops the other bits kept in _kind, so kinds are compared through this function and not
// on the raw field. NULL gives DDS_TK_NULL, which lets callers test the result of a failed resolve
// directly.
DDS_TCKind kindOf(const DDS_TypeCode *tc)
{
    return tc == nullptr ? DDS_TK_NULL : static_cast<DDS_TCKind>(tc->_kind & VOX_CDR_TYPECODE_KIND_MASK);
}

// Follows aliases to the type behind them: an alias of an alias of a long gives the long. A NULL
// type, or a chain with nothing but aliases in its first 100 type codes, gives NULL, which callers
// must treat as an unusable type.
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

// The match is exact and case-sensitive, and the first of equal names wins. The ordinal is written
// only on a match, so the caller's value survives a miss.
bool enumOrdinal(const DDS_TypeCode *e, const char *name, DDS_Long *ordinal)
{
    for (uint32_t i = 0; i < e->_memberCount; ++i) {
        if (e->_members[i]._name != nullptr && std::strcmp(e->_members[i]._name, name) == 0) {
            *ordinal = e->_members[i]._ordinal;
            return true;
        }
    }
    return false;
}

// The first code point of a UTF-8 text (0 for an empty text); -1 when it is not UTF-8.
int64_t firstCodePoint(const char *s)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    if (u[0] < 0x80) {
        return u[0];
    }
    // The high bits of the first byte tell how many continuation bytes follow: 110 one, 1110 two,
    // 11110 three. A continuation byte in first place, or 0xF8 and above, matches none of them and
    // is refused.
    int extra = (u[0] & 0xE0) == 0xC0 ? 1 : (u[0] & 0xF0) == 0xE0 ? 2 : (u[0] & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
        return -1;
    }
    // The shifted mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two
    // or three further bytes. The euro sign E2 82 AC starts as 0x02, becomes 0x82 after the second
    // byte and 0x20AC after the third.
    int64_t cp = u[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the text
        // is refused without reading past it.
        if ((u[i] & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (u[i] & 0x3F);
    }
    return cp;
}

// UTF-8 to UTF-16 (surrogate pairs above the basic plane); false for text that is not UTF-8.
bool utf16(const char *s, std::vector<DDS_Wchar> &out)
{
    while (*s != '\0') {
        int64_t cp = firstCodePoint(s);
        // Surrogates and values above 0x10FFFF fit the byte pattern and pass firstCodePoint, but
        // they are not valid characters in UTF-8, so they are refused here.
        if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        // The step is the shortest encoding's length, not the length actually read. An overlong
        // form is thereby refused: C1 81 decodes to 0x41 and advances one byte, and the next round
        // starts on the continuation byte 0x81.
        s += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (cp >= 0x10000) {
            // U+1F600 becomes 0xF600 here; its upper ten bits, 0x3D, give the unit 0xD83D and its
            // lower ten, 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<DDS_Wchar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<DDS_Wchar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<DDS_Wchar>(cp));
        }
    }
    // The setter is given no length, so the units must end with a zero.
    out.push_back(0);
    return true;
}

// The type of the direct member `name` of a structure (its bases' members included) or union,
// and whether it is optional; NULL when there is none.
const DDS_TypeCode *namedMemberType(const DDS_TypeCode *tc, const char *name, bool *optional, int depth)
{
    if (tc == nullptr || depth > kMaxDepth) {
        return nullptr;
    }
    // The base is searched before the type's own members, so a name present in both resolves to
    // the base's member. addMembers must keep the same order, or the two look-ups would disagree.
    if (kindOf(tc) == DDS_TK_VALUE) {
        const DDS_TypeCode *base = resolve(tc->_typeCode);
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            if (const DDS_TypeCode *found = namedMemberType(base, name, optional, depth + 1)) {
                return found;
            }
        }
    }
    if (kindOf(tc) != DDS_TK_STRUCT && kindOf(tc) != DDS_TK_VALUE && kindOf(tc) != DDS_TK_UNION) {
        return nullptr;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = tc->_members[i];
        if (m._name != nullptr && std::strcmp(m._name, name) == 0) {
            *optional = m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL;
            return resolve(m._typeCode);
        }
    }
    return nullptr;
}

// Walks a JSON value and its type side by side and writes each leaf to the sample through the
// engine's setters, addressed by the path built on the way down. The sample is borrowed, and
// values already set are not rolled back when a later one fails; a caller who needs all or nothing
// passes a copy, as DDS_DynamicData_fill_from_jsonI does.
class JsonFill {
public:
    explicit JsonFill(DDS_DynamicData2 *sample) : d_(sample) {}

    // Logs and returns the code in one step, so that a refusal is a single return statement. A bad
    // value at a.b[2] reads "JSON value of a.b[2]: not a long".
    DDS_ReturnCode_t fail(const std::string &path, const char *why)
    {
        std::string what = "JSON value of " + (path.empty() ? std::string("the sample") : path) + ": " + why;
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, what.c_str());
        return DDS_RETCODE_BAD_PARAMETER;
    }

    // A value of type `tc` at `path` ("" for the sample itself).
    DDS_ReturnCode_t value(const DDS_TypeCode *tc, const std::string &path, const VOXJSONObject *v, bool optional,
                           int depth)
    {
        // A NULL type comes from a resolve that failed. The starting value has depth 0 and each
        // member or element adds one, so depth 100 is still accepted and 101 is refused.
        if (tc == nullptr || depth > kMaxDepth) {
            return fail(path, "type not supported");
        }
        VOXJSONObjectKind jk = VOXJSONObject_getKind(v);
        // Null is handled before the type is looked at, because it suits an optional member of
        // whatever type. Elements are walked as not optional, so a null inside an array or
        // sequence is refused.
        if (jk == VOX_JSON_OBJECT_KIND_NULL) {
            if (!optional) {
                return fail(path, "null for a value that is not optional");
            }
            return DDS_DynamicData2_clear_optional_member(d_, path.c_str(), 0);
        }
        const char *p = path.c_str();
        DDS_TCKind kind = kindOf(tc);
        switch (kind) {
        case DDS_TK_STRUCT: case DDS_TK_VALUE: case DDS_TK_UNION: {
            if (jk != VOX_JSON_OBJECT_KIND_OBJECT) {
                return fail(path, "an object expected");
            }
            uint32_t n = VOXJSONObject_getChildCount(v);
            // The union is checked as a whole before its first member is set, so a contradictory
            // one is refused with none of its own values written.
            if (kind == DDS_TK_UNION) {
                DDS_ReturnCode_t rc = checkUnion(tc, path, v);
                if (rc != DDS_RETCODE_OK) {
                    return rc;
                }
            }
            for (uint32_t i = 0; i < n; ++i) {
                const char *name = VOXJSONObject_getChildName(v, i);
                const VOXJSONObject *child = VOXJSONObject_getChildAt(v, i);
                std::string childPath = path.empty() ? std::string(name) : path + "." + name;
                // This key is not a member of the type and must not reach the look-up below, which
                // would refuse it. The union's own path is passed, not childPath, since the engine
                // sets the discriminator on the union.
                if (kind == DDS_TK_UNION && std::strcmp(name, "$discriminator") == 0) {
                    DDS_ReturnCode_t rc = discriminator(tc, path, child);
                    if (rc != DDS_RETCODE_OK) {
                        return rc;
                    }
                    continue;
                }
                bool childOptional = false;
                const DDS_TypeCode *type = indexedMemberType(tc, name, &childOptional);
                // A key the type does not know ends the walk; it is not skipped. A member whose
                // type cannot be resolved ends here as well, because the index leaves it out.
                if (type == nullptr) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_ss, "get member info ", name);
                    return DDS_RETCODE_BAD_PARAMETER;
                }
                DDS_ReturnCode_t rc = value(type, childPath, child, childOptional, depth + 1);
                if (rc != DDS_RETCODE_OK) {
                    return rc;
                }
            }
            return DDS_RETCODE_OK;
        }
        case DDS_TK_SEQUENCE: case DDS_TK_ARRAY: {
            if (jk != VOX_JSON_OBJECT_KIND_ARRAY) {
                return fail(path, "an array expected");
            }
            uint32_t n = VOXJSONObject_getChildCount(v);
            if (kind == DDS_TK_SEQUENCE) {
                // The length is set before the elements are walked, so that the paths "[0]" to
                // "[n-1]" name elements within the sequence. Whatever code the engine refuses the
                // length with, the caller sees BAD_PARAMETER.
                DDS_ReturnCode_t rc = DDS_DynamicData2_set_sequence_length(d_, p, 0, n);
                if (rc != DDS_RETCODE_OK) {
                    return DDS_RETCODE_BAD_PARAMETER;
                }
            } else if (n > DDS_TypeCode_element_count(tc, nullptr)) {
                // Only too many elements are refused. An array of 5 given 3 values has [0] to [2]
                // set, and the walk does not touch [3] and [4].
                return fail(path, "more elements than the array holds");
            }
            const DDS_TypeCode *element = resolve(tc->_typeCode);
            for (uint32_t i = 0; i < n; ++i) {
                // Indexes in paths count from 0: the third element of a.b is "a.b[2]", and that of
                // the sample itself "[2]".
                DDS_ReturnCode_t rc = value(element, path + "[" + std::to_string(i) + "]", VOXJSONObject_getChildAt(v, i),
                                            false, depth + 1);
                if (rc != DDS_RETCODE_OK) {
                    return rc;
                }
            }
            return DDS_RETCODE_OK;
        }
        default:
            // Kinds without members or elements arrive here, along with those that are not
            // supported, which leaf refuses.
            return leaf(tc, path, v);
        }
    }

private:
    struct NamedMember {
        const DDS_TypeCode *type;
        bool optional;
    };
    using MemberNames = std::unordered_map<std::string_view, NamedMember>;

    // memberType through an index of the type's member names built on first use, so that an
    // object of n members is read in time linear in n.
    const DDS_TypeCode *indexedMemberType(const DDS_TypeCode *tc, const char *name, bool *optional)
    {
        // The index is keyed by the type code's address, so all elements of a sequence of
        // structures share one index. It is looked up and left before value recurses, so no
        // iterator is held while deeper types add their own entries.
        auto found = names_.find(tc);
        if (found == names_.end()) {
            MemberNames names;
            // The keys are views of the names inside the type code, not copies, so the type code
            // must outlive this object.
            addMembers(tc, names, 0);
            found = names_.emplace(tc, std::move(names)).first;
        }
        auto member = found->second.find(std::string_view(name));
        if (member == found->second.end()) {
            return nullptr;
        }
        *optional = member->second.optional;
        return member->second.type;
    }

    // The members a name resolves to as memberType resolves it: a base's members first, the first
    // of equal names kept.
    static void addMembers(const DDS_TypeCode *tc, MemberNames &names, int depth)
    {
        if (tc == nullptr || depth > kMaxDepth) {
            return;
        }
        if (kindOf(tc) == DDS_TK_VALUE) {
            const DDS_TypeCode *base = resolve(tc->_typeCode);
            // The base goes in first because the first entry for a name is the one that stays.
            if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
                addMembers(base, names, depth + 1);
            }
        }
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            const DDS_TypeCodeMember &m = tc->_members[i];
            const DDS_TypeCode *type = resolve(m._typeCode);
            if (m._name != nullptr && type != nullptr) {
                // emplace leaves an existing key alone, which is what keeps a base's member ahead
                // of a later one with the same name.
                names.emplace(m._name, NamedMember {type, m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL});
            }
        }
    }

    std::unordered_map<const DDS_TypeCode *, MemberNames> names_;

    // A union takes one member at most, and a discriminator given with it must select it.
    DDS_ReturnCode_t checkUnion(const DDS_TypeCode *u, const std::string &path, const VOXJSONObject *v)
    {
        // The discriminator may come before or after the member in the text, so both are collected
        // before they are compared.
        const VOXJSONObject *given = nullptr;
        const char *member = nullptr;
        uint32_t n = VOXJSONObject_getChildCount(v);
        for (uint32_t i = 0; i < n; ++i) {
            const char *name = VOXJSONObject_getChildName(v, i);
            if (std::strcmp(name, "$discriminator") == 0) {
                given = VOXJSONObject_getChildAt(v, i);
            } else if (member != nullptr) {
                return fail(path, "more than one member of a union");
            } else {
                member = name;
            }
        }
        // With only one of the two given there is nothing to contradict, and the walk goes on to
        // set it.
        if (given == nullptr || member == nullptr) {
            return DDS_RETCODE_OK;
        }
        int64_t value = 0;
        DDS_ReturnCode_t rc = discriminatorValue(u, path, given, &value);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        int32_t selected = -1;
        for (uint32_t i = 0; i < u->_memberCount && selected < 0; ++i) {
            const DDS_TypeCodeMember &m = u->_members[i];
            for (uint32_t l = 0; l < m._labelCount; ++l) {
                // A single label is kept in _label, several in the _labels array.
                int32_t label = m._labelCount < 2 ? m._label : (m._labels != nullptr ? m._labels[l] : 0);
                // The cast makes large unsigned values comparable with the signed labels:
                // 4294967295 matches the label -1. discriminator applies the same cast when it
                // stores the value.
                if (label == static_cast<DDS_Long>(value)) {
                    selected = static_cast<int32_t>(i);
                    break;
                }
            }
        }
        // The default member is taken only after no label matched. A negative index means there is
        // none, and the upper check keeps the index inside _members.
        if (selected < 0 && u->_defaultIndex >= 0 && static_cast<uint32_t>(u->_defaultIndex) < u->_memberCount) {
            selected = u->_defaultIndex;
        }
        if (selected < 0 || u->_members[selected]._name == nullptr ||
            std::strcmp(u->_members[selected]._name, member) != 0) {
            std::string why = std::string("the discriminator does not select member ") + member;
            return fail(path, why.c_str());
        }
        return DDS_RETCODE_OK;
    }

    // Sets the discriminator of the union at path; any refusal by the engine is returned as
    // BAD_PARAMETER.
    DDS_ReturnCode_t discriminator(const DDS_TypeCode *u, const std::string &path, const VOXJSONObject *v)
    {
        int64_t value = 0;
        DDS_ReturnCode_t rc = discriminatorValue(u, path, v, &value);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        return DDS_DynamicData2_set_member_discriminator(d_, path.c_str(), static_cast<DDS_Long>(value)) ==
                               DDS_RETCODE_OK
                       ? DDS_RETCODE_OK
                       : DDS_RETCODE_BAD_PARAMETER;
    }

    DDS_ReturnCode_t discriminatorValue(const DDS_TypeCode *u, const std::string &path, const VOXJSONObject *v,
                                        int64_t *out)
    {
        const DDS_TypeCode *d = resolve(u->_typeCode);
        int64_t value = 0;
        VOXBoolean b = VOX_FALSE;
        const char *text = VOXJSONObject_getStringValueEx(v);
        // Tried in order: an integer, a boolean as 1 or 0, an enumerator's name, a character. Text
        // counts only for an enum or char discriminator, so the string "3" is refused for an
        // integer one, unlike for an integer member. An empty text for a char gives 0.
        if (VOXJSONObject_getIntValue(v, &value)) {
        } else if (VOXJSONObject_getBoolValue(v, &b)) {
            value = b ? 1 : 0;
        } else if (text != nullptr && kindOf(d) == DDS_TK_ENUM) {
            DDS_Long ordinal = 0;
            if (!enumOrdinal(d, text, &ordinal)) {
                return fail(path, "no such enumerator for the discriminator");
            }
            value = ordinal;
        } else if (text != nullptr && kindOf(d) == DDS_TK_CHAR && std::strlen(text) <= 1) {
            value = static_cast<unsigned char>(text[0]);
        } else {
            return fail(path, "discriminator value expected");
        }
        // The range spans signed and unsigned 32-bit discriminators together, since both go
        // through the same DDS_Long conversion.
        if (value < INT32_MIN || value > UINT32_MAX) {
            return fail(path, "discriminator out of range");
        }
        *out = value;
        return DDS_RETCODE_OK;
    }

    // An integer for an integer kind: from a JSON integer, or a string of digits; within range.
    bool integer(const VOXJSONObject *v, int64_t minimum, uint64_t maximum, int64_t *out, uint64_t *uout)
    {
        int64_t s = 0;
        uint64_t u = 0;
        bool negative = false;
        // The value is held in s when it is negative and in u otherwise, with negative telling
        // which one to check. This is how one function covers both INT64_MIN and UINT64_MAX, which
        // no single 64-bit type can hold.
        if (VOXJSONObject_getIntValue(v, &s)) {
            negative = s < 0;
            u = negative ? 0 : static_cast<uint64_t>(s);
        } else if (VOXJSONObject_getUnsignedIntValue(v, &u)) {
        } else if (const char *text = VOXJSONObject_getStringValueEx(v)) {
            char *end = nullptr;
            // strtoll and strtoull set errno on overflow but do not clear it on success, so an
            // older ERANGE would otherwise refuse a good number.
            errno = 0;
            // Negative text needs strtoll: strtoull accepts a minus sign and wraps, turning "-1"
            // into 18446744073709551615.
            if (text[0] == '-') {
                s = std::strtoll(text, &end, 10);
                negative = true;
            } else {
                u = std::strtoull(text, &end, 10);
                s = static_cast<int64_t>(u);
            }
            // Refuses text without digits, text with anything after the number such as "12a", and
            // numbers beyond 64 bits.
            if (end == text || *end != '\0' || errno == ERANGE) {
                return false;
            }
        } else {
            return false;
        }
        // For an unsigned short, -1 fails as s below 0 and 70000 fails as u above 65535. Callers
        // can then narrow the result without losing bits.
        if (negative ? s < minimum : u > maximum) {
            return false;
        }
        *out = s;
        *uout = u;
        return true;
    }

    // Converts one value by the kind of its type and hands it to the matching setter. Conversion
    // failures are logged through fail with the path; a setter's own failure is only mapped to
    // BAD_PARAMETER at the end.
    DDS_ReturnCode_t leaf(const DDS_TypeCode *tc, const std::string &path, const VOXJSONObject *v)
    {
        const char *p = path.c_str();
        DDS_TCKind kind = kindOf(tc);
        int64_t s = 0;
        uint64_t u = 0;
        const char *text = VOXJSONObject_getStringValueEx(v);
        DDS_ReturnCode_t rc = DDS_RETCODE_BAD_PARAMETER;
        switch (kind) {
        case DDS_TK_SHORT:
            if (!integer(v, INT16_MIN, INT16_MAX, &s, &u)) return fail(path, "not a short");
            rc = DDS_DynamicData2_set_short(d_, p, 0, static_cast<DDS_Short>(s));
            break;
        case DDS_TK_USHORT:
            if (!integer(v, 0, UINT16_MAX, &s, &u)) return fail(path, "not an unsigned short");
            rc = DDS_DynamicData2_set_ushort(d_, p, 0, static_cast<DDS_UnsignedShort>(u));
            break;
        case DDS_TK_LONG:
            if (!integer(v, INT32_MIN, INT32_MAX, &s, &u)) return fail(path, "not a long");
            rc = DDS_DynamicData2_set_long(d_, p, 0, static_cast<DDS_Long>(s));
            break;
        case DDS_TK_ULONG:
            if (!integer(v, 0, UINT32_MAX, &s, &u)) return fail(path, "not an unsigned long");
            rc = DDS_DynamicData2_set_ulong(d_, p, 0, static_cast<DDS_UnsignedLong>(u));
            break;
        case DDS_TK_LONGLONG:
            if (!integer(v, INT64_MIN, INT64_MAX, &s, &u)) return fail(path, "not a long long");
            rc = DDS_DynamicData2_set_longlong(d_, p, 0, s);
            break;
        case DDS_TK_ULONGLONG:
            if (!integer(v, 0, UINT64_MAX, &s, &u)) return fail(path, "not an unsigned long long");
            rc = DDS_DynamicData2_set_ulonglong(d_, p, 0, u);
            break;
        case DDS_TK_OCTET:
            if (!integer(v, 0, UINT8_MAX, &s, &u)) return fail(path, "not an octet");
            rc = DDS_DynamicData2_set_octet(d_, p, 0, static_cast<DDS_Octet>(u));
            break;
        case DDS_TK_FLOAT: case DDS_TK_DOUBLE: {
            double x = 0;
            if (!VOXJSONObject_getDoubleValue(v, &x)) {
                return fail(path, "not a number");
            }
            if (kind == DDS_TK_FLOAT) {
                // The constant is the largest finite float. A finite double beyond it has no float
                // value to be cast to, while infinities and NaN convert and are let through.
                if (std::isfinite(x) && std::fabs(x) > 3.4028234663852886e38) {
                    return fail(path, "out of the float range");
                }
                rc = DDS_DynamicData2_set_float(d_, p, 0, static_cast<DDS_Float>(x));
            } else {
                rc = DDS_DynamicData2_set_double(d_, p, 0, x);
            }
            break;
        }
        case DDS_TK_BOOLEAN: {
            VOXBoolean b = VOX_FALSE;
            if (VOXJSONObject_getBoolValue(v, &b)) {
            } else if (text != nullptr) {
                // Text is true for "1" or for "true" in any letter case; other text is stored as
                // false and not refused.
                b = std::strcmp(text, "1") == 0 || strcasecmp(text, "true") == 0 ? VOX_TRUE : VOX_FALSE;
            } else {
                return fail(path, "not a boolean");
            }
            rc = DDS_DynamicData2_set_boolean(d_, p, 0, b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
            break;
        }
        case DDS_TK_CHAR:
            // The length is in bytes, so a character outside ASCII, two bytes or more in UTF-8, is
            // refused. An empty text stores the zero character.
            if (text == nullptr || std::strlen(text) > 1) return fail(path, "not a character");
            rc = DDS_DynamicData2_set_char(d_, p, 0, text[0]);
            break;
        case DDS_TK_WCHAR: {
            int64_t cp = text != nullptr ? firstCodePoint(text) : -1;
            // A code point above 0xFFFF would need two UTF-16 units, and only one is stored. The
            // -1 covers both a value that is not text and text that is not UTF-8.
            if (cp < 0 || cp > 0xFFFF) return fail(path, "not a wide character");
            rc = DDS_DynamicData2_set_wchar(d_, p, 0, static_cast<DDS_Wchar>(cp));
            break;
        }
        case DDS_TK_ENUM: {
            DDS_Long ordinal = 0;
            // A name is tried first, then a number, which may also be a string of digits. The
            // number is checked here against the 32-bit range only, not against the enumerators.
            if (text != nullptr && enumOrdinal(tc, text, &ordinal)) {
            } else if (integer(v, INT32_MIN, INT32_MAX, &s, &u)) {
                ordinal = static_cast<DDS_Long>(s);
            } else {
                return fail(path, "no such enumerator");
            }
            rc = DDS_DynamicData2_set_long(d_, p, 0, ordinal);
            break;
        }
        case DDS_TK_STRING:
            if (text == nullptr) return fail(path, "not a string");
            rc = DDS_DynamicData2_set_string(d_, p, 0, text);
            break;
        case DDS_TK_LONGDOUBLE: {
            // "0x" and 32 hexadecimal digits: the 16 bytes in memory order.
            DDS_LongDouble ld;
            // 34 is the two characters of the prefix and two digits for each of the 16 bytes.
            if (text == nullptr || std::strlen(text) != 34 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
                return fail(path, "not a long double (0x and 32 hexadecimal digits)");
            }
            auto *bytes = reinterpret_cast<unsigned char *>(&ld);
            for (int i = 0; i < 16; ++i) {
                // Byte i comes from characters 2+2i and 3+2i: the first from 2 and 3, the last, i
                // = 15, from 32 and 33. The pair is copied because strtoul needs a text that ends
                // after two digits.
                char pair[3] = {text[2 + 2 * i], text[3 + 2 * i], '\0'};
                char *end = nullptr;
                unsigned long v = std::strtoul(pair, &end, 16);
                // strtoul stops at the first character that is no hexadecimal digit, so an end
                // before the second position exposes a bad pair.
                if (end != pair + 2) {
                    return fail(path, "not a long double (0x and 32 hexadecimal digits)");
                }
                bytes[i] = static_cast<unsigned char>(v);
            }
            rc = DDS_DynamicData2_set_longdouble(d_, p, 0, ld);
            break;
        }
        case DDS_TK_WSTRING: {
            std::vector<DDS_Wchar> units;
            if (text == nullptr || !utf16(text, units)) return fail(path, "not a wide string");
            rc = DDS_DynamicData2_set_wstring(d_, p, 0, units.data());
            break;
        }
        default:
            return fail(path, "type not supported");
        }
        return rc == DDS_RETCODE_OK ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
    }

    DDS_DynamicData2 *d_;
};

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json_engine(DDS_DynamicData2 *sample, const char *json)
{
    if (sample == nullptr || json == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "json");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // No property and no parsed flag: the work copy gets the default property, and the return code
    // alone tells the outcome.
    return DDS_DynamicData_fill_from_jsonI(sample, json, std::strlen(json), nullptr, nullptr);
}

DDS_ReturnCode_t DDS_DynamicDataParser_parse_json_node(DDS_DynamicData2 *sample, const VOXJSONObject *value,
                                                       const char *member_name, DDS_DynamicDataMemberId member_id,
                                                       DDS_TCKind member_kind,
                                                       const struct DDS_DynamicDataJsonParserProperties_t *)
{
    if (sample == nullptr || value == nullptr || member_id < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         sample == nullptr ? "sample" : value == nullptr ? "value" : "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The walk reads the engine's in-memory copy of the type (the caller's may be serialized).
    const DDS_TypeCode *type = resolve(DDS_DynamicData2_get_bound_typeI(sample));
    std::string path;
    bool optional = false;
    // With no name and id 0 the sample itself is the target: path stays empty, optional stays
    // false, so a null is refused, and member_kind is not compared.
    if (member_name != nullptr || member_id != 0) {
        // The member as the engine resolves it: its name (a path as given), or for an element its
        // index; its type from the engine's copy.
        struct DDS_DynamicDataMemberInfo info;
        DDS_ReturnCode_t rc = DDS_DynamicData2_get_member_info(sample, &info, member_name, member_id);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_ss, "get member info ",
                             member_name != nullptr ? member_name : "");
            return rc;
        }
        // The caller's name takes precedence over the one the engine reports. If neither exists,
        // the member is an element of a sequence or array and its type is the element type.
        const char *name = member_name != nullptr ? member_name : info.member_name;
        type = name != nullptr ? namedMemberType(type, name, &optional, 0)
               : kindOf(type) == DDS_TK_SEQUENCE || kindOf(type) == DDS_TK_ARRAY ? resolve(type->_typeCode)
                                                                                 : nullptr;
        // The type has been resolved by now, so member_kind must be the kind behind any alias, not
        // DDS_TK_ALIAS.
        if (type == nullptr || kindOf(type) != member_kind) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "member_kind");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        // Element ids count from 1 and path indexes from 0, so id 3 becomes "[2]".
        path = name != nullptr ? std::string(name) : "[" + std::to_string(member_id - 1) + "]";
    }
    JsonFill fill(sample);
    return fill.value(type, path, value, optional, 0);
}

DDS_ReturnCode_t DDS_DynamicData_fill_from_jsonI(DDS_DynamicData2 *sample, const char *json, size_t length,
                                                 const struct DDS_DynamicDataProperty_t *property, DDS_Boolean *parsed)
{
    // The text is parsed before a work copy is made, so malformed JSON costs no copy and leaves
    // the sample alone. The document belongs to this function and is deleted at its end.
    VOXJSONObject *root = VOXJSONParser_parse_ex(json, length);
    if (parsed != nullptr) {
        *parsed = root != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (root == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_ss, "parse JSON string:",
                         std::string(json, length).c_str());
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_TypeCode *type = DDS_DynamicData2_get_type(sample);
    DDS_DynamicData2 *work =
            DDS_DynamicData2_new(type, property != nullptr ? property : &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    // The walk reads the engine's in-memory copy of the type (the caller's may be serialized).
    const DDS_TypeCode *bound = DDS_DynamicData2_get_bound_typeI(sample);
    // The work copy starts with the sample's present values, so members that the JSON does not
    // mention keep them after the copy back.
    DDS_ReturnCode_t rc = work != nullptr ? DDS_DynamicData2_copy(work, sample) : DDS_RETCODE_OUT_OF_RESOURCES;
    if (rc == DDS_RETCODE_OK) {
        // The target is the sample itself, so the kind passed here is not compared with anything;
        // the walk checks the root against the type.
        rc = DDS_DynamicDataParser_parse_json_node(work, root, nullptr, 0, kindOf(resolve(bound)), nullptr);
    }
    if (rc == DDS_RETCODE_OK) {
        // The one place where the sample is written: a walk that fails part way has changed only
        // the work copy.
        rc = DDS_DynamicData2_copy(sample, work);
    }
    // Failures are carried in rc and not returned early, so the work copy and the document are
    // released on each path that got past the parse.
    DDS_DynamicData2_delete(work);
    VOXJSONObject_delete(root);
    return rc;
}

}  // extern "C"
