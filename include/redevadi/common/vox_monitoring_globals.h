/* The monitoring hook's process-wide state and the table of the monitoring library.
 *
 * The monitoring library is built apart from this library. It is opened at run time under the name
 * "zirozuvuzavaz2" (or linked statically by the application), and its entry point
 * "VOX_Monitoring_initialize" stores its create function into the globals below
 * (VOX_MonitoringGlobals_get_instance). The create function receives the participant factory and the
 * monitoring property and returns a VOX_MonitoringClass, the table through which the hook reaches the
 * library: resources, status events, log lines and commands.
 *
 * Three kinds of mutex order every call into the library: the monitoring mutex (kind 0: enable,
 * disable and every resource operation), the event mutexes (kind 1, one per event concurrency index:
 * status pushes and the logger's verbosity changes with index 0) and the logging mutexes (kind 2, one
 * per logging concurrency index: log lines, spread by thread id). Lock order: the core global lock
 * (only when disabling), the monitoring mutex, the event mutexes by ascending index, the logging
 * mutexes by ascending index. */
#ifndef redevadi_common_vox_monitoring_globals_h
#define redevadi_common_vox_monitoring_globals_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

struct VOXOsapiSemaphore;
struct VOXOsapiLibrary;
struct VOXOsapiTssFactory;
struct VOXClock;
struct DDS_SampleInfo;
struct VOX_MonitoringClass;
struct VOX_MonitoringProperty_t;

DDS_EXTERN_C_BEGIN

/* ---- Resource handles and forwarders ------------------------------------------------------------ */

/* What the hook keeps of a resource registered with the library: the library's resource, the event
 * concurrency index the library chose, and the enable generation at registration. All zero (NIL)
 * until the entity is registered; stale once monitoring was disabled and enabled again. */
struct VOX_MonitoringResourceHandle {
    void *resource;
    DDS_UnsignedLong concurrency_index;
    DDS_UnsignedLongLong generation;
};

extern DDSCDllVariable const struct VOX_MonitoringResourceHandle VOX_MONITORING_RESOURCE_HANDLE_NIL;

/* Reads metric group `index` of `user_resource` into *metric_group (a record owned by the hook that
 * stays valid until the next get of the same kind and index). FALSE leaves *metric_group alone. */
typedef DDS_Boolean (*VOX_MonitoringGetMetricGroupFunction)(void **metric_group, void *user_resource,
                                                            DDS_UnsignedLong index);
/* Hands back what a get returned (releases what a status record owns). */
typedef DDS_Boolean (*VOX_MonitoringReturnMetricGroupFunction)(void **metric_group, DDS_UnsignedLong index);

struct VOX_MonitoringResourceForwarder {
    VOX_MonitoringGetMetricGroupFunction get_metric_group_function;         /* required */
    VOX_MonitoringReturnMetricGroupFunction return_metric_group_function;   /* may be NULL */
};

/* Resource classes: what kind of entity a resource is (shared by the core, the hook and the library). */
#define VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT 0x05EA8ECBu
#define VOX_MONITORING_RESOURCE_CLASS_TOPIC              0x0C689B9Du
#define VOX_MONITORING_RESOURCE_CLASS_PUBLISHER          0x06EDAD52u
#define VOX_MONITORING_RESOURCE_CLASS_SUBSCRIBER         0x05A96793u
#define VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER        0x087D172Cu
#define VOX_MONITORING_RESOURCE_CLASS_DATA_READER        0x0AB57F51u

/* ---- The library's table ----------------------------------------------------------------------- */

typedef DDS_Boolean (*VOX_MonitoringClass_StopFunction)(struct VOX_MonitoringClass *self);
typedef void (*VOX_MonitoringClass_DestroyFunction)(struct VOX_MonitoringClass *self);
typedef DDS_Boolean (*VOX_MonitoringClass_IsSharedLibraryFunction)(void);
typedef void *(*VOX_MonitoringClass_AssertResourceFunction)(
        struct VOX_MonitoringClass *self, DDS_UnsignedLong *concurrency_index, const struct DDS_GUID_t *guid,
        DDS_UnsignedLong resource_class, const char *name, void *user_resource, void *parent_resource,
        const struct VOX_MonitoringResourceForwarder *forwarder);
typedef void (*VOX_MonitoringClass_DeleteResourceFunction)(struct VOX_MonitoringClass *self, void *resource);
typedef DDS_Boolean (*VOX_MonitoringClass_PushEventMetricFunction)(struct VOX_MonitoringClass *self,
                                                                   void *metric_group, void *resource,
                                                                   DDS_UnsignedLong index);
typedef DDS_Boolean (*VOX_MonitoringClass_NotifyLoggingCollectionChangeFunction)(struct VOX_MonitoringClass *self);
typedef DDS_Boolean (*VOX_MonitoringClass_DispatchCommandFunction)(struct VOX_MonitoringClass *self,
                                                                   const void *request,
                                                                   const struct DDS_SampleInfo *info);
typedef DDS_Boolean (*VOX_MonitoringClass_ResourceFunction)(struct VOX_MonitoringClass *self, void *resource);
typedef DDS_Boolean (*VOX_MonitoringClass_PostLogMessageFunction)(
        struct VOX_MonitoringClass *self, const char *message, DDS_Long level, DDS_Long message_id,
        struct DDS_Time_t timestamp, DDS_Long value, void *first, void *second, DDS_UnsignedLong concurrency_index);

/* Made and owned by the library; the hook only reads it. Sixteen pointer-sized slots in this order;
 * stop, destroy, is_shared_library and dispatch_command must be set, the others may be NULL. */
struct VOX_MonitoringClass {
    DDS_DomainParticipantFactory *factory;          /* the factory given to the create function */
    void *default_parent;                           /* parent of resources asserted under NIL */
    VOX_MonitoringClass_StopFunction stop;
    VOX_MonitoringClass_DestroyFunction destroy;
    VOX_MonitoringClass_IsSharedLibraryFunction is_shared_library;
    VOX_MonitoringClass_AssertResourceFunction assert_resource;
    VOX_MonitoringClass_DeleteResourceFunction delete_resource;
    VOX_MonitoringClass_DeleteResourceFunction delete_resource_children;
    VOX_MonitoringClass_PushEventMetricFunction push_event_metric;
    VOX_MonitoringClass_NotifyLoggingCollectionChangeFunction notify_logging_collection_change;
    void *reserved;                                 /* never called */
    VOX_MonitoringClass_DispatchCommandFunction dispatch_command;
    VOX_MonitoringClass_ResourceFunction pause_resource_metrics;
    VOX_MonitoringClass_ResourceFunction pause_resource_children_metrics;
    VOX_MonitoringClass_ResourceFunction resume_resource_metrics;
    VOX_MonitoringClass_PostLogMessageFunction post_log_message;
};

/* The library's create function (stored by its "VOX_Monitoring_initialize"). */
typedef struct VOX_MonitoringClass *(*VOX_MonitoringClass_CreateFunction)(
        DDS_DomainParticipantFactory *factory, const struct VOX_MonitoringProperty_t *property);
/* The library's entry point, looked up under this name. */
typedef void (*VOX_Monitoring_InitializeFunction)(void);

/* ---- The globals ------------------------------------------------------------------------------- */

struct VOX_MonitoringGlobalsConcurrency {
    struct VOXOsapiSemaphore **mutexes;   /* `concurrency_level` mutexes; NULL until the first enable */
    DDS_UnsignedLong concurrency_level;
};

struct VOX_MonitoringGlobals {
    VOX_MonitoringClass_CreateFunction create_function;
    struct VOXOsapiLibrary *library_handle;           /* the opened library; NULL when linked statically */
    struct VOX_MonitoringClass *monitoring_class;     /* non-NULL exactly while monitoring is enabled */
    struct VOXOsapiSemaphore *mutex;                  /* the monitoring mutex */
    struct VOX_MonitoringGlobalsConcurrency event_concurrency;
    struct VOX_MonitoringGlobalsConcurrency logging_concurrency;
    DDS_UnsignedLongLong enable_generation;           /* raised by each enable, never lowered */
    struct VOXClock *clock;
    struct VOXOsapiTssFactory *tss_factory;
    DDS_Long inEnableTssKey;                          /* 1 on a thread inside an enable */
};

/* Mutex kinds of VOX_Monitoring_lockI / VOX_Monitoring_unlockI. */
#define VOX_MONITORING_MUTEX_KIND_MONITORING 0u
#define VOX_MONITORING_MUTEX_KIND_EVENT      1u
#define VOX_MONITORING_MUTEX_KIND_LOGGING    2u

/* Results of VOX_Monitoring_lockI / VOX_Monitoring_unlockI. */
#define VOX_MONITORING_LOCK_OK       0
#define VOX_MONITORING_LOCK_FAILURE  1
#define VOX_MONITORING_LOCK_DISABLED 2
#define VOX_MONITORING_LOCK_TIMEOUT  3

DDSCDllExport struct VOX_MonitoringGlobals *VOX_MonitoringGlobals_get_instance(void);
DDSCDllExport DDS_Boolean VOX_MonitoringGlobals_initialize(struct VOX_MonitoringGlobals *self, struct VOXClock *clock,
                                                           struct VOXOsapiTssFactory *tss_factory);
DDSCDllExport void VOX_MonitoringGlobals_finalize(struct VOX_MonitoringGlobals *self);
DDSCDllExport DDS_Boolean VOX_MonitoringGlobalsConcurrency_initialize(struct VOX_MonitoringGlobalsConcurrency *self,
                                                                      DDS_UnsignedLong level);
DDSCDllExport void VOX_MonitoringGlobalsConcurrency_finalize(struct VOX_MonitoringGlobalsConcurrency *self);

/* TRUE while a monitoring library object is installed (read without a lock). */
DDSCDllExport DDS_Boolean VOX_Monitoring_is_enabledI(void);
/* The installed object (NULL while disabled) and the current generation, read without a lock. */
DDSCDllExport struct VOX_MonitoringClass *VOX_Monitoring_get_classI(void);
DDSCDllExport DDS_UnsignedLongLong VOX_Monitoring_get_generationI(void);

/* 0 taken, 1 failure, 2 monitoring not enabled (nothing held), 3 timed out. */
DDSCDllExport int VOX_Monitoring_lockI(DDS_UnsignedLong kind, DDS_UnsignedLong index, DDS_Boolean check_enabled,
                                       DDS_Boolean log_when_disabled, const struct DDS_Duration_t *timeout);
/* 0 given back, 1 failure, 2 monitoring not enabled (nothing given back). */
DDSCDllExport int VOX_Monitoring_unlockI(DDS_UnsignedLong kind, DDS_UnsignedLong index, DDS_Boolean check_enabled);

/* The logger's verbosity changed (called with event mutex 0 held). */
DDSCDllExport void VOX_Monitoring_notify_logging_collection_change(void);
/* Forwards a user log line to the library. */
DDSCDllExport void VOX_Monitoring_post_log_message(const char *message, DDS_Long level, DDS_Long message_id,
                                                   struct DDS_Time_t timestamp, DDS_Long value, void *first,
                                                   void *second);

DDS_EXTERN_C_END

#endif
