#ifndef b_detail_h
#define b_detail_h
#endif
