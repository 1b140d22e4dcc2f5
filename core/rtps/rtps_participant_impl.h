/* The engine participant's private parts, shared by the files that implement it:
 * rtps_participant.cpp (life cycle, endpoints, the public calls), rtps_participant_discovery.cpp
 * (participant discovery, remote participants, strangers, ignoring, liveliness messages),
 * rtps_participant_receive.cpp (datagrams in, dispatch to endpoints, endpoint ports),
 * rtps_participant_send.cpp (sending, destinations, locators, peers, reachability) and
 * rtps_participant_security.cpp (protection and the secure builtin endpoints). */
#pragma once

#include "rtps/rtps_participant.h"
#include "netio/netio_capture.h"
#include "rtps/rtps_dns_tracker.h"
#include "rtps/rtps_reachability.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "event/event_thread.h"
#include "log/log_rtps.h"
#include "osapi/osapi_scope.hpp"
#include "osapi/osapi_shortage.hpp"
#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_secure_wire.h"

namespace vox::rtps {

using event::Clock;
using event::EventThread;

/* Helpers the pieces of the participant share. */
namespace participant_internal {

/* A peer cannot make a participant keep more remote participants than this. */
constexpr std::size_t kMaxRemoteParticipants = 1024;
/* Of those, participants that have not acknowledged what our builtin writers sent them
 * (strangers: anyone can announce any number of participants that do not exist, and have them
 * send heartbeats) take at most this many places; the others are kept for participants that
 * took part in discovery. A stranger that finds no place makes room by pushing out the earliest
 * stranger from the address that holds the most stranger places, so a flood of made-up
 * announcements never locks out a real participant announced after it: that one acknowledges
 * our announcements, and is a stranger no more. */
constexpr std::size_t kMaxStrangers = kMaxRemoteParticipants / 2;
/* Strangers whose announcements came from one address take at most as many places as one host
 * can hold participants of the domain (the participant indexes its ports allow; this many when
 * they allow none): a new one from an address that holds them all pushes out the earliest of
 * that address, so a flood from one address leaves the others their places, and the
 * participants of one busy host are all kept (see Participant::Impl::strangersPerAddress). */
constexpr std::size_t kMinStrangersPerAddress = kMaxStrangers / 4;
/* A participant that has not shown it receives where we send (Remote::proven) is announced to
 * and probed again, when it announces itself, at most this often. */
constexpr std::chrono::seconds kProbeSpacing{1};
/* Directed announcements (with probes) a new participant gets while it is not proven, the
 * first included, at doubling pauses: a lost answer is repeated within a round of seconds, and
 * the last ones come after the burst of answers and endpoint announcements a participant that
 * starts among many others receives (its socket overflows then: the first few repetitions of
 * some of them are all lost) is over, well before the next periodic announcement. */
constexpr int32_t kUnprovenAnnouncements = 8;
/* The receive buffer the discovery ports ask for at least, whatever the transport's setting (the
 * system may grant less): a participant that starts among many others receives at once the
 * answers, endpoint announcements and heartbeats of every one of them, and a small buffer
 * overflows then, losing the answers that would have introduced them. */
constexpr int kMetatrafficReceiveBuffer = 4 << 20;
/* How long asserting a remote endpoint waits for its participant's discovery to finish. */
constexpr std::chrono::seconds kAssertWait{5};
/* Remote participants the application may ignore; more are refused rather than grown without
 * bound. */
constexpr std::size_t kMaxIgnoredParticipants = 4096;

/* Kinds of participant messages (liveliness updates). */
using ParticipantMessageKind = std::array<uint8_t, 4>;
constexpr ParticipantMessageKind kAutomaticLivelinessUpdate{0, 0, 0, 1};
constexpr ParticipantMessageKind kManualLivelinessUpdate{0, 0, 0, 2};
/* Sent this many times per shortest automatic lease. */
constexpr auto kAutomaticUpdateMinimumPeriod = std::chrono::milliseconds(10);
/* How long the periodic message sleeps while no writer needs it: a writer that does wakes it
 * when it is created. */
constexpr auto kAutomaticUpdateIdlePeriod = std::chrono::hours(24);

/* A lease as a clock duration; an infinite one as a year. */
Clock::duration toClock(const VOXNtpTime &d);

/* Reports of local changes raised while a thread holds a participant's relocation lock (its
 * locators or announced data being changed) wait until the thread lets go of it, so that the
 * listener is never called with that lock held. */
struct DeferredLocalChanges {
    const void *owner = nullptr;
    std::vector<disc::EndpointData> endpoints;
    bool participant = false;
};
extern thread_local DeferredLocalChanges *tlsDeferredLocalChanges;

}  // namespace participant_internal

using namespace participant_internal;

/* What protected messages that fail to open may cost per source address: their octets, up to a
 * burst, then at a rate. Opening (verifying, decrypting) is the costly part of taking a protected
 * message, and anyone can send ones that do not open, in the name of a participant that has
 * keys here: past its budget an address's protected messages are dropped unopened until it
 * refills. Messages that open cost nothing. */
class OpeningBudget {
public:
    static constexpr int64_t kBurst = 1 << 20;
    static constexpr int64_t kPerSecond = 256 << 10;
    /* Octets a failure costs at least (the work for a message besides its octets). */
    static constexpr int64_t kPerFailure = 1024;
    static constexpr std::size_t kAddressesMax = 256;

    /* Whether a protected message from `address` may be opened now. */
    bool allows(const netio::Locator &address)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = buckets_.find(address);
        if (it == buckets_.end()) {
            return true;
        }
        refill(it->second, Clock::now());
        return it->second.tokens > 0;
    }

    /* A protected message of `size` octets from `address` did not open. True the first time an
     * address runs out (to be logged). */
    bool charge(const netio::Locator &address, std::size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        auto it = buckets_.find(address);
        if (it == buckets_.end()) {
            if (buckets_.size() >= kAddressesMax) {
                forgetRefilled(now);
            }
            if (buckets_.size() >= kAddressesMax) {
                buckets_.erase(buckets_.begin());
            }
            it = buckets_.emplace(address, Bucket{kBurst, now, false}).first;
        }
        Bucket &b = it->second;
        refill(b, now);
        b.tokens -= std::max<int64_t>(kPerFailure, static_cast<int64_t>(size));
        if (b.tokens <= 0 && !b.exhausted) {
            b.exhausted = true;
            return true;
        }
        return false;
    }

private:
    struct Bucket {
        int64_t tokens;
        Clock::time_point at;
        bool exhausted;
    };
    static void refill(Bucket &b, Clock::time_point now)
    {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - b.at).count();
        if (us <= 0) {
            return;
        }
        b.tokens = std::min<int64_t>(kBurst, b.tokens + us * kPerSecond / 1000000);
        b.at = now;
    }
    void forgetRefilled(Clock::time_point now)
    {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            refill(it->second, now);
            it = it->second.tokens >= kBurst ? buckets_.erase(it) : std::next(it);
        }
    }

    std::mutex mutex_;
    std::map<netio::Locator, Bucket> buckets_;
};

class Participant::Impl : public netio::ReceiveListener,
                          public local::Receiver,
                          public EndpointHost,
                          public disc::SedpHost {
public:
    Impl(const ParticipantConfig &config, ParticipantListener *listener);

    ~Impl() override;

    bool init();

    void onDatagram(const uint8_t *data, std::size_t size, const netio::Locator &source,
                    const netio::Locator &receivedOn) override;
    void onDatagrams(const Datagram *datagrams, std::size_t count, const netio::Locator &receivedOn) override;

    Participant::CorruptionStatistics corruptionStatistics(bool clear);

    Clock::duration nextAnnouncementDelay();

    void scheduleDefaultDomainAnnouncements();

    /* Our announcement, to the usual destinations or to `to`; one to a single participant names
     * it (`addressee`), which tells it that we know it. */
    void announce(const std::vector<netio::Locator> *to, const GuidPrefix *addressee = nullptr);

    std::vector<disc::ParticipantData> remoteParticipants() const;

    bool remoteParticipant(const GuidPrefix &prefix, disc::ParticipantData *out) const;

    uint64_t unprotectedDropped() const { return counters_.unprotected.load(std::memory_order_relaxed); }

    template <typename Open>
    bool openProtected(const netio::Locator &source, Open &&open, std::size_t size);
    ParseStatistics statistics() const;

    const GuidPrefix &hostPrefix() const override { return prefix_; }
    EventThread &events() override { return *event_; }
    bool admitRemoteEndpoint(const disc::EndpointData &data) override;
    void remoteEndpointDiscovered(const disc::EndpointData &data) override;
    void remoteEndpointChanged(const disc::EndpointData &data) override;
    void remoteEndpointLost(const Guid &guid, bool withdrawn) override;
    void remoteTopicDiscovered(const disc::TopicData &data) override;
    void remoteTopicChanged(const disc::TopicData &data) override;
    void remoteTopicLost(const disc::TopicData &data, bool withdrawn) override;

    void localEndpointChanged(const disc::EndpointData &data) override;

    /* Runs `body` under the relocation lock (one change of locators or announced data at a
     * time), then tells the listener of the local changes it made, in order, without the lock. */
    template <typename Body>
    bool relocating(Body &&body)
    {
        DeferredLocalChanges deferred;
        deferred.owner = this;
        bool result = false;
        {
            std::lock_guard<std::mutex> serial(relocateMutex_);
            DeferredLocalChanges *previous = tlsDeferredLocalChanges;
            tlsDeferredLocalChanges = &deferred;
            const osapi::ScopeExit restore([previous] { tlsDeferredLocalChanges = previous; });
            result = body();
        }
        if (listener_ != nullptr) {
            if (deferred.participant) {
                listener_->onLocalParticipantChanged(localParticipantData());
            }
            for (const auto &data : deferred.endpoints) {
                listener_->onLocalEndpointChanged(data);
            }
        }
        return result;
    }

    bool updateLocalEndpoint(const Guid &endpoint, const std::function<void(disc::EndpointData &)> &change);

    disc::ParticipantData localParticipantData() const;

    bool setAnnouncedData(const std::string &entityName, const std::vector<uint8_t> &userData);

    std::vector<netio::Locator> reachableLocators(const std::vector<netio::Locator> &locators) const override;
    std::vector<netio::Locator> participantDefaultUnicast() const override { return defaultUnicast(); }
    std::size_t linkPayloadMax(const std::vector<netio::Locator> &destinations) override;
    std::shared_ptr<ReassemblyBudget> reassemblyBudget() override { return reassemblyBudget_; }
    std::size_t reassemblyBytes() const { return reassemblyBudget_->held(); }
    std::size_t messageSizeMax() const override;
    std::size_t messageSizeMaxTo(const std::vector<netio::Locator> &destinations) override;
    std::size_t outgoingReserve() const;
    void addChecksum(const uint8_t **data, std::size_t *size, std::vector<uint8_t> *storage) const;
    bool checksumAccepted(const uint8_t *data, std::size_t size);
    void noteCorrupted(uint64_t count);

    void sendMessage(const std::vector<netio::Locator> &destinations, const uint8_t *data, std::size_t size,
                     int32_t priority) override;

    template <typename HandOver, typename Send>
    void route(const std::vector<netio::Locator> &destinations, bool collecting, HandOver handOver, Send send);

    void sendChange(const std::vector<netio::Locator> &destinations, const local::OutgoingChange &change,
                    int32_t priority) override;

    bool receiveChange(local::HandedChange &change, const netio::Locator &source,
                       const netio::Locator &receivedOn, uint64_t &threadReceived) override;

    bool protectOutgoing(const uint8_t **data, std::size_t *size, std::vector<uint8_t> *staged,
                         std::vector<uint8_t> *sealed);
    void forgetLocalEndpoint(const EntityId &id);
    void markSubmessageProtection(EntityId id, bool writer, bool on);
    /* Whether the endpoint's submessages go protected: a flag read on every submessage while
     * no endpoint's do, the sets searched under their lock otherwise. */
    bool protectsSubmessagesOf(EntityId id, bool writer) const
    {
        return submessageProtected_.load(std::memory_order_acquire) && protectedListed(id, writer);
    }
    bool protectedListed(EntityId id, bool writer) const;

    std::shared_ptr<Writer> createBuiltinWriter(const WriterConfig &config) override;
    std::shared_ptr<Reader> createBuiltinReader(const ReaderConfig &config, ReaderListener *listener) override;
    SecureEndpoints secureEndpoints() const override;
    bool discoveryProtected(const std::string &topicName, bool writer) override;
    /* The service-request channel is matched from participant announcements: the participant
     * runs it, endpoint discovery runs, and no security layer decides who may know its
     * endpoints (a secure participant announces them one by one, to authenticated peers). */
    bool implicitChannels() const override
    {
        return config_.serviceRequestChannel && config_.endpointDiscovery && config_.security == nullptr;
    }
    bool protects(uint32_t attribute) const;

    std::shared_ptr<Writer> createWriter(const WriterConfig &config);

    std::shared_ptr<Reader> createReader(const ReaderConfig &config, ReaderListener *listener);

    std::vector<disc::EndpointData> remoteEndpoints() const;
    bool remoteEndpoint(const Guid &guid, disc::EndpointData *out) const;
    bool endpointData(const Guid &guid, disc::EndpointData *out) const;
    bool announceTopic(const disc::TopicData &data);
    bool withdrawTopic(const Guid &guid) { return sedp_ != nullptr && sedp_->removeLocalTopic(guid); }
    std::vector<disc::TopicData> remoteTopics() const;
    uint64_t malformedAnnouncements() const { return sedp_ != nullptr ? sedp_->malformedAnnouncements() : 0; }
    uint64_t refusedTypeLookupRequests() const { return sedp_ != nullptr ? sedp_->refusedTypeLookupRequests() : 0; }

    std::shared_ptr<Writer> createEndpointWriter(WriterConfig config);

    std::size_t udpReceiveBuffer() const;

    std::shared_ptr<Reader> createEndpointReader(ReaderConfig config, ReaderListener *listener);

    void assertLiveliness();

    void deleteWriter(const EntityId &id);

    void deleteReader(const EntityId &id);

    std::vector<netio::Locator> metatrafficUnicast() const;
    std::vector<netio::Locator> defaultUnicast() const;

    /* Lists the transports' interfaces again and recomputes the participant's unicast locators
     * from them (same ports: the receive sockets are bound to every address, so a new address
     * receives at once). When they changed, the participant is announced with the new ones
     * and the local writers and readers that were announced with the old defaults take the new
     * ones and are announced again: their announcements carry the locators, and a peer would
     * otherwise go on sending to an address that may be gone. `announceEndpoints` announces
     * every local endpoint again (and the participant) even when nothing changed. Serialised:
     * one recomputation at a time. True when the locators changed. */
    int32_t initialAnnouncementsLeft() const { return initialAnnouncementsLeft_.load(); }

    bool updateEndpointLocators(const Guid &endpoint, bool announceEndpoint);

    bool updateLocators(bool announceEndpoints);

    bool relocate(bool announceEndpoints);

    std::vector<netio::Locator> ownUserLocators() const;

    ParticipantConfig config_;
    ParticipantListener *listener_;
    /* What the remote participants were heard from and reported of how they reach us. */
    ReachabilityTable reach_;
    /* The periodic reachability reports (0: none); what each remote was last told, and when
     * (event thread only). */
    std::atomic<uint64_t> reachabilityEvent_{0};
    struct ToldRemote {
        std::vector<netio::Locator> locators;
        Clock::time_point at;
    };
    std::map<GuidPrefix, ToldRemote> told_;
    /* Octets in reassembly per remote participant, shared by this participant's readers. */
    std::shared_ptr<ReassemblyBudget> reassemblyBudget_;
    /* The one-frame payload of the links to locators sent to (linkPayloadMax), at most
     * kLinkPayloadLocatorsMax of them. */
    static constexpr std::size_t kLinkPayloadLocatorsMax = 1024;
    std::mutex linkPayloadMutex_;
    std::map<netio::Locator, std::size_t> linkPayload_;
    GuidPrefix prefix_{};
    int32_t index_ = -1;
    /* Set when no participant index could be reserved because every one tried was taken or gave
     * ports outside the UDP range (not when the process ran short of something). */
    bool indexUnavailable_ = false;
    std::vector<std::shared_ptr<netio::Transport>> transports_;
    std::vector<std::unique_ptr<netio::ReceiveResource>> receivers_;
    /* Receive ports of the writers and readers that have locators of their own: unicast ones by
     * transport kind and port (bound on every interface), multicast ones by group and port, each
     * open while an endpoint names it. */
    struct EndpointPort {
        std::unique_ptr<netio::ReceiveResource> resource;
        std::vector<EntityId> users;
    };
    std::mutex endpointPortsMutex_;  // only locatorMutex_ is taken under it
    std::map<netio::Locator, EndpointPort> endpointPorts_;
    /* Under mutex_: the ports of the readers that have their own (keys as endpointPorts_'s, the
     * participant's ports left out) and whether they also receive on the participant's ports
     * (no unicast locators, or some of them are the participant's). */
    struct ReaderPorts {
        std::vector<netio::Locator> keys;
        bool participantPorts = true;
    };
    std::map<EntityId, ReaderPorts> readerPorts_;
    /* The user-traffic locators as this process's writers reach them on their own threads. */
    local::Registration localTarget_;
    /* metaUnicast_, userUnicast_ and announcement_ change with the interfaces (updateLocators):
     * read and written under locatorMutex_ (a leaf) once the participant runs. */
    mutable std::mutex locatorMutex_;
    /* Orders the announcements before the goodbye (sendDispose): none goes out after it. */
    std::mutex goodbyeMutex_;
    bool goodbyeSent_ = false;
    std::mutex relocateMutex_;  // one updateLocators at a time
    std::vector<netio::Locator> metaUnicast_;
    std::vector<netio::Locator> userUnicast_;
    /* The unicast ports each of transports_ receives on (same order), set once the index is
     * reserved. */
    std::vector<uint32_t> metaPorts_;
    std::vector<uint32_t> userPorts_;
    std::vector<netio::Locator> metaMulticast_;

private:
    /* Whether discovery traffic may go over transports of this locator kind. */
    bool carriesMetatraffic(int32_t kind) const;
    /* Keeps the locators of the transports discovery uses. */
    std::vector<netio::Locator> metatrafficOnly(std::vector<netio::Locator> locators) const;
    void filterUserLocators(std::vector<netio::Locator> *locators) const;

    bool isParticipantPort(const netio::Locator &locator) const;

    static netio::Locator endpointPortKey(const netio::Locator &locator);

    bool openEndpointPorts(const EntityId &id, const std::vector<netio::Locator> &locators,
                           std::vector<netio::Locator> *keys, bool closeOnFailure = true);

    void releaseEndpointPort(const EntityId &id, const netio::Locator &key);

    void closeEndpointPorts(const EntityId &id);

    bool hasEndpointPorts(const EntityId &id);

    void keepLocalUnicastCurrent(const std::vector<netio::Locator> &used);

    void snapshotEndpoints(std::vector<std::shared_ptr<WriterEndpoint>> *writers,
                           std::vector<std::shared_ptr<ReaderEndpoint>> *readers);

    struct Remote {
        disc::ParticipantData data;
        Clock::time_point lastSeen;
        /* Its announcements reach us by multicast: ours reach it that way (see announce). */
        bool heardOnMulticast = false;
        /* Set while the thread that discovered it matches our builtin endpoints with it. */
        bool matching = false;
        /* It sent more than announcements (its builtin endpoints spoke to ours): no stranger. */
        bool answered = false;
        /* It sent builtin traffic addressed to us (it knows us, so it receives where we send):
         * until then it gets our announcements and probes only, at replyTo (provenBy). Set from
         * the start with a security layer, where authentication decides instead. */
        bool proven = false;
        /* When it was last announced to and probed while not proven. */
        Clock::time_point lastProbe{};
        /* When an announcement of ours last went to it alone (directed, or a unicast copy), or
         * it showed it had one (it named us in its first announcement). */
        Clock::time_point lastAnnouncedTo{};
        /* Its place in strangers_ while it is one, and the address its first announcement came
         * from (port left out). */
        uint64_t arrival = 0;
        netio::Locator fromAddress{};
        /* Where a stranger is announced to (replyLocator), and where its last announcement came
         * from. */
        netio::Locator replyTo{};
        netio::Locator lastSource{};
        /* The one locator the stateless channel (authentication handshakes) sends it to: the one
         * its last stateless message, or else its announcement, came from. */
        netio::Locator statelessTo{};
        /* Its endpoints are matched: always without a security layer, else once the layer let
         * it in (setAuthenticated). */
        bool authenticated = false;
        /* The security layer authenticated it (setAuthenticated): the secure discovery and
         * liveliness endpoints are matched with it too. */
        bool secured = false;
        /* What it announced, as the listener is told of it (kept while it waits for the security
         * layer). */
        disc::ParticipantData announced;
    };

    static netio::Locator replyLocator(const std::vector<netio::Locator> &locators, const netio::Locator &source);
    static std::vector<netio::Locator> replyLocators(const std::vector<netio::Locator> &locators,
                                                     const netio::Locator &source);

    static disc::ParticipantData sendingData(const Remote &remote);

    std::map<GuidPrefix, Remote>::iterator eraseRemote(std::map<GuidPrefix, Remote>::iterator it);
    bool eraseRemote(const GuidPrefix &prefix);

    bool makeRoomForStranger(const netio::Locator &fromAddress, std::vector<Guid> *pushedOut);
    std::size_t strangersPerAddress() const;

    static std::string prefixText(const GuidPrefix &prefix);

    void forgetPushedOut(const std::vector<Guid> &pushedOut);

public:
    static std::vector<netio::Locator> unicastOf(const disc::ParticipantData &data);

    std::vector<netio::Locator> locatorsAnswering(const GuidPrefix &remote) const;

    bool setPeerReachability(const GuidPrefix &remote, const std::vector<netio::Locator> &reported,
                             std::size_t *unknown);

    bool peerReachability(const GuidPrefix &remote, std::vector<netio::Locator> *ours) const;

    bool startReachabilityReports(std::chrono::milliseconds period, std::chrono::milliseconds check,
                                  Participant::ReachabilityReport report);

    void stopReachabilityReports();

    void sendReachabilityReports(std::chrono::milliseconds period, const Participant::ReachabilityReport &report);

    void heardFrom(const GuidPrefix &prefix, const netio::Locator &source, bool addressedToUs);

    void provenBy(const GuidPrefix &prefix);
    bool movedWhileMatching(const Remote &remote, disc::ParticipantData *matched) const;
    void rematch(const disc::ParticipantData &data);

    void probe(const disc::ParticipantData &data, const std::vector<netio::Locator> &to);

    bool isStranger(const GuidPrefix &prefix) const;

    void acknowledgedOurs(const GuidPrefix &prefix);

    void markAnswered(Remote &remote);

    void addStranger(const Remote &remote);
    void forgetStranger(const Remote &remote);
    void countStrangersAt(const netio::Locator &address, int by);
    static netio::Locator addressOf(const netio::Locator &source);

    void statelessHeardAt(const GuidPrefix &prefix, const netio::Locator &source);

    /* Endpoint announcements (rtps_participant_held.cpp) that come from a known participant
     * before our builtin readers are matched with its writers (it is not proven yet, or another
     * thread is matching it) are kept, within bounds, and handed to the readers once they are:
     * the readers would drop them, and the participant would have to be asked for them again. */
    bool holdAnnouncement(const ReceiveContext &ctx, const DataSubmessage &m, const netio::Locator &source,
                          bool *release);
    void releaseHeldAnnouncements(const GuidPrefix &prefix);
    void dropHeldAnnouncements(const GuidPrefix &prefix);

private:

    /* A reader with its entity id, so that dispatch picks readers without calling them. */
    struct ListedReader {
        EntityId id;
        std::shared_ptr<ReaderEndpoint> reader;
        /* The keys (endpointPortKey) of the reader's own receive ports, and whether it also
         * receives on the participant's (it has no unicast locators of its own). */
        std::vector<netio::Locator> ports;
        bool participantPorts = true;
    };
    /* The readers, and the keys of every reader's own receive ports together (so that a
     * datagram's dispatch tells whether it came in on a reader's own port without walking the
     * readers). */
    struct ReaderList {
        std::vector<ListedReader> readers;
        std::vector<netio::Locator> endpointPorts;
        /* Where the builtin readers and the others are in `readers` (in its order): what is
         * offered to every reader of one kind walks those alone. */
        std::vector<uint32_t> builtinReaders;
        std::vector<uint32_t> userReaders;
    };

    /* Hands each submessage to the endpoints it is for (rtps_participant_receive.cpp). */
    class Dispatcher;

    bool openUnicast(uint32_t port, std::vector<netio::Locator> *locators,
                     std::vector<std::unique_ptr<netio::ReceiveResource>> *opened, std::vector<uint32_t> *ports);

    /* openUnicast at `port`, or, when that port is taken, at ports the system hands out. */
    bool openUnicastOrAny(uint32_t port, std::vector<netio::Locator> *locators,
                          std::vector<std::unique_ptr<netio::ReceiveResource>> *opened, std::vector<uint32_t> *ports);

    bool reserveIndex();
    void limitUnicast(std::vector<netio::Locator> *locators) const;

    void openMulticast();

    void addPeerLocators(const PeerDescriptor &peer);

public:
    int addPeer(const std::string &descriptor);

    int removePeer(const std::string &descriptor);

    void setDnsTrackerPeriod(std::chrono::milliseconds period);

    std::chrono::milliseconds dnsTrackerPeriod() const;

    uint64_t dnsTrackerPolls() const { return dnsTracker_ != nullptr ? dnsTracker_->pollCount() : 0; }

    std::vector<netio::Locator> announcementDestinations() const;

    int addNumericPeer(const std::string &descriptor);

    int removeNumericPeer(const std::string &descriptor);

    bool ignoreParticipant(const GuidPrefix &prefix);

    bool assertRemoteEndpoint(const disc::EndpointData &data);
    bool removeRemoteEndpoint(const Guid &guid, bool withdrawn);
    bool assertRemoteParticipant(const disc::ParticipantData &data);

    bool removeRemoteParticipant(const GuidPrefix &prefix);

    /* Whether `prefix` is of an ignored participant: a flag read on every submessage while
     * none is, the table searched under its lock otherwise. */
    bool ignoredSource(const GuidPrefix &prefix) const
    {
        return anyIgnored_.load(std::memory_order_acquire) && ignoredListed(prefix);
    }
    bool ignoredListed(const GuidPrefix &prefix) const;

    void heardFromIgnored(const GuidPrefix &prefix, const DataSubmessage &m);

    bool ignoredParticipantAlive(const GuidPrefix &prefix) const;

    bool unignoreParticipant(const GuidPrefix &prefix);

    bool ignoreEndpoint(const Guid &guid) { return sedp_ != nullptr && sedp_->ignoreRemote(guid); }
    bool unignoreEndpoint(const Guid &guid) { return sedp_ != nullptr && sedp_->unignoreRemote(guid); }
    bool ignoreTopic(const std::string &name) { return sedp_ != nullptr && sedp_->ignoreTopic(name); }

private:
    bool amongPeers(const std::vector<netio::Locator> &locators) const;

    std::vector<netio::Locator> peerLocators(const PeerDescriptor &peer) const;

    void localParticipantChanged();

    void buildAnnouncement();

    disc::ParticipantData announcedData() const;

    void sendTo(const std::vector<netio::Locator> &destinations, const MessageBuilder &b);

    /* The small messages a thread sends while it works through a burst (received datagrams,
     * due events), held per destination and sent gathered when the burst ends
     * (rtps_send_burst.cpp). */
    struct Burst {
        struct Held {
            netio::Transport *transport = nullptr;  // nullptr: a free slot
            netio::Locator locator;
            int32_t priority = 0;
            std::size_t limit = 0;  // the most the gathered datagram may hold
            std::vector<uint8_t> bytes;
            bool hasDestination = false;  // the destination prefix in force at the end of bytes
            uint8_t destination[12] = {};
        };
        const Impl *owner = nullptr;
        int depth = 0;
        std::size_t used = 0;
        std::vector<Held> held;
    };
    static thread_local Burst burst_;
    /* A burst of this participant on the calling thread, for as long as the scope lasts (nested
     * scopes of one participant make one burst). */
    class BurstScope {
    public:
        explicit BurstScope(Impl *owner);
        ~BurstScope();
        BurstScope(const BurstScope &) = delete;
        BurstScope &operator=(const BurstScope &) = delete;

    private:
        Impl *owner_;
        bool outer_ = false;
        Burst saved_;
    };
    /* The event thread's burst, while it runs due events. */
    std::optional<BurstScope> eventBurst_;
    bool gathering() const;
    void release(Burst::Held &held);
    void flushBurst();
    void dispatch(netio::Transport &transport, const netio::Locator &locator, const uint8_t *data, std::size_t size,
                  int32_t priority);

    void enrollForLocalDelivery();

    void captureSent(const netio::Locator &destination, const netio::ConstBuffer &buffer);
    /* Whether this participant's capture records now (no call when it has none). */
    bool capturing() const { return config_.capture != nullptr && netio::captureActive(config_.capture); }

    void sendDispose();

    bool speaksFrom(const GuidPrefix &prefix, const Remote &remote, const netio::Locator &source) const;

    /* How long a goodbye outranks the departed participant's older announcements. */
    static constexpr auto kDepartureMemory = std::chrono::seconds(10);

    void rememberDeparture(const GuidPrefix &prefix, SequenceNumber goodbye);

    bool sentBeforeItsGoodbye(const GuidPrefix &prefix, SequenceNumber sn);

    void handleSpdp(const ReceiveContext &ctx, const DataSubmessage &m, bool viaMulticast, const netio::Locator &source);

    /* A fragment of a participant announcement: to the announcement reader that rebuilds them
     * (Config::participantFragments), its sender matched with it first. */
    void handleSpdpFragment(const ReceiveContext &ctx, const DataFragSubmessage &m, bool viaMulticast,
                            const netio::Locator &source);

    /* A rebuilt participant announcement, taken as one that came whole. */
    void onRebuiltAnnouncement(const Sample &sample);

    bool startAnnouncementReader();

    void announceToNewParticipantAgain(const GuidPrefix &prefix, const std::vector<netio::Locator> &answerTo,
                                       int32_t left);

    bool startParticipantMessages();

    bool createParticipantMessages(EntityId writerId, EntityId readerId, bool protect,
                                   std::shared_ptr<WriterEndpoint> *writer, std::shared_ptr<ReaderEndpoint> *reader);

    bool startSecureMessages();

    bool startSecureParticipantMessages();

    void matchStatelessMessages(const disc::ParticipantData &data, const std::vector<netio::Locator> &to);

    void matchVolatileMessages(const disc::ParticipantData &data);

public:
    bool sendSecureMessage(SecureChannel channel, const GuidPrefix &destination, const uint8_t *payload,
                           std::size_t size);

    bool setAuthenticated(const GuidPrefix &prefix);

    uint32_t builtinEndpoints() const { return builtinEndpoints_.load(std::memory_order_relaxed); }

    bool isAuthenticated(const GuidPrefix &prefix) const;

private:

    void matchParticipantMessages(const disc::ParticipantData &data);

    void matchSecureParticipantMessages(const disc::ParticipantData &data);

    static void matchMessagePair(const disc::ParticipantData &data, WriterEndpoint &writer, ReaderEndpoint &reader,
                                 uint32_t readerFlag, EntityId readerId, uint32_t writerFlag, EntityId writerId);

    void unmatchParticipantMessages(const GuidPrefix &p);

    void sendParticipantMessage(const ParticipantMessageKind &kind);

    Clock::time_point assertAutomaticLiveliness();

    void onParticipantMessage(const Sample &sample);

    class ParticipantMessages : public ReaderListener {
    public:
        explicit ParticipantMessages(Impl &impl) : impl_(impl) {}
        void onSample(const Sample &sample) override { impl_.onParticipantMessage(sample); }

    private:
        Impl &impl_;
    };

    class RebuiltAnnouncements : public ReaderListener {
    public:
        explicit RebuiltAnnouncements(Impl &impl) : impl_(impl) {}
        void onSample(const Sample &sample) override { impl_.onRebuiltAnnouncement(sample); }

    private:
        Impl &impl_;
    };

    /* Messages of a builtin secure channel go to the security layer. */
    class SecureMessages : public ReaderListener {
    public:
        SecureMessages(Impl &impl, SecureChannel channel) : impl_(impl), channel_(channel) {}
        void onSample(const Sample &sample) override
        {
            if (impl_.config_.security != nullptr && !sample.payload.empty() && sample.kind == ChangeKind::Alive) {
                impl_.config_.security->onMessage(channel_, sample.writer.prefix, sample.payload.data(),
                                                  sample.payload.size());
            }
        }

    private:
        Impl &impl_;
        SecureChannel channel_;
    };

    void publishReaders();

    void checkLeases();

    /* A match listener that hands every event on to the endpoint's own listener (when it has
     * one); the listeners below add their own steps to some events. */
    class ForwardingMatchListener : public MatchListener {
    public:
        explicit ForwardingMatchListener(MatchListener *inner) : inner_(inner) {}
        void onMatched(const Guid &remote) override
        {
            if (inner_ != nullptr) {
                inner_->onMatched(remote);
            }
        }
        void onUnmatched(const Guid &remote) override
        {
            if (inner_ != nullptr) {
                inner_->onUnmatched(remote);
            }
        }
        void onMatchedChanged(const Guid &remote) override
        {
            if (inner_ != nullptr) {
                inner_->onMatchedChanged(remote);
            }
        }
        void onIncompatibleQos(const Guid &remote, uint32_t policies) override
        {
            if (inner_ != nullptr) {
                inner_->onIncompatibleQos(remote, policies);
            }
        }
        void onLivelinessLost() override
        {
            if (inner_ != nullptr) {
                inner_->onLivelinessLost();
            }
        }
        void onReaderActivityChanged(const Guid &remote, bool active) override
        {
            if (inner_ != nullptr) {
                inner_->onReaderActivityChanged(remote, active);
            }
        }
        void onApplicationAcknowledgment(const Guid &remote, SequenceNumber sn) override
        {
            if (inner_ != nullptr) {
                inner_->onApplicationAcknowledgment(remote, sn);
            }
        }
        void onApplicationAcknowledgment(const Guid &remote, SequenceNumber sn, const uint8_t *response,
                                         std::size_t responseLength) override
        {
            if (inner_ != nullptr) {
                inner_->onApplicationAcknowledgment(remote, sn, response, responseLength);
            }
        }

    private:
        MatchListener *const inner_;
    };

    /* A secure participant's local user endpoints tell its security layer of their matches
     * before their own match listener hears of them. */
    class SecuredMatchListener final : public ForwardingMatchListener {
    public:
        SecuredMatchListener(SecurityHooks &hooks, const Guid &local, bool writer, MatchListener *inner)
            : ForwardingMatchListener(inner), hooks_(hooks), local_(local), writer_(writer)
        {
        }
        void onMatched(const Guid &remote) override
        {
            hooks_.onEndpointMatched(local_, writer_, remote, true);
            ForwardingMatchListener::onMatched(remote);
        }
        void onUnmatched(const Guid &remote) override
        {
            hooks_.onEndpointMatched(local_, writer_, remote, false);
            ForwardingMatchListener::onUnmatched(remote);
        }

    private:
        SecurityHooks &hooks_;
        const Guid local_;
        const bool writer_;
    };
    /* A reader of this participant subscribes to the channels of the multi-channel writers it
     * matches (those of our vendor that announce them): to those whose expression is its own
     * content filter's, or to all (disc::subscribedChannelLocators). It joins their multicast
     * locators and announces them beside its own, so that the writer sends it the changes of
     * those channels there (and no others), and lets go of them as the writer goes. A reader whose
     * own multicast locators name a channel's has picked its channels and subscribes to no more. */
    class ChannelMatchListener final : public ForwardingMatchListener {
    public:
        ChannelMatchListener(Impl &impl, const Guid &local, MatchListener *inner)
            : ForwardingMatchListener(inner), impl_(impl), local_(local)
        {
        }
        /* The reader knows of the match before it is announced on the writer's channels. */
        void onMatched(const Guid &remote) override
        {
            ForwardingMatchListener::onMatched(remote);
            impl_.subscribeChannels(local_, remote);
        }
        void onUnmatched(const Guid &remote) override
        {
            ForwardingMatchListener::onUnmatched(remote);
            impl_.unsubscribeChannels(local_, remote);
        }
        /* A writer announced again: its channels are taken if the reader is on none of them yet. */
        void onMatchedChanged(const Guid &remote) override
        {
            ForwardingMatchListener::onMatchedChanged(remote);
            impl_.subscribeChannels(local_, remote);
        }

    private:
        Impl &impl_;
        const Guid local_;
    };
    /* What a reader subscribed to: its own multicast locators and content filter, and per
     * matched multi-channel writer the channel locators joined for it. */
    struct ReaderChannels {
        std::vector<netio::Locator> ownMulticast;
        disc::ContentFilterProperty filter;
        std::map<Guid, std::vector<netio::Locator>> byWriter;

        std::vector<netio::Locator> joined() const
        {
            std::vector<netio::Locator> all;
            for (const auto &[writer, locators] : byWriter) {
                for (const auto &l : locators) {
                    if (std::find(all.begin(), all.end(), l) == all.end()) {
                        all.push_back(l);
                    }
                }
            }
            return all;
        }
    };
    MatchListener *channelMatchListener(const disc::EndpointData &data, MatchListener *inner);
    void forgetChannelMatchListener(const EntityId &id);
    void announceReaderChannels(const Guid &reader);
    void addReaderPortKeys(const EntityId &id, const std::vector<netio::Locator> &keys);
    void subscribeChannels(const Guid &reader, const Guid &writer);
    void unsubscribeChannels(const Guid &reader, const Guid &writer);
    std::mutex channelMutex_;  // a leaf, but for discovery's lock around it
    std::map<EntityId, std::unique_ptr<ChannelMatchListener>> channelListeners_;
    std::map<EntityId, ReaderChannels> readerChannels_;

    MatchListener *securedMatchListener(const Guid &local, bool writer, MatchListener *inner);
    void forgetSecuredMatchListener(const EntityId &id);
    std::mutex securedListenersMutex_;
    std::map<EntityId, std::unique_ptr<SecuredMatchListener>> securedListeners_;

    std::vector<netio::Locator> announcementDestinations_;
    std::vector<uint8_t> announcement_;
    std::unique_ptr<disc::EndpointDiscovery> sedp_;
    std::atomic<bool> ready_{false};
    std::unique_ptr<netio::InterfaceMonitor> interfaceMonitor_;
    std::unique_ptr<DnsTracker> dnsTracker_;
    std::unique_ptr<EventThread> event_;
    uint64_t announceEvent_ = 0;
    uint64_t defaultDomainEvent_ = 0;
    std::atomic<int32_t> initialAnnouncementsLeft_{0};  // written on the event thread
    uint64_t announcementRandom_ = 0;       // event thread
    uint64_t leaseEvent_ = 0;
    uint64_t livelinessEvent_ = 0;
    ParticipantMessages messageListener_{*this};
    std::shared_ptr<WriterEndpoint> messageWriter_;
    std::shared_ptr<ReaderEndpoint> messageReader_;
    /* The reader that rebuilds fragmented participant announcements (none unless
     * Config::participantFragments), and the remote participants matched with it, the one heard
     * from longest ago first, with where their latest fragment came from. */
    struct FragmentedAnnouncer {
        GuidPrefix prefix{};
        ProtocolVersion version{};
        VendorId vendor{};
        netio::Locator source;
        bool viaMulticast = false;
    };
    RebuiltAnnouncements announcementListener_{*this};
    std::shared_ptr<ReaderEndpoint> announcementReader_;
    std::mutex announcersMutex_;
    std::deque<FragmentedAnnouncer> announcers_;
    SecureMessages statelessListener_{*this, SecureChannel::Stateless};
    SecureMessages volatileListener_{*this, SecureChannel::VolatileSecure};
    std::shared_ptr<WriterEndpoint> statelessWriter_;
    std::shared_ptr<ReaderEndpoint> statelessReader_;
    std::shared_ptr<WriterEndpoint> volatileWriter_;
    std::shared_ptr<ReaderEndpoint> volatileReader_;
    /* The secure participant-message channel (a secure participant's). */
    std::shared_ptr<WriterEndpoint> secureMessageWriter_;
    std::shared_ptr<ReaderEndpoint> secureMessageReader_;
    uint64_t securityEvent_ = 0;
    std::atomic<uint32_t> builtinEndpoints_{0};
    /* Liveliness of the local writers that need more than the announcements. */
    struct WriterLiveliness {
        disc::LivelinessKind kind;
        VOXNtpTime lease;
        int32_t assertionsPerLease;
    };
    std::map<EntityId, WriterLiveliness> writerLiveliness_;
    mutable std::mutex mutex_;
    std::condition_variable remoteMatched_;  // a remote's `matching` was cleared (under mutex_)
    std::map<GuidPrefix, Remote> remotes_;
    /* The endpoint announcements held for each remote participant until our builtin readers
     * are matched with it (holdAnnouncement), and their octets together. */
    struct HeldAnnouncement {
        ReceiveContext ctx;
        DataSubmessage m;
        netio::Locator source{};
        std::vector<uint8_t> inlineQos;
        std::vector<uint8_t> payload;
        std::size_t cookieOffset = 0;
    };
    struct HeldAnnouncements {
        std::vector<HeldAnnouncement> held;
        std::size_t bytes = 0;
        /* A thread hands them to the readers: later ones join the queue, to keep their order. */
        bool releasing = false;
    };
    std::map<GuidPrefix, HeldAnnouncements> heldAnnouncements_;
    std::size_t heldAnnouncementBytes_ = 0;
    /* The remote participants that are strangers (see kMaxStrangers), by arrival. */
    std::map<uint64_t, GuidPrefix> strangers_;
    /* The same by (source address, arrival); the stranger places of each address, and the same
     * ordered by places. */
    std::set<std::pair<netio::Locator, uint64_t>> strangersByAddress_;
    std::map<netio::Locator, std::size_t> strangersAt_;
    std::set<std::pair<std::size_t, netio::Locator>> strangersByPlaces_;
    uint64_t arrivals_ = 0;
    bool tableFullLogged_ = false;
    bool strangersPushedOutLogged_ = false;
    bool limitReachedLogged_ = false;
    /* Participants that said goodbye lately, with the sequence number of the goodbye: an
     * announcement they sent before it can still arrive after it on another path (another
     * transport or socket) and must not bring them back. */
    struct Departed {
        SequenceNumber goodbye = 0;
        Clock::time_point at;
    };
    std::map<GuidPrefix, Departed> departed_;
    std::map<EntityId, std::shared_ptr<WriterEndpoint>> writers_;
    std::map<EntityId, std::shared_ptr<ReaderEndpoint>> readers_;
    uint32_t entityKey_ = 0;
    /* Receive counters, updated by every receive thread. */
    struct Counters {
        std::atomic<uint64_t> messages{0};
        std::atomic<uint64_t> badHeaders{0};
        std::atomic<uint64_t> submessages{0};
        std::atomic<uint64_t> invalidSubmessages{0};
        std::atomic<uint64_t> unknownSubmessages{0};
        std::atomic<uint64_t> wrongChecksums{0};
        std::atomic<uint64_t> corrupted{0};          // bad headers and invalid submessages
        std::atomic<uint64_t> corruptedReported{0};  // `corrupted` when a read last cleared the change
        std::atomic<int64_t> lastCorruptedNs{0};     // system clock, 0: none yet
        /* Messages and submessages dropped for coming in the clear where protection is asked. */
        std::atomic<uint64_t> unprotected{0};
        /* Protected ones dropped unopened (their source address spent its OpeningBudget). */
        std::atomic<uint64_t> unopened{0};
        /* Changes handed over by writers of this process (receiveChange), indexed by the
         * submessages their message would have had, less two (its INFO_TS and DATA, with or
         * without an INFO_DST and a HEARTBEAT): one locked add per change, where counting the
         * message and its submessages apart would take two; statistics() adds them to
         * `messages` and `submessages`. */
        std::atomic<uint64_t> handed[3] = {};
    } counters_;
    OpeningBudget openingBudget_;
    /* The local writers and readers that protect their submessages (a leaf lock: nothing is
     * called while it is held). */
    mutable std::mutex protectionMutex_;
    std::set<EntityId> protectedWriters_;
    std::set<EntityId> protectedReaders_;
    std::atomic<bool> submessageProtected_{false};
    /* The readers as one immutable list, replaced when a reader comes or goes, so that the
     * receive path finds them without the table lock. A dispatch finds the current list through
     * readerListNow_ and announces it in one of its thread's list slots (see
     * Dispatcher::takeReaderList): no lock and no reference count per datagram or handed
     * change. A replaced list is kept among the retired ones until no slot names it. */
    std::mutex readerListMutex_;  // held to replace the list, to copy it, and for the retired lists
    /* Frees the retired lists that no thread's dispatch uses (readerListMutex_ held); those
     * freed go to `freed`, to be let go of outside the lock. */
    void reclaimReaderListsLocked(std::vector<std::shared_ptr<const ReaderList>> *freed);
    /* The same, taking the lock: a dispatch calls it when retired lists wait. */
    void reclaimReaderLists();
    /* Lets go of every retired list, once no dispatch can use one (the participant's end). */
    void dropRetiredReaderLists();
    /* Remote participants the application ignores; the flag spares the receive path the lock
     * while there are none. */
    mutable std::mutex ignoredMutex_;  // a leaf: nothing is locked while it is held
    /* The participants the application ignores: when one was last heard from (its dropped
     * announcements), the lease it had, and whether it said it leaves. */
    struct IgnoredRemote {
        Clock::time_point heard;
        Clock::duration lease = toClock(VOXNtpTime{100, 0});
        bool gone = false;
    };
    std::map<GuidPrefix, IgnoredRemote> ignoredPrefixes_;
    std::atomic<bool> anyIgnored_{false};
    std::shared_ptr<const ReaderList> readerList_ = std::make_shared<const ReaderList>();
    /* readerList_'s list, for a dispatch to take without the lock (stored under
     * readerListMutex_). */
    std::atomic<const ReaderList *> readerListNow_{readerList_.get()};
    /* Replaced lists a dispatch may still use (readerListMutex_), and whether there are any
     * (read by every dispatch, so that the next one frees them once they are unused). */
    std::vector<std::shared_ptr<const ReaderList>> retiredReaderLists_;
    std::atomic<bool> readerListsRetired_{false};
};

}  // namespace vox::rtps
