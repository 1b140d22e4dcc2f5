/* Assignable types against other DDS implementations (the peers): an appendable structure of
 * which one side has one trailing member more than the other. Our dynamic writer of either form
 * reaches the peer's reader of the other, and the peer's writer of either form reaches our dynamic
 * reader of the other, under the readers' default type-consistency policy (coercion allowed): a
 * member the writer's type lacks reads as its default, one the reader's type lacks is skipped.
 * The peer's types are interop::Tagged and interop::TaggedWide (peer_common.h, "tagged"); ours is
 * given as a TypeCode under the name of the peer's other form. Each test moves this process into
 * a network namespace of its own (see interop_test.cpp); the peer inherits it. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "interop_peer_process.h"
#include "private_network.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using interoptest::PeerProcess;

constexpr int kCount = 5;
constexpr int kTimeoutSeconds = 60;
constexpr DDS_DynamicDataMemberId kNoId = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;

/* What the peers write and expect (peer_common.h, "tagged"). */
std::string tagOf(int id)
{
    return "tag-" + std::to_string(id);
}

int weightOf(int id)
{
    return 1000 + 7 * id;
}

/* Who writes, and which side has the trailing member. */
enum class Direction { OursWrites, PeerWrites };

void PrintTo(Direction d, std::ostream *os)
{
    *os << (d == Direction::OursWrites ? "ours writes" : "peer writes");
}

class AssignableInterop : public ::testing::TestWithParam<std::tuple<std::string, Direction, bool>> {
protected:
    void SetUp() override
    {
        path_ = std::get<0>(GetParam());
        direction_ = std::get<1>(GetParam());
        oursWide_ = std::get<2>(GetParam());
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);

        /* Ours: appendable { @key long id; string tag; [long weight;] }, named as the peer's
         * other form, which the peer's topic carries. */
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        text_ = DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex);
        type_ = DDS_TypeCodeFactory_create_struct_tc_ex(tcf, oursWide_ ? "interop::Tagged" : "interop::TaggedWide",
                                                        DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
        ASSERT_NE(type_, nullptr);
        DDS_TypeCode_add_member(type_, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(type_, "tag", DDS_TYPECODE_MEMBER_ID_AUTO, text_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        if (oursWide_) {
            DDS_TypeCode_add_member(type_, "weight", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                    DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        }
        ASSERT_EQ(ex, DDS_EXCEPTION_NONE);
        support_ = DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support_, nullptr);
        const char *name = DDS_DynamicDataTypeSupport_get_type_name(support_);
        ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participant_, name), DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, "tagged_topic", name, &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                    0);
        ASSERT_NE(topic_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        if (type_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(tcf, type_, nullptr);
        }
        if (text_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(tcf, text_, nullptr);
        }
    }

    /* The peer's form is the other one. */
    std::vector<std::string> peerArgs(bool publish) const
    {
        return {"tagged", publish ? "pub" : "sub", oursWide_ ? "narrow" : "wide", std::to_string(kCount), "0",
                std::to_string(kTimeoutSeconds)};
    }

    /* The Cyclone DDS peer reads types that are not final in XCDR2 only; the Fast DDS peer's
     * readers accept XCDR alone. */
    DDS_DataRepresentationId_t representation() const
    {
        return interoptest::peerName(path_) == "Cyclone" ? DDS_XCDR2_DATA_REPRESENTATION : DDS_XCDR_DATA_REPRESENTATION;
    }

    DDS_DynamicDataWriter *createWriter()
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        EXPECT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
        *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = representation();
        DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return DDS_DynamicDataWriter_narrow(writer);
    }

    /* A reader with the default type-consistency policy. */
    DDS_DynamicDataReader *createReader()
    {
        DDS_DataReaderQos qos;
        std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participant_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_DynamicDataReader_narrow(reader);
    }

    /* The type-consistency policy the peer's reader announced, as discovery read it: coercion
     * allowed, bounds ignored, and member names ignored for the Cyclone DDS peer, which sets that
     * (the Fast DDS reader's policy is the default, announced or not). */
    void checkPeerReadersPolicy()
    {
        DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(participant_);
        ASSERT_NE(builtin, nullptr);
        auto *subscriptions = DDS_SubscriptionBuiltinTopicDataDataReader_narrow(
                DDS_Subscriber_lookup_datareader(builtin, "DCPSSubscription"));
        ASSERT_NE(subscriptions, nullptr);
        const bool cyclone = interoptest::peerName(path_) == "Cyclone";
        bool seen = false;
        testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    if (DDS_SubscriptionBuiltinTopicDataDataReader_read(subscriptions, &data, &infos,
                                                                        DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                                        DDS_ANY_VIEW_STATE,
                                                                        DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos) && !seen; ++i) {
                            const DDS_SubscriptionBuiltinTopicData &d = *data._discontiguous_buffer[i];
                            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || d.topic_name == nullptr ||
                                std::strcmp(d.topic_name, "tagged_topic") != 0) {
                                continue;
                            }
                            seen = true;
                            const DDS_TypeConsistencyEnforcementQosPolicy &c = d.type_consistency;
                            EXPECT_EQ(c.kind, DDS_ALLOW_TYPE_COERCION);
                            EXPECT_TRUE(c.ignore_sequence_bounds);
                            EXPECT_TRUE(c.ignore_string_bounds);
                            EXPECT_EQ(c.ignore_member_names, cyclone ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
                            EXPECT_FALSE(c.prevent_type_widening);
                            EXPECT_FALSE(c.force_type_validation);
                        }
                        DDS_SubscriptionBuiltinTopicDataDataReader_return_loan(subscriptions, &data, &infos);
                    }
                    return seen;
                },
                std::chrono::seconds(kTimeoutSeconds), 10ms);
        EXPECT_TRUE(seen);
    }

    std::string path_;
    Direction direction_ = Direction::OursWrites;
    bool oursWide_ = false;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_TypeCode *text_ = nullptr;
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

TEST_P(AssignableInterop, SamplesCrossBetweenTheTwoForms)
{
    if (direction_ == Direction::OursWrites) {
        DDS_DynamicDataWriter *writer = createWriter();
        ASSERT_NE(writer, nullptr);
        PeerProcess peer(path_, peerArgs(false), true);
        ASSERT_TRUE(peer.started());
        ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus status;
                    DDS_PublicationMatchedStatus_initialize(&status);
                    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                std::chrono::seconds(kTimeoutSeconds)))
                << peer.output();
        // The peer's volatile reader takes only what is written once it has matched the writer too.
        ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
        checkPeerReadersPolicy();
        for (int id = 1; id <= kCount; ++id) {
            DDS_DynamicData *sample =
                    DDS_DynamicDataWriter_create_data_w_property(writer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
            ASSERT_NE(sample, nullptr);
            EXPECT_EQ(DDS_DynamicData_set_long(sample, "id", kNoId, id), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_string(sample, "tag", kNoId, tagOf(id).c_str()), DDS_RETCODE_OK);
            if (oursWide_) {
                EXPECT_EQ(DDS_DynamicData_set_long(sample, "weight", kNoId, weightOf(id)), DDS_RETCODE_OK);
            }
            EXPECT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
            EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer, sample));
        }
        const DDS_Duration_t wait = {kTimeoutSeconds, 0};
        EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
        /* Every sample arrived whole; a wide reader of our narrow samples saw no weight. */
        const std::string expected = "tagged received " + std::to_string(kCount) + " invalid 0 weights 0";
        EXPECT_TRUE(peer.waitExactLine(expected, std::chrono::seconds(kTimeoutSeconds))) << peer.output();
        EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
        return;
    }

    DDS_DynamicDataReader *reader = createReader();
    ASSERT_NE(reader, nullptr);
    PeerProcess peer(path_, peerArgs(true));
    ASSERT_TRUE(peer.started());
    std::vector<int> ids;
    testsupport::waitUntil(
            [&] {
                DDS_DynamicDataSeq samples = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_DynamicDataReader_take(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                               DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&samples); ++i) {
                        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                            continue;
                        }
                        DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&samples, i);
                        DDS_Long id = 0;
                        EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", kNoId), DDS_RETCODE_OK);
                        char *tag = nullptr;
                        DDS_UnsignedLong size = 0;
                        EXPECT_EQ(DDS_DynamicData_get_string(sample, &tag, &size, "tag", kNoId), DDS_RETCODE_OK);
                        EXPECT_EQ(std::string(tag != nullptr ? tag : ""), tagOf(id));
                        DDS_String_free(tag);
                        if (oursWide_) {
                            /* The peer's narrow type has no weight: ours reads its default. */
                            DDS_Long weight = -1;
                            EXPECT_EQ(DDS_DynamicData_get_long(sample, &weight, "weight", kNoId), DDS_RETCODE_OK);
                            EXPECT_EQ(weight, 0) << id;
                        }
                        ids.push_back(id);
                    }
                    EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader, &samples, &infos), DDS_RETCODE_OK);
                }
                DDS_DynamicDataSeq_finalize(&samples);
                DDS_SampleInfoSeq_finalize(&infos);
                return ids.size() >= static_cast<std::size_t>(kCount);
            },
            std::chrono::seconds(kTimeoutSeconds), 5ms);
    std::vector<int> expected;
    for (int id = 1; id <= kCount; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

INSTANTIATE_TEST_SUITE_P(
        Peers, AssignableInterop,
        ::testing::Combine(::testing::ValuesIn(interoptest::peerPaths()),
                           ::testing::Values(Direction::OursWrites, Direction::PeerWrites), ::testing::Bool()),
        [](const ::testing::TestParamInfo<std::tuple<std::string, Direction, bool>> &info) {
            const bool oursWrites = std::get<1>(info.param) == Direction::OursWrites;
            const bool oursWide = std::get<2>(info.param);
            /* Who writes which form: "OurWide" writer to the peer's narrow reader, and so on. */
            return interoptest::peerName(std::get<0>(info.param)) + (oursWrites ? "_OurWriter" : "_PeerWriter") +
                   (oursWrites == oursWide ? "Wide" : "Narrow") + "ToReader" + (oursWrites == oursWide ? "Narrow" : "Wide");
        });

}  // namespace
