/* MD5 digests (RFC 1321) of the operating-system layer. */
#ifndef daduvoriraz_osapi_hash_h
#define daduvoriraz_osapi_hash_h

#include "osapi/osapi_types.h"

#define VOX_OSAPI_HASH_MD5_LENGTH 16

/* One piece of a digest over several buffers. */
struct VOXOsapiHashPiece {
    const void *data;
    size_t length;
};

VOX_EXTERN_C_BEGIN

/* Writes the 16-octet MD5 digest of buffer[0..length) into digest. A NULL buffer is allowed only
 * with length 0. FALSE on a NULL digest or a NULL buffer with a length. */
VOXDllExport VOXBoolean VOXOsapiHash_computeMd5(const void *buffer, size_t length, unsigned char *digest);

/* The digest of the pieces' bytes one after the other (as if they were one buffer). */
VOXDllExport VOXBoolean VOXOsapiHash_computeScatterMd5(const struct VOXOsapiHashPiece *pieces, size_t count,
                                                       unsigned char *digest);

VOX_EXTERN_C_END

#endif
