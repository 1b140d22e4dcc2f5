/* The metric groups the monitoring library reads through the forwarders of the resources it was
 * given: each index of an entity kind yields one value (GUID, names, or one of the entity's statuses
 * as the application would read it, without clearing its change counts). Values live in records
 * owned by this file, one per kind and index, refilled by every get. */
#include "redevadi/monitoring/vox_monitoring.h"

#include <cstring>
#include <type_traits>

#include "common/vox_monitoring_log.h"
#include "dave/service/dave_monitoring.h"
#include "domain/dds_c_domain_participant_record.h"
#include "osapi/osapi_clock.h"
#include "monitoring/vox_monitoring_impl.h"
#include "osapi/osapi_sysinfo.h"
#include "osapi/osapi_utility.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/kova_config/kova_config_version.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publication_status.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscription_status.h"
#include "redevadi/topic/dds_c_topic.h"

namespace {

// The text is the only member, so the address handed out for the record is also the address of its
// first character.
struct NameRecord {
    char text[256];
};

// Kept apart from NameRecord because its buffer has another size; the getter passes sizeof of the
// array, so the limit follows the declaration.
struct TargetRecord {
    char text[255];
};

/* The records handed out, one per kind and index. */
struct ParticipantRecords {
    // There is one set of records for the process, not one per participant: reading the GUID of a
    // second participant overwrites the value handed out for the first. The same holds for the
    // records of the other kinds.
    DDS_GUID_t guid;
    DDS_Long domainId;
    DDS_ProductVersion_t version;
    TargetRecord target;
    // One slot for each of the groups 21, 24, 27, 30, 33, 36, 39 and 42, in that order.
    VOX_MonitoringTransportUtilizationStatistic utilization[8];
} g_participant;

// Publishers and subscribers offer only group 0, but each has its own instance, so reading one
// does not disturb the other.
struct GroupRecords {
    DDS_GUID_t guid;
} g_publisher, g_subscriber;

// The two name records also serve the writers, whose groups 7 and 8 are answered through the topic
// getter.
struct TopicRecords {
    DDS_GUID_t guid;
    NameRecord name;
    NameRecord typeName;
    DDS_InconsistentTopicStatus inconsistent;
} g_topic;

// The status records start zeroed, being static, which is the state readStatus finds when it
// finalizes a record for the first time.
struct WriterRecords {
    DDS_GUID_t guid;
    DDS_LivelinessLostStatus livelinessLost;
    DDS_OfferedDeadlineMissedStatus deadlineMissed;
    DDS_OfferedIncompatibleQosStatus incompatibleQos;
    DDS_PublicationMatchedStatus matched;
    DDS_ReliableReaderActivityChangedStatus readerActivity;
    DDS_DataWriterCacheStatus cache;
    DDS_DataWriterProtocolStatus protocol;
    DDS_ReliableWriterCacheChangedStatus cacheChanged;
} g_writer;

// Readers hold their own copies of the topic and type names, because these come from the reader's
// topic description and do not pass through the topic getter.
struct ReaderRecords {
    DDS_GUID_t guid;
    DDS_SampleRejectedStatus rejected;
    DDS_LivelinessChangedStatus liveliness;
    DDS_RequestedDeadlineMissedStatus deadlineMissed;
    DDS_RequestedIncompatibleQosStatus incompatibleQos;
    DDS_SampleLostStatus lost;
    DDS_SubscriptionMatchedStatus matched;
    NameRecord topicName;
    NameRecord typeName;
    DDS_DataReaderCacheStatus cache;
    DDS_DataReaderProtocolStatus protocol;
} g_reader;

/* The helpers below report on behalf of the getter or return function that called them: FUNCTION
 * is that function's name. */
DDS_Boolean refused(const char *function)
{
    // Returns FALSE so that a getter can log and fail in one return statement; *metric_group is
    // left as it was.
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                "Unknown metricGroupIndex");
    return DDS_BOOLEAN_FALSE;
}

// `what` names the thing that could not be read and is the whole text of the message.
DDS_Boolean getFailed(const char *function, const char *what)
{
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", what);
    return DDS_BOOLEAN_FALSE;
}

/* FALSE, logged in the name of the metric group getter `function`, when an argument is missing. */
bool metricArgumentsGiven(const char *function, void **metric_group, const void *user_resource)
{
    // With both arguments missing, the message names metric_group.
    if (metric_group == nullptr || user_resource == nullptr) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                    "%s", metric_group == nullptr ? "metric_group" : "user_resource");
        return false;
    }
    return true;
}

// Hands over the address, not a copy. The caller may read the value until the next get of the same
// kind and index, for whichever entity, or until a return function finalizes it.
template <typename T>
DDS_Boolean hand(void **metric_group, T *record)
{
    *metric_group = record;
    return DDS_BOOLEAN_TRUE;
}

bool copyName(NameRecord &record, const char *name)
{
    // The null test must come first, as strlen cannot take a null pointer. A null result from the
    // bounded copy is passed on as failure.
    return name != nullptr &&
           VOXOsapiUtility_strncpy(record.text, sizeof(record.text), name, std::strlen(name)) != nullptr;
}

/* Reads a status into its record with the entity's _ex getter (change counts left alone). The
 * record's previous contents are released first. */
template <typename Entity, typename Status>
bool readStatus(Status *record, DDS_ReturnCode_t (*initialize)(Status *), DDS_ReturnCode_t (*finalize)(Status *),
                DDS_ReturnCode_t (*get)(Entity *, Status *, DDS_Boolean), Entity *entity)
{
    // The order matters: finalize releases what an earlier get left in the record, and zeroing
    // first would lose the pointers to it. A record already given back is finalized again here, so
    // the finalize function has to accept one it has finalized before.
    finalize(record);
    std::memset(static_cast<void *>(record), 0, sizeof(*record));
    initialize(record);
    // On failure the record stays initialized and is not handed out; the next get finalizes it
    // like any other.
    return get(entity, record, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
}

// `type` selects the registered type name over the topic name, both for what is read and for what
// the failure message calls it. Failure is logged here, so callers only have to return FALSE.
bool topicName(const char *function, NameRecord &record, DDS_TopicDescription *description, bool type)
{
    const char *name = type ? DDS_TopicDescription_get_type_name(description) : DDS_TopicDescription_get_name(description);
    if (!copyName(record, name)) {
        return getFailed(function, type ? "Type Name" : "Topic Name");
    }
    return true;
}

// Pastes the type's name onto _initialize and _finalize, so a new status type needs both functions
// under exactly those names.
#define VOX_READ_STATUS(RECORD, TYPE, GET, ENTITY) \
    readStatus(&(RECORD), &TYPE##_initialize, &TYPE##_finalize, &(GET), ENTITY)

/* Hands over a status record just read; one that could not be read is logged by its type's name. */
template <typename T>
DDS_Boolean handStatus(const char *function, void **metric_group, bool read, T *record, const char *typeName)
{
    // The read has already happened when this is entered, since it is evaluated as an argument.
    // The record's address is fixed, so the order in which the arguments are evaluated does not
    // matter.
    if (!read) {
        return getFailed(function, typeName);
    }
    return hand(metric_group, record);
}

// Meant for use inside a getter: __func__ becomes the getter's name in the log, and the getter's
// parameter must be called metric_group. #TYPE supplies the name logged on failure.
#define VOX_HAND_STATUS(RECORD, TYPE, GET, ENTITY) \
    handStatus(__func__, metric_group, VOX_READ_STATUS(RECORD, TYPE, GET, ENTITY), &(RECORD), #TYPE)
/* The same for the statuses whose failed read logs nothing here. */
#define VOX_HAND_STATUS_QUIET(RECORD, TYPE, GET, ENTITY) \
    (VOX_READ_STATUS(RECORD, TYPE, GET, ENTITY) ? hand(metric_group, &(RECORD)) : DDS_BOOLEAN_FALSE)

/* The status records' release after use. */
template <typename Status>
DDS_Boolean giveBack(const char *function, void **metric_group, DDS_ReturnCode_t (*finalize)(Status *),
                     const char *typeName)
{
    // The void pointer carries no type, so the cast is right only when the index given back is the
    // one the get was made with. The record itself is static and is not freed, only what it holds.
    if (finalize(static_cast<Status *>(*metric_group)) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s",
                                    typeName);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Relies on a parameter called metric_group, as VOX_HAND_STATUS does.
#define VOX_GIVE_BACK(TYPE) giveBack<TYPE>(__func__, metric_group, &TYPE##_finalize, #TYPE)

// Unlike refused, this puts the index itself in the message.
DDS_Boolean unknownReturn(const char *function, DDS_UnsignedLong index)
{
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                "Unknown metricGroupIndex: %u", index);
    return DDS_BOOLEAN_FALSE;
}

// The cache status getter takes no flag for the change counts, so this adapter drops the third
// argument to fit the signature readStatus expects.
DDS_ReturnCode_t writerCacheStatus(DDS_DataWriter *writer, DDS_DataWriterCacheStatus *status, DDS_Boolean)
{
    return DDS_DataWriter_get_datawriter_cache_status(writer, status);
}

// The reader's counterpart of writerCacheStatus, there for the same reason.
DDS_ReturnCode_t readerCacheStatus(DDS_DataReader *reader, DDS_DataReaderCacheStatus *status, DDS_Boolean)
{
    return DDS_DataReader_get_datareader_cache_status(reader, status);
}

/* The two counters (of the eight the transports keep) each utilization group sums. */
bool countersOf(DDS_UnsignedLong index, int *first, int *second)
{
    // The second counter is always the first plus 4, and a UDPv6 group uses the same pair as the
    // UDPv4 group 12 below it: 24 and 36 both sum counters 1 and 5. For another index the outputs
    // are not touched.
    switch (index) {
    case 21: case 33: *first = 3; *second = 7; return true;
    case 24: case 36: *first = 1; *second = 5; return true;
    case 27: case 39: *first = 2; *second = 6; return true;
    case 30: case 42: *first = 0; *second = 4; return true;
    default: return false;
    }
}

}  // namespace

/* A rate of the participant's UDP traffic since the previous sample of the same group: the first
 * sample only records the time and the counter sum. */
DDS_Boolean VOX_Monitoring_getTransportUtilizationStatistics(VOX_MonitoringTransportUtilizationStatistic *out,
                                                             DDS_DomainParticipant *participant,
                                                             DDS_DomainParticipantMonitoringStateEntry *entry,
                                                             DDS_UnsignedLong index)
{
    // The time comes from the monitoring globals' clock, so no sample can be taken before they
    // exist and have one.
    VOX_MonitoringGlobals *g = VOX_MonitoringGlobals_get_instance();
    if (g == nullptr || g->clock == nullptr) {
        return getFailed(__func__, "VOX_MonitoringGlobals");
    }
    VOXNtpTime now{0, 0};
    // A failed read of the clock returns before the entry is touched, so the next sample still
    // measures from the last good one.
    if (!g->clock->getTime(g->clock, &now)) {
        return getFailed(__func__, "current period");
    }
    // Groups 21 to 30 are UDPv4 and 33 to 42 are UDPv6.
    const bool v6 = index >= 33;
    uint64_t counters[8];
    // The UDPv6 groups read the UDPv6 transport; the UDPv4 groups the UDPv4 transport, else the
    // UDPv4 WAN one. A participant without the transport has nothing to sample.
    DAVEParticipant *engine = DDS_DomainParticipant_get_presentation_participantI(participant);
    // The `v6 ||` part ends the test at once for a UDPv6 group; only a UDPv4 group goes on to try
    // the WAN transport.
    if (!DAVEParticipant_getTransportCounters(engine, v6 ? "udpv6" : "udpv4", counters) &&
        (v6 || !DAVEParticipant_getTransportCounters(engine, "udpv4_wan", counters))) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_GET_TEMPLATE, "Transport %s Statistics", v6 ? "UDPv6" : "UDPv4");
        return DDS_BOOLEAN_FALSE;
    }
    int first = 0;
    int second = 0;
    // The participant getter passes only the eight known groups, so an unknown index is treated as
    // a broken precondition and logged as fatal.
    if (!countersOf(index, &first, &second)) {
        VOX_MonitoringLog_fatal(VOX_LOG_PRECONDITION_FAILURE_s, "unknown metricGroupIndex");
        return DDS_BOOLEAN_FALSE;
    }
    const uint64_t sum = counters[first] + counters[second];
    // A zero time marks an entry that has no sample yet. The FALSE returned here is not an error
    // and is not logged: there is simply no interval to report until the next call, and `out` is
    // left alone.
    if (entry->sec == 0 && entry->frac == 0) {
        entry->sum = sum;
        entry->sec = now.sec;
        entry->frac = now.frac;
        return DDS_BOOLEAN_FALSE;
    }
    constexpr int64_t kSecondsMax = 4294967295LL;
    int64_t seconds = now.sec - entry->sec;
    seconds = seconds > kSecondsMax ? kSecondsMax : (seconds < -kSecondsMax ? -kSecondsMax : seconds);
    // The fraction counts in units of 1/2^32 second, and a smaller one now means borrowing a
    // second. From 10.75 to 12.25 the difference of 2 becomes 1, and the 32-bit subtraction below
    // wraps to 0x80000000, half a second.
    if (now.frac < entry->frac) {
        --seconds;
    }
    const uint64_t d = static_cast<uint32_t>(now.frac - entry->frac);
    // Converts the fraction to milliseconds without a wide multiplication: taking off 1/128 and
    // 1/64 leaves 125/128 of d, and dividing that by 2^22 equals d * 1000 / 2^32. Adding 2^21
    // first rounds to the nearest. For d = 0x80000000 the result is 500.
    uint64_t milliseconds = (d + (uint64_t{1} << 21) - d / 128 - d / 64) >> 22;
    // Rounding can reach a full second: d = 0xFFFFFFFF gives 1000, which is carried over as 1
    // second and 0 milliseconds.
    if (milliseconds >= 1000 && seconds < kSecondsMax) {
        milliseconds -= 1000;
        ++seconds;
    }
    uint32_t periodMs = 0;
    // Beyond this many seconds the period no longer fits 32 bits of milliseconds (4294968 s would
    // be 4294968000 ms, above 4294967295), so it is held at the maximum and the sample is still
    // reported.
    if (seconds > 4294967) {
        periodMs = 0xFFFFFFFFu;
        entry->sec = now.sec;
        entry->frac = now.frac;
    } else if (seconds < 0) {
        // The clock has gone back. The entry keeps its time and sum, so this group yields samples
        // again once the clock has passed the recorded time.
        VOX_MonitoringLog_fatal(VOX_LOG_PRECONDITION_FAILURE_s, "periodSec < 0");
        return DDS_BOOLEAN_FALSE;
    } else {
        periodMs = static_cast<uint32_t>(milliseconds + static_cast<uint64_t>(seconds) * 1000);
        entry->sec = now.sec;
        entry->frac = now.frac;
        // Two samples within the same rounded millisecond would make the rate below divide by
        // zero. The entry's sum is not updated on this path, so what was counted in between is
        // part of the next delta.
        if (periodMs == 0) {
            VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", "Period is zero");
            return DDS_BOOLEAN_FALSE;
        }
    }
    out->period_ms = periodMs;
    // Must come before the entry takes the new sum, as the old one is the baseline.
    out->delta = sum - entry->sum;
    entry->sum = sum;
    // The period is turned into seconds, so this is a rate per second: a delta of 3000 over 1500
    // ms gives 2000.
    const float rate = static_cast<float>(out->delta) / (static_cast<float>(periodMs) / 1000.0f);
    // One interval yields one rate, and all three fields carry it.
    out->rate_1 = rate;
    out->rate_2 = rate;
    out->rate_3 = rate;
    return DDS_BOOLEAN_TRUE;
}

extern "C" {

DDS_Boolean VOX_Monitoring_getDomainParticipantMetricGroup(void **metric_group, void *user_resource,
                                                          DDS_UnsignedLong index)
{
    // The resource is taken as a DDS_DomainParticipant, whereas the publisher, subscriber and
    // topic getters take theirs as a DDS_Entity.
    auto *participant = static_cast<DDS_DomainParticipant *>(user_resource);
    if (metric_group == nullptr || participant == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                metric_group == nullptr ? "metric_group" : "user_resource");
        return DDS_BOOLEAN_FALSE;
    }
    switch (index) {
    case 0:
        DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(participant), &g_participant.guid);
        return hand(metric_group, &g_participant.guid);
    case 1:
        g_participant.domainId = DDS_DomainParticipant_get_domain_id(participant);
        return hand(metric_group, &g_participant.domainId);
    case 2:
        // Copied into the record, so what is handed out is this file's own storage and not the
        // configuration library's.
        g_participant.version = *KOVA_Config_Version_get_product_version();
        return hand(metric_group, &g_participant.version);
    case 3:
        if (!VOXOsapiUtility_getTarget(g_participant.target.text, sizeof(g_participant.target.text))) {
            return getFailed(__func__, "Target");
        }
        return hand(metric_group, &g_participant.target);
    case 21: case 24: case 27: case 30: case 33: case 36: case 39: case 42: {
        // Maps the groups to slots: 21 gives 0, 30 gives 3, 33 gives 4 and 42 gives 7. A new group
        // has to keep the step of 3 or this formula has to change.
        const DDS_UnsignedLong k = (index - 21) / 3;
        // The same slot picks the shared output record and the participant's own state entry. As
        // the entry belongs to the participant, the baselines of two participants do not mix
        // although the output record is common to both.
        if (!VOX_Monitoring_getTransportUtilizationStatistics(&g_participant.utilization[k], participant,
                                                              &participant->monitoring_state.entries[k], index)) {
            return DDS_BOOLEAN_FALSE;
        }
        return hand(metric_group, &g_participant.utilization[k]);
    }
    default:
        return refused(__func__);
    }
}

DDS_Boolean VOX_Monitoring_getPublisherMetricGroup(void **metric_group, void *user_resource, DDS_UnsignedLong index)
{
    if (!metricArgumentsGiven(__func__, metric_group, user_resource)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Only the GUID is offered, so each index other than 0 is refused and logged.
    if (index != 0) {
        return refused(__func__);
    }
    DDS_Entity_get_guid(static_cast<DDS_Entity *>(user_resource), &g_publisher.guid);
    return hand(metric_group, &g_publisher.guid);
}

// Differs from the publisher getter only in the record it fills.
DDS_Boolean VOX_Monitoring_getSubscriberMetricGroup(void **metric_group, void *user_resource, DDS_UnsignedLong index)
{
    if (!metricArgumentsGiven(__func__, metric_group, user_resource)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (index != 0) {
        return refused(__func__);
    }
    DDS_Entity_get_guid(static_cast<DDS_Entity *>(user_resource), &g_subscriber.guid);
    return hand(metric_group, &g_subscriber.guid);
}

DDS_Boolean VOX_Monitoring_getTopicMetricGroup(void **metric_group, void *user_resource, DDS_UnsignedLong index)
{
    if (!metricArgumentsGiven(__func__, metric_group, user_resource)) {
        return DDS_BOOLEAN_FALSE;
    }
    auto *entity = static_cast<DDS_Entity *>(user_resource);
    // The narrowed topic may be null. Group 0 needs only the entity and works without it; the
    // groups below test it before use.
    DDS_Topic *topic = DDS_Topic_narrow_from_entity(entity);
    switch (index) {
    case 0:
        DDS_Entity_get_guid(entity, &g_topic.guid);
        return hand(metric_group, &g_topic.guid);
    case 1:
    case 2:
        // A null topic fails here without a log line, while a name that cannot be copied has been
        // logged by topicName.
        if (topic == nullptr || !topicName(__func__, index == 1 ? g_topic.name : g_topic.typeName,
                                           DDS_Topic_as_topicdescription(topic), index == 2)) {
            return DDS_BOOLEAN_FALSE;
        }
        return hand(metric_group, index == 1 ? &g_topic.name : &g_topic.typeName);
    case 3:
        // The null test comes first, so the status is not read without a topic; both failures are
        // logged alike.
        if (topic == nullptr || !VOX_READ_STATUS(g_topic.inconsistent, DDS_InconsistentTopicStatus,
                                                 DDS_Topic_get_inconsistent_topic_status_ex, topic)) {
            return getFailed(__func__, "DDS_InconsistentTopicStatus");
        }
        return hand(metric_group, &g_topic.inconsistent);
    default:
        return refused(__func__);
    }
}

DDS_Boolean VOX_Monitoring_getDataWriterMetricGroup(void **metric_group, void *user_resource, DDS_UnsignedLong index)
{
    if (!metricArgumentsGiven(__func__, metric_group, user_resource)) {
        return DDS_BOOLEAN_FALSE;
    }
    auto *writer = static_cast<DDS_DataWriter *>(user_resource);
    WriterRecords &r = g_writer;
    // Each accepted index needs a matching case in VOX_Monitoring_returnDataWriterMetricGroup,
    // which otherwise logs the index as unknown when it is given back.
    switch (index) {
    case 0:
        DDS_Entity_get_guid(DDS_DataWriter_as_entity(writer), &r.guid);
        return hand(metric_group, &r.guid);
    case 1:
        return VOX_HAND_STATUS(r.livelinessLost, DDS_LivelinessLostStatus,
                               DDS_DataWriter_get_liveliness_lost_status_ex, writer);
    case 2:
        return VOX_HAND_STATUS(r.deadlineMissed, DDS_OfferedDeadlineMissedStatus,
                               DDS_DataWriter_get_offered_deadline_missed_status_ex, writer);
    case 3:
        return VOX_HAND_STATUS(r.incompatibleQos, DDS_OfferedIncompatibleQosStatus,
                               DDS_DataWriter_get_offered_incompatible_qos_status_ex, writer);
    case 5:
        return VOX_HAND_STATUS(r.matched, DDS_PublicationMatchedStatus,
                               DDS_DataWriter_get_publication_matched_status_ex, writer);
    case 6:
        return VOX_HAND_STATUS(r.readerActivity, DDS_ReliableReaderActivityChangedStatus,
                               DDS_DataWriter_get_reliable_reader_activity_changed_status_ex, writer);
    case 7:
    case 8: {
        // The writer's names are those of its topic and are fetched through the topic getter:
        // group 7 becomes its group 1 and group 8 its group 2. The pointer handed out therefore
        // leads into the topic's records, and the next read of a topic's name replaces the text.
        DDS_Topic *topic = DDS_DataWriter_get_topic(writer);
        if (topic == nullptr) {
            return getFailed(__func__, "DDS_Topic");
        }
        if (VOX_Monitoring_getTopicMetricGroup(metric_group, DDS_Topic_as_entity(topic), index == 7 ? 1 : 2) ==
            DDS_BOOLEAN_FALSE) {
            // The topic getter may already have logged the failure under its own name; this line
            // adds which writer group was asked for.
            return getFailed(__func__, index == 7 ? "Topic name" : "Topic registered type name");
        }
        return DDS_BOOLEAN_TRUE;
    }
    case 11:
        // From here on a failed status read returns FALSE without a message from this getter.
        return VOX_HAND_STATUS_QUIET(r.cache, DDS_DataWriterCacheStatus, writerCacheStatus, writer);
    case 14:
        return VOX_HAND_STATUS_QUIET(r.protocol, DDS_DataWriterProtocolStatus,
                                     DDS_DataWriter_get_datawriter_protocol_status_ex, writer);
    case 16:
        return VOX_HAND_STATUS_QUIET(r.cacheChanged, DDS_ReliableWriterCacheChangedStatus,
                                     DDS_DataWriter_get_reliable_writer_cache_changed_status_ex, writer);
    default:
        return refused(__func__);
    }
}

DDS_Boolean VOX_Monitoring_getDataReaderMetricGroup(void **metric_group, void *user_resource, DDS_UnsignedLong index)
{
    if (!metricArgumentsGiven(__func__, metric_group, user_resource)) {
        return DDS_BOOLEAN_FALSE;
    }
    auto *reader = static_cast<DDS_DataReader *>(user_resource);
    ReaderRecords &r = g_reader;
    // As with writers, the accepted indexes have to agree with those of the return function for
    // readers.
    switch (index) {
    case 0:
        DDS_Entity_get_guid(DDS_DataReader_as_entity(reader), &r.guid);
        return hand(metric_group, &r.guid);
    case 1:
        return VOX_HAND_STATUS(r.rejected, DDS_SampleRejectedStatus,
                               DDS_DataReader_get_sample_rejected_status_ex, reader);
    case 2:
        return VOX_HAND_STATUS(r.liveliness, DDS_LivelinessChangedStatus,
                               DDS_DataReader_get_liveliness_changed_status_ex, reader);
    case 3:
        return VOX_HAND_STATUS(r.deadlineMissed, DDS_RequestedDeadlineMissedStatus,
                               DDS_DataReader_get_requested_deadline_missed_status_ex, reader);
    case 4:
        return VOX_HAND_STATUS(r.incompatibleQos, DDS_RequestedIncompatibleQosStatus,
                               DDS_DataReader_get_requested_incompatible_qos_status_ex, reader);
    case 5:
        return VOX_HAND_STATUS(r.lost, DDS_SampleLostStatus, DDS_DataReader_get_sample_lost_status_ex, reader);
    case 7:
        return VOX_HAND_STATUS(r.matched, DDS_SubscriptionMatchedStatus,
                               DDS_DataReader_get_subscription_matched_status_ex, reader);
    case 8:
    case 9: {
        // The names are taken from the topic description because a reader may be attached to
        // something other than a plain topic, such as a content-filtered topic.
        DDS_TopicDescription *description = DDS_DataReader_get_topicdescription(reader);
        if (description == nullptr) {
            return getFailed(__func__, "DDS_TopicDescription");
        }
        NameRecord &record = index == 8 ? r.topicName : r.typeName;
        // topicName logs its own failure, so nothing is added here.
        if (!topicName(__func__, record, description, index == 9)) {
            return DDS_BOOLEAN_FALSE;
        }
        return hand(metric_group, &record);
    }
    case 12:
        // The cache and protocol statuses fail quietly, as they do for a writer.
        return VOX_HAND_STATUS_QUIET(r.cache, DDS_DataReaderCacheStatus, readerCacheStatus, reader);
    case 15:
        return VOX_HAND_STATUS_QUIET(r.protocol, DDS_DataReaderProtocolStatus,
                                     DDS_DataReader_get_datareader_protocol_status_ex, reader);
    default:
        return refused(__func__);
    }
}

DDS_Boolean VOX_Monitoring_returnTopicMetricGroup(void **metric_group, DDS_UnsignedLong index)
{
    // Nothing was handed out, so there is nothing to release, and this counts as success.
    if (metric_group == nullptr || *metric_group == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    switch (index) {
    // GUIDs and names are plain characters and numbers in static records; they are accepted
    // without any work.
    case 0: case 1: case 2: return DDS_BOOLEAN_TRUE;
    case 3: return VOX_GIVE_BACK(DDS_InconsistentTopicStatus);
    default: return unknownReturn(__func__, index);
    }
}

DDS_Boolean VOX_Monitoring_returnDataWriterMetricGroup(void **metric_group, DDS_UnsignedLong index)
{
    if (metric_group == nullptr || *metric_group == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    switch (index) {
    // Groups 7 and 8 lead into the topic's name records, which hold nothing to release.
    case 0: case 7: case 8: return DDS_BOOLEAN_TRUE;
    // In the status cases the index alone decides which finalize function runs, so each type must
    // be the one the getter handed out for that index.
    case 1: return VOX_GIVE_BACK(DDS_LivelinessLostStatus);
    case 2: return VOX_GIVE_BACK(DDS_OfferedDeadlineMissedStatus);
    case 3: return VOX_GIVE_BACK(DDS_OfferedIncompatibleQosStatus);
    case 5: return VOX_GIVE_BACK(DDS_PublicationMatchedStatus);
    case 6: return VOX_GIVE_BACK(DDS_ReliableReaderActivityChangedStatus);
    case 11: return VOX_GIVE_BACK(DDS_DataWriterCacheStatus);
    case 14: return VOX_GIVE_BACK(DDS_DataWriterProtocolStatus);
    case 16: return VOX_GIVE_BACK(DDS_ReliableWriterCacheChangedStatus);
    default: return unknownReturn(__func__, index);
    }
}

DDS_Boolean VOX_Monitoring_returnDataReaderMetricGroup(void **metric_group, DDS_UnsignedLong index)
{
    if (metric_group == nullptr || *metric_group == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    switch (index) {
    // Here the name groups are 8 and 9, one higher than a writer's 7 and 8, so the two lists
    // cannot be shared.
    case 0: case 8: case 9: return DDS_BOOLEAN_TRUE;
    case 1: return VOX_GIVE_BACK(DDS_SampleRejectedStatus);
    case 2: return VOX_GIVE_BACK(DDS_LivelinessChangedStatus);
    case 3: return VOX_GIVE_BACK(DDS_RequestedDeadlineMissedStatus);
    case 4: return VOX_GIVE_BACK(DDS_RequestedIncompatibleQosStatus);
    case 5: return VOX_GIVE_BACK(DDS_SampleLostStatus);
    case 7: return VOX_GIVE_BACK(DDS_SubscriptionMatchedStatus);
    case 12: return VOX_GIVE_BACK(DDS_DataReaderCacheStatus);
    case 15: return VOX_GIVE_BACK(DDS_DataReaderProtocolStatus);
    // An index the getter refuses is refused here as well, but only when the pointer is not null,
    // since that test comes first.
    default: return unknownReturn(__func__, index);
    }
}

}  // extern "C"
