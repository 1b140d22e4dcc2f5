#ifndef c_h
#define c_h
#include "mid/b/b.h"
/* Not in c's USES: room c may not include room a. */
#include "mid/a/a.h"
#endif
