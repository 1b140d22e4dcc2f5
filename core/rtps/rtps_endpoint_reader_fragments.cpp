/* A reader's fragmented changes: DATA_FRAG and HEARTBEAT_FRAG, reassembly of the fragments and
 * the bounds on what partial samples may hold, and the buffers they take. */
#include "rtps/rtps_endpoint_reader_impl.h"

namespace vox::rtps::reader_internal {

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
            (!proxy.reliable && !config_.everyChange && m.writerSn <= proxy.lastDelivered &&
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
        if (config_.everyChange && (r->second.fragments.sampleSize() != m.sampleSize ||
                                    r->second.fragments.fragmentSize() != m.fragmentSize)) {
            /* Every change taken, however old its number: a change sent again under the same
             * number with other contents starts over. */
            discardReassembly(proxy, r);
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

void ReaderImpl::countFragments(WriterProxy &proxy, uint32_t fragments, bool dropped)
{
    for (ReaderStatistics *counters : {&totals_, &proxy.counters}) {
        (dropped ? counters->fragmentsDropped : counters->fragmentsReceived) += fragments;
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

}  // namespace vox::rtps::reader_internal
