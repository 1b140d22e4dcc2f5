/* The core's log printers: each call formats one line into a bounded buffer on the stack and
 * hands it, in one piece, to the registered on-message method or else to stdout.
 *
 * Line formats:
 *   template printers  "<function>:<template text>"            e.g. "DDS_LongSeq_set_maximum:ERROR: Bad parameter: self\n"
 *                      "<function>:<template head><free text>"
 *                      both preceded by "[<activity context>] " while the thread has one, e.g.
 *                      "[CREATE DP] DDS_DomainParticipantFactory_create_participant:ERROR: ..."
 *   plain printers     "<formatted text>" unchanged (callers put the function name in the format
 *                      when they want it; print operations emit pieces of a line this way).
 * A text longer than the buffer is cut and ends with "..." (and the line feed the format asked for).
 * Nothing here allocates from the heap, so the heap itself may log. */
#include "log/log_common.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::atomic<VOXLogOnMessageMethod> g_onMessage{nullptr};
std::atomic<VOXLogContextMethod> g_context{nullptr};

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

void deliver(int level, int moduleId, int messageId, const char *text, size_t length)
{
    VOXLogOnMessageMethod method = g_onMessage.load(std::memory_order_acquire);
    if (method != nullptr) {
        method(nullptr, level, moduleId, messageId, 0, text);
    } else {
        VOXLog_writeStdout(text, length);
    }
}

// Head of a template line: the thread's activity context in brackets, when it has one, and
// the function name.
void startLine(LineBuffer &line, const char *function)
{
    VOXLogContextMethod context = g_context.load(std::memory_order_acquire);
    if (context != nullptr) {
        char text[VOX_LOG_CONTEXT_MAX];
        if (context(text, sizeof(text)) > 0) {
            line.append("[");
            line.append(text);
            line.append("] ");
        }
    }
    if (function != nullptr && function[0] != '\0') {
        line.append(function);
        line.append(":");
    }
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
        int, int level, int moduleId, const char *, int, const char *function,
        const struct VOXLogMessageTemplate *tmpl, ...)
{
    if (tmpl == nullptr || tmpl->format == nullptr) {
        return;
    }
    LineBuffer line;
    startLine(line, function);
    va_list args;
    va_start(args, tmpl);
    line.appendV(tmpl->format, args);
    va_end(args);
    const char *text = line.finish(endsWithLineFeed(tmpl->format));
    deliver(level, moduleId, tmpl->id, text, line.length());
}

VOXDllExport void VOXLogMessageParamString_printWithParams(
        int, int level, int moduleId, const char *, int, const char *function,
        const struct VOXLogMessageTemplate *tmpl, const char *format, ...)
{
    if (tmpl == nullptr) {
        return;
    }
    LineBuffer line;
    startLine(line, function);
    line.append(tmpl->format);
    va_list args;
    va_start(args, format);
    line.appendV(format, args);
    va_end(args);
    const char *text = line.finish(endsWithLineFeed(format));
    deliver(level, moduleId, tmpl->id, text, line.length());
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
    if (method == nullptr) {
        VOXLog_writeStdout(text, n);
        return VOX_TRUE;
    }
    char piece[VOX_LOG_LINE_MAX];
    while (n > 0) {
        const size_t take = n < sizeof(piece) - 1 ? n : sizeof(piece) - 1;
        std::memcpy(piece, text, take);
        piece[take] = '\0';
        method(nullptr, level, moduleId, 0, 0, piece);
        text += take;
        n -= take;
    }
    return VOX_TRUE;
}

VOXDllExport void VOXLog_registerOnMessageMethod(VOXLogOnMessageMethod method)
{
    g_onMessage.store(method, std::memory_order_release);
}

VOXDllExport void VOXLog_registerContextMethod(VOXLogContextMethod method)
{
    g_context.store(method, std::memory_order_release);
}

}  // extern "C"
