// The factory's participants as an application meets them: what a new participant comes with,
// the properties its creation checks, lookups by entity name and the refusal to finalize the
// factory while participants are alive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Makes a participant in domain 0 without enabling it, so tests can look at it before it starts to
// communicate. Returns null when the creation is refused, which the backtrace test relies on;
// otherwise the caller must pass the result to deleteParticipant.
DDS_DomainParticipant *createDisabled(const DDS_DomainParticipantQos *qos = &DDS_PARTICIPANT_QOS_DEFAULT)
{
    return DDS_DomainParticipantFactory_create_participant_disabled(DDS_DomainParticipantFactory_get_instance(), 0,
                                                                    qos, nullptr, DDS_STATUS_MASK_NONE);
}

// Empties the participant first, because the factory refuses to delete one that still has
// entities; tests can therefore leave their topics, readers and writers to this call. It returns
// void because ASSERT_EQ needs that, and a failed assertion leaves only this helper, not the
// calling test.
void deleteParticipant(DDS_DomainParticipant *participant)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant));
}

// The refusal names each live participant, newest first, with its GUID; once they are gone the
// factory goes.
TEST(FactoryParticipants, FinalizeNamesEveryLiveParticipantNewestFirst)
{
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(
                                      DDS_DomainParticipantFactory_get_instance(), &qos));
    // The QoS owns its name, so the old string is freed and the new one comes from DDS_String_dup,
    // the matching allocator for the finalize further down.
    DDS_String_free(qos.participant_name.name);
    qos.participant_name.name = DDS_String_dup("older");
    DDS_DomainParticipant *older = createDisabled(&qos);
    ASSERT_NE(nullptr, older);
    // Made second and with the default QoS, so it must be listed first, and its name is left open
    // in the checks below.
    DDS_DomainParticipant *newer = createDisabled();
    ASSERT_NE(nullptr, newer);
    DDS_DomainParticipantQos_finalize(&qos);
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipantFactory_finalize_instance());
        // The number covers all participants of the factory, so this holds only if earlier tests
        // have deleted theirs.
        EXPECT_TRUE(log.contains("(2 left)"));
        const std::string joined = log.joined();
        // Entry 0 is the newer participant; only the fixed start of its line is searched, since
        // the test gave it no name.
        const auto first = joined.find("\t0) DomainParticipant ");
        // This position serves twice: it proves the order against entry 0, and it is where the
        // GUID is read from below.
        const auto second = joined.find("\t1) DomainParticipant older with GUID (0x");
        ASSERT_NE(std::string::npos, first) << joined;
        ASSERT_NE(std::string::npos, second) << joined;
        EXPECT_LT(first, second);
        // One such line for each participant, so nothing else is reported as left over.
        EXPECT_EQ(2u, log.count("was not destroyed."));
        // The GUID of each line is its participant's.
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(older));
        // Starts at zero, so words that sscanf fails to read stay 0 and show up as a mismatch with
        // the handle.
        unsigned words[4] = {};
        std::sscanf(joined.c_str() + second, "\t1) DomainParticipant older with GUID (0x%08X,0x%08X,0x%08X:0x%08X)",
                    &words[0], &words[1], &words[2], &words[3]);
        for (int i = 0; i < 4; ++i) {
            // The handle holds the GUID as 16 octets with the most significant first, so word i is
            // made from octets 4i to 4i+3. Octets 0x01, 0x02, 0x03, 0x04 give 0x01020304. The
            // casts come before the shifts so that an octet of 0x80 or more is not shifted into
            // the sign bit of an int.
            const unsigned expected = (unsigned(handle.value[4 * i]) << 24) |
                                      (unsigned(handle.value[4 * i + 1]) << 16) |
                                      (unsigned(handle.value[4 * i + 2]) << 8) |
                                      unsigned(handle.value[4 * i + 3]);
            EXPECT_EQ(expected, words[i]) << "word " << i;
        }
    }
    deleteParticipant(newer);
    deleteParticipant(older);
    // The refusal above must leave the factory usable: both participants could still be deleted
    // through it, and now the same call succeeds.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
}

// The backtrace switch takes "auto" or a boolean; anything else refuses the creation.
TEST(FactoryParticipants, BacktracePropertyMustBeABooleanOrAuto)
{
    struct Case {
        const char *value;
        bool created;
    };
    // The accepted values include 0 and no, so the test is about whether the text can be read and
    // not about whether the backtrace is on. The word auto counts in either case, while 2 is a
    // number but no boolean, and an empty value is refused and not taken as unset.
    const Case cases[] = {{"auto", true}, {"AUTO", true}, {"true", true}, {"0", true}, {"no", true},
                          {"maybe", false}, {"2", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(
                                          DDS_DomainParticipantFactory_get_instance(), &qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                          &qos.property, "dds.participant.enable_backtrace_upon_sigsegv", c.value,
                                          DDS_BOOLEAN_FALSE));
        LogCapture log;
        DDS_DomainParticipant *participant = createDisabled(&qos);
        // Released before the checks, so the QoS is freed for refused and accepted values alike.
        DDS_DomainParticipantQos_finalize(&qos);
        EXPECT_EQ(c.created, participant != nullptr);
        // Checked both ways: a refusal must give this message, and an accepted value must not.
        EXPECT_EQ(!c.created, log.contains("dds.participant.enable_backtrace_upon_sigsegv property. Invalid value."));
        if (participant != nullptr) {
            deleteParticipant(participant);
        }
    }
}

// The generic-message type comes with every participant, also one made without builtin entities.
TEST(FactoryParticipants, NewParticipantHasTheGenericMessageType)
{
    // The participant is never enabled, so both types below must be registered by the creation
    // itself.
    DDS_DomainParticipant *participant = createDisabled();
    ASSERT_NE(nullptr, participant);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant, "ParticipantGenericMessage"));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant, DDS_ParticipantBuiltinTopicDataTYPENAME));
    deleteParticipant(participant);
}

// Lookups by entity name never return an unnamed publisher or subscriber, not even for "".
TEST(FactoryParticipants, LookupByNameSkipsUnnamedEntities)
{
    DDS_DomainParticipant *participant = createDisabled();
    ASSERT_NE(nullptr, participant);
    DDS_Publisher *unnamedPublisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *unnamedSubscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, unnamedPublisher);
    ASSERT_NE(nullptr, unnamedSubscriber);
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    // Starts from the QoS of the unnamed publisher, so the two publishers differ only in the name
    // set next.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_qos(unnamedPublisher, &publisherQos));
    DDS_String_free(publisherQos.publisher_name.name);
    publisherQos.publisher_name.name = DDS_String_dup("P");
    DDS_Publisher *named = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);

    // An unnamed publisher exists at this point; treating its missing name as an empty string
    // would wrongly return it.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_publisher_by_name(participant, ""));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_subscriber_by_name(participant, ""));
    EXPECT_EQ(named, DDS_DomainParticipant_lookup_publisher_by_name(participant, "P"));
    // Names are compared with case, so p does not find P.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_publisher_by_name(participant, "p"));
    deleteParticipant(participant);
}

}  // namespace

namespace {

// A factory whose profiles come from one string only, on a fresh factory; finalized afterwards.
class FactoryDefaultProfile : public ::testing::Test {
protected:
    // The order matters: the old factory goes first, the profile sources are set on the new one,
    // and only then are profiles loaded, since loading reads the sources from the factory's QoS.
    // The string holds library L with a plain profile A and a default profile D that names the
    // participant.
    void SetUp() override
    {
        // Fails if a participant is still alive, so an earlier test that leaks one shows up here.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(nullptr, factory_);
        DDS_DomainParticipantFactoryQos qos;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &qos));
        // These three switches shut out the environment, the resource file and the user file, so
        // the results do not depend on the machine the test runs on.
        qos.profile.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        qos.profile.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        qos.profile.ignore_user_profile = DDS_BOOLEAN_TRUE;
        // Gives the sequence one element, so that the reference to index 0 on the next line
        // exists.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.profile.string_profile, 1, 1));
        *DDS_StringSeq_get_reference(&qos.profile.string_profile, 0) = DDS_String_dup(R"(<dds>
<qos_library name="L">
  <qos_profile name="A"/>
  <qos_profile name="D" is_default_qos="true">
    <participant_qos><participant_name><name>from-D</name></participant_name></participant_qos>
  </qos_profile>
</qos_library>
</dds>)");
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos));
        DDS_DomainParticipantFactoryQos_finalize(&qos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_load_profiles(factory_));
    }
    // Removes the factory with its changed profile sources, so the next test gets one with the
    // usual sources. It also checks that the test left no participant behind.
    void TearDown() override { EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance()); }

    // Asks the factory for its current default each time, so calls before and after a load or
    // unload can be compared. The name is copied into a std::string before the QoS that owns it is
    // finalized, and a missing name reads as an empty string.
    std::string defaultParticipantName()
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        std::string name = qos.participant_name.name != nullptr ? qos.participant_name.name : "";
        DDS_DomainParticipantQos_finalize(&qos);
        return name;
    }

    // Set by SetUp and valid until TearDown finalizes the instance; the fixture does not delete it
    // itself.
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

// Unloading the default profile removes it and recomputes the defaults without it.
TEST_F(FactoryDefaultProfile, UnloadingTheDefaultProfileRecomputesTheDefaults)
{
    // Profile D is marked as the default in the string, so its participant name is the factory's
    // default before anything is unloaded.
    EXPECT_EQ("from-D", defaultParticipantName());
    // The element is addressed as library, two colons, profile; only D goes and its library stays,
    // as the listing of L below shows.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_unload_xml_element(factory_, "L::D"));
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos_profiles(factory_, &names, "L"));
    // Of the two profiles A and D only A is left.
    ASSERT_EQ(1, DDS_StringSeq_get_length(&names));
    EXPECT_STREQ("A", DDS_StringSeq_get(&names, 0));
    DDS_StringSeq_finalize(&names);
    // Without a default profile the stored default stays; a new default profile replaces it.
    EXPECT_EQ("from-D", defaultParticipantName());
    // Adds a profile to the loaded library L without a reload. It is marked as default, so the
    // stored default moves from from-D to from-E at once.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_load_xml_element(
                                      factory_, nullptr, "L",
                                      "<qos_profile name=\"E\" is_default_qos=\"true\"><participant_qos>"
                                      "<participant_name><name>from-E</name></participant_name>"
                                      "</participant_qos></qos_profile>"));
    EXPECT_EQ("from-E", defaultParticipantName());
    // A name without colons unloads the whole library, here with A and E. As before, losing the
    // default profile leaves the last default in place.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_unload_xml_element(factory_, "L"));
    EXPECT_EQ("from-E", defaultParticipantName());
}

// A listing into a sequence of the caller's own strings copies into those strings.
// A reload whose document does not parse fails with the loader's line and the load failure, and
// leaves no profile loaded: a listing then loads again and fails the same way.
TEST_F(FactoryDefaultProfile, AFailedReloadSaysSo)
{
    // A writable array, because mkstemp replaces the six X characters in place with the name it
    // chose.
    char pattern[] = "/tmp/vox_factory_profiles_XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = pattern;
    {
        std::FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        // A complete document first, so the reload below can succeed and show that the URL is read
        // at all.
        std::fputs("<dds><qos_library name=\"U\"><qos_profile name=\"P\"/></qos_library></dds>", file);
        // Closing flushes the text to disk; without it the loader could open an empty file.
        std::fclose(file);
    }
    DDS_DomainParticipantFactoryQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos));
    // Keeps the string profile and the ignore switches from SetUp, so the file is an additional
    // source and the only one that changes later.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &qos));
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.profile.url_profile, 1, 1));
    *DDS_StringSeq_get_reference(&qos.profile.url_profile, 0) = DDS_String_dup(("file://" + path).c_str());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos));
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    // Proves that the setup works, so the failure further down can only come from the new content.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_reload_profiles(factory_));
    {
        // Opening for writing empties the file, and the text put in leaves its elements unclosed.
        // The path is unchanged, so the factory's QoS need not be set again.
        std::FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fputs("<dds><qos_library name=\"U\">", file);
        std::fclose(file);
    }
    {
        LogCapture log;
        // One reload must log both lines: the failure to load the profiles and the loader's own
        // error.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantFactory_reload_profiles(factory_));
        EXPECT_TRUE(log.contains("Failure: load profiles")) << log.joined();
        EXPECT_TRUE(log.contains("ERROR: loading profiles")) << log.joined();
        DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
        // Nothing is loaded after the failure, so the listing tries to load and reports the error,
        // where an empty list with an OK code would hide it.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantFactory_get_qos_profile_libraries(factory_, &names));
        EXPECT_EQ(0, DDS_StringSeq_get_length(&names));
        DDS_StringSeq_finalize(&names);
    }
    std::remove(path.c_str());
}

// Lends the sequence two arrays from the stack and lists the profiles of L into them. The listing
// has to write the characters into those arrays and must neither swap the pointers nor free them.
TEST_F(FactoryDefaultProfile, ListingFillsTheCallersOwnStrings)
{
    char first[16] = "";
    char second[16] = "";
    char *buffer[2] = {first, second};
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    // Length 0 with a maximum of 2: the sequence starts empty but has room for exactly the two
    // profiles, A and D.
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&names, buffer, 0, 2));
    {
        LogCapture log;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos_profiles(factory_, &names, "L"));
        EXPECT_FALSE(log.contains("Refused block"));
    }
    ASSERT_EQ(2, DDS_StringSeq_get_length(&names));
    // Read through the array and not through the sequence, which shows that the text arrived in
    // the caller's memory, in the order of the document.
    EXPECT_STREQ("A", first);
    EXPECT_STREQ("D", second);
    // The element still points to the caller's array, so it was filled and not replaced.
    EXPECT_EQ(first, DDS_StringSeq_get(&names, 0));
    // Takes the borrowed arrays back first, because the sequence does not own them and finalize
    // must not release them.
    DDS_StringSeq_unloan(&names);
    DDS_StringSeq_finalize(&names);
}

}  // namespace

namespace {

// Returns the last four of the GUID's 16 octets as one number, most significant first; in RTPS
// these are the entity id, and the 12 before them are the participant's prefix. Octets 0x00, 0x01,
// 0x23, 0x04 give 0x00012304: the upper three are the object key and the lowest is the entity
// kind.
std::uint32_t objectIdOf(DDS_Entity *entity)
{
    DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    return (std::uint32_t(guid.value[12]) << 24) | (std::uint32_t(guid.value[13]) << 16) |
           (std::uint32_t(guid.value[14]) << 8) | guid.value[15];
}

// A reader's and a writer's GUID carry the object key and the entity kind their protocol policy
// and the isolation property ask for.
TEST(FactoryParticipants, EndpointGuidsFollowTheProtocolPolicy)
{
    DDS_DomainParticipant *participant = createDisabled();
    ASSERT_NE(nullptr, participant);
    // The builtin string type has no key, so the plain kinds expected below are the RTPS ones for
    // endpoints without a key: 0x04 for a reader and 0x03 for a writer.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "ids", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, topic);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, subscriber);
    ASSERT_NE(nullptr, publisher);
    struct Case {
        DDS_UnsignedLong objectKey;
        bool vendor;
        const char *isolated;
        std::uint32_t expected;  // 0: only the kind octet is checked
        std::uint32_t kind;
    };
    // The key moves up eight bits and the kind fills the low octet: 0x123 with kind 0x04 gives
    // 0x00012304. A vendor-specific reader adds 0x40, so 0x124 gives 0x00012444, and an isolated
    // one has kind 0x3C. In the last row key 0 leaves the choice of the key to the library, and
    // the value false acts as if the property were not set.
    const Case readers[] = {{0x123, false, nullptr, 0x00012304, 0x04},
                            {0x124, true, nullptr, 0x00012444, 0x44},
                            {0x125, false, "yes", 0x0001253C, 0x3C},
                            {0, false, "false", 0, 0x04}};
    for (const Case &c : readers) {
        SCOPED_TRACE(c.objectKey);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_Subscriber_get_default_datareader_qos(subscriber, &qos));
        qos.protocol.rtps_object_id = c.objectKey;
        qos.protocol.vendor_specific_entity = c.vendor ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        // A null entry leaves the property out altogether, which is a different case from setting
        // it to false.
        if (c.isolated != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.is_isolated", c.isolated,
                                                     DDS_BOOLEAN_FALSE);
        }
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(topic), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(nullptr, reader);
        const std::uint32_t id = objectIdOf(DDS_DataReader_as_entity(reader));
        // The kind is checked in every row, also in the one where the key is not known beforehand.
        EXPECT_EQ(c.kind, id & 0xFFu);
        if (c.expected != 0) {
            EXPECT_EQ(c.expected, id);
        }
        // Each reader goes before the next is made, so only one exists at a time.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_datareader(subscriber, reader));
    }
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_default_datawriter_qos(publisher, &writerQos));
    writerQos.protocol.rtps_object_id = 0x456;
    writerQos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(nullptr, writer);
    // The same layout for a writer: 0x456 moved up eight bits is 0x00045600, and the low octet is
    // 0x03 with the vendor bit 0x40, together 0x43.
    EXPECT_EQ(0x00045643u, objectIdOf(DDS_DataWriter_as_entity(writer)));
    deleteParticipant(participant);
}

// A reader of a disabled topic cannot be enabled; once the topic is, it can.
TEST(FactoryParticipants, ReaderEnableNeedsItsTopicEnabled)
{
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(
                                      DDS_DomainParticipantFactory_get_instance(), &qos));
    // With this off, the topic, subscriber and publisher created after the participant is enabled
    // stay disabled, and each can be enabled by hand in the order the test needs.
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = createDisabled(&qos);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(nullptr, participant);
    // The participant is enabled before its entities exist, so it cannot be the reason for the
    // refusals below, nor enable the topic along with itself.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)));
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "late", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos));
    // The subscriber has its own policy for its readers. Left on, enabling the subscriber would
    // try to enable the reader too, and the test could not make that call itself.
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(nullptr, topic);
    ASSERT_NE(nullptr, subscriber);
    // A disabled subscriber takes the disabled topic (an enabled one refuses it at creation).
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, reader);
    // With participant and subscriber enabled, the topic is the one thing left that can stop the
    // reader.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_Subscriber_as_entity(subscriber)));
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Entity_enable(DDS_DataReader_as_entity(reader)));
        EXPECT_TRUE(log.contains("associated topic is not enabled"));
    }
    // The refused call must not leave the reader half enabled.
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)));
    // A writer likewise, with the same text.
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos));
    publisherQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    ASSERT_NE(nullptr, publisher);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, writer);
    {
        LogCapture log;
        // Both the publisher and the topic are disabled here and the message names the publisher,
        // so the parent is checked before the topic. Enabling the publisher on the next lines
        // brings out the topic's message.
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Entity_enable(DDS_DataWriter_as_entity(writer)));
        EXPECT_TRUE(log.contains("parent publisher is not enabled"));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_Publisher_as_entity(publisher)));
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Entity_enable(DDS_DataWriter_as_entity(writer)));
        EXPECT_TRUE(log.contains("associated topic is not enabled"));
    }
    // The topic was the last obstacle. The writer and reader that were refused can be enabled now
    // without being created again, so a refusal is not final.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_Topic_as_entity(topic)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_DataWriter_as_entity(writer)));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_DataReader_as_entity(reader)));
    deleteParticipant(participant);
}

}  // namespace

namespace {

// Enabling a participant enables its disabled topics as their own enable does, with its line.
TEST(FactoryParticipants, ParticipantEnableEnablesItsTopicsWithTheirLine)
{
    DDS_DomainParticipant *participant = createDisabled();
    ASSERT_NE(nullptr, participant);
    // The topic is created under a disabled participant and therefore stays disabled itself,
    // whatever the autoenable setting.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "enabled_with_participant", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, topic);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)));
    {
        // The line is of the local-status level.
        KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
        // The logger is shared by the whole process, so the old verbosity is kept and put back
        // right after the call; otherwise later tests would log at the raised level.
        const KOVA_Config_LogVerbosity before = KOVA_Config_Logger_get_verbosity(logger);
        KOVA_Config_Logger_set_verbosity(logger, KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL);
        LogCapture log;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)));
        KOVA_Config_Logger_set_verbosity(logger, before);
        // The line must carry the topic's name; the GUID that follows it is not compared.
        EXPECT_TRUE(log.contains("Local topic enabled_with_participant (GUID: "));
    }
    // Nobody enabled the topic directly, so its state can only come from enabling the participant.
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)));
    deleteParticipant(participant);
}

}  // namespace

namespace {

// The factory's entity-factory policy decides whether create_participant enables what it makes;
// a participant left disabled enables on request.
TEST(FactoryParticipants, TheFactorysAutoenableDecidesWhetherANewParticipantIsEnabled)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    // Kept for the whole test: each round starts from it, and it is put back at the end.
    DDS_DomainParticipantFactoryQos original;
    DDS_DomainParticipantFactoryQos_initialize(&original);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory, &original));
    for (const bool autoenable : {false, true}) {
        SCOPED_TRACE(autoenable ? "autoenable" : "no autoenable");
        DDS_DomainParticipantFactoryQos qos;
        DDS_DomainParticipantFactoryQos_initialize(&qos);
        // Copying the original makes each round differ from it in one field only, with nothing
        // carried over from the round before.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_copy(&qos, &original));
        qos.entity_factory.autoenable_created_entities = autoenable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &qos));
        DDS_DomainParticipantFactoryQos_finalize(&qos);
        // Uses the normal creation call, because the helper createDisabled never enables and would
        // hide the effect of the policy.
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
                factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, participant);
        DDS_Entity *entity = DDS_DomainParticipant_as_entity(participant);
        // The comparison with 0 turns the DDS boolean into a bool, so it can be compared with the
        // loop variable.
        EXPECT_EQ(autoenable, DDS_Entity_is_enabled(entity) != 0);
        // In the first round this enables the participant; in the second it is enabled already,
        // and the call must still return OK.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(entity));
        EXPECT_TRUE(DDS_Entity_is_enabled(entity));
        deleteParticipant(participant);
    }
    // The factory is shared with the tests that follow, so its policy must not stay as the last
    // round set it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &original));
    DDS_DomainParticipantFactoryQos_finalize(&original);
}

}  // namespace

namespace {

// A participant whose protocol policy marks it vendor-specific (an infrastructure participant)
// is not found by a lookup of its domain; a plain one is.
TEST(FactoryParticipants, LookupByDomainSkipsVendorSpecificParticipants)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    // Both rounds use domain 61 and delete their participant at the end, so a lookup can only meet
    // the participant of its own round.
    for (const bool vendorSpecific : {true, false}) {
        SCOPED_TRACE(vendorSpecific ? "vendor-specific" : "plain");
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos));
        qos.protocol.vendor_specific_entity = vendorSpecific ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        // Neither participant is enabled, so finding the plain one also shows that the lookup
        // includes disabled participants.
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
                factory, 61, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(nullptr, participant);
        // The vendor-specific round expects null although a participant exists in the domain; the
        // plain round expects the same pointer that creation returned.
        EXPECT_EQ(vendorSpecific ? nullptr : participant, DDS_DomainParticipantFactory_lookup_participant(factory, 61));
        deleteParticipant(participant);
    }
}

}  // namespace
