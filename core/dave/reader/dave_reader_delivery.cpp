/* Engine callbacks of readers: samples entering the history, lost samples, liveliness, matches. */
#include "dave/reader/dave_key_hash.h"
#include "dave/reader/dave_reader_private.h"

/* ---- Engine callbacks ---------------------------------------------------------------------------- */

void DAVEPsReader::onSample(const rtps::Sample &sample)
{
    (void)offerSample(sample);
}

void DAVEPsReader::onSampleFrom(const rtps::Sample &sample, const dave::LocalSampleFill *fill)
{
    if (fill == nullptr) {
        (void)offerSample(sample);
        return;
    }
    // Made inside the process: never part of a coherent set on the wire.
    (void)offerSampleNow(sample, fill);
}

/* A received sample: held back while it belongs to an open coherent set, else into the history.
 * A writer's set ends with the change that tells how many changes it has (our writers), or,
 * from writers that do not tell, at its next change outside the set. A complete set enters the
 * history at once; an incomplete one (changes missing, or lost while it was open) is dropped as
 * lost when the subscriber asks for that, else delivered as it is. */
bool DAVEPsReader::offerSample(const rtps::Sample &sample, bool mayDefer)
{
    if (holdsVirtual.load(std::memory_order_relaxed) && sample.qos.hasSampleIdentity &&
        !sample.qos.hasTopicQueryGuid) {
        return holdVirtual(sample);
    }
    if (!coherentSets) {
        return offerSampleNow(sample, nullptr, mayDefer);
    }
    std::vector<rtps::Sample> released;
    bool complete = true;
    bool held = false;
    // A held change stays unacknowledged until it entered the history (or was dropped on purpose).
    std::shared_ptr<rtps::Reader> engineNow = sample.qos.hasCoherentSet ? engineReaderNow() : nullptr;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        auto open = coherentHolds.find(sample.writer);
        const bool member = sample.qos.hasCoherentSet;
        if (open != coherentHolds.end() && (!member || open->second.start != sample.qos.coherentSetStart)) {
            // The open set ended without telling its size.
            released = std::move(open->second.samples);
            complete = !open->second.broken;
            coherentHolds.erase(open);
            open = coherentHolds.end();
        }
        if (member) {
            held = true;
            try {
                if (open == coherentHolds.end()) {
                    open = coherentHolds.emplace(sample.writer, CoherentHold{}).first;
                    open->second.start = sample.qos.coherentSetStart;
                }
                open->second.samples.push_back(sample);
                if (engineNow != nullptr) {
                    engineNow->holdAcknowledgment(sample.writer, sample.sn);
                }
            } catch (const std::bad_alloc &) {
                if (open != coherentHolds.end()) {
                    open->second.broken = true;
                }
            }
            if (open != coherentHolds.end() && sample.qos.hasCoherentSetEnd) {
                const bool whole = !open->second.broken && open->second.samples.size() == sample.qos.coherentSetCount;
                if (!released.empty()) {
                    settleCoherentSet(released, complete);
                    released.clear();
                }
                released = std::move(open->second.samples);
                complete = whole;
                coherentHolds.erase(open);
            }
        }
    }
    if (!released.empty()) {
        settleCoherentSet(released, complete);
    }
    return held ? true : offerSampleNow(sample, nullptr, mayDefer);
}


/* A change that does not decode is dropped (counted as a lost sample): said once per writer and
 * kind of change, as a warning, not once per change. */
void DAVEPsReader::reportUndecoded(const rtps::Guid &writer, bool keyOnly)
{
    constexpr std::size_t kMostReported = 64;
    {
        std::lock_guard<std::mutex> lock(undecodedMutex);
        const auto entry = std::make_pair(writer, keyOnly);
        if (undecodedReported.size() >= kMostReported ||
            std::find(undecodedReported.begin(), undecodedReported.end(), entry) != undecodedReported.end()) {
            return;
        }
        try {
            undecodedReported.push_back(entry);
        } catch (const std::bad_alloc &) {
            return;
        }
    }
    const rtps::GuidOctets octets = rtps::toOctets(writer);
    char text[160];
    int at = std::snprintf(text, sizeof text, "reader of topic %s: dropping %s from writer ",
                           DAVEPsEndpoint_getTopicName(endpoint), keyOnly ? "dispose/unregister changes whose key"
                                                                          : "samples that");
    for (std::size_t i = 0; i < octets.size() && at > 0 && static_cast<std::size_t>(at) + 3 < sizeof text; ++i) {
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02x", octets[i]);
    }
    if (at > 0 && static_cast<std::size_t>(at) + 20 < sizeof text) {
        std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), " (do not decode)");
    }
    VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ANY_s, text);
}

/* The original payload of a compressed sample, bounded by the type's largest serialized sample
 * and restored only with an algorithm this reader announced. False (logged once per writer as an
 * undecodable sample by the caller) when it does not restore. */
bool DAVEPsReader::restorePayload(const rtps::Sample &sample, std::vector<uint8_t> *out) const
{
    const std::size_t limit =
            qos.typeSupport.maxSerializedSize != 0 ? qos.typeSupport.maxSerializedSize : compress::kMaxRestoredSize;
    return compress::restore(sample.payload.data(), sample.payload.size(),
                             qos.dataRepresentation.compressionSettings.compressionIds, limit,
                             out) == compress::RestoreResult::Restored;
}

/* Puts a received sample into the history; false when the history refused it for its resource
 * limits (the engine then leaves a reliable writer's sample unacknowledged and offers it again
 * from a repair). */
bool DAVEPsReader::offerSampleNow(const rtps::Sample &sample, const dave::LocalSampleFill *fill, bool mayDefer)
{
    // The thread's worker, looked up once something needs it: a sample of a message that raises
    // data available when the message is done, into a reader without read conditions, needs none.
    ZIZOWorker *worker = nullptr;
    const auto workerNow = [this, &worker]() {
        if (worker == nullptr) {
            worker = threadWorker();
        }
        return worker;
    };
    // A reader made again with its storage file drops what it received before (a writer that
    // kept its samples sends them again); a reply to a topic query was asked for, and is kept.
    const bool checkpointed = checkpoints != nullptr && !sample.qos.hasTopicQueryGuid;
    const rtps::Guid progressWriter = sample.qos.hasSampleIdentity ? sample.qos.sampleIdentity.writer : sample.writer;
    const rtps::SequenceNumber progressSn = sample.qos.hasSampleIdentity ? sample.qos.sampleIdentity.sn : sample.sn;
    if (checkpointed && checkpoints->received(progressWriter, progressSn)) {
        return true;
    }
    const DAVEPsReaderTypeSupport &ts = qos.typeSupport;
    const bool typed = ts.createSample != nullptr;
    const bool alive = sample.kind == rtps::ChangeKind::Alive;
    // At most two statuses per sample, kept in place (nothing allocates under the lock).
    SampleStatuses pending;

    // Decode outside the lock: the sample, or for a dispose/unregister its key.
    osapi::HeapPtr<Entry> entry(newEntry());
    void *keySample = nullptr;
    bool decoded = entry != nullptr;
    if (decoded) {
        entry->writer = sample.writer;
        entry->sn = sample.sn;
        entry->hidden = hidingArrivalsOf(this);
        takeInlineQos(entry.get(), sample.qos);
        entry->hasSourceTime = sample.haveTimestamp;
        entry->sourceTime = sample.sourceTimestamp;
        entry->receptionTime = receptionNow();
        entry->valid = alive;
        // A compressed sample is restored first; one that does not restore is dropped as
        // undecodable.
        std::vector<uint8_t> restored;
        const bool compressed = alive && (fill == nullptr || !typed) &&
                                compress::isCompressed(sample.payload.data(), sample.payload.size());
        if (compressed) {
            decoded = restorePayload(sample, &restored);
            if (decoded) {
                compressedSamples.fetch_add(1, std::memory_order_relaxed);
            }
        }
        const std::vector<uint8_t> &payload = compressed ? restored : sample.payload;
        if (alive) {
            if (decoded && typed) {
                if (fill == nullptr && entry->spareSample != nullptr) {
                    entry->sample = std::exchange(entry->spareSample, nullptr);
                } else {
                    entry->sample = ts.createSample(ts.data);
                }
                if (fill != nullptr) {
                    decoded = entry->sample != nullptr && fill->fill(fill->data, entry->sample);
                } else {
                    decoded = entry->sample != nullptr && ts.deserialize != nullptr &&
                              ts.deserialize(ts.data, entry->sample, payload.data(),
                                             static_cast<uint32_t>(payload.size()));
                }
            } else if (decoded) {
                try {
                    if (compressed) {
                        entry->payload.swap(restored);
                    } else {
                        entry->payload = sample.payload;
                    }
                } catch (const std::bad_alloc &) {
                    decoded = false;
                }
                entry->serialized.buffer = entry->payload.data();
                entry->serialized.length = static_cast<uint32_t>(entry->payload.size());
            }
        } else if (typed && !sample.payload.empty() && ts.deserializeKey != nullptr) {
            keySample = ts.createSample(ts.data);
            if (keySample != nullptr &&
                !ts.deserializeKey(ts.data, keySample, sample.payload.data(),
                                   static_cast<uint32_t>(sample.payload.size()))) {
                ts.deleteSample(ts.data, keySample);
                keySample = nullptr;
            }
        } else if (typed && sample.payload.empty() && sample.hasKeyHash) {
            keySample = dave::keySampleFromKeyHash(ts, sample.keyHash.data());  // the hash alone
        }
    }
    Key key{};
    bool undecoded = entry != nullptr && !decoded;
    if (decoded) {
        if (sample.hasKeyHash) {
            std::memcpy(key.data(), sample.keyHash.data(), key.size());
        } else if (ts.keyHash != nullptr) {
            const void *source = alive ? entry->sample : keySample;
            // A dispose or unregister without key hash names its instance of a keyed topic by its
            // key payload alone: one that does not decode names none (no instance of a made-up
            // key). Entity kind 0x7 in the low nibble: a reader of a keyed topic.
            const bool keyedTopic = (entityId.value & 0x0Fu) == 0x07u;
            if (source != nullptr ? !ts.keyHash(ts.data, source, key.data()) : keyedTopic) {
                decoded = false;
                undecoded = true;
            }
        }
    }
    if (undecoded) {
        reportUndecoded(sample.writer, !alive);
    }
    /* A reply to one of this reader's own topic queries was selected by that query: the
     * reader's own filter does not apply to it. A continuous query's copy of a change the writer
     * sent every reader (the copy names that change of its writer as its identity) is kept only
     * when the reader's filter kept the original out, so that no sample is delivered twice; a
     * copy for a query the reader no longer has is dropped. */
    const bool reply = decoded && alive && entry->hasTopicQueryGuid &&
                       dave::readerHasTopicQuery(this, entry->topicQueryGuid.data());
    const bool copy = decoded && alive && entry->hasTopicQueryGuid && entry->hasIdentity &&
                      entry->identity.writer == sample.writer && entry->identity.sn > 0 &&
                      entry->identity.sn < sample.sn;
    // The content filter of a content-filtered topic sees only samples with data.
    bool passesFilter = true;
    if (decoded && alive && qos.contentFilter.evaluate != nullptr && (!reply || copy)) {
        DAVESampleInfo info{};
        info.publicationGuid = dave::toDaveOctets(sample.writer);
        info.publicationSequenceNumber = dave::toDave(sample.sn);
        info.sampleIdentityGuid = entry->hasIdentity ? dave::toDaveOctets(entry->identity.writer) : info.publicationGuid;
        info.sampleIdentitySequenceNumber =
                entry->hasIdentity ? dave::toDave(entry->identity.sn) : info.publicationSequenceNumber;
        info.sourceGuid = entry->hasSource ? dave::toDaveOctets(entry->source) : info.publicationGuid;
        info.relatedSampleIdentityGuid = dave::toDaveOctets(entry->related.writer);
        info.relatedSampleIdentitySequenceNumber = dave::toDave(entry->related.sn);
        info.relatedSourceGuid = dave::toDaveOctets(entry->relatedSource);
        info.relatedReaderGuid = dave::toDaveOctets(entry->relatedReader);
        info.flag = entry->flag;
        info.sourceTimestamp = dave::toSampleTime(sample.haveTimestamp ? sample.sourceTimestamp : entry->receptionTime);
        info.instanceHandle = instanceHandleOf(key);
        info.validData = 1;
        const void *data = typed ? entry->sample : static_cast<const void *>(&entry->serialized);
        passesFilter = qos.contentFilter.evaluate(qos.contentFilter.data, data, &info);
    }
    const bool filtered = copy ? (!reply || passesFilter) : (!reply && !passesFilter);
    if (!copy && !reply && !passesFilter) {
        contentFiltered.fetch_add(1, std::memory_order_relaxed);
        filteredBytes.fetch_add(static_cast<int64_t>(sample.payload.size()), std::memory_order_relaxed);
    }

    // The sample's virtual writer and sequence number: the identity its application gave it.
    const bool hasVirtual = decoded && entry->hasIdentity;
    const rtps::Guid virtualWriter = hasVirtual ? entry->identity.writer : rtps::Guid{};
    const rtps::SequenceNumber virtualSn = hasVirtual ? entry->identity.sn : 0;
    bool dataAvailable = false;
    bool refused = false;
    if (decoded && qos.ownership.kind == 1) {
        learnWriterStrength(sample.writer);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!decoded) {
            pending.push_back(countLost(1, DAVE_SAMPLE_LOST_BY_DECODE_FAILURE));
        } else if (!filtered) {
            Instance *instance = findInstance(key);
            const bool created = instance == nullptr;
            // The steady time stamps instances for deadlines, the time-based filter and purges:
            // a sample with data to an instance that has neither needs no clock read.
            const bool timed = timesSamples();
            const auto now = timed || created || !alive ? SteadyClock::now() : SteadyClock::time_point{};
            bool rejected = false;
            int32_t rejectReason = DAVE_SAMPLE_REJECTED_NOT_REJECTED;
            if (!admitsWriter(sample.writer)) {
                rejected = true;
                rejectReason = DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITERS_LIMIT;
            } else if (instance == nullptr) {
                const int32_t maxInstances = instanceLimit();
                if (maxInstances >= 0 && static_cast<int32_t>(instances.size()) >= maxInstances &&
                    !removeInstanceForRoom()) {
                    rejected = true;
                    rejectReason = DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT;
                } else if ((instance = osapi::heapNew<Instance>()) != nullptr) {
                    instance->key = key;
                    instance->lastUpdate = now;
                    try {
                        instance->writers.reserve(static_cast<std::size_t>(std::clamp(
                                qos.readerResourceLimits.remoteWritersPerInstanceAllocation.initial, 0, 64)));
                        instances.emplace(key, instance);
                        cache.countInstance(instance->instanceState, 1);
                    } catch (const std::bad_alloc &) {
                        osapi::heapDelete(instance);
                        instance = nullptr;
                    }
                    // An instance let go before takes back its minimum state.
                    if (auto kept = detached.find(key); instance != nullptr && kept != detached.end()) {
                        instance->virtualSns = std::move(kept->second.virtualSns);
                        detached.erase(kept);
                    } else if (instance != nullptr && !detached.empty()) {
                        trimDetached();
                    }
                }
                if (instance == nullptr && !rejected) {
                    rejected = true;
                    rejectReason = DAVE_SAMPLE_REJECTED_BY_INSTANCES_LIMIT;
                }
            }
            const bool onlyUnregisters = sample.kind == rtps::ChangeKind::Unregistered;
            // A writer beyond the instance's limit of writers: its change is lost to this reader.
            const bool overWriters = !rejected && instance != nullptr && !onlyUnregisters &&
                                     !instanceAdmitsWriter(instance, sample.writer);
            if (overWriters) {
                pending.push_back(countLost(1, DAVE_SAMPLE_LOST_BY_REMOTE_WRITERS_PER_INSTANCE_LIMIT));
            }
            // A change its virtual writer sent already (through another writer, or again) is
            // dropped; the newest of each virtual writer is noted once the change is taken.
            const bool duplicate = !rejected && !overWriters && instance != nullptr && hasVirtual &&
                                   virtualDuplicate(instance, virtualWriter, virtualSn);
            // A virtual writer beyond the reader's or the instance's limit of virtual writers:
            // refused until one of those it tracks is forgotten.
            if (!rejected && !overWriters && !duplicate && instance != nullptr && hasVirtual &&
                !virtualWriterAdmitted(instance, virtualWriter)) {
                rejected = true;
                rejectReason = DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITERS_LIMIT;
            }
            if (duplicate) {
                ++cache.virtualDuplicateDropped;
                if (created && instance->samples.empty()) {
                    instance->writers.clear();
                    cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
                    instance->instanceState = DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
                    purgeInstanceIfDone(instance, true);  // never seen: no delay keeps it
                    instance = nullptr;
                }
            }
            if (!duplicate && !rejected && !overWriters && instance != nullptr &&
                (onlyUnregisters || ownershipAccepts(instance, sample.writer))) {
                // Keep the latest key for get-key and invalid samples. A type without a key (no
                // key hash to compute, none sent) has one instance and no key members to
                // follow: its first sample stands for it, the samples after it are not copied.
                const bool keyed = ts.keyHash != nullptr || sample.hasKeyHash;
                if (typed && (alive || keySample != nullptr) && (keyed || instance->keySample == nullptr)) {
                    const void *source = alive ? entry->sample : keySample;
                    if (instance->keySample == nullptr) {
                        instance->keySample = ts.createSample(ts.data);
                    }
                    if (instance->keySample != nullptr && ts.copy != nullptr) {
                        ts.copy(ts.data, instance->keySample, source);
                    }
                } else if (!typed && !alive) {
                    try {
                        instance->keyPayload = sample.payload;
                    } catch (const std::bad_alloc &) {
                    }
                }
                // An instance its writers unregistered stays so on a dispose (which then registers
                // no writer either) unless the reader propagates disposes of unregistered instances.
                const bool disposeHeld = !alive && instance->unregistered &&
                                         instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE &&
                                         qos.protocol.propagateDisposeOfUnregisteredInstances == 0;
                if (std::find(instance->writers.begin(), instance->writers.end(), sample.writer) ==
                            instance->writers.end() &&
                    sample.kind != rtps::ChangeKind::Unregistered &&
                    sample.kind != rtps::ChangeKind::DisposedUnregistered && !disposeHeld) {
                    instance->writers.push_back(sample.writer);
                }
                if (alive) {
                    bool drop = false;
                    // Destination order by source time stamp: nothing stamped further ahead of
                    // its reception than the tolerance, nor older than what the instance (in
                    // topic scope: any instance) already holds, less the tolerance.
                    if (qos.destinationOrder.kind == 1 && sample.haveTimestamp) {
                        const bool topicScope = qos.destinationOrder.scope == 1;
                        const bool hasNewest = topicScope ? hasTopicNewestSource : instance->hasNewestSource;
                        const VOXNtpTime &newest = topicScope ? topicNewestSource : instance->newestSource;
                        if (compareTime(sample.sourceTimestamp,
                                        addTime(entry->receptionTime,
                                                qos.destinationOrder.sourceTimestampTolerance)) > 0) {
                            drop = true;
                            ++cache.toleranceDropped;
                        } else if (hasNewest &&
                                   compareTime(sample.sourceTimestamp,
                                               subtractTime(newest,
                                                            qos.destinationOrder.sourceTimestampTolerance)) < 0) {
                            drop = true;
                            ++cache.oldSourceTimestampDropped;
                        }
                    }
                    if (!drop && !isZero(qos.timeBasedFilter.minimumSeparation) && instance->hasAccepted &&
                        now - instance->lastAccepted < toDuration(qos.timeBasedFilter.minimumSeparation)) {
                        drop = true;
                        timeFiltered.fetch_add(1, std::memory_order_relaxed);
                        filteredBytes.fetch_add(static_cast<int64_t>(sample.payload.size()),
                                                std::memory_order_relaxed);
                    }
                    const VOXNtpTime lifespan = lifespanOf(sample.writer);
                    entry->expiry = addTime(sample.haveTimestamp ? sample.sourceTimestamp : entry->receptionTime,
                                            lifespan);
                    if (!drop && !isInfinite(lifespan) && compareTime(entry->expiry, wallNow()) <= 0) {
                        drop = true;
                        ++cache.expiredDropped;
                    }
                    const bool keepAll = qos.history.kind == 1;
                    const int32_t perInstance = qos.resourceLimits.maxSamplesPerInstance;
                    const int32_t maxSamples = qos.resourceLimits.sampleAllocation.maximal;
                    if (!drop && keepAll && perInstance >= 0 &&
                        static_cast<int32_t>(instance->samples.size()) >= perInstance) {
                        rejected = true;
                        rejectReason = DAVE_SAMPLE_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT;
                    }
                    const bool evicts = !keepAll && qos.history.depth > 0 &&
                                        static_cast<int32_t>(instance->samples.size()) >= qos.history.depth;
                    if (!drop && !rejected && maxSamples >= 0 && sampleCount >= maxSamples && !evicts) {
                        rejected = true;
                        rejectReason = DAVE_SAMPLE_REJECTED_BY_SAMPLES_LIMIT;
                    }
                    if (!drop && !rejected && qos.maxSamplesPerRemoteWriter >= 0 && !evicts) {
                        auto counted = samplesPerWriter.find(sample.writer);
                        if (counted != samplesPerWriter.end() && counted->second.count > 0 &&
                            counted->second.count >= qos.maxSamplesPerRemoteWriter) {
                            rejected = true;
                            rejectReason = DAVE_SAMPLE_REJECTED_BY_REMOTE_WRITER_SAMPLES_PER_VIRTUAL_QUEUE_LIMIT;
                        }
                    }
                    if (!drop && !rejected) {
                        if (evicts) {
                            removeEntry(instance->samples.front());
                            ++cache.replacedDropped;
                        }
                        if (instance->instanceState != DAVE_ALIVE_INSTANCE_STATE) {
                            if (instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                                ++instance->disposedGeneration;
                            } else {
                                ++instance->noWritersGeneration;
                            }
                            cache.moveInstance(instance->instanceState, DAVE_ALIVE_INSTANCE_STATE);
                            instance->instanceState = DAVE_ALIVE_INSTANCE_STATE;
                            instance->viewState = DAVE_NEW_VIEW_STATE;
                            instance->unregistered = false;
                        }
                        Entry *added = entry.release();
                        added->serial = nextSerial++;
                        added->instance = instance;
                        added->disposedGeneration = instance->disposedGeneration;
                        added->noWritersGeneration = instance->noWritersGeneration;
                        bool inserted = false;
                        try {
                            linkEntry(instance, added);
                            inserted = true;
                            added->writerCount = countSample(added->writer);
                        } catch (const std::bad_alloc &) {
                        }
                        if (!inserted) {
                            // Out of memory: the sample is lost, the history stays whole.
                            freeEntry(added);
                            pending.push_back(countLost(1, DAVE_SAMPLE_LOST_BY_OUT_OF_MEMORY));
                        } else {
                            ++sampleCount;
                            sampleCountPeak = std::max(sampleCountPeak, sampleCount);
                            if (hasVirtual) {
                                noteVirtual(instance, virtualWriter, virtualSn, sample.writer);
                            }
                            if (appAckMode != 0) {
                                appAckHold(added);
                            }
                            instance->hasAccepted = true;
                            if (timed) {
                                instance->lastAccepted = now;
                                instance->lastUpdate = now;
                            }
                            if (sample.haveTimestamp && (!instance->hasNewestSource ||
                                                         compareTime(sample.sourceTimestamp, instance->newestSource) > 0)) {
                                instance->hasNewestSource = true;
                                instance->newestSource = sample.sourceTimestamp;
                            }
                            if (sample.haveTimestamp && (!hasTopicNewestSource ||
                                                         compareTime(sample.sourceTimestamp, topicNewestSource) > 0)) {
                                hasTopicNewestSource = true;
                                topicNewestSource = sample.sourceTimestamp;
                            }
                            dataAvailable = true;
                        }
                    }
                } else {
                    const bool disposes = sample.kind == rtps::ChangeKind::Disposed ||
                                          sample.kind == rtps::ChangeKind::DisposedUnregistered;
                    const bool unregisters = sample.kind == rtps::ChangeKind::Unregistered ||
                                             sample.kind == rtps::ChangeKind::DisposedUnregistered;
                    if (disposes && !disposeHeld &&
                        instance->instanceState != DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                        cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
                        instance->instanceState = DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
                        instance->notAliveSince = now;
                        addInvalidSample(instance, sample.writer, sample.sn, sample.sourceTimestamp,
                                         sample.haveTimestamp);
                        dataAvailable = true;
                    }
                    if (hasVirtual) {
                        noteVirtual(instance, virtualWriter, virtualSn, sample.writer);
                    }
                    if (unregisters) {
                        const uint32_t before = instance->instanceState;
                        leaveInstance(instance, sample.writer, true);
                        // A disposed instance that its last writer unregisters stays disposed
                        // unless the reader propagates unregisters of disposed instances.
                        if (instance->writers.empty() &&
                            instance->instanceState == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE &&
                            qos.protocol.propagateUnregisterOfDisposedInstances != 0) {
                            cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
                            instance->instanceState = DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
                            instance->notAliveSince = now;
                            addInvalidSample(instance, sample.writer, sample.sn, sample.sourceTimestamp,
                                             sample.haveTimestamp);
                        }
                        if (instance->instanceState == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
                            instance->unregistered = true;
                        }
                        dataAvailable = dataAvailable || before != instance->instanceState;
                    }
                    purgeInstanceIfDone(instance);
                }
            }
            if (rejected) {
                refused = true;
                refusedSince.store(true);
                // A sample offered again from a repair is not counted again.
                auto last = lastRefused.find(sample.writer);
                const bool again = last != lastRefused.end() && last->second == sample.sn;
                try {
                    lastRefused[sample.writer] = sample.sn;
                } catch (const std::bad_alloc &) {
                }
                if (!again) {
                    ++rejectedStatus.totalCount;
                    ++rejectedStatus.totalCountChange;
                    rejectedStatus.lastReason = rejectReason;
                    rejectedStatus.lastInstanceHandle = handleOf(key);
                    PendingStatus status{};
                    status.event = DAVE_PS_LISTENER_SAMPLE_REJECTED;
                    status.bit = DAVE_STATUS_SAMPLE_REJECTED;
                    status.data.rejected = rejectedStatus;
                    pending.push_back(status);
                }
                // An instance made only for this sample goes again.
                if (created && instance != nullptr && instance->samples.empty()) {
                    instance->writers.clear();
                    cache.moveInstance(instance->instanceState, DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
                    instance->instanceState = DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
                    purgeInstanceIfDone(instance, true);  // never seen: no delay keeps it
                }
            }
        }
        // Data available is raised here, by a plain store under the mutex (the dispatch after
        // it then finds it set and only tells the status condition and the listeners).
        if (dataAvailable) {
            endpoint->statusChanges.raiseHeld(DAVE_STATUS_DATA_AVAILABLE);
        }
        if ((dataAvailable || !pending.empty()) && hasReadConditions()) {
            updateConditions(workerNow());
        }
    }
    if (entry != nullptr) {
        freeEntry(entry.release());  // not kept: back to the pool with its sample
    }
    if (keySample != nullptr) {
        ts.deleteSample(ts.data, keySample);
    }
    // On a receive thread handling a message, data available is raised once for all the samples
    // of the message (a listener then takes them together), when the message is done.
    if (dataAvailable && mayDefer && rtps::deferDeliveryEnd(this)) {
        dataAvailableDeferred.store(true);
        dataAvailable = false;
    }
    if (pending.count != 0 || dataAvailable) {
        dispatch(pending.items, pending.count, dataAvailable, workerNow());
    }
    // Received, unless refused for room (offered again then).
    if (checkpointed && !refused) {
        checkpoints->note(progressWriter, progressSn);
    }
    return !refused;
}

void DAVEPsReader::onSamplesLost(const rtps::Guid &writer, uint64_t count)
{
    if (coherentSets) {
        std::lock_guard<std::mutex> lock(coherentMutex);
        auto open = coherentHolds.find(writer);
        if (open != coherentHolds.end()) {
            open->second.broken = true;
        }
    }
    PendingStatus status{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        status = countLost(static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX)), DAVE_SAMPLE_LOST_BY_WRITER);
    }
    dispatch({status}, false, threadWorker());
}

void DAVEPsReader::onLivelinessChanged(const rtps::Guid &writer, bool alive)
{
    ZIZOWorker *worker = threadWorker();
    PendingStatus status{};
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        RemoteWriter &remote = writers[writer];
        writerKnown(writer, true);
        if (remote.alive == alive) {
            return;
        }
        remote.alive = alive;
        if (alive) {
            ++livelinessStatus.aliveCount;
            ++livelinessStatus.aliveCountChange;
            if (remote.notAlive) {
                // A writer heard again after its lease ran out is no longer counted not alive.
                remote.notAlive = false;
                --livelinessStatus.notAliveCount;
                --livelinessStatus.notAliveCountChange;
            }
        } else {
            remote.notAlive = true;
            remote.notAliveSince = SteadyClock::now();
            --livelinessStatus.aliveCount;
            --livelinessStatus.aliveCountChange;
            ++livelinessStatus.notAliveCount;
            ++livelinessStatus.notAliveCountChange;
            const int64_t before = sampleCount;
            writerLeaves(writer);
            dataAvailable = before != sampleCount;
            updateConditions(worker);
        }
        livelinessStatus.lastPublicationHandle = handleOf(writer);
        status = PendingStatus::livelinessChanged(livelinessStatus);
    }
    dispatch({status}, dataAvailable, worker);
}

/* Exclusive ownership judges a sample by its writer's strength. The engine delivers a writer's
 * samples as soon as it matched the writer, and the reader hears of the match (and of the
 * strength) when the matching thread lets go of its locks: a sample that comes first would be
 * judged at strength 0 and a stronger writer's first samples dropped. The strength is then read
 * from discovery here, outside the lock, as the match will read it. */
void DAVEPsReader::learnWriterStrength(const rtps::Guid &writer)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto known = writers.find(writer);
        if (engine == nullptr || (known != writers.end() && known->second.strengthKnown)) {
            return;
        }
    }
    try {
        disc::EndpointData data;
        if (!engine->endpointData(writer, &data) || !data.isWriter()) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        RemoteWriter &known = writers[writer];
        writerKnown(writer, true);
        if (!known.strengthKnown) {
            known.strength = data.qos.ownershipStrength;
            known.strengthKnown = true;
        }
    } catch (const std::bad_alloc &) {
    }
}

void DAVEPsReader::onMatched(const rtps::Guid &remote)
{
    // The writer's ownership strength, as discovery announced it (a writer of this participant's
    // as it was made).
    // Its lifespan, likewise: its samples expire here at their source time stamp plus it.
    int32_t strength = 0;
    VOXNtpTime lifespan = osapi::kNtpTimeInfinite;
    std::string roleName;
    if (engine != nullptr) {
        try {
            disc::EndpointData data;
            if (engine->endpointData(remote, &data)) {
                strength = data.qos.ownershipStrength;
                lifespan = data.qos.lifespan;
                roleName = data.roleName;
            }
        } catch (const std::bad_alloc &) {
        }
    }
    PendingStatus status{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!matchedWriters.insert(remote).second) {
            return;
        }
        RemoteWriter &known = writers[remote];
        writerKnown(remote, true);
        known.strength = strength;
        known.strengthKnown = true;
        known.lifespan = lifespan;
        noteWriterLifespan(lifespan);
        // Samples of the writer may have come in before this call (the engine delivers as soon
        // as it matched; this call can be held until the matching thread lets go of its locks):
        // they were kept without the writer's lifespan, so they take it now.
        if (!isInfinite(lifespan)) {
            const VOXNtpTime kept = lifespanOf(remote);
            for (auto &[key, instance] : instances) {
                for (Entry *entry : instance->samples) {
                    if (entry->writer == remote) {
                        const VOXNtpTime expiry =
                                addTime(entry->hasSourceTime ? entry->sourceTime : entry->receptionTime, kept);
                        if (compareTime(expiry, entry->expiry) < 0) {
                            entry->expiry = expiry;
                        }
                    }
                }
            }
        }
        ++matchedStatus.totalCount;
        ++matchedStatus.totalCountChange;
        ++matchedStatus.currentCount;
        ++matchedStatus.currentCountChange;
        matchedStatus.currentCountPeak = std::max(matchedStatus.currentCountPeak, matchedStatus.currentCount);
        matchedStatus.lastPublicationHandle = handleOf(remote);
        status = PendingStatus::subscriptionMatched(matchedStatus);
    }
    if (groupSets) {
        groupWriterMatched(this, remote, true);
    }
    dispatch({status}, false, threadWorker());
    virtualWriterMatched(remote, &roleName);
    dave::notifyMatchingPair(service, endpoint, remote, true);
    dave::instanceStateWriterMatched(this, remote);
}

/* A matched writer announced changed policies (set_qos): the reader takes its ownership strength
 * and lifespan anew. Its later samples expire by the new lifespan, and the instances it owns are
 * held at its new strength, so that a writer now stronger takes them over. */
void DAVEPsReader::onMatchedChanged(const rtps::Guid &remote)
{
    disc::EndpointData data;
    try {
        if (engine == nullptr || !engine->endpointData(remote, &data) || !data.isWriter()) {
            return;
        }
    } catch (const std::bad_alloc &) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto known = writers.find(remote);
    if (known == writers.end()) {
        return;
    }
    known->second.strength = data.qos.ownershipStrength;
    known->second.strengthKnown = true;
    known->second.lifespan = data.qos.lifespan;
    noteWriterLifespan(data.qos.lifespan);
    for (auto &[key, instance] : instances) {
        if (instance->hasOwner && instance->owner == remote) {
            instance->ownerStrength = data.qos.ownershipStrength;
        }
    }
}

/* Under the lock: a writer whose samples live `lifespan` matched. A finite one makes samples
 * expire in the history, on the timer (started here once the reader is enabled; enabling starts
 * it otherwise). */
void DAVEPsReader::noteWriterLifespan(const VOXNtpTime &lifespan)
{
    if (isInfinite(lifespan)) {
        return;
    }
    if (compareTime(lifespan, shortestWriterLifespan) < 0) {
        shortestWriterLifespan = lifespan;
    }
    writerLifespans.store(true);
    if (enabled.load() && !timer.joinable() && !timerStop) {
        try {
            timer = std::thread([this] { runTimer(); });
        } catch (const std::system_error &) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader timer");
        }
    }
}

void DAVEPsReader::onUnmatched(const rtps::Guid &remote)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (matchedWriters.erase(remote) == 0) {
            return;
        }
    }
    dave::notifyMatchingPair(service, endpoint, remote, false);
    virtualWriterMatched(remote, nullptr);
    if (coherentSets) {
        dropCoherentSet(remote);
    }
    if (groupSets) {
        groupWriterMatched(this, remote, false);
    }
    {
        std::lock_guard<std::mutex> lock(protocolMutex);
        matchedProtocolOffset.erase(remote);
        matchedProtocolBase.erase(remote);
    }
    ZIZOWorker *worker = threadWorker();
    std::vector<PendingStatus> pending;
    try {
        pending.reserve(2);
    } catch (const std::bad_alloc &) {
        return;
    }
    bool dataAvailable = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        admittedWriters.erase(std::remove(admittedWriters.begin(), admittedWriters.end(), remote),
                              admittedWriters.end());
        auto known = writers.find(remote);
        if (known != writers.end()) {
            if (known->second.alive || known->second.notAlive) {
                // A writer that goes is counted neither alive nor not alive any more.
                if (known->second.alive) {
                    --livelinessStatus.aliveCount;
                    --livelinessStatus.aliveCountChange;
                } else {
                    --livelinessStatus.notAliveCount;
                    --livelinessStatus.notAliveCountChange;
                }
                livelinessStatus.lastPublicationHandle = handleOf(remote);
                const PendingStatus status = PendingStatus::livelinessChanged(livelinessStatus);
                pending.push_back(status);
            }
            writers.erase(known);
        }
        writerKnown(remote, false);
        forgetEmptyCount(remote);
        virtualWritersLose(remote);
        const int64_t before = sampleCount;
        writerLeaves(remote);
        dataAvailable = before != sampleCount;
        updateConditions(worker);
        --matchedStatus.currentCount;
        --matchedStatus.currentCountChange;
        matchedStatus.lastPublicationHandle = handleOf(remote);
        const PendingStatus status = PendingStatus::subscriptionMatched(matchedStatus);
        pending.push_back(status);
    }
    dispatch(pending, dataAvailable, worker);
    dave::instanceStateWriterUnmatched(this, remote);
}

void DAVEPsReader::onIncompatibleQos(const rtps::Guid & /*remote*/, uint32_t policies)
{
    PendingStatus status{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++incompatibleStatus.totalCount;
        ++incompatibleStatus.totalCountChange;
        for (uint32_t bit = 1; bit != 0 && bit <= policies; bit <<= 1) {
            if ((policies & bit) == 0) {
                continue;
            }
            const int32_t id = policyIdOf(bit);
            if (id == 0) {
                continue;
            }
            incompatibleStatus.lastPolicyId = id;
            for (DAVEQosPolicyCount &slot : incompatibleStatus.policies) {
                if (slot.policyId == id) {
                    ++slot.count;
                    break;
                }
            }
        }
        status.event = DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS;
        status.bit = DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS;
        status.data.incompatible = incompatibleStatus;
    }
    dispatch({status}, false, threadWorker());
}
