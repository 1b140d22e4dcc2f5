/* Internal operations of the monitoring hook, shared by its files. */
#ifndef redevadi_domain_vox_monitoring_impl_h
#define redevadi_domain_vox_monitoring_impl_h

#include <cstddef>
#include <cstring>

#include "redevadi/monitoring/vox_monitoring.h"
#include "domain/dds_c_entity_monitoring.h"

/* Splits "library::profile" (the first "::" ends the library name) into buffer; FALSE for a name
 * without "::" or one longer than buffer_size - 1 characters. */
DDS_Boolean VOX_MonitoringProperty_splitQualifiedProfileName(const char **library_out, const char **profile_out,
                                                             char *buffer, size_t buffer_size,
                                                             const char *qualified_name);

extern "C" {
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
