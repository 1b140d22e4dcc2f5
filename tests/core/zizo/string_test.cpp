// String helpers: the tokenizer's calling pattern, comparisons and whole-text parsers.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "zizo/zizo_string.h"

// Runs the string helpers over tables of inputs and compares each result with the one written in
// the row. The tokenizer is driven through tokenize, which counts first and then walks, so the two
// helpers are held to agree with each other. Comparison results are reduced to their sign before
// checking. The parsers are checked twice per text, once for the return value and once for the
// output variable, which is preset so that a refused text can be seen to leave it alone.
extern "C" int zizo_c_check_tokens(const char *text);

namespace {

// The callers' pattern: count tokens, add one for a trailing delimiter, walk with getToken.
std::vector<std::string> tokenize(const char *text, char delimiter, int *counted)
{
    // The raw count leaves out the empty token behind a trailing delimiter: "a,b," gives 2 here
    // and becomes 3 below.
    int count = ZIZOString_getTokenCount(text, delimiter);
    // strlen must not be given null, so null text counts as length 0 and also skips the look at
    // its last character.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > 0 && text[length - 1] == delimiter) {
        ++count;
    }
    *counted = count;
    std::vector<std::string> tokens;
    // Without this return, empty text would still enter the loop, because its pointer is not null,
    // and yield one empty token.
    if (count == 0) {
        return tokens;
    }
    const char *current = text;
    // The guard ends the walk after 100 tokens, so a getToken that never returned null would fail
    // the comparison instead of hanging the test.
    for (int guard = 0; current != nullptr && guard < 100; ++guard) {
        int tokenLength = -1;
        const char *next = ZIZOString_getToken(&tokenLength, current, delimiter);
        // Tokens are not zero-terminated in place, so the length has to bound the copy. If
        // getToken left it at -1, the cast would give a huge size and the string constructor would
        // throw.
        tokens.emplace_back(current, static_cast<size_t>(tokenLength));
        // For "a,b," the third round starts at the terminating zero, gets length 0, adds "" and
        // then receives null, which ends the walk.
        current = next;
    }
    return tokens;
}

TEST(ZIZOStringTest, TokenizerFollowsTheCallingPattern)
{
    struct Case {
        const char *text;
        // Count as the helper reports it, before the caller's correction; "," has 1 here but two
        // empty tokens.
        int rawCount;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a,b", 2, {"a", "b"}},
        {"a,b,", 2, {"a", "b", ""}},
        {"", 0, {}},
        {",a", 2, {"", "a"}},
        {",", 1, {"", ""}},
        {"a,,b", 3, {"a", "", "b"}},
        {"single", 1, {"single"}},
        {"udpv4,shmem,", 2, {"udpv4", "shmem", ""}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.rawCount, ZIZOString_getTokenCount(c.text, ',')) << c.text;
        int counted = 0;
        std::vector<std::string> tokens = tokenize(c.text, ',', &counted);
        EXPECT_EQ(c.tokens, tokens) << c.text;
        // Ties the corrected count to the walk: a caller that sizes storage by the count gets
        // exactly as many tokens as it made room for.
        EXPECT_EQ(static_cast<int>(c.tokens.size()), counted) << c.text;
    }
    EXPECT_EQ(0, ZIZOString_getTokenCount(nullptr, ','));
    // Starts at -1 so that the 0 expected below proves the helper writes the length even for null
    // text.
    int length = -1;
    EXPECT_EQ(nullptr, ZIZOString_getToken(&length, nullptr, ','));
    EXPECT_EQ(0, length);
    // The index before '@' of a peer descriptor.
    const char *rest = ZIZOString_getToken(&length, "1@udpv4://10.0.0.1", '@');
    EXPECT_EQ(1, length);
    // The remainder starts just behind the '@', and later delimiters stay untouched in it.
    EXPECT_STREQ("udpv4://10.0.0.1", rest);
    EXPECT_EQ(3, zizo_c_check_tokens("x;y;z"));
}

TEST(ZIZOStringTest, LastTokenIsTheTextAfterTheLastDelimiter)
{
    // The text has two colons; only what follows the second one may come back.
    EXPECT_STREQ("7400", ZIZOString_getLastToken("udpv4://239.255.0.1:7400", ':'));
    // A trailing delimiter gives an empty string while a missing one gives null, so callers can
    // tell the two apart.
    EXPECT_STREQ("", ZIZOString_getLastToken("host:", ':'));
    EXPECT_EQ(nullptr, ZIZOString_getLastToken("host", ':'));
    EXPECT_EQ(nullptr, ZIZOString_getLastToken(nullptr, ':'));
}

// Reduces a comparison result to -1, 0 or 1, since only its sign is checked: 5 gives 1 - 0 = 1 and
// -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(ZIZOStringTest, ComparisonsOrderNullFirstAndFoldAsciiCase)
{
    struct Case {
        const char *left;
        const char *right;
        int exact;
        int folded;
    };
    // The last row shows why both columns exist: 'Z' (90) sorts before 'a' (97) by character code,
    // but once case is folded "zeta" comes after "alpha".
    const Case cases[] = {
        {nullptr, nullptr, 0, 0},
        {nullptr, "", -1, -1},
        {"", nullptr, 1, 1},
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"DDSSQL", "ddssql", -1, 0},
        {"Zeta", "alpha", -1, 1},
    };
    for (const Case &c : cases) {
        // Null operands are printed as "NULL", because a null char pointer must not be streamed as
        // text.
        EXPECT_EQ(c.exact, sign(ZIZOString_compare(c.left, c.right)))
                << (c.left ? c.left : "NULL") << " / " << (c.right ? c.right : "NULL");
        EXPECT_EQ(c.folded, sign(ZIZOString_iCompare(c.left, c.right)))
                << (c.left ? c.left : "NULL") << " / " << (c.right ? c.right : "NULL");
    }
    // The first four characters, "DDS_" and "dds_", match when folded; a limit of 5 adds 'T'
    // against 'o' and makes them differ.
    EXPECT_EQ(0, ZIZOString_inCompare("DDS_Topic", "dds_other", 4));
    EXPECT_NE(0, ZIZOString_inCompare("DDS_Topic", "dds_other", 5));
    // A limit beyond both texts is allowed: the comparison ends at their terminators.
    EXPECT_EQ(0, ZIZOString_inCompare("ab", "AB", 10));
    EXPECT_EQ(0, ZIZOString_inCompare(nullptr, nullptr, 3));
}

TEST(ZIZOStringTest, NumbersMustFillTheWholeText)
{
    struct Case {
        const char *text;
        // Signed and unsigned acceptance are separate because the ranges only overlap: 2147483648
        // fits just the unsigned type and -1 just the signed one.
        bool asLong;
        int32_t longValue;
        bool asUnsigned;
        uint32_t unsignedValue;
    };
    const Case cases[] = {
        {"0", true, 0, true, 0},
        {"42", true, 42, true, 42},
        {"+7", true, 7, true, 7},
        {"-1", true, -1, false, 0},
        {"2147483647", true, INT32_MAX, true, 2147483647u},
        {"2147483648", false, 0, true, 2147483648u},
        {"-2147483648", true, INT32_MIN, false, 0},
        {"-2147483649", false, 0, false, 0},
        {"4294967295", false, 0, true, UINT32_MAX},
        {"4294967296", false, 0, false, 0},
        {"0x1F", true, 31, true, 31},
        {"0XfF", true, 255, true, 255},
        {"-0x10", true, -16, false, 0},
        {"0x", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"12abc", false, 0, false, 0},
        {" 12", false, 0, false, 0},
        {"12 ", false, 0, false, 0},
        {"1.5", false, 0, false, 0},
        {"99999999999999999999999", false, 0, false, 0},
    };
    for (const Case &c : cases) {
        // 12345 appears in no row, so finding it afterwards shows that a refused text did not
        // write the output.
        int32_t longValue = 12345;
        EXPECT_EQ(c.asLong ? 1 : 0, ZIZOString_strToLong(c.text, &longValue)) << '"' << c.text << '"';
        EXPECT_EQ(c.asLong ? c.longValue : 12345, longValue) << '"' << c.text << '"';
        uint32_t unsignedValue = 12345;
        EXPECT_EQ(c.asUnsigned ? 1 : 0, ZIZOString_strToUnsignedLong(c.text, &unsignedValue))
                << '"' << c.text << '"';
        EXPECT_EQ(c.asUnsigned ? c.unsignedValue : 12345u, unsignedValue) << '"' << c.text << '"';
    }
    int64_t longLong = 0;
    EXPECT_TRUE(ZIZOString_strToLongLong("9223372036854775807", &longLong));
    EXPECT_EQ(INT64_MAX, longLong);
    EXPECT_TRUE(ZIZOString_strToLongLong("-9223372036854775808", &longLong));
    EXPECT_EQ(INT64_MIN, longLong);
    EXPECT_FALSE(ZIZOString_strToLongLong("9223372036854775808", &longLong));
    // This is 2 to the power 64, which would wrap to 0 in 64-bit arithmetic, so overflow has to be
    // noticed rather than inferred from the final value.
    EXPECT_FALSE(ZIZOString_strToLongLong("18446744073709551616", &longLong));
    // Still the value of the last successful parse: neither overflow wrote to it.
    EXPECT_EQ(INT64_MIN, longLong);
    EXPECT_FALSE(ZIZOString_strToLong(nullptr, nullptr));
    EXPECT_FALSE(ZIZOString_strToUnsignedLong(nullptr, nullptr));
    EXPECT_FALSE(ZIZOString_strToLongLong("1", nullptr));
}

TEST(ZIZOStringTest, BooleansAreOneZeroTrueFalseYesNoInAnyCase)
{
    const char *const truths[] = {"1", "true", "TRUE", "True", "yes", "YES"};
    const char *const lies[] = {"0", "false", "FALSE", "no", "No"};
    // "truee" and " true" check that the whole text must match, with no extra characters and no
    // skipped space.
    const char *const neither[] = {"maybe", "", "2", "on", "off", "t", "truee", " true"};
    for (const char *text : truths) {
        // Preset to the opposite of the expected answer, so a parser that returned success without
        // writing would be caught.
        VOXBoolean value = VOX_FALSE;
        EXPECT_TRUE(ZIZOString_strToBoolean(text, &value)) << text;
        EXPECT_EQ(VOX_TRUE, value) << text;
    }
    for (const char *text : lies) {
        VOXBoolean value = VOX_TRUE;
        EXPECT_TRUE(ZIZOString_strToBoolean(text, &value)) << text;
        EXPECT_EQ(VOX_FALSE, value) << text;
    }
    for (const char *text : neither) {
        // 7 is a marker that must survive, as a refused text leaves the output unchanged.
        VOXBoolean value = 7;
        EXPECT_FALSE(ZIZOString_strToBoolean(text, &value)) << text;
        EXPECT_EQ(7, value) << text;
    }
    VOXBoolean value = 7;
    EXPECT_FALSE(ZIZOString_strToBoolean(nullptr, &value));
    EXPECT_FALSE(ZIZOString_strToBoolean("1", nullptr));
}

}  // namespace
