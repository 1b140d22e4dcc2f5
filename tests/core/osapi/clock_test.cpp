// Clocks, NTP time conversions, process and host identity.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
