/* Communication statuses of readers: their dispatch, accessors, the cache status and the
 * protocol counters. */
#include "dave/reader/dave_reader_private.h"

namespace {

/* A communication status about to go to a listener. */
struct StatusTake {
    // The reader whose status is copied. `takeReaderStatus` locks this reader's mutex, so whoever
    // passes the take on must not hold it.
    DAVEPsReader *reader;
    // Listener event that selects the status record to copy. It also fixes the type `eventData`
    // must point to, because the copy casts by this value alone.
    int32_t event;
};

/* Copies the status as it is now into `eventData` and resets its changes (a listener call
 * consumes them, as a read that clears does). */
void takeReaderStatus(void *param, void *eventData)
{
    // Holds the mutex over both the copy and the reset. If a change were counted between the two
    // steps, the reset would wipe it without any listener having seen it.
    const auto *take = static_cast<const StatusTake *>(param);
    DAVEPsReader *reader = take->reader;
    std::lock_guard<std::mutex> lock(reader->mutex);
    switch (take->event) {
    // Each case copies first and resets afterwards, so the listener still sees the changes. Only
    // the change fields go back to zero, while totals and the other fields stay. With a total of 7
    // and a change of 2, the listener gets 7 and 2, and the reader keeps 7 and 0.
    case DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED:
        *static_cast<DAVERequestedDeadlineMissedStatus *>(eventData) = reader->deadlineStatus;
        reader->deadlineStatus.totalCountChange = 0;
        break;
    case DAVE_PS_LISTENER_SAMPLE_REJECTED:
        *static_cast<DAVESampleRejectedStatus *>(eventData) = reader->rejectedStatus;
        reader->rejectedStatus.totalCountChange = 0;
        break;
    case DAVE_PS_LISTENER_SAMPLE_LOST:
        *static_cast<DAVESampleLostStatus *>(eventData) = reader->lostStatus;
        reader->lostStatus.totalCountChange = 0;
        break;
    // This status has two change fields, one for writers alive and one for those not alive. Both
    // must be reset, or the next call would report an old change again.
    case DAVE_PS_LISTENER_LIVELINESS_CHANGED:
        *static_cast<DAVEReaderLivelinessChangedStatus *>(eventData) = reader->livelinessStatus;
        reader->livelinessStatus.aliveCountChange = 0;
        reader->livelinessStatus.notAliveCountChange = 0;
        break;
    case DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS:
        *static_cast<DAVERequestedIncompatibleQosStatus *>(eventData) = reader->incompatibleStatus;
        reader->incompatibleStatus.totalCountChange = 0;
        break;
    // Total and current count each have their own change, and both are consumed by the same call.
    case DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED:
        *static_cast<DAVESubscriptionMatchedStatus *>(eventData) = reader->matchedStatus;
        reader->matchedStatus.totalCountChange = 0;
        reader->matchedStatus.currentCountChange = 0;
        break;
    // An event without a record here leaves `eventData` as the caller filled it.
    default:
        break;
    }
}

}  // namespace

// Adds `count` lost samples to the kept status and returns a snapshot to hand to `dispatch`. It
// takes no lock itself, while the other code here touches `lostStatus` under the reader's mutex,
// so the caller has to hold that mutex and release it before dispatching. With total 3 and change
// 1, a count of 2 leaves total 5 and change 3.
PendingStatus DAVEPsReader::countLost(int32_t count, int32_t reason)
{
    lostStatus.totalCount += count;
    lostStatus.totalCountChange += count;
    // Only the latest reason is kept, so losses with different reasons between two reads show the
    // last one.
    lostStatus.lastReason = reason;
    PendingStatus status{};
    status.event = DAVE_PS_LISTENER_SAMPLE_LOST;
    status.bit = DAVE_STATUS_SAMPLE_LOST;
    // Copied after the counts are updated, so the snapshot includes this loss. The change is not
    // reset here: that happens when a listener takes the status or a read clears it.
    status.data.lost = lostStatus;
    return status;
}

/* Raises the pending statuses and data available (data on readers first: when the group's or
 * the service's table takes it, data available is only recorded). No lock held. A listener
 * given a status gets it as it is at the call, with the changes since the last call or read. */
void DAVEPsReader::dispatch(const PendingStatus *pending, std::size_t count, bool dataAvailable, ZIZOWorker *worker)
{
    // Statuses go out in array order, and before data available.
    for (std::size_t i = 0; i < count; ++i) {
        // A local copy, because its `data` is handed over as a writable buffer that
        // `takeReaderStatus` may overwrite with the newer status. The caller's array stays as it
        // was.
        PendingStatus status = pending[i];
        // Lives on the stack for one iteration, so its address is good only until the dispatch
        // call returns. It must not be kept for a later call.
        StatusTake take{this, status.event};
        // The callback locks the reader's mutex, which is a non-recursive `std::mutex`. Calling
        // this with that mutex held would deadlock as soon as the status is taken.
        DAVEPsService_dispatchStatusTaken(service, endpoint, status.event, status.bit, &status.data,
                                          takeReaderStatus, &take, worker);
    }
    if (dataAvailable) {
        // Offered for the group, with no endpoint. The result decides whether the reader's own
        // data available event is dispatched or only recorded, so one arrival does not lead to
        // both calls.
        if (DAVEPsService_dispatchStatus(service, group, nullptr, DAVE_PS_LISTENER_DATA_ON_READERS,
                                         DAVE_STATUS_DATA_ON_READERS, nullptr, worker)) {
            // The bit is raised before the refresh, since the status condition is evaluated again
            // from the changes. In the other order, a waiter could miss this data.
            endpoint->statusChanges.raise(DAVE_STATUS_DATA_AVAILABLE);
            DAVEPsEndpoint_refreshStatusCondition(endpoint, worker);
        } else {
            // Reached only when data on readers was not taken. There is no record to pass, hence
            // the null data.
            DAVEPsService_dispatchStatus(service, group, endpoint, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                         DAVE_STATUS_DATA_AVAILABLE, nullptr, worker);
        }
    }
}

extern "C" {

/* ---- Statuses ---------------------------------------------------------------------------------------- */

#define DAVE_READER_STATUS_ACCESSORS(getName, setName, Record, member, bit, clearChanges)                       \
    VOXBoolean getName(DAVEPsReader *self, Record *status, VOXBoolean clear, ZIZOWorker * /*worker*/)            \
    {                                                                                                            \
        if (self == nullptr || status == nullptr) {                                                              \
            DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");                               \
            return VOX_FALSE;                                                                                    \
        }                                                                                                        \
        std::lock_guard<std::mutex> lock(self->mutex);                                                           \
        *status = self->member;                                                                                  \
        if (clear) {                                                                                             \
            Record &kept = self->member;                                                                         \
            clearChanges;                                                                                        \
            self->endpoint->statusChanges.fetch_and(~(bit));                                                     \
        }                                                                                                        \
        return VOX_TRUE;                                                                                         \
    }                                                                                                            \
    VOXBoolean setName(DAVEPsReader *self, DAVEReturnCode_t *reason, const Record *status, ZIZOWorker * /*w*/)  \
    {                                                                                                            \
        if (self == nullptr || status == nullptr) {                                                              \
            DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");                               \
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);                                                       \
            return VOX_FALSE;                                                                                    \
        }                                                                                                        \
        std::lock_guard<std::mutex> lock(self->mutex);                                                           \
        self->member = *status;                                                                                  \
        setReason(reason, DAVE_RETCODE_OK);                                                                      \
        return VOX_TRUE;                                                                                         \
    }

// Each use makes a getter and a setter for one status. The getter copies the status before
// clearing, so the caller still receives the changes being cleared. `clearChanges` is an
// expression on `kept`, the reader's own record, and two resets are joined by a comma inside
// parentheses so that they remain one macro argument. Clearing removes just this status's bit from
// `statusChanges` and leaves the others raised. The setter replaces the whole record, changes
// included, without raising a bit or calling a listener.
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getRequestedDeadlineMissedStatus,
                             DAVEPsReader_setRequestedDeadlineMissedStatus, DAVERequestedDeadlineMissedStatus,
                             deadlineStatus, DAVE_STATUS_REQUESTED_DEADLINE_MISSED, kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getSampleRejectedStatus, DAVEPsReader_setSampleRejectedStatus,
                             DAVESampleRejectedStatus, rejectedStatus, DAVE_STATUS_SAMPLE_REJECTED,
                             kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getSampleLostStatus, DAVEPsReader_setSampleLostStatus, DAVESampleLostStatus,
                             lostStatus, DAVE_STATUS_SAMPLE_LOST, kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getLivelinessChangedStatus, DAVEPsReader_setLivelinessChangedStatus,
                             DAVEReaderLivelinessChangedStatus, livelinessStatus, DAVE_STATUS_LIVELINESS_CHANGED,
                             (kept.aliveCountChange = 0, kept.notAliveCountChange = 0))
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getRequestedIncompatibleQosStatus,
                             DAVEPsReader_setRequestedIncompatibleQosStatus, DAVERequestedIncompatibleQosStatus,
                             incompatibleStatus, DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS, kept.totalCountChange = 0)
DAVE_READER_STATUS_ACCESSORS(DAVEPsReader_getSubscriptionMatchStatus, DAVEPsReader_setSubscriptionMatchStatus,
                             DAVESubscriptionMatchedStatus, matchedStatus, DAVE_STATUS_SUBSCRIPTION_MATCHED,
                             (kept.totalCountChange = 0, kept.currentCountChange = 0))

uint32_t DAVEPsReader_getSecurityAttributesMask(const DAVEPsReader *self)
{
    // A null reader gives 0, which a caller cannot tell from a reader whose mask is 0.
    if (self == nullptr) {
        return 0;
    }
    // The cast is needed because locking modifies the mutex, while the reader is passed as const.
    // Nothing else in the reader is changed.
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsReader *>(self)->mutex);
    return self->qos.security.mask;
}

// Returns null both for a null reader and while no plugin is attached. `endpointData` is not
// looked at until `attached` is set.
void *DAVEPsReader_getEndpointData(DAVEPsReader *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr && self->plugin.attached ? self->plugin.endpointData : nullptr;
}

// A null reader is the only failure reported. The helper's work yields no result that is checked
// here, so any other call ends with OK.
VOXBoolean DAVEPsReader_destroyAllTopicQueries(DAVEPsReader *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    dave::destroyReaderTopicQueries(self, worker);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Copies `count` samples into one contiguous buffer and redirects each `data` entry to its copy.
// The caller must provide at least `count * sampleSize` bytes. A count of 0 succeeds without
// touching anything.
VOXBoolean DAVEPsReader_copyToSampleArray(DAVEPsReader *self, DAVEReturnCode_t *reason, void *buffer, void **data,
                                          int32_t sampleSize, int32_t count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || buffer == nullptr || data == nullptr || sampleSize <= 0 || count < 0 ||
        self->qos.typeSupport.copy == nullptr || self->qos.typeSupport.createSample == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "buffer, data, size or type support");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const DAVEPsReaderTypeSupport &ts = self->qos.typeSupport;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (int32_t i = 0; i < count; ++i) {
        // Element `i` starts `i * sampleSize` bytes in, so with a size of 24 the third sample
        // lands at offset 48. Both factors are widened first, because a product such as 50000 *
        // 50000 does not fit in `int32_t`.
        void *copy = bytes + static_cast<std::size_t>(i) * static_cast<std::size_t>(sampleSize);
        // Stops at the first null entry or failed copy. Entries before it already point into the
        // buffer, while this one and those after it still point at their sources, so after a
        // failure the array is mixed.
        if (data[i] == nullptr || !ts.copy(ts.data, copy, data[i])) {
            setReason(reason, DAVE_RETCODE_ERROR);
            return VOX_FALSE;
        }
        // Replaced only after the copy succeeded, since the entry is also the source address.
        data[i] = copy;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Builds a snapshot of what the reader holds, combining values kept as counters with others worked
// out by walking the instances and loans. The cost therefore grows with the number of instances
// and outstanding loans.
VOXBoolean DAVEPsReader_getDataReaderCacheStatus(DAVEPsReader *self, DAVEReaderCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    // The loops below add to the fields with `+=`, so they must start at zero whatever the caller
    // passed in.
    std::memset(status, 0, sizeof(*status));
    std::lock_guard<std::mutex> lock(self->mutex);
    status->sampleCount = self->sampleCount;
    status->sampleCountPeak = self->sampleCountPeak;
    status->instanceCount = static_cast<int64_t>(self->instances.size());
    // Splits the instances by state. Each one adds to at most one of the three counts, so their
    // sum does not exceed `instanceCount`.
    for (const auto &[key, instance] : self->instances) {
        status->aliveInstanceCount += instance->instanceState == DAVE_ALIVE_INSTANCE_STATE ? 1 : 0;
        status->disposedInstanceCount += instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? 1 : 0;
        status->noWritersInstanceCount += instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE ? 1 : 0;
    }
    // Counts samples, not loans: two loans with 3 and 5 entries give 8.
    for (const Loan *loan : self->loans) {
        status->loanedSampleCount += static_cast<int64_t>(loan->entries.size());
    }
    // These counters are atomics. Relaxed loads give a valid value for each one but promise no
    // ordering between them, which is enough for statistics.
    status->contentFilterDroppedSampleCount = self->contentFiltered.load(std::memory_order_relaxed);
    status->timeBasedFilterDroppedSampleCount = self->timeFiltered.load(std::memory_order_relaxed);
    // Detached instances are kept in their own container, so they are not included in
    // `instanceCount` or in the split by state.
    status->detachedInstanceCount = static_cast<int64_t>(self->detached.size());
    status->compressedSampleCount = self->compressedSamples.load(std::memory_order_relaxed);
    // Runs after the zeroing and under the same lock, so what the cache writes survives and
    // belongs to the same snapshot.
    self->cache.fill(status);
    return VOX_TRUE;
}

}  // extern "C"

/* ---- Protocol counters -------------------------------------------------------------------------------- */

namespace {

/* The counters that have a change, and those that have none, of both protocol records. */
#define DAVE_READER_PROTOCOL_CHANGED(X)                                                                        \
    X(receivedSampleCount) X(receivedSampleBytes) X(duplicateSampleCount) X(duplicateSampleBytes)              \
    X(receivedHeartbeatCount) X(receivedHeartbeatBytes) X(sentAckCount) X(sentAckBytes) X(sentNackCount)       \
    X(sentNackBytes) X(receivedGapCount) X(receivedGapBytes) X(rejectedSampleCount)
// Both lists are expanded with a macro that handles one field name. A new counter has to be added
// to one of them and assigned in `countersFromEngine`. If it is left out of the lists, the reports
// keep it at zero, because they start from a zeroed record. A name in the first list also needs a
// matching field ending in `Change` in both records.
#define DAVE_READER_PROTOCOL_PLAIN(X)                                                                          \
    X(outOfRangeRejectedSampleCount) X(receivedFragmentCount) X(droppedFragmentCount) X(reassembledSampleCount) \
    X(sentNackFragmentCount) X(sentNackFragmentBytes)

// Translates the engine's statistics into the field names shared by both protocol records, which
// is why it is a template. It fills totals only: the change fields come from `reportCounters`,
// which knows the base.
template <typename Record>
void countersFromEngine(Record *r, const rtps::ReaderStatistics &s)
{
    // The engine counts in unsigned 64 bits and the records in signed ones. Capping at `INT64_MAX`
    // keeps a huge count from turning negative.
    const auto v = [](uint64_t value) { return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)); };
    r->receivedSampleCount = v(s.samplesReceived);
    r->receivedSampleBytes = v(s.sampleBytesReceived);
    r->duplicateSampleCount = v(s.duplicatesReceived);
    r->duplicateSampleBytes = v(s.duplicateBytesReceived);
    r->receivedHeartbeatCount = v(s.heartbeatsReceived);
    r->receivedHeartbeatBytes = v(s.heartbeatBytesReceived);
    r->sentAckCount = v(s.acksSent);
    r->sentAckBytes = v(s.ackBytesSent);
    r->sentNackCount = v(s.nacksSent);
    r->sentNackBytes = v(s.nackBytesSent);
    r->receivedGapCount = v(s.gapsReceived);
    r->receivedGapBytes = v(s.gapBytesReceived);
    r->rejectedSampleCount = v(s.samplesRejected);
    r->outOfRangeRejectedSampleCount = v(s.outOfRangeRejected);
    r->receivedFragmentCount = v(s.fragmentsReceived);
    r->droppedFragmentCount = v(s.fragmentsDropped);
    r->reassembledSampleCount = v(s.samplesReassembled);
    r->sentNackFragmentCount = v(s.nackFragsSent);
    r->sentNackFragmentBytes = v(s.nackFragBytesSent);
}

/* The engine's counters (`engine`) moved by the offsets, with their changes since `base`. */
template <typename Record>
void reportCounters(Record *out, const Record &engine, const Record &offset, const Record &base)
{
// The base holds reported totals, with the offset already in them, so the change is taken from
// `out->name` and not from the engine's count. With engine 12, offset 0 and base 10, the report
// reads 12 with a change of 2.
#define DAVE_REPORT_CHANGED(name)                                                                              \
    out->name = engine.name + offset.name;                                                                     \
    out->name##Change = out->name - base.name;
// These fields have no change, so the base plays no part for them.
#define DAVE_REPORT_PLAIN(name) out->name = engine.name + offset.name;
    // Expands to assignments for every listed field. Fields outside the lists are left alone, and
    // callers fill those separately.
    DAVE_READER_PROTOCOL_CHANGED(DAVE_REPORT_CHANGED)
    DAVE_READER_PROTOCOL_PLAIN(DAVE_REPORT_PLAIN)
#undef DAVE_REPORT_CHANGED
#undef DAVE_REPORT_PLAIN
}

/* Offsets that make the engine's counters read as `wanted`, and the base that makes their changes
 * read as wanted's changes. */
template <typename Record>
void settleCounters(Record *offset, Record *base, const Record &engine, const Record &wanted)
{
// The inverse of `reportCounters`. With the engine at 40, a wanted total of 5 and a change of 2,
// the offset becomes -35 and the base 3. Reading at once gives 40 - 35 = 5 and 5 - 3 = 2. After
// one more sample it gives 6 and 3.
#define DAVE_SET_CHANGED(name)                                                                                 \
    offset->name = wanted.name - engine.name;                                                                  \
    base->name = wanted.name - wanted.name##Change;
// Without a change to reproduce, only the offset is needed, and the base field is left as it was.
#define DAVE_SET_PLAIN(name) offset->name = wanted.name - engine.name;
    DAVE_READER_PROTOCOL_CHANGED(DAVE_SET_CHANGED)
    DAVE_READER_PROTOCOL_PLAIN(DAVE_SET_PLAIN)
#undef DAVE_SET_CHANGED
#undef DAVE_SET_PLAIN
}

/* The filtered-sample counters the reader keeps itself, beside the engine's (reader-wide record
 * only), moved by the setter's offsets, with their changes since `base`. */
void reportFiltered(DAVEReaderProtocolStatus *out, const DAVEPsReader *self, const DAVEReaderProtocolStatus &offset,
                    const DAVEReaderProtocolStatus &base)
{
    // Samples dropped by the content filter and by the time filter are reported as one sum. With 6
    // and 1 dropped and an offset of 3, the count reads 10.
    out->filteredSampleCount = self->contentFiltered.load(std::memory_order_relaxed) +
                               self->timeFiltered.load(std::memory_order_relaxed) + offset.filteredSampleCount;
    out->filteredSampleCountChange = out->filteredSampleCount - base.filteredSampleCount;
    // Bytes come from a single counter, so nothing is summed here before the offset is applied.
    out->filteredSampleBytes = self->filteredBytes.load(std::memory_order_relaxed) + offset.filteredSampleBytes;
    out->filteredSampleBytesChange = out->filteredSampleBytes - base.filteredSampleBytes;
}

// The inverse of `reportFiltered`: it picks the offset and base so that the next report returns
// the wanted values. The filter counters themselves are not altered, because the cache status
// reports them too.
void settleFiltered(DAVEReaderProtocolStatus *offset, DAVEReaderProtocolStatus *base, const DAVEPsReader *self,
                    const DAVEReaderProtocolStatus &wanted)
{
    // Both filter counts are subtracted because the report adds both. For a wanted count of 10
    // with a change of 4, and 6 and 1 samples dropped, the offset is 3 and the base 6. One more
    // dropped sample then reads as 11 with a change of 5.
    offset->filteredSampleCount = wanted.filteredSampleCount - self->contentFiltered.load(std::memory_order_relaxed) -
                                  self->timeFiltered.load(std::memory_order_relaxed);
    base->filteredSampleCount = wanted.filteredSampleCount - wanted.filteredSampleCountChange;
    offset->filteredSampleBytes = wanted.filteredSampleBytes - self->filteredBytes.load(std::memory_order_relaxed);
    base->filteredSampleBytes = wanted.filteredSampleBytes - wanted.filteredSampleBytesChange;
}

// Reader-wide counters from the engine, or all zeros when the reader has no engine reader, so
// callers need no separate path for that case.
rtps::ReaderStatistics engineStatistics(DAVEPsReader *self)
{
    // The locked pointer keeps the engine reader alive during the call, even if its owner lets go
    // of it meanwhile.
    if (auto engine = self->engineReader.lock()) {
        return engine->statistics();
    }
    return rtps::ReaderStatistics{};
}

/* The engine's counters of one matched writer; zero for a reader fed from inside the process or
 * not enabled. */
rtps::ReaderStatistics engineWriterStatistics(DAVEPsReader *self, const rtps::Guid &writer)
{
    rtps::ReaderStatistics stats;
    auto engine = self->engineReader.lock();
    // When the engine does not know the writer, a fresh zeroed record is returned instead of
    // `stats`, so nothing the failed call may have written gets through.
    if (engine == nullptr || !engine->writerStatistics(writer, &stats)) {
        return rtps::ReaderStatistics{};
    }
    return stats;
}

}  // namespace

extern "C" {

// Reports the engine's counters and the reader's own filter counters as one record. The engine's
// counters are never reset: setting and clearing work purely through the offset and base kept in
// the reader.
VOXBoolean DAVEPsReader_getDataReaderProtocolStatus(DAVEPsReader *self, DAVEReaderProtocolStatus *status,
                                                    VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    // Held from reading the counters until the base is stored. Otherwise two clearing calls at
    // once could both report the same change. This is a separate mutex from the one guarding the
    // communication statuses.
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    DAVEReaderProtocolStatus engine{};
    countersFromEngine(&engine, engineStatistics(self));
    DAVEReaderProtocolStatus now{};
    reportCounters(&now, engine, self->protocolOffset, self->protocolBase);
    reportFiltered(&now, self, self->protocolOffset, self->protocolBase);
    *status = now;
    if (clear) {
        // Makes the totals just reported the new starting point for changes, while the totals go
        // on growing. After a clear at 10, a read at 12 shows 12 with a change of 2.
        self->protocolBase = now;
    }
    return VOX_TRUE;
}

// Makes later reads continue from the given totals and changes. A zeroed record therefore acts as
// a full reset, something a clearing read does not do, since it keeps the totals.
VOXBoolean DAVEPsReader_setDataReaderProtocolStatus(DAVEPsReader *self, const DAVEReaderProtocolStatus *status,
                                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    DAVEReaderProtocolStatus engine{};
    // The offsets are differences from the engine's present counts, so these are read afresh under
    // the same lock that protects the offsets.
    countersFromEngine(&engine, engineStatistics(self));
    settleCounters(&self->protocolOffset, &self->protocolBase, engine, *status);
    settleFiltered(&self->protocolOffset, &self->protocolBase, self, *status);
    return VOX_TRUE;
}

// The same report for a single matched writer, with an offset and a base of its own. Clearing here
// does not affect the reader-wide changes, nor those of another writer.
VOXBoolean DAVEPsReader_getMatchedPublicationDataReaderProtocolStatus(
        DAVEPsReader *self, DAVEReaderMatchedPublicationProtocolStatus *status, const DAVEGuid *publication,
        VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr || publication == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : status == nullptr ? "status" : "publication");
        return VOX_FALSE;
    }
    // An unmatched writer is refused without logging, unlike a null argument. The check also keeps
    // the maps from gaining entries for writers that were not matched at the time of the call.
    if (!DAVEPsReader_isMatchedWriter(self, publication)) {
        return VOX_FALSE;
    }
    // The maps and the engine both use the engine's form of the GUID, so it is converted once and
    // used for all the lookups.
    const rtps::Guid writer = dave::toEngine(*publication);
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    const rtps::ReaderStatistics stats = engineWriterStatistics(self, writer);
    DAVEReaderMatchedPublicationProtocolStatus engine{};
    countersFromEngine(&engine, stats);
    DAVEReaderMatchedPublicationProtocolStatus now{};
    // Looked up with `find` so that a plain read adds no map entry. A writer that was never set or
    // cleared gets zeroed records, and its change then equals its total.
    const auto offset = self->matchedProtocolOffset.find(writer);
    const auto base = self->matchedProtocolBase.find(writer);
    reportCounters(&now, engine,
                   offset != self->matchedProtocolOffset.end() ? offset->second
                                                                : DAVEReaderMatchedPublicationProtocolStatus{},
                   base != self->matchedProtocolBase.end() ? base->second : DAVEReaderMatchedPublicationProtocolStatus{});
    // Positions and the uncommitted count are taken from the engine as they stand. No offset moves
    // them, and clearing has no effect on what the next read shows.
    now.firstAvailableSampleSequenceNumber = vox::dave::toDaveStatus(stats.firstAvailable);
    now.lastAvailableSampleSequenceNumber = vox::dave::toDaveStatus(stats.lastAvailable);
    now.lastCommittedSampleSequenceNumber = vox::dave::toDaveStatus(stats.lastCommitted);
    // The engine's count is unsigned, so a value above `INT32_MAX` is capped instead of becoming
    // negative.
    now.uncommittedSampleCount = static_cast<int32_t>(std::min<uint32_t>(stats.uncommitted, INT32_MAX));
    *status = now;
    if (clear) {
        // Creates the writer's entry on the first clear and overwrites it afterwards. The offset
        // map is left alone, as the reported totals must not move.
        self->matchedProtocolBase[writer] = now;
    }
    return VOX_TRUE;
}

// Sets the counters of one matched writer without touching the engine's. Both map entries are
// created if needed, and a later set replaces the earlier offsets instead of adding to them.
VOXBoolean DAVEPsReader_setMatchedPublicationDataReaderProtocolStatus(
        DAVEPsReader *self, const DAVEReaderMatchedPublicationProtocolStatus *status, const DAVEGuid *publication,
        ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr || publication == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : status == nullptr ? "status" : "publication");
        return VOX_FALSE;
    }
    if (!DAVEPsReader_isMatchedWriter(self, publication)) {
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*publication);
    std::lock_guard<std::mutex> lock(self->protocolMutex);
    // If the engine has nothing on this writer, the statistics are zero and the offsets simply
    // equal the wanted totals.
    const rtps::ReaderStatistics stats = engineWriterStatistics(self, writer);
    DAVEReaderMatchedPublicationProtocolStatus engine{};
    countersFromEngine(&engine, stats);
    // The sequence numbers are where the writer stands: they are not set.
    settleCounters(&self->matchedProtocolOffset[writer], &self->matchedProtocolBase[writer], engine, *status);
    return VOX_TRUE;
}

#undef DAVE_READER_PROTOCOL_CHANGED
#undef DAVE_READER_PROTOCOL_PLAIN

}  // extern "C"
