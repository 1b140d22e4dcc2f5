/* The asynchronous wait set's records and the operations its sources share: the process globals,
 * completion tokens, request records, pool-thread records and the request handlers. */
#ifndef redevadi_kova_utility_dds_c_async_waitset_impl_h
#define redevadi_kova_utility_dds_c_async_waitset_impl_h

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <vector>

#include "redevadi/domain/dds_c_waitset.h"
#include "redevadi/kova_utility/dds_c_async_waitset.h"
#include "osapi/osapi_thread.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOWorkerPerThread;
struct ZIZOExclusiveArea;
struct VOXOsapiSemaphore;
struct VOXOsapiBarrier;
struct VOXOsapiTssFactory;

/* ---- Process globals ---- */

/* One per process, made when the participant factory is made and released with it. The pool
 * threads of every asynchronous wait set keep their thread record under tss_key. */
struct DDS_AsyncWaitSetGlobals {
    DDS_DomainParticipantFactory *participant_factory;
    struct ZIZOWorkerPerThread *worker_per_thread;   /* NULL until the first get_instance */
    struct VOXOsapiTssFactory *tss_factory;
    VOXOsapiTssKey tss_key;
    DDS_Long tss_key_created;
};

struct DDS_AsyncWaitSetThread;

DDS_EXTERN_C_BEGIN

/* Sets up a fresh globals record: the participant factory stored, every other member cleared
 * (no thread-specific key yet). TRUE. */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetGlobals_initialize(struct DDS_AsyncWaitSetGlobals *globals,
                                                             DDS_DomainParticipantFactory *factory);
/* Deletes the thread-specific key and its storage factory (the worker factory is borrowed). */
DDSCDllExport void DDS_AsyncWaitSetGlobals_finalize(struct DDS_AsyncWaitSetGlobals *globals);
/* The instance, made on the first call (later calls ignore the factory); NULL on failure. */
DDSCDllExport struct DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_create_instance(
        DDS_DomainParticipantFactory *factory);
/* The instance with its worker factory and thread key in place (made on first use); NULL when
 * there is no instance or they cannot be made. */
DDSCDllExport struct DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_get_instance(void);
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetGlobals_is_initialized(void);
/* Counts asynchronous wait sets made (+1) and deleted (-1). */
DDSCDllExport void DDS_AsyncWaitSetGlobals_countWaitSetI(DDS_Long change);
/* Releases the instance; OK, also when there is none. The instance is kept (with a warning) while
 * asynchronous wait sets are alive. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_finalize_instance(void);
/* OK, or PRECONDITION_NOT_MET for a pool thread of an asynchronous wait set (logged). */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_unregisterThread(struct DDS_AsyncWaitSetGlobals *globals);
/* The calling pool thread's record, NULL for any other thread. */
DDSCDllExport struct DDS_AsyncWaitSetThread *DDS_AsyncWaitSetGlobals_getThreadSpecific(
        struct DDS_AsyncWaitSetGlobals *globals);
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetGlobals_setThreadSpecific(struct DDS_AsyncWaitSetGlobals *globals,
                                                                    struct DDS_AsyncWaitSetThread *thread);
/* The calling thread's registry worker (made when it has none: a thread that only calls the
 * public operations never registers one). */
DDSCDllExport struct ZIZOWorker *DDS_AsyncWaitSetGlobals_getWorker(struct DDS_AsyncWaitSetGlobals *globals);
/* Binds a new worker of that name to the calling thread; released by deleteWorker on that thread. */
DDSCDllExport struct ZIZOWorker *DDS_AsyncWaitSetGlobals_createWorker(struct DDS_AsyncWaitSetGlobals *globals,
                                                                      const char *name);
DDSCDllExport void DDS_AsyncWaitSetGlobals_deleteWorker(struct DDS_AsyncWaitSetGlobals *globals);
/* The participant factory's own per-thread worker of that name for the calling thread. */
DDSCDllExport struct ZIZOWorker *DDS_AsyncWaitSetGlobals_createDdsWorker(struct DDS_AsyncWaitSetGlobals *globals,
                                                                         const char *name);
/* Destroys a worker of the registry's worker factory. */
DDSCDllExport void DDS_AsyncWaitSetGlobals_deleteWorkerI(struct DDS_AsyncWaitSetGlobals *globals,
                                                         struct ZIZOWorker *worker);
/* Destroys a worker of the participant factory's worker factory. */
DDSCDllExport void DDS_AsyncWaitSetGlobals_deleteDdsWorkerI(struct DDS_AsyncWaitSetGlobals *globals,
                                                            struct ZIZOWorker *worker);
/* The registry's thread-exit destructor: destroys the ending thread's registry worker. */
DDSCDllExport void DDS_AsyncWaitSetGlobals_workerTssDestructor(void *worker);
/* The worker factory of the registry (NULL before the first get_instance). */
struct ZIZOWorkerFactory *DDS_AsyncWaitSetGlobals_workerFactoryI(struct DDS_AsyncWaitSetGlobals *globals);

DDS_EXTERN_C_END

/* ---- Completion tokens ---- */

#define DDS_AWS_TOKEN_STATE_READY    0u
#define DDS_AWS_TOKEN_STATE_PENDING  1u
#define DDS_AWS_TOKEN_STATE_EXECUTED 2u
#define DDS_AWS_TOKEN_STATE_REFUSED  3u
#define DDS_AWS_TOKEN_EVENT_WAIT     0
#define DDS_AWS_TOKEN_EVENT_SUBMIT   1
#define DDS_AWS_TOKEN_EVENT_NOTIFY   2

/* Next state by current state (row) and event (column); REFUSED where the event is not allowed. */
extern "C" DDSCDllVariable const DDS_UnsignedLong DDS_AsyncWaitSet_g_CT_STATES[3][3];

/* Every field but semaphore changes only inside the owner's critical area; result is also written
 * by the request's handlers while the token is pending. */
struct DDS_AsyncWaitSetCompletionTokenImpl {
    DDS_UnsignedLong token_state;
    DDS_AsyncWaitSet *owner;
    DDS_Long waiting;
    DDS_ReturnCode_t result;
    struct VOXOsapiSemaphore *semaphore;   /* counting: one give per completed request */
    bool free_listed;                      /* in the owner's free list */
    bool application;                      /* lent by DDS_AsyncWaitSet_create_completion_token */
    bool release_when_done;                /* lent for a blocking call that could not wait: given
                                            * back by the completion of its request */
};

DDS_EXTERN_C_BEGIN

/* A token record: ready, owned by `owner`, result OK, on no list; TRUE. Finalize releases
 * nothing of the base record. */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetCompletionToken_initialize(DDS_AsyncWaitSetCompletionToken *self,
                                                                     DDS_AsyncWaitSet *owner);
DDSCDllExport void DDS_AsyncWaitSetCompletionToken_finalize(DDS_AsyncWaitSetCompletionToken *self);
/* The token whose waits block on a counting semaphore (starting without a count): new allocates
 * and initializes one (NULL on failure, logged), delete finalizes and frees it. */
DDSCDllExport DDS_Boolean DDS_SemaphoreAsyncWaitSetCompletionToken_initialize(DDS_AsyncWaitSetCompletionToken *self,
                                                                              DDS_AsyncWaitSet *owner);
DDSCDllExport void DDS_SemaphoreAsyncWaitSetCompletionToken_finalize(DDS_AsyncWaitSetCompletionToken *self);
DDSCDllExport DDS_AsyncWaitSetCompletionToken *DDS_SemaphoreAsyncWaitSetCompletionToken_new(DDS_AsyncWaitSet *owner);
DDSCDllExport void DDS_SemaphoreAsyncWaitSetCompletionToken_delete(DDS_AsyncWaitSetCompletionToken *self);
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_isSentinelToken(const DDS_AsyncWaitSetCompletionToken *token);
/* Whether the pointer is a token that exists now (not deleted, never a sentinel). */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetCompletionToken_isLiveI(const DDS_AsyncWaitSetCompletionToken *token);
/* Inside the owner's critical area. */
DDSCDllExport DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_loanCompletionToken(DDS_AsyncWaitSet *self);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_returnLoanedCompletionToken(DDS_AsyncWaitSet *self,
                                                                            DDS_AsyncWaitSetCompletionToken *token);
/* Deletes every token of the free list (finalization). */
DDSCDllExport void DDS_AsyncWaitSet_deleteFreeTokensI(DDS_AsyncWaitSet *self);
/* The submit and notify steps of a request's token, inside the owner's critical area. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_onSubmitI(DDS_AsyncWaitSetCompletionToken *token);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_onNotifyI(DDS_AsyncWaitSetCompletionToken *token);
/* Puts a token whose submission failed back to ready. */
DDSCDllExport void DDS_AsyncWaitSetCompletionToken_onSubmitFailedI(DDS_AsyncWaitSetCompletionToken *token);

DDS_EXTERN_C_END

/* ---- Requests and pool threads ---- */

struct DDS_AWSConditionInfo {
    DDS_Condition *condition;
    std::atomic<int> locked;   /* 1 while a pool thread dispatches it */
};

struct DDS_AWSTaskInfo {
    DDS_AsyncWaitSet *owner;
    void *task_data;
    DDS_AsyncWaitSetTaskHandler handler;
    void *argument;
    std::atomic<DDS_UnsignedLong> visit_count;
    DDS_Long executed_count;   /* inside the critical area */
    DDS_AsyncWaitSetCompletionToken *completion_token;   /* NULL: nobody is told */
};

struct DDS_AsyncWaitSetThread {
    DDS_AsyncWaitSet *owner;
    char *name;
    void *thread;                   /* the thread factory's handle; NULL when none */
    std::atomic<DDS_UnsignedLongLong> thread_id;
    struct ZIZOWorker *worker;      /* bound to the thread while it runs */
    DDS_Long index;
    DDS_Long executed_task_count;   /* requests run since the last pass through the barrier */
    struct DDS_AWSConditionInfo *dispatched_condition;
    clockid_t cpu_clock;
    std::atomic<bool> has_cpu_clock;
    bool setup_failed;
};

struct DDS_AsyncWaitSetImpl {
    struct DDS_AsyncWaitSetProperty_t property;
    struct DDS_AsyncWaitSetListener listener;
    struct DDS_AsyncWaitSetGlobals *globals;
    DDS_DomainParticipantFactory *participant_factory;
    DDS_WaitSet *waitset;
    DDS_CountingCondition *request_condition;
    struct DDS_ThreadFactory thread_factory;
    struct DDS_AsyncWaitSetThread *threads;   /* thread_pool_size records */
    struct ZIZOExclusiveArea *critical_section_ea;
    char critical_section_ea_name[33];
    struct ZIZOExclusiveArea *synchronizer_ea;   /* pool mode only: held by the leader */
    char synchronizer_ea_name[29];
    bool pool_mode;
    /* Attached user conditions in handler order; changed only by request handlers. */
    std::vector<struct DDS_AWSConditionInfo *> condition_infos;
    std::size_t dispatch_cursor;
    std::size_t iterator_cursor;
    DDS_AsyncWaitSet_CompareHandlersFunction compare_handlers;
    void *compare_data;
    /* Inside the critical area. */
    std::deque<struct DDS_AWSTaskInfo *> tasks;
    std::atomic<DDS_Long> task_count;   /* tasks.size(), readable without the area */
    struct VOXOsapiBarrier *barrier;     /* pool mode only */
    std::atomic<DDS_Long> started;
    DDS_Long stopping;
    std::atomic<DDS_Long> state;         /* 1 running, 0 suspended */
    std::vector<DDS_AsyncWaitSetCompletionToken *> free_tokens;
    DDS_Long loaned_token_count;          /* every token lent and not given back */
    DDS_Long application_token_count;     /* of those, the ones lent to the application */
    /* Start hand-shake: every new thread reports its set-up, then waits for the go. */
    struct VOXOsapiSemaphore *ready_semaphore;
    struct VOXOsapiSemaphore *go_semaphore;
    std::atomic<bool> start_aborted;
};

DDS_EXTERN_C_BEGIN

/* Creation with every choice open: the thread factory and the order of the handlers (NULL
 * compare: attach order). */
DDSCDllExport DDS_AsyncWaitSet *DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory *factory,
                                                      const struct DDS_AsyncWaitSetProperty_t *property,
                                                      const struct DDS_AsyncWaitSetListener *listener,
                                                      const struct DDS_ThreadFactory *thread_factory,
                                                      DDS_AsyncWaitSet_CompareHandlersFunction compare,
                                                      void *compare_data);
/* Sets up a zero-constructed record (NULL compare: attach order); TRUE, or FALSE (logged) after
 * releasing what it made. */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_initialize(DDS_AsyncWaitSet *self, DDS_DomainParticipantFactory *factory,
                                                      struct DDS_AsyncWaitSetGlobals *globals,
                                                      const struct DDS_AsyncWaitSetProperty_t *property,
                                                      const struct DDS_AsyncWaitSetListener *listener,
                                                      const struct DDS_ThreadFactory *thread_factory,
                                                      DDS_AsyncWaitSet_CompareHandlersFunction compare,
                                                      void *compare_data);
/* Clears a pool-thread record and sets its owner; TRUE. */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetThread_initialize(struct DDS_AsyncWaitSetThread *thread,
                                                            DDS_AsyncWaitSet *owner);
DDSCDllExport DDS_WaitSet *DDS_AsyncWaitSet_get_waitsetI(DDS_AsyncWaitSet *self);
DDSCDllExport void DDS_AsyncWaitSet_releaseResourcesI(DDS_AsyncWaitSet *self);
/* Queues the request, or runs it at once when not started; inside the critical area. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_submitTaskI(DDS_AsyncWaitSet *self, const struct DDS_AsyncWaitSetTask *task,
                                                            void *argument, DDS_AsyncWaitSetCompletionToken *token);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_notifyTaskExecutedI(DDS_AsyncWaitSet *self, struct DDS_AWSTaskInfo *task);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_notify_task_executed(DDS_AsyncWaitSet *self, struct DDS_AWSTaskInfo *task);
/* The wait on a token, inside the owner's critical area (left while blocked). */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_waitForTaskExecutedI(DDS_AsyncWaitSet *self,
                                                                     DDS_AsyncWaitSetCompletionToken *token,
                                                                     const struct DDS_Duration_t *max_wait);
/* PRECONDITION_NOT_MET (logged) when the calling thread is a pool thread of another wait set whose
 * level is not below this one's. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_checkLevelI(DDS_AsyncWaitSet *self, const char *function);
DDSCDllExport struct ZIZOWorker *DDS_AsyncWaitSet_callerWorkerI(DDS_AsyncWaitSet *self);

/* A walk over the attached conditions in handler order; nothing is locked, so walk only where
 * the list cannot change (inside a request handler). */
DDSCDllExport void DDS_AsyncWaitSet_start_condition_iteratorI(DDS_AsyncWaitSet *self);
DDSCDllExport DDS_Condition *DDS_AsyncWaitSet_get_next_conditionI(DDS_AsyncWaitSet *self);
/* Whether the condition is attached (same rule as the walk). */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_isHandlerAttached(DDS_AsyncWaitSet *self, DDS_Condition *condition);

/* Request handlers. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetTask_attachCondition(void *task_data, struct DDS_AWSTaskInfo *task);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetTask_detachCondition(void *task_data, struct DDS_AWSTaskInfo *task);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetTask_setState(void *task_data, struct DDS_AWSTaskInfo *task);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetTask_start(void *task_data, struct DDS_AWSTaskInfo *task);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetTask_stop(void *task_data, struct DDS_AWSTaskInfo *task);

/* Pool side. */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_becomeNewLeader(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread);
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_promoteNewLeader(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread);
DDSCDllExport void DDS_AsyncWaitSet_onWakeUp(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread);
/* The two wake-up steps of the leader (pool mode: one triggered, unlocked condition, dispatched
 * after handing leadership on; single-thread mode: every triggered condition in handler order). */
DDSCDllExport void DDS_AsyncWaitSet_onWakeUpThreadPool(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread);
DDSCDllExport void DDS_AsyncWaitSet_onWakeUpSingleThread(DDS_AsyncWaitSet *self,
                                                         struct DDS_AsyncWaitSetThread *thread);
/* Runs the requests queued for the thread; a stop request among them is handed back in *stop. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_executeInternalTasks(DDS_AsyncWaitSet *self,
                                                                     struct DDS_AWSTaskInfo **stop,
                                                                     struct DDS_AsyncWaitSetThread *thread);
/* A pool thread's function (the thread record is its parameter); returns NULL. */
DDSCDllExport void *DDS_AsyncWaitSet_run(void *thread);
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_create_thread_name(char *name, const char *prefix, DDS_Long index);
DDSCDllExport void DDS_AsyncWaitSetThread_finalize(struct DDS_AsyncWaitSetThread *thread);
/* Finalization: stops, detaches, releases; the record stays allocated. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_finalize(DDS_AsyncWaitSet *self);

DDS_EXTERN_C_END

#endif
