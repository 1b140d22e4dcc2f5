/* Threads over POSIX threads, thread factories, and thread-specific storage with destructors.
 *
 * TSS keys are slots of one process table; a key carries the slot index and a generation so
 * that a deleted key's stale values never show under a later key of the same slot. Each thread
 * keeps its values in a thread-local array whose destructor runs the keys' destructors when the
 * thread ends. */
#include "osapi/osapi_thread.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "osapi/osapi_log.h"
#include "osapi/osapi_object.h"
#include "osapi/osapi_scope.hpp"
#include "osapi/osapi_semaphore.h"
#include "osapi/osapi_shortage.hpp"
#include "osapi/osapi_time.h"

using vox::osapi::heapDelete;
using vox::osapi::heapNew;

// Shared by the creating side and the thread itself. The thread writes result before it ends and
// join reads it after pthread_join, so that field needs no lock.
struct VOXOsapiThread {
    pthread_t handle{};
    char name[VOX_OSAPI_THREAD_NAME_MAX + 1] = {};
    VOXOsapiThreadOnSpawnedMethod routine = nullptr;
    void *param = nullptr;
    void *result = nullptr;
    // Lets several callers join: the first waits in pthread_join, which may succeed once per
    // thread, and the others find joined set and return the same result.
    std::mutex joinMutex;
    bool joined = false;
    bool releaseAtExit = false;  // set by a delete from the thread itself
};

struct VOXOsapiThreadFactory {
    VOXOsapiThreadFactoryCreateFunction createFn;
    VOXOsapiThreadFactoryDestroyFunction deleteFn;
    void *userObject;
};

// mutex is borrowed and may be null; deleting the factory leaves it alone.
struct VOXOsapiTssFactory {
    VOXOsapiSemaphore *mutex;
};

namespace {

// Null on threads not started through VOXOsapiThread_new. Join and delete compare against it to
// recognise a call from the thread itself.
thread_local VOXOsapiThread *t_currentThread = nullptr;

void *threadMain(void *arg)
{
    auto *self = static_cast<VOXOsapiThread *>(arg);
    t_currentThread = self;
    if (self->name[0] != '\0') {
        // Linux accepts at most 15 characters plus the terminator and rejects a longer name
        // outright, so the name is cut here; the record keeps the longer one.
        char shortName[16];
        std::memcpy(shortName, self->name, sizeof(shortName) - 1);
        shortName[sizeof(shortName) - 1] = '\0';
        pthread_setname_np(pthread_self(), shortName);
    }
    self->result = self->routine(self->param);
    // Set by a delete made on this same thread, so no synchronisation is needed. The record cannot
    // go earlier because result has just been written into it.
    if (self->releaseAtExit) {
        heapDelete(self);
    }
    return nullptr;
}

std::atomic<uint32_t> g_rotation{0};

// The CPU set to bind a new thread to; false when the bitmap asks for no binding.
bool cpuSetOf(const VOXOsapiCpuBitmap *bitmap, cpu_set_t *set)
{
    if (bitmap == nullptr || bitmap->count <= 0) {
        return false;
    }
    CPU_ZERO(set);
    int cpus[VOX_OSAPI_CPU_BITMAP_CPU_MAX];
    int n = 0;
    for (int cpu = 0; cpu < VOX_OSAPI_CPU_BITMAP_CPU_MAX && cpu < CPU_SETSIZE; ++cpu) {
        if ((bitmap->bits[cpu / 32] >> (cpu % 32)) & 1u) {
            cpus[n++] = cpu;
        }
    }
    // A positive count with no bit set in range also means no binding, and returning here keeps n
    // from being 0 in the modulo below.
    if (n == 0) {
        return false;
    }
    if (bitmap->rotation == VOX_OSAPI_CPU_ROTATION_ROUND_ROBIN) {
        // Round robin binds to a single CPU, picked by a counter shared by all bitmaps in the
        // process. With CPUs 2, 5 and 7 allowed and the counter at 4, 4 % 3 gives index 1, so CPU
        // 5. Each creation attempt that gets this far advances the counter, retries included.
        CPU_SET(cpus[g_rotation.fetch_add(1, std::memory_order_relaxed) % static_cast<uint32_t>(n)], set);
    } else {
        for (int i = 0; i < n; ++i) {
            CPU_SET(cpus[i], set);
        }
    }
    return true;
}

// The stack of a thread started with the default size: the bound, or the process's stack limit
// when that is smaller (the system would have given the limit).
size_t defaultStackSize()
{
    size_t size = VOX_OSAPI_THREAD_STACK_SIZE_BOUND;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(size)) {
        size = static_cast<size_t>(limit.rlim_cur);
    }
    return size;
}

// Whether the address space still has room for a thread's stack of `size` octets: a thread
// that could not be made for want of it is then told apart from one over the thread limit
// (pthread_create says EAGAIN for both).
bool stackFits(int stackSize)
{
    const size_t size = stackSize > 0 ? static_cast<size_t>(stackSize) : defaultStackSize();
    // PROT_NONE and MAP_NORESERVE claim address space without committing memory, so the probe
    // measures just the room. It is a snapshot taken after the failure; other threads may change
    // the answer.
    void *probe = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) {
        return errno != ENOMEM;
    }
    munmap(probe, size);
    return true;
}

// Bounds malloc's arenas once, before the library's threads first allocate, unless the
// application chose their number itself.
void boundMallocArenas()
{
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    static std::once_flag once;
    std::call_once(once, [] {
        const char *tunables = std::getenv("GLIBC_TUNABLES");
        if (std::getenv("MALLOC_ARENA_MAX") != nullptr ||
            (tunables != nullptr && std::strstr(tunables, "arena_max") != nullptr)) {
            return;
        }
        (void) mallopt(M_ARENA_MAX, VOX_OSAPI_MALLOC_ARENA_BOUND);
    });
#endif
}

// Attributes of a new thread; each optional setting can be left out to retry without it.
struct Attributes {
    pthread_attr_t attr;
    // Tells whether attr was initialised: the caller checks it before using attr, and the
    // destructor destroys attr only when it is set.
    bool ok;

    Attributes(int priority, int options, int stackSize, const VOXOsapiCpuBitmap *cpuSet, bool withBinding,
               bool withPriority)
    {
        ok = pthread_attr_init(&attr) == 0;
        if (!ok) {
            return;
        }
        {
            const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
            // The size is raised to the system minimum and then rounded up to whole pages: with
            // 4096-byte pages, 100001 becomes (100001 + 4095) / 4096 = 25 pages, or 102400.
            size_t size = stackSize > 0 ? static_cast<size_t>(stackSize) : defaultStackSize();
            if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) {
                size = PTHREAD_STACK_MIN;
            }
            size = (size + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) * static_cast<size_t>(page);
            pthread_attr_setstacksize(&attr, size);
        }
        cpu_set_t set;
        if (withBinding && cpuSetOf(cpuSet, &set)) {
            pthread_attr_setaffinity_np(&attr, sizeof(set), &set);
        }
        // A priority takes effect only with the real-time option and a non-default value;
        // otherwise the thread inherits the creator's scheduling.
        if (withPriority && (options & VOX_OSAPI_THREAD_OPTION_REALTIME_PRIORITY) != 0 &&
            priority != VOX_OSAPI_THREAD_PRIORITY_DEFAULT) {
            sched_param param{};
            const int lowest = sched_get_priority_min(SCHED_RR);
            const int highest = sched_get_priority_max(SCHED_RR);
            // Values outside the system's range are clamped: with the Linux range of 1 to 99, 150
            // becomes 99.
            param.sched_priority = priority < lowest ? lowest : (priority > highest ? highest : priority);
            // Without explicit scheduling the new thread would take the creator's policy and
            // ignore the two settings below.
            pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
            pthread_attr_setschedpolicy(&attr, SCHED_RR);
            pthread_attr_setschedparam(&attr, &param);
        }
    }
    ~Attributes()
    {
        if (ok) {
            pthread_attr_destroy(&attr);
        }
    }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
};

// ---- thread-specific storage ----

constexpr uint32_t kIndexBits = 10;
static_assert((1u << kIndexBits) == VOX_OSAPI_TSS_KEY_MAX, "key index bits match the key table");
// Index and generation together fill 31 bits, so a key made from them is not negative: 21 bits of
// generation give at most 2097151.
constexpr uint32_t kGenerationMax = (1u << (31 - kIndexBits)) - 1;

// inUse is the flag that publishes a slot: writers hold g_keyMutex, while readers check the flag
// and the generation without a lock.
struct KeySlot {
    std::atomic<uint32_t> generation{0};  // of the key living in the slot (0: never used)
    std::atomic<bool> inUse{false};
    std::atomic<VOXOsapiTssDestructor> destructor{nullptr};
    std::atomic<VOXOsapiTssFactory *> owner{nullptr};
};

KeySlot g_keys[VOX_OSAPI_TSS_KEY_MAX];
std::mutex g_keyMutex;
std::atomic<bool> g_destructorsEnabled{true};

struct KeyParts {
    uint32_t index;
    uint32_t generation;
};

// Splits a key and checks that it is still live. Generation 3 in slot 5 makes (3 << 10) | 5 =
// 3077, which splits back into 3077 & 1023 = 5 and 3077 >> 10 = 3. Once the slot is reused with
// generation 4, 3077 fails the comparison.
bool decode(VOXOsapiTssKey key, KeyParts *parts)
{
    if (key < 0) {
        return false;
    }
    const auto k = static_cast<uint32_t>(key);
    parts->index = k & (VOX_OSAPI_TSS_KEY_MAX - 1);
    parts->generation = k >> kIndexBits;
    const KeySlot &slot = g_keys[parts->index];
    return parts->generation != 0 && slot.inUse.load(std::memory_order_acquire) &&
           slot.generation.load(std::memory_order_acquire) == parts->generation;
}

bool isMainThread()
{
    return static_cast<pid_t>(gettid()) == getpid();
}

// The calling thread's values, one per key slot, allocated on the first set.
class ThreadValues {
public:
    // generation records which key stored the value, so that a later key in the same slot does not
    // read it.
    struct Entry {
        uint32_t generation;
        void *value;
    };

    ~ThreadValues()
    {
        // No destructors run for the main thread or while they are switched off; the array itself
        // is still freed.
        if (!entries_ || !g_destructorsEnabled.load(std::memory_order_acquire) || isMainThread()) {
            return;
        }
        // A destructor may store new values: a few passes, as POSIX threads do.
        for (int pass = 0; pass < 4; ++pass) {
            bool ran = false;
            for (uint32_t i = 0; i < VOX_OSAPI_TSS_KEY_MAX; ++i) {
                Entry &e = entries_[i];
                if (e.value == nullptr) {
                    continue;
                }
                void *value = e.value;
                // Cleared before the call, so that the value is not handed out twice and a value
                // the destructor stores is kept for a later pass.
                e.value = nullptr;
                const KeySlot &slot = g_keys[i];
                VOXOsapiTssDestructor destructor = slot.destructor.load(std::memory_order_acquire);
                // A value whose key was deleted, or whose slot now belongs to another key, is
                // dropped without a call.
                if (destructor != nullptr && slot.inUse.load(std::memory_order_acquire) &&
                    slot.generation.load(std::memory_order_acquire) == e.generation) {
                    destructor(value);
                    ran = true;
                }
            }
            if (!ran) {
                break;
            }
        }
    }

    Entry *entries(bool create)
    {
        if (!entries_ && create) {
            // Value-initialised to generation 0, which no live key has, so an untouched entry does
            // not match. The pointer stays null when the allocation fails.
            entries_.reset(new (std::nothrow) Entry[VOX_OSAPI_TSS_KEY_MAX]());
        }
        return entries_.get();
    }

private:
    std::unique_ptr<Entry[]> entries_;
};

thread_local ThreadValues t_values;

// Runs fn under the factory's own mutex when it has one (besides the table lock).
template <typename Fn>
bool underFactory(VOXOsapiTssFactory *factory, Fn fn)
{
    // The lock order is the factory's mutex first, then g_keyMutex inside fn. When the mutex
    // cannot be taken, fn does not run and the result is false, just as when fn fails.
    if (factory->mutex != nullptr && VOXOsapiSemaphore_take(factory->mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        VOXLog_exception(VOXOsapiLog, VOX_OSAPI_SUBMODULE_MASK_THREAD, VOX_LOG_MUTEX_TAKE_FAILURE);
        return false;
    }
    const bool result = fn();
    if (factory->mutex != nullptr) {
        VOXOsapiSemaphore_give(factory->mutex);
    }
    return result;
}

// Call with g_keyMutex held. A key is deleted only through the factory that made it, and a second
// delete fails because decode no longer accepts the key. Values that threads still hold for it are
// not destroyed.
bool deleteKeyLocked(VOXOsapiTssFactory *factory, VOXOsapiTssKey key)
{
    KeyParts parts{};
    if (!decode(key, &parts) || g_keys[parts.index].owner.load(std::memory_order_relaxed) != factory) {
        return false;
    }
    KeySlot &slot = g_keys[parts.index];
    slot.inUse.store(false, std::memory_order_release);
    slot.destructor.store(nullptr, std::memory_order_release);
    slot.owner.store(nullptr, std::memory_order_relaxed);
    return true;
}

void *defaultCreate(VOXOsapiThreadFactory *, const char *name, int priority, int options, int stackSize,
                    const VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine, void *param)
{
    return VOXOsapiThread_new(name, priority, options, stackSize, cpuSet, routine, param);
}

void defaultDestroy(VOXOsapiThreadFactory *, void *thread)
{
    VOXOsapiThread_delete(static_cast<VOXOsapiThread *>(thread));
}

}  // namespace

extern "C" {

VOXDllExport struct VOXOsapiThread *VOXOsapiThread_new(
        const char *name, int priority, int options, int stackSize,
        const struct VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine, void *param)
{
    if (routine == nullptr) {
        VOXLog_exceptionTemplate(VOXOsapiLog, VOX_OSAPI_SUBMODULE_MASK_THREAD,
                                 VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", "routine");
        return nullptr;
    }
    // Freed on every failure below; released to the caller once the thread runs.
    vox::osapi::HeapPtr<VOXOsapiThread> self = vox::osapi::makeHeap<VOXOsapiThread>();
    if (self == nullptr) {
        VOXLog_exception(VOXOsapiLog, VOX_OSAPI_SUBMODULE_MASK_THREAD, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(VOXOsapiThread)));
        return nullptr;
    }
    if (name != nullptr) {
        // The record starts zeroed and its last byte is left out of the copy, so a cut name stays
        // terminated.
        std::strncpy(self->name, name, VOX_OSAPI_THREAD_NAME_MAX);
    }
    // Filled in before pthread_create, because the new thread may run and read the record before
    // that call returns.
    self->routine = routine;
    self->param = param;
    boundMallocArenas();

    // First with every setting; a binding or real-time priority the system refuses is dropped
    // (with a warning) rather than failing the thread.
    int error = EINVAL;
    // Attempt 0 uses all settings, attempt 1 drops the priority and attempt 2 the binding as well;
    // the stack size stays. Any creation error leads to the next attempt, and a success ends the
    // loop.
    for (int attempt = 0; attempt < 3 && error != 0; ++attempt) {
        const bool withBinding = attempt < 2;
        const bool withPriority = attempt < 1;
        Attributes attributes(priority, options, stackSize, cpuSet, withBinding, withPriority);
        if (!attributes.ok) {
            break;
        }
        error = pthread_create(&self->handle, &attributes.attr, threadMain, self.get());
        if (error != 0 && attempt < 2) {
            VOXLog_messageTemplate(VOXOsapiLog, VOX_LOG_BIT_WARN, VOX_OSAPI_SUBMODULE_MASK_THREAD,
                                   VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                   "thread \"%s\" with its %s (error %d); retrying without it\n",
                                   self->name, attempt == 0 ? "real-time priority" : "CPU binding", error);
        }
    }
    if (error != 0) {
        // EAGAIN covers two causes. When the probe shows no room for the stack, the shortage is
        // noted as ENOMEM and so counts as memory instead of threads; the log keeps the original
        // error number.
        const int cause = error == EAGAIN && !stackFits(stackSize) ? ENOMEM : error;
        (void) vox::osapi::noteShortage(cause, std::string("thread \"") + self->name + "\"", true);
        VOXLog_exceptionTemplate(VOXOsapiLog, VOX_OSAPI_SUBMODULE_MASK_THREAD, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                 "thread \"%s\" (error %d)\n", self->name, error);
        return nullptr;
    }
    // From here the caller owns the record and hands it back through VOXOsapiThread_delete.
    return self.release();
}

VOXDllExport VOXBoolean VOXOsapiThread_join(struct VOXOsapiThread *self, void **result)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    if (t_currentThread == self) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->joinMutex);
    if (!self->joined) {
        if (pthread_join(self->handle, nullptr) != 0) {
            return VOX_FALSE;
        }
        self->joined = true;
    }
    if (result != nullptr) {
        *result = self->result;
    }
    return VOX_TRUE;
}

VOXDllExport void VOXOsapiThread_delete(struct VOXOsapiThread *self)
{
    if (self == nullptr) {
        return;
    }
    if (t_currentThread == self) {
        // Deleted from its own routine: the thread releases the record when the routine returns.
        pthread_detach(pthread_self());
        self->releaseAtExit = true;
        return;
    }
    // The wait comes first because the running thread still uses the record.
    VOXOsapiThread_join(self, nullptr);
    heapDelete(self);
}

VOXDllExport const char *VOXOsapiThread_getName(const struct VOXOsapiThread *self)
{
    return self != nullptr ? self->name : "";
}

VOXDllExport void VOXOsapiThread_sleep(const struct VOXNtpTime *duration)
{
    if (duration == nullptr) {
        return;
    }
    const auto length = vox::osapi::toDuration(*duration);
    // sleep_for needs a finite length, so an empty duration becomes 100 years: 876000 hours, about
    // 3.15e18 nanoseconds, which still fits in 64 signed bits.
    std::this_thread::sleep_for(length ? *length : std::chrono::hours(24 * 365 * 100));
}

VOXDllExport uint64_t VOXOsapiThread_getCurrentThreadID(void)
{
    return static_cast<uint64_t>(gettid());
}

VOXDllExport VOXBoolean VOXOsapiCpuBitmap_equals(const struct VOXOsapiCpuBitmap *a, const struct VOXOsapiCpuBitmap *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::memcmp(a->bits, b->bits, sizeof(a->bits)) == 0 && a->rotation == b->rotation &&
           a->count == b->count && a->uses == b->uses;
}

VOXDllExport VOXBoolean VOXOsapiCpuBitmap_set(struct VOXOsapiCpuBitmap *self, int cpu)
{
    if (self == nullptr || cpu < 0 || cpu >= VOX_OSAPI_CPU_BITMAP_CPU_MAX) {
        return VOX_FALSE;
    }
    // CPU 37 is bit 5 of word 1. count rises only when the bit was clear, so setting a CPU twice
    // counts it once; cpuSetOf reads a count of 0 as no binding.
    const uint32_t bit = 1u << (cpu % 32);
    if ((self->bits[cpu / 32] & bit) == 0) {
        self->bits[cpu / 32] |= bit;
        ++self->count;
    }
    return VOX_TRUE;
}

VOXDllExport struct VOXOsapiThreadFactory *VOXOsapiThreadFactory_new(
        VOXOsapiThreadFactoryCreateFunction createFn, VOXOsapiThreadFactoryDestroyFunction deleteFn,
        void *userObject)
{
    if (createFn == nullptr || deleteFn == nullptr) {
        return nullptr;
    }
    return heapNew<VOXOsapiThreadFactory>(VOXOsapiThreadFactory{createFn, deleteFn, userObject});
}

VOXDllExport struct VOXOsapiThreadFactory *VOXOsapiThreadFactory_newDefault(void)
{
    return VOXOsapiThreadFactory_new(defaultCreate, defaultDestroy, nullptr);
}

VOXDllExport void *VOXOsapiThreadFactory_getUserObject(const struct VOXOsapiThreadFactory *self)
{
    return self != nullptr ? self->userObject : nullptr;
}

VOXDllExport void *VOXOsapiThreadFactory_createThread(
        struct VOXOsapiThreadFactory *self, const char *name, int priority, int options, int stackSize,
        const struct VOXOsapiCpuBitmap *cpuSet, VOXOsapiThreadOnSpawnedMethod routine, void *param)
{
    if (self == nullptr) {
        return nullptr;
    }
    // The handle is whatever createFn returns; it belongs to this factory and must go back through
    // destroyThread of the same one.
    return self->createFn(self, name, priority, options, stackSize, cpuSet, routine, param);
}

VOXDllExport void VOXOsapiThreadFactory_destroyThread(struct VOXOsapiThreadFactory *self, void *thread)
{
    if (self != nullptr && thread != nullptr) {
        self->deleteFn(self, thread);
    }
}

VOXDllExport void VOXOsapiThreadFactory_delete(struct VOXOsapiThreadFactory *self)
{
    heapDelete(self);
}

VOXDllExport struct VOXOsapiTssFactory *VOXOsapiThread_createTssFactory(struct VOXOsapiSemaphore *mutex)
{
    return heapNew<VOXOsapiTssFactory>(VOXOsapiTssFactory{mutex});
}

VOXDllExport void VOXOsapiThread_deleteTssFactory(struct VOXOsapiTssFactory *factory)
{
    if (factory == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_keyMutex);
        // Keys still open under this factory are closed here, otherwise their slots would stay in
        // use with no factory left to delete them. Values stored under them get no destructor call
        // at thread end.
        for (KeySlot &slot : g_keys) {
            if (slot.inUse.load(std::memory_order_relaxed) && slot.owner.load(std::memory_order_relaxed) == factory) {
                slot.inUse.store(false, std::memory_order_release);
                slot.destructor.store(nullptr, std::memory_order_release);
                slot.owner.store(nullptr, std::memory_order_relaxed);
            }
        }
    }
    heapDelete(factory);
}

VOXDllExport VOXOsapiTssKey VOXOsapiThread_getInvalidTssKey(void)
{
    return VOX_OSAPI_TSS_KEY_INVALID;
}

VOXDllExport VOXBoolean VOXOsapiThread_createKeyWithDtor(VOXOsapiTssKey *key, struct VOXOsapiTssFactory *factory,
                                                         VOXOsapiTssDestructor destructor)
{
    if (key == nullptr) {
        return VOX_FALSE;
    }
    *key = VOX_OSAPI_TSS_KEY_INVALID;
    if (factory == nullptr) {
        return VOX_FALSE;
    }
    const bool created = underFactory(factory, [&] {
        std::lock_guard<std::mutex> lock(g_keyMutex);
        for (uint32_t i = 0; i < VOX_OSAPI_TSS_KEY_MAX; ++i) {
            KeySlot &slot = g_keys[i];
            // The lowest free slot is taken, so a slot just freed is soon reused; the raised
            // generation is what sets the new key apart from the old one.
            if (slot.inUse.load(std::memory_order_relaxed)) {
                continue;
            }
            uint32_t generation = slot.generation.load(std::memory_order_relaxed) + 1;
            // Wraps from 2097151 to 1, skipping 0, which marks a slot that was never used and
            // which decode refuses.
            if (generation > kGenerationMax) {
                generation = 1;
            }
            slot.generation.store(generation, std::memory_order_release);
            slot.destructor.store(destructor, std::memory_order_release);
            slot.owner.store(factory, std::memory_order_relaxed);
            // Stored last: a reader that sees inUse set through its acquire load also sees the
            // generation and destructor stored above.
            slot.inUse.store(true, std::memory_order_release);
            *key = static_cast<VOXOsapiTssKey>((generation << kIndexBits) | i);
            return true;
        }
        return false;
    });
    if (!created) {
        VOXLog_exceptionTemplate(VOXOsapiLog, VOX_OSAPI_SUBMODULE_MASK_THREAD,
                                 VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "all %d TSS keys are in use\n",
                                 VOX_OSAPI_TSS_KEY_MAX);
    }
    return created ? VOX_TRUE : VOX_FALSE;
}

VOXDllExport VOXBoolean VOXOsapiThread_createKey(VOXOsapiTssKey *key, struct VOXOsapiTssFactory *factory)
{
    return VOXOsapiThread_createKeyWithDtor(key, factory, nullptr);
}

VOXDllExport VOXBoolean VOXOsapiThread_deleteKey(struct VOXOsapiTssFactory *factory, VOXOsapiTssKey key)
{
    if (factory == nullptr) {
        return VOX_FALSE;
    }
    return underFactory(factory, [&] {
               std::lock_guard<std::mutex> lock(g_keyMutex);
               return deleteKeyLocked(factory, key);
           })
            ? VOX_TRUE
            : VOX_FALSE;
}

VOXDllExport VOXBoolean VOXOsapiThread_isTssKeyValid(VOXOsapiTssKey key)
{
    KeyParts parts{};
    return decode(key, &parts) ? VOX_TRUE : VOX_FALSE;
}

VOXDllExport void *VOXOsapiThread_getTss(VOXOsapiTssKey key)
{
    KeyParts parts{};
    if (!decode(key, &parts)) {
        return nullptr;
    }
    ThreadValues::Entry *entries = t_values.entries(false);
    // The key is live, but this thread's entry may come from an earlier key of the slot or be
    // untouched; both read as null.
    if (entries == nullptr || entries[parts.index].generation != parts.generation) {
        return nullptr;
    }
    return entries[parts.index].value;
}

VOXDllExport VOXBoolean VOXOsapiThread_setTss(VOXOsapiTssKey key, void *value)
{
    KeyParts parts{};
    if (!decode(key, &parts)) {
        return VOX_FALSE;
    }
    // Storing null does not allocate: a thread without an array already reads null for every key,
    // so that case succeeds.
    ThreadValues::Entry *entries = t_values.entries(value != nullptr);
    if (entries == nullptr) {
        return value == nullptr ? VOX_TRUE : VOX_FALSE;
    }
    // The old value is overwritten without a destructor call, so releasing it is up to the caller.
    entries[parts.index] = ThreadValues::Entry{parts.generation, value};
    return VOX_TRUE;
}

VOXDllExport void VOXOsapiThread_enableTssDestructors(VOXBoolean enable)
{
    // Read when a thread ends, so the setting in force at that moment counts, not the one when a
    // value was stored.
    g_destructorsEnabled.store(enable != 0, std::memory_order_release);
}

VOXDllExport VOXBoolean VOXOsapiThread_tssDestructorsAreEnabled(void)
{
    return g_destructorsEnabled.load(std::memory_order_acquire) ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
