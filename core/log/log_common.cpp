/* The core's log printers: each call formats one line into a bounded buffer on the stack and
 * hands it, in one piece, to the registered on-message method or else to stdout.
 *
 * Line formats:
 *   template printers  the parts the print mask of the line's level asks for (log_common.h), by
 *                      default "[<activity context>] <function>:<template text>", e.g.
 *                      "DDS_LongSeq_set_maximum:ERROR: Bad parameter: self\n" or
 *                      "[CREATE DP] DDS_DomainParticipantFactory_create_participant:ERROR: ..."
 *                      (the text of the *_TEMPLATE printers is the template head and the free text)
 *   plain printers     "<formatted text>" unchanged (callers put the function name in the format
 *                      when they want it; print operations emit pieces of a line this way).
 * A text longer than the buffer is cut and ends with "..." (and the line feed the format asked for).
 * Nothing here allocates from the heap, so the heap itself may log. */
#include "log/log_common.h"

#include "log/log_advlog.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::atomic<VOXLogOnMessageMethod> g_onMessage{nullptr};
std::atomic<VOXLogContextMethod> g_context{nullptr};

/* Print masks: the general one and one per log level (0: the level follows the general one). */
std::atomic<uint32_t> g_printMask{VOX_LOG_PRINT_MASK_DEFAULT};
std::atomic<bool> g_printMaskExplicit{false};
std::atomic<uint32_t> g_printMaskByLevel[VOX_LOG_LEVEL_COUNT] = {{VOX_LOG_PRINT_MASK_FATAL_DEFAULT}};

/* The clock that stamps lines (its record begins with the get-time function). */
struct ClockHead {
    VOXBoolean (*getTime)(struct VOXClock *clock, struct VOXNtpTime *out);
};
std::atomic<VOXClock *> g_clock{nullptr};

std::atomic<uint32_t> g_serviceBitmap{VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION};

constexpr const char kEllipsis[] = "...";

// One line under construction; never overflows, remembers whether anything was cut.
class LineBuffer {
public:
    void append(const char *text)
    {
        if (text != nullptr) {
            appendBytes(text, std::strlen(text));
        }
    }

    void appendV(const char *format, va_list args)
    {
        if (format == nullptr) {
            return;
        }
        const size_t room = sizeof(buf_) - len_;
        const int n = std::vsnprintf(buf_ + len_, room, format, args);
        if (n < 0) {
            buf_[len_] = '\0';
            return;
        }
        if (static_cast<size_t>(n) >= room) {
            len_ = sizeof(buf_) - 1;
            truncated_ = true;
        } else {
            len_ += static_cast<size_t>(n);
        }
    }

    // Marks a cut text: "..." and, when the caller's format ended a line, the line feed.
    const char *finish(bool wantsLineFeed)
    {
        if (truncated_) {
            const size_t tail = sizeof(kEllipsis) - 1 + (wantsLineFeed ? 1 : 0);
            len_ = sizeof(buf_) - 1 - tail;
            std::memcpy(buf_ + len_, kEllipsis, sizeof(kEllipsis) - 1);
            len_ += sizeof(kEllipsis) - 1;
            if (wantsLineFeed) {
                buf_[len_++] = '\n';
            }
        }
        buf_[len_] = '\0';
        return buf_;
    }

    size_t length() const { return len_; }

private:
    void appendBytes(const char *text, size_t n)
    {
        const size_t room = sizeof(buf_) - 1 - len_;
        if (n > room) {
            n = room;
            truncated_ = true;
        }
        std::memcpy(buf_ + len_, text, n);
        len_ += n;
        buf_[len_] = '\0';
    }

    char buf_[VOX_LOG_LINE_MAX];
    size_t len_ = 0;
    bool truncated_ = false;
};

bool endsWithLineFeed(const char *format)
{
    if (format == nullptr) {
        return false;
    }
    const size_t n = std::strlen(format);
    return n > 0 && format[n - 1] == '\n';
}

void deliver(int level, int moduleId, int messageId, const char *text, size_t length, int facility = 0)
{
    VOXLogOnMessageMethod method = g_onMessage.load(std::memory_order_acquire);
    if (method != nullptr) {
        method(nullptr, level, moduleId, messageId, facility, text);
    } else if (!ADVLOGLogger_deliverI(level, moduleId, messageId, facility, text, length)) {
        VOXLog_writeStdout(text, length);
    }
}

const char *levelName(int level)
{
    switch (level) {
    case VOX_LOG_BIT_FATAL_ERROR: return "FATAL";
    case VOX_LOG_BIT_EXCEPTION: return "ERROR";
    case VOX_LOG_BIT_WARN: return "WARNING";
    case VOX_LOG_BIT_LOCAL: return "LOCAL";
    case VOX_LOG_BIT_REMOTE: return "REMOTE";
    case VOX_LOG_BIT_PERIODIC: return "PERIODIC";
    case VOX_LOG_BIT_CONTENT: return "CONTENT";
    default: return "DEBUG";
    }
}

uint32_t maskOfLevel(int levelBit)
{
    const int level = VOXLog_getLogLevelFromBit(levelBit);
    const uint32_t byLevel = g_printMaskByLevel[level].load(std::memory_order_relaxed);
    return byLevel != 0 ? byLevel : g_printMask.load(std::memory_order_relaxed);
}

// Head of a template line: the parts of the mask that come before the text, each followed by a
// space, and the function name followed by ':'.
void startLine(LineBuffer &line, uint32_t mask, int level, int moduleId, int messageId, const char *file,
               int lineNumber, const char *function)
{
    char part[VOX_LOG_CONTEXT_MAX];
    auto add = [&line, &part](int n) {
        if (n > 0) {
            line.append(part);
            line.append(" ");
        }
    };
    if ((mask & VOX_LOG_PRINT_TIMESTAMP) != 0) {
        VOXNtpTime now{};
        VOXLog_getTime(&now);
        const uint64_t nanosec = (static_cast<uint64_t>(now.frac) * 1000000000ull) >> 32;
        add(std::snprintf(part, sizeof(part), "[%lld.%09u]", static_cast<long long>(now.sec),
                          static_cast<unsigned>(nanosec)));
    }
    if ((mask & VOX_LOG_PRINT_HOST) != 0) {
        if (gethostname(part, sizeof(part) - 1) == 0) {
            part[sizeof(part) - 1] = '\0';
            add(static_cast<int>(std::strlen(part)));
        }
    }
    if ((mask & VOX_LOG_PRINT_PROCESS) != 0) {
        add(std::snprintf(part, sizeof(part), "pid=%d", static_cast<int>(getpid())));
    }
    if ((mask & VOX_LOG_PRINT_THREAD) != 0) {
        char name[64] = "";
        if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0 || name[0] == '\0') {
            std::snprintf(name, sizeof(name), "%lu", static_cast<unsigned long>(pthread_self()));
        }
        add(std::snprintf(part, sizeof(part), "thread=%s", name));
    }
    if ((mask & VOX_LOG_PRINT_CONTEXT) != 0) {
        VOXLogContextMethod context = g_context.load(std::memory_order_acquire);
        char text[VOX_LOG_CONTEXT_MAX - 3];
        if (context != nullptr && context(text, sizeof(text)) > 0) {
            add(std::snprintf(part, sizeof(part), "[%s]", text));
        }
    }
    if ((mask & VOX_LOG_PRINT_LEVEL) != 0) {
        add(std::snprintf(part, sizeof(part), "%s", levelName(level)));
    }
    if ((mask & VOX_LOG_PRINT_MODULE) != 0) {
        add(std::snprintf(part, sizeof(part), "module=0x%X", static_cast<unsigned>(moduleId)));
    }
    if ((mask & VOX_LOG_PRINT_MESSAGE_ID) != 0) {
        add(std::snprintf(part, sizeof(part), "#0x%08X", static_cast<unsigned>(messageId)));
    }
    if ((mask & VOX_LOG_PRINT_SOURCE) != 0 && file != nullptr) {
        add(std::snprintf(part, sizeof(part), "%s:%d", file, lineNumber));
    }
    if ((mask & VOX_LOG_PRINT_FUNCTION) != 0 && function != nullptr && function[0] != '\0') {
        line.append(function);
        line.append(":");
    }
}

// A *_TEMPLATE line: the head, then the template head and the free text.
void printParamString(int facility, int level, int moduleId, const char *file, int lineNumber,
                      const char *function, const struct VOXLogMessageTemplate *tmpl, const char *format,
                      va_list args)
{
    const uint32_t mask = maskOfLevel(level);
    LineBuffer line;
    startLine(line, mask, level, moduleId, tmpl->id, file, lineNumber, function);
    line.append(tmpl->format);
    line.appendV(format, args);
    // A template line is a whole message: it ends the line even when the caller's format does not,
    // so that it never runs into the next message.
    if (!endsWithLineFeed(format)) {
        line.append("\n");
    }
    const char *text = line.finish(true);
    deliver(level, moduleId, tmpl->id, text, line.length(), facility);
}

}  // namespace

extern "C" {

void VOXLog_writeStdout(const char *text, size_t length)
{
    static std::mutex stdoutMutex;
    std::lock_guard<std::mutex> lock(stdoutMutex);
    // One write per line; the loop only continues after a partial write or an interrupted call.
    for (int attempts = 0; length > 0 && attempts < 64; ++attempts) {
        const ssize_t n = ::write(STDOUT_FILENO, text, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

VOXDllExport void VOXLogMessage_printWithParams(
        int, int level, int moduleId, const char *file, int lineNumber, const char *function,
        const struct VOXLogMessageTemplate *tmpl, ...)
{
    if (tmpl == nullptr || tmpl->format == nullptr) {
        return;
    }
    const uint32_t mask = maskOfLevel(level);
    LineBuffer line;
    startLine(line, mask, level, moduleId, tmpl->id, file, lineNumber, function);
    va_list args;
    va_start(args, tmpl);
    line.appendV(tmpl->format, args);
    va_end(args);
    const char *text = line.finish(endsWithLineFeed(tmpl->format));
    deliver(level, moduleId, tmpl->id, text, line.length());
}

VOXDllExport void VOXLogMessageParamString_printWithParams(
        int, int level, int moduleId, const char *file, int lineNumber, const char *function,
        const struct VOXLogMessageTemplate *tmpl, const char *format, ...)
{
    if (tmpl == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    printParamString(0, level, moduleId, file, lineNumber, function, tmpl, format, args);
    va_end(args);
}

VOXDllExport void VOXLogMessageParamString_printWithFacility(
        int facility, int level, int moduleId, const char *file, int lineNumber, const char *function,
        const struct VOXLogMessageTemplate *tmpl, const char *format, ...)
{
    if (tmpl == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    printParamString(facility, level, moduleId, file, lineNumber, function, tmpl, format, args);
    va_end(args);
}

VOXDllExport void VOXLogParamString_printWithParams(
        int, int level, int moduleId, const char *, int, const char *,
        const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    LineBuffer line;
    va_list args;
    va_start(args, format);
    line.appendV(format, args);
    va_end(args);
    const char *text = line.finish(endsWithLineFeed(format));
    deliver(level, moduleId, 0, text, line.length());
}

VOXDllExport VOXBoolean VOXLogString_printWithParams(
        int, int level, int moduleId, const char *, int, const char *, const char *text,
        size_t length)
{
    if (text == nullptr) {
        return VOX_FALSE;
    }
    // Texts of any size pass unchanged: in pieces of one line buffer each when a method listens
    // (it takes NUL-terminated text), in one write otherwise.
    size_t n = strnlen(text, length);
    VOXLogOnMessageMethod method = g_onMessage.load(std::memory_order_acquire);
    if (method == nullptr && !ADVLOGLogger_isInstalled()) {
        VOXLog_writeStdout(text, n);
        return VOX_TRUE;
    }
    char piece[VOX_LOG_LINE_MAX];
    while (n > 0) {
        const size_t take = n < sizeof(piece) - 1 ? n : sizeof(piece) - 1;
        std::memcpy(piece, text, take);
        piece[take] = '\0';
        if (method != nullptr) {
            method(nullptr, level, moduleId, 0, 0, piece);
        } else if (!ADVLOGLogger_deliverI(level, moduleId, 0, 0, piece, take)) {
            VOXLog_writeStdout(piece, take);
        }
        text += take;
        n -= take;
    }
    return VOX_TRUE;
}

VOXDllExport VOXBoolean VOXLog_AllocateWindowsConsole(void)
{
    return VOX_TRUE;
}

VOXDllExport void VOXLog_registerOnMessageMethod(VOXLogOnMessageMethod method)
{
    g_onMessage.store(method, std::memory_order_release);
}

VOXDllExport VOXBoolean VOXLog_replaceOnMessageMethod(VOXLogOnMessageMethod expected, VOXLogOnMessageMethod method)
{
    return g_onMessage.compare_exchange_strong(expected, method, std::memory_order_acq_rel) ? VOX_TRUE : VOX_FALSE;
}

VOXDllExport void VOXLog_registerContextMethod(VOXLogContextMethod method)
{
    g_context.store(method, std::memory_order_release);
}

VOXDllExport void VOXLog_setPrintMask(uint32_t mask)
{
    g_printMask.store(mask & ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT), std::memory_order_relaxed);
    g_printMaskExplicit.store(true, std::memory_order_relaxed);
}

VOXDllExport uint32_t VOXLog_getPrintMask(void)
{
    const uint32_t mask = g_printMask.load(std::memory_order_relaxed);
    return g_printMaskExplicit.load(std::memory_order_relaxed) ? (mask | VOX_LOG_PRINT_MASK_EXPLICIT) : mask;
}

VOXDllExport VOXBoolean VOXLog_setPrintMaskByLogLevel(uint32_t mask, int level)
{
    if (level < 0 || level >= VOX_LOG_LEVEL_COUNT) {
        return VOX_FALSE;
    }
    g_printMaskByLevel[level].store(mask & ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT),
                                    std::memory_order_relaxed);
    return VOX_TRUE;
}

VOXDllExport uint32_t VOXLog_getPrintMaskByLogLevel(int level)
{
    if (level < 0 || level >= VOX_LOG_LEVEL_COUNT) {
        return 0;
    }
    const uint32_t byLevel = g_printMaskByLevel[level].load(std::memory_order_relaxed);
    return byLevel != 0 ? byLevel : g_printMask.load(std::memory_order_relaxed);
}

VOXDllExport void VOXLog_resetPrintMasks(void)
{
    g_printMask.store(VOX_LOG_PRINT_MASK_DEFAULT, std::memory_order_relaxed);
    g_printMaskExplicit.store(false, std::memory_order_relaxed);
    for (auto &mask : g_printMaskByLevel) {
        mask.store(0, std::memory_order_relaxed);
    }
    g_printMaskByLevel[0].store(VOX_LOG_PRINT_MASK_FATAL_DEFAULT, std::memory_order_relaxed);
}

VOXDllExport int VOXLog_getLogLevelFromBit(int levelBit)
{
    switch (levelBit) {
    case VOX_LOG_BIT_FATAL_ERROR: return 0;
    case VOX_LOG_BIT_EXCEPTION: return 1;
    case VOX_LOG_BIT_WARN: return 2;
    case VOX_LOG_BIT_LOCAL: return 3;
    case VOX_LOG_BIT_REMOTE: return 4;
    default: return 5;
    }
}

VOXDllExport int VOXLog_getBitFromLogLevel(int level)
{
    static const int kBits[] = {VOX_LOG_BIT_FATAL_ERROR, VOX_LOG_BIT_EXCEPTION, VOX_LOG_BIT_WARN,
                                VOX_LOG_BIT_LOCAL, VOX_LOG_BIT_REMOTE};
    if (level < 0) {
        return 0;
    }
    return level < 5 ? kBits[level] : VOX_LOG_BIT_PERIODIC;
}

VOXDllExport void VOXLog_setClock(struct VOXClock *clock)
{
    g_clock.store(clock, std::memory_order_release);
}

VOXDllExport struct VOXClock *VOXLog_getClock(void)
{
    return g_clock.load(std::memory_order_acquire);
}

VOXDllExport void VOXLog_getTime(struct VOXNtpTime *out)
{
    if (out == nullptr) {
        return;
    }
    VOXClock *clock = g_clock.load(std::memory_order_acquire);
    if (clock != nullptr) {
        const ClockHead *head = reinterpret_cast<const ClockHead *>(clock);
        if (head->getTime != nullptr && head->getTime(clock, out)) {
            return;
        }
    }
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto sec = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since - sec).count();
    out->sec = static_cast<int64_t>(sec.count());
    /* Rounded up, so the nanoseconds read back from the fraction are the same. */
    out->frac = static_cast<uint32_t>(((static_cast<uint64_t>(nsec) << 32) + 999999999ull) / 1000000000ull);
}

VOXDllExport void VOXLogCategory_setCategoryBitmaps(uint32_t categories, uint32_t verbosity)
{
    for (uint32_t bit = 1; bit < VOX_LOG_CATEGORY_MASK_SIZE; bit <<= 1) {
        std::atomic_ref<uint32_t> entry(VOXLog_g_categoryMask[bit]);
        if ((verbosity & bit) != 0) {
            entry.fetch_or(categories, std::memory_order_relaxed);
        } else {
            entry.fetch_and(~categories, std::memory_order_relaxed);
        }
    }
}

VOXDllExport uint32_t VOXLogCategory_getCategoryInstrumentation(uint32_t categories)
{
    uint32_t levels = 0;
    for (uint32_t bit = 1; bit < VOX_LOG_CATEGORY_MASK_SIZE; bit <<= 1) {
        if ((std::atomic_ref<uint32_t>(VOXLog_g_categoryMask[bit]).load(std::memory_order_relaxed) & categories) != 0) {
            levels |= bit;
        }
    }
    return levels;
}

VOXDllExport void VOXLog_setServiceBitmap(uint32_t verbosity)
{
    g_serviceBitmap.store(verbosity, std::memory_order_relaxed);
}

VOXDllExport uint32_t VOXLog_getServiceBitmap(void)
{
    return g_serviceBitmap.load(std::memory_order_relaxed);
}

/* Fatal errors and errors of every category print by default. */
VOXDllVariable uint32_t VOXLog_g_categoryMask[VOX_LOG_CATEGORY_MASK_SIZE] = {
        0, VOX_LOG_CATEGORY_DISCOVERY | VOX_LOG_CATEGORY_SECURITY | VOX_LOG_CATEGORY_USER,
        VOX_LOG_CATEGORY_DISCOVERY | VOX_LOG_CATEGORY_SECURITY | VOX_LOG_CATEGORY_USER};
VOXDllVariable uint32_t VOXLog_g_securityEventInstrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;

}  // extern "C"
