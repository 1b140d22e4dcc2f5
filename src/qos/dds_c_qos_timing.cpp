/*
 * Implements defaults, comparison, consistency checks, XML output and core-layer conversion for
 * the timing, ordering and ownership QoS policies, each policy having the subset it needs.
 * Constant member tables describe the fields of each policy, and the equality and save functions
 * pass them to shared helpers instead of listing fields themselves. Conversions to and from the
 * DAVE structures check enum values by range and report a bad one through the log and the return
 * code. The consistency checks are separate from the conversions, which do not call them. The
 * functions share no mutable state, only the constant tables and limits.
 */
#include "redevadi/qos/dds_c_qos_timing.h"

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

namespace {

// The text tables pair each enum value with its XML spelling and are used by the enum entries of
// the member tables below. A new enum value needs a row here as well as a wider range in the
// matching conversions.
constexpr EnumText kLivelinessKinds[] = {
    {DDS_AUTOMATIC_LIVELINESS_QOS, "AUTOMATIC_LIVELINESS_QOS"},
    {DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, "MANUAL_BY_PARTICIPANT_LIVELINESS_QOS"},
    {DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, "MANUAL_BY_TOPIC_LIVELINESS_QOS"},
};
constexpr EnumText kDestinationOrderKinds[] = {
    {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, "BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS"},
    {DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"},
};
constexpr EnumText kDestinationOrderScopes[] = {
    {DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, "INSTANCE_SCOPE_DESTINATIONORDER_QOS"},
    {DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, "TOPIC_SCOPE_DESTINATIONORDER_QOS"},
};
constexpr EnumText kOwnershipKinds[] = {
    {DDS_SHARED_OWNERSHIP_QOS, "SHARED_OWNERSHIP_QOS"},
    {DDS_EXCLUSIVE_OWNERSHIP_QOS, "EXCLUSIVE_OWNERSHIP_QOS"},
};
constexpr EnumText kAccessScopes[] = {
    {DDS_INSTANCE_PRESENTATION_QOS, "INSTANCE_PRESENTATION_QOS"},
    {DDS_TOPIC_PRESENTATION_QOS, "TOPIC_PRESENTATION_QOS"},
    {DDS_GROUP_PRESENTATION_QOS, "GROUP_PRESENTATION_QOS"},
    {DDS_HIGHEST_OFFERED_PRESENTATION_QOS, "HIGHEST_OFFERED_PRESENTATION_QOS"},
};

// Each member table ties an XML element name to a struct field. It is the only field list that the
// equality and save helpers receive, so a field added to a policy struct needs an entry here to
// take part in both.
const Member kDeadlineMembers[] = {durationMember("period", &DDS_DeadlineQosPolicy::period)};
// The one duration in these tables built with durationWordsMember rather than durationMember; keep
// the difference when editing the tables.
const Member kLatencyBudgetMembers[] = {durationWordsMember("duration", &DDS_LatencyBudgetQosPolicy::duration)};
// The entries carry the field names that appear in the XML, so renaming a string changes the
// document format, while renaming a struct field does not.
const Member kLivelinessMembers[] = {
    enumMember("kind", &DDS_LivelinessQosPolicy::kind, kLivelinessKinds),
    durationMember("lease_duration", &DDS_LivelinessQosPolicy::lease_duration),
    longMember("assertions_per_lease_duration", &DDS_LivelinessQosPolicy::assertions_per_lease_duration),
};
const Member kTimeBasedFilterMembers[] = {
    durationMember("minimum_separation", &DDS_TimeBasedFilterQosPolicy::minimum_separation),
};
const Member kDestinationOrderMembers[] = {
    enumMember("kind", &DDS_DestinationOrderQosPolicy::kind, kDestinationOrderKinds),
    enumMember("scope", &DDS_DestinationOrderQosPolicy::scope, kDestinationOrderScopes),
    durationMember("source_timestamp_tolerance", &DDS_DestinationOrderQosPolicy::source_timestamp_tolerance),
};
const Member kOwnershipMembers[] = {enumMember("kind", &DDS_OwnershipQosPolicy::kind, kOwnershipKinds)};
const Member kOwnershipStrengthMembers[] = {longMember("value", &DDS_OwnershipStrengthQosPolicy::value)};
const Member kPresentationMembers[] = {
    enumMember("access_scope", &DDS_PresentationQosPolicy::access_scope, kAccessScopes),
    boolMember("coherent_access", &DDS_PresentationQosPolicy::coherent_access),
    boolMember("ordered_access", &DDS_PresentationQosPolicy::ordered_access),
    boolMember("drop_incomplete_coherent_set", &DDS_PresentationQosPolicy::drop_incomplete_coherent_set),
};

// Inclusive upper limit for the ownership strength; the lower limit is 0.
constexpr DDS_Long kOwnershipStrengthMax = 1000000;
// Inclusive upper limit for assertions per lease. The text of the matching log message repeats
// this number, so change both together.
constexpr DDS_Long kAssertionsMax = 100000000;
// Fewer 2^-32 s units than this between two assertions is more than a million per second.
constexpr uint64_t kAssertionPeriodMin = 4294;

// Tells whether an enum value lies in 0..last, both ends included. It serves the DDS enums as well
// as the plain core fields, and it assumes the valid values are contiguous from 0: with last = 1,
// the values 0 and 1 pass while -1 and 2 fail.
template <typename Kind>
bool inRange(Kind value, DDS_Long last)
{
    return static_cast<DDS_Long>(value) >= 0 && static_cast<DDS_Long>(value) <= last;
}

}  // namespace

extern "C" {

// ---- Deadline -----------------------------------------------------------------------------------

DDS_Boolean DDS_DeadlineQosPolicy_is_consistentI(const struct DDS_DeadlineQosPolicy *self)
{
    // Only the period's own bounds are checked here; its relation to other policies, such as the
    // time-based filter, is not.
    if (!inBound(self->period, DurationBound::Period)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "period");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DeadlineQosPolicy_equals(const struct DDS_DeadlineQosPolicy *left,
                                         const struct DDS_DeadlineQosPolicy *right)
{
    return recordEquals(kDeadlineMembers, left, right);
}

// The element name is fixed, and a null or matching base is left to saveRecord to deal with, as in
// the other save functions of this group.
void DDS_DeadlineQosPolicy_save(const struct DDS_DeadlineQosPolicy *self, const struct DDS_DeadlineQosPolicy *base,
                                struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_DeadlineQosPolicy_save", "deadline", kDeadlineMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

// ---- Destination order --------------------------------------------------------------------------

void DDS_DestinationOrderQosPolicy_get_default(struct DDS_DestinationOrderQosPolicy *self)
{
    *self = {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0}};
}

// Rejects one combination only: source-timestamp ordering with topic scope while with_recovery is
// set. The same policy passes without recovery, and so does reception-timestamp ordering with
// either scope. The tolerance is not examined.
DDS_Boolean DDS_DestinationOrderQosPolicy_is_consistentI(const struct DDS_DestinationOrderQosPolicy *self,
                                                         DDS_Boolean with_recovery)
{
    if (with_recovery && self->kind == DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
        self->scope == DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE, "%s",
                                 "A DestinationOrder kind of BY_SOURCE_TIMESTAMP requires INSTANCE_SCOPE in order to be used "
                                 "alongside Instance State Consistency.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Does not stop at the first bad field, so one call can log both an unknown kind and an unknown
// scope. A bad field leaves its counterpart in core untouched while the others are still written:
// kind 5 with scope 1 stores the scope and the tolerance, keeps the old core kind and returns
// BAD_PARAMETER.
DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(
        const struct DDS_DestinationOrderQosPolicy *self, struct DAVEDestinationOrderQosPolicy *core)
{
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (inRange(self->kind, 1)) {
        core->kind = self->kind;
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "destination order (unknown kind)");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    if (inRange(self->scope, 1)) {
        core->scope = self->scope;
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "destination order (unknown accesScope)");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    core->sourceTimestampTolerance = toNtp(self->source_timestamp_tolerance);
    return rc;
}

// Mirrors the conversion above, including its partial result: self keeps its previous kind or
// scope where the core value is out of range, so it should hold meaningful values before the call.
DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(
        struct DDS_DestinationOrderQosPolicy *self, const struct DAVEDestinationOrderQosPolicy *core)
{
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    // The range check has to come before the cast, so that self never receives an enum value
    // outside the known ones from here.
    if (inRange(core->kind, 1)) {
        self->kind = static_cast<DDS_DestinationOrderQosPolicyKind>(core->kind);
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "destination order (unknown kind)");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    if (inRange(core->scope, 1)) {
        self->scope = static_cast<DDS_DestinationOrderQosPolicyScopeKind>(core->scope);
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "destination order (unknown accesScope)");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    self->source_timestamp_tolerance = fromNtp(core->sourceTimestampTolerance);
    return rc;
}

// Compares the fields named in the table: kind, scope and tolerance.
DDS_Boolean DDS_DestinationOrderQosPolicy_equals(const struct DDS_DestinationOrderQosPolicy *left,
                                                 const struct DDS_DestinationOrderQosPolicy *right)
{
    return recordEquals(kDestinationOrderMembers, left, right);
}

void DDS_DestinationOrderQosPolicy_save(const struct DDS_DestinationOrderQosPolicy *self,
                                        const struct DDS_DestinationOrderQosPolicy *base,
                                        struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_DestinationOrderQosPolicy_save", "destination_order", kDestinationOrderMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// ---- Latency budget -----------------------------------------------------------------------------

struct DDS_LatencyBudgetQosPolicy *DDS_LatencyBudgetQosPolicy_copy(struct DDS_LatencyBudgetQosPolicy *self,
                                                                   const struct DDS_LatencyBudgetQosPolicy *src)
{
    *self = *src;
    return self;
}

// Calls membersEqual directly and converts its result to a DDS_Boolean, where the other policies
// return the result of recordEquals as it is.
DDS_Boolean DDS_LatencyBudgetQosPolicy_equalI(const struct DDS_LatencyBudgetQosPolicy *left,
                                              const struct DDS_LatencyBudgetQosPolicy *right)
{
    return membersEqual(kLatencyBudgetMembers, left, right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Unlike the other policies here, the caller picks the element name and whether the output goes
// into a comment, so the same struct can be saved under different names.
void DDS_LatencyBudgetQosPolicy_save(const char *name, const struct DDS_LatencyBudgetQosPolicy *self,
                                     const struct DDS_LatencyBudgetQosPolicy *base, DDS_Boolean in_comment,
                                     struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_LatencyBudgetQosPolicy_save", name, kLatencyBudgetMembers, self, base, in_comment, context);
}

// ---- Liveliness ---------------------------------------------------------------------------------

void DDS_LivelinessQosPolicy_get_default(struct DDS_LivelinessQosPolicy *self)
{
    *self = {DDS_AUTOMATIC_LIVELINESS_QOS, DDS_DURATION_INFINITE_INITIALIZER, 3};
}

// The lease and the assertion count are stored before the kind is checked. On BAD_PARAMETER core
// therefore holds the new timing with its old kind, and the caller must not treat it as converted.
DDS_ReturnCode_t DDS_LivelinessQosPolicy_to_presentation_qos_policy(const struct DDS_LivelinessQosPolicy *self,
                                                                    struct DAVELivelinessQosPolicy *core)
{
    core->leaseDuration = toNtp(self->lease_duration);
    core->assertionsPerLeaseDuration = self->assertions_per_lease_duration;
    // The last enumerator serves as the upper limit, so a kind added after it would be refused
    // until this line and its twin in the reverse conversion are changed.
    if (!inRange(self->kind, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "livliness (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->kind = self->kind;
    return DDS_RETCODE_OK;
}

// Has the same order as the forward conversion: after a failure self has the core's timing but
// still its own earlier kind.
DDS_ReturnCode_t DDS_LivelinessQosPolicy_from_presentation_qos_policy(struct DDS_LivelinessQosPolicy *self,
                                                                      const struct DAVELivelinessQosPolicy *core)
{
    self->lease_duration = fromNtp(core->leaseDuration);
    self->assertions_per_lease_duration = core->assertionsPerLeaseDuration;
    if (!inRange(core->kind, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s,
                         "livliness (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->kind = static_cast<DDS_LivelinessQosPolicyKind>(core->kind);
    return DDS_RETCODE_OK;
}

// Checks run from general to specific. The lease bound applies to readers and writers, while the
// assertion count and rate are checked for writers only, so a reader with a count of 0 passes.
DDS_Boolean DDS_LivelinessQosPolicy_is_consistentI(const struct DDS_LivelinessQosPolicy *self,
                                                   DDS_Boolean is_writer)
{
    // Must come before the rate calculation, which assumes a lease that has passed this bound.
    if (!inBound(self->lease_duration, DurationBound::Delay)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "lease_duration");
        return DDS_BOOLEAN_FALSE;
    }
    if (!is_writer) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_Long assertions = self->assertions_per_lease_duration;
    // Besides enforcing the range, this keeps the later division sound: the divisor is at least 2,
    // so it cannot be zero or turn into a huge number when cast to unsigned.
    if (assertions < 2 || assertions > kAssertionsMax) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                         "assertions_per_lease_duration is not in the range [2, 100000000]");
        return DDS_BOOLEAN_FALSE;
    }
    // An infinite lease has no meaningful assertion rate, and the default lease is infinite, so
    // the rate check is skipped.
    if (isInfinite(self->lease_duration)) {
        return DDS_BOOLEAN_TRUE;
    }
    const VOXNtpTime lease = toNtp(self->lease_duration);
    // Builds one 64-bit count of 2^-32 s units, with seconds in the upper half and the fraction in
    // the lower. Going through uint32_t keeps only the low 32 bits of the seconds, so the shift
    // stays within 64 bits. A lease of 1.5 s gives 4294967296 + 2147483648 = 6442450944.
    const uint64_t units = (static_cast<uint64_t>(static_cast<uint32_t>(lease.sec)) << 32) + lease.frac;
    // The integer division gives the units between two assertions. For a lease of 1 s, 1000000
    // assertions give 4294 and pass, while 2000000 give 2147 and are refused.
    if (units / static_cast<uint64_t>(assertions) < kAssertionPeriodMin) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                         "assertions_per_lease_duration is set to more than 1000000 assertions per second");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The assertion count takes part in equality even though the consistency check ignores it for
// readers.
DDS_Boolean DDS_LivelinessQosPolicy_equals(const struct DDS_LivelinessQosPolicy *left,
                                           const struct DDS_LivelinessQosPolicy *right)
{
    return recordEquals(kLivelinessMembers, left, right);
}

void DDS_LivelinessQosPolicy_save(const struct DDS_LivelinessQosPolicy *self, const struct DDS_LivelinessQosPolicy *base,
                                  struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_LivelinessQosPolicy_save", "liveliness", kLivelinessMembers, self, base, DDS_BOOLEAN_FALSE,
               context);
}

// ---- Time-based filter --------------------------------------------------------------------------

void DDS_TimeBasedFilterQosPolicy_get_default(struct DDS_TimeBasedFilterQosPolicy *self)
{
    self->minimum_separation = DDS_DURATION_ZERO_INITIALIZER;
}

// Converts field by field into seconds plus a binary fraction, and has no error result.
void DDS_TimeBasedFilterQosPolicy_to_ntp_time(const struct DDS_TimeBasedFilterQosPolicy *self,
                                              struct VOXNtpTime *time)
{
    time->sec = static_cast<int64_t>(self->minimum_separation.sec);
    // Scales nanoseconds to 2^-32 s units without a division: 2305843009 is 2^61 / 10^9 rounded
    // down, and the shift by 29 leaves a factor of about 2^32 / 10^9. The product of any 32-bit
    // value fits in 64 bits. The result is truncated, so 500000000 ns gives 2147483647, one below
    // the exact 2147483648.
    time->frac = static_cast<uint32_t>((static_cast<uint64_t>(self->minimum_separation.nanosec) * 2305843009ull) >> 29);
}

void DDS_TimeBasedFilterQosPolicy_from_ntp_time(struct DDS_TimeBasedFilterQosPolicy *self,
                                                const struct VOXNtpTime *time)
{
    DDS_Duration_from_ntp_time(&self->minimum_separation, time);
}

DDS_Boolean DDS_TimeBasedFilterQosPolicy_is_consistentI(const struct DDS_TimeBasedFilterQosPolicy *self)
{
    // Uses the FiniteDelay bound, where the liveliness lease uses Delay; the two are not
    // interchangeable, since a lease may be infinite.
    if (!inBound(self->minimum_separation, DurationBound::FiniteDelay)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "minimum_separation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TimeBasedFilterQosPolicy_equals(const struct DDS_TimeBasedFilterQosPolicy *left,
                                                const struct DDS_TimeBasedFilterQosPolicy *right)
{
    return recordEquals(kTimeBasedFilterMembers, left, right);
}

void DDS_TimeBasedFilterQosPolicy_save(const struct DDS_TimeBasedFilterQosPolicy *self,
                                       const struct DDS_TimeBasedFilterQosPolicy *base,
                                       struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_TimeBasedFilterQosPolicy_save", "time_based_filter", kTimeBasedFilterMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// ---- Ownership and strength ---------------------------------------------------------------------

void DDS_OwnershipQosPolicy_get_default(struct DDS_OwnershipQosPolicy *self)
{
    self->kind = DDS_SHARED_OWNERSHIP_QOS;
}

// The kind is the only field, so on failure core is left exactly as it was.
DDS_ReturnCode_t DDS_OwnershipQosPolicy_to_presentation_qos_policy(const struct DDS_OwnershipQosPolicy *self,
                                                                   struct DAVEOwnershipQosPolicy *core)
{
    if (!inRange(self->kind, 1)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "ownership (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->kind = self->kind;
    return DDS_RETCODE_OK;
}

// Checks the core value before casting it, and leaves self unchanged when the value is not 0 or 1.
DDS_ReturnCode_t DDS_OwnershipQosPolicy_from_presentation_qos_policy(struct DDS_OwnershipQosPolicy *self,
                                                                     const struct DAVEOwnershipQosPolicy *core)
{
    if (!inRange(core->kind, 1)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "ownership (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->kind = static_cast<DDS_OwnershipQosPolicyKind>(core->kind);
    return DDS_RETCODE_OK;
}

// Looks at the ownership kind alone. The strength is a separate policy with its own comparison, so
// policies of equal kind match here whatever their strengths.
DDS_Boolean DDS_OwnershipQosPolicy_equals(const struct DDS_OwnershipQosPolicy *left,
                                          const struct DDS_OwnershipQosPolicy *right)
{
    return recordEquals(kOwnershipMembers, left, right);
}

void DDS_OwnershipQosPolicy_save(const struct DDS_OwnershipQosPolicy *self, const struct DDS_OwnershipQosPolicy *base,
                                 struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_OwnershipQosPolicy_save", "ownership", kOwnershipMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

void DDS_OwnershipStrengthQosPolicy_get_default(struct DDS_OwnershipStrengthQosPolicy *self)
{
    self->value = 0;
}

// Both ends are allowed: 0, which is the default, and 1000000 pass, while -1 and 1000001 are
// refused.
DDS_Boolean DDS_OwnershipStrengthQosPolicy_is_consistentI(const struct DDS_OwnershipStrengthQosPolicy *self)
{
    if (self->value < 0 || self->value > kOwnershipStrengthMax) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "value");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_OwnershipStrengthQosPolicy_equals(const struct DDS_OwnershipStrengthQosPolicy *left,
                                                  const struct DDS_OwnershipStrengthQosPolicy *right)
{
    return recordEquals(kOwnershipStrengthMembers, left, right);
}

// Strength is saved as an element of its own, not inside the ownership element, so a caller that
// wants both must call both save functions.
void DDS_OwnershipStrengthQosPolicy_save(const struct DDS_OwnershipStrengthQosPolicy *self,
                                         const struct DDS_OwnershipStrengthQosPolicy *base,
                                         struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_OwnershipStrengthQosPolicy_save", "ownership_strength", kOwnershipStrengthMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// ---- Presentation -------------------------------------------------------------------------------

void DDS_PresentationQosPolicy_get_default(struct DDS_PresentationQosPolicy *self)
{
    *self = {DDS_INSTANCE_PRESENTATION_QOS, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
}

// The three flags are converted by toWord and stored before the scope is checked, so a
// BAD_PARAMETER result leaves core with new flags and its old access scope.
DDS_ReturnCode_t DDS_PresentationQosPolicy_to_presentation_qos_policy(const struct DDS_PresentationQosPolicy *self,
                                                                      struct DAVEPresentationQosPolicy *core)
{
    core->coherentAccess = toWord(self->coherent_access);
    core->orderedAccess = toWord(self->ordered_access);
    core->dropIncompleteCoherentSet = toWord(self->drop_incomplete_coherent_set);
    // HIGHEST_OFFERED is accepted in both directions; whether it suits a particular entity is not
    // decided here.
    if (!inRange(self->access_scope, DDS_HIGHEST_OFFERED_PRESENTATION_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "presentation (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->accessScope = self->access_scope;
    return DDS_RETCODE_OK;
}

// Reverses the conversion above with fromWord for the flags. If the scope is out of range, self
// keeps its earlier access scope but already has the new flags, so the return code must be checked
// before self is used.
DDS_ReturnCode_t DDS_PresentationQosPolicy_from_presentation_qos_policy(struct DDS_PresentationQosPolicy *self,
                                                                        const struct DAVEPresentationQosPolicy *core)
{
    self->coherent_access = fromWord(core->coherentAccess);
    self->ordered_access = fromWord(core->orderedAccess);
    self->drop_incomplete_coherent_set = fromWord(core->dropIncompleteCoherentSet);
    if (!inRange(core->accessScope, DDS_HIGHEST_OFFERED_PRESENTATION_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s,
                         "presentation (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->access_scope = static_cast<DDS_PresentationQosPolicyAccessScopeKind>(core->accessScope);
    return DDS_RETCODE_OK;
}

// All four fields count, including drop_incomplete_coherent_set, so two policies differing only in
// that flag are unequal even when coherent_access is off.
DDS_Boolean DDS_PresentationQosPolicy_equals(const struct DDS_PresentationQosPolicy *left,
                                             const struct DDS_PresentationQosPolicy *right)
{
    return recordEquals(kPresentationMembers, left, right);
}

// Writes the fields in the order of the member table, so reordering that table would reorder the
// XML as well.
void DDS_PresentationQosPolicy_save(const struct DDS_PresentationQosPolicy *self,
                                    const struct DDS_PresentationQosPolicy *base, struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_PresentationQosPolicy_save", "presentation", kPresentationMembers, self, base, DDS_BOOLEAN_FALSE,
               context);
}

}  // extern "C"
