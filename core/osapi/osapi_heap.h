/* Tagged heap of the core.
 *
 * Every block carries a four-letter kind tag; the free of a block must repeat the tag it was
 * allocated with. A mismatched tag or a second free of the same block is reported through the log
 * (and counted), never silently accepted, and the block is then left alone. The heap keeps a count
 * of live blocks per tag so that tests can assert that nothing leaks. */
#ifndef daduvoriraz_osapi_heap_h
#define daduvoriraz_osapi_heap_h

#include "osapi/osapi_types.h"

#define VOX_OSAPI_HEAP_TAG_STRUCTURE   VOX_OSAPI_FOURCC('K', 'O', 'V', 'H')
#define VOX_OSAPI_HEAP_TAG_STRING      VOX_OSAPI_FOURCC('K', 'O', 'V', 'I')
#define VOX_OSAPI_HEAP_TAG_ARRAY       VOX_OSAPI_FOURCC('K', 'O', 'V', 'J')
#define VOX_OSAPI_HEAP_TAG_BUFFER      VOX_OSAPI_FOURCC('K', 'O', 'V', 'K')
#define VOX_OSAPI_HEAP_TAG_BUFFER_ALIGNED VOX_OSAPI_FOURCC('K', 'O', 'V', 'L')
#define VOX_OSAPI_HEAP_TAG_MALLOC      VOX_OSAPI_FOURCC('K', 'O', 'V', 'M')

/* Fifth argument of reallocateMemoryInternal / second of freeMemoryInternal. */
#define VOX_OSAPI_HEAP_KIND_PLAIN   0
#define VOX_OSAPI_HEAP_KIND_ALIGNED 2

VOX_EXTERN_C_BEGIN

/* Allocates (resize 0: *ptr, normally NULL, is not read and receives the block or NULL) or
 * resizes (resize 1: a NULL *ptr allocates; else the block, which must carry `tag`, is replaced by
 * one of the new size with the contents kept up to the smaller size; on failure the old block
 * stays in *ptr). alignment -1 (or 0) means the natural alignment (16 bytes); other values must be
 * powers of two up to 1 MiB. A request of 0 bytes gives a valid block. New memory is zero-filled.
 * Returns non-zero on success. A resize of a block that is not live or carries another tag is
 * refused like such a free (logged, counted). */
VOXDllExport int VOXOsapiHeap_reallocateMemoryInternal(
        void **ptr, size_t size, int alignment, int resize, int kind,
        const char *operationName, uint32_t tag, const char *typeName);

/* Frees a block (NULL is accepted and ignored). The tag must be the allocation's: a block with
 * another tag, or a pointer that is not a live block (freed already, never allocated here), is
 * left alone, logged with VOX_OSAPI_MEMORY_LOG_* at error level (VOXOsapiLog masks) and counted in
 * VOXOsapiHeap_getErrorCount. */
VOXDllExport void VOXOsapiHeap_freeMemoryInternal(
        void *block, int kind, const char *operationName, uint32_t tag, int unused);

VOXDllExport void *VOXOsapiHeap_malloc(size_t size);
VOXDllExport void *VOXOsapiHeap_calloc(size_t count, size_t size);
VOXDllExport void VOXOsapiHeap_free(void *block);

/* Size in bytes of a live block carrying `tag` (what it was allocated or last resized to); 0 for
 * NULL, a block that is not live or one with another tag. */
VOXDllExport size_t VOXOsapiHeap_getBlockSize(const void *block, uint32_t tag);
/* Live blocks with the given tag (0: all tags). */
VOXDllExport size_t VOXOsapiHeap_getLiveBlockCount(uint32_t tag);
/* Number of refused frees (wrong tag, unknown block, double free) since start. */
VOXDllExport size_t VOXOsapiHeap_getErrorCount(void);
/* Test hook: after `skip` more successful allocations, the next `count` allocations fail. */
VOXDllExport void VOXOsapiHeap_injectFailures(unsigned int skip, unsigned int count);

/* Heap monitoring: while it is on (and not paused) every block allocated is recorded with its
 * tag, type and operation names and size until it is freed, and a snapshot writes what is
 * recorded to a text file: a header line, then per tag and type the live blocks and bytes, and
 * with details every block. Blocks allocated while it was off or paused are not in it. */
struct VOXOsapiHeapMonitoringParams {
    /* Most blocks listed one by one in a detailed snapshot (-1: all). */
    int32_t snapshotMaxDetailedBlocks;
    /* Non-zero: a snapshot lists the types by their live bytes, largest first (else by name). */
    int32_t snapshotSortBySize;
};

/* Non-zero when monitoring was switched on now (0: it was on already, or parameters refused). */
VOXDllExport int VOXOsapiHeap_enableMonitoring(void);
VOXDllExport int VOXOsapiHeap_enableMonitoringWithParams(const struct VOXOsapiHeapMonitoringParams *params);
/* Switches it off and forgets what was recorded. */
VOXDllExport void VOXOsapiHeap_disableMonitoring(void);
/* Pause and resume; non-zero when monitoring is on (resume: and was paused). */
VOXDllExport int VOXOsapiHeap_pauseMonitoring(void);
VOXDllExport int VOXOsapiHeap_resumeMonitoring(void);
/* Writes a snapshot (the file is created or truncated); the header is its first line. Non-zero on
 * success; 0 when monitoring is off or the file cannot be written. */
VOXDllExport int VOXOsapiHeap_snapshot(const char *fileName, int printDetails, const char *header);

VOX_EXTERN_C_END

/* Block sizes of the typed helpers below. A size that does not fit in size_t saturates to
 * SIZE_MAX, which the heap refuses, instead of wrapping to a small block that the caller would
 * then overrun (a string of length SIZE_MAX, an array of more elements than memory holds). */
static inline size_t VOXOsapiHeap_stringBlockSize(size_t length)
{
    return length == SIZE_MAX ? SIZE_MAX : length + 1;
}
static inline size_t VOXOsapiHeap_arrayBlockSize(size_t count, size_t elementSize)
{
    return elementSize != 0 && count > SIZE_MAX / elementSize ? SIZE_MAX : count * elementSize;
}

/* Typed helpers; each passes the operation name and tag its kind needs. */
#define VOXOsapiHeap_allocateStructure(pptr, TYPE) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), sizeof(TYPE), -1, 0, 0, \
        "VOXOsapiHeap_allocateStructure", VOX_OSAPI_HEAP_TAG_STRUCTURE, #TYPE)
#define VOXOsapiHeap_freeStructure(ptr) \
    VOXOsapiHeap_freeMemoryInternal((ptr), 0, "VOXOsapiHeap_freeStructure", \
        VOX_OSAPI_HEAP_TAG_STRUCTURE, -1)
#define VOXOsapiHeap_allocateString(pptr, len) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), VOXOsapiHeap_stringBlockSize((size_t) (len)), -1, 0, 0, \
        "VOXOsapiHeap_allocateString", VOX_OSAPI_HEAP_TAG_STRING, "char")
#define VOXOsapiHeap_reallocateString(pptr, len) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), VOXOsapiHeap_stringBlockSize((size_t) (len)), -1, 1, 0, \
        "VOXOsapiHeap_reallocateString", VOX_OSAPI_HEAP_TAG_STRING, "char")
#define VOXOsapiHeap_freeString(ptr) \
    VOXOsapiHeap_freeMemoryInternal((ptr), 0, "VOXOsapiHeap_freeString", \
        VOX_OSAPI_HEAP_TAG_STRING, -1)
#define VOXOsapiHeap_allocateArray(pptr, count, TYPE) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), VOXOsapiHeap_arrayBlockSize((size_t) (count), sizeof(TYPE)), -1, 0, 0, \
        "VOXOsapiHeap_allocateArray", VOX_OSAPI_HEAP_TAG_ARRAY, #TYPE)
#define VOXOsapiHeap_reallocateArray(pptr, count, TYPE) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), VOXOsapiHeap_arrayBlockSize((size_t) (count), sizeof(TYPE)), -1, 1, 0, \
        "VOXOsapiHeap_reallocateArray", VOX_OSAPI_HEAP_TAG_ARRAY, #TYPE)
#define VOXOsapiHeap_freeArray(ptr) \
    VOXOsapiHeap_freeMemoryInternal((ptr), 0, "VOXOsapiHeap_freeArray", \
        VOX_OSAPI_HEAP_TAG_ARRAY, -1)
#define VOXOsapiHeap_allocateBufferAligned(pptr, size, align) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), (size), (align), 0, 2, \
        "VOXOsapiHeap_allocateBufferAligned", VOX_OSAPI_HEAP_TAG_BUFFER_ALIGNED, "unsigned char")
#define VOXOsapiHeap_freeBufferAligned(ptr) \
    VOXOsapiHeap_freeMemoryInternal((ptr), 2, "VOXOsapiHeap_freeBufferAligned", \
        VOX_OSAPI_HEAP_TAG_BUFFER_ALIGNED, -1)
#define VOXOsapiHeap_allocateBufferNotAligned(pptr, size) \
    VOXOsapiHeap_reallocateMemoryInternal((void **) (pptr), (size), -1, 0, 0, \
        "VOXOsapiHeap_allocateBufferNotAligned", VOX_OSAPI_HEAP_TAG_BUFFER, "unsigned char")
#define VOXOsapiHeap_freeBufferNotAligned(ptr) \
    VOXOsapiHeap_freeMemoryInternal((ptr), 0, "VOXOsapiHeap_freeBufferNotAligned", \
        VOX_OSAPI_HEAP_TAG_BUFFER, -1)

#endif
