// Topic announcements between two participants on loopback: a topic created without any endpoint
// appears on the other participant's "DCPSTopic" reader with its policies, follows a change of
// them and is disposed when deleted; a topic that is both announced and used by endpoints is one
// instance, shown with the topic's own policies, that goes once the topic and its endpoints have.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

class TopicAnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        observer_ = createParticipant();
        peer_ = createParticipant();
        ASSERT_NE(observer_, nullptr);
        ASSERT_NE(peer_, nullptr);
        DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(observer_);
        ASSERT_NE(builtin, nullptr);
        topics_ = DDS_TopicBuiltinTopicDataDataReader_narrow(DDS_Subscriber_lookup_datareader(builtin, "DCPSTopic"));
        ASSERT_NE(topics_, nullptr);
    }

    void TearDown() override
    {
        for (DDS_DomainParticipant *p : {peer_, observer_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
    }

    DDS_DomainParticipant *createParticipant()
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory_, testsupport::processDomain(), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    /* Takes the topic reader's samples until `pred` holds for one (bounded); true when it did. */
    template <typename Pred>
    bool takeUntil(Pred &&pred)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_TopicBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    bool found = false;
                    if (DDS_TopicBuiltinTopicDataDataReader_take(topics_, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                 DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos) && !found; ++i) {
                            const DDS_SampleInfo &info = *DDS_SampleInfoSeq_get_reference(&infos, i);
                            seenInstances_.insert(handleText(info.instance_handle));
                            found = pred(data._contiguous_buffer != nullptr ? data._contiguous_buffer[i] : *data._discontiguous_buffer[i], info);
                        }
                        EXPECT_EQ(DDS_TopicBuiltinTopicDataDataReader_return_loan(topics_, &data, &infos),
                                  DDS_RETCODE_OK);
                    }
                    return found;
                },
                20s, 5ms);
    }

    static std::string handleText(const DDS_InstanceHandle_t &handle)
    {
        return std::string(reinterpret_cast<const char *>(handle.value), sizeof(handle.value));
    }

    static std::string text(const DDS_OctetSeq &octets)
    {
        DDS_OctetSeq &seq = const_cast<DDS_OctetSeq &>(octets);
        const DDS_Long n = DDS_OctetSeq_get_length(&seq);
        return n > 0 ? std::string(reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_bufferI(&seq)),
                                   static_cast<std::size_t>(n))
                     : std::string();
    }

    static void setTopicData(DDS_TopicQos *qos, const char *value)
    {
        const DDS_Long n = static_cast<DDS_Long>(std::strlen(value));
        ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos->topic_data.value, n, n));
        std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(&qos->topic_data.value), value, std::strlen(value));
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *observer_ = nullptr;
    DDS_DomainParticipant *peer_ = nullptr;
    DDS_TopicBuiltinTopicDataDataReader *topics_ = nullptr;
    std::set<std::string> seenInstances_;
};

TEST_F(TopicAnnouncementTest, ATopicWithoutEndpointsAppearsWithItsPoliciesFollowsChangesAndIsDisposed)
{
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(peer_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.deadline.period = DDS_Duration_t{5, 0};
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos.history.depth = 4;
    qos.resource_limits.max_samples = 64;
    qos.resource_limits.max_samples_per_instance = 64;
    qos.transport_priority.value = 7;
    qos.lifespan.duration = DDS_Duration_t{20, 0};
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    setTopicData(&qos, "first");
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "AnnouncedAlone", DDS_StringTYPENAME, &qos, nullptr,
                                                          DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);

    DDS_InstanceHandle_t instance = DDS_HANDLE_NIL;
    EXPECT_TRUE(takeUntil([&](const DDS_TopicBuiltinTopicData &data, const DDS_SampleInfo &info) {
        if (!info.valid_data || std::strcmp(data.name, "AnnouncedAlone") != 0) {
            return false;
        }
        instance = info.instance_handle;
        EXPECT_STREQ(data.type_name, DDS_StringTYPENAME);
        EXPECT_EQ(data.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
        EXPECT_EQ(data.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
        EXPECT_EQ(data.deadline.period.sec, 5);
        EXPECT_EQ(data.history.depth, 4);
        EXPECT_EQ(data.resource_limits.max_samples, 64);
        EXPECT_EQ(data.resource_limits.max_instances, DDS_LENGTH_UNLIMITED);
        EXPECT_EQ(data.resource_limits.max_samples_per_instance, 64);
        EXPECT_EQ(data.transport_priority.value, 7);
        EXPECT_EQ(data.lifespan.duration.sec, 20);
        EXPECT_EQ(data.ownership.kind, DDS_EXCLUSIVE_OWNERSHIP_QOS);
        EXPECT_EQ(data.destination_order.kind, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);
        EXPECT_EQ(text(data.topic_data.value), "first");
        return true;
    }));

    // A change of a mutable policy is announced again: the same instance shows the new value.
    ASSERT_EQ(DDS_Topic_get_qos(topic, &qos), DDS_RETCODE_OK);
    setTopicData(&qos, "second");
    ASSERT_EQ(DDS_Topic_set_qos(topic, &qos), DDS_RETCODE_OK);
    EXPECT_TRUE(takeUntil([&](const DDS_TopicBuiltinTopicData &data, const DDS_SampleInfo &info) {
        return info.valid_data && text(data.topic_data.value) == "second" &&
               DDS_InstanceHandle_equals(&info.instance_handle, &instance);
    }));

    ASSERT_EQ(DDS_DomainParticipant_delete_topic(peer_, topic), DDS_RETCODE_OK);
    EXPECT_TRUE(takeUntil([&](const DDS_TopicBuiltinTopicData &, const DDS_SampleInfo &info) {
        return !info.valid_data && DDS_InstanceHandle_equals(&info.instance_handle, &instance) &&
               info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    }));
    DDS_TopicQos_finalize(&qos);
}

TEST_F(TopicAnnouncementTest, AnAnnouncedTopicWithEndpointsIsOneInstanceWithTheTopicsPolicies)
{
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "AnnouncedAndUsed", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(peer_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &wqos), DDS_RETCODE_OK);
    wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wqos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &wqos, nullptr, 0);
    DDS_DataWriterQos_finalize(&wqos);
    ASSERT_NE(writer, nullptr);

    // Whichever the observer learns first, the topic ends up shown as announced (its default
    // policies, best effort and volatile), not as its writer offers.
    DDS_InstanceHandle_t instance = DDS_HANDLE_NIL;
    EXPECT_TRUE(takeUntil([&](const DDS_TopicBuiltinTopicData &data, const DDS_SampleInfo &info) {
        if (!info.valid_data || std::strcmp(data.name, "AnnouncedAndUsed") != 0) {
            return false;
        }
        instance = info.instance_handle;
        return data.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS &&
               data.durability.kind == DDS_VOLATILE_DURABILITY_QOS;
    }));
    EXPECT_EQ(1u, seenInstances_.size());

    // The writer goes: the announcement keeps the topic. The topic goes too: it is disposed.
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_publisher(peer_, publisher), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_topic(peer_, topic), DDS_RETCODE_OK);
    EXPECT_TRUE(takeUntil([&](const DDS_TopicBuiltinTopicData &, const DDS_SampleInfo &info) {
        return !info.valid_data && DDS_InstanceHandle_equals(&info.instance_handle, &instance) &&
               info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    }));
    EXPECT_EQ(1u, seenInstances_.size());
}

}  // namespace
