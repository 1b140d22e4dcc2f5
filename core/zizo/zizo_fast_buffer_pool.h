/* Fast buffer pool of the core: buffers of one size and alignment, made in blocks as the pool
 * grows, handed out and taken back under the pool's own mutex (safe from any thread).
 *
 * Each buffer is made once: zero-filled, then passed to the pool's buffer initializer. It stays
 * initialized while the pool lives, across any number of lends and returns, and is passed to the
 * finalizer only when the pool is deleted. All memory comes from the core heap. */
#ifndef daduvoriraz_zizo_fast_buffer_pool_h
#define daduvoriraz_zizo_fast_buffer_pool_h

#include "osapi/osapi_types.h"

/* Submodule bit of the pool's messages in the ZIZO log gate. */
#define ZIZO_SUBMODULE_MASK_FAST_BUFFER_POOL 0x0004

/* Alignment argument asking for the alignment of a pointer. */
#define ZIZO_FAST_BUFFER_POOL_ALIGNMENT_POINTER ((int32_t) sizeof(void *))

/* Unlimited maximal count; as increment: double the pool at each growth. */
#define ZIZO_FAST_BUFFER_POOL_UNLIMITED (-1)

/* Growth of a pool: `initial` buffers are made with the pool; when all are lent the pool grows by
 * `increment` buffers (-1: as many as it holds), never beyond `maximal` (-1: no limit). An
 * increment of 0 keeps the pool at its initial size. The last four words are unused and should
 * be 0. */
struct ZIZOFastBufferPoolGrowthProperty {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
    int32_t unused[4];
};

#define ZIZO_FAST_BUFFER_POOL_GROWTH_PROPERTY_DEFAULT {2, -1, -1, {0, 0, 0, 0}}

/* Called once per buffer when it is made; zero refuses the buffer (the growth, or the creation,
 * then fails). */
typedef int (*ZIZOFastBufferPoolBufferInitializeFunction)(void *buffer, void *param);
/* Called once per initialized buffer when the pool is deleted. */
typedef void (*ZIZOFastBufferPoolBufferFinalizeFunction)(void *buffer, void *param);

struct ZIZOFastBufferPool;

VOX_EXTERN_C_BEGIN

/* A pool of buffers of bufferSize bytes (> 0) aligned to `alignment` (a power of two up to
 * 1 MiB: 8, 16, the pointer alignment, 1 for octets). Both callbacks may be NULL. The growth
 * property must not be NULL; its initial count must be 0 or more and not above a limited maximal
 * count. typeName names the buffers' type in messages (may be NULL). `flag` is accepted for
 * callers that pass 0 or 1; the pool is always locked. NULL on bad parameters (logged), when
 * memory runs out or when the initializer refuses one of the initial buffers. */
VOXDllExport struct ZIZOFastBufferPool *ZIZOFastBufferPool_newWithParams(
        int32_t bufferSize, int32_t alignment,
        ZIZOFastBufferPoolBufferInitializeFunction initializeFunction, void *initializeParam,
        ZIZOFastBufferPoolBufferFinalizeFunction finalizeFunction, void *finalizeParam,
        const struct ZIZOFastBufferPoolGrowthProperty *growth, const char *typeName, int flag);

/* Lends a buffer of at least `size` bytes (-1: the pool's own size). NULL when size is larger
 * than the pool's buffers (or below -1), when every buffer is lent and the pool may not grow, or
 * when growing fails. */
VOXDllExport void *ZIZOFastBufferPool_getBufferWithSize(struct ZIZOFastBufferPool *self, int32_t size);

/* Takes a lent buffer back. A NULL buffer is ignored; a pointer that is not a buffer of this pool,
 * or a buffer that is not lent, is logged and left alone. */
VOXDllExport void ZIZOFastBufferPool_returnBuffer(struct ZIZOFastBufferPool *self, void *buffer);

/* Whether `buffer` is a buffer of this pool that is lent now (FALSE for NULL arguments). */
VOXDllExport VOXBoolean ZIZOFastBufferPool_isBufferLent(struct ZIZOFastBufferPool *self, const void *buffer);

/* Size of the pool's buffers (0 for a NULL pool). */
VOXDllExport int32_t ZIZOFastBufferPool_getBufferSize(const struct ZIZOFastBufferPool *self);

/* Finalizes and frees every buffer, lent or not, and the pool (NULL is ignored). Buffers still
 * lent become invalid. */
VOXDllExport void ZIZOFastBufferPool_delete(struct ZIZOFastBufferPool *self);

VOX_EXTERN_C_END

#endif
