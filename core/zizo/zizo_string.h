/* String helpers of the core: tokenizing and comparisons. */
#ifndef daduvoriraz_zizo_string_h
#define daduvoriraz_zizo_string_h

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* Number of tokens of `text` separated by `delimiter`. Empty tokens between two delimiters and a
 * leading empty token count; a trailing delimiter does not start a token (callers add one). */
VOXDllExport int ZIZOString_getTokenCount(const char *text, char delimiter);
/* Sets *length to the length of the token that starts at `text` and returns the start of the next
 * token, or NULL after the last one. */
VOXDllExport const char *ZIZOString_getToken(int *length, const char *text, char delimiter);
/* Exact comparison; NULL equals NULL and sorts before any text. 0 when equal. */
VOXDllExport int ZIZOString_compare(const char *left, const char *right);
/* Case-insensitive comparison (ASCII), NULL handled as above. */
VOXDllExport int ZIZOString_iCompare(const char *left, const char *right);

VOX_EXTERN_C_END

#endif
