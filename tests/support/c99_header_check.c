/* Compiles the umbrella header as strict C99: every public header must stay plain C. */
#include "redevadi.h"

int redevadi_c99_header_check(void)
{
    return (int) sizeof(struct DDS_LongSeq);
}
