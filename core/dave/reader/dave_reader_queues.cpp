/* Remote writer queues: local code feeding a reader as writers that are not on the network. */
#include "dave/reader/dave_reader_private.h"

/* ---- Remote writer queues ------------------------------------------------------------------------ */

namespace {

/* The serialized form of a queued sample, as a writer of the reader's type would send it: through
 * the registered type plug-in the reader decodes with, or the octets themselves for a reader that
 * keeps samples serialized. False for a reader whose type support cannot serialize. */
bool serializeQueued(DAVEPsReader *reader, const void *sample, std::vector<uint8_t> *out)
{
    const DAVEPsReaderTypeSupport &ts = reader->qos.typeSupport;
    // A null createSample marks the reader that keeps samples serialized. Only then is the untyped
    // sample pointer read as a DAVEPsSerializedData, so the caller must pass the form that fits
    // the reader.
    if (ts.createSample == nullptr) {
        const auto *serialized = static_cast<const DAVEPsSerializedData *>(sample);
        // An empty sample may have a null buffer: the range is then empty and so is the payload. A
        // null buffer with a length would make the copy below read from null.
        if (serialized->buffer == nullptr && serialized->length != 0) {
            return false;
        }
        try {
            out->assign(serialized->buffer, serialized->buffer + serialized->length);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    uint32_t size = 0;
    // Serializing takes two calls: this one has no buffer and only asks for the size, the second
    // writes. A size of zero or from 0x7FFFFBFF up is turned away before memory is allocated for
    // it.
    if (ts.serialize == nullptr || !ts.serialize(ts.data, sample, nullptr, &size) || size == 0 || size >= 0x7FFFFBFFu) {
        return false;
    }
    try {
        out->assign(size, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // size goes in as the measured length and comes back as the length in use. More than was
    // allocated is a failure; less trims the payload, so 64 measured and 61 written leaves 61
    // octets.
    if (!ts.serialize(ts.data, sample, out->data(), &size) || size > out->size()) {
        return false;
    }
    out->resize(size);
    return true;
}

/* Under the reader's lock: the queue writer leaves the reader's instances. */
bool dropQueue(DAVEPsReader *reader, const rtps::Guid &writer, ZIZOWorker *worker)
{
    reader->remoteQueues.erase(writer);
    reader->writers.erase(writer);
    reader->writerKnown(writer, false);
    reader->forgetEmptyCount(writer);
    // The count is taken just before writerLeaves so that a change in the history shows as a
    // difference. The callers pass that result to dispatch as dataAvailable once they have
    // released the lock.
    const int64_t before = reader->sampleCount;
    reader->writerLeaves(writer);
    reader->updateConditions(worker);
    return before != reader->sampleCount;
}

}  // namespace

VOXBoolean DAVEPsReader_addRemoteWriterQueue(DAVEPsReader *self, const DAVEGuid *writerGuid,
                                             const DAVEPsWriterQos *writerQos, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || writerGuid == nullptr || writerQos == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : writerGuid == nullptr ? "writer GUID" : "writer QoS");
        return VOX_FALSE;
    }
    const rtps::Guid writer = dave::toEngine(*writerGuid);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->remoteQueues.count(writer) != 0) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "remote writer queue already exists");
        return VOX_FALSE;
    }
    try {
        // The strength goes both into the queue and into the writer entry. Both are made under one
        // lock, so no other holder of the mutex sees a new queue without its writer. A GUID that
        // already has a queue was refused above, so its first strength and lifespan stand.
        DAVEPsReader::RemoteQueue &queue = self->remoteQueues[writer];
        queue.strength = writerQos->ownershipStrength;
        RemoteWriter &known = self->writers[writer];
        self->writerKnown(writer, true);
        known.strength = writerQos->ownershipStrength;
        known.strengthKnown = true;
        known.lifespan = writerQos->lifespan;
        self->noteWriterLifespan(writerQos->lifespan);
    } catch (const std::bad_alloc &) {
        self->remoteQueues.erase(writer);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_remoteWriterQueueExists(DAVEPsReader *self, const DAVEGuid *writerGuid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || writerGuid == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "writer GUID");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->remoteQueues.count(dave::toEngine(*writerGuid)) != 0 ? VOX_TRUE : VOX_FALSE;
}

DAVEReturnCode_t DAVEPsReader_deleteRemoteWriterQueue(DAVEPsReader *self, const DAVEGuid *writerGuid, ZIZOWorker *worker)
{
    if (self == nullptr || writerGuid == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "writer GUID");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const rtps::Guid writer = dave::toEngine(*writerGuid);
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->remoteQueues.count(writer) == 0) {
            return DAVE_RETCODE_PRECONDITION_NOT_MET;
        }
        dataAvailable = dropQueue(self, writer, worker);
    }
    self->dispatch({}, dataAvailable, worker);
    return DAVE_RETCODE_OK;
}

VOXBoolean DAVEPsReader_deleteAllRemoteWriterQueues(DAVEPsReader *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("reader");
        return VOX_FALSE;
    }
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        while (!self->remoteQueues.empty()) {
            // The GUID is copied, not referenced, because dropQueue erases the map element it
            // comes from. For the same reason the loop starts from begin() each time instead of
            // advancing an iterator.
            const rtps::Guid writer = self->remoteQueues.begin()->first;
            // dropQueue stands left of the || so that it runs even when dataAvailable is already
            // true. The other way round it would be skipped after the first hit, the map would not
            // shrink and the loop would not end.
            dataAvailable = dropQueue(self, writer, worker) || dataAvailable;
        }
    }
    self->dispatch({}, dataAvailable, worker);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_addSampleToRemoteWriterQueue(DAVEPsReader *self, const DAVEPsRemoteWriterQueueEntry *entry,
                                                     const DAVEGuid *writerGuid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || entry == nullptr || writerGuid == nullptr ||
        entry->kind < DAVE_REMOTE_WRITER_QUEUE_SAMPLE || entry->kind > DAVE_REMOTE_WRITER_QUEUE_UNREGISTER ||
        (entry->kind == DAVE_REMOTE_WRITER_QUEUE_SAMPLE && entry->sample == nullptr)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : entry == nullptr ? "entry" : writerGuid == nullptr ? "writer GUID" : "entry kind or sample");
        return VOX_FALSE;
    }
    if (!self->enabled.load()) {
        return VOX_FALSE;
    }
    rtps::Sample sample;
    sample.writer = dave::toEngine(*writerGuid);
    const DAVESampleInfo &info = entry->info;
    const bool alive = entry->kind == DAVE_REMOTE_WRITER_QUEUE_SAMPLE;
    sample.kind = alive ? rtps::ChangeKind::Alive
                        : entry->kind == DAVE_REMOTE_WRITER_QUEUE_DISPOSE ? rtps::ChangeKind::Disposed
                                                                          : rtps::ChangeKind::Unregistered;
    if (info.instanceHandle.isValid != 0) {
        sample.hasKeyHash = true;
        std::memcpy(sample.keyHash.data(), info.instanceHandle.value, sample.keyHash.size());
    } else if (!alive && self->qos.typeSupport.keyHash != nullptr) {
        // A dispose or unregister names its instance by the handle alone.
        DAVE_READER_LOG_BAD_PARAMETER("instance handle of a dispose or unregister");
        return VOX_FALSE;
    }
    // Seconds outside 0 to 0xFFFFFFFF set no source timestamp. The nanoseconds become a fraction
    // in units of 1/2^32 second: 500000000 gives 2147483648, half a second. The shift is done in
    // 64 bits since it would overflow 32.
    if (info.sourceTimestamp.sec >= 0 && info.sourceTimestamp.sec <= 0xFFFFFFFFll) {
        sample.haveTimestamp = true;
        sample.sourceTimestamp.sec = static_cast<int32_t>(info.sourceTimestamp.sec);
        sample.sourceTimestamp.frac = static_cast<uint32_t>((static_cast<uint64_t>(info.sourceTimestamp.nanosec) << 32) /
                                                            1000000000u);
    }
    // Serialized before the lock is taken, so the type plug-in does not hold up other users of the
    // reader. A dispose or unregister skips this step and gets no payload.
    if (alive && !serializeQueued(self, entry->sample, &sample.payload)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ANY_FAILURE_s, "serialize queued sample");
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto queue = self->remoteQueues.find(sample.writer);
        if (queue == self->remoteQueues.end()) {
            return VOX_FALSE;  // assert the queue first
        }
        // The sample's own sequence number when it has one beyond what the queue gave; otherwise
        // the queue's next.
        const rtps::SequenceNumber given = dave::toEngine(info.sampleIdentitySequenceNumber);
        // Numbers of one queue only rise: with nextSn at 5, a given 9 is used and nextSn becomes
        // 10, while a given 3 is replaced by 5 and nextSn becomes 6. The choice and the update
        // share the lock, so two callers cannot get the same number.
        sample.sn = given >= queue->second.nextSn ? given : queue->second.nextSn;
        queue->second.nextSn = sample.sn + 1;
    }
    self->onSample(sample);
    return VOX_TRUE;
}
