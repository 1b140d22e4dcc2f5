// QoS provider: profiles from the working directory and from the policy, defaults, QoS of every
// entity kind through inheritance and topic filters, reload and a broken file on reload.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/provider/dds_c_builtin_qos_profiles.h"
#include "redevadi/domain/dds_c_domain_participant_factory_qos.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "xml/xml_save_context.h"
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
        for (DDS_XMLQosPayload &payload : payloads_) {
            DDS_XMLQosPayload_finalize(&payload);
        }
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
        // The payload owns lists and strings: it lives until the test ends and is returned as a
        // view that the caller does not release.
        payloads_.emplace_back();
        DDS_XMLQosPayload &qos = payloads_.back();
        DDS_XMLQosPayload_initialize(&qos);
        EXPECT_EQ(DDS_QosProvider_get_qos_from_profileI(provider_, kind, &qos, library, profile, topic), expected);
        return qos;
    }

    std::deque<DDS_XMLQosPayload> payloads_;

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

// A profile named without its library, and no default library: each kind's query fails with
// "library not found" and then names what it looked for; the data writer's names nothing more.
TEST_F(QosProviderTest, AProfileThatCannotBeResolvedNamesTheKindLookedFor)
{
    writeUserFile(USER_PROFILES);
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_set_default_library(provider_, nullptr), DDS_RETCODE_OK);
    const struct {
        DDS_XMLQosKind kind;
        const char *text;
    } cases[] = {
            {DDS_XML_PARTICIPANT_FACTORY_QOS, "ERROR: Domain Participant Factory XML QoS profile not found"},
            {DDS_XML_PARTICIPANT_QOS, "ERROR: Domain Participant XML QoS profile not found"},
            {DDS_XML_TOPIC_QOS, "ERROR: Topic XML QoS profile not found"},
            {DDS_XML_PUBLISHER_QOS, "ERROR: Publisher XML QoS profile not found"},
            {DDS_XML_SUBSCRIBER_QOS, "ERROR: Subscriber XML QoS profile not found"},
            {DDS_XML_DATAREADER_QOS, "ERROR: DataReader XML QoS profile not found"},
            {DDS_XML_DATAWRITER_QOS, nullptr},
    };
    for (const auto &c : cases) {
        testsupport::LogCapture log;
        get(c.kind, nullptr, "Root", nullptr, DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("ERROR: library not found")) << log.joined();
        if (c.text != nullptr) {
            EXPECT_TRUE(log.contains(c.text)) << log.joined();
        } else {
            EXPECT_FALSE(log.contains("XML QoS profile not found")) << log.joined();
        }
    }
}

// A profile that does not exist: the data writer's getter logs the one line of its own lookup,
// under its own name; the others log the lookup's line and then their own.
TEST_F(QosProviderTest, AMissingProfileIsLoggedUnderTheGetterAsked)
{
    writeUserFile(USER_PROFILES);
    makeProvider();
    {
        DDS_DataWriterQos qos;
        ASSERT_EQ(DDS_DataWriterQos_initialize(&qos), DDS_RETCODE_OK);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &qos, "App", "Missing", nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(log.count(), 1u) << log.joined();
        EXPECT_EQ(log.count("DDS_QosProvider_get_datawriter_qos_from_profile:ERROR: Profile 'App::Missing' not found"),
                  1u)
                << log.joined();
        DDS_DataWriterQos_finalize(&qos);
    }
    DDS_DataReaderQos qos;
    ASSERT_EQ(DDS_DataReaderQos_initialize(&qos), DDS_RETCODE_OK);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_QosProvider_get_datareader_qos_from_profile(provider_, &qos, "App", "Missing", nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(log.count("Profile 'App::Missing' not found"), 2u) << log.joined();
    EXPECT_EQ(log.count("DDS_QosProvider_get_datareader_qos_from_profile:ERROR: Profile 'App::Missing' not found"), 1u)
            << log.joined();
    DDS_DataReaderQos_finalize(&qos);
}

// A reload that fails on a broken document unloads every profile, those loaded before too; the
// next operation that needs profiles reads every source again.
TEST_F(QosProviderTest, ReloadPicksUpChangesAndUnloadsEverythingOnABrokenFile)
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
        EXPECT_TRUE(log.contains("ERROR: loading profiles file 'USER_QOS_PROFILES.xml'")) << log.joined();
        EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider_));
        EXPECT_EQ(DDS_QosProvider_lookup_libraryI(provider_, "BuiltinQosLib"), nullptr);
        // The default names do not belong to the tree.
        EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Top");
        get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr, DDS_RETCODE_ERROR);  // tries again, fails again
        EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider_));
    }
    writeUserFile(USER_PROFILES);
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "Base", "Root", nullptr).history.depth, 5);
    EXPECT_TRUE(DDS_QosProvider_are_profiles_loaded(provider_));

    // A reload in which no source gives anything leaves the provider unloaded as well.
    std::remove((dir_ + "/USER_QOS_PROFILES.xml").c_str());
    ASSERT_EQ(::setenv("KOVA_LOAD_BUILTIN_QOS_PROFILES", "0", 1), 0);
    EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider_));
    ASSERT_EQ(::unsetenv("KOVA_LOAD_BUILTIN_QOS_PROFILES"), 0);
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

// A URL group tries its alternatives in order and loads the first one that exists; an
// alternative ends only where a str:// or file:// URL follows the '|'.
TEST_F(QosProviderTest, UrlGroupsLoadTheFirstAlternativeThatExists)
{
    const std::string extra = dir_ + "/extra.xml";
    std::ofstream(extra) << "<dds><qos_library name=\"FromFile\"><qos_profile name=\"F\"/></qos_library></dds>";
    const std::string barred = dir_ + "/a.xml|b.xml";
    std::ofstream(barred) << "<dds><qos_library name=\"Barred\"><qos_profile name=\"B\"/></qos_library></dds>";
    const std::string inPlace = "str://\"<dds><qos_library name=\"InPlace\"><qos_profile name=\"P\">"
                                "<datawriter_qos><history><depth>7</depth></history></datawriter_qos>"
                                "</qos_profile></qos_library></dds>\"";
    struct Case {
        std::string group;
        DDS_ReturnCode_t expected;
        std::vector<std::string> loaded;     // libraries that must be there
        std::vector<std::string> notLoaded;  // libraries that must not
    };
    const Case cases[] = {
            {"[missing-file|" + inPlace + "]", DDS_RETCODE_OK, {"InPlace"}, {}},
            {"  [file://missing.xml | " + inPlace + "|file://" + extra + "]", DDS_RETCODE_OK, {"InPlace"},
             {"FromFile"}},
            {"[file://" + extra + "|" + inPlace + "]", DDS_RETCODE_OK, {"FromFile"}, {"InPlace"}},
            {inPlace, DDS_RETCODE_OK, {"InPlace"}, {}},
            {"[" + barred + "]", DDS_RETCODE_OK, {"Barred"}, {}},
            {"file://\"" + extra + "\"", DDS_RETCODE_OK, {"FromFile"}, {}},
            {"[file://missing1.xml|file://missing2.xml]", DDS_RETCODE_ERROR, {}, {}},
            {"[missing-file|" + inPlace, DDS_RETCODE_ERROR, {}, {}},             // no closing bracket
            {"[str://\"<dds/>]", DDS_RETCODE_ERROR, {}, {}},                      // no closing quote
            {"[str://\"<dds><qos_library>\"]", DDS_RETCODE_ERROR, {}, {}},       // not a document
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        DDS_QosProvider_delete(provider_);
        provider_ = nullptr;
        DDS_StringSeq_finalize(&policy_.url_profile);
        DDS_StringSeq_initialize(&policy_.url_profile);
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.url_profile, 1, 1));
        *DDS_StringSeq_get_reference(&policy_.url_profile, 0) = DDS_String_dup(c.group.c_str());
        makeProvider();
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), c.expected);
        for (const std::string &library : c.loaded) {
            EXPECT_NE(DDS_QosProvider_lookup_libraryI(provider_, library.c_str()), nullptr) << library;
            if (library == "InPlace") {
                EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, "InPlace", "P", nullptr).history.depth, 7);
            }
        }
        for (const std::string &library : c.notLoaded) {
            EXPECT_EQ(DDS_QosProvider_lookup_libraryI(provider_, library.c_str()), nullptr) << library;
        }
    }
    std::remove(extra.c_str());
    std::remove(barred.c_str());
}

}  // namespace

namespace {

std::string saveLibraries(DDS_XMLObject *root)
{
    // The snippets first: the other libraries name them as bases.
    std::vector<DDS_XMLObject *> libraries;
    for (DDS_XMLObject *library = VOXXMLObject_getFirstChild(root); library != nullptr;
         library = VOXXMLObject_getNextSibling(library)) {
        if (std::string(library->name) == DDS_BUILTIN_QOS_SNIPPET_LIB) {
            libraries.insert(libraries.begin(), library);
        } else {
            libraries.push_back(library);
        }
    }
    std::string text = "<dds>\n";
    for (DDS_XMLObject *library : libraries) {
        VOXXMLSaveContext size = VOX_XML_SAVE_CONTEXT_INITIALIZER;
        VOXXMLSaveContext_initialize(&size, nullptr, 0);
        DDS_XMLObject_save_children(library, &size);
        std::string body(size.outputStringLength + 1, '\0');
        VOXXMLSaveContext out = VOX_XML_SAVE_CONTEXT_INITIALIZER;
        VOXXMLSaveContext_initialize(&out, body.data(), static_cast<uint32_t>(body.size()));
        DDS_XMLObject_save_children(library, &out);
        EXPECT_EQ(out.error, 0);
        body.resize(out.outputStringLength);
        VOXXMLSaveContext_finalize(&size);
        VOXXMLSaveContext_finalize(&out);
        text += std::string("<qos_library name=\"") + library->name + "\">\n" + body + "</qos_library>\n";
    }
    return text + "</dds>\n";
}

// A URL list is split at every ';' and each piece is one group: an empty piece (a list that
// ends with ';' or holds ";;") is an empty URL and fails the whole load.
TEST_F(QosProviderTest, UrlListRefusesAnEmptyGroup)
{
    const std::string extra = dir_ + "/extra.xml";
    std::ofstream(extra) << "<dds><qos_library name=\"FromFile\"><qos_profile name=\"F\"/></qos_library></dds>";
    const std::string other = dir_ + "/other.xml";
    std::ofstream(other) << "<dds><qos_library name=\"Other\"><qos_profile name=\"O\"/></qos_library></dds>";
    struct Case {
        std::string list;
        DDS_ReturnCode_t expected;
    };
    const Case cases[] = {
            {"", DDS_RETCODE_OK},
            {"file://" + extra, DDS_RETCODE_OK},
            {"file://" + extra + ";file://" + other, DDS_RETCODE_OK},
            {"file://" + extra + ";", DDS_RETCODE_ERROR},
            {";file://" + extra, DDS_RETCODE_ERROR},
            {"file://" + extra + ";;file://" + other, DDS_RETCODE_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        DDS_QosProvider_delete(provider_);
        provider_ = nullptr;
        makeProvider();
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_load_profiles_from_url_listI(provider_, c.list.c_str()), c.expected);
        if (c.expected != DDS_RETCODE_OK) {
            EXPECT_TRUE(log.contains("empty URL")) << log.joined();
            EXPECT_TRUE(log.contains("ERROR: loading profiles")) << log.joined();
        }
    }
    std::remove(extra.c_str());
    std::remove(other.c_str());
}

// A failing source is reported by every loader on its way up: the loader that met the fault,
// each loader that called it, and the load itself, one "loading profiles" line each.
TEST_F(QosProviderTest, EveryLoaderOnTheFailingPathReportsTheFailure)
{
    struct Case {
        const char *name;
        const char *environment;  // KOVA_QOS_PROFILES, or NULL for none
        const char *url;          // the policy's one URL group, or NULL
        const char *text;         // the policy's one string, or NULL
        std::size_t lines;
    };
    const Case cases[] = {
            // string loader, policy loader, load
            {"a policy string that does not parse", nullptr, nullptr, "<dds><qos_library name=", 3},
            // group, sequence loader, policy loader, load
            {"a policy URL group with an empty URL", nullptr, "file://", nullptr, 4},
            // group, list loader, environment loader, load
            {"an environment URL list with an empty URL", "file://", nullptr, nullptr, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_QosProvider_delete(provider_);
        provider_ = nullptr;
        DDS_ProfileQosPolicy_finalize(&policy_);
        DDS_ProfileQosPolicy_initialize(&policy_);
        policy_.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_environment_profile = c.environment == nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        for (const auto &[seq, value] : {std::pair{&policy_.url_profile, c.url}, std::pair{&policy_.string_profile, c.text}}) {
            if (value != nullptr) {
                ASSERT_TRUE(DDS_StringSeq_ensure_length(seq, 1, 1));
                *DDS_StringSeq_get_reference(seq, 0) = DDS_String_dup(value);
            }
        }
        if (c.environment != nullptr) {
            ASSERT_EQ(::setenv("KOVA_QOS_PROFILES", c.environment, 1), 0);
        }
        makeProvider();
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_ERROR);
        ::unsetenv("KOVA_QOS_PROFILES");
        EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider_));
        EXPECT_EQ(log.count("ERROR: loading profiles") - log.count("ERROR: loading profiles file"), c.lines)
                << log.joined();
    }
}

TEST_F(QosProviderTest, BuiltinProfilesLoadResolveAndReadBackEqual)
{
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosProvider_get_default_profile(provider_), nullptr);

    DDS_XMLQosPayload strict = get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_STRICT_RELIABLE,
                                   nullptr);
    EXPECT_EQ(strict.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(strict.reliability.max_blocking_time.sec, 5);
    EXPECT_EQ(strict.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    DDS_XMLQosPayload strictExp = get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB_EXP,
                                      DDS_PROFILE_GENERIC_STRICT_RELIABLE, nullptr);
    EXPECT_TRUE(DDS_XMLQosPayload_equals(&strict, &strictExp));
    for (DDS_XMLQosKind kind : {DDS_XML_DATAWRITER_QOS, DDS_XML_DATAREADER_QOS}) {
        DDS_XMLQosPayload bestEffort = get(kind, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_BEST_EFFORT, nullptr);
        EXPECT_EQ(bestEffort.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
        EXPECT_EQ(bestEffort.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
        EXPECT_EQ(bestEffort.history.depth, 100);
    }
    DDS_XMLQosPayload periodic = get(DDS_XML_DATAREADER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_PATTERN_STREAMING,
                                     nullptr);
    EXPECT_EQ(periodic.deadline.period.sec, 10);
    DDS_XMLQosPayload status = get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB_EXP, DDS_PROFILE_PATTERN_STATUS,
                                   nullptr);
    EXPECT_EQ(status.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(status.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(status.history.depth, 1);
    DDS_XMLQosPayload event = get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_MONITORING2,
                                  "DCPSLoggingStatusMonitoring");
    EXPECT_EQ(event.reliability.max_blocking_time.nanosec, 250000000u);
    DDS_XMLQosPayload baseline = get(DDS_XML_DATAREADER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_BASELINE, nullptr);
    EXPECT_EQ(baseline.reliability.max_blocking_time.nanosec, 100000000u);
    EXPECT_EQ(get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_BASELINE, nullptr).reliability.kind,
              DDS_RELIABLE_RELIABILITY_QOS);

    // Saved (the builtin libraries under their own names, wrapped here since a library save skips
    // them) and read by a fresh parser: every profile resolves to the same QoS for every kind.
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root(provider_);
    const std::string saved = saveLibraries(root);
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(parser, nullptr);
    const char *pieces[] = {saved.c_str()};
    DDS_XMLObject *copy = DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(copy, nullptr) << saved.substr(0, 4000);
    int profiles = 0;
    for (DDS_XMLObject *library = VOXXMLObject_getFirstChild(root); library != nullptr;
         library = VOXXMLObject_getNextSibling(library)) {
        for (DDS_XMLObject *profile = VOXXMLObject_getFirstChild(library); profile != nullptr;
             profile = VOXXMLObject_getNextSibling(profile)) {
            ++profiles;
            const std::string name = std::string(library->name) + "::" + profile->name;
            DDS_XMLObject *other = DDS_XMLObject_lookup(copy, name.c_str());
            ASSERT_NE(other, nullptr) << name;
            for (int kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
                for (const char *topic : {static_cast<const char *>(nullptr), "DCPSEventStatusMonitoring"}) {
                    DDS_Boolean failedBefore = DDS_BOOLEAN_FALSE;
                    DDS_Boolean failedAfter = DDS_BOOLEAN_FALSE;
                    DDS_XMLQos *before = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
                            profile, static_cast<DDS_XMLQosKind>(kind), topic, &failedBefore);
                    DDS_XMLQos *after = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
                            other, static_cast<DDS_XMLQosKind>(kind), topic, &failedAfter);
                    ASSERT_EQ(before == nullptr, after == nullptr) << name << " kind " << kind;
                    if (before != nullptr) {
                        // A reader QoS element that is not reliable saves no maximum heartbeat
                        // response delay: a snippet that sets it for any reader (Optimization.
                        // ReliabilityProtocol.Common) does not carry it through a save, nor into
                        // the reliable profiles that list it.
                        if (kind == DDS_XML_DATAREADER_QOS) {
                            after->qos.datareader_protocol.rtps_reliable_reader.max_heartbeat_response_delay =
                                    before->qos.datareader_protocol.rtps_reliable_reader.max_heartbeat_response_delay;
                        }
                        EXPECT_TRUE(DDS_XMLQosPayload_equals(&before->qos, &after->qos)) << name << " kind " << kind;
                    }
                }
            }
        }
    }
    EXPECT_EQ(profiles, 1 + 41 + 49 + 28);
    DDS_XMLParser_free_dom(parser, copy);
    DDS_XMLParser_delete(parser);

    // Every exported name designates a profile.
    for (const char *name : {DDS_PROFILE_BASELINE_ROOT, DDS_PROFILE_BASELINE_5_1_0, DDS_PROFILE_GENERIC_COMMON,
                             DDS_PROFILE_GENERIC_510_TRANSPORT_COMPATIBILITY,
                             DDS_PROFILE_GENERIC_VELMORA_BRISK_COMPATIBILITY_2_4_3, DDS_PROFILE_PATTERN_LAST_VALUE_CACHE,
                             DDS_PROFILE_GENERIC_MINIMAL_MEMORY_FOOTPRINT}) {
        EXPECT_NE(DDS_QosProvider_lookup_objectI(provider_, DDS_BUILTIN_QOS_LIB, name), nullptr) << name;
    }
    for (const char *name : {DDS_SNIPPET_QOS_POLICY_HISTORY_KEEP_LAST_1, DDS_SNIPPET_5_1_0_TRANSPORT_ENABLE,
                             DDS_SNIPPET_TRANSPORT_UDP_AVOID_IP_FRAGMENTATION,
                             DDS_SNIPPET_OPTIMIZATION_DATACACHE_LARGE_DATA_DYNAMICMEMALLOC,
                             DDS_SNIPPET_COMPATIBILITY_VELMORA_BRISK_VERSION_2_4_3, DDS_SNIPPET_TRANSPORT_UDP_WAN}) {
        EXPECT_NE(DDS_QosProvider_lookup_objectI(provider_, DDS_BUILTIN_QOS_SNIPPET_LIB, name), nullptr) << name;
    }
}

TEST_F(QosProviderTest, BuiltinDocumentsCanBeSwitchedOff)
{
    ::setenv("KOVA_LOAD_BUILTIN_QOS_PROFILES", "0", 1);
    makeProvider();
    EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider_));
    ::unsetenv("KOVA_LOAD_BUILTIN_QOS_PROFILES");
}

}  // namespace

namespace {

std::vector<std::string> names(DDS_StringSeq *seq)
{
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(seq); ++i) {
        out.emplace_back(DDS_StringSeq_get(seq, i));
    }
    return out;
}

TEST_F(QosProviderTest, CatalogueListsLibrariesAndProfilesInDocumentOrder)
{
    writeUserFile(USER_PROFILES);
    makeProvider();
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_qos_profile_libraries(provider_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"BuiltinQosLib", "BuiltinQosSnippetLib", "BuiltinQosLibExp",
                                                      "Base", "App"}));
    ASSERT_EQ(DDS_QosProvider_get_qos_profiles(provider_, &list, "Base"), DDS_RETCODE_OK);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Root", "Mid"}));
    ASSERT_EQ(DDS_QosProvider_get_qos_profiles(provider_, &list, nullptr), DDS_RETCODE_OK);  // the default's library
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Top", "Quiet"}));
    ASSERT_EQ(DDS_QosProvider_get_type_libraries(provider_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&list), 0);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_QosProvider_get_qos_profiles(provider_, &list, "Nope"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile library 'Nope' not found"));
        EXPECT_EQ(DDS_QosProvider_get_qos_profiles(provider_, nullptr, "Base"), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_StringSeq_finalize(&list);
}

}  // namespace

namespace {

// The participant QoS of a profile through the provider: the resolved profile (inheritance, the
// document's default profile for NULL names), the defaults for an element of another kind, and
// an error that leaves the record as it was for names that designate nothing.
TEST_F(QosProviderTest, ParticipantQosFromProfile)
{
    writeUserFile(R"(<dds><qos_library name="Lib">
  <qos_profile name="Base"><participant_qos><database><initial_records>300</initial_records></database>
  </participant_qos></qos_profile>
  <qos_profile name="Leaf" base_name="Base" is_default_qos="true"><participant_qos>
    <participant_name><name>leaf</name></participant_name></participant_qos></qos_profile>
  <topic_qos name="Topic"/>
</qos_library></dds>)");
    makeProvider();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantQos builtin;
    DDS_DomainParticipantQos_initialize(&builtin);
    ASSERT_EQ(DDS_DomainParticipantQos_get_defaultI(&builtin), DDS_RETCODE_OK);

    for (const char *profile : {"Leaf", static_cast<const char *>(nullptr)}) {
        ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &qos, "Lib", profile), DDS_RETCODE_OK);
        EXPECT_STREQ(qos.participant_name.name, "leaf");
        EXPECT_EQ(qos.database.initial_records, 300);
    }
    DDS_DomainParticipantQos fromDefault;
    DDS_DomainParticipantQos_initialize(&fromDefault);
    ASSERT_EQ(DDS_QosProvider_get_default_participant_qosI(provider_, &fromDefault), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&fromDefault, &qos));

    for (const auto &names : {std::pair<const char *, const char *>{"Lib", "Nope"}, {"Nope", "Leaf"}}) {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &qos, names.first, names.second),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(capture.contains("not found")) << capture.joined();
        EXPECT_STREQ(qos.participant_name.name, "leaf");
    }
    EXPECT_EQ(DDS_QosProvider_get_participant_qos_from_profile(nullptr, &qos, "Lib", "Leaf"),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &qos, "Lib", "Topic"), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&qos, &builtin));

    DDS_DomainParticipantQos_finalize(&fromDefault);
    DDS_DomainParticipantQos_finalize(&builtin);
    DDS_DomainParticipantQos_finalize(&qos);
}

}  // namespace

namespace {

// With no document but the builtin ones, loading leaves them unparsed: the default look-ups
// answer without them (they mark no default, which the first block checks on a parsed copy),
// and the first read of the tree parses them.
TEST_F(QosProviderTest, BuiltinDocumentsAloneAreParsedOnFirstRead)
{
    makeProvider();
    DDS_XMLObject *parsed = nullptr;
    ASSERT_EQ(DDS_QosProvider_load_builtin_profilesI(provider_, &parsed), DDS_RETCODE_OK);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(DDS_XMLDds_get_default_qos_profile(reinterpret_cast<DDS_XMLDds *>(parsed)), nullptr);
    EXPECT_EQ(DDS_XMLDds_get_default_participant_factory_profile(reinterpret_cast<DDS_XMLDds *>(parsed)), nullptr);
    DDS_XMLParser_free_dom(DDS_QosProvider_get_xml_parser(provider_), parsed);

    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_QosProvider_are_profiles_loaded(provider_));
    EXPECT_TRUE(DDS_QosProvider_holds_unparsed_builtin_onlyI(provider_));
    EXPECT_EQ(DDS_QosProvider_get_default_profile(provider_), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_qos_profileI(provider_), nullptr);
    DDS_XMLQosSetFlags flags;
    EXPECT_EQ(DDS_QosProvider_get_default_participant_factory_qos(provider_, &flags), nullptr);
    EXPECT_TRUE(DDS_QosProvider_holds_unparsed_builtin_onlyI(provider_));

    DDS_XMLQosPayload bestEffort = get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_BEST_EFFORT,
                                       nullptr);
    EXPECT_EQ(bestEffort.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_FALSE(DDS_QosProvider_holds_unparsed_builtin_onlyI(provider_));
    EXPECT_TRUE(DDS_QosProvider_are_profiles_loaded(provider_));
}

// Documents that join a tree whose builtin documents wait (from the working directory at load
// time, from strings afterwards) inherit from builtin profiles, which come first in the tree; a
// default set to a builtin profile survives a reload that leaves the builtin documents unparsed.
TEST_F(QosProviderTest, DocumentsJoiningUnparsedBuiltinDocumentsInheritFromThem)
{
    writeUserFile(R"(<dds><qos_library name="User">
      <qos_profile name="Fast" base_name="BuiltinQosLib::Generic.BestEffort">
        <datawriter_qos><history><depth>7</depth></history></datawriter_qos>
      </qos_profile></qos_library></dds>)");
    makeProvider();
    DDS_XMLQosPayload fromFile = get(DDS_XML_DATAWRITER_QOS, "User", "Fast", nullptr);
    EXPECT_EQ(fromFile.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(fromFile.history.depth, 7);
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_qos_profile_libraries(provider_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(names(&list),
              (std::vector<std::string>{"BuiltinQosLib", "BuiltinQosSnippetLib", "BuiltinQosLibExp", "User"}));

    std::remove((dir_ + "/USER_QOS_PROFILES.xml").c_str());
    ASSERT_EQ(DDS_QosProvider_set_default_profile(provider_, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_BEST_EFFORT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), DDS_PROFILE_GENERIC_BEST_EFFORT);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile_library(provider_), DDS_BUILTIN_QOS_LIB);

    // The reload parsed the builtin documents to keep that default; a fresh provider leaves them
    // waiting until a string document joins.
    DDS_QosProvider_delete(provider_);
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_QosProvider_holds_unparsed_builtin_onlyI(provider_));
    DDS_StringSeq strings = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_from_delimited_string(&strings,
                                                    "<dds><qos_library name=\"Str\"><qos_profile name=\"P\" "
                                                    "base_name=\"BuiltinQosLib::Generic.StrictReliable\"/>"
                                                    "</qos_library></dds>",
                                                    '\n') == DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosProvider_load_profiles_from_string_sequenceI(provider_, &strings), DDS_RETCODE_OK);
    DDS_XMLQosPayload fromString = get(DDS_XML_DATAWRITER_QOS, "Str", "P", nullptr);
    EXPECT_EQ(fromString.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(fromString.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    ASSERT_EQ(DDS_QosProvider_get_qos_profile_libraries(provider_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(names(&list),
              (std::vector<std::string>{"BuiltinQosLib", "BuiltinQosSnippetLib", "BuiltinQosLibExp", "Str"}));
    DDS_StringSeq_finalize(&strings);
    DDS_StringSeq_finalize(&list);
}

// Threads that read a tree whose builtin documents wait parse them once between them.
TEST_F(QosProviderTest, ThreadsReadingUnparsedBuiltinDocumentsShareOneParse)
{
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    DDS_XMLObject *found[4] = {};
    std::vector<std::thread> readers;
    for (DDS_XMLObject *&slot : found) {
        readers.emplace_back([this, &slot] {
            slot = DDS_QosProvider_lookup_objectI(provider_, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_PATTERN_EVENT);
        });
    }
    for (std::thread &reader : readers) {
        reader.join();
    }
    ASSERT_NE(found[0], nullptr);
    for (DDS_XMLObject *object : found) {
        EXPECT_EQ(object, found[0]);
    }
}

}  // namespace

namespace {

// A document that names nothing of the builtin documents leaves them waiting: the defaults and
// the document's own profiles are answered without them. The first look-up of a builtin profile
// (or a listing) gives the tree the usual order, builtin libraries first, with the same QoS; what
// was looked up before stays readable. A document that may name them (even only in a comment, or
// through a reference) has them parsed at once.
TEST_F(QosProviderTest, DocumentsNamingNothingBuiltinLeaveTheBuiltinDocumentsWaiting)
{
    const struct {
        const char *text;
        bool waits;
    } cases[] = {
            {USER_PROFILES, true},
            {R"(<dds><!-- not the builtin ones --><qos_library name="L"><qos_profile name="P"/></qos_library></dds>)",
             false},
            {R"(<dds><qos_library name="L"><qos_profile name="P" base_name="BUILTINQOSLIB::Generic.BestEffort"/>)"
             R"(</qos_library></dds>)",
             false},
            {R"(<dds><qos_library name="L"><qos_profile name="P&#x42;"/></qos_library></dds>)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeUserFile(c.text);
        DDS_QosProvider_delete(provider_);
        makeProvider();
        testsupport::LogCapture quiet;
        (void) DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(provider_->builtin_unparsed == DDS_BOOLEAN_TRUE, c.waits);
    }

    writeUserFile(USER_PROFILES);
    DDS_QosProvider_delete(provider_);
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_TRUE(provider_->builtin_unparsed);
    EXPECT_FALSE(DDS_QosProvider_holds_unparsed_builtin_onlyI(provider_));
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "Top");
    const DDS_XMLQosPayload before = get(DDS_XML_DATAWRITER_QOS, nullptr, nullptr, "Sensor1");
    EXPECT_EQ(before.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(before.deadline.period.sec, 2);
    DDS_XMLObject *root = DDS_QosProvider_lookup_objectI(provider_, "Base", "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DDS_QosProvider_lookup_objectI(provider_, "App", "Nope"), nullptr);
    DDS_XMLQosSetFlags flags;
    EXPECT_EQ(DDS_QosProvider_get_default_participant_factory_qos(provider_, &flags), nullptr);
    EXPECT_TRUE(provider_->builtin_unparsed) << "answered without the builtin documents";

    const DDS_XMLQosPayload bestEffort =
            get(DDS_XML_DATAWRITER_QOS, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_BEST_EFFORT, nullptr);
    EXPECT_EQ(bestEffort.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_FALSE(provider_->builtin_unparsed);
    const DDS_XMLQosPayload after = get(DDS_XML_DATAWRITER_QOS, "App", "Top", "Sensor1");
    EXPECT_TRUE(DDS_XMLQosPayload_equals(&before, &after));
    EXPECT_STREQ(root->name, "Root");  // the tree looked up before is still there
    EXPECT_NE(DDS_QosProvider_lookup_objectI(provider_, "Base", "Root"), nullptr);
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_qos_profile_libraries(provider_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"BuiltinQosLib", "BuiltinQosSnippetLib", "BuiltinQosLibExp",
                                                      "Base", "App"}));
    DDS_StringSeq_finalize(&list);

    // A reload and an unload release the replaced tree as well (the heap check counts them).
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_TRUE(provider_->builtin_unparsed);
    ASSERT_EQ(DDS_QosProvider_get_qos_profile_libraries(provider_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&list), 5);
    DDS_StringSeq_finalize(&list);
}

}  // namespace

namespace {

// The default participant QoS is handed out as the loaded documents' own record: built from the
// default profile's resolved participant QoS, the same record on every call until a reload, and
// NULL when there is none to give (also when the default mark is to be ignored).
// The default participant-factory profile's QoS is a factory QoS record of the loaded documents,
// the same record on every call, with one 32-bit flag per policy the profile sets.
TEST_F(QosProviderTest, DefaultFactoryQosIsTheLoadedDocumentsRecordWithItsSetFlags)
{
    writeUserFile(R"(<dds><qos_library name="Lib">
  <qos_profile name="Base"><participant_factory_qos>
    <logging><verbosity>WARNING</verbosity></logging></participant_factory_qos></qos_profile>
  <qos_profile name="F" base_name="Base" is_default_participant_factory_profile="true">
    <participant_factory_qos><entity_factory><autoenable_created_entities>false</autoenable_created_entities>
    </entity_factory></participant_factory_qos></qos_profile>
</qos_library></dds>)");
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    DDS_XMLQosSetFlags flags;
    std::memset(&flags, 0x5A, sizeof(flags));
    const DDS_DomainParticipantFactoryQos *qos = DDS_QosProvider_get_default_participant_factory_qos(provider_, &flags);
    ASSERT_NE(qos, nullptr);
    EXPECT_FALSE(qos->entity_factory.autoenable_created_entities);
    EXPECT_EQ(qos->logging.verbosity, KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    EXPECT_EQ(flags.entity_factory, 1);
    EXPECT_EQ(flags.logging, 1);
    EXPECT_EQ(flags.monitoring, 0);
    EXPECT_EQ(DDS_QosProvider_get_default_participant_factory_qos(provider_, nullptr), qos);
}

// Both default marks may also sit on a QoS element standing directly in a library: a marked
// participant_factory_qos gives the default factory QoS, a marked participant_qos the default
// participant QoS (and, being no factory element, no factory QoS).
TEST_F(QosProviderTest, DefaultMarksOnStandaloneQosElements)
{
    writeUserFile(R"(<dds><qos_library name="Lib">
  <participant_factory_qos name="PF" is_default_participant_factory_profile="true"><entity_factory>
    <autoenable_created_entities>false</autoenable_created_entities></entity_factory></participant_factory_qos>
  <participant_qos name="PQ" is_default_qos="true"><participant_name><name>Zed</name></participant_name>
  </participant_qos>
</qos_library></dds>)");
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider_), "PQ");
    const DDS_DomainParticipantQos *participant = DDS_QosProvider_get_default_participant_qos(provider_);
    ASSERT_NE(participant, nullptr);
    EXPECT_STREQ(participant->participant_name.name, "Zed");
    DDS_XMLQosSetFlags flags;
    const DDS_DomainParticipantFactoryQos *factory = DDS_QosProvider_get_default_participant_factory_qos(provider_, &flags);
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(factory->entity_factory.autoenable_created_entities);
    EXPECT_EQ(flags.entity_factory, 1);

    // Without the factory mark, the default QoS element stands in for it: a participant_qos has none.
    DDS_QosProvider_delete(provider_);
    writeUserFile(R"(<dds><qos_library name="Lib"><participant_qos name="PQ" is_default_qos="yes"/>
</qos_library></dds>)");
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_NE(DDS_QosProvider_get_default_participant_qos(provider_), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_participant_factory_qos(provider_, &flags), nullptr);
}

TEST_F(QosProviderTest, DefaultParticipantQosIsTheLoadedDocumentsRecord)
{
    struct Case {
        const char *document;
        const char *name;  // NULL: no record expected
        DDS_Long initial_records;
    };
    const Case cases[] = {
            {R"(<dds><qos_library name="Lib">
  <qos_profile name="Base"><participant_qos><database><initial_records>300</initial_records></database>
  </participant_qos></qos_profile>
  <qos_profile name="Leaf" base_name="Base" is_default_qos="true"><participant_qos>
    <participant_name><name>leaf</name></participant_name></participant_qos></qos_profile>
</qos_library></dds>)",
             "leaf", 300},
            // A default profile without participant QoS, no default marked, the mark ignored.
            {R"(<dds><qos_library name="Lib"><qos_profile name="P" is_default_qos="true"><datawriter_qos/>
  </qos_profile></qos_library></dds>)",
             nullptr, 0},
            {R"(<dds><qos_library name="Lib"><qos_profile name="P"><participant_qos/></qos_profile>
  </qos_library></dds>)",
             nullptr, 0},
            {nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document != nullptr ? c.document : "the first, ignoring is_default_qos");
        writeUserFile(c.document != nullptr ? c.document : cases[0].document);
        policy_.ignore_is_default_qos_attribute = c.document == nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_QosProvider_delete(provider_);
        makeProvider();
        // Nothing loaded yet: nothing to give.
        EXPECT_EQ(DDS_QosProvider_get_default_participant_qos(provider_), nullptr);
        ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        const DDS_DomainParticipantQos *qos = DDS_QosProvider_get_default_participant_qos(provider_);
        DDS_DomainParticipantQos copy;
        DDS_DomainParticipantQos_initialize(&copy);
        if (c.name == nullptr) {
            EXPECT_EQ(qos, nullptr);
            EXPECT_EQ(DDS_QosProvider_get_default_participant_qosI(provider_, &copy), DDS_RETCODE_NO_DATA);
        } else {
            ASSERT_NE(qos, nullptr);
            EXPECT_STREQ(qos->participant_name.name, c.name);
            if (c.initial_records >= 0) {
                EXPECT_EQ(qos->database.initial_records, c.initial_records);
            }
            EXPECT_EQ(DDS_QosProvider_get_default_participant_qos(provider_), qos);
            ASSERT_EQ(DDS_QosProvider_get_default_participant_qosI(provider_, &copy), DDS_RETCODE_OK);
            EXPECT_TRUE(DDS_DomainParticipantQos_equals(&copy, qos));
        }
        DDS_DomainParticipantQos_finalize(&copy);
    }

    // A reload builds the record again from the new documents (the old one went with them).
    policy_.ignore_is_default_qos_attribute = DDS_BOOLEAN_FALSE;
    DDS_QosProvider_delete(provider_);
    makeProvider();
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_NE(DDS_QosProvider_get_default_participant_qos(provider_), nullptr);
    std::string changed = cases[0].document;
    changed.replace(changed.find("<name>leaf</name>"), 17, "<name>fall</name>");
    writeUserFile(changed);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    const DDS_DomainParticipantQos *reloaded = DDS_QosProvider_get_default_participant_qos(provider_);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_STREQ(reloaded->participant_name.name, "fall");

    testsupport::LogCapture log;
    EXPECT_EQ(DDS_QosProvider_get_default_participant_qos(nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self")) << log.joined();
}

}  // namespace

namespace {

// Whether a document's default mark counts follows the provider's policy at each (re)load, in
// either direction: a provider that first read its documents ignoring the marks takes them once the
// policy stops ignoring them, and the reverse.
TEST_F(QosProviderTest, TheDefaultMarkFollowsThePolicyAcrossReloads)
{
    writeUserFile(R"(<dds><qos_library name="Lib"><qos_profile name="P" is_default_qos="true"><participant_qos>
  <participant_name><name>marked</name></participant_name></participant_qos></qos_profile></qos_library></dds>)");
    const struct {
        bool ignoredFirst;
        bool ignoredThen;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.ignoredFirst) + " then " + std::to_string(c.ignoredThen));
        policy_.ignore_is_default_qos_attribute = c.ignoredFirst ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_QosProvider_delete(provider_);
        makeProvider();
        ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_QosProvider_get_default_participant_qos(provider_) != nullptr, !c.ignoredFirst);

        policy_.ignore_is_default_qos_attribute = c.ignoredThen ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        ASSERT_NE(DDS_QosProvider_set_profile_qos(provider_, &policy_), nullptr);
        ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        const DDS_DomainParticipantQos *qos = DDS_QosProvider_get_default_participant_qos(provider_);
        EXPECT_EQ(qos != nullptr, !c.ignoredThen);
        if (qos != nullptr) {
            EXPECT_STREQ(qos->participant_name.name, "marked");
        }
    }
}

}  // namespace
