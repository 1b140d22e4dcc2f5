/* Symbol visibility of the core library: everything is hidden unless marked. */
#ifndef daduvoriraz_osapi_dll_h
#define daduvoriraz_osapi_dll_h

#if defined(DADUVORIRAZ_BUILDING)
#define VOXDllExport __attribute__((visibility("default")))
#else
#define VOXDllExport
#endif
#define VOXDllVariable VOXDllExport

/* Marks a thread-local variable of the core library that a sample's path reads several times: it
 * is reached at a fixed offset from the thread pointer (one load) rather than through a TLS
 * descriptor call per access. A library loaded at program start has its thread-local block in the
 * static TLS area anyway. One opened later with dlopen and holding such a variable must have its
 * whole thread-local block (about 1.3 KiB for this one) placed in the static area's reserve, which
 * glibc sizes by the glibc.rtld.optional_static_tls tunable; the default held it (dlopen of the
 * API library checked), and a process opening several such libraries may raise the tunable. Only
 * a few small variables are marked; the library's other thread-local data keeps the general
 * access. */
#if defined(__GNUC__) && defined(__ELF__)
#define VOX_TLS_HOT __attribute__((tls_model("initial-exec")))
#else
#define VOX_TLS_HOT
#endif

#ifdef __cplusplus
#define VOX_EXTERN_C_BEGIN extern "C" {
#define VOX_EXTERN_C_END }
#else
#define VOX_EXTERN_C_BEGIN
#define VOX_EXTERN_C_END
#endif

#endif
