// The save context's buffer, counting and error rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xml/xml_save_context.h"

namespace {

TEST(SaveContext, WritesIntoABufferThatIsLargeEnough)
{
    char buffer[32];
    VOXXMLSaveContext context;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    VOXXMLSaveContext_freeform(&context, "<%s>", "a");
    VOXXMLSaveContext_freeform(&context, "%d", 42);
    EXPECT_STREQ("<a>42", buffer);
    // The length leaves out the terminator: three characters from the first call and two from the
    // second make 5, though the buffer holds six octets.
    EXPECT_EQ(5u, context.outputStringLength);
    EXPECT_EQ(0, context.error);
    VOXXMLSaveContext_finalize(&context);
}

TEST(SaveContext, ShortBufferKeepsATerminatedPrefixAndCountsEverything)
{
    struct Case {
        uint32_t size;
        const char *kept;
    };
    // The text "abcdefgh" written in two pieces into buffers of several sizes.
    const Case cases[] = {{1, ""}, {2, "a"}, {4, "abc"}, {5, "abcd"}, {6, "abcde"}, {8, "abcdefg"}, {9, "abcdefgh"}};
    // Size 5 is the edge between the pieces: "abcd" and its terminator fill the buffer, so the
    // second piece adds only to the count. Size 6 keeps one character of it, and 9 is the first
    // size that holds all eight characters and the terminator.
    for (const Case &c : cases) {
        char buffer[16];
        // The fill makes a write past the stated size visible. The largest size, 9, is below 16,
        // so the octet checked after it still lies inside the array.
        std::memset(buffer, 'x', sizeof(buffer));
        VOXXMLSaveContext context;
        ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, c.size));
        VOXXMLSaveContext_freeform(&context, "%s", "abcd");
        VOXXMLSaveContext_freeform(&context, "%s", "efgh");
        EXPECT_STREQ(c.kept, buffer) << "size " << c.size;
        EXPECT_EQ(8u, context.outputStringLength) << "size " << c.size;
        EXPECT_EQ('x', buffer[c.size]) << "wrote past the buffer of size " << c.size;
        // A text cut short is not an error; a caller notices it by comparing the counted length
        // with the size.
        EXPECT_EQ(0, context.error);
    }
}

TEST(SaveContext, NullBufferOnlyCounts)
{
    VOXXMLSaveContext context;
    // Size 0 is accepted only together with a null buffer; with a real buffer it is refused, as
    // there is no room even for the terminator.
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, nullptr, 0));
    VOXXMLSaveContext_freeform(&context, "%s-%u", "value", 123u);
    EXPECT_EQ(9u, context.outputStringLength);
    EXPECT_EQ(0, context.error);
}

TEST(SaveContext, InitializeRefusesNullContextAndEmptyBuffer)
{
    char buffer[4];
    VOXXMLSaveContext context;
    EXPECT_FALSE(VOXXMLSaveContext_initialize(nullptr, buffer, sizeof(buffer)));
    EXPECT_FALSE(VOXXMLSaveContext_initialize(&context, buffer, 0));
}

TEST(SaveContext, ErrorFlagStopsWriting)
{
    char buffer[16];
    VOXXMLSaveContext context;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    VOXXMLSaveContext_freeform(&context, "%s", "ab");
    context.error = 1;
    VOXXMLSaveContext_freeform(&context, "%s", "cd");
    // Without the error flag this depth would add six blanks to both the text and the count.
    context.depth = 2;
    VOXXMLSaveContext_indent(&context);
    EXPECT_STREQ("ab", buffer);
    EXPECT_EQ(2u, context.outputStringLength);
}

TEST(SaveContext, IndentWritesThreeBlanksPerLevel)
{
    struct Case {
        int32_t depth;
        const char *text;
    };
    // A negative depth counts as zero. The bar written after the indent marks where the blanks
    // end.
    const Case cases[] = {{-3, "|"}, {0, "|"}, {1, "   |"}, {3, "         |"}};
    for (const Case &c : cases) {
        char buffer[32];
        VOXXMLSaveContext context;
        ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
        context.depth = c.depth;
        VOXXMLSaveContext_indent(&context);
        VOXXMLSaveContext_freeform(&context, "|");
        EXPECT_STREQ(c.text, buffer) << "depth " << c.depth;
    }
}

TEST(SaveContext, RunawayDepthFailsInsteadOfWritingForever)
{
    VOXXMLSaveContext context;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, nullptr, 0));
    // Three blanks for each of 2147483647 levels would be 6442450941 characters, more than a
    // 32-bit length can count.
    context.depth = INT32_MAX;
    VOXXMLSaveContext_indent(&context);
    EXPECT_NE(0, context.error);
}

TEST(SaveContext, LengthPastThirtyTwoBitsFails)
{
    VOXXMLSaveContext context;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, nullptr, 0));
    // This start leaves room for 15 more; the 16 characters below would wrap the count to exactly
    // 0. It must end at the overflow marker instead.
    context.outputStringLength = 0xFFFFFFF0u;
    VOXXMLSaveContext_freeform(&context, "%s", "0123456789abcdef");
    EXPECT_EQ(VOX_XML_SAVE_CONTEXT_LENGTH_OVERFLOW, context.outputStringLength);
    EXPECT_NE(0, context.error);
}

TEST(SaveContext, ZeroFilledContextWritesToItsFile)
{
    std::FILE *file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    VOXXMLSaveContext context = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    context.fout = file;
    VOXXMLSaveContext_freeform(&context, "<%s/>", "x");
    EXPECT_EQ(4u, context.outputStringLength);
    // A stream needs repositioning between writing and reading, and the read has to start at the
    // first octet.
    std::rewind(file);
    char text[16] = {0};
    ASSERT_NE(nullptr, std::fgets(text, sizeof(text), file));
    EXPECT_STREQ("<x/>", text);
    std::fclose(file);
}

}  // namespace
