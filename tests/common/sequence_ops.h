// The operations of one sequence instance gathered in a struct, so that typed tests can run the
// same cases over every instance.
#ifndef redevadi_tests_infrastructure_sequence_ops_h
#define redevadi_tests_infrastructure_sequence_ops_h

#include "redevadi.h"

// Builds struct SEQOps, whose static members point at the functions of one sequence type. The
// prefix is pasted on: for DDS_LongSeq the struct is DDS_LongSeqOps, copy is DDS_LongSeq_copy and
// name is the text "DDS_LongSeq". A typed test takes the struct as its parameter and calls through
// it without knowing the prefix. Every function listed must be declared for SEQ, or the struct
// does not compile; equals is not listed. With auto, each pointer takes its own signature. The
// maybe_unused marks allow a test file to use only some operations. The expansion already ends in
// a semicolon.
#define TEST_SEQUENCE_OPS(SEQ, T) \
    struct SEQ##Ops { \
        using Seq = SEQ; \
        using Element = T; \
        static constexpr const char *name = #SEQ; \
        [[maybe_unused]] static constexpr auto initialize = SEQ##_initialize; \
        [[maybe_unused]] static constexpr auto finalize = SEQ##_finalize; \
        [[maybe_unused]] static constexpr auto get_maximum = SEQ##_get_maximum; \
        [[maybe_unused]] static constexpr auto get_length = SEQ##_get_length; \
        [[maybe_unused]] static constexpr auto has_ownership = SEQ##_has_ownership; \
        [[maybe_unused]] static constexpr auto set_absolute_maximum = SEQ##_set_absolute_maximum; \
        [[maybe_unused]] static constexpr auto set_maximum = SEQ##_set_maximum; \
        [[maybe_unused]] static constexpr auto set_length = SEQ##_set_length; \
        [[maybe_unused]] static constexpr auto ensure_length = SEQ##_ensure_length; \
        [[maybe_unused]] static constexpr auto get = SEQ##_get; \
        [[maybe_unused]] static constexpr auto get_reference = SEQ##_get_reference; \
        [[maybe_unused]] static constexpr auto get_contiguous_buffer = SEQ##_get_contiguous_buffer; \
        [[maybe_unused]] static constexpr auto get_contiguous_bufferI = SEQ##_get_contiguous_bufferI; \
        [[maybe_unused]] static constexpr auto get_discontiguous_buffer = SEQ##_get_discontiguous_buffer; \
        [[maybe_unused]] static constexpr auto get_discontiguous_bufferI = SEQ##_get_discontiguous_bufferI; \
        [[maybe_unused]] static constexpr auto get_element_pointers_allocation = SEQ##_get_element_pointers_allocation; \
        [[maybe_unused]] static constexpr auto set_element_pointers_allocation = SEQ##_set_element_pointers_allocation; \
        [[maybe_unused]] static constexpr auto set_element_allocation_params = SEQ##_set_element_allocation_params; \
        [[maybe_unused]] static constexpr auto get_element_allocation_params = SEQ##_get_element_allocation_params; \
        [[maybe_unused]] static constexpr auto set_element_deallocation_params = SEQ##_set_element_deallocation_params; \
        [[maybe_unused]] static constexpr auto get_element_deallocation_params = SEQ##_get_element_deallocation_params; \
        [[maybe_unused]] static constexpr auto get_read_tokenI = SEQ##_get_read_tokenI; \
        [[maybe_unused]] static constexpr auto set_read_tokenI = SEQ##_set_read_tokenI; \
        [[maybe_unused]] static constexpr auto delete_bufferI = SEQ##_delete_bufferI; \
        [[maybe_unused]] static constexpr auto loan_contiguous = SEQ##_loan_contiguous; \
        [[maybe_unused]] static constexpr auto loan_discontiguous = SEQ##_loan_discontiguous; \
        [[maybe_unused]] static constexpr auto unloan = SEQ##_unloan; \
        [[maybe_unused]] static constexpr auto copy_no_allocI = SEQ##_copy_no_allocI; \
        [[maybe_unused]] static constexpr auto copy_no_alloc = SEQ##_copy_no_alloc; \
        [[maybe_unused]] static constexpr auto copy = SEQ##_copy; \
        [[maybe_unused]] static constexpr auto to_array = SEQ##_to_array; \
        [[maybe_unused]] static constexpr auto from_array = SEQ##_from_array; \
        [[maybe_unused]] static constexpr auto new_buffer_and_loan_w_memory_manager = SEQ##_new_buffer_and_loan_w_memory_manager; \
        [[maybe_unused]] static constexpr auto unloan_and_finalize_w_memory_manager = SEQ##_unloan_and_finalize_w_memory_manager; \
        [[maybe_unused]] static constexpr auto copy_w_memory_manager = SEQ##_copy_w_memory_manager; \
    };

#endif
