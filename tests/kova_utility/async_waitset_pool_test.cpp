// The asynchronous wait set with its threads: dispatch in single-thread and pool mode, requests
// queued while handlers run, suspension, the thread callbacks, handlers that misuse their own
// wait set, failing thread creation, levels between wait sets, and a stress of attach, detach and
// triggers from several threads.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "async_waitset_fixture.h"
#include "kova_utility/dds_c_async_waitset_impl.h"
#include "redevadi.h"
#include "test_support.h"
#include "zizo/zizo_raii.hpp"

namespace {

using namespace awstest;
using testsupport::holdsFor;
using testsupport::waitUntil;

// A guard condition whose handler resets it, counts the call and runs an optional body.
struct Handled {
    // Owned here, so the condition is deleted with this object. A condition that is still attached
    // refuses deletion (the misuse test gets DDS_RETCODE_ERROR for it), so each test deletes its
    // wait set, or detaches the condition, before the Handled goes out of scope.
    Guard guard {DDS_GuardCondition_new()};
    DDS_AsyncWaitSet *aws = nullptr;
    // Counts finished runs, not started ones: the handler raises it as its very last step. While a
    // body blocks, `entered` is already true but this number has not moved.
    std::atomic<int> calls {0};
    std::atomic<int> wrongCondition {0};
    std::atomic<unsigned long long> lastThread {0};
    // A plain function pointer, so a body can be a lambda without captures only. Bodies that need
    // more than the Handled itself reach it through static variables or through `aws`. It is not
    // atomic: set it while the handler cannot be running.
    void (*body)(Handled *) = nullptr;
    // Handshake with blockUntilReleased: the handler raises `entered`, then waits for the test to
    // raise `release`. Neither flag is lowered by the handler, so a second blocking run would pass
    // straight through unless the test sets `release` back to false first.
    std::atomic<bool> release {false};
    std::atomic<bool> entered {false};

    DDS_Condition *condition() { return asCondition(guard.get()); }
    void install()
    {
        // The handler data is this object's own address, so the object must stay where it is, and
        // alive, for as long as the condition can be dispatched. The lambda captures nothing,
        // which lets it convert to the C callback type.
        const DDS_ConditionHandler handler = {this, [](void *data, DDS_Condition *condition) {
                                                  auto *self = static_cast<Handled *>(data);
                                                  if (condition != self->condition()) {
                                                      self->wrongCondition.fetch_add(1);
                                                  }
                                                  // A guard condition stays true until somebody resets
                                                  // it, so without this line it would be dispatched
                                                  // again and again. Resetting before the body, not
                                                  // after it, also keeps a trigger that arrives while
                                                  // the body runs: a later reset would wipe it out.
                                                  DDS_GuardCondition_set_trigger_value(self->guard.get(),
                                                                                       DDS_BOOLEAN_FALSE);
                                                  // Stored before the body runs, so a test that has
                                                  // seen `entered` can read the thread of a handler
                                                  // that is still blocked.
                                                  self->lastThread.store(VOXOsapiThread_getCurrentThreadID());
                                                  if (self->body != nullptr) {
                                                      self->body(self);
                                                  }
                                                  // Last on purpose: a test that sees the new count
                                                  // also sees everything the body did, such as the
                                                  // entries pushed to the order list.
                                                  self->calls.fetch_add(1);
                                              }};
        ASSERT_EQ(DDS_Condition_set_handler(condition(), &handler), DDS_RETCODE_OK);
    }
    void trigger() { ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK); }
};

// Tokens lent and not given back, read inside the area that guards the count.
DDS_Long loanedTokens(DDS_AsyncWaitSet *aws)
{
    // The area is entered with the calling thread's own worker and left by the guard's destructor,
    // which runs after the return value has been read. The count is therefore taken whole, but it
    // may change as soon as the function has returned, so callers poll it.
    vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(aws), aws->critical_section_ea);
    return aws->loaned_token_count;
}

// Threads of this process whose name begins with `prefix` right now.
std::size_t threadCount(const std::string &prefix)
{
    std::size_t count = 0;
    // Linux keeps one directory per live thread here, and its `comm` file holds the thread name
    // cut to 15 characters. A longer prefix would never match. A thread that ends between the
    // listing and the read gives an empty name and is not counted.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Searching backwards from position 0 can match only at the very start of the name:
        // "stressAW" is found at 0 in a name that begins with it, while the same letters further
        // in give npos and add nothing.
        count += name.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

// Listener data for the detach callback. The counter is atomic so that the total holds whichever
// thread the callback runs on.
struct AttachLog {
    std::atomic<int> detached {0};
};

// Runs `body` on a thread and waits for it a bounded time; a body that never returns (a deadlock)
// ends the program with a message rather than hanging the run.
template <typename Body>
bool finishesInTime(Body body)
{
    // The runner thread refers to this flag and to `body` by reference. Both outlive it, because
    // the function returns only after the join and the other way out ends the whole process.
    std::atomic<bool> finished {false};
    std::thread runner([&] {
        body();
        finished.store(true);
    });
    if (!waitUntil([&] { return finished.load(); }, 20s)) {
        std::fprintf(stderr, "deadlock: the operation did not return\n");
        // There is no orderly way out here: joining would hang on the stuck thread, and destroying
        // a joinable std::thread calls std::terminate. _Exit ends the process without running
        // destructors or exit handlers, which could block on the same deadlock.
        std::_Exit(1);
    }
    runner.join();
    // True is the only value that comes back, since a timeout does not return at all. Callers may
    // therefore ignore the result.
    return true;
}

// Blocks until the test releases it (bounded, so a fault cannot hang the run).
void blockUntilReleased(Handled *self)
{
    // Raised before the wait, so once a test sees it, the handler is known to occupy a pool
    // thread.
    self->entered.store(true);
    // The result is dropped: after 20 seconds the handler simply goes on, and the assertions of
    // the test show the fault.
    waitUntil([self] { return self->release.load(); }, 20s);
}

// One thread, so order can be checked exactly. The test goes through start, suspend, resume, a
// stop while suspended and a second start, and follows the call counts: `a` must reach 1, 2 and 3
// at known points, and `c`, attached during the suspension, must reach 1 after the resume.
TEST_F(AsyncWaitSetTest, SingleThreadDispatchesInAttachOrderAndSuspends)
{
    Property property;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Handled a;
    Handled b;
    a.install();
    b.install();
    // Static because the bodies below cannot capture locals. A static vector keeps its content
    // between runs in the same process, hence the clear before use.
    static std::mutex orderMutex;
    static std::vector<int> order;
    order.clear();
    a.body = [](Handled *) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(1);
    };
    b.body = [](Handled *) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(2);
    };
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, a.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, b.condition()), DDS_RETCODE_OK);
    // Both triggered before the thread starts: one wake-up runs them in attach order.
    b.trigger();
    // Triggered in the reverse of the attach order, so the expected {1, 2} cannot be explained by
    // the order of the triggers.
    a.trigger();
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_AsyncWaitSet_is_started(aws));
    // Both counts are raised after the bodies have returned, so both entries are in the list when
    // it is compared.
    ASSERT_TRUE(waitUntil([&] { return a.calls.load() == 1 && b.calls.load() == 1; }));
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_EQ(order, (std::vector<int> {1, 2}));
    }
    EXPECT_NE(a.lastThread.load(), VOXOsapiThread_getCurrentThreadID());

    // Suspended: triggers wait for the resume; requests still run meanwhile.
    ASSERT_EQ(DDS_AsyncWaitSet_suspend_with_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT),
              DDS_RETCODE_OK);
    a.trigger();
    Handled c;
    c.install();
    // This form of attach returns once the request has been carried out, so getting OK here
    // already shows that requests are served during the suspension.
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, c.condition()), DDS_RETCODE_OK);
    c.trigger();
    // Checks that something does not happen, so it has to watch for a while: 50 ms in which `a`
    // stays at the one call from before and `c` at none.
    EXPECT_TRUE(holdsFor([&] { return a.calls.load() == 1 && c.calls.load() == 0; }, 50ms));
    ASSERT_EQ(DDS_AsyncWaitSet_resume_with_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT),
              DDS_RETCODE_OK);
    // Neither trigger was lost: a guard condition holds its value until a handler resets it, so
    // the resume finds both still true.
    ASSERT_TRUE(waitUntil([&] { return a.calls.load() == 2 && c.calls.load() == 1; }));

    // Stopping a suspended wait set resumes it: a new start dispatches at once.
    ASSERT_EQ(DDS_AsyncWaitSet_suspend_with_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_AsyncWaitSet_is_started(aws));
    EXPECT_EQ(aws->state.load(), 1);
    // Set while no thread is running. The value stays true until the new start, which must then
    // bring `a` from 2 calls to 3 without any further trigger.
    a.trigger();
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return a.calls.load() == 3; }));
    EXPECT_EQ(a.wrongCondition.load() + b.wrongCondition.load() + c.wrongCondition.load(), 0);
    // The wait set is deleted while the conditions are still attached, and this must come before
    // the Handled objects are destroyed at the end of the scope.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// Four threads against three blocking handlers. The first part shows that blocked handlers do not
// stop the dispatch of other conditions, the second that a request, unlike a trigger, has to wait
// for those handlers.
TEST_F(AsyncWaitSetTest, PoolRunsHandlersOfDifferentConditionsInParallel)
{
    Property property(4);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Handled slow[3];
    for (Handled &h : slow) {
        h.install();
        h.body = blockUntilReleased;
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    }
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    slow[0].trigger();
    slow[1].trigger();
    ASSERT_TRUE(waitUntil([&] { return slow[0].entered.load() && slow[1].entered.load(); }));
    // A third one is still dispatched while two handlers block.
    slow[2].trigger();
    // `entered` is raised after lastThread has been stored, so the three thread ids read below are
    // final although all three handlers are still blocked.
    ASSERT_TRUE(waitUntil([&] { return slow[2].entered.load(); }));
    std::set<unsigned long long> threads;
    for (Handled &h : slow) {
        threads.insert(h.lastThread.load());
    }
    // Three handlers blocked at the same time must sit on three different threads; a smaller set
    // would mean that one of them had already returned.
    EXPECT_EQ(threads.size(), 3u);

    // A request queued while handlers block runs once they have returned.
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(aws);
    ASSERT_NE(token, nullptr);
    Handled late;
    late.install();
    // With a token of its own the attach only queues the request and returns. The OK means
    // accepted, not attached; completion is learnt from the waits on the token below.
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, late.condition(), token), DDS_RETCODE_OK);
    // 30 ms becomes {0, 30000000}: 30 / 1000 gives 0 seconds, and the remainder 30 is multiplied
    // by 1000000 to give nanoseconds.
    const DDS_Duration_t shortWait = durationOf(30ms);
    // Only three of the four threads are held, and still the request must not run: what delays it
    // is the blocked handlers, not the lack of a free thread. The timed-out wait leaves the token
    // usable for the second wait.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &shortWait), DDS_RETCODE_TIMEOUT);
    for (Handled &h : slow) {
        h.release.store(true);
    }
    const DDS_Duration_t forever = DDS_DURATION_INFINITE;
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &forever), DDS_RETCODE_OK);
    late.trigger();
    ASSERT_TRUE(waitUntil([&] { return late.calls.load() == 1; }));
    // The token is given back to the wait set that made it before that wait set is deleted; the
    // other tests keep the same order.
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// State shared by overlapping runs of unlockAndRetrigger. `running` is the number of runs in
// progress, `mostAtOnce` its highest value so far, and `secondSeen` tells the first run that
// another one has begun.
struct Reentry {
    DDS_AsyncWaitSet *aws = nullptr;
    DDS_GuardCondition *guard = nullptr;
    std::atomic<int> running {0};
    std::atomic<int> calls {0};
    std::atomic<int> mostAtOnce {0};
    std::atomic<bool> secondSeen {false};
};

// Runs in two roles. The first call unlocks its condition, triggers it again and holds on until a
// second call appears; each later call just raises the flag and leaves. The overlap is thus forced
// and does not depend on timing.
void unlockAndRetrigger(void *data, DDS_Condition *condition)
{
    auto *r = static_cast<Reentry *>(data);
    // fetch_add returns the value from before, so 1 is added to include this run: the first run
    // gets 1, and a second one that starts meanwhile gets 2.
    const int now = r->running.fetch_add(1) + 1;
    int most = r->mostAtOnce.load();
    // Raises the maximum without a lock. A failed exchange reloads `most`, and the loop ends once
    // another thread has stored a value at least as high. Here the first run moves it from 0 to 1,
    // the second from 1 to 2, and the third, alone again with 1, leaves it at 2.
    while (now > most && !r->mostAtOnce.compare_exchange_weak(most, now)) {
    }
    // Must come before the unlock and the new trigger: done later, it could erase the trigger
    // meant for the second thread.
    DDS_GuardCondition_set_trigger_value(r->guard, DDS_BOOLEAN_FALSE);
    // Unlike in Handled, the call is counted at entry, because the number decides which role this
    // run takes. The test therefore also waits for `running` to return to 0 before it takes a call
    // as finished.
    if (r->calls.fetch_add(1) == 0) {
        // The first call lets its condition go and triggers it again: another pool thread takes
        // it while this handler still runs.
        EXPECT_EQ(DDS_AsyncWaitSet_unlock_condition(r->aws, condition), DDS_RETCODE_OK);
        DDS_GuardCondition_set_trigger_value(r->guard, DDS_BOOLEAN_TRUE);
        waitUntil([r] { return r->secondSeen.load(); }, 20s);
    } else {
        // Stays set from now on, so a third call takes this branch too and has nobody to wait for.
        r->secondSeen.store(true);
    }
    r->running.fetch_sub(1);
}

TEST_F(AsyncWaitSetTest, UnlockedConditionIsDispatchedAgainWhileItsHandlerRuns)
{
    Property property(3);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Guard guard(DDS_GuardCondition_new());
    Reentry r;
    r.aws = aws;
    r.guard = guard.get();
    const DDS_ConditionHandler handler = {&r, unlockAndRetrigger};
    ASSERT_EQ(DDS_Condition_set_handler(asCondition(guard.get()), &handler), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // The second condition matters: the count reaches 2 while both runs are still active, and the
    // maximum is only worth reading after they have ended.
    ASSERT_TRUE(waitUntil([&] { return r.calls.load() == 2 && r.running.load() == 0; }));
    EXPECT_EQ(r.mostAtOnce.load(), 2);
    // Without an unlock a condition runs on one thread at a time; it still dispatches afterwards.
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return r.calls.load() == 3 && r.running.load() == 0; }));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// Each attach below waits for its request to be executed. If the wake-up options applied to
// requests, the call would be held for up to an hour, and the 20 second limit of finishesInTime
// turns that into a reported deadlock.
TEST_F(AsyncWaitSetTest, RequestsWakeThePoolAtOnceWhateverTheApplicationsWakeUpOptions)
{
    // The application's options gather 1000 events or wait a long time before a wake-up; requests
    // must not wait for either.
    Property property(2);
    property.value.waitset_property.max_event_count = 1000;
    property.value.waitset_property.max_event_delay = DDS_Duration_t {3600, 0};
    AttachLog counts;
    // Empty braces leave the callbacks that are not set here null, so detaching is the only event
    // reported.
    DDS_AsyncWaitSetListener listener = {};
    listener.listener_data = &counts;
    listener.on_condition_detached = [](void *data, DDS_Condition *) {
        static_cast<AttachLog *>(data)->detached.fetch_add(1);
    };
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_listener(&property.value, &listener);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    Handled a;
    Handled b;
    a.install();
    b.install();
    finishesInTime([&] {
        EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, a.condition()), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, b.condition()), DDS_RETCODE_OK);
    });
    // Once no request is pending the application's options are back.
    DDS_WaitSetProperty_t current = DDS_WaitSetProperty_t_INITIALIZER;
    ASSERT_EQ(DDS_WaitSet_get_property(DDS_AsyncWaitSet_get_waitsetI(aws), &current), DDS_RETCODE_OK);
    // Were the options for requests left in place, the application's own triggers would from then
    // on be gathered by the wrong rule.
    EXPECT_EQ(current.max_event_count, 1000);
    // Deleting a started wait set stops it and detaches every condition, with the callback.
    finishesInTime([&] { EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK); });
    // Exactly one callback each for `a` and `b`, which were never detached by hand.
    EXPECT_EQ(counts.detached.load(), 2);
}

// Sets up two waiters on one token in a known order. A blocked handler keeps the request pending,
// so the first waiter stays inside its wait for as long as the test needs it there.
TEST_F(AsyncWaitSetTest, OneThreadAtATimeWaitsOnAToken)
{
    Property property(2);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Handled blocking;
    blocking.install();
    blocking.body = blockUntilReleased;
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, blocking.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    blocking.trigger();
    ASSERT_TRUE(waitUntil([&] { return blocking.entered.load(); }));
    // The request waits behind the blocked handler, and so does the first waiter.
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(aws);
    ASSERT_NE(token, nullptr);
    // Needs no handler: it is never triggered and serves only as the subject of a pending request.
    Handled late;
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, late.condition(), token), DDS_RETCODE_OK);
    // Starts as an error, so the OK checked after the join can only have been stored by the wait
    // itself.
    std::atomic<DDS_ReturnCode_t> firstWait {DDS_RETCODE_ERROR};
    std::thread waiter([&] {
        const DDS_Duration_t forever = DDS_DURATION_INFINITE;
        firstWait.store(DDS_AsyncWaitSetCompletionToken_wait(token, &forever));
    });
    // Without this step the zero wait below might arrive first and become the one permitted
    // waiter. The field is read inside the area that guards the wait set's state.
    ASSERT_TRUE(waitUntil([&] {
        vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(aws), aws->critical_section_ea);
        return token->waiting != 0;
    }));
    {
        testsupport::LogCapture log;
        const DDS_Duration_t zero = DDS_DURATION_ZERO;
        // A zero wait on a pending request could be expected to time out; the refusal shows that
        // the check for another waiter comes first.
        EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("there is already a thread waiting on this completion token"));
        // Nor can it be deleted under the waiting thread.
        EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // The chain unwinds in order: the handler returns, the queued attach runs, the token completes
    // and the first waiter wakes. Only after the join does this thread use the token again.
    blocking.release.store(true);
    waiter.join();
    EXPECT_EQ(firstWait.load(), DDS_RETCODE_OK);
    // Collected: a second wait has nothing to wait for.
    const DDS_Duration_t zero = DDS_DURATION_ZERO;
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &zero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// Collects the thread callbacks of a listener. The mutex protects the two lists, while `inside`
// and `overlaps` detect callbacks that run at the same time; since both lists go through record, a
// spawn that overlaps a deletion would be noticed too.
struct ThreadEvents {
    std::mutex mutex;
    std::vector<unsigned long long> spawned;
    std::vector<unsigned long long> deleted;
    std::atomic<int> inside {0};
    std::atomic<int> overlaps {0};
    std::atomic<int> timeouts {0};
    std::atomic<unsigned long long> timeoutThread {0};

    void record(std::vector<unsigned long long> &list, unsigned long long id)
    {
        // Checked before the mutex is taken. Inside the lock the callbacks would take turns and no
        // overlap could ever show. The first one to enter reads 0; one that comes in before it has
        // left reads 1 and is counted.
        if (inside.fetch_add(1) != 0) {
            overlaps.fetch_add(1);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back(id);
        }
        std::this_thread::sleep_for(1ms);   // widens the window in which an overlap would show
        inside.fetch_sub(1);
    }
};

TEST_F(AsyncWaitSetTest, ThreadCallbacksRunOncePerThreadAndNeverTogether)
{
    Property property(3);
    // Short enough for an idle pool to time out repeatedly within the test: durationOf turns it
    // into {0, 20000000}.
    property.value.wait_timeout = durationOf(20ms);
    ThreadEvents events;
    DDS_AsyncWaitSetListener listener = {};
    listener.listener_data = &events;
    listener.on_thread_spawned = [](void *data, DDS_UnsignedLongLong id) {
        auto *e = static_cast<ThreadEvents *>(data);
        e->record(e->spawned, id);
    };
    listener.on_thread_deleted = [](void *data, DDS_UnsignedLongLong id) {
        auto *e = static_cast<ThreadEvents *>(data);
        e->record(e->deleted, id);
    };
    listener.on_wait_timeout = [](void *data, DDS_UnsignedLongLong id) {
        auto *e = static_cast<ThreadEvents *>(data);
        // The id is stored before the count goes up, so a test that has seen a timeout counted
        // finds a valid id as well.
        e->timeoutThread.store(id);
        e->timeouts.fetch_add(1);
    };
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_listener(&property.value, &listener);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    // Start returns only after every thread has run the start request.
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        // The set gives the number of different ids, the vector the number of callbacks. Only with
        // 3 for both has each of the three threads reported exactly once.
        EXPECT_EQ(std::set<unsigned long long>(events.spawned.begin(), events.spawned.end()).size(), 3u);
        EXPECT_EQ(events.spawned.size(), 3u);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);   // already started: no new thread
    // Nothing triggers: the leader reports its wait timeouts and goes on waiting.
    ASSERT_TRUE(waitUntil([&] { return events.timeouts.load() >= 2; }));
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        EXPECT_EQ(events.spawned.size(), 3u);
        // The timeout must come from one of the pool's own threads, not from the thread of the
        // application.
        EXPECT_EQ(std::set<unsigned long long>(events.spawned.begin(), events.spawned.end()).count(
                          events.timeoutThread.load()),
                  1u);
    }
    DDS_AsyncWaitSetThreadPoolStats stats;
    DDS_AsyncWaitSetThreadPoolStats_initialize(&stats);
    ASSERT_EQ(DDS_AsyncWaitSet_get_thread_pool_stats(aws, &stats), DDS_RETCODE_OK);
    // One entry for each pool thread, so the length has to equal the pool size of 3.
    ASSERT_EQ(DDS_AsyncWaitSetThreadCpuInfoSeq_get_length(&stats.thread_cpu_info), 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_NE(DDS_AsyncWaitSetThreadCpuInfoSeq_get_reference(&stats.thread_cpu_info, i)->thread_id, 0u);
    }
    DDS_AsyncWaitSetThreadPoolStats_finalize(&stats);

    ASSERT_EQ(DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK);
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        // The same three ids must come back at the end. The comparison of sets ignores order,
        // since threads need not end in the order in which they began; the size check after it
        // rules out a thread that reports its end twice.
        EXPECT_EQ(std::set<unsigned long long>(events.deleted.begin(), events.deleted.end()),
                  std::set<unsigned long long>(events.spawned.begin(), events.spawned.end()));
        EXPECT_EQ(events.deleted.size(), 3u);
    }
    // Covers all six spawn and delete callbacks. The timeout callback does not go through record
    // and is not part of this check.
    EXPECT_EQ(events.overlaps.load(), 0);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// What a handler tries on its own wait set, and what it gets.
struct Misuse {
    DDS_AsyncWaitSet *aws = nullptr;
    DDS_Condition *other = nullptr;
    DDS_GuardCondition *self = nullptr;
    // Publishes the results: the handler writes the plain fields first and raises this last, and
    // the test reads them only after it has seen true. It also makes the handler a one-time
    // affair.
    std::atomic<bool> done {false};
    DDS_ReturnCode_t attach = DDS_RETCODE_OK;
    DDS_ReturnCode_t detachSelf = DDS_RETCODE_OK;
    DDS_ReturnCode_t deleteCondition = DDS_RETCODE_OK;
    DDS_ReturnCode_t deleteWaitSet = DDS_RETCODE_OK;
    DDS_ReturnCode_t waitOnToken = DDS_RETCODE_OK;
    DDS_ReturnCode_t unlockOther = DDS_RETCODE_OK;
    DDS_ReturnCode_t unlockSelf = DDS_RETCODE_OK;
    DDS_ReturnCode_t unlockAgain = DDS_RETCODE_OK;
    DDS_ReturnCode_t unregister = DDS_RETCODE_OK;
    DDS_ReturnCode_t factoryUnregister = DDS_RETCODE_OK;
    DDS_ReturnCode_t start = DDS_RETCODE_OK;
};

void misuse(void *data, DDS_Condition *condition)
{
    auto *m = static_cast<Misuse *>(data);
    // Reset before the condition is unlocked below; a value still true would let another pool
    // thread enter this function and write to the same Misuse.
    DDS_GuardCondition_set_trigger_value(m->self, DDS_BOOLEAN_FALSE);
    if (m->done.load()) {
        return;
    }
    // Refused, because the handler may unlock only the condition it was called for, and `other` is
    // not even attached yet.
    m->unlockOther = DDS_AsyncWaitSet_unlock_condition(m->aws, m->other);
    m->unlockSelf = DDS_AsyncWaitSet_unlock_condition(m->aws, condition);
    // Unlocking a condition that is already unlocked is accepted and changes nothing.
    m->unlockAgain = DDS_AsyncWaitSet_unlock_condition(m->aws, condition);
    // The result says only that this thread cannot wait for the request. The request itself stays
    // queued, as does the detach after it, and the test later finds both carried out.
    m->attach = DDS_AsyncWaitSet_attach_condition(m->aws, m->other);
    m->detachSelf = DDS_AsyncWaitSet_detach_condition(m->aws, condition);
    // Must fail: the test's Guard still owns this condition and deletes it at the end of the loop
    // round, so a success here would lead to a second deletion.
    m->deleteCondition = DDS_GuardCondition_delete(m->self);
    m->deleteWaitSet = DDS_AsyncWaitSet_delete(m->aws);
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(m->aws);
    // An endless wait for a request that nobody submitted. It must be refused at once, otherwise
    // the handler would never return and `done` would never be set.
    m->waitOnToken = DDS_AsyncWaitSetCompletionToken_wait(token, &DDS_DURATION_INFINITE);
    DDS_AsyncWaitSet_delete_completion_token(m->aws, token);
    m->unregister = DDS_AsyncWaitSetGlobals_unregisterThread(DDS_AsyncWaitSetGlobals_get_instance());
    // The factory asks the wait set before it releases a thread's state (when threads do not
    // release it themselves at their end): a pool thread is not the caller's to release.
    VOXOsapiThread_enableTssDestructors(DDS_BOOLEAN_FALSE);
    m->factoryUnregister = DDS_DomainParticipantFactory_unregister_thread(DDS_DomainParticipantFactory_get_instance());
    // Switched back immediately, so that threads which end later release their state themselves
    // again.
    VOXOsapiThread_enableTssDestructors(DDS_BOOLEAN_TRUE);
    m->start = DDS_AsyncWaitSet_start(m->aws);
    m->done.store(true);
}

TEST_F(AsyncWaitSetTest, HandlerMisusingItsOwnWaitSetGetsRefusalsAndNoDeadlock)
{
    // With one thread the misusing handler occupies the whole pool, while with three there are
    // others that could serve a request. The refusals must be the same in both cases.
    for (DDS_UnsignedLong poolSize : {1u, 3u}) {
        SCOPED_TRACE(poolSize);
        Property property(poolSize);
        DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
        ASSERT_NE(aws, nullptr);
        Guard self(DDS_GuardCondition_new());
        Guard other(DDS_GuardCondition_new());
        Misuse m;
        m.aws = aws;
        m.self = self.get();
        m.other = asCondition(other.get());
        const DDS_ConditionHandler handler = {&m, misuse};
        ASSERT_EQ(DDS_Condition_set_handler(asCondition(self.get()), &handler), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(self.get())), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
        // Capturing begins before the trigger, so the messages logged by the handler on its pool
        // thread are all caught.
        testsupport::LogCapture log;
        ASSERT_EQ(DDS_GuardCondition_set_trigger_value(self.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        ASSERT_TRUE(waitUntil([&] { return m.done.load(); }));

        EXPECT_EQ(m.unlockOther, DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(m.unlockSelf, DDS_RETCODE_OK);
        EXPECT_EQ(m.unlockAgain, DDS_RETCODE_OK);
        EXPECT_EQ(m.attach, DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(m.detachSelf, DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(m.deleteCondition, DDS_RETCODE_ERROR);     // still attached at that point
        EXPECT_EQ(m.deleteWaitSet, DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(m.waitOnToken, DDS_RETCODE_PRECONDITION_NOT_MET);   // never on its own wait set
        EXPECT_EQ(m.unregister, DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(m.factoryUnregister, DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(m.start, DDS_RETCODE_OK);                  // already started
        EXPECT_TRUE(log.contains("waiting for request processed is not allowed within the same thread"));
        EXPECT_TRUE(log.contains("cannot unregister a thread owned by an AsyncWaitSet"));

        // The requests it could not wait for run once it has returned: `other` gets attached and
        // the handler's own condition detached; their lent tokens go back by themselves.
        ASSERT_TRUE(waitUntil([&] { return loanedTokens(aws) == 0 && aws->task_count.load() == 0; }));
        DDS_ConditionSeq listed = DDS_SEQUENCE_INITIALIZER;
        ASSERT_EQ(DDS_AsyncWaitSet_get_conditions(aws, &listed), DDS_RETCODE_OK);
        // One condition was attached at the start; the queued requests add `other` and remove
        // `self`, so the length is 1 again, and the next check tells which of the two remained.
        ASSERT_EQ(DDS_ConditionSeq_get_length(&listed), 1);
        EXPECT_EQ(*DDS_ConditionSeq_get_reference(&listed, 0), m.other);
        DDS_ConditionSeq_finalize(&listed);
        EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    }
}

// The wait set itself is the handler data. The trigger is reset first, so the condition is not
// still true when the handler returns.
void stopFromHandler(void *data, DDS_Condition *condition)
{
    auto *aws = static_cast<DDS_AsyncWaitSet *>(data);
    DDS_GuardCondition_set_trigger_value(reinterpret_cast<DDS_GuardCondition *>(condition), DDS_BOOLEAN_FALSE);
    // Cannot wait for its own end: refused, but the stop is queued and runs after the handler.
    DDS_AsyncWaitSet_stop(aws);
}

TEST_F(AsyncWaitSetTest, HandlerStoppingItsOwnWaitSetEndsThePoolAfterItReturns)
{
    // With one thread the pool must end itself; with two, the other thread has to be ended as
    // well.
    for (DDS_UnsignedLong poolSize : {1u, 2u}) {
        SCOPED_TRACE(poolSize);
        Property property(poolSize);
        DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
        ASSERT_NE(aws, nullptr);
        Guard guard(DDS_GuardCondition_new());
        const DDS_ConditionHandler handler = {aws, stopFromHandler};
        ASSERT_EQ(DDS_Condition_set_handler(asCondition(guard.get()), &handler), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
        testsupport::LogCapture log;
        ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        ASSERT_TRUE(waitUntil([&] { return !DDS_AsyncWaitSet_is_started(aws); }));
        // The refused stop left a token on loan that nobody waits for. It must come back by
        // itself, and the poll allows for it returning later than the change to stopped.
        ASSERT_TRUE(waitUntil([&] { return loanedTokens(aws) == 0; }));
        // Stopped: a request runs in the caller again.
        EXPECT_EQ(DDS_AsyncWaitSet_detach_condition(aws, asCondition(guard.get())), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    }
}

// Deletion is started on a second thread while a handler blocks, which leaves this thread free to
// look at the state in between: new submissions refused, the deletion not finished, and the
// handler allowed to run to its end.
TEST_F(AsyncWaitSetTest, DeletionWaitsForAHandlerThatBlocks)
{
    Property property(2);
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    Handled blocking;
    blocking.install();
    // Before it blocks, the handler asks its own wait set to attach another condition: refused
    // (it cannot wait for itself), queued behind it, and no obstacle to the deletion.
    static Handled *extra = nullptr;
    Handled other;
    extra = &other;
    blocking.aws = aws;
    testsupport::LogCapture quiet;
    blocking.body = [](Handled *self) {
        // This counter is borrowed to report a wrong result from the pool thread. `other` has no
        // handler installed, so nothing else raises it, and the check for 0 at the end covers
        // exactly this call.
        if (DDS_AsyncWaitSet_attach_condition(self->aws, extra->condition()) != DDS_RETCODE_PRECONDITION_NOT_MET) {
            extra->wrongCondition.fetch_add(1);
        }
        // Blocking starts only after the attach has been tried, so once `entered` is seen the
        // refused request is already queued, before the deletion begins.
        blockUntilReleased(self);
    };
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, blocking.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    blocking.trigger();
    ASSERT_TRUE(waitUntil([&] { return blocking.entered.load(); }));
    std::atomic<bool> deleted {false};
    std::thread deleter([&] {
        EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
        deleted.store(true);
    });
    // A submission made while the stop is pending is refused.
    ASSERT_TRUE(waitUntil([&] {
        // Until the stop is registered a submission could still be accepted, so the test waits for
        // this field, read inside the guarding area, before it makes the attempt below.
        vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(aws), aws->critical_section_ea);
        return aws->stopping != 0;
    }));
    testsupport::LogCapture log;
    Handled late;
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, late.condition(),
                                                                      DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("cannot accept more completion tokens while the thread is stopping"));
    // `deleted` is set only after the delete call has returned, so 50 ms without it show that the
    // call is waiting for the handler.
    EXPECT_TRUE(holdsFor([&] { return !deleted.load(); }, 50ms));
    blocking.release.store(true);
    deleter.join();
    EXPECT_TRUE(deleted.load());
    // The handler raises its count as its last step, so a 1 here means that it ran to the end
    // before the deletion came back.
    EXPECT_EQ(blocking.calls.load(), 1);
    EXPECT_EQ(other.wrongCondition.load(), 0);
}

// The blocked handler keeps the stop pending, which makes the short stopping phase last long
// enough to test a start inside it. Afterwards the test makes a second start at the earliest
// moment and checks that the new pool dispatches.
TEST_F(AsyncWaitSetTest, StartWhileStoppingIsRefusedAndRightAfterTheStopSucceeds)
{
    for (DDS_UnsignedLong poolSize : {1u, 3u}) {
        SCOPED_TRACE(poolSize);
        Property property(poolSize);
        DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
        ASSERT_NE(aws, nullptr);
        Handled blocking;
        blocking.install();
        blocking.body = blockUntilReleased;
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, blocking.condition()), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
        blocking.trigger();
        ASSERT_TRUE(waitUntil([&] { return blocking.entered.load(); }));
        DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(aws);
        ASSERT_NE(token, nullptr);
        // Returns with the stop merely queued, since completion is left to the token. A plain stop
        // would wait here for the handler, which is released only further down.
        ASSERT_EQ(DDS_AsyncWaitSet_stop_with_completion_token(aws, token), DDS_RETCODE_OK);
        {
            testsupport::LogCapture log;
            EXPECT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_PRECONDITION_NOT_MET);
            EXPECT_TRUE(log.contains("stopping"));
        }
        blocking.release.store(true);
        // As soon as it reads as stopped, a new start goes through (the old threads only end).
        ASSERT_TRUE(waitUntil([&] { return !DDS_AsyncWaitSet_is_started(aws); }, 20s, 0us));
        // Run with a time limit, because a new start that waited for something left over from the
        // old pool could hang.
        finishesInTime([&] { EXPECT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK); });
        const DDS_Duration_t forever = DDS_DURATION_INFINITE;
        // The token still belongs to the first stop. Its completion has to be delivered although
        // the wait set is running again by now.
        EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &forever), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_OK);
        blocking.release.store(false);
        // The old handler has finished and the condition is not triggered, so the plain pointer
        // can be changed here. The next run then has nothing to block on and takes the count from
        // 1 to 2.
        blocking.body = nullptr;
        blocking.trigger();
        ASSERT_TRUE(waitUntil([&] { return blocking.calls.load() == 2; }));
        EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    }
}

// A thread factory that refuses its `failAt`-th thread, and otherwise makes default threads.
struct FlakyFactory {
    // The real factory does the work; this struct only counts the creations and picks one to
    // refuse. The wait set gets a pointer to it as factory data, so it must outlive the wait set.
    DDS_ThreadFactory defaults;
    std::atomic<int> made {0};
    // With -1 no creation is ever refused, because the numbers compared with it start at 1.
    int failAt = -1;
    static void *create(void *data, const char *name, const DDS_ThreadSettings_t *settings,
                        DDS_ThreadFactory_OnSpawnedMethod routine, void *param)
    {
        auto *self = static_cast<FlakyFactory *>(data);
        // fetch_add returns the old count, so 1 is added to get the number of this creation. With
        // failAt 3 the third call sees 2 + 1 and is refused. The count never goes back, so only
        // that one creation fails and a later start succeeds.
        if (self->made.fetch_add(1) + 1 == self->failAt) {
            return nullptr;
        }
        return self->defaults.create_thread(self->defaults.factory_data, name, settings, routine, param);
    }
    static void remove(void *data, void *thread)
    {
        auto *self = static_cast<FlakyFactory *>(data);
        self->defaults.delete_thread(self->defaults.factory_data, thread);
    }
};

// A pool of four whose third thread is refused: two threads already exist when the start fails,
// and they have to be taken down again. The rest of the test checks that the wait set behaves as
// if never started and that a second start works.
TEST_F(AsyncWaitSetTest, StartWhoseThreadCreationFailsLeavesNoThreadAndCanBeRetried)
{
    FlakyFactory flaky;
    flaky.defaults = DDS_DomainParticipantFactory_get_default_thread_factory(DDS_DomainParticipantFactory_get_instance());
    flaky.failAt = 3;
    const DDS_ThreadFactory factory = {&flaky, FlakyFactory::create, FlakyFactory::remove};
    Property property(4);
    ThreadEvents events;
    DDS_AsyncWaitSetListener listener = {};
    listener.listener_data = &events;
    listener.on_thread_spawned = [](void *data, DDS_UnsignedLongLong id) {
        auto *e = static_cast<ThreadEvents *>(data);
        e->record(e->spawned, id);
    };
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_thread_factory(&property.value, &listener, &factory);
    ASSERT_NE(aws, nullptr);
    Handled h;
    h.install();
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    {
        testsupport::LogCapture log;
        // The failure reaches the caller as an error; it does not start with a smaller pool.
        EXPECT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("processing thread"));
    }
    EXPECT_FALSE(DDS_AsyncWaitSet_is_started(aws));
    // Two threads had been made by then, but neither may have announced itself to the listener,
    // since the start they belong to did not succeed.
    EXPECT_TRUE(events.spawned.empty());
    EXPECT_EQ(aws->task_count.load(), 0);
    // Not started: requests run in the caller again.
    EXPECT_EQ(DDS_AsyncWaitSet_detach_condition(aws, h.condition()), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    h.trigger();
    ASSERT_TRUE(waitUntil([&] { return h.calls.load() == 1; }));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// The three targets are the wait sets of level 1, 2 and 3, in that order, and results[i] is the
// outcome for targets[i]. The plain fields are read by the test only after `done` has been set.
struct LevelProbe {
    DDS_AsyncWaitSet *targets[3] = {};
    DDS_ReturnCode_t results[3] = {};
    DDS_ReturnCode_t waited = DDS_RETCODE_OK;
    DDS_ReturnCode_t waitedSame = DDS_RETCODE_OK;
    DDS_AsyncWaitSetCompletionToken *lowToken = nullptr;
    DDS_AsyncWaitSetCompletionToken *sameToken = nullptr;  // of another AsyncWaitSet of the same level
    std::atomic<bool> done {false};
};

// The handler runs on the thread of a level 2 wait set and tries to attach to levels 1, 2 and 3,
// then to wait on tokens of level 1 and of another level 2. Only level 3 may accept; an equal
// level is refused just like a lower one.
TEST_F(AsyncWaitSetTest, APoolThreadMaySubmitOnlyToAHigherLevel)
{
    Property p1(1, 1);
    Property p2(1, 2);
    Property p3(1, 3);
    Property p2b(1, 2);
    DDS_AsyncWaitSet *level1 = DDS_AsyncWaitSet_new(&p1.value);
    DDS_AsyncWaitSet *level2 = DDS_AsyncWaitSet_new(&p2.value);
    DDS_AsyncWaitSet *otherLevel2 = DDS_AsyncWaitSet_new(&p2b.value);
    ASSERT_NE(otherLevel2, nullptr);
    DDS_AsyncWaitSet *level3 = DDS_AsyncWaitSet_new(&p3.value);
    ASSERT_NE(level1, nullptr);
    ASSERT_NE(level2, nullptr);
    ASSERT_NE(level3, nullptr);
    LevelProbe probe;
    probe.targets[0] = level1;
    probe.targets[1] = level2;
    probe.targets[2] = level3;
    probe.lowToken = DDS_AsyncWaitSet_create_completion_token(level1);
    probe.sameToken = DDS_AsyncWaitSet_create_completion_token(otherLevel2);
    Guard guard(DDS_GuardCondition_new());
    Guard target(DDS_GuardCondition_new());
    // Static because the handler's lambda cannot capture it, and its data pointer is already taken
    // by the probe.
    static DDS_Condition *targetCondition = nullptr;
    targetCondition = asCondition(target.get());
    const DDS_ConditionHandler handler = {&probe, [](void *data, DDS_Condition *condition) {
                                              auto *p = static_cast<LevelProbe *>(data);
                                              DDS_GuardCondition_set_trigger_value(
                                                      reinterpret_cast<DDS_GuardCondition *>(condition), DDS_BOOLEAN_FALSE);
                                              if (p->done.load()) {
                                                  return;
                                              }
                                              for (int i = 0; i < 3; ++i) {
                                                  // The same condition is offered to all three; it
                                                  // ends up attached to level 3 alone. That wait set
                                                  // is never started, so the request is carried out
                                                  // right here in the calling thread.
                                                  p->results[i] = DDS_AsyncWaitSet_attach_condition(p->targets[i],
                                                                                                    targetCondition);
                                              }
                                              // No request was submitted with this token and the
                                              // timeout is zero, so nothing could block. The
                                              // refusal therefore depends on the levels alone.
                                              p->waited = DDS_AsyncWaitSetCompletionToken_wait(p->lowToken,
                                                                                               &DDS_DURATION_ZERO);
                                              p->waitedSame = DDS_AsyncWaitSetCompletionToken_wait(
                                                      p->sameToken, &DDS_DURATION_ZERO);
                                              p->done.store(true);
                                          }};
    ASSERT_EQ(DDS_Condition_set_handler(asCondition(guard.get()), &handler), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(level2, asCondition(guard.get())), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(level2), DDS_RETCODE_OK);
    testsupport::LogCapture log;
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_TRUE(waitUntil([&] { return probe.done.load(); }));
    EXPECT_EQ(probe.results[0], DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(probe.results[1], DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(probe.results[2], DDS_RETCODE_OK);
    EXPECT_EQ(probe.waited, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(probe.waitedSame, DDS_RETCODE_PRECONDITION_NOT_MET);
    // One plain line per refusal, naming the function and both levels; no template head left over.
    EXPECT_EQ(1u, log.count("cannot enter AWS of level 1 from AWS of level 2")) << log.joined();
    EXPECT_EQ(1u, log.count("cannot enter AWS of level 2 from AWS of level 2")) << log.joined();
    EXPECT_EQ(2u, log.count("DDS_AsyncWaitSet_waitForTaskExecutedI: tid ")) << log.joined();
    EXPECT_EQ(0u, log.count("%s")) << log.joined();
    // Goes first, since it owns the only running thread. The tokens follow, each given back before
    // the wait set it came from is deleted.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(level2), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(level1, probe.lowToken), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(otherLevel2, probe.sameToken), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(otherLevel2), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(level1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(level3), DDS_RETCODE_OK);
}

// Several application threads attach, trigger and detach their own guard conditions while a pool
// of four dispatches: every trigger is handled exactly once, by the condition's own handler, and
// never after its detach has returned.
TEST_F(AsyncWaitSetTest, StressOfAttachTriggerAndDetachFromSeveralThreads)
{
    constexpr int kClients = 4;
    constexpr int kConditionsPerClient = 50;
    constexpr int kTriggersPerCondition = 4;
    Property property(4);
    // A heap copy, because the property owns its strings and its finalizer frees them. Its 8
    // characters fit within the 15 that Linux keeps of a thread name, so threadCount can find it.
    property.value.thread_name_prefix = DDS_String_dup("stressAW");
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property.value);
    ASSERT_NE(aws, nullptr);
    EXPECT_EQ(threadCount("stressAW"), 0u);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    EXPECT_EQ(threadCount("stressAW"), 4u);
    std::atomic<int> failures {0};
    std::atomic<int> afterDetach {0};
    std::atomic<int> handled {0};
    // Shared by all client threads, so it touches only atomics and the wait set from outside. Each
    // round has its own Handled, which is destroyed at the end of the round, while the pool is
    // still running.
    auto client = [&] {
        for (int c = 0; c < kConditionsPerClient; ++c) {
            Handled h;
            h.install();
            if (DDS_AsyncWaitSet_attach_condition(aws, h.condition()) != DDS_RETCODE_OK) {
                failures.fetch_add(1);
                continue;
            }
            for (int t = 0; t < kTriggersPerCondition; ++t) {
                h.trigger();
                // Waits for each trigger to be handled before setting the next. The trigger value
                // is a flag, not a counter: two triggers in a row without a handler run between
                // them would be handled as one.
                if (!waitUntil([&] { return h.calls.load() == t + 1; }, 20s)) {
                    failures.fetch_add(1);
                }
            }
            // Returns only once the condition is really detached; from here on the handler must
            // not run, which the rest of the round relies on when it destroys `h`.
            if (DDS_AsyncWaitSet_detach_condition(aws, h.condition()) != DDS_RETCODE_OK) {
                failures.fetch_add(1);
            }
            const int before = h.calls.load();
            // Deliberately triggered after the detach. The handler must stay silent for 2 ms,
            // which costs each client only about 100 ms over its 50 conditions.
            h.trigger();
            if (!holdsFor([&] { return h.calls.load() == before; }, 2ms)) {
                afterDetach.fetch_add(1);
            }
            // Exactly 4 calls: more would mean a trigger handled twice, fewer a lost one. A wrong
            // condition would mean that the pool had mixed up the handlers of two clients.
            if (h.calls.load() != kTriggersPerCondition || h.wrongCondition.load() != 0) {
                failures.fetch_add(1);
            }
            handled.fetch_add(h.calls.load());
        }
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back(client);
    }
    // All clients must have ended before the counters are compared and before the wait set they
    // use is deleted.
    for (std::thread &t : clients) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(afterDetach.load(), 0);
    // 4 clients with 50 conditions and 4 triggers each make 800 handled triggers.
    EXPECT_EQ(handled.load(), kClients * kConditionsPerClient * kTriggersPerCondition);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    // Deletion has ended and joined every pool thread.
    EXPECT_EQ(threadCount("stressAW"), 0u);
}

}  // namespace
