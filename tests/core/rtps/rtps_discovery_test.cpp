#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "rtps/rtps_held_match_calls.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_sample_collector.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig discoveringConfig()
{
    return testsupport::loopbackParticipantConfig(testsupport::processDomain());
}

class Matches : public MatchListener {
public:
    void onMatched(const Guid &remote) override { record(matched_, remote); }
    void onUnmatched(const Guid &remote) override { record(unmatched_, remote); }
    void onIncompatibleQos(const Guid &remote, uint32_t policies) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        incompatible_.push_back(remote);
        policies_ |= policies;
        cv_.notify_all();
    }
    bool waitMatched(const Guid &remote, std::chrono::milliseconds timeout) { return wait(matched_, remote, timeout); }
    bool waitUnmatched(const Guid &remote, std::chrono::milliseconds timeout)
    {
        return wait(unmatched_, remote, timeout);
    }
    bool waitIncompatible(const Guid &remote, std::chrono::milliseconds timeout)
    {
        return wait(incompatible_, remote, timeout);
    }
    uint32_t policies()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return policies_;
    }
    std::size_t matchedCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return matched_.size();
    }

private:
    void record(std::vector<Guid> &list, const Guid &remote)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        list.push_back(remote);
        cv_.notify_all();
    }
    bool wait(std::vector<Guid> &list, const Guid &remote, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            for (const auto &g : list) {
                if (g == remote) {
                    return true;
                }
            }
            return false;
        });
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Guid> matched_, unmatched_, incompatible_;
    uint32_t policies_ = 0;
};

using Collector = testsupport::SampleCollector;

WriterConfig writerOn(const char *topic, const char *type, Matches *listener)
{
    WriterConfig config;
    config.topicName = topic;
    config.typeName = type;
    config.matchListener = listener;
    config.heartbeatPeriod = 50ms;
    return config;
}

ReaderConfig readerOn(const char *topic, const char *type, Matches *listener)
{
    ReaderConfig config;
    config.topicName = topic;
    config.typeName = type;
    config.matchListener = listener;
    return config;
}

const VOXNtpTime kNow{1000, 0};

}  // namespace

TEST(EndpointDiscovery, MatchingEndpointsFindEachOtherAndExchangeData)
{
    Matches writerMatches;
    Collector collector;
    Matches readerMatches;
    auto a = Participant::create(discoveringConfig());
    auto b = Participant::create(discoveringConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    auto writer = a->createWriter(writerOn("Square", "ShapeType", &writerMatches));
    auto reader = b->createReader(readerOn("Square", "ShapeType", &readerMatches), &collector);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(writerMatches.waitMatched(reader->guid(), 30s));
    ASSERT_TRUE(readerMatches.waitMatched(writer->guid(), 30s));

    bool listed = false;
    for (const auto &remote : b->remoteEndpoints()) {
        if (remote.guid == writer->guid()) {
            listed = true;
            EXPECT_EQ("Square", remote.topicName);
            EXPECT_EQ(disc::ReliabilityKind::Reliable, remote.qos.reliability);
            /* On its participant's default locators: announced without locators of its own. */
            EXPECT_TRUE(remote.unicast.empty());
        }
    }
    EXPECT_TRUE(listed);
    /* The reader too: the writer reaches it (and the reader the writer) at the locators of its
     * participant's announcement. */
    listed = false;
    for (const auto &remote : a->remoteEndpoints()) {
        if (remote.guid == reader->guid()) {
            listed = true;
            EXPECT_TRUE(remote.unicast.empty());
        }
    }
    EXPECT_TRUE(listed);

    for (uint32_t i = 1; i <= 100; ++i) {
        std::vector<uint8_t> payload = {0, 1, 0, 0, 0, 0, 0, 0};
        std::memcpy(payload.data() + 4, &i, 4);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    }
    ASSERT_TRUE(collector.waitFor(100, 30s));
    const auto samples = collector.samples();
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(i + 1, samples[i].sn);
    }

    /* Deleting the writer unmatches it on the other side. */
    const Guid writerGuid = writer->guid();
    writer.reset();
    a->deleteWriter(writerGuid.entityId);
    EXPECT_TRUE(readerMatches.waitUnmatched(writerGuid, 10s));
    reader.reset();
}

/* The service-request channel's writer and reader of participants that run it are not announced
 * one by one: their participant announcements say the channel is there, and each matches the
 * other's from it and they exchange data. A participant that does not say so (it announces its
 * channel endpoints one by one, as a secure one does) is matched through what it announces, but
 * never learns the endpoints the others did not announce. */
TEST(EndpointDiscovery, TheServiceRequestChannelIsMatchedFromTheParticipantAnnouncement)
{
    ParticipantConfig running = discoveringConfig();
    running.serviceRequestChannel = true;
    struct Side {
        std::shared_ptr<Participant> participant;
        Matches writerMatches;
        Matches readerMatches;
        Collector collector;
        std::shared_ptr<Writer> writer;
        std::shared_ptr<Reader> reader;
    };
    Side sides[3];
    for (int i = 0; i < 3; ++i) {
        Side &s = sides[i];
        s.participant = Participant::create(i < 2 ? running : discoveringConfig());
        ASSERT_NE(nullptr, s.participant);
        WriterConfig wc = writerOn("DAVEServiceRequest", "DDS_ServiceRequest", &s.writerMatches);
        wc.entityId = kEntityIdServiceRequestWriter;
        ReaderConfig rc = readerOn("DAVEServiceRequest", "DDS_ServiceRequest", &s.readerMatches);
        rc.entityId = kEntityIdServiceRequestReader;
        s.writer = s.participant->createWriter(wc);
        s.reader = s.participant->createReader(rc, &s.collector);
        ASSERT_NE(nullptr, s.writer);
        ASSERT_NE(nullptr, s.reader);
    }
    Side &a = sides[0];
    Side &b = sides[1];
    Side &c = sides[2];
    EXPECT_TRUE(a.writerMatches.waitMatched(b.reader->guid(), 30s));
    EXPECT_TRUE(a.readerMatches.waitMatched(b.writer->guid(), 30s));
    EXPECT_TRUE(b.writerMatches.waitMatched(a.reader->guid(), 30s));
    EXPECT_TRUE(b.readerMatches.waitMatched(a.writer->guid(), 30s));
    /* What c announces reaches a, which matches it. */
    EXPECT_TRUE(a.writerMatches.waitMatched(c.reader->guid(), 30s));
    std::vector<uint8_t> payload = {0, 1, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(VOX_RETCODE_OK, a.writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    EXPECT_TRUE(b.collector.waitFor(1, 30s));
    /* c never learns a's and b's channel endpoints: they were not announced. */
    std::this_thread::sleep_for(500ms);
    for (const auto &remote : c.participant->remoteEndpoints()) {
        EXPECT_NE(remote.topicName, "DAVEServiceRequest") << "c learnt " << remote.guid.entityId.value;
    }
    EXPECT_FALSE(c.readerMatches.waitMatched(a.writer->guid(), 0ms));
}

TEST(EndpointDiscovery, IncompatibleQosIsReportedAndNothingMatches)
{
    Matches writerMatches;
    Matches otherTypeMatches;
    Matches readerMatches;
    auto a = Participant::create(discoveringConfig());
    auto b = Participant::create(discoveringConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc = writerOn("Circle", "ShapeType", &writerMatches);
    wc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    auto writer = a->createWriter(wc);
    auto reader = b->createReader(readerOn("Circle", "ShapeType", &readerMatches), nullptr);
    auto otherType = b->createReader(readerOn("Circle", "OtherType", &otherTypeMatches), nullptr);
    ASSERT_TRUE(readerMatches.waitIncompatible(writer->guid(), 10s));
    ASSERT_TRUE(writerMatches.waitIncompatible(reader->guid(), 10s));
    EXPECT_EQ(disc::kIncompatibleReliability, readerMatches.policies());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(0u, writerMatches.matchedCount());
    EXPECT_EQ(0u, otherTypeMatches.matchedCount());
    EXPECT_EQ(0u, otherTypeMatches.policies());
    EXPECT_EQ(0u, writer->matchedReaderCount());
}

TEST(EndpointDiscovery, LeavingParticipantUnmatchesItsEndpoints)
{
    Matches readerMatches;
    Collector collector;
    auto a = Participant::create(discoveringConfig());
    auto b = Participant::create(discoveringConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    WriterConfig wc = writerOn("Triangle", "ShapeType", nullptr);
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    auto writer = a->createWriter(wc);
    const uint8_t payload[] = {0, 1, 0, 0, 7, 0, 0, 0};
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, kNow, 1s));
    /* A late reader that asks for transient-local data gets the sample written before it. */
    ReaderConfig rc = readerOn("Triangle", "ShapeType", &readerMatches);
    rc.qos.durability = disc::DurabilityKind::TransientLocal;
    auto reader = b->createReader(rc, &collector);
    ASSERT_TRUE(readerMatches.waitMatched(writer->guid(), 30s));
    ASSERT_TRUE(collector.waitFor(1, 30s));
    const Guid writerGuid = writer->guid();
    writer.reset();
    a.reset();
    EXPECT_TRUE(readerMatches.waitUnmatched(writerGuid, 10s));
}

/* A match queued while its endpoint's creator holds its locks, overtaken by the withdrawal of
 * the remote endpoint on another thread (whose unmatch finds nothing to end), leaves neither
 * the endpoint nor its listener matched to the endpoint that went. */
TEST(EndpointDiscovery, AWithdrawalThatOvertakesAHeldMatchLeavesNothingMatched)
{
    auto a = Participant::create(discoveringConfig());
    auto b = Participant::create(discoveringConfig());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    auto writer = a->createWriter(writerOn("Overtaken", "ShapeType", nullptr));
    Matches firstMatches;
    Collector collector;
    auto first = b->createReader(readerOn("Overtaken", "ShapeType", &firstMatches), &collector);
    ASSERT_TRUE(firstMatches.waitMatched(writer->guid(), 30s));  // b knows the writer

    Matches lateMatches;
    Collector lateCollector;
    std::shared_ptr<Reader> late;
    {
        HeldMatchCalls held;
        late = b->createReader(readerOn("Overtaken", "ShapeType", &lateMatches), &lateCollector);
        ASSERT_NE(nullptr, late);
        EXPECT_EQ(0u, late->matchedWriterCount());  // held
        std::thread withdrawal([&] { EXPECT_TRUE(b->removeRemoteEndpoint(writer->guid(), true)); });
        withdrawal.join();
        held.run();
    }
    EXPECT_EQ(0u, late->matchedWriterCount());
    EXPECT_EQ(0u, lateMatches.matchedCount());
    EXPECT_TRUE(firstMatches.waitUnmatched(writer->guid(), 10s));
    EXPECT_EQ(0u, first->matchedWriterCount());
}

TEST(EndpointDiscovery, WorksOverUdpv6)
{
    ParticipantConfig config = discoveringConfig();
    config.udpv4 = false;
    config.udpv6 = true;
    config.udpv6Property.interfaceAllowList = {"::1"};
    config.initialPeers = {"9@::1"};
    Matches readerMatches;
    Collector collector;
    Matches writerMatches;
    auto a = Participant::create(config);
    if (a == nullptr) {
        GTEST_SKIP() << "no IPv6 loopback on this host";
    }
    auto b = Participant::create(config);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(netio::kLocatorKindUdpv6, a->metatrafficUnicastLocators().at(0).kind);
    auto writer = a->createWriter(writerOn("Hexagon", "ShapeType", &writerMatches));
    auto reader = b->createReader(readerOn("Hexagon", "ShapeType", &readerMatches), &collector);
    ASSERT_TRUE(readerMatches.waitMatched(writer->guid(), 30s));
    /* A volatile writer sends only to the readers it has matched when it writes. */
    ASSERT_TRUE(writerMatches.waitMatched(reader->guid(), 30s));
    const uint8_t payload[] = {0, 1, 0, 0, 6, 0, 0, 0};
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, kNow, 1s));
    ASSERT_TRUE(collector.waitFor(1, 30s));
}

/* A writer and a reader of one participant match each other as they would a remote endpoint:
 * both listeners hear of it, reliable samples and a transient-local history reach the reader
 * (also one made after the writer wrote), an incompatible pair is reported on both sides, and
 * deleting either side unmatches it on the other. */
TEST(EndpointDiscovery, EndpointsOfOneParticipantMatchEachOther)
{
    ParticipantConfig config = testsupport::isolatedParticipantConfig();
    auto p = Participant::create(config);
    ASSERT_NE(nullptr, p);

    Matches writerMatches;
    WriterConfig wc = writerOn("Local", "ShapeType", &writerMatches);
    wc.qos.durability = disc::DurabilityKind::TransientLocal;
    wc.qos.historyDepth = 10;
    auto writer = p->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    for (uint32_t i = 1; i <= 3; ++i) {
        std::vector<uint8_t> payload = {0, 1, 0, 0, 0, 0, 0, 0};
        std::memcpy(payload.data() + 4, &i, 4);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    }

    /* A transient-local reader made after the writes gets the history, then what follows. */
    Matches readerMatches;
    Collector collector;
    ReaderConfig rc = readerOn("Local", "ShapeType", &readerMatches);
    rc.qos.durability = disc::DurabilityKind::TransientLocal;
    auto reader = p->createReader(rc, &collector);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(writerMatches.waitMatched(reader->guid(), 10s));
    ASSERT_TRUE(readerMatches.waitMatched(writer->guid(), 10s));
    EXPECT_EQ(1u, writer->matchedReaderCount());
    for (uint32_t i = 4; i <= 50; ++i) {
        std::vector<uint8_t> payload = {0, 1, 0, 0, 0, 0, 0, 0};
        std::memcpy(payload.data() + 4, &i, 4);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive, kNow, 1s));
    }
    ASSERT_TRUE(collector.waitFor(50, 30s));
    const auto samples = collector.samples();
    for (uint32_t i = 0; i < 50; ++i) {
        EXPECT_EQ(i + 1, samples[i].sn);
        EXPECT_EQ(writer->guid(), samples[i].writer);
    }
    EXPECT_TRUE(writer->waitForAcknowledgments(30s));

    /* A reader that asks for more than the writer offers: reported to both, not matched. */
    Matches strictMatches;
    ReaderConfig strict = readerOn("Local", "ShapeType", &strictMatches);
    strict.qos.durability = disc::DurabilityKind::Persistent;
    auto strictReader = p->createReader(strict, nullptr);
    ASSERT_NE(nullptr, strictReader);
    EXPECT_TRUE(strictMatches.waitIncompatible(writer->guid(), 10s));
    EXPECT_TRUE(writerMatches.waitIncompatible(strictReader->guid(), 10s));
    EXPECT_EQ(0u, strictMatches.matchedCount());
    EXPECT_EQ(1u, writer->matchedReaderCount());

    /* Deleting the reader unmatches it at the writer; a new reader matches, and deleting the
     * writer unmatches it at that reader. */
    const Guid readerGuid = reader->guid();
    reader.reset();
    p->deleteReader(readerGuid.entityId);
    EXPECT_TRUE(writerMatches.waitUnmatched(readerGuid, 10s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return writer->matchedReaderCount() == 0; }));

    Matches lateMatches;
    auto late = p->createReader(readerOn("Local", "ShapeType", &lateMatches), nullptr);
    ASSERT_NE(nullptr, late);
    ASSERT_TRUE(lateMatches.waitMatched(writer->guid(), 10s));
    const Guid writerGuid = writer->guid();
    writer.reset();
    p->deleteWriter(writerGuid.entityId);
    EXPECT_TRUE(lateMatches.waitUnmatched(writerGuid, 10s));
}
