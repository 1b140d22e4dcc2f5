// What a hostile expression or sample can cost the SQL filter: the expression's and a pattern's
// length are bounded (with an error that says so), compilation is linear in the expression, and
// LIKE / MATCH cost the sample's length times the pattern's / 64 at most; the matcher agrees with
// a plain reference on every pattern form.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sql_fixture.h"

namespace {

using sqltest::Sample;

// Checks the length limits the filter sets on expressions and patterns, and compares its matcher
// with a simple second implementation. For that one, reference splits a pattern into alternatives,
// items parses each into single steps, and itemMatches decides whether one step accepts one
// character. The random test feeds the same text and pattern to both and requires equal answers.
class SqlFilterBounds : public sqltest::SqlFixture {};

// Builds a true-for-id-7 expression just under the requested size. Each repeated part is 11 bytes
// and the closing comparison 6, hence the 17 in the loop test: for 40 bytes, three parts and the
// ending give 39. Requests of 17 bytes or less yield the bare 6-byte comparison.
std::string conjunction(std::size_t bytes)
{
    std::string e;
    e.reserve(bytes + 16);
    while (e.size() + 17 < bytes) {
        e += "id = 7 AND ";
    }
    return e + "id = 7";
}

TEST_F(SqlFilterBounds, ExpressionLengthIsBounded)
{
    Sample s;
    fill(s);
    DDS_SqlFilterCompileError error;
    EXPECT_EQ(nullptr, compile(conjunction(10 * 1024 * 1024), {}, &error));
    EXPECT_EQ(-14, error.code);
    EXPECT_NE(nullptr, std::strstr(error.message, "longer than 1048576 bytes")) << error.message;
    DDS_Octet hash[16];
    // The conjunction ends at most 11 bytes below the bound, so the 20 bytes added here always
    // cross it. With a bound of 1048576 it is 1048570 bytes long, and 1048590 with the suffix.
    const std::string over = conjunction(DDS_SQLFILTER_EXPRESSION_LENGTH_MAX) + " OR id = 8 OR id = 9";
    EXPECT_FALSE(DDS_SqlFilter_getFilterExpressionMemberHash(hash, nullptr, over.c_str()));
    EXPECT_EQ(nullptr, compile(over, {}, &error));
    // Up to the bound, a long expression compiles and runs.
    void *program = compile(conjunction(DDS_SQLFILTER_EXPRESSION_LENGTH_MAX), {}, &error);
    ASSERT_NE(nullptr, program) << error.message;
    EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));
    // Turning the answer to false shows that the long program really reads the record.
    s.id = 8;
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
}

// The names of an expression's members are hashed as a set: many distinct names cost a sort.
TEST_F(SqlFilterBounds, MemberHashOfManyNames)
{
    std::string e;
    // Each name occurs twice, m0 at i = 0 and again at i = 25000, so 50000 comparisons hold 25000
    // distinct names. A term takes at most 14 bytes, which keeps the expression below the length
    // bound.
    for (int i = 0; i < 50000; ++i) {
        e += (i > 0 ? " OR m" : "m") + std::to_string(i % 25000) + " = 1";
    }
    DDS_Octet hash[16];
    DDS_Long count = 0;
    ASSERT_TRUE(DDS_SqlFilter_getFilterExpressionMemberHash(hash, &count, e.c_str()));
    EXPECT_EQ(25000, count);
}

TEST_F(SqlFilterBounds, PatternLengthIsBounded)
{
    Sample s;
    fill(s);
    std::string text(100 * 1024, 'a');
    // The record points into text, so text must not be reallocated while s is in use; the later
    // change of its last character happens in place.
    s.name = text.data();
    const std::string tooLong = "'%" + std::string(100 * 1024, 'a') + "b%'";
    DDS_SqlFilterCompileError error;
    EXPECT_EQ(nullptr, compile("name LIKE " + tooLong, {}, &error));
    EXPECT_NE(nullptr, std::strstr(error.message, "longer than the 1024")) << error.message;
    EXPECT_EQ(nullptr, compile("name MATCH %0", {tooLong.c_str()}, &error));
    EXPECT_NE(nullptr, std::strstr(error.message, "longer than the 1024")) << error.message;
    // At the bound, the worst patterns for a backtracking matcher against a 100 KB sample.
    const std::string run(DDS_SQLFILTER_PATTERN_LENGTH_MAX - 4, 'a');
    // run is four short of the limit, so the third pattern, with its two stars, underscore and b,
    // reaches it exactly.
    for (const std::string &pattern : {"'%" + run + "b%'", "'%" + run + "b'", "'%" + run + "_b%'",
                                       "'%a%" + std::string(DDS_SQLFILTER_PATTERN_LENGTH_MAX - 6, '_') + "b%'",
                                       "'" + std::string(DDS_SQLFILTER_PATTERN_LENGTH_MAX / 2, '%') + "b'"}) {
        // The two quotes delimit the literal and do not count towards the pattern's length.
        ASSERT_LE(pattern.size() - 2, static_cast<std::size_t>(DDS_SQLFILTER_PATTERN_LENGTH_MAX));
        // The text has no b yet, so none of these patterns can match.
        EXPECT_EQ(0, eval("name LIKE " + pattern, s)) << pattern.substr(0, 8);
        EXPECT_EQ(0, eval("name MATCH %0", s, {pattern.c_str()})) << pattern.substr(0, 8);
    }
    text.back() = 'b';
    EXPECT_EQ(1, eval("name LIKE '%" + run + "b%'", s));
    EXPECT_EQ(1, eval("name LIKE '%" + run + "b'", s));
}

/* Reference matcher: the same pattern language, matched by dynamic programming over the items. */
struct Item {
    // literal is read only for Literal, and set and negate only for Set.
    enum Kind { Star, Any, Literal, Set } kind;
    char literal;
    std::string set;
    bool negate;
};

// Turns one alternative into items, each branch consuming its own characters. A '[' without a
// usable closing bracket, or a backslash at the very end, falls through to the last branch and
// stands for itself.
std::vector<Item> items(const std::string &p)
{
    std::vector<Item> out;
    for (std::size_t i = 0; i < p.size();) {
        char c = p[i];
        if (c == '%' || c == '*') {
            out.push_back({Item::Star, 0, "", false});
            ++i;
        } else if (c == '_' || c == '?') {
            out.push_back({Item::Any, 0, "", false});
            ++i;
        } else if (c == '[' && p.find(']', i + 2 + (i + 1 < p.size() && (p[i + 1] == '!' || p[i + 1] == '^'))) != std::string::npos) {
            // The closing bracket is searched for one past the first set character, so a ']' in
            // first place is a member: "[]a]" is the set of ']' and 'a'.
            std::size_t q = i + 1;
            bool negate = p[q] == '!' || p[q] == '^';
            if (negate) ++q;
            std::size_t close = p.find(']', q + 1);
            out.push_back({Item::Set, 0, p.substr(q, close - q), negate});
            i = close + 1;
        } else if (c == '\\' && i + 1 < p.size()) {
            out.push_back({Item::Literal, p[i + 1], "", false});
            i += 2;
        } else {
            out.push_back({Item::Literal, c, "", false});
            ++i;
        }
    }
    return out;
}

// Must not be given a Star, which reference handles itself. In a set, "a-b" is a range only if a
// character follows the dash; in "a-" the dash is an ordinary member.
bool itemMatches(const Item &item, char c)
{
    if (item.kind == Item::Any) return true;
    if (item.kind == Item::Literal) return item.literal == c;
    bool in = false;
    for (std::size_t k = 0; k < item.set.size(); ++k) {
        char lo = item.set[k];
        char hi = lo;
        if (k + 2 < item.set.size() && item.set[k + 1] == '-') {
            hi = item.set[k + 2];
            k += 2;
        }
        in = in || (c >= lo && c <= hi);
    }
    return in != item.negate;
}

// Starts with one empty alternative, so an empty pattern still yields one, which matches only the
// empty text.
bool reference(const std::string &text, const std::string &pattern)
{
    std::vector<std::string> alternatives(1);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            // The backslash stays with its character so that items sees the escape, and an escaped
            // comma does not split the pattern.
            alternatives.back() += pattern.substr(i, 2);
            ++i;
        } else if (pattern[i] == ',') {
            alternatives.emplace_back();
        } else {
            alternatives.back() += pattern[i];
        }
    }
    for (const std::string &alternative : alternatives) {
        std::vector<Item> it = items(alternative);
        // can[j][k]: the first j characters match the first k items.
        std::vector<std::vector<char>> can(text.size() + 1, std::vector<char>(it.size() + 1, 0));
        can[0][0] = 1;
        // Empty text matches only while all items so far are stars: "%%a" gives 1, 1, 1, 0.
        for (std::size_t k = 1; k <= it.size(); ++k) can[0][k] = can[0][k - 1] && it[k - 1].kind == Item::Star;
        for (std::size_t j = 1; j <= text.size(); ++j) {
            for (std::size_t k = 1; k <= it.size(); ++k) {
                const Item &item = it[k - 1];
                // A star either matches nothing, dropping the item, or takes one more character
                // and stays. Other items use up exactly one character. For "ab" against "%b", the
                // star covers 'a' and the literal takes 'b'.
                can[j][k] = item.kind == Item::Star ? (can[j][k - 1] || can[j - 1][k])
                                                    : (can[j - 1][k - 1] && itemMatches(item, text[j - 1]));
            }
        }
        if (can[text.size()][it.size()]) return true;
    }
    return false;
}

TEST_F(SqlFilterBounds, MatcherAgreesWithReference)
{
    Sample s;
    fill(s);
    const char *pieces[] = {"a", "b", "a", "b", "%", "*", "_", "?", "[ab]", "[!a]", "[^b]", "[a-b]", "\\%", "\\_", ",", "ab", "%a", "b%"};
    // The fixed seed repeats the same patterns and texts in each run, so a failing round can be
    // reproduced.
    std::mt19937 random(20261213);
    for (int round = 0; round < 2000; ++round) {
        std::string pattern;
        const int parts = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < parts; ++i) {
            pattern += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        std::string text;
        const int length = static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i) {
            // Every third round also draws '%' and '_' into the text, giving the escaped pieces
            // something to match.
            text += "ab%_"[random() % (round % 3 == 0 ? 4 : 2)];
        }
        s.name = text.data();
        const int expected = reference(text, pattern) ? 1 : 0;
        // A pattern that fails to compile gives -1, which differs from both expected values and so
        // fails as well.
        ASSERT_EQ(expected, eval("name MATCH '" + pattern + "'", s)) << "'" << text << "' MATCH '" << pattern << "'";
    }
    // Long runs between stars take the search with a bit per item.
    std::string text = std::string(300, 'a') + "b" + std::string(40, 'a') + "c" + std::string(300, 'a');
    // The texts used in the loop no longer exist, so the record has to be pointed at this one.
    s.name = text.data();
    const std::string a20(20, 'a');
    // Between b and c lie 40 a's: 20, one for the underscore and 19 fit exactly. The next pattern
    // needs 41 and fails.
    EXPECT_EQ(1, eval("name LIKE '%" + a20 + "b" + a20 + "_" + std::string(19, 'a') + "c%'", s));
    EXPECT_EQ(0, eval("name LIKE '%" + a20 + "b" + a20 + "_" + std::string(20, 'a') + "c%'", s));
    EXPECT_EQ(0, eval("name LIKE '%" + a20 + "b" + a20 + "b%'", s));
    EXPECT_EQ(1, eval("name LIKE '%a" + std::string(30, '_') + "c%'", s));
    EXPECT_EQ(1, eval("name LIKE '%" + std::string(30, 'a') + "[bc]" + std::string(30, 'a') + "%'", s));
    // Only 40 a's follow b and only 40 precede c, so 41 on both sides fit around neither.
    EXPECT_EQ(0, eval("name LIKE '%" + std::string(41, 'a') + "[bc]" + std::string(41, 'a') + "%'", s));
    // Just 300 a's follow c, so the closing run of 301 cannot match.
    EXPECT_EQ(0, eval("name LIKE '%" + std::string(70, 'a') + "[!bc]" + std::string(70, 'a') + "[bc]" + std::string(301, 'a') + "'", s));
    // The 40 question marks take the a's up to c, the second star takes c and what follows, and
    // the last 100 a's end the text.
    EXPECT_EQ(1, eval("name LIKE '%b" + std::string(40, '?') + "%" + std::string(100, 'a') + "'", s));
}

}  // namespace
