/* Socket helpers the UDP transports share (private to netio): the host's interfaces of an address
 * family, an owned file descriptor, socket addresses from and to locators, and socket buffer
 * sizes. */
#ifndef daduvoriraz_netio_udp_socket_h
#define daduvoriraz_netio_udp_socket_h

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "netio/netio_locator.h"
#include "netio/netio_transport.h"

namespace vox::netio::udpsocket {

struct Interface {
    std::string name;
    Address address{};
    unsigned index = 0;
    bool loopback = false;
    bool multicast = false;
    bool operator==(const Interface &other) const
    {
        return name == other.name && address == other.address && index == other.index &&
               loopback == other.loopback && multicast == other.multicast;
    }
};

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

/* Whether the interface is named, by name or address, in the allow list. */
bool matchesAllowList(const Interface &itf, const std::vector<std::string> &allow);
/* The interfaces that are up, of the family (AF_INET, AF_INET6): the allow list's, or every one but
 * loopback (loopback alone when there is no other). IPv6 link-local addresses are left out. */
std::vector<Interface> listInterfaces(int family, const std::vector<std::string> &allow);
socklen_t toSockaddr(int family, const Address &address, uint32_t port, sockaddr_storage *out);
/* A UDPv4 or UDPv6 locator of the socket address. */
Locator fromSockaddr(const sockaddr_storage &ss);
/* Asks for a socket buffer size and returns what the system granted, in the units of the
 * request (Linux doubles the size it is given, for its bookkeeping, and reports the doubled
 * value); -1 when it cannot be read. A configured size that the system caps below the request
 * is forced when the process may do so (a privileged process); the default is only asked for. */
int setBufferSize(int fd, int option, int size, bool force);

/* Room for the one control message markDatagram adds. */
struct TrafficClassControl {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int))];
};
/* Marks the datagram `msg` sends with the TOS octet (AF_INET, IP_TOS) or traffic class (AF_INET6,
 * IPV6_TCLASS) `trafficClass`, as a control message held in `control`; -1 leaves it unmarked. */
void markDatagram(msghdr *msg, int family, int trafficClass, TrafficClassControl *control);
/* The buffers as the scatter list of one datagram (`iov` has room for `count`); their total size. */
std::size_t gatherBuffers(const ConstBuffer *buffers, std::size_t count, iovec *iov);
/* sendmsg on `fd`, tried again while a signal interrupts it (eight tries at most). */
ssize_t sendRetryingOnSignal(int fd, const msghdr *msg);

}  // namespace vox::netio::udpsocket

#endif
