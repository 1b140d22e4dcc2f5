/* Internal to the core: the records behind workers, worker factories and exclusive areas, shared
 * by the worker and the condition code. */
#ifndef daduvoriraz_zizo_worker_impl_h
#define daduvoriraz_zizo_worker_impl_h

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "osapi/osapi_heap.h"
#include "zizo/zizo_log.h"
#include "zizo/zizo_worker.h"

struct ZIZOExclusiveArea {
    ZIZOWorkerFactory *factory;
    ZIZOExclusiveArea *next;      /* the factory's list */
    ZIZOExclusiveArea *previous;
    int32_t level;
    char *name;
    std::mutex mutex;             /* locked for as long as a thread holds the area */
    std::atomic<std::thread::id> owner;  /* the holding thread; default id when free */
    int32_t depth;                /* how often the owner entered; touched by the owner only */
};

struct ZIZOObjectSlot {
    void *object;
    ZIZOObjectPerWorkerDestroyFunction destroyFn;
    void *param;
};

struct ZIZOWorker {
    ZIZOWorkerFactory *factory;
    ZIZOWorker *next;             /* the factory's list */
    ZIZOWorker *previous;
    uint64_t serial;              /* unique in the process: tells a live worker from a reused address */
    char *name;
    uint32_t logCategory;
    ZIZOExclusiveArea **held;     /* areas held, in entry order; a re-entry appears again */
    int32_t heldCount;
    int32_t heldCapacity;
    ZIZOObjectSlot *objects;      /* indexed by the description's index */
    int32_t objectCapacity;
};

struct ZIZOObjectPerWorker {
    ZIZOWorkerFactory *factory;
    int32_t index;
    ZIZOObjectPerWorkerCreateFunction createFn;
    ZIZOObjectPerWorkerDestroyFunction destroyFn;
    void *param;
};

struct ZIZOWorkerFactory {
    ZIZOWorkerFactory *next;      /* the process list of live factories */
    ZIZOWorkerFactory *previous;
    uint64_t serial;
    char *name;
    int32_t initialObjectsPerWorker;
    int32_t maxObjectsPerWorker;
    std::mutex mutex;             /* guards the lists and the description table */
    ZIZOWorker *workers;
    ZIZOExclusiveArea *areas;
    ZIZOObjectPerWorker **descriptions;
    int32_t descriptionCapacity;
    /* Changes whenever a worker is destroyed: per-thread bindings checked at the current value
     * need no check against the worker list. */
    std::atomic<uint64_t> workerEpoch;
    /* Run, when set, instead of the plain destruction for a worker that a thread owned when the
     * thread ends (see ZIZOWorkerFactory_setThreadExitDestructor). */
    std::atomic<ZIZOThreadExitWorkerDestructor> threadExitDestructor;
};

namespace zizo {

/* Grows (or first allocates) a heap array of `count` elements of `elementSize` bytes; the new
 * elements are zero. The array is unchanged on failure. */
bool resizeHeapArray(void **array, size_t oldCount, size_t count, size_t elementSize);
void freeHeapArray(void *array);
/* A heap copy of `text`; NULL on failure. */
char *duplicateString(const char *text);

}  // namespace zizo

#endif
