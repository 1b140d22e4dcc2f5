/*
 * Forwards each digest step to the hash state inside the caller's context: init must come first,
 * then appends in data order, then finish.
 */
#include "cdr/cdr_md5.h"

extern "C" {

VOXDllExport void VOXCdrMD5_init(struct VOXCdrMD5Context *context)
{
    VOXOsapiHash_md5Init(&context->md5);
}

VOXDllExport void VOXCdrMD5_append(struct VOXCdrMD5Context *context, const uint8_t *bytes, uint32_t length)
{
    VOXOsapiHash_md5Update(&context->md5, bytes, length);
}

VOXDllExport void VOXCdrMD5_finish(struct VOXCdrMD5Context *context, uint8_t digest[16])
{
    VOXOsapiHash_md5Finish(&context->md5, digest);
}

}  // extern "C"
