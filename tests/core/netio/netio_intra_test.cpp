/*
 * Exercises the in-process transport through its public interface, mostly with two transports in
 * one process. One opens a receive port with a Collector as listener, the other sends to the
 * locator the first gave out. The listener is filled from outside the test's own code, so a test
 * waits with waitFor before it compares texts. The cases cover order, size limits, port ownership,
 * closing during a poll, the process address after a fork and a refused property.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "netio/netio_intra.h"
#include "netio_collector.h"

using namespace vox::netio;
using namespace std::chrono_literals;

namespace {

using testsupport::Collector;

bool sendText(Transport &t, const Locator &to, const std::string &a, const std::string &b = "")
{
    // The second piece is empty unless given, so a plain send also passes a zero-length buffer in
    // the gather list.
    const ConstBuffer buffers[] = {{a.data(), a.size()}, {b.data(), b.size()}};
    return t.send(to, buffers, 2);
}

TEST(IntraTransport, ParticipantsOfOneProcessHandMessagesOverInOrder)
{
    IntraTransportProperty property;
    property.messageSizeMax = 64;
    auto a = createIntraTransport(property);
    auto b = createIntraTransport(property);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind(), kLocatorKindIntra);
    const Locator to = a->unicastLocators(7421).front();
    EXPECT_EQ(to.address, intraProcessAddress());
    // Nobody has opened the port yet, so the send reports failure instead of queueing the message
    // for a later receiver.
    EXPECT_FALSE(sendText(*b, to, "nobody"));
    // Declared before the port so that it is destroyed after it: the port holds a pointer to this
    // listener.
    Collector texts;
    auto port = a->openReceive(to, &texts);
    ASSERT_TRUE(port);
    Collector other;
    EXPECT_FALSE(b->openReceive(to, &other));  // one owner per port in the process
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(sendText(*b, to, "m", std::to_string(i)));
    }
    ASSERT_TRUE(texts.waitFor(100, 30s));
    const auto got = texts.texts();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)], "m" + std::to_string(i));
    }
    // 65 bytes is one more than the messageSizeMax of 64 set above.
    EXPECT_FALSE(sendText(*b, to, std::string(65, 'x')));
    Locator foreign = to;
    // Flipping one bit of the last byte keeps kind and port but names a different process, which
    // this transport cannot reach.
    foreign.address[15] ^= 1;
    EXPECT_FALSE(b->canSendTo(foreign));
    EXPECT_FALSE(sendText(*b, foreign, "x"));
    port.reset();
    EXPECT_FALSE(sendText(*b, to, "closed"));
    /* The port is free again. */
    EXPECT_TRUE(a->openReceive(to, &texts));
}

// A receive thread that keeps looking for messages after each one takes every message in order,
// one at a time or in a burst, and stops when its port goes even in the middle of a long poll.
TEST(IntraTransport, APollingReceiverTakesEveryMessageInOrderAndStopsWhilePolling)
{
    IntraTransportProperty property;
    // Five seconds is far longer than the gaps between the sends below, so the receiver is
    // normally still polling when the next message or the close comes.
    property.receivePollTime = std::chrono::seconds(5);
    auto a = createIntraTransport(property);
    auto b = createIntraTransport(IntraTransportProperty{});
    ASSERT_TRUE(a && b);
    const Locator to = a->unicastLocators(7423).front();
    Collector texts;
    auto port = a->openReceive(to, &texts);
    ASSERT_TRUE(port);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back("single " + std::to_string(i));
        ASSERT_TRUE(sendText(*b, to, expected.back()));
        // Waiting after each send makes the messages arrive one at a time; the burst below has no
        // such wait.
        ASSERT_TRUE(texts.waitFor(expected.size(), 30s));
    }
    for (int i = 0; i < 50; ++i) {
        expected.push_back("burst " + std::to_string(i));
        ASSERT_TRUE(sendText(*b, to, expected.back()));
    }
    ASSERT_TRUE(texts.waitFor(expected.size(), 30s));
    EXPECT_EQ(texts.texts(), expected);
    port.reset();  // the thread is polling: it must notice the port closing
    EXPECT_FALSE(sendText(*b, to, "gone"));
}

TEST(IntraTransport, AForkedChildHasAnAddressOfItsOwn)
{
    // Read before the fork, so that an address remembered in memory would be inherited by the
    // child and show up as equal.
    const Address parent = intraProcessAddress();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Address mine = intraProcessAddress();
        // The child reports through the pipe because a failed expectation in its copy of the test
        // would not reach the parent's results.
        const char verdict = mine != parent ? 'Y' : 'N';
        (void)!::write(fds[1], &verdict, 1);
        ::_exit(0);
    }
    char verdict = 0;
    EXPECT_EQ(::read(fds[0], &verdict, 1), 1);
    EXPECT_EQ(verdict, 'Y');
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(IntraTransport, BadPropertiesAreRefused)
{
    IntraTransportProperty property;
    // Only the capacity is changed from the defaults, so the refusal must come from it.
    property.queueCapacity = 0;
    EXPECT_FALSE(createIntraTransport(property));
}

}  // namespace
