/* The monitoring policy of the participant factory: whether monitoring is on, the application's
 * name, how telemetry is distributed (a dedicated participant and the event, periodic and logging
 * channels with their threads and periods) and which telemetry is produced (metric selections per
 * resource and the levels of forwarded log messages). Conventions of the policy family: see
 * dds_c_qos_policy.h; the messages of these records use the core's templates. */
#ifndef redevadi_dds_c_qos_monitoring_h
#define redevadi_dds_c_qos_monitoring_h

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_thread.h"
#include "redevadi/common/dds_c_string_sequences.h"

struct VOXXMLSaveContext;

/* Cumulative syslog severity mask (32-bit): SILENT 0, EMERGENCY 0x1, ALERT 0x3, CRITICAL 0x7,
 * ERROR 0xF, WARNING 0x1F, NOTICE 0x3F, INFORMATIONAL 0x7F, DEBUG 0xFF. */
#ifndef KOVA_CONFIG_SYSLOG_VERBOSITY_DEFINED
#define KOVA_CONFIG_SYSLOG_VERBOSITY_DEFINED
typedef DDS_Long KOVA_Config_SyslogVerbosity;
#endif

/* XML "dedicated_participant". */
struct DDS_MonitoringDedicatedParticipantSettings {
    DDS_Boolean enable;                          /* TRUE */
    DDS_Long domain_id;                          /* 2 */
    char *participant_qos_profile_name;          /* NULL */
    struct DDS_StringSeq collector_initial_peers; /* empty */
};
typedef struct DDS_MonitoringDedicatedParticipantSettings DDS_MonitoringDedicatedParticipantSettings;

/* XML "event_settings". */
struct DDS_MonitoringEventDistributionSettings {
    DDS_UnsignedLong concurrency_level;    /* 5 */
    char *datawriter_qos_profile_name;     /* NULL */
    struct DDS_ThreadSettings_t thread;    /* thread-settings defaults */
    struct DDS_Duration_t publication_period; /* 1 s */
};
typedef struct DDS_MonitoringEventDistributionSettings DDS_MonitoringEventDistributionSettings;

/* XML "periodic_settings". */
struct DDS_MonitoringPeriodicDistributionSettings {
    char *datawriter_qos_profile_name;  /* NULL */
    struct DDS_ThreadSettings_t thread; /* thread-settings defaults */
    struct DDS_Duration_t polling_period; /* 5 s */
};
typedef struct DDS_MonitoringPeriodicDistributionSettings DDS_MonitoringPeriodicDistributionSettings;

/* XML "logging_settings". */
struct DDS_MonitoringLoggingDistributionSettings {
    DDS_UnsignedLong concurrency_level;    /* 5 */
    DDS_UnsignedLong max_historical_logs;  /* 128 */
    char *datawriter_qos_profile_name;     /* NULL */
    struct DDS_ThreadSettings_t thread;    /* thread-settings defaults */
    struct DDS_Duration_t publication_period; /* 1 s */
};
typedef struct DDS_MonitoringLoggingDistributionSettings DDS_MonitoringLoggingDistributionSettings;

/* XML "distribution_settings". */
struct DDS_MonitoringDistributionSettings {
    struct DDS_MonitoringDedicatedParticipantSettings dedicated_participant;
    char *publisher_qos_profile_name; /* NULL */
    struct DDS_MonitoringEventDistributionSettings event_settings;
    struct DDS_MonitoringPeriodicDistributionSettings periodic_settings;
    struct DDS_MonitoringLoggingDistributionSettings logging_settings;
};
typedef struct DDS_MonitoringDistributionSettings DDS_MonitoringDistributionSettings;

/* One "element" of "metrics": the metrics enabled and disabled for the resources a selection
 * names. */
struct DDS_MonitoringMetricSelection {
    char *resource_selection;                       /* NULL */
    struct DDS_StringSeq enabled_metrics_selection;  /* empty */
    struct DDS_StringSeq disabled_metrics_selection; /* empty */
};
typedef struct DDS_MonitoringMetricSelection DDS_MonitoringMetricSelection;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection)
DDS_SEQUENCE_EQUALS(DDS_MonitoringMetricSelectionSeq)
DDS_EXTERN_C_END

/* XML "logs": the lowest severity forwarded per log facility (all WARNING). */
struct DDS_MonitoringLoggingForwardingSettings {
    KOVA_Config_SyslogVerbosity middleware_forwarding_level;
    KOVA_Config_SyslogVerbosity security_event_forwarding_level;
    KOVA_Config_SyslogVerbosity service_forwarding_level;
    KOVA_Config_SyslogVerbosity user_forwarding_level;
};
typedef struct DDS_MonitoringLoggingForwardingSettings DDS_MonitoringLoggingForwardingSettings;

/* XML "telemetry_data". */
struct DDS_MonitoringTelemetryData {
    struct DDS_MonitoringMetricSelectionSeq metrics; /* empty */
    struct DDS_MonitoringLoggingForwardingSettings logs;
};
typedef struct DDS_MonitoringTelemetryData DDS_MonitoringTelemetryData;

/* XML "monitoring". */
struct DDS_MonitoringQosPolicy {
    DDS_Boolean enable;     /* FALSE */
    char *application_name; /* NULL */
    struct DDS_MonitoringDistributionSettings distribution_settings;
    struct DDS_MonitoringTelemetryData telemetry_data;
};
typedef struct DDS_MonitoringQosPolicy DDS_MonitoringQosPolicy;

DDS_EXTERN_C_BEGIN

/* Every record: initialize stores the defaults (a NULL record is logged); finalize frees the
 * strings (setting them to NULL) and lists and ignores a NULL record; copy gives the target, or NULL
 * for a NULL argument or a failed member (members copied before it stay copied); equals treats two
 * NULLs as equal and one NULL as different. */

DDSCDllExport void DDS_MonitoringDedicatedParticipantSettings_initialize(
        struct DDS_MonitoringDedicatedParticipantSettings *self);
DDSCDllExport void DDS_MonitoringDedicatedParticipantSettings_finalize(
        struct DDS_MonitoringDedicatedParticipantSettings *self);
DDSCDllExport struct DDS_MonitoringDedicatedParticipantSettings *DDS_MonitoringDedicatedParticipantSettings_copy(
        struct DDS_MonitoringDedicatedParticipantSettings *self,
        const struct DDS_MonitoringDedicatedParticipantSettings *from);
DDSCDllExport DDS_Boolean DDS_MonitoringDedicatedParticipantSettings_equals(
        const struct DDS_MonitoringDedicatedParticipantSettings *left,
        const struct DDS_MonitoringDedicatedParticipantSettings *right);

DDSCDllExport void DDS_MonitoringEventDistributionSettings_initialize(
        struct DDS_MonitoringEventDistributionSettings *self);
DDSCDllExport void DDS_MonitoringEventDistributionSettings_finalize(
        struct DDS_MonitoringEventDistributionSettings *self);
DDSCDllExport struct DDS_MonitoringEventDistributionSettings *DDS_MonitoringEventDistributionSettings_copy(
        struct DDS_MonitoringEventDistributionSettings *self,
        const struct DDS_MonitoringEventDistributionSettings *from);
DDSCDllExport DDS_Boolean DDS_MonitoringEventDistributionSettings_equals(
        const struct DDS_MonitoringEventDistributionSettings *left,
        const struct DDS_MonitoringEventDistributionSettings *right);

DDSCDllExport void DDS_MonitoringPeriodicDistributionSettings_initialize(
        struct DDS_MonitoringPeriodicDistributionSettings *self);
DDSCDllExport void DDS_MonitoringPeriodicDistributionSettings_finalize(
        struct DDS_MonitoringPeriodicDistributionSettings *self);
DDSCDllExport struct DDS_MonitoringPeriodicDistributionSettings *DDS_MonitoringPeriodicDistributionSettings_copy(
        struct DDS_MonitoringPeriodicDistributionSettings *self,
        const struct DDS_MonitoringPeriodicDistributionSettings *from);
DDSCDllExport DDS_Boolean DDS_MonitoringPeriodicDistributionSettings_equals(
        const struct DDS_MonitoringPeriodicDistributionSettings *left,
        const struct DDS_MonitoringPeriodicDistributionSettings *right);

DDSCDllExport void DDS_MonitoringLoggingDistributionSettings_initialize(
        struct DDS_MonitoringLoggingDistributionSettings *self);
DDSCDllExport void DDS_MonitoringLoggingDistributionSettings_finalize(
        struct DDS_MonitoringLoggingDistributionSettings *self);
DDSCDllExport struct DDS_MonitoringLoggingDistributionSettings *DDS_MonitoringLoggingDistributionSettings_copy(
        struct DDS_MonitoringLoggingDistributionSettings *self,
        const struct DDS_MonitoringLoggingDistributionSettings *from);
DDSCDllExport DDS_Boolean DDS_MonitoringLoggingDistributionSettings_equals(
        const struct DDS_MonitoringLoggingDistributionSettings *left,
        const struct DDS_MonitoringLoggingDistributionSettings *right);

DDSCDllExport void DDS_MonitoringDistributionSettings_initialize(struct DDS_MonitoringDistributionSettings *self);
DDSCDllExport void DDS_MonitoringDistributionSettings_finalize(struct DDS_MonitoringDistributionSettings *self);
DDSCDllExport struct DDS_MonitoringDistributionSettings *DDS_MonitoringDistributionSettings_copy(
        struct DDS_MonitoringDistributionSettings *self, const struct DDS_MonitoringDistributionSettings *from);
DDSCDllExport DDS_Boolean DDS_MonitoringDistributionSettings_equals(
        const struct DDS_MonitoringDistributionSettings *left, const struct DDS_MonitoringDistributionSettings *right);
/* The dedicated participant enabled, a polling period other than exactly zero, both concurrency
 * levels within 1 to 100 and at most 2147483647 historical logs, checked in that order; the first
 * failure logs its detail and the sub-record's name. */
DDSCDllExport DDS_Boolean DDS_MonitoringDistributionSettings_is_consistent(
        const struct DDS_MonitoringDistributionSettings *self);

/* TRUE, or FALSE for a NULL record. */
DDSCDllExport DDS_Boolean DDS_MonitoringMetricSelection_initialize(struct DDS_MonitoringMetricSelection *self);
DDSCDllExport void DDS_MonitoringMetricSelection_finalize(struct DDS_MonitoringMetricSelection *self);
/* TRUE, or FALSE for a NULL argument or a failed member. */
DDSCDllExport DDS_Boolean DDS_MonitoringMetricSelection_copy(struct DDS_MonitoringMetricSelection *self,
                                                             const struct DDS_MonitoringMetricSelection *from);
DDSCDllExport DDS_Boolean DDS_MonitoringMetricSelection_equals(const struct DDS_MonitoringMetricSelection *left,
                                                               const struct DDS_MonitoringMetricSelection *right);

/* The four levels. */
DDSCDllExport DDS_Boolean DDS_MonitoringLoggingForwardingSettings_equals(
        const struct DDS_MonitoringLoggingForwardingSettings *left,
        const struct DDS_MonitoringLoggingForwardingSettings *right);

DDSCDllExport void DDS_MonitoringTelemetryData_initialize(struct DDS_MonitoringTelemetryData *self);
DDSCDllExport void DDS_MonitoringTelemetryData_finalize(struct DDS_MonitoringTelemetryData *self);
DDSCDllExport struct DDS_MonitoringTelemetryData *DDS_MonitoringTelemetryData_copy(
        struct DDS_MonitoringTelemetryData *self, const struct DDS_MonitoringTelemetryData *from);
/* The metric selections only when copy_metrics is set; the forwarding levels always. */
DDSCDllExport struct DDS_MonitoringTelemetryData *DDS_MonitoringTelemetryData_copyI(
        struct DDS_MonitoringTelemetryData *self, const struct DDS_MonitoringTelemetryData *from,
        DDS_Boolean copy_metrics);
DDSCDllExport DDS_Boolean DDS_MonitoringTelemetryData_equals(const struct DDS_MonitoringTelemetryData *left,
                                                             const struct DDS_MonitoringTelemetryData *right);
/* The "telemetry_data" element: "metrics" (every selection) unless the selections equal the base's,
 * "logs" (the levels that differ) unless the levels equal the base's. A level without a text fails
 * the save. */
DDSCDllExport void DDS_MonitoringTelemetryData_save(const struct DDS_MonitoringTelemetryData *self,
                                                    const struct DDS_MonitoringTelemetryData *base,
                                                    struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_MonitoringQosPolicy_initialize(struct DDS_MonitoringQosPolicy *self);
DDSCDllExport void DDS_MonitoringQosPolicy_finalize(struct DDS_MonitoringQosPolicy *self);
DDSCDllExport struct DDS_MonitoringQosPolicy *DDS_MonitoringQosPolicy_copy(struct DDS_MonitoringQosPolicy *self,
                                                                           const struct DDS_MonitoringQosPolicy *from);
/* As the copy, with the metric selections copied only when copy_metrics is set. */
DDSCDllExport struct DDS_MonitoringQosPolicy *DDS_MonitoringQosPolicy_copyI(struct DDS_MonitoringQosPolicy *self,
                                                                            const struct DDS_MonitoringQosPolicy *from,
                                                                            DDS_Boolean copy_metrics);
DDSCDllExport DDS_Boolean DDS_MonitoringQosPolicy_equals(const struct DDS_MonitoringQosPolicy *left,
                                                         const struct DDS_MonitoringQosPolicy *right);
/* The distribution settings, then every metric selection: a resource selection present and no
 * NULL text in either metric list. */
DDSCDllExport DDS_Boolean DDS_MonitoringQosPolicy_is_consistent(const struct DDS_MonitoringQosPolicy *self);
/* The "monitoring" element against the base (NULL: everything); print_private is handed to the
 * thread settings' saves. */
DDSCDllExport void DDS_MonitoringQosPolicy_save(const struct DDS_MonitoringQosPolicy *self,
                                                const struct DDS_MonitoringQosPolicy *base, DDS_Boolean print_private,
                                                struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
