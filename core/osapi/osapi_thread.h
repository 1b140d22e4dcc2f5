/* Threads, thread factories and thread-specific storage (TSS). */
#ifndef daduvoriraz_osapi_thread_h
#define daduvoriraz_osapi_thread_h

#include "osapi/osapi_types.h"

struct VOXOsapiSemaphore;

/* CPU set of a thread: CPU n (0 to 1023) is bit n % 32 of bits[n / 32]. */
#define VOX_OSAPI_CPU_BITMAP_WORDS 32
#define VOX_OSAPI_CPU_BITMAP_CPU_MAX 1024
#define VOX_OSAPI_CPU_ROTATION_NONE 0
#define VOX_OSAPI_CPU_ROTATION_ROUND_ROBIN 1  /* each new thread is bound to the next CPU of the set */
struct VOXOsapiCpuBitmap {
    uint32_t bits[VOX_OSAPI_CPU_BITMAP_WORDS];
    int32_t rotation;
    int32_t count;  /* number of distinct CPUs set; 0: no binding */
    int32_t uses;
};

/* Thread options (kind mask). Only REALTIME_PRIORITY changes how a thread is created: with it
 * the priority is applied under the round-robin real-time policy, when the process may. */
#define VOX_OSAPI_THREAD_OPTION_FLOATING_POINT    0x01
#define VOX_OSAPI_THREAD_OPTION_STDIO             0x02
#define VOX_OSAPI_THREAD_OPTION_REALTIME_PRIORITY 0x08
#define VOX_OSAPI_THREAD_OPTION_PRIORITY_ENFORCE  0x10
#define VOX_OSAPI_THREAD_PRIORITY_DEFAULT   (-9999999)
#define VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT (-1)
/* The stack a thread started with the default stack size gets (the process's stack limit when
 * that is smaller): the system's default is the stack limit, 8 MiB of address space per thread
 * on most hosts. */
#define VOX_OSAPI_THREAD_STACK_SIZE_BOUND (2 * 1024 * 1024)
/* Arenas glibc's malloc may make for the whole process once the library starts a thread, unless
 * the application chose a number (MALLOC_ARENA_MAX, the glibc.malloc.arena_max tunable): each
 * arena reserves 64 MiB of address space, and glibc otherwise gives each new thread one of its
 * own, up to eight per CPU. */
#define VOX_OSAPI_MALLOC_ARENA_BOUND 4
/* Longest thread name kept (longer names are cut); the system shows at most 15 characters. */
#define VOX_OSAPI_THREAD_NAME_MAX 63

typedef void *(*VOXOsapiThreadOnSpawnedMethod)(void *param);

struct VOXOsapiThread;
struct VOXOsapiThreadFactory;
struct VOXOsapiTssFactory;

/* Thread-factory callbacks: create returns an opaque thread handle (NULL on failure), destroy
 * waits for that thread to end and releases it. */
typedef void *(*VOXOsapiThreadFactoryCreateFunction)(
        struct VOXOsapiThreadFactory *factory, const char *name, int priority, int options,
        int stackSize, const struct VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine,
        void *param);
typedef void (*VOXOsapiThreadFactoryDestroyFunction)(struct VOXOsapiThreadFactory *factory, void *thread);

/* TSS key: a 32-bit value; VOX_OSAPI_TSS_KEY_INVALID is never a valid key. */
typedef int32_t VOXOsapiTssKey;
#define VOX_OSAPI_TSS_KEY_INVALID (-1)
/* Keys that can exist at the same time in the process. */
#define VOX_OSAPI_TSS_KEY_MAX 1024
typedef void (*VOXOsapiTssDestructor)(void *value);

VOX_EXTERN_C_BEGIN

/* Starts a thread running routine(param). name may be NULL; priority and stackSize take the
 * DEFAULT values above or real ones (a stack below the system minimum is raised to it; the
 * default stack is VOX_OSAPI_THREAD_STACK_SIZE_BOUND at most); cpuSet may be NULL. The first
 * call bounds malloc's arenas (VOX_OSAPI_MALLOC_ARENA_BOUND). NULL on failure (logged). */
VOXDllExport struct VOXOsapiThread *VOXOsapiThread_new(
        const char *name, int priority, int options, int stackSize,
        const struct VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine, void *param);
/* Waits for the thread's routine to return; its result goes to *result when given. TRUE once the
 * thread has ended (also on later calls); FALSE for NULL or when called from the thread itself. */
VOXDllExport VOXBoolean VOXOsapiThread_join(struct VOXOsapiThread *self, void **result);
/* Waits for the thread to end (unless called from the thread itself, which then releases the
 * record when its routine returns) and releases the record. */
VOXDllExport void VOXOsapiThread_delete(struct VOXOsapiThread *self);
/* Name given at creation (cut to VOX_OSAPI_THREAD_NAME_MAX), "" when none. */
VOXDllExport const char *VOXOsapiThread_getName(const struct VOXOsapiThread *self);

/* Sleeps the calling thread for the given time (NULL or negative: returns at once; infinite or
 * longer than 100 years: sleeps 100 years). */
VOXDllExport void VOXOsapiThread_sleep(const struct VOXNtpTime *duration);
/* Kernel id of the calling thread, unique among the process's live threads. */
VOXDllExport uint64_t VOXOsapiThread_getCurrentThreadID(void);

/* CPU bitmaps. */
VOXDllExport VOXBoolean VOXOsapiCpuBitmap_equals(const struct VOXOsapiCpuBitmap *a, const struct VOXOsapiCpuBitmap *b);
/* Sets CPU n (0 to 1023; others are refused with FALSE) and keeps count up to date. */
VOXDllExport VOXBoolean VOXOsapiCpuBitmap_set(struct VOXOsapiCpuBitmap *self, int cpu);

/* Thread factories. A factory made with _new calls createFn and deleteFn; the default factory
 * starts VOXOsapiThread threads (its handles are struct VOXOsapiThread *). */
VOXDllExport struct VOXOsapiThreadFactory *VOXOsapiThreadFactory_new(
        VOXOsapiThreadFactoryCreateFunction createFn, VOXOsapiThreadFactoryDestroyFunction deleteFn,
        void *userObject);
VOXDllExport struct VOXOsapiThreadFactory *VOXOsapiThreadFactory_newDefault(void);
VOXDllExport void *VOXOsapiThreadFactory_getUserObject(const struct VOXOsapiThreadFactory *self);
VOXDllExport void *VOXOsapiThreadFactory_createThread(
        struct VOXOsapiThreadFactory *self, const char *name, int priority, int options, int stackSize,
        const struct VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine, void *param);
VOXDllExport void VOXOsapiThreadFactory_destroyThread(struct VOXOsapiThreadFactory *self, void *thread);
VOXDllExport void VOXOsapiThreadFactory_delete(struct VOXOsapiThreadFactory *self);

/* Thread-specific storage. Keys come from a TSS factory; the factory serialises its key
 * bookkeeping with the given mutex semaphore (NULL: an internal lock). Deleting the factory
 * deletes the keys it still has. */
VOXDllExport struct VOXOsapiTssFactory *VOXOsapiThread_createTssFactory(struct VOXOsapiSemaphore *mutex);
VOXDllExport void VOXOsapiThread_deleteTssFactory(struct VOXOsapiTssFactory *factory);
VOXDllExport VOXOsapiTssKey VOXOsapiThread_getInvalidTssKey(void);
/* Create a key into *key (invalid on failure). TRUE on success. */
VOXDllExport VOXBoolean VOXOsapiThread_createKey(VOXOsapiTssKey *key, struct VOXOsapiTssFactory *factory);
/* As createKey; when TSS destructors are enabled, destructor(value) runs at the exit of every
 * thread (other than the main thread) whose value under the key is not NULL. */
VOXDllExport VOXBoolean VOXOsapiThread_createKeyWithDtor(VOXOsapiTssKey *key, struct VOXOsapiTssFactory *factory,
                                                         VOXOsapiTssDestructor destructor);
/* Deletes a key of that factory; values still stored under it are dropped without destructor. */
VOXDllExport VOXBoolean VOXOsapiThread_deleteKey(struct VOXOsapiTssFactory *factory, VOXOsapiTssKey key);
VOXDllExport VOXBoolean VOXOsapiThread_isTssKeyValid(VOXOsapiTssKey key);
/* The calling thread's value under the key; NULL when none or the key is not valid. */
VOXDllExport void *VOXOsapiThread_getTss(VOXOsapiTssKey key);
VOXDllExport VOXBoolean VOXOsapiThread_setTss(VOXOsapiTssKey key, void *value);
/* Whether key destructors run at thread exit (enabled by default). */
VOXDllExport void VOXOsapiThread_enableTssDestructors(VOXBoolean enable);
VOXDllExport VOXBoolean VOXOsapiThread_tssDestructorsAreEnabled(void);

VOX_EXTERN_C_END

#endif
