// Participants and XML QoS profiles: creation from a profile, set_qos from a profile (mutable
// and immutable changes), the factory's default participant QoS from a profile and from the
// documents' default profile, names that designate nothing, and the property-mutability switch
// read against a live participant. Every test runs in a network namespace of its own.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "provider/dds_c_qos_provider_impl.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Libraries without their enclosing document tags, which useDocuments adds. Custom and Mutable
// both inherit max_partitions 9 and a 3 s shutdown timeout from Base, so moving a participant from
// Base to Mutable changes only its name and user data. Immutable has no base and asks for 41 s,
// which makes it differ in a policy that cannot change. The expectations below depend on these
// values.
const char *const PROFILES = R"(<qos_library name="ProfLib">
  <qos_profile name="Base"><domain_participant_qos>
    <resource_limits><max_partitions>9</max_partitions></resource_limits>
    <database><shutdown_timeout><sec>3</sec><nanosec>0</nanosec></shutdown_timeout></database>
  </domain_participant_qos></qos_profile>
  <qos_profile name="Custom" base_name="Base"><domain_participant_qos>
    <participant_name><name>FromProfile</name><role_name>tester</role_name></participant_name>
    <entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory>
    <user_data><value>0x0A,0x0B</value></user_data>
    <partition><name><element>P1</element></name></partition>
    <property><value><element><name>app.origin</name><value>profile</value><propagate>true</propagate></element>
    </value></property>
  </domain_participant_qos></qos_profile>
  <qos_profile name="Mutable" base_name="Base"><domain_participant_qos>
    <participant_name><name>Changed</name></participant_name>
    <user_data><value>0x07</value></user_data>
  </domain_participant_qos></qos_profile>
  <qos_profile name="Immutable"><domain_participant_qos>
    <participant_name><name>Refused</name></participant_name>
    <database><shutdown_timeout><sec>41</sec><nanosec>0</nanosec></shutdown_timeout></database>
  </domain_participant_qos></qos_profile>
  <publisher_qos name="NotAParticipant"/>
</qos_library>)";

// Kept apart from PROFILES, which marks no profile as default, so that a test can load documents
// with a default profile and then reload without one.
const char *const DEFAULT_PROFILE = R"(<qos_library name="DefLib">
  <qos_profile name="Marked" is_default_qos="true"><domain_participant_qos>
    <participant_name><name>MarkedDefault</name></participant_name>
  </domain_participant_qos></qos_profile>
</qos_library>)";

// A QoS record that finalizes itself.
struct Qos {
    // Initialized before a getter writes into it, and finalized on each way out of a scope,
    // including the early return of a failed ASSERT.
    DDS_DomainParticipantQos value;
    Qos() { DDS_DomainParticipantQos_initialize(&value); }
    ~Qos() { DDS_DomainParticipantQos_finalize(&value); }
    // A member-wise copy would share the strings and sequences of the original, and both
    // destructors would then release them.
    Qos(const Qos &) = delete;
    Qos &operator=(const Qos &) = delete;
};

// Reads the name through a fresh get_qos, so it shows what the participant holds now. The result
// is a std::string built before the local QoS is finalized, and the two bracketed texts make a
// failed or empty read show up as a plain mismatch in the comparison.
std::string nameOf(DDS_DomainParticipant *participant)
{
    Qos qos;
    if (DDS_DomainParticipant_get_qos(participant, &qos.value) != DDS_RETCODE_OK) {
        return "<no qos>";
    }
    // Building a std::string from a null pointer is undefined, so an unset name gets a text of its
    // own.
    return qos.value.participant_name.name != nullptr ? qos.value.participant_name.name : "<null>";
}

// Puts one document made of the given libraries into the factory's QoS provider (as the strings
// of its profile policy) and reloads; the tear-down loads the profiles without them and restores the built-in default
// participant QoS.
class ParticipantProfileTest : public ::testing::Test {
protected:
    // The factory is shared by the whole process, so settings made on it outlive a test unless
    // TearDown undoes them. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
    }

    void TearDown() override
    {
        // The documents go first, because a reload can itself set the default participant QoS.
        // Reloading without a default profile does not reset that QoS either, so the built-in
        // default has to be put back explicitly afterwards.
        useDocuments({});
        // Null names clear the default profile a test may have chosen; otherwise a later call with
        // null names would find that profile instead of failing.
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_profile(factory_, nullptr, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &DDS_PARTICIPANT_QOS_DEFAULT),
                  DDS_RETCODE_OK);
    }

    // Replaces the whole set of string documents, so each call drops the libraries of the one
    // before. With PROFILES and DEFAULT_PROFILE the policy receives four strings: the opening tag,
    // the two libraries and the closing tag. It returns void because the ASSERT macros need that.
    void useDocuments(std::initializer_list<const char *> libraries)
    {
        std::vector<std::string> documents;
        // An empty list adds no tags either, which leaves the policy with zero strings rather than
        // with an empty document.
        if (libraries.size() > 0) {
            documents.emplace_back("<dds>");
            documents.insert(documents.end(), libraries.begin(), libraries.end());
            documents.emplace_back("</dds>");
        }
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        // The current policy is read first so that only string_profile changes when it is written
        // back.
        ASSERT_NE(DDS_QosProvider_get_profile_qos(factory_->qosProvider, &policy), nullptr);
        const auto count = static_cast<DDS_Long>(documents.size());
        // For an empty list count is 0: the sequence is cut to nothing and the loop below does not
        // run.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy.string_profile, count, count));
        DDS_Long i = 0;
        for (const std::string &document : documents) {
            char **slot = DDS_StringSeq_get_reference(&policy.string_profile, i++);
            // The slot may still hold a string from the policy just read. The sequence owns its
            // elements, so the old one is freed here and the new one is a DDS_String_dup copy,
            // which the policy's finalize can release.
            DDS_String_free(*slot);
            *slot = DDS_String_dup(document.c_str());
        }
        // The write has to come before the reload, which works from the policy the provider holds
        // at that moment.
        EXPECT_NE(DDS_QosProvider_set_profile_qos(factory_->qosProvider, &policy), nullptr);
        DDS_ProfileQosPolicy_finalize(&policy);
        EXPECT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
    }

    // Borrowed from get_instance, not owned by the fixture; null until SetUp has run.
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

// Follows the same profiles through three routes: creation with explicit names, creation with null
// names after a default profile is chosen, and the factory's getter, which creates no participant.
TEST_F(ParticipantProfileTest, CreationFromAProfileAppliesItsPolicies)
{
    useDocuments({PROFILES});
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_with_profile(
            factory_, 3, "ProfLib", "Custom", nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        EXPECT_STREQ(qos.value.participant_name.name, "FromProfile");
        EXPECT_STREQ(qos.value.participant_name.role_name, "tester");
        EXPECT_FALSE(qos.value.entity_factory.autoenable_created_entities);
        ASSERT_EQ(DDS_OctetSeq_get_length(&qos.value.user_data.value), 2);
        // The text "0x0A,0x0B" is parsed into two octets, so index 1 holds 0x0B.
        EXPECT_EQ(DDS_OctetSeq_get(&qos.value.user_data.value, 1), 0x0B);
        ASSERT_EQ(DDS_StringSeq_get_length(&qos.value.partition.name), 1);
        EXPECT_STREQ(DDS_StringSeq_get(&qos.value.partition.name, 0), "P1");
        // From the base profile.
        EXPECT_EQ(qos.value.resource_limits.max_partitions, 9);
        EXPECT_EQ(qos.value.database.shutdown_timeout.sec, 3);
        const DDS_Property_t *origin = DDS_PropertyQosPolicyHelper_lookup_property(&qos.value.property, "app.origin");
        ASSERT_NE(origin, nullptr);
        EXPECT_STREQ(origin->value, "profile");
        EXPECT_TRUE(origin->propagate);
        // Custom does not set this property, so finding it shows that the profile's property list
        // does not displace what comes from elsewhere.
        EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&qos.value.property, "dds.sys_info.process_id"),
                  nullptr);
    }
    // The participant is created enabled whatever its own entity-factory policy says.
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(participant)));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);

    // No names: the default profile (and its library) that the application chose.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_profile(factory_, "ProfLib", "Mutable"), DDS_RETCODE_OK);
    participant = DDS_DomainParticipantFactory_create_participant_with_profile(factory_, 3, nullptr, nullptr, nullptr,
                                                                               DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    // Null names resolve to ProfLib::Mutable, chosen just above, hence "Changed" and not
    // "FromProfile".
    EXPECT_EQ(nameOf(participant), "Changed");
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);

    // The factory's getter answers the same QoS.
    Qos fromProfile;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory_, &fromProfile.value, "ProfLib",
                                                                            "Custom"),
              DDS_RETCODE_OK);
    EXPECT_STREQ(fromProfile.value.participant_name.name, "FromProfile");
    EXPECT_EQ(fromProfile.value.resource_limits.max_partitions, 9);
    // A null factory is reported as a bad parameter, unlike a name that is not found, which gives
    // DDS_RETCODE_ERROR in the tests below.
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_qos_from_profile(nullptr, &fromProfile.value, "ProfLib",
                                                                            "Custom"),
              DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(ParticipantProfileTest, SetQosWithProfileTakesMutableAndRefusesImmutable)
{
    useDocuments({PROFILES});
    // The profile replaces the whole QoS: one that shares the participant's immutable policies
    // (both from Base) is taken.
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_with_profile(
            factory_, 5, "ProfLib", "Base", nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);

    // Mutable inherits 9 partitions and the 3 s timeout from Base, as the live participant did, so
    // nothing immutable differs.
    EXPECT_EQ(DDS_DomainParticipant_set_qos_with_profile(participant, "ProfLib", "Mutable"), DDS_RETCODE_OK);
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
        EXPECT_STREQ(qos.value.participant_name.name, "Changed");
        ASSERT_EQ(DDS_OctetSeq_get_length(&qos.value.user_data.value), 1);
        EXPECT_EQ(DDS_OctetSeq_get(&qos.value.user_data.value, 0), 0x07);
    }
    // The factory's lookup follows the new name, not the one the participant was created with.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Changed"), participant);

    // A profile whose immutable policy differs (database shutdown timeout) is refused whole: the
    // name it also sets is not taken.
    EXPECT_EQ(DDS_DomainParticipant_set_qos_with_profile(participant, "ProfLib", "Immutable"),
              DDS_RETCODE_IMMUTABLE_POLICY);
    // This would read "Refused" if the policies were applied one by one before the immutable one
    // was checked.
    EXPECT_EQ(nameOf(participant), "Changed");

    // Names that designate nothing: the error and its message, nothing changed.
    const struct {
        // A null library with a named profile fails on the library, while two nulls fail on the
        // profile. Both cases need the factory to have no default profile, which TearDown of the
        // preceding test ensures.
        const char *library;
        const char *profile;
        const char *message;
    } unknown[] = {
            {"ProfLib", "Nope", "Profile 'ProfLib::Nope' not found"},
            {"NoLib", "Custom", "Profile 'NoLib::Custom' not found"},
            {nullptr, "Custom", "library not found"},
            {nullptr, nullptr, "profile not found"},
    };
    for (const auto &c : unknown) {
        SCOPED_TRACE(c.message);
        // A new capture for each case, so that a message logged by an earlier case cannot satisfy
        // this one.
        LogCapture capture;
        EXPECT_EQ(DDS_DomainParticipant_set_qos_with_profile(participant, c.library, c.profile), DDS_RETCODE_ERROR);
        EXPECT_TRUE(capture.contains(c.message)) << capture.joined();
        EXPECT_EQ(nameOf(participant), "Changed");
    }
    // An element of another kind stands for the built-in default participant QoS.
    EXPECT_EQ(DDS_DomainParticipant_set_qos_with_profile(participant, "ProfLib", "NotAParticipant"),
              DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

TEST_F(ParticipantProfileTest, FactoryDefaultFromAProfileIsUsedByDefaultCreation)
{
    useDocuments({PROFILES});
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(factory_, "ProfLib", "Custom"),
              DDS_RETCODE_OK);
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
        EXPECT_STREQ(qos.value.participant_name.name, "FromProfile");
        EXPECT_EQ(qos.value.resource_limits.max_partitions, 9);
    }
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory_, 6, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    // DDS_PARTICIPANT_QOS_DEFAULT stands for the factory's current default, here the one taken
    // from Custom, not for the built-in values.
    EXPECT_EQ(nameOf(participant), "FromProfile");
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);

    // Unknown names: the error and its message; the stored default and the heap stay as they were.
    for (const auto &c : {std::pair<const char *, const char *>{"ProfLib", "Nope"}, {"NoLib", "Custom"}}) {
        LogCapture capture;
        // Counted after the capture is set up and just before the call, so that a difference can
        // come only from what the failed call left allocated.
        const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(factory_, c.first, c.second),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(VOXOsapiHeap_getLiveBlockCount(0), blocks);
        EXPECT_TRUE(capture.contains(std::string("Profile '") + c.first + "::" + c.second + "' not found"))
                << capture.joined();
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_with_profile(factory_, 6, c.first, c.second,
                                                                               nullptr, DDS_STATUS_MASK_NONE),
                  nullptr);
        // Compared before the Qos below is filled, since that copy may hold heap blocks of its
        // own.
        EXPECT_EQ(VOXOsapiHeap_getLiveBlockCount(0), blocks);
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
        EXPECT_STREQ(qos.value.participant_name.name, "FromProfile");
    }
    {
        LogCapture capture;
        // Taking the default QoS from Custom did not make Custom the default profile, so null
        // names still designate nothing.
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(factory_, nullptr, nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(capture.contains("profile not found")) << capture.joined();
    }
    // The one participant made in domain 6 was deleted, and the refused creations left none
    // behind.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, 6), nullptr);
}

// A document's default QoS profile (is_default_qos) becomes the factory's default participant QoS
// when the profiles are loaded.
TEST_F(ParticipantProfileTest, DocumentDefaultProfileSetsTheDefaultAtLoad)
{
    useDocuments({PROFILES, DEFAULT_PROFILE});
    {
        Qos qos;
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
        EXPECT_STREQ(qos.value.participant_name.name, "MarkedDefault");
    }
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory_, 7, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(nameOf(participant), "MarkedDefault");
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);

    // A document without a default profile leaves the default participant QoS as it was.
    useDocuments({PROFILES});
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos.value), DDS_RETCODE_OK);
    // The reload dropped DefLib, yet the QoS taken from it stays until it is set again, which is
    // why TearDown restores the built-in default itself.
    EXPECT_STREQ(qos.value.participant_name.name, "MarkedDefault");
}

// The property-mutability switch: "false" skips the rule; a value that is not a boolean counts as
// TRUE, so a change of an immutable property of the live participant is refused.
TEST_F(ParticipantProfileTest, MutabilitySwitchThatIsNotABooleanKeepsTheRuleOn)
{
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory_, 8, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    const char *const immutable = "dds.transport.UDPv4.builtin.parent.message_size_max";
    Qos qos;
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos.value), DDS_RETCODE_OK);
    // Only the local copy is edited; this test never sets it on the participant, so the live value
    // stays the reference for both checks below.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&qos.value.property, immutable, "4000", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&qos.value.property,
                                                          "dds.participant.validate_property_mutability", "perhaps",
                                                          DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&qos.value, participant, -1), DDS_RETCODE_IMMUTABLE_POLICY);
    // Asserting the same name again replaces "perhaps" in the copy. The changed message size
    // stays, so the switch alone accounts for the different result of the second check.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&qos.value.property,
                                                          "dds.participant.validate_property_mutability", "false",
                                                          DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&qos.value, participant, -1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
}

}  // namespace
