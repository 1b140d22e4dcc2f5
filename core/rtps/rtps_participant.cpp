#include "rtps/rtps_participant.h"
#include "netio/netio_capture.h"
#include "rtps/rtps_dns_tracker.h"
#include "rtps/rtps_reachability.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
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

namespace {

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
/* Strangers whose announcements came from one address take at most this many places: a new
 * one from an address that holds them all pushes out the earliest of that address, so a flood
 * from one address leaves the others their places. */
constexpr std::size_t kMaxStrangersPerAddress = kMaxStrangers / 4;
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

std::atomic<uint32_t> g_prefixCounter{0};

GuidPrefix generateGuidPrefix()
{
    GuidPrefix prefix{};
    prefix[0] = kVendorIdOwn[0];
    prefix[1] = kVendorIdOwn[1];
    char host[256] = {0};
    (void) gethostname(host, sizeof(host) - 1);
    uint32_t hash = 2166136261u;  // FNV-1a of the host name and id
    for (const char *c = host; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    }
    hash ^= static_cast<uint32_t>(gethostid());
    const uint32_t pid = static_cast<uint32_t>(getpid());
    const uint32_t counter = g_prefixCounter.fetch_add(1) + 1;
    for (int i = 0; i < 4; ++i) {
        prefix[2 + i] = static_cast<uint8_t>(hash >> (24 - 8 * i));
        prefix[6 + i] = static_cast<uint8_t>(pid >> (24 - 8 * i));
    }
    prefix[10] = static_cast<uint8_t>(counter >> 8);
    prefix[11] = static_cast<uint8_t>(counter);
    return prefix;
}

/* A lease as a clock duration; an infinite one as a year. */
Clock::duration toClock(const VOXNtpTime &d)
{
    return std::chrono::duration_cast<Clock::duration>(
        osapi::toDuration(d).value_or(std::chrono::nanoseconds(std::chrono::hours(24 * 365))));
}

bool parseIndexPart(const std::string &text, int32_t *lo, int32_t *hi)
{
    std::size_t pos = 0;
    auto number = [&](int32_t *out) {
        std::size_t start = pos;
        int64_t v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6) {
            v = v * 10 + (text[pos] - '0');
            ++pos;
        }
        *out = static_cast<int32_t>(v);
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
        return pos + 1 == text.size() && text[pos] == ']' && *lo <= *hi;
    }
    *lo = 0;
    return number(hi) && pos == text.size();
}

/* Reports of local changes raised while a thread holds a participant's relocation lock (its
 * locators or announced data being changed) wait until the thread lets go of it, so that the
 * listener is never called with that lock held. */
struct DeferredLocalChanges {
    const void *owner = nullptr;
    std::vector<disc::EndpointData> endpoints;
    bool participant = false;
};
thread_local DeferredLocalChanges *tlsDeferredLocalChanges = nullptr;

}  // namespace

bool parsePeerDescriptor(const std::string &text, PeerDescriptor *peer)
{
    PeerDescriptor result;
    std::string rest = text;
    const auto at = rest.find('@');
    /* "rtps@locator:port": a peer reached at one port, whatever its participant index. */
    const bool rtpsPeer = at != std::string::npos && rest.compare(0, at, "rtps") == 0;
    if (rtpsPeer) {
        rest = rest.substr(at + 1);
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
        result.minIndex = 0;
        result.maxIndex = 0;
        rest = rest.substr(0, colon);
    } else if (at != std::string::npos) {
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
        const auto dot = alias.rfind('.');
        if (dot != std::string::npos) {
            alias = alias.substr(dot + 1);
        }
        std::transform(alias.begin(), alias.end(), alias.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        rest = rest.substr(scheme + 3);
    }
    if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') {
        rest = rest.substr(1, rest.size() - 2);
    }
    if (alias == "udpv4_wan") {
        /* A WAN peer may name the public UDP port it is reached on. */
        const auto colon = rest.rfind(':');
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
    if (!netio::parseAddress(rest.c_str(), &result.address, &result.v6) ||
        (alias == "udpv4" && result.v6) || (alias == "udpv6" && !result.v6) || (alias == "udpv4_wan" && result.v6)) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "peer descriptor \"%s\": address\n", text.c_str());
        return false;
    }
    *peer = result;
    return true;
}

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

uint64_t &threadReceiveCount()
{
    thread_local uint64_t count = 0;
    return count;
}

class Participant::Impl : public netio::ReceiveListener,
                          public local::Receiver,
                          public EndpointHost,
                          public disc::SedpHost {
public:
    Impl(const ParticipantConfig &config, ParticipantListener *listener)
        : config_(config), listener_(listener),
          reassemblyBudget_(std::make_shared<ReassemblyBudget>(config.maxReassemblyBytesPerParticipant,
                                                               config.maxBuiltinReassemblyBytesPerParticipant))
    {
    }

    ~Impl() override
    {
        if (event_ != nullptr) {
            event_->cancel(announceEvent_);
            event_->cancel(defaultDomainEvent_);
            event_->cancel(leaseEvent_);
            event_->cancel(livelinessEvent_);
            stopReachabilityReports();
        }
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
            std::map<netio::Locator, EndpointPort> ports;
            {
                std::lock_guard<std::mutex> lock(endpointPortsMutex_);
                ports.swap(endpointPorts_);
            }
        }
        std::vector<std::shared_ptr<WriterEndpoint>> writers;
        std::vector<std::shared_ptr<ReaderEndpoint>> readers;
        snapshotEndpoints(&writers, &readers);
        for (const auto &w : writers) {
            w->close();
        }
        for (const auto &r : readers) {
            r->close();
        }
        if (event_ != nullptr) {
            event_->stop();
        }
        sedp_.reset();
        writers.clear();
        readers.clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writers_.clear();
            readers_.clear();
            publishReaders();
        }
        event_.reset();
        transports_.clear();
    }

    bool init()
    {
        prefix_ = config_.guidPrefix != kGuidPrefixUnknown ? config_.guidPrefix : generateGuidPrefix();
        /* A transport that fails to open is left out; the participant needs at least one. */
        const auto add = [this](std::unique_ptr<netio::Transport> t) {
            if (t != nullptr) {
                transports_.push_back(std::move(t));
            }
        };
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
            if (std::all_of(wan.wanId.begin(), wan.wanId.end(), [](uint8_t b) { return b == 0; })) {
                /* Host and process words folded, then the participant's own word: unique among
                 * the participants of a process and unlikely to meet another's. */
                for (std::size_t i = 0; i < 4; ++i) {
                    wan.wanId[i] = static_cast<uint8_t>(prefix_[i] ^ prefix_[4 + i]);
                    wan.wanId[4 + i] = prefix_[8 + i];
                }
            }
            add(netio::createUdpv4WanTransport(wan));
        }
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
        if (!reserveIndex()) {
            return false;
        }
        filterUserLocators(&userUnicast_);
        openMulticast();
        std::vector<std::string> namedPeers;
        for (const auto &text : config_.initialPeers) {
            if (parseHostPeerDescriptor(text, nullptr)) {
                namedPeers.push_back(text);  // resolved on the DNS tracker's thread
                continue;
            }
            PeerDescriptor peer;
            if (parsePeerDescriptor(text, &peer)) {
                addPeerLocators(peer);
            }
        }
        dnsTracker_ = std::make_unique<DnsTracker>(
                [this](const std::string &numeric) { (void) addNumericPeer(numeric); },
                [this](const std::string &numeric) { (void) removeNumericPeer(numeric); },
                config_.dnsTrackerPollingPeriod, config_.eventThread);
        if (config_.monitorInterfaces && listener_ != nullptr) {
            /* Without the monitor the participant still runs; changes just go unreported. */
            interfaceMonitor_ = netio::InterfaceMonitor::create(
                    [this](const netio::InterfaceChange &change) { listener_->onNetworkInterfaceChanged(change); },
                    config_.eventThread);
        }
        event_ = std::make_unique<EventThread>("rEv" + std::to_string(index_), config_.eventThread);
        if (!event_->running()) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "participant: event thread\n");
            return false;
        }
        if (!startParticipantMessages()) {
            return false;
        }
        if (config_.endpointDiscovery || config_.endpointDiscoveryPlugins) {
            sedp_ = std::make_unique<disc::EndpointDiscovery>(*this, config_.typeLookupTimeout,
                                                              config_.endpointDiscovery, config_.topicDiscovery);
            sedp_->limitRemote(config_.maxRemoteWriters, config_.maxRemoteReaders);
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
        initialAnnouncementsLeft_ = std::max<int32_t>(config_.initialAnnouncements, 1) - 1;
        announceEvent_ = event_->schedule(Clock::now() + nextAnnouncementDelay(), [this] {
            announce(nullptr);
            return Clock::now() + nextAnnouncementDelay();
        });
        scheduleDefaultDomainAnnouncements();
        leaseEvent_ = event_->schedule(Clock::now() + config_.leaseCheckPeriod, [this] {
            checkLeases();
            return Clock::now() + config_.leaseCheckPeriod;
        });
        livelinessEvent_ = event_->schedule(Clock::now(), [this] { return assertAutomaticLiveliness(); });
        if (config_.security != nullptr) {
            const auto period = std::max(config_.securityTickPeriod, std::chrono::milliseconds(1));
            securityEvent_ = event_->schedule(Clock::now() + period, [this, period] {
                config_.security->onTick();
                return Clock::now() + period;
            });
        }
        for (const std::string &text : namedPeers) {
            (void) dnsTracker_->add(text);
        }
        return true;
    }

    void onDatagram(const uint8_t *data, std::size_t size, const netio::Locator &source,
                    const netio::Locator &receivedOn) override
    {
        /* The ports are open before the rest is set up: what arrives meanwhile is dropped (the
         * peers repeat themselves). */
        if (!ready_.load(std::memory_order_acquire)) {
            return;
        }
        if (netio::captureActive(config_.capture)) {
            const netio::ConstBuffer buffer{data, size};
            netio::captureDatagram(config_.capture, false, source, receivedOn, &buffer, 1);
        }
        if (!checksumAccepted(data, size)) {
            return;
        }
        /* The header extension stands before what protection covers: a secure participant
         * looks at the message without it. */
        std::vector<uint8_t> withoutExtension;
        if (config_.security != nullptr && removeHeaderExtension(data, size, &withoutExtension)) {
            data = withoutExtension.data();
            size = withoutExtension.size();
        }
        /* A secure participant opens a protected message first; under whole-message protection
         * a message in the clear is taken only when it carries the clear channels alone. */
        std::vector<uint8_t> opened;
        bool clearChannelsOnly = false;
        const netio::Locator &receivedFrom = source;
        if (config_.security != nullptr) {
            if (isProtectedMessage(data, size)) {
                GuidPrefix source{};
                std::memcpy(source.data(), data + 8, source.size());
                if (ignoredSource(source) || !openProtected(receivedFrom, [&] {
                        return config_.security->decodeMessage(source, data, size, &opened);
                    }, size)) {
                    return;
                }
                data = opened.data();
                size = opened.size();
            } else if (config_.security->protectsMessages()) {
                if (!carriesClearChannelsOnly(data, size)) {
                    counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
                    return;
                }
                clearChannelsOnly = true;  // its secure submessages too, once opened
            }
        }
        threadReceiveCount() += 1;
        const local::ReceiveMark inReceive;
        Dispatcher dispatcher(*this, netio::isMulticastLocator(receivedOn), source, receivedOn);
        dispatcher.takeClearChannelsOnly(clearChannelsOnly);
        ParseStatistics local;
        /* Readers whose listeners left work to the end of the message (announcing its samples
         * once) finish it now; the dispatcher's reader list keeps them alive until then. */
        DeliveryBatchScope batch;
        parseMessage(data, size, dispatcher, &local, Clock::now());
        batch.finish();
        counters_.messages.fetch_add(local.messages, std::memory_order_relaxed);
        counters_.submessages.fetch_add(local.submessages, std::memory_order_relaxed);
        /* The rare counters are touched only when they change (each add is a locked operation
         * on a line the other receive threads share). */
        if (local.unknownSubmessages != 0) {
            counters_.unknownSubmessages.fetch_add(local.unknownSubmessages, std::memory_order_relaxed);
        }
        const uint64_t corrupted = local.badHeaders + local.invalidSubmessages;
        if (corrupted != 0) {
            counters_.badHeaders.fetch_add(local.badHeaders, std::memory_order_relaxed);
            counters_.invalidSubmessages.fetch_add(local.invalidSubmessages, std::memory_order_relaxed);
            noteCorrupted(corrupted);
        }
    }

    Participant::CorruptionStatistics corruptionStatistics(bool clear)
    {
        Participant::CorruptionStatistics stats;
        stats.count = counters_.corrupted.load(std::memory_order_relaxed);
        const uint64_t base = clear ? counters_.corruptedReported.exchange(stats.count, std::memory_order_relaxed)
                                    : counters_.corruptedReported.load(std::memory_order_relaxed);
        stats.change = stats.count >= base ? stats.count - base : 0;
        stats.lastTimeNs = counters_.lastCorruptedNs.load(std::memory_order_relaxed);
        return stats;
    }

    /* The pause before the next periodic announcement: a random one between the initial bounds
     * while initial announcements are left, the announcement period after. Called on the event
     * thread (and once before the event is scheduled). */
    Clock::duration nextAnnouncementDelay()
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
    void scheduleDefaultDomainAnnouncements()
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

    void announce(const std::vector<netio::Locator> *to)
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
            for (const auto &[prefix, remote] : remotes_) {
                const bool byMulticast = remote.heardOnMulticast && !remote.data.metatrafficMulticast.empty() &&
                                         !metaMulticast_.empty();
                /* A stranger (it sent nothing but announcements, and may not exist) at one
                 * locator only, the one its announcements came from: anyone can announce a
                 * participant with many locators of somebody else's. */
                if (!byMulticast && remote.answered) {
                    destinations.insert(destinations.end(), remote.data.metatrafficUnicast.begin(),
                                        remote.data.metatrafficUnicast.end());
                } else if (!byMulticast && remote.replyTo < remote.data.metatrafficUnicast.size()) {
                    destinations.push_back(remote.data.metatrafficUnicast[remote.replyTo]);
                }
            }
        }
        destinations = metatrafficOnly(std::move(destinations));
        std::sort(destinations.begin(), destinations.end());
        destinations.erase(std::unique(destinations.begin(), destinations.end()), destinations.end());
        MessageBuilder b(prefix_);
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
        sendTo(destinations, b);
    }

    std::vector<disc::ParticipantData> remoteParticipants() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<disc::ParticipantData> result;
        for (const auto &[prefix, remote] : remotes_) {
            result.push_back(remote.data);
        }
        return result;
    }

    bool remoteParticipant(const GuidPrefix &prefix, disc::ParticipantData *out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it == remotes_.end()) {
            return false;
        }
        *out = it->second.data;
        return true;
    }

    uint64_t unprotectedDropped() const { return counters_.unprotected.load(std::memory_order_relaxed); }

    /* Opens a protected message or submessage of `size` octets from `source` (`open`), unless
     * its address spent its budget of ones that did not open (OpeningBudget). */
    template <typename Open>
    bool openProtected(const netio::Locator &source, Open &&open, std::size_t size)
    {
        const netio::Locator address = addressOf(source);
        if (!openingBudget_.allows(address)) {
            counters_.unopened.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (open()) {
            return true;
        }
        if (openingBudget_.charge(address, size)) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_IGNORE_TEMPLATE,
                                   "protected messages from %s do not open: more from there are dropped unopened "
                                   "beyond %lld octets a second (logged once per address)\n",
                                   netio::locatorToString(source).c_str(), static_cast<long long>(OpeningBudget::kPerSecond));
        }
        return false;
    }
    ParseStatistics statistics() const
    {
        ParseStatistics stats;
        stats.messages = counters_.messages.load(std::memory_order_relaxed);
        stats.badHeaders = counters_.badHeaders.load(std::memory_order_relaxed);
        stats.submessages = counters_.submessages.load(std::memory_order_relaxed);
        stats.invalidSubmessages = counters_.invalidSubmessages.load(std::memory_order_relaxed);
        stats.unknownSubmessages = counters_.unknownSubmessages.load(std::memory_order_relaxed);
        stats.wrongChecksums = counters_.wrongChecksums.load(std::memory_order_relaxed);
        return stats;
    }

    const GuidPrefix &hostPrefix() const override { return prefix_; }
    EventThread &events() override { return *event_; }
    bool admitRemoteEndpoint(const disc::EndpointData &data) override
    {
        return config_.security == nullptr || config_.security->onRemoteEndpoint(data);
    }
    void remoteEndpointDiscovered(const disc::EndpointData &data) override
    {
        if (listener_ != nullptr) {
            listener_->onEndpointDiscovered(data);
        }
    }
    void remoteEndpointChanged(const disc::EndpointData &data) override
    {
        if (listener_ != nullptr) {
            listener_->onEndpointChanged(data);
        }
    }
    void remoteEndpointLost(const Guid &guid, bool withdrawn) override
    {
        if (listener_ != nullptr) {
            listener_->onEndpointLost(guid, withdrawn);
        }
    }
    void remoteTopicDiscovered(const disc::TopicData &data) override
    {
        if (listener_ != nullptr) {
            listener_->onTopicDiscovered(data);
        }
    }
    void remoteTopicChanged(const disc::TopicData &data) override
    {
        if (listener_ != nullptr) {
            listener_->onTopicChanged(data);
        }
    }
    void remoteTopicLost(const disc::TopicData &data, bool withdrawn) override
    {
        if (listener_ != nullptr) {
            listener_->onTopicLost(data, withdrawn);
        }
    }

    void localEndpointChanged(const disc::EndpointData &data) override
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

    bool updateLocalEndpoint(const Guid &endpoint, const std::function<void(disc::EndpointData &)> &change)
    {
        return sedp_ != nullptr && sedp_->changeLocal(endpoint, change);
    }

    disc::ParticipantData localParticipantData() const
    {
        std::lock_guard<std::mutex> lock(locatorMutex_);
        return announcedData();
    }

    /* Serialised with the locator updates, so that each change is announced and reported whole
     * and in order. */
    bool setAnnouncedData(const std::string &entityName, const std::vector<uint8_t> &userData)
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

    /* Of a remote's locators, the ones of the closest path this participant reaches: its
     * intra-process ones when there are any, else its shared-memory ones, else all the others.
     * A message thus takes one path only and never arrives twice. */
    std::vector<netio::Locator> reachableLocators(const std::vector<netio::Locator> &locators) const override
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
    std::size_t linkPayloadMax(const std::vector<netio::Locator> &destinations) override
    {
        std::size_t smallest = 0;
        std::lock_guard<std::mutex> lock(linkPayloadMutex_);
        for (const netio::Locator &l : destinations) {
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
            if (found->second != 0 && (smallest == 0 || found->second < smallest)) {
                smallest = found->second;
            }
        }
        return smallest;
    }
    std::shared_ptr<ReassemblyBudget> reassemblyBudget() override { return reassemblyBudget_; }
    std::size_t reassemblyBytes() const { return reassemblyBudget_->held(); }
    std::size_t messageSizeMax() const override
    {
        std::size_t size = 65507;
        for (const auto &t : transports_) {
            size = std::min(size, t->messageSizeMax());
        }
        /* Room for what protection and the checksum add to a message. */
        const std::size_t reserve = outgoingReserve();
        return size > 2 * reserve ? size - reserve : size / 2;
    }
    std::size_t messageSizeMaxTo(const std::vector<netio::Locator> &destinations) override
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
    std::size_t outgoingReserve() const
    {
        std::size_t reserve = config_.security != nullptr ? config_.security->protectionReserve() : 0;
        if (config_.messageChecksum != ChecksumKind::None) {
            reserve += kSubmessageHeaderSize + checksumSize(config_.messageChecksum);
        }
        return reserve;
    }
    /* The message as it leaves: with the header extension and its checksum in front when this
     * participant computes one (after protection, so that the checksum covers what is sent). */
    void addChecksum(const uint8_t **data, std::size_t *size, std::vector<uint8_t> *storage) const
    {
        if (config_.messageChecksum != ChecksumKind::None &&
            addMessageChecksum(*data, *size, config_.messageChecksum, true, storage)) {
            *data = storage->data();
            *size = storage->size();
        }
    }
    /* Whether a received datagram passes the checksum check (always, unless this participant
     * checks checksums); one that does not is counted as corrupted. */
    bool checksumAccepted(const uint8_t *data, std::size_t size)
    {
        if (!config_.checkMessageChecksum) {
            return true;
        }
        const ChecksumCheck check = checkMessageChecksum(data, size);
        if (check != ChecksumCheck::Wrong && check != ChecksumCheck::Malformed) {
            return true;
        }
        counters_.wrongChecksums.fetch_add(1, std::memory_order_relaxed);
        noteCorrupted(1);
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_REMOTE, VOX_RTPS_SUBMODULE_MASK_MESSAGE,
                               VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "message of %zu octets: %s\n", size,
                               check == ChecksumCheck::Wrong ? "wrong checksum" : "malformed header extension");
        return false;
    }
    void noteCorrupted(uint64_t count)
    {
        counters_.corrupted.fetch_add(count, std::memory_order_relaxed);
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch());
        counters_.lastCorruptedNs.store(static_cast<int64_t>(now.count()), std::memory_order_relaxed);
    }

    void sendMessage(const std::vector<netio::Locator> &destinations, const uint8_t *data, std::size_t size,
                     int32_t priority) override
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
                local::collecting() && !netio::captureActive(config_.capture) && config_.security == nullptr;
        route(
                destinations, collecting,
                [&](const netio::Locator &locator) { return local::collect(locator, data, size); },
                [&](netio::Transport &transport, const netio::Locator &locator) {
                    /* Recorded before it leaves: once a peer holds the datagram, the
                     * capture holds it too, whatever the capture's state is by then. */
                    captureSent(locator, buffer);
                    transport.send(locator, &buffer, 1, priority);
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
    void route(const std::vector<netio::Locator> &destinations, bool collecting, HandOver handOver, Send send)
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
    void sendChange(const std::vector<netio::Locator> &destinations, const local::OutgoingChange &change,
                    int32_t priority) override
    {
        if (config_.security != nullptr || config_.messageChecksum != ChecksumKind::None) {
            /* The message, protected and given its checksum by sendMessage. */
            EndpointHost::sendChange(destinations, change, priority);
            return;
        }
        thread_local MessageBuilder message(GuidPrefix{});
        /* collectChange takes nothing on a thread that does not collect. */
        const bool collecting = !netio::captureActive(config_.capture);
        bool built = false;
        route(
                destinations, collecting,
                [&](const netio::Locator &locator) { return local::collectChange(locator, change); },
                [&](netio::Transport &transport, const netio::Locator &locator) {
                    if (!built) {
                        change.build(message);
                        built = true;
                    }
                    const netio::ConstBuffer buffer{message.bytes().data(), message.size()};
                    captureSent(locator, buffer);
                    transport.send(locator, &buffer, 1, priority);
                });
        sendHeldAnswers();
    }

    /* A change a writer of this process handed over (see local::collectChange): what onDatagram
     * does with its message, without the message. A participant that opens or records what it
     * receives takes the message. */
    bool receiveChange(const local::HandedChange &change, const netio::Locator &source,
                       const netio::Locator &receivedOn) override
    {
        if (!ready_.load(std::memory_order_acquire)) {
            return true;
        }
        if (config_.security != nullptr || netio::captureActive(config_.capture)) {
            return false;
        }
        ReceiveContext ctx;
        ctx.sourceVersion = kProtocolVersion;
        ctx.sourceVendor = kVendorIdOwn;
        ctx.sourcePrefix = change.source;
        if (change.hasDestination) {
            ctx.destinationPrefix = change.destination;
        }
        ctx.haveTimestamp = true;
        ctx.timestamp = change.timestamp;
        DataSubmessage data;
        if (!localData(change.readerId, change.writerId, change.sn, change.qos.empty() ? nullptr : change.qos.data(),
                       change.qos.size(), change.payload.empty() ? nullptr : change.payload.data(),
                       change.payload.size(), change.keyOnly, ctx.sourceVendor, &data) ||
            (change.heartbeat && !validHeartbeat(change.first, change.last))) {
            return false;  // the parse refuses it: the message's path says how
        }
        threadReceiveCount() += 1;
        const local::ReceiveMark inReceive;
        Dispatcher dispatcher(*this, netio::isMulticastLocator(receivedOn), source, receivedOn);
        /* A message of one DATA gives its reader's listener nothing to leave to the message's end
         * (it announces the one sample at once, as a sample from inside the process); the
         * HEARTBEAT after it may bring more samples, announced once at the end. */
        std::optional<DeliveryBatchScope> batch;
        if (change.heartbeat) {
            batch.emplace();
        }
        /* The writer's reading of the clock as it sent the change, microseconds ago on this
         * thread (it only dates when the writer was last heard). */
        ctx.received = change.sentAt != event::kNever ? change.sentAt : Clock::now();
        dispatcher.onData(ctx, data);
        if (change.heartbeat) {
            HeartbeatSubmessage heartbeat;
            heartbeat.readerId = change.readerId;
            heartbeat.writerId = change.writerId;
            heartbeat.firstSn = change.first;
            heartbeat.lastSn = change.last;
            heartbeat.count = change.count;
            heartbeat.final = change.finalHeartbeat;
            dispatcher.onHeartbeat(ctx, heartbeat);
            batch->finish();
        }
        counters_.messages.fetch_add(1, std::memory_order_relaxed);
        counters_.submessages.fetch_add(change.submessages(), std::memory_order_relaxed);
        return true;
    }

    /* The secure forms of a message: the submessages of the local endpoints that protect theirs,
     * then the whole message when the security layer protects messages. False: it must not go
     * out (a transform failed). */
    bool protectOutgoing(const uint8_t **data, std::size_t *size, std::vector<uint8_t> *staged,
                         std::vector<uint8_t> *sealed)
    {
        /* Judged on the plain message: the volatile secure channel's submessages stay out of
         * whole-message protection once they are protected on their own. */
        const bool sealWhole = config_.security->protectsMessages() && !carriesClearChannelsOnly(*data, *size);
        if (submessageProtected_.load(std::memory_order_acquire)) {
            bool changed = false;
            const auto protects = [this](EntityId id, bool writer) {
                std::lock_guard<std::mutex> lock(protectionMutex_);
                return (writer ? protectedWriters_ : protectedReaders_).count(id) != 0;
            };
            if (!protectSubmessages(prefix_, *data, *size, protects, *config_.security, staged, &changed)) {
                return false;
            }
            if (changed) {
                *data = staged->data();
                *size = staged->size();
            }
        }
        if (sealWhole) {
            if (!config_.security->encodeMessage(*data, *size, sealed)) {
                return false;
            }
            *data = sealed->data();
            *size = sealed->size();
        }
        return true;
    }
    /* Tells the security layer that a local endpoint is gone (its keys with it). */
    void forgetLocalEndpoint(const EntityId &id)
    {
        if (config_.security != nullptr && sedp_ != nullptr) {
            disc::EndpointData gone;
            gone.guid = Guid{prefix_, id};
            config_.security->onLocalEndpoint(gone, false);
        }
    }
    /* Notes a local endpoint that protects its submessages (or forgets one). */
    void markSubmessageProtection(EntityId id, bool writer, bool on)
    {
        std::lock_guard<std::mutex> lock(protectionMutex_);
        auto &set = writer ? protectedWriters_ : protectedReaders_;
        if (on) {
            set.insert(id);
        } else {
            set.erase(id);
        }
        submessageProtected_.store(!protectedWriters_.empty() || !protectedReaders_.empty(),
                                   std::memory_order_release);
    }
    bool protectsSubmessagesOf(EntityId id, bool writer) const
    {
        if (!submessageProtected_.load(std::memory_order_acquire)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(protectionMutex_);
        return (writer ? protectedWriters_ : protectedReaders_).count(id) != 0;
    }

    /* The endpoint announcements' writers follow the protocol the participant was given. */
    std::shared_ptr<Writer> createBuiltinWriter(const WriterConfig &config) override
    {
        const EntityId id = config.entityId;
        const ParticipantConfig::BuiltinWriterProtocol *protocol =
                id == kEntityIdSedpPublicationsWriter || id == kEntityIdSedpPublicationsSecureWriter
                        ? &config_.publicationWriter
                : id == kEntityIdSedpSubscriptionsWriter || id == kEntityIdSedpSubscriptionsSecureWriter
                        ? &config_.subscriptionWriter
                        : nullptr;
        if (protocol == nullptr) {
            return createEndpointWriter(config);
        }
        WriterConfig governed = config;
        governed.heartbeatPeriod = protocol->heartbeatPeriod;
        governed.protocol = protocol->protocol;
        return createEndpointWriter(governed);
    }
    /* The endpoint announcements' readers likewise. */
    std::shared_ptr<Reader> createBuiltinReader(const ReaderConfig &config, ReaderListener *listener) override
    {
        const EntityId id = config.entityId;
        const ParticipantConfig::BuiltinReaderProtocol *protocol =
                id == kEntityIdSedpPublicationsReader || id == kEntityIdSedpPublicationsSecureReader
                        ? &config_.publicationReader
                : id == kEntityIdSedpSubscriptionsReader || id == kEntityIdSedpSubscriptionsSecureReader
                        ? &config_.subscriptionReader
                        : nullptr;
        if (protocol == nullptr) {
            return createEndpointReader(config, listener);
        }
        ReaderConfig governed = config;
        protocol->applyTo(&governed);
        return createEndpointReader(governed, listener);
    }
    SecureEndpoints secureEndpoints() const override
    {
        return SecureEndpoints{config_.security != nullptr, protects(kParticipantSecurityDiscoveryProtected)};
    }
    bool discoveryProtected(const std::string &topicName, bool writer) override
    {
        return config_.security != nullptr && config_.security->discoveryProtected(topicName, writer);
    }
    /* Whether this secure participant's attributes protect that part of its traffic. */
    bool protects(uint32_t attribute) const
    {
        return config_.security != nullptr && (config_.securityInfo[0] & attribute) != 0;
    }

    std::shared_ptr<Writer> createWriter(const WriterConfig &config)
    {
        auto writer = createEndpointWriter(config);
        if (writer != nullptr && !config.unicastLocators.empty() &&
            !openEndpointPorts(writer->guid().entityId, config.unicastLocators, nullptr)) {
            deleteWriter(writer->guid().entityId);
            return nullptr;
        }
        if (writer != nullptr && sedp_ != nullptr && !config.topicName.empty()) {
            disc::EndpointData data;
            data.guid = writer->guid();
            data.participantGuid = Guid{prefix_, kEntityIdParticipant};
            data.topicName = config.topicName;
            data.typeName = config.typeName;
            data.qos = config.qos;
            data.localType = config.type;
            data.unicast = config.unicastLocators.empty() ? defaultUnicast() : config.unicastLocators;
            data.userData = config.userData;
            data.topicData = config.topicData;
            data.groupData = config.groupData;
            data.entityName = config.entityName;
            data.roleName = config.roleName;
            data.dataTags = config.dataTags;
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
            if (config.unicastLocators.empty()) {
                keepLocalUnicastCurrent(data.unicast);
            }
        }
        return writer;
    }

    std::shared_ptr<Reader> createReader(const ReaderConfig &config, ReaderListener *listener)
    {
        auto reader = createEndpointReader(config, listener);
        if (reader != nullptr && (!config.unicastLocators.empty() || !config.multicastLocators.empty())) {
            std::vector<netio::Locator> own = config.unicastLocators;
            own.insert(own.end(), config.multicastLocators.begin(), config.multicastLocators.end());
            ReaderPorts ports;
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
                data.qos.acknowledgment = disc::AcknowledgmentKind::Protocol;
            } else if (data.qos.acknowledgment == disc::AcknowledgmentKind::Protocol) {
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
            data.timeBasedFilter = config.timeBasedFilter;
            data.contentFilter = config.contentFilter;
            /* The security layer knows it before discovery may match it (at once, with the
             * remote endpoints it knows). */
            if (config_.security != nullptr) {
                config_.security->onLocalEndpoint(data, true);
            }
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

    std::vector<disc::EndpointData> remoteEndpoints() const
    {
        return sedp_ != nullptr ? sedp_->remoteEndpoints() : std::vector<disc::EndpointData>{};
    }
    bool remoteEndpoint(const Guid &guid, disc::EndpointData *out) const
    {
        return sedp_ != nullptr && sedp_->remoteEndpoint(guid, out);
    }
    bool endpointData(const Guid &guid, disc::EndpointData *out) const
    {
        return sedp_ != nullptr && sedp_->endpointData(guid, out);
    }
    bool announceTopic(const disc::TopicData &data)
    {
        if (sedp_ == nullptr || data.guid.prefix != prefix_) {
            return false;
        }
        disc::TopicData own = data;
        own.participantGuid = Guid{prefix_, kEntityIdParticipant};
        return sedp_->addLocalTopic(own);
    }
    bool withdrawTopic(const Guid &guid) { return sedp_ != nullptr && sedp_->removeLocalTopic(guid); }
    std::vector<disc::TopicData> remoteTopics() const
    {
        return sedp_ != nullptr ? sedp_->remoteTopics() : std::vector<disc::TopicData>{};
    }
    uint64_t malformedAnnouncements() const { return sedp_ != nullptr ? sedp_->malformedAnnouncements() : 0; }
    uint64_t refusedTypeLookupRequests() const { return sedp_ != nullptr ? sedp_->refusedTypeLookupRequests() : 0; }

    std::shared_ptr<Writer> createEndpointWriter(WriterConfig config)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (config.entityId == kEntityIdUnknown) {
            config.entityId = EntityId{(++entityKey_ << 8) | kEntityKindUserWriterWithKey};
        }
        if (writers_.count(config.entityId) != 0) {
            return nullptr;
        }
        if (isBuiltinEntity(config.entityId)) {
            config.transportPriority = config_.metatrafficTransportPriority;
        }
        if (config.flightBytes == WriterConfig::kFlightBytesAuto) {
            config.flightBytes = udpReceiveBuffer();
        }
        auto writer = rtps::createWriter(*this, config);
        writers_.emplace(config.entityId, writer);
        if (config.submessageProtection && config_.security != nullptr) {
            markSubmessageProtection(config.entityId, true, true);
        }
        const auto &qos = config.qos;
        if (qos.liveliness != disc::LivelinessKind::Automatic || qos.livelinessLease != osapi::kNtpTimeInfinite) {
            writerLiveliness_[config.entityId] =
                    WriterLiveliness{qos.liveliness, qos.livelinessLease, config.livelinessAssertionsPerLease};
            if (qos.liveliness == disc::LivelinessKind::Automatic && event_ != nullptr && livelinessEvent_ != 0) {
                event_->reschedule(livelinessEvent_, Clock::now());  // the period may shrink
            }
        }
        return writer;
    }

    /* The smallest receive socket buffer of this participant's UDP transports (0: none). */
    std::size_t udpReceiveBuffer() const
    {
        std::size_t smallest = 0;
        for (const auto &transport : transports_) {
            const std::size_t size = netio::udpReceiveBufferSize(transport.get());
            if (size != 0 && (smallest == 0 || size < smallest)) {
                smallest = size;
            }
        }
        return smallest;
    }

    std::shared_ptr<Reader> createEndpointReader(ReaderConfig config, ReaderListener *listener)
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
        publishReaders();
        return reader;
    }

    void assertLiveliness()
    {
        std::vector<std::shared_ptr<WriterEndpoint>> writers;
        snapshotEndpoints(&writers, nullptr);
        for (const auto &w : writers) {
            w->participantAsserted();
        }
        sendParticipantMessage(kManualLivelinessUpdate);
    }

    void deleteWriter(const EntityId &id)
    {
        if (sedp_ != nullptr && sedp_->removeLocal(Guid{prefix_, id}) && listener_ != nullptr) {
            listener_->onLocalEndpointDeleted(Guid{prefix_, id});
        }
        forgetSecuredMatchListener(id);  // discovery calls it no more
        std::shared_ptr<WriterEndpoint> doomed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = writers_.find(id);
            if (it != writers_.end()) {
                doomed = std::move(it->second);
                writers_.erase(it);
            }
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

    void deleteReader(const EntityId &id)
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

    /* The participant's own unicast locators, as copies (they change with the interfaces). */
    std::vector<netio::Locator> metatrafficUnicast() const
    {
        std::lock_guard<std::mutex> lock(locatorMutex_);
        return metaUnicast_;
    }
    std::vector<netio::Locator> defaultUnicast() const
    {
        std::lock_guard<std::mutex> lock(locatorMutex_);
        return userUnicast_;
    }

    /* Lists the transports' interfaces again and recomputes the participant's unicast locators
     * from them (same ports: the receive sockets are bound to every address, so a new address
     * receives at once). When they changed, the participant is announced with the new ones
     * and the local writers and readers that were announced with the old defaults take the new
     * ones and are announced again: their announcements carry the locators, and a peer would
     * otherwise go on sending to an address that may be gone. `announceEndpoints` announces
     * every local endpoint again (and the participant) even when nothing changed. Serialised:
     * one recomputation at a time. True when the locators changed. */
    int32_t initialAnnouncementsLeft() const { return initialAnnouncementsLeft_.load(); }

    bool updateEndpointLocators(const Guid &endpoint, bool announceEndpoint)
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

    bool updateLocators(bool announceEndpoints)
    {
        if (!ready_.load(std::memory_order_acquire)) {
            return false;  // still being set up: the locators are computed after this
        }
        return relocating([&] { return relocate(announceEndpoints); });
    }

    /* Under the relocation lock: updateLocators' work. */
    bool relocate(bool announceEndpoints)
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
    std::vector<netio::Locator> ownUserLocators() const
    {
        std::vector<netio::Locator> user;
        for (std::size_t i = 0; i < transports_.size() && i < userPorts_.size(); ++i) {
            const auto u = transports_[i]->unicastLocators(userPorts_[i]);
            user.insert(user.end(), u.begin(), u.end());
        }
        return user;
    }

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
    bool carriesMetatraffic(int32_t kind) const
    {
        return !config_.metatrafficKindsSet || std::find(config_.metatrafficKinds.begin(), config_.metatrafficKinds.end(),
                                                         kind) != config_.metatrafficKinds.end();
    }
    /* Keeps the locators of the transports discovery uses. */
    std::vector<netio::Locator> metatrafficOnly(std::vector<netio::Locator> locators) const
    {
        locators.erase(std::remove_if(locators.begin(), locators.end(),
                                      [this](const netio::Locator &l) { return !carriesMetatraffic(l.kind); }),
                       locators.end());
        return locators;
    }

    /* Without user data over UDP, the default (user) locators keep no UDP locator. */
    void filterUserLocators(std::vector<netio::Locator> *locators) const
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

    /* Whether the locator is on a receive port of the participant's own (same transport kind and
     * port: those are bound on every interface). */
    bool isParticipantPort(const netio::Locator &locator) const
    {
        const auto same = [&](const netio::Locator &own) { return own.kind == locator.kind && own.port == locator.port; };
        std::lock_guard<std::mutex> lock(locatorMutex_);
        return std::any_of(userUnicast_.begin(), userUnicast_.end(), same) ||
               std::any_of(metaUnicast_.begin(), metaUnicast_.end(), same);
    }

    static netio::Locator endpointPortKey(const netio::Locator &locator)
    {
        netio::Locator key = locator;
        if (!netio::isMulticastLocator(key)) {
            key.address = netio::Address{};  // a unicast port is bound on every interface
        }
        return key;
    }

    /* Opens (or shares) the receive ports of an endpoint's own locators; `keys` (may be NULL)
     * receives the keys of those it holds (the participant's own ports left out). A UDP port that
     * cannot be opened (another socket holds it, the group cannot be joined) fails it all; a
     * locator of another transport that cannot be opened is only logged. */
    bool openEndpointPorts(const EntityId &id, const std::vector<netio::Locator> &locators,
                           std::vector<netio::Locator> *keys, bool closeOnFailure = true)
    {
        bool ok = true;
        {
            std::lock_guard<std::mutex> lock(endpointPortsMutex_);
            for (const netio::Locator &locator : locators) {
                const netio::Locator key = endpointPortKey(locator);
                /* A port of the participant's own is open already. */
                if (isParticipantPort(locator)) {
                    continue;
                }
                if (keys != nullptr && std::find(keys->begin(), keys->end(), key) == keys->end()) {
                    keys->push_back(key);
                }
                auto found = endpointPorts_.find(key);
                if (found != endpointPorts_.end()) {
                    if (std::find(found->second.users.begin(), found->second.users.end(), id) ==
                        found->second.users.end()) {
                        found->second.users.push_back(id);
                    }
                    continue;
                }
                std::unique_ptr<netio::ReceiveResource> resource;
                for (const auto &transport : transports_) {
                    if (transport->kind() == locator.kind) {
                        resource = transport->openReceive(locator, this);
                        break;
                    }
                }
                if (resource == nullptr) {
                    VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILURE_TEMPLATE,
                                             "open receive port of endpoint locator %s\n",
                                             netio::locatorToString(locator).c_str());
                    if (locator.kind == netio::kLocatorKindUdpv4 || locator.kind == netio::kLocatorKindUdpv6) {
                        ok = false;
                        break;
                    }
                    continue;
                }
                endpointPorts_.emplace(key, EndpointPort{std::move(resource), {id}});
            }
        }
        if (!ok && closeOnFailure) {
            closeEndpointPorts(id);
        }
        return ok;
    }

    /* Lets go of one port an endpoint holds (closed when no other endpoint names it), outside
     * the lock. */
    void releaseEndpointPort(const EntityId &id, const netio::Locator &key)
    {
        std::unique_ptr<netio::ReceiveResource> closing;
        std::lock_guard<std::mutex> lock(endpointPortsMutex_);
        auto it = endpointPorts_.find(key);
        if (it == endpointPorts_.end()) {
            return;
        }
        auto &users = it->second.users;
        users.erase(std::remove(users.begin(), users.end(), id), users.end());
        if (users.empty()) {
            closing = std::move(it->second.resource);
            endpointPorts_.erase(it);
        }
    }

    /* Closes the ports that no other endpoint names, outside the lock (closing one waits for
     * its receive thread). */
    void closeEndpointPorts(const EntityId &id)
    {
        std::vector<std::unique_ptr<netio::ReceiveResource>> closing;
        {
            std::lock_guard<std::mutex> lock(endpointPortsMutex_);
            for (auto it = endpointPorts_.begin(); it != endpointPorts_.end();) {
                auto &users = it->second.users;
                users.erase(std::remove(users.begin(), users.end(), id), users.end());
                if (users.empty()) {
                    closing.push_back(std::move(it->second.resource));
                    it = endpointPorts_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    bool hasEndpointPorts(const EntityId &id)
    {
        std::lock_guard<std::mutex> lock(endpointPortsMutex_);
        for (const auto &[key, port] : endpointPorts_) {
            if (std::find(port.users.begin(), port.users.end(), id) != port.users.end()) {
                return true;
            }
        }
        return false;
    }

    /* An endpoint added with the defaults read before an updateLocators that changed them
     * missed that update: it takes the current ones now (announced again). */
    void keepLocalUnicastCurrent(const std::vector<netio::Locator> &used)
    {
        const auto current = defaultUnicast();
        if (current != used) {
            sedp_->updateLocalUnicast(used, current, false);
        }
    }

    // Copies the local endpoint tables (either may be NULL), so that the endpoints can be called
    // without the table lock.
    void snapshotEndpoints(std::vector<std::shared_ptr<WriterEndpoint>> *writers,
                           std::vector<std::shared_ptr<ReaderEndpoint>> *readers)
    {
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

    struct Remote {
        disc::ParticipantData data;
        Clock::time_point lastSeen;
        /* Its announcements reach us by multicast: ours reach it that way (see announce). */
        bool heardOnMulticast = false;
        /* Set while the thread that discovered it matches our builtin endpoints with it. */
        bool matching = false;
        /* It sent more than announcements (its builtin endpoints spoke to ours): no stranger. */
        bool answered = false;
        /* Its place in strangers_ while it is one, and the address its first announcement came
         * from (port left out). */
        uint64_t arrival = 0;
        netio::Locator fromAddress{};
        /* Which of its metatraffic unicast locators a stranger is announced to, and where its
         * last announcement came from. */
        std::size_t replyTo = 0;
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

    /* Of a remote's locators, the one its datagrams came from (`source`): that address and port,
     * else the first on that address, else the first. */
    static std::size_t replyLocator(const std::vector<netio::Locator> &locators, const netio::Locator &source)
    {
        std::size_t sameAddress = locators.size();
        for (std::size_t i = 0; i < locators.size(); ++i) {
            if (locators[i] == source) {
                return i;
            }
            if (sameAddress == locators.size() && source.kind != netio::kLocatorKindInvalid &&
                locators[i].kind == source.kind && locators[i].address == source.address) {
                sameAddress = i;
            }
        }
        return sameAddress < locators.size() ? sameAddress : 0;
    }
    static std::vector<netio::Locator> replyLocators(const std::vector<netio::Locator> &locators,
                                                     const netio::Locator &source)
    {
        if (locators.empty()) {
            return {};
        }
        return {locators[replyLocator(locators, source)]};
    }

    /* Under mutex_: what our endpoints (builtin ones, and user ones that take the participant's
     * locators) are matched with. A stranger is sent to at one locator of each list, the one its
     * announcements come from: anyone can announce a participant that names many locators of
     * somebody else's, and everything sent to it (endpoint announcements, heartbeats,
     * acknowledgments) would go to each. Once it answered, at all of them. */
    static disc::ParticipantData sendingData(const Remote &remote)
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
    std::map<GuidPrefix, Remote>::iterator eraseRemote(std::map<GuidPrefix, Remote>::iterator it)
    {
        if (!it->second.answered) {
            forgetStranger(it->second);
        }
        reach_.forget(it->first);
        return remotes_.erase(it);
    }
    bool eraseRemote(const GuidPrefix &prefix)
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
    bool makeRoomForStranger(const netio::Locator &fromAddress, std::vector<Guid> *pushedOut)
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
        if (fromHere < kMaxStrangersPerAddress && strangers_.size() < kMaxStrangers &&
            remotes_.size() < kMaxRemoteParticipants) {
            tableFullLogged_ = strangersPushedOutLogged_ = false;
            return true;
        }
        /* The address that gives up a place: this one when it holds its share, else the one
         * that holds the most. */
        netio::Locator from = fromAddress;
        if (fromHere < kMaxStrangersPerAddress && !strangersByPlaces_.empty()) {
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

    static std::string prefixText(const GuidPrefix &prefix)
    {
        char text[3 * 12 + 1] = {0};
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            std::snprintf(text + 2 * i, 3, "%02x", prefix[i]);
        }
        return text;
    }

    /* Without the table lock: the strangers pushed out are forgotten as if their lease had run
     * out. */
    void forgetPushedOut(const std::vector<Guid> &pushedOut)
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

public:
    /* Locator reachability (rtps_reachability.h). */
    static std::vector<netio::Locator> unicastOf(const disc::ParticipantData &data)
    {
        std::vector<netio::Locator> out = data.metatrafficUnicast;
        for (const auto &l : data.defaultUnicast) {
            if (std::find(out.begin(), out.end(), l) == out.end()) {
                out.push_back(l);
            }
        }
        return out;
    }

    std::vector<netio::Locator> locatorsAnswering(const GuidPrefix &remote) const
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

    bool setPeerReachability(const GuidPrefix &remote, const std::vector<netio::Locator> &reported,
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

    bool peerReachability(const GuidPrefix &remote, std::vector<netio::Locator> *ours) const
    {
        return reach_.report(remote, ours);
    }

    bool startReachabilityReports(std::chrono::milliseconds period, std::chrono::milliseconds check,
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

    void stopReachabilityReports()
    {
        const uint64_t id = reachabilityEvent_.exchange(0);
        if (id != 0 && event_ != nullptr) {
            event_->cancel(id);
        }
    }

    /* On the event thread: each admitted remote is told which of its locators answer us when
     * that changed and once a period. */
    void sendReachabilityReports(std::chrono::milliseconds period, const Participant::ReachabilityReport &report)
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

    /* A remote participant's builtin endpoints spoke to ours (something other than an
     * announcement came from it, at `source`). Called by the receive path at most once per
     * datagram, for discovery and liveliness traffic only. */
    void heardFrom(const GuidPrefix &prefix, const netio::Locator &source)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        if (it != remotes_.end() && source.kind != netio::kLocatorKindInvalid) {
            reach_.heard(prefix, source);
        }
    }

    /* Whether a remote participant is known and still a stranger. */
    bool isStranger(const GuidPrefix &prefix) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        return it != remotes_.end() && !it->second.answered;
    }

    /* A remote participant acknowledged a change one of our builtin writers sent it: it read
     * what we sent to it, which a participant made up by someone who only sends cannot do; it is
     * no stranger any more. With a security layer, anyone can send builtin traffic (a handshake
     * request): only authentication (setAuthenticated) makes a participant no stranger. */
    void acknowledgedOurs(const GuidPrefix &prefix)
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
        matchParticipantMessages(all);
        if (sedp_ != nullptr) {
            sedp_->remoteParticipantLocatorsChanged(all);
        }
    }

    /* Under mutex_: the remote is no stranger any more. The places of those that answered are
     * bounded too, so that strangers always have theirs: a later participant always gets in. */
    void markAnswered(Remote &remote)
    {
        if (!remote.answered && remotes_.size() - strangers_.size() < kMaxRemoteParticipants - kMaxStrangers) {
            forgetStranger(remote);
            remote.answered = true;
        }
    }

    /* Under mutex_: a remote enters the strangers, or leaves them. */
    void addStranger(const Remote &remote)
    {
        strangers_.emplace(remote.arrival, remote.data.guid.prefix);
        strangersByAddress_.emplace(remote.fromAddress, remote.arrival);
        countStrangersAt(remote.fromAddress, 1);
    }
    void forgetStranger(const Remote &remote)
    {
        if (strangers_.erase(remote.arrival) != 0) {
            strangersByAddress_.erase(std::make_pair(remote.fromAddress, remote.arrival));
            countStrangersAt(remote.fromAddress, -1);
        }
    }
    void countStrangersAt(const netio::Locator &address, int by)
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
    static netio::Locator addressOf(const netio::Locator &source)
    {
        netio::Locator address = source;
        address.port = 0;
        return address;
    }

    /* A stateless-channel message came from `source`: the channel answers the participant there
     * (at the one of its announced locators that matches), and nowhere else. */
    void statelessHeardAt(const GuidPrefix &prefix, const netio::Locator &source)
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
            const auto &locators = it->second.data.metatrafficUnicast;
            to = locators[replyLocator(locators, source)];
            if (to == it->second.statelessTo) {
                return;
            }
            it->second.statelessTo = to;
        }
        statelessWriter_->matchReader(Guid{prefix, kEntityIdStatelessMessageReader}, {to}, false);
    }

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
    };

    /* Hands each submessage to the endpoints it is for. Endpoints are looked up under the table
     * lock and called without it. */
    class Dispatcher : public SubmessageVisitor {
    public:
        Dispatcher(Impl &impl, bool viaMulticast, const netio::Locator &source, const netio::Locator &receivedOn)
            : impl_(impl), viaMulticast_(viaMulticast), source_(source), receivedOn_(receivedOn)
        {
        }
        void onData(const ReceiveContext &ctx, const DataSubmessage &m) override
        {
            if (impl_.ignoredSource(ctx.sourcePrefix)) {
                if (m.writerId == kEntityIdSpdpWriter) {
                    impl_.heardFromIgnored(ctx.sourcePrefix, m);
                }
                return;
            }
            if (m.writerId == kEntityIdSpdpWriter) {
                impl_.handleSpdp(ctx, m, viaMulticast_, source_);
                return;
            }
            noteHeard(ctx, m.writerId);
            if (m.writerId == kEntityIdStatelessMessageWriter && impl_.config_.security != nullptr && forUs(ctx)) {
                impl_.statelessHeardAt(ctx.sourcePrefix, source_);
            }
            forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onData(ctx, m); });
        }
        bool onSecureSubmessage(const ReceiveContext &ctx, const uint8_t *data, std::size_t size,
                                std::vector<uint8_t> *plain) override
        {
            if (impl_.config_.security == nullptr || !forUs(ctx) || !impl_.openProtected(source_, [&] {
                    return impl_.config_.security->decodeSubmessage(ctx.sourcePrefix, data, size, plain);
                }, size)) {
                return false;
            }
            /* A message left out of whole-message protection may carry only the channels that
             * are left to themselves. */
            if (clearChannelsOnly_ && !isClearChannelSubmessage(plain->data(), plain->size())) {
                impl_.counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
            return true;
        }
        void takeClearChannelsOnly(bool only) { clearChannelsOnly_ = only; }
        void onDataFrag(const ReceiveContext &ctx, const DataFragSubmessage &m) override
        {
            forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onDataFrag(ctx, m); });
        }
        void onHeartbeat(const ReceiveContext &ctx, const HeartbeatSubmessage &m) override
        {
            noteHeard(ctx, m.writerId);
            forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onHeartbeat(ctx, m); });
        }
        void onVirtualHeartbeat(const ReceiveContext &ctx, const VirtualHeartbeatSubmessage &m) override
        {
            forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onVirtualHeartbeat(ctx, m); });
        }
        void onHeartbeatFrag(const ReceiveContext &ctx, const HeartbeatFragSubmessage &m) override
        {
            forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onHeartbeatFrag(ctx, m); });
        }
        void onGap(const ReceiveContext &ctx, const GapSubmessage &m) override
        {
            forReaders(ctx, m.readerId, m.writerId, [&](ReaderEndpoint &reader) { reader.onGap(ctx, m); });
        }
        void onAckNack(const ReceiveContext &ctx, const AckNackSubmessage &m) override
        {
            noteHeard(ctx, m.writerId);
            if (auto writer = writerFor(ctx, m.writerId, ctx.secured)) {
                writer->onAckNack(Guid{ctx.sourcePrefix, m.readerId}, m, source_);
                /* It acknowledges a change of a builtin writer of ours that exists (heartbeats and
                 * data anyone can send; this needs what we sent). */
                if (!acknowledged_ && isBuiltin(m.writerId) && m.readerSnState.base > 1 &&
                    impl_.isStranger(ctx.sourcePrefix) &&
                    m.readerSnState.base - 1 <= writer->statistics().lastAvailable) {
                    acknowledged_ = true;
                    impl_.acknowledgedOurs(ctx.sourcePrefix);
                }
            }
        }
        void onNackFrag(const ReceiveContext &ctx, const NackFragSubmessage &m) override
        {
            if (auto writer = writerFor(ctx, m.writerId, ctx.secured)) {
                writer->onNackFrag(Guid{ctx.sourcePrefix, m.readerId}, m, source_);
            }
        }
        void onAppAck(const ReceiveContext &ctx, const AppAckSubmessage &m) override
        {
            if (auto writer = writerFor(ctx, m.writerId, ctx.secured)) {
                writer->onAppAck(Guid{ctx.sourcePrefix, m.readerId}, m);
            }
        }

    private:
        bool forUs(const ReceiveContext &ctx) const
        {
            return (ctx.destinationPrefix == kGuidPrefixUnknown || ctx.destinationPrefix == impl_.prefix_) &&
                   !impl_.ignoredSource(ctx.sourcePrefix);
        }
        /* Calls f for each local reader the submessage is for: the one named, or every reader.
         * A reader ignores what comes from a writer it is not matched with (each handler looks
         * the writer up under the reader's lock anyway), so no separate match check is made;
         * only builtin readers are matched with builtin writers, and only they are offered what
         * a builtin writer sends (and the other way round). The reader list is taken once per
         * datagram. */
        template <typename F>
        void forReaders(const ReceiveContext &ctx, EntityId readerId, EntityId writerId, F &&f)
        {
            if (!forUs(ctx)) {
                return;
            }
            if (list_ == nullptr) {
                std::lock_guard<std::mutex> lock(impl_.readerListMutex_);
                list_ = impl_.readerList_;
            }
            const bool builtinWriter = isBuiltin(writerId);
            for (const auto &[id, reader, ports, participantPorts] : list_->readers) {
                if (readerId == kEntityIdUnknown
                            ? isBuiltin(id) == builtinWriter && (builtinWriter || receivesHere(ports, participantPorts))
                            : id == readerId) {
                    /* A reader that protects its submessages takes its writers' only protected.
                     * Plain builtin traffic offered to every builtin reader is not counted at a
                     * protected one unless it claims to come from a secure builtin writer. */
                    if (!ctx.secured && impl_.protectsSubmessagesOf(id, false)) {
                        if (readerId != kEntityIdUnknown || !builtinWriter || isSecureBuiltin(writerId)) {
                            impl_.counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
                        }
                        continue;
                    }
                    f(*reader);
                }
            }
        }
        /* User traffic not addressed to one reader goes to the readers that receive on the port it
         * came in on: a reader's own port (a channel's multicast address brings that channel's
         * changes) to the readers that have it, a port of the participant's to the readers
         * without unicast ports of their own. */
        bool receivesHere(const std::vector<netio::Locator> &ports, bool participantPorts)
        {
            if (ports.empty() && endpointPort_ != 0) {
                return participantPorts && endpointPort_ == 2;
            }
            const netio::Locator key = endpointPortKey(receivedOn_);
            if (std::find(ports.begin(), ports.end(), key) != ports.end()) {
                return true;
            }
            if (!participantPorts) {
                return false;
            }
            if (endpointPort_ == 0) {
                const auto &all = list_->endpointPorts;
                endpointPort_ = std::find(all.begin(), all.end(), key) != all.end() ? 1 : 2;
            }
            return endpointPort_ == 2;
        }
        static bool isBuiltin(EntityId id) { return (id.value & 0xc0u) == 0xc0u; }
        /* The builtin endpoints of DDS Security (entity key starting 0xff). */
        static bool isSecureBuiltin(EntityId id) { return isBuiltin(id) && (id.value >> 24) == 0xffu; }
        /* Builtin traffic other than announcements tells where its participant is heard (once
         * per datagram; user traffic is not looked at). */
        void noteHeard(const ReceiveContext &ctx, EntityId builtinId)
        {
            if (!heard_ && isBuiltin(builtinId) && forUs(ctx)) {
                heard_ = true;
                impl_.heardFrom(ctx.sourcePrefix, source_);
            }
        }
        std::shared_ptr<WriterEndpoint> writerFor(const ReceiveContext &ctx, EntityId writerId, bool secured)
        {
            if (!forUs(ctx)) {
                return nullptr;
            }
            /* A writer that protects its submessages takes its readers' only protected. */
            if (!secured && impl_.protectsSubmessagesOf(writerId, true)) {
                impl_.counters_.unprotected.fetch_add(1, std::memory_order_relaxed);
                return nullptr;
            }
            std::lock_guard<std::mutex> lock(impl_.mutex_);
            auto it = impl_.writers_.find(writerId);
            return it != impl_.writers_.end() ? it->second : nullptr;
        }

        Impl &impl_;
        const bool viaMulticast_;
        const netio::Locator &source_;
        const netio::Locator &receivedOn_;
        /* Whether receivedOn_ is a reader's own port (0 unknown yet, 1 yes, 2 no). */
        int endpointPort_ = 0;
        bool clearChannelsOnly_ = false;
        bool heard_ = false;
        bool acknowledged_ = false;
        std::shared_ptr<const ReaderList> list_;
    };

    /* Opens `port` on every transport; `ports` receives the port each one took. The first
     * transport of a kind takes the port itself; a further one of the same kind (a second UDPv4
     * instance) would compete for it, so it takes a port the system hands out, which it keeps
     * and announces. */
    bool openUnicast(uint32_t port, std::vector<netio::Locator> *locators,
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

    /* openUnicast at `port`, or, when that port is taken, at ports the system hands out. */
    bool openUnicastOrAny(uint32_t port, std::vector<netio::Locator> *locators,
                          std::vector<std::unique_ptr<netio::ReceiveResource>> *opened, std::vector<uint32_t> *ports)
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

    bool reserveIndex()
    {
        const int32_t maxIndex = netio::maxParticipantIndex(config_.ports);
        const int32_t first = config_.participantIndex >= 0 ? config_.participantIndex : 0;
        const int32_t last = config_.participantIndex >= 0 ? config_.participantIndex : maxIndex;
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
            if (openUnicast(static_cast<uint32_t>(meta), &metaLocators, &opened, &metaPorts) &&
                (config_.reserveUserUnicastPort
                         ? openUnicast(static_cast<uint32_t>(user), &userLocators, &opened, &userPorts)
                         : openUnicastOrAny(static_cast<uint32_t>(user), &userLocators, &opened, &userPorts))) {
                index_ = index;
                metaUnicast_ = metatrafficOnly(std::move(metaLocators));
                userUnicast_ = std::move(userLocators);
                metaPorts_ = std::move(metaPorts);
                userPorts_ = std::move(userPorts);
                for (auto &r : opened) {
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
        }
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                 "No index available for participant\n");
        return false;
    }

    void openMulticast()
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
                receivers_.push_back(std::move(resource));
                metaMulticast_.push_back(locator);
            }
            announcementDestinations_.push_back(locator);
        }
    }

    void addPeerLocators(const PeerDescriptor &peer)
    {
        const std::vector<netio::Locator> locators = peerLocators(peer);
        announcementDestinations_.insert(announcementDestinations_.end(), locators.begin(), locators.end());
    }

public:
    /* A descriptor naming its peer by host name goes to the DNS tracker, which adds the address it
     * resolves to (0 locators now); its participant-index part is checked here. */
    int addPeer(const std::string &descriptor)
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

    int removePeer(const std::string &descriptor)
    {
        if (parseHostPeerDescriptor(descriptor, nullptr)) {
            return dnsTracker_ != nullptr && dnsTracker_->remove(descriptor) ? 0 : -1;
        }
        return removeNumericPeer(descriptor);
    }

    void setDnsTrackerPeriod(std::chrono::milliseconds period)
    {
        config_.dnsTrackerPollingPeriod = period;
        if (dnsTracker_ != nullptr) {
            dnsTracker_->setPeriod(period);
        }
    }

    std::chrono::milliseconds dnsTrackerPeriod() const
    {
        return dnsTracker_ != nullptr ? dnsTracker_->period() : config_.dnsTrackerPollingPeriod;
    }

    uint64_t dnsTrackerPolls() const { return dnsTracker_ != nullptr ? dnsTracker_->pollCount() : 0; }

    std::vector<netio::Locator> announcementDestinations() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return announcementDestinations_;
    }

    int addNumericPeer(const std::string &descriptor)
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

    int removeNumericPeer(const std::string &descriptor)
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

    bool ignoreParticipant(const GuidPrefix &prefix)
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

    bool assertRemoteEndpoint(const disc::EndpointData &data)
    {
        return sedp_ != nullptr && sedp_->assertRemote(data);
    }
    bool removeRemoteEndpoint(const Guid &guid, bool withdrawn)
    {
        return sedp_ != nullptr && sedp_->removeRemote(guid, withdrawn);
    }
    /* Runs the announcement's receive path with the data encoded as an announcement would be. */
    bool assertRemoteParticipant(const disc::ParticipantData &data)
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
    bool removeRemoteParticipant(const GuidPrefix &prefix)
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

    bool ignoredSource(const GuidPrefix &prefix) const
    {
        if (!anyIgnored_.load(std::memory_order_acquire)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(ignoredMutex_);
        return ignoredPrefixes_.count(prefix) != 0;
    }

    /* An ignored participant's announcement, dropped: it still lives, or (a dispose) it left. */
    void heardFromIgnored(const GuidPrefix &prefix, const DataSubmessage &m)
    {
        const bool leaving =
                m.qos.hasStatusInfo && (m.qos.statusInfo & (kStatusInfoDisposed | kStatusInfoUnregistered)) != 0;
        std::lock_guard<std::mutex> lock(ignoredMutex_);
        auto it = ignoredPrefixes_.find(prefix);
        if (it != ignoredPrefixes_.end()) {
            it->second.gone = leaving;
            it->second.heard = Clock::now();
        }
    }

    /* Whether an ignored participant is alive: it has not left, and announced itself within the
     * lease it had when it was ignored. */
    bool ignoredParticipantAlive(const GuidPrefix &prefix) const
    {
        std::lock_guard<std::mutex> lock(ignoredMutex_);
        auto it = ignoredPrefixes_.find(prefix);
        return it != ignoredPrefixes_.end() && !it->second.gone && Clock::now() - it->second.heard <= it->second.lease;
    }

    /* The participant is ignored no more: it is discovered from its next announcement. */
    bool unignoreParticipant(const GuidPrefix &prefix)
    {
        std::lock_guard<std::mutex> lock(ignoredMutex_);
        if (ignoredPrefixes_.erase(prefix) == 0) {
            return false;
        }
        anyIgnored_.store(!ignoredPrefixes_.empty(), std::memory_order_release);
        return true;
    }

    bool ignoreEndpoint(const Guid &guid) { return sedp_ != nullptr && sedp_->ignoreRemote(guid); }
    bool unignoreEndpoint(const Guid &guid) { return sedp_ != nullptr && sedp_->unignoreRemote(guid); }
    bool ignoreTopic(const std::string &name) { return sedp_ != nullptr && sedp_->ignoreTopic(name); }

private:
    /* Under mutex_: whether one of the locators is an announcement destination (a peer's). */
    bool amongPeers(const std::vector<netio::Locator> &locators) const
    {
        return std::any_of(locators.begin(), locators.end(), [this](const netio::Locator &locator) {
            return std::find(announcementDestinations_.begin(), announcementDestinations_.end(), locator) !=
                   announcementDestinations_.end();
        });
    }

    std::vector<netio::Locator> peerLocators(const PeerDescriptor &peer) const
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

    /* Tells the listener what the participant announces now (once the relocation lock is let go). */
    void localParticipantChanged()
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

    void buildAnnouncement()
    {
        std::lock_guard<std::mutex> lock(locatorMutex_);
        const disc::ParticipantData d = announcedData();
        builtinEndpoints_.store(d.builtinEndpoints, std::memory_order_relaxed);
        announcement_ = disc::encodeParticipantData(d);
    }

    /* Under locatorMutex_: the record the participant announces. */
    disc::ParticipantData announcedData() const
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
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector;
        if (!protects(kParticipantSecurityLivelinessProtected)) {
            d.builtinEndpoints |= disc::kBuiltinParticipantMessageWriter | disc::kBuiltinParticipantMessageReader;
        }
        if (sedp_ != nullptr && config_.endpointDiscovery) {
            d.builtinEndpoints |= sedp_->builtinEndpoints();
        }
        if (config_.security != nullptr) {
            d.builtinEndpoints |= kBuiltinStatelessMessageWriter | kBuiltinStatelessMessageReader |
                                  kBuiltinVolatileSecureWriter | kBuiltinVolatileSecureReader |
                                  kBuiltinParticipantMessageSecureWriter | kBuiltinParticipantMessageSecureReader;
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

    void sendTo(const std::vector<netio::Locator> &destinations, const MessageBuilder &b)
    {
        const uint8_t *data = b.bytes().data();
        std::size_t size = b.size();
        std::vector<uint8_t> checked;
        addChecksum(&data, &size, &checked);
        const netio::ConstBuffer buffer{data, size};
        for (const auto &locator : destinations) {
            for (const auto &transport : transports_) {
                if (transport->canSendTo(locator)) {
                    captureSent(locator, buffer);
                    transport->send(locator, &buffer, 1, config_.metatrafficTransportPriority);
                    break;
                }
            }
        }
    }

    /* Writes of this process hand their messages to this participant directly, unless it
     * captures its traffic (a capture holds what really crossed the transports) or is secure
     * (protected traffic keeps the path its protection is checked on). */
    void enrollForLocalDelivery()
    {
        if (config_.capture == nullptr && config_.security == nullptr) {
            localTarget_.enroll(ownUserLocators(), this, this);
        }
    }

    /* A datagram sent, into the capture when one runs (its source: this participant, on the
     * destination's kind of transport). */
    void captureSent(const netio::Locator &destination, const netio::ConstBuffer &buffer)
    {
        if (netio::captureActive(config_.capture)) {
            netio::Locator source;
            source.kind = destination.kind;
            netio::captureDatagram(config_.capture, true, source, destination, &buffer, 1);
        }
    }

    void sendDispose()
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
        sendTo(metatrafficOnly(std::move(destinations)), b);
    }

    /* Under mutex_: whether `source` is an address the remote speaks from: the one its
     * announcements came from, one its builtin endpoints were heard from, or one of the unicast
     * locators it announces (an unknown source, a datagram handed in, counts). */
    bool speaksFrom(const GuidPrefix &prefix, const Remote &remote, const netio::Locator &source) const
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

    /* How long a goodbye outranks the departed participant's older announcements. */
    static constexpr auto kDepartureMemory = std::chrono::seconds(10);

    /* Called with mutex_ held. */
    void rememberDeparture(const GuidPrefix &prefix, SequenceNumber goodbye)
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
    bool sentBeforeItsGoodbye(const GuidPrefix &prefix, SequenceNumber sn)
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

    void handleSpdp(const ReceiveContext &ctx, const DataSubmessage &m, bool viaMulticast, const netio::Locator &source)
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
                if (!data.metatrafficUnicast.empty()) {
                    remote.statelessTo = data.metatrafficUnicast[remote.replyTo];
                }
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
                if (locatorsChanged && !data.metatrafficUnicast.empty()) {
                    it->second.statelessTo = data.metatrafficUnicast[it->second.replyTo];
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
            if (config_.newParticipantAnnouncements > 0) {
                const std::vector<netio::Locator> answerTo = replyLocators(data.metatrafficUnicast, source);
                announce(&answerTo);
                announceToNewParticipantAgain(data.guid.prefix, answerTo, config_.newParticipantAnnouncements - 1);
            }
            /* A secure participant first lets its security layer authenticate the new one (over
             * the stateless channel, matched at once): its other endpoints wait for that. */
            if (config_.security != nullptr) {
                matchStatelessMessages(data, replyLocators(data.metatrafficUnicast, source));
                admitted = config_.security->onParticipantDiscovered(announced);
            }
            if (admitted) {
                matchParticipantMessages(sending);
                if (sedp_ != nullptr) {
                    sedp_->remoteParticipantDiscovered(sending);
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = remotes_.find(data.guid.prefix);
                if (it != remotes_.end()) {
                    it->second.matching = false;
                    it->second.authenticated = it->second.authenticated || admitted;
                }
            }
            remoteMatched_.notify_all();
            if (admitted && listener_ != nullptr) {
                listener_->onParticipantDiscovered(announced);
            }
        } else {
            if (locatorsChanged && config_.security != nullptr) {
                matchStatelessMessages(data, replyLocators(data.metatrafficUnicast, source));
            }
            if (locatorsChanged && admitted) {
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

    /* The further announcements a newly discovered participant gets at its unicast locators
     * (ParticipantConfig::newParticipantAnnouncements), each after a random pause between the
     * initial bounds; none once it is gone. */
    /* The further directed announcements to a new participant, to the locator it was answered
     * at, while it is still known. */
    void announceToNewParticipantAgain(const GuidPrefix &prefix, const std::vector<netio::Locator> &answerTo,
                                       int32_t left)
    {
        if (left <= 0 || event_ == nullptr) {
            return;
        }
        const auto pause = [this, prefix] {
            const auto low = std::max(config_.initialAnnouncementPeriodMin, std::chrono::milliseconds(1));
            const auto high = std::max(config_.initialAnnouncementPeriodMax, low);
            /* Spread by the remote's prefix and the clock (not the periodic announcements'
             * generator, which belongs to the event thread). */
            uint64_t mix = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
            for (uint8_t octet : prefix) {
                mix = (mix ^ octet) * 0x100000001b3ull;
            }
            mix ^= mix >> 29;
            const auto span = static_cast<uint64_t>((high - low).count()) + 1;
            return low + std::chrono::milliseconds(static_cast<int64_t>(mix % span));
        };
        auto remaining = std::make_shared<int32_t>(left);
        event_->schedule(Clock::now() + pause(), [this, prefix, answerTo, remaining, pause] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (remotes_.find(prefix) == remotes_.end()) {
                    return EventThread::kDone;
                }
            }
            announce(&answerTo);
            return --*remaining > 0 ? Clock::now() + pause() : EventThread::kDone;
        });
    }

    /* The participant-message channel: a reliable transient-local writer that keeps the last
     * message of each kind, and a reader of the remote participants' messages. */
    bool startParticipantMessages()
    {
        if (!createParticipantMessages(kEntityIdParticipantMessageWriter, kEntityIdParticipantMessageReader, false,
                                       &messageWriter_, &messageReader_)) {
            return false;
        }
        return config_.security == nullptr || startSecureMessages();
    }

    /* A participant-message writer and reader (the plain or the secure pair; `protect`: their
     * submessages go protected). */
    bool createParticipantMessages(EntityId writerId, EntityId readerId, bool protect,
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

    /* The builtin secure channels: stateless (best effort, matched with every remote at once)
     * and volatile secure (reliable, matched with authenticated remotes only). */
    bool startSecureMessages()
    {
        WriterConfig wc;
        wc.entityId = kEntityIdStatelessMessageWriter;
        wc.qos.reliability = disc::ReliabilityKind::BestEffort;
        wc.qos.durability = disc::DurabilityKind::Volatile;
        wc.qos.historyDepth = 1;
        statelessWriter_ = std::static_pointer_cast<WriterEndpoint>(createEndpointWriter(wc));
        ReaderConfig rc;
        rc.entityId = kEntityIdStatelessMessageReader;
        rc.qos.reliability = disc::ReliabilityKind::BestEffort;
        rc.everyChange = true;
        rc.maxPendingSamples = 64;
        rc.maxReassemblies = 4;
        rc.maxSampleSize = 64 * 1024;
        rc.maxReassemblyBytes = 256 * 1024;
        statelessReader_ = std::static_pointer_cast<ReaderEndpoint>(createEndpointReader(rc, &statelessListener_));
        WriterConfig vw;
        vw.entityId = kEntityIdVolatileSecureWriter;
        vw.qos.reliability = disc::ReliabilityKind::Reliable;
        vw.qos.durability = disc::DurabilityKind::Volatile;
        vw.qos.history = disc::HistoryKind::KeepAll;
        vw.maxSamples = 1024;
        vw.heartbeatPeriod = config_.secureVolatileWriter.heartbeatPeriod;
        vw.protocol = config_.secureVolatileWriter.protocol;
        const bool protectsVolatile = config_.security->protectsVolatileChannel();
        vw.submessageProtection = protectsVolatile;
        vw.heartbeatPerReader = protectsVolatile;  // each reader's under its own key
        volatileWriter_ = std::static_pointer_cast<WriterEndpoint>(createEndpointWriter(vw));
        ReaderConfig vr;
        vr.entityId = kEntityIdVolatileSecureReader;
        vr.qos.reliability = disc::ReliabilityKind::Reliable;
        vr.maxPendingSamples = 256;
        config_.secureVolatileReader.applyTo(&vr);
        vr.maxReassemblies = 4;
        vr.maxSampleSize = 64 * 1024;
        vr.maxReassemblyBytes = 256 * 1024;
        vr.submessageProtection = protectsVolatile;
        volatileReader_ = std::static_pointer_cast<ReaderEndpoint>(createEndpointReader(vr, &volatileListener_));
        if (statelessWriter_ == nullptr || statelessReader_ == nullptr || volatileWriter_ == nullptr ||
            volatileReader_ == nullptr) {
            return false;
        }
        return startSecureParticipantMessages();
    }

    /* The secure participant-message channel, configured as the plain one; it carries the
     * liveliness messages when the participant protects its liveliness (then in protected
     * submessages), and the plain one is neither announced nor matched. */
    bool startSecureParticipantMessages()
    {
        return createParticipantMessages(kEntityIdParticipantMessageSecureWriter,
                                         kEntityIdParticipantMessageSecureReader,
                                         protects(kParticipantSecurityLivelinessProtected), &secureMessageWriter_,
                                         &secureMessageReader_);
    }

    /* The stateless channel with a remote, at one of its locators (`to`): what anyone may make
     * it send goes to one address, not to every one a made-up announcement names. */
    void matchStatelessMessages(const disc::ParticipantData &data, const std::vector<netio::Locator> &to)
    {
        const GuidPrefix &p = data.guid.prefix;
        if ((data.builtinEndpoints & kBuiltinStatelessMessageReader) != 0) {
            statelessWriter_->matchReader(Guid{p, kEntityIdStatelessMessageReader}, to, false);
        }
        if ((data.builtinEndpoints & kBuiltinStatelessMessageWriter) != 0) {
            statelessReader_->matchWriter(Guid{p, kEntityIdStatelessMessageWriter}, to, false);
        }
    }

    void matchVolatileMessages(const disc::ParticipantData &data)
    {
        const GuidPrefix &p = data.guid.prefix;
        if ((data.builtinEndpoints & kBuiltinVolatileSecureReader) != 0) {
            volatileWriter_->matchReader(Guid{p, kEntityIdVolatileSecureReader}, data.metatrafficUnicast, true);
        }
        if ((data.builtinEndpoints & kBuiltinVolatileSecureWriter) != 0) {
            volatileReader_->matchWriter(Guid{p, kEntityIdVolatileSecureWriter}, data.metatrafficUnicast, true);
        }
    }

public:
    bool sendSecureMessage(SecureChannel channel, const GuidPrefix &destination, const uint8_t *payload,
                           std::size_t size)
    {
        if (config_.security == nullptr || payload == nullptr || size == 0) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = remotes_.find(destination);
            if (it == remotes_.end() || (channel == SecureChannel::VolatileSecure && !it->second.authenticated)) {
                return false;
            }
        }
        const bool stateless = channel == SecureChannel::Stateless;
        const std::shared_ptr<WriterEndpoint> &writer = stateless ? statelessWriter_ : volatileWriter_;
        WriteExtras extras;
        extras.target = Guid{destination, stateless ? kEntityIdStatelessMessageReader : kEntityIdVolatileSecureReader};
        const VOXReturnCode_t sent = writer->writeWith(extras, payload, size, nullptr, ChangeKind::Alive,
                                                       osapi::wallClockNow(), std::chrono::milliseconds(0));
        return sent == VOX_RETCODE_OK;
    }

    bool setAuthenticated(const GuidPrefix &prefix)
    {
        disc::ParticipantData data;
        disc::ParticipantData announced;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            remoteMatched_.wait(lock, [&] {
                auto found = remotes_.find(prefix);
                return found == remotes_.end() || !found->second.matching;
            });
            auto it = remotes_.find(prefix);
            if (it == remotes_.end()) {
                return false;
            }
            if (it->second.authenticated) {
                return true;
            }
            it->second.authenticated = true;
            it->second.secured = true;
            it->second.matching = true;
            markAnswered(it->second);
            data = it->second.data;
            announced = it->second.announced;
        }
        matchVolatileMessages(data);
        matchParticipantMessages(data);
        matchSecureParticipantMessages(data);
        if (sedp_ != nullptr) {
            sedp_->remoteParticipantDiscovered(data);
            sedp_->remoteParticipantAuthenticated(data);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = remotes_.find(prefix);
            if (it != remotes_.end()) {
                it->second.matching = false;
            }
        }
        remoteMatched_.notify_all();
        if (listener_ != nullptr) {
            listener_->onParticipantDiscovered(announced);
        }
        return true;
    }

    uint32_t builtinEndpoints() const { return builtinEndpoints_.load(std::memory_order_relaxed); }

    bool isAuthenticated(const GuidPrefix &prefix) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = remotes_.find(prefix);
        return it != remotes_.end() && it->second.authenticated;
    }

private:

    void matchParticipantMessages(const disc::ParticipantData &data)
    {
        if (protects(kParticipantSecurityLivelinessProtected)) {
            return;  // its messages go on the secure channel only
        }
        matchMessagePair(data, *messageWriter_, *messageReader_, disc::kBuiltinParticipantMessageReader,
                         kEntityIdParticipantMessageReader, disc::kBuiltinParticipantMessageWriter,
                         kEntityIdParticipantMessageWriter);
    }

    /* The secure participant-message channel with an authenticated participant. */
    void matchSecureParticipantMessages(const disc::ParticipantData &data)
    {
        if (secureMessageWriter_ != nullptr) {
            matchMessagePair(data, *secureMessageWriter_, *secureMessageReader_,
                             kBuiltinParticipantMessageSecureReader, kEntityIdParticipantMessageSecureReader,
                             kBuiltinParticipantMessageSecureWriter, kEntityIdParticipantMessageSecureWriter);
        }
    }

    /* A reliable builtin writer and reader with the remote's counterparts it announces. */
    static void matchMessagePair(const disc::ParticipantData &data, WriterEndpoint &writer, ReaderEndpoint &reader,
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

    void unmatchParticipantMessages(const GuidPrefix &p)
    {
        messageWriter_->unmatchReader(Guid{p, kEntityIdParticipantMessageReader});
        messageReader_->unmatchWriter(Guid{p, kEntityIdParticipantMessageWriter});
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
    void sendParticipantMessage(const ParticipantMessageKind &kind)
    {
        std::vector<uint8_t> payload = {0x00, 0x01, 0x00, 0x00};  // CDR little endian
        payload.insert(payload.end(), prefix_.begin(), prefix_.end());
        payload.insert(payload.end(), kind.begin(), kind.end());
        payload.insert(payload.end(), 4, 0);  // no data
        KeyHash key{};
        std::memcpy(key.data(), prefix_.data(), 12);
        std::memcpy(key.data() + 12, kind.data(), 4);
        const auto &writer = protects(kParticipantSecurityLivelinessProtected) ? secureMessageWriter_ : messageWriter_;
        writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, osapi::wallClockNow(),
                      std::chrono::milliseconds(0));
    }

    /* The periodic message: asserts the writers with automatic liveliness, each as many times
     * per lease as it asks; the message goes at the shortest of their periods (none is sent
     * while no such writer has a finite lease). */
    Clock::time_point assertAutomaticLiveliness()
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
    void onParticipantMessage(const Sample &sample)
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

    class ParticipantMessages : public ReaderListener {
    public:
        explicit ParticipantMessages(Impl &impl) : impl_(impl) {}
        void onSample(const Sample &sample) override { impl_.onParticipantMessage(sample); }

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

    /* Under the table lock. */
    void publishReaders()
    {
        auto list = std::make_shared<ReaderList>();
        for (const auto &[id, reader] : readers_) {
            auto ports = readerPorts_.find(id);
            if (ports == readerPorts_.end()) {
                list->readers.push_back(ListedReader{id, reader, {}, true});
            } else {
                list->readers.push_back(ListedReader{id, reader, ports->second.keys, ports->second.participantPorts});
                for (const auto &key : ports->second.keys) {
                    if (std::find(list->endpointPorts.begin(), list->endpointPorts.end(), key) ==
                        list->endpointPorts.end()) {
                        list->endpointPorts.push_back(key);
                    }
                }
            }
        }
        std::lock_guard<std::mutex> lock(readerListMutex_);
        readerList_ = std::move(list);
    }

    void checkLeases()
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
    MatchListener *channelMatchListener(const disc::EndpointData &data, MatchListener *inner)
    {
        auto wrapper = std::make_unique<ChannelMatchListener>(*this, data.guid, inner);
        MatchListener *listener = wrapper.get();
        std::lock_guard<std::mutex> lock(channelMutex_);
        channelListeners_[data.guid.entityId] = std::move(wrapper);
        ReaderChannels &channels = readerChannels_[data.guid.entityId];
        channels.ownMulticast = data.multicast;
        channels.filter = data.contentFilter;
        return listener;
    }
    void forgetChannelMatchListener(const EntityId &id)
    {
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
    void announceReaderChannels(const Guid &reader)
    {
        if (sedp_ == nullptr) {
            return;
        }
        sedp_->updateLocalEndpointMulticast(reader, [&] {
            std::lock_guard<std::mutex> lock(channelMutex_);
            auto it = readerChannels_.find(reader.entityId);
            if (it == readerChannels_.end()) {
                return std::vector<netio::Locator>{};
            }
            auto multicast = it->second.ownMulticast;
            for (const auto &l : it->second.joined()) {
                if (std::find(multicast.begin(), multicast.end(), l) == multicast.end()) {
                    multicast.push_back(l);
                }
            }
            return multicast;
        });
    }
    /* The reader's ports: the channel ports it receives on beside its own. */
    void addReaderPortKeys(const EntityId &id, const std::vector<netio::Locator> &keys)
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    void subscribeChannels(const Guid &reader, const Guid &writer)
    {
        disc::EndpointData w;
        if (!endpointData(writer, &w) || w.locatorFilter.empty()) {
            return;
        }
        disc::ContentFilterProperty filter;
        {
            std::lock_guard<std::mutex> lock(channelMutex_);
            auto it = readerChannels_.find(reader.entityId);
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
            if (reachable && openEndpointPorts(reader.entityId, {l}, &keys, false)) {
                joined.push_back(l);
            }
        }
        if (joined.empty()) {
            return;
        }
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
        if (!known) {
            for (const auto &l : joined) {
                releaseEndpointPort(reader.entityId, endpointPortKey(l));
            }
            return;
        }
        announceReaderChannels(reader);
    }
    void unsubscribeChannels(const Guid &reader, const Guid &writer)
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
            const auto still = it->second.joined();
            own = it->second.ownMulticast;
            left.erase(std::remove_if(left.begin(), left.end(),
                                      [&](const netio::Locator &l) {
                                          return std::find(still.begin(), still.end(), l) != still.end() ||
                                                 std::find(own.begin(), own.end(), l) != own.end();
                                      }),
                       left.end());
        }
        announceReaderChannels(reader);
        if (left.empty()) {
            return;
        }
        {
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
    std::mutex channelMutex_;  // a leaf, but for discovery's lock around it
    std::map<EntityId, std::unique_ptr<ChannelMatchListener>> channelListeners_;
    std::map<EntityId, ReaderChannels> readerChannels_;

    /* The listener discovery calls for a local endpoint: its own, or without a security layer. */
    MatchListener *securedMatchListener(const Guid &local, bool writer, MatchListener *inner)
    {
        if (config_.security == nullptr) {
            return inner;
        }
        auto wrapper = std::make_unique<SecuredMatchListener>(*config_.security, local, writer, inner);
        MatchListener *listener = wrapper.get();
        std::lock_guard<std::mutex> lock(securedListenersMutex_);
        securedListeners_[local.entityId] = std::move(wrapper);
        return listener;
    }
    void forgetSecuredMatchListener(const EntityId &id)
    {
        std::unique_ptr<SecuredMatchListener> gone;
        std::lock_guard<std::mutex> lock(securedListenersMutex_);
        auto it = securedListeners_.find(id);
        if (it != securedListeners_.end()) {
            gone = std::move(it->second);
            securedListeners_.erase(it);
        }
    }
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
    } counters_;
    OpeningBudget openingBudget_;
    /* The local writers and readers that protect their submessages (a leaf lock: nothing is
     * called while it is held). */
    mutable std::mutex protectionMutex_;
    std::set<EntityId> protectedWriters_;
    std::set<EntityId> protectedReaders_;
    std::atomic<bool> submessageProtected_{false};
    /* The readers as one immutable list, replaced when a reader comes or goes, so that the
     * receive path finds them without the table lock. */
    std::mutex readerListMutex_;  // held only to copy or replace the pointer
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
};

Participant::Participant(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Participant::~Participant() = default;

std::unique_ptr<Participant> Participant::create(const ParticipantConfig &config, ParticipantListener *listener)
{
    auto impl = std::make_unique<Impl>(config, listener);
    if (!impl->init()) {
        return nullptr;
    }
    return std::unique_ptr<Participant>(new Participant(std::move(impl)));
}

const GuidPrefix &Participant::guidPrefix() const { return impl_->prefix_; }
int32_t Participant::participantIndex() const { return impl_->index_; }
int32_t Participant::domainId() const { return impl_->config_.domainId; }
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
    return impl_->startReachabilityReports(period, check, std::move(report));
}
void Participant::stopReachabilityReports() { impl_->stopReachabilityReports(); }
bool Participant::isAuthenticated(const GuidPrefix &prefix) const { return impl_->isAuthenticated(prefix); }
uint32_t Participant::builtinEndpoints() const { return impl_->builtinEndpoints(); }

std::vector<std::shared_ptr<netio::Transport>> Participant::sharedTransports() const
{
    return impl_->transports_;
}

std::vector<netio::Transport *> Participant::transports() const
{
    std::vector<netio::Transport *> result;
    for (const auto &t : impl_->transports_) {
        result.push_back(t.get());
    }
    return result;
}

}  // namespace vox::rtps
