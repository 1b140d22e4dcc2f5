#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rtps/rtps_participant.h"
#include "store/store_history.h"
#include "rtps_loopback_config.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig isolatedConfig()
{
    ParticipantConfig config;
    config.domainId = testsupport::processDomain();
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.announcementPeriod = 1h;
    config.endpointDiscovery = false;
    return config;
}

/* Two participants, a best-effort writer of the first matched with a reader of the second that
 * calls `listener`; the reader's handle is dropped at once, so only its participant keeps it. */
struct MatchedPair {
    decltype(Participant::create(ParticipantConfig{})) a;
    decltype(Participant::create(ParticipantConfig{})) b;
    decltype(a->createWriter(WriterConfig{})) writer;
    EntityId readerId;

    void make(ReaderListener *listener)
    {
        a = Participant::create(isolatedConfig());
        b = Participant::create(isolatedConfig());
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        WriterConfig wc;
        wc.qos.reliability = vox::disc::ReliabilityKind::BestEffort;
        writer = a->createWriter(wc);
        auto reader = b->createReader(ReaderConfig{}, listener);
        ASSERT_NE(nullptr, writer);
        ASSERT_NE(nullptr, reader);
        writer->matchReader(reader->guid(), b->defaultUnicastLocators(), false);
        reader->matchWriter(writer->guid(), a->defaultUnicastLocators(), false);
        readerId = reader->guid().entityId;
    }
};

/* A listener whose first call stays busy for a while: deleting the endpoint meanwhile must wait
 * for that call, and no call may start after the delete returned. */
class SlowListener : public ReaderListener, public MatchListener {
public:
    void onSample(const Sample &) override { call(); }
    void onLivelinessLost() override { call(); }

    bool waitEntered(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return entered_; });
    }
    bool firstCallReturned() const { return returned_.load(); }
    int calls() const { return calls_.load(); }

private:
    void call()
    {
        const int n = calls_.fetch_add(1) + 1;
        if (n == 1) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                entered_ = true;
            }
            cv_.notify_all();
            std::this_thread::sleep_for(300ms);
            returned_.store(true);
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
    std::atomic<bool> returned_{false};
    std::atomic<int> calls_{0};
};

}  // namespace

TEST(Teardown, DeletingAReaderWaitsForItsListenerWhileTheWriterFloods)
{
    SlowListener listener;
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.make(&listener));
    const EntityId readerId = pair.readerId;
    auto &b = pair.b;
    auto &writer = pair.writer;

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
        const auto end = std::chrono::steady_clock::now() + 10s;
        for (int i = 0; i < 2000000 && !stop.load() && std::chrono::steady_clock::now() < end; ++i) {
            writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms);
            if (i % 64 == 0) {
                std::this_thread::sleep_for(100us);
            }
        }
    });
    ASSERT_TRUE(listener.waitEntered(30s));
    b->deleteReader(readerId);
    EXPECT_TRUE(listener.firstCallReturned());
    const int callsAtDelete = listener.calls();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(callsAtDelete, listener.calls());
    stop.store(true);
    flood.join();
}

/* A reader deleted from its own listener's call: the delete waits for no call of its own thread
 * (it would wait for itself for ever) and no call starts after it. */
TEST(Teardown, DeletingAReaderFromItsOwnListenerDoesNotWaitForItself)
{
    struct SelfDeleting : ReaderListener {
        Participant *participant = nullptr;
        EntityId id;
        std::atomic<int> calls{0};
        std::mutex mutex;
        std::condition_variable cv;
        bool deleted = false;
        void onSample(const Sample &) override
        {
            if (calls.fetch_add(1) != 0) {
                return;
            }
            participant->deleteReader(id);
            std::lock_guard<std::mutex> lock(mutex);
            deleted = true;
            cv.notify_all();
        }
    } listener;
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.make(&listener));
    listener.participant = pair.b.get();
    listener.id = pair.readerId;
    auto &writer = pair.writer;

    std::atomic<bool> stop{false};
    std::thread writes([&] {
        const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
        const auto end = std::chrono::steady_clock::now() + 10s;
        for (int i = 0; i < 100000 && !stop.load() && std::chrono::steady_clock::now() < end; ++i) {
            writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms);
            std::this_thread::sleep_for(1ms);
        }
    });
    {
        std::unique_lock<std::mutex> lock(listener.mutex);
        EXPECT_TRUE(listener.cv.wait_for(lock, 30s, [&] { return listener.deleted; }));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(1, listener.calls.load());
    stop.store(true);
    writes.join();
}

/* A reader deleted from the liveliness call that the first change of a writer makes, just
 * before that change is handed over on the same thread: the change is not handed to the
 * deleted reader's listener. */
TEST(Teardown, AReaderDeletedFromItsLivelinessCallGetsNoSampleAfterIt)
{
    struct DeletingOnLiveliness : ReaderListener {
        Participant *participant = nullptr;
        EntityId id;
        std::atomic<int> samples{0};
        std::atomic<int> aliveCalls{0};
        std::atomic<bool> deleted{false};
        void onSample(const Sample &) override { samples.fetch_add(1); }
        void onLivelinessChanged(const Guid &, bool alive) override
        {
            if (!alive || aliveCalls.fetch_add(1) != 0) {
                return;
            }
            participant->deleteReader(id);
            deleted.store(true);
        }
    } listener;
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.make(&listener));
    listener.participant = pair.b.get();
    listener.id = pair.readerId;
    const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; i < 10000 && !listener.deleted.load() && std::chrono::steady_clock::now() < end; ++i) {
        pair.writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(listener.deleted.load());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0, listener.samples.load());
}

TEST(Teardown, DeletingAWriterWaitsForItsLivelinessListener)
{
    SlowListener listener;
    ParticipantConfig config = isolatedConfig();
    config.leaseCheckPeriod = 10ms;
    auto a = Participant::create(config);
    ASSERT_NE(nullptr, a);
    WriterConfig wc;
    wc.qos.liveliness = disc::LivelinessKind::ManualByTopic;
    wc.qos.livelinessLease = osapi::ntpTimeFromMilliseconds(20);
    wc.matchListener = &listener;
    auto writer = a->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    const EntityId id = writer->guid().entityId;
    writer.reset();
    ASSERT_TRUE(listener.waitEntered(30s));
    a->deleteWriter(id);
    EXPECT_TRUE(listener.firstCallReturned());
}

/* Participants go while their writers' heartbeats run every millisecond (a reader that never
 * answers keeps them going): the event thread may hold the last reference to a writer when the
 * participant takes its tables down. */
TEST(Teardown, ParticipantGoesWhileHeartbeatsRun)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < end; ++round) {
        auto p = Participant::create(isolatedConfig());
        ASSERT_NE(nullptr, p);
        for (int w = 0; w < 4; ++w) {
            WriterConfig wc;
            wc.heartbeatPeriod = 1ms;
            auto writer = p->createWriter(wc);
            ASSERT_NE(nullptr, writer);
            const GuidPrefix silent{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
            writer->matchReader(Guid{silent, EntityId{0x00000107}}, {netio::makeUdpv4Locator(0x7F000001u, 9)}, true);
            const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
            writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        p.reset();
    }
}

/* The file a writer keeps its history in is let go when the writer is deleted, even while another
 * thread (a receive thread's snapshot of the endpoints, here the test) still holds the writer: a
 * writer made again on that file at once must be able to take it. */
TEST(Teardown, DeletingAWriterLetsGoOfItsFileWhileTheWriterIsStillHeld)
{
    char pattern[] = "/tmp/rtps_teardown_store_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    store::Settings settings;
    settings.fileName = dir + "/writer.db";
    std::string why;
    auto p = Participant::create(isolatedConfig());
    ASSERT_NE(nullptr, p);
    WriterConfig wc;
    wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
    wc.store = store::WriterHistoryStore::open(settings, "Topic", "Type", &why);
    ASSERT_NE(nullptr, wc.store) << why;
    auto writer = p->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    wc.store.reset();  // the engine holds the only reference now
    const uint8_t payload[8] = {0, 1, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms));
    p->deleteWriter(writer->guid().entityId);
    auto again = store::WriterHistoryStore::open(settings, "Topic", "Type", &why);
    EXPECT_NE(nullptr, again) << why;
    if (again != nullptr) {
        EXPECT_EQ(1, again->lastSn());
        EXPECT_EQ(1u, again->takeRestored().size());
    }
    again.reset();
    writer.reset();
    p.reset();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

/* Readers come and go on one participant while a writer of another floods them from its own
 * thread: each coming and going replaces the list the dispatch finds readers in while
 * dispatches use it. A list must outlive every dispatch that uses it (the sanitizers see a use
 * after it was freed), and a deleted reader, once no dispatch uses the list that held it, is let
 * go of by the participant (it does not wait for the participant's end). */
TEST(Teardown, ReadersComingAndGoingWhileChangesAreDispatchedAreLetGoOf)
{
    struct Counting : ReaderListener {
        std::atomic<int> samples{0};
        void onSample(const Sample &) override { samples.fetch_add(1); }
    } listener;
    MatchedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.make(&listener));
    auto &b = pair.b;
    auto &writer = pair.writer;

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
        const auto end = std::chrono::steady_clock::now() + 20s;
        for (int i = 0; i < 2000000 && !stop.load() && std::chrono::steady_clock::now() < end; ++i) {
            writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, 0ms);
            if (i % 16 == 0) {
                std::this_thread::sleep_for(50us);
            }
        }
    });
    std::vector<std::weak_ptr<Reader>> deleted;
    for (int round = 0; round < 200; ++round) {
        auto reader = b->createReader(ReaderConfig{}, &listener);
        ASSERT_NE(nullptr, reader);
        writer->matchReader(reader->guid(), b->defaultUnicastLocators(), false);
        reader->matchWriter(writer->guid(), pair.a->defaultUnicastLocators(), false);
        std::this_thread::sleep_for(round % 4 == 0 ? 2ms : 200us);
        const Guid guid = reader->guid();
        deleted.push_back(reader);
        reader.reset();
        b->deleteReader(guid.entityId);
        writer->unmatchReader(guid);
    }
    stop.store(true);
    flood.join();
    EXPECT_GT(listener.samples.load(), 0);
    /* Every dispatch has ended: the next replacement of the list lets go of what is left. */
    const EntityId last = b->createReader(ReaderConfig{}, nullptr)->guid().entityId;
    b->deleteReader(last);
    for (std::size_t i = 0; i < deleted.size(); ++i) {
        EXPECT_TRUE(deleted[i].expired()) << "reader " << i;
    }
}
