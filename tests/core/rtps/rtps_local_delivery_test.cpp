// Delivery to participants of this process on the writing thread: a write inside a delivery
// scope holds its message until the scope hands it over (not through the transport), then the
// reader gets it on the writing thread; a nested scope leaves it to the outer one; outside a
// scope, and for a participant that has gone, the transports carry the messages as before. A
// write needs a scope only while some writer of the process has a reader in it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "rtps_counter_recorder.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"

namespace {

using namespace std::chrono_literals;
using namespace vox::rtps;

/* Keeps the first payload octet of every sample and the thread that delivered it. */
class ThreadRecorder : public ReaderListener {
public:
    void onSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(sample.payload.empty() ? 0 : sample.payload[0]);
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_.size();
    }
    std::vector<uint8_t> values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    /* Whether a sample starting with `value` was delivered on `thread`. */
    bool deliveredOn(uint8_t value, std::thread::id thread)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i] == value && threads_[i] == thread) {
                return true;
            }
        }
        return false;
    }
    std::thread::id lastThread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.empty() ? std::thread::id() : threads_.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<uint8_t> values_;
    std::vector<std::thread::id> threads_;
};

class LocalDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int32_t domain = testsupport::processDomain();
        writerSide_ = Participant::create(testsupport::loopbackParticipantConfig(domain));
        readerSide_ = Participant::create(testsupport::loopbackParticipantConfig(domain));
        ASSERT_TRUE(writerSide_ && readerSide_);
        ReaderConfig rc;
        rc.topicName = "Local";
        rc.typeName = "LocalType";
        rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        reader_ = readerSide_->createReader(rc, &recorder_);
        WriterConfig wc;
        wc.topicName = "Local";
        wc.typeName = "LocalType";
        wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        wc.matchListener = &matched_;
        writer_ = writerSide_->createWriter(wc);
        ASSERT_TRUE(reader_ && writer_);
        ASSERT_TRUE(matched_.waitMatched(30s, 1));
        /* The first sample goes through the transport: once it is in, the reader knows the
         * writer too. */
        write(1);
        ASSERT_TRUE(recorder_.waitFor(1, 30s));
    }
    void TearDown() override
    {
        writer_.reset();
        reader_.reset();
        writerSide_.reset();
        readerSide_.reset();
    }
    void write(uint8_t value)
    {
        const uint8_t payload[8] = {value};
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer_->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s));
    }

    ThreadRecorder recorder_;
    testsupport::Matches matched_;
    std::unique_ptr<Participant> writerSide_;
    std::unique_ptr<Participant> readerSide_;
    std::shared_ptr<Writer> writer_;
    std::shared_ptr<Reader> reader_;
};

TEST_F(LocalDelivery, ScopeHandsTheMessageOverOnTheWritingThreadWhenItCloses)
{
    uint64_t repairsBefore = 0;
    {
        LocalDeliveryScope scope;
        ASSERT_TRUE(scope.collecting());
        EXPECT_TRUE(local::collecting());
        const uint64_t repairsAtStart = writer_->statistics().repairsSent;
        write(2);
        write(3);
        const std::size_t heldCount = recorder_.count();
        scope.deliver();
        EXPECT_EQ(recorder_.values(), (std::vector<uint8_t>{1, 2, 3}));
        repairsBefore = writer_->statistics().repairsSent;
        /* Unless the writer repaired 2 and 3 through the transport while this thread held them
         * (its heartbeat answered by the reader on a loaded machine), they were held here, not
         * sent, and handed over on this thread. */
        if (repairsBefore == repairsAtStart) {
            EXPECT_EQ(heldCount, 1u);
            EXPECT_EQ(recorder_.lastThread(), std::this_thread::get_id());
        }
        write(4);
    }
    /* The writer may have repaired 4 through the transport (its receive thread answering an
     * acknowledgment) before the scope closed; then the scope's copy was a duplicate. */
    const bool repairedFirst = writer_->statistics().repairsSent != repairsBefore;
    EXPECT_FALSE(local::collecting());
    EXPECT_EQ(recorder_.values(), (std::vector<uint8_t>{1, 2, 3, 4}));
    if (!repairedFirst) {
        EXPECT_EQ(recorder_.lastThread(), std::this_thread::get_id());
    }
}

TEST_F(LocalDelivery, NestedScopeLeavesTheDeliveryToTheOuterOne)
{
    LocalDeliveryScope outer;
    {
        LocalDeliveryScope inner;
        EXPECT_FALSE(inner.collecting());
        write(2);
    }
    EXPECT_EQ(recorder_.count(), 1u);
    outer.deliver();
    EXPECT_EQ(recorder_.values(), (std::vector<uint8_t>{1, 2}));
}

TEST_F(LocalDelivery, OutsideAScopeAndToAParticipantThatWentTheTransportCarriesIt)
{
    write(2);
    ASSERT_TRUE(recorder_.waitFor(2, 30s));
    EXPECT_NE(recorder_.lastThread(), std::this_thread::get_id());
    /* A message collected for a participant that is destroyed before the scope closes is
     * dropped, never handed to what is left of it. (The writer's heartbeat may still get the
     * sample repaired through the transport before the reader goes, on a receive thread.) */
    {
        LocalDeliveryScope scope;
        write(3);
        reader_.reset();
        readerSide_.reset();
    }
    EXPECT_FALSE(recorder_.deliveredOn(3, std::this_thread::get_id()));
    EXPECT_LE(recorder_.count(), 3u);
}

/* A thread remembers where it handed messages over: a participant that takes the locators of one
 * that went (here the same ports, the first free participant index) gets the next ones, and the
 * one that went gets none. */
TEST_F(LocalDelivery, AParticipantAtTheLocatorsOfOneThatWentGetsTheHandOver)
{
    {
        LocalDeliveryScope scope;
        write(2);
    }
    /* Handed over, or repaired through the transport first (see above). */
    ASSERT_TRUE(recorder_.waitFor(2, 30s));
    const auto locators = readerSide_->defaultUnicastLocators();
    reader_.reset();
    readerSide_.reset();

    ThreadRecorder second;
    readerSide_ = Participant::create(testsupport::loopbackParticipantConfig(testsupport::processDomain()));
    ASSERT_TRUE(readerSide_);
    EXPECT_EQ(readerSide_->defaultUnicastLocators(), locators);  // what the test is about
    ReaderConfig rc;
    rc.topicName = "Local";
    rc.typeName = "LocalType";
    rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    reader_ = readerSide_->createReader(rc, &second);
    ASSERT_TRUE(reader_);
    ASSERT_TRUE(matched_.waitMatched(30s, 2));
    write(5);
    ASSERT_TRUE(second.waitFor(1, 30s));
    const uint64_t repairsBefore = writer_->statistics().repairsSent;
    {
        LocalDeliveryScope scope;
        write(6);
    }
    /* Handed over on this thread as the scope closed, unless the writer repaired it through the
     * transport before (its heartbeat announced 6 while the scope held it; the scope's copy was
     * then a duplicate). */
    const bool repairedFirst = writer_->statistics().repairsSent != repairsBefore;
    ASSERT_TRUE(second.waitFor(2, 30s));
    if (!repairedFirst) {
        EXPECT_TRUE(second.deliveredOn(6, std::this_thread::get_id()));
    }
    EXPECT_FALSE(recorder_.deliveredOn(6, std::this_thread::get_id()));
}

/* A change handed over counts in its receiving participant's statistics as its message would
 * have: one message of at least two submessages (the timestamp and the DATA). Other traffic
 * only adds to the counts, so they rise by at least what was handed over. */
TEST_F(LocalDelivery, AHandedOverChangeCountsAsItsMessageInTheReceiversStatistics)
{
    constexpr int kWrites = 100;
    const ParseStatistics before = readerSide_->receiveStatistics();
    const uint64_t handedBefore = local::changesHandedOver();
    for (int i = 0; i < kWrites; ++i) {
        LocalDeliveryScope scope;
        write(static_cast<uint8_t>(2 + i));
    }
    const uint64_t handed = local::changesHandedOver() - handedBefore;
    const ParseStatistics after = readerSide_->receiveStatistics();
    /* Most are handed over; a write whose sample the writer repaired through the transport
     * meanwhile still hands its copy over. */
    EXPECT_GT(handed, 0u);
    EXPECT_GE(after.messages - before.messages, handed);
    EXPECT_GE(after.submessages - before.submessages, 2 * handed);
    EXPECT_GE(after.submessages - before.submessages, after.messages - before.messages);
    ASSERT_TRUE(recorder_.waitFor(1 + kWrites, 30s));
}

}  // namespace

namespace {

/* Counts the datagrams handed to it and the locators they came in on. */
class DatagramCounter : public vox::netio::ReceiveListener {
public:
    void onDatagram(const uint8_t *, std::size_t, const vox::netio::Locator &,
                    const vox::netio::Locator &receivedOn) override
    {
        received.push_back(receivedOn);
    }
    std::vector<vox::netio::Locator> received;
};

vox::netio::Locator locatorAt(uint32_t port, uint8_t lastAddressOctet)
{
    vox::netio::Locator l;
    l.kind = vox::netio::kLocatorKindUdpv4;
    l.port = port;
    l.address[15] = lastAddressOctet;
    return l;
}

}  // namespace

/* Which locators are collected follows the registrations alone: every registered one, with many
 * of them sharing ports' low bits and addresses; none of those that only share a registered
 * one's port or address; none of a registration withdrawn. */
TEST(LocalDeliveryLocators, EveryRegisteredLocatorAndNoOtherIsCollected)
{
    std::vector<vox::netio::Locator> registered;
    for (uint32_t i = 0; i < 80; ++i) {
        registered.push_back(locatorAt(7400 + 256 * (i % 3) + i, static_cast<uint8_t>(1 + i % 5)));
    }
    const std::vector<vox::netio::Locator> others = {
            locatorAt(7400, 9),                 // a registered port, another address
            locatorAt(7400 + 256 * 5, 1),        // a registered port's low bits, a registered address
            locatorAt(7399, 1),                  // a port below them all
    };
    DatagramCounter counter;
    const uint8_t datagram[4] = {1, 2, 3, 4};
    {
        local::Registration registration;
        registration.enroll(registered, &counter);
        {
            LocalDeliveryScope scope;
            ASSERT_TRUE(scope.collecting());
            for (const auto &l : registered) {
                EXPECT_TRUE(local::collect(l, datagram, sizeof datagram)) << l.port;
            }
            for (const auto &l : others) {
                EXPECT_FALSE(local::collect(l, datagram, sizeof datagram)) << l.port;
                EXPECT_FALSE(local::isLocal(l)) << l.port;
            }
        }
        EXPECT_EQ(registered, counter.received);
    }
    LocalDeliveryScope scope;
    EXPECT_FALSE(local::collect(registered.front(), datagram, sizeof datagram));
}

namespace {

vox::netio::Locator loopbackAt(uint32_t port)
{
    vox::netio::Locator l = locatorAt(port, 1);
    l.address[12] = 127;
    return l;
}

}  // namespace

/* A writer counts among those with a reader in this process (what lets a write skip its
 * delivery scope when none does) while one of its matched readers has a locator a participant
 * of this process registered: not for a reader elsewhere, no longer once that reader is
 * unmatched, and no longer once the writer is deleted. Best-effort readers: nothing is sent to
 * them while the writer has no history. */
TEST(LocalDeliveryWriters, AWriterCountsWhileOneOfItsReadersIsInTheProcess)
{
    auto participant = Participant::create(testsupport::loopbackParticipantConfig(testsupport::processDomain()));
    ASSERT_TRUE(participant);
    ASSERT_FALSE(local::destinationsInProcess()) << "a lone participant's own writers have no reader here";
    DatagramCounter counter;
    local::Registration registration;
    registration.enroll({loopbackAt(9)}, &counter);
    WriterConfig wc;
    wc.topicName = "Hint";
    wc.typeName = "HintType";
    wc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
    auto writer = participant->createWriter(wc);
    ASSERT_TRUE(writer);
    Guid here{};
    here.prefix[0] = 0x51;
    here.entityId = EntityId{0x00000104};
    Guid elsewhere = here;
    elsewhere.prefix[0] = 0x52;
    writer->matchReader(elsewhere, {loopbackAt(13)}, false);
    EXPECT_FALSE(local::destinationsInProcess());
    writer->matchReader(here, {loopbackAt(13), loopbackAt(9)}, false);
    EXPECT_TRUE(local::destinationsInProcess());
    writer->matchReader(here, {loopbackAt(13)}, false);  // moved out of the process
    EXPECT_FALSE(local::destinationsInProcess());
    writer->matchReader(here, {loopbackAt(9)}, false);
    EXPECT_TRUE(local::destinationsInProcess());
    writer->unmatchReader(here);
    EXPECT_FALSE(local::destinationsInProcess());
    writer->matchReader(here, {loopbackAt(9)}, false);
    EXPECT_TRUE(local::destinationsInProcess());
    const EntityId id = writer->guid().entityId;
    writer.reset();
    participant->deleteWriter(id);
    EXPECT_FALSE(local::destinationsInProcess());
}

/* A write opens its delivery scope only while some writer of the process has a reader in it.
 * A reader that comes while such writes go on gets every change from its first one on, in order
 * and without a gap, the writes that found no reader here (through the transport) and those
 * after (handed over on the writing thread) alike, and the writes once it is matched are
 * handed over. */
TEST(LocalDeliveryWriters, AReaderThatComesWhileWritesGoOnGetsEveryChangeFromItsFirstOn)
{
    const int32_t domain = testsupport::processDomain();
    auto writerSide = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_TRUE(writerSide);
    WriterConfig wc;
    wc.topicName = "Joining";
    wc.typeName = "JoiningType";
    wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    testsupport::Matches matched;
    wc.matchListener = &matched;
    auto writer = writerSide->createWriter(wc);
    ASSERT_TRUE(writer);

    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> written{0};
    std::atomic<uint64_t> handedOver{0};
    std::thread writing([&] {
        const uint64_t handedBefore = local::changesHandedOver();
        const auto until = std::chrono::steady_clock::now() + 60s;
        for (uint32_t i = 1; i <= 2000000 && !stop.load() && std::chrono::steady_clock::now() < until; ++i) {
            std::optional<LocalDeliveryScope> scope;
            if (local::destinationsInProcess()) {
                scope.emplace();  // as the writing entry does
            }
            uint8_t payload[8] = {};
            std::memcpy(payload, &i, sizeof i);
            if (writer->write(payload, sizeof payload, nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 5s) !=
                VOX_RETCODE_OK) {
                failed = true;
                break;
            }
            scope.reset();
            written = i;
            handedOver = local::changesHandedOver() - handedBefore;
            if (i % 64 == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    while (written.load() < 100 && !failed.load()) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(0u, handedOver.load()) << "no reader in the process yet";

    testsupport::CounterRecorder recorder;
    auto readerSide = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_TRUE(readerSide);
    ReaderConfig rc;
    rc.topicName = "Joining";
    rc.typeName = "JoiningType";
    rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    auto reader = readerSide->createReader(rc, &recorder);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(matched.waitMatched(30s, 1));
    const auto until = std::chrono::steady_clock::now() + 30s;
    while ((!recorder.any() || handedOver.load() < 200) && !failed.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    writing.join();
    ASSERT_FALSE(failed.load());
    EXPECT_GE(handedOver.load(), 200u);
    ASSERT_TRUE(recorder.waitFor(written.load(), 30s));
    const std::vector<uint32_t> values = recorder.values();
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 1; i < values.size(); ++i) {
        ASSERT_EQ(values[i - 1] + 1, values[i]) << "at " << i;
    }
    EXPECT_EQ(written.load(), values.back());
    reader.reset();
    writer.reset();
    readerSide.reset();
    writerSide.reset();
}
