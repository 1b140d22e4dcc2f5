/* Inline memory: buffers carved out of chunks of core heap.
 *
 * The storage is a list of chunks that never move; each chunk's data is a row of blocks, each a
 * 16-byte header followed by its payload (a multiple of 16 bytes). A released block is marked
 * free and merged with the free blocks after it when a later reservation walks past it. A
 * buffer's reference is the place of its payload in the storage as if the chunks were laid end to
 * end; the first header makes every reference non-zero. */
#include "zizo/zizo_inline_memory.h"

#include <cstring>

#include "osapi/osapi_heap.h"
#include "zizo/zizo_log.h"

namespace {

constexpr size_t kAlignment = 16;
constexpr uint32_t kManagerMagic = 0x5A494D4Du;
/* References are 32-bit: the storage stays below 4 GiB. */
constexpr size_t kStorageLimit = 0xFFFFFFF0u;

struct BlockHeader {
    ZIZOInlineMemory *manager;    /* NULL while the block is free */
    uint32_t capacity;            /* payload bytes */
    uint32_t size;                /* bytes asked for */
};
static_assert(sizeof(BlockHeader) == kAlignment, "a block header keeps payloads 16-byte aligned");

struct alignas(16) Chunk {
    Chunk *next;
    uint32_t capacity;            /* data bytes after this record */
    uint32_t base;                /* reference of the first data byte */
    uint32_t freeBytes;           /* headers and payloads of the free blocks */
    uint32_t inPlace;             /* non-zero: lives in a caller's storage, never freed */
};
static_assert(sizeof(Chunk) % 16 == 0, "chunk data stays 16-byte aligned");

constexpr size_t roundUp(size_t value)
{
    return (value + (kAlignment - 1)) & ~(kAlignment - 1);
}

unsigned char *chunkData(Chunk *chunk)
{
    return reinterpret_cast<unsigned char *>(chunk) + sizeof(Chunk);
}

BlockHeader *headerOf(const void *buffer)
{
    return reinterpret_cast<BlockHeader *>(const_cast<unsigned char *>(static_cast<const unsigned char *>(buffer)) -
                                           sizeof(BlockHeader));
}

/* Makes the whole chunk one free block (over data that holds no valid blocks yet). */
void makeOneFreeBlock(Chunk *chunk)
{
    BlockHeader *header = reinterpret_cast<BlockHeader *>(chunkData(chunk));
    header->manager = nullptr;
    header->capacity = chunk->capacity - static_cast<uint32_t>(sizeof(BlockHeader));
    header->size = 0;
    chunk->freeBytes = chunk->capacity;
}

/* Makes the whole chunk one free block. Every header is marked free first, so that a buffer
 * handed out before is refused by a later release instead of being counted twice. */
void clearChunk(Chunk *chunk)
{
    unsigned char *position = chunkData(chunk);
    unsigned char *end = position + chunk->capacity;
    while (position < end) {
        BlockHeader *each = reinterpret_cast<BlockHeader *>(position);
        each->manager = nullptr;
        position += sizeof(BlockHeader) + each->capacity;
    }
    makeOneFreeBlock(chunk);
}

}  // namespace

struct ZIZOInlineMemory {
    uint32_t magic;
    Chunk *chunks;
    Chunk *lastChunk;
    size_t storage;               /* data bytes of all chunks */
    size_t maximumSize;
    int32_t growthPercent;
    size_t handedOut;
    size_t bufferCount;
    ZIZOInlineMemory *self;       /* the manager's own address: tells a live manager in storage */
    int32_t inPlace;              /* non-zero: built in a caller's storage (finalized, never freed) */
};

namespace {

/* The chunk whose data holds `address`, or NULL. */
Chunk *findChunk(const ZIZOInlineMemory *manager, const void *address)
{
    const unsigned char *byte = static_cast<const unsigned char *>(address);
    for (Chunk *chunk = manager->chunks; chunk != nullptr; chunk = chunk->next) {
        const unsigned char *data = chunkData(chunk);
        if (byte >= data && byte < data + chunk->capacity) {
            return chunk;
        }
    }
    return nullptr;
}

/* Adds a chunk of `capacity` data bytes (a multiple of 16, at least one header and 16 bytes). */
Chunk *addChunk(ZIZOInlineMemory *manager, size_t capacity)
{
    void *block = nullptr;
    if (!VOXOsapiHeap_allocateBufferNotAligned(&block, sizeof(Chunk) + capacity)) {
        return nullptr;
    }
    Chunk *chunk = static_cast<Chunk *>(block);
    chunk->next = nullptr;
    chunk->capacity = static_cast<uint32_t>(capacity);
    chunk->base = static_cast<uint32_t>(manager->storage);
    chunk->inPlace = 0;
    makeOneFreeBlock(chunk);
    if (manager->lastChunk != nullptr) {
        manager->lastChunk->next = chunk;
    } else {
        manager->chunks = chunk;
    }
    manager->lastChunk = chunk;
    manager->storage += capacity;
    return chunk;
}

/* Takes a block of `need` payload bytes from the chunk (first fit), or NULL. */
BlockHeader *takeFromChunk(Chunk *chunk, size_t need)
{
    if (chunk->freeBytes < need + sizeof(BlockHeader)) {
        return nullptr;
    }
    unsigned char *position = chunkData(chunk);
    unsigned char *end = position + chunk->capacity;
    while (position < end) {
        BlockHeader *header = reinterpret_cast<BlockHeader *>(position);
        if (header->manager == nullptr) {
            /* Merge the free blocks that follow. */
            unsigned char *next = position + sizeof(BlockHeader) + header->capacity;
            while (next < end && reinterpret_cast<BlockHeader *>(next)->manager == nullptr) {
                header->capacity += static_cast<uint32_t>(sizeof(BlockHeader)) +
                                    reinterpret_cast<BlockHeader *>(next)->capacity;
                next = position + sizeof(BlockHeader) + header->capacity;
            }
            if (header->capacity >= need) {
                if (header->capacity - need >= sizeof(BlockHeader) + kAlignment) {
                    BlockHeader *rest = reinterpret_cast<BlockHeader *>(position + sizeof(BlockHeader) + need);
                    rest->manager = nullptr;
                    rest->capacity = header->capacity - static_cast<uint32_t>(need + sizeof(BlockHeader));
                    rest->size = 0;
                    header->capacity = static_cast<uint32_t>(need);
                }
                chunk->freeBytes -= header->capacity + static_cast<uint32_t>(sizeof(BlockHeader));
                return header;
            }
        }
        position += sizeof(BlockHeader) + header->capacity;
    }
    return nullptr;
}

bool isManager(const ZIZOInlineMemory *manager)
{
    return manager != nullptr && manager->magic == kManagerMagic;
}

/* Frees the heap chunks of a manager; a chunk in the caller's storage stays. */
void freeChunks(ZIZOInlineMemory *self)
{
    Chunk *chunk = self->chunks;
    while (chunk != nullptr) {
        Chunk *next = chunk->next;
        if (chunk->inPlace == 0) {
            VOXOsapiHeap_freeBufferNotAligned(chunk);
        }
        chunk = next;
    }
    self->chunks = nullptr;
    self->lastChunk = nullptr;
    self->storage = 0;
}

void setUpManager(ZIZOInlineMemory *manager, size_t maximumSize, int32_t growthPercent, bool inPlace)
{
    manager->magic = kManagerMagic;
    manager->chunks = nullptr;
    manager->lastChunk = nullptr;
    manager->storage = 0;
    manager->maximumSize = maximumSize < kStorageLimit ? maximumSize : kStorageLimit;
    manager->growthPercent = growthPercent;
    manager->handedOut = 0;
    manager->bufferCount = 0;
    manager->self = manager;
    manager->inPlace = inPlace ? 1 : 0;
}

}  // namespace

extern "C" {

struct ZIZOInlineMemory *ZIZOInlineMemory_new(const struct ZIZOInlineMemoryProperty *property)
{
    static const ZIZOInlineMemoryProperty kDefault = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    if (property == nullptr) {
        property = &kDefault;
    }
    if (property->initialSize > property->maximumSize) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "inline memory initial size %lu above maximum %lu\n",
                                 static_cast<unsigned long>(property->initialSize),
                                 static_cast<unsigned long>(property->maximumSize));
        return nullptr;
    }
    ZIZOInlineMemory *manager = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&manager, struct ZIZOInlineMemory)) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_CREATION_FAILURE_s, "inline memory");
        return nullptr;
    }
    setUpManager(manager, property->maximumSize, property->growthPercent, false);
    size_t initial = property->initialSize & ~(kAlignment - 1);
    if (initial >= sizeof(BlockHeader) + kAlignment && addChunk(manager, initial) == nullptr) {
        VOXLog_exception(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_CREATION_FAILURE_s,
                         "inline memory storage");
        ZIZOInlineMemory_delete(manager);
        return nullptr;
    }
    return manager;
}

void ZIZOInlineMemory_delete(struct ZIZOInlineMemory *self)
{
    if (!isManager(self)) {
        return;
    }
    if (self->inPlace != 0) {
        /* The caller owns the storage: a manager built in it is only finalized. */
        ZIZOInlineMemory_finalize(self);
        return;
    }
    freeChunks(self);
    self->magic = 0;
    VOXOsapiHeap_freeStructure(self);
}

size_t ZIZOInlineMemory_getInPlaceOverhead(void)
{
    return roundUp(sizeof(ZIZOInlineMemory)) + sizeof(Chunk) + kAlignment;
}

struct ZIZOInlineMemory *ZIZOInlineMemory_initialize(void *storage, size_t size,
                                                     const struct ZIZOInlineMemoryProperty *property)
{
    static const ZIZOInlineMemoryProperty kDefault = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    if (property == nullptr) {
        property = &kDefault;
    }
    if (storage == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "inline memory storage");
        return nullptr;
    }
    /* The manager record, then one chunk over the rest, both 16-byte aligned. */
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage);
    const uintptr_t aligned = (start + (kAlignment - 1)) & ~static_cast<uintptr_t>(kAlignment - 1);
    const size_t skipped = static_cast<size_t>(aligned - start);
    const size_t overhead = roundUp(sizeof(ZIZOInlineMemory)) + sizeof(Chunk);
    if (size < skipped + overhead + sizeof(BlockHeader) + kAlignment) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "inline memory storage of %lu bytes too small\n", static_cast<unsigned long>(size));
        return nullptr;
    }
    size_t capacity = (size - skipped - overhead) & ~(kAlignment - 1);
    if (capacity > kStorageLimit) {
        capacity = kStorageLimit;
    }
    auto *manager = reinterpret_cast<ZIZOInlineMemory *>(aligned);
    /* Storage beyond the caller's needs the heap: allowed only up to the property's maximum. */
    setUpManager(manager, property->maximumSize > capacity ? property->maximumSize : capacity, property->growthPercent,
                 true);
    auto *chunk = reinterpret_cast<Chunk *>(aligned + roundUp(sizeof(ZIZOInlineMemory)));
    chunk->next = nullptr;
    chunk->capacity = static_cast<uint32_t>(capacity);
    chunk->base = 0;
    chunk->inPlace = 1;
    makeOneFreeBlock(chunk);
    manager->chunks = chunk;
    manager->lastChunk = chunk;
    manager->storage = capacity;
    return manager;
}

void ZIZOInlineMemory_finalize(struct ZIZOInlineMemory *self)
{
    if (!isManager(self)) {
        return;
    }
    for (Chunk *chunk = self->chunks; chunk != nullptr; chunk = chunk->next) {
        clearChunk(chunk);  /* buffers handed out before are refused by a later release */
    }
    freeChunks(self);
    if (self->inPlace != 0) {
        self->magic = 0;
        self->self = nullptr;
    }
}

int ZIZOInlineMemory_isAliveManager(const void *storage)
{
    if (storage == nullptr) {
        return 0;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage) + (kAlignment - 1)) &
                              ~static_cast<uintptr_t>(kAlignment - 1);
    const auto *manager = reinterpret_cast<const ZIZOInlineMemory *>(aligned);
    return isManager(manager) && manager->self == manager && manager->inPlace != 0 ? 1 : 0;
}

int ZIZOInlineMemory_copy(struct ZIZOInlineMemory *destination, const struct ZIZOInlineMemory *source)
{
    if (!isManager(destination) || !isManager(source)) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "inline memory manager");
        return 0;
    }
    if (destination == source) {
        return 1;
    }
    /* The destination becomes one chunk laid out like the source's chunks end to end, so that
     * every buffer keeps its reference. */
    const size_t need = source->storage;
    Chunk *target = destination->chunks;
    if (target == nullptr || target->next != nullptr || target->capacity < need) {
        if (destination->inPlace != 0 || need > destination->maximumSize) {
            return 0;
        }
        freeChunks(destination);
        target = need >= sizeof(BlockHeader) + kAlignment ? addChunk(destination, need) : nullptr;
        if (target == nullptr && need != 0) {
            return 0;
        }
    }
    if (target == nullptr) {
        destination->handedOut = 0;
        destination->bufferCount = 0;
        return 1;
    }
    clearChunk(target);
    unsigned char *data = chunkData(target);
    for (Chunk *chunk = source->chunks; chunk != nullptr; chunk = chunk->next) {
        std::memcpy(data + chunk->base, chunkData(chunk), chunk->capacity);
    }
    if (target->capacity > need) {
        BlockHeader *rest = reinterpret_cast<BlockHeader *>(data + need);
        rest->manager = nullptr;
        rest->capacity = target->capacity - static_cast<uint32_t>(need + sizeof(BlockHeader));
        rest->size = 0;
    }
    /* The copied buffers belong to the destination; count its free bytes again. */
    uint32_t freeBytes = 0;
    unsigned char *position = data;
    unsigned char *end = data + target->capacity;
    while (position < end) {
        BlockHeader *header = reinterpret_cast<BlockHeader *>(position);
        if (header->manager != nullptr) {
            header->manager = destination;
        } else {
            freeBytes += static_cast<uint32_t>(sizeof(BlockHeader)) + header->capacity;
        }
        position += sizeof(BlockHeader) + header->capacity;
    }
    target->freeBytes = freeBytes;
    destination->handedOut = source->handedOut;
    destination->bufferCount = source->bufferCount;
    return 1;
}

void ZIZOInlineMemory_reset(struct ZIZOInlineMemory *self)
{
    if (!isManager(self)) {
        return;
    }
    for (Chunk *chunk = self->chunks; chunk != nullptr; chunk = chunk->next) {
        clearChunk(chunk);
    }
    self->handedOut = 0;
    self->bufferCount = 0;
}

void *ZIZOInlineMemory_reserveBufferI(struct ZIZOInlineMemory **manager, size_t size, int zero)
{
    if (manager == nullptr || !isManager(*manager)) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "inline memory manager");
        return nullptr;
    }
    ZIZOInlineMemory *self = *manager;
    if (size > kStorageLimit) {
        return nullptr;
    }
    const size_t need = roundUp(size != 0 ? size : 1);
    BlockHeader *header = nullptr;
    for (Chunk *chunk = self->chunks; chunk != nullptr && header == nullptr; chunk = chunk->next) {
        header = takeFromChunk(chunk, need);
    }
    if (header == nullptr) {
        /* Grow by the growth percentage of the storage, at least by what this buffer needs, and
         * never beyond the maximum. */
        const size_t least = need + sizeof(BlockHeader);
        size_t room = self->maximumSize > self->storage ? self->maximumSize - self->storage : 0;
        room &= ~(kAlignment - 1);
        if (room < least) {
            return nullptr;
        }
        size_t capacity = least;
        if (self->growthPercent > 0) {
            size_t growth = self->storage / 100 * static_cast<size_t>(self->growthPercent);
            growth &= ~(kAlignment - 1);
            if (growth > capacity) {
                capacity = growth < room ? growth : room;
            }
        }
        Chunk *chunk = addChunk(self, capacity);
        if (chunk == nullptr) {
            return nullptr;
        }
        header = takeFromChunk(chunk, need);
    }
    header->manager = self;
    header->size = static_cast<uint32_t>(size);
    self->handedOut += size;
    self->bufferCount += 1;
    void *buffer = reinterpret_cast<unsigned char *>(header) + sizeof(BlockHeader);
    if (zero) {
        std::memset(buffer, 0, header->capacity);
    }
    return buffer;
}

size_t ZIZOInlineMemory_size(const struct ZIZOInlineMemory *self)
{
    return isManager(self) ? self->handedOut : 0;
}

size_t ZIZOInlineMemory_getBufferCount(const struct ZIZOInlineMemory *self)
{
    return isManager(self) ? self->bufferCount : 0;
}

size_t ZIZOInlineMemory_minManagerSizeToHoldBuffer(size_t size)
{
    return sizeof(BlockHeader) + roundUp(size != 0 ? size : 1);
}

uint32_t ZIZOInlineMemory_getReferenceFromBuffer(const struct ZIZOInlineMemory *self, const void *buffer)
{
    if (!isManager(self) || buffer == nullptr) {
        return 0;
    }
    Chunk *chunk = findChunk(self, headerOf(buffer));
    if (chunk == nullptr || headerOf(buffer)->manager != self) {
        return 0;
    }
    return chunk->base + static_cast<uint32_t>(static_cast<const unsigned char *>(buffer) - chunkData(chunk));
}

void *ZIZOInlineMemory_getBufferFromReference(const struct ZIZOInlineMemory *self, uint32_t reference)
{
    if (!isManager(self) || reference == 0) {
        return nullptr;
    }
    for (Chunk *chunk = self->chunks; chunk != nullptr; chunk = chunk->next) {
        if (reference >= chunk->base + sizeof(BlockHeader) && reference - chunk->base < chunk->capacity) {
            void *buffer = chunkData(chunk) + (reference - chunk->base);
            return headerOf(buffer)->manager == self ? buffer : nullptr;
        }
    }
    return nullptr;
}

size_t ZIZOInlineMemBuffer_getSize(const void *buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    const BlockHeader *header = headerOf(buffer);
    return header->manager != nullptr ? header->size : 0;
}

int ZIZOInlineMemBuffer_release(void *buffer)
{
    if (buffer == nullptr) {
        return 1;
    }
    BlockHeader *header = headerOf(buffer);
    ZIZOInlineMemory *manager = header->manager;
    Chunk *chunk = isManager(manager) ? findChunk(manager, header) : nullptr;
    if (chunk == nullptr) {
        VOXLog_exceptionTemplate(ZIZOLog, ZIZO_SUBMODULE_MASK_INLINE_MEMORY, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s\n",
                                 "inline memory buffer (released already or not reserved)");
        return 0;
    }
    manager->handedOut -= header->size;
    manager->bufferCount -= 1;
    header->manager = nullptr;
    header->size = 0;
    chunk->freeBytes += header->capacity + static_cast<uint32_t>(sizeof(BlockHeader));
    return 1;
}

}  // extern "C"
