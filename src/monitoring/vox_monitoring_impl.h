/* Internal operations of the monitoring hook, shared by its files and the entity layer. */
#ifndef redevadi_domain_vox_monitoring_impl_h
#define redevadi_domain_vox_monitoring_impl_h

#include <cstddef>
#include <cstring>

#include "redevadi/monitoring/vox_monitoring.h"
#include "redevadi/domain/dds_c_domain_participant_monitoring.h"
#include "redevadi/publication/dds_c_publication_status.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

/* Splits "library::profile" (the first "::" ends the library name) into buffer; FALSE for a name
 * without "::" or one longer than buffer_size - 1 characters. */
DDS_Boolean VOX_MonitoringProperty_splitQualifiedProfileName(const char **library_out, const char **profile_out,
                                                             char *buffer, size_t buffer_size,
                                                             const char *qualified_name);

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

struct DDS_DomainParticipantMonitoringStateEntry;
/* One transport utilization sample of a participant (metric groups 21 to 42) with the entry of
 * that group; FALSE for the first sample of the group and on failures. */
DDS_Boolean VOX_Monitoring_getTransportUtilizationStatistics(VOX_MonitoringTransportUtilizationStatistic *out,
                                                             DDS_DomainParticipant *participant,
                                                             struct DDS_DomainParticipantMonitoringStateEntry *entry,
                                                             DDS_UnsignedLong index);

/* The factory's QoS provider (NULL until its profiles were first loaded). */
DDSCDllExport struct DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(
        DDS_DomainParticipantFactory *self);

/* Applies a monitoring policy from the factory's default participant-factory profile: configures
 * the monitoring hook, then keeps the policy (the factory mutex held once on entry and on exit). */
DDS_ReturnCode_t DDS_DomainParticipantFactory_apply_monitoring_qosI(DDS_DomainParticipantFactory *self,
                                                                   const struct DDS_MonitoringQosPolicy *monitoring);

/* The _ex pairs of the sub-records (shallow FALSE: the record owns its writer QoS). */
struct VOX_MonitoringLoggingProperty_t *VOX_MonitoringLoggingProperty_t_copy_ex(
        struct VOX_MonitoringLoggingProperty_t *self, const struct VOX_MonitoringLoggingProperty_t *from,
        DDS_Boolean shallow);
void VOX_MonitoringLoggingProperty_t_finalize_ex(struct VOX_MonitoringLoggingProperty_t *self, DDS_Boolean shallow);
struct VOX_MonitoringPeriodicProperty_t *VOX_MonitoringPeriodicProperty_t_copy_ex(
        struct VOX_MonitoringPeriodicProperty_t *self, const struct VOX_MonitoringPeriodicProperty_t *from,
        DDS_Boolean shallow);
void VOX_MonitoringPeriodicProperty_t_finalize_ex(struct VOX_MonitoringPeriodicProperty_t *self, DDS_Boolean shallow);
struct VOX_MonitoringEventProperty_t *VOX_MonitoringEventProperty_t_copy_ex(
        struct VOX_MonitoringEventProperty_t *self, const struct VOX_MonitoringEventProperty_t *from,
        DDS_Boolean shallow);
void VOX_MonitoringEventProperty_t_finalize_ex(struct VOX_MonitoringEventProperty_t *self, DDS_Boolean shallow);
}

/* Registration of one entity at its enable (participant: with its contained entities when they
 * were enabled with it; publisher and subscriber: with their endpoints when they autoenable). */
void DDS_DomainParticipant_registerWithMonitoringI(DDS_DomainParticipant *participant, bool contained,
                                                   const char *name);
void DDS_Topic_registerWithMonitoringI(struct DDS_TopicImpl *topic);
void DDS_Publisher_registerWithMonitoringI(DDS_Publisher *publisher);
void DDS_Subscriber_registerWithMonitoringI(DDS_Subscriber *subscriber);
void DDS_DataWriter_registerWithMonitoringI(DDS_DataWriter *writer);
void DDS_DataReader_registerWithMonitoringI(DDS_DataReader *reader);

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
    if (VOX_Monitoring_lockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, nullptr) !=
        VOX_MONITORING_LOCK_OK) {
        return destroy();
    }
    const VOX_MonitoringResourceHandle handle = DDS_Entity_get_monitoring_resource_handle(entity);
    const bool monitored = VOX_MonitoringResourceHandle_is_valid(&handle) != DDS_BOOLEAN_FALSE;
    if (monitored && !VOX_Monitoring_pause_resource_metrics(&handle, DDS_BOOLEAN_TRUE)) {
        VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = destroy();
    if (monitored && result == DDS_RETCODE_OK) {
        VOX_Monitoring_delete_resource(&handle, DDS_BOOLEAN_TRUE);   /* gives the mutex back */
        return result;
    }
    if (monitored) {
        VOX_Monitoring_resume_resource_metrics(&handle);
    }
    VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_MONITORING, 0, DDS_BOOLEAN_FALSE);
    return result;
}

#endif
