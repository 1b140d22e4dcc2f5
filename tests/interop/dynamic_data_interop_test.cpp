/* Dynamic data against other DDS implementations: a type given to the library only as a TypeCode
 * built at run time, published by a DDS_DynamicDataWriter to a peer program that knows the type
 * from its IDL, and the peer's samples taken by a DDS_DynamicDataReader. Each test moves this
 * process into a network namespace of its own (see interop_test.cpp); the peer inherits it. */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "private_network.h"
#include "redevadi.h"
#include "interop_peer_process.h"
#include "interop_types.h"
#include "test_support.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;

constexpr int kTimeoutSeconds = 60;

using interoptest::PeerProcess;

std::string cyclonePeer()
{
#ifdef REDEVADI_CYCLONE_PEER
    return REDEVADI_CYCLONE_PEER;
#else
    return "";
#endif
}

/* A participant that finds the peer on loopback, with one type given as a TypeCode registered
 * through a dynamic-data type support, and a reliable keep-all writer or reader of its topic. */
class DynamicInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer_ = cyclonePeer();
        if (const std::string why = interoptest::preparePeerTest(peer_); !why.empty()) {
            GTEST_SKIP() << "Cyclone DDS " << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        types_.release();
    }

    /* interop::Message { @key long id; string msg; } */
    DDS_TypeCode *messageType() { return types_.message(); }

    /* interop::Palette of interop_msg.idl: appendable, with a final enumeration and two final
     * unions, one discriminated by the enumeration, one by a long with a default branch. */
    DDS_TypeCode *paletteType() { return types_.palette(); }

    /* The peer's Palette of sample id (tests/interop/peers/peer_common.h), set member by member. */
    static bool fillPalette(DDS_DynamicData *p, int id)
    {
        constexpr DDS_DynamicDataMemberId none = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;
        bool ok = DDS_DynamicData_set_long(p, "id", none, id) == DDS_RETCODE_OK &&
                  DDS_DynamicData_set_long(p, "color", none, id % 3) == DDS_RETCODE_OK;
        const std::string text = "c" + std::to_string(id);
        ok = ok && (id % 2 == 0 ? DDS_DynamicData_set_long(p, "choice.a", none, id * 10)
                                : DDS_DynamicData_set_string(p, "choice.s", none, text.c_str())) == DDS_RETCODE_OK;
        switch (id % 3) {
        case 0:
            return ok && DDS_DynamicData_set_short(p, "pick.a", none, static_cast<DDS_Short>(-id)) == DDS_RETCODE_OK;
        case 1:
            return ok && DDS_DynamicData_set_double(p, "pick.x", none, id + 0.5) == DDS_RETCODE_OK;
        default:
            return ok && DDS_DynamicData_set_octet(p, "pick.o", none, static_cast<DDS_Octet>(id)) == DDS_RETCODE_OK;
        }
    }

    /* Registers the type under its own name and makes the topic of that name. */
    void useType(DDS_TypeCode *tc, const char *topicName)
    {
        support_ = DDS_DynamicDataTypeSupport_new(tc, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support_, nullptr);
        const char *name = DDS_DynamicDataTypeSupport_get_type_name(support_);
        ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participant_, name), DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, topicName, name, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }

    /* With a representation given, the writer offers that one alone. */
    DDS_DynamicDataWriter *createWriter(DDS_DataRepresentationId_t representation = DDS_AUTO_DATA_REPRESENTATION)
    {
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(publisher, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        EXPECT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
        *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = representation;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return DDS_DynamicDataWriter_narrow(writer);
    }

    DDS_DynamicDataReader *createReader()
    {
        DDS_DataReaderQos qos;
        std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participant_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_DynamicDataReader_narrow(reader);
    }

    bool waitForMatch(DDS_DynamicDataWriter *writer)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus status;
                    DDS_PublicationMatchedStatus_initialize(&status);
                    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                std::chrono::seconds(kTimeoutSeconds));
    }

    /* Takes with a loan until `count` valid samples arrived or the time is up; `visit` sees each. */
    template <typename Visit>
    int takeAll(DDS_DynamicDataReader *reader, int count, Visit visit)
    {
        int received = 0;
        testsupport::waitUntil(
                [&] {
                    DDS_DynamicDataSeq samples = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    if (DDS_DynamicDataReader_take(reader, &samples, &infos, DDS_LENGTH_UNLIMITED,
                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&samples); ++i) {
                            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                visit(DDS_DynamicDataSeq_get_reference(&samples, i));
                                ++received;
                            }
                        }
                        EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader, &samples, &infos), DDS_RETCODE_OK);
                    }
                    DDS_DynamicDataSeq_finalize(&samples);
                    DDS_SampleInfoSeq_finalize(&infos);
                    return received >= count;
                },
                std::chrono::seconds(kTimeoutSeconds), 5ms);
        return received;
    }

    std::string peer_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    interoptest::InteropTypes types_;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

/* Samples of interop::Message built member by member reach the peer's reliable reader in order,
 * each with the text the peer expects for its id. */
TEST_F(DynamicInterop, DynamicWriterReachesThePeer)
{
    constexpr int kCount = 5;
    constexpr int kSize = 40;
    useType(messageType(), "interop_topic");
    DDS_DynamicDataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    PeerProcess peer(peer_, {"sub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                             std::to_string(kTimeoutSeconds)},
                     true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(waitForMatch(writer));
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
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

/* The writer announces the type information of its TypeCode: the peer, which knows the
 * interop::Message of its IDL, resolves the writer's type to one of that name with its one key
 * (the peer flags its key member must-understand, which changes its identifiers from ours: it
 * fetches our type by type lookup). */
TEST_F(DynamicInterop, PeerResolvesTheWritersAnnouncedType)
{
    useType(messageType(), "interop_type_topic");
    DDS_DynamicDataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    PeerProcess peer(peer_, {"reporttype", "0", "interop_type_topic", std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    EXPECT_TRUE(peer.waitExactLine("type interop::Message 1", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

/* A peer without the type compiled in learns it from the writer's type information through type
 * lookup (our participant answers its requests, whatever service instance they name), makes a
 * reader of it and reads our samples with their values. */
TEST_F(DynamicInterop, PeerWithoutTheTypeFetchesItAndReadsOurSamples)
{
    constexpr int kCount = 3;
    constexpr int kSize = 12;
    useType(messageType(), "interop_resolve_topic");
    DDS_DynamicDataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    PeerProcess peer(peer_, {"resolve", "0", "interop_resolve_topic", std::to_string(kCount),
                             std::to_string(kTimeoutSeconds)},
                     true);
    ASSERT_TRUE(peer.started());
    // { long id; string msg; }: 16 octets a sample in the peer's layout.
    ASSERT_TRUE(peer.waitExactLine("resolved interop::Message 1 16", std::chrono::seconds(kTimeoutSeconds)))
            << peer.output();
    ASSERT_TRUE(waitForMatch(writer));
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
    for (int id = 1; id <= kCount; ++id) {
        const std::string line = "sample " + std::to_string(id) + " " + interoptest::peerText(id, kSize);
        EXPECT_TRUE(peer.waitExactLine(line, std::chrono::seconds(kTimeoutSeconds))) << line << "\n" << peer.output();
    }
    EXPECT_TRUE(peer.waitExactLine("done", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
}

/* The peer's samples of interop::Message arrive in a dynamic reader as samples of the TypeCode,
 * with the ids and texts the peer wrote. */
TEST_F(DynamicInterop, PeerReachesTheDynamicReader)
{
    constexpr int kCount = 5;
    constexpr int kSize = 24;
    useType(messageType(), "interop_topic");
    DDS_DynamicDataReader *reader = createReader();
    ASSERT_NE(reader, nullptr);
    PeerProcess peer(peer_, {"pub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                             std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    std::vector<int> ids;
    const int received = takeAll(reader, kCount, [&](DDS_DynamicData *sample) {
        DDS_Long id = 0;
        EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_DynamicData_get_string(sample, &text, &size, "msg", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                  DDS_RETCODE_OK);
        EXPECT_EQ(std::string(text != nullptr ? text : ""), interoptest::peerText(id, kSize)) << id;
        DDS_String_free(text);
        ids.push_back(id);
    });
    EXPECT_EQ(received, kCount);
    std::vector<int> expected;
    for (int id = 1; id <= kCount; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

/* Samples of a type with an enumeration and unions of both discriminator kinds (the default
 * branch among them), appendable, built only as TypeCodes, reach the peer equal to what it
 * expects for each id. */
TEST_F(DynamicInterop, PaletteFromTheDynamicWriterReachesThePeer)
{
    constexpr int kCount = 6;  // every branch of both unions
    useType(paletteType(), "palette_topic");
    // The peer reads types that are not final in XCDR2 only.
    DDS_DynamicDataWriter *writer = createWriter(DDS_XCDR2_DATA_REPRESENTATION);
    ASSERT_NE(writer, nullptr);
    PeerProcess peer(peer_, {"palette", "sub", std::to_string(kCount), "0", std::to_string(kTimeoutSeconds)}, true);
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(waitForMatch(writer));
    // The peer's volatile reader takes only what is written once it has matched the writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    for (int id = 1; id <= kCount; ++id) {
        DDS_DynamicData *sample =
                DDS_DynamicDataWriter_create_data_w_property(writer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(sample, nullptr);
        ASSERT_TRUE(fillPalette(sample, id)) << id;
        EXPECT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer, sample));
    }
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

/* The peer's Palette samples arrive in a dynamic reader equal, union branches and all, to the
 * samples built from the TypeCode for the same ids. */
TEST_F(DynamicInterop, PaletteFromThePeerReachesTheDynamicReader)
{
    constexpr int kCount = 6;
    useType(paletteType(), "palette_topic");
    DDS_DynamicDataReader *reader = createReader();
    ASSERT_NE(reader, nullptr);
    PeerProcess peer(peer_, {"palette", "pub", std::to_string(kCount), "0", std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    DDS_DynamicData *expected = DDS_DynamicDataReader_create_data_w_property(reader, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(expected, nullptr);
    std::vector<int> ids;
    const int received = takeAll(reader, kCount, [&](DDS_DynamicData *sample) {
        DDS_Long id = 0;
        EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_clear_all_members(expected), DDS_RETCODE_OK);
        EXPECT_TRUE(fillPalette(expected, id));
        EXPECT_TRUE(DDS_DynamicData_equal(sample, expected)) << id;
        ids.push_back(id);
    });
    EXPECT_TRUE(DDS_DynamicDataReader_delete_data(reader, expected));
    EXPECT_EQ(received, kCount);
    EXPECT_EQ(ids, (std::vector<int> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
}

}  // namespace
