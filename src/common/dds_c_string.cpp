// Library-owned narrow and wide texts: every allocation goes through the core's tagged heap (strings
// as KOVI blocks, wide strings as KOVJ arrays of DDS_Wchar) so that any module can free a text that
// another one allocated.
#include "redevadi/common/dds_c_string.h"

#include <cstring>
#include <functional>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "cdr/cdr_type.h"

namespace {

// True when p points into text (its terminator included): such a source would not survive a
// resize of text's block.
template <typename Char>
bool pointsInto(const Char *text, size_t length, const Char *p)
{
    // std::less_equal orders pointers into unrelated blocks consistently, which the built-in
    // operator does not promise. Both ends are inclusive: for a text of length 3, the addresses
    // text + 0 to text + 3 count as inside.
    return text != nullptr && p != nullptr && std::less_equal<const Char *>()(text, p) &&
           std::less_equal<const Char *>()(p, text + length);
}

// Counts DDS_Wchar units up to the zero unit, not bytes. The text must be non-null and terminated.
size_t wstringLength(const DDS_Wchar *text)
{
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Allocates a fresh block for a NULL string, else resizes the existing one; the pointer keeps its
// old block when the heap fails.
bool resizeString(char **string_ptr, size_t length)
{
    if (*string_ptr == nullptr) {
        return VOXOsapiHeap_allocateString(string_ptr, length) != 0;
    }
    return VOXOsapiHeap_reallocateString(string_ptr, length) != 0;
}

// The array calls count elements, so the terminator's unit is added here, whereas the string calls
// above receive the bare length.
bool resizeWstring(DDS_Wchar **string_ptr, size_t length)
{
    if (*string_ptr == nullptr) {
        return VOXOsapiHeap_allocateArray(string_ptr, length + 1, DDS_Wchar) != 0;
    }
    return VOXOsapiHeap_reallocateArray(string_ptr, length + 1, DDS_Wchar) != 0;
}

// Heap failure gives null without a log line; the duplicating and replacing callers write their
// own.
DDS_Wchar *allocWstring(size_t length)
{
    DDS_Wchar *string = nullptr;
    if (VOXOsapiHeap_allocateArray(&string, length + 1, DDS_Wchar) == 0) {
        return nullptr;
    }
    return string;
}

}  // namespace

extern "C" {

// The length leaves out the terminator, for which the block still has room: callers write a zero
// at index length.
char *DDS_String_alloc(size_t length)
{
    char *string = nullptr;
    if (VOXOsapiHeap_allocateString(&string, length) == 0) {
        return nullptr;
    }
    return string;
}

void DDS_String_free(char *string)
{
    if (string != nullptr) {
        VOXOsapiHeap_freeString(string);
    }
}

// The caller owns the copy and releases it with DDS_String_free. Null gives null, so a null result
// means heap failure only when the text was not null.
char *DDS_String_dup(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    char *copy = DDS_String_alloc(length);
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

// Makes the string hold at most length characters of the source. Null comes back in two different
// situations: a null source, where the old text has been freed, and a heap failure, where the old
// text is still in place.
char *DDS_String_replaceI(char **string_ptr, const char *source, size_t length)
{
    if (string_ptr == nullptr) {
        return nullptr;
    }
    if (source == nullptr) {
        DDS_String_free(*string_ptr);
        *string_ptr = nullptr;
        return nullptr;
    }
    // A source inside the current text (the string itself, or a suffix of it) would not survive
    // a resize: copy it into a fresh block instead, so that a heap failure still leaves the old
    // text as it was.
    if (*string_ptr != nullptr && pointsInto<char>(*string_ptr, std::strlen(*string_ptr), source)) {
        char *fresh = DDS_String_alloc(length);
        if (fresh == nullptr) {
            return nullptr;
        }
        // The copy must precede the free, since the source lies in the old block. With the text
        // "abcdef", a source pointing at "cdef" and length 2, the fresh block becomes "cd".
        std::strncpy(fresh, source, length);
        fresh[length] = '\0';
        DDS_String_free(*string_ptr);
        *string_ptr = fresh;
        return fresh;
    }
    if (!resizeString(string_ptr, length)) {
        return nullptr;
    }
    // Bounded copy: stops at the source's terminator and zero-fills the rest of the length.
    std::strncpy(*string_ptr, source, length);
    (*string_ptr)[length] = '\0';
    return *string_ptr;
}

char *DDS_String_replace(char **string_ptr, const char *source)
{
    if (string_ptr == nullptr) {
        return nullptr;
    }
    // A null source goes on with length 0, which keeps strlen away from it; the call then frees
    // the string.
    return DDS_String_replaceI(string_ptr, source, source != nullptr ? std::strlen(source) : 0);
}

// Returns the current string whether or not the suffix was added: after a heap failure it is the
// unchanged old text, so a non-null result is no proof of success.
char *DDS_String_append(char **string_ptr, const char *suffix)
{
    if (string_ptr == nullptr) {
        return nullptr;
    }
    if (suffix == nullptr || suffix[0] == '\0') {
        return *string_ptr;
    }
    // Both lengths leave out the terminator, hence the total + 1 given to strcat as capacity: "ab"
    // plus "cde" makes 5 characters in 6 bytes.
    const size_t currentLength = *string_ptr == nullptr ? 0 : std::strlen(*string_ptr);
    const size_t total = currentLength + std::strlen(suffix);
    if (pointsInto<char>(*string_ptr, currentLength, suffix)) {
        // Appending (part of) the string to itself: build the result in a fresh block.
        char *fresh = DDS_String_alloc(total);
        if (fresh == nullptr) {
            return *string_ptr;
        }
        // The old text is copied with its terminator, because strcat needs an end to append at.
        // The old block may go only after the suffix inside it has been read.
        std::memcpy(fresh, *string_ptr, currentLength + 1);
        VOXOsapiUtility_strcat(fresh, total + 1, suffix);
        DDS_String_free(*string_ptr);
        *string_ptr = fresh;
        return fresh;
    }
    // Noted before the resize, which makes the pointer non-null. A newly allocated block is then
    // set to the empty text, so that strcat finds a terminator to start from.
    const bool fresh = *string_ptr == nullptr;
    if (!resizeString(string_ptr, total)) {
        return *string_ptr;
    }
    if (fresh) {
        (*string_ptr)[0] = '\0';
    }
    VOXOsapiUtility_strcat(*string_ptr, total + 1, suffix);
    return *string_ptr;
}

// An existing block is overwritten in place and never resized, while a null string receives a heap
// copy. A null source drops the pointer to an existing block without freeing it, with a warning.
// Nothing is returned, so a failed duplication shows only as a pointer that is still null.
void DDS_String_safe_replace(char **string_ptr, const char *source, const char *function_name,
                             const char *field_name)
{
    if (string_ptr == nullptr) {
        return;
    }
    if (*string_ptr != nullptr) {
        if (source != nullptr) {
            // The caller guarantees that the block holds the source.
            std::strcpy(*string_ptr, source);
            return;
        }
        // Testing the level first skips the length count and the formatting when warnings are off.
        // The reported size includes the terminator.
        if (DDSLog_enabled(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_STRING)) {
            VOXLogParamString_printWithParams(0, VOX_LOG_BIT_WARN, 0, __FILE__, __LINE__,
                                              "DDS_String_safe_replace",
                                              "%s: potentially leaking %s (%lu bytes)\n",
                                              function_name, field_name,
                                              (unsigned long) (std::strlen(*string_ptr) + 1));
        }
        *string_ptr = nullptr;
        return;
    }
    if (source != nullptr) {
        *string_ptr = DDS_String_dup(source);
    }
}

// A string that is already there is accepted as it is: its size is not compared with length, so
// the caller must know that it suffices.
DDS_Boolean DDS_String_alloc_if_necessary(char **string_ptr, size_t length,
                                          const char *function_name, const char *description)
{
    if (string_ptr == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "string_ptr");
        return DDS_BOOLEAN_FALSE;
    }
    if (*string_ptr != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    *string_ptr = DDS_String_alloc(length);
    if (*string_ptr == nullptr) {
        DDSLog_exceptionFor(function_name, DDS_SUBMODULE_MASK_STRING, VOX_LOG_CREATION_FAILURE_s, description);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Two null pointers are equal, but null differs from any text, the empty one included.
DDS_Boolean DDS_String_equals(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return std::strcmp(left, right) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Wchar *DDS_Wstring_alloc(DDS_UnsignedLong length)
{
    return allocWstring(length);
}

// Null is logged and answered with 0, the same number that an empty text gives.
DDS_UnsignedLong DDS_Wstring_length(const DDS_Wchar *string)
{
    if (string == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "string");
        return 0;
    }
    return (DDS_UnsignedLong) wstringLength(string);
}

// The destination must have room for the source's units plus the terminator; its size cannot be
// checked here.
DDS_Wchar *DDS_Wstring_copy(DDS_Wchar *dst, const DDS_Wchar *src)
{
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "dst");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    // memmove allows the two ranges to overlap, for instance when a text is shifted within its own
    // block.
    std::memmove(dst, src, (wstringLength(src) + 1) * sizeof(DDS_Wchar));
    return dst;
}

DDS_Wchar *DDS_Wstring_copy_and_widen(DDS_Wchar *dst, const char *src)
{
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "dst");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    // Byte by byte, zero-extended: 0x80..0xFF become units 0x0080..0x00FF.
    const auto *bytes = reinterpret_cast<const unsigned char *>(src);
    // The test follows the store, so the terminator is written too, and an empty source still
    // produces one zero unit.
    do {
        *dst++ = (DDS_Wchar) *bytes;
    } while (*bytes++ != 0);
    return dst;
}

void DDS_Wstring_free(DDS_Wchar *string)
{
    if (string != nullptr) {
        VOXOsapiHeap_freeArray(string);
    }
}

DDS_Wchar *DDS_Wstring_dup(const DDS_Wchar *string)
{
    if (string == nullptr) {
        return nullptr;
    }
    const size_t length = wstringLength(string);
    DDS_Wchar *copy = allocWstring(length);
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_OUT_OF_RESOURCES_s, "allocating string");
        return nullptr;
    }
    std::memcpy(copy, string, (length + 1) * sizeof(DDS_Wchar));
    return copy;
}

DDS_Wchar *DDS_Wstring_dup_and_widen(const char *string)
{
    if (string == nullptr) {
        return nullptr;
    }
    // Each source byte becomes one unit, so the byte count serves as the unit count.
    DDS_Wchar *copy = allocWstring(std::strlen(string));
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_OUT_OF_RESOURCES_s, "allocating string");
        return nullptr;
    }
    // The call advances its own dst beyond the terminator, so the start of the text is taken from
    // copy and not from the call's result.
    DDS_Wstring_copy_and_widen(copy, string);
    return copy;
}

// Follows the narrow replacement, except that the whole source is taken and heap failures are
// logged. A null source frees the string; after a heap failure the old text remains.
DDS_Wchar *DDS_Wstring_replace(DDS_Wchar **string_ptr, const DDS_Wchar *source)
{
    if (string_ptr == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_BAD_PARAMETER_s, "string_ptr");
        return nullptr;
    }
    if (source == nullptr) {
        DDS_Wstring_free(*string_ptr);
        *string_ptr = nullptr;
        return nullptr;
    }
    const size_t length = wstringLength(source);
    if (*string_ptr != nullptr && pointsInto<DDS_Wchar>(*string_ptr, wstringLength(*string_ptr), source)) {
        // The source lives in the current block, which a resize may move: copy into a fresh one.
        DDS_Wchar *fresh = allocWstring(length);
        if (fresh == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_OUT_OF_RESOURCES_s, "reallocating string");
            return nullptr;
        }
        std::memcpy(fresh, source, (length + 1) * sizeof(DDS_Wchar));
        DDS_Wstring_free(*string_ptr);
        *string_ptr = fresh;
        return fresh;
    }
    if (!resizeWstring(string_ptr, length)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, DDS_LOG_OUT_OF_RESOURCES_s, "reallocating string");
        return nullptr;
    }
    std::memmove(*string_ptr, source, (length + 1) * sizeof(DDS_Wchar));
    return *string_ptr;
}

// Zero means equal, but the sign orders only texts of equal length. Different lengths give 1
// whichever side is longer, so "ab" against "abc" is 1 in both directions and the result cannot
// drive a sort.
DDS_Long DDS_Wstring_cmp(const DDS_Wchar *left, const DDS_Wchar *right)
{
    const uint32_t leftLength = VOXXCdrType_getWstringLength(left);
    const uint32_t rightLength = VOXXCdrType_getWstringLength(right);
    if (leftLength != rightLength) {
        return 1;
    }
    for (uint32_t i = 0; i < leftLength; ++i) {
        if (left[i] != right[i]) {
            // The first differing unit decides: 'a' against 'c' gives -2.
            return (DDS_Long) left[i] - (DDS_Long) right[i];
        }
    }
    return 0;
}

}  // extern "C"
