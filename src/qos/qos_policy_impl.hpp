// What every QoS policy source shares: the log calls of the policy family, the bounds of counts
// and durations, the conversions of booleans and durations for the presentation layer, and a small
// member-table engine that writes equals and XML save once for records whose members are plain
// values (numbers, booleans, durations, enumerations with texts).
//
// A policy source describes its record once:
//
//   constexpr EnumText kKindTexts[] = {{0, "A_KIND"}, {1, "B_KIND"}};
//   constexpr Member kMembers[] = {
//       enumMember("kind", &DDS_FooQosPolicy::kind, kKindTexts),
//       durationMember("period", &DDS_FooQosPolicy::period),
//   };
//
// and gets `membersEqual(kMembers, a, b)` and `saveMembers("foo", kMembers, policy, base, ctx)`.
#ifndef redevadi_infrastructure_qos_policy_impl_hpp
#define redevadi_infrastructure_qos_policy_impl_hpp

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "common/dds_log.h"
#include "osapi/osapi_types.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/xml_save_context.h"

// Messages of the policy records: error level, infrastructure submodule.

namespace redevadi::qos {

// ---- Bounds ------------------------------------------------------------------------------------

inline constexpr DDS_Long kCountMax = 100000000;
inline constexpr DDS_Long kInstanceMax = 1000000;
inline constexpr DDS_Duration_t kOneYear = {31536000, 0};
inline constexpr DDS_Duration_t kOneNanosecond = {0, 1};
inline constexpr DDS_Duration_t kZero = DDS_DURATION_ZERO_INITIALIZER;
inline constexpr DDS_Duration_t kInfinite = DDS_DURATION_INFINITE_INITIALIZER;

// 1 to max; compared as (value - 1) unsigned, so 0 and every negative value fail.
inline bool inStrictRange(DDS_Long value, DDS_Long max)
{
    return static_cast<uint32_t>(value) - 1u <= static_cast<uint32_t>(max) - 1u;
}
// 1 to max, or DDS_LENGTH_UNLIMITED.
inline bool inRangeOrUnlimited(DDS_Long value, DDS_Long max)
{
    return value == DDS_LENGTH_UNLIMITED || inStrictRange(value, max);
}
inline bool isCount(DDS_Long value) { return inRangeOrUnlimited(value, kCountMax); }
inline bool isInstanceCount(DDS_Long value) { return inRangeOrUnlimited(value, kInstanceMax); }
inline bool isStrictCount(DDS_Long value) { return inStrictRange(value, kCountMax); }
inline bool isStrictInstanceCount(DDS_Long value) { return inStrictRange(value, kInstanceMax); }

inline DDS_Long compare(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return DDS_Duration_compare(&left, &right);
}
inline bool isInfinite(const DDS_Duration_t &d) { return compare(d, kInfinite) == 0; }

// The duration bounds, each from its lower limit to one year inclusive.
enum class DurationBound {
    Period,       // 1 ns to one year, or infinite
    Delay,        // zero to one year, or infinite
    FiniteDelay,  // zero to one year
};
inline bool inBound(const DDS_Duration_t &d, DurationBound bound)
{
    if (bound != DurationBound::FiniteDelay && isInfinite(d)) {
        return true;
    }
    const DDS_Duration_t &lower = bound == DurationBound::Period ? kOneNanosecond : kZero;
    return compare(d, lower) >= 0 && compare(d, kOneYear) <= 0;
}

inline bool durationWordsEqual(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

// ---- Conversions ---------------------------------------------------------------------------------

inline int32_t toWord(DDS_Boolean value) { return value ? 1 : 0; }
inline DDS_Boolean fromWord(int32_t value) { return value != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
inline VOXNtpTime toNtp(const DDS_Duration_t &d)
{
    VOXNtpTime ntp {};
    DDS_Duration_to_ntp_time(&d, &ntp);
    return ntp;
}
inline DDS_Duration_t fromNtp(const VOXNtpTime &ntp)
{
    DDS_Duration_t d {};
    DDS_Duration_from_ntp_time(&d, &ntp);
    return d;
}

// ---- XML save ------------------------------------------------------------------------------------

inline bool saveFailed(const VOXXMLSaveContext *context) { return context == nullptr || context->error != 0; }

// Marks the whole save as failed: `field` of element `element` holds a value without a text.
inline void failSave(const char *function, const char *element, const char *field, VOXXMLSaveContext *context)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SAVE_INCONSISTENT_ENTITY_ss, element,
                        field);
    context->error = 1;
}

struct EnumText {
    DDS_Long value;
    const char *text;
};

inline const char *enumText(std::span<const EnumText> texts, DDS_Long value)
{
    for (const EnumText &entry : texts) {
        if (entry.value == value) {
            return entry.text;
        }
    }
    return nullptr;
}

// Writes an enumeration member as its text, unless the base's value is the same. FALSE (the
// context's error flag set) for a value without a text.
inline bool saveEnum(const char *function, const char *element, const char *field, std::span<const EnumText> texts,
                     DDS_Long value, const DDS_Long *base, VOXXMLSaveContext *context)
{
    if (base != nullptr && *base == value) {
        return true;
    }
    const char *text = enumText(texts, value);
    if (text == nullptr) {
        failSave(function, element, field, context);
        return false;
    }
    DDS_XMLHelper_save_string(field, text, nullptr, DDS_BOOLEAN_FALSE, context);
    return true;
}

// ---- Member tables -------------------------------------------------------------------------------

enum class MemberKind {
    Long,           // "%d"
    Length,         // "%d", -1 as LENGTH_UNLIMITED
    UnsignedLong,   // "%u"
    Boolean,
    Duration,       // compared with DDS_Duration_compare
    DurationWords,  // compared word by word
    Enum,           // a DDS_Long written as its text
};

struct Member {
    const char *name;
    MemberKind kind;
    std::size_t offset;
    std::span<const EnumText> texts {};
};

template <typename Record, typename Field>
std::size_t offsetOf(Field Record::*field)
{
    // The records are standard-layout C structs; the member pointer gives the member's offset.
    alignas(Record) static unsigned char storage[sizeof(Record)];
    const auto *record = reinterpret_cast<const Record *>(storage);
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char *>(&(record->*field)) - storage);
}

template <typename Record>
Member longMember(const char *name, DDS_Long Record::*field) { return {name, MemberKind::Long, offsetOf(field)}; }
template <typename Record>
Member lengthMember(const char *name, DDS_Long Record::*field) { return {name, MemberKind::Length, offsetOf(field)}; }
template <typename Record>
Member unsignedMember(const char *name, DDS_UnsignedLong Record::*field)
{
    return {name, MemberKind::UnsignedLong, offsetOf(field)};
}
template <typename Record>
Member boolMember(const char *name, DDS_Boolean Record::*field) { return {name, MemberKind::Boolean, offsetOf(field)}; }
template <typename Record>
Member durationMember(const char *name, DDS_Duration_t Record::*field)
{
    return {name, MemberKind::Duration, offsetOf(field)};
}
template <typename Record>
Member durationWordsMember(const char *name, DDS_Duration_t Record::*field)
{
    return {name, MemberKind::DurationWords, offsetOf(field)};
}
template <typename Record, typename Enum>
Member enumMember(const char *name, Enum Record::*field, std::span<const EnumText> texts)
{
    static_assert(sizeof(Enum) == sizeof(DDS_Long), "enumerations are 32-bit");
    return {name, MemberKind::Enum, offsetOf(field), texts};
}

template <typename T>
const T &fieldOf(const void *record, const Member &member)
{
    return *reinterpret_cast<const T *>(static_cast<const unsigned char *>(record) + member.offset);
}

inline bool memberEqual(const Member &member, const void *left, const void *right)
{
    switch (member.kind) {
    case MemberKind::Long:
    case MemberKind::Length:
    case MemberKind::Enum:
        return fieldOf<DDS_Long>(left, member) == fieldOf<DDS_Long>(right, member);
    case MemberKind::UnsignedLong:
        return fieldOf<DDS_UnsignedLong>(left, member) == fieldOf<DDS_UnsignedLong>(right, member);
    case MemberKind::Boolean:
        return fieldOf<DDS_Boolean>(left, member) == fieldOf<DDS_Boolean>(right, member);
    case MemberKind::Duration:
        return compare(fieldOf<DDS_Duration_t>(left, member), fieldOf<DDS_Duration_t>(right, member)) == 0;
    case MemberKind::DurationWords:
        return durationWordsEqual(fieldOf<DDS_Duration_t>(left, member), fieldOf<DDS_Duration_t>(right, member));
    }
    return false;
}

// Every member equal, in table order.
inline bool membersEqual(std::span<const Member> members, const void *left, const void *right)
{
    for (const Member &member : members) {
        if (!memberEqual(member, left, right)) {
            return false;
        }
    }
    return true;
}

// The equals convention: two NULLs are equal, one NULL is not, otherwise the members.
template <typename Record>
DDS_Boolean recordEquals(std::span<const Member> members, const Record *left, const Record *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return membersEqual(members, left, right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Writes one member unless it equals the base's (base NULL: always). FALSE when the save failed.
inline bool saveMember(const char *function, const char *element, const Member &member, const void *record,
                       const void *base, VOXXMLSaveContext *context)
{
    switch (member.kind) {
    case MemberKind::Long:
        DDS_XMLHelper_save_long(member.name, fieldOf<DDS_Long>(record, member),
                                base != nullptr ? &fieldOf<DDS_Long>(base, member) : nullptr, DDS_BOOLEAN_FALSE,
                                context);
        break;
    case MemberKind::Length:
        DDS_XMLHelper_save_length(member.name, fieldOf<DDS_Long>(record, member),
                                  base != nullptr ? &fieldOf<DDS_Long>(base, member) : nullptr, DDS_BOOLEAN_FALSE,
                                  context);
        break;
    case MemberKind::UnsignedLong:
        DDS_XMLHelper_save_unsigned_long(member.name, fieldOf<DDS_UnsignedLong>(record, member),
                                         base != nullptr ? &fieldOf<DDS_UnsignedLong>(base, member) : nullptr,
                                         context);
        break;
    case MemberKind::Boolean:
        DDS_XMLHelper_save_bool(member.name, fieldOf<DDS_Boolean>(record, member),
                                base != nullptr ? &fieldOf<DDS_Boolean>(base, member) : nullptr,
                                DDS_BOOLEAN_FALSE, context);
        break;
    case MemberKind::Duration:
    case MemberKind::DurationWords:
        DDS_Duration_save(member.name, &fieldOf<DDS_Duration_t>(record, member),
                          base != nullptr ? &fieldOf<DDS_Duration_t>(base, member) : nullptr, DDS_BOOLEAN_FALSE,
                          context);
        break;
    case MemberKind::Enum:
        return saveEnum(function, element, member.name, member.texts, fieldOf<DDS_Long>(record, member),
                        base != nullptr ? &fieldOf<DDS_Long>(base, member) : nullptr, context);
    }
    return !saveFailed(context);
}

inline bool saveMembers(const char *function, const char *element, std::span<const Member> members,
                        const void *record, const void *base, VOXXMLSaveContext *context)
{
    for (const Member &member : members) {
        if (!saveMember(function, element, member, record, base, context)) {
            return false;
        }
    }
    return true;
}

// The save convention for a record made only of table members: nothing while the context has
// failed or when the base is equal; otherwise the element with the members that differ. An
// invalid enumeration value leaves the element open and the context failed.
inline void saveRecord(const char *function, const char *element, std::span<const Member> members,
                       const void *record, const void *base, DDS_Boolean in_comment, VOXXMLSaveContext *context)
{
    if (saveFailed(context) || record == nullptr || (base != nullptr && membersEqual(members, record, base))) {
        return;
    }
    if (in_comment) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    if (!saveMembers(function, element, members, record, base, context)) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
    if (in_comment) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

}  // namespace redevadi::qos

#endif
