/* A C caller may pass any 32-bit value as a return code; C++ could not form such a value. */
#include "redevadi/common/dds_c_retcode.h"

const char *retcode_c_name(int code);
void retcode_c_print(int code);

const char *retcode_c_name(int code)
{
    return DDS_ReturnCode_toString((DDS_ReturnCode_t) code);
}

void retcode_c_print(int code)
{
    DDS_ReturnCode_print((DDS_ReturnCode_t) code);
}
