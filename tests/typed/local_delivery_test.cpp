// Writers and readers of one process: a write hands the sample to the reader, and runs the
// reader's data-available listener, on the writing thread before it returns (no receive thread
// in between), for reliable and best-effort endpoints, in the order written (unless a repair of
// a reliable sample got there first); a listener that
// writes in turn is served through the transport (no recursion into another delivery); a
// keep-all writer with a small history never waits on samples still held by its own thread.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;

/* What a reader's data-available listener saw: the payloads it took, in order, and the threads
 * it ran on. */
struct Seen {
    std::mutex mutex;
    std::vector<uint32_t> values;
    std::vector<std::thread::id> threads;
    /* When set, every value taken is written on here (an echo). */
    DDS_OctetsDataWriter *echo = nullptr;
};

uint32_t valueOf(const DDS_Octets &sample)
{
    uint32_t value = 0;
    if (sample.length >= 4) {
        std::memcpy(&value, sample.value, sizeof value);
    }
    return value;
}

/* Takes and records under the record's mutex, so that listener calls on two threads (a receive
 * thread and a writing one) record in the order they took. */
void onData(void *data, DDS_DataReader *reader)
{
    auto *seen = static_cast<Seen *>(data);
    std::lock_guard<std::mutex> lock(seen->mutex);
    DDS_OctetsSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetsDataReader *typed = DDS_OctetsDataReader_narrow(reader);
    if (DDS_OctetsDataReader_take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return;
    }
    for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&samples); ++i) {
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            continue;
        }
        const DDS_Octets &sample = *DDS_OctetsSeq_get_reference(&samples, i);
        seen->values.push_back(valueOf(sample));
        seen->threads.push_back(std::this_thread::get_id());
        if (seen->echo != nullptr) {
            EXPECT_EQ(DDS_OctetsDataWriter_write(seen->echo, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        }
    }
    DDS_OctetsDataReader_return_loan(typed, &samples, &infos);
}

class LocalDeliveryTest : public TypedTest {
protected:
    /* The first delivery on a thread makes that thread's per-thread records of the reader side
     * (they live as long as the thread): made here once, before the heap is counted. */
    void SetUp() override
    {
        static bool warm = false;
        if (!warm) {
            warm = true;
            factory_ = DDS_DomainParticipantFactory_get_instance();
            ASSERT_NE(factory_, nullptr);
            participant_ = createParticipant();
            ASSERT_NE(participant_, nullptr);
            publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                               DDS_STATUS_MASK_NONE);
            DDS_Topic *t = topic("LocalWarm");
            Seen seen;
            DDS_OctetsDataWriter *w = t != nullptr && publisher_ != nullptr ? writer(t, true, false, 1) : nullptr;
            DDS_OctetsDataReader *r = w != nullptr ? reader(t, true, &seen) : nullptr;
            EXPECT_NE(r, nullptr);
            if (r != nullptr && waitForMatch(DDS_OctetsDataWriter_as_datawriter(w)) && readerMatched(r) &&
                synced(w, &seen)) {
                EXPECT_EQ(write(w, 1), DDS_RETCODE_OK);
            }
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
            participant_ = nullptr;
            publisher_ = nullptr;
            subscriber_ = nullptr;
        }
        TypedTest::SetUp();
    }

    DDS_Topic *topic(const char *name)
    {
        return DDS_DomainParticipant_create_topic(participant_, name, DDS_OctetsTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                  nullptr, DDS_STATUS_MASK_NONE);
    }

    /* keepAll: a keep-all history of `depth` samples, else keep-last `depth`. */
    DDS_OctetsDataWriter *writer(DDS_Topic *t, bool reliable, bool keepAll, DDS_Long depth)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = DDS_Duration_t {10, 0};
        qos.history.kind = keepAll ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = depth;
        if (keepAll) {
            qos.resource_limits.max_samples = depth;
            qos.resource_limits.max_samples_per_instance = depth;
            qos.resource_limits.initial_samples = std::min(qos.resource_limits.initial_samples, depth);
        }
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, t, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return DDS_OctetsDataWriter_narrow(w);
    }

    /* A keep-all reader whose data-available listener records into `seen`. */
    DDS_OctetsDataReader *reader(DDS_Topic *t, bool reliable, Seen *seen)
    {
        if (subscriber_ == nullptr) {
            subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                                  DDS_STATUS_MASK_NONE);
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
        listener.listener_data = seen;
        listener.on_data_available = &onData;
        DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(t), &qos,
                                                             &listener, DDS_DATA_AVAILABLE_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_OctetsDataReader_narrow(r);
    }

    static bool readerMatched(DDS_OctetsDataReader *r)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionMatchedStatus status;
                    DDS_SubscriptionMatchedStatus_initialize(&status);
                    return DDS_DataReader_get_subscription_matched_status(DDS_OctetsDataReader_as_datareader(r),
                                                                          &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                20s);
    }

    /* Writes 0 and waits until it is in: a reliable reader takes a writer's samples in order only
     * once the writer's heartbeat told it where they start. */
    static bool synced(DDS_OctetsDataWriter *w, Seen *seen)
    {
        EXPECT_EQ(write(w, 0), DDS_RETCODE_OK);
        return testsupport::waitUntil(
                [&] {
                    std::lock_guard<std::mutex> lock(seen->mutex);
                    return !seen->values.empty();
                },
                20s);
    }

    /* The samples the writer repaired so far. */
    static int64_t repaired(DDS_OctetsDataWriter *w)
    {
        DDS_DataWriterProtocolStatus status;
        std::memset(&status, 0, sizeof status);
        EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status_ex(DDS_OctetsDataWriter_as_datawriter(w), &status,
                                                                  DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.pulled_sample_count;
    }

    static DDS_ReturnCode_t write(DDS_OctetsDataWriter *w, uint32_t value)
    {
        unsigned char payload[16] = {};
        std::memcpy(payload, &value, sizeof value);
        return DDS_OctetsDataWriter_write_octets(w, payload, sizeof payload, &DDS_HANDLE_NIL);
    }

    DDS_Subscriber *subscriber_ = nullptr;
};

// Each write is in the reader, and its listener has run on the writing thread, when the write
// returns: reliable and best-effort, one sample at a time and in order. A reliable writer's
// change can also reach the reader another way, and then first: the writer announces what it
// wrote in its periodic heartbeat (the event thread's), which may go out between the write
// storing the change and the writing thread handing it over, once the write let go of its locks
// (a preempted writing thread, a loaded machine); the reader asks for the change and the repair
// (on the receive threads) may bring it before the hand-over, which then finds it there. So a
// reliable sample taken on another thread is waited for, and has to be one the writer repaired;
// a best-effort writer repairs nothing, and every sample is taken on the writing thread.
TEST_F(LocalDeliveryTest, WriteHandsTheSampleOverOnTheWritingThread)
{
    struct Case {
        const char *topic;
        bool reliable;
    };
    for (const Case &c : {Case {"LocalReliable", true}, Case {"LocalBestEffort", false}}) {
        SCOPED_TRACE(c.topic);
        DDS_Topic *t = topic(c.topic);
        ASSERT_NE(t, nullptr);
        Seen seen;
        DDS_OctetsDataWriter *w = writer(t, c.reliable, false, 1);
        DDS_OctetsDataReader *r = w != nullptr ? reader(t, c.reliable, &seen) : nullptr;
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(waitForMatch(DDS_OctetsDataWriter_as_datawriter(w)));
        ASSERT_TRUE(readerMatched(r));
        ASSERT_TRUE(synced(w, &seen));
        const int64_t repairedBefore = repaired(w);
        int64_t elsewhere = 0;
        for (uint32_t i = 1; i <= 50; ++i) {
            ASSERT_EQ(write(w, i), DDS_RETCODE_OK);
            if (c.reliable) {
                ASSERT_TRUE(testsupport::waitUntil(
                        [&] {
                            std::lock_guard<std::mutex> lock(seen.mutex);
                            return seen.values.size() >= i + 1;
                        },
                        20s));
            }
            std::lock_guard<std::mutex> lock(seen.mutex);
            ASSERT_EQ(seen.values.size(), i + 1);
            EXPECT_EQ(seen.values.back(), i);
            if (seen.threads.back() != std::this_thread::get_id()) {
                ++elsewhere;
            }
        }
        // How many were taken elsewhere, in the test's XML report (--gtest_output=xml).
        RecordProperty(std::string(c.topic) + "TakenElsewhere", static_cast<int>(elsewhere));
        if (c.reliable) {
            EXPECT_LE(elsewhere, repaired(w) - repairedBefore);
        } else {
            EXPECT_EQ(elsewhere, 0);
        }
    }
}

// A listener that writes on (an echo to a second reader) is served through the transport: both
// streams arrive complete and in order, the echoes on another thread than the writer's.
TEST_F(LocalDeliveryTest, ListenerThatWritesGoesThroughTheTransport)
{
    DDS_Topic *pingTopic = topic("LocalPing");
    DDS_Topic *pongTopic = topic("LocalPong");
    ASSERT_NE(pingTopic, nullptr);
    ASSERT_NE(pongTopic, nullptr);
    Seen pings;
    Seen pongs;
    DDS_OctetsDataWriter *pingWriter = writer(pingTopic, true, true, 1000);
    DDS_OctetsDataWriter *pongWriter = writer(pongTopic, true, true, 1000);
    ASSERT_NE(pingWriter, nullptr);
    ASSERT_NE(pongWriter, nullptr);
    pings.echo = pongWriter;
    DDS_OctetsDataReader *pingReader = reader(pingTopic, true, &pings);
    DDS_OctetsDataReader *pongReader = reader(pongTopic, true, &pongs);
    ASSERT_NE(pingReader, nullptr);
    ASSERT_NE(pongReader, nullptr);
    ASSERT_TRUE(waitForMatch(DDS_OctetsDataWriter_as_datawriter(pingWriter)));
    ASSERT_TRUE(waitForMatch(DDS_OctetsDataWriter_as_datawriter(pongWriter)));
    ASSERT_TRUE(readerMatched(pingReader));
    ASSERT_TRUE(readerMatched(pongReader));
    ASSERT_TRUE(synced(pingWriter, &pings));
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(pongs.mutex);
                return !pongs.values.empty();
            },
            20s));
    constexpr uint32_t kCount = 200;
    for (uint32_t i = 1; i <= kCount; ++i) {
        ASSERT_EQ(write(pingWriter, i), DDS_RETCODE_OK);
    }
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(pongs.mutex);
                return pongs.values.size() >= kCount + 1;
            },
            20s));
    std::vector<uint32_t> expected(kCount + 1);
    for (uint32_t i = 0; i <= kCount; ++i) {
        expected[i] = i;
    }
    std::lock_guard<std::mutex> pingLock(pings.mutex);
    std::lock_guard<std::mutex> pongLock(pongs.mutex);
    EXPECT_EQ(pings.values, expected);
    EXPECT_EQ(pongs.values, expected);
    for (const auto &id : pongs.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// A reliable keep-all writer whose history holds 8 samples writes 2000 in a row: none waits for
// an acknowledgment that only its own undelivered samples could bring, and all arrive in order.
TEST_F(LocalDeliveryTest, KeepAllWriterWithASmallHistoryNeverStalls)
{
    DDS_Topic *t = topic("LocalKeepAll");
    ASSERT_NE(t, nullptr);
    Seen seen;
    DDS_OctetsDataWriter *w = writer(t, true, true, 8);
    DDS_OctetsDataReader *r = w != nullptr ? reader(t, true, &seen) : nullptr;
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(waitForMatch(DDS_OctetsDataWriter_as_datawriter(w)));
    ASSERT_TRUE(readerMatched(r));
    ASSERT_TRUE(synced(w, &seen));
    constexpr uint32_t kCount = 2000;
    for (uint32_t i = 1; i <= kCount; ++i) {
        ASSERT_EQ(write(w, i), DDS_RETCODE_OK) << "sample " << i;
    }
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(seen.mutex);
                return seen.values.size() >= kCount + 1;
            },
            20s));
    std::lock_guard<std::mutex> lock(seen.mutex);
    ASSERT_EQ(seen.values.size(), kCount + 1);
    for (uint32_t i = 0; i <= kCount; ++i) {
        ASSERT_EQ(seen.values[i], i);
    }
}

}  // namespace
