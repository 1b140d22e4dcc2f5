#ifndef b_h
#define b_h
#include "mid/a/a.h"
#include "b_detail.h"
#endif
