/* String, number and encoding utilities of the operating-system layer. */
#ifndef daduvoriraz_osapi_utility_h
#define daduvoriraz_osapi_utility_h

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* Bounded copies and appends: capacity counts the terminator; NULL when the result does not fit
 * (the destination is then left terminated and unchanged for strcat). */
VOXDllExport char *VOXOsapiUtility_strcpy(char *dst, size_t capacity, const char *src);
VOXDllExport char *VOXOsapiUtility_strncpy(char *dst, size_t capacity, const char *src, size_t n);
VOXDllExport char *VOXOsapiUtility_strcat(char *dst, size_t capacity, const char *src);
VOXDllExport int VOXOsapiUtility_snprintf(char *buffer, size_t size, const char *format, ...);

/* Fills `buffer` (at most size-1 characters and a terminator) with the value of the environment
 * variable `name`, else, when fileName is given, with the contents of that file, its lines joined
 * by `separator` (blank lines and lines starting with '#' or `secondSeparator`... see the source).
 * NULL when neither gives a value. */
VOXDllExport char *VOXOsapi_envVarOrFileGet(char *buffer, size_t size, const char *name,
                                            const char *fileName, char separator, char secondSeparator);

/* UTF-8 and UTF-16 helpers. */
/* Length (> 0) of the valid UTF-8 sequence that starts at text, else 0 (-1 when text is NULL). */
VOXDllExport int VOXOsapiUtility_stringUtf8ValidateChar(const char *text);
/* Decodes one code point; returns the bytes used (>= 1, an invalid byte counts as one byte and
 * gives U+FFFD). */
VOXDllExport int VOXOsapiUtility_stringUtf8ToCodepoint(const char *text, uint32_t *codepoint);
/* Converts NUL-terminated UTF-8 to UTF-16 units. With dst NULL returns the number of units needed
 * (without terminator); negative on invalid input or when dstCapacity (units, terminator
 * included) is too small. */
VOXDllExport int VOXOsapiUtility_stringUtf8ToUtf16(const char *src, uint16_t *dst, size_t dstCapacity);
/* Splits a code point above 0xFFFF into its surrogates; 0 when it is not such a code point. */
VOXDllExport int VOXOsapiUtility_stringUtf16ToSurrogatePair(uint32_t codepoint, uint16_t *high, uint16_t *low);

VOX_EXTERN_C_END

#endif
