/* Writing: loans, the per-instance room of keep-all writers, the inline QoS and time stamp of
 * a write, and the write, dispose and unregister operations. */
#include "dave/writer/dave_writer_private.h"
#include "osapi/osapi_scope.hpp"

namespace vox::dave::writer {

bool isLoaned(DAVEPsWriter *w, const void *sample)
{
    return w->loans.count(const_cast<void *>(sample)) != 0;
}

// The loan of `sample`, taken off the writer's loans, or NULL when it is not a loaned sample
// (mutex held).
void *takeLoan(DAVEPsWriter *w, const void *sample)
{
    if (w->loans.empty()) {
        return nullptr;
    }
    auto found = w->loans.find(const_cast<void *>(sample));
    if (found == w->loans.end()) {
        return nullptr;
    }
    void *loaned = *found;
    w->loans.erase(found);
    return loaned;
}

// A loaned sample no longer lent goes back to the writer's pool (freed when the pool cannot take
// it). Mutex held.
void poolLoan(DAVEPsWriter *w, void *loaned)
{
    try {
        w->loanPool.push_back(loaned);
    } catch (const std::bad_alloc &) {
        freeKey(w, loaned);
    }
}

// A discarded loaned sample returns to the writer.
void returnLoan(DAVEPsWriter *w, const void *sample)
{
    std::lock_guard<std::mutex> lock(w->mutex);
    auto found = w->loans.find(const_cast<void *>(sample));
    if (found == w->loans.end()) {
        return;
    }
    void *loaned = *found;
    w->loans.erase(found);
    poolLoan(w, loaned);
}

// Keep-all with a per-instance limit: an instance whose unacknowledged samples reach the limit
// waits (up to max_blocking_time) until its oldest one is acknowledged, then TIMEOUT (a
// transient-local writer keeps them all, so it just waits and fails): room is made
// sample by sample, as the engine makes it in its writer-wide history. A limit no smaller than the
// writer-wide bound is never reached first (an instance's unacknowledged samples are all in the
// engine's keep-all history, which holds fewer than that bound when a write is let through), so
// the engine's bound alone applies then.
bool limitsInstanceRoom(const DAVEPsWriter *w)
{
    const int32_t limit = w->qos.resourceLimits.maxSamplesPerInstance;
    return w->qos.history.kind == 1 && limit >= 0 && (w->qos.maxSamples < 0 || limit < w->qos.maxSamples);
}

// The number a writer's first change takes as its sample identity: its initial virtual sequence
// number when one was given (above 0), else 0 (the change's own sequence number).
rtps::SequenceNumber firstVirtualSn(const DAVEWriterProtocolProperty &protocol)
{
    const int64_t first = (static_cast<int64_t>(protocol.initialVirtualSequenceNumberHigh) << 32) |
                          protocol.initialVirtualSequenceNumberLow;
    return first > 0 ? first : 0;
}

// The samples per instance a transient-local writer keeps for late joiners once acknowledged
// (-1: all its history keeps): the durability's writer depth when it is finite and below a
// keep-last depth.
int32_t durableDepthOf(const DAVEPsWriterQos &qos)
{
    const int32_t depth = qos.durability.writerDepth;
    if (depth <= 0 || (qos.history.kind == 0 && depth >= qos.history.depth)) {
        return -1;
    }
    return depth;
}

bool waitForInstanceRoom(DAVEPsWriter *w, const rtps::KeyHash &keyHash, DAVEReturnCode_t *reason)
{
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds blocking{0};
    rtps::SequenceNumber oldest = rtps::kSequenceNumberUnknown;
    bool durable = false;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        const int32_t limit = w->qos.resourceLimits.maxSamplesPerInstance;
        auto found = w->instances.find(keyHash);
        if (!limitsInstanceRoom(w) || found == w->instances.end() ||
            found->second.unacknowledged.size() < static_cast<std::size_t>(limit)) {
            return true;
        }
        engine = w->engine;
        blocking = toMilliseconds(w->qos.reliability.maxBlockingTime, std::chrono::hours(24 * 365));
        oldest = found->second.unacknowledged.front();
        durable = w->qos.durability.kind != 0 && durableDepthOf(w->qos) < 0;
    }
    // A sample whose number is not known yet (held back or queued) is acknowledged at the latest
    // when everything is.
    const bool known = oldest != rtps::kSequenceNumberUnknown;
    const auto acknowledged = [&](std::chrono::milliseconds within) {
        return known ? engine->waitForAcknowledgmentsUpTo(oldest, within) : engine->waitForAcknowledgments(within);
    };
    // A write that would wait beyond max_concurrent_blocking_threads fails at once (one whose
    // oldest sample is acknowledged already does not wait).
    BlockingGate *const gate =
            blocking.count() > 0 && (durable || engine == nullptr || !acknowledged(std::chrono::milliseconds(0)))
                    ? &w->blockingGate
                    : nullptr;
    if (gate != nullptr && !gate->enterInstanceWait()) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "max_concurrent_blocking_threads reached");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    const osapi::ScopeExit leave([gate] {
        if (gate != nullptr) {
            gate->leaveInstanceWait();
        }
    });
    if (durable) {
        // A transient-local history keeps the instance's samples for late joiners whatever was
        // acknowledged: nothing makes room, the write blocks for its time and fails.
        std::this_thread::sleep_for(blocking);
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "samples per instance limit reached");
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return false;
    }
    if (engine != nullptr && !acknowledged(blocking)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "samples per instance limit reached");
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return false;
    }
    std::lock_guard<std::mutex> lock(w->mutex);
    auto found = w->instances.find(keyHash);
    if (found != w->instances.end()) {
        auto &pending = found->second.unacknowledged;
        if (!known || engine == nullptr) {
            pending.clear();
        } else if (!pending.empty() && pending.front() == oldest) {
            // Another write of the instance that waited for the same sample may have taken it.
            pending.pop_front();
        }
    }
    return true;
}

bool isZero(const DAVEGuid &guid)
{
    return guid.value[0] == 0 && guid.value[1] == 0 && guid.value[2] == 0 && guid.value[3] == 0;
}

// A related identity left at its neutral value (zero, or unknown GUID and sequence number) is
// not sent.
bool isUnset(const DAVESampleIdentity &identity)
{
    return isZero(identity.writerGuid) &&
           ((identity.sequenceNumber.high == 0 && identity.sequenceNumber.low == 0) ||
            (identity.sequenceNumber.high == -1 && identity.sequenceNumber.low == 0));
}

// Whether a write's parameters or identity put anything inline.
bool anyInline(const DAVESampleIdentity *identity, const DAVEWriteParams *params)
{
    if (identity != nullptr) {
        return true;
    }
    return params != nullptr && (!isUnset(params->relatedIdentity) || params->flag != 0 ||
                                 !isZero(params->sourceGuid) || !isZero(params->relatedSourceGuid) ||
                                 !isZero(params->relatedReaderGuid) ||
                                 (params->cookie != nullptr && params->cookie->length > 0));
}

// The inline QoS of a write from its parameters and the identity the application gave:
// BAD_PARAMETER for a cookie longer than the wire carries, OUT_OF_RESOURCES without memory for
// the record.
DAVEReturnCode_t inlineQosOf(const DAVESampleIdentity *identity, const DAVEWriteParams *params, HeldChange *change)
{
    if (!anyInline(identity, params)) {
        change->hasQos = false;  // a plain write: nothing inline, no record
        return DAVE_RETCODE_OK;
    }
    rtps::InlineQos *record = nullptr;
    try {
        record = &change->qosRecord();
    } catch (const std::bad_alloc &) {
        return DAVE_RETCODE_OUT_OF_RESOURCES;
    }
    rtps::InlineQos &qos = *record;
    if (identity != nullptr) {
        qos.hasSampleIdentity = true;
        qos.sampleIdentity = dave::toEngine(*identity);
    }
    if (params != nullptr) {
        if (!isUnset(params->relatedIdentity)) {
            qos.hasRelatedSampleIdentity = true;
            qos.relatedSampleIdentity = dave::toEngine(params->relatedIdentity);
        }
        if (params->flag != 0) {
            qos.hasWriteFlags = true;
            qos.writeFlags = params->flag;
        }
        const std::pair<const DAVEGuid *, std::pair<bool *, rtps::Guid *>> guids[] = {
                {&params->sourceGuid, {&qos.hasSourceGuid, &qos.sourceGuid}},
                {&params->relatedSourceGuid, {&qos.hasRelatedSourceGuid, &qos.relatedSourceGuid}},
                {&params->relatedReaderGuid, {&qos.hasRelatedReaderGuid, &qos.relatedReaderGuid}},
        };
        for (const auto &[guid, target] : guids) {
            if (!isZero(*guid)) {
                *target.first = true;
                *target.second = dave::toEngine(*guid);
            }
        }
        const DAVEOctetSequence *cookie = params->cookie;
        if (cookie != nullptr && cookie->length > 0) {
            if (cookie->buffer == nullptr || cookie->length > rtps::kInlineCookieMax) {
                return DAVE_RETCODE_BAD_PARAMETER;
            }
            try {
                change->cookie.assign(cookie->buffer, cookie->buffer + cookie->length);
            } catch (const std::bad_alloc &) {
                return DAVE_RETCODE_BAD_PARAMETER;
            }
        }
    }
    change->hasQos = qos.hasSampleIdentity || qos.hasRelatedSampleIdentity || qos.hasWriteFlags ||
                     qos.hasSourceGuid || qos.hasRelatedSourceGuid || qos.hasRelatedReaderGuid ||
                     !change->cookie.empty();
    return DAVE_RETCODE_OK;
}

/* The source timestamp: the one the application gave, else the participant's external clock
 * (the wall clock when the participant was given none, or the clock cannot be read). The wall
 * clock, and the system clock as an external clock, are derived from `steady`, the write's
 * reading of the steady clock, rather than read again. */
VOXNtpTime timestampOf(const DAVEPsWriter *w, const DAVEWriteParams *params, SteadyClock::time_point steady)
{
    if (params != nullptr && params->sourceTimestamp != nullptr && params->sourceTimestamp->sec >= 0) {
        return *params->sourceTimestamp;
    }
    VOXClock *clock = w->sourceClock;
    const bool system = w->sourceClockSystem;
    VOXNtpTime now{};
    if (clock != nullptr && !system && clock->getTime(clock, &now)) {
        return now;
    }
    const int64_t wall = osapi::wallNanosecondsAt(steady);
    const auto below = static_cast<uint32_t>(wall % 1000000000);
    if (system && wall >= 0) {
        /* As the system clock packs its readings, the fraction rounded up (as
         * VOXNtpTime_fractionFromNanosec does: `below` is under a second), without the call. */
        const auto fraction =
                static_cast<uint32_t>(((static_cast<uint64_t>(below) << 32) + 999999999u) / 1000000000u);
        return VOXNtpTime{wall / 1000000000, fraction};
    }
    if (system) {
        VOXNtpTime_packFromNanosec(&now, wall / 1000000000, below);
        return now;
    }
    return VOXNtpTime{wall / 1000000000, osapi::fractionFromNanoseconds(below)};  // as wallClockNow
}

// The largest serialization buffer a writer keeps between writes.
constexpr std::size_t kSpareMax = 64 * 1024 + 64;

// The one operation behind write, dispose and unregister.
// The priority a flow controller gives a change of a multi-channel writer: the highest of the
// channels it goes to (a channel's undefined priority is the writer's publication priority, its
// automatic one the priority the sample was written with). None when it goes to no channel.
std::optional<int32_t> channelPriority(const DAVEPsWriter *w, uint64_t channels, int32_t written)
{
    std::optional<int32_t> best;
    const std::size_t count = std::min<std::size_t>(w->channelPriorities.size(), 64);
    for (std::size_t i = 0; i < count; ++i) {
        if ((channels & (uint64_t{1} << i)) == 0) {
            continue;
        }
        int32_t priority = w->channelPriorities[i];
        if (priority == 0) {
            priority = w->qos.publishMode.publicationPriority;
        } else if (priority == -1) {
            priority = written;
        }
        if (!best.has_value() || priority > *best) {
            best = priority;
        }
    }
    return best;
}

// Whether the type's key hash is its key serialized (big-endian, zero-padded): the largest key
// fits in 16 octets, so no digest is taken. Unknown bounds count as larger.
bool keyHashIsKey(DAVEPsWriter *w)
{
    const DAVETypePlugin *p = w->plugin;
    if (p->getSerializedKeyMaxSize == nullptr || w->endpointData == nullptr) {
        return false;
    }
    const uint32_t size = p->getSerializedKeyMaxSize(w->endpointData, VOX_FALSE, w->encapsulationId, 0);
    return size > 0 && size <= 16;
}

// The GUID of the virtual writer the writer writes for when a write names none: its virtual GUID,
// or its own.
rtps::Guid ownVirtualGuid(const DAVEPsWriter *w)
{
    const DAVEGuid &virtualGuid = w->qos.protocol.virtualGuid;
    return dave::toEngine(isZero(virtualGuid) ? w->endpoint->guid : virtualGuid);
}

VOXBoolean writeChange(DAVEPsWriter *w, DAVEReturnCode_t *reason, rtps::ChangeKind kind, const void *data,
                       DAVEWriteParams *params, const char *operation, const DAVESampleIdentity *identity)
{
    if (w == nullptr) {
        WRITER_LOG_BAD_PARAMETER("self");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const DAVEInstanceHandle *givenHandle =
            params != nullptr && params->handle != nullptr && params->handle->isValid != 0 ? params->handle : nullptr;
    if (data == nullptr && (kind == rtps::ChangeKind::Alive || givenHandle == nullptr)) {
        WRITER_LOG_BAD_PARAMETER("data");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!DAVEPsEndpoint_isEnabled(w->endpoint)) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    // The write's one clock reading: the source timestamp (on the wall clock) is derived from it,
    // and the engine writer takes it as the time of the write when the send waits for nothing.
    const SteadyClock::time_point steadyNow = SteadyClock::now();
    const VOXNtpTime timestamp = timestampOf(w, params, steadyNow);
    rtps::KeyHash keyHash{};
    if (data != nullptr && !keyHashOf(w, data, &keyHash)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "key hash of the sample");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // A write that may wait for room in its instance hands the engine no reading (it may be old).
    const bool mayWaitForRoom =
            kind == rtps::ChangeKind::Alive && data != nullptr && w->roomLimited.load(std::memory_order_relaxed);
    if (mayWaitForRoom && !waitForInstanceRoom(w, keyHash, reason)) {
        return VOX_FALSE;
    }

    HeldChange change;
    bool createdHere = false;
    // The instance the write found or made, and the writer's erasure count then (see
    // instanceErasures): found again after the send without a second lookup.
    Instance *written = nullptr;
    uint64_t erasures = 0;
    std::chrono::milliseconds blocking{0};
    change.kind = kind;
    change.timestamp = timestamp;
    change.hasKeyHash = w->keyed;
    if (data != nullptr && w->qos.channels.select != nullptr) {
        const int32_t written = params != nullptr ? params->priority : 0;
        change.channels = w->qos.channels.select(w->qos.channels.context, data, written);
        change.priority = channelPriority(w, change.channels, written);
    }
    // A cookie longer than the writer's cookie_max_length (-1: the wire's bound only) is refused.
    const int32_t cookieMax = w->qos.writerResourceLimits.cookieMaxLength;
    const DAVEReturnCode_t inlined =
            identity == nullptr && params == nullptr ? DAVE_RETCODE_OK : inlineQosOf(identity, params, &change);
    if (inlined == DAVE_RETCODE_OUT_OF_RESOURCES) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "inline QoS of the sample");
        setReason(reason, inlined);
        return VOX_FALSE;
    }
    if (inlined != DAVE_RETCODE_OK ||
        (cookieMax >= 0 && change.cookie.size() > static_cast<std::size_t>(cookieMax))) {
        WRITER_LOG_BAD_PARAMETER("cookie");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Asked only of a writer that marks its history (most do not: see marksHistory).
    const std::optional<HistoryMark> mark = w->marksHistory.load(std::memory_order_relaxed)
                                                    ? historyMarkOf(w, keyHash)
                                                    : std::nullopt;
    // A virtual writer this write added (forgotten again when the write fails).
    std::optional<rtps::Guid> newVirtualWriter;
    const auto forgetVirtualWriter = [&]() {
        if (newVirtualWriter.has_value()) {
            auto &known = w->virtualWriters;
            const auto at = std::lower_bound(known.begin(), known.end(), *newVirtualWriter);
            if (at != known.end() && *at == *newVirtualWriter) {
                known.erase(at);
            }
        }
    };
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        change.lifespan = w->writeLifespan;
        if (givenHandle != nullptr) {
            rtps::KeyHash fromHandle{};
            std::memcpy(fromHandle.data(), givenHandle->value, fromHandle.size());
            const Instance *named = residentInstance(w, fromHandle);
            if (named == nullptr) {
                // Not an instance of this writer (another writer's handle, or one reclaimed).
                WRITER_LOG_BAD_PARAMETER("handle");
                setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
                return VOX_FALSE;
            }
            if (data != nullptr && fromHandle != keyHash) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "handle of another instance than the sample's");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
            // The handle of an instance unregistered since: written again only by a writer that
            // registers instances on its own (autoregister_instances); others register it first.
            if (!named->registered && w->qos.writerResourceLimits.autoregisterInstances == 0 &&
                kind != rtps::ChangeKind::Unregistered && kind != rtps::ChangeKind::DisposedUnregistered) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "instance not registered");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
            keyHash = fromHandle;
        }
        if (w->qos.destinationOrder.kind == 1 && w->haveLastTimestamp) {
            // Under by-source-timestamp ordering a sample may not be older than the last one
            // (within the tolerance).
            const auto tolerance = osapi::toDuration(w->qos.destinationOrder.sourceTimestampTolerance)
                                           .value_or(std::chrono::nanoseconds(0));
            const auto now = osapi::toDuration(timestamp).value_or(std::chrono::nanoseconds(0));
            const auto last = osapi::toDuration(w->lastTimestamp).value_or(std::chrono::nanoseconds(0));
            if (now + tolerance < last) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "source timestamp before the last one");
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
        }
        // A write naming a virtual writer the writer does not write for yet takes one of its
        // max_virtual_writers (its own is always one of them); beyond them it fails.
        if (identity != nullptr && !isZero(identity->writerGuid)) {
            const rtps::Guid named = dave::toEngine(identity->writerGuid);
            auto &known = w->virtualWriters;
            const auto at = std::lower_bound(known.begin(), known.end(), named);
            if (!(named == ownVirtualGuid(w)) && (at == known.end() || !(*at == named))) {
                const int32_t maxVirtual = w->qos.writerResourceLimits.maxVirtualWriters;
                if (maxVirtual > 0 && known.size() + 1 >= static_cast<std::size_t>(maxVirtual)) {
                    VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "virtual writers of the writer (max_virtual_writers %d reached)\n", maxVirtual);
                    setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
                    return VOX_FALSE;
                }
                try {
                    known.insert(at, named);
                } catch (const std::bad_alloc &) {
                    setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
                    return VOX_FALSE;
                }
                newVirtualWriter = named;
            }
        }
        Instance *instance = residentInstance(w, keyHash);
        if (instance != nullptr) {
            if (instance->key == nullptr && data != nullptr) {
                instance->key = copyKey(w, data);  // one restored from the writer's file
                keepKeySample(w, keyHash, instance->key);
            }
        }
        bool created = false;
        if (kind == rtps::ChangeKind::Unregistered || kind == rtps::ChangeKind::DisposedUnregistered) {
            if (instance == nullptr || !instance->registered) {
                WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "instance not registered");
                forgetVirtualWriter();
                setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
                return VOX_FALSE;
            }
        } else if (instance == nullptr) {
            DAVEReturnCode_t why = DAVE_RETCODE_OK;
            instance = findInstance(w, keyHash, data, true, &why, mark);
            if (instance == nullptr) {
                WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "instance limit reached");
                forgetVirtualWriter();
                setReason(reason, why);
                return VOX_FALSE;
            }
            created = true;
        }
        // The payload: the sample, or its key for dispose and unregister. A dispose or unregister
        // of a writer that does not serialize the key with them goes with its key hash alone when
        // that hash is the key itself (no digest): a reader recovers the key from it.
        const void *keySource = data != nullptr ? data : instance->key;
        const bool keyOnly = kind != rtps::ChangeKind::Alive;
        const bool hashOnly = keyOnly && w->keyed && w->qos.protocol.serializeKeyWithDispose == 0 && keyHashIsKey(w);
        change.payload.swap(w->spare);
        if (hashOnly) {
            change.payload.clear();
        } else if (keySource == nullptr || !serializeSample(w, keySource, keyOnly, &change.payload)) {
            WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "serialization of the sample");
            if (created) {
                forgetInstance(w, keyHash);
            }
            forgetVirtualWriter();
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
        if (!keyOnly) {
            compressSample(w, &change.payload);
        }
        change.keyHash = keyHash;
        createdHere = created;
        written = instance;
        erasures = w->instanceErasures;
        // Read here for the send, so that it takes the writer's lock no second time (the engine
        // writer is read by the send, under the send lock: see sendTo).
        blocking = blockingOf(w);
    }

    if (kind == rtps::ChangeKind::Alive && data != nullptr && w->filters != nullptr && w->filters->tracksAny()) {
        static const rtps::InlineQos kNone{};
        change.filteredOut = w->filters->filteredOut(data, change.qos != nullptr ? *change.qos : kNone);
    }
    rtps::SequenceNumber sn = rtps::kSequenceNumberUnknown;
    void *loaned = nullptr;
    const event::Clock::time_point engineNow(steadyNow.time_since_epoch() + event::Clock::offset());
    const DAVEReturnCode_t result =
            deliver(w, std::move(change), blocking, &sn, mayWaitForRoom ? nullptr : &engineNow);
    if (result != DAVE_RETCODE_OK) {
        // A refused write leaves the history as it was: an instance it made goes again.
        if (createdHere || newVirtualWriter.has_value()) {
            std::lock_guard<std::mutex> lock(w->mutex);
            const Instance *made = createdHere ? residentInstance(w, keyHash) : nullptr;
            if (made != nullptr && made->written == 0) {
                forgetInstance(w, keyHash);
            }
            forgetVirtualWriter();
        }
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, operation);
        setReason(reason, result);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        // Set when the write only adds a sample to an instance that was alive: the cache status
        // then follows without a count over all instances.
        bool counted = false;
        Instance *resident = nullptr;
        if (written != nullptr && erasures == w->instanceErasures) {
            resident = written;
            resident->used = ++w->instanceUses;  // as a lookup marks it
        } else {
            resident = residentInstance(w, keyHash);
        }
        if (resident != nullptr) {
            Instance &instance = *resident;
            instance.lastSn = sn;
            instance.lastUpdate = timestamp;
            switch (kind) {
            case rtps::ChangeKind::Alive:
                if (!createdHere && instance.state == InstanceState::Alive && instance.registered) {
                    counted = true;  // the instance counts stay as they were
                }
                instance.state = InstanceState::Alive;
                instance.registered = true;
                ++instance.written;
                if (limitsInstanceRoom(w)) {
                    instance.unacknowledged.push_back(sn);
                }
                instance.deadlineArmed = true;
                // Without a deadline the time of the write is not needed (and not read): the
                // deadline thread counts a period set later from when it first sees the instance.
                instance.lastWrite = isNtpInfinite(w->qos.deadline) ? SteadyClock::time_point{} : SteadyClock::now();
                ++w->samplesWritten;
                break;
            case rtps::ChangeKind::Disposed:
                instance.state = InstanceState::Disposed;
                instance.notAliveSince = SteadyClock::now();
                break;
            case rtps::ChangeKind::Unregistered:
            case rtps::ChangeKind::DisposedUnregistered:
                instance.state = InstanceState::Unregistered;
                instance.registered = false;
                instance.deadlineArmed = false;
                instance.notAliveSince = SteadyClock::now();
                break;
            }
        }
        w->haveLastTimestamp = true;
        w->lastTimestamp = timestamp;
        w->reliableQueue.counter3 = w->samplesWritten;
        if (!counted) {
            refreshCache(w);
        }
        if (params != nullptr) {
            if (identity != nullptr) {
                params->identity = *identity;
            } else {
                // The identity the engine gave the change: the writer's virtual one when it has one.
                const DAVEGuid &virtualGuid = w->qos.protocol.virtualGuid;
                const bool standsForAnother = (virtualGuid.value[0] | virtualGuid.value[1] | virtualGuid.value[2] |
                                               virtualGuid.value[3]) != 0;
                const rtps::SequenceNumber first = firstVirtualSn(w->qos.protocol);
                params->identity.writerGuid = standsForAnother ? virtualGuid : w->endpoint->guid;
                params->identity.sequenceNumber = dave::toDave(first > 0 ? first + (sn - 1) : sn);
            }
        }
        if (data != nullptr) {
            loaned = takeLoan(w, data);
        }
        // A change sent at once leaves its buffer here (one held back or queued took it along);
        // a large one is let go rather than kept for the writer's life.
        if (change.payload.capacity() <= kSpareMax) {
            w->spare.swap(change.payload);
        }
    }
    if (loaned != nullptr) {
        // A written loaned sample returns to the writer, serialized and no longer read.
        std::lock_guard<std::mutex> lock(w->mutex);
        poolLoan(w, loaned);
    }
    return VOX_TRUE;
}

}  // namespace vox::dave::writer

extern "C" {

/* ---- Writing ----------------------------------------------------------------------------------- */

namespace {

/* A write hands what it sends to readers of this process over on the writing thread, once it
 * has let go of every lock (the readers' listeners run here, as they would on a receive thread),
 * unless the thread holds an exclusive area (a listener's, say): a reader's listener may need an
 * area below it, so those samples take the transport and a receive thread. The API's write
 * passes no worker (it needs none): the thread's worker is then looked up, without making one
 * (a thread without a worker holds no area). While no writer of the process has a reader in
 * it, nothing is handed over: neither the scope nor the worker is looked for (a reader matched
 * during the write gets its change through the transport, as from a thread holding an area). */
class LocalHandOver {
public:
    LocalHandOver(const DAVEPsWriter *w, ZIZOWorker *worker)
    {
        if (w != nullptr && rtps::local::destinationsInProcess() && holdsNoArea(w, worker)) {
            scope_.emplace();
        }
    }

private:
    static bool holdsNoArea(const DAVEPsWriter *w, ZIZOWorker *worker)
    {
        if (worker == nullptr) {
            ZIZOWorkerFactory *factory = DAVEParticipant_getWorkerFactory(w->participant);
            if (factory == nullptr) {
                factory = ZIZOWorkerGlobals_getWorkerFactory();
            }
            worker = factory != nullptr ? ZIZOWorkerFactory_getWorkerPerThread(factory) : nullptr;
        }
        return worker == nullptr || ZIZOWorker_getHighestHeldLevel(worker) == ZIZO_EXCLUSIVE_AREA_LEVEL_NONE;
    }

    std::optional<rtps::LocalDeliveryScope> scope_;
};

}  // namespace

VOXBoolean DAVEPsWriter_writeInternal(DAVEPsWriter *self, void * /*unused*/, DAVEReturnCode_t *reason,
                                      int32_t /*session*/, const DAVEGuid * /*destination*/,
                                      const DAVESampleIdentity *identity, const void *data,
                                      DAVEWriteParams *params, ZIZOWorker *worker)
{
    const LocalHandOver handOver(self, worker);
    return writeChange(self, reason, rtps::ChangeKind::Alive, data, params, "write", identity);
}

VOXBoolean DAVEPsWriter_disposeInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                        const DAVEGuid * /*destination*/, const DAVESampleIdentity *identity,
                                        const void *data, DAVEWriteParams *params, ZIZOWorker *worker)
{
    const LocalHandOver handOver(self, worker);
    return writeChange(self, reason, rtps::ChangeKind::Disposed, data, params, "dispose", identity);
}

VOXBoolean DAVEPsWriter_unregisterInstanceInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                   const DAVEGuid * /*destination*/, const void *data,
                                                   const DAVESampleIdentity *identity, DAVEWriteParams *params,
                                                   ZIZOWorker *worker)
{
    const LocalHandOver handOver(self, worker);
    rtps::ChangeKind kind = rtps::ChangeKind::Unregistered;
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->qos.writerDataLifecycle.autodisposeUnregisteredInstances != 0) {
            kind = rtps::ChangeKind::DisposedUnregistered;
        }
    }
    return writeChange(self, reason, kind, data, params, "unregister", identity);
}

VOXBoolean DAVEPsWriter_writeBatchInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason, int32_t changeKind,
                                           int32_t session, const DAVEGuid *destination,
                                           const DAVESampleIdentity *identity, const void *data, void * /*batchState*/,
                                           DAVEWriteParams *params, ZIZOWorker *worker)
{
    switch (changeKind) {
    case DAVE_CHANGE_KIND_WRITE:
        return DAVEPsWriter_writeInternal(self, nullptr, reason, session, destination, identity, data, params, worker);
    case DAVE_CHANGE_KIND_DISPOSE:
        return DAVEPsWriter_disposeInternal(self, reason, destination, identity, data, params, worker);
    case DAVE_CHANGE_KIND_UNREGISTER:
        return DAVEPsWriter_unregisterInstanceInternal(self, reason, destination, data, identity, params, worker);
    default:
        WRITER_LOG_BAD_PARAMETER("changeKind");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
}

VOXBoolean DAVEPsWriter_isBatching(const DAVEPsWriter *self)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    return self->batching.load(std::memory_order_relaxed) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEPsWriter_flushBatchInternal(DAVEPsWriter *self, DAVEReturnCode_t *reason, VOXBoolean /*flush*/,
                                           ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    std::shared_ptr<rtps::Writer> engine;
    std::chrono::milliseconds blocking{0};
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        engine = self->engine;
        blocking = toMilliseconds(self->qos.reliability.maxBlockingTime, std::chrono::seconds(10));
    }
    if (engine == nullptr) {
        // Nothing was written before the writer was enabled: nothing waits.
        setReason(reason, DAVE_RETCODE_OK);
        return VOX_TRUE;
    }
    // An asynchronous writer's writes join the batch when the flow controller runs them: those
    // queued now belong to this flush (waited for up to max_blocking_time).
    if (self->async != nullptr && !waitAsync(self, blocking)) {
        engine->flushBatch();
        setReason(reason, DAVE_RETCODE_TIMEOUT);
        return VOX_FALSE;
    }
    engine->flushBatch();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_registerInstance(DAVEPsWriter *self, DAVEInstanceHandle *handle, const void *data,
                                         const VOXNtpTime * /*sourceTimestamp*/, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || handle == nullptr || data == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : handle == nullptr ? "handle" : "data");
        return VOX_FALSE;
    }
    rtps::KeyHash keyHash{};
    if (!keyHashOf(self, data, &keyHash)) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "key hash of the sample");
        return VOX_FALSE;
    }
    const std::optional<HistoryMark> mark = historyMarkOf(self, keyHash);
    std::lock_guard<std::mutex> lock(self->mutex);
    DAVEReturnCode_t why = DAVE_RETCODE_OK;
    Instance *instance = findInstance(self, keyHash, data, true, &why, mark);
    if (instance == nullptr) {
        WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "instance limit reached");
        return VOX_FALSE;
    }
    if (!instance->registered) {
        instance->registered = true;
        instance->state = InstanceState::Alive;
    }
    refreshCache(self);
    *handle = instance->handle;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_lookupInstance(DAVEPsWriter *self, const void *keyHolder, DAVEInstanceHandle *handle,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || keyHolder == nullptr || handle == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : keyHolder == nullptr ? "keyHolder" : "handle");
        return VOX_FALSE;
    }
    rtps::KeyHash keyHash{};
    if (!keyHashOf(self, keyHolder, &keyHash)) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    purgeLifecycle(self);
    const Instance *found = residentInstance(self, keyHash);
    if (found == nullptr || !found->registered) {
        return VOX_FALSE;
    }
    *handle = found->handle;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getKey(DAVEPsWriter *self, DAVEReturnCode_t *reason, void *keyHolder,
                               const DAVEInstanceHandle *handle, ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (keyHolder == nullptr || handle == nullptr || handle->isValid == 0) {
        WRITER_LOG_BAD_PARAMETER(keyHolder == nullptr ? "keyHolder" : "handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    rtps::KeyHash keyHash{};
    std::memcpy(keyHash.data(), handle->value, keyHash.size());
    std::lock_guard<std::mutex> lock(self->mutex);
    const Instance *found = residentInstance(self, keyHash);
    if (found == nullptr || found->key == nullptr) {
        WRITER_LOG_BAD_PARAMETER("handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (self->plugin->copySample == nullptr ||
        !self->plugin->copySample(self->endpointData, keyHolder, found->key)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getLoan(DAVEPsWriter *self, DAVEReturnCode_t *reason, void **sample, ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (sample == nullptr) {
        WRITER_LOG_BAD_PARAMETER("sample");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const DAVEGrowthProperty &allocation = self->qos.writerResourceLimits.loanedSampleAllocation;
    // Samples made in all may not pass the maximum (-1: no limit).
    const auto room = [&] {
        const int64_t made = static_cast<int64_t>(self->loans.size() + self->loanPool.size());
        return allocation.maximal < 0 ? INT64_MAX : allocation.maximal - made;
    };
    // A pooled sample is lent first (mutex held).
    const auto lendPooled = [&]() -> bool {
        if (self->loanPool.empty()) {
            return false;
        }
        void *pooled = self->loanPool.back();
        self->loans.insert(pooled);  // may throw: the sample stays pooled
        self->loanPool.pop_back();
        *sample = pooled;
        return true;
    };
    int64_t toMake = 0;
    try {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (lendPooled()) {
            return VOX_TRUE;
        }
        const int64_t made = static_cast<int64_t>(self->loans.size());
        toMake = made == 0 ? allocation.initial : allocation.increment > 0 ? allocation.increment : made;
        toMake = std::min(std::max<int64_t>(toMake, 1), room());
        if (toMake <= 0) {
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return VOX_FALSE;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Made without the lock (the type's plug-in allocates); a sample no room is left for by then
    // (another thread's loans) is freed again.
    std::vector<void *> fresh;
    try {
        fresh.reserve(static_cast<std::size_t>(toMake));
        for (int64_t i = 0; i < toMake && self->plugin->createSample != nullptr; ++i) {
            void *made = self->plugin->createSample(self->endpointData);
            if (made == nullptr) {
                break;
            }
            fresh.push_back(made);
        }
    } catch (const std::bad_alloc &) {
    }
    bool lent = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        while (!fresh.empty() && room() > 0) {
            try {
                self->loanPool.push_back(fresh.back());
            } catch (const std::bad_alloc &) {
                break;
            }
            fresh.pop_back();
        }
        try {
            lent = lendPooled();
        } catch (const std::bad_alloc &) {
        }
    }
    for (void *unused : fresh) {
        freeKey(self, unused);
    }
    if (!lent) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_discardLoan(DAVEPsWriter *self, DAVEReturnCode_t *reason, void *sample,
                                    ZIZOWorker * /*worker*/)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (sample == nullptr || !isLoaned(self, sample)) {
            setReason(reason, DAVE_RETCODE_BUFFER_TOO_SMALL);
            return VOX_FALSE;
        }
    }
    returnLoan(self, sample);
    return VOX_TRUE;
}

}  // extern "C"
