/* The RTPS writer's matched readers: matching and unmatching them, the locators that reach them and
 * that answer each one, role names, activity, and protocol statistics. */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

namespace {

/* The first unicast locator of a reader (its first one when all are multicast). */
std::size_t firstUnicast(const std::vector<netio::Locator> &locators)
{
    for (std::size_t i = 0; i < locators.size(); ++i) {
        if (!netio::isMulticastLocator(locators[i])) {
            return i;
        }
    }
    return 0;
}

}  // namespace

std::vector<netio::Locator> unique(std::vector<netio::Locator> locators)
{
    std::sort(locators.begin(), locators.end());
    locators.erase(std::unique(locators.begin(), locators.end()), locators.end());
    return locators;
}

/* Where what goes to every reader is sent for one reader: its multicast locators when it
 * announced some (one datagram reaches every reader there), else all of its locators. */
void appendSharedDestinations(const std::vector<netio::Locator> &locators, std::vector<netio::Locator> *out)
{
    const std::size_t before = out->size();
    for (const auto &l : locators) {
        if (netio::isMulticastLocator(l)) {
            out->push_back(l);
        }
    }
    if (out->size() == before) {
        out->insert(out->end(), locators.begin(), locators.end());
    }
}

/* A reader's unicast locators (all of them when it has none). */
void appendUnicastDestinations(const std::vector<netio::Locator> &locators, std::vector<netio::Locator> *out)
{
    const std::size_t before = out->size();
    for (const auto &l : locators) {
        if (!netio::isMulticastLocator(l)) {
            out->push_back(l);
        }
    }
    if (out->size() == before) {
        out->insert(out->end(), locators.begin(), locators.end());
    }
}

/* The one locator of a reader that answers to it alone go to (none when it has none). */
std::vector<netio::Locator> replyDestinations(const ReaderProxy &proxy)
{
    if (proxy.locators.empty()) {
        return {};
    }
    return {proxy.locators[std::min(proxy.replyIndex, proxy.locators.size() - 1)]};
}

/* Picks the locator that answers to a reader go to, from where its request came from
 * (`source`): the locator that is that very address and port, else the only one on that
 * address. When that does not decide it (several on that address, or none, or no source
 * known), the current one stays, unless the reader asks again for what it was repaired at least
 * `settle` ago without acknowledging anything since: then the next candidate is tried (one of
 * those on the source's address, or of all unicast ones), so that a reader that announced a
 * locator it cannot be reached at besides one it can still gets its repairs. */
void chooseReplyLocator(ReaderProxy &proxy, const netio::Locator &source, bool asks, Clock::time_point now,
                        Clock::duration settle)
{
    const auto &locators = proxy.locators;
    if (locators.empty()) {
        return;
    }
    std::size_t candidates[32];
    std::size_t count = 0;
    for (std::size_t i = 0; i < locators.size(); ++i) {
        if (locators[i] == source) {
            proxy.replyIndex = i;
            return;
        }
        if (count < std::size(candidates) && source.kind != netio::kLocatorKindInvalid &&
            locators[i].kind == source.kind && locators[i].address == source.address) {
            candidates[count++] = i;
        }
    }
    if (count == 1) {
        proxy.replyIndex = candidates[0];
        return;
    }
    if (count == 0) {
        for (std::size_t i = 0; i < locators.size() && count < std::size(candidates); ++i) {
            if (!netio::isMulticastLocator(locators[i])) {
                candidates[count++] = i;
            }
        }
        if (count == 0) {
            return;
        }
    }
    std::size_t at = count;
    for (std::size_t c = 0; c < count; ++c) {
        if (candidates[c] == proxy.replyIndex) {
            at = c;
        }
    }
    if (at == count) {
        proxy.replyIndex = candidates[0];
        return;
    }
    const bool unanswered = asks && proxy.repairedAt != event::kNever && now - proxy.repairedAt >= settle &&
                            proxy.acked == proxy.ackedAtRepair;
    if (unanswered && count > 1) {
        proxy.replyIndex = candidates[(at + 1) % count];
        proxy.repairedAt = event::kNever;
    }
}

void WriterImpl::matchReader(const Guid &reader, const std::vector<netio::Locator> &locators, bool reliable,
                             bool applicationAcknowledging, bool durableReader,
                             bool positiveAcks)
{
    if (closed_.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<Change> history;
    const vox::osapi::ScopeExit release([&] { releaseCopies(history); });
    bool directed = false;
    SequenceNumber first = 0;
    SequenceNumber last = 0;
    uint32_t hbCount = 0;
    std::vector<Addressed> gaps;
    const vox::osapi::ScopeExit sendGaps([&] { sendAll(gaps); });
    std::vector<netio::Locator> replyTo;
    bool wakeHeartbeat = false;
    const vox::osapi::ScopeExit wake([&] {
        if (wakeHeartbeat) {
            rearmHeartbeat();
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        expire(Clock::now(), &gaps);
        auto existing = proxies_.find(reader);
        if (existing != proxies_.end()) {
            auto moved = unique(locators);
            if (moved != existing->second.locators) {
                existing->second.locators = std::move(moved);  // already matched: keep its state
                existing->second.replyIndex = firstUnicast(existing->second.locators);
            }
            /* Once known to acknowledge by application, always (the kind does not change). */
            existing->second.appAckReader = existing->second.appAckReader ||
                                            (applicationAcknowledging && existing->second.reliable);
            refreshDestinations();
            return;
        }
        ReaderProxy proxy;
        proxy.locators = unique(locators);
        proxy.replyIndex = firstUnicast(proxy.locators);
        replyTo = replyDestinations(proxy);
        proxy.reliable = reliable && config_.reliable();
        proxy.positiveAcks = positiveAcks || !proxy.reliable || config_.applicationAcknowledgment;
        if (!proxy.positiveAcks) {
            ++keptReaders_;
            updatePacing();
        }
        /* A reader that announced application acknowledgment owes it for every change from
         * now on: until its first one arrives nothing it is sent counts as acknowledged by
         * its application. */
        proxy.appAckReader = applicationAcknowledging && proxy.reliable;
        proxy.sharedSamplesAtMatch = sharedSamples_;
        proxy.sharedSampleBytesAtMatch = sharedSampleBytes_;
        proxy.sharedHeartbeatsAtMatch = sharedHeartbeats_.load(std::memory_order_relaxed);
        const bool owedHistory = config_.transientLocal() && durableReader;
        proxy.firstRelevant = owedHistory ? 1 : nextSn_;
        proxy.writtenAfterMatch = nextSn_;
        proxy.answeredBeforeMatch = takeEarlyAnswer(reader);
        proxy.acked = owedHistory ? 0 : nextSn_ - 1;
        proxy.lateJoinerUpTo = owedHistory && proxy.reliable && !history_.empty() ? nextSn_ - 1 : 0;
        proxies_[reader] = proxy;
        wakeHeartbeat = std::exchange(heartbeatAsleep_, false);
        refreshDestinations();
        /* The history goes to the new reader below, changes still waiting in a packed
         * message included (that message was addressed before this reader came): all of it
         * to a best-effort reader, the oldest few to a reliable one, which asks for the rest
         * in paced repairs. */
        if (owedHistory) {
            for (const auto &[sn, change] : history_) {
                if (proxy.reliable && history.size() >= kPushedOnMatch) {
                    break;
                }
                if (!forReader(change, reader)) {
                    continue;  // another reader's; this one gets a GAP when it asks
                }
                history.push_back(withPayload(change));
            }
            ReaderProxy &added = proxies_[reader];
            for (const Change &change : history) {
                added.own.dataSent += 1;
                added.own.dataBytesSent += change.payloadSize();
                pushedBytes_ += change.payloadSize();
            }
        }
        /* A transient-local writer that never wrote tells the new reader so too: the reader
         * then knows it has all of this writer's history (nothing), rather than waiting for
         * a heartbeat that an idle writer never sends. */
        if (proxy.reliable && (proxy.acked < nextSn_ - 1 || (owedHistory && nextSn_ == 1))) {
            /* What the new reader is owed, announced to it alone: the periodic heartbeat
             * goes to every reader that has not acknowledged yet, and calling it for each
             * reader matched in a burst (a participant discovering many at once) would
             * send each of them a heartbeat per match. */
            directed = true;
            last = nextSn_ - 1;
            first = history_.empty() ? nextSn_ : history_.begin()->first;
            hbCount = ++heartbeatCount_;
            proxies_[reader].directedHeartbeatAt = Clock::now();
            /* Final (below) when there is nothing to send: it then asks for no answer. */
            proxies_[reader].directedHeartbeatAsks = history.empty() && last < first ? 0 : last;
            proxies_[reader].own.heartbeatsSent += 1;
            stats_.heartbeatsSent += 1;
        }
    }
    /* A transient-local writer sends its history to the new reader at once, not waiting for
     * it to ask: a reader that already knows this writer takes it now, saving a round trip
     * (one that does not yet drops it and asks when it learns of the writer). To one of its
     * locators: the others would take the same again. */
    const auto &destinations = replyTo;
    if (history.empty()) {
        if (directed) {
            sendDirectedHeartbeat(reader, destinations, first, last, hbCount, last < first);
        }
        return;
    }
    /* Packed like repairs: as many changes to a message as fit, then the heartbeat; a
     * change too large for one goes on its own, in fragments. */
    MessageBuilder packed(guid_.prefix);
    packed.infoDestination(reader.prefix);
    const std::size_t bare = packed.size();
    const std::size_t limit = linkLimit(destinations, std::min(maxPayload_, config_.packBytes));
    for (const auto &change : history) {
        const std::size_t need = change.payload->size() + change.overhead();
        if (packed.size() > bare && (need > maxPayload_ || packed.size() + need > limit)) {
            host_.sendMessage(destinations, packed.bytes().data(), packed.size(), transportPriority());
            packed.reset();
            packed.infoDestination(reader.prefix);
        }
        if (need > maxPayload_) {
            sendChange(change, destinations, &reader.prefix, nullptr, false, 0, 0, 0, &reader.entityId);
            continue;
        }
        appendData(packed, change, reader.entityId);
        dataSent_.fetch_add(1, std::memory_order_relaxed);
    }
    if (directed) {
        packed.heartbeat(reader.entityId, guid_.entityId, first, last, hbCount, false, false);
    }
    if (packed.size() > bare) {
        host_.sendMessage(destinations, packed.bytes().data(), packed.size(), transportPriority());
    }
}

void WriterImpl::unmatchReader(const Guid &reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(reader);
    if (it != proxies_.end() && !it->second.positiveAcks) {
        --keptReaders_;
        updatePacing();
    }
    if (it != proxies_.end() && it->second.expectsInlineQos) {
        inlineQosReaders_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (it != proxies_.end()) {
        proxies_.erase(it);
    }
    refreshDestinations();
    removeAcknowledged();
    cv_.notify_all();
}

std::size_t WriterImpl::matchedReaderCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return proxies_.size();
}

void WriterImpl::setReaderRoleName(const Guid &reader, const std::string &roleName)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(reader);
        if (it == proxies_.end()) {
            return;
        }
        it->second.roleName = roleName;
    }
    cv_.notify_all();  // a wait for a required group may be over
}

void WriterImpl::setReaderExpectsInlineQos(const Guid &reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(reader);
    if (it != proxies_.end() && !it->second.expectsInlineQos) {
        it->second.expectsInlineQos = true;
        inlineQosReaders_.fetch_add(1, std::memory_order_relaxed);
    }
}

WriterStatistics WriterImpl::statistics() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    WriterStatistics stats = stats_;
    stats.dataSent = dataSent_.load(std::memory_order_relaxed) + dataWritten_.load(std::memory_order_relaxed);
    stats.dataBytesSent = pushedBytes_;
    stats.fragmentsSent = fragmentsSent_.load(std::memory_order_relaxed);
    stats.fragmentBytesSent = fragmentBytesSent_.load(std::memory_order_relaxed);
    stats.fragmentsRepaired = fragmentsRepaired_.load(std::memory_order_relaxed);
    stats.fragmentBytesRepaired = fragmentBytesRepaired_.load(std::memory_order_relaxed);
    stats.heartbeatsSent += sharedHeartbeats_.load(std::memory_order_relaxed);
    finishStatistics(&stats);
    for (const auto &[guid, proxy] : proxies_) {
        const SequenceNumber pending = firstUnacknowledged(proxy);
        if (pending != 0 && (stats.firstUnacknowledged == 0 || pending < stats.firstUnacknowledged)) {
            stats.firstUnacknowledged = pending;
        }
    }
    return stats;
}

bool WriterImpl::readerStatistics(const Guid &reader, WriterStatistics *out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(reader);
    if (it == proxies_.end() || out == nullptr) {
        return false;
    }
    const ReaderProxy &proxy = it->second;
    WriterStatistics stats = proxy.own;
    stats.dataSent += sharedSamples_ - proxy.sharedSamplesAtMatch - proxy.own.samplesFiltered;
    stats.dataBytesSent += sharedSampleBytes_ - proxy.sharedSampleBytesAtMatch - proxy.own.sampleBytesFiltered;
    stats.heartbeatsSent += sharedHeartbeats_.load(std::memory_order_relaxed) - proxy.sharedHeartbeatsAtMatch;
    finishStatistics(&stats);
    stats.firstUnacknowledged = firstUnacknowledged(proxy);
    *out = stats;
    return true;
}

Writer::ReaderActivity WriterImpl::readerActivity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    ReaderActivity counts;
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.reliable) {
            (proxy.active ? counts.active : counts.inactive) += 1;
        }
    }
    return counts;
}

void WriterImpl::countAckNack(WriterStatistics *counters, std::size_t octets, bool negative)
{
    counters->ackNacksReceived += 1;
    counters->ackNackBytesReceived += octets;
    if (negative) {
        counters->nacksReceived += 1;
        counters->nackBytesReceived += octets;
    }
}

/* Under mutex_: the history's bounds and the octets of the fixed-size submessages. */
void WriterImpl::finishStatistics(WriterStatistics *stats) const
{
    stats->heartbeatBytesSent = stats->heartbeatsSent * kHeartbeatSubmessageSize;
    /* The writer's GAPs carry no list: each has the size of an empty one. */
    stats->gapBytesSent = stats->gapsSent * gapSubmessageSize(SequenceNumberSet{});
    stats->firstAvailable = history_.empty() ? 0 : history_.begin()->first;
    stats->lastAvailable = history_.empty() ? 0 : history_.rbegin()->first;
    stats->historyChanges = history_.size();
    stats->historyChangesPeak = historyPeak_;
    stats->sendWindow = sendWindow_;
}

/* The union of the matched readers' locators, rebuilt when the readers change so that a
 * write only takes a reference to it. */
void WriterImpl::refreshDestinations()
{
    std::vector<netio::Locator> all;
    channelled_ = false;
    udpReliable_ = false;
    reliableProxy_ = false;
    bool inProcess = false;
    for (auto &[guid, proxy] : proxies_) {
        reliableProxy_ = reliableProxy_ || proxy.reliable;
        inProcess = inProcess || std::any_of(proxy.locators.begin(), proxy.locators.end(), local::isLocal);
        proxy.channelMask = channelsOf(proxy.locators);
        channelled_ = channelled_ || proxy.channelMask != 0;
        appendSharedDestinations(proxy.locators, &all);
        for (const auto &l : proxy.locators) {
            udpReliable_ = udpReliable_ || (proxy.reliable && (l.kind == netio::kLocatorKindUdpv4 ||
                                                                l.kind == netio::kLocatorKindUdpv6));
        }
    }
    inProcess_.set(inProcess);
    destinations_ = std::make_shared<const std::vector<netio::Locator>>(unique(std::move(all)));
    const std::size_t link = host_.linkPayloadMax(*destinations_);
    wholeFrames_ = link != 0 && link >= host_.messageSizeMax();
}

/* Tells the match listener of readers that became inactive or active (no lock held). */
void WriterImpl::notifyActivity(const std::vector<std::pair<Guid, bool>> &changes)
{
    if (changes.empty() || config_.matchListener == nullptr) {
        return;
    }
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return;
    }
    for (const auto &[reader, active] : changes) {
        config_.matchListener->onReaderActivityChanged(reader, active);
    }
}

}  // namespace vox::rtps::writer
