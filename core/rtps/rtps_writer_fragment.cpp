/* The RTPS writer's fragments: their size, NACK_FRAG answers, and the windows paced fragments
 * go out in. */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

namespace {

/* Whether fragment `n` of change `sn` went to the reader less than kRepairSuppression ago
 * (forgets older records). */
bool fragmentInFlight(ReaderProxy &proxy, SequenceNumber sn, uint32_t n, Clock::time_point now)
{
    while (!proxy.fragmentRepairs.empty() && now - proxy.fragmentRepairs.front().at >= kRepairSuppression) {
        proxy.fragmentRepairs.pop_front();
    }
    for (const FragmentRepair &r : proxy.fragmentRepairs) {
        if (r.sn == sn && r.fragments.contains(n)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void WriterImpl::onNackFrag(const Guid &readerGuid, const NackFragSubmessage &m, const netio::Locator &source)
{
    CallGate::Pass pass(gate_);  // as for acknowledgments: closing waits for the repair
    if (!pass.open()) {
        return;
    }
    Change change;
    const vox::osapi::ScopeExit release([&] {
        if (change.payload != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            change.payload.reset();
        }
    });
    std::vector<netio::Locator> destinations;
    FragmentNumberSet fragments;
    std::vector<std::pair<Guid, bool>> activity;
    const vox::osapi::ScopeExit tell([&] { notifyActivity(activity); });
    bool catchUp = false;
    const vox::osapi::ScopeExit hurry([&] {
        if (catchUp) {
            rearmHeartbeat();
        }
    });
    if (closed_.load(std::memory_order_acquire)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(readerGuid);
        const std::size_t octets = nackFragSubmessageSize(m.fragmentNumberState);
        stats_.nackFragsReceived += 1;
        stats_.nackFragBytesReceived += octets;
        if (it == proxies_.end()) {
            return;
        }
        it->second.own.nackFragsReceived += 1;
        it->second.own.nackFragBytesReceived += octets;
        if (!it->second.reliable) {
            return;
        }
        ReaderProxy &proxy = it->second;
        if (proxy.nackFragSeen && m.count <= proxy.lastNackFragCount) {
            return;
        }
        proxy.nackFragSeen = true;
        proxy.lastNackFragCount = m.count;
        const auto now = Clock::now();
        /* Fewer fragments of the same change named than last time: the reader takes what it
         * is sent, as an acknowledgment would show (a reader far behind may acknowledge
         * nothing until the change whose fragments it asks for is complete). */
        uint32_t named = 0;
        for (uint32_t i = 0; i < m.fragmentNumberState.numBits; ++i) {
            named += m.fragmentNumberState.contains(m.fragmentNumberState.base + i) ? 1 : 0;
        }
        auto before = proxy.nackFragNamed.find(m.writerSn);
        /* It answered (a reader completing a large change answers heartbeats with NACK_FRAGs
         * alone); progress for a writer that inactivates non-progressing readers is fewer
         * fragments named. */
        if (!protocol_.inactivateNonprogressingReaders ||
            (before != proxy.nackFragNamed.end() && named < before->second)) {
            proxy.unansweredHeartbeats = 0;
            if (!proxy.active) {
                proxy.active = true;
                activity.emplace_back(readerGuid, true);
            }
        }
        if (before != proxy.nackFragNamed.end() && named < before->second) {
            notedProgress(now);
            catchUp = noteCatchUp(now);
        }
        if (before != proxy.nackFragNamed.end()) {
            proxy.acknowledgedChanges = proxy.acknowledgedChanges || named < before->second;
            before->second = named;
        } else {
            if (proxy.nackFragNamed.size() >= kFragmentRepairsMax) {
                proxy.nackFragNamed.erase(proxy.nackFragNamed.begin());
            }
            proxy.nackFragNamed.emplace(m.writerSn, named);
        }
        creditRequest(proxy, octets, now, repairBurst(), heartbeatPeriod_);
        chooseReplyLocator(proxy, source, true, now, std::max<Clock::duration>(heartbeatPeriod_, kRepairSuppression));
        auto found = history_.find(m.writerSn);
        if (found == history_.end() || !forReader(found->second, readerGuid)) {
            return;
        }
        /* The fragments asked for that are not on their way already, as far as the reader's
         * repair credit goes. */
        const std::size_t size = fragmentSizeOf(found->second);
        const std::size_t length = found->second.payloadSize();
        const uint32_t total = static_cast<uint32_t>((length + size - 1) / size);
        bool left = false;
        for (uint32_t i = 0; i < m.fragmentNumberState.numBits; ++i) {
            const uint32_t n = m.fragmentNumberState.base + i;
            if (n < 1 || n > total || !m.fragmentNumberState.contains(n) ||
                fragmentInFlight(proxy, m.writerSn, n, now)) {
                continue;
            }
            if (proxy.repairCredit <= 0) {
                left = true;
                break;
            }
            if (fragments.numBits == 0) {
                fragments.base = n;
            }
            fragments.add(n);
            proxy.repairCredit -= static_cast<int64_t>(size + found->second.overhead());
        }
        /* Fragments the credit left for later are asked for again at the next heartbeat:
         * soon, for a reader that takes what it is sent. */
        if (left && proxy.acknowledgedChanges) {
            catchUp = noteCatchUp(now) || catchUp;
        }
        if (fragments.numBits == 0) {
            return;
        }
        if (proxy.fragmentRepairs.size() >= kFragmentRepairsMax) {
            proxy.fragmentRepairs.pop_front();
        }
        proxy.fragmentRepairs.push_back(FragmentRepair{m.writerSn, now, fragments});
        narrowFlight(proxy, now);
        noteRepair(proxy, now);
        noteStall(proxy, readerGuid, m.writerSn, now);
        change = withPayload(found->second);
        destinations = replyDestinations(proxy);
    }
    sendChange(change, destinations, &readerGuid.prefix, &fragments, false, 0, 0, 0, nullptr, false,
               FragmentSend::Repaired);
}

/* The inline QoS goes with every fragment: a change with extra parameters has smaller
 * fragments (the same for all of its fragments and repairs). */
std::size_t WriterImpl::fragmentSizeOf(const Change &change) const
{
    const std::size_t budget = change.fragmentBudget() != 0 ? change.fragmentBudget() : maxPayload_;
    return std::max<std::size_t>(budget > change.extraSize() ? (budget - change.extraSize()) & ~std::size_t{3} : 0,
                                 kMinFragment);
}

/* The octets of fragments between two asks of a paced change (fragments of `fragmentSize`):
 * a quarter of the flight limit's configured octets (what a reader's socket buffer holds:
 * the system counts each frame of a datagram with its bookkeeping, two to three times the
 * payload of a full Ethernet frame), at least one fragment. */
std::size_t WriterImpl::fragmentWindow(std::size_t fragmentSize) const
{
    return std::max<std::size_t>(config_.flightBytes / 4, fragmentSize);
}

/* On the writing thread (under sendMutex_), at the end of a window of fragments (see
 * kFragmentWindowWait): asks the active reliable readers reached over UDP for an
 * acknowledgment of what went before the change being sent and waits until each answered.
 * (Sending the next window while the answer to the ask before was on its way kept the link
 * busier, but two windows on their way overflowed a slow reader's socket: a sanitized reader
 * of 1 MiB samples on a clean link had a quarter to a third of the fragments repaired.) */
void WriterImpl::awaitFragmentWindow()
{
    awaitWindowAsk();
    FragmentWindowAsk &ask = windowAsk_;
    ask.waiting.clear();
    ask.destinations.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool handedOver = local::collecting();
        for (auto &[guid, proxy] : proxies_) {
            if (!proxy.reliable || !proxy.active) {
                continue;
            }
            const bool udp = std::any_of(proxy.locators.begin(), proxy.locators.end(), [&](const netio::Locator &l) {
                return (l.kind == netio::kLocatorKindUdpv4 || l.kind == netio::kLocatorKindUdpv6) &&
                       !(handedOver && local::isLocal(l));
            });
            if (!udp) {
                continue;
            }
            /* A reader left out of the waits is waited for again once it answered anything
             * since the last window. */
            if (proxy.own.ackNacksReceived != proxy.windowAnswers) {
                proxy.windowSilences = 0;
            }
            appendSharedDestinations(proxy.locators, &ask.destinations);
            proxy.own.heartbeatsSent += 1;
            ask.waiting.emplace_back(guid, proxy.own.ackNacksReceived);
        }
        if (ask.waiting.empty()) {
            return;
        }
        ask.last = std::min(nextSn_ - 1, sentUpTo_.load(std::memory_order_acquire));
        ask.first = std::min(history_.empty() ? nextSn_ : history_.begin()->first, ask.last + 1);
        ask.count = ++heartbeatCount_;
        stats_.heartbeatsSent += 1;
    }
    ask.at = Clock::now();
    sendWindowAsk(ask);
    awaitWindowAsk();
}

/* The heartbeat of a window's ask (with its present count). */
void WriterImpl::sendWindowAsk(const FragmentWindowAsk &ask)
{
    thread_local MessageBuilder hb(GuidPrefix{});
    hb.restart(guid_.prefix);
    hb.heartbeat(kEntityIdUnknown, guid_.entityId, ask.first, ask.last, ask.count, false, false);
    host_.sendMessage(ask.destinations, hb.bytes().data(), hb.size(), transportPriority());
}

/* Under sendMutex_: waits until each reader of the window's ask answered it (asking again
 * every kAskAgainEvery), or kFragmentWindowWait after the ask; a reader that left
 * kFragmentWindowSilences asks in a row unanswered is not waited for. */
void WriterImpl::awaitWindowAsk()
{
    FragmentWindowAsk &ask = windowAsk_;
    if (ask.waiting.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    /* Whether the reader answered since the ask (a reader gone counts as one that did). */
    auto answered = [&](const std::pair<Guid, uint64_t> &w) {
        auto it = proxies_.find(w.first);
        return it == proxies_.end() || it->second.own.ackNacksReceived > w.second;
    };
    auto waitedFor = [&](const std::pair<Guid, uint64_t> &w) {
        auto it = proxies_.find(w.first);
        return it != proxies_.end() && it->second.windowSilences < kFragmentWindowSilences;
    };
    auto done = [&] {
        return closed_.load(std::memory_order_acquire) ||
               std::all_of(ask.waiting.begin(), ask.waiting.end(),
                           [&](const auto &w) { return answered(w) || !waitedFor(w); });
    };
    /* A heartbeat or answer lost on the way is asked again every kAskAgainEvery; a reader
     * that is slow to take the window (a loaded machine) is waited for up to
     * kFragmentWindowWait after the ask. */
    const auto deadline = ask.at + kFragmentWindowWait;
    auto askAt = std::max(ask.at + kAskAgainEvery, Clock::now());
    while (!cv_.wait_until(lock, std::min(deadline, askAt), done) && Clock::now() < deadline) {
        if (Clock::now() < askAt) {
            continue;
        }
        ask.count = ++heartbeatCount_;
        stats_.heartbeatsSent += 1;
        lock.unlock();
        sendWindowAsk(ask);
        lock.lock();
        askAt = Clock::now() + kAskAgainEvery;
    }
    for (const auto &w : ask.waiting) {
        auto it = proxies_.find(w.first);
        if (it != proxies_.end()) {
            if (!answered(w)) {
                it->second.silentWindowAt = Clock::now();
            }
            it->second.windowSilences = answered(w) ? 0 : it->second.windowSilences + 1;
            it->second.windowAnswers = it->second.own.ackNacksReceived;
        }
    }
    ask.waiting.clear();
}

}  // namespace vox::rtps::writer
