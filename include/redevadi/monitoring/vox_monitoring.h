/* The monitoring hook: the property handed to the monitoring library, turning monitoring on and off,
 * the resource tree of the monitored entities, their metric groups, status events and commands.
 * The globals, the library's table and the mutexes: redevadi/common/vox_monitoring_globals.h.
 *
 * Every operation reports through a boolean or a NIL handle and never fails an application operation
 * by itself, except that an entity deletion is refused when pausing its resource fails. */
#ifndef redevadi_domain_vox_monitoring_h
#define redevadi_domain_vox_monitoring_h

#include "redevadi/common/vox_monitoring_globals.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/qos/dds_c_qos_monitoring.h"
#include "redevadi/qos/dds_c_qos_thread.h"

struct KOVA_Config_Logger;
struct DDS_QosProvider;

DDS_EXTERN_C_BEGIN

/* ---- Property records (read by the monitoring library: members, order and widths are fixed) ---- */

struct VOX_MonitoringLoggingVerbositySetting_t {
    KOVA_Config_SyslogVerbosity middleware;       /* 31 (WARNING) */
    KOVA_Config_SyslogVerbosity security_event;   /* 31 */
    KOVA_Config_SyslogVerbosity service;          /* 31 */
    KOVA_Config_SyslogVerbosity user;             /* 31 */
};

struct VOX_MonitoringLoggingProperty_t {
    struct VOX_MonitoringLoggingVerbositySetting_t forwarding_level;
    struct DDS_ThreadSettings_t thread_setting;
    struct DDS_DataWriterQos *writer_qos;         /* NULL */
    struct DDS_Duration_t publication_period;     /* 1 s */
    DDS_UnsignedLong concurrency_level;           /* 5 */
    DDS_Long initial_memory_size;                 /* 10240 */
    DDS_UnsignedLong gc_threshold;                /* 10 */
    DDS_Long max_logs_per_update;                 /* 1024 */
    DDS_UnsignedLong max_historical_logs;         /* 128, at most 2^31 - 1 */
};

struct VOX_MonitoringPeriodicProperty_t {
    struct DDS_Duration_t polling_period;         /* 5 s */
    struct DDS_ThreadSettings_t thread_setting;
    struct DDS_DataWriterQos *writer_qos;         /* NULL */
};

struct VOX_MonitoringEventProperty_t {
    struct DDS_Duration_t publication_period;     /* 1 s */
    struct DDS_ThreadSettings_t thread_setting;
    struct DDS_DataWriterQos *writer_qos;         /* NULL */
    DDS_UnsignedLong concurrency_level;           /* 5 */
    DDS_Long initial_memory_size;                 /* 10240 */
    DDS_UnsignedLong gc_threshold;                /* 10 */
    DDS_Long library_setting_1;                   /* 3; read only by the monitoring library */
    DDS_Long library_setting_2;                   /* 0; read only by the monitoring library */
};

struct VOX_MonitoringCommandDispatcherProperty_t {
    struct DDS_Duration_t library_period_1;       /* 10 s; read only by the monitoring library */
    struct DDS_Duration_t library_period_2;       /* 2 s */
    struct DDS_Duration_t library_period_3;       /* 15 s */
    struct DDS_ThreadSettings_t thread_setting;
};

struct VOX_MonitoringProperty_t {
    DDS_Long domain_id;                                   /* 2 */
    char *application_name;                               /* owned; NULL */
    struct DDS_DomainParticipantQos *participant_qos;     /* NULL */
    struct DDS_PublisherQos *publisher_qos;               /* NULL */
    struct VOX_MonitoringLoggingProperty_t logging;
    struct VOX_MonitoringPeriodicProperty_t periodic;
    struct VOX_MonitoringEventProperty_t event;
    struct VOX_MonitoringCommandDispatcherProperty_t command_dispatcher;
    struct DDS_MonitoringMetricSelectionSeq metric_selection_list;
    struct DDS_StringSeq collector_initial_peers;
};
typedef struct VOX_MonitoringProperty_t VOX_MonitoringProperty_t;

/* The defaults; a byte copy is a valid initialized property. */
extern DDSCDllVariable const struct VOX_MonitoringProperty_t VOX_MonitoringProperty_t_DEFAULT;

/* initialize / copy (shares QoS records) / copy_ex (shallow FALSE: the target owns deep copies) /
 * finalize (leaves QoS records alone) / finalize_ex (shallow FALSE: releases them) / equals. */
DDSCDllExport void VOX_MonitoringProperty_t_initialize(struct VOX_MonitoringProperty_t *self);
DDSCDllExport struct VOX_MonitoringProperty_t *VOX_MonitoringProperty_t_copy(
        struct VOX_MonitoringProperty_t *self, const struct VOX_MonitoringProperty_t *from);
DDSCDllExport struct VOX_MonitoringProperty_t *VOX_MonitoringProperty_t_copy_ex(
        struct VOX_MonitoringProperty_t *self, const struct VOX_MonitoringProperty_t *from, DDS_Boolean shallow);
DDSCDllExport void VOX_MonitoringProperty_t_finalize(struct VOX_MonitoringProperty_t *self);
DDSCDllExport void VOX_MonitoringProperty_t_finalize_ex(struct VOX_MonitoringProperty_t *self, DDS_Boolean shallow);
DDSCDllExport DDS_Boolean VOX_MonitoringProperty_t_equals(const struct VOX_MonitoringProperty_t *left,
                                                          const struct VOX_MonitoringProperty_t *right);

DDSCDllExport void VOX_MonitoringLoggingProperty_t_initialize(struct VOX_MonitoringLoggingProperty_t *self);
DDSCDllExport struct VOX_MonitoringLoggingProperty_t *VOX_MonitoringLoggingProperty_t_copy(
        struct VOX_MonitoringLoggingProperty_t *self, const struct VOX_MonitoringLoggingProperty_t *from);
DDSCDllExport void VOX_MonitoringLoggingProperty_t_finalize(struct VOX_MonitoringLoggingProperty_t *self);
DDSCDllExport DDS_Boolean VOX_MonitoringLoggingProperty_t_equals(const struct VOX_MonitoringLoggingProperty_t *left,
                                                                 const struct VOX_MonitoringLoggingProperty_t *right);

DDSCDllExport void VOX_MonitoringPeriodicProperty_t_initialize(struct VOX_MonitoringPeriodicProperty_t *self);
DDSCDllExport struct VOX_MonitoringPeriodicProperty_t *VOX_MonitoringPeriodicProperty_t_copy(
        struct VOX_MonitoringPeriodicProperty_t *self, const struct VOX_MonitoringPeriodicProperty_t *from);
DDSCDllExport void VOX_MonitoringPeriodicProperty_t_finalize(struct VOX_MonitoringPeriodicProperty_t *self);
DDSCDllExport DDS_Boolean VOX_MonitoringPeriodicProperty_t_equals(
        const struct VOX_MonitoringPeriodicProperty_t *left, const struct VOX_MonitoringPeriodicProperty_t *right);

DDSCDllExport void VOX_MonitoringEventProperty_t_initialize(struct VOX_MonitoringEventProperty_t *self);
DDSCDllExport struct VOX_MonitoringEventProperty_t *VOX_MonitoringEventProperty_t_copy(
        struct VOX_MonitoringEventProperty_t *self, const struct VOX_MonitoringEventProperty_t *from);
DDSCDllExport void VOX_MonitoringEventProperty_t_finalize(struct VOX_MonitoringEventProperty_t *self);
DDSCDllExport DDS_Boolean VOX_MonitoringEventProperty_t_equals(const struct VOX_MonitoringEventProperty_t *left,
                                                               const struct VOX_MonitoringEventProperty_t *right);

DDSCDllExport void VOX_MonitoringLoggingVerbositySetting_t_initialize(
        struct VOX_MonitoringLoggingVerbositySetting_t *self);
DDSCDllExport struct VOX_MonitoringLoggingVerbositySetting_t *VOX_MonitoringLoggingVerbositySetting_t_copy(
        struct VOX_MonitoringLoggingVerbositySetting_t *self,
        const struct VOX_MonitoringLoggingVerbositySetting_t *from);
DDSCDllExport void VOX_MonitoringLoggingVerbositySetting_t_finalize(
        struct VOX_MonitoringLoggingVerbositySetting_t *self);
DDSCDllExport DDS_Boolean VOX_MonitoringLoggingVerbositySetting_t_equals(
        const struct VOX_MonitoringLoggingVerbositySetting_t *left,
        const struct VOX_MonitoringLoggingVerbositySetting_t *right);
/* The four levels from the logger's verbosity by facility. */
DDSCDllExport void VOX_MonitoringLoggingVerbositySetting_t_get_from_logger(
        struct VOX_MonitoringLoggingVerbositySetting_t *self, struct KOVA_Config_Logger *logger);

DDSCDllExport void VOX_MonitoringCommandDispatcherProperty_t_initialize(
        struct VOX_MonitoringCommandDispatcherProperty_t *self);
DDSCDllExport struct VOX_MonitoringCommandDispatcherProperty_t *VOX_MonitoringCommandDispatcherProperty_t_copy(
        struct VOX_MonitoringCommandDispatcherProperty_t *self,
        const struct VOX_MonitoringCommandDispatcherProperty_t *from);
DDSCDllExport void VOX_MonitoringCommandDispatcherProperty_t_finalize(
        struct VOX_MonitoringCommandDispatcherProperty_t *self);
DDSCDllExport DDS_Boolean VOX_MonitoringCommandDispatcherProperty_t_equals(
        const struct VOX_MonitoringCommandDispatcherProperty_t *left,
        const struct VOX_MonitoringCommandDispatcherProperty_t *right);

/* Fills an initialized property (a copy of the default) from the factory's monitoring policy,
 * resolving the named QoS profiles in qos_provider; the property then owns its QoS records (release
 * it with VOX_MonitoringProperty_t_finalize_ex(self, FALSE)). FALSE leaves self untouched. */
DDSCDllExport DDS_Boolean VOX_MonitoringProperty_fromMonitoringQosPolicy(struct VOX_MonitoringProperty_t *self,
                                                                        const struct DDS_MonitoringQosPolicy *policy,
                                                                        struct DDS_QosProvider *qos_provider);

/* ---- Enable and disable ------------------------------------------------------------------------ */

typedef DDS_Boolean (*VOX_Monitoring_AssertUserResourcesFunction)(struct VOX_MonitoringClass *monitoring_class);

DDSCDllExport DDS_Boolean VOX_Monitoring_enable(DDS_DomainParticipantFactory *factory);
DDSCDllExport DDS_Boolean VOX_Monitoring_enable_with_property(DDS_DomainParticipantFactory *factory,
                                                              const struct VOX_MonitoringProperty_t *property,
                                                              VOX_Monitoring_AssertUserResourcesFunction
                                                                      assert_user_resources);
DDSCDllExport void VOX_Monitoring_disable(void);
/* Disables monitoring when `factory` enabled it (NULL: whichever factory did). */
DDSCDllExport void VOX_Monitoring_disableI(DDS_DomainParticipantFactory *factory);
/* Applies a change of the factory's monitoring policy: disable, then enable when the policy asks. */
DDSCDllExport DDS_Boolean VOX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *factory,
                                                               const struct DDS_MonitoringQosPolicy *policy);

/* ---- Resource tree ----------------------------------------------------------------------------- */

/* `already_locked`: the caller holds the monitoring mutex. */
DDSCDllExport struct VOX_MonitoringResourceHandle VOX_Monitoring_assert_resource(
        const struct DDS_GUID_t *guid, DDS_UnsignedLong resource_class, const char *resource_name,
        void *user_resource, const struct VOX_MonitoringResourceHandle *parent,
        const struct VOX_MonitoringResourceForwarder *forwarder, DDS_Boolean already_locked);
/* Releases the monitoring mutex also when already_locked is TRUE. */
DDSCDllExport void VOX_Monitoring_delete_resource(const struct VOX_MonitoringResourceHandle *handle,
                                                  DDS_Boolean already_locked);
DDSCDllExport void VOX_Monitoring_delete_resource_children(const struct VOX_MonitoringResourceHandle *handle,
                                                           DDS_Boolean already_locked);
DDSCDllExport DDS_Boolean VOX_Monitoring_pause_resource_metrics(const struct VOX_MonitoringResourceHandle *handle,
                                                                DDS_Boolean already_locked);
DDSCDllExport DDS_Boolean VOX_Monitoring_pause_resource_children_metrics(
        const struct VOX_MonitoringResourceHandle *handle);
DDSCDllExport DDS_Boolean VOX_Monitoring_resume_resource_metrics(const struct VOX_MonitoringResourceHandle *handle);
DDSCDllExport DDS_Boolean VOX_Monitoring_collectParticipantEntities(DDS_DomainParticipant *participant,
                                                                   DDS_Boolean already_locked);
DDSCDllExport DDS_Boolean VOX_Monitoring_collectPublisherEntities(const struct VOX_MonitoringResourceHandle *parent,
                                                                 DDS_Publisher *publisher,
                                                                 DDS_Boolean already_locked);
DDSCDllExport DDS_Boolean VOX_Monitoring_collectSubscriberEntities(
        const struct VOX_MonitoringResourceHandle *parent, DDS_Subscriber *subscriber, DDS_Boolean already_locked);
/* TRUE while `handle` names a resource of the current enable. */
DDSCDllExport DDS_Boolean VOX_MonitoringResourceHandle_is_valid(const struct VOX_MonitoringResourceHandle *handle);

/* The entity's handle (a copy). */
DDSCDllExport struct VOX_MonitoringResourceHandle DDS_Entity_get_monitoring_resource_handle(DDS_Entity *self);
/* FALSE for vendor-specific entities and builtin endpoints. */
DDSCDllExport DDS_Boolean DDS_Entity_canBeMonitored(DDS_Entity *self);
/* Registers one entity when monitoring is on and it can be monitored; keeps the handle. */
DDSCDllExport DDS_Boolean DDS_Entity_assertMonitoringDdsResource(DDS_Entity *self, DDS_UnsignedLong resource_class,
                                                                 const char *name,
                                                                 const struct VOX_MonitoringResourceHandle *parent,
                                                                 const struct VOX_MonitoringResourceForwarder
                                                                         *forwarder);

/* ---- Metric groups ----------------------------------------------------------------------------- */

/* One sample of a participant's transport utilization (metric groups 21 to 42). */
struct VOX_MonitoringTransportUtilizationStatistic {
    DDS_UnsignedLong period_ms;
    DDS_UnsignedLongLong delta;
    float rate_1;
    float rate_2;
    float rate_3;
};

DDSCDllExport DDS_Boolean VOX_Monitoring_getDomainParticipantMetricGroup(void **metric_group, void *user_resource,
                                                                        DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_getTopicMetricGroup(void **metric_group, void *user_resource,
                                                            DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_getPublisherMetricGroup(void **metric_group, void *user_resource,
                                                                DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_getSubscriberMetricGroup(void **metric_group, void *user_resource,
                                                                 DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_getDataWriterMetricGroup(void **metric_group, void *user_resource,
                                                                 DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_getDataReaderMetricGroup(void **metric_group, void *user_resource,
                                                                 DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_returnTopicMetricGroup(void **metric_group, DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_returnDataWriterMetricGroup(void **metric_group, DDS_UnsignedLong index);
DDSCDllExport DDS_Boolean VOX_Monitoring_returnDataReaderMetricGroup(void **metric_group, DDS_UnsignedLong index);

/* ---- Events and commands ----------------------------------------------------------------------- */

DDSCDllExport DDS_Boolean VOX_Monitoring_push_event_metric(void *metric_group,
                                                           const struct VOX_MonitoringResourceHandle *handle,
                                                           DDS_UnsignedLong index);
/* The core's status-event hook: (core status, writer/reader record or core topic, class, index). */
DDSCDllExport void VOX_Monitoring_pushEventMetricToDds(const void *core_status, void *core_object,
                                                       DDS_UnsignedLong resource_class, DDS_UnsignedLong index);
/* Hands a monitoring command (a service request sample) to the library; TRUE when monitoring is off. */
DDSCDllExport DDS_Boolean VOX_Monitoring_dispatch_command(const void *request, const struct DDS_SampleInfo *info);

DDS_EXTERN_C_END

#endif
