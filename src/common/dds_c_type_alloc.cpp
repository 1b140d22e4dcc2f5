// Allocation and deallocation parameters of data types and sequence elements.
#include "redevadi/common/dds_c_type_alloc.h"

#include "common/dds_log.h"

namespace {

// Both parameter records are plain values: set to their default, copied whole, compared member by
// member. `function` is the exported function a bad argument is reported for.
template <typename Params>
void initializeParams(const char *function, Params *self, const Params &initial)
{
    // No status is returned, so the log entry is a caller's one sign that nothing was initialized.
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = initial;
}

// Frees nothing, since the record is filled by plain assignment and holds no resource acquired
// here. It keeps its values after the call, and a second call does no harm.
template <typename Params>
void finalizeParams(const char *function, const Params *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "self");
    }
}

// Returns `self` on success; a null result means a bad argument and that nothing was written.
// Copying a record onto itself leaves it unchanged.
template <typename Params>
Params *copyParams(const char *function, Params *self, const Params *src)
{
    if (self == nullptr || src == nullptr) {
        // With both arguments null, the log names just "self".
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "src");
        return nullptr;
    }
    *self = *src;
    return self;
}

// `same` runs with two non-null records, so the callers' lambdas take references and need no null
// test of their own.
template <typename Params, typename Same>
DDS_Boolean equalParams(const Params *left, const Params *right, Same same)
{
    if (left == nullptr || right == nullptr) {
        // At least one side is null here, so the pointers match just when both are: two nulls give
        // true, a null and a record give false.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return same(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

const struct DDS_TypeAllocationParams_t DDS_TYPE_ALLOCATION_PARAMS_DEFAULT =
        DDS_TYPE_ALLOCATION_PARAMS_DEFAULT_INITIALIZER;
const struct DDS_TypeDeallocationParams_t DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT =
        DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT_INITIALIZER;

void DDS_TypeAllocationParams_t_initialize(struct DDS_TypeAllocationParams_t *self)
{
    // __func__ has to be expanded here: inside the template it would give the helper's name, not
    // the exported function's.
    initializeParams(__func__, self, DDS_TYPE_ALLOCATION_PARAMS_DEFAULT);
}

void DDS_TypeAllocationParams_t_finalize(struct DDS_TypeAllocationParams_t *self)
{
    finalizeParams(__func__, self);
}

struct DDS_TypeAllocationParams_t *DDS_TypeAllocationParams_t_copy(
        struct DDS_TypeAllocationParams_t *self, const struct DDS_TypeAllocationParams_t *src)
{
    return copyParams(__func__, self, src);
}

DDS_Boolean DDS_TypeAllocationParams_t_equals(const struct DDS_TypeAllocationParams_t *left,
                                              const struct DDS_TypeAllocationParams_t *right)
{
    return equalParams(left, right, [](const DDS_TypeAllocationParams_t &a, const DDS_TypeAllocationParams_t &b) {
        // Compared member by member, so padding bytes can't affect the result. A field added to
        // the record needs a term here, or records that differ in it alone compare equal.
        return a.allocate_pointers == b.allocate_pointers &&
               a.allocate_optional_members == b.allocate_optional_members && a.allocate_memory == b.allocate_memory;
    });
}

void DDS_TypeDeallocationParams_t_initialize(struct DDS_TypeDeallocationParams_t *self)
{
    initializeParams(__func__, self, DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT);
}

void DDS_TypeDeallocationParams_t_finalize(struct DDS_TypeDeallocationParams_t *self)
{
    finalizeParams(__func__, self);
}

struct DDS_TypeDeallocationParams_t *DDS_TypeDeallocationParams_t_copy(
        struct DDS_TypeDeallocationParams_t *self, const struct DDS_TypeDeallocationParams_t *src)
{
    return copyParams(__func__, self, src);
}

DDS_Boolean DDS_TypeDeallocationParams_t_equals(const struct DDS_TypeDeallocationParams_t *left,
                                                const struct DDS_TypeDeallocationParams_t *right)
{
    return equalParams(left, right, [](const DDS_TypeDeallocationParams_t &a, const DDS_TypeDeallocationParams_t &b) {
        return a.delete_pointers == b.delete_pointers && a.delete_optional_members == b.delete_optional_members;
    });
}

}  // extern "C"
