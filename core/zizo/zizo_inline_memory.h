/* Inline memory: a manager that hands out buffers from its own growable storage.
 * Buffers keep their address until released or until the manager is reset or deleted. */
#ifndef daduvoriraz_zizo_inline_memory_h
#define daduvoriraz_zizo_inline_memory_h

#include "osapi/osapi_types.h"

struct ZIZOInlineMemory;

struct ZIZOInlineMemoryProperty {
    size_t initialSize;       /* bytes reserved up front */
    size_t maximumSize;       /* ceiling of the total bytes handed out (0x7FFFFFFF: no practical limit) */
    int32_t growthPercent;    /* how much the storage grows when full */
    void *allocator;          /* reserved: the core heap is always used */
    int32_t reserved;
};
#define ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT {1024, 0x7FFFFFFF, 100, NULL, 0}

VOX_EXTERN_C_BEGIN

VOXDllExport struct ZIZOInlineMemory *ZIZOInlineMemory_new(const struct ZIZOInlineMemoryProperty *property);
VOXDllExport void ZIZOInlineMemory_delete(struct ZIZOInlineMemory *self);
/* Releases every buffer; the manager stays usable. */
VOXDllExport void ZIZOInlineMemory_reset(struct ZIZOInlineMemory *self);
/* Reserves a buffer of `size` bytes from the manager held at *manager (the manager may be replaced
 * through the address). `zero` non-zero clears the buffer. NULL when the manager is full. */
VOXDllExport void *ZIZOInlineMemory_reserveBufferI(struct ZIZOInlineMemory **manager, size_t size, int zero);
/* Bytes currently handed out. */
VOXDllExport size_t ZIZOInlineMemory_size(const struct ZIZOInlineMemory *self);
/* Number of live buffers. */
VOXDllExport size_t ZIZOInlineMemory_getBufferCount(const struct ZIZOInlineMemory *self);

/* Size of a reserved buffer. */
VOXDllExport size_t ZIZOInlineMemBuffer_getSize(const void *buffer);
/* Gives a buffer back to its manager; NULL is accepted. Non-zero on success. */
VOXDllExport int ZIZOInlineMemBuffer_release(void *buffer);

VOX_EXTERN_C_END

#endif
