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

}  // namespace
