/*
 * Holds the resource limits policies of the reader and the writer: defaults, comparison,
 * validation, XML saving and conversion to and from the core records. Member tables drive both
 * comparison and saving, split where a field with special output has to sit between its
 * neighbours; nested settings are handled beside the tables. Validation is one long chain of tests
 * that logs the first failure and ends there. The conversions do not validate limits, so the
 * consistency check belongs before them. The writer's conversion also needs the general resource
 * limits, to turn AUTO loaned sample counts into numbers.
 */
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"

#include <strings.h>

#include "dave/qos/dave_qos_endpoint.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

extern "C" {

// Position equals the numeric value of the kind, because the parser casts the matching index to
// the enum. Reordering the entries would change what a text means, and the parser's loop bound of
// 4 has to follow the array size.
const char *const DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME[4] = {
    "NO_INSTANCE_REMOVAL", "EMPTY_INSTANCE_REMOVAL", "FULLY_PROCESSED_INSTANCE_REMOVAL", "ANY_INSTANCE_REMOVAL",
};
// Same order as the array above, with the DDS_ prefix. The parser tries both spellings at each
// index, so the two arrays must stay aligned.
const char *const DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME_OLD_REPRESENTATION[4] = {
    "DDS_NO_INSTANCE_REMOVAL", "DDS_EMPTY_INSTANCE_REMOVAL", "DDS_FULLY_PROCESSED_INSTANCE_REMOVAL",
    "DDS_ANY_INSTANCE_REMOVAL",
};

}  // extern "C"

namespace {

using Reader = DDS_DataReaderResourceLimitsQosPolicy;
using Writer = DDS_DataWriterResourceLimitsQosPolicy;
using Replacement = DDS_DataReaderResourceLimitsInstanceReplacementSettings;

// A marker, not a length of time. It has to be recognised by comparing both words before any sign
// test, since its seconds are negative.
constexpr DDS_Duration_t kAuto = {-1, 0};  // DDS_DURATION_AUTO
// Initial, maximum and incremental count are all left to the system. For the writer's loaned
// samples, the conversion to the core record works the numbers out.
constexpr DDS_AllocationSettings_t kAutoAllocation = {DDS_AUTO_COUNT, DDS_AUTO_COUNT, DDS_AUTO_COUNT};

// Positional, so the values depend on the struct's field order, and a field added in the middle
// shifts those after it. The fragment limits agree with the rules of the consistency check: 4
// initial samples and 256 per remote writer both lie within the maximum of 1024. The two autopurge
// delays start differently, AUTO for writers that are not alive and infinite for virtual writers.
constexpr Reader kReaderDefault = {
    DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED,
    2, 2, 32, 2, DDS_LENGTH_UNLIMITED, 1024,
    DDS_BOOLEAN_FALSE, 1024, 4, 256, DDS_LENGTH_UNLIMITED, DDS_BOOLEAN_TRUE,
    DDS_AUTO_MAX_TOTAL_INSTANCES,
    DDS_LENGTH_UNLIMITED, 2, DDS_LENGTH_UNLIMITED, 2,
    3, 4, 1, DDS_BOOLEAN_TRUE, 1, DDS_LENGTH_UNLIMITED,
    kAutoAllocation,
    {DDS_NO_INSTANCE_REMOVAL, DDS_EMPTY_INSTANCE_REMOVAL, DDS_EMPTY_INSTANCE_REMOVAL},
    kAuto,
    DDS_DURATION_INFINITE_INITIALIZER,
};

// Also positional. The save function reads cookie_max_length from here to tell whether that
// private field was changed. The replacement kind comes before the two flags in this list but
// after them in the XML table, so one order cannot be copied from the other.
constexpr Writer kWriterDefault = {
    1, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 8, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED,
    DDS_UNREGISTERED_INSTANCE_REPLACEMENT, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
    1, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, DDS_LENGTH_UNLIMITED,
    kAutoAllocation, DDS_BOOLEAN_FALSE,
};

// Used for output; parsing goes through the two name arrays at the top instead. A new kind has to
// be entered in all three places, or it could be saved and then not be understood by the parser.
constexpr EnumText kRemovalTexts[] = {
    {DDS_NO_INSTANCE_REMOVAL, "NO_INSTANCE_REMOVAL"},
    {DDS_EMPTY_INSTANCE_REMOVAL, "EMPTY_INSTANCE_REMOVAL"},
    {DDS_FULLY_PROCESSED_INSTANCE_REMOVAL, "FULLY_PROCESSED_INSTANCE_REMOVAL"},
    {DDS_ANY_INSTANCE_REMOVAL, "ANY_INSTANCE_REMOVAL"},
};

constexpr EnumText kWriterReplacementTexts[] = {
    {DDS_UNREGISTERED_INSTANCE_REPLACEMENT, "UNREGISTERED_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_INSTANCE_REPLACEMENT, "ALIVE_INSTANCE_REPLACEMENT"},
    {DDS_DISPOSED_INSTANCE_REPLACEMENT, "DISPOSED_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT, "ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT"},
    {DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT, "DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, "ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT"},
};

// The three fields share one text table, and this list feeds both the equality and the saving of
// the nested settings.
const Member kReplacementMembers[] = {
    enumMember("alive_instance_removal", &Replacement::alive_instance_removal, kRemovalTexts),
    enumMember("disposed_instance_removal", &Replacement::disposed_instance_removal, kRemovalTexts),
    enumMember("no_writers_instance_removal", &Replacement::no_writers_instance_removal, kRemovalTexts),
};

// The reader's plain members, split around max_total_instances (which has texts of its own) in
// the order of the XML element.
const Member kReaderMembersHead[] = {
    lengthMember("max_remote_writers", &Reader::max_remote_writers),
    lengthMember("max_remote_writers_per_instance", &Reader::max_remote_writers_per_instance),
    lengthMember("max_samples_per_remote_writer", &Reader::max_samples_per_remote_writer),
    lengthMember("max_infos", &Reader::max_infos),
    longMember("initial_remote_writers", &Reader::initial_remote_writers),
    longMember("initial_remote_writers_per_instance", &Reader::initial_remote_writers_per_instance),
    longMember("initial_infos", &Reader::initial_infos),
    longMember("initial_outstanding_reads", &Reader::initial_outstanding_reads),
    lengthMember("max_outstanding_reads", &Reader::max_outstanding_reads),
    longMember("max_samples_per_read", &Reader::max_samples_per_read),
    boolMember("disable_fragmentation_support", &Reader::disable_fragmentation_support),
    longMember("max_fragmented_samples", &Reader::max_fragmented_samples),
    longMember("initial_fragmented_samples", &Reader::initial_fragmented_samples),
    longMember("max_fragmented_samples_per_remote_writer", &Reader::max_fragmented_samples_per_remote_writer),
    lengthMember("max_fragments_per_sample", &Reader::max_fragments_per_sample),
    boolMember("dynamically_allocate_fragmented_samples", &Reader::dynamically_allocate_fragmented_samples),
};
// Continues after max_total_instances. The shared memory allocation and the instance replacement
// settings are absent because they are records, which equals and save pass to functions of their
// own. A new plain field has to be added to one of the two tables, or a change to it would be
// neither noticed nor saved.
const Member kReaderMembersTail[] = {
    lengthMember("max_remote_virtual_writers", &Reader::max_remote_virtual_writers),
    longMember("initial_remote_virtual_writers", &Reader::initial_remote_virtual_writers),
    lengthMember("max_remote_virtual_writers_per_instance", &Reader::max_remote_virtual_writers_per_instance),
    longMember("initial_remote_virtual_writers_per_instance", &Reader::initial_remote_virtual_writers_per_instance),
    longMember("max_remote_writers_per_sample", &Reader::max_remote_writers_per_sample),
    longMember("max_query_condition_filters", &Reader::max_query_condition_filters),
    longMember("max_app_ack_response_length", &Reader::max_app_ack_response_length),
    boolMember("keep_minimum_state_for_instances", &Reader::keep_minimum_state_for_instances),
    longMember("initial_topic_queries", &Reader::initial_topic_queries),
    lengthMember("max_topic_queries", &Reader::max_topic_queries),
    durationMember("autopurge_remote_not_alive_writer_delay", &Reader::autopurge_remote_not_alive_writer_delay),
    durationMember("autopurge_remote_virtual_writer_delay", &Reader::autopurge_remote_virtual_writer_delay),
};

// The writer's members around the private cookie_max_length, in the order of the XML element.
const Member kWriterMembersHead[] = {
    longMember("initial_concurrent_blocking_threads", &Writer::initial_concurrent_blocking_threads),
    lengthMember("max_concurrent_blocking_threads", &Writer::max_concurrent_blocking_threads),
    longMember("max_remote_reader_filters", &Writer::max_remote_reader_filters),
    longMember("initial_batches", &Writer::initial_batches),
    lengthMember("max_batches", &Writer::max_batches),
};
// Continues after cookie_max_length. The loaned sample allocation and its initialize flag are not
// listed here and come at the end of the element, so equals and save have to name them separately.
const Member kWriterMembersTail[] = {
    boolMember("replace_empty_instances", &Writer::replace_empty_instances),
    boolMember("autoregister_instances", &Writer::autoregister_instances),
    enumMember("instance_replacement", &Writer::instance_replacement, kWriterReplacementTexts),
    longMember("initial_virtual_writers", &Writer::initial_virtual_writers),
    lengthMember("max_virtual_writers", &Writer::max_virtual_writers),
    lengthMember("max_remote_readers", &Writer::max_remote_readers),
    lengthMember("max_app_ack_remote_readers", &Writer::max_app_ack_remote_readers),
    longMember("initial_active_topic_queries", &Writer::initial_active_topic_queries),
    longMember("max_active_topic_queries", &Writer::max_active_topic_queries),
};

// Both ends count as valid, and an upper end below the lower one admits nothing. The reader check
// uses this with max_fragmented_samples itself as the upper end for two other fields.
bool inClosed(DDS_Long value, DDS_Long min, DDS_Long max) { return value >= min && value <= max; }
// Any value other than the unlimited marker counts as a limit, including zero.
bool limited(DDS_Long value) { return value != DDS_LENGTH_UNLIMITED; }

// Logs one field as inconsistent and returns false in every case. That lets a rule read "test ||
// range(...)": the log is written when the test fails, and the whole expression is then false.
bool range(const char *function, const char *member)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, member);
    return false;
}
bool pair(const char *function, const char *first, const char *second)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    return false;
}
// initial must not exceed a limited maximum.
bool notAbove(DDS_Long initial, DDS_Long max) { return !limited(max) || initial <= max; }

// The autopurge delay of writers that are no longer alive: DDS_DURATION_AUTO or positive. A positive
// delay without instance-state consistency has no effect, which the reader is told at local level.
bool autopurgeConsistent(const char *function, const DDS_Duration_t &delay, DDS_Boolean consistency_enabled)
{
    // AUTO is {-1, 0} and would fail the positive test below, so it has to be accepted first.
    if (durationWordsEqual(delay, kAuto)) {
        return true;
    }
    // Zero is refused along with negative delays. The message prints the raw seconds and
    // nanoseconds, so the value can be found in the user's settings.
    if (!DDS_Duration_isPositive(&delay)) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE,
                                    "autopurge_remote_not_alive_writer_delay (sec: %d, nanosec: %u) is less than or equal to zero.",
                                    delay.sec, delay.nanosec);
        return false;
    }
    // This is a hint and not a failure: the delay is still accepted, so switching instance state
    // consistency off never turns a valid policy into an invalid one.
    if (!consistency_enabled) {
        DDSLog_messageTemplateFor(function, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE,
                                  "Setting non-default value for autopurge_remote_not_alive_writer_delay (sec: %d, "
                                  "nanosec: %u) while Instance State Consistency is disabled will have no effect.",
                                  delay.sec, delay.nanosec);
    }
    return true;
}

// Fills initial and maximal and leaves increment as the core record already had it, so whoever
// needs a certain increment must set it separately.
void toGrowth(DAVEGrowthProperty &growth, DDS_Long initial, DDS_Long maximum)
{
    growth.initial = initial;
    growth.maximal = maximum;
}

// max_total_instances: its two special values by name, any other value in length form.
void saveMaxTotalInstances(DDS_Long value, const DDS_Long *base, VOXXMLSaveContext *context)
{
    // The comparison with the base is done here once, which is why the helpers below get nullptr
    // as their base: by then the value is known to need writing.
    if (base != nullptr && *base == value) {
        return;
    }
    // The two markers are tested before the length form, which would otherwise receive them as if
    // they were lengths.
    if (value == DDS_AUTO_MAX_TOTAL_INSTANCES) {
        DDS_XMLHelper_save_string("max_total_instances", "AUTO_MAX_TOTAL_INSTANCES", nullptr, DDS_BOOLEAN_FALSE,
                                  context);
    } else if (value == DDS_LENGTH_AUTO) {
        DDS_XMLHelper_save_string("max_total_instances", "LENGTH_AUTO", nullptr, DDS_BOOLEAN_FALSE, context);
    } else {
        DDS_XMLHelper_save_length("max_total_instances", value, nullptr, DDS_BOOLEAN_FALSE, context);
    }
}

// Gives the address of a field in the base, or null when there is no base. It relies on a local
// variable called base, so it works only inside functions that have one.
#define BASE_OF(MEMBER) (base != nullptr ? &base->MEMBER : nullptr)

}  // namespace

extern "C" {

// ---- Instance removal ----------------------------------------------------------------------------

DDS_Boolean DDS_DataReaderInstanceRemovalKind_parse(DDS_DataReaderInstanceRemovalKind *kind, const char *text)
{
    // On a null argument or an unknown text the function returns false and does not write to
    // *kind, so a caller can preset a default.
    if (kind == nullptr || text == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, kind == nullptr ? "kind" : "text");
        return DDS_BOOLEAN_FALSE;
    }
    // Letter case is ignored and both spellings are accepted. "empty_instance_removal" matches at
    // index 1 and "DDS_ANY_INSTANCE_REMOVAL" at index 3, and the index becomes the kind.
    for (DDS_Long index = 0; index < 4; ++index) {
        if (strcasecmp(text, DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME_OLD_REPRESENTATION[index]) == 0 ||
            strcasecmp(text, DDS_DATAREADER_INSTANCE_REMOVAL_KIND_NAME[index]) == 0) {
            *kind = static_cast<DDS_DataReaderInstanceRemovalKind>(index);
            return DDS_BOOLEAN_TRUE;
        }
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_PARSER_FAILURE_s, text);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataReaderResourceLimitsInstanceReplacementSettings_equals(const Replacement *a, const Replacement *b)
{
    return recordEquals<Replacement>(kReplacementMembers, a, b);
}

DDS_Boolean DDS_DataReaderResourceLimitsInstanceReplacementSettings_is_consistent(const Replacement *)
{
    return DDS_BOOLEAN_TRUE;
}

void DDS_DataReaderResourceLimitsInstanceReplacementSettings_save(const Replacement *self, const Replacement *base,
                                                                  struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_DataReaderResourceLimitsInstanceReplacementSettings_save", "instance_replacement",
               kReplacementMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

// ---- Reader ----------------------------------------------------------------------------------------

void DDS_DataReaderResourceLimitsQosPolicy_get_default(struct DDS_DataReaderResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kReaderDefault;
}

DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_equals(const struct DDS_DataReaderResourceLimitsQosPolicy *a,
                                                         const struct DDS_DataReaderResourceLimitsQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // max_total_instances is in neither table and is compared by hand between them. A field
    // forgotten here would make the save function take a changed policy for its base and write
    // nothing.
    const bool equal = membersEqual(kReaderMembersHead, a, b) && a->max_total_instances == b->max_total_instances &&
                       membersEqual(kReaderMembersTail, a, b) &&
                       DDS_AllocationSettings_equalsI(&a->shmem_ref_transfer_mode_attached_segment_allocation,
                                                      &b->shmem_ref_transfer_mode_attached_segment_allocation) &&
                       DDS_DataReaderResourceLimitsInstanceReplacementSettings_equals(&a->instance_replacement,
                                                                                      &b->instance_replacement);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Tests the limits one by one, then the nested settings and last the autopurge delay.
// instance_state_consistency_enabled does not affect the result; it merely decides whether the
// autopurge check logs its hint.
DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(const struct DDS_DataReaderResourceLimitsQosPolicy *self,
                                                                 DDS_Boolean instance_state_consistency_enabled)
{
    // Captured here so that range and pair log under the public function's name and not their own.
    const char *const f = __func__;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A few rules differ from the plain pattern. max_fragmented_samples must be a real limit,
    // because it bounds two other fields directly; max_fragments_per_sample may be anything but
    // zero; max_total_instances takes zero and up as well as the unlimited and LENGTH_AUTO
    // markers. The per-instance writer maxima are compared with the overall maxima when the latter
    // are limited.
    const Reader &r = *self;
    // The rules have the form "test || log" and are joined by &&, so the first broken rule is
    // logged and the rest are not evaluated. With initial_infos 32 and max_infos 16, the range
    // tests are followed by notAbove(32, 16), which is false, and pair names both fields. With
    // max_infos unlimited the same test passes for any initial count.
    const bool ok =
            (isInstanceCount(r.max_remote_writers) || range(f, "max_remote_writers")) &&
            (inRangeOrUnlimited(r.max_remote_writers_per_instance, 1024) ||
             range(f, "max_remote_writers_per_instance")) &&
            (!limited(r.max_remote_writers) || notAbove(r.max_remote_writers_per_instance, r.max_remote_writers) ||
             pair(f, "max_remote_writers_per_instance", "max_remote_writers")) &&
            (inRangeOrUnlimited(r.max_samples_per_remote_writer, 5000000) ||
             range(f, "max_samples_per_remote_writer")) &&
            (inRangeOrUnlimited(r.max_infos, 5000000) || range(f, "max_info")) &&
            (isStrictInstanceCount(r.initial_remote_writers) || range(f, "initial_remote_writers")) &&
            (notAbove(r.initial_remote_writers, r.max_remote_writers) ||
             pair(f, "initial_remote_writers", "max_remote_writers")) &&
            (inStrictRange(r.initial_remote_writers_per_instance, 1024) ||
             range(f, "initial_remote_writers_per_instance")) &&
            (notAbove(r.initial_remote_writers_per_instance, r.max_remote_writers_per_instance) ||
             pair(f, "initial_remote_writers_per_instance", "max_remote_writers_per_instance")) &&
            (isStrictInstanceCount(r.initial_infos) || range(f, "initial_infos")) &&
            (notAbove(r.initial_infos, r.max_infos) || pair(f, "initial_infos", "max_infos")) &&
            (inRangeOrUnlimited(r.max_outstanding_reads, 65536) || range(f, "max_outstanding_reads")) &&
            (inStrictRange(r.initial_outstanding_reads, 65536) || range(f, "initial_outstanding_reads")) &&
            (notAbove(r.initial_outstanding_reads, r.max_outstanding_reads) ||
             pair(f, "initial_outstanding_reads", "max_outstanding_reads")) &&
            (inStrictRange(r.max_samples_per_read, 65536) || range(f, "max_samples_per_read")) &&
            (inClosed(r.max_fragmented_samples, 0, kInstanceMax) || range(f, "max_fragmented_samples")) &&
            (inClosed(r.initial_fragmented_samples, 0, r.max_fragmented_samples) ||
             pair(f, "initial_fragmented_samples", "max_fragmented_samples")) &&
            (inClosed(r.max_fragmented_samples_per_remote_writer, 0, r.max_fragmented_samples) ||
             pair(f, "max_fragmented_samples_per_remote_writer", "max_fragmented_samples")) &&
            (r.max_fragments_per_sample != 0 || range(f, "max_fragments_per_sample")) &&
            (r.max_total_instances >= 0 || r.max_total_instances == DDS_LENGTH_UNLIMITED ||
             r.max_total_instances == DDS_LENGTH_AUTO || range(f, "max_total_instances")) &&
            (isInstanceCount(r.max_remote_virtual_writers) || range(f, "max_remote_virtual_writers")) &&
            (isStrictInstanceCount(r.initial_remote_virtual_writers) || range(f, "initial_remote_virtual_writers")) &&
            (notAbove(r.initial_remote_virtual_writers, r.max_remote_virtual_writers) ||
             pair(f, "initial_remote_virtual_writers", "max_remote_virtual_writers")) &&
            (inRangeOrUnlimited(r.max_remote_virtual_writers_per_instance, 1024) ||
             range(f, "max_remote_virtual_writers_per_instance")) &&
            (inStrictRange(r.initial_remote_virtual_writers_per_instance, 1024) ||
             range(f, "initial_remote_virtual_writers_per_instance")) &&
            (notAbove(r.initial_remote_virtual_writers_per_instance, r.max_remote_virtual_writers_per_instance) ||
             pair(f, "initial_remote_virtual_writers_per_instance", "max_remote_virtual_writers_per_instance")) &&
            (!limited(r.max_remote_virtual_writers) ||
             notAbove(r.max_remote_virtual_writers_per_instance, r.max_remote_virtual_writers) ||
             pair(f, "max_remote_virtual_writers_per_instance", "max_remote_virtual_writers")) &&
            (inClosed(r.max_query_condition_filters, 0, 32) || range(f, "max_query_condition_filters")) &&
            (inStrictRange(r.max_remote_writers_per_sample, 1024) || range(f, "max_remote_writers_per_sample")) &&
            (notAbove(r.max_remote_writers_per_sample, r.max_remote_writers) ||
             pair(f, "max_remote_writers_per_sample", "max_remote_writers")) &&
            (inClosed(r.max_app_ack_response_length, 0, 32768) || range(f, "max_app_ack_response_length")) &&
            (isInstanceCount(r.max_topic_queries) || range(f, "max_topic_queries")) &&
            (isStrictInstanceCount(r.initial_topic_queries) || range(f, "initial_topic_queries")) &&
            (notAbove(r.initial_topic_queries, r.max_topic_queries) ||
             pair(f, "initial_topic_queries", "max_topic_queries")) &&
            (DDS_AllocationSettings_is_consistentI(&r.shmem_ref_transfer_mode_attached_segment_allocation) ||
             range(f, "shmem_ref_transfer_mode_attached_segment_allocation")) &&
            (DDS_DataReaderResourceLimitsInstanceReplacementSettings_is_consistent(&r.instance_replacement) ||
             range(f, "instance_replacement")) &&
            autopurgeConsistent(f, r.autopurge_remote_not_alive_writer_delay, instance_state_consistency_enabled);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(
        const struct DDS_DataReaderResourceLimitsQosPolicy *self, struct DAVEReaderResourceLimitsQosPolicy *core)
{
    // The function returns void, so the log is the one sign of a null argument; the core record
    // then stays as it was.
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "core");
        return;
    }
    // Limits are copied unchecked, markers such as unlimited included, so is_consistentI is the
    // place where a bad limit is caught.
    const Reader &r = *self;
    core->maxSamplesPerRemoteWriter = r.max_samples_per_remote_writer;
    // Initial and maximum travel as a pair in one growth record on the core side;
    // from_presentation_qos_policy takes the same pairs apart again.
    toGrowth(core->remoteWriterAllocation, r.initial_remote_writers, r.max_remote_writers);
    toGrowth(core->infoAllocation, r.initial_infos, r.max_infos);
    toGrowth(core->remoteWritersPerInstanceAllocation, r.initial_remote_writers_per_instance,
             r.max_remote_writers_per_instance);
    toGrowth(core->outstandingReadAllocation, r.initial_outstanding_reads, r.max_outstanding_reads);
    core->maxSamplesPerRead = r.max_samples_per_read;
    core->disableFragmentationSupport = toWord(r.disable_fragmentation_support);
    toGrowth(core->fragmentedSampleAllocation, r.initial_fragmented_samples, r.max_fragmented_samples);
    core->maxFragmentedSamplesPerRemoteWriter = r.max_fragmented_samples_per_remote_writer;
    core->maxFragmentsPerSample = r.max_fragments_per_sample;
    core->dynamicallyAllocateFragmentedSamples = toWord(r.dynamically_allocate_fragmented_samples);
    // Copied as it stands, so its special values reach the core unresolved.
    core->maxTotalInstances = r.max_total_instances;
    toGrowth(core->remoteVirtualWriterAllocation, r.initial_remote_virtual_writers, r.max_remote_virtual_writers);
    toGrowth(core->remoteVirtualWritersPerInstanceAllocation, r.initial_remote_virtual_writers_per_instance,
             r.max_remote_virtual_writers_per_instance);
    core->maxQueryConditionFilters = r.max_query_condition_filters;
    core->maxRemoteWritersPerSample = r.max_remote_writers_per_sample;
    core->maxAppAckResponseLength = r.max_app_ack_response_length;
    core->keepMinimumStateForInstances = toWord(r.keep_minimum_state_for_instances);
    toGrowth(core->topicQueryAllocation, r.initial_topic_queries, r.max_topic_queries);
    // Unlike the pairs above, this one goes through the shared helper, because the public setting
    // has an incremental count as well, which toGrowth does not carry.
    DDS_AllocationSettings_to_zizo_growth_property(&r.shmem_ref_transfer_mode_attached_segment_allocation,
                                                   &core->attachedSegmentAllocation, 1);
    // The nested kinds are flattened into three separate core fields by numeric value, so both
    // sides must number the kinds alike.
    core->aliveInstanceRemoval = r.instance_replacement.alive_instance_removal;
    core->disposedInstanceRemoval = r.instance_replacement.disposed_instance_removal;
    core->noWritersInstanceRemoval = r.instance_replacement.no_writers_instance_removal;
    core->autopurgeRemoteNotAliveWriterDelay = toNtp(r.autopurge_remote_not_alive_writer_delay);
    core->autopurgeRemoteVirtualWriterDelay = toNtp(r.autopurge_remote_virtual_writer_delay);
}

void DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(
        struct DDS_DataReaderResourceLimitsQosPolicy *self, const struct DAVEReaderResourceLimitsQosPolicy *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "core");
        return;
    }
    Reader &r = *self;
    r.max_samples_per_remote_writer = core->maxSamplesPerRemoteWriter;
    // The growth records are split back into their two public fields. Their increment is not read,
    // as the public policy has no field for it in these pairs.
    r.initial_remote_writers = core->remoteWriterAllocation.initial;
    r.max_remote_writers = core->remoteWriterAllocation.maximal;
    r.initial_infos = core->infoAllocation.initial;
    r.max_infos = core->infoAllocation.maximal;
    r.initial_remote_writers_per_instance = core->remoteWritersPerInstanceAllocation.initial;
    r.max_remote_writers_per_instance = core->remoteWritersPerInstanceAllocation.maximal;
    r.initial_outstanding_reads = core->outstandingReadAllocation.initial;
    r.max_outstanding_reads = core->outstandingReadAllocation.maximal;
    r.max_samples_per_read = core->maxSamplesPerRead;
    r.disable_fragmentation_support = fromWord(core->disableFragmentationSupport);
    r.initial_fragmented_samples = core->fragmentedSampleAllocation.initial;
    r.max_fragmented_samples = core->fragmentedSampleAllocation.maximal;
    r.max_fragmented_samples_per_remote_writer = core->maxFragmentedSamplesPerRemoteWriter;
    r.max_fragments_per_sample = core->maxFragmentsPerSample;
    r.dynamically_allocate_fragmented_samples = fromWord(core->dynamicallyAllocateFragmentedSamples);
    r.max_total_instances = core->maxTotalInstances;
    r.initial_remote_virtual_writers = core->remoteVirtualWriterAllocation.initial;
    r.max_remote_virtual_writers = core->remoteVirtualWriterAllocation.maximal;
    r.initial_remote_virtual_writers_per_instance = core->remoteVirtualWritersPerInstanceAllocation.initial;
    r.max_remote_virtual_writers_per_instance = core->remoteVirtualWritersPerInstanceAllocation.maximal;
    r.max_query_condition_filters = core->maxQueryConditionFilters;
    r.max_remote_writers_per_sample = core->maxRemoteWritersPerSample;
    r.max_app_ack_response_length = core->maxAppAckResponseLength;
    r.keep_minimum_state_for_instances = fromWord(core->keepMinimumStateForInstances);
    r.initial_topic_queries = core->topicQueryAllocation.initial;
    r.max_topic_queries = core->topicQueryAllocation.maximal;
    DDS_AllocationSettings_from_zizo_growth_property(&r.shmem_ref_transfer_mode_attached_segment_allocation,
                                                     &core->attachedSegmentAllocation, 1);
    // The casts do no range test and so depend on the core holding one of the four kinds.
    r.instance_replacement.alive_instance_removal =
            static_cast<DDS_DataReaderInstanceRemovalKind>(core->aliveInstanceRemoval);
    r.instance_replacement.disposed_instance_removal =
            static_cast<DDS_DataReaderInstanceRemovalKind>(core->disposedInstanceRemoval);
    r.instance_replacement.no_writers_instance_removal =
            static_cast<DDS_DataReaderInstanceRemovalKind>(core->noWritersInstanceRemoval);
    r.autopurge_remote_not_alive_writer_delay = fromNtp(core->autopurgeRemoteNotAliveWriterDelay);
    r.autopurge_remote_virtual_writer_delay = fromNtp(core->autopurgeRemoteVirtualWriterDelay);
}

void DDS_DataReaderResourceLimitsQosPolicy_save(const struct DDS_DataReaderResourceLimitsQosPolicy *self,
                                                const struct DDS_DataReaderResourceLimitsQosPolicy *base,
                                                struct VOXXMLSaveContext *context)
{
    const char *const f = __func__;
    constexpr const char *element = "reader_resource_limits";
    // An element appears only when something differs from the base or there is no base. Checking
    // the context first means that after an earlier failure no further output is attempted.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataReaderResourceLimitsQosPolicy_equals(self, base))) {
        return;
    }
    // From here the element is open. The early returns below skip the closing tag, so the output
    // of a failed save is not complete XML and must not be used.
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    if (!saveMembers(f, element, kReaderMembersHead, self, base, context)) {
        return;
    }
    // Written between the two tables to keep its place in the element. BASE_OF passes null when
    // there is no base, which makes the function write the value unconditionally.
    saveMaxTotalInstances(self->max_total_instances, BASE_OF(max_total_instances), context);
    if (!saveMembers(f, element, kReaderMembersTail, self, base, context)) {
        return;
    }
    // The nested records come last, and both get their matching part of the base to be compared
    // with.
    DDS_AllocationSettings_save("shmem_ref_transfer_mode_attached_segment_allocation",
                                &self->shmem_ref_transfer_mode_attached_segment_allocation,
                                BASE_OF(shmem_ref_transfer_mode_attached_segment_allocation), context);
    DDS_DataReaderResourceLimitsInstanceReplacementSettings_save(&self->instance_replacement,
                                                                 BASE_OF(instance_replacement), context);
    if (saveFailed(context)) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Writer ----------------------------------------------------------------------------------------

void DDS_DataWriterResourceLimitsQosPolicy_get_default(struct DDS_DataWriterResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kWriterDefault;
}

// The record holds numbers, flags, kinds and counts and owns no memory, so there is nothing to
// release.
void DDS_DataWriterResourceLimitsQosPolicy_finalize(struct DDS_DataWriterResourceLimitsQosPolicy *) {}

DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_equals(const struct DDS_DataWriterResourceLimitsQosPolicy *a,
                                                         const struct DDS_DataWriterResourceLimitsQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The private cookie_max_length takes part in the comparison, so a policy that differs from
    // its base in that field alone still gets an element when saved.
    const bool equal = membersEqual(kWriterMembersHead, a, b) && a->cookie_max_length == b->cookie_max_length &&
                       membersEqual(kWriterMembersTail, a, b) &&
                       DDS_AllocationSettings_equalsI(&a->writer_loaned_sample_allocation,
                                                      &b->writer_loaned_sample_allocation) &&
                       a->initialize_writer_loaned_sample == b->initialize_writer_loaned_sample;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Follows the reader check: the first broken rule is logged and ends the chain. The replacement
// kind is not among the rules; an unknown kind is found later, by the conversion to the core
// record.
DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(const struct DDS_DataWriterResourceLimitsQosPolicy *self)
{
    const char *const f = __func__;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // max_remote_reader_filters has a rule of its own: 0 to 2147483645, both ends included, or
    // unlimited.
    const Writer &w = *self;
    // For threads and batches, a limited maximum is compared with its initial count before its own
    // range is tested. With initial_batches 8 and max_batches 4, the comparison 4 >= 8 fails and
    // pair names both fields; with max_batches unlimited the comparison is skipped. A maximum that
    // is too small is therefore reported as a conflict with the initial count and not as out of
    // range.
    const bool ok =
            (inStrictRange(w.initial_concurrent_blocking_threads, 10000) ||
             range(f, "initial_concurrent_blocking_threads")) &&
            (!limited(w.max_concurrent_blocking_threads) ||
             w.max_concurrent_blocking_threads >= w.initial_concurrent_blocking_threads ||
             pair(f, "max_concurrent_blocking_threads", "initial_concurrent_blocking_threads")) &&
            (inRangeOrUnlimited(w.max_concurrent_blocking_threads, 10000) ||
             range(f, "max_concurrent_blocking_threads")) &&
            (inClosed(w.max_remote_reader_filters, 0, 2147483645) || !limited(w.max_remote_reader_filters) ||
             range(f, "max_remote_reader_filters")) &&
            (isStrictCount(w.initial_batches) || range(f, "initial_batches")) &&
            (!limited(w.max_batches) || w.max_batches >= w.initial_batches ||
             pair(f, "max_batches", "initial_batches")) &&
            (isCount(w.max_batches) || range(f, "max_batches")) &&
            (isInstanceCount(w.initial_virtual_writers) || range(f, "initial_virtual_writers")) &&
            (isInstanceCount(w.max_virtual_writers) || range(f, "max_virtual_writers")) &&
            (isInstanceCount(w.max_remote_readers) || range(f, "max_remote_readers")) &&
            (isInstanceCount(w.max_app_ack_remote_readers) || range(f, "max_app_ack_remote_readers")) &&
            (isInstanceCount(w.max_active_topic_queries) || range(f, "max_active_topic_queries")) &&
            (isStrictInstanceCount(w.initial_active_topic_queries) || range(f, "initial_active_topic_queries")) &&
            (!limited(w.max_active_topic_queries) || w.max_active_topic_queries >= w.initial_active_topic_queries ||
             pair(f, "max_active_topic_queries", "initial_active_topic_queries")) &&
            (DDS_AllocationSettings_is_consistentI(&w.writer_loaned_sample_allocation) ||
             range(f, "writer_loaned_sample_allocation"));
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Needs a third record, because AUTO loaned sample counts are derived from the general resource
// limits. Apart from a null argument, an error does not stop the work, so a BAD_PARAMETER result
// can come with a core record that is otherwise filled in.
DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
        const struct DDS_DataWriterResourceLimitsQosPolicy *self, struct DAVEWriterResourceLimitsQosPolicy *core,
        const struct DDS_ResourceLimitsQosPolicy *resource_limits)
{
    // The three tests run before anything is written, so on a null argument core is unchanged. The
    // log names the first missing argument in the order self, core, resource_limits.
    if (self == nullptr || core == nullptr || resource_limits == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (core == nullptr ? "core" : "resource_limits"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const Writer &w = *self;
    core->initialConcurrentBlockingThreads = w.initial_concurrent_blocking_threads;
    core->maxConcurrentBlockingThreads = w.max_concurrent_blocking_threads;
    core->maxRemoteReaderFilters = w.max_remote_reader_filters;
    core->initialBatches = w.initial_batches;
    core->maxBatches = w.max_batches;
    core->cookieMaxLength = w.cookie_max_length;
    // Valid kinds run from 0 to one below the kind count. For any other value core keeps the
    // replacement kind it had, and the error is returned at the end.
    if (inClosed(w.instance_replacement, 0, DAVE_INSTANCE_REPLACEMENT_KIND_COUNT - 1)) {
        core->instanceReplacementKind = w.instance_replacement;
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                         "unexpected DataWriterResourceLimitsInstanceReplacementKind");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    core->replaceEmptyInstances = toWord(w.replace_empty_instances);
    core->autoregisterInstances = toWord(w.autoregister_instances);
    core->initialVirtualWriters = w.initial_virtual_writers;
    core->maxVirtualWriters = w.max_virtual_writers;
    core->maxRemoteReaders = w.max_remote_readers;
    core->maxAppAckRemoteReaders = w.max_app_ack_remote_readers;
    core->initialActiveTopicQueries = w.initial_active_topic_queries;
    core->maxActiveTopicQueries = w.max_active_topic_queries;

    // Loaned samples: one more than the writer's samples (the extra one is being written) where
    // the member is left to the system.
    const DDS_AllocationSettings_t &loaned = w.writer_loaned_sample_allocation;
    // The three counts must be worked out in this order, because the automatic increment depends
    // on the finished initial and maximum.
    DAVEGrowthProperty &growth = core->loanedSampleAllocation;
    // With initial_samples 32, AUTO gives 33. A count set by the user is taken as it is, without
    // the extra one.
    growth.initial = loaned.initial_count == DDS_AUTO_COUNT ? resource_limits->initial_samples + 1 : loaned.initial_count;
    if (loaned.max_count == DDS_AUTO_COUNT) {
        // Unlimited must be kept apart, because it is a marker and adding one would turn it into
        // an ordinary number. A max_samples of 100 gives 101.
        growth.maximal = resource_limits->max_samples == DDS_LENGTH_UNLIMITED ? DDS_LENGTH_UNLIMITED
                                                                              : resource_limits->max_samples + 1;
    } else {
        growth.maximal = loaned.max_count;
    }
    // A pool whose maximum equals its initial size cannot grow, so AUTO gives an increment of 0.
    // Otherwise it grows by its initial size: 33 initial samples and an unlimited maximum give 33.
    if (loaned.incremental_count == DDS_AUTO_COUNT) {
        growth.increment = growth.maximal == growth.initial ? 0 : growth.initial;
    } else {
        growth.increment = loaned.incremental_count;
    }
    return result;
}

// The reverse copy does not undo the derivation of the loaned sample counts: the core record holds
// the computed numbers, and which of them were AUTO cannot be told from it.
DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(
        struct DDS_DataWriterResourceLimitsQosPolicy *self, const struct DAVEWriterResourceLimitsQosPolicy *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Collects an error without stopping, so the fields after the replacement kind are still
    // filled in.
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    Writer &w = *self;
    w.initial_concurrent_blocking_threads = core->initialConcurrentBlockingThreads;
    w.max_concurrent_blocking_threads = core->maxConcurrentBlockingThreads;
    w.max_remote_reader_filters = core->maxRemoteReaderFilters;
    w.initial_batches = core->initialBatches;
    w.max_batches = core->maxBatches;
    w.cookie_max_length = core->cookieMaxLength;
    // Tested before the cast, so the enum field does not receive a number outside the known range;
    // self keeps its former kind instead.
    if (inClosed(core->instanceReplacementKind, 0, DAVE_INSTANCE_REPLACEMENT_KIND_COUNT - 1)) {
        w.instance_replacement =
                static_cast<DDS_DataWriterResourceLimitsInstanceReplacementKind>(core->instanceReplacementKind);
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                         "unexpected DAVEInstanceReplacementPolicy kind");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    w.replace_empty_instances = fromWord(core->replaceEmptyInstances);
    w.autoregister_instances = fromWord(core->autoregisterInstances);
    w.initial_virtual_writers = core->initialVirtualWriters;
    w.max_virtual_writers = core->maxVirtualWriters;
    w.max_remote_readers = core->maxRemoteReaders;
    w.max_app_ack_remote_readers = core->maxAppAckRemoteReaders;
    w.initial_active_topic_queries = core->initialActiveTopicQueries;
    w.max_active_topic_queries = core->maxActiveTopicQueries;
    DDS_AllocationSettings_from_zizo_growth_property(&w.writer_loaned_sample_allocation,
                                                     &core->loanedSampleAllocation, 1);
    return result;
}

void DDS_DataWriterResourceLimitsQosPolicy_save(const struct DDS_DataWriterResourceLimitsQosPolicy *self,
                                                const struct DDS_DataWriterResourceLimitsQosPolicy *base,
                                                DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    const char *const f = __func__;
    constexpr const char *element = "writer_resource_limits";
    // Nothing is written after an earlier failure or when the policy equals its base.
    // print_private is not considered here, so it cannot force out an element for an unchanged
    // policy.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataWriterResourceLimitsQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    // The head table ends just before cookie_max_length, and the order of the calls from here on
    // is the order of the saved element.
    if (!saveMembers(f, element, kWriterMembersHead, self, base, context)) {
        return;
    }
    // Not a public member: for information only, inside a comment.
    if (print_private || self->cookie_max_length != kWriterDefault.cookie_max_length) {
        // Written on request, or unasked when the value differs from the built-in default, so a
        // changed private setting still shows. DDS_BOOLEAN_TRUE is what asks for the comment form;
        // the public flag saved further down passes DDS_BOOLEAN_FALSE.
        DDS_XMLHelper_save_length("cookie_max_length", self->cookie_max_length, BASE_OF(cookie_max_length),
                                  DDS_BOOLEAN_TRUE, context);
    }
    if (!saveMembers(f, element, kWriterMembersTail, self, base, context)) {
        return;
    }
    DDS_AllocationSettings_save("writer_loaned_sample_allocation", &self->writer_loaned_sample_allocation,
                                BASE_OF(writer_loaned_sample_allocation), context);
    DDS_XMLHelper_save_bool("initialize_writer_loaned_sample", self->initialize_writer_loaned_sample,
                            BASE_OF(initialize_writer_loaned_sample), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // extern "C"
