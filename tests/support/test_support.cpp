#include "test_support.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "log/log_common.h"
#include "osapi/osapi_heap.h"

namespace testsupport {
namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;
int g_captures = 0;

int onMessage(void *, int level, int moduleId, int messageId, int, const char *text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(LogLine{level, moduleId, messageId, text != nullptr ? text : ""});
    return 0;
}

}  // namespace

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

std::vector<LogLine> LogCapture::lines() const
{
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
    liveAtStart_ = VOXOsapiHeap_getLiveBlockCount(0);
    errorsAtStart_ = VOXOsapiHeap_getErrorCount();
}

void HeapCheckedTest::TearDown()
{
    EXPECT_EQ(liveAtStart_, VOXOsapiHeap_getLiveBlockCount(0)) << "heap blocks leaked or freed twice";
    EXPECT_EQ(errorsAtStart_, VOXOsapiHeap_getErrorCount()) << "the heap refused a free";
}

std::vector<std::string> sharedTemplateIds(const std::vector<TemplateRow> &rows)
{
    std::map<std::int32_t, const char *> first;
    std::vector<std::string> shared;
    for (const TemplateRow &row : rows) {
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
