// Two hosts on one Ethernet link, as far as one machine can make them: two network namespaces
// joined by a veth pair (MTU 1500, multicast on), each end with an address of 10.65.0.0/24 and the
// multicast range routed to it, and optionally a share of the frames arriving at either end
// dropped at random (an nftables rule on the devices' ingress hook: it sees each frame, IP
// fragments included, before reassembly, as a lossy link would lose them).
//
// A process that joins one side (joinSide, in a forked child) also gets a /dev/shm of its own, so
// that two participants on the two sides cannot reach each other through shared memory and every
// message crosses the link.
//
// The namespaces are made by threads (unshare) and held by file descriptors only: they are gone
// when the test process and its children end, on whatever path.
#ifndef redevadi_tests_support_veth_link_h
#define redevadi_tests_support_veth_link_h

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

class VethLink {
public:
    /* Whether the link can be made here: root, `ip`, `nft` and `nsenter`. */
    static bool toolsPresent()
    {
        if (geteuid() != 0) {
            return false;
        }
        for (const char *tool : {"ip", "nft", "nsenter"}) {
            if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
                return false;
            }
        }
        return true;
    }

    /* Makes both namespaces and the link; `lossPercent` of the frames arriving at each end are
     * dropped (0: none). `reassemblySeconds` (0: the kernel's default, 30 s) is how long each side
     * keeps the fragments of an IP datagram that does not complete: a datagram that lost one of
     * its frames holds the memory of the others that long, and once 4 MB (the default) are held
     * the kernel drops every new fragment, so with the default a stream of 64 KB datagrams at 1 %
     * frame loss gets through at a few datagrams a second, however it is repaired. ok() tells
     * whether it all worked, error() what did not. */
    explicit VethLink(int lossPercent, int reassemblySeconds = 0)
    {
        for (int &fd : fd_) {
            std::thread maker([&fd] {
                if (unshare(CLONE_NEWNET) == 0) {
                    fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
                }
            });
            maker.join();
            if (fd < 0) {
                error_ = "no network namespaces here";
                return;
            }
        }
        const char *device[2] = {"va", "vb"};
        ok_ = sh(0, "ip link add va type veth peer name vb netns " + path(1));
        for (int side = 0; ok_ && side < 2; ++side) {
            const std::string dev = device[side];
            ok_ = sh(side, "ip link set lo up && ip link set " + dev + " mtu 1500 multicast on up && ip addr add " +
                                   address(side) + "/24 dev " + dev + " && ip route add 224.0.0.0/4 dev " + dev);
            if (ok_ && reassemblySeconds > 0) {
                ok_ = sh(side, "echo " + std::to_string(reassemblySeconds) + " > /proc/sys/net/ipv4/ipfrag_time");
            }
            if (ok_ && lossPercent > 0) {
                ok_ = sh(side, "printf \"table netdev loss { chain in { type filter hook ingress device " + dev +
                                       " priority 0; numgen random mod 100 < " + std::to_string(lossPercent) +
                                       " drop; }; }\" | nft -f -");
            }
        }
    }
    ~VethLink()
    {
        for (int fd : fd_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    VethLink(const VethLink &) = delete;
    VethLink &operator=(const VethLink &) = delete;

    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    static std::string address(int side) { return side == 0 ? "10.65.0.1" : "10.65.0.2"; }

    /* In a forked child (single-threaded): moves the process to `side` (0 or 1) and gives it a
     * /dev/shm of its own. False when either cannot be done. */
    bool joinSide(int side) const
    {
        return setns(fd_[side], CLONE_NEWNET) == 0 && unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0;
    }

    /* A counter of `side`'s link device (tx_bytes, rx_bytes, tx_packets, ...); 0 when unreadable. */
    uint64_t counter(int side, const std::string &name, const std::string &device = "") const
    {
        uint64_t value = 0;
        std::thread reader([&] {
            if (setns(fd_[side], CLONE_NEWNET) != 0) {
                return;
            }
            std::ifstream in("/proc/thread-self/net/dev");
            const std::string dev = device.empty() ? (side == 0 ? "va:" : "vb:") : device + ":";
            static const char *const kNames[] = {"rx_bytes", "rx_packets", "rx_errs", "rx_drop", "rx_fifo",
                                                 "rx_frame", "rx_compressed", "rx_multicast", "tx_bytes",
                                                 "tx_packets"};
            for (std::string word; in >> word;) {
                if (word != dev) {
                    continue;
                }
                for (const char *n : kNames) {
                    uint64_t v = 0;
                    in >> v;
                    if (name == n) {
                        value = v;
                        return;
                    }
                }
                return;
            }
        });
        reader.join();
        return value;
    }

    /* The text of a file of /proc/net (snmp, dev, ...) as `side` sees it. */
    std::string netFile(int side, const std::string &name) const
    {
        std::string text;
        std::thread reader([&] {
            if (setns(fd_[side], CLONE_NEWNET) != 0) {
                return;
            }
            std::ifstream in("/proc/thread-self/net/" + name);
            for (std::string line; std::getline(in, line);) {
                text += line + "\n";
            }
        });
        reader.join();
        return text;
    }

private:
    std::string path(int side) const
    {
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_[side]);
    }
    bool sh(int side, const std::string &command)
    {
        const std::string line = "nsenter --net=" + path(side) + " sh -c '" + command + "' >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0) {
            error_ = "failed: " + command;
            return false;
        }
        return true;
    }

    int fd_[2] = {-1, -1};
    bool ok_ = false;
    std::string error_;
};

}  // namespace testsupport

#endif
