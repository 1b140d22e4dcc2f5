// Log printers: line formats, the on-message method, truncation and the default masks.
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "log/log_templates.h"
#include "osapi/osapi_clock.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Prints through each of the log's printers and compares the captured lines with the exact text,
// level, module and id expected. Most tests hold a LogCapture, which receives the lines in place
// of standard output; one goes without it to check the default route. Masks, clock and category
// table are shared by the whole process, so a test that changes them puts them back, either itself
// or in the fixture's TearDown. The print-mask tests also fix the clock, thread name and context,
// so that every piece of a line is predictable.
const VOXLogMessageTemplate kBadParameter = {0x020F0001, "ERROR: Bad parameter: %s\n"};

TEST(Log, DefaultMasksAreFatalAndErrorForEverySubmodule)
{
    // 0x3 sets the two lowest level bits, fatal and error. The check relies on no earlier test
    // leaving a changed mask behind.
    EXPECT_EQ(0x3u, DDSLog_g_instrumentationMask);
    EXPECT_EQ(0xFFFFFFFFu, DDSLog_g_submoduleMask);
}

TEST(Log, TemplateLinesCarryTheFunctionAndReachTheMethod)
{
    LogCapture capture;
    // Three printers in turn: a template filled with its own arguments, a template used as a head
    // before the caller's format, and a plain format without any template.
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
    // The line is put together from the function, the template's text and the caller's formatted
    // part: "f:", the head, then "thing 7" with its line feed.
    EXPECT_EQ(std::string("f:") + VOX_LOG_FAILED_TO_CREATE_TEMPLATE.format + "thing 7\n", lines[1].text);
    EXPECT_EQ(VOX_LOG_FAILED_TO_CREATE_TEMPLATE.id, lines[1].messageId);
    EXPECT_EQ(VOX_LOG_MODULE_CDR, lines[1].moduleId);
    EXPECT_EQ("ab:", lines[2].text);  // plain formats print unchanged
    // Without a template there is no id to report, so it reads 0.
    EXPECT_EQ(0, lines[2].messageId);
}

// A template line is one whole message: a caller's format without a line feed still ends it, so
// that the next message starts a line of its own (a plain format prints unchanged, above).
TEST(Log, TemplateLinesEndEvenWhenTheFormatDoesNot)
{
    LogCapture capture;
    VOXLogMessageParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__,
                                             "f", &VOX_LOG_FAILURE_TEMPLATE, "%s", "first");
    VOXLogMessageParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__,
                                             "g", &VOX_LOG_FAILURE_TEMPLATE, "%s\n", "second");
    const auto lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    // The line feed here was added by the printer; the second message brought its own and must not
    // get another.
    EXPECT_EQ(std::string("f:") + VOX_LOG_FAILURE_TEMPLATE.format + "first\n", lines[0].text);
    EXPECT_EQ(std::string("g:") + VOX_LOG_FAILURE_TEMPLATE.format + "second\n", lines[1].text);
}

TEST(Log, PrintersIgnoreTheMasks)
{
    LogCapture capture;
    const uint32_t saved = DDSLog_g_instrumentationMask;
    // With every level masked off the line still arrives, so the printer itself does not consult
    // this mask. The old value is restored before the check.
    DDSLog_g_instrumentationMask = 0;
    VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, "f",
                                  &kBadParameter, "x");
    DDSLog_g_instrumentationMask = saved;
    EXPECT_EQ(1u, capture.count());
}

TEST(Log, LongTextsAreCutSafely)
{
    LogCapture capture;
    // Three times the limit overflows a line whichever part is long: a template argument, a plain
    // argument or, in the third call, the function name alone.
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
        // Cut lines fill the limit exactly, less one character, wherever the cut falls.
        EXPECT_EQ(static_cast<size_t>(VOX_LOG_LINE_MAX - 1), line.text.size());
    }
    // The cut mark takes the place of the last characters, and a template line keeps its line feed
    // after it, hence four characters.
    EXPECT_EQ("...\n", lines[0].text.substr(lines[0].text.size() - 4));
    // 27 characters are 2 for "f:", 22 for the template text up to its argument, and the first 3
    // of the argument.
    EXPECT_EQ("f:ERROR: Bad parameter: zzz", lines[0].text.substr(0, 27));
    EXPECT_EQ("zzz...", lines[1].text.substr(lines[1].text.size() - 6));  // no line feed asked
    EXPECT_EQ("...\n", lines[2].text.substr(lines[2].text.size() - 4));
}

TEST(Log, NullTemplateOrFormatPrintsNothing)
{
    LogCapture capture;
    VOXLogMessage_printWithParams(-1, 2, 0, __FILE__, __LINE__, "f", nullptr);
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", nullptr);
    // The raw printer also reports the refusal in its result, even though the length given is 5.
    EXPECT_FALSE(VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", nullptr, 5));
    EXPECT_EQ(0u, capture.count());
}

TEST(Log, RawStringsPassUnchangedWhateverTheirLength)
{
    LogCapture capture;
    // Longer than two full lines, so a printer that formatted it through a line buffer would have
    // to cut it. The joined text is compared, which holds even if it arrives in pieces.
    std::string text(2 * VOX_LOG_LINE_MAX + 17, 'q');
    text += "\nend";
    ASSERT_TRUE(VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", text.c_str(), text.size()));
    EXPECT_EQ(text, capture.joined());
    capture.clear();
    // The length decides, not the terminator: 3 of the 6 characters are printed.
    ASSERT_TRUE(VOXLogString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", "abcdef", 3));
    EXPECT_EQ("abc", capture.joined());
}

TEST(Log, ConcurrentLinesStayWhole)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run.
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
    // 4 threads with 200 lines each make 800. The second count looks for the unbroken start of the
    // line, which would fall short if two threads' texts were mixed.
    EXPECT_EQ(800u, capture.count());
    EXPECT_EQ(800u, capture.count("worker:a b c "));
}

}  // namespace

namespace {

TEST(Log, WithoutAMethodLinesGoToStdout)
{
    // No LogCapture is alive here, so nothing takes the lines before standard output. One template
    // line and one plain line also show that the order is kept.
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
// Turns each entry of the template list into a row with its name as text, so a template added to
// the list is checked without touching this test.
#define ROW(name, id, text) testsupport::TemplateRow{#name, static_cast<std::int32_t>(id)},
    const std::vector<testsupport::TemplateRow> rows = {VOX_LOG_TEMPLATE_LIST(ROW)};
#undef ROW
    // Comparing with an empty list, rather than testing for emptiness, makes a failure show the
    // clashing names.
    EXPECT_EQ(std::vector<std::string>{}, testsupport::sharedTemplateIds(rows));
}

// The check itself: a repeated id is reported with both names.
TEST(LogTemplates, SharedIdsAreReportedWithBothNames)
{
    // A and C share id 1 and are reported as one pair; B, alone with id 2, is not mentioned.
    const std::vector<testsupport::TemplateRow> rows = {{"A", 1}, {"B", 2}, {"C", 1}};
    EXPECT_EQ(std::vector<std::string>{"A = C (0x00000001)"}, testsupport::sharedTemplateIds(rows));
}

}  // namespace

namespace {

// The activity context the print-format tests give the log: one text per thread.
thread_local const char *t_context = nullptr;
int testContext(char *buffer, size_t size)
{
    // A thread that has set no text yields length 0, meaning no context; otherwise the result is
    // the text's length as snprintf counts it.
    if (t_context == nullptr) {
        return 0;
    }
    return std::snprintf(buffer, size, "%s", t_context);
}

// A clock that always reads 12 s and 345 ns.
struct FixedClock {
    VOXClock base;
};
VOXBoolean readFixedClock(VOXClock *, VOXNtpTime *out)
{
    // The nanoseconds are stored as a binary fraction of a second, and must still come back as 345
    // when printed or converted.
    VOXNtpTime_packFromNanosec(out, 12, 345);
    return VOX_TRUE;
}
VOXBoolean failClock(VOXClock *, VOXNtpTime *)
{
    // Leaves the output untouched, so the log cannot take a time from this clock.
    return VOX_FALSE;
}

// Gives each test a known context method and clock, and undoes the clock and mask settings
// afterwards.
class PrintMaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VOXLog_registerContextMethod(testContext);
        VOXLog_setClock(&clock_.base);
    }
    void TearDown() override
    {
        // The clock is a member of this fixture, so the log must let go of it before the fixture
        // is destroyed.
        VOXLog_setClock(nullptr);
        // A test here expects to start with no mask set, so none may carry over from the one
        // before.
        VOXLog_resetPrintMasks();
    }

    // One error line printed under the mask on a thread named "logt" working on "CTX".
    static std::string lineWith(uint32_t mask, int level = VOX_LOG_BIT_EXCEPTION)
    {
        VOXLog_setPrintMask(mask);
        LogCapture capture;
        // A thread of its own keeps the name and the thread-local context away from the test's
        // thread.
        std::thread printer([level] {
            pthread_setname_np(pthread_self(), "logt");
            t_context = "CTX";
            VOXLogMessage_printWithParams(-1, level, VOX_LOG_MODULE_DDS, "src/x.cpp", 12, "f", &kBadParameter,
                                          "self");
        });
        // The line is complete only once the thread has ended, so the join comes before the
        // capture is read.
        printer.join();
        const auto lines = capture.lines();
        // With no line or several, a text such as "<0 lines>" is returned, so the caller's
        // comparison fails readably instead of indexing an empty list.
        return lines.size() == 1 ? lines[0].text : "<" + std::to_string(lines.size()) + " lines>";
    }

    FixedClock clock_ {{readFixedClock}};
};

// Each part of the print mask adds exactly its own piece, in the documented order.
TEST_F(PrintMaskTest, EachPartAppearsOnlyWhenAskedFor)
{
    char host[256] = "";
    // One byte is held back because a cut host name may come without a terminator; the zeroed last
    // byte then ends it.
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    const std::string text = "ERROR: Bad parameter: self\n";
    const std::string pid = "pid=" + std::to_string(getpid()) + " ";
    const struct {
        // Single parts come first, then combinations. 0x3512 is 0x3412 plus 0x100, and the
        // timestamp is the one piece it adds. In the largest row all pieces appear in their fixed
        // order, whatever the order of their bits.
        uint32_t mask;
        std::string expected;
    } rows[] = {
            {0, text},
            {VOX_LOG_PRINT_TIMESTAMP, "[12.000000345] " + text},
            {VOX_LOG_PRINT_HOST, std::string(host) + " " + text},
            {VOX_LOG_PRINT_PROCESS, pid + text},
            {VOX_LOG_PRINT_THREAD, "thread=logt " + text},
            {VOX_LOG_PRINT_CONTEXT, "[CTX] " + text},
            {VOX_LOG_PRINT_LEVEL, "ERROR " + text},
            {VOX_LOG_PRINT_MODULE, "module=0xF0000 " + text},
            {VOX_LOG_PRINT_MESSAGE_ID, "#0x020F0001 " + text},
            {VOX_LOG_PRINT_SOURCE, "src/x.cpp:12 " + text},
            {VOX_LOG_PRINT_FUNCTION, "f:" + text},
            {0x10 | 0x1000 | 0x2000, text},  // bits of the standard formats without a part of their own
            {0x3412 /* DEFAULT */, "[CTX] f:" + text},
            {0x3512 /* TIMESTAMPED */, "[12.000000345] [CTX] f:" + text},
            {0x11 /* MINIMAL */, "#0x020F0001 " + text},
            {0x3F7F /* MAXIMAL */, "[12.000000345] " + std::string(host) + " " + pid +
                                           "thread=logt [CTX] ERROR module=0xF0000 #0x020F0001 src/x.cpp:12 f:" + text},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.expected, lineWith(row.mask)) << std::hex << row.mask;
    }
}

TEST_F(PrintMaskTest, ALevelsOwnMaskWinsOverTheGeneralOne)
{
    EXPECT_EQ(static_cast<uint32_t>(VOX_LOG_PRINT_MASK_DEFAULT), VOXLog_getPrintMask());  // not set yet
    EXPECT_EQ(0x366Fu, VOXLog_getPrintMaskByLogLevel(0));                                 // fatal errors
    // The level is given here as a number, 2 for warnings, while lineWith takes the level's bit.
    ASSERT_TRUE(VOXLog_setPrintMaskByLogLevel(VOX_LOG_PRINT_LEVEL, 2));
    // 0x10 adds no piece of its own, so "WARNING " can only come from the level's own mask. The
    // error line below has no such mask and stays bare.
    EXPECT_EQ("WARNING ERROR: Bad parameter: self\n", lineWith(0x10, VOX_LOG_BIT_WARN));
    EXPECT_EQ("ERROR: Bad parameter: self\n", lineWith(0x10, VOX_LOG_BIT_EXCEPTION));
    // The general mask reads back with an extra flag that tells a mask someone set from the
    // default; the reading by level leaves the flag out.
    EXPECT_EQ(0x10u | VOX_LOG_PRINT_MASK_EXPLICIT, VOXLog_getPrintMask());
    EXPECT_EQ(0x10u, VOXLog_getPrintMaskByLogLevel(1));
    // Back to the general mask with 0; levels outside 0..5 are refused.
    ASSERT_TRUE(VOXLog_setPrintMaskByLogLevel(0, 2));
    // A level mask of 0 therefore means "use the general one", not "print the bare text".
    EXPECT_EQ("ERROR: Bad parameter: self\n", lineWith(0x10, VOX_LOG_BIT_WARN));
    EXPECT_FALSE(VOXLog_setPrintMaskByLogLevel(0x10, 6));
    EXPECT_FALSE(VOXLog_setPrintMaskByLogLevel(0x10, -1));
    EXPECT_EQ(0u, VOXLog_getPrintMaskByLogLevel(6));
}

TEST_F(PrintMaskTest, TemplateHeadsAndPlainLinesUnderAMask)
{
    VOXLog_setPrintMask(VOX_LOG_PRINT_MESSAGE_ID);
    LogCapture capture;
    VOXLogMessageParamString_printWithParams(-1, VOX_LOG_BIT_WARN, VOX_LOG_MODULE_CDR, __FILE__, __LINE__, "f",
                                             &VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s\n", "thing");
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "f", "plain\n");  // never formatted
    const auto lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    char id[16];
    std::snprintf(id, sizeof(id), "#0x%08X ", static_cast<unsigned>(VOX_LOG_FAILED_TO_CREATE_TEMPLATE.id));
    // With only the id asked for, the "f:" head is gone, while the template's text and the
    // caller's part remain.
    EXPECT_EQ(std::string(id) + VOX_LOG_FAILED_TO_CREATE_TEMPLATE.format + "thing\n", lines[0].text);
    EXPECT_EQ("plain\n", lines[1].text);
}

TEST_F(PrintMaskTest, AnUnreadableClockFallsBackToTheSystemClock)
{
    FixedClock broken {{failClock}};
    // This clock is local to the test, so the fixture's clock has to be set again before it goes
    // out of scope.
    VOXLog_setClock(&broken.base);
    VOXNtpTime now {};
    VOXLog_getTime(&now);
    EXPECT_GT(now.sec, 12);  // the real-time clock is far past 12 s after 1970
    VOXLog_setClock(&clock_.base);
    VOXLog_getTime(&now);
    EXPECT_EQ(12, now.sec);
    EXPECT_EQ(345u, VOXNtpTime_nanosecFromFraction(now.frac));
}

// The category table: per level bit, which categories print.
TEST(LogCategories, BitmapsSetAndReadBackPerCategory)
{
    // The table is shared by the process, so both categories are saved here and put back at the
    // end.
    const uint32_t savedUser = VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_USER);
    const uint32_t savedDiscovery = VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_DISCOVERY);
    VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_USER, 0xF);
    VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_DISCOVERY, 0x3);
    EXPECT_EQ(0xFu, VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_USER));
    EXPECT_EQ(0x3u, VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_DISCOVERY));
    // Asking for two categories at once gives the union of their levels: 0xF and 0x3 make 0xF.
    EXPECT_EQ(0xFu, VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_USER | VOX_LOG_CATEGORY_DISCOVERY));
    // The table is stored the other way round, indexed by level bit and holding category bits. The
    // local level lies within 0xF but outside 0x3, so its entry contains the user category and not
    // discovery.
    EXPECT_NE(0u, VOXLog_g_categoryMask[VOX_LOG_BIT_LOCAL] & VOX_LOG_CATEGORY_USER);
    EXPECT_EQ(0u, VOXLog_g_categoryMask[VOX_LOG_BIT_LOCAL] & VOX_LOG_CATEGORY_DISCOVERY);
    VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_USER, savedUser);
    VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_DISCOVERY, savedDiscovery);
}

}  // namespace
