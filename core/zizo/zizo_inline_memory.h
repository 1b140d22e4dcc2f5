/* Inline memory: a manager that hands out buffers from its own growable storage.
 * Buffers keep their address until released or until the manager is reset or deleted. Each
 * buffer also has a non-zero 32-bit reference, its place in the manager's storage.
 * A manager is not thread-safe: one thread at a time uses it and its buffers. */
#ifndef daduvoriraz_zizo_inline_memory_h
#define daduvoriraz_zizo_inline_memory_h

#include "osapi/osapi_types.h"

struct ZIZOInlineMemory;

struct ZIZOInlineMemoryProperty {
    size_t initialSize;       /* bytes of storage reserved up front */
    size_t maximumSize;       /* ceiling of the storage, buffer headers included (0x7FFFFFFF: no
                               * practical limit); see ZIZOInlineMemory_minManagerSizeToHoldBuffer */
    int32_t growthPercent;    /* how much the storage grows when full, in percent of its size */
    void *allocator;          /* reserved: the core heap is always used */
    int32_t reserved;
};
#define ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT {1024, 0x7FFFFFFF, 100, NULL, 0}

VOX_EXTERN_C_BEGIN

/* NULL property: ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT. NULL when initialSize exceeds maximumSize
 * or on allocation failure. */
VOXDllExport struct ZIZOInlineMemory *ZIZOInlineMemory_new(const struct ZIZOInlineMemoryProperty *property);
VOXDllExport void ZIZOInlineMemory_delete(struct ZIZOInlineMemory *self);
/* Builds a manager inside the caller's storage (its start aligned up to 16 bytes: the bytes
 * skipped are lost). Buffers come from the storage first; more storage comes from the heap only up
 * to the property's maximumSize (NULL property: the default). NULL when the storage is NULL or
 * too small for the manager and one buffer. The caller keeps the storage alive until
 * ZIZOInlineMemory_finalize; ZIZOInlineMemory_delete of such a manager only finalizes it. */
VOXDllExport struct ZIZOInlineMemory *ZIZOInlineMemory_initialize(void *storage, size_t size,
                                                                  const struct ZIZOInlineMemoryProperty *property);
/* Bytes of a caller's storage that go to the manager itself, alignment included, at most. */
VOXDllExport size_t ZIZOInlineMemory_getInPlaceOverhead(void);
/* Ends a manager built in place: its heap storage is freed, its buffers are gone, the caller's
 * storage may be reused. A heap manager given here only loses its storage and buffers (it stays
 * usable, and ZIZOInlineMemory_delete frees it). */
VOXDllExport void ZIZOInlineMemory_finalize(struct ZIZOInlineMemory *self);
/* Non-zero when the storage (aligned as ZIZOInlineMemory_initialize aligns it) holds a live
 * manager built in place. */
VOXDllExport int ZIZOInlineMemory_isAliveManager(const void *storage);
/* Makes the destination's content that of the source: every live buffer of the source has a
 * buffer of the same size, content and reference in the destination, whose previous buffers are
 * gone. 0 when the destination cannot hold the source's storage (a manager built in place too
 * small is left as it was; a heap manager may be left empty). */
VOXDllExport int ZIZOInlineMemory_copy(struct ZIZOInlineMemory *destination, const struct ZIZOInlineMemory *source);
/* Releases every buffer; the manager stays usable. */
VOXDllExport void ZIZOInlineMemory_reset(struct ZIZOInlineMemory *self);
/* Reserves a buffer of `size` bytes from the manager held at *manager (the manager may be replaced
 * through the address). `zero` non-zero clears the buffer. NULL when the manager is full. */
VOXDllExport void *ZIZOInlineMemory_reserveBufferI(struct ZIZOInlineMemory **manager, size_t size, int zero);
/* Bytes currently handed out (the sizes asked for by the live buffers). */
VOXDllExport size_t ZIZOInlineMemory_size(const struct ZIZOInlineMemory *self);
/* Number of live buffers. */
VOXDllExport size_t ZIZOInlineMemory_getBufferCount(const struct ZIZOInlineMemory *self);
/* Smallest storage (initialSize / maximumSize) in which one buffer of `size` bytes fits. */
VOXDllExport size_t ZIZOInlineMemory_minManagerSizeToHoldBuffer(size_t size);
/* Non-zero reference of a live buffer of this manager; 0 for NULL or a buffer not of it. */
VOXDllExport uint32_t ZIZOInlineMemory_getReferenceFromBuffer(const struct ZIZOInlineMemory *self, const void *buffer);
/* The live buffer of this manager with that reference; NULL for 0 or an unknown reference. */
VOXDllExport void *ZIZOInlineMemory_getBufferFromReference(const struct ZIZOInlineMemory *self, uint32_t reference);

/* Size of a reserved buffer (as asked for; 0 for NULL). */
VOXDllExport size_t ZIZOInlineMemBuffer_getSize(const void *buffer);
/* Gives a buffer back to its manager; NULL is accepted. Non-zero on success; 0 (logged) for a
 * buffer already released. */
VOXDllExport int ZIZOInlineMemBuffer_release(void *buffer);

VOX_EXTERN_C_END

#endif
