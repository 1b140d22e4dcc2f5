/*
 * Adds, validates, compares, saves and rescales the three counts of an allocation setting: how
 * many to start with, the ceiling and the growth step. One member table drives both equality and
 * saving, while addition, validation and the growth conversions name the fields by hand, so a
 * further field needs changes in both places. Unlimited and automatic are special values that
 * travel beside ordinary numbers, so the arithmetic and the range checks treat them apart.
 */
#include <cstdint>
#include "redevadi/qos/dds_c_qos_allocation.h"

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

namespace {

constexpr DDS_Long kIncrementMax = 1000000;

bool inClosedRange(DDS_Long value, DDS_Long min, DDS_Long max)
{
    return value >= min && value <= max;
}

// Unlimited absorbs any other operand. DDS_LENGTH_UNLIMITED is -1, so without the test unlimited
// plus 5 would come out as a limit of 4.
DDS_Long sum(DDS_Long a, DDS_Long b)
{
    if (a == DDS_LENGTH_UNLIMITED || b == DDS_LENGTH_UNLIMITED) {
        return DDS_LENGTH_UNLIMITED;
    }
    return a + b;
}

const Member kMembers[] = {
    longMember("initial_count", &DDS_AllocationSettings_t::initial_count),
    lengthMember("max_count", &DDS_AllocationSettings_t::max_count),
    longMember("incremental_count", &DDS_AllocationSettings_t::incremental_count),
};

}  // namespace

extern "C" {

// Each field of out is written after the same fields of a and b are read, so out may be the same
// record as either input.
void DDS_AllocationSettings_add(struct DDS_AllocationSettings_t *out, const struct DDS_AllocationSettings_t *a,
                                const struct DDS_AllocationSettings_t *b)
{
    out->initial_count = sum(a->initial_count, b->initial_count);
    out->max_count = sum(a->max_count, b->max_count);
    out->incremental_count = sum(a->incremental_count, b->incremental_count);
}

// Tests the counts one by one, then against each other, logging the first conflict and returning
// false. Special values may fall outside the ranges, except that an unlimited initial_count has to
// lie inside the caller's range.
DDS_Boolean DDS_AllocationSettings_is_consistent_with_limit(const struct DDS_AllocationSettings_t *self,
                                                            DDS_Long min_initial, DDS_Long max_initial,
                                                            DDS_Long min_max, DDS_Long max_max)
{
    const DDS_Long initial = self->initial_count;
    const DDS_Long max = self->max_count;
    const DDS_Long increment = self->incremental_count;
    if (!inClosedRange(initial, min_initial, max_initial) && initial != DDS_AUTO_COUNT) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "initial_count");
        return DDS_BOOLEAN_FALSE;
    }
    if (!inClosedRange(max, min_max, max_max) && max != DDS_LENGTH_UNLIMITED && max != DDS_AUTO_COUNT) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "max_count");
        return DDS_BOOLEAN_FALSE;
    }
    bool fixedSize = false;
    // With a finite ceiling, the initial count must be automatic or lie between 0 and the ceiling:
    // 4 of 16 passes, 20 of 16 fails. Equal counts such as 16 and 16 leave nothing to grow.
    if (max >= 0) {
        if ((initial < 0 || initial > max) && initial != DDS_AUTO_COUNT) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "max_count",
                             "initial_count");
            return DDS_BOOLEAN_FALSE;
        }
        fixedSize = initial == max;
    } else if (initial == max) {
        // With both counts automatic there are no numbers to relate, so the step is accepted
        // unchecked.
        if (max == DDS_AUTO_COUNT) {
            return DDS_BOOLEAN_TRUE;
        }
        fixedSize = max == DDS_LENGTH_UNLIMITED;
    }
    if (fixedSize) {
        // A fixed size has no room to grow, so the step must be 0 or automatic; 16, 16 and 4 is
        // refused.
        if (increment != 0 && increment != DDS_AUTO_COUNT) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "non-zero incremental_count",
                             "initial_count = max_count");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    // A size that can grow needs a real step, so 0 fails here although the fixed case accepts it.
    if (!inClosedRange(increment, 1, kIncrementMax) && increment != DDS_LENGTH_UNLIMITED &&
        increment != DDS_AUTO_COUNT) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "incremental_count");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_AllocationSettings_is_consistentI(const struct DDS_AllocationSettings_t *self)
{
    return DDS_AllocationSettings_is_consistent_with_limit(self, 0, kInstanceMax, 1, kInstanceMax);
}

void DDS_AllocationSettings_to_zizo_growth_property(const struct DDS_AllocationSettings_t *self,
                                                    struct DAVEGrowthProperty *growth, DDS_Long multiplier)
{
    // A multiplier below 1 means no scaling: the initial count is passed on as it is, and ceiling
    // and step become -1 whatever the settings say.
    if (multiplier < 1) {
        growth->initial = self->initial_count;
        growth->maximal = -1;
        growth->increment = -1;
        return;
    }
    // Scaled in 64 bits and capped at the largest count: a large but consistent count times a
    // large multiplier must not wrap to a small or negative size.
    auto scale = [multiplier](DDS_Long count) -> DDS_Long {
        // Negative counts are special values, not quantities; scaling -1 by 4 would give -4 and
        // lose the meaning.
        if (count < 0) {
            return count;
        }
        const int64_t scaled = static_cast<int64_t>(count) * multiplier;
        return scaled > INT32_MAX ? INT32_MAX : static_cast<DDS_Long>(scaled);
    };
    growth->initial = scale(self->initial_count);
    growth->maximal = scale(self->max_count);
    growth->increment = scale(self->incremental_count);
}

// Undoes the scaling by whole division, which drops remainders: 40 with divisor 4 gives 10, and 10
// with divisor 4 gives 2. A count that was capped on the way out does not come back to its old
// value.
void DDS_AllocationSettings_from_zizo_growth_property(struct DDS_AllocationSettings_t *self,
                                                      const struct DAVEGrowthProperty *growth, DDS_Long divisor)
{
    if (divisor < 1) {
        self->initial_count = growth->initial;
        self->max_count = DDS_LENGTH_UNLIMITED;
        self->incremental_count = DDS_LENGTH_UNLIMITED;
        return;
    }
    auto divide = [divisor](int32_t count) { return count == -1 ? DDS_LENGTH_UNLIMITED : count / divisor; };
    self->initial_count = growth->initial / divisor;
    self->max_count = divide(growth->maximal);
    self->incremental_count = divide(growth->increment);
}

DDS_Boolean DDS_AllocationSettings_equalsI(const struct DDS_AllocationSettings_t *a,
                                           const struct DDS_AllocationSettings_t *b)
{
    return recordEquals(kMembers, a, b);
}

struct DDS_AllocationSettings_t *DDS_AllocationSettings_copy(struct DDS_AllocationSettings_t *dst,
                                                             const struct DDS_AllocationSettings_t *src)
{
    *dst = *src;
    return dst;
}

void DDS_AllocationSettings_save(const char *name, const struct DDS_AllocationSettings_t *self,
                                 const struct DDS_AllocationSettings_t *base, struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_AllocationSettings_save", name, kMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

}  // extern "C"
