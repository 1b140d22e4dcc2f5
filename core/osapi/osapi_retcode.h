/* The one result type of the core.
 *
 * Every core operation that reports why it failed returns a VOXReturnCode_t: the presentation
 * layer (as DAVEReturnCode_t, the same type under its own name), the RTPS engine and the
 * helpers in between. Operations that can only succeed or fail return a boolean or non-zero
 * integer instead; they never return a code. The API library turns a code into its public
 * DDS_ReturnCode_t in exactly one place (DDS_ReturnCode_from_presentation_return_codeI).
 *
 * Success is VOX_RETCODE_OK and every other code is VOX_RETCODE_OK + n (n < VOX_RETCODE_COUNT);
 * the numbers are fixed because the API library's mapping table is indexed by n. */
#ifndef daduvoriraz_osapi_retcode_h
#define daduvoriraz_osapi_retcode_h

#include "osapi/osapi_types.h"

typedef int32_t VOXReturnCode_t;

#define VOX_RETCODE_OK                      ((VOXReturnCode_t) 0x020D1000)
#define VOX_RETCODE_ERROR                   (VOX_RETCODE_OK + 1)
#define VOX_RETCODE_UNSUPPORTED             (VOX_RETCODE_OK + 2)
#define VOX_RETCODE_OUT_OF_RESOURCES        (VOX_RETCODE_OK + 3)
#define VOX_RETCODE_NOT_ENABLED             (VOX_RETCODE_OK + 4)
#define VOX_RETCODE_IMMUTABLE_POLICY        (VOX_RETCODE_OK + 5)
#define VOX_RETCODE_INCONSISTENT_POLICY     (VOX_RETCODE_OK + 6)
#define VOX_RETCODE_PRECONDITION_NOT_MET    (VOX_RETCODE_OK + 7)
#define VOX_RETCODE_NOT_FOUND               (VOX_RETCODE_OK + 8)
#define VOX_RETCODE_BAD_PARAMETER           (VOX_RETCODE_OK + 9)
#define VOX_RETCODE_TIMEOUT                 (VOX_RETCODE_OK + 10)
#define VOX_RETCODE_ALREADY_EXISTS          (VOX_RETCODE_OK + 11)
#define VOX_RETCODE_BUFFER_TOO_SMALL        (VOX_RETCODE_OK + 13)
#define VOX_RETCODE_NOT_AUTHENTICATED       (VOX_RETCODE_OK + 24)
#define VOX_RETCODE_NOT_ALLOWED_BY_SECURITY (VOX_RETCODE_OK + 31)
/* Number of codes from VOX_RETCODE_OK on (n = 0 .. VOX_RETCODE_COUNT - 1). */
#define VOX_RETCODE_COUNT 32

#endif
