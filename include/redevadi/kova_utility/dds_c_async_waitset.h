/* The asynchronous wait set: a wait set that runs itself.
 *
 * A DDS_AsyncWaitSet owns a wait set and a pool of threads that wait on it and call the handler
 * (DDS_ConditionHandler, dds_c_condition.h) of every attached condition that triggers, so an
 * application attaches conditions with handlers and never calls wait. With one thread the thread
 * dispatches every triggered condition itself; with more, one thread (the leader) waits while the
 * others run handlers, so handlers of different conditions run in parallel, and a condition is
 * never dispatched on two threads at once (unless its handler unlocks it).
 *
 * Every change of state (start, stop, suspend, resume, attach, detach, and a caller's own tasks) is
 * a request: it is queued and run by every pool thread, between dispatches, so that no change
 * races with a handler. Before start a request runs at once in the caller's thread. A caller
 * learns that its request has run through a completion token: pass
 * DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT to block until it has run (the call
 * then returns the request's outcome), DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE not to be told,
 * or a token from DDS_AsyncWaitSet_create_completion_token to wait on later.
 *
 * Levels: the areas of an asynchronous wait set have the property's level (and the level above);
 * a pool thread may submit to, or wait on, only an asynchronous wait set of a strictly higher
 * level, and never waits for a request of its own wait set (that would wait for itself). */
#ifndef redevadi_dds_c_async_waitset_h
#define redevadi_dds_c_async_waitset_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/domain/dds_c_condition.h"
#include "redevadi/domain/dds_c_thread_factory.h"
#include "redevadi/qos/dds_c_qos_thread.h"
#include "redevadi/qos/dds_c_waitset_property.h"

/* ---- Property ---- */

struct DDS_AsyncWaitSetProperty_t {
    struct DDS_WaitSetProperty_t waitset_property;   /* wake-up options of the owned wait set */
    DDS_UnsignedLong thread_pool_size;                /* 1: single-thread mode; 0 is refused */
    struct DDS_ThreadSettings_t thread_settings;      /* for every pool thread */
    char *thread_name_prefix;                         /* owned; NULL: a default prefix */
    struct DDS_Duration_t wait_timeout;               /* longest wait before on_wait_timeout */
    DDS_Long level;                                   /* nesting level (see the top of this file) */
};
typedef struct DDS_AsyncWaitSetProperty_t DDS_AsyncWaitSetProperty_t;

DDS_EXTERN_C_BEGIN

/* One thread, default thread settings, no prefix, infinite wait timeout, level 1. */
extern DDSCDllVariable const struct DDS_AsyncWaitSetProperty_t DDS_ASYNC_WAITSET_PROPERTY_DEFAULT;

/* Zeroes the record and copies the default into it; returns self (NULL for NULL). */
DDSCDllExport struct DDS_AsyncWaitSetProperty_t *DDS_AsyncWaitSetProperty_t_initialize(
        struct DDS_AsyncWaitSetProperty_t *self);
/* Deep copy; self, or NULL (logged) for NULL arguments or a failed copy of the thread settings. */
DDSCDllExport struct DDS_AsyncWaitSetProperty_t *DDS_AsyncWaitSetProperty_t_copy(
        struct DDS_AsyncWaitSetProperty_t *self, const struct DDS_AsyncWaitSetProperty_t *from);
/* Equal wake-up options, wait timeout, level, pool size and prefix (NULL and "" differ); the
 * thread settings are not compared. FALSE for NULL arguments. */
DDSCDllExport DDS_Boolean DDS_AsyncWaitSetProperty_is_equal(const struct DDS_AsyncWaitSetProperty_t *self,
                                                            const struct DDS_AsyncWaitSetProperty_t *other);
/* Frees what the record owns; NULL does nothing. */
DDSCDllExport void DDS_AsyncWaitSetProperty_t_finalize(struct DDS_AsyncWaitSetProperty_t *self);

DDS_EXTERN_C_END

/* ---- Records ---- */

struct DDS_AsyncWaitSetImpl;
typedef struct DDS_AsyncWaitSetImpl DDS_AsyncWaitSet;
struct DDS_AsyncWaitSetCompletionTokenImpl;
typedef struct DDS_AsyncWaitSetCompletionTokenImpl DDS_AsyncWaitSetCompletionToken;
/* One queued request, as its handler sees it (read it through the accessors below). */
struct DDS_AWSTaskInfo;

/* Called on the pool threads (or, before start, on the caller's thread); every function may be
 * NULL. Thread ids are those of the pool threads. */
struct DDS_AsyncWaitSetListener {
    void *listener_data;
    void (*on_thread_spawned)(void *listener_data, DDS_UnsignedLongLong thread_id);
    void (*on_thread_deleted)(void *listener_data, DDS_UnsignedLongLong thread_id);
    void (*on_wait_timeout)(void *listener_data, DDS_UnsignedLongLong thread_id);
    void (*on_condition_attached)(void *listener_data, DDS_Condition *condition);
    void (*on_condition_detached)(void *listener_data, DDS_Condition *condition);
};
typedef struct DDS_AsyncWaitSetListener DDS_AsyncWaitSetListener;

/* A request a caller brings: its handler runs once on every pool thread (thread_pool_size times
 * in the caller's thread before start); the work that must happen once belongs to the call whose
 * visit count (DDS_AWSTaskInfo_get_visit_count) equals the pool size. */
typedef DDS_ReturnCode_t (*DDS_AsyncWaitSetTaskHandler)(void *task_data, struct DDS_AWSTaskInfo *task);
struct DDS_AsyncWaitSetTask {
    void *task_data;
    DDS_AsyncWaitSetTaskHandler handler;
};
typedef struct DDS_AsyncWaitSetTask DDS_AsyncWaitSetTask;

/* Orders the attached conditions by their handlers' data: a new condition goes before the first
 * one for which the function is negative. */
typedef int (*DDS_AsyncWaitSet_CompareHandlersFunction)(void *left_handler_data, void *right_handler_data,
                                                       void *compare_data);

/* Element of the thread-pool statistics: the CPU time one pool thread has used so far. */
struct DDS_AsyncWaitSetThreadCpuInfo {
    DDS_UnsignedLongLong thread_id;
    struct DDS_Duration_t cpu_time;
};
typedef struct DDS_AsyncWaitSetThreadCpuInfo DDS_AsyncWaitSetThreadCpuInfo;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_AsyncWaitSetThreadCpuInfoSeq, struct DDS_AsyncWaitSetThreadCpuInfo)

DDS_EXTERN_C_END

struct DDS_AsyncWaitSetThreadPoolStats {
    struct DDS_AsyncWaitSetThreadCpuInfoSeq thread_cpu_info;   /* element i: pool thread i */
};
typedef struct DDS_AsyncWaitSetThreadPoolStats DDS_AsyncWaitSetThreadPoolStats;

DDS_EXTERN_C_BEGIN

/* Compared by address; never tokens themselves. */
extern DDSCDllVariable DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT;
extern DDSCDllVariable DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE;

/* ---- Creation and deletion ---- */

/* NULL (logged) for a NULL property or one that cannot be used: a pool of 0 threads (no thread
 * would ever run a request), more than 1024 threads, max_event_count below 1, a negative wait
 * timeout or event delay, or a level that would reach the conditions' area level (39 and
 * above). */
DDSCDllExport DDS_AsyncWaitSet *DDS_AsyncWaitSet_new(const struct DDS_AsyncWaitSetProperty_t *property);
DDSCDllExport DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_listener(const struct DDS_AsyncWaitSetProperty_t *property,
                                                                  const struct DDS_AsyncWaitSetListener *listener);
/* The pool threads come from thread_factory (DDS_THREAD_FACTORY_USE_DEFAULT: the default one). */
DDSCDllExport DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_thread_factory(
        const struct DDS_AsyncWaitSetProperty_t *property, const struct DDS_AsyncWaitSetListener *listener,
        const struct DDS_ThreadFactory *thread_factory);
/* Stops it (when started, waiting for handlers that run to return), detaches every condition and
 * frees it. BAD_PARAMETER for NULL;
 * PRECONDITION_NOT_MET, nothing changed, while a token made by
 * DDS_AsyncWaitSet_create_completion_token is alive, or when called from one of its own pool
 * threads (a handler cannot delete the wait set that runs it). */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_delete(DDS_AsyncWaitSet *self);

/* ---- Start and stop ---- */

/* Creates the pool threads and queues the start request; the blocking form returns once every
 * pool thread has run it. OK with a warning when already started (the token is then not used);
 * PRECONDITION_NOT_MET while a stop is pending; ERROR, nothing started and no thread left, when a
 * pool thread cannot be made. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_start(DDS_AsyncWaitSet *self);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_start_with_completion_token(
        DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
/* Queues the stop request; the pool threads end once they have all run it. The IGNORE token is
 * refused (BAD_PARAMETER). */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_stop(DDS_AsyncWaitSet *self);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_stop_with_completion_token(
        DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
DDSCDllExport DDS_Boolean DDS_AsyncWaitSet_is_started(DDS_AsyncWaitSet *self);

/* ---- Conditions ---- */

/* Attaching an attached condition, or detaching one that is not attached, is OK and changes
 * nothing. Once a detach request has run, the condition's handler is not called again by this
 * wait set. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition_with_completion_token(
        DDS_AsyncWaitSet *self, DDS_Condition *condition, DDS_AsyncWaitSetCompletionToken *completion_token);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition_with_completion_token(
        DDS_AsyncWaitSet *self, DDS_Condition *condition, DDS_AsyncWaitSetCompletionToken *completion_token);
/* Every attached user condition (never the internal request condition). */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_get_conditions(DDS_AsyncWaitSet *self,
                                                               struct DDS_ConditionSeq *attached_conditions);
/* From a handler, for the condition it was called for: lets the condition be dispatched again (on
 * another pool thread) while the handler still runs. OK also when already unlocked;
 * PRECONDITION_NOT_MET from a thread that is not a pool thread or for another condition. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_unlock_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition);

/* ---- Suspension ---- */

/* While suspended no handler is called; requests still run. PRECONDITION_NOT_MET (warning) when
 * not started. A stop resumes. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_suspend_with_completion_token(
        DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_resume_with_completion_token(
        DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);

/* ---- Queries ---- */

/* A deep copy of the creation property. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_get_property(DDS_AsyncWaitSet *self,
                                                             struct DDS_AsyncWaitSetProperty_t *property);
DDSCDllExport struct DDS_AsyncWaitSetThreadPoolStats *DDS_AsyncWaitSetThreadPoolStats_initialize(
        struct DDS_AsyncWaitSetThreadPoolStats *self);
DDSCDllExport void DDS_AsyncWaitSetThreadPoolStats_finalize(struct DDS_AsyncWaitSetThreadPoolStats *self);
DDSCDllExport struct DDS_AsyncWaitSetThreadPoolStats *DDS_AsyncWaitSetThreadPoolStats_copy(
        struct DDS_AsyncWaitSetThreadPoolStats *self, const struct DDS_AsyncWaitSetThreadPoolStats *other);
/* Started: one element per pool thread with its CPU time. Not started: empty, maximum the pool
 * size. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_get_thread_pool_stats(DDS_AsyncWaitSet *self,
                                                                      struct DDS_AsyncWaitSetThreadPoolStats *stats);
/* The same without a result: a failure is only logged. */
DDSCDllExport void DDS_AsyncWaitSet_get_thread_pool_statsI(DDS_AsyncWaitSet *self,
                                                          struct DDS_AsyncWaitSetThreadPoolStats *pool_stats);

/* ---- Completion tokens ---- */

/* A token lent to the application, to be given back with DDS_AsyncWaitSet_delete_completion_token
 * (the wait set cannot be deleted while any is out). NULL on failure. */
DDSCDllExport DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_create_completion_token(DDS_AsyncWaitSet *self);
/* OK (also for the two sentinels); BAD_PARAMETER for NULL or a pointer that is not a live token;
 * PRECONDITION_NOT_MET, token untouched, for a token of another wait set or one whose request is
 * still pending. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_delete_completion_token(
        DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
/* Waits at most max_wait for the token's request to have run on every pool thread and returns
 * its outcome; OK at once for a token with nothing to wait for (never submitted, or already
 * collected) and for the sentinels; TIMEOUT with the token unchanged; BAD_PARAMETER for NULL or a
 * pointer that is not a live token; PRECONDITION_NOT_MET when another thread already waits on it,
 * or from a pool thread of the token's wait set (or of one of equal or higher level). */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_wait(DDS_AsyncWaitSetCompletionToken *self,
                                                                    const struct DDS_Duration_t *max_wait);

/* ---- Requests ---- */

/* Queues a caller's request (runs it at once before start). The token: a token of this wait set
 * or a sentinel.
 *
 * Every operation that takes a token behaves alike when called from one of this wait set's own
 * pool threads (a handler) with USE_IMPLICIT_AND_WAIT: the request is queued and runs once the
 * handler has returned, but the call cannot wait for it and returns PRECONDITION_NOT_MET. */
DDSCDllExport DDS_ReturnCode_t DDS_AsyncWaitSet_submit_task(DDS_AsyncWaitSet *self, const struct DDS_AsyncWaitSetTask *task,
                                                            void *argument,
                                                            DDS_AsyncWaitSetCompletionToken *completion_token);
/* What a request's handler reads and sets. */
DDSCDllExport void *DDS_AWSTaskInfo_get_argument(const struct DDS_AWSTaskInfo *task);
/* How many pool threads have taken the request so far (1 to the pool size). */
DDSCDllExport DDS_UnsignedLong DDS_AWSTaskInfo_get_visit_count(const struct DDS_AWSTaskInfo *task);
DDSCDllExport DDS_AsyncWaitSet *DDS_AWSTaskInfo_get_owner(const struct DDS_AWSTaskInfo *task);
/* The outcome the waiting caller receives (ERROR until a handler sets it). */
DDSCDllExport void DDS_AWSTaskInfo_set_result(struct DDS_AWSTaskInfo *task, DDS_ReturnCode_t result);

DDS_EXTERN_C_END

#endif
