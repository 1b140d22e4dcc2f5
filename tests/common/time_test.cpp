// NTP conversions, comparisons and millisecond/nanosecond views of times and durations.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "osapi/osapi_types.h"

namespace {

// Checks the conversions between nanosecond-based times or durations and NTP values, whose
// fraction counts units of 1/2^32 second, together with comparison and saturating views in
// nanoseconds and milliseconds. Four small helpers wrap the pointer-based converters so that
// tables of cases and round trips can use plain values. Times and durations treat the special
// values differently: a negative time becomes the invalid NTP value, whereas an invalid duration
// becomes the infinite one. Each table loop prints its input on a mismatch, which identifies the
// failing row.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// The output starts as 123/456, a value no case expects, so a converter that leaves a field
// unwritten shows up as a mismatch. The other helpers start from filler values for the same
// reason.
VOXNtpTime toNtp(DDS_Time_t t)
{
    VOXNtpTime ntp{123, 456};
    DDS_Time_to_ntp_time(&t, &ntp);
    return ntp;
}

DDS_Time_t fromNtp(VOXNtpTime ntp)
{
    DDS_Time_t t{77, 77};
    DDS_Time_from_ntp_time(&t, &ntp);
    return t;
}

VOXNtpTime durationToNtp(DDS_Duration_t d)
{
    VOXNtpTime ntp{123, 456};
    DDS_Duration_to_ntp_time(&d, &ntp);
    return ntp;
}

DDS_Duration_t durationFromNtp(VOXNtpTime ntp)
{
    DDS_Duration_t d{77, 77};
    DDS_Duration_from_ntp_time(&d, &ntp);
    return d;
}

// Pins the special values that the conversions and comparisons below rely on. Invalid and
// automatic values share -1 seconds and differ in the nanoseconds, so both fields have to be
// examined to tell them apart.
TEST(Time, Constants)
{
    EXPECT_EQ(kMax64, DDS_TIME_INFINITE.sec);
    EXPECT_EQ(0xFFFFFFFFu, DDS_TIME_INFINITE.nanosec);
    EXPECT_EQ(DDS_TIME_INFINITE.sec, DDS_TIME_MAX.sec);
    EXPECT_EQ(DDS_TIME_INFINITE.nanosec, DDS_TIME_MAX.nanosec);
    EXPECT_EQ(-1, DDS_TIME_INVALID.sec);
    EXPECT_EQ(0xFFFFFFFFu, DDS_TIME_INVALID.nanosec);
    EXPECT_EQ(-1, DDS_TIME_INVALID_SEC);
    EXPECT_EQ(0xFFFFFFFFu, DDS_TIME_INVALID_NSEC);
    EXPECT_EQ(-1, DDS_TIME_AUTO.sec);
    EXPECT_EQ(0u, DDS_TIME_AUTO.nanosec);
    // This limit is the 32-bit seconds value, far below DDS_TIME_MAX.sec, which is the largest
    // 64-bit number.
    EXPECT_EQ(0xFFFFFFFFLL, DDS_TIME_MAX_SEC_VALUE);
    EXPECT_EQ(0x7FFFFFFF, DDS_DURATION_INFINITE.sec);
    EXPECT_EQ(0x7FFFFFFFu, DDS_DURATION_INFINITE.nanosec);
    EXPECT_EQ(0x7FFFFFFF, DDS_DURATION_INFINITE_SEC);
    EXPECT_EQ(0x7FFFFFFFu, DDS_DURATION_INFINITE_NSEC);
    EXPECT_EQ(0, DDS_DURATION_ZERO.sec + DDS_DURATION_ZERO_SEC);
    EXPECT_EQ(0u, DDS_DURATION_ZERO.nanosec + DDS_DURATION_ZERO_NSEC);
    EXPECT_EQ(-1, DDS_DURATION_AUTO.sec);
    EXPECT_EQ(-1, DDS_DURATION_AUTO_SEC);
    EXPECT_EQ(0u, DDS_DURATION_AUTO.nanosec + DDS_DURATION_AUTO_NSEC);
    EXPECT_EQ(-1, DDS_DURATION_INVALID.sec);
    EXPECT_EQ(0xFFFFFFFFu, DDS_DURATION_INVALID.nanosec);
    EXPECT_EQ(0, DDS_SEQUENCE_NUMBER_ZERO.high);
    EXPECT_EQ(0x7FFFFFFF, DDS_SEQUENCE_NUMBER_MAX.high);
    EXPECT_EQ(0xFFFFFFFFu, DDS_SEQUENCE_NUMBER_MAX.low);
    EXPECT_EQ(-1, DDS_SEQUENCE_NUMBER_UNKNOWN.high);
    EXPECT_EQ(0xFFFFFFFFu, DDS_SEQUENCE_NUMBER_UNKNOWN.low);
    // The automatic and the unknown sequence number have the same value, so they can be told apart
    // only by where they are used.
    EXPECT_EQ(-1, DDS_AUTO_SEQUENCE_NUMBER.high);
    EXPECT_EQ(0xFFFFFFFFu, DDS_AUTO_SEQUENCE_NUMBER.low);
}

TEST(Time, ToNtp)
{
    struct Case {
        DDS_Time_t time;
        VOXNtpTime ntp;
    };
    // Fractions come out at or just below the exact value. For 999999999 ns, 0.999999999 * 2^32 is
    // about 4294967291.7 and gives 0xFFFFFFFB; half a second gives 0x7FFFFFFF, one below the exact
    // 0x80000000.
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{1, 500000000}, {1, 0x7FFFFFFF}},
        {{3, 999999999}, {3, 0xFFFFFFFB}},
        {{-1, 0xFFFFFFFF}, {-1, 0xFFFFFFFF}},  // invalid
        {{-1, 0}, {-1, 0xFFFFFFFF}},           // automatic
        {{-5, 3}, {-1, 0xFFFFFFFF}},           // any negative time
        {{kMax64, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},  // infinite
        {{kMax64, 0}, {kMax64, 0}},            // not infinite
        // Nanoseconds are not normalized: 10^9 gives the low 32 bits of the product.
        {{2, 1000000000}, {2, 0xFFFFFFFF}},
        {{2, 3000000000u}, {2, 0xFFFFFFFE}},
    };
    for (const Case &c : cases) {
        const VOXNtpTime ntp = toNtp(c.time);
        EXPECT_EQ(c.ntp.sec, ntp.sec) << c.time.sec << "." << c.time.nanosec;
        EXPECT_EQ(c.ntp.frac, ntp.frac) << c.time.sec << "." << c.time.nanosec;
    }
}

TEST(Time, FromNtp)
{
    struct Case {
        VOXNtpTime ntp;
        DDS_Time_t time;
    };
    // Fractions are rounded up, which undoes the rounding down of the other direction. 0xFFFFFFFB
    // is about 999999998.8 ns and gives 999999999, while 0xFFFFFFFC is about 999999999.07 ns,
    // reaches 10^9 and carries into the seconds. Negative seconds skip the scaling and keep the
    // fraction as it is, so {-1, 1} stays {-1, 1}. Seconds of 0xFFFFFFFF or kMax64 give the
    // infinite time.
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{0, 0x80000000}, {0, 500000001}},
        {{0, 0x89705F41}, {0, 536870912}},  // one of the two exact fractions
        {{7, 0xFFFFFFFF}, {8, 0}},          // rounding up carries into the seconds
        {{7, 0xFFFFFFFC}, {8, 0}},
        {{7, 0xFFFFFFFB}, {7, 999999999}},
        {{-1, 0xFFFFFFFF}, {-1, 0xFFFFFFFF}},
        {{-1, 0}, {-1, 0}},
        {{-1, 1}, {-1, 1}},
        {{-7, 0}, {-7, 0}},
        {{0xFFFFFFFF, 0}, {kMax64, 0xFFFFFFFF}},
        {{0xFFFFFFFF, 0xFFFFFFFF}, {kMax64, 0xFFFFFFFF}},
        {{kMax64, 0}, {kMax64, 0xFFFFFFFF}},
    };
    for (const Case &c : cases) {
        const DDS_Time_t t = fromNtp(c.ntp);
        EXPECT_EQ(c.time.sec, t.sec) << c.ntp.sec << "/" << c.ntp.frac;
        EXPECT_EQ(c.time.nanosec, t.nanosec) << c.ntp.sec << "/" << c.ntp.frac;
    }
    DDS_Time_t t{1, 1};
    // A missing NTP time reads as infinite.
    DDS_Time_from_ntp_time(&t, nullptr);
    EXPECT_EQ(kMax64, t.sec);
    EXPECT_EQ(0xFFFFFFFFu, t.nanosec);
}

// One fraction unit is about 0.23 ns, so rounding down on the way out and up on the way back
// returns the same nanosecond. For example, 500000000 becomes 0x7FFFFFFF, about 499999999.8 ns,
// which rounds up to 500000000.
TEST(Time, EveryNanosecondCountSurvivesTheRoundTrip)
{
    // The edges exhaustively, and the whole range with a prime stride (about 7.7 million counts).
    auto check = [](uint32_t nanosec, int64_t sec) {
        const DDS_Time_t back = fromNtp(toNtp(DDS_Time_t{sec, nanosec}));
        return back.sec == sec && back.nanosec == nanosec;
    };
    // Failures are counted and checked once, so a broken conversion does not print a message for
    // millions of values.
    int failures = 0;
    for (uint32_t n = 0; n < 100000; ++n) {
        failures += check(n, 0) ? 0 : 1;
        // 0xFFFFFFFE is the largest whole number of seconds below 0xFFFFFFFF, which would come
        // back as infinite.
        failures += check(999999999u - n, 0xFFFFFFFE) ? 0 : 1;
    }
    for (uint32_t n = 0; n < 1000000000u; n += 131) {
        failures += check(n, 12345) ? 0 : 1;
    }
    EXPECT_EQ(0, failures);
}

TEST(Time, Compare)
{
    const DDS_Time_t inf = DDS_TIME_INFINITE;
    // Has the same seconds as the infinite time, so the nanoseconds must decide the order.
    const DDS_Time_t almost{kMax64, 0};
    const DDS_Time_t one{1, 0};
    const DDS_Time_t oneAndABit{1, 1};
    const DDS_Time_t negative{-1, 5};
    EXPECT_EQ(0, DDS_Time_compare(&inf, &inf));
    EXPECT_EQ(1, DDS_Time_compare(&inf, &almost));
    EXPECT_EQ(-1, DDS_Time_compare(&almost, &inf));
    EXPECT_EQ(-1, DDS_Time_compare(&one, &oneAndABit));
    EXPECT_EQ(1, DDS_Time_compare(&oneAndABit, &one));
    EXPECT_EQ(0, DDS_Time_compare(&one, &one));
    // Seconds are compared as signed numbers; -1 read as unsigned would sort after 1.
    EXPECT_EQ(-1, DDS_Time_compare(&negative, &one));
}

TEST(Time, NanosecsAndMillisecsSaturate)
{
    struct Case {
        DDS_Time_t time;
        int64_t nanos;
        int64_t millis;
    };
    // The rows sit on both sides of the 64-bit limit 9223372036854775807. As nanoseconds,
    // 9223372036 s and 854775807 ns reach it exactly, and one more nanosecond is held there. In
    // milliseconds the same times are still far from the limit and lose their sub-millisecond
    // digits. Negative seconds combine with positive nanoseconds: -2 s + 0.5 s is -1500 ms.
    const Case cases[] = {
        {{0, 0}, 0, 0},
        {{1, 999999999}, 1999999999LL, 1999},
        {{9223372036LL, 854775807u}, kMax64, 9223372036854LL},
        {{9223372036LL, 854775808u}, kMax64, 9223372036854LL},
        {{9223372037LL, 0}, kMax64, 9223372037000LL},
        {{9223372036854775LL, 807000000u}, kMax64, kMax64},
        {{9223372036854775LL, 808000000u}, kMax64, kMax64},
        {{9223372036854776LL, 0}, kMax64, kMax64},
        {DDS_TIME_INFINITE, kMax64, kMax64},
        {{-2, 500000000}, -1500000000LL, -1500},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.nanos, DDS_Time_to_nanosecs(&c.time)) << c.time.sec << "." << c.time.nanosec;
        EXPECT_EQ(c.millis, DDS_Time_to_millisecs(&c.time)) << c.time.sec << "." << c.time.nanosec;
    }
}

TEST(Duration, ToNtp)
{
    struct Case {
        DDS_Duration_t duration;
        VOXNtpTime ntp;
    };
    // Durations are normalized first, unlike times: 2 s and 1500000000 ns become 3 s and half a
    // second. Either field holding 0x7FFFFFFF makes the whole duration infinite. The automatic
    // value has zero nanoseconds and passes through as {-1, 0}.
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{2, 1500000000}, {3, 0x7FFFFFFF}},                 // normalized
        {{5, 999999999}, {5, 0xFFFFFFFB}},
        {{0x7FFFFFFF, 0x7FFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},  // infinite
        {{0x7FFFFFFF, 5}, {0xFFFFFFFF, 0xFFFFFFFF}},        // infinite seconds
        {{3, 0x7FFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},        // infinite nanoseconds
        {{-1, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},       // invalid counts as infinite
        {{-1, 0}, {-1, 0}},                                 // automatic
        {{-3, 0}, {-3, 0}},
    };
    for (const Case &c : cases) {
        const VOXNtpTime ntp = durationToNtp(c.duration);
        EXPECT_EQ(c.ntp.sec, ntp.sec) << c.duration.sec << "." << c.duration.nanosec;
        EXPECT_EQ(c.ntp.frac, ntp.frac) << c.duration.sec << "." << c.duration.nanosec;
    }
}

TEST(Duration, FromNtp)
{
    struct Case {
        VOXNtpTime ntp;
        DDS_Duration_t duration;
    };
    // Seconds are 32 bits wide here, so 0x80000000 and above become infinite. At 0x7FFFFFFF the
    // carry from rounding up has nowhere to go: the seconds stay and the nanoseconds drop to 0.
    // Invalid survives in this direction, although converting it to NTP gives infinite.
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{3, 0x7FFFFFFF}, {3, 500000000}},
        {{0x80000000LL, 0}, {0x7FFFFFFF, 0x7FFFFFFF}},
        {{0xFFFFFFFF, 0xFFFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF}},
        {{0x7FFFFFFF, 0xFFFFFFFF}, {0x7FFFFFFF, 0}},  // the carry cannot pass the largest seconds
        {{6, 0xFFFFFFFF}, {7, 0}},
        {{-1, 0}, {-1, 0}},
        {{-1, 0xFFFFFFFF}, {-1, 0xFFFFFFFF}},
        {{-2, 0}, {-2, 0}},
    };
    for (const Case &c : cases) {
        const DDS_Duration_t d = durationFromNtp(c.ntp);
        EXPECT_EQ(c.duration.sec, d.sec) << c.ntp.sec << "/" << c.ntp.frac;
        EXPECT_EQ(c.duration.nanosec, d.nanosec) << c.ntp.sec << "/" << c.ntp.frac;
    }
    DDS_Duration_t d{1, 1};
    DDS_Duration_from_ntp_time(&d, nullptr);
    EXPECT_EQ(0x7FFFFFFF, d.sec);
    EXPECT_EQ(0x7FFFFFFFu, d.nanosec);
}

TEST(Duration, RoundTripOfFiniteDurations)
{
    // The last entry is the largest finite duration, since 0x7FFFFFFF seconds would mean infinite.
    const DDS_Duration_t cases[] = {{0, 0}, {0, 1}, {0, 999999999}, {1, 500000000}, {0x7FFFFFFE, 999999999}};
    for (const DDS_Duration_t &c : cases) {
        const DDS_Duration_t back = durationFromNtp(durationToNtp(c));
        EXPECT_EQ(c.sec, back.sec);
        EXPECT_EQ(c.nanosec, back.nanosec);
    }
}

TEST(Duration, CompareAndPositive)
{
    const DDS_Duration_t invalid = DDS_DURATION_INVALID;
    const DDS_Duration_t inf = DDS_DURATION_INFINITE;
    const DDS_Duration_t autoDuration = DDS_DURATION_AUTO;
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    const DDS_Duration_t oneNano{0, 1};
    const DDS_Duration_t big{0x7FFFFFFE, 999999999};
    // Invalid ranks as infinite in comparisons, and therefore counts as positive below as well.
    EXPECT_EQ(0, DDS_Duration_compare(&invalid, &inf));
    EXPECT_EQ(1, DDS_Duration_compare(&inf, &big));
    EXPECT_EQ(-1, DDS_Duration_compare(&big, &inf));
    EXPECT_EQ(-1, DDS_Duration_compare(&autoDuration, &zero));
    EXPECT_EQ(1, DDS_Duration_compare(&oneNano, &zero));
    EXPECT_TRUE(DDS_Duration_isPositive(&invalid));
    EXPECT_TRUE(DDS_Duration_isPositive(&inf));
    EXPECT_TRUE(DDS_Duration_isPositive(&oneNano));
    // Automatic has -1 seconds, so it sorts below zero and is not positive.
    EXPECT_FALSE(DDS_Duration_isPositive(&autoDuration));
    EXPECT_FALSE(DDS_Duration_isPositive(&zero));
}

}  // namespace
