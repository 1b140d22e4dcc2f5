// Discovery with the peers (Cyclone DDS, Fast DDS) through the C API:
// - a participant that joins late is found by multicast within a few seconds, long before the
//   next periodic announcement, whichever side came first: the participant has the default
//   discovery QoS (its multicast receive address as the QoS names it, no initial peer on
//   loopback), and neither side is pointed at loopback;
// - a data writer and a data reader of one participant match each other and a peer's endpoint
//   at the same time, and samples flow between all of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interop_peer_process.h"
#include "private_network.h"
#include "redevadi.h"
#include "test_support.h"
#include "test_type_plugin.h"

namespace {

using namespace std::chrono_literals;

constexpr const char *kTopic = "interop_topic";
constexpr const char *kType = "interop::Message";
constexpr int kTimeoutSeconds = 60;
/* A late joiner is found within this: by the answers to its first announcements, not by the
 * next periodic one (30 s). */
constexpr auto kLateJoinerBound = 3s;

std::string peerTestName(const ::testing::TestParamInfo<std::string> &info)
{
    return interoptest::peerName(info.param) + "_" + std::to_string(info.index);
}

/* ---- A late joiner found by multicast ------------------------------------------------------------ */

/* The participant QoS under test: the factory's default, with its initial peers less those on
 * loopback and in shared memory (what stays is the multicast group), a name the peers report,
 * and, when `prefix` is given, that GUID prefix. `announcements`: how many initial announcements
 * (0: the default). */
DDS_DomainParticipant *createMulticastParticipant(DDS_DomainParticipantFactory *factory, const char *name,
                                                  const DDS_UnsignedLong *prefix, DDS_Long announcements)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipant *participant = nullptr;
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1) &&
        DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0),
                           "builtin.udpv4://239.255.0.1") != nullptr &&
        DDS_String_replace(&qos.participant_name.name, name) != nullptr) {
        if (prefix != nullptr) {
            qos.wire_protocol.rtps_host_id = prefix[0];
            qos.wire_protocol.rtps_app_id = prefix[1];
            qos.wire_protocol.rtps_instance_id = prefix[2];
        }
        if (announcements > 0) {
            qos.discovery_config.initial_participant_announcements = announcements;
        }
        participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

std::string prefixText(const DDS_BuiltinTopicKey_t &key)
{
    char text[25];
    std::snprintf(text, sizeof text, "%08x%08x%08x", static_cast<unsigned>(key.value[0]),
                  static_cast<unsigned>(key.value[1]), static_cast<unsigned>(key.value[2]));
    return text;
}

DDS_Long discoveredParticipants(DDS_DomainParticipant *participant)
{
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_Long count = -1;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        count = DDS_InstanceHandleSeq_get_length(&handles);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return count;
}

class InteropLateJoiner : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path_ = GetParam();
        if (path_.empty()) {
            GTEST_SKIP() << "peer not built (its DDS implementation is not installed)";
        }
        if (!testsupport::enterPrivateNetwork()) {
            GTEST_SKIP() << "network namespaces are not available";
        }
        // Multicast by the loopback interface, for the peers too; and no peer is told to look on
        // loopback by unicast: they find each other by multicast or not at all.
        ASSERT_TRUE(testsupport::routeMulticastOverLoopback());
        unsetenv("CYCLONEDDS_URI");
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    std::string path_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

/* Ours first, announced once (its announcements are over when the peer comes); the peer's first
 * announcements reach it by multicast, and it answers at once. */
TEST_P(InteropLateJoiner, PeerJoiningLateIsFoundByMulticast)
{
    participant_ = createMulticastParticipant(factory_, "interop_first", nullptr, 1);
    ASSERT_NE(participant_, nullptr);
    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participant_, &key), DDS_RETCODE_OK);
    const std::string prefix = prefixText(key);

    interoptest::PeerProcess peer(path_, {"watch", "0", prefix, std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready") << peer.output();
    const auto joined = std::chrono::steady_clock::now();
    EXPECT_EQ(peer.waitLine("seen ", std::chrono::seconds(kTimeoutSeconds)), "seen " + prefix + " interop_first")
            << peer.output();
    EXPECT_LT(std::chrono::steady_clock::now() - joined, kLateJoinerBound);
    EXPECT_TRUE(testsupport::waitUntil([&] { return discoveredParticipants(participant_) >= 1; },
                                       std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_LT(std::chrono::steady_clock::now() - joined, kLateJoinerBound);
}

/* The peer first; ours joins with the default QoS and finds it, and is found, by multicast. */
TEST_P(InteropLateJoiner, OursJoiningLateIsFoundByMulticast)
{
    const DDS_UnsignedLong words[3] = {0x0a0b0c0du, 0x01020304u, 0x11223344u};
    const std::string prefix = "0a0b0c0d0102030411223344";
    interoptest::PeerProcess peer(path_, {"watch", "0", prefix, std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready") << peer.output();

    const auto joined = std::chrono::steady_clock::now();
    participant_ = createMulticastParticipant(factory_, "interop_late", words, 0);
    ASSERT_NE(participant_, nullptr);
    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participant_, &key), DDS_RETCODE_OK);
    ASSERT_EQ(prefixText(key), prefix);
    EXPECT_TRUE(testsupport::waitUntil([&] { return discoveredParticipants(participant_) >= 1; },
                                       std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_LT(std::chrono::steady_clock::now() - joined, kLateJoinerBound);
    EXPECT_EQ(peer.waitLine("seen ", std::chrono::seconds(kTimeoutSeconds)), "seen " + prefix + " interop_late")
            << peer.output();
    EXPECT_LT(std::chrono::steady_clock::now() - joined, kLateJoinerBound);
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropLateJoiner, ::testing::ValuesIn(interoptest::peerPaths()), peerTestName);

/* ---- A writer and a reader of one participant with a peer ---------------------------------------- */

using Message = interoptest::PeerMessage;

class InteropSameParticipant : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path_ = GetParam();
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        message_ = std::make_unique<interoptest::PeerMessageType>();
        ASSERT_TRUE(message_->valid());
        type_ = message_->type();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, kType, type_->plugin(), nullptr), DDS_RETCODE_OK);
        DDS_Topic *topic =
                DDS_DomainParticipant_create_topic(participant_, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);

        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, &wq), DDS_RETCODE_OK);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writer_ = DDS_DomainParticipant_create_datawriter(participant_, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        ASSERT_NE(writer_, nullptr);

        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        reader_ = DDS_DomainParticipant_create_datareader(participant_, DDS_Topic_as_topicdescription(topic), &rq,
                                                          nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    DDS_Long writerMatches()
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status_ex(writer_, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.current_count;
    }
    DDS_Long readerMatches()
    {
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(reader_, &status), DDS_RETCODE_OK);
        return status.current_count;
    }

    /* Takes what the reader holds: the ids of the valid samples, each text checked. */
    void take(int size)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
                reader_, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Message), -1,
                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        if (rc != DDS_RETCODE_OK) {
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                const auto *m = static_cast<const Message *>(received[i]);
                received_.insert(m->id);
                EXPECT_STREQ(m->msg, interoptest::peerText(m->id, size).c_str()) << m->id;
            }
        }
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader_, received, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }

    bool holds(int first, int count) const
    {
        for (int id = first; id < first + count; ++id) {
            if (received_.count(id) == 0) {
                return false;
            }
        }
        return true;
    }

    std::string path_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::unique_ptr<interoptest::PeerMessageType> message_;
    testsupport::TestType *type_ = nullptr;  // message_'s
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    std::set<int32_t> received_;
};

/* The writer and the reader match each other; the reader matches the peer's writer besides and
 * takes its samples; then the writer matches the peer's reader besides, and what it writes
 * reaches both readers. */
TEST_P(InteropSameParticipant, WriterAndReaderMatchEachOtherAndThePeer)
{
    constexpr int kCount = 5;
    constexpr int kSize = 16;
    constexpr int kOwnFirst = 101;
    ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches() == 1 && readerMatches() == 1; },
                                       std::chrono::seconds(kTimeoutSeconds)))
            << "writer " << writerMatches() << ", reader " << readerMatches();

    // The peer's writer: the reader is matched with it and with the writer of its participant.
    {
        interoptest::PeerProcess peer(path_, {"pub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                                              std::to_string(kTimeoutSeconds)});
        ASSERT_TRUE(peer.started());
        EXPECT_TRUE(testsupport::waitUntil([&] { return readerMatches() == 2; }, std::chrono::seconds(kTimeoutSeconds)));
        EXPECT_EQ(writerMatches(), 1);
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    take(kSize);
                    return holds(1, kCount);
                },
                std::chrono::seconds(kTimeoutSeconds)));
        EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return readerMatches() == 1; }, std::chrono::seconds(kTimeoutSeconds)));

    // The peer's reader: the writer is matched with it and with the reader of its participant.
    interoptest::PeerProcess peer(path_, {"instances", "0", std::to_string(kCount), std::to_string(kTimeoutSeconds)},
                                  true);
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready") << peer.output();
    ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches() == 2; }, std::chrono::seconds(kTimeoutSeconds)));
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    EXPECT_EQ(readerMatches(), 1);
    auto *sample = static_cast<Message *>(type_->createSample());
    ASSERT_NE(sample, nullptr);
    for (int id = kOwnFirst; id < kOwnFirst + kCount; ++id) {
        sample->id = id;
        ASSERT_TRUE(type_->setString(sample, "msg", interoptest::peerText(id, kSize).c_str()));
        EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer_, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    type_->deleteSample(sample);
    for (int id = kOwnFirst; id < kOwnFirst + kCount; ++id) {
        const std::string line = "sample " + std::to_string(id);
        EXPECT_EQ(peer.waitLine(line, std::chrono::seconds(kTimeoutSeconds)), line) << peer.output();
    }
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                take(kSize);
                return holds(kOwnFirst, kCount);
            },
            std::chrono::seconds(kTimeoutSeconds)));
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer_, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
    EXPECT_EQ(received_.size(), static_cast<std::size_t>(2 * kCount));
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropSameParticipant, ::testing::ValuesIn(interoptest::peerPaths()),
                         peerTestName);

}  // namespace
