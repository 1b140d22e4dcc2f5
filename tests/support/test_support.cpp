/*
 * Log capture works through one process-wide line list: the logger calls onMessage, which appends
 * under g_mutex, and the LogCapture methods read or clear that list under the same mutex.
 * LogCapture objects hold no lines of their own, so captures that overlap see the same lines. A
 * static initializer sets the engine clock before main, and the rest are independent helpers for
 * child processes, heap checks, octet dumps and template ids.
 */
#include "test_support.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "log/log_common.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "osapi/osapi_heap.h"

namespace testsupport {
namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;
// Number of living LogCapture objects. The first clears the list and registers the callback, and
// the last unregisters it, so an inner capture starts with the lines of the outer one.
int g_captures = 0;

int onMessage(void *, int level, int moduleId, int messageId, int, const char *text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(LogLine{level, moduleId, messageId, text != nullptr ? text : ""});
    return 0;
}

/* Before any test runs: the engine clock starts at a small uptime, as right after boot, where a
 * zero time point taken for "never" or an assumed minimum uptime shows up. */
const bool g_uptimeSet = [] {
    const char *env = std::getenv("REDEVADI_TEST_UPTIME_MS");
    if (env != nullptr && std::strcmp(env, "real") == 0) {
        return false;
    }
    // Without the variable the uptime is 1000 ms. Text that does not start with a number makes
    // atoll return 0, which means an uptime of zero.
    const long long ms = env != nullptr ? std::atoll(env) : 1000;
    vox::event::Clock::setOffset(vox::event::Clock::offsetForUptime(std::chrono::milliseconds(ms)));
    return true;
}();

}  // namespace

int reapChild(int pid, std::chrono::milliseconds timeout, bool *timedOut)
{
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so only its own pid counts as ended.
    bool reaped = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (timedOut != nullptr) {
        *timedOut = !reaped;
    }
    // After SIGKILL the blocking waitpid collects the child, so no zombie stays behind and status
    // is filled in.
    if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return status;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_captures++ == 0) {
        g_lines.clear();
        VOXLog_registerOnMessageMethod(onMessage);
    }
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_captures == 0) {
        VOXLog_registerOnMessageMethod(nullptr);
    }
}

LogVerbosity::LogVerbosity(int verbosity)
    : saved_(static_cast<int>(KOVA_Config_Logger_get_verbosity(KOVA_Config_Logger_get_instance())))
{
    KOVA_Config_Logger_set_verbosity(KOVA_Config_Logger_get_instance(),
                                     static_cast<KOVA_Config_LogVerbosity>(verbosity));
}

LogVerbosity::~LogVerbosity()
{
    KOVA_Config_Logger_set_verbosity(KOVA_Config_Logger_get_instance(),
                                     static_cast<KOVA_Config_LogVerbosity>(saved_));
}

std::vector<LogLine> LogCapture::lines() const
{
    // Returns a copy, so the caller can walk it without the lock while other threads go on
    // logging.
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

std::size_t LogCapture::count() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines.size();
}

std::size_t LogCapture::count(const std::string &needle) const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::size_t n = 0;
    for (const auto &line : g_lines) {
        // A line counts once however often it contains the needle, and an empty needle matches
        // each line.
        if (line.text.find(needle) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

std::string LogCapture::joined() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string all;
    for (const auto &line : g_lines) {
        all += line.text;
    }
    return all;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}

void HeapCheckedTest::SetUp()
{
    // A fixture that overrides SetUp or TearDown has to call these, or the comparison lacks its
    // starting values or never happens.
    liveAtStart_ = VOXOsapiHeap_getLiveBlockCount(0);
    errorsAtStart_ = VOXOsapiHeap_getErrorCount();
}

void HeapCheckedTest::TearDown()
{
    EXPECT_EQ(liveAtStart_, VOXOsapiHeap_getLiveBlockCount(0)) << "heap blocks leaked or freed twice";
    EXPECT_EQ(errorsAtStart_, VOXOsapiHeap_getErrorCount()) << "the heap refused a free";
}

std::vector<std::uint8_t> hex(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::uint8_t> out;
    unsigned value = 0;
    // Reading stops at the first token that is not hexadecimal, and what was read before it is
    // returned.
    while (in >> std::hex >> value) {
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

std::vector<std::string> sharedTemplateIds(const std::vector<TemplateRow> &rows)
{
    std::map<std::int32_t, const char *> first;
    std::vector<std::string> shared;
    for (const TemplateRow &row : rows) {
        // emplace keeps the earliest name for an id. If A, B and C all have id 1, the result is "A
        // = B (0x00000001)" and "A = C (0x00000001)".
        auto [it, inserted] = first.emplace(row.id, row.name);
        if (!inserted) {
            char id[16];
            std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(row.id));
            shared.push_back(std::string(it->second) + " = " + row.name + " (" + id + ")");
        }
    }
    return shared;
}

}  // namespace testsupport
