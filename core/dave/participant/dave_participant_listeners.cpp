/* The participant's side of the engine: the engine's callbacks (discovery, local endpoints,
 * network interfaces) handed to the participant's listeners, the discovery plug-ins and the
 * built-in topics; the calls into the running engine and the plug-in events held back while one
 * is under way; the listeners' settings. */
#include "dave/participant/dave_participant_record.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "dave/common/dave_log.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_scope.hpp"
#include "rtps/rtps_held_match_calls.h"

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

/* While the participant is being enabled, a remote participant discovered is kept for the
 * plug-ins (told at the end of enabling); true when it was. */
bool heldUntilEnabled(DAVEParticipant *participant, const disc::ParticipantData &data)
{
    std::lock_guard<std::mutex> lock(participant->earlyRemotesMutex);
    if (participant->pluginRemotesLive) {
        return false;
    }
    participant->earlyRemotes.push_back(data);
    return true;
}

/* A remote participant lost while the participant is being enabled: the plug-ins, not told of it
 * yet, are not told of it at all; true when it was kept for them (or nothing was told). */
bool droppedUntilEnabled(DAVEParticipant *participant, const rtps::GuidPrefix &prefix)
{
    std::lock_guard<std::mutex> lock(participant->earlyRemotesMutex);
    if (participant->pluginRemotesLive) {
        return false;
    }
    auto &early = participant->earlyRemotes;
    early.erase(std::remove_if(early.begin(), early.end(), [&](const auto &data) { return data.guid.prefix == prefix; }),
                early.end());
    return true;
}

}  // namespace

/* The plug-ins are told of the remote participants discovered while enabling, then of each as
 * it comes: one discovered while these are told waits for its turn behind them. */
void pluginsTellEarlyRemotes(DAVEParticipant *participant, ZIZOWorker *worker)
{
    DISCPluginManager *plugins = participant->discoveryPlugins.load(std::memory_order_acquire);
    for (;;) {
        std::vector<disc::ParticipantData> early;
        {
            std::lock_guard<std::mutex> lock(participant->earlyRemotesMutex);
            if (participant->earlyRemotes.empty()) {
                participant->pluginRemotesLive = true;
                return;
            }
            early.swap(participant->earlyRemotes);
        }
        if (plugins == nullptr || participant->closing.load(std::memory_order_acquire)) {
            continue;
        }
        for (const disc::ParticipantData &data : early) {
            ListenerScope scope(participant);
            pluginsRemoteParticipantEnabled(plugins, data, worker);
        }
    }
}

/* Runs action on the engine of an enabled participant, under the engine lock; false when it has none. */
bool withEngine(DAVEParticipant *participant, const std::function<void(rtps::Participant &)> &action)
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

void EngineListener::onParticipantDiscovered(const disc::ParticipantData &data)
{
    if (!owner_->closing.load(std::memory_order_acquire)) {
        builtinParticipantChanged(owner_, data);
        DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire);
        if (plugins != nullptr && !heldUntilEnabled(owner_, data)) {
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
        DISCPluginManager *plugins = owner_->discoveryPlugins.load(std::memory_order_acquire);
        if (plugins != nullptr && !droppedUntilEnabled(owner_, guid.prefix)) {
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

}  // namespace vox::dave

using namespace vox;

namespace {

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

}  // namespace

extern "C" {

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

}  // extern "C"
