/* Allocation parameters that every data type and every sequence carries. */
#ifndef redevadi_dds_c_type_alloc_h
#define redevadi_dds_c_type_alloc_h

#include "redevadi/common/dds_c_basic_types.h"

/* Holds the switches that tell how an element's memory is set up and released, as a pair of small
   flag records. Every sequence embeds one of each, so the choices travel with the sequence instead
   of being passed to each call. */
struct DDS_TypeAllocationParams_t {
    DDS_Boolean allocate_pointers;
    DDS_Boolean allocate_optional_members;
    DDS_Boolean allocate_memory;
};
typedef struct DDS_TypeAllocationParams_t DDS_TypeAllocationParams_t;

struct DDS_TypeDeallocationParams_t {
    DDS_Boolean delete_pointers;
    DDS_Boolean delete_optional_members;
};
typedef struct DDS_TypeDeallocationParams_t DDS_TypeDeallocationParams_t;

/* The values are positional, so reordering or inserting a field in the struct silently changes
   their meaning: here pointers and memory are TRUE and optional members FALSE. */
#define DDS_TYPE_ALLOCATION_PARAMS_DEFAULT_INITIALIZER {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}
/* Optional members are deleted by default although they are not allocated by default, which covers
   members that were set after creation. */
#define DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT_INITIALIZER {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE}

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_TypeAllocationParams_t DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
/* C does not accept a const object's value in a portable static initializer, so
   DDS_SEQUENCE_INITIALIZER uses the brace macros; these objects serve where an address is wanted. */
extern DDSCDllVariable const struct DDS_TypeDeallocationParams_t DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;

DDSCDllExport void DDS_TypeAllocationParams_t_initialize(struct DDS_TypeAllocationParams_t *self);
DDSCDllExport void DDS_TypeAllocationParams_t_finalize(struct DDS_TypeAllocationParams_t *self);
DDSCDllExport struct DDS_TypeAllocationParams_t *DDS_TypeAllocationParams_t_copy(
        struct DDS_TypeAllocationParams_t *self, const struct DDS_TypeAllocationParams_t *src);
DDSCDllExport DDS_Boolean DDS_TypeAllocationParams_t_equals(
        const struct DDS_TypeAllocationParams_t *left, const struct DDS_TypeAllocationParams_t *right);

DDSCDllExport void DDS_TypeDeallocationParams_t_initialize(struct DDS_TypeDeallocationParams_t *self);
DDSCDllExport void DDS_TypeDeallocationParams_t_finalize(struct DDS_TypeDeallocationParams_t *self);
DDSCDllExport struct DDS_TypeDeallocationParams_t *DDS_TypeDeallocationParams_t_copy(
        struct DDS_TypeDeallocationParams_t *self, const struct DDS_TypeDeallocationParams_t *src);
DDSCDllExport DDS_Boolean DDS_TypeDeallocationParams_t_equals(
        const struct DDS_TypeDeallocationParams_t *left, const struct DDS_TypeDeallocationParams_t *right);

DDS_EXTERN_C_END

#endif
