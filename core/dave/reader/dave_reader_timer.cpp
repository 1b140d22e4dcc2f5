/* The reader's timer: lifespans, deadlines and the purges of the reader data lifecycle and of
 * the reader resource limits. */
#include "dave/reader/dave_reader_private.h"

/* Removes samples whose lifespan ran out. */
void DAVEPsReader::expire(const VOXNtpTime &now)
{
    if (!expires()) {
        return;
    }
    // Keys are collected here and looked up again after the loop, so no instance is purged while
    // `instances` is being iterated.
    std::vector<Key> touched;
    for (auto &[key, instance] : instances) {
        bool removed = false;
        for (auto it = instance->samples.begin(); it != instance->samples.end();) {
            // The iterator moves on before the entry can be removed, so the removal does not pull
            // the position out from under the loop.
            Entry *entry = *it++;
            // An expiry equal to `now` already counts as run out. Entries without valid data are
            // passed over and stay.
            if (entry->valid && compareTime(entry->expiry, now) <= 0) {
                removeEntry(entry);
                removed = true;
                ++cache.expiredDropped;
            }
        }
        if (removed) {
            touched.push_back(key);
        }
    }
    for (const Key &key : touched) {
        if (Instance *instance = findInstance(key)) {
            purgeInstanceIfDone(instance);
        }
    }
}

/* One pass of the timer: lifespans, deadlines and the reader data lifecycle's purges. */
void DAVEPsReader::runTimerPass(std::vector<PendingStatus> *pending)
{
    // Lifespans are compared in wall-clock time, while everything after this line measures elapsed
    // time on the steady clock, which clock adjustments do not move.
    expire(wallNow());
    const auto now = SteadyClock::now();
    if (!isInfinite(qos.deadline)) {
        const auto period = toDuration(qos.deadline);
        for (auto &[key, instance] : instances) {
            if (instance->instanceState != DAVE_ALIVE_INSTANCE_STATE || now - instance->lastUpdate < period) {
                continue;
            }
            // Restarting the period here limits an instance to one miss per pass: with a period of
            // 1 s and a last update at 0 s, a pass at 3.5 s counts one miss, and the next is due
            // at 4.5 s.
            instance->lastUpdate = now;
            // An owner that missed its deadline gives the instance up.
            instance->hasOwner = false;
            ++deadlineStatus.totalCount;
            ++deadlineStatus.totalCountChange;
            deadlineStatus.lastInstanceHandle = handleOf(instance->key);
            PendingStatus status{};
            status.event = DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED;
            status.bit = DAVE_STATUS_REQUESTED_DEADLINE_MISSED;
            // Each pending status takes its own copy of the running totals; if the push below runs
            // out of memory, that notification is lost but the totals keep the miss.
            status.data.deadline = deadlineStatus;
            try {
                pending->push_back(status);
            } catch (const std::bad_alloc &) {
            }
        }
    }
    const DAVEReaderDataLifecycleQosPolicy &lifecycle = qos.readerDataLifecycle;
    // Instances are only gathered in the loops below and purged afterwards, so that `instances` is
    // not changed while it is walked.
    std::vector<Instance *> purge;
    for (auto &[key, instance] : instances) {
        const VOXNtpTime *delay = nullptr;
        if (instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
            delay = &lifecycle.autopurgeNowriterSamplesDelay;
        } else if (instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            delay = &lifecycle.autopurgeDisposedSamplesDelay;
        }
        // An infinite delay is ruled out before it is converted. A delay of zero is met by the
        // first pass after the instance stopped being alive.
        if (delay != nullptr && !isInfinite(*delay) && now - instance->notAliveSince >= toDuration(*delay)) {
            purge.push_back(instance);
        }
    }
    // A disposed instance without samples is forgotten after its delay, even with live writers.
    if (!isInfinite(lifecycle.autopurgeDisposedInstancesDelay)) {
        for (auto &[key, instance] : instances) {
            // The search keeps an instance from being queued twice, which happens when its samples
            // delay has passed too; the second round would then use an instance already purged.
            if (instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE && instance->samples.empty() &&
                now - instance->notAliveSince >= toDuration(lifecycle.autopurgeDisposedInstancesDelay) &&
                std::find(purge.begin(), purge.end(), instance) == purge.end()) {
                purge.push_back(instance);
            }
        }
    }
    for (Instance *instance : purge) {
        // The loop ends only because removeEntry takes the entry out of the instance's list.
        while (!instance->samples.empty()) {
            removeEntry(instance->samples.front());
        }
        instance->writers.clear();
        purgeInstanceIfDone(instance, true);
    }
    purgeVirtualWriters(now, false);
    purgeNotAliveWriters(now, pending);
}

// Besides the configured periods, a virtual hold needs the timer, since runTimer is what releases
// held samples whose waiting time passed.
bool DAVEPsReader::needsTimer() const
{
    const DAVEReaderDataLifecycleQosPolicy &lifecycle = qos.readerDataLifecycle;
    return !isInfinite(qos.deadline) || expires() ||
           !isInfinite(lifecycle.autopurgeNowriterSamplesDelay) || !isInfinite(lifecycle.autopurgeDisposedSamplesDelay) ||
           !isInfinite(lifecycle.autopurgeDisposedInstancesDelay) ||
           !isInfinite(qos.readerResourceLimits.autopurgeRemoteVirtualWriterDelay) || purgesNotAliveWriters() ||
           holdsVirtual.load();
}

// Holds `mutex` for the whole loop except while waiting, dispatching statuses and releasing held
// virtual samples. The tick is worked out anew each round, so a changed period counts from the
// next one.
void DAVEPsReader::runTimer()
{
    ZIZOWorker *worker = threadWorker();
    std::unique_lock<std::mutex> lock(mutex);
    while (!timerStop) {
        // Wake often enough for the shortest period asked for, and at least every 100 ms.
        SteadyClock::duration tick = std::chrono::milliseconds(100);
        const VOXNtpTime notAlive =
                purgesNotAliveWriters() ? qos.readerResourceLimits.autopurgeRemoteNotAliveWriterDelay
                                        : osapi::kNtpTimeInfinite;
        /* A zero delay for disposed instances needs no short tick: such an instance goes as soon
         * as it is disposed and empty (purgeInstanceIfDone); the pass is a safety net. */
        const VOXNtpTime disposedInstances = isZero(qos.readerDataLifecycle.autopurgeDisposedInstancesDelay)
                                                     ? osapi::kNtpTimeInfinite
                                                     : qos.readerDataLifecycle.autopurgeDisposedInstancesDelay;
        for (const VOXNtpTime *time : std::initializer_list<const VOXNtpTime *>{
                     &qos.deadline, &qos.lifespan, &shortestWriterLifespan,
                     &qos.readerDataLifecycle.autopurgeNowriterSamplesDelay,
                     &qos.readerDataLifecycle.autopurgeDisposedSamplesDelay, &disposedInstances,
                     &qos.readerResourceLimits.autopurgeRemoteVirtualWriterDelay, &notAlive}) {
            if (!isInfinite(*time)) {
                // A quarter of the period, kept between 1 ms and 100 ms: 200 ms gives 50 ms, 2 ms
                // gives 1 ms, and 10 s leaves the 100 ms.
                tick = std::min(tick, std::max<SteadyClock::duration>(toDuration(*time) / 4,
                                                                      std::chrono::milliseconds(1)));
            }
        }
        if (holdsVirtual.load()) {
            // Held virtual samples go when their waiting time passed.
            for (const VOXNtpTime *time : {&qos.availability.maxDataAvailabilityWaitingTime,
                                           &qos.availability.maxEndpointAvailabilityWaitingTime}) {
                // Negative, zero and infinite times set no release moment, matching waitingOf, so
                // they must not shorten the tick.
                if (time->sec >= 0 && !isZero(*time) && !isInfinite(*time)) {
                    tick = std::min(tick, std::max<SteadyClock::duration>(toDuration(*time) / 4,
                                                                          std::chrono::milliseconds(1)));
                }
            }
        }
        // The wait gives up `mutex` meanwhile. An early or spurious wake-up merely runs a pass
        // sooner, as the pass compares times itself.
        timerWake.wait_for(lock, tick);
        if (timerStop) {
            break;
        }
        std::vector<PendingStatus> pending;
        const int64_t before = sampleCount;
        runTimerPass(&pending);
        if (before != sampleCount || !pending.empty()) {
            updateConditions(worker);
        }
        if (!pending.empty()) {
            // The mutex is not recursive, so statuses are dispatched without it; otherwise a
            // listener calling back into the reader could block on its own thread.
            lock.unlock();
            dispatch(pending, false, worker);
            lock.lock();
        }
        if (holdsVirtual.load()) {
            // The list is taken over while `mutex` is still held, then cleared explicitly because
            // a moved-from vector has no guaranteed content.
            const std::vector<rtps::Guid> forgotten = std::move(forgottenVirtual);
            forgottenVirtual.clear();
            // releaseHeldVirtual takes `virtualRelease`, and holdVirtual locks that before
            // `mutex`. Keeping `mutex` here would reverse the order and could deadlock the two
            // threads.
            lock.unlock();
            releaseHeldVirtual(forgotten);
            lock.lock();
        }
    }
    lock.unlock();
    // Must run on this same thread, as it gives back the worker belonging to the calling thread.
    ZIZOWorkerFactory_destroyWorkerPerThread(factory);
}
