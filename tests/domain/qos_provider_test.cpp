// QoS provider: profiles from the working directory and from the policy, defaults, QoS of every
// entity kind through inheritance and topic filters, reload and a broken file on reload.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "domain/dds_c_qos_provider_impl.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "test_support.h"

namespace {

const char *const USER_PROFILES = R"(<?xml version="1.0"?>
<dds>
  <qos_library name="Base">
    <qos_profile name="Root">
      <topic_qos><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability></topic_qos>
      <datawriter_qos>
        <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
        <history><depth>5</depth></history>
      </datawriter_qos>
      <datareader_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datareader_qos>
    </qos_profile>
    <qos_profile name="Mid" base_name="Root">
      <datawriter_qos><history><depth>10</depth></history></datawriter_qos>
      <datawriter_qos topic_filter="Sensor*"><deadline><period><sec>2</sec><nanosec>0</nanosec></period></deadline></datawriter_qos>
    </qos_profile>
  </qos_library>
  <qos_library name="App">
    <qos_profile name="Top" base_name="Base::Mid" is_default_qos="true">
      <datareader_qos topic_filter="Sensor*"><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>
    </qos_profile>
    <qos_profile name="Quiet">
      <datawriter_qos><reliability><kind>BEST_EFFORT_RELIABILITY_QOS</kind></reliability></datawriter_qos>
    </qos_profile>
    <topic_qos name="LoneTopic"><durability><kind>PERSISTENT_DURABILITY_QOS</kind></durability></topic_qos>
  </qos_library>
</dds>
)";

// Runs the test in a directory of its own, so that working-directory files of one test are
// never seen by another.
class QosProviderTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        char pattern[] = "/tmp/vox_qos_provider_XXXXXX";
        const char *made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        char previous[4096];
        ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
        previous_ = previous;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        DDS_ProfileQosPolicy_initialize(&policy_);
        policy_.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    }
    void TearDown() override
    {
        DDS_QosProvider_delete(provider_);
        DDS_ProfileQosPolicy_finalize(&policy_);
        std::remove((dir_ + "/USER_QOS_PROFILES.xml").c_str());
        EXPECT_EQ(::chdir(previous_.c_str()), 0);
        ::rmdir(dir_.c_str());
        HeapCheckedTest::TearDown();
    }
    void writeUserFile(const std::string &text)
    {
        std::ofstream(dir_ + "/USER_QOS_PROFILES.xml") << text;
    }
    void makeProvider()
    {
        provider_ = DDS_QosProvider_new(&policy_);
        ASSERT_NE(provider_, nullptr);
    }
    DDS_XMLQosPayload get(DDS_XMLQosKind kind, const char *library, const char *profile, const char *topic,
                          DDS_ReturnCode_t expected = DDS_RETCODE_OK)
    {
        DDS_XMLQosPayload qos;
        DDS_XMLQosPayload_initialize(&qos);
        EXPECT_EQ(DDS_QosProvider_get_qos_from_profileI(provider_, kind, &qos, library, profile, topic), expected);
        DDS_XMLQosPayload_finalize(&qos);  // no owned strings are set by these documents
        return qos;
    }

    std::string dir_;
    std::string previous_;
    DDS_ProfileQosPolicy policy_;
    DDS_QosProvider *provider_ = nullptr;
};

TEST_F(QosProviderTest, UserFileResolvesForEveryKind)
{
    writeUserFile(USER_PROFILES);
    makeProvider();
    EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider_));
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Top");
    EXPECT_STREQ(DDS_QosProvider_get_default_profile_library(provider_), "App");
    EXPECT_STREQ(DDS_QosProvider_get_default_library(provider_), "App");

    // The default profile, three levels deep: Top <- Mid <- Root.
    DDS_XMLQosPayload writer = get(DDS_XML_DATAWRITER_QOS, nullptr, nullptr, nullptr);
    EXPECT_EQ(writer.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(writer.history.depth, 10);
    EXPECT_EQ(writer.deadline.period.sec, DDS_DURATION_INFINITE_SEC);
    DDS_XMLQosPayload sensorWriter = get(DDS_XML_DATAWRITER_QOS, nullptr, nullptr, "SensorA");
    EXPECT_EQ(sensorWriter.deadline.period.sec, 2);
    EXPECT_EQ(sensorWriter.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);

    DDS_XMLQosPayload reader = get(DDS_XML_DATAREADER_QOS, nullptr, nullptr, nullptr);
    EXPECT_EQ(reader.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(reader.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    DDS_XMLQosPayload sensorReader = get(DDS_XML_DATAREADER_QOS, nullptr, nullptr, "SensorB");
    EXPECT_EQ(sensorReader.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);

    DDS_XMLQosPayload topic = get(DDS_XML_TOPIC_QOS, nullptr, nullptr, "Anything");
    EXPECT_EQ(topic.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);

    // Kinds whose elements carry none of these policies resolve to the defaults.
    DDS_XMLQosPayload defaults;
    DDS_XMLQosPayload_initialize(&defaults);
    for (DDS_XMLQosKind kind : {DDS_XML_PARTICIPANT_QOS, DDS_XML_PUBLISHER_QOS, DDS_XML_SUBSCRIBER_QOS,
                                DDS_XML_PARTICIPANT_FACTORY_QOS}) {
        DDS_XMLQosPayload other = get(kind, nullptr, nullptr, nullptr);
        EXPECT_TRUE(DDS_XMLQosPayload_equals(&other, &defaults)) << kind;
    }

    // Named profiles, a profile in the default library, an element of another kind.
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr).history.depth, 5);
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, nullptr, "Quiet", nullptr).reliability.kind,
              DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(get(DDS_XML_TOPIC_QOS, "App", "LoneTopic", "x").durability.kind, DDS_PERSISTENT_DURABILITY_QOS);
    DDS_XMLQosPayload publisherFromTopic = get(DDS_XML_PUBLISHER_QOS, "App", "LoneTopic", nullptr);
    EXPECT_TRUE(DDS_XMLQosPayload_equals(&publisherFromTopic, &defaults));
    DDS_XMLQosPayload_finalize(&defaults);

    testsupport::LogCapture log;
    get(DDS_XML_DATAWRITER_QOS, "App", "Missing", nullptr, DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Profile 'App::Missing' not found"));
}

TEST_F(QosProviderTest, DefaultsFollowTheSettersAndSurviveReloadOnlyWhileTheyExist)
{
    writeUserFile(USER_PROFILES);
    makeProvider();
    EXPECT_EQ(DDS_QosProvider_set_default_profile(provider_, "Base", "Mid"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosProvider_set_default_library(provider_, "Base"), DDS_RETCODE_OK);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_set_default_profile(provider_, "Base", "Nope"), DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_QosProvider_set_default_library(provider_, "Nope"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile library 'Nope' not found"));
    }
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Mid");
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, nullptr, "Root", nullptr).history.depth, 5);

    // The chosen default survives a reload while it exists; once gone, the document's takes over.
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Mid");
    std::string renamed = USER_PROFILES;
    renamed.replace(renamed.find("name=\"Mid\""), 10, "name=\"Mod\"");
    renamed.replace(renamed.find("base_name=\"Base::Mid\""), 21, "base_name=\"Base::Mod\"");
    writeUserFile(renamed);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Top");
    EXPECT_STREQ(DDS_QosProvider_get_default_library(provider_), "Base");
}

TEST_F(QosProviderTest, ReloadPicksUpChangesAndKeepsOldProfilesOnABrokenFile)
{
    writeUserFile(USER_PROFILES);
    makeProvider();
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr).history.depth, 5);

    std::string changed = USER_PROFILES;
    changed.replace(changed.find("<depth>5</depth>"), 16, "<depth>6</depth>");
    writeUserFile(changed);
    // Without reload the loaded tree stays; a reload reads the file again.
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr).history.depth, 5);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr).history.depth, 6);

    for (const char *broken : {"<dds><qos_library name=\"X\">",  // not well formed
                               "<dds><qos_library name=\"X\"><qos_profile name=\"P\" base_name=\"Q\"/>"
                               "</qos_library></dds>",  // missing base
                               "<dds><qos_library name=\"X\"><qos_profile name=\"P\"><datawriter_qos>"
                               "<history><depth>x</depth></history></datawriter_qos></qos_profile>"
                               "</qos_library></dds>"}) {  // bad value
        writeUserFile(broken);
        testsupport::LogCapture log;
        EXPECT_NE(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK) << broken;
        EXPECT_TRUE(log.contains("USER_QOS_PROFILES.xml")) << log.joined();
        EXPECT_TRUE(DDS_QosProvider_are_profiles_loaded(provider_));
        EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr).history.depth, 6);
        EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Top");
    }
}

TEST_F(QosProviderTest, PolicySourcesLoadAfterTheWorkingDirectoryAndCanBeIgnored)
{
    writeUserFile(USER_PROFILES);
    policy_.ignore_user_profile = DDS_BOOLEAN_TRUE;
    const std::string extra = dir_ + "/extra.xml";
    std::ofstream(extra) << "<dds><qos_library name=\"Extra\"><qos_profile name=\"E\"><datawriter_qos>"
                            "<history><depth>42</depth></history></datawriter_qos></qos_profile></qos_library></dds>";
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.url_profile, 1, 1));
    const std::string group = "[file://missing.xml|file://" + extra + "]";
    *DDS_StringSeq_get_reference(&policy_.url_profile, 0) = DDS_String_dup(group.c_str());
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.string_profile, 1, 1));
    *DDS_StringSeq_get_reference(&policy_.string_profile, 0) = DDS_String_dup(
            "<dds><qos_library name=\"Str\"><qos_profile name=\"S\" base_name=\"Extra::E\"/></qos_library></dds>");
    makeProvider();
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Str", "S", nullptr).history.depth, 42);
    {
        testsupport::LogCapture log;
        get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr, DDS_RETCODE_ERROR);  // the user file was ignored
    }
    std::remove(extra.c_str());
}

}  // namespace
