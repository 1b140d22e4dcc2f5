/* Registries of per-thread workers kept in a thread-specific key of their own (see zizo_worker.h). */
#include <new>

#include "osapi/osapi_thread.h"
#include "zizo/zizo_worker.h"

extern "C" {

VOXDllExport struct ZIZOWorkerPerThread *ZIZOWorkerPerThread_newWithTss(struct ZIZOWorkerFactory *workerFactory,
                                                                        struct VOXOsapiTssFactory *tssFactory,
                                                                        ZIZOThreadExitWorkerDestructor destructor)
{
    if (workerFactory == nullptr || tssFactory == nullptr) {
        return nullptr;
    }
    auto *self = new (std::nothrow) ZIZOWorkerPerThread{workerFactory, tssFactory, VOXOsapiThread_getInvalidTssKey()};
    if (self == nullptr) {
        return nullptr;
    }
    /* The thread-exit destructor takes the stored value, which is the worker. */
    if (!VOXOsapiThread_createKeyWithDtor(&self->tss_key, tssFactory, destructor)) {
        delete self;
        return nullptr;
    }
    return self;
}

VOXDllExport void ZIZOWorkerPerThread_delete(struct ZIZOWorkerPerThread *self)
{
    if (self == nullptr) {
        return;
    }
    /* The deleting thread's own worker goes with the registry (a main thread runs no thread-exit
     * destructors); other threads give theirs back when they end or call deleteWorker. */
    ZIZOWorkerPerThread_deleteWorker(self);
    VOXOsapiThread_deleteKey(self->tss_factory, self->tss_key);
    delete self;
}

VOXDllExport struct ZIZOWorker *ZIZOWorkerPerThread_getWorker(struct ZIZOWorkerPerThread *self)
{
    return self != nullptr ? static_cast<ZIZOWorker *>(VOXOsapiThread_getTss(self->tss_key)) : nullptr;
}

VOXDllExport struct ZIZOWorker *ZIZOWorkerPerThread_createWorker(struct ZIZOWorkerPerThread *self, const char *name)
{
    if (self == nullptr) {
        return nullptr;
    }
    if (ZIZOWorker *bound = ZIZOWorkerPerThread_getWorker(self)) {
        return bound;
    }
    ZIZOWorker *worker = ZIZOWorkerFactory_createWorker(self->worker_factory, name);
    if (worker == nullptr) {
        return nullptr;
    }
    if (!VOXOsapiThread_setTss(self->tss_key, worker)) {
        ZIZOWorkerFactory_destroyWorkerEx(self->worker_factory, worker, worker);
        return nullptr;
    }
    return worker;
}

VOXDllExport int ZIZOWorkerPerThread_deleteWorker(struct ZIZOWorkerPerThread *self)
{
    ZIZOWorker *worker = ZIZOWorkerPerThread_getWorker(self);
    if (worker == nullptr) {
        return 1;
    }
    VOXOsapiThread_setTss(self->tss_key, nullptr);
    return ZIZOWorkerFactory_destroyWorkerEx(self->worker_factory, worker, worker);
}

}  // extern "C"
