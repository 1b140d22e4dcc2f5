/* String helpers of the core: tokenizing and comparisons. */
#ifndef daduvoriraz_zizo_string_h
#define daduvoriraz_zizo_string_h

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* Number of tokens of `text` separated by `delimiter`. Empty tokens between two delimiters and a
 * leading empty token count; a trailing delimiter does not start a token (callers add one).
 * NULL and "" have no token: "a,b" 2, "a,b," 2, ",a" 2, "," 1, "" 0. */
VOXDllExport int ZIZOString_getTokenCount(const char *text, char delimiter);
/* Sets *length (when not NULL) to the length of the token that starts at `text` and returns the
 * start of the next token (just after the delimiter; possibly the empty text at the end), or NULL
 * after the last one. Walking "a,b," gives "a", "b" and "" before NULL. */
VOXDllExport const char *ZIZOString_getToken(int *length, const char *text, char delimiter);
/* The text after the last delimiter; NULL when the text has no delimiter (or is NULL). */
VOXDllExport const char *ZIZOString_getLastToken(const char *text, char delimiter);
/* Exact comparison; NULL equals NULL and sorts before any text. 0 when equal. */
VOXDllExport int ZIZOString_compare(const char *left, const char *right);
/* Case-insensitive comparison (ASCII), NULL handled as above. */
VOXDllExport int ZIZOString_iCompare(const char *left, const char *right);
/* Case-insensitive comparison of at most `count` characters, NULL handled as above. */
VOXDllExport int ZIZOString_inCompare(const char *left, const char *right, size_t count);

/* Number parsers: non-zero when the whole text is a number in range, written to *value; 0 with
 * *value unchanged otherwise. Accepted: an optional sign ('-' not for the unsigned parser), then
 * decimal digits, or "0x"/"0X" and hexadecimal digits. No spaces. */
VOXDllExport int ZIZOString_strToLong(const char *text, int32_t *value);
VOXDllExport int ZIZOString_strToLongLong(const char *text, int64_t *value);
VOXDllExport int ZIZOString_strToUnsignedLong(const char *text, uint32_t *value);
/* Non-zero when the text is a boolean: "1", "true", "yes" (VOX_TRUE) or "0", "false", "no"
 * (VOX_FALSE), in any case; written to *value. 0 with *value unchanged otherwise. */
VOXDllExport int ZIZOString_strToBoolean(const char *text, VOXBoolean *value);

VOX_EXTERN_C_END

#endif
