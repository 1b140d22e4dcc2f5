/* Fast buffer pool: blocks of equally sized buffers, a stack of the free ones and one lent flag
 * per buffer.
 *
 * A block is one aligned heap buffer: a small header (index of its first buffer, buffer count)
 * padded to the buffers' alignment, then its buffers at a fixed stride. The blocks are kept in a
 * table sorted by address, so that finding the block of a buffer is a binary search.
 * Buffers never move, so a lent buffer stays valid until it is returned or the pool is deleted.
 * The free stack and the lent flags are heap arrays indexed by the buffer's number in the pool;
 * the flags let a return of a foreign pointer or a second return be refused instead of corrupting
 * the free stack. */
#include "zizo/zizo_fast_buffer_pool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "osapi/osapi_heap.h"
#include "zizo/zizo_log.h"

namespace {

constexpr int32_t kMaximumAlignment = 1 << 20;
constexpr int32_t kNaturalAlignment = 16;

struct Block {
    int32_t firstIndex;
    int32_t count;
};

bool isPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

}  // namespace

struct ZIZOFastBufferPool {
    std::mutex mutex;
    int32_t bufferSize = 0;
    int32_t alignment = 0;
    size_t stride = 0;       // buffer size rounded up to the alignment
    size_t headerSize = 0;   // block header rounded up to the alignment
    ZIZOFastBufferPoolBufferInitializeFunction initializeFunction = nullptr;
    void *initializeParam = nullptr;
    ZIZOFastBufferPoolBufferFinalizeFunction finalizeFunction = nullptr;
    void *finalizeParam = nullptr;
    ZIZOFastBufferPoolGrowthProperty growth {};
    char *typeName = nullptr;
    Block **blocks = nullptr;       // sorted by address
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;
    void **freeStack = nullptr;   // capacity: total
    int32_t freeCount = 0;
    unsigned char *lent = nullptr;  // one flag per buffer, by number
    int32_t total = 0;
    int32_t capacity = 0;           // size of freeStack and lent

    unsigned char *bufferAt(Block *block, int32_t i) const
    {
        return reinterpret_cast<unsigned char *>(block) + headerSize + static_cast<size_t>(i) * stride;
    }

    // Number of a buffer of this pool, or -1.
    int32_t numberOf(const void *buffer) const
    {
        const auto address = reinterpret_cast<uintptr_t>(buffer);
        Block **end = blocks + blockCount;
        Block **after = std::upper_bound(blocks, end, address, [](uintptr_t value, const Block *block) {
            return value < reinterpret_cast<uintptr_t>(block);
        });
        if (after == blocks) {
            return -1;
        }
        Block *block = *(after - 1);
        const auto first = reinterpret_cast<uintptr_t>(bufferAt(block, 0));
        if (address < first || address - first >= static_cast<size_t>(block->count) * stride) {
            return -1;
        }
        const uintptr_t offset = address - first;
        return offset % stride == 0 ? block->firstIndex + static_cast<int32_t>(offset / stride) : -1;
    }

    // Makes room for `count` more buffers in the free stack and the lent flags.
    bool reserveArrays(int32_t count)
    {
        if (count <= capacity) {
            return true;
        }
        if (!VOXOsapiHeap_reallocateArray(&freeStack, count, void *) ||
            !VOXOsapiHeap_reallocateArray(&lent, count, unsigned char)) {
            return false;
        }
        std::memset(lent + capacity, 0, static_cast<size_t>(count - capacity));
        capacity = count;
        return true;
    }

    // Makes room for one more entry in the block table.
    bool reserveBlockSlot()
    {
        if (blockCount < blockCapacity) {
            return true;
        }
        const int32_t wanted = blockCapacity == 0 ? 4 : blockCapacity * 2;
        if (!VOXOsapiHeap_reallocateArray(&blocks, wanted, Block *)) {
            return false;
        }
        blockCapacity = wanted;
        return true;
    }

    void finalizeBuffers(Block *block, int32_t count)
    {
        if (finalizeFunction == nullptr) {
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            finalizeFunction(bufferAt(block, i), finalizeParam);
        }
    }

    // Adds a block of `count` (> 0) new, initialized buffers to the free stack.
    bool grow(int32_t count)
    {
        if (count > std::numeric_limits<int32_t>::max() - total ||
            static_cast<size_t>(count) > (std::numeric_limits<size_t>::max() - headerSize) / stride ||
            !reserveArrays(total + count) || !reserveBlockSlot()) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_CREATION_FAILURE_s, typeName);
            return false;
        }
        void *memory = nullptr;
        if (!VOXOsapiHeap_allocateBufferAligned(&memory, headerSize + static_cast<size_t>(count) * stride,
                                                std::max(alignment, kNaturalAlignment))) {
            VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_CREATION_FAILURE_s, typeName);
            return false;
        }
        auto *block = static_cast<Block *>(memory);
        block->firstIndex = total;
        block->count = count;
        if (initializeFunction != nullptr) {
            for (int32_t i = 0; i < count; ++i) {
                if (initializeFunction(bufferAt(block, i), initializeParam) == 0) {
                    VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_CREATION_FAILURE_s,
                                     typeName);
                    finalizeBuffers(block, i);
                    VOXOsapiHeap_freeBufferAligned(memory);
                    return false;
                }
            }
        }
        Block **place = std::upper_bound(blocks, blocks + blockCount, block, [](const Block *a, const Block *b) {
            return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        });
        std::memmove(place + 1, place, static_cast<size_t>(blocks + blockCount - place) * sizeof(Block *));
        *place = block;
        ++blockCount;
        // Pushed last to first so that the lowest address is lent first.
        for (int32_t i = count - 1; i >= 0; --i) {
            freeStack[freeCount++] = bufferAt(block, i);
        }
        total += count;
        return true;
    }

    // Number of buffers the next growth adds (0: the pool may not grow).
    int32_t nextGrowth() const
    {
        int64_t count = growth.increment < 0 ? std::max(total, 1) : growth.increment;
        if (growth.maximal >= 0) {
            count = std::min<int64_t>(count, static_cast<int64_t>(growth.maximal) - total);
        }
        count = std::min<int64_t>(count, std::numeric_limits<int32_t>::max() - total);
        return count > 0 ? static_cast<int32_t>(count) : 0;
    }
};

extern "C" {

struct ZIZOFastBufferPool *ZIZOFastBufferPool_newWithParams(
        int32_t bufferSize, int32_t alignment, ZIZOFastBufferPoolBufferInitializeFunction initializeFunction,
        void *initializeParam, ZIZOFastBufferPoolBufferFinalizeFunction finalizeFunction, void *finalizeParam,
        const struct ZIZOFastBufferPoolGrowthProperty *growth, const char *typeName, int flag)
{
    (void) flag;  // the pool is always locked
    if (bufferSize <= 0) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "buffer size");
        return nullptr;
    }
    if (!isPowerOfTwo(alignment) || alignment > kMaximumAlignment) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "alignment");
        return nullptr;
    }
    if (growth == nullptr || growth->initial < 0 || growth->maximal < -1 || growth->increment < -1 ||
        (growth->maximal >= 0 && growth->initial > growth->maximal)) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "growth property");
        return nullptr;
    }
    const char *name = typeName != nullptr ? typeName : "buffer";

    void *memory = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&memory, struct ZIZOFastBufferPool)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_CREATION_FAILURE_s, name);
        return nullptr;
    }
    auto *pool = new (memory) ZIZOFastBufferPool();
    const auto align = static_cast<size_t>(alignment);
    pool->bufferSize = bufferSize;
    pool->alignment = alignment;
    pool->stride = (static_cast<size_t>(bufferSize) + align - 1) / align * align;
    pool->headerSize = (sizeof(Block) + align - 1) / align * align;
    pool->initializeFunction = initializeFunction;
    pool->initializeParam = initializeParam;
    pool->finalizeFunction = finalizeFunction;
    pool->finalizeParam = finalizeParam;
    pool->growth = *growth;
    const size_t nameLength = std::strlen(name);
    if (!VOXOsapiHeap_allocateString(&pool->typeName, nameLength)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_CREATION_FAILURE_s, name);
        ZIZOFastBufferPool_delete(pool);
        return nullptr;
    }
    std::memcpy(pool->typeName, name, nameLength + 1);
    if (growth->initial > 0 && !pool->grow(growth->initial)) {
        ZIZOFastBufferPool_delete(pool);
        return nullptr;
    }
    return pool;
}

void *ZIZOFastBufferPool_getBufferWithSize(struct ZIZOFastBufferPool *self, int32_t size)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "pool");
        return nullptr;
    }
    if (size < -1 || size > self->bufferSize) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(self->mutex);
    if (self->freeCount == 0) {
        const int32_t count = self->nextGrowth();
        if (count == 0 || !self->grow(count)) {
            return nullptr;
        }
    }
    void *buffer = self->freeStack[--self->freeCount];
    self->lent[self->numberOf(buffer)] = 1;
    return buffer;
}

void ZIZOFastBufferPool_returnBuffer(struct ZIZOFastBufferPool *self, void *buffer)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "pool");
        return;
    }
    if (buffer == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(self->mutex);
    const int32_t number = self->numberOf(buffer);
    if (number < 0) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "buffer not of this pool");
        return;
    }
    if (self->lent[number] == 0) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "buffer not lent");
        return;
    }
    self->lent[number] = 0;
    self->freeStack[self->freeCount++] = buffer;
}

VOXBoolean ZIZOFastBufferPool_isBufferLent(struct ZIZOFastBufferPool *self, const void *buffer)
{
    if (self == nullptr || buffer == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> guard(self->mutex);
    const int32_t number = self->numberOf(buffer);
    return number >= 0 && self->lent[number] != 0 ? VOX_TRUE : VOX_FALSE;
}

int32_t ZIZOFastBufferPool_getBufferSize(const struct ZIZOFastBufferPool *self)
{
    return self != nullptr ? self->bufferSize : 0;
}

void ZIZOFastBufferPool_delete(struct ZIZOFastBufferPool *self)
{
    if (self == nullptr) {
        return;
    }
    for (int32_t i = 0; i < self->blockCount; ++i) {
        self->finalizeBuffers(self->blocks[i], self->blocks[i]->count);
        VOXOsapiHeap_freeBufferAligned(self->blocks[i]);
    }
    VOXOsapiHeap_freeArray(self->blocks);
    VOXOsapiHeap_freeArray(self->freeStack);
    VOXOsapiHeap_freeArray(self->lent);
    VOXOsapiHeap_freeString(self->typeName);
    self->~ZIZOFastBufferPool();
    VOXOsapiHeap_freeStructure(self);
}

}  // extern "C"
