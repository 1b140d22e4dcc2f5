// Helpers of the QoS policy tests: saving into a string and checking one consistency message.
#ifndef redevadi_tests_test_qos_support_h
#define redevadi_tests_test_qos_support_h

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "xml/xml_save_context.h"

namespace qostest {

struct Saved {
    std::string text;
    bool failed;
};

// Runs one save into a fresh context and returns its text and whether the error flag was set.
inline Saved saveToString(const std::function<void(VOXXMLSaveContext *)> &save)
{
    std::vector<char> buffer(8192);
    VOXXMLSaveContext context {};
    EXPECT_TRUE(VOXXMLSaveContext_initialize(&context, buffer.data(), static_cast<uint32_t>(buffer.size())));
    save(&context);
    Saved saved {buffer.data(), context.error != 0};
    VOXXMLSaveContext_finalize(&context);
    return saved;
}

// Runs a consistency check and returns its result and the log lines it printed.
struct Checked {
    bool result;
    std::vector<testsupport::LogLine> lines;
};
inline Checked check(const std::function<bool()> &run)
{
    testsupport::LogCapture log;
    const bool result = run();
    return {result, log.lines()};
}

// EXPECTs the outcome of a check: TRUE with no message, or FALSE with one message containing
// `message`.
inline void expectCheck(const Checked &checked, bool expected, const std::string &message, const std::string &what)
{
    EXPECT_EQ(checked.result, expected) << what;
    if (expected) {
        EXPECT_TRUE(checked.lines.empty()) << what << ": " << (checked.lines.empty() ? "" : checked.lines[0].text);
    } else {
        ASSERT_EQ(checked.lines.size(), 1u) << what;
        EXPECT_NE(checked.lines[0].text.find(message), std::string::npos)
                << what << ": got '" << checked.lines[0].text << "', expected '" << message << "'";
    }
}

}  // namespace qostest

#endif
