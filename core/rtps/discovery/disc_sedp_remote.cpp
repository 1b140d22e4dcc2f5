/* Endpoint discovery: the tables of remote endpoints and topics, what announcements and withdrawals
 * add and take away, and the bounds on what peers can make a participant hold. */
#include "rtps/discovery/disc_sedp_impl.h"

#include "log/log_rtps.h"

namespace vox::disc {

// Returns copies made under the lock, so the caller can use them while discovery goes on changing
// the table.
std::vector<TopicData> EndpointDiscovery::Impl::remoteTopics() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TopicData> result;
    result.reserve(remoteTopics_.size());
    for (const auto &[key, data] : remoteTopics_) {
        result.push_back(data);
    }
    return result;
}

// Puts an endpoint on the ignore list and removes what is known of it, including a held-back
// announcement. The result is false only when the list is full; a guid already on it succeeds and
// is cleaned up again.
bool EndpointDiscovery::Impl::ignoreRemote(const Guid &guid)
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
    // Must come after the block above, since admitHeld() locks mutex_ itself. The removed endpoint
    // may have freed a place for one that was held back.
    admitHeld();
    return true;
}

// Lifts the ban but restores nothing: ignoreRemote() erased the endpoint, so it returns only when
// it is announced again.
bool EndpointDiscovery::Impl::unignoreRemote(const Guid &guid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ignoredEndpoints_.erase(guid) != 0;
}

// Like ignoreRemote(), but for every remote endpoint and topic of one name. Later announcements of
// that name are refused in onTopic() and assertRemoteFrom().
bool EndpointDiscovery::Impl::ignoreTopic(const std::string &topicName)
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
        // Pairs are ended before the entry goes, as the guid passed on lives in that entry.
        // eraseRemote() returns the next iterator, so the loop moves on without a step of its own.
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

std::vector<EndpointData> EndpointDiscovery::Impl::remoteEndpoints() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<EndpointData> result;
    result.reserve(remotes_.size());
    for (const auto &[guid, data] : remotes_) {
        result.push_back(data);
    }
    return result;
}

// Copies the entry out under the lock. When the guid is unknown the result is false and out is
// left untouched.
bool EndpointDiscovery::Impl::remoteEndpoint(const Guid &guid, EndpointData *out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = remotes_.find(guid);
    if (it == remotes_.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

// Looks among remote endpoints first and local ones second, the order pairedReader() uses too. out
// is written only on success.
bool EndpointDiscovery::Impl::endpointData(const Guid &guid, EndpointData *out) const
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

// The counter is atomic, so this can be called without mutex_. Relaxed order suffices for a plain
// tally that guards no other data.
void EndpointDiscovery::Impl::dropMalformed(const char *what)
{
    malformed_.fetch_add(1, std::memory_order_relaxed);
    VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC,
                           VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "%s\n", what);
}

// Finds which endpoint or topic a withdrawal means. A key hash wins over the payload; without one
// the key is decoded from the payload, and a failure there gives false.
bool EndpointDiscovery::Impl::withdrawnGuid(const rtps::Sample &sample, Guid *guid)
{
    if (sample.hasKeyHash) {
        *guid = guidOf(sample.keyHash);
        return true;
    }
    return decodeEndpointKey(sample.payload.data(), sample.payload.size(), guid);
}

// Handles a topic announcement or withdrawal. Entries are keyed by the prefix of the sample's
// writer and the topic's guid, so a participant changes only its own entries, and the same topic
// guid from two participants gives two entries.
void EndpointDiscovery::Impl::onTopic(const rtps::Sample &sample)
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
            // The data is moved out so that the host can be told after the lock is released. An
            // unknown topic returned just above without a report.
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
    // The owner is taken from the sample's writer and overrides whatever the payload decoded to.
    data.participantGuid = Guid{owner, rtps::kEntityIdParticipant};
    bool first = false;
    bool changed = false;
    // If memory runs out while the topic is stored, the announcement is dropped, and the return in
    // the handler keeps the host from hearing of it.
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
            // The bound applies to new topics only; one already in the table is still updated when
            // the table is full.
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
        // The log is armed again only with at least two places free. For a bound of 100 that means
        // 98 entries or fewer, so a single place that frees and fills again does not log each
        // time.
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

// Removes a remote endpoint together with its arrival records, secure mark and counts. Pairs and
// the entry in waiting_ are left to the callers. The map entry goes last, because the steps before
// it read its key and data.
std::map<Guid, EndpointData>::iterator EndpointDiscovery::Impl::eraseRemote(std::map<Guid, EndpointData>::iterator it)
{
    // Called here for its effect on the tables, matched or not: it removes the arrival records,
    // which would otherwise name an endpoint that is gone.
    everMatched(it->first);
    secureRemotes_.erase(it->first);
    countPlaces(it->first.prefix, -1);
    if (isApplicationEndpoint(it->second)) {
        std::size_t &count = remoteCount_[it->second.isWriter() ? 1 : 0];
        count = count > 0 ? count - 1 : 0;
    }
    return remotes_.erase(it);
}

// Moves a participant's count of held endpoints up or down by one; only the sign of by matters.
// byPlaces_ is ordered by count, so going from 2 to 3 replaces (2, prefix) with (3, prefix). At 0
// the participant leaves both tables.
void EndpointDiscovery::Impl::countPlaces(const GuidPrefix &prefix, int by)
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

std::size_t EndpointDiscovery::Impl::placesOf(const GuidPrefix &prefix) const
{
    auto it = placesOf_.find(prefix);
    return it == placesOf_.end() ? 0 : it->second;
}

// Frees one place among the endpoints of one participant and returns the guid given up, or
// nothing. Never matched ones go first, the earliest arrival before later ones; matched ones
// follow only if matchedToo is set. Endpoints waiting for a type are passed over.
std::optional<Guid> EndpointDiscovery::Impl::giveUpPlace(const GuidPrefix &prefix, bool matchedToo, std::vector<Action> *actions)
{
    for (auto it = unmatchedByParticipant_.lower_bound(std::make_pair(prefix, uint64_t{0}));
         it != unmatchedByParticipant_.end() && it->first == prefix; ++it) {
        auto arrival = unmatchedArrivals_.find(it->second);
        if (arrival != unmatchedArrivals_.end() && waiting_.count(arrival->second) == 0) {
            // Copied because eraseRemote() removes the arrival record it is read from. The
            // iterators are not used after that either, as the method returns at once.
            const Guid guid = arrival->second;
            unpairRemote(guid, actions);
            eraseRemote(guid);
            return guid;
        }
    }
    if (!matchedToo) {
        return std::nullopt;
    }
    // Guids sort by prefix, so the participant's endpoints are adjacent. This finds the end of the
    // run, and the loop below goes backwards from there, so the highest guid is given up first.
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
            // The iterator is still valid here: unpairRemote() changes the pair tables and may
            // make new pairs, but erases nothing from remotes_.
            eraseRemote(it);
            return guid;
        }
    }
    return std::nullopt;
}

// Finds room for one new endpoint. True means that it may be added. If pushedOut is set, another
// endpoint was removed for it, and the caller must report that one as lost and run the queued
// actions.
bool EndpointDiscovery::Impl::placeFor(const GuidPrefix &prefix, std::optional<Guid> *pushedOut, std::vector<Action> *actions)
{
    const std::size_t held = placesOf(prefix);
    // The participant's own bound comes first, even if the table has room. At the bound only its
    // own never matched endpoints make way; its matched ones stay and the new one is refused.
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
        // The holder must lead by at least two, so that the move evens things out. With held 3 and
        // most 5 both end at 4; with most 4 they would merely swap counts, and participants could
        // push each other out in turn.
        if (most > held + 1) {
            // Copied because holder refers into byPlaces_, and countPlaces() erases that entry
            // when the place is given up.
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
    // With no participant far enough ahead, the earliest never matched endpoint of the whole table
    // makes way, whoever owns it.
    Guid oldest;
    if (!makeRoom(&oldest)) {
        return false;
    }
    *pushedOut = oldest;
    return true;
}

bool EndpointDiscovery::Impl::eraseRemote(const Guid &guid)
{
    auto it = remotes_.find(guid);
    if (it == remotes_.end()) {
        return false;
    }
    eraseRemote(it);
    return true;
}

// Takes an endpoint out of the three arrival tables; a second call finds nothing and does nothing.
// Losing its pairs later does not bring it back, as entries are made only when assertRemoteFrom()
// adds a new endpoint.
void EndpointDiscovery::Impl::everMatched(const Guid &guid)
{
    auto it = arrivalOf_.find(guid);
    if (it != arrivalOf_.end()) {
        unmatchedArrivals_.erase(it->second);
        unmatchedByParticipant_.erase(std::make_pair(guid.prefix, it->second));
        arrivalOf_.erase(it);
    }
}

// Removes the earliest arrival that was never matched. Arrival numbers only rise, so the first
// entry is the oldest.
bool EndpointDiscovery::Impl::makeRoom(Guid *pushedOut)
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
        // No pairs need ending: pair() calls everMatched() for each new pair, so an endpoint still
        // listed here has none.
        eraseRemote(guid);
        *pushedOut = guid;
        return true;
    }
    // Reached when every endpoint in the table has been matched or is waiting for its type, so
    // none can make way.
    if (!tableRefusalLogged_) {
        tableRefusalLogged_ = true;
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                               "remote endpoints: the table of %zu matched ones is full; new ones are not "
                               "discovered until a place frees (logged once)\n",
                               remotes_.size());
    }
    return false;
}

// Entry point for announcements and withdrawals of remote writers (publication) and readers.
// secure tells whether the sample came over the protected endpoints. Called without mutex_, since
// the methods used below lock it themselves.
void EndpointDiscovery::Impl::onRemote(const rtps::Sample &sample, bool publication, bool secure)
{
    if (sample.kind != rtps::ChangeKind::Alive) {
        Guid guid;
        if (!withdrawnGuid(sample, &guid)) {
            dropMalformed(publication ? "publication withdrawal" : "subscription withdrawal");
            return;
        }
        // A withdrawal in the clear is ignored for an endpoint learned securely; otherwise a plain
        // message could end its matches.
        if (!secure && learnedSecurely(guid)) {
            return;  // only its secure announcements speak for it
        }
        (void) removeRemote(guid, true);
    } else {
        EndpointData data;
        // A writer announced as a subscription, or a reader as a publication, counts as malformed
        // just like data that does not decode.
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

bool EndpointDiscovery::Impl::learnedSecurely(const Guid &guid) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return secureRemotes_.count(guid) != 0;
}

// Tells which endpoints count against the participant's limits. A low byte of 0x02 masked with
// 0xc0 gives 0 and passes, while 0xc2 gives 0xc0 and does not. The four service request topics are
// left out by name, whatever their entity id.
bool EndpointDiscovery::Impl::isApplicationEndpoint(const EndpointData &data)
{
    return (data.guid.entityId.value & 0xc0u) == 0 && data.topicName != "DDSServiceRequest" &&
           data.topicName != "DDSServiceRequestSecure" && data.topicName != "DAVEServiceRequest" &&
           data.topicName != "DAVEServiceRequestSecure";
}

// A negative bound means no limit, and 0 refuses every endpoint of that kind. The sign is tested
// before the cast, which would turn a negative bound into a huge one.
bool EndpointDiscovery::Impl::atRemoteLimit(bool writer) const
{
    const int32_t bound = maxRemote_[writer ? 1 : 0];
    return bound >= 0 && remoteCount_[writer ? 1 : 0] >= static_cast<std::size_t>(bound);
}

// Keeps an announcement that met the participant's limit, so that admitHeld() can take it up when
// a place frees. Expects mutex_ to be held.
void EndpointDiscovery::Impl::holdBack(EndpointData data, bool secure)
{
    const int kind = data.isWriter() ? 1 : 0;
    if (!remoteLimitLogged_[kind]) {
        remoteLimitLogged_[kind] = true;
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                               "remote %s: the participant's limit of %d is reached; further ones are not "
                               "discovered until a place frees (logged once)\n",
                               kind == 1 ? "writers" : "readers", maxRemote_[kind]);
    }
    // A repeated announcement replaces the data kept earlier but not its arrival number, so the
    // endpoint keeps its turn.
    auto known = heldArrival_.find(data.guid);
    if (known != heldArrival_.end()) {
        held_[known->second] = Held{std::move(data), secure};
        return;
    }
    // What may be held is bounded as well, at a quarter of the endpoint table. Beyond that the
    // announcement is dropped, and the endpoint has to be announced again to be considered.
    if (held_.size() >= kMaxRemoteEndpoints / 4) {
        return;
    }
    const uint64_t arrival = ++arrivals_;
    heldArrival_[data.guid] = arrival;
    held_.emplace(arrival, Held{std::move(data), secure});
}

// Takes up held-back endpoints, earliest first, one per round. The lock is released between
// choosing one and asserting it, because assertRemoteFrom() locks mutex_ itself.
void EndpointDiscovery::Impl::admitHeld()
{
    for (;;) {
        Held next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = held_.begin();
            // Writers and readers have separate limits, so an entry whose kind is still full is
            // passed over and does not block one of the other kind behind it.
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
            // Taken out of both tables before it is asserted. assertRemoteFrom() repeats all its
            // checks, so an endpoint whose participant has since gone is dropped, and one that
            // meets the limit again is held anew.
            next = std::move(it->second);
            heldArrival_.erase(next.data.guid);
            held_.erase(it);
        }
        (void) assertRemoteFrom(std::move(next.data), next.secure);
    }
}

// Removes a remote endpoint and returns whether it was in the table. One that was merely held back
// is forgotten too, but yields false and no report. withdrawn is passed on to the host unchanged.
bool EndpointDiscovery::Impl::removeRemote(const Guid &guid, bool withdrawn)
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
    // Only a removed table entry can have freed a place under the limits, so nothing is admitted
    // otherwise.
    if (known) {
        admitHeld();
    }
    return known;
}

// Adds or updates a remote endpoint and matches it with the local ones. False means it was refused
// or held back. Must be called without mutex_, which it takes for the table work and releases
// before it reports to the host.
bool EndpointDiscovery::Impl::assertRemoteFrom(EndpointData data, bool secure)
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
        // All of this is checked under the lock, as the participant may have left or the topic
        // been ignored in the meantime. An endpoint once learned securely cannot be overwritten by
        // an announcement in the clear.
        if (participants_.count(data.guid.prefix) == 0 || ignoredEndpoints_.count(data.guid) != 0 ||
            ignoredTopics_.count(data.topicName) != 0 || (!secure && secureRemotes_.count(data.guid) != 0)) {
            return false;
        }
        // Limits concern new endpoints only. The participant's limit comes before placeFor(), so
        // an endpoint that is merely held back pushes no other one out.
        if (remotes_.count(data.guid) == 0) {
            if (isApplicationEndpoint(data) && atRemoteLimit(data.isWriter())) {
                holdBack(std::move(data), secure);
                return false;
            }
            if (!placeFor(data.guid.prefix, &pushedOut, &actions)) {
                return false;  // nothing was given up: no pair ended
            }
        }
        // Arms the table's log messages again once two places are free, by the same rule as for
        // topics in onTopic().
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
        // Compared before the entry is overwritten, and after the origin fields and vendor resets
        // are applied, so both sides of the comparison have been treated alike.
        changed = !first && !announcedEqual(known->second, data);
        remotes_[data.guid] = data;
        if (secure) {
            secureRemotes_.insert(data.guid);
        }
        // Sets up the records that eraseRemote() takes down. This must precede the pairing below:
        // pair() calls everMatched() on a match, and records added afterwards would list a matched
        // endpoint as never matched.
        if (first) {
            remoteCount_[data.isWriter() ? 1 : 0] += isApplicationEndpoint(data) ? 1 : 0;
            const uint64_t arrival = ++arrivals_;
            unmatchedArrivals_.emplace(arrival, data.guid);
            unmatchedByParticipant_.emplace(data.guid.prefix, arrival);
            arrivalOf_[data.guid] = arrival;
            countPlaces(data.guid.prefix, 1);
        }
        // Runs for a repeated announcement too, so changed QoS can make or end pairs and existing
        // ones are refreshed.
        for (auto &[guid, local] : locals_) {
            if ((local.writer != nullptr) != data.isWriter()) {
                pair(local, data, &actions);
            }
        }
    }
    // The host hears of the endpoint that made way first, then of the new one, and only then do
    // the matches and listener calls run. A listener is thus told of a match after the host knows
    // the endpoint.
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

}  // namespace vox::disc
