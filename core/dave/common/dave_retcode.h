/* Return codes and status bits of the presentation layer.
 *
 * Every presentation-layer operation that reports an outcome returns one of these codes: the
 * core's one result type (osapi_retcode.h) under the presentation layer's names. The API library
 * maps them onto its own return codes in one place. */
#ifndef daduvoriraz_dave_retcode_h
#define daduvoriraz_dave_retcode_h

#include "osapi/osapi_retcode.h"

/* The core's result type (osapi_retcode.h) under the presentation layer's names. */
typedef VOXReturnCode_t DAVEReturnCode_t;

#define DAVE_RETCODE_OK                      VOX_RETCODE_OK
#define DAVE_RETCODE_ERROR                   VOX_RETCODE_ERROR
#define DAVE_RETCODE_UNSUPPORTED             VOX_RETCODE_UNSUPPORTED
#define DAVE_RETCODE_OUT_OF_RESOURCES        VOX_RETCODE_OUT_OF_RESOURCES
#define DAVE_RETCODE_NOT_ENABLED             VOX_RETCODE_NOT_ENABLED
#define DAVE_RETCODE_IMMUTABLE_POLICY        VOX_RETCODE_IMMUTABLE_POLICY
#define DAVE_RETCODE_INCONSISTENT_POLICY     VOX_RETCODE_INCONSISTENT_POLICY
#define DAVE_RETCODE_PRECONDITION_NOT_MET    VOX_RETCODE_PRECONDITION_NOT_MET
#define DAVE_RETCODE_NOT_FOUND               VOX_RETCODE_NOT_FOUND
#define DAVE_RETCODE_BAD_PARAMETER           VOX_RETCODE_BAD_PARAMETER
#define DAVE_RETCODE_TIMEOUT                 VOX_RETCODE_TIMEOUT
#define DAVE_RETCODE_ALREADY_EXISTS          VOX_RETCODE_ALREADY_EXISTS
#define DAVE_RETCODE_BUFFER_TOO_SMALL        VOX_RETCODE_BUFFER_TOO_SMALL
#define DAVE_RETCODE_NOT_AUTHENTICATED       VOX_RETCODE_NOT_AUTHENTICATED
#define DAVE_RETCODE_NOT_ALLOWED_BY_SECURITY VOX_RETCODE_NOT_ALLOWED_BY_SECURITY
#define DAVE_RETCODE_COUNT                   VOX_RETCODE_COUNT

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
