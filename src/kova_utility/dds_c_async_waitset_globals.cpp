/* The asynchronous wait set's process globals: made with the participant factory (through the
 * factory's process hooks, installed when the library loads), the process worker factory and a
 * thread-specific key under which every pool thread keeps its record. */
#include "kova_utility/dds_c_async_waitset_impl.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "osapi/osapi_heap.h"
#include "zizo/zizo_worker.h"

namespace {

std::atomic<DDS_AsyncWaitSetGlobals *> g_asyncWaitSetGlobalsInstance {nullptr};
std::atomic<DDS_Long> g_isGlobalsInstanceInitialized {0};
/* Asynchronous wait sets alive: they use the instance, which stays while any is. */
std::atomic<DDS_Long> g_liveWaitSets {0};

/* Serialises the instance's teardown against threads ending with a registry worker: an ending
 * thread's destructor re-checks the instance under it before it destroys anything. */
std::mutex g_instanceMutex;

ZIZOWorkerPerThread *registryOf(DDS_AsyncWaitSetGlobals *globals)
{
    return globals != nullptr
                   ? std::atomic_ref<ZIZOWorkerPerThread *>(globals->worker_per_thread).load(std::memory_order_acquire)
                   : nullptr;
}

/* Makes the worker registry and the key; the caller holds the factory lock. The registry keeps its
 * key in a thread-specific-storage factory of the globals' own, since the globals can outlive the
 * participant factory (asynchronous wait sets still alive at its deletion). */
bool initializeConcurrency(DDS_AsyncWaitSetGlobals *globals, ZIZOWorkerFactory *workerFactory)
{
    if (registryOf(globals) != nullptr) {
        return true;
    }
    VOXOsapiTssFactory *tssFactory = VOXOsapiThread_createTssFactory(nullptr);
    ZIZOWorkerPerThread *registry =
            tssFactory != nullptr
                    ? ZIZOWorkerPerThread_newWithTss(workerFactory, tssFactory, DDS_AsyncWaitSetGlobals_workerTssDestructor)
                    : nullptr;
    if (registry == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "ZIZOWorkerPerThread");
        if (tssFactory != nullptr) {
            VOXOsapiThread_deleteTssFactory(tssFactory);
        }
        return false;
    }
    globals->tss_factory = registry->tss_factory;
    if (globals->tss_key_created == 0) {
        if (!VOXOsapiThread_createKey(&globals->tss_key, globals->tss_factory)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_CREATE_FAILURE_s,
                             "thread-specific storage for WSCT");
            ZIZOWorkerPerThread_delete(registry);
            VOXOsapiThread_deleteTssFactory(tssFactory);
            globals->tss_factory = nullptr;
            return false;
        }
        globals->tss_key_created = 1;
    }
    /* Published last: a reader that sees the registry also sees the key. */
    std::atomic_ref<ZIZOWorkerPerThread *>(globals->worker_per_thread).store(registry, std::memory_order_release);
    return true;
}

/* The participant factory's process hooks. */
DDS_Boolean onFactoryCreated(DDS_DomainParticipantFactory *factory)
{
    return DDS_AsyncWaitSetGlobals_create_instance(factory) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void onFactoryDeleted(DDS_DomainParticipantFactory *)
{
    DDS_AsyncWaitSetGlobals_finalize_instance();
}

DDS_ReturnCode_t onUnregisterThread(DDS_DomainParticipantFactory *)
{
    DDS_AsyncWaitSetGlobals *globals = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
    return globals != nullptr ? DDS_AsyncWaitSetGlobals_unregisterThread(globals) : DDS_RETCODE_OK;
}

const DDS_DomainParticipantFactoryProcessHooks kHooks = {onFactoryCreated, onFactoryDeleted, onUnregisterThread};

/* Installed when the library loads, before any factory can be made. */
[[maybe_unused]] const bool g_hooksInstalled = [] {
    DDS_DomainParticipantFactory_set_process_hooksI(&kHooks);
    return true;
}();

}  // namespace

extern "C" {

DDS_Boolean DDS_AsyncWaitSetGlobals_initialize(struct DDS_AsyncWaitSetGlobals *globals,
                                               DDS_DomainParticipantFactory *factory)
{
    std::memset(static_cast<void *>(globals), 0, sizeof(*globals));
    globals->participant_factory = factory;
    globals->tss_key = VOXOsapiThread_getInvalidTssKey();
    return DDS_BOOLEAN_TRUE;
}

void DDS_AsyncWaitSetGlobals_finalize(struct DDS_AsyncWaitSetGlobals *globals)
{
    ZIZOWorkerPerThread *registry = registryOf(globals);
    if (registry != nullptr) {
        std::atomic_ref<ZIZOWorkerPerThread *>(globals->worker_per_thread).store(nullptr, std::memory_order_release);
        ZIZOWorkerPerThread_delete(registry);
    }
    if (globals->tss_key_created != 0) {
        if (!VOXOsapiThread_deleteKey(globals->tss_factory, globals->tss_key)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s",
                                     "awst tss key");
        }
        globals->tss_key_created = 0;
    }
    /* The globals' own TSS factory (the registry's); the worker factory is the process's. */
    if (globals->tss_factory != nullptr) {
        VOXOsapiThread_deleteTssFactory(globals->tss_factory);
        globals->tss_factory = nullptr;
    }
}

struct DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory *factory)
{
    if (g_isGlobalsInstanceInitialized.load(std::memory_order_acquire) != 0) {
        DDS_AsyncWaitSetGlobals *existing = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
        DDS_DomainParticipantFactory *none = nullptr;
        if (existing != nullptr && factory != nullptr) {
            /* Kept from a factory that is gone: the new factory adopts it. */
            std::atomic_ref<DDS_DomainParticipantFactory *>(existing->participant_factory)
                    .compare_exchange_strong(none, factory);
        }
        return existing;
    }
    DDS_AsyncWaitSetGlobals *globals = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&globals, struct DDS_AsyncWaitSetGlobals)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(struct DDS_AsyncWaitSetGlobals)));
        return nullptr;
    }
    DDS_AsyncWaitSetGlobals_initialize(globals, factory);
    g_asyncWaitSetGlobalsInstance.store(globals, std::memory_order_release);
    g_isGlobalsInstanceInitialized.store(1, std::memory_order_release);
    return globals;
}

struct DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_get_instance(void)
{
    DDS_AsyncWaitSetGlobals *globals = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
    if (globals == nullptr) {
        /* The participant factory makes the instance; make the factory when nobody has yet. */
        if (DDS_DomainParticipantFactory_get_instance() == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "concurrency");
            return nullptr;
        }
        globals = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
        if (globals == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "AsyncWaitSet globals");
            return nullptr;
        }
    }
    if (registryOf(globals) != nullptr) {
        return globals;
    }
    DDS_DomainParticipantFactory *factory =
            std::atomic_ref<DDS_DomainParticipantFactory *>(globals->participant_factory).load();
    ZIZOWorkerFactory *workerFactory =
            factory != nullptr ? DDS_DomainParticipantFactory_get_worker_factoryI(factory) : nullptr;
    bool ready = false;
    if (workerFactory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s,
                         "worker factory from DomainParticipantFactory");
    } else if (DDS_DomainParticipantFactory_lockI(factory) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "lock factory");
    } else {
        ready = initializeConcurrency(globals, workerFactory);
        if (DDS_DomainParticipantFactory_unlockI(factory) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "unlock factory");
            ready = false;
        }
    }
    if (!ready) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "concurrency");
        return nullptr;
    }
    return globals;
}

DDS_Boolean DDS_AsyncWaitSetGlobals_is_initialized(void)
{
    return g_isGlobalsInstanceInitialized.load(std::memory_order_acquire) != 0 ? DDS_BOOLEAN_TRUE
                                                                               : DDS_BOOLEAN_FALSE;
}

void DDS_AsyncWaitSetGlobals_countWaitSetI(DDS_Long change)
{
    g_liveWaitSets.fetch_add(change, std::memory_order_acq_rel);
}

DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_finalize_instance(void)
{
    if (g_liveWaitSets.load(std::memory_order_acquire) > 0) {
        /* Releasing it would leave those wait sets with a dangling record: keep it, without the
         * factory that is going away (the next factory's creation adopts it). */
        DDSLog_warn(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                    "AsyncWaitSet globals kept: AsyncWaitSets are still alive");
        DDS_AsyncWaitSetGlobals *kept = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
        if (kept != nullptr) {
            std::atomic_ref<DDS_DomainParticipantFactory *>(kept->participant_factory).store(nullptr);
        }
        return DDS_RETCODE_OK;
    }
    std::lock_guard<std::mutex> teardown(g_instanceMutex);
    DDS_AsyncWaitSetGlobals *globals = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
    if (g_isGlobalsInstanceInitialized.load(std::memory_order_acquire) != 0 && globals != nullptr) {
        g_isGlobalsInstanceInitialized.store(0, std::memory_order_release);
        g_asyncWaitSetGlobalsInstance.store(nullptr, std::memory_order_release);
        DDS_AsyncWaitSetGlobals_finalize(globals);
        VOXOsapiHeap_freeStructure(globals);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_unregisterThread(struct DDS_AsyncWaitSetGlobals *globals)
{
    if (globals == nullptr || globals->tss_key_created == 0) {
        return DDS_RETCODE_OK;
    }
    if (DDS_AsyncWaitSetGlobals_getThreadSpecific(globals) != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "cannot unregister a thread owned by an AsyncWaitSet");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_AsyncWaitSetGlobals_deleteWorker(globals);
    return DDS_RETCODE_OK;
}

struct DDS_AsyncWaitSetThread *DDS_AsyncWaitSetGlobals_getThreadSpecific(struct DDS_AsyncWaitSetGlobals *globals)
{
    if (globals == nullptr || globals->tss_key_created == 0) {
        return nullptr;
    }
    return static_cast<DDS_AsyncWaitSetThread *>(VOXOsapiThread_getTss(globals->tss_key));
}

DDS_Boolean DDS_AsyncWaitSetGlobals_setThreadSpecific(struct DDS_AsyncWaitSetGlobals *globals,
                                                      struct DDS_AsyncWaitSetThread *thread)
{
    if (globals == nullptr || globals->tss_key_created == 0 || !VOXOsapiThread_setTss(globals->tss_key, thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "store WSCT in thread-specific storage");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

struct ZIZOWorkerFactory *DDS_AsyncWaitSetGlobals_workerFactoryI(struct DDS_AsyncWaitSetGlobals *globals)
{
    ZIZOWorkerPerThread *registry = registryOf(globals);
    return registry != nullptr ? registry->worker_factory : nullptr;
}

struct ZIZOWorker *DDS_AsyncWaitSetGlobals_getWorker(struct DDS_AsyncWaitSetGlobals *globals)
{
    ZIZOWorkerPerThread *registry = registryOf(globals);
    ZIZOWorker *worker = ZIZOWorkerPerThread_getWorker(registry);
    /* A thread that only calls the public operations gets its worker on its first call; it is
     * destroyed when the thread ends. */
    return worker != nullptr ? worker : ZIZOWorkerPerThread_createWorker(registry, nullptr);
}

struct ZIZOWorker *DDS_AsyncWaitSetGlobals_createWorker(struct DDS_AsyncWaitSetGlobals *globals, const char *name)
{
    return ZIZOWorkerPerThread_createWorker(registryOf(globals), name);
}

void DDS_AsyncWaitSetGlobals_deleteWorker(struct DDS_AsyncWaitSetGlobals *globals)
{
    ZIZOWorkerPerThread *registry = registryOf(globals);
    if (registry != nullptr) {
        ZIZOWorkerPerThread_deleteWorker(registry);
    }
}

struct ZIZOWorker *DDS_AsyncWaitSetGlobals_createDdsWorker(struct DDS_AsyncWaitSetGlobals *globals, const char *name)
{
    DDS_DomainParticipantFactory *factory =
            globals != nullptr ? std::atomic_ref<DDS_DomainParticipantFactory *>(globals->participant_factory).load()
                               : nullptr;
    return factory != nullptr ? DDS_DomainParticipantFactory_create_worker_per_threadI(factory, name) : nullptr;
}

void DDS_AsyncWaitSetGlobals_deleteWorkerI(struct DDS_AsyncWaitSetGlobals *globals, struct ZIZOWorker *worker)
{
    ZIZOWorkerFactory *workerFactory = DDS_AsyncWaitSetGlobals_workerFactoryI(globals);
    if (workerFactory != nullptr && worker != nullptr) {
        ZIZOWorkerFactory_destroyWorkerEx(workerFactory, worker, worker);
    }
}

void DDS_AsyncWaitSetGlobals_deleteDdsWorkerI(struct DDS_AsyncWaitSetGlobals *globals, struct ZIZOWorker *worker)
{
    DDS_DomainParticipantFactory *factory =
            globals != nullptr ? std::atomic_ref<DDS_DomainParticipantFactory *>(globals->participant_factory).load()
                               : nullptr;
    ZIZOWorkerFactory *workerFactory =
            factory != nullptr ? DDS_DomainParticipantFactory_get_worker_factoryI(factory) : nullptr;
    if (workerFactory != nullptr && worker != nullptr) {
        ZIZOWorkerFactory_destroyWorkerEx(workerFactory, worker, worker);
    }
}

/* Runs on a thread that ends holding a registry worker. The instance is re-checked under the
 * teardown mutex rather than the participant factory's lock: the factory's deletion finalizes the
 * globals while holding that lock and may wait for threads, and the instance may be gone by the
 * time the destructor runs. A registry whose key is gone no longer owns the worker. */
void DDS_AsyncWaitSetGlobals_workerTssDestructor(void *worker)
{
    if (worker == nullptr || g_isGlobalsInstanceInitialized.load(std::memory_order_acquire) == 0) {
        return;
    }
    std::lock_guard<std::mutex> teardown(g_instanceMutex);
    DDS_AsyncWaitSetGlobals *globals = g_asyncWaitSetGlobalsInstance.load(std::memory_order_acquire);
    ZIZOWorkerPerThread *registry = registryOf(globals);
    if (registry != nullptr && VOXOsapiThread_isTssKeyValid(registry->tss_key)) {
        DDS_AsyncWaitSetGlobals_deleteWorkerI(globals, static_cast<ZIZOWorker *>(worker));
    }
}

}  // extern "C"
