/* Primitive types of the OMG C mapping and the return code of every operation. */
#ifndef redevadi_dds_c_basic_types_h
#define redevadi_dds_c_basic_types_h

#include <stddef.h>
#include <stdint.h>
#include "redevadi/common/dds_c_dll.h"

typedef unsigned char DDS_Boolean;
typedef char DDS_Char; /* plain char, so a C string passes as DDS_Char text without a cast; numeric uses take the octet as unsigned */
typedef uint16_t DDS_Wchar;
typedef unsigned char DDS_Octet;
typedef uint8_t DDS_UInt8;
typedef int8_t DDS_Int8;
typedef int16_t DDS_Short;
typedef uint16_t DDS_UnsignedShort;
typedef int32_t DDS_Long;
typedef uint32_t DDS_UnsignedLong;
typedef int64_t DDS_LongLong;
typedef uint64_t DDS_UnsignedLongLong;
typedef float DDS_Float;
typedef double DDS_Double;
/* A 16-byte value held opaquely as two 64-bit words, so that every bit pattern survives a copy. */
typedef struct DDS_LongDouble {
    DDS_UnsignedLongLong _words[2];
} DDS_LongDouble;

/* NUL-terminated texts owned by the library (see dds_c_string.h). */
typedef char *DDS_String;
typedef DDS_Wchar *DDS_Wstring;

#define DDS_BOOLEAN_TRUE ((DDS_Boolean) 1)
#define DDS_BOOLEAN_FALSE ((DDS_Boolean) 0)

#define DDS_LENGTH_UNLIMITED (-1)

typedef enum DDS_ReturnCode_t {
    DDS_RETCODE_OK = 0,
    DDS_RETCODE_ERROR = 1,
    DDS_RETCODE_UNSUPPORTED = 2,
    DDS_RETCODE_BAD_PARAMETER = 3,
    DDS_RETCODE_PRECONDITION_NOT_MET = 4,
    DDS_RETCODE_OUT_OF_RESOURCES = 5,
    DDS_RETCODE_NOT_ENABLED = 6,
    DDS_RETCODE_IMMUTABLE_POLICY = 7,
    DDS_RETCODE_INCONSISTENT_POLICY = 8,
    DDS_RETCODE_ALREADY_DELETED = 9,
    DDS_RETCODE_TIMEOUT = 10,
    DDS_RETCODE_NO_DATA = 11,
    DDS_RETCODE_ILLEGAL_OPERATION = 12,
    DDS_RETCODE_NOT_ALLOWED_BY_SECURITY = 1000
} DDS_ReturnCode_t;

#endif
