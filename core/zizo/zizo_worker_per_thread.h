/* Internal to the core: the link between the worker code and the per-thread bindings. */
#ifndef daduvoriraz_zizo_worker_per_thread_h
#define daduvoriraz_zizo_worker_per_thread_h

#include <cstdint>

struct ZIZOWorkerFactory;
struct ZIZOWorker;

namespace zizo {

/* Per-thread side (zizo_worker_per_thread.cpp). */
/* Drops the calling thread's binding to the factory (the factory is being deleted). */
void forgetFactoryOnThisThread(uint64_t factorySerial);
/* Drops the calling thread's references to the worker (it is being destroyed). */
void forgetWorkerOnThisThread(uint64_t factorySerial, const ZIZOWorker *worker);

/* Worker side (zizo_worker.cpp). */
/* Whether the factory's list still holds this worker; the caller holds the factory's mutex. */
bool isWorkerAlive(ZIZOWorkerFactory *factory, const ZIZOWorker *worker, uint64_t serial);
/* Destroys a worker that an ending thread owned, when its factory and the worker still exist. */
void destroyOwnedWorkerAtThreadExit(uint64_t factorySerial, ZIZOWorker *worker, uint64_t workerSerial);

}  // namespace zizo

#endif
