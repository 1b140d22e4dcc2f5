/* The process globals shared by every participant factory, participant, condition and wait set:
 * the globals mutex, the clocks, the process worker factory (created on first need) and the
 * per-worker record of the listener callback that the worker's thread is running, with the test
 * that decides whether an operation is legal inside such a callback.
 *
 * The contents are reference counted: each holder calls DDS_DomainParticipantGlobals_initializeI
 * once and DDS_DomainParticipantGlobals_finalizeI once, both under the process global lock; the
 * first reference builds the contents and the last one destroys them. */
#ifndef redevadi_domain_dds_c_domain_participant_globals_h
#define redevadi_domain_dds_c_domain_participant_globals_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_status.h"
#include "zizo/zizo_worker.h"
#include "redevadi/common/vox_monitoring_globals.h"

struct VOXOsapiSemaphore;
struct VOXClock;
struct DDS_EntityImpl;
struct DDS_RtpsAppIdGenerator;

/* What the worker's thread is running: the listener callback of `entity` (NULL: none). */
struct DDS_CallbackInfo {
    struct DDS_EntityImpl *entity;
    struct ZIZOExclusiveArea *exclusiveArea;
    DDS_StatusMask statusKind;
    DDS_Boolean restricted;       /* the innermost callback allows no operation and no nesting */
    DDS_Long depth;
};

/* The process's participant factories, in creation order. */
struct DDS_DomainParticipantGlobalsFactoryNode {
    struct DDS_DomainParticipantGlobalsFactoryNode *next;
    struct DDS_DomainParticipantGlobalsFactoryNode *prev;
    DDS_DomainParticipantFactory *factory;
};

struct DDS_DomainParticipantGlobalsFactoryList {
    struct DDS_DomainParticipantGlobalsFactoryNode *head;
    struct DDS_DomainParticipantGlobalsFactoryNode *tail;
    DDS_Long count;
};

struct DDS_DomainParticipantGlobals {
    struct VOXOsapiSemaphore *mutex;    /* NULL: not initialized */
    DDS_Long refCount;
    struct VOXClock *monotonicClock;
    struct VOXClock *systemClock;
    struct VOXClock *highResolutionClock;
    struct ZIZOWorkerFactory *workerFactory;               /* NULL until first needed */
    struct ZIZOObjectPerWorker *callbackInfoPerWorker;     /* NULL until the worker factory exists */
    struct DDS_RtpsAppIdGenerator *appIdGenerator;         /* GUID prefixes of this process */
    struct VOXOsapiTssFactory *tssFactory;                 /* per-thread storage: activity contexts */
    DDS_Boolean contextSupportEnabled;                     /* activity contexts are kept per thread */
    /* The monitoring hook's state: its create function, library handle, object and enable
     * generation outlive the contents (they survive a teardown and the next build). */
    struct VOX_MonitoringGlobals monitoringGlobals;
    struct DDS_DomainParticipantGlobalsFactoryList factoryList;   /* changed under `mutex` */
};

/* The process-wide singleton that holds one reference on the globals and goes together with their
 * last other holder: the TypeCode factory, which sits above this module and registers itself when
 * the library is loaded. `lock`/`unlock` guard its creation (0 on success); `holds` says whether it
 * holds a reference now; `finalize` destroys it, under that lock, when the globals go. */
struct DDS_DomainParticipantGlobalsHolder {
    int (*lock)(void);
    int (*unlock)(void);
    DDS_Boolean (*holds)(void);
    void (*finalize)(void);
};

DDS_EXTERN_C_BEGIN

/* Registers the holder (NULL: none; then the globals count only the other holders). */
DDSCDllExport void DDS_DomainParticipantGlobals_set_holderI(const struct DDS_DomainParticipantGlobalsHolder *holder);

DDSCDllExport struct DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI(void);
/* OK, ERROR or OUT_OF_RESOURCES. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(struct DDS_DomainParticipantGlobals *self,
                                                                       DDS_Boolean useGlobalLock);
/* 0 on success, 1 on failure; NULL gives 0. */
DDSCDllExport int DDS_DomainParticipantGlobals_finalizeI(struct DDS_DomainParticipantGlobals *self,
                                                         DDS_Boolean fromTypeCodeFactory, DDS_Boolean useGlobalLock);
DDSCDllExport DDS_Boolean DDS_DomainParticipantGlobals_is_initializedI(struct DDS_DomainParticipantGlobals *self);
DDSCDllExport int DDS_DomainParticipantGlobals_lock(struct DDS_DomainParticipantGlobals *self);
DDSCDllExport int DDS_DomainParticipantGlobals_unlock(struct DDS_DomainParticipantGlobals *self);

/* The worker factory, created on first call with the given sizing (NULL: the core default).
 * *existed (may be NULL) is 1 when it existed before, 0 when created now. NULL on failure. */
DDSCDllExport struct ZIZOWorkerFactory *DDS_DomainParticipantGlobals_initializeWorkerFactoryI(
        struct DDS_DomainParticipantGlobals *self, const struct ZIZOWorkerFactoryProperty *property,
        DDS_Long *existed);
DDSCDllExport struct ZIZOWorkerFactory *DDS_DomainParticipantGlobals_get_worker_factoryI(void);
/* Run for the worker a thread was given on demand when that thread ends (installed on the
 * worker factory as its thread-exit destructor): destroys the worker through the process worker
 * factory while the globals still have one. NULL is ignored. */
DDSCDllExport void DDS_DomainParticipantGlobals_workerTssDestructor(void *worker);
/* The calling thread's worker, created on demand (destroyed when the thread ends). */
DDSCDllExport struct ZIZOWorker *DDS_DomainParticipantGlobals_get_worker_per_threadI(
        struct DDS_DomainParticipantGlobals *self);
DDSCDllExport struct ZIZOWorker *DDS_DomainParticipantGlobals_create_worker_per_thread_with_nameI(
        struct DDS_DomainParticipantGlobals *self, const char *name);
/* 0 on success, 1 on failure. */
DDSCDllExport int DDS_DomainParticipantGlobals_set_worker_per_threadI(struct DDS_DomainParticipantGlobals *self,
                                                                      struct ZIZOWorker *worker);

DDSCDllExport DDS_Boolean DDS_DomainParticipantGlobals_set_callback_infoI(
        struct DDS_DomainParticipantGlobals *self, struct DDS_EntityImpl *entity, struct ZIZOExclusiveArea *ea,
        DDS_StatusMask statusKind, DDS_Boolean restricted, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantGlobals_clear_callback_infoI(
        struct DDS_DomainParticipantGlobals *self, struct ZIZOWorker *worker);
/* set_callback_infoI returning the worker's callback record (NULL, logged, when it has none) for
 * leave_callbackI to end the callback with: what clear_callback_infoI does, without looking the
 * record up again. The record is returned when the mark was refused as well, as the clear that
 * follows a refused set acts on it too. */
DDSCDllExport struct DDS_CallbackInfo *DDS_DomainParticipantGlobals_enter_callbackI(
        struct DDS_DomainParticipantGlobals *self, struct DDS_EntityImpl *entity, struct ZIZOExclusiveArea *ea,
        DDS_StatusMask statusKind, DDS_Boolean restricted, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantGlobals_leave_callbackI(struct DDS_CallbackInfo *info);
DDSCDllExport DDS_Boolean DDS_DomainParticipantGlobals_is_in_callbackI(const struct DDS_CallbackInfo *info);
DDSCDllExport DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(
        struct DDS_DomainParticipantGlobals *self, struct ZIZOExclusiveArea *ea, struct DDS_EntityImpl *entity,
        struct ZIZOWorker *worker, DDS_Boolean log);
/* The calling thread's worker (get_worker_per_threadI of the process globals) and, in *legal,
 * whether an operation on `ea` is legal on the thread now (is_operation_legalI with that worker,
 * no entity, a refusal logged): the two steps every read, take and loan return starts with, in
 * one call. */
DDSCDllExport struct ZIZOWorker *DDS_DomainParticipantGlobals_get_legal_workerI(struct ZIZOExclusiveArea *ea,
                                                                               DDS_Boolean *legal);
DDSCDllExport struct ZIZOObjectPerWorker *DDS_DomainParticipantGlobals_get_callbackInfoPerWorkerI(
        struct DDS_DomainParticipantGlobals *self);
DDSCDllExport struct VOXClock *DDS_DomainParticipantGlobals_get_system_clock(void);
/* Called by the teardown of the globals while their worker factory still exists, with the calling
 * thread's worker (the participant factory finalizes the logger it installed through it). NULL
 * removes the hook. */
typedef void (*DDS_DomainParticipantGlobals_TeardownHook)(struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantGlobals_set_teardown_hookI(DDS_DomainParticipantGlobals_TeardownHook hook);
/* The process's GUID-prefix generator (NULL while the globals are not built). */
DDSCDllExport struct DDS_RtpsAppIdGenerator *DDS_DomainParticipantGlobals_get_rtps_app_id_generatorI(
        struct DDS_DomainParticipantGlobals *self);

/* Appends the factory to the factory list (NULL: nothing done); 0 on success, 1 on failure. */
DDSCDllExport int DDS_DomainParticipantGlobals_addFactoryToList(struct DDS_DomainParticipantGlobals *self,
                                                                DDS_DomainParticipantFactory *factory);
/* Removes the factory's node (NULL: nothing done). */
DDSCDllExport void DDS_DomainParticipantGlobals_deleteFactoryFromList(struct DDS_DomainParticipantGlobals *self,
                                                                      DDS_DomainParticipantFactory *factory);
/* The factory list of the singleton (walk it under the globals mutex). */
DDSCDllExport struct DDS_DomainParticipantGlobalsFactoryList *DDS_DomainParticipantGlobals_getParticipantFactoryList(
        void);
/* The monitoring hook's globals inside the process globals. */
DDSCDllExport struct VOX_MonitoringGlobals *DDS_DomainParticipantGlobals_getMonitoringGlobals(void);
/* Unlinks and frees every node (the globals' teardown). */
DDSCDllExport void DDS_DomainParticipantGlobals_clearFactoryListI(struct DDS_DomainParticipantGlobals *self);

/* Whether the destructors of thread-specific storage run when a thread ends (any non-zero value
 * is TRUE): a thread's worker is then released when the thread ends. */
DDSCDllExport void KOVA_Config_enable_automatic_tss_cleanup(DDS_Boolean enable);

DDS_EXTERN_C_END

#endif
