#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig loopbackConfig(bool discover)
{
    ParticipantConfig config = testsupport::loopbackParticipantConfig(testsupport::processDomain());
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

/* A writer on participant a and a reader on participant b of one topic, matched by discovery
 * (the configs come with topic and type names and the reader's match listener filled in). */
struct DiscoveredPair {
    std::unique_ptr<Participant> a;
    std::unique_ptr<Participant> b;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Reader> reader;

    /* Adds a failure and returns false when the participants or the match fail. */
    bool create(bool announce, const char *topic, WriterConfig wc, ReaderConfig rc, Events &readerEvents)
    {
        a = Participant::create(loopbackConfig(announce));
        b = Participant::create(loopbackConfig(announce));
        if (a == nullptr || b == nullptr) {
            ADD_FAILURE() << "participants not created";
            return false;
        }
        wc.topicName = topic;
        wc.typeName = "AliveType";
        writer = a->createWriter(wc);
        rc.topicName = topic;
        rc.typeName = "AliveType";
        rc.matchListener = &readerEvents;
        reader = b->createReader(rc, &readerEvents);
        if (!readerEvents.waitMatched(30s)) {
            ADD_FAILURE() << "writer and reader of " << topic << " not matched";
            return false;
        }
        return true;
    }
};

/* An automatic writer that writes once and then nothing for four leases stays alive by what its
 * participant sends (announcements, or participant messages when it announces itself only at
 * start); silencing the participant loses the writer at the reader, and it comes back after. */
void expectParticipantKeepsAutomaticWriterAlive(bool announce, const char *topic, int32_t leaseMs)
{
    Events readerEvents;
    WriterConfig wc;
    wc.qos.livelinessLease = osapi::ntpTimeFromMilliseconds(leaseMs);
    DiscoveredPair pair;
    ASSERT_TRUE(pair.create(announce, topic, wc, ReaderConfig{}, readerEvents));
    ASSERT_EQ(VOX_RETCODE_OK,
              pair.writer->write(kPayload, sizeof(kPayload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 30s, &alive));
    EXPECT_TRUE(alive);
    std::this_thread::sleep_for(1200ms);  // three or four leases without data
    EXPECT_EQ(1u, readerEvents.changeCount());
    /* Silence the writer's participant entirely: the writer's lease runs out long before the
     * participant's own (100 s). */
    ASSERT_TRUE(netio::setUdpDropPermille(pair.a->transports()[0], 1000));
    ASSERT_TRUE(readerEvents.waitChanges(2, 30s, &alive));
    EXPECT_FALSE(alive);
    ASSERT_TRUE(netio::setUdpDropPermille(pair.a->transports()[0], 0));
    ASSERT_TRUE(readerEvents.waitChanges(3, 30s, &alive));
    EXPECT_TRUE(alive);
}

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
    wc.qos.livelinessLease = osapi::ntpTimeFromMilliseconds(300);
    wc.matchListener = &writerEvents;
    auto writer = a->createWriter(wc);
    auto reader = b->createReader(ReaderConfig{}, &readerEvents);
    writer->matchReader(reader->guid(), b->defaultUnicastLocators(), true);
    reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
    reader->setWriterLiveliness(writer->guid(), disc::LivelinessKind::ManualByTopic,
                                osapi::ntpTimeFromMilliseconds(300));

    ASSERT_EQ(VOX_RETCODE_OK, writer->write(kPayload, sizeof(kPayload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 1s));
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 30s, &alive));
    EXPECT_TRUE(alive);
    /* Ordinary heartbeats keep flowing, but do not count: the lease runs out on both sides. */
    ASSERT_TRUE(readerEvents.waitChanges(2, 30s, &alive));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(writerEvents.waitLost(30s));
    /* An assertion without data brings it back. */
    writer->assertLiveliness();
    ASSERT_TRUE(readerEvents.waitChanges(3, 30s, &alive));
    EXPECT_TRUE(alive);
}

/* The announcements every 100 ms keep the writer alive. */
TEST(Liveliness, AutomaticFollowsTheParticipantAnnouncements)
{
    expectParticipantKeepsAutomaticWriterAlive(true, "Alive", 400);
}

/* The writer's participant announces itself only at start: its participant messages alone keep
 * an automatic writer alive, and they bring it back after a silence. */
TEST(Liveliness, ParticipantMessagesKeepAutomaticWritersAlive)
{
    expectParticipantKeepsAutomaticWriterAlive(false, "AliveByMessage", 300);
}

/* A manual-by-participant writer lives on its participant's assertions: without them it is lost
 * on both sides; one assertion (a participant message) brings it back at the reader. */
TEST(Liveliness, ManualByParticipantFollowsTheParticipantsAssertions)
{
    Events writerEvents;
    Events readerEvents;
    WriterConfig wc;
    wc.qos.liveliness = disc::LivelinessKind::ManualByParticipant;
    wc.qos.livelinessLease = osapi::ntpTimeFromMilliseconds(300);
    wc.matchListener = &writerEvents;
    ReaderConfig rc;
    rc.qos.liveliness = disc::LivelinessKind::ManualByParticipant;
    rc.qos.livelinessLease = osapi::ntpTimeFromMilliseconds(300);
    DiscoveredPair pair;
    ASSERT_TRUE(pair.create(false, "AliveByHand", wc, rc, readerEvents));
    pair.a->assertLiveliness();
    bool alive = false;
    ASSERT_TRUE(readerEvents.waitChanges(1, 30s, &alive));
    EXPECT_TRUE(alive);
    ASSERT_TRUE(readerEvents.waitChanges(2, 30s, &alive));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(writerEvents.waitLost(30s));
    pair.a->assertLiveliness();
    ASSERT_TRUE(readerEvents.waitChanges(3, 30s, &alive));
    EXPECT_TRUE(alive);
}

/* An automatic writer is alive from its match on: its participant, whose announcement of the
 * writer made the match, was heard just then. The writer here writes nothing and is matched only
 * on the reader's side (its heartbeats never reach the reader, as when its first one came before
 * the reader knew it): before, the reader counted it not alive until the participant's next
 * periodic announcement. A manual writer still waits for an assertion. */
TEST(Liveliness, AnAutomaticWriterIsAliveFromItsMatch)
{
    for (const disc::LivelinessKind kind : {disc::LivelinessKind::Automatic, disc::LivelinessKind::ManualByTopic}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Events readerEvents;
        /* Participants that find no one: the reader's never hears the writer's. */
        auto a = Participant::create(testsupport::isolatedParticipantConfig());
        auto b = Participant::create(testsupport::isolatedParticipantConfig());
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        WriterConfig wc;
        wc.qos.liveliness = kind;
        auto writer = a->createWriter(wc);
        auto reader = b->createReader(ReaderConfig{}, &readerEvents);
        reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), true);
        reader->setWriterLiveliness(writer->guid(), kind, osapi::kNtpTimeInfinite);
        bool alive = false;
        if (kind == disc::LivelinessKind::Automatic) {
            ASSERT_TRUE(readerEvents.waitChanges(1, 5s, &alive));
            EXPECT_TRUE(alive);
        } else {
            EXPECT_FALSE(readerEvents.waitChanges(1, 300ms, &alive));
        }
    }
}
