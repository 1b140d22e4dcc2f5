/* Helpers of the CDR module over strings and wide strings. */
#ifndef daduvoriraz_cdr_type_h
#define daduvoriraz_cdr_type_h

#include "osapi/osapi_types.h"

struct ZIZOInlineMemory;

VOX_EXTERN_C_BEGIN

/* Length in 16-bit units of a zero-terminated wide string; 0 for NULL. */
VOXDllExport uint32_t VOXXCdrType_getWstringLength(const uint16_t *text);

/* Copies `text` (at most `bound` characters) into *destination. With `allocate` the string is
 * allocated or resized on the core heap's string kind to fit; without it *destination must be a
 * string of at least bound + 1 bytes. A NULL text empties *destination (freeing it with
 * `allocate`). TRUE when *destination then holds a copy of the text. */
VOXDllExport VOXBoolean VOXXCdrType_copyStringEx(char **destination, const char *text, uint32_t bound,
                                                 VOXBoolean allocate);

/* Copies `text` into a buffer reserved from the manager and stores it at *slot, releasing what
 * *slot held when it no longer fits. maxLength -1: unbounded. Non-zero on success. */
VOXDllExport int VOXCdrType_copyStringExWMemoryManager(
        char **slot, struct ZIZOInlineMemory **manager, const char *text, int32_t maxLength, int zero);
VOXDllExport int VOXCdrType_copyWstringExWMemoryManager(
        uint16_t **slot, struct ZIZOInlineMemory **manager, const uint16_t *text, int32_t maxLength, int zero);

/* Text printers: one named value per line at an indentation level (three blanks per level),
 * written through the plain log printer whatever the log masks say. A member printer takes the
 * value's address, its name and the level; arrays print their name and then each element under
 * the name "[index]" one level deeper. */
typedef void (*VOXCdrTypePrintFunction)(const void *value, const char *name, uint32_t level);

VOXDllExport void VOXCdrType_printIndent(uint32_t level);
/* Prints "name:" and a line end at the level; for a NULL value also "NULL" and returns FALSE. */
VOXDllExport VOXBoolean VOXCdrType_printPreamble(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printString(const char *text, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printLong(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printUnsignedLong(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printLongLong(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printShort(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printBoolean(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printOctet(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printEnum(const void *value, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printArray(const void *elements, uint32_t count, uint32_t elementSize,
                                        VOXCdrTypePrintFunction print, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printPointerArray(const void *const *elements, uint32_t count,
                                               VOXCdrTypePrintFunction print, const char *name, uint32_t level);
VOXDllExport void VOXCdrType_printStringArray(char *const *texts, uint32_t count, const char *name, uint32_t level,
                                              int reserved);
VOXDllExport void VOXCdrType_printStringPointerArray(char *const *const *texts, uint32_t count, const char *name,
                                                     uint32_t level, int reserved);

VOX_EXTERN_C_END

#endif
