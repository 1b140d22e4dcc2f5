/* An application defined in XML against another DDS implementation: the writer and reader of a
 * participant created from a configuration document, whose type exists only in the document,
 * exchange samples of interop::Message with a peer program that knows the type from its IDL. The
 * test moves this process into a network namespace of its own; the peer inherits it. */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "domain/dds_c_domain_participant_factory_impl.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "interop_peer_process.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Bounds each single wait and is also the peer's own time limit, so a failing test can run for
// several times this long in all.
constexpr int kTimeoutSeconds = 60;

// The names tie the document together and to the tests: the topic refers to the registered type,
// both endpoints to the topic, and the code looks up "InteropApps::App", "Pub::Writer",
// "Sub::Reader" and "interop::Message". Domain 0 must equal the "0" handed to the peer. Struct
// name, member order and key must agree with the peer's IDL, or the endpoints do not match.
// Keep-all with reliability keeps a later sample from replacing one that was not yet delivered.
const char *const DOCUMENT = R"(<dds>
<types>
  <module name="interop">
    <struct name="Message" extensibility="final">
      <member name="id" type="long" key="true"/>
      <member name="msg" type="string" stringMaxLength="-1"/>
    </struct>
  </module>
</types>
<domain_library name="InteropDomains">
  <domain name="Zero" domain_id="0">
    <register_type name="interop::Message" type_ref="interop::Message"/>
    <topic name="interop_topic" register_type_ref="interop::Message"/>
  </domain>
</domain_library>
<domain_participant_library name="InteropApps">
  <domain_participant name="App" domain_ref="InteropDomains::Zero">
    <participant_qos>
      <discovery><initial_peers><element>127.0.0.1</element></initial_peers></discovery>
    </participant_qos>
    <publisher name="Pub">
      <data_writer name="Writer" topic_ref="interop_topic">
        <datawriter_qos>
          <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
          <history><kind>KEEP_ALL_HISTORY_QOS</kind></history>
        </datawriter_qos>
      </data_writer>
    </publisher>
    <subscriber name="Sub">
      <data_reader name="Reader" topic_ref="interop_topic">
        <datareader_qos>
          <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
          <history><kind>KEEP_ALL_HISTORY_QOS</kind></history>
        </datareader_qos>
      </data_reader>
    </subscriber>
  </domain_participant>
</domain_participant_library>
</dds>)";

// The path is fixed when the tests are built. Without the macro the file still compiles and the
// empty path goes to preparePeerTest.
std::string cyclonePeer()
{
#ifdef REDEVADI_CYCLONE_PEER
    return REDEVADI_CYCLONE_PEER;
#else
    return "";
#endif
}

// Builds the configured participant before each test, so both endpoints exist by the time a test
// starts its peer. Both tests then find one endpoint by name and let the peer's exit code confirm
// the other side of the exchange.
class XmlApplicationInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer_ = cyclonePeer();
        // Must come before the factory and participant, because a socket stays in the network
        // namespace in which it was opened. A non-empty answer is the reason to skip: the test
        // body does not run then, but TearDown does.
        if (const std::string why = interoptest::preparePeerTest(peer_); !why.empty()) {
            GTEST_SKIP() << "Cyclone DDS " << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        // The policy is read from the provider, changed in one field and set again, so its other
        // fields keep their values. The reload after it makes the new document count.
        ASSERT_NE(DDS_QosProvider_get_profile_qos(factory_->qosProvider, &policy), nullptr);
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1));
        char **slot = DDS_StringSeq_get_reference(&policy.string_profile, 0);
        // The sequence owns its strings, so the old element is freed first and replaced by a heap
        // copy; the literal itself could not be freed.
        DDS_String_free(*slot);
        *slot = DDS_String_dup(DOCUMENT);
        ASSERT_NE(DDS_QosProvider_set_profile_qos(factory_->qosProvider, &policy), nullptr);
        DDS_ProfileQosPolicy_finalize(&policy);
        ASSERT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
        participant_ = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "InteropApps::App");
        ASSERT_NE(participant_, nullptr);
    }

    void TearDown() override
    {
        // Null when SetUp skipped or failed before creating it. Contained entities go first, since
        // a participant that still has some refuses to be deleted.
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    std::string peer_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

// The peer subscribes and checks the contents. This side only has to write after both ends have
// matched, and the peer's exit code tells whether all five samples came through.
TEST_F(XmlApplicationInterop, TheConfiguredWriterReachesThePeer)
{
    constexpr int kCount = 5;
    constexpr int kSize = 32;
    DDS_DynamicDataWriter *writer =
            DDS_DynamicDataWriter_narrow(DDS_DomainParticipant_lookup_datawriter_by_name(participant_, "Pub::Writer"));
    ASSERT_NE(writer, nullptr);
    interoptest::PeerProcess peer(peer_, {"sub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                                          std::to_string(kTimeoutSeconds)},
                                  true);
    ASSERT_TRUE(peer.started());
    // The writer matches the configuration's own reader as well: the peer's reader is the second.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                // current_count counts the readers matched now, so a reader that has left no
                // longer helps to reach 2.
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count >= 2;
            },
            std::chrono::seconds(kTimeoutSeconds)));
    // Each side completes matching on its own, so a count of 2 here does not show that the peer's
    // reader knows this writer. Samples written before that could be missed.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    // The type comes from the document too, so no generated code for interop::Message takes part.
    // One sample object serves all writes, with both members set anew each time.
    DDS_TypeCode *type = DDS_DomainParticipantFactory_get_typecode_from_config(factory_, "interop::Message");
    ASSERT_NE(type, nullptr);
    DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(sample, nullptr);
    for (int id = 1; id <= kCount; ++id) {
        ASSERT_EQ(DDS_DynamicData_set_long(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, id), DDS_RETCODE_OK);
        // The text must be the one the peer expects for this id. By the rule of peer_fill, id 1
        // with size 32 runs from 'b' to 'z' and on from 'a' to 'g'.
        ASSERT_EQ(DDS_DynamicData_set_string(sample, "msg", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED,
                                             interoptest::peerText(id, kSize).c_str()),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    DDS_DynamicData_delete(sample);
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    // Covers the configuration's own reader as well, which is matched and reliable though nothing
    // takes its samples.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(DDS_DynamicDataWriter_as_datawriter(writer), &wait),
              DDS_RETCODE_OK);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
}

// The reverse direction: the peer waits for a match before it writes, so no wait for matching is
// needed here. The configured writer stays silent, which leaves the peer as the only source of
// samples.
TEST_F(XmlApplicationInterop, ThePeerReachesTheConfiguredReader)
{
    constexpr int kCount = 5;
    constexpr int kSize = 24;
    DDS_DynamicDataReader *reader =
            DDS_DynamicDataReader_narrow(DDS_DomainParticipant_lookup_datareader_by_name(participant_, "Sub::Reader"));
    ASSERT_NE(reader, nullptr);
    interoptest::PeerProcess peer(peer_, {"pub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                                          std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    std::vector<int> ids;
    // The result is not checked, because the comparison of ids below fails on a timeout and shows
    // which samples came.
    testsupport::waitUntil(
            [&] {
                // Fresh, empty sequences for each attempt let take lend its own buffers. The loan
                // must go back before the sequences are finalized; after a take without data there
                // is only the finalizing to do.
                DDS_DynamicDataSeq samples = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_DynamicDataReader_take(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                               DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&samples); ++i) {
                        // Such an entry only tells of an instance change, for example when the
                        // peer's writer goes away, and has no members to read.
                        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                            continue;
                        }
                        DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&samples, i);
                        DDS_Long id = 0;
                        EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                                  DDS_RETCODE_OK);
                        // Starting from null makes the call allocate the string, which is why it
                        // is freed below.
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
                return ids.size() >= static_cast<size_t>(kCount);
            },
            std::chrono::seconds(kTimeoutSeconds), 5ms);
    // Comparing the whole vector catches a missing, repeated or reordered sample, including extras
    // that came with the last take.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
}

}  // namespace
