/* Communication statuses of writers, the cache status and the protocol counters (writer-wide,
 * per matched reader and per destination). */
#include "dave/writer/dave_writer_private.h"

namespace vox::dave::writer {

// Engine counters added to `s` in the protocol record's form, and the engine's sequence numbers
// (the virtual ones are the same: the writer has no other numbering).
void addEngineCounters(DAVEDataWriterProtocolStatus *s, const rtps::WriterStatistics &stats)
{
    // The values are added, not stored, so the caller chooses the starting point: protocolNow
    // passes a record that already holds the setter's offset, and destinationCounters calls this
    // once per reader on one record to build a sum. The engine counts unsigned and the status
    // signed, hence the cast.
    const auto add = [](int64_t *counter, uint64_t value) { *counter += static_cast<int64_t>(value); };
    add(&s->pushedSampleCount, stats.dataSent);
    add(&s->pushedSampleBytes, stats.dataBytesSent);
    add(&s->pushedFragmentCount, stats.fragmentsSent);
    add(&s->pushedFragmentBytes, stats.fragmentBytesSent);
    add(&s->pulledFragmentCount, stats.fragmentsRepaired);
    add(&s->pulledFragmentBytes, stats.fragmentBytesRepaired);
    add(&s->sentHeartbeatCount, stats.heartbeatsSent);
    add(&s->sentHeartbeatBytes, stats.heartbeatBytesSent);
    // Repairs go to the pulled counters and are kept apart from the pushed ones, for whole samples
    // here and for fragments above.
    add(&s->pulledSampleCount, stats.repairsSent);
    add(&s->pulledSampleBytes, stats.repairBytesSent);
    add(&s->sentGapCount, stats.gapsSent);
    add(&s->sentGapBytes, stats.gapBytesSent);
    add(&s->receivedAckCount, stats.ackNacksReceived);
    add(&s->receivedAckBytes, stats.ackNackBytesReceived);
    add(&s->receivedNackCount, stats.nacksReceived);
    add(&s->receivedNackBytes, stats.nackBytesReceived);
    add(&s->receivedNackFragmentCount, stats.nackFragsReceived);
    add(&s->receivedNackFragmentBytes, stats.nackFragBytesReceived);
    add(&s->filteredSampleCount, stats.samplesFiltered);
    add(&s->filteredSampleBytes, stats.sampleBytesFiltered);
    // Unlike the counters, sequence numbers are assigned, so a second call on the same record
    // replaces those of the first. Code that sums several readers must therefore discard them
    // afterwards, as keepDestinationCounters does.
    s->firstAvailableSampleSequenceNumber = toDaveStatus(stats.firstAvailable);
    s->lastAvailableSampleSequenceNumber = toDaveStatus(stats.lastAvailable);
    s->firstUnacknowledgedSampleSequenceNumber = toDaveStatus(stats.firstUnacknowledged);
    s->firstAvailableSampleVirtualSequenceNumber = s->firstAvailableSampleSequenceNumber;
    s->lastAvailableSampleVirtualSequenceNumber = s->lastAvailableSampleSequenceNumber;
    s->firstUnacknowledgedSampleVirtualSequenceNumber = s->firstUnacknowledgedSampleSequenceNumber;
}

// Engine counters in the protocol record's form.
DAVEDataWriterProtocolStatus protocolNow(DAVEPsWriter *w)
{
    // Starting from the offset and adding the engine's counters gives the reported value. With an
    // offset of -90 for pushedSampleCount and 130 samples counted by the engine, the result is 40.
    // The change fields are not computed here; that is left to fillProtocolChanges.
    DAVEDataWriterProtocolStatus s = w->protocolOffset;
    const DAVESequenceNumber unknown{-1, 0xFFFFFFFFu};
    // The offset is a whole status record and may carry sequence numbers from the status a setter
    // was given. They are overwritten here so that they do not show up as the writer's own.
    s.firstAvailableSampleSequenceNumber = unknown;
    s.lastAvailableSampleSequenceNumber = unknown;
    s.firstUnacknowledgedSampleSequenceNumber = unknown;
    s.firstAvailableSampleVirtualSequenceNumber = unknown;
    s.lastAvailableSampleVirtualSequenceNumber = unknown;
    s.firstUnacknowledgedSampleVirtualSequenceNumber = unknown;
    // addEngineCounters has no figure for this one, so it stays unknown even when the writer is
    // enabled.
    s.firstUnelapsedKeepDurationSampleSequenceNumber = unknown;
    // The caller must hold the writer's mutex: the engine pointer changes only with that mutex
    // held. Before enable only the offset is reported.
    if (w->engine != nullptr) {
        addEngineCounters(&s, w->engine->statistics());
    }
    return s;
}

// Each name listed here must also have a field of the same name with Change appended, because
// fillProtocolChanges and settleProtocol paste that suffix on. A counter without such a field
// belongs in PROTOCOL_SETTABLE only.
#define PROTOCOL_COUNTERS(X) \
    X(pushedSampleCount) X(pushedSampleBytes) X(filteredSampleCount) X(filteredSampleBytes) X(sentHeartbeatCount) \
    X(sentHeartbeatBytes) X(pulledSampleCount) X(pulledSampleBytes) X(receivedAckCount) X(receivedAckBytes) \
    X(receivedNackCount) X(receivedNackBytes) X(sentGapCount) X(sentGapBytes) X(rejectedSampleCount)

// Sets each change to the current value less the value in the base, so a counter of 120 over a
// base of 100 gives a change of 20. The offset must already be in the record, since the bases are
// kept in reported values, not in engine values. The base itself is not moved: a caller that
// clears stores the record as the new base, and the next read then starts from a change of 0.
void fillProtocolChanges(DAVEDataWriterProtocolStatus *s, const DAVEDataWriterProtocolStatus &base)
{
#define PROTOCOL_CHANGE(name) s->name##Change = s->name - base.name;
    PROTOCOL_COUNTERS(PROTOCOL_CHANGE)
#undef PROTOCOL_CHANGE
}

// The counters a protocol setter moves: those with a change, and the fragment counters.
#define PROTOCOL_SETTABLE(X) \
    PROTOCOL_COUNTERS(X) X(pushedFragmentCount) X(pushedFragmentBytes) X(pulledFragmentCount) \
    X(pulledFragmentBytes) X(receivedNackFragmentCount) X(receivedNackFragmentBytes)

// Adds to `s` what a setter left for `key` (nothing when no setter wrote it).
template <typename Key>
void addProtocolOffset(DAVEDataWriterProtocolStatus *s, const std::map<Key, DAVEDataWriterProtocolStatus> &offsets,
                       const Key &key)
{
    // Looked up with find so that merely reading a status does not create an entry for the key.
    const auto it = offsets.find(key);
    if (it == offsets.end()) {
        return;
    }
// Only the counters are added. Sequence numbers and change fields of the stored offset are left
// out, and the changes are worked out afterwards from the total.
#define PROTOCOL_ADD(name) s->name += it->second.name;
    PROTOCOL_SETTABLE(PROTOCOL_ADD)
#undef PROTOCOL_ADD
}

// The offset that makes the engine's counters (`engineOnly`) read as `wanted`, and the base that
// makes their changes read as wanted's changes; the engine goes on counting from there.
void settleProtocol(DAVEDataWriterProtocolStatus *offset, DAVEDataWriterProtocolStatus *base,
                    const DAVEDataWriterProtocolStatus &engineOnly, const DAVEDataWriterProtocolStatus &wanted)
{
    *offset = DAVEDataWriterProtocolStatus{};
// The offset may be negative. If the engine has counted 100 and the wanted value is 10, the offset
// is -90; once the engine reaches 130 the counter reads 40.
#define PROTOCOL_OFFSET(name) offset->name = wanted.name - engineOnly.name;
    PROTOCOL_SETTABLE(PROTOCOL_OFFSET)
#undef PROTOCOL_OFFSET
    *base = wanted;
// The base is set back by the wanted change so that the next read returns that change. A wanted
// value of 10 with a change of 4 gives a base of 6, and 10 - 6 is 4 again. This has to follow the
// copy above, which would otherwise overwrite it.
#define PROTOCOL_BASE(name) base->name = wanted.name - wanted.name##Change;
    PROTOCOL_COUNTERS(PROTOCOL_BASE)
#undef PROTOCOL_BASE
}

// The form kept per destination: the pushed, filtered, heartbeat, pulled and GAP counters with
// their changes and the fragment counters; everything else at its initial value.
void keepDestinationCounters(DAVEDataWriterProtocolStatus *s)
{
    // The record is reset in place by the next statement, so the values to keep are read from this
    // copy.
    const DAVEDataWriterProtocolStatus all = *s;
    *s = DAVEDataWriterProtocolStatus{};
    const DAVESequenceNumber unknown{-1, 0xFFFFFFFFu};
    s->firstAvailableSampleSequenceNumber = unknown;
    s->lastAvailableSampleSequenceNumber = unknown;
    s->firstUnacknowledgedSampleSequenceNumber = unknown;
    s->firstAvailableSampleVirtualSequenceNumber = unknown;
    s->lastAvailableSampleVirtualSequenceNumber = unknown;
    s->firstUnacknowledgedSampleVirtualSequenceNumber = unknown;
    s->firstUnelapsedKeepDurationSampleSequenceNumber = unknown;
// Expands to two statements, one for the counter and one for its change, so it can only be used
// where a plain sequence of statements is allowed, not as the body of an if without braces.
#define PROTOCOL_KEEP(name) s->name = all.name; s->name##Change = all.name##Change;
    PROTOCOL_KEEP(pushedSampleCount) PROTOCOL_KEEP(pushedSampleBytes) PROTOCOL_KEEP(filteredSampleCount)
    PROTOCOL_KEEP(filteredSampleBytes) PROTOCOL_KEEP(sentHeartbeatCount) PROTOCOL_KEEP(sentHeartbeatBytes)
    PROTOCOL_KEEP(pulledSampleCount) PROTOCOL_KEEP(pulledSampleBytes) PROTOCOL_KEEP(sentGapCount)
    PROTOCOL_KEEP(sentGapBytes)
#undef PROTOCOL_KEEP
    s->pushedFragmentCount = all.pushedFragmentCount;
    // The fragment counters are copied singly because PROTOCOL_KEEP would also copy a matching
    // change field. The ACK, NACK and rejected counters are not copied, so they read as zero per
    // destination.
    s->pushedFragmentBytes = all.pushedFragmentBytes;
    s->pulledFragmentCount = all.pulledFragmentCount;
    s->pulledFragmentBytes = all.pulledFragmentBytes;
    s->receivedNackFragmentCount = all.receivedNackFragmentCount;
    s->receivedNackFragmentBytes = all.receivedNackFragmentBytes;
}

// Builds a comparable key from kind, port and the full address, so two locators name the same
// destination only if all three agree. The same key finds the matched readers and indexes the
// offsets and bases kept per destination.
DestinationKey destinationKey(const DAVELocator &locator)
{
    DestinationKey key{locator.kind, locator.port, {}};
    // The address is copied as raw bytes, so the key's third element must be at least as large as
    // the locator's address field.
    std::memcpy(std::get<2>(key).data(), locator.address, sizeof(locator.address));
    return key;
}

// Under the writer's mutex: the engine's matched reliable readers, active and inactive (none
// before the writer is enabled).
static rtps::Writer::ReaderActivity engineReaderActivity(const DAVEPsWriter *w)
{
    return w->engine != nullptr ? w->engine->readerActivity() : rtps::Writer::ReaderActivity{};
}

}  // namespace vox::dave::writer

extern "C" {

/* ---- Statuses ---------------------------------------------------------------------------------- */

VOXBoolean DAVEPsWriter_getLivelinessLostStatus(DAVEPsWriter *self, DAVELivelinessLostStatus *status,
                                                VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    // The member pointer selects the record in the writer, the status bit goes with it, and the
    // lambda names what a clear resets. Only the change is zeroed; the running total is kept.
    return getStatus<DAVELivelinessLostStatus>(self, status, &DAVEPsWriter::livelinessLost, clear,
                                               DAVE_STATUS_LIVELINESS_LOST,
                                               [](DAVELivelinessLostStatus *s) { s->totalCountChange = 0; });
}

VOXBoolean DAVEPsWriter_setLivelinessLostStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                const DAVELivelinessLostStatus *status, ZIZOWorker * /*worker*/)
{
    // Uses the same member as the getter above, so a value written here is what the getter reads
    // from.
    return setStatus(self, reason, status, &DAVEPsWriter::livelinessLost);
}

VOXBoolean DAVEPsWriter_getOfferedDeadlineMissedStatus(DAVEPsWriter *self, DAVEOfferedDeadlineMissedStatus *status,
                                                       VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEOfferedDeadlineMissedStatus>(
            self, status, &DAVEPsWriter::deadlineMissed, clear, DAVE_STATUS_OFFERED_DEADLINE_MISSED,
            [](DAVEOfferedDeadlineMissedStatus *s) { s->totalCountChange = 0; });
}

VOXBoolean DAVEPsWriter_setOfferedDeadlineMissedStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                       const DAVEOfferedDeadlineMissedStatus *status,
                                                       ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::deadlineMissed);
}

VOXBoolean DAVEPsWriter_getOfferedIncompatibleQosStatus(DAVEPsWriter *self, DAVEOfferedIncompatibleQosStatus *status,
                                                        VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEOfferedIncompatibleQosStatus>(
            self, status, &DAVEPsWriter::incompatible, clear, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS,
            [](DAVEOfferedIncompatibleQosStatus *s) { s->totalCountChange = 0; });
}

VOXBoolean DAVEPsWriter_setOfferedIncompatibleQosStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                        const DAVEOfferedIncompatibleQosStatus *status,
                                                        ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::incompatible);
}

VOXBoolean DAVEPsWriter_getPublicationMatchStatus(DAVEPsWriter *self, DAVEPublicationMatchedStatus *status,
                                                  VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEPublicationMatchedStatus>(self, status, &DAVEPsWriter::publicationMatched, clear,
                                                   DAVE_STATUS_PUBLICATION_MATCHED,
                                                   [](DAVEPublicationMatchedStatus *s) {
                                                       // This status counts both the total and the current
                                                       // matches, so both changes are reset together, while
                                                       // the two counts themselves stay.
                                                       s->totalCountChange = 0;
                                                       s->currentCountChange = 0;
                                                   });
}

VOXBoolean DAVEPsWriter_setPublicationMatchStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                  const DAVEPublicationMatchedStatus *status, ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::publicationMatched);
}

VOXBoolean DAVEPsWriter_getPublicationReliableQueueStatus(DAVEPsWriter *self,
                                                          DAVEReliableWriterCacheChangedStatus *status,
                                                          VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEReliableWriterCacheChangedStatus>(
            self, status, &DAVEPsWriter::reliableQueue, clear, DAVE_STATUS_RELIABLE_WRITER_CACHE_CHANGED,
            [](DAVEReliableWriterCacheChangedStatus *s) {
                // The changes sit in an array of counts, and every entry has to be reset; zeroing
                // a single field would leave the other entries' changes to be reported again.
                for (auto &count : s->eventCounts) {
                    count.totalCountChange = 0;
                }
                s->currentEventKind = -1;
            });
}

VOXBoolean DAVEPsWriter_setPublicationReliableQueueStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                          const DAVEReliableWriterCacheChangedStatus *status,
                                                          ZIZOWorker * /*worker*/)
{
    return setStatus(self, reason, status, &DAVEPsWriter::reliableQueue);
}

VOXBoolean DAVEPsWriter_getLivelinessChangedStatus(DAVEPsWriter *self, DAVEReliableReaderActivityChangedStatus *status,
                                                   VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    // This getter does not go through getStatus because its counts are not stored in the writer:
    // they are worked out at each call from the engine's current reader activity.
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const rtps::Writer::ReaderActivity engine = engineReaderActivity(self);
    // The stored record supplies the fields that are not computed below. The two counts and their
    // changes are then replaced.
    DAVEReliableReaderActivityChangedStatus s = self->readerActivity;
    // The offset shifts the engine's live count to the numbering a setter chose. If 3 was set
    // while the engine had 5 active readers, the offset is -2, and a sixth active reader makes the
    // reported count 4.
    s.activeCount = engine.active + self->readerActivityOffset.activeCount;
    s.inactiveCount = engine.inactive + self->readerActivityOffset.inactiveCount;
    // The change is measured against the base, in reported values, so it is negative when readers
    // have gone since the last clear.
    s.activeCountChange = s.activeCount - self->readerActivityBase.activeCount;
    s.inactiveCountChange = s.inactiveCount - self->readerActivityBase.inactiveCount;
    *status = s;
    if (clear) {
        // Making the reported counts the new base is what resets the changes: a read that follows
        // with the same readers gives 0 for both.
        self->readerActivityBase = s;
        // Only this status's bit is taken out, in one atomic step, so that other bits set at the
        // same time are not lost.
        self->endpoint->statusChanges.fetch_and(~DAVE_STATUS_RELIABLE_READER_ACTIVITY_CHANGED);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setLivelinessChangedStatus(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                   const DAVEReliableReaderActivityChangedStatus *status,
                                                   ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        // The reason is written on failure only; the successful path leaves it as the caller had
        // it.
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // The engine keeps counting its readers: the offset makes the reported counts start from these.
    const rtps::Writer::ReaderActivity engine = engineReaderActivity(self);
    self->readerActivity = *status;
    self->readerActivityOffset.activeCount = status->activeCount - engine.active;
    self->readerActivityOffset.inactiveCount = status->inactiveCount - engine.inactive;
    // The base is placed so that the next read gives back the change passed in: an active count of
    // 3 with a change of 1 gives a base of 2, and 3 - 2 is 1.
    self->readerActivityBase.activeCount = status->activeCount - status->activeCountChange;
    self->readerActivityBase.inactiveCount = status->inactiveCount - status->inactiveCountChange;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getDataWriterProtocolStatus(DAVEPsWriter *self, DAVEDataWriterProtocolStatus *status,
                                                    VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    DAVEDataWriterProtocolStatus now = protocolNow(self);
    fillProtocolChanges(&now, self->protocolBase);
    // The engine's window is limited to what the 32-bit field can hold, with -1 as the lowest
    // value. A writer that is not enabled has no window to ask for and reports -1.
    now.sendWindowSize = self->engine != nullptr
                                 ? static_cast<int32_t>(std::clamp<int64_t>(self->engine->statistics().sendWindow, -1, INT32_MAX))
                                 : -1;
    *status = now;
    // The base keeps the values as reported, offset included. Without a clear it stays where it
    // was, so repeated reads show changes that keep growing from the same point.
    if (clear) {
        self->protocolBase = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setDataWriterProtocolStatus(DAVEPsWriter *self, const DAVEDataWriterProtocolStatus *status,
                                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // The engine's counters keep counting: the offset makes the reported values start from these.
    const DAVEDataWriterProtocolStatus engineOnly = [&] {
        // protocolNow always adds the stored offset, so the offset is set to zero for the length
        // of this call to get the engine's counters alone. The mutex is held throughout, so no
        // other holder of it can see the zeroed offset.
        DAVEDataWriterProtocolStatus saved = self->protocolOffset;
        self->protocolOffset = DAVEDataWriterProtocolStatus{};
        DAVEDataWriterProtocolStatus s = protocolNow(self);
        // The old offset is put back at once, so the lambda leaves the writer as it found it.
        self->protocolOffset = saved;
        return s;
    }();
    DAVEDataWriterProtocolStatus offset = *status;
#define PROTOCOL_OFFSET(name) offset.name = status->name - engineOnly.name;
    PROTOCOL_COUNTERS(PROTOCOL_OFFSET)
#undef PROTOCOL_OFFSET
    offset.pushedFragmentCount = status->pushedFragmentCount - engineOnly.pushedFragmentCount;
    offset.receivedNackFragmentCount = status->receivedNackFragmentCount - engineOnly.receivedNackFragmentCount;
    offset.receivedNackFragmentBytes = status->receivedNackFragmentBytes - engineOnly.receivedNackFragmentBytes;
    self->protocolOffset = offset;
    self->protocolBase = *status;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatus(DAVEPsWriter *self,
                                                                       DAVEDataWriterProtocolStatus *status,
                                                                       const DAVEGuid *subscription, VOXBoolean clear,
                                                                       ZIZOWorker *worker)
{
    if (self == nullptr || status == nullptr || subscription == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "subscription");
        return VOX_FALSE;
    }
    (void)worker;
    // The matched set and the per-reader maps are keyed by the engine's form of the GUID, so the
    // conversion comes before any lookup.
    const rtps::Guid reader = dave::toEngine(*subscription);
    std::lock_guard<std::mutex> lock(self->mutex);
    // A reader that is not matched gives false without a log entry, and the caller's status is
    // left untouched.
    if (self->matched.count(reader) == 0) {
        return VOX_FALSE;
    }
    // What went to that reader and came from it since it matched (nothing before the writer is
    // enabled); the changes since the last read of this reader's figures that cleared them.
    DAVEDataWriterProtocolStatus now{};
    const DAVESequenceNumber unknown{-1, 0xFFFFFFFFu};
    // The sequence numbers must not be left at zero from the initialization, which would look like
    // real values. They stay unknown unless the engine has statistics for this reader.
    now.firstAvailableSampleSequenceNumber = unknown;
    now.lastAvailableSampleSequenceNumber = unknown;
    now.firstUnacknowledgedSampleSequenceNumber = unknown;
    now.firstAvailableSampleVirtualSequenceNumber = unknown;
    now.lastAvailableSampleVirtualSequenceNumber = unknown;
    now.firstUnacknowledgedSampleVirtualSequenceNumber = unknown;
    now.firstUnelapsedKeepDurationSampleSequenceNumber = unknown;
    rtps::WriterStatistics stats;
    if (self->engine != nullptr && self->engine->readerStatistics(reader, &stats)) {
        addEngineCounters(&now, stats);
        // The subscription is named only when there is a first unacknowledged sample. With a
        // sequence number of 0 the field keeps its zero value.
        if (stats.firstUnacknowledged != 0) {
            now.firstUnacknowledgedSampleSubscription = *subscription;
        }
    }
    // Comes before the changes are computed, because the base for this reader also contains the
    // offset.
    addProtocolOffset(&now, self->matchedProtocolOffset, reader);
    auto base = self->matchedProtocolBase.find(reader);
    // A reader with no base yet is compared with an all-zero record, so its changes equal its
    // totals: 40 samples pushed and never cleared read as a change of 40.
    fillProtocolChanges(&now, base != self->matchedProtocolBase.end() ? base->second : DAVEDataWriterProtocolStatus{});
    now.sendWindowSize = 0;
    *status = now;
    if (clear) {
        // Creates the reader's entry on the first clear. The base is kept per reader, so clearing
        // one reader's figures does not touch another's or the writer-wide base.
        self->matchedProtocolBase[reader] = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getDataWriterCacheStatus(DAVEPsWriter *self, DAVEDataWriterCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "status");
        return VOX_FALSE;
    }
    // The samples are those the history holds: the changes in the engine writer's history.
    std::shared_ptr<rtps::Writer> engine = dave::writerEngine(self);
    // The engine is asked before the writer's mutex is taken, and the shared pointer keeps it
    // alive meanwhile. The history figures may thus be slightly older than the rest of the record.
    rtps::WriterStatistics history;
    if (engine != nullptr) {
        history = engine->statistics();
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    purgeLifecycle(self);
    refreshCache(self);
    DAVEDataWriterCacheStatus &c = self->cache;
    // Written after refreshCache, so the number reported is the engine's whatever that call left
    // in the field.
    c.sampleCount = static_cast<int64_t>(history.historyChanges);
    // The largest of the stored peak, the engine's peak and the current count, so reading never
    // lowers the peak. With 12 stored, 9 from the engine and a count of 7, it stays 12.
    c.sampleCountPeak = std::max({c.sampleCountPeak, static_cast<int64_t>(history.historyChangesPeak), c.sampleCount});
    *status = c;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setDataWriterCacheStatus(DAVEPsWriter *self, const DAVEDataWriterCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    // This function has no reason parameter to fill, so nullptr is passed for it.
    return setStatus(self, nullptr, status, &DAVEPsWriter::cache);
}

VOXBoolean DAVEPsWriter_getServiceRequestAcceptedStatus(DAVEPsWriter *self, DAVEServiceRequestAcceptedStatus *status,
                                                        VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    return getStatus<DAVEServiceRequestAcceptedStatus>(self, status, &DAVEPsWriter::serviceRequest, clear,
                                                       DAVE_STATUS_SERVICE_REQUEST_ACCEPTED,
                                                       [](DAVEServiceRequestAcceptedStatus *s) {
                                                           // As for the publication match status, both changes
                                                           // are reset and the counts themselves stay.
                                                           s->totalCountChange = 0;
                                                           s->currentCountChange = 0;
                                                       });
}

VOXBoolean DAVEPsWriter_setServiceRequestAcceptedStatus(DAVEPsWriter *self,
                                                        const DAVEServiceRequestAcceptedStatus *status,
                                                        ZIZOWorker * /*worker*/)
{
    return setStatus(self, nullptr, status, &DAVEPsWriter::serviceRequest);
}

}  // extern "C"

/* ---- Protocol counters per matched reader and per destination ---------------------------------- */

namespace {

// The matched readers that announced `locator` among their unicast locators (the destinations of
// DAVEPsWriter_getMatchedDestinations). Taken without the writer's lock held across the service.
std::vector<rtps::Guid> readersAtDestination(DAVEPsWriter *self, const DAVELocator &locator, ZIZOWorker *worker)
{
    // Works on a copy of the matched set, taken under the lock and then used without it. A reader
    // may be unmatched before the caller takes the lock again, which is why destinationCounters
    // checks each one once more.
    std::set<rtps::Guid> matched;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        matched = self->matched;
    }
    std::vector<rtps::Guid> readers;
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    // The order matters: with no matched readers the iteration is not begun at all. In both cases
    // that return here there is no begun iteration to end.
    if (matched.empty() || !DAVEPsService_beginGetRemoteReaders(self->service, &iterator, &count, worker)) {
        return readers;
    }
    const DestinationKey wanted = destinationKey(locator);
    DAVERemoteEndpointInfo remote{};
    while (DAVEPsService_getNextRemoteReader(self->service, nullptr, 0, iterator, &remote, worker)) {
        const rtps::Guid reader = dave::toEngine(remote.guid);
        // The service can list readers that this writer is not matched with; they do not count for
        // its destinations.
        if (matched.count(reader) == 0) {
            continue;
        }
        // The count comes from the remote endpoint's record and bounds the loop over a fixed
        // array. A negative count becomes 0 and one above DAVE_LOCATOR_LIST_MAX becomes that
        // maximum.
        const int32_t n = std::clamp<int32_t>(remote.unicastLocators.count, 0, DAVE_LOCATOR_LIST_MAX);
        for (int32_t i = 0; i < n; ++i) {
            if (destinationKey(remote.unicastLocators.locators[i]) == wanted) {
                readers.push_back(reader);
                // Stops at the first match, so a reader that lists the same locator twice is added
                // once. Otherwise its counters would be summed twice for the destination.
                break;
            }
        }
    }
    // Each iteration that was begun has to be ended here, so no return may be added inside the
    // loop without this call.
    DAVEPsService_endGetRemoteReaders(self->service, iterator, worker);
    return readers;
}

// The engine's counters summed over `readers` that are still matched, in the destination form.
// Called with the writer's lock held.
DAVEDataWriterProtocolStatus destinationCounters(DAVEPsWriter *self, const std::vector<rtps::Guid> &readers)
{
    DAVEDataWriterProtocolStatus sum{};
    for (const rtps::Guid &reader : readers) {
        // Declared inside the loop so that figures of one reader cannot carry over to the next.
        rtps::WriterStatistics stats;
        // The list was gathered without the lock, so readers that have been unmatched since are
        // left out. The others are added up: readers with 30 and 12 pushed samples give 42 for the
        // destination.
        if (self->matched.count(reader) != 0 && self->engine != nullptr &&
            self->engine->readerStatistics(reader, &stats)) {
            addEngineCounters(&sum, stats);
        }
    }
    // Also removes the sequence numbers, which at this point would be those of the last reader
    // added and mean nothing for the sum.
    keepDestinationCounters(&sum);
    return sum;
}

}  // namespace

extern "C" {

VOXBoolean DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatus(DAVEPsWriter *self,
                                                                       const DAVEDataWriterProtocolStatus *status,
                                                                       const DAVEGuid *subscription,
                                                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr || subscription == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "subscription");
        return VOX_FALSE;
    }
    const rtps::Guid reader = dave::toEngine(*subscription);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->matched.count(reader) == 0) {
        return VOX_FALSE;
    }
    // Stays all zero when the engine has no statistics for the reader. The offset then equals the
    // wanted values, and later engine counts are added to them.
    DAVEDataWriterProtocolStatus engineOnly{};
    rtps::WriterStatistics stats;
    if (self->engine != nullptr && self->engine->readerStatistics(reader, &stats)) {
        addEngineCounters(&engineOnly, stats);
    }
    // Indexing creates the offset and base entries for a reader that has none yet. This happens
    // only after the matched check, so unknown readers do not fill the maps.
    settleProtocol(&self->matchedProtocolOffset[reader], &self->matchedProtocolBase[reader], engineOnly, *status);
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getMatchedSubscriptionDataWriterProtocolStatusByLocator(DAVEPsWriter *self,
                                                                                DAVEDataWriterProtocolStatus *status,
                                                                                const DAVELocator *locator,
                                                                                VOXBoolean clear, ZIZOWorker *worker)
{
    if (self == nullptr || status == nullptr || locator == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "locator");
        return VOX_FALSE;
    }
    // Must run before the lock below: it takes the writer's mutex itself, and locking a std::mutex
    // twice in one thread would not work.
    const std::vector<rtps::Guid> readers = readersAtDestination(self, *locator, worker);
    if (readers.empty()) {
        return VOX_FALSE;   // no matched reader is reached there
    }
    const DestinationKey key = destinationKey(*locator);
    std::lock_guard<std::mutex> lock(self->mutex);
    // The steps build on each other: the engine's sum, then the destination's offset, then the
    // changes against the base, and at last the trimming to the destination form.
    DAVEDataWriterProtocolStatus now = destinationCounters(self, readers);
    addProtocolOffset(&now, self->destinationProtocolOffset, key);
    const auto base = self->destinationProtocolBase.find(key);
    fillProtocolChanges(&now, base != self->destinationProtocolBase.end() ? base->second
                                                                         : DAVEDataWriterProtocolStatus{});
    // The sum was trimmed already, but fillProtocolChanges writes a change for every counter in
    // PROTOCOL_COUNTERS, including the ACK, NACK and rejected ones that are not kept per
    // destination. This puts those back to zero.
    keepDestinationCounters(&now);
    *status = now;
    if (clear) {
        // The base belongs to the locator, not to the readers behind it, so clearing here leaves
        // the per-reader bases as they are.
        self->destinationProtocolBase[key] = now;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setMatchedSubscriptionDataWriterProtocolStatusByLocator(
        DAVEPsWriter *self, const DAVEDataWriterProtocolStatus *status, const DAVELocator *locator,
        ZIZOWorker *worker)
{
    if (self == nullptr || status == nullptr || locator == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : status == nullptr ? "status" : "locator");
        return VOX_FALSE;
    }
    // Called without the lock for the same reason as in the getter. A locator that no matched
    // reader announced is refused, so no offset is stored for it.
    const std::vector<rtps::Guid> readers = readersAtDestination(self, *locator, worker);
    if (readers.empty()) {
        return VOX_FALSE;
    }
    DAVEDataWriterProtocolStatus wanted = *status;
    // Trims the caller's values to the same form as the engine's sum. A counter not kept per
    // destination is then zero on both sides and gets an offset of 0.
    keepDestinationCounters(&wanted);
    const DestinationKey key = destinationKey(*locator);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Read under the same lock that stores the result, so the set of matched readers cannot change
    // between computing the offset and keeping it.
    const DAVEDataWriterProtocolStatus engineOnly = destinationCounters(self, readers);
    // If the destination's readers sum to 42 pushed samples and 50 is wanted, the offset is 8, and
    // three more samples make the getter return 53.
    settleProtocol(&self->destinationProtocolOffset[key], &self->destinationProtocolBase[key], engineOnly, wanted);
    return VOX_TRUE;
}

}  // extern "C"
