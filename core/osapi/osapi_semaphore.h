/* Semaphores (recursive mutexes, binary and counting semaphores), the process global lock,
 * global-lock records usable from zero-initialised static storage, and barriers. */
#ifndef daduvoriraz_osapi_semaphore_h
#define daduvoriraz_osapi_semaphore_h

#include "osapi/osapi_types.h"

/* Kinds of VOXOsapiSemaphore_new. */
#define VOX_OSAPI_SEMAPHORE_KIND_MUTEX    0  /* recursive; given only by the thread that holds it */
#define VOX_OSAPI_SEMAPHORE_KIND_BINARY   1  /* starts not given; gives do not accumulate */
#define VOX_OSAPI_SEMAPHORE_KIND_COUNTING 2  /* starts at 0 (or the property's initial count) */

/* Status of take, give and barrier wait. */
#define VOX_OSAPI_SEMAPHORE_STATUS_OK      0x020200F8  /* taken / given / passed */
#define VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT 0x020200F9
#define VOX_OSAPI_SEMAPHORE_STATUS_ERROR   0x020200FA

/* Optional settings of a new semaphore (NULL: the defaults below). */
struct VOXOsapiSemaphoreProperty {
    int32_t initialCount; /* counting: first count, >= 0 (default 0); binary: 0 or 1; mutex: unused */
    int32_t maxCount;     /* counting: highest count, a give past it is an error (<= 0: no limit) */
};
#define VOX_OSAPI_SEMAPHORE_PROPERTY_DEFAULT {0, 0}

struct VOXOsapiSemaphore;
struct VOXOsapiBarrier;

/* Lock record usable from static storage that is all zero at load (no initialisation call).
 * Recursive. Its state lives outside the record once first used and is never released. */
struct VOXOsapiGlobalLock {
    void *impl;
};
#define VOX_OSAPI_GLOBAL_LOCK_INITIALIZER {NULL}

VOX_EXTERN_C_BEGIN

/* A new semaphore of the given kind, or NULL (unknown kind, bad property, out of memory). */
VOXDllExport struct VOXOsapiSemaphore *VOXOsapiSemaphore_new(
        int kind, const struct VOXOsapiSemaphoreProperty *property);
VOXDllExport void VOXOsapiSemaphore_delete(struct VOXOsapiSemaphore *self);
/* Waits until taken: timeout NULL waits without limit, a zero timeout only tries, a negative
 * timeout counts as zero. OK, TIMEOUT or ERROR (NULL semaphore). */
VOXDllExport int VOXOsapiSemaphore_take(struct VOXOsapiSemaphore *self, const struct VOXNtpTime *timeout);
/* OK, or ERROR (NULL semaphore, a mutex not held by the caller, a counting semaphore at its
 * maximum). */
VOXDllExport int VOXOsapiSemaphore_give(struct VOXOsapiSemaphore *self);

/* The process-wide global lock (recursive). TRUE on success. */
VOXDllExport VOXBoolean VOXOsapi_global_lock(void);
VOXDllExport VOXBoolean VOXOsapi_global_unlock(void);

/* Takes or gives a global-lock record. 0 on success, else an errno value (EINVAL for a NULL
 * record, EPERM for a give by a thread that does not hold it, ENOMEM). */
VOXDllExport int VOXOsapi_globalLock(struct VOXOsapiGlobalLock *lock);
VOXDllExport int VOXOsapi_globalUnlock(struct VOXOsapiGlobalLock *lock);

/* A barrier for `count` (>= 1) threads, or NULL. Each wait returns once `count` threads have
 * arrived in the current round; the barrier then starts a new round. */
VOXDllExport struct VOXOsapiBarrier *VOXOsapiBarrier_new(int count);
/* OK, or ERROR for a NULL barrier. */
VOXDllExport int VOXOsapiBarrier_wait(struct VOXOsapiBarrier *self);
VOXDllExport void VOXOsapiBarrier_delete(struct VOXOsapiBarrier *self);

VOX_EXTERN_C_END

#endif
