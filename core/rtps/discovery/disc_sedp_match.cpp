/* Endpoint discovery: deciding whether a local endpoint and a remote (or another local) one
 * communicate, and making and ending the pairs (the endpoints' matches and listener calls). */
#include "rtps/discovery/disc_sedp_impl.h"

#include "log/log_rtps.h"

namespace vox::disc {

// An endpoint that announced unicast locators of its own is reached at those the host finds
// reachable. Without any, the default unicast locators of its participant stand in, and if that
// participant is not in participants_ the list is empty.
std::vector<netio::Locator> EndpointDiscovery::Impl::locatorsOf(const EndpointData &remote) const
{
    if (!remote.unicast.empty()) {
        return host_.reachableLocators(remote.unicast);
    }
    auto it = participants_.find(remote.guid.prefix);
    return it != participants_.end() ? it->second.defaultUnicast : std::vector<netio::Locator>{};
}

// Decides one local endpoint against one remote one and brings the pair tables in line: a pair is
// ended, refused, made or refreshed. Expects mutex_ to be held. Calls into writers, readers,
// listeners and the type lookup's send() are not made here but queued in actions, which the caller
// runs once the lock is released.
void EndpointDiscovery::Impl::pair(const Local &local, const EndpointData &remote, std::vector<Action> *actions)
{
    const bool localIsWriter = local.writer != nullptr;
    const EndpointData &w = localIsWriter ? local.data : remote;
    const EndpointData &r = localIsWriter ? remote : local.data;
    if (w.topicName != r.topicName) {
        return;
    }
    std::shared_ptr<const LocalType> fetched;
    // QoS and type can be judged only when the remote type is at hand. An Unknown type starts a
    // fetch, and whether a request must go out comes back in mustSend, so that the sending itself
    // is queued rather than done under the lock.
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
            // While the fetch is pending nothing is decided: a pair that already exists stays, and
            // typesFetched() calls pair() again later. Being in waiting_ also keeps the remote
            // from being pushed out by giveUpPlace() or makeRoom().
            waiting_.insert(remote.guid);
            return;  // decided when the fetch ends
        }
    }
    uint32_t incompatible = 0;
    bool match = false;
    // The fetched type goes into a copy, so the announced data in remotes_ stays as it was
    // received. The copy takes the place of whichever side is the remote one.
    if (fetched != nullptr) {
        EndpointData typed = remote;
        typed.fetchedType = fetched;
        match = localIsWriter ? endpointsMatch(w, typed, &incompatible) : endpointsMatch(typed, r, &incompatible);
    } else {
        match = endpointsMatch(w, r, &incompatible);
    }
    // Keys put the local endpoint first and its peer second. pairsByRemote_ holds the same pair
    // reversed, and the two tables must change together.
    const auto key = std::make_pair(local.data.guid, remote.guid);
    rtps::MatchListener *listener = local.listener;
    const Guid remoteGuid = remote.guid;
    if (!match) {
        // Only a pair that existed has something to undo. Its unmatch is queued before unpaired()
        // offers the freed place, so the old peer is let go before a successor is matched.
        if (pairs_.erase(key) != 0) {
            pairsByRemote_.erase(std::make_pair(remote.guid, local.data.guid));
            unmatchAction(local, remoteGuid, actions);
            unpaired(local.data.guid, remoteGuid, actions);
        }
        // Incompatible QoS is reported whether or not a pair existed, and again on a later
        // announcement that still does not fit. Endpoints of different topics returned above and
        // report nothing.
        if (incompatible != 0 && listener != nullptr) {
            actions->push_back([this, localGuid = local.data.guid, listener, remoteGuid, incompatible] {
                callListener(localGuid, [&] { listener->onIncompatibleQos(remoteGuid, incompatible); });
            });
        }
        return;
    }
    // Both limit checks let an existing key through, so a new announcement of a paired remote
    // still reaches the refresh below even when the limits are full. A refusal leaves the tables
    // without the pair and queues nothing.
    if (localIsWriter && atMatchLimit(local.data, r, key)) {
        return;
    }
    if (atPairLimit(localIsWriter, key)) {
        return;
    }
    const auto locators = locatorsOf(remote);
    const bool reliable = w.qos.reliability == ReliabilityKind::Reliable &&
                          r.qos.reliability == ReliabilityKind::Reliable;
    // For a known pair the insertion changes nothing, but the match action below is queued all the
    // same, which hands the writer or reader the current locators and QoS.
    const bool isNew = pairs_.insert(key).second;
    pairsByRemote_.emplace(remote.guid, local.data.guid);
    // From its first pair on, the remote no longer stands among the never matched, which are the
    // first to lose their places when the table is full.
    if (isNew) {
        everMatched(remote.guid);
    }
    if (localIsWriter) {
        auto writer = local.writer;
        // Application acknowledgment counts only on a pair that is reliable on both sides; with a
        // best-effort side the reader's acknowledgment kind is ignored.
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
    // A new pair is announced through matchedListenerCall(). On a refreshed one a local reader's
    // listener gets onMatchedChanged(), while a local writer's listener gets no call.
    if (isNew && listener != nullptr) {
        actions->push_back([this, key, listener] { matchedListenerCall(key, listener); });
    } else if (!localIsWriter && listener != nullptr) {
        actions->push_back([this, localGuid = local.data.guid, listener, remoteGuid] {
            callListener(localGuid, [&] { listener->onMatchedChanged(remoteGuid); });
        });
    }
}

// Adds a pair to both tables and tells whether it is new. Two local endpoints need two calls, one
// from each side's view: (writer, reader) and (reader, writer).
bool EndpointDiscovery::Impl::addPair(const std::pair<Guid, Guid> &key)
{
    pairsByRemote_.emplace(key.second, key.first);
    return pairs_.insert(key).second;
}

// Takes a pair out of both tables. The result tells whether it existed, which callers use to queue
// an unmatch only for a real pair.
bool EndpointDiscovery::Impl::erasePair(const std::pair<Guid, Guid> &key)
{
    pairsByRemote_.erase(std::make_pair(key.second, key.first));
    return pairs_.erase(key) != 0;
}

// Does for two local endpoints what pair() does for a local and a remote one, with both sides
// handled in one go. The arguments may come in either order. Expects mutex_ to be held and queues
// its calls in actions.
void EndpointDiscovery::Impl::pairLocals(const Local &a, const Local &b, std::vector<Action> *actions)
{
    // If neither argument is a writer, the writer side falls to b, whose writer is null; if both
    // are writers, the reader side has no reader. The check below returns in both cases.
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
        // Only the writer's side goes on to unpaired(), since per-writer match limits are kept for
        // writers alone. The reader's side just loses its match.
        if (erasePair(writerKey)) {
            unmatchAction(writerSide, r.guid, actions);
            unpaired(w.guid, r.guid, actions);
        }
        if (erasePair(readerKey)) {
            unmatchAction(readerSide, w.guid, actions);
        }
        if (incompatible != 0) {
            // Both listeners hear of the same incompatible policies, each with the other
            // endpoint's guid as the peer.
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
    // Asked before either key is added, so a refusal leaves both sides unpaired instead of one
    // half matched. The participant-wide bound of atPairLimit() is not asked, as remotePairs()
    // counts only peers found in remotes_.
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
    // As in pair(), a pair that already existed yields onMatchedChanged() for the reader's
    // listener and nothing for the writer's.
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

// Tells whether the remote type has to be looked up before matching. Without a local type, or
// without type information from the remote, there is nothing to compare, and endpointsMatch()
// decides on the announced data alone.
bool EndpointDiscovery::Impl::needsFetch(const EndpointData &local, const EndpointData &remote)
{
    if (local.localType == nullptr || !remote.hasTypeInformation) {
        return false;
    }
    // Equal minimal identifiers mean that the local type already describes the remote one, and a
    // type that LocalType::find() knows is at hand too. A fetch is needed only when both fail.
    const auto &remoteMinimal = remote.typeInformation.minimal.typeIdWithSize.typeId;
    return remoteMinimal != local.localType->information().minimal.typeIdWithSize.typeId &&
           LocalType::find(remoteMinimal) == nullptr;
}

// Resumes the decisions that pair() put off. Each waiting remote whose complete type identifier
// equals the given one is tried again against the local endpoints of the opposite kind. Takes
// mutex_ itself.
void EndpointDiscovery::Impl::typesFetched(const TypeIdentifierBytes &complete)
{
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            auto remote = remotes_.find(*it);
            // The remote went away while its type was being fetched, so its waiting entry has no
            // further use.
            if (remote == remotes_.end()) {
                it = waiting_.erase(it);
                continue;
            }
            if (remote->second.typeInformation.complete.typeIdWithSize.typeId != complete) {
                ++it;
                continue;
            }
            // The entry goes before pair() runs, because pair() inserts the guid again if the type
            // is still pending; erasing afterwards would lose that.
            it = waiting_.erase(it);
            const EndpointData data = remote->second;
            for (auto &[guid, local] : locals_) {
                if ((local.writer != nullptr) != data.isWriter()) {
                    pair(local, data, &actions);
                }
            }
        }
    }
    // Run after the lock is released, as the actions call into endpoints and listeners, and
    // paired() locks the same non-recursive mutex.
    run(actions);
}

// Takes mutex_ itself, so it must not be called from code that already holds it, such as pair() or
// unpaired().
bool EndpointDiscovery::Impl::paired(const std::pair<Guid, Guid> &key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pairs_.count(key) != 0;
}

// Positive acknowledgments are dropped only when both sides disable them. If the writer disables
// them and the reader does not, the result is true and they stay on.
bool EndpointDiscovery::Impl::positiveAcks(const EndpointData &w, const EndpointData &r)
{
    return !(w.qos.disablePositiveAcks && r.qos.disablePositiveAcks);
}

// Queues the writer's half of a match. The action captures copies, as it runs after the caller's
// data may have changed, and the shared pointer keeps the writer alive until then.
void EndpointDiscovery::Impl::writerMatchAction(const std::pair<Guid, Guid> &key, const std::shared_ptr<rtps::Writer> &writer,
                       const std::vector<netio::Locator> &readerLocators, bool reliable,
                       bool applicationAcknowledging, bool durableReader, bool positive, const std::string &role,
                       bool expectsInlineQos, std::vector<Action> *actions)
{
    actions->push_back([this, key, writer, readerLocators, reliable, applicationAcknowledging, durableReader,
                        positive, role, expectsInlineQos] {
        const Guid &reader = key.second;
        // pairedCall() receives the key with both the match and its reversal. The two inner
        // lambdas borrow from the running action by reference, so they are valid only while it
        // runs.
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

// The reader's counterpart of writerMatchAction(). Liveliness kind and lease are the remote
// writer's values as they stood when the action was queued, and they are set after matchWriter()
// has introduced that writer.
void EndpointDiscovery::Impl::readerMatchAction(const std::pair<Guid, Guid> &key, const std::shared_ptr<rtps::Reader> &reader,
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

// Goes through pairedCall() like the endpoint matches do, with onUnmatched() as the reversal of
// onMatched().
void EndpointDiscovery::Impl::matchedListenerCall(const std::pair<Guid, Guid> &key, rtps::MatchListener *listener)
{
    const Guid &local = key.first;
    const Guid &peer = key.second;
    pairedCall(
            key, [&] { callListener(local, [&] { listener->onMatched(peer); }); },
            [&] { callListener(local, [&] { listener->onUnmatched(peer); }); });
}

// Queues the end of a match: first the endpoint lets its peer go, then the listener hears of it.
// No key is checked when the action runs, so callers invoke this only for a pair they take out of
// the tables.
void EndpointDiscovery::Impl::unmatchAction(const Local &local, const Guid &remoteGuid, std::vector<Action> *actions)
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

// Ends all pairs of one remote. pairsByRemote_ is ordered by remote first, so its pairs lie side
// by side and the walk stops at the first entry of another one.
void EndpointDiscovery::Impl::unpairRemote(const Guid &remote, std::vector<Action> *actions)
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
    // Freed places are offered only after the walk, because unpaired() may make new pairs and so
    // change the tables being walked. By then every pair of the remote is gone and counts no more.
    for (const Guid &local : lost) {
        unpaired(local, remote, actions);
    }
}

bool EndpointDiscovery::Impl::acknowledgesByApplication(const EndpointData &writer, const EndpointData &reader)
{
    return writer.qos.reliability == ReliabilityKind::Reliable &&
           reader.qos.reliability == ReliabilityKind::Reliable &&
           reader.qos.acknowledgment != AcknowledgmentKind::Protocol;
}

// Finds a peer among remote endpoints first, then local ones. The pointer leads into the table, so
// it holds only under mutex_ and until that entry is erased.
const EndpointData *EndpointDiscovery::Impl::pairedReader(const Guid &guid) const
{
    if (auto remote = remotes_.find(guid); remote != remotes_.end()) {
        return &remote->second;
    }
    if (auto local = locals_.find(guid); local != locals_.end()) {
        return &local->second.data;
    }
    return nullptr;
}

// Tells whether the writer may take no further reader. A negative limit means none. With
// matchLimit -1 and appAckMatchLimit 1, a second application-acknowledging reader is refused,
// while a reader with protocol acknowledgment still gets in.
bool EndpointDiscovery::Impl::atMatchLimit(const EndpointData &writer, const EndpointData &reader, const std::pair<Guid, Guid> &key)
{
    const bool appAck = writer.appAckMatchLimit >= 0 && acknowledgesByApplication(writer, reader);
    if ((writer.matchLimit < 0 && !appAck) || pairs_.count(key) != 0) {
        return false;
    }
    int32_t count = 0;
    int32_t appAcks = 0;
    // pairs_ is ordered by local guid first, so the writer's pairs form one run starting here.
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
    // Remembers that this writer turned a reader away, so that unpaired() searches for candidates
    // when one of its pairs ends.
    limited_.insert(writer.guid);
    return true;
}

// Counts the pairs of local writers, or of local readers, whose peer is a remote application
// endpoint. Pairs between two local endpoints drop out because their peers are not in remotes_. It
// walks the whole of pairs_.
std::size_t EndpointDiscovery::Impl::remotePairs(bool writer) const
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

// Applies the participant's bound, index 1 for writers and 0 for readers. Negative means
// unbounded; with a bound of 3 and 3 remote pairs a new one is refused. The cheap tests come
// first, since remotePairs() walks all pairs.
bool EndpointDiscovery::Impl::atPairLimit(bool writer, const std::pair<Guid, Guid> &key)
{
    const int kind = writer ? 1 : 0;
    const int32_t bound = maxPairs_[kind];
    auto remote = remotes_.find(key.second);
    if (bound < 0 || (remote != remotes_.end() && !isApplicationEndpoint(remote->second)) || pairs_.count(key) != 0 ||
        remotePairs(writer) < static_cast<std::size_t>(bound)) {
        return false;
    }
    // The flag does more than limit logging: offerPairPlaces() searches for candidates only when
    // it is set.
    if (!pairLimited_[kind]) {
        pairLimited_[kind] = true;
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                               "%s pairs: the participant's limit of %d is reached; further ones are not "
                               "matched until a place frees (logged once)\n",
                               writer ? "writer-reader" : "reader-writer", bound);
    }
    return true;
}

// Fills places that became free under the participant's bounds. The guid in gone may be a local or
// a remote endpoint; it is skipped on both sides, so an endpoint on its way out is not paired
// again.
void EndpointDiscovery::Impl::offerPairPlaces(const Guid &gone, std::vector<Action> *actions)
{
    for (int kind = 0; kind < 2; ++kind) {
        const bool writer = kind == 1;
        const auto bound = static_cast<std::size_t>(std::max(maxPairs_[kind], 0));
        // Where nothing was refused, count is set equal to bound and the kind is skipped without
        // walking the pairs.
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
                    // pair() may refuse or find no match, so the count rises only if the pair now
                    // exists. With a bound of 3 and 2 pairs, one success fills it and the search
                    // ends.
                    count += pairs_.count({localGuid, guid});
                }
            }
        }
        /* Told again when one more is refused after a place was left free. */
        pairLimited_[kind] = count >= bound;
    }
}

// Follows the loss of one pair: places under the participant's bound are offered first, then those
// under the writer's own limit. Candidates tried here are not yet paired, so a failed match ends
// no pair and does not lead back into this method.
void EndpointDiscovery::Impl::unpaired(const Guid &local, const Guid &gone, std::vector<Action> *actions)
{
    offerPairPlaces(gone, actions);
    // An endpoint that refused nobody has no one to catch up with. Erasing the mark also resets
    // it; atMatchLimit() sets it again if the limit is met during the retries below.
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
    // Local readers are not in remotes_, so they need a pass of their own. They come after the
    // remote ones and get what room is left.
    for (const auto &[guid, other] : locals_) {
        if (other.reader != nullptr && guid != gone && pairs_.count({local, guid}) == 0) {
            pairLocals(writer, other, actions);
        }
    }
}

}  // namespace vox::disc
