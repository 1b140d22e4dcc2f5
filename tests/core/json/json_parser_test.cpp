// The core's JSON parser: the document tree of well-formed text, and the refusals (malformed text,
// nesting past the bound, repeated member names, integers out of 64 bits, bad escapes).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "json/json_parser.h"

namespace {

struct Doc {
    explicit Doc(const std::string &text) : root(VOXJSONParser_parse_ex(text.data(), text.size())) {}
    ~Doc() { VOXJSONObject_delete(root); }
    VOXJSONObject *root;
};

TEST(JsonParser, BuildsTheTreeInDocumentOrder)
{
    Doc d(R"( {"b": [1, -2.5e1, "x\u00e9\ud83d\ude00\n", true, false, null], "a": {"n": 18446744073709551615},
               "m": -9223372036854775808} )");
    ASSERT_NE(nullptr, d.root);
    ASSERT_EQ(VOX_JSON_OBJECT_KIND_OBJECT, VOXJSONObject_getKind(d.root));
    ASSERT_EQ(3u, VOXJSONObject_getChildCount(d.root));
    EXPECT_STREQ("b", VOXJSONObject_getChildName(d.root, 0));
    EXPECT_STREQ("a", VOXJSONObject_getChildName(d.root, 1));
    const VOXJSONObject *b = VOXJSONObject_getChildByName(d.root, "b");
    ASSERT_EQ(6u, VOXJSONObject_getChildCount(b));
    EXPECT_EQ(nullptr, VOXJSONObject_getChildName(b, 0));
    int64_t i = 0;
    EXPECT_TRUE(VOXJSONObject_getIntValue(VOXJSONObject_getChildAt(b, 0), &i));
    EXPECT_EQ(1, i);
    double x = 0;
    EXPECT_EQ(VOX_JSON_OBJECT_KIND_DOUBLE, VOXJSONObject_getKind(VOXJSONObject_getChildAt(b, 1)));
    EXPECT_TRUE(VOXJSONObject_getDoubleValue(VOXJSONObject_getChildAt(b, 1), &x));
    EXPECT_EQ(-25.0, x);
    EXPECT_FALSE(VOXJSONObject_getIntValue(VOXJSONObject_getChildAt(b, 1), &i));
    EXPECT_STREQ("x\xC3\xA9\xF0\x9F\x98\x80\n", VOXJSONObject_getStringValueEx(VOXJSONObject_getChildAt(b, 2)));
    VOXBoolean flag = VOX_FALSE;
    EXPECT_TRUE(VOXJSONObject_getBoolValue(VOXJSONObject_getChildAt(b, 3), &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(VOXJSONObject_getBoolValue(VOXJSONObject_getChildAt(b, 4), &flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(VOX_JSON_OBJECT_KIND_NULL, VOXJSONObject_getKind(VOXJSONObject_getChildAt(b, 5)));
    const VOXJSONObject *n = VOXJSONObject_getChildByName(VOXJSONObject_getChildByName(d.root, "a"), "n");
    uint64_t u = 0;
    EXPECT_FALSE(VOXJSONObject_getIntValue(n, &i));  // beyond 2^63
    EXPECT_TRUE(VOXJSONObject_getUnsignedIntValue(n, &u));
    EXPECT_EQ(UINT64_MAX, u);
    EXPECT_TRUE(VOXJSONObject_getIntValue(VOXJSONObject_getChildByName(d.root, "m"), &i));
    EXPECT_EQ(INT64_MIN, i);
    EXPECT_EQ(nullptr, VOXJSONObject_getChildByName(d.root, "zz"));
}

TEST(JsonParser, RefusesWhatIsNotAWellFormedBoundedDocument)
{
    const char *bad[] = {
            "", "   ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "1.", "-", "1e", "+1", "tru",
            "\"open", "\"bad \\x escape\"", "\"\\u12\"", "\"\\ud800\"", "\"\\u0000\"", "\"tab\there\"",
            "{\"a\":1,\"a\":2}", "18446744073709551616", "-9223372036854775809", "1e999", "[1] 2", "nul",
    };
    for (const char *text : bad) {
        Doc d(text);
        EXPECT_EQ(nullptr, d.root) << text;
    }
    std::string deep(VOX_JSON_MAX_DEPTH, '[');
    deep += std::string(VOX_JSON_MAX_DEPTH, ']');
    EXPECT_NE(nullptr, Doc(deep).root);
    std::string tooDeep(VOX_JSON_MAX_DEPTH + 1, '[');
    tooDeep += std::string(VOX_JSON_MAX_DEPTH + 1, ']');
    EXPECT_EQ(nullptr, Doc(tooDeep).root);
    std::string huge(100000, '[');  // no stack exhaustion on hostile nesting
    EXPECT_EQ(nullptr, Doc(huge).root);
    // A length that stops inside the text.
    const char *text = "[1,2]";
    EXPECT_EQ(nullptr, VOXJSONParser_parse_ex(text, 3));
    EXPECT_EQ(nullptr, VOXJSONParser_parse_ex(nullptr, 0));
}

// Strings are UTF-8: a byte sequence that is not (a stray continuation byte, a truncated or
// overlong sequence, an encoded surrogate, a code point past U+10FFFF) is refused like an escaped
// lone surrogate, so that what is accepted reads back as it was written.
TEST(JsonParser, StringsAreWellFormedUtf8)
{
    const char *good[] = {"\"\xC2\xA0\"", "\"\xE0\xA0\x80\"", "\"\xED\x9F\xBF\"", "\"\xEE\x80\x80\"",
                          "\"\xF0\x90\x80\x80\"", "\"\xF4\x8F\xBF\xBF\"", "{\"\xC3\xA9\":1}"};
    for (const char *text : good) {
        Doc d(text);
        ASSERT_NE(nullptr, d.root) << text;
        if (VOXJSONObject_getKind(d.root) == VOX_JSON_OBJECT_KIND_STRING) {
            EXPECT_EQ(std::string(text + 1, std::strlen(text) - 2), VOXJSONObject_getStringValueEx(d.root));
        }
    }
    const char *bad[] = {"\"\x80\"", "\"\xBF\"", "\"\xC0\xAF\"", "\"\xC1\xBF\"", "\"\xC3\"", "\"\xC3x\"",
                         "\"\xE0\x80\xAF\"", "\"\xE2\x82\"", "\"\xED\xA0\x80\"", "\"\xED\xBF\xBF\"",
                         "\"\xF0\x80\x80\xAF\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"",
                         "{\"\xFE\":1}", "[\"a\", \"b\xC3\"]"};
    for (const char *text : bad) {
        EXPECT_EQ(nullptr, Doc(text).root) << text;
    }
}

// Large documents cost time and memory linear in their size: 10^5 distinct member names (1 MB),
// the same with one name repeated at the end, and an array of 10^7 elements (20 MB).
TEST(JsonParser, LargeDocumentsAreLinear)
{
    std::string object = "{";
    const int members = 100000;
    for (int i = 0; i < members; ++i) {
        object += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    }
    {
        Doc d(object + "}");
        ASSERT_NE(nullptr, d.root);
        ASSERT_EQ(static_cast<uint32_t>(members), VOXJSONObject_getChildCount(d.root));
        EXPECT_STREQ("k99999", VOXJSONObject_getChildName(d.root, members - 1));
        EXPECT_NE(nullptr, VOXJSONObject_getChildByName(d.root, "k500"));
    }
    EXPECT_EQ(nullptr, Doc(object + ",\"k4711\":2}").root);

    const uint32_t elements = 10000000;
    std::string array(2 * elements + 1, ',');
    array.front() = '[';
    array.back() = ']';
    for (uint32_t i = 0; i < elements; ++i) {
        array[1 + 2 * i] = '7';
    }
    Doc d(array);
    ASSERT_NE(nullptr, d.root);
    ASSERT_EQ(elements, VOXJSONObject_getChildCount(d.root));
    int64_t v = 0;
    EXPECT_TRUE(VOXJSONObject_getIntValue(VOXJSONObject_getChildAt(d.root, elements - 1), &v));
    EXPECT_EQ(7, v);
}

}  // namespace
