/* The reader resource limits, the instances the history lets go and the minimum state kept of
 * them, virtual writers and the purge of not-alive writers. */
#include "dave/reader/dave_reader_private.h"

/* ---- Reader resource limits -------------------------------------------------------------------
 * Limits of the reader resource limits policy that bound what the history takes (the history's
 * own limits, samples in all and per instance and per remote writer, are judged where a sample
 * enters). A limit of 0 is one the core's defaults left unset: no limit. All under `mutex`. */

namespace {

int32_t limitOf(int32_t maximal)
{
    return maximal > 0 ? maximal : -1;
}

/* An initial size from the policy, kept within a sane bound (the hints only spare later growth). */
std::size_t initialOf(int32_t initial)
{
    constexpr int32_t kInitialMost = 1 << 16;
    return static_cast<std::size_t>(std::clamp(initial, 0, kInitialMost));
}

}  // namespace

/* The initial sizes of the reader resource limits: room made when the reader is made for that
 * many remote writers admitted, outstanding loans (made ahead with room for initial_infos sample
 * informations each) and sample informations ranked in one read; and, of the resource limits,
 * history entries made ahead for initial_samples samples (as many as the entry pool keeps at
 * most). False on a lack of memory. */
bool vox::dave::reader::reserveInitialRoom(DAVEPsReader *reader)
{
    const DAVEReaderResourceLimitsQosPolicy &limits = reader->qos.readerResourceLimits;
    const std::size_t infos = initialOf(limits.infoAllocation.initial);
    const std::size_t loans = std::min<std::size_t>(initialOf(limits.outstandingReadAllocation.initial), kInitialLoans);
    const std::size_t entries = std::min<std::size_t>(initialOf(reader->qos.resourceLimits.sampleAllocation.initial),
                                                      DAVEPsReader::kEntryPoolMax);
    try {
        {
            std::lock_guard<std::mutex> pool(reader->entryPoolMutex);
            reader->entryPool.reserve(entries);
            while (reader->entryPool.size() < entries) {
                Entry *entry = osapi::heapNew<Entry>();
                if (entry == nullptr) {
                    return false;
                }
                reader->entryPool.push_back(entry);
            }
        }
        reader->admittedWriters.reserve(initialOf(limits.remoteWriterAllocation.initial));
        reader->spareLoans.reserve(loans);
        reader->loans.reserve(loans);
        for (std::size_t i = 0; i < loans; ++i) {
            osapi::HeapPtr<Loan> loan(osapi::heapNew<Loan>());
            if (loan == nullptr) {
                return false;
            }
            loan->data.reserve(infos);
            loan->infos.reserve(infos);
            loan->entries.reserve(infos);
            reader->spareLoans.push_back(loan.release());
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

/* max_remote_writers: the reader takes samples from that many writers at most, the first ones it
 * took a sample from while they stay matched; another writer's samples are refused (a reliable
 * writer keeps them and repairs them once one of those writers has gone). */
bool DAVEPsReader::admitsWriter(const rtps::Guid &writer)
{
    const int32_t limit = limitOf(qos.readerResourceLimits.remoteWriterAllocation.maximal);
    if (limit < 0) {
        return true;
    }
    if (std::find(admittedWriters.begin(), admittedWriters.end(), writer) != admittedWriters.end()) {
        return true;
    }
    if (static_cast<int32_t>(admittedWriters.size()) >= limit) {
        return false;
    }
    try {
        admittedWriters.push_back(writer);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

/* max_remote_writers_per_instance: an instance written by that many writers takes nothing from
 * another one until one of them leaves it. */
bool DAVEPsReader::instanceAdmitsWriter(const Instance *instance, const rtps::Guid &writer) const
{
    const int32_t limit = limitOf(qos.readerResourceLimits.remoteWritersPerInstanceAllocation.maximal);
    return limit < 0 || static_cast<int32_t>(instance->writers.size()) < limit ||
           std::find(instance->writers.begin(), instance->writers.end(), writer) != instance->writers.end();
}

/* The most instances the history holds: max_instances, and max_total_instances when it is set
 * (automatic: max_instances) and lower. max_total_instances also bounds, with them, the
 * instances kept detached (detachedLimit). */
int32_t DAVEPsReader::instanceLimit() const
{
    const int32_t instancesLimit = qos.resourceLimits.instanceAllocation.maximal;
    const int32_t total = qos.readerResourceLimits.maxTotalInstances;
    if (total > 0 && (instancesLimit < 0 || total < instancesLimit)) {
        return total;
    }
    return instancesLimit;
}

/* At the instance limit, a new instance takes the place of one that its state's removal kind
 * lets go (instance_replacement: 1 an empty one, 2 one whose samples were all read, 3 any), the
 * one made (or, with a deadline or time-based filter, updated) longest ago; instances without writers go first, then disposed ones, then alive
 * ones. False when none may go. */
bool DAVEPsReader::removeInstanceForRoom()
{
    const DAVEReaderResourceLimitsQosPolicy &limits = qos.readerResourceLimits;
    const auto removable = [](const Instance *instance, int32_t kind) {
        switch (kind) {
        case 1:
            return instance->samples.empty();
        case 2:
            return std::all_of(instance->samples.begin(), instance->samples.end(),
                               [](const Entry *e) { return e->read; });
        case 3:
            return true;
        default:
            return false;
        }
    };
    Instance *chosen = nullptr;
    for (const auto &[state, kind] : {std::pair<uint32_t, int32_t>{DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE,
                                                                   limits.noWritersInstanceRemoval},
                                      std::pair<uint32_t, int32_t>{DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE,
                                                                   limits.disposedInstanceRemoval},
                                      std::pair<uint32_t, int32_t>{DAVE_ALIVE_INSTANCE_STATE,
                                                                   limits.aliveInstanceRemoval}}) {
        for (const auto &[key, instance] : instances) {
            if (instance->instanceState == state && removable(instance, kind) &&
                (chosen == nullptr || instance->lastUpdate < chosen->lastUpdate)) {
                chosen = instance;
            }
        }
        if (chosen != nullptr) {
            break;
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    cache.instanceReplacementDropped += static_cast<int64_t>(chosen->samples.size());
    while (!chosen->samples.empty()) {
        removeEntry(chosen->samples.front());
    }
    forgetInstance(chosen);
    return true;
}

/* max_outstanding_reads: so many reads and takes whose loans were not returned yet at most;
 * max_infos: so many sample informations lent at once at most (a read lends no more than what
 * is left). False (OUT_OF_RESOURCES) when a limit leaves no room for another loan. */
bool DAVEPsReader::loanFits(int32_t *maxSamples) const
{
    const int32_t reads = limitOf(qos.readerResourceLimits.outstandingReadAllocation.maximal);
    if (reads >= 0 && static_cast<int64_t>(loans.size()) >= reads) {
        return false;
    }
    const int32_t infos = limitOf(qos.readerResourceLimits.infoAllocation.maximal);
    if (infos < 0) {
        return true;
    }
    int64_t lent = 0;
    for (const Loan *loan : loans) {
        lent += static_cast<int64_t>(loan->entries.size());
    }
    const int64_t room = infos - lent;
    if (room <= 0) {
        return false;
    }
    if (*maxSamples < 0 || *maxSamples > room) {
        *maxSamples = static_cast<int32_t>(room);
    }
    return true;
}

/* An instance that is not alive, has no writers, no samples and none of its taken samples still
 * lent is forgotten; one without writers only when the reader does not keep those, a disposed one
 * only when its delay is zero (a longer one is left to the timer pass). */
void DAVEPsReader::purgeInstanceIfDone(Instance *instance, bool delayPassed)
{
    if (!instance->samples.empty() || instance->instanceState == DAVE_ALIVE_INSTANCE_STATE ||
        instance->lentTaken > 0) {
        return;
    }
    const DAVEReaderDataLifecycleQosPolicy &lifecycle = qos.readerDataLifecycle;
    /* A disposed instance without samples goes at once when its delay is zero, even with live
     * writers (as the timer purges it after a longer delay). */
    const bool disposedGoesNow = instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE &&
                                 isZero(lifecycle.autopurgeDisposedInstancesDelay);
    if (!instance->writers.empty()) {
        if (!disposedGoesNow) {
            return;
        }
        instance->writers.clear();
    }
    if (!delayPassed && instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE &&
        isInfinite(lifecycle.autopurgeNowriterInstancesDelay)) {
        return;
    }
    if (!delayPassed && instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE &&
        !isZero(lifecycle.autopurgeDisposedInstancesDelay)) {
        return;
    }
    forgetInstance(instance);
}

void DAVEPsReader::forgetInstance(Instance *instance)
{
    instances.erase(instance->key);
    if (lastFound == instance) {
        lastFound = nullptr;
    }
    cache.countInstance(instance->instanceState, -1);
    // Only an instance that knows virtual writers' numbers has state worth keeping: the others
    // would grow the detached table with every new key and filter nothing.
    if (qos.readerResourceLimits.keepMinimumStateForInstances != 0 && !instance->virtualSns.empty() &&
        detachedLimit() != 0) {
        try {
            Detached &kept = detached[instance->key];
            kept.virtualSns = std::move(instance->virtualSns);
            kept.since = SteadyClock::now();
            trimDetached();
            cache.detachedPeak = std::max(cache.detachedPeak, static_cast<int64_t>(detached.size()));
        } catch (const std::bad_alloc &) {
            detached.erase(instance->key);  // the state goes with the instance
        }
    }
    if (instance->keySample != nullptr && qos.typeSupport.deleteSample != nullptr) {
        qos.typeSupport.deleteSample(qos.typeSupport.data, instance->keySample);
    }
    osapi::heapDelete(instance);
}

/* ---- Minimum state of instances and virtual writers -------------------------------------------
 * With keep_minimum_state_for_instances, an instance the history lets go (purged, or replaced at
 * the instance limit) stays detached: the reader keeps what filters its duplicates, the newest
 * sequence number of each of its virtual writers. max_total_instances bounds the instances and
 * the detached ones together (automatic: max_instances). A virtual writer none of whose writers
 * is matched any more is forgotten after autopurge_remote_virtual_writer_delay. All under
 * `mutex`. */

/* How many instances may be kept detached besides the instances held now (-1: no bound). */
int64_t DAVEPsReader::detachedLimit() const
{
    int32_t total = qos.readerResourceLimits.maxTotalInstances;
    if (total == 0 || total == -2) {
        total = qos.resourceLimits.instanceAllocation.maximal;
    }
    if (total < 0) {
        return -1;
    }
    return std::max<int64_t>(0, total - static_cast<int64_t>(instances.size()));
}

/* Lets the oldest detached instances go while there are more than max_total_instances leaves. */
void DAVEPsReader::trimDetached()
{
    const int64_t limit = detachedLimit();
    while (limit >= 0 && static_cast<int64_t>(detached.size()) > limit) {
        auto oldest = detached.begin();
        for (auto it = detached.begin(); it != detached.end(); ++it) {
            if (it->second.since < oldest->second.since) {
                oldest = it;
            }
        }
        detached.erase(oldest);
    }
}

bool DAVEPsReader::virtualDuplicate(const Instance *instance, const rtps::Guid &virtualWriter,
                                    rtps::SequenceNumber sn) const
{
    for (const auto &[guid, newest] : instance->virtualSns) {
        if (guid == virtualWriter) {
            return sn <= newest;
        }
    }
    return false;
}

void DAVEPsReader::noteVirtual(Instance *instance, const rtps::Guid &virtualWriter, rtps::SequenceNumber sn,
                               const rtps::Guid &writer)
{
    try {
        auto kept = std::find_if(instance->virtualSns.begin(), instance->virtualSns.end(),
                                 [&](const auto &known) { return known.first == virtualWriter; });
        if (kept == instance->virtualSns.end()) {
            // initial_remote_virtual_writers_per_instance: room made at once for that many.
            const int32_t initial = qos.readerResourceLimits.remoteVirtualWritersPerInstanceAllocation.initial;
            if (instance->virtualSns.empty() && initial > 1) {
                instance->virtualSns.reserve(static_cast<std::size_t>(std::min(initial, 1024)));
            }
            instance->virtualSns.emplace_back(virtualWriter, sn);
        } else {
            kept->second = std::max(kept->second, sn);
        }
        VirtualWriter &known = virtualWriters[virtualWriter];
        if (std::find(known.writers.begin(), known.writers.end(), writer) == known.writers.end()) {
            known.writers.push_back(writer);
        }
    } catch (const std::bad_alloc &) {
    }
}

/* max_remote_virtual_writers: the reader tracks so many virtual writers at most, and
 * max_remote_virtual_writers_per_instance so many per instance; a sample of another one is
 * refused until one of those is forgotten (autopurge_remote_virtual_writer_delay, or the instance
 * let go). */
bool DAVEPsReader::virtualWriterAdmitted(const Instance *instance, const rtps::Guid &virtualWriter) const
{
    const int32_t total = limitOf(qos.readerResourceLimits.remoteVirtualWriterAllocation.maximal);
    if (total >= 0 && virtualWriters.find(virtualWriter) == virtualWriters.end() &&
        static_cast<int64_t>(virtualWriters.size()) >= total) {
        return false;
    }
    const int32_t perInstance = limitOf(qos.readerResourceLimits.remoteVirtualWritersPerInstanceAllocation.maximal);
    if (perInstance < 0 || static_cast<int64_t>(instance->virtualSns.size()) < perInstance) {
        return true;
    }
    return std::any_of(instance->virtualSns.begin(), instance->virtualSns.end(),
                       [&](const auto &known) { return known.first == virtualWriter; });
}

/* A writer unmatched: the virtual writers left without a matched writer start their purge delay
 * (none: forgotten at once). */
void DAVEPsReader::virtualWritersLose(const rtps::Guid &writer)
{
    const auto now = SteadyClock::now();
    for (auto &[guid, known] : virtualWriters) {
        auto found = std::find(known.writers.begin(), known.writers.end(), writer);
        if (found != known.writers.end()) {
            known.writers.erase(found);
            if (known.writers.empty()) {
                known.orphanSince = now;
            }
        }
    }
    if (isZero(qos.readerResourceLimits.autopurgeRemoteVirtualWriterDelay)) {
        purgeVirtualWriters(now, true);
    }
}

/* Forgets the virtual writers without a matched writer whose delay passed (`all`: whatever their
 * delay), in the instances and the detached ones. */
void DAVEPsReader::purgeVirtualWriters(SteadyClock::time_point now, bool all)
{
    const VOXNtpTime &delay = qos.readerResourceLimits.autopurgeRemoteVirtualWriterDelay;
    if (!all && isInfinite(delay)) {
        return;
    }
    std::vector<rtps::Guid> gone;
    for (auto it = virtualWriters.begin(); it != virtualWriters.end();) {
        if (it->second.writers.empty() && (all || now - it->second.orphanSince >= toDuration(delay))) {
            try {
                gone.push_back(it->first);
            } catch (const std::bad_alloc &) {
                break;
            }
            it = virtualWriters.erase(it);
        } else {
            ++it;
        }
    }
    if (gone.empty()) {
        return;
    }
    if (holdsVirtual.load()) {
        try {
            forgottenVirtual.insert(forgottenVirtual.end(), gone.begin(), gone.end());
        } catch (const std::bad_alloc &) {
        }
    }
    const auto forget = [&](std::vector<std::pair<rtps::Guid, rtps::SequenceNumber>> &sns) {
        sns.erase(std::remove_if(sns.begin(), sns.end(),
                                 [&](const auto &known) {
                                     return std::find(gone.begin(), gone.end(), known.first) != gone.end();
                                 }),
                  sns.end());
    };
    for (auto &[key, instance] : instances) {
        forget(instance->virtualSns);
    }
    for (auto it = detached.begin(); it != detached.end();) {
        forget(it->second.virtualSns);
        it = it->second.virtualSns.empty() ? detached.erase(it) : std::next(it);
    }
}

/* autopurge_remote_not_alive_writer_delay takes effect for readers that recover instance states
 * (they keep what they know of a writer that lost its liveliness, for when it is heard again);
 * automatic: for as long as the writer is matched. */
bool DAVEPsReader::purgesNotAliveWriters() const
{
    const VOXNtpTime &delay = qos.readerResourceLimits.autopurgeRemoteNotAliveWriterDelay;
    return qos.reliability.instanceStateConsistencyKind == 1 && delay.sec >= 0 && !isInfinite(delay);
}

/* A writer not alive for longer than the delay is forgotten: it leaves the not-alive count and
 * gives up its place among max_remote_writers; heard again, it counts as a new alive writer. */
void DAVEPsReader::purgeNotAliveWriters(SteadyClock::time_point now, std::vector<PendingStatus> *pending)
{
    if (!purgesNotAliveWriters()) {
        return;
    }
    const auto delay = toDuration(qos.readerResourceLimits.autopurgeRemoteNotAliveWriterDelay);
    for (auto &[guid, remote] : writers) {
        if (!remote.notAlive || now - remote.notAliveSince < delay) {
            continue;
        }
        remote.notAlive = false;
        --livelinessStatus.notAliveCount;
        --livelinessStatus.notAliveCountChange;
        livelinessStatus.lastPublicationHandle = handleOf(guid);
        admittedWriters.erase(std::remove(admittedWriters.begin(), admittedWriters.end(), guid),
                              admittedWriters.end());
        forgetEmptyCount(guid);
        const PendingStatus status = PendingStatus::livelinessChanged(livelinessStatus);
        try {
            pending->push_back(status);
        } catch (const std::bad_alloc &) {
        }
    }
}
