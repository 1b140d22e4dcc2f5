/* Symbol visibility of the core library: everything is hidden unless marked. */
#ifndef daduvoriraz_osapi_dll_h
#define daduvoriraz_osapi_dll_h

#if defined(DADUVORIRAZ_BUILDING)
#define VOXDllExport __attribute__((visibility("default")))
#else
#define VOXDllExport
#endif
#define VOXDllVariable VOXDllExport

/* Marks a thread-local variable of the core library that a sample's path reads several times and
 * that is small: it is placed in the thread's static TLS block and reached at a fixed offset from
 * the thread pointer (one load) rather than through a TLS descriptor call per access. The static
 * block holds such variables of a library loaded at program start at any size; a library opened
 * later with dlopen takes them from the block's small reserve (a few hundred bytes), so only a
 * handful of words are marked: the library's marked variables stay under 64 bytes in all. */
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
