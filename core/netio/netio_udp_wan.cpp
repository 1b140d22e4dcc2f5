/*
 * Works out which UDP address and socket serve an RTPS port when a NAT may sit between the hosts,
 * and moves the messages. send asks route for the target, which prefers an address learned from
 * the peer's pings to the one in the locator. Each receive resource has its own socket and thread
 * and hands datagrams to received, which splits pings from RTPS messages; one more thread sends
 * pings and expires stale entries. The threads share the binding, destination, resource and
 * interface tables under one mutex. Resources hold a plain pointer to their transport, so they
 * must be destroyed before it.
 */
#include "netio/netio_udp_wan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "log/log_rtps.h"
#include "netio/netio_counters.h"
#include "netio/netio_udp_socket.h"

namespace vox::netio {
namespace {

using namespace udpsocket;
using Clock = std::chrono::steady_clock;

// The 65535 octets an IPv4 packet can hold, less 20 for the IP header and 8 for the UDP header.
constexpr std::size_t kUdpv4MessageSizeMax = 65507;
// Must stay below 1000: openReceive puts the whole value into the microseconds field, where 200
// becomes 200000 and one million or more is not valid.
constexpr int kReceiveTimeoutMs = 200;
/* Destinations pinged and bindings learned at most: a peer that makes up ids cannot grow them
 * without bound. */
constexpr std::size_t kDestinationsMax = 256;
constexpr std::size_t kBindingsMax = 1024;

/* A binding ping or its answer: "RDWB", type, three zero octets, the sender's WAN id and RTPS
 * port (of the port it was sent from), the WAN id and RTPS port it was sent to (0 when not
 * known), and a sequence number. Integers in network order. */
constexpr uint8_t kPingMagic[4] = {'R', 'D', 'W', 'B'};
constexpr uint8_t kPingType = 1;
constexpr uint8_t kAnswerType = 2;
constexpr std::size_t kPingSize = 36;

struct Ping {
    uint8_t type = 0;
    WanId sender{};
    uint32_t senderPort = 0;
    WanId target{};
    uint32_t targetPort = 0;
    uint32_t sequence = 0;
};

// Going through memcpy lets p have any alignment, so callers can pass any offset in a datagram.
void put32(uint8_t *p, uint32_t v)
{
    v = htonl(v);
    std::memcpy(p, &v, 4);
}
uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

std::array<uint8_t, kPingSize> encodePing(const Ping &ping)
{
    // The empty braces zero the array, and octets 5 to 7 depend on it because no later line writes
    // them.
    std::array<uint8_t, kPingSize> out{};
    std::memcpy(out.data(), kPingMagic, 4);
    out[4] = ping.type;
    std::memcpy(out.data() + 8, ping.sender.data(), 8);
    put32(out.data() + 16, ping.senderPort);
    std::memcpy(out.data() + 20, ping.target.data(), 8);
    put32(out.data() + 28, ping.targetPort);
    put32(out.data() + 32, ping.sequence);
    return out;
}

/* True when the datagram is a binding ping or answer (whether or not it is well formed): such
 * datagrams never reach the RTPS receiver. */
bool isPingDatagram(const uint8_t *data, std::size_t size)
{
    // An RTPS message begins with the letters RTPS, so its second octet already differs from a
    // ping's.
    return size >= 4 && std::memcmp(data, kPingMagic, 4) == 0;
}

// Accepts exactly 36 octets and one of the two known types; octets 5 to 7 are not checked. On
// false, *ping is left as it was.
bool decodePing(const uint8_t *data, std::size_t size, Ping *ping)
{
    if (size != kPingSize || !isPingDatagram(data, size) || (data[4] != kPingType && data[4] != kAnswerType)) {
        return false;
    }
    ping->type = data[4];
    std::memcpy(ping->sender.data(), data + 8, 8);
    ping->senderPort = get32(data + 16);
    std::memcpy(ping->target.data(), data + 20, 8);
    ping->targetPort = get32(data + 28);
    ping->sequence = get32(data + 32);
    return true;
}

WanId idOf(const Locator &l)
{
    WanId id{};
    std::memcpy(id.data(), l.address.data(), 8);
    return id;
}
bool isZero(const WanId &id)
{
    return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}
uint16_t portIn(const Locator &l)
{
    // Octets 0x1d and 0x65 give 0x1d65, which is port 7525.
    return static_cast<uint16_t>((l.address[10] << 8) | l.address[11]);
}
uint32_t ipv4In(const Locator &l)
{
    return ipv4OfAddress(l.address);
}

/* Where a UDP datagram goes or came from. */
struct Endpoint {
    uint32_t ipv4 = 0; /* host order */
    uint16_t port = 0;
    bool operator==(const Endpoint &) const = default;
    auto operator<=>(const Endpoint &) const = default;
};

Endpoint endpointOf(const sockaddr_storage &ss)
{
    // The cast is right only for an IPv4 address, so the family must be checked before the call;
    // run drops any datagram whose family is not AF_INET.
    const auto &sin = reinterpret_cast<const sockaddr_in &>(ss);
    return Endpoint{ntohl(sin.sin_addr.s_addr), ntohs(sin.sin_port)};
}

socklen_t sockaddrOf(const Endpoint &e, sockaddr_storage *ss)
{
    // An Address has 16 octets and the IPv4 address goes in the last four, the same place it has
    // in a WAN locator.
    Address a{};
    const uint32_t n = htonl(e.ipv4);
    std::memcpy(a.data() + 12, &n, 4);
    return toSockaddr(AF_INET, a, e.port, ss);
}

class UdpWanTransport;

// One bound UDP socket with the thread that reads it. openReceive returns it to the caller, who
// owns it, while the transport keeps only a raw pointer that the destructor removes through
// forget.
class WanReceiveResource final : public ReceiveResource {
public:
    WanReceiveResource(Fd fd, Locator locator, ReceiveListener *listener, UdpWanTransport *owner)
        : fd_(std::make_shared<Fd>(std::move(fd))), locator_(locator), listener_(listener), owner_(owner)
    {
    }
    ~WanReceiveResource() override;

    const Locator &locator() const override { return locator_; }
    int fd() const { return fd_->get(); }
    /* The socket, kept open by whoever holds it (a send through a learned binding that overlaps
     * the resource's end). */
    std::shared_ptr<Fd> socket() const { return fd_; }
    // Separate from the constructor so that openReceive can enter the resource in the transport's
    // table before the thread runs, and can report a thread that does not start.
    bool start(const std::string &name, const osapi::ThreadSettings &settings)
    {
        return thread_.start(settings, name, [this, name] {
            // Linux allows 15 characters plus the terminator in a thread name and refuses a longer
            // one, hence the cut.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            run();
        });
    }

private:
    void run();

    std::shared_ptr<Fd> fd_;
    Locator locator_;
    ReceiveListener *listener_;
    UdpWanTransport *owner_;
    std::atomic<bool> stop_{false};
    osapi::SpawnedThread thread_;
};

class UdpWanTransport final : public Transport {
public:
    UdpWanTransport(const UdpWanTransportProperty &property, std::vector<Interface> interfaces)
        : property_(property), interfaces_(std::move(interfaces))
    {
        // Zero stands for "no limit given" and becomes 65507 here, so the size check in send can
        // compare against the field directly.
        if (property_.udp.messageSizeMax == 0) {
            property_.udp.messageSizeMax = kUdpv4MessageSizeMax;
        }
    }

    ~UdpWanTransport() override
    {
        {
            // Setting the flag under the mutex keeps the ping thread from testing it, missing the
            // notify and then sleeping for a whole period while the join waits.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        pingThread_.join();
    }

    bool init()
    {
        sendFd_ = Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (sendFd_.get() < 0) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "udpv4_wan send socket: %s\n", std::strerror(errno));
            return false;
        }
        (void) setBufferSize(sendFd_.get(), SO_SNDBUF, property_.udp.sendSocketBufferSize, true);
        // With a period of zero no thread runs, so nothing is pinged and nothing expires, though
        // pings from peers are still learned from and answered. The thread name takes at most 8
        // characters of the prefix, plus the 7 of "wanPing", which fills the 15 available.
        if (property_.bindingPingPeriod.count() > 0 &&
            !pingThread_.start(property_.udp.receiveThread, property_.udp.threadNamePrefix.substr(0, 8) + "wanPing",
                               [this] { pingLoop(); })) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "udpv4_wan binding ping thread\n");
            return false;
        }
        return true;
    }

    int32_t kind() const override { return kLocatorKindUdpv4Wan; }
    const char *typeName() const override { return "udpv4_wan"; }
    std::size_t messageSizeMax() const override { return property_.udp.messageSizeMax; }
    /* The octets a receive buffer holds: the largest datagram, unless a receive buffer size is
     * given (never less than the largest message). */
    std::size_t receiveBufferSize() const
    {
        // A configured 1000 with a message limit of 1400 gives 1400, a configured 9000 gives 9000,
        // and a result above 65507 is cut to 65507.
        const UdpTransportProperty &udp = property_.udp;
        return udp.receiveBufferSize > 0
                       ? std::min(std::max(udp.receiveBufferSize, udp.messageSizeMax), kUdpv4MessageSizeMax)
                       : kUdpv4MessageSizeMax;
    }

    // With a public address there is one locator, carrying the public port and the public flag.
    // Without one, every interface gets a locator carrying the host port, since no NAT port is
    // known to lead there. The list is empty when the port maps to no valid UDP port.
    std::vector<Locator> unicastLocators(uint32_t port) const override
    {
        std::vector<Locator> result;
        uint16_t host = 0;
        uint16_t publicPort = 0;
        if (!wanPortsOf(property_, port, &host, &publicPort)) {
            return result;
        }
        if (property_.hasPublicAddress) {
            result.push_back(makeWanLocator(property_.wanId, kWanFlagPublic, property_.publicAddress, publicPort, port));
            return result;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &itf : interfaces_) {
            result.push_back(makeWanLocator(property_.wanId, 0, ipv4OfAddress(itf.address), host, port));
        }
        return result;
    }

    std::unique_ptr<ReceiveResource> openReceive(const Locator &locator, ReceiveListener *listener) override
    {
        uint16_t host = 0;
        uint16_t publicPort = 0;
        if (locator.kind != kind() || listener == nullptr || isMulticastLocator(locator) ||
            !wanPortsOf(property_, locator.port, &host, &publicPort)) {
            return nullptr;
        }
        Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            return nullptr;
        }
        // Falls back to 4 MiB (4 << 20 octets) when no size is configured.
        const int asked = property_.udp.receiveSocketBufferSize > 0 ? property_.udp.receiveSocketBufferSize : 4 << 20;
        (void) setBufferSize(fd.get(), SO_RCVBUF, asked, property_.udp.receiveSocketBufferSize > 0);
        sockaddr_storage ss;
        // Binds the wildcard address, so the socket hears every interface and refreshInterfaces
        // has no need to reopen it.
        const socklen_t len = toSockaddr(AF_INET, Address{}, host, &ss);
        if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&ss), len) != 0) {
            /* A port in use is the normal outcome of the participant-index search. */
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                   VOX_LOG_FAILURE_TEMPLATE, "bind udpv4_wan host port %u: %s\n",
                                   static_cast<unsigned>(host), std::strerror(errno));
            return nullptr;
        }
        timeval timeout{0, kReceiveTimeoutMs * 1000};
        (void) setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        // The resource's own locator keeps the RTPS port and the WAN id but leaves the flags, UDP
        // port and IPv4 octets zero. Its port is what outgoing pings and answers carry as
        // senderPort.
        Locator own = locator;
        own.address = Address{};
        std::memcpy(own.address.data(), property_.wanId.data(), 8);
        auto resource = std::make_unique<WanReceiveResource>(std::move(fd), own, listener, this);
        {
            // The lock must end before start: when start fails, the return destroys the resource,
            // whose destructor calls forget, and that takes the same mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            resources_.push_back(resource.get());
        }
        if (!resource->start(property_.udp.threadNamePrefix.substr(0, 8) + "W" + std::to_string(locator.port),
                             property_.udp.receiveThread)) {
            return nullptr;  // the destructor takes it out of resources_
        }
        return resource;
    }

    bool canSendTo(const Locator &destination) const override
    {
        return destination.kind == kind() && isUdpPort(destination.port) && !isMulticastLocator(destination);
    }

    bool send(const Locator &destination, const ConstBuffer *buffers, std::size_t count, int32_t priority) override
    {
        // The limit of 64 is the size of iov below; gatherBuffers must not be given more buffers
        // than that.
        if (!canSendTo(destination) || count > 64) {
            return counters_.countFailure();
        }
        iovec iov[64];
        const std::size_t total = udpsocket::gatherBuffers(buffers, count, iov);
        int fd = sendFd_.get();
        std::shared_ptr<Fd> held;
        Endpoint to;
        // The size test comes first so that a message too large to send does not make route record
        // a destination to ping.
        if (total > property_.udp.messageSizeMax || !route(destination, &to, &held)) {
            return counters_.countFailure();
        }
        sockaddr_storage ss;
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        msg.msg_name = &ss;
        msg.msg_namelen = sockaddrOf(to, &ss);
        udpsocket::TrafficClassControl control;
        udpsocket::markDatagram(&msg, AF_INET, udpTrafficClass(property_.udp, priority), &control);
        // Set only when route found a learned binding. Holding the shared pointer until the send
        // is over keeps the descriptor open even if the receive resource ends meanwhile, so its
        // number cannot pass to another socket.
        if (held != nullptr) {
            fd = held->get();
        }
        const ssize_t sent = udpsocket::sendRetryingOnSignal(fd, &msg);
        return counters_.countSendResult(sent);
    }

    TransportStatistics statistics() const override { return counters_.snapshot(); }

    bool refreshInterfaces() override
    {
        // Interfaces are listed before the lock is taken, so sends and pings do not wait for it.
        // An empty list keeps the previous interfaces, and the result is true only when the
        // announced addresses changed.
        auto fresh = listInterfaces(AF_INET, property_.udp.interfaceAllowList);
        std::lock_guard<std::mutex> lock(mutex_);
        if (fresh == interfaces_ || fresh.empty()) {
            return false;
        }
        interfaces_ = std::move(fresh);
        return true;
    }

    /* A datagram of a receive port: pings are taken here, RTPS messages go to the listener. */
    void received(WanReceiveResource *resource, ReceiveListener *listener, const uint8_t *data, std::size_t size,
                  const sockaddr_storage &from)
    {
        const Endpoint source = endpointOf(from);
        // Anything that starts like a ping ends here, even when it does not decode, and is left
        // out of the received counters.
        if (isPingDatagram(data, size)) {
            Ping ping;
            if (decodePing(data, size, &ping)) {
                onPing(resource, ping, source);
            }
            return;
        }
        counters_.datagramsReceived.fetch_add(1, std::memory_order_relaxed);
        counters_.bytesReceived.fetch_add(size, std::memory_order_relaxed);
        // The sender's WAN id and RTPS port are not known at this point, so the source locator has
        // a zero id and the UDP source port in both port fields. A send to that locator therefore
        // goes by address and not through a binding.
        listener->onDatagram(data, size, makeWanLocator(WanId{}, 0, source.ipv4, source.port, source.port),
                             resource->locator());
    }

    void countTruncated() { counters_.datagramsTruncated.fetch_add(1, std::memory_order_relaxed); }

    void forget(WanReceiveResource *resource)
    {
        // Taking the mutex also waits for a ping round that may be using the resource's
        // descriptor. Bindings learned by the resource go too, as they point to it.
        std::lock_guard<std::mutex> lock(mutex_);
        resources_.erase(std::remove(resources_.begin(), resources_.end(), resource), resources_.end());
        for (auto it = bindings_.begin(); it != bindings_.end();) {
            it = it->second.resource == resource ? bindings_.erase(it) : std::next(it);
        }
    }

    // Does not wake the ping thread, so sending stops or resumes at its next round, while onPing
    // follows the new value at once.
    void setPingGeneration(bool enabled) { pinging_.store(enabled, std::memory_order_release); }

    std::vector<WanDestinationState> destinations() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<WanDestinationState> out;
        for (const auto &[locator, d] : destinations_) {
            out.push_back(d.state);
        }
        return out;
    }

    std::vector<WanBindingState> bindings() const
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<WanBindingState> out;
        for (const auto &[key, b] : bindings_) {
            WanBindingState state;
            state.remote = key.id;
            state.rtpsPort = key.rtpsPort;
            state.observedIpv4 = b.observed.ipv4;
            state.observedPort = b.observed.port;
            state.receivePort = b.resource != nullptr ? b.resource->locator().port : 0;
            state.age = std::chrono::duration_cast<std::chrono::milliseconds>(now - b.refreshed);
            out.push_back(state);
        }
        return out;
    }

    // A new destination counts as reachable before it has ever answered, so both flags are tested.
    // Failing that, a binding still held for the id and RTPS port is enough, because pingLoop
    // removes those that expire.
    bool answering(const Locator &locator) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = destinations_.find(locator);
        if (it != destinations_.end() && it->second.state.answered && it->second.state.reachable) {
            return true;
        }
        const WanId id = idOf(locator);
        return !isZero(id) && bindings_.count(BindingKey{id, locator.port}) != 0;
    }

    bool reachable(const Locator &locator) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = destinations_.find(locator);
        return it == destinations_.end() || it->second.state.reachable;
    }

private:
    struct BindingKey {
        WanId id{};
        uint32_t rtpsPort = 0;
        auto operator<=>(const BindingKey &) const = default;
    };
    // resource names the port that heard the ping and does not own it; socket shares ownership of
    // the descriptor, so a send can outlive the resource.
    struct Binding {
        Endpoint observed;
        WanReceiveResource *resource = nullptr;
        std::shared_ptr<Fd> socket;
        Clock::time_point refreshed;
    };
    // endpoint is fixed when the destination is first recorded and is where its pings go, even if
    // a binding for the same owner is learned later. lastHeard starts at that moment, which gives
    // a new destination a full expiration time to answer.
    struct Destination {
        WanDestinationState state;
        Endpoint endpoint;
        Clock::time_point lastHeard;
    };

    /* Where a datagram to the locator goes and from which socket: a learned binding of its owner
     * first (from the port that learned it, so that the owner's NAT lets it in), else the address
     * and port the locator names, else the address with this transport's public port of the RTPS
     * port. Records the destination for binding pings. */
    bool route(const Locator &destination, Endpoint *to, std::shared_ptr<Fd> *socket)
    {
        const WanId id = idOf(destination);
        std::lock_guard<std::mutex> lock(mutex_);
        // A zero id means the owner is unknown, so there is no key to look up and the address in
        // the locator decides.
        if (!isZero(id)) {
            const auto it = bindings_.find(BindingKey{id, destination.port});
            if (it != bindings_.end()) {
                *to = it->second.observed;
                *socket = it->second.socket;
                return true;
            }
        }
        to->ipv4 = ipv4In(destination);
        to->port = portIn(destination);
        // A locator without a UDP port is assumed to use the same mapping as this transport: with
        // no mappings and an offset of 125, RTPS port 7400 goes to 7525.
        if (to->port == 0) {
            uint16_t host = 0;
            if (!wanPortsOf(property_, destination.port, &host, &to->port)) {
                return false;
            }
        }
        if (to->ipv4 == 0) {
            return false;
        }
        // Reached only when no binding was found, so peers sent to through a binding from the
        // start are not recorded. Beyond 256 entries a destination still gets its datagrams but is
        // not pinged; entries are not removed later.
        if (property_.bindingPingPeriod.count() > 0 && destinations_.size() < kDestinationsMax &&
            destinations_.find(destination) == destinations_.end()) {
            Destination d;
            d.state.destination = destination;
            d.endpoint = *to;
            d.lastHeard = Clock::now();
            destinations_.emplace(destination, d);
            wake_.notify_all();  // the first ping goes out now
        }
        return true;
    }

    void onPing(WanReceiveResource *resource, const Ping &ping, const Endpoint &source)
    {
        // A zero sender id cannot serve as a binding key, so such pings are neither learned from
        // nor answered. A transport needs a nonzero wanId for its peers to reach it through a
        // binding.
        if (!pinging_.load(std::memory_order_acquire) || isZero(ping.sender)) {
            return;
        }
        const auto now = Clock::now();
        if (ping.type == kPingType) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const BindingKey key{ping.sender, ping.senderPort};
                // When the table is full, known keys are still refreshed and new ones are skipped,
                // but the answer goes out either way. The latest ping wins: if a NAT moves a peer
                // from port 40000 to 41000, its next ping replaces the old endpoint.
                if (bindings_.size() < kBindingsMax || bindings_.count(key) != 0) {
                    bindings_[key] = Binding{source, resource, resource->socket(), now};
                }
            }
            // Sender and target swap places and the sequence is echoed. It leaves from the socket
            // that heard the ping, because a NAT on the peer's side may let in only traffic from
            // the address the peer sent to. No lock is needed for the resource: this runs on its
            // own thread, which its destructor joins.
            Ping answer;
            answer.type = kAnswerType;
            answer.sender = property_.wanId;
            answer.senderPort = resource->locator().port;
            answer.target = ping.sender;
            answer.targetPort = ping.senderPort;
            answer.sequence = ping.sequence;
            sendPing(resource->fd(), answer, source);
            return;
        }
        /* An answer: the destinations of its sender's port, or of the address it came from. */
        std::vector<std::pair<Locator, bool>> changes;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto &[locator, d] : destinations_) {
                const WanId id = idOf(locator);
                // A locator with an id matches on id and RTPS port, so the answer counts even if a
                // NAT changed its source address. A locator given by address only has no id to
                // compare and needs the exact source address and port. One answer can match
                // several destinations.
                const bool match = isZero(id) ? d.endpoint == source
                                              : id == ping.sender && locator.port == ping.senderPort;
                if (!match) {
                    continue;
                }
                d.state.answered = true;
                d.state.answersReceived += 1;
                d.lastHeard = now;
                // Only the step from unreachable to reachable is reported, so a first answer from
                // a destination that never expired makes no call to the listener.
                if (!d.state.reachable) {
                    d.state.reachable = true;
                    changes.emplace_back(locator, true);
                }
            }
        }
        report(changes);
    }

    // The result is ignored because a lost ping is made up for by the next round. These datagrams
    // do not enter the traffic counters.
    void sendPing(int fd, const Ping &ping, const Endpoint &to)
    {
        const auto bytes = encodePing(ping);
        sockaddr_storage ss;
        const socklen_t len = sockaddrOf(to, &ss);
        (void) ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&ss), len);
    }

    // Must be called without mutex_ held: the listener may call back into queries such as
    // wanDestinations, which lock it. That is why both callers first collect the changes in a
    // list.
    void report(const std::vector<std::pair<Locator, bool>> &changes)
    {
        for (const auto &[locator, reachable] : changes) {
            if (reachable) {
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                       VOX_LOG_SETTING_TEMPLATE, "udpv4_wan destination %s answers again\n",
                                       locatorToString(locator).c_str());
            } else {
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                       VOX_LOG_FAILURE_TEMPLATE,
                                       "udpv4_wan destination %s: binding ping mapping expired\n",
                                       locatorToString(locator).c_str());
            }
            if (property_.listener != nullptr) {
                property_.listener->onReachabilityChanged(locator, reachable);
            }
        }
    }

    /* The ping thread: every period, from every receive port to every destination; then the
     * destinations not heard from and the bindings not refreshed within the expiration. */
    void pingLoop()
    {
        uint32_t sequence = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            std::vector<std::pair<Locator, bool>> changes;
            const auto now = Clock::now();
            const auto expiration = property_.bindingMappingExpiration;
            // The sockets are used with the mutex held, which keeps every pointer in resources_
            // valid, since a resource cannot finish forget meanwhile.
            if (pinging_.load(std::memory_order_acquire)) {
                ++sequence;
                for (auto &[locator, d] : destinations_) {
                    for (WanReceiveResource *r : resources_) {
                        Ping ping;
                        ping.type = kPingType;
                        ping.sender = property_.wanId;
                        ping.senderPort = r->locator().port;
                        ping.target = idOf(locator);
                        ping.targetPort = locator.port;
                        ping.sequence = sequence;
                        sendPing(r->fd(), ping, d.endpoint);
                        // Counts one per receive port, not per round: with two receive ports a
                        // destination gains 2 each round, and with none it gains nothing.
                        d.state.pingsSent += 1;
                    }
                }
            }
            // Runs even while pings are switched off; onPing then ignores answers and pings, so
            // destinations and bindings age out.
            if (expiration.count() > 0) {
                for (auto &[locator, d] : destinations_) {
                    // With an expiration of 3000 ms and a last answer at 10000 ms, the first round
                    // after 13000 ms marks it unreachable. The reachable test keeps one silence
                    // from being reported again every round.
                    if (d.state.reachable && now - d.lastHeard > expiration) {
                        d.state.reachable = false;
                        changes.emplace_back(locator, false);
                    }
                }
                for (auto it = bindings_.begin(); it != bindings_.end();) {
                    it = now - it->second.refreshed > expiration ? bindings_.erase(it) : std::next(it);
                }
            }
            // The mutex was released for the report, so stopping_ may have been set and its notify
            // missed. Going back to the loop condition checks it before any wait; the next round
            // then starts without a pause.
            if (!changes.empty()) {
                lock.unlock();
                report(changes);
                lock.lock();
                continue;
            }
            // Also returns early when route records a new destination, and that round pings all
            // destinations, not just the new one.
            wake_.wait_for(lock, property_.bindingPingPeriod);
        }
    }

    // Not changed after the constructor, which is why it is read without the mutex.
    UdpWanTransportProperty property_;
    // Guards stopping_, interfaces_, resources_, bindings_ and destinations_. It is mutable so
    // that const queries can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Interface> interfaces_;
    // Not owned; an entry lasts from openReceive until the resource's destructor calls forget.
    std::vector<WanReceiveResource *> resources_;
    std::map<BindingKey, Binding> bindings_;
    std::map<Locator, Destination> destinations_;
    std::atomic<bool> pinging_{true};
    Fd sendFd_;
    TransportCounters counters_;
    osapi::SpawnedThread pingThread_;
};

WanReceiveResource::~WanReceiveResource()
{
    // The order matters. The flag and the shutdown end the loop, and the receive timeout bounds
    // the wait if the shutdown does not wake the thread. forget comes after the join because the
    // thread could otherwise learn a binding that points to this resource once it is gone.
    stop_.store(true, std::memory_order_release);
    (void) ::shutdown(fd_->get(), SHUT_RDWR);
    thread_.join();
    owner_->forget(this);
}

void WanReceiveResource::run()
{
    // The extra octet tells a datagram that just fits from one that is too long: with a limit of
    // 65507 the buffer has 65508.
    const std::size_t size = owner_->receiveBufferSize() + 1;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    while (!stop_.load(std::memory_order_acquire)) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof(from);
        // MSG_TRUNC makes the call return the datagram's real length even when the buffer is
        // shorter, and the length test below relies on that.
        const ssize_t n = ::recvfrom(fd_->get(), buffer.get(), size, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from),
                                     &fromLength);
        // Covers the receive timeout and other errors, empty datagrams and a stop requested during
        // the wait; the loop condition then decides whether to go on.
        if (n <= 0 || stop_.load(std::memory_order_acquire) || from.ss_family != AF_INET) {
            continue;
        }
        if (static_cast<std::size_t>(n) >= size) {
            owner_->countTruncated();
            continue;
        }
        owner_->received(this, listener_, buffer.get(), static_cast<std::size_t>(n), from);
    }
}

}  // namespace

// Writes all 16 address octets, so equal arguments give equal locators, which matters because
// locators are the keys of destinations_.
Locator makeWanLocator(const WanId &id, uint16_t flags, uint32_t ipv4HostOrder, uint16_t udpPort, uint32_t rtpsPort)
{
    Locator l;
    l.kind = kLocatorKindUdpv4Wan;
    l.port = rtpsPort;
    std::memcpy(l.address.data(), id.data(), 8);
    l.address[8] = static_cast<uint8_t>(flags >> 8);
    l.address[9] = static_cast<uint8_t>(flags);
    l.address[10] = static_cast<uint8_t>(udpPort >> 8);
    l.address[11] = static_cast<uint8_t>(udpPort);
    const uint32_t n = htonl(ipv4HostOrder);
    std::memcpy(l.address.data() + 12, &n, 4);
    return l;
}

bool isMulticastLocator(const Locator &locator)
{
    if (locator.kind == kLocatorKindUdpv4Wan) {
        // Tests the first IPv4 octet for 224 to 239: 239 is 0xef, and its upper half 0xe0 matches,
        // while 192 gives 0xc0 and does not.
        return (locator.address[12] & 0xf0) == 0xe0;
    }
    return isMulticastAddress(locator.address);
}

bool wanPortsOf(const UdpWanTransportProperty &property, uint32_t rtpsPort, uint16_t *host, uint16_t *publicPort)
{
    // 64-bit arithmetic keeps a large RTPS port or a negative offset from wrapping round into a
    // port that looks valid.
    int64_t h = static_cast<int64_t>(rtpsPort) + property.portOffset;
    int64_t p = h;
    const auto explicitMapping =
            std::find_if(property.mappings.begin(), property.mappings.end(),
                         [&](const WanPortMapping &m) { return m.rtps == static_cast<int64_t>(rtpsPort); });
    if (explicitMapping != property.mappings.end()) {
        // A zero in an explicit mapping means "not given". The host port then falls back to the
        // RTPS port plus the offset, and the public port to the host port just chosen, so these
        // two lines must stay in this order.
        h = explicitMapping->host != 0 ? explicitMapping->host : h;
        p = explicitMapping->publicPort != 0 ? explicitMapping->publicPort : h;
    } else if (property.hasDefaultMapping) {
        const WanPortMapping &d = property.defaultMapping;
        // A default mapping of 7400 to host 8400 and public 9400 shifts by 1000 and 2000, so RTPS
        // port 7410 gives 8410 and 9410. portOffset plays no part here.
        h = static_cast<int64_t>(rtpsPort) + (static_cast<int64_t>(d.host) - d.rtps);
        p = static_cast<int64_t>(rtpsPort) + (static_cast<int64_t>(d.publicPort) - d.rtps);
    }
    // The outputs are written only once both ports are valid, so on false the caller's variables
    // keep their values.
    if (!isUdpPort(h) || !isUdpPort(p)) {
        return false;
    }
    *host = static_cast<uint16_t>(h);
    *publicPort = static_cast<uint16_t>(p);
    return true;
}

std::unique_ptr<Transport> createUdpv4WanTransport(const UdpWanTransportProperty &property)
{
    auto interfaces = listInterfaces(AF_INET, property.udp.interfaceAllowList);
    if (interfaces.empty()) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                 "udpv4_wan transport: no usable interface\n");
        return nullptr;
    }
    // A limit of 0 passes this test and is replaced by the maximum in the constructor.
    if (property.udp.messageSizeMax > kUdpv4MessageSizeMax) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "message_size_max %zu above %zu\n", property.udp.messageSizeMax, kUdpv4MessageSizeMax);
        return nullptr;
    }
    auto transport = std::make_unique<UdpWanTransport>(property, std::move(interfaces));
    if (!transport->init()) {
        return nullptr;
    }
    return transport;
}

bool setWanBindingPingGeneration(Transport *transport, bool enabled)
{
    // The cast gives null for a null pointer as well as for another kind of transport, so both end
    // in the same false result; the functions below rely on this too.
    auto *wan = dynamic_cast<UdpWanTransport *>(transport);
    if (wan == nullptr) {
        return false;
    }
    wan->setPingGeneration(enabled);
    return true;
}

std::vector<WanDestinationState> wanDestinations(Transport *transport)
{
    auto *wan = dynamic_cast<UdpWanTransport *>(transport);
    return wan != nullptr ? wan->destinations() : std::vector<WanDestinationState>{};
}

std::vector<WanBindingState> wanBindings(Transport *transport)
{
    auto *wan = dynamic_cast<UdpWanTransport *>(transport);
    return wan != nullptr ? wan->bindings() : std::vector<WanBindingState>{};
}

bool isWanLocatorReachable(Transport *transport, const Locator &locator)
{
    auto *wan = dynamic_cast<UdpWanTransport *>(transport);
    // Without a WAN transport nothing is known against the locator, so the result is true, whereas
    // isWanLocatorAnswering needs positive evidence and returns false.
    return wan == nullptr || wan->reachable(locator);
}

bool isWanLocatorAnswering(Transport *transport, const Locator &locator)
{
    auto *wan = dynamic_cast<UdpWanTransport *>(transport);
    return wan != nullptr && wan->answering(locator);
}

}  // namespace vox::netio
