/*
 * Meters queued send jobs through a token bucket per controller. An enqueued job joins its
 * source's queue, then service refills the bucket, takes the jobs the tokens cover and calls their
 * send functions. Jobs left over under a finite period are retried by a timer at the next period
 * start; under an infinite period no timer is set, and they wait for a trigger or another enqueue.
 * The registry owns the controllers and the one event thread they share. Where both are needed, a
 * controller's sendMutex is taken before its mutex, and the registry's mutex is never held
 * together with either.
 */
#include "dave/writer/dave_flow_controller.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "event/event_clock.h"
#include "event/event_thread.h"
#include "dave/participant/dave_participant.h"
#include "zizo/zizo_worker.h"

using vox::event::Clock;
using vox::event::EventThread;

struct DAVEFlowControllerRegistry;

namespace {

// Marks a missing bound, with a different effect per field: unlimited leaking empties the bucket,
// unlimited adding fills it, and unlimited bytes per token makes a job of any size cost one token.
constexpr int32_t kUnlimited = -1;

// One deferred call of send(param). Nothing here releases param, and a job dropped by detachSource
// never has its send function called, so the owner of the source must account for what param
// points to.
struct Job {
    uint64_t source;
    int32_t priority;
    int64_t deadlineNs;
    uint32_t bytes;
    uint64_t order;
    DAVEFlowControllerSendFunction send;
    void *param;
};

bool periodIsInfinite(const DAVEFlowControllerProperty &p)
{
    // Either field holding the marker is enough. Test this before calling periodOf, which would
    // take the marker for an ordinary number.
    return p.periodSec == DAVE_FLOW_CONTROLLER_PERIOD_INFINITE ||
           p.periodNanosec == static_cast<uint32_t>(DAVE_FLOW_CONTROLLER_PERIOD_INFINITE);
}

Clock::duration periodOf(const DAVEFlowControllerProperty &p)
{
    return std::chrono::seconds(p.periodSec) + std::chrono::nanoseconds(p.periodNanosec);
}

}  // namespace

// One token bucket with its queues. Queues are created on a source's first job and stay, even when
// empty, until that source is detached.
struct DAVEFlowController {
    // Not owned: the registry owns the controller and lives longer. It is needed to reach the
    // shared event thread.
    DAVEFlowControllerRegistry *registry = nullptr;
    // Set once by create and unique in the registry; it does not change afterwards, so it is read
    // without the controller's mutex.
    std::string name;
    bool builtin = false;
    // Kept for the caller and handed back as given; it is neither used nor freed here.
    void *userObject = nullptr;

    /* Guards everything below. */
    mutable std::mutex mutex;
    // The scheduling policy in it stays fixed after creation, as setProperty refuses to change it.
    DAVEFlowControllerProperty property{};
    // Held in 64 bits, so that adding a 32-bit amount to an already large count cannot overflow.
    int64_t tokens = 0;
    /* Start of the current period (engine clock). */
    Clock::time_point periodStart{};
    /* Jobs per source, each in queueing order; sources in the order they first queued. */
    std::map<uint64_t, std::deque<Job>> queues;
    // Round robin walks this list because the map is sorted by source number, not by arrival. A
    // source must be in both or in neither.
    std::vector<uint64_t> sourceOrder;
    uint64_t lastSource = 0;
    // Needed next to lastSource because 0 may be a real source number and cannot mean that nobody
    // was served yet.
    bool servedAny = false;
    // Runs across all sources, so that jobs of equal priority or deadline from different queues
    // leave in the order they were queued.
    uint64_t nextOrder = 0;
    // Equals the total size of all queues, so each push, pop and removal of a queue has to adjust
    // it.
    uint32_t pending = 0;
    // Counts attached sources, including those that have not queued anything. While it is above
    // zero the controller cannot be destroyed.
    uint32_t sources = 0;
    /* Timer of the registry's event thread (0: none). */
    uint64_t event = 0;

    /* Held while send functions run, so that one controller's jobs leave in order. */
    std::mutex sendMutex;

    /* Brings the bucket up to `now`: each whole period leaks, then adds tokens. */
    void refill(Clock::time_point now)
    {
        if (periodIsInfinite(property)) {
            return;
        }
        const Clock::duration period = periodOf(property);
        // The zero test protects the division below. Before a full period has passed there is
        // nothing to add.
        if (period <= Clock::duration::zero() || now < periodStart + period) {
            return;
        }
        const auto periods = (now - periodStart) / period;
        // Advances by whole periods and not to now, so the part already elapsed still counts: with
        // a 10 ms period and 35 ms gone, the start moves by 30 ms and the next refill is due in 5
        // ms.
        periodStart += period * periods;
        /* After a few periods the bucket is as full as it gets; no need to step through all. */
        const int64_t steps = std::min<int64_t>(periods, 4);
        for (int64_t i = 0; i < steps; ++i) {
            addPeriod();
        }
    }

    void addPeriod()
    {
        // Leaking comes before adding, and the cap comes last. With 5 tokens, 2 leaked, 4 added
        // and a maximum of 6, the count goes 5, 3, 7, 6.
        if (property.tokensLeakedPerPeriod == kUnlimited) {
            tokens = 0;
        } else {
            tokens = std::max<int64_t>(0, tokens - property.tokensLeakedPerPeriod);
        }
        if (property.tokensAddedPerPeriod == kUnlimited) {
            tokens = std::numeric_limits<int32_t>::max();
        } else {
            tokens += property.tokensAddedPerPeriod;
        }
        if (property.maxTokens != kUnlimited) {
            tokens = std::min<int64_t>(tokens, property.maxTokens);
        }
    }

    int64_t tokensFor(uint32_t bytes) const
    {
        // The test for zero and below also keeps the division underneath valid.
        if (property.bytesPerToken == kUnlimited || property.bytesPerToken <= 0) {
            return 1;
        }
        const int64_t per = property.bytesPerToken;
        // Rounds up, with at least one token: 1500 bytes at 1024 per token cost (1500 + 1023) /
        // 1024 = 2, and an empty job still costs 1.
        return std::max<int64_t>(1, (static_cast<int64_t>(bytes) + per - 1) / per);
    }

    bool bucketFull() const
    {
        // An unlimited bucket never counts as full, so the exception for oversized jobs in
        // takeSendable cannot apply to it.
        return property.maxTokens != kUnlimited && tokens >= property.maxTokens;
    }

    /* The source whose head job goes next under the scheduling policy, or nullptr. */
    std::deque<Job> *pick()
    {
        std::deque<Job> *best = nullptr;
        if (property.schedulingPolicy == DAVE_FLOW_CONTROLLER_SCHED_RR) {
            /* The first source after the last served one, in first-queued order. */
            const std::size_t n = sourceOrder.size();
            // Starting at 0 also covers a last served source that has since been detached and is
            // no longer found.
            std::size_t start = 0;
            if (servedAny) {
                for (std::size_t i = 0; i < n; ++i) {
                    if (sourceOrder[i] == lastSource) {
                        start = i + 1;
                        break;
                    }
                }
            }
            // With sources 7, 3, 9 and 3 served last, start is 2 and the search goes 9, 7, 3. The
            // served source comes last, so it gets another turn only if the others have nothing.
            // Without sources the loop does not run, and the modulo never sees a zero.
            for (std::size_t k = 0; k < n; ++k) {
                auto it = queues.find(sourceOrder[(start + k) % n]);
                if (it != queues.end() && !it->second.empty()) {
                    return &it->second;
                }
            }
            return nullptr;
        }
        // Only the heads of the queues compete, so a source's own jobs keep their order even if a
        // later one has a higher priority or an earlier deadline.
        for (auto &[source, queue] : queues) {
            if (queue.empty()) {
                continue;
            }
            if (best == nullptr) {
                best = &queue;
                continue;
            }
            const Job &a = queue.front();
            const Job &b = best->front();
            bool better = false;
            if (property.schedulingPolicy == DAVE_FLOW_CONTROLLER_SCHED_EDF) {
                // The earlier deadline wins; on a tie the job queued first goes first.
                better = a.deadlineNs < b.deadlineNs || (a.deadlineNs == b.deadlineNs && a.order < b.order);
            } else {
                // Reached for any policy that is neither round robin nor deadline based: the
                // larger priority number wins.
                better = a.priority > b.priority || (a.priority == b.priority && a.order < b.order);
            }
            if (better) {
                best = &queue;
            }
        }
        return best;
    }

    /* Takes the jobs the bucket allows now, in sending order. */
    std::vector<Job> takeSendable()
    {
        std::vector<Job> out;
        while (pending > 0) {
            std::deque<Job> *queue = pick();
            if (queue == nullptr) {
                break;
            }
            const int64_t need = tokensFor(queue->front().bytes);
            // A chosen job that the tokens do not cover ends the round, and no smaller job may
            // overtake it. With 3 tokens and two jobs of 2 each, the first goes and the second
            // waits with 1 token left.
            if (tokens >= need) {
                tokens -= need;
            } else if (bucketFull()) {
                tokens = 0;  // larger than the bucket: goes when the bucket is full
            } else {
                break;
            }
            // Copied before the pop, which destroys the queue's own job; lastSource is then read
            // from the copy.
            out.push_back(queue->front());
            queue->pop_front();
            --pending;
            lastSource = out.back().source;
            servedAny = true;
        }
        return out;
    }
};

// Owns the controllers and the event thread that runs their timers. Its mutex guards the list, the
// limit and the creation of the thread.
struct DAVEFlowControllerRegistry {
    std::mutex mutex;
    // Held through unique_ptr so that the pointers given to callers stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<DAVEFlowController>> controllers;
    // A negative value means no limit.
    int32_t limit = -1;  // of controllers not builtin
    /* Started when a controller with a finite period first has queued work. */
    std::unique_ptr<EventThread> events;
    /* How that thread is made (DAVEFlowControllerRegistry_setThreadFactory). */
    vox::osapi::ThreadSettings threadSettings;

    EventThread *eventThread()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Creation happens under the lock, so two controllers that need a timer at the same moment
        // share one thread.
        if (events == nullptr) {
            events = std::make_unique<EventThread>("rFlow", threadSettings);
        }
        return events.get();
    }
};

namespace {

/* Sends what the bucket allows; returns the time of the next period start when jobs remain and the
 * period is finite, else kDone. */
Clock::time_point service(DAVEFlowController *fc)
{
    // Held from taking the jobs until the last one is sent; otherwise a second thread could take
    // later jobs and send them first. The mutex is not recursive, so a send function must not
    // enqueue on or trigger the same controller.
    std::lock_guard<std::mutex> sending(fc->sendMutex);
    std::vector<Job> jobs;
    Clock::time_point next = EventThread::kDone;
    {
        // Released before the send functions run, so that a slow send does not block callers that
        // only read the counts or the property.
        std::lock_guard<std::mutex> lock(fc->mutex);
        fc->refill(Clock::now());
        jobs = fc->takeSendable();
        // After the refill the start lies within the current period, so this sum is the moment
        // when new tokens arrive.
        if (fc->pending > 0 && !periodIsInfinite(fc->property)) {
            next = fc->periodStart + periodOf(fc->property);
        }
    }
    for (const Job &job : jobs) {
        job.send(job.param);
    }
    return next;
}

/* How long the controller's timer sleeps while nothing is queued. */
constexpr auto kIdleWait = std::chrono::hours(1);

/* Makes sure the event thread visits the controller at `when`. The controller keeps one timer
 * from its first queued job until it is destroyed; while nothing is queued it sleeps kIdleWait. */
void armTimer(DAVEFlowController *fc, Clock::time_point when)
{
    // Fetched before the controller's mutex is taken, because eventThread locks the registry's
    // mutex and the two are not to be nested.
    EventThread *events = fc->registry->eventThread();
    std::lock_guard<std::mutex> lock(fc->mutex);
    // An existing timer is moved, not doubled, so each controller has at most one.
    if (fc->event != 0) {
        events->reschedule(fc->event, when);
        return;
    }
    fc->event = events->schedule(when, [fc] {
        const Clock::time_point next = service(fc);
        // Returning a far time in place of kDone keeps the timer registered, so the stored id
        // stays usable for reschedule. The lambda holds a plain pointer, so the timer must be
        // cancelled before the controller is freed.
        return next != EventThread::kDone ? next : Clock::now() + kIdleWait;
    });
}

// Removes the controller's timer. The id is cleared under the mutex, but cancel runs with no lock
// held, since the timer's callback takes the controller's mutexes itself.
void drop(DAVEFlowController *fc)
{
    EventThread *events = nullptr;
    uint64_t event = 0;
    {
        std::lock_guard<std::mutex> lock(fc->registry->mutex);
        // Read directly and not through eventThread, which would start a thread just to cancel
        // nothing.
        events = fc->registry->events.get();
    }
    {
        std::lock_guard<std::mutex> lock(fc->mutex);
        event = fc->event;
        fc->event = 0;
    }
    if (events != nullptr && event != 0) {
        events->cancel(event);
    }
}

}  // namespace

extern "C" {

VOXBoolean DAVEFlowControllerProperty_isConsistent(const DAVEFlowControllerProperty *p)
{
    if (p == nullptr) {
        return VOX_FALSE;
    }
    // Zero is refused for these fields: without added tokens or capacity no job could ever be paid
    // for. Leaking may be zero, which keeps unused tokens.
    const auto positiveOrUnlimited = [](int32_t v) { return v > 0 || v == kUnlimited; };
    if (p->schedulingPolicy < DAVE_FLOW_CONTROLLER_SCHED_RR || p->schedulingPolicy > DAVE_FLOW_CONTROLLER_SCHED_HPF) {
        return VOX_FALSE;
    }
    if (!positiveOrUnlimited(p->maxTokens) || !positiveOrUnlimited(p->tokensAddedPerPeriod) ||
        !positiveOrUnlimited(p->bytesPerToken) || p->tokensLeakedPerPeriod < kUnlimited) {
        return VOX_FALSE;
    }
    // Only a finite period has its parts checked, since the infinite marker would fail the range
    // test. A finite period of zero length is refused because refill divides by it.
    if (!periodIsInfinite(*p)) {
        if (p->periodSec < 0 || p->periodNanosec >= 1000000000u || (p->periodSec == 0 && p->periodNanosec == 0)) {
            return VOX_FALSE;
        }
    }
    return VOX_TRUE;
}

DAVEFlowControllerRegistry *DAVEFlowControllerRegistry_new(void)
{
    // Gives null when memory runs out, so that callers in C get no exception for it.
    return new (std::nothrow) DAVEFlowControllerRegistry();
}

VOXBoolean DAVEFlowControllerRegistry_setThreadFactory(DAVEFlowControllerRegistry *self,
                                                      VOXOsapiThreadFactory *factory, const DAVEThreadHooks *hooks,
                                                      ZIZOWorkerFactory *workerFactory)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // The settings are read only once, when the thread is made, so a later change would have no
    // effect and is refused.
    if (self->events != nullptr) {
        return VOX_FALSE;  // the thread exists already
    }
    vox::osapi::ThreadSettings settings;
    settings.factory = factory;
    // The hooks are copied and the callbacks capture that copy, so the caller's structure may go
    // away after the call. What its data pointers refer to must last as long as the thread.
    const DAVEThreadHooks copy = hooks != nullptr ? *hooks : DAVEThreadHooks{};
    // Runs inside the hooks, and so on the event thread, to get that thread's own worker. If no
    // factory or no worker is available, the hook is skipped.
    const auto workerOfThread = [workerFactory] {
        ZIZOWorkerFactory *workers = workerFactory != nullptr ? workerFactory : ZIZOWorkerGlobals_getWorkerFactory();
        return workers != nullptr ? ZIZOWorkerFactory_assertWorkerPerThread(workers) : nullptr;
    };
    if (copy.onStarted != nullptr) {
        settings.onStarted = [copy, workerOfThread] {
            if (ZIZOWorker *worker = workerOfThread()) {
                copy.onStarted(copy.onStartedData, worker);
            }
        };
    }
    if (copy.onStopped != nullptr) {
        settings.onStopped = [copy, workerOfThread] {
            if (ZIZOWorker *worker = workerOfThread()) {
                copy.onStopped(copy.onStoppedData, worker);
            }
        };
    }
    self->threadSettings = std::move(settings);
    return VOX_TRUE;
}

void DAVEFlowControllerRegistry_delete(DAVEFlowControllerRegistry *self)
{
    if (self == nullptr) {
        return;
    }
    // The thread is stopped before the controllers are freed, because its timers hold plain
    // pointers to them.
    if (self->events != nullptr) {
        self->events->stop();
    }
    self->events.reset();
    self->controllers.clear();
    delete self;
}

void DAVEFlowControllerRegistry_setLimit(DAVEFlowControllerRegistry *self, int32_t maximal)
{
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->limit = maximal;
}

DAVEFlowController *DAVEFlowControllerRegistry_create(DAVEFlowControllerRegistry *self, const char *name,
                                                      VOXBoolean builtin, const DAVEFlowControllerProperty *property,
                                                      VOXReturnCode_t *result)
{
    VOXReturnCode_t ignored = VOX_RETCODE_OK;
    // Bound to a local when the caller passes no result, so the paths below can assign a code
    // without a test.
    VOXReturnCode_t &rc = result != nullptr ? *result : ignored;
    if (self == nullptr || name == nullptr || !DAVEFlowControllerProperty_isConsistent(property)) {
        rc = VOX_RETCODE_BAD_PARAMETER;
        return nullptr;
    }
    // Held from the name check to the insertion, so two simultaneous calls cannot both add the
    // same name.
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &fc : self->controllers) {
        if (fc->name == name) {
            rc = VOX_RETCODE_ALREADY_EXISTS;
            return nullptr;
        }
    }
    // Builtin controllers neither count towards the limit nor are stopped by it. With a limit of 2
    // and two user controllers, a third gets OUT_OF_RESOURCES.
    if (builtin == VOX_FALSE && self->limit >= 0 &&
        std::count_if(self->controllers.begin(), self->controllers.end(),
                      [](const auto &c) { return !c->builtin; }) >= self->limit) {
        rc = VOX_RETCODE_OUT_OF_RESOURCES;
        return nullptr;
    }
    std::unique_ptr<DAVEFlowController> fc(new (std::nothrow) DAVEFlowController());
    if (fc == nullptr) {
        rc = VOX_RETCODE_OUT_OF_RESOURCES;
        return nullptr;
    }
    fc->registry = self;
    fc->name = name;
    fc->builtin = builtin != VOX_FALSE;
    fc->property = *property;
    // Without a start time the first refill would count periods from the clock's epoch.
    fc->periodStart = Clock::now();
    // A finite bucket begins with one period's tokens, so the first job need not wait for a period
    // to end.
    if (!periodIsInfinite(fc->property)) {
        fc->addPeriod();  // an on-demand bucket starts empty
    }
    self->controllers.push_back(std::move(fc));
    rc = VOX_RETCODE_OK;
    return self->controllers.back().get();
}

VOXReturnCode_t DAVEFlowControllerRegistry_destroy(DAVEFlowControllerRegistry *self, DAVEFlowController *controller)
{
    if (self == nullptr || controller == nullptr || controller->registry != self) {
        return VOX_RETCODE_BAD_PARAMETER;
    }
    {
        std::lock_guard<std::mutex> lock(controller->mutex);
        // Sources must be detached first; a refused call leaves the controller fully working,
        // timer included.
        if (controller->sources > 0) {
            return VOX_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    // The timer has to go before the controller is erased, as its callback uses the controller
    // through a plain pointer.
    drop(controller);
    {
        /* No send runs after this: the timer is gone and no source is attached. */
        std::lock_guard<std::mutex> sending(controller->sendMutex);
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto it = std::find_if(self->controllers.begin(), self->controllers.end(),
                           [controller](const auto &fc) { return fc.get() == controller; });
    if (it == self->controllers.end()) {
        return VOX_RETCODE_BAD_PARAMETER;
    }
    self->controllers.erase(it);
    return VOX_RETCODE_OK;
}

DAVEFlowController *DAVEFlowControllerRegistry_lookup(DAVEFlowControllerRegistry *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &fc : self->controllers) {
        if (fc->name == name) {
            return fc.get();
        }
    }
    return nullptr;
}

int32_t DAVEFlowControllerRegistry_list(DAVEFlowControllerRegistry *self, DAVEFlowController **out, int32_t capacity)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const int32_t count = static_cast<int32_t>(self->controllers.size());
    // Copies at most capacity entries but returns the full number, so a caller can pass null first
    // to learn the size it needs.
    for (int32_t i = 0; out != nullptr && i < count && i < capacity; ++i) {
        out[i] = self->controllers[static_cast<std::size_t>(i)].get();
    }
    return count;
}

const char *DAVEFlowController_getName(const DAVEFlowController *self)
{
    // The text belongs to the controller and is valid only until that is destroyed.
    return self != nullptr ? self->name.c_str() : nullptr;
}

VOXBoolean DAVEFlowController_isBuiltin(const DAVEFlowController *self)
{
    return self != nullptr && self->builtin ? VOX_TRUE : VOX_FALSE;
}

void DAVEFlowController_getProperty(const DAVEFlowController *self, DAVEFlowControllerProperty *property)
{
    if (self == nullptr || property == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *property = self->property;
}

VOXReturnCode_t DAVEFlowController_setProperty(DAVEFlowController *self, const DAVEFlowControllerProperty *property)
{
    if (self == nullptr || !DAVEFlowControllerProperty_isConsistent(property)) {
        return VOX_RETCODE_INCONSISTENT_POLICY;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Compared before anything is changed, so a refusal leaves tokens and property as they
        // were.
        if (property->schedulingPolicy != self->property.schedulingPolicy) {
            return VOX_RETCODE_IMMUTABLE_POLICY;
        }
        // Periods already elapsed are credited at the old rates before the new property takes
        // over.
        self->refill(Clock::now());
        self->property = *property;
        if (self->property.maxTokens != kUnlimited) {
            // Tokens saved under a larger maximum are cut at once: 10 tokens with a new maximum of
            // 4 become 4.
            self->tokens = std::min<int64_t>(self->tokens, self->property.maxTokens);
        }
        wake = self->pending > 0 && !periodIsInfinite(self->property);
    }
    if (wake) {
        // A timer set under the old property may be due far too late, so the event thread looks at
        // the queues now and works out the next visit. armTimer locks the controller's mutex
        // itself and has to be called after it is released.
        armTimer(self, Clock::now());
    }
    return VOX_RETCODE_OK;
}

void DAVEFlowController_setUserObject(DAVEFlowController *self, void *userObject)
{
    if (self != nullptr) {
        self->userObject = userObject;
    }
}

void *DAVEFlowController_getUserObject(const DAVEFlowController *self)
{
    return self != nullptr ? self->userObject : nullptr;
}

void DAVEFlowController_attachSource(DAVEFlowController *self)
{
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->sources;
    }
}

void DAVEFlowController_detachSource(DAVEFlowController *self, uint64_t source)
{
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto it = self->queues.find(source);
    if (it != self->queues.end()) {
        // Jobs still queued are discarded unsent, and pending drops by their number before the
        // queue is erased.
        self->pending -= static_cast<uint32_t>(it->second.size());
        self->queues.erase(it);
        self->sourceOrder.erase(std::remove(self->sourceOrder.begin(), self->sourceOrder.end(), source),
                                self->sourceOrder.end());
    }
    if (self->sources > 0) {
        --self->sources;
    }
}

VOXBoolean DAVEFlowController_enqueue(DAVEFlowController *self, uint64_t source, int32_t priority, int64_t deadlineNs,
                                      uint32_t bytes, DAVEFlowControllerSendFunction send, void *param)
{
    if (self == nullptr || send == nullptr) {
        return VOX_FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(self->mutex);
        // try_emplace leaves an existing queue alone, and inserted tells whether the source must
        // also be added to the round robin order.
        auto [it, inserted] = self->queues.try_emplace(source);
        if (inserted) {
            self->sourceOrder.push_back(source);
        }
        it->second.push_back(Job{source, priority, deadlineNs, bytes, self->nextOrder++, send, param});
        ++self->pending;
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    // May send right away on the caller's thread, including older jobs of other sources. The
    // result is true even if the new job is still waiting for tokens.
    const Clock::time_point next = service(self);
    if (next != EventThread::kDone) {
        armTimer(self, next);
    }
    return VOX_TRUE;
}

void DAVEFlowController_trigger(DAVEFlowController *self)
{
    if (self == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Refilling first credits the periods that have passed; the extra period's tokens then
        // come on top without moving the period start. For an infinite period the refill does
        // nothing, and this is how its bucket gets tokens.
        self->refill(Clock::now());
        self->addPeriod();
    }
    const Clock::time_point next = service(self);
    if (next != EventThread::kDone) {
        armTimer(self, next);
    }
}

uint32_t DAVEFlowController_getPendingCount(DAVEFlowController *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->pending;
}

int64_t DAVEFlowController_getTokenCount(DAVEFlowController *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Brings the bucket up to date first, as tokens are otherwise added only when jobs are served
    // or the property is set.
    self->refill(Clock::now());
    return self->tokens;
}

}  // extern "C"
