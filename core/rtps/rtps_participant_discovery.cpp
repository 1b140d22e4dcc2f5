/* Participant discovery: announcing this participant, taking remote participants' announcements,
 * the table of remote participants and strangers, ignoring participants, leases and the liveliness
 * messages of the participant message endpoints; the discovery host calls of endpoint discovery. */
#include "rtps/rtps_participant_impl.h"

namespace vox::rtps {

/* The pause before the next periodic announcement: a random one between the initial bounds
 * while initial announcements are left, the announcement period after. Called on the event
 * thread (and once before the event is scheduled). */
Clock::duration Participant::Impl::nextAnnouncementDelay()
{
    if (initialAnnouncementsLeft_ <= 0) {
        return config_.announcementPeriod;
    }
    initialAnnouncementsLeft_.fetch_sub(1);
    const auto low = std::max(config_.initialAnnouncementPeriodMin, std::chrono::milliseconds(1));
    const auto high = std::max(config_.initialAnnouncementPeriodMax, low);
    /* xorshift64 seeded by the prefix: participants started together spread out. */
    if (announcementRandom_ == 0) {
        for (uint8_t octet : prefix_) {
            announcementRandom_ = announcementRandom_ * 131 + octet;
        }
        announcementRandom_ |= 1;
    }
    announcementRandom_ ^= announcementRandom_ << 13;
    announcementRandom_ ^= announcementRandom_ >> 7;
    announcementRandom_ ^= announcementRandom_ << 17;
    const auto span = static_cast<uint64_t>((high - low).count()) + 1;
    return low + std::chrono::milliseconds(static_cast<int64_t>(announcementRandom_ % span));
}

/* Sends the announcement to every destination, or only to `to` when given. */
/* The announcements to the default domain's discovery destination (see ParticipantConfig):
 * only by a participant that announces itself by UDPv4 multicast, and not when the destination
 * is already one of its own multicast destinations (domain 0 on the standard ports). */
void Participant::Impl::scheduleDefaultDomainAnnouncements()
{
    const auto period = config_.defaultDomainAnnouncementPeriod;
    if (period <= std::chrono::milliseconds(0)) {
        return;
    }
    netio::Locator destination = netio::makeUdpv4Locator(0xefff0001u, 7400);
    const bool multicastUdpv4 = std::any_of(metaMulticast_.begin(), metaMulticast_.end(), [](const netio::Locator &l) {
        return l.kind == netio::kLocatorKindUdpv4;
    });
    if (!multicastUdpv4 || std::find(metaMulticast_.begin(), metaMulticast_.end(), destination) != metaMulticast_.end()) {
        return;
    }
    defaultDomainEvent_ = event_->schedule(Clock::now(), [this, destination, period] {
        const std::vector<netio::Locator> to{destination};
        announce(&to);
        return Clock::now() + period;
    });
}

void Participant::Impl::announce(const std::vector<netio::Locator> *to, const GuidPrefix *addressee)
{
    std::vector<netio::Locator> destinations;
    if (to != nullptr) {
        destinations = *to;
    } else {
        /* A remote that listens on a multicast locator and whose announcements arrive by
         * multicast gets ours that way too; the others (initial peers, no multicast) at
         * their unicast locators. Sending every announcement to every remote's unicast
         * locators as well would cost each participant a datagram per known participant
         * besides the multicast one. */
        std::lock_guard<std::mutex> lock(mutex_);
        destinations = announcementDestinations_;
        const auto now = Clock::now();
        const auto lease = toClock(config_.leaseDuration);
        for (auto &[prefix, remote] : remotes_) {
            const bool byMulticast = remote.heardOnMulticast && !remote.data.metatrafficMulticast.empty() &&
                                     !metaMulticast_.empty();
            /* A proven one (it sent builtin traffic addressed to us: it has our announcement)
             * that got one of ours of its own within half a period needs no copy now, when the
             * next period's reaches it well within our lease. This spares a participant that
             * starts among many a copy of each of its first announcements to every participant
             * that answered it (their own announcements came to it directed, not yet by
             * multicast). */
            if (!byMulticast && config_.security == nullptr && remote.proven &&
                now - remote.lastAnnouncedTo < config_.announcementPeriod / 2 &&
                2 * (now - remote.lastAnnouncedTo + config_.announcementPeriod) < lease) {
                continue;
            }
            if (!byMulticast) {
                remote.lastAnnouncedTo = now;
            }
            /* A stranger (it sent nothing but announcements, and may not exist) at one
             * locator only, the one its announcements came from: anyone can announce a
             * participant with many locators of somebody else's. */
            if (!byMulticast && remote.answered) {
                destinations.insert(destinations.end(), remote.data.metatrafficUnicast.begin(),
                                    remote.data.metatrafficUnicast.end());
            } else if (!byMulticast && remote.replyTo.kind != netio::kLocatorKindInvalid) {
                destinations.push_back(remote.replyTo);
            }
        }
    }
    destinations = metatrafficOnly(std::move(destinations));
    std::sort(destinations.begin(), destinations.end());
    destinations.erase(std::unique(destinations.begin(), destinations.end()), destinations.end());
    MessageBuilder b(prefix_);
    if (addressee != nullptr) {
        b.infoDestination(*addressee);
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(*addressee);
        if (it != remotes_.end()) {
            it->second.lastAnnouncedTo = Clock::now();
        }
    }
    b.infoTimestamp(toWireTime(osapi::wallClockNow()));
    const KeyHash key = toOctets(Guid{prefix_, kEntityIdParticipant});
    const auto qos = encodeInlineQos(&key, nullptr);
    std::vector<uint8_t> announcement;
    {
        std::lock_guard<std::mutex> lock(locatorMutex_);
        announcement = announcement_;
    }
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, qos.data(), qos.size(), announcement.data(),
           announcement.size(), false);
    /* Never after the goodbye (an answer from a receive thread, a repeated one from the event
     * thread while the participant closes): it would make others discover it again for a whole
     * lease. */
    std::lock_guard<std::mutex> lock(goodbyeMutex_);
    if (!goodbyeSent_) {
        sendTo(destinations, b);
    }
}

std::vector<disc::ParticipantData> Participant::Impl::remoteParticipants() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<disc::ParticipantData> result;
    for (const auto &[prefix, remote] : remotes_) {
        result.push_back(remote.data);
    }
    return result;
}

bool Participant::Impl::remoteParticipant(const GuidPrefix &prefix, disc::ParticipantData *out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = remotes_.find(prefix);
    if (it == remotes_.end()) {
        return false;
    }
    *out = it->second.data;
    return true;
}

bool Participant::Impl::admitRemoteEndpoint(const disc::EndpointData &data)
{
    return config_.security == nullptr || config_.security->onRemoteEndpoint(data);
}

void Participant::Impl::remoteEndpointDiscovered(const disc::EndpointData &data)
{
    if (listener_ != nullptr) {
        listener_->onEndpointDiscovered(data);
    }
}

void Participant::Impl::remoteEndpointChanged(const disc::EndpointData &data)
{
    if (listener_ != nullptr) {
        listener_->onEndpointChanged(data);
    }
}

void Participant::Impl::remoteEndpointLost(const Guid &guid, bool withdrawn)
{
    if (listener_ != nullptr) {
        listener_->onEndpointLost(guid, withdrawn);
    }
}

void Participant::Impl::remoteTopicDiscovered(const disc::TopicData &data)
{
    if (listener_ != nullptr) {
        listener_->onTopicDiscovered(data);
    }
}

void Participant::Impl::remoteTopicChanged(const disc::TopicData &data)
{
    if (listener_ != nullptr) {
        listener_->onTopicChanged(data);
    }
}

void Participant::Impl::remoteTopicLost(const disc::TopicData &data, bool withdrawn)
{
    if (listener_ != nullptr) {
        listener_->onTopicLost(data, withdrawn);
    }
}

void Participant::Impl::localEndpointChanged(const disc::EndpointData &data)
{
    if (listener_ == nullptr) {
        return;
    }
    if (tlsDeferredLocalChanges != nullptr && tlsDeferredLocalChanges->owner == this) {
        tlsDeferredLocalChanges->endpoints.push_back(data);
        return;
    }
    listener_->onLocalEndpointChanged(data);
}

bool Participant::Impl::updateLocalEndpoint(const Guid &endpoint, const std::function<void(disc::EndpointData &)> &change)
{
    return sedp_ != nullptr && sedp_->changeLocal(endpoint, change);
}

disc::ParticipantData Participant::Impl::localParticipantData() const
{
    std::lock_guard<std::mutex> lock(locatorMutex_);
    return announcedData();
}

/* Serialised with the locator updates, so that each change is announced and reported whole
 * and in order. */
bool Participant::Impl::setAnnouncedData(const std::string &entityName, const std::vector<uint8_t> &userData)
{
    if (!ready_.load(std::memory_order_acquire)) {
        return false;
    }
    return relocating([&] {
        {
            std::lock_guard<std::mutex> lock(locatorMutex_);
            if (config_.entityName == entityName && config_.userData == userData) {
                return false;
            }
            config_.entityName = entityName;
            config_.userData = userData;
        }
        buildAnnouncement();
        announce(nullptr);
        localParticipantChanged();
        return true;
    });
}

void Participant::Impl::assertLiveliness()
{
    std::vector<std::shared_ptr<WriterEndpoint>> writers;
    snapshotEndpoints(&writers, nullptr);
    for (const auto &w : writers) {
        w->participantAsserted();
    }
    sendParticipantMessage(kManualLivelinessUpdate);
}

/* Where a remote whose datagrams came from `source` is answered, of its locators: that address
 * and port, else the first on that address. A UDP source on none of them gets the answer at its
 * own address, on the port of the first locator of its kind: it is the address the remote sends
 * from (one it does not announce, behind another interface), and the locators it names may be
 * anybody's. Else (no source, or another kind) the first locator; none of an empty list. */
netio::Locator Participant::Impl::replyLocator(const std::vector<netio::Locator> &locators, const netio::Locator &source)
{
    if (locators.empty()) {
        return netio::Locator{};
    }
    const netio::Locator *sameAddress = nullptr;
    const netio::Locator *sameKind = nullptr;
    for (const netio::Locator &l : locators) {
        if (l == source) {
            return l;
        }
        if (source.kind == netio::kLocatorKindInvalid || l.kind != source.kind) {
            continue;
        }
        if (sameAddress == nullptr && l.address == source.address) {
            sameAddress = &l;
        }
        if (sameKind == nullptr) {
            sameKind = &l;
        }
    }
    if (sameAddress != nullptr) {
        return *sameAddress;
    }
    if (sameKind != nullptr && (source.kind == netio::kLocatorKindUdpv4 || source.kind == netio::kLocatorKindUdpv6)) {
        netio::Locator at = *sameKind;
        at.address = source.address;
        return at;
    }
    return locators.front();
}

std::vector<netio::Locator> Participant::Impl::replyLocators(const std::vector<netio::Locator> &locators,
                                                 const netio::Locator &source)
{
    if (locators.empty()) {
        return {};
    }
    return {replyLocator(locators, source)};
}

/* Under mutex_: what our endpoints (builtin ones, and user ones that take the participant's
 * locators) are matched with. A stranger is sent to at one locator of each list, the one its
 * announcements come from: anyone can announce a participant that names many locators of
 * somebody else's, and everything sent to it (endpoint announcements, heartbeats,
 * acknowledgments) would go to each. Once it answered, at all of them. */
disc::ParticipantData Participant::Impl::sendingData(const Remote &remote)
{
    if (remote.answered) {
        return remote.data;
    }
    disc::ParticipantData data = remote.data;
    data.metatrafficUnicast = replyLocators(data.metatrafficUnicast, remote.lastSource);
    data.defaultUnicast = replyLocators(data.defaultUnicast, remote.lastSource);
    return data;
}

/* Under mutex_: removes a remote participant from the table (and from the strangers). */
std::map<GuidPrefix, Participant::Impl::Remote>::iterator Participant::Impl::eraseRemote(std::map<GuidPrefix, Remote>::iterator it)
{
    if (!it->second.answered) {
        forgetStranger(it->second);
    }
    reach_.forget(it->first);
    dropHeldAnnouncements(it->first);
    return remotes_.erase(it);
}

bool Participant::Impl::eraseRemote(const GuidPrefix &prefix)
{
    auto it = remotes_.find(prefix);
    if (it == remotes_.end()) {
        return false;
    }
    eraseRemote(it);
    return true;
}

/* Under mutex_: whether a participant not in the table may enter it as a stranger. When the
 * strangers' share or the whole table is full, the stranger that came first (and is not
 * being matched right now) makes room: its GUID goes to `pushedOut`, to be forgotten once the
 * lock is released. False when no place can be had (the table is full of participants that
 * answered): the refusal is logged once until a place frees. */
/* The places strangers from one address may take: as many participants as one host can run in
 * this domain (its participant indexes), within the strangers' share. */
std::size_t Participant::Impl::strangersPerAddress() const
{
    const int32_t maxIndex = netio::maxParticipantIndex(config_.ports);
    if (maxIndex < 0) {
        return kMinStrangersPerAddress;
    }
    return std::min(kMaxStrangers, static_cast<std::size_t>(maxIndex) + 1);
}

bool Participant::Impl::makeRoomForStranger(const netio::Locator &fromAddress, std::vector<Guid> *pushedOut)
{
    if (config_.maxRemoteParticipants >= 0 &&
        remotes_.size() >= static_cast<std::size_t>(config_.maxRemoteParticipants)) {
        if (!limitReachedLogged_) {
            limitReachedLogged_ = true;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                                   "remote participants: the participant's limit of %d is reached; new "
                                   "participants are not discovered until a place frees (logged once)\n",
                                   config_.maxRemoteParticipants);
        }
        return false;
    }
    limitReachedLogged_ = false;
    auto held = strangersAt_.find(fromAddress);
    const std::size_t fromHere = held == strangersAt_.end() ? 0 : held->second;
    const std::size_t perAddress = strangersPerAddress();
    if (fromHere < perAddress && strangers_.size() < kMaxStrangers &&
        remotes_.size() < kMaxRemoteParticipants) {
        tableFullLogged_ = strangersPushedOutLogged_ = false;
        return true;
    }
    /* The address that gives up a place: this one when it holds its share, else the one
     * that holds the most. */
    netio::Locator from = fromAddress;
    if (fromHere < perAddress && !strangersByPlaces_.empty()) {
        from = strangersByPlaces_.rbegin()->second;
    }
    for (auto oldest = strangersByAddress_.lower_bound(std::make_pair(from, uint64_t{0}));
         oldest != strangersByAddress_.end() && oldest->first == from; ++oldest) {
        auto stranger = strangers_.find(oldest->second);
        if (stranger == strangers_.end()) {
            continue;
        }
        auto it = remotes_.find(stranger->second);
        if (it == remotes_.end() || it->second.matching) {
            continue;
        }
        if (!strangersPushedOutLogged_) {
            strangersPushedOutLogged_ = true;
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                                   "remote participant %s: %zu participants that acknowledged nothing are "
                                   "known; the earliest of the address that has the most make room for later "
                                   "ones (logged once)\n",
                                   prefixText(stranger->second).c_str(), strangers_.size());
        }
        pushedOut->push_back(it->second.data.guid);
        eraseRemote(it);
        return true;
    }
    if (!tableFullLogged_) {
        tableFullLogged_ = true;
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                               "remote participants: the table of %zu is full; new participants are not "
                               "discovered until a place frees (logged once)\n",
                               remotes_.size());
    }
    return false;
}

std::string Participant::Impl::prefixText(const GuidPrefix &prefix)
{
    char text[3 * 12 + 1] = {0};
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", prefix[i]);
    }
    return text;
}

/* Without the table lock: the strangers pushed out are forgotten as if their lease had run
 * out. */
void Participant::Impl::forgetPushedOut(const std::vector<Guid> &pushedOut)
{
    if (pushedOut.empty()) {
        return;
    }
    remoteMatched_.notify_all();
    for (const Guid &guid : pushedOut) {
        unmatchParticipantMessages(guid.prefix);
        if (sedp_ != nullptr) {
            sedp_->remoteParticipantLost(guid.prefix);
        }
        if (listener_ != nullptr) {
            listener_->onParticipantLost(guid, true);
        }
    }
}

/* A remote participant's builtin endpoints spoke to ours (something other than an
 * announcement came from it, at `source`). Called by the receive path at most once per
 * datagram, for discovery and liveliness traffic only. */
void Participant::Impl::heardFrom(const GuidPrefix &prefix, const netio::Locator &source, bool addressedToUs)
{
    bool prove = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it == remotes_.end()) {
            return;
        }
        if (source.kind != netio::kLocatorKindInvalid) {
            reach_.heard(prefix, source);
        }
        prove = addressedToUs && !it->second.proven;
    }
    if (prove) {
        provenBy(prefix);
        /* On the receive path: what it announced meanwhile goes to the readers now. */
        releaseHeldAnnouncements(prefix);
    }
}

/* A known participant sent builtin traffic addressed to this one: it receives where we send, and
 * our endpoints are matched with it now. While the thread that discovered it is still at work,
 * that thread matches them (handleSpdp). */
void Participant::Impl::provenBy(const GuidPrefix &prefix)
{
    disc::ParticipantData sending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it == remotes_.end() || it->second.proven) {
            return;
        }
        it->second.proven = true;
        if (it->second.matching || !it->second.authenticated) {
            return;
        }
        it->second.matching = true;
        sending = sendingData(it->second);
    }
    matchParticipantMessages(sending);
    if (sedp_ != nullptr) {
        sedp_->remoteParticipantDiscovered(sending);
    }
    bool moved = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it != remotes_.end()) {
            it->second.matching = false;
            moved = movedWhileMatching(it->second, &sending);
        }
    }
    if (moved) {
        rematch(sending);
    }
    remoteMatched_.notify_all();
}

/* Under mutex_, as a thread ends matching our endpoints with `remote`: whether what they are to
 * be matched with changed from `*matched` meanwhile, which then becomes that. A remote that
 * answered while it was being matched (acknowledgedOurs leaves it to the matching thread) is
 * sent to at all its locators now, not only at the one a stranger gets. */
bool Participant::Impl::movedWhileMatching(const Remote &remote, disc::ParticipantData *matched) const
{
    if (!remote.authenticated) {
        return false;
    }
    disc::ParticipantData now = sendingData(remote);
    if (now == *matched) {
        return false;
    }
    *matched = std::move(now);
    return true;
}

/* Our endpoints take the remote's locators as `data` gives them now. */
void Participant::Impl::rematch(const disc::ParticipantData &data)
{
    matchParticipantMessages(data);
    if (sedp_ != nullptr) {
        sedp_->remoteParticipantLocatorsChanged(data);
    }
}

/* Our announcement's companion to a participant not proven yet: a heartbeat of our
 * participant-message writer addressed to it, which it answers once it knows us (and which
 * proves us to a participant of this engine). */
void Participant::Impl::probe(const disc::ParticipantData &data, const std::vector<netio::Locator> &to)
{
    if (messageWriter_ != nullptr && !to.empty()) {
        messageWriter_->probe(Guid{data.guid.prefix, kEntityIdParticipantMessageReader}, to);
    }
}

/* Whether a remote participant is known and still a stranger. */
bool Participant::Impl::isStranger(const GuidPrefix &prefix) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = remotes_.find(prefix);
    return it != remotes_.end() && !it->second.answered;
}

/* A remote participant acknowledged a change one of our builtin writers sent it: it read
 * what we sent to it, which a participant made up by someone who only sends cannot do; it is
 * no stranger any more. With a security layer, anyone can send builtin traffic (a handshake
 * request): only authentication (setAuthenticated) makes a participant no stranger. */
void Participant::Impl::acknowledgedOurs(const GuidPrefix &prefix)
{
    disc::ParticipantData all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it == remotes_.end() || (config_.security != nullptr && !it->second.secured)) {
            return;
        }
        const disc::ParticipantData before = sendingData(it->second);
        markAnswered(it->second);
        if (!it->second.answered || !it->second.authenticated || it->second.matching ||
            before == it->second.data) {
            return;
        }
        all = it->second.data;
    }
    /* It reads what we send it: our endpoints take all its locators. */
    rematch(all);
}

/* Under mutex_: the remote is no stranger any more. The places of those that answered are
 * bounded too, so that strangers always have theirs: a later participant always gets in. */
void Participant::Impl::markAnswered(Remote &remote)
{
    if (!remote.answered && remotes_.size() - strangers_.size() < kMaxRemoteParticipants - kMaxStrangers) {
        forgetStranger(remote);
        remote.answered = true;
    }
}

/* Under mutex_: a remote enters the strangers, or leaves them. */
void Participant::Impl::addStranger(const Remote &remote)
{
    strangers_.emplace(remote.arrival, remote.data.guid.prefix);
    strangersByAddress_.emplace(remote.fromAddress, remote.arrival);
    countStrangersAt(remote.fromAddress, 1);
}

void Participant::Impl::forgetStranger(const Remote &remote)
{
    if (strangers_.erase(remote.arrival) != 0) {
        strangersByAddress_.erase(std::make_pair(remote.fromAddress, remote.arrival));
        countStrangersAt(remote.fromAddress, -1);
    }
}

void Participant::Impl::countStrangersAt(const netio::Locator &address, int by)
{
    auto it = strangersAt_.find(address);
    const std::size_t before = it == strangersAt_.end() ? 0 : it->second;
    const std::size_t after = by > 0 ? before + 1 : (before > 0 ? before - 1 : 0);
    if (before != 0) {
        strangersByPlaces_.erase(std::make_pair(before, address));
    }
    if (after != 0) {
        strangersByPlaces_.emplace(after, address);
        strangersAt_[address] = after;
    } else if (it != strangersAt_.end()) {
        strangersAt_.erase(it);
    }
}

/* An announcement's source address, the port left out: where strangers are counted. */
netio::Locator Participant::Impl::addressOf(const netio::Locator &source)
{
    netio::Locator address = source;
    address.port = 0;
    return address;
}

/* A stateless-channel message came from `source`: the channel answers the participant there
 * (at the one of its announced locators that matches), and nowhere else. */
void Participant::Impl::statelessHeardAt(const GuidPrefix &prefix, const netio::Locator &source)
{
    netio::Locator to{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it == remotes_.end() || source.kind == netio::kLocatorKindInvalid ||
            it->second.data.metatrafficUnicast.empty() ||
            (it->second.data.builtinEndpoints & kBuiltinStatelessMessageReader) == 0) {
            return;
        }
        to = replyLocator(it->second.data.metatrafficUnicast, source);
        if (to == it->second.statelessTo) {
            return;
        }
        it->second.statelessTo = to;
    }
    statelessWriter_->matchReader(Guid{prefix, kEntityIdStatelessMessageReader}, {to}, false);
}

bool Participant::Impl::ignoreParticipant(const GuidPrefix &prefix)
{
    if (prefix == prefix_) {
        return true;  // what we send ourselves never comes back through the receive path
    }
    bool removed = false;
    IgnoredRemote entry;
    entry.heard = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto known = remotes_.find(prefix);
        if (known != remotes_.end()) {
            entry.lease = toClock(known->second.data.leaseDuration);
        }
    }
    {
        std::lock_guard<std::mutex> ignoreLock(ignoredMutex_);
        if (ignoredPrefixes_.count(prefix) == 0) {
            if (ignoredPrefixes_.size() >= kMaxIgnoredParticipants) {
                return false;
            }
            ignoredPrefixes_.emplace(prefix, entry);
            anyIgnored_.store(true, std::memory_order_release);
        }
    }
    /* From here on the receive path drops what it sends; a receive thread already past the
     * check may still be matching it: wait for that before forgetting it, as a goodbye does. */
    {
        std::unique_lock<std::mutex> lock(mutex_);
        remoteMatched_.wait(lock, [&] {
            auto found = remotes_.find(prefix);
            return found == remotes_.end() || !found->second.matching;
        });
        removed = eraseRemote(prefix);
    }
    if (removed) {
        unmatchParticipantMessages(prefix);
    }
    /* Also when it was not (yet) a remote: endpoint discovery may hold its endpoints. */
    if (sedp_ != nullptr) {
        sedp_->remoteParticipantLost(prefix);
    }
    if (removed && listener_ != nullptr) {
        listener_->onParticipantLost(Guid{prefix, kEntityIdParticipant}, false);
    }
    return true;
}

/* The application vouches for the endpoint's participant: it is proven, and the endpoint is
 * matched once whichever thread matches our endpoints with the participant (this one, the one
 * discovering it, or one that proved it just before) is done. Waiting first and proving after
 * would let another thread prove it in between and still be matching when the endpoint is. */
bool Participant::Impl::assertRemoteEndpoint(const disc::EndpointData &data)
{
    if (sedp_ == nullptr) {
        return false;
    }
    provenBy(data.guid.prefix);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        remoteMatched_.wait_for(lock, kAssertWait, [&] {
            auto found = remotes_.find(data.guid.prefix);
            return found == remotes_.end() || !found->second.matching;
        });
    }
    return sedp_->assertRemote(data);
}

bool Participant::Impl::removeRemoteEndpoint(const Guid &guid, bool withdrawn)
{
    return sedp_ != nullptr && sedp_->removeRemote(guid, withdrawn);
}

/* Runs the announcement's receive path with the data encoded as an announcement would be. */
bool Participant::Impl::assertRemoteParticipant(const disc::ParticipantData &data)
{
    if (data.guid.prefix == prefix_) {
        return false;
    }
    const std::vector<uint8_t> payload = disc::encodeParticipantData(data);
    ReceiveContext ctx;
    ctx.sourceVersion = data.protocolVersion;
    ctx.sourceVendor = data.vendorId;
    ctx.sourcePrefix = data.guid.prefix;
    ctx.received = Clock::now();
    DataSubmessage m;
    m.readerId = kEntityIdSpdpReader;
    m.writerId = kEntityIdSpdpWriter;
    /* Never older than a goodbye the participant sent. */
    m.writerSn = std::numeric_limits<SequenceNumber>::max();
    m.hasData = true;
    m.payload = payload.data();
    m.payloadSize = payload.size();
    const netio::Locator source = data.metatrafficUnicast.empty() ? netio::Locator{} : data.metatrafficUnicast.front();
    handleSpdp(ctx, m, false, source);
    std::lock_guard<std::mutex> lock(mutex_);
    return remotes_.count(data.guid.prefix) != 0;
}

/* As a goodbye: waits for a receive thread still matching it, then forgets it. */
bool Participant::Impl::removeRemoteParticipant(const GuidPrefix &prefix)
{
    bool removed = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        remoteMatched_.wait(lock, [&] {
            auto found = remotes_.find(prefix);
            return found == remotes_.end() || !found->second.matching;
        });
        removed = eraseRemote(prefix);
    }
    if (!removed) {
        return false;
    }
    unmatchParticipantMessages(prefix);
    if (sedp_ != nullptr) {
        sedp_->remoteParticipantLost(prefix);
    }
    if (listener_ != nullptr) {
        listener_->onParticipantLost(Guid{prefix, kEntityIdParticipant}, false);
    }
    return true;
}

bool Participant::Impl::ignoredListed(const GuidPrefix &prefix) const
{
    std::lock_guard<std::mutex> lock(ignoredMutex_);
    return ignoredPrefixes_.count(prefix) != 0;
}

/* An ignored participant's announcement, dropped: it still lives, or (a dispose) it left. An
 * announcement sent before its goodbye but read after it (it came through another socket, or was
 * sent while the participant was closing) leaves it gone, as for a participant not ignored; one
 * sent after the goodbye says it is back. */
void Participant::Impl::heardFromIgnored(const GuidPrefix &prefix, const DataSubmessage &m)
{
    const bool leaving =
            m.qos.hasStatusInfo && (m.qos.statusInfo & (kStatusInfoDisposed | kStatusInfoUnregistered)) != 0;
    /* The table lock first, as on the receive path, and held throughout: a goodbye and a late
     * announcement read on two threads at once cannot both see the other not yet. */
    std::lock_guard<std::mutex> tableLock(mutex_);
    if (leaving) {
        rememberDeparture(prefix, m.writerSn);
    } else if (sentBeforeItsGoodbye(prefix, m.writerSn)) {
        return;
    }
    std::lock_guard<std::mutex> lock(ignoredMutex_);
    auto it = ignoredPrefixes_.find(prefix);
    if (it != ignoredPrefixes_.end()) {
        it->second.gone = leaving;
        it->second.heard = Clock::now();
    }
}

/* Whether an ignored participant is alive: it has not left, and announced itself within the
 * lease it had when it was ignored. */
bool Participant::Impl::ignoredParticipantAlive(const GuidPrefix &prefix) const
{
    std::lock_guard<std::mutex> lock(ignoredMutex_);
    auto it = ignoredPrefixes_.find(prefix);
    return it != ignoredPrefixes_.end() && !it->second.gone && Clock::now() - it->second.heard <= it->second.lease;
}

/* The participant is ignored no more: it is discovered from its next announcement. */
bool Participant::Impl::unignoreParticipant(const GuidPrefix &prefix)
{
    std::lock_guard<std::mutex> lock(ignoredMutex_);
    if (ignoredPrefixes_.erase(prefix) == 0) {
        return false;
    }
    anyIgnored_.store(!ignoredPrefixes_.empty(), std::memory_order_release);
    return true;
}

/* Tells the listener what the participant announces now (once the relocation lock is let go). */
void Participant::Impl::localParticipantChanged()
{
    if (listener_ == nullptr) {
        return;
    }
    if (tlsDeferredLocalChanges != nullptr && tlsDeferredLocalChanges->owner == this) {
        tlsDeferredLocalChanges->participant = true;
        return;
    }
    listener_->onLocalParticipantChanged(localParticipantData());
}

void Participant::Impl::buildAnnouncement()
{
    std::lock_guard<std::mutex> lock(locatorMutex_);
    const disc::ParticipantData d = announcedData();
    builtinEndpoints_.store(d.builtinEndpoints, std::memory_order_relaxed);
    announcement_ = disc::encodeParticipantData(d);
}

/* Under locatorMutex_: the record the participant announces. */
disc::ParticipantData Participant::Impl::announcedData() const
{
    disc::ParticipantData d;
    d.guid = Guid{prefix_, kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = static_cast<uint32_t>(config_.domainId);
    d.metatrafficUnicast = metaUnicast_;
    d.metatrafficMulticast = metaMulticast_;
    d.defaultUnicast = userUnicast_;
    d.leaseDuration = config_.leaseDuration;
    d.serviceKind = config_.serviceKind;
    if (implicitChannels()) {
        d.ownChannels = disc::kOwnChannelServiceRequest;
    }
    d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector;
    if (messageWriter_ != nullptr && !protects(kParticipantSecurityLivelinessProtected)) {
        d.builtinEndpoints |= disc::kBuiltinParticipantMessageWriter | disc::kBuiltinParticipantMessageReader;
    }
    if (sedp_ != nullptr && config_.endpointDiscovery) {
        d.builtinEndpoints |= sedp_->builtinEndpoints();
    }
    if (config_.security != nullptr) {
        d.builtinEndpoints |= kBuiltinStatelessMessageWriter | kBuiltinStatelessMessageReader |
                              kBuiltinVolatileSecureWriter | kBuiltinVolatileSecureReader;
        if (secureMessageWriter_ != nullptr) {
            d.builtinEndpoints |= kBuiltinParticipantMessageSecureWriter | kBuiltinParticipantMessageSecureReader;
        }
        d.identityToken = config_.identityToken;
        d.permissionsToken = config_.permissionsToken;
        d.securityInfo = config_.securityInfo;
    }
    d.entityName = config_.entityName;
    d.userData = config_.userData;
    d.domainTag = config_.domainTag;
    d.properties = config_.properties;
    d.roleName = config_.roleName;
    d.partitions = config_.partitions;
    return d;
}

void Participant::Impl::sendDispose()
{
    MessageBuilder b(prefix_);
    b.infoTimestamp(toWireTime(osapi::wallClockNow()));
    const KeyHash key = toOctets(Guid{prefix_, kEntityIdParticipant});
    const uint32_t status = kStatusInfoDisposed | kStatusInfoUnregistered;
    const auto qos = encodeInlineQos(&key, &status);
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 2, qos.data(), qos.size(), nullptr, 0, false);
    std::vector<netio::Locator> destinations;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        destinations = announcementDestinations_;
        for (const auto &[prefix, remote] : remotes_) {
            const auto to = sendingData(remote).metatrafficUnicast;
            destinations.insert(destinations.end(), to.begin(), to.end());
        }
    }
    std::lock_guard<std::mutex> lock(goodbyeMutex_);
    goodbyeSent_ = true;
    sendTo(metatrafficOnly(std::move(destinations)), b);
}

/* Under mutex_: whether `source` is an address the remote speaks from: the one its
 * announcements came from, one its builtin endpoints were heard from, or one of the unicast
 * locators it announces (an unknown source, a datagram handed in, counts). */
bool Participant::Impl::speaksFrom(const GuidPrefix &prefix, const Remote &remote, const netio::Locator &source) const
{
    if (source.kind == netio::kLocatorKindInvalid) {
        return true;
    }
    const netio::Locator address = addressOf(source);
    if (address == remote.fromAddress || address == addressOf(remote.lastSource) || reach_.heardFrom(prefix, source)) {
        return true;
    }
    const auto locators = unicastOf(remote.data);
    return std::any_of(locators.begin(), locators.end(),
                       [&](const netio::Locator &l) { return addressOf(l) == address; });
}

/* Called with mutex_ held. */
void Participant::Impl::rememberDeparture(const GuidPrefix &prefix, SequenceNumber goodbye)
{
    const auto now = Clock::now();
    for (auto it = departed_.begin(); it != departed_.end();) {
        it = now - it->second.at > kDepartureMemory ? departed_.erase(it) : std::next(it);
    }
    if (departed_.size() < kMaxRemoteParticipants) {
        departed_[prefix] = Departed{goodbye, now};
    }
}

/* Called with mutex_ held: true for an announcement sent before the participant's recent
 * goodbye. A later one (a participant that came back under the same prefix) clears the
 * record. */
bool Participant::Impl::sentBeforeItsGoodbye(const GuidPrefix &prefix, SequenceNumber sn)
{
    auto it = departed_.find(prefix);
    if (it == departed_.end()) {
        return false;
    }
    if (sn <= it->second.goodbye && Clock::now() - it->second.at <= kDepartureMemory) {
        return true;
    }
    departed_.erase(it);
    return false;
}

void Participant::Impl::handleSpdp(const ReceiveContext &ctx, const DataSubmessage &m, bool viaMulticast, const netio::Locator &source)
{
    if (m.qos.hasStatusInfo && (m.qos.statusInfo & (kStatusInfoDisposed | kStatusInfoUnregistered)) != 0) {
        GuidPrefix prefix = ctx.sourcePrefix;
        if (m.qos.hasKeyHash) {
            prefix = guidFromOctets(m.qos.keyHash.data()).prefix;
        }
        bool removed = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = remotes_.find(prefix);
            /* Anyone can send this in its name: an authenticated participant leaves when its
             * lease runs out, not on an unprotected word; another on a word from an address
             * it speaks from, else when its lease runs out (so that one that goes on
             * announcing stays). */
            const char *refused = it == remotes_.end()                            ? nullptr
                                  : it->second.secured && !ctx.secured             ? "unprotected dispose of an "
                                                                                     "authenticated participant"
                                  : !speaksFrom(it->first, it->second, source) ? "dispose from an address it "
                                                                                     "does not speak from"
                                                                                   : nullptr;
            if (refused != nullptr) {
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC,
                                       VOX_LOG_IGNORE_TEMPLATE, "remote participant %s: %s\n",
                                       prefixText(prefix).c_str(), refused);
                return;
            }
            removed = eraseRemote(prefix);
            rememberDeparture(prefix, m.writerSn);
        }
        remoteMatched_.notify_all();  // a thread waiting for its matching need wait no more
        if (removed) {
            unmatchParticipantMessages(prefix);
        }
        if (removed && sedp_ != nullptr) {
            sedp_->remoteParticipantLost(prefix);
        }
        if (removed && listener_ != nullptr) {
            listener_->onParticipantLost(Guid{prefix, kEntityIdParticipant}, false);
        }
        return;
    }
    if (!m.hasData) {
        return;
    }
    disc::ParticipantData announced;
    if (!disc::decodeParticipantData(m.payload, m.payloadSize, &announced)) {
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                               "participant announcement\n");
        return;
    }
    /* The engine keeps and uses only the locators it sends to; the listener sees all. */
    disc::ParticipantData data = announced;
    data.metatrafficUnicast = metatrafficOnly(reachableLocators(announced.metatrafficUnicast));
    data.defaultUnicast = reachableLocators(announced.defaultUnicast);
    /* Another domain, or the same domain under another tag (no tag announced is the empty
     * tag): not a participant of ours. */
    if (data.guid.prefix == prefix_ || (data.hasDomainId && data.domainId != static_cast<uint32_t>(config_.domainId)) ||
        data.domainTag != config_.domainTag) {
        return;
    }
    bool isNew = false;
    bool changed = false;
    bool locatorsChanged = false;
    bool admitted = true;
    bool secured = false;
    bool proven = false;
    /* Where an announcement and a probe go again (a participant not proven yet). */
    netio::Locator probeAgain{};
    /* An announcement that names us (one directed to us) comes from a participant that heard
     * ours; knewUs: it is new to us, proveLater: it was known but not proven. */
    const bool addressedToUs = config_.security == nullptr && ctx.destinationPrefix == prefix_;
    bool knewUs = false;
    bool proveLater = false;
    /* What our endpoints are matched with (sendingData). */
    disc::ParticipantData sending;
    std::vector<std::shared_ptr<ReaderEndpoint>> readersAlive;
    std::vector<Guid> pushedOut;
    /* Stranger pushed out to make room are forgotten (as if their lease ran out) once the
     * table lock is released, whichever way this returns. */
    const osapi::ScopeExit forget([&] { forgetPushedOut(pushedOut); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto it = remotes_.find(data.guid.prefix);
        if (it != remotes_.end() && it->second.matching) {
            /* Another receive thread (the announcement came by multicast and by unicast) is
             * matching our builtin endpoints with this participant: wait for it, so that
             * what this thread reads next from the participant (what its builtin writers
             * send us once they know us) finds the endpoints matched. */
            remoteMatched_.wait(lock, [&] {
                auto found = remotes_.find(data.guid.prefix);
                return found == remotes_.end() || !found->second.matching;
            });
            it = remotes_.find(data.guid.prefix);
        }
        if (it == remotes_.end()) {
            /* Ignored meanwhile: ignoreParticipant may have checked the table before this
             * thread added it. */
            if (sentBeforeItsGoodbye(data.guid.prefix, m.writerSn) || ignoredSource(data.guid.prefix)) {
                return;
            }
            if (!config_.acceptUnknownPeers && !amongPeers(announced.metatrafficUnicast)) {
                return;
            }
            if (!makeRoomForStranger(addressOf(source), &pushedOut)) {
                return;
            }
            isNew = true;
            Remote remote;
            remote.data = data;
            remote.lastSeen = Clock::now();
            remote.heardOnMulticast = viaMulticast;
            if (config_.security != nullptr) {
                remote.announced = announced;
            }
            remote.matching = true;
            remote.arrival = ++arrivals_;
            remote.fromAddress = addressOf(source);
            remote.replyTo = replyLocator(data.metatrafficUnicast, source);
            remote.lastSource = source;
            remote.statelessTo = remote.replyTo;
            /* With a security layer, authentication decides what it is sent. Without one, an
             * announcement addressed to us proves it as its other builtin traffic would: it
             * could only name us after it heard us. */
            remote.proven = config_.security != nullptr || addressedToUs;
            knewUs = addressedToUs;
            if (knewUs) {
                remote.lastAnnouncedTo = remote.lastSeen;  // it has ours, as if we had just sent it
            }
            remote.lastProbe = Clock::now();
            sending = sendingData(remote);
            addStranger(remote);
            remotes_.emplace(data.guid.prefix, std::move(remote));
        } else {
            changed = !(it->second.data == data);
            locatorsChanged = it->second.data.metatrafficUnicast != data.metatrafficUnicast ||
                              it->second.data.defaultUnicast != data.defaultUnicast;
            admitted = it->second.authenticated;
            secured = it->second.secured;
            if (config_.security != nullptr) {
                it->second.announced = announced;
            }
            it->second.data = data;
            it->second.replyTo = replyLocator(data.metatrafficUnicast, source);
            it->second.lastSource = source;
            sending = sendingData(it->second);
            if (locatorsChanged) {
                it->second.statelessTo = it->second.replyTo;
            }
            if (addressedToUs && !it->second.proven) {
                proveLater = true;
            }
            proven = it->second.proven;
            /* Not proven yet: its answer to our announcement may have been lost, or ours; it is
             * announced to and asked again, at most once a second. */
            const auto now = Clock::now();
            if (!proven && config_.newParticipantAnnouncements > 0 && now - it->second.lastProbe >= kProbeSpacing) {
                it->second.lastProbe = now;
                probeAgain = it->second.replyTo;
            }
            it->second.lastSeen = Clock::now();
            it->second.heardOnMulticast = it->second.heardOnMulticast || viaMulticast;
        }
        for (const auto &[id, reader] : readers_) {
            readersAlive.push_back(reader);
        }
    }
    /* The announcement asserts the liveliness of the participant's automatic writers. */
    for (const auto &reader : readersAlive) {
        reader->participantAlive(data.guid.prefix);
    }
    if (isNew) {
        /* Answer at once, so that the new participant need not wait for our next period;
         * before matching, which sends the new participant what our builtin writers hold:
         * it takes that only once it knows us, and it reads both from the same port in
         * the order they were sent. */
        const std::vector<netio::Locator> answerTo = replyLocators(data.metatrafficUnicast, source);
        if (config_.newParticipantAnnouncements > 0) {
            /* One that named us in its announcement has ours: our answer would tell it nothing
             * (the probe, and the endpoints matched at once, tell it that we heard it). */
            if (!knewUs) {
                announce(&answerTo, &data.guid.prefix);
            }
            if (config_.security == nullptr) {
                probe(data, answerTo);
            }
            if (!knewUs) {
                announceToNewParticipantAgain(data.guid.prefix, answerTo, config_.newParticipantAnnouncements - 1);
            }
        }
        /* A secure participant first lets its security layer authenticate the new one (over
         * the stateless channel, matched at once): its other endpoints wait for that. */
        if (config_.security != nullptr) {
            matchStatelessMessages(data, answerTo);
            admitted = config_.security->onParticipantDiscovered(announced);
        }
        /* Anyone can announce a participant at somebody else's address: our endpoints are
         * matched with it (endpoint announcements, heartbeats, acknowledgments) once it showed
         * that it receives where we send (provenBy), which may have happened meanwhile. */
        bool moved = false;
        for (bool matched = false;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = remotes_.find(data.guid.prefix);
                if (it == remotes_.end()) {
                    break;
                }
                if (matched || !admitted || !it->second.proven) {
                    it->second.matching = false;
                    it->second.authenticated = it->second.authenticated || admitted;
                    moved = matched && movedWhileMatching(it->second, &sending);
                    break;
                }
                sending = sendingData(it->second);
            }
            matchParticipantMessages(sending);
            if (sedp_ != nullptr) {
                sedp_->remoteParticipantDiscovered(sending);
            }
            matched = true;
        }
        if (moved) {
            rematch(sending);
        }
        remoteMatched_.notify_all();
        releaseHeldAnnouncements(data.guid.prefix);
        if (admitted && listener_ != nullptr) {
            listener_->onParticipantDiscovered(announced);
        }
    } else {
        if (locatorsChanged && config_.security != nullptr) {
            matchStatelessMessages(data, replyLocators(data.metatrafficUnicast, source));
        }
        if (proveLater) {
            provenBy(data.guid.prefix);
        } else if (probeAgain.kind != netio::kLocatorKindInvalid) {
            const std::vector<netio::Locator> answerTo{probeAgain};
            announce(&answerTo, &data.guid.prefix);
            probe(data, answerTo);
        }
        if (locatorsChanged && admitted && proven) {
            /* It moved (an interface of its host changed): what is sent to it goes to the
             * locators it announces now. */
            matchParticipantMessages(sending);
            if (secured) {
                matchSecureParticipantMessages(data);
            }
            if (sedp_ != nullptr) {
                sedp_->remoteParticipantLocatorsChanged(sending);
            }
        }
        if (!admitted) {
            if (config_.security != nullptr) {
                config_.security->onParticipantAnnouncedAgain(data.guid.prefix);
            }
            return;  // not reported before it is let in
        }
        if (changed && listener_ != nullptr) {
            listener_->onParticipantChanged(announced);
        }
    }
}

/* The further directed announcements to a new participant, to the locator it was answered at,
 * while it is still known: `left` of them (ParticipantConfig::newParticipantAnnouncements), and
 * while it is not proven more, each with a probe, up to kUnprovenAnnouncements in all. The
 * pauses double from an eighth of the initial upper bound (at least the lower one), spread by
 * the remote's prefix and the clock (not the periodic announcements' generator, which belongs
 * to the event thread). */
void Participant::Impl::announceToNewParticipantAgain(const GuidPrefix &prefix, const std::vector<netio::Locator> &answerTo,
                                   int32_t left)
{
    if (event_ == nullptr || (left <= 0 && config_.security != nullptr)) {
        return;
    }
    const auto low = std::max(config_.initialAnnouncementPeriodMin, std::chrono::milliseconds(1));
    const auto high = std::max(config_.initialAnnouncementPeriodMax, low);
    const auto base = std::clamp(high / 8, low, high);
    uint64_t mix = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    for (uint8_t octet : prefix) {
        mix = (mix ^ octet) * 0x100000001b3ull;
    }
    mix ^= mix >> 29;
    const auto first = base + std::chrono::milliseconds(static_cast<int64_t>(mix % (static_cast<uint64_t>(base.count()) / 2 + 1)));
    struct Round {
        int32_t sent = 0;
        std::chrono::milliseconds pause;
        uint64_t random;
    };
    auto round = std::make_shared<Round>(Round{0, first, mix | 1});
    const int32_t most = std::max(left, kUnprovenAnnouncements - 1);
    event_->schedule(Clock::now() + first, [this, prefix, answerTo, round, left, most] {
        disc::ParticipantData data;
        bool proven = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = remotes_.find(prefix);
            if (it == remotes_.end()) {
                return EventThread::kDone;
            }
            proven = it->second.proven;
            if (proven && round->sent >= left) {
                return EventThread::kDone;
            }
            if (!proven) {
                it->second.lastProbe = Clock::now();
            }
            data.guid.prefix = prefix;
        }
        announce(&answerTo, &prefix);
        if (!proven) {
            probe(data, answerTo);
        }
        round->sent += 1;
        round->pause *= 2;
        /* Every participant that heard a new one answers it at once and repeats on the same
         * doubling pauses: each pause is drawn anew, from half of it to one and a half times
         * it, so that their repetitions do not reach it in the same bursts each time. */
        round->random ^= round->random << 13;
        round->random ^= round->random >> 7;
        round->random ^= round->random << 17;
        const auto span = static_cast<uint64_t>(round->pause.count()) + 1;
        const auto wait = round->pause / 2 + std::chrono::milliseconds(static_cast<int64_t>(round->random % span));
        return round->sent < most ? Clock::now() + wait : EventThread::kDone;
    });
}

/* The participant-message channel: a reliable transient-local writer that keeps the last
 * message of each kind, and a reader of the remote participants' messages. */
bool Participant::Impl::startParticipantMessages()
{
    if (config_.participantMessages && !createParticipantMessages(kEntityIdParticipantMessageWriter, kEntityIdParticipantMessageReader, false,
                                   &messageWriter_, &messageReader_)) {
        return false;
    }
    return config_.security == nullptr || startSecureMessages();
}

/* The reader that rebuilds participant announcements sent in fragments: best effort, every
 * announcement taken (a participant may send each with the same sequence number), within the
 * participant reader's bounds. */
bool Participant::Impl::startAnnouncementReader()
{
    if (!config_.participantFragments) {
        return true;
    }
    ReaderConfig rc;
    rc.entityId = kEntityIdSpdpReader;
    rc.qos.reliability = disc::ReliabilityKind::BestEffort;
    rc.everyChange = true;
    rc.maxPendingSamples = 4;
    rc.maxReassemblies = 1;
    rc.maxSampleSize = 64 * 1024;
    rc.maxReassemblyBytes = 128 * 1024;
    config_.participantReader.applyTo(&rc);
    announcementReader_ = std::static_pointer_cast<ReaderEndpoint>(createEndpointReader(rc, &announcementListener_));
    return announcementReader_ != nullptr;
}

void Participant::Impl::handleSpdpFragment(const ReceiveContext &ctx, const DataFragSubmessage &m, bool viaMulticast,
                                           const netio::Locator &source)
{
    if (announcementReader_ == nullptr || ctx.sourcePrefix == prefix_) {
        return;  // not taken in fragments
    }
    bool known = false;
    std::optional<GuidPrefix> givesWay;
    {
        std::lock_guard<std::mutex> lock(announcersMutex_);
        auto it = std::find_if(announcers_.begin(), announcers_.end(),
                               [&](const FragmentedAnnouncer &a) { return a.prefix == ctx.sourcePrefix; });
        FragmentedAnnouncer latest{ctx.sourcePrefix, ctx.sourceVersion, ctx.sourceVendor, source, viaMulticast};
        if (it != announcers_.end()) {
            known = true;
            announcers_.erase(it);
        } else if (announcers_.size() >= ParticipantConfig::kMaxFragmentedAnnouncers) {
            givesWay = announcers_.front().prefix;
            announcers_.pop_front();
        }
        announcers_.push_back(latest);
    }
    if (givesWay) {
        announcementReader_->unmatchWriter(Guid{*givesWay, kEntityIdSpdpWriter});
    }
    if (!known) {
        announcementReader_->matchWriter(Guid{ctx.sourcePrefix, kEntityIdSpdpWriter}, {}, false);
    }
    announcementReader_->onDataFrag(ctx, m);
}

void Participant::Impl::onRebuiltAnnouncement(const Sample &sample)
{
    ReceiveContext ctx;
    netio::Locator source;
    bool viaMulticast = false;
    {
        std::lock_guard<std::mutex> lock(announcersMutex_);
        auto it = std::find_if(announcers_.begin(), announcers_.end(),
                               [&](const FragmentedAnnouncer &a) { return a.prefix == sample.writer.prefix; });
        if (it == announcers_.end()) {
            return;  // gave way to another meanwhile
        }
        ctx.sourceVersion = it->version;
        ctx.sourceVendor = it->vendor;
        source = it->source;
        viaMulticast = it->viaMulticast;
    }
    ctx.sourcePrefix = sample.writer.prefix;
    ctx.received = Clock::now();
    DataSubmessage m;
    m.readerId = kEntityIdSpdpReader;
    m.writerId = kEntityIdSpdpWriter;
    m.writerSn = sample.sn;
    m.qos.hasKeyHash = sample.hasKeyHash;
    m.qos.keyHash = sample.keyHash;
    const bool disposed = sample.kind == ChangeKind::Disposed || sample.kind == ChangeKind::DisposedUnregistered;
    const bool unregistered =
            sample.kind == ChangeKind::Unregistered || sample.kind == ChangeKind::DisposedUnregistered;
    m.qos.hasStatusInfo = disposed || unregistered;
    m.qos.statusInfo = (disposed ? kStatusInfoDisposed : 0u) | (unregistered ? kStatusInfoUnregistered : 0u);
    m.hasData = sample.kind == ChangeKind::Alive && !sample.payload.empty();
    m.payload = sample.payload.data();
    m.payloadSize = sample.payload.size();
    handleSpdp(ctx, m, viaMulticast, source);
}

/* A participant-message writer and reader (the plain or the secure pair; `protect`: their
 * submessages go protected). */
bool Participant::Impl::createParticipantMessages(EntityId writerId, EntityId readerId, bool protect,
                               std::shared_ptr<WriterEndpoint> *writer, std::shared_ptr<ReaderEndpoint> *reader)
{
    WriterConfig wc;
    wc.entityId = writerId;
    wc.qos.reliability = disc::ReliabilityKind::Reliable;
    wc.qos.durability = disc::DurabilityKind::TransientLocal;
    wc.qos.historyDepth = 1;
    wc.heartbeatPeriod = config_.participantMessageWriter.heartbeatPeriod;
    wc.protocol = config_.participantMessageWriter.protocol;
    wc.submessageProtection = protect;
    *writer = std::static_pointer_cast<WriterEndpoint>(createEndpointWriter(wc));
    ReaderConfig rc;
    rc.entityId = readerId;
    rc.qos.reliability = config_.participantMessageReaderReliable ? disc::ReliabilityKind::Reliable
                                                                  : disc::ReliabilityKind::BestEffort;
    rc.maxPendingSamples = 64;
    rc.maxReassemblies = 4;
    rc.maxSampleSize = 64 * 1024;
    rc.maxReassemblyBytes = 256 * 1024;
    rc.submessageProtection = protect;
    config_.participantMessageReader.applyTo(&rc);
    *reader = std::static_pointer_cast<ReaderEndpoint>(createEndpointReader(rc, &messageListener_));
    return *writer != nullptr && *reader != nullptr;
}

void Participant::Impl::matchParticipantMessages(const disc::ParticipantData &data)
{
    if (messageWriter_ == nullptr || protects(kParticipantSecurityLivelinessProtected)) {
        return;  // its messages go on the secure channel only
    }
    matchMessagePair(data, *messageWriter_, *messageReader_, disc::kBuiltinParticipantMessageReader,
                     kEntityIdParticipantMessageReader, disc::kBuiltinParticipantMessageWriter,
                     kEntityIdParticipantMessageWriter);
}

/* A reliable builtin writer and reader with the remote's counterparts it announces. */
void Participant::Impl::matchMessagePair(const disc::ParticipantData &data, WriterEndpoint &writer, ReaderEndpoint &reader,
                             uint32_t readerFlag, EntityId readerId, uint32_t writerFlag, EntityId writerId)
{
    const GuidPrefix &p = data.guid.prefix;
    if ((data.builtinEndpoints & readerFlag) != 0) {
        writer.matchReader(Guid{p, readerId}, data.metatrafficUnicast, true);
    }
    if ((data.builtinEndpoints & writerFlag) != 0) {
        reader.matchWriter(Guid{p, writerId}, data.metatrafficUnicast, true);
    }
}

void Participant::Impl::unmatchParticipantMessages(const GuidPrefix &p)
{
    if (messageWriter_ != nullptr) {
        messageWriter_->unmatchReader(Guid{p, kEntityIdParticipantMessageReader});
        messageReader_->unmatchWriter(Guid{p, kEntityIdParticipantMessageWriter});
    }
    if (secureMessageWriter_ != nullptr) {
        secureMessageWriter_->unmatchReader(Guid{p, kEntityIdParticipantMessageSecureReader});
        secureMessageReader_->unmatchWriter(Guid{p, kEntityIdParticipantMessageSecureWriter});
    }
    if (config_.security != nullptr) {
        statelessWriter_->unmatchReader(Guid{p, kEntityIdStatelessMessageReader});
        statelessReader_->unmatchWriter(Guid{p, kEntityIdStatelessMessageWriter});
        volatileWriter_->unmatchReader(Guid{p, kEntityIdVolatileSecureReader});
        volatileReader_->unmatchWriter(Guid{p, kEntityIdVolatileSecureWriter});
        config_.security->onParticipantLost(p);
    }
}

/* ParticipantMessageData in CDR: the GUID prefix, the kind and an empty sequence of octets;
 * its key (prefix and kind) is the key hash. */
void Participant::Impl::sendParticipantMessage(const ParticipantMessageKind &kind)
{
    std::vector<uint8_t> payload = {0x00, 0x01, 0x00, 0x00};  // CDR little endian
    payload.insert(payload.end(), prefix_.begin(), prefix_.end());
    payload.insert(payload.end(), kind.begin(), kind.end());
    payload.insert(payload.end(), 4, 0);  // no data
    KeyHash key{};
    std::memcpy(key.data(), prefix_.data(), 12);
    std::memcpy(key.data() + 12, kind.data(), 4);
    const auto &writer = protects(kParticipantSecurityLivelinessProtected) ? secureMessageWriter_ : messageWriter_;
    if (writer == nullptr) {
        return;  // the channel is off
    }
    writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, osapi::wallClockNow(),
                  std::chrono::milliseconds(0));
}

/* The periodic message: asserts the writers with automatic liveliness, each as many times
 * per lease as it asks; the message goes at the shortest of their periods (none is sent
 * while no such writer has a finite lease). */
Clock::time_point Participant::Impl::assertAutomaticLiveliness()
{
    bool any = false;
    Clock::duration period = Clock::duration::max();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[id, liveliness] : writerLiveliness_) {
            if (liveliness.kind == disc::LivelinessKind::Automatic &&
                liveliness.lease != osapi::kNtpTimeInfinite) {
                any = true;
                period = std::min(period, toClock(liveliness.lease) / std::max(liveliness.assertionsPerLease, 1));
            }
        }
    }
    if (!any) {
        return Clock::now() + kAutomaticUpdateIdlePeriod;
    }
    sendParticipantMessage(kAutomaticLivelinessUpdate);
    return Clock::now() + std::max<Clock::duration>(period, kAutomaticUpdateMinimumPeriod);
}

/* A remote participant's message: renews its lease and the liveliness of its writers of
 * the kind the message asserts. A participant speaks only for itself. */
void Participant::Impl::onParticipantMessage(const Sample &sample)
{
    constexpr std::size_t kHead = 4 + 12 + 4;
    if (sample.kind != ChangeKind::Alive || sample.payload.size() < kHead || sample.payload[0] != 0x00 ||
        sample.payload[1] > 0x01) {
        return;
    }
    GuidPrefix prefix{};
    std::memcpy(prefix.data(), sample.payload.data() + 4, 12);
    ParticipantMessageKind kind{};
    std::memcpy(kind.data(), sample.payload.data() + 16, 4);
    if (prefix != sample.writer.prefix || prefix == prefix_) {
        return;
    }
    std::vector<std::shared_ptr<ReaderEndpoint>> readers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it == remotes_.end()) {
            return;
        }
        it->second.lastSeen = Clock::now();
        for (const auto &[id, reader] : readers_) {
            readers.push_back(reader);
        }
    }
    for (const auto &reader : readers) {
        if (kind == kAutomaticLivelinessUpdate) {
            reader->participantAlive(prefix);
        } else if (kind == kManualLivelinessUpdate) {
            reader->participantAsserted(prefix);
        }
    }
}

void Participant::Impl::checkLeases()
{
    std::vector<std::shared_ptr<WriterEndpoint>> writers;
    std::vector<std::shared_ptr<ReaderEndpoint>> readers;
    snapshotEndpoints(&writers, &readers);
    for (const auto &w : writers) {
        w->checkLiveliness();
    }
    for (const auto &r : readers) {
        r->checkLiveliness();
    }
    std::vector<Guid> expired;
    const auto now = Clock::now();
    if (config_.purgeByLiveliness) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = remotes_.begin(); it != remotes_.end();) {
            if (now - it->second.lastSeen > toClock(it->second.data.leaseDuration)) {
                expired.push_back(it->second.data.guid);
                it = eraseRemote(it);
            } else {
                ++it;
            }
        }
    }
    if (!expired.empty()) {
        remoteMatched_.notify_all();  // a thread waiting for a gone one's matching
    }
    for (const auto &guid : expired) {
        unmatchParticipantMessages(guid.prefix);
        if (sedp_ != nullptr) {
            sedp_->remoteParticipantLost(guid.prefix);
        }
        if (listener_ != nullptr) {
            listener_->onParticipantLost(guid, true);
        }
    }
}

}  // namespace vox::rtps
