/* Facts about the running program that a participant announces as system information: the path
 * of the executable, the platform target, when the executable was built and when the process
 * started, and the user it runs as. Each writes a terminated text into buffer (size bytes,
 * terminator included) and returns TRUE; FALSE, with buffer holding the empty text when size > 0,
 * when an argument is NULL, the system cannot tell or the text does not fit. */
#ifndef daduvoriraz_osapi_sysinfo_h
#define daduvoriraz_osapi_sysinfo_h

#include <stddef.h>

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* The absolute path of the running executable. */
VOXDllExport VOXBoolean VOXOsapiUtility_getSelfFullpath(char *buffer, size_t size);
/* The platform target: processor architecture and system name joined ("x86_64Linux"). */
VOXDllExport VOXBoolean VOXOsapiUtility_getTarget(char *buffer, size_t size);
/* When the executable file was last written (its build), as UTC "YYYY-MM-DDTHH:MM:SSZ". */
VOXDllExport VOXBoolean VOXOsapiUtility_getCreationTimestamp(char *buffer, size_t size);
/* When the process started, as UTC "YYYY-MM-DDTHH:MM:SSZ". */
VOXDllExport VOXBoolean VOXOsapiUtility_getExecutionTimestamp(char *buffer, size_t size);
/* The name of the process's effective user. */
VOXDllExport VOXBoolean VOXOsapiUtility_getUsername(char *buffer, size_t size);

VOX_EXTERN_C_END

#endif
