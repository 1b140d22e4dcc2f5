#include "netio/netio_udp.h"
#include "netio/netio_poll.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <typeinfo>

#include "log/log_rtps.h"
#include "netio/netio_counters.h"
#include "netio/netio_udp_socket.h"
#include "osapi/osapi_shortage.hpp"

namespace vox::netio {
namespace {

using namespace udpsocket;

constexpr std::size_t kUdpv4MessageSizeMax = 65507;
constexpr std::size_t kUdpv6MessageSizeMax = 65487;
/* Unicast destinations that get a connected send socket of their own; others share the
 * unconnected one. */
constexpr std::size_t kConnectedDestinationsMax = 32;

/* The receive socket buffer asked for when none is configured. A burst of writes from a fast
 * writer arrives faster than one receive thread takes it off the socket for short whiles (a
 * scheduling delay, a listener that takes its time); what does not fit in the socket buffer is
 * lost and has to be repaired. The system's default (about 200 KiB on Linux) holds a few
 * milliseconds of such a burst; this holds tens of milliseconds. It is asked for without force,
 * so the system's limit (net.core.rmem_max) caps it. */
constexpr int kDefaultReceiveSocketBufferSize = 4 << 20;
/* Datagrams taken off a receive socket by one system call at most. Each has a buffer of the
 * largest datagram, allocated but not touched until a datagram lands in it, so the memory in use
 * follows the datagrams' sizes. */
constexpr unsigned kReceiveBatch = 16;
/* Blocking receives that ask for a single datagram after a wide one found only one. */
constexpr unsigned kNarrowReceives = 7;

/* Connected send sockets that the transports of this process share at most, each family: past
 * it, destinations share the unconnected socket of their transport. */
constexpr std::size_t kConnectedSocketsPerProcessMax = 64;

/* A send socket connected to one unicast destination, shared by every transport of this process
 * that sends there with the same send buffer size: participants of one process that reach the
 * same peers hold one socket per peer port, not one each. */
struct ConnectedSocket {
    Fd fd;
    Locator destination;
    int family = AF_INET;
    std::shared_mutex reconnect;  // shared by sends, unique while the socket is connected again
};

struct ConnectedSocketTable {
    std::mutex mutex;
    std::map<std::pair<Locator, int>, std::weak_ptr<ConnectedSocket>> byDestination;  // (destination, sndbuf)
};
ConnectedSocketTable &connectedSocketTable()
{
    static auto *table = new ConnectedSocketTable();  // never destroyed: transports may close at exit
    return *table;
}

/* The process's socket connected to `destination`, made on first need; nullptr when the
 * process holds kConnectedSocketsPerProcessMax of the family or it could not be set up. */
std::shared_ptr<ConnectedSocket> shareConnectedSocket(int family, const Locator &destination, int sendBufferSize)
{
    ConnectedSocketTable &table = connectedSocketTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto key = std::make_pair(destination, sendBufferSize);
    auto it = table.byDestination.find(key);
    if (it != table.byDestination.end()) {
        if (auto known = it->second.lock()) {
            return known;
        }
        table.byDestination.erase(it);
    }
    std::size_t held = 0;
    for (auto i = table.byDestination.begin(); i != table.byDestination.end();) {
        auto socket = i->second.lock();
        if (socket == nullptr) {
            i = table.byDestination.erase(i);
            continue;
        }
        held += socket->family == family;
        ++i;
    }
    if (held >= kConnectedSocketsPerProcessMax) {
        return nullptr;
    }
    auto socket = std::make_shared<ConnectedSocket>();
    socket->fd = Fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    socket->destination = destination;
    socket->family = family;
    sockaddr_storage ss;
    const socklen_t length = toSockaddr(family, destination.address, destination.port, &ss);
    if (socket->fd.get() < 0 || ::connect(socket->fd.get(), reinterpret_cast<const sockaddr *>(&ss), length) != 0) {
        return nullptr;
    }
    (void) setBufferSize(socket->fd.get(), SO_SNDBUF, sendBufferSize, true);
    table.byDestination[key] = socket;
    return socket;
}

class UdpTransport;

class UdpReceiveResource final : public ReceiveResource {
public:
    UdpReceiveResource(Fd fd, Locator locator, ReceiveListener *listener, std::size_t bufferSize,
                       UdpTransport *owner, std::chrono::microseconds pollTime)
        : fd_(std::move(fd)), locator_(locator), listener_(listener), bufferSize_(bufferSize), owner_(owner),
          pollTime_(pollTime)
    {
    }
    ~UdpReceiveResource() override { stop(); }

    const Locator &locator() const override { return locator_; }

    void widenReceiveBuffer(int bytes) override
    {
        if (setBufferSize(fd_.get(), SO_RCVBUF, 0, false) < bytes) {
            (void) setBufferSize(fd_.get(), SO_RCVBUF, bytes, false);
        }
    }

    bool start(const std::string &threadName, const osapi::ThreadSettings &settings)
    {
        return thread_.start(settings, threadName, [this, threadName] {
            pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
            run();
        });
    }

private:
    void stop()
    {
        stop_.store(true, std::memory_order_release);
        /* Wakes the blocked receive at once: on Linux this works on an unconnected datagram
         * socket too (the call itself reports ENOTCONN), and every later receive returns at
         * once, so the thread sees its stop flag. */
        (void) ::shutdown(fd_.get(), SHUT_RDWR);
        thread_.join();
    }
    void run();

    Fd fd_;
    Locator locator_;
    ReceiveListener *listener_;
    std::size_t bufferSize_;
    UdpTransport *owner_;
    std::chrono::microseconds pollTime_;
    std::atomic<bool> stop_{false};
    osapi::SpawnedThread thread_;
};

class UdpTransport final : public Transport {
public:
    UdpTransport(int family, const UdpTransportProperty &property, std::vector<Interface> interfaces)
        : family_(family), property_(property), interfaces_(std::move(interfaces)),
          dropState_(property.dropSeed != 0 ? property.dropSeed : 1), dropPermille_(property.dropPermille)
    {
        if (property.dropPermille != 0) {
            g_udpDropping.fetch_add(1, std::memory_order_relaxed);
        }
        if (property_.messageSizeMax == 0) {
            property_.messageSizeMax = family == AF_INET ? kUdpv4MessageSizeMax : kUdpv6MessageSizeMax;
        }
        if (!property_.multicastInterface.empty()) {
            chooseMulticastInterface(
                [&](const Interface &itf) { return matchesAllowList(itf, {property_.multicastInterface}); });
        } else if (family == AF_INET6) {
            /* Linux routes no IPv6 multicast over the loopback device: it sends only where
             * nothing else can (and fails there). */
            if (!chooseMulticastInterface([](const Interface &itf) { return itf.multicast && !itf.loopback; })) {
                chooseMulticastInterface([](const Interface &itf) { return itf.loopback; });
            }
        } else {
            chooseMulticastInterface([](const Interface &itf) { return itf.multicast || itf.loopback; });
        }
    }

    template <typename Predicate>
    bool chooseMulticastInterface(Predicate usable)
    {
        for (const auto &itf : interfaces_) {
            if (usable(itf)) {
                multicastInterface_ = itf;
                hasMulticastInterface_ = true;
                return true;
            }
        }
        return false;
    }

    bool init()
    {
        sendFd_ = Fd(::socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (sendFd_.get() < 0) {
            (void) osapi::noteShortage(errno, std::string(typeName()) + " send socket");
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                     VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s send socket: %s\n", typeName(),
                                     std::strerror(errno));
            return false;
        }
        (void) setBufferSize(sendFd_.get(), SO_SNDBUF, property_.sendSocketBufferSize, true);
        int ttl = property_.multicastTtl;
        unsigned char loop = property_.multicastLoopback ? 1 : 0;
        if (family_ == AF_INET) {
            unsigned char ttl8 = static_cast<unsigned char>(ttl);
            (void) setsockopt(sendFd_.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl8, sizeof(ttl8));
            (void) setsockopt(sendFd_.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop));
            if (hasMulticastInterface_) {
                in_addr addr{};
                std::memcpy(&addr, multicastInterface_.address.data() + 12, 4);
                (void) setsockopt(sendFd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof(addr));
            }
        } else {
            int loop6 = loop;
            (void) setsockopt(sendFd_.get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof(ttl));
            (void) setsockopt(sendFd_.get(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop6, sizeof(loop6));
            if (hasMulticastInterface_) {
                unsigned index = multicastInterface_.index;
                (void) setsockopt(sendFd_.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof(index));
            }
        }
        return true;
    }

    int32_t kind() const override { return family_ == AF_INET ? kLocatorKindUdpv4 : kLocatorKindUdpv6; }
    const char *typeName() const override { return family_ == AF_INET ? "udpv4" : "udpv6"; }
    std::size_t messageSizeMax() const override { return property_.messageSizeMax; }
    /* The octets a receive buffer holds (one more is kept to tell a datagram that did not fit). */
    std::size_t receiveBufferSize() const
    {
        const std::size_t familyMax = family_ == AF_INET ? kUdpv4MessageSizeMax : kUdpv6MessageSizeMax;
        return std::max(property_.messageSizeMax, std::min(property_.receiveBufferSize, familyMax));
    }

    std::vector<Locator> unicastLocators(uint32_t port) const override
    {
        std::vector<Locator> result;
        std::lock_guard<std::mutex> lock(interfacesMutex_);
        if (hasFakeAddress_) {
            Locator locator;
            locator.kind = kind();
            locator.port = port;
            locator.address = fakeAddress_;
            result.push_back(locator);
            return result;
        }
        for (const auto &itf : interfaces_) {
            if (std::find(downInterfaces_.begin(), downInterfaces_.end(), itf.name) != downInterfaces_.end()) {
                continue;
            }
            Locator locator;
            locator.kind = kind();
            locator.port = port;
            locator.address = itf.address;
            result.push_back(locator);
        }
        return result;
    }

    void setFakeAddress(const Address *address)
    {
        std::lock_guard<std::mutex> lock(interfacesMutex_);
        hasFakeAddress_ = address != nullptr;
        fakeAddress_ = address != nullptr ? *address : Address{};
    }

    bool setInterfaceStatus(const std::string &name, bool up)
    {
        std::lock_guard<std::mutex> lock(interfacesMutex_);
        const bool known = std::any_of(interfaces_.begin(), interfaces_.end(),
                                       [&](const Interface &itf) { return itf.name == name; });
        if (!known) {
            return false;
        }
        const auto it = std::find(downInterfaces_.begin(), downInterfaces_.end(), name);
        if (up && it != downInterfaces_.end()) {
            downInterfaces_.erase(it);
        } else if (!up && it == downInterfaces_.end()) {
            downInterfaces_.push_back(name);
        }
        return true;
    }

    std::unique_ptr<ReceiveResource> openReceive(const Locator &wanted, ReceiveListener *listener) override
    {
        const bool multicast = isMulticastAddress(wanted.address);
        /* Port 0 on a unicast locator: a port the system hands out (the resource's locator
         * says which). */
        const bool anyPort = wanted.port == 0 && !multicast;
        if (wanted.kind != kind() || !(isUdpPort(wanted.port) || anyPort) || listener == nullptr) {
            return nullptr;
        }
        Locator locator = wanted;
        Fd fd(::socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            logSocketFailure("socket", locator);
            return nullptr;
        }
        int one = 1;
        if (multicast) {
            (void) setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            (void) setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
        }
        if (family_ == AF_INET6) {
            (void) setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        }
        const bool configured = property_.receiveSocketBufferSize > 0;
        const int asked = configured ? property_.receiveSocketBufferSize : kDefaultReceiveSocketBufferSize;
        const int granted = setBufferSize(fd.get(), SO_RCVBUF, asked, configured);
        noteReceiveBuffer(granted);
        if (configured && granted >= 0 && granted < asked) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                   "receive socket buffer of %s: asked for %d bytes, the system granted %d "
                                   "(see net.core.rmem_max)\n",
                                   locatorToString(locator).c_str(), asked, granted);
        } else {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_SETTING_TEMPLATE,
                                   "receive socket buffer of %s: asked for %d bytes, the system granted %d\n",
                                   locatorToString(locator).c_str(), asked, granted);
        }
        sockaddr_storage ss;
        Address any{};
        /* An IPv6 group of link scope (ff02::...) cannot be bound without naming one interface:
         * the port is bound on every address, and the group joined on each interface. */
        const bool bindGroup = multicast && family_ == AF_INET;
        socklen_t len = toSockaddr(family_, bindGroup ? locator.address : any, locator.port, &ss);
        if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&ss), len) != 0) {
            /* A port in use is the normal outcome of the participant-index search: not an error. */
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                   VOX_LOG_FAILURE_TEMPLATE, "bind %s: %s\n", locatorToString(locator).c_str(),
                                   std::strerror(errno));
            return nullptr;
        }
        if (anyPort) {
            sockaddr_storage bound{};
            socklen_t boundLength = sizeof(bound);
            if (::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
                logSocketFailure("read the port of", locator);
                return nullptr;
            }
            locator.port = ntohs(family_ == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                     : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
        }
        if (multicast && !joinGroup(fd.get(), locator)) {
            return nullptr;
        }
        /* No receive timeout: a blocking receive with one arms a kernel timer each time it
         * sleeps, and the thread would wake five times a second for nothing. Stopping wakes it
         * by shutting the socket down (stop()). */
        auto resource = std::make_unique<UdpReceiveResource>(std::move(fd), locator, listener,
                                                             receiveBufferSize() + 1, this,
                                                             property_.receivePollTime);
        if (!resource->start(property_.threadNamePrefix.substr(0, 8) + std::to_string(locator.port),
                             property_.receiveThread)) {
            logSocketFailure("start the receive thread of", locator);
            return nullptr;
        }
        return resource;
    }

    bool canSendTo(const Locator &destination) const override
    {
        return destination.kind == kind() && isUdpPort(destination.port);
    }

    bool send(const Locator &destination, const ConstBuffer *buffers, std::size_t count, int32_t priority) override
    {
        if (!canSendTo(destination) || count > 64) {
            return counters_.countFailure();
        }
        if (shouldDrop()) {
            counters_.datagramsDropped.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        iovec iov[64];
        const std::size_t total = gatherBuffers(buffers, count, iov);
        if (total > property_.messageSizeMax) {
            return counters_.countFailure();
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        TrafficClassControl control;
        markDatagram(&msg, family_, udpTrafficClass(property_, priority), &control);
        ssize_t sent;
        int attempts = 0;
        ConnectedSocket *connected = connectedSocket(destination);
        if (connected != nullptr) {
            /* A connected socket reports an ICMP error caused by an earlier datagram (the peer's
             * port closed, say) on a later send, which then did not go out: it is tried again,
             * once such errors are cleared. Other destinations have their own sockets, so such
             * errors never reach their sends. */
            bool retried = false;
            /* Not while reconnectDestinations connects the socket again. */
            const std::shared_lock<std::shared_mutex> sending(connected->reconnect);
            do {
                sent = ::sendmsg(connected->fd.get(), &msg, MSG_NOSIGNAL);
                if (sent < 0 && !retried && isAsynchronousError(errno)) {
                    retried = true;
                    errno = EINTR;
                }
            } while (sent < 0 && errno == EINTR && ++attempts < 8);
        } else {
            sockaddr_storage ss;
            msg.msg_name = &ss;
            msg.msg_namelen = toSockaddr(family_, destination.address, destination.port, &ss);
            sent = sendRetryingOnSignal(sendFd_.get(), &msg);
        }
        return counters_.countSendResult(sent);
    }

    TransportStatistics statistics() const override { return counters_.snapshot(); }

    bool refreshInterfaces() override
    {
        auto fresh = listInterfaces(family_, property_.interfaceAllowList);
        bool lost = false;
        {
            std::lock_guard<std::mutex> lock(interfacesMutex_);
            if (fresh == interfaces_) {
                return false;
            }
            for (const auto &old : interfaces_) {
                lost = lost || std::find_if(fresh.begin(), fresh.end(), [&](const Interface &itf) {
                                   return itf.address == old.address;
                               }) == fresh.end();
            }
            /* An empty list (every address gone for a moment) keeps the old one: the
             * transport goes on receiving on every address it is bound to, and announces
             * what it had until an address comes back. */
            if (!fresh.empty()) {
                interfaces_ = std::move(fresh);
            }
            rechooseMulticastInterface();
        }
        if (lost) {
            reconnectDestinations();
        }
        return true;
    }

    ~UdpTransport() override
    {
        if (dropPermille_.load(std::memory_order_relaxed) != 0) {
            g_udpDropping.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    void setDropPermille(unsigned permille)
    {
        /* The exchange tells which call switched the hook on or off. */
        const unsigned before = dropPermille_.exchange(permille, std::memory_order_relaxed);
        if (before == 0 && permille != 0) {
            g_udpDropping.fetch_add(1, std::memory_order_relaxed);
        } else if (before != 0 && permille == 0) {
            g_udpDropping.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    unsigned dropPermille() const { return dropPermille_.load(std::memory_order_relaxed); }
    std::size_t receiveBuffer() const { return receiveBuffer_.load(std::memory_order_relaxed); }
    void noteReceiveBuffer(int granted)
    {
        if (granted <= 0) {
            return;
        }
        std::size_t known = receiveBuffer_.load(std::memory_order_relaxed);
        const auto size = static_cast<std::size_t>(granted);
        while ((known == 0 || size < known) &&
               !receiveBuffer_.compare_exchange_weak(known, size, std::memory_order_relaxed)) {
        }
    }

    void countReceived(std::size_t bytes, bool truncated)
    {
        if (truncated) {
            counters_.datagramsTruncated.fetch_add(1, std::memory_order_relaxed);
        } else {
            counters_.datagramsReceived.fetch_add(1, std::memory_order_relaxed);
            counters_.bytesReceived.fetch_add(bytes, std::memory_order_relaxed);
        }
    }

private:
    /* Under interfacesMutex_ after the list changed: the interface multicast leaves by is chosen
     * again when its address is gone. */
    void rechooseMulticastInterface()
    {
        if (!hasMulticastInterface_ || !property_.multicastInterface.empty()) {
            return;
        }
        for (const auto &itf : interfaces_) {
            if (itf.address == multicastInterface_.address) {
                return;
            }
        }
        const Interface previous = multicastInterface_;
        hasMulticastInterface_ = false;
        if (family_ == AF_INET6) {
            if (!chooseMulticastInterface([](const Interface &itf) { return itf.multicast && !itf.loopback; })) {
                chooseMulticastInterface([](const Interface &itf) { return itf.loopback; });
            }
        } else {
            chooseMulticastInterface([](const Interface &itf) { return itf.multicast || itf.loopback; });
        }
        if (!hasMulticastInterface_) {
            multicastInterface_ = previous;
            hasMulticastInterface_ = true;
            return;
        }
        if (family_ == AF_INET) {
            in_addr addr{};
            std::memcpy(&addr, multicastInterface_.address.data() + 12, 4);
            (void) setsockopt(sendFd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof(addr));
        } else {
            unsigned index = multicastInterface_.index;
            (void) setsockopt(sendFd_.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof(index));
        }
    }

    /* A connected send socket keeps the source address the system chose when it was connected,
     * also after that address left the host: each is disconnected and connected again, so that
     * the system picks a source address that exists now. Sends on connected sockets wait
     * meanwhile (a socket between its two connects has no destination). */
    void reconnectDestinations()
    {
        std::lock_guard<std::mutex> lock(connectMutex_);
        const std::size_t published = connectedCount_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < published; ++i) {
            ConnectedSocket &socket = *connected_[i];
            const std::unique_lock<std::shared_mutex> noSends(socket.reconnect);
            sockaddr unspecified{};
            unspecified.sa_family = AF_UNSPEC;
            (void) ::connect(socket.fd.get(), &unspecified, sizeof(unspecified));
            sockaddr_storage ss;
            const socklen_t length = toSockaddr(family_, socket.destination.address, socket.destination.port, &ss);
            (void) ::connect(socket.fd.get(), reinterpret_cast<const sockaddr *>(&ss), length);
        }
    }

    static bool isAsynchronousError(int error)
    {
        return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN;
    }

    /* The send socket connected to a unicast destination, taken from the process's table on its
     * first use; nullptr for multicast destinations, when kConnectedDestinationsMax are held, or
     * when none could be had (the transport's unconnected socket sends then). A connected socket
     * spares the kernel the route lookup and address copy of every send. The transport's table
     * only grows: readers scan the published entries without a lock. */
    ConnectedSocket *connectedSocket(const Locator &destination)
    {
        if (isMulticastAddress(destination.address)) {
            return nullptr;
        }
        std::size_t published = connectedCount_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < published; ++i) {
            if (connected_[i]->destination == destination) {
                return connected_[i].get();
            }
        }
        if (published >= kConnectedDestinationsMax) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(connectMutex_);
        published = connectedCount_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < published; ++i) {
            if (connected_[i]->destination == destination) {
                return connected_[i].get();
            }
        }
        if (published >= kConnectedDestinationsMax || connectFailures_ >= kConnectedDestinationsMax) {
            return nullptr;
        }
        std::shared_ptr<ConnectedSocket> socket =
                shareConnectedSocket(family_, destination, property_.sendSocketBufferSize);
        if (socket == nullptr) {
            connectFailures_ += 1;
            return nullptr;
        }
        connected_[published] = std::move(socket);
        connectedCount_.store(published + 1, std::memory_order_release);
        return connected_[published].get();
    }

    bool joinGroup(int fd, const Locator &locator)
    {
        std::lock_guard<std::mutex> lock(interfacesMutex_);
        int rc;
        if (family_ == AF_INET) {
            ip_mreq mreq{};
            std::memcpy(&mreq.imr_multiaddr, locator.address.data() + 12, 4);
            if (hasMulticastInterface_) {
                std::memcpy(&mreq.imr_interface, multicastInterface_.address.data() + 12, 4);
            }
            rc = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq));
        } else {
            /* On every interface the transport uses that can take multicast (each once). */
            std::vector<unsigned> joined;
            rc = -1;
            for (const auto &itf : interfaces_) {
                if ((!itf.multicast && !itf.loopback) ||
                    std::find(joined.begin(), joined.end(), itf.index) != joined.end()) {
                    continue;
                }
                joined.push_back(itf.index);
                ipv6_mreq mreq{};
                std::memcpy(&mreq.ipv6mr_multiaddr, locator.address.data(), 16);
                mreq.ipv6mr_interface = itf.index;
                if (setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &mreq, sizeof(mreq)) == 0) {
                    rc = 0;
                }
            }
        }
        if (rc != 0) {
            logSocketFailure("join multicast group", locator);
            return false;
        }
        return true;
    }

    void logSocketFailure(const char *what, const Locator &locator)
    {
        (void) osapi::noteShortage(errno, std::string(what) + " " + locatorToString(locator));
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                 VOX_LOG_FAILURE_TEMPLATE, "%s %s: %s\n", what, locatorToString(locator).c_str(),
                                 std::strerror(errno));
    }

    bool shouldDrop()
    {
        const unsigned permille = dropPermille_.load(std::memory_order_relaxed);
        if (permille == 0) {
            return false;
        }
        std::lock_guard<std::mutex> lock(dropMutex_);
        /* xorshift32: a reproducible sequence for a given seed. */
        uint32_t x = dropState_;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        dropState_ = x;
        return x % 1000u < permille;
    }

    int family_;
    UdpTransportProperty property_;
    /* The interfaces in use and the one multicast leaves by: changed by refreshInterfaces. */
    mutable std::mutex interfacesMutex_;
    std::vector<Interface> interfaces_;
    Interface multicastInterface_;
    bool hasMulticastInterface_ = false;
    /* Test hooks: the one address announced instead of the interfaces', and interfaces taken out
     * of the announced ones as if they were down. */
    bool hasFakeAddress_ = false;
    Address fakeAddress_{};
    std::vector<std::string> downInterfaces_;
    Fd sendFd_;
    /* Connected send sockets per unicast destination (see connectedSocket): entries below
     * connectedCount_ are never changed again; new ones are added under connectMutex_. */
    std::array<std::shared_ptr<ConnectedSocket>, kConnectedDestinationsMax> connected_;
    std::atomic<std::size_t> connectedCount_{0};
    std::mutex connectMutex_;
    std::size_t connectFailures_ = 0;
    TransportCounters counters_;
    std::mutex dropMutex_;
    uint32_t dropState_;
    std::atomic<unsigned> dropPermille_;
    /* The smallest receive socket buffer the system granted this transport's ports (0: none open). */
    std::atomic<std::size_t> receiveBuffer_{0};
};

void UdpReceiveResource::run()
{
    /* A ring of datagram buffers filled by one recvmmsg: it blocks for the first datagram and
     * takes whatever else is queued already without waiting (MSG_WAITFORONE), so a lone
     * datagram is handed on as soon as it arrives and a burst costs one system call per batch.
     * Looking for a second datagram costs the kernel one more pass over an empty queue before
     * the call returns, and recvmmsg itself costs more than recvmsg, on the path of every
     * reply. So while datagrams come one at a time (a wide call found a single one) the thread
     * takes one datagram by recvmsg, and asks wide again every kNarrowReceives calls to notice a
     * burst.
     * Each datagram is parsed in place in its buffer. The buffers are not initialized: the
     * pages a datagram never reaches are never touched.
     * After handing datagrams on, the thread looks for more without blocking for up to pollTime_,
     * yielding its processor between looks (so that a peer on the same processor can answer),
     * and blocks only when none came: a reply or the rest of a burst is then taken without a
     * wake-up of this thread. */
    const std::size_t slot = bufferSize_;
    std::unique_ptr<uint8_t[]> buffers(new uint8_t[slot * kReceiveBatch]);
    sockaddr_storage from[kReceiveBatch];
    iovec iov[kReceiveBatch];
    mmsghdr msgs[kReceiveBatch];
    ReceiveListener::Datagram batch[kReceiveBatch];
    for (unsigned i = 0; i < kReceiveBatch; ++i) {
        iov[i].iov_base = buffers.get() + i * slot;
        iov[i].iov_len = slot;
        msgs[i].msg_hdr = msghdr{};
        msgs[i].msg_hdr.msg_name = &from[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    unsigned used = kReceiveBatch;  // entries the last call may have changed
    const auto receive = [&](int flags, unsigned wanted) {
        for (unsigned i = 0; i < used; ++i) {
            msgs[i].msg_hdr.msg_namelen = sizeof(from[i]);
            msgs[i].msg_hdr.msg_flags = 0;
            msgs[i].msg_len = 0;
        }
        int got;
        if (wanted == 1) {
            /* recvmsg: cheaper than a recvmmsg of one. */
            const ssize_t n = ::recvmsg(fd_.get(), &msgs[0].msg_hdr, flags & ~MSG_WAITFORONE);
            got = n >= 0 ? 1 : -1;
            msgs[0].msg_len = n >= 0 ? static_cast<unsigned>(n) : 0;
        } else {
            got = ::recvmmsg(fd_.get(), msgs, wanted, flags, nullptr);
        }
        used = got > 0 ? std::min(static_cast<unsigned>(got) + 1, wanted) : 1;
        return got;
    };
    unsigned narrow = 0;  // blocking calls left that ask for one datagram (0: ask wide)
    int polled = 0;       // datagrams the last poll took, not handed on yet
    PollPlacement placement;
    while (!stop_.load(std::memory_order_acquire)) {
        int count = polled;
        if (count <= 0) {
            const bool wide = narrow == 0;
            count = receive(MSG_WAITFORONE, wide ? kReceiveBatch : 1);
            if (!wide) {
                --narrow;
            } else if (count == 1) {
                narrow = kNarrowReceives;
            }
        }
        polled = 0;
        if (count <= 0 || stop_.load(std::memory_order_acquire)) {
            continue;  // timeout, interruption, or the socket was shut down to stop us
        }
        std::size_t taken = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t n = msgs[i].msg_len;
            if (n == 0) {
                continue;  // an empty datagram carries no message
            }
            const bool truncated = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || n >= slot;
            owner_->countReceived(n, truncated);
            if (truncated) {
                continue;
            }
            batch[taken++] = ReceiveListener::Datagram{static_cast<const uint8_t *>(iov[i].iov_base), n,
                                                       fromSockaddr(from[i])};
        }
        if (taken > 0 && !stop_.load(std::memory_order_acquire)) {
            listener_->onDatagrams(batch, taken, locator_);
        }
        if (pollTime_.count() > 0) {
            const auto until = std::chrono::steady_clock::now() + pollTime_;
            unsigned yields = 0;
            while (!stop_.load(std::memory_order_acquire)) {
                polled = receive(MSG_DONTWAIT, kReceiveBatch);
                if (polled > 0 || std::chrono::steady_clock::now() >= until) {
                    break;
                }
                placement.yield();
                ++yields;
            }
            polled = std::max(polled, 0);
            placement.polled(polled > 0, yields);
        }
    }
}

std::unique_ptr<Transport> createUdpTransport(int family, const UdpTransportProperty &property)
{
    auto interfaces = listInterfaces(family, property.interfaceAllowList);
    if (interfaces.empty()) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                 VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s transport: no usable interface\n",
                                 family == AF_INET ? "udpv4" : "udpv6");
        return nullptr;
    }
    const std::size_t familyMax = family == AF_INET ? kUdpv4MessageSizeMax : kUdpv6MessageSizeMax;
    if (property.messageSizeMax > familyMax) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                 VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "message_size_max %zu above %zu\n",
                                 property.messageSizeMax, familyMax);
        return nullptr;
    }
    auto transport = std::make_unique<UdpTransport>(family, property, std::move(interfaces));
    if (!transport->init()) {
        return nullptr;
    }
    return transport;
}

}  // namespace

std::unique_ptr<Transport> createUdpv4Transport(const UdpTransportProperty &property)
{
    return createUdpTransport(AF_INET, property);
}

std::unique_ptr<Transport> createUdpv6Transport(const UdpTransportProperty &property)
{
    return createUdpTransport(AF_INET6, property);
}

bool setUdpDropPermille(Transport *transport, unsigned permille)
{
    auto *udp = dynamic_cast<UdpTransport *>(transport);
    if (udp == nullptr) {
        return false;
    }
    udp->setDropPermille(permille);
    return true;
}

int udpTrafficClass(const UdpTransportProperty &property, int32_t priority)
{
    const uint32_t mask = property.transportPriorityMask;
    if (mask == 0) {
        return -1;
    }
    const int shift = std::countr_zero(mask);
    const int64_t range = mask >> shift;
    const int64_t field = (static_cast<uint32_t>(priority) & mask) >> shift;
    const int64_t low = property.transportPriorityMappingLow;
    const int64_t high = property.transportPriorityMappingHigh;
    return static_cast<int>(std::clamp<int64_t>(low + (high - low) * field / range, 0, 255));
}

std::size_t udpLinkPayloadMax(const Locator &locator)
{
    const bool v4 = locator.kind == kLocatorKindUdpv4;
    if (!v4 && locator.kind != kLocatorKindUdpv6) {
        return 0;
    }
    const int family = v4 ? AF_INET : AF_INET6;
    udpsocket::Fd fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        return 0;
    }
    sockaddr_storage ss;
    const socklen_t len = udpsocket::toSockaddr(family, locator.address, locator.port != 0 ? locator.port : 9, &ss);
    /* Connecting a datagram socket sends nothing: it picks the route, whose MTU it then reports. */
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&ss), len) != 0) {
        return 0;
    }
    int mtu = 0;
    socklen_t mtuLen = sizeof mtu;
    if (getsockopt(fd.get(), v4 ? IPPROTO_IP : IPPROTO_IPV6, v4 ? IP_MTU : IPV6_MTU, &mtu, &mtuLen) != 0) {
        return 0;
    }
    const int headers = (v4 ? 20 : 40) + 8;
    return mtu > headers ? static_cast<std::size_t>(mtu - headers) : 0;
}

std::size_t udpReceiveBufferSize(const Transport *transport)
{
    const auto *udp = dynamic_cast<const UdpTransport *>(transport);
    return udp != nullptr ? udp->receiveBuffer() : 0;
}

std::atomic<unsigned> g_udpDropping{0};

unsigned udpTransportDropPermille(const Transport *transport)
{
    /* The transport's exact type is compared (UdpTransport is final, so this is what a
     * dynamic_cast would find, at a fraction of its cost). */
    if (transport == nullptr || typeid(*transport) != typeid(UdpTransport)) {
        return 0;
    }
    return static_cast<const UdpTransport *>(transport)->dropPermille();
}

bool setUdpFakeAddress(Transport *transport, const Address *address)
{
    auto *udp = dynamic_cast<UdpTransport *>(transport);
    if (udp == nullptr) {
        return false;
    }
    udp->setFakeAddress(address);
    return true;
}

bool setUdpInterfaceStatus(Transport *transport, const std::string &name, bool up)
{
    auto *udp = dynamic_cast<UdpTransport *>(transport);
    return udp != nullptr && udp->setInterfaceStatus(name, up);
}

}  // namespace vox::netio
