/* Declarations of one typed sequence instance.
 *
 *   DDS_SEQUENCE(DDS_LongSeq, DDS_Long)                 record and the 32 common operations
 *   DDS_SEQUENCE_EQUALS(DDS_LongSeq)                     the equals operation
 *   DDS_SEQUENCE_MEMORY_MANAGER(DDS_LongSeq, DDS_Long)   the three memory-manager operations
 *
 * Each instance is stamped out in one line of a public header and one line of a source file
 * (DDS_SEQUENCE_DEFINE and its kin, see src/common/sequence_impl.hpp). */
#ifndef redevadi_dds_c_sequence_TSeq_h
#define redevadi_dds_c_sequence_TSeq_h

#include "redevadi/common/dds_c_sequence.h"

/* Stamps out one C sequence type per element type: the macro pastes SEQ in front of each
   operation's name and puts T into the buffer and element types. DDS_SEQUENCE(DDS_CookieSeq,
   DDS_Cookie_t), for example, declares DDS_CookieSeq_get returning a DDS_Cookie_t by value and
   DDS_CookieSeq_get_reference returning a DDS_Cookie_t pointer. Each expansion is a distinct
   struct type, so the compiler rejects mixing instances although their layouts match. Even the
   getters take a non-const self, since the first use of a zero-filled record may have to write its
   initial state. The equals and memory-manager macros add optional operations to an instance
   declared here. */
#define DDS_SEQUENCE(SEQ, T) \
    struct SEQ { DDS_SEQUENCE_FIELDS(T) }; \
    typedef struct SEQ SEQ; \
    DDSCDllExport DDS_Boolean SEQ##_initialize(struct SEQ *self); \
    DDSCDllExport DDS_Boolean SEQ##_finalize(struct SEQ *self); \
    DDSCDllExport DDS_Long SEQ##_get_maximum(struct SEQ *self); \
    DDSCDllExport DDS_Long SEQ##_get_length(struct SEQ *self); \
    DDSCDllExport DDS_Boolean SEQ##_has_ownership(struct SEQ *self); \
    DDSCDllExport DDS_Boolean SEQ##_set_absolute_maximum(struct SEQ *self, DDS_UnsignedLong absolute_max); \
    DDSCDllExport DDS_Boolean SEQ##_set_maximum(struct SEQ *self, DDS_Long new_max); \
    DDSCDllExport DDS_Boolean SEQ##_set_length(struct SEQ *self, DDS_Long new_length); \
    DDSCDllExport DDS_Boolean SEQ##_ensure_length(struct SEQ *self, DDS_Long length, DDS_Long max); \
    DDSCDllExport T SEQ##_get(struct SEQ *self, DDS_Long i); \
    DDSCDllExport T *SEQ##_get_reference(struct SEQ *self, DDS_Long i); \
    DDSCDllExport T *SEQ##_get_contiguous_buffer(struct SEQ *self); \
    DDSCDllExport T *SEQ##_get_contiguous_bufferI(struct SEQ *self); \
    DDSCDllExport T **SEQ##_get_discontiguous_buffer(struct SEQ *self); \
    DDSCDllExport T **SEQ##_get_discontiguous_bufferI(struct SEQ *self); \
    DDSCDllExport DDS_Boolean SEQ##_get_element_pointers_allocation(struct SEQ *self); \
    DDSCDllExport DDS_Boolean SEQ##_set_element_pointers_allocation(struct SEQ *self, DDS_Boolean allocate_pointers); \
    DDSCDllExport DDS_Boolean SEQ##_set_element_allocation_params( \
            struct SEQ *self, const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport void SEQ##_get_element_allocation_params( \
            struct SEQ *self, struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport DDS_Boolean SEQ##_set_element_deallocation_params( \
            struct SEQ *self, const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport void SEQ##_get_element_deallocation_params( \
            struct SEQ *self, struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport void SEQ##_get_read_tokenI(struct SEQ *self, void **token1, void **token2); \
    DDSCDllExport void SEQ##_set_read_tokenI(struct SEQ *self, void *token1, void *token2); \
    DDSCDllExport void SEQ##_delete_bufferI(struct SEQ *self, T *buffer, DDS_UnsignedLong count, \
            DDS_Boolean from_memory_manager); \
    DDSCDllExport DDS_Boolean SEQ##_loan_contiguous(struct SEQ *self, T *buffer, DDS_Long new_length, \
            DDS_Long new_max); \
    DDSCDllExport DDS_Boolean SEQ##_loan_discontiguous(struct SEQ *self, T **buffer, DDS_Long new_length, \
            DDS_Long new_max); \
    DDSCDllExport DDS_Boolean SEQ##_unloan(struct SEQ *self); \
    DDSCDllExport DDS_Boolean SEQ##_copy_no_allocI(struct SEQ *self, const struct SEQ *src); \
    DDSCDllExport DDS_Boolean SEQ##_copy_no_alloc(struct SEQ *self, const struct SEQ *src); \
    DDSCDllExport struct SEQ *SEQ##_copy(struct SEQ *self, const struct SEQ *src); \
    DDSCDllExport DDS_Boolean SEQ##_to_array(struct SEQ *self, T *array, DDS_Long length); \
    DDSCDllExport DDS_Boolean SEQ##_from_array(struct SEQ *self, const T *array, DDS_Long length);

/* Expand it after DDS_SEQUENCE for the same SEQ. In C, a struct first named inside a parameter
   list is local to that prototype, so the reverse order would declare a function on an unrelated
   type. It is separate from the common set, so an instance such as DDS_WstringSeq can go without
   an equals operation. */
#define DDS_SEQUENCE_EQUALS(SEQ) \
    DDSCDllExport DDS_Boolean SEQ##_equals(const struct SEQ *left, const struct SEQ *right);

/* Like the equals macro, this needs the struct that DDS_SEQUENCE declares. The manager is passed
   as a pointer to a pointer, and struct ZIZOInlineMemory stays an incomplete type here, so callers
   can only hand it on. The unloan operation takes no manager argument. Use it as the counterpart
   of new_buffer_and_loan, because a buffer borrowed from the manager is not one the sequence owns. */
#define DDS_SEQUENCE_MEMORY_MANAGER(SEQ, T) \
    DDSCDllExport DDS_Boolean SEQ##_new_buffer_and_loan_w_memory_manager( \
            struct SEQ *self, struct ZIZOInlineMemory **memory_manager, DDS_Long new_max); \
    DDSCDllExport DDS_Boolean SEQ##_unloan_and_finalize_w_memory_manager(struct SEQ *self); \
    DDSCDllExport struct SEQ *SEQ##_copy_w_memory_manager( \
            struct SEQ *self, struct ZIZOInlineMemory **memory_manager, const struct SEQ *src);

#endif
