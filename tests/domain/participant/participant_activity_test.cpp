// Log lines printed while a public operation runs say which entity and which operation they come
// from: the thread's activity context, pushed by the operation and popped on every exit.
#include <string>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Drives public DDS operations on one participant and checks the text of the log lines they print,
// matching fragments of the bracketed context, entity before the bar and operation after it. The
// fixture creates a participant named activity-test in domain 3 and keeps its QoS, from which
// tests build further participants in other domains. A typical test starts a log capture, makes a
// call that is bound to be refused, checks the return code, then searches the captured text,
// clearing the capture between calls so an earlier line cannot satisfy a later check. Tests that
// add entities to the fixture's participant must delete them before they end, because teardown
// expects its deletion to succeed.
class ParticipantActivity : public ::testing::Test {
protected:
    // A fatal assertion here ends the setup early and the test body is skipped, but GoogleTest
    // still runs TearDown. That is why the members record how far the setup got.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos_));
        // Set only once initialization has succeeded, so teardown does not finalize a structure
        // that was never initialized.
        qosInitialized_ = true;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_));
        // Both sequences are emptied and UDPv4 is left as the only builtin transport, so the
        // participant is configured with no peers to contact and no multicast address to listen
        // on.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        // The name must be a heap string made by the DDS string functions, since finalizing the
        // QoS releases it. It is also the text that later appears as "Name=activity-test" in the
        // context.
        qos_.participant_name.name = DDS_String_dup("activity-test");
        // The domain number is part of what the tests match: 3 here gives "Domain=3". Tests that
        // create another participant use a different number, so its lines can be told apart.
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos_, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant_, nullptr);
    }
    // The participant may be null and the QoS uninitialized if SetUp stopped early, hence the two
    // guards. A participant that still contains entities cannot be deleted, so a test that leaves
    // some behind fails here and not in its own body.
    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        }
        if (qosInitialized_) {
            DDS_DomainParticipantQos_finalize(&qos_);
        }
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Has no initializer of its own and is unusable until SetUp has initialized it. It stays alive
    // for the whole test because several tests create more participants from it.
    DDS_DomainParticipantQos qos_;
    DDS_DomainParticipant *participant_ = nullptr;
    bool qosInitialized_ = false;
};

// Covers three states of the context: present while an operation runs, gone after it returns, and
// extended with the kind of entity being created.
TEST_F(ParticipantActivity, LinesOfAnOperationNameTheParticipantAndTheOperation)
{
    LogCapture log;
    /* The participant index cannot change once enabled: the refusal is logged inside set_qos. */
    DDS_DomainParticipantQos changed;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&changed));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &changed));
    // Starting from the current QoS and adding one to a single field guarantees exactly one
    // difference, so the immutable-policy result can only come from this field.
    changed.wire_protocol.rtps_host_id += 1;
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_DomainParticipant_set_qos(participant_, &changed));
    DDS_DomainParticipantQos_finalize(&changed);
    EXPECT_TRUE(log.contains("Name=activity-test Domain=3|SET QOS]")) << log.joined();

    /* Everything pushed was popped: a line printed outside any operation has no context. */
    log.clear();
    // The QoS argument is valid, leaving the null participant as the reason for the refusal. The
    // call also has no entity to name, so a "Domain=3" in its line could only be left over from
    // the earlier set_qos.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_set_qos(nullptr, &qos_));
    // Without this the two negative checks below would pass on an empty log and prove nothing.
    ASSERT_GT(log.count(), 0u);
    EXPECT_FALSE(log.contains("SET QOS]")) << log.joined();
    EXPECT_FALSE(log.contains("Domain=3")) << log.joined();

    /* A nested creation names what is created. */
    log.clear();
    DDS_PublisherQos publisherQos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&publisherQos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisherQos));
    // The highest-offered scope is meaningful for subscribers only, so a publisher asking for it
    // is refused while its creation is under way, which is when the creation context is in force.
    publisherQos.presentation.access_scope = DDS_HIGHEST_OFFERED_PRESENTATION_QOS;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_create_publisher(participant_, &publisherQos, nullptr,
                                                              DDS_STATUS_MASK_NONE));
    DDS_PublisherQos_finalize(&publisherQos);
    EXPECT_TRUE(log.contains("Domain=3|CREATE Pu]")) << log.joined();
}

// The queries of what the participant discovered each name themselves in their lines.
TEST_F(ParticipantActivity, DiscoveredDataQueriesNameTheirOperation)
{
    DDS_InstanceHandle_t unknown = DDS_HANDLE_NIL;
    // The handle is marked valid so that it is not simply a nil one, but it belongs to no endpoint
    // this participant has discovered, so both queries below fail.
    unknown.isValid = 1;
    unknown.value[0] = 0x12;
    {
        // The enclosing block limits the warning verbosity and this first capture to the two
        // queries; the checks after it use a capture of their own.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
        LogCapture log;
        DDS_PublicationBuiltinTopicData publication;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
        EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipant_get_publication_data(participant_, &publication, &unknown));
        DDS_PublicationBuiltinTopicData_finalize(&publication);
        EXPECT_TRUE(log.contains("|GET PUBLICATION DATA]")) << log.joined();
        log.clear();
        DDS_SubscriptionBuiltinTopicData subscription;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
        EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipant_get_subscription_data(participant_, &subscription, &unknown));
        DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
        EXPECT_TRUE(log.contains("|GET SUBSCRIPTION DATA]")) << log.joined();
    }
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_partially_discovered_participants(participant_, nullptr));
    EXPECT_TRUE(log.contains("|GET DISCOVERED DP]")) << log.joined();
    log.clear();
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipant_get_discovered_participants_from_subject_name(participant_, nullptr, "CN=x"));
    EXPECT_TRUE(log.contains("|GET DISCOVERED DP FROM SUBJECT NAME]")) << log.joined();
    log.clear();
    DDS_UnsignedLong size = 0;
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    // Even a nil handle reaches the context, where its host id is expected as "hid0". The activity
    // is therefore pushed before the arguments are refused.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipant_get_discovered_participant_subject_name(participant_, nullptr, &size, &nil));
    EXPECT_TRUE(log.contains("|GET DISCOVERED DP(hid0) SUBJECT NAME]")) << log.joined();
}

// Ignoring and banishing say what kind of remote entity they act on and its host id.
TEST_F(ParticipantActivity, IgnoreAndBanishNameTheRemoteEntity)
{
    DDS_InstanceHandle_t remote = DDS_HANDLE_NIL;
    remote.isValid = 1;
    remote.length = 16;
    // The host id printed in the context comes from the first four octets of the handle, in order
    // and as uppercase hexadecimal: 12 34 AB CD becomes "hid1234ABCD".
    const DDS_Octet host[4] = {0x12, 0x34, 0xAB, 0xCD};
    for (int i = 0; i < 4; ++i) {
        remote.value[i] = host[i];
    }
    remote.value[14] = 0x01;
    remote.value[15] = 0xC1;
    LogCapture log;
    /* No topic has this handle: refused inside the operation. */
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_ignore_topic(participant_, &remote));
    EXPECT_TRUE(log.contains("Domain=3|IGNORE Topic(hid1234ABCD)]")) << log.joined();

    /* On a participant not enabled yet every one of them is refused under its own activity. */
    DDS_DomainParticipantFactoryQos factoryQos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&factoryQos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &factoryQos));
    // The current factory QoS was read first, so this one field is all that changes. With it
    // false, the next participant is created but left disabled.
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &factoryQos));
    DDS_DomainParticipant *disabled =
            DDS_DomainParticipantFactory_create_participant(factory_, 5, &qos_, nullptr, DDS_STATUS_MASK_NONE);
    // Restored straight after the creation and before the result is asserted. The factory is a
    // process-wide singleton, so a failed assertion must not leave later tests creating disabled
    // participants.
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &factoryQos));
    DDS_DomainParticipantFactoryQos_finalize(&factoryQos);
    ASSERT_NE(disabled, nullptr);
    using Operation = DDS_ReturnCode_t (*)(DDS_DomainParticipant *, const DDS_InstanceHandle_t *);
    // The refusal names the operation called, not the checks it shares with the others.
    const struct {
        Operation operation;
        // The end of the context, with its closing bracket, which shows that this operation is the
        // innermost activity.
        const char *activity;
        // The text right after the context: the bracket, a space and the name of the public
        // function that was called.
        const char *refusal;
    } rows[] = {
            {DDS_DomainParticipant_ignore_participant, "IGNORE DP(hid1234ABCD)]",
             "] DDS_DomainParticipant_ignore_participant:"},
            {DDS_DomainParticipant_ignore_topic, "IGNORE Topic(hid1234ABCD)]", "] DDS_DomainParticipant_ignore_topic:"},
            {DDS_DomainParticipant_ignore_publication, "IGNORE DW(hid1234ABCD)]",
             "] DDS_DomainParticipant_ignore_publication:"},
            {DDS_DomainParticipant_ignore_subscription, "IGNORE DR(hid1234ABCD)]",
             "] DDS_DomainParticipant_ignore_subscription:"},
            {DDS_DomainParticipant_banish_participant, "BANISH DP(hid1234ABCD)]",
             "] DDS_DomainParticipant_banish_participant:"},
    };
    for (const auto &row : rows) {
        log.clear();
        EXPECT_EQ(DDS_RETCODE_NOT_ENABLED, row.operation(disabled, &remote)) << row.activity;
        // Counting exactly one, and not just looking for the text, also catches a refusal that is
        // logged twice.
        EXPECT_EQ(1u, log.count(row.activity)) << log.joined();
        EXPECT_EQ(1u, log.count(row.refusal)) << log.joined();
    }
    log.clear();
    // This operation takes no handle, so its context carries no host id. Matching context and
    // function name as one string also proves they stand on the same line.
    EXPECT_EQ(DDS_RETCODE_NOT_ENABLED, DDS_DomainParticipant_assert_liveliness(disabled));
    EXPECT_TRUE(log.contains("|ASSERT LIVELINESS] DDS_DomainParticipant_assert_liveliness:")) << log.joined();
    log.clear();
    // The participant is still disabled, yet the result is a bad parameter and not "not enabled":
    // the null handle is checked first.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_ignore_topic(disabled, nullptr));
    EXPECT_TRUE(log.contains("DDS_DomainParticipant_ignore_topic:ERROR: Bad parameter: handle")) << log.joined();
    // Both functions share one signature, so a single loop can call either through a pointer. An
    // empty descriptor is refused as a bad parameter even though the participant is disabled. The
    // "_PEER " searched for below is uppercase with a trailing space, so the lowercase function
    // names in the refusal cannot match it.
    for (auto change : {DDS_DomainParticipant_add_peer, DDS_DomainParticipant_remove_peer}) {
        log.clear();
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, change(disabled, ""));
        EXPECT_TRUE(log.contains(change == DDS_DomainParticipant_add_peer
                                         ? "DDS_DomainParticipant_add_peer:ERROR: Bad parameter: peer_descriptor_string"
                                         : "DDS_DomainParticipant_remove_peer:ERROR: Bad parameter: "
                                           "peer_descriptor_string"))
                << log.joined();
        // Refused before the activity is pushed.
        EXPECT_FALSE(log.contains("_PEER ")) << log.joined();
    }
    /* Removing a peer needs an enabled participant: refused before the descriptor is looked at. */
    log.clear();
    // With a non-empty descriptor the same call gets past the argument check, pushes its activity
    // with the descriptor in it, and only then fails for not being enabled.
    EXPECT_EQ(DDS_RETCODE_NOT_ENABLED, DDS_DomainParticipant_remove_peer(disabled, "udpv4://127.0.0.1"));
    EXPECT_EQ(1u, log.count("|REMOVE_PEER udpv4://127.0.0.1] DDS_DomainParticipant_remove_peer:not enabled"))
            << log.joined();
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, disabled));
}

// An entity deleted through a participant that does not own it: the refusal, made inside the
// factory's delete hooks, names the delete operation.
TEST_F(ParticipantActivity, RefusedDeletesNameTheirOperation)
{
    // This participant owns the publisher and subscriber, while the deletes below go through the
    // fixture's participant, which makes them fail with a precondition error.
    DDS_DomainParticipant *other =
            DDS_DomainParticipantFactory_create_participant(factory_, 7, &qos_, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(other, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(other, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_publisher(participant_, publisher));
    EXPECT_TRUE(log.contains("DDS_DomainParticipant_delete_publisher:ERROR")) << log.joined();
    // Inside a lambda the predefined function name is "operator()", so a hook logging its own name
    // would print that in place of the public operation.
    EXPECT_FALSE(log.contains("operator()")) << log.joined();
    log.clear();
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_subscriber(participant_, subscriber));
    EXPECT_TRUE(log.contains("DDS_DomainParticipant_delete_subscriber:ERROR")) << log.joined();
    EXPECT_FALSE(log.contains("operator()")) << log.joined();
    // The refused deletes left both entities alive inside their owner, which has to be emptied
    // before it can be deleted.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(other));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, other));
}

// A factory listing refused for its arguments names the listing, not the checks it shares.
TEST_F(ParticipantActivity, RefusedFactoryListingsNameTheirOperation)
{
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_get_qos_profile_libraries(factory_, nullptr));
    EXPECT_TRUE(log.contains("DDS_DomainParticipantFactory_get_qos_profile_libraries:ERROR: Bad parameter: "
                             "library_names"))
            << log.joined();
    log.clear();
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_get_qos_profiles(factory_, nullptr, "L"));
    EXPECT_TRUE(log.contains("DDS_DomainParticipantFactory_get_qos_profiles:ERROR: Bad parameter: profile_names"))
            << log.joined();
    log.clear();
    // This lookup returns a pointer, so null alone cannot tell a refused argument from a name that
    // was not found; the log line makes the difference.
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, nullptr));
    EXPECT_TRUE(log.contains("DDS_DomainParticipantFactory_lookup_participant_by_name:ERROR: Bad parameter: "
                             "participant_name"))
            << log.joined();
    log.clear();
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_topics(participant_, nullptr));
    EXPECT_TRUE(log.contains("DDS_DomainParticipant_get_topics:ERROR: Bad parameter: topics")) << log.joined();
}

// Looking an entity up by name says what is looked for.
TEST_F(ParticipantActivity, LookupsByNameNameWhatTheyLookFor)
{
    LogCapture log;
    // The name given is repeated unchanged in the context, even though the lookup finds nothing.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_datawriter_by_name(participant_, "a::b::c"));
    EXPECT_TRUE(log.contains("Domain=3|LOOKUP DW a::b::c]")) << log.joined();
    log.clear();
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_datareader_by_name(participant_, "a::b::c"));
    EXPECT_TRUE(log.contains("Domain=3|LOOKUP DR a::b::c]")) << log.joined();
}

// A full name of three names is refused as one name too many; one of four does not split at all.
TEST_F(ParticipantActivity, LookupsByFullNameRefuseThreeNamesAndFailToSplitFour)
{
    const struct {
        const char *kind;
        // The two lookups return different pointer types, so the lambdas cast both to a common one
        // to fit a single table. The result is only compared with null and must not be used as an
        // entity.
        DDS_Entity *(*lookup)(DDS_DomainParticipant *, const char *);
    } kinds[] = {
            {"writer",
             [](DDS_DomainParticipant *p, const char *name) {
                 return reinterpret_cast<DDS_Entity *>(DDS_DomainParticipant_lookup_datawriter_by_name(p, name));
             }},
            {"reader",
             [](DDS_DomainParticipant *p, const char *name) {
                 return reinterpret_cast<DDS_Entity *>(DDS_DomainParticipant_lookup_datareader_by_name(p, name));
             }},
    };
    for (const auto &k : kinds) {
        const std::string kind = k.kind;
        LogCapture log;
        // Three names split successfully and are refused for their number; the four-name string
        // below fails in the split itself. Each case also checks that the other's message is
        // absent, so the two failures cannot be confused.
        EXPECT_EQ(nullptr, k.lookup(participant_, "x::a::P"));
        EXPECT_TRUE(log.contains("Found more than two names in the data " + kind + " full name.")) << log.joined();
        EXPECT_FALSE(log.contains("Parse data " + kind + " full name: ")) << log.joined();
        log.clear();
        EXPECT_EQ(nullptr, k.lookup(participant_, "x::a::P::W"));
        EXPECT_TRUE(log.contains("Parse data " + kind + " full name:  x::a::P::W")) << log.joined();
        EXPECT_FALSE(log.contains("Found more than two names")) << log.joined();
    }
}

// The implicit subscriber's creation and the participant index's reservation say so in their lines.
TEST_F(ParticipantActivity, ImplicitSubscriberAndParticipantIndexNameTheirStep)
{
    // Both steps examined here succeed, so there is no error line to look at. The verbosity is
    // raised to make ordinary progress lines appear.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    LogCapture log;
    ASSERT_NE(nullptr, DDS_DomainParticipant_get_implicit_subscriber(participant_));
    EXPECT_TRUE(log.contains("Domain=3|GET IMPLICIT SUB]")) << log.joined();
    /* Asked again, there is nothing to create. */
    log.clear();
    ASSERT_NE(nullptr, DDS_DomainParticipant_get_implicit_subscriber(participant_));
    EXPECT_FALSE(log.contains("GET IMPLICIT SUB]")) << log.joined();
    // The implicit subscriber belongs to the fixture's participant and would otherwise make its
    // deletion in TearDown fail.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));

    log.clear();
    DDS_DomainParticipant *another =
            DDS_DomainParticipantFactory_create_participant(factory_, 6, &qos_, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(another, nullptr);
    EXPECT_TRUE(log.contains("Domain=6|AUTO ID COMPUTE]")) << log.joined();
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, another));
}

// Creation enables the new participant as part of the same call, so a failure to enable surfaces
// as a null result from the factory. The context must still identify the participant, by domain 4,
// although the caller never receives it.
TEST_F(ParticipantActivity, AFailedEnablingSaysWhichParticipantWasBeingEnabled)
{
    LogCapture log;
    DDS_DomainParticipantQos bad;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&bad));
    // A deep copy into its own structure keeps the fixture's QoS intact, and the transport mask
    // becomes the only difference from a configuration known to work.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&bad, &qos_));
    bad.transport_builtin.mask = 0;  // no transport at all: the participant cannot be enabled
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_create_participant(factory_, 4, &bad, nullptr,
                                                                       DDS_STATUS_MASK_NONE));
    DDS_DomainParticipantQos_finalize(&bad);
    /* Made, then refused at enabling: each part of it says so. */
    EXPECT_TRUE(log.contains("Domain=4|ENABLE]")) << log.joined();
}

// Uses one topic with a writer and a reader in the same participant, then provokes one refusal on
// each side. For endpoints the context is expected to give kind, topic, type and domain, in that
// order.
TEST_F(ParticipantActivity, WriterAndReaderLinesNameTheEndpointItsTopicAndType)
{
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "ActivityTopic", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                     nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant_, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
            DDS_STATUS_MASK_NONE);
    ASSERT_NE(reader, nullptr);

    LogCapture log;
    /* A handle no instance of this writer has: refused inside the write. */
    DDS_InstanceHandle_t foreign = DDS_HANDLE_NIL;
    foreign.isValid = 1;
    for (int i = 0; i < 16; ++i) {
        // Fills all sixteen octets with A0 to AF, a key the writer has registered no instance for.
        // The write result is discarded because only the log line matters here.
        foreign.value[i] = static_cast<DDS_Octet>(0xA0 + i);
    }
    (void) DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "x", &foreign);
    // Shared by both checks, since writer and reader differ only in the "Kind=" in front and the
    // operation behind.
    const std::string endpoint = "Topic=ActivityTopic Type=" + std::string(DDS_StringTYPENAME) + " Domain=3";
    EXPECT_TRUE(log.contains("Kind=DW " + endpoint + "|WRITE]")) << log.joined();

    /* A sequence with a maximum but no buffer: refused inside the take. */
    log.clear();
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Written directly to the field because the sequence functions would allocate a buffer to
    // match. The result claims room for 4 elements while owning none, which the take must reject.
    data._maximum = 4;
    EXPECT_NE(DDS_RETCODE_OK, DDS_StringDataReader_take(DDS_StringDataReader_narrow(reader), &data, &infos, 1,
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE));
    // Puts the sequence back to its consistent empty state once the call is done.
    data._maximum = 0;
    // A take is reported under the activity "READ", so that is the word to search for here.
    EXPECT_TRUE(log.contains("Kind=DR " + endpoint + "|READ]")) << log.joined();
    // The topic, writer and reader must go before TearDown deletes the participant.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
}

}  // namespace
