/* Symbol visibility of the API library: only marked declarations are exported. */
#ifndef redevadi_dds_c_dll_h
#define redevadi_dds_c_dll_h

#if defined(REDEVADI_BUILDING)
#define DDSCDllExport __attribute__((visibility("default")))
#else
#define DDSCDllExport
#endif
#define DDSCDllVariable DDSCDllExport

#ifdef __cplusplus
#define DDS_EXTERN_C_BEGIN extern "C" {
#define DDS_EXTERN_C_END }
#else
#define DDS_EXTERN_C_BEGIN
#define DDS_EXTERN_C_END
#endif

#endif
