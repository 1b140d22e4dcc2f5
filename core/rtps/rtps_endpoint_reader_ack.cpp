/* The reader's side of reliability: heartbeats and GAPs from its writers, the ACKNACKs that answer
 * them (when, to whom, what they ask for), repair requests and their pacing, hellos to writers
 * not heard yet, and acknowledgments by the application. */
#include "rtps/rtps_endpoint_reader_impl.h"

namespace vox::rtps::reader_internal {

namespace {

/* A reliable writer's position moves on without its changes (a heartbeat's first change, a
 * GAP): where it stood is remembered (see kJumpMemory). */
void noteJump(WriterProxy &proxy, SequenceNumber from, SequenceNumber to)
{
    const auto now = event::Clock::now();
    auto &jumps = proxy.jumps;
    while (!jumps.empty() && (jumps.size() >= kJumpsKept || now - jumps.front().at > kJumpMemory)) {
        jumps.erase(jumps.begin());
    }
    try {
        jumps.push_back(WriterProxy::Jump{from, to, now});
    } catch (const std::bad_alloc &) {
        // Not remembered: a heartbeat cannot undo it.
    }
}

/* Whether a heartbeat is taken: a new count, or one too far behind the last to be the writer's
 * own late heartbeat. */
bool heartbeatTaken(const WriterProxy &proxy, uint32_t count)
{
    return !proxy.heartbeatSeen || count > proxy.lastHeartbeatCount ||
           proxy.lastHeartbeatCount - count > kHeartbeatCountWindow;
}

}  // namespace

void ReaderImpl::onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m)
{
    /* Held while the acknowledgment goes out: closing waits for it. */
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return;
    }
    const Guid writer{ctx.sourcePrefix, m.writerId};
    DeliveryLock delivery(*this);
    ReadySamples readySamples(*this);
    std::vector<Sample> &ready = readySamples.samples;
    uint64_t lost = 0;
    std::vector<uint8_t> reply;
    std::vector<netio::Locator> destinations;
    bool revived = false;
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        WriterProxy *found = findProxy(writer);
        if (found == nullptr) {
            return;
        }
        WriterProxy &proxy = *found;
        proxy.spoke = true;
        proxy.highest = std::max(proxy.highest, m.lastSn);
        proxy.firstAnnounced = m.firstSn;
        for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
            counters->heartbeatsReceived += 1;
            counters->heartbeatBytesReceived += kHeartbeatSubmessageSize;
        }
        /* A heartbeat asserts a manual-by-topic writer's liveliness only with its flag. */
        revived = heard(proxy, m.liveliness || proxy.liveliness != disc::LivelinessKind::ManualByTopic, ctx.received);
        const bool taken = proxy.reliable && heartbeatTaken(proxy, m.count);
        if (proxy.reliable && (undoForgedJump(proxy, m, taken) || taken)) {
            noteHistory(proxy, ctx, m);
            proxy.heartbeatSeen = true;
            proxy.lastHeartbeatCount = m.count;
            if (!proxy.synced) {
                startVolatile(proxy, ctx, m);
            }
            if (m.firstSn > proxy.next) {
                /* Changes before firstSn left the writer's history. Before we were in sync
                 * they simply predate us; after, those we did not get are lost. */
                uint64_t accounted = 0;
                for (auto p = proxy.pending.begin(); p != proxy.pending.end() && p->first < m.firstSn;) {
                    if (p->first >= proxy.next) {
                        accounted += 1;
                        if (!p->second.irrelevant) {
                            ready.push_back(std::move(p->second.sample));
                        }
                    }
                    p = proxy.pending.erase(p);
                }
                if (proxy.synced) {
                    lost = static_cast<uint64_t>(m.firstSn - proxy.next) - accounted;
                    noteJump(proxy, proxy.next, m.firstSn);
                }
                proxy.next = m.firstSn;
                dropReassembliesBefore(proxy);
            }
            proxy.synced = true;
            drain(proxy, &ready);
            answer = true;
        }
    }
    if (revived) {
        reportLiveliness(writer, true);
    }
    /* The answer acknowledges only what the listener took: delivered first. */
    deliver(writer, ready, lost);
    settle(writer);
    if (answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it != proxies_.end() && suppressed(it->second)) {
            // Answered a moment ago: this one only told us where the writer stands.
        } else if (it != proxies_.end() && config_.minHeartbeatResponseDelay.count() > 0) {
            holdAnswer(it->second, m.final);
        } else if (it != proxies_.end()) {
            reply = ackNack(writer, it->second, m.lastSn, m.final);
            destinations = it->second.locators;
        }
    }
    if (!reply.empty() && !holdUntilDeliveryEnd(host_, destinations, reply, transportPriority())) {
        host_.sendMessage(destinations, reply.data(), reply.size(), transportPriority());
    }
}

/* Under mutex_: whether a heartbeat of this writer comes within the suppression duration of
 * the last answer (see ReaderConfig::heartbeatSuppression). */
bool ReaderImpl::suppressed(const WriterProxy &proxy) const
{
    return config_.heartbeatSuppression.count() > 0 && proxy.answeredAt != event::kNever &&
           event::Clock::now() - proxy.answeredAt < config_.heartbeatSuppression;
}

/* Under mutex_: the ACKNACK that tells a writer this reader knows it (it asks for nothing). */
std::vector<uint8_t> ReaderImpl::hello(const Guid &writer, WriterProxy &proxy)
{
    SequenceNumberSet none;
    none.base = proxy.next;
    MessageBuilder b(guid_.prefix);
    b.infoDestination(writer.prefix);
    appendAppAck(b, writer, proxy);
    b.ackNack(guid_.entityId, writer.entityId, none, ++proxy.ackNackCount, false);
    countAckNack(proxy, none);
    return b.bytes();
}

/* Under mutex_: the event that tells writers not heard from since they matched that this
 * reader knows them (see kHelloFirst), unless it runs already. */
void ReaderImpl::armHello()
{
    if (helloEvent_ != 0) {
        return;
    }
    std::weak_ptr<ReaderImpl> weak = weak_from_this();
    helloEvent_ = host_.events().schedule(event::Clock::now() + kHelloFirst, [weak]() {
        auto self = weak.lock();
        return self != nullptr ? self->sendHellos() : event::EventThread::kDone;
    });
}

/* On the event thread: tells each reliable writer not heard from since it matched, whose
 * time has come, again that this reader knows it; returns when to run again, or ends once
 * every writer was heard. */
event::Clock::time_point ReaderImpl::sendHellos()
{
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return event::EventThread::kDone;
    }
    std::vector<std::pair<std::vector<netio::Locator>, std::vector<uint8_t>>> requests;
    constexpr event::Clock::time_point kNone = event::Clock::time_point::max();
    event::Clock::time_point next = kNone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = event::Clock::now();
        while (!hellos_.empty() && hellos_.begin()->first <= now) {
            auto due = hellos_.extract(hellos_.begin());
            auto found = proxies_.find(due.mapped());
            if (found == proxies_.end()) {
                continue;  // the writer went
            }
            WriterProxy &proxy = found->second;
            if (!proxy.reliable || proxy.spoke || proxy.helloAt != due.key()) {
                continue;  // heard from, or told at another time since
            }
            requests.emplace_back(proxy.locators, hello(due.mapped(), proxy));
            proxy.helloEvery = std::min(2 * proxy.helloEvery, kHelloMax);
            proxy.helloAt = now + proxy.helloEvery;
            due.key() = proxy.helloAt;
            hellos_.insert(std::move(due));
        }
        if (hellos_.empty()) {
            helloEvent_ = 0;
        } else {
            next = hellos_.begin()->first;
        }
    }
    for (const auto &[destinations, request] : requests) {
        host_.sendMessage(destinations, request.data(), request.size(), transportPriority());
    }
    return next == kNone ? event::EventThread::kDone : next;
}

/* Under mutex_: the periodic request for what is missing (ReaderConfig::nackPeriod) runs
 * nackPeriod after the request just made, unless it runs already (it then looks at every
 * writer). An idle reader keeps no such event. */
void ReaderImpl::armNackPeriod(event::Clock::time_point asked)
{
    if (config_.nackPeriod.count() <= 0 || nackEvent_ != 0) {
        return;
    }
    std::weak_ptr<ReaderImpl> weak = weak_from_this();
    nackEvent_ = host_.events().schedule(asked + config_.nackPeriod, [weak]() {
        auto self = weak.lock();
        return self != nullptr ? self->sendPeriodicNacks() : event::EventThread::kDone;
    });
}

/* On the event thread: asks each reliable writer whose announced changes the reader still
 * lacks, nackPeriod after its last request, for them again (from under the delivery mutex,
 * as every request that is not a delivery's own); returns when to run again, or ends when no
 * writer's changes are missing. */
event::Clock::time_point ReaderImpl::sendPeriodicNacks()
{
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return event::EventThread::kDone;
    }
    std::unique_lock<std::mutex> delivery(deliveryMutex_, std::try_to_lock);
    if (!delivery.owns_lock()) {
        return event::Clock::now() + std::chrono::milliseconds(1);  // a delivery in progress
    }
    std::vector<std::pair<std::vector<netio::Locator>, std::vector<uint8_t>>> requests;
    constexpr event::Clock::time_point kNone = event::Clock::time_point::max();
    event::Clock::time_point next = kNone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = event::Clock::now();
        for (auto &[writer, proxy] : proxies_) {
            if (!proxy.reliable || !proxy.synced || proxy.highest < proxy.next) {
                continue;  // nothing announced is missing
            }
            const auto due = proxy.askedAt == event::kNever ? now : proxy.askedAt + config_.nackPeriod;
            if (due > now) {
                next = std::min(next, due);
                continue;
            }
            std::vector<uint8_t> request = ackNack(writer, proxy, proxy.highest, true);
            if (!request.empty()) {
                requests.emplace_back(proxy.locators, std::move(request));
            }
            next = std::min(next, now + config_.nackPeriod);
        }
        if (next == kNone) {
            nackEvent_ = 0;
        }
    }
    for (const auto &[destinations, request] : requests) {
        host_.sendMessage(destinations, request.data(), request.size(), transportPriority());
    }
    return next == kNone ? event::EventThread::kDone : next;
}

/* On the event thread: what the application acknowledged and was not sent goes now. */
event::Clock::time_point ReaderImpl::runAppAckPeriod()
{
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return event::EventThread::kDone;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        appAckEvent_ = 0;
    }
    sendAppAcks(true);
    return event::EventThread::kDone;
}

/* Under mutex_: the answer to a heartbeat of this writer goes after the heartbeat response
 * delay, shared with the heartbeats that come meanwhile (see ReaderConfig). */
void ReaderImpl::holdAnswer(WriterProxy &proxy, bool final)
{
    const auto now = event::Clock::now();
    if (proxy.answerFirst == event::kNever) {
        proxy.answerFirst = now;
        proxy.answerFinal = true;
    }
    proxy.answerFinal = proxy.answerFinal && final;
    const auto latest = proxy.answerFirst + std::max(config_.minHeartbeatResponseDelay,
                                                     config_.maxHeartbeatResponseDelay);
    proxy.answerDue = std::min<event::Clock::time_point>(now + config_.minHeartbeatResponseDelay, latest);
    if (answerEvent_ == 0) {
        std::weak_ptr<ReaderImpl> weak = weak_from_this();
        answerEvent_ = host_.events().schedule(proxy.answerDue, [weak]() {
            auto self = weak.lock();
            return self != nullptr ? self->sendDueAnswers() : event::EventThread::kDone;
        });
    } else if (proxy.answerDue < answerAt_) {
        host_.events().reschedule(answerEvent_, proxy.answerDue);
    } else {
        return;
    }
    answerAt_ = proxy.answerDue;
}

/* On the event thread: sends the heartbeat answers that are due (from under the delivery
 * mutex, as every request that is not a delivery's own); returns when to run again. */
event::Clock::time_point ReaderImpl::sendDueAnswers()
{
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return event::EventThread::kDone;
    }
    std::unique_lock<std::mutex> delivery(deliveryMutex_, std::try_to_lock);
    if (!delivery.owns_lock()) {
        return event::Clock::now() + std::chrono::milliseconds(1);  // a delivery in progress
    }
    std::vector<std::pair<std::vector<netio::Locator>, std::vector<uint8_t>>> answers;
    event::Clock::time_point next = event::Clock::now() + std::chrono::hours(24);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = event::Clock::now();
        for (auto &[writer, proxy] : proxies_) {
            if (proxy.answerDue == event::kNever) {
                continue;
            }
            if (proxy.answerDue > now) {
                next = std::min(next, proxy.answerDue);
                continue;
            }
            proxy.answerDue = event::kNever;
            proxy.answerFirst = event::kNever;
            std::vector<uint8_t> answer =
                    ackNack(writer, proxy, std::max(proxy.highest, proxy.next - 1), proxy.answerFinal);
            if (!answer.empty()) {
                answers.emplace_back(proxy.locators, std::move(answer));
            }
        }
        answerAt_ = next;
    }
    for (const auto &[destinations, answer] : answers) {
        host_.sendMessage(destinations, answer.data(), answer.size(), transportPriority());
    }
    return next;
}

/* Asks again only from a thread that holds the delivery mutex, so that no request crosses a
 * delivery in progress: a sample handed to the listener counts as received until the listener
 * refuses it, and a request made in between would acknowledge it. Called by the listener's
 * owner (often within a listener call of this reader, on the delivering thread), the request
 * goes at once when the delivery mutex is free, else from its holder when it lets go. */
void ReaderImpl::requestRepairs()
{
    if (DeliveryLock::heldHere(this)) {
        repairsWanted_.store(true, std::memory_order_release);
        return;
    }
    std::unique_lock<std::mutex> delivery(deliveryMutex_, std::try_to_lock);
    if (!delivery.owns_lock()) {
        repairsWanted_.store(true, std::memory_order_release);
        /* The holder may have let go just before the flag was set: look once more. */
        delivery = std::unique_lock<std::mutex>(deliveryMutex_, std::try_to_lock);
        if (!delivery.owns_lock() || !repairsWanted_.exchange(false, std::memory_order_acq_rel)) {
            return;
        }
    }
    sendRepairRequests();
}

/* Under the delivery mutex: an ACKNACK to each reliable writer whose samples the listener
 * refused, asking for what is missing. */
void ReaderImpl::sendRepairRequests()
{
    std::vector<std::pair<std::vector<netio::Locator>, std::vector<uint8_t>>> requests;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &[writer, proxy] : proxies_) {
            if ((!proxy.refused && !proxy.ackDue) || !proxy.reliable) {
                continue;
            }
            proxy.refused = false;
            proxy.ackDue = false;
            std::vector<uint8_t> request = ackNack(writer, proxy, std::max(proxy.highest, proxy.next), false);
            if (!request.empty()) {
                requests.emplace_back(proxy.locators, std::move(request));
            }
        }
    }
    for (const auto &[destinations, request] : requests) {
        host_.sendMessage(destinations, request.data(), request.size(), transportPriority());
    }
}

void ReaderImpl::onVirtualHeartbeat(const ReceiveContext &ctx, const VirtualHeartbeatSubmessage &m)
{
    const Guid writer{ctx.sourcePrefix, m.writerId};
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end()) {
        return;
    }
    WriterProxy &proxy = it->second;
    /* A newer count replaces what the writer announced; more submessages of the same count
     * add to it (a writer lists many virtual writers in several); an older one is stale. */
    if (m.count > proxy.virtualHeartbeatCount || proxy.virtualHeartbeatCount == 0) {
        proxy.virtualWriters.clear();
        proxy.virtualHeartbeatCount = m.count;
    } else if (m.count < proxy.virtualHeartbeatCount) {
        return;
    }
    for (const VirtualWriterRange &range : m.writers) {
        if (proxy.virtualWriters.size() >= kVirtualWritersKeptMax) {
            break;
        }
        proxy.virtualWriters.push_back(range);
    }
}

bool ReaderImpl::virtualWriterRanges(const Guid &writer, std::vector<VirtualWriterRange> *out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end() || out == nullptr) {
        return false;
    }
    *out = it->second.virtualWriters;
    return true;
}

void ReaderImpl::onGap(const ReceiveContext &ctx, const GapSubmessage &m)
{
    const Guid writer{ctx.sourcePrefix, m.writerId};
    DeliveryLock delivery(*this);
    ReadySamples readySamples(*this);
    std::vector<Sample> &ready = readySamples.samples;
    uint64_t lost = 0;
    bool revived = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it == proxies_.end() || !it->second.reliable) {
            return;
        }
        WriterProxy &proxy = it->second;
        proxy.spoke = true;
        revived = heard(proxy, proxy.liveliness != disc::LivelinessKind::ManualByTopic, ctx.received);
        for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
            counters->gapsReceived += 1;
            counters->gapBytesReceived += gapSubmessageSize(m.gapList);
        }
        proxy.addressed = proxy.addressed || m.readerId == guid_.entityId;
        const SequenceNumber rangeEnd = m.gapList.base - 1;  // [gapStart, rangeEnd] is irrelevant
        if (m.gapStart <= proxy.next && rangeEnd >= proxy.next) {
            for (auto p = proxy.pending.begin(); p != proxy.pending.end() && p->first <= rangeEnd;) {
                p = proxy.pending.erase(p);
            }
            if (proxy.synced) {
                noteJump(proxy, proxy.next, rangeEnd + 1);
            }
            proxy.next = rangeEnd + 1;
            dropReassembliesBefore(proxy);
        } else if (m.gapStart > proxy.next) {
            /* Ahead of us: remember it, within the pending bound. */
            for (SequenceNumber sn = m.gapStart; sn <= rangeEnd && proxy.pending.size() < config_.maxPendingSamples;
                 ++sn) {
                markIrrelevant(proxy, sn);
            }
        }
        for (uint32_t i = 0; i < m.gapList.numBits; ++i) {
            const SequenceNumber sn = m.gapList.base + i;
            if (m.gapList.contains(sn) && sn >= proxy.next) {
                markIrrelevant(proxy, sn);
            }
        }
        proxy.synced = true;
        drain(proxy, &ready);
    }
    if (revived) {
        reportLiveliness(writer, true);
    }
    deliver(writer, ready, lost);
    settle(writer);
}

void ReaderImpl::holdAcknowledgment(const Guid &writer, SequenceNumber sn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end() || !it->second.reliable) {
        return;
    }
    try {
        it->second.ackHeld.insert(sn);
    } catch (const std::bad_alloc &) {
        // Acknowledged as taken: the reader keeps the change itself.
    }
}

void ReaderImpl::releaseAcknowledgment(const Guid &writer, SequenceNumber sn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it != proxies_.end() && it->second.ackHeld.erase(sn) != 0) {
        it->second.ackDue = true;
    }
}

void ReaderImpl::holdForApplication(const Guid &writer, SequenceNumber sn)
{
    if (!config_.applicationAcknowledgment) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it != proxies_.end() && it->second.reliable) {
        it->second.held.insert(sn);
    }
}

void ReaderImpl::acknowledgeByApplication(const Guid &writer, SequenceNumber first, SequenceNumber last)
{
    if (!config_.applicationAcknowledgment || first > last) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end()) {
        return;
    }
    WriterProxy &proxy = it->second;
    auto from = proxy.held.lower_bound(first);
    auto to = proxy.held.upper_bound(last);
    if (from != to) {
        proxy.appAckedSinceSent += std::distance(from, to);
        proxy.held.erase(from, to);
        proxy.appAckDirty = true;
    }
}

void ReaderImpl::acknowledgeAllByApplication()
{
    if (!config_.applicationAcknowledgment) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[guid, proxy] : proxies_) {
        if (!proxy.held.empty()) {
            proxy.appAckedSinceSent += static_cast<int64_t>(proxy.held.size());
            proxy.held.clear();
            proxy.appAckDirty = true;
        }
    }
}

bool ReaderImpl::respondByApplication(const Guid *writer, SequenceNumber first, SequenceNumber last, const uint8_t *data,
                          std::size_t size)
{
    if (!config_.applicationAcknowledgment) {
        return true;
    }
    if (size > kAppAckMaxResponseLength || (data == nullptr && size != 0)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[guid, proxy] : proxies_) {
        if (!proxy.reliable || (writer != nullptr && !(guid == *writer))) {
            continue;
        }
        /* The response goes with the changes this acknowledgment releases: those held in
         * the range (every held one for all writers), not those acknowledged before. */
        auto from = writer != nullptr ? proxy.held.lower_bound(first) : proxy.held.begin();
        auto to = writer != nullptr ? proxy.held.upper_bound(last) : proxy.held.end();
        if (from == to) {
            continue;
        }
        AppAckResponse response;
        response.first = *from;
        response.last = *std::prev(to);
        try {
            response.data.assign(data, data + size);
            proxy.responsesSentAt.reserve(kAppAckMaxResponses);
            if (proxy.responses.size() >= kAppAckMaxResponses) {
                proxy.responses.erase(proxy.responses.begin());
                proxy.responsesSentAt.erase(proxy.responsesSentAt.begin());
            }
            proxy.responses.push_back(std::move(response));
            proxy.responsesSentAt.push_back(event::kNever);
        } catch (const std::bad_alloc &) {
            return false;
        }
        proxy.appAckDirty = true;
    }
    return true;
}

/* Sends each writer the application's acknowledgments that changed: those that cover
 * samplesPerAppAck samples, or every one when the period ran (`periodic`). What waits makes
 * the period run (once). */
void ReaderImpl::sendAppAcks(bool periodic)
{
    if (!config_.applicationAcknowledgment) {
        return;
    }
    struct Outgoing {
        std::vector<netio::Locator> destinations;
        std::vector<uint8_t> message;
    };
    std::vector<Outgoing> outgoing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool waiting = false;
        for (auto &[guid, proxy] : proxies_) {
            if (!proxy.appAckDirty) {
                continue;
            }
            if (!periodic && config_.samplesPerAppAck != 1 &&
                (config_.samplesPerAppAck < 0 || proxy.appAckedSinceSent < config_.samplesPerAppAck)) {
                waiting = true;
                continue;
            }
            MessageBuilder b(guid_.prefix);
            b.infoDestination(guid.prefix);
            appendAppAck(b, guid, proxy);
            outgoing.push_back(Outgoing{proxy.locators, b.bytes()});
        }
        if (waiting && config_.appAckPeriod.count() > 0 && appAckEvent_ == 0) {
            std::weak_ptr<ReaderImpl> weak = weak_from_this();
            appAckEvent_ = host_.events().schedule(event::Clock::now() + config_.appAckPeriod, [weak]() {
                auto self = weak.lock();
                return self != nullptr ? self->runAppAckPeriod() : event::EventThread::kDone;
            });
        }
    }
    for (const auto &o : outgoing) {
        host_.sendMessage(o.destinations, o.message.data(), o.message.size(), transportPriority());
    }
}

/* Under the lock, on the first heartbeat of a writer of a vendor whose transient-local
 * writers offer their history to every reader that asks, telling no reader apart by its
 * durability (Eclipse Cyclone DDS): a volatile reader begins after the changes the heartbeat
 * announces (written before the writer matched it), or at the first change that came
 * already, whole or in part (written once the writer knew this reader). Writers of our
 * vendor, and of others, leave the history out for a volatile reader themselves (GAPs): what
 * they send is taken, so that a change written once the writer matched this reader and sent
 * before this reader knew the writer is repaired, not skipped. */
void ReaderImpl::startVolatile(WriterProxy &proxy, const ReceiveContext &ctx, const HeartbeatSubmessage &m)
{
    constexpr VendorId kVendorIdCyclone{0x01, 0x10};
    if (config_.qos.durability != disc::DurabilityKind::Volatile || ctx.sourceVendor != kVendorIdCyclone) {
        return;
    }
    SequenceNumber start = m.lastSn + 1;
    if (!proxy.pending.empty()) {
        start = std::min(start, proxy.pending.begin()->first);
    }
    if (!proxy.reassemblies.empty()) {
        start = std::min(start, proxy.reassemblies.begin()->first);
    }
    if (start > proxy.next) {
        proxy.next = start;  // nothing pending or partly received comes before it
    }
}

/* Under the lock: what a heartbeat tells of the history this reader is owed (see
 * WriterProxy::historicalLast). The first heartbeat addressed to this reader raises what an
 * earlier one announced. Writers of other vendors address nothing: their first heartbeat. */
void ReaderImpl::noteHistory(WriterProxy &proxy, const ReceiveContext &ctx, const HeartbeatSubmessage &m)
{
    const bool toUs = m.readerId == guid_.entityId;
    proxy.addressed = proxy.addressed || toUs;
    if (toUs && !proxy.addressedHeartbeatSeen) {
        proxy.addressedHeartbeatSeen = true;
        proxy.historicalLast = std::max(proxy.historicalLast, m.lastSn);
    } else if (proxy.historicalLast < 0 && (proxy.addressed || ctx.sourceVendor != kVendorIdOwn)) {
        proxy.historicalLast = m.lastSn;
    }
}

/* Under the lock: the application acknowledgment state for one writer, before an ACKNACK
 * or alone. Every change before the first held one (and before `settled`) is acknowledged,
 * and so are the runs between held changes. */
void ReaderImpl::appendAppAck(MessageBuilder &b, const Guid &writer, WriterProxy &proxy)
{
    if (!config_.applicationAcknowledgment || !proxy.reliable) {
        return;
    }
    SequenceNumber base = proxy.settled;
    std::vector<std::pair<SequenceNumber, SequenceNumber>> ranges;
    if (!proxy.held.empty() && *proxy.held.begin() < base) {
        base = *proxy.held.begin();
        auto it = proxy.held.begin();
        while (it != proxy.held.end() && *it < proxy.settled && ranges.size() < kAppAckMaxRanges) {
            const SequenceNumber from = *it + 1;
            ++it;
            const SequenceNumber to = (it == proxy.held.end() || *it >= proxy.settled) ? proxy.settled - 1 : *it - 1;
            if (from <= to) {
                ranges.emplace_back(from, to);
            }
        }
    }
    proxy.appAckDirty = false;
    proxy.appAckedSinceSent = 0;
    dropKeptResponses(proxy);
    b.appAck(guid_.entityId, writer.entityId, base, ranges, ++proxy.appAckCount, &proxy.responses);
}

/* Under the lock: responses that went to the writer with their acknowledgment at least the
 * keep duration ago are dropped; those going with it for the first time now are noted so. A
 * response whose changes are still held goes too (answering a heartbeat between the
 * application's response and its acknowledgment), but its time starts only once the
 * acknowledgment goes with it: the writer takes a response only with the changes it
 * releases. */
void ReaderImpl::dropKeptResponses(WriterProxy &proxy)
{
    if (proxy.responses.empty()) {
        return;
    }
    const auto now = event::Clock::now();
    const std::chrono::nanoseconds keep = config_.appAckResponseKeep;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < proxy.responses.size(); ++i) {
        event::Clock::time_point &sentAt = proxy.responsesSentAt[i];
        if (sentAt != event::kNever && keep != std::chrono::nanoseconds::max() && now - sentAt >= keep) {
            continue;
        }
        const auto held = proxy.held.lower_bound(proxy.responses[i].first);
        if (sentAt == event::kNever && (held == proxy.held.end() || *held > proxy.responses[i].last)) {
            sentAt = now;
        }
        if (kept != i) {
            proxy.responses[kept] = std::move(proxy.responses[i]);
            proxy.responsesSentAt[kept] = sentAt;
        }
        ++kept;
    }
    proxy.responses.resize(kept);
    proxy.responsesSentAt.resize(kept);
}

/* Under the lock: a change asked for arrived; the time since it was last asked for is a
 * sample of the round trip of repairs. */
void ReaderImpl::noteRepairArrival(WriterProxy &proxy, SequenceNumber sn)
{
    auto found = proxy.asked.find(sn);
    if (found != proxy.asked.end()) {
        noteRepairRtt(proxy, event::Clock::now() - found->second);
        proxy.asked.erase(found);
    }
}

void ReaderImpl::noteRepairRtt(WriterProxy &proxy, event::Clock::duration sample)
{
    const event::Clock::duration error = sample - proxy.repairRtt;
    proxy.repairRtt += error / 8;
    proxy.repairRttVar += ((error < error.zero() ? -error : error) - proxy.repairRttVar) / 4;
}

/* How long a request is given to be answered before what it named is asked for again. */
event::Clock::duration ReaderImpl::reaskAfter(const WriterProxy &proxy)
{
    return std::clamp(proxy.repairRtt + 4 * proxy.repairRttVar, kReaskMin, kReaskMax);
}

void ReaderImpl::countAckNack(WriterProxy &proxy, const SequenceNumberSet &state)
{
    const std::size_t octets = ackNackSubmessageSize(state);
    const bool negative = asksForChanges(state);
    for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
        (negative ? counters->nacksSent : counters->acksSent) += 1;
        (negative ? counters->nackBytesSent : counters->ackBytesSent) += octets;
    }
}

/* Under the lock: whether a heartbeat says the writer's last change is before where the
 * last jump remembered led (see kJumpMemory). */
bool ReaderImpl::contradicts(const WriterProxy &proxy, const HeartbeatSubmessage &m)
{
    return proxy.synced && !proxy.jumps.empty() && m.lastSn < proxy.jumps.back().to - 1 &&
           event::Clock::now() - proxy.jumps.back().at <= kJumpMemory;
}

/* Under the lock, for a reliable writer's heartbeat (`taken`: by its count): when taken, GAP
 * marks beyond the last change it announces are forgotten (the writer cannot have sent them:
 * what a forged GAP ahead covers is asked for again). When kContradictionsToUndo heartbeats
 * in a row (late ones by count included) say the writer's last change is before where jumps
 * remembered led, the position goes back to where it stood before the first of those (or to
 * the writer's first change), what waits beyond the writer's last change is forgotten, and
 * true is returned: the heartbeat is then taken whatever its count. */
bool ReaderImpl::undoForgedJump(WriterProxy &proxy, const HeartbeatSubmessage &m, bool taken)
{
    if (taken) {
        for (auto p = proxy.pending.upper_bound(m.lastSn); p != proxy.pending.end();) {
            p = p->second.irrelevant ? proxy.pending.erase(p) : std::next(p);
        }
    }
    if (!contradicts(proxy, m)) {
        if (taken) {
            proxy.contradictions = 0;
        }
        return false;
    }
    proxy.contradictions += 1;
    if (proxy.contradictions < kContradictionsToUndo) {
        return false;
    }
    /* The jumps that led beyond the writer's last change are undone, back to where the
     * first of them started. */
    const auto now = event::Clock::now();
    auto first = std::find_if(proxy.jumps.begin(), proxy.jumps.end(), [&](const WriterProxy::Jump &j) {
        return j.to - 1 > m.lastSn && now - j.at <= kJumpMemory;
    });
    const SequenceNumber back = std::max(first->from, m.firstSn);
    proxy.jumps.erase(first, proxy.jumps.end());
    if (back < proxy.next) {
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_READER,
                               VOX_LOG_IGNORE_TEMPLATE,
                               "a writer's heartbeats announce changes up to %lld, before %lld where a heartbeat "
                               "or GAP in its name moved this reader: back to %lld\n",
                               static_cast<long long>(m.lastSn), static_cast<long long>(proxy.next),
                               static_cast<long long>(back));
        proxy.next = back;
        proxy.pending.erase(proxy.pending.upper_bound(m.lastSn), proxy.pending.end());
        proxy.asked.erase(proxy.asked.upper_bound(m.lastSn), proxy.asked.end());
    }
    proxy.highest = m.lastSn;
    proxy.contradictions = 0;
    return true;
}

/* ACKNACK (and NACK_FRAGs for partly received samples) answering a heartbeat; empty when no
 * answer is due. */
std::vector<uint8_t> ReaderImpl::ackNack(const Guid &writer, WriterProxy &proxy, SequenceNumber last, bool final)
{
    SequenceNumberSet missing;
    missing.base = proxy.next;
    /* Changes the listener holds are not acknowledged yet: the base stays at the first of them
     * (what the reader has after it is not asked for). */
    if (!proxy.ackHeld.empty() && *proxy.ackHeld.begin() < missing.base) {
        missing.base = *proxy.ackHeld.begin();
    }
    MessageBuilder b(guid_.prefix);
    b.infoDestination(writer.prefix);
    bool fragmentsAsked = false;
    /* What was asked for less than a round trip of repairs ago is on its way (or its request
     * is): it is left out, and asked for again once that time has passed. */
    const auto now = event::Clock::now();
    const auto reask = reaskAfter(proxy);
    proxy.asked.erase(proxy.asked.begin(), proxy.asked.lower_bound(proxy.next));
    for (SequenceNumber sn = proxy.next; sn <= last && sn < missing.base + SequenceNumberSet::kMaxBits; ++sn) {
        if (proxy.pending.count(sn) != 0) {
            continue;
        }
        auto r = proxy.reassemblies.find(sn);
        if (r != proxy.reassemblies.end()) {
            Reassembly &ra = r->second;
            if (ra.askedAt != event::kNever && now - ra.askedAt < reask) {
                continue;
            }
            if (addNackFrag(b, writer, proxy, ra, sn, ra.fragments.fragmentCount())) {
                fragmentsAsked = true;
                ra.askedAt = now;
                ra.awaitingRepair = true;
            }
            continue;
        }
        auto asked = proxy.asked.find(sn);
        if (asked != proxy.asked.end()) {
            if (now - asked->second < reask) {
                continue;
            }
            asked->second = now;
        } else if (proxy.asked.size() < kAskedMax) {
            proxy.asked.emplace_hint(proxy.asked.end(), sn, now);
        }
        missing.add(sn);
    }
    const bool asking = missing.numBits > 0;
    if (!asking && (final || !proxy.positiveAcks) && !fragmentsAsked) {
        return {};
    }
    /* The set reaches the last change the writer announced (as far as a set goes), not only
     * the last one asked for: what it leaves clear there the reader has (or asked for within
     * a round trip), so the writer learns how far its stream got through, and holds no more
     * than the reader's socket takes beyond that while the lost changes hold the
     * acknowledgments back (see the writer's flight limit). */
    if (last >= missing.base) {
        missing.numBits = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(last - missing.base) + 1, SequenceNumberSet::kMaxBits));
    }
    appendAppAck(b, writer, proxy);
    b.ackNack(guid_.entityId, writer.entityId, missing, ++proxy.ackNackCount, !asking);
    countAckNack(proxy, missing);
    proxy.answeredAt = now;
    if (asking || fragmentsAsked) {
        proxy.askedAt = now;
        armNackPeriod(now);
    }
    return b.bytes();
}

}  // namespace vox::rtps::reader_internal
