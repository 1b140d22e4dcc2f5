// The transport priority a datagram is sent with reaches the IP header: the UDP transports map it
// through their priority mask and mapping onto the TOS octet (IPv6: the traffic class). A plain
// socket that asks for the received TOS reads what each row of mask, mapping and priority gives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "netio/netio_udp.h"

using namespace vox::netio;

namespace {

/* A socket on loopback that reports the TOS octet (traffic class) of what it receives. */
class TosReceiver {
public:
    // The constructor can't return failure: if the socket, bind or getsockname call fails, fd_
    // ends up as -1 and ready() is false, so check ready() before using locator() or nextTos().
    explicit TosReceiver(bool v6) : v6_(v6)
    {
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return;
        }
        // The receive option is set before bind gives the socket a port, so no datagram can be
        // queued without its TOS being recorded.
        const int one = 1;
        sockaddr_storage ss{};
        socklen_t length = 0;
        if (v6) {
            (void) setsockopt(fd_, IPPROTO_IPV6, IPV6_RECVTCLASS, &one, sizeof(one));
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&ss);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof(*in6);
        } else {
            (void) setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &one, sizeof(one));
            auto *in = reinterpret_cast<sockaddr_in *>(&ss);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(*in);
        }
        // The port field is still zero from the initialiser, so bind lets the system pick a free
        // port; getsockname then overwrites ss with the real address, from which the port is read.
        if (bind(fd_, reinterpret_cast<sockaddr *>(&ss), length) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&ss), &length) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                         : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    }
    ~TosReceiver()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool ready() const { return fd_ >= 0; }

    // Gives the address to send to so that nextTos() sees the datagram: loopback of the socket's
    // family with the port the system chose.
    Locator locator() const
    {
        Locator locator;
        bool v6 = false;
        EXPECT_TRUE(parseAddress(v6_ ? "::1" : "127.0.0.1", &locator.address, &v6));
        locator.kind = v6_ ? kLocatorKindUdpv6 : kLocatorKindUdpv4;
        locator.port = port_;
        return locator;
    }

    /* The TOS octet of the next datagram; -1 when none came within 10 s or it carried none. */
    int nextTos()
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            return -1;
        }
        char data[256];
        iovec iov{data, sizeof(data)};
        // CMSG_FIRSTHDR and CMSG_NXTHDR view this buffer as cmsghdr structures, so a plain char
        // array's alignment would not be enough.
        alignas(cmsghdr) char control[256];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        // In and out: the buffer's capacity going in, the length of the control data received
        // coming out, which bounds the loop below.
        msg.msg_controllen = sizeof(control);
        if (recvmsg(fd_, &msg, 0) < 0) {
            return -1;
        }
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) {
                // Linux delivers the IPv4 TOS as a single octet but the IPv6 traffic class as an
                // int, so the two branches read different widths.
                return *reinterpret_cast<const unsigned char *>(CMSG_DATA(c));
            }
            if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_TCLASS) {
                int value = 0;
                std::memcpy(&value, CMSG_DATA(c), sizeof(value));
                return value;
            }
        }
        return -1;
    }

private:
    bool v6_;
    // -1 means there is no socket; the destructor then has nothing to close.
    int fd_ = -1;
    // Host byte order, as Locator::port expects.
    uint16_t port_ = 0;
};

struct PriorityRow {
    const char *name;
    uint32_t mask;
    int32_t low;
    int32_t high;
    int32_t priority;
    int expectedTos;
};

// Apart from the zero mask, the expected values fit low + field * (high - low) / field maximum,
// cut to an integer and capped at 0xff. Middle row: 32 + 128 * 32 / 255 gives 48, or 0x30. Two-bit
// row: 1 * 252 / 3 gives 84, or 0x54.
const PriorityRow kRows[] = {
        {"no mask: unmarked", 0, 0, 255, 0x28, 0},
        {"full octet, writer's priority", 0xff, 0, 255, 0x28, 0x28},
        {"full octet, discovery's priority", 0xff, 0, 255, 0x48, 0x48},
        {"bits outside the mask are ignored", 0xff, 0, 255, 0x1228, 0x28},
        {"a mask above the lowest bits is shifted down", 0xff00, 0, 255, 0x2800, 0x28},
        {"what only lies below that mask is the range's low end", 0xff00, 0x10, 255, 0x28, 0x10},
        {"scaled onto the mapping: top", 0xff, 0x20, 0x40, 0xff, 0x40},
        {"scaled onto the mapping: middle", 0xff, 0x20, 0x40, 0x80, 0x30},
        {"a two-bit field over the DS field", 0x3, 0, 0xfc, 1, 0x54},
        {"a mapping beyond the octet is bounded", 0xff, 0, 1000, 0xff, 0xff},
        {"a negative priority is taken by its bits", 0xff, 0, 255, -1, 0xff},
};

// Each row gets its own transport, because mask and mapping are properties given at creation,
// while the priority goes with each send.
void checkRows(bool v6)
{
    for (const PriorityRow &row : kRows) {
        SCOPED_TRACE(std::string(v6 ? "UDPv6: " : "UDPv4: ") + row.name);
        UdpTransportProperty property;
        property.interfaceAllowList = {v6 ? "::1" : "127.0.0.1"};
        property.transportPriorityMask = row.mask;
        property.transportPriorityMappingLow = row.low;
        property.transportPriorityMappingHigh = row.high;
        auto transport = v6 ? createUdpv6Transport(property) : createUdpv4Transport(property);
        // Only IPv6 may be missing on a host; a null IPv4 transport fails the assertion below.
        if (transport == nullptr && v6) {
            GTEST_SKIP() << "no IPv6 loopback";
        }
        ASSERT_NE(transport, nullptr);
        TosReceiver receiver(v6);
        ASSERT_TRUE(receiver.ready());
        const char text[] = "RTPS";
        const ConstBuffer buffer{text, sizeof(text)};
        // Twice: the second may leave by the socket connected to this destination.
        for (int i = 0; i < 2; ++i) {
            // Reading the TOS before the next send pairs each value with its own datagram.
            ASSERT_TRUE(transport->send(receiver.locator(), &buffer, 1, row.priority));
            EXPECT_EQ(receiver.nextTos(), row.expectedTos);
        }
    }
}

}  // namespace

TEST(UdpTransportPriority, Udpv4MarksTheTosOctetThroughTheMapping) { checkRows(false); }

// A skip or fatal assertion in checkRows returns only from that function, so code added after the
// call would still run.
TEST(UdpTransportPriority, Udpv6MarksTheTrafficClassThroughTheMapping) { checkRows(true); }
