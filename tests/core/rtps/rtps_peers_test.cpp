// Discovery peers added and removed while a participant runs, and participant indexes taken from 0
// upward past ports that others hold. Each test runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "dave/discovery/dave_peers.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

// Loopback only, no peers and no multicast: a participant finds others only through the peers it
// is given. Periodic announcements are far apart, so that what is checked comes from the peers.
ParticipantConfig quietConfig()
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
    config.initialPeers.clear();
    config.announcementPeriod = std::chrono::hours(1);
    config.endpointDiscovery = false;
    return config;
}

class Events : public ParticipantListener {
public:
    void onParticipantDiscovered(const disc::ParticipantData &data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discovered_.push_back(data.guid.prefix);
    }
    void onParticipantLost(const Guid &guid, bool expired) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lost_.emplace_back(guid.prefix, expired);
    }
    void onNetworkInterfaceChanged(const netio::InterfaceChange &change) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.push_back(change);
    }
    std::size_t changes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_.size();
    }
    bool discovered(const GuidPrefix &prefix)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(discovered_.begin(), discovered_.end(), prefix) != discovered_.end();
    }
    std::vector<std::pair<GuidPrefix, bool>> lost()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lost_;
    }

private:
    std::mutex mutex_;
    std::vector<GuidPrefix> discovered_;
    std::vector<std::pair<GuidPrefix, bool>> lost_;
    std::vector<netio::InterfaceChange> changes_;
};

bool knows(const Participant &p, const GuidPrefix &prefix)
{
    for (const auto &remote : p.remoteParticipants()) {
        if (remote.guid.prefix == prefix) {
            return true;
        }
    }
    return false;
}

// A UDP socket holding a port on loopback, as another process's participant would.
class HeldPort {
public:
    explicit HeldPort(uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~HeldPort()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace

TEST(EnginePeers, AddedAtRunTimeReachAParticipantAndRemovedOnesAreForgotten)
{
    Events eventsA;
    // A takes only the participants of its peers. B goes on announcing itself to A after the
    // removal (it answers A's announcements, and repeats its answer a little later): a participant
    // that takes unknown ones would rightly discover it again from one of those.
    ParticipantConfig configA = quietConfig();
    configA.acceptUnknownPeers = false;
    auto a = Participant::create(configA, &eventsA);
    auto b = Participant::create(quietConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(0, a->participantIndex());
    ASSERT_EQ(1, b->participantIndex());
    EXPECT_FALSE(knows(*a, b->guidPrefix()));

    // Indexes 0 to 2 at 127.0.0.1: three locators; B (index 1) answers A's announcement.
    int32_t count = 0;
    ASSERT_EQ(VOX_RETCODE_OK, dave::addPeer(*a, "[0-2]@127.0.0.1", &count));
    EXPECT_EQ(3, count);
    ASSERT_TRUE(testsupport::waitUntil([&] { return knows(*b, a->guidPrefix()) && knows(*a, b->guidPrefix()); }));
    // The listener hears of B on the receive thread just after B enters the table.
    EXPECT_TRUE(testsupport::waitUntil([&] { return eventsA.discovered(b->guidPrefix()); }));
    // The same peer again adds nothing.
    count = 0;
    ASSERT_EQ(VOX_RETCODE_OK, dave::addPeer(*a, "[0-2]@127.0.0.1", &count));
    EXPECT_EQ(0, count);

    // Removing it forgets B at once, reported as lost without lease expiry; what B still sends
    // is no longer taken.
    ASSERT_EQ(VOX_RETCODE_OK, dave::removePeer(*a, "[0-2]@127.0.0.1"));
    EXPECT_FALSE(knows(*a, b->guidPrefix()));
    const auto lost = eventsA.lost();
    ASSERT_EQ(1u, lost.size());
    EXPECT_EQ(b->guidPrefix(), lost[0].first);
    EXPECT_FALSE(lost[0].second);
    b->announce();
    EXPECT_TRUE(testsupport::holdsFor([&] { return !knows(*a, b->guidPrefix()); }, 1500ms));

    // Malformed descriptors are refused and change nothing.
    testsupport::LogCapture log;
    for (const char *bad : {"", "5-@127.0.0.1", "[3-1]@127.0.0.1", "not an address"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, dave::addPeer(*a, bad, nullptr));
        EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, dave::removePeer(*a, bad));
    }
    EXPECT_EQ(VOX_RETCODE_BAD_PARAMETER, dave::addPeer(*a, nullptr, nullptr));
}

TEST(EnginePeers, AutomaticIndexesGoFromZeroUpPastHeldPorts)
{
    const netio::WellKnownPorts &ports = netio::kInteroperableWellKnownPorts;
    // Index 0's metatraffic unicast port and index 2's user unicast port are held elsewhere.
    HeldPort meta0(static_cast<uint16_t>(netio::metatrafficUnicastPort(ports, testsupport::processDomain(), 0)));
    HeldPort user2(static_cast<uint16_t>(netio::userUnicastPort(ports, testsupport::processDomain(), 2)));
    ASSERT_TRUE(meta0.bound());
    ASSERT_TRUE(user2.bound());
    testsupport::LogCapture log;  // the ports tried and refused are logged
    auto first = Participant::create(quietConfig());
    auto second = Participant::create(quietConfig());
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1, first->participantIndex());
    EXPECT_EQ(3, second->participantIndex());

    // A fixed index whose ports are taken fails; a free fixed one is used as given.
    ParticipantConfig fixed = quietConfig();
    fixed.participantIndex = 1;
    EXPECT_EQ(nullptr, Participant::create(fixed));
    fixed.participantIndex = 0;
    EXPECT_EQ(nullptr, Participant::create(fixed));
    fixed.participantIndex = 4;
    auto fourth = Participant::create(fixed);
    ASSERT_NE(nullptr, fourth);
    EXPECT_EQ(4, fourth->participantIndex());
}

// A participant that watches the interfaces tells its listener of an address change.
TEST(EngineInterfaces, AddressChangesReachTheListener)
{
    Events events;
    ParticipantConfig config = quietConfig();
    config.monitorInterfaces = true;
    auto p = Participant::create(config, &events);
    ASSERT_NE(nullptr, p);
    if (std::system("ip addr add 10.78.0.1/32 dev lo >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "addresses cannot be changed here";
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return events.changes() >= 1; }));
    ASSERT_EQ(0, std::system("ip addr del 10.78.0.1/32 dev lo >/dev/null 2>&1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return events.changes() >= 2; }));
}
