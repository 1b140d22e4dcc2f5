#ifndef c_h
#define c_h
#include "mid/b/b.h"
#endif
