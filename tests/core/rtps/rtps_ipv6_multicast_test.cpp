/* Two processes, each in a network namespace of its own joined by a veth pair, find each other
 * by IPv6 multicast alone (no UDPv4, no initial peers) and exchange samples. The loopback device
 * does not carry IPv6 multicast, and two processes sharing one namespace would reach each other's
 * unicast locators only through it: the pair of namespaces makes every datagram cross the link. */
#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "rtps/rtps_participant.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

constexpr int kSamples = 20;
constexpr auto kStepWait = 10s;
constexpr auto kMatchWait = 20s;

/* Results of the run; kSkipped: namespaces, veth or the ip tool are not available. */
enum Result : int {
    kPassed = 0,
    kNoPipe,
    kChildSetupFailed,
    kParentParticipantFailed,
    kWrongOwnLocators,
    kNoMatch,
    kWriteFailed,
    kWrongPeerLocators,
    kChildDidNotReceive,
    kChildFailed,
    kSkipped,
};

/* The veth ends and their addresses (unique-local, added without duplicate address detection so
 * that they are usable at once rather than "tentative" for a while). */
constexpr const char *kParentEnd = "rfv0";
constexpr const char *kChildEnd = "rfv1";
constexpr const char *kParentAddress = "fd00::1";
constexpr const char *kChildAddress = "fd00::2";

ino_t currentNetworkNamespace()
{
    struct stat st {};
    return stat("/proc/thread-self/ns/net", &st) == 0 ? st.st_ino : 0;
}

ParticipantConfig multicastOnlyV6(const char *interfaceName)
{
    ParticipantConfig config;
    config.domainId = 3;
    config.udpv4 = false;
    config.udpv6 = true;
    config.udpv6Property.interfaceAllowList = {interfaceName};
    config.multicast = true;  // the default IPv6 group, ff02::1
    config.initialPeers.clear();
    config.announcementPeriod = 200ms;
    return config;
}

netio::Address addressOf(const char *text)
{
    netio::Address address{};
    bool v6 = false;
    (void) netio::parseAddress(text, &address, &v6);
    return address;
}

/* True when every locator is a UDPv6 one on the given address (and there is at least one). */
bool allOn(const std::vector<netio::Locator> &locators, const char *address)
{
    if (locators.empty()) {
        return false;
    }
    for (const auto &locator : locators) {
        if (locator.kind != netio::kLocatorKindUdpv6 || locator.address != addressOf(address)) {
            return false;
        }
    }
    return true;
}

int readByte(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return -1;
    }
    uint8_t b = 0;
    return read(fd, &b, 1) == 1 ? b : -1;
}

void writeByte(int fd, uint8_t b)
{
    (void) !write(fd, &b, 1);
}

class Collector : public ReaderListener {
public:
    void onSample(const Sample &s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s.payload.size() == 8 && s.payload[4] == count_ + 1) {
            ++count_;
        }
        cv_.notify_all();
    }
    bool waitFor(int n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return count_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

class MatchWaiter : public MatchListener {
public:
    void onMatched(const Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        matched_ = true;
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return matched_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool matched_ = false;
};

/* The child: moves into a namespace of its own, waits for the parent to give it the other end
 * of the pair, brings that end up and reads. Exit codes: 0 read everything, 1 setup failed,
 * 2 no participant or wrong locators, 3 samples missing. */
int runChild(int fromParent, int toParent)
{
    const ino_t before = currentNetworkNamespace();
    if (unshare(CLONE_NEWNET) != 0 || currentNetworkNamespace() == before) {
        writeByte(toParent, 'S');
        return 1;
    }
    writeByte(toParent, 'R');
    if (readByte(fromParent, kStepWait) != 'G') {
        return 1;
    }
    const std::string setup = std::string("ip link set ") + kChildEnd + " up && ip -6 addr add " + kChildAddress +
                              "/64 dev " + kChildEnd + " nodad";
    if (std::system(setup.c_str()) != 0) {
        return 1;
    }
    Collector collector;
    auto participant = Participant::create(multicastOnlyV6(kChildEnd));
    if (participant == nullptr || !allOn(participant->metatrafficUnicastLocators(), kChildAddress)) {
        return 2;
    }
    ReaderConfig rc;
    rc.topicName = "Ring";
    rc.typeName = "RingType";
    auto reader = participant->createReader(rc, &collector);
    const bool ok = reader != nullptr && collector.waitFor(kSamples, kMatchWait + kStepWait);
    writeByte(toParent, ok ? 'Y' : 'N');
    reader.reset();
    participant.reset();
    return ok ? 0 : 3;
}

/* Reaps the child within a bounded time, killing it when it does not end. */
int reap(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

int runWriter(int fromChild)
{
    MatchWaiter matched;
    auto participant = Participant::create(multicastOnlyV6(kParentEnd));
    if (participant == nullptr) {
        return kParentParticipantFailed;
    }
    if (!allOn(participant->metatrafficUnicastLocators(), kParentAddress) ||
        !allOn(participant->defaultUnicastLocators(), kParentAddress)) {
        return kWrongOwnLocators;
    }
    WriterConfig wc;
    wc.topicName = "Ring";
    wc.typeName = "RingType";
    wc.keepAll = true;
    wc.matchListener = &matched;
    auto writer = participant->createWriter(wc);
    if (writer == nullptr || !matched.wait(kMatchWait)) {
        return kNoMatch;
    }
    /* What the peer announced must be reachable over the link: its veth address. */
    const auto remotes = participant->remoteParticipants();
    if (remotes.size() != 1 || !allOn(remotes[0].metatrafficUnicast, kChildAddress) ||
        !allOn(remotes[0].defaultUnicast, kChildAddress)) {
        return kWrongPeerLocators;
    }
    for (int i = 1; i <= kSamples; ++i) {
        const uint8_t payload[] = {0, 1, 0, 0, static_cast<uint8_t>(i), 0, 0, 0};
        if (writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, Time{1, 0}, 1s) != WriteResult::Ok) {
            return kWriteFailed;
        }
    }
    return readByte(fromChild, kMatchWait + kStepWait) == 'Y' ? kPassed : kChildDidNotReceive;
}

/* Runs on a thread of its own, so that only it (and what it starts) enters the namespaces. */
int runInPrivateNetworks()
{
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip -V >/dev/null 2>&1") != 0) {
        return kSkipped;
    }
    int down[2];
    int up[2];
    if (pipe(down) != 0) {
        return kNoPipe;
    }
    if (pipe(up) != 0) {
        close(down[0]);
        close(down[1]);
        return kNoPipe;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(down[1]);
        close(up[0]);
        _exit(runChild(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    int result = kPassed;
    const int ready = readByte(up[0], kStepWait);
    if (ready == 'S') {
        result = kSkipped;  // the child could not have a namespace of its own
    } else if (ready != 'R') {
        result = kChildSetupFailed;
    } else {
        const std::string setup = std::string("ip link add ") + kParentEnd + " type veth peer name " + kChildEnd +
                                  " netns " + std::to_string(pid) + " >/dev/null 2>&1 && ip link set " + kParentEnd +
                                  " up && ip -6 addr add " + kParentAddress + "/64 dev " + kParentEnd + " nodad";
        if (std::system(setup.c_str()) != 0) {
            result = kSkipped;  // no veth devices here
        } else {
            writeByte(down[1], 'G');
            result = runWriter(up[0]);
        }
    }
    close(down[1]);  // a child still waiting for its go ends now
    const int status = reap(pid);
    close(up[0]);
    if (result == kPassed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        result = kChildFailed;
    }
    if (result != kPassed && result != kSkipped && WIFEXITED(status)) {
        std::fprintf(stderr, "child exit code %d\n", WEXITSTATUS(status));
    }
    return result;
}

}  // namespace

TEST(Ipv6Multicast, TwoProcessesDiscoverEachOtherAndExchangeSamples)
{
    int result = -1;
    std::thread worker([&] { result = runInPrivateNetworks(); });
    worker.join();
    if (result == kSkipped) {
        GTEST_SKIP() << "network namespaces, veth devices or the ip tool are not available";
    }
    EXPECT_EQ(kPassed, result);
}
