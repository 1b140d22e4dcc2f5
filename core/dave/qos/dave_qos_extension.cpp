/*
 * Names data representation ids through static strings that callers must not free.
 */
#include "dave/qos/dave_qos_extension.h"

extern "C" const char *DAVEDataRepresentationId_toString(int16_t id)
{
    switch (id) {
    case -1:
        return "AUTO";
    case 0:
        return "XCDR";
    case 1:
        return "XML";
    case 2:
        return "XCDR2";
    // Keeps the result non-null for unlisted ids such as 3.
    default:
        return "UNKNOWN";
    }
}
