/* Readers of the presentation layer: creation, enabling, QoS and deletion of the reader
 * entity; its other parts are in dave_reader_*.cpp (dave_reader_private.h). */
#include "dave/reader/dave_reader_private.h"
#include <algorithm>

/* ---- Internal helpers of the C functions ------------------------------------------------------ */

namespace {

/* The QoS rules a reader's record must keep. */
bool qosConsistent(const DAVEPsReaderQos &qos)
{
    if (qos.history.kind != 0 && qos.history.kind != 1) {
        return false;
    }
    // Depth counts only for history kind 0, where zero or less would leave no room for a sample;
    // with kind 1 it may hold anything.
    if (qos.history.kind == 0 && qos.history.depth <= 0) {
        return false;
    }
    // In these limits -1 stands for "no limit" and anything lower is refused. The comparisons
    // further down therefore run only when the limit compared against is zero or more.
    const int32_t maxSamples = qos.resourceLimits.sampleAllocation.maximal;
    const int32_t perInstance = qos.resourceLimits.maxSamplesPerInstance;
    if (maxSamples < -1 || perInstance < -1 || qos.resourceLimits.instanceAllocation.maximal < -1) {
        return false;
    }
    // With 10 samples in all, 20 per instance is refused, while -1 per instance passes because it
    // compares as smaller than 10.
    if (maxSamples >= 0 && perInstance > maxSamples) {
        return false;
    }
    // A depth of 5 with 3 samples per instance is refused: the instance could not hold the history
    // it promises.
    if (qos.history.kind == 0 && perInstance >= 0 && qos.history.depth > perInstance) {
        return false;
    }
    // A time-based filter may hold samples back for its whole separation, so a shorter deadline
    // would be missed by design. A deadline of 1 s with a separation of 2 s is refused, while
    // equal times pass.
    if (compareTime(qos.deadline, qos.timeBasedFilter.minimumSeparation) < 0) {
        return false;
    }
    if (qos.reliability.kind != DAVE_RELIABILITY_BEST_EFFORT && qos.reliability.kind != DAVE_RELIABILITY_RELIABLE) {
        return false;
    }
    return qos.ownership.kind == 0 || qos.ownership.kind == 1;
}

/* Copies the borrowed parts of a QoS into the reader. */
bool storeQos(DAVEPsReader *reader, const DAVEPsReaderQos &qos)
{
    // The copies are built in locals and moved in only once all of them exist, so running out of
    // memory here leaves the reader unchanged. It also lets the caller pass a record from
    // DAVEPsReader_getQos, whose pointers lead into these same members: they are read before they
    // are replaced.
    try {
        std::vector<uint8_t> userData;
        if (qos.userData.buffer != nullptr && qos.userData.length > 0) {
            userData.assign(qos.userData.buffer, qos.userData.buffer + qos.userData.length);
        }
        std::string name = qos.entityName != nullptr ? qos.entityName : "";
        std::string role = qos.roleName != nullptr ? qos.roleName : "";
        reader->userData = std::move(userData);
        reader->entityName = std::move(name);
        reader->roleName = std::move(role);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The plain copy brings the caller's pointers along; the lines after it point each one at the
    // reader's own storage or clear it. A pointer field added to the QoS needs the same treatment,
    // or it would outlive the memory it refers to.
    reader->qos = qos;
    reader->qos.userData.buffer = reader->userData.empty() ? nullptr : reader->userData.data();
    reader->qos.userData.length = static_cast<int32_t>(reader->userData.size());
    reader->qos.userData.maximum = reader->qos.userData.length;
    // A missing entity name is kept as an empty string, so this pointer is not null; a missing or
    // empty role name reads back as null. Code that uses the two must test them accordingly.
    reader->qos.entityName = reader->entityName.c_str();
    reader->qos.roleName = reader->roleName.empty() ? nullptr : reader->roleName.c_str();
    /* The groups are the API's memory: copied (at creation; a QoS change lends none), not
     * referred to afterwards. */
    if (qos.availability.groups != nullptr) {
        try {
            std::vector<std::pair<std::string, int32_t>> groups;
            for (int32_t i = 0; i < qos.availability.groupLength; ++i) {
                const DAVEEndpointGroup &group = qos.availability.groups[i];
                // An entry without a role name or with a quorum of zero or less asks for nothing
                // and is left out rather than refused.
                if (group.roleName != nullptr && group.quorumCount > 0) {
                    groups.emplace_back(group.roleName, group.quorumCount);
                }
            }
            reader->requiredGroups = std::move(groups);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    // Cleared even when no groups were given, so the stored record holds no pointer into the API's
    // memory. The copied list in `requiredGroups` is what counts from here on, and a later QoS
    // change without groups leaves it as it was.
    reader->qos.availability.groups = nullptr;
    reader->qos.availability.groupLength = 0;
    reader->qos.availability.groupCapacity = 0;
    reader->qos.availability.strings = nullptr;
    reader->qos.security.properties = nullptr;
    /* Likewise the properties: those it propagates are kept (at creation). */
    if (qos.property.elements != nullptr) {
        try {
            reader->propagated = dave::propagatedProperties(qos.property);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    // The sequence is emptied after its propagated part was taken, so the record does not keep the
    // caller's elements. A later change that lends no elements leaves `propagated` as it was.
    reader->qos.property = DAVESequenceProperty{};
    return true;
}


/* The policies the engine announces of a reader of this QoS in a group of this presentation and
 * partition (empty: none), the acknowledgment kind aside. False for a kind the engine does not
 * know. */
bool announcedQos(const DAVEPsReaderQos &qos, const DAVEPresentationQosPolicy &presentation,
                  std::string &partition, disc::EndpointQos *out)
{
    dave::EndpointPolicies policies{};
    policies.presentation = presentation;
    policies.durability = qos.durability;
    policies.deadline = qos.deadline;
    policies.latencyBudget = qos.latencyBudget;
    policies.liveliness = qos.liveliness;
    policies.reliability = qos.reliability;
    policies.ownership = qos.ownership;
    policies.destinationOrder = qos.destinationOrder;
    policies.history = qos.history;
    policies.lifespan = qos.lifespan;
    // The record borrows the string, which must stay unchanged until toEngine has run. No
    // partition is given as a null buffer with length -1, not 0; "A,B" gives length 3 and maximum
    // 4, the extra one being room for the terminator.
    policies.partition.buffer = partition.empty() ? nullptr : partition.data();
    policies.partition.length = partition.empty() ? -1 : static_cast<int32_t>(partition.size());
    policies.partition.maximum = static_cast<int32_t>(partition.size()) + 1;
    policies.dataRepresentation = qos.dataRepresentation;
    // A reader that lists no representation is announced as taking both XCDR and XCDR2, in that
    // order. DAVEPsReaderQos_initialize leaves the length at zero, so this is what a reader with
    // default QoS announces.
    if (policies.dataRepresentation.length == 0) {
        policies.dataRepresentation.value[0] = disc::kDataRepresentationXcdr;
        policies.dataRepresentation.value[1] = disc::kDataRepresentationXcdr2;
        policies.dataRepresentation.length = 2;
        policies.dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    }
    policies.typeConsistency = qos.typeConsistency;
    // Nothing may be read from `out` after a failure; both callers give up without using it.
    if (!dave::toEngine(policies, out)) {
        return false;
    }
    out->serviceKind = qos.service.kind;
    out->directCommunication = qos.durability.directCommunication != 0;
    /* A reliable reader's protocol may do without positive acknowledgments (announced). */
    out->disablePositiveAcks = out->reliability == disc::ReliabilityKind::Reliable &&
                               (qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0 &&
                               qos.protocol.disablePositiveAcks != 0;
    return true;
}

}  // namespace

namespace {

/* The content filter a reader announces: its content-filtered topic's as it is now (none without
 * one). */
disc::ContentFilterProperty announcedFilter(const DAVEPsReaderQos &qos)
{
    disc::ContentFilterProperty announced;
    const DAVEContentFilteredTopic *topic = qos.contentFilteredTopic;
    if (topic == nullptr) {
        return announced;
    }
    announced.contentFilteredTopicName = topic->name;
    announced.relatedTopicName = topic->related != nullptr ? topic->related->name : std::string{};
    announced.filterClassName = topic->className;
    // The expression and its parameters are copied under one hold of the topic's filter mutex, so
    // they belong together; copied separately, a change in between could pair a new expression
    // with old parameters.
    std::lock_guard<std::mutex> filter(topic->filter);
    announced.filterExpression = topic->expression;
    announced.expressionParameters = topic->parameters;
    return announced;
}

}  // namespace

namespace vox::dave {

/* An enabled reader announces its changeable policies, user data, topic data and group data as they
 * are now (the engine tells the discovery plug-ins when they differ from what it announced). */
void announceReaderChanges(DAVEPsReader *reader)
{
    // Works in three stages: it takes copies of everything to announce, each under its own lock,
    // then lets go of the locks, and last hands the copies to the engine's update. The engine is
    // thus not called with the reader's mutex or the service's table lock held.
    std::shared_ptr<rtps::Reader> engine;
    {
        std::lock_guard<std::mutex> ref(reader->engineRefMutex);
        // The reader keeps only a weak reference, so this gives null once the engine reader is
        // gone. The strong reference taken here keeps the engine reader alive to the end of the
        // function, and the mutex is needed only for taking it.
        engine = reader->engineReader.lock();
    }
    if (engine == nullptr) {
        return;  // not enabled, or fed from inside the process (nothing announced)
    }
    DAVEPresentationQosPolicy presentation{};
    std::string partition;
    {
        // Presentation and partition belong to the group and are read under the service's table
        // lock. That lock is released before the reader's mutex is taken, so this function sets no
        // order between the two.
        std::lock_guard<std::mutex> lock(reader->service->table);
        presentation = reader->group->presentation;
        if (reader->group->hasPartition) {
            partition = reader->group->partition;
        }
    }
    disc::EndpointQos announced;
    std::vector<uint8_t> userData;
    VOXNtpTime timeBasedFilter{};
    disc::ContentFilterProperty contentFilter;
    {
        // The policies, separation, filter and user data are copied under one hold of the mutex,
        // so they come from the same QoS even while DAVEPsReader_setQos runs on another thread.
        // The topic's filter mutex is taken inside this one; code that needs both must keep that
        // order.
        std::lock_guard<std::mutex> lock(reader->mutex);
        // A policy kind the engine does not know ends the call with nothing sent, so what was
        // announced earlier stays in force.
        if (!announcedQos(reader->qos, presentation, partition, &announced)) {
            return;
        }
        timeBasedFilter = reader->qos.timeBasedFilter.minimumSeparation;
        contentFilter = announcedFilter(reader->qos);
        if (reader->qos.userData.buffer != nullptr && reader->qos.userData.length > 0) {
            userData.assign(reader->qos.userData.buffer, reader->qos.userData.buffer + reader->qos.userData.length);
        }
    }
    const std::vector<uint8_t> topicData = topicDataOf(reader->participant, reader->endpoint->topicName);
    const std::vector<uint8_t> groupData = groupDataOf(reader->group);
    const rtps::Guid guid = engine->guid();
    (void) dave::withEngine(reader->participant, [&](rtps::Participant &participant) {
        (void) participant.updateLocalEndpoint(guid, [&](disc::EndpointData &data) {
            // announcedQos does not fill in the acknowledgment kind, which enableReaderHistory set
            // from the reader's mode. Without saving it, the assignment of the whole QoS would put
            // back the default, and writers would stop seeing the reader's application
            // acknowledgment.
            const disc::AcknowledgmentKind acknowledgment = data.qos.acknowledgment;
            data.qos = announced;
            data.qos.acknowledgment = acknowledgment;
            data.userData = userData;
            data.topicData = topicData;
            data.groupData = groupData;
            data.timeBasedFilter = timeBasedFilter;
            data.contentFilter = contentFilter;
        });
    });
}

// Unlike deliverLocalSample, this does not look at `enabled`: the flag is set at the very end of
// enabling, when the engine reader already exists and can have samples to deliver.
void deliverToReader(DAVEPsReader *reader, const rtps::Sample &sample)
{
    if (reader != nullptr) {
        reader->onSample(sample);
    }
}

// Samples offered before the reader is enabled are dropped without a report. `fill` is passed on
// untouched, and the test of the flag takes no lock.
void deliverLocalSample(DAVEPsReader *reader, const rtps::Sample &sample, const LocalSampleFill *fill)
{
    if (reader != nullptr && reader->enabled.load()) {
        reader->onSampleFrom(sample, fill);
    }
}

// Reads the stored QoS without taking the reader's mutex; a null reader counts as not local-only.
bool readerIsLocalOnly(const DAVEPsReader *reader)
{
    return reader != nullptr && reader->qos.localOnly != 0;
}

// Turns the stored QoS into an engine configuration, settles the modes the reader itself works by
// (acknowledgment, coherent sets, group sets), creates the engine reader and starts the timer.
// `enabled` is set last and only on success, so a failed call leaves the reader disabled with
// `reason` set.
bool enableReaderHistory(DAVEPsReader *reader, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    // Two threads enabling at once are put in a row here: the second finds `enabled` set and
    // returns true instead of creating a second engine reader.
    std::lock_guard<std::mutex> enableLock(reader->enableMutex);
    if (reader->enabled.load()) {
        return true;
    }
    rtps::ReaderConfig config;
    // The entity id is the last word of the endpoint's GUID, which
    // DAVEParticipant_createLocalReaderWithObjectId completed with key and kind. The GUID must not
    // change after this point, as the engine reader is later deleted by this id.
    config.entityId = dave::toEngine(reader->endpoint->guid).entityId;
    config.topicName = reader->endpoint->topicName;
    config.typeName = reader->endpoint->typeName;
    {
        // A type that is not registered is no error here: the configuration then gets what
        // localTypeOf makes of a null type code.
        const DAVETypePlugin *plugin =
                DAVEParticipant_lookupTypePlugin(reader->participant, reader->endpoint->typeName.c_str(), nullptr);
        config.type = dave::localTypeOf(plugin != nullptr ? plugin->typeCode : nullptr);
    }
    config.matchListener = reader;
    config.payloadProtection = dave::payloadProtectionFor(reader->participant, config.topicName, false);
    config.submessageProtection = dave::submessageProtectionFor(reader->participant, config.topicName, false);
    if (reader->qos.typeSupport.maxSerializedSize != 0) {
        /* A bounded type: no fragments of a sample larger than the type can be. */
        config.maxSampleSize = std::min<std::size_t>(config.maxSampleSize, reader->qos.typeSupport.maxSerializedSize);
    }
    dave::fragmentLimitsToEngine(reader->qos.readerResourceLimits, &config);
    // Runs after the sample size was bounded above, because the number of buffers is worked out
    // from that bound.
    if (reader->qos.readerResourceLimits.dynamicallyAllocateFragmentedSamples == 0 &&
        reader->qos.typeSupport.maxSerializedSize != 0) {
        /* Buffers of the type's largest sample made now and used again, rather than each
         * sample's grown as its fragments come (an unbounded type has no such size: its samples
         * are allocated as they come). At most kPreparedReassemblyBytes are made ahead. */
        constexpr std::size_t kPreparedReassemblyBytes = 64u << 20;
        // Raised to at least 1 because std::clamp needs an upper bound that is not below its lower
        // bound of 1; it also keeps a zero or negative initial count from becoming a huge unsigned
        // number.
        const std::size_t wanted =
                static_cast<std::size_t>(std::max(reader->qos.readerResourceLimits.fragmentedSampleAllocation.initial, 1));
        // With samples of 1 MiB the budget allows 64 buffers, so an initial count of 100 gives 64
        // and one of 10 gives 10. With samples of 100 MiB the division gives 0, which is raised to
        // 1: one buffer is made even though it exceeds the budget.
        config.poolPrepared = std::clamp<std::size_t>(kPreparedReassemblyBytes / std::max<std::size_t>(config.maxSampleSize, 1),
                                                      1, wanted);
    }
    if (reader->qos.userData.buffer != nullptr && reader->qos.userData.length > 0) {
        config.userData.assign(reader->qos.userData.buffer, reader->qos.userData.buffer + reader->qos.userData.length);
    }
    if (reader->qos.entityName != nullptr) {
        config.entityName = reader->qos.entityName;
    }
    config.topicData = topicDataOf(reader->participant, config.topicName);
    config.groupData = groupDataOf(reader->group);
    config.properties = reader->propagated;
    // The last word of the group's GUID is its entity id; 0 stands for no group.
    config.groupEntityId.value = reader->group != nullptr ? reader->group->guid.value[3] : 0;
    config.timeBasedFilter = reader->qos.timeBasedFilter.minimumSeparation;
    config.contentFilter = announcedFilter(reader->qos);
    // Application acknowledgment needs a reliable reader, so a best-effort one falls back to the
    // protocol mode whatever its QoS asks for. The choice is kept in the reader because both the
    // configuration below and the announced acknowledgment kind follow from it.
    reader->appAckMode = reader->qos.reliability.kind == DAVE_RELIABILITY_RELIABLE
                                 ? reader->qos.reliability.acknowledgmentMode
                                 : DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL;
    config.applicationAcknowledgment = reader->appAckMode != DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL;
    if (reader->qos.roleName != nullptr) {
        config.roleName = reader->qos.roleName;
    }
    config.expectsInlineQos = reader->qos.protocol.expectsInlineQos != 0;
    config.transportPriority = reader->qos.transportPriority;
    config.virtualGuid = dave::toEngine(reader->qos.protocol.virtualGuid);
    // An empty list is not copied, which leaves the configuration's own default locators in place;
    // the multicast list is treated the same way.
    if (reader->qos.unicastLocators.count > 0) {
        config.unicastLocators = dave::toEngine(reader->qos.unicastLocators);
    }
    if (reader->qos.multicastLocators.count > 0) {
        config.multicastLocators = dave::toEngine(reader->qos.multicastLocators);
    }
    dave::encapsulationsOf(reader->qos.unicastLocators, &config.encapsulations);
    dave::encapsulationsOf(reader->qos.multicastLocators, &config.encapsulations);
    // The reliable-reader protocol settings are left at the configuration's defaults for a
    // stateless reader. announcedQos makes the same distinction when it decides whether positive
    // acknowledgments may be given up.
    if ((reader->qos.protocol.endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
        dave::toEngine(reader->qos.protocol.reliableReader, &config);
    }
    EndpointPolicies policies{};
    const DAVEPsReaderQos &qos = reader->qos;
    std::string partition;
    {
        // Presentation and partition are copied out under the lock, since they are needed further
        // down for the set handling and the announcement, after the lock is gone.
        std::lock_guard<std::mutex> lock(reader->service->table);
        policies.presentation = reader->group->presentation;
        if (reader->group->hasPartition) {
            partition = reader->group->partition;
        }
    }
    // Coherent access of topic or group scope: coherent sets are held back until complete.
    reader->coherentSets = policies.presentation.coherentAccess != 0 && policies.presentation.accessScope >= 1;
    reader->dropIncompleteSets = policies.presentation.dropIncompleteCoherentSet != 0;
    // Group scope: the subscriber holds a publisher's set until all its readers have their parts.
    reader->groupSets = reader->coherentSets && policies.presentation.accessScope == 2;
    // The availability's hold of virtual writers' samples (not with coherent sets, which hold
    // their changes themselves).
    if (!reader->coherentSets) {
        // Must come after `coherentSets` is known, since the two ways of holding samples back
        // exclude each other.
        reader->setUpVirtualHold();
    }
    if (reader->groupSets) {
        try {
            joinGroupSets(reader);
        } catch (const std::bad_alloc &) {
            // Lack of memory here does not stop the enabling: clearing the flag also tells
            // DAVEParticipant_destroyLocalReader that there is no group to leave.
            reader->groupSets = false;  // its sets are taken per writer
        }
    }
    if (!announcedQos(qos, policies.presentation, partition, &config.qos)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return false;
    }
    /* Announced, so that a writer asking for application acknowledgment waits for this
     * reader's application from the match on, not only once its first acknowledgment came. */
    config.qos.acknowledgment = reader->appAckMode >= DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL &&
                                                reader->appAckMode <= DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_EXPLICIT
                                        ? static_cast<disc::AcknowledgmentKind>(reader->appAckMode)
                                        : disc::AcknowledgmentKind::Protocol;
    std::shared_ptr<rtps::Reader> made;
    rtps::Participant *engine = nullptr;
    if (qos.localOnly != 0) {
        // Fed from inside the process: no engine reader, nothing announced.
        if (!participantIsEnabled(reader->participant)) {
            // For other readers withEngine finds out whether the participant is running. This path
            // does not go through it, so it has to ask for itself.
            setReason(reason, DAVE_RETCODE_NOT_ENABLED);
            return false;
        }
        reader->enabled.store(true);
        return true;
    }
    // A false result means there was no engine to run this on, which is reported as "not enabled";
    // a true result with `made` still null means the engine refused the reader, which is an error
    // of its own.
    const bool running = withEngine(reader->participant, [&](rtps::Participant &participant) {
        engine = &participant;
        // Stored before createReader because the engine may call the reader back as soon as it
        // exists, before createReader has returned.
        reader->engine = engine;
        // Known to instance-state recovery before the engine can report a match.
        reader->entityId = config.entityId;
        instanceStateReaderEnabled(reader, rtps::Guid{participant.guidPrefix(), config.entityId});
        made = participant.createReader(config, reader);
    });
    if (!running) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return false;
    }
    if (made == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "engine reader");
        setReason(reason, DAVE_RETCODE_ERROR);
        return false;
    }
    {
        // announceReaderChanges and DAVEPsReader_setQos may look for the engine reader from other
        // threads, so the reference is written under the same mutex they read it with.
        std::lock_guard<std::mutex> ref(reader->engineRefMutex);
        reader->engineReader = made;
    }
    // Tells DAVEParticipant_destroyLocalReader that there is an engine reader to delete; it stays
    // false for local-only readers and after a failed enabling.
    reader->hasEngineReader = true;
    // Drops the strong reference of this function; what the reader keeps is weak, so it does not
    // prolong the engine reader's life once the participant deletes it.
    made.reset();
    if (reader->needsTimer()) {
        try {
            // The thread works on the bare reader pointer, so stopTimer must have joined it before
            // the record is freed. If no thread can be started, that is logged and enabling still
            // succeeds.
            reader->timer = std::thread([reader] { reader->runTimer(); });
        } catch (const std::system_error &) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader timer");
        }
    }
    // Comes after everything else because other threads test the flag without a lock: whoever sees
    // it set may rely on the modes and configuration settled above.
    reader->enabled.store(true);
    return true;
}

}  // namespace vox::dave

namespace {

// May be called for a reader that never had a timer; `joinable` covers that case. The flag stays
// set, which also keeps changeQos from starting a new thread while the reader is being destroyed.
void stopTimer(DAVEPsReader *reader)
{
    {
        // The flag is set under the mutex, so a timer thread cannot test it, find it clear and
        // then miss the notification. The mutex is released before the join: a thread that needs
        // it to finish would otherwise never end.
        std::lock_guard<std::mutex> lock(reader->mutex);
        reader->timerStop = true;
    }
    reader->timerWake.notify_all();
    if (reader->timer.joinable()) {
        reader->timer.join();
    }
}

// Frees samples, key samples, instances and indexes. It takes no lock, so the timer and all
// deliveries must have ended, and the type support must still be attached because the samples are
// deleted through it.
void freeHistory(DAVEPsReader *reader)
{
    for (auto &[key, instance] : reader->instances) {
        for (Entry *entry : instance->samples) {
            reader->freeEntry(entry);
        }
        // A key sample belongs to its instance and is deleted by the type support that made it,
        // not by the heap functions used for the instance itself.
        if (instance->keySample != nullptr && reader->qos.typeSupport.deleteSample != nullptr) {
            reader->qos.typeSupport.deleteSample(reader->qos.typeSupport.data, instance->keySample);
        }
        osapi::heapDelete(instance);
    }
    reader->instances.clear();
    reader->lastFound = nullptr;
    for (Index *index : reader->indexes) {
        osapi::heapDelete(index);
    }
    reader->indexes.clear();
}

/* Whether DAVEParticipant_destroyLocalEndpoint will take the reader's endpoint: it is listed in
 * the reader's group, and the group is of this participant's service. */
bool endpointDestroyable(DAVEParticipant *participant, DAVEPsReader *reader)
{
    // Asked before the samples are freed, since that step cannot be undone. The comparisons need
    // no lock; only the search through the group's endpoint list is made under the service's table
    // lock.
    DAVEPsGroup *group = reader->group;
    DAVEPsEndpoint *endpoint = reader->endpoint;
    if (group == nullptr || endpoint == nullptr || endpoint->group != group || group->service == nullptr ||
        group->service->participant != participant) {
        return false;
    }
    std::lock_guard<std::mutex> lock(group->service->table);
    return std::find(group->endpoints.begin(), group->endpoints.end(), endpoint) != group->endpoints.end();
}

// Last step of both a deletion and a creation that failed half-way, so each part is released only
// if it was set up. It does not touch the engine reader, the timer or the instances; on deletion
// these must be gone before.
void deleteReaderRecord(DAVEPsReader *reader, ZIZOWorker *worker)
{
    reader->dropSpareSamples();  // while the type support is still attached
    if (reader->plugin.attached) {
        reader->plugin.detach();
        // The -1 gives back the participant's use count of the type. It follows the detaching, so
        // the type is no longer in use by this reader when the count drops.
        DAVEParticipant_useType(reader->participant, reader->plugin.typeName.c_str(), -1, worker);
        reader->plugin.attached = false;
    }
    if (reader->conditionEa != nullptr) {
        // The area must go back to the factory it came from, which is why creation keeps the
        // factory in the reader.
        ZIZOWorkerFactory_destroyExclusiveArea(reader->factory, reader->conditionEa);
    }
    // The reader owns the content filter of its stored QoS: it finalizes the last one here, and
    // changeQos finalizes one that is replaced.
    finalizeFilter(&reader->qos.contentFilter);
    for (Loan *spare : reader->spareLoans) {
        osapi::heapDelete(spare);
    }
    for (Entry *spare : reader->entryPool) {
        osapi::heapDelete(spare);
    }
    for (std::atomic<Entry *> &spare : reader->spareEntries) {
        osapi::heapDelete(spare.exchange(nullptr));
    }
    osapi::heapDelete(reader);
}

}  // namespace

extern "C" {

void DAVEPsReaderQos_initialize(DAVEPsReaderQos *self)
{
    if (self == nullptr) {
        return;
    }
    // Everything starts at zero, and the lines below set only what differs from it. A new field
    // whose default is not zero needs a line here.
    std::memset(self, 0, sizeof(*self));
    const VOXNtpTime infinite = VOX_NTP_TIME_INFINITE;
    self->reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    // The fraction counts units of 1/2^32 s: 0.1 x 4294967296 is 429496729.6, rounded up to
    // 429496730, so the blocking time is 100 ms.
    self->reliability.maxBlockingTime = VOXNtpTime{0, 429496730u};
    self->history.kind = 0;
    self->history.depth = 1;
    // Room for one at first, with -1 for no limit, which is the form qosConsistent accepts.
    self->resourceLimits.sampleAllocation = DAVEGrowthProperty{1, -1, -1};
    self->resourceLimits.instanceAllocation = DAVEGrowthProperty{1, -1, -1};
    self->resourceLimits.maxSamplesPerInstance = -1;
    self->resourceLimits.instanceHashBuckets = 1;
    // The zero left by the memset would mean a deadline that expires at once; infinite turns the
    // check off. The same holds for the lease, the lifespan and the purge delays below.
    self->deadline = infinite;
    self->liveliness.leaseDuration = infinite;
    self->lifespan = infinite;
    self->readerDataLifecycle.autopurgeNowriterSamplesDelay = infinite;
    self->readerDataLifecycle.autopurgeDisposedSamplesDelay = infinite;
    self->readerDataLifecycle.autopurgeDisposedInstancesDelay = infinite;
    // autopurgeNowriterInstancesDelay zero, as the public default: an instance without writers is
    // forgotten once its samples are taken.
    self->maxSamplesPerRemoteWriter = -1;
    self->readerResourceLimits.maxQueryConditionFilters = 4;
    // Only the capacity is set. The length stays zero, which announcedQos reads as "XCDR and
    // XCDR2".
    self->dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
}

DAVEPsReader *DAVEParticipant_createLocalReader(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                                int32_t *needEnable, DAVEPsGroup *group, const char *topicName,
                                                const char *typeName, const DAVEPsReaderQos *qos,
                                                const DAVEPsListener *listener, uint32_t mask, ZIZOWorker *worker)
{
    // Object id 0 leaves both the key and the entity kind to be chosen for the caller.
    return DAVEParticipant_createLocalReaderWithObjectId(participant, reason, needEnable, group, topicName, typeName,
                                                         0, qos, listener, mask, worker);
}

// Checks the arguments, builds the reader's record, then creates its endpoint and completes the
// GUID. The reader returned is not yet known to the engine; enabling does that. The caller owns it
// until DAVEParticipant_destroyLocalReader succeeds. On failure the result is null and nothing
// created here is left behind.
DAVEPsReader *DAVEParticipant_createLocalReaderWithObjectId(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                                            int32_t *needEnable, DAVEPsGroup *group,
                                                            const char *topicName, const char *typeName,
                                                            uint32_t objectId, const DAVEPsReaderQos *qos,
                                                            const DAVEPsListener *listener, uint32_t mask,
                                                            ZIZOWorker *worker)
{
    if (participant == nullptr || group == nullptr || topicName == nullptr || typeName == nullptr ||
        qos == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(participant == nullptr ? "participant"
                                      : group == nullptr     ? "group"
                                      : qos == nullptr       ? "qos"
                                                             : "topic, type or worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    if (DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER("group is not a reader group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    // Done before anything is allocated, so an inconsistent QoS needs no cleaning up.
    if (!qosConsistent(*qos)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader: inconsistent QoS");
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return nullptr;
    }
    // A caller that brings its own createSample must bring the operations that go with it, as the
    // reader cannot fill, copy or release samples otherwise. Without createSample the table is
    // taken from the registered type further down.
    if (qos->typeSupport.createSample != nullptr &&
        (qos->typeSupport.deleteSample == nullptr || qos->typeSupport.deserialize == nullptr ||
         qos->typeSupport.copy == nullptr)) {
        DAVE_READER_LOG_BAD_PARAMETER("type support without delete, deserialize or copy");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    // While only the record exists, an early return may leave its deletion to this pointer. Once a
    // type may be attached, a failure must hand the record to deleteReaderRecord instead, which
    // also detaches the type and gives back its use count.
    osapi::HeapPtr<DAVEPsReader> reader(osapi::heapNew<DAVEPsReader>());
    if (reader == nullptr || !storeQos(reader.get(), *qos) || !reserveInitialRoom(reader.get())) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    {
        bool refused = false;
        std::string why;
        reader->checkpoints = dave::ReaderCheckpoints::open(qos->durability, topicName, typeName, &refused, &why);
        // `refused` decides whether creation fails, not the value returned; `why` then carries the
        // text for the log.
        if (refused) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, why.c_str());
            setReason(reason, DAVE_RETCODE_ERROR);
            return nullptr;
        }
    }
    reader->participant = participant;
    // The registered type is attached only when the caller gave no operations of its own. If there
    // is none to attach, creation goes on with an empty table.
    if (reader->qos.typeSupport.createSample == nullptr && reader->plugin.attach(participant, typeName, worker)) {
        reader->qos.typeSupport = reader->plugin.table();
    }
    reader->group = group;
    reader->service = DAVEPsGroup_getService(group);
    try {
        // The participant's initial condition counts make room ahead.
        const DAVEParticipantServiceProperty &limits = reader->service->property.limits;
        // A negative initial count is taken as zero; converted to an unsigned size as it stands,
        // it would ask for an enormous reservation.
        reader->readConditions.reserve(static_cast<std::size_t>(std::max(limits.readConditionGrowth.initial, 0)));
        reader->queryConditions.reserve(static_cast<std::size_t>(std::max(limits.queryConditionGrowth.initial, 0)));
    } catch (const std::bad_alloc &) {
        // Room is made as conditions come.
    }
    reader->factory = ZIZOWorker_getWorkerFactory(worker);
    reader->conditionEa =
            ZIZOWorkerFactory_createExclusiveAreaEx(reader->factory, ZIZO_EA_LEVEL_CONDITION, ZIZO_EA_NAME_CONDITION);
    if (reader->conditionEa == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader condition area");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        deleteReaderRecord(reader.release(), worker);
        return nullptr;
    }
    // Gives each slot of the incompatible-QoS status its policy id in advance, so later code only
    // has to find the slot. The order here is the order a listener sees, and a further id needs a
    // further slot in `policies`.
    int32_t slot = 0;
    for (int32_t id : {DAVE_QOS_POLICY_ID_RELIABILITY, DAVE_QOS_POLICY_ID_OWNERSHIP, DAVE_QOS_POLICY_ID_PRESENTATION,
                       DAVE_QOS_POLICY_ID_LIVELINESS, DAVE_QOS_POLICY_ID_DURABILITY, DAVE_QOS_POLICY_ID_DEADLINE,
                       DAVE_QOS_POLICY_ID_LATENCYBUDGET, DAVE_QOS_POLICY_ID_DESTINATIONORDER,
                       DAVE_QOS_POLICY_ID_DATA_REPRESENTATION, DAVE_QOS_POLICY_ID_TYPE_CONSISTENCY}) {
        reader->incompatibleStatus.policies[slot++].policyId = id;
    }
    // The entity name is the reader's own copy, not the caller's; the topic and type names are
    // still the caller's strings.
    DAVEPsEndpointProperty property{topicName, typeName, reader->entityName.c_str()};
    DAVEPsEndpoint *endpoint =
            DAVEParticipant_createLocalEndpoint(participant, reason, needEnable, group, &property, listener, mask, worker);
    // `reason` was passed to the endpoint's creation, so it is not set again here.
    if (endpoint == nullptr) {
        deleteReaderRecord(reader.release(), worker);
        return nullptr;
    }
    reader->endpoint = endpoint;
    // The link back is what DAVEPsReader_fromEndpoint follows. Destruction clears it before the
    // reader goes.
    endpoint->reader = reader.get();
    /* The object id: the caller's key when given, else the one chosen with the endpoint; the kind
     * octet from the caller, else from the type (a reader of a type without a key says so in its
     * entity kind, as a writer does). */
    {
        const DAVETypePlugin *registered = DAVEParticipant_lookupTypePlugin(participant, typeName, worker);
        // A registered type without a getKeyKind operation counts as having no key. An
        // unregistered type does not: nothing is known about it, so the kind chosen with the
        // endpoint stays.
        const bool unkeyed = registered != nullptr && (registered->getKeyKind == nullptr ||
                                                       registered->getKeyKind() == DAVE_TYPE_PLUGIN_NO_KEY);
        std::lock_guard<std::mutex> lock(reader->service->table);
        // An object id is 24 bits of key followed by 8 bits of kind, and either part may be zero
        // to have it chosen. 0x00001207 gives key 0x12 and kind 0x07.
        uint32_t kindOctet = objectId & 0xFFu;
        if (kindOctet == 0) {
            kindOctet = endpoint->guid.value[3] & 0xFFu;
            // In RTPS 0x07 is a user reader with a key and 0x04 one without. Only a kind that was
            // chosen here is corrected; one given by the caller is used as it is.
            if (unkeyed && kindOctet == 0x07u) {
                kindOctet = 0x04u;
            }
        }
        uint32_t key = (objectId >> 8) != 0 ? (objectId >> 8) : (endpoint->guid.value[3] >> 8);
        /* A builtin kind without a key of the caller's: the key is drawn from the endpoints'
         * count above the keys of the protocol's own builtin entities (below 0x10000 or from
         * 0xff0000), so that it names no discovery or liveliness endpoint. */
        if ((objectId >> 8) == 0 && (kindOctet & 0xC0u) == 0xC0u) {
            // With object id 0xC7 and a chosen key of 5, the key becomes 0x010005 and the entity
            // id 0x010005C7. The mask keeps the key within its 24 bits.
            key = (0x10000u + key) & 0xFFFFFFu;
        }
        // Key and kind are joined again: a chosen id of 0x00000107 for a type without a key
        // becomes 0x00000104. This has to happen before enabling, which hands the id to the
        // engine.
        endpoint->guid.value[3] = (key << 8) | kindOctet;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return reader.release();
}

// Takes the reader apart from the outside in: first whatever can still call into it
// (instance-state responses, topic queries, timer, deliveries), then its samples, then the
// endpoint and finally the record. The pointer is valid after a false result and must not be used
// after a true one. A null group skips the check of the group.
VOXBoolean DAVEParticipant_destroyLocalReader(DAVEParticipant *participant, DAVEReturnCode_t *reason,
                                              DAVEPsGroup *group, DAVEPsReader *reader, ZIZOWorker *worker)
{
    if (participant == nullptr || reader == nullptr || worker == nullptr || reader->participant != participant ||
        (group != nullptr && group != reader->group)) {
        DAVE_READER_LOG_BAD_PARAMETER(reader == nullptr ? "reader" : "participant, group or worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    {
        // Loans and conditions are pointers held by the application into the reader, so deletion
        // is refused while one exists, and nothing has been torn down at that point. The mutex is
        // released before the steps below, because stopTimer takes it again and would block on
        // itself.
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (!reader->loans.empty() || !reader->readConditions.empty() || !reader->queryConditions.empty() ||
            !reader->indexConditions.empty()) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "reader with outstanding loans or conditions");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
    }
    // No instance-state response reaches it any more (one being applied ends first).
    dave::instanceStateReaderDestroyed(reader);
    // Its topic queries go with it (their records are the library's, released by its hook).
    dave::destroyReaderTopicQueries(reader, worker);
    // The timer thread uses the reader, so it has to end before freeHistory releases the samples
    // and instances.
    stopTimer(reader);
    if (reader->qos.localOnly != 0) {
        // Its deliveries stop first (one in progress is waited for).
        DAVEParticipant_unregisterBuiltinTopic(participant, reader, worker);
    }
    // The engine reader goes first: deleting it waits for a delivery in progress.
    if (reader->hasEngineReader) {
        const rtps::EntityId id = reader->entityId;
        // Deleted by the entity id stored at enabling, since the reader itself holds only a weak
        // reference.
        dave::withEngine(participant, [&](rtps::Participant &engine) { engine.deleteReader(id); });
        {
            // From here on announceReaderChanges and DAVEPsReader_setQos find no engine reader and
            // leave the engine alone.
            std::lock_guard<std::mutex> ref(reader->engineRefMutex);
            reader->engineReader.reset();
        }
        reader->hasEngineReader = false;
    }
    // Left only after the engine reader is gone, so no delivery can add to the subscriber's sets
    // on this reader's behalf.
    if (reader->groupSets) {
        leaveGroupSets(reader);
    }
    // The samples and key samples go before the endpoint: destroying the endpoint runs the
    // library's finalize hook, which may release the type support they are deleted with (it does
    // when the reader goes with its participant's entities rather than through its own deletion).
    // They go only once the endpoint is known to be destroyable, so that a refusal keeps them.
    if (!endpointDestroyable(participant, reader)) {
        DAVE_READER_LOG_BAD_PARAMETER("reader no longer listed in its group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    freeHistory(reader);
    reader->dropSpareSamples();  // decoded-into storage, deleted with the same type support
    // Cleared first, so that code run while the endpoint is destroyed finds no reader through it.
    // If the endpoint's destruction is refused, the link is put back, as endpoint and reader both
    // continue to exist.
    reader->endpoint->reader = nullptr;
    if (!DAVEParticipant_destroyLocalEndpoint(participant, reason, reader->group, reader->endpoint, worker)) {
        reader->endpoint->reader = reader;
        return VOX_FALSE;
    }
    // By now the endpoint is gone as well, and only the record with its pools, type and condition
    // area is left to release.
    deleteReaderRecord(reader, worker);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Enabling is asked of the endpoint rather than done here, so readers go through the endpoint's
// own enabling; `reason` is set there.
VOXBoolean DAVEPsReader_enable(DAVEPsReader *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_enable(self->endpoint, reason, worker);
}

DAVEPsEndpoint *DAVEPsReader_getEndpoint(const DAVEPsReader *self)
{
    return self != nullptr ? self->endpoint : nullptr;
}

// Null also for an endpoint that has no reader, such as one whose reader is just being destroyed,
// so callers must test the result.
DAVEPsReader *DAVEPsReader_fromEndpoint(const DAVEPsEndpoint *endpoint)
{
    return endpoint != nullptr ? endpoint->reader : nullptr;
}

DAVEPsReader *DAVEPsReader_fromUserObject(const void *userObject)
{
    return DAVEPsReader_fromEndpoint(DAVEPsEndpoint_fromUserObject(userObject));
}

void *DAVEPsReader_getUserObject(const DAVEPsReader *self)
{
    return self != nullptr ? DAVEPsEndpoint_getUserObject(self->endpoint) : nullptr;
}

void DAVEPsReader_getGuid(const DAVEPsReader *self, DAVEGuid *guid)
{
    if (self != nullptr) {
        DAVEPsEndpoint_getGuid(self->endpoint, guid);
    }
}

// The handle is derived from the GUID, so it is the same each time once creation has completed the
// GUID. A null argument leaves the handle unwritten.
void DAVEPsReader_getInstanceHandle(const DAVEPsReader *self, DAVEInstanceHandle *handle)
{
    if (self != nullptr && handle != nullptr) {
        *handle = handleOf(dave::toEngine(self->endpoint->guid));
    }
}

uint32_t DAVEPsReader_getStatusChange(DAVEPsReader *self, ZIZOWorker *worker)
{
    return self != nullptr ? DAVEPsEndpoint_getStatusChanges(self->endpoint, 0, worker) : 0;
}

VOXBoolean DAVEPsReader_setListener(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEPsListener *listener,
                                    uint32_t mask, ZIZOWorker *worker)
{
    if (self == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    return DAVEPsEndpoint_setListener(self->endpoint, reason, listener, mask, worker);
}

// Calls the listener for statuses that are already raised and selected by `mask`. It works in two
// steps: the status records are copied under the mutex, and the listener is called after its
// release, so that a listener may call back into the reader without blocking on it.
VOXBoolean DAVEPsReader_callListener(DAVEPsReader *self, DAVEReturnCode_t *reason, uint32_t mask, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    uint32_t raised = 0;
    std::vector<PendingStatus> pending;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Under the mutex: an arrival raises data available under it (see StatusChanges).
        raised = self->endpoint->statusChanges.load() & mask;
        // Queues one status if its bit is raised; `fill` copies just the record that belongs to
        // the event. With only the sample-lost bit in `raised`, the six calls below leave one
        // entry in the list.
        auto add = [&](uint32_t bit, int32_t event, auto fill) {
            if ((raised & bit) != 0) {
                PendingStatus status{};
                status.event = event;
                status.bit = bit;
                fill(status);
                pending.push_back(status);
            }
        };
        add(DAVE_STATUS_REQUESTED_DEADLINE_MISSED, DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED,
            [&](PendingStatus &s) { s.data.deadline = self->deadlineStatus; });
        add(DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS, DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS,
            [&](PendingStatus &s) { s.data.incompatible = self->incompatibleStatus; });
        add(DAVE_STATUS_SAMPLE_REJECTED, DAVE_PS_LISTENER_SAMPLE_REJECTED,
            [&](PendingStatus &s) { s.data.rejected = self->rejectedStatus; });
        add(DAVE_STATUS_LIVELINESS_CHANGED, DAVE_PS_LISTENER_LIVELINESS_CHANGED,
            [&](PendingStatus &s) { s.data.liveliness = self->livelinessStatus; });
        add(DAVE_STATUS_SAMPLE_LOST, DAVE_PS_LISTENER_SAMPLE_LOST,
            [&](PendingStatus &s) { s.data.lost = self->lostStatus; });
        add(DAVE_STATUS_SUBSCRIPTION_MATCHED, DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED,
            [&](PendingStatus &s) { s.data.matched = self->matchedStatus; });
    }
    // Data available has no status record to copy, so it goes along as a flag instead of an entry
    // in the list.
    self->dispatch(pending, (raised & DAVE_STATUS_DATA_AVAILABLE) != 0, worker);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_getQos(const DAVEPsReader *self, DAVEPsReaderQos *qos, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || qos == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "qos");
        return VOX_FALSE;
    }
    // The copy is shallow: its user data and names point into the reader's own storage. They stay
    // valid until the next QoS change or the reader's deletion, so a caller that needs them longer
    // must copy them.
    std::lock_guard<std::mutex> lock(const_cast<DAVEPsReader *>(self)->mutex);
    *qos = self->qos;
    // The registered type's operations are the reader's own: the record shows none.
    if (self->plugin.attached) {
        // changeQos puts the attached operations back when it gets a record without them, so a QoS
        // read here can be edited and set again without counting as a change of type support.
        qos->typeSupport = DAVEPsReaderTypeSupport{};
    }
    return VOX_TRUE;
}

/* Field by field: these records have padding (a time's alignment), which a copy need not keep. */
static bool sameTime(const VOXNtpTime &a, const VOXNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

static bool sameReliability(const DAVEReliabilityQosPolicy &a, const DAVEReliabilityQosPolicy &b)
{
    // A field added to the policy has to be compared here too, or changing it on an enabled reader
    // would not be refused. The same goes for the two comparisons below.
    return a.kind == b.kind && sameTime(a.maxBlockingTime, b.maxBlockingTime) &&
           a.acknowledgmentMode == b.acknowledgmentMode &&
           a.instanceStateConsistencyKind == b.instanceStateConsistencyKind;
}

static bool sameLiveliness(const DAVELivelinessQosPolicy &a, const DAVELivelinessQosPolicy &b)
{
    return a.kind == b.kind && sameTime(a.leaseDuration, b.leaseDuration) &&
           a.assertionsPerLeaseDuration == b.assertionsPerLeaseDuration;
}

static bool sameDestinationOrder(const DAVEDestinationOrderQosPolicy &a, const DAVEDestinationOrderQosPolicy &b)
{
    return a.kind == b.kind && a.scope == b.scope && sameTime(a.sourceTimestampTolerance, b.sourceTimestampTolerance);
}

/* DAVEPsReader_setQos under the reader's lock. */
static VOXBoolean changeQos(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEPsReaderQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "qos");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Looks only at the caller's record, so it can run before the lock is taken.
    if (!qosConsistent(*qos)) {
        setReason(reason, DAVE_RETCODE_INCONSISTENT_POLICY);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // This refers to the live record, so after storeQos it shows the new values. Whatever is
    // needed of the old QoS must be read or copied before that call.
    const DAVEPsReaderQos &old = self->qos;
    // The caller's record is const, so the parts the reader decides for itself are filled into a
    // copy, which then stands in for it through `qos`.
    DAVEPsReaderQos wanted = *qos;
    if (self->plugin.attached && wanted.typeSupport.createSample == nullptr) {
        // Without this, a record from DAVEPsReader_getQos, which shows no operations, would be
        // taken for a change of type support and refused once the reader is enabled.
        wanted.typeSupport = old.typeSupport;
    }
    wanted.security = old.security;  // fixed at creation
    qos = &wanted;
    if (self->enabled.load()) {
        // Lists what is fixed once the reader is enabled. Deadline, latency budget, lifespan,
        // time-based filter, user data and the content filter are not among them and may change at
        // any time; before enabling, these may change too.
        const bool immutableChanged =
                !sameReliability(old.reliability, qos->reliability) ||
                old.durability.kind != qos->durability.kind || old.history.kind != qos->history.kind ||
                old.history.depth != qos->history.depth ||
                std::memcmp(&old.resourceLimits, &qos->resourceLimits, sizeof(qos->resourceLimits)) != 0 ||
                !sameLiveliness(old.liveliness, qos->liveliness) ||
                !sameDestinationOrder(old.destinationOrder, qos->destinationOrder) ||
                old.ownership.kind != qos->ownership.kind ||
                std::memcmp(&old.typeSupport, &qos->typeSupport, sizeof(qos->typeSupport)) != 0;
        if (immutableChanged) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "immutable reader policy changed");
            setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
            return VOX_FALSE;
        }
    }
    // Copied because storeQos overwrites the stored filter, while the old one may still have to be
    // finalized afterwards.
    DAVEPsSampleFilter oldFilter = old.contentFilter;
    const bool filterChanged = std::memcmp(&oldFilter, &qos->contentFilter, sizeof(oldFilter)) != 0;
    const bool wasTimed = self->timesSamples();
    if (std::memcmp(&old.typeSupport, &qos->typeSupport, sizeof(qos->typeSupport)) != 0) {
        self->dropSpareSamples();  // samples of the type support that goes
    }
    if (!storeQos(self, *qos)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Instances that came while no sample was timed carry no usable time, so they are stamped when
    // a change makes timing necessary.
    if (!wasTimed && self->timesSamples()) {
        self->stampInstances();
    }
    // Finalized only after the new QoS is stored, so a failed change does not release a filter
    // still in use. An unchanged filter is skipped, since the stored record still refers to it.
    if (filterChanged) {
        finalizeFilter(&oldFilter);
    }
    // Counts each change that was stored, even one that set the same values;
    // DAVEPsService_getLocalEndpointPropertyChangeEpoch reads it without taking the mutex.
    self->propertyChangeEpoch.fetch_add(1);
    // A deadline, lifespan or purge delay set after enabling needs the timer.
    if (self->enabled.load() && self->needsTimer() && !self->timer.joinable() && !self->timerStop) {
        // The mutex is still held here, and stopTimer sets its flag under the same mutex: either
        // the thread is already started and will be joined, or the flag is seen and no thread
        // starts.
        try {
            self->timer = std::thread([self] { self->runTimer(); });
        } catch (const std::system_error &) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ENABLE_FAILURE_s, "reader timer");
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_setQos(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEPsReaderQos *qos,
                               ZIZOWorker * /*worker*/)
{
    // changeQos has released the reader's mutex when it returns. That matters for the announcement
    // below, which locks it again and would otherwise block on itself.
    if (!changeQos(self, reason, qos)) {
        return VOX_FALSE;
    }
    // There is no engine reader before enabling or for a local-only reader; the priority is then
    // just stored, and enabling puts it into the configuration.
    if (const std::shared_ptr<rtps::Reader> engine = self->engineReaderNow()) {
        engine->setTransportPriority(qos->transportPriority);
    }
    dave::announceReaderChanges(self);
    return VOX_TRUE;
}


}  // extern "C"

/* ---- What instance-state recovery needs of a reader (dave_instance_state.cpp) ---- */

bool vox::dave::readerRecoversInstanceState(const DAVEPsReader *reader)
{
    // Entity kind 0x7 in the low nibble: a reader of a keyed topic.
    return reader->qos.reliability.instanceStateConsistencyKind == 1 && reader->qos.reliability.kind == 2 &&
           (reader->entityId.value & 0x0Fu) == 0x07u;
}

DAVEParticipant *vox::dave::readerParticipant(const DAVEPsReader *reader)
{
    return reader->participant;
}

bool vox::dave::readerIsMatchedWith(DAVEPsReader *reader, const rtps::Guid &writer)
{
    std::lock_guard<std::mutex> lock(reader->mutex);
    // The answer holds only for the moment of the call, as the writer may go as soon as the mutex
    // is released.
    return reader->writers.find(writer) != reader->writers.end();
}

// Reports the state of an instance and whether `writer` is among its writers. For an instance the
// reader does not know it returns false and leaves both results unwritten, so the caller must
// check before reading them.
bool vox::dave::readerInstanceState(DAVEPsReader *reader, const rtps::KeyHash &key, const rtps::Guid &writer,
                                    uint32_t *state, bool *fromWriter)
{
    std::lock_guard<std::mutex> lock(reader->mutex);
    // The instance map uses the reader's own key type, so the hash is copied into one byte for
    // byte before the search.
    Key k{};
    std::memcpy(k.data(), key.data(), k.size());
    auto found = reader->instances.find(k);
    if (found == reader->instances.end()) {
        return false;
    }
    const Instance *instance = found->second;
    *state = instance->instanceState;
    *fromWriter = std::find(instance->writers.begin(), instance->writers.end(), writer) != instance->writers.end();
    return true;
}

/* ---- Cache counters written by monitoring tools ------------------------------------------------ */

extern "C" {

VOXBoolean DAVEPsReader_setDataReaderCacheStatus(DAVEPsReader *self, const DAVEReaderCacheStatus *status,
                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || status == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "status");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // A peak cannot be lower than what is held now: a given peak of 3 with 5 samples in the cache
    // becomes 5.
    self->sampleCountPeak = std::max(status->sampleCountPeak, self->sampleCount);
    self->cache.set(*status);
    // Corrected after `set`, which would otherwise overwrite it. It follows the same rule as the
    // sample peak: at least the number of samples detached at present.
    self->cache.detachedPeak = std::max(self->cache.detachedPeak, static_cast<int64_t>(self->detached.size()));
    self->compressedSamples.store(status->compressedSampleCount, std::memory_order_relaxed);
    return VOX_TRUE;
}

// Lets a caller detect QoS changes by comparing two readings instead of two records. The service
// is only checked for null; the value comes from the reader.
VOXBoolean DAVEPsService_getLocalEndpointPropertyChangeEpoch(DAVEPsService *service, DAVEReturnCode_t *reason,
                                                            int64_t *epoch, DAVEPsReader *reader,
                                                            ZIZOWorker * /*worker*/)
{
    if (service == nullptr || epoch == nullptr || reader == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(service == nullptr ? "service" : epoch == nullptr ? "epoch" : "reader");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    *epoch = reader->propertyChangeEpoch.load();
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// False has several meanings: a null service, an unusable handle, no reader with this object id,
// or a reader that does not know the instance. The caller cannot tell them apart.
VOXBoolean DAVEPsService_isInstanceRegisteredToReader(DAVEPsService *service, const DAVEInstanceHandle *handle,
                                                      uint32_t readerObjectId, ZIZOWorker *worker)
{
    Key key{};
    if (service == nullptr || !keyOf(handle, &key)) {
        return VOX_FALSE;
    }
    DAVEPsServiceIterator *iterator = DAVEPsService_getLocalReaderIterator(service, worker);
    if (iterator == nullptr) {
        return VOX_FALSE;
    }
    VOXBoolean registered = VOX_FALSE;
    for (DAVEPsEndpoint *endpoint = DAVEPsService_getNextLocalEndpoint(service, iterator, worker); endpoint != nullptr;
         endpoint = DAVEPsService_getNextLocalEndpoint(service, iterator, worker)) {
        DAVEGuid guid{};
        DAVEPsEndpoint_getGuid(endpoint, &guid);
        DAVEPsReader *reader = DAVEPsReader_fromEndpoint(endpoint);
        // The object id is compared with the whole entity id, key and kind together: 0x00001207
        // finds that reader, 0x12 does not.
        if (guid.value[3] != readerObjectId || reader == nullptr) {
            continue;
        }
        std::lock_guard<std::mutex> lock(reader->mutex);
        registered = reader->findInstance(key) != nullptr ? VOX_TRUE : VOX_FALSE;
        // The first match decides, even when that reader does not know the instance. Leaving by
        // break rather than by return makes sure the iterator is given back below.
        break;
    }
    DAVEPsService_returnIterator(service, iterator);
    return registered;
}

}  // extern "C"
