/* Sending and destinations: messages out (routing, local hand-over, capture), message and
 * payload sizes, the participant's own locators and their relocation, peers and which locators
 * answer, and reachability reports. */
#include "rtps/rtps_participant_impl.h"

#include <strings.h>

namespace vox::rtps {

/* Of a remote's locators, the ones of the closest path this participant reaches: its
 * intra-process ones when there are any, else its shared-memory ones, else all the others.
 * A message thus takes one path only and never arrives twice. */
std::vector<netio::Locator> Participant::Impl::reachableLocators(const std::vector<netio::Locator> &locators) const
{
    auto reachable = [this](const netio::Locator &l) {
        for (const auto &t : transports_) {
            if (t->canSendTo(l)) {
                return true;
            }
        }
        return false;
    };
    std::vector<netio::Locator> intra;
    std::vector<netio::Locator> shared;
    std::vector<netio::Locator> others;
    for (const auto &l : locators) {
        if (l.kind == netio::kLocatorKindIntra) {
            if (reachable(l)) {
                intra.push_back(l);
            }
        } else if (l.kind == netio::kLocatorKindShmem) {
            if (reachable(l)) {
                shared.push_back(l);
            }
        } else {
            others.push_back(l);
        }
    }
    return !intra.empty() ? intra : !shared.empty() ? shared : others;
}

std::size_t Participant::Impl::linkPayloadMax(const std::vector<netio::Locator> &destinations)
{
    /* A shared-memory segment takes a whole message in one slot: nothing splits it and nothing
     * loses a part of it, so it counts as a link whose frame holds the largest message. Counted
     * as a frame of unknown size, it held packed messages to 16 KiB and asked for
     * acknowledgments per quarter of a UDP socket buffer: four times the messages of a stream
     * of 1 KiB samples, each waking the reader, and twice the acknowledgments, each waking the
     * writer's side. A UDP locator whose link is unknown keeps the answer unknown. */
    bool shared = false;
    bool udpUnknown = false;
    std::size_t smallest = 0;
    {
        std::lock_guard<std::mutex> lock(linkPayloadMutex_);
        for (const netio::Locator &l : destinations) {
            if (l.kind == netio::kLocatorKindShmem) {
                shared = true;
                continue;
            }
            if (l.kind != netio::kLocatorKindUdpv4 && l.kind != netio::kLocatorKindUdpv6) {
                continue;
            }
            auto found = linkPayload_.find(l);
            if (found == linkPayload_.end()) {
                /* Asked once per locator (a route that changes later is not followed). */
                if (linkPayload_.size() >= kLinkPayloadLocatorsMax) {
                    linkPayload_.clear();
                }
                found = linkPayload_.emplace(l, netio::udpLinkPayloadMax(l)).first;
            }
            udpUnknown = udpUnknown || found->second == 0;
            if (found->second != 0 && (smallest == 0 || found->second < smallest)) {
                smallest = found->second;
            }
        }
    }
    if (shared && !udpUnknown) {
        const std::size_t whole = messageSizeMax();
        smallest = smallest == 0 ? whole : std::min(smallest, whole);
    }
    return smallest;
}

std::size_t Participant::Impl::messageSizeMax() const
{
    std::size_t size = 65507;
    for (const auto &t : transports_) {
        size = std::min(size, t->messageSizeMax());
    }
    /* Room for what protection and the checksum add to a message. */
    const std::size_t reserve = outgoingReserve();
    return size > 2 * reserve ? size - reserve : size / 2;
}

std::size_t Participant::Impl::messageSizeMaxTo(const std::vector<netio::Locator> &destinations)
{
    std::size_t size = SIZE_MAX;
    for (const auto &locator : destinations) {
        for (const auto &transport : transports_) {
            if (transport->canSendTo(locator)) {
                size = std::min(size, transport->messageSizeMaxTo(locator));
                break;
            }
        }
    }
    if (size == SIZE_MAX) {
        return messageSizeMax();
    }
    const std::size_t reserve = outgoingReserve();
    return size > 2 * reserve ? size - reserve : size / 2;
}

/* Octets a message may grow by on its way out. */
std::size_t Participant::Impl::outgoingReserve() const
{
    std::size_t reserve = config_.security != nullptr ? config_.security->protectionReserve() : 0;
    if (config_.messageChecksum != ChecksumKind::None) {
        reserve += kSubmessageHeaderSize + checksumSize(config_.messageChecksum);
    }
    return reserve;
}

/* The message as it leaves: with the header extension and its checksum in front when this
 * participant computes one (after protection, so that the checksum covers what is sent), then as
 * the tampering function, when one is set, makes it (on a copy: the built message may be sent
 * again). */
void Participant::Impl::addChecksum(const uint8_t **data, std::size_t *size, std::vector<uint8_t> *storage) const
{
    if (config_.messageChecksum != ChecksumKind::None &&
        addMessageChecksum(*data, *size, config_.messageChecksum, true, storage)) {
        *data = storage->data();
        *size = storage->size();
    }
    if (config_.tampering != nullptr && config_.tampering->active()) {
        if (*data != storage->data()) {
            storage->assign(*data, *data + *size);
        }
        if (config_.tampering->apply(storage->data(), storage->size())) {
            *data = storage->data();
            *size = storage->size();
        }
    }
}

void Participant::Impl::sendMessage(const std::vector<netio::Locator> &destinations, const uint8_t *data, std::size_t size,
                 int32_t priority)
{
    std::vector<uint8_t> staged;
    std::vector<uint8_t> sealed;
    if (config_.security != nullptr && !protectOutgoing(&data, &size, &staged, &sealed)) {
        return;
    }
    std::vector<uint8_t> checked;
    addChecksum(&data, &size, &checked);
    const netio::ConstBuffer buffer{data, size};
    const bool collecting =
            local::collecting() && !capturing() && config_.security == nullptr;
    route(
            destinations, collecting,
            [&](const netio::Locator &locator) { return local::collect(locator, data, size); },
            [&](netio::Transport &transport, const netio::Locator &locator) {
                /* Recorded before it leaves: once a peer holds the datagram, the
                 * capture holds it too, whatever the capture's state is by then. */
                dispatch(transport, locator, static_cast<const uint8_t *>(buffer.data), buffer.size, priority);
            });
    /* A listener's reply went out: the answers its message held follow it. */
    sendHeldAnswers();
}

/* Each of `destinations` goes through the first transport that reaches it (a remote that
 * reported how it reaches us, through those transports). While `collecting`, one of a
 * participant of this process is offered to `handOver` first: from a write that delivers on
 * its own thread, it is handed over when the write has let go of its locks. A transport that
 * drops on purpose (tests) keeps its traffic. What is not handed over goes to `send`. */
template <typename HandOver, typename Send>
void Participant::Impl::route(const std::vector<netio::Locator> &destinations, bool collecting, HandOver handOver, Send send)
{
    std::vector<netio::Locator> chosen;
    const std::vector<netio::Locator> *targets = &destinations;
    if (reach_.filtering()) {
        chosen = reach_.choose(destinations);
        targets = &chosen;
    }
    for (const auto &locator : *targets) {
        for (const auto &transport : transports_) {
            if (transport->canSendTo(locator)) {
                if (!(collecting && netio::udpDropPermille(transport.get()) == 0 && handOver(locator))) {
                    send(*transport, locator);
                }
                break;
            }
        }
    }
}

/* As sendMessage; to a participant of this process, from a write that delivers on its own
 * thread, the change itself is handed over (the message is built only for the transports). */
void Participant::Impl::sendChange(const std::vector<netio::Locator> &destinations, const local::OutgoingChange &change,
                int32_t priority)
{
    if (config_.security != nullptr || config_.messageChecksum != ChecksumKind::None ||
        (config_.tampering != nullptr && config_.tampering->active())) {
        /* The message, protected, given its checksum and tampered with by sendMessage. */
        EndpointHost::sendChange(destinations, change, priority);
        return;
    }
    /* collectChange takes nothing on a thread that does not collect. */
    const bool collecting = !capturing();
    /* The message, built for the first destination a transport takes (none when every one was
     * handed over), in a builder of the thread. */
    MessageBuilder *message = nullptr;
    route(
            destinations, collecting,
            [&](const netio::Locator &locator) { return local::collectChange(locator, change); },
            [&](netio::Transport &transport, const netio::Locator &locator) {
                if (message == nullptr) {
                    thread_local MessageBuilder builder(GuidPrefix{});
                    message = &builder;
                    change.build(*message);
                }
                dispatch(transport, locator, message->bytes().data(), message->size(), priority);
            });
    sendHeldAnswers();
}

/* The participant's own unicast locators, as copies (they change with the interfaces). */
std::vector<netio::Locator> Participant::Impl::metatrafficUnicast() const
{
    std::lock_guard<std::mutex> lock(locatorMutex_);
    return metaUnicast_;
}

std::vector<netio::Locator> Participant::Impl::defaultUnicast() const
{
    std::lock_guard<std::mutex> lock(locatorMutex_);
    return userUnicast_;
}

bool Participant::Impl::updateEndpointLocators(const Guid &endpoint, bool announceEndpoint)
{
    if (!ready_.load(std::memory_order_acquire) || sedp_ == nullptr) {
        return false;
    }
    /* An endpoint with locators of its own keeps them. */
    if (endpoint.prefix == prefix_ && hasEndpointPorts(endpoint.entityId)) {
        return true;
    }
    return relocating([&] {
        std::vector<netio::Locator> user;
        {
            std::lock_guard<std::mutex> lock(locatorMutex_);
            user = userUnicast_;
        }
        return sedp_->updateLocalEndpointUnicast(endpoint, user, announceEndpoint);
    });
}

bool Participant::Impl::updateLocators(bool announceEndpoints)
{
    if (!ready_.load(std::memory_order_acquire)) {
        return false;  // still being set up: the locators are computed after this
    }
    return relocating([&] { return relocate(announceEndpoints); });
}

/* Under the relocation lock: updateLocators' work. */
bool Participant::Impl::relocate(bool announceEndpoints)
{
    for (const auto &transport : transports_) {
        (void) transport->refreshInterfaces();
    }
    std::vector<netio::Locator> meta;
    std::vector<netio::Locator> user;
    for (std::size_t i = 0; i < transports_.size() && i < metaPorts_.size() && i < userPorts_.size(); ++i) {
        const auto m = transports_[i]->unicastLocators(metaPorts_[i]);
        const auto u = transports_[i]->unicastLocators(userPorts_[i]);
        meta.insert(meta.end(), m.begin(), m.end());
        user.insert(user.end(), u.begin(), u.end());
    }
    filterUserLocators(&user);
    meta = metatrafficOnly(std::move(meta));
    limitUnicast(&meta);
    limitUnicast(&user);
    std::vector<netio::Locator> previous;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(locatorMutex_);
        changed = meta != metaUnicast_ || user != userUnicast_;
        previous = userUnicast_;
        metaUnicast_ = meta;
        userUnicast_ = user;
    }
    if (changed) {
        buildAnnouncement();
        std::string text;
        for (const auto &l : meta) {
            text += (text.empty() ? "" : " ") + netio::locatorToString(l);
        }
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_SETTING_TEMPLATE,
                               "participant locators now %s\n", text.c_str());
    }
    if (changed || announceEndpoints) {
        announce(nullptr);
    }
    if (sedp_ != nullptr) {
        sedp_->updateLocalUnicast(previous, user, announceEndpoints);
    }
    if (changed) {
        enrollForLocalDelivery();
        localParticipantChanged();
    }
    return changed;
}

/* The locators of the user-traffic port on every transport: where this process's writers
 * reach the readers of this participant. */
std::vector<netio::Locator> Participant::Impl::ownUserLocators() const
{
    std::vector<netio::Locator> user;
    for (std::size_t i = 0; i < transports_.size() && i < userPorts_.size(); ++i) {
        const auto u = transports_[i]->unicastLocators(userPorts_[i]);
        user.insert(user.end(), u.begin(), u.end());
    }
    return user;
}

/* Without user data over UDP, the default (user) locators keep no UDP locator. */
bool Participant::Impl::carriesMetatraffic(int32_t kind) const
{
    return !config_.metatrafficKindsSet || std::find(config_.metatrafficKinds.begin(), config_.metatrafficKinds.end(),
                                                     kind) != config_.metatrafficKinds.end();
}

std::vector<netio::Locator> Participant::Impl::metatrafficOnly(std::vector<netio::Locator> locators) const
{
    locators.erase(std::remove_if(locators.begin(), locators.end(),
                                  [this](const netio::Locator &l) { return !carriesMetatraffic(l.kind); }),
                   locators.end());
    return locators;
}

void Participant::Impl::filterUserLocators(std::vector<netio::Locator> *locators) const
{
    if (config_.userDataOverUdp) {
        return;
    }
    locators->erase(std::remove_if(locators->begin(), locators->end(),
                                   [](const netio::Locator &l) {
                                       return l.kind == netio::kLocatorKindUdpv4 ||
                                              l.kind == netio::kLocatorKindUdpv6;
                                   }),
                    locators->end());
}

/* An endpoint added with the defaults read before an updateLocators that changed them
 * missed that update: it takes the current ones now (announced again). */
void Participant::Impl::keepLocalUnicastCurrent(const std::vector<netio::Locator> &used)
{
    const auto current = defaultUnicast();
    if (current != used) {
        sedp_->updateLocalUnicast(used, current, false);
    }
}

/* Locator reachability (rtps_reachability.h). */
std::vector<netio::Locator> Participant::Impl::unicastOf(const disc::ParticipantData &data)
{
    std::vector<netio::Locator> out = data.metatrafficUnicast;
    for (const auto &l : data.defaultUnicast) {
        if (std::find(out.begin(), out.end(), l) == out.end()) {
            out.push_back(l);
        }
    }
    return out;
}

std::vector<netio::Locator> Participant::Impl::locatorsAnswering(const GuidPrefix &remote) const
{
    std::vector<netio::Locator> locators;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = remotes_.find(remote);
        if (it == remotes_.end()) {
            return {};
        }
        locators = unicastOf(it->second.data);
    }
    std::vector<netio::Locator> answering;
    for (const auto &l : locators) {
        const bool answers =
                l.kind == netio::kLocatorKindUdpv4Wan
                        ? std::any_of(transports_.begin(), transports_.end(),
                                      [&](const std::shared_ptr<netio::Transport> &t) {
                                          return netio::isWanLocatorAnswering(t.get(), l);
                                      })
                        : reach_.heardFrom(remote, l);
        if (answers) {
            answering.push_back(l);
        }
    }
    return answering;
}

bool Participant::Impl::setPeerReachability(const GuidPrefix &remote, const std::vector<netio::Locator> &reported,
                         std::size_t *unknown)
{
    std::vector<netio::Locator> remoteLocators;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = remotes_.find(remote);
        if (it == remotes_.end()) {
            return false;
        }
        remoteLocators = unicastOf(it->second.data);
    }
    std::vector<netio::Locator> own = metatrafficUnicast();
    for (const auto &l : defaultUnicast()) {
        own.push_back(l);
    }
    std::vector<netio::Locator> kept;
    std::size_t foreign = 0;
    for (const auto &l : reported) {
        if (std::find(own.begin(), own.end(), l) == own.end()) {
            ++foreign;
        } else if (std::find(kept.begin(), kept.end(), l) == kept.end()) {
            kept.push_back(l);
        }
    }
    if (unknown != nullptr) {
        *unknown = foreign;
    }
    if (kept.empty() && !reported.empty()) {
        return true;  // it names none of ours: nothing to go by
    }
    reach_.setReport(remote, std::move(kept), remoteLocators);
    return true;
}

bool Participant::Impl::peerReachability(const GuidPrefix &remote, std::vector<netio::Locator> *ours) const
{
    return reach_.report(remote, ours);
}

bool Participant::Impl::startReachabilityReports(std::chrono::milliseconds period, std::chrono::milliseconds check,
                              Participant::ReachabilityReport report)
{
    if (event_ == nullptr || report == nullptr || reachabilityEvent_.load() != 0) {
        return false;
    }
    period = std::max(period, std::chrono::milliseconds(1));
    check = std::clamp(check, std::chrono::milliseconds(1), period);
    reachabilityEvent_ = event_->schedule(Clock::now() + check, [this, period, check, report] {
        sendReachabilityReports(period, report);
        return Clock::now() + check;
    });
    return true;
}

void Participant::Impl::stopReachabilityReports()
{
    const uint64_t id = reachabilityEvent_.exchange(0);
    if (id != 0 && event_ != nullptr) {
        event_->cancel(id);
    }
}

/* On the event thread: each admitted remote is told which of its locators answer us when
 * that changed and once a period. */
void Participant::Impl::sendReachabilityReports(std::chrono::milliseconds period, const Participant::ReachabilityReport &report)
{
    std::vector<GuidPrefix> prefixes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[prefix, remote] : remotes_) {
            if (remote.authenticated) {
                prefixes.push_back(prefix);
            }
        }
    }
    for (auto it = told_.begin(); it != told_.end();) {
        it = std::find(prefixes.begin(), prefixes.end(), it->first) == prefixes.end() ? told_.erase(it)
                                                                                    : std::next(it);
    }
    const auto now = Clock::now();
    for (const auto &prefix : prefixes) {
        auto answering = locatorsAnswering(prefix);
        auto found = told_.find(prefix);
        if (found != told_.end() && found->second.locators == answering && now - found->second.at < period) {
            continue;
        }
        if (report(prefix, answering)) {
            ToldRemote &t = told_[prefix];
            t.locators = std::move(answering);
            t.at = now;
        }
    }
}

/* Opens `port` on every transport; `ports` receives the port each one took. The first
 * transport of a kind takes the port itself; a further one of the same kind (a second UDPv4
 * instance) would compete for it, so it takes a port the system hands out, which it keeps
 * and announces. */
bool Participant::Impl::openUnicast(uint32_t port, std::vector<netio::Locator> *locators,
                 std::vector<std::unique_ptr<netio::ReceiveResource>> *opened, std::vector<uint32_t> *ports)
{
    std::set<int32_t> kinds;
    ports->clear();
    for (const auto &transport : transports_) {
        netio::Locator any;
        any.kind = transport->kind();
        any.port = kinds.insert(any.kind).second ? port : 0;
        auto resource = transport->openReceive(any, this);
        if (resource == nullptr) {
            return false;
        }
        const uint32_t taken = resource->locator().port;
        opened->push_back(std::move(resource));
        ports->push_back(taken);
        const auto own = transport->unicastLocators(taken);
        locators->insert(locators->end(), own.begin(), own.end());
    }
    return true;
}

bool Participant::Impl::openUnicastOrAny(uint32_t port, std::vector<netio::Locator> *locators,
                                         std::vector<std::unique_ptr<netio::ReceiveResource>> *opened,
                                         std::vector<uint32_t> *ports)
{
    for (const uint32_t attempt : {port, 0u}) {
        std::vector<std::unique_ptr<netio::ReceiveResource>> taken;
        locators->clear();
        if (openUnicast(attempt, locators, &taken, ports)) {
            for (auto &r : taken) {
                opened->push_back(std::move(r));
            }
            return true;
        }
    }
    return false;
}

/* Keeps the first locators of a unicast list, as many as the participant announces. */
void Participant::Impl::limitUnicast(std::vector<netio::Locator> *locators) const
{
    if (config_.unicastLocatorLimit >= 0 && locators->size() > static_cast<std::size_t>(config_.unicastLocatorLimit)) {
        locators->resize(static_cast<std::size_t>(config_.unicastLocatorLimit));
    }
}

bool Participant::Impl::reserveIndex()
{
    const int32_t maxIndex = netio::maxParticipantIndex(config_.ports);
    const bool automatic = config_.participantIndex < 0;
    const int32_t first = automatic ? 0 : config_.participantIndex;
    const int32_t last = automatic ? maxIndex : config_.participantIndex;
    const bool holdMeta = config_.reserveMetatrafficUnicastPort;
    const bool holdUser = config_.reserveUserUnicastPort;
    /* Without either unicast port held, an automatic index is still chosen by whether its
     * metatraffic unicast port is free; a fixed one is taken as it is. */
    const bool metaMustBeFree = holdMeta || (automatic && !holdUser);
    for (int32_t index = first; index <= last && index >= 0; ++index) {
        const int64_t meta = netio::metatrafficUnicastPort(config_.ports, config_.domainId, index);
        const int64_t user = netio::userUnicastPort(config_.ports, config_.domainId, index);
        if (!netio::isUdpPort(meta) || !netio::isUdpPort(user)) {
            break;
        }
        std::vector<std::unique_ptr<netio::ReceiveResource>> opened;
        std::vector<netio::Locator> metaLocators;
        std::vector<netio::Locator> userLocators;
        std::vector<uint32_t> metaPorts;
        std::vector<uint32_t> userPorts;
        const uint64_t shortages = osapi::shortageCount();
        const bool metaOpened =
                metaMustBeFree ? openUnicast(static_cast<uint32_t>(meta), &metaLocators, &opened, &metaPorts)
                               : openUnicastOrAny(static_cast<uint32_t>(meta), &metaLocators, &opened, &metaPorts);
        const bool userOpened =
                metaOpened &&
                (holdUser ? openUnicast(static_cast<uint32_t>(user), &userLocators, &opened, &userPorts)
                          : openUnicastOrAny(static_cast<uint32_t>(user), &userLocators, &opened, &userPorts));
        if (userOpened) {
            index_ = index;
            metaUnicast_ = metatrafficOnly(std::move(metaLocators));
            userUnicast_ = std::move(userLocators);
            limitUnicast(&metaUnicast_);
            limitUnicast(&userUnicast_);
            metaPorts_ = std::move(metaPorts);
            userPorts_ = std::move(userPorts);
            for (auto &r : opened) {
                if (std::find(metaPorts_.begin(), metaPorts_.end(), r->locator().port) != metaPorts_.end()) {
                    r->widenReceiveBuffer(kMetatrafficReceiveBuffer);
                }
                receivers_.push_back(std::move(r));
            }
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_ENABLE_TEMPLATE,
                                   "Reserved participant index %d on domain %d\n", index, config_.domainId);
            return true;
        }
        if (osapi::shortageCount() != shortages) {
            /* The ports were not taken: the process ran out of something, and every other
             * index would fail alike. */
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                     "No participant index reserved: %s\n", osapi::lastShortage().c_str());
            return false;
        }
        /* A held port another participant has: the next index is tried. A metatraffic port that
         * was only probed for an automatic index moves on without a word. */
        if ((metaOpened && holdUser) || (!metaOpened && holdMeta)) {
            VOXLog_warnTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_EMPTY_TEMPLATE, "%s",
                                "Trying next port...\n");
        }
    }
    indexUnavailable_ = true;
    VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                             "No index available for participant\n");
    return false;
}

void Participant::Impl::openMulticast()
{
    if (!config_.multicast) {
        return;
    }
    const int64_t port = netio::metatrafficMulticastPort(config_.ports, config_.domainId);
    if (!netio::isUdpPort(port)) {
        return;
    }
    for (const auto &transport : transports_) {
        if (!carriesMetatraffic(transport->kind())) {
            continue;
        }
        /* Each transport takes the group of its own address family. */
        const bool wantV6 = transport->kind() == netio::kLocatorKindUdpv6;
        const std::string &text = wantV6 ? config_.multicastAddressV6 : config_.multicastAddress;
        netio::Address group{};
        bool v6 = false;
        if (!netio::parseAddress(text.c_str(), &group, &v6) || !netio::isMulticastAddress(group) || v6 != wantV6) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_IGNORE_TEMPLATE,
                                   "multicast address %s\n", text.c_str());
            continue;
        }
        netio::Locator locator;
        locator.kind = transport->kind();
        locator.port = static_cast<uint32_t>(port);
        locator.address = group;
        if (!transport->canSendTo(locator) || (locator.kind == netio::kLocatorKindUdpv6) != v6) {
            continue;
        }
        if (auto resource = transport->openReceive(locator, this)) {
            resource->widenReceiveBuffer(kMetatrafficReceiveBuffer);
            receivers_.push_back(std::move(resource));
            metaMulticast_.push_back(locator);
        }
        announcementDestinations_.push_back(locator);
    }
}

void Participant::Impl::addPeerLocators(const PeerDescriptor &peer)
{
    const std::vector<netio::Locator> locators = peerLocators(peer);
    announcementDestinations_.insert(announcementDestinations_.end(), locators.begin(), locators.end());
}

/* A descriptor naming its peer by host name goes to the DNS tracker, which adds the address it
 * resolves to (0 locators now); its participant-index part is checked here. */
int Participant::Impl::addPeer(const std::string &descriptor)
{
    HostPeerDescriptor named;
    if (parseHostPeerDescriptor(descriptor, &named)) {
        PeerDescriptor check;
        const std::string probe = (named.indexPart.empty() ? std::string() : named.indexPart + "@") +
                                  named.scheme + (named.v6 ? "[::1]" : "127.0.0.1");
        if (!parsePeerDescriptor(probe, &check) || dnsTracker_ == nullptr || !dnsTracker_->add(descriptor)) {
            return -1;
        }
        return 0;
    }
    return addNumericPeer(descriptor);
}

int Participant::Impl::removePeer(const std::string &descriptor)
{
    if (parseHostPeerDescriptor(descriptor, nullptr)) {
        return dnsTracker_ != nullptr && dnsTracker_->remove(descriptor) ? 0 : -1;
    }
    return removeNumericPeer(descriptor);
}

void Participant::Impl::setDnsTrackerPeriod(std::chrono::milliseconds period)
{
    config_.dnsTrackerPollingPeriod = period;
    if (dnsTracker_ != nullptr) {
        dnsTracker_->setPeriod(period);
    }
}

std::chrono::milliseconds Participant::Impl::dnsTrackerPeriod() const
{
    return dnsTracker_ != nullptr ? dnsTracker_->period() : config_.dnsTrackerPollingPeriod;
}

std::vector<netio::Locator> Participant::Impl::announcementDestinations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return announcementDestinations_;
}

int Participant::Impl::addNumericPeer(const std::string &descriptor)
{
    PeerDescriptor peer;
    if (!parsePeerDescriptor(descriptor, &peer)) {
        return -1;
    }
    std::vector<netio::Locator> added;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const netio::Locator &locator : peerLocators(peer)) {
            if (std::find(announcementDestinations_.begin(), announcementDestinations_.end(), locator) ==
                announcementDestinations_.end()) {
                announcementDestinations_.push_back(locator);
                added.push_back(locator);
            }
        }
    }
    if (!added.empty()) {
        announce(&added);
    }
    return static_cast<int>(added.size());
}

int Participant::Impl::removeNumericPeer(const std::string &descriptor)
{
    PeerDescriptor peer;
    if (!parsePeerDescriptor(descriptor, &peer)) {
        return -1;
    }
    const std::vector<netio::Locator> locators = peerLocators(peer);
    std::vector<GuidPrefix> removed;
    int count = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto reached = [&](const Remote &remote) {
            const auto &meta = remote.data.metatrafficUnicast;
            return std::any_of(meta.begin(), meta.end(), [&](const netio::Locator &l) {
                return std::find(locators.begin(), locators.end(), l) != locators.end();
            });
        };
        /* A receive thread still matching a participant it just found finishes first: its
         * matching would otherwise run after the removal and leave the removed participant's
         * endpoints matched. */
        remoteMatched_.wait(lock, [&] {
            return std::none_of(remotes_.begin(), remotes_.end(),
                                [&](const auto &entry) { return entry.second.matching && reached(entry.second); });
        });
        for (const netio::Locator &locator : locators) {
            auto it = std::find(announcementDestinations_.begin(), announcementDestinations_.end(), locator);
            if (it != announcementDestinations_.end()) {
                announcementDestinations_.erase(it);
                ++count;
            }
        }
        for (auto it = remotes_.begin(); it != remotes_.end();) {
            if (reached(it->second)) {
                removed.push_back(it->first);
                it = eraseRemote(it);
            } else {
                ++it;
            }
        }
    }
    for (const GuidPrefix &prefix : removed) {
        unmatchParticipantMessages(prefix);
        if (sedp_ != nullptr) {
            sedp_->remoteParticipantLost(prefix);
        }
        if (listener_ != nullptr) {
            listener_->onParticipantLost(Guid{prefix, kEntityIdParticipant}, false);
        }
    }
    return count;
}

/* Under mutex_: whether one of the locators is an announcement destination (a peer's). */
bool Participant::Impl::amongPeers(const std::vector<netio::Locator> &locators) const
{
    return std::any_of(locators.begin(), locators.end(), [this](const netio::Locator &locator) {
        return std::find(announcementDestinations_.begin(), announcementDestinations_.end(), locator) !=
               announcementDestinations_.end();
    });
}

std::vector<netio::Locator> Participant::Impl::peerLocators(const PeerDescriptor &peer) const
{
    std::vector<netio::Locator> out;
    int32_t kind = peer.v6 ? netio::kLocatorKindUdpv6 : netio::kLocatorKindUdpv4;
    /* An alias that names a plug-in transport by its type name: a locator of its kind. */
    for (const auto &t : transports_) {
        if (!peer.alias.empty() && peer.alias != "udpv4" && peer.alias != "udpv6" &&
            strcasecmp(peer.alias.c_str(), t->typeName()) == 0) {
            kind = t->kind();
            break;
        }
    }
    const bool multicast = netio::isMulticastAddress(peer.address);
    if (kind == netio::kLocatorKindUdpv4Wan && peer.port != 0) {
        /* A public address and port: one locator, whatever the participant index. */
        out.push_back(netio::makeWanLocator(netio::WanId{}, netio::kWanFlagPublic,
                                            netio::ipv4OfAddress(peer.address), static_cast<uint16_t>(peer.port),
                                            peer.port));
        return out;
    }
    if (peer.port != 0) {
        /* An RTPS peer: the port it receives discovery on, whatever its participant index. */
        netio::Locator locator;
        locator.kind = kind;
        locator.port = peer.port;
        locator.address = peer.address;
        out.push_back(locator);
        return out;
    }
    for (int32_t index = peer.minIndex; index <= peer.maxIndex; ++index) {
        const int64_t port = multicast ? netio::metatrafficMulticastPort(config_.ports, config_.domainId)
                                       : netio::metatrafficUnicastPort(config_.ports, config_.domainId, index);
        if (!netio::isUdpPort(port)) {
            break;
        }
        netio::Locator locator;
        locator.kind = kind;
        locator.port = static_cast<uint32_t>(port);
        locator.address = peer.address;
        out.push_back(locator);
        if (multicast) {
            break;
        }
    }
    return out;
}

void Participant::Impl::sendTo(const std::vector<netio::Locator> &destinations, const MessageBuilder &b)
{
    const uint8_t *data = b.bytes().data();
    std::size_t size = b.size();
    std::vector<uint8_t> checked;
    addChecksum(&data, &size, &checked);
    for (const auto &locator : destinations) {
        for (const auto &transport : transports_) {
            if (transport->canSendTo(locator)) {
                dispatch(*transport, locator, data, size, config_.metatrafficTransportPriority);
                break;
            }
        }
    }
}

/* Writes of this process hand their messages to this participant directly, unless it
 * captures its traffic (a capture holds what really crossed the transports) or is secure
 * (protected traffic keeps the path its protection is checked on). */
void Participant::Impl::enrollForLocalDelivery()
{
    if (config_.capture == nullptr && config_.security == nullptr) {
        localTarget_.enroll(ownUserLocators(), this, this);
    }
}

/* A datagram sent, into the capture when one runs (its source: this participant, on the
 * destination's kind of transport). */
void Participant::Impl::captureSent(const netio::Locator &destination, const netio::ConstBuffer &buffer)
{
    if (capturing()) {
        netio::Locator source;
        source.kind = destination.kind;
        netio::captureDatagram(config_.capture, true, source, destination, &buffer, 1);
    }
}

}  // namespace vox::rtps
