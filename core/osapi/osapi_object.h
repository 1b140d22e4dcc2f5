/* Private helpers of the core: C++ objects placed in blocks of the tagged heap, so that every
 * core object shows in the heap's live-block counts. */
#ifndef daduvoriraz_osapi_object_h
#define daduvoriraz_osapi_object_h

#include <new>
#include <utility>

#include "osapi/osapi_heap.h"

namespace vox::osapi {

// A new T in a structure block, or nullptr when the heap refuses.
template <typename T, typename... Args>
T *heapNew(Args &&...args)
{
    static_assert(alignof(T) <= 16, "structure blocks are 16-byte aligned");
    void *block = nullptr;
    if (!VOXOsapiHeap_reallocateMemoryInternal(&block, sizeof(T), -1, 0, VOX_OSAPI_HEAP_KIND_PLAIN,
                                               "VOXOsapiHeap_allocateStructure",
                                               VOX_OSAPI_HEAP_TAG_STRUCTURE, "core object")) {
        return nullptr;
    }
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void heapDelete(T *object)
{
    if (object != nullptr) {
        object->~T();
        VOXOsapiHeap_freeStructure(object);
    }
}

}  // namespace vox::osapi

#endif
