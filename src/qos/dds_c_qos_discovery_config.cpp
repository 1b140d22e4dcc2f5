// Discovery configuration records: the builtin-topic reader limits, the participant-proxy
// fragmentation limits, the discovery configuration's defaults, copy, equality and consistency.
#include "redevadi/qos/dds_c_qos_discovery_config.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_extension.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "qos/dds_c_qos_discovery_config_impl.hpp"
#include "qos/qos_policy_impl.hpp"
#include "zizo/zizo_string.h"

using namespace redevadi::qos;

namespace {

using Limits = DDS_BuiltinTopicReaderResourceLimits_t;

// This table drives both the equality test and the saved output, so a field left out of it would
// go unnoticed by is_equal and never reach saveRecord. The order matters too: is_equal reports the
// first differing entry, so with two differences the earlier row is the one named.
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

// The values are positional and must follow the declaration order of the struct. The fragmentation
// values at the end are repeated by hand in kFragmentation for the participant proxy reader, so a
// change here does not carry over there.
constexpr Limits kDefaultLimits = {
    64, DDS_LENGTH_UNLIMITED, 64, DDS_LENGTH_UNLIMITED, 2, DDS_LENGTH_UNLIMITED, 1024,
    DDS_BOOLEAN_FALSE, 1024, 4, 256, DDS_LENGTH_UNLIMITED, DDS_BOOLEAN_TRUE,
};

// One table and its maximum: initial in [1, limit], maximum in [1, limit] or unlimited, and a
// bounded maximum not below the initial count.
bool tableConsistent(const char *function, DDS_Long initial, const char *initial_name, DDS_Long maximum,
                     const char *max_name, DDS_Long limit)
{
    // The initial count is tested first, so the comparison with the maximum further down works on
    // a value already known to lie in range. Unlimited is not accepted as an initial count.
    if (!inStrictRange(initial, limit)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, initial_name);
        return false;
    }
    // The maximum may be unlimited, which a plain range test would refuse because
    // DDS_LENGTH_UNLIMITED is a negative marker and not a count.
    if (!inRangeOrUnlimited(maximum, limit)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, max_name);
        return false;
    }
    // Unlimited has to be excluded before comparing, since as a negative number it would look
    // smaller than any valid initial count. An initial of 64 with a maximum of 32 fails here,
    // while 64 with 64 or with unlimited passes.
    if (maximum != DDS_LENGTH_UNLIMITED && maximum < initial) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss,
                            initial_name, max_name);
        return false;
    }
    return true;
}

}  // namespace

namespace redevadi::qos {
// The discovery configuration's INFINITE: the infinite seconds, or either infinite nanosecond word.
bool isDiscoveryInfinite(const DDS_Duration_t &d)
{
    // One matching word is enough, so {5, 0xFFFFFFFF} counts as infinite although its seconds are
    // small, and {0x7FFFFFFF, 0} counts whatever its nanoseconds are. Callers test this before any
    // range check, because the infinite seconds lie far beyond one year.
    return d.sec == 0x7FFFFFFF || d.nanosec == 0x7FFFFFFFu || d.nanosec == 0xFFFFFFFFu;
}
}  // namespace redevadi::qos

// ---- Builtin-topic reader limits ----------------------------------------------------------------

void DDS_BuiltinTopicReaderResourceLimits_get_default(struct DDS_BuiltinTopicReaderResourceLimits_t *self)
{
    // The function has no return value, so a null argument shows up in the log and nowhere else.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kDefaultLimits;
}

// Checks the three tables of samples, infos and outstanding reads, then the per-read count. The
// first failure ends the check, so one call logs at most one inconsistency.
// DDS_DiscoveryConfigQosPolicy_is_consistent reaches this through limitsOk and then adds the name
// of the member that holds the record.
DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(const struct DDS_BuiltinTopicReaderResourceLimits_t *self)
{
    // Taken here because __func__ inside tableConsistent would name the helper. Passing it down
    // makes the log show the public function.
    const char *const function = __func__;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The && chain stops at the first bad table. Outstanding reads have their own ceiling of 1024,
    // while samples and infos share kInstanceMax.
    const bool consistent =
            tableConsistent(function, self->initial_samples, "initial_samples", self->max_samples, "max_samples",
                            kInstanceMax) &&
            tableConsistent(function, self->initial_infos, "initial_infos", self->max_infos, "max_infos",
                            kInstanceMax) &&
            tableConsistent(function, self->initial_outstanding_reads, "initial_outstanding_reads",
                            self->max_outstanding_reads, "max_outstanding_reads", 1024);
    if (!consistent) {
        return DDS_BOOLEAN_FALSE;
    }
    // Unlike the table maxima, this count has no unlimited setting, so DDS_LENGTH_UNLIMITED is
    // refused along with zero and anything above 1024.
    if (!inStrictRange(self->max_samples_per_read, 1024)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "max_samples_per_read");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Compares field by field through kLimitsMembers. With report set, the first difference is logged
// as a change to an immutable policy; the save function and the discovery configuration's equality
// pass false because a difference is a normal answer for them.
DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(const struct DDS_BuiltinTopicReaderResourceLimits_t *a,
                                                          const struct DDS_BuiltinTopicReaderResourceLimits_t *b,
                                                          DDS_Boolean report)
{
    // Besides saving work for the same object, this makes two null pointers equal, so the null
    // test below sees the case where exactly one side is null.
    if (a == b) {
        return DDS_BOOLEAN_TRUE;
    }
    if (a == nullptr || b == nullptr) {
        if (report) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, "NULL parameter");
        }
        return DDS_BOOLEAN_FALSE;
    }
    // Stops at the first difference, so a single member name is logged even when several fields
    // differ.
    for (const Member &member : kLimitsMembers) {
        if (!memberEqual(member, a, b)) {
            if (report) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, member.name);
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Carries the six fragmentation fields to the core and nothing else from the record; the sample,
// info and read limits are not part of this conversion. Values are copied without checking, so
// unlimited travels as it is, and both pointers must be valid.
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

void DDS_BuiltinTopicReaderResourceLimits_save(const char *name, const struct DDS_BuiltinTopicReaderResourceLimits_t *self,
                                               const struct DDS_BuiltinTopicReaderResourceLimits_t *base,
                                               struct VOXXMLSaveContext *context)
{
    // A record equal to its base writes nothing, which keeps inherited values out of the output.
    // With no base the record is always handed to saveRecord. The comparison runs without
    // reporting, since differing from the base is the expected reason to save.
    if (base != nullptr && DDS_BuiltinTopicReaderResourceLimits_is_equal(self, base, DDS_BOOLEAN_FALSE)) {
        return;
    }
    saveRecord("DDS_BuiltinTopicReaderResourceLimits_save", name, kLimitsMembers, self, base, DDS_BOOLEAN_FALSE,
               context);
}

// Does the same six-field transfer as the limits conversion above, but from the standalone
// fragmentation record that the participant proxy reader uses. It writes only the fragmentation
// part of the property, so the reliable-reader settings filled by readerToCore stay intact. A
// field added to one of the two conversions has to be added to the other by hand.
void DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(
        const struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t *limits,
        struct DAVEBuiltinReaderProperty *property)
{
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
    // The lower bound is a full second, stricter than the one nanosecond that the other discovery
    // periods allow, so this member has its own check instead of going through
    // periodOrInfiniteConsistent.
    constexpr DDS_Duration_t kOneSecond = {1, 0};
    if (period == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "period");
        return DDS_BOOLEAN_FALSE;
    }
    // Infinite must be accepted before the range is tried, since its seconds exceed one year. Both
    // ends of the range are included: {1, 0} passes and {0, 999999999} fails.
    if (isDiscoveryInfinite(*period) ||
        (compare(*period, kOneSecond) >= 0 && compare(*period, kOneYear) <= 0)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_ss, "dns_tracker_polling_period",
                     "[1 second, 1 year] or DDS_DURATION_INFINITE");
    return DDS_BOOLEAN_FALSE;
}

namespace {

using Config = DDS_DiscoveryConfigQosPolicy;
using Reader = DDS_RtpsReliableReaderProtocol_t;
using Writer = DDS_RtpsReliableWriterProtocol_t;
using Fragmentation = DDS_BuiltinTopicReaderFragmentationResourceLimits_t;

// Marks an announcement period that has not been set. The consistency check lets it through
// without SPDP2, and the conversion to the SPDP base property then uses the liveliness assert
// period in its place.
constexpr DDS_Duration_t kAuto = DDS_DURATION_AUTO_INITIALIZER;

constexpr Reader kBuiltinReader = {
    {0, 0}, {0, 0}, {0, 62500000}, {5, 0}, 256, {0, 0}, {5, 0}, {0, 0}, 1,
};

// The builtin writers' protocol; the participant-message and secure volatile writers change a few
// periods and counts.
constexpr Writer builtinWriter(DDS_Long period_sec, DDS_UnsignedLong fast_nanosec, DDS_Long fast_sec,
                               DDS_Long max_heartbeat_retries, DDS_Long heartbeats_per_max_samples,
                               DDS_Long max_bytes_per_nack_response)
{
    // period_sec fills three separate durations, while the fast pair fills one, and the parameters
    // take the nanoseconds before the seconds. For the secure volatile writer, (1, 250000000, 0,
    // ...) therefore gives {1, 0} in the three period slots and {0, 250000000}, a quarter of a
    // second, in the fast slot. The initializer is positional, so entries must not be reordered.
    return Writer {
        0, 1,
        {period_sec, 0}, {fast_sec, fast_nanosec}, {period_sec, 0}, kInfinite,
        -1, max_heartbeat_retries, DDS_BOOLEAN_FALSE, heartbeats_per_max_samples,
        {0, 0}, {0, 0}, {0, 0}, max_bytes_per_nack_response,
        {0, 1000000}, {1, 0}, {0, 100000},
        DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 95, 150,
        -1, -1, {period_sec, 0}, 105, 50,
        DDS_BOOLEAN_FALSE, 2, DDS_BOOLEAN_FALSE,
    };
}
// Here the fast period equals the normal one, 3 seconds each, with 10 heartbeat retries and up to
// 131072 bytes (128 KiB) per NACK response. Five of the seven writer members start from this
// record.
constexpr Writer kBuiltinWriter = builtinWriter(3, 0, 3, 10, 8, 131072);
// Runs at 1 second instead of 3, and lowers the NACK response to 9216 bytes and the heartbeats per
// max samples from 8 to 1.
constexpr Writer kParticipantMessageWriter = builtinWriter(1, 0, 1, 10, 1, 9216);
// The one writer whose fast period differs from its normal one, 250 ms against 1 second. Its
// heartbeat retries are unlimited where the other two records stop at 10.
constexpr Writer kSecureVolatileWriter = builtinWriter(1, 250000000, 0, DDS_LENGTH_UNLIMITED, 1, 9216);

// Shared by the four writers that carry a data lifecycle: publication, subscription, service
// request and participant configuration.
constexpr DDS_WriterDataLifecycleQosPolicy kLifecycle = {DDS_BOOLEAN_FALSE, {0, 0}, kInfinite};
// Holds the same six values as the fragmentation fields of kDefaultLimits, written out a second
// time because the proxy reader uses the smaller record type.
constexpr Fragmentation kFragmentation = {DDS_BOOLEAN_FALSE, 1024, 4, 256, DDS_LENGTH_UNLIMITED, DDS_BOOLEAN_TRUE};

// The defaults. The publish modes and the asynchronous publisher are left empty here: they are
// filled by their own initialize operations.
Config makeDefault()
{
    // Value initialization zeroes the whole record first, so a member added to the struct but not
    // assigned below starts as zero rather than as garbage.
    Config c {};
    // The lease has to stay longer than the assert period or the consistency check refuses the
    // record. With 100 and 30 seconds, asserts at 30, 60 and 90 seconds all fall within one lease.
    c.participant_liveliness_lease_duration = {100, 0};
    c.participant_liveliness_assert_period = {30, 0};
    // Any other value here would make the default inconsistent unless the plugin mask also selects
    // SPDP2.
    c.participant_announcement_period = kAuto;
    c.remote_participant_purge_kind = DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE;
    c.max_liveliness_loss_detection_period = {60, 0};
    c.initial_participant_announcements = 5;
    c.new_remote_participant_announcements = 2;
    // The lower bound is 10 ms and the upper bound 1 second. The check requires the minimum not to
    // exceed the maximum.
    c.min_initial_participant_announcement_period = {0, 10000000};
    c.max_initial_participant_announcement_period = {1, 0};
    c.participant_reader_resource_limits = kDefaultLimits;
    c.publication_reader = kBuiltinReader;
    c.publication_reader_resource_limits = kDefaultLimits;
    c.subscription_reader = kBuiltinReader;
    c.subscription_reader_resource_limits = kDefaultLimits;
    c.publication_writer = kBuiltinWriter;
    c.publication_writer_data_lifecycle = kLifecycle;
    c.subscription_writer = kBuiltinWriter;
    c.subscription_writer_data_lifecycle = kLifecycle;
    c.endpoint_plugin_redundancy_level = -1;
    c.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT;
    c.enabled_builtin_channels = DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT;
    // With best effort the consistency check skips participant_message_reader, and the liveliness
    // conversion sends reliableReader as 0. The reader record is still filled below, so switching
    // the kind to reliable finds usable settings.
    c.participant_message_reader_reliability_kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    c.participant_message_reader = kBuiltinReader;
    c.participant_message_writer = kParticipantMessageWriter;
    c.default_domain_announcement_period = {30, 0};
    c.ignore_default_domain_announcements = DDS_BOOLEAN_TRUE;
    c.service_request_writer = kBuiltinWriter;
    c.service_request_writer_data_lifecycle = kLifecycle;
    c.service_request_reader = kBuiltinReader;
    c.locator_reachability_assert_period = {20, 0};
    // An infinite lease removes the need for the service request channel; a finite one is refused
    // unless that channel is enabled.
    c.locator_reachability_lease_duration = kInfinite;
    c.locator_reachability_change_detection_period = {60, 0};
    c.secure_volatile_writer = kSecureVolatileWriter;
    c.secure_volatile_reader = kBuiltinReader;
    // Zero is one above the lowest accepted value, which is -1.
    c.endpoint_type_object_lb_serialization_threshold = 0;
    c.dns_tracker_polling_period = kInfinite;
    c.participant_configuration_writer = kBuiltinWriter;
    c.participant_configuration_writer_data_lifecycle = kLifecycle;
    c.participant_configuration_reader = kBuiltinReader;
    c.participant_configuration_reader_resource_limits = kDefaultLimits;
    c.sedp_rely_on_spdp_only = DDS_BOOLEAN_FALSE;
    c.publication_writer_latency_budget = {{0, 0}};
    c.publication_writer_push_on_write = DDS_BOOLEAN_TRUE;
    c.subscription_writer_latency_budget = {{0, 0}};
    c.subscription_writer_push_on_write = DDS_BOOLEAN_TRUE;
    // get_default changes the heartbeat retries of this writer afterwards, so the value here is
    // what initialize gives and not what get_default gives.
    c.participant_state_writer = kBuiltinWriter;
    c.participant_state_writer_latency_budget = {{0, 0}};
    c.participant_state_writer_push_on_write = DDS_BOOLEAN_TRUE;
    c.participant_proxy_reader = kBuiltinReader;
    c.participant_proxy_reader_fragmentation_resource_limits = kFragmentation;
    return c;
}
// The shared template that initialize and get_default copy from. Its publish modes and
// asynchronous publisher are zeroed placeholders, so a copy is complete once initializeOwned has
// run on it.
const Config kDefault = makeDefault();

// The six publish modes, in member order.
constexpr DDS_PublishModeQosPolicy Config::*kPublishModes[] = {
    &Config::publication_writer_publish_mode,  &Config::subscription_writer_publish_mode,
    &Config::service_request_writer_publish_mode, &Config::secure_volatile_writer_publish_mode,
    &Config::participant_configuration_writer_publish_mode, &Config::participant_state_writer_publish_mode,
};

// Has to run after the assignment from kDefault, which overwrites these members with the zeroed
// placeholders. Calling it before the assignment would undo its work.
void initializeOwned(Config *self)
{
    for (auto mode : kPublishModes) {
        DDS_PublishModeQosPolicy_initialize(&(self->*mode));
    }
    DDS_AsynchronousPublisherQosPolicy_initialize(&self->asynchronous_publisher);
}

}  // namespace

// Meant for storage that holds no live configuration yet: nothing is finalized before the
// overwrite. On a record already in use, whatever its publish modes and asynchronous publisher
// held would be dropped without being released, so use get_default there.
void DDS_DiscoveryConfigQosPolicy_initialize(struct DDS_DiscoveryConfigQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kDefault;
    initializeOwned(self);
}

// Hands the six publish modes and the asynchronous publisher to their own finalize operations and
// leaves the remaining fields untouched. To use the record again, call initialize first.
void DDS_DiscoveryConfigQosPolicy_finalize(struct DDS_DiscoveryConfigQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    for (auto mode : kPublishModes) {
        DDS_PublishModeQosPolicy_finalize(&(self->*mode));
    }
    DDS_AsynchronousPublisherQosPolicy_finalize(&self->asynchronous_publisher);
}

// Resets a record that has already been initialized, since it finalizes the old contents before
// writing the new ones. Passing raw memory would make finalize work on garbage. The result differs
// from that of initialize in one field, the heartbeat retries of the participant state writer.
void DDS_DiscoveryConfigQosPolicy_get_default(struct DDS_DiscoveryConfigQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Must come before the assignment: once kDefault is copied over the record, the old owned
    // members can no longer be reached for release.
    DDS_DiscoveryConfigQosPolicy_finalize(self);
    *self = kDefault;
    // Replaces the 10 retries that kBuiltinWriter supplies. It has to follow the assignment from
    // kDefault or it would be overwritten.
    self->participant_state_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    initializeOwned(self);
}

namespace {

}  // namespace

namespace redevadi::qos {
// Serves two purposes: it gives the texts for the table of plain members and it defines which
// values are valid, because the consistency check refuses a kind that enumText cannot find here. A
// new kind needs a row before any configuration can use it, and the error text that lists the
// valid values needs the same addition.
const EnumText kPurgeKinds[] = {
    {DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE, "LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE"},
    {DDS_NO_REMOTE_PARTICIPANT_PURGE, "NO_REMOTE_PARTICIPANT_PURGE"},
};
// Used by the table of plain members for the participant message reader's kind. The consistency
// check does not look this kind up; it only asks whether the value equals reliable.
const EnumText kReliabilityKinds[] = {
    {DDS_BEST_EFFORT_RELIABILITY_QOS, "BEST_EFFORT_RELIABILITY_QOS"},
    {DDS_RELIABLE_RELIABILITY_QOS, "RELIABLE_RELIABILITY_QOS"},
};
}  // namespace redevadi::qos

namespace {

// The plain members (durations compared word by word).
const Member kScalarMembers[] = {
    durationWordsMember("participant_liveliness_lease_duration", &Config::participant_liveliness_lease_duration),
    durationWordsMember("participant_liveliness_assert_period", &Config::participant_liveliness_assert_period),
    durationWordsMember("participant_announcement_period", &Config::participant_announcement_period),
    enumMember("remote_participant_purge_kind", &Config::remote_participant_purge_kind, kPurgeKinds),
    durationWordsMember("max_liveliness_loss_detection_period", &Config::max_liveliness_loss_detection_period),
    longMember("initial_participant_announcements", &Config::initial_participant_announcements),
    longMember("new_remote_participant_announcements", &Config::new_remote_participant_announcements),
    durationWordsMember("min_initial_participant_announcement_period",
                        &Config::min_initial_participant_announcement_period),
    durationWordsMember("max_initial_participant_announcement_period",
                        &Config::max_initial_participant_announcement_period),
    longMember("endpoint_plugin_redundancy_level", &Config::endpoint_plugin_redundancy_level),
    longMember("builtin_discovery_plugins", &Config::builtin_discovery_plugins),
    longMember("enabled_builtin_channels", &Config::enabled_builtin_channels),
    enumMember("participant_message_reader_reliability_kind", &Config::participant_message_reader_reliability_kind,
               kReliabilityKinds),
    durationWordsMember("default_domain_announcement_period", &Config::default_domain_announcement_period),
    boolMember("ignore_default_domain_announcements", &Config::ignore_default_domain_announcements),
    durationWordsMember("locator_reachability_assert_period", &Config::locator_reachability_assert_period),
    durationWordsMember("locator_reachability_lease_duration", &Config::locator_reachability_lease_duration),
    durationWordsMember("locator_reachability_change_detection_period",
                        &Config::locator_reachability_change_detection_period),
    longMember("endpoint_type_object_lb_serialization_threshold",
               &Config::endpoint_type_object_lb_serialization_threshold),
    durationWordsMember("dns_tracker_polling_period", &Config::dns_tracker_polling_period),
    boolMember("sedp_rely_on_spdp_only", &Config::sedp_rely_on_spdp_only),
    boolMember("publication_writer_push_on_write", &Config::publication_writer_push_on_write),
    boolMember("subscription_writer_push_on_write", &Config::subscription_writer_push_on_write),
    boolMember("participant_state_writer_push_on_write", &Config::participant_state_writer_push_on_write),
};

// Pointers to members let equals walk records of one type in a loop. A new reader member must be
// added here or two configurations differing in it would compare equal. The consistency check does
// not use these tables; it names its members one at a time so that it can log them.
constexpr Reader Config::*kReaders[] = {
    &Config::publication_reader,     &Config::subscription_reader,           &Config::participant_message_reader,
    &Config::service_request_reader, &Config::secure_volatile_reader,        &Config::participant_configuration_reader,
    &Config::participant_proxy_reader,
};
// Lists the writer protocols alone. The settings that accompany a writer, such as its lifecycle,
// latency budget and publish mode, are compared through the tables for those types.
constexpr Writer Config::*kWriters[] = {
    &Config::publication_writer,     &Config::subscription_writer,    &Config::participant_message_writer,
    &Config::service_request_writer, &Config::secure_volatile_writer, &Config::participant_configuration_writer,
    &Config::participant_state_writer,
};
// The proxy reader is absent because it has the smaller fragmentation record, which equals
// compares through kFragmentationMembers.
constexpr Limits Config::*kLimits[] = {
    &Config::participant_reader_resource_limits, &Config::publication_reader_resource_limits,
    &Config::subscription_reader_resource_limits, &Config::participant_configuration_reader_resource_limits,
};
// These are the same four writers that receive kLifecycle in makeDefault.
constexpr DDS_WriterDataLifecycleQosPolicy Config::*kLifecycles[] = {
    &Config::publication_writer_data_lifecycle, &Config::subscription_writer_data_lifecycle,
    &Config::service_request_writer_data_lifecycle, &Config::participant_configuration_writer_data_lifecycle,
};
// These three writers are also the ones with a push-on-write flag, which is compared as a plain
// member.
constexpr DDS_LatencyBudgetQosPolicy Config::*kLatencyBudgets[] = {
    &Config::publication_writer_latency_budget, &Config::subscription_writer_latency_budget,
    &Config::participant_state_writer_latency_budget,
};

}  // namespace

namespace redevadi::qos {
// Covers the standalone fragmentation record with the same member names as the matching rows of
// kLimitsMembers. The rows cannot be shared, since their member pointers belong to a different
// struct.
const Member kFragmentationMembers[] = {
    boolMember("disable_fragmentation_support", &Fragmentation::disable_fragmentation_support),
    longMember("max_fragmented_samples", &Fragmentation::max_fragmented_samples),
    longMember("initial_fragmented_samples", &Fragmentation::initial_fragmented_samples),
    longMember("max_fragmented_samples_per_remote_writer", &Fragmentation::max_fragmented_samples_per_remote_writer),
    lengthMember("max_fragments_per_sample", &Fragmentation::max_fragments_per_sample),
    boolMember("dynamically_allocate_fragmented_samples", &Fragmentation::dynamically_allocate_fragmented_samples),
};
}  // namespace redevadi::qos

// Copies src into an already initialized dst and returns dst, or null if either pointer is null.
// The owned members of dst are set aside, the whole record is assigned, and those members are put
// back before their own copy functions run. A plain assignment would leave both records holding
// the same owned contents.
struct DDS_DiscoveryConfigQosPolicy *DDS_DiscoveryConfigQosPolicy_copy(struct DDS_DiscoveryConfigQosPolicy *dst,
                                                                       const struct DDS_DiscoveryConfigQosPolicy *src)
{
    // When both pointers are null, the log names dst.
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "dst" : "src");
        return nullptr;
    }
    // Everything but the owned members by assignment, then those through their own copies.
    DDS_PublishModeQosPolicy modes[std::size(kPublishModes)];
    // These are plain struct assignments that park the destination's current members without
    // duplicating what they hold. The local array must not be finalized, because the same contents
    // return to dst below.
    for (std::size_t i = 0; i < std::size(kPublishModes); ++i) {
        modes[i] = dst->*kPublishModes[i];
    }
    const DDS_AsynchronousPublisherQosPolicy publisher = dst->asynchronous_publisher;
    *dst = *src;
    // Restoring comes first within each step. The assignment has just put src's members into dst,
    // and copying onto those would act on contents that belong to src, while dst's earlier
    // contents would be lost.
    for (std::size_t i = 0; i < std::size(kPublishModes); ++i) {
        dst->*kPublishModes[i] = modes[i];
        (void) DDS_PublishModeQosPolicy_copy(&(dst->*kPublishModes[i]), &(src->*kPublishModes[i]));
    }
    // The same restore-then-copy order as for the publish modes.
    dst->asynchronous_publisher = publisher;
    (void) DDS_AsynchronousPublisherQosPolicy_copy(&dst->asynchronous_publisher, &src->asynchronous_publisher);
    return dst;
}

// Goes through the tables by type and finishes with the asynchronous publisher. It logs no
// difference itself, and asks the limits comparison not to report either.
DDS_Boolean DDS_DiscoveryConfigQosPolicy_equals(const struct DDS_DiscoveryConfigQosPolicy *a,
                                                const struct DDS_DiscoveryConfigQosPolicy *b)
{
    // Two null pointers are equal and one null is not; neither case is an error here.
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Durations are compared by their words, not their meaning: {0x7FFFFFFF, 0} and {0x7FFFFFFF,
    // 0xFFFFFFFF} are both infinite to isDiscoveryInfinite, yet two records holding them compare
    // unequal.
    bool equal = membersEqual(kScalarMembers, a, b) &&
                 membersEqual(kFragmentationMembers, &a->participant_proxy_reader_fragmentation_resource_limits,
                              &b->participant_proxy_reader_fragmentation_resource_limits);
    // Once equal is false, the && skips the comparison in this and the later loops, so the loops
    // run out without further calls and the result cannot turn true again.
    for (auto member : kReaders) {
        equal = equal && DDS_RtpsReliableReaderProtocol_equals(&(a->*member), &(b->*member));
    }
    for (auto member : kWriters) {
        equal = equal && DDS_RtpsReliableWriterProtocol_equals(&(a->*member), &(b->*member));
    }
    for (auto member : kLimits) {
        equal = equal && DDS_BuiltinTopicReaderResourceLimits_is_equal(&(a->*member), &(b->*member), DDS_BOOLEAN_FALSE);
    }
    for (auto member : kLifecycles) {
        equal = equal && DDS_WriterDataLifecycleQosPolicy_equals(&(a->*member), &(b->*member));
    }
    for (auto member : kLatencyBudgets) {
        equal = equal && DDS_LatencyBudgetQosPolicy_equalI(&(a->*member), &(b->*member));
    }
    for (auto member : kPublishModes) {
        equal = equal && DDS_PublishModeQosPolicy_equals(&(a->*member), &(b->*member));
    }
    equal = equal && DDS_AsynchronousPublisherQosPolicy_equals(&a->asynchronous_publisher, &b->asynchronous_publisher);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Consistency ----------------------------------------------------------------------------------

namespace {

// The helpers below log under this name, so a message points to the public check and not to the
// helper that found the problem.
constexpr const char *kCheck = "DDS_DiscoveryConfigQosPolicy_is_consistent";
// Plugin problems are logged under a name of their own, including the closing message that the
// main check adds for the mask.
constexpr const char *kPluginCheck = "DDS_DiscoveryConfigQosPolicy_is_builtin_discovery_plugins_consistent";


// Both ends are included, so {0, 1} passes and {0, 0} fails. Infinite fails as well because it
// lies above one year; members that allow it are tested with isDiscoveryInfinite first.
bool inPeriodRange(const DDS_Duration_t &d)
{
    return compare(d, kOneNanosecond) >= 0 && compare(d, kOneYear) <= 0;
}

// The messages print seconds with %08x, which expects an unsigned value. A negative second count
// such as -1 appears as ffffffff.
unsigned int word(DDS_Long value) { return static_cast<unsigned int>(value); }

// [1 ns, 1 year].
bool periodConsistent(const DDS_Duration_t &d, const char *name)
{
    // Infinite is refused here, so use this helper for members that must be finite and
    // periodOrInfiniteConsistent for the rest.
    if (inPeriodRange(d)) {
        return true;
    }
    DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "{%08x,%08X} is not a valid value for %s. The valid range is [1 nanosec, 1 year].\n",
                                word(d.sec), d.nanosec, name);
    return false;
}

// INFINITE or [1 ns, 1 year].
bool periodOrInfiniteConsistent(const DDS_Duration_t &d, const char *name)
{
    // The infinite test covers values that the range would refuse, such as seconds of 0x7FFFFFFF.
    // It also accepts a small second count whose nanoseconds hold one of the infinite words.
    if (isDiscoveryInfinite(d) || inPeriodRange(d)) {
        return true;
    }
    DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "{%08x,%08X} is not a valid value for %s. The valid range is [1 nanosec, 1 year] or "
                                "INFINITE.\n",
                                word(d.sec), d.nanosec, name);
    return false;
}

// A sub-record's own check has logged why; the member is named after it.
bool subRecord(bool consistent, const char *text)
{
    // Returning the argument unchanged lets the calls be chained with ||. The sub-record's check
    // runs while the argument is evaluated, so its own message comes before the one naming the
    // member.
    if (!consistent) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                    text);
    }
    return consistent;
}

// Null covers a missing property list, a missing name and a property whose value is null. The text
// still belongs to the property list, so callers must not free it or keep it longer than the list.
const char *propertyValue(DDS_PropertyQosPolicy *properties, const char *name)
{
    if (properties == nullptr) {
        return nullptr;
    }
    const DDS_Property_t *property = DDS_PropertySeq_lookup_element(&properties->value, name);
    return property != nullptr ? property->value : nullptr;
}
// Tests for presence alone. A property with a null value counts as present here, whereas
// propertyValue reports it like a missing one.
bool hasProperty(DDS_PropertyQosPolicy *properties, const char *name)
{
    return properties != nullptr && DDS_PropertySeq_lookup_element(&properties->value, name) != nullptr;
}

// Checks the mask on its own and then against properties that configure the same plugin. The two
// library properties produce warnings and let the check go on; the other conflicts make it fail.
bool pluginsConsistent(DDS_Long plugins, DDS_PropertyQosPolicy *properties)
{
    // The two participant discovery protocols exclude each other. This is tested before the DPSE
    // shortcut so that it holds for every mask.
    if ((plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP) != 0 && (plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0) {
        DDSLog_exceptionTemplateFor(kPluginCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "%s", "SPDP and SPDP2 cannot both be enabled.\n");
        return false;
    }
    // The remaining rules concern DPSE, so a mask without it is accepted at this point and the
    // properties are not looked at.
    if ((plugins & DDS_DISCOVERYCONFIG_BUILTIN_DPSE) == 0) {
        return true;
    }
    // Presence decides, whatever the value: naming plugins by property while the mask enables DPSE
    // means two competing ways of configuring it.
    if (hasProperty(properties, "dds.discovery.endpoint.load_plugins")) {
        DDSLog_exceptionFor(kPluginCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ENABLE_FAILURE_s,
                            "Endpoint Discovery Plugin. You are trying to enable the plugin through both the QoS policy "
                            "builtin_discovery_plugins mask and the property dds.discovery.endpoint.load_plugins. You should "
                            "configure it using only one of the two available mechanisms.");
        return false;
    }
    // A warning is enough because, as its text says, the configured value is replaced. The check
    // continues, and the create function is handled the same way.
    if (hasProperty(properties, "dds.discovery.endpoint.zazevizevure.library")) {
        DDSLog_warnFor(kPluginCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_ss,
                       "The specified value for the 'dds.discovery.endpoint.zazevizevure.library' property will be "
                       "internally overriden with ",
                       "voxlbedisc");
    }
    if (hasProperty(properties, "dds.discovery.endpoint.zazevizevure.create_function")) {
        DDSLog_warnFor(kPluginCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_ss,
                       "The specified value for the 'dds.discovery.endpoint.zazevizevure.create_function' property will "
                       "be internally overriden with ",
                       "DDS_ZAZEvizevurePlugin_create");
    }
    // This comes after the warnings, so a mask with both DPSE and SEDP can log one or two warnings
    // before it is refused.
    if ((plugins & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0) {
        DDSLog_exceptionFor(kPluginCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ENABLE_FAILURE_s,
                            "Endpoint Discovery Plugin. SEDP (Simple Endpoint Discovery Protocol) cannot be enabled along with "
                            "DPSE (Dynamic Participant, Static Endpoint).");
        return false;
    }
    return true;
}

// These three wrappers turn the DDS_Boolean result into a bool, the type subRecord takes.
bool readerOk(const Reader &reader) { return DDS_RtpsReliableReaderProtocol_is_consistentI(&reader) != 0; }
bool writerOk(const Writer &writer) { return DDS_RtpsReliableWriterProtocol_is_consistentI(&writer) != 0; }
bool limitsOk(const Limits &limits) { return DDS_BuiltinTopicReaderResourceLimits_is_consistent(&limits) != 0; }

}  // namespace

// Runs the checks in a fixed order and returns at the first failure, so later problems appear only
// after the earlier ones are corrected. The participant is passed on to the publish-mode checks;
// the properties go there and to the plugin check, which accepts a null list. Some checks combine
// several members, so changing one valid value can make another invalid.
DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_consistent(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                       DDS_DomainParticipant *participant,
                                                       struct DDS_PropertyQosPolicy *properties)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const Config &c = *self;
    // Captures the participant and properties so that the long chains below can check a mode with
    // a single argument.
    auto modeOk = [&](const DDS_PublishModeQosPolicy &mode) {
        return DDS_PublishModeQosPolicy_is_consistentI(&mode, participant, properties) != 0;
    };

    // Both must be finite and in range before they are compared with each other further down.
    if (!periodConsistent(c.participant_liveliness_lease_duration, "participant_liveliness_lease_duration") ||
        !periodConsistent(c.participant_liveliness_assert_period, "participant_liveliness_assert_period")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The auto value is recognised word for word and skips both tests. Any other value needs the
    // SPDP2 bit first and a valid range second, so {30, 0} without SPDP2 is refused although 30
    // seconds is in range.
    if (!durationWordsEqual(c.participant_announcement_period, kAuto)) {
        if ((c.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) == 0) {
            DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                        "%s", "participant_announcement_period should only be set when using SPDP2.\n");
            return DDS_BOOLEAN_FALSE;
        }
        if (!periodConsistent(c.participant_announcement_period, "participant_announcement_period")) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    // A kind with no text in kPurgeKinds is not a known value.
    if (enumText(kPurgeKinds, c.remote_participant_purge_kind) == nullptr) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%d is not a valid value for remote_participant_purge_kind. Valid values are 0 "
                                    "(DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE) and 1 "
                                    "(DDS_NO_REMOTE_PARTICIPANT_PURGE).\n",
                                    static_cast<int>(c.remote_participant_purge_kind));
        return DDS_BOOLEAN_FALSE;
    }
    if (!periodConsistent(c.max_liveliness_loss_detection_period, "max_liveliness_loss_detection_period")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The comparison is strict: an assert period of 30 seconds with a lease of 100 passes, and 100
    // with 100 fails. Equal periods would let the lease run out just as the next assert is due.
    if (compare(c.participant_liveliness_assert_period, c.participant_liveliness_lease_duration) >= 0) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "{%08x,%08X} is not a valid value for participant_liveliness_assert_period with value of "
                                    "{%08x,%08X} for participant_liveliness_lease_duration. "
                                    "participant_liveliness_assert_period must be < participant_liveliness_lease_duration.\n",
                                    word(c.participant_liveliness_assert_period.sec),
                                    c.participant_liveliness_assert_period.nanosec,
                                    word(c.participant_liveliness_lease_duration.sec),
                                    c.participant_liveliness_lease_duration.nanosec);
        return DDS_BOOLEAN_FALSE;
    }
    // Zero gets through this test and draws a warning below; negative values and those above
    // kInstanceMax are refused.
    if (c.initial_participant_announcements < 0 || c.initial_participant_announcements > kInstanceMax) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%d is not a valid value for initial_participant_announcements. The valid range is "
                                    "[1, %d].\n",
                                    c.initial_participant_announcements, kInstanceMax);
        return DDS_BOOLEAN_FALSE;
    }
    // Logged at warning level with no return, so a configuration with 0 stays valid.
    if (c.initial_participant_announcements == 0) {
        DDSLog_messageTemplateFor(kCheck, VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                  "0 is not a valid value for initial_participant_announcements. The valid range is "
                                  "[1, %d]. At least 1 initial participant announcement is always sent.\n",
                                  kInstanceMax);
    }
    // The cast folds the test for negatives into the upper bound: -1 becomes 4294967295, which is
    // above any positive DDS_Long, and is refused. Zero passes.
    if (static_cast<uint32_t>(c.new_remote_participant_announcements) > static_cast<uint32_t>(kInstanceMax)) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%d is not a valid value for new_remote_participant_announcements. The valid range is "
                                    "[1, %d].\n",
                                    c.new_remote_participant_announcements, kInstanceMax);
        return DDS_BOOLEAN_FALSE;
    }
    if (!periodConsistent(c.min_initial_participant_announcement_period,
                          "min_initial_participant_announcement_period") ||
        !periodConsistent(c.max_initial_participant_announcement_period,
                          "max_initial_participant_announcement_period")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The test fails when the minimum is the larger one, so equal periods are accepted and fix the
    // interval to one value.
    if (compare(c.min_initial_participant_announcement_period, c.max_initial_participant_announcement_period) > 0) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "{%08x,%08X} is not a valid value for min_initial_participant_announcement_period with "
                                    "value of {%08x,%08X} for max_initial_participant_announcement_period. "
                                    "min_initial_participant_announcement_period must be < "
                                    "max_initial_participant_announcement_period.\n",
                                    word(c.min_initial_participant_announcement_period.sec),
                                    c.min_initial_participant_announcement_period.nanosec,
                                    word(c.max_initial_participant_announcement_period.sec),
                                    c.max_initial_participant_announcement_period.nanosec);
        return DDS_BOOLEAN_FALSE;
    }
    // The || chain stops at the first bad record, so later members are not checked and log
    // nothing.
    if (!subRecord(limitsOk(c.participant_reader_resource_limits), "participant_reader_resource_limits\n") ||
        !subRecord(readerOk(c.publication_reader), "publication_reader\n") ||
        !subRecord(limitsOk(c.publication_reader_resource_limits), "publication_reader_resource_limits\n") ||
        !subRecord(readerOk(c.subscription_reader), "subscription_reader\n") ||
        !subRecord(limitsOk(c.subscription_reader_resource_limits), "subscription_reader_resource_limits\n") ||
        !subRecord(writerOk(c.publication_writer), "publication_writer\n") ||
        !subRecord(writerOk(c.subscription_writer), "subscription_writer\n")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The plugin check has already logged the reason; this message adds the member it belongs to,
    // as subRecord does for the records.
    if (!pluginsConsistent(c.builtin_discovery_plugins, properties)) {
        DDSLog_exceptionTemplateFor(kPluginCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "%s", "builtin_discovery_plugins\n");
        return DDS_BOOLEAN_FALSE;
    }
    // The mask must equal one of the three constants exactly; other combinations of bits are
    // refused. The numbers in the message are written by hand and have to be kept in step with the
    // constants.
    if (c.enabled_builtin_channels != DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE &&
        c.enabled_builtin_channels != DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL &&
        c.enabled_builtin_channels != DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "enabled_builtin_channels value of %u is not valid. Valid values are %u, %u, and %u.\n",
                                    word(c.enabled_builtin_channels), 0u, 3u, 4294967295u);
        return DDS_BOOLEAN_FALSE;
    }
    if (!subRecord(modeOk(c.publication_writer_publish_mode), "publication_writer_publish_mode\n") ||
        !subRecord(modeOk(c.subscription_writer_publish_mode), "subscription_writer_publish_mode\n")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Infinite is allowed here, and the SPDP base conversion turns it into a zero time.
    if (!periodOrInfiniteConsistent(c.default_domain_announcement_period, "default_domain_announcement_period")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The participant message reader is checked only when its kind is reliable, so with the
    // best-effort default a bad protocol record there goes unreported. The writer is checked in
    // either case.
    if ((c.participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS &&
         !subRecord(readerOk(c.participant_message_reader), "participant_message_reader\n")) ||
        !subRecord(writerOk(c.participant_message_writer), "participant_message_writer\n") ||
        !subRecord(readerOk(c.service_request_reader), "service_request_reader\n") ||
        !subRecord(writerOk(c.service_request_writer), "service_request_writer\n") ||
        !subRecord(modeOk(c.service_request_writer_publish_mode), "service_request_writer_publish_mode\n")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The assert period must be finite, while the lease may be infinite, which is its default.
    if (!periodConsistent(c.locator_reachability_assert_period, "locator_reachability_assert_period") ||
        !periodOrInfiniteConsistent(c.locator_reachability_lease_duration, "locator_reachability_lease_duration")) {
        return DDS_BOOLEAN_FALSE;
    }
    // A finite lease needs the service request channel. The masked value is compared with the
    // whole constant rather than with zero, so every bit of the channel must be set and a partial
    // match is refused.
    if (!isDiscoveryInfinite(c.locator_reachability_lease_duration) &&
        (c.enabled_builtin_channels & DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) !=
                DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                    "non-infinite locator_reachability_lease_duration but "
                                    "discovery_config.enabled_builtin_channels has been set to disable the service request "
                                    "channel.\n");
        return DDS_BOOLEAN_FALSE;
    }
    if (!periodConsistent(c.locator_reachability_change_detection_period,
                          "locator_reachability_change_detection_period")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!subRecord(readerOk(c.secure_volatile_reader), "secure_volatile_reader\n") ||
        !subRecord(writerOk(c.secure_volatile_writer), "secure_volatile_writer\n") ||
        !subRecord(modeOk(c.secure_volatile_writer_publish_mode), "secure_volatile_writer_publish_mode\n")) {
        return DDS_BOOLEAN_FALSE;
    }
    // There is no upper test because 2147483647, the limit named in the message, is already the
    // largest value a DDS_Long can hold.
    if (c.endpoint_type_object_lb_serialization_threshold < -1) {
        DDSLog_exceptionTemplateFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%d is not a valid value for endpoint_type_object_lb_serialization_threshold. The valid "
                                    "range is [-1, %d].\n",
                                    c.endpoint_type_object_lb_serialization_threshold, 2147483647);
        return DDS_BOOLEAN_FALSE;
    }
    // The period's own function logs the allowed range; subRecord then adds the member name under
    // this check's name.
    if (!subRecord(DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(&c.dns_tracker_polling_period) !=
                           0,
                   "dns_tracker_polling_period")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!subRecord(readerOk(c.participant_configuration_reader), "participant_configuration_reader") ||
        !subRecord(limitsOk(c.participant_configuration_reader_resource_limits),
                   "participant_configuration_reader_resource_limits") ||
        !subRecord(writerOk(c.participant_configuration_writer), "participant_configuration_writer") ||
        !subRecord(modeOk(c.participant_configuration_writer_publish_mode),
                   "participant_configuration_writer_publish_mode") ||
        !subRecord(writerOk(c.participant_state_writer), "participant_state_writer\n") ||
        !subRecord(modeOk(c.participant_state_writer_publish_mode), "participant_state_writer_publish_mode\n") ||
        !subRecord(readerOk(c.participant_proxy_reader), "participant_proxy_reader\n")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Conversions to the core ---------------------------------------------------------------------

namespace {

// The keys below are looked up in the participant's property list by to_spdp_base_property. They
// adjust settings that the configuration record alone does not determine.
constexpr const char *kAnnouncementsOnEnableKey = "dds.participant.discovery_config.initial_participant_announcements_on_enable";
constexpr const char *kFragmentationKey = "dds.participant.discovery_config.enable_fragmentation";
constexpr const char *kPurgeExpirationKey =
        "dds.domain_participant.test.expiration_time_for_purging_no_writers_instances.sec";
// The mere presence of this property makes the conversion fail; its value is never read.
constexpr const char *kSendOnDiscoveryKey =
        "dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery";
constexpr const char *kBroadcastOnDiscoveryKey =
        "dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery";

// A base-10 integer that fills the whole text.
bool readLong(const char *text, long *value)
{
    // Empty text must be caught here. strtol would consume nothing and leave end at the
    // terminating null, which the final test would take for a complete number with the value 0.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover error from an
    // earlier call would make a good number look bad.
    errno = 0;
    *value = std::strtol(text, &end, 10);
    // Text left after the digits is refused, so "12" passes and "12x" does not. Leading spaces and
    // a sign are accepted by strtol, which is why callers test the range themselves. On failure
    // *value may already have been changed.
    return errno == 0 && *end == '\0';
}

// Fills the reliable-writer part alone. Latency budget, lifecycle and publish mode go to other
// fields of the same property, so a caller adds the steps that its writer needs.
void writerToCore(const Writer &writer, DAVEBuiltinWriterProperty &core)
{
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&writer, &core.reliableWriter);
}

void publishModeToCore(const DDS_PublishModeQosPolicy &mode, DAVEBuiltinWriterProperty &core,
                       DDS_DomainParticipant *participant)
{
    // The policy conversion expects a policy struct, while the core property keeps the two fields
    // directly. The temporary starts with the current core values, so a field the conversion
    // leaves alone keeps its value when it is written back.
    DAVEPublishModeQosPolicy target {core.flowController, core.publicationPriority};
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&mode, &target, participant);
    core.flowController = target.flowController;
    core.publicationPriority = target.publicationPriority;
}

void lifecycleToCore(const DDS_WriterDataLifecycleQosPolicy &lifecycle, DAVEBuiltinWriterProperty &core)
{
    (void) DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(&lifecycle, &core.dataLifecycle);
}

// Fills the reliable-reader part alone; fragmentation comes from one of the two fragmentation
// conversions, before or after this call.
void readerToCore(const Reader &reader, DAVEBuiltinReaderProperty &core)
{
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&reader, &core.reliableReader);
}

// Logs which property could not be built and supplies the failure code, so an error path can
// return the call directly. In these conversions 1 means failure and 0 success.
int spdpBaseFailed(const char *function)
{
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                "pres participant announcement channel property");
    return 1;
}

}  // namespace

// Fills the settings of the participant announcement channel from the configuration and then from
// properties, which may be null. Nothing is rolled back on failure: the fields written before the
// bad property keep their new values, so a caller must not use the property after a result of 1.
// The configuration is not checked again here.
int DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                       struct DAVESpdpBaseProperty *property,
                                                       struct DDS_PropertyQosPolicy *properties)
{
    const char *const function = __func__;
    property->initialParticipantAnnouncements = self->initial_participant_announcements;
    property->newRemoteParticipantAnnouncements = self->new_remote_participant_announcements;
    // The starting value for the count sent on enable, replaced below if the property gives
    // another one.
    property->participantAnnouncementsOnEnable = self->initial_participant_announcements;

    if (const char *text = propertyValue(properties, kAnnouncementsOnEnableKey); text != nullptr) {
        long count = 0;
        // The count is read as a long, which may be wider than the 32-bit target, so the range is
        // tested before the cast: 2147483647 is accepted and 2147483648 is refused. Zero is
        // allowed.
        if (!readLong(text, &count) || count < 0 || count > INT32_MAX) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INVALID_s, kAnnouncementsOnEnableKey);
            return spdpBaseFailed(function);
        }
        property->participantAnnouncementsOnEnable = static_cast<int32_t>(count);
    }

    // The separate announcement period applies when SPDP2 is selected and the period is not auto.
    // With an assert period of 30 seconds, SPDP2 with {10, 0} announces every 10 seconds, while
    // SPDP2 with auto, or no SPDP2, gives 30.
    const bool useSpdp2Period = (self->builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0 &&
                                !durationWordsEqual(self->participant_announcement_period, kAuto);
    property->announcementPeriod = toNtp(useSpdp2Period ? self->participant_announcement_period
                                                        : self->participant_liveliness_assert_period);
    property->minInitialAnnouncementPeriod = toNtp(self->min_initial_participant_announcement_period);
    property->maxInitialAnnouncementPeriod = toNtp(self->max_initial_participant_announcement_period);

    // There are three outcomes: without the property the fragmentation settings stay as the caller
    // left them, true copies the reader's limits, and false sets the disable flag.
    if (const char *text = propertyValue(properties, kFragmentationKey); text != nullptr) {
        VOXBoolean enable = 0;
        if (!ZIZOString_strToBoolean(text, &enable)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INVALID_s, kFragmentationKey);
            return spdpBaseFailed(function);
        }
        if (enable) {
            DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
                    &self->participant_reader_resource_limits, &property->participantReaderFragmentation);
        } else {
            // The other fragmentation fields are not written in this case.
            property->participantReaderFragmentation.disableFragmentationSupport = 1;
        }
    }

    // Infinite is sent as a zero time. The consistency check refuses a period of {0, 0}, so a
    // valid finite setting never asks for zero itself.
    if (isDiscoveryInfinite(self->default_domain_announcement_period)) {
        property->defaultDomainAnnouncementPeriod = VOXNtpTime {};
    } else {
        property->defaultDomainAnnouncementPeriod = toNtp(self->default_domain_announcement_period);
    }

    // Without the property the field keeps the value the caller put there.
    if (const char *text = propertyValue(properties, kPurgeExpirationKey); text != nullptr) {
        int64_t seconds = 0;
        if (!ZIZOString_strToLongLong(text, &seconds)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     kPurgeExpirationKey);
            return spdpBaseFailed(function);
        }
        property->purgeNoWritersInstancesExpirationSec = seconds;
    }

    // This is the assert period itself, even when the announcement period above was taken from the
    // SPDP2 setting.
    property->livelinessAssertPeriod = toNtp(self->participant_liveliness_assert_period);
    property->leaseDuration = toNtp(self->participant_liveliness_lease_duration);

    // Any value is refused, even one that would switch the behaviour off, and the message points
    // to the policy member that replaces it. By now most of the property has been filled.
    if (hasProperty(properties, kSendOnDiscoveryKey)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s property. Use QoS policy DiscoveryConfigQosPolicy::%s instead.",
                                 kSendOnDiscoveryKey, "new_remote_participant_announcements");
        return 1;
    }
    // The flag must be the number 0 or 1; a word such as "true" fails in readLong. Without the
    // property the field is left alone.
    if (const char *text = propertyValue(properties, kBroadcastOnDiscoveryKey); text != nullptr) {
        long flag = 0;
        if (!readLong(text, &flag) || (flag != 0 && flag != 1)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INVALID_s, kBroadcastOnDiscoveryKey);
            return 1;
        }
        property->broadcastAnnouncementOnDiscovery = static_cast<int32_t>(flag);
    }
    // An infinite period goes through toNtp like any other, unlike the default domain period,
    // which is turned into zero.
    property->dnsTrackerPollingPeriod = toNtp(self->dns_tracker_polling_period);
    return 0;
}

// Fills the participant state writer and the participant proxy reader. The property list is part
// of the signature but not used, and the result is always 0. The participant is needed to convert
// the publish mode.
int DDS_DiscoveryConfigQosPolicy_to_spdp_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                  struct DAVESpdpProperty *property, struct DDS_PropertyQosPolicy *,
                                                  DDS_DomainParticipant *participant)
{
    DAVEBuiltinWriterProperty &writer = property->participantStateWriter;
    writer.latencyBudget = toNtp(self->participant_state_writer_latency_budget.duration);
    writerToCore(self->participant_state_writer, writer);
    publishModeToCore(self->participant_state_writer_publish_mode, writer, participant);
    readerToCore(self->participant_proxy_reader, property->participantProxyReader);
    // The proxy reader takes its fragmentation from its own small record, hence this function and
    // not the one for full reader limits.
    DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(
            &self->participant_proxy_reader_fragmentation_resource_limits, &property->participantProxyReader);
    return 0;
}

// The SPDP2 counterpart, for the participant configuration writer and reader. This writer has a
// data lifecycle but no latency budget, so its steps differ from those for the participant state
// writer. It always returns 0.
int DDS_DiscoveryConfigQosPolicy_to_spdp2_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                   struct DAVESpdp2Property *property, struct DDS_PropertyQosPolicy *,
                                                   DDS_DomainParticipant *participant)
{
    DAVEBuiltinWriterProperty &writer = property->participantConfigurationWriter;
    writerToCore(self->participant_configuration_writer, writer);
    publishModeToCore(self->participant_configuration_writer_publish_mode, writer, participant);
    lifecycleToCore(self->participant_configuration_writer_data_lifecycle, writer);
    // Only the fragmentation fields of the limits record are passed on here, not its sample and
    // info limits.
    DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
            &self->participant_configuration_reader_resource_limits,
            &property->participantConfigurationReader.fragmentation);
    readerToCore(self->participant_configuration_reader, property->participantConfigurationReader);
    return 0;
}

// Fills the publication and subscription channels as matching pairs, so a step added for one
// normally needs its twin for the other. The steps write different fields of each property, and
// the result is always 0.
int DDS_DiscoveryConfigQosPolicy_to_sedp_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                  struct DAVESedpProperty *property, struct DDS_PropertyQosPolicy *,
                                                  DDS_DomainParticipant *participant)
{
    property->relyOnSpdpOnly = toWord(self->sedp_rely_on_spdp_only);
    readerToCore(self->publication_reader, property->publicationReader);
    readerToCore(self->subscription_reader, property->subscriptionReader);
    DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
            &self->publication_reader_resource_limits, &property->publicationReader.fragmentation);
    DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
            &self->subscription_reader_resource_limits, &property->subscriptionReader.fragmentation);
    property->publicationWriter.latencyBudget = toNtp(self->publication_writer_latency_budget.duration);
    property->subscriptionWriter.latencyBudget = toNtp(self->subscription_writer_latency_budget.duration);
    writerToCore(self->publication_writer, property->publicationWriter);
    lifecycleToCore(self->publication_writer_data_lifecycle, property->publicationWriter);
    writerToCore(self->subscription_writer, property->subscriptionWriter);
    lifecycleToCore(self->subscription_writer_data_lifecycle, property->subscriptionWriter);
    // The publish mode conversion writes the flow controller and priority back into the writer
    // property and leaves the protocol, lifecycle and latency settings from the steps above in
    // place.
    publishModeToCore(self->publication_writer_publish_mode, property->publicationWriter, participant);
    publishModeToCore(self->subscription_writer_publish_mode, property->subscriptionWriter, participant);
    (void) DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&self->asynchronous_publisher,
                                                                         &property->asynchronousPublisher);
    // Sent unchanged, including -1, the lowest value the consistency check lets through.
    property->typeObjectLbSerializationThreshold = self->endpoint_type_object_lb_serialization_threshold;
    return 0;
}

int DDS_DiscoveryConfigQosPolicy_to_liveliness_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                        struct DAVELivelinessProperty *property)
{
    // The protocol conversions are called directly because this property holds bare reader and
    // writer protocols, without the surrounding builtin writer and reader properties that
    // writerToCore and readerToCore expect.
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&self->participant_message_writer,
                                                        &property->participantMessageWriter);
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&self->participant_message_reader,
                                                       &property->participantMessageReader);
    // The reader protocol is converted whatever the kind is, and this flag tells the core whether
    // the reader is reliable. Any kind other than reliable gives 0.
    property->reliableReader = self->participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS ? 1 : 0;
    return 0;
}

// Transfers a single period. from_service_property is its inverse, so a field added to one should
// be added to the other.
void DDS_DiscoveryConfigQosPolicy_to_service_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                      struct DAVEParticipantServiceProperty *property)
{
    property->livelinessLossDetectionPeriod = toNtp(self->max_liveliness_loss_detection_period);
}

// Overwrites that one member and leaves the rest of the configuration as it was, so self must
// already hold a valid record.
void DDS_DiscoveryConfigQosPolicy_from_service_property(struct DDS_DiscoveryConfigQosPolicy *self,
                                                        const struct DAVEParticipantServiceProperty *property)
{
    self->max_liveliness_loss_detection_period = fromNtp(property->livelinessLossDetectionPeriod);
}
