#ifndef low_h
#define low_h
#endif
