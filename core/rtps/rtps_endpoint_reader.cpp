#include "rtps/rtps_endpoint_reader_impl.h"

namespace vox::rtps {

namespace {

/* The message this receive thread handles, and the reader whose listener it is calling. */
thread_local DeliveryBatch *t_batch = nullptr;
/* The message whose listeners' deferred work this thread runs: its held answers follow the next
 * message sent. */
thread_local DeliveryBatch *t_answering = nullptr;
thread_local const ReaderEndpoint *t_delivering = nullptr;
thread_local const ReaderListener *t_deliveringListener = nullptr;

/* Marks the reader whose listener is called, for deferDeliveryEnd (nested calls restore). */
class Delivering {
public:
    Delivering(const ReaderEndpoint *reader, const ReaderListener *listener)
        : reader_(t_delivering), listener_(t_deliveringListener)
    {
        t_delivering = reader;
        t_deliveringListener = listener;
    }
    ~Delivering()
    {
        t_delivering = reader_;
        t_deliveringListener = listener_;
    }
    Delivering(const Delivering &) = delete;
    Delivering &operator=(const Delivering &) = delete;

private:
    const ReaderEndpoint *reader_;
    const ReaderListener *listener_;
};


}  // namespace

namespace reader_internal {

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

ChangeKind kindOf(const InlineQos &qos)
{
    if (!qos.hasStatusInfo) {
        return ChangeKind::Alive;
    }
    const bool disposed = (qos.statusInfo & kStatusInfoDisposed) != 0;
    const bool unregistered = (qos.statusInfo & kStatusInfoUnregistered) != 0;
    if (disposed && unregistered) {
        return ChangeKind::DisposedUnregistered;
    }
    if (disposed) {
        return ChangeKind::Disposed;
    }
    return unregistered ? ChangeKind::Unregistered : ChangeKind::Alive;
}

void ReaderImpl::setTransportPriority(int32_t priority)
{
    transportPriority_.store(priority, std::memory_order_relaxed);
}

ReaderImpl::ReaderImpl(EndpointHost &host, const ReaderConfig &config, ReaderListener *listener)
    : host_(host), config_(config), listener_(listener), guid_{host.hostPrefix(), config.entityId},
      budget_(host.reassemblyBudget()), builtin_((config.entityId.value & 0xc0u) == 0xc0u)
{
    if (config_.poolPrepared > 0) {
        poolMax_ = config_.maxReassembliesTotal != SIZE_MAX ? std::max(config_.maxReassembliesTotal, config_.poolPrepared)
                                                            : config_.poolPrepared;
        try {
            pool_.reserve(poolMax_);
            for (std::size_t i = 0; i < config_.poolPrepared; ++i) {
                pool_.emplace_back().reserve(config_.maxSampleSize);
            }
        } catch (const std::bad_alloc &) {
            // what could be made is kept; the others are made as samples need them
        }
    }
}

ReaderImpl::~ReaderImpl()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[writer, proxy] : proxies_) {
        releaseReassemblies(writer, proxy);
    }
}

void ReaderImpl::endDelivery()
{
    if (listener_ == nullptr) {
        return;
    }
    CallGate::Pass pass(gate_);
    if (pass.open()) {
        listener_->onDeliveryEnd();
    }
}

void ReaderImpl::matchWriter(const Guid &writer, const std::vector<netio::Locator> &locators, bool reliable,
                 bool positiveAcks)
{
    std::vector<netio::Locator> unique = locators;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::vector<uint8_t> request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto existing = proxies_.find(writer);
        if (existing != proxies_.end()) {
            existing->second.locators = std::move(unique);  // already matched: keep its state
            return;
        }
        WriterProxy proxy;
        proxy.locators = unique;
        proxy.reliable = reliable && config_.reliable();
        if (config_.roundTripTime.count() > 0) {
            proxy.repairRtt = std::chrono::duration_cast<event::Clock::duration>(config_.roundTripTime);
            proxy.repairRttVar = proxy.repairRtt / 2;
        }
        /* A reader that acknowledges by application tells its writer each acknowledgment. */
        proxy.positiveAcks = positiveAcks || config_.applicationAcknowledgment;
        if (proxy.reliable) {
            /* Tells the writer at once that this reader knows it (an ACKNACK that asks for
             * nothing yet): a writer that matched this reader earlier, when this reader
             * could not take what it sent, answers with a heartbeat now instead of at its
             * next period. A volatile reader too: what a writer wrote after it matched
             * this reader is this reader's, though it came before the reader knew the
             * writer (the first sample of a new pair would otherwise wait a period). */
            request = hello(writer, proxy);
            proxy.helloAt = event::Clock::now() + proxy.helloEvery;
        }
        proxies_[writer] = std::move(proxy);
        if (!request.empty()) {
            armHello();
        }
    }
    if (!request.empty()) {
        host_.sendMessage(unique, request.data(), request.size(), transportPriority());
    }
}

void ReaderImpl::unmatchWriter(const Guid &writer)
{
    DeliveryLock delivery(*this);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it != proxies_.end()) {
        releaseReassemblies(writer, it->second);
        proxies_.erase(it);
    }
    progress_.notify_all();
}

std::size_t ReaderImpl::matchedWriterCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return proxies_.size();
}

ReaderStatistics ReaderImpl::statistics() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return totals_;
}

bool ReaderImpl::writerStatistics(const Guid &writer, ReaderStatistics *out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end() || out == nullptr) {
        return false;
    }
    const WriterProxy &proxy = it->second;
    ReaderStatistics stats = proxy.counters;
    stats.reassemblyBytes = proxy.reassemblyBytes;
    stats.firstAvailable = proxy.firstAnnounced;
    stats.lastAvailable = proxy.highest;
    if (proxy.reliable) {
        stats.lastCommitted = proxy.synced ? proxy.next - 1 : 0;
        std::size_t waiting = 0;
        for (const auto &[sn, pending] : proxy.pending) {
            waiting += pending.irrelevant ? 0 : 1;
        }
        stats.uncommitted = static_cast<uint32_t>(std::min<std::size_t>(waiting, UINT32_MAX));
    } else {
        stats.lastCommitted = proxy.lastDelivered;
    }
    *out = stats;
    return true;
}

bool ReaderImpl::matches(const Guid &writer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return proxies_.count(writer) != 0;
}

void ReaderImpl::setWriterLiveliness(const Guid &writer, disc::LivelinessKind kind, const VOXNtpTime &lease)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end()) {
        return;
    }
    it->second.liveliness = kind;
    it->second.lease = osapi::toDuration(lease).value_or(std::chrono::nanoseconds::max());
}

void ReaderImpl::participantAlive(const GuidPrefix &prefix)
{
    std::vector<Guid> revived;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &[guid, proxy] : proxies_) {
            if (guid.prefix == prefix && proxy.liveliness == disc::LivelinessKind::Automatic && heard(proxy, true)) {
                revived.push_back(guid);
            }
        }
    }
    for (const auto &guid : revived) {
        reportLiveliness(guid, true);
    }
}

void ReaderImpl::participantAsserted(const GuidPrefix &prefix)
{
    std::vector<Guid> revived;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &[guid, proxy] : proxies_) {
            if (guid.prefix == prefix && proxy.liveliness == disc::LivelinessKind::ManualByParticipant &&
                heard(proxy, true)) {
                revived.push_back(guid);
            }
        }
    }
    for (const auto &guid : revived) {
        reportLiveliness(guid, true);
    }
}

void ReaderImpl::checkLiveliness()
{
    std::vector<Guid> lost;
    const auto now = event::Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &[guid, proxy] : proxies_) {
            if (proxy.alive && proxy.lease != std::chrono::nanoseconds::max() && now - proxy.lastHeard > proxy.lease) {
                proxy.alive = false;
                lost.push_back(guid);
            }
        }
    }
    for (const auto &guid : lost) {
        reportLiveliness(guid, false);
    }
}

void ReaderImpl::onData(const ReceiveContext &ctx, const DataSubmessage &given)
{
    const Guid writer{ctx.sourcePrefix, given.writerId};
    /* A protected payload is opened first: one that does not verify leaves no trace of the
     * change (a reliable writer repairs it). */
    DataSubmessage opened;
    std::vector<uint8_t> plain;
    const bool protectedPayload = config_.payloadProtection != nullptr && given.payload != nullptr &&
                                  given.payloadSize > 0;
    if (protectedPayload) {
        /* The protected form is opaque: the padding a writer marked in its fourth octet (only
         * where those bits were clear) and the parser took off is given back as it was sent. */
        std::vector<uint8_t> &sealed = sealedCopy();
        const std::size_t pad = given.paddingRemoved ? (given.payload[3] & 3u) : 0u;
        sealed.assign(given.payload, given.payload + given.payloadSize + pad);
        if (pad != 0) {
            sealed[3] = static_cast<uint8_t>(sealed[3] & ~3u);
        }
        if (!openPayload(writer, sealed.data(), sealed.size(), &plain)) {
            return;
        }
        opened = given;
        opened.payload = plain.data();
        opened.payloadSize = plain.size();
        opened.paddingRemoved = false;
    }
    const DataSubmessage &m = protectedPayload ? opened : given;
    DeliveryLock delivery(*this);
    /* Only a change out of order (or one that frees those waiting) makes samples ready: the
     * common case takes no list. */
    std::optional<ReadySamples> readySamples;
    uint64_t lost = 0;
    bool revived = false;
    bool direct = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it == proxies_.end()) {
            return;  // not from a matched writer: nothing is copied
        }
        WriterProxy &proxy = it->second;
        revived = heard(proxy, true, ctx.received);
        proxy.spoke = true;
        proxy.addressed = proxy.addressed || m.readerId == guid_.entityId;
        proxy.highest = std::max(proxy.highest, m.writerSn);
        /* The common cases: the next change in order with nothing waiting behind it, or a
         * newer change from a best-effort writer. It is handed to the listener straight from
         * the received datagram, after the lock is released. */
        if (proxy.reliable && proxy.synced && m.writerSn == proxy.next && proxy.pending.empty()) {
            if (!proxy.asked.empty()) {
                noteRepairArrival(proxy, m.writerSn);
            }
            proxy.next += 1;
            if (!proxy.reassemblies.empty()) {
                dropReassembliesBefore(proxy);
            }
            direct = true;
            countReceived(proxy, m.payloadSize);
        } else if (!proxy.reliable && (config_.everyChange || m.writerSn > proxy.lastDelivered)) {
            proxy.lastDelivered = std::max(proxy.lastDelivered, m.writerSn);
            direct = true;
            countReceived(proxy, m.payloadSize);
        } else {
            Sample sample;
            takeSpareBuffer(sample);
            fillSample(sample, writer, ctx, m);
            readySamples.emplace(*this);
            accept(proxy, std::move(sample), &readySamples->samples, &lost);
        }
    }
    if (revived) {
        reportLiveliness(writer, true);
    }
    if (direct) {
        if (listener_ != nullptr) {
            CallGate::Pass pass(gate_);
            if (pass.open()) {
                /* One sample record per receive thread, reused: no allocation per sample once
                 * its payload buffer has grown (a nested call on the same thread gets its own). */
                thread_local Sample reused;
                thread_local bool inUse = false;
                const Delivering delivering(this, listener_);
                bool taken = true;
                if (inUse) {
                    Sample own;
                    fillSample(own, writer, ctx, m);
                    taken = listener_->offerSample(own);
                } else {
                    inUse = true;
                    fillSample(reused, writer, ctx, m);
                    taken = listener_->offerSample(reused);
                    inUse = false;
                }
                if (!taken) {
                    refuse(writer, m.writerSn);
                }
            }
        }
        settle(writer);
        return;
    }
    if (readySamples) {
        deliver(writer, readySamples->samples, lost);
    }
    settle(writer);
}

void ReaderImpl::onDataFrag(const ReceiveContext &ctx, const DataFragSubmessage &m)
{
    const Guid writer{ctx.sourcePrefix, m.writerId};
    if (m.sampleSize > config_.maxSampleSize) {
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_READER, VOX_LOG_IGNORE_TEMPLATE,
                               "fragments of a sample of %u octets (at most %zu taken)\n", m.sampleSize,
                               config_.maxSampleSize);
        /* A sample the reader can never take: lost, and a reliable stream goes on past it
         * (ignored, it was asked for again and again, and held back what came after). */
        passOver(writer, m);
        return;
    }
    if (config_.fragmentsRefused ||
        (m.fragmentSize != 0 && (m.sampleSize + m.fragmentSize - 1) / m.fragmentSize > config_.maxFragmentsPerSample)) {
        passOver(writer, m);
        return;
    }
    DeliveryLock delivery(*this);
    ReadySamples readySamples(*this);
    std::vector<Sample> &ready = readySamples.samples;
    uint64_t lost = 0;
    bool revived = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it == proxies_.end()) {
            return;
        }
        WriterProxy &proxy = it->second;
        revived = heard(proxy, true, ctx.received);
        proxy.spoke = true;
        countFragments(proxy, m.fragmentsInSubmessage, false);
        proxy.addressed = proxy.addressed || m.readerId == guid_.entityId;
        if ((proxy.reliable && m.writerSn < proxy.next) ||
            (!proxy.reliable && m.writerSn <= proxy.lastDelivered &&
             proxy.lastDelivered - m.writerSn <= kBestEffortReorderMax) ||
            (proxy.reliable && proxy.pending.count(m.writerSn) != 0)) {
            return;
        }
        auto r = proxy.reassemblies.find(m.writerSn);
        if (r == proxy.reassemblies.end()) {
            r = startReassembly(writer, proxy, m);
            if (r == proxy.reassemblies.end()) {
                countFragments(proxy, m.fragmentsInSubmessage, true);
                return;
            }
        }
        Reassembly &ra = r->second;
        if (ra.fragments.sampleSize() != m.sampleSize || ra.fragments.fragmentSize() != m.fragmentSize) {
            countFragments(proxy, m.fragmentsInSubmessage, true);
            return;  // inconsistent with the fragments already received
        }
        /* A change asked for whole arrives with its first fragment: that times the round
         * trip, and what it still lacks is asked for, and timed, as fragments of the partial
         * sample. Timed at its completion instead, a change whose last fragments took a few
         * requests counted all of them as one round trip (seconds at 10 % frame loss), and
         * the reader named what it lacked once a second. */
        if (!proxy.asked.empty()) {
            noteRepairArrival(proxy, m.writerSn);
        }
        if (ra.awaitingRepair) {
            ra.awaitingRepair = false;
            noteRepairRtt(proxy, event::Clock::now() - ra.askedAt);
        }
        if (m.hasInlineQos) {
            ra.meta.kind = kindOf(m.qos);
            ra.meta.hasKeyHash = m.qos.hasKeyHash;
            ra.meta.keyHash = m.qos.keyHash;
            takeQos(ra.meta, m.qos);
        }
        if (ctx.haveTimestamp) {
            ra.meta.haveTimestamp = true;
            ra.meta.sourceTimestamp = fromWireTime(ctx.timestamp);
        }
        try {
            ra.fragments.add(m.fragmentStartingNum, m.fragmentsInSubmessage, m.payload, m.payloadSize);
        } catch (const std::bad_alloc &) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_READER,
                                   VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "partial sample %lld dropped\n",
                                   static_cast<long long>(m.writerSn));
            countFragments(proxy, m.fragmentsInSubmessage, true);
            discardReassembly(proxy, r);
            return;
        }
        if (!ra.fragments.complete()) {
            if (!charge(writer, proxy, r)) {
                countFragments(proxy, m.fragmentsInSubmessage, true);
            }
        } else {
            Sample sample = std::move(ra.meta);
            sample.payload = ra.fragments.take();
            discardReassembly(proxy, r);
            if (config_.payloadProtection != nullptr && !sample.payload.empty()) {
                std::vector<uint8_t> plain;
                if (!openPayloadLocked(writer, proxy, sample.payload.data(), sample.payload.size(), &plain)) {
                    return;  // the whole sample is asked for again
                }
                sample.payload = std::move(plain);
            }
            for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
                counters->samplesReassembled += 1;
            }
            accept(proxy, std::move(sample), &ready, &lost);
        }
    }
    if (revived) {
        reportLiveliness(writer, true);
    }
    deliver(writer, ready, lost);
    settle(writer);
}

/* Fragments of a sample this reader does not take in fragments (ReaderConfig::fragmentsRefused,
 * maxFragmentsPerSample): dropped; a reliable writer's change counts as lost once, and the
 * writer's stream goes on after it rather than waiting for it for ever. */
void ReaderImpl::passOver(const Guid &writer, const DataFragSubmessage &m)
{
    DeliveryLock delivery(*this);
    ReadySamples readySamples(*this);
    std::vector<Sample> &ready = readySamples.samples;
    uint64_t lost = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it == proxies_.end()) {
            return;
        }
        WriterProxy &proxy = it->second;
        countFragments(proxy, m.fragmentsInSubmessage, true);
        const SequenceNumber sn = m.writerSn;
        if (proxy.reliable && proxy.synced && sn >= proxy.next && proxy.pending.count(sn) == 0) {
            lost = 1;
            if (sn == proxy.next) {
                proxy.next += 1;
                drain(proxy, &ready);
            } else {
                markIrrelevant(proxy, sn);
            }
        } else if (!proxy.reliable && sn > proxy.lastDelivered) {
            lost = 1;
            proxy.lastDelivered = sn;
        }
    }
    deliver(writer, ready, lost);
    settle(writer);
}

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
        auto it = proxies_.find(writer);
        if (it == proxies_.end()) {
            return;
        }
        WriterProxy &proxy = it->second;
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
        for (auto &[writer, proxy] : proxies_) {
            if (!proxy.reliable || proxy.spoke || proxy.helloAt == event::kNever) {
                continue;
            }
            if (proxy.helloAt <= now) {
                requests.emplace_back(proxy.locators, hello(writer, proxy));
                proxy.helloEvery = std::min(2 * proxy.helloEvery, kHelloMax);
                proxy.helloAt = now + proxy.helloEvery;
            }
            next = std::min(next, proxy.helloAt);
        }
        if (next == kNone) {
            helloEvent_ = 0;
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

void ReaderImpl::onHeartbeatFrag(const ReceiveContext &ctx, const HeartbeatFragSubmessage &m)
{
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return;
    }
    const Guid writer{ctx.sourcePrefix, m.writerId};
    std::vector<netio::Locator> destinations;
    MessageBuilder b(guid_.prefix);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it == proxies_.end() || !it->second.reliable) {
            return;
        }
        WriterProxy &proxy = it->second;
        if (proxy.heartbeatFragSeen && m.count <= proxy.lastHeartbeatFragCount) {
            return;
        }
        proxy.heartbeatFragSeen = true;
        proxy.lastHeartbeatFragCount = m.count;
        auto r = proxy.reassemblies.find(m.writerSn);
        if (r == proxy.reassemblies.end()) {
            return;
        }
        b.infoDestination(writer.prefix);
        if (!addNackFrag(b, writer, proxy, r->second, m.writerSn, m.lastFragmentNum)) {
            return;
        }
        destinations = proxy.locators;
    }
    host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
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

bool ReaderImpl::waitForHistoricalData(std::chrono::nanoseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return progress_.wait_for(lock, timeout, [&] {
        for (const auto &[guid, proxy] : proxies_) {
            if (proxy.reliable && (proxy.historicalLast < 0 || proxy.settled <= proxy.historicalLast)) {
                return false;
            }
        }
        return true;
    });
}

void ReaderImpl::fillSample(Sample &sample, const Guid &writer, const ReceiveContext &ctx, const DataSubmessage &m)
{
    sample.writer = writer;
    sample.sn = m.writerSn;
    sample.kind = kindOf(m.qos);
    sample.hasKeyHash = m.qos.hasKeyHash;
    sample.keyHash = m.qos.keyHash;
    takeQos(sample, m.qos);
    sample.haveTimestamp = ctx.haveTimestamp;
    sample.sourceTimestamp = fromWireTime(ctx.timestamp);
    if (m.payload != nullptr) {
        sample.payload.assign(m.payload, m.payload + m.payloadSize);
        if (m.paddingRemoved && !sample.payload.empty()) {
            sample.payload[3] = static_cast<uint8_t>(sample.payload[3] & ~3u);  // no padding left
        }
    } else {
        sample.payload.clear();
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

/* After a received submessage was handled (the delivery mutex held): what the listener
 * was handed counts as delivered. Only for readers that need it (one more lock per
 * submessage otherwise spared). */
void ReaderImpl::settle(const Guid &writer)
{
    if (!config_.applicationAcknowledgment && config_.qos.durability == disc::DurabilityKind::Volatile) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it != proxies_.end() && it->second.reliable) {
        it->second.settled = it->second.next;
        progress_.notify_all();  // also when only the announced last change became known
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

/* The inline QoS beyond key hash and status info, the cookie copied out of the datagram. */
void ReaderImpl::takeQos(Sample &sample, const InlineQos &qos)
{
    sample.qos = qos;
    sample.qos.cookie = nullptr;
    if (qos.cookie != nullptr) {
        sample.cookie.assign(qos.cookie, qos.cookie + qos.cookieLength);
    } else {
        sample.cookie.clear();
    }
}

/* Under the lock: notes that the writer was heard; true when that makes it alive again.
 * `asserts`: whether what was heard counts for the writer's liveliness kind. */
/* `at`: when the datagram arrived (one clock read per datagram rather than per submessage);
 * event::kNever reads the clock. */
bool ReaderImpl::heard(WriterProxy &proxy, bool asserts, event::Clock::time_point at)
{
    if (!asserts) {
        return false;
    }
    if (at == event::kNever) {
        at = event::Clock::now();
    }
    proxy.lastHeard = std::max(proxy.lastHeard, at);
    if (proxy.alive) {
        return false;
    }
    proxy.alive = true;
    return true;
}

/* Reports outside the lock (the delivery mutex is held, so reports stay in order). */
void ReaderImpl::reportLiveliness(const Guid &writer, bool alive)
{
    if (listener_ != nullptr) {
        CallGate::Pass pass(gate_);
        if (pass.open()) {
            listener_->onLivelinessChanged(writer, alive);
        }
    }
}

void ReaderImpl::markIrrelevant(WriterProxy &proxy, SequenceNumber sn)
{
    if (proxy.pending.size() >= config_.maxPendingSamples && proxy.pending.count(sn) == 0) {
        return;
    }
    Pending &p = proxy.pending[sn];
    p.irrelevant = true;
    p.sample = Sample{};
    auto r = proxy.reassemblies.find(sn);
    if (r != proxy.reassemblies.end()) {
        discardReassembly(proxy, r);
    }
}

void ReaderImpl::dropReassembliesBefore(WriterProxy &proxy)
{
    while (!proxy.reassemblies.empty() && proxy.reassemblies.begin()->first < proxy.next) {
        discardReassembly(proxy, proxy.reassemblies.begin());
    }
}

/* Under the lock: a partial sample for the first fragment of change sn, or end() when there
 * is no room. The table and the octets held are bounded; from a reliable writer the newest
 * partial samples make room for an older one, so the oldest missing change can always be
 * reassembled (partial later changes must never keep it from starting); from a best-effort
 * writer, whose lost fragments never come, the oldest make room for a newer one. */
std::map<SequenceNumber, Reassembly>::iterator ReaderImpl::startReassembly(const Guid &writer, WriterProxy &proxy,
                                                               const DataFragSubmessage &m)
{
    const SequenceNumber sn = m.writerSn;
    if (!proxy.reliable) {
        /* Partial samples that a delivered newer one overtook are never completed. */
        while (!proxy.reassemblies.empty() && proxy.reassemblies.begin()->first <= proxy.lastDelivered) {
            discardReassembly(proxy, proxy.reassemblies.begin());
        }
    }
    while (proxy.reassemblies.size() >= config_.maxReassemblies || reassembliesAtTotal()) {
        auto victim = yielding(proxy, sn);
        if (victim == proxy.reassemblies.end()) {
            return proxy.reassemblies.end();
        }
        discardReassembly(proxy, victim);
    }
    /* What this submessage will hold at least. */
    const std::size_t first = kReassemblyOverhead + FragmentBuffer::kRunOverhead + m.payloadSize;
    auto fits = [&] {
        return proxy.reassemblyBytes <= config_.maxReassemblyBytes &&
               first <= config_.maxReassemblyBytes - proxy.reassemblyBytes &&
               (budget_ == nullptr || budget_->fits(writer.prefix, builtin_, first));
    };
    while (!fits()) {
        auto victim = yielding(proxy, sn);
        if (victim == proxy.reassemblies.end()) {
            if (proxy.reassemblies.empty()) {
                break;  // the writer's only partial sample goes on, bounded by its own size
            }
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_READER,
                                   VOX_LOG_IGNORE_TEMPLATE, "fragments of change %lld: reassembly bound reached\n",
                                   static_cast<long long>(sn));
            return proxy.reassemblies.end();
        }
        discardReassembly(proxy, victim);
    }
    try {
        auto r = proxy.reassemblies.emplace(std::piecewise_construct, std::forward_as_tuple(sn),
                                            std::forward_as_tuple(writer.prefix, m.sampleSize, m.fragmentSize))
                         .first;
        r->second.meta.writer = writer;
        r->second.meta.sn = sn;
        provideSpareBuffer(r->second.fragments, m.sampleSize);
        return r;
    } catch (const std::bad_alloc &) {
        return proxy.reassemblies.end();
    }
}

/* Under the lock: whether the partial samples of all writers reach maxReassembliesTotal. */
bool ReaderImpl::reassembliesAtTotal() const
{
    if (config_.maxReassembliesTotal == SIZE_MAX) {
        return false;
    }
    std::size_t total = 0;
    for (const auto &entry : proxies_) {
        total += entry.second.reassemblies.size();
    }
    return total >= config_.maxReassembliesTotal;
}

/* Under the lock: the partial sample that gives way to change sn (end(): none does). From a
 * reliable writer the newest one when it is newer than sn, from a best-effort writer the
 * oldest one when it is older. */
std::map<SequenceNumber, Reassembly>::iterator ReaderImpl::yielding(WriterProxy &proxy, SequenceNumber sn)
{
    auto &table = proxy.reassemblies;
    if (table.empty()) {
        return table.end();
    }
    if (proxy.reliable) {
        auto newest = std::prev(table.end());
        return newest->first > sn ? newest : table.end();
    }
    return table.begin()->first < sn ? table.begin() : table.end();
}

/* Under the lock: charges what the partial sample r holds now. Beyond the bounds, partial
 * samples that give way to it are dropped; false (and it is dropped itself) when that is not
 * enough, unless it is the one the others give way to (the oldest one of a reliable writer,
 * the newest of a best-effort one), which may hold up to twice its size whatever else the
 * writer's participant holds, so that it completes. */
bool ReaderImpl::charge(const Guid &writer, WriterProxy &proxy, std::map<SequenceNumber, Reassembly>::iterator r)
{
    Reassembly &ra = r->second;
    const std::size_t now = kReassemblyOverhead + ra.fragments.footprint() + ra.meta.cookie.capacity();
    const bool grew = now > ra.charged;
    adjustCharge(proxy, ra, now);
    if (!grew) {
        return true;
    }
    const SequenceNumber sn = r->first;
    auto within = [&] {
        return proxy.reassemblyBytes <= config_.maxReassemblyBytes &&
               (budget_ == nullptr || budget_->fits(writer.prefix, builtin_, 0));
    };
    while (!within()) {
        auto victim = yielding(proxy, sn);
        if (victim == proxy.reassemblies.end()) {
            break;
        }
        discardReassembly(proxy, victim);
    }
    if (within()) {
        return true;
    }
    /* Still beyond: only the partial sample the others give way to goes on. */
    auto self = proxy.reassemblies.find(sn);
    const bool preferred = proxy.reassemblies.size() == 1;
    if (preferred && self->second.charged <= self->second.ownCeiling()) {
        return true;
    }
    discardReassembly(proxy, self);
    return false;
}

void ReaderImpl::adjustCharge(WriterProxy &proxy, Reassembly &ra, std::size_t now)
{
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(now) - static_cast<std::ptrdiff_t>(ra.charged);
    ra.charged = now;
    proxy.reassemblyBytes = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(proxy.reassemblyBytes) + delta);
    totals_.reassemblyBytes = static_cast<uint64_t>(static_cast<int64_t>(totals_.reassemblyBytes) + delta);
    if (budget_ != nullptr) {
        budget_->adjust(ra.remote, builtin_, delta);
    }
}

/* Under the lock: drops a partial sample and gives back what it was charged; its buffer is
 * kept for the next sample (keepBuffer). */
void ReaderImpl::discardReassembly(WriterProxy &proxy, std::map<SequenceNumber, Reassembly>::iterator r)
{
    adjustCharge(proxy, r->second, 0);
    keepBuffer(r->second.fragments.reclaim());
    proxy.reassemblies.erase(r);
}

void ReaderImpl::releaseReassemblies(const Guid &, WriterProxy &proxy)
{
    while (!proxy.reassemblies.empty()) {
        discardReassembly(proxy, proxy.reassemblies.begin());
    }
}

void ReaderImpl::accept(WriterProxy &proxy, Sample sample, std::vector<Sample> *ready, uint64_t *)
{
    const SequenceNumber sn = sample.sn;
    const std::size_t size = sample.payload.size();
    if (!proxy.reliable) {
        if (sn > proxy.lastDelivered || resumesFarBehind(proxy, sn)) {
            proxy.lastDelivered = sn;
            countReceived(proxy, size);
            ready->push_back(std::move(sample));
        } else {
            countDuplicate(proxy, size);
        }
        return;
    }
    /* Until the writer's first heartbeat or gap tells where its changes begin for us, data
     * waits in the pending buffer (a transient-local writer's history comes first). */
    if (proxy.synced && sn < proxy.next) {
        countDuplicate(proxy, size);
        return;
    }
    if (!proxy.asked.empty()) {
        noteRepairArrival(proxy, sn);
    }
    if (proxy.synced && sn == proxy.next) {
        proxy.next += 1;
        countReceived(proxy, size);
        ready->push_back(std::move(sample));
        drain(proxy, ready);
        return;
    }
    if (proxy.pending.count(sn) != 0) {
        countDuplicate(proxy, size);
    } else if (proxy.pending.size() < config_.maxPendingSamples) {
        countReceived(proxy, size);
        addPending(proxy, sn, std::move(sample));
    } else {
        for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
            counters->outOfRangeRejected += 1;
        }
    }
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

/* Under the lock: the reader's and the writer's counters. */
void ReaderImpl::countReceived(WriterProxy &proxy, std::size_t octets)
{
    for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
        counters->samplesReceived += 1;
        counters->sampleBytesReceived += octets;
    }
}

void ReaderImpl::countDuplicate(WriterProxy &proxy, std::size_t octets)
{
    for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
        counters->duplicatesReceived += 1;
        counters->duplicateBytesReceived += octets;
    }
}

void ReaderImpl::countFragments(WriterProxy &proxy, uint32_t fragments, bool dropped)
{
    for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
        (dropped ? counters->fragmentsDropped : counters->fragmentsReceived) += fragments;
    }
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

/* Under the lock, for a best-effort writer's change `sn` that is not newer than the last one
 * delivered: whether the stream goes on from it (see kBestEffortReorderMax). */
bool ReaderImpl::resumesFarBehind(WriterProxy &proxy, SequenceNumber sn)
{
    if (proxy.lastDelivered - sn <= kBestEffortReorderMax) {
        return false;
    }
    if (proxy.farBehind != 0 && sn > proxy.farBehind && proxy.farBehindOf == proxy.lastDelivered) {
        proxy.farBehind = 0;
        return true;
    }
    proxy.farBehind = sn;
    proxy.farBehindOf = proxy.lastDelivered;
    return false;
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

void ReaderImpl::drain(WriterProxy &proxy, std::vector<Sample> *ready)
{
    for (auto p = proxy.pending.begin(); p != proxy.pending.end() && p->first <= proxy.next;) {
        if (p->first == proxy.next) {
            if (!p->second.irrelevant) {
                ready->push_back(std::move(p->second.sample));
            }
            proxy.next += 1;
        }
        auto node = proxy.pending.extract(p++);
        if (spareNodes_.size() < kSpareSamples) {
            node.mapped().sample.payload = std::vector<uint8_t>();
            spareNodes_.push_back(std::move(node));
        }
    }
    dropReassembliesBefore(proxy);
}

/* Under the lock: a change that arrived ahead of its turn waits, in a spare record when
 * there is one. */
void ReaderImpl::addPending(WriterProxy &proxy, SequenceNumber sn, Sample sample)
{
    if (spareNodes_.empty()) {
        proxy.pending[sn] = Pending{false, std::move(sample)};
        return;
    }
    auto node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    node.key() = sn;
    node.mapped().irrelevant = false;
    node.mapped().sample = std::move(sample);
    proxy.pending.insert(std::move(node));
}

/* Under the lock: gives a sample about to be copied out of a datagram a payload buffer that
 * a delivered sample left, when there is one. */
void ReaderImpl::takeSpareBuffer(Sample &sample)
{
    if (!spareBuffers_.empty()) {
        sample.payload = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
        spareBufferBytes_ -= sample.payload.capacity();
    }
}

/* Under the lock: gives a sample starting reassembly a payload buffer that a delivered
 * sample left, large enough for all of it, when there is one: a stream of large samples
 * then reassembles in the buffers of those before (allocating each by doubling, then
 * freeing it after delivery, made the system's allocator give memory back and take it
 * again at every sample: a third of the receive thread's time at 64 KiB samples). */
void ReaderImpl::provideSpareBuffer(FragmentBuffer &fragments, uint32_t sampleSize)
{
    if (poolMax_ > 0) {
        /* A pooled reader: a buffer of the pool, or a new one of the same size. */
        std::vector<uint8_t> buffer;
        if (!pool_.empty()) {
            buffer = std::move(pool_.back());
            pool_.pop_back();
        } else {
            try {
                buffer.reserve(config_.maxSampleSize);
            } catch (const std::bad_alloc &) {
                return;
            }
        }
        fragments.provide(std::move(buffer));
        return;
    }
    for (auto it = spareBuffers_.rbegin(); it != spareBuffers_.rend(); ++it) {
        if (it->capacity() >= sampleSize) {
            spareBufferBytes_ -= it->capacity();
            fragments.provide(std::move(*it));
            spareBuffers_.erase(std::next(it).base());
            return;
        }
    }
}

/* Under the delivery mutex, after a delivery: keeps the payload buffers of the samples it
 * delivered (within bounds) for the next samples that arrive out of order. */
void ReaderImpl::recycle(std::vector<Sample> &samples)
{
    if (samples.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Sample &sample : samples) {
            keepBuffer(std::move(sample.payload));
        }
    }
    samples.clear();
}

/* Under the lock: keeps a payload buffer that a delivered or dropped sample left (within
 * bounds) for the samples that arrive next: a pooled reader's in its pool, others' among the
 * spare buffers; one beyond the bounds is freed. */
void ReaderImpl::keepBuffer(std::vector<uint8_t> &&buffer)
{
    const std::size_t capacity = buffer.capacity();
    if (poolMax_ > 0 && capacity >= config_.maxSampleSize && pool_.size() < poolMax_) {
        buffer.clear();
        pool_.push_back(std::move(buffer));  // reserved: no allocation
        return;
    }
    if (capacity == 0 || capacity > kSpareBufferMax || spareBuffers_.size() >= kSpareSamples ||
        spareBufferBytes_ + capacity > kSpareBytes) {
        return;
    }
    buffer.clear();
    spareBufferBytes_ += capacity;
    spareBuffers_.push_back(std::move(buffer));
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

bool ReaderImpl::addNackFrag(MessageBuilder &b, const Guid &writer, WriterProxy &proxy, const Reassembly &ra,
                 SequenceNumber sn, uint32_t lastFragment)
{
    FragmentNumberSet set;
    const FragmentBuffer &fragments = ra.fragments;
    const uint32_t last = std::min(lastFragment, fragments.fragmentCount());
    uint32_t n = fragments.nextMissing(1);
    if (n == 0 || n > last) {
        return false;
    }
    set.base = n;
    while (n != 0 && n <= last && set.add(n)) {
        n = n < last ? fragments.nextMissing(n + 1) : 0;
    }
    b.nackFrag(guid_.entityId, writer.entityId, sn, set, ++proxy.nackFragCount);
    for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
        counters->nackFragsSent += 1;
        counters->nackFragBytesSent += nackFragSubmessageSize(set);
    }
    return true;
}

/* The receive thread's buffer for a protected payload as it was sent. */
std::vector<uint8_t> &ReaderImpl::sealedCopy()
{
    thread_local std::vector<uint8_t> buffer;
    return buffer;
}

/* Opens a protected payload of a matched writer; false (counted) when it does not verify or
 * the writer is not matched. */
bool ReaderImpl::openPayload(const Guid &writer, const uint8_t *payload, std::size_t size, std::vector<uint8_t> *out)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (proxies_.find(writer) == proxies_.end()) {
            return false;  // not from a matched writer: nothing to open
        }
    }
    if (config_.payloadProtection->decode(guid_, writer, payload, size, out)) {
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    totals_.samplesFailedVerification += 1;
    if (it != proxies_.end()) {
        it->second.counters.samplesFailedVerification += 1;
    }
    return false;
}

/* The same under the reader's lock, for a writer's proxy at hand. */
bool ReaderImpl::openPayloadLocked(const Guid &writer, WriterProxy &proxy, const uint8_t *payload, std::size_t size,
                       std::vector<uint8_t> *out)
{
    if (config_.payloadProtection->decode(guid_, writer, payload, size, out)) {
        return true;
    }
    totals_.samplesFailedVerification += 1;
    proxy.counters.samplesFailedVerification += 1;
    return false;
}

void ReaderImpl::deliver(const Guid &writer, std::vector<Sample> &ready, uint64_t lost)
{
    if (listener_ == nullptr || (ready.empty() && lost == 0)) {
        return;
    }
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return;
    }
    if (lost > 0) {
        listener_->onSamplesLost(writer, lost);
    }
    const Delivering delivering(this, listener_);
    for (const auto &sample : ready) {
        if (!listener_->offerSample(sample)) {
            /* The rest waits for repairs: delivered now, they would overtake the refused one. */
            refuse(writer, sample.sn);
            return;
        }
    }
}

/* The listener refused a change (under the delivery mutex, not the lock): a reliable writer's
 * change and those after it are not acknowledged and are taken again from repairs; what was
 * received after it and not yet delivered is dropped (nothing acknowledged it). A
 * best-effort writer's change is gone. */
void ReaderImpl::refuse(const Guid &writer, SequenceNumber sn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it == proxies_.end()) {
        return;
    }
    for (ReaderStatistics *counters : {&totals_, &it->second.counters}) {
        counters->samplesRejected += 1;
    }
    if (!it->second.reliable) {
        return;
    }
    WriterProxy &proxy = it->second;
    if (proxy.next > sn) {
        proxy.next = sn;
    }
    proxy.refused = true;
    /* The refused change is missing now: asked for again every NACK period. */
    armNackPeriod(event::Clock::now());
}


thread_local ReaderImpl::DeliveryLock *ReaderImpl::DeliveryLock::top_ = nullptr;

}  // namespace reader_internal

using namespace reader_internal;


bool deferDeliveryEnd(const ReaderListener *listener)
{
    DeliveryBatch *batch = t_batch;
    if (batch == nullptr || listener == nullptr || t_deliveringListener != listener || t_delivering == nullptr) {
        return false;
    }
    auto *reader = const_cast<ReaderEndpoint *>(t_delivering);
    for (std::size_t i = 0; i < batch->count; ++i) {
        if (batch->readers[i] == reader) {
            return true;
        }
    }
    if (batch->count == DeliveryBatch::kCapacity) {
        return false;
    }
    batch->readers[batch->count++] = reader;
    return true;
}

bool holdUntilDeliveryEnd(EndpointHost &host, std::vector<netio::Locator> &destinations, std::vector<uint8_t> &bytes,
                          int32_t priority)
{
    /* Only while a listener has work left for the end of this message (data available to
     * announce): that is where a reply is written. */
    DeliveryBatch *batch = t_batch;
    if (batch == nullptr || batch->count == 0) {
        return false;
    }
    try {
        batch->held.reserve(batch->held.size() + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    batch->held.push_back(DeliveryBatch::HeldMessage{&host, std::move(destinations), std::move(bytes), priority});
    return true;
}

DeliveryBatch *exchangeAnsweringBatch(DeliveryBatch *batch)
{
    DeliveryBatch *previous = t_answering;
    t_answering = batch;
    return previous;
}

void sendHeldAnswers()
{
    DeliveryBatch *batch = t_answering;
    if (batch == nullptr || batch->held.empty()) {
        return;
    }
    /* Taken out first: each send comes back here, and finds nothing left. */
    std::vector<DeliveryBatch::HeldMessage> held;
    held.swap(batch->held);
    for (auto &message : held) {
        message.host->sendMessage(message.destinations, message.bytes.data(), message.bytes.size(), message.priority);
    }
}

DeliveryBatch *exchangeDeliveryBatch(DeliveryBatch *batch)
{
    DeliveryBatch *previous = t_batch;
    t_batch = batch;
    return previous;
}

std::shared_ptr<ReaderEndpoint> createReader(EndpointHost &host, const ReaderConfig &config,
                                             ReaderListener *listener)
{
    return std::make_shared<ReaderImpl>(host, config, listener);
}

}  // namespace vox::rtps
