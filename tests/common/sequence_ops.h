// The operations of one sequence instance gathered in a struct, so that typed tests can run the
// same cases over every instance.
#ifndef redevadi_tests_infrastructure_sequence_ops_h
#define redevadi_tests_infrastructure_sequence_ops_h

#include "redevadi.h"

#define TEST_SEQUENCE_OPS(SEQ, T) \
    struct SEQ##Ops { \
        using Seq = SEQ; \
        using Element = T; \
        static constexpr const char *name = #SEQ; \
        static constexpr auto initialize = SEQ##_initialize; \
        static constexpr auto finalize = SEQ##_finalize; \
        static constexpr auto get_maximum = SEQ##_get_maximum; \
        static constexpr auto get_length = SEQ##_get_length; \
        static constexpr auto has_ownership = SEQ##_has_ownership; \
        static constexpr auto set_absolute_maximum = SEQ##_set_absolute_maximum; \
        static constexpr auto set_maximum = SEQ##_set_maximum; \
        static constexpr auto set_length = SEQ##_set_length; \
        static constexpr auto ensure_length = SEQ##_ensure_length; \
        static constexpr auto get = SEQ##_get; \
        static constexpr auto get_reference = SEQ##_get_reference; \
        static constexpr auto get_contiguous_buffer = SEQ##_get_contiguous_buffer; \
        static constexpr auto get_contiguous_bufferI = SEQ##_get_contiguous_bufferI; \
        static constexpr auto get_discontiguous_buffer = SEQ##_get_discontiguous_buffer; \
        static constexpr auto get_discontiguous_bufferI = SEQ##_get_discontiguous_bufferI; \
        static constexpr auto get_element_pointers_allocation = SEQ##_get_element_pointers_allocation; \
        static constexpr auto set_element_pointers_allocation = SEQ##_set_element_pointers_allocation; \
        static constexpr auto set_element_allocation_params = SEQ##_set_element_allocation_params; \
        static constexpr auto get_element_allocation_params = SEQ##_get_element_allocation_params; \
        static constexpr auto set_element_deallocation_params = SEQ##_set_element_deallocation_params; \
        static constexpr auto get_element_deallocation_params = SEQ##_get_element_deallocation_params; \
        static constexpr auto get_read_tokenI = SEQ##_get_read_tokenI; \
        static constexpr auto set_read_tokenI = SEQ##_set_read_tokenI; \
        static constexpr auto delete_bufferI = SEQ##_delete_bufferI; \
        static constexpr auto loan_contiguous = SEQ##_loan_contiguous; \
        static constexpr auto loan_discontiguous = SEQ##_loan_discontiguous; \
        static constexpr auto unloan = SEQ##_unloan; \
        static constexpr auto copy_no_allocI = SEQ##_copy_no_allocI; \
        static constexpr auto copy_no_alloc = SEQ##_copy_no_alloc; \
        static constexpr auto copy = SEQ##_copy; \
        static constexpr auto to_array = SEQ##_to_array; \
        static constexpr auto from_array = SEQ##_from_array; \
        static constexpr auto new_buffer_and_loan_w_memory_manager = SEQ##_new_buffer_and_loan_w_memory_manager; \
        static constexpr auto unloan_and_finalize_w_memory_manager = SEQ##_unloan_and_finalize_w_memory_manager; \
        static constexpr auto copy_w_memory_manager = SEQ##_copy_w_memory_manager; \
    };

#endif
