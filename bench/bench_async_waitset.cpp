// Time from a guard condition's trigger to its handler starting on an asynchronous wait set's pool
// thread (one thread, and a pool of four), against a plain thread blocked in DDS_WaitSet_wait that
// wakes for the same trigger. Each iteration's time is that latency alone (manual time).
#include <atomic>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include "redevadi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how fast a raised guard condition gets a handler running on another thread. measureOnce
// clears done, raises the guard and spins; onTriggered, on a pool thread or the plain waiter,
// stores its clock reading, lowers the guard and sets done. Both benchmarks share these two
// functions and one Probe, so their figures differ by what wakes the thread.
struct Probe {
    DDS_GuardCondition *guard = nullptr;
    std::atomic<Clock::rep> woke {0};
    std::atomic<bool> done {false};
};

// The plain waiter calls this directly with a null condition, so the second parameter has to stay
// unused.
void onTriggered(void *data, DDS_Condition *)
{
    auto *probe = static_cast<Probe *>(data);
    probe->woke.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    // The guard goes down before done goes up. In the other order the next iteration could raise
    // the guard first and have that trigger wiped out by this late FALSE.
    DDS_GuardCondition_set_trigger_value(probe->guard, DDS_BOOLEAN_FALSE);
    // The release store pairs with the acquire load in measureOnce, which makes the relaxed write
    // to woke visible there.
    probe->done.store(true, std::memory_order_release);
}

// Triggers, waits for the handler and reports the latency; false when the handler never came.
bool measureOnce(benchmark::State &state, Probe &probe)
{
    // Cleared before the trigger, since clearing it afterwards could erase the handler's own store
    // and spin until the deadline.
    probe.done.store(false, std::memory_order_relaxed);
    const Clock::time_point start = Clock::now();
    DDS_GuardCondition_set_trigger_value(probe.guard, DDS_BOOLEAN_TRUE);
    const Clock::time_point deadline = start + std::chrono::seconds(5);
    while (!probe.done.load(std::memory_order_acquire)) {
        if (Clock::now() > deadline) {
            state.SkipWithError("handler did not run");
            return false;
        }
    }
    // woke holds raw ticks of the same steady clock: a start at 1000 and a wake at 8500 give 7500
    // ticks. The spinning thread's own delay in noticing done is not counted.
    const Clock::duration latency = Clock::duration(probe.woke.load(std::memory_order_relaxed)) - start.time_since_epoch();
    state.SetIterationTime(std::chrono::duration<double>(latency).count());
    return true;
}

void AsyncWaitSetTriggerToHandler(benchmark::State &state)
{
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = static_cast<DDS_UnsignedLong>(state.range(0));
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property);
    Probe probe;
    probe.guard = DDS_GuardCondition_new();
    const DDS_ConditionHandler handler = {&probe, onTriggered};
    DDS_Condition_set_handler(reinterpret_cast<DDS_Condition *>(probe.guard), &handler);
    DDS_AsyncWaitSet_attach_condition(aws, reinterpret_cast<DDS_Condition *>(probe.guard));
    DDS_AsyncWaitSet_start(aws);
    for (auto _ : state) {
        if (!measureOnce(state, probe)) {
            break;
        }
    }
    // The wait set goes first because its handler refers to the guard and to the probe on this
    // stack.
    DDS_AsyncWaitSet_delete(aws);
    DDS_GuardCondition_delete(probe.guard);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
}
BENCHMARK(AsyncWaitSetTriggerToHandler)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

void WaitSetTriggerToWakeup(benchmark::State &state)
{
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    Probe probe;
    probe.guard = DDS_GuardCondition_new();
    DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(probe.guard));
    std::atomic<bool> stop {false};
    std::thread waiter([&] {
        DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
        // The 100 ms limit lets the waiter look at stop again when no trigger comes, so the join
        // below ends.
        const DDS_Duration_t timeout = {0, 100000000};
        while (!stop.load()) {
            if (DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
                onTriggered(&probe, nullptr);
            }
        }
        DDS_ConditionSeq_finalize(&active);
    });
    for (auto _ : state) {
        if (!measureOnce(state, probe)) {
            break;
        }
    }
    stop.store(true);
    waiter.join();
    DDS_WaitSet_detach_condition(waitset, reinterpret_cast<DDS_Condition *>(probe.guard));
    DDS_WaitSet_delete(waitset);
    DDS_GuardCondition_delete(probe.guard);
}
BENCHMARK(WaitSetTriggerToWakeup)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
