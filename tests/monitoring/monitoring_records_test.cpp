// The monitoring hook's records and operations that need no monitoring library: the property records
// and their conversion from the factory's policy, the mutexes while monitoring is off, the argument
// checks of the resource registration, and the metric-group forwarders' refused indexes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/monitoring/vox_monitoring.h"
#include "test_support.h"

namespace {

class MonitoringRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process globals (and with them the monitoring globals) live with the factory.
        ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
        ASSERT_FALSE(VOX_Monitoring_is_enabledI());
    }
};

TEST_F(MonitoringRecordsTest, DefaultsAndInitializeAgree)
{
    VOX_MonitoringProperty_t initialized;
    VOX_MonitoringProperty_t_initialize(&initialized);
    VOX_MonitoringProperty_t copy;
    std::memcpy(static_cast<void *>(&copy), &VOX_MonitoringProperty_t_DEFAULT, sizeof(copy));
    EXPECT_TRUE(VOX_MonitoringProperty_t_equals(&initialized, &copy));
    EXPECT_EQ(initialized.domain_id, 2);
    EXPECT_EQ(initialized.logging.forwarding_level.user, 31);
    EXPECT_EQ(initialized.logging.concurrency_level, 5u);
    EXPECT_EQ(initialized.logging.initial_memory_size, 10240);
    EXPECT_EQ(initialized.logging.max_logs_per_update, 1024);
    EXPECT_EQ(initialized.logging.max_historical_logs, 128u);
    EXPECT_EQ(initialized.periodic.polling_period.sec, 5);
    EXPECT_EQ(initialized.event.library_setting_1, 3);
    EXPECT_EQ(initialized.command_dispatcher.library_period_1.sec, 10);
    EXPECT_EQ(initialized.command_dispatcher.library_period_2.sec, 2);
    EXPECT_EQ(initialized.command_dispatcher.library_period_3.sec, 15);
    EXPECT_EQ(initialized.logging.thread_setting.priority, -9999999);
    EXPECT_TRUE(VOX_MonitoringProperty_t_equals(nullptr, nullptr));
    EXPECT_FALSE(VOX_MonitoringProperty_t_equals(&initialized, nullptr));
    initialized.domain_id = 3;
    EXPECT_FALSE(VOX_MonitoringProperty_t_equals(&initialized, &copy));
    VOX_MonitoringProperty_t_finalize(&initialized);
    VOX_MonitoringProperty_t_finalize(&copy);
}

// A plain copy shares the QoS records; a deep copy owns its own, equal ones, which its finalize
// releases without touching the source's; a deep copy from a NULL record frees the target's.
TEST_F(MonitoringRecordsTest, ShallowAndDeepCopies)
{
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    publisherQos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.history.depth = 17;

    VOX_MonitoringProperty_t source;
    VOX_MonitoringProperty_t_initialize(&source);
    source.publisher_qos = &publisherQos;
    source.event.writer_qos = &writerQos;
    ASSERT_TRUE(DDS_String_replace(&source.application_name, "app") != nullptr);

    VOX_MonitoringProperty_t shallow;
    VOX_MonitoringProperty_t_initialize(&shallow);
    ASSERT_EQ(VOX_MonitoringProperty_t_copy(&shallow, &source), &shallow);
    EXPECT_EQ(shallow.publisher_qos, &publisherQos);
    EXPECT_EQ(shallow.event.writer_qos, &writerQos);
    VOX_MonitoringProperty_t_finalize(&shallow);

    VOX_MonitoringProperty_t deep;
    VOX_MonitoringProperty_t_initialize(&deep);
    ASSERT_EQ(VOX_MonitoringProperty_t_copy_ex(&deep, &source, DDS_BOOLEAN_FALSE), &deep);
    ASSERT_NE(deep.publisher_qos, nullptr);
    EXPECT_NE(deep.publisher_qos, &publisherQos);
    EXPECT_NE(deep.event.writer_qos, &writerQos);
    EXPECT_EQ(deep.event.writer_qos->history.depth, 17);
    EXPECT_STREQ(deep.application_name, "app");
    EXPECT_TRUE(VOX_MonitoringProperty_t_equals(&deep, &source));

    // The source without a writer QoS: the deep copy's record goes.
    source.event.writer_qos = nullptr;
    ASSERT_EQ(VOX_MonitoringProperty_t_copy_ex(&deep, &source, DDS_BOOLEAN_FALSE), &deep);
    EXPECT_EQ(deep.event.writer_qos, nullptr);
    VOX_MonitoringProperty_t_finalize_ex(&deep, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(deep.publisher_qos, nullptr);
    EXPECT_EQ(publisherQos.presentation.ordered_access, DDS_BOOLEAN_TRUE);   // the source's record is intact

    EXPECT_EQ(VOX_MonitoringProperty_t_copy(&deep, nullptr), nullptr);
    EXPECT_EQ(VOX_MonitoringProperty_t_copy(nullptr, &source), nullptr);
    source.publisher_qos = nullptr;
    VOX_MonitoringProperty_t_finalize(&source);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_DataWriterQos_finalize(&writerQos);
}

// The conversion from the factory's policy: the defaults the policy does not carry stay; a disabled
// dedicated participant, a profile name without "::" or too long, a profile that does not exist and
// a history bound over 2^31 - 1 are refused and leave the target as it was.
TEST_F(MonitoringRecordsTest, PropertyFromThePolicy)
{
    DDS_MonitoringQosPolicy policy;
    DDS_MonitoringQosPolicy_initialize(&policy);
    policy.distribution_settings.dedicated_participant.domain_id = 12;
    policy.distribution_settings.logging_settings.max_historical_logs = 2147483647u;
    policy.telemetry_data.logs.user_forwarding_level = 0xFF;
    VOX_MonitoringProperty_t property;
    VOX_MonitoringProperty_t_initialize(&property);
    property.logging.initial_memory_size = 1;   // not in the policy: the defaults come back
    ASSERT_TRUE(VOX_MonitoringProperty_fromMonitoringQosPolicy(&property, &policy, nullptr));
    EXPECT_EQ(property.domain_id, 12);
    EXPECT_EQ(property.logging.max_historical_logs, 2147483647u);
    EXPECT_EQ(property.logging.forwarding_level.user, 0xFF);
    EXPECT_EQ(property.logging.initial_memory_size, 10240);
    EXPECT_EQ(property.logging.gc_threshold, 10u);
    EXPECT_EQ(property.command_dispatcher.library_period_3.sec, 15);
    EXPECT_EQ(property.participant_qos, nullptr);
    EXPECT_EQ(property.publisher_qos, nullptr);

    // Each refusal is logged under the conversion's own name, with the text of its step.
    struct Refused {
        const char *what;
        void (*spoil)(DDS_MonitoringQosPolicy &);
        const char *text;
    };
    const Refused refused[] = {
            {"dedicated participant off",
             [](DDS_MonitoringQosPolicy &p) { p.distribution_settings.dedicated_participant.enable = DDS_BOOLEAN_FALSE; },
             "instead of a dedicated Participant"},
            {"history bound", [](DDS_MonitoringQosPolicy &p) {
                 p.distribution_settings.logging_settings.max_historical_logs = 2147483648u;
             }, "max_historical_logs 2147483648 must be smaller or equal than 2147483647"},
            {"no separator", [](DDS_MonitoringQosPolicy &p) {
                 p.distribution_settings.publisher_qos_profile_name = DDS_String_dup("NoSeparator");
             }, "distribution_settings.publisher_qos_profile_name"},
            {"too long", [](DDS_MonitoringQosPolicy &p) {
                 p.distribution_settings.periodic_settings.datawriter_qos_profile_name =
                         DDS_String_dup(("Lib::" + std::string(123, 'p')).c_str());
             }, "distribution_settings.periodic_settings.datawriter_qos_profile_name"},
            {"unknown profile", [](DDS_MonitoringQosPolicy &p) {
                 p.distribution_settings.event_settings.datawriter_qos_profile_name =
                         DDS_String_dup("NoSuchLibrary::NoSuchProfile");
             }, "distribution_settings.event_settings.datawriter_qos_profile_name"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.what);
        DDS_MonitoringQosPolicy spoiled;
        DDS_MonitoringQosPolicy_initialize(&spoiled);
        r.spoil(spoiled);
        testsupport::LogCapture log;
        EXPECT_FALSE(VOX_MonitoringProperty_fromMonitoringQosPolicy(&property, &spoiled, nullptr));
        EXPECT_EQ(property.domain_id, 12);
        bool named = false;
        for (const testsupport::LogLine &line : log.lines()) {
            named = named || (line.text.rfind("VOX_MonitoringProperty_fromMonitoringQosPolicy:ERROR: ", 0) == 0 &&
                              line.text.find(r.text) != std::string::npos);
        }
        EXPECT_TRUE(named) << log.joined();
        DDS_MonitoringQosPolicy_finalize(&spoiled);
    }
    VOX_MonitoringProperty_t_finalize_ex(&property, DDS_BOOLEAN_FALSE);
    DDS_MonitoringQosPolicy_finalize(&policy);
}

// The builtin profile names resolve through the factory's QoS provider into owned QoS records.
TEST_F(MonitoringRecordsTest, NamedProfilesResolveThroughTheProvider)
{
    DDS_QosProvider *provider = DDS_QosProvider_new(nullptr);
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    DDS_MonitoringQosPolicy policy;
    DDS_MonitoringQosPolicy_initialize(&policy);
    policy.distribution_settings.publisher_qos_profile_name = DDS_String_dup("BuiltinQosLib::Generic.Monitoring2");
    policy.distribution_settings.logging_settings.datawriter_qos_profile_name =
            DDS_String_dup("BuiltinQosLib::Generic.Monitoring2");
    VOX_MonitoringProperty_t property;
    VOX_MonitoringProperty_t_initialize(&property);
    ASSERT_TRUE(VOX_MonitoringProperty_fromMonitoringQosPolicy(&property, &policy, provider));
    EXPECT_NE(property.publisher_qos, nullptr);
    ASSERT_NE(property.logging.writer_qos, nullptr);
    EXPECT_EQ(property.logging.writer_qos->history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(property.periodic.writer_qos, nullptr);
    VOX_MonitoringProperty_t_finalize_ex(&property, DDS_BOOLEAN_FALSE);
    DDS_MonitoringQosPolicy_finalize(&policy);
    DDS_QosProvider_delete(provider);
}

// While monitoring is off: the checked lock and unlock report "not enabled" and hold nothing, an
// unknown kind fails, log lines and verbosity notifications go nowhere, commands count as handled,
// pauses succeed and registrations are refused.
TEST_F(MonitoringRecordsTest, OperationsWhileMonitoringIsOff)
{
    EXPECT_EQ(VOX_Monitoring_lockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr),
              VOX_MONITORING_LOCK_DISABLED);
    EXPECT_EQ(VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_TRUE),
              VOX_MONITORING_LOCK_DISABLED);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(VOX_Monitoring_lockI(7, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, nullptr), VOX_MONITORING_LOCK_FAILURE);
    }
    // The monitoring mutex itself can be taken and given without the check, also with a timeout.
    const DDS_Duration_t wait{1, 0};
    ASSERT_EQ(VOX_Monitoring_lockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, &wait),
              VOX_MONITORING_LOCK_OK);
    EXPECT_EQ(VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE), VOX_MONITORING_LOCK_OK);

    VOX_Monitoring_post_log_message("nowhere", 3, 0, DDS_Time_t{0, 0}, 1, nullptr, nullptr);
    VOX_Monitoring_notify_logging_collection_change();
    EXPECT_TRUE(VOX_Monitoring_dispatch_command("request", nullptr));
    EXPECT_TRUE(VOX_Monitoring_pause_resource_metrics(&VOX_MONITORING_RESOURCE_HANDLE_NIL, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(VOX_Monitoring_pause_resource_children_metrics(&VOX_MONITORING_RESOURCE_HANDLE_NIL));
    EXPECT_TRUE(VOX_Monitoring_resume_resource_metrics(&VOX_MONITORING_RESOURCE_HANDLE_NIL));
    VOX_Monitoring_delete_resource(&VOX_MONITORING_RESOURCE_HANDLE_NIL, DDS_BOOLEAN_FALSE);
    VOX_Monitoring_disable();   // nothing to disable: no lock taken

    int resource = 0;
    const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getPublisherMetricGroup, nullptr};
    const VOX_MonitoringResourceForwarder noGetter = {nullptr, nullptr};
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    const std::string longName(256, 'n');
    struct Case {
        const char *what;
        const DDS_GUID_t *guid;
        const char *name;
        void *user;
        const VOX_MonitoringResourceForwarder *forwarder;
    };
    const Case cases[] = {
            {"no user resource", &guid, "name", nullptr, &forwarder},
            {"neither GUID nor name", nullptr, nullptr, &resource, &forwarder},
            {"name over 255 characters", &guid, longName.c_str(), &resource, &forwarder},
            {"blank name without GUID", nullptr, "   ", &resource, &forwarder},
            {"no forwarder", &guid, "name", &resource, nullptr},
            {"no getter", &guid, "name", &resource, &noGetter},
            {"monitoring off", &guid, "name", &resource, &forwarder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        const VOX_MonitoringResourceHandle handle =
                VOX_Monitoring_assert_resource(c.guid, VOX_MONITORING_RESOURCE_CLASS_PUBLISHER, c.name, c.user,
                                               &VOX_MONITORING_RESOURCE_HANDLE_NIL, c.forwarder, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(handle.resource, nullptr);
        EXPECT_EQ(handle.generation, 0u);
    }
}

// Events without a usable handle are accepted without reaching a library; a NULL record is not.
TEST_F(MonitoringRecordsTest, EventsWithoutAResource)
{
    DDS_PublicationMatchedStatus status;
    DDS_PublicationMatchedStatus_initialize(&status);
    testsupport::LogCapture log;
    EXPECT_TRUE(VOX_Monitoring_push_event_metric(&status, &VOX_MONITORING_RESOURCE_HANDLE_NIL, 5));
    const VOX_MonitoringResourceHandle stale = {&status, 0, 1};
    EXPECT_TRUE(VOX_Monitoring_push_event_metric(&status, &stale, 5));
    EXPECT_FALSE(VOX_Monitoring_push_event_metric(nullptr, &stale, 5));
}

// The forwarders' index tables: the indexes without a value are refused by get and return alike;
// a return with nothing to give back succeeds; the GUID group of a publisher is its GUID.
TEST_F(MonitoringRecordsTest, MetricGroupIndexes)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Indexes", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    {
        testsupport::LogCapture log;
        void *group = nullptr;
        EXPECT_FALSE(VOX_Monitoring_getDataWriterMetricGroup(&group, writer, 4));
        EXPECT_EQ(group, nullptr);
        EXPECT_FALSE(VOX_Monitoring_getPublisherMetricGroup(&group, DDS_Publisher_as_entity(publisher), 1));
        void *something = &group;
        EXPECT_FALSE(VOX_Monitoring_returnDataWriterMetricGroup(&something, 4));
        EXPECT_FALSE(VOX_Monitoring_returnDataReaderMetricGroup(&something, 6));
        // Each refusal is logged under the getter or return function that was called.
        for (const char *head : {"VOX_Monitoring_getDataWriterMetricGroup:ERROR: Bad parameter failure: Unknown metricGroupIndex",
                                 "VOX_Monitoring_getPublisherMetricGroup:ERROR: Bad parameter failure: Unknown metricGroupIndex",
                                 "VOX_Monitoring_returnDataWriterMetricGroup:ERROR: Bad parameter failure: Unknown metricGroupIndex: 4",
                                 "VOX_Monitoring_returnDataReaderMetricGroup:ERROR: Bad parameter failure: Unknown metricGroupIndex: 6"}) {
            EXPECT_TRUE(log.contains(head)) << head << "\n" << log.joined();
        }
    }
    void *none = nullptr;
    EXPECT_TRUE(VOX_Monitoring_returnDataReaderMetricGroup(&none, 6));

    void *group = nullptr;
    ASSERT_TRUE(VOX_Monitoring_getPublisherMetricGroup(&group, DDS_Publisher_as_entity(publisher), 0));
    DDS_GUID_t guid;
    DDS_Entity_get_guid(DDS_Publisher_as_entity(publisher), &guid);
    EXPECT_EQ(std::memcmp(group, &guid, sizeof(guid)), 0);
    ASSERT_TRUE(VOX_Monitoring_getDataWriterMetricGroup(&group, writer, 7));
    EXPECT_STREQ(static_cast<const char *>(group), "Indexes");
    ASSERT_TRUE(VOX_Monitoring_getDataWriterMetricGroup(&group, writer, 3));
    EXPECT_TRUE(VOX_Monitoring_returnDataWriterMetricGroup(&group, 3));
    ASSERT_TRUE(VOX_Monitoring_getDomainParticipantMetricGroup(&group, participant, 1));
    EXPECT_EQ(*static_cast<const DDS_Long *>(group), 0);
    // Transport utilization: the first sample of a group only records; a later one gives the
    // period and the growth of the UDPv4 datagram counters (the participant announces itself).
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(VOX_Monitoring_getDomainParticipantMetricGroup(&group, participant, 22));
    }
    // The participant has no UDPv6 transport: its UDPv6 groups have nothing to sample, every time.
    {
        testsupport::LogCapture log;
        void *v6 = nullptr;
        EXPECT_FALSE(VOX_Monitoring_getDomainParticipantMetricGroup(&v6, participant, 33));
        EXPECT_FALSE(VOX_Monitoring_getDomainParticipantMetricGroup(&v6, participant, 33));
        EXPECT_EQ(v6, nullptr);
        EXPECT_EQ(log.count("Failed to get: Transport UDPv6 Statistics"), 2u) << log.joined();
    }
    void *first = nullptr;
    EXPECT_FALSE(VOX_Monitoring_getDomainParticipantMetricGroup(&first, participant, 30));
    EXPECT_EQ(first, nullptr);
    void *later = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::LogCapture quiet;   // a sample within the same millisecond is refused
        return VOX_Monitoring_getDomainParticipantMetricGroup(&later, participant, 30) != DDS_BOOLEAN_FALSE;
    }));
    const auto *utilization = static_cast<const VOX_MonitoringTransportUtilizationStatistic *>(later);
    EXPECT_GT(utilization->period_ms, 0u);
    EXPECT_FLOAT_EQ(utilization->rate_1, static_cast<float>(utilization->delta) /
                                                 (static_cast<float>(utilization->period_ms) / 1000.0f));
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

}  // namespace
