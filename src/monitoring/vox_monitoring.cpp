/* The monitoring hook: turning monitoring on and off (loading the monitoring library, installing
 * its object and the core's event hook, registering every existing entity), the resource tree of
 * the monitored entities, status events and commands. */
#include "redevadi/monitoring/vox_monitoring.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dds_c_domain_participant_globals.h"
#include "common/vox_monitoring_log.h"
#include "dave/service/dave_group.h"
#include "dave/service/dave_monitoring.h"
#include "dave/topic/dave_topic.h"
#include "topic/dds_c_topic_impl.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_entity_impl.h"
#include "monitoring/vox_monitoring_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_library.h"
#include "osapi/osapi_semaphore.h"
#include "osapi/osapi_thread.h"
#include "osapi/osapi_utility.h"
#include "publication/dds_c_data_writer_impl.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publication_status.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/subscription/dds_c_subscription_status.h"
#include "redevadi/topic/dds_c_topic.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

// Opened by name, without a directory, so the loader has to find it on the library search path,
// which is what the load error tells the user to check.
constexpr const char *kLibraryName = "zirozuvuzavaz2";
constexpr const char *kInitializeSymbol = "VOX_Monitoring_initialize";
// The three mutex kinds in the order VOX_Monitoring_disableI takes them: the one monitoring mutex
// (index 0), then the event mutexes, then the logging mutexes. Registering entities and enabling
// use the monitoring mutex, while an event push takes just the event mutex of its resource. New
// code that holds more than one kind should keep this order, or it can deadlock with a disable.
constexpr DDS_UnsignedLong kMonitoring = VOX_MONITORING_MUTEX_KIND_MONITORING;
constexpr DDS_UnsignedLong kEvent = VOX_MONITORING_MUTEX_KIND_EVENT;
constexpr DDS_UnsignedLong kLogging = VOX_MONITORING_MUTEX_KIND_LOGGING;

VOX_MonitoringGlobals *globals()
{
    return VOX_MonitoringGlobals_get_instance();
}

// The field is a plain pointer, hence the atomic_ref. Release order makes what was written before
// it, above all the raised enable_generation, visible to a thread that reads the pointer with
// acquire order.
void storeClass(VOX_MonitoringGlobals *g, VOX_MonitoringClass *object)
{
    std::atomic_ref<VOX_MonitoringClass *>(g->monitoring_class).store(object, std::memory_order_release);
}

/* ---- Handles kept in the entity heads (written under the monitoring mutex, read without a lock:
 * the generation goes last and is read first, so a reader never pairs a new generation with an
 * old resource). */

VOX_MonitoringResourceHandle loadHandle(DDS_Entity *entity)
{
    VOX_MonitoringResourceHandle &h = entity->_monitoringResourceHandle;
    VOX_MonitoringResourceHandle copy;
    // The acquire load comes before the two relaxed ones and pairs with the release store in
    // storeHandle. Take an entity moving from generation 4 with resource A to generation 5 with
    // resource B: a reader that gets 5 also gets B. It may get 4 together with B, but 4 is then no
    // longer the current generation, so isCurrent refuses the copy.
    copy.generation = std::atomic_ref<DDS_UnsignedLongLong>(h.generation).load(std::memory_order_acquire);
    copy.resource = std::atomic_ref<void *>(h.resource).load(std::memory_order_relaxed);
    copy.concurrency_index = std::atomic_ref<DDS_UnsignedLong>(h.concurrency_index).load(std::memory_order_relaxed);
    return copy;
}

void storeHandle(DDS_Entity *entity, const VOX_MonitoringResourceHandle &value)
{
    VOX_MonitoringResourceHandle &h = entity->_monitoringResourceHandle;
    std::atomic_ref<void *>(h.resource).store(value.resource, std::memory_order_relaxed);
    std::atomic_ref<DDS_UnsignedLong>(h.concurrency_index).store(value.concurrency_index, std::memory_order_relaxed);
    // Has to stay the last store: were the generation written first, a reader could see the new
    // number beside the old resource pointer, pass isCurrent and use a resource of an earlier
    // enable.
    std::atomic_ref<DDS_UnsignedLongLong>(h.generation).store(value.generation, std::memory_order_release);
}

// Nil means that the three fields are zero together. A null resource alone is not nil: when the
// monitoring object has no assert_resource function, VOX_Monitoring_assert_resource returns a null
// resource with the current generation, and callers count that as success.
bool isNil(const VOX_MonitoringResourceHandle &h)
{
    return h.resource == nullptr && h.concurrency_index == 0 && h.generation == 0;
}

// Tells whether a handle was made under the latest enable. Disabling does not change the
// generation, so a handle can still match it after monitoring went off; the caller also has to
// know that monitoring is on, by holding a mutex taken with success or by testing the class object
// as VOX_MonitoringResourceHandle_is_valid does.
bool isCurrent(const VOX_MonitoringResourceHandle &h)
{
    return !isNil(h) && h.generation == VOX_Monitoring_get_generationI();
}

/* The GUID part of the entity messages: " (GUID: 0x...,...:...%s%s)". */
struct GuidText {
    // The fixed part with a name takes 59 characters: 50 for the label and the four hexadecimal
    // groups, 8 for the name label and 1 for the closing parenthesis. That leaves room for a name
    // of 68 characters before the terminator; a longer one is cut by snprintf and the closing
    // parenthesis is lost.
    char text[128];
};

// Returns the text by value, so a log call can use guidText(...).text directly: the temporary
// lives until the end of the full expression. Do not keep the pointer beyond that. A null guid
// prints the bytes of DDS_GUID_UNKNOWN, and a null name leaves the name part out.
GuidText guidText(const DDS_GUID_t *guid, const char *name)
{
    const DDS_Octet *g = (guid != nullptr ? guid : &DDS_GUID_UNKNOWN)->value;
    GuidText out;
    std::snprintf(out.text, sizeof(out.text),
                  "(GUID: 0x%02X%02X%02X%02X,0x%02X%02X%02X%02X,0x%02X%02X%02X%02X:0x%02X%02X%02X%02X%s%s)", g[0],
                  g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15],
                  name != nullptr ? ", NAME: " : "", name != nullptr ? name : "");
    return out;
}

// The pointer belongs to the QoS structure and may be null; it can be used until that QoS is
// finalized or filled again.
const char *entityName(const DDS_EntityNameQosPolicy &policy)
{
    return policy.name;
}

template <typename Qos>
void initializeQos(Qos &qos, DDS_ReturnCode_t (*initialize)(Qos *))
{
    // Clears the structure first, so the initialize function does not start from indeterminate
    // bytes. Its return code is not looked at; a failure has to show in the later get_qos call.
    std::memset(static_cast<void *>(&qos), 0, sizeof(qos));
    initialize(&qos);
}

// Takes the monitoring mutex and gives the raw lock result to the caller, because false has two
// meanings: VOX_MONITORING_LOCK_DISABLED says that monitoring is off, which most callers report as
// success, while other values are real failures. The flag decides whether the disabled case is
// logged.
bool lockMonitoring(bool logWhenDisabled, int *result)
{
    *result = VOX_Monitoring_lockI(kMonitoring, 0, DDS_BOOLEAN_TRUE, logWhenDisabled ? 1 : 0, nullptr);
    return *result == VOX_MONITORING_LOCK_OK;
}

bool unlockMonitoring(const char *text)
{
    // Just VOX_MONITORING_LOCK_FAILURE counts as an error; another result that is not OK is
    // accepted here.
    if (VOX_Monitoring_unlockI(kMonitoring, 0, DDS_BOOLEAN_TRUE) == VOX_MONITORING_LOCK_FAILURE) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", text);
        return false;
    }
    return true;
}

/* The inEnable mark of the calling thread. */
bool setInEnable(VOX_MonitoringGlobals *g, int value)
{
    // The number is kept in the pointer value itself: 1 gives a non-null pointer and 0 gives null.
    // VOX_Monitoring_configureFromQosPolicy tests for non-null, so a call it gets on the thread
    // that is enabling returns at once instead of starting another disable and enable.
    if (!VOXOsapiThread_setTss(g->inEnableTssKey, reinterpret_cast<void *>(static_cast<intptr_t>(value)))) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s", "inEnableTssKey TSS.");
        return false;
    }
    return true;
}

// Checks the limits one after the other and stops at the first one broken, so a property with two
// bad values reports the first in this order: event settings, logging settings, polling period.
// VOX_Monitoring_enable_with_property calls it before taking a mutex or loading the library, so a
// bad property changes nothing.
bool isConsistent(const VOX_MonitoringProperty_t &p)
{
    char text[256];
    text[0] = '\0';
    // The polling period has to lie between 1 nanosecond and 4294967 seconds, both included. So 0
    // s 1 ns and 4294967 s 0 ns pass, while 0 s 0 ns, negative seconds and 4294967 s 1 ns are
    // refused.
    const DDS_Duration_t &period = p.periodic.polling_period;
    if (p.event.concurrency_level == 0) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringEventProperty_t::concurrency_level cannot be lower than 1. Current "
                      "value is %u.\n",
                      p.event.concurrency_level);
    } else if (p.event.gc_threshold == 0) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringEventProperty_t::gc_threshold cannot be lower than 1. Current value "
                      "is %u.\n",
                      p.event.gc_threshold);
    } else if (p.event.initial_memory_size < 1) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringEventProperty_t::initial_memory_size cannot be lower than 1. Current "
                      "value is %d.\n",
                      p.event.initial_memory_size);
    } else if (p.logging.concurrency_level == 0) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringLoggingProperty_t::concurrency_level cannot be lower than 1. "
                      "Current value is %u.\n",
                      p.logging.concurrency_level);
    } else if (p.logging.gc_threshold == 0) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringLoggingProperty_t::gc_threshold cannot be lower than 1. Current "
                      "value is %u.\n",
                      p.logging.gc_threshold);
    } else if (p.logging.max_logs_per_update < 1) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringLoggingProperty_t::max_logs_per_update cannot be lower than 1. "
                      "Current value is %d.\n",
                      p.logging.max_logs_per_update);
    } else if (p.logging.initial_memory_size < 1) {
        std::snprintf(text, sizeof(text),
                      "The value of VOX_MonitoringLoggingProperty_t::initial_memory_size cannot be lower than 1. "
                      "Current value is %d.\n",
                      p.logging.initial_memory_size);
    } else if (period.sec > 4294967 || (period.sec == 4294967 && period.nanosec > 0)) {
        std::snprintf(text, sizeof(text),
                      "The value of DDS_MonitoringPeriodicDistributionSettings::polling_period cannot be greater "
                      "than %d seconds. Current value is %d seconds, %u nanoseconds.",
                      4294967, period.sec, period.nanosec);
    } else if (period.sec < 0 || (period.sec == 0 && period.nanosec < 1)) {
        std::snprintf(text, sizeof(text),
                      "The value of DDS_MonitoringPeriodicDistributionSettings::polling_period cannot be less than %u "
                      "nanosecond. Current value is %d seconds, %u nanoseconds.",
                      1u, period.sec, period.nanosec);
    } else {
        return true;
    }
    // Two records are logged for one fault: first the text that names the field and its value,
    // then the name of the property type as a whole.
    DDSLog_exceptionTemplateFor("VOX_MonitoringProperty_t_is_consistent", DDS_SUBMODULE_MASK_MONITORING,
                                VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s", text);
    DDSLog_exceptionTemplateFor("VOX_MonitoringProperty_t_is_consistent", DDS_SUBMODULE_MASK_MONITORING,
                                VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s", "VOX_MonitoringProperty_t.");
    return false;
}

void unloadMonitoringLibrary(VOX_MonitoringGlobals *g)
{
    // No handle means that this code did not open the library, for instance because the
    // application called the initialize function itself. create_function is then kept, so that a
    // later enable can use it again.
    if (g->library_handle == nullptr) {
        return;
    }
    VOXOsapiLibrary_close(g->library_handle);
    g->library_handle = nullptr;
    // The function lies in the library just closed. Besides avoiding a call into unmapped code,
    // the null makes the next VOX_Monitoring_enable_with_property load the library again.
    g->create_function = nullptr;
}

// Opens the library, finds its initialize function and calls it. The function returns nothing that
// is checked here; the caller looks at create_function afterwards to learn whether the library
// registered itself.
bool loadMonitoringLibrary(VOX_MonitoringGlobals *g)
{
    g->library_handle = VOXOsapiLibrary_open(kLibraryName, VOX_OSAPI_LIBRARY_MODE_NOW);
    bool ok = g->library_handle != nullptr;
    if (!ok) {
        DDSLog_exceptionTemplateFor("VOX_Monitoring_loadMonitoringLibrary", DDS_SUBMODULE_MASK_MONITORING,
                                    VOX_LOG_FAILED_TO_LOAD_TEMPLATE, "Zuvoruziri Zuvevud 2.0 (%s)\n", kLibraryName);
    } else {
        auto initialize = reinterpret_cast<VOX_Monitoring_InitializeFunction>(
                VOXOsapiLibrary_getSymbolAddress(g->library_handle, kInitializeSymbol));
        if (initialize == nullptr) {
            DDSLog_exceptionTemplateFor("VOX_Monitoring_loadMonitoringLibrary", DDS_SUBMODULE_MASK_MONITORING,
                                        VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                        "Pointer to Zuvoruziri Zuvevud 2.0 (%s) initialize function (%s).",
                                        kLibraryName, kInitializeSymbol);
            ok = false;
        } else {
            initialize();
        }
    }
    if (!ok) {
        // Also closes a library that opened but lacks the initialize function, so a failed load
        // leaves the handle null and a later enable starts afresh. After a failed open it does
        // nothing.
        unloadMonitoringLibrary(g);
        DDSLog_exceptionTemplateFor("VOX_Monitoring_loadMonitoringLibrary", DDS_SUBMODULE_MASK_MONITORING,
                                    VOX_LOG_FAILED_TO_LOAD_TEMPLATE,
                                    "Zuvoruziri Zuvevud 2.0. Make sure that '%s' is installed in your system and "
                                    "added to your library search path.",
                                    kLibraryName);
    }
    return ok;
}

/* Registers every participant of every factory; the monitoring mutex is held. */
void collectDdsResources()
{
    // The factory pointers are copied while the participant globals are locked, and the
    // participants are asked for after the unlock, so that lock is not held during the long walk
    // through the entities.
    std::vector<DDS_DomainParticipantFactory *> factories;
    DDS_DomainParticipantGlobals *pg = DDS_DomainParticipantGlobals_get_instanceI();
    // If the lock cannot be taken, the list stays empty and no existing entity is registered;
    // enabling goes on, since this function returns nothing.
    if (DDS_DomainParticipantGlobals_lock(pg) == 0) {
        for (DDS_DomainParticipantGlobalsFactoryNode *node = DDS_DomainParticipantGlobals_getParticipantFactoryList()->head;
             node != nullptr; node = node->next) {
            factories.push_back(node->factory);
        }
        DDS_DomainParticipantGlobals_unlock(pg);
    }
    // One sequence serves the factories in turn and is finalized once after the loop.
    DDS_DomainParticipantSeq participants = DDS_SEQUENCE_INITIALIZER;
    for (DDS_DomainParticipantFactory *factory : factories) {
        if (factory == nullptr) {
            continue;
        }
        if (DDS_DomainParticipantFactory_get_participants(factory, &participants) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplateFor("VOX_Monitoring_collectDdsResources", DDS_SUBMODULE_MASK_MONITORING,
                                        VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "List of participants\n");
            // A factory whose participants cannot be listed is passed over, and the others are
            // still walked.
            continue;
        }
        for (DDS_Long i = 0; i < DDS_DomainParticipantSeq_get_length(&participants); ++i) {
            DDS_DomainParticipant *participant = DDS_DomainParticipantSeq_get(&participants, i);
            // The mutex is already held by the enabling thread, hence DDS_BOOLEAN_TRUE. A
            // participant that fails is logged and the loop goes on, so one bad entity does not
            // undo the enable.
            if (!VOX_Monitoring_collectParticipantEntities(participant, DDS_BOOLEAN_TRUE)) {
                DDSLog_exceptionTemplateFor("VOX_Monitoring_collectDdsResources", DDS_SUBMODULE_MASK_MONITORING,
                                            VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                            "Monitoring DomainParticipant resource and all its contained entities");
            }
        }
    }
    if (!DDS_DomainParticipantSeq_finalize(&participants)) {
        DDSLog_warnTemplateFor("VOX_Monitoring_collectDdsResources", DDS_SUBMODULE_MASK_MONITORING,
                               VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "Participant list\n");
    }
}

/* Gives back the first `count` mutexes of a kind, ascending, with the message of that kind. */
void giveMutexes(DDS_UnsignedLong kind, DDS_UnsignedLong count, const char *format)
{
    // The bound is exclusive, which suits undoing a partly done series: if taking event mutex 3
    // fails, a count of 3 gives back 0, 1 and 2. The format has to hold one %u for the index.
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        // Passes DDS_BOOLEAN_FALSE, unlike unlockMonitoring, because VOX_Monitoring_disableI also
        // comes here after the class object has been cleared.
        if (VOX_Monitoring_unlockI(kind, i, DDS_BOOLEAN_FALSE) != VOX_MONITORING_LOCK_OK) {
            DDSLog_exceptionTemplateFor("VOX_Monitoring_disableI", DDS_SUBMODULE_MASK_MONITORING,
                                        VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, format, i);
        }
    }
}

/* What the walk of a group entity and its endpoints differs in between a Publisher with its
 * DataWriters and a Subscriber with its DataReaders. */
struct PublisherWalk {
    using Group = DDS_Publisher;
    using GroupQos = DDS_PublisherQos;
    using Endpoint = DDS_DataWriter;
    using EndpointQos = DDS_DataWriterQos;
    using EndpointSeq = DDS_DataWriterSeq;
    // Used in log lines in place of __func__, which inside the shared template would name
    // collectGroupEntities and not the exported function.
    static constexpr const char *function = "VOX_Monitoring_collectPublisherEntities";
    static constexpr const char *groupQosText = "Publisher QoS";
    static constexpr const char *endpointQosText = "DataWriter QoS";
    static constexpr const char *groupShort = "Pu";
    static constexpr const char *endpointShort = "DW";
    // Takes two strings in this order: the short group name and the GUID text.
    // SubscriberWalk::listFormat has to keep the same two, since one log call in the template
    // serves both.
    static constexpr const char *listFormat = "List of DataWriters of the %s %s\n";
    static constexpr const char *listText = "DataWriter list";
    static constexpr DDS_UnsignedLong groupClass = VOX_MONITORING_RESOURCE_CLASS_PUBLISHER;
    static constexpr DDS_UnsignedLong endpointClass = VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER;
    // A group has no function to return its metric group, so the second slot is null, while
    // endpoints fill both. VOX_Monitoring_assert_resource insists on the first slot alone.
    static constexpr VOX_MonitoringResourceForwarder groupForwarder = {&VOX_Monitoring_getPublisherMetricGroup,
                                                                       nullptr};
    static constexpr VOX_MonitoringResourceForwarder endpointForwarder = {
            &VOX_Monitoring_getDataWriterMetricGroup, &VOX_Monitoring_returnDataWriterMetricGroup};
    // The helpers from here on are overloaded on the group, endpoint and sequence types. The
    // template can thus call one name, such as getQos or finalize, for each level, and the
    // compiler picks the DDS function.
    static DDS_Entity *asEntity(Group *group) { return DDS_Publisher_as_entity(group); }
    static DDS_Entity *asEntity(Endpoint *endpoint) { return DDS_DataWriter_as_entity(endpoint); }
    static void initialize(GroupQos &qos) { initializeQos(qos, &DDS_PublisherQos_initialize); }
    static void initialize(EndpointQos &qos) { initializeQos(qos, &DDS_DataWriterQos_initialize); }
    static DDS_ReturnCode_t finalize(GroupQos &qos) { return DDS_PublisherQos_finalize(&qos); }
    static DDS_ReturnCode_t finalize(EndpointQos &qos) { return DDS_DataWriterQos_finalize(&qos); }
    static DDS_ReturnCode_t getQos(Group *group, GroupQos &qos) { return DDS_Publisher_get_qos(group, &qos); }
    static DDS_ReturnCode_t getQos(Endpoint *endpoint, EndpointQos &qos)
    {
        return DDS_DataWriter_get_qos(endpoint, &qos);
    }
    static const DDS_EntityNameQosPolicy &name(const GroupQos &qos) { return qos.publisher_name; }
    static const DDS_EntityNameQosPolicy &name(const EndpointQos &qos) { return qos.publication_name; }
    static DDS_ReturnCode_t list(Group *group, EndpointSeq &seq)
    {
        // Fills a sequence owned by the caller; the template finalizes it on its way out, also
        // when this call failed.
        return DDS_Publisher_get_all_datawriters(group, &seq);
    }
    static DDS_Long length(EndpointSeq &seq) { return DDS_DataWriterSeq_get_length(&seq); }
    static Endpoint *at(EndpointSeq &seq, DDS_Long i) { return DDS_DataWriterSeq_get(&seq, i); }
    static bool finalize(EndpointSeq &seq) { return DDS_DataWriterSeq_finalize(&seq); }
};

// Has to offer the same member names as PublisherWalk, because collectGroupEntities uses them
// through its template parameter. A member that the template newly needs must be added to both.
struct SubscriberWalk {
    using Group = DDS_Subscriber;
    using GroupQos = DDS_SubscriberQos;
    using Endpoint = DDS_DataReader;
    using EndpointQos = DDS_DataReaderQos;
    using EndpointSeq = DDS_DataReaderSeq;
    static constexpr const char *function = "VOX_Monitoring_collectSubscriberEntities";
    static constexpr const char *groupQosText = "Subscriber QoS";
    static constexpr const char *endpointQosText = "DataReader QoS";
    static constexpr const char *groupShort = "Su";
    static constexpr const char *endpointShort = "DR";
    static constexpr const char *listFormat = "List of DataReader of %s %s\n";
    static constexpr const char *listText = "DataReader list";
    static constexpr DDS_UnsignedLong groupClass = VOX_MONITORING_RESOURCE_CLASS_SUBSCRIBER;
    static constexpr DDS_UnsignedLong endpointClass = VOX_MONITORING_RESOURCE_CLASS_DATA_READER;
    static constexpr VOX_MonitoringResourceForwarder groupForwarder = {&VOX_Monitoring_getSubscriberMetricGroup,
                                                                       nullptr};
    static constexpr VOX_MonitoringResourceForwarder endpointForwarder = {
            &VOX_Monitoring_getDataReaderMetricGroup, &VOX_Monitoring_returnDataReaderMetricGroup};
    static DDS_Entity *asEntity(Group *group) { return DDS_Subscriber_as_entity(group); }
    static DDS_Entity *asEntity(Endpoint *endpoint) { return DDS_DataReader_as_entity(endpoint); }
    static void initialize(GroupQos &qos) { initializeQos(qos, &DDS_SubscriberQos_initialize); }
    static void initialize(EndpointQos &qos) { initializeQos(qos, &DDS_DataReaderQos_initialize); }
    static DDS_ReturnCode_t finalize(GroupQos &qos) { return DDS_SubscriberQos_finalize(&qos); }
    static DDS_ReturnCode_t finalize(EndpointQos &qos) { return DDS_DataReaderQos_finalize(&qos); }
    static DDS_ReturnCode_t getQos(Group *group, GroupQos &qos) { return DDS_Subscriber_get_qos(group, &qos); }
    static DDS_ReturnCode_t getQos(Endpoint *endpoint, EndpointQos &qos)
    {
        return DDS_DataReader_get_qos(endpoint, &qos);
    }
    static const DDS_EntityNameQosPolicy &name(const GroupQos &qos) { return qos.subscriber_name; }
    static const DDS_EntityNameQosPolicy &name(const EndpointQos &qos) { return qos.subscription_name; }
    static DDS_ReturnCode_t list(Group *group, EndpointSeq &seq)
    {
        return DDS_Subscriber_get_all_datareaders(group, &seq);
    }
    static DDS_Long length(EndpointSeq &seq) { return DDS_DataReaderSeq_get_length(&seq); }
    static Endpoint *at(EndpointSeq &seq, DDS_Long i) { return DDS_DataReaderSeq_get(&seq, i); }
    static bool finalize(EndpointSeq &seq) { return DDS_DataReaderSeq_finalize(&seq); }
};

/* Asserts a group entity's resource under `parent` and then each enabled endpoint's under it. Logs
 * name the exported function the walk serves. */
template <typename W>
DDS_Boolean collectGroupEntities(const VOX_MonitoringResourceHandle *parent, typename W::Group *group,
                                 DDS_Boolean already_locked)
{
#define WALK_LOG_ERROR(TEMPLATE, FORMAT, ...) \
    DDSLog_exceptionTemplateFor(W::function, DDS_SUBMODULE_MASK_MONITORING, TEMPLATE, FORMAT, ##__VA_ARGS__)
    // A null group gives a null entity, which the next test treats as nothing to do.
    DDS_Entity *entity = group != nullptr ? W::asEntity(group) : nullptr;
    // These cases count as success, because there is nothing to register: monitoring off, no
    // group, a group that is not monitored or not yet enabled, or a parent that is nil or from an
    // earlier enable. Without a current parent the group would have no place in the present
    // resource tree.
    if (VOX_Monitoring_get_classI() == nullptr || entity == nullptr || !DDS_Entity_canBeMonitored(entity) ||
        parent == nullptr || !isCurrent(*parent) || !DDS_Entity_is_enabled(entity)) {
        return DDS_BOOLEAN_TRUE;
    }
    int taken = 0;
    if (!already_locked && !lockMonitoring(true, &taken)) {
        // Monitoring was turned off between the first test and the lock, so there is nothing left
        // to register.
        if (taken == VOX_MONITORING_LOCK_DISABLED) {
            return DDS_BOOLEAN_TRUE;
        }
        WALK_LOG_ERROR(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0");
        return DDS_BOOLEAN_FALSE;
    }
    // Starts as false and turns true at the end of the block below; a break out of it therefore
    // reports failure and still reaches the unlock and the finalize calls.
    bool result = false;
    typename W::GroupQos qos;
    // Both QoS structures and the sequence are set up before the block, since the clean-up
    // finalizes them on each path that leaves it.
    W::initialize(qos);
    typename W::EndpointQos endpointQos;
    W::initialize(endpointQos);
    typename W::EndpointSeq endpoints = DDS_SEQUENCE_INITIALIZER;
    DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    do {
        if (W::getQos(group, qos) != DDS_RETCODE_OK) {
            WALK_LOG_ERROR(VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", W::groupQosText);
            break;
        }
        const char *name = entityName(W::name(qos));
        // The mutex is held by now, either by this call or by the caller, so already_locked is
        // true here whatever this function was given.
        const VOX_MonitoringResourceHandle handle = VOX_Monitoring_assert_resource(
                &guid, W::groupClass, name, entity, parent, &W::groupForwarder, DDS_BOOLEAN_TRUE);
        if (isNil(handle)) {
            WALK_LOG_ERROR(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Monitoring %s resource %s\n", W::groupShort,
                           guidText(&guid, name).text);
            break;
        }
        // Stored while the mutex is held, as storeHandle requires. From here on, events of this
        // entity can find its resource without a lock.
        storeHandle(entity, handle);
        if (W::list(group, endpoints) != DDS_RETCODE_OK) {
            WALK_LOG_ERROR(VOX_LOG_FAILED_TO_GET_TEMPLATE, W::listFormat, W::groupShort, guidText(&guid, name).text);
            break;
        }
        for (DDS_Long i = 0; i < W::length(endpoints); ++i) {
            typename W::Endpoint *endpoint = W::at(endpoints, i);
            DDS_Entity *endpointEntity = W::asEntity(endpoint);
            // Passes over built-in or vendor endpoints and those not enabled yet. They do not
            // count as a failure.
            if (!DDS_Entity_canBeMonitored(endpointEntity) || !DDS_Entity_is_enabled(endpointEntity)) {
                continue;
            }
            // The same endpointQos structure is filled again for each endpoint, so endpointName
            // below points into it and holds for the current turn of the loop.
            if (W::getQos(endpoint, endpointQos) != DDS_RETCODE_OK) {
                WALK_LOG_ERROR(VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", W::endpointQosText);
                continue;
            }
            DDS_GUID_t endpointGuid;
            DDS_Entity_get_guid(endpointEntity, &endpointGuid);
            const char *endpointName = entityName(W::name(endpointQos));
            const VOX_MonitoringResourceHandle endpointHandle =
                    VOX_Monitoring_assert_resource(&endpointGuid, W::endpointClass, endpointName, endpoint, &handle,
                                                   &W::endpointForwarder, DDS_BOOLEAN_TRUE);
            // A failed endpoint is logged and the walk goes on. The function can therefore return
            // true although an endpoint is missing from the tree; false from the block itself
            // means that the group or its endpoint list failed.
            if (isNil(endpointHandle)) {
                WALK_LOG_ERROR(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Monitoring %s resource %s\n", W::endpointShort,
                               guidText(&endpointGuid, endpointName).text);
            } else {
                storeHandle(endpointEntity, endpointHandle);
            }
        }
        result = true;
    } while (false);
    // The mutex goes back before the clean-up, which touches just local data, and only if this
    // call took it.
    if (!already_locked && !unlockMonitoring("Zuvoruziri Zuvevud 2.0")) {
        result = false;
    }
    if (W::finalize(qos) != DDS_RETCODE_OK) {
        WALK_LOG_ERROR(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", W::groupQosText);
        result = false;
    }
    if (W::finalize(endpointQos) != DDS_RETCODE_OK) {
        WALK_LOG_ERROR(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", W::endpointQosText);
        result = false;
    }
    if (!W::finalize(endpoints)) {
        WALK_LOG_ERROR(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", W::listText);
        return DDS_BOOLEAN_FALSE;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
#undef WALK_LOG_ERROR
}

}  // namespace

extern "C" {

struct DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(DDS_DomainParticipantFactory *self)
{
    // A null factory is logged and gives a null provider. VOX_Monitoring_configureFromQosPolicy
    // hands the result to the conversion of the policy.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The provider is made on first need: a caller that comes before any profile was needed (the
    // monitoring set-up of the factory QoS) gets it too.
    return self->qosProvider != nullptr ? self->qosProvider : DDS_DomainParticipantFactory_assert_qos_providerI(self);
}

// ---- Enable and disable --------------------------------------------------------------------------

DDS_Boolean VOX_Monitoring_enable_with_property(DDS_DomainParticipantFactory *factory,
                                                const struct VOX_MonitoringProperty_t *property,
                                                VOX_Monitoring_AssertUserResourcesFunction assert_user_resources)
{
    VOX_MonitoringGlobals *g = globals();
    // A quick test without the mutex. When monitoring is already on, the call succeeds and the
    // property is not even read, so new settings take effect only after a disable.
    if (VOX_Monitoring_get_classI() != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (property == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", "property");
        return DDS_BOOLEAN_FALSE;
    }
    if (!isConsistent(*property)) {
        return DDS_BOOLEAN_FALSE;
    }
    bool result = true;
    // Passes DDS_BOOLEAN_FALSE where lockMonitoring passes true, since the class object is not
    // installed at this point and the lock is wanted all the same.
    if (VOX_Monitoring_lockI(kMonitoring, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, nullptr) != VOX_MONITORING_LOCK_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking Monitoring mutex.");
        VOX_Monitoring_disableI(factory);
        return DDS_BOOLEAN_FALSE;
    }
    do {
        // Set before create_function and the entity walk run, because these may lead back on this
        // thread to VOX_Monitoring_configureFromQosPolicy, which would otherwise begin a nested
        // disable and enable.
        if (!setInEnable(g, 1)) {
            result = false;
            break;
        }
        /* Another thread may have enabled while this one waited for the mutex. */
        if (VOX_Monitoring_get_classI() != nullptr) {
            break;
        }
        // The library is opened at run time just for a shared core that has no create_function
        // yet. If the application called the initialize function beforehand, nothing is loaded,
        // library_handle stays null and a later disable leaves create_function in place.
        if (VOXOsapiLibrary_isSharedLibrary() && g->create_function == nullptr && !loadMonitoringLibrary(g)) {
            result = false;
            break;
        }
        // Reached with null by a static core whose application did not call the initialize
        // function, and also by a loaded library whose initialize function did not set the
        // pointer.
        if (g->create_function == nullptr) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                    "Zuvoruziri Zuvevud 2.0. If you are linking the library either dynamically or "
                                    "statically, you need to call '%s' (included in "
                                    "'kova/monitoring/monitoring_monitoringClass.h') explicitly in advance.",
                                    kInitializeSymbol);
            result = false;
            break;
        }
        // Both concurrency models are set up before the object is made and published. An event
        // push picks its mutex by the index in the resource handle, and VOX_Monitoring_disableI
        // reads these levels to know how many mutexes to take.
        if (!VOX_MonitoringGlobalsConcurrency_initialize(&g->event_concurrency, property->event.concurrency_level)) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", "Monitoring event concurrency model.");
            result = false;
            break;
        }
        if (!VOX_MonitoringGlobalsConcurrency_initialize(&g->logging_concurrency,
                                                         property->logging.concurrency_level)) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s",
                                    "Monitoring logging concurrency model.");
            result = false;
            break;
        }
        VOX_MonitoringClass *object = g->create_function(factory, property);
        if (object == nullptr) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0.");
            result = false;
            break;
        }
        const bool coreShared = VOXOsapiLibrary_isSharedLibrary() != 0;
        const bool libraryShared = object->is_shared_library() != DDS_BOOLEAN_FALSE;
        if (coreShared != libraryShared) {
            VOX_MonitoringLog_error(VOX_LOG_LIBRARY_MISMATCH_TEMPLATE, "Core (%s), Monitoring (%s)\n",
                                    coreShared ? "Shared" : "Static", libraryShared ? "Shared" : "Static");
            result = false;
            break;
        }
        // Raised before the object is published. Entity heads keep their handles after a disable:
        // one stored under generation 1 stays there, and once this makes the value 2, isCurrent
        // refuses it until the entity is registered again. With the two steps swapped, such a
        // handle could pass for a resource of the new object.
        std::atomic_ref<DDS_UnsignedLongLong>(g->enable_generation).fetch_add(1, std::memory_order_acq_rel);
        storeClass(g, object);
        VOX_MonitoringLog_local(VOX_LOG_ENABLE_TEMPLATE, "%s", "Monitoring\n");
        // Installed once the object is published, so that a core event arriving from now on finds
        // an enabled monitoring to push into.
        DAVEMonitoring_setPushEventMetricToDdsFunction(
                reinterpret_cast<DAVEMonitoring_PushEventMetricToDdsFunction>(&VOX_Monitoring_pushEventMetricToDds));
        // A caller that gives its own function takes over the registration completely: the walk
        // through the DDS entities is then not done. Its failure makes the enable fail, unlike the
        // failure of single entities in collectDdsResources.
        if (assert_user_resources != nullptr) {
            if (!assert_user_resources(object)) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "Monitoring current user resources.");
                result = false;
            }
        } else {
            collectDdsResources();
        }
    } while (false);
    // The mark is cleared on each path out of the block, also after an error; left set, it would
    // make later QoS changes on this thread be ignored without a word. The test keeps an invalid
    // key from being written to.
    if (VOXOsapiThread_isTssKeyValid(g->inEnableTssKey)) {
        setInEnable(g, 0);
    }
    if (VOX_Monitoring_unlockI(kMonitoring, 0, result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) ==
        VOX_MONITORING_LOCK_FAILURE) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "Giving Monitoring mutex.");
    }
    // Called after the mutex is given back, because VOX_Monitoring_disableI takes it itself. If
    // the failure came before the object was published, that call finds no object and returns at
    // once.
    if (!result) {
        VOX_Monitoring_disableI(factory);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Enables with the default property and registers the DDS entities through the built-in walk.
// Unlike VOX_Monitoring_enable_with_property, it refuses a null factory.
DDS_Boolean VOX_Monitoring_enable(DDS_DomainParticipantFactory *factory)
{
    if (factory == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", "Factory is NULL\n");
        return DDS_BOOLEAN_FALSE;
    }
    VOX_MonitoringProperty_t property;
    std::memcpy(static_cast<void *>(&property), &VOX_MonitoringProperty_t_DEFAULT, sizeof(property));
    return VOX_Monitoring_enable_with_property(factory, &property, nullptr);
}

// Turns monitoring off in a fixed order: unhook the core, stop the object, take the event and
// logging mutexes, destroy the object, clear the pointer, unload the library and give the mutexes
// back in reverse order of kind. It returns nothing, so a caller that must know the outcome has to
// look at the class object afterwards.
void VOX_Monitoring_disableI(DDS_DomainParticipantFactory *factory)
{
    VOX_MonitoringGlobals *g = globals();
    if (VOX_Monitoring_get_classI() == nullptr) {
        return;
    }
    if (VOX_Monitoring_lockI(kMonitoring, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr) != VOX_MONITORING_LOCK_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking Monitoring mutex\n");
        return;
    }
    // Read again under the mutex, since the pointer tested above without a lock may have changed
    // while this thread waited.
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    // A factory can turn off just the monitoring that was enabled through it, so deleting a second
    // factory leaves the first one's monitoring running. A null factory skips the test, which is
    // how VOX_Monitoring_disable ends monitoring whichever factory started it.
    if (factory != nullptr && factory != object->factory) {
        unlockMonitoring("Giving Monitoring mutex\n");
        return;
    }
    DAVEMonitoring_setPushEventMetricToDdsFunction(nullptr);
    // When the object refuses to stop, the disable is given up before the object is destroyed, and
    // the class pointer stays installed.
    if (!object->stop(object)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s",
                                "Monitoring Class pre-finalization. The disable operation of Zuvoruziri Zuvevud 2.0 "
                                "will be aborted.\n");
        unlockMonitoring("Giving Monitoring mutex\n");
        return;
    }
    // The same two counts drive the taking and the giving of the mutexes, so they are read once,
    // before the object is destroyed.
    const DDS_UnsignedLong events = g->event_concurrency.concurrency_level;
    const DDS_UnsignedLong logs = g->logging_concurrency.concurrency_level;
    // VOX_Monitoring_push_event_metric uses the object while holding one event mutex and not the
    // monitoring mutex. Holding the whole set means that no push is inside the object when it is
    // destroyed. With a level of 2, a push on index 1 makes this loop wait at i = 1 until it is
    // done.
    for (DDS_UnsignedLong i = 0; i < events; ++i) {
        if (VOX_Monitoring_lockI(kEvent, i, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr) != VOX_MONITORING_LOCK_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                    "Taking Monitoring event concurrency mutex with index %u\n", i);
            giveMutexes(kEvent, i, "Giving Monitoring event concurrency mutex with index %u\n");
            unlockMonitoring("Giving Monitoring mutex\n");
            return;
        }
    }
    for (DDS_UnsignedLong j = 0; j < logs; ++j) {
        if (VOX_Monitoring_lockI(kLogging, j, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr) != VOX_MONITORING_LOCK_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                    "Taking Monitoring logging concurrency mutex with index %u\n", j);
            // Undoes a partly done series: with 2 event mutexes and a failure at logging index 1,
            // this gives back logging 0, then event 0 and 1, then the monitoring mutex.
            giveMutexes(kLogging, j, "Giving Monitoring logging concurrency mutex with index %u\n");
            giveMutexes(kEvent, events, "Giving Monitoring event concurrency mutex with index %u\n");
            unlockMonitoring("Giving Monitoring mutex\n");
            return;
        }
    }
    // The object's functions may lie in the loaded library, so it has to be destroyed before the
    // library is closed. The pointer is cleared while the mutexes are still held, so a thread
    // waiting for one of them finds monitoring off when its turn comes.
    object->destroy(object);
    storeClass(g, nullptr);
    unloadMonitoringLibrary(g);
    giveMutexes(kLogging, logs, "Giving Monitoring logging concurrency mutex with index %u\n");
    giveMutexes(kEvent, events, "Giving Monitoring event concurrency mutex with index %u\n");
    // The class object is gone by now, hence DDS_BOOLEAN_FALSE as in giveMutexes, and here a
    // result other than OK is an error.
    if (VOX_Monitoring_unlockI(kMonitoring, 0, DDS_BOOLEAN_FALSE) != VOX_MONITORING_LOCK_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "Giving Monitoring mutex\n");
    }
}

// Ends monitoring for whichever factory enabled it. The first test avoids the global lock in the
// usual case of monitoring being off; the second is needed because another thread may have
// disabled it while this one waited.
void VOX_Monitoring_disable(void)
{
    if (VOX_Monitoring_get_classI() == nullptr) {
        return;
    }
    if (!VOXOsapi_global_lock()) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking global lock\n");
        return;
    }
    if (VOX_Monitoring_get_classI() != nullptr) {
        VOX_Monitoring_disableI(nullptr);
    }
    if (!VOXOsapi_global_unlock()) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "%s", "Giving global lock\n");
    }
}

// Brings monitoring in line with a new policy by comparing it with the one the factory holds now.
// It therefore has to run before the factory stores the new policy; afterwards the two would be
// equal and nothing would happen.
DDS_Boolean VOX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *factory,
                                                 const struct DDS_MonitoringQosPolicy *policy)
{
    VOX_MonitoringGlobals *g = globals();
    // This thread is in the middle of enabling, so the request came from the enable itself.
    // Returning success here stops the recursion.
    if (VOXOsapiThread_isTssKeyValid(g->inEnableTssKey) && VOXOsapiThread_getTss(g->inEnableTssKey) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (factory == nullptr || policy == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", factory == nullptr ? "factory" : "policy");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantFactoryQos factoryQos;
    std::memset(static_cast<void *>(&factoryQos), 0, sizeof(factoryQos));
    DDS_DomainParticipantFactoryQos_initialize(&factoryQos);
    VOX_MonitoringProperty_t property;
    std::memcpy(static_cast<void *>(&property), &VOX_MonitoringProperty_t_DEFAULT, sizeof(property));
    bool result = true;
    if (DDS_DomainParticipantFactory_get_qos(factory, &factoryQos) != DDS_RETCODE_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DPF QoS.");
        result = false;
    } else if (!DDS_MonitoringQosPolicy_equals(&factoryQos.monitoring, policy)) {
        // Needed even when the new policy enables monitoring as well: while an object is
        // installed, VOX_Monitoring_enable_with_property returns success without applying the new
        // property. With policy->enable false, this disable is the whole change.
        VOX_Monitoring_disable();
        if (policy->enable) {
            // Overwrites the defaults copied above with the settings of the policy. The QoS
            // provider is passed along and is created at this point if the factory has none yet.
            if (!VOX_MonitoringProperty_fromMonitoringQosPolicy(&property, policy,
                                                               DDS_DomainParticipantFactory_get_qos_providerI(factory))) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
                                        "DDS_MonitoringQosPolicy to VOX_MonitoringProperty_t.");
                result = false;
            } else if (!VOX_Monitoring_enable_with_property(factory, &property, nullptr)) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0.");
                result = false;
            }
        }
    }
    VOX_MonitoringProperty_t_finalize_ex(&property, DDS_BOOLEAN_FALSE);
    if (DDS_DomainParticipantFactoryQos_finalize(&factoryQos) != DDS_RETCODE_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "factoryQos\n");
        result = false;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Resource tree -------------------------------------------------------------------------------

DDS_Boolean VOX_MonitoringResourceHandle_is_valid(const struct VOX_MonitoringResourceHandle *handle)
{
    // Takes no lock, so the answer may be out of date by the time it is used. It serves as a cheap
    // early test; callers that go on to use the resource check the generation again once they hold
    // the mutex.
    return handle != nullptr && VOX_Monitoring_get_classI() != nullptr && isCurrent(*handle) ? DDS_BOOLEAN_TRUE
                                                                                             : DDS_BOOLEAN_FALSE;
}

// Registers one resource in the monitoring object and returns its handle, or the nil handle on
// error. The handle is not stored in an entity here; the caller does that with storeHandle, while
// it still holds the mutex. With already_locked true, the caller must hold the monitoring mutex
// and monitoring must be on.
struct VOX_MonitoringResourceHandle VOX_Monitoring_assert_resource(
        const struct DDS_GUID_t *guid, DDS_UnsignedLong resource_class, const char *resource_name,
        void *user_resource, const struct VOX_MonitoringResourceHandle *parent,
        const struct VOX_MonitoringResourceForwarder *forwarder, DDS_Boolean already_locked)
{
    VOX_MonitoringResourceHandle result = VOX_MONITORING_RESOURCE_HANDLE_NIL;
    if (user_resource == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", "user_resource cannot be NULL.");
        return result;
    }
    // Either the GUID or the name may be missing, but not both, since the resource would then have
    // no identity.
    if (guid == nullptr && resource_name == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                "resource_name and user_resource_guid cannot be NULL at the same time.");
        return result;
    }
    char name[256];
    const char *given = resource_name != nullptr ? resource_name : "";
    // Works on a copy because the trimming below changes the string in place and the caller's name
    // often lies in a QoS structure. A null name becomes an empty one.
    if (VOXOsapiUtility_strncpy(name, sizeof(name), given, std::strlen(given)) == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "resource_name");
        return result;
    }
    VOXOsapiUtility_strTrim(name);
    // Repeats the identity test after trimming: a name of three blanks passes the first test but
    // is empty here, so without a GUID it is refused. With a GUID an empty name is allowed.
    if (name[0] == '\0' && guid == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                "user_resource_guid cannot be NULL if resource_name is an empty string.");
        return result;
    }
    if (forwarder == nullptr || forwarder->get_metric_group_function == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                forwarder == nullptr ? "forwarder cannot be NULL."
                                                     : "forwarder::get_metric_group_function cannot be NULL.");
        return result;
    }
    int taken = 0;
    // Monitoring being off is treated like a failed lock here: the result is the nil handle and an
    // error line.
    if (!already_locked && !lockMonitoring(true, &taken)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Taking Monitoring mutex\n");
        return result;
    }
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    const DDS_UnsignedLongLong generation = VOX_Monitoring_get_generationI();
    // The monitoring object may leave this function out. The handle then has a null resource and
    // the current generation, so it is not nil and the caller does not report a failure.
    if (object->assert_resource == nullptr) {
        result.resource = nullptr;
        result.concurrency_index = 0;
        result.generation = generation;
    } else {
        // A missing or nil parent puts the resource under the object's default parent.
        // Participants are registered this way, while publishers, subscribers and topics get the
        // participant's handle.
        void *parentResource = parent == nullptr || isNil(*parent) ? object->default_parent : parent->resource;
        // Filled in by the object. It travels in the handle and later selects the event mutex in
        // VOX_Monitoring_push_event_metric, so it has to stay below the event concurrency level
        // for a disable to wait for that push.
        DDS_UnsignedLong index = 0;
        void *resource = object->assert_resource(object, &index, guid, resource_class, name, user_resource,
                                                 parentResource, forwarder);
        if (resource != nullptr) {
            result.resource = resource;
            result.concurrency_index = index;
            result.generation = generation;
        } else {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Monitoring resource %s\n",
                                    guidText(guid, name).text);
        }
    }
    if (!already_locked) {
        unlockMonitoring("Giving Monitoring mutex\n");
    }
    return result;
}

void VOX_Monitoring_delete_resource(const struct VOX_MonitoringResourceHandle *handle, DDS_Boolean already_locked)
{
    // A null or nil handle, an older generation or monitoring being off means there is nothing to
    // delete, and this is not reported.
    if (!VOX_MonitoringResourceHandle_is_valid(handle)) {
        return;
    }
    if (!already_locked) {
        int taken = 0;
        if (!lockMonitoring(true, &taken)) {
            if (taken != VOX_MONITORING_LOCK_DISABLED) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0");
            }
            return;
        }
    }
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    // Checked again under the mutex: if monitoring was turned off and on since the first test,
    // handle->resource belongs to an object that has been destroyed.
    if (isCurrent(*handle) && object->delete_resource != nullptr) {
        object->delete_resource(object, handle->resource);
    }
    unlockMonitoring("Giving Monitoring mutex");
}

void VOX_Monitoring_delete_resource_children(const struct VOX_MonitoringResourceHandle *handle,
                                             DDS_Boolean already_locked)
{
    // Only null is sorted out before the lock. The generation is tested below, while the object
    // cannot change.
    if (handle == nullptr) {
        return;
    }
    if (!already_locked) {
        int taken = 0;
        if (!lockMonitoring(true, &taken)) {
            if (taken != VOX_MONITORING_LOCK_DISABLED) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0");
            }
            return;
        }
    }
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    // A handle from an earlier enable, or a monitoring object without this function, makes the
    // call do nothing.
    if (isCurrent(*handle) && object->delete_resource_children != nullptr) {
        object->delete_resource_children(object, handle->resource);
    }
    unlockMonitoring("Giving Monitoring mutex");
}

// Asks the monitoring object to pause the metrics of one resource. A handle that is nil or stale,
// and monitoring being off, count as success, so an entity that was not registered can call it
// without a test of its own.
DDS_Boolean VOX_Monitoring_pause_resource_metrics(const struct VOX_MonitoringResourceHandle *handle,
                                                  DDS_Boolean already_locked)
{
    if (!VOX_MonitoringResourceHandle_is_valid(handle)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (already_locked) {
        if (!isCurrent(*handle)) {
            return DDS_BOOLEAN_TRUE;
        }
    } else {
        int taken = 0;
        if (!lockMonitoring(true, &taken)) {
            if (taken == VOX_MONITORING_LOCK_DISABLED) {
                return DDS_BOOLEAN_TRUE;
            }
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0");
            return DDS_BOOLEAN_FALSE;
        }
        // The handle was valid before the wait for the mutex but may have become stale since; the
        // mutex has to be given back on this way out too.
        if (!isCurrent(*handle)) {
            unlockMonitoring("Zuvoruziri Zuvevud 2.0");
            return DDS_BOOLEAN_TRUE;
        }
    }
    bool result = true;
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    // An object that does not offer this function counts as having paused the resource.
    if (object->pause_resource_metrics != nullptr && !object->pause_resource_metrics(object, handle->resource)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_PROCESS_TEMPLATE, "%s", "Resource could not be paused");
        result = false;
    }
    if (!already_locked && !unlockMonitoring("Zuvoruziri Zuvevud 2.0")) {
        result = false;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

namespace {

// Shared body of the operations that differ just in the function they call on the monitoring
// object. The member pointer slot names that function, and failure is the text logged if it
// returns false. It takes the monitoring mutex itself and has no already_locked choice.
DDS_Boolean resourceOperation(const VOX_MonitoringResourceHandle *handle, VOX_MonitoringClass_ResourceFunction
                                                                            VOX_MonitoringClass::*slot,
                              const char *failure)
{
    int taken = 0;
    if (!lockMonitoring(true, &taken)) {
        if (taken == VOX_MONITORING_LOCK_DISABLED) {
            return DDS_BOOLEAN_TRUE;
        }
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0");
        return DDS_BOOLEAN_FALSE;
    }
    bool result = true;
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    // The order of the tests matters: handle before its generation, and the slot before the call.
    // A null or stale handle or an empty slot skips the call and leaves the result true.
    if (handle != nullptr && isCurrent(*handle) && object->*slot != nullptr &&
        !(object->*slot)(object, handle->resource)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_PROCESS_TEMPLATE, "%s", failure);
        result = false;
    }
    if (!unlockMonitoring("Zuvoruziri Zuvevud 2.0")) {
        result = false;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

DDS_Boolean VOX_Monitoring_pause_resource_children_metrics(const struct VOX_MonitoringResourceHandle *handle)
{
    return resourceOperation(handle, &VOX_MonitoringClass::pause_resource_children_metrics,
                             "Resource children could not be paused");
}

DDS_Boolean VOX_Monitoring_resume_resource_metrics(const struct VOX_MonitoringResourceHandle *handle)
{
    return resourceOperation(handle, &VOX_MonitoringClass::resume_resource_metrics, "Resource could not be resumed");
}

// ---- Entity registration -------------------------------------------------------------------------

struct VOX_MonitoringResourceHandle DDS_Entity_get_monitoring_resource_handle(DDS_Entity *self)
{
    if (self == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", "self");
        return VOX_MONITORING_RESOURCE_HANDLE_NIL;
    }
    // Read without a lock, so the copy may be nil or belong to an earlier enable; the functions
    // that accept a handle check that themselves.
    return loadHandle(self);
}

// Decides which entities appear in the resource tree: those made by the user and not
// vendor-specific. A null entity gives false, so callers can pass the result of a failed lookup.
DDS_Boolean DDS_Entity_canBeMonitored(DDS_Entity *self)
{
    if (self == nullptr || DDS_Entity_is_vendor_specific(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Entity_isUserCreated(self);
}

// Registers a single entity, as opposed to the walk that enabling does over the existing ones.
// Returns true when there is nothing to do, which includes monitoring being off.
DDS_Boolean DDS_Entity_assertMonitoringDdsResource(DDS_Entity *self, DDS_UnsignedLong resource_class, const char *name,
                                                   const struct VOX_MonitoringResourceHandle *parent,
                                                   const struct VOX_MonitoringResourceForwarder *forwarder)
{
    if (VOX_Monitoring_get_classI() == nullptr || self == nullptr || !DDS_Entity_canBeMonitored(self)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_GUID_t guid;
    DDS_Entity_get_guid(self, &guid);
    // A null parent becomes the nil handle, which VOX_Monitoring_assert_resource turns into the
    // default parent.
    const VOX_MonitoringResourceHandle parentCopy = parent != nullptr ? *parent : VOX_MONITORING_RESOURCE_HANDLE_NIL;
    /* The handle is stored before the monitoring mutex goes: a disable and enable in between would
     * otherwise have this entity keep the older handle over the one the enable's walk gave it. */
    int taken = 0;
    // Passes false so that the disabled case is not logged: finding monitoring off at this point
    // is normal and reported as success.
    if (!lockMonitoring(false, &taken)) {
        return taken == VOX_MONITORING_LOCK_DISABLED ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The mutex taken above covers the registration too, hence already_locked is true.
    const VOX_MonitoringResourceHandle handle =
            VOX_Monitoring_assert_resource(&guid, resource_class, name, self, &parentCopy, forwarder, DDS_BOOLEAN_TRUE);
    if (!isNil(handle)) {
        storeHandle(self, handle);
    }
    unlockMonitoring("Giving Monitoring mutex\n");
    // Logged after the mutex is given back, so the text is not built while other threads wait for
    // it.
    if (isNil(handle)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                 "Monitoring resource %s\n", guidText(&guid, name).text);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean VOX_Monitoring_collectPublisherEntities(const struct VOX_MonitoringResourceHandle *parent,
                                                   DDS_Publisher *publisher, DDS_Boolean already_locked)
{
    return collectGroupEntities<PublisherWalk>(parent, publisher, already_locked);
}

DDS_Boolean VOX_Monitoring_collectSubscriberEntities(const struct VOX_MonitoringResourceHandle *parent,
                                                    DDS_Subscriber *subscriber, DDS_Boolean already_locked)
{
    return collectGroupEntities<SubscriberWalk>(parent, subscriber, already_locked);
}

// Registers a participant and then its publishers with their writers, its subscribers with their
// readers, and its topics. The parent has to exist first, because its handle is what the children
// are attached to.
DDS_Boolean VOX_Monitoring_collectParticipantEntities(DDS_DomainParticipant *participant, DDS_Boolean already_locked)
{
    DDS_Entity *entity = participant != nullptr ? DDS_DomainParticipant_as_entity(participant) : nullptr;
    // As in collectGroupEntities, an entity that cannot be monitored or is not enabled is no
    // failure. Its children are not visited either.
    if (VOX_Monitoring_get_classI() == nullptr || entity == nullptr || !DDS_Entity_canBeMonitored(entity) ||
        !DDS_Entity_is_enabled(entity)) {
        return DDS_BOOLEAN_TRUE;
    }
    int taken = 0;
    if (!already_locked && !lockMonitoring(true, &taken)) {
        if (taken == VOX_MONITORING_LOCK_DISABLED) {
            return DDS_BOOLEAN_TRUE;
        }
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0");
        return DDS_BOOLEAN_FALSE;
    }
    bool result = false;
    DDS_DomainParticipantQos *qos = nullptr;
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    DDS_GUID_t guid;
    DDS_Entity_get_guid(entity, &guid);
    do {
        if (!VOXOsapiHeap_allocateStructure(&qos, DDS_DomainParticipantQos)) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", "DomainParticipant QoS");
            break;
        }
        std::memset(static_cast<void *>(qos), 0, sizeof(*qos));
        if (DDS_DomainParticipantQos_initialize(qos) != DDS_RETCODE_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", "DomainParticipant QoS");
            VOXOsapiHeap_freeStructure(qos);
            // The clean-up below finalizes and frees a non-null qos, so after a failed initialize
            // the pointer has to be null to avoid freeing it twice.
            qos = nullptr;
            break;
        }
        if (DDS_DomainParticipant_get_qos(participant, qos) != DDS_RETCODE_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DomainParticipant QoS");
            break;
        }
        const char *name = entityName(qos->participant_name);
        const VOX_MonitoringResourceForwarder forwarder = {&VOX_Monitoring_getDomainParticipantMetricGroup, nullptr};
        const VOX_MonitoringResourceHandle handle =
                VOX_Monitoring_assert_resource(&guid, VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT, name,
                                               participant, &VOX_MONITORING_RESOURCE_HANDLE_NIL, &forwarder,
                                               DDS_BOOLEAN_TRUE);
        if (isNil(handle)) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Monitoring %s resource %s\n", "DP",
                                    guidText(&guid, name).text);
            break;
        }
        // Stored before the children are walked, so a participant whose child lists fail later
        // still has its own handle.
        storeHandle(entity, handle);
        if (DDS_DomainParticipant_get_publishers(participant, &publishers) != DDS_RETCODE_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_GET_TEMPLATE, "List of publishers of the %s %s\n", "DP",
                                    guidText(&guid, name).text);
            break;
        }
        for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&publishers); ++i) {
            // A publisher that fails is logged, and neither the loop nor the result is affected.
            if (!VOX_Monitoring_collectPublisherEntities(&handle, DDS_PublisherSeq_get(&publishers, i),
                                                         DDS_BOOLEAN_TRUE)) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                        "Monitoring Publisher resource and all its contained entities");
            }
        }
        // A failure to get a list leaves the block and skips what comes after it: without the
        // subscriber list, the topics are not registered either, but the publishers already
        // registered stay.
        if (DDS_DomainParticipant_get_subscribers(participant, &subscribers) != DDS_RETCODE_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_GET_TEMPLATE, "List of subscribers of the %s %s\n", "DP",
                                    guidText(&guid, name).text);
            break;
        }
        for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&subscribers); ++i) {
            if (!VOX_Monitoring_collectSubscriberEntities(&handle, DDS_SubscriberSeq_get(&subscribers, i),
                                                          DDS_BOOLEAN_TRUE)) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                        "Monitoring subscriber resource and all its contained entities");
            }
        }
        if (DDS_DomainParticipant_get_topics(participant, &topics) != DDS_RETCODE_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_GET_TEMPLATE, "List of topics of the %s %s\n", "DP",
                                    guidText(&guid, name).text);
            break;
        }
        for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
            DDS_Topic *topic = DDS_TopicSeq_get(&topics, i);
            DDS_Entity *topicEntity = DDS_Topic_as_entity(topic);
            if (!DDS_Entity_canBeMonitored(topicEntity) || !DDS_Entity_is_enabled(topicEntity)) {
                continue;
            }
            DDS_GUID_t topicGuid;
            DDS_Entity_get_guid(topicEntity, &topicGuid);
            // A topic is named by its topic name and not by an entity name in a QoS, so no topic
            // QoS has to be fetched.
            const char *topicName = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic));
            const VOX_MonitoringResourceForwarder topicForwarder = {&VOX_Monitoring_getTopicMetricGroup,
                                                                    &VOX_Monitoring_returnTopicMetricGroup};
            const VOX_MonitoringResourceHandle topicHandle =
                    VOX_Monitoring_assert_resource(&topicGuid, VOX_MONITORING_RESOURCE_CLASS_TOPIC, topicName,
                                                   topicEntity, &handle, &topicForwarder, DDS_BOOLEAN_TRUE);
            if (isNil(topicHandle)) {
                VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Monitoring %s resource %s\n", "Topic",
                                        guidText(&topicGuid, topicName).text);
            } else {
                // A topic that could not be registered keeps the handle it had. If that one is
                // from an earlier enable, the generation check refuses it.
                storeHandle(topicEntity, topicHandle);
            }
        }
        result = true;
    } while (false);
    if (!already_locked && !unlockMonitoring("Zuvoruziri Zuvevud 2.0")) {
        result = false;
    }
    // Null when the QoS could not be set up. The sequences below are finalized in any case; they
    // were initialized empty, so this also holds when a list was not fetched.
    if (qos != nullptr) {
        if (DDS_DomainParticipantQos_finalize(qos) != DDS_RETCODE_OK) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "DomainParticipant QoS");
            result = false;
        }
        VOXOsapiHeap_freeStructure(qos);
    }
    if (!DDS_TopicSeq_finalize(&topics)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "Topic list");
        result = false;
    }
    if (!DDS_PublisherSeq_finalize(&publishers)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "Publisher list");
        result = false;
    }
    if (!DDS_SubscriberSeq_finalize(&subscribers)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", "Subscriber list");
        result = false;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Events and commands -------------------------------------------------------------------------

DDS_Boolean VOX_Monitoring_push_event_metric(void *metric_group, const struct VOX_MonitoringResourceHandle *handle,
                                             DDS_UnsignedLong index)
{
    if (metric_group == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                "application_metric_group cannot be NULL.");
        return DDS_BOOLEAN_FALSE;
    }
    // An entity that was not registered has the nil handle. Its events are dropped with a local
    // log line and count as success, since this is no fault of the caller.
    if (handle == nullptr || isNil(*handle)) {
        VOX_MonitoringLog_local(VOX_LOG_FAILED_TO_PUSH_TEMPLATE, "%s", "NIL Monitoring Resource Handle");
        return DDS_BOOLEAN_TRUE;
    }
    // Takes the event mutex of the resource and not the monitoring mutex, so pushes with different
    // indexes do not block each other: with a level of 4, resources with index 1 and index 2 can
    // push at the same time, while two with index 1 take turns.
    const int taken = VOX_Monitoring_lockI(kEvent, handle->concurrency_index, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
                                           nullptr);
    if (taken == VOX_MONITORING_LOCK_DISABLED) {
        VOX_MonitoringLog_local(VOX_LOG_FAILED_TO_PUSH_TEMPLATE, "%s", "Zuvoruziri Zuvevud 2.0 is not enabled");
        return DDS_BOOLEAN_TRUE;
    }
    if (taken != VOX_MONITORING_LOCK_OK) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                "Taking Monitoring event metric lock with concurrency index %u",
                                handle->concurrency_index);
        return DDS_BOOLEAN_FALSE;
    }
    bool result = true;
    // Tested with the mutex held, since the handle was copied earlier and monitoring may have been
    // turned off and on in between. A stale handle drops the event without an error.
    if (!isCurrent(*handle)) {
        VOX_MonitoringLog_local(VOX_LOG_FAILED_TO_PUSH_TEMPLATE, "%s", "Invalid Monitoring Resource Handle");
    } else {
        VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
        // An empty slot means that the monitoring object takes no event metrics, which counts as
        // success.
        if (object->push_event_metric != nullptr &&
            !object->push_event_metric(object, metric_group, handle->resource, index)) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_PUSH_TEMPLATE, "Event metric with index %u for resource", index);
            result = false;
        }
    }
    if (VOX_Monitoring_unlockI(kEvent, handle->concurrency_index, DDS_BOOLEAN_TRUE) == VOX_MONITORING_LOCK_FAILURE) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                                "Giving Monitoring event metric lock with concurrency index %u",
                                handle->concurrency_index);
        result = false;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Hands a received command to the monitoring object as it is; neither the request nor the sample
// info is looked at here. With monitoring off the command is dropped and the call still succeeds.
DDS_Boolean VOX_Monitoring_dispatch_command(const void *request, const struct DDS_SampleInfo *info)
{
    VOX_MonitoringClass *object = VOX_Monitoring_get_classI();
    if (object == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!object->dispatch_command(object, request, info)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_PROCESS_TEMPLATE, "%s", "Monitoring Command\n");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

namespace {

/* One status event converted and pushed: Public is the DDS record, Core the core's. Lines are
 * logged in the name of the hook that called (function). */
template <typename Public, typename Core>
void pushStatus(const char *function, const void *coreStatus, DDS_Entity *entity, DDS_UnsignedLong index,
                const char *typeName, bool failureTested, DDS_ReturnCode_t (*initialize)(Public *),
                DDS_ReturnCode_t (*finalize)(Public *), DDS_ReturnCode_t (*convert)(Public *, const Core *))
{
    // A copy read without a lock. It need not be checked here, because
    // VOX_Monitoring_push_event_metric sorts out nil and stale handles.
    const VOX_MonitoringResourceHandle handle = loadHandle(entity);
    Public status;
    std::memset(static_cast<void *>(&status), 0, sizeof(status));
    initialize(&status);
    // The conversion result matters just for status types called with failureTested true. For
    // those a failure drops the event; for the others the status is pushed whatever the conversion
    // returned.
    if (convert(&status, static_cast<const Core *>(coreStatus)) != DDS_RETCODE_OK && failureTested) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                    "%s from presentation status", typeName);
        finalize(&status);
        return;
    }
    // The status is a local record that is finalized right after this call, so the receiver has to
    // take what it needs before it returns.
    if (!VOX_Monitoring_push_event_metric(&status, &handle, index)) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_PUSH_TEMPLATE,
                                    "%s to Zuvoruziri Zuvevud 2.0", typeName);
    }
    if (finalize(&status) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s",
                                    typeName);
    }
}

// Builds the names from the public type: DDS_SampleLostStatus gives
// DDS_SampleLostStatus_initialize, DDS_SampleLostStatus_finalize and
// DDS_SampleLostStatus_from_presentation_status, plus the type name as text for the log. It relies
// on core_status, entity and index being in scope, and __func__ is the function in which the macro
// is used.
#define VOX_PUSH(PUBLIC, CORE, TESTED) \
    pushStatus<PUBLIC, CORE>(__func__, core_status, entity, index, #PUBLIC, TESTED, &PUBLIC##_initialize, \
                             &PUBLIC##_finalize, &PUBLIC##_from_presentation_status)

}  // namespace

// The hook that enabling installs in the core and disabling removes. It finds the DDS entity
// behind a core object by its resource class, then picks the status type by class and index. It
// returns nothing, so failures end as log lines and the core goes on.
extern "C" void VOX_Monitoring_pushEventMetricToDds(const void *core_status, void *core_object,
                                                    DDS_UnsignedLong resource_class, DDS_UnsignedLong index)
{
    DDS_Entity *entity = nullptr;
    if (resource_class == VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER) {
        DDS_DataWriter *writer = DDS_DataWriter_get_facadeI(static_cast<DAVEPsEndpoint *>(core_object));
        entity = writer != nullptr ? DDS_DataWriter_as_entity(writer) : nullptr;
    } else if (resource_class == VOX_MONITORING_RESOURCE_CLASS_DATA_READER) {
        /* The reader's endpoint keeps the DataReader record as its user object. */
        DDS_DataReader *reader = static_cast<DDS_DataReader *>(
                DAVEPsEndpoint_getUserObject(static_cast<DAVEPsEndpoint *>(core_object)));
        entity = reader != nullptr ? DDS_DataReader_as_entity(reader) : nullptr;
    } else if (resource_class == VOX_MONITORING_RESOURCE_CLASS_TOPIC) {
        /* The core topic keeps the DDS topic as its user object. */
        DDS_Topic *topic = static_cast<DDS_Topic *>(DAVETopic_getUserObject(static_cast<DAVETopic *>(core_object)));
        entity = topic != nullptr ? DDS_Topic_as_entity(topic) : nullptr;
    } else {
        // Other resource classes have no event status handled here and are ignored without a log
        // line.
        return;
    }
    // A core object without a DDS entity, or one belonging to a built-in or vendor entity,
    // produces no event metric.
    if (entity == nullptr || core_status == nullptr || !DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    if (resource_class == VOX_MONITORING_RESOURCE_CLASS_TOPIC) {
        // The meaning of an index depends on the class: 3 is the inconsistent topic status for a
        // topic, the incompatible QoS status for a DataWriter and the missed deadline status for a
        // DataReader.
        if (index == 3) {
            VOX_PUSH(DDS_InconsistentTopicStatus, DAVEInconsistentTopicStatus, false);
        } else {
            VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Unkown Topic Metric Group Index: %u",
                                    index);
        }
        return;
    }
    if (resource_class == VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER) {
        // The numbers have to match those the core sends and the metric group of the DataWriter.
        // There is no case 4, so that index ends in the default branch and is logged.
        switch (index) {
        case 1: VOX_PUSH(DDS_LivelinessLostStatus, DAVELivelinessLostStatus, false); return;
        case 2: VOX_PUSH(DDS_OfferedDeadlineMissedStatus, DAVEOfferedDeadlineMissedStatus, false); return;
        // Passes true, so a failed conversion of this status drops the event; the other DataWriter
        // statuses are pushed regardless.
        case 3: VOX_PUSH(DDS_OfferedIncompatibleQosStatus, DAVEOfferedIncompatibleQosStatus, true); return;
        case 5: VOX_PUSH(DDS_PublicationMatchedStatus, DAVEPublicationMatchedStatus, false); return;
        case 6:
            VOX_PUSH(DDS_ReliableReaderActivityChangedStatus, DAVEReliableReaderActivityChangedStatus, false);
            return;
        default:
            VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Unkown DataWriter Metric Group Index: %u",
                                    index);
            return;
        }
    }
    // Only a DataReader gets here, since the other classes have returned above. Index 6 has no
    // case and is logged as unknown.
    switch (index) {
    // The rejected, incompatible QoS and lost sample statuses pass true for the conversion test;
    // the remaining DataReader statuses do not.
    case 1: VOX_PUSH(DDS_SampleRejectedStatus, DAVESampleRejectedStatus, true); return;
    case 2: VOX_PUSH(DDS_LivelinessChangedStatus, DAVEReaderLivelinessChangedStatus, false); return;
    case 3: VOX_PUSH(DDS_RequestedDeadlineMissedStatus, DAVERequestedDeadlineMissedStatus, false); return;
    case 4: VOX_PUSH(DDS_RequestedIncompatibleQosStatus, DAVERequestedIncompatibleQosStatus, true); return;
    case 5: VOX_PUSH(DDS_SampleLostStatus, DAVESampleLostStatus, true); return;
    case 7: VOX_PUSH(DDS_SubscriptionMatchedStatus, DAVESubscriptionMatchedStatus, false); return;
    default:
        VOX_MonitoringLog_error(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Unkown DataReader Metric Group Index: %u",
                                index);
        return;
    }
}
