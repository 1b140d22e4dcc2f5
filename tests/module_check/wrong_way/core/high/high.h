#ifndef high_h
#define high_h
#include "low/low.h"
#endif
