/*
 * Turns return codes into their names and maps the core's result codes to the public ones. Both
 * directions are table lookups with a fallback, so any integer gets an answer: an unlisted public
 * code reads as UNKNOWN, and a core code outside the table becomes DDS_RETCODE_ERROR.
 */
#include "redevadi/common/dds_c_retcode.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "osapi/osapi_retcode.h"
#include "log/log_common.h"

namespace {

// Pairs a code with a string literal, so the names live as long as the program.
struct CodeName {
    DDS_ReturnCode_t code;
    const char *name;
};

// The # operator takes the argument as written, so the printed name cannot drift from the
// enumerator beside it.
#define DDS_RETCODE_NAME(code) CodeName{code, #code}
// The size is explicit: a fifteenth row does not compile until 14 is raised, while a size larger
// than the row count would leave entries with a null name.
constexpr std::array<CodeName, 14> kNames = {
    DDS_RETCODE_NAME(DDS_RETCODE_OK),
    DDS_RETCODE_NAME(DDS_RETCODE_ERROR),
    DDS_RETCODE_NAME(DDS_RETCODE_UNSUPPORTED),
    DDS_RETCODE_NAME(DDS_RETCODE_BAD_PARAMETER),
    DDS_RETCODE_NAME(DDS_RETCODE_PRECONDITION_NOT_MET),
    DDS_RETCODE_NAME(DDS_RETCODE_OUT_OF_RESOURCES),
    DDS_RETCODE_NAME(DDS_RETCODE_NOT_ENABLED),
    DDS_RETCODE_NAME(DDS_RETCODE_IMMUTABLE_POLICY),
    DDS_RETCODE_NAME(DDS_RETCODE_INCONSISTENT_POLICY),
    DDS_RETCODE_NAME(DDS_RETCODE_ALREADY_DELETED),
    DDS_RETCODE_NAME(DDS_RETCODE_TIMEOUT),
    DDS_RETCODE_NAME(DDS_RETCODE_NO_DATA),
    DDS_RETCODE_NAME(DDS_RETCODE_ILLEGAL_OPERATION),
    DDS_RETCODE_NAME(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY),
};
#undef DDS_RETCODE_NAME

// Public code of each core code VOX_RETCODE_OK + n, indexed by n: the one place where the core's
// results become the API's.
constexpr std::array<DDS_ReturnCode_t, VOX_RETCODE_COUNT> kFromPresentation = {
    DDS_RETCODE_OK,                      // 0
    DDS_RETCODE_ERROR,                   // 1
    DDS_RETCODE_UNSUPPORTED,             // 2
    DDS_RETCODE_OUT_OF_RESOURCES,        // 3
    DDS_RETCODE_NOT_ENABLED,             // 4
    DDS_RETCODE_IMMUTABLE_POLICY,        // 5
    DDS_RETCODE_INCONSISTENT_POLICY,     // 6
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 7
    DDS_RETCODE_ERROR,                   // 8 not found
    DDS_RETCODE_BAD_PARAMETER,           // 9
    DDS_RETCODE_TIMEOUT,                 // 10
    DDS_RETCODE_ERROR,                   // 11 already exists
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 12
    DDS_RETCODE_BAD_PARAMETER,           // 13
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 14
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 15
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 16
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 17
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 18
    DDS_RETCODE_ERROR,                   // 19
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 20
    DDS_RETCODE_ERROR,                   // 21
    DDS_RETCODE_PRECONDITION_NOT_MET,    // 22
    DDS_RETCODE_ERROR,                   // 23
    DDS_RETCODE_ERROR,                   // 24
    DDS_RETCODE_ERROR,                   // 25
    DDS_RETCODE_ERROR,                   // 26
    DDS_RETCODE_ERROR,                   // 27
    DDS_RETCODE_ERROR,                   // 28
    DDS_RETCODE_ERROR,                   // 29
    DDS_RETCODE_ERROR,                   // 30
    DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, // 31
};

// A C caller may hand any 32-bit value as a return code (-1, 5000); in C++ such a value lies
// outside the enumeration's range, so it is read as the integer it was passed as.
const char *nameOf(const DDS_ReturnCode_t *code)
{
    int32_t value = 0;
    // The copy below is only meaningful if the enumeration occupies exactly these four bytes.
    static_assert(sizeof(value) == sizeof(*code));
    // Copies the bytes instead of reading *code as an enumeration, then both sides are compared as
    // integers.
    std::memcpy(&value, code, sizeof(value));
    for (const CodeName &entry : kNames) {
        if (static_cast<int32_t>(entry.code) == value) {
            return entry.name;
        }
    }
    return "UNKNOWN";
}

}  // namespace

extern "C" {

// The result is a static string that the caller must not free.
DDSCDllExport const char *DDS_ReturnCode_toString(DDS_ReturnCode_t code)
{
    return nameOf(&code);
}

DDSCDllExport void DDS_ReturnCode_print(DDS_ReturnCode_t code)
{
    VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, "DDS_ReturnCode_print", "'%s'\n",
                                      nameOf(&code));
}

DDSCDllExport DDS_ReturnCode_t DDS_ReturnCode_from_presentation_return_codeI(DDS_Long presentation_code)
{
    // Computed on 64 bits: codes far below VOX_RETCODE_OK must not wrap into the table.
    const int64_t n = static_cast<int64_t>(presentation_code) - VOX_RETCODE_OK;
    // Both ends are checked before indexing, as n comes straight from the caller.
    if (n < 0 || n >= static_cast<int64_t>(kFromPresentation.size())) {
        return DDS_RETCODE_ERROR;
    }
    // For example, n = 9 gives DDS_RETCODE_BAD_PARAMETER and n = 10 gives DDS_RETCODE_TIMEOUT.
    // When VOX_RETCODE_COUNT grows, add a row as well: a missing one would be zero-initialized and
    // would not fall back to DDS_RETCODE_ERROR.
    return kFromPresentation[static_cast<size_t>(n)];
}

}
