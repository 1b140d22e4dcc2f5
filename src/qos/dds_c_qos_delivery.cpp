/*
 * Sets defaults for, checks, compares, converts and saves as XML the QoS policies for reliability,
 * durability, durability service, history, resource limits and lifespan. Static member tables feed
 * shared helpers for equality and much of the XML output; strings and members with special texts
 * are handled by hand. Conversions run between the DDS structs and the DAVE core structs: an
 * unknown policy kind is refused, while an unknown storage kind becomes OFF. Durability owns two
 * heap strings in its storage settings, so it must be initialized before it is defaulted, copied
 * or filled from the core, and finalized at the end.
 */
#include "redevadi/qos/dds_c_qos_delivery.h"

#include <string>

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "zizo/zizo_string.h"

using namespace redevadi::qos;

namespace {

// ---- Texts of the enumerations ----------------------------------------------------------------

constexpr EnumText kReliabilityKinds[] = {
    {DDS_BEST_EFFORT_RELIABILITY_QOS, "BEST_EFFORT_RELIABILITY_QOS"},
    {DDS_RELIABLE_RELIABILITY_QOS, "RELIABLE_RELIABILITY_QOS"},
};
// The conversions to and from the core accept the range from 0 to
// DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, so a mode added after that one needs a row here
// and a new upper bound in both conversions.
constexpr EnumText kAcknowledgmentKinds[] = {
    {DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, "PROTOCOL_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, "APPLICATION_AUTO_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE, "APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, "APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE"},
};
// Besides serving the member table, these texts are looked up directly in
// DDS_ReliabilityQosPolicy_save, where a value without a row makes the save fail.
constexpr EnumText kInstanceStateConsistencyKinds[] = {
    {DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY, "NO_RECOVER_INSTANCE_STATE_CONSISTENCY"},
    {DDS_RECOVER_INSTANCE_STATE_CONSISTENCY, "RECOVER_INSTANCE_STATE_CONSISTENCY"},
};
// DDS_PERSISTENT_DURABILITY_QOS is also the upper bound of the kind conversions, which pass the
// number through unchanged; the enumerators therefore have to agree in value with the core's.
constexpr EnumText kDurabilityKinds[] = {
    {DDS_VOLATILE_DURABILITY_QOS, "VOLATILE_DURABILITY_QOS"},
    {DDS_TRANSIENT_LOCAL_DURABILITY_QOS, "TRANSIENT_LOCAL_DURABILITY_QOS"},
    {DDS_TRANSIENT_DURABILITY_QOS, "TRANSIENT_DURABILITY_QOS"},
    {DDS_PERSISTENT_DURABILITY_QOS, "PERSISTENT_DURABILITY_QOS"},
};
// Shared by the history policy and by the history_kind of the durability service, so a change of a
// text here alters the XML of both.
constexpr EnumText kHistoryKinds[] = {
    {DDS_KEEP_LAST_HISTORY_QOS, "KEEP_LAST_HISTORY_QOS"},
    {DDS_KEEP_ALL_HISTORY_QOS, "KEEP_ALL_HISTORY_QOS"},
};
// Short names of the journal and synchronization kinds, by value.
constexpr const char *kJournalNames[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
// Indexed by enumerator value, as kindFromString casts the position found to the kind. Reordering
// the names would silently change what a text parses to: "FULL" stands at index 1 and yields the
// kind with value 1.
constexpr const char *kSynchronizationNames[] = {"NORMAL", "FULL", "OFF"};

// ---- Member tables ------------------------------------------------------------------------------

const Member kReliabilityMembers[] = {
    enumMember("kind", &DDS_ReliabilityQosPolicy::kind, kReliabilityKinds),
    durationMember("max_blocking_time", &DDS_ReliabilityQosPolicy::max_blocking_time),
    enumMember("acknowledgment_kind", &DDS_ReliabilityQosPolicy::acknowledgment_kind, kAcknowledgmentKinds),
    enumMember("instance_state_consistency_kind", &DDS_ReliabilityQosPolicy::instance_state_consistency_kind,
               kInstanceStateConsistencyKinds),
};
// DDS_DurabilityQosPolicy_save hands the first two rows to saveMembers and writes writer_depth
// itself, so writer_depth has to stay third. Equality uses the whole table. The storage settings
// are absent because they need a comparison of their own.
const Member kDurabilityScalars[] = {
    enumMember("kind", &DDS_DurabilityQosPolicy::kind, kDurabilityKinds),
    boolMember("direct_communication", &DDS_DurabilityQosPolicy::direct_communication),
    longMember("writer_depth", &DDS_DurabilityQosPolicy::writer_depth),
};
// Used for equality alone, which is why the two kinds carry an empty list of texts: saveStorage
// writes their names from the core's texts instead. The two strings and the two allocation
// settings are compared separately in DDS_PersistentStorageSettings_equals, so a new member of
// such a type has to be added there and not here.
const Member kStorageScalars[] = {
    boolMember("enable", &DDS_PersistentStorageSettings::enable),
    enumMember("journal_kind", &DDS_PersistentStorageSettings::journal_kind, {}),
    enumMember("synchronization_kind", &DDS_PersistentStorageSettings::synchronization_kind, {}),
    boolMember("vacuum", &DDS_PersistentStorageSettings::vacuum),
    boolMember("restore", &DDS_PersistentStorageSettings::restore),
    boolMember("writer_memory_state", &DDS_PersistentStorageSettings::writer_memory_state),
    unsignedMember("reader_checkpoint_frequency", &DDS_PersistentStorageSettings::reader_checkpoint_frequency),
};
// The limits that default to DDS_LENGTH_UNLIMITED are lengthMember rows, while history_depth, a
// plain number with default 1, is a longMember row. The same split applies to the resource limits
// table.
const Member kDurabilityServiceMembers[] = {
    durationMember("service_cleanup_delay", &DDS_DurabilityServiceQosPolicy::service_cleanup_delay),
    enumMember("history_kind", &DDS_DurabilityServiceQosPolicy::history_kind, kHistoryKinds),
    longMember("history_depth", &DDS_DurabilityServiceQosPolicy::history_depth),
    lengthMember("max_samples", &DDS_DurabilityServiceQosPolicy::max_samples),
    lengthMember("max_instances", &DDS_DurabilityServiceQosPolicy::max_instances),
    lengthMember("max_samples_per_instance", &DDS_DurabilityServiceQosPolicy::max_samples_per_instance),
};
// Drives both equality and the XML of the history policy, so a member missing from this table
// would be neither compared nor saved.
const Member kHistoryMembers[] = {
    enumMember("kind", &DDS_HistoryQosPolicy::kind, kHistoryKinds),
    longMember("depth", &DDS_HistoryQosPolicy::depth),
};
// One table for both equality and saving. The three max_ members may be DDS_LENGTH_UNLIMITED; the
// initial counts and the hash buckets have finite defaults and are written as plain numbers.
const Member kResourceLimitsMembers[] = {
    lengthMember("max_samples", &DDS_ResourceLimitsQosPolicy::max_samples),
    lengthMember("max_instances", &DDS_ResourceLimitsQosPolicy::max_instances),
    lengthMember("max_samples_per_instance", &DDS_ResourceLimitsQosPolicy::max_samples_per_instance),
    longMember("initial_samples", &DDS_ResourceLimitsQosPolicy::initial_samples),
    longMember("initial_instances", &DDS_ResourceLimitsQosPolicy::initial_instances),
    longMember("instance_hash_buckets", &DDS_ResourceLimitsQosPolicy::instance_hash_buckets),
};
// A table with a single row lets lifespan use the same recordEquals and saveRecord path as the
// larger policies.
const Member kLifespanMembers[] = {
    durationMember("duration", &DDS_LifespanQosPolicy::duration),
};

// ---- Defaults -----------------------------------------------------------------------------------

constexpr DDS_ReliabilityQosPolicy kReliabilityDefault = {
    DDS_BEST_EFFORT_RELIABILITY_QOS, {0, 100000000}, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
    DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY};
// Positional initialization, so the values follow the declaration order of the struct: no cleanup
// delay, KEEP_LAST with depth 1, and three unlimited limits. Reordering the struct's members would
// shift these values.
constexpr DDS_DurabilityServiceQosPolicy kDurabilityServiceDefault = {
    {0, 0}, DDS_KEEP_LAST_HISTORY_QOS, 1, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED};
// KEEP_LAST with depth 1, the same history that the durability service default uses.
constexpr DDS_HistoryQosPolicy kHistoryDefault = {DDS_KEEP_LAST_HISTORY_QOS, 1};
// The three limits are unlimited, followed by 32 initial samples, 32 initial instances and 1 hash
// bucket. A user who lowers max_samples or max_instances below 32 must lower the matching initial
// count too, or DDS_ResourceLimitsQosPolicy_is_consistentI refuses the policy.
constexpr DDS_ResourceLimitsQosPolicy kResourceLimitsDefault = {
    DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 32, 32, 1};

// Fills in the members that own no memory and leaves file_name and trace_file_name alone. Both
// callers deal with the strings first: DDS_PersistentStorageSettings_initialize sets them to null,
// and DDS_DurabilityQosPolicy_get_default frees them. Calling this by itself would keep the old
// file names beside default settings.
void setStorageDefaults(DDS_PersistentStorageSettings *self)
{
    // Storage is off by default, which also makes the null file_name acceptable:
    // DDS_PersistentStorageSettings_isConsistent asks for a name once enable is set.
    self->enable = DDS_BOOLEAN_FALSE;
    self->journal_kind = DDS_WAL_PERSISTENT_JOURNAL;
    self->synchronization_kind = DDS_NORMAL_PERSISTENT_SYNCHRONIZATION;
    self->vacuum = DDS_BOOLEAN_TRUE;
    self->restore = DDS_BOOLEAN_TRUE;
    // The braces replace the whole allocation struct, so nothing of an earlier setting survives.
    // The instance cache starts from automatic counts and may grow without limit.
    self->writer_instance_cache_allocation = {DDS_AUTO_COUNT, DDS_AUTO_COUNT, DDS_LENGTH_UNLIMITED};
    // Unlike the instance cache, the sample cache starts from two fixed counts of 32 and has the
    // automatic value in third place.
    self->writer_sample_cache_allocation = {32, 32, DDS_AUTO_COUNT};
    self->writer_memory_state = DDS_BOOLEAN_TRUE;
    self->reader_checkpoint_frequency = 1;
}

// ---- Kind conversions ---------------------------------------------------------------------------

// An identity mapping over 0 to last: TRUE, storing the value, when in range.
template <typename Out, typename In>
bool mapIdentity(In value, Out *out, DDS_Long last)
{
    // Enum and int32_t inputs are both brought to DDS_Long, so one template serves both directions
    // and the range test is a signed one that also catches negative values.
    const auto v = static_cast<DDS_Long>(value);
    // With last = 3, the values 0 to 3 pass, while -1 and 4 are refused and *out keeps its old
    // content. The mapping is right only for kinds that start at 0, have no gaps and use the same
    // numbers on both sides.
    if (v < 0 || v > last) {
        return false;
    }
    *out = static_cast<Out>(v);
    // Success says that the number is in range; no lookup of a name or an enumerator takes place.
    return true;
}

// Gives *destination its own copy of source, so the destination has to hold null or a string it
// owns on entry. The caller passes its own function name so that the log entry points to the
// conversion that failed and not to this helper.
DDS_ReturnCode_t copyOwnedString(char **destination, const char *source, const char *function, const char *what)
{
    // A null result is ambiguous: it is also what replacing with a null source may give. It
    // therefore counts as an allocation failure only when there was a text to copy.
    if (DDS_String_replace(destination, source) == nullptr && source != nullptr) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                    "%s", what);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Accepts three spellings of a kind. For name "WAL" and suffix "PERSISTENT_JOURNAL" these are
// "WAL", "WAL_PERSISTENT_JOURNAL" and "DDS_WAL_PERSISTENT_JOURNAL". Neither text nor name may be
// null; kindFromString tests text before it calls.
bool nameMatches(const char *text, const char *name, const char *suffix)
{
    // The std::string objects have to outlive the comparisons, as c_str() points into them; the
    // temporary built for the DDS_ form lives until the end of its full expression, which is long
    // enough for that call.
    const std::string shortName = name;
    const std::string longName = shortName + "_" + suffix;
    return ZIZOString_iCompare(text, shortName.c_str()) == 0 || ZIZOString_iCompare(text, longName.c_str()) == 0 ||
           ZIZOString_iCompare(text, ("DDS_" + longName).c_str()) == 0;
}

// Finds the first name that matches and returns its index as the kind. N is deduced from the
// array, so a longer name table is searched in full without a change here.
template <typename Kind, std::size_t N>
DDS_Boolean kindFromString(Kind *kind, const char *text, const char *const (&names)[N], const char *suffix)
{
    // A null argument is reported like an unknown text: FALSE, without a log entry.
    if (kind == nullptr || text == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (nameMatches(text, names[i], suffix)) {
            *kind = static_cast<Kind>(i);
            return DDS_BOOLEAN_TRUE;
        }
    }
    // No name matched. *kind has not been written, so the caller still holds the value from before
    // the call.
    return DDS_BOOLEAN_FALSE;
}

// Writes the storage_settings block by hand, since it mixes strings, allocations and kinds whose
// texts come from the core. With a base, the helpers receive the base's value beside the current
// one; without a base they receive null in its place.
void saveStorage(const DDS_PersistentStorageSettings *self, const DDS_PersistentStorageSettings *base,
                 VOXXMLSaveContext *context)
{
    // The test stands before the opening tag, so settings equal to the base leave no empty
    // storage_settings block behind. A context that has already failed is not written to either.
    if (saveFailed(context) || (base != nullptr && DDS_PersistentStorageSettings_equals(self, base))) {
        return;
    }
    const auto *b = base;
    // Opens the block that the last call of this function closes; between the two there is no
    // early return.
    DDS_XMLHelper_save_tag("storage_settings", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_bool("enable", self->enable, b ? &b->enable : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string("file_name", self->file_name, b ? b->file_name : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string("trace_file_name", self->trace_file_name, b ? b->trace_file_name : nullptr,
                              DDS_BOOLEAN_FALSE, context);
    // The kinds are written as the core's texts of the mapped values, which the parser reads back.
    DDS_XMLHelper_save_string(
            "journal_kind", DAVEPersistentJournalKind_toStr(DDS_PersistentJournalKind_toPresentationQos(self->journal_kind)),
            b ? DAVEPersistentJournalKind_toStr(DDS_PersistentJournalKind_toPresentationQos(b->journal_kind)) : nullptr,
            DDS_BOOLEAN_FALSE, context);
    // Both sides go through the same mapping before they become text. An out-of-range value in
    // self or base is therefore written or compared as OFF and cannot index past the known kinds.
    DDS_XMLHelper_save_string(
            "synchronization_kind",
            DAVEPersistentSynchronizationKind_toStr(
                    DDS_PersistentSynchronizationKind_toPresentationQos(self->synchronization_kind)),
            b ? DAVEPersistentSynchronizationKind_toStr(
                        DDS_PersistentSynchronizationKind_toPresentationQos(b->synchronization_kind))
              : nullptr,
            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("vacuum", self->vacuum, b ? &b->vacuum : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("restore", self->restore, b ? &b->restore : nullptr, DDS_BOOLEAN_FALSE, context);
    // The allocations are nested structs, so they have a save function of their own that receives
    // the element name and the address of the base's counterpart.
    DDS_AllocationSettings_save("writer_instance_cache_allocation", &self->writer_instance_cache_allocation,
                                b ? &b->writer_instance_cache_allocation : nullptr, context);
    DDS_AllocationSettings_save("writer_sample_cache_allocation", &self->writer_sample_cache_allocation,
                                b ? &b->writer_sample_cache_allocation : nullptr, context);
    DDS_XMLHelper_save_bool("writer_memory_state", self->writer_memory_state, b ? &b->writer_memory_state : nullptr,
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_unsigned_long("reader_checkpoint_frequency", self->reader_checkpoint_frequency,
                                     b ? &b->reader_checkpoint_frequency : nullptr, context);
    DDS_XMLHelper_save_tag("storage_settings", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // namespace

extern "C" {

// ---- Reliability --------------------------------------------------------------------------------

void DDS_ReliabilityQosPolicy_get_default(struct DDS_ReliabilityQosPolicy *self)
{
    *self = kReliabilityDefault;
}

// Maps by named constants on both sides and not by number, so the DDS and core values of the two
// kinds need not agree. This is unlike the acknowledgment and consistency kinds, which go through
// mapIdentity.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_reliability_kind(DDS_ReliabilityQosPolicyKind kind,
                                                                           int32_t *core)
{
    switch (kind) {
    case DDS_BEST_EFFORT_RELIABILITY_QOS:
        *core = DAVE_RELIABILITY_BEST_EFFORT;
        return DDS_RETCODE_OK;
    case DDS_RELIABLE_RELIABILITY_QOS:
        *core = DAVE_RELIABILITY_RELIABLE;
        return DDS_RETCODE_OK;
    }
    // Reached for a value that is neither of the two enumerators, for example a number cast to the
    // enum type. *core has not been written at this point.
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
    return DDS_RETCODE_BAD_PARAMETER;
}

// The acknowledgment modes share their numbering with the core, so the value is range-checked and
// passed on as it is. A refused mode is logged and leaves *core untouched.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind(
        DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind, int32_t *core)
{
    if (!mapIdentity(kind, core, DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// The same range check with DDS_RECOVER_INSTANCE_STATE_CONSISTENCY as its upper end. A refused
// value gives only the return code and no log entry, unlike the two other kind conversions of this
// policy.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(
        DDS_InstanceStateConsistencyKind kind, int32_t *core)
{
    return mapIdentity(kind, core, DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) ? DDS_RETCODE_OK
                                                                            : DDS_RETCODE_BAD_PARAMETER;
}

// Converts the four members in a chain that stops at the first failure and returns its code. The
// blocking time is stored before any check, so on a result other than DDS_RETCODE_OK the core
// struct may be partly filled and must not be used.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_qos_policy(const struct DDS_ReliabilityQosPolicy *self,
                                                                     struct DAVEReliabilityQosPolicy *core)
{
    core->maxBlockingTime = toNtp(self->max_blocking_time);
    DDS_ReturnCode_t rc =
            DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind(self->acknowledgment_kind, &core->acknowledgmentMode);
    // Each step runs only while rc is still OK, which keeps the code of the first failure from
    // being overwritten by a later success.
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(
                self->instance_state_consistency_kind, &core->instanceStateConsistencyKind);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_ReliabilityQosPolicy_to_presentation_reliability_kind(self->kind, &core->kind);
    }
    return rc;
}

// Reverse of DDS_ReliabilityQosPolicy_to_presentation_reliability_kind. The input is a plain
// int32_t, so the default branch handles any number that the core constants do not cover, and
// *kind then keeps its value.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_reliability_kind(DDS_ReliabilityQosPolicyKind *kind,
                                                                             int32_t core)
{
    switch (core) {
    case DAVE_RELIABILITY_BEST_EFFORT:
        *kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        return DDS_RETCODE_OK;
    case DAVE_RELIABILITY_RELIABLE:
        *kind = DDS_RELIABLE_RELIABILITY_QOS;
        return DDS_RETCODE_OK;
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
}

// Reverse direction of the same identity mapping: the core's number is cast to the enum only after
// the range check, so no value outside the known modes reaches the DDS struct.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_appack_mode_kind(
        DDS_ReliabilityQosPolicyAcknowledgmentModeKind *kind, int32_t core)
{
    if (!mapIdentity(core, kind, DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Counterpart of the conversion to the core; it too reports an out-of-range number by its return
// code alone.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_instance_state_consistency_kind(
        DDS_InstanceStateConsistencyKind *kind, int32_t core)
{
    return mapIdentity(core, kind, DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) ? DDS_RETCODE_OK
                                                                            : DDS_RETCODE_BAD_PARAMETER;
}

// Runs in the same order as the conversion to the core: blocking time, acknowledgment mode,
// consistency kind and then the reliability kind. After a failure the members handled earlier
// already hold the new values and the later ones the old.
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_qos_policy(struct DDS_ReliabilityQosPolicy *self,
                                                                       const struct DAVEReliabilityQosPolicy *core)
{
    self->max_blocking_time = fromNtp(core->maxBlockingTime);
    DDS_ReturnCode_t rc =
            DDS_ReliabilityQosPolicy_from_presentation_appack_mode_kind(&self->acknowledgment_kind, core->acknowledgmentMode);
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_ReliabilityQosPolicy_from_presentation_instance_state_consistency_kind(
                &self->instance_state_consistency_kind, core->instanceStateConsistencyKind);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_ReliabilityQosPolicy_from_presentation_reliability_kind(&self->kind, core->kind);
    }
    return rc;
}

// Applies the rules within the policy plus one that depends on the participant:
// service_request_channel_enabled tells whether the channel needed for recovering instance states
// exists. The first broken rule is logged and ends the check.
DDS_Boolean DDS_ReliabilityQosPolicy_is_consistentI(const struct DDS_ReliabilityQosPolicy *self,
                                                    DDS_Boolean service_request_channel_enabled)
{
    if (!inBound(self->max_blocking_time, DurationBound::Delay)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "max_blocking_time");
        return DDS_BOOLEAN_FALSE;
    }
    // Application-level acknowledgment needs reliable delivery.
    // DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE with BEST_EFFORT is refused here, while PROTOCOL
    // acknowledgment goes with either kind.
    if (self->acknowledgment_kind != DDS_PROTOCOL_ACKNOWLEDGMENT_MODE && self->kind != DDS_RELIABLE_RELIABILITY_QOS) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "reliability.kind",
                         "reliability.acknowledgmentKind");
        return DDS_BOOLEAN_FALSE;
    }
    const bool recover = self->instance_state_consistency_kind == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
    if (service_request_channel_enabled) {
        // Best effort at this point already implies PROTOCOL acknowledgment, because the check
        // above has returned for the other modes. With the channel enabled, RECOVER is thus
        // refused for best effort and accepted for reliable.
        if (self->acknowledgment_kind == DDS_PROTOCOL_ACKNOWLEDGMENT_MODE &&
            self->kind == DDS_BEST_EFFORT_RELIABILITY_QOS && recover) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCOMPATIBLE_QOS_TEMPLATE, "%s",
                                     "reliability.instance_state_consistency_kind cannot be set to "
                                     "RECOVER_INSTANCE_STATE_CONSISTENCY when reliability.kind is set to "
                                     "DDS_BEST_EFFORT_RELIABILITY_QOS");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (recover) {
        // Without the channel RECOVER is refused whatever the reliability kind is, so a reliable
        // policy that passes with the channel enabled can fail here.
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCOMPATIBLE_QOS_TEMPLATE, "%s",
                                 "reliability.instance_state_consistency_kind cannot be set to "
                                 "RECOVER_INSTANCE_STATE_CONSISTENCY when the service request channel has been disabled with "
                                 "the DiscoveryConfigQosPolicy.enabled_builtin_channels QoS.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Compares by the full member table, including instance_state_consistency_kind, which the save
// function treats separately.
DDS_Boolean DDS_ReliabilityQosPolicy_equals(const struct DDS_ReliabilityQosPolicy *left,
                                            const struct DDS_ReliabilityQosPolicy *right)
{
    return recordEquals(kReliabilityMembers, left, right);
}

// Writes the reliability element, or nothing if the policy equals its base. The first three table
// rows go through saveMembers and the fourth is written by hand, so
// instance_state_consistency_kind has to remain the last row of kReliabilityMembers.
void DDS_ReliabilityQosPolicy_save(const struct DDS_ReliabilityQosPolicy *self,
                                   const struct DDS_ReliabilityQosPolicy *base, DDS_Boolean print_private,
                                   struct VOXXMLSaveContext *context)
{
    // Taken here so that the helpers' failure reports carry the name of this public function.
    const char *const function = __func__;
    constexpr const char *element = "reliability";
    if (saveFailed(context) || (base != nullptr && DDS_ReliabilityQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    // kind, max_blocking_time and acknowledgment_kind against the base.
    if (!saveMembers(function, element, std::span(kReliabilityMembers).first(3), self, base, context)) {
        return;
    }
    // The instance-state consistency is not compared with the base: RECOVER is always written,
    // NO_RECOVER only with the private members.
    const DDS_Long consistency = self->instance_state_consistency_kind;
    // The text is looked up before the decision to write it, so a value without a name fails the
    // save even when it would have been left out as a private member.
    const char *text = enumText(kInstanceStateConsistencyKinds, consistency);
    if (text == nullptr) {
        failSave(function, element, "instance_state_consistency_kind", context);
        return;
    }
    if (print_private || consistency == DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {
        // The null base switches off the comparison in the helper; the decision to write has
        // already been made by the condition above.
        DDS_XMLHelper_save_string("instance_state_consistency_kind", text, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Persistent storage settings ----------------------------------------------------------------

int32_t DDS_PersistentJournalKind_toPresentationQos(DDS_PersistentJournalKind kind)
{
    // Passes DELETE to WAL through unchanged and turns any other number into OFF, so the
    // conversion cannot fail and needs no return code. Because known values stay as they are, the
    // conversion from the core uses the same function.
    return kind >= DDS_DELETE_PERSISTENT_JOURNAL && kind <= DDS_WAL_PERSISTENT_JOURNAL ? kind
                                                                                         : DAVE_PERSISTENT_JOURNAL_OFF;
}

// NORMAL and FULL keep their value and everything else, including negative or unknown numbers,
// becomes OFF. As with the journal kind, the same function serves both directions.
int32_t DDS_PersistentSynchronizationKind_toPresentationQos(DDS_PersistentSynchronizationKind kind)
{
    return kind == DDS_NORMAL_PERSISTENT_SYNCHRONIZATION || kind == DDS_FULL_PERSISTENT_SYNCHRONIZATION
                   ? kind
                   : DAVE_PERSISTENT_SYNCHRONIZATION_OFF;
}

// Compares the table's scalars, then the two strings by DDS_String_equals and the two allocations
// by their own function. Strings need this step because two settings with equal names normally
// hold different pointers.
DDS_Boolean DDS_PersistentStorageSettings_equals(const struct DDS_PersistentStorageSettings *left,
                                                 const struct DDS_PersistentStorageSettings *right)
{
    // Two null pointers count as equal and a null against a struct as different, so nothing below
    // dereferences null.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return membersEqual(kStorageScalars, left, right) && DDS_String_equals(left->file_name, right->file_name) &&
                           DDS_String_equals(left->trace_file_name, right->trace_file_name) &&
                           DDS_AllocationSettings_equalsI(&left->writer_instance_cache_allocation,
                                                          &right->writer_instance_cache_allocation) &&
                           DDS_AllocationSettings_equalsI(&left->writer_sample_cache_allocation,
                                                          &right->writer_sample_cache_allocation)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Prepares raw memory. The string pointers are overwritten without being freed, so settings that
// already own file names must go through DDS_PersistentStorageSettings_finalize first or those
// strings leak.
void DDS_PersistentStorageSettings_initialize(struct DDS_PersistentStorageSettings *self)
{
    if (self == nullptr) {
        return;
    }
    self->file_name = nullptr;
    self->trace_file_name = nullptr;
    setStorageDefaults(self);
}

// Releases the two owned strings and leaves the other members as they were. The struct can be
// filled again afterwards, which DDS_DurabilityQosPolicy_get_default makes use of.
void DDS_PersistentStorageSettings_finalize(struct DDS_PersistentStorageSettings *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->file_name);
    // Nulling the pointer keeps a second finalize, or a later string replacement, from freeing the
    // same memory twice.
    self->file_name = nullptr;
    DDS_String_free(self->trace_file_name);
    self->trace_file_name = nullptr;
}

// Deep copy: self receives its own strings. It must have been initialized, since
// DDS_String_replace works on the pointers that self already holds. Returns self, or null on a
// null argument or a failed string copy.
struct DDS_PersistentStorageSettings *DDS_PersistentStorageSettings_copy(
        struct DDS_PersistentStorageSettings *self, const struct DDS_PersistentStorageSettings *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    // The strings come first because they are the steps that can fail. If one does, the scalars of
    // self are still the old ones, though file_name may already have been replaced when
    // trace_file_name fails. A null source string is a valid value and no failure.
    if ((DDS_String_replace(&self->file_name, src->file_name) == nullptr && src->file_name != nullptr) ||
        (DDS_String_replace(&self->trace_file_name, src->trace_file_name) == nullptr &&
         src->trace_file_name != nullptr)) {
        return nullptr;
    }
    // From here on there are plain assignments that cannot fail. A member added to the struct
    // needs a line here as well as in the equality, save and conversion functions.
    self->enable = src->enable;
    self->journal_kind = src->journal_kind;
    self->synchronization_kind = src->synchronization_kind;
    self->vacuum = src->vacuum;
    self->restore = src->restore;
    self->writer_instance_cache_allocation = src->writer_instance_cache_allocation;
    self->writer_sample_cache_allocation = src->writer_sample_cache_allocation;
    self->writer_memory_state = src->writer_memory_state;
    self->reader_checkpoint_frequency = src->reader_checkpoint_frequency;
    return self;
}

// "TRUNCATE", "TRUNCATE_PERSISTENT_JOURNAL" and "DDS_TRUNCATE_PERSISTENT_JOURNAL" all give the
// kind with value 1. An unknown text returns FALSE and leaves *kind as it was.
DDS_Boolean DDS_PersistentJournalKind_fromStr(DDS_PersistentJournalKind *kind, const char *text)
{
    return kindFromString(kind, text, kJournalNames, "PERSISTENT_JOURNAL");
}

// Same lookup over NORMAL, FULL and OFF with the synchronization suffix, so "OFF" and
// "OFF_PERSISTENT_SYNCHRONIZATION" both give the kind with value 2.
DDS_Boolean DDS_PersistentSynchronizationKind_fromStr(DDS_PersistentSynchronizationKind *kind, const char *text)
{
    return kindFromString(kind, text, kSynchronizationNames, "PERSISTENT_SYNCHRONIZATION");
}

// Checks the file name, the two cache allocations and the checkpoint frequency in that order, and
// logs the first one that fails. The pointer must not be null, as it is read at once.
DDS_Boolean DDS_PersistentStorageSettings_isConsistent(const struct DDS_PersistentStorageSettings *self)
{
    // The largest signed 32-bit value, used as an upper limit that no DDS_Long count can exceed.
    constexpr DDS_Long kAnyCount = 2147483647;
    // Disabled storage is accepted without a look at the rest, so a null file name or an
    // out-of-range frequency shows up only once enable is set.
    if (!self->enable) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->file_name == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "Enabling persistent storage requires setting storage_settings.file_name.\n");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_AllocationSettings_is_consistent_with_limit(&self->writer_instance_cache_allocation, 1, kAnyCount, 1,
                                                         kAnyCount)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "writer_instance_cache_allocation");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_AllocationSettings_is_consistent_with_limit(&self->writer_sample_cache_allocation, 1, kAnyCount, 1,
                                                         kAnyCount)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "writer_sample_cache_allocation");
        return DDS_BOOLEAN_FALSE;
    }
    // Both ends are allowed: 1 and 1000000 pass, 0 and 1000001 are refused. The default of 1 is
    // the lowest valid value.
    if (self->reader_checkpoint_frequency < 1 || self->reader_checkpoint_frequency > 1000000) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "reader_checkpoint_frequency must be in the interval [1, 1000000]");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Fills the core struct without allocating and therefore returns DDS_RETCODE_OK in every case; the
// return code lets the durability conversion pass the result straight on.
DDS_ReturnCode_t DDS_PersistentStorageSettings_toPresentationQos(const struct DDS_PersistentStorageSettings *self,
                                                                 struct DAVEPersistentStorageSettings *core)
{
    core->enable = toWord(self->enable);
    // The pointers are shared, not copied. The core's names stay valid only while self keeps these
    // strings, so self must not be finalized or given new names while the core struct is still in
    // use.
    core->fileName = self->file_name;
    core->traceFileName = self->trace_file_name;
    core->journalKind = DDS_PersistentJournalKind_toPresentationQos(self->journal_kind);
    core->synchronizationKind = DDS_PersistentSynchronizationKind_toPresentationQos(self->synchronization_kind);
    core->vacuum = toWord(self->vacuum);
    core->restore = toWord(self->restore);
    DDS_AllocationSettings_to_zizo_growth_property(&self->writer_instance_cache_allocation,
                                                   &core->writerInstanceCacheAllocation, 1);
    DDS_AllocationSettings_to_zizo_growth_property(&self->writer_sample_cache_allocation,
                                                   &core->writerSampleCacheAllocation, 1);
    core->writerMemoryState = toWord(self->writer_memory_state);
    core->readerCheckpointFrequency = self->reader_checkpoint_frequency;
    return DDS_RETCODE_OK;
}

// Unlike the opposite direction, this one copies the strings, so self does not depend on the
// lifetime of the core struct. self must have been initialized. If a string copy fails, the
// members assigned before it keep their new values.
DDS_ReturnCode_t DDS_PersistentStorageSettings_fromPresentationQos(struct DDS_PersistentStorageSettings *self,
                                                                   const struct DAVEPersistentStorageSettings *core)
{
    const char *const function = __func__;
    self->enable = fromWord(core->enable);
    if (copyOwnedString(&self->file_name, core->fileName, function, "file_name.\n") != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The function named for the other direction works here too: it leaves known numbers alone and
    // gives OFF for the rest. The casts only adapt the types, and the result relies on both sides
    // giving OFF the same number.
    self->journal_kind = static_cast<DDS_PersistentJournalKind>(
            DDS_PersistentJournalKind_toPresentationQos(static_cast<DDS_PersistentJournalKind>(core->journalKind)));
    if (copyOwnedString(&self->trace_file_name, core->traceFileName, function, "trace_file_name.\n") !=
        DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    self->synchronization_kind = static_cast<DDS_PersistentSynchronizationKind>(
            DDS_PersistentSynchronizationKind_toPresentationQos(
                    static_cast<DDS_PersistentSynchronizationKind>(core->synchronizationKind)));
    self->vacuum = fromWord(core->vacuum);
    self->restore = fromWord(core->restore);
    DDS_AllocationSettings_from_zizo_growth_property(&self->writer_instance_cache_allocation,
                                                     &core->writerInstanceCacheAllocation, 1);
    DDS_AllocationSettings_from_zizo_growth_property(&self->writer_sample_cache_allocation,
                                                     &core->writerSampleCacheAllocation, 1);
    self->writer_memory_state = fromWord(core->writerMemoryState);
    self->reader_checkpoint_frequency = core->readerCheckpointFrequency;
    return DDS_RETCODE_OK;
}

// Public entry to saveStorage. DDS_DurabilityQosPolicy_save calls the helper directly, so both
// paths write the same block.
void DDS_PersistentStorageSettings_save(const struct DDS_PersistentStorageSettings *self,
                                        const struct DDS_PersistentStorageSettings *base,
                                        struct VOXXMLSaveContext *context)
{
    saveStorage(self, base, context);
}

// ---- Durability ---------------------------------------------------------------------------------

void DDS_DurabilityQosPolicy_initialize(struct DDS_DurabilityQosPolicy *self)
{
    // The pointers have to be null before the call below, because
    // DDS_DurabilityQosPolicy_get_default frees whatever they point to. In fresh memory it would
    // otherwise free arbitrary addresses.
    self->storage_settings.file_name = nullptr;
    self->storage_settings.trace_file_name = nullptr;
    DDS_DurabilityQosPolicy_get_default(self);
}

// Frees the strings of the storage settings, the only memory handled for this policy. A null
// policy is logged here, whereas the finalize of the storage settings passes over null in silence.
void DDS_DurabilityQosPolicy_finalize(struct DDS_DurabilityQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_PersistentStorageSettings_finalize(&self->storage_settings);
}

// Deep copy through DDS_PersistentStorageSettings_copy; self has to be initialized, as its old
// strings are replaced. Plain struct assignment would leave two policies owning the same strings.
struct DDS_DurabilityQosPolicy *DDS_DurabilityQosPolicy_copy(struct DDS_DurabilityQosPolicy *self,
                                                             const struct DDS_DurabilityQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    // The scalars are assigned before the storage settings, so after a null result self may
    // combine the new kind and depth with old storage settings. It can still be finalized.
    self->kind = src->kind;
    self->direct_communication = src->direct_communication;
    self->writer_depth = src->writer_depth;
    if (DDS_PersistentStorageSettings_copy(&self->storage_settings, &src->storage_settings) == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s",
                                 "storage_settings");
        return nullptr;
    }
    return self;
}

// Identity mapping over VOLATILE to PERSISTENT. A refused kind is logged as a failure to set, the
// reverse conversion as a failure to get, which tells the two directions apart in the log.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_durability_kind(DDS_DurabilityQosPolicyKind kind,
                                                                         int32_t *core)
{
    if (!mapIdentity(kind, core, DDS_PERSISTENT_DURABILITY_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "durability (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Checks the core's number before it is cast, so an unknown durability never enters the DDS
// struct; *kind is unchanged on failure.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_durability_kind(DDS_DurabilityQosPolicyKind *kind,
                                                                           int32_t core)
{
    if (!mapIdentity(core, kind, DDS_PERSISTENT_DURABILITY_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s,
                         "durability (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Not a plain struct assignment like the other defaults, because the policy owns strings. It can
// be called on a policy in use, but not on uninitialized memory; for that there is
// DDS_DurabilityQosPolicy_initialize.
void DDS_DurabilityQosPolicy_get_default(struct DDS_DurabilityQosPolicy *self)
{
    self->kind = DDS_VOLATILE_DURABILITY_QOS;
    self->direct_communication = DDS_BOOLEAN_TRUE;
    self->writer_depth = DDS_AUTO_WRITER_DEPTH;
    // Frees the file names and sets them to null, which setStorageDefaults does not do. Without
    // this call the old names would remain beside the defaults.
    DDS_PersistentStorageSettings_finalize(&self->storage_settings);
    setStorageDefaults(&self->storage_settings);
}

// The kind is converted first, so an unknown kind returns before anything in the core struct has
// been written. The storage settings it fills share their string pointers with self.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_qos_policy(const struct DDS_DurabilityQosPolicy *self,
                                                                    struct DAVEDurabilityQosPolicy *core)
{
    if (DDS_DurabilityQosPolicy_to_presentation_durability_kind(self->kind, &core->kind) != DDS_RETCODE_OK) {
        // The conversion has already logged the unknown kind; this second entry names the member
        // in which it was found.
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s", "kind.\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->directCommunication = toWord(self->direct_communication);
    core->writerDepth = self->writer_depth;
    return DDS_PersistentStorageSettings_toPresentationQos(&self->storage_settings, &core->storageSettings);
}

// The return code separates two causes: DDS_RETCODE_BAD_PARAMETER for an unknown kind, when self
// is still unchanged, and DDS_RETCODE_ERROR for a failed string copy, when self is partly updated.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy(struct DDS_DurabilityQosPolicy *self,
                                                                      const struct DAVEDurabilityQosPolicy *core)
{
    if (DDS_DurabilityQosPolicy_from_presentation_durability_kind(&self->kind, core->kind) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 "kind.\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->direct_communication = fromWord(core->directCommunication);
    self->writer_depth = core->writerDepth;
    if (DDS_PersistentStorageSettings_fromPresentationQos(&self->storage_settings, &core->storageSettings) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "storage_settings.");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Leaves the cleanup to the core's own function, so that callers of the DDS layer need not include
// the core for it.
void DDS_DurabilityQosPolicy_finalize_presentation_policy(struct DAVEDurabilityQosPolicy *core)
{
    DAVEDurabilityQosPolicy_finalize(core);
}

// Makes sure that the file and trace names of both structs point to a buffer, allocating an empty
// string of the given length where a pointer is null. Names that already exist are kept, whatever
// their length.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_setup_presentation_policy(struct DDS_DurabilityQosPolicy *self,
                                                                   struct DAVEDurabilityQosPolicy *core,
                                                                   DDS_Long max_length)
{
    // Holds the addresses of the four pointers and not their values, so the allocation in the loop
    // is stored in the structs themselves.
    char **const strings[] = {&self->storage_settings.file_name, &core->storageSettings.fileName,
                              &self->storage_settings.trace_file_name, &core->storageSettings.traceFileName};
    // A negative maximum, such as -1 for unlimited, would be no usable length and is taken as 0.
    const DDS_Long length = max_length < 0 ? 0 : max_length;
    for (char **string : strings) {
        if (*string != nullptr) {
            continue;
        }
        // Both a FALSE result and a null pointer count as failure, as the next step writes through
        // the pointer. Buffers allocated in earlier rounds stay in the structs; a repeated call
        // skips them because they are no longer null.
        if (!VOXOsapiHeap_allocateString(string, length) || *string == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                     "%s", "file_name");
            return DDS_RETCODE_ERROR;
        }
        (*string)[0] = '\0';
    }
    return DDS_RETCODE_OK;
}

// Compares the three scalars by table and then the storage settings with their strings. Null is
// treated as in the storage comparison: equal only to null.
DDS_Boolean DDS_DurabilityQosPolicy_equals(const struct DDS_DurabilityQosPolicy *left,
                                           const struct DDS_DurabilityQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return membersEqual(kDurabilityScalars, left, right) &&
                           DDS_PersistentStorageSettings_equals(&left->storage_settings, &right->storage_settings)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Writes nothing if the policy equals its base. Otherwise kind and direct_communication go through
// the table, writer_depth is written by hand and the storage settings decide for themselves
// whether their block is needed.
void DDS_DurabilityQosPolicy_save(const struct DDS_DurabilityQosPolicy *self,
                                  const struct DDS_DurabilityQosPolicy *base, struct VOXXMLSaveContext *context)
{
    const char *const function = __func__;
    constexpr const char *element = "durability";
    if (saveFailed(context) || (base != nullptr && DDS_DurabilityQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    if (!saveMembers(function, element, std::span(kDurabilityScalars).first(2), self, base, context)) {
        return;
    }
    // The comparison with the base is made here because the value can appear as text or as a
    // number. With a base of 5, a depth of 5 is left out, 8 is written as the number, and the
    // automatic depth as AUTO_WRITER_DEPTH.
    if (base == nullptr || base->writer_depth != self->writer_depth) {
        if (self->writer_depth == DDS_AUTO_WRITER_DEPTH) {
            DDS_XMLHelper_save_string("writer_depth", "AUTO_WRITER_DEPTH", nullptr, DDS_BOOLEAN_FALSE, context);
        } else {
            DDS_XMLHelper_save_long("writer_depth", self->writer_depth, nullptr, DDS_BOOLEAN_FALSE, context);
        }
    }
    // saveStorage compares again with the base's storage settings, so a policy that differs only
    // in its kind gets a durability element without a storage_settings block.
    saveStorage(&self->storage_settings, base != nullptr ? &base->storage_settings : nullptr, context);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// The rules checked are those of the storage settings; kind, direct_communication and writer_depth
// are not examined here. The extra log entry shows which part of the durability policy was
// refused.
DDS_Boolean DDS_DurabilityQosPolicy_isConsistent(const struct DDS_DurabilityQosPolicy *self)
{
    if (!DDS_PersistentStorageSettings_isConsistent(&self->storage_settings)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "storage_settings");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Durability service -------------------------------------------------------------------------

void DDS_DurabilityServiceQosPolicy_get_default(struct DDS_DurabilityServiceQosPolicy *self)
{
    *self = kDurabilityServiceDefault;
}

// Spreads the flat policy over the core's nested history and resource limits. The kind conversion
// is shared with the history policy; an unknown kind returns after the cleanup delay has been
// stored and before the depth and the limits.
DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(
        const struct DDS_DurabilityServiceQosPolicy *self, struct DAVEDurabilityServiceQosPolicy *core)
{
    core->serviceCleanupDelay = toNtp(self->service_cleanup_delay);
    if (DDS_HistoryQosPolicyKind_to_presentation_qos_policy_kind(self->history_kind, &core->history.kind) !=
        DDS_RETCODE_OK) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->history.depth = self->history_depth;
    // Just the maxima have a source in this policy. The initial counts and the hash buckets of the
    // core's resource limits are not written, so they have to be set elsewhere.
    core->resourceLimits.sampleAllocation.maximal = self->max_samples;
    core->resourceLimits.instanceAllocation.maximal = self->max_instances;
    core->resourceLimits.maxSamplesPerInstance = self->max_samples_per_instance;
    return DDS_RETCODE_OK;
}

// Gathers the nested core values back into the flat policy. An unknown history kind does not stop
// the copying: the other members are filled in and the failure is returned at the end, with
// history_kind left at its old value.
DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(
        struct DDS_DurabilityServiceQosPolicy *self, const struct DAVEDurabilityServiceQosPolicy *core)
{
    self->service_cleanup_delay = fromNtp(core->serviceCleanupDelay);
    const DDS_ReturnCode_t rc =
            DDS_HistoryQosPolicyKind_from_presentation_qos_policy_kind(&self->history_kind, core->history.kind);
    self->history_depth = core->history.depth;
    self->max_samples = core->resourceLimits.sampleAllocation.maximal;
    self->max_instances = core->resourceLimits.instanceAllocation.maximal;
    self->max_samples_per_instance = core->resourceLimits.maxSamplesPerInstance;
    return rc;
}

DDS_Boolean DDS_DurabilityServiceQosPolicy_equals(const struct DDS_DurabilityServiceQosPolicy *left,
                                                  const struct DDS_DurabilityServiceQosPolicy *right)
{
    return recordEquals(kDurabilityServiceMembers, left, right);
}

// Needs no handwritten part, since the rows of the table cover the whole element. The function
// name is given as a literal for the helper's failure reports.
void DDS_DurabilityServiceQosPolicy_save(const struct DDS_DurabilityServiceQosPolicy *self,
                                         const struct DDS_DurabilityServiceQosPolicy *base,
                                         struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_DurabilityServiceQosPolicy_save", "durability_service", kDurabilityServiceMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// ---- History ------------------------------------------------------------------------------------

void DDS_HistoryQosPolicy_get_default(struct DDS_HistoryQosPolicy *self)
{
    *self = kHistoryDefault;
}

// Used both by the history policy and by the durability service. KEEP_LAST and KEEP_ALL keep their
// numbers; anything else is logged and refused with *core unchanged.
DDS_ReturnCode_t DDS_HistoryQosPolicyKind_to_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind kind,
                                                                          int32_t *core)
{
    if (!mapIdentity(kind, core, DDS_KEEP_ALL_HISTORY_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// The depth is copied even when the kind is refused, so callers have to go by the return code and
// not by what the core struct contains.
DDS_ReturnCode_t DDS_HistoryQosPolicy_to_presentation_qos_policy(const struct DDS_HistoryQosPolicy *self,
                                                                 struct DAVEHistoryQosPolicy *core)
{
    const DDS_ReturnCode_t rc = DDS_HistoryQosPolicyKind_to_presentation_qos_policy_kind(self->kind, &core->kind);
    core->depth = self->depth;
    return rc;
}

// Reverse conversion, also shared with the durability service, with the range check done on the
// core's plain number before the cast.
DDS_ReturnCode_t DDS_HistoryQosPolicyKind_from_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind *kind,
                                                                            int32_t core)
{
    if (!mapIdentity(core, kind, DDS_KEEP_ALL_HISTORY_QOS)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Mirrors the conversion to the core: the depth is taken over in either case and the result of the
// kind conversion is returned.
DDS_ReturnCode_t DDS_HistoryQosPolicy_from_presentation_qos_policy(struct DDS_HistoryQosPolicy *self,
                                                                   const struct DAVEHistoryQosPolicy *core)
{
    const DDS_ReturnCode_t rc = DDS_HistoryQosPolicyKind_from_presentation_qos_policy_kind(&self->kind, core->kind);
    self->depth = core->depth;
    return rc;
}

// Looks at the depth by itself. Whether it fits the resource limits is a matter of two policies
// and is checked by DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI.
DDS_Boolean DDS_HistoryQosPolicy_is_consistentI(const struct DDS_HistoryQosPolicy *self)
{
    if (!isStrictCount(self->depth)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "depth");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_HistoryQosPolicy_equals(const struct DDS_HistoryQosPolicy *left,
                                        const struct DDS_HistoryQosPolicy *right)
{
    return recordEquals(kHistoryMembers, left, right);
}

void DDS_HistoryQosPolicy_save(const struct DDS_HistoryQosPolicy *self, const struct DDS_HistoryQosPolicy *base,
                               struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_HistoryQosPolicy_save", "history", kHistoryMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

// ---- Resource limits ----------------------------------------------------------------------------

void DDS_ResourceLimitsQosPolicy_get_default(struct DDS_ResourceLimitsQosPolicy *self)
{
    *self = kResourceLimitsDefault;
}

// Regroups the flat members into the core's pairs of maximal and initial counts. No value is
// checked, so DDS_ResourceLimitsQosPolicy_is_consistentI is the place where a bad combination is
// found.
DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(const struct DDS_ResourceLimitsQosPolicy *self,
                                                                        struct DAVEResourceLimitsQosPolicy *core)
{
    core->sampleAllocation.maximal = self->max_samples;
    core->sampleAllocation.initial = self->initial_samples;
    core->instanceAllocation.maximal = self->max_instances;
    core->instanceAllocation.initial = self->initial_instances;
    core->maxSamplesPerInstance = self->max_samples_per_instance;
    core->instanceHashBuckets = self->instance_hash_buckets;
    return DDS_RETCODE_OK;
}

// Exact reverse of the conversion to the core, member by member; it cannot fail and returns
// DDS_RETCODE_OK in every case.
DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(
        struct DDS_ResourceLimitsQosPolicy *self, const struct DAVEResourceLimitsQosPolicy *core)
{
    self->max_samples = core->sampleAllocation.maximal;
    self->initial_samples = core->sampleAllocation.initial;
    self->max_instances = core->instanceAllocation.maximal;
    self->initial_instances = core->instanceAllocation.initial;
    self->max_samples_per_instance = core->maxSamplesPerInstance;
    self->instance_hash_buckets = core->instanceHashBuckets;
    return DDS_RETCODE_OK;
}

// Walks a chain of rules and stops at the first one broken. The branches only note which member or
// pair is at fault, and the logging happens once at the end. Each member's own range is tested
// before it is compared with another, so the comparisons work on values already accepted.
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistentI(const struct DDS_ResourceLimitsQosPolicy *self)
{
    const char *member = nullptr;
    // Stays null for a rule about a single member; when set, it selects the log message that names
    // two policies in conflict.
    const char *second = nullptr;
    if (!isCount(self->max_samples)) {
        member = "max_samples";
    } else if (!isInstanceCount(self->max_instances)) {
        member = "max_instances";
    } else if (!isCount(self->max_samples_per_instance)) {
        member = "max_samples_per_instance";
    } else if (self->max_samples != DDS_LENGTH_UNLIMITED && self->max_samples_per_instance != DDS_LENGTH_UNLIMITED &&
               self->max_samples < self->max_samples_per_instance) {
        // A limit per instance may not exceed the total: max_samples 100 with
        // max_samples_per_instance 200 ends here. If either is DDS_LENGTH_UNLIMITED the comparison
        // is skipped, as that constant is a marker and not a count.
        member = "max_samples";
        second = "max_samples_per_instance";
    } else if (!isStrictCount(self->initial_samples)) {
        member = "initial_samples";
    } else if (self->max_samples != DDS_LENGTH_UNLIMITED && self->max_samples < self->initial_samples) {
        // The initial allocation must fit under the maximum. With max_samples 16 and the default
        // initial_samples of 32, 16 < 32 leads here; an unlimited maximum fits any accepted
        // initial count.
        member = "max_samples";
        second = "initial_samples";
    } else if (!isStrictInstanceCount(self->initial_instances)) {
        member = "initial_instances";
    } else if (self->max_instances != DDS_LENGTH_UNLIMITED && self->max_instances < self->initial_instances) {
        // Same rule for instances: max_instances 10 with the default initial_instances of 32 is
        // refused.
        member = "max_instances";
        second = "initial_instances";
    } else if (!isInstanceCount(self->instance_hash_buckets)) {
        member = "instance_hash_buckets";
    } else {
        // The sole way to TRUE: none of the conditions above held. A new rule has to be inserted
        // as a branch before this one.
        return DDS_BOOLEAN_TRUE;
    }
    if (second != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, member, second);
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, member);
    }
    return DDS_BOOLEAN_FALSE;
}

// Checks the history depth against the limit that applies to one instance:
// max_samples_per_instance if it is set, otherwise max_samples. If both are unlimited, no test is
// made and the depth passes. The history kind is not read, so the depth counts under KEEP_ALL as
// well.
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(const struct DDS_ResourceLimitsQosPolicy *self,
                                                                 const struct DDS_HistoryQosPolicy *history)
{
    const DDS_Long depth = history->depth;
    if (self->max_samples_per_instance == DDS_LENGTH_UNLIMITED && self->max_samples >= 0) {
        // The limit itself is allowed: with max_samples 10, a depth of 10 passes and 11 is
        // refused. A negative depth fails too, since a finite limit cannot hold an unlimited
        // history.
        if (depth < 0 || depth > self->max_samples) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                     "DDS_HistoryQosPolicy depth (%d) exceeds DDS_ResourceLimitsQosPolicy max_samples (%d) "
                                     "(max_samples_per_instance is unlimited, so max_samples is the relevant limit)",
                                     depth, self->max_samples);
            return DDS_BOOLEAN_FALSE;
        }
    } else if (self->max_samples_per_instance >= 0) {
        // max_samples need not be looked at here, because
        // DDS_ResourceLimitsQosPolicy_is_consistentI already keeps the limit per instance within
        // the total. With a limit of 4, depth 4 passes and 5 fails.
        if (depth < 0 || depth > self->max_samples_per_instance) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                     "DDS_HistoryQosPolicy depth (%d) exceeds DDS_ResourceLimitsQosPolicy "
                                     "max_samples_per_instance (%d)",
                                     depth, self->max_samples_per_instance);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ResourceLimitsQosPolicy_equals(const struct DDS_ResourceLimitsQosPolicy *left,
                                               const struct DDS_ResourceLimitsQosPolicy *right)
{
    return recordEquals(kResourceLimitsMembers, left, right);
}

// Saves all six members by the same table that equality uses, so whatever makes the policy differ
// from its base is also known to the save.
void DDS_ResourceLimitsQosPolicy_save(const struct DDS_ResourceLimitsQosPolicy *self,
                                      const struct DDS_ResourceLimitsQosPolicy *base,
                                      struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_ResourceLimitsQosPolicy_save", "resource_limits", kResourceLimitsMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// ---- Lifespan -----------------------------------------------------------------------------------

DDS_Boolean DDS_LifespanQosPolicy_is_consistentI(const struct DDS_LifespanQosPolicy *self)
{
    // The lifespan is held to the Period bound, while the blocking time of the reliability policy
    // is held to the Delay bound; the two are not interchangeable.
    if (!inBound(self->duration, DurationBound::Period)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "duration");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_LifespanQosPolicy_equals(const struct DDS_LifespanQosPolicy *left,
                                         const struct DDS_LifespanQosPolicy *right)
{
    return recordEquals(kLifespanMembers, left, right);
}

// The same table-driven save as for history and resource limits, here for the single duration
// member.
void DDS_LifespanQosPolicy_save(const struct DDS_LifespanQosPolicy *self, const struct DDS_LifespanQosPolicy *base,
                                struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_LifespanQosPolicy_save", "lifespan", kLifespanMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

}  // extern "C"
