// The participant's discovery-component queries: local entities by builtin-topic key, the listing
// of discovered participants with its parameters, the announcement destinations, the initial
// peers and the unicast locators of a peer descriptor.
#include <gtest/gtest.h>

#include "redevadi.h"
#include "domain/dds_c_domain_participant_discovery_component.h"
#include "domain/dds_c_domain_participant_peers_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "test_support.h"

namespace {

using testsupport::waitUntil;

// Makes a participant in domain 43 that runs over UDPv4 alone and has `peer` as its one initial
// peer. The multicast receive addresses are emptied, so discovery rests on the peer descriptor,
// which is what lets the second test predict exact destination counts. Returns what the factory
// returns, so callers check for null, and they delete the participant themselves.
DDS_DomainParticipant *create(DDS_DomainParticipantFactory *factory, const char *peer)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 1);
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup(peer);
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 43, &qos, nullptr, DDS_STATUS_MASK_NONE);
    // Frees the duplicated peer string along with the rest of the QoS. The participant keeps its
    // own copy: the second test still reads the descriptor back from it after this call.
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

// Packs the 16 octets of an entity's instance handle into the four 32-bit words of a builtin-topic
// key, first octet highest. Octets 01 02 03 04 become 0x01020304 whatever the host's byte order,
// and `value[3]` ends up holding octets 12 to 15, the entity id part of the GUID.
DDS_BuiltinTopicKey_t keyOf(DDS_Entity *entity)
{
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_BuiltinTopicKey_t key{};
    for (int i = 0; i < 4; ++i) {
        // The octets are widened before the shift because a plain octet would be promoted to a
        // signed int, and 0x80 or more shifted left by 24 does not fit there. The last octet is
        // not shifted and needs no cast.
        key.value[i] = (DDS_UnsignedLong{handle.value[4 * i]} << 24) | (DDS_UnsignedLong{handle.value[4 * i + 1]} << 16) |
                       (DDS_UnsignedLong{handle.value[4 * i + 2]} << 8) | handle.value[4 * i + 3];
    }
    return key;
}

TEST(ParticipantDiscoveryComponent, LocalEntitiesByKeyAndDiscoveredParticipants)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    // Both participants announce to indexes 0 to 3 on loopback, so they find each other whichever
    // of those indexes each one takes.
    DDS_DomainParticipant *a = create(factory, "[0-3]@127.0.0.1");
    DDS_DomainParticipant *b = create(factory, "[0-3]@127.0.0.1");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    DDS_Topic *topic = DDS_DomainParticipant_create_topic(a, "LookupTopic", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(a, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // One entity of each kind that a participant or its publisher and subscriber can hold here.
    // The lookups must give back the very same entity pointer, and the factory must find it
    // without being told which participant owns it.
    for (DDS_Entity *entity : {DDS_Topic_as_entity(topic), DDS_Publisher_as_entity(publisher),
                               DDS_Subscriber_as_entity(subscriber), DDS_DataWriter_as_entity(writer),
                               DDS_DataReader_as_entity(reader)}) {
        const DDS_BuiltinTopicKey_t key = keyOf(entity);
        EXPECT_EQ(entity, DDS_DomainParticipant_lookup_entity(a, &key));
        EXPECT_EQ(entity, DDS_DomainParticipantFactory_lookup_entity(factory, &key));
        EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_entity(b, &key));  // not b's
    }
    // A participant key, an unknown kind and bad arguments find nothing.
    DDS_BuiltinTopicKey_t key = keyOf(DDS_DomainParticipant_as_entity(a));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_entity(a, &key));
    // Only the last word changes, so the key still carries a's GUID prefix and the lookup fails on
    // the entity id alone.
    key.value[3] = 0x12345601u;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_entity(a, &key));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_entity(a, nullptr));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_entity(nullptr, &key));

    // The listing with its parameters: complete participants only, none by subject name.
    const DDS_InstanceHandle_t bHandle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(b));
    // Tells whether b's handle is in a's listing for the given filters. A call that does not
    // return OK reads as not listed, so a false result covers both a refused query and a list
    // without b. The sequence is made and finalized on each call because the lambda is polled.
    const auto listed = [&](DDS_Boolean bySubject, DDS_Boolean partial) {
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        bool found = false;
        if (DDS_DomainParticipant_getDiscoveredParticipantsWithParams(a, &seq, bySubject, "CN=x", partial) ==
            DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&seq); ++i) {
                found = found || DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&seq, i), &bHandle);
            }
        }
        DDS_InstanceHandleSeq_finalize(&seq);
        return found;
    };
    // Discovery runs in the background, hence the polling. It has to come first: once b is known
    // to be listed, the two false results below come from the filters and not from b being still
    // undiscovered.
    EXPECT_TRUE(waitUntil([&] { return listed(DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE); }));
    EXPECT_FALSE(listed(DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(listed(DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_resume_endpoint_discovery(a, &bHandle));

    // A participant that still holds entities cannot be deleted, so a's topic, publisher,
    // subscriber and endpoints go first. Nothing was created in b, which can be deleted directly.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(a));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, b));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, a));
}

TEST(ParticipantDiscoveryComponent, AnnouncementDestinationsPeersAndTheirLocators)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *a = create(factory, "[0-2]@127.0.0.1");
    ASSERT_NE(a, nullptr);
    // One destination per participant index of the peer.
    EXPECT_EQ(3, DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(a));
    // The destinations split by locator kind: all three are UDPv4, the only transport `create`
    // enables, which leaves none for UDPv6. A null participant gives -1, distinct from a valid
    // count of zero.
    EXPECT_EQ(3, DDS_DomainParticipant_getParticipantAnnouncementChannelDestinationsCount(a, DDS_LOCATOR_KIND_UDPv4));
    EXPECT_EQ(0, DDS_DomainParticipant_getParticipantAnnouncementChannelDestinationsCount(a, DDS_LOCATOR_KIND_UDPv6));
    EXPECT_EQ(-1, DDS_DomainParticipant_getParticipantAnnouncementChannelDestinationsCount(nullptr, -1));
    // A single number before the @ is the highest index, not the only one: 4 stands for indexes 0
    // to 4, five destinations, and 3 + 5 = 8. Removing the same descriptor takes those five away
    // again.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(a, "4@127.0.0.2"));
    EXPECT_EQ(8, DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(a));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_remove_peer(a, "4@127.0.0.2"));
    EXPECT_EQ(3, DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(a));
    // A range whose highest index is below its lowest reaches nobody: nothing added or removed.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_add_peer(a, "[5-2]@127.0.0.2"));
    EXPECT_EQ(3, DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(a));
    // This names the address of the configured peer on purpose: the empty range must leave that
    // peer's three destinations in place.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_remove_peer(a, "[5-2]@127.0.0.1"));
    EXPECT_EQ(3, DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(a));

    // After the additions and removals above, the initial peers are still the one configured
    // descriptor. The pointer comparison below shows that the getter hands out the participant's
    // own configuration and not a copy, so the caller must not finalize it. The casts are there
    // because the sequence accessors take a non-const pointer.
    const DDS_StringSeq *peers = DDS_DomainParticipant_get_initial_peersI(a);
    ASSERT_NE(peers, nullptr);
    ASSERT_EQ(1, DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(peers)));
    EXPECT_STREQ("[0-2]@127.0.0.1", DDS_StringSeq_get(const_cast<DDS_StringSeq *>(peers), 0));
    EXPECT_EQ(peers, &DDS_DomainParticipant_get_discovery_configurationI(a)->initial_peers);

    // Unicast discovery ports of domain 43: 7400 + 250 * 43 + 2 * index + 10.
    DDS_LocatorSeq locators = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(a, &locators,
                                                                                              "[1-2]@10.1.2.3"));
    ASSERT_EQ(2, DDS_LocatorSeq_get_length(&locators));
    EXPECT_EQ(7400u + 250u * 43u + 2u + 10u, DDS_LocatorSeq_get_reference(&locators, 0)->port);
    EXPECT_EQ(7400u + 250u * 43u + 4u + 10u, DDS_LocatorSeq_get_reference(&locators, 1)->port);
    EXPECT_EQ(DDS_LOCATOR_KIND_UDPv4, DDS_LocatorSeq_get_reference(&locators, 0)->kind);
    // A locator address has 16 octets with the IPv4 address in the last four, so octet 15 is the
    // final 3 of 10.1.2.3.
    EXPECT_EQ(3, DDS_LocatorSeq_get_reference(&locators, 0)->address[15]);
    // An RTPS peer is reached at the port it names; a participant peer's range gives no more
    // locators than a locator list holds.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(a, &locators, "rtps@10.1.2.3:7777"));
    // The same sequence is passed again, and its length goes from 2 to 1: a successful call
    // replaces the earlier contents instead of appending to them.
    ASSERT_EQ(1, DDS_LocatorSeq_get_length(&locators));
    EXPECT_EQ(7777u, DDS_LocatorSeq_get_reference(&locators, 0)->port);
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(a, &locators, "300@10.1.2.3"));
    // Indexes 0 to 300 would make 301 locators. The list stops at 16 and the call still returns
    // OK, so a caller gets no sign that the range was cut.
    EXPECT_EQ(16, DDS_LocatorSeq_get_length(&locators));
    // A descriptor with nothing usable around the @ is refused, as is a missing output sequence
    // even when the descriptor itself is well formed.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(a, &locators, "x@"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DomainParticipant_get_unicast_locators_from_peer_descriptorI(a, nullptr, "1.2.3.4"));
    DDS_LocatorSeq_finalize(&locators);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, a));
}

// Enabling reports the discovery plug-ins and the initial peers at local-status level, and warns
// of an initial peer whose host name does not resolve (no DNS tracker runs); the participant is
// made all the same.
TEST(ParticipantDiscoveryComponent, EnablingReportsPluginsAndInitialPeers)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    // The verbosity and the capture must be in place before `create`, since the expected lines are
    // written while the participant is being made and enabled.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    testsupport::LogCapture log;
    // The .invalid top-level domain is reserved and never resolves, so the warning does not depend
    // on the network the test runs in.
    DDS_DomainParticipant *participant = create(factory, "no-such-host.invalid");
    ASSERT_NE(participant, nullptr);
    for (const char *line : {"builtin discovery plugin Simple Participant Discovery Protocol enabled",
                             "builtin discovery plugin Simple Endpoint Discovery Protocol enabled",
                             "builtin discovery plugin PA Client disabled",
                             "Simple Participant Discovery Protocol 2.0 is disabled.",
                             "The value of initial_peers is: \"no-such-host.invalid\"",
                             "None of the enabled transports can send to peer no-such-host.invalid"}) {
        // On a failure the missing line is printed together with everything captured, which shows
        // whether the wording changed or the message never came.
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.joined();
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));
}

}  // namespace
