// A packet socket on the loopback interface, for tests that read (or send again) the packets the
// participants exchange there.
#ifndef redevadi_tests_support_loopback_packet_socket_h
#define redevadi_tests_support_loopback_packet_socket_h

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

/* Reads (and may send) the IPv4 packets of the loopback interface, each from its IP header on; -1
 * when it cannot be had (it needs CAP_NET_RAW). */
inline int openLoopbackPacketSocket()
{
    const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (fd < 0) {
        return -1;
    }
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof(where)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace testsupport

#endif
