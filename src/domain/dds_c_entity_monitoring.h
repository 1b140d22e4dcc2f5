/* The monitoring hook as the entity layer reaches it. The hook (src/monitoring) sits above the
 * entities and installs its operations here when the library loads: each entity registers itself
 * when it is enabled, and every deletion pauses the entity's resource before the entity goes and
 * deletes it after. Also the entity layer's own pieces the hook uses: the core status records
 * turned into the public ones, the participant's monitoring component and listener hooks, and the
 * factory's monitoring policy. */
#ifndef redevadi_domain_dds_c_entity_monitoring_h
#define redevadi_domain_dds_c_entity_monitoring_h

#include <cstddef>

#include "redevadi/common/vox_monitoring_globals.h"
#include "redevadi/domain/dds_c_domain_participant_monitoring.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_publication_status.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

struct DDS_MonitoringQosPolicy;
struct DDS_SampleInfo;
struct DDS_TopicImpl;

struct DAVELivelinessLostStatus;
struct DAVEOfferedDeadlineMissedStatus;
struct DAVEOfferedIncompatibleQosStatus;
struct DAVEPublicationMatchedStatus;
struct DAVEReliableReaderActivityChangedStatus;
struct DAVESampleRejectedStatus;
struct DAVEReaderLivelinessChangedStatus;
struct DAVERequestedDeadlineMissedStatus;
struct DAVERequestedIncompatibleQosStatus;
struct DAVESampleLostStatus;
struct DAVESubscriptionMatchedStatus;

extern "C" {
/* Core status records turned into the public ones (status events of the monitoring hook): OK, or
 * OUT_OF_RESOURCES when a list of the record cannot be sized. */
#define VOX_MONITORING_DECLARE_FROM_PRESENTATION(PUBLIC, CORE) \
    DDS_ReturnCode_t PUBLIC##_from_presentation_status(struct PUBLIC *self, const struct CORE *core);
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_LivelinessLostStatus, DAVELivelinessLostStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_OfferedDeadlineMissedStatus, DAVEOfferedDeadlineMissedStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_OfferedIncompatibleQosStatus, DAVEOfferedIncompatibleQosStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_PublicationMatchedStatus, DAVEPublicationMatchedStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_ReliableReaderActivityChangedStatus,
                                         DAVEReliableReaderActivityChangedStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_SampleRejectedStatus, DAVESampleRejectedStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_LivelinessChangedStatus, DAVEReaderLivelinessChangedStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_RequestedDeadlineMissedStatus, DAVERequestedDeadlineMissedStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_RequestedIncompatibleQosStatus, DAVERequestedIncompatibleQosStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_SampleLostStatus, DAVESampleLostStatus)
VOX_MONITORING_DECLARE_FROM_PRESENTATION(DDS_SubscriptionMatchedStatus, DAVESubscriptionMatchedStatus)
#undef VOX_MONITORING_DECLARE_FROM_PRESENTATION

/* Applies a monitoring policy from the factory's default participant-factory profile: configures
 * the monitoring hook, then keeps the policy (the factory mutex held once on entry and on exit). */
DDS_ReturnCode_t DDS_DomainParticipantFactory_apply_monitoring_qosI(DDS_DomainParticipantFactory *self,
                                                                   const struct DDS_MonitoringQosPolicy *monitoring);

/* The hook's operations, installed once when the library loads. */
struct DDS_EntityMonitoringHooks {
    /* The registrations; `function` is the enabling operation's name, under which a failure is
     * logged. */
    void (*register_participant)(DDS_DomainParticipant *participant, bool contained, const char *name,
                                 const char *function);
    void (*register_topic)(struct DDS_TopicImpl *topic, const char *function);
    void (*register_publisher)(DDS_Publisher *publisher, const char *function);
    void (*register_subscriber)(DDS_Subscriber *subscriber, const char *function);
    void (*register_writer)(DDS_DataWriter *writer, const char *function);
    void (*register_reader)(DDS_DataReader *reader, const char *function);
    bool (*pause_children)(DDS_Entity *entity, struct VOX_MonitoringResourceHandle *copy);
    void (*delete_children)(const struct VOX_MonitoringResourceHandle *copy);
    /* An entity's resource: its handle, whether the handle names one, and pausing, resuming and
     * deleting it (VOX_Monitoring_pause_resource_metrics and its kin). */
    struct VOX_MonitoringResourceHandle (*resource_handle)(DDS_Entity *entity);
    DDS_Boolean (*resource_valid)(const struct VOX_MonitoringResourceHandle *handle);
    DDS_Boolean (*pause_resource)(const struct VOX_MonitoringResourceHandle *handle, DDS_Boolean already_locked);
    DDS_Boolean (*resume_resource)(const struct VOX_MonitoringResourceHandle *handle);
    void (*delete_resource)(const struct VOX_MonitoringResourceHandle *handle, DDS_Boolean already_locked);
    /* The factory's monitoring policy turning the hook on or off (FALSE on failure), and the hook
     * turned off as the factory goes. */
    DDS_Boolean (*configure)(DDS_DomainParticipantFactory *factory, const struct DDS_MonitoringQosPolicy *policy);
    void (*disable)(DDS_DomainParticipantFactory *factory);
    /* A monitoring-library command received on the service-request channel (FALSE on failure). */
    DDS_Boolean (*dispatch_command)(const void *request, const struct DDS_SampleInfo *info);
};
DDSCDllExport void DDS_Entity_set_monitoring_hooksI(const struct DDS_EntityMonitoringHooks *hooks);
/* The installed operations; NULL while none are. */
DDSCDllExport const struct DDS_EntityMonitoringHooks *DDS_Entity_get_monitoring_hooksI(void);
}

/* Registration of one entity at its enable (participant: with its contained entities when they
 * were enabled with it; publisher and subscriber: with their endpoints when they autoenable).
 * `function` is the enabling operation's name (its __func__): a failure is logged under it. */
void DDS_DomainParticipant_registerWithMonitoringI(DDS_DomainParticipant *participant, bool contained,
                                                   const char *name, const char *function);
void DDS_Topic_registerWithMonitoringI(struct DDS_TopicImpl *topic, const char *function);
void DDS_Publisher_registerWithMonitoringI(DDS_Publisher *publisher, const char *function);
void DDS_Subscriber_registerWithMonitoringI(DDS_Subscriber *subscriber, const char *function);
void DDS_DataWriter_registerWithMonitoringI(DDS_DataWriter *writer, const char *function);
void DDS_DataReader_registerWithMonitoringI(DDS_DataReader *reader, const char *function);

/* Around the deletion of a container's contained entities: the children's resources paused first,
 * deleted after, with the container's handle copy kept. */
bool DDS_Entity_pauseMonitoringChildrenI(DDS_Entity *entity, struct VOX_MonitoringResourceHandle *copy);
void DDS_Entity_deleteMonitoringChildrenI(const struct VOX_MonitoringResourceHandle *copy);

/* The participant's monitoring component (the library its properties name): made at assembly
 * step 21, attached by the factory after the participant is linked, released at teardown. */
extern "C" {
DDS_ReturnCode_t DDS_DomainParticipant_initializeMonitoringI(DDS_DomainParticipant *self,
                                                            const struct DDS_DomainParticipantQos *qos);
void DDS_DomainParticipant_finalizeMonitoringI(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_enableMonitoringI(DDS_DomainParticipant *self);
void DDS_DomainParticipant_callMonitoringHookI(DDS_DomainParticipant *self, size_t hook_offset, DDS_Entity *entity);
}
/* Calls hook NAME of the participant's monitoring listener, when one is set, with the entity. */
#define DDS_MONITORING_CALL_HOOK(PARTICIPANT, NAME, ENTITY) \
    DDS_DomainParticipant_callMonitoringHookI((PARTICIPANT), offsetof(struct DDS_MonitoringListener, NAME), (ENTITY))

/* Destroys a monitored entity: its resource is paused first (a refused pause refuses the deletion
 * with ERROR), deleted once the entity is gone, and resumed when the destruction was refused, so
 * that an entity that stays keeps a live resource. The monitoring mutex is held throughout (also
 * while monitoring is off), so that an enable cannot register the entity between the reading of
 * its handle and its destruction. */
template <typename Destroy>
DDS_ReturnCode_t VOX_Monitoring_destroyMonitoredEntityI(DDS_Entity *entity, Destroy &&destroy)
{
    const DDS_EntityMonitoringHooks *hooks = DDS_Entity_get_monitoring_hooksI();
    if (hooks == nullptr || VOX_Monitoring_lockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE,
                                                 DDS_BOOLEAN_FALSE, nullptr) != VOX_MONITORING_LOCK_OK) {
        return destroy();
    }
    const VOX_MonitoringResourceHandle handle = hooks->resource_handle(entity);
    const bool monitored = hooks->resource_valid(&handle) != DDS_BOOLEAN_FALSE;
    if (monitored && !hooks->pause_resource(&handle, DDS_BOOLEAN_TRUE)) {
        VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = destroy();
    if (monitored && result == DDS_RETCODE_OK) {
        hooks->delete_resource(&handle, DDS_BOOLEAN_TRUE);   /* gives the mutex back */
        return result;
    }
    if (monitored) {
        hooks->resume_resource(&handle);
    }
    VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE);
    return result;
}

#endif
