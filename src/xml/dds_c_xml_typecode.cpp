// Common part of the XML type elements: member processing, names in expressions and the
// placeholder of unresolved types. The symbols and the types container with its resolution of
// forward references are in dds_c_xml_type_resolution.cpp.
#include "xml/dds_c_xml_typecode.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cdr/cdr_md5.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode_impl.hpp"
#include "typecode/typecode_impl.h"

namespace {

// The placeholder: one member "dummy" of type long.
char g_unresolvedName[] = "VOX_UnresolvedType";
char g_dummyName[] = "dummy";
// Shared by the member and the struct below, so both start from the same annotation values; it is
// undefined again right after them.
#define ANNOTATIONS_INIT {{0, {0}}, {0, {0}}, {0, {0}}, 5, 2, 0, NULL, NULL, 0, 0, 1}
// Defined ahead of g_unresolved, which stores its address as its one-element member list.
DDS_TypeCodeMember g_unresolvedMember = {g_dummyName, 0, 0, -1, &DDS_g_tc_long, 0, 0, 0, nullptr,
                                         DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, 1, nullptr,
                                         ANNOTATIONS_INIT};
// A single static object stands for every unresolved type, so hasUnresolved can recognise it by
// address as well as by name. It belongs to no element and must not be handed to the factory for
// deletion.
DDS_TypeCode g_unresolved = {DDS_TK_STRUCT, 0, -1, g_unresolvedName, nullptr, 0, 0, nullptr, 1, &g_unresolvedMember,
                             0, ANNOTATIONS_INIT, 1, nullptr, nullptr};
#undef ANNOTATIONS_INIT

// Ends the recursion of hasUnresolved. A type may refer to itself through a sequence or an
// external member, and without a limit the walk over such a type would not come back.
constexpr int UNRESOLVED_DEPTH_MAX = 64;

// True for the elements whose TypeCode holds a member list. Processing a member of these needs an
// existing type_code and records an explicit-id flag per member; a typedef is left out because its
// single "member" becomes the alias TypeCode itself.
bool isMemberHolder(const DDS_XMLObject *owner)
{
    return ddsxml::tagIs(owner, "struct") || ddsxml::tagIs(owner, "valuetype") ||
           ddsxml::tagIs(owner, "sparse_valuetype") || ddsxml::tagIs(owner, "union");
}

// True for the owners that can number members by themselves, from last_member_id or from a hash of
// the name. sparse_valuetype is missing on purpose of memberId, which demands an id or hashid
// there.
bool numbersMembers(const DDS_XMLObject *owner)
{
    return ddsxml::tagIs(owner, "struct") || ddsxml::tagIs(owner, "valuetype") || ddsxml::tagIs(owner, "union");
}

// Logs under the name of the public entry point, whichever helper calls it. It neither sets the
// context's error flag nor stops anything, so the caller has to return false itself.
void memberFailure(DDS_XMLContext *context, const char *text)
{
    ddsxml::parseFailure("DDS_XMLTypeCode_process_member", context, text);
}

// The text lands in the attribute slot of the message. memberId also passes whole sentences here
// for misplaced or out-of-range ids, so the argument need not be a bare attribute name.
void requiredAttribute(DDS_XMLContext *context, const char *name)
{
    DDSLog_exceptionFor("DDS_XMLTypeCode_process_member", DDS_SUBMODULE_MASK_XML,
                        VOXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds, ddsxml::lineOf(context), name);
}

}  // namespace

// The arguments are passed on in the fixed order line, a, b, so a format must take one %d followed
// by two %s. Callers with less to say pass empty strings, which is why many formats end in an
// otherwise odd %s.
void ddsxml::failedToParse(const char *method, const char *format, int line, const char *a, const char *b)
{
    // Tests the log mask first, so nothing is formatted when exceptions of this module are not
    // logged.
    if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_XML)) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE, format, line, a,
                                    b);
    }
}

namespace {

// The primitive TypeCode of a basic XML type name, or NULL.
const DDS_TypeCode *primitiveOf(const char *type)
{
    // Several XML spellings share one TypeCode, so the mapping cannot be reversed: int8, uint8,
    // octet and byte all give the octet TypeCode, and char16 and char32 both give wchar.
    // constRange has to tell int8 apart by its name for this reason.
    struct Row {
        const char *name;
        DDS_TypeCode *tc;
    };
    static const Row ROWS[] = {
            {"boolean", &DDS_g_tc_boolean},   {"octet", &DDS_g_tc_octet},       {"byte", &DDS_g_tc_octet},
            {"int8", &DDS_g_tc_octet},        {"uint8", &DDS_g_tc_octet},       {"char", &DDS_g_tc_char},
            {"char8", &DDS_g_tc_char},        {"short", &DDS_g_tc_short},       {"int16", &DDS_g_tc_short},
            {"unsignedShort", &DDS_g_tc_ushort}, {"uint16", &DDS_g_tc_ushort},  {"wchar", &DDS_g_tc_wchar},
            {"char16", &DDS_g_tc_wchar},      {"char32", &DDS_g_tc_wchar},      {"long", &DDS_g_tc_long},
            {"int32", &DDS_g_tc_long},        {"unsignedLong", &DDS_g_tc_ulong}, {"uint32", &DDS_g_tc_ulong},
            {"float", &DDS_g_tc_float},       {"float32", &DDS_g_tc_float},     {"double", &DDS_g_tc_double},
            {"float64", &DDS_g_tc_double},    {"longLong", &DDS_g_tc_longlong}, {"int64", &DDS_g_tc_longlong},
            {"unsignedLongLong", &DDS_g_tc_ulonglong}, {"uint64", &DDS_g_tc_ulonglong},
            {"longDouble", &DDS_g_tc_longdouble}, {"float128", &DDS_g_tc_longdouble},
    };
    for (const Row &row : ROWS) {
        if (std::strcmp(row.name, type) == 0) {
            return row.tc;
        }
    }
    // Strings and nonBasic are not in the table; processMember handles them before it comes here.
    // NULL therefore means an unknown name, which processMember turns into a failure and
    // constRange into "no range to check".
    return nullptr;
}

// Works on the XML spelling of the type, not on its TypeCode kind. The word nonBasic is accepted
// as such, without looking at what the named type is.
bool bitFieldAllowed(const char *type)
{
    static const char *const TYPES[] = {"octet", "char", "wchar", "short", "unsignedShort", "long", "unsignedLong",
                                        "nonBasic"};
    for (const char *candidate : TYPES) {
        if (std::strcmp(candidate, type) == 0) {
            return true;
        }
    }
    return false;
}

// Turns a text into a member id: the first four digest bytes are read as a little-endian number
// and cut to the low 28 bits, so the result is not negative. Digest bytes 01 02 03 F4 give
// 0xF4030201, and the mask leaves 0x04030201. The byte order is spelled out with shifts, so the id
// is the same on every host.
DDS_Long md5Id(const char *text)
{
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, reinterpret_cast<const uint8_t *>(text), static_cast<uint32_t>(std::strlen(text)));
    VOXCdrMD5_finish(&md5, digest);
    // Each byte is widened to 32 bits before its shift; as a plain int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    const uint32_t value = static_cast<uint32_t>(digest[0]) | (static_cast<uint32_t>(digest[1]) << 8) |
                           (static_cast<uint32_t>(digest[2]) << 16) | (static_cast<uint32_t>(digest[3]) << 24);
    return static_cast<DDS_Long>(value & 0x0FFFFFFFu);
}

// Member id (hash, explicit or automatic) with its range check.
bool memberId(DDS_XMLTypeCode *self, const char **attr, const char *name, DDS_Long *id, bool *explicitId,
              bool *hashGiven, DDS_XMLContext *context)
{
    DDS_XMLObject *owner = &self->base;
    const char *idText = VOXXMLHelper_getAttribute(attr, "id");
    const char *hashid = VOXXMLHelper_getAttribute(attr, "hashid");
    *explicitId = idText != nullptr;
    *hashGiven = hashid != nullptr;
    // A hashid attribute asks for a hash on its own. The element's autoid setting does so just for
    // struct, valuetype and union, and an explicit id still wins over it below.
    const bool hash = hashid != nullptr || (numbersMembers(owner) && self->autoid_kind == DDS_XML_AUTOID_HASH);
    if (idText != nullptr && hashid != nullptr) {
        memberFailure(context, "Attributes 'id' or 'hashid' cannot be set simultaneously");
        return false;
    }
    const bool sparse = ddsxml::tagIs(owner, "sparse_valuetype");
    if (idText == nullptr && !hash) {
        if (sparse) {
            memberFailure(context, "Attributes 'id' or 'hashid' are required");
            return false;
        }
        *id = numbersMembers(owner) ? self->last_member_id + 1 : DDS_TYPECODE_MEMBER_ID_AUTO;
        return true;
    }
    // Reached with an explicit id or with a hash asked for. On a typedef, for example, there is no
    // member list the id could apply to.
    if (!isMemberHolder(owner)) {
        requiredAttribute(context, "id attribute is only applicable to sparse_valuetype, valuetype, struct, and union");
        return false;
    }
    // An explicit id is taken before the hash, so in an element with autoid "hash" a member can
    // still fix its own id.
    if (idText != nullptr) {
        if (!ddsxml::readInteger("DDS_XMLTypeCode_process_member", idText, id, context)) {
            return false;
        }
    } else {
        *id = md5Id(hashid != nullptr && hashid[0] != '\0' ? hashid : name);
    }
    // The cast to unsigned lets one comparison reject negative ids too: -1 becomes 4294967295 and
    // is over the limit.
    if (sparse && static_cast<DDS_UnsignedLong>(*id) > 65519u) {
        requiredAttribute(context, "id attribute must be in the interval [0,0xFFF0]");
        return false;
    }
    // Hashed ids pass through this check as well. The 28-bit mask of md5Id allows values up to
    // 268435455, which is above the limit of 268419071, so a name whose hash falls between the two
    // is refused and needs another hashid or an explicit id.
    if (!sparse && static_cast<DDS_UnsignedLong>(*id) > 268419071u) {
        char message[512];
        std::snprintf(message, sizeof(message), "id attribute must be in the interval [0,%d]", 268419071);
        requiredAttribute(context, message);
        return false;
    }
    return true;
}

// Makes explicit_ids long enough for index, keeping the old flags and clearing the new ones.
// Capacity doubles, or becomes index + 1 when doubling is not enough: capacity 8 with index 8
// gives 16, capacity 0 with index 0 gives 1. index must be below 2147483647, which processMember
// checks beforehand.
bool growExplicitIds(DDS_XMLTypeCode *self, DDS_Long index)
{
    if (index < self->explicit_id_capacity) {
        return true;
    }
    DDS_Long capacity = self->explicit_id_capacity;
    // Doubling a larger capacity would overflow the signed 32-bit count, so from here on the
    // capacity jumps straight to the maximum.
    if (capacity >= 1073741823) {
        capacity = 2147483647;
    } else {
        capacity *= 2;
        if (capacity <= index) {
            capacity = index + 1;
        }
    }
    // The new array is filled before the old one is released, so after a failed allocation the
    // element still has its former flags and capacity.
    DDS_Boolean *flags = nullptr;
    if (!VOXOsapiHeap_allocateArray(&flags, static_cast<std::size_t>(capacity), DDS_Boolean)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, capacity, 1);
        return false;
    }
    // The capacity serves as a byte count here and in the copy below, which holds as long as
    // DDS_Boolean is one byte wide.
    std::memset(flags, 0, static_cast<std::size_t>(capacity));
    if (self->explicit_ids != nullptr) {
        std::memcpy(flags, self->explicit_ids, static_cast<std::size_t>(self->explicit_id_capacity));
        VOXOsapiHeap_freeArray(self->explicit_ids);
    }
    self->explicit_ids = flags;
    self->explicit_id_capacity = capacity;
    return true;
}

// A bound (string or sequence): -1 gives unbounded; a name not resolvable yet records a symbol
// and gives 1 until the container resolves it.
bool readBound(DDS_XMLTypeCode *self, const char *text, const char *attribute, DDS_Long itemKind, DDS_Long memberIndex,
               DDS_Long unbounded, DDS_UnsignedLong *bound, DDS_XMLContext *context)
{
    DDS_ExpressionValue value;
    std::memset(&value, 0, sizeof(value));
    // Asks for a signed 64-bit result, so that both -1 and values beyond 32 bits arrive intact at
    // the range check below.
    value.kind = DDS_TK_LONGLONG;
    // With report 0 an unknown name is not logged. It comes back as UNRESOLVED, which is no error
    // here because the constant may be defined further down.
    const int rc = DDS_XMLObject_evaluate_expression(&self->base, &value, text, 0, ddsxml::lineOf(context), context);
    if (rc == DDS_EXPRESSION_RESULT_UNRESOLVED) {
        DDS_XMLSymbol *symbol =
                ddsxml::recordSymbol("DDS_XMLTypeCode_process_member", DDS_XML_SYMBOL_EXPRESSION, &self->base, text,
                                     context);
        if (symbol == nullptr) {
            return false;
        }
        // The symbol is already in the list at this point. Kind and member index tell the later
        // resolution which bound of which member to replace; memberIndex is -1 when the owner is a
        // typedef.
        symbol->item_kind = itemKind;
        symbol->member_index = memberIndex;
        *bound = 1;
        return true;
    }
    if (rc != DDS_EXPRESSION_RESULT_OK) {
        memberFailure(context, "error evaluating expression");
        return false;
    }
    // Accepts -1 and 0 to 2147483647. The value 2147483648 is reported as too large and -2 as too
    // small.
    if (value.value.ll >= 2147483648LL || (value.value.ll < 0 && value.value.ll != -1)) {
        DDSLog_exceptionFor("DDS_XMLTypeCode_process_member", DDS_SUBMODULE_MASK_XML,
                            VOXXML_LOG_PARSER_INVALID_ATTRIBUTE_INT_VALUE_W_UNBOUNDED_ddssddd, ddsxml::lineOf(context),
                            static_cast<int>(value.value.ll), value.value.ll > 0 ? "large" : "small", attribute, 0,
                            2147483647, -1);
        return false;
    }
    *bound = value.value.ll == -1 ? static_cast<DDS_UnsignedLong>(unbounded) : static_cast<DDS_UnsignedLong>(value.value.ll);
    return true;
}

// Brings the numeric kinds to double so that min, max and default can be compared with one
// another. An unset value or a string clears isNumber, and the 0 returned with it must then not be
// used.
double annotationNumber(const DDS_AnnotationParameterValue &v, bool *isNumber)
{
    *isNumber = true;
    switch (v.kind) {
    case DDS_TK_SHORT: return v.value.shortValue;
    case DDS_TK_USHORT: return v.value.ushortValue;
    case DDS_TK_LONG: return v.value.longValue;
    case DDS_TK_ULONG: return v.value.ulongValue;
    case DDS_TK_ENUM: return v.value.enumValue;
    case DDS_TK_FLOAT: return v.value.floatValue;
    case DDS_TK_DOUBLE: return v.value.doubleValue;
    case DDS_TK_LONGLONG: return static_cast<double>(v.value.longlongValue);
    case DDS_TK_ULONGLONG: return static_cast<double>(v.value.ulonglongValue);
    // Boolean values are read through the octet field, like octets.
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN: return v.value.octetValue;
    case DDS_TK_CHAR: return v.value.charValue;
    default: *isNumber = false; return 0;
    }
}

// min <= default <= max; with a range that excludes 0 a default is required.
bool annotationsConsistent(const DDS_TypeCodeAnnotations *a, bool required)
{
    bool hasMin = false;
    bool hasMax = false;
    bool hasDefault = false;
    const double min = annotationNumber(a->minValue, &hasMin);
    const double max = annotationNumber(a->maxValue, &hasMax);
    const double def = annotationNumber(a->defaultValue, &hasDefault);
    if (hasMin && hasMax && min > max) {
        return false;
    }
    if (hasDefault && ((hasMin && def < min) || (hasMax && def > max))) {
        return false;
    }
    // Without a default the value 0 is what gets compared with the range. With min 5 and no
    // default a required member fails; with min -5 and max 5 it passes, and an optional member is
    // not held to this rule.
    if (required && !hasDefault && ((hasMin && min > 0) || (hasMax && max < 0))) {
        return false;
    }
    return true;
}

// Owns the TypeCodes that processMember builds on the way to a member type and deletes them on
// every return, also after success. The alias made for a typedef is not kept here, because that
// one belongs to the element.
struct Scratch {
    // Has no initial value, so it must be set before one of the TypeCode pointers below is; the
    // destructor uses it to delete them.
    DDS_TypeCodeFactory *factory;
    DDS_TypeCode *string = nullptr;
    DDS_TypeCode *sequence = nullptr;
    DDS_TypeCode *array = nullptr;
    DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
    ~Scratch()
    {
        // Outermost first: the array may have been built on the sequence, and the sequence on the
        // string.
        for (DDS_TypeCode *tc : {array, sequence, string}) {
            if (tc != nullptr) {
                DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
            }
        }
        DDS_UnsignedLongSeq_finalize(&dimensions);
    }
};

// The member is external (or a pointer): it refers to its value instead of holding it. A bad
// word is reported where the attribute is read.
bool memberIsExternal(const char **attr)
{
    const char *text = VOXXMLHelper_getAttribute(attr, "external");
    if (text == nullptr) {
        text = VOXXMLHelper_getAttribute(attr, "pointer");
    }
    if (text == nullptr) {
        return false;
    }
    for (const char *word : {"true", "yes", "1", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"}) {
        if (strcasecmp(word, text) == 0) {
            return true;
        }
    }
    // An unrecognised word counts as "not external" here without a message.
    return false;
}

// The names and ids of the members of an element's TypeCode, in step with it: made again
// whenever its member count or TypeCode is not the one it was made for.
struct MemberIndex {
    // Together with count this is the stamp that says what the sets describe. A NULL tc marks the
    // index as stale, since memberIndexOf is called with a TypeCode that exists and so cannot
    // match it.
    const DDS_TypeCode *tc = nullptr;
    DDS_UnsignedLong count = 0;
    // The views point into the name strings held by the TypeCode's members, not into copies. They
    // must not be looked at once those strings are gone, which is why a changed TypeCode leads to
    // a rebuild.
    std::unordered_set<std::string_view> names;
    std::unordered_set<DDS_Long> ids;
    std::unordered_set<DDS_Long> labels;  // of a union's members

    // A member with several labels has them in an array; a member with a single label may keep it
    // in the _label field with no array at all. Both forms must be read, or a duplicate of a
    // single label would go unnoticed.
    void addLabels(const DDS_TypeCodeMember &member)
    {
        if (member._labels != nullptr) {
            labels.insert(member._labels, member._labels + member._labelCount);
        } else if (member._labelCount == 1) {
            labels.insert(member._label);
        }
    }
};

// Returns the index of self->type_code, rebuilding it if the stamp does not match, or NULL when
// memory runs out. type_code must not be NULL. Keeping the index saves a scan over the existing
// members for each new one, so loading a type with many members does not grow quadratically
// through these checks.
MemberIndex *memberIndexOf(DDS_XMLTypeCode *self)
{
    auto *index = static_cast<MemberIndex *>(self->member_index);
    const DDS_TypeCode *tc = self->type_code;
    // The count catches members that were added to the TypeCode by another route than the
    // addIndexed functions, such as their own fallback calls.
    if (index != nullptr && index->tc == tc && index->count == tc->_memberCount) {
        return index;
    }
    try {
        if (index == nullptr) {
            index = new MemberIndex();
            // Stored at once, so the element owns the index and finalize deletes it even if
            // filling it fails below.
            self->member_index = index;
        }
        index->names.clear();
        index->ids.clear();
        index->labels.clear();
        index->tc = tc;
        index->count = tc->_memberCount;
        for (DDS_UnsignedLong i = 0; i < tc->_memberCount; ++i) {
            if (tc->_members[i]._name != nullptr) {
                index->names.insert(tc->_members[i]._name);
            }
            index->ids.insert(tc->_members[i]._id);
            index->addLabels(tc->_members[i]);
        }
    } catch (...) {
        // A half-filled index would miss duplicates. Clearing the stamp forces a rebuild on the
        // next call, and the caller falls back to the TypeCode's own search for now. No exception
        // leaves this function, whose callers are reached from extern "C" entry points.
        if (index != nullptr) {
            index->tc = nullptr;
        }
        return nullptr;
    }
    return index;
}

// Adds a member to the struct or valuetype of self. A type without a base checks the name and id
// against the element's member index; a derived type (whose ids are also the base's) and any
// failure to keep the index take the TypeCode's own search.
DDS_Long addIndexedMember(DDS_XMLTypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type,
                          DDS_Octet flags, DDS_Short visibility, bool pointer, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCode *tc = self->type_code;
    const DDS_TCKind kind = DDS_TypeCode_kind(tc, nullptr);
    MemberIndex *index = nullptr;
    // The index knows just the element's own members. With a base type, an id clash with an
    // inherited member would be missed, so that case is left to DDS_TypeCode_add_member_ex.
    if ((kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) && DDS_TypeCode_concrete_base_type(tc, nullptr) == nullptr) {
        index = memberIndexOf(self);
    }
    if (index == nullptr) {
        return DDS_TypeCode_add_member_ex(tc, name, id, type, flags, visibility, pointer, DDS_TYPECODE_NOT_BITFIELD,
                                          ex);
    }
    // Name before id: when both clash, the caller reports the name.
    if (index->names.count(name) != 0) {
        *ex = DDS_EXCEPTION_BAD_MEMBER_NAME;
        return -1;
    }
    if (index->ids.count(id) != 0) {
        *ex = DDS_EXCEPTION_BAD_MEMBER_ID;
        return -1;
    }
    const DDS_Long position = redevadi::typecode::addMember(tc, name, id, type, flags, visibility, pointer,
                                                            DDS_TYPECODE_NOT_BITFIELD, DDS_BOOLEAN_TRUE, false, ex);
    if (position < 0) {
        return position;
    }
    try {
        // The stored name is inserted, not the argument: the view has to live as long as the
        // TypeCode, while the argument comes from the parser's attribute list.
        index->names.insert(tc->_members[position]._name);
        index->ids.insert(tc->_members[position]._id);
        // Bringing the count along keeps the stamp valid; otherwise the next call would rebuild
        // the index from the start.
        index->count = tc->_memberCount;
    } catch (...) {
        // The member is already in the TypeCode, so the addition still counts as a success. The
        // index alone is given up and made again on the next call.
        index->tc = nullptr;
    }
    return position;
}

// Adds a member to the union of self, its name, id and labels checked against the element's
// member index (the TypeCode's own search when the index cannot be kept).
DDS_Long addIndexedUnionMember(DDS_XMLTypeCode *self, const char *name, DDS_Long id, const DDS_LongSeq *labels,
                               const DDS_TypeCode *type, bool pointer, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCode *tc = self->type_code;
    MemberIndex *index = DDS_TypeCode_kind(tc, nullptr) == DDS_TK_UNION ? memberIndexOf(self) : nullptr;
    if (index == nullptr) {
        return DDS_TypeCode_add_member_to_union(tc, name, id, labels, type, pointer, ex);
    }
    if (index->names.count(name) != 0) {
        *ex = DDS_EXCEPTION_BAD_MEMBER_NAME;
        return -1;
    }
    // The sequence functions take a non-const pointer, hence the casts; the labels are just read
    // here.
    const DDS_Long labelCount = DDS_LongSeq_get_length(const_cast<DDS_LongSeq *>(labels));
    for (DDS_Long l = 0; l < labelCount; ++l) {
        // A label that another member already has is reported as BAD_MEMBER_ID, the same code as a
        // duplicate id. This is why the message in processMember speaks of "the id or label".
        if (index->labels.count(DDS_LongSeq_get(const_cast<DDS_LongSeq *>(labels), l)) != 0) {
            *ex = DDS_EXCEPTION_BAD_MEMBER_ID;
            return -1;
        }
    }
    if (index->ids.count(id) != 0) {
        *ex = DDS_EXCEPTION_BAD_MEMBER_ID;
        return -1;
    }
    const DDS_Long position = redevadi::typecode::addUnionMember(tc, name, id, labels, type, pointer,
                                                                 DDS_BOOLEAN_TRUE, false, ex);
    if (position < 0) {
        return position;
    }
    try {
        index->names.insert(tc->_members[position]._name);
        index->ids.insert(tc->_members[position]._id);
        // Labels must follow names and ids into the index, or a later case with the same label
        // would pass the check above.
        index->addLabels(tc->_members[position]);
        index->count = tc->_memberCount;
    } catch (...) {
        index->tc = nullptr;
    }
    return position;
}

// Reads the attributes of one member, builds its type from the inside out and adds it to
// self->type_code; for a typedef the result becomes self->type_code. Unresolved names do not fail:
// they leave a placeholder type or a provisional bound, with a symbol that carries the member's
// index. Default, min and max come last, since they are written into the annotations of the member
// just added.
bool processMember(DDS_XMLTypeCode *self, const char **attr, DDS_XMLContext *context)
{
    const char *METHOD = "DDS_XMLTypeCode_process_member";
    DDS_XMLObject *owner = &self->base;
    const int line = ddsxml::lineOf(context);
    Scratch scratch;
    scratch.factory = self->factory;

    const char *name = VOXXMLHelper_getAttribute(attr, "name");
    const char *bitFieldText = VOXXMLHelper_getAttribute(attr, "bitField");
    // Just a bit field may go without a name; it then continues with an empty one.
    if (name == nullptr && bitFieldText == nullptr) {
        requiredAttribute(context, "name");
        return false;
    }
    if (name == nullptr) {
        name = "";
    }
    const char *type = VOXXMLHelper_getAttribute(attr, "type");
    if (type == nullptr) {
        requiredAttribute(context, "type");
        return false;
    }
    // A bad key word is told by the context's error flag, which is clear here until it fails.
    const int errorBefore = context->error;
    // get_key_attribute gives false both for key="false" and for a word that is no boolean.
    // Clearing the flag first makes the two distinguishable; the earlier state is put back once
    // the word proves good.
    context->error = 0;
    const bool key = DDS_XMLTypeCode_get_key_attribute(self, attr, context) != DDS_BOOLEAN_FALSE;
    if (context->error) {
        return false;
    }
    context->error = errorBefore;
    bool optionalValue = false;
    bool requiredValue = false;
    const bool optionalGiven = VOXXMLHelper_getAttribute(attr, "optional") != nullptr;
    const bool requiredGiven = VOXXMLHelper_getAttribute(attr, "required") != nullptr;
    if (!ddsxml::readBoolean(METHOD, attr, "optional", false, &optionalValue, context) ||
        !ddsxml::readBoolean(METHOD, attr, "required", false, &requiredValue, context)) {
        return false;
    }
    // The two attributes are opposites, so equal values contradict each other: optional="true"
    // with required="true" fails, optional="true" with required="false" is merely said twice.
    if (optionalGiven && requiredGiven && optionalValue == requiredValue) {
        memberFailure(context, "inconsistent values for attributes 'required' and 'optional'");
        return false;
    }
    const bool isUnion = ddsxml::tagIs(owner, "union");
    bool optional;
    if (optionalGiven || requiredGiven) {
        // One attribute is enough: required="false" alone makes the member optional, and
        // optional="false" alone makes it required.
        optional = (optionalGiven && optionalValue) || (requiredGiven && !requiredValue);
    } else {
        // With neither attribute given, members of a sparse_valuetype or union are optional unless
        // they are keys; elsewhere they are required.
        optional = (ddsxml::tagIs(owner, "sparse_valuetype") || isUnion) && !key;
    }
    if (key && optional) {
        memberFailure(context, "keyed members can't be optional");
        return false;
    }
    // Also catches key="true" in a union: the key makes the default above "not optional", which a
    // union does not permit.
    if (isUnion && !optional) {
        memberFailure(context, "members in unions are always optional");
        return false;
    }
    // A key gets the key flag alone; the checks above have already ruled out a key that is
    // optional.
    const DDS_Octet flags = key ? DDS_TYPECODE_MEMBER_KEY : !optional ? DDS_TYPECODE_MEMBER_REQUIRED
                                                                      : DDS_TYPECODE_MEMBER_OPTIONAL;
    bool mustUnderstand = false;
    if (!ddsxml::readBoolean(METHOD, attr, "mustUnderstand", false, &mustUnderstand, context)) {
        return false;
    }
    if (mustUnderstand) {
        memberFailure(context, "Attribute 'mustUnderstand' cannot be 'True'");
        return false;
    }
    DDS_Long id = 0;
    bool explicitId = false;
    bool hashGiven = false;
    // Done before the type is looked at, so a member with a bad id fails without leaving a symbol
    // or a TypeCode behind.
    if (!memberId(self, attr, name, &id, &explicitId, &hashGiven, context)) {
        return false;
    }
    DDS_Long memberIndex = -1;
    if (isMemberHolder(owner)) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // Members can be added only after the element has created its TypeCode, so the start of
        // the struct or union must have been handled first.
        if (self->type_code == nullptr) {
            memberFailure(context, "error getting member index");
            return false;
        }
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(self->type_code, &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            memberFailure(context, "error getting member index");
            return false;
        }
        if (count > 2147483646u) {
            memberFailure(context, "member index exceeds the maximum supported value (max signed integer - 1)");
            return false;
        }
        // The position the member will take when it is appended. Symbols recorded below carry it,
        // so nothing may be added to this TypeCode between here and the addition.
        memberIndex = static_cast<DDS_Long>(count);
        if (!growExplicitIds(self, memberIndex)) {
            return false;
        }
        // Written before the member exists. If the member fails later, the next attempt has the
        // same index and overwrites the flag.
        self->explicit_ids[memberIndex] = explicitId ? 1 : 0;
    }
    const char *dimensionsText = VOXXMLHelper_getAttribute(attr, "arrayDimensions");
    // Dimensions and bounds are evaluated before the element type is known; their symbols need the
    // member index but not the type.
    if (dimensionsText != nullptr && !DDS_XMLTypeCode_get_array_dimensions_from_str(self, &scratch.dimensions, dimensionsText, memberIndex, context)) {
        memberFailure(context, "error processing array dimensions");
        return false;
    }
    const char *sequenceText = VOXXMLHelper_getAttribute(attr, "sequenceMaxLength");
    DDS_UnsignedLong sequenceBound = 0;
    if (sequenceText != nullptr &&
        !readBound(self, sequenceText, "sequenceMaxLength", DDS_XML_SYMBOL_ITEM_SEQUENCE_BOUND, memberIndex,
                   ddsxml::unboundedSequenceLength(owner), &sequenceBound, context)) {
        return false;
    }
    DDS_Long bits = DDS_TYPECODE_NOT_BITFIELD;
    // The width is read first and the type judged after it, so a malformed width is reported even
    // when the type would not allow bit fields.
    if (bitFieldText != nullptr) {
        if (!ddsxml::readInteger(METHOD, bitFieldText, &bits, context)) {
            return false;
        }
        if (!bitFieldAllowed(type)) {
            memberFailure(context, "bit fields are not allowed with this member type");
            return false;
        }
    }
    // Element type.
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *elementType = nullptr;
    DDS_XMLObject *found = nullptr;
    if (std::strcmp(type, "string") == 0 || std::strcmp(type, "wstring") == 0) {
        const char *boundText = VOXXMLHelper_getAttribute(attr, "stringMaxLength");
        // Without stringMaxLength the bound is the configured unbounded length, the same value
        // that a stringMaxLength of -1 gives.
        DDS_UnsignedLong bound = static_cast<DDS_UnsignedLong>(ddsxml::unboundedStringLength(owner));
        if (boundText != nullptr &&
            !readBound(self, boundText, "stringMaxLength", DDS_XML_SYMBOL_ITEM_STRING_BOUND, memberIndex,
                       ddsxml::unboundedStringLength(owner), &bound, context)) {
            return false;
        }
        // One letter is enough, as nothing but "string" and "wstring" reaches this branch.
        scratch.string = type[0] == 's' ? DDS_TypeCodeFactory_create_string_tc(self->factory, bound, &ex)
                                        : DDS_TypeCodeFactory_create_wstring_tc(self->factory, bound, &ex);
        if (scratch.string == nullptr) {
            memberFailure(context, "error creating string typecode");
            return false;
        }
        elementType = scratch.string;
    } else if (std::strcmp(type, "nonBasic") == 0) {
        const char *typeName = VOXXMLHelper_getAttribute(attr, "nonBasicTypeName");
        if (typeName == nullptr) {
            requiredAttribute(context, "nonBasicTypeName");
            return false;
        }
        if (ddsxml::tagIs(owner, "typedef")) {
            // The cast relies on DDS_XMLTypedef beginning with its DDS_XMLTypeCode part, as the
            // union cast further down does for DDS_XMLUnion.
            auto *typedefElement = reinterpret_cast<DDS_XMLTypedef *>(self);
            if (!ddsxml::copyText(&typedefElement->non_basic_type_name, typeName)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                                 static_cast<int>(std::strlen(typeName)));
                return false;
            }
        }
        found = VOXXMLObject_lookUp(owner, typeName);
        // A type that was found but still contains a placeholder is treated like a missing one, so
        // that no incomplete TypeCode is built into this member. The tag is tested first because
        // just type elements may be cast to DDS_XMLTypeCode.
        if (found == nullptr || (DDS_XMLTypeCode_is_type_tag(found->tagName) &&
                                 DDS_XMLTypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeCode *>(found)))) {
            DDS_XMLSymbol *symbol = ddsxml::recordSymbol(METHOD, DDS_XML_SYMBOL_MEMBER_TYPE, owner, typeName, context);
            if (symbol == nullptr) {
                return false;
            }
            symbol->member_index = memberIndex;
            elementType = VOX_UnresolvedType_get_typecode();
            // The last_member_id step below must not use an element whose type is still
            // incomplete, so the lookup result is dropped.
            found = nullptr;
        } else {
            // The lookup searches for objects by name, so it may find one that is no type, such as
            // a const.
            if (!DDS_XMLTypeCode_is_type_tag(found->tagName)) {
                ddsxml::failedToParse(METHOD,
                              "Parse error at line %d: type '%s' is not a struct, enum, bitset, typedef, valuetype, "
                              "sparse_valuetype or union\n%s",
                              line, typeName, "");
                return false;
            }
            if (found == owner && sequenceText == nullptr && !memberIsExternal(attr)) {
                // Only a sequence or an external member can refer back to the type being defined:
                // holding itself by value (directly or in an array) gives a type of no finite size.
                ddsxml::failedToParse(METHOD, "Parse error at line %d: type '%s' holds itself by value\n%s", line, typeName,
                              "");
                return false;
            }
            // Also records the depth in self, which matters to types that later use this one.
            if (!ddsxml::nestType(self, found, line)) {
                return false;
            }
            elementType = reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code;
        }
    } else {
        elementType = primitiveOf(type);
        // An unknown type name makes the addition below fail.
    }
    if (elementType == nullptr) {
        memberFailure(context, ddsxml::tagIs(owner, "typedef") ? "error creating typedef typecode"
                                                               : "error adding member to type");
        return false;
    }
    // The next automatic id continues from here, also after an explicit id. An id from a hashid
    // attribute is left out, so it does not make the following members jump to a huge number.
    if (numbersMembers(owner) && !hashGiven) {
        self->last_member_id = id;
    } else if (ddsxml::tagIs(owner, "typedef") && found != nullptr) {
        // A typedef has no numbering of its own and takes over the counter of the type it names.
        self->last_member_id = reinterpret_cast<DDS_XMLTypeCode *>(found)->last_member_id;
    }
    // Member type.
    const DDS_TypeCode *memberType = elementType;
    // The sequence is wrapped first and the array around it. Type long with sequenceMaxLength 10
    // and arrayDimensions 3 is an array of 3 sequences of up to 10 longs.
    if (sequenceText != nullptr) {
        scratch.sequence = DDS_TypeCodeFactory_create_sequence_tc(self->factory, sequenceBound, elementType, &ex);
        if (scratch.sequence == nullptr) {
            memberFailure(context, "error creating sequence typecode");
            return false;
        }
        memberType = scratch.sequence;
    }
    if (dimensionsText != nullptr) {
        scratch.array = DDS_TypeCodeFactory_create_array_tc(self->factory, &scratch.dimensions, memberType, &ex);
        if (scratch.array == nullptr) {
            memberFailure(context, "error creating array typecode");
            return false;
        }
        memberType = scratch.array;
    }
    DDS_Short visibility = DDS_PUBLIC_MEMBER;
    const char *visibilityText = VOXXMLHelper_getAttribute(attr, "visibility");
    if (visibilityText != nullptr && std::strcmp(visibilityText, "public") != 0) {
        if (std::strcmp(visibilityText, "private") != 0) {
            memberFailure(context, "visibility value not valid (expected 'private' or 'public')");
            return false;
        }
        visibility = DDS_PRIVATE_MEMBER;
    }
    bool pointer = false;
    // When both attributes are present, external decides and pointer is not read, as in
    // memberIsExternal.
    if (VOXXMLHelper_getAttribute(attr, "external") != nullptr
                ? !ddsxml::readBoolean(METHOD, attr, "external", false, &pointer, context)
                : !ddsxml::readBoolean(METHOD, attr, "pointer", false, &pointer, context)) {
        return false;
    }
    // Adding.
    DDS_TypeCodeAnnotations *annotations = nullptr;
    if (ddsxml::tagIs(owner, "typedef")) {
        // The alias needs its name inside the type container; an element without a usable
        // qualified name cannot become a TypeCode.
        const char *tcName = DDS_XMLTypeCode_get_dds_typecode_name(owner);
        if (tcName == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML alias object");
            return false;
        }
        // Owned by the element from here on and deleted in DDS_XMLTypeCode_finalize, unlike the
        // member type in scratch.
        self->type_code = DDS_TypeCodeFactory_create_alias_tc(self->factory, tcName, memberType, pointer, &ex);
        if (self->type_code == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "typedef typecode");
            return false;
        }
        annotations = &self->type_code->_annotations;
    } else {
        DDS_Long position = -1;
        if (isUnion) {
            auto *unionElement = reinterpret_cast<DDS_XMLUnion *>(self);
            position = addIndexedUnionMember(self, name, id, &unionElement->case_labels, memberType, pointer, &ex);
        } else {
            position = addIndexedMember(self, name, id, memberType, flags, visibility, pointer, &ex);
        }
        if (position < 0) {
            memberFailure(context, ex == DDS_EXCEPTION_BAD_MEMBER_NAME ? "error adding member to type: the name is "
                                                                         "already used"
                                   : ex == DDS_EXCEPTION_BAD_MEMBER_ID ? "error adding member to type: the id or "
                                                                         "label is already used"
                                                                       : "error adding member to type");
            return false;
        }
        // This pointer, and annotations taken from it, are good until the member list changes, so
        // the values below are filled in before another member can be added.
        DDS_TypeCodeMember *member = &self->type_code->_members[position];
        if (bitFieldText != nullptr) {
            // The addition above was made with DDS_TYPECODE_NOT_BITFIELD, so the width has to be
            // set on the stored member afterwards.
            member->_bits = static_cast<int16_t>(bits);
        }
        annotations = &member->_annotations;
    }
    // Default, min and max belong to a single value. For sequences and arrays the attributes are
    // not read at all.
    if (sequenceText == nullptr && dimensionsText == nullptr) {
        const DDS_TypeCode *valueType = elementType;
        // Whether an annotation is supported, and its kind, depend on the type behind the
        // typedefs: a typedef of long takes a range like long itself.
        if (DDS_TypeCode_kind(elementType, nullptr) == DDS_TK_ALIAS) {
            valueType = DDS_TypeCode_get_content_no_alias(elementType);
            if (valueType == nullptr) {
                memberFailure(context, "error getting content type of basic member typecode");
                return false;
            }
        }
        static const char *const VALUE_ATTRIBUTES[] = {"default", "min", "max"};
        for (const char *attribute : VALUE_ATTRIBUTES) {
            if (!DDS_XMLTypeCode_getAnnotationParameterValue(self, attr, context, annotations, valueType, attribute,
                                                              optional ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
                ddsxml::failedToParse(METHOD, "Parse error at line %d getting %s annotation value\n%s", line, attribute, "");
                memberFailure(context, "error getting annotation parameter values");
                return false;
            }
        }
        // Runs after all three are stored, since their order in the XML does not matter but their
        // relation does.
        if (!annotationsConsistent(annotations, !optional)) {
            ddsxml::failedToParse(METHOD,
                          "Parse error at line %d: annotation values are inconsistent. You must have min <= default "
                          "<= max. If min or max is specified and min > 0 or max < 0, you must specify the "
                          "default\n%s%s",
                          line, "", "");
            memberFailure(context, "error getting annotation parameter values");
            return false;
        }
    }
    return true;
}

// Looks through members, base types, aliases, arrays and sequences for the placeholder. NULL, a
// failure to get the kind and a depth above 64 all answer false, so false means "none found"
// rather than a proof.
bool hasUnresolved(const DDS_TypeCode *tc, int depth)
{
    if (tc == nullptr || depth > UNRESOLVED_DEPTH_MAX) {
        return false;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
    if (ex != DDS_EXCEPTION_NONE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "kind");
        return false;
    }
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE: {
        if (tc == &g_unresolved) {
            return true;
        }
        const char *name = DDS_TypeCode_name(tc, &ex);
        // The address test above misses a TypeCode that carries the placeholder's name but lies
        // elsewhere, so the name is compared as well.
        if (name != nullptr && std::strcmp(name, g_unresolvedName) == 0) {
            return true;
        }
        // The members counted below are the type's own; an inherited placeholder shows up just
        // through the base.
        if (kind == DDS_TK_VALUE && hasUnresolved(DDS_TypeCode_concrete_base_type(tc, nullptr), depth + 1)) {
            return true;
        }
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (hasUnresolved(DDS_TypeCode_member_type(tc, i, nullptr), depth + 1)) {
                return true;
            }
        }
        return false;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        return hasUnresolved(DDS_TypeCode_content_type(tc, nullptr), depth + 1);
    default:
        return false;
    }
}

}  // namespace

// The innermost container element (types or type_library) of element, or NULL.
DDS_XMLObject *ddsxml::containerOf(DDS_XMLObject *element)
{
    for (DDS_XMLObject *walk = element; walk != nullptr; walk = walk->parent) {
        if (ddsxml::tagIs(walk, "types") || ddsxml::tagIs(walk, "type_library")) {
            return walk;
        }
        if (ddsxml::tagIs(walk, "dds")) {
            // Type elements outside any types element keep their lists in the root's holder.
            return static_cast<DDS_XMLObject *>(DDS_XMLDds_getTypesObject(reinterpret_cast<DDS_XMLDds *>(walk)));
        }
    }
    return nullptr;
}

namespace {

// Declared ahead because the extern "C" function DDS_XMLObject_evaluate_expression sits between
// these and their definitions and calls both.
int evaluateExpression(DDS_XMLObject *element, DDS_ExpressionValue *value, const char *text, int report,
                       DDS_Long line, DDS_XMLContext *context);
int evaluateConst(DDS_XMLConst *self, DDS_ExpressionValue *value, const char *text, int report, DDS_Long line,
                  DDS_XMLContext *context);

}  // namespace

namespace ddsxml {

// Gives the line number when a parser is there to ask, and the plain message otherwise. Logging is
// its whole effect; readBoolean, for one, sets the error flag separately.
void parseFailure(const char *method, DDS_XMLContext *context, const char *text)
{
    if (context != nullptr && context->parser != nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds, lineOf(context), text);
    } else {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_s, text);
    }
}

// An absent attribute gives the fallback, a known word in either letter case gives its value. With
// another word the result is false, the context's error flag is set and out keeps what it held.
bool readBoolean(const char *method, const char **attr, const char *name, bool fallback, bool *out,
                 DDS_XMLContext *context)
{
    const char *text = VOXXMLHelper_getAttribute(attr, name);
    if (text == nullptr) {
        *out = fallback;
        return true;
    }
    static const char *const TRUE_WORDS[] = {"true", "yes", "1", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"};
    static const char *const FALSE_WORDS[] = {"false", "no", "0", "DDS_BOOLEAN_FALSE", "BOOLEAN_FALSE"};
    for (const char *word : TRUE_WORDS) {
        if (strcasecmp(word, text) == 0) {
            *out = true;
            return true;
        }
    }
    for (const char *word : FALSE_WORDS) {
        if (strcasecmp(word, text) == 0) {
            *out = false;
            return true;
        }
    }
    parseFailure(method, context, "boolean expected");
    if (context != nullptr) {
        context->error = 1;
    }
    return false;
}

// DDS_XMLHelper_str_to_int reports a failure through the context's error flag alone. The flag is
// cleared to see the outcome of this one conversion and then combined with its former state, so an
// earlier error is not lost. context must not be NULL.
bool readInteger(const char *, const char *text, DDS_Long *out, DDS_XMLContext *context)
{
    const int32_t before = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_int(out, text, context);
    const bool ok = context->error == 0;
    // Reads as (before != 0 || !ok) ? 1 : 0. The return value speaks of this conversion, the flag
    // of everything so far.
    context->error = before != 0 || !ok ? 1 : 0;
    return ok;
}

// Adds a stricter check to readInteger: after the number just blanks may follow. " 7 " and "0x1F"
// pass; "12abc" stops at "abc" and fails. The number has been read into out before this check, so
// callers must go by the return value.
bool readDomainId(const char *method, const char *text, DDS_Long *out, DDS_XMLContext *context)
{
    if (!readInteger(method, text, out, context)) {
        return false;
    }
    // A number is read from its first digits on; a domain id must be nothing but the number (and
    // blanks), so that a mistyped id does not put a participant in another domain.
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
        ++p;
    }
    // The sign is skipped just to find out whether digits follow and whether they start with 0x;
    // the conversion itself starts at the sign.
    const char *digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9') {
        return true;  // a symbolic constant, matched as a whole by the converter
    }
    char *end = nullptr;
    int32_t number = 0;
    const int base = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;
    // readInteger has already accepted the text, so a conversion that fails here gives nothing to
    // judge the rest by and does not turn the result around.
    if (VOXOsapiUtility_strtolWithBase(p, &end, &number, base) == 0 || end == nullptr) {
        return true;
    }
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
        ++end;
    }
    if (*end == '\0') {
        return true;
    }
    if (context != nullptr && context->parser != nullptr) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                    "Line %d: No valid digit found\n", lineOf(context));
    } else {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                    "No valid digit found\n");
    }
    if (context != nullptr) {
        context->error = 1;
    }
    return false;
}

// The limit comes from the type settings attached to the element's extension class as user data.
// Without an element, class or settings it is DDS_XML_UNBOUNDED_MAX.
DDS_Long unboundedStringLength(const DDS_XMLObject *element)
{
    const auto *settings = element != nullptr && element->extensionClass != nullptr
                                   ? static_cast<const DDS_XMLTypeSettings *>(element->extensionClass->userData)
                                   : nullptr;
    return settings != nullptr ? settings->unbounded_string_max_length : DDS_XML_UNBOUNDED_MAX;
}

DDS_Long unboundedSequenceLength(const DDS_XMLObject *element)
{
    const auto *settings = element != nullptr && element->extensionClass != nullptr
                                   ? static_cast<const DDS_XMLTypeSettings *>(element->extensionClass->userData)
                                   : nullptr;
    return settings != nullptr ? settings->unbounded_sequence_max_length : DDS_XML_UNBOUNDED_MAX;
}

// Notes a name that cannot be resolved yet, so that the container can come back to it. The symbol
// returned is already linked into the list and stays there; the caller just fills in where the
// result belongs, such as member_index and item_kind.
DDS_XMLSymbol *recordSymbol(const char *method, DDS_XMLSymbolKind kind, DDS_XMLObject *owner, const char *text,
                            DDS_XMLContext *context)
{
    DDS_XMLSymbolList *list = DDS_XMLTypes_getUnresolvedSymbolsList(owner);
    // With no list nobody would return to the name later, so it is an error at once instead of a
    // forward reference.
    if (list == nullptr) {
        if (kind == DDS_XML_SYMBOL_EXPRESSION) {
            DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds, lineOf(context),
                                "error evaluating const expression");
        } else {
            ddsxml::failedToParse(method, "Parse error at line %d: type '%s' not found\n%s", lineOf(context), text, "");
        }
        context->error = 1;
        return nullptr;
    }
    // The kind selects the check that a type found later must pass. Expressions get neither a
    // check nor a not-found report function, because they are evaluated again rather than looked
    // up as a type.
    DDS_XMLSymbol *symbol = DDS_XMLSymbol_new(
            kind, owner, text,
            kind == DDS_XML_SYMBOL_MEMBER_TYPE          ? DDS_XMLTypeCode_validateMemberTypeSymbol
            : kind == DDS_XML_SYMBOL_BASE_TYPE          ? DDS_XMLTypeCode_validateBaseTypeSymbol
            : kind == DDS_XML_SYMBOL_DISCRIMINATOR_TYPE ? DDS_XMLTypeCode_validateDiscriminatorTypeSymbol
            : kind == DDS_XML_SYMBOL_CONSTANT_TYPE      ? DDS_XMLConst_validateConstTypeSymbol
                                                        : nullptr,
            kind == DDS_XML_SYMBOL_EXPRESSION ? nullptr : DDS_XMLTypeCode_reportNotFoundTypeSymbol, context);
    if (symbol == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "symbol");
        return nullptr;
    }
    // Linked in at the front: walking from first meets the newest symbol first. last is set just
    // when the list was empty, as the oldest symbol stays at the end.
    symbol->list = list;
    symbol->next = list->first;
    if (list->first != nullptr) {
        list->first->prev = symbol;
    } else {
        list->last = symbol;
    }
    list->first = symbol;
    ++list->count;
    return symbol;
}

// NULL unless the parent is a module, which also guards the cast to DDS_XMLModule.
DDS_XMLModule *parentModule(DDS_XMLObject *parent)
{
    return tagIs(parent, "module") ? reinterpret_cast<DDS_XMLModule *>(parent) : nullptr;
}

bool readAutoid(const char *method, const char **attr, DDS_XMLObject *parent, DDS_Long *out, DDS_XMLContext *context)
{
    const char *text = VOXXMLHelper_getAttribute(attr, "autoid");
    if (text == nullptr) {
        // An element without the attribute follows the module it stands in directly, and counts
        // sequentially when it is not in a module.
        const DDS_XMLModule *module = parentModule(parent);
        *out = module != nullptr ? module->autoid_kind : DDS_XML_AUTOID_SEQUENTIAL;
        return true;
    }
    if (strcasecmp(text, "sequential") == 0) {
        *out = DDS_XML_AUTOID_SEQUENTIAL;
        return true;
    }
    if (strcasecmp(text, "hash") == 0) {
        *out = DDS_XML_AUTOID_HASH;
        return true;
    }
    DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_s,
                        "expected values: 'sequential' or 'hash'");
    context->error = 1;
    return false;
}

DDS_Long addIndexedEnumerator(DDS_XMLTypeCode *self, const char *name, DDS_Long ordinal, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCode *tc = self->type_code;
    // A missing TypeCode must not reach memberIndexOf, which reads its member count; it goes to
    // the TypeCode function instead.
    MemberIndex *index = tc != nullptr && DDS_TypeCode_kind(tc, nullptr) == DDS_TK_ENUM ? memberIndexOf(self) : nullptr;
    if (index == nullptr) {
        return DDS_TypeCode_add_member_to_enum(tc, name, ordinal, ex);
    }
    // Names are checked here, ordinals are not, unlike the ids of struct members.
    if (index->names.count(name) != 0) {
        *ex = DDS_EXCEPTION_BAD_MEMBER_NAME;
        return -1;
    }
    const DDS_Long position = redevadi::typecode::addEnumerator(tc, name, ordinal, false, ex);
    if (position < 0) {
        return position;
    }
    try {
        index->names.insert(tc->_members[position]._name);
        index->ids.insert(tc->_members[position]._id);
        index->count = tc->_memberCount;
    } catch (...) {
        index->tc = nullptr;
    }
    return position;
}

// Keeps nesting_depth of owner at one more than the deepest named type it uses. Using types of
// depth 0 and then 2 takes it to 1 and then 3; a shallower type added later does not lower it. The
// limit keeps code that descends through nested types from going arbitrarily deep. Nothing to
// nest, or an object that is no type, passes.
bool nestType(DDS_XMLTypeCode *owner, const DDS_XMLObject *used, int line)
{
    if (owner == nullptr || used == nullptr || !DDS_XMLTypeCode_is_type_tag(used->tagName)) {
        return true;
    }
    const DDS_Long depth = reinterpret_cast<const DDS_XMLTypeCode *>(used)->nesting_depth + 1;
    if (depth > DDS_XML_TYPE_NESTING_MAX) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "Parse error at line %d: type '%s' nests named types more than %d levels deep\n",
                                 line, owner->base.name != nullptr ? owner->base.name : "", DDS_XML_TYPE_NESTING_MAX);
        return false;
    }
    if (depth > owner->nesting_depth) {
        owner->nesting_depth = depth;
    }
    return true;
}

// Final is tested before mutable, so it wins if both bits are set; neither bit means extensible.
DDS_ExtensibilityKind extensibilityOf(DDS_UnsignedLong flags)
{
    return (flags & DDS_TYPECODE_FINAL_FLAG) != 0     ? DDS_FINAL_EXTENSIBILITY
           : (flags & DDS_TYPECODE_MUTABLE_FLAG) != 0 ? DDS_MUTABLE_EXTENSIBILITY
                                                      : DDS_EXTENSIBLE_EXTENSIBILITY;
}

// Replaces an owned string. The old one is released first, so text must not point into *out. A
// NULL text just clears it and counts as success.
bool copyText(char **out, const char *text)
{
    if (*out != nullptr) {
        VOXOsapiHeap_freeString(*out);
        *out = nullptr;
    }
    if (text == nullptr) {
        return true;
    }
    if (!VOXOsapiHeap_allocateString(out, std::strlen(text))) {
        return false;
    }
    std::strcpy(*out, text);
    return true;
}

}  // namespace ddsxml

extern "C" {

// The key attribute of a member: absent is false; a word that is no boolean is reported, sets the
// context's error flag and gives false.
DDS_Boolean DDS_XMLTypeCode_get_key_attribute(DDS_XMLTypeCode *, const char **attr, DDS_XMLContext *context)
{
    bool key = false;
    ddsxml::readBoolean("DDS_XMLTypeCode_get_key_attribute", attr, "key", false, &key, context);
    return key ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Array dimensions: comma-separated expressions, blanks dropped.
DDS_Boolean DDS_XMLTypeCode_get_array_dimensions_from_str(DDS_XMLTypeCode *self, DDS_UnsignedLongSeq *dimensions,
                                                          const char *text, DDS_Long memberIndex,
                                                          DDS_XMLContext *context)
{
    std::string work;
    for (const char *c = text; *c != '\0'; ++c) {
        // Blanks are dropped inside the expressions too, so "3, N + 1" is split into "3" and
        // "N+1".
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') {
            work += *c;
        }
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = work.find(',', start);
        if (comma == std::string::npos) {
            // A comma at the very end adds no dimension: "3," gives one piece. An empty piece
            // between two commas is kept and goes to the evaluator.
            if (start < work.size()) {
                pieces.push_back(work.substr(start));
            }
            break;
        }
        pieces.push_back(work.substr(start, comma - start));
        start = comma + 1;
    }
    if (pieces.empty()) {
        memberFailure(context, "at least one dimension is required");
        return false;
    }
    // Reserves room for the whole list at length 0; the loop below then raises the length by one
    // per dimension.
    if (!DDS_UnsignedLongSeq_ensure_length(dimensions, 0, static_cast<DDS_Long>(pieces.size()))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error settting maximum number of dimensions");
        return false;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        DDS_ExpressionValue value;
        std::memset(&value, 0, sizeof(value));
        // Dimensions are unsigned, unlike bounds, where -1 has a meaning.
        value.kind = DDS_TK_ULONGLONG;
        const int rc = DDS_XMLObject_evaluate_expression(&self->base, &value, pieces[i].c_str(), 0,
                                                         ddsxml::lineOf(context), context);
        // Stays 1 for an unresolved name: a valid size that lets the array be built now, until the
        // recorded symbol is resolved.
        DDS_UnsignedLong dimension = 1;
        if (rc == DDS_EXPRESSION_RESULT_UNRESOLVED) {
            DDS_XMLSymbol *symbol = ddsxml::recordSymbol("DDS_XMLTypeCode_process_member", DDS_XML_SYMBOL_EXPRESSION,
                                                         &self->base, pieces[i].c_str(), context);
            if (symbol == nullptr) {
                return false;
            }
            symbol->item_kind = DDS_XML_SYMBOL_ITEM_ARRAY_DIMENSION;
            symbol->member_index = memberIndex;
            // Distinguishes the dimensions of one member: in "2,N" the symbol for N gets index 1.
            symbol->dimension_index = static_cast<DDS_Long>(i);
        } else if (rc != DDS_EXPRESSION_RESULT_OK) {
            memberFailure(context, "error evaluating expression");
            return false;
        } else if (value.value.ull > 4294967295ULL || value.value.ull == 0) {
            DDSLog_exceptionFor("DDS_XMLTypeCode_process_member", DDS_SUBMODULE_MASK_XML,
                                VOXXML_LOG_PARSER_INVALID_ATTRIBUTE_UINT_VALUE_dussuu, ddsxml::lineOf(context),
                                static_cast<unsigned>(value.value.ull), value.value.ull == 0 ? "small" : "large",
                                "arrayDimensions", 1u, 4294967295u);
            return false;
        } else {
            dimension = static_cast<DDS_UnsignedLong>(value.value.ull);
        }
        const DDS_Long length = DDS_UnsignedLongSeq_get_length(dimensions);
        if (!DDS_UnsignedLongSeq_set_length(dimensions, length + 1)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error settting maximum number of dimensions");
            return false;
        }
        *DDS_UnsignedLongSeq_get_reference(dimensions, length) = dimension;
    }
    return true;
}

// Default, min or max of a member: stored in annotations, of the member type's kind.
DDS_Boolean DDS_XMLTypeCode_getAnnotationParameterValue(DDS_XMLTypeCode *self, const char **attr,
                                                        DDS_XMLContext *context,
                                                        DDS_TypeCodeAnnotations *annotations,
                                                        const DDS_TypeCode *type, const char *attribute,
                                                        DDS_Boolean optional)
{
    const char *METHOD = "DDS_XMLTypeCode_getAnnotationParameterValue";
    const char *text = VOXXMLHelper_getAttribute(attr, attribute);
    if (text == nullptr) {
        return true;
    }
    const int line = ddsxml::lineOf(context);
    // The same function serves "default", "min" and "max"; a word other than the first two is
    // taken as max when the slot is chosen below.
    const bool isDefault = std::strcmp(attribute, "default") == 0;
    if (isDefault) {
        if (!DDS_TypeCode_isDefaultAnnotationSupported(type)) {
            ddsxml::failedToParse(METHOD, "Parse error at line %d: default annotation is not supported for this type\n%s%s",
                          line, "", "");
            return false;
        }
        // Union members are optional throughout, so without this exception they could not have a
        // default at all.
        if (optional && !ddsxml::tagIs(&self->base, "union")) {
            ddsxml::failedToParse(METHOD,
                          "Parse error at line %d: default annotation is not supported for optional members\n%s%s",
                          line, "", "");
            return false;
        }
    } else if (!DDS_TypeCode_isRangeAnnotationSupported(type)) {
        ddsxml::failedToParse(METHOD, "Parse error at line %d: min/max annotation is not supported for this type\n%s%s", line,
                      "", "");
        return false;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    if (ex != DDS_EXCEPTION_NONE) {
        ddsxml::failedToParse(METHOD, "Parse error at line %d: error getting typecode kind\n%s%s", line, "", "");
        return false;
    }
    DDS_ExpressionValue value;
    std::memset(&value, 0, sizeof(value));
    value.kind = DDS_TK_LONGLONG;
    if (kind == DDS_TK_ENUM) {
        // An enumeration's value is given by the enumerator's name and is looked up in the
        // enumeration itself, not evaluated as an expression.
        DDS_Long ordinal = 0;
        if (!DDS_TypeCode_findEnumValueByName(type, &ordinal, text)) {
            ddsxml::failedToParse(METHOD, "Parse error at line %d: enumerator '%s' not found\n%s", line, text, "");
            return false;
        }
        value.value.ll = ordinal;
    } else if (kind != DDS_TK_STRING && kind != DDS_TK_WSTRING) {
        if (!DDS_ExpressionValue_setPrimitiveDiscriminator(&value.kind, kind)) {
            return false;
        }
        // Evaluated with report 1: unlike a bound, the value has to be known now, and no symbol is
        // recorded for it.
        if (DDS_XMLObject_evaluate_expression(&self->base, &value, text, 1, line, context) !=
            DDS_EXPRESSION_RESULT_OK) {
            ddsxml::failedToParse(METHOD, "Parse error at line %d: error evaluating annotation expression\n%s%s", line, "",
                          "");
            return false;
        }
    }
    DDS_AnnotationParameterValue *slot = isDefault                            ? &annotations->defaultValue
                                         : std::strcmp(attribute, "min") == 0 ? &annotations->minValue
                                                                              : &annotations->maxValue;
    slot->kind = kind;
    if (!DDS_ExpressionValue_toAnnotationParameterValue(&value, slot, text)) {
        // With kind DDS_TK_NULL annotationNumber treats the slot as absent, so a failed conversion
        // leaves no half-set value behind.
        slot->kind = DDS_TK_NULL;
        ddsxml::failedToParse(METHOD, "Parse error at line %d: error setting default string\n%s%s", line, "", "");
        return false;
    }
    return true;
}

DDS_TypeCode *VOX_UnresolvedType_get_typecode(void)
{
    return &g_unresolved;
}

// The gate for casting a DDS_XMLObject to DDS_XMLTypeCode, used throughout before such casts. A
// tag added here must belong to an element that begins with a DDS_XMLTypeCode. const is not one of
// them.
DDS_Boolean DDS_XMLTypeCode_is_type_tag(const char *tag)
{
    static const char *const TAGS[] = {"struct", "enum", "bitset", "typedef", "union", "valuetype",
                                       "sparse_valuetype"};
    if (tag == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *candidate : TAGS) {
        if (std::strcmp(candidate, tag) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLTypeCode_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extension_class,
                                       DDS_XMLObject *parent, const char *name)
{
    // Clears everything first, so the pointers that finalize looks at are NULL until they are set.
    std::memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extension_class, parent, name, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "XML typecode object");
        return DDS_BOOLEAN_FALSE;
    }
    self->factory = DDS_TypeCodeFactory_get_instance();
    if (self->factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_FAILURE_s, "TypeCode factory");
        VOXXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    // Available just after the base has been initialized, which sets the tag name from the
    // extension class.
    const char *tag = self->base.tagName;
    self->top_level = (std::strcmp(tag, "struct") == 0 || std::strcmp(tag, "union") == 0 ||
                       std::strcmp(tag, "valuetype") == 0 || std::strcmp(tag, "sparse_valuetype") == 0)
                              ? 1
                              : 0;
    if (!VOXOsapiHeap_allocateArray(&self->explicit_ids, DDS_XML_EXPLICIT_ID_INITIAL_CAPACITY, DDS_Boolean)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd,
                         DDS_XML_EXPLICIT_ID_INITIAL_CAPACITY, 1);
        VOXXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(self->explicit_ids, 0, DDS_XML_EXPLICIT_ID_INITIAL_CAPACITY);
    self->explicit_id_capacity = DDS_XML_EXPLICIT_ID_INITIAL_CAPACITY;
    // One below the first automatic id, because memberId adds 1.
    self->last_member_id = -1;
    return DDS_BOOLEAN_TRUE;
}

// Releases what the element owns and then its base. It leaves the memory of self alone, which may
// be part of a larger element such as a typedef or union.
void DDS_XMLTypeCode_finalize(DDS_XMLTypeCode *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->type_code != nullptr) {
        DDS_TypeCodeFactory_delete_tc(self->factory, self->type_code, nullptr);
        self->type_code = nullptr;
    }
    if (self->explicit_ids != nullptr) {
        VOXOsapiHeap_freeArray(self->explicit_ids);
        self->explicit_ids = nullptr;
    }
    // The index still holds views of names that went with the TypeCode. Destroying the sets does
    // not read those characters, so this order is fine; a lookup at this point would not be.
    delete static_cast<MemberIndex *>(self->member_index);
    self->member_index = nullptr;
    VOXXMLObject_finalize(&self->base);
}

// The TypeCode stays owned by the element, and the pointer ends with it. It is NULL for a typedef
// until its member has been processed.
DDS_TypeCode *DDS_XMLTypeCode_get_dds_typecode(DDS_XMLTypeCode *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->type_code;
}

DDS_Boolean DDS_XMLTypeCode_is_top_level(DDS_XMLTypeCode *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return self->top_level;
}

// Cuts the container's qualified name off the front. In container "Lib" the type "Lib::Mod::Point"
// loses 3 characters and then the "::", which leaves "Mod::Point". The result points into
// fullyQualifiedName, so it must not be freed and lasts no longer than that string.
const char *DDS_XMLTypeCode_get_dds_typecode_name(DDS_XMLObject *self)
{
    if (self == nullptr || self->fullyQualifiedName == nullptr) {
        return nullptr;
    }
    const char *name = self->fullyQualifiedName;
    // Starts at the parent so that the search looks at what surrounds the element, not at the
    // element itself.
    const DDS_XMLObject *container = ddsxml::containerOf(self->parent);
    if (container != nullptr && container->fullyQualifiedName != nullptr) {
        const std::size_t prefix = std::strlen(container->fullyQualifiedName);
        if (std::strncmp(name, container->fullyQualifiedName, prefix) == 0) {
            name += prefix;
        }
    }
    if (name[0] == ':' && name[1] == ':') {
        name += 2;
    }
    return name[0] != '\0' ? name : nullptr;
}

DDS_Boolean DDS_XMLTypeCode_process_member(DDS_XMLTypeCode *self, const char **attr, DDS_XMLContext *context)
{
    if (self == nullptr || attr == nullptr || context == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "attr");
        return DDS_BOOLEAN_FALSE;
    }
    return processMember(self, attr, context) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_has_unresolved_symbols(const DDS_TypeCode *tc)
{
    return hasUnresolved(tc, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLTypeCode_has_unresolved_symbols(DDS_XMLTypeCode *self)
{
    return self != nullptr ? DDS_TypeCode_has_unresolved_symbols(self->type_code) : DDS_BOOLEAN_FALSE;
}

int DDS_XMLObject_evaluate_expression(DDS_XMLObject *element, DDS_ExpressionValue *value, const char *text,
                                      int report, DDS_Long line, DDS_XMLContext *context)
{
    if (ddsxml::tagIs(element, "const")) {
        const int rc = evaluateConst(reinterpret_cast<DDS_XMLConst *>(element), value, text, report, line, context);
        if (rc == DDS_EXPRESSION_RESULT_OK) {
            // Set after the range check inside evaluateConst has passed. From then on
            // DDS_XMLTypeCode_get_const_value hands out the const's value field, which this
            // function does not write unless value points to it.
            reinterpret_cast<DDS_XMLConst *>(element)->resolved = 1;
        }
        return rc;
    }
    return evaluateExpression(element, value, text, report, line, context);
}

}  // extern "C"

namespace {

// Evaluates text with names looked up from element, which goes to DDS_XMLTypeCode_get_const_value
// as its parameter. An unresolved name is returned silently when report is 0, so the caller can
// record a symbol; real errors are logged either way.
int evaluateExpression(DDS_XMLObject *element, DDS_ExpressionValue *value, const char *text, int report,
                       DDS_Long line, DDS_XMLContext *context)
{
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(DDS_XMLTypeCode_get_const_value, element, report);
    if (evaluator == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATION_FAILURE_s, "const expression evaluator");
        return DDS_EXPRESSION_RESULT_RESOURCE;
    }
    const int rc = DDS_ExpressionEvaluator_evaluate(evaluator, value, text);
    // Deleted before the result is examined, so none of the returns below has to release it.
    DDS_ExpressionEvaluator_delete(evaluator);
    if (rc == DDS_EXPRESSION_RESULT_OK) {
        return rc;
    }
    if (rc == DDS_EXPRESSION_RESULT_UNRESOLVED && !report) {
        return rc;
    }
    (void) context;
    if (rc == DDS_EXPRESSION_RESULT_ERROR || rc == DDS_EXPRESSION_RESULT_UNRESOLVED) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOXXML_LOG_PARSER_PARSE_FAILURE_ds, static_cast<int>(line),
                         "error evaluating const expression");
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "error evaluating const expression");
    }
    return rc;
}

// The integer values a const of the given type may hold; FALSE for a type without such a range
// (floating point, strings, unknown names).
bool integerRange(DDS_TCKind kind, DDS_LongLong *min, DDS_UnsignedLongLong *max)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: *min = 0; *max = 1; return true;
    case DDS_TK_OCTET: *min = 0; *max = 255; return true;
    // Spans signed and unsigned character codes alike, so both -1 and 200 are accepted.
    case DDS_TK_CHAR: *min = -128; *max = 255; return true;
    case DDS_TK_SHORT: *min = -32768; *max = 32767; return true;
    case DDS_TK_USHORT: *min = 0; *max = 65535; return true;
    case DDS_TK_WCHAR: *min = 0; *max = 65535; return true;
    case DDS_TK_LONG:
    case DDS_TK_ENUM: *min = -2147483647LL - 1; *max = 2147483647; return true;
    case DDS_TK_ULONG: *min = 0; *max = 4294967295ULL; return true;
    case DDS_TK_LONGLONG: *min = INT64_MIN; *max = INT64_MAX; return true;
    case DDS_TK_ULONGLONG: *min = 0; *max = UINT64_MAX; return true;
    default: return false;
    }
}

bool constRange(DDS_XMLConst *self, DDS_LongLong *min, DDS_UnsignedLongLong *max)
{
    if (self->type == nullptr) {
        return false;
    }
    if (std::strcmp(self->type, "nonBasic") == 0) {
        DDS_XMLObject *found = self->non_basic_type_name != nullptr
                                       ? VOXXMLObject_lookUp(&self->base, self->non_basic_type_name)
                                       : nullptr;
        // A type that is not found gives no range, and evaluateConst then accepts the value
        // unchecked.
        if (found == nullptr || !DDS_XMLTypeCode_is_type_tag(found->tagName)) {
            return false;
        }
        const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code;
        // Through a typedef the limits are those of the type behind it: a const of a typedef of
        // short is held to -32768 to 32767.
        if (tc != nullptr && DDS_TypeCode_kind(tc, nullptr) == DDS_TK_ALIAS) {
            tc = DDS_TypeCode_get_content_no_alias(tc);
        }
        return tc != nullptr && integerRange(DDS_TypeCode_kind(tc, nullptr), min, max);
    }
    // int8 shares the octet TypeCode but holds signed values.
    if (std::strcmp(self->type, "int8") == 0) {
        *min = -128;
        *max = 127;
        return true;
    }
    const DDS_TypeCode *tc = primitiveOf(self->type);
    return tc != nullptr && integerRange(DDS_TypeCode_kind(tc, nullptr), min, max);
}

// A const's value: evaluated, then checked against the range of the const's type.
int evaluateConst(DDS_XMLConst *self, DDS_ExpressionValue *value, const char *text, int report, DDS_Long line,
                  DDS_XMLContext *context)
{
    const int rc = evaluateExpression(&self->base, value, text, report, line, context);
    if (rc != DDS_EXPRESSION_RESULT_OK) {
        return rc;
    }
    DDS_LongLong min = 0;
    DDS_UnsignedLongLong max = 0;
    // No range to compare with, as for float or string consts; the evaluated value stands as it
    // is.
    if (!constRange(self, &min, &max)) {
        return rc;
    }
    bool inRange = true;
    if (value->kind == DDS_TK_LONGLONG) {
        // The comparison with max is made unsigned, so negative values must be let through before
        // it: cast to unsigned, -1 would be 18446744073709551615 and exceed each smaller limit.
        // For type short, 40000 passes the lower limit but is over 32767 and fails; for
        // unsignedLong, -1 already fails at min 0.
        inRange = value->value.ll >= min &&
                  (value->value.ll < 0 || static_cast<DDS_UnsignedLongLong>(value->value.ll) <= max);
    } else if (value->kind == DDS_TK_ULONGLONG) {
        // The lower limit needs no test, as no range in integerRange starts above 0. Values of
        // other kinds keep inRange true.
        inRange = value->value.ull <= max;
    }
    if (!inRange) {
        if (value->kind == DDS_TK_LONGLONG) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                     "At Line: %d. Value %lld of const '%s' is outside the range of its type '%s'.\n",
                                     static_cast<int>(line), static_cast<long long>(value->value.ll),
                                     self->base.name != nullptr ? self->base.name : "", self->type);
        } else {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                     "At Line: %d. Value %llu of const '%s' is outside the range of its type '%s'.\n",
                                     static_cast<int>(line), static_cast<unsigned long long>(value->value.ull),
                                     self->base.name != nullptr ? self->base.name : "", self->type);
        }
        return DDS_EXPRESSION_RESULT_ERROR;
    }
    return rc;
}

}  // namespace

extern "C" {

// Callback of the expression evaluator: finds the value of one name, param being the element the
// expression stands in. It tries the enumerators of a union's discriminator, then a const visible
// from the element, then the enumerators of the known enumerations. UNRESOLVED tells the caller
// that the name may still turn up later.
int DDS_XMLTypeCode_get_const_value(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value, const char *name,
                                    void *param)
{
    auto *element = static_cast<DDS_XMLObject *>(param);
    const bool report = evaluator != nullptr && evaluator->report;
    const char *METHOD = "DDS_XMLTypeCode_get_const_value";
    // Case labels of a union discriminated by an enumeration name its enumerators, with or without
    // scope.
    if (!ddsxml::tagIs(element, "const") && DDS_XMLTypeCode_is_type_tag(element->tagName)) {
        const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeCode *>(element)->type_code;
        if (tc != nullptr && DDS_TypeCode_kind(tc, nullptr) == DDS_TK_UNION) {
            const DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(tc, nullptr);
            if (discriminator != nullptr && DDS_TypeCode_kind(discriminator, nullptr) == DDS_TK_ALIAS) {
                discriminator = DDS_TypeCode_get_content_no_alias(discriminator);
            }
            if (discriminator != nullptr && DDS_TypeCode_kind(discriminator, nullptr) == DDS_TK_ENUM) {
                // Takes what follows the last colon, so "Color::RED" becomes "RED". The scope
                // itself is not compared here, because the discriminator already fixes the
                // enumeration.
                const char *plain = std::strrchr(name, ':');
                plain = plain != nullptr ? plain + 1 : name;
                DDS_Long ordinal = 0;
                // If the discriminator has no such enumerator, the search goes on below, so a case
                // label may also be a const.
                if (DDS_TypeCode_findEnumValueByName(discriminator, &ordinal, plain)) {
                    value->kind = DDS_TK_LONGLONG;
                    value->value.ll = ordinal;
                    return DDS_EXPRESSION_RESULT_OK;
                }
            }
        }
    }
    DDS_XMLObject *found = VOXXMLObject_lookUp(element, name);
    if (found != nullptr) {
        if (ddsxml::tagIs(found, "const")) {
            auto *constant = reinterpret_cast<DDS_XMLConst *>(found);
            // A const that names itself has no value to offer yet, even if it was resolved before,
            // so it is treated as unresolved.
            if (constant->resolved && constant != reinterpret_cast<DDS_XMLConst *>(element)) {
                *value = constant->value;
                return DDS_EXPRESSION_RESULT_OK;
            }
            if (report) {
                DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                            "Found constant object '%s' but the value is unresolved.\n", name);
            }
            return DDS_EXPRESSION_RESULT_UNRESOLVED;
        }
        if (report) {
            DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                        "Object with tag name '%s' is not a constant.\n", found->tagName);
        }
        // An object of another kind hides enumerators of the same name: the search ends here and
        // does not go on to the enumeration list.
        return DDS_EXPRESSION_RESULT_UNRESOLVED;
    }
    DDS_Long ordinal = 0;
    const int rc = DDS_XMLEnum_get_enumerator_value_in_dom(&ordinal, name, element,
                                                           DDS_XMLTypes_getEnumList(element));
    if (rc == DDS_EXPRESSION_RESULT_OK) {
        value->kind = DDS_TK_LONGLONG;
        value->value.ll = ordinal;
        return rc;
    }
    if (rc == DDS_EXPRESSION_RESULT_UNRESOLVED) {
        if (report) {
            DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                        "Constant or enumerator object '%s' not found.\n", name);
        }
        return rc;
    }
    // What is left is a failure to read an enumerator that was found, so it is logged even when
    // report is off.
    DDSLog_exceptionTemplateFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                "enumerator '%s' value.\n", name);
    return rc;
}

// Goes through the list for an enumeration that has the enumerator and is visible from element
// under the given scope. The first match in list order decides. Without a match the answer is
// UNRESOLVED and value is untouched.
int DDS_XMLEnum_get_enumerator_value_in_dom(DDS_Long *value, const char *name, DDS_XMLObject *element,
                                            DDS_XMLEnumList *list)
{
    if (list == nullptr || name == nullptr) {
        return DDS_EXPRESSION_RESULT_UNRESOLVED;
    }
    const char *last = std::strrchr(name, ':');
    const char *enumerator = last != nullptr ? last + 1 : name;
    // Keeps the trailing colons, so the enumeration's name can be put straight behind it. For
    // "Mod::RED" the scope is "Mod::", and for plain "RED" it is empty.
    const std::string scope(name, static_cast<std::size_t>(enumerator - name));
    for (DDS_XMLEnum *candidate = list->first; candidate != nullptr; candidate = candidate->next) {
        const DDS_TypeCode *tc = candidate->base.type_code;
        if (tc == nullptr) {
            continue;
        }
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_Long index = DDS_TypeCode_find_member_by_name(tc, enumerator, &ex);
        if (index < 0) {
            continue;
        }
        const char *enumName = candidate->base.base.name != nullptr ? candidate->base.base.name : "";
        const std::string scoped = scope + enumName;
        // An enumerator is scoped like its enumeration, not inside it: "Mod::RED" belongs to an
        // enum Color if "Mod::Color" looked up from element is this very candidate. Comparing the
        // object and not just the name leaves out an enum of the same name in another module or
        // one hidden by a nearer definition.
        if (VOXXMLObject_lookUp(element, scoped.c_str()) != &candidate->base.base) {
            continue;
        }
        const DDS_Long ordinal = DDS_TypeCode_member_ordinal(tc, static_cast<DDS_UnsignedLong>(index), &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "Enumerator %s ordinal for enum %s.\n", enumerator, scoped.c_str());
            return DDS_EXPRESSION_RESULT_RESOURCE;
        }
        *value = ordinal;
        return DDS_EXPRESSION_RESULT_OK;
    }
    return DDS_EXPRESSION_RESULT_UNRESOLVED;
}

}  // extern "C"
