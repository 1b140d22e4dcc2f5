/* The asynchronous wait set's pool threads: start and stop, the thread function with its
 * leader/follower protocol, the execution of queued requests in batches that every thread runs,
 * the dispatch of triggered conditions, the threads' names, and deletion.
 *
 * Pool mode (more than one thread): the leader holds the synchronizer area and is the only thread
 * that waits on the wait set. When a condition triggers it masks and locks the condition, hands
 * leadership on and runs the handler itself, so handlers of different conditions run in parallel
 * while another thread keeps waiting. Requests are run by every thread in its own batch while it
 * leads; after a batch a thread passes the barrier once per request it ran, so that no thread
 * starts a new batch before every thread has run the requests of the previous ones. The work a
 * request does once is done by the last thread to take it, while every other thread is at the
 * barrier or running later requests: never while a handler runs. */
#include "kova_utility/dds_c_async_waitset_impl.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dds_log.h"
#include "domain/dds_c_waitset_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "zizo/zizo_raii.hpp"

namespace {

constexpr std::size_t kThreadNameCapacity = 17;   /* 16 characters and the terminator */

void traceThread(const DDS_AsyncWaitSetThread *thread, const char *text)
{
    DDSLog_plainFor(__func__, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_KOVA_UTILITY, "[AWS|%s]: %s\n",
                           thread != nullptr && thread->name != nullptr ? thread->name : "?", text);
}

void onThreadSpawned(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread)
{
    if (!DDS_AsyncWaitSet_becomeNewLeader(self, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "become leader");
        return;
    }
    traceThread(thread, "on thread spawned");
    if (self->listener.on_thread_spawned != nullptr) {
        self->listener.on_thread_spawned(self->listener.listener_data, thread->thread_id.load());
    }
}

void onThreadDeleted(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread)
{
    if (self->listener.on_thread_deleted != nullptr) {
        self->listener.on_thread_deleted(self->listener.listener_data, thread->thread_id.load());
    }
    traceThread(thread, "on thread deleted");
    if (!DDS_AsyncWaitSet_promoteNewLeader(self, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "promote new leader");
    }
}

/* Passes the barrier once per request run since the last pass. */
bool waitForThreads(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread, DDS_Long requests)
{
    if (!self->pool_mode) {
        return true;
    }
    for (DDS_Long i = 0; i < requests; ++i) {
        if (VOXOsapiBarrier_wait(self->barrier) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "barrier wait");
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "wait for threads");
            return false;
        }
    }
    (void) thread;
    return true;
}

}  // namespace

extern "C" {

/* Runs the requests queued for this thread. A stop request among them is handed back in *stop
 * (the thread function reports it when the thread has left its loop). */
DDS_ReturnCode_t DDS_AsyncWaitSet_executeInternalTasks(DDS_AsyncWaitSet *self, struct DDS_AWSTaskInfo **stop,
                                                      struct DDS_AsyncWaitSetThread *thread)
{
    std::vector<DDS_AWSTaskInfo *> batch;
    {
        vox::zizo::AreaGuard area(thread->worker, self->critical_section_ea);
        if (!area.entered()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
            return DDS_RETCODE_ERROR;
        }
        try {
            batch.assign(self->tasks.begin(), self->tasks.end());
        } catch (...) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "take requests");
            return DDS_RETCODE_ERROR;
        }
        for (DDS_AWSTaskInfo *task : batch) {
            task->visit_count.fetch_add(1, std::memory_order_relaxed);
        }
        if (!area.leave()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
            return DDS_RETCODE_ERROR;
        }
    }
    for (DDS_AWSTaskInfo *task : batch) {
        ++thread->executed_task_count;
        task->handler(task->task_data, task);
        if (task->handler == DDS_AsyncWaitSetTask_stop) {
            *stop = task;
            /* Requests after a stop are refused, so the stop is the last one of the batch. */
            break;
        }
        const DDS_ReturnCode_t notified = DDS_AsyncWaitSet_notify_task_executed(self, task);
        if (notified != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "notify request processed");
            return notified;
        }
    }
    if (*stop != nullptr) {
        /* The stop handler gave up leadership. The requests before the stop still count at the
         * barrier, or the threads that ran them in an earlier batch would wait there forever. */
        const DDS_Long before = thread->executed_task_count - 1;
        thread->executed_task_count = 0;
        if (!waitForThreads(self, thread, before)) {
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    if (!DDS_AsyncWaitSet_promoteNewLeader(self, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "promote new leader");
        return DDS_RETCODE_ERROR;
    }
    if (self->pool_mode && thread->executed_task_count > 0) {
        traceThread(thread, "waiting for thread pool");
    }
    if (!waitForThreads(self, thread, thread->executed_task_count)) {
        return DDS_RETCODE_ERROR;
    }
    thread->executed_task_count = 0;
    if (!DDS_AsyncWaitSet_becomeNewLeader(self, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "become leader");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/* Leader in pool mode: picks one triggered, unlocked condition after the last one dispatched,
 * masks and locks it, hands leadership on and runs its handler. */
void DDS_AsyncWaitSet_onWakeUpThreadPool(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread)
{
    const std::size_t count = self->condition_infos.size();
    DDS_AWSConditionInfo *chosen = nullptr;
    std::size_t start = self->dispatch_cursor < count ? self->dispatch_cursor : 0;
    std::size_t position = 0;
    for (std::size_t scanned = 0; scanned < count; ++scanned) {
        position = (start + scanned) % count;
        DDS_AWSConditionInfo *info = self->condition_infos[position];
        if (info->locked.load() == 0 && DDS_Condition_get_trigger_value(info->condition)) {
            chosen = info;
            break;
        }
    }
    if (chosen == nullptr) {
        DDS_WaitSet_end_waitI(self->waitset);
        return;
    }
    self->dispatch_cursor = position + 1 < count ? position + 1 : 0;
    if (DDS_WaitSet_mask_condition(self->waitset, chosen->condition, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "lock condition");
    }
    thread->dispatched_condition = chosen;
    chosen->locked.store(1);
    DDS_WaitSet_end_waitI(self->waitset);
    if (!DDS_AsyncWaitSet_promoteNewLeader(self, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "promote new leader");
        return;
    }
    DDS_Condition_dispatch(chosen->condition);
    if (thread->dispatched_condition != nullptr) {
        /* The handler did not unlock it: it may wake the leader again from now on. A handler that
         * unlocked it has already cleared the lock, and another thread may hold it by now: its
         * lock is not this thread's to clear. */
        if (DDS_WaitSet_mask_condition(self->waitset, chosen->condition, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "unlock condition");
        }
        thread->dispatched_condition = nullptr;
        chosen->locked.store(0);
    }
    if (!DDS_AsyncWaitSet_becomeNewLeader(self, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "become leader");
    }
}

/* The one thread of single-thread mode: every triggered handler in handler order. */
void DDS_AsyncWaitSet_onWakeUpSingleThread(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread)
{
    DDS_WaitSet_end_waitI(self->waitset);
    for (std::size_t i = 0; i < self->condition_infos.size(); ++i) {
        DDS_AWSConditionInfo *info = self->condition_infos[i];
        thread->dispatched_condition = info;
        info->locked.store(1);
        DDS_Condition_dispatch(info->condition);
        if (thread->dispatched_condition != nullptr) {
            info->locked.store(0);
            thread->dispatched_condition = nullptr;
        }
    }
}

void *DDS_AsyncWaitSet_run(void *param)
{
    auto *thread = static_cast<DDS_AsyncWaitSetThread *>(param);
    DDS_AsyncWaitSet *self = thread->owner;
    thread->thread_id.store(VOXOsapiThread_getCurrentThreadID());
    char workerName[36];
    std::snprintf(workerName, sizeof(workerName), "%.*s_aws", 15, thread->name != nullptr ? thread->name : "");
    thread->worker = DDS_AsyncWaitSetGlobals_createWorker(self->globals, workerName);
    bool ready = thread->worker != nullptr;
    if (!ready) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_ss, "worker", workerName);
    } else if (!DDS_AsyncWaitSetGlobals_setThreadSpecific(self->globals, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "set TSS for this WSCT");
        ready = false;
    }
    if (ready && pthread_getcpuclockid(pthread_self(), &thread->cpu_clock) == 0) {
        thread->has_cpu_clock.store(true, std::memory_order_release);
    }
    thread->setup_failed = !ready;
    /* Tell the starting thread how the set-up went, then wait for its go. */
    VOXOsapiSemaphore_give(self->ready_semaphore);
    VOXOsapiSemaphore_take(self->go_semaphore, nullptr);
    DDS_AWSTaskInfo *stop = nullptr;
    if (ready && !self->start_aborted.load()) {
        bool graceful = true;
        if (DDS_AsyncWaitSet_executeInternalTasks(self, &stop, thread) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                             "execute start task. Thread will terminate.");
            graceful = false;
        }
        DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
        while (graceful && stop == nullptr) {
            const DDS_ReturnCode_t waited = DDS_WaitSet_waitI(self->waitset, &active, &self->property.wait_timeout);
            if (waited == DDS_RETCODE_TIMEOUT) {
                if (self->listener.on_wait_timeout != nullptr) {
                    self->listener.on_wait_timeout(self->listener.listener_data, thread->thread_id.load());
                }
                traceThread(thread, "on wait timeout");
                continue;
            }
            if (waited != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                                 "wait for event. Thread will terminate.");
                graceful = false;
                break;
            }
            if (self->state.load() == 1) {
                DDS_AsyncWaitSet_onWakeUp(self, thread);
            } else {
                DDS_WaitSet_end_waitI(self->waitset);
            }
            if (self->task_count.load() > 0 &&
                DDS_AsyncWaitSet_executeInternalTasks(self, &stop, thread) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                                 "execute internal tasks. Thread will terminate.");
                graceful = false;
            }
        }
        if (!graceful) {
            DDSLog_plainFor(__func__, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_KOVA_UTILITY,
                                     "%s: thread with ID %llu exited ungracefully\n", "DDS_AsyncWaitSet_run",
                                     static_cast<unsigned long long>(thread->thread_id.load()));
        }
        DDS_ConditionSeq_finalize(&active);
        if (stop != nullptr && DDS_AsyncWaitSet_notify_task_executed(self, stop) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "notify request processed");
        }
    }
    thread->has_cpu_clock.store(false, std::memory_order_release);
    if (thread->worker != nullptr) {
        DDS_AsyncWaitSetGlobals_setThreadSpecific(self->globals, nullptr);
        DDS_AsyncWaitSetGlobals_deleteWorker(self->globals);
        thread->worker = nullptr;
    }
    return nullptr;
}

}  // extern "C"

namespace {

/* Creates the thread of `index`; false after logging. */
bool createThread(const char *function, DDS_AsyncWaitSet *self, DDS_Long index)
{
    DDS_AsyncWaitSetThread *thread = &self->threads[index];
    DDS_AsyncWaitSetThread_finalize(thread);
    thread->owner = self;
    thread->index = index;
    thread->executed_task_count = 0;
    thread->dispatched_condition = nullptr;
    thread->setup_failed = false;
    if (!VOXOsapiHeap_allocateString(&thread->name, kThreadNameCapacity - 1)) {
        thread->name = nullptr;
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                            "allocate space for thread name");
        return false;
    }
    if (!DDS_AsyncWaitSet_create_thread_name(thread->name, self->property.thread_name_prefix, index)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                            "AsyncWaitSet Thread Name");
        return false;
    }
    thread->thread = self->thread_factory.create_thread(self->thread_factory.factory_data, thread->name,
                                                        &self->property.thread_settings, DDS_AsyncWaitSet_run, thread);
    if (thread->thread == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "processing thread");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

/* ---- Leadership ---- */

DDS_Boolean DDS_AsyncWaitSet_becomeNewLeader(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread)
{
    if (!self->pool_mode) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!ZIZOWorker_enterExclusiveArea(thread->worker, nullptr, self->synchronizer_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                         "pool synchronizer EA");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_AsyncWaitSet_promoteNewLeader(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread)
{
    if (!self->pool_mode) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!ZIZOWorker_leaveExclusiveArea(thread->worker, nullptr, self->synchronizer_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s,
                         "pool synchronizer EA");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_AsyncWaitSet_onWakeUp(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThread *thread)
{
    if (self->pool_mode) {
        DDS_AsyncWaitSet_onWakeUpThreadPool(self, thread);
    } else {
        DDS_AsyncWaitSet_onWakeUpSingleThread(self, thread);
    }
}

/* ---- Start and stop requests ---- */

DDS_ReturnCode_t DDS_AsyncWaitSetTask_start(void *, struct DDS_AWSTaskInfo *task)
{
    DDS_AsyncWaitSet *self = task->owner;
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    if (thread == nullptr || thread->owner != self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "AsyncWaitSet thread");
        return DDS_RETCODE_ERROR;
    }
    onThreadSpawned(self, thread);
    if (task->visit_count.load(std::memory_order_relaxed) == self->property.thread_pool_size &&
        task->completion_token != nullptr) {
        task->completion_token->result = DDS_RETCODE_OK;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSetTask_stop(void *, struct DDS_AWSTaskInfo *task)
{
    DDS_AsyncWaitSet *self = task->owner;
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    /* The once-only work runs while this thread still leads, so that two threads that both took
     * the stop in their first batch (both see the full visit count) do it one after the other. */
    if (task->visit_count.load(std::memory_order_relaxed) == self->property.thread_pool_size) {
        if (self->state.load() == 0) {
            for (DDS_AWSConditionInfo *info : self->condition_infos) {
                if (DDS_WaitSet_mask_condition(self->waitset, info->condition, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "mask condition");
                }
            }
        }
        /* `started` and `stopping` are cleared when the request completes (the last thread has
         * reported it): a new start then finds threads that only have to end, never one that
         * still needs the area the starting thread holds. */
        if (task->completion_token != nullptr) {
            task->completion_token->result = DDS_RETCODE_OK;
        }
        self->state.store(1);
    }
    /* Only a pool thread of this wait set ends here; a stop run at once in another thread (not
     * started) changes nothing but the flags. */
    if (thread != nullptr && thread->owner == self) {
        onThreadDeleted(self, thread);
    }
    return DDS_RETCODE_OK;
}

/* ---- Thread names ---- */

DDS_Boolean DDS_AsyncWaitSet_create_thread_name(char *name, const char *prefix, DDS_Long index)
{
    char head[9] = "rCo#####";
    if (prefix != nullptr && prefix[0] != '\0') {
        const std::size_t length = std::strlen(prefix);
        if (length > 8) {
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_sssd,
                           "Size of threadNamePrefix (", prefix, ") bigger than", 9);
        }
        std::memset(head, 0, sizeof(head));
        std::memcpy(head, prefix, length < 8 ? length : 8);
    }
    /* Prefix, module tag and index: at most 8 + 3 + 5 characters. */
    const int written = std::snprintf(name, kThreadNameCapacity, "%sAWs%d", head, static_cast<int>(index % 100000));
    return written > 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_AsyncWaitSetThread_finalize(struct DDS_AsyncWaitSetThread *thread)
{
    if (thread->thread != nullptr) {
        thread->owner->thread_factory.delete_thread(thread->owner->thread_factory.factory_data, thread->thread);
        thread->thread = nullptr;
    }
    if (thread->name != nullptr) {
        VOXOsapiHeap_freeString(thread->name);
        thread->name = nullptr;
    }
}

/* ---- Start, stop, deletion ---- */

DDS_ReturnCode_t DDS_AsyncWaitSet_start_with_completion_token(DDS_AsyncWaitSet *self,
                                                              DDS_AsyncWaitSetCompletionToken *completion_token)
{
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (self == nullptr || completion_token == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "completion_token");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_AsyncWaitSetThread *caller = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    if (caller != nullptr && caller->owner == self) {
        /* Only reachable while started, but say so plainly. */
        DDSLog_warn(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "already started");
        return DDS_RETCODE_OK;
    }
    ZIZOWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self);
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, self->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    auto leave = [&]() {
        if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->critical_section_ea)) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s,
                                "leave");
            return false;
        }
        return true;
    };
    if (self->started.load() != 0 && self->stopping != 0) {
        /* It is about to stop: saying it is started would be wrong a moment later. */
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "cannot start while the AWS is stopping");
        leave();
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->started.load() != 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "already started");
        return leave() ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t level = DDS_AsyncWaitSet_checkLevelI(self, __func__);
    if (level != DDS_RETCODE_OK) {
        leave();
        return level;
    }
    DDSLog_plainFor(__func__, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_KOVA_UTILITY, "[AWS|%llu]: %s\n",
                           static_cast<unsigned long long>(VOXOsapiThread_getCurrentThreadID()),
                           "sending start request");
    const bool implicit = completion_token == DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT;
    DDS_AsyncWaitSetCompletionToken *token = nullptr;
    if (implicit) {
        token = DDS_AsyncWaitSet_loanCompletionToken(self);
        if (token == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "loan completion token");
            leave();
            return DDS_RETCODE_ERROR;
        }
    } else if (completion_token != DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE) {
        token = completion_token;
        if (!DDS_AsyncWaitSetCompletionToken_isLiveI(token)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                             "completion_token (not a live completion token)");
            leave();
            return DDS_RETCODE_BAD_PARAMETER;
        }
        if (token->owner != self) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "completion token does not belong to this AWS");
            leave();
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        if (DDS_AsyncWaitSet_g_CT_STATES[token->token_state][DDS_AWS_TOKEN_EVENT_SUBMIT] == DDS_AWS_TOKEN_STATE_REFUSED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "invalid completion token state");
            leave();
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    /* Threads of an earlier start are ended and released before new ones are made. */
    const auto size = static_cast<DDS_Long>(self->property.thread_pool_size);
    for (DDS_Long i = 0; i < size; ++i) {
        DDS_AsyncWaitSetThread_finalize(&self->threads[i]);
    }
    self->start_aborted.store(false);
    DDS_Long created = 0;
    bool failed = false;
    for (; created < size; ++created) {
        if (!createThread(__func__, self, created)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "DDS_AsyncWaitSet_createThread");
            failed = true;
            break;
        }
    }
    /* Every created thread reports once; only then are all their set-up results written. */
    for (DDS_Long i = 0; i < created; ++i) {
        VOXOsapiSemaphore_take(self->ready_semaphore, nullptr);
    }
    for (DDS_Long i = 0; i < created; ++i) {
        failed = failed || self->threads[i].setup_failed;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!failed) {
        const DDS_AsyncWaitSetTask start = {nullptr, DDS_AsyncWaitSetTask_start};
        self->started.store(1);
        result = DDS_AsyncWaitSet_submitTaskI(self, &start, nullptr, token);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "DDS_AsyncWaitSet_submitTaskI");
            self->started.store(0);
            failed = true;
        }
    } else {
        result = DDS_RETCODE_ERROR;
    }
    /* Every created thread waits for the go; on failure it ends without running anything. */
    self->start_aborted.store(failed);
    for (DDS_Long i = 0; i < created; ++i) {
        VOXOsapiSemaphore_give(self->go_semaphore);
    }
    if (failed) {
        for (DDS_Long i = 0; i < created; ++i) {
            DDS_AsyncWaitSetThread_finalize(&self->threads[i]);
        }
        if (implicit) {
            DDS_AsyncWaitSet_returnLoanedCompletionToken(self, token);
        }
        leave();
        return result;
    }
    if (!leave()) {
        return DDS_RETCODE_ERROR;
    }
    if (!implicit) {
        return DDS_RETCODE_OK;
    }
    result = DDS_AsyncWaitSetCompletionToken_wait(token, &DDS_DURATION_INFINITE);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "wait for request completion");
    }
    if (DDS_AsyncWaitSet_returnLoanedCompletionToken(self, token) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "return loaned token");
    }
    return result;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_start(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t result =
            DDS_AsyncWaitSet_start_with_completion_token(self, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "DDS_AsyncWaitSet_start_with_completion_token");
    }
    return result;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_stop_with_completion_token(DDS_AsyncWaitSet *self,
                                                             DDS_AsyncWaitSetCompletionToken *completion_token)
{
    if (self == nullptr || completion_token == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "completion_token");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (completion_token == DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "completion_token. NIL is not allowed for stop");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDSLog_plainFor(__func__, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_KOVA_UTILITY, "[AWS|%llu]: %s\n",
                           static_cast<unsigned long long>(VOXOsapiThread_getCurrentThreadID()),
                           "sending stop request");
    const DDS_AsyncWaitSetTask task = {nullptr, DDS_AsyncWaitSetTask_stop};
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_submit_task(self, &task, nullptr, completion_token);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "submit internal task");
    }
    return result;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_stop(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t result =
            DDS_AsyncWaitSet_stop_with_completion_token(self, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "DDS_AsyncWaitSet_stop_with_completion_token");
    }
    return result;
}

DDS_Boolean DDS_AsyncWaitSet_is_started(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return self->started.load() != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_finalize(DDS_AsyncWaitSet *self)
{
    DDS_AsyncWaitSetThread *caller = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    if (caller != nullptr && caller->owner == self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "an AsyncWaitSet cannot be deleted from one of its own threads");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    {
        vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(self), self->critical_section_ea);
        if (!area.entered()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
            return DDS_RETCODE_ERROR;
        }
        /* Tokens lent for blocking calls come back once their requests have run (the stop below
         * waits for them); only the application's own tokens keep the wait set alive. */
        if (self->application_token_count != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_DELETE_s,
                             "AsyncWaitSet. There are alive completion tokens created from this object.");
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    if (self->started.load() != 0) {
        const DDS_ReturnCode_t stopped =
                DDS_AsyncWaitSet_stop_with_completion_token(self, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
        if (stopped != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "request stop");
            return stopped;
        }
    }
    while (!self->condition_infos.empty()) {
        const DDS_ReturnCode_t detached = DDS_AsyncWaitSet_detach_condition(self, self->condition_infos.front()->condition);
        if (detached != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "detach condition");
            return detached;
        }
    }
    DDS_AsyncWaitSet_releaseResourcesI(self);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_delete(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_finalize(self);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "DDS_AsyncWaitSet_finalize");
        return result;
    }
    vox::osapi::heapDelete(self);
    DDS_AsyncWaitSetGlobals_countWaitSetI(-1);
    return DDS_RETCODE_OK;
}

}  // extern "C"
