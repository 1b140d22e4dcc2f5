/* Callbacks through which the core's XCDR interpreter reaches the members of generated types that
 * it cannot manage by itself: sequences (of any element type), optional arrays and arrays held
 * through a pointer; and the two sample access information records that carry them. */
#ifndef redevadi_dds_c_interpreter_support_h
#define redevadi_dds_c_interpreter_support_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "cdr/cdr_interpreter.h"

DDS_EXTERN_C_BEGIN

/* Sequences: DDS_Sequence_get_member_value_pointer, DDS_Sequence_set_member_element_count and
 * DDS_Sequence_finalize; sample size: one sequence record. */
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sai_seq;
/* Optional arrays: DDS_get_optional_array_member_value_pointer; sample size 1. */
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sai_opt_array;

/* The member's value: for a sequence its element buffer (or array of element pointers) and, in
 * *element_count when given, its length. Arguments 7 and 8 are not used. Never allocates. */
DDSCDllExport struct VOXXCdrMemberValue DDS_Sequence_get_member_value_pointer(
        void *sample, DDS_UnsignedLong *element_count, DDS_UnsignedLong member_offset, void *unused,
        DDS_TypeCode *member_tc, const DDS_TypeCodeMember *member, VOXBoolean unused_allocate,
        void *unused_context);
/* Gives the sequence member element_count elements (creating the record of an absent optional
 * sequence when allow_allocation): *failed is 1 on entry and 0 on success. */
DDSCDllExport struct VOXXCdrMemberValue DDS_Sequence_set_member_element_count(
        DDS_Octet *failed, void *sample, DDS_UnsignedLong element_count, DDS_UnsignedLong member_offset,
        DDS_TypeCode *sequence_tc, const DDS_TypeCodeMember *member, VOXBoolean allocate_if_absent,
        VOXBoolean size_to_count, VOXBoolean initialize_elements, void *context);
DDSCDllExport void DDS_Sequence_finalize(void *sample, DDS_UnsignedLong member_offset,
                                         const DDS_TypeCodeMember *member);
/* Optional array: the pointer to its first element, created (and its elements initialized) when
 * absent and allocate_if_absent. Arguments 2, 4 and 6 are not used. */
DDSCDllExport struct VOXXCdrMemberValue DDS_get_optional_array_member_value_pointer(
        void *sample, DDS_UnsignedLong *unused_count, DDS_UnsignedLong member_offset, void *unused,
        DDS_TypeCode *array_tc, const DDS_TypeCodeMember *unused_member, VOXBoolean allocate_if_absent,
        void *context);
/* Array held through a pointer: created (not initialized) when absent and allocate_if_absent. */
DDSCDllExport struct VOXXCdrMemberValue DDS_InterpreterSupport_get_external_array_value_pointer(
        void *sample, DDS_UnsignedLong *unused_count, DDS_UnsignedLong member_offset, void *unused,
        DDS_TypeCode *array_tc, const DDS_TypeCodeMember *unused_member, VOXBoolean allocate_if_absent,
        void *context);

DDS_EXTERN_C_END

#endif
