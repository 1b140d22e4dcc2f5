/*
 * Answers from compile-time platform macros whether robust mutexes exist, without probing one.
 */
#include "osapi/osapi_shared_memory.h"

#include <pthread.h>

extern "C" VOXBoolean VOXOsapiSharedMemorySemMutex_useRobustMutex(void)
{
#if defined(PTHREAD_MUTEX_ROBUST) || defined(__linux__)
    return VOX_TRUE;
#else
    return VOX_FALSE;
#endif
}
