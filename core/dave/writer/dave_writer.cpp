/* Writers of the presentation layer: creation, enabling, QoS and deletion of the writer entity
 * over its engine writer (dave_writer.h); its other parts are in dave_writer_*.cpp
 * (dave_writer_private.h). */
#include "dave/writer/dave_writer_private.h"

namespace vox::dave::writer {

// Hands `self` straight back, so an entry point checks its argument with one comparison; for null
// it has already logged and set the reason, and the caller just returns its failure value.
DAVEPsWriter *writerOf(DAVEPsWriter *self, DAVEReturnCode_t *reason)
{
    if (self == nullptr) {
        WRITER_LOG_BAD_PARAMETER("self");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
    }
    return self;
}

}  // namespace vox::dave::writer

namespace vox::dave::writer {

/* The policies the engine announces of a writer of this QoS in a group of this property. False
 * for a kind the engine does not know. */
bool announcedQos(const DAVEPsWriterQos &qos, const DAVEPsGroupProperty &group, disc::EndpointQos *out)
{
    // Value-initialised, so a policy not copied below reaches the conversion as zero. Presentation
    // and partition come from the group's property, all others from the writer's QoS, which is why
    // a change of the group's property matters to the writer's announcement too.
    dave::EndpointPolicies policies{};
    policies.durability = qos.durability;
    policies.deadline = qos.deadline;
    policies.latencyBudget = qos.latencyBudget;
    policies.liveliness = qos.liveliness;
    policies.reliability = qos.reliability;
    policies.ownership = qos.ownership;
    policies.ownershipStrength = qos.ownershipStrength;
    policies.destinationOrder = qos.destinationOrder;
    policies.presentation = group.presentation;
    policies.partition = group.partition;
    policies.history = qos.history;
    policies.lifespan = qos.lifespan;
    policies.dataRepresentation = qos.representation;
    // The conversion comes before the two assignments below: they add to what it wrote in `out`,
    // and the acknowledgment flag reads the converted `out->reliability`.
    if (!dave::toEngine(policies, out)) {
        return false;
    }
    out->serviceKind = qos.service.kind;
    /* A reliable writer's protocol may do without positive acknowledgments (announced). */
    out->disablePositiveAcks = out->reliability == disc::ReliabilityKind::Reliable &&
                               (qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0 &&
                               qos.protocol.disablePositiveAcks != 0;
    return true;
}

}  // namespace vox::dave::writer

extern "C" {

// Fills in the defaults a caller starts from before changing single policies. They pass the checks
// of DAVEParticipant_createLocalWriter as they stand: history kind 0 with depth 1, an unlimited
// maxSamplesPerInstance, reliable, one representation with value 0.
void DAVEPsWriterQos_initialize(DAVEPsWriterQos *self)
{
    if (self == nullptr) {
        return;
    }
    // What is not set below stays zero or null: no flow controller (so no asynchronous state is
    // made), batching off, no user data, no channels, and a zero virtual GUID that stands for "use
    // the endpoint's own".
    std::memset(self, 0, sizeof(*self));
    const VOXNtpTime infinite = osapi::kNtpTimeInfinite;
    self->durability.kind = 0;
    self->durability.directCommunication = 1;
    self->durability.writerDepth = -1;
    self->durability.storageSettings.journalKind = DAVE_PERSISTENT_JOURNAL_OFF;
    self->durability.storageSettings.synchronizationKind = DAVE_PERSISTENT_SYNCHRONIZATION_OFF;
    self->durabilityService.history.depth = 1;
    self->durabilityService.resourceLimits.sampleAllocation = {-1, -1, -1};
    self->durabilityService.resourceLimits.instanceAllocation = {-1, -1, -1};
    self->durabilityService.resourceLimits.maxSamplesPerInstance = -1;
    self->deadline = infinite;
    self->latencyBudget = osapi::kNtpTimeZero;
    self->liveliness.kind = 0;
    self->liveliness.leaseDuration = infinite;
    self->liveliness.assertionsPerLeaseDuration = 3;
    self->reliability.kind = DAVE_RELIABILITY_RELIABLE;
    // With the default reliable kind this is also how long destroying the writer may wait for
    // acknowledgments of a batch flushed at the end.
    self->reliability.maxBlockingTime = osapi::ntpTimeFromMilliseconds(100);
    self->destinationOrder.kind = 0;
    self->history.kind = 0;
    self->history.depth = 1;
    // -1 means no limit here; 0 would be refused at creation.
    self->maxSamples = -1;
    self->resourceLimits.sampleAllocation = {32, -1, -1};
    self->resourceLimits.instanceAllocation = {32, -1, -1};
    self->resourceLimits.maxSamplesPerInstance = -1;
    self->resourceLimits.instanceHashBuckets = 1;
    self->lifespan = infinite;
    self->writerDataLifecycle.autodisposeUnregisteredInstances = 1;
    self->writerDataLifecycle.autopurgeUnregisteredInstancesDelay = infinite;
    self->writerDataLifecycle.autopurgeDisposedInstancesDelay = infinite;
    self->writerResourceLimits.initialConcurrentBlockingThreads = 1;
    self->writerResourceLimits.maxConcurrentBlockingThreads = 1;
    self->writerResourceLimits.autoregisterInstances = 1;
    self->writerResourceLimits.maxRemoteReaderFilters = -1;
    self->writerResourceLimits.maxRemoteReaders = -1;
    self->writerResourceLimits.cookieMaxLength = -1;
    self->writerResourceLimits.initialVirtualWriters = 1;
    self->writerResourceLimits.maxVirtualWriters = -1;
    self->writerResourceLimits.loanedSampleAllocation = {1, -1, -1};
    self->writerKindFlags = DAVE_WRITER_KIND_FLAG_STATEFUL;
    // While this is 1, enableWriterEngine ignores `unicastLocators`. A caller who fills the
    // locators must also clear the flag for them to reach the engine.
    self->unicastLocatorsUnset = 1;
    self->publishMode.publicationPriority = 0;
    self->batch.maxDataBytes = -1;
    self->batch.maxMetaDataBytes = -1;
    self->batch.maxSamples = -1;
    self->batch.maxFlushDelay = infinite;
    self->batch.threadSafeWrite = 1;
    self->representation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    // One representation, value 0: creation then leaves `xcdr2` false and takes the CDR_LE
    // encapsulation. A first value of 2 would select CDR2_LE, and another value is refused.
    self->representation.length = 1;
    self->representation.value[0] = 0;
    self->instanceStateConsistency = 1;
}

namespace {

/* Opens the file of a writer whose storage settings are enabled (true without one): a writer
 * whose durability keeps samples for late joiners keeps them there, a volatile one its identity
 * and sequence numbers alone. False, with one log line naming the file and the reason, when the
 * file is refused. */
bool openStore(DAVEPsWriter *w, const DAVEDurabilityQosPolicy &durability, const char *topicName, const char *typeName)
{
    // When storage is off or has no file name, `w->store` stays null, and enableWriterEngine takes
    // that as "no history to restore".
    const DAVEPersistentStorageSettings &settings = durability.storageSettings;
    if (settings.enable == 0 || settings.fileName == nullptr) {
        return true;
    }
    std::string why;
    try {
        // A refusal is a null store with the reason in `why`, not an exception; the exception
        // caught below is lack of memory alone.
        w->store = store::WriterHistoryStore::open(dave::storeSettingsOf(settings), topicName, typeName, &why);
        if (w->store != nullptr) {
            return true;
        }
        // The store's own reason is put behind the file name, so that the one log line tells both.
        why = std::string("persistent storage file \"") + settings.fileName + "\": " + why;
    } catch (const std::bad_alloc &) {
        why = "persistent storage file (out of memory)";
    }
    WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, why.c_str());
    return false;
}

/* Before the engine writer is made: its changes carry the stored writer's identity (the file's
 * first writer records its own: its virtual GUID, or its GUID), and it starts from the stored
 * history. False when the identity could not be recorded. */
bool useStore(DAVEPsWriter *w, rtps::WriterConfig *config)
{
    // Called by enableWriterEngine without the writer's mutex held, since the function takes it by
    // itself and the mutex is not recursive.
    std::array<uint8_t, 16> stored{};
    // An identity found in the file wins over the one in the QoS: a restarted writer goes on under
    // the identity its stored changes were written with, even if its endpoint GUID is a new one.
    if (w->store->identity(&stored)) {
        DAVEOctetGuid octets{};
        std::memcpy(octets.value, stored.data(), sizeof(octets.value));
        std::lock_guard<std::mutex> lock(w->mutex);
        w->qos.protocol.virtualGuid = dave::toDave(dave::toEngine(octets));
    } else {
        // First use of the file: a virtual GUID set by the user is recorded, else the endpoint's
        // GUID. With both the file and the QoS without an identity, the endpoint's GUID thus
        // becomes the lasting one.
        const DAVEGuid own = isZero(w->qos.protocol.virtualGuid) ? w->endpoint->guid : w->qos.protocol.virtualGuid;
        const DAVEOctetGuid octets = dave::toDaveOctets(dave::toEngine(own));
        std::memcpy(stored.data(), octets.value, stored.size());
        // Recorded before the QoS takes it over, so a failed write to the file leaves the writer's
        // QoS as it was and the enabling fails.
        if (!w->store->setIdentity(stored)) {
            WRITER_LOG(VOX_LOG_ANY_FAILURE_s, "persistent storage file (writer identity not written)");
            return false;
        }
        std::lock_guard<std::mutex> lock(w->mutex);
        w->qos.protocol.virtualGuid = own;
    }
    config->store = w->store;
    // The list stays in `config` for createWriter; the loop further down reads it and takes
    // nothing out.
    config->restored = w->store->takeRestored();
    // writer_memory_state false: the payloads beyond the sample cache stay in the file only, and
    // the instances beyond the instance cache (of a writer that keeps them for late joiners).
    const DAVEPersistentStorageSettings &storage = w->qos.durability.storageSettings;
    // With writerMemoryState 0 and a maximal of 256, 256 is handed on as the sample cache. A
    // maximal of -1 or 0 leaves the engine's configured default.
    if (storage.writerMemoryState == 0 && storage.writerSampleCacheAllocation.maximal > 0) {
        config->storeSampleCache = storage.writerSampleCacheAllocation.maximal;
    }
    // Held to the end of the function: the instance cache size and the restored instances are
    // state that other methods use under this mutex.
    std::lock_guard<std::mutex> lock(w->mutex);
    if (storage.writerMemoryState == 0 && storage.writerInstanceCacheAllocation.maximal > 0 &&
        w->qos.durability.kind != 0) {
        w->instanceCache = static_cast<std::size_t>(storage.writerInstanceCacheAllocation.maximal);
    }
    // The instances of the stored changes, in the state their last change left them (their key
    // samples come with their next write, or from the file when it kept the instance), with the
    // ones the file kept. A volatile writer takes up none: it keeps nothing for late joiners, and
    // the engine drops what the file held.
    if (w->qos.durability.kind == 0) {
        return true;
    }
    // Gathers one record per key from the list of changes. For a key with changes 4 (alive), 5
    // (alive) and 7 (disposed), the record ends with lastSn 7, two writes counted, state Disposed
    // and still registered.
    std::map<rtps::KeyHash, Instance, rtps::Octets16Less> restored;
    for (const store::StoredChange &change : config->restored) {
        // A change without a key belongs to no instance, so there is nothing to rebuild from it;
        // it still goes to the engine with the others.
        if (!change.hasKey) {
            continue;
        }
        rtps::KeyHash keyHash{};
        std::memcpy(keyHash.data(), change.key.data(), keyHash.size());
        Instance &instance = restored[keyHash];
        instance.handle = handleOfKey(keyHash);
        // Overwritten by every change of the key, so the last one in the list decides, as it does
        // for the state below.
        instance.lastSn = change.sn;
        switch (static_cast<rtps::ChangeKind>(change.kind)) {
        case rtps::ChangeKind::Alive:
            instance.state = InstanceState::Alive;
            instance.registered = true;
            ++instance.written;
            break;
        // Disposing does not unregister: `registered` keeps what earlier changes of the key made
        // it.
        case rtps::ChangeKind::Disposed:
            instance.state = InstanceState::Disposed;
            break;
        // Both kinds end in the same state. Whether the instance was disposed as well is not kept
        // in the record.
        case rtps::ChangeKind::Unregistered:
        case rtps::ChangeKind::DisposedUnregistered:
            instance.state = InstanceState::Unregistered;
            instance.registered = false;
            break;
        }
    }
    // Runs after the cache size is set and under the lock taken above, as does the refresh that
    // follows.
    restoreInstances(w, std::move(restored));
    refreshCache(w);
    return true;
}

}  // namespace

// Creates the writer's record and its endpoint, not its engine writer, which enableWriterEngine
// makes later. The order is check, copy the QoS, open the store, attach to the type, create the
// endpoint, set up asynchronous state, and enter the writer in `g_writers`. A failure undoes the
// steps before it and returns null with the reason set, so a caller has nothing to clean up. A
// successful writer is to be given back through DAVEParticipant_destroyLocalWriter.
DAVEPsWriter *DAVEParticipant_createLocalWriter(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                                int32_t *needEnable, DAVEPsGroup *group, const char *topicName,
                                                const char *typeName, uint32_t objectId, const DAVEPsWriterQos *qos,
                                                const DAVEPsListener *listener, uint32_t mask, ZIZOWorker *worker)
{
    if (participant == nullptr || group == nullptr || topicName == nullptr || typeName == nullptr ||
        qos == nullptr || worker == nullptr) {
        // Names the first null argument in the order of the test above; the worker is what remains
        // when none of the others is null.
        WRITER_LOG_BAD_PARAMETER(participant == nullptr ? "participant"
                                 : group == nullptr     ? "group"
                                 : topicName == nullptr ? "topicName"
                                 : typeName == nullptr  ? "typeName"
                                 : qos == nullptr       ? "qos"
                                                        : "worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    if (DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_WRITER) {
        WRITER_LOG_BAD_PARAMETER("group is not a writer group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    // Kind 1 keeps all samples and 0 the last `depth` ones. The depth is checked for kind 0 alone,
    // so a keep-all writer may carry any depth.
    const bool keepAll = qos->history.kind == 1;
    // Refuses combinations that contradict each other. Keep-last with depth 10 and
    // maxSamplesPerInstance 5 fails, while the same depth with -1 (no limit) passes. A maxSamples
    // of 0 fails, as do unknown history or reliability kinds and a first representation other than
    // 0 or 2.
    if ((qos->history.kind != 0 && !keepAll) || (!keepAll && qos->history.depth <= 0) ||
        (qos->reliability.kind != DAVE_RELIABILITY_RELIABLE && qos->reliability.kind != DAVE_RELIABILITY_BEST_EFFORT) ||
        (qos->maxSamples >= 0 && qos->maxSamples == 0) ||
        (!keepAll && qos->resourceLimits.maxSamplesPerInstance >= 0 &&
         qos->history.depth > qos->resourceLimits.maxSamplesPerInstance) ||
        (qos->representation.length > DAVE_DATA_REPRESENTATION_MAX) ||
        (qos->representation.length > 0 && qos->representation.value[0] != 0 && qos->representation.value[0] != 2)) {
        WRITER_LOG(VOX_LOG_INCONSISTENT_PROPERTY_s, "writer QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return nullptr;
    }
    // The type must have been registered with the participant under this name beforehand, with a
    // plug-in that can serialize.
    DAVETypePlugin *plugin = DAVEParticipant_lookupTypePlugin(participant, typeName, worker);
    if (plugin == nullptr || plugin->serialize == nullptr) {
        WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "type not registered");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return nullptr;
    }

    // Frees the record on every early return below. It does not undo attachments to the type or
    // the endpoint, so the later failure paths do that by hand before returning.
    std::unique_ptr<DAVEPsWriter> w;
    try {
        w = std::make_unique<DAVEPsWriter>();
        w->typeName = typeName;
        // A shallow copy: its pointers still lead to the caller's buffers. The block below copies
        // what the writer keeps, and the statements after it point the copy at the writer's own
        // storage or clear the pointer.
        w->qos = *qos;
        noteWriteTimes(w.get());
        // This flag and the two below are atomic copies of facts derived from the QoS.
        // DAVEPsWriter_setQos must store them again when the policies change: batching at any
        // time, the other two while there is no engine writer.
        w->batching.store(qos->batch.enable != 0, std::memory_order_relaxed);
        w->roomLimited.store(limitsInstanceRoom(w.get()), std::memory_order_relaxed);
        w->marksHistory.store(replacesEmptyInstances(w.get()), std::memory_order_relaxed);
        // initial_concurrent_blocking_threads needs nothing made ahead: a blocked write costs a
        // count, not a record.
        w->blockingGate.setLimit(qos->writerResourceLimits.maxConcurrentBlockingThreads);
        // initial_virtual_writers counts the writer's own, which is not kept.
        w->virtualWriters.reserve(static_cast<std::size_t>(
                std::clamp(qos->writerResourceLimits.initialVirtualWriters - 1, 0, 1024)));
        if (qos->userData.buffer != nullptr && qos->userData.length > 0) {
            w->userData.assign(qos->userData.buffer, qos->userData.buffer + qos->userData.length);
        }
        // Null becomes an empty string here and turns back into null when the QoS copy is pointed
        // at these strings.
        w->publicationName = qos->publicationName.name != nullptr ? qos->publicationName.name : "";
        w->publicationRole = qos->publicationName.roleName != nullptr ? qos->publicationName.roleName : "";
        if (qos->channels.locators != nullptr) {
            // Channels beyond the engine's kMaxChannels are dropped; `channels.count` in the kept
            // QoS is set later to the number that remains.
            for (int32_t i = 0; i < qos->channels.count && i < static_cast<int32_t>(rtps::WriterConfig::kMaxChannels);
                 ++i) {
                w->channelLocators.push_back(dave::toEngine(qos->channels.locators[i]));
                // Locators and priorities are kept in step, one priority for each locator, with 0
                // where the caller gave none.
                w->channelPriorities.push_back(qos->channels.priorities != nullptr ? qos->channels.priorities[i] : 0);
                if (qos->channels.expressions != nullptr) {
                    const char *expression = qos->channels.expressions[i];
                    // A null expression is kept as an empty one, so the announced channels stay
                    // aligned with the locators.
                    w->announcedChannels.channels.push_back(
                            {w->channelLocators.back(), expression != nullptr ? expression : ""});
                }
            }
            if (qos->channels.expressions != nullptr && qos->channels.filterName != nullptr) {
                w->announcedChannels.filterName = qos->channels.filterName;
            }
        }
        if (qos->availability.enableRequiredSubscriptions != 0 && qos->availability.groups != nullptr) {
            for (int32_t i = 0; i < qos->availability.groupLength; ++i) {
                const DAVEEndpointGroup &group = qos->availability.groups[i];
                // A group without a role name or with a quorum of 0 or less asks for nothing and
                // is left out.
                if (group.roleName != nullptr && group.quorumCount > 0) {
                    w->requiredGroups.push_back({group.roleName, group.quorumCount});
                }
            }
        }
        if (qos->encapsulation.properties != nullptr) {
            // The smaller of length and maximum is copied: with length 5 and maximum 3, three
            // entries, so the copy does not run past the capacity the sequence states.
            w->encapsulations.assign(qos->encapsulation.properties,
                                     qos->encapsulation.properties +
                                             std::min(qos->encapsulation.length, qos->encapsulation.maximum));
        }
        for (uint32_t i = 0; qos->dataTags.elements != nullptr && i < qos->dataTags.length; ++i) {
            const DAVEProperty &tag = qos->dataTags.elements[i];
            w->dataTags.emplace_back(tag.name != nullptr ? tag.name : "", tag.value != nullptr ? tag.value : "");
        }
        // Taken from the caller's full property list, which is cleared from the kept QoS below;
        // these are what enableWriterEngine hands to the engine as `properties`.
        w->propagated = dave::propagatedProperties(qos->property);
    } catch (const std::bad_alloc &) {
        // Nothing outside the record has been touched so far, so dropping it is the whole undo.
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // Buffers the writer does not keep are not referred to after creation.
    w->qos.userData.buffer = w->userData.empty() ? nullptr : w->userData.data();
    // Maximum equals length because the buffer is the vector's own storage. Whoever replaces
    // `userData` must refresh all three fields with it, as DAVEPsWriter_setQos does.
    w->qos.userData.maximum = static_cast<uint32_t>(w->userData.size());
    w->qos.userData.length = static_cast<uint32_t>(w->userData.size());
    // Points into the writer's string, which must therefore not be changed without setting this
    // pointer again.
    w->qos.publicationName.name = w->publicationName.empty() ? nullptr : &w->publicationName[0];
    w->qos.publicationName.roleName = w->publicationRole.empty() ? nullptr : &w->publicationRole[0];
    w->qos.property = DAVESequenceProperty{};
    w->qos.channels.locators = nullptr;  // in channelLocators
    w->qos.channels.filterName = nullptr;  // in announcedChannels
    w->qos.channels.expressions = nullptr;
    w->qos.channels.priorities = nullptr;  // in channelPriorities
    // The count of the channels kept, which can be lower than the caller's when the list was cut
    // at the engine's limit.
    w->qos.channels.count = static_cast<int32_t>(w->channelLocators.size());
    /* The groups live on in requiredGroups. */
    w->qos.dataTags = DAVESequenceProperty{};
    w->qos.availability.groups = nullptr;
    w->qos.availability.groupLength = 0;
    w->qos.availability.groupCapacity = 0;
    w->qos.availability.strings = nullptr;
    // Reset first, so that an empty or missing list leaves no pointer to the caller's buffer; a
    // kept list is pointed at just below.
    w->qos.encapsulation = DAVETransportEncapsulationQosPolicy{};
    if (!w->encapsulations.empty()) {
        w->qos.encapsulation.properties = w->encapsulations.data();
        w->qos.encapsulation.length = static_cast<uint32_t>(w->encapsulations.size());
        w->qos.encapsulation.maximum = w->qos.encapsulation.length;
    }
    // The security mask stays in the copy and is what DAVEPsWriter_getSecurityAttributesMask
    // returns.
    w->qos.security.properties = nullptr;
    try {
        // The storage settings hold pointers to strings too, such as the file name. It is the
        // writer's copy of the settings that is handed over, not the caller's.
        w->storageNames.keep(&w->qos.durability.storageSettings);
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    w->participant = participant;
    w->sourceClock = dave::participantExternalClock(participant);
    w->sourceClockSystem = osapi::isSystemClock(w->sourceClock);
    w->group = group;
    w->service = DAVEPsGroup_getService(group);
    w->plugin = plugin;
    // The same rule as in DAVEPsWriter_setQos, which works it out again while the writer has no
    // engine. Both fields must change together: value 2 gives `xcdr2` and CDR2_LE, 0 or an empty
    // list gives CDR_LE.
    w->xcdr2 = qos->representation.length > 0 && qos->representation.value[0] == 2;
    w->encapsulationId = w->xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_LE : VOX_CDR_ENCAPSULATION_ID_CDR_LE;
    // A plug-in without getKeyKind counts as unkeyed. This also chooses the kind octet of the
    // writer's entity id further down.
    w->keyed = plugin->getKeyKind != nullptr && plugin->getKeyKind() != DAVE_TYPE_PLUGIN_NO_KEY;
    w->incompatible.lastPolicyId = 0;
    // The kinds are numbered from 0 by the loop below, so -1 matches none of them.
    w->reliableQueue.currentEventKind = -1;
    for (int32_t i = 0; i < DAVE_RELIABLE_QUEUE_EVENT_KIND_COUNT; ++i) {
        w->reliableQueue.eventCounts[i].kind = i;
    }

    // The file the history is kept in: a writer whose file is refused is not made.
    if (!openStore(w.get(), qos->durability, topicName, typeName)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return nullptr;
    }

    // Attach to the type.
    if (plugin->onParticipantAttached != nullptr) {
        w->participantData = plugin->onParticipantAttached(DAVEParticipant_getTypeRegistrationData(participant,
                                                                                                   typeName, worker),
                                                           DAVEParticipant_getTypePluginParticipantInfo(participant),
                                                           VOX_TRUE, nullptr, plugin->typeCode);
        // With a callback present, null means that the plug-in failed.
        if (w->participantData == nullptr) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "type plug-in participant data");
            setReason(reason, DAVE_RETCODE_ERROR);
            return nullptr;
        }
    }
    if (plugin->onEndpointAttached != nullptr) {
        DAVETypePluginEndpointInfo info{};
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
        info.initialSampleCount = qos->resourceLimits.sampleAllocation.initial;
        info.maximumSampleCount = qos->resourceLimits.sampleAllocation.maximal;
        info.typePlugin = plugin;
        info.builtinTypes = qos->builtinTypes;
        w->endpointData = plugin->onEndpointAttached(w->participantData, &info, VOX_TRUE, nullptr, nullptr);
        if (w->endpointData == nullptr) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "type plug-in endpoint data");
            // `detachType` is not defined yet at this point, and the endpoint data is null, so the
            // participant's data alone is given back.
            if (plugin->onParticipantDetached != nullptr && w->participantData != nullptr) {
                plugin->onParticipantDetached(w->participantData);
            }
            setReason(reason, DAVE_RETCODE_ERROR);
            return nullptr;
        }
    }
    // Undoes both attachments, endpoint before participant. The failure paths below call it after
    // the endpoint, if there is one, is destroyed.
    auto detachType = [&]() {
        if (plugin->onEndpointDetached != nullptr && w->endpointData != nullptr) {
            plugin->onEndpointDetached(w->endpointData);
        }
        if (plugin->onParticipantDetached != nullptr && w->participantData != nullptr) {
            plugin->onParticipantDetached(w->participantData);
        }
    };

    DAVEPsEndpointProperty property{};
    property.topicName = topicName;
    property.typeName = typeName;
    property.entityName = qos->publicationName.name;
    // Sets the reason itself when it fails, which is why the branch below adds none.
    w->endpoint = DAVEParticipant_createLocalEndpoint(participant, reason, needEnable, group, &property, listener,
                                                      mask, worker);
    if (w->endpoint == nullptr) {
        detachType();
        return nullptr;
    }
    // The object id: the caller's key when given, else the one chosen with the endpoint; the kind
    // octet from the caller or from the type.
    {
        // The GUID is rewritten under the lock of the service's table, since the endpoint has
        // already been created and may be seen by others.
        std::lock_guard<std::mutex> lock(w->service->table);
        // The low octet of an entity id tells its kind: in RTPS, 0x02 is a user writer with key
        // and 0x03 one without. An octet given by the caller is taken as it is.
        uint32_t kindOctet = objectId & 0xFFu;
        if (kindOctet == 0) {
            kindOctet = w->keyed ? 0x02u : 0x03u;
        }
        // The upper 24 bits come from the caller when not zero, else from the id the endpoint was
        // given. For a keyed type, objectId 0x00000500 gives 0x00000502; objectId 0 with an
        // endpoint id of 0x00000703 gives 0x00000702.
        const uint32_t key = (objectId >> 8) != 0 ? (objectId >> 8) : (w->endpoint->guid.value[3] >> 8);
        w->endpoint->guid.value[3] = (key << 8) | kindOctet;
        // The engine writer is later created with this same id, so that its GUID agrees with the
        // endpoint's.
        w->objectId = w->endpoint->guid.value[3];
    }
    // Counts one more user of the type. The -1 on the failure path below and the one in
    // DAVEParticipant_destroyLocalWriter balance it.
    DAVEParticipant_useType(participant, typeName, 1, worker);
    w->flowController = qos->publishMode.flowController;
    // A writer without a flow controller has a null `async`, and the code that touches the
    // asynchronous state tests for that.
    if (w->flowController != nullptr) {
        try {
            w->async = std::make_shared<AsyncState>();
            // A number of its own for each writer: it marks the writer's jobs in the flow
            // controller, where detachSource drops them by it, and is the key in `g_async`.
            w->source = g_nextSource.fetch_add(1);
            // A copy kept with the asynchronous state; DAVEPsWriter_setQos refreshes it under that
            // state's mutex when the blocking time changes.
            w->async->maxBlocking = toMilliseconds(qos->reliability.maxBlockingTime, std::chrono::hours(24 * 365));
            w->async->thread = dave::publisherThread(group);
            w->async->outstanding = w->service->outstandingSamples;
            if (qos->topicQueryDispatch.enable != 0) {
                w->async->dispatchingWriter = w.get();
            }
            std::lock_guard<std::mutex> lock(g_asyncMutex);
            // The map shares ownership, so whoever looked the state up by its number can go on
            // using it after the writer has erased the entry.
            g_async[w->source] = w->async;
        } catch (const std::bad_alloc &) {
            // The steps are undone in reverse order: the use of the type, the endpoint, then the
            // attachments. The flow controller is not involved, because attaching to it comes
            // after the last step that can throw.
            DAVEParticipant_useType(participant, typeName, -1, worker);
            DAVEParticipant_destroyLocalEndpoint(participant, nullptr, group, w->endpoint, worker);
            detachType();
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return nullptr;
        }
        // From now on the controller cannot be destroyed until DAVEParticipant_destroyLocalWriter
        // detaches the writer.
        DAVEFlowController_attachSource(w->flowController);
    }
    // The writer is complete here, so from this point a failure goes through
    // DAVEParticipant_destroyLocalWriter, which deletes it, instead of the step-by-step undo
    // above.
    DAVEPsWriter *writer = w.release();
    try {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        // Makes the writer findable by its endpoint through DAVEPsWriter_fromEndpoint.
        g_writers[writer->endpoint] = writer;
    } catch (const std::bad_alloc &) {
        // Safe for a writer that did not get into the map: erasing an absent entry does nothing,
        // and there is no engine writer yet to stop.
        DAVEParticipant_destroyLocalWriter(participant, nullptr, group, writer, worker);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return writer;
}

// Takes the writer apart from the outside in: first nobody can find it, then its threads and
// registrations stop, then the engine writer goes, and last its samples, its type attachments and
// its endpoint. Apart from a refusal for bad parameters, the writer is deleted whatever the
// result, so a caller must not use it again even after VOX_FALSE.
VOXBoolean DAVEParticipant_destroyLocalWriter(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                              DAVEPsGroup *group, DAVEPsWriter *writer, ZIZOWorker *worker)
{
    // `group` may be null, in which case it is not checked; a group that is given must be the
    // writer's own.
    if (participant == nullptr || writer == nullptr || worker == nullptr || writer->participant != participant ||
        (group != nullptr && group != writer->group)) {
        WRITER_LOG_BAD_PARAMETER(writer == nullptr ? "writer" : "participant or group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        // First of all, so that DAVEPsWriter_fromEndpoint hands out no new pointer to a writer
        // that is going away.
        g_writers.erase(writer->endpoint);
    }
    // These and the deadline thread work with the writer by its plain pointer, so they are ended
    // before anything they could use is taken apart.
    dave::unregisterTopicQueryWriter(writer);
    dave::instanceStateWriterDestroyed(writer);
    writer->stopDeadlineThread();
    // The engine writer goes first: its listener calls in progress end before it returns.
    // Taken away under the send lock too: a write in progress reads it under that lock alone and
    // uses it until it lets go (see sendTo), so none still does once it is taken.
    std::shared_ptr<rtps::Writer> engine;
    {
        // The send mutex before the writer's mutex, the same order as in enableWriterEngine;
        // taking them the other way round could deadlock with it.
        std::lock_guard<std::mutex> sending(writer->sendMutex);
        std::lock_guard<std::mutex> lock(writer->mutex);
        // Leaves the member null, so that writerEngine, topicQueryWriterView and
        // writerInstanceSnapshot treat the writer as not enabled from here on.
        engine = std::move(writer->engine);
    }
    // The wait is made when flushBatch reports true and the writer is reliable; a best-effort
    // writer has no acknowledgments to wait for.
    if (engine != nullptr && engine->flushBatch() && writer->qos.reliability.kind == DAVE_RELIABILITY_RELIABLE) {
        // What was written goes out before the writer is gone. Sent just before the readers
        // learn that the writer is gone, it could be dropped by a reader that learns it first:
        // the readers get up to max_blocking_time to acknowledge it.
        (void)engine->waitForAcknowledgments(
                toMilliseconds(writer->qos.reliability.maxBlockingTime, std::chrono::seconds(10)));
    }
    if (writer->flowController != nullptr) {
        // Queued jobs are dropped before the map entry and the queue go. What remains is a send
        // that has already started, and the wait below is for that.
        DAVEFlowController_detachSource(writer->flowController, writer->source);
        {
            std::lock_guard<std::mutex> lock(g_asyncMutex);
            g_async.erase(writer->source);
        }
        // A send already taken by the controller's thread finishes before the writer goes.
        std::unique_lock<std::mutex> lock(writer->async->mutex);
        // Gives back the dropped samples to the count the service's writers share: with three
        // still queued, 3 is released. The size has to be read before the queue is cleared.
        writer->async->outstanding->release(static_cast<int64_t>(writer->async->queue.size()));
        writer->async->queue.clear();
        // The mutex is let go while waiting, so the sending thread can take it to lower `sending`
        // and signal.
        writer->async->drained.wait(lock, [&] { return writer->async->sending == 0; });
        // The asynchronous state can outlive the writer through other owners, so its reference to
        // the engine writer is dropped here explicitly.
        writer->async->engine.reset();
    }
    if (engine != nullptr) {
        // The id is copied out before the reference is dropped, as it is read from the engine
        // writer itself. After the reset this function no longer keeps the engine writer alive,
        // and the participant is told to delete it.
        const rtps::EntityId id = engine->guid().entityId;
        engine.reset();
        dave::withEngine(participant, [&](rtps::Participant &e) { e.deleteWriter(id); });
    }
    // Must come before the loop below, which frees the key samples the instances hold.
    fileInstancesInMemory(writer);
    for (auto &entry : writer->instances) {
        freeKey(writer, entry.second.key);
    }
    ++writer->instanceErasures;
    writer->instances.clear();
    // Samples still on loan to the application are freed too, so pointers got from a loan are
    // invalid once the writer is destroyed. This and the pool are emptied while the writer is
    // still attached to the type plug-in.
    for (void *loan : writer->loans) {
        freeKey(writer, loan);
    }
    writer->loans.clear();
    for (void *pooled : writer->loanPool) {
        freeKey(writer, pooled);
    }
    writer->loanPool.clear();
    DAVETypePlugin *plugin = writer->plugin;
    // The reverse of the order of attaching, after all samples are gone.
    if (plugin->onEndpointDetached != nullptr && writer->endpointData != nullptr) {
        plugin->onEndpointDetached(writer->endpointData);
    }
    if (plugin->onParticipantDetached != nullptr && writer->participantData != nullptr) {
        plugin->onParticipantDetached(writer->participantData);
    }
    // Uses the name stored in the writer, so it has to run before the delete below.
    DAVEParticipant_useType(participant, writer->typeName.c_str(), -1, worker);
    DAVEReturnCode_t why = DAVE_RETCODE_OK;
    // The writer's own group is passed, as the `group` argument may be null.
    VOXBoolean ok = DAVEParticipant_destroyLocalEndpoint(participant, &why, writer->group, writer->endpoint, worker);
    delete writer;
    // The reason is written on failure alone; after a success the caller's variable keeps the
    // value it had.
    if (!ok) {
        setReason(reason, why);
    }
    return ok;
}

VOXBoolean DAVEPsWriter_enable(DAVEPsWriter *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    // Enabling starts at the endpoint; the engine writer itself is made by enableWriterEngine.
    return DAVEPsEndpoint_enable(self->endpoint, reason, worker);
}

}  // extern "C"

void vox::dave::forgetWriterGroup(const DAVEPsGroup *group)
{
    std::lock_guard<std::mutex> lock(g_groupMutex);
    g_groups.erase(group);
    // Runs with the lock still held and after the erase, so it sees the groups without the one
    // that has gone.
    noteHolds();
}

namespace {

/* The engine's batching settings of a writer: a batch with a flush delay is flushed on its
 * publisher's batch thread unless the publisher disables it (then on the participant's event
 * thread). A write that finds its batch being flushed blocks until the flush is done. */
rtps::WriterBatch batchOfWriter(DAVEPsWriter *self, const DAVEBatchQosPolicy &policy)
{
    rtps::WriterBatch batch = batchOf(policy);
    // A batch with no finite delay is not flushed by time and needs no thread. enableWriterEngine
    // and DAVEPsWriter_setQos both get their settings here, so a changed delay also changes the
    // thread.
    if (batch.enabled && batch.maxFlushDelay != std::chrono::nanoseconds::max()) {
        batch.thread = dave::publisherThread(self->group, dave::PublisherThreadKind::Batch);
    }
    return batch;
}

}  // namespace

bool vox::dave::enableWriterEngine(DAVEPsWriter *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    // Not the send mutex: the engine may call the match listener on this thread, and a listener
    // may write.
    std::lock_guard<std::mutex> enabling(self->enableMutex);
    {
        // Checked with `enableMutex` held: of two threads enabling at once, the second waits and
        // then finds the engine writer made. Enabling an enabled writer is thus a success that
        // does nothing.
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->engine != nullptr) {
            return VOX_TRUE;
        }
    }
    // The participant and the publisher come first; a writer enabled before them gets NOT_ENABLED
    // and can be enabled again later.
    if (!DAVEParticipant_isEnabled(self->participant) || !DAVEPsGroup_isEnabled(self->group)) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    DAVEPsGroupProperty groupProperty{};
    DAVEPsGroup_getProperty(self->group, &groupProperty, worker);
    rtps::WriterConfig config;
    if (!announcedQos(self->qos, groupProperty, &config.qos)) {
        WRITER_LOG(VOX_LOG_INCONSISTENT_PROPERTY_s, "writer QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return VOX_FALSE;
    }
    try {
        // The id settled at creation, which is also the last word of the endpoint's GUID.
        config.entityId.value = self->objectId;
        // Set ahead of the others because the protections and the topic data below are looked up
        // by it.
        config.topicName = DAVEPsEndpoint_getTopicName(self->endpoint);
        config.payloadProtection = dave::payloadProtectionFor(self->participant, config.topicName, true);
        config.submessageProtection = dave::submessageProtectionFor(self->participant, config.topicName, true);
        config.typeName = self->typeName;
        config.type = dave::localTypeOf(self->plugin != nullptr ? self->plugin->typeCode : nullptr);
        config.userData = self->userData;
        config.topicData = dave::topicDataOf(self->participant, config.topicName);
        config.groupData = dave::groupDataOf(self->group);
        config.entityName = self->publicationName;
        config.roleName = self->publicationRole;
        config.dataTags = self->dataTags;
        config.properties = self->propagated;
        // The last word of a GUID is its entity id; 0 is passed when there is no group.
        config.groupEntityId.value = self->group != nullptr ? self->group->guid.value[3] : 0;
        config.maxSamples = self->qos.maxSamples;
        config.livelinessAssertionsPerLease = self->qos.liveliness.assertionsPerLeaseDuration;
        config.durableDepth = durableDepthOf(self->qos);
        // Where the room per instance is limited, the engine gets the same number as its window of
        // acknowledgments; otherwise its default stays.
        if (limitsInstanceRoom(self)) {
            config.acknowledgmentWindow = self->qos.resourceLimits.maxSamplesPerInstance;
        }
        // The engine calls the writer by this plain pointer, so the writer must outlive its engine
        // writer. DAVEParticipant_destroyLocalWriter keeps to that by deleting the engine writer
        // first.
        config.matchListener = self;
        config.applicationAcknowledgment = self->qos.reliability.acknowledgmentMode != 0;
        config.batch = batchOfWriter(self, self->qos.batch);
        config.maxBatches = self->qos.writerResourceLimits.maxBatches;
        config.initialBatches = self->qos.writerResourceLimits.initialBatches;
        config.requiredGroups = self->requiredGroups;
        /* The waiting time for the groups' readers (automatic or infinite: no end). */
        const VOXNtpTime &endpointWait = self->qos.availability.maxEndpointAvailabilityWaitingTime;
        // A negative value leaves the configured default. A value that has no duration in
        // nanoseconds becomes the longest one.
        if (endpointWait.sec >= 0) {
            config.requiredEndpointWait = osapi::toDuration(endpointWait).value_or(std::chrono::nanoseconds::max());
        }
        config.channels = self->channelLocators;
        config.locatorFilter = self->announcedChannels;
        config.disableInlineKeyhash = self->qos.protocol.disableInlineKeyhash != 0;
        config.transportPriority = self->qos.transportPriority;
        // Must run before the virtual GUID is read just below, since it may replace the one in the
        // QoS by the one from the file. A failure here fails the whole enabling, so that no writer
        // runs under an identity its file does not have.
        if (self->store != nullptr && !useStore(self, &config)) {
            setReason(reason, DAVE_RETCODE_ERROR);
            return VOX_FALSE;
        }
        config.virtualGuid = dave::toEngine(self->qos.protocol.virtualGuid);
        config.firstVirtualSn = firstVirtualSn(self->qos.protocol);
        // -1, the default of the QoS, and 0 leave the engine's own setting; the limit of
        // acknowledging readers below works the same way.
        if (self->qos.writerResourceLimits.maxRemoteReaders > 0) {
            config.maxMatchedReaders = self->qos.writerResourceLimits.maxRemoteReaders;
        }
        if (self->qos.writerResourceLimits.maxAppAckRemoteReaders > 0) {
            config.maxAppAckReaders = self->qos.writerResourceLimits.maxAppAckRemoteReaders;
        }
        if (self->qos.unicastLocatorsUnset == 0 && self->qos.unicastLocators.count > 0) {
            config.unicastLocators = dave::toEngine(self->qos.unicastLocators);
            dave::encapsulationsOf(self->qos.unicastLocators, &config.encapsulations);
        }
        // Kept if an earlier attempt to enable failed after this point, and used again by the next
        // one.
        if (self->filters == nullptr) {
            self->filters = std::make_unique<dave::WriterFilterSet>(self->participant, self->typeName);
        }
        self->filters->setLimit(self->qos.writerResourceLimits.maxRemoteReaderFilters);
        if ((self->qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
            (void)dave::toEngine(self->qos.protocol.reliableWriter, &config.heartbeatPeriod, &config.protocol);
        }
        std::shared_ptr<rtps::Writer> engine;
        // False means that the participant has no engine to run the call on, which is reported as
        // not enabled.
        if (!dave::withEngine(self->participant,
                              [&](rtps::Participant &e) {
                                  // Attached before the engine writer exists, because readers may
                                  // match while it is being created. The GUID is therefore put
                                  // together from the participant's prefix and the configured id,
                                  // not read from the writer.
                                  self->filters->attach(&e, rtps::Guid{e.guidPrefix(), config.entityId});
                                  self->engineParticipant = &e;
                                  engine = e.createWriter(config);
                              })) {
            setReason(reason, DAVE_RETCODE_NOT_ENABLED);
            return false;
        }
        if (engine == nullptr) {
            WRITER_LOG(VOX_LOG_CREATION_FAILURE_s, "engine writer");
            setReason(reason, DAVE_RETCODE_ERROR);
            return VOX_FALSE;
        }
        // Under the send lock too, as every change of `engine` (see sendTo); held only for the
        // store, so a listener called by the engine on this thread above could still write.
        std::lock_guard<std::mutex> sending(self->sendMutex);
        // The order is the send mutex, the writer's mutex, then the asynchronous state's mutex.
        // Other code that holds more than one of them has to follow it.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->engine = std::move(engine);
        if (self->async != nullptr) {
            std::lock_guard<std::mutex> asyncLock(self->async->mutex);
            // Gives the asynchronous side its own reference, so it reaches the engine writer
            // without the writer's mutex; destroying the writer resets it.
            self->async->engine = self->engine;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Past the end of the block above, so none of the three locks is held. The registrations below
    // follow the store of `engine` because topicQueryWriterView gives nothing for a writer without
    // one.
    self->startDeadlineThread();
    if (self->qos.topicQueryDispatch.enable != 0) {
        dave::registerTopicQueryWriter(self, self->participant, self->qos,
                                       dave::publisherThread(self->group, dave::PublisherThreadKind::TopicQuery));
    }
    // Takes a reference of its own under the mutex, which keeps the engine writer valid while its
    // GUID is read.
    if (auto made = dave::writerEngine(self)) {
        dave::instanceStateWriterEnabled(self, made->guid(), DAVEPsEndpoint_getTopicName(self->endpoint));
    }
    return true;
}

/* An enabled writer announces its changeable policies, user data, topic data and group data as they
 * are now (the engine tells the discovery plug-ins when they differ from what it announced). */
void vox::dave::announceWriterChanges(DAVEPsWriter *w, ZIZOWorker *worker)
{
    // Everything is copied under the writer's mutex and used after it is released, so the calls
    // into the group and the engine run without it. The user data is copied separately because the
    // pointer in the QoS copy leads into the writer's own vector.
    std::shared_ptr<rtps::Writer> engine;
    DAVEPsWriterQos qos;
    std::vector<uint8_t> userData;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        if (w->engine == nullptr) {
            return;
        }
        engine = w->engine;
        qos = w->qos;
        userData = w->userData;
    }
    DAVEPsGroupProperty groupProperty{};
    DAVEPsGroup_getProperty(w->group, &groupProperty, worker);
    disc::EndpointQos announced;
    // A QoS the engine has no form for is not announced, and what was announced before stays.
    if (!announcedQos(qos, groupProperty, &announced)) {
        return;
    }
    const std::vector<uint8_t> topicData =
            dave::topicDataOf(w->participant, DAVEPsEndpoint_getTopicName(w->endpoint));
    const std::vector<uint8_t> groupData = dave::groupDataOf(w->group);
    const rtps::Guid guid = engine->guid();
    (void) dave::withEngine(w->participant, [&](rtps::Participant &participant) {
        (void) participant.updateLocalEndpoint(guid, [&](disc::EndpointData &data) {
            // All values were worked out beforehand, so this callback, which runs inside the
            // engine, does no more than assign them.
            data.qos = announced;
            data.userData = userData;
            data.topicData = topicData;
            data.groupData = groupData;
        });
    });
}

bool vox::dave::topicQueryWriterView(DAVEPsWriter *writer, TopicQueryWriterView *view)
{
    // Fills the view for a writer that has an engine writer; false leaves the view untouched. The
    // engine is shared and stays valid by itself, but the other pointers, the type name among
    // them, belong to the writer and last as long as it does.
    std::lock_guard<std::mutex> lock(writer->mutex);
    if (writer->engine == nullptr) {
        return false;
    }
    view->engine = writer->engine;
    view->participant = writer->participant;
    view->plugin = writer->plugin;
    view->endpointData = writer->endpointData;
    view->topicName = DAVEPsEndpoint_getTopicName(writer->endpoint);
    view->typeName = writer->typeName.c_str();
    return true;
}

extern "C" {

VOXBoolean DAVEPsWriter_isEnabled(const DAVEPsWriter *self)
{
    return self != nullptr ? DAVEPsEndpoint_isEnabled(self->endpoint) : VOX_FALSE;
}

DAVEPsEndpoint *DAVEPsWriter_getEndpoint(const DAVEPsWriter *self)
{
    return self != nullptr ? self->endpoint : nullptr;
}

DAVEPsWriter *DAVEPsWriter_fromEndpoint(const DAVEPsEndpoint *endpoint)
{
    if (endpoint == nullptr) {
        return nullptr;
    }
    // The pointer found carries no ownership: the lock covers the lookup alone, and the caller has
    // to see to it that the writer is not destroyed while it is used.
    std::lock_guard<std::mutex> lock(g_writerMutex);
    auto found = g_writers.find(endpoint);
    return found != g_writers.end() ? found->second : nullptr;
}

void *DAVEPsWriter_getUserObject(const DAVEPsWriter *self)
{
    return self != nullptr ? DAVEPsEndpoint_getUserObject(self->endpoint) : nullptr;
}

DAVEPsGroup *DAVEPsWriter_getGroup(const DAVEPsWriter *self)
{
    return self != nullptr ? self->group : nullptr;
}

void DAVEPsWriter_getGuid(const DAVEPsWriter *self, DAVEGuid *guid)
{
    if (self != nullptr) {
        DAVEPsEndpoint_getGuid(self->endpoint, guid);
    }
}

void DAVEPsWriter_getInstanceHandle(const DAVEPsWriter *self, DAVEInstanceHandle *handle)
{
    // The handle is made from the endpoint's GUID, which has its final entity id once the writer's
    // creation has returned.
    if (self != nullptr && handle != nullptr) {
        *handle = handleOf(dave::toEngine(self->endpoint->guid));
    }
}

const char *DAVEPsWriter_getTopicName(const DAVEPsWriter *self)
{
    return self != nullptr ? DAVEPsEndpoint_getTopicName(self->endpoint) : nullptr;
}

const char *DAVEPsWriter_getTypeName(const DAVEPsWriter *self)
{
    return self != nullptr ? self->typeName.c_str() : nullptr;
}

VOXBoolean DAVEPsWriter_isXcdr2(const DAVEPsWriter *self)
{
    return self != nullptr && self->xcdr2 ? VOX_TRUE : VOX_FALSE;
}

uint32_t DAVEPsWriter_getSecurityAttributesMask(const DAVEPsWriter *self)
{
    if (self == nullptr) {
        return 0;
    }
    // The cast is needed because locking changes the mutex, while the function promises a const
    // writer.
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsWriter *>(self)->mutex);
    return self->qos.security.mask;
}

int32_t DAVEPsWriter_getKeyKind(const DAVEPsWriter *self)
{
    // Reports just two kinds: a type with a key of whatever kind is given as a user key.
    return self != nullptr && self->keyed ? DAVE_TYPE_PLUGIN_USER_KEY : DAVE_TYPE_PLUGIN_NO_KEY;
}

uint32_t DAVEPsWriter_getStatusChange(DAVEPsWriter *self, ZIZOWorker *worker)
{
    return self != nullptr ? DAVEPsEndpoint_getStatusChanges(self->endpoint, 0, worker) : 0;
}

void *DAVEPsWriter_getEndpointData(DAVEPsWriter *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? self->endpointData : nullptr;
}

VOXBoolean DAVEPsWriter_getQos(const DAVEPsWriter *self, DAVEPsWriterQos *qos, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || qos == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "qos");
        return VOX_FALSE;
    }
    // The copy is shallow. Its user data and names point into the writer, so they are valid until
    // the next DAVEPsWriter_setQos or the writer's destruction. Lists cleared at creation, such as
    // the channel locators and the data tags, come back empty.
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsWriter *>(self)->mutex);
    *qos = self->qos;
    return VOX_TRUE;
}

// Changes the policies that may change at any time, and the rest while there is no engine writer.
// On an enabled writer a difference in a fixed policy refuses the whole call and changes nothing.
// The engine is told of new batch and protocol settings after the writer's mutex is released, and
// then the change is announced.
VOXBoolean DAVEPsWriter_setQos(DAVEPsWriter *self, DAVEReturnCode_t *reason, const DAVEPsWriterQos *qos,
                               ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (qos == nullptr) {
        WRITER_LOG_BAD_PARAMETER("qos");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Copied before the lock and before any change, so that running out of memory leaves the
    // writer as it was.
    std::vector<uint8_t> userData;
    try {
        if (qos->userData.buffer != nullptr && qos->userData.length > 0) {
            userData.assign(qos->userData.buffer, qos->userData.buffer + qos->userData.length);
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Set under the lock when the engine has to be told something, and used after it; the shared
    // reference keeps the engine writer alive in between.
    std::shared_ptr<rtps::Writer> batchEngine;
    std::shared_ptr<rtps::Writer> protocolEngine;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // A reference to the live QoS, not a copy, so every comparison with it has to come before
        // the assignments further down.
        const DAVEPsWriterQos &old = self->qos;
        if (self->engine != nullptr && !sameBatch(old.batch, qos->batch)) {
            batchEngine = self->engine;
        }
        if (self->engine != nullptr) {
            // The policies fixed by enabling. Raising the history depth from 1 to 5 on an enabled
            // writer, for example, ends in IMMUTABLE_POLICY. The representation values are
            // compared up to the old length, and the lengths have been found equal by then.
            const bool same =
                    old.reliability.kind == qos->reliability.kind && old.durability.kind == qos->durability.kind &&
                    old.history.kind == qos->history.kind && old.history.depth == qos->history.depth &&
                    old.maxSamples == qos->maxSamples &&
                    old.resourceLimits.instanceAllocation.maximal == qos->resourceLimits.instanceAllocation.maximal &&
                    old.resourceLimits.maxSamplesPerInstance == qos->resourceLimits.maxSamplesPerInstance &&
                    old.liveliness.kind == qos->liveliness.kind &&
                    osapi::compare(old.liveliness.leaseDuration, qos->liveliness.leaseDuration) == 0 &&
                    old.ownership.kind == qos->ownership.kind &&
                    old.destinationOrder.kind == qos->destinationOrder.kind &&
                    old.representation.length == qos->representation.length &&
                    sameCompression(old.representation.compressionSettings, qos->representation.compressionSettings) &&
                    std::equal(old.representation.value, old.representation.value + std::min<uint32_t>(
                                                                 old.representation.length, DAVE_DATA_REPRESENTATION_MAX),
                               qos->representation.value) &&
                    old.publishMode.flowController == qos->publishMode.flowController;
            if (!same) {
                WRITER_LOG(VOX_LOG_SET_FAILURE_s, "immutable writer policy");
                setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
                return VOX_FALSE;
            }
        }
        DAVEPsWriterQos &q = self->qos;
        // Remembered before the assignment, since the step after it is for the change from an
        // infinite to a finite deadline.
        const bool deadlineWasInfinite = isNtpInfinite(q.deadline);
        q.deadline = qos->deadline;
        if (deadlineWasInfinite && !isNtpInfinite(q.deadline)) {
            watchFiledDeadlines(self);  // the instances that went to the file while none was watched
        }
        q.latencyBudget = qos->latencyBudget;
        q.lifespan = qos->lifespan;
        q.ownershipStrength = qos->ownershipStrength;
        q.transportPriority = qos->transportPriority;
        if (self->engine != nullptr) {
            self->engine->setTransportPriority(q.transportPriority);  // an atomic store: no lock taken
        }
        q.writerDataLifecycle = qos->writerDataLifecycle;
        // Of the reliability policy, the blocking time alone may change on an enabled writer; the
        // whole policy is copied further down when there is no engine.
        q.reliability.maxBlockingTime = qos->reliability.maxBlockingTime;
        q.publishMode.publicationPriority = qos->publishMode.publicationPriority;
        q.batch = qos->batch;
        // A stateless writer has no reliable protocol to set, as in enableWriterEngine, so neither
        // its QoS nor its engine takes the new values.
        if ((q.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
            q.protocol.reliableWriter = qos->protocol.reliableWriter;
            protocolEngine = self->engine;
        }
        self->batching.store(qos->batch.enable != 0, std::memory_order_relaxed);
        // Nothing has been built from these policies yet, so they may still change; what creation
        // derived from them has to be worked out again here.
        if (self->engine == nullptr) {
            q.reliability = qos->reliability;
            q.durability.kind = qos->durability.kind;
            q.history = qos->history;
            q.maxSamples = qos->maxSamples;
            q.resourceLimits = qos->resourceLimits;
            q.liveliness = qos->liveliness;
            q.ownership = qos->ownership;
            q.destinationOrder = qos->destinationOrder;
            q.representation = qos->representation;
            self->xcdr2 = q.representation.length > 0 && q.representation.value[0] == 2;
            self->encapsulationId = self->xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_LE : VOX_CDR_ENCAPSULATION_ID_CDR_LE;
            self->roomLimited.store(limitsInstanceRoom(self), std::memory_order_relaxed);
            self->marksHistory.store(replacesEmptyInstances(self), std::memory_order_relaxed);
        }
        // After all the assignments, so that it works from the new policies.
        noteWriteTimes(self);
        // The moved-in vector has another buffer, so the pointer and both sizes in the QoS must be
        // set again. Empty user data gives a null buffer and zero sizes.
        self->userData = std::move(userData);
        q.userData.buffer = self->userData.empty() ? nullptr : self->userData.data();
        q.userData.maximum = static_cast<uint32_t>(self->userData.size());
        q.userData.length = static_cast<uint32_t>(self->userData.size());
        if (self->async != nullptr) {
            // Taken inside the writer's mutex, the same nesting as in enableWriterEngine.
            std::lock_guard<std::mutex> asyncLock(self->async->mutex);
            self->async->maxBlocking = toMilliseconds(q.reliability.maxBlockingTime, std::chrono::hours(24 * 365));
        }
    }
    if (batchEngine != nullptr) {
        // The samples batched under the old settings go out first (outside the writer's lock:
        // the engine may wait for a write in progress).
        batchEngine->setBatch(batchOfWriter(self, qos->batch));
    }
    // Null for a stateless writer and for one not enabled. The engine keeps its present protocol
    // when the new settings do not convert.
    if (protocolEngine != nullptr) {
        rtps::WriterConfig protocol;
        if (dave::toEngine(qos->protocol.reliableWriter, &protocol.heartbeatPeriod, &protocol.protocol)) {
            protocolEngine->setProtocol(protocol);
        }
    }
    // Wakes a deadline thread that may be sleeping towards the old deadline, so that it looks at
    // the new one.
    self->deadlineWake.notify_all();
    bool enabled = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Read again, as the writer may have been enabled since the lock was released above. Such
        // a writer needs its deadline thread and its announcement as well.
        enabled = self->engine != nullptr;
    }
    if (enabled) {
        self->startDeadlineThread();
        dave::announceWriterChanges(self, worker);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_setListener(DAVEPsWriter *self, DAVEReturnCode_t *reason, const DAVEPsListener *listener,
                                    uint32_t mask, ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_setListener(self->endpoint, reason, listener, mask, worker);
}

// Calls the listener for changes already recorded that are in `mask`. The result is true even when
// there was none to report.
VOXBoolean DAVEPsWriter_callListener(DAVEPsWriter *self, DAVEReturnCode_t *reason, uint32_t mask, ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    const uint32_t changes = DAVEPsEndpoint_getStatusChanges(self->endpoint, 0, worker) & mask;
    DAVELivelinessLostStatus lost{};
    DAVEOfferedDeadlineMissedStatus deadline{};
    DAVEOfferedIncompatibleQosStatus incompatible{};
    DAVEPublicationMatchedStatus matched{};
    {
        // Copied in one go, so the statuses fit together, and the listener runs without the mutex:
        // it may then call methods such as DAVEPsWriter_getQos, which take it.
        std::lock_guard<std::mutex> lock(self->mutex);
        lost = self->livelinessLost;
        deadline = self->deadlineMissed;
        incompatible = self->incompatible;
        matched = self->publicationMatched;
    }
    // The calls come in a fixed order: deadline missed, incompatible QoS, liveliness lost,
    // publication matched. Each is made at most once, with the copied status.
    if ((changes & DAVE_STATUS_OFFERED_DEADLINE_MISSED) != 0) {
        self->dispatch(DAVE_PS_LISTENER_OFFERED_DEADLINE_MISSED, DAVE_STATUS_OFFERED_DEADLINE_MISSED, &deadline);
    }
    if ((changes & DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS) != 0) {
        self->dispatch(DAVE_PS_LISTENER_OFFERED_INCOMPATIBLE_QOS, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS, &incompatible);
    }
    if ((changes & DAVE_STATUS_LIVELINESS_LOST) != 0) {
        self->dispatch(DAVE_PS_LISTENER_LIVELINESS_LOST, DAVE_STATUS_LIVELINESS_LOST, &lost);
    }
    if ((changes & DAVE_STATUS_PUBLICATION_MATCHED) != 0) {
        self->dispatch(DAVE_PS_LISTENER_PUBLICATION_MATCHED, DAVE_STATUS_PUBLICATION_MATCHED, &matched);
    }
    return VOX_TRUE;
}


}  // extern "C"

/* ---- What instance-state answers need of a writer (dave_instance_state.cpp) ---- */

bool vox::dave::writerInstanceSnapshot(DAVEPsWriter *writer,
                                       std::vector<DAVEInstanceUpdate> lists[DAVE_INSTANCE_STATE_LIST_COUNT])
{
    // Appends the writer's instances to three lists by state: 0 alive, 1 disposed, 2 the others.
    // It joins those in memory with those moved to the store's file, and the lock keeps an
    // instance from moving between the two meanwhile. False means not enabled, an unreadable file
    // or no memory; in the last case the lists may be partly filled.
    std::lock_guard<std::mutex> lock(writer->mutex);
    if (writer->engine == nullptr) {
        return false;
    }
    try {
        std::vector<std::pair<rtps::KeyHash, Instance>> filed;
        // Read before the first entry is added, so a failure here leaves the lists untouched.
        if (!filedInstances(writer, &filed)) {
            return false;
        }
        const auto add = [&lists](const rtps::KeyHash &key, const Instance &instance) {
            DAVEInstanceUpdate u{};
            u.hasKeyHash = VOX_TRUE;
            std::memcpy(u.keyHash, key.data(), sizeof(u.keyHash));
            u.sec = static_cast<uint32_t>(instance.lastUpdate.sec);
            u.frac = instance.lastUpdate.frac;
            // The 64-bit sequence number is carried as two halves: 4294967301 (2^32 + 5) becomes
            // high 1 and low 5.
            u.snHigh = static_cast<int32_t>(instance.lastSn >> 32);
            u.snLow = static_cast<uint32_t>(instance.lastSn);
            const int list = instance.state == InstanceState::Alive      ? 0
                             : instance.state == InstanceState::Disposed ? 1
                                                                         : 2;
            lists[list].push_back(u);
        };
        for (const auto &[key, instance] : writer->instances) {
            add(key, instance);
        }
        for (const auto &[key, instance] : filed) {
            add(key, instance);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

std::shared_ptr<rtps::Writer> vox::dave::writerEngine(DAVEPsWriter *writer)
{
    // Null before the writer is enabled and once its destruction has taken the engine writer away.
    // The reference returned stays valid without the lock.
    std::lock_guard<std::mutex> lock(writer->mutex);
    return writer->engine;
}

DAVEPsGroup *vox::dave::writerGroup(const DAVEPsWriter *writer)
{
    return writer->group;
}

DAVEParticipant *vox::dave::writerParticipant(const DAVEPsWriter *writer)
{
    return writer->participant;
}

bool vox::dave::writerIsKeyed(const DAVEPsWriter *writer)
{
    // Read without the mutex, since it is set at creation and DAVEPsWriter_setQos does not change
    // it.
    return writer->keyed;
}

bool vox::dave::writerMatchedWithPrefix(DAVEPsWriter *writer, const rtps::GuidPrefix &prefix)
{
    std::lock_guard<std::mutex> lock(writer->mutex);
    // In RTPS all endpoints of a participant share its GUID prefix, so this tells whether any
    // reader of that participant is matched; no match gives false.
    return std::any_of(writer->matched.begin(), writer->matched.end(),
                       [&prefix](const rtps::Guid &reader) { return reader.prefix == prefix; });
}
