/* Operations the writer and reader status records share: the plain records (initialized to a
 * value, copied by value, nothing to finalize) and the two incompatible-QoS records (offered and
 * requested), which own their policy list. Each takes the public function's name and submodule,
 * so that its messages name the caller. */
#ifndef domain_dds_c_status_record_ops_hpp
#define domain_dds_c_status_record_ops_hpp

#include "common/dds_log.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/qos/dds_c_qos_policy.h"

namespace redevadi::status {

// Goes through DDS_InstanceHandle_equals and turns its DDS_Boolean into a bool, the form a
// comparison predicate needs.
inline bool sameHandle(const DDS_InstanceHandle_t &a, const DDS_InstanceHandle_t &b)
{
    return DDS_InstanceHandle_equals(&a, &b) != DDS_BOOLEAN_FALSE;
}

// Both halves have to match: high 0, low 5 and high 1, low 5 are different numbers.
inline bool sameNumber(const DDS_SequenceNumber_t &a, const DDS_SequenceNumber_t &b)
{
    return a.high == b.high && a.low == b.low;
}

// Overwrites the whole record with `initial` and releases nothing that was there before, which
// suits records that own no memory.
template <typename Status>
DDS_ReturnCode_t initializePlain(const char *function, DDS_UnsignedLong submodule, Status *self, const Status &initial)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = initial;
    return DDS_RETCODE_OK;
}

// A plain assignment: a pointer inside Status would end up shared by both records, so a type that
// owns memory needs its own copy, as copyIncompatible has.
template <typename Status>
DDS_ReturnCode_t copyPlain(const char *function, DDS_UnsignedLong submodule, Status *self, const Status *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "source");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *source;
    return DDS_RETCODE_OK;
}

// There is nothing to release, so the null check is the whole work; it gives plain records the
// same return codes as finalizeIncompatible.
template <typename Status>
DDS_ReturnCode_t finalizePlain(const char *function, DDS_UnsignedLong submodule, Status *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Settles the null cases before calling `same`: two nulls are equal, one null is unequal. The
// predicate therefore runs with two real records and can take them by reference.
template <typename Status, typename Same>
DDS_Boolean equalsWith(const Status *left, const Status *right, Same same)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return same(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- The incompatible-QoS records: counts, the last policy and the owned policy list ---------------

template <typename Status>
DDS_ReturnCode_t initializeIncompatible(const char *function, DDS_UnsignedLong submodule, Status *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->total_count = 0;
    self->total_count_change = 0;
    self->last_policy_id = DDS_INVALID_QOS_POLICY_ID;
    // The list is set to the empty initializer without looking at its old content, so the record
    // may be raw memory. A record that already holds a policy list should be finalized first, or
    // that list is lost.
    self->policies = DDS_QosPolicyCountSeq DDS_SEQUENCE_INITIALIZER;
    if (!DDS_QosPolicyCountSeq_initialize(&self->policies)) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, "&self->policies");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// The destination must have been initialized, because its existing policy list is reused instead
// of being replaced.
template <typename Status>
DDS_ReturnCode_t copyIncompatible(const char *function, DDS_UnsignedLong submodule, Status *self,
                                  const Status *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "source");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Copying a record onto itself stops here, before the sequence copy would get one list as both
    // source and destination.
    if (self == source) {
        return DDS_RETCODE_OK;
    }
    self->total_count = source->total_count;
    self->total_count_change = source->total_count_change;
    self->last_policy_id = source->last_policy_id;
    // Reuses the destination's list; a list that cannot grow is reported by the sequence.
    DDS_QosPolicyCountSeq_copy(&self->policies, &source->policies);
    return DDS_RETCODE_OK;
}

// Releases the policy list and nothing else; the counts and the last policy id keep their values.
template <typename Status>
DDS_ReturnCode_t finalizeIncompatible(const char *function, DDS_UnsignedLong submodule, Status *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_QosPolicyCountSeq_finalize(&self->policies);
    return DDS_RETCODE_OK;
}

template <typename Status>
DDS_Boolean equalsIncompatible(const Status *left, const Status *right)
{
    // Null handling comes from equalsWith. The numbers are compared first, so the policy lists are
    // walked just when everything else agrees.
    return equalsWith(left, right, [](const Status &a, const Status &b) {
        return a.total_count == b.total_count && a.total_count_change == b.total_count_change &&
               a.last_policy_id == b.last_policy_id &&
               DDS_QosPolicyCountSeq_equals(&a.policies, &b.policies);
    });
}

}  // namespace redevadi::status

#endif
