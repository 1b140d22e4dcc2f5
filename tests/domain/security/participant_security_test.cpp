// Secure participants: made with the test suite's plug-ins, refused when the plug-ins refuse, their
// changed properties re-asserted; and two participants authenticating each other, exchanging keys
// and protecting payloads through the forwarders the core calls.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dave/discovery/dave_discovery_data.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_heap.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_instance_state.h"
#include "domain/dds_c_domain_participant_record.h"
#include "topic/dds_c_topic_impl.h"
#include "subscription/dds_c_subscription_impl.h"
#include "security/dds_c_domain_participant_security.h"
#include "security/dds_c_trust_plugins_channel.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/security/dds_c_trust_plugins_forwarder.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

// Creates participants that load the test suite's plug-ins and checks what the participant layer
// and the forwarder functions make of the plug-ins' answers. The SecureParticipants fixture
// configures participants through properties and deletes them afterwards. Side gathers the handles
// and messages one participant holds about its peer. The order matters: handshake first, then
// exchangeKeys in both directions, then endpoint registration and protected payloads. What a Side
// stores goes back through release before the fixture deletes its participant. Failures are
// brought about by properties the suite reads or by stub functions put into its table.
const char *const kSuitePath = REDEVADI_TEST_TRUST_SUITE;
const char *const kPrefix = "com.vox.serv.test_suite";

// With RTLD_NOLOAD dlopen does not load anything: it returns a handle if the library is already in
// the process and null if not. That handle counts as a reference, so it is closed at once;
// otherwise the probe itself would keep the library loaded and the check in TearDown would fail.
bool suiteLoaded()
{
    void *handle = dlopen(kSuitePath, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
        return true;
    }
    return false;
}

// Joins the salt, a random number and a stack address. The salt comes first, so "shared" and
// "other" cannot give the same secret whatever follows. Two calls with one salt may differ, so
// peers that are to agree must be given the same string, not two calls.
std::string makeSecret(const char *salt)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s-%lx-%p", salt, static_cast<unsigned long>(std::rand()),
                  static_cast<const void *>(&text));
    return text;
}

class SecureParticipants : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // One secret for the whole test, so participants created with secret_ can authenticate
        // each other.
        secret_ = makeSecret("shared");
    }
    // Deletes the participants first and only then looks for the library, because a living
    // participant keeps the suite loaded.
    void TearDown() override
    {
        for (DDS_DomainParticipant *p : made_) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        // The library must be gone with the last secure participant; a reference that was not
        // given back shows up here, in whichever test caused it.
        EXPECT_FALSE(suiteLoaded());
        // The factory is shared by the tests, so its changed QoS would otherwise carry over into
        // the next one.
        if (disabled_) {
            autoenable(true);
        }
    }
    /* Participants made from now on stay disabled: their engines run no thread, so a test may
     * change the suite's slots while it drives the forwarders itself. */
    void stayDisabled()
    {
        // Set before the QoS is touched, so TearDown switches autoenable back on even if the
        // change below fails.
        disabled_ = true;
        autoenable(false);
    }
    // Reads the factory's QoS, changes one flag and writes it back, which leaves the other factory
    // settings as they were. A failed ASSERT leaves this helper but not the calling test.
    void autoenable(bool on)
    {
        DDS_DomainParticipantFactoryQos qos;
        DDS_DomainParticipantFactoryQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &qos), DDS_RETCODE_OK);
        qos.entity_factory.autoenable_created_entities = on ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&qos);
    }
    // Tells TearDown that the factory's autoenable flag has to be restored.
    bool disabled_ = false;
    // Returns null when creation is refused, which several tests expect. A participant that was
    // made is recorded for TearDown, so the caller must not delete it itself.
    DDS_DomainParticipant *create(const std::string &secret, const std::vector<std::pair<std::string, std::string>> &extra = {})
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        // Asserting a name that is already present replaces its value. The permissions below split
        // the topics: Square may be written and read, Circle only written, Reading only read, and
        // tests rely on this split.
        auto set = [&](const std::string &name, const std::string &value) {
            DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
        };
        set("com.vox.serv.load_plugin", kPrefix);
        set(std::string(kPrefix) + ".library", kSuitePath);
        set(std::string(kPrefix) + ".create_function", "RedevadiTestTrustSuite_create");
        set("dds.sec.auth.password", secret);
        set("dds.sec.access.publish", "Square,Circle");
        set("dds.sec.access.subscribe", "Square,Reading");
        set("dds.sec.access.protection", "payload");
        // Applied last so that a test can override a default: {"dds.sec.access.protection",
        // "submessage"} replaces "payload", while a new name is simply added.
        for (const auto &p : extra) {
            set(p.first, p.second);
        }
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
        // The local QoS is finalized on both outcomes, before the result is looked at.
        DDS_DomainParticipantQos_finalize(&qos);
        // A null must stay out of the list, since TearDown expects each deletion to return OK.
        if (participant != nullptr) {
            made_.push_back(participant);
        }
        return participant;
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::string secret_;
    // Participants that TearDown deletes. A test that makes one without create either adds it here
    // or deletes it itself.
    std::vector<DDS_DomainParticipant *> made_;
};

// One successful creation with a look at the state it leaves, then three refusals from different
// causes: a plug-in call told to fail, a function left out of the suite, and a library path that
// does not exist.
TEST_F(SecureParticipants, CreatedWithTheirPluginsAndRefusedWhenThePluginsRefuse)
{
    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(DDS_DomainParticipant_isSecurityEnabled(p));
    DDS_DomainParticipantTrustPlugins **plugins = DDS_DomainParticipant_getTrustPlugins(p);
    ASSERT_NE(plugins, nullptr);
    ASSERT_NE(*plugins, nullptr);
    EXPECT_NE((*plugins)->suite, nullptr);
    EXPECT_NE(DDS_DomainParticipant_getTrustPluginsChannel(p), nullptr);
    EXPECT_NE(*DDS_DomainParticipant_getTrustPluginsChannel(p), nullptr);
    const DDS_ParticipantTrustCoreRecord *record = DDS_DomainParticipant_getSecurityRecordI(p);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->permissions_handle, 0u);
    // Shows that suiteLoaded can also answer yes; without this, the no expected in TearDown would
    // prove little.
    EXPECT_TRUE(suiteLoaded());

    testsupport::LogCapture log;
    EXPECT_EQ(create(secret_, {{"dds.sec.test.fail", "check_create_participant"}}), nullptr);
    // The log joins the caller's context, "DP.", with the plug-in's own text, so a user can see
    // who refused and why.
    EXPECT_TRUE(log.contains("DP. Plugin message: refused by test")) << log.joined();
    EXPECT_EQ(create(secret_, {{"dds.sec.test.omit", "get_shared_secret"}}), nullptr);
    EXPECT_EQ(create(secret_, {{std::string(kPrefix) + ".library", "/nonexistent/lib.so"}}), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_getTrustPlugins(nullptr), nullptr);
}

// The participant is created although set_properties is told to fail, so the refusal first
// surfaces when the QoS is changed. The plug-in's answer has to reach the caller as its own return
// code, not as a general error.
TEST_F(SecureParticipants, PropertiesTheSuiteRefusesAreNotAllowedBySecurity)
{
    DDS_DomainParticipant *p =
            create(secret_, {{"dds.sec.test.fail", "authentication.set_properties"}, {"dds.sec.test.fail_code", "25"}});
    ASSERT_NE(p, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    // Starts from the QoS in force, so the property added next is the only difference and the
    // refusal can only be about that change.
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    DDS_PropertyQosPolicyHelper_assert_property(&qos.property, "dds.sec.access.extra", "1", DDS_BOOLEAN_FALSE);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_NOT_ALLOWED_BY_SECURITY);
    EXPECT_TRUE(log.contains("Property QoS. Plugin message: refused by test")) << log.joined();
    DDS_DomainParticipantQos_finalize(&qos);
}

// Follows one writer through the forwarders: its attributes are fetched, it is registered with
// them, unregistered, and the attributes are given back. Then a reader is refused on the same
// topic.
TEST_F(SecureParticipants, LocalEndpointsFollowThePermissions)
{
    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(p);
    DDS_EndpointTrustCoreAttributes attributes;
    // Circle is in the publish list, so the query succeeds, and the default "payload" protection
    // shows up as the payload bit in the mask.
    ASSERT_TRUE(DDS_DomainParticipant_getLocalDataWriterSecurityState(p, &attributes, nullptr, "Circle", nullptr,
                                                                      nullptr, 0x00000102u, worker));
    EXPECT_NE(attributes.mask & DDS_ENDPOINT_TRUST_MASK_PAYLOAD_PROTECTED, 0u);
    /* Registered with the interceptor through the core's table. */
    DAVEGuid guid;
    DAVEParticipant_getGuid(DDS_DomainParticipant_get_presentation_participantI(p), &guid);
    // Replaces the participant's entity id with the writer's. The first three words stay, so the
    // GUID now names a writer of this same participant, with the id used in the query above.
    guid.value[3] = 0x00000102u;
    auto *state = static_cast<DDS_DomainParticipantTrustState *>(p->trust_plugins);
    // Zeroed, so the value checked below must come from the registration.
    DDS_UnsignedLong algorithms[2] = {0, 0};
    const DDS_TrustPluginHandle writer = DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
            DDS_DomainParticipant_get_presentation_participantI(p), algorithms, state->handles.crypto, nullptr,
            &attributes, &guid, worker);
    EXPECT_NE(writer, 0u);
    EXPECT_EQ(algorithms[0], 0x2u);
    // The writer is unregistered while the attributes it was registered with are still held; they
    // go back afterwards.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(
            DDS_DomainParticipant_get_presentation_participantI(p), writer, worker));
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(
            DDS_DomainParticipant_get_presentation_participantI(p), &attributes, 2, worker));
    // Giving the attributes back clears this pointer, so the struct can be reused for the reader
    // query that follows.
    EXPECT_EQ(attributes.properties, nullptr);

    testsupport::LogCapture log;
    // Same participant and same topic, but Circle is not in the subscribe list: permission depends
    // on the direction, not on the topic alone.
    EXPECT_FALSE(DDS_DomainParticipant_getLocalDataReaderSecurityState(p, &attributes, nullptr, "Circle", nullptr,
                                                                       nullptr, 0x00000107u, worker));
    EXPECT_TRUE(log.contains("topic not in the subscribe list")) << log.joined();
}

// What a reader of a topic protects, as the access control says, and its refusal named with the topic.
TEST_F(SecureParticipants, TopicProtectionKindFollowsTheAccessControl)
{
    // The kind speaks of the data alone: "payload" gives 1, key and payload together give 2, and
    // "submessage", which leaves the data itself unprotected, gives 0.
    const struct {
        const char *protection;
        DDS_Long kind;
    } rows[] = {{"payload", 1}, {"key,payload", 2}, {"submessage", 0}};
    for (const auto &row : rows) {
        DDS_DomainParticipant *p = create(secret_, {{"dds.sec.access.protection", row.protection}});
        ASSERT_NE(p, nullptr) << row.protection;
        // Not one of the expected kinds, so a call that returned OK without writing the result
        // would be caught.
        DDS_Long kind = -1;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_topic_data_protection_kindI(p, &kind, "Square"));
        EXPECT_EQ(row.kind, kind) << row.protection;
    }
    // Its own builtin readers would be refused too: they are left to be made on first need.
    DDS_DomainParticipant *refusing = create(secret_, {{"dds.sec.test.fail", "get_datareader_sec_attributes"},
                                                       {"dds.domain_participant.auto_enable_builtin_entities", "false"}});
    ASSERT_NE(refusing, nullptr);
    testsupport::LogCapture log;
    DDS_Long kind = -1;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_get_topic_data_protection_kindI(refusing, &kind, "Square"));
    // A refusal sets the kind to 0 instead of leaving the -1, so the caller does not read an old
    // value.
    EXPECT_EQ(0, kind);
    EXPECT_TRUE(log.contains("Topic \"Square\" security attributes. Plugin message: refused by test")) << log.joined();
    // The log also carries the operation and its topic as context, apart from the message text.
    EXPECT_TRUE(log.contains("|GET TOPIC Square PROTECTION KIND]")) << log.joined();
}

// A reader keeps the endpoint security attributes it was made with: its data protection is the
// access control's for its topic.
TEST_F(SecureParticipants, ReaderDataProtectionFollowsItsSecurityAttributes)
{
    // The same table as in the topic test above, so a reader made on Square must agree with what
    // the participant says about the topic.
    const struct {
        const char *protection;
        DDS_Long kind;
    } rows[] = {{"payload", 1}, {"key,payload", 2}, {"submessage", 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.protection);
        DDS_DomainParticipant *p = create(secret_, {{"dds.sec.access.protection", row.protection}});
        ASSERT_NE(p, nullptr);
        // Square is in the subscribe list, so the access control lets the reader be made and its
        // attributes depend on the protection alone.
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Square", "DDS::String", &DDS_TOPIC_QOS_DEFAULT,
                                                              nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                p, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        DDS_Long kind = -1;
        EXPECT_EQ(DDS_DataReader_get_data_protection_kindI(reader, &kind), DDS_RETCODE_OK);
        EXPECT_EQ(kind, row.kind);
        // DDS refuses to delete a participant that still contains entities, so the topic and the
        // reader must go before TearDown runs.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    }
}

// Checks the permissions at two levels, when a topic is created and when an endpoint is created on
// it.
TEST_F(SecureParticipants, WritersAndReadersOnlyOnPermittedTopics)
{
    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    auto topic = [&](const char *name) {
        return DDS_DomainParticipant_create_topic(p, name, "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    };
    // Being in one of the two lists is enough to create a topic: Circle is publish only and
    // Reading is subscribe only, yet both are made. "Forbidden" is in neither list and is refused
    // already at this level.
    DDS_Topic *square = topic("Square");
    DDS_Topic *circle = topic("Circle");
    DDS_Topic *reading = topic("Reading");
    ASSERT_NE(square, nullptr);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(reading, nullptr);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(topic("Forbidden"), nullptr);
        EXPECT_TRUE(log.contains("Access denied for topic \"Forbidden\".")) << log.joined();
    }
    // The two permitted cases come first: a writer on a publish topic and a reader on a subscribe
    // topic.
    DDS_DataWriter *w1 = DDS_Publisher_create_datawriter(publisher, circle, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    EXPECT_NE(w1, nullptr);
    DDS_DataReader *r1 = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(square),
                                                          &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    EXPECT_NE(r1, nullptr);
    {
        testsupport::LogCapture log;
        // The topic exists, so this null is a refusal of the writer and not of the topic. The
        // reader on Circle below is the mirror case.
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher, reading, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        EXPECT_TRUE(log.contains("topic not in the publish list")) << log.joined();
        EXPECT_EQ(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(circle),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        EXPECT_TRUE(log.contains("topic not in the subscribe list"));
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
}

/* One side of an authentication driven through the forwarder table, as the core drives it. */
struct Side {
    // Borrowed: the fixture deletes the participant, and release returns just the handles and
    // messages obtained with it.
    DDS_DomainParticipant *participant = nullptr;
    DAVEParticipant *core = nullptr;
    DDS_DomainParticipantTrustState *state = nullptr;
    DDS_DomainParticipantTrustPluginsChannel *channel = nullptr;
    ZIZOWorker *worker = nullptr;
    // The first three words of the participant's GUID, by which the peer addresses it. The fourth
    // word, the entity id, is added where a full GUID is needed.
    DDS_UnsignedLong prefix[3] = {0, 0, 0};
    // What the plug-ins handed out about the peer. 0 means not held, and release relies on that.
    DDS_TrustPluginHandle remoteIdentity = 0, handshake = 0, remotePermissions = 0, secret = 0, remoteCrypto = 0;
    // This message and the next are samples on loan from the channel. They go back through give,
    // with the kind they belong to.
    DDS_ParticipantGenericMessage *request = nullptr;
    DDS_ParticipantGenericMessage *out = nullptr;

    // The participant must not be null, since its members are read here at once. The pointers
    // taken from it are valid as long as it lives, so a Side must not be used after its
    // participant is deleted.
    explicit Side(DDS_DomainParticipant *p) : participant(p)
    {
        core = DDS_DomainParticipant_get_presentation_participantI(p);
        state = static_cast<DDS_DomainParticipantTrustState *>(p->trust_plugins);
        channel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(p->secure_channel);
        worker = DDS_DomainParticipant_get_workerI(p);
        DAVEGuid guid;
        DAVEParticipant_getGuid(core, &guid);
        // Copies sizeof(prefix), three of the GUID's four words, and so leaves out the entity id.
        std::memcpy(prefix, guid.value, sizeof(prefix));
    }
    // Returns a sample to this side's channel and clears the caller's pointer, which is passed by
    // reference. A null is skipped, so release may follow an earlier give without returning the
    // same sample twice. The sample must have come from this side and not from the peer.
    void give(DDS_ParticipantGenericMessage *&message, DDS_Long kind)
    {
        if (message != nullptr) {
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(channel, kind, message, worker);
            message = nullptr;
        }
    }
    // Gives things back in the reverse of the order in which they were obtained: crypto state,
    // shared secret, permissions, handshake, and the peer's identity last. The later ones were
    // derived from the earlier ones, so keep this order when adding a handle.
    void release()
    {
        give(request, DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST);
        give(out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
        if (remoteCrypto != 0) {
            DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(core, remoteCrypto, worker);
        }
        if (secret != 0) {
            DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(core, secret, worker);
        }
        if (remotePermissions != 0) {
            DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle(core, remotePermissions, worker);
        }
        if (handshake != 0) {
            DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle(core, handshake, worker);
        }
        if (remoteIdentity != 0) {
            DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(core, remoteIdentity, worker);
        }
        // With the handles at 0, a second release finds nothing to return.
        remoteCrypto = secret = remotePermissions = handshake = remoteIdentity = 0;
    }
    // Hands the peer's identity token and prefix to this side's authentication. It fills in
    // remoteIdentity, and for the side that is to speak first also handshake and out; the other
    // side keeps a handshake of 0 and waits. The nulls mean that nothing is known of the peer's
    // discovery data.
    DDS_Long begin(Side &peer)
    {
        return DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
                core, &remoteIdentity, &handshake, &request, &out, nullptr, state->handles.identity,
                &peer.state->tokens.identity_token, peer.prefix, nullptr, nullptr, worker);
    }
};

/* Runs the handshake; returns the replier's last result (OK when both sides authenticated). */
DDS_Long handshake(Side &a, Side &b)
{
    // Both sides look at each other before a message passes, and these two calls also settle who
    // starts; the order of the arguments does not.
    const DDS_Long ra = a.begin(b);
    const DDS_Long rb = b.begin(a);
    if (ra == DDS_TRUST_VALIDATION_FAILED || rb == DDS_TRUST_VALIDATION_FAILED) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    // The side that received a handshake handle speaks first. With a.handshake nonzero a is the
    // initiator and b the replier; with 0 it is the other way round.
    Side &initiator = a.handshake != 0 ? a : b;
    Side &replier = a.handshake != 0 ? b : a;
    EXPECT_NE(initiator.out, nullptr);
    EXPECT_EQ(replier.handshake, 0u);
    // The replier takes the initiator's request, gets its own handshake handle and leaves its
    // answer in replier.out.
    const DDS_Long reply = DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(
            replier.core, &replier.handshake, &replier.out, initiator.out, replier.remoteIdentity,
            replier.state->handles.identity, initiator.prefix, nullptr, replier.worker);
    // A pending handshake message is the one result that lets the exchange go on; another one is
    // handed to the caller as it is.
    if (reply != DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE) {
        return reply;
    }
    // The request has been consumed and initiator.out is about to receive the final message, so
    // the old sample is returned first; otherwise its pointer would be overwritten and the sample
    // lost.
    initiator.give(initiator.out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    const DDS_Long final = DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(
            initiator.core, &initiator.out, replier.out, initiator.handshake, replier.prefix, initiator.worker);
    // This result means that the initiator is satisfied but still has a last message to deliver,
    // without which the replier could not finish.
    if (final != DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE) {
        return final;
    }
    // Frees the slot for the replier's last call. initiator.out is kept: it holds the final
    // message, which a later test sends a second time.
    replier.give(replier.out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    return DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(replier.core, &replier.out, initiator.out,
                                                                     replier.handshake, initiator.prefix,
                                                                     replier.worker);
}

/* The authenticated state of one side: its crypto tokens for the peer, handed to the peer. */
bool exchangeKeys(Side &from, Side &to)
{
    DDS_ParticipantGenericMessage *tokens = nullptr;
    // Fills the permissions, secret and crypto handles of "from" and makes its tokens. It can be
    // repeated on a side that already has these handles, which is how keys are sent again after a
    // key revision.
    const bool ok = DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
            from.core, &from.remotePermissions, &from.secret, &from.remoteCrypto, &tokens, from.handshake,
            from.remoteIdentity, from.state->handles.identity, nullptr, nullptr, from.state->handles.crypto,
            &from.state->record, &to.state->tokens.permissions_token, to.prefix, from.worker);
    // Success without tokens counts as failure here, because there is nothing to hand to the peer.
    if (!ok || tokens == nullptr) {
        from.give(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
        return false;
    }
    // The receiver files the keys under to.remoteCrypto, so it must have been through the call
    // above for its own side beforehand.
    const bool set = DDS_DomainParticipantTrustPlugins_forwardSetRemoteParticipantInterceptorState(
            to.core, to.remoteCrypto, to.state->handles.crypto, tokens, to.worker);
    // The tokens were borrowed on the side of "from", so they go back there, whether or not the
    // peer accepted them.
    from.give(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
    return set;
}

// Walks the whole path in the order it requires: handshake, keys of the participants, registration
// of a writer on both sides, the writer's key, and then payloads sealed by A and opened by B.
// Damaged payloads and a change of key follow.
TEST_F(SecureParticipants, AuthenticateExchangeKeysAndProtectPayloads)
{
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pb = create(secret_);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    Side a(pa), b(pb);
    ASSERT_EQ(handshake(a, b), DDS_TRUST_VALIDATION_OK);
    /* B must know A's remote crypto before A's tokens arrive, and the other way round. */
    DDS_ParticipantGenericMessage *none = nullptr;
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
            b.core, &b.remotePermissions, &b.secret, &b.remoteCrypto, &none, b.handshake, b.remoteIdentity,
            b.state->handles.identity, nullptr, nullptr, b.state->handles.crypto, &b.state->record,
            &a.state->tokens.permissions_token, a.prefix, b.worker));
    // B's tokens are not used yet, because A has no remoteCrypto to file them under.
    // exchangeKeys(b, a) fetches them again.
    b.give(none, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
    // Besides giving B the keys of A, this call sets a.remoteCrypto, which the opposite direction
    // needs.
    ASSERT_TRUE(exchangeKeys(a, b));
    ASSERT_TRUE(exchangeKeys(b, a));

    /* A's writer and B's view of it. */
    DDS_EndpointTrustCoreAttributes attributes;
    ASSERT_TRUE(DDS_DomainParticipant_getLocalDataWriterSecurityState(pa, &attributes, nullptr, "Square", nullptr,
                                                                      nullptr, 0x00000102u, a.worker));
    // The same entity id, 0x102, as in the attribute query above, joined to A's prefix.
    DAVEGuid writerGuid = {{a.prefix[0], a.prefix[1], a.prefix[2], 0x00000102u}};
    const DDS_TrustPluginHandle writer = DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
            a.core, nullptr, a.state->handles.crypto, nullptr, &attributes, &writerGuid, a.worker);
    ASSERT_NE(writer, 0u);
    // B has no local reader registered, so it passes 0 where A passes its writer further down.
    // After this B knows the writer but not yet its key.
    const DDS_TrustPluginHandle remoteWriter = DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
            b.core, 2, 0, b.remoteCrypto, DDS_TRUST_PLUGIN_HANDLE_NIL, b.worker);
    ASSERT_NE(remoteWriter, 0u);
    /* The writer's key reaches B in its endpoint crypto tokens, addressed to B's reader. */
    DAVEGuid readerGuid = {{b.prefix[0], b.prefix[1], b.prefix[2], 0x00000107u}};
    // No reader is created at B, but A needs a handle for one, since the writer's tokens are made
    // for a particular remote reader.
    const DDS_TrustPluginHandle remoteReader = DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
            a.core, 1, writer, a.remoteCrypto, DDS_TRUST_PLUGIN_HANDLE_NIL, a.worker);
    ASSERT_NE(remoteReader, 0u);
    // Borrowed from A's channel and filled by the call below. It is kept until B has taken the key
    // out of it.
    DDS_ParticipantGenericMessage *writerTokens = DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(
            a.channel, DDS_TRUST_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS, a.worker);
    ASSERT_NE(writerTokens, nullptr);
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState(
            a.core, writerTokens, writer, remoteReader, &writerGuid, &readerGuid, a.worker));
    EXPECT_STREQ(writerTokens->message_class_id, "dds.sec.datawriter_crypto_tokens");
    EXPECT_EQ(DDS_DataHolderSeq_get_length(&writerTokens->message_data), 1);

    // Protects the text with the key of A's writer. The forwarder names the buffer size needed for
    // a plaintext of this length; the buffer is made that large and afterwards cut to the length
    // actually written.
    auto seal = [&](const std::string &text, std::vector<DDS_Octet> &sealed) {
        std::vector<DDS_Octet> plain(text.begin(), text.end());
        const DDS_Long size = DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize(
                a.core, static_cast<DDS_Long>(plain.size()));
        sealed.assign(static_cast<size_t>(size), 0);
        // The fields are data, length and capacity: the input states its length, while the output
        // starts at length 0 with its capacity given.
        DDS_TrustBuffer in = {plain.data(), static_cast<DDS_UnsignedLong>(plain.size()), 0};
        DDS_TrustBuffer out = {sealed.data(), 0, static_cast<DDS_UnsignedLong>(sealed.size())};
        const bool ok = DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData(a.core, &out, &in, 0,
                                                                                                writer, a.worker);
        sealed.resize(out.length);
        return ok;
    };
    // The reverse at B, under its handle for the remote writer. The output buffer is as large as
    // the sealed data, which is longer than the text it holds. The text is assigned on failure
    // too, so it means something only when the result is true.
    auto open = [&](std::vector<DDS_Octet> &sealed, std::string &text) {
        std::vector<DDS_Octet> plain(sealed.size());
        DDS_TrustBuffer in = {sealed.data(), static_cast<DDS_UnsignedLong>(sealed.size()), 0};
        DDS_TrustBuffer out = {plain.data(), 0, static_cast<DDS_UnsignedLong>(plain.size())};
        const bool ok = DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData(b.core, &out, &in, 0,
                                                                                                remoteWriter, b.worker);
        text.assign(reinterpret_cast<const char *>(plain.data()), out.length);
        return ok;
    };
    const std::string sample = "a keyed sample: square 7 at (12, 34)";
    std::vector<DDS_Octet> sealed;
    ASSERT_TRUE(seal(sample, sealed));
    std::string opened;
    {
        /* Not before the writer's tokens arrived. */
        testsupport::LogCapture log;
        EXPECT_FALSE(open(sealed, opened));
        EXPECT_TRUE(log.contains("no key of that endpoint")) << log.joined();
    }
    // From here on B can open what the writer seals; the same sealed sample that failed above is
    // tried again below.
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataWriterInterceptorState(b.core, remoteWriter, 0,
                                                                                            writerTokens, b.worker));
    a.give(writerTokens, DDS_TRUST_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS);
    // std::search returns the end when the sample does not occur as a run of octets in the sealed
    // data.
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), sample.begin(), sample.end()), sealed.end())
            << "the plaintext is visible in the protected payload";
    ASSERT_TRUE(open(sealed, opened));
    EXPECT_EQ(opened, sample);

    /* One flipped octet anywhere (header, ciphertext or tag) is refused. */
    for (size_t at : {size_t(5), size_t(30), sealed.size() - 10}) {
        // Damages a copy, because the intact sample is opened again after the key revision.
        std::vector<DDS_Octet> tampered = sealed;
        // Flipping a bit changes the octet whatever its value was, which writing a fixed value
        // could not promise.
        tampered[at] ^= 0x01;
        testsupport::LogCapture log;
        EXPECT_FALSE(open(tampered, opened)) << "octet " << at;
        EXPECT_TRUE(log.contains("Incoming serialized data.")) << log.joined();
    }
    /* Truncated: refused too. */
    {
        // Keeps the first half, so the end of the sealed data, tag included, is cut off.
        std::vector<DDS_Octet> truncated(sealed.begin(), sealed.begin() + static_cast<long>(sealed.size() / 2));
        testsupport::LogCapture quiet;
        EXPECT_FALSE(open(truncated, opened));
    }

    /* A key revision: the new key reaches B with A's crypto tokens; samples under either key open. */
    DDS_UnsignedLong revision = 0;
    DDS_ParticipantGenericMessage *latest = nullptr, *all = nullptr;
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision(a.core, &revision, &latest, &all, 0,
                                                                               a.state->handles.crypto, a.worker));
    EXPECT_EQ(latest, nullptr);   // this suite sends revised keys with the participant tokens
    EXPECT_EQ(all, nullptr);
    // Creating and activating are separate steps: the number returned by the first selects the key
    // in the second. That gives a sender time to pass the new key on before it seals with it.
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(a.core, a.state->handles.crypto,
                                                                                 revision, a.worker));
    std::vector<DDS_Octet> revised;
    ASSERT_TRUE(seal(sample, revised));
    testsupport::LogCapture log;
    // B still has just the first key, and the sample names a key id it does not know. The failure
    // is expected to be reported as that, not as damaged data.
    EXPECT_FALSE(open(revised, opened));
    EXPECT_TRUE(log.contains("unknown key id")) << log.joined();
    // Fetches A's participant tokens once more, now with the revised key, and stores them at B.
    ASSERT_TRUE(exchangeKeys(a, b));
    ASSERT_TRUE(open(revised, opened));
    EXPECT_EQ(opened, sample);
    // This sample was sealed under the first key. B must keep that key beside the new one, or
    // samples sent before the change could no longer be opened.
    ASSERT_TRUE(open(sealed, opened));
    EXPECT_EQ(opened, sample);

    // The endpoints go before the participants' crypto handles under which they were registered;
    // release gives those back.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(b.core, remoteWriter, b.worker));
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(a.core, writer, a.worker));
    EXPECT_TRUE(DDS_DomainParticipant_returnEndpointSecAttributes(pa, &attributes, 2, a.worker));
    a.release();
    b.release();
}

// Two valid participants with different secrets: both are created without trouble, and the
// difference shows only when they meet.
TEST_F(SecureParticipants, PeerWithoutTheCredentialFailsTheHandshake)
{
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pc = create(makeSecret("other"));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pc, nullptr);
    Side a(pa), c(pc);
    testsupport::LogCapture log;
    EXPECT_EQ(handshake(a, c), DDS_TRUST_VALIDATION_FAILED);
    /* No shared secret: no crypto state for the peer. */
    DDS_ParticipantGenericMessage *tokens = nullptr;
    // Which side started is not known beforehand. If a has no handshake handle, c was the
    // initiator and has one, so the chosen side can at least attempt the next step.
    Side &side = a.handshake != 0 ? a : c;
    Side &other = a.handshake != 0 ? c : a;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
            side.core, &side.remotePermissions, &side.secret, &side.remoteCrypto, &tokens, side.handshake,
            side.remoteIdentity, side.state->handles.identity, nullptr, nullptr, side.state->handles.crypto,
            &side.state->record, &other.state->tokens.permissions_token, other.prefix, side.worker));
    EXPECT_EQ(tokens, nullptr);
    // The failed call leaves the handle at 0, so release does not try to unregister anything for
    // the peer.
    EXPECT_EQ(side.remoteCrypto, 0u);
    a.release();
    c.release();
}

// Completes one good handshake and then offers it input that must be refused. It also checks which
// refusals show at the normal log level and which at the remote verbosity alone.
TEST_F(SecureParticipants, MalformedReplayedAndUnknownHandshakeInputIsRefused)
{
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pb = create(secret_);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    Side a(pa), b(pb);
    ASSERT_EQ(handshake(a, b), DDS_TRUST_VALIDATION_OK);
    /* The initiator's last message is the final one. */
    ASSERT_NE(a.out, nullptr);
    const char *lastClass = DDS_DataHolderSeq_get_reference(&a.out->message_data, 0)->class_id;
    // handshake does not say who started. The token class of a message tells: if the one held by a
    // contains "Final", a was the initiator; with another class the roles are the other way round.
    Side &initiator = lastClass != nullptr && std::strstr(lastClass, "Final") != nullptr ? a : b;
    Side &replier = &initiator == &a ? b : a;
    testsupport::LogCapture log;
    /* The final message again: the handshake is over. */
    DDS_ParticipantGenericMessage *again = nullptr;
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(replier.core, &again, initiator.out,
                                                                       replier.handshake, initiator.prefix,
                                                                       replier.worker),
              DDS_TRUST_VALIDATION_FAILED);
    // Returns whatever the failed call may have left in the slot and sets it to null for the next
    // call.
    replier.give(again, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    /* A message for a handshake that does not exist; like every failed handshake message, it
     * shows only at the remote verbosity. */
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(replier.core, &again, initiator.out, 987654,
                                                                       initiator.prefix, replier.worker),
              DDS_TRUST_VALIDATION_FAILED);
    replier.give(again, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    EXPECT_FALSE(log.contains("process_handshake returned VALIDATION_FAILED"));
    {
        // The logger is one object for the whole process, so the verbosity is raised for a single
        // call and restored right after it.
        KOVA_Config_Logger *remoteLogger = KOVA_Config_Logger_get_instance();
        const KOVA_Config_LogVerbosity before = KOVA_Config_Logger_get_verbosity(remoteLogger);
        KOVA_Config_Logger_set_verbosity(remoteLogger, KOVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE);
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(replier.core, &again, initiator.out,
                                                                           987654, initiator.prefix, replier.worker),
                  DDS_TRUST_VALIDATION_FAILED);
        KOVA_Config_Logger_set_verbosity(remoteLogger, before);
        replier.give(again, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
        EXPECT_TRUE(log.contains("process_handshake returned VALIDATION_FAILED")) << log.joined();
    }
    /* A message without a token, and one whose token is of another kind. */
    DDS_ParticipantGenericMessage *empty =
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(replier.channel, 0,
                                                                                    replier.worker);
    ASSERT_NE(empty, nullptr);
    // A handle of its own, so the handle of the finished handshake is not overwritten. It has to
    // remain 0 through the refusals below.
    DDS_TrustPluginHandle fresh = 0;
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(replier.core, &fresh, &again, empty,
                                                                          replier.remoteIdentity,
                                                                          replier.state->handles.identity,
                                                                          initiator.prefix, nullptr, replier.worker),
              DDS_TRUST_VALIDATION_FAILED);
    // Unlike the refusals that come from the plug-in, a message without a token is reported at the
    // normal verbosity.
    EXPECT_TRUE(log.contains("HandshakeMessageIn token.")) << log.joined();
    // Gives the message one token, so it gets past the check that refused it before and the class
    // id set next decides.
    ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&empty->message_data, 1, 1));
    DDS_String_replace(&DDS_DataHolderSeq_get_reference(&empty->message_data, 0)->class_id, "DDS:Auth:Other");
    /* A refused request is the remote's doing, logged at the remote verbosity (anyone can send
     * one: no error line per message). */
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    const KOVA_Config_LogVerbosity verbosity = KOVA_Config_Logger_get_verbosity(logger);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(replier.core, &fresh, &again, empty,
                                                                          replier.remoteIdentity,
                                                                          replier.state->handles.identity,
                                                                          initiator.prefix, nullptr, replier.worker),
              DDS_TRUST_VALIDATION_FAILED);
    EXPECT_FALSE(log.contains("begin_handshake_reply returned VALIDATION_FAILED"));
    replier.give(again, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    KOVA_Config_Logger_set_verbosity(logger, KOVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(replier.core, &fresh, &again, empty,
                                                                          replier.remoteIdentity,
                                                                          replier.state->handles.identity,
                                                                          initiator.prefix, nullptr, replier.worker),
              DDS_TRUST_VALIDATION_FAILED);
    KOVA_Config_Logger_set_verbosity(logger, verbosity);
    // The text "malformed handshake request" comes from the plug-in, which shows that this message
    // reached it.
    EXPECT_TRUE(log.contains("begin_handshake_reply returned VALIDATION_FAILED. Plugin message: malformed handshake "
                             "request"));
    EXPECT_EQ(fresh, 0u);
    replier.give(again, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    // Taken with kind 0, so it goes back with kind 0.
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(replier.channel, 0, empty,
                                                                               replier.worker);
    /* A key revision that does not exist. */
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(a.core, a.state->handles.crypto,
                                                                                  0x7ffffff0u, a.worker));
    // The revision number was not returned by a creation, and activating it must fail instead of
    // leaving the participant without a usable key.
    EXPECT_TRUE(log.contains("Local DP key revision. Plugin message: unknown key revision"));
    a.release();
    b.release();
}

// Repeats the first authentication step with different peer versions and looks at whether an
// additional request comes out.
TEST_F(SecureParticipants, OlderPeersGetTheLegacyAuthenticationRequest)
{
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pb = create(secret_);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    Side a(pa), b(pb);
    struct Case {
        DDS_UnsignedShort vendor;
        DDS_Octet major, minor;
        const char *classId;   // NULL: no request is sent
    };
    // The request goes out in the first row only: vendor 0x0101 at version 5.3. Version 5.4 of the
    // same vendor no longer gets it, and with vendor 0x0102 the same 5.3 does not count.
    const Case cases[] = {{0x0101, 5, 3, "com.vox.sec.auth.request"}, {0x0101, 5, 4, nullptr}, {0x0102, 5, 3, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minor);
        // Zeroed, so the vendor and the version are the only things the peer states about itself.
        DAVEParticipantParameter remote {};
        remote.vendorId = c.vendor;
        remote.productVersion = {c.major, c.minor, 0, 0};
        // The same call as in Side::begin, but with the peer's parameters where begin passes null;
        // the version is taken from there.
        const DDS_Long result = DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
                a.core, &a.remoteIdentity, &a.handshake, &a.request, &a.out, nullptr, a.state->handles.identity,
                &b.state->tokens.identity_token, b.prefix, nullptr, &remote, a.worker);
        // Sending or not sending the request has no bearing on whether the peer's identity is
        // accepted.
        EXPECT_NE(result, DDS_TRUST_VALIDATION_FAILED);
        if (c.classId == nullptr) {
            EXPECT_EQ(a.request, nullptr);
        } else {
            ASSERT_NE(a.request, nullptr);
            EXPECT_STREQ(a.request->message_class_id, c.classId);
            EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&a.request->message_data, 0)->class_id,
                         "com.vox.sec.use_530_auth_request");
            // Returned here under the legacy kind. Left to release, it would go back as an
            // ordinary authentication request.
            a.give(a.request, DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST_LEGACY);
        }
        // If a is the side to start, this holds its first handshake message, and the next case
        // would overwrite the pointer.
        a.give(a.out, DDS_TRUST_MESSAGE_KIND_HANDSHAKE);
    }
    a.release();
}

// A handshake-kind message is addressed to the remote participant, carries one token and the class
// id of its kind, from the participant's stateless writer.
TEST_F(SecureParticipants, PopulatedMessagesTakeTheClassIdOfTheirKind)
{
    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    Side s(p);
    // The first twelve octets are the peer's prefix, and the last four are the entity id 0x1c1 of
    // a participant.
    const DDS_GUID_t remote = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0xc1}};
    // One row for each kind tried. Kind 0 belongs to no message and gets "UNKNOWN" instead of a
    // failure.
    const struct {
        DDS_Long kind;
        const char *classId;
    } cases[] = {{DDS_TRUST_MESSAGE_KIND_HANDSHAKE, "dds.sec.auth"},
                 {DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST_LEGACY, "com.vox.sec.auth.request"},
                 {DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, "dds.sec.participant_crypto_tokens"},
                 {DDS_TRUST_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS, "dds.sec.datareader_crypto_tokens"},
                 {DDS_TRUST_MESSAGE_KIND_AUTH_REQUEST, "dds.sec.auth_request"},
                 {DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL, "dds.sec.key_revision_tokens"},
                 {DDS_TRUST_MESSAGE_KIND_IDENTITY_CREDENTIAL, "dds.sec.identity_credential_token"},
                 {0, "UNKNOWN"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Taken with kind 0 in every row, so the class id checked below follows from the kind
        // given to the populate call and not from the one the sample was fetched with.
        DDS_ParticipantGenericMessage *m =
                DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(s.channel, 0, s.worker);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(m, s.core, &remote,
                                                                                                   c.kind, s.worker));
        EXPECT_STREQ(m->message_class_id, c.classId);
        EXPECT_EQ(DDS_DataHolderSeq_get_length(&m->message_data), 1);
        EXPECT_EQ(std::memcmp(&m->destination_participant_key, &remote, sizeof(remote)), 0);
        // Octets 12 to 15 of a GUID are its entity id. The remote GUID above ends in 0xc1, so 0xc3
        // also shows that the source is a writer of this side and not a copy of the destination.
        EXPECT_EQ(m->message_identity.source_guid.value[12], 0x00);
        EXPECT_EQ(m->message_identity.source_guid.value[13], 0x02);
        EXPECT_EQ(m->message_identity.source_guid.value[15], 0xc3);
        // Taken out before the sample goes back, so the return does not come across the class id
        // that the populate call put there.
        m->message_class_id = nullptr;
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(s.channel, 0, m, s.worker);
    }
    testsupport::LogCapture log;
    // A null sample is refused with a log line instead of being written to.
    EXPECT_FALSE(DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(nullptr, s.core, &remote,
                                                                                                1, s.worker));
    EXPECT_TRUE(log.contains("Handshake common fields.")) << log.joined();
}

// Calls forwarders one by one on a single participant, without a handshake: what they do with no
// participant, with a refusing plug-in, with unknown handles and with functions the suite does not
// provide.
TEST_F(SecureParticipants, PlainSlotsAndTheirFailures)
{
    DDS_DomainParticipant *p = create(secret_, {{"dds.sec.test.fail", "return_sharedsecret_handle"}});
    ASSERT_NE(p, nullptr);
    Side s(p);
    /* Slots 0 to 4 accept a participant without security. */
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(nullptr, 1, nullptr));
    // There is nothing to give back without a participant, so the call counts as done and does not
    // need a worker either.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(nullptr, 1, nullptr));
    testsupport::LogCapture log;
    // The refusal comes from the property set at creation, as the message shows, and not from the
    // made-up handle 99.
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(s.core, 99, s.worker));
    EXPECT_TRUE(log.contains("Shared secret handle. Plugin message: refused by test")) << log.joined();
    // Here the suite looks the handle up and does not find it; its message differs from the
    // injected one above.
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(s.core, 12345, s.worker));
    EXPECT_TRUE(log.contains("Identity handle. Plugin message: unknown handle"));
    /* Optional slots the suite leaves unset. */
    DDS_UnsignedLong signature = 7;
    // An unset function is not an error: the forwarder reports success and writes 0 over the 7, so
    // the caller does not send an old value as a signature.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardPrivateSign(s.core, &signature, nullptr, s.worker));
    EXPECT_EQ(signature, 0u);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardValidateIdentityStatus(s.core, nullptr, nullptr, s.worker), 6);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(s.core, s.worker), 0);
    // The participant's own functions give the same answers as the forwarders called directly
    // above.
    EXPECT_EQ(DDS_DomainParticipant_get_max_private_signature_sizeI(p), 0);
    EXPECT_TRUE(DDS_DomainParticipant_private_signI(p, &signature, nullptr));
    /* Subject names. */
    char name[64];
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardGetSubjectNameString(s.core, name, sizeof(name),
                                                                           s.state->handles.identity, s.worker),
              0x20d1000u);
    // A handle the suite does not know gets a code of its own, different from the success code for
    // the participant's own identity.
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardGetSubjectNameString(s.core, name, sizeof(name), 4242, s.worker),
              0x20d1018u);
    /* Submessage pre-processing maps the plug-in's category: a writer's submessage is 2 for the
     * core, a reader's 1 (the participant opens what it protected itself); what is no secure
     * submessage is refused. */
    uint8_t heartbeat[32] = {0x07, 0x01, 28, 0};
    // The participant is sender and receiver at once: its own crypto handle is the recipient when
    // sealing and both sides when the result is pre-processed, so no peer is needed.
    DDS_TrustPluginHandle own = s.state->handles.crypto;
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer);
        uint8_t secure[128];
        // The header announces 28 octets after its own 4, which together fill the 32 of the array.
        DDS_TrustBuffer plain {heartbeat, sizeof(heartbeat), sizeof(heartbeat)};
        DDS_TrustBuffer sealed {secure, 0, sizeof(secure)};
        ASSERT_TRUE(writer ? DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage(
                                     s.core, &sealed, &plain, 0, nullptr, &own, s.worker)
                           : DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage(
                                     s.core, &sealed, &plain, 0, nullptr, &own, s.worker));
        // Protection adds 56 octets, so 32 become 88, which fits the 128 octets of the buffer.
        EXPECT_EQ(sealed.length, sizeof(heartbeat) + 56u);
        DDS_Long category = -1;
        DDS_TrustPluginHandle remoteEndpoint = 0, localEndpoint = 0;
        EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(
                s.core, &category, &remoteEndpoint, &localEndpoint, &sealed, &own, &own, s.worker));
        EXPECT_EQ(category, writer ? 2 : 1);
        // The first octet is the submessage id. The rest is still properly sealed, so the id alone
        // causes the refusal.
        secure[0] = 0x15;  // no SEC_PREFIX
        EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(
                s.core, &category, &remoteEndpoint, &localEndpoint, &sealed, &own, &own, s.worker));
    }
    /* Topic attributes as the core reads them. */
    DDS_Octet topic[4] = {9, 9, 9, 9};
    // The octets start at 9, so the 1 and the 0 checked below must have been written by the call.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(s.core, topic,
                                                                           s.state->record.permissions_handle,
                                                                           "Square", s.worker));
    EXPECT_EQ(topic[0], 1);
    EXPECT_EQ(topic[2], 0);
    /* The secure channel's handshake samples go back whole. */
    DDS_ParticipantGenericMessage *m =
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(s.channel, 1, s.worker);
    ASSERT_NE(m, nullptr);
    // A sample fetched with kind 1 already carries its class id and has room for one token, so the
    // sender need not allocate.
    EXPECT_STREQ(m->message_class_id, "dds.sec.auth");
    EXPECT_EQ(DDS_DataHolderSeq_get_maximum(&m->message_data), 1);
    s.give(m, 1);
}

}  // namespace

namespace {

// What the installed check has seen and what it is to answer. The check is a plain function
// without a parameter of its own, so this lives in a global that a test resets before use.
struct CheckCall {
    int count = 0;
    // -1 means not called yet; recordingCheck stores -2 for a call that came without participant
    // data.
    DDS_Long domain = -1;
    bool answer = true;
};
CheckCall g_checkCall;

// Counts the call and stores the domain, or -2 if no participant data came with it. A stored 0
// therefore proves two things at once: the data arrived, and the domain was 0.
DDS_Boolean recordingCheck(DDS_TrustAccessControlPlugin *, DDS_TrustPluginHandle, DDS_Long domain_id,
                           const void *participant_data, DDS_TrustPluginException *)
{
    ++g_checkCall.count;
    g_checkCall.domain = participant_data != nullptr ? domain_id : -2;
    return g_checkCall.answer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

// Installing works only with a secure participant and a function: the three refused attempts lack
// the participant, its security or the function. After that the forwarder is called twice, with
// the function agreeing and then refusing.
TEST_F(SecureParticipants, AnInstalledRemoteParticipantCheckDecidesInPlaceOfThePlugins)
{
    EXPECT_FALSE(DDS_DomainParticipant_set_check_remote_participant(nullptr, recordingCheck));

    // Without security nothing is installed.
    DDS_DomainParticipant *plain =
            DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    // Made without create, so it has to be entered here for TearDown.
    made_.push_back(plain);
    EXPECT_FALSE(DDS_DomainParticipant_set_check_remote_participant(plain, recordingCheck));

    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(DDS_DomainParticipant_set_check_remote_participant(p, nullptr));
    ASSERT_TRUE(DDS_DomainParticipant_set_check_remote_participant(p, recordingCheck));

    // The core's check of an updated remote participant now reaches the installed function.
    DAVEParticipantParameter parameter;
    DAVEParticipantParameter_initialize(&parameter);
    DISCBuiltinTopicParticipantData remote{};
    // The first three words are the same as in prefix below, so the record and the address name
    // one participant.
    remote.guid = DAVEGuid{{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x000001c1u}};
    remote.parameter = &parameter;
    DDS_ParticipantTrustCoreRecord local{};
    local.is_access_protected = 1;
    const DDS_UnsignedLong prefix[3] = {0x01020304u, 0x05060708u, 0x090a0b0cu};
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(p);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(p);
    // Clears what earlier use may have left, so the counts below belong to this test's calls.
    g_checkCall = CheckCall{};
    // The permissions handle 7 was not issued by the suite. The call can still succeed, because
    // the installed function decides and does not look at the handle.
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess(core, 7, prefix, &local,
                                                                                             &remote, worker));
    EXPECT_EQ(g_checkCall.count, 1);
    EXPECT_EQ(g_checkCall.domain, 0);
    g_checkCall.answer = false;
    {
        testsupport::LogCapture log;
        // The function's refusal becomes the forwarder's result; the suite is not asked for a
        // second opinion that could overrule it.
        EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess(
                core, 7, prefix, &local, &remote, worker));
        EXPECT_TRUE(log.contains("Invalid remote DP")) << log.joined();
    }
    EXPECT_EQ(g_checkCall.count, 2);
    DAVEParticipantParameter_finalize(&parameter);
}

namespace {

/* N octets of heap user data, released with the record's finalize. */
void heapOctets(DAVEOctetSequence &seq, DDS_Long n)
{
    seq.buffer = static_cast<uint8_t *>(VOXOsapiHeap_calloc(static_cast<size_t>(n), 1));
    // Length and maximum are equal, so the sequence is full with exactly n octets, and n alone
    // decides whether a limit is met.
    seq.length = seq.maximum = static_cast<uint32_t>(n);
}

// Copies the text with its terminator to the heap, because the endpoint parameter's finalize frees
// its names. A string literal assigned directly would be freed as if it had been allocated.
char *heapText(const char *text)
{
    auto *copy = static_cast<char *>(VOXOsapiHeap_malloc(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
}

/* A remote writer's or reader's discovery record on "Square" with N octets of user data. */
struct RemoteEndpoint {
    // Owns the two names and the user data until the destructor finalizes it.
    DAVEEndpointParameter p {};
    // Points to p inside the same object. Do not copy a RemoteEndpoint: the copy's record would
    // still point to the original, and both destructors would free the same names.
    DISCBuiltinTopicPublicationData record {};
    // The owning participant and the endpoint share the prefix and differ in the entity id, so the
    // record reads as one sent by the participant with that prefix.
    explicit RemoteEndpoint(const DDS_UnsignedLong *prefix, DDS_UnsignedLong entity, DDS_Long userData,
                            const char *topic = "Square")
    {
        DAVEEndpointParameter_initialize(&p);
        p.participantGuid = DAVEGuid{{prefix[0], prefix[1], prefix[2], 0x1c1u}};
        p.guid = DAVEGuid{{prefix[0], prefix[1], prefix[2], entity}};
        p.topicName = heapText(topic);
        p.typeName = heapText("ShapeType");
        heapOctets(p.userData, userData);
        record = {p.participantGuid, p.guid, &p};
    }
    ~RemoteEndpoint() { DAVEEndpointParameter_finalize(&p); }
};

}  // namespace

// What a remote participant, writer or reader brings is held to this participant's resource
// limits before access control sees it: one octet of user data beyond them refuses it.
TEST_F(SecureParticipants, RemoteDataBeyondTheResourceLimitsIsRefused)
{
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pb = create(secret_);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    Side a(pa), b(pb);
    ASSERT_EQ(handshake(a, b), DDS_TRUST_VALIDATION_OK);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(pa, &qos), DDS_RETCODE_OK);
    // Copied as a whole, since the QoS it comes from is finalized in the next line and the limits
    // are needed through the rest of the test.
    const DDS_DomainParticipantResourceLimitsQosPolicy limits = qos.resource_limits;
    DDS_DomainParticipantQos_finalize(&qos);
    // The cases below use the limit and one more than it, which makes sense only for a positive
    // number.
    ASSERT_GT(limits.participant_user_data_max_length, 0);

    // The oversized case goes first: it must leave a.remoteCrypto at 0, which could not be checked
    // once the fitting case had registered the peer.
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits);
        DAVEParticipantParameter parameter;
        DAVEParticipantParameter_initialize(&parameter);
        // With a limit of 256, for example, 257 octets are refused and 256 accepted, so the limit
        // itself still fits.
        heapOctets(parameter.userData, limits.participant_user_data_max_length + (fits ? 0 : 1));
        DISCBuiltinTopicParticipantData remote {};
        remote.guid = DAVEGuid{{b.prefix[0], b.prefix[1], b.prefix[2], 0x1c1u}};
        remote.parameter = &parameter;
        testsupport::LogCapture log;
        DDS_ParticipantGenericMessage *tokens = nullptr;
        // Comparing with 0 turns the C boolean into a bool that can be set against fits.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
                          a.core, &a.remotePermissions, &a.secret, &a.remoteCrypto, &tokens, a.handshake,
                          a.remoteIdentity, a.state->handles.identity, &remote, nullptr, a.state->handles.crypto,
                          &a.state->record, &b.state->tokens.permissions_token, b.prefix, a.worker) != 0,
                  fits);
        a.give(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
        // The permissions handle is there even when the call as a whole failed, so the next check
        // and release can use it.
        ASSERT_NE(a.remotePermissions, 0u);
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess(
                          a.core, a.remotePermissions, b.prefix, &a.state->record, &remote, a.worker) != 0,
                  fits);
        if (!fits) {
            EXPECT_TRUE(log.contains("unmatched user data max length")) << log.joined();
            EXPECT_TRUE(log.contains("disc ParticipantBuiltinTopicData to dds ParticipantBuiltinTopicData."));
            EXPECT_EQ(a.remoteCrypto, 0u);
        }
        DAVEParticipantParameter_finalize(&parameter);
    }

    struct Case {
        const char *what;
        DDS_UnsignedLong entity;
        DDS_Long limit;
        bool writer;
    };
    // The writer and the reader have limits of their own, so each is tested against its own value.
    const Case cases[] = {{"writer", 0x00000102u, limits.writer_user_data_max_length, true},
                          {"reader", 0x00000107u, limits.reader_user_data_max_length, false}};
    for (const Case &c : cases) {
        for (const bool fits : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fits ? " fits" : " too large"));
            ASSERT_GT(c.limit, 0);
            // Built on b's prefix, since a holds permissions for that peer.
            RemoteEndpoint endpoint(b.prefix, c.entity, c.limit + (fits ? 0 : 1));
            testsupport::LogCapture log;
            const bool allowed =
                    c.writer ? DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(
                                       a.core, a.remotePermissions, &endpoint.record, a.worker) != 0
                             : DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(
                                       a.core, a.remotePermissions, &endpoint.record, a.worker) != 0;
            EXPECT_EQ(allowed, fits) << log.joined();
            if (!fits) {
                EXPECT_TRUE(log.contains("unmatched user data max length")) << log.joined();
            }
        }
        // A topic that is neither read nor write protected decides before the record is looked
        // at: even an endpoint beyond the limits is accepted, without a conversion message.
        RemoteEndpoint open(b.prefix, c.entity, c.limit + 1, "DCPSUnprotected");
        testsupport::LogCapture log;
        // One octet over the limit and still accepted: for this topic the user data is not
        // converted, as the absence of the message below confirms.
        EXPECT_TRUE(c.writer ? DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(
                                       a.core, a.remotePermissions, &open.record, a.worker) != 0
                             : DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(
                                       a.core, a.remotePermissions, &open.record, a.worker) != 0)
                << c.what;
        EXPECT_FALSE(log.contains("unmatched user data max length")) << log.joined();
    }
    a.release();
    b.release();
}

namespace {

// Replaces the suite's get_shared_secret and answers that there is none, leaving the handle and
// the exception as they are.
DDS_Boolean noSharedSecret(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle *, DDS_TrustPluginHandle, void *,
                           DDS_TrustPluginHandle, DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_FALSE;
}

}  // namespace

// With unauthenticated participants allowed and no shared secret, a peer is let in without crypto
// registration; one registered before still gets this participant's crypto tokens.
TEST_F(SecureParticipants, UnauthenticatedPeersWithoutSharedSecret)
{
    stayDisabled();
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pb = create(secret_);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    Side a(pa), b(pb);
    ASSERT_EQ(handshake(a, b), DDS_TRUST_VALIDATION_OK);
    // A copy, so unauthenticated peers are allowed in these calls only and the participant's own
    // record keeps its setting.
    DDS_ParticipantTrustCoreRecord record = a.state->record;
    record.allow_unauthenticated_participants = 1;
    // A reference into the suite the participant uses: an assignment takes effect at once, so the
    // original function has to be put back.
    DDS_TrustAuthenticationPlugin &A = a.state->plugins.suite->authentication;
    auto *const original = A.get_shared_secret;
    A.get_shared_secret = noSharedSecret;
    // The same call each time; what differs between the steps is the function installed and the
    // handles a already holds.
    auto authenticated = [&](DDS_ParticipantGenericMessage **tokens) {
        return DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
                       a.core, &a.remotePermissions, &a.secret, &a.remoteCrypto, tokens, a.handshake,
                       a.remoteIdentity, a.state->handles.identity, nullptr, nullptr, a.state->handles.crypto,
                       &record, &b.state->tokens.permissions_token, b.prefix, a.worker) != 0;
    };
    DDS_ParticipantGenericMessage *tokens = nullptr;
    EXPECT_TRUE(authenticated(&tokens));
    EXPECT_EQ(tokens, nullptr);
    // The peer was let in, but nothing was registered for it: no crypto handle, no secret and no
    // tokens to send.
    EXPECT_EQ(a.remoteCrypto, 0u);
    EXPECT_EQ(a.secret, 0u);
    /* Registered with a shared secret earlier: the tokens still go. */
    A.get_shared_secret = original;
    ASSERT_TRUE(authenticated(&tokens));
    a.give(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
    ASSERT_NE(a.remoteCrypto, 0u);
    // Gives back the secret but keeps remoteCrypto, which makes the third situation: a peer that
    // is registered although no secret can be had.
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(a.core, a.secret, a.worker));
    // The forwarder received the handle by value and cannot clear it; left as it was, release
    // would return it a second time.
    a.secret = 0;
    A.get_shared_secret = noSharedSecret;
    EXPECT_TRUE(authenticated(&tokens));
    // Put back before the checks and before release, which needs the suite as it was.
    A.get_shared_secret = original;
    // The tokens depend on the existing registration and not on the secret, which is still 0.
    EXPECT_NE(tokens, nullptr);
    EXPECT_EQ(a.secret, 0u);
    a.give(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
    a.release();
    b.release();
}

namespace {

// What the stub below reports as the plug-in's participant; null means that it names none.
DDS_DomainParticipant *g_statusParticipant = nullptr;

void *statusParticipant(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginHandle)
{
    return g_statusParticipant;
}

}  // namespace

// The authentication plug-in's status change reaches the participant it names; a plug-in that
// names none is told so.
TEST_F(SecureParticipants, StatusChangesReachTheParticipantThePluginNames)
{
    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    // A table of the test's own, zeroed except for the one function, so the suite of p is not
    // changed.
    DDS_TrustAuthenticationPlugin table {};
    table.get_domain_participant = statusParticipant;
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    const KOVA_Config_LogVerbosity verbosity = KOVA_Config_Logger_get_verbosity(logger);
    // Raised so that the status line is shown; restored further down, before the last checks.
    KOVA_Config_Logger_set_verbosity(logger, KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    testsupport::LogCapture log;
    g_statusParticipant = nullptr;
    // Names no participant, so the change of handle 5 to status 2 cannot be delivered and the log
    // must say so.
    DDS_DomainParticipantTrustPlugins_on_status_changed(&table, 5, 2);
    EXPECT_TRUE(log.contains("DDS participant from authentication plugin")) << log.joined();
    g_statusParticipant = p;
    DDS_DomainParticipantTrustPlugins_on_status_changed(&table, 5, 2);
    KOVA_Config_Logger_set_verbosity(logger, verbosity);
    // TearDown deletes the participant, so the global must not keep pointing to it.
    g_statusParticipant = nullptr;
    EXPECT_TRUE(log.contains("Security status of handle 5 changed to 2.")) << log.joined();
    EXPECT_FALSE(log.contains("change security status"));
}

namespace {

// The stubs below are plain functions, so a test sets what they answer through this pointer and
// g_stubValue.
const char *g_stubMessage = nullptr;
DDS_Long g_stubValue = 0;

// Fails with or without a message, depending on g_stubMessage, so both ways of reporting the
// failure can be tested.
DDS_Boolean stubLog(DDS_TrustLoggingPlugin *, DDS_Long, void *, void *, void *, DDS_TrustPluginException *ex)
{
    ex->message = g_stubMessage;
    return DDS_BOOLEAN_FALSE;
}

// Reports success with a category the test chooses, so a refusal must be the forwarder's own
// decision.
DDS_Boolean stubPreprocess(DDS_TrustInterceptorPlugin *, DDS_Long *category, void *, void *, void *, void *, void *,
                           ZIZOWorker *, DDS_TrustPluginException *)
{
    *category = g_stubValue;
    return DDS_BOOLEAN_TRUE;
}

DDS_Long stubSignatureSize(DDS_TrustAuthenticationPlugin *, DDS_TrustPluginException *)
{
    return g_stubValue;
}

// Returns a result code and leaves the name buffer unwritten, so the tests look at the code alone.
DDS_Long stubSubjectString(DDS_TrustAuthenticationPlugin *, char *, DDS_UnsignedLong, DDS_TrustPluginHandle,
                           DDS_TrustPluginException *)
{
    return g_stubValue;
}

// Says that the peer has no credential token; installed only after the handshake has succeeded.
DDS_Boolean noPeerCredential(DDS_TrustAuthenticationPlugin *, DDS_TrustToken *, DDS_TrustPluginHandle,
                             DDS_TrustPluginException *)
{
    return DDS_BOOLEAN_FALSE;
}

}  // namespace

// The forwarders' own decisions on what a plug-in answers: a failed log call with and without a
// message, the categories of a pre-processed submessage, a negative signature size, the results of
// a subject-name query, and a peer without a credential token when access is not protected.
TEST_F(SecureParticipants, ForwardersMapWhatThePluginsAnswer)
{
    // The stubs go into a table the participants use, so no engine thread may be running while it
    // changes.
    stayDisabled();
    DDS_DomainParticipant *pa = create(secret_);
    DDS_DomainParticipant *pb = create(secret_);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    Side a(pa), b(pb);
    DDS_TrustPluginSuite &suite = *a.state->plugins.suite;
    // The whole table is saved by value, so one assignment undoes the four replacements below.
    const DDS_TrustPluginSuite saved = suite;
    suite.logging.log = stubLog;
    suite.interceptor.preprocess_interceptor_submsg = stubPreprocess;
    suite.authentication.get_max_private_signature_size = stubSignatureSize;
    suite.authentication.get_subject_name_string_from_subject_name_handle = stubSubjectString;
    {
        testsupport::LogCapture log;
        g_stubMessage = nullptr;
        EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardLog(a.core, 2, nullptr, nullptr, nullptr, a.worker));
        // A failure without a message is still returned to the caller, but no line with an empty
        // text is written.
        EXPECT_FALSE(log.contains("Security plugin returned error message")) << log.joined();
        g_stubMessage = "disk full";
        EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_forwardLog(a.core, 2, nullptr, nullptr, nullptr, a.worker));
        EXPECT_TRUE(log.contains("Security plugin returned error message: \"disk full\".")) << log.joined();
    }
    const struct {
        DDS_Long plugin;
        bool ok;
        // The plug-in's 2 stays 2 and its 3 becomes 1. Other answers, such as 1 and 7, are refused
        // and set the category to 0, although the plug-in reported success.
        DDS_Long core;
    } categories[] = {{2, true, 2}, {3, true, 1}, {1, false, 0}, {7, false, 0}};
    for (const auto &c : categories) {
        SCOPED_TRACE(c.plugin);
        g_stubValue = c.plugin;
        DDS_Long category = -1;
        testsupport::LogCapture quiet;
        // The null pointers are acceptable here because the stub does not look at them.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(
                          a.core, &category, nullptr, nullptr, nullptr, nullptr, nullptr, a.worker) != 0,
                  c.ok);
        EXPECT_EQ(category, c.core);
    }
    {
        testsupport::LogCapture log;
        g_stubValue = -3;
        // The negative size is passed on as it came, so the caller can see the failure, and it is
        // logged as well.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(a.core, a.worker), -3);
        EXPECT_TRUE(log.contains("Maximum private signature size.")) << log.joined();
    }
    const struct {
        DDS_Long plugin;
        // 0, 2 and 3 have codes of their own, and the other answers tried, 1 and 9, share
        // 0x20d1001. That shared code is the failure, and the check below expects a log line for
        // it alone.
        DDS_UnsignedLong core;
    } subjects[] = {{0, 0x20d1000u}, {2, 0x20d1002u}, {3, 0x20d100du}, {1, 0x20d1001u}, {9, 0x20d1001u}};
    for (const auto &c : subjects) {
        SCOPED_TRACE(c.plugin);
        g_stubValue = c.plugin;
        char name[32];
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_forwardGetSubjectNameString(a.core, name, sizeof(name),
                                                                               a.state->handles.identity, a.worker),
                  c.core);
        EXPECT_EQ(log.contains("Subject name string from subject name handle."), c.core == 0x20d1001u);
    }
    // The real functions must be back before the handshake below.
    suite = saved;

    /* Access not protected: a peer without a credential token is still registered. */
    ASSERT_EQ(handshake(a, b), DDS_TRUST_VALIDATION_OK);
    DDS_ParticipantTrustCoreRecord record = a.state->record;
    record.is_access_protected = 0;
    // Replaced after the handshake, so authentication itself is complete and only the credential
    // is lacking.
    suite.authentication.get_authenticated_peer_credential_token = noPeerCredential;
    DDS_ParticipantGenericMessage *tokens = nullptr;
    const bool registered = DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
                                    a.core, &a.remotePermissions, &a.secret, &a.remoteCrypto, &tokens, a.handshake,
                                    a.remoteIdentity, a.state->handles.identity, nullptr, nullptr,
                                    a.state->handles.crypto, &record, &b.state->tokens.permissions_token, b.prefix,
                                    a.worker) != 0;
    // Restored before the checks and before release returns handles to the suite.
    suite = saved;
    EXPECT_TRUE(registered);
    EXPECT_NE(a.remoteCrypto, 0u);
    // Without a credential there is nothing to validate permissions from, so this stays 0 while
    // the crypto registration goes ahead.
    EXPECT_EQ(a.remotePermissions, 0u);
    EXPECT_NE(tokens, nullptr);
    a.give(tokens, DDS_TRUST_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
    a.release();
    b.release();
}

// The secure channel is enabled with its participant, whose core runs the builtin secure
// endpoints; a channel over a participant without a security layer cannot be enabled.
TEST_F(SecureParticipants, SecureChannelIsEnabledWithItsParticipant)
{
    DDS_DomainParticipant *p = create(secret_);
    ASSERT_NE(p, nullptr);
    auto *channel = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(p->secure_channel);
    // 0 is success here and 1 failure, the opposite of the forwarders' booleans. The channel was
    // enabled together with p, so this also shows that enabling it again does no harm.
    EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannel_enableI(channel, nullptr), 0);

    DDS_DomainParticipant *plain =
            DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    // A channel of the test's own over a participant without security. It can be initialized, and
    // the refusal comes only when it is enabled.
    DDS_DomainParticipantTrustPluginsChannel other;
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(
                      &other, DDS_DomainParticipant_get_presentation_participantI(plain), nullptr),
              0);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannel_enableI(&other, nullptr), 1);
        // A null channel is refused like an unsuitable one.
        EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannel_enableI(nullptr, nullptr), 1);
        EXPECT_TRUE(log.contains("Secure channel.")) << log.joined();
    }
    // Finalized before its participant is deleted, because it was set up on that participant's
    // core.
    DDS_DomainParticipantTrustPluginsChannel_finalize(&other, nullptr);
    // Deleted here and not entered in made_, so TearDown does not see it.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, plain), DDS_RETCODE_OK);
}

// A writer or reader whose data its endpoint attributes protect is served by the protected
// instance-state variant, which needs the participant's flags to protect both the instance-state
// channel (bit 3) and the service-request channel (bit 0); without them its creation fails. One
// whose data is not protected is served by the plain variant.
TEST_F(SecureParticipants, ProtectedInstanceStateVariantFollowsTheParticipantsFlags)
{
    // Which instance-state variant is expected to serve the endpoints, or Refused if none can.
    enum class Variant { Protected, Plain, Refused };
    const std::string depth = "dds.participant.trust_plugins.key_revision_max_history_depth";
    // The key revision depth decides the flag of the instance-state channel, and "rtps" that of
    // the service-request channel. "payload,rtps" without key revision has protected data but just
    // the second flag, so it is refused. "rtps" alone leaves the data unprotected and gets the
    // plain variant.
    const struct {
        const char *what;
        const char *protection;
        bool keyRevision;
        Variant variant;
    } cases[] = {
            {"both channels protected", "payload,rtps", true, Variant::Protected},
            {"submessages protected", "submessage,rtps", true, Variant::Protected},
            {"instance-state channel not protected", "payload,rtps", false, Variant::Refused},
            {"service-request channel not protected", "payload", true, Variant::Refused},
            {"data not protected", "rtps", true, Variant::Plain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both topic lists are opened with "*". By default Circle may not be read, and the reader
        // would then be refused for its permissions and not for the flags under test.
        std::vector<std::pair<std::string, std::string>> extra = {
                {"dds.sec.access.protection", c.protection}, {"dds.sec.access.publish", "*"},
                {"dds.sec.access.subscribe", "*"}};
        if (c.keyRevision) {
            extra.emplace_back(depth, "4");
        }
        DDS_DomainParticipant *p = create(secret_, extra);
        ASSERT_NE(p, nullptr);
        // Checks the flags themselves before the endpoints, so a failure further down can be told
        // from a wrongly configured participant.
        EXPECT_EQ(DDS_DomainParticipant_isInstanceStateConsistencyProtected(p) != 0, c.keyRevision);
        EXPECT_EQ(DDS_DomainParticipant_isServiceRequestProtected(p) != 0,
                  std::string(c.protection).find("rtps") != std::string::npos);
        // A keyed type, since instance states belong to keyed data. It is registered first because
        // the topics refer to it by name.
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(p, DDS_KeyedStringTypeSupport_get_type_name()),
                  DDS_RETCODE_OK);
        /* The writer and the reader on topics of their own: they do not match each other. */
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Square", DDS_KeyedStringTypeSupport_get_type_name(),
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *readTopic = DDS_DomainParticipant_create_topic(
                p, "Circle", DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        ASSERT_NE(readTopic, nullptr);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataWriterQos wqos;
        DDS_DataReaderQos rqos;
        DDS_DataWriterQos_initialize(&wqos);
        DDS_DataReaderQos_initialize(&rqos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wqos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &rqos), DDS_RETCODE_OK);
        // Both endpoints ask for reliable delivery with recovery of instance states, which is the
        // service the variants provide.
        wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wqos.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
        rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rqos.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
        testsupport::LogCapture log;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &wqos, nullptr, 0);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(readTopic),
                                                                  &rqos, nullptr, 0);
        // Selects the variant that must exist; it has a meaning only in the cases that are not
        // refused.
        const bool secure = c.variant == Variant::Protected;
        if (c.variant == Variant::Refused) {
            EXPECT_EQ(writer, nullptr);
            EXPECT_EQ(reader, nullptr);
            // The log names the configuration as the cause, which tells this refusal from one by
            // the access control.
            EXPECT_TRUE(log.contains("Invalid trust configuration.")) << log.joined();
        } else {
            EXPECT_NE(writer, nullptr);
            EXPECT_NE(reader, nullptr);
            // The publisher and the subscriber each have the expected variant and not the other
            // one, so protected data cannot end up on the plain channel unnoticed.
            EXPECT_NE(DDS_Publisher_getInstanceStateWriterI(publisher, secure), nullptr);
            EXPECT_EQ(DDS_Publisher_getInstanceStateWriterI(publisher, !secure), nullptr);
            EXPECT_NE(DDS_Subscriber_getInstanceStateReaderI(subscriber, secure), nullptr);
            EXPECT_EQ(DDS_Subscriber_getInstanceStateReaderI(subscriber, !secure), nullptr);
        }
        DDS_DataWriterQos_finalize(&wqos);
        DDS_DataReaderQos_finalize(&rqos);
        // Emptied in each round, also after a refusal, since the topics, publisher and subscriber
        // exist even then.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    }
}
