// The call gate of an endpoint's listener calls: nested calls on one thread, left in and out of
// order, a close from inside calls of its own, and the locked calls of a caller that holds its
// owner's delivery lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "rtps/rtps_gate.h"

namespace {

using vox::rtps::CallGate;

// A close from the thread that is inside its own gate (an endpoint deleted from its own
// listener) waits for no call of its own, however deep the nesting and whatever the order the
// other passes ended in; had an ended pass stayed on the thread's chain, or one been dropped, the
// close would wait for ever or not count its own calls.
TEST(CallGate, NestedCallsAreCountedAndLeftInAnyOrder)
{
    std::array<CallGate, 12> gates;
    std::array<std::optional<CallGate::Pass>, 12> passes;
    for (std::size_t i = 0; i < gates.size(); ++i) {
        ASSERT_TRUE(passes[i].emplace(gates[i]).open());
    }
    std::optional<CallGate::Pass> again(std::in_place, gates[3]);  // the same gate twice, once deep in
    ASSERT_TRUE(again->open());
    // Ended out of order: two from the middle of the chain, then the newest of the first twelve.
    passes[1].reset();
    passes[9].reset();
    passes[11].reset();
    // Closing waits for calls of other threads only: the thread's own two on gate 3 are its own.
    gates[3].close();
    EXPECT_TRUE(gates[3].closed());
    EXPECT_FALSE(CallGate::Pass(gates[3]).open());
    passes[3].reset();
    again.reset();
    for (std::size_t i : {0, 2, 4, 5, 6, 7, 8, 10}) {
        passes[i].reset();
    }
    // Every pass ended: closing each gate waits for nothing and none is counted as the thread's own.
    for (std::size_t i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
        gates[i].close();
        EXPECT_FALSE(CallGate::Pass(gates[i]).open());
    }
}

// A close from another thread waits for a call in progress and returns once it left.
TEST(CallGate, CloseWaitsForAnotherThreadsCall)
{
    CallGate gate;
    std::atomic<bool> inside{false};
    std::atomic<bool> closed{false};
    std::thread caller([&] {
        CallGate::Pass pass(gate);  // leaves when the thread's function returns
        ASSERT_TRUE(pass.open());
        inside = true;
        for (int i = 0; i < 2000 && !gate.closed(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(closed.load());
    });
    for (int i = 0; i < 2000 && !inside; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gate.close();
    closed = true;
    caller.join();
    EXPECT_FALSE(CallGate::Pass(gate).open());
}

// Locked calls (decided under the owner's state lock): a close on another thread waits for the
// one in progress and returns once it ended; one that would begin under the state lock after the
// close is refused; a close from the thread inside its own locked call waits for nothing (it
// would wait for itself for ever), and neither does one after the call ended.
TEST(CallGate, LockedCallsAreWaitedForUnlessTheyAreTheClosersOwn)
{
    int threadMark = 0;
    int otherMark = 0;
    {
        CallGate gate;
        std::mutex state;
        std::atomic<bool> inside{false};
        std::atomic<bool> closed{false};
        std::thread caller([&] {
            {
                std::lock_guard<std::mutex> lock(state);
                ASSERT_TRUE(gate.beginLockedCall(&otherMark));
            }
            inside = true;
            for (int i = 0; i < 2000 && !gate.closed(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Closing, but not closed: the close waits for this call.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(closed.load());
            gate.endLockedCall();
        });
        for (int i = 0; i < 2000 && !inside; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        gate.close(state, &threadMark);
        closed = true;
        caller.join();
        std::lock_guard<std::mutex> lock(state);
        EXPECT_FALSE(gate.beginLockedCall(&otherMark));
        EXPECT_FALSE(CallGate::Pass(gate).open());
    }
    {
        // Closed from inside its own locked call, with a pass of its own too.
        CallGate gate;
        std::mutex state;
        {
            std::lock_guard<std::mutex> lock(state);
            ASSERT_TRUE(gate.beginLockedCall(&threadMark));
        }
        {
            CallGate::Pass pass(gate);
            ASSERT_TRUE(pass.open());
            gate.close(state, &threadMark);
            EXPECT_TRUE(gate.closed());
        }
        gate.endLockedCall();
    }
    {
        // A locked call that ended leaves no mark behind.
        CallGate gate;
        std::mutex state;
        {
            std::lock_guard<std::mutex> lock(state);
            ASSERT_TRUE(gate.beginLockedCall(&otherMark));
        }
        gate.endLockedCall();
        gate.close(state, &threadMark);
        std::lock_guard<std::mutex> lock(state);
        EXPECT_FALSE(gate.beginLockedCall(&otherMark));
    }
}

}  // namespace
