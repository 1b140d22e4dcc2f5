// Participants and all their entities created from an XML application configuration, with types
// defined only in the document (registered as dynamic data): the composed names, entity
// inheritance, filtered readers, samples exchanged end to end, and every failure undone.
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "domain/dds_c_domain_participant_factory_impl.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

// P extends Base, so it holds PubA and PubB, each with a writer W that only the full name tells
// apart. Topic Untyped refers to a type name that is never registered. Broken uses it in its
// second publisher, so its creation fails after the first publisher has been made. In P, the
// reader Some has multiplicity 2 and a filter that passes values above 10.
const char *const DOCUMENT = R"(<dds>
<qos_library name="Lib">
  <qos_profile name="Reliable">
    <datawriter_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
      <durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>
      <history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datawriter_qos>
    <datareader_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
      <durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>
      <history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datareader_qos>
  </qos_profile>
</qos_library>
<types>
  <struct name="Reading"><member name="id" type="long" key="true"/><member name="value" type="long"/></struct>
</types>
<domain_library name="Domains">
  <domain name="D" domain_id="0">
    <register_type name="ReadingType" type_ref="Reading"/>
    <topic name="Readings" register_type_ref="ReadingType"/>
    <topic name="Untyped" register_type_ref="NowhereType"/>
  </domain>
</domain_library>
<domain_participant_library name="Apps">
  <domain_participant name="Base" domain_ref="Domains::D">
    <publisher name="PubA">
      <data_writer name="W" topic_ref="Readings"><datawriter_qos base_name="Lib::Reliable"/></data_writer>
    </publisher>
  </domain_participant>
  <domain_participant name="P" base_name="Base">
    <publisher name="PubB">
      <data_writer name="W" topic_ref="Readings"><datawriter_qos base_name="Lib::Reliable"/></data_writer>
    </publisher>
    <subscriber name="Sub">
      <data_reader name="All" topic_ref="Readings"><datareader_qos base_name="Lib::Reliable"/></data_reader>
      <data_reader name="Some" topic_ref="Readings" multiplicity="2">
        <datareader_qos base_name="Lib::Reliable"/>
        <content_filter name="Big" kind="builtin.sql">
          <expression>value &gt; %0</expression>
          <expression_parameters><element>10</element></expression_parameters>
        </content_filter>
      </data_reader>
    </subscriber>
  </domain_participant>
  <domain_participant name="Tuned" domain_ref="Domains::D">
    <domain_participant_qos><transport_builtin>
      <udpv4><send_blocking>TRANSPORT_BLOCKING_NEVER</send_blocking><use_checksum>false</use_checksum>
        <join_multicast_group_timeout>2500</join_multicast_group_timeout></udpv4>
      <shmem><host_id>7</host_id></shmem>
    </transport_builtin></domain_participant_qos>
  </domain_participant>
  <domain_participant name="Broken" domain_ref="Domains::D">
    <publisher name="Good">
      <data_writer name="W" topic_ref="Readings"/>
    </publisher>
    <publisher name="Bad">
      <data_writer name="W" topic_ref="Untyped"/>
    </publisher>
  </domain_participant>
</domain_participant_library>
</dds>)";

// Gives each test the factory singleton with DOCUMENT as its string profile, and afterwards checks
// that the test left no participant behind. Tests therefore delete what they create, normally
// through deleteParticipant.
class XmlApplicationCreationTest : public ::testing::Test {
protected:
    // The steps depend on their order: the current policy is read from the provider, its string
    // profile is replaced, the policy is set, and only then are the profiles reloaded, so that the
    // reload reads DOCUMENT. An ASSERT that fails here keeps the test body from running.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        ASSERT_NE(DDS_QosProvider_get_profile_qos(factory_->qosProvider, &policy), nullptr);
        // Setting the length to one makes element 0 exist, so the reference taken next points to a
        // real slot.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, 1, 1));
        char **slot = DDS_StringSeq_get_reference(&policy.string_profile, 0);
        // The sequence owns its strings. The old one is released before the slot is overwritten,
        // and the replacement is a heap copy because finalizing the policy frees it; the literal
        // itself could not be freed.
        DDS_String_free(*slot);
        *slot = DDS_String_dup(DOCUMENT);
        ASSERT_NE(DDS_QosProvider_set_profile_qos(factory_->qosProvider, &policy), nullptr);
        DDS_ProfileQosPolicy_finalize(&policy);
        ASSERT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
        // Taken last, once the setup has succeeded, as the baseline for the leak checks.
        participantsAtStart_ = participantCount();
    }

    // Compares with the count at the start and not with zero, as the factory is shared by the
    // tests of this process.
    void TearDown() override { EXPECT_EQ(participantCount(), participantsAtStart_); }

    DDS_Long participantCount()
    {
        // Starts at -1, which no real count can equal, so a call that fails without setting it
        // does not look like an empty factory.
        DDS_Long count = -1;
        EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory_, &count), DDS_RETCODE_OK);
        return count;
    }

    // The contained entities go first, because DDS refuses to delete a participant that still has
    // some. A failing ASSERT only leaves this helper; the calling test goes on, and TearDown then
    // reports the participant that remains.
    void deleteParticipant(DDS_DomainParticipant *participant)
    {
        ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
    }

    // Joins name and role name as "name/role", with an empty part for a null string. Both are
    // copied into std::string before the QoS is finalized, since that frees the originals.
    static std::string participantName(DDS_DomainParticipant *participant)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_qos(participant, &qos), DDS_RETCODE_OK);
        std::string name = qos.participant_name.name != nullptr ? qos.participant_name.name : "";
        std::string role = qos.participant_name.role_name != nullptr ? qos.participant_name.role_name : "";
        DDS_DomainParticipantQos_finalize(&qos);
        return name + "/" + role;
    }

    // Borrowed singleton, never deleted by the tests.
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_Long participantsAtStart_ = 0;
};

// Takes every sample of a reader; the ids received, in order.
std::vector<DDS_Long> takeIds(DDS_DataReader *reader)
{
    std::vector<DDS_Long> ids;
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_DynamicDataReader *typed = DDS_DynamicDataReader_narrow(reader);
    // Both sequences start empty, so the reader lends its own buffers. When there is nothing to
    // take, the call does not return OK and the result is an empty vector, which lets callers poll
    // with this function.
    if (DDS_DynamicDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
            // Samples without valid data only report a change of instance state, such as a
            // dispose, and have no id to read.
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            DDS_Long id = -1;
            EXPECT_EQ(DDS_DynamicData_get_long(DDS_DynamicDataSeq_get_reference(&data, i), &id, "id",
                                               DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                      DDS_RETCODE_OK);
            ids.push_back(id);
        }
        // The loan has to be returned to the same reader with the same two sequences. Otherwise
        // its buffers stay in use and the reader cannot be deleted.
        DDS_DynamicDataReader_return_loan(typed, &data, &infos);
    }
    return ids;
}

TEST_F(XmlApplicationCreationTest, OneCallCreatesTheInheritedAndOwnEntitiesThatExchangeSamples)
{
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::P");
    ASSERT_NE(participant, nullptr);
    // Without parameters, both the participant's name and its role name come from the
    // configuration's own name, and not from the base it inherits.
    EXPECT_EQ(participantName(participant), "P/P");

    // Entities by full name: the base's publisher and the participant's own.
    DDS_Publisher *pubA = DDS_DomainParticipant_lookup_publisher_by_name(participant, "PubA");
    DDS_Publisher *pubB = DDS_DomainParticipant_lookup_publisher_by_name(participant, "PubB");
    ASSERT_NE(pubA, nullptr);
    ASSERT_NE(pubB, nullptr);
    DDS_DataWriter *inherited = DDS_DomainParticipant_lookup_datawriter_by_name(participant, "PubA::W");
    DDS_DataWriter *own = DDS_DomainParticipant_lookup_datawriter_by_name(participant, "PubB::W");
    ASSERT_NE(inherited, nullptr);
    ASSERT_NE(own, nullptr);
    // Both writers are called W, so this shows that the publisher part of the full name is used in
    // the lookup.
    EXPECT_NE(inherited, own);
    DDS_DataReader *all = DDS_DomainParticipant_lookup_datareader_by_name(participant, "Sub::All");
    DDS_DataReader *some = DDS_DomainParticipant_lookup_datareader_by_name(participant, "Sub::Some");
    // Multiplicity 2 makes two readers: the first keeps the plain name, the second gets the suffix
    // #1.
    DDS_DataReader *someCopy = DDS_DomainParticipant_lookup_datareader_by_name(participant, "Sub::Some#1");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(some, nullptr);
    ASSERT_NE(someCopy, nullptr);
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_DataReader_get_topicdescription(all)), "Readings");
    // A filtered reader is attached to a content-filtered topic named after the topic and the
    // filter. Each copy has a filtered topic of its own, so the #1 suffix shows up here too.
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_DataReader_get_topicdescription(some)), "Readings::Big");
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_DataReader_get_topicdescription(someCopy)), "Readings::Big#1");

    // The type came from the document alone: samples are made from its TypeCode.
    DDS_TypeCode *type = DDS_DomainParticipantFactory_get_typecode_from_config(factory_, "Reading");
    ASSERT_NE(type, nullptr);
    DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(sample, nullptr);
    // Only PubB::W writes. The inherited writer stays silent, so the ids received below have a
    // single source and a fixed order.
    DDS_DynamicDataWriter *writer = DDS_DynamicDataWriter_narrow(own);
    // One sample object is reused for ids 1, 2 and 3 with values 10, 20 and 30. The value 10 lies
    // exactly on the filter's limit and must not pass "value > 10".
    for (DDS_Long id = 1; id <= 3; ++id) {
        ASSERT_EQ(DDS_DynamicData_set_long(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, id), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_long(sample, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, id * 10),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    // Can be deleted straight after the writes, since the writer keeps its own serialized form of
    // each sample.
    DDS_DynamicData_delete(sample);

    // Taking removes samples from a reader, so the ids of each poll are appended here; a vector
    // local to the polling function would lose those of earlier rounds.
    std::vector<DDS_Long> allIds;
    std::vector<DDS_Long> someIds;
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                for (DDS_Long id : takeIds(all)) {
                    allIds.push_back(id);
                }
                for (DDS_Long id : takeIds(some)) {
                    someIds.push_back(id);
                }
                return allIds.size() >= 3 && !someIds.empty();
            },
            20s, 5ms));
    // Comparing whole vectors checks order and duplicates as well as presence.
    EXPECT_EQ(allIds, (std::vector<DDS_Long>{1, 2, 3}));
    EXPECT_EQ(someIds, (std::vector<DDS_Long>{2, 3}));  // value > 10

    deleteParticipant(participant);
}

// The first participant of a configuration takes its plain name and the second gets #1. The role
// name stays Base for both, so it still tells which configuration they came from.
TEST_F(XmlApplicationCreationTest, TheSameConfigurationTwiceGivesComposedNamesAndDeletingLeavesNothing)
{
    DDS_DomainParticipant *first = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::Base");
    DDS_DomainParticipant *second = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::Base");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(participantName(first), "Base/Base");
    EXPECT_EQ(participantName(second), "Base#1/Base");
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Base#1"), second);
    EXPECT_NE(DDS_DomainParticipant_lookup_datawriter_by_name(second, "PubA::W"), nullptr);
    // Deletes the first and keeps the second, so the next creation finds "Base" free while
    // "Base#1" is still in use.
    deleteParticipant(first);
    // The freed name is taken again.
    DDS_DomainParticipant *third = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::Base");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(participantName(third), "Base/Base");
    deleteParticipant(third);
    deleteParticipant(second);
}

// Publishers and subscribers of a configuration made in a participant that already exists, with
// their writers and readers; the profiles are loaded again after an unload.
TEST_F(XmlApplicationCreationTest, PublishersAndSubscribersComeFromTheirConfigurationElements)
{
    // Base has only PubA, so PubB and Sub cannot be present before the calls below make them from
    // the elements of P.
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::Base");
    ASSERT_NE(participant, nullptr);
    const char *defaultLibrary = DDS_DomainParticipantFactory_get_default_library(factory_);
    // Copied into a string because the unload may release the text behind the pointer. The name
    // must be the same after the unload.
    const std::string libraryBefore = defaultLibrary != nullptr ? defaultLibrary : "";

    ASSERT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(factory_->qosProvider));
    defaultLibrary = DDS_DomainParticipantFactory_get_default_library(factory_);
    EXPECT_EQ(defaultLibrary != nullptr ? defaultLibrary : "", libraryBefore);

    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_create_publishers_from_config(participant, &publishers, "Apps::P::PubB"),
              DDS_RETCODE_OK);
    // The creation call has loaded the profiles again by itself; nothing else between the two
    // checks does so.
    EXPECT_TRUE(DDS_QosProvider_are_profiles_loaded(factory_->qosProvider));
    ASSERT_EQ(DDS_PublisherSeq_get_length(&publishers), 1);
    DDS_Publisher *publisher = DDS_PublisherSeq_get(&publishers, 0);
    // The sequence returns the very publisher that the participant finds by name, not a second
    // object.
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant, "PubB"), publisher);
    EXPECT_NE(DDS_Publisher_lookup_datawriter_by_name(publisher, "W"), nullptr);

    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_create_subscribers_from_config(participant, &subscribers, "Apps::P::Sub"),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_SubscriberSeq_get_length(&subscribers), 1);
    DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&subscribers, 0);
    for (const char *reader : {"All", "Some", "Some#1"}) {
        EXPECT_NE(DDS_Subscriber_lookup_datareader_by_name(subscriber, reader), nullptr) << reader;
    }
    // Without a sequence the entities are still made.
    EXPECT_EQ(DDS_DomainParticipant_create_subscribers_from_config(participant, nullptr, "Apps::P::Sub"),
              DDS_RETCODE_OK);
    {
        // The capture is limited to this block of expected failures. A null argument gives
        // BAD_PARAMETER, while a well-formed name that leads to no fitting element gives ERROR,
        // with the name in the log.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_create_publishers_from_config(nullptr, &publishers, "Apps::P::PubB"),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_create_subscribers_from_config(participant, &subscribers, nullptr),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_create_publishers_from_config(participant, &publishers, "Apps::P::Nowhere"),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Apps::P::Nowhere"));
        // Elements of another kind make nothing.
        EXPECT_EQ(DDS_DomainParticipant_create_publishers_from_config(participant, &publishers, "Apps::P::Sub"),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_DomainParticipant_create_subscribers_from_config(participant, &subscribers, "Apps::P::PubB"),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_DomainParticipantFactory_unload_profiles(nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // Finalizing the sequences releases only the lists of pointers. The entities go with the
    // participant, including the second set of Sub readers, for which the test has no pointer.
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq_finalize(&subscribers);
    deleteParticipant(participant);
}

TEST_F(XmlApplicationCreationTest, ParametersOverrideTheNameDomainAndQosSource)
{
    // Starting from the default constant leaves the fields not set below at their "take it from
    // the configuration" values.
    DDS_DomainParticipantConfigParams_t params = DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;
    // The parameter struct takes non-const char pointers, so the names are writable arrays. They
    // live to the end of the test and thus outlast the creation call.
    char name[] = "Explicit";
    params.participant_name = name;
    params.domain_id = 3;
    char library[] = "Lib";
    char profile[] = "Reliable";
    params.domain_entity_qos_library_name = library;
    params.domain_entity_qos_profile_name = profile;
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant_from_config_w_params(factory_, "Apps::Base", &params);
    ASSERT_NE(participant, nullptr);
    // Only the name is overridden; the role name still gives the configuration.
    EXPECT_EQ(participantName(participant), "Explicit/Base");
    // The document places this participant in domain 0, so 3 can only come from the parameters.
    EXPECT_EQ(DDS_DomainParticipant_get_domain_id(participant), 3);
    DDS_DataWriter *writer = DDS_DomainParticipant_lookup_datawriter_by_name(participant, "PubA::W");
    ASSERT_NE(writer, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &qos), DDS_RETCODE_OK);
    // KEEP_ALL is the history kind that the profile Lib::Reliable sets for writers.
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    // The writer's stored name is the short one. "PubA::W" is composed for lookups from the
    // publisher's name and this one.
    EXPECT_STREQ(qos.publication_name.name, "W");
    EXPECT_STREQ(qos.publication_name.role_name, "W");
    DDS_DataWriterQos_finalize(&qos);
    deleteParticipant(participant);
}

// Builtin transport settings that become properties (here some that only the XML elements and the
// transports' set-up name) make a participant, with property names validated; the same names given
// as properties do too.
TEST_F(XmlApplicationCreationTest, BuiltinTransportSettingsMakeAParticipant)
{
    // Captures for the whole test, so that a failed creation can print the log as its explanation.
    testsupport::LogCapture log;
    DDS_DomainParticipant *tuned = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::Tuned");
    ASSERT_NE(tuned, nullptr) << log.joined();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(tuned, &qos), DDS_RETCODE_OK);
    // Shares its index with the values array further down: names[i] is set to values[i]. Extend or
    // reorder both together.
    const char *const names[] = {"dds.transport.UDPv4.builtin.send_blocking", "dds.transport.UDPv4.builtin.use_checksum",
                                 "dds.transport.UDPv4.builtin.join_multicast_group_timeout",
                                 "dds.transport.shmem.builtin.host_id"};
    for (const char *name : names) {
        EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, name), nullptr) << name;
    }
    deleteParticipant(tuned);

    const char *const values[] = {"TRANSPORT_BLOCKING_NEVER", "false", "2500", "7"};
    // Reads the default QoS into the same struct, replacing the settings of the tuned participant,
    // so that the four properties come only from the loop that follows.
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, names[i], values[i], DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }
    DDS_DomainParticipant *plain =
            DDS_DomainParticipantFactory_create_participant(factory_, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
    // An EXPECT and not an ASSERT, so that after a failure the log is still checked and the QoS
    // still finalized. This is why the deletion below needs its null check.
    EXPECT_NE(plain, nullptr) << log.joined();
    EXPECT_FALSE(log.contains("Unexpected property")) << log.joined();
    if (plain != nullptr) {
        deleteParticipant(plain);
    }
    DDS_DomainParticipantQos_finalize(&qos);
}

TEST_F(XmlApplicationCreationTest, BadInputGivesNoParticipantAndLeavesNothingBehind)
{
    DDS_DomainParticipantConfigParams_t badProfile = DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;
    char library[] = "Lib";
    char missing[] = "Missing";
    // The library exists but the profile does not, so it is the lookup of the profile that has to
    // fail.
    badProfile.participant_qos_library_name = library;
    badProfile.participant_qos_profile_name = missing;
    struct Case {
        const char *what;
        const char *configuration;
        const DDS_DomainParticipantConfigParams_t *params;
    };
    // The names fail at different depths: no such element, an element of the wrong kind, a name
    // with one part only. Broken is the case that needs undoing, because its publisher Good
    // already exists when Bad fails.
    const Case cases[] = {
            {"unknown configuration", "Apps::Nobody", &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT},
            {"not a participant", "Domains::D", &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT},
            {"a library", "Apps", &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT},
            {"type registered nowhere (after a publisher was made)", "Apps::Broken",
             &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT},
            {"profile that does not resolve", "Apps::Base", &badProfile},
    };
    // The count is checked after each case and not once at the end, so with the trace a leak is
    // tied to the input that caused it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_from_config_w_params(factory_, c.configuration,
                                                                                       c.params),
                  nullptr);
        EXPECT_EQ(participantCount(), participantsAtStart_);
    }
    // Null for the factory, the configuration name or the parameters gives a null result too. Null
    // parameters do not stand for the defaults.
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_from_config(nullptr, "Apps::P"), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_from_config(factory_, nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_from_config_w_params(factory_, "Apps::P", nullptr),
              nullptr);
    // The failed configuration left no participant of its name.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Broken"), nullptr);
}

// The writing side of the two-process test: a participant of the base configuration writes three
// keyed samples and stays until they are acknowledged. 0 on success.
int writeFromBaseConfiguration(DDS_DomainParticipantFactory *factory)
{
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_from_config(factory, "Apps::Base");
    if (participant == nullptr) {
        return 1;
    }
    // Begins as failure and becomes 0 only once readers have matched, so a missing writer, type or
    // sample or a timeout ends as 1 and still passes through the cleanup.
    int result = 1;
    DDS_DataWriter *writer = DDS_DomainParticipant_lookup_datawriter_by_name(participant, "PubA::W");
    DDS_TypeCode *type = DDS_DomainParticipantFactory_get_typecode_from_config(factory, "Reading");
    DDS_DynamicData *sample = type != nullptr ? DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT) : nullptr;
    // The conditions are tested from left to right, so the wait never starts with a null writer.
    if (writer != nullptr && sample != nullptr &&
        testsupport::waitUntil(
                [&] {
                    // Participant P in the other process has three readers of Readings: All, Some
                    // and Some#1. Writing starts once two have matched. The reliable,
                    // transient-local, keep-all profile lets a reader that matches later still
                    // receive the samples.
                    DDS_PublicationMatchedStatus status {};
                    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 2;
                },
                30s, 5ms)) {
        result = 0;
        // Ids 7 to 9 carry the values 107 to 109, which are above the filter's limit of 10 and so
        // pass in the filtered readers as well. A failed write is noted in the result but does not
        // skip the cleanup.
        for (DDS_Long id = 7; id <= 9; ++id) {
            DDS_DynamicData_set_long(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, id);
            DDS_DynamicData_set_long(sample, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 100 + id);
            if (DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(writer), sample, &DDS_HANDLE_NIL) !=
                DDS_RETCODE_OK) {
                result = 1;
            }
        }
        // Deleting the writer also drops its stored samples, so the process waits up to 20 seconds
        // for the readers to acknowledge before it takes the participant down.
        const DDS_Duration_t wait = {20, 0};
        if (DDS_DataWriter_wait_for_acknowledgments(writer, &wait) != DDS_RETCODE_OK) {
            result = 1;
        }
    }
    if (sample != nullptr) {
        DDS_DynamicData_delete(sample);
    }
    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(factory, participant);
    return result;
}

TEST_F(XmlApplicationCreationTest, TwoProcessesFromOneDocumentExchangeKeyedSamples)
{
    // The fork comes before this test creates a participant. A child gets only the calling thread,
    // so a participant made earlier would lack its worker threads there. Each process creates its
    // own from the copied factory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Leaves with _exit so that the child neither returns into the test runner nor runs the
        // exit handlers copied from the parent. The result of the writing side becomes the exit
        // status.
        _exit(writeFromBaseConfiguration(factory_));
    }
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_from_config(factory_, "Apps::P");
    ASSERT_NE(participant, nullptr);
    DDS_DataReader *all = DDS_DomainParticipant_lookup_datareader_by_name(participant, "Sub::All");
    ASSERT_NE(all, nullptr);
    std::vector<DDS_Long> ids;
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                // Adds up the ids over several polls, as the three samples need not arrive
                // together.
                for (DDS_Long id : takeIds(all)) {
                    ids.push_back(id);
                }
                return ids.size() >= 3;
            },
            30s, 5ms));
    // P's own writers send nothing in this test, so these ids can only come from the child, in the
    // order it wrote them.
    EXPECT_EQ(ids, (std::vector<DDS_Long>{7, 8, 9}));
    bool timedOut = false;
    // Bounded wait, so a child that hangs is reported through timedOut and does not block the
    // test.
    const int status = testsupport::reapChild(child, std::chrono::seconds(40), &timedOut);
    EXPECT_FALSE(timedOut);
    // Both parts are needed: WEXITSTATUS means something only after a normal exit, and a child
    // ended by a signal must count as failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing process failed";
    // Comes after the child has been reaped, because the child waits for acknowledgments from
    // these readers and would lose them if they went away earlier.
    deleteParticipant(participant);
}

}  // namespace
