/*
 * Gives four participant QoS policies (event, receiver pool, database, exclusive area) their
 * defaults, equality, checks, XML output and conversion to and from internal properties, in so far
 * as each policy needs them. The extern "C" functions are mostly thin wrappers over helpers in the
 * unnamed namespace, with shared templates doing copying and null-aware comparison. Saving relies
 * on equality: a policy equal to its base produces no XML at all. Event and receiver pool settings
 * travel through the thread part of the participant facade property. The database policy is split,
 * with its shutdown cleanup period going to the facade and most other members to the
 * active-database property.
 */
#include "redevadi/qos/dds_c_qos_participant_threads.h"

#include <algorithm>

#include "dave/qos/dave_qos_participant.h"
#include "qos/qos_policy_impl.hpp"
#include "osapi/osapi_utility.h"

using namespace redevadi::qos;

namespace {

using Event = DDS_EventQosPolicy;
using Pool = DDS_ReceiverPoolQosPolicy;
using Database = DDS_DatabaseQosPolicy;
using Area = DDS_ExclusiveAreaQosPolicy;

// Used for the defaults of both the event and the receiver pool threads; the database thread gets
// the narrower mask below.
constexpr DDS_ThreadSettingsKindMask kEventMask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
constexpr DDS_ThreadSettingsKindMask kDatabaseMask = DDS_THREAD_SETTINGS_STDIO;
// Equals 2 to the power 30, or 1073741824, and is itself an accepted buffer_size because the range
// check is inclusive.
constexpr DDS_Long kMaxReceiveBuffer = 0x40000000;
constexpr DDS_Long kMaxThreads = 10000;
// Bounds both initial_records and table_allocation_block_size in the database check.
constexpr DDS_Long kMaxRecords = 10000000;
// Serves twice: as the upper limit in the consistency check and as the clamp applied before the
// level is narrowed to uint8_t in the active-database conversion.
constexpr DDS_Long kMaxSkipListLevel = 31;

// The result is always false, so a check can log the offending member and return in one
// expression.
bool fail(const char *function, const char *member)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, member);
    return false;
}
// Used when each value may be acceptable alone but the two contradict each other, such as an
// initial count above its maximum.
bool failPair(const char *function, const char *first, const char *second)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    return false;
}
// Both ends are inclusive.
bool within(DDS_Long value, DDS_Long min, DDS_Long max) { return value >= min && value <= max; }
// A power of two has a single bit set, so clearing its lowest bit leaves zero: 16 & 15 is 0 and
// passes, while 24 & 23 is 16 and fails. The lower bound of 1 is needed because 0 would otherwise
// pass the bit test.
bool powerOfTwoUpTo1024(DDS_Long value) { return within(value, 1, 1024) && (value & (value - 1)) == 0; }
DDS_Boolean result(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// Copies every member but the thread settings by assignment, then the thread settings.
template <typename Record>
Record *copyPolicy(const char *function, Record *self, const Record *src)
{
    // Either pointer being null is logged and ends the copy before anything is written; when both
    // are null, the log names self.
    if (self == nullptr || src == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "src");
        return nullptr;
    }
    // The assignment below would replace self's thread settings, CPU list included, with a
    // member-by-member duplicate of src's. Self's own settings are therefore set aside and put
    // back, so that DDS_ThreadSettings_t_copy works on a destination that still holds its own
    // state.
    DDS_ThreadSettings_t thread = self->thread;
    *self = *src;
    self->thread = thread;
    // If this fails, the other members already hold src's values, so a null result means self may
    // be partly updated, not unchanged.
    if (DDS_ThreadSettings_t_copy(&self->thread, &src->thread) == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "thread_settings");
        return nullptr;
    }
    return self;
}

// The members callback compares everything except the thread settings, which are handled here for
// each policy that uses this template.
template <typename Record>
DDS_Boolean equalsWithNull(const Record *a, const Record *b, bool (*members)(const Record &, const Record &))
{
    // Two null pointers compare equal, and a null never equals a real policy. Past this point both
    // can be dereferenced.
    if (a == nullptr || b == nullptr) {
        return result(a == b);
    }
    return result(DDS_ThreadSettings_is_equal(&a->thread, &b->thread) && members(*a, *b));
}

// The mask, priority and stack size are stored as they are; the CPU list alone changes form,
// becoming a bitmap.
void toThread(DAVEThreadProperty &thread, const DDS_ThreadSettings_t &settings)
{
    thread.options = settings.mask;
    thread.priority = settings.priority;
    thread.stackSize = settings.stack_size;
    // An invalid rotation is logged by the conversion and stored as none; the rest goes on.
    DDS_ThreadSettings_cpuListToBitmap(&thread.cpuBitmap, &settings);
}
// Reverses toThread, rebuilding the CPU list from the bitmap inside the settings object the caller
// supplies.
void fromThread(DDS_ThreadSettings_t &settings, const DAVEThreadProperty &thread)
{
    settings.mask = thread.options;
    settings.priority = thread.priority;
    settings.stack_size = thread.stackSize;
    DDS_ThreadSettings_CpuListFromBitmap(&thread.cpuBitmap, &settings);
}

// Expects a local pointer called base in the calling function. It yields the address of the base's
// member, or null when there is no base, so a null base is never dereferenced.
#define BASE_OF(MEMBER) (base != nullptr ? &base->MEMBER : nullptr)

// A member written inside a comment: only when private members are printed or it is not its
// default, and never when it equals the base's.
template <typename Save>
void saveCommented(bool differsFromBase, bool show, VOXXMLSaveContext *context, Save save)
{
    // Both conditions must hold. With no base and private printing off, initial_receive_threads of
    // 4 writes nothing because it is the default, while 8 is written between the comment marks. If
    // the base also has 8, nothing is written even with private printing on.
    if (!differsFromBase || !show) {
        return;
    }
    DDS_XMLHelper_save_comment_open(context);
    // The callback must not open a comment of its own, since XML comments cannot nest.
    save();
    DDS_XMLHelper_save_comment_close(context);
}

// ---- Event ----

bool eventMembersEqual(const Event &a, const Event &b)
{
    // A member added to the policy has to be added here too; otherwise a policy differing from its
    // base in that member alone would count as equal and be left out of the saved XML.
    return a.initial_count == b.initial_count && a.max_count == b.max_count;
}

// Shared by initialize and get_default, which differ just in the thread mask they pass: 0 for the
// former, kEventMask for the latter.
void eventDefaults(Event &self, DDS_ThreadSettingsKindMask mask)
{
    DDS_ThreadSettings_t_initialize(&self.thread);
    // Set after the thread settings are initialized, so that the caller's mask is the one that
    // remains.
    self.thread.mask = mask;
    self.initial_count = 256;
    self.max_count = DDS_LENGTH_UNLIMITED;
}

// ---- Receiver pool ----

bool poolMembersEqual(const Pool &a, const Pool &b)
{
    // The thread settings are left out because equalsWithNull compares them before calling this.
    return a.initial_receive_threads == b.initial_receive_threads && a.max_receive_threads == b.max_receive_threads &&
           a.buffer_size == b.buffer_size && a.buffer_alignment == b.buffer_alignment &&
           a.is_timestamp_enabled == b.is_timestamp_enabled;
}

// The save function repeats three of these defaults as literals (4 initial threads, -1 maximum
// threads, timestamps on) to decide what to leave out. Changing one here means changing it there
// as well.
void poolDefaults(Pool &self, DDS_ThreadSettingsKindMask mask)
{
    DDS_ThreadSettings_t_initialize(&self.thread);
    self.thread.mask = mask;
    self.initial_receive_threads = 4;
    // The consistency check treats -1 as no upper limit on threads.
    self.max_receive_threads = -1;
    self.buffer_size = DDS_LENGTH_AUTO;
    self.buffer_alignment = 16;
    self.is_timestamp_enabled = DDS_BOOLEAN_TRUE;
}

// ---- Database ----

bool databaseMembersEqual(const Database &a, const Database &b)
{
    // The durations are structures, so they go through compare, where zero means equal; the counts
    // are compared directly.
    return compare(a.shutdown_timeout, b.shutdown_timeout) == 0 && compare(a.cleanup_period, b.cleanup_period) == 0 &&
           compare(a.shutdown_cleanup_period, b.shutdown_cleanup_period) == 0 &&
           a.initial_records == b.initial_records && a.max_skiplist_level == b.max_skiplist_level &&
           a.table_allocation_block_size == b.table_allocation_block_size &&
           a.max_weak_references == b.max_weak_references && a.initial_weak_references == b.initial_weak_references;
}

void databaseDefaults(Database &self, DDS_ThreadSettingsKindMask mask)
{
    DDS_ThreadSettings_t_initialize(&self.thread);
    self.thread.mask = mask;
    self.shutdown_timeout = {15, 0};
    // Durations are given as seconds and nanoseconds, so this is 61 seconds and the shutdown
    // cleanup period below is 10 milliseconds.
    self.cleanup_period = {61, 0};
    self.shutdown_cleanup_period = {0, 10000000};
    self.initial_records = 1024;
    self.max_skiplist_level = 7;
    // The save function tests against the same literal 48, so both places must change together.
    self.table_allocation_block_size = 48;
    self.max_weak_references = DDS_LENGTH_UNLIMITED;
    self.initial_weak_references = 2049;
}

// The active-database property every conversion starts from.
DAVEActiveDatabaseProperty activeDatabaseTemplate()
{
    // Value initialization zeroes whatever is not set explicitly below. The conversion then
    // overwrites most of these values from the policy; initialTables and maxTables keep theirs,
    // and name does when the caller passes none.
    DAVEActiveDatabaseProperty property {};
    property.tableBlockSize = 2;
    property.initialTables = -1;
    property.maxTables = -1;
    property.skipListLevel = 7;
    property.initialRecords = 128;
    property.initialWeakReferences = 1;
    property.maxWeakReferences = -1;
    property.threadPriority = DDS_THREAD_SETTINGS_PRIORITY_DEFAULT;
    property.threadStackSize = -1;
    property.threadOptions = 0x12;
    property.purgePeriod = {30, 0};
    VOXOsapiUtility_strcpy(property.name, sizeof(property.name), "#####");
    return property;
}

}  // namespace

extern "C" {

// ---- Event ---------------------------------------------------------------------------------------

void DDS_EventQosPolicy_initialize(struct DDS_EventQosPolicy *self) { eventDefaults(*self, 0); }
void DDS_EventQosPolicy_get_default(struct DDS_EventQosPolicy *self) { eventDefaults(*self, kEventMask); }
void DDS_EventQosPolicy_finalize(struct DDS_EventQosPolicy *self) { DDS_ThreadSettings_t_finalize(&self->thread); }

struct DDS_EventQosPolicy *DDS_EventQosPolicy_copy(struct DDS_EventQosPolicy *self,
                                                   const struct DDS_EventQosPolicy *src)
{
    // The name is passed as a literal because __func__ inside the shared template would log the
    // template's name instead of this one.
    return copyPolicy("DDS_EventQosPolicy_copy", self, src);
}

DDS_Boolean DDS_EventQosPolicy_equals(const struct DDS_EventQosPolicy *a, const struct DDS_EventQosPolicy *b)
{
    return equalsWithNull<Event>(a, b, eventMembersEqual);
}

// Checks run in order and stop at the first failure, so one call logs at most one inconsistency.
DDS_Boolean DDS_EventQosPolicy_is_consistentI(const struct DDS_EventQosPolicy *self)
{
    const char *const kFunction = __func__;
    if (!isStrictInstanceCount(self->initial_count)) {
        return result(fail(kFunction, "initial_count"));
    }
    if (!isInstanceCount(self->max_count)) {
        return result(fail(kFunction, "max_count"));
    }
    // A negative maximum that passed the previous check sets no limit to compare with. The
    // defaults, 256 and unlimited, therefore pass, whereas 256 with a maximum of 100 is refused.
    if (self->max_count >= 0 && self->initial_count > self->max_count) {
        return result(failPair(kFunction, "max_count", "initial_count"));
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_EventQosPolicy_save(const struct DDS_EventQosPolicy *self, const struct DDS_EventQosPolicy *base,
                             DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    // A policy equal to its base writes nothing, not even an empty element; without a base the
    // element is written in full.
    if (saveFailed(context) || (base != nullptr && DDS_EventQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("event", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_ThreadSettings_save("thread", &self->thread, BASE_OF(thread), print_private, context);
    // Once the context reports a failure, output stops here and the closing tag is not written.
    if (saveFailed(context)) {
        return;
    }
    DDS_XMLHelper_save_long("initial_count", self->initial_count, BASE_OF(initial_count), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_length("max_count", self->max_count, BASE_OF(max_count), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("event", DDS_XML_TAG_CLOSE_BLOCK, context);
}

void DDS_EventQosPolicy_to_facade_property(const struct DDS_EventQosPolicy *self,
                                           struct DAVEParticipantFacadeProperty *facade)
{
    DAVEParticipantFacadeThreads &threads = facade->threads;
    toThread(threads.eventThread, self->thread);
    // Initial and maximum counts fill the first two growth values; the third is fixed at -1 and is
    // not read on the way back. The defaults give 256, -1, -1.
    threads.eventPoolGrowth = {self->initial_count, self->max_count, -1};
}

void DDS_EventQosPolicy_from_facade_property(struct DDS_EventQosPolicy *self,
                                             const struct DAVEParticipantFacadeProperty *facade)
{
    const DAVEParticipantFacadeThreads &threads = facade->threads;
    fromThread(self->thread, threads.eventThread);
    self->initial_count = threads.eventPoolGrowth.initial;
    self->max_count = threads.eventPoolGrowth.maximal;
}

// ---- Receiver pool -------------------------------------------------------------------------------

void DDS_ReceiverPoolQosPolicy_initialize(struct DDS_ReceiverPoolQosPolicy *self) { poolDefaults(*self, 0); }
void DDS_ReceiverPoolQosPolicy_get_default(struct DDS_ReceiverPoolQosPolicy *self) { poolDefaults(*self, kEventMask); }
void DDS_ReceiverPoolQosPolicy_finalize(struct DDS_ReceiverPoolQosPolicy *self)
{
    DDS_ThreadSettings_t_finalize(&self->thread);
}

struct DDS_ReceiverPoolQosPolicy *DDS_ReceiverPoolQosPolicy_copy(struct DDS_ReceiverPoolQosPolicy *self,
                                                                 const struct DDS_ReceiverPoolQosPolicy *src)
{
    return copyPolicy("DDS_ReceiverPoolQosPolicy_copy", self, src);
}

DDS_Boolean DDS_ReceiverPoolQosPolicy_equals(const struct DDS_ReceiverPoolQosPolicy *a,
                                             const struct DDS_ReceiverPoolQosPolicy *b)
{
    return equalsWithNull<Pool>(a, b, poolMembersEqual);
}

DDS_Boolean DDS_ReceiverPoolQosPolicy_is_consistentI(const struct DDS_ReceiverPoolQosPolicy *self)
{
    const char *const kFunction = __func__;
    if (!within(self->initial_receive_threads, 1, kMaxThreads)) {
        return result(fail(kFunction, "initial_receive_threads"));
    }
    // Runs before the range check on the maximum. Since the initial count is at least 1 here, a
    // maximum of 0 is reported as a conflict between the two members, and the range check below is
    // left to catch values above 10000.
    if (self->max_receive_threads != -1 && self->initial_receive_threads > self->max_receive_threads) {
        return result(failPair(kFunction, "initial_receive_threads", "max_receive_threads"));
    }
    if (self->max_receive_threads != -1 && !within(self->max_receive_threads, 1, kMaxThreads)) {
        return result(fail(kFunction, "max_receive_threads"));
    }
    // DDS_LENGTH_AUTO is accepted ahead of the range test, as it is the default and stands for no
    // explicit size.
    if (self->buffer_size != DDS_LENGTH_AUTO && !within(self->buffer_size, 1, kMaxReceiveBuffer)) {
        return result(fail(kFunction, "buffer_size"));
    }
    if (!powerOfTwoUpTo1024(self->buffer_alignment)) {
        return result(fail(kFunction, "alignment"));
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_ReceiverPoolQosPolicy_save(const struct DDS_ReceiverPoolQosPolicy *self,
                                    const struct DDS_ReceiverPoolQosPolicy *base, DDS_Boolean print_private,
                                    struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && DDS_ReceiverPoolQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("receiver_pool", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_ThreadSettings_save("thread", &self->thread, BASE_OF(thread), print_private, context);
    if (saveFailed(context)) {
        return;
    }
    // When base is null the first test decides and baseValue is not read, which matters because
    // BASE_OF then passes null.
    auto differs = [base](DDS_Long value, const DDS_Long *baseValue) { return base == nullptr || value != *baseValue; };
    saveCommented(differs(self->initial_receive_threads, BASE_OF(initial_receive_threads)),
                  print_private || self->initial_receive_threads != 4, context, [&] {
                      // Null is passed as the base value because saveCommented has already
                      // compared the member with the base.
                      DDS_XMLHelper_save_long("initial_receive_threads", self->initial_receive_threads, nullptr,
                                              DDS_BOOLEAN_FALSE, context);
                  });
    saveCommented(differs(self->max_receive_threads, BASE_OF(max_receive_threads)),
                  print_private || self->max_receive_threads != -1, context, [&] {
                      DDS_XMLHelper_save_long("max_receive_threads", self->max_receive_threads, nullptr,
                                              DDS_BOOLEAN_FALSE, context);
                  });
    DDS_XMLHelper_save_long("buffer_size", self->buffer_size, BASE_OF(buffer_size), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_long("buffer_alignment", self->buffer_alignment, BASE_OF(buffer_alignment), DDS_BOOLEAN_FALSE,
                            context);
    // Timestamps are on by default, so without private printing this appears only when they are
    // off and the base differs.
    saveCommented(base == nullptr || self->is_timestamp_enabled != base->is_timestamp_enabled,
                  print_private || !self->is_timestamp_enabled, context, [&] {
                      DDS_XMLHelper_save_bool("is_timestamp_enabled", self->is_timestamp_enabled, nullptr,
                                              DDS_BOOLEAN_FALSE, context);
                  });
    DDS_XMLHelper_save_tag("receiver_pool", DDS_XML_TAG_CLOSE_BLOCK, context);
}

void DDS_ReceiverPoolQosPolicy_to_facade_property(const struct DDS_ReceiverPoolQosPolicy *self,
                                                  struct DAVEParticipantFacadeProperty *facade)
{
    DAVEParticipantFacadeThreads &threads = facade->threads;
    // The facade flag has the opposite sense: it is set when timestamps are disabled. Just this
    // one bit is changed, so receiverFlags must already hold a valid value and its other bits are
    // kept.
    if (self->is_timestamp_enabled) {
        threads.receiverFlags &= ~DAVE_RECEIVER_FLAG_NO_TIMESTAMP;
    } else {
        threads.receiverFlags |= DAVE_RECEIVER_FLAG_NO_TIMESTAMP;
    }
    toThread(threads.receiveThread, self->thread);
    threads.receiveBufferSize = self->buffer_size;
    threads.receiveBufferAlignment = self->buffer_alignment;
    threads.receiveThreadGrowth = {self->initial_receive_threads, self->max_receive_threads, -1};
}

void DDS_ReceiverPoolQosPolicy_from_facade_property(struct DDS_ReceiverPoolQosPolicy *self,
                                                    const struct DAVEParticipantFacadeProperty *facade)
{
    const DAVEParticipantFacadeThreads &threads = facade->threads;
    // Undoes the inversion made in the other direction: a cleared flag means timestamps are
    // enabled.
    self->is_timestamp_enabled = result((threads.receiverFlags & DAVE_RECEIVER_FLAG_NO_TIMESTAMP) == 0);
    fromThread(self->thread, threads.receiveThread);
    self->buffer_size = threads.receiveBufferSize;
    self->buffer_alignment = threads.receiveBufferAlignment;
    self->initial_receive_threads = threads.receiveThreadGrowth.initial;
    self->max_receive_threads = threads.receiveThreadGrowth.maximal;
}

// ---- Database ------------------------------------------------------------------------------------

void DDS_DatabaseQosPolicy_initialize(struct DDS_DatabaseQosPolicy *self) { databaseDefaults(*self, 0); }
void DDS_DatabaseQosPolicy_get_default(struct DDS_DatabaseQosPolicy *self) { databaseDefaults(*self, kDatabaseMask); }
void DDS_DatabaseQosPolicy_finalize(struct DDS_DatabaseQosPolicy *self) { DDS_ThreadSettings_t_finalize(&self->thread); }

struct DDS_DatabaseQosPolicy *DDS_DatabaseQosPolicy_copy(struct DDS_DatabaseQosPolicy *self,
                                                         const struct DDS_DatabaseQosPolicy *src)
{
    return copyPolicy("DDS_DatabaseQosPolicy_copy", self, src);
}

DDS_Boolean DDS_DatabaseQosPolicy_equals(const struct DDS_DatabaseQosPolicy *a, const struct DDS_DatabaseQosPolicy *b)
{
    return result(DDS_ThreadSettings_is_equal(&a->thread, &b->thread) && databaseMembersEqual(*a, *b));
}

DDS_Boolean DDS_DatabaseQosPolicy_is_consistentI(const struct DDS_DatabaseQosPolicy *self)
{
    const char *const kFunction = __func__;
    // Zero is allowed and no upper limit is applied, unlike the two cleanup periods, which must
    // also satisfy the FiniteDelay bound.
    if (compare(self->shutdown_timeout, kZero) < 0) {
        return result(fail(kFunction, "shutdown_timeout"));
    }
    if (!inBound(self->cleanup_period, DurationBound::FiniteDelay)) {
        return result(fail(kFunction, "cleanup_period"));
    }
    if (!inBound(self->shutdown_cleanup_period, DurationBound::FiniteDelay)) {
        return result(fail(kFunction, "shutdown_cleanup_period"));
    }
    if (!within(self->initial_records, 1, kMaxRecords)) {
        return result(fail(kFunction, "initial_records"));
    }
    if (!within(self->max_skiplist_level, 1, kMaxSkipListLevel)) {
        return result(fail(kFunction, "max_skiplist_level"));
    }
    if (!within(self->table_allocation_block_size, 1, kMaxRecords)) {
        return result(fail(kFunction, "table_allocation_block_size"));
    }
    if (!isStrictCount(self->initial_weak_references)) {
        return result(fail(kFunction, "initial_weak_references"));
    }
    // Skipped for a negative maximum, which is left to the next check. The default initial value
    // of 2049 passes with an unlimited maximum but is refused with a maximum of 1000.
    if (self->max_weak_references >= 0 && self->initial_weak_references > self->max_weak_references) {
        return result(failPair(kFunction, "initial_weak_references", "max_weak_references"));
    }
    if (!isCount(self->max_weak_references)) {
        return result(fail(kFunction, "max_weak_references"));
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DatabaseQosPolicy_save(const struct DDS_DatabaseQosPolicy *self, const struct DDS_DatabaseQosPolicy *base,
                                DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    // base is tested first because DDS_DatabaseQosPolicy_equals dereferences both of its
    // arguments.
    if (saveFailed(context) || (base != nullptr && DDS_DatabaseQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("database", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_ThreadSettings_save("thread", &self->thread, BASE_OF(thread), print_private, context);
    if (saveFailed(context)) {
        return;
    }
    DDS_Duration_save("shutdown_timeout", &self->shutdown_timeout, BASE_OF(shutdown_timeout), DDS_BOOLEAN_FALSE,
                      context);
    DDS_Duration_save("cleanup_period", &self->cleanup_period, BASE_OF(cleanup_period), DDS_BOOLEAN_FALSE, context);
    DDS_Duration_save("shutdown_cleanup_period", &self->shutdown_cleanup_period, BASE_OF(shutdown_cleanup_period),
                      DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_long("initial_records", self->initial_records, BASE_OF(initial_records), DDS_BOOLEAN_FALSE,
                            context);
    DDS_XMLHelper_save_long("max_skiplist_level", self->max_skiplist_level, BASE_OF(max_skiplist_level),
                            DDS_BOOLEAN_FALSE, context);
    // With no base and private printing off, the default 48 is omitted and 64 is written as a
    // comment.
    saveCommented(base == nullptr || self->table_allocation_block_size != base->table_allocation_block_size,
                  print_private || self->table_allocation_block_size != 48, context, [&] {
                      DDS_XMLHelper_save_long("table_allocation_block_size", self->table_allocation_block_size,
                                              nullptr, DDS_BOOLEAN_FALSE, context);
                  });
    DDS_XMLHelper_save_length("max_weak_references", self->max_weak_references, BASE_OF(max_weak_references),
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_long("initial_weak_references", self->initial_weak_references, BASE_OF(initial_weak_references),
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("database", DDS_XML_TAG_CLOSE_BLOCK, context);
}

void DDS_DatabaseQosPolicy_to_facade_property(const struct DDS_DatabaseQosPolicy *self,
                                              struct DAVEParticipantFacadeProperty *facade)
{
    // The regular cleanup_period does not go this way; it becomes purgePeriod in the
    // active-database property.
    facade->threads.shutdownPurgePeriod = toNtp(self->shutdown_cleanup_period);
}

void DDS_DatabaseQosPolicy_from_facade_property(struct DDS_DatabaseQosPolicy *self,
                                                const struct DAVEParticipantFacadeProperty *facade)
{
    // No other member is touched, so restoring the policy also takes the conversion from the
    // active-database property. Neither conversion carries shutdown_timeout.
    self->shutdown_cleanup_period = fromNtp(facade->threads.shutdownPurgePeriod);
}

void DDS_DatabaseQosPolicy_to_active_database_property(const struct DDS_DatabaseQosPolicy *self,
                                                       struct DAVEActiveDatabaseProperty *property, const char *name)
{
    // Built once, on the first call, and then copied whole, so nothing left in property from
    // earlier use survives.
    static const DAVEActiveDatabaseProperty kTemplate = activeDatabaseTemplate();
    *property = kTemplate;
    property->tableBlockSize = self->table_allocation_block_size;
    property->initialWeakReferences = self->initial_weak_references;
    // Any negative limit is reduced to the single value -1.
    property->maxWeakReferences = self->max_weak_references < 0 ? -1 : self->max_weak_references;
    // The level is capped before narrowing so that a large value cannot wrap in eight bits: 40
    // becomes 31 and the default 7 stays 7.
    property->skipListLevel = static_cast<uint8_t>(std::min(self->max_skiplist_level, kMaxSkipListLevel));
    property->initialRecords = self->initial_records;
    property->threadOptions = self->thread.mask;
    property->threadPriority = self->thread.priority;
    property->threadStackSize = self->thread.stack_size;
    DDS_ThreadSettings_cpuListToBitmap(&property->cpuBitmap, &self->thread);
    property->purgePeriod = toNtp(self->cleanup_period);
    // A null name keeps the one from the template. The copy is given the size of the destination
    // array.
    if (name != nullptr) {
        VOXOsapiUtility_strcpy(property->name, sizeof(property->name), name);
    }
}

void DDS_DatabaseQosPolicy_from_active_database_property(struct DDS_DatabaseQosPolicy *self,
                                                         const struct DAVEActiveDatabaseProperty *property)
{
    self->table_allocation_block_size = property->tableBlockSize;
    self->initial_weak_references = property->initialWeakReferences;
    // The property has its own constant for an unlimited count, which is translated to the DDS one
    // here; other values pass unchanged.
    self->max_weak_references = property->maxWeakReferences == DAVE_ACTIVE_DATABASE_WEAK_REFERENCES_UNLIMITED
                                        ? DDS_LENGTH_UNLIMITED
                                        : property->maxWeakReferences;
    // A level that was capped on the way out comes back as the capped value, not the original.
    self->max_skiplist_level = property->skipListLevel;
    self->initial_records = property->initialRecords;
    self->thread.mask = property->threadOptions;
    self->thread.priority = property->threadPriority;
    self->thread.stack_size = property->threadStackSize;
    DDS_ThreadSettings_CpuListFromBitmap(&property->cpuBitmap, &self->thread);
    self->cleanup_period = fromNtp(property->purgePeriod);
}

// ---- Exclusive area ------------------------------------------------------------------------------

void DDS_ExclusiveAreaQosPolicy_finalize(struct DDS_ExclusiveAreaQosPolicy *) {}

void DDS_ExclusiveAreaQosPolicy_get_default(struct DDS_ExclusiveAreaQosPolicy *self)
{
    self->use_shared_exclusive_area = DDS_BOOLEAN_FALSE;
    // The save function treats -1 as the default level and leaves it out unless private members
    // are printed.
    self->level = -1;
}

DDS_Boolean DDS_ExclusiveAreaQosPolicy_equals(const struct DDS_ExclusiveAreaQosPolicy *a,
                                              const struct DDS_ExclusiveAreaQosPolicy *b)
{
    // Two nulls are equal and one null is not. The check is written out here because this policy
    // has no thread settings and so cannot use equalsWithNull.
    if (a == nullptr || b == nullptr) {
        return result(a == b);
    }
    return result(a->use_shared_exclusive_area == b->use_shared_exclusive_area && a->level == b->level);
}

void DDS_ExclusiveAreaQosPolicy_save(const struct DDS_ExclusiveAreaQosPolicy *self,
                                     const struct DDS_ExclusiveAreaQosPolicy *base, DDS_Boolean as_comment,
                                     DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && DDS_ExclusiveAreaQosPolicy_equals(self, base))) {
        return;
    }
    // Wraps the whole element in one comment, closed after the end tag. The flag also decides
    // below whether level needs a comment of its own.
    if (as_comment) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag("exclusive_area", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_bool("use_shared_exclusive_area", self->use_shared_exclusive_area,
                            BASE_OF(use_shared_exclusive_area), DDS_BOOLEAN_FALSE, context);
    // Level is written when it is worth showing and differs from the base. With no base and
    // as_comment false, a level of 5 gets its own comment inside the element, while -1 appears
    // only with private printing.
    if ((print_private || self->level != -1) && (base == nullptr || self->level != base->level)) {
        // A comment cannot nest: inside a commented element the level is written plainly.
        if (!as_comment) {
            DDS_XMLHelper_save_comment_open(context);
        }
        DDS_XMLHelper_save_long("level", self->level, nullptr, DDS_BOOLEAN_FALSE, context);
        if (!as_comment) {
            DDS_XMLHelper_save_comment_close(context);
        }
    }
    DDS_XMLHelper_save_tag("exclusive_area", DDS_XML_TAG_CLOSE_BLOCK, context);
    if (as_comment) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

}  // extern "C"
