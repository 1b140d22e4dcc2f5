#include "rtps/discovery/disc_sedp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "rtps/discovery/disc_typelookup.h"
#include "rtps/rtps_held_match_calls.h"
#include "rtps/rtps_security.h"
#include "log/log_rtps.h"

namespace vox::disc {

using rtps::Guid;
using rtps::GuidPrefix;

namespace {

/* A peer cannot make a participant keep more remote endpoints than this. When the table is full,
 * a participant that holds fewer places than another takes one of that other's (the one that
 * holds the most), so that endpoints announced in a flood, matched or not, do not lock out those
 * of participants announced after them; among participants holding alike, the remote endpoint
 * announced first among those never matched with a local one makes room. */
constexpr std::size_t kMaxRemoteEndpoints = 16384;
/* No remote participant holds more places than this: one that announces more endpoints makes
 * room among its own (the earliest never matched), or is refused. */
constexpr std::size_t kMaxEndpointsPerParticipant = kMaxRemoteEndpoints / 4;

/* Whether two announcements of an endpoint say the same (the types fetched or held here aside). */
bool announcedEqual(const EndpointData &a, const EndpointData &b)
{
    EndpointData left = a;
    EndpointData right = b;
    left.localType = right.localType = nullptr;
    left.fetchedType = right.fetchedType = nullptr;
    return left == right;
}

/* A peer cannot make a participant keep more remote topics than this; announcements of further
 * topics are dropped until one goes. */
constexpr std::size_t kMaxRemoteTopics = 4096;

/* The key hash of a builtin-topic sample is its entity's GUID. */
rtps::KeyHash keyOf(const Guid &guid) { return rtps::toOctets(guid); }
Guid guidOf(const rtps::KeyHash &key) { return rtps::guidFromOctets(key.data()); }


}  // namespace

class EndpointDiscovery::Impl {
public:
    Impl(SedpHost &host, std::chrono::milliseconds typeLookupTimeout, bool exchange, bool topics)
        : host_(host), exchange_(exchange), topics_(exchange && topics), publications_(*this, true),
          subscriptions_(*this, false), securePublications_(*this, true, true),
          secureSubscriptions_(*this, false, true), topicListener_(*this),
          lookup_(std::make_unique<TypeLookup>(host, typeLookupTimeout,
                                               [this](const TypeIdentifierBytes &complete) { typesFetched(complete); }))
    {
    }

    bool start()
    {
        rtps::WriterConfig wc;
        wc.qos.reliability = disc::ReliabilityKind::Reliable;
        wc.qos.durability = disc::DurabilityKind::TransientLocal;
        wc.qos.historyDepth = 1;
        wc.heartbeatPeriod = std::chrono::milliseconds(100);
        wc.entityId = rtps::kEntityIdSedpPublicationsWriter;
        pubWriter_ = host_.createBuiltinWriter(wc);
        wc.entityId = rtps::kEntityIdSedpSubscriptionsWriter;
        subWriter_ = host_.createBuiltinWriter(wc);
        rtps::ReaderConfig rc;
        rc.qos.reliability = disc::ReliabilityKind::Reliable;
        /* Wants every endpoint a remote participant has: tells a remote writer so as soon as
         * it is matched (see ReaderEndpoint::matchWriter). */
        rc.qos.durability = disc::DurabilityKind::TransientLocal;
        /* Endpoint records are small: far lower bounds than a user reader's, so that fragments
         * from a remote participant cannot make discovery hold much. */
        rc.maxReassemblies = 16;
        rc.maxSampleSize = 4u << 20;
        rc.maxReassemblyBytes = 1u << 20;
        rc.entityId = rtps::kEntityIdSedpPublicationsReader;
        pubReader_ = host_.createBuiltinReader(rc, &publications_);
        rc.entityId = rtps::kEntityIdSedpSubscriptionsReader;
        subReader_ = host_.createBuiltinReader(rc, &subscriptions_);
        if (topics_) {
            wc.entityId = rtps::kEntityIdSedpTopicsWriter;
            topicWriter_ = host_.createBuiltinWriter(wc);
            rc.entityId = rtps::kEntityIdSedpTopicsReader;
            topicReader_ = host_.createBuiltinReader(rc, &topicListener_);
            if (!topicWriter_ || !topicReader_) {
                return false;
            }
        }
        if (exchange_ && !startSecure(wc, rc)) {
            return false;
        }
        return pubWriter_ && subWriter_ && pubReader_ && subReader_ && lookup_->start();
    }

    /* The secure publication and subscription endpoints of a secure participant, configured as
     * the plain ones. */
    bool startSecure(rtps::WriterConfig wc, rtps::ReaderConfig rc)
    {
        const SedpHost::SecureEndpoints secure = host_.secureEndpoints();
        if (!secure.made) {
            return true;
        }
        wc.submessageProtection = secure.protectSubmessages;
        rc.submessageProtection = secure.protectSubmessages;
        wc.entityId = rtps::kEntityIdSedpPublicationsSecureWriter;
        securePubWriter_ = host_.createBuiltinWriter(wc);
        wc.entityId = rtps::kEntityIdSedpSubscriptionsSecureWriter;
        secureSubWriter_ = host_.createBuiltinWriter(wc);
        rc.entityId = rtps::kEntityIdSedpPublicationsSecureReader;
        securePubReader_ = host_.createBuiltinReader(rc, &securePublications_);
        rc.entityId = rtps::kEntityIdSedpSubscriptionsSecureReader;
        secureSubReader_ = host_.createBuiltinReader(rc, &secureSubscriptions_);
        return securePubWriter_ && secureSubWriter_ && securePubReader_ && secureSubReader_;
    }

    uint32_t builtinEndpoints() const
    {
        return kBuiltinPublicationsAnnouncer | kBuiltinPublicationsDetector | kBuiltinSubscriptionsAnnouncer |
               kBuiltinSubscriptionsDetector | TypeLookup::builtinEndpoints() |
               (topics_ ? kBuiltinTopicsAnnouncer | kBuiltinTopicsDetector : 0u) |
               (securePubWriter_ != nullptr ? rtps::kBuiltinPublicationsSecureAnnouncer |
                                                      rtps::kBuiltinPublicationsSecureDetector |
                                                      rtps::kBuiltinSubscriptionsSecureAnnouncer |
                                                      rtps::kBuiltinSubscriptionsSecureDetector
                                              : 0u);
    }

    bool addLocalTopic(const TopicData &data)
    {
        if (!topics_) {
            return false;
        }
        /* There is no secure topic endpoint: a topic whose discovery is protected is not
         * announced at all (its writers and readers say what it is, on the secure endpoints). */
        if (host_.discoveryProtected(data.topicName, true)) {
            return true;
        }
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            localTopics_[data.guid] = data;
        } catch (const std::bad_alloc &) {
            return false;
        }
        announceTopic(data.guid, &data);
        return true;
    }

    bool removeLocalTopic(const Guid &guid)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (localTopics_.erase(guid) == 0) {
                return false;
            }
        }
        announceTopic(guid, nullptr);
        return true;
    }

    std::vector<TopicData> remoteTopics() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<TopicData> result;
        result.reserve(remoteTopics_.size());
        for (const auto &[key, data] : remoteTopics_) {
            result.push_back(data);
        }
        return result;
    }

    uint64_t malformedAnnouncements() const { return malformed_.load(std::memory_order_relaxed); }
    uint64_t refusedTypeLookupRequests() const { return lookup_ != nullptr ? lookup_->refusedRequests() : 0; }

    void addLocal(bool isWriter, const std::shared_ptr<rtps::Writer> &writer,
                  const std::shared_ptr<rtps::Reader> &reader, const EndpointData &data,
                  rtps::MatchListener *listener)
    {
        Local local;
        local.writer = writer;
        local.reader = reader;
        local.data = data;
        local.listener = listener;
        local.secure = host_.discoveryProtected(data.topicName, isWriter);
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            locals_[data.guid] = local;
            for (const auto &[guid, remote] : remotes_) {
                if (remote.isWriter() != isWriter) {
                    pair(locals_[data.guid], remote, &actions);
                }
            }
            /* Writers and readers of this participant communicate with each other too. */
            for (const auto &[guid, other] : locals_) {
                if (guid != data.guid && (other.writer != nullptr) != isWriter) {
                    pairLocals(locals_[data.guid], other, &actions);
                }
            }
        }
        announce(data, rtps::ChangeKind::Alive, local.secure);
        run(actions);
        /* A channel endpoint meets its counterparts at the peers that run the channel. */
        if (implicitChannel(data)) {
            std::vector<GuidPrefix> peers;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                peers.assign(channelPeers_.begin(), channelPeers_.end());
            }
            for (const GuidPrefix &peer : peers) {
                (void) assertRemoteFrom(counterpart(data, peer), false);
            }
        }
    }

    bool removeLocal(const Guid &guid)
    {
        EndpointData data;
        bool secure = false;
        std::vector<Action> actions;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto it = locals_.find(guid);
            if (it == locals_.end()) {
                return false;
            }
            data = it->second.data;
            secure = it->second.secure;
            locals_.erase(it);
            limited_.erase(guid);
            for (auto p = pairs_.lower_bound(std::make_pair(guid, Guid{})); p != pairs_.end() && p->first == guid;) {
                pairsByRemote_.erase(std::make_pair(p->second, p->first));
                p = pairs_.erase(p);
            }
            /* The local endpoints matched with the one going (it is their peer): they unmatch it. */
            std::vector<Guid> lost;
            for (auto p = pairsByRemote_.lower_bound(std::make_pair(guid, Guid{}));
                 p != pairsByRemote_.end() && p->first == guid;) {
                auto other = locals_.find(p->second);
                if (other != locals_.end()) {
                    unmatchAction(other->second, guid, &actions);
                    lost.push_back(p->second);
                }
                pairs_.erase(std::make_pair(p->second, guid));
                p = pairsByRemote_.erase(p);
            }
            for (const Guid &other : lost) {
                unpaired(other, guid, &actions);
            }
            offerPairPlaces(guid, &actions);
            /* Match-listener calls for it that other threads have started end before this
             * returns (none starts any more: the local is gone). */
            const auto self = std::this_thread::get_id();
            listenerIdle_.wait(lock, [&] {
                return std::none_of(listenerCalls_.begin(), listenerCalls_.end(),
                                    [&](const auto &call) { return call.first == guid && call.second != self; });
            });
        }
        announce(data, rtps::ChangeKind::DisposedUnregistered, secure);
        run(actions);
        return true;
    }

    bool changeLocal(const Guid &guid, const std::function<void(EndpointData &)> &change)
    {
        EndpointData data;
        bool secure = false;
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = locals_.find(guid);
            if (found == locals_.end()) {
                return false;
            }
            Local &local = found->second;
            EndpointData edited = local.data;
            change(edited);
            const EndpointData &before = local.data;
            edited.guid = before.guid;
            edited.participantGuid = before.participantGuid;
            edited.topicName = before.topicName;
            edited.typeName = before.typeName;
            edited.localType = before.localType;
            edited.hasTypeInformation = before.hasTypeInformation;
            edited.typeInformation = before.typeInformation;
            edited.unicast = before.unicast;
            edited.multicast = before.multicast;
            if (announcedEqual(edited, before)) {
                return true;
            }
            local.data = std::move(edited);
            const bool isWriter = local.writer != nullptr;
            for (const auto &[remoteGuid, remote] : remotes_) {
                if (remote.isWriter() != isWriter) {
                    pair(local, remote, &actions);
                }
            }
            for (const auto &[otherGuid, other] : locals_) {
                if (otherGuid != guid && (other.writer != nullptr) != isWriter) {
                    pairLocals(local, other, &actions);
                }
            }
            data = local.data;
            secure = local.secure;
        }
        announce(data, rtps::ChangeKind::Alive, secure);
        run(actions);
        host_.localEndpointChanged(data);
        return true;
    }

    void participantDiscovered(const ParticipantData &participant)
    {
        std::vector<EndpointData> channel;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            participants_[participant.guid.prefix] = participant;
            if (exchange_ && host_.implicitChannels() &&
                (participant.ownChannels & kOwnChannelServiceRequest) != 0 &&
                channelPeers_.insert(participant.guid.prefix).second) {
                for (const auto &[guid, local] : locals_) {
                    if (implicitChannelEndpoint(guid.entityId)) {
                        channel.push_back(counterpart(local.data, participant.guid.prefix));
                    }
                }
            }
        }
        if (!exchange_) {
            lookup_->participantDiscovered(participant);
            return;
        }
        matchBuiltins(participant);
        lookup_->participantDiscovered(participant);
        for (EndpointData &remote : channel) {
            (void) assertRemoteFrom(std::move(remote), false);
        }
    }

    /* Our vendor's builtin channel endpoints that participants announce with themselves
     * (SedpHost::implicitChannels). */
    static bool implicitChannelEndpoint(const rtps::EntityId &id)
    {
        return id == rtps::kEntityIdServiceRequestWriter || id == rtps::kEntityIdServiceRequestReader;
    }
    bool implicitChannel(const EndpointData &data) const
    {
        return implicitChannelEndpoint(data.guid.entityId) && host_.implicitChannels();
    }
    /* The counterpart that a peer running the channel holds of a local channel endpoint: the
     * other kind, with the same topic, type and policies (the peer runs the same channel), at the
     * peer's default locators. */
    static EndpointData counterpart(const EndpointData &local, const GuidPrefix &peer)
    {
        EndpointData remote = local;
        remote.guid = Guid{peer, local.isWriter() ? rtps::kEntityIdServiceRequestReader
                                                  : rtps::kEntityIdServiceRequestWriter};
        remote.participantGuid = Guid{peer, rtps::kEntityIdParticipant};
        remote.unicast.clear();
        remote.multicast.clear();
        remote.localType = nullptr;
        remote.hasTypeInformation = false;
        remote.typeInformation = TypeInformation{};
        return remote;
    }

    void participantLocatorsChanged(const ParticipantData &participant)
    {
        const GuidPrefix &p = participant.guid.prefix;
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto known = participants_.find(p);
            if (known == participants_.end()) {
                return;
            }
            known->second = participant;
            for (const auto &[guid, remote] : remotes_) {
                if (guid.prefix != p || !remote.unicast.empty() || waiting_.count(guid) != 0) {
                    continue;
                }
                for (auto &[localGuid, local] : locals_) {
                    if ((local.writer != nullptr) != remote.isWriter()) {
                        pair(local, remote, &actions);
                    }
                }
            }
        }
        /* Already matched: the builtin endpoints keep their state and take the new locators. */
        if (!exchange_) {
            run(actions);
            return;
        }
        matchBuiltins(participant);
        bool authenticated = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            authenticated = authenticated_.count(p) != 0;
        }
        if (authenticated) {
            matchSecureBuiltins(participant);
        }
        run(actions);
    }

    void participantAuthenticated(const ParticipantData &participant)
    {
        if (!exchange_ || securePubWriter_ == nullptr) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (participants_.count(participant.guid.prefix) == 0) {
                return;  // lost meanwhile
            }
            authenticated_.insert(participant.guid.prefix);
        }
        matchSecureBuiltins(participant);
    }

    /* Matches the secure endpoints with those an authenticated participant announces (again:
     * they take its current locators). */
    void matchSecureBuiltins(const ParticipantData &participant)
    {
        const BuiltinPair pairs[] = {
                {rtps::kBuiltinPublicationsSecureDetector, securePubWriter_.get(), nullptr,
                 rtps::kEntityIdSedpPublicationsSecureReader},
                {rtps::kBuiltinSubscriptionsSecureDetector, secureSubWriter_.get(), nullptr,
                 rtps::kEntityIdSedpSubscriptionsSecureReader},
                {rtps::kBuiltinPublicationsSecureAnnouncer, nullptr, securePubReader_.get(),
                 rtps::kEntityIdSedpPublicationsSecureWriter},
                {rtps::kBuiltinSubscriptionsSecureAnnouncer, nullptr, secureSubReader_.get(),
                 rtps::kEntityIdSedpSubscriptionsSecureWriter},
        };
        matchPairs(participant, pairs);
    }

    /* A builtin writer (or reader) and the remote counterpart its flag announces. */
    struct BuiltinPair {
        uint32_t flag;
        rtps::Writer *writer;
        rtps::Reader *reader;
        rtps::EntityId peer;
    };

    template <std::size_t N>
    static void matchPairs(const ParticipantData &participant, const BuiltinPair (&pairs)[N])
    {
        const auto &locators = participant.metatrafficUnicast;
        const GuidPrefix &p = participant.guid.prefix;
        for (const auto &pair : pairs) {
            if ((participant.builtinEndpoints & pair.flag) == 0) {
                continue;
            }
            if (pair.writer != nullptr) {
                pair.writer->matchReader(Guid{p, pair.peer}, locators, true);
            } else if (pair.reader != nullptr) {
                pair.reader->matchWriter(Guid{p, pair.peer}, locators, true);
            }
        }
    }

    /* Matches the builtin endpoints with those the remote participant announces (again: they
     * take its current locators). */
    void matchBuiltins(const ParticipantData &participant)
    {
        const BuiltinPair pairs[] = {
                {kBuiltinPublicationsDetector, pubWriter_.get(), nullptr, rtps::kEntityIdSedpPublicationsReader},
                {kBuiltinSubscriptionsDetector, subWriter_.get(), nullptr, rtps::kEntityIdSedpSubscriptionsReader},
                {kBuiltinTopicsDetector, topicWriter_.get(), nullptr, rtps::kEntityIdSedpTopicsReader},
                {kBuiltinPublicationsAnnouncer, nullptr, pubReader_.get(), rtps::kEntityIdSedpPublicationsWriter},
                {kBuiltinSubscriptionsAnnouncer, nullptr, subReader_.get(), rtps::kEntityIdSedpSubscriptionsWriter},
                {kBuiltinTopicsAnnouncer, nullptr, topicReader_.get(), rtps::kEntityIdSedpTopicsWriter},
        };
        matchPairs(participant, pairs);
    }

    void updateLocalUnicast(const std::vector<netio::Locator> &previous, const std::vector<netio::Locator> &current,
                            bool announceAll)
    {
        std::vector<EndpointData> again;
        std::vector<bool> movedFlags;  // per entry of `again`: it took the new locators
        std::vector<bool> secureFlags;  // per entry of `again`: announced on the secure endpoints
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<Guid> movedLocals;
            for (auto &[guid, local] : locals_) {
                const bool moved = local.data.unicast == previous && previous != current;
                if (moved) {
                    local.data.unicast = current;
                    movedLocals.push_back(guid);
                }
                if (moved || announceAll) {
                    again.push_back(local.data);
                    movedFlags.push_back(moved);
                    secureFlags.push_back(local.secure);
                }
            }
            /* The local endpoints matched with a moved one send to its new locators. */
            for (const Guid &moved : movedLocals) {
                Local &local = locals_[moved];
                for (const auto &[guid, other] : locals_) {
                    if ((other.writer != nullptr) != (local.writer != nullptr) && pairs_.count({moved, guid}) != 0) {
                        pairLocals(local, other, &actions);
                    }
                }
            }
        }
        for (std::size_t i = 0; i < again.size(); ++i) {
            announce(again[i], rtps::ChangeKind::Alive, secureFlags[i]);
        }
        run(actions);
        for (std::size_t i = 0; i < again.size(); ++i) {
            if (movedFlags[i]) {
                host_.localEndpointChanged(again[i]);
            }
        }
    }

    bool updateLocalEndpointUnicast(const Guid &guid, const std::vector<netio::Locator> &current, bool force)
    {
        EndpointData data;
        bool again = false;
        bool changed = false;
        bool secure = false;
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = locals_.find(guid);
            if (found == locals_.end()) {
                return false;
            }
            Local &local = found->second;
            const bool moved = local.data.unicast != current;
            if (moved) {
                local.data.unicast = current;
                for (const auto &[other, peer] : locals_) {
                    if ((peer.writer != nullptr) != (local.writer != nullptr) && pairs_.count({guid, other}) != 0) {
                        pairLocals(local, peer, &actions);
                    }
                }
            }
            again = moved || force;
            changed = moved;
            data = local.data;
            secure = local.secure;
        }
        if (again) {
            announce(data, rtps::ChangeKind::Alive, secure);
        }
        run(actions);
        if (changed) {
            host_.localEndpointChanged(data);
        }
        return true;
    }

    bool updateLocalEndpointMulticast(const Guid &guid,
                                      const std::function<std::vector<netio::Locator>()> &current)
    {
        EndpointData data;
        bool secure = false;
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = locals_.find(guid);
            if (found == locals_.end()) {
                return false;
            }
            Local &local = found->second;
            auto multicast = current();
            if (local.data.multicast == multicast) {
                return true;
            }
            local.data.multicast = std::move(multicast);
            for (const auto &[other, peer] : locals_) {
                if ((peer.writer != nullptr) != (local.writer != nullptr) && pairs_.count({guid, other}) != 0) {
                    pairLocals(local, peer, &actions);
                }
            }
            data = local.data;
            secure = local.secure;
        }
        announce(data, rtps::ChangeKind::Alive, secure);
        run(actions);
        host_.localEndpointChanged(data);
        return true;
    }

    void participantLost(const GuidPrefix &prefix)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            channelPeers_.erase(prefix);
        }
        pubWriter_->unmatchReader(Guid{prefix, rtps::kEntityIdSedpPublicationsReader});
        subWriter_->unmatchReader(Guid{prefix, rtps::kEntityIdSedpSubscriptionsReader});
        pubReader_->unmatchWriter(Guid{prefix, rtps::kEntityIdSedpPublicationsWriter});
        subReader_->unmatchWriter(Guid{prefix, rtps::kEntityIdSedpSubscriptionsWriter});
        if (topics_) {
            topicWriter_->unmatchReader(Guid{prefix, rtps::kEntityIdSedpTopicsReader});
            topicReader_->unmatchWriter(Guid{prefix, rtps::kEntityIdSedpTopicsWriter});
        }
        if (securePubWriter_ != nullptr) {
            securePubWriter_->unmatchReader(Guid{prefix, rtps::kEntityIdSedpPublicationsSecureReader});
            secureSubWriter_->unmatchReader(Guid{prefix, rtps::kEntityIdSedpSubscriptionsSecureReader});
            securePubReader_->unmatchWriter(Guid{prefix, rtps::kEntityIdSedpPublicationsSecureWriter});
            secureSubReader_->unmatchWriter(Guid{prefix, rtps::kEntityIdSedpSubscriptionsSecureWriter});
        }
        std::vector<Action> actions;
        std::vector<Guid> gone;
        std::vector<TopicData> topicsGone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            participants_.erase(prefix);
            authenticated_.erase(prefix);
            for (auto it = remoteTopics_.lower_bound(std::make_pair(prefix, Guid{}));
                 it != remoteTopics_.end() && it->first.first == prefix;) {
                try {
                    topicsGone.push_back(it->second);
                } catch (const std::bad_alloc &) {
                }
                it = remoteTopics_.erase(it);
            }
            /* The table is ordered by GUID: the participant's endpoints are next to each other. */
            for (auto it = remotes_.lower_bound(Guid{prefix, rtps::EntityId{0}});
                 it != remotes_.end() && it->first.prefix == prefix;) {
                try {
                    gone.push_back(it->first);
                } catch (const std::bad_alloc &) {
                }
                unpairRemote(it->first, &actions);
                waiting_.erase(it->first);
                it = eraseRemote(it);
            }
            (void) forgetHeld([&](const EndpointData &held) { return held.guid.prefix == prefix; });
        }
        run(actions);
        for (const Guid &guid : gone) {
            host_.remoteEndpointLost(guid, false);
        }
        for (const TopicData &topic : topicsGone) {
            host_.remoteTopicLost(topic, false);
        }
        /* After the remotes are gone: ending its fetches runs matching again. */
        lookup_->participantLost(prefix);
        if (!gone.empty()) {
            admitHeld();
        }
    }

    bool ignoreRemote(const Guid &guid)
    {
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ignoredEndpoints_.count(guid) == 0) {
                if (ignoredEndpoints_.size() >= kMaxIgnored) {
                    return false;
                }
                ignoredEndpoints_.insert(guid);
            }
            waiting_.erase(guid);
            if (eraseRemote(guid)) {
                unpairRemote(guid, &actions);
            }
            (void) forgetHeld([&](const EndpointData &held) { return held.guid == guid; });
        }
        run(actions);
        admitHeld();
        return true;
    }

    bool unignoreRemote(const Guid &guid)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ignoredEndpoints_.erase(guid) != 0;
    }

    bool ignoreTopic(const std::string &topicName)
    {
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ignoredTopics_.count(topicName) == 0) {
                if (ignoredTopics_.size() >= kMaxIgnored) {
                    return false;
                }
                ignoredTopics_.insert(topicName);
            }
            for (auto it = remotes_.begin(); it != remotes_.end();) {
                if (it->second.topicName == topicName) {
                    waiting_.erase(it->first);
                    unpairRemote(it->first, &actions);
                    it = eraseRemote(it);
                } else {
                    ++it;
                }
            }
            std::erase_if(remoteTopics_, [&](const auto &entry) { return entry.second.topicName == topicName; });
            (void) forgetHeld([&](const EndpointData &held) { return held.topicName == topicName; });
        }
        run(actions);
        admitHeld();
        return true;
    }

    std::vector<EndpointData> remoteEndpoints() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<EndpointData> result;
        result.reserve(remotes_.size());
        for (const auto &[guid, data] : remotes_) {
            result.push_back(data);
        }
        return result;
    }

    bool remoteEndpoint(const Guid &guid, EndpointData *out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(guid);
        if (it == remotes_.end()) {
            return false;
        }
        *out = it->second;
        return true;
    }

    bool endpointData(const Guid &guid, EndpointData *out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto remote = remotes_.find(guid); remote != remotes_.end()) {
            *out = remote->second;
            return true;
        }
        if (auto local = locals_.find(guid); local != locals_.end()) {
            *out = local->second.data;
            return true;
        }
        return false;
    }

private:
    struct Local {
        std::shared_ptr<rtps::Writer> writer;
        std::shared_ptr<rtps::Reader> reader;
        EndpointData data;
        rtps::MatchListener *listener = nullptr;
        /* Announced on the secure endpoints (its topic's discovery is protected). */
        bool secure = false;
    };
    using Action = std::function<void()>;

    /* Receives the remote publications or subscriptions (on the secure endpoints: `secure`). */
    class Listener : public rtps::ReaderListener {
    public:
        Listener(Impl &impl, bool publications, bool secure = false)
            : impl_(impl), publications_(publications), secure_(secure)
        {
        }
        void onSample(const rtps::Sample &sample) override { impl_.onRemote(sample, publications_, secure_); }

    private:
        Impl &impl_;
        bool publications_;
        bool secure_;
    };

    /* Receives the remote topics. */
    class TopicListener : public rtps::ReaderListener {
    public:
        explicit TopicListener(Impl &impl) : impl_(impl) {}
        void onSample(const rtps::Sample &sample) override { impl_.onTopic(sample); }

    private:
        Impl &impl_;
    };

    /* An announcement that cannot be read: logged, counted and dropped (discovery goes on). */
    void dropMalformed(const char *what)
    {
        malformed_.fetch_add(1, std::memory_order_relaxed);
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC,
                               VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "%s\n", what);
    }

    /* The GUID a withdrawal names: its key hash, else the key in its payload (some
     * implementations send no key hash). False when it names none. */
    static bool withdrawnGuid(const rtps::Sample &sample, Guid *guid)
    {
        if (sample.hasKeyHash) {
            *guid = guidOf(sample.keyHash);
            return true;
        }
        return decodeEndpointKey(sample.payload.data(), sample.payload.size(), guid);
    }

    void onTopic(const rtps::Sample &sample)
    {
        const GuidPrefix owner = sample.writer.prefix;
        if (sample.kind != rtps::ChangeKind::Alive) {
            Guid guid;
            if (!withdrawnGuid(sample, &guid)) {
                /* A withdrawal may repeat the whole announcement instead of naming the key. */
                TopicData named;
                if (!decodeTopicData(sample.payload.data(), sample.payload.size(), nullptr, &named)) {
                    dropMalformed("topic withdrawal");
                    return;
                }
                guid = named.guid;
            }
            TopicData gone;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = remoteTopics_.find(std::make_pair(owner, guid));
                if (it == remoteTopics_.end()) {
                    return;
                }
                gone = std::move(it->second);
                remoteTopics_.erase(it);
            }
            host_.remoteTopicLost(gone, true);
            return;
        }
        TopicData data;
        if (!decodeTopicData(sample.payload.data(), sample.payload.size(), sample.hasKeyHash ? &sample.keyHash : nullptr,
                             &data)) {
            dropMalformed("topic announcement");
            return;
        }
        data.participantGuid = Guid{owner, rtps::kEntityIdParticipant};
        bool first = false;
        bool changed = false;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            auto participant = participants_.find(owner);
            if (participant == participants_.end() || ignoredTopics_.count(data.topicName) != 0) {
                return;
            }
            data.vendorId = participant->second.vendorId;
            const auto key = std::make_pair(owner, data.guid);
            auto known = remoteTopics_.find(key);
            if (known == remoteTopics_.end()) {
                if (remoteTopics_.size() >= kMaxRemoteTopics) {
                    if (!topicTableFullLogged_) {
                        topicTableFullLogged_ = true;
                        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC,
                                               VOX_LOG_IGNORE_TEMPLATE,
                                               "remote topics: the table of %zu is full; new ones are not "
                                               "discovered until one goes (logged once)\n",
                                               remoteTopics_.size());
                    }
                    return;
                }
                first = true;
                remoteTopics_.emplace(key, data);
            } else {
                changed = !(known->second == data);
                known->second = data;
            }
            if (remoteTopics_.size() + 1 < kMaxRemoteTopics) {
                topicTableFullLogged_ = false;
            }
        } catch (const std::bad_alloc &) {
            return;
        }
        if (first) {
            host_.remoteTopicDiscovered(data);
        } else if (changed) {
            host_.remoteTopicChanged(data);
        }
    }

    /* Locators of a remote endpoint: its own, else its participant's default ones. */
    std::vector<netio::Locator> locatorsOf(const EndpointData &remote) const
    {
        if (!remote.unicast.empty()) {
            return host_.reachableLocators(remote.unicast);
        }
        auto it = participants_.find(remote.guid.prefix);
        return it != participants_.end() ? it->second.defaultUnicast : std::vector<netio::Locator>{};
    }

    /* Under the lock: decides whether a local and a remote endpoint communicate and queues what
     * to tell the endpoints and listeners. */
    void pair(const Local &local, const EndpointData &remote, std::vector<Action> *actions)
    {
        const bool localIsWriter = local.writer != nullptr;
        const EndpointData &w = localIsWriter ? local.data : remote;
        const EndpointData &r = localIsWriter ? remote : local.data;
        if (w.topicName != r.topicName) {
            return;
        }
        std::shared_ptr<const LocalType> fetched;
        if (needsFetch(local.data, remote)) {
            auto state = lookup_->state(remote.typeInformation, &fetched);
            if (state == TypeLookup::State::Unknown) {
                bool mustSend = false;
                state = lookup_->fetch(remote.guid.prefix, remote.typeInformation, &mustSend);
                if (mustSend) {
                    actions->push_back([this] { lookup_->send(); });
                }
            }
            if (state == TypeLookup::State::Pending) {
                waiting_.insert(remote.guid);
                return;  // decided when the fetch ends
            }
        }
        uint32_t incompatible = 0;
        bool match = false;
        if (fetched != nullptr) {
            EndpointData typed = remote;
            typed.fetchedType = fetched;
            match = localIsWriter ? endpointsMatch(w, typed, &incompatible) : endpointsMatch(typed, r, &incompatible);
        } else {
            match = endpointsMatch(w, r, &incompatible);
        }
        const auto key = std::make_pair(local.data.guid, remote.guid);
        rtps::MatchListener *listener = local.listener;
        const Guid remoteGuid = remote.guid;
        if (!match) {
            if (pairs_.erase(key) != 0) {
                pairsByRemote_.erase(std::make_pair(remote.guid, local.data.guid));
                unmatchAction(local, remoteGuid, actions);
                unpaired(local.data.guid, remoteGuid, actions);
            }
            if (incompatible != 0 && listener != nullptr) {
                actions->push_back([this, localGuid = local.data.guid, listener, remoteGuid, incompatible] {
                    callListener(localGuid, [&] { listener->onIncompatibleQos(remoteGuid, incompatible); });
                });
            }
            return;
        }
        if (localIsWriter && atMatchLimit(local.data, r, key)) {
            return;
        }
        if (atPairLimit(localIsWriter, key)) {
            return;
        }
        const auto locators = locatorsOf(remote);
        const bool reliable = w.qos.reliability == ReliabilityKind::Reliable &&
                              r.qos.reliability == ReliabilityKind::Reliable;
        const bool isNew = pairs_.insert(key).second;
        pairsByRemote_.emplace(remote.guid, local.data.guid);
        if (isNew) {
            everMatched(remote.guid);
        }
        if (localIsWriter) {
            auto writer = local.writer;
            const bool applicationAcknowledging = reliable && r.qos.acknowledgment != AcknowledgmentKind::Protocol;
            const bool durableReader = r.qos.durability != DurabilityKind::Volatile;
            /* A reader's multicast locators come after its unicast ones: the writer sends there
             * what goes to every reader, and to its unicast locators what answers it alone. */
            auto readerLocators = locators;
            if (!remote.multicast.empty()) {
                const auto multicast = host_.reachableLocators(remote.multicast);
                readerLocators.insert(readerLocators.end(), multicast.begin(), multicast.end());
            }
            writerMatchAction(key, writer, readerLocators, reliable, applicationAcknowledging, durableReader,
                              positiveAcks(w, r), remote.roleName, remote.expectsInlineQos, actions);
        } else {
            auto reader = local.reader;
            const LivelinessKind liveliness = w.qos.liveliness;
            const VOXNtpTime lease = w.qos.livelinessLease;
            readerMatchAction(key, reader, locators, reliable, positiveAcks(w, r), liveliness, lease, actions);
        }
        if (isNew && listener != nullptr) {
            actions->push_back([this, key, listener] { matchedListenerCall(key, listener); });
        } else if (!localIsWriter && listener != nullptr) {
            actions->push_back([this, localGuid = local.data.guid, listener, remoteGuid] {
                callListener(localGuid, [&] { listener->onMatchedChanged(remoteGuid); });
            });
        }
    }

    /* Under the lock: a (local, peer) pair in both indexes; true when it was not there. */
    bool addPair(const std::pair<Guid, Guid> &key)
    {
        pairsByRemote_.emplace(key.second, key.first);
        return pairs_.insert(key).second;
    }

    /* Under the lock: takes a (local, peer) pair out of both indexes; true when it was there. */
    bool erasePair(const std::pair<Guid, Guid> &key)
    {
        pairsByRemote_.erase(std::make_pair(key.second, key.first));
        return pairs_.erase(key) != 0;
    }

    /* Under the lock: decides whether a writer and a reader of this participant communicate
     * and queues what to tell both and their listeners. Each is the other's peer as a remote
     * endpoint would be (the pair is kept both ways); both types are known here, so nothing is
     * fetched. Traffic between them goes through the participant's own locators. */
    void pairLocals(const Local &a, const Local &b, std::vector<Action> *actions)
    {
        const Local &writerSide = a.writer != nullptr ? a : b;
        const Local &readerSide = a.writer != nullptr ? b : a;
        const EndpointData &w = writerSide.data;
        const EndpointData &r = readerSide.data;
        if (writerSide.writer == nullptr || readerSide.reader == nullptr || w.topicName != r.topicName) {
            return;
        }
        uint32_t incompatible = 0;
        const bool match = endpointsMatch(w, r, &incompatible);
        const auto writerKey = std::make_pair(w.guid, r.guid);
        const auto readerKey = std::make_pair(r.guid, w.guid);
        if (!match) {
            if (erasePair(writerKey)) {
                unmatchAction(writerSide, r.guid, actions);
                unpaired(w.guid, r.guid, actions);
            }
            if (erasePair(readerKey)) {
                unmatchAction(readerSide, w.guid, actions);
            }
            if (incompatible != 0) {
                for (const Local *side : {&writerSide, &readerSide}) {
                    rtps::MatchListener *listener = side->listener;
                    if (listener == nullptr) {
                        continue;
                    }
                    const Guid peer = side == &writerSide ? r.guid : w.guid;
                    actions->push_back([this, localGuid = side->data.guid, listener, peer, incompatible] {
                        callListener(localGuid, [&] { listener->onIncompatibleQos(peer, incompatible); });
                    });
                }
            }
            return;
        }
        const bool reliable = w.qos.reliability == ReliabilityKind::Reliable &&
                              r.qos.reliability == ReliabilityKind::Reliable;
        const bool applicationAcknowledging = reliable && r.qos.acknowledgment != AcknowledgmentKind::Protocol;
        const auto writerLocators = host_.reachableLocators(w.unicast);
        /* A reader's multicast locators come after its unicast ones: the writer sends there
         * what goes to every reader, and to its unicast locators what answers it alone. */
        auto readerLocators = host_.reachableLocators(r.unicast);
        if (!r.multicast.empty()) {
            const auto multicast = host_.reachableLocators(r.multicast);
            readerLocators.insert(readerLocators.end(), multicast.begin(), multicast.end());
        }
        if (atMatchLimit(w, r, writerKey)) {
            return;
        }
        const bool writerNew = addPair(writerKey);
        const bool readerNew = addPair(readerKey);
        /* The reader first: a transient-local writer sends its history as it matches. */
        auto reader = readerSide.reader;
        const LivelinessKind liveliness = w.qos.liveliness;
        const VOXNtpTime lease = w.qos.livelinessLease;
        readerMatchAction(readerKey, reader, writerLocators, reliable, positiveAcks(w, r), liveliness, lease, actions);
        auto writer = writerSide.writer;
        const bool durableReader = r.qos.durability != DurabilityKind::Volatile;
        writerMatchAction(writerKey, writer, readerLocators, reliable, applicationAcknowledging, durableReader,
                          positiveAcks(w, r), r.roleName, r.expectsInlineQos, actions);
        if (readerNew && readerSide.listener != nullptr) {
            actions->push_back([this, readerKey, listener = readerSide.listener] {
                matchedListenerCall(readerKey, listener);
            });
        } else if (readerSide.listener != nullptr) {
            actions->push_back([this, localGuid = r.guid, listener = readerSide.listener, peer = w.guid] {
                callListener(localGuid, [&] { listener->onMatchedChanged(peer); });
            });
        }
        if (writerNew && writerSide.listener != nullptr) {
            actions->push_back([this, writerKey, listener = writerSide.listener] {
                matchedListenerCall(writerKey, listener);
            });
        }
    }

    /* Whether matching needs the remote endpoint's type fetched: both sides describe their types,
     * differently, and the remote one is not known here. */
    static bool needsFetch(const EndpointData &local, const EndpointData &remote)
    {
        if (local.localType == nullptr || !remote.hasTypeInformation) {
            return false;
        }
        const auto &remoteMinimal = remote.typeInformation.minimal.typeIdWithSize.typeId;
        return remoteMinimal != local.localType->information().minimal.typeIdWithSize.typeId &&
               LocalType::find(remoteMinimal) == nullptr;
    }

    /* A fetch ended: the remote endpoints that waited for it are matched again. */
    void typesFetched(const TypeIdentifierBytes &complete)
    {
        std::vector<Action> actions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                auto remote = remotes_.find(*it);
                if (remote == remotes_.end()) {
                    it = waiting_.erase(it);
                    continue;
                }
                if (remote->second.typeInformation.complete.typeIdWithSize.typeId != complete) {
                    ++it;
                    continue;
                }
                it = waiting_.erase(it);
                const EndpointData data = remote->second;
                for (auto &[guid, local] : locals_) {
                    if ((local.writer != nullptr) != data.isWriter()) {
                        pair(local, data, &actions);
                    }
                }
            }
        }
        run(actions);
    }

    /* Whether a (local, peer) pair stands. */
    bool paired(const std::pair<Guid, Guid> &key) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pairs_.count(key) != 0;
    }

    /* Makes a call queued when a pair was made (the endpoint's match) unless the pair ended
     * before it ran, and undoes it (`undo`, the call that ends the pair, which does nothing when
     * made twice) when the pair ended while it ran. The calls that end a pair are made on the
     * thread that ended it and can overtake a match queued earlier (held until the thread that
     * created the endpoint let go of its locks): the endpoint would keep a peer that is gone. */
    template <typename Call, typename Undo>
    void pairedCall(const std::pair<Guid, Guid> &key, Call &&call, Undo &&undo)
    {
        if (!paired(key)) {
            return;
        }
        call();
        if (!paired(key)) {
            undo();
        }
    }

    /* Whether the reader of a pair acknowledges positively: unless both do without. */
    static bool positiveAcks(const EndpointData &w, const EndpointData &r)
    {
        return !(w.qos.disablePositiveAcks && r.qos.disablePositiveAcks);
    }

    /* Queues the match of a local writer with a reader (key: writer, reader). */
    void writerMatchAction(const std::pair<Guid, Guid> &key, const std::shared_ptr<rtps::Writer> &writer,
                           const std::vector<netio::Locator> &readerLocators, bool reliable,
                           bool applicationAcknowledging, bool durableReader, bool positive, const std::string &role,
                           bool expectsInlineQos, std::vector<Action> *actions)
    {
        actions->push_back([this, key, writer, readerLocators, reliable, applicationAcknowledging, durableReader,
                            positive, role, expectsInlineQos] {
            const Guid &reader = key.second;
            pairedCall(
                    key,
                    [&] {
                        writer->matchReader(reader, readerLocators, reliable, applicationAcknowledging, durableReader,
                                            positive);
                        if (!role.empty()) {
                            writer->setReaderRoleName(reader, role);
                        }
                        if (expectsInlineQos) {
                            writer->setReaderExpectsInlineQos(reader);
                        }
                    },
                    [&] { writer->unmatchReader(reader); });
        });
    }

    /* Queues the match of a local reader with a writer (key: reader, writer). */
    void readerMatchAction(const std::pair<Guid, Guid> &key, const std::shared_ptr<rtps::Reader> &reader,
                           const std::vector<netio::Locator> &writerLocators, bool reliable, bool positive,
                           LivelinessKind liveliness, VOXNtpTime lease, std::vector<Action> *actions)
    {
        actions->push_back([this, key, reader, writerLocators, reliable, positive, liveliness, lease] {
            const Guid &writer = key.second;
            pairedCall(
                    key,
                    [&] {
                        reader->matchWriter(writer, writerLocators, reliable, positive);
                        reader->setWriterLiveliness(writer, liveliness, lease);
                    },
                    [&] { reader->unmatchWriter(writer); });
        });
    }

    /* The match listener's call for a new pair, likewise (its listeners count a pair once). */
    void matchedListenerCall(const std::pair<Guid, Guid> &key, rtps::MatchListener *listener)
    {
        const Guid &local = key.first;
        const Guid &peer = key.second;
        pairedCall(
                key, [&] { callListener(local, [&] { listener->onMatched(peer); }); },
                [&] { callListener(local, [&] { listener->onUnmatched(peer); }); });
    }

    void unmatchAction(const Local &local, const Guid &remoteGuid, std::vector<Action> *actions)
    {
        if (local.writer != nullptr) {
            auto writer = local.writer;
            actions->push_back([writer, remoteGuid] { writer->unmatchReader(remoteGuid); });
        } else {
            auto reader = local.reader;
            actions->push_back([reader, remoteGuid] { reader->unmatchWriter(remoteGuid); });
        }
        if (local.listener != nullptr) {
            auto *listener = local.listener;
            actions->push_back([this, localGuid = local.data.guid, listener, remoteGuid] {
                callListener(localGuid, [&] { listener->onUnmatched(remoteGuid); });
            });
        }
    }

    /* Under the lock: removes a remote endpoint from the table and from the arrivals. */
    std::map<Guid, EndpointData>::iterator eraseRemote(std::map<Guid, EndpointData>::iterator it)
    {
        everMatched(it->first);
        secureRemotes_.erase(it->first);
        countPlaces(it->first.prefix, -1);
        if (isApplicationEndpoint(it->second)) {
            std::size_t &count = remoteCount_[it->second.isWriter() ? 1 : 0];
            count = count > 0 ? count - 1 : 0;
        }
        return remotes_.erase(it);
    }
    /* Under the lock: a remote participant's places in the table go up or down by one. */
    void countPlaces(const GuidPrefix &prefix, int by)
    {
        auto it = placesOf_.find(prefix);
        const std::size_t before = it == placesOf_.end() ? 0 : it->second;
        const std::size_t after = by > 0 ? before + 1 : (before > 0 ? before - 1 : 0);
        if (before != 0) {
            byPlaces_.erase(std::make_pair(before, prefix));
        }
        if (after != 0) {
            byPlaces_.emplace(after, prefix);
            placesOf_[prefix] = after;
        } else if (it != placesOf_.end()) {
            placesOf_.erase(it);
        }
    }
    std::size_t placesOf(const GuidPrefix &prefix) const
    {
        auto it = placesOf_.find(prefix);
        return it == placesOf_.end() ? 0 : it->second;
    }
    /* Under the lock: the remote endpoint of `prefix` that gives up its place for another: the
     * earliest announced of those never matched, else (`matchedToo`) its last by GUID; none
     * whose type is being fetched. Ends its pairs. */
    std::optional<Guid> giveUpPlace(const GuidPrefix &prefix, bool matchedToo, std::vector<Action> *actions)
    {
        for (auto it = unmatchedByParticipant_.lower_bound(std::make_pair(prefix, uint64_t{0}));
             it != unmatchedByParticipant_.end() && it->first == prefix; ++it) {
            auto arrival = unmatchedArrivals_.find(it->second);
            if (arrival != unmatchedArrivals_.end() && waiting_.count(arrival->second) == 0) {
                const Guid guid = arrival->second;
                unpairRemote(guid, actions);
                eraseRemote(guid);
                return guid;
            }
        }
        if (!matchedToo) {
            return std::nullopt;
        }
        auto end = remotes_.lower_bound(Guid{prefix, rtps::EntityId{0}});
        while (end != remotes_.end() && end->first.prefix == prefix) {
            ++end;
        }
        for (auto it = end; it != remotes_.begin();) {
            --it;
            if (it->first.prefix != prefix) {
                break;
            }
            if (waiting_.count(it->first) == 0) {
                const Guid guid = it->first;
                unpairRemote(guid, actions);
                eraseRemote(it);
                return guid;
            }
        }
        return std::nullopt;
    }
    /* Under the lock: whether a new endpoint of participant `prefix` gets a place, the one that
     * made room for it (if any) going to `pushedOut` (see kMaxRemoteEndpoints). */
    bool placeFor(const GuidPrefix &prefix, std::optional<Guid> *pushedOut, std::vector<Action> *actions)
    {
        const std::size_t held = placesOf(prefix);
        if (held >= kMaxEndpointsPerParticipant) {
            *pushedOut = giveUpPlace(prefix, false, actions);
            if (!pushedOut->has_value() && !participantFullLogged_) {
                participantFullLogged_ = true;
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC,
                                       VOX_LOG_IGNORE_TEMPLATE,
                                       "remote endpoints: a participant holds %zu matched ones, the most one may; "
                                       "its further ones are not discovered (logged once)\n",
                                       held);
            }
            return pushedOut->has_value();
        }
        if (remotes_.size() < kMaxRemoteEndpoints) {
            return true;
        }
        /* The participant that holds the most gives up a place to one that holds fewer. */
        if (!byPlaces_.empty()) {
            const auto &[most, holder] = *byPlaces_.rbegin();
            if (most > held + 1) {
                const GuidPrefix from = holder;
                *pushedOut = giveUpPlace(from, true, actions);
                if (pushedOut->has_value()) {
                    if (!tableSharedLogged_) {
                        tableSharedLogged_ = true;
                        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC,
                                               VOX_LOG_IGNORE_TEMPLATE,
                                               "remote endpoints: the table of %zu is full; participants that hold "
                                               "the most make room for those that hold fewer (logged once)\n",
                                               remotes_.size() + 1);
                    }
                    return true;
                }
            }
        }
        Guid oldest;
        if (!makeRoom(&oldest)) {
            return false;
        }
        *pushedOut = oldest;
        return true;
    }
    bool eraseRemote(const Guid &guid)
    {
        auto it = remotes_.find(guid);
        if (it == remotes_.end()) {
            return false;
        }
        eraseRemote(it);
        return true;
    }
    /* Under the lock: the remote endpoint was matched (or is gone): never pushed out for room. */
    void everMatched(const Guid &guid)
    {
        auto it = arrivalOf_.find(guid);
        if (it != arrivalOf_.end()) {
            unmatchedArrivals_.erase(it->second);
            unmatchedByParticipant_.erase(std::make_pair(guid.prefix, it->second));
            arrivalOf_.erase(it);
        }
    }
    /* Under the lock, with a full table: forgets the remote endpoint announced first among those
     * never matched (`pushedOut`), unless none is (then false). Logged once until the table has
     * room again. */
    bool makeRoom(Guid *pushedOut)
    {
        for (auto oldest = unmatchedArrivals_.begin(); oldest != unmatchedArrivals_.end();) {
            const Guid guid = oldest->second;
            ++oldest;
            if (waiting_.count(guid) != 0) {
                continue;  // its type is being fetched: it may match
            }
            if (!tableFullLogged_) {
                tableFullLogged_ = true;
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC,
                                       VOX_LOG_IGNORE_TEMPLATE,
                                       "remote endpoints: the table of %zu is full; the earliest never matched "
                                       "make room for new ones (logged once)\n",
                                       remotes_.size());
            }
            eraseRemote(guid);
            *pushedOut = guid;
            return true;
        }
        if (!tableRefusalLogged_) {
            tableRefusalLogged_ = true;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                                   "remote endpoints: the table of %zu matched ones is full; new ones are not "
                                   "discovered until a place frees (logged once)\n",
                                   remotes_.size());
        }
        return false;
    }

    /* Under the lock: ends every pair of a remote endpoint (found through pairsByRemote_, not by
     * going through every pair: a participant that leaves unpairs each of its endpoints). */
    void unpairRemote(const Guid &remote, std::vector<Action> *actions)
    {
        std::vector<Guid> lost;
        for (auto p = pairsByRemote_.lower_bound(std::make_pair(remote, Guid{}));
             p != pairsByRemote_.end() && p->first == remote;) {
            auto local = locals_.find(p->second);
            if (local != locals_.end()) {
                unmatchAction(local->second, remote, actions);
                lost.push_back(p->second);
            }
            pairs_.erase(std::make_pair(p->second, remote));
            p = pairsByRemote_.erase(p);
        }
        for (const Guid &local : lost) {
            unpaired(local, remote, actions);
        }
    }

    /* Whether `reader` acknowledges by application when matched with `writer`. */
    static bool acknowledgesByApplication(const EndpointData &writer, const EndpointData &reader)
    {
        return writer.qos.reliability == ReliabilityKind::Reliable &&
               reader.qos.reliability == ReliabilityKind::Reliable &&
               reader.qos.acknowledgment != AcknowledgmentKind::Protocol;
    }

    /* Under the lock: the data of a reader a local writer is paired with (remote or local). */
    const EndpointData *pairedReader(const Guid &guid) const
    {
        if (auto remote = remotes_.find(guid); remote != remotes_.end()) {
            return &remote->second;
        }
        if (auto local = locals_.find(guid); local != locals_.end()) {
            return &local->second.data;
        }
        return nullptr;
    }

    /* Under the lock: whether a local writer with a match limit is matched with as many readers as
     * it may (or, for a reader that acknowledges by application, as many such readers), `key` not
     * among them; it is offered the readers again when one of its pairs ends (unpaired). */
    bool atMatchLimit(const EndpointData &writer, const EndpointData &reader, const std::pair<Guid, Guid> &key)
    {
        const bool appAck = writer.appAckMatchLimit >= 0 && acknowledgesByApplication(writer, reader);
        if ((writer.matchLimit < 0 && !appAck) || pairs_.count(key) != 0) {
            return false;
        }
        int32_t count = 0;
        int32_t appAcks = 0;
        for (auto p = pairs_.lower_bound(std::make_pair(writer.guid, Guid{}));
             p != pairs_.end() && p->first == writer.guid; ++p) {
            ++count;
            if (appAck) {
                const EndpointData *paired = pairedReader(p->second);
                appAcks += paired != nullptr && acknowledgesByApplication(writer, *paired) ? 1 : 0;
            }
        }
        if ((writer.matchLimit < 0 || count < writer.matchLimit) && (!appAck || appAcks < writer.appAckMatchLimit)) {
            return false;
        }
        limited_.insert(writer.guid);
        return true;
    }

    /* Under the lock: how many pairs of a local writer (`writer`) or reader with a remote endpoint
     * the participant holds. */
    std::size_t remotePairs(bool writer) const
    {
        std::size_t count = 0;
        for (const auto &[local, peer] : pairs_) {
            auto it = locals_.find(local);
            if (it == locals_.end() || (it->second.writer != nullptr) != writer) {
                continue;
            }
            auto remote = remotes_.find(peer);
            if (remote != remotes_.end() && isApplicationEndpoint(remote->second)) {
                ++count;
            }
        }
        return count;
    }
    /* Under the lock: whether the participant holds as many pairs of a local writer (`writer`) or
     * reader with a remote endpoint as its bound allows, `key` not among them. Logged once until
     * a place frees (offerPairPlaces). */
    bool atPairLimit(bool writer, const std::pair<Guid, Guid> &key)
    {
        const int kind = writer ? 1 : 0;
        const int32_t bound = maxPairs_[kind];
        auto remote = remotes_.find(key.second);
        if (bound < 0 || (remote != remotes_.end() && !isApplicationEndpoint(remote->second)) || pairs_.count(key) != 0 ||
            remotePairs(writer) < static_cast<std::size_t>(bound)) {
            return false;
        }
        if (!pairLimited_[kind]) {
            pairLimited_[kind] = true;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                                   "%s pairs: the participant's limit of %d is reached; further ones are not "
                                   "matched until a place frees (logged once)\n",
                                   writer ? "writer-reader" : "reader-writer", bound);
        }
        return true;
    }
    /* Under the lock: a pair ended (its peer or local endpoint `gone`). Where a kind of pair was
     * at the participant's bound and is no longer, its local endpoints are offered the remote
     * ones they are not paired with (not `gone`) until the bound is reached again. */
    void offerPairPlaces(const Guid &gone, std::vector<Action> *actions)
    {
        for (int kind = 0; kind < 2; ++kind) {
            const bool writer = kind == 1;
            const auto bound = static_cast<std::size_t>(std::max(maxPairs_[kind], 0));
            std::size_t count = pairLimited_[kind] ? remotePairs(writer) : bound;
            if (count >= bound) {
                continue;
            }
            for (auto &[localGuid, local] : locals_) {
                if ((local.writer != nullptr) != writer || localGuid == gone) {
                    continue;
                }
                for (const auto &[guid, remote] : remotes_) {
                    if (count >= bound) {
                        break;
                    }
                    if (remote.isWriter() != writer && guid != gone && pairs_.count({localGuid, guid}) == 0 &&
                        waiting_.count(guid) == 0) {
                        pair(local, remote, actions);
                        count += pairs_.count({localGuid, guid});
                    }
                }
            }
            /* Told again when one more is refused after a place was left free. */
            pairLimited_[kind] = count >= bound;
        }
    }

    /* Under the lock: a pair of `local` with `gone` ended. A writer that left readers unmatched at
     * its match limit is paired with the readers it may match now (not `gone`). */
    void unpaired(const Guid &local, const Guid &gone, std::vector<Action> *actions)
    {
        offerPairPlaces(gone, actions);
        if (limited_.erase(local) == 0) {
            return;
        }
        auto found = locals_.find(local);
        if (found == locals_.end()) {
            return;
        }
        Local &writer = found->second;
        for (const auto &[guid, remote] : remotes_) {
            if (!remote.isWriter() && guid != gone && pairs_.count({local, guid}) == 0 && waiting_.count(guid) == 0) {
                pair(writer, remote, actions);
            }
        }
        for (const auto &[guid, other] : locals_) {
            if (other.reader != nullptr && guid != gone && pairs_.count({local, guid}) == 0) {
                pairLocals(writer, other, actions);
            }
        }
    }

    void onRemote(const rtps::Sample &sample, bool publication, bool secure)
    {
        if (sample.kind != rtps::ChangeKind::Alive) {
            Guid guid;
            if (!withdrawnGuid(sample, &guid)) {
                dropMalformed(publication ? "publication withdrawal" : "subscription withdrawal");
                return;
            }
            if (!secure && learnedSecurely(guid)) {
                return;  // only its secure announcements speak for it
            }
            (void) removeRemote(guid, true);
        } else {
            EndpointData data;
            if (!decodeEndpointData(sample.payload.data(), sample.payload.size(), &data) ||
                data.isWriter() != publication) {
                dropMalformed(publication ? "publication announcement" : "subscription announcement");
                return;
            }
            /* A writer or reader of a topic whose discovery is protected is taken only from the
             * secure endpoints, which authenticated participants alone reach. */
            if (!secure && host_.discoveryProtected(data.topicName, data.isWriter())) {
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC,
                                       VOX_LOG_IGNORE_TEMPLATE,
                                       "%s of a topic with protected discovery announced in the clear\n",
                                       publication ? "publication" : "subscription");
                return;
            }
            (void) assertRemoteFrom(std::move(data), secure);
        }
    }

    /* Whether a remote endpoint is known from the secure endpoints. */
    bool learnedSecurely(const Guid &guid) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return secureRemotes_.count(guid) != 0;
    }

    /* The participant's bounds on remote endpoints and on pairs are the application's: the
     * peers' own endpoints (builtin and vendor-specific entity kinds, and their service-request
     * channel, whose reader may carry a user entity kind) are neither counted nor held back. */
    static bool isApplicationEndpoint(const EndpointData &data)
    {
        return (data.guid.entityId.value & 0xc0u) == 0 && data.topicName != "DDSServiceRequest" &&
               data.topicName != "DDSServiceRequestSecure" && data.topicName != "DAVEServiceRequest" &&
               data.topicName != "DAVEServiceRequestSecure";
    }
    /* Under the lock: whether the table holds as many remote writers (`writer`) or readers as
     * the participant's bound (application endpoints only). */
    bool atRemoteLimit(bool writer) const
    {
        const int32_t bound = maxRemote_[writer ? 1 : 0];
        return bound >= 0 && remoteCount_[writer ? 1 : 0] >= static_cast<std::size_t>(bound);
    }
    /* Under the lock: an endpoint beyond the bound of its kind waits (a later announcement of it
     * replaces what it announced before); when as many wait as the table could hold, it is
     * dropped. Logged once until a place of its kind frees. */
    void holdBack(EndpointData data, bool secure)
    {
        const int kind = data.isWriter() ? 1 : 0;
        if (!remoteLimitLogged_[kind]) {
            remoteLimitLogged_[kind] = true;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                                   "remote %s: the participant's limit of %d is reached; further ones are not "
                                   "discovered until a place frees (logged once)\n",
                                   kind == 1 ? "writers" : "readers", maxRemote_[kind]);
        }
        auto known = heldArrival_.find(data.guid);
        if (known != heldArrival_.end()) {
            held_[known->second] = Held{std::move(data), secure};
            return;
        }
        if (held_.size() >= kMaxRemoteEndpoints / 4) {
            return;
        }
        const uint64_t arrival = ++arrivals_;
        heldArrival_[data.guid] = arrival;
        held_.emplace(arrival, Held{std::move(data), secure});
    }
    /* Under the lock: forgets held-back endpoints (`which` chooses them); true when one was. */
    template <typename Which>
    bool forgetHeld(Which &&which)
    {
        bool any = false;
        for (auto it = held_.begin(); it != held_.end();) {
            if (which(it->second.data)) {
                heldArrival_.erase(it->second.data.guid);
                it = held_.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }
    /* Without the lock: the held-back endpoints, in order, take the places that freed. */
    void admitHeld()
    {
        for (;;) {
            Held next;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = held_.begin();
                while (it != held_.end() && atRemoteLimit(it->second.data.isWriter())) {
                    ++it;
                }
                for (int kind = 0; kind < 2; ++kind) {
                    if (!atRemoteLimit(kind == 1)) {
                        remoteLimitLogged_[kind] = false;
                    }
                }
                if (it == held_.end()) {
                    return;
                }
                next = std::move(it->second);
                heldArrival_.erase(next.data.guid);
                held_.erase(it);
            }
            (void) assertRemoteFrom(std::move(next.data), next.secure);
        }
    }

public:
    /* The participant's bounds on remote writers and readers (-1: none); set before start. */
    void limitRemote(int32_t writers, int32_t readers)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maxRemote_[1] = writers;
        maxRemote_[0] = readers;
    }
    void limitPairs(int32_t writerReader, int32_t readerWriter)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maxPairs_[1] = writerReader;
        maxPairs_[0] = readerWriter;
    }

    bool removeRemote(const Guid &guid, bool withdrawn)
    {
        std::vector<Action> actions;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_.erase(guid);
            if (eraseRemote(guid)) {
                known = true;
                unpairRemote(guid, &actions);
            }
            (void) forgetHeld([&](const EndpointData &held) { return held.guid == guid; });
        }
        if (known) {
            host_.remoteEndpointLost(guid, withdrawn);
        }
        run(actions);
        if (known) {
            admitHeld();
        }
        return known;
    }

    bool assertRemote(EndpointData data) { return assertRemoteFrom(std::move(data), false); }

    /* `secure`: announced on the secure endpoints; from then on only they speak for it. */
    bool assertRemoteFrom(EndpointData data, bool secure)
    {
        // A secure participant's access control sees every remote endpoint first, whether SEDP
        // or a discovery plug-in announced it.
        if (!host_.admitRemoteEndpoint(data)) {
            return false;
        }
        std::vector<Action> actions;
        bool first = false;
        bool changed = false;
        std::optional<Guid> pushedOut;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (participants_.count(data.guid.prefix) == 0 || ignoredEndpoints_.count(data.guid) != 0 ||
                ignoredTopics_.count(data.topicName) != 0 || (!secure && secureRemotes_.count(data.guid) != 0)) {
                return false;
            }
            if (remotes_.count(data.guid) == 0) {
                if (isApplicationEndpoint(data) && atRemoteLimit(data.isWriter())) {
                    holdBack(std::move(data), secure);
                    return false;
                }
                if (!placeFor(data.guid.prefix, &pushedOut, &actions)) {
                    return false;  // nothing was given up: no pair ended
                }
            }
            if (remotes_.size() + 1 < kMaxRemoteEndpoints) {
                tableFullLogged_ = tableRefusalLogged_ = tableSharedLogged_ = false;
            }
            // What the builtin topics report of the endpoint's origin.
            const ParticipantData &origin = participants_.at(data.guid.prefix);
            data.vendorId = origin.vendorId;
            data.protocolVersion = origin.protocolVersion;
            data.hasProductVersion = origin.hasProductVersion;
            data.productVersion = origin.productVersion;
            if (data.vendorId != rtps::kVendorIdOwn) {
                /* Another vendor's parameter of that id means something else. */
                data.qos.acknowledgment = AcknowledgmentKind::Protocol;
                /* Nor does another vendor's reader restore compressed samples. */
                data.qos.compressionIds = 0;
                data.qos.disablePositiveAcks = false;
                data.qos.serviceKind = 0;
                data.qos.directCommunication = true;
                data.roleName.clear();
                data.virtualGuid = rtps::Guid{};
                data.locatorFilter = LocatorFilter{};
                data.encapsulations.clear();
            }
            auto known = remotes_.find(data.guid);
            first = known == remotes_.end();
            changed = !first && !announcedEqual(known->second, data);
            remotes_[data.guid] = data;
            if (secure) {
                secureRemotes_.insert(data.guid);
            }
            if (first) {
                remoteCount_[data.isWriter() ? 1 : 0] += isApplicationEndpoint(data) ? 1 : 0;
                const uint64_t arrival = ++arrivals_;
                unmatchedArrivals_.emplace(arrival, data.guid);
                unmatchedByParticipant_.emplace(data.guid.prefix, arrival);
                arrivalOf_[data.guid] = arrival;
                countPlaces(data.guid.prefix, 1);
            }
            for (auto &[guid, local] : locals_) {
                if ((local.writer != nullptr) != data.isWriter()) {
                    pair(local, data, &actions);
                }
            }
        }
        if (pushedOut.has_value()) {
            host_.remoteEndpointLost(*pushedOut, false);
        }
        if (first) {
            host_.remoteEndpointDiscovered(data);
        } else if (changed) {
            host_.remoteEndpointChanged(data);
        }
        run(actions);
        return true;
    }

private:
    /* Whether a local endpoint's unicast locators are its participant's default ones and can be
     * left out of its announcement: not when some of them carry encapsulation ids, which are
     * announced against them. */
    bool takesParticipantLocators(const EndpointData &data) const
    {
        if (data.unicast.empty()) {
            return false;
        }
        for (const LocatorEncapsulations &entry : data.encapsulations) {
            if (std::find(data.unicast.begin(), data.unicast.end(), entry.locator) != data.unicast.end()) {
                return false;
            }
        }
        return data.unicast == host_.participantDefaultUnicast();
    }

    /* Announces a local endpoint (or disposes its announcement) on the plain endpoints, or on the
     * secure ones (`secure`): never on both. */
    void announce(const EndpointData &data, rtps::ChangeKind kind, bool secure)
    {
        if (implicitChannel(data)) {
            return;  // the participant announcement says it exists
        }
        auto &writer = secure ? (data.isWriter() ? securePubWriter_ : secureSubWriter_)
                              : (data.isWriter() ? pubWriter_ : subWriter_);
        if (writer == nullptr || !exchange_) {
            return;
        }
        const rtps::KeyHash key = keyOf(data.guid);
        std::vector<uint8_t> payload;
        if (kind == rtps::ChangeKind::Alive) {
            if (takesParticipantLocators(data)) {
                EndpointData lean = data;
                lean.unicast.clear();
                payload = encodeEndpointData(lean);
            } else {
                payload = encodeEndpointData(data);
            }
        } else {
            /* The key alone: a parameter list with the endpoint GUID and nothing else. */
            payload = encodeGuidKey(data.guid);
        }
        writer->write(payload.data(), payload.size(), &key, kind, osapi::wallClockNow(), std::chrono::milliseconds(100));
    }

    /* Announces a local topic (`data`), or disposes its announcement (NULL): the key alone. */
    void announceTopic(const Guid &guid, const TopicData *data)
    {
        if (topicWriter_ == nullptr) {
            return;
        }
        const rtps::KeyHash key = keyOf(guid);
        const std::vector<uint8_t> payload = data != nullptr ? encodeTopicData(*data) : encodeGuidKey(guid);
        topicWriter_->write(payload.data(), payload.size(), &key,
                            data != nullptr ? rtps::ChangeKind::Alive : rtps::ChangeKind::DisposedUnregistered,
                            osapi::wallClockNow(), std::chrono::milliseconds(100));
    }

    /* Makes the listener calls now, or leaves them to the thread's HeldMatchCalls scope. */
    static void run(std::vector<Action> &actions)
    {
        if (rtps::HeldMatchCalls::hold(actions)) {
            return;
        }
        for (const auto &action : actions) {
            action();
        }
    }

    /* Calls a local endpoint's match listener unless the endpoint was removed meanwhile;
     * removeLocal waits for such calls in progress. */
    template <typename F>
    void callListener(const Guid &local, F &&call)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (locals_.count(local) == 0) {
                return;
            }
            listenerCalls_.emplace_back(local, self);
        }
        call();
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(listenerCalls_.begin(), listenerCalls_.end(), std::make_pair(local, self));
        if (it != listenerCalls_.end()) {
            listenerCalls_.erase(it);
        }
        listenerIdle_.notify_all();
    }

    SedpHost &host_;
    const bool exchange_;
    const bool topics_;
    Listener publications_;
    Listener subscriptions_;
    Listener securePublications_;
    Listener secureSubscriptions_;
    TopicListener topicListener_;
    std::shared_ptr<rtps::Writer> pubWriter_;
    std::shared_ptr<rtps::Writer> subWriter_;
    std::shared_ptr<rtps::Reader> pubReader_;
    std::shared_ptr<rtps::Reader> subReader_;
    std::shared_ptr<rtps::Writer> topicWriter_;
    std::shared_ptr<rtps::Reader> topicReader_;
    /* The secure publication and subscription endpoints (NULL: not a secure participant). */
    std::shared_ptr<rtps::Writer> securePubWriter_;
    std::shared_ptr<rtps::Writer> secureSubWriter_;
    std::shared_ptr<rtps::Reader> securePubReader_;
    std::shared_ptr<rtps::Reader> secureSubReader_;
    std::atomic<uint64_t> malformed_{0};
    mutable std::mutex mutex_;
    /* This participant's announced topics, and the remote ones by (announcing participant, key). */
    std::map<Guid, TopicData> localTopics_;
    std::map<std::pair<GuidPrefix, Guid>, TopicData> remoteTopics_;
    bool topicTableFullLogged_ = false;
    std::map<GuidPrefix, ParticipantData> participants_;
    /* The participants whose announcement says they run our vendor's builtin channels. */
    std::set<GuidPrefix> channelPeers_;
    /* The participants the secure endpoints are matched with. */
    std::set<GuidPrefix> authenticated_;
    std::map<Guid, EndpointData> remotes_;
    /* The participant's own bounds on remote writers and readers (-1: none), how many of each
     * the table holds, and the announcements held back at a bound (with whether they came on the
     * secure endpoints), by arrival: each is taken, in order, when a place of its kind frees. */
    int32_t maxRemote_[2] = {-1, -1};  // readers, writers
    std::size_t remoteCount_[2] = {0, 0};
    struct Held {
        EndpointData data;
        bool secure = false;
    };
    std::map<uint64_t, Held> held_;
    std::map<Guid, uint64_t> heldArrival_;
    bool remoteLimitLogged_[2] = {false, false};
    /* The remote endpoints announced on the secure endpoints. */
    std::set<Guid> secureRemotes_;
    /* The remote endpoints never matched with a local one, by arrival (see kMaxRemoteEndpoints). */
    std::map<uint64_t, Guid> unmatchedArrivals_;
    std::map<Guid, uint64_t> arrivalOf_;
    /* The same, by participant: (participant, arrival). */
    std::set<std::pair<GuidPrefix, uint64_t>> unmatchedByParticipant_;
    uint64_t arrivals_ = 0;
    /* The places each remote participant holds in the table, and the same ordered by places. */
    std::map<GuidPrefix, std::size_t> placesOf_;
    std::set<std::pair<std::size_t, GuidPrefix>> byPlaces_;
    bool tableFullLogged_ = false;
    bool tableRefusalLogged_ = false;
    bool tableSharedLogged_ = false;
    bool participantFullLogged_ = false;
    std::map<Guid, Local> locals_;
    std::set<std::pair<Guid, Guid>> pairs_;  // (local, remote)
    std::set<std::pair<Guid, Guid>> pairsByRemote_;  // the same as (remote, local)
    /* The participant's bounds on pairs of a local reader with a remote writer and of a local
     * writer with a remote reader (-1: none), and whether a pair was refused at one since a place
     * last freed. */
    int32_t maxPairs_[2] = {-1, -1};  // reader-writer, writer-reader
    bool pairLimited_[2] = {false, false};
    /* Local writers that left readers unmatched at their match limit (EndpointData::matchLimit). */
    std::set<Guid> limited_;
    /* Match-listener calls in progress: (local endpoint, calling thread). */
    std::vector<std::pair<Guid, std::thread::id>> listenerCalls_;
    std::condition_variable listenerIdle_;
    /* Remote endpoints the application ignores, by GUID and by topic name. */
    static constexpr std::size_t kMaxIgnored = 4096;
    std::set<Guid> ignoredEndpoints_;
    std::set<std::string> ignoredTopics_;
    /* Remote endpoints whose pairs wait for a type fetch. */
    std::set<Guid> waiting_;
    /* Last: destroyed first, so that no fetch ends into a half-destroyed discovery. */
    std::unique_ptr<TypeLookup> lookup_;
};

EndpointDiscovery::EndpointDiscovery(SedpHost &host, std::chrono::milliseconds typeLookupTimeout, bool exchange,
                                     bool topics)
    : impl_(std::make_unique<Impl>(host, typeLookupTimeout, exchange, topics))
{
}
EndpointDiscovery::~EndpointDiscovery() = default;
bool EndpointDiscovery::start() { return impl_->start(); }
bool EndpointDiscovery::unignoreRemote(const rtps::Guid &guid) { return impl_->unignoreRemote(guid); }
void EndpointDiscovery::limitRemote(int32_t writers, int32_t readers) { impl_->limitRemote(writers, readers); }
void EndpointDiscovery::limitPairs(int32_t writerReader, int32_t readerWriter)
{
    impl_->limitPairs(writerReader, readerWriter);
}

uint32_t EndpointDiscovery::builtinEndpoints() const { return impl_->builtinEndpoints(); }
bool EndpointDiscovery::addLocalTopic(const TopicData &data) { return impl_->addLocalTopic(data); }
bool EndpointDiscovery::removeLocalTopic(const rtps::Guid &guid) { return impl_->removeLocalTopic(guid); }
std::vector<TopicData> EndpointDiscovery::remoteTopics() const { return impl_->remoteTopics(); }
uint64_t EndpointDiscovery::malformedAnnouncements() const { return impl_->malformedAnnouncements(); }
uint64_t EndpointDiscovery::refusedTypeLookupRequests() const { return impl_->refusedTypeLookupRequests(); }

void EndpointDiscovery::remoteParticipantLocatorsChanged(const ParticipantData &participant)
{
    impl_->participantLocatorsChanged(participant);
}

void EndpointDiscovery::updateLocalUnicast(const std::vector<netio::Locator> &previous,
                                           const std::vector<netio::Locator> &current, bool announceAll)
{
    impl_->updateLocalUnicast(previous, current, announceAll);
}

bool EndpointDiscovery::updateLocalEndpointUnicast(const rtps::Guid &guid, const std::vector<netio::Locator> &current,
                                                   bool announce)
{
    return impl_->updateLocalEndpointUnicast(guid, current, announce);
}

bool EndpointDiscovery::updateLocalEndpointMulticast(const rtps::Guid &guid,
                                                     const std::function<std::vector<netio::Locator>()> &current)
{
    return impl_->updateLocalEndpointMulticast(guid, current);
}

void EndpointDiscovery::addLocalWriter(const std::shared_ptr<rtps::Writer> &writer, const EndpointData &data,
                                       rtps::MatchListener *listener)
{
    impl_->addLocal(true, writer, nullptr, data, listener);
}

void EndpointDiscovery::addLocalReader(const std::shared_ptr<rtps::Reader> &reader, const EndpointData &data,
                                       rtps::MatchListener *listener)
{
    impl_->addLocal(false, nullptr, reader, data, listener);
}

bool EndpointDiscovery::removeLocal(const Guid &guid) { return impl_->removeLocal(guid); }
bool EndpointDiscovery::changeLocal(const Guid &guid, const std::function<void(EndpointData &)> &change)
{
    return impl_->changeLocal(guid, change);
}
bool EndpointDiscovery::assertRemote(EndpointData data) { return impl_->assertRemote(std::move(data)); }
bool EndpointDiscovery::removeRemote(const Guid &guid, bool withdrawn) { return impl_->removeRemote(guid, withdrawn); }
void EndpointDiscovery::remoteParticipantDiscovered(const ParticipantData &p) { impl_->participantDiscovered(p); }
void EndpointDiscovery::remoteParticipantAuthenticated(const ParticipantData &p)
{
    impl_->participantAuthenticated(p);
}
void EndpointDiscovery::remoteParticipantLost(const GuidPrefix &prefix) { impl_->participantLost(prefix); }
bool EndpointDiscovery::ignoreRemote(const Guid &guid) { return impl_->ignoreRemote(guid); }
bool EndpointDiscovery::ignoreTopic(const std::string &topicName) { return impl_->ignoreTopic(topicName); }
std::vector<EndpointData> EndpointDiscovery::remoteEndpoints() const { return impl_->remoteEndpoints(); }
bool EndpointDiscovery::remoteEndpoint(const Guid &guid, EndpointData *out) const
{
    return impl_->remoteEndpoint(guid, out);
}
bool EndpointDiscovery::endpointData(const Guid &guid, EndpointData *out) const
{
    return impl_->endpointData(guid, out);
}

}  // namespace vox::disc
