#include "rtps/rtps_endpoint_reader_impl.h"

namespace vox::rtps {

namespace {

/* The message this thread handles and the reader whose listener it calls, and the state of its
 * reused sample record (see ReaderImpl::onData): one thread-local record, found once per change. */
struct DeliveryThread {
    /* The message this receive thread handles. */
    DeliveryBatch *batch = nullptr;
    const ReaderEndpoint *delivering = nullptr;
    const ReaderListener *listener = nullptr;
    /* The reused record is being offered (a nested call makes its own). */
    bool reusedInUse = false;
    /* The reused record's inline QoS is as made and its cookie empty. */
    bool reusedQosPlain = true;
    /* The reused record once made (see reusedSample). */
    Sample *reused = nullptr;
    /* The innermost delivery lock this thread holds (see ReaderImpl::DeliveryLock). */
    reader_internal::ReaderImpl::DeliveryLock *deliveryTop = nullptr;
};
constinit thread_local DeliveryThread t_thread;

/* The address of a thread-local record as a value the compiler keeps: without it the record's
 * address is asked of the thread-local resolver again at each use. */
template <typename T>
inline T *keptAddress(T *p)
{
    asm("" : "+r"(p));
    return p;
}

/* One sample record per receive thread, reused: no allocation per sample once its payload
 * buffer has grown (a nested call on the same thread gets its own). Found through the thread's
 * record, without a thread-local access and first-use check of its own. */
Sample &reusedSample(DeliveryThread &thread)
{
    if (thread.reused == nullptr) {
        thread_local Sample reused;
        thread.reused = &reused;
    }
    return *thread.reused;
}

/* Marks the reader whose listener is called, for deferDeliveryEnd (nested calls restore). */
class Delivering {
public:
    Delivering(DeliveryThread &thread, const ReaderEndpoint *reader, const ReaderListener *listener)
        : thread_(thread), reader_(thread.delivering), listener_(thread.listener)
    {
        thread.delivering = reader;
        thread.listener = listener;
    }
    ~Delivering()
    {
        thread_.delivering = reader_;
        thread_.listener = listener_;
    }
    Delivering(const Delivering &) = delete;
    Delivering &operator=(const Delivering &) = delete;

private:
    DeliveryThread &thread_;
    const ReaderEndpoint *reader_;
    const ReaderListener *listener_;
};

/* A gate's locked call that has begun (or none): ended by end(), or when it leaves scope (a
 * listener that throws). */
class LockedCall {
public:
    LockedCall(CallGate &gate, bool begun) : gate_(gate), begun_(begun) {}
    ~LockedCall() { end(); }
    LockedCall(const LockedCall &) = delete;
    LockedCall &operator=(const LockedCall &) = delete;
    bool begun() const { return begun_; }
    void end()
    {
        if (begun_) {
            begun_ = false;
            gate_.endLockedCall();
        }
    }

private:
    CallGate &gate_;
    bool begun_;
};

}  // namespace

namespace reader_internal {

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

/* Waits for the listener calls in progress on other threads, including a direct delivery's
 * locked call (its mark is the thread's delivery record, as receiveData gives it). */
void ReaderImpl::close()
{
    gate_.close(mutex_, &t_thread);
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
        if (proxy.reliable && config_.greetWriters) {
            /* Tells the writer at once that this reader knows it (an ACKNACK that asks for
             * nothing yet): a writer that matched this reader earlier, when this reader
             * could not take what it sent, answers with a heartbeat now instead of at its
             * next period. A volatile reader too: what a writer wrote after it matched
             * this reader is this reader's, though it came before the reader knew the
             * writer (the first sample of a new pair would otherwise wait a period). */
            request = hello(writer, proxy);
            proxy.helloAt = event::Clock::now() + proxy.helloEvery;
            hellos_.emplace(proxy.helloAt, writer);
        }
        proxies_[writer] = std::move(proxy);
        /* Release: a DATA that sees the bit finds the proxy under mutex_. */
        writerBits_.store(writerBits_.load(std::memory_order_relaxed) | writerBit(writer), std::memory_order_release);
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
        if (lastProxy_ == &it->second) {
            lastProxy_ = nullptr;
        }
        proxies_.erase(it);
        /* The bits of writers gone stay (the filter only lets through what the map then
         * refuses) until no writer is left. */
        if (proxies_.empty()) {
            writerBits_.store(0, std::memory_order_relaxed);
        }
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
    bool revived = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(writer);
        if (it == proxies_.end()) {
            return;
        }
        it->second.liveliness = kind;
        it->second.lease = osapi::toDuration(lease).value_or(std::chrono::nanoseconds::max());
        leased_ = leased_ || it->second.lease != std::chrono::nanoseconds::max();
        /* An automatic writer lives while its participant does, and its participant was heard
         * just now: its announcement of the writer is what matched it. Without this, a writer
         * that writes nothing and whose first heartbeat came before this reader knew it would
         * count as not alive until its participant's next periodic announcement. */
        revived = kind == disc::LivelinessKind::Automatic && heard(it->second, true);
    }
    if (revived) {
        reportLiveliness(writer, true);
    }
}

void ReaderImpl::participantAlive(const GuidPrefix &prefix)
{
    std::vector<Guid> revived;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        /* The map is ordered by prefix first: the participant's writers are one range. */
        for (auto it = proxies_.lower_bound(Guid{prefix, EntityId{}}); it != proxies_.end() && it->first.prefix == prefix;
             ++it) {
            if (it->second.liveliness == disc::LivelinessKind::Automatic && heard(it->second, true)) {
                revived.push_back(it->first);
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
        /* The map is ordered by prefix first: the participant's writers are one range. */
        for (auto it = proxies_.lower_bound(Guid{prefix, EntityId{}}); it != proxies_.end() && it->first.prefix == prefix;
             ++it) {
            if (it->second.liveliness == disc::LivelinessKind::ManualByParticipant && heard(it->second, true)) {
                revived.push_back(it->first);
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
        if (!leased_) {
            return;
        }
        bool leased = false;
        for (auto &[guid, proxy] : proxies_) {
            leased = leased || proxy.lease != std::chrono::nanoseconds::max();
            if (proxy.alive && proxy.lease != std::chrono::nanoseconds::max() && now - proxy.lastHeard > proxy.lease) {
                proxy.alive = false;
                lost.push_back(guid);
            }
        }
        leased_ = leased;
    }
    for (const auto &guid : lost) {
        reportLiveliness(guid, false);
    }
}

void ReaderImpl::onData(const ReceiveContext &ctx, const DataSubmessage &given)
{
    /* Not from a matched writer: dropped before any lock (receiveData would drop it too). */
    if (!mayBeMatched(Guid{ctx.sourcePrefix, given.writerId})) {
        return;
    }
    if (config_.payloadProtection != nullptr && given.payload != nullptr && given.payloadSize > 0) {
        onProtectedData(ctx, given);
        return;
    }
    receiveData(ctx, given);
}

/* A protected payload is opened first: one that does not verify leaves no trace of the change
 * (a reliable writer repairs it). Apart from onData, so that a change in the clear makes no
 * record of the opened one. */
void ReaderImpl::onProtectedData(const ReceiveContext &ctx, const DataSubmessage &given)
{
    const Guid writer{ctx.sourcePrefix, given.writerId};
    /* The protected form is opaque: the padding a writer marked in its fourth octet (only where
     * those bits were clear) and the parser took off is given back as it was sent. */
    std::vector<uint8_t> &sealed = sealedCopy();
    const std::size_t pad = given.paddingRemoved ? (given.payload[3] & 3u) : 0u;
    sealed.assign(given.payload, given.payload + given.payloadSize + pad);
    if (pad != 0) {
        sealed[3] = static_cast<uint8_t>(sealed[3] & ~3u);
    }
    std::vector<uint8_t> plain;
    if (!openPayload(writer, sealed.data(), sealed.size(), &plain)) {
        return;
    }
    DataSubmessage opened = given;
    opened.payload = plain.data();
    opened.payloadSize = plain.size();
    opened.paddingRemoved = false;
    receiveData(ctx, opened);
}

/* A DATA in the clear (or opened) from a writer: the reader's rules, then the listener. */
void ReaderImpl::receiveData(const ReceiveContext &ctx, const DataSubmessage &m)
{
    const Guid writer{ctx.sourcePrefix, m.writerId};
    /* The thread's delivery record, found once for the lock's mark and the listener's call. */
    DeliveryThread &thread = *keptAddress(&t_thread);
    DeliveryLock delivery(*this, thread.deliveryTop);
    /* Only a change out of order (or one that frees those waiting) makes samples ready: the
     * common case takes no list. */
    std::optional<ReadySamples> readySamples;
    uint64_t lost = 0;
    bool revived = false;
    bool direct = false;
    /* The direct delivery's listener call: decided here, under mutex_, as a locked call of the
     * gate (the delivery mutex admits one at a time): no locked instruction on either end. */
    bool calling = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        WriterProxy *found = findProxy(writer);
        if (found == nullptr) {
            return;  // not from a matched writer: nothing is copied
        }
        WriterProxy &proxy = *found;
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
            calling = listener_ != nullptr && gate_.beginLockedCall(&thread);
        } else if (!proxy.reliable && (config_.everyChange || m.writerSn > proxy.lastDelivered)) {
            proxy.lastDelivered = std::max(proxy.lastDelivered, m.writerSn);
            direct = true;
            countReceived(proxy, m.payloadSize);
            calling = listener_ != nullptr && gate_.beginLockedCall(&thread);
        } else {
            Sample sample;
            takeSpareBuffer(sample);
            fillSample(sample, writer, ctx, m);
            readySamples.emplace(*this);
            accept(proxy, std::move(sample), &readySamples->samples, &lost);
        }
    }
    LockedCall call(gate_, calling);
    if (revived) {
        reportLiveliness(writer, true);
        /* A liveliness listener that deleted the reader closed the gate on this thread, and the
         * close did not wait for this thread's own call: none is made after it. (A close on
         * another thread waits for this call, which began before it.) */
        if (call.begun() && gate_.closed()) {
            call.end();
        }
    }
    if (direct) {
        if (call.begun()) {
            {
                const Delivering delivering(thread, this, listener_);
                /* Read here, where the listener's deferDeliveryEnd would read it: nothing in
                 * between changes it (a message's batch is set and restored around its
                 * handling, never left changed by a call). */
                const bool inMessage = thread.batch != nullptr;
                bool taken = true;
                if (thread.reusedInUse) {
                    Sample own;
                    fillSample(own, writer, ctx, m);
                    taken = listener_->offerDirectSample(own, inMessage);
                } else {
                    thread.reusedInUse = true;
                    Sample &reused = reusedSample(thread);
                    /* The listener sees the record const: a change without inline QoS leaves
                     * its plain inline QoS record as it is, uncopied. */
                    if (!m.hasInlineQos && thread.reusedQosPlain) {
                        fillSampleWithoutQos(reused, writer, ctx, m);
                    } else {
                        fillSample(reused, writer, ctx, m);
                        thread.reusedQosPlain = !m.hasInlineQos;
                    }
                    taken = listener_->offerDirectSample(reused, inMessage);
                    thread.reusedInUse = false;
                }
                if (!taken) {
                    refuse(writer, m.writerSn);
                }
            }
            call.end();
        }
        settle(writer);
        return;
    }
    if (readySamples) {
        deliver(writer, readySamples->samples, lost);
    }
    settle(writer);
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
    takeQos(sample, m.qos);
    fillSampleWithoutQos(sample, writer, ctx, m);
}

/* fillSample but for the inline QoS record and the cookie: for a change without inline QoS
 * (its record as made) into a sample whose record is as made and whose cookie is empty. */
void ReaderImpl::fillSampleWithoutQos(Sample &sample, const Guid &writer, const ReceiveContext &ctx,
                                      const DataSubmessage &m)
{
    sample.writer = writer;
    sample.sn = m.writerSn;
    sample.kind = kindOf(m.qos);
    sample.hasKeyHash = m.qos.hasKeyHash;
    sample.keyHash = m.qos.keyHash;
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

void ReaderImpl::settleLocked(const Guid &writer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(writer);
    if (it != proxies_.end() && it->second.reliable) {
        it->second.settled = it->second.next;
        progress_.notify_all();  // also when only the announced last change became known
    }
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

void ReaderImpl::accept(WriterProxy &proxy, Sample sample, std::vector<Sample> *ready, uint64_t *)
{
    const SequenceNumber sn = sample.sn;
    const std::size_t size = sample.payload.size();
    if (!proxy.reliable) {
        if (config_.everyChange || sn > proxy.lastDelivered || resumesFarBehind(proxy, sn)) {
            proxy.lastDelivered = std::max(proxy.lastDelivered, sn);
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
    const Delivering delivering(t_thread, this, listener_);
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

ReaderImpl::DeliveryLock *&ReaderImpl::DeliveryLock::topOfThread()
{
    return t_thread.deliveryTop;
}

}  // namespace reader_internal

using namespace reader_internal;

bool deferDeliveryEnd(const ReaderListener *listener)
{
    const DeliveryThread &thread = t_thread;
    DeliveryBatch *batch = thread.batch;
    if (batch == nullptr || listener == nullptr || thread.listener != listener || thread.delivering == nullptr) {
        return false;
    }
    auto *reader = const_cast<ReaderEndpoint *>(thread.delivering);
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
    DeliveryBatch *batch = t_thread.batch;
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

constinit thread_local DeliveryBatch *tlsAnsweringBatch = nullptr;

DeliveryBatch *exchangeAnsweringBatch(DeliveryBatch *batch)
{
    DeliveryBatch *previous = tlsAnsweringBatch;
    tlsAnsweringBatch = batch;
    return previous;
}

void sendAnsweringBatchHeld()
{
    DeliveryBatch *batch = tlsAnsweringBatch;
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
    DeliveryBatch *&current = t_thread.batch;
    DeliveryBatch *previous = current;
    current = batch;
    return previous;
}

std::shared_ptr<ReaderEndpoint> createReader(EndpointHost &host, const ReaderConfig &config,
                                             ReaderListener *listener)
{
    return std::make_shared<ReaderImpl>(host, config, listener);
}

}  // namespace vox::rtps
