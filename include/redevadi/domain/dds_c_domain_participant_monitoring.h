/* The participant's monitoring component: a monitoring library named in the participant's
 * properties ("vox.monitor.library" with "vox.monitor.create_function", or
 * "vox.monitor.create_function_ptr" holding the address of a create function) is told of the
 * participant's life: entities created, enabled, changed and deleted, and matching events.
 *
 * The library's create function takes (out status, the participant factory, the product version by
 * value) and returns a class object whose table begins with five entries; status 2 means success. */
#ifndef redevadi_domain_dds_c_domain_participant_monitoring_h
#define redevadi_domain_dds_c_domain_participant_monitoring_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/domain/dds_c_entity.h"

struct DDS_DomainParticipantQos;
struct DDS_Registry;

DDS_EXTERN_C_BEGIN

/* The library's class object begins with this table. */
struct DDS_MonitoringClass {
    void *reserved;
    void (*delete_class)(struct DDS_MonitoringClass *self);
    void *(*attach_participant)(DDS_Long *status, struct DDS_MonitoringClass *self,
                                DDS_DomainParticipant *participant);
    DDS_Long (*detach_participant)(void *participant_handle);
    DDS_Long (*notify_event)(void *participant_handle, DDS_UnsignedLong code, DDS_Entity *entity, const void *extra);
};

typedef struct DDS_MonitoringClass *(*DDS_MonitoringClass_CreateFunction)(DDS_Long *status,
                                                                          DDS_DomainParticipantFactory *factory,
                                                                          struct DDS_ProductVersion_t version);

#define DDS_MONITORING_STATUS_OK 2

/* One per library name per process, shared through the factory's registry. */
struct DDS_DomainParticipantMonitoringValue {
    char *library_name;
    struct DDS_MonitoringClass *monitoring_class;
    struct VOXOsapiLibrary *library_handle;       /* NULL when the create function came as an address */
};

/* The component, one per participant. */
struct DDS_DomainParticipantMonitoring {
    struct DDS_DomainParticipantMonitoringValue *library_value;   /* NULL: not configured */
    void *participant_handle;
    DDS_DomainParticipantFactory *participant_factory;
};

typedef void (*DDS_MonitoringListener_Hook)(DDS_Entity *entity, void *listener_data);

/* The 25 hooks, in this order, then their data (the component). */
struct DDS_MonitoringListener {
    DDS_MonitoringListener_Hook participant_enable_after;
    DDS_MonitoringListener_Hook participant_qos_change_after;
    DDS_MonitoringListener_Hook participant_delete_contained_entities_before;
    DDS_MonitoringListener_Hook topic_create_after;
    DDS_MonitoringListener_Hook topic_enable_after;
    DDS_MonitoringListener_Hook topic_qos_change_after;
    DDS_MonitoringListener_Hook topic_delete_before;
    DDS_MonitoringListener_Hook publisher_create_after;
    DDS_MonitoringListener_Hook publisher_enable_after;
    DDS_MonitoringListener_Hook publisher_qos_change_after;
    DDS_MonitoringListener_Hook publisher_delete_before;
    DDS_MonitoringListener_Hook publisher_delete_contained_entities_before;
    DDS_MonitoringListener_Hook subscriber_create_after;
    DDS_MonitoringListener_Hook subscriber_enable_after;
    DDS_MonitoringListener_Hook subscriber_qos_change_after;
    DDS_MonitoringListener_Hook subscriber_delete_before;
    DDS_MonitoringListener_Hook subscriber_delete_contained_entities_before;
    DDS_MonitoringListener_Hook datawriter_create_after;
    DDS_MonitoringListener_Hook datawriter_enable_after;
    DDS_MonitoringListener_Hook datawriter_qos_change_after;
    DDS_MonitoringListener_Hook datawriter_delete_before;
    DDS_MonitoringListener_Hook datareader_create_after;
    DDS_MonitoringListener_Hook datareader_enable_after;
    DDS_MonitoringListener_Hook datareader_qos_change_after;
    DDS_MonitoringListener_Hook datareader_delete_before;
    void *listener_data;
};

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantMonitoring_initializeI(
        struct DDS_DomainParticipantMonitoringValue **library_value, struct DDS_Registry *registry,
        DDS_DomainParticipant *participant, const struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantMonitoring_enableI(struct DDS_DomainParticipantMonitoring *self,
                                                                      DDS_DomainParticipant *participant);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantMonitoring_shutdownI(struct DDS_DomainParticipantMonitoring *self,
                                                                        DDS_DomainParticipant *participant);
DDSCDllExport void DDS_DomainParticipantMonitoring_finalizeI(struct DDS_DomainParticipantMonitoring *self);
DDSCDllExport struct DDS_DomainParticipantMonitoringValue *DDS_DomainParticipantMonitoring_initializeMonitoringLibrary(
        const char *library_name, void *init_param);
DDSCDllExport void DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(
        const char *library_name, struct DDS_DomainParticipantMonitoringValue *value, void *destroy_param);
DDSCDllExport struct DDS_MonitoringListener *DDS_DomainParticipantMonitoring_create_listener(
        struct DDS_DomainParticipantMonitoring *self);
DDSCDllExport DDS_Long DDS_DomainParticipantMonitoringListener_notify_library(
        struct DDS_DomainParticipantMonitoring *self, DDS_Entity *entity, DDS_UnsignedLong code, const void *extra);

#define DDS_MONITORING_DECLARE_HOOK(NAME) \
    DDSCDllExport void DDS_DomainParticipantMonitoringListener_##NAME(DDS_Entity *entity, void *listener_data);
DDS_MONITORING_DECLARE_HOOK(participant_enable_after)
DDS_MONITORING_DECLARE_HOOK(participant_qos_change_after)
DDS_MONITORING_DECLARE_HOOK(participant_delete_contained_entities_before)
DDS_MONITORING_DECLARE_HOOK(topic_create_after)
DDS_MONITORING_DECLARE_HOOK(topic_enable_after)
DDS_MONITORING_DECLARE_HOOK(topic_qos_change_after)
DDS_MONITORING_DECLARE_HOOK(topic_delete_before)
DDS_MONITORING_DECLARE_HOOK(publisher_create_after)
DDS_MONITORING_DECLARE_HOOK(publisher_enable_after)
DDS_MONITORING_DECLARE_HOOK(publisher_qos_change_after)
DDS_MONITORING_DECLARE_HOOK(publisher_delete_before)
DDS_MONITORING_DECLARE_HOOK(publisher_delete_contained_entities_before)
DDS_MONITORING_DECLARE_HOOK(subscriber_create_after)
DDS_MONITORING_DECLARE_HOOK(subscriber_enable_after)
DDS_MONITORING_DECLARE_HOOK(subscriber_qos_change_after)
DDS_MONITORING_DECLARE_HOOK(subscriber_delete_before)
DDS_MONITORING_DECLARE_HOOK(subscriber_delete_contained_entities_before)
DDS_MONITORING_DECLARE_HOOK(datawriter_create_after)
DDS_MONITORING_DECLARE_HOOK(datawriter_enable_after)
DDS_MONITORING_DECLARE_HOOK(datawriter_qos_change_after)
DDS_MONITORING_DECLARE_HOOK(datawriter_delete_before)
DDS_MONITORING_DECLARE_HOOK(datareader_create_after)
DDS_MONITORING_DECLARE_HOOK(datareader_enable_after)
DDS_MONITORING_DECLARE_HOOK(datareader_qos_change_after)
DDS_MONITORING_DECLARE_HOOK(datareader_delete_before)
#undef DDS_MONITORING_DECLARE_HOOK

DDSCDllExport void DDS_DomainParticipantMonitoring_participantNotifyEnableContainedEntities(
        struct DDS_DomainParticipantMonitoring *self, DDS_DomainParticipant *participant);
DDSCDllExport void DDS_DomainParticipantMonitoring_participantNotifyDeleteContainedEntities(
        struct DDS_DomainParticipantMonitoring *self, DDS_DomainParticipant *participant);
DDSCDllExport void DDS_DomainParticipantMonitoring_publisherNotifyEnableContainedEntities(
        struct DDS_DomainParticipantMonitoring *self, DDS_Publisher *publisher);
DDSCDllExport void DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(
        struct DDS_DomainParticipantMonitoring *self, DDS_Publisher *publisher);
DDSCDllExport void DDS_DomainParticipantMonitoring_subscriberNotifyEnableContainedEntities(
        struct DDS_DomainParticipantMonitoring *self, DDS_Subscriber *subscriber);
DDSCDllExport void DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities(
        struct DDS_DomainParticipantMonitoring *self, DDS_Subscriber *subscriber);

/* The core's pair events (listener data: the participant). */
struct DAVEGuid;
struct DAVELocator;
DDSCDllExport void DDS_DomainParticipantMonitoring_onNewWriterLocatorPair(void *participant, const struct DAVEGuid *writer,
                                                                         const struct DAVELocator *locator);
DDSCDllExport void DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair(void *participant,
                                                                             const struct DAVEGuid *writer,
                                                                             const struct DAVELocator *locator);
DDSCDllExport void DDS_DomainParticipantMonitoring_onNewMatchingPair(void *participant, const struct DAVEGuid *local,
                                                                    const struct DAVEGuid *remote);
DDSCDllExport void DDS_DomainParticipantMonitoring_onDeletedMatchingPair(void *participant,
                                                                        const struct DAVEGuid *local,
                                                                        const struct DAVEGuid *remote);

/* The participant's monitoring listener: installed (copied) before the participant is enabled;
 * ERROR once enabled or when one is set, BAD_PARAMETER for NULL arguments. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_monitoring_listener(DDS_DomainParticipant *self,
                                                                            const struct DDS_MonitoringListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_unset_monitoring_listener(DDS_DomainParticipant *self);
/* The component while a monitoring listener is set, else NULL. */
DDSCDllExport struct DDS_DomainParticipantMonitoring *DDS_DomainParticipant_get_monitoringI(DDS_DomainParticipant *self);
/* The participant's copy of the listener while one is set, else NULL. */
DDSCDllExport const struct DDS_MonitoringListener *DDS_DomainParticipant_get_monitoring_listenerI(
        DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
