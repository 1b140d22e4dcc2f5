// The default QoS a participant gives the entities it creates: built-in defaults, records set and
// read back, the sentinels that restore the built-in defaults, refusals that leave the stored
// default alone, topic/writer/reader defaults that follow a profile with topic filters, publisher
// and subscriber defaults resolved from a profile at once, the participant's own default library
// and profile, and the factory's default profile at creation. Every test runs in a network
// namespace of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "domain/dds_c_domain_participant_factory_impl.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Sample library in which the numbers tell a value's source: history depth 3 is Base's topic
// element, 4 its writer element, 8 its writer element for topics matching Sensor*, 5 TopicOnly and
// 6 WriterOnly. The tests expect depth 1 where no profile applies, so a new number should differ
// from 1 and from its neighbours. The last three entries are single entity elements directly under
// the library, and they are named in calls just as profiles are. The text has no root element,
// because useDocuments adds it.
const char *const LIBRARY = R"(<qos_library name="EntLib">
  <qos_profile name="Base">
    <publisher_qos><partition><name><element>north</element></name></partition></publisher_qos>
    <subscriber_qos><entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory></subscriber_qos>
    <topic_qos><history><depth>3</depth></history></topic_qos>
    <datawriter_qos><history><depth>4</depth></history></datawriter_qos>
    <datawriter_qos topic_filter="Sensor*"><history><depth>8</depth></history></datawriter_qos>
    <datareader_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>
  </qos_profile>
  <qos_profile name="Other">
    <datawriter_qos><ownership_strength><value>6</value></ownership_strength></datawriter_qos>
  </qos_profile>
  <qos_profile name="Strength">
    <datawriter_qos><ownership_strength><value>1</value></ownership_strength></datawriter_qos>
    <datawriter_qos topic_filter="Sensor*"><ownership_strength><value>9</value></ownership_strength></datawriter_qos>
  </qos_profile>
  <qos_profile name="Users">
    <participant_qos><user_data><value>7,200</value></user_data></participant_qos>
  </qos_profile>
  <publisher_qos name="PublisherOnly"><partition><name><element>south</element></name></partition></publisher_qos>
  <topic_qos name="TopicOnly"><history><depth>5</depth></history></topic_qos>
  <datawriter_qos name="WriterOnly"><history><depth>6</depth></history></datawriter_qos>
</qos_library>)";

// Ties a QoS record's initialize and finalize calls to a C++ scope. A failed ASSERT_ macro returns
// from the test at once, and the destructor still releases the strings and sequences the record
// holds. The two C functions are template arguments, so each alias below is a distinct type bound
// to its own pair.
template <typename Qos, DDS_ReturnCode_t (*Init)(Qos *), DDS_ReturnCode_t (*Fini)(Qos *)>
struct Scoped {
    Qos qos {};
    // The checks here and in the destructor are EXPECT_ macros because the ASSERT_ ones return
    // from the enclosing function, which GoogleTest allows only in functions returning void.
    Scoped() { EXPECT_EQ(DDS_RETCODE_OK, Init(&qos)); }
    ~Scoped() { EXPECT_EQ(DDS_RETCODE_OK, Fini(&qos)); }
    // A copied record would hold the same pointers as its source, and both destructors would
    // finalize them.
    Scoped(const Scoped &) = delete;
    Scoped &operator=(const Scoped &) = delete;
};
using TopicQos = Scoped<DDS_TopicQos, DDS_TopicQos_initialize, DDS_TopicQos_finalize>;
using PublisherQos = Scoped<DDS_PublisherQos, DDS_PublisherQos_initialize, DDS_PublisherQos_finalize>;
using SubscriberQos = Scoped<DDS_SubscriberQos, DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize>;
using WriterQos = Scoped<DDS_DataWriterQos, DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize>;
using ReaderQos = Scoped<DDS_DataReaderQos, DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize>;

// Fixture around the factory singleton. The factory outlives each test, so the documents and
// default names put into it must be taken out again in TearDown. The participant is not made in
// SetUp: tests call create() themselves, since some must change the factory's default profile
// first.
class ParticipantDefaultEntityQos : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        useDocuments({LIBRARY});
    }
    void TearDown() override
    {
        // The pointer is null when a test created nothing or already deleted its participant, as
        // the loop over single-kind profiles does.
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        }
        // An empty list takes the sample library out of the provider, so later users of the same
        // factory do not find EntLib.
        useDocuments({});
        // Some tests point the factory's default profile at EntLib. Null names clear it, so the
        // next participant made in this process does not start from a leftover name.
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_profile(factory_, nullptr, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_library(factory_, nullptr), DDS_RETCODE_OK);
    }
    // Replaces the provider's whole list of string documents with the given libraries, then
    // reloads the factory's profiles. It is a read, modify and write of the profile policy: the
    // current policy is fetched first, so fields other than string_profile go back as they were.
    void useDocuments(std::initializer_list<const char *> libraries)
    {
        std::vector<std::string> documents;
        // With no libraries the vector stays empty and the sequence gets length 0, instead of a
        // document made of an empty root element.
        if (libraries.size() > 0) {
            // The strings are pieces of one XML document: opening root tag, libraries in order,
            // closing tag. One library therefore gives three strings, and the order in the
            // sequence matters.
            documents.emplace_back("<dds>");
            documents.insert(documents.end(), libraries.begin(), libraries.end());
            documents.emplace_back("</dds>");
        }
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        ASSERT_NE(DDS_QosProvider_get_profile_qos(factory_->qosProvider, &policy), nullptr);
        const auto count = static_cast<DDS_Long>(documents.size());
        // The second count is the capacity, so the sequence grows when the fetched policy had
        // fewer slots than are needed now.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, count, count));
        DDS_Long i = 0;
        for (const std::string &document : documents) {
            // A slot within the fetched length may still hold an earlier piece. The sequence owns
            // its strings, so the old one is freed and the new one must come from DDS_String_dup;
            // finalizing the policy frees it later. Storing c_str() directly would leave a pointer
            // into the vector.
            char **slot = DDS_StringSeq_get_reference(&policy.string_profile, i++);
            DDS_String_free(*slot);
            *slot = DDS_String_dup(document.c_str());
        }
        EXPECT_NE(DDS_QosProvider_set_profile_qos(factory_->qosProvider, &policy), nullptr);
        DDS_ProfileQosPolicy_finalize(&policy);
        EXPECT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
    }
    // Makes the test's participant on domain 9 from the factory's default participant QoS. A
    // factory default profile has to be set before this call to have an effect on the new
    // participant. A property name, when given, is added with the value "true" and is not
    // propagated through discovery.
    void create(const char *property = nullptr)
    {
        DDS_DomainParticipantQos qos;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        if (property != nullptr) {
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_PropertyQosPolicyHelper_add_property(&qos.property, property, "true", DDS_BOOLEAN_FALSE));
        }
        // With no initial peers and no multicast receive addresses the participant has nobody to
        // look for. The tests examine local state only, so other participants would add nothing
        // but noise.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0));
        // The mask is assigned, not extended, so UDPv4 becomes the one built-in transport and
        // shared memory stays off.
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 9, &qos, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        // The record is released before the assertion below, because a failed ASSERT_ returns at
        // once and would skip it.
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant_, nullptr);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Owned by the fixture: a non-null value is deleted in TearDown. A test that deletes its
    // participant itself must set this back to null.
    DDS_DomainParticipant *participant_ = nullptr;
};

// A new participant holds the built-in defaults; a record set is read back, the sentinel
// restores the built-in default, and a refused record leaves the stored default as it was.
TEST_F(ParticipantDefaultEntityQos, RecordsSetReadBackAndRefused)
{
    create();
    WriterQos builtin;
    // This baseline is read apart from any participant. It serves twice: for the untouched default
    // just below and for the default restored by the sentinel later.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&builtin.qos));
    WriterQos writer;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &writer.qos));
    EXPECT_TRUE(DDS_DataWriterQos_equals(&writer.qos, &builtin.qos));

    writer.qos.history.depth = 12;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_datawriter_qos(participant_, &writer.qos));
    WriterQos read;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &read.qos));
    EXPECT_EQ(12, read.qos.history.depth);

    // The record differs from the accepted one in this field alone, so the refusal must come from
    // it: a KEEP_LAST writer with depth 12 cannot keep 13 samples for late joiners.
    writer.qos.durability.writer_depth = 13;  // deeper than KEEP_LAST 12
    {
        // Each refusal has a capture in a block of its own, so a message found there was logged
        // during that block and not by an earlier call.
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_INCONSISTENT_POLICY,
                  DDS_DomainParticipant_set_default_datawriter_qos(participant_, &writer.qos));
        EXPECT_TRUE(capture.contains("Inconsistent QoS")) << capture.joined();
    }
    // Removes the first cause of refusal, so the next one comes from the settings added below.
    writer.qos.durability.writer_depth = 0;
    // Second kind of refusal: this history plugin, batching and a zero source timestamp resolution
    // together give UNSUPPORTED, where the depth conflict gave INCONSISTENT_POLICY. Callers can
    // tell the two apart by the return code.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                      &writer.qos.property, "dds.data_writer.history.plugin_name",
                                      "dds.data_writer.history.odbc_plugin.builtin", DDS_BOOLEAN_FALSE));
    writer.qos.batch.enable = DDS_BOOLEAN_TRUE;
    writer.qos.batch.source_timestamp_resolution = DDS_DURATION_ZERO;
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DomainParticipant_set_default_datawriter_qos(participant_, &writer.qos));
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &read.qos));
    EXPECT_EQ(12, read.qos.history.depth);

    // The sentinel stands for a request, not for values to store. After it the whole record is
    // compared with the baseline, which also covers fields this test never touched.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_datawriter_qos(participant_, &DDS_DATAWRITER_QOS_DEFAULT));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &read.qos));
    EXPECT_TRUE(DDS_DataWriterQos_equals(&read.qos, &builtin.qos));

    PublisherQos publisher;
    // The cast puts the number 1 into an enum field. The rest of the record is as initialized, so
    // the refusal and its message concern this field.
    publisher.qos.asynchronous_publisher.asynchronous_batch_blocking_kind =
            static_cast<DDS_AsynchronousBatchBlockingKind>(1);
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DomainParticipant_set_default_publisher_qos(participant_, &publisher.qos));
        EXPECT_TRUE(capture.contains("unsupported batch blocking kind")) << capture.joined();
    }
    SubscriberQos subscriber;
    // The name must be allocated with DDS_String_dup, since the wrapper's destructor finalizes the
    // record and frees it. A string literal here would be passed to the free function.
    subscriber.qos.subscriber_name.name = DDS_String_dup("s");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_subscriber_qos(participant_, &subscriber.qos));
    // Read into a second, fresh record, so the name compared below was filled in by the getter and
    // is not the one set above.
    SubscriberQos subscriberRead;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_subscriber_qos(participant_, &subscriberRead.qos));
    EXPECT_STREQ("s", subscriberRead.qos.subscriber_name.name);

    LogCapture capture;
    // A null record and a null participant are each answered with BAD_PARAMETER, without the
    // pointer being followed. The capture above stays open to the end of the test and takes the
    // messages of both calls.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_set_default_topic_qos(participant_, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_default_datareader_qos(nullptr, nullptr));
}

// A writer default taken from a profile follows its topic filters on every read; a record set
// afterwards replaces the profile; a profile that does not exist leaves the default alone.
TEST_F(ParticipantDefaultEntityQos, ProfileReferencesFollowTopicFilters)
{
    create();
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_datawriter_qos_with_profile(participant_, "EntLib", "Base"));
    WriterQos writer;
    // Without a topic name the filtered element cannot match, so the plain writer element with
    // depth 4 is used. The next read passes "SensorA", which matches Sensor*, and the same record
    // changes from 4 to 8.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &writer.qos));
    EXPECT_EQ(4, writer.qos.history.depth);
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant_, &writer.qos, "SensorA"));
    EXPECT_EQ(8, writer.qos.history.depth);

    // The variables start out opposite to the expected answer (false and null), so the checks pass
    // only if the call fills them in.
    DDS_Boolean fromProfile = DDS_BOOLEAN_FALSE;
    char *library = nullptr;
    char *profile = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(participant_, &fromProfile,
                                                                                            &library, &profile));
    EXPECT_TRUE(fromProfile);
    EXPECT_STREQ("EntLib", library);
    EXPECT_STREQ("Base", profile);

    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_ERROR,
                  DDS_DomainParticipant_set_default_datawriter_qos_with_profile(participant_, "EntLib", "Missing"));
        EXPECT_TRUE(capture.contains("Profile 'EntLib::Missing' not found")) << capture.joined();
    }
    // Reading by topic name after the refusal shows that the reference to Base is still in place:
    // 8 comes from its filtered element, not from a plain stored record.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant_, &writer.qos, "SensorA"));
    EXPECT_EQ(8, writer.qos.history.depth);

    // The record still holds 8 from the last read. Once it is stored with depth 2 the filters no
    // longer take part, and "SensorA" gives 2.
    writer.qos.history.depth = 2;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_datawriter_qos(participant_, &writer.qos));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant_, &writer.qos, "SensorA"));
    EXPECT_EQ(2, writer.qos.history.depth);
    // The variables still hold true, "EntLib" and "Base" from the earlier call, so this also
    // checks that the function resets all three when no profile is in use.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(participant_, &fromProfile,
                                                                                            &library, &profile));
    EXPECT_FALSE(fromProfile);
    EXPECT_EQ(nullptr, library);
    EXPECT_EQ(nullptr, profile);

    // Topic and reader defaults are set by calls of their own, each taking its own element from
    // Base: depth 3 for the topic and reliable delivery for the reader, whose standard default is
    // best effort.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_topic_qos_with_profile(participant_, "EntLib", "Base"));
    TopicQos topic;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_topic_qos(participant_, &topic.qos));
    EXPECT_EQ(3, topic.qos.history.depth);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_datareader_qos_with_profile(participant_, "EntLib", "Base"));
    ReaderQos reader;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datareader_qos(participant_, &reader.qos));
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, reader.qos.reliability.kind);
}

// Publisher and subscriber defaults are resolved from the profile at once; the participant's
// own default profile and library stand in for missing names and fall back to the factory's.
TEST_F(ParticipantDefaultEntityQos, ResolvedDefaultsAndDefaultNames)
{
    create();
    {
        LogCapture capture;
        // Neither name is given, and neither the participant nor the factory has a default to
        // stand in, so no profile can be found. The same call succeeds further down, once the
        // defaults are set.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_set_default_publisher_qos_with_profile(participant_, nullptr, nullptr));
        EXPECT_TRUE(capture.contains("profile")) << capture.joined();
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_set_default_library(participant_, "NoSuchLib"));
        EXPECT_TRUE(capture.contains("Profile library 'NoSuchLib' not found")) << capture.joined();
    }
    // This must come before the next default is set: that call passes a null library with "Base",
    // and the library comes from here. It is then reported as the default profile's library too.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_library(participant_, "EntLib"));
    EXPECT_STREQ("EntLib", DDS_DomainParticipant_get_default_library(participant_));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_profile(participant_, nullptr, "Base"));
    EXPECT_STREQ("Base", DDS_DomainParticipant_get_default_profile(participant_));
    EXPECT_STREQ("EntLib", DDS_DomainParticipant_get_default_profile_library(participant_));

    // Both names are null, so this resolves to EntLib::Base through the participant's defaults.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_publisher_qos_with_profile(participant_, nullptr, nullptr));
    PublisherQos publisher;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisher.qos));
    // Fatal on purpose, because element 0 is read next and does not exist in an empty sequence.
    ASSERT_EQ(1, DDS_StringSeq_get_length(&publisher.qos.partition.name));
    EXPECT_STREQ("north", DDS_StringSeq_get(&publisher.qos.partition.name, 0));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_subscriber_qos_with_profile(participant_, "EntLib", "Base"));
    SubscriberQos subscriber;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_subscriber_qos(participant_, &subscriber.qos));
    // Entities are enabled automatically by default in DDS, so false must have come from the
    // profile.
    EXPECT_FALSE(subscriber.qos.entity_factory.autoenable_created_entities);

    // An explicit profile name wins over the default profile, while the library still comes from
    // the default. Strength 6 is in Other; Base sets no strength at all.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_datawriter_qos_with_profile(participant_, nullptr, "Other"));
    WriterQos writer;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &writer.qos));
    EXPECT_EQ(6, writer.qos.ownership_strength.value);

    // Forgetting the participant's names brings back the factory's (none here).
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_profile(participant_, "EntLib", nullptr));
    // The default library is held apart from the default profile and needs its own call to be
    // cleared. After both calls the getters return null, as the factory has no names either.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_library(participant_, nullptr));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_get_default_profile(participant_));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_get_default_library(participant_));
}

// With a default profile in the factory, a new participant starts from it.
TEST_F(ParticipantDefaultEntityQos, FactoryDefaultProfileAtCreation)
{
    // Has to precede create(), since the factory's default profile is taken up when the
    // participant is created.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_default_profile(factory_, "EntLib", "Base"));
    create();
    PublisherQos publisher;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisher.qos));
    EXPECT_EQ(1, DDS_StringSeq_get_length(&publisher.qos.partition.name));
    WriterQos writer;
    // The topic filters work for a default taken from the factory as well: "SensorZ" matches
    // Sensor* and gives 8, not the unfiltered 4.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant_, &writer.qos, "SensorZ"));
    EXPECT_EQ(8, writer.qos.history.depth);
}

// A factory default profile that is the element of one entity kind sets that kind's default
// alone; a participant of the monitoring library takes no default profile at all.
TEST_F(ParticipantDefaultEntityQos, FactoryDefaultProfileOfOneKindSetsThatKindAlone)
{
    // Each row gives the factory default profile, an optional participant property and the
    // expected defaults. Zero partitions and depth 1 mean the built-in value is untouched, so
    // TopicOnly changes just its topic depth, to 5. The last row names the full Base profile,
    // which would give 1, 3 and 4; with the monitoring property the result is 0, 1 and 1.
    const struct {
        const char *profile;
        const char *property;
        DDS_Long partitions;
        DDS_Long topicDepth;
        DDS_Long writerDepth;
    } cases[] = {
            {"PublisherOnly", nullptr, 1, 1, 1},
            {"TopicOnly", nullptr, 0, 5, 1},
            {"WriterOnly", nullptr, 0, 1, 6},
            {"Base", "vox.monitoring2.participant", 0, 1, 1},
    };
    for (const auto &c : cases) {
        // Adds the profile name to failure messages, as the same checks run for each row.
        SCOPED_TRACE(c.profile);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_default_profile(factory_, "EntLib", c.profile));
        create(c.property);
        PublisherQos publisher;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisher.qos));
        EXPECT_EQ(c.partitions, DDS_StringSeq_get_length(&publisher.qos.partition.name));
        TopicQos topic;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_topic_qos(participant_, &topic.qos));
        EXPECT_EQ(c.topicDepth, topic.qos.history.depth);
        WriterQos writer;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &writer.qos));
        EXPECT_EQ(c.writerDepth, writer.qos.history.depth);
        // Starts as true, so the call has to write false. No row may set the reader default, not
        // even the last one, although Base has a reader element.
        DDS_Boolean fromProfile = DDS_BOOLEAN_TRUE;
        char *library = nullptr;
        char *profile = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(
                                          participant_, &fromProfile, &library, &profile));
        EXPECT_FALSE(fromProfile);
        DDS_String_free(library);
        DDS_String_free(profile);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        // Keeps TearDown from deleting the last round's participant a second time.
        participant_ = nullptr;
    }
}

// A participant's set_qos_with_profile without names takes the participant's own default profile
// (and a profile name alone its default library), not the factory's.
TEST_F(ParticipantDefaultEntityQos, SetQosWithProfileUsesTheParticipantsDefaults)
{
    // Made from the profile's own QoS without its user data, so applying the profile changes
    // nothing but the user data.
    DDS_DomainParticipantQos created;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&created));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory_, &created, "EntLib", "Users"));
    // Dropping the two octets leaves user data as the one difference from the profile. That
    // matters because many participant policies cannot change once it is enabled, and a profile
    // that altered one of them would be refused. It also means 7 and 200 can appear later only if
    // the profile was applied.
    ASSERT_TRUE(DDS_OctetSeq_set_length(&created.user_data.value, 0));
    participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 9, &created, nullptr,
                                                                   DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant_, nullptr);
    {
        LogCapture capture;
        // The two failures differ in what is missing. With no names at all the profile is
        // reported; with "Users" alone the profile is known and the library is reported.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_set_qos_with_profile(participant_, nullptr, nullptr));
        EXPECT_TRUE(capture.contains("profile not found")) << capture.joined();
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_set_qos_with_profile(participant_, nullptr, "Users"));
        EXPECT_TRUE(capture.contains("library not found")) << capture.joined();
    }
    // Fetches the participant's QoS anew on each call and returns the user data as ints, so
    // failures print numbers and not characters. It uses EXPECT_ because a lambda that returns a
    // value cannot contain ASSERT_.
    const auto userData = [this] {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &qos));
        std::vector<int> octets;
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&qos.user_data.value); ++i) {
            octets.push_back(DDS_OctetSeq_get(&qos.user_data.value, i));
        }
        DDS_DomainParticipantQos_finalize(&qos);
        return octets;
    };
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_profile(participant_, "EntLib", "Users"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_qos_with_profile(participant_, nullptr, nullptr));
    EXPECT_EQ(userData(), (std::vector<int>{7, 200}));

    // Puts the empty user data back, so the second appearance of 7 and 200 proves the second
    // application and is not left over from the first.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_qos(participant_, &created));
    EXPECT_EQ(userData(), std::vector<int>{});
    // With the default profile cleared, the default library set next is the one source for the
    // missing library name.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_profile(participant_, nullptr, nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_library(participant_, "EntLib"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_qos_with_profile(participant_, nullptr, "Users"));
    EXPECT_EQ(userData(), (std::vector<int>{7, 200}));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_library(participant_, nullptr));
    // This record is not in a Scoped wrapper and is needed until the set_qos call above, so it is
    // finalized by hand here.
    DDS_DomainParticipantQos_finalize(&created);
}

// A topic made or set from a profile without names takes the participant's default profile (and
// a profile name alone the participant's default library), not the factory's.
TEST_F(ParticipantDefaultEntityQos, TopicProfileOperationsUseTheParticipantsDefaults)
{
    create();
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_topic_with_profile(participant_, "Unnamed", DDS_StringTYPENAME,
                                                                           nullptr, nullptr, nullptr,
                                                                           DDS_STATUS_MASK_NONE));
        EXPECT_TRUE(capture.contains("profile not found")) << capture.joined();
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_profile(participant_, "EntLib", "Base"));
    // The first two null arguments after the type name are library and profile, and the third is
    // the listener. They resolve to EntLib::Base, which shows as depth 3 in place of the built-in
    // 1.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic_with_profile(participant_, "Defaulted", DDS_StringTYPENAME,
                                                                       nullptr, nullptr, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, topic);
    TopicQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(topic, &qos.qos));
    EXPECT_EQ(3, qos.qos.history.depth);
    // Applies the profile the topic was made from. History cannot change on an enabled topic, so a
    // profile with another depth would be refused; here 3 meets 3 and the check is about finding
    // the names.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Topic_set_qos_with_profile(topic, nullptr, nullptr));

    // The default profile is cleared first, so in the calls below the library name can come only
    // from the participant's default library.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_profile(participant_, nullptr, nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_library(participant_, "EntLib"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Topic_set_qos_with_profile(topic, nullptr, "Base"));
    // Other has no topic element, so this topic gets the built-in depth 1. A result of 3 would
    // mean that Base had been used in spite of the explicit name.
    DDS_Topic *named = DDS_DomainParticipant_create_topic_with_profile(participant_, "Named", DDS_StringTYPENAME,
                                                                       nullptr, "Other", nullptr,
                                                                       DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, named);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(named, &qos.qos));
    EXPECT_EQ(1, qos.qos.history.depth);
    {
        LogCapture capture;
        // The message joins the participant's default library with the given profile name, which
        // shows where the missing half was taken from.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_Topic_set_qos_with_profile(topic, nullptr, "Missing"));
        EXPECT_TRUE(capture.contains("Profile 'EntLib::Missing' not found")) << capture.joined();
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_library(participant_, nullptr));
    // A participant that still contains topics cannot be deleted, so both go before TearDown.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, named));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
}

// A writer's set_qos with the default sentinel takes the publisher's default for the writer's
// topic name, as its creation does: the profile's topic filters apply.
TEST_F(ParticipantDefaultEntityQos, WriterDefaultQosSentinelFollowsTheTopicFilters)
{
    create();
    // Strength has 1 in its plain writer element and 9 in the one for Sensor*. Ownership strength
    // is used here, not history depth, because it may change after a writer is enabled and the
    // writer below is changed twice.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_set_default_datawriter_qos_with_profile(participant_, "EntLib", "Strength"));
    // The filter is matched against this topic name, so a name outside Sensor* would give strength
    // 1.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "SensorA", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, topic);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, publisher);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                             DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, writer);
    WriterQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_qos(writer, &qos.qos));
    EXPECT_EQ(9, qos.qos.ownership_strength.value);
    // A value found in neither element: if the sentinel call did nothing the last check would see
    // 3, and if it ignored the filter it would see 1.
    qos.qos.ownership_strength.value = 3;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_set_qos(writer, &qos.qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_set_qos(writer, &DDS_DATAWRITER_QOS_DEFAULT));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_qos(writer, &qos.qos));
    EXPECT_EQ(9, qos.qos.ownership_strength.value);
    // Deletes the writer, the publisher and the topic in one call, so the participant is empty
    // when TearDown deletes it.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
}

}  // namespace
