/* The logger configuration: verbosity per category, print formats, and the choice of output.
 *
 * Life cycle: get_instance pre-initializes the core's logging back end; until the participant
 * factory installs it (KOVA_Config_Logger_init) the chosen file or the demultiplexing device (user
 * device, file set) receives the lines through the core's on-message hook KOVA_Config_Logger_print;
 * once installed the choice is the back end's devices (built-in file or standard output, and the
 * devices of this library wrapped in adapters).
 *
 * The back end's reader-writer lock orders lines against output changes: a line holds it shared
 * while it is written, a change of file or device holds it exclusively, so a line goes to exactly
 * one output and never to one that is being closed. */
#include "redevadi/kova_config/kova_config_logger.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "cdr/cdr_interpreter_log.h"
#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "redevadi/common/vox_monitoring_globals.h"
#include "dave/common/dave_log.h"
#include "kova_config/kova_config_logger_impl.h"
#include "log/log_advlog.h"
#include "log/log_common.h"
#include "log/log_rtps.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_context.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_log.h"
#include "zizo/zizo_log.h"

// Decides where log lines go, how they look and which levels pass, for one logger object per
// process. Most verbosity setters just store bits in masks of the logging core. Before
// installation KOVA_Config_Logger_print receives finished text and passes it to a device or file.
// KOVA_Config_Logger_installI moves the same choice to devices of the back end and sets the
// installed flag, after which the output setters act on the back end. Output fields change under
// the write lock, and updateHook follows to match the hook to the new state.
struct KOVA_Config_Logger {
    // Holds the kFlag bits. They are changed with fetch_or and fetch_and, so two threads that
    // change different bits do not undo each other.
    std::atomic<uint32_t> flags {0};
    FILE *outputFile = nullptr;         /* the application's; never closed here */
    FILE *outputFileByName = nullptr;   /* opened and closed here */
    /* The devices chosen before installation (user device, file set); NULL when none. */
    KOVA_Config_DemuxLoggerDevice *device = nullptr;
    /* Lines of the current file or device failed to be written: they go to standard output until
     * the output changes, and the failure was reported once. */
    std::atomic<bool> outputFailed {false};
    /* Level bits of the separately built services that load this library: the modules the
     * services share, and each service's own module (index: the service number). */
    std::atomic<uint32_t> sharedServiceMask {KOVA_CONFIG_LOG_VERBOSITY_ERROR};
    // Ten slots cover the service numbers up to 9, so a number must pass isKnownService before it
    // is used as an index. A slot starts at zero, which reads back as SILENT.
    std::atomic<uint32_t> ownServiceMask[10] = {};
    std::mutex clockMutex;   /* the logger mutex: serializes changes of the clock that stamps lines */
};

/* Pre-initialization of the back end happens once, under this lock. */
std::mutex KOVA_Config_LoggerImpl_g_globalLock;
// Read and written under the mutex above. It is cleared when the pre-initialization is undone, so
// that a later get_instance can run it again.
bool KOVA_Config_LoggerImpl_g_isAdvInitialized = false;

extern "C" {
DDSCDllVariable int KOVA_Config_Logger_g_allowEnableFunctionHistory = 0;
}

namespace {

/* A verbosity change holds event mutex 0 of the monitoring hook while monitoring is enabled, so
 * that the monitoring library sees the change and its notification together. */
class MonitoringVerbosityChange {
public:
    // Disabled monitoring is an ordinary result and is not reported, while other failures are. In
    // both cases taken_ stays false: the verbosity change goes ahead without the lock, and done
    // has nothing to release.
    MonitoringVerbosityChange()
    {
        const int result = VOX_Monitoring_lockI(VOX_MONITORING_MUTEX_KIND_EVENT, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                                                nullptr);
        taken_ = result == VOX_MONITORING_LOCK_OK;
        if (!taken_ && result != VOX_MONITORING_LOCK_DISABLED) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                     "Taking Monitoring event metric lock with concurrency index %u", 0u);
        }
    }
    MonitoringVerbosityChange(const MonitoringVerbosityChange &) = delete;
    MonitoringVerbosityChange &operator=(const MonitoringVerbosityChange &) = delete;
    /* Called once the masks are changed. */
    void done(bool notify)
    {
        // Covers two cases: the lock was not obtained, or done has already run. The destructor can
        // therefore call done(false) after an explicit done(true) without a second unlock, and a
        // path that leaves early still releases the lock, without a notification.
        if (!taken_) {
            return;
        }
        if (notify) {
            VOX_Monitoring_notify_logging_collection_change();
        }
        // Cleared before the unlock, so the destructor does not try again even if this unlock
        // fails.
        taken_ = false;
        if (VOX_Monitoring_unlockI(VOX_MONITORING_MUTEX_KIND_EVENT, 0, DDS_BOOLEAN_TRUE) ==
            VOX_MONITORING_LOCK_FAILURE) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                                     "Giving Monitoring event metric lock with concurrency index %u", 0u);
        }
    }
    ~MonitoringVerbosityChange() { done(false); }

private:
    bool taken_ = false;
};

}  // namespace

namespace {

// The one instance that the get_instance functions return. It is not allocated or freed;
// finalizing resets its outputs and flags instead.
KOVA_Config_Logger g_logger;
/* Set while this thread writes a line or changes the output: a line logged meanwhile (by a
 * device's own code) goes straight to standard output instead of waiting on the lock it holds. */
thread_local bool t_insideLogger = false;

// Set while the back end writes the lines instead of the hook.
constexpr uint32_t kFlagInstalled = 0x1;
// Tells the format getters to combine the masks of the back end and the core; without it they
// answer from the core alone.
constexpr uint32_t kFlagFormatChosen = 0x2;
/* The formats in force were chosen by installation, not by the application: finalization returns
 * the core's masks to their initial state, so the next installation chooses the same. */
constexpr uint32_t kFlagFormatByInstall = 0x8;
constexpr uint32_t kFlagHookRegistered = 0x4;

/* The report of a failing output, written straight to standard output: the log itself would come
 * back here. */
void reportOutputFailure(const char *what)
{
    // snprintf returns the length it would have needed, which can exceed the buffer. The count is
    // therefore held to 511: a report that needs 600 characters is cut there, and no bytes past
    // the stored text are written.
    char line[512];
    const int n = std::snprintf(line, sizeof(line), DDS_LOG_LOGGER_DEVICE_FAILURE_s.format, what);
    if (n > 0) {
        VOXLog_writeStdout(line, std::min(static_cast<size_t>(n), sizeof(line) - 1));
    }
}

bool hasDevice(const KOVA_Config_Logger &logger)
{
    return logger.device != nullptr;
}

// The answer can change right after the load unless the caller holds the write lock, under which
// the flag is set and cleared.
bool isInstalled(const KOVA_Config_Logger &logger)
{
    return (logger.flags.load() & kFlagInstalled) != 0;
}

/* Before installation lines reach the logger through the core's hook only while a file or device
 * is chosen; with neither the core writes them to standard output itself. Once installed the back
 * end writes them and the hook is not used. Called with the write lock held. */
void updateHook(KOVA_Config_Logger &logger)
{
    const bool wanted = !isInstalled(logger) && (hasDevice(logger) || logger.outputFile != nullptr ||
                                                 logger.outputFileByName != nullptr);
    if (wanted) {
        VOXLog_registerOnMessageMethod(KOVA_Config_Logger_print);
        logger.flags.fetch_or(kFlagHookRegistered);
    } else {
        /* Only the logger's own hook: a method registered by someone else stays. */
        VOXLog_replaceOnMessageMethod(KOVA_Config_Logger_print, nullptr);
        logger.flags.fetch_and(~kFlagHookRegistered);
    }
    // A changed output gets a new chance. Without this reset, lines would keep going to standard
    // output because of a failure of the previous file.
    logger.outputFailed.store(false);
}

/* The back end's write lock (it nests on the thread that holds it). */
class WriteLock {
public:
    // The old mark is saved because these locks nest: an inner one must not clear the mark while
    // the outer one is still in force. The mark is set even if the lock was not obtained, so a
    // caller that cannot go on without the lock has to test taken().
    explicit WriteLock(KOVA_Config_Logger &) : taken_(ADVLOGLogger_takeLockForWriting() != VOX_FALSE),
                                               saved_(t_insideLogger)
    {
        t_insideLogger = true;
    }
    ~WriteLock()
    {
        t_insideLogger = saved_;
        if (taken_) {
            ADVLOGLogger_giveLockForWriting();
        }
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
    bool saved_;
};

// Holds the outputs in place while one is read or written to. Unlike WriteLock it leaves
// t_insideLogger alone; print sets that mark itself around the lock.
class ReadLock {
public:
    ReadLock() : taken_(ADVLOGLogger_takeLockForReading() != VOX_FALSE) {}
    ~ReadLock()
    {
        if (taken_) {
            ADVLOGLogger_giveLockForReading();
        }
    }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

// Rounds a raw mask to a named verbosity, as masks can hold combinations that have no name. Up to
// 2 is SILENT, 3 to 6 ERROR, 7 to 14 WARNING, 15 to 30 STATUS_LOCAL, 31 to 62 STATUS_REMOTE, and
// anything higher STATUS_ALL. A mask of 10 thus reads as WARNING although not all the bits below
// its highest one are set.
uint32_t quantize(uint32_t mask)
{
    if (mask > 62) return KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL;
    if (mask > 30) return KOVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE;
    if (mask > 14) return KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL;
    if (mask > 6) return KOVA_CONFIG_LOG_VERBOSITY_WARNING;
    if (mask > 2) return KOVA_CONFIG_LOG_VERBOSITY_ERROR;
    return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
}

// The submodule mask is opened completely, which leaves the instrumentation mask to decide. Both
// are plain variables, so atomic_ref supplies the atomic access. With relaxed order another thread
// may see the two stores in either order.
void setModule(uint32_t &instrumentation, uint32_t &submodule, uint32_t verbosity)
{
    std::atomic_ref<uint32_t>(submodule).store(0xFFFFFFFFu, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(instrumentation).store(verbosity, std::memory_order_relaxed);
}

uint32_t readModule(uint32_t &instrumentation)
{
    return std::atomic_ref<uint32_t>(instrumentation).load(std::memory_order_relaxed);
}

// The first five categories set the masks of whole modules, COMMUNICATION those of three; the last
// three set bitmaps that the core keeps by category. ALL is not handled here: callers loop over
// the single categories. An unknown number changes nothing.
void setCategory(KOVA_Config_Logger &, DDS_Long category, uint32_t v)
{
    switch (category) {
    case KOVA_CONFIG_LOG_CATEGORY_PLATFORM:
        setModule(VOXOsapiLog_g_instrumentationMask, VOXOsapiLog_g_submoduleMask, v);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_COMMUNICATION:
        setModule(VOXXCdrLog_g_instrumentationMask, VOXXCdrLog_g_submoduleMask, v);
        setModule(VOXCdrLog_g_instrumentationMask, VOXCdrLog_g_submoduleMask, v);
        setModule(VOXRtpsLog_g_instrumentationMask, VOXRtpsLog_g_submoduleMask, v);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_DATABASE:
        setModule(ZIZOLog_g_instrumentationMask, ZIZOLog_g_submoduleMask, v);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_ENTITIES:
        setModule(DAVELog_g_instrumentationMask, DAVELog_g_submoduleMask, v);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_API:
        setModule(DDSLog_g_instrumentationMask, DDSLog_g_submoduleMask, v);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_DISCOVERY:
        VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_DISCOVERY, v);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_SECURITY:
        VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_SECURITY, v);
        // Security events have a mask of their own. This category sets both, while
        // set_verbosity_by_facility can set the events and the category apart.
        std::atomic_ref<uint32_t>(VOXLog_g_securityEventInstrumentationMask).store(v, std::memory_order_relaxed);
        break;
    case KOVA_CONFIG_LOG_CATEGORY_USER:
        VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_USER, v);
        break;
    default:
        break;
    }
}

// Where a category has several masks they are combined with OR, so modules set differently read
// back as their union: 3 in one and 7 in another give 7. The result is raw and not yet a named
// verbosity. An unknown category gives 0, which quantize turns into SILENT.
uint32_t readCategory(KOVA_Config_Logger &, DDS_Long category)
{
    switch (category) {
    case KOVA_CONFIG_LOG_CATEGORY_PLATFORM:
        return readModule(VOXOsapiLog_g_instrumentationMask);
    case KOVA_CONFIG_LOG_CATEGORY_COMMUNICATION:
        return readModule(VOXXCdrLog_g_instrumentationMask) | readModule(VOXCdrLog_g_instrumentationMask) |
               readModule(VOXRtpsLog_g_instrumentationMask);
    case KOVA_CONFIG_LOG_CATEGORY_DATABASE:
        return readModule(ZIZOLog_g_instrumentationMask);
    case KOVA_CONFIG_LOG_CATEGORY_ENTITIES:
        return readModule(DAVELog_g_instrumentationMask);
    case KOVA_CONFIG_LOG_CATEGORY_API:
        return readModule(DDSLog_g_instrumentationMask);
    case KOVA_CONFIG_LOG_CATEGORY_DISCOVERY:
        return VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_DISCOVERY);
    case KOVA_CONFIG_LOG_CATEGORY_SECURITY:
        return VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_SECURITY) |
               std::atomic_ref<uint32_t>(VOXLog_g_securityEventInstrumentationMask).load(std::memory_order_relaxed);
    case KOVA_CONFIG_LOG_CATEGORY_USER:
        return VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_USER);
    default:
        return 0;
    }
}

// The caller passes its own name so that the report points to the public function and not to this
// helper.
bool checkSelf(const KOVA_Config_Logger *self, const char *function)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    return true;
}

/* Releases the demultiplexing device, closing the devices it holds. */
bool releaseDemux(KOVA_Config_Logger &logger)
{
    // The address of the field is passed so that unsetDevice can empty it before the close runs.
    // An empty field counts as success.
    return KOVA_Config_Logger_unsetDevice(reinterpret_cast<KOVA_Config_LoggerDevice **>(&logger.device),
                                          DDS_BOOLEAN_TRUE) != 0;
}

/* Closes the file of a field while no line is being written to it; true also for an empty field. */
bool unsetFile(FILE **field)
{
    if (*field == nullptr) {
        return true;
    }
    // The lock nests, so this also works for callers that already hold it, as set_output_file
    // does. If it cannot be taken, the file stays open and the field keeps it.
    if (!ADVLOGLogger_takeLockForWriting()) {
        return false;
    }
    std::fclose(*field);
    *field = nullptr;
    // The file is closed by now, so false at this point means that the lock was not given back,
    // not that a file was left open.
    return ADVLOGLogger_giveLockForWriting() != VOX_FALSE;
}

bool closeFileByName(KOVA_Config_Logger &logger)
{
    return unsetFile(&logger.outputFileByName);
}

/* The built-in device for the chosen file, or standard output without one (installed only). */
bool restoreBuiltinDevice(KOVA_Config_Logger &logger)
{
    // The application's file comes first, the same order as in print. At most one of the two is
    // set: choosing a file by name clears outputFile, and handing over a file closes the one
    // opened by name.
    FILE *file = logger.outputFile != nullptr ? logger.outputFile : logger.outputFileByName;
    if (file != nullptr) {
        if (!ADVLOGLogger_setDeviceBuiltinFile(file, 0x7FFFFFFF, nullptr, 0)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s, "built-in file logger device");
            return false;
        }
        return true;
    }
    if (!ADVLOGLogger_setDeviceBuiltinStdio(nullptr, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s, "built-in STDIO logger device");
        return false;
    }
    return true;
}

/* Installed: lines go to the file (NULL: standard output) through the back end's built-in devices. */
bool selectBuiltinFile(const char *function, FILE *file)
{
    // The file comes as an argument because the logger's own fields are changed after this has
    // succeeded. Unlike restoreBuiltinDevice it also removes the built-in device that was not
    // chosen.
    if (file != nullptr) {
        if (!ADVLOGLogger_setDeviceBuiltinFile(file, 0x7FFFFFFF, nullptr, 0)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s,
                                "built-in file logger device");
            return false;
        }
        // The other built-in device is removed after the new one is in place, so lines have an
        // output throughout. A failure here is reported but does not fail the call, since the
        // requested output already works.
        if (!ADVLOGLogger_setDevice(ADVLOG_DEVICE_KIND_BUILTIN_STDIO, nullptr, nullptr, 0)) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                        "Stdio device to NULL\n");
        }
        return true;
    }
    if (!ADVLOGLogger_setDeviceBuiltinStdio(nullptr, 0)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s,
                            "built-in STDIO logger device");
        return false;
    }
    // Same order as for a file: standard output is set up first, then the file device goes, and a
    // failure to remove it is just reported.
    if (!ADVLOGLogger_setDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, nullptr, nullptr, 0)) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                    "File device to NULL\n");
    }
    return true;
}

/* The time of the clock that stamps lines. */
DDS_Time_t now()
{
    // Stamps the messages that print builds, because the hook passes no time along. Messages from
    // the back end bring their own timestamp.
    VOXNtpTime time {};
    VOXLog_getTime(&time);
    return DDS_Time_t {static_cast<DDS_Long>(time.sec), VOXNtpTime_nanosecFromFraction(time.frac)};
}

// Needed for lines from the hook, which carry a bit; messages from the back end carry a level
// already. A bit that is not listed counts as DEBUG.
KOVA_Config_LogLevel levelOfBit(int bit)
{
    switch (bit) {
    case VOX_LOG_BIT_FATAL_ERROR: return KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR;
    case VOX_LOG_BIT_EXCEPTION: return KOVA_CONFIG_LOG_LEVEL_ERROR;
    case VOX_LOG_BIT_WARN: return KOVA_CONFIG_LOG_LEVEL_WARNING;
    case VOX_LOG_BIT_LOCAL: return KOVA_CONFIG_LOG_LEVEL_STATUS_LOCAL;
    case VOX_LOG_BIT_REMOTE: return KOVA_CONFIG_LOG_LEVEL_STATUS_REMOTE;
    default: return KOVA_CONFIG_LOG_LEVEL_DEBUG;
    }
}

/* The separately built services: which of them set the shared modules and which have a module of
 * their own (index: service number). */
bool isKnownService(DDS_Long service)
{
    // Guards the index into ownServiceMask. GENERIC passes too, but its callers turn to the core's
    // service bitmap before they reach the array.
    return service == 1 || service == 2 || service == 3 || service == 4 || service == 7 || service == 8 ||
           service == 9 || service == KOVA_CONFIG_LOG_SERVICE_GENERIC;
}

bool serviceUsesSharedModules(DDS_Long service)
{
    // Together with the next function this gives three groups: service 3 has shared modules alone,
    // 1 and 7 have just their own, and 2, 4, 8 and 9 have both.
    return service == 2 || service == 3 || service == 4 || service == 8 || service == 9;
}

bool serviceHasOwnModule(DDS_Long service)
{
    return service == 1 || service == 2 || service == 4 || service == 7 || service == 8 || service == 9;
}

/* The SECURITY category without the security events: the core's security category. */
uint32_t securityCategoryMask()
{
    return VOXLogCategory_getCategoryInstrumentation(VOX_LOG_CATEGORY_SECURITY);
}

}  // namespace

extern "C" {

// Does not pre-initialize the back end, unlike get_instance. finalize uses it so that shutting
// down does not start anything.
KOVA_Config_Logger *KOVA_Config_Logger_get_instanceI(void)
{
    return &g_logger;
}

// Leaves the pre-initialized mark alone: get_instance sets it under the global lock after this has
// succeeded.
DDS_Boolean KOVA_Config_Logger_preinit(void)
{
    if (!ADVLOGLogger_preinit()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_INIT_FAILURE_s, "ADVLOGLogger pre");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

KOVA_Config_Logger *KOVA_Config_Logger_get_instance(void)
{
    // Once init has installed the logger, pre-initialization has already taken place, so the lock
    // can be skipped.
    if (isInstalled(g_logger)) {
        return &g_logger;
    }
    // The mark is tested under the lock so that two first callers do not both pre-initialize.
    // After a failure the mark stays false and the next call tries again, so callers have to
    // expect NULL.
    std::lock_guard<std::mutex> lock(KOVA_Config_LoggerImpl_g_globalLock);
    if (KOVA_Config_LoggerImpl_g_isAdvInitialized) {
        return &g_logger;
    }
    if (!KOVA_Config_Logger_preinit()) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s\n",
                                 "logger");
        return nullptr;
    }
    KOVA_Config_LoggerImpl_g_isAdvInitialized = true;
    return &g_logger;
}

DDS_Boolean KOVA_Config_Logger_is_initialized(void)
{
    return isInstalled(g_logger) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Config_Logger_is_adv_initialized(void)
{
    // Waits for a get_instance that is pre-initializing on another thread, and so reports its
    // outcome.
    std::lock_guard<std::mutex> lock(KOVA_Config_LoggerImpl_g_globalLock);
    return KOVA_Config_LoggerImpl_g_isAdvInitialized ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Config_Logger_enableFunctionHistory(void)
{
    // Refuses on each call. Function history is switched on during init instead, when the global
    // variable KOVA_Config_Logger_g_allowEnableFunctionHistory asks for it.
    DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_NOT_SUPPORTED_CONTACT_SUPPORT_s,
                     "Function History feature");
    return DDS_BOOLEAN_FALSE;
}

void KOVA_Config_Logger_init(struct ZIZOWorkerFactory *worker_factory, const void *worker_callbacks,
                             struct VOXClock *clock, struct VOXOsapiTssFactory *tss_factory)
{
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    // A second call leaves the first installation as it is and ignores the new arguments.
    if (logger == nullptr || isInstalled(*logger)) {
        return;
    }
    if (!ADVLOGLogger_init(worker_factory, worker_callbacks, clock, tss_factory)) {
        /* Lines keep going through the hook of the pre-initialized logger. */
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_INIT_FAILURE_s, "ADVLOGLogger");
        return;
    }
    // The order of the conditions matters: history is enabled after the installation succeeded and
    // if the global variable allows it. A non-zero result of the enabling call is reported, and
    // the logger stays installed.
    if (KOVA_Config_Logger_installI(logger) && KOVA_Config_Logger_g_allowEnableFunctionHistory != 0 &&
        ADVLOGLogger_enableFunctionHistory() != 0) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_ANY_FAILURE_s,
                       "enable function history support");
    }
}

// Undoes init and get_instance in turn: the outputs, the print formats chosen by installation,
// then the pre-initialization. An installed logger needs a worker for this; without one the
// function returns with the logger still installed.
void KOVA_Config_Logger_finalize(struct ZIZOWorker *worker)
{
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instanceI();
    ADVLOGLogger_disableFunctionHistorySupport();
    if (isInstalled(*logger)) {
        if (worker == nullptr) {
            return;
        }
        /* Lines go back to the hook while the devices close: the output chosen by file stays. */
        {
            WriteLock lock(*logger);
            // Has to come before updateHook, which registers the hook just when the installed flag
            // is clear. Both happen under one write lock, so a line does not fall between the back
            // end and the hook.
            logger->flags.fetch_and(~kFlagInstalled);
            ADVLOGLogger_uninstall();
            updateHook(*logger);
        }
        ADVLOGLogger_finalize(worker);
    } else if (!releaseDemux(*logger)) {
        // The device could not be detached, so the hook and the pre-initialization it depends on
        // are left in place.
        return;
    } else {
        WriteLock lock(*logger);
        updateHook(*logger);
    }
    // fetch_and returns the flags as they were before, so one atomic step clears both marks and
    // still tells whether installation had chosen the formats. Formats chosen by the application
    // are left in the core's masks.
    if ((logger->flags.fetch_and(~(kFlagFormatChosen | kFlagFormatByInstall)) & kFlagFormatByInstall) != 0) {
        VOXLog_resetPrintMasks();
    }
    std::lock_guard<std::mutex> lock(KOVA_Config_LoggerImpl_g_globalLock);
    // Done under the lock that get_instance uses, so a later get_instance starts from a clean mark
    // and pre-initializes again.
    if (KOVA_Config_LoggerImpl_g_isAdvInitialized) {
        ADVLOGLogger_finalize_preinit();
        KOVA_Config_LoggerImpl_g_isAdvInitialized = false;
    }
}

void KOVA_Config_Logger_set_verbosity(KOVA_Config_Logger *self, KOVA_Config_LogVerbosity verbosity)
{
    KOVA_Config_Logger_set_verbosity_by_category(self, KOVA_CONFIG_LOG_CATEGORY_ALL, verbosity);
}

void KOVA_Config_Logger_set_verbosity_by_category(KOVA_Config_Logger *self, KOVA_Config_LogCategory category,
                                                  KOVA_Config_LogVerbosity verbosity)
{
    if (!checkSelf(self, __func__)) {
        return;
    }
    // ALL is accepted here, unlike in the getter by category. The test relies on PLATFORM being
    // the lowest value and ALL the highest.
    if (category < KOVA_CONFIG_LOG_CATEGORY_PLATFORM || category > KOVA_CONFIG_LOG_CATEGORY_ALL) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "category");
        return;
    }
    MonitoringVerbosityChange change;
    // The value of a verbosity is stored directly as the mask; there is no translation table.
    const uint32_t v = static_cast<uint32_t>(verbosity);
    if (category == KOVA_CONFIG_LOG_CATEGORY_ALL) {
        // ALL serves as the end of the loop and is not itself set. Monitoring is notified once
        // after the whole sweep, not once per category.
        for (DDS_Long c = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; c < KOVA_CONFIG_LOG_CATEGORY_ALL; ++c) {
            setCategory(*self, c, v);
        }
    } else {
        setCategory(*self, category, v);
    }
    change.done(true);
}

// Reports the most talkative category: if API is at ERROR, USER at WARNING and the rest are
// SILENT, the answer is WARNING. Values are rounded before they are compared, so the verbosity
// constants have to grow with the amount of output.
KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity(KOVA_Config_Logger *self)
{
    if (!checkSelf(self, __func__)) {
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
    uint32_t largest = 0;
    for (DDS_Long c = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; c < KOVA_CONFIG_LOG_CATEGORY_ALL; ++c) {
        largest = std::max(largest, quantize(readCategory(*self, c)));
    }
    return static_cast<KOVA_Config_LogVerbosity>(largest);
}

KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity_by_category(KOVA_Config_Logger *self,
                                                                     KOVA_Config_LogCategory category)
{
    if (!checkSelf(self, __func__)) {
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
    // ALL is refused because one category is read here; get_verbosity gives the summary over all
    // of them.
    if (category < KOVA_CONFIG_LOG_CATEGORY_PLATFORM || category >= KOVA_CONFIG_LOG_CATEGORY_ALL) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "category");
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
    return static_cast<KOVA_Config_LogVerbosity>(quantize(readCategory(*self, category)));
}

DDS_Boolean KOVA_Config_Logger_set_print_format(KOVA_Config_Logger *self, KOVA_Config_LogPrintFormat format)
{
    if (!checkSelf(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The format goes to the back end and to the core, so it holds both for lines sent through the
    // hook and for lines after installation.
    ADVLOGLogger_setPrintMask(static_cast<uint32_t>(format));
    VOXLog_setPrintMask(static_cast<uint32_t>(format));
    self->flags.fetch_or(kFlagFormatChosen);
    // Without this, a format set by the application after installation would still count as the
    // installer's, and finalize would reset it.
    self->flags.fetch_and(~kFlagFormatByInstall);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean KOVA_Config_Logger_set_print_format_by_log_level(KOVA_Config_Logger *self,
                                                             KOVA_Config_LogPrintFormat format,
                                                             KOVA_Config_LogLevel level)
{
    if (!checkSelf(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (level < KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR || level > KOVA_CONFIG_LOG_LEVEL_DEBUG) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "level");
        return DDS_BOOLEAN_FALSE;
    }
    ADVLOGLogger_setPrintMaskByLogLevel(static_cast<uint32_t>(format), level);
    VOXLog_setPrintMaskByLogLevel(static_cast<uint32_t>(format), level);
    // Choosing the format of a single level also counts as a choice, so a later installation no
    // longer applies its own formats to the other levels.
    self->flags.fetch_or(kFlagFormatChosen);
    self->flags.fetch_and(~kFlagFormatByInstall);
    return DDS_BOOLEAN_TRUE;
}

KOVA_Config_LogPrintFormat KOVA_Config_Logger_get_print_format(KOVA_Config_Logger *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT;
    }
    /* The explicit-setting mark of the core's mask is not part of a format. */
    const uint32_t legacy = VOXLog_getPrintMask();
    // Bits 8 to 15 come from the back end, bits 0 to 7 from the core, and the top four from both
    // combined with OR; the rest are dropped. A back-end mask of 0x00012345 and a core mask of
    // 0x00000067 give 0x00002367 before the explicit mark is removed.
    if ((self->flags.load() & kFlagFormatChosen) != 0) {
        return static_cast<KOVA_Config_LogPrintFormat>(
                ((ADVLOGLogger_getPrintMask() & 0xF000FF00u) | (legacy & 0xF00000FFu)) &
                ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT));
    }
    // Nothing was chosen through the logger. A mask set directly in the core then counts if it
    // carries the explicit mark; otherwise the default format is reported.
    return (legacy & VOX_LOG_PRINT_MASK_EXPLICIT) != 0
                   ? static_cast<KOVA_Config_LogPrintFormat>(legacy & ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT))
                   : KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT;
}

KOVA_Config_LogPrintFormat KOVA_Config_Logger_get_print_format_by_log_level(KOVA_Config_Logger *self,
                                                                           KOVA_Config_LogLevel level)
{
    // These are the formats installation applies when nothing was chosen, so a caller gets the
    // same answer before and after it. They are also returned for a bad argument; an out-of-range
    // level gives DEFAULT.
    const KOVA_Config_LogPrintFormat fallback =
            level == KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR ? KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG
                                                       : KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "self");
        return fallback;
    }
    if (level < KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR || level > KOVA_CONFIG_LOG_LEVEL_DEBUG) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "level");
        return fallback;
    }
    if ((self->flags.load() & kFlagFormatChosen) != 0) {
        return static_cast<KOVA_Config_LogPrintFormat>(
                ((ADVLOGLogger_getPrintMaskByLogLevel(level) & 0xF000FF00u) |
                 (VOXLog_getPrintMaskByLogLevel(level) & 0xF00000FFu)) &
                ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT));
    }
    /* Nothing chosen through the logger: the core's masks, explicit or the defaults. */
    const uint32_t legacy = VOXLog_getPrintMask();
    // The explicit mark is looked up in the general mask even though the format of a single level
    // is wanted.
    if ((legacy & VOX_LOG_PRINT_MASK_EXPLICIT) == 0) {
        return fallback;
    }
    return static_cast<KOVA_Config_LogPrintFormat>(VOXLog_getPrintMaskByLogLevel(level) &
                                                   ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT));
}

/* Hands the chosen output to the back end and installs it (the steps of init after the back end's
 * own initialization). */
DDS_Boolean KOVA_Config_Logger_installI(KOVA_Config_Logger *logger)
{
    // Skipped when the application has already chosen a format, so that its choice survives
    // installation.
    if ((logger->flags.load() & kFlagFormatChosen) == 0) {
        const uint32_t legacy = VOXLog_getPrintMask();
        const bool explicitMask = (legacy & VOX_LOG_PRINT_MASK_EXPLICIT) != 0;
        const uint32_t format = explicitMask ? (legacy & ~static_cast<uint32_t>(VOX_LOG_PRINT_MASK_EXPLICIT))
                                             : static_cast<uint32_t>(KOVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
        // Fatal errors get the bits of the DEBUG format on top of an explicit mask, or the plain
        // DEBUG format without one. The general format is set first and this one then refines the
        // fatal level.
        const uint32_t fatal = explicitMask ? (format | KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG)
                                            : static_cast<uint32_t>(KOVA_CONFIG_LOG_PRINT_FORMAT_DEBUG);
        if (!KOVA_Config_Logger_set_print_format(logger, static_cast<KOVA_Config_LogPrintFormat>(format))) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s, "print format");
            return DDS_BOOLEAN_FALSE;
        }
        if (!KOVA_Config_Logger_set_print_format_by_log_level(logger, static_cast<KOVA_Config_LogPrintFormat>(fatal),
                                                              KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s, "print format by log level");
            return DDS_BOOLEAN_FALSE;
        }
        // Has to follow the two setters above, because each of them clears this mark.
        logger->flags.fetch_or(kFlagFormatByInstall);
    }
    /* The output and the installed state change together: a line goes either through the hook to
     * the old output or through the back end to the same output, never to both or neither. */
    WriteLock lock(*logger);
    if (!lock.taken()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (logger->device != nullptr) {
        // The devices are wrapped for the back end before the demultiplexer that knows them is
        // released; in the other order there would be nothing left to hand over.
        if (!KOVA_Config_DemuxLoggerDevice_createAdvLogDevices(logger->device)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s",
                                     "ADVLogger external devices\n");
            return DDS_BOOLEAN_FALSE;
        }
        if (!releaseDemux(*logger)) {
            return DDS_BOOLEAN_FALSE;
        }
        /* A file chosen beside the devices is the output once they are removed. */
        FILE *file = logger->outputFile != nullptr ? logger->outputFile : logger->outputFileByName;
        if (file != nullptr) {
            ADVLOGLogger_setDeviceBuiltinFile(file, 0x7FFFFFFF, nullptr, 0);
        }
    } else if (!restoreBuiltinDevice(*logger)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The outputs are in place before the back end takes over, so its first line already has
    // somewhere to go.
    if (!ADVLOGLogger_install()) {
        return DDS_BOOLEAN_FALSE;
    }
    // Set before updateHook, which takes the hook off because of this flag. If the hook stayed
    // registered, a line could be written twice.
    logger->flags.fetch_or(kFlagInstalled);
    updateHook(*logger);
    return DDS_BOOLEAN_TRUE;
}

// The file stays the application's, which has to keep it open until another output is chosen. A
// file opened by name earlier is closed, and NULL drops the current file.
DDS_Boolean KOVA_Config_Logger_set_output_file(KOVA_Config_Logger *self, FILE *file)
{
    if (!checkSelf(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    WriteLock lock(*self);
    if (!lock.taken()) {
        return DDS_BOOLEAN_FALSE;
    }
    // The back end is switched first, so it no longer uses the old file when that is closed. If
    // the switch fails, the logger's fields still describe the old output.
    if (isInstalled(*self) && !selectBuiltinFile(__func__, file)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!closeFileByName(*self)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->outputFile = file;
    updateHook(*self);
    return DDS_BOOLEAN_TRUE;
}

FILE *KOVA_Config_Logger_get_output_file(KOVA_Config_Logger *self)
{
    if (!checkSelf(self, __func__)) {
        return nullptr;
    }
    // Keeps the field from changing during the read. A file that was opened by name is not
    // reported through this getter.
    ReadLock lock;
    return self->outputFile;
}

DDS_Boolean KOVA_Config_Logger_set_output_file_name(KOVA_Config_Logger *self, const char *file_name)
{
    if (!checkSelf(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    FILE *file = nullptr;
    if (file_name != nullptr) {
        // Append mode keeps what an existing file holds. The file is opened before the write lock
        // is taken, so a failed open leaves the output unchanged and its report can still go
        // there.
        file = std::fopen(file_name, "a");
        if (file == nullptr) {
            const int error = errno;
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_OPEN_FILE_TEMPLATE,
                                     "%s (error %d: %s)\n", file_name, error, std::strerror(error));
            return DDS_BOOLEAN_FALSE;
        }
    }
    WriteLock lock(*self);
    /* NULL is standard output again, also when the application had handed a file of its own. */
    if (!lock.taken() || (isInstalled(*self) && !selectBuiltinFile(__func__, file))) {
        // No field refers to the new file yet, so it would stay open for good if it were not
        // closed here.
        if (file != nullptr) {
            std::fclose(file);
        }
        return DDS_BOOLEAN_FALSE;
    }
    /* The back end writes to the new file now; the old one closes while no line is written. */
    if (!closeFileByName(*self)) {
        if (file != nullptr) {
            std::fclose(file);
        }
        return DDS_BOOLEAN_FALSE;
    }
    self->outputFileByName = file;
    // Dropped without closing it, since the application owns it. If it stayed, it would win over
    // the file just opened.
    self->outputFile = nullptr;
    updateHook(*self);
    return DDS_BOOLEAN_TRUE;
}

// Common entry for the user device and the file set; kind keeps them apart, so one can be set or
// removed while the other stays. Once installed, a device is wrapped in an adapter and given to
// the back end; before that it is collected in the demultiplexer. NULL removes the device of the
// given kind.
DDS_Boolean KOVA_Config_Logger_set_output_deviceI(KOVA_Config_Logger *self, DDS_Long kind,
                                                  struct KOVA_Config_LoggerDevice *device)
{
    if (!checkSelf(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (kind != KOVA_CONFIG_LOGGER_DEVICE_KIND_USER && kind != KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "kind");
        return DDS_BOOLEAN_FALSE;
    }
    // write is required because it is called for each line. close may be missing: the places that
    // call it test for that.
    if (device != nullptr && device->write == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "device->write");
        return DDS_BOOLEAN_FALSE;
    }
    WriteLock lock(*self);
    if (!lock.taken()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (isInstalled(*self)) {
        if (device != nullptr) {
            ADVLOGLoggerDevice *current = ADVLOGLogger_getDevice(kind);
            // Setting the same device again succeeds without any work. A second adapter would be
            // harmful, because closing the first one closes the device that the second still
            // points to.
            if (current != nullptr && KOVA_Config_Logger_ADVLOGLoggerDevice_get_device(current) == device) {
                return DDS_BOOLEAN_TRUE;
            }
            KOVA_Config_Logger_ADVLOGLoggerDevice_impl *adapter = KOVA_Config_Logger_createADVLOGLoggerDevice(device);
            if (adapter == nullptr || !ADVLOGLogger_setDevice(kind, &adapter->parent, nullptr, 0)) {
                if (adapter != nullptr) {
                    // Frees the adapter alone. The call has failed, so the device stays open and
                    // remains the caller's.
                    KOVA_Config_Logger_ADVLOGLoggerDevice_delete(&adapter->parent);
                }
                return DDS_BOOLEAN_FALSE;
            }
            // The built-in outputs are reset after the device is in place, so a failure above
            // leaves them working.
            ADVLOGLogger_resetStdioAndFileDevice();
            return DDS_BOOLEAN_TRUE;
        }
        // The built-in output is put back before the device is removed, so lines have an output in
        // between. If that fails, the device stays.
        if (!restoreBuiltinDevice(*self)) {
            return DDS_BOOLEAN_FALSE;
        }
        return ADVLOGLogger_setDevice(kind, nullptr, nullptr, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (device == nullptr) {
        bool result = true;
        // Removing a device that was not set succeeds. The demultiplexer goes with its last
        // device, because hasDevice looks at the pointer alone: an empty demultiplexer would
        // receive the lines in place of a chosen file.
        if (self->device != nullptr) {
            KOVA_Config_DemuxLoggerDevice_unsetDevice(self->device, kind);
            if (KOVA_Config_DemuxLoggerDevice_getDeviceCount(self->device) == 0) {
                result = releaseDemux(*self);
            }
        }
        updateHook(*self);
        return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Created with the first device and then shared by both kinds.
    if (self->device == nullptr) {
        self->device = KOVA_Config_DemuxLoggerDevice_new();
        if (self->device == nullptr) {
            updateHook(*self);
            return DDS_BOOLEAN_FALSE;
        }
    }
    const bool added = KOVA_Config_DemuxLoggerDevice_addDevice(self->device, device, kind) != 0;
    updateHook(*self);
    return added ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Config_Logger_set_output_device(KOVA_Config_Logger *self, struct KOVA_Config_LoggerDevice *device)
{
    return KOVA_Config_Logger_set_output_deviceI(self, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER, device);
}

struct KOVA_Config_LoggerDevice *KOVA_Config_Logger_get_output_device(KOVA_Config_Logger *self)
{
    if (!checkSelf(self, __func__)) {
        return nullptr;
    }
    ReadLock lock;
    // After installation the back end holds an adapter, so the device inside it is returned: the
    // same pointer the application passed in. A file set is not reported here, since just the USER
    // kind is asked for.
    if (isInstalled(*self)) {
        return KOVA_Config_Logger_ADVLOGLoggerDevice_get_device(ADVLOGLogger_getDevice(KOVA_CONFIG_LOGGER_DEVICE_KIND_USER));
    }
    return self->device != nullptr
                   ? KOVA_Config_DemuxLoggerDevice_getDevice(self->device, KOVA_CONFIG_LOGGER_DEVICE_KIND_USER)
                   : nullptr;
}

DDS_Boolean KOVA_Config_Logger_set_output_file_set(KOVA_Config_Logger *self, const char *file_prefix,
                                                   const char *file_suffix, DDS_Long max_bytes_per_file,
                                                   DDS_Long max_files)
{
    if (!checkSelf(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    // All four values empty is the request to remove the file set. Any other mix goes through the
    // checks below.
    if (file_prefix == nullptr && file_suffix == nullptr && max_bytes_per_file == 0 && max_files == 0) {
        return KOVA_Config_Logger_set_output_deviceI(self, KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET, nullptr);
    }
    // Picks the first bad argument for the report: with both names given, a limit of 1000 bytes
    // and zero files, that is max_files. Negative limits pass, and the file set treats them as no
    // limit.
    const char *bad = file_prefix == nullptr ? "file_preffix"
                      : file_suffix == nullptr ? "file_suffix"
                      : max_bytes_per_file == 0 ? "max_capacity"
                      : max_files == 0 ? "max_files"
                                       : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_BOOLEAN_FALSE;
    }
    // Creates the first file at once, before the logger has accepted the device. free_on_close is
    // true because the logger keeps no separate pointer to the record, so closing the device has
    // to free it.
    KOVA_Config_FileSetLoggerDevice *fileSet = KOVA_Config_FileSetLoggerDevice_new(
            file_prefix, file_suffix, max_bytes_per_file, max_files, DDS_BOOLEAN_TRUE);
    if (fileSet == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    KOVA_Config_LoggerDevice *device = KOVA_Config_FileSetLoggerDevice_as_device(fileSet);
    if (!KOVA_Config_Logger_set_output_deviceI(self, KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET, device)) {
        // The logger did not take the device over, so it is closed here, which also frees the file
        // set.
        KOVA_Config_Logger_unsetDevice(&device, DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean KOVA_Config_Logger_configure_from_qos_policy(void *, const struct DDS_LoggingQosPolicy *policy)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_BOOLEAN_FALSE;
    }
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    // The verbosity is applied first, so the steps that follow already report under the new
    // setting.
    KOVA_Config_Logger_set_verbosity_by_category(logger, policy->category, policy->verbosity);
    if (!KOVA_Config_Logger_set_print_format(logger, policy->print_format)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_SET_FAILURE_s, "print format");
        return DDS_BOOLEAN_FALSE;
    }
    // A positive byte limit selects the file set, with output_file as its prefix. Otherwise
    // output_file is the name of a single file, and NULL stands for no file.
    if (policy->max_bytes_per_file > 0) {
        KOVA_Config_Logger_set_output_file_name(logger, nullptr);
        return KOVA_Config_Logger_set_output_file_set(logger, policy->output_file, policy->output_file_suffix,
                                                      policy->max_bytes_per_file, policy->max_files);
    }
    // Each branch first removes the kind of output it does not use. Otherwise a file set from an
    // earlier policy would keep receiving the lines meant for the file.
    KOVA_Config_Logger_set_output_file_set(logger, nullptr, nullptr, 0, 0);
    KOVA_Config_Logger_set_output_file_name(logger, policy->output_file);
    return DDS_BOOLEAN_TRUE;
}

// The hook that updateHook registers with the core. It returns the length of the text, also when
// the line went to standard output instead, and 0 when there is no text or the read lock was not
// obtained.
int KOVA_Config_Logger_print(void *, int level, int module_id, int message_id, int facility, const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(text);
    /* A line of the logger's own work (a device that logs, or a change of output that reports):
     * straight to standard output instead of back into the device or the lock. */
    if (t_insideLogger || ADVLOGLogger_holdsLockI()) {
        VOXLog_writeStdout(text, length);
        return static_cast<int>(length);
    }
    KOVA_Config_Logger &logger = g_logger;
    // Set before the lock is taken and cleared after it is given back, so whatever is logged in
    // between takes the short way above and cannot wait on a lock this thread holds.
    t_insideLogger = true;
    int written = static_cast<int>(length);
    {
        ReadLock lock;
        if (!lock.taken()) {
            written = 0;
        } else if (logger.outputFailed.load(std::memory_order_relaxed)) {
            VOXLog_writeStdout(text, length);
        } else if (hasDevice(logger)) {
            // A device wins over a chosen file, which gets lines when there is no device. The
            // message lives on this stack and points to the caller's text, so a device has to copy
            // what it wants to keep.
            KOVA_Config_LogMessage message {};
            message.text = text;
            message.level = levelOfBit(level);
            message.is_security_message = KOVA_Config_Logger_is_security_message(text, module_id, facility);
            message.message_id = message_id;
            message.timestamp = now();
            message.facility = facility;
            KOVA_Config_DemuxLoggerDevice_write(logger.device, &message);
        } else {
            // Both can be empty for a line that was already on its way while the file was being
            // removed; such a line goes to standard output.
            FILE *file = logger.outputFile != nullptr ? logger.outputFile : logger.outputFileByName;
            if (file == nullptr) {
                VOXLog_writeStdout(text, length);
            } else if (std::fputs(text, file) < 0 || std::fflush(file) != 0) {
                /* A full disk or a closed descriptor: this line and the ones after it go to
                 * standard output, and the failure is reported once. */
                const int error = errno;
                std::clearerr(file);
                // exchange returns the old value, so of several threads that fail together just
                // one writes the report.
                if (!logger.outputFailed.exchange(true)) {
                    reportOutputFailure(std::strerror(error));
                }
                VOXLog_writeStdout(text, length);
            }
        }
    }
    // Plain false is right here, because a call that found the mark set has already returned
    // above.
    t_insideLogger = false;
    return written;
}

// Drops the outputs of the logger and, if it is not installed, also undoes the pre-initialization.
// An installed back end goes on with standard output, and its pre-initialization is left for
// finalize to undo.
void KOVA_Config_Logger_finalize_preinit(void)
{
    KOVA_Config_Logger &logger = g_logger;
    {
        WriteLock lock(logger);
        releaseDemux(logger);
        if (isInstalled(logger)) {
            /* Back to standard output, every device of the back end closed. */
            ADVLOGLogger_setDeviceBuiltinStdio(nullptr, 0);
            // Removed after standard output has been set up, so the back end is not without an
            // output in between.
            ADVLOGLogger_setDevice(ADVLOG_DEVICE_KIND_BUILTIN_FILE, nullptr, nullptr, 0);
            ADVLOGLogger_setDevice(KOVA_CONFIG_LOGGER_DEVICE_KIND_FILE_SET, nullptr, nullptr, 0);
            ADVLOGLogger_setDevice(KOVA_CONFIG_LOGGER_DEVICE_KIND_USER, nullptr, nullptr, 0);
        }
        // Comes after the back end has let go of its file device, which may have been writing to
        // this very file.
        closeFileByName(logger);
        logger.outputFile = nullptr;
        // With no device or file left this takes the hook off, and the core writes to standard
        // output by itself.
        updateHook(logger);
    }
    if (!isInstalled(logger)) {
        std::lock_guard<std::mutex> lock(KOVA_Config_LoggerImpl_g_globalLock);
        if (KOVA_Config_LoggerImpl_g_isAdvInitialized) {
            ADVLOGLogger_finalize_preinit();
            KOVA_Config_LoggerImpl_g_isAdvInitialized = false;
        }
    }
}

// The field is emptied also when close_device is false; the device then stays open for whoever
// else holds a pointer to it. If the lock cannot be taken, neither the field nor the device is
// touched.
DDS_Boolean KOVA_Config_Logger_unsetDevice(struct KOVA_Config_LoggerDevice **field, DDS_Boolean close_device)
{
    if (field == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "field");
        return DDS_BOOLEAN_FALSE;
    }
    if (*field == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!ADVLOGLogger_takeLockForWriting()) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Emptied first: a line the device's close logs cannot reach the device any more. */
    KOVA_Config_LoggerDevice *device = *field;
    *field = nullptr;
    if (close_device && device->close != nullptr) {
        // The mark is saved and not just cleared afterwards, since the caller may already be
        // inside the logger, as it is under a WriteLock. While close runs, lines it logs go to
        // standard output.
        const bool saved = t_insideLogger;
        t_insideLogger = true;
        device->close(device);
        t_insideLogger = saved;
    }
    return ADVLOGLogger_giveLockForWriting() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Wraps a device so that the back end can drive it. The adapter can end in two ways: its close
// function also closes the device, while KOVA_Config_Logger_ADVLOGLoggerDevice_delete frees the
// adapter and leaves the device to the caller.
struct KOVA_Config_Logger_ADVLOGLoggerDevice_impl *KOVA_Config_Logger_createADVLOGLoggerDevice(
        struct KOVA_Config_LoggerDevice *device)
{
    KOVA_Config_Logger_ADVLOGLoggerDevice_impl *adapter = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&adapter, struct KOVA_Config_Logger_ADVLOGLoggerDevice_impl)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_OUT_OF_RESOURCES_s,
                         "struct KOVA_Config_Logger_ADVLOGLoggerDevice_impl");
        return nullptr;
    }
    // This value and the write function are the two signs by which get_device later recognizes an
    // adapter made here.
    adapter->parent.magic = ADVLOG_LOGGER_DEVICE_MAGIC;
    adapter->parent.write = KOVA_Config_Logger_ADVLOGLoggerDevice_write;
    adapter->parent.close = KOVA_Config_Logger_ADVLOGLoggerDevice_close;
    adapter->device = device;
    return adapter;
}

// Does for the installed back end what print does for the hook: it builds the message a device
// expects. Level and time are taken from the back end's message, not computed again.
void KOVA_Config_Logger_ADVLOGLoggerDevice_write(struct ADVLOGLoggerDevice *adapter, const void *,
                                                 const struct ADVLOGLoggerMessage *message)
{
    auto *self = reinterpret_cast<KOVA_Config_Logger_ADVLOGLoggerDevice_impl *>(adapter);
    if (self == nullptr || message == nullptr || self->device == nullptr || self->device->write == nullptr) {
        return;
    }
    // Valid during the write call alone, because it is a local that points to the back end's text.
    KOVA_Config_LogMessage line {};
    line.text = message->text;
    line.level = message->logLevel;
    line.is_security_message = KOVA_Config_Logger_is_security_message(message->text, message->moduleId,
                                                                      message->facility);
    line.message_id = message->messageId;
    line.timestamp = DDS_Time_t {static_cast<DDS_Long>(message->timestamp.sec),
                                 VOXNtpTime_nanosecFromFraction(message->timestamp.frac)};
    line.facility = message->facility;
    self->device->write(self->device, &line);
}

void KOVA_Config_Logger_ADVLOGLoggerDevice_close(struct ADVLOGLoggerDevice *adapter)
{
    auto *self = reinterpret_cast<KOVA_Config_Logger_ADVLOGLoggerDevice_impl *>(adapter);
    if (self == nullptr) {
        return;
    }
    // The device is closed while the adapter still exists, since the pointer to it is read from
    // there. The adapter itself is freed in either case and must not be used afterwards.
    if (self->device != nullptr && self->device->close != nullptr) {
        self->device->close(self->device);
    }
    VOXOsapiHeap_freeStructure(self);
}

void KOVA_Config_Logger_ADVLOGLoggerDevice_delete(struct ADVLOGLoggerDevice *adapter)
{
    if (adapter != nullptr) {
        VOXOsapiHeap_freeStructure(reinterpret_cast<KOVA_Config_Logger_ADVLOGLoggerDevice_impl *>(adapter));
    }
}

struct KOVA_Config_LoggerDevice *KOVA_Config_Logger_ADVLOGLoggerDevice_get_device(struct ADVLOGLoggerDevice *adapter)
{
    // The back end can hold devices that were not made here. The cast is made after both signs
    // match, so a foreign record is not read as if it had a device member; for those the answer is
    // NULL.
    if (adapter == nullptr || adapter->magic != ADVLOG_LOGGER_DEVICE_MAGIC ||
        adapter->write != KOVA_Config_Logger_ADVLOGLoggerDevice_write) {
        return nullptr;
    }
    return reinterpret_cast<KOVA_Config_Logger_ADVLOGLoggerDevice_impl *>(adapter)->device;
}

// Module and facility decide first. The text is searched when neither marks the line as a security
// message, and then a NULL text gives false.
DDS_Boolean KOVA_Config_Logger_is_security_message(const char *text, DDS_Long module_id, DDS_Long facility)
{
    if (module_id == VOX_LOG_MODULE_SECURITY || facility == KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT) {
        return DDS_BOOLEAN_TRUE;
    }
    if (text == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    static const char *const kPrefixes[] = {"KOVA_Transport_TLS_", "VOXTLS_"};
    // Two spellings are listed for several words because strstr distinguishes upper and lower
    // case; KEY, for example, would not match.
    static const char *const kWords[] = {"OpenSSL", "engine", "Engine", "key", "Key",
                                         "certificate", "Certificate", "authority", "Authority"};
    // A line needs one of the prefixes and one of the words, each anywhere in the text.
    // "VOXTLS_load: bad key" counts, while "bad key" without a prefix and "VOXTLS_load: done"
    // without a word do not.
    for (const char *prefix : kPrefixes) {
        if (std::strstr(text, prefix) == nullptr) {
            continue;
        }
        for (const char *word : kWords) {
            if (std::strstr(text, word) != nullptr) {
                return DDS_BOOLEAN_TRUE;
            }
        }
    }
    return DDS_BOOLEAN_FALSE;
}

void KOVA_Config_Logger_set_verbosity_by_service(KOVA_Config_Logger *self, DDS_Long service,
                                                 KOVA_Config_LogVerbosity verbosity)
{
    if (!checkSelf(self, __func__)) {
        return;
    }
    if (!isKnownService(service)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "service");
        return;
    }
    MonitoringVerbosityChange change;
    const uint32_t v = static_cast<uint32_t>(verbosity);
    // GENERIC is kept in the core and not in the logger's own masks, so it returns before the
    // number could be used as an index.
    if (service == KOVA_CONFIG_LOG_SERVICE_GENERIC) {
        VOXLog_setServiceBitmap(v);
        change.done(true);
        return;
    }
    if (serviceUsesSharedModules(service)) {
        // There is one shared mask for several services: setting service 2 also changes what
        // services 3, 8 and 9 read back.
        self->sharedServiceMask.store(v);
    }
    if (serviceHasOwnModule(service)) {
        self->ownServiceMask[service].store(v);
    }
    change.done(true);
}

KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity_by_service(KOVA_Config_Logger *self, DDS_Long service)
{
    if (!checkSelf(self, __func__)) {
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
    if (!isKnownService(service)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "service");
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
    // The shared and own masks are combined, so the answer can be higher than what was last set
    // for this service, if another service has raised the shared mask since.
    uint32_t mask = 0;
    if (service == KOVA_CONFIG_LOG_SERVICE_GENERIC) {
        mask = VOXLog_getServiceBitmap();
    } else {
        /* Service 4 reads back only its own module, though setting it sets the shared ones too. */
        if (serviceUsesSharedModules(service) && service != 4) {
            mask |= self->sharedServiceMask.load();
        }
        if (serviceHasOwnModule(service)) {
            mask |= self->ownServiceMask[service].load();
        }
    }
    return static_cast<KOVA_Config_LogVerbosity>(quantize(mask));
}

// The monitoring lock is taken whether or not a notification is wanted; notify_monitoring decides
// just about the notification.
void KOVA_Config_Logger_set_verbosity_by_facilityI(KOVA_Config_Logger *self, KOVA_Config_LogFacility facility,
                                                   KOVA_Config_LogVerbosity verbosity, DDS_Boolean notify_monitoring)
{
    if (!checkSelf(self, __func__)) {
        return;
    }
    MonitoringVerbosityChange change;
    const uint32_t v = static_cast<uint32_t>(verbosity);
    switch (facility) {
    case KOVA_CONFIG_LOG_FACILITY_USER:
        VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_USER, v);
        break;
    case KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT:
        std::atomic_ref<uint32_t>(VOXLog_g_securityEventInstrumentationMask).store(v, std::memory_order_relaxed);
        break;
    case KOVA_CONFIG_LOG_FACILITY_SERVICE:
        VOXLog_setServiceBitmap(v);
        break;
    case KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE:
        // The loop includes DISCOVERY, its last category. USER and the security events are left
        // out because they have facilities of their own, and so the security bitmap is set
        // directly below: setCategory would change the event mask too.
        for (DDS_Long c = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; c <= KOVA_CONFIG_LOG_CATEGORY_DISCOVERY; ++c) {
            setCategory(*self, c, v);
        }
        VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_SECURITY, v);
        break;
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "facility");
        break;
    }
    change.done(notify_monitoring != DDS_BOOLEAN_FALSE);
}

void KOVA_Config_Logger_set_verbosity_by_facility(KOVA_Config_Logger *self, KOVA_Config_LogFacility facility,
                                                  KOVA_Config_LogVerbosity verbosity)
{
    KOVA_Config_Logger_set_verbosity_by_facilityI(self, facility, verbosity, DDS_BOOLEAN_TRUE);
}

KOVA_Config_LogVerbosity KOVA_Config_Logger_get_verbosity_by_facility(KOVA_Config_Logger *self,
                                                                     KOVA_Config_LogFacility facility)
{
    if (!checkSelf(self, __func__)) {
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
    switch (facility) {
    case KOVA_CONFIG_LOG_FACILITY_USER:
        return static_cast<KOVA_Config_LogVerbosity>(quantize(readCategory(*self, KOVA_CONFIG_LOG_CATEGORY_USER)));
    case KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT:
        // Returned as stored, without the rounding that the USER case applies.
        return static_cast<KOVA_Config_LogVerbosity>(
                std::atomic_ref<uint32_t>(VOXLog_g_securityEventInstrumentationMask).load(std::memory_order_relaxed));
    case KOVA_CONFIG_LOG_FACILITY_SERVICE:
        return static_cast<KOVA_Config_LogVerbosity>(VOXLog_getServiceBitmap());
    case KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE: {
        uint32_t largest = securityCategoryMask();
        for (DDS_Long c = KOVA_CONFIG_LOG_CATEGORY_PLATFORM; c <= KOVA_CONFIG_LOG_CATEGORY_DISCOVERY; ++c) {
            largest = std::max(largest, quantize(readCategory(*self, c)));
        }
        return static_cast<KOVA_Config_LogVerbosity>(largest);
    }
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_CONFIG, DDS_LOG_BAD_PARAMETER_s, "facility");
        return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    }
}

// Sets both the category and the event mask, but unlike set_verbosity_by_category it does not take
// the monitoring lock and sends no notification.
void KOVA_Config_Logger_set_security_instrumentation_mask(KOVA_Config_LogVerbosity verbosity)
{
    setCategory(g_logger, KOVA_CONFIG_LOG_CATEGORY_SECURITY, static_cast<uint32_t>(verbosity));
}

void KOVA_Config_Logger_set_user_instrumentation_mask(KOVA_Config_LogVerbosity verbosity)
{
    VOXLogCategory_setCategoryBitmaps(VOX_LOG_CATEGORY_USER, static_cast<uint32_t>(verbosity));
}

KOVA_Config_LogVerbosity KOVA_Config_Logger_get_security_instrumentation_mask(void)
{
    // The two security masks combined with OR and not rounded, so the result may be a value that
    // has no verbosity name.
    return static_cast<KOVA_Config_LogVerbosity>(readCategory(g_logger, KOVA_CONFIG_LOG_CATEGORY_SECURITY));
}

DDS_Boolean KOVA_Config_Logger_set_clock(struct VOXClock *clock)
{
    // get_instance and not get_instanceI, so that the back end is pre-initialized before it is
    // given a clock.
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    if (logger == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Waits at most 2 seconds for a concurrent change (polled: a timed wait on a mutex is not
     * visible to the thread checkers). */
    std::unique_lock<std::mutex> lock(logger->clockMutex, std::try_to_lock);
    // steady_clock is used because a change of the system time would otherwise shorten or stretch
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // A free mutex was already taken by try_to_lock, so the loop does not run at all in that case.
    // Otherwise it tries again about every millisecond until it succeeds or the deadline passes.
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_lock();
    }
    if (!lock.owns_lock()) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s\n",
                                 "logger mutex");
        return DDS_BOOLEAN_FALSE;
    }
    ADVLOGLogger_setClock(clock);
    return DDS_BOOLEAN_TRUE;
}

// Handles one user message in two separate steps: it is printed if its level is enabled, and
// posted to monitoring if that is running. The second argument is ignored.
void KOVA_Config_Logger_log(KOVA_Config_Logger *self, void *, const char *message, KOVA_Config_SyslogLevel level)
{
    if (self == nullptr || message == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "self" : "message");
        return;
    }
    // The result indexes the category mask table and is limited to 63. Zero stands for no bit and
    // stops both the printing and the posting.
    const int bit = VOXLog_getBitFromLogLevel(KOVA_Config_LogLevel_from_syslog_level(level)) & 0x3F;
    /* The line belongs to the USER category for the time it is printed, on top of whatever the
     * thread is working on. */
    VOXOsapiActivityContext *context = VOXOsapiActivityContext_getCurrent();
    uint32_t categories = VOX_LOG_CATEGORY_USER;
    uint32_t saved = 0;
    // The thread's categories are saved and USER is added to them. Without a context, USER alone
    // decides whether the line passes.
    if (context != nullptr) {
        saved = context->categoryWord;
        context->categoryWord = saved | VOX_LOG_CATEGORY_USER;
        categories = context->categoryWord;
    }
    // One category in common is enough. The line is printed if its level is enabled for USER or
    // for any category the thread was already working under.
    if (bit != 0 &&
        (std::atomic_ref<uint32_t>(VOXLog_g_categoryMask[bit]).load(std::memory_order_relaxed) & categories) != 0) {
        VOXLogMessageParamString_printWithFacility(VOX_LOG_FACILITY_USER, bit, VOX_LOG_MODULE_DDS, __FILE__,
                                                   __LINE__, __func__, &VOX_LOG_USER_TEMPLATE, "%s", message);
    }
    if (context != nullptr) {
        // Put back before the monitoring step, so that errors logged from there count for the
        // thread's own work and not as user lines.
        context->categoryWord = saved;
    }
    /* While a monitoring library is enabled, user lines the USER category lets through reach it. */
    if (VOX_Monitoring_is_enabledI() && bit != 0 &&
        (std::atomic_ref<uint32_t>(VOXLog_g_categoryMask[bit]).load(std::memory_order_relaxed) &
         VOX_LOG_CATEGORY_USER) != 0) {
        // The test above looks at USER alone and not at the thread's other categories, so a line
        // can be printed and still not be posted.
        VOXClock *clock = DDS_DomainParticipantGlobals_get_system_clock();
        VOXNtpTime now{0, 0};
        if (clock == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "clock");
        } else if (!clock->getTime(clock, &now)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "timestamp for USER log message");
        } else {
            // The fraction counts units of 1/2^32 second. Half a second is 2147483648; times
            // 1000000000 and shifted right by 32 that gives 500000000 nanoseconds. The product
            // needs 64 bits, and the result stays below one second.
            const DDS_Time_t timestamp{now.sec,
                                       static_cast<DDS_UnsignedLong>((static_cast<uint64_t>(now.frac) * 1000000000ull) >> 32)};
            VOX_Monitoring_post_log_message(message, static_cast<DDS_Long>(level), VOX_LOG_USER_TEMPLATE.id, timestamp,
                                            1, nullptr, nullptr);
        }
    }
}

// Each use defines two functions: error, for example, gives KOVA_Config_Logger_error and
// KOVA_Config_Logger_errorI. The second takes a factory argument, which KOVA_Config_Logger_log
// ignores.
#define KOVA_CONFIG_LOGGER_USER_MEMBERS(NAME, LEVEL) \
    void KOVA_Config_Logger_##NAME(KOVA_Config_Logger *self, const char *message) \
    { \
        KOVA_Config_Logger_log(self, nullptr, message, (LEVEL)); \
    } \
    void KOVA_Config_Logger_##NAME##I(KOVA_Config_Logger *self, void *factory, const char *message) \
    { \
        KOVA_Config_Logger_log(self, factory, message, (LEVEL)); \
    }
KOVA_CONFIG_LOGGER_USER_MEMBERS(emergency, KOVA_CONFIG_SYSLOG_LEVEL_EMERGENCY)
KOVA_CONFIG_LOGGER_USER_MEMBERS(alert, KOVA_CONFIG_SYSLOG_LEVEL_ALERT)
KOVA_CONFIG_LOGGER_USER_MEMBERS(critical, KOVA_CONFIG_SYSLOG_LEVEL_CRITICAL)
KOVA_CONFIG_LOGGER_USER_MEMBERS(error, KOVA_CONFIG_SYSLOG_LEVEL_ERROR)
KOVA_CONFIG_LOGGER_USER_MEMBERS(warning, KOVA_CONFIG_SYSLOG_LEVEL_WARNING)
KOVA_CONFIG_LOGGER_USER_MEMBERS(notice, KOVA_CONFIG_SYSLOG_LEVEL_NOTICE)
KOVA_CONFIG_LOGGER_USER_MEMBERS(informational, KOVA_CONFIG_SYSLOG_LEVEL_INFORMATIONAL)
KOVA_CONFIG_LOGGER_USER_MEMBERS(debug, KOVA_CONFIG_SYSLOG_LEVEL_DEBUG)
#undef KOVA_CONFIG_LOGGER_USER_MEMBERS

KOVA_Config_SyslogLevel KOVA_Config_SyslogLevel_from_log_level(KOVA_Config_LogLevel level)
{
    // Not fully reversible: both STATUS levels become INFORMATIONAL, which the opposite function
    // turns into STATUS_LOCAL. Unlisted values become DEBUG.
    switch (level) {
    case KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR: return KOVA_CONFIG_SYSLOG_LEVEL_EMERGENCY;
    case KOVA_CONFIG_LOG_LEVEL_ERROR: return KOVA_CONFIG_SYSLOG_LEVEL_ERROR;
    case KOVA_CONFIG_LOG_LEVEL_WARNING: return KOVA_CONFIG_SYSLOG_LEVEL_WARNING;
    case KOVA_CONFIG_LOG_LEVEL_STATUS_LOCAL:
    case KOVA_CONFIG_LOG_LEVEL_STATUS_REMOTE: return KOVA_CONFIG_SYSLOG_LEVEL_INFORMATIONAL;
    default: return KOVA_CONFIG_SYSLOG_LEVEL_DEBUG;
    }
}

KOVA_Config_LogLevel KOVA_Config_LogLevel_from_syslog_level(KOVA_Config_SyslogLevel level)
{
    // Several syslog levels share one log level. ALERT and CRITICAL become ERROR and not
    // FATAL_ERROR, so KOVA_Config_Logger_log filters a critical user message like an error.
    switch (level) {
    case KOVA_CONFIG_SYSLOG_LEVEL_EMERGENCY: return KOVA_CONFIG_LOG_LEVEL_FATAL_ERROR;
    case KOVA_CONFIG_SYSLOG_LEVEL_ALERT:
    case KOVA_CONFIG_SYSLOG_LEVEL_CRITICAL:
    case KOVA_CONFIG_SYSLOG_LEVEL_ERROR: return KOVA_CONFIG_LOG_LEVEL_ERROR;
    case KOVA_CONFIG_SYSLOG_LEVEL_WARNING: return KOVA_CONFIG_LOG_LEVEL_WARNING;
    case KOVA_CONFIG_SYSLOG_LEVEL_NOTICE:
    case KOVA_CONFIG_SYSLOG_LEVEL_INFORMATIONAL: return KOVA_CONFIG_LOG_LEVEL_STATUS_LOCAL;
    default: return KOVA_CONFIG_LOG_LEVEL_DEBUG;
    }
}

KOVA_Config_SyslogVerbosity KOVA_Config_SyslogVerbosity_from_log_verbosity(KOVA_Config_LogVerbosity verbosity)
{
    // STATUS_ALL has no case of its own and reaches DEBUG through the default, as does a value
    // that is not a named verbosity.
    switch (verbosity) {
    case KOVA_CONFIG_LOG_VERBOSITY_SILENT: return KOVA_CONFIG_SYSLOG_VERBOSITY_SILENT;
    case KOVA_CONFIG_LOG_VERBOSITY_ERROR: return KOVA_CONFIG_SYSLOG_VERBOSITY_ERROR;
    case KOVA_CONFIG_LOG_VERBOSITY_WARNING: return KOVA_CONFIG_SYSLOG_VERBOSITY_WARNING;
    case KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL:
    case KOVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE: return KOVA_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL;
    default: return KOVA_CONFIG_SYSLOG_VERBOSITY_DEBUG;
    }
}

KOVA_Config_LogVerbosity KOVA_Config_LogVerbosity_from_syslog_verbosity(KOVA_Config_SyslogVerbosity verbosity)
{
    // INFORMATIONAL gives STATUS_REMOTE here, not STATUS_LOCAL as for levels: both status levels
    // count as INFORMATIONAL, so the verbosity has to let both through. STATUS_LOCAL converted to
    // syslog and back therefore comes out as STATUS_REMOTE.
    switch (verbosity) {
    case KOVA_CONFIG_SYSLOG_VERBOSITY_SILENT: return KOVA_CONFIG_LOG_VERBOSITY_SILENT;
    case KOVA_CONFIG_SYSLOG_VERBOSITY_EMERGENCY:
    case KOVA_CONFIG_SYSLOG_VERBOSITY_ALERT:
    case KOVA_CONFIG_SYSLOG_VERBOSITY_CRITICAL:
    case KOVA_CONFIG_SYSLOG_VERBOSITY_ERROR: return KOVA_CONFIG_LOG_VERBOSITY_ERROR;
    case KOVA_CONFIG_SYSLOG_VERBOSITY_WARNING: return KOVA_CONFIG_LOG_VERBOSITY_WARNING;
    case KOVA_CONFIG_SYSLOG_VERBOSITY_NOTICE:
    case KOVA_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL: return KOVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE;
    default: return KOVA_CONFIG_LOG_VERBOSITY_STATUS_ALL;
    }
}

DDS_Boolean KOVA_Config_SyslogVerbosity_from_string(KOVA_Config_SyslogVerbosity *out, const char *text)
{
    static const struct {
        const char *name;
        KOVA_Config_SyslogVerbosity value;
    } kNames[] = {{"SILENT", KOVA_CONFIG_SYSLOG_VERBOSITY_SILENT},
                  {"EMERGENCY", KOVA_CONFIG_SYSLOG_VERBOSITY_EMERGENCY},
                  {"ALERT", KOVA_CONFIG_SYSLOG_VERBOSITY_ALERT},
                  {"CRITICAL", KOVA_CONFIG_SYSLOG_VERBOSITY_CRITICAL},
                  {"ERROR", KOVA_CONFIG_SYSLOG_VERBOSITY_ERROR},
                  {"WARNING", KOVA_CONFIG_SYSLOG_VERBOSITY_WARNING},
                  {"NOTICE", KOVA_CONFIG_SYSLOG_VERBOSITY_NOTICE},
                  {"INFORMATIONAL", KOVA_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL},
                  {"DEBUG", KOVA_CONFIG_SYSLOG_VERBOSITY_DEBUG}};
    if (out == nullptr || text == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 out == nullptr ? "out" : "text");
        return DDS_BOOLEAN_FALSE;
    }
    for (const auto &entry : kNames) {
        // Upper and lower case are equal, but the whole text has to match: "warning" is accepted,
        // while "warn" or a name with a trailing blank is not.
        if (strcasecmp(entry.name, text) == 0) {
            *out = entry.value;
            return DDS_BOOLEAN_TRUE;
        }
    }
    // out is written on a match alone, so a default the caller stored there survives an unknown
    // name.
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_KOVA_CONFIG, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             "Unknown syslog verbosity: %s\n", text);
    return DDS_BOOLEAN_FALSE;
}

}  // extern "C"
