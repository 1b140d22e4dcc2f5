/* Return codes and status bits of the presentation layer.
 *
 * Every presentation-layer operation that reports an outcome returns one of these codes; the API
 * library maps them onto its own return codes in one place. Success is DAVE_RETCODE_OK and every
 * other code is DAVE_RETCODE_OK + n. */
#ifndef daduvoriraz_dave_retcode_h
#define daduvoriraz_dave_retcode_h

#include "osapi/osapi_types.h"

typedef int32_t DAVEReturnCode_t;

#define DAVE_RETCODE_OK                      ((DAVEReturnCode_t) 0x020D1000)
#define DAVE_RETCODE_ERROR                   (DAVE_RETCODE_OK + 1)
#define DAVE_RETCODE_UNSUPPORTED             (DAVE_RETCODE_OK + 2)
#define DAVE_RETCODE_OUT_OF_RESOURCES        (DAVE_RETCODE_OK + 3)
#define DAVE_RETCODE_NOT_ENABLED             (DAVE_RETCODE_OK + 4)
#define DAVE_RETCODE_IMMUTABLE_POLICY        (DAVE_RETCODE_OK + 5)
#define DAVE_RETCODE_INCONSISTENT_POLICY     (DAVE_RETCODE_OK + 6)
#define DAVE_RETCODE_PRECONDITION_NOT_MET    (DAVE_RETCODE_OK + 7)
#define DAVE_RETCODE_NOT_FOUND               (DAVE_RETCODE_OK + 8)
#define DAVE_RETCODE_BAD_PARAMETER           (DAVE_RETCODE_OK + 9)
#define DAVE_RETCODE_TIMEOUT                 (DAVE_RETCODE_OK + 10)
#define DAVE_RETCODE_ALREADY_EXISTS          (DAVE_RETCODE_OK + 11)
#define DAVE_RETCODE_BUFFER_TOO_SMALL        (DAVE_RETCODE_OK + 13)
#define DAVE_RETCODE_NOT_AUTHENTICATED       (DAVE_RETCODE_OK + 24)
#define DAVE_RETCODE_NOT_ALLOWED_BY_SECURITY (DAVE_RETCODE_OK + 31)
/* Number of codes from DAVE_RETCODE_OK on (n = 0 .. DAVE_RETCODE_COUNT - 1). */
#define DAVE_RETCODE_COUNT 32

/* Status bits of the presentation layer (a 32-bit mask). */
#define DAVE_STATUS_INCONSISTENT_TOPIC              0x00000001u
#define DAVE_STATUS_SAMPLE_LOST                     0x00000002u
#define DAVE_STATUS_DATA_ON_READERS                 0x00000004u
#define DAVE_STATUS_SAMPLE_REJECTED                 0x00000008u
#define DAVE_STATUS_LIVELINESS_CHANGED              0x00000010u
#define DAVE_STATUS_REQUESTED_DEADLINE_MISSED       0x00000020u
#define DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS      0x00000040u
#define DAVE_STATUS_DATA_AVAILABLE                  0x00000080u
#define DAVE_STATUS_LIVELINESS_LOST                 0x00000100u
#define DAVE_STATUS_OFFERED_DEADLINE_MISSED         0x00000200u
#define DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS        0x00000400u
#define DAVE_STATUS_RELIABLE_READER_ACTIVITY_CHANGED 0x00000800u
#define DAVE_STATUS_PUBLICATION_MATCHED             0x00002000u
#define DAVE_STATUS_SUBSCRIPTION_MATCHED            0x00004000u
#define DAVE_STATUS_RELIABLE_WRITER_CACHE_CHANGED   0x00008000u
#define DAVE_STATUS_WRITER                          0x00010000u
#define DAVE_STATUS_SAMPLE_REMOVED                  0x00020000u
#define DAVE_STATUS_INSTANCE_REPLACED               0x00040000u
#define DAVE_STATUS_APPLICATION_ACKNOWLEDGMENT      0x00080000u
#define DAVE_STATUS_SERVICE_REQUEST_ACCEPTED        0x00100000u
#define DAVE_STATUS_INVALID_LOCAL_IDENTITY          0x00200000u
#define DAVE_STATUS_EMPTY_VIRTUAL_WRITER            0x00400000u

#endif
