// A change written inside a delivery scope goes to a participant of this process as the change
// itself, not as a message built and parsed: the reader gets it on the writing thread with what
// its reliability needs (the heartbeat packed with it, so the writer's wait for acknowledgments
// ends with only such readers), a reader the writer filters out is told with a GAP, a reader
// whose listener refuses a sample gets it repaired, and a change keeps its place among the
// messages of the same scope. A secure participant, writing or reading, keeps the message path.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"

namespace {

using namespace std::chrono_literals;
using namespace vox::rtps;

/* Keeps the first payload octet and the size of every sample and whether it came on the thread
 * that created the recorder; refuses the first offer of `refuseOnce` (0: none). */
class Recorder : public ReaderListener {
public:
    explicit Recorder(uint8_t refuseOnce = 0) : refuse_(refuseOnce) {}
    void onSample(const Sample &sample) override { (void) offerSample(sample); }
    bool offerSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint8_t value = sample.payload.empty() ? 0 : sample.payload[0];
        if (refuse_ != 0 && value == refuse_) {
            refuse_ = 0;
            refused_ += 1;
            return false;
        }
        values_.push_back(value);
        sizes_.push_back(sample.payload.size());
        flags_.push_back(sample.qos.hasWriteFlags ? static_cast<int>(sample.qos.writeFlags) : -1);
        cookies_.emplace_back(sample.cookie.begin(), sample.cookie.end());
        onCreator_.push_back(std::this_thread::get_id() == creator_);
        cv_.notify_all();
        return true;
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }
    std::vector<uint8_t> values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    std::vector<std::size_t> sizes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }
    /* The write flags of each sample (-1: none) and its cookie. */
    std::vector<int> flags()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return flags_;
    }
    std::vector<std::string> cookies()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return cookies_;
    }
    bool onCreator(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return i < onCreator_.size() && onCreator_[i];
    }
    int refused()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return refused_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const std::thread::id creator_ = std::this_thread::get_id();
    uint8_t refuse_;
    int refused_ = 0;
    std::vector<uint8_t> values_;
    std::vector<std::size_t> sizes_;
    std::vector<int> flags_;
    std::vector<std::string> cookies_;
    std::vector<bool> onCreator_;
};

/* A security layer that admits everyone and protects nothing: the participant is secure all the
 * same. */
class OpenSecurity : public SecurityHooks {
public:
    bool onParticipantDiscovered(const vox::disc::ParticipantData &) override { return true; }
    void onParticipantLost(const GuidPrefix &) override {}
    void onMessage(SecureChannel, const GuidPrefix &, const uint8_t *, std::size_t) override {}
};

/* A reliable keep-all writer and the readers of `readers` other participants, matched, each
 * having received a first sample (1) through the transport. */
class Handover : public ::testing::Test {
protected:
    void start(std::vector<Recorder *> readers, std::size_t fragmentSize = 0, SecurityHooks *writerSecurity = nullptr,
               SecurityHooks *readerSecurity = nullptr)
    {
        const int32_t domain = testsupport::processDomain();
        auto writerConfig = testsupport::loopbackParticipantConfig(domain);
        writerConfig.security = writerSecurity;
        writerSide_ = Participant::create(writerConfig);
        ASSERT_TRUE(writerSide_);
        WriterConfig wc;
        wc.topicName = "Handover";
        wc.typeName = "HandoverType";
        wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        wc.qos.history = vox::disc::HistoryKind::KeepAll;
        wc.fragmentSize = fragmentSize;
        matched_ = std::make_unique<testsupport::Matches>();
        wc.matchListener = matched_.get();
        writer_ = writerSide_->createWriter(wc);
        ASSERT_TRUE(writer_);
        for (Recorder *recorder : readers) {
            auto readerConfig = testsupport::loopbackParticipantConfig(domain);
            readerConfig.security = readerSecurity;
            readerSides_.push_back(Participant::create(readerConfig));
            ASSERT_TRUE(readerSides_.back());
            ReaderConfig rc;
            rc.topicName = "Handover";
            rc.typeName = "HandoverType";
            rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
            rc.qos.history = vox::disc::HistoryKind::KeepAll;
            readers_.push_back(readerSides_.back()->createReader(rc, recorder));
            ASSERT_TRUE(readers_.back());
        }
        ASSERT_TRUE(matched_->waitMatched(30s, static_cast<int>(readers.size())));
        write(1);
        for (Recorder *recorder : readers) {
            ASSERT_TRUE(recorder->waitFor(1, 30s));
        }
    }
    void TearDown() override
    {
        writer_.reset();
        readers_.clear();
        writerSide_.reset();
        readerSides_.clear();
    }
    void write(uint8_t value, std::size_t size = 8, const WriteOptions &options = WriteOptions{})
    {
        std::vector<uint8_t> payload(size, 0);
        payload[0] = value;
        ASSERT_EQ(VOX_RETCODE_OK, writer_->write(payload.data(), payload.size(), nullptr, ChangeKind::Alive,
                                                 VOXNtpTime{1, 0}, 5s, nullptr, options));
    }

    std::unique_ptr<testsupport::Matches> matched_;
    std::unique_ptr<Participant> writerSide_;
    std::vector<std::unique_ptr<Participant>> readerSides_;
    std::shared_ptr<Writer> writer_;
    std::vector<std::shared_ptr<Reader>> readers_;
};

TEST_F(Handover, ChangesGoWithoutTheirMessageAndTheWriterHearsTheAcknowledgments)
{
    Recorder recorder;
    start({&recorder});
    const uint64_t handed = local::changesHandedOver();
    {
        LocalDeliveryScope scope;
        write(2);
        write(3);
        write(4);
    }
    EXPECT_EQ(local::changesHandedOver(), handed + 3);
    /* In order; on this thread, unless the writer repaired one through the transport first (its
     * heartbeat announced them while the scope held them). */
    ASSERT_TRUE(recorder.waitFor(4, 30s));
    EXPECT_EQ(recorder.values(), (std::vector<uint8_t>{1, 2, 3, 4}));
    /* The heartbeat that went with them drew the reader's acknowledgment. */
    EXPECT_TRUE(writer_->waitForAcknowledgments(30s));
}

TEST_F(Handover, AReaderTheWriterFiltersOutIsToldWithAGap)
{
    Recorder filtered;
    Recorder wanted;
    start({&filtered, &wanted});
    const std::vector<Guid> out{readers_[0]->guid()};
    WriteOptions options;
    options.filteredOut = &out;
    const uint64_t handed = local::changesHandedOver();
    {
        LocalDeliveryScope scope;
        write(2, 8, options);
    }
    EXPECT_EQ(local::changesHandedOver(), handed + 1);
    ASSERT_TRUE(wanted.waitFor(2, 30s));
    EXPECT_EQ(wanted.values(), (std::vector<uint8_t>{1, 2}));
    /* Both acknowledge it: the filtered reader through the GAP. */
    EXPECT_TRUE(writer_->waitForAcknowledgments(30s));
    EXPECT_EQ(filtered.values(), (std::vector<uint8_t>{1}));
}

TEST_F(Handover, ASampleTheListenerRefusesIsRepaired)
{
    Recorder recorder(2);
    start({&recorder});
    {
        LocalDeliveryScope scope;
        write(2);
    }
    ASSERT_TRUE(recorder.waitFor(2, 30s));
    EXPECT_EQ(recorder.refused(), 1);
    EXPECT_EQ(recorder.values(), (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(writer_->waitForAcknowledgments(30s));
}

/* Changes handed over one after the other reach the reader each with its own inline QoS: one
 * without any after one with flags and a cookie carries neither (the records of the hand-over and
 * the reader's sample are kept from one change to the next). */
TEST_F(Handover, EachChangeCarriesItsOwnInlineQos)
{
    Recorder recorder;
    start({&recorder});
    const std::string cookie = "cookie";
    InlineQos marked;
    marked.hasWriteFlags = true;
    marked.writeFlags = 5;
    marked.cookie = reinterpret_cast<const uint8_t *>(cookie.data());
    marked.cookieLength = static_cast<uint32_t>(cookie.size());
    WriteOptions withQos;
    withQos.qos = &marked;
    InlineQos flagged;
    flagged.hasWriteFlags = true;
    flagged.writeFlags = 9;
    WriteOptions withFlags;
    withFlags.qos = &flagged;
    const uint64_t handed = local::changesHandedOver();
    {
        LocalDeliveryScope scope;
        write(2, 8, withQos);
        write(3);
        write(4, 8, withFlags);
        write(5);
    }
    EXPECT_EQ(local::changesHandedOver(), handed + 4);
    ASSERT_TRUE(recorder.waitFor(5, 30s));
    EXPECT_EQ(recorder.values(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(recorder.flags(), (std::vector<int>{-1, 5, -1, 9, -1}));
    EXPECT_EQ(recorder.cookies(), (std::vector<std::string>{"", cookie, "", "", ""}));
}

/* A change too large for one message goes in fragments, as messages: the changes before and
 * after it in the same scope reach the reader in the order they were written. */
TEST_F(Handover, ChangesKeepTheirPlaceAmongTheScopesMessages)
{
    Recorder recorder;
    start({&recorder}, 1024);
    const uint64_t handed = local::changesHandedOver();
    {
        LocalDeliveryScope scope;
        write(2);
        write(3, 3000);
        write(4);
    }
    EXPECT_EQ(local::changesHandedOver(), handed + 2);
    ASSERT_TRUE(recorder.waitFor(4, 30s));
    EXPECT_EQ(recorder.values(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(recorder.sizes(), (std::vector<std::size_t>{8, 8, 3000, 8}));
    EXPECT_TRUE(writer_->waitForAcknowledgments(30s));
}

/* A secure participant's traffic keeps the path its protection is checked on: neither a secure
 * writer's participant nor a secure reader's hands a change over, and the transport brings it. */
TEST_F(Handover, ASecureParticipantTakesTheMessagePath)
{
    OpenSecurity security;
    for (const bool writerSecure : {true, false}) {
        SCOPED_TRACE(writerSecure ? "secure writer" : "secure reader");
        Recorder recorder;
        start({&recorder}, 0, writerSecure ? &security : nullptr, writerSecure ? nullptr : &security);
        const uint64_t handed = local::changesHandedOver();
        {
            LocalDeliveryScope scope;
            write(2);
        }
        EXPECT_EQ(local::changesHandedOver(), handed);
        ASSERT_TRUE(recorder.waitFor(2, 30s));
        EXPECT_EQ(recorder.values(), (std::vector<uint8_t>{1, 2}));
        EXPECT_FALSE(recorder.onCreator(1));
        TearDown();
    }
}

}  // namespace
