// Interface changes reported by the monitor. The test adds and removes addresses in the network
// namespace it runs in (every test of this program runs in one of its own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "netio/netio_interface_monitor.h"
#include "netio/netio_locator.h"
#include "test_support.h"

using namespace vox::netio;

namespace {

struct Seen {
    std::mutex mutex;
    std::vector<InterfaceChange> changes;
    bool has(int kind, const char *text)
    {
        Address wanted{};
        bool v6 = false;
        if (!parseAddress(text, &wanted, &v6)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &c : changes) {
            if (c.kind == kind && c.address == wanted && c.v6 == v6) {
                return true;
            }
        }
        return false;
    }
};

bool run(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(InterfaceMonitor, ReportsAddressesAddedAndRemoved)
{
    Seen seen;
    auto monitor = InterfaceMonitor::create([&](const InterfaceChange &change) {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.changes.push_back(change);
    });
    ASSERT_NE(nullptr, monitor);
    if (!run("ip link set lo up") || !run("ip addr add 10.77.0.1/32 dev lo")) {
        GTEST_SKIP() << "addresses cannot be changed here";
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return seen.has(InterfaceChange::kAddressAdded, "10.77.0.1"); }));
    ASSERT_TRUE(run("ip addr del 10.77.0.1/32 dev lo"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return seen.has(InterfaceChange::kAddressRemoved, "10.77.0.1"); }));
    if (run("ip addr add fd00::77/128 dev lo nodad")) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return seen.has(InterfaceChange::kAddressAdded, "fd00::77"); }));
        run("ip addr del fd00::77/128 dev lo");
    }
    monitor.reset();  // stops its thread; no callback after this
    const std::size_t count = seen.changes.size();
    const bool added = run("ip addr add 10.77.0.2/32 dev lo");
    EXPECT_EQ(count, seen.changes.size());
    // The address goes again: a later test in this namespace would otherwise see a second
    // address on the loopback interface (participants announce one locator per address).
    if (added) {
        run("ip addr del 10.77.0.2/32 dev lo");
    }
}
