#ifndef low_h
#define low_h
#include "low/low_detail.h"
/* The wrong way: the lower module includes the higher one. */
#include "high/high.h"
#endif
