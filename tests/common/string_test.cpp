// Library-owned narrow and wide strings.
#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Checks how heap-owned narrow and wide strings are allocated, copied, replaced, appended,
// compared and freed, including null arguments and failed allocations. The replacing and appending
// calls take the address of the caller's pointer, which they may move, free or set to NULL, so the
// tests look at both the result and that pointer. Wide input is built by wide and passed on
// through units. Injected heap failures and log masks are shared state, so a test that changes
// them puts them back before going on.
class StringTest : public HeapCheckedTest {};

// A wide string from a narrow literal (ASCII).
std::u16string wide(const char *text)
{
    std::u16string result;
    for (; *text != '\0'; ++text) {
        // The step through unsigned char stops a signed char from sign-extending: byte 0xE9
        // becomes 0x00E9, not 0xFFE9.
        result.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    return result;
}

// Borrows the buffer of text, so the pointer is valid only while that string lives and is
// unchanged. A temporary such as units(wide("bc")) lasts to the end of the full expression, long
// enough for one call. The cast relies on DDS_Wchar having the size of char16_t.
const DDS_Wchar *units(const std::u16string &text)
{
    return reinterpret_cast<const DDS_Wchar *>(text.c_str());
}

TEST_F(StringTest, AllocDupAndFreeUseStringBlocks)
{
    // Counted as a difference from a baseline, since other string blocks may already be live.
    const size_t stringsBefore = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRING);
    char *text = DDS_String_dup("hello");
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("hello", text);
    EXPECT_EQ(stringsBefore + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_STRING));
    DDS_String_free(text);
    EXPECT_EQ(nullptr, DDS_String_dup(nullptr));
    DDS_String_free(nullptr);

    char *block = DDS_String_alloc(3);
    ASSERT_NE(nullptr, block);
    std::memcpy(block, "abc", 4);  // length + 1 bytes are usable
    DDS_String_free(block);
}

// Walks one pointer from NULL through growing and shrinking replacements and back to NULL, so
// nothing is left to free at the end.
TEST_F(StringTest, ReplaceCopiesAPrefixAndNullFrees)
{
    char *text = nullptr;
    EXPECT_STREQ("abc", DDS_String_replaceI(&text, "abcdef", 3));
    EXPECT_STREQ("abc", text);

    // A source shorter than the length is zero-filled up to the terminator at position length.
    ASSERT_NE(nullptr, DDS_String_replaceI(&text, "ab", 4));
    // memcmp over 5 bytes, 4 for the length and 1 for the terminator, because a string comparison
    // would stop at the first zero and miss the padding.
    EXPECT_EQ(0, std::memcmp(text, "ab\0\0\0", 5));

    EXPECT_STREQ("longer text", DDS_String_replace(&text, "longer text"));
    EXPECT_STREQ("x", DDS_String_replace(&text, "x"));

    // NULL source: the old text is freed and NULL stored; the NULL result is no allocation failure.
    EXPECT_EQ(nullptr, DDS_String_replace(&text, nullptr));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(nullptr, DDS_String_replace(nullptr, "x"));
    EXPECT_EQ(nullptr, DDS_String_replaceI(nullptr, "x", 1));
}

// A length whose block size does not fit in size_t is refused as a failed allocation, not wrapped
// to a one-byte block that the copy then overruns.
TEST_F(StringTest, LengthsWithoutARoomableBlockFailAndKeepTheText)
{
    EXPECT_EQ(nullptr, DDS_String_alloc(SIZE_MAX));
    char *text = DDS_String_dup("keep");
    EXPECT_EQ(nullptr, DDS_String_replaceI(&text, "abc", SIZE_MAX));
    // The refused replacement must leave the old block in place, as the caller still owns it and
    // frees it below.
    EXPECT_STREQ("keep", text);
    char *none = nullptr;
    EXPECT_FALSE(DDS_String_alloc_if_necessary(&none, SIZE_MAX, "f", "d"));
    EXPECT_EQ(nullptr, none);
    DDS_String_free(text);
}

// The source may point into the block being replaced, so its characters must be read before that
// block is overwritten or released. The steps build on each other: "abcdef" is replaced by itself,
// cut to "abc", replaced by its own tail "bc", then doubled to "bcbc".
TEST_F(StringTest, SourcesInsideTheTargetSurviveTheResize)
{
    char *text = DDS_String_dup("abcdef");
    EXPECT_STREQ("abcdef", DDS_String_replace(&text, text));
    EXPECT_STREQ("abc", DDS_String_replaceI(&text, text, 3));
    EXPECT_STREQ("bc", DDS_String_replace(&text, text + 1));
    EXPECT_STREQ("bcbc", DDS_String_append(&text, text));
    DDS_String_free(text);

    const std::u16string abc = wide("abc");
    DDS_Wchar *widened = DDS_Wstring_dup(units(abc));
    // widened + 1 skips the first unit, so "abc" becomes "bc" with source and target overlapping.
    ASSERT_NE(nullptr, DDS_Wstring_replace(&widened, widened + 1));
    EXPECT_EQ(0, DDS_Wstring_cmp(widened, units(wide("bc"))));
    DDS_Wstring_free(widened);
}

TEST_F(StringTest, FailedResizeKeepsTheOldBlockWithoutALog)
{
    LogCapture log;
    char *text = DDS_String_dup("keep");
    // Comparing addresses later shows that the very same block is kept, not an equal copy.
    char *const before = text;
    // The second argument is how many allocations fail; passing 0, 0 afterwards lets allocations
    // succeed again.
    VOXOsapiHeap_injectFailures(0, 1);
    EXPECT_EQ(nullptr, DDS_String_replace(&text, "a much longer replacement text"));
    VOXOsapiHeap_injectFailures(0, 0);
    EXPECT_EQ(before, text);
    EXPECT_STREQ("keep", text);
    // The narrow replace reports failure through its NULL result alone, while DDS_Wstring_replace
    // also logs an error.
    EXPECT_EQ(0u, log.count());
    DDS_String_free(text);
}

TEST_F(StringTest, Append)
{
    char *text = nullptr;
    // Appending nothing to a NULL string leaves it NULL; no empty string is created.
    EXPECT_EQ(nullptr, DDS_String_append(&text, ""));
    EXPECT_EQ(nullptr, DDS_String_append(&text, nullptr));
    EXPECT_STREQ("x", DDS_String_append(&text, "x"));
    EXPECT_STREQ("xyz", DDS_String_append(&text, "yz"));
    EXPECT_STREQ("xyz", DDS_String_append(&text, ""));
    EXPECT_EQ(nullptr, DDS_String_append(nullptr, "x"));

    // A heap failure returns the current string unchanged.
    VOXOsapiHeap_injectFailures(0, 1);
    // The result is the old text, not NULL, so a caller cannot recognize a failed append by
    // testing for NULL.
    EXPECT_STREQ("xyz", DDS_String_append(&text, "more"));
    VOXOsapiHeap_injectFailures(0, 0);
    DDS_String_free(text);
}

// Replacing non-NULL text writes into the existing block, so the new text must fit there: "xy"
// needs 3 bytes and the block from "abc" has 4. A new block is allocated when the pointer starts
// out as NULL.
TEST_F(StringTest, SafeReplaceNeverReallocates)
{
    char *text = DDS_String_dup("abc");
    // The second pointer to the block is needed for freeing it once safe_replace has set text to
    // NULL.
    char *const block = text;
    DDS_String_safe_replace(&text, "xy", "caller", "field");
    EXPECT_EQ(block, text);
    EXPECT_STREQ("xy", text);

    // To NULL: warns about the potential leak (length of the current text + 1) and drops the pointer.
    std::strcpy(text, "abc");
    const uint32_t mask = DDSLog_g_instrumentationMask;
    // The warning bit has to be switched on here; with the mask left alone the same call logs
    // nothing, as the next test shows.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    {
        LogCapture log;
        DDS_String_safe_replace(&text, nullptr, "caller", "field");
        ASSERT_EQ(1u, log.count());
        EXPECT_EQ("caller: potentially leaking field (4 bytes)\n", log.lines()[0].text);
        EXPECT_EQ(VOX_LOG_BIT_WARN, log.lines()[0].level);
    }
    // The mask is global, so the saved value is put back for the tests that follow.
    DDSLog_g_instrumentationMask = mask;
    EXPECT_EQ(nullptr, text);
    DDS_String_free(block);  // not freed by safe_replace

    DDS_String_safe_replace(&text, "new", "caller", "field");
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("new", text);
    DDS_String_free(text);

    text = nullptr;
    DDS_String_safe_replace(&text, nullptr, "caller", "field");
    EXPECT_EQ(nullptr, text);
}

// Without the warning bit the call stays silent. The block is still not released by the call, so
// it is freed through the saved pointer.
TEST_F(StringTest, SafeReplaceWarningNeedsTheWarningLevel)
{
    LogCapture log;
    char *text = DDS_String_dup("abc");
    char *const block = text;
    DDS_String_safe_replace(&text, nullptr, "caller", "field");
    EXPECT_EQ(0u, log.count());
    DDS_String_free(block);
}

TEST_F(StringTest, AllocIfNecessary)
{
    char *text = DDS_String_dup("present");
    char *const before = text;
    // A non-NULL pointer counts as present whatever its size: 100 is requested, yet the 8-byte
    // block from "present" is kept.
    EXPECT_TRUE(DDS_String_alloc_if_necessary(&text, 100, "caller", "buffer"));
    EXPECT_EQ(before, text);
    DDS_String_free(text);

    text = nullptr;
    EXPECT_TRUE(DDS_String_alloc_if_necessary(&text, 10, "caller", "buffer"));
    ASSERT_NE(nullptr, text);
    DDS_String_free(text);

    LogCapture log;
    text = nullptr;
    VOXOsapiHeap_injectFailures(0, 1);
    // On failure the pointer stays NULL, and the two names passed in become the prefix and the
    // subject of the log line.
    EXPECT_FALSE(DDS_String_alloc_if_necessary(&text, 10, "caller", "name buffer"));
    VOXOsapiHeap_injectFailures(0, 0);
    EXPECT_EQ(nullptr, text);
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("caller:ERROR: Creation failure: name buffer\n", log.lines()[0].text);
}

// NULL equals NULL but differs from the empty string, and a prefix such as "ab" does not equal
// "abc".
TEST_F(StringTest, Equals)
{
    struct Case {
        const char *left;
        const char *right;
        bool equal;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {nullptr, "", false}, {"", nullptr, false},
        {"", "", true},           {"abc", "abc", true}, {"abc", "abd", false},
        {"abc", "ab", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.equal, DDS_String_equals(c.left, c.right) == DDS_BOOLEAN_TRUE)
                << (c.left ? c.left : "NULL") << " vs " << (c.right ? c.right : "NULL");
    }
}

TEST_F(StringTest, WideStringsAreArraysOfWchar)
{
    // Wide strings are counted under the array tag, unlike narrow ones, which use the string tag.
    const size_t arraysBefore = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY);
    const std::u16string hello = wide("hello");
    DDS_Wchar *copy = DDS_Wstring_dup(units(hello));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(arraysBefore + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY));
    EXPECT_EQ(5u, DDS_Wstring_length(copy));
    EXPECT_EQ(0, DDS_Wstring_cmp(copy, units(hello)));
    DDS_Wstring_free(copy);
    DDS_Wstring_free(nullptr);
    EXPECT_EQ(nullptr, DDS_Wstring_dup(nullptr));

    // The length excludes the terminator: 2 units are requested and the copy of "ab" writes 3.
    DDS_Wchar *block = DDS_Wstring_alloc(2);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, DDS_Wstring_copy(block, units(wide("ab"))));
    EXPECT_EQ(2u, DDS_Wstring_length(block));
    DDS_Wstring_free(block);
}

// A NULL string has length 0, like an empty one; the error line is what tells them apart.
TEST_F(StringTest, WideLengthOfNullLogs)
{
    LogCapture log;
    EXPECT_EQ(0u, DDS_Wstring_length(nullptr));
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("DDS_Wstring_length:ERROR: Bad parameter: string\n", log.lines()[0].text);
    EXPECT_EQ(VOX_LOG_BIT_EXCEPTION, log.lines()[0].level);
}

TEST_F(StringTest, WideCopyRefusesNullArguments)
{
    DDS_Wchar buffer[4] = {};
    const std::u16string ab = wide("ab");
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_Wstring_copy(nullptr, units(ab)));
    EXPECT_EQ(nullptr, DDS_Wstring_copy(buffer, nullptr));
    EXPECT_EQ(nullptr, DDS_Wstring_copy_and_widen(nullptr, "ab"));
    EXPECT_EQ(nullptr, DDS_Wstring_copy_and_widen(buffer, nullptr));
    // Four refused calls give four lines in call order, each naming the function and the argument
    // at fault.
    ASSERT_EQ(4u, log.count());
    EXPECT_EQ("DDS_Wstring_copy:ERROR: Bad parameter: dst\n", log.lines()[0].text);
    EXPECT_EQ("DDS_Wstring_copy:ERROR: Bad parameter: src\n", log.lines()[1].text);
    EXPECT_EQ("DDS_Wstring_copy_and_widen:ERROR: Bad parameter: dst\n", log.lines()[2].text);
    EXPECT_EQ("DDS_Wstring_copy_and_widen:ERROR: Bad parameter: src\n", log.lines()[3].text);
}

TEST_F(StringTest, WidenZeroExtendsEachByte)
{
    // Filling with 0xFFFF makes untouched units visible: after one character and its terminator,
    // buffer[2] must still hold the filler.
    DDS_Wchar buffer[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const char text[] = {'\xE9', '\0'};
    DDS_Wchar *end = DDS_Wstring_copy_and_widen(buffer, text);
    EXPECT_EQ(buffer + 2, end);  // just after the written terminator
    EXPECT_EQ(0x00E9, buffer[0]);
    EXPECT_EQ(0x0000, buffer[1]);
    EXPECT_EQ(0xFFFF, buffer[2]);

    // Multi-byte sequences are not decoded: each byte becomes one unit.
    DDS_Wchar *widened = DDS_Wstring_dup_and_widen("a\xC3\xA9");
    ASSERT_NE(nullptr, widened);
    // Three bytes give three units, although C3 A9 is a single character in UTF-8.
    EXPECT_EQ(3u, DDS_Wstring_length(widened));
    EXPECT_EQ(0x00C3, widened[1]);
    EXPECT_EQ(0x00A9, widened[2]);
    DDS_Wstring_free(widened);
    EXPECT_EQ(nullptr, DDS_Wstring_dup_and_widen(nullptr));
}

TEST_F(StringTest, WideDupFailureLogs)
{
    LogCapture log;
    const std::u16string ab = wide("ab");
    // Two failures are set up, one for each of the two calls below.
    VOXOsapiHeap_injectFailures(0, 2);
    EXPECT_EQ(nullptr, DDS_Wstring_dup(units(ab)));
    EXPECT_EQ(nullptr, DDS_Wstring_dup_and_widen("ab"));
    VOXOsapiHeap_injectFailures(0, 0);
    ASSERT_EQ(2u, log.count());
    EXPECT_EQ("DDS_Wstring_dup:ERROR: Out of resources for allocating string\n", log.lines()[0].text);
    EXPECT_EQ("DDS_Wstring_dup_and_widen:ERROR: Out of resources for allocating string\n", log.lines()[1].text);
}

TEST_F(StringTest, WideReplace)
{
    DDS_Wchar *text = nullptr;
    const std::u16string abc = wide("abc");
    const std::u16string longer = wide("a longer text");
    ASSERT_NE(nullptr, DDS_Wstring_replace(&text, units(abc)));
    EXPECT_EQ(0, DDS_Wstring_cmp(text, units(abc)));
    ASSERT_NE(nullptr, DDS_Wstring_replace(&text, units(longer)));
    EXPECT_EQ(0, DDS_Wstring_cmp(text, units(longer)));

    {
        LogCapture log;
        DDS_Wchar *const before = text;
        // The 1000 units far exceed the current block, so the replacement has to ask the heap for
        // room and meets the injected failure.
        const std::u16string huge(1000, u'x');
        VOXOsapiHeap_injectFailures(0, 1);
        EXPECT_EQ(nullptr, DDS_Wstring_replace(&text, units(huge)));
        VOXOsapiHeap_injectFailures(0, 0);
        EXPECT_EQ(before, text);
        EXPECT_EQ(0, DDS_Wstring_cmp(text, units(longer)));
        ASSERT_EQ(1u, log.count());
        EXPECT_EQ("DDS_Wstring_replace:ERROR: Out of resources for reallocating string\n", log.lines()[0].text);
    }

    // A NULL source means release: the old text is freed and NULL is stored, which leaves nothing
    // to free at the end.
    EXPECT_EQ(nullptr, DDS_Wstring_replace(&text, nullptr));
    EXPECT_EQ(nullptr, text);

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_Wstring_replace(nullptr, units(abc)));
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("DDS_Wstring_replace:ERROR: Bad parameter: string_ptr\n", log.lines()[0].text);
}

// Checks the sign for strings of equal length and the fixed result for differing lengths.
TEST_F(StringTest, WideCompare)
{
    const std::u16string ab = wide("ab");
    const std::u16string bb = wide("bb");
    const std::u16string abc = wide("abc");
    std::u16string high = ab;
    high[0] = u'\xFFFF';  // compared as unsigned units

    EXPECT_EQ(0, DDS_Wstring_cmp(units(ab), units(ab)));
    EXPECT_LT(DDS_Wstring_cmp(units(ab), units(bb)), 0);
    EXPECT_GT(DDS_Wstring_cmp(units(bb), units(ab)), 0);
    // Read as a signed 16-bit value, 0xFFFF would be -1 and sort below 'a' (0x61).
    EXPECT_GT(DDS_Wstring_cmp(units(high), units(ab)), 0);
    // Different lengths give 1 whichever is longer.
    EXPECT_EQ(1, DDS_Wstring_cmp(units(ab), units(abc)));
    // Both directions give 1, so the result does not order strings of different lengths and cannot
    // serve as a sort key.
    EXPECT_EQ(1, DDS_Wstring_cmp(units(abc), units(ab)));
}

}  // namespace
