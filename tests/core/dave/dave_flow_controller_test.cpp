/*
 * Checks how flow controllers pace queued jobs with a token bucket, choose between sources, and
 * are created, changed and destroyed through a registry. Small helpers build the properties, own
 * the registry and supply a callback that logs each departing job's tag in a shared Sent. Timed
 * tests move the engine clock by hand and then wait, because jobs released by a later period leave
 * on the registry's event thread; on-demand tests call trigger and look at the result at once. A
 * JobTag has to stay in place while its job may still run, since enqueue is given a bare pointer
 * to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "dave/writer/dave_flow_controller.h"
#include "dave/participant/dave_participant.h"
#include "osapi/osapi_thread.h"
#include "zizo/zizo_worker.h"
#include "event/event_clock.h"
#include "test_support.h"

using vox::event::Clock;
using namespace std::chrono_literals;

namespace {

// The value -1 is special in several places: no ceiling as maxTokens, an endless supply as
// tokensAddedPerPeriod, a full leak as tokensLeakedPerPeriod, and one token per job of whatever
// size as bytesPerToken. For example, bucket(4, 2, 0, 3600, 1000) adds two tokens an hour up to
// four, each paying for 1000 bytes.
DAVEFlowControllerProperty bucket(int32_t maxTokens, int32_t added, int32_t leaked, int32_t periodSec,
                                  int32_t bytesPerToken, int32_t policy = DAVE_FLOW_CONTROLLER_SCHED_RR)
{
    DAVEFlowControllerProperty p{};
    p.schedulingPolicy = policy;
    p.maxTokens = maxTokens;
    p.tokensAddedPerPeriod = added;
    p.tokensLeakedPerPeriod = leaked;
    p.periodSec = periodSec;
    p.periodNanosec = 0;
    p.bytesPerToken = bytesPerToken;
    return p;
}

// With an infinite period no timer adds tokens; they come from DAVEFlowController_trigger, one per
// call unless the test raises tokensAddedPerPeriod. A job costs one token here, so each trigger
// releases one job.
DAVEFlowControllerProperty onDemand(int32_t policy)
{
    DAVEFlowControllerProperty p = bucket(-1, 1, 0, DAVE_FLOW_CONTROLLER_PERIOD_INFINITE, -1, policy);
    // bucket() sets the nanoseconds to 0, so the infinite period has to be completed here.
    p.periodNanosec = DAVE_FLOW_CONTROLLER_PERIOD_INFINITE;
    return p;
}

// Records the order in which jobs leave.
struct Sent {
    // Guards order; count is atomic so that waitUntil can poll it without the lock.
    std::mutex mutex;
    std::vector<std::string> order;
    std::atomic<int> count{0};
};

// The callback receives a single void pointer, so this pairs the log with the job's name. The log
// is borrowed, not owned.
struct JobTag {
    Sent *sent;
    std::string tag;
};

// Runs on the thread that enqueues or triggers, or on the event thread when a period's timer
// releases the job, hence the lock.
void record(void *param)
{
    auto *job = static_cast<JobTag *>(param);
    {
        std::lock_guard<std::mutex> lock(job->sent->mutex);
        job->sent->order.push_back(job->tag);
    }
    // Raised after the push, so a test that has seen count reach N finds at least N entries in
    // order.
    job->sent->count.fetch_add(1);
}

// Deleting in the destructor frees the registry even when a failed ASSERT returns early from the
// test.
struct Registry {
    DAVEFlowControllerRegistry *self = DAVEFlowControllerRegistry_new();
    ~Registry() { DAVEFlowControllerRegistry_delete(self); }
    DAVEFlowController *create(const char *name, const DAVEFlowControllerProperty &p)
    {
        // Starts as an error, so an OK can have come from the call alone. The check below is an
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        VOXReturnCode_t rc = VOX_RETCODE_ERROR;
        DAVEFlowController *fc = DAVEFlowControllerRegistry_create(self, name, VOX_FALSE, &p, &rc);
        EXPECT_EQ(VOX_RETCODE_OK, rc);
        return fc;
    }
};

}  // namespace

// Two tokens per (long) period, a bucket of four, 1000 bytes per token: the first period's two jobs
// leave at once, then two per period, and after two idle periods at most the bucket's four.
TEST(DaveFlowController, TokenBucketPacesJobsOnTheEngineClock)
{
    Registry registry;
    DAVEFlowController *fc = registry.create("paced", bucket(4, 2, 0, 3600, 1000));
    ASSERT_NE(nullptr, fc);
    Sent sent;
    // Sized once before addresses are taken: growing the vector later would move the elements and
    // leave the queued pointers dangling.
    std::vector<JobTag> tags(10);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        tags[i] = {&sent, std::to_string(i)};
        ASSERT_TRUE(DAVEFlowController_enqueue(fc, 1, 0, 0, 1000, record, &tags[i]));
    }
    // Each 1000-byte job costs one token and the first period supplies two, so two jobs go inside
    // enqueue and 10 - 2 = 8 wait.
    EXPECT_EQ(2, sent.count.load());
    EXPECT_EQ(8u, DAVEFlowController_getPendingCount(fc));
    EXPECT_EQ(0, DAVEFlowController_getTokenCount(fc));

    Clock::advance(3600s);
    // Advancing the clock makes the timer due, but the jobs leave on the event thread, so the
    // count has to be polled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.count.load() == 4; }));
    EXPECT_EQ(6u, DAVEFlowController_getPendingCount(fc));

    Clock::advance(7200s);  // two periods: four tokens, the bucket's limit
    // The bucket was empty, so 2 periods of 2 tokens reach the limit of 4 without loss, and 4 + 4
    // = 8 jobs have left.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.count.load() == 8; }));
    EXPECT_EQ(2u, DAVEFlowController_getPendingCount(fc));
    EXPECT_EQ(0, DAVEFlowController_getTokenCount(fc));

    // The event thread appends under the same mutex. All jobs share one source, so they must have
    // left in the order they were queued.
    std::lock_guard<std::mutex> lock(sent.mutex);
    for (std::size_t i = 0; i < sent.order.size(); ++i) {
        EXPECT_EQ(std::to_string(i), sent.order[i]);
    }
}

// Token arithmetic, driven by on-demand triggers (no timer involved).
TEST(DaveFlowController, TokensPerJobLeakAndOversizedJobs)
{
    Registry registry;
    Sent sent;
    JobTag a{&sent, "a"};
    JobTag b{&sent, "b"};

    // 2500 bytes at 1000 bytes per token take three tokens.
    DAVEFlowControllerProperty p = onDemand(DAVE_FLOW_CONTROLLER_SCHED_RR);
    p.tokensAddedPerPeriod = 2;
    p.bytesPerToken = 1000;
    DAVEFlowController *fc = registry.create("rounding", p);
    ASSERT_TRUE(DAVEFlowController_enqueue(fc, 1, 0, 0, 2500, record, &a));
    EXPECT_EQ(0, sent.count.load());  // an on-demand bucket starts empty
    // The first trigger brings 2 tokens, one short of the three needed. The second makes 4, the
    // job takes 3 and 1 remains.
    DAVEFlowController_trigger(fc);
    EXPECT_EQ(0, sent.count.load());
    DAVEFlowController_trigger(fc);
    EXPECT_EQ(1, sent.count.load());
    EXPECT_EQ(1, DAVEFlowController_getTokenCount(fc));

    // Tokens leaked in full at each period: unused tokens do not pile up.
    DAVEFlowControllerProperty leaky = onDemand(DAVE_FLOW_CONTROLLER_SCHED_RR);
    leaky.tokensAddedPerPeriod = 1;
    leaky.tokensLeakedPerPeriod = -1;
    DAVEFlowController *leak = registry.create("leaky", leaky);
    DAVEFlowController_trigger(leak);
    // Without the leak two triggers would leave 2 tokens; here the old token goes before the new
    // one is added, so the count stays at 1.
    DAVEFlowController_trigger(leak);
    EXPECT_EQ(1, DAVEFlowController_getTokenCount(leak));

    // A job larger than the bucket goes once the bucket is full.
    DAVEFlowControllerProperty small = onDemand(DAVE_FLOW_CONTROLLER_SCHED_RR);
    small.maxTokens = 2;
    small.bytesPerToken = 100;
    DAVEFlowController *tiny = registry.create("tiny", small);
    ASSERT_TRUE(DAVEFlowController_enqueue(tiny, 1, 0, 0, 1000, record, &b));
    // At 100 bytes per token the job would cost 10 tokens, but the bucket holds 2. One trigger
    // gives 1 token and the job waits; the second fills the bucket, and the job takes all of it.
    // The count goes from 1 to 2 because job a is already in the same log.
    DAVEFlowController_trigger(tiny);
    EXPECT_EQ(1, sent.count.load());
    DAVEFlowController_trigger(tiny);
    EXPECT_EQ(2, sent.count.load());
    EXPECT_EQ(0, DAVEFlowController_getTokenCount(tiny));
}

// Neither the bucket nor the supply has a bound, so even 60000-byte jobs leave inside enqueue and
// the counts can be checked without waiting.
TEST(DaveFlowController, UnlimitedTokensSendAtOnce)
{
    Registry registry;
    DAVEFlowController *fc = registry.create("free", bucket(-1, -1, 0, 1, -1));
    Sent sent;
    std::vector<JobTag> tags(5, JobTag{&sent, "x"});
    for (auto &tag : tags) {
        ASSERT_TRUE(DAVEFlowController_enqueue(fc, 7, 0, 0, 60000, record, &tag));
    }
    EXPECT_EQ(5, sent.count.load());
    EXPECT_EQ(0u, DAVEFlowController_getPendingCount(fc));
}

// The scheduling policies choose between sources; one token per trigger releases one job.
TEST(DaveFlowController, SchedulingPoliciesOrderSources)
{
    struct Case {
        int32_t policy;
        std::vector<std::string> expected;
    };
    // Jobs queued: A1 (prio 1, deadline 30), B1 (prio 5, deadline 10), A2 (prio 1, deadline 5),
    // C1 (prio 3, deadline 20), B2 (prio 5, deadline 40).
    const Case cases[] = {
        {DAVE_FLOW_CONTROLLER_SCHED_RR, {"A1", "B1", "C1", "A2", "B2"}},
        {DAVE_FLOW_CONTROLLER_SCHED_HPF, {"B1", "B2", "C1", "A1", "A2"}},
        // Only the head job of a source competes: A2 waits behind A1.
        {DAVE_FLOW_CONTROLLER_SCHED_EDF, {"B1", "C1", "A1", "A2", "B2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.policy);
        // A new registry for each case lets the name "sched" be used again and starts the queues
        // and the round-robin turn afresh.
        Registry registry;
        DAVEFlowController *fc = registry.create("sched", onDemand(c.policy));
        Sent sent;
        std::vector<JobTag> tags = {{&sent, "A1"}, {&sent, "B1"}, {&sent, "A2"}, {&sent, "C1"}, {&sent, "B2"}};
        // These three arrays run parallel to tags: entry i describes the job tags[i].
        const uint64_t source[] = {1, 2, 1, 3, 2};
        const int32_t priority[] = {1, 5, 1, 3, 5};
        const int64_t deadline[] = {30, 10, 5, 20, 40};
        // The on-demand bucket starts empty, so all five jobs are queued before the first trigger
        // and the policy can choose among all sources.
        for (std::size_t i = 0; i < tags.size(); ++i) {
            ASSERT_TRUE(DAVEFlowController_enqueue(fc, source[i], priority[i], deadline[i], 10, record, &tags[i]));
        }
        for (int i = 0; i < 5; ++i) {
            // Under EDF the heads are first A1 (30), B1 (10) and C1 (20), so B1 goes. C1 (20) then
            // beats A1 and B2 (40), A1 beats B2, and that brings A2 (5) to the head, leaving B2
            // last.
            DAVEFlowController_trigger(fc);
        }
        std::lock_guard<std::mutex> lock(sent.mutex);
        EXPECT_EQ(c.expected, sent.order);
    }
}

TEST(DaveFlowController, RegistryAndPropertyRules)
{
    Registry registry;
    const DAVEFlowControllerProperty good = bucket(-1, -1, 0, 1, -1);
    DAVEFlowController *first = registry.create("one", good);
    // Set to OK first, so the ALREADY_EXISTS below must have been written by the refused call.
    VOXReturnCode_t rc = VOX_RETCODE_OK;
    EXPECT_EQ(nullptr, DAVEFlowControllerRegistry_create(registry.self, "one", VOX_FALSE, &good, &rc));
    EXPECT_EQ(VOX_RETCODE_ALREADY_EXISTS, rc);
    DAVEFlowController *second = registry.create("two", good);
    EXPECT_EQ(second, DAVEFlowControllerRegistry_lookup(registry.self, "two"));
    EXPECT_EQ(nullptr, DAVEFlowControllerRegistry_lookup(registry.self, "three"));
    DAVEFlowController *list[4] = {};
    // The array has room for four; the result is the number of controllers, listed in creation
    // order. The refused duplicate left no entry.
    ASSERT_EQ(2, DAVEFlowControllerRegistry_list(registry.self, list, 4));
    EXPECT_EQ(first, list[0]);
    EXPECT_EQ(second, list[1]);

    // Inconsistent properties, each member on its own.
    DAVEFlowControllerProperty bad[6] = {good, good, good, good, good, good};
    bad[0].maxTokens = 0;
    bad[1].tokensAddedPerPeriod = -2;
    bad[2].tokensLeakedPerPeriod = -2;
    bad[3].periodSec = 0;
    bad[4].bytesPerToken = 0;
    bad[5].schedulingPolicy = 3;
    for (const auto &p : bad) {
        EXPECT_FALSE(DAVEFlowControllerProperty_isConsistent(&p));
        EXPECT_EQ(nullptr, DAVEFlowControllerRegistry_create(registry.self, "bad", VOX_FALSE, &p, &rc));
        EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, rc);
        // bad[5] also differs from the controller's policy, yet the answer is INCONSISTENT and not
        // IMMUTABLE: consistency is checked first.
        EXPECT_EQ(VOX_RETCODE_INCONSISTENT_POLICY, DAVEFlowController_setProperty(first, &p));
    }

    // The policy cannot change; the bucket can.
    DAVEFlowControllerProperty changed = good;
    changed.schedulingPolicy = DAVE_FLOW_CONTROLLER_SCHED_HPF;
    EXPECT_EQ(VOX_RETCODE_IMMUTABLE_POLICY, DAVEFlowController_setProperty(first, &changed));
    changed = good;
    changed.maxTokens = 8;
    EXPECT_EQ(VOX_RETCODE_OK, DAVEFlowController_setProperty(first, &changed));
    DAVEFlowControllerProperty read{};
    DAVEFlowController_getProperty(first, &read);
    EXPECT_EQ(8, read.maxTokens);
    // The supply is still unlimited, so the bucket stands full at its new limit of 8.
    EXPECT_EQ(8, DAVEFlowController_getTokenCount(first));

    // A controller in use cannot go; detaching drops the source's jobs.
    Sent sent;
    JobTag tag{&sent, "t"};
    // No trigger is called on this controller, so its bucket stays empty and the job stays queued
    // for source 9.
    DAVEFlowController *held = registry.create("held", onDemand(DAVE_FLOW_CONTROLLER_SCHED_RR));
    DAVEFlowController_attachSource(held);
    ASSERT_TRUE(DAVEFlowController_enqueue(held, 9, 0, 0, 1, record, &tag));
    // The attached source is what blocks this; queued jobs alone do not, as
    // DestroyWithQueuedJobsStopsItsTimer shows.
    EXPECT_EQ(VOX_RETCODE_PRECONDITION_NOT_MET, DAVEFlowControllerRegistry_destroy(registry.self, held));
    DAVEFlowController_detachSource(held, 9);
    EXPECT_EQ(0u, DAVEFlowController_getPendingCount(held));
    EXPECT_EQ(VOX_RETCODE_OK, DAVEFlowControllerRegistry_destroy(registry.self, held));
    EXPECT_EQ(0, sent.count.load());
    EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, DAVEFlowControllerRegistry_destroy(registry.self, nullptr));
    EXPECT_FALSE(DAVEFlowController_enqueue(nullptr, 1, 0, 0, 1, record, &tag));
    EXPECT_FALSE(DAVEFlowController_enqueue(first, 1, 0, 0, 1, nullptr, &tag));
}

// A controller destroyed while its timer is pending sends nothing afterwards.
TEST(DaveFlowController, DestroyWithQueuedJobsStopsItsTimer)
{
    Registry registry;
    // One token is there at the start, so the first job leaves and the other two wait for a timer
    // an hour away.
    DAVEFlowController *fc = registry.create("late", bucket(1, 1, 0, 3600, 1));
    Sent sent;
    std::vector<JobTag> tags(3, JobTag{&sent, "j"});
    for (auto &tag : tags) {
        ASSERT_TRUE(DAVEFlowController_enqueue(fc, 1, 0, 0, 1, record, &tag));
    }
    EXPECT_EQ(1, sent.count.load());
    EXPECT_EQ(VOX_RETCODE_OK, DAVEFlowControllerRegistry_destroy(registry.self, fc));
    // Two periods pass, enough to release both remaining jobs had the timer survived.
    Clock::advance(7200s);
    // A later controller's timer runs after any that was due; nothing of the destroyed one ran.
    DAVEFlowController *probe = registry.create("probe", bucket(1, 1, 0, 3600, 1));
    JobTag p1{&sent, "p"};
    JobTag p2{&sent, "p"};
    ASSERT_TRUE(DAVEFlowController_enqueue(probe, 1, 0, 0, 1, record, &p1));
    // The probe's first job uses its starting token; this one needs the timer, so its departure
    // proves that the event thread has handled due timers.
    ASSERT_TRUE(DAVEFlowController_enqueue(probe, 1, 0, 0, 1, record, &p2));
    Clock::advance(3600s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.count.load() == 3; }));
    std::lock_guard<std::mutex> lock(sent.mutex);
    EXPECT_EQ((std::vector<std::string>{"j", "p", "p"}), sent.order);
}

// The registry's thread comes from the thread factory it was given, with the hooks run on it, and
// goes back to the factory when the registry is deleted; once the thread exists the factory can
// no longer be changed.
TEST(DaveFlowController, EventThreadComesFromTheGivenFactory)
{
    // The counters are atomic because the hooks run on the registry's thread while the test reads
    // them.
    struct Book {
        std::atomic<int> made{0};
        std::atomic<int> given{0};
        std::atomic<int> started{0};
        std::atomic<int> stopped{0};
        VOXOsapiThreadFactory *defaults = VOXOsapiThreadFactory_newDefault();
        std::string name;
    } book;
    ASSERT_NE(nullptr, book.defaults);
    // Lambdas without captures convert to plain function pointers, so both callbacks reach the
    // Book through the factory's user object.
    VOXOsapiThreadFactory *factory = VOXOsapiThreadFactory_new(
            [](VOXOsapiThreadFactory *self, const char *name, int priority, int options, int stackSize,
               const VOXOsapiCpuBitmap *cpus, VOXOsapiThreadOnSpawnedMethod routine, void *param) -> void * {
                auto *b = static_cast<Book *>(VOXOsapiThreadFactory_getUserObject(self));
                // Building a std::string from a null pointer is undefined, so null becomes an
                // empty name.
                b->name = name != nullptr ? name : "";
                b->made.fetch_add(1);
                return VOXOsapiThreadFactory_createThread(b->defaults, name, priority, options, stackSize, cpus,
                                                          routine, param);
            },
            [](VOXOsapiThreadFactory *self, void *thread) {
                auto *b = static_cast<Book *>(VOXOsapiThreadFactory_getUserObject(self));
                // The thread was made by the default factory, so it has to be returned there.
                VOXOsapiThreadFactory_destroyThread(b->defaults, thread);
                b->given.fetch_add(1);
            },
            &book);
    ASSERT_NE(nullptr, factory);
    DAVEThreadHooks hooks{};
    hooks.onStarted = [](void *data, ZIZOWorker *) { static_cast<Book *>(data)->started.fetch_add(1); };
    hooks.onStartedData = &book;
    hooks.onStopped = [](void *data, ZIZOWorker *) { static_cast<Book *>(data)->stopped.fetch_add(1); };
    hooks.onStoppedData = &book;
    ZIZOWorkerFactory *workers = ZIZOWorkerFactory_newWithProperty(nullptr, "flow-thread");
    ASSERT_NE(nullptr, workers);
    {
        // The scope ends the registry before the final counts are read and before the factories it
        // uses are deleted.
        Registry registry;
        ASSERT_TRUE(DAVEFlowControllerRegistry_setThreadFactory(registry.self, factory, &hooks, workers));
        DAVEFlowController *fc = registry.create("paced", bucket(1, 1, 0, 3600, 1000));
        ASSERT_NE(nullptr, fc);
        Sent sent;
        JobTag first{&sent, "first"};
        JobTag second{&sent, "second"};
        ASSERT_TRUE(DAVEFlowController_enqueue(fc, 1, 0, 0, 1000, record, &first));
        // The single token went to the first job, so this one needs a timer, and the thread is
        // created before enqueue returns.
        ASSERT_TRUE(DAVEFlowController_enqueue(fc, 1, 0, 0, 1000, record, &second));  // waits: a thread
        EXPECT_EQ(1, book.made.load());
        EXPECT_EQ("rFlow", book.name);
        // The start hook runs on the new thread and may lag behind enqueue, so it is polled,
        // unlike made.
        EXPECT_TRUE(testsupport::waitUntil([&] { return book.started.load() == 1; }));
        EXPECT_FALSE(DAVEFlowControllerRegistry_setThreadFactory(registry.self, nullptr, nullptr, nullptr));
    }
    // No polling here: deleting the registry has already stopped the thread, run the stop hook and
    // given the thread back.
    EXPECT_EQ(1, book.given.load());
    EXPECT_EQ(1, book.stopped.load());
    EXPECT_FALSE(DAVEFlowControllerRegistry_setThreadFactory(nullptr, factory, &hooks, workers));
    ZIZOWorkerFactory_delete(workers);
    VOXOsapiThreadFactory_delete(factory);
    // Deleted last, because the custom factory forwards to it.
    VOXOsapiThreadFactory_delete(book.defaults);
}
