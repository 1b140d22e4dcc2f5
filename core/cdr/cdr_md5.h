/* MD5 message digest (RFC 1321) of the CDR module: key hashes, member hash ids, file de-duplication.
 * A thin interface over the operating-system layer's digest. */
#ifndef daduvoriraz_cdr_md5_h
#define daduvoriraz_cdr_md5_h

#include "osapi/osapi_hash.h"

struct VOXCdrMD5Context {
    struct VOXOsapiHashMd5 md5;
};
typedef struct VOXCdrMD5Context VOXCdrMD5Context;

VOX_EXTERN_C_BEGIN

VOXDllExport void VOXCdrMD5_init(struct VOXCdrMD5Context *context);
VOXDllExport void VOXCdrMD5_append(struct VOXCdrMD5Context *context, const uint8_t *bytes, uint32_t length);
VOXDllExport void VOXCdrMD5_finish(struct VOXCdrMD5Context *context, uint8_t digest[16]);

VOX_EXTERN_C_END

#endif
