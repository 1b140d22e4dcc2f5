#ifndef low_h
#define low_h
#include <stdint.h>
#include "low/low_detail.h"
#endif
