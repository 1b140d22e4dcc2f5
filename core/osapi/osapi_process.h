/* Identity of the process and of the host. */
#ifndef daduvoriraz_osapi_process_h
#define daduvoriraz_osapi_process_h

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* The process id, read once and cached; _resetId makes the next call read it again (after a
 * fork, or when the process globals are torn down). */
VOXDllExport uint32_t VOXOsapiProcess_getId(void);
VOXDllExport void VOXOsapiProcess_resetId(void);

/* 32-bit host id: the first IPv4 address of an interface that is up and not loopback (host byte
 * order), else the system's host id, else a hash of the host name. Stable within a run. */
VOXDllExport uint32_t VOXOsapiHost_getId(void);
/* The host's hardware address in 8 octets: the 6-octet address of the first interface that is up,
 * not loopback and has a non-zero one, widened to the EUI-64 form (o0 o1 o2 0xFF 0xFE o3 o4 o5).
 * With no such interface the octets are the host id (big-endian) followed by four zeros, and the
 * result is -1; 0 when an interface gave them. */
VOXDllExport int VOXOsapiHost_getHWAddress(uint8_t address[8]);
/* The host's 16-octet unique id: the machine id of /etc/machine-id (32 hexadecimal digits). When
 * it cannot be read the octets are the host id (big-endian) followed by twelve zeros, and the
 * result is -1; 0 when the machine id gave them. */
VOXDllExport int VOXOsapiHost_getUniqueId(uint8_t uuid[16]);
/* Writes the host name (terminated, cut to size-1). 0 on success, -1 on failure. */
VOXDllExport int VOXOsapiHost_getHostName(char *buffer, size_t size);

VOX_EXTERN_C_END

#endif
