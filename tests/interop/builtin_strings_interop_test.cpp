// The builtin string and keyed string types against other DDS implementations (the peers), which
// declare structures of the same names and layouts: our typed writers' samples reach the peers'
// readers, and the peers' samples reach our typed readers, unkeyed and keyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cdr/cdr_typeobject.h"
#include "private_network.h"
#include "redevadi.h"
#include "rtps/discovery/disc_types.h"
#include "interop_peer_process.h"
#include "test_support.h"


namespace {

using namespace std::chrono_literals;

constexpr int kCount = 12;
constexpr int kTimeoutSeconds = 60;
constexpr const char *kTopic = "interop_strings";

/* What the peers write and expect (see peer_common.h, "strings"). */
std::string valueOf(int i)
{
    return "text number " + std::to_string(i);
}

std::string keyOf(int i)
{
    return "key" + std::to_string(i % 3);
}

using interoptest::PeerProcess;

class BuiltinStringsInterop : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
protected:
    void SetUp() override
    {
        path_ = std::get<0>(GetParam());
        keyed_ = std::get<1>(GetParam());
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
        // The builtin types are registered at creation: the topic names the type as it is.
        topic_ = DDS_DomainParticipant_create_topic(participant_, kTopic,
                                                    keyed_ ? DDS_KeyedStringTYPENAME : DDS_StringTYPENAME,
                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    std::vector<std::string> peerArgs(bool publish) const
    {
        return {"strings", publish ? "pub" : "sub", keyed_ ? "keyed" : "plain", std::to_string(kCount), "0",
                std::to_string(kTimeoutSeconds)};
    }

    std::string path_;
    bool keyed_ = false;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

TEST_P(BuiltinStringsInterop, OurWriterPeerReads)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    // Cyclone DDS reads appendable types in XCDR2 only; Fast DDS reads XCDR1 (the default).
    if (path_.find("cyclone") != std::string::npos) {
        ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
        *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
    }
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, topic_, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);

    PeerProcess peer(path_, peerArgs(false), true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count > 0;
            },
            std::chrono::seconds(kTimeoutSeconds)));
    // The peer's volatile reader takes what is written once it has matched our writer too, which
    // may come a little after our writer has matched it.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    for (int i = 1; i <= kCount; ++i) {
        const std::string value = valueOf(i);
        const std::string key = keyOf(i);
        const DDS_ReturnCode_t rc =
                keyed_ ? DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(writer),
                                                                      key.c_str(), value.c_str(), &DDS_HANDLE_NIL)
                       : DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), value.c_str(),
                                                    &DDS_HANDLE_NIL);
        ASSERT_EQ(rc, DDS_RETCODE_OK) << i;
    }
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

TEST_P(BuiltinStringsInterop, PeerWritesOurReaderTakes)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);

    PeerProcess peer(path_, peerArgs(true));
    ASSERT_TRUE(peer.started());
    std::vector<std::string> received;
    testsupport::waitUntil(
            [&] {
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (keyed_) {
                    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
                    if (DDS_KeyedStringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
                                received.push_back(std::string(s->key) + "=" + s->value);
                            }
                        }
                        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
                    }
                    DDS_KeyedStringSeq_finalize(&data);
                } else {
                    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
                    if (DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
                            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                received.emplace_back(DDS_StringSeq_get(&data, i));
                            }
                        }
                        EXPECT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
                    }
                    DDS_StringSeq_finalize(&data);
                }
                DDS_SampleInfoSeq_finalize(&infos);
                return received.size() >= static_cast<std::size_t>(kCount);
            },
            std::chrono::seconds(kTimeoutSeconds));
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);

    std::vector<std::string> expected;
    for (int i = 1; i <= kCount; ++i) {
        expected.push_back(keyed_ ? keyOf(i) + "=" + valueOf(i) : valueOf(i));
    }
    // Keyed samples come instance by instance; one writer's samples of one instance keep their order.
    if (keyed_) {
        std::sort(expected.begin(), expected.end());
        std::sort(received.begin(), received.end());
    }
    EXPECT_EQ(received, expected);
}

/* The identifiers of the builtin string types are those the Cyclone DDS peer's IDL compiler gives
 * structures of the same names and layouts: a reader there then matches our writers without
 * looking the type up. The keyed string type differs from this peer's in the must-understand flag
 * of its key member alone (this older release sets it, current ones do not): its TypeObjects
 * have the same sizes, and a reader of the peer fetches ours by type lookup. */
TEST(BuiltinStringsTypeIdentifiers, AgreeWithCycloneDds)
{
#ifndef REDEVADI_CYCLONE_PEER
    GTEST_SKIP() << "Cyclone DDS peer not built (its DDS implementation is not installed)";
#else
    struct Case {
        const char *name;
        DDS_TypeCode *typeCode;
    };
    for (const Case &c : {Case {"DDS::String", DDS_String_get_typecode()},
                          Case {"DDS::KeyedString", DDS_KeyedString_get_typecode()}}) {
        SCOPED_TRACE(c.name);
        int status = 0;
        const std::string hex = interoptest::runPeerForFirstLine(REDEVADI_CYCLONE_PEER, {"typeinfo", c.name},
                                                                 std::chrono::seconds(kTimeoutSeconds), &status);
        ASSERT_EQ(0, status) << hex;
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < hex.size() && std::isxdigit(static_cast<unsigned char>(hex[i])); i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        }
        vox::disc::TypeInformation theirs;
        ASSERT_TRUE(vox::disc::decodeTypeInformation(bytes.data(), bytes.size(), true, &theirs));
        ASSERT_NE(c.typeCode, nullptr);
        VOXCdrTypeObject *to = VOXCdrTypeObject_createFromTypeCode(nullptr, c.typeCode);
        ASSERT_NE(to, nullptr);
        auto local = vox::disc::LocalType::create(to);
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, to);
        ASSERT_NE(local, nullptr);
        const bool keyed = c.typeCode == DDS_KeyedString_get_typecode();
        for (auto [peer, ours] : {std::pair{theirs.minimal, local->information().minimal},
                                  std::pair{theirs.complete, local->information().complete}}) {
            EXPECT_EQ(keyed, peer.typeIdWithSize.typeId != ours.typeIdWithSize.typeId);
            EXPECT_EQ(peer.typeIdWithSize.typeObjectSerializedSize, ours.typeIdWithSize.typeObjectSerializedSize);
        }
    }
#endif
}

/* Missing peers are told apart by their index, so the names stay unique when none is built. */
std::string nameOf(const ::testing::TestParamInfo<std::tuple<std::string, bool>> &info)
{
    const std::string &path = std::get<0>(info.param);
    return interoptest::peerName(path) + (std::get<1>(info.param) ? "_KeyedString" : "_String") +
           (path.empty() ? "_" + std::to_string(info.index) : "");
}

INSTANTIATE_TEST_SUITE_P(Peers, BuiltinStringsInterop, ::testing::Combine(::testing::ValuesIn(interoptest::peerPaths()), ::testing::Bool()),
                         nameOf);

}  // namespace
