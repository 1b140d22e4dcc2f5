#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "netio/netio_shmem.h"
#include "netio_collector.h"

using namespace vox::netio;
using namespace std::chrono_literals;

namespace {

using testsupport::Collector;

/* Segment prefix unique to this run. */
ShmemTransportProperty runProperty()
{
    static const std::string prefix = [] {
        std::random_device rd;
        return "rdvtest" + std::to_string(::getpid()) + "t" + std::to_string(rd() % 100000);
    }();
    ShmemTransportProperty property;
    property.segmentPrefix = prefix;
    property.geometry.slotCount = 16;
    property.geometry.slotSize = 4096;
    return property;
}

bool sendText(Transport &transport, const Locator &to, const std::string &a, const std::string &b = "")
{
    const ConstBuffer buffers[] = {{a.data(), a.size()}, {b.data(), b.size()}};
    return transport.send(to, buffers, b.empty() ? 1 : 2);
}

TEST(ShmemTransport, PortsOfOneDomainExchangeMessagesAndAreExclusive)
{
    auto receiver = createShmemTransport(runProperty());
    auto sender = createShmemTransport(runProperty());
    ASSERT_TRUE(receiver && sender);
    EXPECT_EQ(receiver->kind(), kLocatorKindShmem);
    EXPECT_STREQ(receiver->typeName(), "shmem");
    EXPECT_EQ(receiver->messageSizeMax(), 4096u);

    const auto locators = receiver->unicastLocators(7411);
    ASSERT_EQ(locators.size(), 1u);
    const Locator to = locators.front();
    EXPECT_EQ(to.kind, kLocatorKindShmem);
    EXPECT_EQ(to.port, 7411u);
    EXPECT_FALSE(isMulticastAddress(to.address));

    EXPECT_FALSE(sendText(*sender, to, "nobody listens"));
    Collector collector;
    auto resource = receiver->openReceive(to, &collector);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->locator(), to);
    Collector other;
    EXPECT_FALSE(sender->openReceive(to, &other));  // the port is taken

    EXPECT_TRUE(sender->canSendTo(to));
    ASSERT_TRUE(sendText(*sender, to, "one"));
    ASSERT_TRUE(sendText(*sender, to, "gath", "ered"));
    ASSERT_TRUE(collector.waitFor(2, 30s));
    EXPECT_EQ(collector.texts(), (std::vector<std::string>{"one", "gathered"}));
    EXPECT_EQ(collector.receivedOn(), to);
    /* A message goes as far as the receiver's slots take it: the largest message and the
     * headroom for the framing around a sample of that size. */
    const std::size_t slot = 4096u + ShmemTransportProperty::kSlotHeadroomDefault;
    EXPECT_EQ(sender->messageSizeMaxTo(to), slot);
    EXPECT_FALSE(sendText(*sender, to, std::string(slot + 1, 'x')));
    ASSERT_TRUE(sendText(*sender, to, std::string(slot, 'y')));
    ASSERT_TRUE(collector.waitFor(3, 30s));
    EXPECT_EQ(collector.texts().back(), std::string(slot, 'y'));
    const auto stats = sender->statistics();
    EXPECT_EQ(stats.datagramsSent, 3u);
    EXPECT_EQ(stats.sendFailures, 2u);
    EXPECT_EQ(receiver->statistics().datagramsReceived, 3u);

    /* Each destination answers for its own slots, not the sender's. */
    ShmemTransportProperty smallProperty = runProperty();
    smallProperty.geometry.slotSize = 1024;
    auto small = createShmemTransport(smallProperty);
    ASSERT_TRUE(small);
    const Locator toSmall = small->unicastLocators(7412).front();
    EXPECT_EQ(sender->messageSizeMaxTo(toSmall), 4096u);  // nobody listens yet: the largest message
    Collector smallCollector;
    auto smallResource = small->openReceive(toSmall, &smallCollector);
    ASSERT_TRUE(smallResource);
    EXPECT_EQ(sender->messageSizeMaxTo(toSmall), 1024u + ShmemTransportProperty::kSlotHeadroomDefault);
    EXPECT_EQ(small->messageSizeMax(), 1024u);
}

// A receive thread that keeps looking for messages after each one (instead of sleeping) takes
// every message in order, whether they come one at a time (each found by the poll, the sender
// skipping the wake-up of a reader that does not sleep) or as a burst that fills the ring, and
// stops when its resource goes even in the middle of a long poll.
TEST(ShmemTransport, APollingReceiverTakesEveryMessageInOrderAndStopsWhilePolling)
{
    ShmemTransportProperty property = runProperty();
    property.receivePollTime = std::chrono::seconds(5);
    auto receiver = createShmemTransport(property);
    auto sender = createShmemTransport(runProperty());
    ASSERT_TRUE(receiver && sender);
    const Locator to = receiver->unicastLocators(7413).front();
    Collector collector;
    auto resource = receiver->openReceive(to, &collector);
    ASSERT_TRUE(resource);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back("single " + std::to_string(i));
        ASSERT_TRUE(sendText(*sender, to, expected.back()));
        ASSERT_TRUE(collector.waitFor(expected.size(), 30s));
    }
    for (int i = 0; i < 16; ++i) {
        expected.push_back("burst " + std::to_string(i));
        ASSERT_TRUE(sendText(*sender, to, expected.back()));
    }
    ASSERT_TRUE(collector.waitFor(expected.size(), 30s));
    EXPECT_EQ(collector.texts(), expected);
    resource.reset();  // the thread is polling: it must notice the stop
    EXPECT_EQ(receiver->statistics().datagramsReceived, expected.size());
}

// Senders that go round more ports than a thread keeps handles for, from several transports
// (one of them replaced by a new one midway, another sending from a second thread), put every
// message into its own port's queue, in order.
TEST(ShmemTransport, SendersGoingRoundManyPortsReachEachPortInOrder)
{
    auto receiver = createShmemTransport(runProperty());
    ASSERT_TRUE(receiver);
    constexpr int kPorts = 6;
    std::vector<Locator> to;
    std::vector<std::unique_ptr<Collector>> collectors;
    std::vector<std::unique_ptr<ReceiveResource>> resources;
    for (int i = 0; i < kPorts; ++i) {
        to.push_back(receiver->unicastLocators(7420u + static_cast<uint32_t>(i)).front());
        collectors.push_back(std::make_unique<Collector>());
        resources.push_back(receiver->openReceive(to.back(), collectors.back().get()));
        ASSERT_TRUE(resources.back());
    }
    auto first = createShmemTransport(runProperty());
    auto second = createShmemTransport(runProperty());
    ASSERT_TRUE(first && second);
    constexpr int kRounds = 6;
    std::vector<std::vector<std::string>> expected(kPorts);
    for (int round = 0; round < kRounds; ++round) {
        if (round == kRounds / 2) {
            first = createShmemTransport(runProperty());  // the old one's handles go with it
            ASSERT_TRUE(first);
        }
        for (int i = 0; i < kPorts; ++i) {
            const int port = (round % 2 == 0) ? i : kPorts - 1 - i;
            Transport &sender = (i % 2 == 0) ? *first : *second;
            expected[port].push_back("r" + std::to_string(round) + "p" + std::to_string(port));
            ASSERT_TRUE(sendText(sender, to[port], expected[port].back()));
        }
        std::string text = "t" + std::to_string(round);
        bool sent = false;
        std::thread([&] { sent = sendText(*second, to[round % kPorts], text); }).join();
        ASSERT_TRUE(sent);
        expected[round % kPorts].push_back(text);
        for (int port = 0; port < kPorts; ++port) {
            ASSERT_TRUE(collectors[port]->waitFor(expected[port].size(), 30s)) << port;
        }
    }
    for (int port = 0; port < kPorts; ++port) {
        EXPECT_EQ(collectors[port]->texts(), expected[port]) << port;
    }
}

/* Sends from a thread-local object's destructor, that is at its thread's end, possibly after
 * the thread's kept send handles are gone. */
struct SendAtThreadEnd {
    Transport *transport = nullptr;
    std::vector<std::pair<Locator, std::string>> messages;
    std::vector<bool> *report = nullptr;  // whether each went out
    ~SendAtThreadEnd()
    {
        for (const auto &m : messages) {
            report->push_back(sendText(*transport, m.first, m.second));
        }
    }
};

// A thread that sends at its end, from destructors of its thread-locals made before and after
// its first send (so before and after its kept handles are released), reaches every port, to
// ports it kept handles for and to one it never sent to, and a transport destroyed on a
// thread that sent through it leaves the thread's other sends working.
TEST(ShmemTransport, SendsAtAThreadsEndArriveWhetherItsKeptHandlesAreGoneOrNot)
{
    auto receiver = createShmemTransport(runProperty());
    auto sender = createShmemTransport(runProperty());
    ASSERT_TRUE(receiver && sender);
    constexpr int kPorts = 3;
    std::vector<Locator> to;
    std::vector<std::unique_ptr<Collector>> collectors;
    std::vector<std::unique_ptr<ReceiveResource>> resources;
    for (int i = 0; i < kPorts; ++i) {
        to.push_back(receiver->unicastLocators(7440u + static_cast<uint32_t>(i)).front());
        collectors.push_back(std::make_unique<Collector>());
        resources.push_back(receiver->openReceive(to.back(), collectors.back().get()));
        ASSERT_TRUE(resources.back());
    }
    std::vector<bool> earlyReport;
    std::vector<bool> lateReport;
    bool during = false;
    std::thread([&] {
        /* Made before the first send: destroyed after what that send keeps. */
        thread_local SendAtThreadEnd early;
        early.transport = sender.get();
        early.report = &earlyReport;
        early.messages = {{to[0], "early0"}, {to[2], "early2"}};
        auto doomed = createShmemTransport(runProperty());
        during = doomed && sendText(*doomed, to[1], "doomed1") && sendText(*sender, to[0], "during0") &&
                 sendText(*sender, to[1], "during1");
        doomed.reset();  // its kept handle on this thread goes with it
        during = during && sendText(*sender, to[1], "after1");
        /* Made after the first send: destroyed before what it keeps. */
        thread_local SendAtThreadEnd late;
        late.transport = sender.get();
        late.report = &lateReport;
        late.messages = {{to[1], "late1"}, {to[0], "late0"}};
    }).join();
    EXPECT_TRUE(during);
    EXPECT_EQ(earlyReport, (std::vector<bool>{true, true}));
    EXPECT_EQ(lateReport, (std::vector<bool>{true, true}));
    const std::vector<std::vector<std::string>> expected = {
            {"during0", "late0", "early0"}, {"doomed1", "during1", "after1", "late1"}, {"early2"}};
    for (int port = 0; port < kPorts; ++port) {
        ASSERT_TRUE(collectors[port]->waitFor(expected[port].size(), 30s)) << port;
        EXPECT_EQ(collectors[port]->texts(), expected[port]) << port;
    }
}

TEST(ShmemTransport, LocatorsOfAnotherDomainOrKindAreNotReachable)
{
    auto transport = createShmemTransport(runProperty());
    ASSERT_TRUE(transport);
    ShmemTransportProperty otherProperty = runProperty();
    otherProperty.segmentPrefix += "other";
    auto other = createShmemTransport(otherProperty);
    ASSERT_TRUE(other);

    const Locator foreign = other->unicastLocators(7411).front();
    EXPECT_FALSE(transport->canSendTo(foreign));
    EXPECT_FALSE(sendText(*transport, foreign, "x"));
    Locator udp = makeUdpv4Locator(0x7f000001, 7411);
    EXPECT_FALSE(transport->canSendTo(udp));
    Collector collector;
    EXPECT_FALSE(transport->openReceive(udp, &collector));
    Locator multicast = transport->unicastLocators(7400).front();
    multicast.address[0] = 0xff;
    EXPECT_FALSE(transport->openReceive(multicast, &collector));
}

TEST(ShmemTransport, BadPropertiesAreRefused)
{
    ShmemTransportProperty property = runProperty();
    property.geometry.slotCount = 3;
    EXPECT_FALSE(createShmemTransport(property));
    property = runProperty();
    property.segmentPrefix = "a/b";
    EXPECT_FALSE(createShmemTransport(property));
    property = runProperty();
    property.slotHeadroom = 100;  // slots are multiples of 8 octets
    EXPECT_FALSE(createShmemTransport(property));
    /* The headroom stops at the largest slot: the largest message stays allowed. */
    property = runProperty();
    property.geometry.slotCount = 1;
    property.geometry.slotSize = shm::kSlotSizeMax;
    auto largest = createShmemTransport(property);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->messageSizeMax(), shm::kSlotSizeMax);
}

TEST(ShmemTransport, ASenderFollowsAReceiverThatRestartsOnThePortAndNoSegmentIsLeft)
{
    auto receiver = createShmemTransport(runProperty());
    auto sender = createShmemTransport(runProperty());
    const Locator to = receiver->unicastLocators(7413).front();
    const std::string name = shm::segmentName(runProperty().segmentPrefix, 7413);
    {
        Collector collector;
        auto resource = receiver->openReceive(to, &collector);
        ASSERT_TRUE(sendText(*sender, to, "first"));
        ASSERT_TRUE(collector.waitFor(1, 30s));
        EXPECT_TRUE(shm::segmentExists(name));
    }
    EXPECT_FALSE(shm::segmentExists(name));
    Collector collector;
    auto resource = receiver->openReceive(to, &collector);
    ASSERT_TRUE(resource);
    ASSERT_TRUE(sendText(*sender, to, "second"));
    ASSERT_TRUE(collector.waitFor(1, 30s));
    EXPECT_EQ(collector.texts(), std::vector<std::string>{"second"});
}

}  // namespace
