/* Helpers shared by the test programs: capturing log lines, checking the heap for leaks, waiting
 * for a condition with a deadline, and setting the engine clock's uptime. */
#ifndef redevadi_tests_test_support_h
#define redevadi_tests_test_support_h

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "event/event_clock.h"

namespace testsupport {

/* A domain of the test process's own (10 to 169, from its process id), so that test programs
 * running side by side do not find each other's participants. */
inline int32_t processDomain()
{
    return 10 + static_cast<int32_t>(getpid() % 160);
}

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

// Sets the logger's verbosity (a KOVA_CONFIG_LOG_VERBOSITY_* value) while it lives, then gives
// back the one it found.
class LogVerbosity {
public:
    explicit LogVerbosity(int verbosity);
    ~LogVerbosity();
    LogVerbosity(const LogVerbosity &) = delete;
    LogVerbosity &operator=(const LogVerbosity &) = delete;

private:
    int saved_;
};

// One row of a log template list: its name and id.
struct TemplateRow {
    const char *name;
    std::int32_t id;
};

// "name1 = name2 (id)" for every row whose id an earlier row already has; empty when all ids
// are unique.
std::vector<std::string> sharedTemplateIds(const std::vector<TemplateRow> &rows);

// The octets written as hexadecimal numbers separated by white space ("5a 00 10 ..."), as packets
// captured from other implementations are kept in the tests.
std::vector<std::uint8_t> hex(const std::string &text);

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

// Polls `pred` until it holds or `timeout` (real time) has passed, and returns its last value:
// a test waits for what it checks, never for a fixed time, so it passes on a loaded machine and
// does not wait longer than needed on a quiet one.
template <typename Pred>
bool waitUntil(Pred &&pred, std::chrono::milliseconds timeout = std::chrono::seconds(30),
               std::chrono::microseconds poll = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return pred();
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// Waits (bounded) for the child process `pid` to end and returns its wait status; a child still
// running after `timeout` is killed (SIGKILL) and reaped, and *timedOut (when given) set.
int reapChild(int pid, std::chrono::milliseconds timeout, bool *timedOut = nullptr);

// Keeps `pred` true for `period` (real time), checking it every `poll`; false as soon as it does
// not hold. For checks that something does NOT happen within a time.
template <typename Pred>
bool holdsFor(Pred &&pred, std::chrono::milliseconds period,
              std::chrono::microseconds poll = std::chrono::milliseconds(1))
{
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        if (!pred()) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return pred();
}

// While it lives, the engine clock reads as on a machine that booted `uptime` ago; restores the
// previous offset at the end. Create it before the engine objects of the test and let it go
// after them. Every test program starts with the engine clock at an uptime of one second
// (REDEVADI_TEST_UPTIME_MS in the environment sets another; "real" leaves the clock alone), so
// the whole suite runs as on a freshly booted machine.
class ScopedUptime {
public:
    explicit ScopedUptime(vox::event::Clock::duration uptime)
        : previous_(vox::event::Clock::setOffset(vox::event::Clock::offsetForUptime(uptime)))
    {
    }
    ~ScopedUptime() { vox::event::Clock::setOffset(previous_); }
    ScopedUptime(const ScopedUptime &) = delete;
    ScopedUptime &operator=(const ScopedUptime &) = delete;

private:
    vox::event::Clock::duration previous_;
};

/* The parts (strings or C strings) one after the other, appended to one string. A chain of
 * operator+ over temporaries says the same, but gcc 12 at -O2 inlines the moves of its short
 * temporaries into copies it judges out of bounds of their inline buffer (-Warray-bounds, a false
 * positive in the standard library's string); appending to one named string moves none. */
template <typename... Parts>
std::string concat(const Parts &...parts)
{
    std::string text;
    (text.append(parts), ...);
    return text;
}

}  // namespace testsupport

#endif
