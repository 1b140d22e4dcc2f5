/* Availability of virtual writers' samples: a reader whose availability names required groups
 * holds the samples of virtual writers (samples carrying an identity) until, for every group, so
 * many writers announcing that role name matched, or until the endpoint waiting time from its
 * enabling passed; with a finite non-zero data waiting time, a sample beyond the number its
 * virtual writer is expected to deliver next waits for the numbers before it (another writer of
 * the same virtual writer may still bring them) until that time passed since it arrived, then
 * goes with the gap skipped. Held samples enter the history in their virtual writer's order;
 * numbers below those delivered are dropped as duplicates. */
#include "dave/reader/dave_reader_private.h"

namespace {

/* A waiting time of the availability: nullopt when it asks for no waiting (automatic, zero or
 * negative), max() when it never ends. */
std::optional<SteadyClock::duration> waitingOf(const VOXNtpTime &time)
{
    if (time.sec < 0 || isZero(time)) {
        return std::nullopt;
    }
    if (isInfinite(time)) {
        return SteadyClock::duration::max();
    }
    return toDuration(time);
}

}  // namespace

/* At enable: the hold is set up when the reader names required groups or waits for gaps; the
 * settings are those of the reader then. */
void DAVEPsReader::setUpVirtualHold()
{
    const auto data = waitingOf(qos.availability.maxDataAvailabilityWaitingTime);
    const VOXNtpTime &endpointTime = qos.availability.maxEndpointAvailabilityWaitingTime;
    std::lock_guard<std::mutex> lock(virtualMutex);
    dataWait = data.value_or(SteadyClock::duration::zero());
    endpointAvailable = requiredGroups.empty();
    // Automatic or infinite: the groups are waited for without end.
    endpointBounded = !endpointAvailable && endpointTime.sec >= 0 && !isInfinite(endpointTime);
    if (endpointBounded) {
        endpointDeadline = SteadyClock::now() + toDuration(endpointTime);
    }
    writersPerSample = std::max(0, qos.readerResourceLimits.maxRemoteWritersPerSample);
    heldRoom = qos.resourceLimits.sampleAllocation.maximal;
    const int32_t virtualWriters = qos.readerResourceLimits.remoteVirtualWriterAllocation.maximal;
    streamRoom = virtualWriters > 0 ? virtualWriters : -1;
    holdsVirtual.store(!endpointAvailable || data.has_value());
}

/* Under virtualMutex. Once available, the groups stay so. */
bool DAVEPsReader::groupsAvailable(SteadyClock::time_point now)
{
    if (endpointAvailable) {
        return true;
    }
    if (endpointBounded && now >= endpointDeadline) {
        endpointAvailable = true;
        return true;
    }
    for (const auto &group : requiredGroups) {
        const auto count = std::count_if(matchedRoles.begin(), matchedRoles.end(),
                                         [&](const auto &matched) { return matched.second == group.first; });
        if (count < group.second) {
            return false;
        }
    }
    endpointAvailable = true;
    return true;
}

/* Under virtualMutex: the held samples of `stream` that may go now, lowest number first. The
 * first one goes when it is the number expected next (a virtual writer not heard before starts
 * at 1), when it waited the data waiting time, or when as many writers as a sample remembers
 * delivered it or a later number (none of them will bring the numbers before it). */
void DAVEPsReader::collectDue(VirtualStream &stream, SteadyClock::time_point now, std::vector<rtps::Sample> *out)
{
    while (!stream.held.empty()) {
        auto first = stream.held.begin();
        const rtps::SequenceNumber sn = first->first;
        const bool inOrder = stream.started ? sn == stream.next : sn == 1;
        const bool waited = dataWait == SteadyClock::duration::zero() ||
                            (dataWait != SteadyClock::duration::max() && now - first->second.arrived >= dataWait);
        const bool passed = writersPerSample > 0 &&
                            static_cast<int64_t>(first->second.writers.size()) >= writersPerSample;
        if (!inOrder && !waited && !passed) {
            return;
        }
        try {
            out->push_back(std::move(first->second.sample));
        } catch (const std::bad_alloc &) {
            return;  // stays held: the timer tries again
        }
        stream.started = true;
        stream.next = sn + 1;
        stream.held.erase(first);
        --heldCount;
    }
}

/* A received sample of a virtual writer while the hold is set up. True when it was taken (held,
 * delivered, or dropped as a duplicate); false when the history or the hold had no room for it
 * (a reliable writer offers it again). */
bool DAVEPsReader::holdVirtual(const rtps::Sample &sample)
{
    std::lock_guard<std::recursive_mutex> release(virtualRelease);
    const rtps::Guid virtualWriter = sample.qos.sampleIdentity.writer;
    const rtps::SequenceNumber sn = sample.qos.sampleIdentity.sn;
    int64_t inHistory = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        inHistory = sampleCount;
    }
    std::vector<rtps::Sample> due;
    bool duplicate = false;
    bool noRoom = false;
    int32_t reason = DAVE_SAMPLE_REJECTED_BY_SAMPLES_LIMIT;
    {
        std::lock_guard<std::mutex> lock(virtualMutex);
        const auto now = SteadyClock::now();
        // The virtual writers followed are bounded as the history bounds them.
        if (streamRoom >= 0 && virtualStreams.count(virtualWriter) == 0 &&
            static_cast<int64_t>(virtualStreams.size()) >= streamRoom) {
            noRoom = true;
            reason = DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITERS_LIMIT;
        }
        if (!noRoom) {
            try {
                VirtualStream &stream = virtualStreams[virtualWriter];
                // This writer passed every held number up to this one.
                for (auto &[heldSn, held] : stream.held) {
                    if (heldSn > sn) {
                        break;
                    }
                    if ((writersPerSample == 0 || static_cast<int64_t>(held.writers.size()) < writersPerSample) &&
                        std::find(held.writers.begin(), held.writers.end(), sample.writer) == held.writers.end()) {
                        held.writers.push_back(sample.writer);
                    }
                }
                if ((stream.started && sn < stream.next) || stream.held.count(sn) != 0) {
                    duplicate = true;
                } else if (heldRoom >= 0 && inHistory + heldCount >= heldRoom) {
                    noRoom = true;
                } else {
                    HeldVirtual &held = stream.held[sn];
                    held.sample = sample;
                    held.arrived = now;
                    held.writers.push_back(sample.writer);
                    ++heldCount;
                }
                if (groupsAvailable(now)) {
                    collectDue(stream, now, &due);
                }
            } catch (const std::bad_alloc &) {
                noRoom = !duplicate;
            }
        }
    }
    if (duplicate || noRoom) {
        std::vector<PendingStatus> pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (duplicate) {
                ++cache.virtualDuplicateDropped;
            } else if (auto last = lastRefused.find(sample.writer);
                       last == lastRefused.end() || last->second != sample.sn) {
                // No room to hold it: refused as the history refuses a sample beyond its limits
                // (counted once, however often a reliable writer offers it again).
                try {
                    lastRefused[sample.writer] = sample.sn;
                } catch (const std::bad_alloc &) {
                }
                ++rejectedStatus.totalCount;
                ++rejectedStatus.totalCountChange;
                rejectedStatus.lastReason = reason;
                rejectedStatus.lastInstanceHandle = DAVEInstanceHandle{};
                if (sample.hasKeyHash) {
                    Key key{};
                    std::memcpy(key.data(), sample.keyHash.data(), key.size());
                    rejectedStatus.lastInstanceHandle = handleOf(key);
                }
                PendingStatus status{};
                status.event = DAVE_PS_LISTENER_SAMPLE_REJECTED;
                status.bit = DAVE_STATUS_SAMPLE_REJECTED;
                status.data.rejected = rejectedStatus;
                try {
                    pending.push_back(status);
                } catch (const std::bad_alloc &) {
                }
                refusedSince.store(true);
                updateConditions(threadWorker());
            }
        }
        dispatch(pending, false, threadWorker());
    }
    bool taken = !noRoom;
    for (const rtps::Sample &next : due) {
        const bool entered = offerSampleNow(next);
        if (!entered && next.writer == sample.writer && next.sn == sample.sn) {
            // The history refused this very sample: it is to come again, not to be a duplicate.
            std::lock_guard<std::mutex> lock(virtualMutex);
            auto stream = virtualStreams.find(virtualWriter);
            if (stream != virtualStreams.end() && stream->second.next == sn + 1 && stream->second.held.empty()) {
                stream->second.next = sn;
            }
            taken = false;
        }
    }
    return taken;
}

/* The held samples due now (the timer, and a match that completed the groups). */
void DAVEPsReader::releaseHeldVirtual(const std::vector<rtps::Guid> &forgotten)
{
    if (!holdsVirtual.load()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> release(virtualRelease);
    std::vector<rtps::Sample> due;
    {
        std::lock_guard<std::mutex> lock(virtualMutex);
        // Virtual writers the reader forgot: their numbering is forgotten with them (what they
        // still hold goes first).
        for (const rtps::Guid &gone : forgotten) {
            auto stream = virtualStreams.find(gone);
            if (stream != virtualStreams.end() && stream->second.held.empty()) {
                virtualStreams.erase(stream);
            }
        }
        const auto now = SteadyClock::now();
        if (heldCount == 0 || !groupsAvailable(now)) {
            return;
        }
        for (auto &[guid, stream] : virtualStreams) {
            collectDue(stream, now, &due);
        }
    }
    for (const rtps::Sample &next : due) {
        (void)offerSampleNow(next);
    }
}

/* A writer matched (its role name given) or went (NULL): the groups count it. */
void DAVEPsReader::virtualWriterMatched(const rtps::Guid &writer, const std::string *roleName)
{
    if (requiredGroups.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(virtualMutex);
        if (roleName == nullptr) {
            matchedRoles.erase(writer);
        } else {
            try {
                matchedRoles[writer] = *roleName;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    if (roleName != nullptr) {
        releaseHeldVirtual();
    }
}
