/* The RTPS writer's heartbeats (periodic, riding along data, to one reader, virtual) and
 * acknowledgments: waiting for them, application acknowledgments, readers without positive
 * acknowledgments, and liveliness. */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

namespace {

/* Whether the application of the reader behind `proxy` acknowledged change `sn`. */
bool appAcknowledged(const ReaderProxy &proxy, SequenceNumber sn)
{
    if (sn < proxy.appBase || sn < proxy.firstRelevant) {
        return true;
    }
    for (const auto &[first, last] : proxy.appRanges) {
        if (sn < first) {
            return false;
        }
        if (sn <= last) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool WriterImpl::waitForAcknowledgments(std::chrono::milliseconds timeout)
{
    flushBatch();  // what waits in the batch cannot be acknowledged
    return waitUntilAcknowledged(std::nullopt, timeout);
}

bool WriterImpl::waitForAcknowledgmentsUpTo(SequenceNumber sn, std::chrono::milliseconds timeout)
{
    return waitUntilAcknowledged(sn, timeout);
}

/* Waits until the changes up to `sn` (none: every change written so far) are acknowledged.
 * When they are not yet, the readers are asked now (what waits to be packed goes out with a
 * heartbeat) rather than at the next periodic heartbeat: a keep-all writer waiting for room
 * per instance would otherwise write a few samples per heartbeat period. */
bool WriterImpl::waitUntilAcknowledged(std::optional<SequenceNumber> sn, std::chrono::milliseconds timeout)
{
    auto done = [&] {
        const SequenceNumber upTo = sn.value_or(nextSn_ - 1);
        return allAcknowledged(upTo) && allAppAcknowledged(upTo) && requiredAcknowledged(upTo);
    };
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (done()) {
            return true;
        }
    }
    if (config_.reliable() && timeout.count() > 0 && !closed_.load(std::memory_order_acquire)) {
        /* The send lock is held by a write waiting for room (it asked) or by a thread
         * sending what was written, such as the pack event, whose heartbeat may be a final
         * one that nobody answers: tried again for a few milliseconds, so that a send under
         * way does not leave the readers unasked. */
        for (int attempt = 0; attempt < kAskAttempts; ++attempt) {
            std::unique_lock<std::mutex> sendLock(sendMutex_, std::try_to_lock);
            if (sendLock.owns_lock()) {
                askForAcknowledgments();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    AcknowledgmentWaiter waiter{sn, false};
    ackWaiters_.push_back(&waiter);
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::min<std::chrono::milliseconds>(timeout, std::chrono::hours(24 * 365 * 10)));
    bool acknowledged = false;
    for (;;) {
        /* Woken too when the required groups stop waiting for undiscovered readers. */
        const bool groupsWake = !config_.requiredGroups.empty() && requiredEndpointsBy_ < until &&
                                Clock::now() < requiredEndpointsBy_;
        const auto wake = groupsWake ? requiredEndpointsBy_ : until;
        acknowledged = cv_.wait_until(lock, wake, [&] { return done() || waiter.unblocked; });
        if (acknowledged || wake == until) {
            break;
        }
    }
    ackWaiters_.erase(std::find(ackWaiters_.begin(), ackWaiters_.end(), &waiter));
    return acknowledged && done();
}

void WriterImpl::unblockAcknowledgmentWaits(std::optional<SequenceNumber> sn)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (AcknowledgmentWaiter *waiter : ackWaiters_) {
            if (!sn.has_value() || waiter->upTo == sn) {
                waiter->unblocked = true;
            }
        }
    }
    cv_.notify_all();
}

bool WriterImpl::isApplicationAcknowledged(SequenceNumber sn) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!config_.applicationAcknowledgment) {
        return true;
    }
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.reliable && proxy.appAckReader && !appAcknowledged(proxy, sn)) {
            return false;
        }
    }
    return true;
}

void WriterImpl::onAppAck(const Guid &readerGuid, const AppAckSubmessage &m)
{
    if (!config_.applicationAcknowledgment || closed_.load(std::memory_order_acquire)) {
        return;
    }
    /* Changes newly acknowledged, reported after the lock is released; at most this many per
     * acknowledgment (a report is a notice, the acknowledgment state itself is complete). */
    constexpr std::size_t kMaxReports = 4096;
    std::vector<std::pair<SequenceNumber, const AppAckResponse *>> acknowledged;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(readerGuid);
        if (it == proxies_.end() || !it->second.reliable) {
            return;
        }
        ReaderProxy &proxy = it->second;
        if (proxy.appAckSeen && m.count <= proxy.lastAppAckCount) {
            return;  // an old or repeated acknowledgment
        }
        proxy.appAckSeen = true;
        proxy.appAckReader = true;
        proxy.lastAppAckCount = m.count;
        ReaderProxy previous;
        previous.firstRelevant = proxy.firstRelevant;
        previous.appBase = proxy.appBase;
        previous.appRanges.swap(proxy.appRanges);
        /* What the reader acknowledged stays acknowledged: its base never goes back. */
        proxy.appBase = std::max(proxy.appBase, std::min(m.base, nextSn_));
        for (const auto &range : m.ranges) {
            if (range.second >= proxy.appBase && range.first < nextSn_) {
                proxy.appRanges.emplace_back(std::max(range.first, proxy.appBase),
                                             std::min(range.second, nextSn_ - 1));
            }
        }
        if (config_.matchListener != nullptr) {
            const SequenceNumber from = std::max(previous.appBase, proxy.firstRelevant);
            SequenceNumber to = proxy.appBase - 1;  // the last change acknowledged now
            if (!proxy.appRanges.empty()) {
                to = std::max(to, proxy.appRanges.back().second);
            }
            for (SequenceNumber sn = from; sn <= to && acknowledged.size() < kMaxReports && sn - from < (1 << 20); ++sn) {
                if (!appAcknowledged(previous, sn) && appAcknowledged(proxy, sn)) {
                    acknowledged.emplace_back(sn, responseFor(m, sn));
                }
            }
        }
        cv_.notify_all();
    }
    if (!acknowledged.empty()) {
        CallGate::Pass pass(gate_);
        if (pass.open()) {
            for (const auto &[sn, response] : acknowledged) {
                if (response != nullptr) {
                    static const uint8_t kEmpty = 0;  // an empty response is one too
                    config_.matchListener->onApplicationAcknowledgment(
                            readerGuid, sn, response->data.empty() ? &kEmpty : response->data.data(),
                            response->data.size());
                } else {
                    config_.matchListener->onApplicationAcknowledgment(readerGuid, sn, nullptr, 0);
                }
            }
        }
    }
}

/* The reader's latest response that covers change `sn`, if any. */
const AppAckResponse *WriterImpl::responseFor(const AppAckSubmessage &m, SequenceNumber sn)
{
    for (auto it = m.responses.rbegin(); it != m.responses.rend(); ++it) {
        if (it->first <= sn && sn <= it->last) {
            return &*it;
        }
    }
    return nullptr;
}

void WriterImpl::assertLiveliness()
{
    if (closed_.load(std::memory_order_acquire)) {
        return;
    }
    markAsserted();
    std::shared_ptr<const std::vector<netio::Locator>> destinations;
    SequenceNumber first;
    SequenceNumber last;
    uint32_t count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        destinations = destinations_;
        last = nextSn_ - 1;
        first = history_.empty() ? nextSn_ : history_.begin()->first;
        count = ++heartbeatCount_;
    }
    if (destinations == nullptr || destinations->empty()) {
        return;
    }
    sharedHeartbeats_.fetch_add(1, std::memory_order_relaxed);
    MessageBuilder b(guid_.prefix);
    b.heartbeat(kEntityIdUnknown, guid_.entityId, first, last, count, true, true);
    host_.sendMessage(*destinations, b.bytes().data(), b.size(), transportPriority());
}

/* The writer's own count, so that the reader takes its later heartbeats too. */
void WriterImpl::probe(const Guid &reader, const std::vector<netio::Locator> &destinations)
{
    if (closed_.load(std::memory_order_acquire) || destinations.empty()) {
        return;
    }
    SequenceNumber first;
    SequenceNumber last;
    uint32_t count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = nextSn_ - 1;
        first = history_.empty() ? nextSn_ : history_.begin()->first;
        count = ++heartbeatCount_;
    }
    sendDirectedHeartbeat(reader, destinations, first, last, count, false);
}

void WriterImpl::participantAsserted()
{
    if (config_.qos.liveliness == disc::LivelinessKind::ManualByParticipant) {
        markAsserted();
    }
}

void WriterImpl::checkLiveliness()
{
    const auto leaseOrInfinite = osapi::toDuration(config_.qos.livelinessLease);
    if (config_.qos.liveliness == disc::LivelinessKind::Automatic || !leaseOrInfinite) {
        return;
    }
    const auto lease = *leaseOrInfinite;
    const Clock::time_point asserted{Clock::duration(lastAsserted_.load(std::memory_order_relaxed))};
    const bool lost = Clock::now() - asserted > lease && !livelinessLost_.exchange(true);
    if (lost && config_.matchListener != nullptr) {
        CallGate::Pass pass(gate_);
        if (pass.open()) {
            config_.matchListener->onLivelinessLost();
        }
    }
}

/* Under mutex_: the oldest change written since the reader matched that it has not
 * acknowledged (0: none, or a best-effort reader). */
SequenceNumber WriterImpl::firstUnacknowledged(const ReaderProxy &proxy) const
{
    const SequenceNumber oldest = std::max(proxy.acked + 1, proxy.firstRelevant);
    return proxy.reliable && oldest < nextSn_ ? oldest : 0;
}

/* Under mutex_: the changes written that some active reliable reader has not acknowledged
 * (beyond what it was never owed). */
SequenceNumber WriterImpl::unacknowledgedCount() const
{
    const SequenceNumber written = nextSn_ - 1;
    SequenceNumber acked = written;
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.reliable && proxy.active) {
            acked = std::min(acked, std::max(proxy.acked, proxy.firstRelevant - 1));
        }
    }
    return written - acked;
}

/* Under mutex_: a reader made progress through repairs; true when the heartbeat is to be
 * moved closer (no catch-up was under way). */
bool WriterImpl::noteCatchUp(Clock::time_point now)
{
    const bool started = !catchingUp(now);
    catchUpAt_ = now;
    return started && catchingUp(now) && heartbeatPeriod_ > kCatchUpHeartbeat;
}

/* Under mutex_: whether the periodic heartbeat comes at kCatchUpHeartbeat now: a reader made
 * progress through repairs within the period, and the quicker heartbeats since did not all go
 * unrewarded. */
bool WriterImpl::catchingUp(Clock::time_point now) const
{
    return catchUpAt_ != event::kNever && now - catchUpAt_ < heartbeatPeriod_ && fruitlessCatchUps_ < kFruitlessCatchUps;
}

/* Under mutex_: a reader acknowledged changes, or took fragments it had asked for. */
void WriterImpl::notedProgress(Clock::time_point now)
{
    progressAt_ = now;
    fruitlessCatchUps_ = 0;
}

/* Under mutex_, as the periodic heartbeat runs: one more quicker heartbeat without progress
 * since the one before, or progress (the count starts again). */
void WriterImpl::countCatchUpBeat(Clock::time_point now)
{
    if (!catchingUp(now)) {
        return;
    }
    if (catchUpBeatAt_ != event::kNever && (progressAt_ == event::kNever || progressAt_ < catchUpBeatAt_)) {
        fruitlessCatchUps_ += 1;
    } else {
        fruitlessCatchUps_ = 0;
    }
    catchUpBeatAt_ = now;
}

/* Under mutex_: the period of the periodic heartbeat now (see WriterProtocol). */
Clock::duration WriterImpl::heartbeatPeriodNow()
{
    Clock::duration period = configuredPeriodNow();
    if (catchingUp(Clock::now())) {
        period = std::min<Clock::duration>(period, kCatchUpHeartbeat);
    }
    if (newChangeHeartbeats_ < kNewChangeHeartbeats) {
        period = std::min<Clock::duration>(period, kCatchUpHeartbeat * (1u << (newChangeHeartbeats_ / 2)));
    }
    return std::max<Clock::duration>(period, std::chrono::milliseconds(1));
}

/* Under mutex_: the heartbeat period the protocol settings give now (the engine's quicker
 * heartbeats during repairs aside). */
Clock::duration WriterImpl::configuredPeriodNow()
{
    Clock::duration period = heartbeatPeriod_;
    if (protocol_.highWatermark > 0) {
        const SequenceNumber unacknowledged = unacknowledgedCount();
        if (unacknowledged >= protocol_.highWatermark) {
            fastHeartbeats_ = true;
        } else if (unacknowledged <= protocol_.lowWatermark) {
            fastHeartbeats_ = false;
        }
        if (fastHeartbeats_ && protocol_.fastHeartbeatPeriod.count() > 0) {
            period = std::min<Clock::duration>(period, protocol_.fastHeartbeatPeriod);
        }
    }
    if (protocol_.lateJoinerHeartbeatPeriod.count() > 0) {
        for (const auto &[guid, proxy] : proxies_) {
            if (proxy.reliable && proxy.active && proxy.acked < proxy.lateJoinerUpTo) {
                period = std::min<Clock::duration>(period, protocol_.lateJoinerHeartbeatPeriod);
                break;
            }
        }
    }
    return std::max<Clock::duration>(period, std::chrono::milliseconds(1));
}

/* Under mutex_: the separation writes keep now (WriterProtocol::positiveAcksMinSeparation),
 * read by the writing thread without the lock. */
void WriterImpl::updatePacing()
{
    const auto separation = keptReaders_ > 0 ? std::max(protocol_.positiveAcksMinSeparation, std::chrono::nanoseconds(0))
                                              : std::chrono::nanoseconds(0);
    pacingNs_.store(separation.count(), std::memory_order_relaxed);
    spinPacing_.store(protocol_.positiveAcksSpinWait, std::memory_order_relaxed);
}

/* Under sendMutex_: waits until the separation since the previous paced write has passed
 * (sleeping in short steps, so that closing is not held up, or spinning); true when it
 * waited. `now` is the time the write was called. */
bool WriterImpl::pace(Clock::time_point now)
{
    const int64_t separation = pacingNs_.load(std::memory_order_relaxed);
    if (separation <= 0) {
        lastPacedWrite_ = event::kNever;
        return false;
    }
    const Clock::time_point due = lastPacedWrite_ == event::kNever
                                          ? now
                                          : lastPacedWrite_ + std::chrono::duration_cast<Clock::duration>(
                                                                      std::chrono::nanoseconds(separation));
    bool waited = false;
    const bool spin = spinPacing_.load(std::memory_order_relaxed);
    while (now < due && !closed_.load(std::memory_order_acquire)) {
        waited = true;
        if (!spin) {
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, kPaceStep));
        }
        now = Clock::now();
    }
    lastPacedWrite_ = now;
    return waited;
}

Clock::duration WriterImpl::minKeep() const
{
    return std::chrono::duration_cast<Clock::duration>(std::max(protocol_.positiveAcksMinKeep, std::chrono::nanoseconds(0)));
}

Clock::duration WriterImpl::maxKeep() const
{
    return std::max(minKeep(), std::chrono::duration_cast<Clock::duration>(protocol_.positiveAcksMaxKeep));
}

/* Under mutex_: such a reader asked for changes: they are kept longer from now on. */
void WriterImpl::lengthenKeep()
{
    const auto longer = keep_ * std::max(protocol_.positiveAcksIncreaseFactor, 100) / 100;
    keep_ = std::min(maxKeep(), std::max(longer, keep_ + std::chrono::milliseconds(1)));
    keptNacked_ = true;
}

/* Under mutex_: the release of changes kept for such readers runs at `due`, or earlier when
 * it already waits for a later time. */
void WriterImpl::armKept(Clock::time_point due)
{
    if (keptEvent_ != 0) {
        if (due < keptAt_) {
            keptAt_ = due;
            host_.events().reschedule(keptEvent_, due);
        }
        return;
    }
    keptAt_ = due;
    std::weak_ptr<WriterImpl> weak = weak_from_this();
    keptEvent_ = host_.events().schedule(due, [weak]() {
        auto self = weak.lock();
        return self != nullptr ? self->releaseKept() : EventThread::kDone;
    });
}

/* On the event thread: each reader without positive acknowledgments counts as acknowledged
 * every change written a keep duration ago or earlier that went out; the keep duration of an
 * adaptive writer shrinks when no such reader asked for changes since the last run. Runs
 * again when the next change is due, and ends when every such reader has all. */
Clock::time_point WriterImpl::releaseKept()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    if (protocol_.positiveAcksAdaptive && !keptNacked_) {
        keep_ = std::max(minKeep(), keep_ * std::clamp(protocol_.positiveAcksDecreaseFactor, 1, 100) / 100);
    }
    keptNacked_ = false;
    const SequenceNumber sent = std::min(sentUpTo_.load(std::memory_order_acquire), nextSn_ - 1);
    /* The newest change due, and when the first one after it is. */
    SequenceNumber due = sent;  // every change sent, unless one the history holds is not due
    Clock::time_point next = Clock::time_point::max();
    for (const auto &[sn, change] : history_) {
        if (sn > sent) {
            break;
        }
        if (change.writtenAt + keep_ > now) {
            due = sn - 1;
            next = change.writtenAt + keep_;
            break;
        }
    }
    bool moved = false;
    bool owed = false;
    for (auto &[guid, proxy] : proxies_) {
        if (proxy.positiveAcks || !proxy.reliable) {
            continue;
        }
        const SequenceNumber before = proxy.acked;
        proxy.acked = std::max(proxy.acked, due);
        /* A change it asked for and was not sent yet is not taken for it. */
        if (!proxy.pendingRepairs.empty()) {
            proxy.acked = std::min(proxy.acked, std::max(before, *proxy.pendingRepairs.begin() - 1));
        }
        moved = moved || proxy.acked > before;
        owed = owed || proxy.acked < nextSn_ - 1;
    }
    if (moved) {
        removeAcknowledged();
        cv_.notify_all();
    }
    if (!owed || keptReaders_ == 0) {
        keptEvent_ = 0;
        return EventThread::kDone;
    }
    if (next == Clock::time_point::max()) {
        next = now + keep_;
    }
    keptAt_ = next;
    return next;
}

/* Every change up to sn acknowledged by the applications of the readers that acknowledge by
 * application (always true without application acknowledgment). */
bool WriterImpl::allAppAcknowledged(SequenceNumber sn) const
{
    if (!config_.applicationAcknowledgment) {
        return true;
    }
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.reliable && proxy.active && proxy.appAckReader && std::max(proxy.appBase, proxy.firstRelevant) <= sn) {
            return false;
        }
    }
    return true;
}

/* Under mutex_: whether each required group has its quorum of reliable readers that
 * acknowledged every change up to `sn`. */
bool WriterImpl::requiredAcknowledged(SequenceNumber sn) const
{
    if (sn < 1) {
        return true;  // nothing written
    }
    /* Once the endpoint availability waiting time passed, a group waits only for the
     * readers of its role that are matched. */
    const bool discoveredOnly = Clock::now() >= requiredEndpointsBy_;
    for (const auto &group : config_.requiredGroups) {
        int32_t count = 0;
        int32_t matched = 0;
        for (const auto &[guid, proxy] : proxies_) {
            if (proxy.reliable && proxy.roleName == group.roleName) {
                ++matched;
                count += proxy.acked >= sn ? 1 : 0;
            }
        }
        if (count < (discoveredOnly ? std::min(group.quorum, matched) : group.quorum)) {
            return false;
        }
    }
    return true;
}

bool WriterImpl::allAcknowledged(SequenceNumber sn, bool inactiveToo) const
{
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.reliable && (proxy.active || inactiveToo) && proxy.acked < sn) {
            return false;
        }
    }
    return true;
}

/* Under sendMutex_, without mutex_, by a write about to wait for room in a full keep-all
 * history: sends what waits to be packed or batched, ending with a heartbeat, or a heartbeat
 * alone when nothing waits. Sent by the writing thread itself: waking the event thread for
 * it would cost two thread switches on every wait, on the processor the writer needs. A lost
 * heartbeat or answer is made good by the periodic heartbeat. */
void WriterImpl::askForAcknowledgments()
{
    const bool reliable = config_.reliable();
    const bool batchWaits = !batch_.empty();
    bool announced = false;
    if (packed_ != nullptr && !packed_->empty()) {
        /* The batch's heartbeat, sent after it, covers what is packed too. */
        packHeartbeat_ = packHeartbeat_ || (reliable && !batchWaits);
        packAsks_ = packHeartbeat_;
        announced = packHeartbeat_;
        flushPacked();
    }
    if (batchWaits) {
        batchHeartbeat_ = batchHeartbeat_ || reliable;
        announced = batchHeartbeat_;
        flushBatchLocked();
    }
    /* A heartbeat that announced everything sent went out already (with the last change,
     * or the last packed message): its answers are on their way. */
    if (!announced && reliable &&
        announcedUpTo_.load(std::memory_order_relaxed) < sentUpTo_.load(std::memory_order_acquire)) {
        announce();
    }
}

/* Under mutex_: the period of the virtual heartbeats now (max: none by time). Automatic:
 * the heartbeat period while the writer stands for a virtual writer of its own or wrote
 * changes of another identity, none otherwise. */
Clock::duration WriterImpl::virtualPeriodNow() const
{
    if (config_.submessageProtection) {
        return Clock::duration::max();
    }
    const std::chrono::nanoseconds period = protocol_.virtualHeartbeatPeriod;
    if (period == WriterProtocol::kVirtualHeartbeatAuto) {
        return hasVirtualIdentity() || foreignIdentities_ ? heartbeatPeriod_ : Clock::duration::max();
    }
    return period == std::chrono::nanoseconds::max() ? Clock::duration::max()
                                                     : std::chrono::duration_cast<Clock::duration>(period);
}

/* Starts the periodic virtual heartbeats when their period is now finite and they are not
 * running yet (never after close()). Not under mutex_. */
void WriterImpl::ensureVirtualHeartbeats()
{
    Clock::duration period{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        period = virtualPeriodNow();
    }
    if (period == Clock::duration::max()) {
        return;
    }
    std::lock_guard<std::mutex> lock(virtualMutex_);
    if (virtualEvent_ != 0 || closed_.load(std::memory_order_acquire)) {
        return;
    }
    std::weak_ptr<WriterImpl> weak = shared_from_this();
    virtualEvent_ = host_.events().schedule(Clock::now() + period, [weak]() {
        auto self = weak.lock();
        if (self == nullptr) {
            return EventThread::kDone;
        }
        const auto started = Clock::now();
        self->sendVirtualHeartbeat(true);
        Clock::duration next{};
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            next = self->virtualPeriodNow();
        }
        /* A period that went to none: look again after a long sleep (setProtocol wakes it
         * no sooner; its settings are rarely changed). */
        return next == Clock::duration::max() ? started + kHeartbeatSleep : started + next;
    });
}

/* Sends every matched reader the ranges of the virtual writers whose changes the history
 * holds (nothing when it holds none or no reader is matched). `periodic`: the periodic run,
 * which sends only while the period applies. */
void WriterImpl::sendVirtualHeartbeat(bool periodic)
{
    std::vector<VirtualWriterRange> ranges;
    std::vector<netio::Locator> destinations;
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if ((periodic && virtualPeriodNow() == Clock::duration::max()) || config_.submessageProtection ||
            proxies_.empty() || history_.empty()) {
            return;
        }
        std::map<Guid, std::pair<SequenceNumber, SequenceNumber>> byWriter;
        for (const auto &[sn, change] : history_) {
            const SampleIdentity identity = change.identity().sn > 0 ? change.identity() : virtualIdentityOf(sn);
            auto [it, added] = byWriter.try_emplace(identity.writer, identity.sn, identity.sn);
            if (!added) {
                it->second.first = std::min(it->second.first, identity.sn);
                it->second.second = std::max(it->second.second, identity.sn);
            }
        }
        ranges.reserve(byWriter.size());
        for (const auto &[writer, range] : byWriter) {
            ranges.push_back(VirtualWriterRange{writer, range.first, range.second});
        }
        for (const auto &[guid, proxy] : proxies_) {
            appendSharedDestinations(proxy.locators, &destinations);
        }
        count = ++virtualHeartbeatCount_;
    }
    if (destinations.empty()) {
        return;
    }
    destinations = unique(std::move(destinations));
    for (std::size_t from = 0; from < ranges.size();) {
        MessageBuilder b(guid_.prefix);
        from += b.virtualHeartbeat(kEntityIdUnknown, guid_.entityId, count, ranges, from);
        host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
    }
}

bool WriterImpl::periodicHeartbeat()
{
    std::unique_lock<std::mutex> sendLock;
    if (packEvent_ != 0) {
        /* Send what waits to be packed first, and keep writes out until the heartbeat has
         * gone, so that what it announces has gone before it. A writing thread blocked on a
         * full history sent its packed message before it began to wait. */
        sendLock = std::unique_lock<std::mutex>(sendMutex_, std::try_to_lock);
        if (sendLock.owns_lock()) {
            flushPacked();
        } else if (packPending_.load(std::memory_order_acquire)) {
            return false;
        }
    }
    announce(true);
    return true;
}

/* Whether the periodic heartbeat may sleep: every reliable reader acknowledged every change
 * written (by its application too, where it acknowledges so) and no change waits for its
 * lifespan to end. An idle writer then wakes nobody. Decided under mutex_, where writes take
 * their sequence numbers and readers are matched: either of those wakes it again. */
bool WriterImpl::heartbeatMaySleep(Clock::duration *period)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const SequenceNumber written = nextSn_ - 1;
    heartbeatAsleep_ = allAcknowledged(written, true) && allAppAcknowledged(written) &&
                       earliestExpiry_ == Clock::time_point::max();
    heartbeatSoon_ = false;
    *period = heartbeatPeriodNow();
    return heartbeatAsleep_;
}

/* The periodic heartbeat after a sleep: one period from now. */
void WriterImpl::rearmHeartbeat()
{
    if (heartbeatEvent_ != 0) {
        Clock::duration period{};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            period = heartbeatPeriodNow();
        }
        host_.events().reschedule(heartbeatEvent_, Clock::now() + period);
    }
}

/* A heartbeat to the reliable readers that have not acknowledged everything that went out
 * (a write in progress on another thread may hold a number whose change has not gone out
 * yet: announcing it would draw a request for it, and a repair that duplicates it). */
void WriterImpl::announce(bool periodic)
{
    std::vector<std::pair<Guid, bool>> activity;
    const vox::osapi::ScopeExit tell([&] { notifyActivity(activity); });
    std::vector<netio::Locator> destinations;
    std::vector<std::pair<Guid, std::vector<netio::Locator>>> each;  // heartbeatPerReader
    SequenceNumber first;
    SequenceNumber last;
    uint32_t count;
    std::vector<Addressed> gaps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        expire(Clock::now(), &gaps);
    }
    sendAll(gaps);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        /* What waits in a batch has not gone out either. */
        last = std::min(nextSn_ - 1, sentUpTo_.load(std::memory_order_acquire));
        first = std::min(history_.empty() ? nextSn_ : history_.begin()->first, last + 1);
        if (allAcknowledged(last, true) && allAppAcknowledged(last)) {
            return;
        }
        /* Readers of a transient-local writer that never answered are most likely ones
         * that do not know this writer yet (their participant has not discovered ours):
         * they were sent the history and a heartbeat when they matched, and they ask by
         * themselves once they know the writer (a reader's first ACKNACK), so they get only
         * every few periods the heartbeat that readers losing data need at every period.
         * While a participant joins many others at once, heartbeats to all of them at every
         * period would be most of the traffic. (A volatile reader sends no first ACKNACK:
         * the readers of a volatile writer get every one.) Only the discovery writers thin
         * so: a reader of an application writer may have dropped the history as from a
         * writer it did not know yet and, if it never says so, waits for the heartbeat that
         * makes it ask. */
        const bool silentToo = !config_.transientLocal() || !isBuiltinEntity(guid_.entityId) ||
                               periodicCount_++ % kSilentReaderEvery == 0;
        if (periodic && newChangeHeartbeats_ < kNewChangeHeartbeats) {
            newChangeHeartbeats_ += 1;
        }
        if (periodic) {
            countCatchUpBeat(Clock::now());
        }
        const auto now = Clock::now();
        /* Less a few percent: a timer that fires a little early still counts its period. */
        const Clock::duration retryPeriod = configuredPeriodNow() * 15 / 16;
        /* An inactive reader hears again after as long as its retries took (at most half a
         * minute, at least a period). */
        const Clock::duration inactivePeriod = std::max<Clock::duration>(
                heartbeatPeriod_, std::min<Clock::duration>(heartbeatPeriod_ * std::max(protocol_.maxHeartbeatRetries, 1),
                                                            std::chrono::seconds(30)));
        /* A reader asked by a heartbeat of its own about everything up to `last` within the
         * period that applies now (the shorter one while readers catch up) is not asked
         * again. A final one asked for no answer: a reader that has everything gives none,
         * and a wait for acknowledgments would last until the next period. */
        const Clock::duration periodNow = heartbeatPeriodNow();
        for (auto &[guid, proxy] : proxies_) {
            const bool toldLately = proxy.directedHeartbeatAt != event::kNever &&
                                    now - proxy.directedHeartbeatAt < periodNow * 15 / 16 &&
                                    proxy.directedHeartbeatAsks >= last;
            /* A reader whose application has yet to acknowledge is asked too: its answer
             * repeats its application's acknowledgments, one of which may have been lost. */
            const bool appPending = config_.applicationAcknowledgment && proxy.appAckReader &&
                                    std::max(proxy.appBase, proxy.firstRelevant) <= last;
            const bool knowsWriter = proxy.ackNackSeen || proxy.answeredBeforeMatch;
            const bool beyondHistory = last >= proxy.writtenAfterMatch;
            if (proxy.reliable && (proxy.acked < last || appPending) && (knowsWriter || beyondHistory || silentToo) &&
                !toldLately) {
                if (!proxy.active) {
                    if (!periodic || (proxy.inactiveHeartbeatAt != event::kNever &&
                                      now - proxy.inactiveHeartbeatAt < inactivePeriod)) {
                        continue;
                    }
                    proxy.inactiveHeartbeatAt = now;
                } else if (periodic && protocol_.maxHeartbeatRetries >= 0 && proxy.positiveAcks &&
                           (proxy.retryCountedAt == event::kNever || now - proxy.retryCountedAt >= retryPeriod)) {
                    /* Readers that leave heartbeats unanswered become inactive after the retries. */
                    proxy.retryCountedAt = now;
                    if (++proxy.unansweredHeartbeats > static_cast<uint32_t>(protocol_.maxHeartbeatRetries)) {
                        proxy.active = false;
                        proxy.inactiveHeartbeatAt = now;
                        activity.emplace_back(guid, false);
                        continue;
                    }
                }
                if (periodic && !protocol_.multicastPeriodicHeartbeat) {
                    appendUnicastDestinations(proxy.locators, &destinations);
                } else {
                    appendSharedDestinations(proxy.locators, &destinations);
                }
                proxy.own.heartbeatsSent += 1;
                if (config_.heartbeatPerReader) {
                    each.emplace_back(guid, proxy.locators);
                }
            }
        }

        if (destinations.empty()) {
            return;
        }
        count = ++heartbeatCount_;
        stats_.heartbeatsSent += 1;
    }
    if (config_.heartbeatPerReader) {
        for (const auto &[reader, locators] : each) {
            sendDirectedHeartbeat(reader, locators, first, last, count, false);
        }
        noteAnnounced(last);
        return;
    }
    MessageBuilder b(guid_.prefix);
    b.heartbeat(kEntityIdUnknown, guid_.entityId, first, last, count, false, false);
    host_.sendMessage(unique(std::move(destinations)), b.bytes().data(), b.size(), transportPriority());
    noteAnnounced(last);
}

/* The newest change a heartbeat to every reader announced went out (they all answer it). */
void WriterImpl::noteAnnounced(SequenceNumber last)
{
    SequenceNumber known = announcedUpTo_.load(std::memory_order_relaxed);
    while (known < last && !announcedUpTo_.compare_exchange_weak(known, last, std::memory_order_relaxed)) {
    }
}

/* A HEARTBEAT for one reader (not under the endpoint lock). */
void WriterImpl::sendDirectedHeartbeat(const Guid &reader, const std::vector<netio::Locator> &destinations,
                                       SequenceNumber first, SequenceNumber last, uint32_t count, bool final)
{
    MessageBuilder b(guid_.prefix);
    b.infoDestination(reader.prefix);
    b.heartbeat(reader.entityId, guid_.entityId, first, last, count, final, false);
    host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
}

}  // namespace vox::rtps::writer
