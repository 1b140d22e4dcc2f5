/* The reader's history: entries, invalid samples, ownership, writers leaving instances, and the
 * selection of samples for reads and takes. */
#include "dave/reader/dave_reader_private.h"

/* ---- History helpers ------------------------------------------------------------------------------ */

Instance *DAVEPsReader::findInstance(const Key &key)
{
    // Samples come mostly to the instance of the sample before: that one is compared first.
    if (lastFound != nullptr) {
        uint64_t wanted[2];
        uint64_t last[2];
        std::memcpy(wanted, key.data(), sizeof wanted);
        std::memcpy(last, lastFound->key.data(), sizeof last);
        if (wanted[0] == last[0] && wanted[1] == last[1]) {
            return lastFound;
        }
    }
    auto found = instances.find(key);
    if (found == instances.end()) {
        return nullptr;
    }
    lastFound = found->second;
    return lastFound;
}

namespace {

/* Clears a freed entry, keeping one decoded-into sample with it (its spareSample) when the type
 * can overwrite it. */
void clearEntry(const DAVEPsReaderTypeSupport &ts, Entry *entry)
{
    // A type whose deserialize overwrites a used sample keeps one sample with the entry for the
    // next sample decoded into it; any other sample goes.
    void *spare = nullptr;
    for (void *sample : {entry->sample, entry->spareSample}) {
        if (sample == nullptr) {
            continue;
        }
        if (spare == nullptr && ts.deserializeOverwrites != 0) {
            spare = sample;
        } else if (ts.deleteSample != nullptr) {
            ts.deleteSample(ts.data, sample);
        }
    }
    // Made again in place: assigning a fresh record would build a whole second one and move it
    // over, member by member. Default-initialized: every member has its initializer, so the
    // members come out as value-initialization makes them, each stored on its own, without a
    // clear of the whole record first (a block clear with `rep stos`).
    entry->~Entry();
    new (entry) Entry;
    entry->spareSample = spare;
}

}  // namespace

bool DAVEPsReader::keepSpare(Entry *entry)
{
    for (std::atomic<Entry *> &slot : spareEntries) {
        Entry *none = nullptr;
        if (slot.load(std::memory_order_relaxed) == nullptr &&
            slot.compare_exchange_strong(none, entry, std::memory_order_release, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void DAVEPsReader::freeEntry(Entry *entry)
{
    freeEntries(&entry, 1);
}

void DAVEPsReader::freeEntries(Entry *const *entries, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        clearEntry(qos.typeSupport, entries[i]);
    }
    // The spare slots first (no lock), then the pool, then the heap.
    std::size_t i = 0;
    for (; i < count && keepSpare(entries[i]); ++i) {
    }
    if (i < count) {
        std::lock_guard<std::mutex> pool(entryPoolMutex);
        for (; i < count && entryPool.size() < kEntryPoolMax; ++i) {
            try {
                entryPool.push_back(entries[i]);
            } catch (const std::bad_alloc &) {
                break;
            }
        }
    }
    for (; i < count; ++i) {
        if (entries[i]->spareSample != nullptr && qos.typeSupport.deleteSample != nullptr) {
            qos.typeSupport.deleteSample(qos.typeSupport.data, entries[i]->spareSample);
        }
        osapi::heapDelete(entries[i]);
    }
}

void DAVEPsReader::dropSpareSamples()
{
    std::lock_guard<std::mutex> pool(entryPoolMutex);
    for (Entry *entry : entryPool) {
        if (entry->spareSample != nullptr && qos.typeSupport.deleteSample != nullptr) {
            qos.typeSupport.deleteSample(qos.typeSupport.data, entry->spareSample);
        }
        entry->spareSample = nullptr;
    }
    for (std::atomic<Entry *> &slot : spareEntries) {
        Entry *kept = slot.exchange(nullptr, std::memory_order_acquire);
        if (kept == nullptr) {
            continue;
        }
        if (kept->spareSample != nullptr && qos.typeSupport.deleteSample != nullptr) {
            qos.typeSupport.deleteSample(qos.typeSupport.data, kept->spareSample);
        }
        kept->spareSample = nullptr;
        // Back in a slot, unless entries freed meanwhile took them all: then into the pool.
        if (!keepSpare(kept)) {
            try {
                entryPool.push_back(kept);
            } catch (const std::bad_alloc &) {
                osapi::heapDelete(kept);
            }
        }
    }
}

void DAVEPsReader::stampInstances()
{
    const auto now = SteadyClock::now();
    for (auto &[key, instance] : instances) {
        instance->lastUpdate = now;
    }
}

Entry *DAVEPsReader::newEntry()
{
    for (std::atomic<Entry *> &slot : spareEntries) {
        if (slot.load(std::memory_order_relaxed) != nullptr) {
            if (Entry *entry = slot.exchange(nullptr, std::memory_order_acquire)) {
                return entry;
            }
        }
    }
    {
        std::lock_guard<std::mutex> pool(entryPoolMutex);
        if (!entryPool.empty()) {
            Entry *entry = entryPool.back();
            entryPool.pop_back();
            // The next entries of a burst come from the spare slots, without this lock.
            while (!entryPool.empty() && keepSpare(entryPool.back())) {
                entryPool.pop_back();
            }
            return entry;
        }
    }
    return osapi::heapNew<Entry>();
}

/* Takes an entry out of its instance; frees it unless it is lent (the last finish frees it). */
void DAVEPsReader::removeEntry(Entry *entry)
{
    if (!entry->inHistory) {
        return;
    }
    if (appAckMode != 0 && !entry->read) {
        appAckRelease(entry);  // leaves unseen: nothing is left for the application to acknowledge
    }
    unlinkEntry(entry);
    /* A matched writer keeps its count at zero: its next sample does not allocate it again.
     * The entry holds its count (not looked up again); one that was not counted counts none. */
    if (entry->writerCount != nullptr && --entry->writerCount->count <= 0 && !entry->writerCount->known) {
        samplesPerWriter.erase(entry->writer);
        lastCounted = nullptr;
    }
    entry->writerCount = nullptr;
    entry->inHistory = false;
    if (entry->loans > 0 && entry->instance != nullptr) {
        entry->lentFrom = entry->instance;
        ++entry->instance->lentTaken;
    }
    entry->instance = nullptr;
    --sampleCount;
    if (entry->loans == 0) {
        freeEntry(entry);
    }
}


void DAVEPsReader::addInvalidSample(Instance *instance, const rtps::Guid &writer, rtps::SequenceNumber sn,
                                    const VOXNtpTime &sourceTime, bool hasSourceTime)
{
    // A state change rides on an unread sample of the instance when there is one.
    for (const Entry *entry : instance->samples) {
        if (!entry->read) {
            return;
        }
    }
    Entry *entry = osapi::heapNew<Entry>();
    if (entry == nullptr) {
        return;
    }
    entry->valid = false;
    entry->writer = writer;
    entry->sn = sn;
    entry->hasSourceTime = hasSourceTime;
    entry->sourceTime = sourceTime;
    entry->receptionTime = wallNow();
    entry->expiry = VOXNtpTime VOX_NTP_TIME_INFINITE;
    if (qos.typeSupport.createSample != nullptr) {
        entry->sample = qos.typeSupport.createSample(qos.typeSupport.data);
        if (entry->sample != nullptr && instance->keySample != nullptr && qos.typeSupport.copy != nullptr) {
            qos.typeSupport.copy(qos.typeSupport.data, entry->sample, instance->keySample);
        }
    } else {
        try {
            entry->payload = instance->keyPayload;
        } catch (const std::bad_alloc &) {
        }
        entry->serialized.buffer = entry->payload.data();
        entry->serialized.length = static_cast<uint32_t>(entry->payload.size());
    }
    // Keep-last: the oldest sample of the instance gives way.
    if (qos.history.kind == 0 && qos.history.depth > 0 &&
        static_cast<int32_t>(instance->samples.size()) >= qos.history.depth) {
        removeEntry(instance->samples.front());
    }
    entry->serial = nextSerial++;
    entry->instance = instance;
    entry->disposedGeneration = instance->disposedGeneration;
    entry->noWritersGeneration = instance->noWritersGeneration;
    try {
        linkEntry(instance, entry);
    } catch (const std::bad_alloc &) {
        freeEntry(entry);
        return;
    }
    try {
        entry->writerCount = countSample(entry->writer);
    } catch (const std::bad_alloc &) {
    }
    ++sampleCount;
    sampleCountPeak = std::max(sampleCountPeak, sampleCount);
}

/* Exclusive ownership: the strongest writer owns an instance (on a tie, the lower GUID); a
 * stronger writer takes it over, and it is free again when its owner leaves. */
bool DAVEPsReader::ownershipAccepts(Instance *instance, const rtps::Guid &writer)
{
    if (qos.ownership.kind != 1) {
        return true;
    }
    auto known = writers.find(writer);
    const int32_t strength = known != writers.end() ? known->second.strength : 0;
    if (!instance->hasOwner || instance->owner == writer) {
        instance->hasOwner = true;
        instance->owner = writer;
        instance->ownerStrength = strength;
        return true;
    }
    if (strength > instance->ownerStrength || (strength == instance->ownerStrength && writer < instance->owner)) {
        instance->owner = writer;
        instance->ownerStrength = strength;
        return true;
    }
    ++cache.ownershipDropped;
    return false;
}

/* The writer no longer writes the instance (unregistered, unmatched or not alive). */
void DAVEPsReader::leaveInstance(Instance *instance, const rtps::Guid &writer, bool addInvalid)
{
    auto it = std::find(instance->writers.begin(), instance->writers.end(), writer);
    if (it != instance->writers.end()) {
        instance->writers.erase(it);
    }
    if (instance->hasOwner && instance->owner == writer) {
        instance->hasOwner = false;
    }
    if (instance->writers.empty() && instance->instanceState == DAVE_ALIVE_INSTANCE_STATE) {
        cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        instance->instanceState = DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
        instance->notAliveSince = SteadyClock::now();
        if (addInvalid) {
            addInvalidSample(instance, writer, 0, VOXNtpTime{}, false);
        }
    }
}

void DAVEPsReader::writerLeaves(const rtps::Guid &writer)
{
    std::vector<Instance *> touched;
    for (auto &[key, instance] : instances) {
        if (std::find(instance->writers.begin(), instance->writers.end(), writer) != instance->writers.end() ||
            (instance->hasOwner && instance->owner == writer)) {
            touched.push_back(instance);
        }
    }
    for (Instance *instance : touched) {
        leaveInstance(instance, writer, true);
        purgeInstanceIfDone(instance);
    }
}

bool DAVEPsReader::entryMatches(const Entry *entry, uint32_t sampleStates, uint32_t viewStates,
                                uint32_t instanceStates) const
{
    if (entry->hidden) {
        return false;
    }
    const uint32_t sampleState = entry->read ? DAVE_READ_SAMPLE_STATE : DAVE_NOT_READ_SAMPLE_STATE;
    return (sampleState & sampleStates) != 0 && (entry->instance->viewState & viewStates) != 0 &&
           (entry->instance->instanceState & instanceStates) != 0;
}

void DAVEPsReader::fillInfo(const Entry *entry, DAVESampleInfo *info) const
{
    // Every field is written below (the reserved ones and what the sample does not carry as
    // zero), field by field rather than after clearing the whole record first.
    static_assert(sizeof(DAVESampleInfo) == 328, "a field added to the record is to be written here");
    const Instance *instance = entry->instance;
    info->sampleState = entry->read ? DAVE_READ_SAMPLE_STATE : DAVE_NOT_READ_SAMPLE_STATE;
    info->viewState = instance->viewState;
    info->instanceState = instance->instanceState;
    // The times converted here, as the vocabulary's conversion does (whole nanoseconds of the
    // fraction, rounded down), without its calls; a sample without a source time stamp shows its
    // reception time as that too.
    const auto sampleTime = [](const VOXNtpTime &time) {
        return DAVESampleTime{time.sec, static_cast<uint32_t>((static_cast<uint64_t>(time.frac) * 1000000000u) >> 32)};
    };
    const DAVESampleTime reception = sampleTime(entry->receptionTime);
    info->sourceTimestamp = entry->hasSourceTime ? sampleTime(entry->sourceTime) : reception;
    info->instanceHandle = instanceHandleOf(instance->key);
    info->publicationHandle = handleOf(entry->writer);
    info->disposedGenerationCount = entry->disposedGeneration;
    info->noWritersGenerationCount = entry->noWritersGeneration;
    info->sampleRank = 0;
    info->generationRank = 0;
    info->absoluteGenerationRank = 0;
    info->validData = entry->valid ? 1 : 0;
    info->receptionTimestamp = reception;
    info->publicationSequenceNumber = dave::toDave(entry->sn);
    info->receptionSequenceNumber = dave::toDave(static_cast<rtps::SequenceNumber>(entry->serial));
    // The writer's GUID in octets, as its handle above holds them.
    static_assert(sizeof(info->publicationGuid.value) == sizeof(info->publicationHandle.value));
    std::memcpy(info->publicationGuid.value, info->publicationHandle.value, sizeof(info->publicationGuid.value));
    info->reservedSequenceNumber = DAVESequenceNumber{};
    if (entry->hasIdentity) {
        info->sampleIdentityGuid = dave::toDaveOctets(entry->identity.writer);
        info->sampleIdentitySequenceNumber = dave::toDave(entry->identity.sn);
    } else {
        info->sampleIdentityGuid = info->publicationGuid;
        info->sampleIdentitySequenceNumber = info->publicationSequenceNumber;
    }
    info->sourceGuid = entry->hasSource ? dave::toDaveOctets(entry->source) : info->publicationGuid;
    // Unrelated samples keep the unknown identity (zero GUID, unknown sequence number). A zero
    // GUID is all zero octets.
    const rtps::Guid unknown{};
    info->relatedSampleIdentityGuid =
            entry->related.writer != unknown ? dave::toDaveOctets(entry->related.writer) : DAVEOctetGuid{};
    info->relatedSampleIdentitySequenceNumber = dave::toDave(entry->related.sn);
    info->relatedSourceGuid = entry->relatedSource != unknown ? dave::toDaveOctets(entry->relatedSource) : DAVEOctetGuid{};
    info->relatedReaderGuid = entry->relatedReader != unknown ? dave::toDaveOctets(entry->relatedReader) : DAVEOctetGuid{};
    info->flag = entry->flag;
    if (entry->hasTopicQueryGuid) {
        std::memcpy(info->topicQueryGuid.value, entry->topicQueryGuid.data(), 16);
    } else {
        info->topicQueryGuid = DAVEOctetGuid{};
    }
    std::memset(info->reservedWords, 0, sizeof(info->reservedWords));
    info->reservedWord = 0xFFFF;
    std::memset(info->opaqueWords, 0, sizeof(info->opaqueWords));
    std::memset(info->reservedTail, 0, sizeof(info->reservedTail));
}

bool DAVEPsReader::selects(const Entry *entry, const Selection &selection, const DAVESampleInfo *info) const
{
    if (!entryMatches(entry, selection.sampleStates, selection.viewStates, selection.instanceStates)) {
        return false;
    }
    if (selection.filter != nullptr && selection.filter->evaluate != nullptr) {
        // Only samples with data pass a filter on their contents.
        if (!entry->valid) {
            return false;
        }
        const uint32_t bit = selection.filterBit;
        bool passed;
        if (bit != 0 && (entry->filtersEvaluated & bit) != 0) {
            passed = (entry->filtersPassed & bit) != 0;
        } else {
            const void *sample =
                    entry->sample != nullptr ? entry->sample : static_cast<const void *>(&entry->serialized);
            passed = selection.filter->evaluate(selection.filter->data, sample, info) != 0;
            entry->filtersEvaluated |= bit;
            entry->filtersPassed |= passed ? bit : 0;
        }
        if (!passed) {
            return false;
        }
    }
    if (selection.index != nullptr) {
        if (selection.index->index->comparator(info, &selection.index->value) != 0) {
            return false;
        }
    }
    return true;
}

/* The samples a selection chooses, at most maxSamples (-1: all), instance by instance in handle
 * order, or in reception order across instances under ordered access of topic or group scope. */
void DAVEPsReader::collect(const Selection &selection, int32_t maxSamples, std::vector<Entry *> *out)
{
    const bool acrossInstances =
            group->orderedAcrossInstances.load() && selection.instance == nullptr && !selection.next;
    const bool needInfo = selection.filter != nullptr || selection.index != nullptr;
    if (!needInfo && !acrossInstances && selection.instance == nullptr && selection.after == nullptr &&
        !selection.next) {
        // The plain read or take: the states alone choose, in handle order, up to maxSamples.
        const std::size_t most = maxSamples >= 0 ? static_cast<std::size_t>(maxSamples) : SIZE_MAX;
        for (const auto &[key, instance] : instances) {
            for (Entry *entry : instance->samples) {
                if (out->size() >= most) {
                    return;
                }
                if (entryMatches(entry, selection.sampleStates, selection.viewStates, selection.instanceStates)) {
                    out->push_back(entry);
                }
            }
        }
        return;
    }
    auto begin = instances.begin();
    if (selection.instance != nullptr) {
        begin = instances.find(*selection.instance);
    } else if (selection.after != nullptr) {
        begin = instances.upper_bound(*selection.after);
    }
    for (auto it = begin; it != instances.end(); ++it) {
        for (Entry *entry : it->second->samples) {
            if (!acrossInstances && maxSamples >= 0 && static_cast<int32_t>(out->size()) >= maxSamples) {
                break;
            }
            DAVESampleInfo info;
            if (needInfo) {
                fillInfo(entry, &info);
            }
            if (selects(entry, selection, needInfo ? &info : nullptr)) {
                out->push_back(entry);
            }
        }
        if (selection.instance != nullptr) {
            break;
        }
        if (selection.next && !out->empty()) {
            break;
        }
        if (!acrossInstances && maxSamples >= 0 && static_cast<int32_t>(out->size()) >= maxSamples) {
            break;
        }
    }
    if (acrossInstances) {
        std::sort(out->begin(), out->end(), [](const Entry *a, const Entry *b) { return a->serial < b->serial; });
        if (maxSamples >= 0 && static_cast<int32_t>(out->size()) > maxSamples) {
            out->resize(static_cast<std::size_t>(maxSamples));
        }
    }
}
