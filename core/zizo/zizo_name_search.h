/* Looking a name up in a table of valid names, with the closest entry for a name that is not there. */
#ifndef daduvoriraz_zizo_name_search_h
#define daduvoriraz_zizo_name_search_h

#include "osapi/osapi_types.h"
#include "osapi/osapi_dll.h"

VOX_EXTERN_C_BEGIN

/* Searches `table` (ended by an empty string) for `name` (exact comparison). Found: *isValid 1.
 * Otherwise *isValid 0 and, for every entry whose edit distance (insertions, deletions and
 * substitutions, letters compared ignoring case costing half) is strictly smaller than *distance,
 * *closestIndex and *distance are updated: start *distance at INT32_MAX and *closestIndex at -1.
 * Distances are counted in half steps. A NULL name or table gives *isValid 0 and changes nothing. */
VOXDllExport void ZIZOString_validateName(const char *name, const char *const *table, int *isValid,
                                          int32_t *closestIndex, int32_t *distance);

VOX_EXTERN_C_END

#endif
