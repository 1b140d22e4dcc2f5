/* Symbol visibility of the core library: everything is hidden unless marked. */
#ifndef daduvoriraz_osapi_dll_h
#define daduvoriraz_osapi_dll_h

#if defined(DADUVORIRAZ_BUILDING)
#define VOXDllExport __attribute__((visibility("default")))
#else
#define VOXDllExport
#endif
#define VOXDllVariable VOXDllExport

#ifdef __cplusplus
#define VOX_EXTERN_C_BEGIN extern "C" {
#define VOX_EXTERN_C_END }
#else
#define VOX_EXTERN_C_BEGIN
#define VOX_EXTERN_C_END
#endif

#endif
