/* The writer's instances: serialization through the type plug-in, key hashes and keys, the
 * cache counts and the writer data lifecycle's purges. */
#include "dave/writer/dave_writer_private.h"

namespace vox::dave::writer {

// ---- Serialization through the type plug-in ----

bool serializeSample(DAVEPsWriter *w, const void *sample, bool keyOnly, std::vector<uint8_t> *out)
{
    const DAVETypePlugin *p = w->plugin;
    uint32_t size = 0;
    if (p->getSerializedSampleSize != nullptr) {
        size = p->getSerializedSampleSize(w->endpointData, VOX_TRUE, w->encapsulationId, 0, sample);
    }
    if (size == 0 && p->getSerializedSampleMaxSize != nullptr) {
        size = p->getSerializedSampleMaxSize(w->endpointData, VOX_TRUE, w->encapsulationId, 0);
    }
    if (size == 0 || size >= 0x7FFFFBFFu) {
        return false;
    }
    try {
        out->assign(size + (keyOnly ? 16u : 0u), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    VOXCdrStream stream;
    VOXCdrStream_initOver(&stream, reinterpret_cast<char *>(out->data()), static_cast<uint32_t>(out->size()));
    VOXBoolean ok = VOX_FALSE;
    if (keyOnly && p->serializeKey != nullptr) {
        ok = p->serializeKey(w->endpointData, sample, &stream, VOX_TRUE, w->encapsulationId, VOX_TRUE, nullptr);
    } else if (p->serialize != nullptr) {
        ok = p->serialize(w->endpointData, sample, &stream, VOX_TRUE, w->encapsulationId, VOX_TRUE, nullptr);
    }
    if (!ok) {
        return false;
    }
    out->resize(static_cast<size_t>(stream._currentPosition - stream._buffer));
    return true;
}

/* A sample larger than the writer's compression threshold goes out compressed with the writer's
 * algorithm when that makes it smaller (readers restore it before they decode it); see
 * compressSample. */
void compressPayload(const DAVEPsWriter *w, std::vector<uint8_t> *payload)
{
    const DAVECompressionSettings &c = w->qos.representation.compressionSettings;
    if (c.compressionIds != 0) {
        (void)compress::compress({c.compressionIds, c.writerCompressionLevel, c.writerCompressionThreshold}, payload);
    }
}

bool sameCompression(const DAVECompressionSettings &a, const DAVECompressionSettings &b)
{
    return a.compressionIds == b.compressionIds && a.writerCompressionLevel == b.writerCompressionLevel &&
           a.writerCompressionThreshold == b.writerCompressionThreshold;
}

// The key hash of a keyed writer's sample (see keyHashOf).
bool keyHashOfKeyed(DAVEPsWriter *w, const void *sample, rtps::KeyHash *keyHash)
{
    keyHash->fill(0);
    if (!w->keyed) {
        return true;
    }
    if (w->plugin->instanceToKeyHash == nullptr) {
        return false;
    }
    DAVEInstanceHandle handle{};
    if (!w->plugin->instanceToKeyHash(w->endpointData, &handle, sample, w->encapsulationId)) {
        return false;
    }
    std::memcpy(keyHash->data(), handle.value, keyHash->size());
    return true;
}

DAVEInstanceHandle handleOfKey(const rtps::KeyHash &keyHash)
{
    DAVEInstanceHandle handle{};
    std::memcpy(handle.value, keyHash.data(), sizeof(handle.value));
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

void *copyKey(DAVEPsWriter *w, const void *sample)
{
    const DAVETypePlugin *p = w->plugin;
    if (p->createSample == nullptr || p->copySample == nullptr) {
        return nullptr;
    }
    void *key = p->createSample(w->endpointData);
    if (key != nullptr && !p->copySample(w->endpointData, key, sample)) {
        if (p->deleteSample != nullptr) {
            p->deleteSample(w->endpointData, key);
        }
        key = nullptr;
    }
    return key;
}

void freeKey(DAVEPsWriter *w, void *key)
{
    if (key != nullptr && w->plugin->deleteSample != nullptr) {
        w->plugin->deleteSample(w->endpointData, key);
    }
}

// ---- The instance cache: instances kept in the store's file only ----

namespace {

bool filing(const DAVEPsWriter *w)
{
    return w->instanceCache > 0 && w->store != nullptr;
}

// A writer that keeps its history in a file keeps its instances' key samples there too (a volatile
// one keeps no instances for late joiners).
bool keepsKeys(const DAVEPsWriter *w)
{
    return w->store != nullptr && w->keyed && w->qos.durability.kind != 0;
}

int64_t filedTotal(const DAVEPsWriter *w)
{
    return w->filedInstances[0] + w->filedInstances[1] + w->filedInstances[2];
}

int32_t stateIndex(InstanceState state)
{
    return state == InstanceState::Alive ? 0 : state == InstanceState::Disposed ? 1 : 2;
}

std::array<uint8_t, 16> keyOf(const rtps::KeyHash &keyHash)
{
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), keyHash.data(), key.size());
    return key;
}

// An instance as the file kept it, without its key sample. A time it stopped being alive that
// lies ahead (the clock of another boot) counts from now.
Instance fromStored(const store::StoredInstance &row)
{
    Instance i;
    rtps::KeyHash keyHash{};
    std::memcpy(keyHash.data(), row.key.data(), keyHash.size());
    i.handle = handleOfKey(keyHash);
    i.state = row.state == 0 ? InstanceState::Alive : row.state == 1 ? InstanceState::Disposed
                                                                     : InstanceState::Unregistered;
    i.registered = row.registered;
    i.written = row.written;
    i.lastSn = row.lastSn;
    i.lastUpdate = VOXNtpTime{row.updateSeconds, row.updateFraction};
    // Written and alive: its deadline is watched (from when the deadline thread first sees it).
    i.deadlineArmed = row.state == 0 && row.written > 0;
    const auto now = SteadyClock::now();
    const SteadyClock::time_point since{std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::nanoseconds(row.notAliveSince))};
    i.notAliveSince = std::min(since, now);
    return i;
}

// The key sample of a filed instance, deserialized from its key (nullptr: none kept, or it
// cannot be read: its next write gives it).
void *keyFromStored(DAVEPsWriter *w, const std::vector<uint8_t> &octets)
{
    const DAVETypePlugin *p = w->plugin;
    if (octets.size() < 4 || octets.size() > 0x7FFFFBFFu || p->createSample == nullptr ||
        (p->deserializeKeySample == nullptr && p->deserializeKey == nullptr)) {
        return nullptr;
    }
    void *sample = p->createSample(w->endpointData);
    if (sample == nullptr) {
        return nullptr;
    }
    std::vector<uint8_t> copy(octets);  // the stream is read through a non-const buffer
    VOXCdrStream cdr;
    VOXCdrStream_init(&cdr);
    VOXCdrStream_set(&cdr, reinterpret_cast<char *>(copy.data()), static_cast<uint32_t>(copy.size()));
    VOXBoolean ok = VOX_FALSE;
    if (p->deserializeKeySample != nullptr) {
        ok = p->deserializeKeySample(w->endpointData, sample, &cdr, VOX_TRUE, VOX_TRUE, nullptr);
    } else {
        void *target = sample;
        VOXBoolean drop = VOX_FALSE;
        ok = p->deserializeKey(w->endpointData, &target, &drop, &cdr, VOX_TRUE, VOX_TRUE, nullptr);
    }
    if (!ok) {
        freeKey(w, sample);
        return nullptr;
    }
    return sample;
}

// The record the file keeps of an instance (its key sample serialized as a key); false when the
// key cannot be serialized.
bool toStored(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const Instance &i, store::StoredInstance *row)
{
    row->key = keyOf(keyHash);
    row->state = stateIndex(i.state);
    row->registered = i.registered;
    row->written = i.written;
    row->lastSn = i.lastSn;
    row->updateSeconds = i.lastUpdate.sec;
    row->updateFraction = i.lastUpdate.frac;
    row->notAliveSince =
            std::chrono::duration_cast<std::chrono::nanoseconds>(i.notAliveSince.time_since_epoch()).count();
    return i.key == nullptr || serializeSample(w, i.key, true, &row->keySample);
}

// Whether an instance may leave memory: not one whose samples a keep-all write counts until they
// are acknowledged, nor one whose deadline is watched.
bool mayLeaveMemory(const DAVEPsWriter *w, const Instance &i)
{
    return i.unacknowledged.empty() &&
           !(i.deadlineArmed && i.state == InstanceState::Alive && !isNtpInfinite(w->qos.deadline));
}

void logFileFailure(const char *what)
{
    WRITER_LOG(VOX_LOG_ANY_FAILURE_s, what);
}

}  // namespace

void keepKeySample(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const void *key)
{
    if (!keepsKeys(w) || key == nullptr) {
        return;
    }
    std::vector<uint8_t> octets;
    try {
        if (serializeSample(w, key, true, &octets) && w->store->keepKeySample(keyOf(keyHash), octets)) {
            return;
        }
    } catch (const std::bad_alloc &) {
    }
    logFileFailure("persistent storage file (instance key not written)");
}

void trimInstanceCache(DAVEPsWriter *w, const rtps::KeyHash *keep)
{
    if (!filing(w)) {
        return;
    }
    while (w->instances.size() > w->instanceCache) {
        auto victim = w->instances.end();
        for (auto it = w->instances.begin(); it != w->instances.end(); ++it) {
            if ((keep != nullptr && it->first == *keep) || !mayLeaveMemory(w, it->second)) {
                continue;
            }
            if (victim == w->instances.end() || it->second.used < victim->second.used) {
                victim = it;
            }
        }
        if (victim == w->instances.end()) {
            return;  // every other one must stay: the cache holds more for now
        }
        store::StoredInstance row;
        try {
            if (!toStored(w, victim->first, victim->second, &row) || !w->store->putInstance(row)) {
                logFileFailure("persistent storage file (instance not written: it stays in memory)");
                return;
            }
        } catch (const std::bad_alloc &) {
            return;
        }
        ++w->filedInstances[static_cast<std::size_t>(row.state)];
        freeKey(w, victim->second.key);
        ++w->instanceErasures;
        w->instances.erase(victim);
    }
}

void fileInstancesInMemory(DAVEPsWriter *w)
{
    if (!filing(w)) {
        return;
    }
    for (const auto &[keyHash, instance] : w->instances) {
        store::StoredInstance row;
        try {
            if (!toStored(w, keyHash, instance, &row) || !w->store->putInstance(row)) {
                logFileFailure("persistent storage file (instance not written)");
                return;
            }
        } catch (const std::bad_alloc &) {
            return;
        }
    }
}

Instance *lookUpResidentInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash)
{
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        found->second.used = ++w->instanceUses;
        w->lastResident = &*found;
        w->lastResidentErasures = w->instanceErasures;
        return &found->second;
    }
    if (!filing(w) || filedTotal(w) == 0) {
        return nullptr;
    }
    store::StoredInstance row;
    bool inFile = false;
    try {
        if (!w->store->takeInstance(keyOf(keyHash), &row, &inFile)) {
            logFileFailure("persistent storage file (instance not read)");
            return nullptr;
        }
        if (!inFile) {
            return nullptr;
        }
        --w->filedInstances[static_cast<std::size_t>(row.state)];
        Instance read = fromStored(row);
        read.key = keyFromStored(w, row.keySample);
        read.used = ++w->instanceUses;
        auto [at, added] = w->instances.emplace(keyHash, std::move(read));
        (void)added;
        trimInstanceCache(w, &keyHash);
        return &at->second;
    } catch (const std::bad_alloc &) {
        if (inFile && w->store->putInstance(row)) {
            ++w->filedInstances[static_cast<std::size_t>(row.state)];
        }
        return nullptr;
    }
}

void watchFiledDeadlines(DAVEPsWriter *w)
{
    if (!filing(w) || w->filedInstances[0] == 0) {
        return;
    }
    std::vector<store::StoredInstance> rows;
    if (!w->store->instances(&rows)) {
        logFileFailure("persistent storage file (instances not read)");
        return;
    }
    for (const store::StoredInstance &row : rows) {
        if (row.state == 0 && row.written > 0) {
            rtps::KeyHash keyHash{};
            std::memcpy(keyHash.data(), row.key.data(), keyHash.size());
            (void)residentInstance(w, keyHash);
        }
    }
}

bool filedInstances(DAVEPsWriter *w, std::vector<std::pair<rtps::KeyHash, Instance>> *out)
{
    if (!filing(w) || filedTotal(w) == 0) {
        return true;
    }
    std::vector<store::StoredInstance> rows;
    if (!w->store->instances(&rows)) {
        logFileFailure("persistent storage file (instances not read)");
        return false;
    }
    for (const store::StoredInstance &row : rows) {
        rtps::KeyHash keyHash{};
        std::memcpy(keyHash.data(), row.key.data(), keyHash.size());
        out->emplace_back(keyHash, fromStored(row));
    }
    return true;
}

void restoreInstances(DAVEPsWriter *w, std::map<rtps::KeyHash, Instance, rtps::Octets16Less> &&fromChanges)
{
    // An instance the file kept as well: the file's record when it is as new as the changes'
    // (its key sample in any case).
    for (auto &[keyHash, instance] : fromChanges) {
        store::StoredInstance row;
        bool inFile = false;
        if (w->store->takeInstance(keyOf(keyHash), &row, &inFile) && inFile) {
            void *key = keyFromStored(w, row.keySample);
            if (row.lastSn >= instance.lastSn) {
                instance = fromStored(row);
            }
            instance.key = key;
        }
        if (instance.key == nullptr) {
            // One the writer had in memory when it ended without being deleted: its key sample
            // as it was kept when the instance was registered.
            std::vector<uint8_t> octets;
            bool kept = false;
            if (w->store->keySample(keyOf(keyHash), &octets, &kept) && kept) {
                instance.key = keyFromStored(w, octets);
            }
        }
        instance.used = ++w->instanceUses;
        w->instances[keyHash] = std::move(instance);
    }
    // The others: counted where they are, or all in memory without an instance cache.
    std::vector<store::StoredInstance> rows;
    if (!w->store->instances(&rows)) {
        logFileFailure("persistent storage file (instances not read)");
    }
    for (const store::StoredInstance &row : rows) {
        if (filing(w)) {
            ++w->filedInstances[static_cast<std::size_t>(row.state)];
            continue;
        }
        rtps::KeyHash keyHash{};
        std::memcpy(keyHash.data(), row.key.data(), keyHash.size());
        Instance instance = fromStored(row);
        instance.key = keyFromStored(w, row.keySample);
        w->instances[keyHash] = std::move(instance);
        (void)w->store->eraseInstance(row.key);
    }
    trimInstanceCache(w, nullptr);
}

// Counts of the cache status from the instances (mutex held).
void refreshCache(DAVEPsWriter *w)
{
    int64_t alive = 0;
    int64_t disposed = 0;
    int64_t unregistered = 0;
    for (const auto &entry : w->instances) {
        const Instance &i = entry.second;
        alive += i.state == InstanceState::Alive ? 1 : 0;
        disposed += i.state == InstanceState::Disposed ? 1 : 0;
        unregistered += i.state == InstanceState::Unregistered ? 1 : 0;
    }
    alive += w->filedInstances[0];
    disposed += w->filedInstances[1];
    unregistered += w->filedInstances[2];
    // The sample counts are the history's: the status read takes them from the engine.
    DAVEDataWriterCacheStatus &c = w->cache;
    c.aliveInstanceCount = alive;
    c.aliveInstanceCountPeak = std::max(c.aliveInstanceCountPeak, alive);
    c.disposedInstanceCount = disposed;
    c.disposedInstanceCountPeak = std::max(c.disposedInstanceCountPeak, disposed);
    c.unregisteredInstanceCount = unregistered;
    c.unregisteredInstanceCountPeak = std::max(c.unregisteredInstanceCountPeak, unregistered);
}

// Writer data lifecycle (mutex held): an instance unregistered, or disposed, longer ago than its
// purge delay is forgotten (its handle and key go; a later write registers it anew). Run where
// instances are looked at: finding or registering one, looking one up, the cache status.
void purgeLifecycle(DAVEPsWriter *w)
{
    const auto unregisteredDelay = osapi::toDuration(w->qos.writerDataLifecycle.autopurgeUnregisteredInstancesDelay);
    const auto disposedDelay = osapi::toDuration(w->qos.writerDataLifecycle.autopurgeDisposedInstancesDelay);
    if (!unregisteredDelay.has_value() && !disposedDelay.has_value()) {
        return;
    }
    const auto now = SteadyClock::now();
    for (auto it = w->instances.begin(); it != w->instances.end();) {
        const Instance &i = it->second;
        const auto &delay = i.state == InstanceState::Unregistered ? unregisteredDelay
                            : i.state == InstanceState::Disposed   ? disposedDelay
                                                                   : std::optional<std::chrono::nanoseconds>{};
        if (delay.has_value() && now - i.notAliveSince >= *delay) {
            if (keepsKeys(w)) {
                (void)w->store->dropKeySample(keyOf(it->first));
            }
            freeKey(w, i.key);
            ++w->instanceErasures;
            it = w->instances.erase(it);
        } else {
            ++it;
        }
    }
    if (!filing(w)) {
        return;
    }
    for (const auto &[state, delay] : {std::pair{InstanceState::Disposed, disposedDelay},
                                       std::pair{InstanceState::Unregistered, unregisteredDelay}}) {
        int64_t &filed = w->filedInstances[static_cast<std::size_t>(stateIndex(state))];
        if (!delay.has_value() || filed == 0) {
            continue;
        }
        const auto upTo = std::chrono::duration_cast<std::chrono::nanoseconds>((now - *delay).time_since_epoch());
        const int64_t purged = w->store->purgeInstances(stateIndex(state), upTo.count());
        if (purged > 0) {
            filed = std::max<int64_t>(filed - purged, 0);
        }
    }
}

// Where the engine's history stands, when a write of `keyHash` may need an instance's place for
// an empty one (replace_empty_instances at the instance limit); read before the writer's lock is
// taken, as the engine is not called under it.
bool replacesEmptyInstances(const DAVEPsWriter *w)
{
    return w->qos.writerResourceLimits.replaceEmptyInstances != 0 && w->qos.resourceLimits.instanceAllocation.maximal >= 0;
}

std::optional<HistoryMark> historyMarkOf(DAVEPsWriter *w, const rtps::KeyHash &keyHash)
{
    if (!w->marksHistory.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    std::shared_ptr<rtps::Writer> engine;
    rtps::SequenceNumber seen = 0;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        const int32_t maxInstances = w->qos.resourceLimits.instanceAllocation.maximal;
        if (w->qos.writerResourceLimits.replaceEmptyInstances == 0 || maxInstances < 0 ||
            static_cast<int64_t>(w->instances.size()) + filedTotal(w) < maxInstances ||
            w->instances.count(keyHash) != 0) {
            return std::nullopt;
        }
        engine = w->engine;
        for (const auto &entry : w->instances) {
            seen = std::max(seen, entry.second.lastSn);
        }
    }
    if (engine == nullptr) {
        return std::nullopt;
    }
    // Read after `seen`: the engine had every change numbered up to it.
    const rtps::WriterStatistics stats = engine->statistics();
    return HistoryMark{stats.firstAvailable, stats.firstUnacknowledged, seen};
}

// At the instance limit (mutex held): the instance a new one takes the place of, end() when none
// may go. An unregistered instance goes first, and with replace_empty_instances an empty one
// alike (`mark` given); then, as instance_replacement lets, an alive or a disposed one (1 alive,
// 2 disposed, 3 alive then disposed, 4 disposed then alive, 5 either); of those of one rank, the
// one written longest ago. Its samples stay in the history as they are (the history bounds them);
// the writer forgets the instance, and a later write of its key registers it anew.
namespace {

// An instance is empty when none of its changes is still owed to anyone: never written, or its
// last change (with every earlier one) left the history or, for a writer that keeps nothing for
// late joiners, was acknowledged by every reliable reader. A change whose number is not known yet
// (held back or queued) is not.
bool isEmpty(const DAVEPsWriter *w, const Instance &instance, const HistoryMark &mark)
{
    const rtps::SequenceNumber last = instance.lastSn;
    if (last == 0) {
        return instance.written == 0;
    }
    if (last == rtps::kSequenceNumberUnknown || last > mark.seen) {
        return false;  // not known yet, or written after the history was looked at
    }
    if (mark.firstAvailable == 0 || last < mark.firstAvailable) {
        return true;
    }
    return w->qos.durability.kind == 0 && (mark.firstUnacknowledged == 0 || last < mark.firstUnacknowledged);
}

// The rank of an instance as one to replace (lower first; kNeverReplaced: it may not go).
constexpr int kNeverReplaced = 3;

int replacementRank(const DAVEPsWriter *w, const Instance &instance, const std::optional<HistoryMark> &mark)
{
    const int32_t kind = w->qos.writerResourceLimits.instanceReplacementKind;
    if (mark.has_value() && isEmpty(w, instance, *mark)) {
        return 0;
    }
    switch (instance.state) {
    case InstanceState::Unregistered:
        return 0;
    case InstanceState::Alive:
        return kind == 1 || kind == 3 || kind == 5 ? 1 : kind == 4 ? 2 : kNeverReplaced;
    case InstanceState::Disposed:
        return kind == 2 || kind == 4 || kind == 5 ? 1 : kind == 3 ? 2 : kNeverReplaced;
    }
    return kNeverReplaced;
}

// The instance to replace, in memory or in the store's file only (false: none may go).
bool replaceableInstance(DAVEPsWriter *w, const std::optional<HistoryMark> &mark, rtps::KeyHash *victim)
{
    int victimRank = kNeverReplaced;
    rtps::SequenceNumber victimSn = 0;
    const auto consider = [&](const rtps::KeyHash &keyHash, const Instance &instance) {
        const int r = replacementRank(w, instance, mark);
        if (r < victimRank || (r == victimRank && r < kNeverReplaced && instance.lastSn < victimSn)) {
            *victim = keyHash;
            victimRank = r;
            victimSn = instance.lastSn;
        }
    };
    for (const auto &[keyHash, instance] : w->instances) {
        consider(keyHash, instance);
    }
    std::vector<std::pair<rtps::KeyHash, Instance>> filed;
    if (filedInstances(w, &filed)) {
        for (const auto &[keyHash, instance] : filed) {
            consider(keyHash, instance);
        }
    }
    return victimRank < kNeverReplaced;
}

}  // namespace

// The instance of `keyHash`, registering it when `create` (mutex held). Reclaims an
// instance when the instance limit is reached (replaceableInstance). NULL with *reason set otherwise.
Instance *findInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const void *sample, bool create,
                       DAVEReturnCode_t *reason, const std::optional<HistoryMark> &mark)
{
    purgeLifecycle(w);
    Instance *found = residentInstance(w, keyHash);
    if (found != nullptr) {
        return found;
    }
    if (!create) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }
    const int32_t maxInstances = w->qos.resourceLimits.instanceAllocation.maximal;
    if (maxInstances >= 0 && static_cast<int64_t>(w->instances.size()) + filedTotal(w) >= maxInstances) {
        rtps::KeyHash victim{};
        if (!replaceableInstance(w, mark, &victim)) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        forgetInstance(w, victim);
    }
    try {
        Instance &instance = w->instances[keyHash];
        instance.handle = handleOfKey(keyHash);
        instance.key = sample != nullptr ? copyKey(w, sample) : nullptr;
        keepKeySample(w, keyHash, instance.key);
        instance.used = ++w->instanceUses;
        trimInstanceCache(w, &keyHash);
        return &instance;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
}

void forgetInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash)
{
    if (keepsKeys(w)) {
        (void)w->store->dropKeySample(keyOf(keyHash));
    }
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        freeKey(w, found->second.key);
        ++w->instanceErasures;
        w->instances.erase(found);
        return;
    }
    store::StoredInstance row;
    bool inFile = false;
    if (filing(w) && filedTotal(w) > 0 && w->store->takeInstance(keyOf(keyHash), &row, &inFile) && inFile) {
        --w->filedInstances[static_cast<std::size_t>(row.state)];
    }
}

}  // namespace vox::dave::writer
