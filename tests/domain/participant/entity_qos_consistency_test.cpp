// The consistency rules of the entity QoS records, judged against a live participant's limits:
// the topic, publisher and subscriber limits, the writer's history, protocol, window, required
// subscription and representation rules, and the reader's deadline and resource rules. Every
// test runs in a network namespace of its own.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Warnings print while it lives (they are off by default).
class WarningsOn {
public:
    WarningsOn() : saved_(DDSLog_g_instrumentationMask) { DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN; }
    ~WarningsOn() { DDSLog_g_instrumentationMask = saved_; }
    WarningsOn(const WarningsOn &) = delete;
    WarningsOn &operator=(const WarningsOn &) = delete;

private:
    uint32_t saved_;
};

class EntityQosConsistency : public ::testing::Test {
protected:
    // The QoS of a participant that looks for no peer, uses UDPv4 alone and enables nothing it
    // creates; initializes the record.
    static void quietParticipantQos(DDS_DomainParticipantQos &qos)
    {
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0));
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    }

    static void SetUpTestSuite()
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        DDS_DomainParticipantQos qos;
        ASSERT_NO_FATAL_FAILURE(quietParticipantQos(qos));
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 7, &qos, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant_, nullptr);
    }
    static void TearDownTestSuite()
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
            participant_ = nullptr;
        }
    }
    void SetUp() override
    {
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_initialize(&writer_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&writer_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_initialize(&reader_));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&reader_));
    }
    void TearDown() override
    {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_finalize(&writer_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_finalize(&reader_));
    }
    bool writerConsistent() const
    {
        return DDS_DataWriterQos_is_consistentI(&writer_, nullptr, participant_, nullptr, nullptr) !=
               DDS_BOOLEAN_FALSE;
    }
    bool readerConsistent() const
    {
        return DDS_DataReaderQos_is_consistentI(&reader_, nullptr, participant_, nullptr) != DDS_BOOLEAN_FALSE;
    }

    static DDS_DomainParticipantFactory *factory_;
    static DDS_DomainParticipant *participant_;
    DDS_DataWriterQos writer_ {};
    DDS_DataReaderQos reader_ {};
};

DDS_DomainParticipantFactory *EntityQosConsistency::factory_ = nullptr;
DDS_DomainParticipant *EntityQosConsistency::participant_ = nullptr;

// Free-form data at the participant's limit passes; one octet more fails with the pair of fields.
TEST_F(EntityQosConsistency, GroupAndTopicDataAgainstTheParticipantLimits)
{
    DDS_TopicQos topic;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_initialize(&topic));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topic));
    EXPECT_TRUE(DDS_TopicQos_is_consistentI(&topic, participant_));
    const DDS_Long topicMax = DDS_DomainParticipant_get_topic_data_max_lengthI(participant_);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&topic.topic_data.value, topicMax, topicMax));
    EXPECT_TRUE(DDS_TopicQos_is_consistentI(&topic, participant_));
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&topic.topic_data.value, topicMax + 1, topicMax + 1));
    {
        LogCapture capture;
        EXPECT_FALSE(DDS_TopicQos_is_consistentI(&topic, participant_));
        EXPECT_TRUE(capture.contains("topic_data.value.length")) << capture.joined();
        EXPECT_TRUE(capture.contains("topic_data_max_length")) << capture.joined();
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TopicQos_finalize(&topic));

    DDS_PublisherQos publisher;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&publisher));
    EXPECT_TRUE(DDS_PublisherQos_is_consistentI(&publisher, participant_));
    const DDS_Long groupMax = DDS_DomainParticipant_get_publisher_group_data_max_lengthI(participant_);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&publisher.group_data.value, groupMax + 1, groupMax + 1));
    {
        LogCapture capture;
        EXPECT_FALSE(DDS_PublisherQos_is_consistentI(&publisher, participant_));
        EXPECT_TRUE(capture.contains("publisher_group_data_max_length")) << capture.joined();
    }
    ASSERT_TRUE(DDS_OctetSeq_set_length(&publisher.group_data.value, 0));
    publisher.presentation.access_scope = DDS_HIGHEST_OFFERED_PRESENTATION_QOS;
    {
        LogCapture capture;
        EXPECT_FALSE(DDS_PublisherQos_is_consistentI(&publisher, participant_));
        EXPECT_TRUE(capture.contains("presentation.access_scope and HIGHEST_OFFERED")) << capture.joined();
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_finalize(&publisher));

    DDS_SubscriberQos subscriber;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_initialize(&subscriber));
    EXPECT_TRUE(DDS_SubscriberQos_is_consistentI(&subscriber, participant_));
    const DDS_Long subscriberMax = DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(participant_);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&subscriber.group_data.value, subscriberMax, subscriberMax));
    EXPECT_TRUE(DDS_SubscriberQos_is_consistentI(&subscriber, participant_));
    const DDS_Long maxPartitions = DDS_DomainParticipant_get_max_partitionsI(participant_);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&subscriber.partition.name, maxPartitions + 1, maxPartitions + 1));
    for (DDS_Long i = 0; i <= maxPartitions; ++i) {
        *DDS_StringSeq_get_reference(&subscriber.partition.name, i) = DDS_String_dup("p");
    }
    {
        LogCapture capture;
        EXPECT_FALSE(DDS_SubscriberQos_is_consistentI(&subscriber, participant_));
        EXPECT_TRUE(capture.contains("inconsistent QoS policy: partition")) << capture.joined();
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_finalize(&subscriber));
}

// KEEP_LAST: the writer depth may not exceed the history depth; automatic and unlimited never do.
TEST_F(EntityQosConsistency, WriterDepthAgainstHistory)
{
    EXPECT_TRUE(writerConsistent());
    writer_.history.depth = 5;
    writer_.resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    for (const DDS_Long depth : {5, 0, -1}) {
        writer_.durability.writer_depth = depth;
        EXPECT_TRUE(writerConsistent()) << depth;
    }
    writer_.durability.writer_depth = 6;
    LogCapture capture;
    EXPECT_FALSE(writerConsistent());
    EXPECT_TRUE(capture.contains("durability.writer_depth (6) must be less than or equal to history.depth (5)"))
            << capture.joined();
}

// Rules of the reliability protocol and the window sizes, one broken at a time.
TEST_F(EntityQosConsistency, WriterProtocolRules)
{
    struct Case {
        const char *what;
        void (*change)(DDS_DataWriterQos *);
        const char *message;
    };
    const Case cases[] = {
            {"thread-unsafe source order",
             [](DDS_DataWriterQos *q) {
                 q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
                 q->batch.thread_safe_write = DDS_BOOLEAN_FALSE;
             },
             "thread safe write set to true"},
            {"high watermark above max samples",
             [](DDS_DataWriterQos *q) {
                 q->resource_limits.max_samples = 10;
                 q->resource_limits.max_samples_per_instance = 10;
                 q->resource_limits.initial_samples = 10;
                 q->protocol.rtps_reliable_writer.high_watermark = 11;
             },
             "protocol.rtps_reliable_writer.high_watermark and resource_limits.max_samples"},
            {"unlimited minimum window with a finite maximum",
             [](DDS_DataWriterQos *q) {
                 q->protocol.rtps_reliable_writer.min_send_window_size = DDS_LENGTH_UNLIMITED;
                 q->protocol.rtps_reliable_writer.max_send_window_size = 32;
             },
             "min_send_window_size and protocol.rtps_reliable_writer.max_send_window_size"},
            {"two representations",
             [](DDS_DataWriterQos *q) {
                 ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&q->representation.value, 2, 2));
                 *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 0) =
                         DDS_XCDR_DATA_REPRESENTATION;
                 *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 1) =
                         DDS_XCDR2_DATA_REPRESENTATION;
             },
             "representation. Writer can't have more than one."},
    };
    for (const Case &c : cases) {
        DDS_DataWriterQos qos;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
        c.change(&qos);
        LogCapture capture;
        EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&qos, nullptr, participant_, nullptr, nullptr)) << c.what;
        EXPECT_TRUE(capture.contains(c.message)) << c.what << "\n" << capture.joined();
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_finalize(&qos));
    }
    // With unlimited samples the watermark rule does not apply; both windows unlimited pass.
    writer_.protocol.rtps_reliable_writer.high_watermark = 1000;
    writer_.protocol.rtps_reliable_writer.min_send_window_size = DDS_LENGTH_UNLIMITED;
    writer_.protocol.rtps_reliable_writer.max_send_window_size = DDS_LENGTH_UNLIMITED;
    EXPECT_TRUE(writerConsistent());
}

void batchedSourceOrder(DDS_DataWriterQos *q)
{
    q->batch.enable = DDS_BOOLEAN_TRUE;
    q->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    q->destination_order.scope = DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS;
}

// The rules that batching changes: source-timestamp ordering needs a zero timestamp resolution,
// the heartbeat count is judged against max_batches instead of max_samples, the batch limits
// themselves, and topic-query dispatch is refused with batching.
TEST_F(EntityQosConsistency, WriterBatchRules)
{
    struct Case {
        const char *what;
        void (*change)(DDS_DataWriterQos *);
        const char *message;  // nullptr: consistent
    };
    const Case cases[] = {
            {"source order with the default (infinite) resolution", batchedSourceOrder,
             "can be used only with DDS_DURATION_ZERO source timestamp resolution"},
            {"source order with a zero resolution",
             [](DDS_DataWriterQos *q) {
                 batchedSourceOrder(q);
                 q->batch.source_timestamp_resolution = DDS_DURATION_ZERO;
             },
             nullptr},
            {"heartbeats above max_samples while batching",
             [](DDS_DataWriterQos *q) {
                 q->batch.enable = DDS_BOOLEAN_TRUE;
                 q->resource_limits.max_samples = 10;
                 q->resource_limits.max_samples_per_instance = 10;
                 q->resource_limits.initial_samples = 10;
                 q->protocol.rtps_reliable_writer.high_watermark = 5;
                 q->protocol.rtps_reliable_writer.low_watermark = 1;
                 q->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 20;
             },
             nullptr},
            {"heartbeats above max_batches",
             [](DDS_DataWriterQos *q) {
                 q->batch.enable = DDS_BOOLEAN_TRUE;
                 q->writer_resource_limits.max_batches = 4;
                 q->writer_resource_limits.initial_batches = 4;
                 q->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 5;
             },
             "heartbeats_per_max_samples and writer_resource_limits.max_batches"},
            {"max_batches without batching",
             [](DDS_DataWriterQos *q) {
                 q->writer_resource_limits.max_batches = 4;
                 q->writer_resource_limits.initial_batches = 4;
                 q->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 5;
             },
             nullptr},
            {"no sample or byte limit",
             [](DDS_DataWriterQos *q) {
                 q->batch.enable = DDS_BOOLEAN_TRUE;
                 q->batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
                 q->batch.max_samples = DDS_LENGTH_UNLIMITED;
             },
             "inconsistent QoS policy: batch"},
            {"topic-query dispatch",
             [](DDS_DataWriterQos *q) {
                 q->batch.enable = DDS_BOOLEAN_TRUE;
                 q->topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
             },
             "topic_query_dispatch"},
    };
    for (const Case &c : cases) {
        DDS_DataWriterQos qos;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
        c.change(&qos);
        LogCapture capture;
        const bool consistent =
                DDS_DataWriterQos_is_consistentI(&qos, nullptr, participant_, nullptr, nullptr) != DDS_BOOLEAN_FALSE;
        EXPECT_EQ(c.message == nullptr, consistent) << c.what << "\n" << capture.joined();
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << c.what << "\n" << capture.joined();
        }
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_finalize(&qos));
    }
}

// Required subscriptions with a group list report every conflicting policy, then fail; a
// TRANSIENT_LOCAL best-effort writer only draws a warning.
TEST_F(EntityQosConsistency, WriterRequiredSubscriptionsAndHistoricalData)
{
    writer_.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    writer_.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    {
        WarningsOn warnings;
        LogCapture capture;
        EXPECT_TRUE(writerConsistent());
        EXPECT_TRUE(capture.contains("will not send historical data")) << capture.joined();
    }
    writer_.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    writer_.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&writer_.availability.required_matched_endpoint_groups, 1, 1));
    DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&writer_.availability.required_matched_endpoint_groups, 0);
    group->role_name = DDS_String_dup("required");
    group->quorum_count = 1;
    LogCapture capture;
    EXPECT_FALSE(writerConsistent());
    EXPECT_TRUE(capture.contains("reliability.kind. A DataWriter enabling required subscriptions")) << capture.joined();
    EXPECT_TRUE(capture.contains("durability.kind. A DataWriter enabling required subscriptions")) << capture.joined();
    EXPECT_TRUE(capture.contains("history.kind. A DataWriter enabling required subscriptions")) << capture.joined();
}

// The reader's deadline may not be shorter than its time-based filter; samples per remote writer
// and total instances are bounded by the resource limits unless those are unlimited.
TEST_F(EntityQosConsistency, ReaderRules)
{
    EXPECT_TRUE(readerConsistent());
    reader_.deadline.period = {1, 0};
    reader_.time_based_filter.minimum_separation = {2, 0};
    {
        LogCapture capture;
        EXPECT_FALSE(readerConsistent());
        EXPECT_TRUE(capture.contains("deadline.period and time_based_filter.minimum_separation")) << capture.joined();
    }
    reader_.time_based_filter.minimum_separation = {1, 0};
    EXPECT_TRUE(readerConsistent());

    reader_.resource_limits.max_samples = 100;
    reader_.resource_limits.max_samples_per_instance = 100;
    reader_.reader_resource_limits.max_samples_per_remote_writer = 200;
    {
        LogCapture capture;
        EXPECT_FALSE(readerConsistent());
        EXPECT_TRUE(capture.contains("max_samples_per_remote_writer and resource_limits.max_samples"))
                << capture.joined();
    }
    reader_.reader_resource_limits.max_samples_per_remote_writer = DDS_LENGTH_UNLIMITED;
    EXPECT_TRUE(readerConsistent());

    reader_.reader_resource_limits.max_total_instances = 10;
    {
        LogCapture capture;
        EXPECT_FALSE(readerConsistent());
        EXPECT_TRUE(capture.contains("max_total_instances and resource_limits.max_instances")) << capture.joined();
    }
    reader_.reader_resource_limits.max_total_instances = DDS_AUTO_MAX_TOTAL_INSTANCES;
    EXPECT_TRUE(readerConsistent());

    reader_.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    WarningsOn warnings;
    LogCapture capture;
    EXPECT_TRUE(readerConsistent());
    EXPECT_TRUE(capture.contains("will not receive historical data")) << capture.joined();
}

// A reader's required endpoint groups are bounded by its participant's endpoint-group limits:
// their number, and their role names' characters together (each counted with its terminating
// NUL). The same groups pass under the default limits.
TEST_F(EntityQosConsistency, EndpointGroupsAgainstTheParticipantLimits)
{
    DDS_DomainParticipantQos qos;
    ASSERT_NO_FATAL_FAILURE(quietParticipantQos(qos));
    qos.resource_limits.max_endpoint_groups = 2;
    qos.resource_limits.max_endpoint_group_cumulative_characters = 8;
    DDS_DomainParticipant *limited =
            DDS_DomainParticipantFactory_create_participant(factory_, 7, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(limited, nullptr);
    struct Case {
        std::vector<const char *> roles;
        const char *refusal;  // nullptr: consistent
    };
    for (const Case &c : {Case{{"ab", "cd"}, nullptr}, Case{{"abcdefg"}, nullptr},
                          Case{{"ab", "cd", "ef"}, "resource_limits.max_endpoint_groups"},
                          Case{{"abcdefgh"}, "resource_limits.max_endpoint_group_cumulative_characters"},
                          Case{{"abc", "defgh"}, "resource_limits.max_endpoint_group_cumulative_characters"}}) {
        SCOPED_TRACE(c.roles.front());
        DDS_EndpointGroupSeq &groups = reader_.availability.required_matched_endpoint_groups;
        const DDS_Long n = static_cast<DDS_Long>(c.roles.size());
        ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&groups, n, n));
        for (DDS_Long i = 0; i < n; ++i) {
            DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&groups, i);
            DDS_String_free(group->role_name);
            group->role_name = DDS_String_dup(c.roles[i]);
            group->quorum_count = 1;
        }
        EXPECT_TRUE(readerConsistent());
        LogCapture capture;
        EXPECT_EQ(c.refusal == nullptr,
                  DDS_DataReaderQos_is_consistentI(&reader_, nullptr, limited, nullptr) != DDS_BOOLEAN_FALSE);
        if (c.refusal != nullptr) {
            EXPECT_TRUE(capture.contains(c.refusal)) << capture.joined();
        }
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, limited));
}

// The multi-channel policy against the participant's channel limits, by itself and as the
// writer QoS check's "multi_channel" rule: each limit holds at its value and fails one above.
TEST_F(EntityQosConsistency, MultiChannelAgainstTheParticipantLimits)
{
    DDS_MultiChannelQosPolicy &policy = writer_.multi_channel;
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_is_consistentI(nullptr, participant_));
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, nullptr));
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant_));  // no channels

    const DDS_Long maxChannels = DDS_DomainParticipant_get_channel_seq_max_lengthI(participant_);
    const DDS_Long maxExpression = DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(participant_);
    ASSERT_GT(maxChannels, 0);
    ASSERT_GT(maxExpression, 0);
    auto setChannels = [&](DDS_Long count) {
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy.channels, count, count));
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, i);
            DDS_String_free(channel->filter_expression);
            channel->filter_expression = DDS_String_dup("x > 1");
        }
    };
    setChannels(maxChannels);
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant_));
    EXPECT_TRUE(writerConsistent());

    DDS_ChannelSettings_t *first = DDS_ChannelSettingsSeq_get_reference(&policy.channels, 0);
    DDS_String_free(first->filter_expression);
    first->filter_expression = DDS_String_dup(std::string(static_cast<size_t>(maxExpression), 'a').c_str());
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant_));

    struct Case {
        const char *what;
        std::function<void()> change;
        const char *message;
    };
    const Case cases[] = {
            {"one channel too many", [&] { setChannels(maxChannels + 1); }, "too many locators"},
            {"expression one character too long",
             [&] {
                 DDS_String_free(first->filter_expression);
                 first->filter_expression =
                         DDS_String_dup(std::string(static_cast<size_t>(maxExpression) + 1, 'a').c_str());
             },
             "filter expression too long"},
            {"channel without expression",
             [&] {
                 DDS_String_free(first->filter_expression);
                 first->filter_expression = nullptr;
             },
             "bad structure"},
            {"more multicast settings than a locator list holds",
             [&] {
                 ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&first->multicast_settings, 17, 17));
             },
             "too many locators"},
    };
    for (const Case &c : cases) {
        setChannels(1);
        first = DDS_ChannelSettingsSeq_get_reference(&policy.channels, 0);
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&first->multicast_settings, 0, 0));
        EXPECT_TRUE(writerConsistent()) << c.what;
        c.change();
        {
            LogCapture capture;
            EXPECT_FALSE(DDS_MultiChannelQosPolicy_is_consistentI(&policy, participant_)) << c.what;
            EXPECT_TRUE(capture.contains(c.message)) << c.what << "\n" << capture.joined();
        }
        LogCapture capture;
        EXPECT_FALSE(writerConsistent()) << c.what;
        EXPECT_TRUE(capture.contains("multi_channel")) << c.what << "\n" << capture.joined();
    }
}

}  // namespace
