/* Two processes, each in a network namespace of its own joined by a veth pair, find each other
 * by IPv6 multicast alone (no UDPv4, no initial peers) and exchange samples. The loopback device
 * does not carry IPv6 multicast, and two processes sharing one namespace would reach each other's
 * unicast locators only through it: the pair of namespaces makes every datagram cross the link. */
#include <gtest/gtest.h>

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
#include "rtps_match_waiter.h"
#include "rtps_pipe_bytes.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

constexpr int kSamples = 20;
constexpr auto kStepWait = 10s;
constexpr auto kMatchWait = 20s;

/* Results of the run (the writer's exit code, too); kSkipped: namespaces, veth devices or the
 * ip tool are not available. */
enum Result : int {
    kPassed = 0,
    kNoPipe,
    kReaderSetupFailed,
    kWriterSetupFailed,
    kWriterParticipantFailed,
    kWrongOwnLocators,
    kNoMatch,
    kWriteFailed,
    kWrongPeerLocators,
    kReaderDidNotReceive,
    kReaderFailed,
    kSkipped,
};

/* The veth ends and their addresses (unique-local, added without duplicate address detection so
 * that they are usable at once rather than "tentative" for a while). */
constexpr const char *kWriterEnd = "rfv0";
constexpr const char *kReaderEnd = "rfv1";
constexpr const char *kWriterAddress = "fd00::1";
constexpr const char *kReaderAddress = "fd00::2";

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

using testsupport::readByte;
using testsupport::writeByte;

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

using testsupport::MatchWaiter;

/* The reader process: moves into a namespace of its own, waits until the writer process has
 * given it its end of the pair, brings that end up and reads. Exit codes: 0 read everything,
 * 1 setup failed, 2 no participant or wrong locators, 3 samples missing, kSkipped: no namespace. */
int runReader(int fromParent, int toParent, int toWriter)
{
    const ino_t before = currentNetworkNamespace();
    if (unshare(CLONE_NEWNET) != 0 || currentNetworkNamespace() == before) {
        writeByte(toParent, 'S');
        return kSkipped;
    }
    writeByte(toParent, 'R');
    if (readByte(fromParent, kStepWait) != 'G') {
        return 1;
    }
    const std::string setup = std::string("ip link set ") + kReaderEnd + " up && ip -6 addr add " + kReaderAddress +
                              "/64 dev " + kReaderEnd + " nodad";
    if (std::system(setup.c_str()) != 0) {
        return 1;
    }
    Collector collector;
    auto participant = Participant::create(multicastOnlyV6(kReaderEnd));
    if (participant == nullptr || !allOn(participant->metatrafficUnicastLocators(), kReaderAddress)) {
        return 2;
    }
    ReaderConfig rc;
    rc.topicName = "Ring";
    rc.typeName = "RingType";
    auto reader = participant->createReader(rc, &collector);
    const bool ok = reader != nullptr && collector.waitFor(kSamples, kMatchWait + kStepWait);
    writeByte(toWriter, ok ? 'Y' : 'N');
    reader.reset();
    participant.reset();
    return ok ? 0 : 3;
}

/* The writer process: moves into a namespace of its own, makes the veth pair with the other end
 * in the reader's namespace, then writes once matched and waits for the reader's verdict. */
int runWriter(pid_t reader, int toParent, int fromReader)
{
    const ino_t before = currentNetworkNamespace();
    if (unshare(CLONE_NEWNET) != 0 || currentNetworkNamespace() == before) {
        writeByte(toParent, 'S');
        return kSkipped;
    }
    const std::string setup = std::string("ip link add ") + kWriterEnd + " type veth peer name " + kReaderEnd +
                              " netns " + std::to_string(reader) + " >/dev/null 2>&1 && ip link set " + kWriterEnd +
                              " up && ip -6 addr add " + kWriterAddress + "/64 dev " + kWriterEnd + " nodad";
    if (std::system(setup.c_str()) != 0) {
        writeByte(toParent, 'S');  // no veth devices here
        return kSkipped;
    }
    writeByte(toParent, 'R');
    MatchWaiter matched;
    auto participant = Participant::create(multicastOnlyV6(kWriterEnd));
    if (participant == nullptr) {
        return kWriterParticipantFailed;
    }
    if (!allOn(participant->metatrafficUnicastLocators(), kWriterAddress) ||
        !allOn(participant->defaultUnicastLocators(), kWriterAddress)) {
        return kWrongOwnLocators;
    }
    WriterConfig wc;
    wc.topicName = "Ring";
    wc.typeName = "RingType";
    wc.keepAll = true;  // the reader may match us later than we match it: it gets every sample
    wc.matchListener = &matched;
    auto writer = participant->createWriter(wc);
    if (writer == nullptr || !matched.wait(kMatchWait)) {
        return kNoMatch;
    }
    /* What the peer announced must be reachable over the link: its veth address. */
    const auto remotes = participant->remoteParticipants();
    if (remotes.size() != 1 || !allOn(remotes[0].metatrafficUnicast, kReaderAddress) ||
        !allOn(remotes[0].defaultUnicast, kReaderAddress)) {
        return kWrongPeerLocators;
    }
    for (int i = 1; i <= kSamples; ++i) {
        const uint8_t payload[] = {0, 1, 0, 0, static_cast<uint8_t>(i), 0, 0, 0};
        if (writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, Time{1, 0}, 1s) != VOX_RETCODE_OK) {
            return kWriteFailed;
        }
    }
    return readByte(fromReader, kMatchWait + kStepWait) == 'Y' ? kPassed : kReaderDidNotReceive;
}

/* Reaps a child within the given time, killing it when it does not end by then. */
int reap(pid_t pid, std::chrono::milliseconds timeout)
{
    int status = 0;
    for (auto waited = 0ms; waited < timeout; waited += 100ms) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

int exitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() { closeBoth(); }
    bool open() { return pipe(fd) == 0; }
    void closeEnd(int i)
    {
        if (fd[i] >= 0) {
            close(fd[i]);
            fd[i] = -1;
        }
    }
    void closeBoth()
    {
        closeEnd(0);
        closeEnd(1);
    }
};

/* Both participants run in children forked while this process has one thread (a forked child
 * of a threaded process may not start threads under the thread sanitizer), and only the
 * children enter the namespaces: this process stays where it is. */
int runInPrivateNetworks()
{
    if (std::system("ip -V >/dev/null 2>&1") != 0) {
        return kSkipped;
    }
    Pipe toReader;
    Pipe fromReader;
    Pipe fromWriter;
    Pipe verdict;  // reader to writer
    if (!toReader.open() || !fromReader.open() || !fromWriter.open() || !verdict.open()) {
        return kNoPipe;
    }
    const pid_t reader = fork();
    if (reader == 0) {
        toReader.closeEnd(1);
        fromReader.closeEnd(0);
        fromWriter.closeBoth();
        verdict.closeEnd(0);
        _exit(runReader(toReader.fd[0], fromReader.fd[1], verdict.fd[1]));
    }
    int result = kPassed;
    pid_t writer = -1;
    const int readerReady = readByte(fromReader.fd[0], kStepWait);
    if (readerReady == 'S') {
        result = kSkipped;
    } else if (readerReady != 'R') {
        result = kReaderSetupFailed;
    } else {
        writer = fork();
        if (writer == 0) {
            toReader.closeBoth();
            fromReader.closeBoth();
            fromWriter.closeEnd(0);
            verdict.closeEnd(1);
            _exit(runWriter(reader, fromWriter.fd[1], verdict.fd[0]));
        }
        const int writerReady = readByte(fromWriter.fd[0], kStepWait);
        if (writerReady == 'S') {
            result = kSkipped;
        } else if (writerReady != 'R') {
            result = kWriterSetupFailed;
        } else {
            writeByte(toReader.fd[1], 'G');
        }
    }
    toReader.closeBoth();  // a reader still waiting for its go ends now
    verdict.closeBoth();
    if (writer > 0) {
        const int status = reap(writer, 2 * kMatchWait + 2 * kStepWait);
        if (result == kPassed) {
            result = exitCode(status) >= 0 ? exitCode(status) : kWriterSetupFailed;
        }
    }
    const int readerExit = exitCode(reap(reader, kStepWait));
    if (result == kPassed && readerExit != 0) {
        result = kReaderFailed;
    }
    if (result != kPassed && result != kSkipped) {
        std::fprintf(stderr, "reader exit code %d\n", readerExit);
    }
    return result;
}

}  // namespace

TEST(Ipv6Multicast, TwoProcessesDiscoverEachOtherAndExchangeSamples)
{
    const int result = runInPrivateNetworks();
    if (result == kSkipped) {
        GTEST_SKIP() << "network namespaces, veth devices or the ip tool are not available";
    }
    EXPECT_EQ(kPassed, result);
}
