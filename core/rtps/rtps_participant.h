/* The engine's participant: transports and entry ports for one participant index, the event
 * thread, the receive dispatch, and participant discovery (SPDP): periodic announcements to the
 * metatraffic multicast address and to the initial peers, remote participants kept while their
 * lease lasts. See docs/design/rtps-engine.md for the threading and locking rules. */
#ifndef daduvoriraz_rtps_participant_h
#define daduvoriraz_rtps_participant_h

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <string>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/discovery/disc_sedp.h"
#include "netio/netio_interface_monitor.h"
#include "netio/netio_intra.h"
#include "netio/netio_shmem.h"
#include "netio/netio_udp.h"
#include "netio/netio_udp_wan.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_spawn.hpp"
#include "rtps/rtps_checksum.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_security.h"

struct VOXNetioCapManager;

namespace vox::rtps {

/* A hook on the messages a participant sends, to damage them on purpose (tests of what peers make
 * of a corrupted or forged message): the function sees each message as it leaves (after
 * protection and the checksum) and may change its octets in place. Set, replaced or removed (an
 * empty function) at any time from any thread; a message already on its way keeps the function
 * it was given. */
class MessageTampering {
public:
    using Function = std::function<void(uint8_t *message, std::size_t length)>;
    void set(Function function)
    {
        std::shared_ptr<const Function> next = function ? std::make_shared<const Function>(std::move(function))
                                                         : nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        active_.store(next != nullptr, std::memory_order_release);
        function_ = std::move(next);
    }
    bool active() const { return active_.load(std::memory_order_acquire); }
    /* false when there is no function (the message is left as it was). */
    bool apply(uint8_t *message, std::size_t length) const
    {
        std::shared_ptr<const Function> function;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            function = function_;
        }
        if (function == nullptr) {
            return false;
        }
        (*function)(message, length);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Function> function_;
    std::atomic<bool> active_{false};
};

struct ParticipantConfig {
    int32_t domainId = 0;
    /* -1: the first free index from 0 up. */
    int32_t participantIndex = -1;
    /* All zero: generated from the host, the process and a counter. */
    GuidPrefix guidPrefix{};
    netio::WellKnownPorts ports = netio::kInteroperableWellKnownPorts;
    bool udpv4 = true;
    netio::UdpTransportProperty udpv4Property;
    bool udpv6 = false;
    netio::UdpTransportProperty udpv6Property;
    /* The shared-memory transport: participants of one host (and user) exchange messages through
     * shared-memory queues. A remote participant that announces a shared-memory locator this
     * participant can reach is sent to only there, never also over UDP, so nothing arrives twice;
     * one on another host, or without such a locator, is reached over UDP as before. */
    bool shmem = false;
    netio::ShmemTransportProperty shmemProperty;
    /* The intra-process transport: participants of one process hand messages over in memory;
     * preferred over shared memory and UDP for a remote that announces a locator of this process. */
    bool intra = false;
    netio::IntraTransportProperty intraProperty;
    /* Further transports the layer above made (transport plug-ins): used beside the builtin ones,
     * with locators of their own kinds. A peer descriptor names one by its type name
     * ("name://address"). */
    std::vector<std::shared_ptr<netio::Transport>> pluginTransports;
    /* False: user data is announced on the intra-process and shared-memory locators only (UDP
     * still carries the discovery traffic), so peers that cannot reach them get no user data. */
    bool userDataOverUdp = true;
    /* Listen and announce on the metatraffic multicast address: multicastAddress for UDPv4,
     * multicastAddressV6 (link scope, joined on every interface of the transport) for UDPv6. */
    bool multicast = true;
    std::string multicastAddress = "239.255.0.1";
    std::string multicastAddressV6 = "ff02::1";
    /* Peer descriptors: "address", "N@address" (indexes 0 to N), "[A-B]@address" or
     * "rtps@address:port". */
    std::vector<std::string> initialPeers;
    /* How often peers given by host name are resolved again (rtps_dns_tracker.h); zero: each is
     * resolved once, when it is added. */
    std::chrono::milliseconds dnsTrackerPollingPeriod{0};
    VOXNtpTime leaseDuration{100, 0};
    /* The transport priority of the participant's own traffic: announcements, endpoint discovery,
     * liveliness, type lookup and the secure channels (netio::Transport::send). */
    int32_t metatrafficTransportPriority = 0;
    std::chrono::milliseconds announcementPeriod{3000};
    /* Announcements a newly enabled participant sends before it falls back to announcementPeriod:
     * the first while it is enabled, the others each after a random pause between the two
     * bounds (a lost first announcement is repeated soon, and participants started together do
     * not announce in step). */
    int32_t initialAnnouncements = 1;
    std::chrono::milliseconds initialAnnouncementPeriodMin{10};
    std::chrono::milliseconds initialAnnouncementPeriodMax{1000};
    /* Announcements a newly discovered participant gets at its unicast locators: the first at
     * once, the others each after a random pause between the initial bounds (a lost answer is
     * repeated long before the next periodic announcement). 0: none. */
    int32_t newParticipantAnnouncements = 2;
    /* How often leases are checked: the longest a lost remote participant goes unnoticed
     * after its lease ran out. */
    std::chrono::milliseconds leaseCheckPeriod{500};
    /* Above zero: a participant that announces itself by UDPv4 multicast also sends its
     * announcement to the default domain's discovery destination (239.255.0.1, port 7400) this
     * often, whatever its domain, so that a tool listening in domain 0 finds participants of
     * every domain (participants of domain 0 take no announcement of another domain). */
    std::chrono::milliseconds defaultDomainAnnouncementPeriod{0};
    /* False: a remote participant whose lease ran out is kept with its endpoints (only its
     * leaving, or being ignored, removes it); its endpoints' own liveliness is still checked. */
    bool purgeByLiveliness = true;
    std::string entityName;
    /* User data announced with the participant. */
    std::vector<uint8_t> userData;
    /* Name-value properties announced with the participant. */
    std::vector<std::pair<std::string, std::string>> properties;
    /* The role name and the partitions announced with the participant (to participants of our
     * vendor). */
    std::string roleName;
    std::vector<std::string> partitions;
    /* The domain tag announced with the participant: only participants announcing the same tag
     * (an empty one matching none announced) are discovered. */
    std::string domainTag;
    /* False: a remote participant is discovered only when one of the metatraffic unicast locators
     * it announces, or the address it sent from, is among this participant's peers (its
     * announcement destinations). */
    bool acceptUnknownPeers = true;
    /* The transports discovery uses, by locator kind; unset: every transport. Only their
     * metatraffic locators are announced (unicast and multicast), and announcements, endpoint
     * discovery and liveliness go only to locators of these kinds (also those a remote
     * participant announces). Set but empty: discovery uses no transport. */
    bool metatrafficKindsSet = false;
    std::vector<int32_t> metatrafficKinds;
    /* False: the participant index is chosen by its metatraffic unicast port alone, and the user
     * unicast port is opened once it is chosen: the well-known port when it is free, otherwise
     * a port the system hands out (announced in the default unicast locators). */
    bool reserveUserUnicastPort = true;
    /* False: the metatraffic unicast port is not held either. A fixed index is then taken
     * whatever its ports, each opened at its well-known port when free and otherwise at a port
     * the system hands out; an automatic index is still chosen by its metatraffic unicast port
     * unless the user unicast port is held. A held port that is taken moves the search to the
     * next index ("Trying next port..."). */
    bool reserveMetatrafficUnicastPort = true;
    /* The service the participant belongs to (0: none), announced to participants of our vendor. */
    int32_t serviceKind = 0;
    /* The participant runs the service-request channel: without a security layer its writer and
     * reader (kEntityIdServiceRequestWriter/Reader) are not announced one by one; the participant
     * announcement says they exist (to participants of our vendor), and discovery matches them
     * with the counterparts such participants announce the same way. */
    bool serviceRequestChannel = false;
    /* Run endpoint discovery (SEDP) and match writers and readers that name a topic. */
    bool endpointDiscovery = true;
    /* With endpointDiscovery off: still keep the tables of remote endpoints and match local ones
     * with them, the remote ones coming only from assertRemoteEndpoint (discovery plug-ins). */
    bool endpointDiscoveryPlugins = false;
    /* With endpointDiscovery: also announce this participant's topics and learn the remote
     * participants' (the optional topic writer and reader of endpoint discovery). */
    bool topicDiscovery = true;
    /* Where the datagrams sent and received are captured (netio/netio_capture.h); NULL: nowhere.
     * Borrowed: it outlives the participant. */
    VOXNetioCapManager *capture = nullptr;
    /* Not None: every message this participant sends carries a header extension with a checksum
     * of this kind (rtps_checksum.h), and its writers' changes reach the participants of this
     * process as messages too. */
    ChecksumKind messageChecksum = ChecksumKind::None;
    /* A received message whose header extension carries a checksum that is not the message's
     * (or does not hold what its flags say) is dropped and counted as corrupted; a message
     * without a checksum is taken. Changes of this process's writers then reach this participant
     * as messages. */
    bool checkMessageChecksum = false;
    /* Shared with whoever sets its function; NULL: messages leave as built. While a function is
     * set, this participant's writers' changes reach the participants of this process as
     * messages too (so that they see what the function made of them). */
    std::shared_ptr<MessageTampering> tampering;
    /* The participant-message (liveliness) reader asks for reliable delivery; by default it
     * takes the messages best effort (a lost one is repeated by the next period). */
    bool participantMessageReaderReliable = false;
    /* The participant-message (liveliness) channel runs: its writer and reader (and their secure
     * twins) are made, announced and matched, and the participant's liveliness messages are
     * sent. Off: none of these; writers' liveliness then reaches remote readers only through
     * what else they send. */
    bool participantMessages = true;
    /* The most locators announced in each unicast list (metatraffic, default), the first ones the
     * transports give (-1: no bound; 0: both lists empty, the ports still open). */
    int32_t unicastLocatorLimit = -1;
    /* The most remote participants, writers and readers this participant discovers (-1: no
     * bound of its own; the engine's own caps hold in any case). One more is not discovered (its
     * announcement is dropped, logged once until a place frees): a participant is discovered from
     * its next announcement once another went; a writer or reader waits, unmatched and
     * unreported, until another of its kind goes (or it is withdrawn, or its participant goes). */
    int32_t maxRemoteParticipants = -1;
    int32_t maxRemoteWriters = -1;
    int32_t maxRemoteReaders = -1;
    /* The most pairs of a local writer with a remote reader, and of a local reader with a remote
     * writer, this participant holds (-1: no bound). One more is not matched (logged once until a
     * place frees) and is matched when a pair of its kind ends. */
    int32_t maxWriterReaderPairs = -1;
    int32_t maxReaderWriterPairs = -1;
    /* The reliability protocol of the builtin reliable writers: the endpoint announcements
     * (publications, subscriptions, and their secure twins), the participant messages
     * (liveliness, plain and secure), the service requests (the core's service-request channel,
     * which carries topic queries) and the secure volatile key exchange. */
    struct BuiltinWriterProtocol {
        std::chrono::milliseconds heartbeatPeriod{100};
        WriterProtocol protocol;
    };
    BuiltinWriterProtocol publicationWriter;
    BuiltinWriterProtocol subscriptionWriter;
    BuiltinWriterProtocol participantMessageWriter;
    BuiltinWriterProtocol serviceRequestWriter;
    BuiltinWriterProtocol secureVolatileWriter;
    /* The reliability protocol of the builtin reliable readers of endpoint announcements and of
     * participant messages (as ReaderConfig's; a receive window of 0 keeps the reader's own). */
    struct BuiltinReaderProtocol {
        std::chrono::nanoseconds minHeartbeatResponseDelay{0};
        std::chrono::nanoseconds maxHeartbeatResponseDelay{0};
        std::chrono::nanoseconds heartbeatSuppression{0};
        std::chrono::nanoseconds nackPeriod{0};
        std::size_t receiveWindow = 0;
        /* The round trip of a repair assumed until one is measured (0 keeps the engine's). */
        std::chrono::nanoseconds roundTripTime{0};
        /* Bounds on announcements that come in fragments (as ReaderConfig's; 0 keeps the
         * reader's own). */
        bool fragmentsRefused = false;
        std::size_t maxReassemblies = 0;
        std::size_t maxReassembliesTotal = 0;
        std::size_t maxFragmentsPerSample = 0;

        void applyTo(ReaderConfig *config) const
        {
            config->minHeartbeatResponseDelay = minHeartbeatResponseDelay;
            config->maxHeartbeatResponseDelay = maxHeartbeatResponseDelay;
            config->heartbeatSuppression = heartbeatSuppression;
            config->nackPeriod = nackPeriod;
            config->roundTripTime = roundTripTime;
            if (receiveWindow > 0) {
                config->maxPendingSamples = receiveWindow;
            }
            config->fragmentsRefused = config->fragmentsRefused || fragmentsRefused;
            for (const auto &[bound, field] : {std::pair{maxReassemblies, &ReaderConfig::maxReassemblies},
                                               std::pair{maxReassembliesTotal, &ReaderConfig::maxReassembliesTotal},
                                               std::pair{maxFragmentsPerSample, &ReaderConfig::maxFragmentsPerSample}}) {
                if (bound > 0) {
                    config->*field = bound;
                }
            }
        }
    };
    BuiltinReaderProtocol publicationReader;
    BuiltinReaderProtocol subscriptionReader;
    BuiltinReaderProtocol participantMessageReader;
    /* Participant announcements that come in fragments: refused (dropped) unless
     * participantFragments is set; then rebuilt within participantReader's bounds (and, unless it
     * says less, one partial announcement per remote participant, an announcement of at most
     * 64 KiB), from at most kMaxFragmentedAnnouncers remote participants at a time (the one heard
     * from longest ago gives way to a new one). */
    bool participantFragments = false;
    BuiltinReaderProtocol participantReader;
    static constexpr std::size_t kMaxFragmentedAnnouncers = 32;
    BuiltinReaderProtocol serviceRequestReader;
    BuiltinReaderProtocol secureVolatileReader;
    /* How long the match of a remote endpoint waits for its type to be fetched by type lookup
     * before it is decided without it. */
    std::chrono::milliseconds typeLookupTimeout{5000};
    /* Watch the host's interfaces and report address changes to the listener
     * (ParticipantListener::onNetworkInterfaceChanged). */
    bool monitorInterfaces = false;
    /* Octets that fragments of partial samples from one remote participant may hold, over all
     * the user readers and over all the builtin (discovery) readers of this participant; a
     * reader also bounds what each writer holds (ReaderConfig::maxReassemblyBytes). Beyond them
     * the newest partial samples are dropped, but a writer's oldest partial sample may always
     * complete. */
    std::size_t maxReassemblyBytesPerParticipant = 64u << 20;
    std::size_t maxBuiltinReassemblyBytesPerParticipant = 2u << 20;
    /* How the participant's threads are made: the receive threads of every transport (this
     * replaces the transport properties' receiveThread), and the event thread and the interface
     * monitor's thread. Each names a thread factory (NULL: the core's own threads), the
     * priority, options, stack size and CPU set, and hooks run on each thread as it starts and
     * ends. */
    osapi::ThreadSettings receiveThread;
    osapi::ThreadSettings eventThread;
    /* The UDPv4 WAN transport (netio_udp_wan.h), for peers behind address translation. Its WAN id,
     * when left all zero, is made from the participant's GUID prefix. A peer descriptor
     * "udpv4_wan://address:port" names a public address and UDP port; without the port the
     * transport's own port mapping gives it. */
    bool udpv4Wan = false;
    netio::UdpWanTransportProperty udpv4WanProperty;
    /* A secure participant's security layer (rtps_security.h; NULL: none). It must outlive the
     * participant. With it, a remote participant's endpoints (discovery, liveliness and user
     * endpoints) are matched only once the layer says so, and the builtin secure message channels
     * run. The tokens are announced with the participant. */
    SecurityHooks *security = nullptr;
    std::vector<uint8_t> identityToken;
    std::vector<uint8_t> permissionsToken;
    std::array<uint32_t, 2> securityInfo{};
    std::chrono::milliseconds securityTickPeriod{250};
};

/* Discovery events, called on the engine's threads without engine locks held. */
class ParticipantListener {
public:
    virtual ~ParticipantListener() = default;
    virtual void onParticipantDiscovered(const disc::ParticipantData &) {}
    /* `expired`: the lease ran out; otherwise the participant said it is leaving. */
    virtual void onParticipantLost(const Guid &, bool /*expired*/) {}
    /* An address appeared on or left an interface (ParticipantConfig::monitorInterfaces); called on
     * the monitor's thread, one change at a time. */
    virtual void onNetworkInterfaceChanged(const netio::InterfaceChange &) {}
    /* A remote writer or reader was announced for the first time (endpoint discovery's thread,
     * no engine lock held). */
    virtual void onEndpointDiscovered(const disc::EndpointData &) {}
    /* A known participant announced itself with other data than before (the receive thread that
     * read it, no engine lock held). */
    virtual void onParticipantChanged(const disc::ParticipantData &) {}
    /* A known remote writer or reader announced other data than before. */
    virtual void onEndpointChanged(const disc::EndpointData &) {}
    /* A remote writer or reader is gone: `withdrawn` when it was withdrawn by its participant,
     * otherwise its participant went (left or its lease ran out) or was forgotten. */
    virtual void onEndpointLost(const Guid &, bool /*withdrawn*/) {}
    /* A local user writer or reader was created and matched (the creating thread), or deleted. */
    virtual void onLocalEndpointEnabled(const disc::EndpointData &) {}
    virtual void onLocalEndpointDeleted(const Guid &) {}
    /* A remote participant's topic was announced for the first time, announced with other data,
     * or is gone: `withdrawn` when its participant withdrew it, otherwise its participant went
     * (endpoint discovery's threads, no engine lock held). */
    virtual void onTopicDiscovered(const disc::TopicData &) {}
    virtual void onTopicChanged(const disc::TopicData &) {}
    virtual void onTopicLost(const disc::TopicData &, bool /*withdrawn*/) {}
    /* A local user writer or reader was announced again with other data than before (its
     * policies or user data changed, or it took other locators), on the thread that changed it,
     * with no engine lock held. */
    virtual void onLocalEndpointChanged(const disc::EndpointData &) {}
    /* This participant announced itself with other data than before (its name or user data
     * changed, or its locators), on the thread that changed it, with no engine lock held. */
    virtual void onLocalParticipantChanged(const disc::ParticipantData &) {}
};

struct PeerDescriptor {
    netio::Address address{};
    bool v6 = false;
    /* The locator-text alias (its part after the last '.', lower case); empty when none. */
    std::string alias;
    int32_t minIndex = 0;
    int32_t maxIndex = 4;
    /* The UDP port a WAN descriptor ("udpv4_wan://address:port") or an RTPS peer descriptor
     * ("rtps@address:port", the port the peer receives discovery on, whatever its participant
     * index) gives; 0 when none. */
    uint32_t port = 0;
};
/* Parses a peer descriptor; false when it is malformed (logged). */
VOXDllExport bool parsePeerDescriptor(const std::string &text, PeerDescriptor *peer);

class VOXDllExport Participant {
public:
    /* NULL (logged) when no transport or no participant index could be had. *indexUnavailable (may
     * be NULL) is then true when every participant index tried was taken or gave ports outside the
     * UDP range, false for any other failure. */
    static std::unique_ptr<Participant> create(const ParticipantConfig &config,
                                               ParticipantListener *listener = nullptr,
                                               bool *indexUnavailable = nullptr);
    /* Tells the peers that this participant leaves, then stops every thread. */
    ~Participant();
    Participant(const Participant &) = delete;
    Participant &operator=(const Participant &) = delete;

    const GuidPrefix &guidPrefix() const;
    int32_t participantIndex() const;
    int32_t domainId() const;
    /* What the participant was made with. */
    const ParticipantConfig &config() const;
    /* Copies: they change when the host's interfaces do (updateLocators). */
    std::vector<netio::Locator> metatrafficUnicastLocators() const;
    std::vector<netio::Locator> defaultUnicastLocators() const;
    /* Lists the transports' interfaces again and recomputes the participant's unicast locators
     * (after an address appeared on or left an interface). When they changed, the participant
     * is announced with them, and the local writers and readers announced with the previous
     * defaults take the new ones and are announced again. `announceEndpoints`: every local
     * writer and reader (and the participant) is announced again even when nothing changed.
     * True when the locators changed. */
    bool updateLocators(bool announceEndpoints);
    /* What this participant announces of itself now. */
    disc::ParticipantData localParticipantData() const;
    /* The participant announces itself with this name and user data from now on, at once when
     * they differ from what it announced (and tells its listener). True when they changed. */
    bool setAnnouncedData(const std::string &entityName, const std::vector<uint8_t> &userData);
    /* A local user writer or reader changes what is announced of it (EndpointDiscovery::
     * changeLocal): `change` edits a copy of its record under discovery's lock; when the record
     * differs, the endpoint is announced again, matched anew and reported to the listener. False
     * for an unknown endpoint or a participant without endpoint discovery. */
    bool updateLocalEndpoint(const Guid &endpoint, const std::function<void(disc::EndpointData &)> &change);
    /* The initial announcements still to be sent at the initial pace (the participant
     * announcement writer's remaining resends); 0 once the period has taken over. */
    int32_t initialAnnouncementsLeft() const;
    /* One local writer or reader takes the participant's current default unicast locators,
     * announced again when they changed (or when `announce`). False for an unknown endpoint or
     * a participant without endpoint discovery. */
    bool updateEndpointLocators(const Guid &endpoint, bool announce);

    std::vector<disc::ParticipantData> remoteParticipants() const;
    /* Publications and subscriptions learned from the remote participants. */
    std::vector<disc::EndpointData> remoteEndpoints() const;
    /* One remote participant (by its GUID prefix) or endpoint (by its GUID), without copying the
     * tables: false when it is not known. */
    bool remoteParticipant(const GuidPrefix &prefix, disc::ParticipantData *out) const;
    bool remoteEndpoint(const Guid &guid, disc::EndpointData *out) const;
    /* What endpoint discovery knows of a writer or reader that a local endpoint may be matched
     * with: a remote one, or one of this participant. False when it knows none of that GUID. */
    bool endpointData(const Guid &guid, disc::EndpointData *out) const;
    /* Announces a topic of this participant (again when it changed: the new data replaces the
     * old); its GUID is the key, its prefix this participant's. False without topic discovery
     * (ParticipantConfig::topicDiscovery) or for a GUID of another prefix. */
    bool announceTopic(const disc::TopicData &data);
    /* Withdraws an announced topic (its announcement is disposed); false when it was not
     * announced. */
    bool withdrawTopic(const Guid &guid);
    /* The topics the remote participants announced. */
    std::vector<disc::TopicData> remoteTopics() const;
    /* Discovery announcements (publications, subscriptions, topics) dropped as malformed. */
    uint64_t malformedAnnouncements() const;
    /* Type lookup requests of other participants refused as ill-formed (well-formed ones are all
     * answered). */
    uint64_t refusedTypeLookupRequests() const;
    ParseStatistics receiveStatistics() const;
    /* Messages and submessages a secure participant dropped for coming in the clear where its
     * security layer asks for protection. */
    uint64_t unprotectedDropped() const;
    /* Octets held now by the partial samples of every reader of this participant. */
    std::size_t reassemblyBytes() const;
    /* Received messages that were corrupted (a bad header or an invalid submessage): the total,
     * the change since the last read that cleared it, and the wall-clock time of the last one in
     * nanoseconds since the Unix epoch (0: none yet). `clear` restarts the change count. */
    struct CorruptionStatistics {
        uint64_t count = 0;
        uint64_t change = 0;
        int64_t lastTimeNs = 0;
    };
    CorruptionStatistics corruptionStatistics(bool clear);
    /* Sends the announcement now (besides the periodic ones). */
    void announce();
    /* Hands a datagram to the receive path as if it had arrived on a transport (fuzzing and
     * tests). */
    void injectDatagram(const uint8_t *data, std::size_t size);
    /* Adds a discovery peer while the participant runs: the peer's locators (one per participant
     * index of the descriptor, or the multicast port for a multicast address) become announcement
     * destinations and are announced to at once. The number of locators added (those already
     * destinations are not added twice), or -1 for a malformed descriptor (logged). */
    int addPeer(const std::string &descriptor);
    /* Takes the peer's locators off the announcement destinations and forgets the remote
     * participants reached through them (their metatraffic unicast locators are among them):
     * each is reported lost, not expired. It comes back if it announces itself again. The number
     * of locators removed, or -1 for a malformed descriptor (logged). */
    int removePeer(const std::string &descriptor);
    /* Peers given by host name ("peerhost", "1@udpv4://peerhost") are resolved on the DNS
     * tracker's thread, never on the caller's, and again every polling period (zero: only once);
     * addPeer then returns 0 and the resolved address is added when it is known. */
    void setDnsTrackerPeriod(std::chrono::milliseconds period);
    std::chrono::milliseconds dnsTrackerPeriod() const;
    /* Polls of every name the tracker has made (tests). */
    uint64_t dnsTrackerPolls() const;
    /* The locators the participant announces itself to (peers and multicast). */
    std::vector<netio::Locator> announcementDestinations() const;
    /* Ignores a remote participant from now on: everything it sends (announcements, discovery,
     * data, heartbeats, acknowledgments) is dropped on receipt, and it is forgotten as if it had
     * left (its endpoints unmatched, reported lost, not expired), so it is never discovered
     * again. Ignoring our own participant or one already ignored is accepted. False when the
     * table of ignored participants is full. */
    bool ignoreParticipant(const GuidPrefix &prefix);
    bool isParticipantIgnored(const GuidPrefix &prefix) const;
    /* Whether an ignored participant still lives: it has not said it leaves, and its dropped
     * announcements came within the lease it had when it was ignored (100 s when it was not
     * known). False for one not ignored. */
    bool ignoredParticipantAlive(const GuidPrefix &prefix) const;
    /* Stops ignoring a participant (it is discovered from its next announcement) or a writer or
     * reader (taken from its next announcement); false when it was not ignored. */
    bool unignoreParticipant(const GuidPrefix &prefix);
    bool unignoreEndpoint(const Guid &guid);
    /* Ignores a remote writer or reader: its matches end now and its announcements are dropped
     * from now on. False when the table of ignored endpoints is full or there is no endpoint
     * discovery. */
    bool ignoreEndpoint(const Guid &guid);
    /* Ignores the remote writers and readers of a topic, as ignoreEndpoint does each of them. */
    bool ignoreTopic(const std::string &topicName);
    /* A remote writer or reader given by a discovery plug-in instead of SEDP: known and matched
     * as if its participant had announced it. False when its participant is not known, it is
     * ignored, the table is full or there is no endpoint discovery. */
    bool assertRemoteEndpoint(const disc::EndpointData &data);
    /* Forgets such an endpoint: as a withdrawal (`withdrawn`) or as its unregistration. False when
     * it is not known. */
    bool removeRemoteEndpoint(const Guid &guid, bool withdrawn);
    /* A remote participant given by a discovery plug-in instead of its announcement: taken as if
     * it had announced `data` (new: matched and reported discovered; known: its data and lease
     * renewed). False for this participant's own GUID, another domain, an ignored participant or
     * a full table. */
    bool assertRemoteParticipant(const disc::ParticipantData &data);
    /* Forgets a remote participant as if it had left (its endpoints unmatched and reported lost);
     * false when it is not known. */
    bool removeRemoteParticipant(const GuidPrefix &prefix);
    /* The transports (tests: drop hook). */
    std::vector<netio::Transport *> transports() const;
    /* The same, shared: they may outlive the participant. */
    std::vector<std::shared_ptr<netio::Transport>> sharedTransports() const;

    /* Creates a writer or reader of this participant. An entity id of 0 gets the next user entity
     * id (keyed kinds). NULL when the id is in use. The participant keeps the endpoint until
     * deleteWriter/deleteReader; callers must release their references before the participant
     * is destroyed. The listeners given (reader and match listeners, like the participant's own)
     * are called until the endpoint is deleted or the participant destroyed: they must outlive
     * that. */
    std::shared_ptr<Writer> createWriter(const WriterConfig &config);
    std::shared_ptr<Reader> createReader(const ReaderConfig &config, ReaderListener *listener);
    void deleteWriter(const EntityId &entityId);
    /* Asserts the liveliness of the writers with manual-by-participant liveliness, here and at
     * the matched remote readers (a participant message). */
    void assertLiveliness();
    void deleteReader(const EntityId &entityId);
    /* Sends a message on a builtin secure channel to one remote participant (the serialized
     * payload, encapsulation header first). False when the participant has no security layer or
     * the remote is not known (or, for the volatile secure channel, not authenticated). */
    bool sendSecureMessage(SecureChannel channel, const GuidPrefix &destination, const uint8_t *payload,
                           std::size_t size);
    /* The security layer authenticated the remote participant (or lets it in unauthenticated):
     * its endpoints are matched now and it is reported discovered. False when it is not known. */
    bool setAuthenticated(const GuidPrefix &prefix);
    /* Whether a known remote participant was let in (always true without a security layer). */
    bool isAuthenticated(const GuidPrefix &prefix) const;
    /* The builtin endpoint set the participant announces. */
    uint32_t builtinEndpoints() const;

    /* Locator reachability (rtps_reachability.h). Of a known remote's unicast locators, those
     * that answer this participant (empty for an unknown one). */
    std::vector<netio::Locator> locatorsAnswering(const GuidPrefix &remote) const;
    /* Records a remote's report of the locators of ours it reaches; the sends to it then go
     * through those transports. Locators that are not ours are left out (*unknown, may be NULL,
     * counts them); a report naming none of ours records nothing. False when the remote is not
     * known. */
    bool setPeerReachability(const GuidPrefix &remote, const std::vector<netio::Locator> &reported,
                             std::size_t *unknown);
    /* The report recorded of a remote; false when there is none. */
    bool peerReachability(const GuidPrefix &remote, std::vector<netio::Locator> *ours) const;
    /* Every `check` (on the event thread) tells each admitted remote through `report` which of
     * its locators answer us, when that changed since it was last told or `period` has passed;
     * a report that returns false is tried again at the next check. False when reports already
     * run or there is no event thread. The stop waits for a report in progress. */
    using ReachabilityReport = std::function<bool(const GuidPrefix &, const std::vector<netio::Locator> &)>;
    bool startReachabilityReports(std::chrono::milliseconds period, std::chrono::milliseconds check,
                                  ReachabilityReport report);
    void stopReachabilityReports();

    class Impl;

private:
    explicit Participant(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vox::rtps

#endif
