/* The asynchronous wait set: creation, the request mechanism (submission, execution bookkeeping,
 * completion), the condition, suspension and query operations and their request handlers. */
#include "kova_utility/dds_c_async_waitset_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "domain/dds_c_condition_impl.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "domain/dds_c_waitset_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_raii.hpp"

// Runs requests on a pool of threads that share one wait set, and creates and tears down the
// object holding them. A request becomes a task record that every pool thread has to run once; the
// condition and state handlers do their real work on the last visit, and the last execution report
// frees the record, lowers the request condition and notifies the completion token. Attaching,
// detaching, suspending and resuming all travel this way. The critical section area guards the
// request queue and its bookkeeping. While the pool is not started, a request runs in the caller's
// thread instead.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_AsyncWaitSetThreadCpuInfoSeq, struct DDS_AsyncWaitSetThreadCpuInfo)

namespace {

/* The wake-up options used while requests are pending: wake at the first event. */
const DDS_WaitSetProperty_t DDS_AWS_g_IMMEDIATE_WAKEUP_WAITSET_PROPERTY = DDS_WaitSetProperty_t_INITIALIZER;

/* Keeps the attach order. */
int compareHandlerAlwaysRightIsBigger(void *, void *, void *)
{
    // The attach handler inserts before the first entry for which the comparison is negative. A
    // constant 1 never is, so each new condition goes to the end of the list.
    return 1;
}

// A request submitted with the ignore token has no token here, and its result is dropped. Each
// later call overwrites the earlier result, so the value the waiter reads is the last one written.
void setTokenResult(DDS_AWSTaskInfo *task, DDS_ReturnCode_t result)
{
    DDS_AsyncWaitSetCompletionToken *token = task->completion_token;
    if (token != nullptr) {
        token->result = result;
    }
}

/* Whether this call is the one that does a request's once-only work. */
bool isLastVisit(const DDS_AWSTaskInfo *task)
{
    // The visit count includes the current run, because it is raised before the handler is called.
    // With a pool of 3, visits 1 and 2 give false and visit 3 gives true, so the work happens when
    // the whole pool has reached the request.
    return task->visit_count.load(std::memory_order_relaxed) >= task->owner->property.thread_pool_size;
}

// Linear search by pointer identity. The index is written only on a hit, so a caller that passes
// one must test the returned pointer before using it. The entry stays owned by the list.
DDS_AWSConditionInfo *lookUpConditionInfo(DDS_AsyncWaitSet *self, DDS_Condition *condition, std::size_t *index)
{
    for (std::size_t i = 0; i < self->condition_infos.size(); ++i) {
        if (self->condition_infos[i]->condition == condition) {
            if (index != nullptr) {
                *index = i;
            }
            return self->condition_infos[i];
        }
    }
    return nullptr;
}

/* Unlinks the entry at `index`; the dispatch cursor keeps pointing at the entry that followed it. */
void removeConditionInfo(DDS_AsyncWaitSet *self, std::size_t index)
{
    // Only the pointer leaves the list; the caller still has to free the entry, and must fetch it
    // before calling this.
    self->condition_infos.erase(self->condition_infos.begin() + static_cast<std::ptrdiff_t>(index));
    // With entries A, B, C, D and the cursor at 2 (C), erasing index 0 moves C to 1, so the cursor
    // drops to 1. Erasing index 2 itself leaves the cursor at 2, where D now stands.
    if (self->dispatch_cursor > index) {
        --self->dispatch_cursor;
    }
    // Erasing the last entry while the cursor is on it would leave the cursor past the end, so
    // dispatching goes round to the head. An emptied list also ends up with cursor 0.
    if (self->dispatch_cursor >= self->condition_infos.size()) {
        self->dispatch_cursor = 0;
    }
    // The iterator cursor is one past the entry last returned. If that entry is removed in the
    // middle of an iteration, stepping back keeps the next call from skipping its successor. There
    // is no wrap here, because being at the end is how the iteration finishes.
    if (self->iterator_cursor > index) {
        --self->iterator_cursor;
    }
}

DDS_ReturnCode_t checkSelfConditionToken(const char *function, DDS_AsyncWaitSet *self, DDS_Condition *condition,
                                         DDS_AsyncWaitSetCompletionToken *token)
{
    // Arguments are tested from left to right and only the first missing one is named in the log.
    // The caller passes its own function name, so the message points at the public operation and
    // not at this helper.
    const char *bad = self == nullptr ? "self" : condition == nullptr ? "condition" : token == nullptr ? "completion_token" : nullptr;
    if (bad != nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t submitInternal(const char *function, DDS_AsyncWaitSet *self, DDS_AsyncWaitSetTaskHandler handler,
                                void *argument, DDS_AsyncWaitSetCompletionToken *token)
{
    // The task can live on this stack frame, even though the request may run long after the
    // return, because getTaskInfo copies its fields into the heap record.
    const DDS_AsyncWaitSetTask task = {nullptr, handler};
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_submit_task(self, &task, argument, token);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "submit internal task");
    }
    return result;
}

// The record carries two counts: visit_count is raised before a thread runs the handler,
// executed_count after it reports back. Both start at 0 and are compared with the pool size. The
// argument and token are kept as plain pointers, so a condition passed as argument has to stay
// alive until the request completes. Returns NULL, logged, when there is no memory.
DDS_AWSTaskInfo *getTaskInfo(DDS_AsyncWaitSet *self, const DDS_AsyncWaitSetTask *task, void *argument,
                             DDS_AsyncWaitSetCompletionToken *token)
{
    auto *info = vox::osapi::heapNew<DDS_AWSTaskInfo>();
    if (info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "task info");
        return nullptr;
    }
    info->owner = self;
    info->task_data = task->task_data;
    info->handler = task->handler;
    info->argument = argument;
    info->visit_count.store(0, std::memory_order_relaxed);
    info->executed_count = 0;
    info->completion_token = token;
    return info;
}

void returnTaskInfo(DDS_AWSTaskInfo *info)
{
    vox::osapi::heapDelete(info);
}

bool buildAreaName(char *destination, std::size_t capacity, const char *prefix, const char *suffix)
{
    const char *head = prefix != nullptr ? prefix : "UNKNOWN";
    // At most 8 characters of the prefix are used, so "ReaderPool" gives
    // "ReaderPo_AWS_CRITICAL_SECTION_EA". That bounds the length whatever prefix the application
    // chose.
    const int written = std::snprintf(destination, capacity, "%.8s%s", head, suffix);
    // snprintf returns the length it wanted to write, without the terminator, so a value equal to
    // the capacity already means the name was cut.
    if (written < 0 || static_cast<std::size_t>(written) >= capacity) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, suffix);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

/* ---- Shared helpers ---- */

struct ZIZOWorker *DDS_AsyncWaitSet_callerWorkerI(DDS_AsyncWaitSet *self)
{
    // The worker belongs to the calling thread and is what the exclusive areas are entered with,
    // so it must be fetched anew for each call and not stored for use by another thread.
    return DDS_AsyncWaitSetGlobals_getWorker(self->globals);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_checkLevelI(DDS_AsyncWaitSet *self, const char *function)
{
    DDS_AsyncWaitSetThread *caller = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    // Areas are entered in rising level order, so a pool thread may call into another wait set
    // only when that one has a higher level. From level 5, a call into level 6 passes, while calls
    // into level 5 or 4 are refused. Threads that belong to no pool, and the wait set's own
    // threads, always pass.
    if (caller != nullptr && caller->owner != self && caller->owner->property.level >= self->property.level) {
        DDSLog_plainFor(function, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_KOVA_UTILITY,
                                    "%s: tid %llu dead lock risk: cannot enter WSCT of level %d from WSCT of level %d\n",
                                    function, static_cast<unsigned long long>(caller->thread_id.load()),
                                    self->property.level, caller->owner->property.level);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

/* ---- Creation ---- */

/* The steps of DDS_AsyncWaitSet_initialize; FALSE leaves what was made for the caller to release. */
static DDS_Boolean initializeAsyncWaitSet(const char *function, DDS_AsyncWaitSet *self,
                                          DDS_DomainParticipantFactory *factory, DDS_AsyncWaitSetGlobals *globals,
                                          const struct DDS_AsyncWaitSetProperty_t *property,
                                          const struct DDS_AsyncWaitSetListener *listener,
                                          const struct DDS_ThreadFactory *thread_factory,
                                          DDS_AsyncWaitSet_CompareHandlersFunction compare, void *compare_data)
{
    self->globals = globals;
    self->participant_factory = factory;
    // State 1 means dispatching and 0 means suspended, so a new wait set starts out ready to
    // dispatch.
    self->state.store(1);
    self->compare_handlers = compare != nullptr ? compare : compareHandlerAlwaysRightIsBigger;
    self->compare_data = compare_data;
    // A single thread has nobody to synchronize with, so the barrier and the synchronizer area
    // below are made only for other sizes.
    self->pool_mode = property->thread_pool_size != 1;
    // The copy comes before anything that can need releasing, because the release code reads the
    // pool size from self->property to know how many thread records to destroy.
    if (DDS_AsyncWaitSetProperty_t_copy(&self->property, property) == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_COPY_FAILURE_s, "property");
        return DDS_BOOLEAN_FALSE;
    }
    ZIZOWorkerFactory *workerFactory = DDS_AsyncWaitSetGlobals_workerFactoryI(globals);
    if (!buildAreaName(self->critical_section_ea_name, sizeof(self->critical_section_ea_name),
                       property->thread_name_prefix, "_AWS_CRITICAL_SECTION_EA")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The critical section is one level above the synchronizer area made further down, which lets
    // a thread that holds the synchronizer enter the critical section as well. The reverse order
    // would go down in level.
    self->critical_section_ea =
            ZIZOWorkerFactory_createExclusiveAreaEx(workerFactory, property->level + 1, self->critical_section_ea_name);
    if (self->critical_section_ea == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                            self->critical_section_ea_name);
        return DDS_BOOLEAN_FALSE;
    }
    self->waitset = DDS_WaitSet_newI(factory, property->waitset_property.max_event_count,
                                     &property->waitset_property.max_event_delay);
    if (self->waitset == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_CREATE_FAILURE_s, "shared WaitSet");
        return DDS_BOOLEAN_FALSE;
    }
    // Counts the requests that are submitted but not completed. It is attached to the shared wait
    // set next to the application's conditions, so raising it wakes a thread that is waiting
    // there.
    self->request_condition = DDS_CountingCondition_newI(factory);
    if (self->request_condition == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_CREATE_FAILURE_s,
                            "shared request condition");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_WaitSet_attach_condition(self->waitset, reinterpret_cast<DDS_Condition *>(self->request_condition)) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                            "attach internal request condition");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLong count = property->thread_pool_size;
    if (!VOXOsapiHeap_allocateArray(&self->threads, count, struct DDS_AsyncWaitSetThread)) {
        self->threads = nullptr;
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_CREATE_FAILURE_s, "thread pool");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        // The array comes from the heap as raw memory, so each record is constructed in place. The
        // release code has to call the destructors explicitly before it frees the array.
        new (&self->threads[i]) DDS_AsyncWaitSetThread();
        DDS_AsyncWaitSetThread_initialize(&self->threads[i], self);
        // Must follow the initialize call, which sets the index to 0.
        self->threads[i].index = static_cast<DDS_Long>(i);
    }
    self->ready_semaphore = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    self->go_semaphore = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    // Both are created before either is tested. If only one succeeded, the release code finds and
    // deletes it, since it checks them separately.
    if (self->ready_semaphore == nullptr || self->go_semaphore == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                            "thread start semaphore");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->pool_mode) {
        // The barrier is sized for the whole pool, so it opens only when all the threads have
        // arrived. The count cannot change afterwards without a new barrier.
        self->barrier = VOXOsapiBarrier_new(static_cast<int>(count));
        if (self->barrier == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                                "internal request synchronization VOXOsapiBarrier");
            return DDS_BOOLEAN_FALSE;
        }
        if (!buildAreaName(self->synchronizer_ea_name, sizeof(self->synchronizer_ea_name),
                           property->thread_name_prefix, "_AWS_SYNCHRONIZER_EA")) {
            return DDS_BOOLEAN_FALSE;
        }
        self->synchronizer_ea =
                ZIZOWorkerFactory_createExclusiveAreaEx(workerFactory, property->level, self->synchronizer_ea_name);
        if (self->synchronizer_ea == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                                self->synchronizer_ea_name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (listener != nullptr) {
        // The listener struct is copied, so the caller's own struct may go away, but what
        // listener_data points to must outlive the wait set. Each callback is tested for NULL
        // before it is called.
        self->listener = *listener;
    }
    // A missing factory, the default marker, or a factory without create_thread all fall back to
    // the participant factory's default.
    if (thread_factory == nullptr || thread_factory == &DDS_THREAD_FACTORY_USE_DEFAULT ||
        thread_factory->create_thread == nullptr) {
        self->thread_factory = DDS_DomainParticipantFactory_get_default_thread_factory(factory);
    } else {
        self->thread_factory = *thread_factory;
    }
    // This also checks the factory just chosen: one with create_thread but no delete_thread would
    // start threads that could not be released, so creation fails.
    if (self->thread_factory.create_thread == nullptr || self->thread_factory.delete_thread == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "thread factory");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// All or nothing: on failure everything made so far has been released, and the caller only has to
// free the struct itself. The steps live in a separate function so that each of its early returns
// reaches this one cleanup.
DDS_Boolean DDS_AsyncWaitSet_initialize(DDS_AsyncWaitSet *self, DDS_DomainParticipantFactory *factory,
                                        struct DDS_AsyncWaitSetGlobals *globals,
                                        const struct DDS_AsyncWaitSetProperty_t *property,
                                        const struct DDS_AsyncWaitSetListener *listener,
                                        const struct DDS_ThreadFactory *thread_factory,
                                        DDS_AsyncWaitSet_CompareHandlersFunction compare, void *compare_data)
{
    if (!initializeAsyncWaitSet(__func__, self, factory, globals, property, listener, thread_factory, compare,
                                compare_data)) {
        DDS_AsyncWaitSet_releaseResourcesI(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Puts the record in the state of a thread that does not exist yet: id 0, no worker and no CPU
// clock. The statistics rely on has_cpu_clock being false until there is a clock to read. No step
// can fail, so the result is always TRUE.
DDS_Boolean DDS_AsyncWaitSetThread_initialize(struct DDS_AsyncWaitSetThread *thread, DDS_AsyncWaitSet *owner)
{
    thread->owner = owner;
    thread->name = nullptr;
    thread->thread = nullptr;
    thread->thread_id.store(0);
    thread->worker = nullptr;
    thread->index = 0;
    thread->executed_task_count = 0;
    thread->dispatched_condition = nullptr;
    thread->cpu_clock = clockid_t {};
    thread->has_cpu_clock.store(false);
    thread->setup_failed = false;
    return DDS_BOOLEAN_TRUE;
}

/* Releases what creation made; the parts are released in the reverse order of creation and each
 * may be missing. */
void DDS_AsyncWaitSet_releaseResourcesI(DDS_AsyncWaitSet *self)
{
    ZIZOWorkerFactory *workerFactory =
            DDS_AsyncWaitSetGlobals_workerFactoryI(self->globals);
    if (self->threads != nullptr) {
        // The records go from the last to the first. The count comes from the copied property,
        // which must therefore still be intact here; it is finalized as the very last step.
        for (DDS_UnsignedLong i = self->property.thread_pool_size; i > 0; --i) {
            DDS_AsyncWaitSetThread_finalize(&self->threads[i - 1]);
            self->threads[i - 1].~DDS_AsyncWaitSetThread();
        }
        VOXOsapiHeap_freeArray(self->threads);
        self->threads = nullptr;
    }
    if (self->barrier != nullptr) {
        VOXOsapiBarrier_delete(self->barrier);
        self->barrier = nullptr;
    }
    if (self->synchronizer_ea != nullptr) {
        ZIZOWorkerFactory_destroyExclusiveArea(workerFactory, self->synchronizer_ea);
        self->synchronizer_ea = nullptr;
    }
    if (self->ready_semaphore != nullptr) {
        VOXOsapiSemaphore_delete(self->ready_semaphore);
        self->ready_semaphore = nullptr;
    }
    if (self->go_semaphore != nullptr) {
        VOXOsapiSemaphore_delete(self->go_semaphore);
        self->go_semaphore = nullptr;
    }
    if (self->waitset != nullptr) {
        // The request condition is detached before the wait set is deleted, and deleted only after
        // it, so neither disappears while the other still refers to it.
        if (self->request_condition != nullptr) {
            DDS_WaitSet_detach_condition(self->waitset, reinterpret_cast<DDS_Condition *>(self->request_condition));
        }
        if (DDS_WaitSet_delete(self->waitset) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "delete shared WaitSet");
        }
        self->waitset = nullptr;
    }
    if (self->request_condition != nullptr) {
        if (DDS_CountingCondition_delete(self->request_condition) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "delete shared request condition");
        }
        self->request_condition = nullptr;
    }
    DDS_AsyncWaitSet_deleteFreeTokensI(self);
    if (self->critical_section_ea != nullptr) {
        ZIZOWorkerFactory_destroyExclusiveArea(workerFactory, self->critical_section_ea);
        self->critical_section_ea = nullptr;
    }
    // The list owns its entries but not the conditions they point to, so only the entries are
    // freed. The application's conditions live on.
    for (DDS_AWSConditionInfo *info : self->condition_infos) {
        vox::osapi::heapDelete(info);
    }
    self->condition_infos.clear();
    // Each pointer above was reset to NULL after its release, so a part is not released twice.
    DDS_AsyncWaitSetProperty_t_finalize(&self->property);
}

// The common end of all the creation functions. The property is checked in full before anything is
// allocated, so a rejected value costs nothing and leaves nothing behind. Every refusal is logged
// with the name of the offending field, and the caller gets NULL.
DDS_AsyncWaitSet *DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory *factory,
                                        const struct DDS_AsyncWaitSetProperty_t *property,
                                        const struct DDS_AsyncWaitSetListener *listener,
                                        const struct DDS_ThreadFactory *thread_factory,
                                        DDS_AsyncWaitSet_CompareHandlersFunction compare, void *compare_data)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "AWS_property");
        return nullptr;
    }
    /* No thread would ever run a request: refuse rather than accept requests that never run. */
    if (property->thread_pool_size == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "property.thread_pool_size (must be at least 1)");
        return nullptr;
    }
    // This bound also makes the later conversions of the pool size to signed types lossless, such
    // as the barrier's count and the statistics' sequence length.
    if (property->thread_pool_size > 1024) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "property.thread_pool_size (at most 1024)");
        return nullptr;
    }
    /* The areas sit at the level and the level above, and requests run inside them enter the
     * conditions' and wait sets' areas: the level must stay below those. */
    if (property->level <= ZIZO_EXCLUSIVE_AREA_LEVEL_NONE || property->level >= ZIZO_EA_LEVEL_CONDITION - 1) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "property.level (below the conditions' level)");
        return nullptr;
    }
    /* A wait the pool threads could not make would end them at once, and nothing would run
     * the requests (a stop included) after that. */
    if (property->wait_timeout.sec < 0 || property->waitset_property.max_event_delay.sec < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "property.wait_timeout or property.waitset_property.max_event_delay (negative)");
        return nullptr;
    }
    if (property->waitset_property.max_event_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "property.waitset_property.max_event_count");
        return nullptr;
    }
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "participant factory");
        return nullptr;
    }
    DDS_AsyncWaitSetGlobals *globals = DDS_AsyncWaitSetGlobals_get_instance();
    if (globals == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "AsyncWaitSet globals");
        return nullptr;
    }
    DDS_AsyncWaitSet *self = nullptr;
    // The constructor can throw, and this function is called through a C interface that exceptions
    // must not cross, so a throw is turned into the same NULL as a failed allocation.
    try {
        self = vox::osapi::heapNew<DDS_AsyncWaitSetImpl>();
    } catch (...) {
        self = nullptr;
    }
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_AsyncWaitSetImpl)));
        return nullptr;
    }
    if (!DDS_AsyncWaitSet_initialize(self, factory, globals, property, listener, thread_factory, compare,
                                     compare_data)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "DDS_AsyncWaitSet");
        // Initialization has already released the parts, so only the struct is left to free.
        vox::osapi::heapDelete(self);
        return nullptr;
    }
    // Counted only once creation has fully succeeded, so the failure paths above have nothing to
    // undo in the globals.
    DDS_AsyncWaitSetGlobals_countWaitSetI(1);
    return self;
}

DDS_AsyncWaitSet *DDS_AsyncWaitSet_new(const struct DDS_AsyncWaitSetProperty_t *property)
{
    DDS_AsyncWaitSet *self = DDS_AsyncWaitSet_new_with_listener(property, nullptr);
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "AsyncWaitSet with NIL listener");
    }
    return self;
}

// Asks for the default thread factory and passes no comparison, so conditions are kept in attach
// order. DDS_AsyncWaitSet_new comes through here with no listener.
DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_listener(const struct DDS_AsyncWaitSetProperty_t *property,
                                                     const struct DDS_AsyncWaitSetListener *listener)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "property");
        return nullptr;
    }
    return DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory_get_instance(), property, listener,
                                 &DDS_THREAD_FACTORY_USE_DEFAULT, nullptr, nullptr);
}

DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_thread_factory(const struct DDS_AsyncWaitSetProperty_t *property,
                                                           const struct DDS_AsyncWaitSetListener *listener,
                                                           const struct DDS_ThreadFactory *thread_factory)
{
    if (property == nullptr || thread_factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         property == nullptr ? "property" : "thread_factory");
        return nullptr;
    }
    // The default marker is recognized by its address and is let through without looking at its
    // functions. An application's factory needs both functions: here it is refused, whereas the
    // initialization code would quietly use the default one if create_thread were missing.
    if (thread_factory != &DDS_THREAD_FACTORY_USE_DEFAULT &&
        (thread_factory->create_thread == nullptr || thread_factory->delete_thread == nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "thread_factory");
        return nullptr;
    }
    return DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory_get_instance(), property, listener, thread_factory,
                                 nullptr, nullptr);
}

/* ---- Requests ---- */

DDS_ReturnCode_t DDS_AsyncWaitSet_submitTaskI(DDS_AsyncWaitSet *self, const struct DDS_AsyncWaitSetTask *task,
                                              void *argument, DDS_AsyncWaitSetCompletionToken *token)
{
    // A stop is the last request the pool accepts. Anything queued behind it might find no thread
    // left to run it, and its waiter would never be told.
    if (self->stopping != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "cannot accept more completion tokens while the thread is stopping");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t level = DDS_AsyncWaitSet_checkLevelI(self, __func__);
    if (level != DDS_RETCODE_OK) {
        return level;
    }
    if (token != nullptr) {
        // A token is tied to the wait set that made it, because completion is signalled under that
        // wait set's bookkeeping.
        if (token->owner != self) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "completion token does not belong to this AWS");
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        // From here on the token counts as submitted, so each later failure has to call
        // DDS_AsyncWaitSetCompletionToken_onSubmitFailedI before it returns.
        const DDS_ReturnCode_t submitted = DDS_AsyncWaitSetCompletionToken_onSubmitI(token);
        if (submitted != DDS_RETCODE_OK) {
            return submitted;
        }
    }
    DDS_AWSTaskInfo *info = getTaskInfo(self, task, argument, token);
    if (info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "internal task information");
        if (token != nullptr) {
            DDS_AsyncWaitSetCompletionToken_onSubmitFailedI(token);
        }
        return DDS_RETCODE_ERROR;
    }
    if (self->started.load() != 0) {
        try {
            // The request goes into the queue before the condition is raised, so a raised
            // condition always has a request behind it.
            self->tasks.push_back(info);
        } catch (...) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "queue request");
            returnTaskInfo(info);
            if (token != nullptr) {
                DDS_AsyncWaitSetCompletionToken_onSubmitFailedI(token);
            }
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        // Only the first pending request changes the wake-up options. Normally the wait set may
        // hold events back to gather several; a request should not wait for that. When a second
        // request arrives the count is already 1, and the options are left alone until the count
        // is 0 again.
        if (DDS_CountingCondition_get_count(self->request_condition) == 0 &&
            DDS_WaitSet_set_property(self->waitset, &DDS_AWS_g_IMMEDIATE_WAKEUP_WAITSET_PROPERTY) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "set WaitSet property");
            result = DDS_RETCODE_ERROR;
        }
        if (result == DDS_RETCODE_OK) {
            result = DDS_CountingCondition_increment(self->request_condition, 1);
            if (result != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                                 "trigger internal request condition");
            }
        }
        if (result != DDS_RETCODE_OK) {
            // The critical section has been held since the push, so the last element is still this
            // request and pop_back removes the right one.
            self->tasks.pop_back();
            returnTaskInfo(info);
            if (token != nullptr) {
                DDS_AsyncWaitSetCompletionToken_onSubmitFailedI(token);
            }
            return result;
        }
        // An atomic copy of the queue length, which can be read without entering the critical
        // section. It has to be refreshed wherever the queue changes, as it is again on
        // completion.
        self->task_count.store(static_cast<DDS_Long>(self->tasks.size()));
        if (task->handler == DDS_AsyncWaitSetTask_stop) {
            // Set only after the stop has really been queued. A failed stop therefore does not
            // block later requests, and a retry is possible.
            self->stopping = 1;
        }
        return DDS_RETCODE_OK;
    }
    /* Not started: run it here, once for every pool thread there would be. The request condition
     * is raised so that the completion bookkeeping is the same as for a queued request. */
    if (DDS_CountingCondition_increment(self->request_condition, 1) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "trigger internal request condition");
        returnTaskInfo(info);
        if (token != nullptr) {
            DDS_AsyncWaitSetCompletionToken_onSubmitFailedI(token);
        }
        return DDS_RETCODE_ERROR;
    }
    const DDS_UnsignedLong runs = self->property.thread_pool_size;
    // The handlers act only when the visit count reaches the pool size, so a single run would do
    // nothing for a larger pool. With a size of 3 the loop gives visits 1, 2 and 3 and the third
    // does the work. The last notification frees the record, so nothing may touch it after the
    // loop.
    for (DDS_UnsignedLong i = 0; i < runs; ++i) {
        info->visit_count.fetch_add(1, std::memory_order_relaxed);
        info->handler(info->task_data, info);
        const DDS_ReturnCode_t notified = DDS_AsyncWaitSet_notifyTaskExecutedI(self, info);
        if (notified != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "notify request processed");
            return notified;
        }
    }
    return DDS_RETCODE_OK;
}

// Called once per pool thread and request, inside the critical section. With a pool of 4 the first
// three calls only count, and the fourth completes the request. After that call the record no
// longer exists, so a thread must not use it once it has reported.
DDS_ReturnCode_t DDS_AsyncWaitSet_notifyTaskExecutedI(DDS_AsyncWaitSet *self, struct DDS_AWSTaskInfo *task)
{
    ++task->executed_count;
    if (static_cast<DDS_UnsignedLong>(task->executed_count) != self->property.thread_pool_size) {
        return DDS_RETCODE_OK;
    }
    // A request that was run directly in the submitting thread was never queued, so not finding it
    // is normal. The search also allows a request other than the front one to finish first.
    auto it = std::find(self->tasks.begin(), self->tasks.end(), task);
    if (it != self->tasks.end()) {
        self->tasks.erase(it);
        self->task_count.store(static_cast<DDS_Long>(self->tasks.size()));
    }
    // Read out now, because the record is freed before the token is notified.
    DDS_AsyncWaitSetCompletionToken *token = task->completion_token;
    if (task->handler == DDS_AsyncWaitSetTask_stop) {
        /* Every pool thread has run the stop and reported it: the pool is gone. */
        self->started.store(0);
        self->stopping = 0;
    }
    returnTaskInfo(task);
    // The counterpart of the increment on submission. When the last pending request is done the
    // count reaches 0 and the application's own wake-up options come back; with 2 pending, the
    // first completion leaves 1 and the immediate wake-up stays in force.
    DDS_ReturnCode_t result = DDS_CountingCondition_decrement(self->request_condition, 1);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "reset internal request condition");
    } else if (DDS_CountingCondition_get_count(self->request_condition) == 0 &&
               DDS_WaitSet_set_property(self->waitset, &self->property.waitset_property) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "set WaitSet property");
        result = DDS_RETCODE_ERROR;
    }
    if (token != nullptr) {
        /* The waiting caller is told even when the bookkeeping above failed. */
        const DDS_ReturnCode_t notified = DDS_AsyncWaitSetCompletionToken_onNotifyI(token);
        if (result == DDS_RETCODE_OK) {
            result = notified;
        }
    }
    return result;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_notify_task_executed(DDS_AsyncWaitSet *self, struct DDS_AWSTaskInfo *task)
{
    vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(self), self->critical_section_ea);
    if (!area.entered()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_notifyTaskExecutedI(self, task);
    if (!area.leave()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// The public way in for every request. The token argument selects the behaviour: the ignore marker
// gives no feedback, an application token lets the caller wait later, and the implicit marker
// borrows a token and waits here until the request has run.
DDS_ReturnCode_t DDS_AsyncWaitSet_submit_task(DDS_AsyncWaitSet *self, const struct DDS_AsyncWaitSetTask *task,
                                              void *argument, DDS_AsyncWaitSetCompletionToken *completion_token)
{
    if (self == nullptr || task == nullptr || task->handler == nullptr || completion_token == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : completion_token == nullptr ? "completion_token" : "task");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The markers are special addresses and not real tokens, so they are sorted out first. Any
    // other pointer must be a token that still exists, and this is checked before its fields are
    // read.
    if (!DDS_AsyncWaitSet_isSentinelToken(completion_token) && !DDS_AsyncWaitSetCompletionToken_isLiveI(completion_token)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "completion_token (not a live completion token)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self);
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, self->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    DDS_AsyncWaitSetCompletionToken *token = nullptr;
    // The marker is replaced by a borrowed token, which each path below has to give back exactly
    // once: at once when submission fails, through release_when_done when the request is still
    // pending, or after the wait.
    const bool implicit = completion_token == DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT;
    if (implicit) {
        token = DDS_AsyncWaitSet_loanCompletionToken(self);
        if (token == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "loan completion token");
            ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->critical_section_ea);
            return DDS_RETCODE_ERROR;
        }
    } else if (completion_token != DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE) {
        token = completion_token;
    }
    DDS_ReturnCode_t result = DDS_AsyncWaitSet_submitTaskI(self, task, argument, token);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "DDS_AsyncWaitSet_submitTaskI");
    }
    DDS_AsyncWaitSetThread *caller = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    // If the pool is not started, the request has already run inside submitTaskI and the token is
    // no longer pending, so this refusal does not apply. The refusal reports an error even though
    // the request has been accepted and will still run, so the caller should not submit it again.
    if (implicit && result == DDS_RETCODE_OK && caller != nullptr && caller->owner == self &&
        token->token_state == DDS_AWS_TOKEN_STATE_PENDING) {
        /* A pool thread cannot wait for its own wait set: the request stays queued, and its
         * completion gives the lent token back. */
        token->release_when_done = true;
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "waiting for request processed is not allowed within the same thread");
        ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->critical_section_ea);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A refused request will never complete, so nothing else would return the token.
    if (implicit && result != DDS_RETCODE_OK) {
        DDS_AsyncWaitSet_returnLoanedCompletionToken(self, token);
    }
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    if (!implicit || result != DDS_RETCODE_OK) {
        return result;
    }
    // The wait has to happen outside the critical section, because the pool threads enter it to
    // report that they have run the request. Waiting inside would keep the request from ever
    // completing.
    result = DDS_AsyncWaitSetCompletionToken_wait(token, &DDS_DURATION_INFINITE);
    if (result != DDS_RETCODE_OK && token->token_state == DDS_AWS_TOKEN_STATE_PENDING) {
        /* The wait itself failed: the completion gives the token back. */
        vox::zizo::AreaGuard area(worker, self->critical_section_ea);
        // Tested again inside the area, because the request may have completed between the first
        // test and entering. Once the state is no longer pending, nobody will look at
        // release_when_done, so the token is returned below instead.
        if (token->token_state == DDS_AWS_TOKEN_STATE_PENDING) {
            token->release_when_done = true;
            return result;
        }
    }
    /* The request has run (its outcome is `result`): the lent token goes back whatever it says. */
    if (DDS_AsyncWaitSet_returnLoanedCompletionToken(self, token) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "return loaned token");
    }
    return result;
}

// These accessors are for task handlers, which receive the record as an opaque pointer. NULL gives
// NULL or 0 in place of a crash. The values are good only while the handler runs, since the record
// is freed when the request completes.
void *DDS_AWSTaskInfo_get_argument(const struct DDS_AWSTaskInfo *task)
{
    return task != nullptr ? task->argument : nullptr;
}

DDS_UnsignedLong DDS_AWSTaskInfo_get_visit_count(const struct DDS_AWSTaskInfo *task)
{
    return task != nullptr ? task->visit_count.load(std::memory_order_relaxed) : 0;
}

DDS_AsyncWaitSet *DDS_AWSTaskInfo_get_owner(const struct DDS_AWSTaskInfo *task)
{
    return task != nullptr ? task->owner : nullptr;
}

// Lets a handler report its outcome to whoever waits on the token. The handler runs once per pool
// thread and the last call wins, so a failure seen on an early visit is lost if a later visit
// stores OK.
void DDS_AWSTaskInfo_set_result(struct DDS_AWSTaskInfo *task, DDS_ReturnCode_t result)
{
    if (task != nullptr) {
        setTokenResult(task, result);
    }
}

/* ---- Conditions ---- */

DDS_ReturnCode_t DDS_AsyncWaitSetTask_attachCondition(void *, struct DDS_AWSTaskInfo *task)
{
    DDS_AsyncWaitSet *self = task->owner;
    auto *condition = static_cast<DDS_Condition *>(task->argument);
    // Early visits have nothing to do, and attaching a condition that is already in the list
    // succeeds without a second entry or a second listener call.
    if (!isLastVisit(task) || lookUpConditionInfo(self, condition, nullptr) != nullptr) {
        setTokenResult(task, DDS_RETCODE_OK);
        return DDS_RETCODE_OK;
    }
    DDS_AWSConditionInfo *info = nullptr;
    try {
        info = vox::osapi::heapNew<DDS_AWSConditionInfo>();
        if (info != nullptr) {
            // Room for the new pointer is reserved before the wait set is changed, so the insert
            // further down cannot fail for lack of memory and leave a condition attached without
            // an entry.
            self->condition_infos.reserve(self->condition_infos.size() + 1);
        }
    } catch (...) {
        vox::osapi::heapDelete(info);
        info = nullptr;
    }
    if (info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "event handler info object from pool");
        setTokenResult(task, DDS_RETCODE_ERROR);
        return DDS_RETCODE_ERROR;
    }
    info->condition = condition;
    info->locked.store(0);
    // The wait set decides first. If it refuses the condition, the list is still unchanged, the
    // entry is freed and the wait set's own code is passed on to the token.
    const DDS_ReturnCode_t attached = DDS_WaitSet_attach_condition(self->waitset, condition);
    if (attached != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "attach condition");
        vox::osapi::heapDelete(info);
        setTokenResult(task, attached);
        return attached;
    }
    void *data = DDS_Condition_get_handler(condition).handler_data;
    std::size_t position = self->condition_infos.size();
    for (std::size_t i = 0; i < self->condition_infos.size(); ++i) {
        void *other = DDS_Condition_get_handler(self->condition_infos[i]->condition).handler_data;
        // The comparison sees the handler data of the new condition and of each existing one. The
        // new entry goes before the first one it sorts below, so conditions that compare equal
        // keep their attach order. With sort keys 10, 20, 20, 30, a new 20 lands at index 3,
        // before the 30.
        if (self->compare_handlers(data, other, self->compare_data) < 0) {
            position = i;
            break;
        }
    }
    self->condition_infos.insert(self->condition_infos.begin() + static_cast<std::ptrdiff_t>(position), info);
    /* The cursor keeps pointing at the entry it pointed at (index 0 stands for the head). */
    if (self->dispatch_cursor > position || (self->dispatch_cursor == position && position != 0)) {
        // With the cursor at 2, an insert at index 1 or 2 moves it to 3, on the same entry as
        // before. With the cursor at 0, an insert at 0 leaves it there, so the new head is next.
        ++self->dispatch_cursor;
    }
    // The mask follows the current state, so a condition attached while dispatching is suspended
    // stays disabled until the resume request enables the whole list.
    if (DDS_WaitSet_mask_condition(self->waitset, condition, self->state.load() == 1 ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "mask condition");
    } else if (self->listener.on_condition_attached != nullptr) {
        self->listener.on_condition_attached(self->listener.listener_data, condition);
    }
    setTokenResult(task, DDS_RETCODE_OK);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSetTask_detachCondition(void *, struct DDS_AWSTaskInfo *task)
{
    DDS_AsyncWaitSet *self = task->owner;
    auto *condition = static_cast<DDS_Condition *>(task->argument);
    std::size_t index = 0;
    // Detaching a condition that is not attached counts as success, so a repeated detach does no
    // harm. The index is filled in only when the lookup succeeds, which is the only case that goes
    // on.
    if (!isLastVisit(task) || lookUpConditionInfo(self, condition, &index) == nullptr) {
        setTokenResult(task, DDS_RETCODE_OK);
        return DDS_RETCODE_OK;
    }
    // The condition may be disabled at this moment, by a suspension or because it is being
    // dispatched. It is enabled again before it leaves.
    if (DDS_WaitSet_mask_condition(self->waitset, condition, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "mask condition");
        setTokenResult(task, DDS_RETCODE_ERROR);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t detached = DDS_WaitSet_detach_condition(self->waitset, condition);
    if (detached != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "detach condition");
        setTokenResult(task, detached);
        return detached;
    }
    if (self->listener.on_condition_detached != nullptr) {
        self->listener.on_condition_detached(self->listener.listener_data, condition);
    }
    // The entry is fetched before the removal, which shifts the indexes. It is removed only after
    // the wait set has let go of the condition; on a failure above the condition stays attached
    // and listed, and the detach can be tried again.
    DDS_AWSConditionInfo *info = self->condition_infos[index];
    removeConditionInfo(self, index);
    vox::osapi::heapDelete(info);
    setTokenResult(task, DDS_RETCODE_OK);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSetTask_setState(void *, struct DDS_AWSTaskInfo *task)
{
    DDS_AsyncWaitSet *self = task->owner;
    if (isLastVisit(task)) {
        // The argument is not a real pointer but a flag in pointer form: NULL suspends and
        // anything else resumes.
        const bool running = reinterpret_cast<std::intptr_t>(task->argument) != 0;
        self->state.store(running ? 1 : 0);
        // The internal request condition is not in this list, so it stays enabled during a
        // suspension. That is what allows the resume request itself to wake the pool.
        for (DDS_AWSConditionInfo *info : self->condition_infos) {
            if (DDS_WaitSet_mask_condition(self->waitset, info->condition,
                                           running ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "mask condition");
            }
        }
    }
    setTokenResult(task, DDS_RETCODE_OK);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition_with_completion_token(DDS_AsyncWaitSet *self,
                                                                         DDS_Condition *condition,
                                                                         DDS_AsyncWaitSetCompletionToken *completion_token)
{
    const DDS_ReturnCode_t checked = checkSelfConditionToken(__func__, self, condition, completion_token);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    // The request condition is already attached and must not be dispatched like one of the
    // application's, so it is refused here before any request is made.
    if (condition == reinterpret_cast<DDS_Condition *>(self->request_condition)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "condition (internal)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return submitInternal(__func__, self, DDS_AsyncWaitSetTask_attachCondition, condition, completion_token);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition_with_completion_token(DDS_AsyncWaitSet *self,
                                                                         DDS_Condition *condition,
                                                                         DDS_AsyncWaitSetCompletionToken *completion_token)
{
    const DDS_ReturnCode_t checked = checkSelfConditionToken(__func__, self, condition, completion_token);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    // The caller has to keep the condition alive until the token reports completion, because the
    // request holds only a pointer to it.
    return submitInternal(__func__, self, DDS_AsyncWaitSetTask_detachCondition, condition, completion_token);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition)
{
    if (self == nullptr || condition == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The implicit marker makes this call block until the whole pool has run the request. From one
    // of the wait set's own pool threads it returns DDS_RETCODE_PRECONDITION_NOT_MET with the
    // attach still queued; such a caller should use the token variant.
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_attach_condition_with_completion_token(
            self, condition, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "DDS_AsyncWaitSet_attach_condition_with_completion_token");
    }
    return result;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition)
{
    if (self == nullptr || condition == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // On success the condition is out of the wait set and the list when this returns, so that is
    // the point from which the application may delete it.
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_detach_condition_with_completion_token(
            self, condition, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "DDS_AsyncWaitSet_detach_condition_with_completion_token");
    }
    return result;
}

static DDS_ReturnCode_t setState(const char *function, DDS_AsyncWaitSet *self,
                                 DDS_AsyncWaitSetCompletionToken *completion_token, std::intptr_t running)
{
    if (self == nullptr || completion_token == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "completion_token");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without a running pool there is no dispatching to suspend or resume, so this is refused with
    // a warning and no request is made.
    if (self->started.load() == 0) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "AWS is not started");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return submitInternal(function, self, DDS_AsyncWaitSetTask_setState, reinterpret_cast<void *>(running),
                          completion_token);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_suspend_with_completion_token(DDS_AsyncWaitSet *self,
                                                                DDS_AsyncWaitSetCompletionToken *completion_token)
{
    return setState(__func__, self, completion_token, 0);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_resume_with_completion_token(DDS_AsyncWaitSet *self,
                                                               DDS_AsyncWaitSetCompletionToken *completion_token)
{
    return setState(__func__, self, completion_token, 1);
}

// Lets other pool threads dispatch the condition again before the current handler has returned.
// From then on the handler may run for the same condition in several threads at once, so whatever
// it shares needs its own protection.
DDS_ReturnCode_t DDS_AsyncWaitSet_unlock_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition)
{
    if (self == nullptr || condition == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    if (thread == nullptr || thread->owner != self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "a condition can be unlocked only from a dispatching thread");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_AWSConditionInfo *info = thread->dispatched_condition;
    // Nothing is locked by this thread, either because nothing is being dispatched or because it
    // was already unlocked. A second unlock in the same handler therefore succeeds.
    if (info == nullptr) {
        return DDS_RETCODE_OK;
    }
    // A thread may give up only the lock it holds itself; a condition that another thread is
    // dispatching is refused.
    if (info->condition != condition) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "specified condition is not being dispatched");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t unmasked = DDS_WaitSet_mask_condition(self->waitset, condition, DDS_BOOLEAN_TRUE);
    if (unmasked != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "mask condition");
        return unmasked;
    }
    // The lock is released only after the mask call has worked. If that failed, the condition is
    // still recorded as dispatched by this thread and the unlock can be tried again.
    info->locked.store(0);
    thread->dispatched_condition = nullptr;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_get_conditions(DDS_AsyncWaitSet *self, struct DDS_ConditionSeq *attached_conditions)
{
    if (self == nullptr || attached_conditions == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "attached_conditions");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t result = DDS_WaitSet_get_conditions(self->waitset, attached_conditions);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "attached conditions");
        return result;
    }
    /* The internal request condition is not the application's. */
    auto *internal = reinterpret_cast<DDS_Condition *>(self->request_condition);
    const DDS_Long length = DDS_ConditionSeq_get_length(attached_conditions);
    // The sequence is compacted in place. The write position never passes the read position, so no
    // unread element is overwritten: with the internal condition first and then A and B, A moves
    // to 0, B to 1 and the length becomes 2.
    DDS_Long kept = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Condition *condition = *DDS_ConditionSeq_get_reference(attached_conditions, i);
        if (condition != internal) {
            *DDS_ConditionSeq_get_reference(attached_conditions, kept++) = condition;
        }
    }
    DDS_ConditionSeq_set_length(attached_conditions, kept);
    return DDS_RETCODE_OK;
}

// Rewinds the one cursor that the wait set has for iteration. Two iterations at the same time
// would disturb each other, and the cursor is not protected here, so the caller has to keep others
// out.
void DDS_AsyncWaitSet_start_condition_iteratorI(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->iterator_cursor = 0;
}

// Returns the conditions in list order, which is the comparison's order, and NULL once past the
// end. Further calls keep returning NULL until the start function is called. Removing entries
// between two calls is allowed, because the removal moves the cursor along.
DDS_Condition *DDS_AsyncWaitSet_get_next_conditionI(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (self->iterator_cursor >= self->condition_infos.size()) {
        return nullptr;
    }
    return self->condition_infos[self->iterator_cursor++]->condition;
}

// Looks in the list of entries and not in the wait set, so the internal request condition is
// reported as not attached. A NULL wait set gives FALSE without a log message.
DDS_Boolean DDS_AsyncWaitSet_isHandlerAttached(DDS_AsyncWaitSet *self, DDS_Condition *condition)
{
    return self != nullptr && lookUpConditionInfo(self, condition, nullptr) != nullptr ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

/* ---- Queries ---- */

DDS_ReturnCode_t DDS_AsyncWaitSet_get_property(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The destination must already be an initialized property, and after success it is the
    // caller's to finalize.
    if (DDS_AsyncWaitSetProperty_t_copy(property, &self->property) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "copy property");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The wait set is lent, not given: it is deleted together with the asynchronous wait set.
// Conditions attached to it directly get no entry in the list and bypass the handlers above.
DDS_WaitSet *DDS_AsyncWaitSet_get_waitsetI(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->waitset;
}

struct DDS_AsyncWaitSetThreadPoolStats *DDS_AsyncWaitSetThreadPoolStats_initialize(
        struct DDS_AsyncWaitSetThreadPoolStats *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    // Has to come before the copy and the statistics query, which both work on the existing
    // sequence.
    DDS_AsyncWaitSetThreadCpuInfoSeq_initialize(&self->thread_cpu_info);
    return self;
}

void DDS_AsyncWaitSetThreadPoolStats_finalize(struct DDS_AsyncWaitSetThreadPoolStats *self)
{
    if (self != nullptr) {
        DDS_AsyncWaitSetThreadCpuInfoSeq_finalize(&self->thread_cpu_info);
    }
}

struct DDS_AsyncWaitSetThreadPoolStats *DDS_AsyncWaitSetThreadPoolStats_copy(
        struct DDS_AsyncWaitSetThreadPoolStats *self, const struct DDS_AsyncWaitSetThreadPoolStats *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return nullptr;
    }
    // The sequence copy reports failure with NULL, which is passed on, so a caller can test the
    // result of this function the same way.
    return DDS_AsyncWaitSetThreadCpuInfoSeq_copy(&self->thread_cpu_info, &other->thread_cpu_info) != nullptr ? self
                                                                                                          : nullptr;
}

// A form without a return code; a failure shows only in the log, and the contents of the
// statistics are then not to be relied on.
void DDS_AsyncWaitSet_get_thread_pool_statsI(DDS_AsyncWaitSet *self, struct DDS_AsyncWaitSetThreadPoolStats *pool_stats)
{
    (void) DDS_AsyncWaitSet_get_thread_pool_stats(self, pool_stats);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_get_thread_pool_stats(DDS_AsyncWaitSet *self,
                                                        struct DDS_AsyncWaitSetThreadPoolStats *stats)
{
    if (self == nullptr || stats == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "pool_stats");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Held until the return, so a stop cannot complete and change the started flag while the
    // records are being read.
    vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(self), self->critical_section_ea);
    if (!area.entered()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    const auto size = static_cast<DDS_Long>(self->property.thread_pool_size);
    DDS_AsyncWaitSetThreadCpuInfoSeq *sequence = &stats->thread_cpu_info;
    // A pool that is not started gives an empty sequence and success. Its maximum is still brought
    // to the pool size, so a later query after the start needs no new memory.
    const DDS_Long length = self->started.load() != 0 ? size : 0;
    if ((DDS_AsyncWaitSetThreadCpuInfoSeq_get_maximum(sequence) != size &&
         !DDS_AsyncWaitSetThreadCpuInfoSeq_set_maximum(sequence, size)) ||
        !DDS_AsyncWaitSetThreadCpuInfoSeq_set_length(sequence, length)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "ensure length of thread pool info sequence");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_AsyncWaitSetThread &thread = self->threads[i];
        DDS_AsyncWaitSetThreadCpuInfo *element = DDS_AsyncWaitSetThreadCpuInfoSeq_get_reference(sequence, i);
        element->thread_id = thread.thread_id.load();
        element->cpu_time.sec = 0;
        element->cpu_time.nanosec = 0;
        struct timespec used = {};
        // The flag is read with acquire order before the clock it announces. A thread whose clock
        // is not available yet, or can no longer be read, keeps the time of 0 set above and does
        // not make the whole query fail.
        if (thread.has_cpu_clock.load(std::memory_order_acquire) && clock_gettime(thread.cpu_clock, &used) == 0) {
            element->cpu_time.sec = static_cast<DDS_Long>(used.tv_sec);
            element->cpu_time.nanosec = static_cast<DDS_UnsignedLong>(used.tv_nsec);
        }
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
