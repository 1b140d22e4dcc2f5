/*
 * Gives the monitoring QoS policy and its nested records their defaults, release, copy,
 * comparison, validation and XML output. Each record handles its own members and calls the same
 * operation on the records inside it, so a call on the policy walks down through distribution
 * settings and telemetry data. Records must be initialized before being copied into or finalized,
 * because both work on the pointers already stored there. Copying and validation stop at the first
 * failure, which the enclosing records log again under their own names. Saving compares with an
 * optional base and carries failure in the shared save context.
 */
#include "redevadi/qos/dds_c_qos_monitoring.h"

#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

namespace {

// The defaults below feed both the static default records and the per-record initializers. The
// distribution and policy initializers apply one after the other, so both sources have to give the
// same values.
constexpr DDS_Long kDomainIdDefault = 2;
constexpr DDS_UnsignedLong kConcurrencyLevelDefault = 5;
// Inclusive upper bound for the event and logging concurrency levels. The messages in
// DDS_MonitoringDistributionSettings_is_consistent spell the range as the text [1,100], so a new
// bound has to be entered there too.
constexpr DDS_UnsignedLong kConcurrencyLevelMax = 100;
constexpr DDS_UnsignedLong kMaxHistoricalLogsDefault = 128;
// The largest signed 32-bit value, kept in a signed type because the error message prints it with
// %d. The member it limits is unsigned, hence the cast where the two are compared.
constexpr DDS_Long kMaxHistoricalLogsMax = 2147483647;
// Used for all four forwarding levels of the default policy. It has to stay one of the values in
// kSyslogVerbosityTexts, since a level without a text makes the save fail.
constexpr KOVA_Config_SyslogVerbosity kForwardingLevelDefault = 31;  // WARNING
// Seconds first, then the fraction: one second between publications, shared by the event and
// logging settings. The periodic settings use the five second polling period instead.
constexpr DDS_Duration_t kPublicationPeriodDefault = {1, 0};
constexpr DDS_Duration_t kPollingPeriodDefault = {5, 0};

// Each value is the one before it with one more low bit set, for example 31 is 15 plus 16, so a
// higher number includes the bits of the lower ones. Numbers in between, such as 2, have no text,
// and saveForwardingLevels stops on them.
constexpr EnumText kSyslogVerbosityTexts[] = {
    {0, "SILENT"}, {1, "EMERGENCY"}, {3, "ALERT"}, {7, "CRITICAL"}, {15, "ERROR"},
    {31, "WARNING"}, {63, "NOTICE"}, {127, "INFORMATIONAL"}, {255, "DEBUG"},
};

// Every message of these records is one of the core's templates completed by a text of our own.

void logBadParameter(const char *function, const char *what)
{
    // The text is passed as an argument to "%s" and not as the format itself, so a percent sign in
    // it is printed as it stands. The caller's name is passed in so that the record names the API
    // function and not this helper.
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                "%s", what);
}

// A copy's argument check: both records present.
bool copyArgumentsValid(const char *function, const void *self, const void *from)
{
    // The target is tested first, so when both records are NULL a single message is logged and it
    // names "self".
    if (self == nullptr) {
        logBadParameter(function, "self");
        return false;
    }
    if (from == nullptr) {
        logBadParameter(function, "from");
        return false;
    }
    return true;
}

// Logs the member whose copy failed; always false so that a copy can `return copyFailed(...)`.
bool copyFailed(const char *function, const char *member)
{
    // The nested copies report the same way, so one failure leaves a trail. A failed application
    // thread copy in the event settings logs "thread", then "event_settings", then
    // "distribution_settings", each under the function that holds that member.
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s",
                                member);
    return false;
}

// DDS_String_replace gives NULL both for a NULL source and for a failed copy.
bool copyText(char **target, const char *source)
{
    // The second test separates the two meanings of NULL. Source "a" with a NULL result gives
    // false, a failed copy; a NULL source gives true, because there was nothing to copy.
    return DDS_String_replace(target, source) != nullptr || source == nullptr;
}

// Takes the address of the member so that it can clear it. Without the NULL, the record would keep
// a pointer to released memory, and a later copy into it or a second finalize would hand that
// pointer on.
void freeText(char **text)
{
    DDS_String_free(*text);
    *text = nullptr;
}

// The members that the event, periodic and logging distribution settings share: the data writer's
// QoS profile name and the thread that publishes.
template <typename Settings>
void finalizeWriterMembers(Settings *self)
{
    // A template over the record type, so the three records need no common base type; each just
    // has to have members with these two names.
    freeText(&self->datawriter_qos_profile_name);
    DDS_ThreadSettings_t_finalize(&self->thread);
}

// Both records are deduced as the same Settings type. The thread is copied before the profile
// name, so a thread failure leaves the target's old name in place. The log carries the calling
// copy's name, passed as function.
template <typename Settings>
bool copyWriterMembers(const char *function, Settings *self, const Settings *from)
{
    if (DDS_ThreadSettings_t_copy(&self->thread, &from->thread) == nullptr) {
        return copyFailed(function, "thread");
    }
    if (!copyText(&self->datawriter_qos_profile_name, from->datawriter_qos_profile_name)) {
        return copyFailed(function, "datawriter_qos_profile_name");
    }
    return true;
}

// Turns a C++ bool into the API's two Boolean constants, so the public functions return exactly
// one of those.
DDS_Boolean truth(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// The equals convention: two NULLs are equal, one NULL is not, otherwise the members.
template <typename Record, typename Members>
DDS_Boolean equalsWith(const Record *left, const Record *right, Members members)
{
    // One comparison covers both cases: NULL against NULL compares equal and gives true, NULL
    // against a record gives false. Past this point both pointers can be dereferenced, so the
    // callbacks take references and make no checks. The same record passed twice still goes
    // through the member comparison.
    if (left == nullptr || right == nullptr) {
        return truth(left == right);
    }
    return truth(members(*left, *right));
}

// Wraps the C comparison so that it takes references and yields bool, which lets the member
// callbacks chain it with &&.
bool threadsEqual(const DDS_ThreadSettings_t &left, const DDS_ThreadSettings_t &right)
{
    return DDS_ThreadSettings_is_equal(&left, &right) != 0;
}

// Compares any two string sequences, not just peer lists: the metric selections use it for their
// enabled and disabled lists as well.
bool peersEqual(const DDS_StringSeq &left, const DDS_StringSeq &right)
{
    return DDS_StringSeq_equals(&left, &right) != 0;
}

// Builds the thread settings for the static records. Initialized records get theirs from
// DDS_ThreadSettings_t_initialize, which runs after the static record has been assigned and so has
// the last word.
DDS_ThreadSettings_t defaultThread()
{
    return {DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_SETTINGS_PRIORITY_DEFAULT,
            DDS_THREAD_SETTINGS_STACK_SIZE_DEFAULT, DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0};
}

// The static defaults the initializers copy: NULL strings and initialized empty sequences.
const DDS_MonitoringMetricSelection kDefaultMetricSelection = {nullptr, DDS_SEQUENCE_INITIALIZER,
                                                               DDS_SEQUENCE_INITIALIZER};

// Has to stand before kDefaultPolicy, which copies it: defaultThread() is not constexpr, and
// objects of one source file that are set up at run time are set up in the order they are written.
// The values follow the member order of each nested record, so a member added or moved there must
// be matched here.
const DDS_MonitoringDistributionSettings kDefaultDistributionSettings = {
    {DDS_BOOLEAN_TRUE, kDomainIdDefault, nullptr, DDS_SEQUENCE_INITIALIZER},
    nullptr,
    {kConcurrencyLevelDefault, nullptr, defaultThread(), kPublicationPeriodDefault},
    {nullptr, defaultThread(), kPollingPeriodDefault},
    {kConcurrencyLevelDefault, kMaxHistoricalLogsDefault, nullptr, defaultThread(), kPublicationPeriodDefault},
};

// Monitoring is off by default while the dedicated participant nested inside is on. The empty
// metric list comes first in the telemetry data, followed by the four forwarding levels.
const DDS_MonitoringQosPolicy kDefaultPolicy = {
    DDS_BOOLEAN_FALSE,
    nullptr,
    kDefaultDistributionSettings,
    {DDS_SEQUENCE_INITIALIZER,
     {kForwardingLevelDefault, kForwardingLevelDefault, kForwardingLevelDefault, kForwardingLevelDefault}},
};

}  // namespace

extern "C" {

// ---- Dedicated participant -----------------------------------------------------------------------

void DDS_MonitoringDedicatedParticipantSettings_initialize(struct DDS_MonitoringDedicatedParticipantSettings *self)
{
    // With no return value, a NULL record shows up as a logged message and nothing else.
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringDedicatedParticipantSettings_initialize", "self");
        return;
    }
    // Enabled by default because DDS_MonitoringDistributionSettings_is_consistent rejects a
    // participant that is not dedicated; a freshly initialized record has to pass that check.
    self->enable = DDS_BOOLEAN_TRUE;
    self->domain_id = kDomainIdDefault;
    // Set without freeing what was there, so initializing a record that already owns a name would
    // lose it. Use this on new storage or after a finalize.
    self->participant_qos_profile_name = nullptr;
    DDS_StringSeq_initialize(&self->collector_initial_peers);
}

// NULL is accepted silently, unlike in the initializer, so cleanup code can call this without
// testing first. Members that own memory are released; enable and domain_id keep their values.
void DDS_MonitoringDedicatedParticipantSettings_finalize(struct DDS_MonitoringDedicatedParticipantSettings *self)
{
    if (self == nullptr) {
        return;
    }
    freeText(&self->participant_qos_profile_name);
    DDS_StringSeq_finalize(&self->collector_initial_peers);
}

// Returns self on success and NULL on failure. There is no rollback: if the peer list fails,
// enable, domain_id and the profile name already have the new values, so after NULL the target is
// a mixture and still has to be finalized by its owner.
struct DDS_MonitoringDedicatedParticipantSettings *DDS_MonitoringDedicatedParticipantSettings_copy(
        struct DDS_MonitoringDedicatedParticipantSettings *self,
        const struct DDS_MonitoringDedicatedParticipantSettings *from)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    // A record copied onto itself is already complete. Returning here keeps the string and
    // sequence helpers from getting the same storage as both source and target.
    if (self == from) {
        return self;
    }
    self->enable = from->enable;
    self->domain_id = from->domain_id;
    // copyText receives the address of the current name, which it replaces, so the member must
    // hold NULL or a string the record owns.
    if (!copyText(&self->participant_qos_profile_name, from->participant_qos_profile_name)) {
        copyFailed(function, "participant_qos_profile_name");
        return nullptr;
    }
    if (DDS_StringSeq_copy(&self->collector_initial_peers, &from->collector_initial_peers) == nullptr) {
        copyFailed(function, "collector_initial_peers");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MonitoringDedicatedParticipantSettings_equals(
        const struct DDS_MonitoringDedicatedParticipantSettings *left,
        const struct DDS_MonitoringDedicatedParticipantSettings *right)
{
    // The callback is generic because equalsWith supplies the type. It compares the plain values
    // before the string and the sequence, and && stops at the first difference.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return a.enable == b.enable && a.domain_id == b.domain_id &&
               DDS_String_equals(a.participant_qos_profile_name, b.participant_qos_profile_name) &&
               peersEqual(a.collector_initial_peers, b.collector_initial_peers);
    });
}

// ---- Event distribution --------------------------------------------------------------------------

void DDS_MonitoringEventDistributionSettings_initialize(struct DDS_MonitoringEventDistributionSettings *self)
{
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringEventDistributionSettings_initialize", "self");
        return;
    }
    // The same default as in the logging settings, and inside the accepted range of 1 to 100.
    self->concurrency_level = kConcurrencyLevelDefault;
    self->datawriter_qos_profile_name = nullptr;
    // The thread has its own initializer because it holds a sequence as well as plain values;
    // copyWriterMembers later expects it to be set up.
    DDS_ThreadSettings_t_initialize(&self->thread);
    self->publication_period = kPublicationPeriodDefault;
}

void DDS_MonitoringEventDistributionSettings_finalize(struct DDS_MonitoringEventDistributionSettings *self)
{
    if (self == nullptr) {
        return;
    }
    // The profile name and the thread are what this record has to release; the level and the
    // period are plain values.
    finalizeWriterMembers(self);
}

struct DDS_MonitoringEventDistributionSettings *DDS_MonitoringEventDistributionSettings_copy(
        struct DDS_MonitoringEventDistributionSettings *self,
        const struct DDS_MonitoringEventDistributionSettings *from)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // The plain values go first since assigning them cannot fail. If the thread or the name then
    // fails, the target has the source's level and period along with some of its old members.
    self->concurrency_level = from->concurrency_level;
    self->publication_period = from->publication_period;
    if (!copyWriterMembers(function, self, from)) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MonitoringEventDistributionSettings_equals(const struct DDS_MonitoringEventDistributionSettings *left,
                                                           const struct DDS_MonitoringEventDistributionSettings *right)
{
    // All four members take part, so two records that differ just in the publication period, say
    // {1, 0} and {2, 0}, are unequal, and the save code then writes the block.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return a.concurrency_level == b.concurrency_level && threadsEqual(a.thread, b.thread) &&
               durationWordsEqual(a.publication_period, b.publication_period) &&
               DDS_String_equals(a.datawriter_qos_profile_name, b.datawriter_qos_profile_name);
    });
}

// ---- Periodic distribution -----------------------------------------------------------------------

void DDS_MonitoringPeriodicDistributionSettings_initialize(struct DDS_MonitoringPeriodicDistributionSettings *self)
{
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringPeriodicDistributionSettings_initialize", "self");
        return;
    }
    self->datawriter_qos_profile_name = nullptr;
    DDS_ThreadSettings_t_initialize(&self->thread);
    // Five seconds by default. The period must not be zero, which
    // DDS_MonitoringDistributionSettings_is_consistent enforces.
    self->polling_period = kPollingPeriodDefault;
}

void DDS_MonitoringPeriodicDistributionSettings_finalize(struct DDS_MonitoringPeriodicDistributionSettings *self)
{
    if (self == nullptr) {
        return;
    }
    finalizeWriterMembers(self);
}

struct DDS_MonitoringPeriodicDistributionSettings *DDS_MonitoringPeriodicDistributionSettings_copy(
        struct DDS_MonitoringPeriodicDistributionSettings *self,
        const struct DDS_MonitoringPeriodicDistributionSettings *from)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // This record has a polling period but no concurrency level or publication period, so this is
    // its one plain value; the rest is handled by the members it shares with the other two.
    self->polling_period = from->polling_period;
    if (!copyWriterMembers(function, self, from)) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MonitoringPeriodicDistributionSettings_equals(
        const struct DDS_MonitoringPeriodicDistributionSettings *left,
        const struct DDS_MonitoringPeriodicDistributionSettings *right)
{
    // The save code uses this result to decide whether the whole block can be left out, so a
    // member added to the record must be added here or a change in it alone would not be written.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return threadsEqual(a.thread, b.thread) && durationWordsEqual(a.polling_period, b.polling_period) &&
               DDS_String_equals(a.datawriter_qos_profile_name, b.datawriter_qos_profile_name);
    });
}

// ---- Logging distribution ------------------------------------------------------------------------

void DDS_MonitoringLoggingDistributionSettings_initialize(struct DDS_MonitoringLoggingDistributionSettings *self)
{
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringLoggingDistributionSettings_initialize", "self");
        return;
    }
    self->concurrency_level = kConcurrencyLevelDefault;
    // 128 by default. DDS_MonitoringDistributionSettings_is_consistent sets an upper limit for it
    // but no lower one, so 0 is accepted.
    self->max_historical_logs = kMaxHistoricalLogsDefault;
    self->datawriter_qos_profile_name = nullptr;
    DDS_ThreadSettings_t_initialize(&self->thread);
    self->publication_period = kPublicationPeriodDefault;
}

void DDS_MonitoringLoggingDistributionSettings_finalize(struct DDS_MonitoringLoggingDistributionSettings *self)
{
    if (self == nullptr) {
        return;
    }
    finalizeWriterMembers(self);
}

struct DDS_MonitoringLoggingDistributionSettings *DDS_MonitoringLoggingDistributionSettings_copy(
        struct DDS_MonitoringLoggingDistributionSettings *self,
        const struct DDS_MonitoringLoggingDistributionSettings *from)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // Three plain values before the members that can fail, in the same order of work as the event
    // copy.
    self->concurrency_level = from->concurrency_level;
    self->max_historical_logs = from->max_historical_logs;
    self->publication_period = from->publication_period;
    if (!copyWriterMembers(function, self, from)) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MonitoringLoggingDistributionSettings_equals(
        const struct DDS_MonitoringLoggingDistributionSettings *left,
        const struct DDS_MonitoringLoggingDistributionSettings *right)
{
    // The event comparison plus the history limit. A record with a limit of 128 differs from one
    // with 256 even when everything else matches.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return a.concurrency_level == b.concurrency_level && a.max_historical_logs == b.max_historical_logs &&
               threadsEqual(a.thread, b.thread) && durationWordsEqual(a.publication_period, b.publication_period) &&
               DDS_String_equals(a.datawriter_qos_profile_name, b.datawriter_qos_profile_name);
    });
}

// ---- Distribution settings -----------------------------------------------------------------------

void DDS_MonitoringDistributionSettings_initialize(struct DDS_MonitoringDistributionSettings *self)
{
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringDistributionSettings_initialize", "self");
        return;
    }
    *self = kDefaultDistributionSettings;
    // The assignment above already filled in the whole record, and it is what sets
    // publisher_qos_profile_name, which none of these calls touches. The nested initializers then
    // set up each part by its own rules, in particular the sequences and threads.
    DDS_MonitoringDedicatedParticipantSettings_initialize(&self->dedicated_participant);
    DDS_MonitoringEventDistributionSettings_initialize(&self->event_settings);
    DDS_MonitoringPeriodicDistributionSettings_initialize(&self->periodic_settings);
    DDS_MonitoringLoggingDistributionSettings_initialize(&self->logging_settings);
}

// Releases the nested records through their own finalizers and the one string this record owns
// directly. The parts are independent of each other.
void DDS_MonitoringDistributionSettings_finalize(struct DDS_MonitoringDistributionSettings *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_MonitoringDedicatedParticipantSettings_finalize(&self->dedicated_participant);
    freeText(&self->publisher_qos_profile_name);
    DDS_MonitoringEventDistributionSettings_finalize(&self->event_settings);
    DDS_MonitoringPeriodicDistributionSettings_finalize(&self->periodic_settings);
    DDS_MonitoringLoggingDistributionSettings_finalize(&self->logging_settings);
}

// Each nested copy logs its own detail, and this function adds the name of the nested record. The
// first failure ends the copy, leaving the parts before it new and the parts after it old.
struct DDS_MonitoringDistributionSettings *DDS_MonitoringDistributionSettings_copy(
        struct DDS_MonitoringDistributionSettings *self, const struct DDS_MonitoringDistributionSettings *from)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // The nested copy returns its target on success, so NULL is the failure signal. Neither
    // address can be NULL here, because both outer records were checked above.
    if (DDS_MonitoringDedicatedParticipantSettings_copy(&self->dedicated_participant, &from->dedicated_participant) ==
        nullptr) {
        copyFailed(function, "dedicated_participant");
        return nullptr;
    }
    if (DDS_MonitoringEventDistributionSettings_copy(&self->event_settings, &from->event_settings) == nullptr) {
        copyFailed(function, "event_settings");
        return nullptr;
    }
    if (DDS_MonitoringPeriodicDistributionSettings_copy(&self->periodic_settings, &from->periodic_settings) ==
        nullptr) {
        copyFailed(function, "periodic_settings");
        return nullptr;
    }
    if (DDS_MonitoringLoggingDistributionSettings_copy(&self->logging_settings, &from->logging_settings) == nullptr) {
        copyFailed(function, "logging_settings");
        return nullptr;
    }
    if (!copyText(&self->publisher_qos_profile_name, from->publisher_qos_profile_name)) {
        copyFailed(function, "publisher_qos_profile_name transports");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MonitoringDistributionSettings_equals(const struct DDS_MonitoringDistributionSettings *left,
                                                      const struct DDS_MonitoringDistributionSettings *right)
{
    // The nested comparisons get addresses of members, so their NULL handling never comes into
    // play. The publisher name is compared last, after the four nested records.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return DDS_MonitoringDedicatedParticipantSettings_equals(&a.dedicated_participant, &b.dedicated_participant) &&
               DDS_MonitoringEventDistributionSettings_equals(&a.event_settings, &b.event_settings) &&
               DDS_MonitoringPeriodicDistributionSettings_equals(&a.periodic_settings, &b.periodic_settings) &&
               DDS_MonitoringLoggingDistributionSettings_equals(&a.logging_settings, &b.logging_settings) &&
               DDS_String_equals(a.publisher_qos_profile_name, b.publisher_qos_profile_name);
    });
}

// Checks in a fixed order: dedicated participant, polling period, event level, logging level,
// history limit. It stops at the first problem, so a record with several has to be corrected and
// checked again to see the next one.
DDS_Boolean DDS_MonitoringDistributionSettings_is_consistent(const struct DDS_MonitoringDistributionSettings *self)
{
    // Taken here because inside the lambda below __func__ would name the lambda's own operator and
    // not this function.
    const char *const function = __func__;
    if (self == nullptr) {
        logBadParameter(function, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Each failure: the detail under the sub-record's check, then the sub-record's name.
    auto inconsistent = [&](const char *subRecord) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "%s", subRecord);
        return DDS_BOOLEAN_FALSE;
    };
    // A clear flag is logged as not supported, while the other checks use the inconsistent QoS
    // template. The initializer sets the flag, so a record reaches this branch after an explicit
    // change.
    if (!self->dedicated_participant.enable) {
        DDSLog_exceptionTemplateFor("DDS_MonitoringDedicatedParticipantSettings_is_consistent",
                                    DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s",
                                    "non-dedicated Participant");
        return inconsistent("dedicated_participant");
    }
    const DDS_Duration_t &polling = self->periodic_settings.polling_period;
    // Refused when both words are zero. A period of {0, 1} passes because its fraction is not
    // zero, and the default {5, 0} passes because of its seconds.
    if (polling.sec == DDS_DURATION_ZERO_SEC && polling.nanosec == DDS_DURATION_ZERO_NSEC) {
        DDSLog_exceptionTemplateFor("DDS_MonitoringPeriodicDistributionSettings_is_consistent",
                                    DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                    "polling_period must be greater than 0 seconds");
        return inconsistent("periodic_settings");
    }
    // Both ends are allowed: 1 and 100 pass, 0 and 101 fail. The type is unsigned, so a negative
    // number stored by a caller arrives as a very large one and fails the upper test.
    auto levelValid = [](DDS_UnsignedLong level) { return level >= 1 && level <= kConcurrencyLevelMax; };
    if (!levelValid(self->event_settings.concurrency_level)) {
        // Logs under the name of the nested record's check, although the test is made here, so the
        // message points to the record that has to change. The call to inconsistent then adds this
        // function's own line.
        DDSLog_exceptionTemplateFor("DDS_MonitoringEventDistributionSettings_is_consistent",
                                    DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "concurrency_level %u must be within [1,100]",
                                    self->event_settings.concurrency_level);
        return inconsistent("event_settings");
    }
    const DDS_MonitoringLoggingDistributionSettings &logging = self->logging_settings;
    // Shared by the two logging checks so that both report under the same name.
    constexpr const char *kLoggingCheck = "DDS_MonitoringLoggingDistributionSettings_is_consistent";
    if (!levelValid(logging.concurrency_level)) {
        DDSLog_exceptionTemplateFor(kLoggingCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "concurrency_level %u must be within [1,100]", logging.concurrency_level);
        return inconsistent("logging_settings");
    }
    // The cast keeps the comparison unsigned on both sides. 2147483647 is accepted and 2147483648
    // is refused; converting the member to signed instead would turn that second value negative
    // and let it through.
    if (logging.max_historical_logs > static_cast<DDS_UnsignedLong>(kMaxHistoricalLogsMax)) {
        DDSLog_exceptionTemplateFor(kLoggingCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "max_historical_logs %u must be smaller or equal than %d",
                                    logging.max_historical_logs, kMaxHistoricalLogsMax);
        return inconsistent("logging_settings");
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Metric selections ---------------------------------------------------------------------------

DDS_Boolean DDS_MonitoringMetricSelection_initialize(struct DDS_MonitoringMetricSelection *self)
{
    if (self == nullptr) {
        // The result is a DDS_Boolean here and in the copy, where the other records give nothing
        // or a pointer. These functions are handed to the sequence macro further down as the
        // element operations.
        logBadParameter("DDS_MonitoringMetricSelection_initialize", "self");
        return DDS_BOOLEAN_FALSE;
    }
    *self = kDefaultMetricSelection;
    // The static record holds a NULL string and two empty sequences and owns no memory, so the
    // plain assignment above shares nothing between selections. The result passes no validation
    // yet: a NULL resource_selection is refused by telemetryDataConsistent.
    return DDS_BOOLEAN_TRUE;
}

void DDS_MonitoringMetricSelection_finalize(struct DDS_MonitoringMetricSelection *self)
{
    if (self == nullptr) {
        return;
    }
    // The selection owns this string and the contents of both lists. The sequence macro receives
    // this function, so the elements of a metrics sequence are released by the same rules.
    freeText(&self->resource_selection);
    DDS_StringSeq_finalize(&self->enabled_metrics_selection);
    DDS_StringSeq_finalize(&self->disabled_metrics_selection);
}

// Follows the same pattern as the other copies but answers true or false in place of a pointer.
// After a false result the members copied before the failing one already hold the source's values.
DDS_Boolean DDS_MonitoringMetricSelection_copy(struct DDS_MonitoringMetricSelection *self,
                                               const struct DDS_MonitoringMetricSelection *from)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == from) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!copyText(&self->resource_selection, from->resource_selection)) {
        // copyFailed logs the member and returns false, which truth turns into the API's false
        // constant, so logging and returning fit in one statement.
        return truth(copyFailed(function, "resource_selection"));
    }
    if (DDS_StringSeq_copy(&self->enabled_metrics_selection, &from->enabled_metrics_selection) == nullptr) {
        return truth(copyFailed(function, "enabled_metrics_selection"));
    }
    if (DDS_StringSeq_copy(&self->disabled_metrics_selection, &from->disabled_metrics_selection) == nullptr) {
        return truth(copyFailed(function, "disabled_metrics_selection"));
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_MonitoringMetricSelection_equals(const struct DDS_MonitoringMetricSelection *left,
                                                 const struct DDS_MonitoringMetricSelection *right)
{
    // The enabled and disabled lists are compared separately, so moving a metric from one list to
    // the other makes the selections unequal.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return DDS_String_equals(a.resource_selection, b.resource_selection) &&
               peersEqual(a.enabled_metrics_selection, b.enabled_metrics_selection) &&
               peersEqual(a.disabled_metrics_selection, b.disabled_metrics_selection);
    });
}

}  // extern "C"

// These two macros supply the sequence functions used below, such as get_length, get_reference,
// copy and equals, built on the element functions above. They stand between the two halves because
// the telemetry code needs the sequence as a finished type.
DDS_SEQUENCE_DEFINE_RECORD(DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection,
                           DDS_MonitoringMetricSelection_initialize, DDS_MonitoringMetricSelection_copy,
                           DDS_MonitoringMetricSelection_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection_equals)

namespace {

// The metric selections in index order: a resource selection present and no NULL text in either
// metric list. The first failure logs its detail and gives false.
bool telemetryDataConsistent(const DDS_MonitoringTelemetryData &telemetry)
{
    // The name written to the log is that of a check for the telemetry record, not the name of
    // this internal function, in line with the nested checks of the distribution settings.
    constexpr const char *function = "DDS_MonitoringTelemetryData_is_consistent";
    // The const is removed so that the sequence can be passed to the accessors. The loop just
    // reads, and it has to stay that way, since the caller's policy is const.
    auto *metrics = const_cast<DDS_MonitoringMetricSelectionSeq *>(&telemetry.metrics);
    const DDS_Long length = DDS_MonitoringMetricSelectionSeq_get_length(metrics);
    // With no selections the loop does not run and the result is true, so the default telemetry
    // data is consistent.
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_MonitoringMetricSelection *selection = DDS_MonitoringMetricSelectionSeq_get_reference(metrics, i);
        // Tests for NULL and nothing more; an empty string passes. The index in the message counts
        // from 0, so "index 1" is the second selection.
        if (selection->resource_selection == nullptr) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                        "resource_selection at index %d is NULL", i);
            return false;
        }
        // The resource selection is checked first, then the enabled list, then the disabled one,
        // and all of that for one element before the next. A fault in element 0 is therefore
        // reported ahead of any in element 1.
        if (DDS_StringSeq_contains_null_strings(&selection->enabled_metrics_selection)) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                        "enabled_metrics_selection at index %d contains NULL strings", i);
            return false;
        }
        if (DDS_StringSeq_contains_null_strings(&selection->disabled_metrics_selection)) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                        "disabled_metrics_selection at index %d contains NULL strings", i);
            return false;
        }
    }
    return true;
}

// Works on references so that it can serve both as the callback of the public comparison and
// directly in the telemetry comparison and save, where the records are known to exist.
bool levelsEqual(const DDS_MonitoringLoggingForwardingSettings &a, const DDS_MonitoringLoggingForwardingSettings &b)
{
    return a.middleware_forwarding_level == b.middleware_forwarding_level &&
           a.security_event_forwarding_level == b.security_event_forwarding_level &&
           a.service_forwarding_level == b.service_forwarding_level &&
           a.user_forwarding_level == b.user_forwarding_level;
}

}  // namespace

extern "C" {

// ---- Telemetry data ------------------------------------------------------------------------------

DDS_Boolean DDS_MonitoringLoggingForwardingSettings_equals(const struct DDS_MonitoringLoggingForwardingSettings *left,
                                                           const struct DDS_MonitoringLoggingForwardingSettings *right)
{
    // levelsEqual has the signature equalsWith expects, so it is passed as it is; the NULL cases
    // are settled before it is called.
    return equalsWith(left, right, levelsEqual);
}

void DDS_MonitoringTelemetryData_initialize(struct DDS_MonitoringTelemetryData *self)
{
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringTelemetryData_initialize", "self");
        return;
    }
    // Sets up the sequence without releasing earlier contents, so telemetry data that already
    // holds selections must be finalized first.
    DDS_MonitoringMetricSelectionSeq_initialize(&self->metrics);
    // Takes the levels from the static policy, so the four defaults are written in one place. They
    // are plain values, and the assignment leaves nothing to release.
    self->logs = kDefaultPolicy.telemetry_data.logs;
}

void DDS_MonitoringTelemetryData_finalize(struct DDS_MonitoringTelemetryData *self)
{
    if (self == nullptr) {
        return;
    }
    // The selections are what this record owns; the forwarding levels need no release.
    DDS_MonitoringMetricSelectionSeq_finalize(&self->metrics);
}

// The copy with a choice about the metrics. When copy_metrics is false the target keeps its own
// selections and takes over just the forwarding levels, so success does not mean that the two
// records are equal.
struct DDS_MonitoringTelemetryData *DDS_MonitoringTelemetryData_copyI(struct DDS_MonitoringTelemetryData *self,
                                                                      const struct DDS_MonitoringTelemetryData *from,
                                                                      DDS_Boolean copy_metrics)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // The flag is tested first, so with copy_metrics false the sequence is not touched and cannot
    // cause a failure.
    if (copy_metrics && DDS_MonitoringMetricSelectionSeq_copy(&self->metrics, &from->metrics) == nullptr) {
        copyFailed(function, "metrics");
        return nullptr;
    }
    // Done after the metrics, so a failed metrics copy leaves the old levels in place.
    self->logs = from->logs;
    return self;
}

struct DDS_MonitoringTelemetryData *DDS_MonitoringTelemetryData_copy(struct DDS_MonitoringTelemetryData *self,
                                                                     const struct DDS_MonitoringTelemetryData *from)
{
    // Checked here as well as in copyI so that a NULL argument is logged under the name the caller
    // used. For valid arguments the second check simply passes.
    if (!copyArgumentsValid("DDS_MonitoringTelemetryData_copy", self, from)) {
        return nullptr;
    }
    return DDS_MonitoringTelemetryData_copyI(self, from, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_MonitoringTelemetryData_equals(const struct DDS_MonitoringTelemetryData *left,
                                               const struct DDS_MonitoringTelemetryData *right)
{
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        // Metrics before levels, both by content. DDS_MonitoringTelemetryData_save relies on the
        // same two comparisons to choose which parts to write.
        return DDS_MonitoringMetricSelectionSeq_equals(&a.metrics, &b.metrics) && levelsEqual(a.logs, b.logs);
    });
}

// ---- Policy --------------------------------------------------------------------------------------

void DDS_MonitoringQosPolicy_initialize(struct DDS_MonitoringQosPolicy *self)
{
    if (self == nullptr) {
        logBadParameter("DDS_MonitoringQosPolicy_initialize", "self");
        return;
    }
    *self = kDefaultPolicy;
    // The assignment above sets enable to false and application_name to NULL, which the two calls
    // here do not do. They then initialize the nested records, so the order matters: assigning the
    // static policy afterwards would overwrite their work.
    DDS_MonitoringDistributionSettings_initialize(&self->distribution_settings);
    DDS_MonitoringTelemetryData_initialize(&self->telemetry_data);
}

void DDS_MonitoringQosPolicy_finalize(struct DDS_MonitoringQosPolicy *self)
{
    if (self == nullptr) {
        return;
    }
    // The application name is the one string the policy holds directly; the two calls below
    // release the rest. After this the policy can be initialized again.
    freeText(&self->application_name);
    DDS_MonitoringDistributionSettings_finalize(&self->distribution_settings);
    DDS_MonitoringTelemetryData_finalize(&self->telemetry_data);
}

// copy_metrics is passed down to the telemetry data and affects nothing else: the enable flag, the
// application name, the distribution settings and the forwarding levels are copied either way.
struct DDS_MonitoringQosPolicy *DDS_MonitoringQosPolicy_copyI(struct DDS_MonitoringQosPolicy *self,
                                                              const struct DDS_MonitoringQosPolicy *from,
                                                              DDS_Boolean copy_metrics)
{
    const char *const function = __func__;
    if (!copyArgumentsValid(function, self, from)) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // From here on the target changes, and nothing restores it on failure. If the distribution
    // settings fail, for example, enable and the application name are already new while the
    // telemetry data is still old.
    self->enable = from->enable;
    if (!copyText(&self->application_name, from->application_name)) {
        copyFailed(function, "application_name");
        return nullptr;
    }
    if (DDS_MonitoringDistributionSettings_copy(&self->distribution_settings, &from->distribution_settings) ==
        nullptr) {
        copyFailed(function, "distribution_settings");
        return nullptr;
    }
    // Calls the variant with the flag, not the plain copy, which would always take the metrics.
    if (DDS_MonitoringTelemetryData_copyI(&self->telemetry_data, &from->telemetry_data, copy_metrics) == nullptr) {
        copyFailed(function, "telemetry_data");
        return nullptr;
    }
    return self;
}

struct DDS_MonitoringQosPolicy *DDS_MonitoringQosPolicy_copy(struct DDS_MonitoringQosPolicy *self,
                                                             const struct DDS_MonitoringQosPolicy *from)
{
    // Same arrangement as in the telemetry copy: the check logs under this function's name before
    // copyI gets the chance to log under its own.
    if (!copyArgumentsValid("DDS_MonitoringQosPolicy_copy", self, from)) {
        return nullptr;
    }
    return DDS_MonitoringQosPolicy_copyI(self, from, DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_MonitoringQosPolicy_equals(const struct DDS_MonitoringQosPolicy *left,
                                           const struct DDS_MonitoringQosPolicy *right)
{
    // DDS_MonitoringQosPolicy_save writes nothing when this gives true, so it has to cover every
    // member that is saved.
    return equalsWith(left, right, [](const auto &a, const auto &b) {
        return a.enable == b.enable && DDS_String_equals(a.application_name, b.application_name) &&
               DDS_MonitoringDistributionSettings_equals(&a.distribution_settings, &b.distribution_settings) &&
               DDS_MonitoringTelemetryData_equals(&a.telemetry_data, &b.telemetry_data);
    });
}

// Adds a last line to the trail left by the nested checks. A polling period of {0, 0} logs the
// detail about the period, then "periodic_settings", then "distribution_settings" here. The
// policy's own enable flag is not consulted, so a disabled policy is held to the same rules.
DDS_Boolean DDS_MonitoringQosPolicy_is_consistent(const struct DDS_MonitoringQosPolicy *self)
{
    const char *const function = __func__;
    if (self == nullptr) {
        logBadParameter(function, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_MonitoringDistributionSettings_is_consistent(&self->distribution_settings)) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "%s", "distribution_settings");
        return DDS_BOOLEAN_FALSE;
    }
    // Reached once the distribution settings have passed, so a policy with problems in both parts
    // reports the distribution one first.
    if (!telemetryDataConsistent(self->telemetry_data)) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                    "%s", "telemetry_data");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

// ---- XML save ------------------------------------------------------------------------------------

namespace {

// The base's member, or NULL without a base: the helpers then always write.
template <typename Record, typename Field>
const Field *baseOf(const Record *base, Field Record::*field)
{
    // Takes a pointer to member, so one helper serves every field and keeps the NULL test out of
    // the save code. Since it returns NULL for a NULL base, calls can be chained: no policy base
    // gives no distribution base, which gives no event base.
    return base != nullptr ? &(base->*field) : nullptr;
}
template <typename Record>
const char *baseText(const Record *base, char *Record::*field)
{
    // Gives the string itself and not the address of the member, as the string helper takes plain
    // text. NULL therefore stands both for a missing base and for a base whose text is NULL.
    return base != nullptr ? base->*field : nullptr;
}

// A sub-element of a record saved against its base: nothing once the save has failed or when the
// record equals the base's; otherwise the block around the members that `members` writes.
template <typename Record, typename Equals, typename Members>
void saveBlock(const char *element, const Record &record, const Record *base, Equals equals, Members members,
               VOXXMLSaveContext *context)
{
    // The test for an earlier failure comes first, so after one bad block the following ones write
    // nothing. Without a base the comparison is skipped and the block is written even if it holds
    // just defaults.
    if (saveFailed(context) || (base != nullptr && equals(&record, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    // The callback runs before saveBlock returns, so lambdas that capture the caller's locals by
    // reference stay valid.
    members();
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Closes one of the policy's outer elements ("distribution_settings", "telemetry_data",
// "monitoring") even when a member inside it failed the save: the document stays failed, but what
// was written of it stays well nested up to the failed member.
void closeOuter(const char *element, VOXXMLSaveContext *context)
{
    // The error is set aside and cleared so that the closing tag is written in an error-free
    // context, then put back. An earlier error wins over one raised by the tag itself.
    const int32_t error = context->error;
    context->error = 0;
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
    // When there was no earlier error, the context is left as the tag call set it, so a failure in
    // writing the tag is still seen by the caller.
    if (error != 0) {
        context->error = error;
    }
}

// Writes the contents of the element; the caller opens and closes it. Each part is compared with
// the matching part of the base, so a change in the event settings alone produces just the event
// block. print_private is passed on to the thread settings and has no other use here.
void saveDistributionSettings(const DDS_MonitoringDistributionSettings &self,
                              const DDS_MonitoringDistributionSettings *base, DDS_Boolean print_private,
                              VOXXMLSaveContext *context)
{
    // Computed before the call because it is used twice: as the base of the whole block and,
    // inside the lambda, as the source of each member's base.
    const auto *dedicatedBase = baseOf(base, &DDS_MonitoringDistributionSettings::dedicated_participant);
    saveBlock("dedicated_participant", self.dedicated_participant, dedicatedBase,
              DDS_MonitoringDedicatedParticipantSettings_equals, [&] {
                  const auto &p = self.dedicated_participant;
                  using Record = DDS_MonitoringDedicatedParticipantSettings;
                  // Each helper gets the member and its counterpart in the base. With a domain_id
                  // of 3 against a base of 2 and the rest equal, the records differ, so the block
                  // is opened and every member is offered to its helper together with the base
                  // value.
                  DDS_XMLHelper_save_bool("enable", p.enable, baseOf(dedicatedBase, &Record::enable),
                                          DDS_BOOLEAN_FALSE, context);
                  DDS_XMLHelper_save_int("domain_id", p.domain_id, baseOf(dedicatedBase, &Record::domain_id), context);
                  DDS_XMLHelper_save_string("participant_qos_profile_name", p.participant_qos_profile_name,
                                            baseText(dedicatedBase, &Record::participant_qos_profile_name),
                                            DDS_BOOLEAN_FALSE, context);
                  DDS_XMLHelper_save_string_seq("collector_initial_peers", &p.collector_initial_peers,
                                                baseOf(dedicatedBase, &Record::collector_initial_peers),
                                                DDS_BOOLEAN_FALSE, context);
              }, context);

    // The publisher name is a single value and not a block, so the failure test that saveBlock
    // makes for the others is made here by hand.
    if (!saveFailed(context)) {
        DDS_XMLHelper_save_string("publisher_qos_profile_name", self.publisher_qos_profile_name,
                                  baseText(base, &DDS_MonitoringDistributionSettings::publisher_qos_profile_name),
                                  DDS_BOOLEAN_FALSE, context);
    }

    const auto *eventBase = baseOf(base, &DDS_MonitoringDistributionSettings::event_settings);
    // Sits between the publisher name and the periodic settings in the output. The members are
    // written in their own order, with the thread as a nested element that has its own save
    // function.
    saveBlock("event_settings", self.event_settings, eventBase, DDS_MonitoringEventDistributionSettings_equals, [&] {
        const auto &e = self.event_settings;
        using Record = DDS_MonitoringEventDistributionSettings;
        DDS_XMLHelper_save_unsigned_long("concurrency_level", e.concurrency_level,
                                         baseOf(eventBase, &Record::concurrency_level), context);
        DDS_XMLHelper_save_string("datawriter_qos_profile_name", e.datawriter_qos_profile_name,
                                  baseText(eventBase, &Record::datawriter_qos_profile_name), DDS_BOOLEAN_FALSE,
                                  context);
        DDS_ThreadSettings_save("thread", &e.thread, baseOf(eventBase, &Record::thread), print_private, context);
        DDS_Duration_save("publication_period", &e.publication_period, baseOf(eventBase, &Record::publication_period),
                          DDS_BOOLEAN_FALSE, context);
    }, context);

    const auto *periodicBase = baseOf(base, &DDS_MonitoringDistributionSettings::periodic_settings);
    // Offers the polling period where the event and logging blocks offer a publication period, and
    // has no concurrency level.
    saveBlock("periodic_settings", self.periodic_settings, periodicBase,
              DDS_MonitoringPeriodicDistributionSettings_equals, [&] {
                  const auto &p = self.periodic_settings;
                  using Record = DDS_MonitoringPeriodicDistributionSettings;
                  DDS_XMLHelper_save_string("datawriter_qos_profile_name", p.datawriter_qos_profile_name,
                                            baseText(periodicBase, &Record::datawriter_qos_profile_name),
                                            DDS_BOOLEAN_FALSE, context);
                  DDS_ThreadSettings_save("thread", &p.thread, baseOf(periodicBase, &Record::thread), print_private,
                                          context);
                  DDS_Duration_save("polling_period", &p.polling_period, baseOf(periodicBase, &Record::polling_period),
                                    DDS_BOOLEAN_FALSE, context);
              }, context);

    const auto *loggingBase = baseOf(base, &DDS_MonitoringDistributionSettings::logging_settings);
    // The last block of the distribution settings. If it fails, the caller still closes the
    // surrounding element through closeOuter.
    saveBlock("logging_settings", self.logging_settings, loggingBase, DDS_MonitoringLoggingDistributionSettings_equals,
              [&] {
                  const auto &l = self.logging_settings;
                  using Record = DDS_MonitoringLoggingDistributionSettings;
                  DDS_XMLHelper_save_unsigned_long("concurrency_level", l.concurrency_level,
                                                   baseOf(loggingBase, &Record::concurrency_level), context);
                  DDS_XMLHelper_save_unsigned_long("max_historical_logs", l.max_historical_logs,
                                                   baseOf(loggingBase, &Record::max_historical_logs), context);
                  DDS_XMLHelper_save_string("datawriter_qos_profile_name", l.datawriter_qos_profile_name,
                                            baseText(loggingBase, &Record::datawriter_qos_profile_name),
                                            DDS_BOOLEAN_FALSE, context);
                  DDS_ThreadSettings_save("thread", &l.thread, baseOf(loggingBase, &Record::thread), print_private,
                                          context);
                  DDS_Duration_save("publication_period", &l.publication_period,
                                    baseOf(loggingBase, &Record::publication_period), DDS_BOOLEAN_FALSE, context);
              }, context);
}

// Writes the whole list. Selections are not matched one by one with the base, so a change in one
// of them brings out all of them, and the caller decides beforehand whether the list differs.
void saveMetricSelections(const DDS_MonitoringMetricSelectionSeq &metrics, VOXXMLSaveContext *context)
{
    auto *sequence = const_cast<DDS_MonitoringMetricSelectionSeq *>(&metrics);
    // Opened even for an empty sequence. That is how a policy with no selections can be told apart
    // from its base when the base has some: the output then holds an empty "metrics" element.
    DDS_XMLHelper_save_tag("metrics", DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_MonitoringMetricSelectionSeq_get_length(sequence);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_MonitoringMetricSelection *selection = DDS_MonitoringMetricSelectionSeq_get_reference(sequence, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        // NULL is passed as the base here and for both lists, so each selection is written in full
        // and not as a difference.
        DDS_XMLHelper_save_string("resource_selection", selection->resource_selection, nullptr, DDS_BOOLEAN_FALSE,
                                  context);
        DDS_XMLHelper_save_string_seq("enabled_metrics_selection", &selection->enabled_metrics_selection, nullptr,
                                      DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string_seq("disabled_metrics_selection", &selection->disabled_metrics_selection, nullptr,
                                      DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag("metrics", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// The levels that differ from the base's, as their texts. A level without a text fails the save
// and leaves "logs" open.
void saveForwardingLevels(const DDS_MonitoringLoggingForwardingSettings &logs,
                          const DDS_MonitoringLoggingForwardingSettings *base, VOXXMLSaveContext *context)
{
    using Record = DDS_MonitoringLoggingForwardingSettings;
    // Pairs each element name with its member, so the loop below handles the four levels alike. A
    // new level needs a row here and a term in levelsEqual, or a change in it would go unnoticed.
    constexpr struct {
        const char *name;
        KOVA_Config_SyslogVerbosity Record::*field;
    } kLevels[] = {
        {"middleware_forwarding_level", &Record::middleware_forwarding_level},
        {"security_event_forwarding_level", &Record::security_event_forwarding_level},
        {"service_forwarding_level", &Record::service_forwarding_level},
        {"user_forwarding_level", &Record::user_forwarding_level},
    };
    DDS_XMLHelper_save_tag("logs", DDS_XML_TAG_OPEN_BLOCK, context);
    for (const auto &level : kLevels) {
        // The member access reads as logs.*(level.field), because the dot binds tighter than the
        // pointer-to-member operator. The texts come from kSyslogVerbosityTexts, so a level of 63
        // is written as "NOTICE".
        if (!saveEnum("DDS_MonitoringTelemetryData_save", "logs", level.name, kSyslogVerbosityTexts, logs.*level.field,
                      baseOf(base, level.field), context)) {
            // Leaves without the closing tag on purpose; the outer elements are closed afterwards
            // by closeOuter in the callers.
            return;
        }
    }
    DDS_XMLHelper_save_tag("logs", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // namespace

extern "C" {

// Public, and also the last step of the policy save. A NULL record writes nothing and sets no
// error, and neither does one that equals its base.
void DDS_MonitoringTelemetryData_save(const struct DDS_MonitoringTelemetryData *self,
                                      const struct DDS_MonitoringTelemetryData *base, struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_MonitoringTelemetryData_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("telemetry_data", DDS_XML_TAG_OPEN_BLOCK, context);
    // At least one of the two parts differs or there is no base, so each is tested on its own. If
    // just the user level went from 31 to 63, the metrics are skipped and "logs" alone appears
    // inside the element.
    if (!saveFailed(context) && (base == nullptr || !DDS_MonitoringMetricSelectionSeq_equals(&self->metrics, &base->metrics))) {
        saveMetricSelections(self->metrics, context);
    }
    // The failure test is repeated because saveMetricSelections may have failed in between.
    // Without it, writing would go on after the failed member.
    if (!saveFailed(context) && (base == nullptr || !levelsEqual(self->logs, base->logs))) {
        // The address is taken only when there is a base, and NULL is passed on otherwise, which
        // leads baseOf to give no base for any level.
        saveForwardingLevels(self->logs, base != nullptr ? &base->logs : nullptr, context);
    }
    closeOuter("telemetry_data", context);
}

// Saves the policy as a "monitoring" element holding what differs from base, or everything when
// base is NULL. It returns nothing: the caller learns of a failure from the error in the context,
// which closeOuter preserves.
void DDS_MonitoringQosPolicy_save(const struct DDS_MonitoringQosPolicy *self, const struct DDS_MonitoringQosPolicy *base,
                                  DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_MonitoringQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("monitoring", DDS_XML_TAG_OPEN_BLOCK, context);
    // The two plain members come straight after the opening tag, each handed over with its base
    // value.
    DDS_XMLHelper_save_bool("enable", self->enable, baseOf(base, &DDS_MonitoringQosPolicy::enable), DDS_BOOLEAN_FALSE,
                            context);
    DDS_XMLHelper_save_string("application_name", self->application_name,
                              baseText(base, &DDS_MonitoringQosPolicy::application_name), DDS_BOOLEAN_FALSE, context);
    const auto *distributionBase = baseOf(base, &DDS_MonitoringQosPolicy::distribution_settings);
    // Tested before the tag is opened, so that equal distribution settings do not leave an empty
    // element in the output.
    if (!saveFailed(context) && (distributionBase == nullptr ||
                                 !DDS_MonitoringDistributionSettings_equals(&self->distribution_settings,
                                                                            distributionBase))) {
        DDS_XMLHelper_save_tag("distribution_settings", DDS_XML_TAG_OPEN_BLOCK, context);
        saveDistributionSettings(self->distribution_settings, distributionBase, print_private, context);
        closeOuter("distribution_settings", context);
    }
    // No comparison is needed here because the telemetry save makes its own, along with opening
    // and closing its element.
    if (!saveFailed(context)) {
        DDS_MonitoringTelemetryData_save(&self->telemetry_data, baseOf(base, &DDS_MonitoringQosPolicy::telemetry_data),
                                         context);
    }
    // Runs after a failure too, so the element opened above is closed on every path that gets this
    // far. The early return at the top comes before the opening tag and needs no close.
    closeOuter("monitoring", context);
}

}  // extern "C"
