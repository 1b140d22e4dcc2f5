/* Workers, the worker factory and leveled exclusive areas.
 *
 * A worker (ZIZOWorker) is the context of the thread that uses it: it belongs to one worker
 * factory, has a name, a log-category word, the stack of exclusive areas it holds and one slot
 * per per-worker object. Every core operation that locks, blocks or changes state takes the
 * calling thread's worker as its last argument.
 *
 * An exclusive area (ZIZOExclusiveArea) is a lock with a name and a 32-bit level. A worker that
 * holds areas may enter only an area of a strictly higher level than the highest it holds, or an
 * area it already holds (re-entry, counted). Any other entry is refused at once (it would risk a
 * deadlock), so two threads never wait on each other through areas. Entering an area that another
 * thread holds blocks until that thread leaves it as often as it entered it.
 *
 * Per-thread workers: the factory keeps, for each thread, the worker bound to it. A worker that
 * the factory creates for a thread is owned by that thread and destroyed when the thread ends (or
 * by ZIZOWorkerFactory_destroyWorkerPerThread, or with the factory). */
#ifndef daduvoriraz_zizo_worker_h
#define daduvoriraz_zizo_worker_h

#include "osapi/osapi_types.h"

struct ZIZOWorkerFactory;
struct ZIZOWorker;
struct ZIZOExclusiveArea;
struct ZIZOObjectPerWorker;
struct VOXOsapiTssFactory;

/* Sizing of a worker factory: how many per-worker objects a worker holds when it first needs
 * storage for them, and how many it may hold at most (also the most per-worker object
 * descriptions the factory accepts). */
struct ZIZOWorkerFactoryProperty {
    int32_t initialObjectsPerWorker;
    int32_t maxObjectsPerWorker;
};
#define ZIZO_WORKER_FACTORY_PROPERTY_DEFAULT {1024, 261120}

/* Name given to an exclusive area created without one. */
#define ZIZO_EXCLUSIVE_AREA_UNNAMED "UNNAMED_EA"
/* Name given to a worker created without one. */
#define ZIZO_WORKER_UNNAMED "UNNAMED_WORKER"
/* Highest held level of a worker that holds no exclusive area. */
#define ZIZO_EXCLUSIVE_AREA_LEVEL_NONE INT32_MIN

/* Builds a worker's instance of a per-worker object; NULL when it cannot. */
typedef void *(*ZIZOObjectPerWorkerCreateFunction)(void *param, struct ZIZOWorker *worker);
/* Releases a worker's instance of a per-worker object. */
typedef void (*ZIZOObjectPerWorkerDestroyFunction)(void *object, void *param, struct ZIZOWorker *worker);

VOX_EXTERN_C_BEGIN

/* ---- Worker factory ---- */

/* NULL property: ZIZO_WORKER_FACTORY_PROPERTY_DEFAULT. The property must have
 * 0 <= initialObjectsPerWorker <= maxObjectsPerWorker and maxObjectsPerWorker >= 1.
 * NULL on failure (logged). */
VOXDllExport struct ZIZOWorkerFactory *ZIZOWorkerFactory_newWithProperty(
        const struct ZIZOWorkerFactoryProperty *property, const char *name);
/* Destroys the factory with every worker, per-worker object description and exclusive area that
 * it still has. NULL is accepted. No thread may be using the factory any more. */
VOXDllExport void ZIZOWorkerFactory_delete(struct ZIZOWorkerFactory *self);
VOXDllExport const char *ZIZOWorkerFactory_getName(const struct ZIZOWorkerFactory *self);

/* A new worker of the factory, not bound to any thread. NULL name: ZIZO_WORKER_UNNAMED. */
VOXDllExport struct ZIZOWorker *ZIZOWorkerFactory_createWorker(
        struct ZIZOWorkerFactory *self, const char *name);
/* Destroys a worker of this factory: its per-worker objects are destroyed, the areas it still
 * holds on the calling thread are left (logged). actingWorker is the calling thread's worker
 * (may be the worker itself). Non-zero on success; a worker of another factory is refused. */
VOXDllExport int ZIZOWorkerFactory_destroyWorkerEx(
        struct ZIZOWorkerFactory *self, struct ZIZOWorker *worker, struct ZIZOWorker *actingWorker);

/* The worker bound to the calling thread, or NULL when it has none. */
VOXDllExport struct ZIZOWorker *ZIZOWorkerFactory_getWorkerPerThread(struct ZIZOWorkerFactory *self);
/* The worker bound to the calling thread; when it has none, a new worker of that name that the
 * thread owns (destroyed when the thread ends). NULL when none can be had. */
VOXDllExport struct ZIZOWorker *ZIZOWorkerFactory_createWorkerPerThread(
        struct ZIZOWorkerFactory *self, const char *name);
/* ZIZOWorkerFactory_createWorkerPerThread with the default worker name. */
VOXDllExport struct ZIZOWorker *ZIZOWorkerFactory_assertWorkerPerThread(struct ZIZOWorkerFactory *self);
/* Unbinds the calling thread's worker and destroys the worker that the thread owns, if any.
 * Non-zero on success (also when the thread had nothing). */
VOXDllExport int ZIZOWorkerFactory_destroyWorkerPerThread(struct ZIZOWorkerFactory *self);

/* The destructor of the workers that threads own: when a thread ends, each live worker it owned
 * of this factory is handed to `destructor` (the worker as its only argument) instead of being
 * destroyed directly. The destructor runs on the ending thread while the factory cannot be deleted,
 * and is expected to destroy the worker (ZIZOWorkerFactory_destroyWorkerEx). NULL restores the
 * direct destruction. */
typedef void (*ZIZOThreadExitWorkerDestructor)(void *worker);
VOXDllExport void ZIZOWorkerFactory_setThreadExitDestructor(struct ZIZOWorkerFactory *self,
                                                            ZIZOThreadExitWorkerDestructor destructor);

/* A registry of per-thread workers of one worker factory, apart from the factory's own per-thread
 * binding: each thread's worker sits in a thread-specific key of the registry's own, and when a
 * thread that has one ends (and thread-specific destructors run) the worker is handed to the
 * registry's destructor, which is expected to destroy it. Each thread reaches only its own entry. */
struct ZIZOWorkerPerThread {
    struct ZIZOWorkerFactory *worker_factory;
    struct VOXOsapiTssFactory *tss_factory;
    int32_t tss_key;
};
/* A registry over the worker factory, its key made with the TSS factory; NULL when the key cannot
 * be made. */
VOXDllExport struct ZIZOWorkerPerThread *ZIZOWorkerPerThread_newWithTss(struct ZIZOWorkerFactory *workerFactory,
                                                                        struct VOXOsapiTssFactory *tssFactory,
                                                                        ZIZOThreadExitWorkerDestructor destructor);
/* Destroys the calling thread's worker, deletes the key (no destructor runs for it afterwards) and
 * the registry. Workers other threads still hold stay with their worker factory, which destroys
 * them with itself. NULL is accepted. */
VOXDllExport void ZIZOWorkerPerThread_delete(struct ZIZOWorkerPerThread *self);
/* The calling thread's worker in the registry, NULL when it has none. */
VOXDllExport struct ZIZOWorker *ZIZOWorkerPerThread_getWorker(struct ZIZOWorkerPerThread *self);
/* The calling thread's worker; when it has none, a new worker of that name bound to it. NULL when
 * none can be had. */
VOXDllExport struct ZIZOWorker *ZIZOWorkerPerThread_createWorker(struct ZIZOWorkerPerThread *self, const char *name);
/* Unbinds and destroys the calling thread's worker, if any. Non-zero on success (also when the
 * thread had none). */
VOXDllExport int ZIZOWorkerPerThread_deleteWorker(struct ZIZOWorkerPerThread *self);

/* Exclusive areas of the factory. NULL name: ZIZO_EXCLUSIVE_AREA_UNNAMED. NULL on failure. */
VOXDllExport struct ZIZOExclusiveArea *ZIZOWorkerFactory_createExclusiveAreaEx(
        struct ZIZOWorkerFactory *self, int32_t level, const char *name);
/* Non-zero on success; an area of another factory, or one that a thread holds, is refused. */
VOXDllExport int ZIZOWorkerFactory_destroyExclusiveArea(
        struct ZIZOWorkerFactory *self, struct ZIZOExclusiveArea *ea);

/* Describes an object that every worker of the factory gets on demand: createFn builds a
 * worker's instance the first time ZIZOWorker_assertObject asks for it, destroyFn releases it
 * when the worker or the description is destroyed. NULL when the factory has as many
 * descriptions as a worker may hold objects, or on allocation failure. */
VOXDllExport struct ZIZOObjectPerWorker *ZIZOWorkerFactory_createObjectPerWorker(
        struct ZIZOWorkerFactory *self, ZIZOObjectPerWorkerCreateFunction createFn,
        ZIZOObjectPerWorkerDestroyFunction destroyFn, void *param);
/* Destroys every worker's instance of the object, then the description. The destroy functions
 * run on the calling thread (worker: the calling thread's worker, may be NULL) and must not call
 * the factory. No other thread may use the description meanwhile. */
VOXDllExport void ZIZOWorkerFactory_destroyObjectPerWorker(
        struct ZIZOWorkerFactory *self, struct ZIZOObjectPerWorker *description,
        struct ZIZOWorker *worker);

/* The process-wide worker factory of the core (NULL until installed). */
VOXDllExport void ZIZOWorkerGlobals_setWorkerFactory(struct ZIZOWorkerFactory *factory);
VOXDllExport struct ZIZOWorkerFactory *ZIZOWorkerGlobals_getWorkerFactory(void);

/* ---- Worker ---- */

VOXDllExport const char *ZIZOWorker_getName(const struct ZIZOWorker *self);
VOXDllExport struct ZIZOWorkerFactory *ZIZOWorker_getWorkerFactory(const struct ZIZOWorker *self);
/* Log-category word of the worker's logging context (0 when created). */
VOXDllExport uint32_t ZIZOWorker_getLogCategory(const struct ZIZOWorker *self);
VOXDllExport void ZIZOWorker_setLogCategory(struct ZIZOWorker *self, uint32_t category);

/* Binds the worker to the calling thread as its worker for the worker's factory (the thread's
 * own worker, if any, stays owned by the thread). Non-zero on success; failure logged with
 * ZIZO_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s. */
VOXDllExport int ZIZOWorker_associateThread(struct ZIZOWorker *self);

/* Enters the area (reserved: pass NULL). Non-zero on success. Refused without blocking (0,
 * logged with ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s) when the worker holds areas and
 * `ea` is neither one of them nor of a strictly higher level than all of them. */
VOXDllExport int ZIZOWorker_enterExclusiveArea(
        struct ZIZOWorker *self, void *reserved, struct ZIZOExclusiveArea *ea);
/* Leaves the area once. Non-zero on success; 0 (logged) when the worker does not hold it. */
VOXDllExport int ZIZOWorker_leaveExclusiveArea(
        struct ZIZOWorker *self, void *reserved, struct ZIZOExclusiveArea *ea);
/* Level of the highest area the worker holds; ZIZO_EXCLUSIVE_AREA_LEVEL_NONE when none. */
VOXDllExport int32_t ZIZOWorker_getHighestHeldLevel(const struct ZIZOWorker *self);
/* Non-zero when the worker holds the area. */
VOXDllExport int ZIZOWorker_holdsExclusiveArea(const struct ZIZOWorker *self, const struct ZIZOExclusiveArea *ea);

/* The worker's instance of a per-worker object; NULL when it has none yet. */
VOXDllExport void *ZIZOWorker_getObject(struct ZIZOWorker *self, const struct ZIZOObjectPerWorker *description);
/* The worker's instance, created through the description when it has none. NULL when the
 * create function fails or storage cannot be had. Use only on the worker's thread. */
VOXDllExport void *ZIZOWorker_assertObject(struct ZIZOWorker *self, const struct ZIZOObjectPerWorker *description);

/* ---- Exclusive area ---- */

/* The area's level (0 for NULL). */
VOXDllExport int32_t ZIZOExclusiveArea_getLevel(const struct ZIZOExclusiveArea *self);
VOXDllExport const char *ZIZOExclusiveArea_getName(const struct ZIZOExclusiveArea *self);

VOX_EXTERN_C_END

#endif
