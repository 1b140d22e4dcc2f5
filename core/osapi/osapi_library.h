/* Shared libraries loaded at run time. */
#ifndef daduvoriraz_osapi_library_h
#define daduvoriraz_osapi_library_h

#include "osapi/osapi_types.h"

/* Open-mode bits (combinable). Without LAZY, symbols are resolved when the library opens; without
 * GLOBAL, its symbols serve only lookups through its handle. */
#define VOX_OSAPI_LIBRARY_MODE_LAZY   0x1
#define VOX_OSAPI_LIBRARY_MODE_NOW    0x2
#define VOX_OSAPI_LIBRARY_MODE_GLOBAL 0x8
/* Plug-ins open with NOW (2); libraries whose symbols others need, such as a security plug-in
 * suite with its crypto library, with NOW | GLOBAL (10). */

struct VOXOsapiLibrary;

VOX_EXTERN_C_BEGIN

/* Opens a library by path or name. A bare name (no '/') that does not open as given is also
 * tried as "lib<name>.so", on the loader's search path and then in the directory the core library
 * was loaded from. NULL on failure (logged at warning level with the loader's reason). */
VOXDllExport struct VOXOsapiLibrary *VOXOsapiLibrary_open(const char *name, int mode);
/* Address of a symbol of the library, or NULL. */
VOXDllExport void *VOXOsapiLibrary_getSymbolAddress(struct VOXOsapiLibrary *library, const char *symbol);
/* Closes the library: 0 on success, -1 on failure (NULL handle, or the loader refused). */
VOXDllExport int VOXOsapiLibrary_close(struct VOXOsapiLibrary *library);
/* TRUE: this core is itself a shared library, so libraries it opens can reach its symbols. */
VOXDllExport VOXBoolean VOXOsapiLibrary_isSharedLibrary(void);

VOX_EXTERN_C_END

#endif
