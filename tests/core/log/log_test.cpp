// Log printers: line formats, the on-message method, truncation and the default masks.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "log/log_templates.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

const VOXLogMessageTemplate kBadParameter = {0x020F0001, "ERROR: Bad parameter: %s\n"};

TEST(Log, DefaultMasksAreFatalAndErrorForEverySubmodule)
{
    EXPECT_EQ(0x3u, DDSLog_g_instrumentationMask);
    EXPECT_EQ(0xFFFFFFFFu, DDSLog_g_submoduleMask);
}

TEST(Log, TemplateLinesCarryTheFunctionAndReachTheMethod)
{
    LogCapture capture;
    VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__,
                                  "DDS_LongSeq_set_maximum", &kBadParameter, "self");
    VOXLogMessageParamString_printWithParams(-1, VOX_LOG_BIT_WARN, VOX_LOG_MODULE_CDR, __FILE__, __LINE__,
                                             "f", &VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s %d\n", "thing", 7);
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "ignored", "%02x:", 0xAB);
    const auto lines = capture.lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("DDS_LongSeq_set_maximum:ERROR: Bad parameter: self\n", lines[0].text);
    EXPECT_EQ(VOX_LOG_BIT_EXCEPTION, lines[0].level);
    EXPECT_EQ(VOX_LOG_MODULE_DDS, lines[0].moduleId);
    EXPECT_EQ(0x020F0001, lines[0].messageId);
    EXPECT_EQ(std::string("f:") + VOX_LOG_FAILED_TO_CREATE_TEMPLATE.format + "thing 7\n", lines[1].text);
    EXPECT_EQ(VOX_LOG_FAILED_TO_CREATE_TEMPLATE.id, lines[1].messageId);
    EXPECT_EQ(VOX_LOG_MODULE_CDR, lines[1].moduleId);
    EXPECT_EQ("ab:", lines[2].text);  // plain formats print unchanged
    EXPECT_EQ(0, lines[2].messageId);
}

TEST(Log, PrintersIgnoreTheMasks)
{
    LogCapture capture;
    const uint32_t saved = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask = 0;
    VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, "f",
                                  &kBadParameter, "x");
    DDSLog_g_instrumentationMask = saved;
    EXPECT_EQ(1u, capture.count());
}

TEST(Log, LongTextsAreCutSafely)
{
    LogCapture capture;
    const std::string huge(3 * VOX_LOG_LINE_MAX, 'z');
    VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, "f",
                                  &kBadParameter, huge.c_str());
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", "%s", huge.c_str());
    const std::string longFunction(3 * VOX_LOG_LINE_MAX, 'g');
    VOXLogMessageParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__,
                                             longFunction.c_str(), &VOX_LOG_FAILURE_TEMPLATE, "%s\n", "end");
    const auto lines = capture.lines();
    ASSERT_EQ(3u, lines.size());
    for (const auto &line : lines) {
        EXPECT_EQ(static_cast<size_t>(VOX_LOG_LINE_MAX - 1), line.text.size());
    }
    EXPECT_EQ("...\n", lines[0].text.substr(lines[0].text.size() - 4));
    EXPECT_EQ("f:ERROR: Bad parameter: zzz", lines[0].text.substr(0, 27));
    EXPECT_EQ("zzz...", lines[1].text.substr(lines[1].text.size() - 6));  // no line feed asked
    EXPECT_EQ("...\n", lines[2].text.substr(lines[2].text.size() - 4));
}

TEST(Log, NullTemplateOrFormatPrintsNothing)
{
    LogCapture capture;
    VOXLogMessage_printWithParams(-1, 2, 0, __FILE__, __LINE__, "f", nullptr);
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", nullptr);
    EXPECT_FALSE(VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", nullptr, 5));
    EXPECT_EQ(0u, capture.count());
}

TEST(Log, RawStringsPassUnchangedWhateverTheirLength)
{
    LogCapture capture;
    std::string text(2 * VOX_LOG_LINE_MAX + 17, 'q');
    text += "\nend";
    ASSERT_TRUE(VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", text.c_str(), text.size()));
    EXPECT_EQ(text, capture.joined());
    capture.clear();
    ASSERT_TRUE(VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", "abcdef", 3));
    EXPECT_EQ("abc", capture.joined());
}

TEST(Log, ConcurrentLinesStayWhole)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                VOXLogMessage_printWithParams(-1, 2, 0, __FILE__, __LINE__, "worker", &VOX_LOG_ANY_sssd,
                                              "a", "b", "c", t);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    EXPECT_EQ(800u, capture.count());
    EXPECT_EQ(800u, capture.count("worker:a b c "));
}

}  // namespace

namespace {

TEST(Log, WithoutAMethodLinesGoToStdout)
{
    testing::internal::CaptureStdout();
    VOXLogMessage_printWithParams(-1, 2, 0, __FILE__, __LINE__, "fn", &VOX_LOG_ANY_s, "to stdout");
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "fn", "plain %d\n", 5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("fn:to stdout\nplain 5\n", out);
}

}  // namespace

namespace {

// Every template of the core has an id of its own, so that a log line's id names its template.
TEST(LogTemplates, CoreIdsAreUnique)
{
#define ROW(name, id, text) testsupport::TemplateRow{#name, static_cast<std::int32_t>(id)},
    const std::vector<testsupport::TemplateRow> rows = {VOX_LOG_TEMPLATE_LIST(ROW)};
#undef ROW
    EXPECT_EQ(std::vector<std::string>{}, testsupport::sharedTemplateIds(rows));
}

// The check itself: a repeated id is reported with both names.
TEST(LogTemplates, SharedIdsAreReportedWithBothNames)
{
    const std::vector<testsupport::TemplateRow> rows = {{"A", 1}, {"B", 2}, {"C", 1}};
    EXPECT_EQ(std::vector<std::string>{"A = C (0x00000001)"}, testsupport::sharedTemplateIds(rows));
}

}  // namespace
