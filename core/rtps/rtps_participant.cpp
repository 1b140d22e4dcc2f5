/*
 * Sets up and takes down one RTPS participant, and creates, announces and deletes its writers and
 * readers. Participant::create builds an Impl and runs init, which opens transports, reserves an
 * index, starts the event thread and discovery, sends the first announcement and schedules the
 * timed work. A new endpoint goes into the tables first, then gets its ports, and is made known to
 * security and discovery last; deletion withdraws it from discovery first and drops its keys last.
 * mutex_ guards the endpoint tables and channelMutex_ the multicast channels of readers, and
 * endpoints are closed with neither held. The Participant methods at the end mostly forward to
 * Impl.
 */
#include "rtps/rtps_participant_impl.h"

#include <unistd.h>

namespace vox::rtps {

namespace {

// Shared by all participants of the process. The atomic increment gives concurrent callers
// different values, which is what tells apart prefixes whose host and process bytes are equal.
std::atomic<uint32_t> g_prefixCounter{0};

// Lays out the prefix as two vendor bytes, four bytes of host hash, four of process id and two of
// counter, each number with its high byte first. Process id 4660 (0x1234), for example, fills
// bytes 6 to 9 with 00 00 12 34.
GuidPrefix generateGuidPrefix()
{
    GuidPrefix prefix{};
    prefix[0] = kVendorIdOwn[0];
    prefix[1] = kVendorIdOwn[1];
    // Zeroed, and the call below gets one byte less than the array holds, so the text ends in a
    // NUL even when the name is cut short or cannot be read.
    char host[256] = {0};
    (void) gethostname(host, sizeof(host) - 1);
    uint32_t hash = 2166136261u;  // FNV-1a of the host name and id
    for (const char *c = host; *c != '\0'; ++c) {
        // The cast keeps a host name byte above 127 from being sign-extended, which would flip the
        // upper bits of the hash where char is signed.
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    }
    hash ^= static_cast<uint32_t>(gethostid());
    const uint32_t pid = static_cast<uint32_t>(getpid());
    // The first prefix of a process carries 1. Just the low 16 bits are stored below, so the
    // values come round again after 65536 prefixes.
    const uint32_t counter = g_prefixCounter.fetch_add(1) + 1;
    for (int i = 0; i < 4; ++i) {
        prefix[2 + i] = static_cast<uint8_t>(hash >> (24 - 8 * i));
        prefix[6 + i] = static_cast<uint8_t>(pid >> (24 - 8 * i));
    }
    prefix[10] = static_cast<uint8_t>(counter >> 8);
    prefix[11] = static_cast<uint8_t>(counter);
    return prefix;
}

// Reads the index part of a peer descriptor: "4" gives 0 to 4, "[3]" gives 3 to 3 and "[1-5]"
// gives 1 to 5. Empty text, trailing characters and a falling range such as "[5-1]" return false.
// The outputs may have been written even then, so a caller must not use them after a failure.
bool parseIndexPart(const std::string &text, int32_t *lo, int32_t *hi)
{
    std::size_t pos = 0;
    auto number = [&](int32_t *out) {
        std::size_t start = pos;
        int64_t v = 0;
        // Six digits at most, so the value fits an int32_t. A seventh digit stays unread and fails
        // the end check of the caller: "1000000" stops at position 6 of 7.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6) {
            v = v * 10 + (text[pos] - '0');
            ++pos;
        }
        *out = static_cast<int32_t>(v);
        // False when no digit was read, so that "[-3]" or "[2-]" is refused rather than taken as
        // zero.
        return pos > start;
    };
    if (!text.empty() && text[0] == '[') {
        pos = 1;
        if (!number(lo)) {
            return false;
        }
        *hi = *lo;
        if (pos < text.size() && text[pos] == '-') {
            ++pos;
            if (!number(hi)) {
                return false;
            }
        }
        // The size test comes first, so text[pos] is read only when it is the last character. It
        // also refuses anything after the closing bracket.
        return pos + 1 == text.size() && text[pos] == ']' && *lo <= *hi;
    }
    *lo = 0;
    return number(hi) && pos == text.size();
}

}  // namespace

namespace participant_internal {

/* A lease as a clock duration; an infinite one as a year. */
Clock::duration toClock(const VOXNtpTime &d)
{
    // A finite year can be added to the current time without overflow, which the largest duration
    // of the clock could not.
    return std::chrono::duration_cast<Clock::duration>(
        osapi::toDuration(d).value_or(std::chrono::nanoseconds(std::chrono::hours(24 * 365))));
}
// Each thread has a pointer of its own, null until that thread sets it, so no lock is needed and
// no thread sees the value of another.
thread_local DeferredLocalChanges *tlsDeferredLocalChanges = nullptr;

}  // namespace participant_internal

bool parsePeerDescriptor(const std::string &text, PeerDescriptor *peer)
{
    PeerDescriptor result;
    std::string rest = text;
    const auto at = rest.find('@');
    /* "rtps@locator:port": a peer reached at one port, whatever its participant index. */
    const bool rtpsPeer = at != std::string::npos && rest.compare(0, at, "rtps") == 0;
    if (rtpsPeer) {
        rest = rest.substr(at + 1);
        // The last colon is the port separator only if it stands after the last bracket, because
        // an IPv6 address has colons of its own.
        const auto colon = rest.rfind(':');
        const auto bracket = rest.rfind(']');
        char *end = nullptr;
        const unsigned long port =
                colon != std::string::npos ? std::strtoul(rest.c_str() + colon + 1, &end, 10) : 0;
        if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket) ||
            end == rest.c_str() + colon + 1 || *end != '\0' || !netio::isUdpPort(static_cast<int64_t>(port))) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                     "peer descriptor \"%s\": port\n", text.c_str());
            return false;
        }
        result.port = static_cast<uint32_t>(port);
        // A range of one entry: the port is already known, so there are no participant indexes to
        // go through.
        result.minIndex = 0;
        result.maxIndex = 0;
        // Cuts the port off, so that what remains has the same form as a descriptor without one
        // and goes through the same steps below.
        rest = rest.substr(0, colon);
    } else if (at != std::string::npos) {
        // Whatever else stands before '@' must be an index part. An empty one, as in "@localhost",
        // is refused too.
        if (!parseIndexPart(rest.substr(0, at), &result.minIndex, &result.maxIndex)) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                     "peer descriptor \"%s\": participant index part\n", text.c_str());
            return false;
        }
        rest = rest.substr(at + 1);
    }
    /* The transport the locator names: a UDP one must be of the address's family. */
    std::string alias;
    const auto scheme = rest.find("://");
    if (scheme != std::string::npos) {
        alias = rest.substr(0, scheme);
        // Only the part after the last dot counts, so a qualified name such as "a.b.UDPv4" ends up
        // as "udpv4" once lowered.
        const auto dot = alias.rfind('.');
        if (dot != std::string::npos) {
            alias = alias.substr(dot + 1);
        }
        // The alias is lowered because the comparisons below are with lower-case names. The lambda
        // takes an unsigned char, as tolower is undefined for negative values other than EOF.
        std::transform(alias.begin(), alias.end(), alias.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        rest = rest.substr(scheme + 3);
    }
    // Removes the brackets around an IPv6 address, turning "[::1]" into "::1". A bare "[]" is too
    // short for this and goes to the address parser unchanged.
    if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') {
        rest = rest.substr(1, rest.size() - 2);
    }
    if (alias == "udpv4_wan") {
        /* A WAN peer may name the public UDP port it is reached on. */
        const auto colon = rest.rfind(':');
        // The port is optional here, unlike in the "rtps@" form: without a colon result.port keeps
        // the value it has. If there is a colon, a valid port must follow it.
        if (colon != std::string::npos) {
            char *end = nullptr;
            const unsigned long port = std::strtoul(rest.c_str() + colon + 1, &end, 10);
            if (end == rest.c_str() + colon + 1 || *end != '\0' || !netio::isUdpPort(static_cast<int64_t>(port))) {
                VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                         "peer descriptor \"%s\": port\n", text.c_str());
                return false;
            }
            result.port = static_cast<uint32_t>(port);
            rest = rest.substr(0, colon);
        }
    }
    if (rest == "localhost") {
        rest = "127.0.0.1";
    }
    result.alias = alias;
    // An alias other than these three, or none, is accepted with an address of either family.
    if (!netio::parseAddress(rest.c_str(), &result.address, &result.v6) ||
        (alias == "udpv4" && result.v6) || (alias == "udpv6" && !result.v6) || (alias == "udpv4_wan" && result.v6)) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "peer descriptor \"%s\": address\n", text.c_str());
        return false;
    }
    *peer = result;
    return true;
}

// Stores the settings and creates the reassembly budget, nothing more. Work that can fail is left
// to init, which can report it. The listener is kept as a pointer and called later, so it must
// outlive the participant.
Participant::Impl::Impl(const ParticipantConfig &config, ParticipantListener *listener)
    : config_(config), listener_(listener),
      reassemblyBudget_(std::make_shared<ReassemblyBudget>(config.maxReassemblyBytesPerParticipant,
                                                           config.maxBuiltinReassemblyBytesPerParticipant))
{
}

// Also runs for a participant whose init returned false part way, which is why the event thread
// may be null and the transport list empty here.
Participant::Impl::~Impl()
{
    // The timed work goes before the dispose is sent: an announcement after the dispose would
    // present the participant to its peers as alive again.
    if (event_ != nullptr) {
        event_->cancel(announceEvent_);
        event_->cancel(defaultDomainEvent_);
        event_->cancel(leaseEvent_);
        event_->cancel(livelinessEvent_);
        stopReachabilityReports();
    }
    // Needs the transports still open, so it comes before anything below is taken down.
    if (!transports_.empty()) {
        sendDispose();
    }
    /* Quiesce before anything goes: first the receive threads, then every endpoint (its
     * timed events and listener calls), so that no thread still uses an endpoint, its
     * listener or the event thread when they are destroyed. An endpoint's last reference
     * may have been taken by a callback that was running (an event-thread heartbeat); once
     * closed, the endpoint can be destroyed wherever that reference goes. */
    dnsTracker_.reset();        // no peer is added or removed by name from here on
    interfaceMonitor_.reset();  // no interface change is reported from here on
    localTarget_.withdraw();    // no write of this process delivers here from now on
    receivers_.clear();  // stops the receive threads
    {
        // The ports are swapped into a local map under the lock and destroyed at the end of the
        // outer block, when endpointPortsMutex_ is already free. Closing a port therefore never
        // runs with that lock held.
        std::map<netio::Locator, EndpointPort> ports;
        {
            std::lock_guard<std::mutex> lock(endpointPortsMutex_);
            ports.swap(endpointPorts_);
        }
    }
    std::vector<std::shared_ptr<WriterEndpoint>> writers;
    std::vector<std::shared_ptr<ReaderEndpoint>> readers;
    // Works on copies, because close() waits for the event thread and that thread may itself be
    // waiting for mutex_.
    snapshotEndpoints(&writers, &readers);
    for (const auto &w : writers) {
        w->close();
    }
    for (const auto &r : readers) {
        r->close();
    }
    // Stopped only after the endpoints have closed, since they cancel and wait for their own timed
    // events on this thread.
    if (event_ != nullptr) {
        event_->stop();
    }
    // Discovery goes first, then the local copies, then the tables, so the references held here
    // are gone once the tables are empty.
    sedp_.reset();
    writers.clear();
    readers.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writers_.clear();
        readers_.clear();
        // Replaces the list the receive path reads with an empty one, so that it no longer holds a
        // reader.
        publishReaders();
    }
    dropRetiredReaderLists();  // no dispatch is left to use one
    event_.reset();
    // Last, after everything that could still send through a transport.
    transports_.clear();
}

// The order of the steps matters, as later ones use what earlier ones set up: the index needs the
// transports, the thread name needs the index, and the first announcement needs discovery and the
// built-in endpoints. When it returns false the object is only partly built and fit for nothing
// but destruction.
bool Participant::Impl::init()
{
    // A configured prefix is used as given. It is set before all else because the WAN id below,
    // the guids of the endpoints and the security calls derive from it.
    prefix_ = config_.guidPrefix != kGuidPrefixUnknown ? config_.guidPrefix : generateGuidPrefix();
    /* A transport that fails to open is left out; the participant needs at least one. */
    const auto add = [this](std::unique_ptr<netio::Transport> t) {
        if (t != nullptr) {
            transports_.push_back(std::move(t));
        }
    };
    // The participant's receive thread settings replace those in each transport's properties. This
    // changes config_, the participant's own copy, so config() returns the values in use and not
    // those the caller wrote.
    config_.udpv4Property.receiveThread = config_.receiveThread;
    config_.udpv6Property.receiveThread = config_.receiveThread;
    config_.shmemProperty.receiveThread = config_.receiveThread;
    config_.intraProperty.receiveThread = config_.receiveThread;
    if (config_.udpv4) {
        add(netio::createUdpv4Transport(config_.udpv4Property));
    }
    if (config_.udpv6) {
        add(netio::createUdpv6Transport(config_.udpv6Property));
    }
    if (config_.shmem) {
        add(netio::createShmemTransport(config_.shmemProperty));
    }
    if (config_.intra) {
        add(netio::createIntraTransport(config_.intraProperty));
    }
    if (config_.udpv4Wan) {
        auto &wan = config_.udpv4WanProperty;
        wan.udp.receiveThread = config_.receiveThread;
        // All zeros counts as not set. Any other id is kept.
        if (std::all_of(wan.wanId.begin(), wan.wanId.end(), [](uint8_t b) { return b == 0; })) {
            /* Host and process words folded, then the participant's own word: unique among
             * the participants of a process and unlikely to meet another's. */
            for (std::size_t i = 0; i < 4; ++i) {
                // With a generated prefix, the first four bytes mix vendor and host bytes with
                // host and process ones. The last four are prefix bytes 8 to 11 and so end in the
                // counter: the second participant of a process ends in 00 02.
                wan.wanId[i] = static_cast<uint8_t>(prefix_[i] ^ prefix_[4 + i]);
                wan.wanId[4 + i] = prefix_[8 + i];
            }
        }
        add(netio::createUdpv4WanTransport(wan));
    }
    // Plugin transports are shared with whoever configured them and keep their own receive thread
    // settings. A null entry is skipped.
    for (const auto &plugin : config_.pluginTransports) {
        if (plugin != nullptr) {
            transports_.push_back(plugin);
        }
    }
    /* Without a transport the participant has no locator: whoever made it decides whether it
     * may run so (a fixed participant index) or not (an automatic one). */
    if (transports_.empty()) {
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO,
                               VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "participant: no transport\n");
    }
    // Sets index_. When it fails, create() still reads indexUnavailable_ from this object to tell
    // its caller about it.
    if (!reserveIndex()) {
        return false;
    }
    filterUserLocators(&userUnicast_);
    openMulticast();
    std::vector<std::string> namedPeers;
    for (const auto &text : config_.initialPeers) {
        // Host names are only set aside here, since the tracker that resolves them does not exist
        // yet.
        if (parseHostPeerDescriptor(text, nullptr)) {
            namedPeers.push_back(text);  // resolved on the DNS tracker's thread
            continue;
        }
        PeerDescriptor peer;
        // A descriptor that cannot be parsed is logged by the parser and left out; it does not
        // stop the participant from starting.
        if (parsePeerDescriptor(text, &peer)) {
            addPeerLocators(peer);
        }
    }
    // The tracker turns a name into numeric descriptors and reports those that appear or go away
    // through these two calls. Their results are dropped, as nobody waits for them.
    dnsTracker_ = std::make_unique<DnsTracker>(
            [this](const std::string &numeric) { (void) addNumericPeer(numeric); },
            [this](const std::string &numeric) { (void) removeNumericPeer(numeric); },
            config_.dnsTrackerPollingPeriod, config_.eventThread);
    // The callback uses listener_ without a check of its own, so the monitor exists only when
    // there is a listener.
    if (config_.monitorInterfaces && listener_ != nullptr) {
        /* Without the monitor the participant still runs; changes just go unreported. */
        interfaceMonitor_ = netio::InterfaceMonitor::create(
                [this](const netio::InterfaceChange &change) { listener_->onNetworkInterfaceChanged(change); },
                config_.eventThread);
    }
    // The index makes the thread name tell participants apart: index 3 gives "rEv3".
    event_ = std::make_unique<EventThread>("rEv" + std::to_string(index_), config_.eventThread);
    if (!event_->running()) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                 "participant: event thread\n");
        return false;
    }
    /* What the events due at once send leaves gathered (rtps_send_burst.cpp). */
    event_->setBurstHooks([this] { eventBurst_.emplace(this); }, [this] { eventBurst_.reset(); });
    // These built-in endpoints come before endpoint discovery and before the first announcement,
    // so that they are in place when a peer answers.
    if (!startParticipantMessages() || !startAnnouncementReader()) {
        return false;
    }
    // When neither option is set sedp_ stays null, and the methods below take that as having no
    // endpoint discovery: endpoints are created without being announced and queries return
    // nothing.
    if (config_.endpointDiscovery || config_.endpointDiscoveryPlugins) {
        sedp_ = std::make_unique<disc::EndpointDiscovery>(*this, config_.typeLookupTimeout,
                                                          config_.endpointDiscovery, config_.topicDiscovery);
        // Both limits are set before start(), so that no remote endpoint is taken in without them.
        sedp_->limitRemote(config_.maxRemoteWriters, config_.maxRemoteReaders);
        sedp_->limitPairs(config_.maxWriterReaderPairs, config_.maxReaderWriterPairs);
        if (!sedp_->start()) {
            return false;
        }
    }
    buildAnnouncement();
    /* Ready before the first announcement goes: the answers to it (a peer answers a new
     * participant at once, and only once when its period is long) must not be dropped, however
     * late this thread gets to run again. */
    ready_.store(true, std::memory_order_release);
    /* The first announcement goes before the participant is handed out, so that it is never
     * later than what the application does next (adding a peer, say): a participant that
     * announced itself only after a remote had found it would be found a second time. */
    announce(nullptr);
    enrollForLocalDelivery();
    // Counts what is still to come after the announcement just sent: a setting of 5 leaves 4, and
    // a setting of 1, 0 or less leaves none.
    initialAnnouncementsLeft_ = std::max<int32_t>(config_.initialAnnouncements, 1) - 1;
    // The first run waits for a full delay because an announcement has just gone out. A callback
    // returns the time of its next run, which is how this event and those below repeat.
    announceEvent_ = event_->schedule(Clock::now() + nextAnnouncementDelay(), [this] {
        announce(nullptr);
        return Clock::now() + nextAnnouncementDelay();
    });
    scheduleDefaultDomainAnnouncements();
    leaseEvent_ = event_->schedule(Clock::now() + config_.leaseCheckPeriod, [this] {
        checkLeases();
        return Clock::now() + config_.leaseCheckPeriod;
    });
    // Due at once, which also covers writers created earlier in init: until livelinessEvent_ is
    // set, createEndpointWriter has no event to bring forward.
    livelinessEvent_ = event_->schedule(Clock::now(), [this] { return assertAutomaticLiveliness(); });
    if (config_.security != nullptr) {
        // At least one millisecond, since with a period of zero or less the event would be due
        // again as soon as it had run.
        const auto period = std::max(config_.securityTickPeriod, std::chrono::milliseconds(1));
        securityEvent_ = event_->schedule(Clock::now() + period, [this, period] {
            config_.security->onTick();
            return Clock::now() + period;
        });
    }
    // Handed over at the very end because the tracker adds the resolved peers from its own thread,
    // which needs a participant that is completely set up.
    for (const std::string &text : namedPeers) {
        (void) dnsTracker_->add(text);
    }
    return true;
}

/* Tells the security layer that a local endpoint is gone (its keys with it). */
void Participant::Impl::forgetLocalEndpoint(const EntityId &id)
{
    // Only the guid is filled in, which is all that identifies the endpoint to the security layer.
    // This is also reached for endpoints without a topic name, which createWriter and createReader
    // do not report to it when they are made.
    if (config_.security != nullptr && sedp_ != nullptr) {
        disc::EndpointData gone;
        gone.guid = Guid{prefix_, id};
        config_.security->onLocalEndpoint(gone, false);
    }
}

/* The endpoint announcements' writers follow the protocol the participant was given; the topic
 * announcements' writer (no setting of its own) the publication writer's. Left at the engine's
 * default period (100 ms), it heartbeat every reader that had not answered yet ten times a
 * second: hundreds of participants that had not discovered ours yet drew thousands a second. */
std::shared_ptr<Writer> Participant::Impl::createBuiltinWriter(const WriterConfig &config)
{
    // Picks the settings by entity id, the secure writers sharing those of their plain
    // counterparts. It goes straight to createEndpointWriter, so a built-in writer is not itself
    // announced as a topic endpoint.
    const EntityId id = config.entityId;
    const ParticipantConfig::BuiltinWriterProtocol *protocol =
            id == kEntityIdSedpPublicationsWriter || id == kEntityIdSedpPublicationsSecureWriter ||
                            id == kEntityIdSedpTopicsWriter
                    ? &config_.publicationWriter
            : id == kEntityIdSedpSubscriptionsWriter || id == kEntityIdSedpSubscriptionsSecureWriter
                    ? &config_.subscriptionWriter
                    : nullptr;
    // Any other built-in writer keeps the configuration it came with.
    if (protocol == nullptr) {
        return createEndpointWriter(config);
    }
    // Works on a copy in which only the heartbeat period and the protocol settings are replaced;
    // entity id, QoS and the rest stay as the caller set them.
    WriterConfig governed = config;
    governed.heartbeatPeriod = protocol->heartbeatPeriod;
    governed.protocol = protocol->protocol;
    return createEndpointWriter(governed);
}

/* The endpoint and topic announcements' readers likewise. */
std::shared_ptr<Reader> Participant::Impl::createBuiltinReader(const ReaderConfig &config, ReaderListener *listener)
{
    // The same choice as for writers, from the two reader settings, with the topic reader
    // following the publication reader.
    const EntityId id = config.entityId;
    const ParticipantConfig::BuiltinReaderProtocol *protocol =
            id == kEntityIdSedpPublicationsReader || id == kEntityIdSedpPublicationsSecureReader ||
                            id == kEntityIdSedpTopicsReader
                    ? &config_.publicationReader
            : id == kEntityIdSedpSubscriptionsReader || id == kEntityIdSedpSubscriptionsSecureReader
                    ? &config_.subscriptionReader
                    : nullptr;
    // Readers outside endpoint and topic discovery are created with their configuration unchanged.
    if (protocol == nullptr) {
        return createEndpointReader(config, listener);
    }
    ReaderConfig governed = config;
    protocol->applyTo(&governed);
    return createEndpointReader(governed, listener);
}

// Creates the writer, opens the ports it asks for, then makes it known to security, discovery and
// the listener in that order. Returns null when the entity id is already taken or a requested port
// cannot be opened.
std::shared_ptr<Writer> Participant::Impl::createWriter(const WriterConfig &config)
{
    auto writer = createEndpointWriter(config);
    if (writer != nullptr && !config.unicastLocators.empty() &&
        !openEndpointPorts(writer->guid().entityId, config.unicastLocators, nullptr)) {
        // The writer is already in the tables by now, so it is taken out the regular way, which
        // also closes it and any ports that did open.
        deleteWriter(writer->guid().entityId);
        return nullptr;
    }
    // A writer without a topic name works but is not announced, and nor is any writer when
    // endpoint discovery is off.
    if (writer != nullptr && sedp_ != nullptr && !config.topicName.empty()) {
        disc::EndpointData data;
        data.guid = writer->guid();
        data.participantGuid = Guid{prefix_, kEntityIdParticipant};
        data.topicName = config.topicName;
        data.typeName = config.typeName;
        data.qos = config.qos;
        data.localType = config.type;
        // A writer without locators of its own announces those of the participant.
        data.unicast = config.unicastLocators.empty() ? defaultUnicast() : config.unicastLocators;
        data.userData = config.userData;
        data.topicData = config.topicData;
        data.groupData = config.groupData;
        data.entityName = config.entityName;
        data.roleName = config.roleName;
        data.dataTags = config.dataTags;
        data.properties = config.properties;
        data.groupEntityId = config.groupEntityId;
        data.locatorFilter = config.locatorFilter;
        data.matchLimit = config.maxMatchedReaders;
        data.encapsulations = config.encapsulations;
        data.appAckMatchLimit = config.maxAppAckReaders;
        data.virtualGuid = config.virtualGuid;
        /* The security layer knows it before discovery may match it (at once, with the
         * remote endpoints it knows). */
        if (config_.security != nullptr) {
            config_.security->onLocalEndpoint(data, true);
        }
        sedp_->addLocalWriter(writer, data, securedMatchListener(data.guid, true, config.matchListener));
        /* Enabled as announced first; taking locators that changed meanwhile is a change. */
        if (listener_ != nullptr) {
            listener_->onLocalEndpointEnabled(data);
        }
        // A writer with its own locators is left out, as those do not follow the participant's.
        if (config.unicastLocators.empty()) {
            keepLocalUnicastCurrent(data.unicast);
        }
    }
    return writer;
}

// Follows the same path as createWriter, but also opens multicast ports and records which ports
// the reader receives on, so that incoming data can be directed to it. Returns null for an entity
// id in use or a port that cannot be opened.
std::shared_ptr<Reader> Participant::Impl::createReader(const ReaderConfig &config, ReaderListener *listener)
{
    auto reader = createEndpointReader(config, listener);
    if (reader != nullptr && (!config.unicastLocators.empty() || !config.multicastLocators.empty())) {
        std::vector<netio::Locator> own = config.unicastLocators;
        own.insert(own.end(), config.multicastLocators.begin(), config.multicastLocators.end());
        ReaderPorts ports;
        // Fills ports.keys with the ports opened for this reader. With multicast locators only,
        // participantPorts comes out true below, so unicast data still reaches the reader through
        // the participant's ports.
        if (!openEndpointPorts(reader->guid().entityId, own, &ports.keys)) {
            deleteReader(reader->guid().entityId);
            return nullptr;
        }
        /* Unicast locators that name the participant's own ports (an endpoint that took the
         * participant's locators to give them encapsulation ids, or one given the
         * participant's port) receive there like a reader without locators of its own. */
        ports.participantPorts =
                config.unicastLocators.empty() ||
                std::any_of(config.unicastLocators.begin(), config.unicastLocators.end(),
                            [this](const netio::Locator &l) { return isParticipantPort(l); });
        std::lock_guard<std::mutex> lock(mutex_);
        // createEndpointReader has released mutex_ since, so the reader may have been deleted in
        // the meantime. Without this check its ports entry would stay behind with no reader.
        if (readers_.count(reader->guid().entityId) != 0) {
            readerPorts_[reader->guid().entityId] = std::move(ports);
            publishReaders();
        }
    }
    if (reader != nullptr && sedp_ != nullptr && !config.topicName.empty()) {
        disc::EndpointData data;
        data.guid = reader->guid();
        data.participantGuid = Guid{prefix_, kEntityIdParticipant};
        data.topicName = config.topicName;
        data.typeName = config.typeName;
        data.qos = config.qos;
        /* The reader acknowledges by application only when it is configured to (a
         * reliable one); an application kind without a named one counts as automatic. */
        if (!config.applicationAcknowledgment || !config.reliable()) {
            // Covers a best-effort reader too: even if application acknowledgment is switched on
            // for it, the protocol kind is announced.
            data.qos.acknowledgment = disc::AcknowledgmentKind::Protocol;
        } else if (data.qos.acknowledgment == disc::AcknowledgmentKind::Protocol) {
            // Reached only by a reliable reader with application acknowledgment on. A kind other
            // than Protocol that was set in the QoS is kept.
            data.qos.acknowledgment = disc::AcknowledgmentKind::ApplicationAuto;
        }
        data.localType = config.type;
        data.unicast = config.unicastLocators.empty() ? defaultUnicast() : config.unicastLocators;
        data.multicast = config.multicastLocators;
        data.encapsulations = config.encapsulations;
        data.roleName = config.roleName;
        data.expectsInlineQos = config.expectsInlineQos;
        data.virtualGuid = config.virtualGuid;
        data.userData = config.userData;
        data.topicData = config.topicData;
        data.groupData = config.groupData;
        data.entityName = config.entityName;
        data.dataTags = config.dataTags;
        data.properties = config.properties;
        data.groupEntityId = config.groupEntityId;
        data.timeBasedFilter = config.timeBasedFilter;
        data.contentFilter = config.contentFilter;
        /* The security layer knows it before discovery may match it (at once, with the
         * remote endpoints it knows). */
        if (config_.security != nullptr) {
            config_.security->onLocalEndpoint(data, true);
        }
        // Two listeners are wrapped around the configured one: the secured one inside and the
        // channel one outside, so discovery calls the channel listener first. Both stay registered
        // until deleteReader forgets them, after discovery has let go of the reader.
        sedp_->addLocalReader(reader, data,
                              channelMatchListener(data, securedMatchListener(data.guid, false, config.matchListener)));
        /* Enabled as announced first; taking locators that changed meanwhile is a change. */
        if (listener_ != nullptr) {
            listener_->onLocalEndpointEnabled(data);
        }
        if (config.unicastLocators.empty()) {
            keepLocalUnicastCurrent(data.unicast);
        }
    }
    return reader;
}

std::vector<disc::EndpointData> Participant::Impl::remoteEndpoints() const
{
    return sedp_ != nullptr ? sedp_->remoteEndpoints() : std::vector<disc::EndpointData>{};
}

bool Participant::Impl::remoteEndpoint(const Guid &guid, disc::EndpointData *out) const
{
    // Without discovery the call stops at the null test and *out is left untouched.
    return sedp_ != nullptr && sedp_->remoteEndpoint(guid, out);
}

bool Participant::Impl::endpointData(const Guid &guid, disc::EndpointData *out) const
{
    return sedp_ != nullptr && sedp_->endpointData(guid, out);
}

bool Participant::Impl::announceTopic(const disc::TopicData &data)
{
    // Only topics under the participant's own prefix can be announced; a foreign prefix is
    // refused.
    if (sedp_ == nullptr || data.guid.prefix != prefix_) {
        return false;
    }
    disc::TopicData own = data;
    // Overwrites whatever participant guid the caller put in, so that the topic always names this
    // participant.
    own.participantGuid = Guid{prefix_, kEntityIdParticipant};
    return sedp_->addLocalTopic(own);
}

std::vector<disc::TopicData> Participant::Impl::remoteTopics() const
{
    return sedp_ != nullptr ? sedp_->remoteTopics() : std::vector<disc::TopicData>{};
}

// Takes the configuration by value because an unset entity id, the priority and the automatic
// flight size are settled in it before the writer is built. Lookup and insertion happen under one
// hold of mutex_, so two callers cannot both take the same id.
std::shared_ptr<Writer> Participant::Impl::createEndpointWriter(WriterConfig config)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (config.entityId == kEntityIdUnknown) {
        // The key goes into the upper 24 bits and the entity kind into the low byte: key 5 gives
        // 0x500 combined with the kind. Readers draw from the same key counter, so a key handed
        // out here is not handed to a reader as well.
        config.entityId = EntityId{(++entityKey_ << 8) | kEntityKindUserWriterWithKey};
    }
    // An id in use is refused; the existing writer is not replaced.
    if (writers_.count(config.entityId) != 0) {
        return nullptr;
    }
    if (isBuiltinEntity(config.entityId)) {
        config.transportPriority = config_.metatrafficTransportPriority;
    }
    if (config.flightBytes == WriterConfig::kFlightBytesAuto) {
        // Becomes 0 when no transport reports a UDP receive buffer.
        config.flightBytes = udpReceiveBuffer();
    }
    auto writer = rtps::createWriter(*this, config);
    writers_.emplace(config.entityId, writer);
    if (config.submessageProtection && config_.security != nullptr) {
        markSubmessageProtection(config.entityId, true, true);
    }
    const auto &qos = config.qos;
    // An automatic writer with an infinite lease never has to be asserted, so it gets no entry.
    // Any other combination does.
    if (qos.liveliness != disc::LivelinessKind::Automatic || qos.livelinessLease != osapi::kNtpTimeInfinite) {
        writerLiveliness_[config.entityId] =
                WriterLiveliness{qos.liveliness, qos.livelinessLease, config.livelinessAssertionsPerLease};
        // Needed because the event may be sleeping for the longer period of the writers known so
        // far, which could outlast the lease of this one. During init the event id is still 0, and
        // the first run comes soon after.
        if (qos.liveliness == disc::LivelinessKind::Automatic && event_ != nullptr && livelinessEvent_ != 0) {
            event_->reschedule(livelinessEvent_, Clock::now());  // the period may shrink
        }
    }
    return writer;
}

/* The smallest receive socket buffer of this participant's UDP transports (0: none). */
std::size_t Participant::Impl::udpReceiveBuffer() const
{
    // Zero means both that none has been found yet and that a transport has no such buffer, hence
    // the two tests: sizes 0, 400000 and 200000 give 200000.
    std::size_t smallest = 0;
    for (const auto &transport : transports_) {
        const std::size_t size = netio::udpReceiveBufferSize(transport.get());
        if (size != 0 && (smallest == 0 || size < smallest)) {
            smallest = size;
        }
    }
    return smallest;
}

// The reader's counterpart of createEndpointWriter, with the same rules for unset and taken ids.
// It does not open ports or announce; createReader adds that.
std::shared_ptr<Reader> Participant::Impl::createEndpointReader(ReaderConfig config, ReaderListener *listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (config.entityId == kEntityIdUnknown) {
        config.entityId = EntityId{(++entityKey_ << 8) | kEntityKindUserReaderWithKey};
    }
    if (readers_.count(config.entityId) != 0) {
        return nullptr;
    }
    if (isBuiltinEntity(config.entityId)) {
        config.transportPriority = config_.metatrafficTransportPriority;
    }
    auto reader = rtps::createReader(*this, config, listener);
    readers_.emplace(config.entityId, reader);
    if (config.submessageProtection && config_.security != nullptr) {
        markSubmessageProtection(config.entityId, false, true);
    }
    // Comes last, after the protection mark, because from here on the receive path can find the
    // reader.
    publishReaders();
    return reader;
}

// Undoes creation from the outside in: discovery first, so that no new match arrives, then the
// table, the writer itself, its ports and finally its protection and keys. An unknown id passes
// through without a writer to close.
void Participant::Impl::deleteWriter(const EntityId &id)
{
    // The listener hears of the deletion only if discovery confirms that it removed the endpoint,
    // so unannounced writers go quietly.
    if (sedp_ != nullptr && sedp_->removeLocal(Guid{prefix_, id}) && listener_ != nullptr) {
        listener_->onLocalEndpointDeleted(Guid{prefix_, id});
    }
    forgetSecuredMatchListener(id);  // discovery calls it no more
    std::shared_ptr<WriterEndpoint> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = writers_.find(id);
        if (it != writers_.end()) {
            // Moving the reference out keeps the writer alive past the erase, so it can be closed
            // once the lock is free.
            doomed = std::move(it->second);
            writers_.erase(it);
        }
        // Without this the liveliness settings of a deleted writer would stay in the table and be
        // taken over by the next writer with the same id.
        writerLiveliness_.erase(id);
    }
    /* Outside the table lock: closing waits for the event thread, which takes that lock. */
    if (doomed != nullptr) {
        doomed->close();
    }
    closeEndpointPorts(id);
    /* Only once the writer is closed: a heartbeat, repair or flushed batch still on its way
     * leaves protected, under keys the security layer still holds. */
    markSubmessageProtection(id, true, false);
    forgetLocalEndpoint(id);
}

// Takes the same steps as deleteWriter, and also drops the reader's channels and its entry in the
// list the receive path uses.
void Participant::Impl::deleteReader(const EntityId &id)
{
    if (sedp_ != nullptr && sedp_->removeLocal(Guid{prefix_, id}) && listener_ != nullptr) {
        listener_->onLocalEndpointDeleted(Guid{prefix_, id});
    }
    forgetSecuredMatchListener(id);  // discovery calls it no more
    forgetChannelMatchListener(id);
    std::shared_ptr<ReaderEndpoint> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(id);
        if (it != readers_.end()) {
            doomed = std::move(it->second);
            readers_.erase(it);
            readerPorts_.erase(id);
            // Publishes a list without this reader, so a datagram dispatched from now on no longer
            // finds it.
            publishReaders();
        }
    }
    /* A receive thread may still hold the reader from the list it took: closing waits for
     * its listener call and stops later ones. */
    if (doomed != nullptr) {
        doomed->close();
    }
    closeEndpointPorts(id);
    /* Only once the reader is closed: an acknowledgment it still sends stays protected. */
    markSubmessageProtection(id, false, false);
    forgetLocalEndpoint(id);
}

// Copies the local endpoint tables (either may be NULL), so that the endpoints can be called
// without the table lock.
void Participant::Impl::snapshotEndpoints(std::vector<std::shared_ptr<WriterEndpoint>> *writers,
                       std::vector<std::shared_ptr<ReaderEndpoint>> *readers)
{
    // Appends to the vectors without clearing them. The shared pointers keep each endpoint alive
    // even if it is deleted before the caller gets to it, so a caller may meet one that is already
    // closed.
    std::lock_guard<std::mutex> lock(mutex_);
    if (writers != nullptr) {
        for (const auto &[id, w] : writers_) {
            writers->push_back(w);
        }
    }
    if (readers != nullptr) {
        for (const auto &[id, r] : readers_) {
            readers->push_back(r);
        }
    }
}

// Must run before discovery is given the reader: a match may come at once, and subscribeChannels
// does nothing for a reader without an entry here. The pointer returned belongs to
// channelListeners_ and is valid until forgetChannelMatchListener.
MatchListener *Participant::Impl::channelMatchListener(const disc::EndpointData &data, MatchListener *inner)
{
    auto wrapper = std::make_unique<ChannelMatchListener>(*this, data.guid, inner);
    // Taken before the move below, which leaves wrapper empty.
    MatchListener *listener = wrapper.get();
    std::lock_guard<std::mutex> lock(channelMutex_);
    channelListeners_[data.guid.entityId] = std::move(wrapper);
    ReaderChannels &channels = readerChannels_[data.guid.entityId];
    channels.ownMulticast = data.multicast;
    channels.filter = data.contentFilter;
    return listener;
}

void Participant::Impl::forgetChannelMatchListener(const EntityId &id)
{
    // Declared before the lock, so it is destroyed after the lock is released and the listener's
    // destructor does not run under channelMutex_.
    std::unique_ptr<ChannelMatchListener> gone;
    std::lock_guard<std::mutex> lock(channelMutex_);
    auto it = channelListeners_.find(id);
    if (it != channelListeners_.end()) {
        gone = std::move(it->second);
        channelListeners_.erase(it);
    }
    readerChannels_.erase(id);
}

/* The reader announces its own multicast locators and the channels it joined (under
 * discovery's lock: channelMutex_ is taken inside it, never the other way round). */
void Participant::Impl::announceReaderChannels(const Guid &reader)
{
    if (sedp_ == nullptr) {
        return;
    }
    // The list is worked out inside the callback, from the channels as they are at that moment, so
    // two overlapping calls cannot leave an older list in place. A reader that is already gone
    // yields an empty one.
    sedp_->updateLocalEndpointMulticast(reader, [&] {
        std::lock_guard<std::mutex> lock(channelMutex_);
        auto it = readerChannels_.find(reader.entityId);
        if (it == readerChannels_.end()) {
            return std::vector<netio::Locator>{};
        }
        auto multicast = it->second.ownMulticast;
        for (const auto &l : it->second.joined()) {
            // Writers may share a channel address, and one may equal the reader's own; each is
            // announced once.
            if (std::find(multicast.begin(), multicast.end(), l) == multicast.end()) {
                multicast.push_back(l);
            }
        }
        return multicast;
    });
}

/* The reader's ports: the channel ports it receives on beside its own. */
void Participant::Impl::addReaderPortKeys(const EntityId &id, const std::vector<netio::Locator> &keys)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The reader may have been deleted while its channel ports were being opened; adding keys then
    // would create an entry that nothing removes.
    if (readers_.count(id) == 0) {
        return;
    }
    ReaderPorts &ports = readerPorts_[id];
    for (const auto &k : keys) {
        if (std::find(ports.keys.begin(), ports.keys.end(), k) == ports.keys.end()) {
            ports.keys.push_back(k);
        }
    }
    publishReaders();
}

// Joins the multicast channels of a writer that the reader's filter selects. It checks under
// channelMutex_, opens the ports with no lock held, then takes the lock again to record them, so
// the reader may vanish in between and is looked up a second time.
void Participant::Impl::subscribeChannels(const Guid &reader, const Guid &writer)
{
    disc::EndpointData w;
    // A writer that discovery does not know, or one without channels, leaves the reader as it is.
    if (!endpointData(writer, &w) || w.locatorFilter.empty()) {
        return;
    }
    disc::ContentFilterProperty filter;
    {
        std::lock_guard<std::mutex> lock(channelMutex_);
        auto it = readerChannels_.find(reader.entityId);
        // A second call for the same pair ends here, so ports are not opened twice for it.
        if (it == readerChannels_.end() || it->second.byWriter.count(writer) != 0) {
            return;
        }
        /* A reader whose own multicast address is a channel's picked its channels itself. */
        for (const auto &channel : w.locatorFilter.channels) {
            for (const auto &l : channel.locators) {
                const auto &own = it->second.ownMulticast;
                if (std::find(own.begin(), own.end(), l) != own.end()) {
                    return;
                }
            }
        }
        // Copied, because the entry may change or go once the lock is released.
        filter = it->second.filter;
    }
    std::vector<netio::Locator> joined;
    std::vector<netio::Locator> keys;
    for (const auto &l : disc::subscribedChannelLocators(w.locatorFilter, filter)) {
        /* A channel locator no transport of ours takes, or whose group cannot be joined, is
         * left out: the writer keeps sending the reader what it does not announce. */
        bool reachable = false;
        for (const auto &transport : transports_) {
            reachable = reachable || transport->kind() == l.kind;
        }
        // Opened one at a time, so that a failure costs only this channel and the others are still
        // joined.
        if (reachable && openEndpointPorts(reader.entityId, {l}, &keys, false)) {
            joined.push_back(l);
        }
    }
    if (joined.empty()) {
        return;
    }
    // The reader is listed for the new ports before the channels are announced below, so data sent
    // in answer to the announcement already finds it.
    addReaderPortKeys(reader.entityId, keys);
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(channelMutex_);
        auto it = readerChannels_.find(reader.entityId);
        if (it != readerChannels_.end()) {
            it->second.byWriter[writer] = joined;
            known = true;
        }
    }
    // The reader was deleted meanwhile. Its ports are given back here, as no later unsubscribe
    // would find a record of them.
    if (!known) {
        for (const auto &l : joined) {
            releaseEndpointPort(reader.entityId, endpointPortKey(l));
        }
        return;
    }
    announceReaderChannels(reader);
}

// Leaves the channels joined for one writer, except those still needed. If writer A brought
// channels X and Y and writer B brought Y, dropping A leaves just X to close. An unknown reader or
// writer changes nothing.
void Participant::Impl::unsubscribeChannels(const Guid &reader, const Guid &writer)
{
    std::vector<netio::Locator> left;
    std::vector<netio::Locator> own;
    {
        std::lock_guard<std::mutex> lock(channelMutex_);
        auto it = readerChannels_.find(reader.entityId);
        if (it == readerChannels_.end()) {
            return;
        }
        auto found = it->second.byWriter.find(writer);
        if (found == it->second.byWriter.end()) {
            return;
        }
        left = std::move(found->second);
        it->second.byWriter.erase(found);
        // Computed after the erase, so it holds only what the remaining writers need.
        const auto still = it->second.joined();
        own = it->second.ownMulticast;
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [&](const netio::Locator &l) {
                                      return std::find(still.begin(), still.end(), l) != still.end() ||
                                             std::find(own.begin(), own.end(), l) != own.end();
                                  }),
                   left.end());
    }
    // The shorter list is announced before the ports are closed, the reverse of joining, so that
    // remote writers can learn of it while the reader still receives there. It runs even when no
    // port is to be closed.
    announceReaderChannels(reader);
    if (left.empty()) {
        return;
    }
    {
        // The reader is taken off the ports in the published list first; the ports themselves are
        // released below, outside mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        auto ports = readerPorts_.find(reader.entityId);
        if (ports != readerPorts_.end()) {
            for (const auto &l : left) {
                const auto key = endpointPortKey(l);
                auto &keys = ports->second.keys;
                keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
            }
            publishReaders();
        }
    }
    for (const auto &l : left) {
        releaseEndpointPort(reader.entityId, endpointPortKey(l));
    }
}

Participant::Participant(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here, where Impl is a complete type, because destroying the unique_ptr needs its
// destructor.
Participant::~Participant() = default;

// Returns null when init fails; the half-built Impl is then cleaned up by its destructor. If
// indexUnavailable is given it is always written, so the caller need not set it beforehand.
std::unique_ptr<Participant> Participant::create(const ParticipantConfig &config, ParticipantListener *listener,
                                                 bool *indexUnavailable)
{
    if (indexUnavailable != nullptr) {
        *indexUnavailable = false;
    }
    auto impl = std::make_unique<Impl>(config, listener);
    if (!impl->init()) {
        // Copied before the return, which destroys impl and the flag in it.
        if (indexUnavailable != nullptr) {
            *indexUnavailable = impl->indexUnavailable_;
        }
        return nullptr;
    }
    return std::unique_ptr<Participant>(new Participant(std::move(impl)));
}

const GuidPrefix &Participant::guidPrefix() const { return impl_->prefix_; }
int32_t Participant::participantIndex() const { return impl_->index_; }
int32_t Participant::domainId() const { return impl_->config_.domainId; }
// A reference to the participant's own copy, including what init filled in, and valid only as long
// as the participant lives.
const ParticipantConfig &Participant::config() const { return impl_->config_; }
std::vector<netio::Locator> Participant::metatrafficUnicastLocators() const { return impl_->metatrafficUnicast(); }
std::vector<netio::Locator> Participant::defaultUnicastLocators() const { return impl_->defaultUnicast(); }
bool Participant::updateLocators(bool announceEndpoints) { return impl_->updateLocators(announceEndpoints); }
disc::ParticipantData Participant::localParticipantData() const { return impl_->localParticipantData(); }
bool Participant::setAnnouncedData(const std::string &entityName, const std::vector<uint8_t> &userData)
{
    return impl_->setAnnouncedData(entityName, userData);
}
bool Participant::updateLocalEndpoint(const Guid &endpoint, const std::function<void(disc::EndpointData &)> &change)
{
    return impl_->updateLocalEndpoint(endpoint, change);
}
bool Participant::updateEndpointLocators(const Guid &endpoint, bool announce)
{
    return impl_->updateEndpointLocators(endpoint, announce);
}
int32_t Participant::initialAnnouncementsLeft() const { return impl_->initialAnnouncementsLeft(); }
std::vector<disc::ParticipantData> Participant::remoteParticipants() const { return impl_->remoteParticipants(); }
std::vector<disc::EndpointData> Participant::remoteEndpoints() const { return impl_->remoteEndpoints(); }
bool Participant::remoteParticipant(const GuidPrefix &prefix, disc::ParticipantData *out) const
{
    return impl_->remoteParticipant(prefix, out);
}
bool Participant::remoteEndpoint(const Guid &guid, disc::EndpointData *out) const
{
    return impl_->remoteEndpoint(guid, out);
}
bool Participant::endpointData(const Guid &guid, disc::EndpointData *out) const
{
    return impl_->endpointData(guid, out);
}
ParseStatistics Participant::receiveStatistics() const { return impl_->statistics(); }
uint64_t Participant::unprotectedDropped() const { return impl_->unprotectedDropped(); }
std::size_t Participant::reassemblyBytes() const { return impl_->reassemblyBytes(); }
Participant::CorruptionStatistics Participant::corruptionStatistics(bool clear)
{
    return impl_->corruptionStatistics(clear);
}
void Participant::announce() { impl_->announce(nullptr); }
int Participant::addPeer(const std::string &descriptor) { return impl_->addPeer(descriptor); }
int Participant::removePeer(const std::string &descriptor) { return impl_->removePeer(descriptor); }
void Participant::setDnsTrackerPeriod(std::chrono::milliseconds period) { impl_->setDnsTrackerPeriod(period); }
std::chrono::milliseconds Participant::dnsTrackerPeriod() const { return impl_->dnsTrackerPeriod(); }
uint64_t Participant::dnsTrackerPolls() const { return impl_->dnsTrackerPolls(); }
std::vector<netio::Locator> Participant::announcementDestinations() const { return impl_->announcementDestinations(); }
bool Participant::ignoreParticipant(const GuidPrefix &prefix) { return impl_->ignoreParticipant(prefix); }
bool Participant::isParticipantIgnored(const GuidPrefix &prefix) const { return impl_->ignoredSource(prefix); }
bool Participant::ignoredParticipantAlive(const GuidPrefix &prefix) const
{
    return impl_->ignoredParticipantAlive(prefix);
}
bool Participant::unignoreParticipant(const GuidPrefix &prefix) { return impl_->unignoreParticipant(prefix); }
bool Participant::unignoreEndpoint(const Guid &guid) { return impl_->unignoreEndpoint(guid); }
bool Participant::ignoreEndpoint(const Guid &guid) { return impl_->ignoreEndpoint(guid); }
bool Participant::assertRemoteEndpoint(const disc::EndpointData &data) { return impl_->assertRemoteEndpoint(data); }
bool Participant::removeRemoteEndpoint(const Guid &guid, bool withdrawn)
{
    return impl_->removeRemoteEndpoint(guid, withdrawn);
}
bool Participant::removeRemoteParticipant(const GuidPrefix &prefix) { return impl_->removeRemoteParticipant(prefix); }
bool Participant::assertRemoteParticipant(const disc::ParticipantData &data)
{
    return impl_->assertRemoteParticipant(data);
}
bool Participant::ignoreTopic(const std::string &topicName) { return impl_->ignoreTopic(topicName); }
bool Participant::announceTopic(const disc::TopicData &data) { return impl_->announceTopic(data); }
bool Participant::withdrawTopic(const Guid &guid) { return impl_->withdrawTopic(guid); }
std::vector<disc::TopicData> Participant::remoteTopics() const { return impl_->remoteTopics(); }
uint64_t Participant::malformedAnnouncements() const { return impl_->malformedAnnouncements(); }
uint64_t Participant::refusedTypeLookupRequests() const { return impl_->refusedTypeLookupRequests(); }

// Feeds a datagram into the same handler the received ones go through, on the caller's thread.
// Both locators are empty, as no transport delivered it.
void Participant::injectDatagram(const uint8_t *data, std::size_t size)
{
    const netio::Locator none;
    impl_->onDatagram(data, size, none, none);
}

std::shared_ptr<Writer> Participant::createWriter(const WriterConfig &config) { return impl_->createWriter(config); }
std::shared_ptr<Reader> Participant::createReader(const ReaderConfig &config, ReaderListener *listener)
{
    return impl_->createReader(config, listener);
}
void Participant::deleteWriter(const EntityId &entityId) { impl_->deleteWriter(entityId); }
void Participant::assertLiveliness() { impl_->assertLiveliness(); }
void Participant::deleteReader(const EntityId &entityId) { impl_->deleteReader(entityId); }
// The result of the send is passed on unchanged; payload and size describe a buffer that stays the
// caller's.
bool Participant::sendSecureMessage(SecureChannel channel, const GuidPrefix &destination, const uint8_t *payload,
                                    std::size_t size)
{
    return impl_->sendSecureMessage(channel, destination, payload, size);
}
bool Participant::setAuthenticated(const GuidPrefix &prefix) { return impl_->setAuthenticated(prefix); }
std::vector<netio::Locator> Participant::locatorsAnswering(const GuidPrefix &remote) const
{
    return impl_->locatorsAnswering(remote);
}
bool Participant::setPeerReachability(const GuidPrefix &remote, const std::vector<netio::Locator> &reported,
                                      std::size_t *unknown)
{
    return impl_->setPeerReachability(remote, reported, unknown);
}
bool Participant::peerReachability(const GuidPrefix &remote, std::vector<netio::Locator> *ours) const
{
    return impl_->peerReachability(remote, ours);
}
bool Participant::startReachabilityReports(std::chrono::milliseconds period, std::chrono::milliseconds check,
                                           ReachabilityReport report)
{
    // The callback was taken by value, so it can be moved on without another copy.
    return impl_->startReachabilityReports(period, check, std::move(report));
}
void Participant::stopReachabilityReports() { impl_->stopReachabilityReports(); }
bool Participant::isAuthenticated(const GuidPrefix &prefix) const { return impl_->isAuthenticated(prefix); }
uint32_t Participant::builtinEndpoints() const { return impl_->builtinEndpoints(); }

// The copies share ownership, so a transport obtained here stays alive even after the participant
// has dropped its own list.
std::vector<std::shared_ptr<netio::Transport>> Participant::sharedTransports() const
{
    return impl_->transports_;
}

// Plain pointers without ownership: they are valid only while the participant, or another holder
// of the shared pointers, exists.
std::vector<netio::Transport *> Participant::transports() const
{
    std::vector<netio::Transport *> result;
    for (const auto &t : impl_->transports_) {
        result.push_back(t.get());
    }
    return result;
}

}  // namespace vox::rtps
