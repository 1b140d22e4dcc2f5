/* The RTPS writer's answer to ACKNACKs: what readers acknowledged, the changes they lack repaired
 * (at once or after the NACK response delay, within each reader's repair credit, to a multicast
 * group when several ask) and GAPs for what is gone. */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

namespace {

/* Gives a reader back credit for the changes its acknowledgment moved past (from `from` up to
 * `to`, inclusive): their octets where the history still holds them, kChangeOctetsMin for each
 * of the others (a keep-last history replaced them). */
void refundRepairCredit(ReaderProxy &proxy, const ChangeHistory &history, SequenceNumber from,
                        SequenceNumber to)
{
    constexpr int64_t kChangeOctetsMin = 64;
    int64_t held = 0;
    int64_t octets = 0;
    for (auto it = history.lower_bound(from); it != history.end() && it->first <= to &&
                                              octets < kRepairWindow && held < static_cast<int64_t>(kRefundScanMax);
         ++it, ++held) {
        octets += static_cast<int64_t>(it->second.payloadSize() + it->second.overhead());
    }
    const int64_t others = std::min<int64_t>(to - from + 1 - held, kRepairWindow / kChangeOctetsMin);
    octets += std::max<int64_t>(others, 0) * kChangeOctetsMin;
    proxy.repairCredit = std::min(kRepairWindow, proxy.repairCredit + kRepairRefund * octets);
}

/* Whether change `sn` went to the reader as a repair less than kRepairSuppression ago; else
 * records that it goes now (false). */
bool repairInFlight(ReaderProxy &proxy, SequenceNumber sn, Clock::time_point now, Clock::duration suppression)
{
    auto found = proxy.repaired.find(sn);
    if (found != proxy.repaired.end()) {
        if (now - found->second < suppression) {
            return true;
        }
        found->second = now;
        return false;
    }
    if (proxy.repaired.size() >= kRepairedMax) {
        proxy.repaired.erase(proxy.repaired.begin());
    }
    proxy.repaired.emplace(sn, now);
    return false;
}

}  // namespace

/* A reader was sent repairs: the first since its acknowledgments last moved starts the time
 * after which chooseReplyLocator tries another of its locators. Later repairs leave that time:
 * a reader asked often (a writer waiting for acknowledgments asks every few milliseconds) is
 * repaired often, and repairs that all go to a locator it cannot be reached at would otherwise
 * keep putting off the move for good. */
void noteRepair(ReaderProxy &proxy, Clock::time_point now)
{
    if (proxy.repairedAt == event::kNever || proxy.acked != proxy.ackedAtRepair) {
        proxy.repairedAt = now;
        proxy.ackedAtRepair = proxy.acked;
    }
}

/* Credit for one request of `octets` (its submessage): for a reader that acknowledges changes,
 * `burst` (at most the window) again once per kRepairPeriod, in proportion within it; for others a
 * few times the request's octets, and one repair at least once per `trickle` (the heartbeat
 * period) when that credit is used up. A reader whose first repairs were lost (a burst of large
 * samples overflowing its socket buffer) asks for the fragments of its oldest missing change
 * with requests of a few dozen octets: a repair of one fragment (up to a datagram) would cost
 * hundreds of them, and until that change is complete the reader acknowledges nothing. Such a
 * reader is rescued at a pace bounded in time, not amplified by what it asks. */
void creditRequest(ReaderProxy &proxy, std::size_t octets, Clock::time_point now, int64_t burst,
                   Clock::duration trickle)
{
    if (!proxy.acknowledgedChanges) {
        const int64_t earned = kRepairPerRequest * (static_cast<int64_t>(octets) + kRequestHeaderOctets);
        proxy.repairCredit = std::min(kRepairWindow, proxy.repairCredit + earned);
        if ((proxy.repairCredit <= 0 || proxy.firstRepairCredit <= 0) &&
            (proxy.trickleAt == event::kNever || now - proxy.trickleAt >= trickle)) {
            proxy.repairCredit = std::max<int64_t>(proxy.repairCredit, 1);
            proxy.firstRepairCredit = std::max<int64_t>(proxy.firstRepairCredit, 1);
            proxy.trickleAt = now;
        }
        return;
    }
    burst = std::clamp<int64_t>(burst, 1, kRepairWindow);
    if (proxy.creditAt == event::kNever || now - proxy.creditAt >= kRepairPeriod) {
        proxy.repairCredit = std::max(proxy.repairCredit, burst);
        proxy.creditAt = now;
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - proxy.creditAt).count();
    const int64_t earned = burst * elapsed / std::chrono::duration_cast<std::chrono::microseconds>(kRepairPeriod).count();
    if (earned > 0 && proxy.repairCredit < burst) {
        proxy.repairCredit = std::min(burst, proxy.repairCredit + earned);
        proxy.creditAt = now;
    }
}

void WriterImpl::onAckNack(const Guid &readerGuid, const AckNackSubmessage &m, const netio::Locator &source)
{
    /* Held while the repairs go out: closing waits for them, so none leaves after the writer
     * is gone (nor in the clear once its submessage protection is forgotten). */
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return;
    }
    std::vector<Change> repairs;
    /* Repairs that go to the reader's multicast locator (sharedTo) instead. */
    std::vector<Change> shared;
    const vox::osapi::ScopeExit release([&] {
        releaseCopies(repairs);
        releaseCopies(shared);
    });
    std::vector<netio::Locator> sharedTo;
    std::vector<std::pair<SequenceNumber, SequenceNumber>> gaps;  // inclusive ranges
    std::vector<netio::Locator> destinations;
    std::vector<std::pair<Guid, bool>> activity;
    bool catchUp = false;
    const vox::osapi::ScopeExit hurry([&] {
        if (catchUp) {
            rearmHeartbeat();
        }
    });
    bool announceTo = false;
    bool announceFinal = true;
    bool repairHeartbeat = false;
    SequenceNumber first = 0;
    SequenceNumber last = 0;
    uint32_t hbCount = 0;
    if (closed_.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<Addressed> expiredGaps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        expire(Clock::now(), &expiredGaps);
    }
    sendAll(expiredGaps);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t octets = ackNackSubmessageSize(m.readerSnState);
        const bool negative = asksForChanges(m.readerSnState);
        countAckNack(&stats_, octets, negative);
        auto it = proxies_.find(readerGuid);
        if (it == proxies_.end()) {
            noteEarlyAnswer(readerGuid);
            return;
        }
        countAckNack(&it->second.own, octets, negative);
        if (!it->second.reliable) {
            return;
        }
        ReaderProxy &proxy = it->second;
        if (proxy.ackNackSeen && m.count <= proxy.lastAckNackCount) {
            return;  // an old or repeated request
        }
        /* A reader's first ACKNACK, sent when it matched this writer, asks for nothing: it
         * does not know what there is. When it lacks changes that went out, it is told at
         * once (a final heartbeat to it alone) rather than at the next periodic heartbeat,
         * also when the history and a heartbeat went to it when it matched: those may have
         * come before the reader knew this writer and been dropped, and a reader that has
         * them does not answer a final heartbeat. Only the first: later ones that ask for
         * nothing while changes are missing (fragments being reassembled) must not start an
         * exchange of heartbeats and ACKNACKs. */
        const bool firstAckNack = !proxy.ackNackSeen;
        proxy.ackNackSeen = true;
        proxy.lastAckNackCount = m.count;
        const SequenceNumber base = m.readerSnState.base;
        const SequenceNumber ackedBefore = proxy.acked;
        proxy.acked = std::max(proxy.acked, std::min(base - 1, nextSn_ - 1));
        proxy.reported = std::max(
                {proxy.reported, proxy.acked,
                 std::min(base + static_cast<SequenceNumber>(m.readerSnState.numBits) - 1, nextSn_ - 1)});
        const auto now = Clock::now();
        if (proxy.acked > ackedBefore) {
            refundRepairCredit(proxy, history_, ackedBefore + 1, proxy.acked);
            proxy.acknowledgedChanges = true;
            notedProgress(now);
            proxy.repaired.erase(proxy.repaired.begin(), proxy.repaired.upper_bound(proxy.acked));
            proxy.pendingRepairs.erase(proxy.pendingRepairs.begin(),
                                       proxy.pendingRepairs.upper_bound(proxy.acked));
        }
        if (negative && proxy.acked > ackedBefore) {
            catchUp = noteCatchUp(now);
        }
        /* It answered: a writer that inactivates non-progressing readers counts only an
         * answer that acknowledges something new (or everything), and from an inactive reader
         * not the acknowledgment of what it asked for and the writer let go of meanwhile (see
         * ReaderProxy::askedAndDropped). */
        const SequenceNumber progressFrom =
                proxy.active ? ackedBefore : std::max(ackedBefore, proxy.askedAndDropped);
        if (!protocol_.inactivateNonprogressingReaders || proxy.acked > progressFrom ||
            (proxy.active && proxy.acked >= nextSn_ - 1)) {
            proxy.unansweredHeartbeats = 0;
            if (!proxy.active) {
                proxy.active = true;
                activity.emplace_back(readerGuid, true);
            }
        }
        for (uint32_t i = m.readerSnState.numBits; i > 0; --i) {
            if (const SequenceNumber sn = base + i - 1; m.readerSnState.contains(sn)) {
                proxy.askedUpTo = std::max(proxy.askedUpTo, std::min(sn, nextSn_ - 1));
                break;
            }
        }
        creditRequest(proxy, octets, now, repairBurst(), heartbeatPeriod_);
        if (!proxy.acknowledgedChanges) {
            proxy.firstRepairCredit = std::min(kFirstRepairCredit, proxy.firstRepairCredit + static_cast<int64_t>(octets) +
                                                                       kRequestHeaderOctets);
        }
        chooseReplyLocator(proxy, source, negative, now, std::max<Clock::duration>(heartbeatPeriod_, kRepairSuppression));
        const SequenceNumber available = history_.empty() ? nextSn_ : history_.begin()->first;
        /* Changes written but still waiting in a packed message are on their way: neither
         * repaired nor declared gone. */
        const SequenceNumber sent = std::min(sentUpTo_.load(std::memory_order_acquire), nextSn_ - 1);
        /* A transient-local writer that never wrote answers it too (with a final heartbeat
         * announcing no history, which asks nothing back): the one it sent when the reader
         * matched may have come before the reader knew this writer, and an idle writer sends
         * no periodic heartbeat. A reader that lacks changes gets a heartbeat it must answer:
         * its answer names what it lacks, and acknowledges what it has.
         * A reader that keeps saying it has nothing at all (base 1, no bits: a preemptive
         * ACKNACK, which some readers repeat until they hear from the writer) while changes
         * went out is answered again, at most every kPreemptiveAnswerEvery: its first one may
         * have crossed the heartbeat that answered it. */
        const bool asksNothing = m.readerSnState.numBits == 0;
        const bool lacks = proxy.acked < sent;
        const bool againPreemptive = !firstAckNack && asksNothing && base == 1 && lacks &&
                                     (proxy.preemptiveAnsweredAt == event::kNever ||
                                      now - proxy.preemptiveAnsweredAt >= kPreemptiveAnswerEvery);
        announceTo = asksNothing && ((firstAckNack && (lacks || config_.answerGreetings ||
                                                       (config_.transientLocal() && nextSn_ == 1))) ||
                                     againPreemptive);
        announceFinal = !lacks;
        if (announceTo) {
            proxy.preemptiveAnsweredAt = now;
            proxy.directedHeartbeatAt = now;
            proxy.directedHeartbeatAsks = lacks ? sent : 0;
        }
        /* GAPs are paid from the repair credit too: a request that names every other
         * change of a range where only those are gone would otherwise draw a GAP each. */
        auto addGap = [&](SequenceNumber sn) {
            if (!gaps.empty() && gaps.back().second + 1 == sn) {
                gaps.back().second = sn;
            } else if (proxy.repairCredit > 0) {
                gaps.emplace_back(sn, sn);
                proxy.repairCredit -= kGapOctets;
            }
        };
        /* What the reader asks for below the oldest kept change is gone for good: say so in
         * one GAP rather than let the reader count it as lost. Only when it asks: an
         * acknowledgment alone (nothing requested) may cross changes still in flight, and
         * datagrams sent by different threads can arrive out of order even on loopback. */
        if (base < available && base >= proxy.firstRelevant && base <= sent && m.readerSnState.contains(base)) {
            gaps.emplace_back(base, std::min(available - 1, sent));
            proxy.repairCredit -= kGapOctets;
        }
        /* The changes asked for that the history holds for this reader: repaired now, or
         * after the NACK response delay together with what the reader asks for meanwhile
         * (each change once). */
        const bool delayed = protocol_.minNackResponseDelay.count() > 0;
        std::vector<SequenceNumber> asked;
        for (uint32_t i = 0; i < m.readerSnState.numBits; ++i) {
            const SequenceNumber sn = base + i;
            if (sn > sent || !m.readerSnState.contains(sn)) {
                continue;
            }
            auto change = history_.find(sn);
            if (sn < proxy.firstRelevant || change == history_.end() || !forReader(change->second, readerGuid)) {
                if (gaps.empty() || sn > gaps.back().second) {
                    addGap(sn);
                }
            } else if (delayed) {
                if (proxy.pendingRepairs.size() < kRepairedMax) {
                    proxy.pendingRepairs.insert(sn);
                }
            } else {
                asked.push_back(sn);
            }
        }
        if (negative) {
            narrowSendWindow(now);
            if (!proxy.positiveAcks && protocol_.positiveAcksAdaptive) {
                lengthenKeep();
            }
        }
        if (delayed && !proxy.pendingRepairs.empty()) {
            scheduleRepairs(proxy, now);
        }
        /* What the credit left for later is asked for again at the next heartbeat: soon,
         * for a reader that takes what it is sent (see kCatchUpHeartbeat). */
        if (takeRepairs(proxy, readerGuid, asked, now, &repairs) && proxy.acknowledgedChanges) {
            catchUp = noteCatchUp(now) || catchUp;
        }
        destinations = replyDestinations(proxy);
        /* One reader asking is enough to repair at its multicast locator with a threshold of
         * 1 (no other reader's request waits here: requests are answered as they come). */
        if (!repairs.empty() && protocol_.multicastResendThreshold == 1) {
            if (const netio::Locator *group = multicastGroup(proxy)) {
                shared.reserve(repairs.size());
                auto own = std::partition(repairs.begin(), repairs.end(),
                                          [&](const Change &c) { return sharedRepairAllowed(c, *group); });
                shared.assign(std::make_move_iterator(repairs.begin()), std::make_move_iterator(own));
                repairs.erase(repairs.begin(), own);
                if (!shared.empty()) {
                    sharedTo = {*group};
                }
            }
        }
        repairHeartbeat = announceTo || ((!repairs.empty() || !shared.empty() || !gaps.empty()) &&
                                          !protocol_.disableRepairPiggybackHeartbeat);
        if (repairHeartbeat) {
            first = available;
            last = repairs.empty() && gaps.empty() ? sent : nextSn_ - 1;
            hbCount = ++heartbeatCount_;
            stats_.heartbeatsSent += 1;
            proxy.own.heartbeatsSent += 1;
        }
        countRepairs(proxy, repairs, gaps.size());
        countRepairs(proxy, shared, 0);
        removeAcknowledged();
        cv_.notify_all();
    }
    notifyActivity(activity);
    if (!shared.empty()) {
        sendSharedRepairs(sharedTo, shared);
        if (repairs.empty() && gaps.empty()) {
            if (repairHeartbeat) {
                sendDirectedHeartbeat(readerGuid, destinations, first, last, hbCount, false);
            }
            return;
        }
    }
    if (repairs.empty() && gaps.empty()) {
        if (announceTo) {
            /* Final when there is nothing to ask about; otherwise the reader answers, and a
             * reader that has everything (what this writer sent when it matched arrived after
             * this ACKNACK left) answers with the acknowledgment the writer waits for. */
            sendDirectedHeartbeat(readerGuid, destinations, first, last, hbCount, announceFinal);
        }
        return;
    }
    sendRepairs(readerGuid, destinations, repairs, gaps, first, last, hbCount, repairHeartbeat);
}

/* Under mutex_: the repairs of `asked` (changes the history holds) that go to the reader
 * now, as far as its repair credit and the octets of one answer go, less those repaired to
 * it within the suppression time. True when some were left for a later request. */
bool WriterImpl::takeRepairs(ReaderProxy &proxy, const Guid &readerGuid, const std::vector<SequenceNumber> &asked,
                             Clock::time_point now, std::vector<Change> *repairs)
{
    const Clock::duration suppression =
            std::max<Clock::duration>(kRepairSuppression, protocol_.nackSuppressionDuration);
    int64_t octets = 0;
    bool left = false;
    for (const SequenceNumber sn : asked) {
        if (proxy.repairCredit <= 0 || (!proxy.acknowledgedChanges && proxy.firstRepairCredit <= 0) ||
            (protocol_.maxBytesPerNackResponse >= 0 && !repairs->empty() &&
             octets >= protocol_.maxBytesPerNackResponse)) {
            left = true;
            break;
        }
        auto change = history_.find(sn);
        if (change == history_.end() || !forReader(change->second, readerGuid) ||
            repairInFlight(proxy, sn, now, suppression)) {
            continue;
        }
        const int64_t size = static_cast<int64_t>(change->second.payloadSize());
        if (protocol_.maxBytesPerNackResponse >= 0 && !repairs->empty() &&
            octets + size > protocol_.maxBytesPerNackResponse) {
            left = true;
            break;
        }
        octets += size;
        proxy.repairCredit -= size + static_cast<int64_t>(change->second.overhead());
        if (!proxy.acknowledgedChanges) {
            proxy.firstRepairCredit -= size + static_cast<int64_t>(change->second.overhead());
        }
        repairs->push_back(withPayload(change->second));
    }
    if (!repairs->empty()) {
        narrowFlight(proxy, now);
        noteRepair(proxy, now);
        noteStall(proxy, readerGuid, repairs->front().sn, now);
    }
    return left;
}

/* Under mutex_: the counters of repairs and GAPs going to one reader. */
void WriterImpl::countRepairs(ReaderProxy &proxy, const std::vector<Change> &repairs, std::size_t gaps)
{
    uint64_t repairBytes = 0;
    for (const Change &repair : repairs) {
        repairBytes += repair.payloadSize();
    }
    for (WriterStatistics *counters : {&stats_, &proxy.own}) {
        counters->repairsSent += repairs.size();
        counters->repairBytesSent += repairBytes;
        counters->gapsSent += gaps;
    }
}

/* Sends GAPs and repairs to one reader (not under the endpoint lock): repairs that fit in a
 * message go out together, followed by a heartbeat; larger ones on their own (fragmented). */
void WriterImpl::sendRepairs(const Guid &readerGuid, const std::vector<netio::Locator> &destinations,
                             const std::vector<Change> &repairs,
                             const std::vector<std::pair<SequenceNumber, SequenceNumber>> &gaps, SequenceNumber first,
                             SequenceNumber last, uint32_t hbCount, bool heartbeat)
{
    if (!gaps.empty()) {
        MessageBuilder b(guid_.prefix);
        b.infoDestination(readerGuid.prefix);
        for (const auto &[from, to] : gaps) {
            SequenceNumberSet list;
            list.base = to + 1;
            b.gap(readerGuid.entityId, guid_.entityId, from, list);
        }
        host_.sendMessage(destinations, b.bytes().data(), b.size(), transportPriority());
    }
    MessageBuilder packed(guid_.prefix);
    packed.infoDestination(readerGuid.prefix);
    const std::size_t limit = linkLimit(destinations, std::min(maxPayload_, config_.packBytes));
    for (const auto &repair : repairs) {
        const std::size_t need = repair.payload->size() + repair.overhead();
        if (need > maxPayload_) {
            sendChange(repair, destinations, &readerGuid.prefix, nullptr, false, 0, 0, 0, nullptr, false,
                       FragmentSend::Repaired);
            continue;
        }
        if (packed.size() + need > limit && packed.size() > kHeaderSize + 16) {
            host_.sendMessage(destinations, packed.bytes().data(), packed.size(), transportPriority());
            packed.reset();
            packed.infoDestination(readerGuid.prefix);
        }
        appendData(packed, repair);
    }
    if (!repairs.empty()) {
        if (heartbeat) {
            packed.heartbeat(readerGuid.entityId, guid_.entityId, first, last, hbCount, false, false);
        }
        host_.sendMessage(destinations, packed.bytes().data(), packed.size(), transportPriority());
    }
    if (repairs.empty() && heartbeat) {
        MessageBuilder hb(guid_.prefix);
        hb.infoDestination(readerGuid.prefix);
        hb.heartbeat(readerGuid.entityId, guid_.entityId, first, last, hbCount, false, false);
        host_.sendMessage(destinations, hb.bytes().data(), hb.size(), transportPriority());
    }
}

/* Under mutex_: the reader's delayed repairs are due minNackResponseDelay from now, and at
 * the latest maxNackResponseDelay after its first request that is still waiting. */
void WriterImpl::scheduleRepairs(ReaderProxy &proxy, Clock::time_point now)
{
    if (proxy.repairFirstAsked == event::kNever) {
        proxy.repairFirstAsked = now;
    }
    const auto latest = proxy.repairFirstAsked + std::max(protocol_.minNackResponseDelay,
                                                          protocol_.maxNackResponseDelay);
    proxy.repairDue = std::min<Clock::time_point>(now + protocol_.minNackResponseDelay, latest);
    if (repairEvent_ == 0) {
        std::weak_ptr<WriterImpl> weak = shared_from_this();
        repairEvent_ = host_.events().schedule(proxy.repairDue, [weak]() {
            auto self = weak.lock();
            if (self == nullptr) {
                return EventThread::kDone;
            }
            return self->runDueRepairs();
        });
    } else if (proxy.repairDue < repairAt_) {
        host_.events().reschedule(repairEvent_, proxy.repairDue);
    } else {
        return;
    }
    repairAt_ = proxy.repairDue;
}

/* On the event thread: sends the delayed repairs that are due; returns when to run again. */
Clock::time_point WriterImpl::runDueRepairs()
{
    CallGate::Pass pass(gate_);
    if (!pass.open()) {
        return Clock::now() + kHeartbeatSleep;
    }
    struct Answer {
        Guid reader;
        std::vector<netio::Locator> destinations;
        std::vector<Change> repairs;
        SequenceNumber first = 0;
        SequenceNumber last = 0;
        uint32_t hbCount = 0;
        bool heartbeat = true;
        /* Repairs that go once to a multicast locator, and the other readers there that
         * asked for them (each told by a heartbeat of its own, like this reader). */
        std::vector<netio::Locator> sharedTo;
        std::vector<Change> shared;
        std::vector<std::pair<Guid, std::vector<netio::Locator>>> alsoAsked;
    };
    std::vector<Answer> answers;
    Clock::time_point next = Clock::now() + kHeartbeatSleep;
    const vox::osapi::ScopeExit release([&] {
        for (Answer &a : answers) {
            releaseCopies(a.repairs);
            releaseCopies(a.shared);
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        for (auto &[guid, proxy] : proxies_) {
            if (proxy.pendingRepairs.empty()) {
                continue;
            }
            if (proxy.repairDue > now) {
                next = std::min(next, proxy.repairDue);
                continue;
            }
            std::vector<SequenceNumber> asked(proxy.pendingRepairs.begin(), proxy.pendingRepairs.end());
            proxy.pendingRepairs.clear();
            proxy.repairFirstAsked = event::kNever;
            Answer a;
            a.reader = guid;
            std::vector<ReaderProxy *> askers;
            const netio::Locator *group = nullptr;
            const std::vector<SequenceNumber> sharedAsked = takeSharedRequests(guid, proxy, &asked, &group, &askers);
            if (!sharedAsked.empty()) {
                takeRepairs(proxy, guid, sharedAsked, now, &a.shared);
            }
            takeRepairs(proxy, guid, asked, now, &a.repairs);
            if (a.repairs.empty() && a.shared.empty()) {
                continue;
            }
            countRepairs(proxy, a.repairs, 0);
            countRepairs(proxy, a.shared, 0);
            a.destinations = replyDestinations(proxy);
            a.first = history_.empty() ? nextSn_ : history_.begin()->first;
            a.last = nextSn_ - 1;
            a.heartbeat = !protocol_.disableRepairPiggybackHeartbeat;
            if (a.heartbeat) {
                a.hbCount = ++heartbeatCount_;
                stats_.heartbeatsSent += 1;
                proxy.own.heartbeatsSent += 1;
            }
            if (!a.shared.empty()) {
                a.sharedTo = {*group};
                for (auto &[otherGuid, other] : proxies_) {
                    if (std::find(askers.begin(), askers.end(), &other) == askers.end()) {
                        continue;
                    }
                    /* Repaired to it too: its own request is answered, and asking again at
                     * once draws nothing (the suppression time). */
                    for (const Change &c : a.shared) {
                        other.pendingRepairs.erase(c.sn);
                        (void)repairInFlight(other, c.sn, now, kRepairSuppression);
                        other.own.repairsSent += 1;
                        other.own.repairBytesSent += c.payloadSize();
                    }
                    if (other.pendingRepairs.empty()) {
                        other.repairFirstAsked = event::kNever;
                    }
                    if (a.heartbeat) {
                        stats_.heartbeatsSent += 1;
                        other.own.heartbeatsSent += 1;
                        a.alsoAsked.emplace_back(otherGuid, replyDestinations(other));
                    }
                }
            }
            answers.push_back(std::move(a));
        }
        repairAt_ = next;
    }
    for (const Answer &a : answers) {
        if (!a.shared.empty()) {
            sendSharedRepairs(a.sharedTo, a.shared);
            for (const auto &[other, to] : a.alsoAsked) {
                sendDirectedHeartbeat(other, to, a.first, a.last, a.hbCount, false);
            }
            if (a.repairs.empty()) {
                if (a.heartbeat) {
                    sendDirectedHeartbeat(a.reader, a.destinations, a.first, a.last, a.hbCount, false);
                }
                continue;
            }
        }
        sendRepairs(a.reader, a.destinations, a.repairs, {}, a.first, a.last, a.hbCount, a.heartbeat);
    }
    return next;
}

/* Under mutex_: the first multicast locator of a reader (nullptr: none). */
const netio::Locator *WriterImpl::multicastGroup(const ReaderProxy &proxy)
{
    for (const auto &l : proxy.locators) {
        if (netio::isMulticastLocator(l)) {
            return &l;
        }
    }
    return nullptr;
}

/* Under mutex_: whether a change may be repaired at multicast locator `group`: it goes to
 * every reader reached there (no directed change, none filtered out for one of them). */
bool WriterImpl::sharedRepairAllowed(const Change &change, const netio::Locator &group) const
{
    if (change.directed()) {
        return false;
    }
    for (const auto &[guid, proxy] : proxies_) {
        if (std::find(proxy.locators.begin(), proxy.locators.end(), group) != proxy.locators.end() &&
            !forReader(change, guid)) {
            return false;
        }
    }
    return true;
}

/* Under mutex_: of the changes `asked` by the reader `guid` whose delayed repairs are due,
 * takes out those that at least WriterProtocol::multicastResendThreshold readers reached
 * through the reader's first multicast locator (it included) wait for, and returns them; the
 * locator goes to `group` and the other readers that asked to `askers`. */
std::vector<SequenceNumber> WriterImpl::takeSharedRequests(const Guid &guid, const ReaderProxy &proxy,
                                                           std::vector<SequenceNumber> *asked, const netio::Locator **group,
                                                           std::vector<ReaderProxy *> *askers)
{
    std::vector<SequenceNumber> shared;
    const int32_t threshold = protocol_.multicastResendThreshold;
    *group = threshold >= 1 ? multicastGroup(proxy) : nullptr;
    if (*group == nullptr) {
        return shared;
    }
    std::vector<ReaderProxy *> there;
    for (auto &[otherGuid, other] : proxies_) {
        if (!(otherGuid == guid) && other.reliable && !other.pendingRepairs.empty() &&
            std::find(other.locators.begin(), other.locators.end(), **group) != other.locators.end()) {
            there.push_back(&other);
        }
    }
    std::vector<SequenceNumber> own;
    for (const SequenceNumber sn : *asked) {
        int32_t asking = 1;
        for (ReaderProxy *other : there) {
            asking += other->pendingRepairs.count(sn) != 0 ? 1 : 0;
        }
        auto change = history_.find(sn);
        if (asking >= threshold && change != history_.end() && sharedRepairAllowed(change->second, **group)) {
            shared.push_back(sn);
            for (ReaderProxy *other : there) {
                if (other->pendingRepairs.count(sn) != 0 &&
                    std::find(askers->begin(), askers->end(), other) == askers->end()) {
                    askers->push_back(other);
                }
            }
        } else {
            own.push_back(sn);
        }
    }
    *asked = std::move(own);
    return shared;
}

/* Sends repairs to every reader at a multicast locator (not under the endpoint lock): no
 * destination participant, no reader named; the heartbeats that follow go to each reader
 * that asked. */
void WriterImpl::sendSharedRepairs(const std::vector<netio::Locator> &destinations, const std::vector<Change> &repairs)
{
    MessageBuilder packed(guid_.prefix);
    const std::size_t limit = linkLimit(destinations, std::min(maxPayload_, config_.packBytes));
    for (const auto &repair : repairs) {
        const std::size_t need = repair.payload->size() + repair.overhead();
        if (need > maxPayload_) {
            sendChange(repair, destinations, nullptr, nullptr, false, 0, 0, 0, nullptr, false,
                       FragmentSend::Repaired);
            continue;
        }
        if (packed.size() + need > limit && packed.size() > kHeaderSize) {
            host_.sendMessage(destinations, packed.bytes().data(), packed.size(), transportPriority());
            packed.reset();
        }
        appendData(packed, repair);
    }
    if (packed.size() > kHeaderSize) {
        host_.sendMessage(destinations, packed.bytes().data(), packed.size(), transportPriority());
    }
}

/* Under mutex_: change `sn` is repaired to a reader (the oldest of the repairs that go now).
 * Still the oldest repaired kStallPeriods heartbeat periods after its first repair (the
 * reader acknowledged nothing past it since), it is logged once: nothing this writer sends
 * reaches the reader, or the reader cannot take it. */
void WriterImpl::noteStall(ReaderProxy &proxy, const Guid &reader, SequenceNumber sn, Clock::time_point now)
{
    if (sn != proxy.stallSn || proxy.stallPeriodAt == event::kNever) {
        proxy.stallSn = sn;
        proxy.stallPeriodAt = now;
        proxy.stallLogged = false;
        return;
    }
    const Clock::duration period = std::max<Clock::duration>(heartbeatPeriod_, std::chrono::milliseconds(1));
    const auto periods = static_cast<uint64_t>((now - proxy.stallPeriodAt) / period);
    if (periods >= kStallPeriods && !proxy.stallLogged) {
        proxy.stallLogged = true;
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_WRITER, VOX_LOG_IGNORE_TEMPLATE,
                               "writer %s: change %lld repaired to reader %s for %llu heartbeat periods in a row "
                               "without being acknowledged; its stream makes no progress (logged once)\n",
                               guidText(guid_).c_str(), static_cast<long long>(sn), guidText(reader).c_str(),
                               static_cast<unsigned long long>(periods));
    }
}

/* Under mutex_: an ACKNACK came from a reader not matched (yet). */
void WriterImpl::noteEarlyAnswer(const Guid &reader)
{
    const auto now = Clock::now();
    while (!earlyAnswers_.empty() && (earlyAnswers_.size() >= kEarlyAnswersMax ||
                                      now - earlyAnswers_.front().second >= kEarlyAnswerMemory)) {
        earlyAnswers_.pop_front();
    }
    for (auto &[guid, at] : earlyAnswers_) {
        if (guid == reader) {
            at = now;
            return;
        }
    }
    earlyAnswers_.emplace_back(reader, now);
}

/* Under mutex_: whether an ACKNACK of `reader` came lately, before its match (forgotten then). */
bool WriterImpl::takeEarlyAnswer(const Guid &reader)
{
    const auto now = Clock::now();
    for (auto it = earlyAnswers_.begin(); it != earlyAnswers_.end(); ++it) {
        if (it->first == reader) {
            const bool recent = now - it->second < kEarlyAnswerMemory;
            earlyAnswers_.erase(it);
            return recent;
        }
    }
    return false;
}

/* The octets of repairs a reader that takes them is sent per kRepairPeriod: what its socket
 * buffer holds (the flight limit's configured octets, see WriterConfig::flightBytes) when
 * known, else the repair window. A burst beyond that overflows a reader's buffer on a slow
 * receiving thread, and what overflows has to be repaired again. */
int64_t WriterImpl::repairBurst() const
{
    return config_.flightBytes != 0 ? static_cast<int64_t>(std::min<std::size_t>(config_.flightBytes, kRepairWindow))
                                    : kRepairWindow;
}

std::string WriterImpl::guidText(const Guid &guid)
{
    char text[2 * 16 + 2] = {0};
    for (std::size_t i = 0; i < guid.prefix.size(); ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", guid.prefix[i]);
    }
    std::snprintf(text + 24, sizeof text - 24, ".%08x", guid.entityId.value);
    return text;
}

}  // namespace vox::rtps::writer
