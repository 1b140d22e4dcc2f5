/* Per-thread workers: which worker each thread uses, per worker factory, and the workers that
 * threads own and that end with them. */
#include <new>
#include <vector>

#include "zizo/zizo_worker.h"
#include "zizo/zizo_worker_impl.h"
#include "zizo/zizo_worker_per_thread.h"

namespace {

/* One thread's link to one factory. A worker is named by its address and its serial, so a
 * destroyed worker is never mistaken for a new one at the same address. */
struct Binding {
    uint64_t factorySerial;
    ZIZOWorker *bound;            /* the thread's current worker */
    uint64_t boundSerial;
    ZIZOWorker *owned;            /* the worker created for the thread, destroyed with it */
    uint64_t ownedSerial;
    uint64_t epoch;               /* factory's worker epoch when both were last known alive */
};

/* The thread's last answer of ZIZOWorkerFactory_assertWorkerPerThread: the factory it was for,
 * the worker and the factory's worker epoch when that worker was known alive. Plain data that
 * needs no construction, so reading it costs no thread-local initialisation check (the bindings
 * below have a destructor, and every access to them goes through one). Only this thread writes
 * it; every change of the thread's bindings clears it (factorySerial 0 names no factory). */
struct LastWorker {
    uint64_t factorySerial;
    ZIZOWorker *worker;
    uint64_t epoch;
};

constinit thread_local LastWorker t_last{0, nullptr, 0};

inline void forgetLastWorker()
{
    t_last.factorySerial = 0;
    t_last.worker = nullptr;
}

struct ThreadBindings {
    std::vector<Binding> entries;
    bool exiting = false;

    ~ThreadBindings()
    {
        exiting = true;
        forgetLastWorker();
        for (const Binding &binding : entries) {
            if (binding.owned != nullptr) {
                zizo::destroyOwnedWorkerAtThreadExit(binding.factorySerial, binding.owned, binding.ownedSerial);
            }
        }
    }

    Binding *find(uint64_t factorySerial)
    {
        if (exiting) {
            return nullptr;
        }
        for (Binding &binding : entries) {
            if (binding.factorySerial == factorySerial) {
                return &binding;
            }
        }
        return nullptr;
    }

    /* NULL when the entry cannot be stored. */
    Binding *assertEntry(uint64_t factorySerial)
    {
        Binding *binding = find(factorySerial);
        if (binding != nullptr || exiting) {
            return binding;
        }
        try {
            entries.push_back(Binding{factorySerial, nullptr, 0, nullptr, 0, 0});
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        return &entries.back();
    }
};

thread_local ThreadBindings t_bindings;

/* currentWorker() when the bound worker may be gone or there is none bound. */
ZIZOWorker *refreshedWorker(ZIZOWorkerFactory *factory, Binding *binding)
{
    if (binding->bound == nullptr && binding->owned == nullptr) {
        return nullptr;
    }
    if (binding->epoch != factory->workerEpoch.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(factory->mutex);
        if (binding->bound != nullptr && !zizo::isWorkerAlive(factory, binding->bound, binding->boundSerial)) {
            binding->bound = nullptr;
        }
        if (binding->owned != nullptr && !zizo::isWorkerAlive(factory, binding->owned, binding->ownedSerial)) {
            binding->owned = nullptr;
        }
        binding->epoch = factory->workerEpoch.load(std::memory_order_relaxed);
    }
    if (binding->bound == nullptr && binding->owned != nullptr) {
        binding->bound = binding->owned;
        binding->boundSerial = binding->ownedSerial;
    }
    return binding->bound;
}

/* The binding's current worker, after dropping workers that were destroyed meanwhile; a thread
 * whose bound worker is gone falls back to the worker it owns. Asked several times by every
 * write and take: a bound worker whose factory destroyed no worker since it was last checked
 * is returned without further ado. */
inline ZIZOWorker *currentWorker(ZIZOWorkerFactory *factory, Binding *binding)
{
    if (binding->bound != nullptr && binding->epoch == factory->workerEpoch.load(std::memory_order_acquire)) {
        return binding->bound;
    }
    return refreshedWorker(factory, binding);
}

/* ZIZOWorkerFactory_assertWorkerPerThread past the thread's last answer: the bound worker while
 * the factory destroyed none since it was last checked, or else the creation path; the answer is
 * remembered when the binding holds it as of its epoch (never while the thread exits: find
 * answers nothing then). */
[[gnu::noinline]] ZIZOWorker *assertWorkerSlow(ZIZOWorkerFactory *self)
{
    if (self == nullptr) {
        return ZIZOWorkerFactory_createWorkerPerThread(self, nullptr);
    }
    ZIZOWorker *worker = nullptr;
    const Binding *binding = t_bindings.find(self->serial);
    if (binding != nullptr && binding->bound != nullptr &&
        binding->epoch == self->workerEpoch.load(std::memory_order_acquire)) {
        worker = binding->bound;
    } else {
        worker = ZIZOWorkerFactory_createWorkerPerThread(self, nullptr);
        binding = t_bindings.find(self->serial);
        if (worker == nullptr || binding == nullptr || binding->bound != worker) {
            return worker;
        }
    }
    t_last = LastWorker{self->serial, worker, binding->epoch};
    return worker;
}

/* ZIZOWorkerFactory_getWorkerPerThread past the thread's last answer. */
[[gnu::noinline]] ZIZOWorker *getWorkerSlow(ZIZOWorkerFactory *self)
{
    Binding *binding = t_bindings.find(self->serial);
    return binding != nullptr ? currentWorker(self, binding) : nullptr;
}

}  // namespace

namespace zizo {

void forgetFactoryOnThisThread(uint64_t factorySerial)
{
    forgetLastWorker();
    if (t_bindings.exiting) {
        return;
    }
    std::vector<Binding> &entries = t_bindings.entries;
    for (auto each = entries.begin(); each != entries.end(); ++each) {
        if (each->factorySerial == factorySerial) {
            entries.erase(each);
            return;
        }
    }
}

void forgetWorkerOnThisThread(uint64_t factorySerial, const ZIZOWorker *worker)
{
    forgetLastWorker();
    Binding *binding = t_bindings.find(factorySerial);
    if (binding == nullptr) {
        return;
    }
    if (binding->bound == worker) {
        binding->bound = nullptr;
    }
    if (binding->owned == worker) {
        binding->owned = nullptr;
    }
}

}  // namespace zizo

extern "C" {

struct ZIZOWorker *ZIZOWorkerFactory_getWorkerPerThread(struct ZIZOWorkerFactory *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    /* The thread's last answer is the bound worker as currentWorker would return it. */
    if (t_last.factorySerial == self->serial && t_last.epoch == self->workerEpoch.load(std::memory_order_acquire)) {
        return t_last.worker;
    }
    return getWorkerSlow(self);
}

struct ZIZOWorker *ZIZOWorkerFactory_createWorkerPerThread(struct ZIZOWorkerFactory *self, const char *name)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "worker factory");
        return nullptr;
    }
    Binding *binding = t_bindings.assertEntry(self->serial);
    if (binding == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s, "per-thread worker");
        return nullptr;
    }
    ZIZOWorker *worker = currentWorker(self, binding);
    if (worker != nullptr) {
        return worker;
    }
    worker = ZIZOWorkerFactory_createWorker(self, name);
    if (worker == nullptr) {
        return nullptr;
    }
    binding->owned = worker;
    binding->ownedSerial = worker->serial;
    binding->bound = worker;
    binding->boundSerial = worker->serial;
    /* Both are alive now (the thread had no owned worker left). */
    binding->epoch = self->workerEpoch.load(std::memory_order_acquire);
    return worker;
}

struct ZIZOWorker *ZIZOWorkerFactory_assertWorkerPerThread(struct ZIZOWorkerFactory *self)
{
    /* Every write, take and reception asks, several times each: the thread's last answer for this
     * factory while the factory destroyed no worker since; the rest (the bindings, the creation
     * path) out of line. */
    if (self != nullptr && t_last.factorySerial == self->serial &&
        t_last.epoch == self->workerEpoch.load(std::memory_order_acquire)) {
        return t_last.worker;
    }
    return assertWorkerSlow(self);
}

int ZIZOWorkerFactory_destroyWorkerPerThread(struct ZIZOWorkerFactory *self)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "worker factory");
        return 0;
    }
    forgetLastWorker();
    Binding *binding = t_bindings.find(self->serial);
    if (binding == nullptr) {
        return 1;
    }
    currentWorker(self, binding);
    ZIZOWorker *owned = binding->owned;
    binding->bound = nullptr;
    binding->owned = nullptr;
    return owned != nullptr ? ZIZOWorkerFactory_destroyWorkerEx(self, owned, owned) : 1;
}

int ZIZOWorker_associateThread(struct ZIZOWorker *self)
{
    if (self == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s,
                         "NULL worker");
        return 0;
    }
    ZIZOWorkerFactory *factory = self->factory;
    forgetLastWorker();
    Binding *binding = t_bindings.assertEntry(factory->serial);
    if (binding == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s, self->name);
        return 0;
    }
    /* Bring the owned worker up to date first, so the epoch stays true for both. */
    currentWorker(factory, binding);
    binding->bound = self;
    binding->boundSerial = self->serial;
    return 1;
}

}  // extern "C"
