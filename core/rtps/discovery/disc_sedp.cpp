/*
 * Announces the participant's own writers, readers and topics through builtin endpoints and pairs
 * its writers and readers with remote and local counterparts. Methods that alter pairs share one
 * shape: under mutex_ they update the tables and collect Actions, and after unlocking they
 * announce, run the Actions and call the host. start() must succeed before participants are
 * reported, since it makes the builtin endpoints that participantDiscovered and participantLost
 * work on. A Local's `secure` flag is settled when it is added and selects the announcing writer
 * from then on. The EndpointDiscovery methods at the end only forward to Impl.
 */
#include "rtps/discovery/disc_sedp_impl.h"

#include "rtps/rtps_security.h"
#include "log/log_rtps.h"

namespace vox::disc {

// Works on copies so that the type pointers can be blanked without touching the callers' records.
// Two records that differ only in localType or fetchedType count as equal, and changeLocal then
// announces nothing.
bool EndpointDiscovery::Impl::announcedEqual(const EndpointData &a, const EndpointData &b)
{
    EndpointData left = a;
    EndpointData right = b;
    left.localType = right.localType = nullptr;
    left.fetchedType = right.fetchedType = nullptr;
    return left == right;
}

// Every builtin writer is made from one WriterConfig and every reader from one ReaderConfig, with
// only entityId changed between calls, so a setting altered midway carries over to all endpoints
// made after it. A false return leaves the endpoints made so far in their members.
bool EndpointDiscovery::Impl::start()
{
    rtps::WriterConfig wc;
    // Reliable and transient local with depth 1: a participant matched later still receives the
    // latest record of each endpoint, while older versions of that record are not kept for it.
    wc.qos.reliability = disc::ReliabilityKind::Reliable;
    wc.qos.durability = disc::DurabilityKind::TransientLocal;
    wc.qos.historyDepth = 1;
    wc.heartbeatPeriod = std::chrono::milliseconds(100);
    /* Announcements are few and small, and a lost one keeps endpoints apart: the readers that
     * lack one are heartbeat again soon after it, not only at the (long) period. */
    wc.hurryNewChanges = true;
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
    // Runs only with exchange_. The configs are passed by value at this point, so the secure
    // endpoints inherit the settings chosen above.
    if (exchange_ && !startSecure(wc, rc)) {
        return false;
    }
    // The publication and subscription endpoints are checked only here, after all creations were
    // tried. Because && stops at the first null one, type lookup is not started when any of the
    // four is missing.
    return pubWriter_ && subWriter_ && pubReader_ && subReader_ && lookup_->start();
}

// Takes the configs by value, so the protection flags set here do not reach the caller's copies.
// When it makes nothing, the secure members stay null, and a null securePubWriter_ is how
// builtinEndpoints, participantAuthenticated and participantLost tell that there are no secure
// endpoints.
bool EndpointDiscovery::Impl::startSecure(rtps::WriterConfig wc, rtps::ReaderConfig rc)
{
    const SedpHost::SecureEndpoints secure = host_.secureEndpoints();
    // Having no secure endpoints is a valid setup, not a failure, so start() goes on.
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

// The secure flags depend on securePubWriter_, which startSecure sets, so a value read before
// start() lacks them. That one pointer stands for all four secure endpoints because start() fails
// unless all four were made.
uint32_t EndpointDiscovery::Impl::builtinEndpoints() const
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

// Adding a known GUID replaces its record and announces it again. A protected topic returns true
// but is not stored, so a later removeLocalTopic for it returns false. The host is asked before
// mutex_ is taken, because discoveryProtected must be called without discovery locks.
bool EndpointDiscovery::Impl::addLocalTopic(const TopicData &data)
{
    if (!topics_) {
        return false;
    }
    /* There is no secure topic endpoint: a topic whose discovery is protected is not
     * announced at all (its writers and readers say what it is, on the secure endpoints). */
    if (host_.discoveryProtected(data.topicName, true)) {
        return true;
    }
    // Storing the record can run out of memory. The call then fails before anything is announced,
    // so peers do not hear of a topic whose storing failed.
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        localTopics_[data.guid] = data;
    } catch (const std::bad_alloc &) {
        return false;
    }
    announceTopic(data.guid, &data);
    return true;
}

// The count returned by erase decides the outcome: the first call withdraws the topic, and a
// second one for the same GUID returns false and writes nothing.
bool EndpointDiscovery::Impl::removeLocalTopic(const Guid &guid)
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

// One of `writer` and `reader` is null, and from here on `writer != nullptr` tells which side a
// Local is on. The endpoint enters the table before it is announced, and the collected match
// actions run after the announcement.
void EndpointDiscovery::Impl::addLocal(bool isWriter, const std::shared_ptr<rtps::Writer> &writer,
              const std::shared_ptr<rtps::Reader> &reader, const EndpointData &data,
              rtps::MatchListener *listener)
{
    Local local;
    local.writer = writer;
    local.reader = reader;
    local.data = data;
    local.listener = listener;
    // Asked once, before the lock, and stored: later announcements and the final disposal must go
    // out on the same writer as the first one, or the peers that learned the endpoint would not
    // see them.
    local.secure = host_.discoveryProtected(data.topicName, isWriter);
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Inserted before pairing, and pair() is handed the entry in the table rather than the
        // stack copy `local`, so whatever it changes in the entry is kept.
        locals_[data.guid] = local;
        // Only opposite kinds can pair. Adding a writer (isWriter true) skips remote writers and
        // tries each remote reader.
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
        // The peers are copied under the lock so that the assertRemoteFrom calls run without it.
        // This covers a channel endpoint added after its peers were discovered;
        // participantDiscovered covers the other order.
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

// Removes the endpoint from both pair indexes, tells its local partners, waits for running
// listener calls, and only then disposes the announcement. It can block on another thread's
// listener call, so a caller must not hold a lock that such a listener needs.
bool EndpointDiscovery::Impl::removeLocal(const Guid &guid)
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
        // Copied out before the erase, because the disposal is written after the lock is released,
        // when the table entry no longer exists.
        data = it->second.data;
        secure = it->second.secure;
        locals_.erase(it);
        limited_.erase(guid);
        // pairs_ is ordered by (local, remote), so one local's pairs lie in a row, starting at the
        // lower bound with a default Guid. pairsByRemote_ holds the same pairs with the two GUIDs
        // swapped, and both must lose an entry together.
        for (auto p = pairs_.lower_bound(std::make_pair(guid, Guid{})); p != pairs_.end() && p->first == guid;) {
            pairsByRemote_.erase(std::make_pair(p->second, p->first));
            p = pairs_.erase(p);
        }
        /* The local endpoints matched with the one going (it is their peer): they unmatch it. */
        std::vector<Guid> lost;
        // Here the removed endpoint is looked up in the remote role. If writer W goes and local
        // reader R was matched with it, the entry (W, R) in this index mirrors (R, W) in pairs_: R
        // gets an unmatch action, and both entries are erased.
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
        // Done after the loop, when neither index names the removed endpoint any longer.
        for (const Guid &other : lost) {
            unpaired(other, guid, &actions);
        }
        offerPairPlaces(guid, &actions);
        /* Match-listener calls for it that other threads have started end before this
         * returns (none starts any more: the local is gone). */
        const auto self = std::this_thread::get_id();
        // The wait releases the mutex while it sleeps, so the running calls can finish. Calls made
        // by this very thread are left out: a listener that removes its own endpoint would
        // otherwise wait for itself forever.
        listenerIdle_.wait(lock, [&] {
            return std::none_of(listenerCalls_.begin(), listenerCalls_.end(),
                                [&](const auto &call) { return call.first == guid && call.second != self; });
        });
    }
    announce(data, rtps::ChangeKind::DisposedUnregistered, secure);
    run(actions);
    return true;
}

// `change` works on a copy, and the identifying fields are then put back from the old record,
// whatever it did to them. A `change` that only rewrites topicName therefore ends up equal to the
// old record: the call returns true without announcing. Since `change` runs under mutex_, which is
// not recursive, it must not call back into discovery.
bool EndpointDiscovery::Impl::changeLocal(const Guid &guid, const std::function<void(EndpointData &)> &change)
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
        // A reference into the table, not a copy: it shows the old record only until local.data is
        // overwritten below, so the comparison has to come first.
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
        // Goes through all opposite endpoints and not just the paired ones, because the new
        // policies may begin a pair as well as end one.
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
    // Reported last and without the lock, when the new data has been announced and the match
    // actions were handed to run().
    host_.localEndpointChanged(data);
    return true;
}

// Records the participant first, then matches the builtin endpoints, then starts type lookup for
// it, and last asserts the channel counterparts. Called again for a known prefix, it replaces the
// stored record.
void EndpointDiscovery::Impl::participantDiscovered(const ParticipantData &participant)
{
    std::vector<EndpointData> channel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        participants_[participant.guid.prefix] = participant;
        // insert().second is true only when the peer was not yet in channelPeers_, so a repeated
        // discovery of the same peer does not build its counterparts again. participantLost erases
        // the prefix, which lets a returning peer start afresh.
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
    // Without exchange there are no announcements to match for, and `channel` is empty too,
    // because it is filled only with exchange_.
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

bool EndpointDiscovery::Impl::implicitChannelEndpoint(const rtps::EntityId &id)
{
    return id == rtps::kEntityIdServiceRequestWriter || id == rtps::kEntityIdServiceRequestReader;
}

bool EndpointDiscovery::Impl::implicitChannel(const EndpointData &data) const
{
    return implicitChannelEndpoint(data.guid.entityId) && host_.implicitChannels();
}

// Builds the record the peer would have announced: a local service-request writer yields the
// peer's service-request reader, and the reverse. Topic, type name and policies stay as in the
// local record. Type information and locators are dropped because they describe this participant's
// endpoint; an empty unicast list means the peer's default locators are used.
EndpointData EndpointDiscovery::Impl::counterpart(const EndpointData &local, const GuidPrefix &peer)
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

// Matches again only what depends on the participant's default locators: its endpoints that
// announced none of their own, then the builtin endpoints. An unknown participant is ignored, so a
// late change cannot bring back one that was lost.
void EndpointDiscovery::Impl::participantLocatorsChanged(const ParticipantData &participant)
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
            // Skips other participants' endpoints, those with unicast locators of their own, which
            // the change does not affect, and those in waiting_, whose pairs are still undecided.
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
    // The set is read under the lock, but the matching runs outside it. Without this test a mere
    // locator change would match the secure endpoints with a participant that has not been
    // authenticated.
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

// Does nothing without secure endpoints. The prefix is remembered so that
// participantLocatorsChanged can match the secure endpoints again later.
void EndpointDiscovery::Impl::participantAuthenticated(const ParticipantData &participant)
{
    if (!exchange_ || securePubWriter_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Authentication may finish after the participant was lost. Inserting the prefix then
        // would leave an entry that no loss event removes.
        if (participants_.count(participant.guid.prefix) == 0) {
            return;  // lost meanwhile
        }
        authenticated_.insert(participant.guid.prefix);
    }
    matchSecureBuiltins(participant);
}

void EndpointDiscovery::Impl::matchSecureBuiltins(const ParticipantData &participant)
{
    // The rows read crosswise: the peer's detector flag goes with our writer and the peer's reader
    // id, and its announcer flag with our reader and the peer's writer id.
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

void EndpointDiscovery::Impl::matchBuiltins(const ParticipantData &participant)
{
    // Built like the secure table. When the topic endpoints were not made, the two topic rows
    // carry null for both writer and reader.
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

// Only endpoints whose unicast list equals `previous` follow the participant; one with locators of
// its own keeps them. With previous {A} and current {B}, an endpoint at {A} moves to {B} and one
// at {C} stays. `announceAll` announces {C} again too, but does not report it as changed.
void EndpointDiscovery::Impl::updateLocalUnicast(const std::vector<netio::Locator> &previous, const std::vector<netio::Locator> &current,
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
            // When `previous` equals `current` nothing counts as moved, so only `announceAll` can
            // cause an announcement.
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
            // A second pass, after every local has its new locators: if both ends of a local pair
            // moved, matching them during the first pass could still have used the old locators of
            // one end.
            Local &local = locals_[moved];
            for (const auto &[guid, other] : locals_) {
                // Only existing pairs are refreshed. New locators do not change whether two
                // endpoints fit together, so no new pair is looked for.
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

// Unlike updateLocalUnicast, this compares with the endpoint's own list and takes `current`
// whatever it had before. True means that the endpoint is known, not that something changed.
bool EndpointDiscovery::Impl::updateLocalEndpointUnicast(const Guid &guid, const std::vector<netio::Locator> &current, bool force)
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
        // Kept apart because `force` alone repeats the announcement without a change, and the host
        // is told only of real changes.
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

bool EndpointDiscovery::Impl::updateLocalEndpointMulticast(const Guid &guid,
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
        // Called only once the endpoint is found, and under the lock, so that reading, comparing
        // and storing are one step: of two concurrent updates, the later one cannot be overwritten
        // by an older value. `current` must not call back into discovery, or it would deadlock on
        // mutex_.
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

// Takes a participant out step by step: builtin matches, then tables and pairs, then match
// actions, then the reports to the host, then type lookup. The publication and subscription
// endpoints are used without a null check, so start() must have succeeded.
void EndpointDiscovery::Impl::participantLost(const GuidPrefix &prefix)
{
    {
        // Done first, so that an addLocal from now on no longer asserts a counterpart at this
        // peer.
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
            // If memory runs out, only the later report of this topic is lost; the entry is still
            // erased. The endpoint loop below does the same.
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
            // Pairs are ended while the entry still exists, since its key is needed here;
            // eraseRemote then returns the next position, as the iterator is no longer valid.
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
    // The freed places go to endpoints held back by the limit. This participant's own held ones
    // were forgotten above, so they cannot be admitted after its loss.
    if (!gone.empty()) {
        admitHeld();
    }
}

// Index 1 is for writers and index 0 for readers: limitRemote(100, 50) stores 100 in maxRemote_[1]
// and 50 in maxRemote_[0]. Endpoints already in the table are not touched.
void EndpointDiscovery::Impl::limitRemote(int32_t writers, int32_t readers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    maxRemote_[1] = writers;
    maxRemote_[0] = readers;
}

// Indexed by the local side: 1 for pairs of a local writer, 0 for pairs of a local reader.
void EndpointDiscovery::Impl::limitPairs(int32_t writerReader, int32_t readerWriter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    maxPairs_[1] = writerReader;
    maxPairs_[0] = readerWriter;
}

// Tells whether the unicast list may be left out of the announcement. An encapsulation entry that
// names one of these locators rules it out, since the entry would then refer to a locator the
// record no longer lists. The final comparison also depends on order: {A, B} and {B, A} differ,
// and the list is sent in full. The host must be asked without discovery locks.
bool EndpointDiscovery::Impl::takesParticipantLocators(const EndpointData &data) const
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

// Must be called without mutex_, because takesParticipantLocators asks the host. `secure` has to
// be the value stored with the Local, so that a disposal reaches the readers that got the
// announcement.
void EndpointDiscovery::Impl::announce(const EndpointData &data, rtps::ChangeKind kind, bool secure)
{
    if (implicitChannel(data)) {
        return;  // the participant announcement says it exists
    }
    auto &writer = secure ? (data.isWriter() ? securePubWriter_ : secureSubWriter_)
                          : (data.isWriter() ? pubWriter_ : subWriter_);
    if (writer == nullptr || !exchange_) {
        return;
    }
    // The key derives from the endpoint's GUID, so an update or disposal refers to the same
    // instance as the first announcement.
    const rtps::KeyHash key = keyOf(data.guid);
    std::vector<uint8_t> payload;
    if (kind == rtps::ChangeKind::Alive) {
        if (takesParticipantLocators(data)) {
            // Only the copy that is sent loses its locators; the caller's record and the table
            // keep them. With participant defaults {A, B}, an endpoint at {A, B} is sent without a
            // list and one at {A} with it.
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

// Null `data` means withdrawal: only the GUID is sent, as a disposal. Without a topic writer the
// call does nothing.
void EndpointDiscovery::Impl::announceTopic(const Guid &guid, const TopicData *data)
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

// Runs the actions in the order they were collected, unless hold() returns true, in which case
// none is run here. The methods above call it after releasing mutex_, and that must stay so:
// actions reach code outside the tables, which may enter discovery again.
void EndpointDiscovery::Impl::run(std::vector<Action> &actions)
{
    if (rtps::HeldMatchCalls::hold(actions)) {
        return;
    }
    for (const auto &action : actions) {
        action();
    }
}


EndpointDiscovery::EndpointDiscovery(SedpHost &host, std::chrono::milliseconds typeLookupTimeout, bool exchange,
                                     bool topics)
    : impl_(std::make_unique<Impl>(host, typeLookupTimeout, exchange, topics))
{
}
// Defined here and not in the header, because destroying the unique_ptr needs the complete Impl
// type, which the header only declares.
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
    // `announce` arrives in Impl as `force`: announce again even when the locators are the same.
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
    // `writer` must not be null: Impl tells the side of a local endpoint by that pointer, and
    // would treat one without it as a reader.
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
// The record is taken by value and moved on, so a caller that passes a temporary pays for no copy
// here.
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

