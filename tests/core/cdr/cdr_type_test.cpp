// CDR string helpers: wide-string length and copies of texts into an inline-memory manager.
#include <cstring>

#include "cdr/cdr_type.h"
#include "inline_memory_fixture.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace {

using testsupport::LogCapture;

using CdrStringCopyTest = testsupport::InlineMemoryFixture;

// Checks the length count on 16-bit strings and the copy calls that write into a caller's slot, a
// pointer that starts null and gets a buffer from the manager on the first copy. Later copies go
// through the same slot, so each test is a sequence whose steps depend on the text and buffer left
// by the step before. Buffer counts and sizes read back from the manager show whether a copy
// reused or replaced the buffer. The tests end by releasing the slot's buffer.
TEST(CdrTypeTest, WideStringLengthCountsUnitsBeforeTheTerminator)
{
    const uint16_t empty[] = {0};
    const uint16_t hello[] = {'h', 'e', 'l', 'l', 'o', 0};
    // The pair 0xD83D, 0xDE00 counts as two units, so with 'x' the length is 3; 'y' lies past the
    // first zero and must not count.
    const uint16_t surrogates[] = {0xD83D, 0xDE00, 'x', 0, 'y', 0};
    EXPECT_EQ(0u, VOXXCdrType_getWstringLength(nullptr));
    EXPECT_EQ(0u, VOXXCdrType_getWstringLength(empty));
    EXPECT_EQ(5u, VOXXCdrType_getWstringLength(hello));
    EXPECT_EQ(3u, VOXXCdrType_getWstringLength(surrogates));
}

TEST_F(CdrStringCopyTest, CopiesKeepTheirBufferWhileTheTextFitsAndReplaceItOtherwise)
{
    char *slot = nullptr;
    ASSERT_TRUE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, "hello", -1, 1));
    ASSERT_NE(nullptr, slot);
    EXPECT_STREQ("hello", slot);
    // Five characters plus the terminator.
    EXPECT_EQ(6u, ZIZOInlineMemBuffer_getSize(slot));
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager_));

    char *first = slot;
    ASSERT_TRUE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, "hi", -1, 1));
    EXPECT_EQ(first, slot) << "a shorter text reuses the buffer";
    EXPECT_STREQ("hi", slot);
    // Index 3 held the second 'l' of "hello"; "hi" and its terminator only overwrite indexes 0 to
    // 2.
    EXPECT_EQ(0, slot[3]) << "the rest is cleared";

    const char *longer = "a considerably longer text than before";
    ASSERT_TRUE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, longer, -1, 1));
    EXPECT_STREQ(longer, slot);
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager_)) << "the old buffer was released";
    EXPECT_EQ(std::strlen(longer) + 1, ZIZOInlineMemory_size(manager_));

    // An empty source is a valid text that leaves a lone terminator, unlike a null source, which
    // is refused.
    ASSERT_TRUE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, "", -1, 1));
    EXPECT_STREQ("", slot);
    EXPECT_TRUE(ZIZOInlineMemBuffer_release(slot));
}

TEST_F(CdrStringCopyTest, RefusedCopiesLeaveTheSlotAlone)
{
    char *slot = nullptr;
    // The maximum excludes the terminator: three characters pass with a limit of 3.
    ASSERT_TRUE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, "abc", 3, 1));
    char *before = slot;
    LogCapture log;
    EXPECT_FALSE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, "abcd", 3, 1)) << "longer than maximum";
    // -1 means no maximum, but other negative limits such as -2 are refused.
    EXPECT_FALSE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, "a", -2, 1));
    EXPECT_FALSE(VOXCdrType_copyStringExWMemoryManager(&slot, &manager_, nullptr, -1, 1));
    EXPECT_FALSE(VOXCdrType_copyStringExWMemoryManager(nullptr, &manager_, "a", -1, 1));
    EXPECT_FALSE(VOXCdrType_copyStringExWMemoryManager(&slot, nullptr, "a", -1, 1));
    // One message for each of the five refusals above, so a case added there changes this count.
    EXPECT_EQ(5u, log.count("Failed to copy"));
    EXPECT_EQ(before, slot);
    EXPECT_STREQ("abc", slot);

    // A full manager: the copy fails and the slot keeps its old text.
    const ZIZOInlineMemoryProperty tiny = {0, ZIZOInlineMemory_minManagerSizeToHoldBuffer(8), 0, nullptr, 0};
    // Room for one 8-byte buffer: "1234567" fills it with its terminator, while "123456789" needs
    // 10.
    ZIZOInlineMemory *small = ZIZOInlineMemory_new(&tiny);
    char *smallSlot = nullptr;
    ASSERT_TRUE(VOXCdrType_copyStringExWMemoryManager(&smallSlot, &small, "1234567", -1, 1));
    EXPECT_FALSE(VOXCdrType_copyStringExWMemoryManager(&smallSlot, &small, "123456789", -1, 1));
    EXPECT_STREQ("1234567", smallSlot);
    ZIZOInlineMemory_delete(small);
    EXPECT_TRUE(ZIZOInlineMemBuffer_release(slot));
}

TEST_F(CdrStringCopyTest, WideStringsAreCopiedWithTheirTerminator)
{
    const uint16_t text[] = {'w', 0x263A, 'z', 0};
    const uint16_t longer[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0};
    uint16_t *slot = nullptr;
    ASSERT_TRUE(VOXCdrType_copyWstringExWMemoryManager(&slot, &manager_, text, -1, 1));
    EXPECT_EQ(3u, VOXXCdrType_getWstringLength(slot));
    EXPECT_EQ(0, std::memcmp(text, slot, sizeof(text)));
    // Sizes are in bytes: four units of two bytes give 8.
    EXPECT_EQ(sizeof(text), ZIZOInlineMemBuffer_getSize(slot));

    LogCapture log;
    EXPECT_FALSE(VOXCdrType_copyWstringExWMemoryManager(&slot, &manager_, longer, 5, 1));
    // Ten units meet the limit of 10 exactly, and their 22 bytes outgrow the 8-byte buffer, so it
    // is replaced and the count stays 1.
    ASSERT_TRUE(VOXCdrType_copyWstringExWMemoryManager(&slot, &manager_, longer, 10, 1));
    EXPECT_EQ(10u, VOXXCdrType_getWstringLength(slot));
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager_));
    EXPECT_TRUE(ZIZOInlineMemBuffer_release(slot));
}

}  // namespace
