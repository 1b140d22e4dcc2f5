// Ignoring remote participants and endpoints, with peers that are participants of this library in
// other processes: this test program started again with the peer test selected.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

// Starts this same test binary again as separate publishing processes and checks what a
// participant here still receives and lists after it ignores one of them. A Peer object spawns a
// process that runs just the DiscoveryPeer test, with its name and domain handed over in the
// environment. That test writes numbered strings, and the fixture's drain() sorts what arrives by
// name into counts_ and writers_. The ignore tests first wait until both peers are heard, because
// the handles they ignore come from writers_, then clear the counts and let peer B's samples
// measure the time in which A must stay silent.
extern char **environ;

using namespace std::chrono_literals;

namespace {

// Shared by the fixture's reader and the peer's writer, which find each other by this topic name
// and the string type.
constexpr const char *kTopic = "IgnoreText";
constexpr const char *kPeerEnv = "REDEVADI_DISCOVERY_PEER";
constexpr const char *kDomainEnv = "REDEVADI_DISCOVERY_DOMAIN";

DDS_Long processDomain()
{
    return testsupport::processDomain();
}

/* A peer process, ended (by its id) when the test is done with it. */
class Peer {
public:
    // Starts the child at once. A failed start does not throw, so a test has to ask started()
    // before it waits for samples.
    Peer(const std::string &name, DDS_Long domain)
    {
        // Must name the DiscoveryPeer test below exactly; with another filter the child would not
        // run the publisher.
        const std::string filter = "--gtest_filter=DiscoveryPeer.Publish";
        const std::string peer = std::string(kPeerEnv) + "=" + name;
        const std::string dom = std::string(kDomainEnv) + "=" + std::to_string(domain);
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "GTEST_", 6) != 0) {  // no sharding or output file of the parent's
                env.emplace_back(*e);
            }
        }
        env.push_back(peer);
        env.push_back(dom);
        // The pointers are collected after env has its last entry: a later push_back could move
        // the strings and leave pointers to their old storage. The nullptr ends the array, as the
        // spawn call expects.
        std::vector<char *> envp;
        for (auto &e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // On Linux this link leads to the running executable, so the child is the same build
        // wherever the binary lies.
        std::string program = "/proc/self/exe";
        std::vector<char *> argv = {program.data(), const_cast<char *>(filter.c_str()), nullptr};
        // posix_spawn reports failure by its return value, and pid_ may then hold anything, so it
        // is set back to -1 for started() and the destructor.
        if (posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
    }
    ~Peer()
    {
        // The guard matters: kill with -1 would signal all processes this user may signal. After
        // SIGTERM, waitpid blocks until the child has ended and reaps it, so no zombie remains.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // A copy would hold the same process id, and both destructors would signal and wait for it.
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

/* The participant handle of the participant that holds an endpoint: the endpoint's GUID prefix
 * with the participant entity id. */
DDS_InstanceHandle_t participantOf(const DDS_InstanceHandle_t &endpoint)
{
    // The copy keeps isValid, length and the 12 prefix bytes; just the last four bytes are
    // replaced, giving the entity id 0x000001C1.
    DDS_InstanceHandle_t p = endpoint;
    p.value[12] = 0x00;
    p.value[13] = 0x00;
    p.value[14] = 0x01;
    p.value[15] = 0xC1;
    return p;
}

// Compares the 16 GUID bytes and leaves out isValid and length. An empty sequence gives false.
bool contains(DDS_InstanceHandleSeq &seq, const DDS_InstanceHandle_t &handle)
{
    for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&seq); ++i) {
        if (std::memcmp(DDS_InstanceHandleSeq_get_reference(&seq, i)->value,
                        handle.value, 16) == 0) {
            return true;
        }
    }
    return false;
}

// The first 12 of the 16 bytes are the GUID prefix, which all endpoints of one participant share,
// so a writer's handle compares equal to its participant's here.
bool samePrefix(const DDS_InstanceHandle_t &a, const DDS_InstanceHandle_t &b)
{
    return std::memcmp(a.value, b.value, 12) == 0;
}

// One participant with one string reader in this process; the writers live in the peer processes.
// No listener is set, so tests poll through drain().
class IgnoreTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp early and the test body is not run, but TearDown still is,
    // which is why the members start as nullptr.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(),
                                                                       &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(participant_, nullptr);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, kTopic, DDS_StringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataReader *untyped = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(untyped, nullptr);
        reader_ = DDS_StringDataReader_narrow(untyped);
        ASSERT_NE(reader_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            // The order counts: a participant that still holds entities is not deleted, so the
            // topic, subscriber and reader go first.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    /* Takes what arrived: per peer name the number of samples and the writer that sent them. */
    void drain()
    {
        DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Each take removes what it returns, so the loop ends once the reader is empty and the
        // call answers something other than OK.
        while (DDS_StringDataReader_take(reader_, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                // A sample without valid data reports a change of instance state and carries no
                // text to count.
                if (!info->valid_data) {
                    continue;
                }
                // Copied into a std::string, because the sequence's memory is on loan and goes
                // back below.
                const std::string text = *DDS_StringSeq_get_reference(&data, i);
                // The name is what stands before the first blank: "A 17" counts for "A". Without a
                // blank, find gives npos and the whole text is the name.
                const std::string name = text.substr(0, text.find(' '));
                counts_[name] += 1;
                writers_[name] = info->publication_handle;
            }
            // The loan is returned before the next take, which needs both sequences free of a loan
            // again.
            DDS_StringDataReader_return_loan(reader_, &data, &infos);
        }
        DDS_StringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_StringDataReader *reader_ = nullptr;
    // Reading a name that has no entry creates it with 0, so a check for silence works after
    // clear().
    std::map<std::string, int> counts_;
    // Tests clear counts_ but leave this map alone, since A's handle is still needed after A has
    // gone silent.
    std::map<std::string, DDS_InstanceHandle_t> writers_;
};

}  // namespace

// The peer's side: publishes "<name> <n>" every 20 ms until it is ended (or, bounded, after a
// minute or when the test process is gone). Skipped unless started as a peer.
TEST(DiscoveryPeer, Publish)
{
    const char *name = std::getenv(kPeerEnv);
    const char *domain = std::getenv(kDomainEnv);
    // In an ordinary run of the whole program the variables are unset and this test skips itself.
    if (name == nullptr || domain == nullptr) {
        GTEST_SKIP() << "runs only as a peer process";
    }
    // When the parent dies, the child gets another parent, so a changed getppid() tells the loop
    // below to stop.
    const pid_t parent = getppid();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory, std::atoi(domain), &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, kTopic, DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    const auto end = std::chrono::steady_clock::now() + 60s;
    for (int n = 0; std::chrono::steady_clock::now() < end && getppid() == parent; ++n) {
        const std::string text = std::string(name) + " " + std::to_string(n);
        DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text.c_str(), &DDS_HANDLE_NIL);
        // About 50 samples a second, the rate on which the sample counts in the ignore tests are
        // based.
        std::this_thread::sleep_for(20ms);
    }
    // Reached when the loop ends by itself; a peer ended by SIGTERM does not come this far.
    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(factory, participant);
}

// Two peers publish on one topic. Once one of them is ignored, nothing more arrives from it, it is
// no longer listed as discovered, its writer is no longer matched with the reader, and it does
// not come back when it announces itself again; the other peer goes on being received.
TEST_F(IgnoreTest, IgnoredPeerSendsNothingMoreWhileOtherContinues)
{
    Peer a("A", processDomain());
    Peer b("B", processDomain());
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    // Hearing both peers proves that discovery is complete in this direction and fills writers_
    // for both names.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                drain();
                return counts_["A"] > 0 && counts_["B"] > 0;
            },
            30s, 10ms));

    DDS_InstanceHandleSeq participants = DDS_SEQUENCE_INITIALIZER;
    DDS_InstanceHandleSeq publications = DDS_SEQUENCE_INITIALIZER;
    const DDS_InstanceHandle_t peerA = participantOf(writers_["A"]);
    const DDS_InstanceHandle_t peerB = participantOf(writers_["B"]);
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(participant_, &participants), DDS_RETCODE_OK);
    EXPECT_TRUE(contains(participants, peerA));
    EXPECT_TRUE(contains(participants, peerB));
    ASSERT_EQ(DDS_DomainParticipant_get_publications(participant_, &publications, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(contains(publications, writers_["A"]));
    EXPECT_TRUE(contains(publications, writers_["B"]));

    ASSERT_EQ(DDS_DomainParticipant_ignore_participant(participant_, &peerA), DDS_RETCODE_OK);
    // Ignoring twice is harmless.
    EXPECT_EQ(DDS_DomainParticipant_ignore_participant(participant_, &peerA), DDS_RETCODE_OK);

    // The match with A's writer ended: one writer left.
    DDS_SubscriptionMatchedStatus matched;
    // Polled, so the test does not depend on the match having ended by the time the ignore call
    // returned. The count goes from 2 to 1.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_DataReader_get_subscription_matched_status(DDS_StringDataReader_as_datareader(reader_),
                                                                      &matched) == DDS_RETCODE_OK &&
                       matched.current_count == 1;
            },
            30s, 10ms));

    // From here on nothing of A; B goes on long enough to span A's next announcements.
    drain();
    // The drain just before takes out samples of A that were queued before it was ignored;
    // clearing the counts then leaves zero for A as the start of the silent period.
    counts_.clear();
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                drain();
                // 250 samples 20 ms apart keep the test watching for at least about 5 seconds.
                return counts_["B"] >= 250;  // at 20 ms each: several of A's announcement periods
            },
            60s, 10ms));
    EXPECT_EQ(counts_["A"], 0);

    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(participant_, &participants), DDS_RETCODE_OK);
    EXPECT_FALSE(contains(participants, peerA));
    EXPECT_TRUE(contains(participants, peerB));
    ASSERT_EQ(DDS_DomainParticipant_get_publications(participant_, &publications, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // Compares prefixes, not whole handles, so an endpoint of A other than the writer seen earlier
    // would be noticed too.
    for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&publications); ++i) {
        EXPECT_FALSE(samePrefix(*DDS_InstanceHandleSeq_get_reference(&publications, i), peerA));
    }
    EXPECT_TRUE(contains(publications, writers_["B"]));
    // Nothing of A is known any more; B still is.
    DDS_ParticipantBuiltinTopicData data;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&data));
    // The two queries refuse A with different codes: a well-formed handle of a participant not
    // known gives PRECONDITION_NOT_MET, an unknown writer BAD_PARAMETER.
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_data(participant_, &data, &peerA),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_data(participant_, &data, &peerB), DDS_RETCODE_OK);
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    DDS_PublicationBuiltinTopicData publication;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
    EXPECT_EQ(DDS_DomainParticipant_get_publication_data(participant_, &publication, &writers_["A"]),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_PublicationBuiltinTopicData_finalize(&publication);
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(DDS_StringDataReader_as_datareader(reader_), &matched),
              DDS_RETCODE_OK);
    // Asked again after the long wait: still 1, so A's writer was not matched anew in the
    // meantime.
    EXPECT_EQ(matched.current_count, 1);
    DDS_InstanceHandleSeq_finalize(&participants);
    DDS_InstanceHandleSeq_finalize(&publications);
}

// Ignoring one publication unmatches that writer alone: the other writer of the same participant
// is still received.
TEST_F(IgnoreTest, IgnoredPublicationIsUnmatched)
{
    Peer a("A", processDomain());
    Peer b("B", processDomain());
    ASSERT_TRUE(a.started() && b.started());
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                drain();
                return counts_["A"] > 0 && counts_["B"] > 0;
            },
            30s, 10ms));
    // Takes the writer's own handle, not that of its participant, which the end of the test
    // expects to find still listed.
    ASSERT_EQ(DDS_DomainParticipant_ignore_publication(participant_, &writers_["A"]), DDS_RETCODE_OK);
    DDS_SubscriptionMatchedStatus matched;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_DataReader_get_subscription_matched_status(DDS_StringDataReader_as_datareader(reader_),
                                                                      &matched) == DDS_RETCODE_OK &&
                       matched.current_count == 1;
            },
            30s, 10ms));
    drain();
    counts_.clear();
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                drain();
                // About one second of B's samples.
                return counts_["B"] >= 50;
            },
            30s, 10ms));
    EXPECT_EQ(counts_["A"], 0);
    // The participant itself is still known.
    DDS_InstanceHandleSeq participants = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(participant_, &participants), DDS_RETCODE_OK);
    EXPECT_TRUE(contains(participants, participantOf(writers_["A"])));
    DDS_InstanceHandleSeq_finalize(&participants);
}

// Bad arguments are refused before anything is ignored or listed.
TEST_F(IgnoreTest, BadArgumentsAreRefused)
{
    // Well formed but unknown: the prefix is all zero and bytes 14 and 15 give the participant
    // entity id 0x000001C1. It gets past the argument checks, so the calls that accept it show
    // what follows them.
    DDS_InstanceHandle_t valid = DDS_HANDLE_NIL;
    valid.isValid = 1;
    valid.length = 16;
    valid.value[15] = 0xC1;
    valid.value[14] = 0x01;
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    using Ignore = DDS_ReturnCode_t (*)(DDS_DomainParticipant *, const DDS_InstanceHandle_t *);
    // These five calls share one signature, so the same three bad arguments (no participant, no
    // handle, a nil handle) are tried on each.
    for (Ignore ignore : {DDS_DomainParticipant_ignore_participant, DDS_DomainParticipant_ignore_publication,
                          DDS_DomainParticipant_ignore_subscription, DDS_DomainParticipant_ignore_topic,
                          DDS_DomainParticipant_banish_participant}) {
        EXPECT_EQ(ignore(nullptr, &valid), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(ignore(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(ignore(participant_, &nil), DDS_RETCODE_BAD_PARAMETER);
    }
    // A topic handle that names no topic is no topic to ignore.
    EXPECT_EQ(DDS_DomainParticipant_ignore_topic(participant_, &valid), DDS_RETCODE_ERROR);
    // Banishing needs a participant handle; banishing all the ignored ones needs security.
    DDS_InstanceHandle_t writer = valid;
    // Just the last byte changes, so the entity id is 0x00000102 and the handle no longer has a
    // participant's form.
    writer.value[15] = 0x02;
    EXPECT_EQ(DDS_DomainParticipant_banish_participant(participant_, &writer), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(participant_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participants(nullptr, &seq), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participants(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_topics(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_publications(participant_, nullptr, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_subscriptions(nullptr, &seq, DDS_BOOLEAN_FALSE), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(DDS_DomainParticipant_contains_entity(participant_, &nil));
    EXPECT_FALSE(DDS_DomainParticipant_contains_entity(nullptr, &valid));
    // A participant handle of the right form is accepted here even though no such participant was
    // discovered; the writer's form and the nil handle below are refused.
    EXPECT_EQ(DDS_DomainParticipant_resume_endpoint_discovery(participant_, &valid), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_resume_endpoint_discovery(participant_, &writer), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_resume_endpoint_discovery(participant_, &nil), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(participant_), DDS_RETCODE_OK);
    DDS_InstanceHandleSeq_finalize(&seq);
}
