/*
 * Runs a named background thread that calls a listener's wakeup callback once per purge period, or
 * sooner on request. Creation starts the thread and returns when its setup is done; the thread
 * then calls onStarted, loops over onWakeup and finishes with onShutdown. Callers steer it through
 * two flags guarded by one mutex and signalled by a condition variable. Shutdown only asks for the
 * stop, while delete also ends the thread and frees the record, so the listener and the worker
 * factory must live until delete returns.
 */
#include "dave/participant/dave_database.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "dave/common/dave_log.h"
#include "event/event_clock.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_thread.h"
#include "zizo/zizo_raii.hpp"
#include "zizo/zizo_worker.h"

struct VOXEventSmartTimer {
    int32_t unused = 0;
};

// The worker factory, area, timer and listener are borrowed pointers, while the property is a
// copy. The thread factory belongs to the record only when ownsThreadFactory is set.
struct VOXEventActiveDatabase {
    ZIZOWorkerFactory *workerFactory = nullptr;
    ZIZOExclusiveArea *ea = nullptr;
    VOXEventSmartTimer *timer = nullptr;
    VOXEventActiveDatabaseListener *listener = nullptr;
    DAVEActiveDatabaseProperty property{};
    VOXOsapiThreadFactory *threadFactory = nullptr;
    bool ownsThreadFactory = false;
    void *thread = nullptr;
    // Room for the three-letter prefix, up to 12 characters of the database name and the NUL; a
    // longer name is cut.
    char threadName[16] = {};

    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;  // guarded by mutex
    bool wakeRequested = false;  // guarded by mutex
    bool running = false;        // guarded by mutex: the thread has its worker
    // Used once, to tell the creator that running is set; wake is for the thread's own waiting.
    std::condition_variable runningChanged;
    std::atomic<int64_t> wakeups{0};
    std::atomic<uint64_t> threadId{0};
};

namespace {

// frac counts units of 1/2^32 second: 0x80000000 times 1000000000, shifted right by 32, gives
// 500000000 ns. The product needs 64 bits, and at less than 4.3e18 it fits.
std::chrono::nanoseconds toDuration(const VOXNtpTime &time)
{
    return std::chrono::seconds(time.sec) +
           std::chrono::nanoseconds(static_cast<int64_t>((uint64_t{time.frac} * 1000000000ull) >> 32));
}

VOXNtpTime engineNow()
{
    const auto sinceEpoch = vox::event::Clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
    VOXNtpTime now{};
    now.sec = seconds.count();
    // The reverse of toDuration. The rest is under one second, so the shifted value stays within
    // 64 bits and the quotient within 32: 250000000 ns becomes 0x40000000. Both directions round
    // down.
    now.frac = static_cast<uint32_t>((static_cast<uint64_t>(rest.count()) << 32) / 1000000000ull);
    return now;
}

void *databaseThread(void *param)
{
    auto *self = static_cast<VOXEventActiveDatabase *>(param);
    // Stored before any callback runs, so that a delete called from one of them can recognise its
    // own thread.
    self->threadId.store(VOXOsapiThread_getCurrentThreadID());
    ZIZOWorker *worker = ZIZOWorkerFactory_createWorkerPerThread(self->workerFactory, self->threadName);
    // The thread carries on without a worker. It still has to set running, or the creator would
    // wait forever; onStarted and onShutdown then get a null worker, and onWakeup is skipped.
    if (worker == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_CREATION_FAILURE_s, "database worker");
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->running = true;
    }
    self->runningChanged.notify_all();
    // Runs without the mutex and after the creator has been released, so it may overlap with the
    // return of VOXEventActiveDatabase_new or come after it.
    if (self->listener->onStarted != nullptr) {
        self->listener->onStarted(self->listener->onStartedParam, self->listener, worker);
    }
    const std::chrono::nanoseconds period = toDuration(self->property.purgePeriod);
    std::unique_lock<std::mutex> lock(self->mutex);
    for (;;) {
        // The flags are tested before sleeping, so a request made during a callback starts the
        // next pass at once, and several such requests merge into one pass. When the period runs
        // out, the code below runs just the same.
        self->wake.wait_for(lock, period, [self] { return self->stopRequested || self->wakeRequested; });
        // A stop wins over a pending wakeup, which is then dropped.
        if (self->stopRequested) {
            break;
        }
        self->wakeRequested = false;
        // Read under the mutex: VOXEventActiveDatabase_setWakeupCallback writes it under the same.
        VOXEventActiveDatabaseWakeupCallback onWakeup = self->listener->onWakeup;
        // The mutex is not recursive, so it must be free while the callback runs; otherwise a
        // callback asking for another wakeup or a shutdown would lock up.
        lock.unlock();
        if (onWakeup != nullptr && worker != nullptr) {
            vox::zizo::AreaGuard guard(worker, self->ea);
            // Without an area the callback runs unguarded; with one it runs only if the area was
            // entered, and otherwise this pass is skipped.
            if (self->ea == nullptr || guard.entered()) {
                const VOXNtpTime now = engineNow();
                onWakeup(self->listener, &now, worker);
            }
        }
        // Counts passes of the loop, including those where no callback ran.
        self->wakeups.fetch_add(1);
        lock.lock();
    }
    lock.unlock();
    if (self->listener->onShutdown != nullptr) {
        self->listener->onShutdown(self->listener->onShutdownParam, self->listener, worker);
    }
    if (worker != nullptr) {
        ZIZOWorkerFactory_destroyWorkerPerThread(self->workerFactory);
    }
    return nullptr;
}

}  // namespace

extern "C" {

void VOXEventActiveDatabaseProperty_initialize(DAVEActiveDatabaseProperty *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    self->tableBlockSize = 2;
    self->initialTables = 2;
    self->maxTables = -1;
    self->skipListLevel = 7;
    self->initialRecords = 128;
    self->initialWeakReferences = 1;
    self->maxWeakReferences = DAVE_ACTIVE_DATABASE_WEAK_REFERENCES_UNLIMITED;
    self->threadPriority = VOX_OSAPI_THREAD_PRIORITY_DEFAULT;
    self->threadStackSize = VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT;
    self->threadOptions = VOX_OSAPI_THREAD_OPTION_FLOATING_POINT | VOX_OSAPI_THREAD_OPTION_PRIORITY_ENFORCE;
    // Replaces the zero left by memset, which VOXEventActiveDatabase_new would refuse.
    self->purgePeriod = VOXNtpTime{30, 0};
    std::memcpy(self->name, "#####", 6);
}

VOXEventSmartTimer *VOXEventSmartTimer_new(void)
{
    VOXEventSmartTimer *timer = vox::osapi::heapNew<VOXEventSmartTimer>();
    if (timer == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_CREATION_FAILURE_s, "timer");
    }
    return timer;
}

void VOXEventSmartTimer_delete(VOXEventSmartTimer *self)
{
    vox::osapi::heapDelete(self);
}

VOXEventActiveDatabase *VOXEventActiveDatabase_new(ZIZOWorkerFactory *workerFactory, ZIZOExclusiveArea *databaseEa,
                                                   VOXEventSmartTimer *timer, VOXEventActiveDatabaseListener *listener,
                                                   const DAVEActiveDatabaseProperty *property,
                                                   VOXOsapiThreadFactory *threadFactory, ZIZOWorker * /*worker*/)
{
    // The period has to be above zero, since the loop would otherwise spin without sleeping. {0,
    // 0} and negative seconds are refused, while {0, 1} passes.
    if (workerFactory == nullptr || listener == nullptr || property == nullptr ||
        (property->purgePeriod.sec <= 0 && (property->purgePeriod.sec < 0 || property->purgePeriod.frac == 0))) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 workerFactory == nullptr ? "workerFactory"
                                 : listener == nullptr    ? "listener"
                                 : property == nullptr    ? "property"
                                                          : "purgePeriod");
        return nullptr;
    }
    vox::osapi::HeapPtr<VOXEventActiveDatabase> self(vox::osapi::heapNew<VOXEventActiveDatabase>());
    if (self == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_CREATION_FAILURE_s, "active database");
        return nullptr;
    }
    self->workerFactory = workerFactory;
    self->ea = databaseEa;
    self->timer = timer;
    self->listener = listener;
    self->property = *property;
    // The copied name may fill its array completely, so it is terminated before being formatted as
    // a string.
    self->property.name[DAVE_ACTIVE_DATABASE_NAME_CAPACITY - 1] = '\0';
    std::snprintf(self->threadName, sizeof(self->threadName), "vDb%s", self->property.name);
    self->threadFactory = threadFactory;
    if (self->threadFactory == nullptr) {
        self->threadFactory = VOXOsapiThreadFactory_newDefault();
        if (self->threadFactory == nullptr) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_CREATION_FAILURE_s, "thread factory");
            return nullptr;
        }
        self->ownsThreadFactory = true;
    }
    // The thread may start running before this call returns, so the fields it reads have to be
    // filled in by now.
    self->thread = VOXOsapiThreadFactory_createThread(self->threadFactory, self->threadName,
                                                      self->property.threadPriority,
                                                      static_cast<int>(self->property.threadOptions),
                                                      self->property.threadStackSize, &self->property.cpuBitmap,
                                                      databaseThread, self.get());
    if (self->thread == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_CREATION_FAILURE_s, "database thread");
        // The smart pointer frees only the record, so a factory made here must be deleted by hand.
        if (self->ownsThreadFactory) {
            VOXOsapiThreadFactory_delete(self->threadFactory);
        }
        return nullptr;
    }
    /* The thread has made its worker when creation returns: what the database holds is all there
     * once its creator goes on (a caller measuring what a participant costs sees it whole), and
     * nothing of it is made later on a schedule of its own. The thread's start hook is not waited
     * for: it calls into the library, which may be holding locks of its own meanwhile. */
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        self->runningChanged.wait(lock, [&] { return self->running; });
    }
    return self.release();
}

VOXBoolean VOXEventActiveDatabase_getProperty(const VOXEventActiveDatabase *self, DAVEActiveDatabaseProperty *property,
                                              ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        return VOX_FALSE;
    }
    *property = self->property;
    return VOX_TRUE;
}

void VOXEventActiveDatabase_wakeup(VOXEventActiveDatabase *self)
{
    if (self == nullptr) {
        return;
    }
    {
        // Setting the flag under the mutex closes the gap between the thread testing it and going
        // to sleep, where a bare notify would be lost.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->wakeRequested = true;
    }
    self->wake.notify_all();
}

void VOXEventActiveDatabase_setWakeupCallback(VOXEventActiveDatabase *self, VOXEventActiveDatabaseWakeupCallback onWakeup)
{
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // This writes into the caller's own listener, and null turns the callback off. A pass that has
    // already copied the old pointer still calls it.
    self->listener->onWakeup = onWakeup;
}

VOXBoolean VOXEventActiveDatabase_shutdown(VOXEventActiveDatabase *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Does not wait: a callback in progress finishes first, and onShutdown runs later on the
        // database thread.
        self->stopRequested = true;
    }
    self->wake.notify_all();
    return VOX_TRUE;
}

VOXBoolean VOXEventActiveDatabase_delete(VOXEventActiveDatabase *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return VOX_TRUE;
    }
    if (self->threadId.load() == VOXOsapiThread_getCurrentThreadID()) {
        // Called from the database thread itself: it cannot wait for its own end.
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_DATABASE, VOX_LOG_DESTRUCTION_FAILURE_s, "database");
        return VOX_FALSE;
    }
    // The order matters: the stop is requested before waiting for the thread, and the factory and
    // the record go only after it has ended, because it uses the record to its last step.
    VOXEventActiveDatabase_shutdown(self, worker);
    VOXOsapiThreadFactory_destroyThread(self->threadFactory, self->thread);
    if (self->ownsThreadFactory) {
        VOXOsapiThreadFactory_delete(self->threadFactory);
    }
    vox::osapi::heapDelete(self);
    return VOX_TRUE;
}

int64_t VOXEventActiveDatabase_getWakeupCount(const VOXEventActiveDatabase *self)
{
    return self != nullptr ? self->wakeups.load() : 0;
}

}  // extern "C"
