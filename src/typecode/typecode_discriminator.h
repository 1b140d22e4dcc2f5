/* Octets of a union discriminator's value by its kind, shared by the readers of discriminators
 * (dynamic data, the SQL filter's sample handlers). */
#ifndef redevadi_typecode_typecode_discriminator_h
#define redevadi_typecode_typecode_discriminator_h

#include <cstdint>

#include "redevadi/typecode/dds_c_typecode.h"

namespace redevadi::typecode {

/* The octets of a discriminator kind's value; 0 for a kind that cannot discriminate a union. */
inline uint32_t discriminatorWidth(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: return 1;
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: return 2;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_ENUM: return 4;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: return 8;
    default: return 0;
    }
}

}  // namespace redevadi::typecode

#endif
