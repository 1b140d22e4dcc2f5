#ifndef low_detail_h
#define low_detail_h
#endif
