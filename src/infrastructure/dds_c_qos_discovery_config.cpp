// Discovery configuration records: the builtin-topic reader limits, the participant-proxy
// fragmentation limits, the discovery configuration's defaults, copy, equality and consistency.
#include "infrastructure/dds_c_qos_discovery_config.h"

#include "dave/dave_qos.h"
#include "infrastructure/qos_policy_impl.hpp"

using namespace redevadi::qos;

namespace {

using Limits = DDS_BuiltinTopicReaderResourceLimits_t;

// Drives both equality and saving: is_equal walks the rows in order and reports the first
// differing one by name, and save hands the same rows to saveRecord. A field without a row would
// be ignored by is_equal, so two records differing only there would count as equal and save would
// write nothing.
const Member kLimitsMembers[] = {
    longMember("initial_samples", &Limits::initial_samples),
    lengthMember("max_samples", &Limits::max_samples),
    longMember("initial_infos", &Limits::initial_infos),
    lengthMember("max_infos", &Limits::max_infos),
    longMember("initial_outstanding_reads", &Limits::initial_outstanding_reads),
    lengthMember("max_outstanding_reads", &Limits::max_outstanding_reads),
    longMember("max_samples_per_read", &Limits::max_samples_per_read),
    boolMember("disable_fragmentation_support", &Limits::disable_fragmentation_support),
    longMember("max_fragmented_samples", &Limits::max_fragmented_samples),
    longMember("initial_fragmented_samples", &Limits::initial_fragmented_samples),
    longMember("max_fragmented_samples_per_remote_writer", &Limits::max_fragmented_samples_per_remote_writer),
    lengthMember("max_fragments_per_sample", &Limits::max_fragments_per_sample),
    boolMember("dynamically_allocate_fragmented_samples", &Limits::dynamically_allocate_fragmented_samples),
};

// The values are positional and bind to the struct's fields in declaration order, so inserting or
// moving a field there means changing this list too.
constexpr Limits kDefaultLimits = {
    64, DDS_LENGTH_UNLIMITED, 64, DDS_LENGTH_UNLIMITED, 2, DDS_LENGTH_UNLIMITED, 1024,
    DDS_BOOLEAN_FALSE, 1024, 4, 256, DDS_LENGTH_UNLIMITED, DDS_BOOLEAN_TRUE,
};

// One table and its maximum: initial in [1, limit], maximum in [1, limit] or unlimited, and a
// bounded maximum not below the initial count.
bool tableConsistent(const char *function, DDS_Long initial, const char *initial_name, DDS_Long maximum,
                     const char *max_name, DDS_Long limit)
{
    // The initial count has no unlimited form: DDS_LENGTH_UNLIMITED is negative and falls outside
    // the range, as does 0.
    if (!inStrictRange(initial, limit)) {
        QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICY_s, initial_name);
        return false;
    }
    if (!inRangeOrUnlimited(maximum, limit)) {
        QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICY_s, max_name);
        return false;
    }
    // Unlimited has to be excluded before the comparison, because its negative value would count
    // as below any initial count. With initial 64, a maximum of 32 fails here and logs both names,
    // while 64 or unlimited passes.
    if (maximum != DDS_LENGTH_UNLIMITED && maximum < initial) {
        QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICIES_ss, initial_name, max_name);
        return false;
    }
    return true;
}

}  // namespace

namespace redevadi::qos {
// The discovery configuration's INFINITE: the infinite seconds, or either infinite nanosecond word.
bool isDiscoveryInfinite(const DDS_Duration_t &d)
{
    // Each test is enough by itself, so {5, 0xFFFFFFFF} counts as infinite despite its small
    // seconds value.
    return d.sec == 0x7FFFFFFF || d.nanosec == 0x7FFFFFFFu || d.nanosec == 0xFFFFFFFFu;
}
}  // namespace redevadi::qos

// ---- Builtin-topic reader limits ----------------------------------------------------------------

void DDS_BuiltinTopicReaderResourceLimits_get_default(struct DDS_BuiltinTopicReaderResourceLimits_t *self)
{
    if (self == nullptr) {
        QOS_LOG("DDS_BuiltinTopicReaderResourceLimits_get_default", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kDefaultLimits;
}

// Stops at the first problem, so a record with several bad values logs only the first one. Callers
// get DDS_BOOLEAN_FALSE for a null record as well.
DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(const struct DDS_BuiltinTopicReaderResourceLimits_t *self)
{
    static const char *const function = "DDS_BuiltinTopicReaderResourceLimits_is_consistent";
    if (self == nullptr) {
        QOS_LOG(function, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The && chain skips the remaining pairs once one fails. Samples and infos share the
    // kInstanceMax bound, while outstanding reads are capped at 1024, so a maximum of 2000
    // outstanding reads is refused but unlimited is accepted.
    const bool consistent =
            tableConsistent(function, self->initial_samples, "initial_samples", self->max_samples, "max_samples",
                            kInstanceMax) &&
            tableConsistent(function, self->initial_infos, "initial_infos", self->max_infos, "max_infos",
                            kInstanceMax) &&
            tableConsistent(function, self->initial_outstanding_reads, "initial_outstanding_reads",
                            self->max_outstanding_reads, "max_outstanding_reads", 1024);
    // Nothing is logged here because tableConsistent has already named the offending member.
    if (!consistent) {
        return DDS_BOOLEAN_FALSE;
    }
    // There is no unlimited choice for this member: 1 and 1024 pass, 0, 1025 and
    // DDS_LENGTH_UNLIMITED do not.
    if (!inStrictRange(self->max_samples_per_read, 1024)) {
        QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICY_s, "max_samples_per_read");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The report flag only decides whether a difference is logged, as a change to an immutable policy;
// the result is the same either way.
DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(const struct DDS_BuiltinTopicReaderResourceLimits_t *a,
                                                          const struct DDS_BuiltinTopicReaderResourceLimits_t *b,
                                                          DDS_Boolean report)
{
    static const char *const function = "DDS_BuiltinTopicReaderResourceLimits_is_equal";
    // Also covers two null pointers, which therefore compare equal. Past this point a null on
    // either side means the records differ.
    if (a == b) {
        return DDS_BOOLEAN_TRUE;
    }
    if (a == nullptr || b == nullptr) {
        if (report) {
            QOS_LOG(function, DDS_LOG_IMMUTABLE_POLICY_s, "NULL parameter");
        }
        return DDS_BOOLEAN_FALSE;
    }
    // Stops at the first mismatch, so at most one member name is logged even when several differ.
    for (const Member &member : kLimitsMembers) {
        if (!memberEqual(member, a, b)) {
            if (report) {
                QOS_LOG(function, DDS_LOG_IMMUTABLE_POLICY_s, member.name);
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Hands only the fragmentation settings to the core's structure; the sample, info and read limits
// are not copied. Both pointers are dereferenced at once, so callers must pass valid ones.
void DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *self, struct DAVEPsReaderFragmentationResourceLimits *core)
{
    core->disableFragmentationSupport = toWord(self->disable_fragmentation_support);
    core->fragmentedSampleAllocation.initial = self->initial_fragmented_samples;
    core->fragmentedSampleAllocation.maximal = self->max_fragmented_samples;
    core->maxFragmentedSamplesPerRemoteWriter = self->max_fragmented_samples_per_remote_writer;
    core->maxFragmentsPerSample = self->max_fragments_per_sample;
    core->dynamicallyAllocateFragmentedSamples = toWord(self->dynamically_allocate_fragmented_samples);
}

// Writes nothing when the record matches its base, which keeps inherited values out of the saved
// output. A null base skips that test, so the record always goes to saveRecord.
void DDS_BuiltinTopicReaderResourceLimits_save(const char *name, const struct DDS_BuiltinTopicReaderResourceLimits_t *self,
                                               const struct DDS_BuiltinTopicReaderResourceLimits_t *base,
                                               struct VOXXMLSaveContext *context)
{
    // The comparison runs with reporting off, since differing from the base is normal here and
    // should not log an immutable-policy message.
    if (base != nullptr && DDS_BuiltinTopicReaderResourceLimits_is_equal(self, base, DDS_BOOLEAN_FALSE)) {
        return;
    }
    saveRecord("DDS_BuiltinTopicReaderResourceLimits_save", name, kLimitsMembers, self, base, DDS_BOOLEAN_FALSE,
               context);
}

// Does the same six-field copy as the conversion above, but from the separate fragmentation-only
// record and into the structure embedded in the reader property. A fragmentation setting added to
// one copy needs adding to the other. Neither pointer may be null.
void DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(
        const struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t *limits,
        struct DAVEBuiltinReaderProperty *property)
{
    // Bound by reference so that the assignments land in the caller's property rather than in a
    // local copy.
    DAVEPsReaderFragmentationResourceLimits &core = property->fragmentation;
    core.disableFragmentationSupport = toWord(limits->disable_fragmentation_support);
    core.fragmentedSampleAllocation.initial = limits->initial_fragmented_samples;
    core.fragmentedSampleAllocation.maximal = limits->max_fragmented_samples;
    core.maxFragmentedSamplesPerRemoteWriter = limits->max_fragmented_samples_per_remote_writer;
    core.maxFragmentsPerSample = limits->max_fragments_per_sample;
    core.dynamicallyAllocateFragmentedSamples = toWord(limits->dynamically_allocate_fragmented_samples);
}

// ---- Discovery configuration ----------------------------------------------------------------------

DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(const struct DDS_Duration_t *period)
{
    static const char *const function = "DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent";
    constexpr DDS_Duration_t kOneSecond = {1, 0};
    if (period == nullptr) {
        QOS_LOG(function, DDS_LOG_BAD_PARAMETER_s, "period");
        return DDS_BOOLEAN_FALSE;
    }
    // Infinity is tested first because its seconds value lies far beyond kOneYear and would fail
    // the range test. Both ends are inclusive: {1, 0} passes, {0, 999999999} is refused.
    if (isDiscoveryInfinite(*period) ||
        (compare(*period, kOneSecond) >= 0 && compare(*period, kOneYear) <= 0)) {
        return DDS_BOOLEAN_TRUE;
    }
    QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_ss, "dns_tracker_polling_period",
            "[1 second, 1 year] or DDS_DURATION_INFINITE");
    return DDS_BOOLEAN_FALSE;
}
