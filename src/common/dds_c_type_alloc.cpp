// Allocation and deallocation parameters of data types and sequence elements.
#include "redevadi/common/dds_c_type_alloc.h"

#include "common/dds_log.h"

extern "C" {

const struct DDS_TypeAllocationParams_t DDS_TYPE_ALLOCATION_PARAMS_DEFAULT =
        DDS_TYPE_ALLOCATION_PARAMS_DEFAULT_INITIALIZER;
const struct DDS_TypeDeallocationParams_t DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT =
        DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT_INITIALIZER;

void DDS_TypeAllocationParams_t_initialize(struct DDS_TypeAllocationParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
}

void DDS_TypeAllocationParams_t_finalize(struct DDS_TypeAllocationParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
    }
}

struct DDS_TypeAllocationParams_t *DDS_TypeAllocationParams_t_copy(
        struct DDS_TypeAllocationParams_t *self, const struct DDS_TypeAllocationParams_t *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    *self = *src;
    return self;
}

DDS_Boolean DDS_TypeAllocationParams_t_equals(const struct DDS_TypeAllocationParams_t *left,
                                              const struct DDS_TypeAllocationParams_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->allocate_pointers == right->allocate_pointers &&
                   left->allocate_optional_members == right->allocate_optional_members &&
                   left->allocate_memory == right->allocate_memory
           ? DDS_BOOLEAN_TRUE
           : DDS_BOOLEAN_FALSE;
}

void DDS_TypeDeallocationParams_t_initialize(struct DDS_TypeDeallocationParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
}

void DDS_TypeDeallocationParams_t_finalize(struct DDS_TypeDeallocationParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
    }
}

struct DDS_TypeDeallocationParams_t *DDS_TypeDeallocationParams_t_copy(
        struct DDS_TypeDeallocationParams_t *self, const struct DDS_TypeDeallocationParams_t *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    *self = *src;
    return self;
}

DDS_Boolean DDS_TypeDeallocationParams_t_equals(const struct DDS_TypeDeallocationParams_t *left,
                                                const struct DDS_TypeDeallocationParams_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->delete_pointers == right->delete_pointers &&
                   left->delete_optional_members == right->delete_optional_members
           ? DDS_BOOLEAN_TRUE
           : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
