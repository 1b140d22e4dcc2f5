/* Helpers of the CDR module over strings and wide strings. */
#ifndef daduvoriraz_cdr_type_h
#define daduvoriraz_cdr_type_h

#include "osapi/osapi_types.h"

struct ZIZOInlineMemory;

VOX_EXTERN_C_BEGIN

/* Length in 16-bit units of a zero-terminated wide string; 0 for NULL. */
VOXDllExport uint32_t VOXXCdrType_getWstringLength(const uint16_t *text);

/* Copies `text` into a buffer reserved from the manager and stores it at *slot, releasing what
 * *slot held when it no longer fits. maxLength -1: unbounded. Non-zero on success. */
VOXDllExport int VOXCdrType_copyStringExWMemoryManager(
        char **slot, struct ZIZOInlineMemory **manager, const char *text, int32_t maxLength, int zero);
VOXDllExport int VOXCdrType_copyWstringExWMemoryManager(
        uint16_t **slot, struct ZIZOInlineMemory **manager, const uint16_t *text, int32_t maxLength, int zero);

VOX_EXTERN_C_END

#endif
