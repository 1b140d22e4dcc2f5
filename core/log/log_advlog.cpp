/* The logging back end: the device table, its reader-writer lock and the delivery of lines. */
#include "log/log_advlog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <shared_mutex>

#include "log/log_common.h"

namespace {

/* The built-in file device: a file the caller keeps open, with a byte limit. */
struct BuiltinFileDevice {
    // Must stay the first member: builtinFileWrite gets a pointer to this base and casts it back
    // to the whole record.
    ADVLOGLoggerDevice base;
    FILE *file;                      /* changed under the write lock */
    int64_t maxBytes;                /* changed under the write lock */
    std::atomic<int64_t> written;    /* bytes written or being written */
    std::atomic<bool> failed;        /* a failed write or the limit was reported; reset with a new file */
};

// The state shared by every function below. The device table and the init arguments change under
// the write lock, while the counter and the two flags are atomic because preinit, install,
// uninstall and deliver touch them without the lock.
struct Backend {
    std::shared_mutex lock;
    std::atomic<int> preinitCount {0};
    std::atomic<bool> initialized {false};
    std::atomic<bool> installed {false};
    /* Written under the write lock, read under either lock. */
    ADVLOGLoggerDevice *devices[ADVLOG_DEVICE_KIND_MAX] = {};
    ZIZOWorkerFactory *workerFactory = nullptr;
    const void *workerCallbacks = nullptr;
    VOXOsapiTssFactory *tssFactory = nullptr;
    VOXClock *clock = nullptr;
};

Backend g_backend;

/* Depth of each lock held by this thread, and whether its read depth owns a shared hold. */
thread_local int t_readDepth = 0;
thread_local int t_writeDepth = 0;
// Stays false when the read depth was opened inside a write hold, so the last give does not
// release a shared hold that was never taken.
thread_local bool t_readOwned = false;

void writeStdoutLine(const char *text)
{
    VOXLog_writeStdout(text, std::strlen(text));
}

/* A failing output is reported once on standard output, where its lines then go. */
void reportFailure(const char *what, int error)
{
    // The report is built on the stack and written directly to standard output, not through the
    // printers, because the caller is in the middle of a device write.
    char line[256];
    const int n = std::snprintf(line, sizeof(line),
                                "ERROR: log output device failed, further lines go to standard output: %s%s%s\n",
                                what, error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    if (n > 0) {
        // snprintf returns the uncut length: a text of 300 bytes gives n = 300 while the buffer
        // holds 255 characters, so the length is capped at 255.
        VOXLog_writeStdout(line, std::min(static_cast<size_t>(n), sizeof(line) - 1));
    }
}

// Runs under the read lock, which keeps file and maxBytes steady during the call. Other threads
// may be in here at the same time, so the counter and the failure flag are atomic. Once failed is
// set, each line goes to standard output until a different file is set.
void builtinFileWrite(ADVLOGLoggerDevice *device, const void *, const ADVLOGLoggerMessage *message)
{
    auto *self = reinterpret_cast<BuiltinFileDevice *>(device);
    const size_t n = std::strlen(message->text);
    if (self->failed.load(std::memory_order_relaxed)) {
        VOXLog_writeStdout(message->text, n);
        return;
    }
    /* The bytes are reserved before they are written, so lines written at once stay in bounds. */
    const int64_t before = self->written.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
    // With maxBytes 100 and 90 bytes written, a 20-byte line gives before = 90 and 110 > 100, so
    // it is refused whole and the count goes back to 90. A 10-byte line would reach exactly 100
    // and still fit.
    if (self->maxBytes > 0 && before + static_cast<int64_t>(n) > self->maxBytes) {
        self->written.fetch_sub(static_cast<int64_t>(n), std::memory_order_relaxed);
        // exchange returns the previous value, so of several threads that fail at once only the
        // one that turns the flag from false to true reports it.
        if (!self->failed.exchange(true)) {
            reportFailure("the file reached its size limit", 0);
        }
        VOXLog_writeStdout(message->text, n);
        return;
    }
    /* Several readers write at once: one locked stream call per line keeps lines whole. */
    if (std::fputs(message->text, self->file) < 0 || std::fflush(self->file) != 0) {
        // errno is saved first because the calls that follow may change it.
        const int error = errno;
        std::clearerr(self->file);
        if (!self->failed.exchange(true)) {
            reportFailure("file", error);
        }
        VOXLog_writeStdout(message->text, n);
    }
}

void builtinStdioWrite(ADVLOGLoggerDevice *, const void *, const ADVLOGLoggerMessage *message)
{
    writeStdoutLine(message->text);
}

// The close function is null because the caller owns the FILE: removing the device leaves the file
// open.
BuiltinFileDevice g_fileDevice {{ADVLOG_LOGGER_DEVICE_MAGIC, builtinFileWrite, nullptr}, nullptr, 0, {0}, {false}};
ADVLOGLoggerDevice g_stdioDevice {ADVLOG_LOGGER_DEVICE_MAGIC, builtinStdioWrite, nullptr};

bool isBuiltin(int kind)
{
    return kind == ADVLOG_DEVICE_KIND_BUILTIN_FILE || kind == ADVLOG_DEVICE_KIND_BUILTIN_STDIO;
}

/* Replaces the device of a kind; the caller holds the write lock. The old device is closed. */
void replaceDevice(int kind, ADVLOGLoggerDevice *device)
{
    ADVLOGLoggerDevice *old = g_backend.devices[kind];
    g_backend.devices[kind] = device;
    if (old != nullptr && old != device && old->close != nullptr) {
        old->close(old);
    }
}

// Holds the write lock for a scope. Taking it can be refused, so users must check taken() before
// they change anything; the destructor gives back only what was taken.
class WriteGuard {
public:
    WriteGuard() : taken_(ADVLOGLogger_takeLockForWriting() != VOX_FALSE) {}
    ~WriteGuard()
    {
        if (taken_) {
            ADVLOGLogger_giveLockForWriting();
        }
    }
    WriteGuard(const WriteGuard &) = delete;
    WriteGuard &operator=(const WriteGuard &) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

}  // namespace

extern "C" {

VOXBoolean ADVLOGLogger_takeLockForReading(void)
{
    // A thread that already holds the lock only counts, since locking a std::shared_mutex again on
    // the same thread is undefined behaviour.
    if (t_writeDepth > 0 || t_readDepth > 0) {
        ++t_readDepth;
        return VOX_TRUE;
    }
    g_backend.lock.lock_shared();
    t_readOwned = true;
    ++t_readDepth;
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_giveLockForReading(void)
{
    // A give without a matching take is refused before the depth can go negative or the mutex is
    // touched.
    if (t_readDepth == 0) {
        return VOX_FALSE;
    }
    if (--t_readDepth == 0 && t_readOwned) {
        t_readOwned = false;
        g_backend.lock.unlock_shared();
    }
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_takeLockForWriting(void)
{
    // Tested before the read depth, so a thread that holds the write lock and has also taken a
    // read inside it can still nest another write.
    if (t_writeDepth > 0) {
        ++t_writeDepth;
        return VOX_TRUE;
    }
    if (t_readDepth > 0) {
        /* Waiting for the other readers would also wait for this thread. */
        return VOX_FALSE;
    }
    g_backend.lock.lock();
    ++t_writeDepth;
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_giveLockForWriting(void)
{
    if (t_writeDepth == 0) {
        return VOX_FALSE;
    }
    if (--t_writeDepth == 0) {
        g_backend.lock.unlock();
    }
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_holdsLockI(void)
{
    return t_readDepth > 0 || t_writeDepth > 0 ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean ADVLOGLogger_preinit(void)
{
    g_backend.preinitCount.fetch_add(1);
    return VOX_TRUE;
}

void ADVLOGLogger_finalize_preinit(void)
{
    int count = g_backend.preinitCount.load();
    // Decrements but never goes below zero, so an extra call does no harm. A failed exchange
    // reloads count, and the loop tests it again.
    while (count > 0 && !g_backend.preinitCount.compare_exchange_weak(count, count - 1)) {
    }
}

VOXBoolean ADVLOGLogger_init(struct ZIZOWorkerFactory *workerFactory, const void *workerCallbacks,
                             struct VOXClock *clock, struct VOXOsapiTssFactory *tssFactory)
{
    if (g_backend.preinitCount.load() == 0) {
        return VOX_FALSE;
    }
    WriteGuard guard;
    if (!guard.taken()) {
        return VOX_FALSE;
    }
    g_backend.workerFactory = workerFactory;
    g_backend.workerCallbacks = workerCallbacks;
    g_backend.tssFactory = tssFactory;
    g_backend.clock = clock;
    // Stored last, because install reads this flag without the lock.
    g_backend.initialized.store(true);
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_install(void)
{
    if (!g_backend.initialized.load()) {
        return VOX_FALSE;
    }
    g_backend.installed.store(true, std::memory_order_release);
    return VOX_TRUE;
}

void ADVLOGLogger_uninstall(void)
{
    g_backend.installed.store(false, std::memory_order_release);
}

VOXBoolean ADVLOGLogger_isInstalled(void)
{
    return g_backend.installed.load(std::memory_order_acquire) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean ADVLOGLogger_finalize(struct ZIZOWorker *worker)
{
    if (worker == nullptr) {
        return VOX_FALSE;
    }
    // Done before the lock is taken, so new lines stop arriving at the devices. It stays in effect
    // even when the write lock is then refused and the function returns FALSE.
    ADVLOGLogger_uninstall();
    WriteGuard guard;
    if (!guard.taken()) {
        return VOX_FALSE;
    }
    for (int kind = 0; kind < ADVLOG_DEVICE_KIND_MAX; ++kind) {
        replaceDevice(kind, nullptr);
    }
    g_fileDevice.file = nullptr;
    g_backend.workerFactory = nullptr;
    g_backend.workerCallbacks = nullptr;
    g_backend.tssFactory = nullptr;
    g_backend.clock = nullptr;
    // The preinit count is left alone, so init can be called again without another preinit.
    g_backend.initialized.store(false);
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_setDevice(int kind, struct ADVLOGLoggerDevice *device, void *, int)
{
    // Everything is checked before the lock is taken, so a refused call leaves the table and the
    // old device untouched. A null device passes, as it means removal.
    if (kind < 0 || kind >= ADVLOG_DEVICE_KIND_MAX ||
        (device != nullptr && (device->magic != ADVLOG_LOGGER_DEVICE_MAGIC || device->write == nullptr))) {
        return VOX_FALSE;
    }
    WriteGuard guard;
    if (!guard.taken()) {
        return VOX_FALSE;
    }
    replaceDevice(kind, device);
    return VOX_TRUE;
}

struct ADVLOGLoggerDevice *ADVLOGLogger_getDevice(int kind)
{
    if (kind < 0 || kind >= ADVLOG_DEVICE_KIND_MAX) {
        return nullptr;
    }
    if (!ADVLOGLogger_takeLockForReading()) {
        return nullptr;
    }
    ADVLOGLoggerDevice *device = g_backend.devices[kind];
    ADVLOGLogger_giveLockForReading();
    return device;
}

VOXBoolean ADVLOGLogger_setDeviceBuiltinFile(FILE *file, int32_t maxBytes, void *, int)
{
    WriteGuard guard;
    if (!guard.taken()) {
        return VOX_FALSE;
    }
    if (file == nullptr) {
        replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, nullptr);
        // Forgetting the file makes a later call with the same FILE pointer count as a new file,
        // with a fresh byte count and failure flag.
        g_fileDevice.file = nullptr;
        return VOX_TRUE;
    }
    // The count covers bytes written through this device, not the size the file already had.
    // Setting the current file again keeps both the count and the failure flag, so a new limit
    // applies to the running total.
    if (g_fileDevice.file != file) {
        g_fileDevice.written.store(0);
        g_fileDevice.failed.store(false);
    }
    g_fileDevice.file = file;
    g_fileDevice.maxBytes = maxBytes;
    replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, &g_fileDevice.base);
    return VOX_TRUE;
}

VOXBoolean ADVLOGLogger_setDeviceBuiltinStdio(void *, int)
{
    WriteGuard guard;
    if (!guard.taken()) {
        return VOX_FALSE;
    }
    replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO, &g_stdioDevice);
    return VOX_TRUE;
}

void ADVLOGLogger_resetStdioAndFileDevice(void)
{
    WriteGuard guard;
    if (!guard.taken()) {
        return;
    }
    replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, nullptr);
    replaceDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO, nullptr);
    g_fileDevice.file = nullptr;
}

VOXBoolean ADVLOGLogger_setPrintMask(uint32_t mask)
{
    VOXLog_setPrintMask(mask);
    return VOX_TRUE;
}

uint32_t ADVLOGLogger_getPrintMask(void)
{
    return VOXLog_getPrintMask() & ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT);
}

VOXBoolean ADVLOGLogger_setPrintMaskByLogLevel(uint32_t mask, int level)
{
    // A mask of 0 makes the level follow the general mask again; a level out of range returns
    // FALSE.
    return VOXLog_setPrintMaskByLogLevel(mask, level);
}

uint32_t ADVLOGLogger_getPrintMaskByLogLevel(int level)
{
    return VOXLog_getPrintMaskByLogLevel(level) & ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT);
}

VOXBoolean ADVLOGLogger_setClock(struct VOXClock *clock)
{
    VOXLog_setClock(clock);
    return VOX_TRUE;
}

int ADVLOGLogger_enableFunctionHistory(void)
{
    return ADVLOG_FUNCTION_HISTORY_UNSUPPORTED;
}

void ADVLOGLogger_disableFunctionHistorySupport(void)
{
}

VOXBoolean ADVLOGLogger_deliverI(int levelBit, int moduleId, int messageId, int facility, const char *text,
                                 size_t length)
{
    if (!g_backend.installed.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    // TRUE tells the printer that the line is dealt with, so it does not try to write the null
    // text itself.
    if (text == nullptr) {
        return VOX_TRUE;
    }
    // Must come before the read lock is taken below: that raises the read depth, and it is how a
    // line logged inside a device's write is recognised and kept from calling the devices again.
    if (t_readDepth > 0 || t_writeDepth > 0) {
        /* A device's own line, or one printed while the devices change. */
        VOXLog_writeStdout(text, length);
        return VOX_TRUE;
    }
    ADVLOGLoggerMessage message {};
    message.text = text;
    // Maps the bit to its level number: the warning bit gives 2, and bits without a level of their
    // own, such as the periodic one, give 5.
    message.logLevel = VOXLog_getLogLevelFromBit(levelBit);
    message.levelBit = levelBit;
    message.moduleId = moduleId;
    message.messageId = messageId;
    message.facility = facility;
    // Stamped before the lock, so time spent waiting for a device change does not shift the
    // timestamp.
    VOXLog_getTime(&message.timestamp);
    ADVLOGLogger_takeLockForReading();
    bool written = false;
    for (int kind = 0; kind < ADVLOG_DEVICE_KIND_MAX; ++kind) {
        ADVLOGLoggerDevice *device = g_backend.devices[kind];
        if (device != nullptr && !isBuiltin(kind)) {
            device->write(device, nullptr, &message);
            written = true;
        }
    }
    if (!written) {
        ADVLOGLoggerDevice *device = g_backend.devices[ADVLOG_DEVICE_KIND_BUILTIN_FILE];
        if (device == nullptr) {
            device = g_backend.devices[ADVLOG_DEVICE_KIND_BUILTIN_STDIO];
        }
        if (device != nullptr) {
            device->write(device, nullptr, &message);
        } else {
            // Also reached when finalize empties the table after this call passed the installed
            // check but before it got the lock; the line is still written.
            VOXLog_writeStdout(text, length);
        }
    }
    ADVLOGLogger_giveLockForReading();
    return VOX_TRUE;
}

}  // extern "C"
