// What discovery matched with a reader or a writer: the reader's matched publications and their
// liveliness, the readers' builtin-topic keys, and the writers' and readers' discovery snapshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

// Checks what a reader and a writer in two participants of one process learn about each other
// through discovery. The fixture makes both participants, and its writer() and reader() helpers
// create endpoints on a named topic with a chosen reliability. Matching happens in the background,
// so the tests create endpoints, poll until the expected matches show, and then query by instance
// handle. They compare GUIDs in two forms, as text in the snapshots and as four big-endian words
// in the builtin-topic keys.
DDS_Long processDomain()
{
    return testsupport::processDomain();
}

// The writer's and the reader's side are separate participants, so what one knows of the other's
// endpoints has come through discovery.
class MatchedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // Loops over the addresses of the members so that each is set as soon as it is created; if
        // the second creation fails, TearDown still finds and deletes the first.
        for (DDS_DomainParticipant **p : {&writerSide_, &readerSide_}) {
            *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(),
                                                                 &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(*p, nullptr);
        }
        publisher_ = DDS_DomainParticipant_create_publisher(writerSide_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber_ = DDS_DomainParticipant_create_subscriber(readerSide_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        ASSERT_NE(subscriber_, nullptr);
    }
    void TearDown() override
    {
        // Either pointer may be null after a SetUp that stopped early. Contained entities are
        // deleted first, because a participant that still has some is not deleted.
        for (DDS_DomainParticipant *p : {writerSide_, readerSide_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
    }
    // Creates a writer on the topic, making the topic at the first call for that name and reusing
    // it afterwards, so two writers can share one. For an existing topic typeName is not looked
    // at. Returns nullptr when the topic or the writer can't be created; callers assert on that.
    DDS_DataWriter *writer(const char *topicName, const char *typeName, DDS_ReliabilityQosPolicyKind reliability)
    {
        DDS_TopicDescription *existing = DDS_DomainParticipant_lookup_topicdescription(writerSide_, topicName);
        DDS_Topic *topic = existing != nullptr
                                   ? DDS_Topic_narrow(existing)
                                   : DDS_DomainParticipant_create_topic(writerSide_, topicName, typeName,
                                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriterQos qos;
        // The QoS structure has to be initialized before the defaults are copied into it, and it
        // is finalized below whether or not a writer was made.
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher_, &qos);
        // Set explicitly, since the default reliability need not be the one under test and decides
        // which endpoints match.
        qos.reliability.kind = reliability;
        DDS_DataWriter *w = topic != nullptr ? DDS_Publisher_create_datawriter(publisher_, topic, &qos, nullptr, 0)
                                             : nullptr;
        DDS_DataWriterQos_finalize(&qos);
        return w;
    }
    // The counterpart of writer() on the reader's participant, with the same reuse of the topic
    // and nullptr on failure. The topic is looked up on this side, as each participant has its
    // own.
    DDS_DataReader *reader(const char *topicName, const char *typeName, DDS_ReliabilityQosPolicyKind reliability)
    {
        DDS_TopicDescription *existing = DDS_DomainParticipant_lookup_topicdescription(readerSide_, topicName);
        DDS_Topic *topic = existing != nullptr
                                   ? DDS_Topic_narrow(existing)
                                   : DDS_DomainParticipant_create_topic(readerSide_, topicName, typeName,
                                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos);
        qos.reliability.kind = reliability;
        DDS_DataReader *r = topic != nullptr ? DDS_Subscriber_create_datareader(
                                                       subscriber_, DDS_Topic_as_topicdescription(topic), &qos,
                                                       nullptr, 0)
                                             : nullptr;
        DDS_DataReaderQos_finalize(&qos);
        return r;
    }
    /* The snapshot as a string: sized first, then filled; discovery may add to it in between
     * (OUT_OF_RESOURCES), and then it is sized again (a bounded number of times). */
    template <typename Entity>
    static std::string snapshot(Entity *e, DDS_ReturnCode_t (*get)(Entity *, char *, DDS_UnsignedLongLong *))
    {
        // At most 20 rounds, so a snapshot that grows each time fails the test instead of hanging
        // it.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Starts from 0 in each round, because the sizing call adds to the value it is given.
            DDS_UnsignedLongLong size = 0;
            EXPECT_EQ(get(e, nullptr, &size), DDS_RETCODE_OK);
            std::string text(size, '\0');
            // Here size goes in as the capacity of the buffer; the sizing call before it passed no
            // buffer.
            const DDS_ReturnCode_t rc = get(e, text.data(), &size);
            if (rc == DDS_RETCODE_OUT_OF_RESOURCES) {
                continue;
            }
            EXPECT_EQ(rc, DDS_RETCODE_OK);
            // Cuts the string at its first NUL, so that the terminator and unused room do not stay
            // in it as characters.
            text.resize(std::strlen(text.c_str()));
            return text;
        }
        // Reached when all 20 rounds ended in OUT_OF_RESOURCES; the empty string then makes the
        // caller's searches find nothing.
        ADD_FAILURE() << "the snapshot kept growing";
        return {};
    }
    static std::string readerSnapshot(DDS_DataReader *r)
    {
        return snapshot(r, DDS_DataReader_get_discovery_snapshot_as_string);
    }
    static std::string writerSnapshot(DDS_DataWriter *w)
    {
        return snapshot(w, DDS_DataWriter_get_discovery_snapshot_as_string);
    }
    // Writes the 16 handle bytes as four words in the form the snapshots use, three of prefix and
    // one of entity id, so a test can search for an endpoint in the text.
    static std::string guidOf(DDS_Entity *entity)
    {
        const DDS_InstanceHandle_t h = DDS_Entity_get_instance_handle(entity);
        // Four words of 10 characters, three separators and the terminator take 44 of the 64
        // bytes.
        char text[64];
        auto word = [&](int i) {
            // Most significant byte first: 01 02 03 04 becomes 0x01020304. The bytes are made
            // unsigned before the shift, since one of 0x80 or more shifted by 24 would not fit a
            // signed int.
            return static_cast<unsigned>(h.value[4 * i]) << 24 | static_cast<unsigned>(h.value[4 * i + 1]) << 16 |
                   static_cast<unsigned>(h.value[4 * i + 2]) << 8 | static_cast<unsigned>(h.value[4 * i + 3]);
        };
        std::snprintf(text, sizeof text, "0x%08X,0x%08X,0x%08X:0x%08X", word(0), word(1), word(2), word(3));
        return text;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *writerSide_ = nullptr;
    DDS_DomainParticipant *readerSide_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

}  // namespace

// The reader lists the writer matched with it (an owning sequence grows, a lent one too short
// gets OUT_OF_RESOURCES with what fits), knows it alive, and refuses handles of no match.
TEST_F(MatchedTest, MatchedPublicationsAndLiveliness)
{
    // The reader exists before any writer does, so its list of matches has to be empty at first.
    DDS_DataReader *r = reader("Matched", DDS_StringTYPENAME, DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(r, nullptr);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_matched_publications(r, &handles), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 0);

    DDS_DataWriter *w1 = writer("Matched", DDS_StringTYPENAME, DDS_RELIABLE_RELIABILITY_QOS);
    DDS_DataWriter *w2 = writer("Matched", DDS_StringTYPENAME, DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    // The same sequence is filled anew in each round until both writers are in it.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_DataReader_get_matched_publications(r, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) == 2;
            },
            20s, 10ms));
    const DDS_InstanceHandle_t h1 = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w1));
    bool found = false;
    // Looks at both entries, so the test does not rely on the order in which matches are listed.
    for (DDS_Long i = 0; i < 2; ++i) {
        found = found || DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&handles, i), &h1);
    }
    EXPECT_TRUE(found);

    DDS_InstanceHandle_t room[1];
    DDS_InstanceHandleSeq lent = DDS_SEQUENCE_INITIALIZER;
    // Lends the sequence an array with room for one handle and length 0. With two writers matched
    // it can't grow beyond this memory, so one handle is stored and the call reports the shortage.
    ASSERT_TRUE(DDS_InstanceHandleSeq_loan_contiguous(&lent, room, 0, 1));
    EXPECT_EQ(DDS_DataReader_get_matched_publications(r, &lent), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&lent), 1);
    // The array belongs to this test, so it is taken back from the sequence before either goes out
    // of scope.
    DDS_InstanceHandleSeq_unloan(&lent);

    DDS_Boolean alive = DDS_BOOLEAN_FALSE;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return DDS_DataReader_is_matched_publication_alive(r, &alive, &h1) == DDS_RETCODE_OK && alive; },
            20s, 10ms));
    DDS_InstanceHandle_t unknown = h1;
    // Flips one bit in the last byte: the prefix is still that of the writer's participant, but
    // the entity is none the reader matched.
    unknown.value[15] ^= 0x40;
    alive = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_DataReader_is_matched_publication_alive(r, &alive, &unknown), DDS_RETCODE_BAD_PARAMETER);
    // Now the handle is also marked invalid, a second reason for refusal with the same code.
    unknown.isValid = 0;
    EXPECT_EQ(DDS_DataReader_is_matched_publication_alive(r, &alive, &unknown), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_is_matched_publication_alive(r, nullptr, &h1), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_matched_publications(nullptr, &handles), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_matched_publications(r, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_InstanceHandleSeq_finalize(&handles);
}

// A reader's builtin-topic key is its GUID; it is keyed when its type is.
TEST_F(MatchedTest, BuiltinTopicKeyAndKeyedness)
{
    DDS_DataReader *plain = reader("Plain", DDS_StringTYPENAME, DDS_BEST_EFFORT_RELIABILITY_QOS);
    DDS_DataReader *keyed = reader("Keyed", DDS_KeyedStringTYPENAME, DDS_BEST_EFFORT_RELIABILITY_QOS);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(keyed, nullptr);
    DDS_BuiltinTopicKey_t key{};
    ASSERT_EQ(DDS_DataReader_get_builtin_topic_key(plain, &key), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(plain));
    // Key words hold the handle's bytes most significant first, so word 3 is made of bytes 12 to
    // 15, the entity id.
    EXPECT_EQ(key.value[3], static_cast<DDS_UnsignedLong>(handle.value[12]) << 24 |
                                    static_cast<DDS_UnsignedLong>(handle.value[13]) << 16 |
                                    static_cast<DDS_UnsignedLong>(handle.value[14]) << 8 | handle.value[15]);
    EXPECT_FALSE(DDS_DataReader_is_keyed(&key));
    ASSERT_EQ(DDS_DataReader_get_builtin_topic_key(keyed, &key), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataReader_is_keyed(&key));
    // Keeps the upper three bytes and replaces the kind in the lowest one: 0x80000007 would become
    // 0x80000002. A keyed kind is not enough for a yes; it has to be a reader's.
    key.value[3] = (key.value[3] & ~0xffu) | 0x02;  // a keyed writer's kind
    EXPECT_FALSE(DDS_DataReader_is_keyed(&key));
    EXPECT_FALSE(DDS_DataReader_is_keyed(nullptr));
    EXPECT_EQ(DDS_DataReader_get_builtin_topic_key(nullptr, &key), DDS_RETCODE_BAD_PARAMETER);
}

// The snapshots name the endpoint and list the remote endpoints on its topic under matched or not
// matched: a best-effort writer does not match a reliable reader.
TEST_F(MatchedTest, EndpointSnapshots)
{
    // Two readers on one topic that differ in reliability. The best-effort writer suits the second
    // and not the first, so a single writer's snapshot shows both outcomes.
    DDS_DataReader *reliable = reader("Snap", DDS_StringTYPENAME, DDS_RELIABLE_RELIABILITY_QOS);
    DDS_DataReader *bestEffort = reader("Snap", DDS_StringTYPENAME, DDS_BEST_EFFORT_RELIABILITY_QOS);
    DDS_DataWriter *w = writer("Snap", DDS_StringTYPENAME, DDS_BEST_EFFORT_RELIABILITY_QOS);
    ASSERT_NE(reliable, nullptr);
    ASSERT_NE(bestEffort, nullptr);
    ASSERT_NE(w, nullptr);
    const std::string writerGuid = guidOf(DDS_DataWriter_as_entity(w));
    const std::string reliableGuid = guidOf(DDS_DataReader_as_entity(reliable));
    const std::string bestEffortGuid = guidOf(DDS_DataReader_as_entity(bestEffort));

    // Discovery lists a remote endpoint as soon as it is known and matching follows, so each side
    // is awaited until the compatible endpoint shows under matched: the incompatible one never does.
    const std::string writerNotMatched = "Not Matched Readers (on the Same Topic):\n";
    const std::string readerNotMatched = "Not Matched Writers (on the Same Topic):\n";
    // An endpoint counts as matched when its GUID stands before the "not matched" heading: found
    // at 200 with the heading at 300 is a match, at 350 it is not. The check for npos comes first,
    // so an absent GUID is not taken for a position.
    auto matchedIn = [](const std::string &snap, const std::string &guid, const std::string &notMatchedHeading) {
        const std::size_t at = snap.find(guid);
        return at != std::string::npos && at < snap.find(notMatchedHeading);
    };
    // Declared outside the polling lambdas, so the last snapshot is there to be printed when a
    // wait times out.
    std::string text;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                text = writerSnapshot(w);
                // Also waits for the reliable reader to appear anywhere in the text; without that,
                // the position check below would hold for a GUID that was not found, as npos is
                // greater than any position.
                return text.find(reliableGuid) != std::string::npos && matchedIn(text, bestEffortGuid, writerNotMatched);
            },
            20s, 10ms))
            << text;
    const std::string line(76, '-');
    // rfind with position 0 looks at the very start alone, so the result is 0 when the snapshot
    // begins with this text and npos otherwise.
    EXPECT_EQ(text.rfind("\n" + line + "\nWriter guid=\"" + writerGuid +
                                 "\" topic=\"Snap\" type=\"DDS::String\" keyed_type=\"false\" \n",
                         0),
              0u)
            << text;
    const std::size_t notMatched = text.find(writerNotMatched);
    ASSERT_NE(notMatched, std::string::npos) << text;
    EXPECT_GT(text.find(reliableGuid), notMatched) << text;

    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                text = readerSnapshot(bestEffort);
                return matchedIn(text, writerGuid, readerNotMatched);
            },
            20s, 10ms))
            << text;
    EXPECT_NE(text.find("\nReader guid=\"" + bestEffortGuid + "\""), std::string::npos) << text;
    // Waits just for the writer to be listed; where it stands is checked afterwards, because for
    // this reader it belongs under the second heading.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                text = readerSnapshot(reliable);
                return text.find(writerGuid) != std::string::npos;
            },
            20s, 10ms))
            << text;
    EXPECT_GT(text.find(writerGuid), text.find(readerNotMatched)) << text;

    // One short: refused without a message; size mode adds to the value given.
    DDS_UnsignedLongLong size = 0;
    ASSERT_EQ(DDS_DataWriter_get_discovery_snapshot_as_string(w, nullptr, &size), DDS_RETCODE_OK);
    std::string small(size, '\0');
    // One byte less than the size just reported, the closest capacity that must still be refused.
    // Should the snapshot have grown in between, it is refused all the same.
    DDS_UnsignedLongLong shortCapacity = size - 1;
    EXPECT_EQ(DDS_DataWriter_get_discovery_snapshot_as_string(w, small.data(), &shortCapacity),
              DDS_RETCODE_OUT_OF_RESOURCES);

    // To a file, appended; an empty name refused; NULL goes to the logger.
    char pattern[] = "/tmp/redevadi-endpoint-snapshot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/snap.txt";
    // The reader's snapshot is written first and the writer's second to the same path; the order
    // of the two headings read back shows that the second call appended.
    EXPECT_EQ(DDS_DataReader_take_discovery_snapshot(bestEffort, path.c_str()), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_take_discovery_snapshot(w, path.c_str()), DDS_RETCODE_OK);
    std::ifstream in(path);
    std::stringstream both;
    both << in.rdbuf();
    EXPECT_LT(both.str().find("\nReader guid="), both.str().find("\nWriter guid=")) << both.str();
    EXPECT_EQ(DDS_DataReader_take_discovery_snapshot(bestEffort, ""), DDS_RETCODE_BAD_PARAMETER);
    // The directory was just created and has no subdirectory "no", so the file can't be opened.
    // That gives ERROR, while the empty name is a bad parameter.
    EXPECT_EQ(DDS_DataWriter_take_discovery_snapshot(w, (std::string(pattern) + "/no/such").c_str()),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DataWriter_take_discovery_snapshot(w, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_take_discovery_snapshot(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The file goes first, as rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(pattern);
}

// What the matched endpoints and their participants announced, read through the writer, the
// reader and the participant; handles that name nothing matched, or no participant, are refused.
TEST_F(MatchedTest, MatchedAndDiscoveredData)
{
    DDS_DataReader *r = reader("Data", DDS_KeyedStringTYPENAME, DDS_RELIABLE_RELIABILITY_QOS);
    DDS_DataWriter *w = writer("Data", DDS_KeyedStringTYPENAME, DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(r));
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                // Both directions are awaited, because the reader may know the writer before the
                // writer knows the reader, and the queries below ask both. The sequence is reused:
                // its first result has been checked before the second call overwrites it.
                return DDS_DataReader_get_matched_publications(r, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) == 1 &&
                       DDS_DataWriter_get_matched_subscriptions(w, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) == 1;
            },
            20s, 10ms));
    DDS_InstanceHandleSeq_finalize(&handles);
    // Word i is made of bytes 4i to 4i+3, most significant first, the same layout as in a builtin
    // topic key; word 3 covers bytes 12 to 15.
    auto word = [](const DDS_InstanceHandle_t &h, int i) {
        return static_cast<DDS_UnsignedLong>(h.value[4 * i]) << 24 |
               static_cast<DDS_UnsignedLong>(h.value[4 * i + 1]) << 16 |
               static_cast<DDS_UnsignedLong>(h.value[4 * i + 2]) << 8 | h.value[4 * i + 3];
    };

    DDS_PublicationBuiltinTopicData publication;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
    ASSERT_EQ(DDS_DataReader_get_matched_publication_data(r, &publication, &writerHandle), DDS_RETCODE_OK);
    EXPECT_STREQ(publication.topic_name, "Data");
    EXPECT_STREQ(publication.type_name, DDS_KeyedStringTYPENAME);
    EXPECT_EQ(publication.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(publication.key.value[i], word(writerHandle, i)) << i;
    }
    // The participant's key shares the writer's prefix, of which the first word is compared, and
    // ends in the participant entity id 0x000001C1 in place of the writer's own.
    EXPECT_EQ(publication.participant_key.value[0], word(writerHandle, 0));
    EXPECT_EQ(publication.participant_key.value[3], 0x1C1u);
    // The same through the participant; a writer the reader is not matched with is refused.
    DDS_PublicationBuiltinTopicData again;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&again));
    ASSERT_EQ(DDS_DomainParticipant_get_publication_data(readerSide_, &again, &writerHandle), DDS_RETCODE_OK);
    EXPECT_STREQ(again.topic_name, "Data");
    DDS_InstanceHandle_t unknown = writerHandle;
    // Changes the last byte of the prefix, so the handle keeps the form of a writer's but belongs
    // to a participant that does not exist here.
    unknown.value[11] ^= 0x5a;
    EXPECT_EQ(DDS_DataReader_get_matched_publication_data(r, &again, &unknown), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_publication_data(readerSide_, &again, &unknown), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_matched_publication_data(r, nullptr, &writerHandle), DDS_RETCODE_BAD_PARAMETER);
    DDS_PublicationBuiltinTopicData_finalize(&again);
    DDS_PublicationBuiltinTopicData_finalize(&publication);

    DDS_SubscriptionBuiltinTopicData subscription;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(w, &subscription, &readerHandle), DDS_RETCODE_OK);
    EXPECT_STREQ(subscription.topic_name, "Data");
    EXPECT_EQ(subscription.key.value[3], word(readerHandle, 3));
    // A real handle of the wrong kind: the writer is not one of its own matched subscriptions, so
    // its handle is refused like an unknown one.
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_data(w, &subscription, &writerHandle),
              DDS_RETCODE_BAD_PARAMETER);
    ASSERT_EQ(DDS_DomainParticipant_get_subscription_data(writerSide_, &subscription, &readerHandle), DDS_RETCODE_OK);
    // Starts as false, so the true expected below must have been stored by the call.
    DDS_Boolean active = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(w, &active, &readerHandle), DDS_RETCODE_OK);
    EXPECT_TRUE(active);
    EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(w, &active, &writerHandle), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(w, nullptr, &readerHandle), DDS_RETCODE_BAD_PARAMETER);
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);

    // The participants: through the matched endpoint, and by participant handle only.
    DDS_ParticipantBuiltinTopicData participant;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&participant));
    ASSERT_EQ(DDS_DataReader_get_matched_publication_participant_data(r, &participant, &writerHandle),
              DDS_RETCODE_OK);
    EXPECT_EQ(participant.key.value[0], word(writerHandle, 0));
    EXPECT_EQ(participant.key.value[3], 0x1C1u);
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_participant_data(w, &participant, &readerHandle),
              DDS_RETCODE_OK);
    // Word 2 is the last of the three prefix words, so it is the same for the reader and its
    // participant.
    EXPECT_EQ(participant.key.value[2], word(readerHandle, 2));
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_data(readerSide_, &participant, &writerHandle),
              DDS_RETCODE_BAD_PARAMETER);  // a writer's handle names no participant
    DDS_InstanceHandle_t nobody = writerHandle;
    // Turns the writer's handle into its participant's; the value nobody had before is replaced.
    DDS_Entity_instance_handle_to_participant_instance_handle(&writerHandle, &nobody);
    // With the first prefix byte changed, the handle still has a participant's form but names none
    // that was discovered. The answer is therefore PRECONDITION_NOT_MET, unlike the BAD_PARAMETER
    // for the writer's handle above.
    nobody.value[0] ^= 0x11;
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_data(readerSide_, &participant, &nobody),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_ParticipantBuiltinTopicData_finalize(&participant);

    // Topics: the participant's own are described; a remote one's handle is not.
    DDS_InstanceHandleSeq topics = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topics(readerSide_, &topics), DDS_RETCODE_OK);
    ASSERT_GE(DDS_InstanceHandleSeq_get_length(&topics), 1);
    DDS_TopicBuiltinTopicData topic;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&topic));
    // The first handle will do, since "Data" is the one topic this test creates on the reader's
    // side.
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topic_data(readerSide_, &topic,
                                                              DDS_InstanceHandleSeq_get_reference(&topics, 0)),
              DDS_RETCODE_OK);
    EXPECT_STREQ(topic.name, "Data");
    EXPECT_STREQ(topic.type_name, DDS_KeyedStringTYPENAME);
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_topic_data(readerSide_, &topic, &writerHandle),
              DDS_RETCODE_UNSUPPORTED);
    DDS_TopicBuiltinTopicData_finalize(&topic);
    DDS_InstanceHandleSeq_finalize(&topics);
}

namespace {

/* The value of the property of that name, or nullptr when there is none. */
const char *propertyValue(DDS_PropertyQosPolicy &policy, const char *name)
{
    // The returned pointer leads into the policy, so it is good only until the data that holds the
    // policy is finalized.
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&policy, name);
    return property != nullptr ? property->value : nullptr;
}

/* The four words of an instance handle, as a builtin topic key holds them. */
bool sameKey(const DDS_BuiltinTopicKey_t &key, const DDS_InstanceHandle_t &handle)
{
    // Builds each word from four bytes, most significant first, and stops at the first that
    // differs. Prefix and entity id are both compared, so two entities of one participant are told
    // apart.
    for (int i = 0; i < 4; ++i) {
        const DDS_UnsignedLong word = static_cast<DDS_UnsignedLong>(handle.value[4 * i]) << 24 |
                                      static_cast<DDS_UnsignedLong>(handle.value[4 * i + 1]) << 16 |
                                      static_cast<DDS_UnsignedLong>(handle.value[4 * i + 2]) << 8 |
                                      handle.value[4 * i + 3];
        if (static_cast<DDS_UnsignedLong>(key.value[i]) != word) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A remote participant learns of a writer its publisher's key and the properties it propagates
// (and not the others), through the matched publication data, the participant's query and the
// builtin publication reader; of a reader, likewise its subscriber's key and its propagated
// properties.
TEST_F(MatchedTest, GroupKeysAndPropagatedProperties)
{
    // The topics and endpoints are created here directly, because writer() and reader() offer no
    // way to add properties to the QoS.
    DDS_Topic *writerTopic =
            DDS_DomainParticipant_create_topic(writerSide_, "Announced", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                               nullptr, 0);
    DDS_Topic *readerTopic =
            DDS_DomainParticipant_create_topic(readerSide_, "Announced", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                               nullptr, 0);
    ASSERT_NE(writerTopic, nullptr);
    ASSERT_NE(readerTopic, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    DDS_Publisher_get_default_datawriter_qos(publisher_, &writerQos);
    // The last argument says whether the property is propagated: "app.writer.shared" is to reach
    // the remote side, and "app.writer.own" is added with false to show that it does not.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&writerQos.property, "app.writer.shared", "w1", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&writerQos.property, "app.writer.own", "w2", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, writerTopic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    DDS_Subscriber_get_default_datareader_qos(subscriber_, &readerQos);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&readerQos.property, "app.reader.shared", "r1", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(readerTopic),
                                                         &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(r));
    const DDS_InstanceHandle_t publisherHandle = DDS_Entity_get_instance_handle(DDS_Publisher_as_entity(publisher_));
    const DDS_InstanceHandle_t subscriberHandle =
            DDS_Entity_get_instance_handle(DDS_Subscriber_as_entity(subscriber_));
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    // The data queried below is available once each side lists the other as its one match.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_DataReader_get_matched_publications(r, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) == 1 &&
                       DDS_DataWriter_get_matched_subscriptions(w, &handles) == DDS_RETCODE_OK &&
                       DDS_InstanceHandleSeq_get_length(&handles) == 1;
            },
            20s, 10ms));
    DDS_InstanceHandleSeq_finalize(&handles);

    // Shared by the three ways of reading the announcement, so each has to deliver the same
    // publisher key and properties.
    const auto checkPublication = [&](DDS_PublicationBuiltinTopicData &data) {
        EXPECT_TRUE(sameKey(data.publisher_key, publisherHandle))
                << std::hex << data.publisher_key.value[3] << " " << publisherHandle.value[15];
        EXPECT_STREQ(propertyValue(data.property, "app.writer.shared"), "w1");
        // Expects the property to be missing altogether, not present with an empty value.
        EXPECT_EQ(propertyValue(data.property, "app.writer.own"), nullptr);
    };
    DDS_PublicationBuiltinTopicData publication;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
    ASSERT_EQ(DDS_DataReader_get_matched_publication_data(r, &publication, &writerHandle), DDS_RETCODE_OK);
    checkPublication(publication);
    // Fills the same structure a second time, now from the participant instead of the reader.
    ASSERT_EQ(DDS_DomainParticipant_get_publication_data(readerSide_, &publication, &writerHandle), DDS_RETCODE_OK);
    checkPublication(publication);
    DDS_PublicationBuiltinTopicData_finalize(&publication);

    // The builtin subscriber belongs to the participant, and its reader for publications is found
    // by the topic name the DDS standard gives it.
    auto *publications = DDS_PublicationBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(readerSide_), "DCPSPublication"));
    ASSERT_NE(publications, nullptr);
    // Kept outside the lambda because it both stops the scan and ends the polling; each round
    // starts a new read.
    bool seen = false;
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                // Reads instead of taking, so the samples stay in the builtin reader. When nothing
                // is there the call does not return OK, no loan was made, and the round ends
                // without a return_loan.
                if (DDS_PublicationBuiltinTopicDataDataReader_read(publications, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                   DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                    return false;
                }
                for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos) && !seen; ++i) {
                    DDS_PublicationBuiltinTopicData *sample = DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, i);
                    // Validity is checked before the key is looked at, as a sample without valid
                    // data has no contents to rely on. The key then picks this writer out of
                    // whatever other publications are listed.
                    if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && sameKey(sample->key, writerHandle)) {
                        seen = true;
                        checkPublication(*sample);
                    }
                }
                // Runs whether or not the writer was found, and after checkPublication, which
                // still reads the loaned sample.
                DDS_PublicationBuiltinTopicDataDataReader_return_loan(publications, &data, &infos);
                return seen;
            },
            20s));

    DDS_SubscriptionBuiltinTopicData subscription;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(w, &subscription, &readerHandle), DDS_RETCODE_OK);
    // The opposite direction: the writer's side learns the key of the subscriber that holds the
    // reader, along with the reader's propagated property.
    EXPECT_TRUE(sameKey(subscription.subscriber_key, subscriberHandle));
    EXPECT_STREQ(propertyValue(subscription.property, "app.reader.shared"), "r1");
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
}
