/*
 * Appends printf-style text to a file or a bounded buffer, or only counts it, while one context
 * carries the written length and a sticky error flag. Initialization comes first and sets the
 * target; the variadic call and the indentation both go through the va_list entry point, which
 * stops once the flag is set. From there one formatting helper picks the target, a file taking
 * precedence over a buffer, and passes the full formatted length to the counter, even when only
 * part of the text was stored.
 */
#include "xml/xml_save_context.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Adds n characters to the written length; past 32 bits the context fails.
void count(struct VOXXMLSaveContext *self, size_t n)
{
    const uint64_t total = static_cast<uint64_t>(self->outputStringLength) + n;
    if (total >= VOX_XML_SAVE_CONTEXT_LENGTH_OVERFLOW) {
        self->outputStringLength = VOX_XML_SAVE_CONTEXT_LENGTH_OVERFLOW;
        self->error = 1;
        return;
    }
    self->outputStringLength = static_cast<uint32_t>(total);
}

void writeFormatted(struct VOXXMLSaveContext *self, const char *format, va_list args)
{
    if (self->fout != nullptr) {
        const int n = std::vfprintf(self->fout, format, args);
        if (n < 0) {
            self->error = 1;
            return;
        }
        count(self, static_cast<size_t>(n));
        return;
    }
    int n;
    // One character stays reserved for the terminator. With ssize 8 and length 5, "abcd" has room
    // for 3: "ab" and the terminator are stored, n is 4 and the length becomes 9. Since 9 is not
    // below 7, later text is only counted and the buffer keeps an unbroken prefix.
    if (self->sout != nullptr && self->ssize > 0 && self->outputStringLength < self->ssize - 1) {
        // Room left: write what fits; vsnprintf always terminates inside the room it is given.
        const uint32_t at = self->outputStringLength;
        n = std::vsnprintf(self->sout + at, self->ssize - at, format, args);
    } else {
        n = std::vsnprintf(nullptr, 0, format, args);
    }
    if (n < 0) {
        self->error = 1;
        return;
    }
    count(self, static_cast<size_t>(n));
}

}  // namespace

extern "C" {

VOXDllExport VOXBoolean VOXXMLSaveContext_initialize(struct VOXXMLSaveContext *self, char *buffer, uint32_t size)
{
    // A non-NULL buffer of size 0 could not hold even the terminator.
    if (self == nullptr || (buffer != nullptr && size == 0)) {
        return VOX_FALSE;
    }
    *self = VOXXMLSaveContext VOX_XML_SAVE_CONTEXT_INITIALIZER;
    self->sout = buffer;
    self->ssize = size;
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    return VOX_TRUE;
}

VOXDllExport void VOXXMLSaveContext_finalize(struct VOXXMLSaveContext *self)
{
    (void) self;  // the context owns nothing
}

VOXDllExport void VOXXMLSaveContext_freeform_v(struct VOXXMLSaveContext *self, const char *format, va_list args)
{
    if (self == nullptr || format == nullptr || self->error != 0) {
        return;
    }
    writeFormatted(self, format, args);
}

VOXDllExport void VOXXMLSaveContext_freeform(struct VOXXMLSaveContext *self, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VOXXMLSaveContext_freeform_v(self, format, args);
    va_end(args);
}

VOXDllExport void VOXXMLSaveContext_indent(struct VOXXMLSaveContext *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->depth <= 0) {
        return;
    }
    // One padded write for the whole indentation, so that a runaway depth costs one call.
    const uint64_t width = static_cast<uint64_t>(self->depth) * (sizeof(VOX_XML_SAVE_CONTEXT_INDENT_UNIT) - 1);
    // The '*' width is an int, so a larger product must fail here instead of being narrowed. Depth
    // 4 gives width 12.
    if (width > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        self->error = 1;
        return;
    }
    VOXXMLSaveContext_freeform(self, "%*s", static_cast<int>(width), "");
}

}
