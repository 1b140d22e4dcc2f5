#ifndef other_h
#define other_h
#endif
