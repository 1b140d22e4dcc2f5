#ifndef loose_h
#define loose_h
/* In module mid but in none of its rooms. */
#endif
