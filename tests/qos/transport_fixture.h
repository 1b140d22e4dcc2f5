// A transport configurator for the locator tests: UDPv4 on two interfaces (multicast capable) and
// shared memory (no multicast).
#ifndef redevadi_tests_transport_fixture_h
#define redevadi_tests_transport_fixture_h

#include <cstdint>
#include <string>

#include "dave/common/dave_types.h"
#include "common/dds_log.h"
#include "dave/transport/dave_netio_configurator.h"
#include "netio/netio_locator.h"
#include "test_support.h"

namespace transporttest {

// Gives each test a fresh configurator with a UDPv4 and a shared-memory transport registered under
// their builtin aliases. SetUp saves the process-wide log mask before adding warnings to it, and
// TearDown puts it back, so one test's logging does not leak into the next. A derived class that
// overrides either method must call this one too, or it loses the configurator or leaves it and
// the mask behind.
class TransportFixture : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        savedMask_ = DDSLog_g_instrumentationMask;
        DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
        configurator_ = VOXNetioConfigurator_new();
        ASSERT_NE(configurator_, nullptr);
        // Static storage keeps the table valid after SetUp returns. The IPv4 address sits in the
        // last four of the sixteen bytes, and the count in the description must match the number
        // of rows.
        static const uint8_t v4[2][16] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1},
                                          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 7}};
        VOXNetioTransportDescription udpv4 {VOX_NETIO_CLASSID_UDPv4, 32, {0}, v4, 2, 1};
        ASSERT_TRUE(VOXNetioConfigurator_registerTransport(configurator_, &udpv4, "builtin.udpv4", nullptr));
        static const uint8_t shm[1][16] = {{0x5a, 0x5a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
        VOXNetioTransportDescription shmem {VOX_NETIO_CLASSID_SHMEM, 0, {0x5a, 0x5a}, shm, 1, 0};
        ASSERT_TRUE(VOXNetioConfigurator_registerTransport(configurator_, &shmem, "builtin.shmem", nullptr));
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, so the configurator is gone before the base
        // class finishes.
        VOXNetioConfigurator_delete(configurator_, nullptr);
        DDSLog_g_instrumentationMask = savedMask_;
        HeapCheckedTest::TearDown();
    }

    static std::string text(const DAVELocator &locator)
    {
        vox::netio::Locator l;
        l.kind = locator.kind;
        l.port = locator.port;
        for (int i = 0; i < 16; ++i) {
            l.address[static_cast<std::size_t>(i)] = locator.address[i];
        }
        return vox::netio::locatorToString(l);
    }

    // Installs "wide.many", a UDPv4-class transport on 20 interfaces: more than a list holds.
    void addWideTransport()
    {
        static uint8_t wideAddresses[20][16] = {};
        for (int i = 0; i < 20; ++i) {
            wideAddresses[i][12] = 127;
            // The last byte runs from 10 to 29, which makes all twenty addresses distinct.
            wideAddresses[i][15] = static_cast<uint8_t>(10 + i);
        }
        VOXNetioTransportDescription wide {VOX_NETIO_CLASSID_UDPv4, 32, {0}, wideAddresses, 20, 1};
        EXPECT_TRUE(VOXNetioConfigurator_registerTransport(configurator_, &wide, "wide.many", nullptr));
    }

    VOXNetioConfigurator *configurator_ = nullptr;

private:
    uint32_t savedMask_ = 0;
};

}  // namespace transporttest

#endif
