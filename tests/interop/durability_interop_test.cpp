// Durability and lifespan rows of the QoS behaviour table against the Cyclone DDS peer, both ways: a
// transient-local writer's history reaches a transient-local late joiner and not a volatile one,
// and a sample leaves the reader's cache once the writer's lifespan is over, whichever side
// writes. A late joiner of either peer (Cyclone DDS, Fast DDS) that matches the writer after
// the writer matched it gets the whole history.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interop_peer_process.h"

namespace {

constexpr const char *kTopic = "interop_topic";
constexpr const char *kType = "interop::Message";
constexpr int kTimeoutSeconds = 60;
constexpr auto kTimeout = std::chrono::seconds(kTimeoutSeconds);

/* The ids of the "sample <id>" lines of a peer's output, sorted. */
std::vector<int> sampleIds(const std::string &output)
{
    std::vector<int> ids;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("sample ", 0) == 0) {
            ids.push_back(std::stoi(line.substr(7)));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

/* One row per durability of the late joiner: what it gets of a transient-local writer that wrote
 * samples before it came and one more once it matched. */
struct DurabilityRow {
    const char *rule;
    DDS_DurabilityQosPolicyKind readerDurability;
    const char *peerReader;  // the peer's reader of the same durability
    bool getsHistory;
};

const std::vector<DurabilityRow> &rows()
{
    static const std::vector<DurabilityRow> table = {
            {"a volatile late joiner gets only what is written after it matched", DDS_VOLATILE_DURABILITY_QOS,
             "volatile", false},
            {"a transient-local late joiner gets the history, then what follows", DDS_TRANSIENT_LOCAL_DURABILITY_QOS,
             "transient", true},
    };
    return table;
}

class InteropDurability : public ::testing::Test {
protected:
    /* The peer program this fixture runs: Cyclone DDS's unless a case says otherwise. */
    virtual std::string peerPath() const
    {
#ifdef REDEVADI_CYCLONE_PEER
        return REDEVADI_CYCLONE_PEER;
#else
        return "";
#endif
    }

    void SetUp() override
    {
        path_ = peerPath();
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        message_ = std::make_unique<interoptest::PeerMessageType>();
        ASSERT_TRUE(message_->valid());
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, kType, message_->type()->plugin(), nullptr),
                  DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    /* A reliable, transient-local, keep-all writer of the topic, in a publisher of its own. */
    void createHistoryWriter(DDS_DataWriter **writer)
    {
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        *writer = DDS_Publisher_create_datawriter(publisher, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(*writer, nullptr);
    }

    DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t id)
    {
        auto *sample = static_cast<interoptest::PeerMessage *>(message_->type()->createSample());
        sample->id = id;
        message_->type()->setString(sample, "msg", interoptest::peerText(id, 8).c_str());
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        message_->type()->deleteSample(sample);
        return rc;
    }

    /* The ids of the valid samples the reader holds, read (not taken), in the reader's order. */
    static std::vector<int> readIds(DDS_DataReader *reader)
    {
        std::vector<int> ids;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                 nullptr, sizeof(interoptest::PeerMessage), -1, DDS_ANY_SAMPLE_STATE,
                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                 DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            return ids;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                ids.push_back(static_cast<const interoptest::PeerMessage *>(received[i])->id);
            }
        }
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
        return ids;
    }

    /* Takes what the reader holds; appends the ids of the valid samples. */
    static void takeIds(DDS_DataReader *reader, std::vector<int> *ids)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                 nullptr, sizeof(interoptest::PeerMessage), -1, DDS_ANY_SAMPLE_STATE,
                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                 DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                ids->push_back(static_cast<const interoptest::PeerMessage *>(received[i])->id);
            }
        }
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }

    static DDS_Long currentMatches(DDS_DataWriter *writer)
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.current_count;
    }

    std::string path_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::unique_ptr<interoptest::PeerMessageType> message_;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

/* The library's transient-local writer writes 1..3 before the first of the peer's readers exists,
 * and one more sample once each matched. */
TEST_F(InteropDurability, LibraryWriterPeerLateJoiners)
{
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(createHistoryWriter(&writer));
    int32_t written = 0;
    for (; written < 3; ++written) {
        ASSERT_EQ(write(writer, written + 1), DDS_RETCODE_OK);
    }
    for (const DurabilityRow &row : rows()) {
        SCOPED_TRACE(row.rule);
        std::vector<int> expected;
        for (int id = row.getsHistory ? 1 : written + 1; id <= written + 1; ++id) {
            expected.push_back(id);
        }
        interoptest::PeerProcess peer(path_,
                                      {"durable", row.peerReader, "0", std::to_string(expected.size()),
                                       std::to_string(kTimeoutSeconds)},
                                      true);
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(peer.waitExactLine("matched", kTimeout)) << peer.output();
        // What follows is written once both sides have matched.
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; }, kTimeout))
                << peer.output();
        ++written;
        ASSERT_EQ(write(writer, written), DDS_RETCODE_OK);
        // Reads the peer's lines up to its last: what it took is known once it says it is done.
        EXPECT_TRUE(peer.waitExactLine("done", kTimeout)) << peer.output();
        EXPECT_EQ(peer.finish(kTimeout), 0) << peer.output();
        EXPECT_EQ(sampleIds(peer.output()), expected) << peer.output();
    }
}

/* Each peer program (Cyclone DDS, Fast DDS) in turn. */
class InteropLateHistory : public InteropDurability, public ::testing::WithParamInterface<std::string> {
protected:
    std::string peerPath() const override { return GetParam(); }
};

/* The library's transient-local writer writes 1..10, and the peer's transient-local reader starts
 * seconds later, when the writer is long idle. A reader may match the writer seconds after the
 * writer matched it, and drop the history the writer pushed to it at once as coming from a writer
 * it does not know yet: it must still get the whole history, and the writer's wait for
 * acknowledgments ends only once it has. */
TEST_P(InteropLateHistory, APeerReaderJoiningLateGetsTheWholeHistory)
{
    constexpr int kCount = 10;
    constexpr auto kLate = std::chrono::seconds(8);
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(createHistoryWriter(&writer));
    for (int32_t id = 1; id <= kCount; ++id) {
        ASSERT_EQ(write(writer, id), DDS_RETCODE_OK);
    }
    std::this_thread::sleep_for(kLate);
    interoptest::PeerProcess peer(path_,
                                  {"durable", "transient", "0", std::to_string(kCount), std::to_string(kTimeoutSeconds)},
                                  true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; }, kTimeout)) << peer.output();
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    EXPECT_TRUE(peer.waitExactLine("done", kTimeout)) << peer.output();
    EXPECT_EQ(peer.finish(kTimeout), 0) << peer.output();
    std::vector<int> expected;
    for (int id = 1; id <= kCount; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(sampleIds(peer.output()), expected) << peer.output();
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropLateHistory, ::testing::ValuesIn(interoptest::peerPaths()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return interoptest::peerName(info.param) + std::to_string(info.index);
                         });

/* The peer's transient-local writer writes 1..3 before the library's reader exists, then one
 * more sample every 100 ms while matched: the library's transient-local reader gets 1..3 first,
 * its volatile reader none of them. The reader delivers a writer's samples in order, so once one
 * written after the match came, whatever it would get of the history came before it. */
TEST_F(InteropDurability, PeerWriterLibraryLateJoiners)
{
    constexpr int kHistory = 3;
    for (const DurabilityRow &row : rows()) {
        SCOPED_TRACE(row.rule);
        const std::vector<int> expected = row.getsHistory ? std::vector<int>{1, 2, 3} : std::vector<int>{};
        interoptest::PeerProcess peer(
                path_, {"durable", "pub", "0", std::to_string(kHistory), std::to_string(kTimeoutSeconds)}, true);
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(peer.waitExactLine("written", kTimeout)) << peer.output();
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        rq.durability.kind = row.readerDurability;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participant_, DDS_Topic_as_topicdescription(topic_), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader, nullptr);
        if (row.readerDurability != DDS_VOLATILE_DURABILITY_QOS) {
            const DDS_Duration_t wait = {kTimeoutSeconds, 0};
            EXPECT_EQ(DDS_DataReader_wait_for_historical_data(reader, &wait), DDS_RETCODE_OK);
        }
        std::vector<int> ids;
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    takeIds(reader, &ids);
                    return !ids.empty() && ids.back() > kHistory;
                },
                kTimeout))
                << peer.output();
        std::vector<int> history;
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(history), [](int id) { return id <= kHistory; });
        EXPECT_EQ(history, expected);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        EXPECT_EQ(DDS_DomainParticipant_delete_datareader(participant_, reader), DDS_RETCODE_OK);
        EXPECT_TRUE(peer.waitExactLine("done", kTimeout)) << peer.output();
        EXPECT_EQ(peer.finish(kTimeout), 0) << peer.output();
    }
}

constexpr int kLifespanMs = 1500;

/* The library's writer with a lifespan writes id 1, waits twice the lifespan and writes id 2: the
 * peer's reader, which read id 1 without taking it, finds only id 2 in its cache. */
TEST_F(InteropDurability, LibraryWriterLifespanExpiresInPeerReader)
{
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.lifespan.duration = DDS_Duration_t{0, kLifespanMs * 1000000u};
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic_, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);
    interoptest::PeerProcess peer(path_, {"lifespan", "sub", "0", std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.waitExactLine("matched", kTimeout)) << peer.output();
    ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; }, kTimeout)) << peer.output();
    ASSERT_EQ(write(writer, 1), DDS_RETCODE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kLifespanMs));
    ASSERT_EQ(write(writer, 2), DDS_RETCODE_OK);
    EXPECT_TRUE(peer.waitExactLine("done", kTimeout)) << peer.output();
    EXPECT_EQ(peer.finish(kTimeout), 0) << peer.output();
    EXPECT_EQ(sampleIds(peer.output()), std::vector<int>{2}) << peer.output();
}

/* The peer's writer with a lifespan writes id 1, waits for the reader's acknowledgment (its own
 * match can come before the reader's) and twice the lifespan, and writes id 2: the
 * library's reader finds only id 2 in its cache, and counts id 1 as expired once it held it. */
TEST_F(InteropDurability, PeerWriterLifespanExpiresInLibraryReader)
{
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &rq), DDS_RETCODE_OK);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant_, DDS_Topic_as_topicdescription(topic_), &rq, nullptr, 0);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(reader, nullptr);
    interoptest::PeerProcess peer(
            path_, {"lifespan", "pub", "0", std::to_string(kLifespanMs), std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.waitExactLine("matched", kTimeout)) << peer.output();
    // Id 1 is looked at (read, not taken) while it lives, when it comes in time for that.
    bool heldFirst = false;
    testsupport::waitUntil(
            [&] {
                heldFirst = heldFirst || readIds(reader) == std::vector<int>{1};
                return heldFirst || peer.waitExactLine("written", std::chrono::milliseconds(10));
            },
            kTimeout);
    ASSERT_TRUE(peer.waitExactLine("written", kTimeout)) << peer.output();
    std::vector<int> ids;
    testsupport::waitUntil(
            [&] {
                ids = readIds(reader);
                return !ids.empty() && ids.back() == 2;
            },
            kTimeout);
    EXPECT_EQ(ids, std::vector<int>{2});
    if (heldFirst) {
        DDS_DataReaderCacheStatus cache;
        ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &cache), DDS_RETCODE_OK);
        EXPECT_EQ(cache.expired_dropped_sample_count, 1);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_datareader(participant_, reader), DDS_RETCODE_OK);
    EXPECT_TRUE(peer.waitExactLine("done", kTimeout)) << peer.output();
    EXPECT_EQ(peer.finish(kTimeout), 0) << peer.output();
}

}  // namespace
