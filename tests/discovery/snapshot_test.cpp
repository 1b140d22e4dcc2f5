// The participant's discovery snapshot: its text, its size and where it goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "domain/dds_c_discovery_snapshot.h"
#include "redevadi.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

// Both the participants made by create() and the domain_id that TextAndSize expects in the header
// come from this one call, so the two agree.
DDS_Long processDomain()
{
    return testsupport::processDomain();
}

// Reads the whole file through the stream buffer. A file that can't be opened gives an empty
// string, just as an empty file does, so callers must check the content.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own temporary directory, and participants made through create() are recorded
// here so that TearDown deletes them even when a test stops at a failed ASSERT.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // mkdtemp writes the chosen name over the six X characters, so the pattern must be a
        // writable array and is copied to dir_ only afterwards.
        char pattern[] = "/tmp/redevadi-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // Contained entities go first, because DDS refuses to delete a participant that still has
        // some.
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        // rmdir removes only an empty directory, so the file has to go before it. The results are
        // ignored because most tests here write no file.
        std::remove((dir_ + "/snap.txt").c_str());
        rmdir(dir_.c_str());
    }
    // Returns a participant that the fixture deletes, or null if creation failed, which callers
    // must check. A null name keeps the factory's default name, and no partitions means an empty
    // partition list.
    DDS_DomainParticipant *create(const char *name, std::vector<const char *> partitions = {})
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        if (name != nullptr) {
            // The QoS owns its strings: the default name is freed before it is replaced, and the
            // finalize call below releases the duplicate.
            DDS_String_free(qos.participant_name.name);
            qos.participant_name.name = DDS_String_dup(name);
        }
        DDS_StringSeq_ensure_length(&qos.partition.name, static_cast<DDS_Long>(partitions.size()),
                                    static_cast<DDS_Long>(partitions.size()));
        for (std::size_t i = 0; i < partitions.size(); ++i) {
            char **slot = DDS_StringSeq_get_reference(&qos.partition.name, static_cast<DDS_Long>(i));
            DDS_String_free(*slot);
            *slot = DDS_String_dup(partitions[i]);
        }
        DDS_DomainParticipant *p =
                DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }
    std::string snapshot(DDS_DomainParticipant *p)
    {
        /* Discovery goes on between the size and the text: a snapshot that grew in between
         * no longer fits, and is taken again at its new size. */
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Size mode adds to the value it is given, so the count must start from zero on each
            // attempt. Carried over from a failed attempt, it would add the old size to the new
            // one.
            DDS_UnsignedLongLong size = 0;
            EXPECT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(p, nullptr, &size), DDS_RETCODE_OK);
            std::string text(size, '\0');
            DDS_UnsignedLongLong capacity = size;
            const DDS_ReturnCode_t rc = DDS_DomainParticipant_get_discovery_snapshot_as_string(p, text.data(), &capacity);
            if (rc == DDS_RETCODE_OUT_OF_RESOURCES) {
                continue;
            }
            EXPECT_EQ(rc, DDS_RETCODE_OK);
            // The buffer has room for the NUL, and for more if the text shrank after it was
            // measured. Cutting at the first NUL makes back() the last real character.
            text.resize(std::strlen(text.c_str()));
            return text;
        }
        // After 20 attempts the failure is recorded without stopping the test, and the caller gets
        // an empty string.
        ADD_FAILURE() << "the snapshot kept growing";
        return {};
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
    std::string dir_;
};

}  // namespace

// The header names the participant (GUID, domain, name, partitions); the size mode predicts the
// text and its NUL exactly, adds to the value it is given, and a buffer one short is refused.
TEST_F(SnapshotTest, TextAndSize)
{
    DDS_DomainParticipant *p = create("snapper", {"x", "y", "z"});
    ASSERT_NE(p, nullptr);
    DDS_UnsignedLongLong size = 0;
    ASSERT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(p, nullptr, &size), DDS_RETCODE_OK);
    std::string text(size, '\0');
    DDS_UnsignedLongLong capacity = size;
    ASSERT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(p, text.data(), &capacity), DDS_RETCODE_OK);
    EXPECT_EQ(std::strlen(text.c_str()) + 1, size);
    const std::string line(76, '-');
    // rfind with position 0 can match only at the very start, so this is a prefix test that
    // doesn't scan the rest of the text.
    EXPECT_EQ(text.rfind("\n" + line + "\nParticipant guid=\"0x", 0), 0u) << text;
    // The trailing space ends the number: an expected domain 1 would otherwise also match
    // "domain_id=12".
    EXPECT_NE(text.find("domain_id=" + std::to_string(processDomain()) + " "), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"snapper\" "), std::string::npos) << text;
    EXPECT_NE(text.find("participant_partitions=\"x,y,z\" "), std::string::npos) << text;
    EXPECT_NE(text.find("\nMatched Participants:\n" + line + "\n"), std::string::npos) << text;

    DDS_UnsignedLongLong running = 100;
    ASSERT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(p, nullptr, &running), DDS_RETCODE_OK);
    EXPECT_EQ(running, size + 100);

    // This buffer holds all the characters but not the NUL. A text of 499 characters has size 500,
    // so a capacity of 499 must be refused.
    std::string small(size - 1, '\0');
    DDS_UnsignedLongLong shortCapacity = size - 1;
    EXPECT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(p, small.data(), &shortCapacity),
              DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(p, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

// A participant that discovered another lists it (its GUID and name) after the header.
TEST_F(SnapshotTest, ListsDiscoveredParticipants)
{
    DDS_DomainParticipant *p = create("first");
    DDS_DomainParticipant *q = create("second");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    std::string text;
    // The text is captured by reference, so the last snapshot taken is still there for the failure
    // message and for the checks after the wait.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                text = snapshot(p);
                return text.find("name=\"second\"") != std::string::npos;
            },
            20s, 10ms))
            << text;
    // The header carries a GUID of its own, so the text is cut at the matched section first.
    // Searched whole, it would pass on the GUID of the first participant alone.
    const std::string matched = text.substr(text.find("Matched Participants:"));
    EXPECT_NE(matched.find("guid=\"0x"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// Snapshots are appended to the file named; a file in a missing directory, or an empty name, is
// an error; without a name the snapshot goes to the logger.
TEST_F(SnapshotTest, TakenToFileOrLog)
{
    DDS_DomainParticipant *p = create("filed");
    ASSERT_NE(p, nullptr);
    const std::string path = dir_ + "/snap.txt";
    ASSERT_EQ(DDS_DomainParticipant_take_discovery_snapshot(p, path.c_str()), DDS_RETCODE_OK);
    // The directory is new, so after one call the file holds exactly one snapshot. That makes it
    // the yardstick for the second call.
    const std::string once = readFile(path);
    EXPECT_NE(once.find("name=\"filed\""), std::string::npos);
    ASSERT_EQ(DDS_DomainParticipant_take_discovery_snapshot(p, path.c_str()), DDS_RETCODE_OK);
    const std::string twice = readFile(path);
    EXPECT_EQ(twice.size(), 2 * once.size());
    EXPECT_EQ(twice.rfind(once, 0), 0u);

    // A path that can't be opened is a runtime error, while an empty name or a null participant is
    // a bad argument. A null name is neither: it selects the logger.
    EXPECT_EQ(DDS_DomainParticipant_take_discovery_snapshot(p, (dir_ + "/missing/snap.txt").c_str()),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DomainParticipant_take_discovery_snapshot(p, ""), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_take_discovery_snapshot(nullptr, path.c_str()), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_take_discovery_snapshot(p, nullptr), DDS_RETCODE_OK);
}
