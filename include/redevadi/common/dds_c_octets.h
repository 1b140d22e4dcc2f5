/* Octet-sequence helpers, plain octet buffers and the public heap.
 *
 * An octet sequence converts to the core's octet-sequence record by lending its own buffer (no
 * octet is copied) and back by copying, unless the core wrote straight into the lent buffer.
 * Octet buffers are plain arrays from the core heap, freed with DDS_OctetBuffer_free. The public
 * heap hands out memory the same way the library does; DDS_Heap_free frees exactly what
 * DDS_Heap_malloc and DDS_Heap_calloc allocate. */
#ifndef redevadi_dds_c_octets_h
#define redevadi_dds_c_octets_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_primitive_sequences.h"

struct DAVEOctetSequence;

DDS_EXTERN_C_BEGIN

/* Sets the length to 0; the buffer and maximum stay. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetSeq_get_defaultI(struct DDS_OctetSeq *self);
/* Grows the maximum to `count` when it is smaller; the elements are kept. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetSeq_allocate_at_leastI(struct DDS_OctetSeq *self, DDS_Long count);
/* Lends the sequence's buffer to the core record (maximum and length 0 when it has none). */
DDSCDllExport void DDS_OctetSeq_to_presentation_sequenceI(struct DDS_OctetSeq *self, struct DAVEOctetSequence *dst);
/* Takes the core record's octets over (nothing to do when it still describes the sequence). */
DDSCDllExport DDS_ReturnCode_t DDS_OctetSeq_from_presentation_sequenceI(struct DDS_OctetSeq *self,
                                                                       const struct DAVEOctetSequence *src);

/* Each element as "%02x:" (octets) or "%d:" (8-bit integers), then a line feed, whatever the log
 * masks say. */
DDSCDllExport void DDS_OctetSeq_print(struct DDS_OctetSeq *self);
DDSCDllExport void DDS_UInt8Seq_print(struct DDS_UInt8Seq *self);
DDSCDllExport void DDS_Int8Seq_print(struct DDS_Int8Seq *self);

DDSCDllExport DDS_Octet *DDS_OctetBuffer_alloc(DDS_UnsignedLong size);
/* A copy of `size` octets of buffer; NULL for a NULL buffer. */
DDSCDllExport DDS_Octet *DDS_OctetBuffer_dup(const DDS_Octet *buffer, DDS_UnsignedLong size);
DDSCDllExport void DDS_OctetBuffer_free(DDS_Octet *buffer);

DDSCDllExport void *DDS_Heap_malloc(size_t size);
DDSCDllExport void *DDS_Heap_calloc(size_t count, size_t size);
DDSCDllExport void DDS_Heap_free(void *block);

DDS_EXTERN_C_END

#endif
