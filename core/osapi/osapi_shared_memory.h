/* Shared-memory mutexes between processes. */
#ifndef daduvoriraz_osapi_shared_memory_h
#define daduvoriraz_osapi_shared_memory_h

#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* TRUE when the mutexes placed in shared memory are robust (a mutex whose owner died is recovered
 * by the next process that takes it), FALSE when the platform has no robust mutexes. */
VOXDllExport VOXBoolean VOXOsapiSharedMemorySemMutex_useRobustMutex(void);

VOX_EXTERN_C_END

#endif
