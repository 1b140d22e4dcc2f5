// Discovery at scale: N processes, each a participant with writers and readers, start at once in
// one network namespace; an observer (a participant of its own, in a process of its own, with no
// endpoints) reports when it has discovered all N participants and all their endpoints. The same
// runs with Cyclone DDS: N `ddsperf pong` processes and a Cyclone observer
// (discovery_scale_cyclone_observer.c). Meanwhile a packet socket on the loopback interface
// counts the RTPS datagrams and bytes by kind (participant discovery, endpoint discovery,
// liveliness, the rest) up to the moment the observer is done. bench/discovery_scale.sh runs it
// inside a private network namespace; see bench/README.md.
//
//   discovery_scale run --stack ours|cyclone --n N [--timeout S] [--writers W --readers R] [--quiet]
//   discovery_scale member [--writers W --readers R]         (one member: ours)
//   discovery_scale observe N publications subscriptions timeout  (the observer: ours)
//
// Members and observer of this stack use the engine's participant (vox::rtps::Participant); the
// API's participant can take its place in member() and observe() without touching the rest.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rtps/rtps_participant.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;

int64_t realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/* Engine participants of the benchmark: domain 0 with a domain gain that leaves room for more
 * participant indexes than the interoperable default (about 120 per domain): the ports of
 * domain 0 are the same either way. */
vox::rtps::ParticipantConfig engineConfig()
{
    vox::rtps::ParticipantConfig config;
    config.domainId = 0;
    config.ports.domainIdGain = 1000;
    return config;
}

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop.store(true); }

/* One member of ours: a participant with `writers` writers on one topic and `readers` readers on
 * another, so that, like ddsperf pong's, the members' endpoints do not match each other (the
 * benchmark measures discovery, not user traffic). Runs until SIGTERM. */
int member(int writers, int readers)
{
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    auto participant = vox::rtps::Participant::create(engineConfig());
    if (participant == nullptr) {
        std::fprintf(stderr, "member: no participant\n");
        return 1;
    }
    std::vector<std::shared_ptr<vox::rtps::Writer>> ws;
    std::vector<std::shared_ptr<vox::rtps::Reader>> rs;
    struct Discard : vox::rtps::ReaderListener {
        void onSample(const vox::rtps::Sample &) override {}
    } discard;
    for (int i = 0; i < writers; ++i) {
        vox::rtps::WriterConfig wc;
        wc.topicName = "DiscoveryScalePong";
        wc.typeName = "DiscoveryScaleData";
        ws.push_back(participant->createWriter(wc));
    }
    for (int i = 0; i < readers; ++i) {
        vox::rtps::ReaderConfig rc;
        rc.topicName = "DiscoveryScalePing";
        rc.typeName = "DiscoveryScaleData";
        rs.push_back(participant->createReader(rc, &discard));
    }
    while (!g_stop.load()) {
        pause();
    }
    ws.clear();
    rs.clear();
    participant.reset();
    return 0;
}

/* The observer of ours: same output as the Cyclone observer. */
int observe(std::size_t wantParticipants, std::size_t wantPublications, std::size_t wantSubscriptions, int timeoutS)
{
    vox::rtps::ParticipantConfig config = engineConfig();
    auto participant = vox::rtps::Participant::create(config);
    if (participant == nullptr) {
        std::fprintf(stderr, "observer: no participant\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const int64_t deadline = monotonicNs() + int64_t{timeoutS} * 1000000000;
    std::size_t participants = 0;
    std::size_t publications = 0;
    std::size_t subscriptions = 0;
    bool participantsReported = false;
    int result = 1;
    while (monotonicNs() < deadline) {
        participants = participant->remoteParticipants().size();
        if (!participantsReported && participants >= wantParticipants) {
            participantsReported = true;
            std::printf("participants %lld\n", static_cast<long long>(realtimeNs()));
            std::fflush(stdout);
        }
        if (participantsReported) {
            publications = 0;
            subscriptions = 0;
            for (const auto &e : participant->remoteEndpoints()) {
                (e.isWriter() ? publications : subscriptions) += 1;
            }
            if (publications >= wantPublications && subscriptions >= wantSubscriptions) {
                std::printf("done %lld %zu %zu %zu\n", static_cast<long long>(realtimeNs()), participants,
                            publications, subscriptions);
                result = 0;
                break;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    if (result != 0) {
        std::printf("timeout %lld %zu %zu %zu\n", static_cast<long long>(realtimeNs()), participants, publications,
                    subscriptions);
    }
    std::fflush(stdout);
    return result;
}

/* ---- Traffic count: a packet socket on the loopback interface ---------------------------- */

enum Kind { kSpdp, kSedp, kLiveliness, kTypeLookup, kOtherRtps, kKinds };
const char *const kKindNames[kKinds] = {"spdp", "sedp", "liveliness", "typelookup", "other"};

struct Packet {
    int64_t time;
    uint32_t bytes;  // UDP payload
    uint8_t kind;
    uint8_t submessage;  // the id of the submessage that told the kind (0: none)
};

/* The submessages told apart in the detail of a kind. */
const char *submessageName(uint8_t id)
{
    switch (id) {
    case 0x15:
        return "DATA";
    case 0x16:
        return "DATA_FRAG";
    case 0x06:
        return "ACKNACK";
    case 0x07:
        return "HEARTBEAT";
    case 0x08:
        return "GAP";
    case 0x12:
        return "NACK_FRAG";
    case 0x13:
        return "HEARTBEAT_FRAG";
    default:
        return nullptr;
    }
}

Kind classifyEntity(const uint8_t *id)
{
    const uint32_t key = (uint32_t{id[0]} << 16) | (uint32_t{id[1]} << 8) | id[2];
    if ((id[3] == 0xc3 || id[3] == 0xc4) && (key == 0x000300 || key == 0x000301)) {
        return kTypeLookup;
    }
    if (id[3] == 0xc2 || id[3] == 0xc7) {  // builtin writer or reader
        if (key == 0x000100) {
            return kSpdp;
        }
        if (key == 0x000003 || key == 0x000004) {
            return kSedp;
        }
        if (key == 0x000200) {
            return kLiveliness;
        }
    }
    return kOtherRtps;
}

/* The kind of an RTPS message: that of the first submessage that names an endpoint (DATA,
 * DATA_FRAG, HEARTBEAT, ACKNACK, GAP, NACK_FRAG, HEARTBEAT_FRAG); -1 when it is no RTPS. */
int classify(const uint8_t *p, std::size_t n, uint8_t *submessage)
{
    *submessage = 0;
    if (n < 20 || std::memcmp(p, "RTPS", 4) != 0) {
        return -1;
    }
    std::size_t pos = 20;
    while (pos + 4 <= n) {
        const uint8_t id = p[pos];
        const bool little = (p[pos + 1] & 1) != 0;
        std::size_t length = little ? (p[pos + 2] | (p[pos + 3] << 8)) : ((p[pos + 2] << 8) | p[pos + 3]);
        const std::size_t body = pos + 4;
        if (length == 0 && id != 0x01 && id != 0x09) {  // to the end of the message
            length = n - body;
        }
        std::size_t readerAt = 0;
        switch (id) {
        case 0x15:  // DATA
        case 0x16:  // DATA_FRAG
            readerAt = body + 4;
            break;
        case 0x06:  // ACKNACK
        case 0x07:  // HEARTBEAT
        case 0x08:  // GAP
        case 0x12:  // NACK_FRAG
        case 0x13:  // HEARTBEAT_FRAG
            readerAt = body;
            break;
        default:
            break;
        }
        if (readerAt != 0 && readerAt + 8 <= n) {
            const Kind writer = classifyEntity(p + readerAt + 4);
            *submessage = id;
            return writer != kOtherRtps ? writer : classifyEntity(p + readerAt);
        }
        pos = body + length;
    }
    return kOtherRtps;
}

/* Takes every datagram on the loopback interface through a packet ring (TPACKET_V2): the kernel
 * copies the start of each (the kind is told by the first submessages, the size by the IP
 * header) into a frame of the ring, with its arrival time, and the thread reads the frames in
 * place. Datagrams leaving are not taken (loopback would show each one twice). */
class Sniffer {
public:
    bool start()
    {
        fd_ = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd_ < 0) {
            std::perror("packet socket (traffic is not counted)");
            return false;
        }
        const int one = 1;
        const int version = TPACKET_V2;
        tpacket_req req{};
        req.tp_block_size = kBlockSize;
        req.tp_frame_size = kFrameSize;
        req.tp_block_nr = kBlocks;
        req.tp_frame_nr = kBlocks * (kBlockSize / kFrameSize);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
        if (setsockopt(fd_, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0 ||
            setsockopt(fd_, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one) != 0 ||
            setsockopt(fd_, SOL_PACKET, PACKET_RX_RING, &req, sizeof req) != 0 ||
            bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            std::perror("packet ring (traffic is not counted)");
            close(fd_);
            fd_ = -1;
            return false;
        }
        ringSize_ = std::size_t{kBlockSize} * kBlocks;
        void *ring = mmap(nullptr, ringSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (ring == MAP_FAILED) {
            std::perror("mmap packet ring (traffic is not counted)");
            close(fd_);
            fd_ = -1;
            return false;
        }
        ring_ = static_cast<uint8_t *>(ring);
        frames_ = req.tp_frame_nr;
        thread_ = std::thread([this] { loop(); });
        return true;
    }

    /* Stops once what has arrived so far is read; returns the packets and the drops. */
    std::vector<Packet> stop(unsigned *drops)
    {
        *drops = 0;
        if (fd_ < 0) {
            return {};
        }
        stop_.store(true);
        thread_.join();
        tpacket_stats stats{};
        socklen_t size = sizeof stats;
        if (getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &size) == 0) {
            *drops = stats.tp_drops;
        }
        munmap(ring_, ringSize_);
        close(fd_);
        fd_ = -1;
        return std::move(packets_);
    }

private:
    void loop()
    {
        std::size_t next = 0;
        for (;;) {
            auto *header = reinterpret_cast<tpacket2_hdr *>(ring_ + next * kFrameSize);
            if ((__atomic_load_n(&header->tp_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) == 0) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0 && stop_.load()) {
                    return;  // nothing left queued
                }
                continue;
            }
            const int64_t time = int64_t{header->tp_sec} * 1000000000 + header->tp_nsec;
            take(reinterpret_cast<const uint8_t *>(header) + header->tp_mac, header->tp_snaplen, time);
            __atomic_store_n(&header->tp_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
            next = (next + 1) % frames_;
        }
    }

    void take(const uint8_t *ip, std::size_t n, int64_t time)
    {
        if (n < 28) {
            return;
        }
        const std::size_t headerSize = (ip[0] & 0x0f) * 4u;
        const std::size_t total = (std::size_t{ip[2]} << 8) | ip[3];
        if (ip[9] != IPPROTO_UDP || headerSize < 20 || total < headerSize + 8 || n < headerSize + 8) {
            return;
        }
        const uint8_t *udp = ip + headerSize;
        const std::size_t payload = total - headerSize - 8;
        uint8_t submessage = 0;
        const int kind = classify(udp + 8, std::min(payload, n - headerSize - 8), &submessage);
        if (kind >= 0) {
            packets_.push_back(Packet{time, static_cast<uint32_t>(payload), static_cast<uint8_t>(kind), submessage});
        }
    }

    static constexpr unsigned kFrameSize = 512;
    static constexpr unsigned kBlockSize = 1u << 20;
    static constexpr unsigned kBlocks = 256;  // 256 MiB: half a million frames
    int fd_ = -1;
    uint8_t *ring_ = nullptr;
    std::size_t ringSize_ = 0;
    std::size_t frames_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<Packet> packets_;
};

/* ---- The driver ---------------------------------------------------------------------------- */

/* The driver's children, for its signal handler: a driver stopped by a signal stops them
 * too rather than leave N processes behind. */
constexpr int kMaxChildren = 4096;
volatile sig_atomic_t g_childCount = 0;
pid_t g_children[kMaxChildren];

void stopChildren(int sig)
{
    for (int i = 0; i < g_childCount; ++i) {
        kill(g_children[i], SIGTERM);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

struct Child {
    pid_t pid = -1;
    FILE *out = nullptr;  // the observer's standard output
};

Child spawn(const std::vector<std::string> &args, bool readOutput, bool quiet)
{
    std::vector<char *> argv;
    for (const auto &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (readOutput) {
        if (pipe(pipeFds) != 0) {
            std::perror("pipe");
            return {};
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    Child child;
    const int rc = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(rc));
        child.pid = -1;
    } else if (g_childCount < kMaxChildren) {
        g_children[g_childCount] = child.pid;
        g_childCount = g_childCount + 1;
    }
    if (readOutput) {
        close(pipeFds[1]);
        if (child.pid > 0) {
            child.out = fdopen(pipeFds[0], "r");
        } else {
            close(pipeFds[0]);
        }
    }
    return child;
}

std::string selfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "discovery_scale";
    }
    path[n] = '\0';
    return path;
}

std::string cycloneObserverPath()
{
#ifdef DISCOVERY_SCALE_CYCLONE_OBSERVER
    return DISCOVERY_SCALE_CYCLONE_OBSERVER;
#else
    std::string self = selfPath();
    return self.substr(0, self.rfind('/') + 1) + "discovery_scale_cyclone_observer";
#endif
}

struct RunOptions {
    std::string stack = "ours";
    int n = 50;
    int timeoutS = 120;
    int writers = 1;
    int readers = 1;
    bool quiet = false;
};

int run(const RunOptions &o)
{
    const bool cyclone = o.stack == "cyclone";
    /* What each member announces: ddsperf pong has 3 writers and 2 readers. */
    const int writers = cyclone ? 3 : o.writers;
    const int readers = cyclone ? 2 : o.readers;
    const std::string self = selfPath();
    const std::vector<std::string> observerArgs =
        cyclone ? std::vector<std::string>{cycloneObserverPath(), std::to_string(o.n), std::to_string(o.n * writers),
                                           std::to_string(o.n * readers), std::to_string(o.timeoutS)}
                : std::vector<std::string>{self, "observe", std::to_string(o.n), std::to_string(o.n * writers),
                                           std::to_string(o.n * readers), std::to_string(o.timeoutS)};
    const std::vector<std::string> memberArgs =
        cyclone ? std::vector<std::string>{"ddsperf", "pong"}
                : std::vector<std::string>{self, "member", "--writers", std::to_string(writers), "--readers",
                                           std::to_string(readers)};

    signal(SIGTERM, stopChildren);
    signal(SIGINT, stopChildren);
    signal(SIGHUP, stopChildren);
    Sniffer sniffer;
    const bool counting = sniffer.start();
    Child observer = spawn(observerArgs, true, false);
    if (observer.pid <= 0 || observer.out == nullptr) {
        return 1;
    }
    char line[256];
    if (std::fgets(line, sizeof line, observer.out) == nullptr || std::strncmp(line, "ready", 5) != 0) {
        std::fprintf(stderr, "observer did not start\n");
        return 1;
    }
    /* The observer's own start-up is no part of the measure; its participant announces itself
     * meanwhile, and that traffic is left out of the count as well. */
    const int64_t t0 = realtimeNs();
    std::vector<pid_t> members;
    for (int i = 0; i < o.n; ++i) {
        Child c = spawn(memberArgs, false, o.quiet);
        if (c.pid > 0) {
            members.push_back(c.pid);
        }
    }
    const int64_t launched = realtimeNs();
    int64_t participantsAt = 0;
    int64_t doneAt = 0;
    long long counts[3] = {0, 0, 0};
    bool done = false;
    while (std::fgets(line, sizeof line, observer.out) != nullptr) {
        long long at = 0;
        if (std::sscanf(line, "participants %lld", &at) == 1) {
            participantsAt = at;
        } else if (std::sscanf(line, "done %lld %lld %lld %lld", &at, &counts[0], &counts[1], &counts[2]) == 4) {
            doneAt = at;
            done = true;
        } else if (std::sscanf(line, "timeout %lld %lld %lld %lld", &at, &counts[0], &counts[1], &counts[2]) == 4) {
            doneAt = at;
        }
    }
    fclose(observer.out);
    int status = 0;
    waitpid(observer.pid, &status, 0);
    /* Let the packets sent up to the end reach the socket before it stops. */
    std::this_thread::sleep_for(100ms);
    unsigned drops = 0;
    const std::vector<Packet> packets = sniffer.stop(&drops);
    int exited = 0;
    for (pid_t pid : members) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ++exited;  // a member that ended early failed
        } else {
            kill(pid, SIGTERM);
        }
    }
    for (pid_t pid : members) {
        (void) waitpid(pid, &status, 0);
    }

    std::printf("stack %s n %d endpoints/participant %d+%d: ", o.stack.c_str(), o.n, writers, readers);
    if (!done) {
        std::printf("TIMEOUT after %.3f s (participants %lld, publications %lld, subscriptions %lld)\n",
                    static_cast<double>(doneAt - t0) * 1e-9, counts[0], counts[1], counts[2]);
    } else {
        std::printf("participants %.3f s, all endpoints %.3f s (launching took %.3f s)\n",
                    static_cast<double>(participantsAt - t0) * 1e-9, static_cast<double>(doneAt - t0) * 1e-9,
                    static_cast<double>(launched - t0) * 1e-9);
    }
    if (exited > 0) {
        std::printf("  %d members ended early\n", exited);
    }
    if (counting) {
        uint64_t datagrams[kKinds] = {};
        uint64_t bytes[kKinds] = {};
        for (const auto &p : packets) {
            if (p.time >= t0 && p.time <= doneAt) {
                datagrams[p.kind] += 1;
                bytes[p.kind] += p.bytes;
            }
        }
        std::printf("  traffic until done (datagrams/bytes):");
        for (int k = 0; k < kKinds; ++k) {
            std::printf(" %s %llu/%llu", kKindNames[k], static_cast<unsigned long long>(datagrams[k]),
                        static_cast<unsigned long long>(bytes[k]));
        }
        /* Endpoint discovery by the submessage that opens each datagram (the first that names
         * an endpoint): how much is data, how much the reliability protocol around it. */
        uint64_t bySubmessage[256] = {};
        for (const auto &p : packets) {
            if (p.time >= t0 && p.time <= doneAt && p.kind == kSedp) {
                bySubmessage[p.submessage] += 1;
            }
        }
        std::printf("\n  sedp datagrams by first submessage:");
        for (int id = 0; id < 256; ++id) {
            const char *name = submessageName(static_cast<uint8_t>(id));
            if (bySubmessage[id] != 0 && name != nullptr) {
                std::printf(" %s %llu", name, static_cast<unsigned long long>(bySubmessage[id]));
            }
        }
        if (drops != 0) {
            std::printf(" (the packet socket dropped %u datagrams: counts are low)", drops);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return done && exited == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: discovery_scale run --stack ours|cyclone --n N [--timeout S] [--writers W] [--readers R] "
                 "[--quiet]\n"
                 "       discovery_scale member [--writers W] [--readers R]\n"
                 "       discovery_scale observe N publications subscriptions timeout_s\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        return usage();
    }
    const std::string mode = argv[1];
    if (mode == "observe") {
        if (argc != 6) {
            return usage();
        }
        return observe(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                       std::strtoul(argv[4], nullptr, 10), std::atoi(argv[5]));
    }
    RunOptions o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--stack" && hasValue) {
            o.stack = argv[++i];
        } else if (a == "--n" && hasValue) {
            o.n = std::atoi(argv[++i]);
        } else if (a == "--timeout" && hasValue) {
            o.timeoutS = std::atoi(argv[++i]);
        } else if (a == "--writers" && hasValue) {
            o.writers = std::atoi(argv[++i]);
        } else if (a == "--readers" && hasValue) {
            o.readers = std::atoi(argv[++i]);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            return usage();
        }
    }
    if (mode == "member") {
        return member(o.writers, o.readers);
    }
    if (mode == "run" && (o.stack == "ours" || o.stack == "cyclone") && o.n > 0) {
        return run(o);
    }
    return usage();
}
