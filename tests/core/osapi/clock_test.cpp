// Clocks, NTP time conversions, process and host identity.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "osapi/osapi_clock.h"
#include "osapi/osapi_process.h"
#include "osapi/osapi_thread.h"
#include "private_network.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;

class ClockTest : public HeapCheckedTest {};

TEST_F(ClockTest, MonotonicClockNeverGoesBack)
{
    ASSERT_TRUE(VOXMonotonicClockUtility_isSupported());
    VOXClock *clock = VOXMonotonicClock_new();
    ASSERT_NE(nullptr, clock);
    VOXNtpTime previous{};
    ASSERT_TRUE(clock->getTime(clock, &previous));
    for (int i = 0; i < 1000; ++i) {
        VOXNtpTime now{};
        ASSERT_TRUE(clock->getTime(clock, &now));
        ASSERT_LE(VOXNtpTime_compare(&previous, &now), 0);
        previous = now;
    }
    const VOXNtpTime tenMs = {0, 42949673};
    VOXNtpTime before{};
    VOXNtpTime after{};
    clock->getTime(clock, &before);
    VOXOsapiThread_sleep(&tenMs);
    clock->getTime(clock, &after);
    const double elapsed = static_cast<double>(after.sec - before.sec) +
                           (static_cast<double>(after.frac) - static_cast<double>(before.frac)) / 4294967296.0;
    EXPECT_GE(elapsed, 0.009);
    EXPECT_FALSE(clock->getTime(clock, nullptr));
    VOXMonotonicClock_delete(clock);
}

TEST_F(ClockTest, SystemClockFollowsTheWallClock)
{
    VOXClock *clock = VOXSystemClock_new();
    ASSERT_NE(nullptr, clock);
    VOXNtpTime now{};
    ASSERT_TRUE(clock->getTime(clock, &now));
    const int64_t wall = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(std::llabs(now.sec - wall), 2);
    VOXSystemClock_delete(clock);

    VOXClock *fine = VOXHighResolutionClock_new();
    ASSERT_NE(nullptr, fine);
    VOXNtpTime a{};
    VOXNtpTime b{};
    ASSERT_TRUE(fine->getTime(fine, &a));
    ASSERT_TRUE(fine->getTime(fine, &b));
    EXPECT_LE(VOXNtpTime_compare(&a, &b), 0);
    VOXHighResolutionClock_delete(fine);
}

// The system clock is told apart from every other clock by its reading function alone.
TEST_F(ClockTest, OnlyTheSystemClockIsTheSystemClock)
{
    VOXClock *system = VOXSystemClock_new();
    VOXClock *monotonic = VOXMonotonicClock_new();
    VOXClock *fine = VOXHighResolutionClock_new();
    ASSERT_NE(nullptr, system);
    ASSERT_NE(nullptr, monotonic);
    ASSERT_NE(nullptr, fine);
    VOXClock own{[](VOXClock *, VOXNtpTime *out) -> VOXBoolean {
        *out = VOXNtpTime{42, 0};
        return VOX_TRUE;
    }};
    EXPECT_TRUE(vox::osapi::isSystemClock(system));
    EXPECT_FALSE(vox::osapi::isSystemClock(monotonic));
    EXPECT_FALSE(vox::osapi::isSystemClock(fine));
    EXPECT_FALSE(vox::osapi::isSystemClock(&own));
    EXPECT_FALSE(vox::osapi::isSystemClock(nullptr));
    VOXSystemClock_delete(system);
    VOXMonotonicClock_delete(monotonic);
    VOXHighResolutionClock_delete(fine);
}

int64_t nanosecondsOf(timespec t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// The wall clock derived from the steady clock lies within a few milliseconds of readings of the
// wall clock around it (a bound a loaded machine keeps), across refreshes; and the steady clock
// it is derived from is CLOCK_MONOTONIC, which is slewed as the wall clock is.
TEST_F(ClockTest, DerivedWallClockAgreesWithTheWallClock)
{
    constexpr int64_t kBound = 5000000;  // 5 ms
    for (int i = 0; i < 50; ++i) {
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_REALTIME, &before);
        const int64_t derived = vox::osapi::wallNanosecondsAt(std::chrono::steady_clock::now());
        clock_gettime(CLOCK_REALTIME, &after);
        ASSERT_GE(derived, nanosecondsOf(before) - kBound) << i;
        ASSERT_LE(derived, nanosecondsOf(after) + kBound) << i;

        clock_gettime(CLOCK_MONOTONIC, &before);
        const auto steady = std::chrono::steady_clock::now().time_since_epoch();
        clock_gettime(CLOCK_MONOTONIC, &after);
        ASSERT_LE(nanosecondsOf(before), std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count());
        ASSERT_GE(nanosecondsOf(after), std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count());
        if (i % 10 == 9) {
            const VOXNtpTime twoMs = {0, 8589935};
            VOXOsapiThread_sleep(&twoMs);  // past the refresh period
        }
    }
}

// The refresh logic, through readings the test makes up (the system clock cannot be stepped
// here): the offset is read again only once a steady reading is the refresh period past the
// last read, a step then shows, a difference within the reads' jitter keeps the kept offset, and
// a read the thread was preempted in is taken again.
struct MadeUpClocks {
    int64_t steady = 0;
    int64_t wall = 0;
    // How far the second steady read lies after the first, for the next reads (then 0).
    std::vector<int64_t> spreads;
    int reads = 0;
};
MadeUpClocks g_madeUp;

void readMadeUp(int64_t *steadyBefore, int64_t *wall, int64_t *steadyAfter)
{
    ++g_madeUp.reads;
    int64_t spread = 0;
    if (!g_madeUp.spreads.empty()) {
        spread = g_madeUp.spreads.front();
        g_madeUp.spreads.erase(g_madeUp.spreads.begin());
    }
    *steadyBefore = g_madeUp.steady;
    *wall = g_madeUp.wall + spread / 2;
    *steadyAfter = g_madeUp.steady + spread;
}

TEST(DerivedWallClock, RefreshesOncePerPeriodAndFollowsSteps)
{
    using vox::osapi::DerivedWallClock;
    constexpr int64_t kPeriod = DerivedWallClock::kRefreshPeriod;
    constexpr int64_t kBoot = 5000000000;              // the steady clock 5 s after boot
    constexpr int64_t kEpoch = 1700000000000000000;    // the wall clock then
    g_madeUp = MadeUpClocks{kBoot, kEpoch, {}, 0};
    DerivedWallClock clock(readMadeUp);

    // Steps of the made-up clocks, then one derivation: `advance` moves both clocks, `step` the
    // wall clock alone, `spreads` the reads' spreads; the derivation is asked for the steady time
    // `askedAt` behind the current one.
    struct Case {
        const char *what;
        int64_t advance;
        int64_t step;
        std::vector<int64_t> spreads;
        int64_t askedAt;
        int64_t expectedOffset;
        int expectedReads;
    };
    const Case cases[] = {
        {"first use reads", 0, 0, {}, 0, kEpoch - kBoot, 1},
        {"within the period: no read", kPeriod - 1, 0, {}, 0, kEpoch - kBoot, 0},
        {"a step within the period is not seen yet", 0, 7000000000, {}, 0, kEpoch - kBoot, 0},
        {"a period on: the step shows", 1, 0, {}, 0, kEpoch - kBoot + 7000000000, 1},
        {"a backward step shows the same way", kPeriod, -9000000000, {}, 0, kEpoch - kBoot - 2000000000, 1},
        {"jitter within the bound keeps the offset", kPeriod, DerivedWallClock::kJitter, {}, 0,
         kEpoch - kBoot - 2000000000, 1},
        {"a preempted read is taken again", kPeriod, -DerivedWallClock::kJitter + 3000,
         {DerivedWallClock::kReadingSpread + 1}, 0, kEpoch - kBoot - 2000000000 + 3000, 2},
        {"a reading just before the last read takes its offset", 0, 0, {}, -1, kEpoch - kBoot - 2000000000 + 3000, 0},
        {"a reading a period before it reads again", 0, 0, {}, -kPeriod - 1, kEpoch - kBoot - 2000000000 + 3000, 1},
    };
    for (const Case &c : cases) {
        g_madeUp.steady += c.advance;
        g_madeUp.wall += c.advance + c.step;
        g_madeUp.spreads = c.spreads;
        g_madeUp.reads = 0;
        const int64_t steady = g_madeUp.steady + c.askedAt;
        EXPECT_EQ(steady + c.expectedOffset, clock.wallAt(steady)) << c.what;
        EXPECT_EQ(c.expectedReads, g_madeUp.reads) << c.what;
    }
}

TEST(NtpTime, NanosecondsRoundTripExactly)
{
    const uint32_t samples[] = {0, 1, 2, 232, 233, 499999999, 500000000, 999999998, 999999999};
    for (uint32_t ns : samples) {
        EXPECT_EQ(ns, VOXNtpTime_nanosecFromFraction(VOXNtpTime_fractionFromNanosec(ns))) << ns;
    }
    for (uint32_t ns = 0; ns < 1000000000u; ns += 999983) {
        ASSERT_EQ(ns, VOXNtpTime_nanosecFromFraction(VOXNtpTime_fractionFromNanosec(ns))) << ns;
    }
    EXPECT_EQ(0x80000000u, VOXNtpTime_fractionFromNanosec(500000000));
    EXPECT_EQ(500000000u, VOXNtpTime_nanosecFromFraction(0x80000000u));
    EXPECT_EQ(0xFFFFFFFFu, VOXNtpTime_fractionFromNanosec(1000000000u));  // saturates

    VOXNtpTime t{};
    VOXNtpTime_packFromNanosec(&t, 3, 2500000000u);  // 2.5 s of nanoseconds carry
    EXPECT_EQ(5, t.sec);
    EXPECT_EQ(0x80000000u, t.frac);
    int64_t sec = 0;
    uint32_t ns = 0;
    VOXNtpTime_unpackToNanosec(&t, &sec, &ns);
    EXPECT_EQ(5, sec);
    EXPECT_EQ(500000000u, ns);
}

TEST(ProcessAndHost, IdsAreStableAndNamed)
{
    EXPECT_EQ(static_cast<uint32_t>(getpid()), VOXOsapiProcess_getId());
    VOXOsapiProcess_resetId();
    EXPECT_EQ(static_cast<uint32_t>(getpid()), VOXOsapiProcess_getId());
    const uint32_t host = VOXOsapiHost_getId();
    EXPECT_NE(0u, host);
    EXPECT_EQ(host, VOXOsapiHost_getId());

    char name[1024];
    ASSERT_EQ(0, VOXOsapiHost_getHostName(name, sizeof(name)));
    char expected[256] = {};
    gethostname(expected, sizeof(expected) - 1);
    EXPECT_STREQ(expected, name);
    char tiny[3];
    ASSERT_EQ(0, VOXOsapiHost_getHostName(tiny, sizeof(tiny)));
    EXPECT_LE(std::strlen(tiny), 2u);
    EXPECT_EQ(-1, VOXOsapiHost_getHostName(nullptr, 10));
}

// The hardware address comes from the first interface that has one, in the EUI-64 form; with only
// loopback there is none, and the host id stands in.
TEST(ProcessAndHost, HardwareAddressFromTheFirstInterfaceOrTheHostId)
{
    EXPECT_EQ(-1, VOXOsapiHost_getHWAddress(nullptr));
    std::array<uint8_t, 8> alone {};
    std::array<uint8_t, 8> withInterface {};
    int aloneResult = 0;
    int withInterfaceResult = -1;
    const bool entered = testsupport::runInPrivateNetwork([&] {
        aloneResult = VOXOsapiHost_getHWAddress(alone.data());
        // A pair of virtual interfaces, both given one address: whichever comes first has it.
        if (std::system("ip link add hw0 type veth peer name hw1 && ip link set hw0 address 02:11:22:33:44:55 && "
                        "ip link set hw1 address 02:11:22:33:44:55 && ip link set hw0 up && ip link set hw1 up") == 0) {
            withInterfaceResult = VOXOsapiHost_getHWAddress(withInterface.data());
        }
    });
    if (!entered) {
        GTEST_SKIP() << "network namespaces are not available";
    }
    const uint32_t host = VOXOsapiHost_getId();
    EXPECT_EQ(-1, aloneResult);
    EXPECT_EQ((std::array<uint8_t, 8> {static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                                       static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host), 0, 0, 0, 0}),
              alone);
    ASSERT_EQ(0, withInterfaceResult) << "no dummy interface could be made";
    EXPECT_EQ((std::array<uint8_t, 8> {0x02, 0x11, 0x22, 0xFF, 0xFE, 0x33, 0x44, 0x55}), withInterface);
}

}  // namespace
