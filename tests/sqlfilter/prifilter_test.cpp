// The priority filter: its expression form, precedence, nesting and failures.
#include <gtest/gtest.h>

#include <string>

#include "redevadi.h"
#include "test_support.h"

namespace {

// 1 pass, 0 fail, -1 does not compile.
int priority(const char *expression, DDS_Long value)
{
    void *program = nullptr;
    if (DDS_PriFilter_compile(nullptr, &program, expression, nullptr, nullptr, nullptr, nullptr) != DDS_RETCODE_OK) {
        EXPECT_EQ(nullptr, program);
        return -1;
    }
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.priority = value;
    int result = DDS_PriFilter_evaluate(nullptr, program, nullptr, &info) ? 1 : 0;
    DDS_PriFilter_finalize(nullptr, program);
    return result;
}

TEST(PriFilterTest, Expressions)
{
    struct Case {
        const char *expression;
        DDS_Long priority;
        int expected;
    } cases[] = {
        {"@priority > 2", 3, 1}, {"@priority > 2", 2, 0}, {"@PRIORITY > 2", 3, 1}, {"@priority = 3", 3, 1},
        {"@priority <> 3", 3, 0}, {"@priority <= 3", 3, 1}, {"@priority < 3", 3, 0}, {"@priority >= 3", 3, 1},
        {"( @priority > 1 OR @priority < -1 ) AND @priority <> 5", 3, 1},
        {"( @priority > 1 OR @priority < -1 ) AND @priority <> 5", 5, 0},
        {"( @priority > 1 OR @priority < -1 ) AND @priority <> 5", -3, 1},
        {"(@priority >= 0x10)", 16, 1}, {"(@priority >= 0x10)", 15, 0}, {"@priority = 010", 8, 1},
        // AND binds tighter than OR
        {"@priority = 1 OR @priority = 2 AND @priority = 3", 1, 1},
        {"@priority = 1 OR @priority = 2 AND @priority = 3", 2, 0},
        {"@priority = 1 AND @priority = 2 OR @priority = 3", 3, 1},
        {"@priority > 0 and @priority < 10 or @priority = 100", 100, 1},
        // failures
        {"@priority>2", 3, -1}, {"", 0, -1}, {"( ( @priority = 1 ))", 1, -1}, {"@priority = ", 1, -1},
        {"@priority = x", 1, -1}, {"@priority => 1", 1, -1}, {"priority = 1", 1, -1},
        {"@priority = 1 XOR @priority = 2", 1, -1}, {"@priority = 1 AND", 1, -1},
    };
    testsupport::LogCapture log;
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, priority(c.expression, c.priority)) << c.expression << " @ " << c.priority;
    }
    const std::string failed = "ERROR: Failure: PRIORITY FILTER compiler failed with error-code  ";
    for (const char *code : {"SYNTAX_ERROR", "EMPTY_EXPRESSION", "UNMATCHED_NESTING"}) {
        EXPECT_TRUE(log.contains(failed + code)) << log.joined();
    }
}

TEST(PriFilterTest, BoundsAndArguments)
{
    testsupport::LogCapture log;
    // Deep nesting is refused instead of recursing without a bound.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "( ";
    deep += "@priority = 1";
    for (int i = 0; i < 5000; ++i) deep += " )";
    EXPECT_EQ(-1, priority(deep.c_str(), 1));
    // A long flat expression fits its term array.
    std::string flat = "@priority = 1";
    for (int i = 0; i < 2000; ++i) flat += " OR @priority = " + std::to_string(i + 2);
    EXPECT_EQ(1, priority(flat.c_str(), 2001));
    EXPECT_EQ(0, priority(flat.c_str(), 5000));

    void *program = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PriFilter_compile(nullptr, &program, "@priority > 1", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(DDS_PriFilter_evaluate(nullptr, program, nullptr, nullptr));  // no information
    EXPECT_FALSE(DDS_PriFilter_query(nullptr, program));
    // A recompilation releases the previous program.
    void *next = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PRI_FILTER.compile(nullptr, &next, "@priority < 1", nullptr, nullptr, nullptr, program));
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    EXPECT_TRUE(DDS_PRI_FILTER.evaluate(nullptr, next, nullptr, &info));
    DDS_PRI_FILTER.finalize(nullptr, next);
    DDS_PriFilter_finalize(nullptr, nullptr);
    EXPECT_FALSE(DDS_PriFilter_evaluate(nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_PriFilter_compile(nullptr, nullptr, "@priority > 1", nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
