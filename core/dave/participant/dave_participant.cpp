#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_autoenable.h"
#include "osapi/osapi_clock.h"
#include "dave/participant/dave_participant_engine.h"

#include <functional>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "dave/common/dave_log.h"
#include "dave/transport/dave_netio_configurator.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/discovery/dave_discovery_plugin_impl.h"
#include "dave/discovery/dave_peers.h"
#include "rtps/rtps_held_match_calls.h"
#include "rtps/rtps_dns_tracker.h"
#include "dave/topic/dave_topic_impl.h"
#include "dave/transport/dave_transport_engine.h"
#include "dave/transport/dave_transport_settings.h"
#include "dave/type/dave_type_plugin.h"
#include "cdr/cdr_typecode.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "netio/netio_capture.h"
#include "netio/netio_locator.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_scope.hpp"
#include "zizo/zizo_worker.h"

namespace {

struct TypeEntry {
    DAVETypePlugin plugin{};
    void *registrationData = nullptr;
    int32_t users = 0;
};

void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

}  // namespace

struct DAVEParticipant {
    explicit DAVEParticipant() : engineListener(this) {}
    ~DAVEParticipant()
    {
        vox::dave::deleteDiscoveryPluginManager(discoveryPlugins.load());
        VOXNetioCapManager_delete(capture);
    }
    DAVEParticipant(const DAVEParticipant &) = delete;
    DAVEParticipant &operator=(const DAVEParticipant &) = delete;

    // Identity (written at creation and, for an all-zero prefix, once when enabled).
    DAVEGuid guid{};
    int32_t domainId = 0;
    char threadId[DAVE_THREAD_PARTICIPANT_ID_CAPACITY] = {};

    // What the library handed in (borrowed).
    ZIZOWorkerFactory *workerFactory = nullptr;
    VOXNetioConfigurator *configurator = nullptr;
    VOXEventActiveDatabase *database = nullptr;
    VOXClock *internalClock = nullptr;
    VOXClock *externalClock = nullptr;
    ZIZOExclusiveArea *tableEa = nullptr;
    ZIZOExclusiveArea *recordEa = nullptr;
    ZIZOExclusiveArea *remoteEa = nullptr;
    DAVEThreadHooks threadHooks{};
    DAVEPresentationEntityFinalizeHooks finalizeHooks{};
    VOXOsapiThreadFactory *threadFactories[3] = {};

    // Settings (copied).
    DAVEParticipantSettings settings{};
    /* Whether entities created from now on are enabled with it: settings.autoenableCreatedEntities
     * at first, then what DAVEParticipant_setAutoenableCreatedEntities says. */
    std::atomic<int32_t> autoenableCreatedEntities{1};
    std::vector<std::string> initialPeers;
    std::vector<std::string> multicastAddresses;
    std::string entityName;
    std::vector<uint8_t> userData;
    std::string domainTag;
    std::vector<std::pair<std::string, std::string>> announcedProperties;
    std::vector<std::string> partitions;
    DAVEBuiltinTransportSettings transportSettings{};
    bool hasTransportSettings = false;
    /* The discovery properties (DAVEParticipant_setDiscoveryProperties), guarded by `mutex`. */
    /* Until the discovery configuration says otherwise, participant announcements are not
     * taken in fragments. */
    DAVESpdpBaseProperty spdpBase = [] {
        DAVESpdpBaseProperty property{};
        property.participantReaderFragmentation.disableFragmentationSupport = 1;
        return property;
    }();
    DAVESedpProperty sedp{};
    /* Set by the liveliness channel before enabling (dave_liveliness.cpp). */
    std::atomic<bool> participantMessageReaderReliable{false};

    // Guarded by `mutex`.
    mutable std::mutex mutex;
    DAVEParticipantProperty property{};
    std::string participantName;
    std::string roleName;
    DAVEParticipantListener listener{};
    uint32_t listenerMask = 0;
    DAVEParticipantDiscoveryListener discoveryListener{};
    DAVEParticipantNetworkInterfaceListener networkInterfaceListener{};
    std::map<std::string, TypeEntry> types;
    DAVEPsService *service = nullptr;

    /* The engine participant: set by enable and cleared by shutdown under the exclusive lock; every
     * other use holds the shared lock, and never `mutex` while calling the engine, because the
     * engine may call the listeners (which take `mutex`) from inside such a call. */
    mutable std::shared_mutex engineMutex;
    std::unique_ptr<vox::rtps::Participant> engine;
    /* The tampering listener's hook, shared with the engine from its creation. */
    const std::shared_ptr<vox::rtps::MessageTampering> tampering = std::make_shared<vox::rtps::MessageTampering>();

    std::atomic<bool> enabled{false};
    std::atomic<bool> enabling{false};  // one enable at a time, and only once
    std::atomic<bool> closing{false};
    std::atomic<bool> shutDown{false};
    std::atomic<int32_t> participantIndex{-1};
    // The last enable found no unicast locator (it failed with an automatic participant index,
    // went on with a fixed one).
    std::atomic<bool> noUnicastLocator{false};
    std::atomic<bool> indexUnavailable{false};
    std::atomic<int64_t> cleanupCount{0};
    std::atomic<uint32_t> statusChanges{0};

    /* One announcement of changed name or user data at a time (DAVEParticipant_announceChanges). */
    std::mutex announceMutex;
    /* The remote entities the application ignores, in the order they were ignored (a participant
     * by its GUID prefix); the lock orders the ignore calls, and is held across them. */
    std::mutex ignoredMutex;
    std::vector<std::pair<vox::dave::IgnoredKind, vox::rtps::Guid>> ignored;

    vox::dave::EngineListener engineListener;
    /* Discovery plug-ins (dave_discovery_plugin.h): made on first use under `mutex`, then kept
     * until the participant is deleted. */
    std::atomic<DISCPluginManager *> discoveryPlugins{nullptr};
    /* The network capture of the participant (set at creation when capture is enabled). */
    VOXNetioCapManager *capture = nullptr;
    vox::dave::UserObjectArea userObject;
    // Topics, content-filtered topics and content-filter types (dave_topic.cpp).
    vox::dave::TopicTable topics;
    // The security layer (dave/security), installed before enabling and kept to the end.
    std::unique_ptr<vox::dave::ParticipantSecurity> security;
};

namespace vox::dave {

namespace {

/* The participant whose listener the calling thread is running, if any: such a thread is one of
 * the engine participant's own and cannot wait for them to end. */
thread_local const DAVEParticipant *tlsListenerOf = nullptr;

class ListenerScope {
public:
    explicit ListenerScope(const DAVEParticipant *participant) : previous_(tlsListenerOf) { tlsListenerOf = participant; }
    ~ListenerScope() { tlsListenerOf = previous_; }
    ListenerScope(const ListenerScope &) = delete;
    ListenerScope &operator=(const ListenerScope &) = delete;

private:
    const DAVEParticipant *previous_;
};

ZIZOWorker *listenerWorker(DAVEParticipant *participant)
{
    ZIZOWorkerFactory *factory = participant->workerFactory != nullptr ? participant->workerFactory
                                                                       : ZIZOWorkerGlobals_getWorkerFactory();
    return factory != nullptr ? ZIZOWorkerFactory_assertWorkerPerThread(factory) : nullptr;
}

void fillRemoteInfo(const disc::ParticipantData &data, DAVERemoteParticipantInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->guid = toDave(data.guid);
    info->domainId = data.hasDomainId ? static_cast<int32_t>(data.domainId) : -1;
    info->leaseDuration = data.leaseDuration;
    info->vendorId[0] = data.vendorId[0];
    info->vendorId[1] = data.vendorId[1];
    // Unknown unless the participant announced it.
    info->productVersion = DAVEProductVersion{0xFF, 0xFF, 0xFF, 0xFF};
    if (data.hasProductVersion) {
        info->productVersion = DAVEProductVersion{data.productVersion[0], data.productVersion[1],
                                                  data.productVersion[2], data.productVersion[3]};
    }
    const std::size_t nameLength = std::min<std::size_t>(data.entityName.size(), sizeof(info->name) - 1);
    std::memcpy(info->name, data.entityName.data(), nameLength);
    toDave(data.metatrafficUnicast, &info->metatrafficUnicastLocators);
    toDave(data.defaultUnicast, &info->defaultUnicastLocators);
}

/* Copies the discovery listener in force; false while the participant closes (no callbacks then). */
bool discoveryListenerOf(DAVEParticipant *participant, DAVEParticipantDiscoveryListener *out)
{
    if (participant->closing.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(participant->mutex);
    *out = participant->discoveryListener;
    return true;
}

/* Local-endpoint events for the discovery plug-ins that the engine raised while this thread held
 * an engine lock: a plug-in may call into other participants' engines, so they are handed to it
 * once the thread holds none (engine locks of two participants are never nested). */
struct PendingPluginEvent {
    enum class Kind { EndpointEnabled, EndpointChanged, EndpointDeleted, ParticipantChanged };
    DISCPluginManager *plugins;
    Kind kind;
    disc::EndpointData data;
    rtps::Guid guid;
    ZIZOWorker *worker;
    disc::ParticipantData participant{};
};
thread_local int tlsEngineLockDepth = 0;
thread_local std::vector<PendingPluginEvent> tlsPendingPluginEvents;

void deliverPluginEvent(const PendingPluginEvent &event)
{
    switch (event.kind) {
    case PendingPluginEvent::Kind::EndpointEnabled:
        pluginsLocalEndpointEnabled(event.plugins, event.data, event.worker);
        break;
    case PendingPluginEvent::Kind::EndpointChanged:
        pluginsLocalEndpointChanged(event.plugins, event.data, event.worker);
        break;
    case PendingPluginEvent::Kind::EndpointDeleted:
        pluginsLocalEndpointDeleted(event.plugins, event.guid);
        break;
    case PendingPluginEvent::Kind::ParticipantChanged:
        pluginsLocalParticipantChanged(event.plugins, event.participant, event.worker);
        break;
    }
}

/* Hands the events to the plug-ins now, or queues them while an engine lock is held. */
void raisePluginEvent(PendingPluginEvent event)
{
    if (tlsEngineLockDepth == 0) {
        deliverPluginEvent(event);
        return;
    }
    try {
        tlsPendingPluginEvents.push_back(std::move(event));
    } catch (const std::bad_alloc &) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_ANY_FAILURE_s,
                         "queue a local endpoint event for the discovery plug-ins");
    }
}

void deliverPendingPluginEvents()
{
    while (tlsEngineLockDepth == 0 && !tlsPendingPluginEvents.empty()) {
        std::vector<PendingPluginEvent> events;
        events.swap(tlsPendingPluginEvents);
        for (const PendingPluginEvent &event : events) {
            deliverPluginEvent(event);
        }
    }
}

/* Runs action on the engine of an enabled participant, under the engine lock; false when it has none. */
template <typename Action>
bool onEnabledEngine(DAVEParticipant *participant, Action action)
{
    if (participant == nullptr || !participant->enabled.load(std::memory_order_acquire)) {
        return false;
    }
    /* Match listeners enter their endpoints' exclusive areas, which participant enable holds
     * while it takes the engine lock: the engine's match calls wait until the lock is released. */
    rtps::HeldMatchCalls matchCalls;
    {
        std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
        if (participant->engine == nullptr) {
            return false;
        }
        ++tlsEngineLockDepth;
        const osapi::ScopeExit leave([] { --tlsEngineLockDepth; });
        action(*participant->engine);
    }
    matchCalls.run();
    deliverPendingPluginEvents();
    return true;
}

}  // namespace

void EngineListener::onParticipantDiscovered(const disc::ParticipantData &data)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinParticipantChanged(owner_, data);
        if (DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire)) {
            ListenerScope scope(owner_);
            pluginsRemoteParticipantEnabled(plugins, data, listenerWorker(owner_));
        }
    }
    DAVEParticipantDiscoveryListener listener;
    if (!discoveryListenerOf(owner_, &listener) || listener.onParticipantDiscovered == nullptr) {
        return;
    }
    ZIZOWorker *worker = listenerWorker(owner_);
    auto info = osapi::makeHeap<DAVERemoteParticipantInfo>();
    if (worker == nullptr || info == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s, "listener worker or record");
        return;
    }
    fillRemoteInfo(data, info.get());
    ListenerScope scope(owner_);
    listener.onParticipantDiscovered(listener.param, owner_, info.get(), worker);
}

void EngineListener::onParticipantLost(const rtps::Guid &guid, bool expired)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinParticipantLost(owner_, guid, expired);
        if (DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire)) {
            ListenerScope scope(owner_);
            pluginsRemoteParticipantLost(plugins, guid, expired);
        }
    }
    DAVEParticipantDiscoveryListener listener;
    if (!discoveryListenerOf(owner_, &listener) || listener.onParticipantLost == nullptr) {
        return;
    }
    ZIZOWorker *worker = listenerWorker(owner_);
    if (worker == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s, "listener worker");
        return;
    }
    const DAVEGuid lost = toDave(guid);
    ListenerScope scope(owner_);
    listener.onParticipantLost(listener.param, owner_, &lost, expired ? 1 : 0, worker);
}

void EngineListener::onParticipantChanged(const disc::ParticipantData &data)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinParticipantChanged(owner_, data);
    }
}

void EngineListener::onEndpointChanged(const disc::EndpointData &data)
{
    if (!data.isWriter()) {
        noteReaderFiltersChanged();
    }
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinEndpointChanged(owner_, data);
    }
}

void EngineListener::onEndpointLost(const rtps::Guid &guid, bool withdrawn)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinEndpointLost(owner_, guid, withdrawn);
    }
}

void EngineListener::onTopicDiscovered(const disc::TopicData &data) { onTopicChanged(data); }

void EngineListener::onTopicChanged(const disc::TopicData &data)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinTopicChanged(owner_, data);
    }
}

void EngineListener::onTopicLost(const disc::TopicData &data, bool withdrawn)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinTopicLost(owner_, data, withdrawn);
    }
}

void EngineListener::onEndpointDiscovered(const disc::EndpointData &data)
{
    if (owner_->closing.load(std::memory_order_acquire)) {
        return;
    }
    builtinEndpointChanged(owner_, data);
    ListenerScope scope(owner_);
    remoteEndpointSeen(owner_, toDave(data.guid), data.topicName, data.typeName, listenerWorker(owner_));
}

DISCPluginManager *discoveryPluginsOf(DAVEParticipant *participant)
{
    return participant != nullptr ? participant->discoveryPlugins.load(std::memory_order_acquire) : nullptr;
}

void EngineListener::onLocalEndpointEnabled(const disc::EndpointData &data)
{
    if (DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire)) {
        raisePluginEvent(PendingPluginEvent{plugins, PendingPluginEvent::Kind::EndpointEnabled, data, data.guid,
                                            listenerWorker(owner_)});
    }
}

void EngineListener::onLocalEndpointChanged(const disc::EndpointData &data)
{
    if (!data.isWriter()) {
        noteReaderFiltersChanged();
    }
    if (owner_->closing.load(std::memory_order_acquire)) {
        return;
    }
    if (DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire)) {
        raisePluginEvent(PendingPluginEvent{plugins, PendingPluginEvent::Kind::EndpointChanged, data, data.guid,
                                            listenerWorker(owner_)});
    }
}

void EngineListener::onLocalEndpointDeleted(const rtps::Guid &guid)
{
    if (DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire)) {
        raisePluginEvent(PendingPluginEvent{plugins, PendingPluginEvent::Kind::EndpointDeleted, disc::EndpointData{},
                                            guid, nullptr});
    }
}

void EngineListener::onLocalParticipantChanged(const disc::ParticipantData &data)
{
    if (owner_->closing.load(std::memory_order_acquire)) {
        return;
    }
    if (DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire)) {
        raisePluginEvent(PendingPluginEvent{plugins, PendingPluginEvent::Kind::ParticipantChanged,
                                            disc::EndpointData{}, data.guid, listenerWorker(owner_), data});
    }
}

void EngineListener::onNetworkInterfaceChanged(const netio::InterfaceChange &change)
{
    if (owner_->closing.load(std::memory_order_acquire)) {
        return;
    }
    DAVEParticipantNetworkInterfaceListener listener;
    {
        std::lock_guard<std::mutex> lock(owner_->mutex);
        listener = owner_->networkInterfaceListener;
    }
    if (listener.onNetworkInterfaceChanged == nullptr) {
        return;
    }
    ZIZOWorker *worker = listenerWorker(owner_);
    if (worker == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s, "listener worker");
        return;
    }
    DAVENetworkInterfaceChange event{};
    event.kind = change.kind == netio::InterfaceChange::kAddressRemoved ? DAVE_NETWORK_INTERFACE_ADDRESS_REMOVED
                                                                       : DAVE_NETWORK_INTERFACE_ADDRESS_ADDED;
    static_assert(sizeof(event.address) == sizeof(change.address), "address sizes");
    std::memcpy(event.address, change.address.data(), sizeof(event.address));
    event.v6 = change.v6 ? 1 : 0;
    event.interfaceIndex = change.interfaceIndex;
    ListenerScope scope(owner_);
    listener.onNetworkInterfaceChanged(listener.param, owner_, &event, worker);
}

bool UserObjectArea::allocate(void *owner, int32_t size, int32_t alignment)
{
    release();
    if (size < 0 || alignment < 0 || (alignment & (alignment - 1)) != 0) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    const std::size_t align = std::max<std::size_t>(static_cast<std::size_t>(alignment), alignof(void *));
    // The back pointer sits right in front of the user object.
    const std::size_t offset = (sizeof(void *) + align - 1) / align * align;
    void *block = nullptr;
    if (!VOXOsapiHeap_allocateBufferAligned(&block, offset + static_cast<std::size_t>(size),
                                            static_cast<int>(std::max<std::size_t>(align, 16)))) {
        return false;
    }
    block_ = static_cast<unsigned char *>(block);
    std::memset(block_, 0, offset + static_cast<std::size_t>(size));
    userObject_ = block_ + offset;
    std::memcpy(block_ + offset - sizeof(void *), &owner, sizeof(void *));
    return true;
}

void UserObjectArea::release()
{
    if (block_ != nullptr) {
        VOXOsapiHeap_freeBufferAligned(block_);
    }
    block_ = nullptr;
    userObject_ = nullptr;
}

void *UserObjectArea::ownerOf(const void *userObject)
{
    if (userObject == nullptr) {
        return nullptr;
    }
    void *owner = nullptr;
    std::memcpy(&owner, static_cast<const unsigned char *>(userObject) - sizeof(void *), sizeof(void *));
    return owner;
}

bool attachService(DAVEParticipant *participant, DAVEPsService *service)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    if (participant->service != nullptr) {
        return false;
    }
    participant->service = service;
    /* The growth record counts two entries per outstanding sample (a maximum of 0 is a record
     * left unset: no bound, as for -1). */
    const int32_t outstanding = participant->property.outstandingSampleGrowth.maximal;
    std::lock_guard<std::mutex> samples(service->outstandingSamples->mutex);
    service->outstandingSamples->max = outstanding <= 0 ? -1 : std::max(outstanding / 2, 1);
    return true;
}

void detachService(DAVEParticipant *participant, DAVEPsService *service)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    if (participant->service == service) {
        participant->service = nullptr;
    }
}

bool participantIsEnabled(const DAVEParticipant *participant)
{
    return participant->enabled.load(std::memory_order_acquire);
}

TopicTable &topicTableOf(DAVEParticipant *participant)
{
    return participant->topics;
}

DAVEPresentationEntityFinalizeHooks finalizeHooksOf(const DAVEParticipant *participant)
{
    return participant->finalizeHooks;
}

int32_t topicLimitOf(const DAVEParticipant *participant, TopicLimit kind)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    const DAVEParticipantProperty &p = participant->property;
    return kind == TopicLimit::topics     ? p.topicTable.maximal
           : kind == TopicLimit::filtered ? p.contentFilteredTopicTable.maximal
                                          : p.contentFilterTable.maximal;
}

void topicUserObjectSettings(const DAVEParticipant *participant, bool filtered, int32_t *size, int32_t *alignment)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    *size = filtered ? participant->property.contentFilteredTopicUserObjectSize
                     : participant->property.topicUserObjectSize;
    *alignment = filtered ? participant->property.contentFilteredTopicUserObjectAlignment
                          : participant->property.topicUserObjectAlignment;
}

bool remoteEndpoints(DAVEParticipant *participant, bool writers, std::vector<disc::EndpointData> *out)
{
    try {
        std::vector<disc::EndpointData> all;
        {
            std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
            if (participant->engine != nullptr) {
                all = participant->engine->remoteEndpoints();
            }
        }
        out->clear();
        for (disc::EndpointData &endpoint : all) {
            if (endpoint.isWriter() == writers) {
                out->push_back(std::move(endpoint));
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool inListenerOf(const DAVEParticipant *participant)
{
    return tlsListenerOf == participant;
}

bool participantListenerFor(DAVEParticipant *participant, uint32_t statusBit, DAVEParticipantListener *listener)
{
    if (participant->closing.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(participant->mutex);
    if ((participant->listenerMask & statusBit) == 0) {
        return false;
    }
    *listener = participant->listener;
    return true;
}

bool participantAutoenables(const DAVEParticipant *participant)
{
    return participant->enabled.load(std::memory_order_acquire) && participant->autoenableCreatedEntities.load() != 0;
}

rtps::Participant *engineParticipant(DAVEParticipant *participant)
{
    if (participant == nullptr) {
        return nullptr;
    }
    std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
    return participant->engine.get();
}

bool ignoreWithPlace(DAVEParticipant *participant, rtps::Participant &engine, IgnoredKind kind, const rtps::Guid &key,
                     const std::function<bool()> &ignore)
{
    std::lock_guard<std::mutex> lock(participant->ignoredMutex);
    auto &table = participant->ignored;
    const auto same = [&](const auto &entry) { return entry.first == kind && entry.second == key; };
    if (std::any_of(table.begin(), table.end(), same)) {
        return ignore();
    }
    const int32_t maximal = participant->property.ignoredEntityTable.maximal;
    if (maximal >= 0 && table.size() >= static_cast<std::size_t>(maximal)) {
        // Not alive: its participant left or went silent (a topic's entry names no entity that
        // can be ignored no more, and keeps its place).
        auto replaced = table.end();
        if (participant->property.ignoredEntityReplacementKind == DAVE_IGNORED_ENTITY_REPLACEMENT_NOT_ALIVE_FIRST) {
            replaced = std::find_if(table.begin(), table.end(), [&](const auto &entry) {
                const rtps::GuidPrefix &prefix = entry.second.prefix;
                disc::ParticipantData known;
                return entry.first != IgnoredKind::Topic && prefix != engine.guidPrefix() &&
                       !engine.ignoredParticipantAlive(prefix) && !engine.remoteParticipant(prefix, &known);
            });
        }
        if (replaced == table.end()) {
            VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "ignored entities: the participant's limit of %d is reached\n", maximal);
            return false;
        }
        if (replaced->first == IgnoredKind::Participant) {
            (void) engine.unignoreParticipant(replaced->second.prefix);
        } else {
            (void) engine.unignoreEndpoint(replaced->second);
        }
        table.erase(replaced);
    }
    try {
        table.emplace_back(kind, key);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!ignore()) {
        table.pop_back();
        return false;
    }
    return true;
}

void setParticipantMessageReaderReliable(DAVEParticipant *participant, bool reliable)
{
    if (participant != nullptr) {
        participant->participantMessageReaderReliable.store(reliable);
    }
}

bool withEngine(DAVEParticipant *participant, const std::function<void(rtps::Participant &)> &action)
{
    return onEnabledEngine(participant, [&](rtps::Participant &engine) { action(engine); });
}

DAVEGuid participantGuid(const DAVEParticipant *participant)
{
    return participant->guid;
}

VOXClock *participantExternalClock(const DAVEParticipant *participant)
{
    return participant != nullptr ? participant->externalClock : nullptr;
}

std::shared_ptr<rtps::PayloadProtection> payloadProtectionFor(const DAVEParticipant *participant,
                                                              const std::string &topicName, bool writer)
{
    return participant != nullptr && participant->security != nullptr
                   ? participant->security->payloadProtection(topicName, writer)
                   : nullptr;
}

bool submessageProtectionFor(const DAVEParticipant *participant, const std::string &topicName, bool writer)
{
    return participant != nullptr && participant->security != nullptr &&
           participant->security->submessageProtection(topicName, writer);
}

bool setParticipantSecurity(DAVEParticipant *participant,
                            const std::function<std::unique_ptr<ParticipantSecurity>()> &make)
{
    if (participant->enabled.load() || participant->enabling.load() || participant->shutDown.load()) {
        return false;
    }
    try {
        participant->security = make();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

ParticipantSecurity *participantSecurity(const DAVEParticipant *participant)
{
    return participant != nullptr ? participant->security.get() : nullptr;
}

}  // namespace vox::dave

using namespace vox;

namespace {

rtps::GuidPrefix enginePrefix(const DAVEGuid &guid)
{
    return dave::toEngine(guid).prefix;
}

/* Sets one of the participant's listener tables under its lock (clears it when listener is NULL). */
template <typename Listener>
VOXBoolean setListenerTable(DAVEParticipant *self, Listener DAVEParticipant::*table, const Listener *listener)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->*table = listener != nullptr ? *listener : Listener{};
    return VOX_TRUE;
}

bool prefixIsZero(const DAVEGuid &guid)
{
    return guid.value[0] == 0 && guid.value[1] == 0 && guid.value[2] == 0;
}

/* Which builtin transports to open: the settings' mask, narrowed to the builtin transports the
 * configurator has installed when it has any. */
uint32_t chosenTransports(DAVEParticipant *self, ZIZOWorker *worker)
{
    uint32_t mask = self->settings.builtinTransports;
    if (self->configurator == nullptr) {
        return mask;
    }
    struct Alias {
        const char *name;
        uint32_t bit;
    };
    static const Alias kAliases[] = {{"udpv4", DAVE_BUILTIN_TRANSPORT_UDPv4},
                                     {"udpv6", DAVE_BUILTIN_TRANSPORT_UDPv6},
                                     {"shmem", DAVE_BUILTIN_TRANSPORT_SHMEM},
                                     {"intra", DAVE_BUILTIN_TRANSPORT_INTRA}};
    uint32_t installed = 0;
    for (const Alias &alias : kAliases) {
        if (VOXNetioConfigurator_getTransportPluginFromAlias(self->configurator, nullptr, alias.name, worker) !=
            nullptr) {
            installed |= alias.bit;
        }
    }
    return installed != 0 ? (mask & installed) : mask;
}

std::chrono::milliseconds toMilliseconds(const VOXNtpTime &time, std::chrono::milliseconds fallback)
{
    if (time.sec < 0 || (time.sec == 0 && time.frac == 0) || time.sec > 86400 * 365) {
        return fallback;
    }
    const int64_t ms = time.sec * 1000 + static_cast<int64_t>((uint64_t{time.frac} * 1000) >> 32);
    return std::chrono::milliseconds(std::max<int64_t>(ms, 1));
}

/* How one kind of engine thread is made: through the factory the participant was given, with
 * the thread settings of its facade property, and with the participant's thread hooks run on it
 * (with that thread's worker) as it starts and ends. */
osapi::ThreadSettings engineThreadSettings(DAVEParticipant *self, VOXOsapiThreadFactory *factory,
                                           const DAVEThreadProperty &property)
{
    osapi::ThreadSettings settings;
    settings.factory = factory;
    settings.priority = property.priority;
    settings.options = static_cast<int>(property.options);
    /* 0 is an unset record's value, not a stack size: the system's default then. */
    settings.stackSize = property.stackSize > 0 ? property.stackSize : VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT;
    settings.cpus = property.cpuBitmap;
    const DAVEThreadHooks hooks = self->threadHooks;
    if (hooks.onStarted != nullptr) {
        settings.onStarted = [self, hooks] {
            if (ZIZOWorker *worker = vox::dave::listenerWorker(self)) {
                hooks.onStarted(hooks.onStartedData, worker);
            }
        };
    }
    if (hooks.onStopped != nullptr) {
        settings.onStopped = [self, hooks] {
            if (ZIZOWorker *worker = vox::dave::listenerWorker(self)) {
                hooks.onStopped(hooks.onStoppedData, worker);
            }
        };
    }
    return settings;
}

/* The multicast group of a discovery receive address, "[alias://]address": the address part,
 * its family, and whether the alias (when one is given) names a UDP transport of that family
 * ("builtin.udpv4", "udpv4", "builtin.udpv6", "udpv6", in any case). False (nothing set) for a
 * text that is not such a group. */
bool multicastGroupOf(const std::string &text, std::string *group, bool *v6)
{
    char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
    char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    if (!VOXNetioConfigurator_splitLocatorString(text.c_str(), alias, address)) {
        return false;
    }
    std::string plain = address;
    if (plain.size() > 2 && plain.front() == '[' && plain.back() == ']') {
        plain = plain.substr(1, plain.size() - 2);
    }
    netio::Address parsed{};
    bool isV6 = false;
    if (!netio::parseAddress(plain.c_str(), &parsed, &isV6) || !netio::isMulticastAddress(parsed)) {
        return false;
    }
    if (alias[0] != '\0') {
        std::string kind = alias;
        const std::size_t dot = kind.rfind('.');
        if (dot != std::string::npos) {
            kind = kind.substr(dot + 1);
        }
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (kind != (isV6 ? "udpv6" : "udpv4")) {
            return false;
        }
    }
    *group = plain;
    *v6 = isV6;
    return true;
}

rtps::ParticipantConfig engineConfig(DAVEParticipant *self, ZIZOWorker *worker)
{
    rtps::ParticipantConfig config;
    config.eventThread = engineThreadSettings(self, self->threadFactories[0], self->settings.facade.threads.eventThread);
    config.receiveThread =
            engineThreadSettings(self, self->threadFactories[1], self->settings.facade.threads.receiveThread);
    config.domainId = self->domainId;
    config.participantIndex = self->settings.participantIndex;
    config.guidPrefix = enginePrefix(self->guid);
    const int32_t *ports = self->settings.wellKnownPorts;
    config.ports = netio::WellKnownPorts{ports[0], ports[1], ports[2], ports[3], ports[4], ports[5], ports[6]};
    config.pluginTransports = dave::installedPluginTransports(self->configurator);
    if (self->security != nullptr) {
        self->security->configure(&config);
    }
    if (self->hasTransportSettings) {
        dave::applyTransportSettings(self->transportSettings, config);
    } else {
        const uint32_t transports = chosenTransports(self, worker);
        config.udpv4 = (transports & DAVE_BUILTIN_TRANSPORT_UDPv4) != 0;
        config.udpv6 = (transports & DAVE_BUILTIN_TRANSPORT_UDPv6) != 0;
        config.shmem = (transports & DAVE_BUILTIN_TRANSPORT_SHMEM) != 0;
        config.intra = (transports & DAVE_BUILTIN_TRANSPORT_INTRA) != 0;
    }
    config.userDataOverUdp = self->settings.userDataOverUdp != 0;
    const int32_t crcKind = self->settings.computedCrcKind;
    config.messageChecksum = self->settings.facade.computeCrc != 0 && crcKind >= 1 && crcKind <= 3
                                     ? static_cast<rtps::ChecksumKind>(crcKind)
                                     : rtps::ChecksumKind::None;
    config.checkMessageChecksum = self->settings.facade.checkCrc != 0;
    config.tampering = self->tampering;
    config.multicast = false;
    for (const std::string &address : self->multicastAddresses) {
        /* The discovery QoS names each address with its transport ("builtin.udpv4://239.255.0.1");
         * the engine takes the group alone. */
        std::string group;
        bool v6 = false;
        if (!multicastGroupOf(address, &group, &v6)) {
            VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_INVALID_s, address.c_str());
            continue;
        }
        config.multicast = true;
        if (v6) {
            config.multicastAddressV6 = group;
        } else {
            config.multicastAddress = group;
        }
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        config.initialPeers = self->initialPeers;
        if (self->property.leaseDuration.sec > 0 || self->property.leaseDuration.frac > 0) {
            config.leaseDuration = self->property.leaseDuration;
        }
        config.purgeByLiveliness = self->property.purgeByLiveliness != 0;
        config.participantMessageReaderReliable = self->participantMessageReaderReliable.load();
        config.defaultDomainAnnouncementPeriod =
                toMilliseconds(self->spdpBase.defaultDomainAnnouncementPeriod, std::chrono::milliseconds(0));
        for (const auto &[from, to] :
             {std::pair{&self->sedp.publicationReader.fragmentation, &config.publicationReader},
              std::pair{&self->sedp.subscriptionReader.fragmentation, &config.subscriptionReader},
              std::pair{&self->spdpBase.participantReaderFragmentation, &config.participantReader}}) {
            rtps::ReaderConfig reader;
            dave::fragmentLimitsToEngine(*from, &reader);
            const rtps::ReaderConfig engine;
            to->fragmentsRefused = reader.fragmentsRefused;
            to->maxReassemblies = reader.maxReassemblies != engine.maxReassemblies ? reader.maxReassemblies : 0;
            to->maxReassembliesTotal =
                    reader.maxReassembliesTotal != engine.maxReassembliesTotal ? reader.maxReassembliesTotal : 0;
            to->maxFragmentsPerSample =
                    reader.maxFragmentsPerSample != engine.maxFragmentsPerSample ? reader.maxFragmentsPerSample : 0;
        }
        config.participantFragments = !config.participantReader.fragmentsRefused;
        /* Leases are checked at least once a loss-detection period (more often by default, so
         * that a short lease is noticed soon after it ran out). */
        config.leaseCheckPeriod = std::min(config.leaseCheckPeriod,
                                           toMilliseconds(self->property.livelinessLossDetectionPeriod,
                                                          config.leaseCheckPeriod));
        config.entityName = !self->entityName.empty() ? self->entityName : self->participantName;
        config.userData = self->userData;
        config.roleName = self->roleName;
        // The participant's resource limits bound what discovery keeps of remote entities.
        config.maxRemoteParticipants = self->property.remoteParticipantTable.maximal;
        if (self->service != nullptr) {
            config.maxRemoteWriters = self->service->property.limits.remoteWriterTable.maximal;
            config.maxRemoteReaders = self->service->property.limits.remoteReaderTable.maximal;
            config.maxWriterReaderPairs = self->service->property.limits.writerReaderMatchTable.maximal;
            config.maxReaderWriterPairs = self->service->property.limits.readerWriterMatchTable.maximal;
        }
    }
    config.announcementPeriod = toMilliseconds(self->settings.announcementPeriod, config.announcementPeriod);
    if (self->settings.initialAnnouncements > 0) {
        config.initialAnnouncements = self->settings.initialAnnouncements;
    }
    if (self->settings.newRemoteParticipantAnnouncements != 0) {
        config.newParticipantAnnouncements = std::max<int32_t>(self->settings.newRemoteParticipantAnnouncements, 0);
    }
    config.initialAnnouncementPeriodMin =
            toMilliseconds(self->settings.minInitialAnnouncementPeriod, config.initialAnnouncementPeriodMin);
    config.initialAnnouncementPeriodMax = std::max(
            config.initialAnnouncementPeriodMin,
            toMilliseconds(self->settings.maxInitialAnnouncementPeriod, config.initialAnnouncementPeriodMax));
    config.endpointDiscovery = self->settings.endpointDiscovery != 0;
    config.endpointDiscoveryPlugins = dave::hasEndpointDiscoveryPlugins(self->discoveryPlugins.load());
    config.capture = self->capture;
    config.monitorInterfaces = self->settings.monitorInterfaces != 0;
    config.dnsTrackerPollingPeriod =
            toMilliseconds(self->settings.dnsTrackerPollingPeriod, std::chrono::milliseconds(0));
    config.domainTag = self->domainTag;
    config.properties = self->announcedProperties;
    config.partitions = self->partitions;
    config.acceptUnknownPeers = self->settings.acceptUnknownPeers != 0;
    config.metatrafficTransportPriority = self->settings.metatrafficTransportPriority;
    dave::applyDiscoveryTransports(self->configurator, self->settings.discoveryTransportAliases, config, worker);
    config.reserveUserUnicastPort = self->settings.userUnicastPortNotReserved == 0;
    config.serviceKind = self->settings.serviceKind;
    for (const auto &[from, to] : {std::pair{&self->settings.publicationWriter, &config.publicationWriter},
                                   std::pair{&self->settings.subscriptionWriter, &config.subscriptionWriter},
                                   std::pair{&self->settings.participantMessageWriter, &config.participantMessageWriter},
                                   std::pair{&self->settings.serviceRequestWriter, &config.serviceRequestWriter},
                                   std::pair{&self->settings.secureVolatileWriter, &config.secureVolatileWriter}}) {
        (void)dave::toEngine(*from, &to->heartbeatPeriod, &to->protocol);
    }
    for (const auto &[from, to] : {std::pair{&self->settings.publicationReader, &config.publicationReader},
                                   std::pair{&self->settings.subscriptionReader, &config.subscriptionReader},
                                   std::pair{&self->settings.participantMessageReader, &config.participantMessageReader},
                                   std::pair{&self->settings.serviceRequestReader, &config.serviceRequestReader},
                                   std::pair{&self->settings.secureVolatileReader, &config.secureVolatileReader}}) {
        rtps::ReaderConfig reader;
        dave::toEngine(*from, &reader);
        to->minHeartbeatResponseDelay = reader.minHeartbeatResponseDelay;
        to->maxHeartbeatResponseDelay = reader.maxHeartbeatResponseDelay;
        to->heartbeatSuppression = reader.heartbeatSuppression;
        to->nackPeriod = reader.nackPeriod;
        to->roundTripTime = reader.roundTripTime;
        to->receiveWindow = reader.maxPendingSamples != rtps::ReaderConfig{}.maxPendingSamples ? reader.maxPendingSamples : 0;
    }
    return config;
}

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
        entry.message_size_max = static_cast<int32_t>(std::min<std::size_t>(transport->messageSizeMax(), INT32_MAX));
    }
}

void fillMulticastLocators(const rtps::ParticipantConfig &config, DAVELocatorQosPolicy *list)
{
    std::vector<netio::Locator> locators;
    if (config.multicast) {
        const int64_t port = netio::metatrafficMulticastPort(config.ports, config.domainId);
        netio::Address address{};
        bool v6 = false;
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
    for (int32_t i = list->count; i < DAVE_LOCATOR_LIST_MAX; ++i) {
        list->locators[i] = DAVELocator{};
        list->locators[i].kind = -1;
    }
}

void clearLocatorTail(DAVELocatorQosPolicy *list)
{
    for (int32_t i = list->count; i < DAVE_LOCATOR_LIST_MAX; ++i) {
        list->locators[i] = DAVELocator{};
        list->locators[i].kind = -1;
    }
}

/* Deletes the engine participant outside every lock of this layer. */
void stopEngine(DAVEParticipant *self)
{
    dave::dropServiceRequestChannel(self);
    self->closing.store(true, std::memory_order_release);
    std::unique_ptr<rtps::Participant> engine;
    {
        std::unique_lock<std::shared_mutex> lock(self->engineMutex);
        engine = std::move(self->engine);
    }
    engine.reset();
}

}  // namespace

vox::osapi::ThreadSettings vox::dave::asynchronousPublisherThreadSettings(DAVEParticipant *participant,
                                                                         const DAVEThreadProperty &property)
{
    return engineThreadSettings(participant, participant->threadFactories[2], property);
}

extern "C" {

void DAVEParticipantSettings_initialize(DAVEParticipantSettings *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    self->participantIndex = -1;
    self->autoenableCreatedEntities = 1;
    self->computedCrcKind = 1;
    self->facade.checkCrc = 0;
    for (DAVEThreadProperty *thread : {&self->facade.threads.eventThread, &self->facade.threads.receiveThread}) {
        thread->priority = VOX_OSAPI_THREAD_PRIORITY_DEFAULT;
        thread->stackSize = VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT;
    }
    const netio::WellKnownPorts ports = netio::kInteroperableWellKnownPorts;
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
    self->multicastReceiveAddressCount = 1;
    self->multicastReceiveAddresses[0] = "239.255.0.1";
    self->announcementPeriod = VOXNtpTime{3, 0};
    self->endpointDiscovery = 1;
}

void DAVEParticipantProperty_initialize(DAVEParticipantProperty *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    self->leaseDuration = VOXNtpTime{100, 0};
    self->purgeByLiveliness = 1;
    self->livelinessLossDetectionPeriod = VOXNtpTime{60, 0};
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
    if (settings->initialPeerCount < 0 || settings->initialPeerCount > DAVE_PARTICIPANT_PEER_MAX ||
        settings->multicastReceiveAddressCount < 0 ||
        settings->multicastReceiveAddressCount > DAVE_PARTICIPANT_MULTICAST_RECEIVE_ADDRESS_MAX) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "settings");
        return nullptr;
    }
    if (std::memchr(settings->threadParticipantId, '\0', sizeof(settings->threadParticipantId)) == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "threadParticipantId");
        return nullptr;
    }
    osapi::HeapPtr<DAVEParticipant> self(osapi::heapNew<DAVEParticipant>());
    if (self == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    try {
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
        self->threadFactories[0] = eventThreadFactory;
        self->threadFactories[1] = receiveThreadFactory;
        self->threadFactories[2] = asynchronousPublisherThreadFactory;
        self->settings = *settings;
        self->autoenableCreatedEntities.store(settings->autoenableCreatedEntities);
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
        if (settings->userData != nullptr && settings->userDataLength > 0) {
            self->userData.assign(settings->userData, settings->userData + settings->userDataLength);
        }
        self->settings.userData = nullptr;
        self->settings.userDataLength = 0;
        if (settings->domainTag != nullptr) {
            self->domainTag = settings->domainTag;
        }
        self->settings.domainTag = nullptr;
        for (int32_t i = 0; i < settings->announcedPropertyCount; ++i) {
            const char *name = settings->announcedPropertyNames[i];
            const char *value = settings->announcedPropertyValues[i];
            if (name != nullptr) {
                self->announcedProperties.emplace_back(name, value != nullptr ? value : "");
            }
        }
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
            if (initial > 0) {
                table.reserve(static_cast<std::size_t>(initial));
            }
        };
        reserve(self->topics.topics, property->topicTable.initial);
        reserve(self->topics.filtered, property->contentFilteredTopicTable.initial);
        reserve(self->topics.filterTypes, property->contentFilterTable.initial);
        reserve(self->ignored, property->ignoredEntityTable.initial);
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
        if (listener != nullptr) {
            self->listener = *listener;
            self->listenerMask = listenerMask;
        }
    } catch (const std::bad_alloc &) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "participant settings");
        return nullptr;
    }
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
    std::unique_ptr<rtps::Participant> engine;
    rtps::ParticipantConfig config;
    bool indexUnavailable = false;
    try {
        config = engineConfig(self, worker);
        engine = rtps::Participant::create(config, &self->engineListener, &indexUnavailable);
    } catch (const std::bad_alloc &) {
        engine.reset();
    }
    self->noUnicastLocator.store(false);
    self->indexUnavailable.store(engine == nullptr && indexUnavailable);
    if (engine == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "engine participant");
        return VOX_FALSE;
    }
    // A participant nobody can reach is refused when its index was chosen automatically (the
    // application gave no sign that it expects this); with a fixed index it runs as it is.
    if (engine->metatrafficUnicastLocators().empty() && engine->defaultUnicastLocators().empty()) {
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
    if (prefixIsZero(self->guid)) {
        rtps::Guid guid;
        guid.prefix = engine->guidPrefix();
        guid.entityId.value = DAVE_PARTICIPANT_ENTITY_ID;
        self->guid = dave::toDave(guid);
    }
    self->participantIndex.store(engine->participantIndex());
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
    engineLock.unlock();
    self->enabled.store(true, std::memory_order_release);
    allowRetry.release();
    if (DISCPluginManager *plugins = self->discoveryPlugins.load(std::memory_order_acquire)) {
        // What the participant announces, as a change of it will be told.
        disc::ParticipantData local;
        dave::withEngine(self, [&](rtps::Participant &running) { local = running.localParticipantData(); });
        local.guid = dave::toEngine(self->guid);
        dave::pluginsLocalParticipantEnabled(plugins, local, worker);
    }
    if (enableContained != nullptr) {
        *enableContained = self->autoenableCreatedEntities.load() != 0 ? 1 : 0;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_hasNoUnicastLocator(const DAVEParticipant *self)
{
    return self != nullptr && self->noUnicastLocator.load() ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_isIndexUnavailable(const DAVEParticipant *self)
{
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
    if (self->shutDown.load() || self->closing.load() || self->enabling.load() ||
        self->enabled.load(std::memory_order_acquire)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "transport settings of a participant enabled or shut down");
        return VOX_FALSE;
    }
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
    return dave::onEnabledEngine(self, [](auto &engine) { engine.announce(); }) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_enableAllEntities(DAVEParticipant *self, void * /*unused*/, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        return VOX_FALSE;
    }
    bool ok = true;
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
        self->closing.store(true, std::memory_order_release);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_preShutdownWakeup(DAVEParticipant *self, DAVEReturnCode_t * /*reason*/,
                                             ZIZOWorker * /*worker*/)
{
    if (self != nullptr) {
        self->closing.store(true, std::memory_order_release);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_shutdown(DAVEParticipant *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_TRUE;
    }
    if (dave::inListenerOf(self)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "participant shut down from its own listener");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    if (self->shutDown.exchange(true)) {
        return VOX_TRUE;
    }
    if (self->enabled.load(std::memory_order_acquire)) {
        dave::pluginsLocalParticipantDeleted(self->discoveryPlugins.load(std::memory_order_acquire),
                                             dave::toEngine(self->guid));
    }
    stopEngine(self);
    self->enabled.store(false, std::memory_order_release);
    return VOX_TRUE;
}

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
    if (!DAVEParticipant_shutdown(self, reason, worker)) {
        return VOX_FALSE;
    }
    osapi::heapDelete(self);
    return VOX_TRUE;
}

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
        DAVEReturnCode_t local = DAVE_RETCODE_OK;
        DAVEPsServiceIterator *iterator = DAVEPsService_getIterator(service, &local, kind, worker);
        if (iterator == nullptr) {
            ok = false;
            continue;
        }
        while (DAVEPsGroup *group = DAVEPsService_getNextGroup(service, &local, iterator, 0, worker)) {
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
    std::lock_guard<std::mutex> lock(self->topics.mutex);
    return !self->topics.topics.empty() || !self->topics.filtered.empty() ? VOX_TRUE : VOX_FALSE;
}

void DAVEParticipant_cleanup(DAVEParticipant *self, const VOXNtpTime * /*now*/, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return;
    }
    self->cleanupCount.fetch_add(1);
    DAVEPsService *service = DAVEParticipant_getService(self);
    if (service != nullptr) {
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

void *DAVEParticipant_getUserObject(const DAVEParticipant *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVEParticipant *DAVEParticipant_fromUserObject(const void *userObject)
{
    return static_cast<DAVEParticipant *>(dave::UserObjectArea::ownerOf(userObject));
}

void *DAVEParticipant_getFacade(const DAVEParticipant *self)
{
    return const_cast<DAVEParticipant *>(self);
}

VOXBoolean DAVEParticipant_setTamperingListener(DAVEParticipant *self, const DAVEMessageTamperingListener *listener)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (listener == nullptr || listener->onMessage == nullptr) {
        self->tampering->set(nullptr);
    } else {
        const DAVEMessageTamperingListener copy = *listener;
        self->tampering->set([copy](uint8_t *message, std::size_t length) {
            copy.onMessage(copy.listenerData, message, length);
        });
    }
    return VOX_TRUE;
}

DAVEPsService *DAVEParticipant_getService(const DAVEParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->service;
}

void DAVEParticipant_getGuid(const DAVEParticipant *self, DAVEGuid *guid)
{
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

const DAVEGuid *DAVEParticipant_getGuidRef(const DAVEParticipant *self)
{
    return self != nullptr ? &self->guid : nullptr;
}

uint32_t DAVEParticipant_getHostId(const DAVEParticipant *self)
{
    return self != nullptr ? self->guid.value[0] : 0;
}

uint32_t DAVEParticipant_getAppId(const DAVEParticipant *self)
{
    return self != nullptr ? self->guid.value[1] : 0;
}

uint32_t DAVEParticipant_getInstanceId(const DAVEParticipant *self)
{
    return self != nullptr ? self->guid.value[2] : 0;
}

void DAVEParticipant_getInstanceHandle(const DAVEParticipant *self, DAVEInstanceHandle *handle)
{
    if (self == nullptr || handle == nullptr) {
        return;
    }
    const DAVEOctetGuid octets = dave::toDaveOctets(dave::toEngine(self->guid));
    std::memcpy(handle->value, octets.value, sizeof(handle->value));
    handle->length = 16;
    handle->isValid = 1;
}

int32_t DAVEParticipant_getDomainId(const DAVEParticipant *self)
{
    return self != nullptr ? self->domainId : -1;
}

int32_t DAVEParticipant_getParticipantIndex(const DAVEParticipant *self)
{
    return self != nullptr ? self->participantIndex.load() : -1;
}

const char *DAVEParticipant_getThreadParticipantId(const DAVEParticipant *self)
{
    return self != nullptr ? self->threadId : nullptr;
}

ZIZOWorkerFactory *DAVEParticipant_getWorkerFactory(const DAVEParticipant *self)
{
    return self != nullptr ? self->workerFactory : nullptr;
}

ZIZOExclusiveArea *DAVEParticipant_getTableEa(const DAVEParticipant *self)
{
    return self != nullptr ? self->tableEa : nullptr;
}

VOXBoolean DAVEParticipant_getProperty(const DAVEParticipant *self, DAVEParticipantProperty *property,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *property = self->property;
    property->participantName = self->participantName.empty() ? nullptr : const_cast<char *>(self->participantName.c_str());
    property->participantRoleName = self->roleName.empty() ? nullptr : const_cast<char *>(self->roleName.c_str());
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setProperty(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                       const DAVEParticipantProperty *property, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Everything but the names and the lease must stay as it is.
    DAVEParticipantProperty current = self->property;
    DAVEParticipantProperty wanted = *property;
    current.participantName = current.participantRoleName = nullptr;
    wanted.participantName = wanted.participantRoleName = nullptr;
    current.leaseDuration = wanted.leaseDuration;
    if (std::memcmp(&current, &wanted, sizeof(current)) != 0) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "immutable participant property");
        setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
        return VOX_FALSE;
    }
    try {
        std::string name = property->participantName != nullptr ? property->participantName : "";
        std::string role = property->participantRoleName != nullptr ? property->participantRoleName : "";
        // The announced name follows the participant name unless it was given apart.
        if (self->entityName == self->participantName) {
            self->entityName = name;
        }
        self->participantName.swap(name);
        self->roleName.swap(role);
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    self->property.leaseDuration = property->leaseDuration;
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setAutoenableCreatedEntities(DAVEParticipant *self, VOXBoolean autoenable)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    self->autoenableCreatedEntities.store(autoenable ? 1 : 0);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setUserData(DAVEParticipant *self, DAVEReturnCode_t *reason, const uint8_t *value,
                                       uint32_t length, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || (value == nullptr && length > 0)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    try {
        std::vector<uint8_t> userData(value, value + length);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->userData.swap(userData);
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_announceChanges(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    {
        /* The plug-ins hear of the change once this thread has let go of the announcement lock
         * too (a plug-in may set the participant's QoS again). */
        ++dave::tlsEngineLockDepth;
        const osapi::ScopeExit leave([] { --dave::tlsEngineLockDepth; });
        std::lock_guard<std::mutex> serial(self->announceMutex);
        std::string name;
        std::vector<uint8_t> userData;
        try {
            std::lock_guard<std::mutex> lock(self->mutex);
            name = !self->entityName.empty() ? self->entityName : self->participantName;
            userData = self->userData;
        } catch (const std::bad_alloc &) {
            return VOX_FALSE;
        }
        // Not yet enabled: the engine takes them when it is made.
        (void) dave::withEngine(self,
                                [&](rtps::Participant &engine) { (void) engine.setAnnouncedData(name, userData); });
    }
    dave::deliverPendingPluginEvents();
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setListener(DAVEParticipant *self, const DAVEParticipantListener *listener, uint32_t mask,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->listener = listener != nullptr ? *listener : DAVEParticipantListener{};
    self->listenerMask = listener != nullptr ? mask : 0;
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setDiscoveryListener(DAVEParticipant *self,
                                                const DAVEParticipantDiscoveryListener *listener,
                                                ZIZOWorker * /*worker*/)
{
    return setListenerTable(self, &DAVEParticipant::discoveryListener, listener);
}

VOXBoolean DAVEParticipant_setNetworkInterfaceListener(DAVEParticipant *self,
                                                       const DAVEParticipantNetworkInterfaceListener *listener,
                                                       ZIZOWorker * /*worker*/)
{
    return setListenerTable(self, &DAVEParticipant::networkInterfaceListener, listener);
}

VOXBoolean DAVEParticipant_announce(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    if (self->engine == nullptr) {
        return VOX_FALSE;
    }
    self->engine->announce();
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_getRemoteEndpointUnicastLocators(DAVEPsService *self, DAVELocatorQosPolicy *list,
                                                          const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || list == nullptr || guid == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : list == nullptr ? "list" : "guid");
        return VOX_FALSE;
    }
    list->count = 0;
    DAVEParticipant *participant = self->participant;
    if (participant == nullptr) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
    if (participant->engine == nullptr) {
        return VOX_FALSE;
    }
    const rtps::Guid wanted = vox::dave::toEngine(*guid);
    disc::EndpointData remote;
    if (!participant->engine->remoteEndpoint(wanted, &remote)) {
        return VOX_FALSE;  // not a known remote endpoint
    }
    if (!remote.unicast.empty()) {
        return vox::dave::toDave(remote.unicast, list) ? VOX_TRUE : VOX_FALSE;
    }
    /* An endpoint that announced no locators of its own is reached at its participant's. */
    disc::ParticipantData owner;
    if (participant->engine->remoteParticipant(wanted.prefix, &owner)) {
        return vox::dave::toDave(owner.defaultUnicast, list) ? VOX_TRUE : VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setThreadHooks(DAVEParticipant *self, const DAVEThreadHooks *hooks)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "self");
        return VOX_FALSE;
    }
    std::unique_lock<std::shared_mutex> lock(self->engineMutex);
    if (self->engine != nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "thread hooks after enable");
        return VOX_FALSE;
    }
    self->threadHooks = hooks != nullptr ? *hooks : DAVEThreadHooks{};
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_updateLocators(DAVEParticipant *self, VOXBoolean announceEndpoints, VOXBoolean *changed,
                                          ZIZOWorker * /*worker*/)
{
    if (changed != nullptr) {
        *changed = VOX_FALSE;
    }
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    if (self->engine == nullptr) {
        return VOX_FALSE;
    }
    const bool moved = self->engine->updateLocators(announceEndpoints != VOX_FALSE);
    if (changed != nullptr) {
        *changed = moved ? VOX_TRUE : VOX_FALSE;
    }
    return VOX_TRUE;
}

int32_t DAVEParticipant_getRemainingAnnouncementCount(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return -1;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    return self->engine != nullptr ? self->engine->initialAnnouncementsLeft() : -1;
}

VOXBoolean DAVEParticipant_updateLocalEndpointLocators(DAVEParticipant *self, const DAVEGuid *endpoint,
                                                      VOXBoolean announce, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || endpoint == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    return self->engine != nullptr && self->engine->updateEndpointLocators(dave::toEngine(*endpoint), announce != VOX_FALSE)
                   ? VOX_TRUE
                   : VOX_FALSE;
}

uint32_t DAVEParticipant_getStatusChanges(const DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? self->statusChanges.load() : 0;
}

VOXBoolean DAVEParticipant_getInterpreterStatistics(DAVEParticipant *self, DAVEInterpreterStatistics *statistics,
                                                    VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || statistics == nullptr) {
        return VOX_FALSE;
    }
    statistics->corruptedCount = 0;
    statistics->corruptedChange = 0;
    statistics->lastCorrupted = VOXNtpTime{-1, 0xFFFFFFFFu};
    dave::onEnabledEngine(self, [&](auto &engine) {
        const auto stats = engine.corruptionStatistics(clear != VOX_FALSE);
        statistics->corruptedCount = stats.count;
        statistics->corruptedChange = stats.change;
        if (stats.lastTimeNs > 0) {
            VOXNtpTime_packFromNanosec(&statistics->lastCorrupted, stats.lastTimeNs / 1000000000,
                                       static_cast<uint32_t>(stats.lastTimeNs % 1000000000));
        }
    });
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_assertLiveliness(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    return dave::onEnabledEngine(self, [](auto &engine) { engine.assertLiveliness(); }) ? VOX_TRUE : VOX_FALSE;
}

DAVEReturnCode_t DAVEParticipant_addPeer(DAVEParticipant *self, const char *descriptor, int32_t *locatorCount,
                                         ZIZOWorker * /*worker*/)
{
    if (self == nullptr || descriptor == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "descriptor");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    if (self->engine != nullptr) {
        return dave::addPeer(*self->engine, descriptor, locatorCount);
    }
    rtps::PeerDescriptor parsed;
    if (!rtps::parseHostPeerDescriptor(descriptor, nullptr) && !rtps::parsePeerDescriptor(descriptor, &parsed)) {
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        self->initialPeers.emplace_back(descriptor);
    } catch (const std::bad_alloc &) {
        return DAVE_RETCODE_OUT_OF_RESOURCES;
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_removePeer(DAVEParticipant *self, const char *descriptor, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || descriptor == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "descriptor");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    if (self->engine != nullptr) {
        return dave::removePeer(*self->engine, descriptor);
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = std::find(self->initialPeers.begin(), self->initialPeers.end(), std::string(descriptor));
    if (found == self->initialPeers.end()) {
        return DAVE_RETCODE_NOT_FOUND;
    }
    self->initialPeers.erase(found);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_setDiscoveryProperties(DAVEParticipant *self, const DAVESpdpBaseProperty *spdpBase,
                                                        const DAVESedpProperty *sedp)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "self");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (spdpBase != nullptr) {
        self->spdpBase = *spdpBase;
    }
    if (sedp != nullptr) {
        self->sedp = *sedp;
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_setDnsTrackerPeriod(DAVEParticipant *self, const VOXNtpTime *period)
{
    if (self == nullptr || period == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "period");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->settings.dnsTrackerPollingPeriod = *period;
    }
    if (self->engine != nullptr) {
        self->engine->setDnsTrackerPeriod(toMilliseconds(*period, std::chrono::milliseconds(0)));
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_getDnsTrackerPeriod(DAVEParticipant *self, VOXNtpTime *period)
{
    if (self == nullptr || period == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "period");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    std::chrono::milliseconds ms{0};
    if (self->engine != nullptr) {
        ms = self->engine->dnsTrackerPeriod();
    } else {
        std::lock_guard<std::mutex> lock(self->mutex);
        ms = toMilliseconds(self->settings.dnsTrackerPollingPeriod, std::chrono::milliseconds(0));
    }
    if (ms.count() <= 0) {
        *period = VOX_NTP_TIME_INFINITE;
    } else {
        period->sec = static_cast<int64_t>(ms.count() / 1000);
        period->frac = static_cast<uint32_t>(((ms.count() % 1000) << 32) / 1000);
        /* The fraction was rounded down: one more unit gives back the milliseconds set. */
        if (ms.count() % 1000 != 0) {
            period->frac += 1;
        }
    }
    return DAVE_RETCODE_OK;
}

int32_t DAVEParticipant_getAnnouncementDestinations(DAVEParticipant *self, int32_t maximum, int32_t *kinds,
                                                   uint32_t *ports, uint8_t (*addresses)[16])
{
    if (self == nullptr) {
        return -1;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    if (self->engine == nullptr) {
        return -1;
    }
    const std::vector<netio::Locator> destinations = self->engine->announcementDestinations();
    const int32_t count = static_cast<int32_t>(std::min<std::size_t>(destinations.size(), INT32_MAX));
    for (int32_t i = 0; i < count && i < maximum; ++i) {
        if (kinds != nullptr) {
            kinds[i] = destinations[static_cast<std::size_t>(i)].kind;
        }
        if (ports != nullptr) {
            ports[i] = destinations[static_cast<std::size_t>(i)].port;
        }
        if (addresses != nullptr) {
            std::memcpy(addresses[i], destinations[static_cast<std::size_t>(i)].address.data(), 16);
        }
    }
    return count;
}

int32_t DAVEParticipant_getPeerCount(DAVEParticipant *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>(self->initialPeers.size());
}

VOXBoolean DAVEParticipant_beginGetRemoteParticipants(DAVEParticipant *self, DAVERemoteParticipantIterator **iterator,
                                                      int32_t *count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    osapi::HeapPtr<DAVERemoteParticipantIterator> snapshot(osapi::heapNew<DAVERemoteParticipantIterator>());
    if (snapshot == nullptr) {
        return VOX_FALSE;
    }
    try {
        std::shared_lock<std::shared_mutex> lock(self->engineMutex);
        if (self->engine != nullptr) {
            snapshot->items = self->engine->remoteParticipants();
        }
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    if (count != nullptr) {
        *count = static_cast<int32_t>(snapshot->items.size());
    }
    *iterator = snapshot.release();
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_getNextRemoteParticipant(DAVEParticipant *self, void * /*unused*/,
                                                    DAVERemoteParticipantIterator *iterator,
                                                    DAVERemoteParticipantInfo *remote, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr || remote == nullptr || iterator->next >= iterator->items.size()) {
        return VOX_FALSE;
    }
    dave::fillRemoteInfo(iterator->items[iterator->next++], remote);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_endGetRemoteParticipants(DAVEParticipant * /*self*/,
                                                    DAVERemoteParticipantIterator *iterator, ZIZOWorker * /*worker*/)
{
    osapi::heapDelete(iterator);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_registerType(DAVEParticipant *self, DAVEReturnCode_t *reason, const DAVETypePlugin *plugin,
                                        const char *typeName, void *registrationData, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || plugin == nullptr || typeName == nullptr || typeName[0] == '\0') {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         self == nullptr ? "self" : plugin == nullptr ? "plugin" : "typeName");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto inserted = self->types.try_emplace(typeName);
        if (!inserted.second) {
            /* The same type again is harmless; another type under a name in use is refused. */
            const VOXCdrTypeCode *held = inserted.first->second.plugin.typeCode;
            VOXBoolean equal = held == plugin->typeCode ? VOX_TRUE : VOX_FALSE;
            if (!equal && held != nullptr && plugin->typeCode != nullptr &&
                !VOXCdrTypeCode_equal(held, plugin->typeCode, &equal)) {
                equal = VOX_FALSE;
            }
            if (!equal) {
                VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_TEMPLATE,
                                         "type \"%s\" is registered with another type code\n", typeName);
            }
            setReason(reason, equal ? DAVE_RETCODE_ALREADY_EXISTS : DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        inserted.first->second.plugin = *plugin;
        inserted.first->second.registrationData = registrationData;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_unregisterType(DAVEParticipant *self, DAVEReturnCode_t *reason, const char *typeName,
                                          ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    if (found == self->types.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    if (found->second.users > 0) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    self->types.erase(found);
    return VOX_TRUE;
}

DAVETypePlugin *DAVEParticipant_lookupTypePlugin(DAVEParticipant *self, const char *typeName, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    // Map nodes do not move, so the copy stays where it is until the type is unregistered.
    return found != self->types.end() ? &found->second.plugin : nullptr;
}

const DAVETypePluginParticipantInfo *DAVEParticipant_getTypePluginParticipantInfo(const DAVEParticipant *self)
{
    // Set at creation and never changed: read without a lock.
    return self != nullptr ? &self->settings.typePluginInfo : nullptr;
}

void *DAVEParticipant_getTypeRegistrationData(DAVEParticipant *self, const char *typeName, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    return found != self->types.end() ? found->second.registrationData : nullptr;
}

VOXBoolean DAVEParticipant_useType(DAVEParticipant *self, const char *typeName, int32_t delta, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || typeName == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = self->types.find(typeName);
    if (found == self->types.end() || found->second.users + delta < 0) {
        return VOX_FALSE;
    }
    found->second.users += delta;
    return VOX_TRUE;
}

int32_t DAVEParticipant_getRegisteredTypeCount(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>(self->types.size());
}

int32_t DAVEParticipant_getTypeObjectCount(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    int32_t count = 0;
    for (const auto &entry : self->types) {
        count += entry.second.plugin.typeCode != nullptr ? 1 : 0;
    }
    return count;
}

}  // extern "C"

DISCPluginManager *DAVEParticipant_getDiscoveryPluginManager(DAVEParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    DISCPluginManager *manager = self->discoveryPlugins.load(std::memory_order_acquire);
    if (manager == nullptr) {
        manager = dave::newDiscoveryPluginManager(self);
        self->discoveryPlugins.store(manager, std::memory_order_release);
    }
    return manager;
}

VOXNetioCapManager *DAVEParticipant_getCaptureManager(const DAVEParticipant *self)
{
    return self != nullptr ? self->capture : nullptr;
}
