/*
 * Turns the system's socket interface into the forms the UDP transports work with, and back. Host
 * interfaces are read from the system and narrowed by an allow list, and addresses pass between
 * 16-byte arrays and sockaddr structures, an IPv4 address taking the last four bytes. To send, a
 * caller gathers its buffers into an iovec, may attach a traffic class to the msghdr, then hands
 * that to the send loop. The functions keep no state between calls, and the pointers they store
 * refer to the caller's memory.
 */
#include "netio/netio_udp_socket.h"

#include <cerrno>

#include "osapi/osapi_shortage.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace vox::netio::udpsocket {

bool matchesAllowList(const Interface &itf, const std::vector<std::string> &allow)
{
    for (const auto &entry : allow) {
        if (entry == itf.name) {
            return true;
        }
        Address address{};
        // The whole 16-byte array is compared, so an IPv4 entry matches only in the layout
        // listInterfaces builds: twelve zero bytes, then the address.
        if (parseAddress(entry.c_str(), &address, nullptr) && address == itf.address) {
            return true;
        }
    }
    return false;
}

std::vector<Interface> listInterfaces(int family, const std::vector<std::string> &allow)
{
    std::vector<Interface> all;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        (void) osapi::noteShortage(errno, "list the network interfaces");
        return all;
    }
    for (ifaddrs *it = list; it != nullptr; it = it->ifa_next) {
        // getifaddrs gives one entry per address, so an interface with two addresses is listed
        // twice under one name; an entry without an address has a null ifa_addr.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != family || (it->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        Interface itf;
        itf.name = it->ifa_name != nullptr ? it->ifa_name : "";
        itf.index = if_nametoindex(itf.name.c_str());
        itf.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        itf.multicast = (it->ifa_flags & IFF_MULTICAST) != 0;
        if (family == AF_INET) {
            const auto *sin = reinterpret_cast<const sockaddr_in *>(it->ifa_addr);
            std::memcpy(itf.address.data() + 12, &sin->sin_addr, 4);
        } else {
            const auto *sin6 = reinterpret_cast<const sockaddr_in6 *>(it->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&sin6->sin6_addr)) {
                continue;  // needs a scope id in every locator: not announced
            }
            std::memcpy(itf.address.data(), &sin6->sin6_addr, 16);
        }
        all.push_back(itf);
    }
    freeifaddrs(list);

    std::vector<Interface> selected;
    // A non-empty allow list is final: it can select loopback, and when nothing matches the result
    // is empty, without the fallback below.
    if (!allow.empty()) {
        for (const auto &itf : all) {
            if (matchesAllowList(itf, allow)) {
                selected.push_back(itf);
            }
        }
        return selected;
    }
    for (const auto &itf : all) {
        if (!itf.loopback) {
            selected.push_back(itf);
        }
    }
    if (selected.empty()) {
        for (const auto &itf : all) {
            selected.push_back(itf);
        }
    }
    return selected;
}

socklen_t toSockaddr(int family, const Address &address, uint32_t port, sockaddr_storage *out)
{
    // Zeroing also clears the fields not set below, such as the IPv6 flow information and scope
    // id.
    std::memset(out, 0, sizeof(*out));
    if (family == AF_INET) {
        auto *sin = reinterpret_cast<sockaddr_in *>(out);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&sin->sin_addr, address.data() + 12, 4);
        return sizeof(sockaddr_in);
    }
    auto *sin6 = reinterpret_cast<sockaddr_in6 *>(out);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&sin6->sin6_addr, address.data(), 16);
    return sizeof(sockaddr_in6);
}

Locator fromSockaddr(const sockaddr_storage &ss)
{
    Locator locator;
    if (ss.ss_family == AF_INET) {
        const auto &sin = reinterpret_cast<const sockaddr_in &>(ss);
        locator.kind = kLocatorKindUdpv4;
        locator.port = ntohs(sin.sin_port);
        std::memcpy(locator.address.data() + 12, &sin.sin_addr, 4);
    } else if (ss.ss_family == AF_INET6) {
        const auto &sin6 = reinterpret_cast<const sockaddr_in6 &>(ss);
        locator.kind = kLocatorKindUdpv6;
        locator.port = ntohs(sin6.sin6_port);
        std::memcpy(locator.address.data(), &sin6.sin6_addr, 16);
    }
    return locator;
}

int setBufferSize(int fd, int option, int size, bool force)
{
    // The result is ignored because the size read back below shows what was granted.
    if (size > 0) {
        (void) setsockopt(fd, SOL_SOCKET, option, &size, sizeof(size));
    }
    int got = 0;
    socklen_t len = sizeof(got);
    if (getsockopt(fd, SOL_SOCKET, option, &got, &len) != 0) {
        return -1;
    }
    // With a limit of 212992, a request for 4194304 reads back as 425984; half of that is below
    // the request, so force is tried. If that is refused, got keeps the earlier reading.
    if (size > 0 && force && got / 2 < size) {
        const int forced = option == SO_RCVBUF ? SO_RCVBUFFORCE : SO_SNDBUFFORCE;
        if (setsockopt(fd, SOL_SOCKET, forced, &size, sizeof(size)) == 0) {
            len = sizeof(got);
            (void) getsockopt(fd, SOL_SOCKET, option, &got, &len);
        }
    }
    return got / 2;
}

void markDatagram(msghdr *msg, int family, int trafficClass, TrafficClassControl *control)
{
    if (trafficClass < 0) {
        return;
    }
    std::memset(control->bytes, 0, sizeof(control->bytes));
    // msg only points at control, so control must outlive the send.
    msg->msg_control = control->bytes;
    msg->msg_controllen = sizeof(control->bytes);
    // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both must be set before it.
    cmsghdr *header = CMSG_FIRSTHDR(msg);
    header->cmsg_level = family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    header->cmsg_type = family == AF_INET6 ? IPV6_TCLASS : IP_TOS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &trafficClass, sizeof(int));
}

std::size_t gatherBuffers(const ConstBuffer *buffers, std::size_t count, iovec *iov)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // No data is copied: the buffers must stay valid until the datagram is sent. The cast is
        // needed because iov_base is not const, though sending only reads it.
        iov[i].iov_base = const_cast<void *>(buffers[i].data);
        iov[i].iov_len = buffers[i].size;
        total += buffers[i].size;
    }
    return total;
}

ssize_t sendRetryingOnSignal(int fd, const msghdr *msg)
{
    ssize_t sent;
    int attempts = 0;
    do {
        // Errors other than EINTR end the loop at once; an eighth interruption returns -1 with
        // errno still EINTR.
        sent = ::sendmsg(fd, msg, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR && ++attempts < 8);
    return sent;
}

}  // namespace vox::netio::udpsocket
