// Moving a test into a network namespace of its own, so that what it sends reaches no other
// process on the machine.
#ifndef redevadi_tests_support_private_network_h
#define redevadi_tests_support_private_network_h

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace testsupport {

/* Moves the calling thread into a network namespace of its own with a loopback interface that is
 * up and can multicast. False when namespaces are not available (no privilege). */
inline bool enterPrivateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return ok;
}

/* Runs body on a thread of its own moved into a private network: the namespace belongs to that
 * thread only, so sockets body makes stay in it. With loopbackUp false its loopback interface is
 * left down, so that no interface can carry a datagram. False, without running body, when
 * namespaces are not available. */
template <typename Body>
bool runInPrivateNetwork(Body body, bool loopbackUp = true)
{
    bool entered = false;
    std::thread worker([&] {
        entered = loopbackUp ? enterPrivateNetwork() : unshare(CLONE_NEWNET) == 0;
        if (entered) {
            body();
        }
    });
    worker.join();
    return entered;
}

/* In a private network (only there: it changes the namespace's routes), lets IPv4 multicast
 * leave and arrive by the loopback interface as on a network: the interface can multicast and
 * the multicast range is routed to it, so that programs that pick their multicast interface by
 * themselves (other DDS implementations) use it too. False when either cannot be set. */
inline bool routeMulticastOverLoopback()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    rtentry route{};
    auto *destination = reinterpret_cast<sockaddr_in *>(&route.rt_dst);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = htonl(0xe0000000u);  // 224.0.0.0/4
    auto *mask = reinterpret_cast<sockaddr_in *>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xf0000000u);
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    ok = ok && (ioctl(fd, SIOCADDRT, &route) == 0 || errno == EEXIST);
    close(fd);
    return ok;
}

}  // namespace testsupport

#endif
