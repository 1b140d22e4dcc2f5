/* Content filters across implementations, through the public C API and dynamic data: a
 * DDS_DynamicDataReader of a content-filtered topic takes only the peer's samples its SQL
 * expression passes, and the peer's own filtered reader (Cyclone DDS: a filter function on its
 * topic; Fast DDS: a content-filtered topic of a filter class the peer registers) gets only the
 * samples of a DDS_DynamicDataWriter its filter passes. Each test moves this process into a
 * network namespace of its own; the peer inherits it. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "private_network.h"
#include "redevadi.h"
#include "interop_peer_process.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using interoptest::PeerProcess;

constexpr int kTimeoutSeconds = 60;
constexpr int kCount = 8;
constexpr int kSize = 24;

class FilterInterop : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        peer_ = GetParam();
        if (const std::string why = interoptest::preparePeerTest(peer_); !why.empty()) {
            GTEST_SKIP() << interoptest::peerName(peer_) << " " << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
        /* interop::Message { @key long id; string msg; }, final as the peers declare it. */
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex);
        type_ = DDS_TypeCodeFactory_create_struct_tc_ex(tcf, "interop::Message", DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
        DDS_TypeCode_add_member(type_, "id", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(type_, "msg", 1, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCodeFactory_delete_tc(tcf, text, nullptr);
        ASSERT_EQ(ex, DDS_EXCEPTION_NONE);
        support_ = DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support_, nullptr);
        ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participant_, "interop::Message"),
                  DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, "interop_topic", "interop::Message",
                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        if (type_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type_, nullptr);
        }
    }

    /* A reliable keep-all dynamic data reader of a content-filtered topic of the message topic. */
    DDS_DynamicDataReader *filteredReader(const char *name, const char *expression,
                                          const std::vector<std::string> &parameters)
    {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        std::vector<const char *> pointers;
        for (const std::string &p : parameters) {
            pointers.push_back(p.c_str());
        }
        if (!pointers.empty()) {
            EXPECT_TRUE(DDS_StringSeq_from_string_array(&seq, pointers.data(), static_cast<DDS_Long>(pointers.size())));
        }
        DDS_ContentFilteredTopic *cft =
                DDS_DomainParticipant_create_contentfilteredtopic(participant_, name, topic_, expression, &seq);
        DDS_StringSeq_finalize(&seq);
        if (cft == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participant_, DDS_ContentFilteredTopic_as_topicdescription(cft), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_DynamicDataReader_narrow(reader);
    }

    /* Every id the reader has now, checking each text is the peer's for its id. */
    std::vector<int> takeIds(DDS_DynamicDataReader *reader)
    {
        std::vector<int> ids;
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
                EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                          DDS_RETCODE_OK);
                char *text = nullptr;
                DDS_UnsignedLong size = 0;
                EXPECT_EQ(DDS_DynamicData_get_string(sample, &text, &size, "msg",
                                                     DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                          DDS_RETCODE_OK);
                EXPECT_EQ(std::string(text != nullptr ? text : ""), interoptest::peerText(id, kSize)) << id;
                DDS_String_free(text);
                ids.push_back(id);
            }
            EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader, &samples, &infos), DDS_RETCODE_OK);
        }
        DDS_DynamicDataSeq_finalize(&samples);
        DDS_SampleInfoSeq_finalize(&infos);
        return ids;
    }

    std::string peer_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

/* The peer writes ids 1..8 (text peerText(id)); dynamic data readers of content-filtered topics
 * take exactly the ones their expressions pass, in order, and nothing else once the peer has had
 * every sample acknowledged. The readers exist before the peer starts, so that its writer meets
 * them together. */
TEST_P(FilterInterop, PeerSamplesReachFilteredDynamicReaders)
{
    struct ReaderCase {
        const char *name;
        const char *expression;
        std::vector<std::string> parameters;
        std::vector<int> expected;
        DDS_DynamicDataReader *reader = nullptr;
        std::vector<int> ids {};
    };
    ReaderCase cases[] = {
            {"above", "id > 3 AND msg <> %0", {"'" + interoptest::peerText(5, kSize) + "'"}, {4, 6, 7, 8}},
            {"either", "msg = %0 OR id BETWEEN %1 AND 8", {"'" + interoptest::peerText(2, kSize) + "'", "7"}, {2, 7, 8}},
    };
    for (ReaderCase &c : cases) {
        c.reader = filteredReader(c.name, c.expression, c.parameters);
        ASSERT_NE(c.reader, nullptr) << c.expression;
    }
    PeerProcess peer(peer_, {"pub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                             std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    testsupport::waitUntil(
            [&] {
                bool all = true;
                for (ReaderCase &c : cases) {
                    for (int id : takeIds(c.reader)) {
                        c.ids.push_back(id);
                    }
                    all = all && c.ids.size() >= c.expected.size();
                }
                return all;
            },
            std::chrono::seconds(kTimeoutSeconds), 5ms);
    // The peer exits once every sample is acknowledged: by then all of them were judged here.
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
    for (ReaderCase &c : cases) {
        for (int id : takeIds(c.reader)) {
            c.ids.push_back(id);
        }
        EXPECT_EQ(c.ids, c.expected) << c.expression;
    }
}

/* A dynamic data writer writes ids 1..8; the peer's reader, through its own content filter of
 * even ids above 2, gets 4, 6 and 8 and nothing else. */
TEST_P(FilterInterop, DynamicWriterReachesAFilteringPeerReader)
{
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DynamicDataWriter *writer =
            DDS_DynamicDataWriter_narrow(DDS_Publisher_create_datawriter(publisher, topic_, &qos, nullptr, 0));
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);
    PeerProcess peer(peer_, {"filtered", "0", std::to_string(kCount), std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count >= 1;
            },
            std::chrono::seconds(kTimeoutSeconds)));
    // The peer's volatile reader takes only what is written once it has matched the writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    DDS_DynamicData *sample = DDS_DynamicDataWriter_create_data_w_property(writer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(sample, nullptr);
    for (int id = 1; id <= kCount; ++id) {
        ASSERT_EQ(DDS_DynamicData_set_long(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, id), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_string(sample, "msg", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED,
                                             interoptest::peerText(id, kSize).c_str()),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer, sample));
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    // The peer reports "done" half a second after the last id came: what it took is in its output.
    EXPECT_TRUE(peer.waitExactLine("done", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
    std::vector<int> ids;
    std::istringstream lines(peer.output());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sample ", 0) == 0) {
            ids.push_back(std::stoi(line.substr(7)));
        }
    }
    EXPECT_EQ(ids, (std::vector<int> {4, 6, 8})) << peer.output();
}

/* Missing peers are told apart by their index, so the names stay unique when none is built. */
std::string peerTestName(const ::testing::TestParamInfo<std::string> &info)
{
    return interoptest::peerName(info.param) + (info.param.empty() ? "_" + std::to_string(info.index) : "");
}

INSTANTIATE_TEST_SUITE_P(Peers, FilterInterop, ::testing::ValuesIn(interoptest::peerPaths()), peerTestName);

}  // namespace
