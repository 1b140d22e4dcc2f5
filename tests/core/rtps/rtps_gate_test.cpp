// The call gate of an endpoint's listener calls: nested calls on one thread, left in and out of
// order, deeper than the thread's first few, and a close from inside calls of its own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "rtps/rtps_gate.h"

namespace {

using vox::rtps::CallGate;

// A close from the thread that is inside its own gate (an endpoint deleted from its own
// listener) waits for no call of its own, however deep the nesting and whatever the order the
// other gates were left in; had a left gate stayed on the thread's list, or one been dropped, the
// close would wait for ever or not count its own calls.
TEST(CallGate, NestedCallsAreCountedAndLeftInAnyOrder)
{
    std::array<CallGate, 12> gates;
    for (auto &gate : gates) {
        ASSERT_TRUE(gate.enter());
    }
    ASSERT_TRUE(gates[3].enter());  // the same gate twice, once deep in
    // Left out of order: one in the inline part, one past it, then the innermost.
    gates[1].leave();
    gates[9].leave();
    gates[11].leave();
    // Closing waits for calls of other threads only: the thread's own two on gate 3 are its own.
    gates[3].close();
    EXPECT_TRUE(gates[3].closed());
    EXPECT_FALSE(gates[3].enter());
    gates[3].leave();
    gates[3].leave();
    for (std::size_t i : {0, 2, 4, 5, 6, 7, 8, 10}) {
        gates[i].leave();
    }
    // Every gate is left: closing each waits for nothing and none is counted as the thread's own.
    for (std::size_t i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
        gates[i].close();
        EXPECT_FALSE(gates[i].enter());
    }
}

// A close from another thread waits for a call in progress and returns once it left.
TEST(CallGate, CloseWaitsForAnotherThreadsCall)
{
    CallGate gate;
    std::atomic<bool> inside{false};
    std::atomic<bool> closed{false};
    std::thread caller([&] {
        ASSERT_TRUE(gate.enter());
        inside = true;
        for (int i = 0; i < 2000 && !gate.closed(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(closed.load());
        gate.leave();
    });
    for (int i = 0; i < 2000 && !inside; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gate.close();
    closed = true;
    caller.join();
    EXPECT_FALSE(gate.enter());
}

}  // namespace
