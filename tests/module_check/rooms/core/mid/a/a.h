#ifndef a_h
#define a_h
#include "low/low.h"
#include "mid/b/b.h"
#endif
