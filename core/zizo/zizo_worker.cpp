/* Workers, exclusive areas, per-worker objects and the worker factory. */
#include "zizo/zizo_worker.h"

#include <climits>
#include <cstdio>
#include <new>

#include "zizo/zizo_worker_impl.h"
#include "zizo/zizo_worker_per_thread.h"

namespace zizo {

// Works on a local pointer and writes *array only on success, so callers update their capacity
// after a true result. Added elements are zeroed, and callers depend on it: a null entry marks a
// free description index or a worker slot without an object.
bool resizeHeapArray(void **array, size_t oldCount, size_t count, size_t elementSize)
{
    // Refuses a byte count that would wrap around size_t. The count is tested first so that zero
    // is never used as a divisor.
    if (count != 0 && elementSize > SIZE_MAX / count) {
        return false;
    }
    void *block = *array;
    if (!VOXOsapiHeap_reallocateMemoryInternal(&block, count * elementSize, -1, block != nullptr ? 1 : 0, 0,
                                               "VOXOsapiHeap_reallocateArray", VOX_OSAPI_HEAP_TAG_ARRAY,
                                               "ZIZO array element")) {
        return false;
    }
    if (count > oldCount) {
        std::memset(static_cast<unsigned char *>(block) + oldCount * elementSize, 0,
                    (count - oldCount) * elementSize);
    }
    *array = block;
    return true;
}

void freeHeapArray(void *array)
{
    if (array != nullptr) {
        VOXOsapiHeap_freeArray(array);
    }
}

// The text must not be NULL. The caller owns the copy and gives it back with
// VOXOsapiHeap_freeString; NULL means the allocation failed.
char *duplicateString(const char *text)
{
    size_t length = std::strlen(text);
    char *copy = nullptr;
    if (!VOXOsapiHeap_allocateString(&copy, length)) {
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace zizo

namespace {

// Source of serials for factories and workers alike. Addresses can be reused after a deletion but
// serials are not, which lets isWorkerAlive tell a new worker from a dead one at the same address.
std::atomic<uint64_t> g_nextSerial{1};
// Not owned: replacing it deletes nothing, and ZIZOWorkerFactory_delete clears it only while it
// still names the factory being deleted.
std::atomic<ZIZOWorkerFactory *> g_processWorkerFactory{nullptr};

// Must stay above zero, because ZIZOWorker_enterExclusiveArea grows the stack by doubling its
// capacity.
constexpr int32_t kInitialHeldCapacity = 8;

/* Intrusive doubly linked lists with a head pointer. */
template <typename T>
void linkFirst(T *&head, T *node)
{
    node->previous = nullptr;
    node->next = head;
    if (head != nullptr) {
        head->previous = node;
    }
    head = node;
}

// The node must be in the list of this head: a node without a predecessor is taken for the first
// one and the head is overwritten. The node's own links are cleared, so a loop that removes nodes
// has to read next beforehand.
template <typename T>
void unlink(T *&head, T *node)
{
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        head = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    }
    node->next = nullptr;
    node->previous = nullptr;
}

// Compares addresses and never reads through the node asked for, so a pointer of unknown origin
// can be looked up before it is used.
template <typename T>
bool contains(const T *head, const T *node)
{
    for (const T *each = head; each != nullptr; each = each->next) {
        if (each == node) {
            return true;
        }
    }
    return false;
}

/* ---- Exclusive areas ---- */

ZIZOExclusiveArea *newExclusiveArea(ZIZOWorkerFactory *factory, int32_t level, const char *name)
{
    ZIZOExclusiveArea *ea = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&ea, struct ZIZOExclusiveArea)) {
        return nullptr;
    }
    // Both allocations come before the constructor runs, so the failure path has only raw memory
    // to give back.
    char *copy = zizo::duplicateString(name != nullptr ? name : ZIZO_EXCLUSIVE_AREA_UNNAMED);
    if (copy == nullptr) {
        VOXOsapiHeap_freeStructure(ea);
        return nullptr;
    }
    // Constructs the mutex and the atomic owner inside heap memory; deleteExclusiveArea calls the
    // matching destructor by hand. The fields are set afterwards so that construction cannot reset
    // them.
    new (ea) ZIZOExclusiveArea();
    ea->factory = factory;
    ea->level = level;
    ea->name = copy;
    ea->depth = 0;
    return ea;
}

// The area must already be out of its factory's list and held by nobody, since a mutex must not be
// destroyed while locked.
void deleteExclusiveArea(ZIZOExclusiveArea *ea)
{
    VOXOsapiHeap_freeString(ea->name);
    ea->~ZIZOExclusiveArea();
    VOXOsapiHeap_freeStructure(ea);
}

// A default-constructed thread id stands for no owner. The answer is a snapshot that lasts only as
// long as no other thread can enter or leave the area.
bool isHeld(const ZIZOExclusiveArea *ea)
{
    return ea->owner.load(std::memory_order_relaxed) != std::thread::id();
}

/* Index of the last entry of `ea` in the worker's stack, or -1. */
int32_t findHeld(const ZIZOWorker *worker, const ZIZOExclusiveArea *ea)
{
    // An area entered several times has one entry for each time, and searching from the top finds
    // the latest.
    for (int32_t i = worker->heldCount - 1; i >= 0; --i) {
        if (worker->held[i] == ea) {
            return i;
        }
    }
    return -1;
}

// Scans the whole stack because the top entry need not have the highest level: re-entering a lower
// area puts it on top. Entering levels 1, 2 and then the first area again leaves 1, 2, 1, whose
// highest is 2.
int32_t highestHeldLevel(const ZIZOWorker *worker)
{
    int32_t highest = ZIZO_EXCLUSIVE_AREA_LEVEL_NONE;
    for (int32_t i = 0; i < worker->heldCount; ++i) {
        if (worker->held[i]->level > highest) {
            highest = worker->held[i]->level;
        }
    }
    return highest;
}

/* Leaves every area the worker still holds on the calling thread (a worker being destroyed must
 * not keep other threads out for ever); areas held on another thread cannot be released here. */
void releaseHeldAreas(ZIZOWorker *worker)
{
    if (worker->heldCount == 0) {
        return;
    }
    VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, worker->name);
    std::thread::id me = std::this_thread::get_id();
    // Depth drops once for each entry removed, and the mutex is unlocked only at zero, because
    // another worker on this thread may have entered the same area too.
    while (worker->heldCount > 0) {
        ZIZOExclusiveArea *ea = worker->held[--worker->heldCount];
        if (ea->owner.load(std::memory_order_relaxed) == me && --ea->depth == 0) {
            // The owner is cleared while the mutex is still locked; after the unlock this store
            // could wipe out the id of the next owner.
            ea->owner.store(std::thread::id(), std::memory_order_relaxed);
            ea->mutex.unlock();
        }
    }
}

/* ---- Workers ---- */

/* Destroys the worker's objects and frees it; the worker is no longer in its factory's list. */
void deleteWorkerBody(ZIZOWorker *worker)
{
    // Comes first so that the destroy functions below get a worker that holds no area but still
    // has its name, stack and slots.
    releaseHeldAreas(worker);
    for (int32_t i = 0; i < worker->objectCapacity; ++i) {
        ZIZOObjectSlot slot = worker->objects[i];
        if (slot.object != nullptr) {
            // The slot is emptied before the call, working from a copy, so a destroy function that
            // looks this object up with ZIZOWorker_getObject gets NULL instead of the object being
            // destroyed.
            worker->objects[i].object = nullptr;
            if (slot.destroyFn != nullptr) {
                slot.destroyFn(slot.object, slot.param, worker);
            }
        }
    }
    zizo::freeHeapArray(worker->objects);
    zizo::freeHeapArray(worker->held);
    VOXOsapiHeap_freeString(worker->name);
    VOXOsapiHeap_freeStructure(worker);
}

/* Takes the worker out of its factory's list when it is there (and still the same worker).
 * The caller holds the factory's mutex. */
bool unlinkWorkerLocked(ZIZOWorkerFactory *factory, ZIZOWorker *worker)
{
    // unlink writes through the node, so membership is settled first; a worker that is not in the
    // list is reported without being read.
    if (!contains(factory->workers, worker)) {
        return false;
    }
    unlink(factory->workers, worker);
    // Raised when a worker is removed here or when ZIZOWorkerFactory_delete takes the whole list,
    // not when one is created. The release order makes the list change visible to a thread that
    // reads the new value with acquire.
    factory->workerEpoch.fetch_add(1, std::memory_order_release);
    return true;
}

/* ---- The process list of live factories (for per-thread workers that outlive a factory) ---- */

std::mutex g_registryMutex;
// Protected by g_registryMutex. When both locks are needed, the registry mutex is taken before a
// factory's mutex.
ZIZOWorkerFactory *g_registry = nullptr;

}  // namespace

namespace zizo {

// The caller holds the factory's mutex, as this walks the worker list. The serial is read from the
// list's own node, so the worker argument may point to freed memory, and a newer worker at the
// same address is refused.
bool isWorkerAlive(ZIZOWorkerFactory *factory, const ZIZOWorker *worker, uint64_t serial)
{
    for (const ZIZOWorker *each = factory->workers; each != nullptr; each = each->next) {
        if (each == worker) {
            return each->serial == serial;
        }
    }
    return false;
}

// The factory is named by serial because it may be gone when the thread ends; no match then means
// its deletion has dealt with the worker. The registry lock is held throughout, so neither the
// destructor nor the objects' destroy functions may create or delete a factory here: that would
// lock the same mutex again.
void destroyOwnedWorkerAtThreadExit(uint64_t factorySerial, ZIZOWorker *worker, uint64_t workerSerial)
{
    std::lock_guard<std::mutex> registryLock(g_registryMutex);
    for (ZIZOWorkerFactory *factory = g_registry; factory != nullptr; factory = factory->next) {
        if (factory->serial != factorySerial) {
            continue;
        }
        const ZIZOThreadExitWorkerDestructor destructor =
                factory->threadExitDestructor.load(std::memory_order_acquire);
        bool unlinked = false;
        bool alive = false;
        {
            std::lock_guard<std::mutex> lock(factory->mutex);
            alive = isWorkerAlive(factory, worker, workerSerial);
            // Without a destructor the check and the removal share one critical section, leaving
            // no gap in which another thread could destroy the worker. With a destructor the
            // worker stays listed, because destroying it through the factory requires finding it
            // there.
            unlinked = alive && destructor == nullptr && unlinkWorkerLocked(factory, worker);
        }
        if (alive && destructor != nullptr) {
            /* Outside the factory's mutex (the destructor destroys through the factory), still
             * under the registry lock. */
            destructor(worker);
            return;
        }
        /* Still under the registry lock, so the factory (and the areas the worker may hold)
         * cannot go away meanwhile. */
        if (unlinked) {
            deleteWorkerBody(worker);
        }
        return;
    }
}

}  // namespace zizo

extern "C" {

/* ---- Worker factory ---- */

struct ZIZOWorkerFactory *ZIZOWorkerFactory_newWithProperty(
        const struct ZIZOWorkerFactoryProperty *property, const char *name)
{
    static const ZIZOWorkerFactoryProperty kDefault = ZIZO_WORKER_FACTORY_PROPERTY_DEFAULT;
    if (property == nullptr) {
        property = &kDefault;
    }
    // Zero initial objects is a valid setting: createObjectForWorker then starts growing from one
    // slot. The maximum must be at least 1 and no smaller than the initial count.
    if (property->maxObjectsPerWorker < 1 || property->initialObjectsPerWorker < 0 ||
        property->initialObjectsPerWorker > property->maxObjectsPerWorker) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                  "worker factory property {initial %d, max %d}\n",
                                  property->initialObjectsPerWorker, property->maxObjectsPerWorker);
        return nullptr;
    }
    ZIZOWorkerFactory *factory = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&factory, struct ZIZOWorkerFactory)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s, "worker factory");
        return nullptr;
    }
    char *copy = zizo::duplicateString(name != nullptr ? name : "");
    if (copy == nullptr) {
        VOXOsapiHeap_freeStructure(factory);
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s, "worker factory name");
        return nullptr;
    }
    // Runs after the steps that can fail, so the error paths above free raw memory without a
    // destructor call. Fields are filled afterwards because value-initialization may clear them.
    new (factory) ZIZOWorkerFactory();
    factory->serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    factory->name = copy;
    factory->initialObjectsPerWorker = property->initialObjectsPerWorker;
    factory->maxObjectsPerWorker = property->maxObjectsPerWorker;
    factory->workerEpoch.store(0, std::memory_order_relaxed);
    factory->threadExitDestructor.store(nullptr, std::memory_order_relaxed);

    // The factory joins the registry only once it is complete, since from here on an ending thread
    // can find it by its serial.
    std::lock_guard<std::mutex> registryLock(g_registryMutex);
    linkFirst(g_registry, factory);
    return factory;
}

// Detaches the factory from everything that could lead to it, then destroys workers, descriptions
// and areas in that order. The workers' objects are destroyed while the factory still exists, so
// destroy functions can reach it. Other threads must have stopped using the factory, its workers
// and its areas.
void ZIZOWorkerFactory_delete(struct ZIZOWorkerFactory *self)
{
    if (self == nullptr) {
        return;
    }
    {
        /* Out of the process list first: a thread that ends from now on leaves its worker of
         * this factory to the deletion below. */
        std::lock_guard<std::mutex> registryLock(g_registryMutex);
        unlink(g_registry, self);
    }
    ZIZOWorkerFactory *expected = self;
    // The exchange succeeds only if the process slot still holds this factory, so another factory
    // set in its place is left alone.
    g_processWorkerFactory.compare_exchange_strong(expected, nullptr);
    zizo::forgetFactoryOnThisThread(self->serial);

    ZIZOWorker *workers = nullptr;
    ZIZOExclusiveArea *areas = nullptr;
    {
        // The lists are detached under the mutex but walked after it is released, so destroy
        // functions may call factory functions that lock it.
        std::lock_guard<std::mutex> lock(self->mutex);
        workers = self->workers;
        areas = self->areas;
        self->workers = nullptr;
        self->areas = nullptr;
        self->workerEpoch.fetch_add(1, std::memory_order_release);
    }
    while (workers != nullptr) {
        // Read beforehand because deleteWorkerBody frees the node.
        ZIZOWorker *next = workers->next;
        deleteWorkerBody(workers);
        workers = next;
    }
    for (int32_t i = 0; i < self->descriptionCapacity; ++i) {
        // Entries are null where a description was destroyed earlier or where the table was grown
        // ahead of use.
        if (self->descriptions[i] != nullptr) {
            VOXOsapiHeap_freeStructure(self->descriptions[i]);
        }
    }
    zizo::freeHeapArray(self->descriptions);
    // Areas come after the workers because releaseHeldAreas still reads and unlocks the areas a
    // worker holds.
    while (areas != nullptr) {
        ZIZOExclusiveArea *next = areas->next;
        if (isHeld(areas)) {
            /* Destroying a held lock would leave its holder with freed memory. */
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s,
                             areas->name);
        } else {
            deleteExclusiveArea(areas);
        }
        areas = next;
    }
    VOXOsapiHeap_freeString(self->name);
    self->~ZIZOWorkerFactory();
    VOXOsapiHeap_freeStructure(self);
}

const char *ZIZOWorkerFactory_getName(const struct ZIZOWorkerFactory *self)
{
    return self != nullptr ? self->name : nullptr;
}

struct ZIZOWorker *ZIZOWorkerFactory_createWorker(struct ZIZOWorkerFactory *self, const char *name)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "worker factory");
        return nullptr;
    }
    ZIZOWorker *worker = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&worker, struct ZIZOWorker)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s, "worker");
        return nullptr;
    }
    worker->name = zizo::duplicateString(name != nullptr ? name : ZIZO_WORKER_UNNAMED);
    void *held = nullptr;
    // If the name failed, the array is not attempted; if the array failed, the name is released
    // below. Either way only what was obtained is freed.
    if (worker->name == nullptr ||
        !zizo::resizeHeapArray(&held, 0, kInitialHeldCapacity, sizeof(ZIZOExclusiveArea *))) {
        if (worker->name != nullptr) {
            VOXOsapiHeap_freeString(worker->name);
        }
        VOXOsapiHeap_freeStructure(worker);
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s, "worker");
        return nullptr;
    }
    worker->held = static_cast<ZIZOExclusiveArea **>(held);
    worker->heldCapacity = kInitialHeldCapacity;
    worker->heldCount = 0;
    worker->factory = self;
    worker->serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    worker->logCategory = 0;
    // No slots are allocated yet: createObjectForWorker makes them when the first object is asked
    // for, so a worker that uses none costs nothing extra.
    worker->objects = nullptr;
    worker->objectCapacity = 0;

    // Only the linking needs the lock; the worker is fully built before other threads can find it
    // in the list.
    std::lock_guard<std::mutex> lock(self->mutex);
    linkFirst(self->workers, worker);
    return worker;
}

void ZIZOWorkerFactory_setThreadExitDestructor(struct ZIZOWorkerFactory *self,
                                               ZIZOThreadExitWorkerDestructor destructor)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "worker factory");
        return;
    }
    // Pairs with the acquire load in destroyOwnedWorkerAtThreadExit. Passing NULL brings back the
    // plain removal and deletion done there.
    self->threadExitDestructor.store(destructor, std::memory_order_release);
}

// Removes the worker from the list under the mutex and destroys it after releasing the mutex, so
// its destroy functions may use the factory. Whoever unlinks the worker owns its destruction: a
// second call for the same worker does not find it and returns 0.
int ZIZOWorkerFactory_destroyWorkerEx(struct ZIZOWorkerFactory *self, struct ZIZOWorker *worker,
                                      struct ZIZOWorker *actingWorker)
{
    (void) actingWorker;
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "worker factory" : "worker");
        return 0;
    }
    bool unlinked = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        unlinked = unlinkWorkerLocked(self, worker);
    }
    if (!unlinked) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "worker not of this worker factory");
        return 0;
    }
    zizo::forgetWorkerOnThisThread(self->serial, worker);
    deleteWorkerBody(worker);
    return 1;
}

// The level decides when the area may be entered: a worker that does not hold it yet must hold
// only lower levels.
struct ZIZOExclusiveArea *ZIZOWorkerFactory_createExclusiveAreaEx(
        struct ZIZOWorkerFactory *self, int32_t level, const char *name)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "worker factory");
        return nullptr;
    }
    ZIZOExclusiveArea *ea = newExclusiveArea(self, level, name);
    if (ea == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_CREATION_FAILURE_s,
                         name != nullptr ? name : ZIZO_EXCLUSIVE_AREA_UNNAMED);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    linkFirst(self->areas, ea);
    return ea;
}

int ZIZOWorkerFactory_destroyExclusiveArea(struct ZIZOWorkerFactory *self, struct ZIZOExclusiveArea *ea)
{
    if (self == nullptr || ea == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "worker factory" : "exclusive area");
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Must precede the isHeld test, which reads the area: a pointer not in the list may not
        // name an area at all.
        if (!contains(self->areas, ea)) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_DESTRUCTION_FAILURE_s,
                             "exclusive area not of this worker factory");
            return 0;
        }
        // A held area is refused at once instead of waited for, and it stays in the factory, so
        // the call can be repeated once the area has been left.
        if (isHeld(ea)) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, ea->name);
            return 0;
        }
        unlink(self->areas, ea);
    }
    deleteExclusiveArea(ea);
    return 1;
}

// Registers how to make an object but makes none; each worker gets its own from
// ZIZOWorker_assertObject. The index chosen here is the slot of that object in every worker's
// array.
struct ZIZOObjectPerWorker *ZIZOWorkerFactory_createObjectPerWorker(
        struct ZIZOWorkerFactory *self, ZIZOObjectPerWorkerCreateFunction createFn,
        ZIZOObjectPerWorkerDestroyFunction destroyFn, void *param)
{
    if (self == nullptr || createFn == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "worker factory" : "create function");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    int32_t index = 0;
    // The lowest free index is taken, which keeps the workers' arrays short. Reusing one is
    // possible because ZIZOWorkerFactory_destroyObjectPerWorker empties that slot in each worker
    // before freeing the index.
    while (index < self->descriptionCapacity && self->descriptions[index] != nullptr) {
        ++index;
    }
    if (index >= self->maxObjectsPerWorker) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "objects per worker (max %d)\n",
                                  self->maxObjectsPerWorker);
        return nullptr;
    }
    if (index == self->descriptionCapacity) {
        // The table grows 4, 8, 16 and so on, cut at the maximum: with a maximum of 6 it goes from
        // 4 to 6. The index is already known to be below the maximum, so the new capacity always
        // has room for it.
        int32_t capacity = self->descriptionCapacity == 0 ? 4 : self->descriptionCapacity * 2;
        if (capacity > self->maxObjectsPerWorker) {
            capacity = self->maxObjectsPerWorker;
        }
        void *table = self->descriptions;
        if (!zizo::resizeHeapArray(&table, static_cast<size_t>(self->descriptionCapacity),
                                   static_cast<size_t>(capacity), sizeof(ZIZOObjectPerWorker *))) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_CREATE_OBJECT_FAILURE);
            return nullptr;
        }
        // Stored at once because the old table may have moved. If the next allocation fails the
        // larger table is kept, its new entries being null and therefore free.
        self->descriptions = static_cast<ZIZOObjectPerWorker **>(table);
        self->descriptionCapacity = capacity;
    }
    ZIZOObjectPerWorker *description = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&description, struct ZIZOObjectPerWorker)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_CREATE_OBJECT_FAILURE);
        return nullptr;
    }
    description->factory = self;
    description->index = index;
    description->createFn = createFn;
    description->destroyFn = destroyFn;
    description->param = param;
    self->descriptions[index] = description;
    return description;
}

// Destroys this object in each worker of the factory before freeing the description. Unlike worker
// deletion, it calls destroyFn with the factory's mutex held, so that function must not create or
// destroy workers, areas or descriptions of this factory, nor make a new per-worker object: each
// of these locks the same mutex.
void ZIZOWorkerFactory_destroyObjectPerWorker(struct ZIZOWorkerFactory *self,
                                              struct ZIZOObjectPerWorker *description,
                                              struct ZIZOWorker *worker)
{
    (void) worker;
    if (self == nullptr || description == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    int32_t index = description->index;
    if (description->factory != self || index < 0 || index >= self->descriptionCapacity ||
        self->descriptions[index] != description) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "per-worker object not of this worker factory");
        return;
    }
    for (ZIZOWorker *each = self->workers; each != nullptr; each = each->next) {
        // Arrays grow separately for each worker, so one that never needed this index may be too
        // short to have the slot.
        if (index < each->objectCapacity && each->objects[index].object != nullptr) {
            ZIZOObjectSlot slot = each->objects[index];
            // Emptied before the call, so a lookup from within destroyFn finds no object.
            each->objects[index] = ZIZOObjectSlot{nullptr, nullptr, nullptr};
            if (slot.destroyFn != nullptr) {
                slot.destroyFn(slot.object, slot.param, each);
            }
        }
    }
    self->descriptions[index] = nullptr;
    VOXOsapiHeap_freeStructure(description);
}

void ZIZOWorkerGlobals_setWorkerFactory(struct ZIZOWorkerFactory *factory)
{
    g_processWorkerFactory.store(factory, std::memory_order_release);
}

struct ZIZOWorkerFactory *ZIZOWorkerGlobals_getWorkerFactory(void)
{
    // The acquire pairs with the release store above, so a thread that gets the pointer also sees
    // the factory as it was built before being set.
    return g_processWorkerFactory.load(std::memory_order_acquire);
}

/* ---- Worker ---- */

const char *ZIZOWorker_getName(const struct ZIZOWorker *self)
{
    return self != nullptr ? self->name : nullptr;
}

struct ZIZOWorkerFactory *ZIZOWorker_getWorkerFactory(const struct ZIZOWorker *self)
{
    return self != nullptr ? self->factory : nullptr;
}

uint32_t ZIZOWorker_getLogCategory(const struct ZIZOWorker *self)
{
    return self != nullptr ? self->logCategory : 0;
}

void ZIZOWorker_setLogCategory(struct ZIZOWorker *self, uint32_t category)
{
    if (self != nullptr) {
        self->logCategory = category;
    }
}

// All checks and the growth of the stack come before the lock, so a refused entry leaves the area
// as it was and must not be followed by a leave. Each successful entry adds one stack entry and
// needs its own leave.
int ZIZOWorker_enterExclusiveArea(struct ZIZOWorker *self, void *reserved, struct ZIZOExclusiveArea *ea)
{
    (void) reserved;
    if (self == nullptr || ea == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                          self == nullptr ? "NULL worker" : "NULL exclusive area");
        return 0;
    }
    std::thread::id me = std::this_thread::get_id();
    bool reentry = findHeld(self, ea) >= 0;
    if (reentry) {
        // The stack belongs to the worker but ownership to the thread, and the two differ when a
        // worker moves to a second thread. Locking here would wait for an entry that this same
        // worker has to undo elsewhere.
        if (ea->owner.load(std::memory_order_relaxed) != me) {
            char text[160];
            std::snprintf(text, sizeof(text), "%s held by worker %s on another thread", ea->name, self->name);
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s, text);
            return 0;
        }
    } else if (self->heldCount > 0) {
        int32_t highest = highestHeldLevel(self);
        // Equal levels are refused as well: while holding level 20, a worker may enter a new area
        // of level 30 but not one of level 20 or 10. Re-entry takes the other branch and is not
        // tested, as it never waits.
        if (ea->level <= highest) {
            /* Waiting here could deadlock against a thread that holds `ea` and wants an area
             * this worker holds: refuse at once. */
            char text[200];
            std::snprintf(text, sizeof(text), "%s (level %d) while worker %s holds level %d", ea->name,
                          static_cast<int>(ea->level), self->name, static_cast<int>(highest));
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s, text);
            return 0;
        }
    }
    if (self->heldCount == self->heldCapacity) {
        // Above this value, doubling would overflow int32_t.
        if (self->heldCapacity > INT32_MAX / 2) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                             ea->name);
            return 0;
        }
        int32_t capacity = self->heldCapacity * 2;
        void *held = self->held;
        // Room is made before locking; a failure after the lock would leave an area locked with no
        // stack entry to release it by.
        if (!zizo::resizeHeapArray(&held, static_cast<size_t>(self->heldCapacity), static_cast<size_t>(capacity),
                                   sizeof(ZIZOExclusiveArea *))) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                             ea->name);
            return 0;
        }
        self->held = static_cast<ZIZOExclusiveArea **>(held);
        self->heldCapacity = capacity;
    }
    // Another worker on this thread may be the one holding the area, so ownership is tested by
    // thread and the entry is only counted. A relaxed read is enough: only this thread stores its
    // own id, and it clears it before unlocking.
    if (ea->owner.load(std::memory_order_relaxed) == me) {
        ++ea->depth;
    } else {
        ea->mutex.lock();
        ea->owner.store(me, std::memory_order_relaxed);
        ea->depth = 1;
    }
    self->held[self->heldCount++] = ea;
    return 1;
}

// Areas can be left in any order, and the latest entry of the area is the one removed. After
// entering A, B, A, leaving A gives the stack A, B with A still locked at depth 1; a second leave
// of A unlocks it.
int ZIZOWorker_leaveExclusiveArea(struct ZIZOWorker *self, void *reserved, struct ZIZOExclusiveArea *ea)
{
    (void) reserved;
    if (self == nullptr || ea == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s,
                          self == nullptr ? "NULL worker" : "NULL exclusive area");
        return 0;
    }
    int32_t index = findHeld(self, ea);
    if (index < 0) {
        char text[160];
        std::snprintf(text, sizeof(text), "%s not held by worker %s", ea->name, self->name);
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s, text);
        return 0;
    }
    if (ea->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        char text[160];
        std::snprintf(text, sizeof(text), "%s held by worker %s on another thread", ea->name, self->name);
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s, text);
        return 0;
    }
    // Shifts the later entries down to close the gap and keep their order: removing A from A, B, C
    // leaves B, C.
    for (int32_t i = index; i + 1 < self->heldCount; ++i) {
        self->held[i] = self->held[i + 1];
    }
    --self->heldCount;
    if (--ea->depth == 0) {
        // Same order as in releaseHeldAreas: the owner is cleared before the mutex is unlocked.
        ea->owner.store(std::thread::id(), std::memory_order_relaxed);
        ea->mutex.unlock();
    }
    return 1;
}

int32_t ZIZOWorker_getHighestHeldLevel(const struct ZIZOWorker *self)
{
    return self != nullptr ? highestHeldLevel(self) : ZIZO_EXCLUSIVE_AREA_LEVEL_NONE;
}

// Answers for the worker, not the thread: an area entered on this thread through another worker
// gives 0.
int ZIZOWorker_holdsExclusiveArea(const struct ZIZOWorker *self, const struct ZIZOExclusiveArea *ea)
{
    return self != nullptr && ea != nullptr && findHeld(self, ea) >= 0;
}

void *ZIZOWorker_getObject(struct ZIZOWorker *self, const struct ZIZOObjectPerWorker *description)
{
    // An index has a meaning only within its own factory; with a description of another factory it
    // would pick an unrelated slot.
    if (self == nullptr || description == nullptr || description->factory != self->factory) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_WORKER, ZIZO_LOG_WORKER_GET_OBJECT_FAILURE);
        return nullptr;
    }
    // Never creates anything: a slot array that does not reach the index yet just means the object
    // has not been made, which is not logged as an error.
    if (description->index >= self->objectCapacity) {
        return nullptr;
    }
    return self->objects[description->index].object;
}

}  // extern "C"

namespace {

/* ZIZOWorker_assertObject when the worker has no object for the description yet: grows the
 * worker's slots and creates it. */
[[gnu::noinline]] void *createObjectForWorker(ZIZOWorker *self, const ZIZOObjectPerWorker *description)
{
    ZIZOWorkerFactory *factory = self->factory;
    int32_t index = description->index;
    if (index >= self->objectCapacity) {
        /* Grow under the factory's lock: destroying a description walks every worker's slots. */
        std::lock_guard<std::mutex> lock(factory->mutex);
        // Doubles until the index fits: from 0 with a maximum of 8, index 2 takes 1, 2, then 4.
        // Beyond half the maximum it jumps straight to it, so with a maximum of 6, 4 becomes 6.
        // The loop ends because an index is always below the maximum.
        int32_t capacity = self->objectCapacity == 0 ? factory->initialObjectsPerWorker : self->objectCapacity;
        while (capacity <= index) {
            capacity = capacity > factory->maxObjectsPerWorker / 2 ? factory->maxObjectsPerWorker
                                                                    : (capacity == 0 ? 1 : capacity * 2);
        }
        void *objects = self->objects;
        if (!zizo::resizeHeapArray(&objects, static_cast<size_t>(self->objectCapacity),
                                   static_cast<size_t>(capacity), sizeof(ZIZOObjectSlot))) {
            return nullptr;
        }
        self->objects = static_cast<ZIZOObjectSlot *>(objects);
        self->objectCapacity = capacity;
    }
    // Called without the mutex, so createFn may use the factory or ask this worker for other
    // objects. Such a request can move the slot array, which is why the slot is reached again
    // through self->objects afterwards.
    void *object = description->createFn(description->param, self);
    // A NULL result is not stored, so the next ZIZOWorker_assertObject calls createFn again.
    if (object != nullptr) {
        std::lock_guard<std::mutex> lock(factory->mutex);
        // The slot carries its own copy of destroyFn and param, so deleteWorkerBody can destroy
        // the object without the description.
        self->objects[index] = ZIZOObjectSlot{object, description->destroyFn, description->param};
    }
    return object;
}

}  // namespace

extern "C" {

void *ZIZOWorker_assertObject(struct ZIZOWorker *self, const struct ZIZOObjectPerWorker *description)
{
    /* Asked on every listener call: an object made earlier comes back without a frame; making
     * one out of line. */
    if (self == nullptr || description == nullptr || description->factory != self->factory) {
        return ZIZOWorker_getObject(self, description);  // logs the bad argument, answers NULL
    }
    // Reads the slot without the factory's mutex, so a worker is to be used by one thread at a
    // time and the description must not be destroyed during the call.
    if (description->index < self->objectCapacity) {
        void *object = self->objects[description->index].object;
        if (object != nullptr) {
            return object;
        }
    }
    return createObjectForWorker(self, description);
}

/* ---- Exclusive area ---- */

int32_t ZIZOExclusiveArea_getLevel(const struct ZIZOExclusiveArea *self)
{
    return self != nullptr ? self->level : 0;
}

const char *ZIZOExclusiveArea_getName(const struct ZIZOExclusiveArea *self)
{
    return self != nullptr ? self->name : nullptr;
}

}  // extern "C"
