/* The participant's life: its settings' defaults, creation, enabling (the engine participant is
 * made), enabling and destroying what it contains, shutdown and deletion. */
#include "dave/participant/dave_participant_record.h"
#include "dave/participant/dave_participant_autoenable.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "dave/common/dave_log.h"
#include "dave/transport/dave_transport_engine.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_scope.hpp"

using namespace vox;

namespace {

// Looks at the first three words of the guid and leaves out the fourth, the entity id.
// DAVEParticipant_new sets that word in every record, so testing it too would make the answer
// false even when no prefix was given.
bool prefixIsZero(const DAVEGuid &guid)
{
    return guid.value[0] == 0 && guid.value[1] == 0 && guid.value[2] == 0;
}

// Fills the caller's array up to its `maximum` and drops the transports beyond it without an
// error: three transports and a maximum of 2 give a length of 2. The length is zeroed first, so a
// list without room comes back empty, not with a stale count.
void fillTransportInfo(const rtps::Participant &engine, DAVETransportInfoList *info)
{
    info->length = 0;
    if (info->entries == nullptr || info->maximum <= 0) {
        return;
    }
    for (netio::Transport *transport : engine.transports()) {
        if (info->length >= info->maximum) {
            break;
        }
        VOXNetioTransportInfo &entry = info->entries[info->length++];
        entry.class_id = transport->kind();
        // Clamped before the narrowing: a size above INT32_MAX would otherwise turn into a wrong,
        // possibly negative, int32_t.
        entry.message_size_max = static_cast<int32_t>(std::min<std::size_t>(transport->messageSizeMax(), INT32_MAX));
    }
}

/* Marks the entries past the list's count as unused (kind -1). */
void clearLocatorTail(DAVELocatorQosPolicy *list)
{
    // Starts at the count, so the list must already be filled: with a count of 2, slots 0 and 1
    // stay and the rest up to DAVE_LOCATOR_LIST_MAX are reset.
    for (int32_t i = list->count; i < DAVE_LOCATOR_LIST_MAX; ++i) {
        list->locators[i] = DAVELocator{};
        list->locators[i].kind = -1;
    }
}

// Derives the multicast locators from the configuration instead of asking the engine, as enabling
// does for the unicast ones. The result is at most two, UDPv4 before UDPv6, both on the port
// computed from the port numbers and the domain id; without multicast the list is empty.
void fillMulticastLocators(const rtps::ParticipantConfig &config, DAVELocatorQosPolicy *list)
{
    std::vector<netio::Locator> locators;
    if (config.multicast) {
        const int64_t port = netio::metatrafficMulticastPort(config.ports, config.domainId);
        netio::Address address{};
        bool v6 = false;
        // parseAddress reports the family it found in `v6`. An address text of the other family is
        // skipped, so an IPv6 text in the IPv4 setting never becomes a UDPv4 locator with a wrong
        // address.
        if (config.udpv4 && netio::parseAddress(config.multicastAddress.c_str(), &address, &v6) && !v6) {
            netio::Locator locator;
            locator.kind = netio::kLocatorKindUdpv4;
            locator.port = static_cast<uint32_t>(port);
            locator.address = address;
            locators.push_back(locator);
        }
        if (config.udpv6 && netio::parseAddress(config.multicastAddressV6.c_str(), &address, &v6) && v6) {
            netio::Locator locator;
            locator.kind = netio::kLocatorKindUdpv6;
            locator.port = static_cast<uint32_t>(port);
            locator.address = address;
            locators.push_back(locator);
        }
    }
    list->count = 0;
    dave::toDave(locators, list);
    clearLocatorTail(list);
}

/* Deletes the engine participant outside every lock of this layer. */
void stopEngine(DAVEParticipant *self)
{
    // Comes first, while the engine is still in its place in the record; after the move below the
    // record has no engine.
    dave::dropServiceRequestChannel(self);
    self->closing.store(true, std::memory_order_release);
    // Declared outside the locked block so that the engine outlives the lock: the block only moves
    // the pointer out, and the destruction happens at the reset below with engineMutex free. A
    // thread the engine has to wait for can then still take that mutex.
    std::unique_ptr<rtps::Participant> engine;
    {
        std::unique_lock<std::shared_mutex> lock(self->engineMutex);
        engine = std::move(self->engine);
    }
    engine.reset();
}

}  // namespace

extern "C" {

// Clears the whole record, then sets the defaults that are not zero. What is not named below
// therefore starts as a null pointer, a zero count or a switched-off flag, and a new member gets
// that default unless a line is added for it.
void DAVEParticipantSettings_initialize(DAVEParticipantSettings *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    // A negative index means that one is chosen automatically. It also makes
    // DAVEParticipant_enable stricter: see the test for missing unicast locators there.
    self->participantIndex = -1;
    self->autoenableCreatedEntities = 1;
    self->unicastLocatorLimit = -1;
    self->computedCrcKind = 1;
    self->facade.checkCrc = 0;
    for (DAVEThreadProperty *thread : {&self->facade.threads.eventThread, &self->facade.threads.receiveThread}) {
        thread->priority = VOX_OSAPI_THREAD_PRIORITY_DEFAULT;
        thread->stackSize = VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT;
    }
    const netio::WellKnownPorts ports = netio::kInteroperableWellKnownPorts;
    // The numbers are stored by position, without names, so this order is the meaning of
    // wellKnownPorts. Changing it here means changing the code that reads the array as well.
    const int32_t values[7] = {ports.portBase,
                               ports.domainIdGain,
                               ports.participantIdGain,
                               ports.builtinMulticastPortOffset,
                               ports.builtinUnicastPortOffset,
                               ports.userMulticastPortOffset,
                               ports.userUnicastPortOffset};
    std::memcpy(self->wellKnownPorts, values, sizeof(values));
    self->builtinTransports = DAVE_BUILTIN_TRANSPORT_UDPv4;
    self->userDataOverUdp = 1;
    self->acceptUnknownPeers = 1;
    // Count and array go together: DAVEParticipant_new reads just the first
    // `multicastReceiveAddressCount` entries. The text is a literal, so there is nothing to free,
    // and creation makes its own copy.
    self->multicastReceiveAddressCount = 1;
    self->multicastReceiveAddresses[0] = "239.255.0.1";
    // Three seconds: the first member holds seconds, the second fractions of 2^-32 s.
    self->announcementPeriod = VOXNtpTime{3, 0};
    self->endpointDiscovery = 1;
}

// Same scheme as the settings: zero everything, then set the defaults that differ. The participant
// and role names stay null, which creation takes as no name.
void DAVEParticipantProperty_initialize(DAVEParticipantProperty *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    self->leaseDuration = VOXNtpTime{100, 0};
    self->purgeByLiveliness = 1;
    self->livelinessLossDetectionPeriod = VOXNtpTime{60, 0};
    // One value shared by the twelve tables below; a table that needs its own limits must be
    // changed after its assignment.
    const DAVETableProperty table{-1, -1, -1, 1};
    self->matchingPairTable = table;
    self->remoteEndpointTable = table;
    self->flowControllerTable = table;
    self->remoteTopicTable = table;
    self->topicTable = table;
    self->remoteEndpointProxyTable = table;
    self->contentFilteredTopicTable = table;
    self->contentFilterTable = table;
    self->remoteParticipantTable = table;
    self->remoteParticipantLocatorTable = table;
    self->ignoredEntityTable = table;
    self->ignoredEntityIndexTable = table;
    self->participantUserDataMaxLength = 256;
    self->topicDataMaxLength = 256;
    self->propertyListMaxLength = 32;
    self->propertyStringMaxLength = 1024;
    self->transportInfoListMaxLength = 12;
    self->maxPartitionCumulativeCharacters = 256;
}

// Checks the arguments, then copies what the settings and property point to, so the caller may
// release both afterwards. The worker factory, configurator, database, clocks, exclusive areas and
// thread factories are kept as plain pointers and must stay valid as long as the participant uses
// them. No engine is made yet; that is left to DAVEParticipant_enable. The result is ended with
// DAVEParticipant_delete; NULL means failure, with the reason logged.
DAVEParticipant *DAVEParticipant_new(const DAVEGuidPrefix *guidPrefix, VOXNetioConfigurator *configurator,
                                     ZIZOWorkerFactory *workerFactory, VOXEventActiveDatabase *database,
                                     VOXClock *internalClock, VOXClock *externalClock, ZIZOExclusiveArea *tableEa,
                                     ZIZOExclusiveArea *recordEa, ZIZOExclusiveArea *remoteEa,
                                     const DAVEThreadHooks *threadHooks,
                                     const DAVEPresentationEntityFinalizeHooks *finalizeHooks,
                                     const DAVEParticipantProperty *property, const DAVEParticipantSettings *settings,
                                     const DAVEParticipantListener *listener, uint32_t listenerMask,
                                     const void * /*security*/, VOXOsapiThreadFactory *eventThreadFactory,
                                     VOXOsapiThreadFactory *receiveThreadFactory,
                                     VOXOsapiThreadFactory *asynchronousPublisherThreadFactory, ZIZOWorker *worker)
{
    if (property == nullptr || settings == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         property == nullptr ? "property" : settings == nullptr ? "settings" : "worker");
        return nullptr;
    }
    // Both counts later index fixed arrays of the settings record, so they are checked before the
    // loops run. A count equal to the maximum is accepted, since the last index used is one less.
    if (settings->initialPeerCount < 0 || settings->initialPeerCount > DAVE_PARTICIPANT_PEER_MAX ||
        settings->multicastReceiveAddressCount < 0 ||
        settings->multicastReceiveAddressCount > DAVE_PARTICIPANT_MULTICAST_RECEIVE_ADDRESS_MAX) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "settings");
        return nullptr;
    }
    // The id is copied below as a whole array, terminator included. An id that fills the array
    // without a zero byte is refused here, because the copy would not be a terminated string.
    if (std::memchr(settings->threadParticipantId, '\0', sizeof(settings->threadParticipantId)) == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "threadParticipantId");
        return nullptr;
    }
    // Owns the record until the release at the end, so each early return below frees it together
    // with the copies made so far.
    osapi::HeapPtr<DAVEParticipant> self(osapi::heapNew<DAVEParticipant>());
    if (self == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    // The containers filled here can throw when memory runs out. The handler turns that into a
    // logged NULL, because an exception must not leave a function with C linkage.
    try {
        // With no prefix given, these words are left alone and DAVEParticipant_enable later takes
        // the engine's prefix. A given prefix of all zeros is treated the same way, since enabling
        // looks at the value and not at where it came from.
        if (guidPrefix != nullptr) {
            self->guid.value[0] = guidPrefix->hostId;
            self->guid.value[1] = guidPrefix->appId;
            self->guid.value[2] = guidPrefix->instanceId;
        }
        self->guid.value[3] = DAVE_PARTICIPANT_ENTITY_ID;
        self->domainId = settings->domainId;
        // A participant made while network capture is on can be captured (netio_capture.h).
        if (VOXNetioCap_isNetworkCaptureEnabled()) {
            self->capture = VOXNetioCapManager_new();
        }
        std::memcpy(self->threadId, settings->threadParticipantId, sizeof(self->threadId));
        self->workerFactory = workerFactory;
        self->configurator = configurator;
        self->database = database;
        self->internalClock = internalClock;
        self->externalClock = externalClock;
        self->tableEa = tableEa;
        self->recordEa = recordEa;
        self->remoteEa = remoteEa;
        if (threadHooks != nullptr) {
            self->threadHooks = *threadHooks;
        }
        if (finalizeHooks != nullptr) {
            self->finalizeHooks = *finalizeHooks;
        }
        // The slots have fixed roles: 0 for the event thread, 1 for the receive thread, 2 for the
        // asynchronous publisher.
        self->threadFactories[0] = eventThreadFactory;
        self->threadFactories[1] = receiveThreadFactory;
        self->threadFactories[2] = asynchronousPublisherThreadFactory;
        // This plain copy brings the caller's pointers along. Each is replaced below by an owned
        // copy and then cleared, so that none is left dangling once the caller frees its settings.
        // A pointer member added to the settings needs the same treatment.
        self->settings = *settings;
        // Kept a second time as an atomic, which is the one DAVEParticipant_enable reads; a later
        // change belongs there and not in `settings`.
        self->autoenableCreatedEntities.store(settings->autoenableCreatedEntities);
        // Null entries are skipped, so the vector can be shorter than the count: peers "a", null,
        // "b" with a count of 3 give two entries. The addresses and partitions below follow the
        // same rule.
        for (int32_t i = 0; i < settings->initialPeerCount; ++i) {
            if (settings->initialPeers[i] != nullptr) {
                self->initialPeers.emplace_back(settings->initialPeers[i]);
            }
        }
        for (int32_t i = 0; i < settings->multicastReceiveAddressCount; ++i) {
            if (settings->multicastReceiveAddresses[i] != nullptr) {
                self->multicastAddresses.emplace_back(settings->multicastReceiveAddresses[i]);
            }
        }
        // The copies own the texts from here on; the record's pointers are not kept.
        std::fill(std::begin(self->settings.initialPeers), std::end(self->settings.initialPeers), nullptr);
        std::fill(std::begin(self->settings.multicastReceiveAddresses),
                  std::end(self->settings.multicastReceiveAddresses), nullptr);
        if (settings->entityName != nullptr) {
            self->entityName = settings->entityName;
        }
        self->settings.entityName = nullptr;
        // Needs both a pointer and a length above zero; otherwise the user data stays empty.
        if (settings->userData != nullptr && settings->userDataLength > 0) {
            self->userData.assign(settings->userData, settings->userData + settings->userDataLength);
        }
        self->settings.userData = nullptr;
        self->settings.userDataLength = 0;
        if (settings->domainTag != nullptr) {
            self->domainTag = settings->domainTag;
        }
        self->settings.domainTag = nullptr;
        // Names and values are parallel arrays paired by index, and both must hold
        // `announcedPropertyCount` entries. A pair without a name is dropped, while a null value
        // is kept as an empty text.
        for (int32_t i = 0; i < settings->announcedPropertyCount; ++i) {
            const char *name = settings->announcedPropertyNames[i];
            const char *value = settings->announcedPropertyValues[i];
            if (name != nullptr) {
                self->announcedProperties.emplace_back(name, value != nullptr ? value : "");
            }
        }
        // The count is cleared with the pointers, so that a loop over the record's settings finds
        // nothing instead of following null arrays.
        self->settings.announcedPropertyCount = 0;
        self->settings.announcedPropertyNames = nullptr;
        self->settings.announcedPropertyValues = nullptr;
        for (int32_t i = 0; i < settings->partitionCount; ++i) {
            if (settings->partitions[i] != nullptr) {
                self->partitions.emplace_back(settings->partitions[i]);
            }
        }
        self->settings.partitionCount = 0;
        self->settings.partitions = nullptr;
        // The initial counts of the topic tables make their room ahead.
        const auto reserve = [](auto &table, int32_t initial) {
            // Counts of zero or below reserve nothing. The test must come before the cast, because
            // -1 as a std::size_t would ask for an enormous table.
            if (initial > 0) {
                table.reserve(static_cast<std::size_t>(initial));
            }
        };
        reserve(self->topics.topics, property->topicTable.initial);
        reserve(self->topics.filtered, property->contentFilteredTopicTable.initial);
        reserve(self->topics.filterTypes, property->contentFilterTable.initial);
        reserve(self->ignored, property->ignoredEntityTable.initial);
        // The flag tells given settings from a record that merely holds defaults.
        // DAVEParticipant_setTransportSettings changes the same pair, and the two must always be
        // changed together.
        if (settings->transportSettings != nullptr) {
            self->transportSettings = *settings->transportSettings;
            self->hasTransportSettings = true;
        }
        self->settings.transportSettings = nullptr;
        self->property = *property;
        if (property->participantName != nullptr) {
            self->participantName = property->participantName;
        }
        if (property->participantRoleName != nullptr) {
            self->roleName = property->participantRoleName;
        }
        self->property.participantName = nullptr;
        self->property.participantRoleName = nullptr;
        // The mask is taken over only with a listener; without one the argument is ignored.
        if (listener != nullptr) {
            self->listener = *listener;
            self->listenerMask = listenerMask;
        }
    } catch (const std::bad_alloc &) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "participant settings");
        return nullptr;
    }
    // Comes after the copies, as the last step that can fail. Size and alignment are the
    // property's, and a failure frees the whole record.
    if (!self->userObject.allocate(self.get(), property->participantUserObjectSize,
                                   property->participantUserObjectAlignment)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "user object");
        return nullptr;
    }
    return self.release();
}

VOXBoolean DAVEParticipant_enable(DAVEParticipant *self, int32_t *enableContained,
                                  DAVELocatorQosPolicy *defaultUnicastLocators,
                                  DAVELocatorQosPolicy *metatrafficUnicastLocators,
                                  DAVELocatorQosPolicy *metatrafficMulticastLocators,
                                  DAVETransportInfoList *transportInfo, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         self == nullptr ? "self" : "worker");
        return VOX_FALSE;
    }
    // The exchange stands last so that `enabling` is claimed only when the participant is neither
    // shut down nor closing. Of two threads calling at once, one gets false from it and goes on,
    // the other gets true and is refused. The refused call returns before the scope guard below
    // exists, so it cannot drop the claim of the thread that is enabling.
    if (self->shutDown.load() || self->closing.load() || self->enabling.exchange(true)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "participant already enabled or shut down");
        return VOX_FALSE;
    }
    // A failed enable may be tried again.
    osapi::ScopeExit allowRetry([self] { self->enabling.store(false); });
    // Held while the engine participant is made, so that a peer added meanwhile either goes into
    // its configuration or to the running engine.
    std::unique_lock<std::shared_mutex> engineLock(self->engineMutex);
    {
        /* What an engine of a failed enable discovered is not told. */
        std::lock_guard<std::mutex> lock(self->earlyRemotesMutex);
        // Taken while engineMutex is held, which fixes the order: engineMutex first,
        // earlyRemotesMutex second. Code that needs both must keep to it.
        self->earlyRemotes.clear();
    }
    // Declared after the scope guard, so on a failed return the engine is destroyed before the
    // claim on `enabling` is dropped. A retry therefore does not start beside an engine that is
    // still going away.
    std::unique_ptr<rtps::Participant> engine;
    rtps::ParticipantConfig config;
    bool indexUnavailable = false;
    try {
        config = dave::engineConfig(self, worker);
        engine = rtps::Participant::create(config, &self->engineListener, &indexUnavailable);
    } catch (const std::bad_alloc &) {
        engine.reset();
    }
    // Both result flags are rewritten by each attempt that gets this far, so after a retry the two
    // query functions do not report the failure of an earlier one.
    self->noUnicastLocator.store(false);
    self->indexUnavailable.store(engine == nullptr && indexUnavailable);
    if (engine == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "engine participant");
        return VOX_FALSE;
    }
    // A participant nobody can reach is refused when its index was chosen automatically (the
    // application gave no sign that it expects this); with a fixed index it runs as it is.
    if (engine->metatrafficUnicastLocators().empty() && engine->defaultUnicastLocators().empty()) {
        // Set before the index is looked at, so the flag is also true for a participant that goes
        // on to run. With an index of -1 the call fails here; with a fixed index of 3 it continues
        // and succeeds with the flag still set.
        self->noUnicastLocator.store(true);
        if (config.participantIndex < 0) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_ANY_FAILURE_s,
                             "no unicast locator for the participant");
            return VOX_FALSE;
        }
    }
    // Aliases and locator texts of the configurator resolve to the transports just made.
    if (self->configurator != nullptr && !dave::registerEngineTransports(self->configurator, *engine, worker)) {
        VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_ANY_FAILURE_s,
                    "register the engine's transports with the transport configurator");
    }
    // Fills in the identity left open at creation; a prefix the caller gave is kept. It has to
    // happen before `enabled` is set and before the plug-ins are told, as both make the guid
    // visible to others.
    if (prefixIsZero(self->guid)) {
        rtps::Guid guid;
        guid.prefix = engine->guidPrefix();
        guid.entityId.value = DAVE_PARTICIPANT_ENTITY_ID;
        self->guid = dave::toDave(guid);
    }
    // Taken from the engine and not from the settings, because an automatic index is known only
    // now.
    self->participantIndex.store(engine->participantIndex());
    // The four output lists are optional and are filled from the local `engine`, so this must stay
    // above the move into the record, which leaves the local pointer null.
    if (defaultUnicastLocators != nullptr) {
        dave::toDave(engine->defaultUnicastLocators(), defaultUnicastLocators);
        clearLocatorTail(defaultUnicastLocators);
    }
    if (metatrafficUnicastLocators != nullptr) {
        dave::toDave(engine->metatrafficUnicastLocators(), metatrafficUnicastLocators);
        clearLocatorTail(metatrafficUnicastLocators);
    }
    if (metatrafficMulticastLocators != nullptr) {
        fillMulticastLocators(config, metatrafficMulticastLocators);
    }
    if (transportInfo != nullptr) {
        fillTransportInfo(*engine, transportInfo);
    }
    self->engine = std::move(engine);
    // The engine is in place, so the lock is given up before plug-in code runs and before
    // withEngine goes to the engine through the record.
    engineLock.unlock();
    // The release store comes after the guid, the index and the engine are in place. A thread that
    // reads true with an acquire load, as DAVEParticipant_isEnabled does, also sees those writes.
    self->enabled.store(true, std::memory_order_release);
    // Keeps `enabling` true from now on, which is what makes a second enable, or a late change of
    // the transport settings, fail.
    allowRetry.release();
    if (DISCPluginManager *plugins = self->discoveryPlugins.load(std::memory_order_acquire)) {
        // What the participant announces, as a change of it will be told.
        disc::ParticipantData local;
        // The data is copied out first and the plug-ins get the copy, so their callbacks run
        // outside withEngine.
        dave::withEngine(self, [&](rtps::Participant &running) { local = running.localParticipantData(); });
        // The participant's own guid is put in, the same one that DAVEParticipant_shutdown later
        // gives the plug-ins, so that they can match the two notices.
        local.guid = dave::toEngine(self->guid);
        dave::pluginsLocalParticipantEnabled(plugins, local, worker);
    }
    // Follows the notice about the local participant, so the plug-ins know it before they hear of
    // the remotes found while enabling was under way.
    dave::pluginsTellEarlyRemotes(self, worker);
    // Written only on success. The contained entities are not enabled here: a 1 tells the caller
    // to do so, for which DAVEParticipant_enableAllEntities exists.
    if (enableContained != nullptr) {
        *enableContained = self->autoenableCreatedEntities.load() != 0 ? 1 : 0;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_hasNoUnicastLocator(const DAVEParticipant *self)
{
    // True does not imply that enabling failed; a participant with a fixed index can be running
    // with it.
    return self != nullptr && self->noUnicastLocator.load() ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_isIndexUnavailable(const DAVEParticipant *self)
{
    // Tells a failure caused by the index from other failures to make the engine, so that the
    // caller can report it or try again with another index.
    return self != nullptr && self->indexUnavailable.load() ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_setTransportSettings(DAVEParticipant *self, const DAVEBuiltinTransportSettings *settings,
                                                ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         self == nullptr ? "self" : "worker");
        return VOX_FALSE;
    }
    /* Enabling reads the settings under the exclusive engine lock, after it has claimed
     * `enabling`: holding the lock here, the settings either go into that configuration whole or
     * are refused because enabling already began. */
    std::unique_lock<std::shared_mutex> engineLock(self->engineMutex);
    // `enabling` also stays true after a successful enable, and goes back to false after a failed
    // one. Settings can therefore be corrected between a failed attempt and the next.
    if (self->shutDown.load() || self->closing.load() || self->enabling.load() ||
        self->enabled.load(std::memory_order_acquire)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "transport settings of a participant enabled or shut down");
        return VOX_FALSE;
    }
    // The settings are replaced as a whole, never merged. NULL goes back to having none, as if
    // creation had been given none.
    if (settings != nullptr) {
        self->transportSettings = *settings;
        self->hasTransportSettings = true;
    } else {
        self->transportSettings = DAVEBuiltinTransportSettings{};
        self->hasTransportSettings = false;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_postEnable(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    // Needs the engine, so it belongs after a successful DAVEParticipant_enable; the result is the
    // one withEngine gives.
    return dave::withEngine(self, [](auto &engine) { engine.announce(); }) ? VOX_TRUE : VOX_FALSE;
}

// Goes on after a failure and returns FALSE at the end if something failed, so one bad entity does
// not keep the others disabled. Entities already enabled are skipped, which lets the call be
// repeated to try the rest again.
VOXBoolean DAVEParticipant_enableAllEntities(DAVEParticipant *self, void * /*unused*/, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        return VOX_FALSE;
    }
    bool ok = true;
    // Receives the codes of the calls below but is not handed out; the caller learns only that
    // something failed.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Topics first: the groups' endpoints name them.
    DAVETopicIterator *topics = DAVEParticipant_getTopicIterator(self, worker);
    while (DAVETopic *topic = DAVEParticipant_getNextTopic(self, topics, 0)) {
        if (!DAVETopic_isEnabled(topic) && !DAVETopic_enable(topic, &reason, worker)) {
            ok = false;
        }
    }
    DAVEParticipant_returnUserTopicIterator(self, topics);
    DAVEPsService *service = DAVEParticipant_getService(self);
    if (service == nullptr) {
        return ok ? VOX_TRUE : VOX_FALSE;
    }
    for (int32_t kind : {DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS, DAVE_PS_SERVICE_ITERATOR_READER_GROUPS}) {
        DAVEPsServiceIterator *iterator = DAVEPsService_getIterator(service, &reason, kind, worker);
        // Without an iterator for one kind the other kind is still worked through, and the result
        // is FALSE.
        if (iterator == nullptr) {
            ok = false;
            continue;
        }
        while (DAVEPsGroup *group = DAVEPsService_getNextGroup(service, &reason, iterator, 0, worker)) {
            if (!DAVEPsGroup_isEnabled(group) && !DAVEPsGroup_enable(group, &reason, worker)) {
                ok = false;
            }
        }
        DAVEPsService_returnIterator(service, iterator);
    }
    return ok ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_preShutdown(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self != nullptr) {
        // From here on enabling and changes of the transport settings are refused, but the engine
        // keeps running until DAVEParticipant_shutdown. No function here sets the flag back.
        self->closing.store(true, std::memory_order_release);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_preShutdownWakeup(DAVEParticipant *self, DAVEReturnCode_t * /*reason*/, ZIZOWorker *worker)
{
    return DAVEParticipant_preShutdown(self, worker);
}

VOXBoolean DAVEParticipant_shutdown(DAVEParticipant *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_TRUE;
    }
    // Checked before `shutDown` is claimed, so a refused call changes nothing and the shutdown can
    // be repeated from another place. Inside a listener the engine would be destroyed while its
    // own callback is still running.
    if (dave::inListenerOf(self)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "participant shut down from its own listener");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    // The first caller does the work; a later one gets TRUE at once. This is why
    // DAVEParticipant_delete can call shutdown without knowing whether it has already been done.
    if (self->shutDown.exchange(true)) {
        return VOX_TRUE;
    }
    // Only a participant that was enabled is reported as deleted, to match the notice given at
    // enabling. It must be told before stopEngine.
    if (self->enabled.load(std::memory_order_acquire)) {
        dave::pluginsLocalParticipantDeleted(self->discoveryPlugins.load(std::memory_order_acquire),
                                             dave::toEngine(self->guid));
    }
    stopEngine(self);
    // Cleared last, so DAVEParticipant_isEnabled still answers true while the engine is being
    // stopped.
    self->enabled.store(false, std::memory_order_release);
    return VOX_TRUE;
}

// Refuses while topics or the publish/subscribe service exist, and checks this before shutting
// down, so such a refusal leaves the participant running. After TRUE the pointer is invalid; after
// FALSE the record still exists and the caller can clear the obstacle and call again.
VOXBoolean DAVEParticipant_delete(DAVEParticipant *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return VOX_TRUE;
    }
    if (DAVEParticipant_hasTopic(self, worker)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "participant has topics");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    if (DAVEParticipant_getService(self) != nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "participant has a publish/subscribe service");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    // Fails when called from the participant's own listener; the reason is then already set and
    // the record is kept.
    if (!DAVEParticipant_shutdown(self, reason, worker)) {
        return VOX_FALSE;
    }
    osapi::heapDelete(self);
    return VOX_TRUE;
}

// Destroys the groups with their endpoints, but neither the topics nor the service itself. Both
// must be removed separately before DAVEParticipant_delete agrees.
VOXBoolean DAVEParticipant_destroyAllEntities(DAVEParticipant *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    DAVEPsService *service = DAVEParticipant_getService(self);
    if (service == nullptr) {
        return VOX_TRUE;
    }
    bool ok = true;
    for (int32_t kind : {DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS, DAVE_PS_SERVICE_ITERATOR_READER_GROUPS}) {
        // Iteration reports into this local code, so that reaching the end of the groups does not
        // overwrite the reason a failed destruction left for the caller.
        DAVEReturnCode_t local = DAVE_RETCODE_OK;
        DAVEPsServiceIterator *iterator = DAVEPsService_getIterator(service, &local, kind, worker);
        if (iterator == nullptr) {
            ok = false;
            continue;
        }
        // Groups are destroyed while the iteration is under way, so the iterator must be able to
        // move on after the group it last returned is gone.
        while (DAVEPsGroup *group = DAVEPsService_getNextGroup(service, &local, iterator, 0, worker)) {
            // Endpoints go before their group. If they cannot all be destroyed, the second call is
            // skipped and the group stays, while the loop continues with the next one.
            if (!DAVEPsGroup_destroyAllEndpoints(group, reason, worker) ||
                !DAVEParticipant_destroyGroup(self, reason, group, worker)) {
                ok = false;
            }
        }
        DAVEPsService_returnIterator(service, iterator);
    }
    return ok ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_hasTopic(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    // Content-filtered topics count as well as plain ones. The answer holds for the moment of the
    // lock; another thread may add a topic right after it is released.
    std::lock_guard<std::mutex> lock(self->topics.mutex);
    return !self->topics.topics.empty() || !self->topics.filtered.empty() ? VOX_TRUE : VOX_FALSE;
}

void DAVEParticipant_cleanup(DAVEParticipant *self, const VOXNtpTime * /*now*/, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return;
    }
    // Counted before the service is looked up, so a run that finds no service and collects nothing
    // still counts.
    self->cleanupCount.fetch_add(1);
    DAVEPsService *service = DAVEParticipant_getService(self);
    if (service != nullptr) {
        // The collecting is left to the service, and the time passed in is not used.
        dave::collectService(service);
    }
}

int64_t DAVEParticipant_getCleanupCount(const DAVEParticipant *self)
{
    return self != nullptr ? self->cleanupCount.load() : 0;
}

VOXBoolean DAVEParticipant_isEnabled(const DAVEParticipant *self)
{
    return self != nullptr && self->enabled.load(std::memory_order_acquire) ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
