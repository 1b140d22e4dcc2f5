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
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(out->data()), static_cast<uint32_t>(out->size()));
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
 * algorithm when that makes it smaller (readers restore it before they decode it). */
void compressSample(const DAVEPsWriter *w, std::vector<uint8_t> *payload)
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

bool keyHashOf(DAVEPsWriter *w, const void *sample, rtps::KeyHash *keyHash)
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
            freeKey(w, i.key);
            it = w->instances.erase(it);
        } else {
            ++it;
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
            static_cast<int64_t>(w->instances.size()) < maxInstances || w->instances.count(keyHash) != 0) {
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

std::map<rtps::KeyHash, Instance, rtps::Octets16Less>::iterator replaceableInstance(DAVEPsWriter *w,
                                                                const std::optional<HistoryMark> &mark)
{
    const int32_t kind = w->qos.writerResourceLimits.instanceReplacementKind;
    const auto rank = [w, kind, &mark](const Instance &instance) {
        constexpr int kNever = 3;
        if (mark.has_value() && isEmpty(w, instance, *mark)) {
            return 0;
        }
        switch (instance.state) {
        case InstanceState::Unregistered:
            return 0;
        case InstanceState::Alive:
            return kind == 1 || kind == 3 || kind == 5 ? 1 : kind == 4 ? 2 : kNever;
        case InstanceState::Disposed:
            return kind == 2 || kind == 4 || kind == 5 ? 1 : kind == 3 ? 2 : kNever;
        }
        return kNever;
    };
    auto victim = w->instances.end();
    int victimRank = 3;
    for (auto it = w->instances.begin(); it != w->instances.end(); ++it) {
        const int r = rank(it->second);
        if (r < victimRank || (r == victimRank && r < 3 && it->second.lastSn < victim->second.lastSn)) {
            victim = it;
            victimRank = r;
        }
    }
    return victim;
}

}  // namespace

// The instance of `keyHash`, registering it when `create` (mutex held). Reclaims an
// instance when the instance limit is reached (replaceableInstance). NULL with *reason set otherwise.
Instance *findInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash, const void *sample, bool create,
                       DAVEReturnCode_t *reason, const std::optional<HistoryMark> &mark)
{
    purgeLifecycle(w);
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        return &found->second;
    }
    if (!create) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }
    const int32_t maxInstances = w->qos.resourceLimits.instanceAllocation.maximal;
    if (maxInstances >= 0 && static_cast<int64_t>(w->instances.size()) >= maxInstances) {
        auto victim = replaceableInstance(w, mark);
        if (victim == w->instances.end()) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        freeKey(w, victim->second.key);
        w->instances.erase(victim);
    }
    try {
        Instance &instance = w->instances[keyHash];
        instance.handle = handleOfKey(keyHash);
        instance.key = sample != nullptr ? copyKey(w, sample) : nullptr;
        return &instance;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
}

void forgetInstance(DAVEPsWriter *w, const rtps::KeyHash &keyHash)
{
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        freeKey(w, found->second.key);
        w->instances.erase(found);
    }
}

}  // namespace vox::dave::writer
