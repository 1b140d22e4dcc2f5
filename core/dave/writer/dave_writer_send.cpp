/* Sending: a change through the engine writer, synchronously or on the flow controller, held
 * back while the group holds publications. */
#include "dave/writer/dave_writer_private.h"

namespace vox::dave::writer {

// ---- Sending ----

namespace {

// One change through the engine writer. `givesUpPayload`: the change's payload buffer is not read
// after the write, which may take its storage in exchange for another buffer (see
// rtps::WriteOptions::givenUp). `now`: the writer's reading of the engine's clock for the write,
// taken just before (nullptr: the engine reads the clock). Inlined into its two callers (one of
// them every write's).
[[gnu::always_inline]] inline DAVEReturnCode_t engineWrite(rtps::Writer *engine, HeldChange &change,
                                                           std::chrono::milliseconds maxBlocking,
                                                           rtps::SequenceNumber *sn, rtps::WaitGate *gate = nullptr,
                                                           bool givesUpPayload = false,
                                                           const event::Clock::time_point *now = nullptr)
{
    if (engine == nullptr) {
        return DAVE_RETCODE_NOT_ENABLED;
    }
    rtps::WriteOptions options;
    if (change.hasQos) {
        // The cookie is pointed at where the change holds it now (a held change moves).
        change.qos->cookie = change.cookie.empty() ? nullptr : change.cookie.data();
        change.qos->cookieLength = static_cast<uint32_t>(change.cookie.size());
        options.qos = change.qos.get();
    }
    options.lifespan = change.lifespan;
    options.coherent = change.coherent;
    options.channels = change.channels;
    options.filteredOut = change.filteredOut.get();
    options.gate = gate;
    options.givenUp = givesUpPayload ? &change.payload : nullptr;
    options.now = now;
    return engine->write(change.payload.data(), change.payload.size(), change.hasKeyHash ? &change.keyHash : nullptr,
                         change.kind, change.timestamp, maxBlocking, sn, options);
}

}  // namespace

void asyncSend(void *param)
{
    const uint64_t source = reinterpret_cast<uintptr_t>(param);
    std::shared_ptr<AsyncState> state;
    {
        std::lock_guard<std::mutex> lock(g_asyncMutex);
        auto found = g_async.find(source);
        if (found != g_async.end()) {
            state = found->second.lock();
        }
    }
    if (state == nullptr) {
        return;
    }
    HeldChange change;
    std::shared_ptr<rtps::Writer> engine;
    event::EventThread *thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->queue.empty()) {
            return;
        }
        change = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->sending;
        engine = state->engine;
        thread = state->thread;
    }
    // The flow controller let it go: the publisher's thread sends it, in the order let go.
    if (thread != nullptr) {
        std::shared_ptr<HeldChange> handed;
        try {
            handed = std::make_shared<HeldChange>(std::move(change));
            thread->schedule(event::Clock::now(), [state, engine, handed] {
                sendAsynchronous(state, engine, *handed);
                return event::EventThread::kDone;
            });
            return;
        } catch (const std::bad_alloc &) {
            if (handed != nullptr) {
                sendAsynchronous(state, engine, *handed);
                return;
            }
        }
    }
    sendAsynchronous(state, engine, change);
}

// Sends a change of an asynchronous writer that the flow controller let go (taken from its queue).
void sendAsynchronous(const std::shared_ptr<AsyncState> &state, const std::shared_ptr<rtps::Writer> &engine,
                      HeldChange &change)
{
    rtps::SequenceNumber written = 0;
    DAVEReturnCode_t result = engineWrite(engine.get(), change, state->maxBlocking, &written);
    if (result != DAVE_RETCODE_OK) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "asynchronous write");
    } else if (state->dispatchingWriter != nullptr) {
        dave::topicQueriesSent(state->dispatchingWriter, change.payload.data(), change.payload.size(),
                               change.hasKeyHash ? &change.keyHash : nullptr, change.kind, change.timestamp, written);
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        --state->sending;
    }
    state->outstanding->release(1);
    state->drained.notify_all();
}

namespace {

// Queues one change of an asynchronous writer on its flow controller (sendMutex held); see sendTo.
DAVEReturnCode_t queueOnController(DAVEPsWriter *w, std::chrono::milliseconds blocking, HeldChange &&change,
                                   rtps::WaitGate *gate)
{
    const uint32_t bytes = static_cast<uint32_t>(change.payload.size());
    const int32_t priority = change.priority.value_or(w->qos.publishMode.publicationPriority);
    // A place among the participant's unsent asynchronous samples: a write waits for one as
    // for room in a full history. Changes released from a hold (no gate) were accepted when
    // written and are never refused here.
    if (gate == nullptr) {
        w->async->outstanding->add();
    } else if (!w->async->outstanding->acquire(blocking)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "outstanding_asynchronous_sample_allocation reached");
        return DAVE_RETCODE_TIMEOUT;
    }
    {
        std::lock_guard<std::mutex> lock(w->async->mutex);
        w->async->queue.push_back(std::move(change));
    }
    if (!DAVEFlowController_enqueue(w->flowController, w->source, priority, 0,
                                    bytes, asyncSend, reinterpret_cast<void *>(static_cast<uintptr_t>(w->source)))) {
        {
            std::lock_guard<std::mutex> lock(w->async->mutex);
            w->async->queue.pop_back();
        }
        w->async->outstanding->release(1);
        return DAVE_RETCODE_OUT_OF_RESOURCES;
    }
    return DAVE_RETCODE_OK;
}

}  // namespace

// Sends one change now through the engine writer, waiting up to `blocking` for room (as `gate`
// lets): synchronously, or queued on the flow controller (sendMutex held).
DAVEReturnCode_t sendTo(DAVEPsWriter *w, std::chrono::milliseconds blocking, HeldChange &&change,
                        rtps::SequenceNumber *sn, rtps::WaitGate *gate, const event::Clock::time_point *now)
{
    if (w->flowController != nullptr && w->async != nullptr) {
        return queueOnController(w, blocking, std::move(change), gate);
    }
    // The engine writer without a reference of its own (no count raised and dropped per write):
    // `w->engine` changes only with sendMutex held as well as mutex (enable stores it, destroy
    // takes it away), and sendMutex is held here until the write returns, so the writer's own
    // reference keeps it alive all through (NULL before enable and once destroyed: NOT_ENABLED).
    rtps::Writer *const engine = w->engine.get();
    rtps::SequenceNumber written = 0;
    // The change's payload is read again below only for topic queries: otherwise the engine may
    // keep its buffer rather than copy it (the writer reuses whatever buffer comes back).
    const bool topicQueries = w->qos.topicQueryDispatch.enable != 0;
    const DAVEReturnCode_t result = engineWrite(engine, change, blocking, &written, gate, !topicQueries, now);
    if (sn != nullptr) {
        *sn = written;
    }
    // Topic queries answer from what went out; continuous ones get what they select of it.
    if (result == DAVE_RETCODE_OK && topicQueries) {
        dave::topicQueriesSent(w, change.payload.data(), change.payload.size(),
                               change.hasKeyHash ? &change.keyHash : nullptr, change.kind, change.timestamp, written);
    }
    return result;
}

// Converts what every write reads of the writer's QoS once, when the QoS is set (mutex held, or
// the writer not yet shared).
void noteWriteTimes(DAVEPsWriter *w)
{
    w->writeBlocking = toMilliseconds(w->qos.reliability.maxBlockingTime, std::chrono::hours(24 * 365));
    w->writeLifespan = osapi::toDuration(w->qos.lifespan).value_or(rtps::WriteOptions::kLifespanForever);
}

// Sends one change now (sendMutex held).
DAVEReturnCode_t sendNow(DAVEPsWriter *w, HeldChange &&change, rtps::SequenceNumber *sn)
{
    std::chrono::milliseconds blocking{0};
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        blocking = blockingOf(w);
    }
    return sendTo(w, blocking, std::move(change), sn);
}

// Sends what was held back, in order (sendMutex held). Stops at the first failure (kept).
void flushHeld(DAVEPsWriter *w)
{
    for (;;) {
        HeldChange change;
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            if (w->held.empty()) {
                return;
            }
            change = std::move(w->held.front());
            w->held.pop_front();
        }
        if (sendNow(w, std::move(change), nullptr) != DAVE_RETCODE_OK) {
            WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "held-back write");
        }
    }
}


}  // namespace vox::dave::writer

namespace vox::dave::writer {


// Records that a writer wrote in the group's open group-scope set (g_groupMutex held): the
// subscribers learn from the list which writers' parts make the set whole.
void noteGroupWriter(GroupHold &hold, rtps::EntityId writer)
{
    if (hold.groupWriters == nullptr) {
        hold.groupWriters = std::make_shared<std::vector<rtps::EntityId>>();
    }
    auto &writers = *hold.groupWriters;
    if (std::find(writers.begin(), writers.end(), writer) == writers.end()) {
        writers.push_back(writer);
    }
}

// Sends a change or holds it back while the group holds publications. The history is already
// updated by the caller; a failed send undoes nothing there but the caller's own bookkeeping.
// `blocking` is what the caller read under the writer's lock for this write.
DAVEReturnCode_t deliver(DAVEPsWriter *w, HeldChange &&change, std::chrono::milliseconds blocking,
                         rtps::SequenceNumber *sn, const event::Clock::time_point *now)
{
    // Waiting for the turn behind a write that waits for room is blocking too. A turn taken at
    // once waited behind nobody: no holder of the turn waits for room then (only the holder
    // waits in the engine), so the gate would have let the write queue, and it had nothing to
    // count while it queued.
    std::unique_lock<std::mutex> sending(w->sendMutex, std::try_to_lock);
    if (!sending.owns_lock()) {
        if (!w->blockingGate.queue()) {
            WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "max_concurrent_blocking_threads reached");
            return DAVE_RETCODE_OUT_OF_RESOURCES;
        }
        sending.lock();
        w->blockingGate.dequeue();
        now = nullptr;  // the write's reading is as old as the wait
    }
    if (g_anyHold.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_groupMutex);
        auto found = g_groups.find(w->group);
        if (found != g_groups.end() && found->second.holding()) {
            std::lock_guard<std::mutex> history(w->mutex);
            GroupHold &hold = found->second;
            // A held change gets its inline QoS record now: the release marks the end of its
            // coherent set in it (markCoherentSets), where nothing may fail.
            try {
                (void)change.qosRecord();
            } catch (const std::bad_alloc &) {
                return DAVE_RETCODE_OUT_OF_RESOURCES;
            }
            change.inCoherentSet = hold.coherent > 0 && hold.coherentAccess;
            if (change.inCoherentSet && hold.groupScope) {
                // Numbered in the order the application wrote, across the group's writers.
                change.hasQos = true;
                change.qos->hasGroupSeqNum = true;
                change.qos->groupSeqNum = g_groupSequence.fetch_add(1) + 1;
                if (hold.groupSetStart == 0) {
                    hold.groupSetStart = change.qos->groupSeqNum;
                }
                change.qos->hasGroupCoherentSet = true;
                change.qos->groupCoherentSetStart = hold.groupSetStart;
            }
            try {
                if (change.inCoherentSet && hold.groupScope) {
                    noteGroupWriter(hold, rtps::EntityId{w->objectId});
                    change.groupWriters = hold.groupWriters;
                }
                w->held.push_back(std::move(change));
            } catch (const std::bad_alloc &) {
                return DAVE_RETCODE_OUT_OF_RESOURCES;
            }
            return DAVE_RETCODE_OK;
        }
    }
    // What a released hold left behind (its release may not have reached this writer yet)
    // goes first, with its coherent sets marked. Nothing is left behind in the common case,
    // which then sends with what the caller read: the held changes are only added and taken
    // under sendMutex, held here, so looking at them needs no writer's lock.
    if (!w->held.empty()) {
        {
            std::lock_guard<std::mutex> history(w->mutex);
            markCoherentSets(w);
        }
        flushHeld(w);
        return sendNow(w, std::move(change), sn);
    }
    const DAVEReturnCode_t result = sendTo(w, blocking, std::move(change), sn, &w->blockingGate, now);
    if (result == DAVE_RETCODE_OUT_OF_RESOURCES && (w->flowController == nullptr || w->async == nullptr)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "max_concurrent_blocking_threads reached");
    }
    return result;
}

}  // namespace vox::dave::writer
