/* Matching a name against a list of name expressions. */
#ifndef daduvoriraz_zizo_string_match_h
#define daduvoriraz_zizo_string_match_h

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* Non-zero when one element of `list` (split at `separator`, blanks around an element ignored)
 * matches `name`. An element is a shell-style pattern: '*' any text, '?' any one character,
 * "[...]" one character of a set; other characters stand for themselves. 0 for NULL arguments. */
VOXDllExport int ZIZOString_hasMatchingElement(const char *list, const char *name, char separator);

VOX_EXTERN_C_END

#endif
