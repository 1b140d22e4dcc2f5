#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig loopbackConfig(bool discover)
{
    ParticipantConfig config;
    config.domainId = 10 + static_cast<int32_t>(getpid() % 160);
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.initialPeers = {"9@127.0.0.1"};  // indexes 0 to 9: room for other test processes
    config.announcementPeriod = discover ? 100ms : 1h;
    config.leaseCheckPeriod = 20ms;
    return config;
}

/* Records liveliness events of both sides. */
class Events : public ReaderListener, public MatchListener {
public:
    void onSample(const Sample &) override {}
    void onLivelinessChanged(const Guid &, bool alive) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.push_back(alive);
        cv_.notify_all();
    }
    void onMatched(const Guid &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        matched_ = true;
        cv_.notify_all();
    }
    void onLivelinessLost() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++lost_;
        cv_.notify_all();
    }
    /* Waits until `count` liveliness changes were seen; returns the last one. */
    bool waitChanges(std::size_t count, std::chrono::milliseconds timeout, bool *last)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [&] { return changes_.size() >= count; })) {
            return false;
        }
        *last = changes_[count - 1];
        return true;
    }
    std::size_t changeCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_.size();
    }
    bool waitLost(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return lost_ > 0; });
    }
    bool waitMatched(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return matched_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<bool> changes_;
    int lost_ = 0;
    bool matched_ = false;
};

const uint8_t kPayload[] = {0, 1, 0, 0, 1, 0, 0, 0};

}  // namespace

TEST(Liveliness, ManualByTopicNeedsWritesOrAssertions)
{
    Events writerEvents;
    Events readerEvents;
    auto a = Participant::create(loopbackConfig(false));
    auto b = Participant::create(loopbackConfig(false));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.heartbeatPeriod = 20ms;
    wc.qos.liveliness = disc::LivelinessKind::ManualByTopic;
    wc.qos.livelinessLease = disc::durationFromMilliseconds(300);
    wc.matchListener = &writerEvents;
    auto writer = a->createWriter(wc);
    auto reader = b->createReader(ReaderConfig{}, &readerEvents);
    writer->matchReader(reader->guid(), b->defaultUnicastLocators(), true);
    reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
    reader->setWriterLiveliness(writer->guid(), disc::LivelinessKind::ManualByTopic,
                                disc::durationFromMilliseconds(300));

    ASSERT_EQ(WriteResult::Ok, writer->write(kPayload, sizeof(kPayload), nullptr, ChangeKind::Alive, Time{1, 0}, 1s));
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 5s, &alive));
    EXPECT_TRUE(alive);
    /* Ordinary heartbeats keep flowing, but do not count: the lease runs out on both sides. */
    ASSERT_TRUE(readerEvents.waitChanges(2, 5s, &alive));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(writerEvents.waitLost(5s));
    /* An assertion without data brings it back. */
    writer->assertLiveliness();
    ASSERT_TRUE(readerEvents.waitChanges(3, 5s, &alive));
    EXPECT_TRUE(alive);
}

TEST(Liveliness, AutomaticFollowsTheParticipantAnnouncements)
{
    Events readerEvents;
    auto a = Participant::create(loopbackConfig(true));
    auto b = Participant::create(loopbackConfig(true));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.topicName = "Alive";
    wc.typeName = "AliveType";
    wc.qos.livelinessLease = disc::durationFromMilliseconds(400);
    auto writer = a->createWriter(wc);
    ReaderConfig rc;
    rc.topicName = "Alive";
    rc.typeName = "AliveType";
    rc.matchListener = &readerEvents;
    auto reader = b->createReader(rc, &readerEvents);
    ASSERT_TRUE(readerEvents.waitMatched(10s));
    ASSERT_EQ(WriteResult::Ok, writer->write(kPayload, sizeof(kPayload), nullptr, ChangeKind::Alive, Time{1, 0}, 1s));
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 5s, &alive));
    EXPECT_TRUE(alive);
    /* No data for three leases: the announcements every 100 ms keep the writer alive. */
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(1u, readerEvents.changeCount());
    /* Silence the writer's participant entirely: the writer's lease runs out long before the
     * participant's own (100 s). */
    ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 1000));
    ASSERT_TRUE(readerEvents.waitChanges(2, 5s, &alive));
    EXPECT_FALSE(alive);
    ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 0));
    ASSERT_TRUE(readerEvents.waitChanges(3, 5s, &alive));
    EXPECT_TRUE(alive);
}

/* The writer's participant announces itself only at start: its participant messages alone keep
 * an automatic writer alive, and they bring it back after a silence. */
TEST(Liveliness, ParticipantMessagesKeepAutomaticWritersAlive)
{
    Events readerEvents;
    auto a = Participant::create(loopbackConfig(false));
    auto b = Participant::create(loopbackConfig(false));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.topicName = "AliveByMessage";
    wc.typeName = "AliveType";
    wc.qos.livelinessLease = disc::durationFromMilliseconds(300);
    auto writer = a->createWriter(wc);
    ReaderConfig rc;
    rc.topicName = "AliveByMessage";
    rc.typeName = "AliveType";
    rc.matchListener = &readerEvents;
    auto reader = b->createReader(rc, &readerEvents);
    ASSERT_TRUE(readerEvents.waitMatched(10s));
    ASSERT_EQ(WriteResult::Ok, writer->write(kPayload, sizeof(kPayload), nullptr, ChangeKind::Alive, Time{1, 0}, 1s));
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 5s, &alive));
    EXPECT_TRUE(alive);
    std::this_thread::sleep_for(1200ms);  // four leases without data or announcements
    EXPECT_EQ(1u, readerEvents.changeCount());
    ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 1000));
    ASSERT_TRUE(readerEvents.waitChanges(2, 5s, &alive));
    EXPECT_FALSE(alive);
    ASSERT_TRUE(netio::setUdpDropPermille(a->transports()[0], 0));
    ASSERT_TRUE(readerEvents.waitChanges(3, 5s, &alive));
    EXPECT_TRUE(alive);
}

/* A manual-by-participant writer lives on its participant's assertions: without them it is lost
 * on both sides; one assertion (a participant message) brings it back at the reader. */
TEST(Liveliness, ManualByParticipantFollowsTheParticipantsAssertions)
{
    Events writerEvents;
    Events readerEvents;
    auto a = Participant::create(loopbackConfig(false));
    auto b = Participant::create(loopbackConfig(false));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc;
    wc.topicName = "AliveByHand";
    wc.typeName = "AliveType";
    wc.qos.liveliness = disc::LivelinessKind::ManualByParticipant;
    wc.qos.livelinessLease = disc::durationFromMilliseconds(300);
    wc.matchListener = &writerEvents;
    auto writer = a->createWriter(wc);
    ReaderConfig rc;
    rc.topicName = "AliveByHand";
    rc.typeName = "AliveType";
    rc.qos.liveliness = disc::LivelinessKind::ManualByParticipant;
    rc.qos.livelinessLease = disc::durationFromMilliseconds(300);
    rc.matchListener = &readerEvents;
    auto reader = b->createReader(rc, &readerEvents);
    ASSERT_TRUE(readerEvents.waitMatched(10s));
    a->assertLiveliness();
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 5s, &alive));
    EXPECT_TRUE(alive);
    ASSERT_TRUE(readerEvents.waitChanges(2, 5s, &alive));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(writerEvents.waitLost(5s));
    a->assertLiveliness();
    ASSERT_TRUE(readerEvents.waitChanges(3, 5s, &alive));
    EXPECT_TRUE(alive);
}
