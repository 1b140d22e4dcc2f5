/* Text printers of the CDR module: "name: value" lines indented by three blanks per level. */
#include "cdr/cdr_type.h"

#include <cinttypes>
#include <cstdio>

#include "log/log_common.h"

namespace {

// Writes values as indented text lines through the log printer. A scalar printer indents, then
// puts the name and value on one line. The array printers go through VOXCdrType_printPreamble for
// a heading, then print the elements at level + 1 under names such as "[0]". A NULL value is shown
// as the word NULL and a NULL name as an empty one, so half-filled data can still be printed. No
// state is kept between calls.
#define VOXCdrPrint(FORMAT, ...) \
    VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, (FORMAT), ##__VA_ARGS__)

// Keeps a NULL name away from the %s conversions below, where it would be undefined behaviour.
const char *nameOf(const char *name)
{
    return name != nullptr ? name : "";
}

// The array's heading line, then each element (`at` gives the i-th) printed one level deeper and
// named by its index.
template <typename At>
void printElements(const void *elements, uint32_t count, VOXCdrTypePrintFunction print, const char *name,
                   uint32_t level, At at)
{
    // For NULL elements the preamble has already printed the NULL line, so nothing is left to do.
    // With no element printer the heading alone appears.
    if (!VOXCdrType_printPreamble(elements, name, level) || print == nullptr) {
        return;
    }
    // Large enough for the longest index: "[4294967295]" takes 12 characters and the NUL.
    char index[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(index, sizeof index, "[%u]", static_cast<unsigned>(i));
        print(at(i), index, level + 1);
    }
}

}  // namespace

extern "C" {

void VOXCdrType_printIndent(uint32_t level)
{
    // The cap limits a wrong level to 1024 rounds, that is 3072 blanks, for one line.
    for (uint32_t i = 0; i < level && i < 1024; ++i) {
        VOXCdrPrint("   ");
    }
}

VOXBoolean VOXCdrType_printPreamble(const void *value, const char *name, uint32_t level)
{
    VOXCdrType_printIndent(level);
    if (value == nullptr) {
        VOXCdrPrint("%s: NULL\n", nameOf(name));
        return VOX_FALSE;
    }
    VOXCdrPrint("%s:\n", nameOf(name));
    return VOX_TRUE;
}

void VOXCdrType_printString(const char *text, const char *name, uint32_t level)
{
    VOXCdrType_printIndent(level);
    if (text == nullptr) {
        VOXCdrPrint("%s: NULL\n", nameOf(name));
    } else {
        VOXCdrPrint("%s: \"%s\"\n", nameOf(name), text);
    }
}

// FORMAT is joined to its neighbours by the preprocessor, so it must be a string literal, and it
// must fit TYPE, since the value goes through variable arguments. The address must point at a
// whole, aligned TYPE.
#define VOX_CDR_PRINT_VALUE(FUNCTION, TYPE, FORMAT) \
    void FUNCTION(const void *value, const char *name, uint32_t level) \
    { \
        VOXCdrType_printIndent(level); \
        if (value == nullptr) { \
            VOXCdrPrint("%s: NULL\n", nameOf(name)); \
            return; \
        } \
        VOXCdrPrint("%s: " FORMAT "\n", nameOf(name), *static_cast<const TYPE *>(value)); \
    }

// The PRI macros keep each format right for the fixed-width type on platforms where int64_t is
// long or long long.
VOX_CDR_PRINT_VALUE(VOXCdrType_printLong, int32_t, "%" PRId32)
VOX_CDR_PRINT_VALUE(VOXCdrType_printUnsignedLong, uint32_t, "%" PRIu32)
VOX_CDR_PRINT_VALUE(VOXCdrType_printLongLong, int64_t, "%" PRId64)
VOX_CDR_PRINT_VALUE(VOXCdrType_printEnum, int32_t, "%" PRId32)

void VOXCdrType_printShort(const void *value, const char *name, uint32_t level)
{
    VOXCdrType_printIndent(level);
    if (value == nullptr) {
        VOXCdrPrint("%s: NULL\n", nameOf(name));
        return;
    }
    VOXCdrPrint("%s: %d\n", nameOf(name), static_cast<int>(*static_cast<const int16_t *>(value)));
}

void VOXCdrType_printBoolean(const void *value, const char *name, uint32_t level)
{
    VOXCdrType_printIndent(level);
    if (value == nullptr) {
        VOXCdrPrint("%s: NULL\n", nameOf(name));
        return;
    }
    // Looks at a single byte; a non-zero value other than 1 also prints as true.
    VOXCdrPrint("%s: %s\n", nameOf(name), *static_cast<const unsigned char *>(value) != 0 ? "true" : "false");
}

void VOXCdrType_printOctet(const void *value, const char *name, uint32_t level)
{
    VOXCdrType_printIndent(level);
    if (value == nullptr) {
        VOXCdrPrint("%s: NULL\n", nameOf(name));
        return;
    }
    // Two digits at least: the byte 10 prints as 0x0a.
    VOXCdrPrint("%s: 0x%02x\n", nameOf(name), static_cast<unsigned>(*static_cast<const unsigned char *>(value)));
}

void VOXCdrType_printArray(const void *elements, uint32_t count, uint32_t elementSize, VOXCdrTypePrintFunction print,
                           const char *name, uint32_t level)
{
    // The offset is computed in size_t, so on a 64-bit platform a large array does not wrap at 32
    // bits. Element 3 of size 8 lies 24 bytes in.
    printElements(elements, count, print, name, level, [&](uint32_t i) {
        return static_cast<const char *>(elements) + static_cast<size_t>(i) * elementSize;
    });
}

void VOXCdrType_printPointerArray(const void *const *elements, uint32_t count, VOXCdrTypePrintFunction print,
                                  const char *name, uint32_t level)
{
    // The slots hold addresses, so the slot's content is handed on, NULL included.
    printElements(elements, count, print, name, level, [&](uint32_t i) { return elements[i]; });
}

void VOXCdrType_printStringArray(char *const *texts, uint32_t count, const char *name, uint32_t level, int)
{
    if (!VOXCdrType_printPreamble(texts, name, level)) {
        return;
    }
    char index[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(index, sizeof index, "[%u]", static_cast<unsigned>(i));
        VOXCdrType_printString(texts[i], index, level + 1);
    }
}

void VOXCdrType_printStringPointerArray(char *const *const *texts, uint32_t count, const char *name, uint32_t level,
                                        int)
{
    if (!VOXCdrType_printPreamble(texts, name, level)) {
        return;
    }
    char index[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(index, sizeof index, "[%u]", static_cast<unsigned>(i));
        // One more indirection than the string array: a NULL slot and a NULL string both print as
        // NULL.
        VOXCdrType_printString(texts[i] != nullptr ? *texts[i] : nullptr, index, level + 1);
    }
}

}  // extern "C"
