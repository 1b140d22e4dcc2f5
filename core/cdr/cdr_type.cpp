/* Copies of strings and wide strings into inline-memory buffers. */
#include "cdr/cdr_type.h"

#include <cstring>

#include "cdr/cdr_interpreter_log.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "log/log_templates.h"
#include "zizo/zizo_inline_memory.h"


namespace {

// Copies NUL-terminated text into storage reached through a caller's pointer, measuring it first
// so that limits are checked before anything is written. Narrow and wide copies into inline memory
// share one template, parameterised on the code unit. A separate narrow copy uses the core heap or
// a buffer the caller supplies. A pointer must stay with one of the two routes, because each
// releases or resizes it through its own allocator.
template <typename Unit>
size_t unitLength(const Unit *text)
{
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

/* Stores a copy of `text` (with its terminator) at *slot. The slot's buffer is kept when the text
 * fits in it; otherwise a new buffer is reserved and the old one released. The slot is unchanged
 * on failure. */
template <typename Unit>
int copyIntoManager(Unit **slot, ZIZOInlineMemory **manager, const Unit *text, int32_t maxLength, int zero,
                    const char *kind)
{
    if (slot == nullptr || manager == nullptr || *manager == nullptr || text == nullptr) {
        VOXLog_exceptionTemplate(VOXCdrLog, VOX_CDR_SUBMODULE_MASK_TYPE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s: %s\n", kind,
                                 slot == nullptr ? "NULL slot" : (text == nullptr ? "NULL text" : "NULL manager"));
        return 0;
    }
    const size_t length = unitLength(text);
    // The limit counts code units without the terminator, and -1 means no limit. With maxLength 3,
    // "abc" passes and then needs 4 bytes as narrow text or 8 as wide text with 2-byte units.
    if (maxLength < -1 || (maxLength >= 0 && length > static_cast<size_t>(maxLength))) {
        VOXLog_exceptionTemplate(VOXCdrLog, VOX_CDR_SUBMODULE_MASK_TYPE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s of length %lu, maximum %d\n", kind, static_cast<unsigned long>(length),
                                 static_cast<int>(maxLength));
        return 0;
    }
    const size_t bytes = (length + 1) * sizeof(Unit);
    Unit *old = *slot;
    // Text that is the slot's own buffer always takes the new-buffer path below. For other text,
    // memmove allows the source to overlap the kept buffer.
    if (old != nullptr && old != text && ZIZOInlineMemBuffer_getSize(old) >= bytes) {
        std::memmove(old, text, bytes);
        if (zero) {
            // Clears what the previous, possibly longer, text left behind the new terminator.
            std::memset(reinterpret_cast<unsigned char *>(old) + bytes, 0, ZIZOInlineMemBuffer_getSize(old) - bytes);
        }
        return 1;
    }
    Unit *copy = static_cast<Unit *>(ZIZOInlineMemory_reserveBufferI(manager, bytes, zero));
    if (copy == nullptr) {
        VOXLog_exceptionTemplate(VOXCdrLog, VOX_CDR_SUBMODULE_MASK_TYPE, VOX_LOG_FAILED_TO_COPY_TEMPLATE,
                                 "%s: no buffer of %lu bytes\n", kind, static_cast<unsigned long>(bytes));
        return 0;
    }
    // The copy precedes the release because `text` may lie in the old buffer.
    std::memcpy(copy, text, bytes);
    if (old != nullptr && !ZIZOInlineMemBuffer_release(old)) {
        // The slot still points at the old buffer here, so the new one is given back.
        ZIZOInlineMemBuffer_release(copy);
        return 0;
    }
    *slot = copy;
    return 1;
}

}  // namespace

extern "C" {

uint32_t VOXXCdrType_getWstringLength(const uint16_t *text)
{
    // NULL and empty text both give 0.
    return text != nullptr ? static_cast<uint32_t>(unitLength(text)) : 0;
}

int VOXCdrType_copyStringExWMemoryManager(char **slot, struct ZIZOInlineMemory **manager, const char *text,
                                          int32_t maxLength, int zero)
{
    return copyIntoManager(slot, manager, text, maxLength, zero, "string");
}

int VOXCdrType_copyWstringExWMemoryManager(uint16_t **slot, struct ZIZOInlineMemory **manager, const uint16_t *text,
                                           int32_t maxLength, int zero)
{
    return copyIntoManager(slot, manager, text, maxLength, zero, "wide string");
}

}  // extern "C"

extern "C" VOXBoolean VOXXCdrType_copyStringEx(char **destination, const char *text, uint32_t bound,
                                              VOXBoolean allocate)
{
    if (destination == nullptr) {
        return VOX_FALSE;
    }
    // NULL text succeeds: an allocated destination is freed and becomes NULL, a caller's buffer
    // becomes the empty string.
    if (text == nullptr) {
        if (allocate) {
            VOXOsapiHeap_freeString(*destination);
            *destination = nullptr;
        } else if (*destination != nullptr) {
            (*destination)[0] = '\0';
        }
        return VOX_TRUE;
    }
    size_t length = std::strlen(text);
    // The bound excludes the NUL, so a caller's buffer needs room for bound + 1 bytes to take any
    // accepted text.
    if (length > bound) {
        return VOX_FALSE;
    }
    if (allocate) {
        int ok = *destination == nullptr ? VOXOsapiHeap_allocateString(destination, length)
                                         : VOXOsapiHeap_reallocateString(destination, length);
        if (!ok) {
            return VOX_FALSE;
        }
    } else if (*destination == nullptr) {
        return VOX_FALSE;
    }
    std::memcpy(*destination, text, length + 1);
    return VOX_TRUE;
}
