// The monitoring hook's topic events: an inconsistent topic (a remote reader of the topic's name
// with another type) reaches the tests' monitoring library as an event of the topic's resource,
// with the status's total count.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "monitoring/test_monitoring_library.h"
#include "redevadi.h"
#include "redevadi/monitoring/vox_monitoring.h"
#include "test_support.h"

namespace {

using testmonitor::Resource;

/* The topic metric group of inconsistent-topic statuses. */
constexpr uint32_t kInconsistentTopicIndex = 3;

DDS_DomainParticipant *createParticipant(DDS_DomainParticipantFactory *factory, bool autoenable = true)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    qos.entity_factory.autoenable_created_entities = autoenable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 1);
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("[0-3]@127.0.0.1");
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 9, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

TEST(MonitoringTopicEvent, InconsistentTopicReachesTheLibrary)
{
    testmonitor::reset();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(VOX_Monitoring_enable(factory));
    DDS_DomainParticipant *local = createParticipant(factory);
    DDS_DomainParticipant *remote = createParticipant(factory);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);

    DDS_Topic *topic = DDS_DomainParticipant_create_topic(local, "Clash", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    const Resource *resource = nullptr;
    std::vector<Resource> tree = testmonitor::resources();
    for (const Resource &r : tree) {
        if (r.userResource == DDS_Topic_as_entity(topic)) {
            resource = &r;
        }
    }
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(resource->resourceClass, VOX_MONITORING_RESOURCE_CLASS_TOPIC);
    const uint64_t topicId = resource->id;

    // The remote participant reads the same name with another type.
    DDS_Topic *other = DDS_DomainParticipant_create_topic(remote, "Clash", DDS_KeyedStringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(other, nullptr);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(remote, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(subscriber, nullptr);
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(other),
                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE),
              nullptr);

    int64_t totalCount = 0;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const testmonitor::Event &e : testmonitor::events()) {
            if (e.resource == topicId && e.index == kInconsistentTopicIndex) {
                totalCount = e.totalCount;
            }
        }
        return totalCount >= 1;
    }));
    DDS_InconsistentTopicStatus status = DDS_InconsistentTopicStatus_INITIALIZER;
    ASSERT_EQ(DDS_Topic_get_inconsistent_topic_status(topic, &status), DDS_RETCODE_OK);
    EXPECT_EQ(status.total_count, totalCount);

    for (DDS_DomainParticipant *participant : {remote, local}) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
    VOX_Monitoring_disable();
    EXPECT_FALSE(VOX_Monitoring_is_enabledI());
    testmonitor::reset();
}

// A status event the monitoring library refuses is logged under the core's event hook with the
// status's type name.
TEST(MonitoringTopicEvent, ARefusedEventIsLoggedUnderTheEventHook)
{
    testmonitor::reset();
    testmonitor::Options options;
    options.pushRefuses = true;
    testmonitor::setOptions(options);
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(VOX_Monitoring_enable(factory));
    DDS_DomainParticipant *participant = createParticipant(factory);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Refused", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                                      DDS_STATUS_MASK_NONE);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    testsupport::LogCapture log;
    ASSERT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                              DDS_STATUS_MASK_NONE),
              nullptr);
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE),
              nullptr);
    const std::string line =
            "VOX_Monitoring_pushEventMetricToDds:ERROR: Failed to push: DDS_PublicationMatchedStatus to ";
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.contains(line); })) << log.joined();

    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    VOX_Monitoring_disable();
    testmonitor::reset();
}

// A resource the monitoring library refuses is logged under the enabling operation of the entity
// (with the entity's kind, a topic with its name); a participant, publisher or subscriber enabled
// with its contained entities says so. The entities are made all the same.
TEST(MonitoringTopicEvent, ARefusedResourceIsLoggedUnderTheEnablingOperation)
{
    testmonitor::reset();
    testmonitor::Options refuse;
    refuse.assertRefuses = true;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(VOX_Monitoring_enable(factory));
    testsupport::LogCapture log;
    // Refused participants: one enabling its contained entities with it, one alone.
    testmonitor::setOptions(refuse);
    for (bool autoenable : {true, false}) {
        DDS_DomainParticipant *refused = createParticipant(factory, autoenable);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, refused), DDS_RETCODE_OK);
    }
    // A monitored participant whose children are refused.
    testmonitor::setOptions(testmonitor::Options{});
    DDS_DomainParticipant *participant = createParticipant(factory);
    ASSERT_NE(participant, nullptr);
    testmonitor::setOptions(refuse);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Refused", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // Without autoenable the groups register alone, and each endpoint at its own enable.
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos), DDS_RETCODE_OK);
    publisherQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_TRUE(writer != nullptr && reader != nullptr);
    EXPECT_EQ(DDS_Entity_enable(DDS_DataWriter_as_entity(writer)), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(reader)), DDS_RETCODE_OK);
    // Autoenabling groups register with their endpoints.
    DDS_Publisher *autoPublisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                          nullptr, DDS_STATUS_MASK_NONE);
    DDS_Subscriber *autoSubscriber = DDS_DomainParticipant_create_subscriber(
            participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_TRUE(autoPublisher != nullptr && autoSubscriber != nullptr);

    const char *const lines[] = {
            ("DDS_DomainParticipant_enableI:ERROR: Failed to add: Monitoring DomainParticipant resource and all its "
             "contained entities"),
            "DDS_DomainParticipant_enableI:ERROR: Failed to assert: Monitoring DP resource (GUID: 0x",
            "DDS_Topic_enableI:ERROR: Failed to assert: Monitoring Topic resource (GUID: 0x",
            " ,Topic: Refused)",
            "DDS_Publisher_enableI:ERROR: Failed to assert: Monitoring Pu resource (GUID: 0x",
            "DDS_Subscriber_enableI:ERROR: Failed to assert: Monitoring Su resource (GUID: 0x",
            "DDS_DataWriter_enableI:ERROR: Failed to assert: Monitoring DW resource (GUID: 0x",
            "DDS_DataReader_enableI:ERROR: Failed to assert: Monitoring DR resource (GUID: 0x",
            "DDS_Publisher_enableI:ERROR: Failed to add: Monitoring Publisher resource and all its contained entities",
            ("DDS_Subscriber_enableI:ERROR: Failed to add: Monitoring Subscriber resource and all its contained "
             "entities"),
    };
    for (const char *line : lines) {
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.joined();
    }

    testmonitor::setOptions(testmonitor::Options{});
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    VOX_Monitoring_disable();
    testmonitor::reset();
}

}  // namespace
