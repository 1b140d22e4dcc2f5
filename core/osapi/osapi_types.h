/* Basic types shared by every core module. */
#ifndef daduvoriraz_osapi_types_h
#define daduvoriraz_osapi_types_h

#include <stddef.h>
#include <stdint.h>
#include "osapi/osapi_dll.h"

typedef int VOXBoolean;
#define VOX_TRUE 1
#define VOX_FALSE 0

/* Four letters read as one 32-bit value, first letter highest. */
#define VOX_OSAPI_FOURCC(a, b, c, d) \
    (((uint32_t) (a) << 24) | ((uint32_t) (b) << 16) | ((uint32_t) (c) << 8) | (uint32_t) (d))

/* Time of the core: seconds and fractions of 2^-32 seconds. */
struct VOXNtpTime {
    int64_t sec;
    uint32_t frac;
};
#define VOX_NTP_TIME_ZERO {0, 0}
#define VOX_NTP_TIME_SEC_MAX ((int64_t) 0xFFFFFFFF)
#define VOX_NTP_TIME_INFINITE {VOX_NTP_TIME_SEC_MAX, 0xFFFFFFFFu}

#endif
