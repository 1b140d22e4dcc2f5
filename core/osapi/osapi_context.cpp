/* Activity-context stacks and the per-thread context support. */
#include "osapi/osapi_context.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "osapi/osapi_thread.h"

namespace {

// Appends to a bounded buffer, always terminated; remembers the length written.
class Writer {
public:
    // The size must be at least 1, because the terminator is written at once and put computes its
    // room as size_ - 1 - used_.
    Writer(char *buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

    // Text that does not fit is cut silently. used_ never passes size_ - 1, so the room cannot
    // wrap below zero and the terminator has its place even when the buffer is full.
    void put(const char *text, size_t n)
    {
        const size_t room = size_ - 1 - used_;
        if (n > room) {
            n = room;
        }
        std::memcpy(buffer_ + used_, text, n);
        used_ += n;
        buffer_[used_] = '\0';
    }

    void put(const char *text) { put(text, std::strlen(text)); }

    template <typename... Args>
    void format(const char *fmt, Args... args)
    {
        char piece[64];
        // snprintf returns the length the whole text would need, which can exceed the piece, so
        // the length is limited to the characters really written.
        const int n = std::snprintf(piece, sizeof(piece), fmt, args...);
        if (n > 0) {
            put(piece, static_cast<size_t>(n) < sizeof(piece) ? static_cast<size_t>(n) : sizeof(piece) - 1);
        }
    }

    size_t used() const { return used_; }

private:
    char *buffer_;
    size_t size_;
    size_t used_ = 0;
};

// renderEntry and VOXOsapiActivityContext_getParamList both use this set, so that the same
// conversions take a parameter slot when storing and when printing. A conversion added here needs
// its case in both switches.
bool isConversion(char c)
{
    return c == 's' || c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'p' || c == 'g';
}

// Copies the template's plain text and replaces each conversion with the next parameter slot.
// Flags, widths and length modifiers are not understood: "%5d" prints "?d" and takes no slot.
void renderEntry(Writer &out, const VOXOsapiActivityContextEntry &entry)
{
    if (entry.contextTemplate == nullptr || entry.contextTemplate->format == nullptr) {
        return;
    }
    // A separate parameter list takes precedence over the slots inside the entry.
    void *const *params = entry.paramList != nullptr ? entry.paramList : entry.params;
    int next = 0;
    const char *p = entry.contextTemplate->format;
    while (*p != '\0') {
        const char *percent = std::strchr(p, '%');
        const char *stop = percent != nullptr ? percent : p + std::strlen(p);
        size_t n = static_cast<size_t>(stop - p);
        if (percent == nullptr && n > 0 && p[n - 1] == '\n') {
            --n;  // a template's line end has no place inside a line
        }
        out.put(p, n);
        if (percent == nullptr) {
            break;
        }
        const char c = percent[1];
        // A '%' that ends the template is stepped over alone, so that p stops on the terminator
        // and not behind it.
        p = percent + (c != '\0' ? 2 : 1);
        if (c == '%') {
            out.put("%", 1);
            continue;
        }
        // The bound keeps the read inside the parameter slots; conversions beyond it print "?".
        if (!isConversion(c) || next >= VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX) {
            out.put("?", 1);
            continue;
        }
        // For the number conversions the slot's pointer bits are the value itself; for 's' and 'g'
        // the slot points to the data.
        void *value = params[next++];
        switch (c) {
        case 's':
            out.put(value != nullptr ? static_cast<const char *>(value) : "(null)");
            break;
        case 'd':
        case 'i':
            out.format("%" PRIdPTR, reinterpret_cast<intptr_t>(value));
            break;
        case 'u':
            out.format("%" PRIuPTR, reinterpret_cast<uintptr_t>(value));
            break;
        case 'x':
            out.format("%" PRIxPTR, reinterpret_cast<uintptr_t>(value));
            break;
        case 'X':
            out.format("%" PRIXPTR, reinterpret_cast<uintptr_t>(value));
            break;
        case 'p':
            out.format("%p", value);
            break;
        case 'g': {
            if (value == nullptr) {
                out.put("(null)");
                break;
            }
            // The pointer must lead to 16 readable bytes. They are copied out because it need not
            // be aligned for uint32_t, and each word prints in the machine's byte order. The
            // result has 4 * 8 + 3 = 35 characters, so it fits format's piece.
            uint32_t words[4];
            std::memcpy(words, value, sizeof(words));
            out.format("%08" PRIx32 ".%08" PRIx32 ".%08" PRIx32 ".%08" PRIx32, words[0], words[1], words[2], words[3]);
            break;
        }
        default:
            break;
        }
    }
}

// ---- per-thread context support ----

std::mutex g_supportMutex;
// Changed only under g_supportMutex, as are the factory pointer and the set of contexts. The key
// is atomic because pushes read it without the lock.
int g_enableCount = 0;
// Kept from enable because deleting the key takes the factory again.
VOXOsapiTssFactory *g_tssFactory = nullptr;
// The invalid key doubles as the sign that support is disabled.
std::atomic<int32_t> g_contextKey{VOX_OSAPI_TSS_KEY_INVALID};
// Every live per-thread context, so that disabling the support releases them all.
std::unordered_set<VOXOsapiActivityContext *> *g_contexts = nullptr;

/* The calling thread's context as last found, with the key it was found under: every public
 * operation pushes a record on it, and the table of thread-specific values is asked only when
 * the key changed (support disabled and enabled again) or the thread has no context yet. Only
 * the thread itself ends its context while support stays enabled (releaseContext, at its exit
 * or through finalizeContextTss), and it forgets it then. */
struct FoundContext {
    int32_t key;
    VOXOsapiActivityContext *context;
};
// Only a non-NULL context is recorded with a valid key, so a match on a valid key needs no NULL
// test.
thread_local FoundContext t_found{VOX_OSAPI_TSS_KEY_INVALID, nullptr};

// Runs as the destructor of the thread-specific key and is also called by finalizeContextTss. It
// takes g_supportMutex itself, so a caller must not hold it.
void releaseContext(void *value)
{
    auto *context = static_cast<VOXOsapiActivityContext *>(value);
    // Forgotten before the delete, so that a later push on this thread cannot reach the freed
    // context through t_found.
    if (t_found.context == context) {
        t_found = FoundContext{VOX_OSAPI_TSS_KEY_INVALID, nullptr};
    }
    std::lock_guard<std::mutex> lock(g_supportMutex);
    // Membership in the set decides ownership: a context that is no longer in it is not deleted
    // here.
    if (g_contexts != nullptr && g_contexts->erase(context) != 0) {
        delete context;
    }
}

}  // namespace

extern "C" {

VOXDllExport void VOXOsapiActivityContext_initialize(struct VOXOsapiActivityContext *self)
{
    if (self != nullptr) {
        *self = VOXOsapiActivityContext VOX_OSAPI_ACTIVITY_CONTEXT_INITIALIZER;
    }
}

// Stores the pointer and not a copy, so the entry must stay alive until it is popped. Beyond the
// capacity the entry is only counted, which keeps later pops matched to their pushes.
VOXDllExport void VOXOsapiActivityContext_push(struct VOXOsapiActivityContext *self,
                                               const struct VOXOsapiActivityContextEntry *entry)
{
    if (self == nullptr) {
        return;
    }
    if (self->depth < VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY) {
        self->entries[self->depth] = entry;
    }
    // The depth stops at its maximum; wrapping to 0 would make a full stack look empty.
    if (self->depth < UINT32_MAX) {
        ++self->depth;
    }
}

VOXDllExport void VOXOsapiActivityContext_pushPair(struct VOXOsapiActivityContext *self,
                                                   const struct VOXOsapiActivityContextEntry *first,
                                                   const struct VOXOsapiActivityContextEntry *second)
{
    if (self == nullptr) {
        return;
    }
    if (self->depth <= VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY - 2) {
        self->entries[self->depth] = first;
        self->entries[self->depth + 1] = second;
    }
    // The limit is tested before adding, so the depth ends at UINT32_MAX and does not wrap.
    self->depth = self->depth <= UINT32_MAX - 2 ? self->depth + 2 : UINT32_MAX;
}

VOXDllExport void VOXOsapiActivityContext_pop(struct VOXOsapiActivityContext *self, uint32_t count)
{
    VOXOsapiActivityContext_popInline(self, count);
}

VOXDllExport uint32_t VOXOsapiActivityContext_getDepth(const struct VOXOsapiActivityContext *self)
{
    return self != nullptr ? self->depth : 0;
}

// Joins the entries from the oldest to the newest with '|'. The result is the length actually
// written, so a cut text is not reported, and -1 means an unusable argument.
VOXDllExport int VOXOsapiActivityContext_toString(const struct VOXOsapiActivityContext *self, char *buffer,
                                                  size_t size)
{
    if (self == nullptr || buffer == nullptr || size == 0) {
        return -1;
    }
    Writer out(buffer, size);
    // The depth also counts entries that found no slot, so the loop is limited to the slots that
    // exist.
    const uint32_t stored = self->depth < VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY ? self->depth
                                                                             : VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY;
    bool first = true;
    for (uint32_t i = 0; i < stored; ++i) {
        const VOXOsapiActivityContextEntry *entry = self->entries[i];
        if (entry == nullptr) {
            continue;
        }
        if (!first) {
            out.put("|", 1);
        }
        first = false;
        renderEntry(out, *entry);
    }
    return static_cast<int>(out.used());
}

// Turns the variable arguments into the slots renderEntry reads, walking the template by the same
// steps. `params` needs room for VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX pointers even for a short
// template, because the unused ones are cleared. On an unknown conversion or too many of them the
// result is FALSE, with some slots perhaps already written and *paramCount untouched.
VOXDllExport VOXBoolean VOXOsapiActivityContext_getParamList(void **params, int *paramCount,
                                                             const struct VOXLogMessageTemplate *contextTemplate,
                                                             ...)
{
    if (params == nullptr || contextTemplate == nullptr || contextTemplate->format == nullptr) {
        return VOX_FALSE;
    }
    va_list args;
    va_start(args, contextTemplate);
    int count = 0;
    bool ok = true;
    for (const char *p = contextTemplate->format; ok && (p = std::strchr(p, '%')) != nullptr;) {
        const char c = p[1];
        p += c != '\0' ? 2 : 1;
        if (c == '%') {
            continue;
        }
        if (!isConversion(c) || count >= VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX) {
            // Leaves the loop instead of returning, because va_end must run on every path after
            // va_start.
            ok = false;
            break;
        }
        switch (c) {
        case 'd':
        case 'i':
            // Read as int, the type the caller must pass for these conversions, then widened with
            // its sign: -1 fills the whole slot with ones and renderEntry prints -1 again.
            params[count++] = reinterpret_cast<void *>(static_cast<intptr_t>(va_arg(args, int)));
            break;
        case 'u':
        case 'x':
        case 'X':
            // Widened from unsigned int, so the upper half of a 64-bit slot is zero and 'x' prints
            // no extra digits.
            params[count++] = reinterpret_cast<void *>(static_cast<uintptr_t>(va_arg(args, unsigned int)));
            break;
        case 's':
            params[count++] = const_cast<char *>(va_arg(args, const char *));
            break;
        default:  // 'p', 'g'
            params[count++] = va_arg(args, void *);
            break;
        }
    }
    va_end(args);
    if (!ok) {
        return VOX_FALSE;
    }
    // Clears what the template did not use, so that no slot keeps an old pointer.
    for (int i = count; i < VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX; ++i) {
        params[i] = nullptr;
    }
    if (paramCount != nullptr) {
        *paramCount = count;
    }
    return VOX_TRUE;
}

// Looks the context up without creating one; NULL means support is disabled or this thread has no
// context yet.
struct VOXOsapiActivityContext *VOXOsapiActivityContext_findCurrent(void)
{
    const int32_t key = g_contextKey.load(std::memory_order_acquire);
    if (key == VOX_OSAPI_TSS_KEY_INVALID) {
        return nullptr;
    }
    if (t_found.key == key) {
        return t_found.context;
    }
    auto *context = static_cast<VOXOsapiActivityContext *>(VOXOsapiThread_getTss(key));
    // A miss is not remembered, so a context made later by makeCurrent is found by the next
    // lookup.
    if (context != nullptr) {
        t_found = FoundContext{key, context};
    }
    return context;
}

}  // extern "C"

namespace {

/* The calling thread's first context, made and stored (NULL while support is disabled or out of
 * memory). Apart from the found one's path, which runs in every public operation. */
[[gnu::noinline]] VOXOsapiActivityContext *makeCurrent()
{
    VOXOsapiActivityContext *context = nullptr;
    std::lock_guard<std::mutex> lock(g_supportMutex);
    // Read again under the lock. VOXOsapiContextSupport_disable holds the same lock, so the key
    // and the set stay valid until the new context is in both places.
    const int32_t key = g_contextKey.load(std::memory_order_acquire);
    if (key == VOX_OSAPI_TSS_KEY_INVALID || g_contexts == nullptr) {
        return nullptr;
    }
    context = new (std::nothrow) VOXOsapiActivityContext VOX_OSAPI_ACTIVITY_CONTEXT_INITIALIZER;
    if (context == nullptr) {
        return nullptr;
    }
    // The insertion may throw when memory runs out; the caller then gets NULL like for any other
    // failure.
    try {
        g_contexts->insert(context);
    } catch (...) {
        delete context;
        return nullptr;
    }
    // The context is already in the set, so a failure here must take it out before deleting it;
    // otherwise the last disable would delete it a second time.
    if (!VOXOsapiThread_setTss(key, context)) {
        g_contexts->erase(context);
        delete context;
        return nullptr;
    }
    return context;
}

}  // namespace

extern "C" {

VOXDllExport struct VOXOsapiActivityContext *VOXOsapiActivityContext_getCurrent(void)
{
    VOXOsapiActivityContext *context = VOXOsapiActivityContext_findCurrent();
    return context != nullptr ? context : makeCurrent();
}

}  // extern "C"

namespace {

/* pushOnCurrent's push on a found or made context (never NULL): the pair as pushPair pushes it,
 * or second alone as push does. */
inline void pushOneOrPair(VOXOsapiActivityContext *context, const VOXOsapiActivityContextEntry *first,
                          const VOXOsapiActivityContextEntry *second)
{
    // The context belongs to the calling thread, so its depth and entries are read and written
    // without a lock.
    const uint32_t depth = context->depth;
    // A NULL `first` selects the single push; `second` is the entry stored in both cases.
    if (first != nullptr) {
        if (depth <= VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY - 2) {
            context->entries[depth] = first;
            context->entries[depth + 1] = second;
        }
        context->depth = depth <= UINT32_MAX - 2 ? depth + 2 : UINT32_MAX;
    } else {
        if (depth < VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY) {
            context->entries[depth] = second;
        }
        if (depth < UINT32_MAX) {
            context->depth = depth + 1;
        }
    }
}

/* pushOnCurrent when the thread's context is not the one last found under the current key (the
 * thread's first push, support enabled again, or support disabled). */
[[gnu::noinline]] VOXOsapiActivityContext *pushOnCurrentSlow(const VOXOsapiActivityContextEntry *first,
                                                              const VOXOsapiActivityContextEntry *second)
{
    // A thread's first push makes the context but does not fill t_found. Its second push comes
    // here again, finds the context in the table and records it, and from the third on the fast
    // path applies.
    VOXOsapiActivityContext *context = VOXOsapiActivityContext_getCurrent();
    if (context != nullptr) {
        pushOneOrPair(context, first, second);
    }
    return context;
}

}  // namespace

extern "C" {

VOXDllExport struct VOXOsapiActivityContext *VOXOsapiActivityContext_pushOnCurrent(
        const struct VOXOsapiActivityContextEntry *first, const struct VOXOsapiActivityContextEntry *second)
{
    /* Every public operation pushes: the context found last under the current key (never NULL
     * then) takes the entries without saving a register or asking the thread-specific table;
     * everything else out of line. */
    const int32_t key = g_contextKey.load(std::memory_order_acquire);
    const FoundContext &found = t_found;
    // The second test matters: t_found starts with the invalid key and a NULL context, so while
    // support is disabled the keys match but there is nothing to push on.
    if (found.key == key && key != VOX_OSAPI_TSS_KEY_INVALID) [[likely]] {
        VOXOsapiActivityContext *context = found.context;
        pushOneOrPair(context, first, second);
        return context;
    }
    return pushOnCurrentSlow(first, second);
}

// Calls are counted, and each successful one needs its own disable. Only the first creates the key
// and the set; later ones just raise the count, and their factory is not used.
VOXDllExport VOXBoolean VOXOsapiContextSupport_enable(struct VOXOsapiTssFactory *tssFactory)
{
    if (tssFactory == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_supportMutex);
    if (g_enableCount > 0) {
        ++g_enableCount;
        return VOX_TRUE;
    }
    auto *contexts = new (std::nothrow) std::unordered_set<VOXOsapiActivityContext *>();
    if (contexts == nullptr) {
        return VOX_FALSE;
    }
    VOXOsapiTssKey key = VOX_OSAPI_TSS_KEY_INVALID;
    // The set and the key stay in locals until both exist, so a failure leaves support disabled
    // with no global changed.
    if (!VOXOsapiThread_createKeyWithDtor(&key, tssFactory, releaseContext)) {
        delete contexts;
        return VOX_FALSE;
    }
    g_contexts = contexts;
    g_tssFactory = tssFactory;
    g_enableCount = 1;
    // Stored last, because a valid key is what tells other threads that support is on.
    g_contextKey.store(key, std::memory_order_release);
    return VOX_TRUE;
}

VOXDllExport void VOXOsapiContextSupport_disable(void)
{
    std::lock_guard<std::mutex> lock(g_supportMutex);
    // A call without a matching enable does nothing, and only the one that brings the count to 0
    // tears the support down.
    if (g_enableCount == 0 || --g_enableCount > 0) {
        return;
    }
    // The key is withdrawn first, so lookups from here on see support as disabled.
    const int32_t key = g_contextKey.exchange(VOX_OSAPI_TSS_KEY_INVALID, std::memory_order_acq_rel);
    VOXOsapiThread_deleteKey(g_tssFactory, key);
    g_tssFactory = nullptr;
    // This deletes the contexts of all threads, not just the caller's, so no thread may still be
    // using one when the last disable runs.
    for (VOXOsapiActivityContext *context : *g_contexts) {
        delete context;
    }
    delete g_contexts;
    g_contexts = nullptr;
}

VOXDllExport int32_t VOXOsapiContextSupport_getTssKey(void)
{
    return g_contextKey.load(std::memory_order_acquire);
}

// Ends the calling thread's context before the thread exits. If support stays enabled, a later
// push makes a new one.
VOXDllExport void VOXOsapiContextSupport_finalizeContextTss(void)
{
    const int32_t key = g_contextKey.load(std::memory_order_acquire);
    if (key == VOX_OSAPI_TSS_KEY_INVALID) {
        return;
    }
    void *context = VOXOsapiThread_getTss(key);
    if (context != nullptr) {
        // The slot is emptied before the context is freed, so that later lookups and the key's
        // destructor do not meet the freed pointer.
        VOXOsapiThread_setTss(key, nullptr);
        releaseContext(context);
    }
}

}  // extern "C"

namespace {

// The calling thread's activity context as the head of the log's template lines.
int currentContextText(char *buffer, size_t size)
{
    // Looks up without creating, so writing a log line does not allocate a context for a thread
    // that has none.
    const VOXOsapiActivityContext *context = VOXOsapiActivityContext_findCurrent();
    if (context == nullptr || context->depth <= 0) {
        return 0;
    }
    return VOXOsapiActivityContext_toString(context, buffer, size);
}

// The comma expression runs the registration while this file's globals are initialised; the
// constant exists only to carry that call.
[[maybe_unused]] const bool g_contextMethodRegistered = (VOXLog_registerContextMethod(currentContextText), true);

}  // namespace

namespace {

// Relaxed access is enough for the mask, since no other data is published through it.
std::atomic<uint32_t> g_attributeMask {VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_ALL};

}  // namespace

VOXDllExport VOXBoolean VOXOsapiActivityContext_setAttributeMask(uint32_t mask)
{
    // A single bit outside the known attributes refuses the whole call, and the mask in force
    // stays.
    if ((mask & ~static_cast<uint32_t>(VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_ALL)) != 0) {
        return VOX_FALSE;
    }
    g_attributeMask.store(mask, std::memory_order_relaxed);
    return VOX_TRUE;
}

VOXDllExport uint32_t VOXOsapiActivityContext_getAttributeMask(void)
{
    return g_attributeMask.load(std::memory_order_relaxed);
}
