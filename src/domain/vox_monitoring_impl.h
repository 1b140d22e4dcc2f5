/* Internal operations of the monitoring hook, shared by its files and the entity layer. */
#ifndef redevadi_domain_vox_monitoring_impl_h
#define redevadi_domain_vox_monitoring_impl_h

#include <cstddef>

#include "redevadi/domain/vox_monitoring.h"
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

/* The factory's QoS provider (NULL until its profiles were first loaded). */
DDSCDllExport struct DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(
        DDS_DomainParticipantFactory *self);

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

#endif
