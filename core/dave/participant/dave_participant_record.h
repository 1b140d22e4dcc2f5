/* The participant's record (struct DAVEParticipant) and the small helpers that several of the
 * sources implementing it share: dave_participant.cpp (creation, enabling, shutdown and deletion),
 * dave_participant_engine_config.cpp (the engine participant's configuration),
 * dave_participant_listeners.cpp (the engine's callbacks, the listeners and calls into the running
 * engine), dave_participant_discovery.cpp (peers, remote participants and endpoints, announcements),
 * dave_participant_types.cpp (registered types) and dave_participant_access.cpp (the record's
 * accessors and settings). Only those sources include it. */
#ifndef daduvoriraz_dave_participant_record_h
#define daduvoriraz_dave_participant_record_h

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/discovery/dave_discovery_plugin_impl.h"
#include "dave/topic/dave_topic_impl.h"
#include "dave/transport/dave_transport_settings.h"
#include "netio/netio_capture.h"
#include "zizo/zizo_worker.h"

namespace vox::dave {

/* A type registered with the participant. */
struct TypeEntry {
    DAVETypePlugin plugin{};
    void *registrationData = nullptr;
    int32_t users = 0;
};

}  // namespace vox::dave

namespace {

inline void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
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
    /* Whether the liveliness channel runs in the engine (off when the channel is made not to be
     * enabled with the participant); set by the channel before enabling. */
    std::atomic<bool> participantMessages{true};

    // Guarded by `mutex`.
    mutable std::mutex mutex;
    DAVEParticipantProperty property{};
    std::string participantName;
    std::string roleName;
    DAVEParticipantListener listener{};
    uint32_t listenerMask = 0;
    DAVEParticipantDiscoveryListener discoveryListener{};
    DAVEParticipantNetworkInterfaceListener networkInterfaceListener{};
    std::map<std::string, vox::dave::TypeEntry> types;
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
    /* Remote participants the engine discovered while the participant was being enabled: the
     * plug-ins are told of them once it is enabled (before, what they assert in answer could not
     * reach the engine), in the order they came. Once `pluginRemotesLive`, they are told as the
     * engine reports them. */
    std::mutex earlyRemotesMutex;
    bool pluginRemotesLive = false;
    std::vector<vox::disc::ParticipantData> earlyRemotes;
    /* The network capture of the participant (set at creation when capture is enabled). */
    VOXNetioCapManager *capture = nullptr;
    vox::dave::UserObjectArea userObject;
    // Topics, content-filtered topics and content-filter types (dave_topic.cpp).
    vox::dave::TopicTable topics;
    // The security layer (dave/security), installed before enabling and kept to the end.
    std::unique_ptr<vox::dave::ParticipantSecurity> security;
};

namespace vox::dave {

/* The worker of the calling thread for listener and thread-hook calls. */
inline ZIZOWorker *listenerWorker(DAVEParticipant *participant)
{
    ZIZOWorkerFactory *factory = participant->workerFactory != nullptr ? participant->workerFactory
                                                                       : ZIZOWorkerGlobals_getWorkerFactory();
    return factory != nullptr ? ZIZOWorkerFactory_assertWorkerPerThread(factory) : nullptr;
}

/* The engine participant's configuration from the participant's settings (made when enabling). */
rtps::ParticipantConfig engineConfig(DAVEParticipant *self, ZIZOWorker *worker);

/* A remote participant's record as the listeners and the remote-participant iteration give it. */
void fillRemoteInfo(const disc::ParticipantData &data, DAVERemoteParticipantInfo *info);

}  // namespace vox::dave

#endif
