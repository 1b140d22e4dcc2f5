/*
 * Compares and parses product versions and compares coherent-set records. The two comparisons read
 * their arguments without a NULL test, so callers must pass valid records, while the parser
 * refuses NULL. None of them allocates or keeps state.
 */
#include "dave/common/dave_types.h"

#include <cstring>

extern "C" {

VOXDllExport int DAVEProductVersion_compare(const struct DAVEProductVersion *left,
                                            const struct DAVEProductVersion *right)
{
    const uint8_t l[4] = {left->major, left->minor, left->release, left->revision};
    const uint8_t r[4] = {right->major, right->minor, right->release, right->revision};
    for (int i = 0; i < 4; ++i) {
        if (l[i] != r[i]) {
            return l[i] < r[i] ? -1 : 1;
        }
    }
    return 0;
}

VOXDllExport VOXBoolean DAVEProductVersion_fromString(const char *text, struct DAVEProductVersion *version)
{
    if (text == nullptr || version == nullptr) {
        return VOX_FALSE;
    }
    // Numbers are collected here, and *version is written only once the whole text has passed.
    uint8_t parts[4];
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') {
                return VOX_FALSE;
            }
            ++p;
        }
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10u + static_cast<unsigned>(*p - '0');
            ++p;
            // Tested at every digit, so value cannot overflow on long input. "256" fails by value
            // and "0001" by its fourth digit, while "007" is read as 7.
            if (++digits > 3 || value > 255u) {
                return VOX_FALSE;
            }
        }
        // Catches a missing number, as in "1..2.3" or an empty text.
        if (digits == 0) {
            return VOX_FALSE;
        }
        parts[i] = static_cast<uint8_t>(value);
    }
    if (*p != '\0') {
        return VOX_FALSE;
    }
    version->major = parts[0];
    version->minor = parts[1];
    version->release = parts[2];
    version->revision = parts[3];
    return VOX_TRUE;
}

// incompleteCoherentSet is compared as a number, not as a truth value: 1 and 2 count as different.
VOXDllExport int DAVECoherentSetInfo_equal(const struct DAVECoherentSetInfo *left,
                                           const struct DAVECoherentSetInfo *right)
{
    return std::memcmp(left->guid.value, right->guid.value, sizeof(left->guid.value)) == 0 &&
           left->coherentSetSequenceNumber.high == right->coherentSetSequenceNumber.high &&
           left->coherentSetSequenceNumber.low == right->coherentSetSequenceNumber.low &&
           left->groupCoherentSetSequenceNumber.high == right->groupCoherentSetSequenceNumber.high &&
           left->groupCoherentSetSequenceNumber.low == right->groupCoherentSetSequenceNumber.low &&
           left->incompleteCoherentSet == right->incompleteCoherentSet;
}

}
