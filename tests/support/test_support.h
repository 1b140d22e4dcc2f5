/* Helpers shared by the test programs: capturing log lines and checking the heap for leaks. */
#ifndef redevadi_tests_test_support_h
#define redevadi_tests_test_support_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

struct LogLine {
    int level;
    int moduleId;
    int messageId;
    std::string text;
};

// Captures every log line printed while it lives (lines do not reach stdout meanwhile).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogLine> lines() const;
    std::size_t count() const;
    // Number of captured lines whose text contains `needle`.
    std::size_t count(const std::string &needle) const;
    bool contains(const std::string &needle) const { return count(needle) > 0; }
    std::string joined() const;
    void clear();
};

// One row of a log template list: its name and id.
struct TemplateRow {
    const char *name;
    std::int32_t id;
};

// "name1 = name2 (id)" for every row whose id an earlier row already has; empty when all ids
// are unique.
std::vector<std::string> sharedTemplateIds(const std::vector<TemplateRow> &rows);

// Fails the test when the heap holds more (or fewer) live blocks at the end than at the start,
// or when the heap refused a free meanwhile.
class HeapCheckedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::size_t liveAtStart_ = 0;
    std::size_t errorsAtStart_ = 0;
};

}  // namespace testsupport

#endif
