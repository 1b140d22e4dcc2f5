/* The stack-managed thread factory and the timing utilities. Threads of the factory run on stacks
 * from its allocator, filled with a marker byte before the thread starts; the first byte from the
 * low end that lost the marker shows how deep the stack went (stacks grow downward here). */
#include "redevadi/kova_utility/kova_utility_thread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_thread.h"
#include "osapi/osapi_time.h"
#include "redevadi/common/dds_c_string.h"

// One record per created thread, linked in its factory's list. createThread returns it as the
// thread handle and deleteThread frees it, so a pointer to it, or the name got from it, must not
// be used after the delete.
struct KOVA_StackManagedThread {
    struct KOVA_StackManagedThread *next;
    struct KOVA_StackManagedThread *prev;
    // Holds a usable id only once pthread_create has succeeded, which is what started records.
    pthread_t thread;
    bool started;
    char *name;
    // The low end of the stack, so offset 0 is the last byte a downward-growing stack would reach.
    unsigned char *stack;
    // The size the allocator settled on, which may differ from the one in the thread settings.
    DDS_Long stackSize;
    DDS_ThreadFactory_OnSpawnedMethod routine;
    void *param;
    void *userObject;                   /* the application's */
};

// Holds the created threads as a doubly linked list in creation order. The embedded
// DDS_ThreadFactory carries the record's own address as its data, which is how createThread and
// deleteThread find their way back to the list.
struct KOVA_StackManagedThreadFactory {
    struct DDS_ThreadFactory threadFactory;     /* first: the record's address is a DDS_ThreadFactory */
    struct KOVA_StackManagedThread *head;
    struct KOVA_StackManagedThread *tail;
    // Equals the length of the list and bounds the index in get_thread_at, so it changes together
    // with head and tail.
    DDS_Long count;
    // A copy of the caller's struct. The allocator_data it points to is not copied and must stay
    // valid as long as threads are created.
    struct KOVA_ThreadStackAllocator allocator;
};

namespace {

constexpr unsigned char kStackMarker = 0x3A;

// The default create_stack, used when the factory gets no allocator. It needs no allocator data
// and leaves the requested size as it is.
void *heapStack(void *, DDS_Long *size)
{
    void *stack = VOXOsapiHeap_malloc(static_cast<size_t>(*size));
    if (stack == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_OUT_OF_RESOURCES_s, "thread stack");
    }
    return stack;
}

// Runs on the new thread before the application's routine and passes the routine's result on as
// the thread's exit value.
void *trampoline(void *param)
{
    auto *thread = static_cast<KOVA_StackManagedThread *>(param);
    if (thread->name != nullptr) {
        // Linux refuses thread names longer than 15 characters plus the terminator, so the name is
        // cut first: "kova_receive_thread" shows as "kova_receive_th". The record keeps the full
        // name.
        char shortName[16];
        std::snprintf(shortName, sizeof(shortName), "%s", thread->name);
        // Uses pthread_self() because the new thread may get here before pthread_create has stored
        // the id in the record.
        pthread_setname_np(pthread_self(), shortName);
    }
    return thread->routine(thread->param);
}

void releaseThread(KOVA_StackManagedThread *thread)
{
    DDS_String_free(thread->name);
    VOXOsapiHeap_freeStructure(thread);
}

/* A thread record that could not be completed: released, and both layers' failures told under
 * the creating operation's name. */
void failThread(KOVA_StackManagedThread *thread)
{
    releaseThread(thread);
    const char *method = "KOVA_StackManagedThreadFactory_createThread";
    DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "KOVA_StackManagedThread object");
    DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_INITIALIZE_FAILURE_s, "KOVA_StackManagedThread");
}

}  // namespace

extern "C" {

// Takes a stack from the allocator, fills it with the marker, starts the thread on it and only
// then links the record, so the list holds started threads only. Returns the record as the handle,
// or NULL with the failure logged. A null name becomes an empty one, and param is passed on
// unchecked.
void *KOVA_StackManagedThreadFactory_createThread(void *factoryData, const char *name,
                                                  const DDS_ThreadSettings_t *settings,
                                                  DDS_ThreadFactory_OnSpawnedMethod routine, void *param)
{
    auto *self = static_cast<KOVA_StackManagedThreadFactory *>(factoryData);
    if (self == nullptr || settings == nullptr || routine == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : settings == nullptr ? "settings" : "routine");
        return nullptr;
    }
    // A stack_size of -1 asks for the default. Another value below the system minimum is raised to
    // it, so 0 ends up as PTHREAD_STACK_MIN.
    DDS_Long size = settings->stack_size == -1 ? KOVA_STACK_MANAGED_THREAD_DEFAULT_STACK_SIZE : settings->stack_size;
    if (size < static_cast<DDS_Long>(PTHREAD_STACK_MIN)) {
        size = static_cast<DDS_Long>(PTHREAD_STACK_MIN);
    }
    // The size goes in by address and the allocator may change it. From here on the returned size
    // is the one filled, given to the thread and recorded.
    auto *stack = static_cast<unsigned char *>(self->allocator.create_stack(self->allocator.allocator_data, &size));
    // A size of zero or less is refused here because the casts to size_t below would turn a
    // negative one into a huge length.
    if (stack == nullptr || size <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "!create stack from KOVA_ThreadStackAllocator");
        return nullptr;
    }
    KOVA_StackManagedThread *thread = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&thread, struct KOVA_StackManagedThread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_OUT_OF_RESOURCES_s, "KOVA_StackManagedThread");
        return nullptr;
    }
    // Zeroing leaves next, userObject and started in their empty state; the last record of the
    // list relies on a null next.
    std::memset(static_cast<void *>(thread), 0, sizeof(*thread));
    thread->name = DDS_String_dup(name != nullptr ? name : "");
    if (thread->name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "copy thread name");
        failThread(thread);
        return nullptr;
    }
    thread->stack = stack;
    thread->stackSize = size;
    thread->routine = routine;
    thread->param = param;
    // Has to come before pthread_create: filling later would overwrite the frames of the running
    // thread.
    std::memset(stack, kStackMarker, static_cast<size_t>(size));

    /* First with the CPU set; a binding the system refuses is reported and dropped. */
    VOXOsapiCpuBitmap cpus {};
    // Binding is tried only if the settings convert and name at least one CPU; otherwise the loop
    // starts at attempt 1, which sets no affinity.
    const bool wantBinding = DDS_ThreadSettings_cpuListToBitmap(&cpus, settings) == DDS_RETCODE_OK && cpus.count > 0;
    int error = 0;
    for (int attempt = wantBinding ? 0 : 1; attempt < 2; ++attempt) {
        // Built anew for each attempt, so the second one does not inherit the affinity of the
        // first.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        /* A stack the system cannot run on (the allocator may shrink the size) is refused: the
         * thread would otherwise run on a stack of the system's, and its use would read as 0. */
        error = pthread_attr_setstack(&attr, stack, static_cast<size_t>(size));
        if (error != 0) {
            pthread_attr_destroy(&attr);
            // No second attempt here: it would offer the same stack and size again. The error
            // stays set and leads to the failure path below.
            break;
        }
        if (attempt == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu = 0; cpu < VOX_OSAPI_CPU_BITMAP_CPU_MAX && cpu < CPU_SETSIZE; ++cpu) {
                // The bitmap is made of 32-bit words: CPU 37 is bit 5 of word 1.
                if ((cpus.bits[cpu / 32] >> (cpu % 32)) & 1u) {
                    CPU_SET(cpu, &set);
                }
            }
            pthread_attr_setaffinity_np(&attr, sizeof(set), &set);
        }
        error = pthread_create(&thread->thread, &attr, trampoline, thread);
        pthread_attr_destroy(&attr);
        if (error == 0) {
            break;
        }
        if (attempt == 0) {
            DDSLog_warn(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_ss, "CPU binding refused for thread",
                        thread->name);
        }
    }
    if (error != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_CREATE_FAILURE_s, "thread");
        // The record is not linked yet, so the list and the count need no repair.
        failThread(thread);
        return nullptr;
    }
    thread->started = true;
    // Appending at the tail keeps the list in creation order, which get_thread_at and the summary
    // follow.
    thread->prev = self->tail;
    if (self->tail != nullptr) {
        self->tail->next = thread;
    } else {
        self->head = thread;
    }
    self->tail = thread;
    ++self->count;
    return thread;
}

// Unlinks the record, waits for the thread to end and frees the record. The join blocks until the
// routine returns, so the routine must already have been told to finish. Stack usage has to be
// read before this call. A null factory or handle is ignored.
void KOVA_StackManagedThreadFactory_deleteThread(void *factoryData, void *handle)
{
    auto *self = static_cast<KOVA_StackManagedThreadFactory *>(factoryData);
    auto *thread = static_cast<KOVA_StackManagedThread *>(handle);
    if (self == nullptr || thread == nullptr) {
        return;
    }
    // A missing neighbour means the record is at that end of the list, so head or tail moves
    // instead. Removing the only record sets both to NULL.
    if (thread->prev != nullptr) {
        thread->prev->next = thread->next;
    } else {
        self->head = thread->next;
    }
    if (thread->next != nullptr) {
        thread->next->prev = thread->prev;
    } else {
        self->tail = thread->prev;
    }
    --self->count;
    if (thread->started) {
        // The thread still reads its record in the trampoline, so the record may be freed only
        // after the join.
        pthread_join(thread->thread, nullptr);
    }
    releaseThread(thread);
}

// Creates an empty factory. NULL selects the heap allocator; a given allocator must have a
// create_stack, or NULL is returned with the failure logged.
struct KOVA_StackManagedThreadFactory *KOVA_StackManagedThreadFactory_new(const struct KOVA_ThreadStackAllocator *allocator)
{
    if (allocator != nullptr && allocator->create_stack == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "allocator->create_stack");
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_INITIALIZE_FAILURE_s,
                         "KOVA_StackManagedThreadFactory object");
        return nullptr;
    }
    KOVA_StackManagedThreadFactory *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct KOVA_StackManagedThreadFactory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_OUT_OF_RESOURCES_s, "KOVA_StackManagedThreadFactory");
        return nullptr;
    }
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->allocator = allocator != nullptr ? *allocator : KOVA_ThreadStackAllocator {nullptr, heapStack};
    // The factory passes itself as the data that both callbacks receive as factoryData.
    self->threadFactory = DDS_ThreadFactory {self, KOVA_StackManagedThreadFactory_createThread,
                                             KOVA_StackManagedThreadFactory_deleteThread};
    return self;
}

// Frees the factory record alone and does not walk the list. Delete the threads first, since
// deleteThread still needs the factory to unlink them.
void KOVA_StackManagedThreadFactory_delete(struct KOVA_StackManagedThreadFactory *self)
{
    if (self != nullptr) {
        VOXOsapiHeap_freeStructure(self);
    }
}

// The result points into the factory and is valid only until the factory is deleted.
struct DDS_ThreadFactory *KOVA_StackManagedThreadFactory_as_thread_factory(struct KOVA_StackManagedThreadFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->threadFactory;
}

DDS_Long KOVA_StackManagedThreadFactory_get_thread_count(struct KOVA_StackManagedThreadFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    return self->count;
}

// Walks from the head, so index 0 is the oldest thread still listed. Deleting a thread shifts the
// later ones: with A, B and C, index 1 gives C once B is gone.
struct KOVA_StackManagedThread *KOVA_StackManagedThreadFactory_get_thread_at(struct KOVA_StackManagedThreadFactory *self,
                                                                            DDS_Long index)
{
    if (self == nullptr || index < 0 || index >= self->count) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "index");
        return nullptr;
    }
    KOVA_StackManagedThread *thread = self->head;
    for (DDS_Long i = 0; i < index && thread != nullptr; ++i) {
        thread = thread->next;
    }
    return thread;
}

void KOVA_StackManagedThreadFactory_print_threads_stack_summary(struct KOVA_StackManagedThreadFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    std::printf("KOVA_StackManagedThreadFactory: stack summary of created threads shown below:\n");
    for (KOVA_StackManagedThread *thread = self->head; thread != nullptr; thread = thread->next) {
        std::printf("thread: %s, stack size: %u bytes, stack usage: %u bytes\n", thread->name,
                    static_cast<unsigned>(thread->stackSize),
                    static_cast<unsigned>(KOVA_StackManagedThread_get_stack_usage_max(thread)));
    }
    std::fflush(stdout);
}

const char *KOVA_StackManagedThread_get_name(struct KOVA_StackManagedThread *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->name;
}

// The error value 0xFFFFFFFF cannot be mistaken for a size, because a recorded size is a positive
// DDS_Long.
DDS_UnsignedLong KOVA_StackManagedThread_get_stack_size(struct KOVA_StackManagedThread *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0xFFFFFFFFu;
    }
    return static_cast<DDS_UnsignedLong>(self->stackSize);
}

// Scans upward from the low end to the first byte that is no longer the marker. With a 65536-byte
// stack first changed at offset 61440, the usage is 4096. The value is the deepest point reached
// so far, not the current depth, and a stack still filled with the marker gives 0. The less of the
// stack was used, the longer the scan.
DDS_UnsignedLong KOVA_StackManagedThread_get_stack_usage_max(struct KOVA_StackManagedThread *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0xFFFFFFFFu;
    }
    for (DDS_Long offset = 0; offset < self->stackSize; ++offset) {
        if (self->stack[offset] != kStackMarker) {
            return static_cast<DDS_UnsignedLong>(self->stackSize - offset);
        }
    }
    return 0;
}

// Stores the pointer only: deleting the thread does not free the object, which stays with the
// application.
void KOVA_StackManagedThread_setUserObjectI(struct KOVA_StackManagedThread *self, void *object)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->userObject = object;
}

void *KOVA_StackManagedThread_getUserObjectI(struct KOVA_StackManagedThread *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->userObject;
}

void KOVA_Utility_sleep(const struct DDS_Duration_t *duration)
{
    if (duration == nullptr) {
        return;
    }
    VOXNtpTime ntp {};
    DDS_Duration_to_ntp_time(duration, &ntp);
    VOXOsapiThread_sleep(&ntp);
}

// Keeps the CPU busy for count passes. For a wait of a given length, multiply the microseconds by
// KOVA_Utility_get_spin_per_microsecond().
void KOVA_Utility_spin(DDS_UnsignedLongLong count)
{
    for (DDS_UnsignedLongLong i = 0; i < count; ++i) {
        // The volatile accesses must be carried out on each pass, which stops the compiler from
        // removing the loop.
        volatile DDS_UnsignedLongLong a = 3;
        volatile DDS_UnsignedLongLong b = 1;
        volatile DDS_UnsignedLongLong product = (a / b) * i;
        (void) product;
    }
}

// The first call runs the measurement, five runs of 200000 passes, and later calls return the
// stored result. Initialization of a static local is thread-safe, so concurrent first callers wait
// for the one measuring.
DDS_UnsignedLongLong KOVA_Utility_get_spin_per_microsecond(void)
{
    /* Measured once: the loop of a fixed length, timed on the monotonic clock, the fastest of a
     * few runs (the others were interrupted). */
    static const DDS_UnsignedLongLong perMicrosecond = [] {
        constexpr DDS_UnsignedLongLong kIterations = 200000;
        double best = 0.0;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            KOVA_Utility_spin(kIterations);
            const auto elapsed =
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            // A run the clock shows as taking no time is left out, which avoids a division by
            // zero.
            if (elapsed > 0.0) {
                // 200000 passes in 400 microseconds give a rate of 500. The highest rate belongs
                // to the fastest run.
                const double rate = static_cast<double>(kIterations) / elapsed;
                best = rate > best ? rate : best;
            }
        }
        // The fraction is cut off, so a rate below one pass per microsecond comes out as 0.
        return static_cast<DDS_UnsignedLongLong>(best);
    }();
    return perMicrosecond;
}

}  // extern "C"
