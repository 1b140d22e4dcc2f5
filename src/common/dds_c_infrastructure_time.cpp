/*
 * Converts times and durations to and from NTP form (seconds plus a 32-bit binary fraction),
 * compares them, and writes durations as XML. Special values are encoded in the ordinary fields,
 * so conversions and comparisons test for infinite, invalid and automatic before doing arithmetic.
 * Times and durations share the fraction helpers and the field comparison but differ in their
 * rules: infinity takes both fields of a time but either field of a duration, and nanoseconds of
 * 10^9 or more are carried into the seconds just for durations. The exported constants hold the
 * special values that callers and the functions here use.
 */
#include "redevadi/common/dds_c_infrastructure_time.h"

#include <cstdint>
#include <limits>

#include "osapi/osapi_types.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/xml_save_context.h"

namespace {

constexpr uint64_t kNanosPerSec = 1000000000u;
// floor(2^61 / 10^9): nanoseconds * kFracFactor >> 29 is nanoseconds * 2^32 / 10^9 rounded down.
constexpr uint64_t kFracFactor = 0x89705F41u;
constexpr int kFracShift = 29;
constexpr int64_t kNtpSecInfinite = 0xFFFFFFFFLL;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr int32_t kDurationInfiniteSec = 0x7FFFFFFF;
constexpr uint32_t kDurationInfiniteNsec = 0x7FFFFFFFu;
constexpr int64_t kTimeInfiniteSec = std::numeric_limits<int64_t>::max();

uint32_t nanosecToFrac(uint32_t nanosec)
{
    // The factor is below 2^32, so the product of two 32-bit values fits in 64 bits. Half a
    // second, 500000000, gives 2147483647; fracToNanosec rounds that up to 500000000 again.
    return static_cast<uint32_t>((static_cast<uint64_t>(nanosec) * kFracFactor) >> kFracShift);
}

// Rounds up, so that nanosecToFrac followed by this gives back every count below 10^9. The result
// reaches 10^9 for the largest fractions; callers carry it into the seconds.
uint32_t fracToNanosec(uint32_t frac)
{
    // A 32-bit value shifted by 29 stays below 2^61, so no bits are lost. Fractions from
    // 0xFFFFFFFC up yield exactly 10^9, the case where callers must carry.
    const uint64_t scaled = static_cast<uint64_t>(frac) << kFracShift;
    const uint64_t quotient = scaled / kFracFactor;
    return static_cast<uint32_t>(scaled % kFracFactor == 0 ? quotient : quotient + 1);
}

bool timeIsInfinite(const DDS_Time_t &t)
{
    // Both fields must match: the largest seconds with other nanoseconds count as a finite time.
    return t.sec == kTimeInfiniteSec && t.nanosec == kAllOnes;
}

bool durationIsInfinite(const DDS_Duration_t &d)
{
    // Either field is enough, and the mask ignores the top nanosecond bit: {5, 0x7FFFFFFF} and {5,
    // 0xFFFFFFFF} are both infinite.
    return d.sec == kDurationInfiniteSec || (d.nanosec & kDurationInfiniteNsec) == kDurationInfiniteNsec;
}

// Nanoseconds decide only between equal seconds and are not normalized, so {0, 1500000000} ranks
// below {1, 0}.
template <typename Sec>
DDS_Long compareFields(Sec leftSec, uint32_t leftNsec, Sec rightSec, uint32_t rightNsec)
{
    if (leftSec != rightSec) {
        return leftSec > rightSec ? 1 : -1;
    }
    if (leftNsec != rightNsec) {
        return leftNsec > rightNsec ? 1 : -1;
    }
    return 0;
}

// Call this only when at least one side is infinite; for two finite values it would return -1.
DDS_Long compareWithInfinite(bool leftInfinite, bool rightInfinite)
{
    if (leftInfinite) {
        return rightInfinite ? 0 : 1;
    }
    return -1;
}

// sec * unit + fraction, clamped to the 64-bit signed range.
DDS_LongLong saturatedSum(int64_t sec, int64_t unit, int64_t fraction)
{
    // The 128-bit intermediate cannot overflow for a 64-bit count times these units, so the range
    // checks below see the exact sum.
    const __int128 value = static_cast<__int128>(sec) * unit + fraction;
    if (value > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<DDS_LongLong>(value);
}

}  // namespace

extern "C" {

const struct DDS_Time_t DDS_TIME_INFINITE = DDS_TIME_INFINITE_INITIALIZER;
const struct DDS_Time_t DDS_TIME_MAX = DDS_TIME_INFINITE_INITIALIZER;
const struct DDS_Time_t DDS_TIME_INVALID = DDS_TIME_INVALID_INITIALIZER;
const DDS_LongLong DDS_TIME_INVALID_SEC = -1;
const DDS_UnsignedLong DDS_TIME_INVALID_NSEC = 0xFFFFFFFFu;
const struct DDS_Time_t DDS_TIME_AUTO = {-1, 0};
const DDS_LongLong DDS_TIME_MAX_SEC_VALUE = 0xFFFFFFFFLL;

const struct DDS_Duration_t DDS_DURATION_INFINITE = DDS_DURATION_INFINITE_INITIALIZER;
const DDS_Long DDS_DURATION_INFINITE_SEC = 0x7FFFFFFF;
const DDS_UnsignedLong DDS_DURATION_INFINITE_NSEC = 0x7FFFFFFFu;
const struct DDS_Duration_t DDS_DURATION_ZERO = DDS_DURATION_ZERO_INITIALIZER;
const DDS_Long DDS_DURATION_ZERO_SEC = 0;
const DDS_UnsignedLong DDS_DURATION_ZERO_NSEC = 0;
const struct DDS_Duration_t DDS_DURATION_AUTO = DDS_DURATION_AUTO_INITIALIZER;
const DDS_Long DDS_DURATION_AUTO_SEC = -1;
const DDS_UnsignedLong DDS_DURATION_AUTO_NSEC = 0;
const struct DDS_Duration_t DDS_DURATION_INVALID = {-1, 0xFFFFFFFFu};

const struct DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_ZERO = {0, 0};
const struct DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_MAX = {0x7FFFFFFF, 0xFFFFFFFFu};
const struct DDS_SequenceNumber_t DDS_SEQUENCE_NUMBER_UNKNOWN = DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER;
const struct DDS_SequenceNumber_t DDS_AUTO_SEQUENCE_NUMBER = DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER;

DDSCDllExport void DDS_Time_to_ntp_time(const struct DDS_Time_t *self, struct VOXNtpTime *ntp)
{
    // Every negative time, DDS_TIME_AUTO included, maps to {-1, all ones}, which
    // DDS_Time_from_ntp_time reads back as {-1, 0xFFFFFFFF}.
    if (self->sec < 0) {
        *ntp = VOXNtpTime{-1, kAllOnes};
    } else if (timeIsInfinite(*self)) {
        *ntp = VOXNtpTime{kNtpSecInfinite, kAllOnes};
    } else {
        // Nanoseconds are not normalized here: 10^9 or more gives the low 32 bits of the fraction.
        *ntp = VOXNtpTime{self->sec, nanosecToFrac(self->nanosec)};
    }
}

DDSCDllExport void DDS_Time_from_ntp_time(struct DDS_Time_t *self, const struct VOXNtpTime *ntp)
{
    // Seconds from 0xFFFFFFFF up mean infinity whatever the fraction, so a finite time that large
    // comes back as infinite.
    if (ntp == nullptr || ntp->sec >= kNtpSecInfinite) {
        *self = DDS_TIME_INFINITE;
        return;
    }
    // These markers must be caught before the fraction is converted: all ones would round up to
    // 10^9 and carry, turning {-1, 0xFFFFFFFF} into {0, 0}.
    if (ntp->sec == -1 && (ntp->frac == kAllOnes || ntp->frac == 0)) {
        *self = DDS_Time_t{-1, ntp->frac};  // invalid or automatic
        return;
    }
    const uint32_t nanosec = fracToNanosec(ntp->frac);
    if (nanosec >= kNanosPerSec) {
        *self = DDS_Time_t{ntp->sec + 1, 0};
    } else {
        *self = DDS_Time_t{ntp->sec, nanosec};
    }
}

DDSCDllExport DDS_Long DDS_Time_compare(const struct DDS_Time_t *left, const struct DDS_Time_t *right)
{
    const bool leftInfinite = timeIsInfinite(*left);
    const bool rightInfinite = timeIsInfinite(*right);
    if (leftInfinite || rightInfinite) {
        return compareWithInfinite(leftInfinite, rightInfinite);
    }
    return compareFields<int64_t>(left->sec, left->nanosec, right->sec, right->nanosec);
}

DDSCDllExport DDS_LongLong DDS_Time_to_nanosecs(const struct DDS_Time_t *self)
{
    // From 9223372037 seconds on, the product alone exceeds the 64-bit maximum. Exactly 9223372036
    // goes on to saturatedSum, which clamps if the nanoseconds pass 854775807.
    if (self->sec > 9223372036LL) {
        return std::numeric_limits<int64_t>::max();
    }
    return saturatedSum(self->sec, 1000000000LL, self->nanosec);
}

DDSCDllExport DDS_LongLong DDS_Time_to_millisecs(const struct DDS_Time_t *self)
{
    if (self->sec > 9223372036854775LL) {
        return std::numeric_limits<int64_t>::max();
    }
    // Nanoseconds are cut to whole milliseconds, not rounded: {1, 1999999} gives 1001.
    return saturatedSum(self->sec, 1000LL, self->nanosec / 1000000u);
}

DDSCDllExport void DDS_Duration_to_ntp_time(const struct DDS_Duration_t *self, struct VOXNtpTime *ntp)
{
    // Infinity is tested before normalizing, because 0x7FFFFFFF nanoseconds would otherwise be
    // read as two seconds and a remainder. An ordinary {1, 1500000000} becomes 2 seconds plus the
    // fraction for 500000000.
    if (durationIsInfinite(*self)) {
        *ntp = VOXNtpTime{kNtpSecInfinite, kAllOnes};
    } else if (self->sec == -1 && self->nanosec == 0) {
        *ntp = VOXNtpTime{-1, 0};
    } else {
        // Durations normalize nanoseconds of 10^9 or more into the seconds.
        *ntp = VOXNtpTime{static_cast<int64_t>(self->sec) + static_cast<int64_t>(self->nanosec / kNanosPerSec),
                          nanosecToFrac(static_cast<uint32_t>(self->nanosec % kNanosPerSec))};
    }
}

DDSCDllExport void DDS_Duration_from_ntp_time(struct DDS_Duration_t *self, const struct VOXNtpTime *ntp)
{
    // Seconds equal to 0x7FFFFFFF pass this test and keep their converted nanoseconds, yet
    // durationIsInfinite still treats the result as infinite.
    if (ntp == nullptr || ntp->sec > kDurationInfiniteSec) {
        *self = DDS_DURATION_INFINITE;
        return;
    }
    if (ntp->sec == -1 && (ntp->frac == 0 || ntp->frac == kAllOnes)) {
        *self = DDS_Duration_t{-1, ntp->frac};  // automatic or invalid
        return;
    }
    // Seconds below -2^31 have no defined result; they wrap to 32 bits like any other value.
    int32_t sec = static_cast<int32_t>(ntp->sec);
    uint32_t nanosec = fracToNanosec(ntp->frac);
    if (nanosec >= kNanosPerSec) {
        nanosec = 0;
        // At the largest second the carry is dropped, since incrementing would overflow the 32-bit
        // value; the nanoseconds still become 0.
        if (sec < kDurationInfiniteSec) {
            ++sec;
        }
    }
    *self = DDS_Duration_t{sec, nanosec};
}

DDSCDllExport DDS_Long DDS_Duration_compare(const struct DDS_Duration_t *left, const struct DDS_Duration_t *right)
{
    // Infinity has several spellings, so it is settled before the fields are compared:
    // {0x7FFFFFFF, 0} and {5, 0x7FFFFFFF} come out equal.
    const bool leftInfinite = durationIsInfinite(*left);
    const bool rightInfinite = durationIsInfinite(*right);
    if (leftInfinite || rightInfinite) {
        return compareWithInfinite(leftInfinite, rightInfinite);
    }
    return compareFields<int32_t>(left->sec, left->nanosec, right->sec, right->nanosec);
}

DDSCDllExport DDS_Boolean DDS_Duration_isPositive(const struct DDS_Duration_t *self)
{
    return DDS_Duration_compare(self, &DDS_DURATION_ZERO) > 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDSCDllExport void DDS_Duration_save(const char *tag_name, const struct DDS_Duration_t *self,
                                     const struct DDS_Duration_t *base, DDS_Boolean as_comment,
                                     struct VOXXMLSaveContext *context)
{
    if (context == nullptr || context->error != 0 || self == nullptr) {
        return;
    }
    // A value equal to the base is left out. The match is field by field, not by
    // DDS_Duration_compare, so two different spellings of infinity still get written.
    if (base != nullptr && base->sec == self->sec && base->nanosec == self->nanosec) {
        return;
    }
    if (as_comment) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(tag_name, DDS_XML_TAG_OPEN_BLOCK, context);

    DDS_XMLHelper_save_tag("sec", DDS_XML_TAG_OPEN_VALUE, context);
    // Each field picks its symbolic name on its own, by exact match: {5, 0x7FFFFFFF} writes 5 and
    // DURATION_INFINITE_NSEC.
    if (self->sec == kDurationInfiniteSec) {
        VOXXMLSaveContext_freeform(context, "%s", "DURATION_INFINITE_SEC");
    } else {
        VOXXMLSaveContext_freeform(context, "%d", self->sec);
    }
    DDS_XMLHelper_save_tag("sec", DDS_XML_TAG_CLOSE_VALUE, context);

    DDS_XMLHelper_save_tag("nanosec", DDS_XML_TAG_OPEN_VALUE, context);
    if (self->nanosec == kDurationInfiniteNsec) {
        VOXXMLSaveContext_freeform(context, "%s", "DURATION_INFINITE_NSEC");
    } else {
        VOXXMLSaveContext_freeform(context, "%u", self->nanosec);
    }
    DDS_XMLHelper_save_tag("nanosec", DDS_XML_TAG_CLOSE_VALUE, context);

    DDS_XMLHelper_save_tag(tag_name, DDS_XML_TAG_CLOSE_BLOCK, context);
    if (as_comment) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

}
