// A participant whose host gains and loses addresses: it recomputes its locators, announces them,
// and its writers and readers are reached at the new address once the old one is gone. Each test
// moves to a network namespace of its own (on a thread, which the participants' threads and the
// `ip` commands inherit), makes a veth pair there and changes the addresses of one end; it is
// skipped where namespaces or interfaces cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netio/netio_locator.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"
#include "private_network.h"
#include "rtps_match_waiter.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

bool run(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

netio::Address v4(const char *text)
{
    netio::Address address{};
    bool v6 = false;
    EXPECT_TRUE(netio::parseAddress(text, &address, &v6));
    return address;
}

bool hasAddress(const std::vector<netio::Locator> &locators, const char *text)
{
    const netio::Address wanted = v4(text);
    return std::any_of(locators.begin(), locators.end(), [&](const netio::Locator &l) { return l.address == wanted; });
}

// The remote participant `prefix` as `p` knows it (empty locators when unknown).
disc::ParticipantData remoteOf(const Participant &p, const GuidPrefix &prefix)
{
    for (const auto &remote : p.remoteParticipants()) {
        if (remote.guid.prefix == prefix) {
            return remote;
        }
    }
    return {};
}

using Collector = testsupport::SampleCollector;

// Every interface that is up and not loopback (the veth end), discovery through the loopback
// address (the receive sockets are bound to every address), no multicast.
ParticipantConfig movingConfig()
{
    ParticipantConfig config;
    config.domainId = testsupport::processDomain();
    config.multicast = false;
    config.initialPeers = {"127.0.0.1"};
    config.announcementPeriod = 200ms;
    return config;
}

// Runs body in a private network with the veth pair made; false when that cannot be had.
template <typename Body>
bool withMovingHost(Body body)
{
    bool made = false;
    const bool entered = testsupport::runInPrivateNetwork([&] {
        made = run("ip link add rl0 type veth peer name rl1") && run("ip link set rl0 up") &&
               run("ip link set rl1 up") && run("ip addr add 10.77.3.1/32 dev rl0");
        if (made) {
            body();
        }
    });
    return entered && made;
}

// The participant's own changes as its listener hears them.
class OwnChanges : public ParticipantListener {
public:
    void onLocalParticipantChanged(const disc::ParticipantData &data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        participants_.push_back(data);
    }
    void onLocalEndpointChanged(const disc::EndpointData &data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        endpoints_.push_back(data);
    }
    std::vector<disc::ParticipantData> participants()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return participants_;
    }
    std::vector<disc::EndpointData> endpoints()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return endpoints_;
    }

private:
    std::mutex mutex_;
    std::vector<disc::ParticipantData> participants_;
    std::vector<disc::EndpointData> endpoints_;
};

}  // namespace

void reachedAtNewAddress()
{
    // The listeners outlive the participants, which call them until they are gone.
    testsupport::MatchWaiter writerMatched;
    testsupport::MatchWaiter readerMatched;
    Collector collector;
    OwnChanges changes;
    auto a = Participant::create(movingConfig(), &changes);
    auto b = Participant::create(movingConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(hasAddress(a->defaultUnicastLocators(), "10.77.3.1"));
    EXPECT_FALSE(a->updateLocators(false)) << "nothing changed yet";

    WriterConfig wc;
    wc.topicName = "Moving";
    wc.typeName = "Octets";
    wc.matchListener = &writerMatched;
    wc.heartbeatPeriod = 50ms;
    ReaderConfig rc;
    rc.topicName = "Moving";
    rc.typeName = "Octets";
    rc.matchListener = &readerMatched;
    auto writer = a->createWriter(wc);
    auto reader = b->createReader(rc, &collector);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(writerMatched.wait(30s));
    ASSERT_TRUE(readerMatched.wait(30s));
    const std::vector<uint8_t> payload = {0, 1, 0, 0, 1, 2, 3, 4};
    const VOXNtpTime now{1000, 0};
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, now, 1s));
    ASSERT_TRUE(collector.waitFor(1, 30s));

    EXPECT_TRUE(changes.participants().empty());
    EXPECT_TRUE(changes.endpoints().empty());

    // A second address: both participants take it and announce it.
    ASSERT_TRUE(run("ip addr add 10.77.3.2/32 dev rl0"));
    EXPECT_TRUE(a->updateLocators(false));
    EXPECT_TRUE(b->updateLocators(false));
    EXPECT_TRUE(hasAddress(a->metatrafficUnicastLocators(), "10.77.3.2"));
    EXPECT_TRUE(hasAddress(a->defaultUnicastLocators(), "10.77.3.2"));
    // The participant and its writer (on the participant's locators) are told once each, with
    // the new locators.
    ASSERT_EQ(1u, changes.participants().size());
    EXPECT_EQ(a->metatrafficUnicastLocators(), changes.participants()[0].metatrafficUnicast);
    EXPECT_EQ(a->defaultUnicastLocators(), changes.participants()[0].defaultUnicast);
    ASSERT_EQ(1u, changes.endpoints().size());
    EXPECT_EQ(writer->guid(), changes.endpoints()[0].guid);
    EXPECT_TRUE(hasAddress(changes.endpoints()[0].unicast, "10.77.3.2"));
    // Announcing everything again without a change is not a change.
    EXPECT_FALSE(a->updateLocators(true));
    EXPECT_EQ(1u, changes.participants().size());
    EXPECT_EQ(1u, changes.endpoints().size());
    EXPECT_TRUE(testsupport::waitUntil(
            [&] { return hasAddress(remoteOf(*b, a->guidPrefix()).defaultUnicast, "10.77.3.2"); }));

    // The first address goes: what is written now reaches the reader only at the second one.
    ASSERT_TRUE(run("ip addr del 10.77.3.1/32 dev rl0"));
    EXPECT_TRUE(a->updateLocators(false));
    EXPECT_TRUE(b->updateLocators(false));
    EXPECT_FALSE(hasAddress(a->defaultUnicastLocators(), "10.77.3.1"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto seen = remoteOf(*a, b->guidPrefix());
        return !hasAddress(seen.metatrafficUnicast, "10.77.3.1") && hasAddress(seen.metatrafficUnicast, "10.77.3.2");
    }));
    // The reader is on its participant's locators and announces none of its own: the writer
    // reaches it at the new default locators of the reader's participant.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto seen = remoteOf(*a, b->guidPrefix());
        return !hasAddress(seen.defaultUnicast, "10.77.3.1") && hasAddress(seen.defaultUnicast, "10.77.3.2");
    }));
    bool readerKnown = false;
    for (const auto &remote : a->remoteEndpoints()) {
        if (remote.guid == reader->guid()) {
            readerKnown = true;
            EXPECT_TRUE(remote.unicast.empty());
        }
    }
    EXPECT_TRUE(readerKnown);
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, now, 1s));
    EXPECT_TRUE(collector.waitFor(2, 30s));

    writer.reset();
    reader.reset();
}

void unchangedAndLoopbackFallback()
{
    auto a = Participant::create(movingConfig());
    ASSERT_NE(nullptr, a);
    const auto before = a->defaultUnicastLocators();
    EXPECT_FALSE(a->updateLocators(true));
    EXPECT_EQ(before, a->defaultUnicastLocators());
    // The only other address gone: the participant falls back to the loopback address.
    ASSERT_TRUE(run("ip addr del 10.77.3.1/32 dev rl0"));
    EXPECT_TRUE(a->updateLocators(false));
    EXPECT_TRUE(hasAddress(a->defaultUnicastLocators(), "127.0.0.1"));
    EXPECT_FALSE(hasAddress(a->defaultUnicastLocators(), "10.77.3.1"));
}

TEST(Relocation, EndpointsAreReachedAtTheNewAddressAfterTheOldOneGoes)
{
    if (!withMovingHost(reachedAtNewAddress)) {
        GTEST_SKIP() << "no private network with interfaces of its own here";
    }
}

TEST(Relocation, UnchangedLocatorsStayAndLoopbackIsTheLastResort)
{
    if (!withMovingHost(unchangedAndLoopbackFallback)) {
        GTEST_SKIP() << "no private network with interfaces of its own here";
    }
}
