/* The record shared by every typed sequence DDS_<T>Seq.
 *
 * All instances have the same layout; they differ only in the element type of the two buffers.
 * A zero-filled record is a valid, empty sequence: the first operation that needs it puts it into
 * the initial state (magic DDS_SEQUENCE_MAGIC_NUMBER). */
#ifndef redevadi_dds_c_sequence_h
#define redevadi_dds_c_sequence_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_type_alloc.h"

#define DDS_SEQUENCE_MAGIC_NUMBER 0x7344
#define DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT 0x7fffffffu

/* Fields of a sequence of T, in their fixed order. */
#define DDS_SEQUENCE_FIELDS(T) \
    T *_contiguous_buffer; \
    T **_discontiguous_buffer; \
    void *_read_token1; \
    void *_read_token2; \
    DDS_UnsignedLong _maximum; \
    DDS_UnsignedLong _length; \
    DDS_Long _sequence_init; \
    DDS_Boolean _owned; \
    struct DDS_TypeAllocationParams_t _elementAllocParams; \
    DDS_UnsignedLong _absolute_maximum; \
    struct DDS_TypeDeallocationParams_t _elementDeallocParams;

/* The untyped view of any instance. */
struct DDS_Sequence {
    DDS_SEQUENCE_FIELDS(void)
};

/* Initial state of every instance; assign it to a local sequence to initialize it. */
#define DDS_SEQUENCE_INITIALIZER { \
    NULL, NULL, NULL, NULL, 0, 0, DDS_SEQUENCE_MAGIC_NUMBER, DDS_BOOLEAN_TRUE, \
    DDS_TYPE_ALLOCATION_PARAMS_DEFAULT_INITIALIZER, DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT, \
    DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT_INITIALIZER }

/* Memory manager of the core from which memory-managed sequences borrow their buffers. */
struct ZIZOInlineMemory;

#endif
