/* The monitoring property records: defaults, copies that borrow or own their QoS records, equality,
 * and the conversion from the participant factory's monitoring policy. */
#include "redevadi/monitoring/vox_monitoring.h"
#include "monitoring/vox_monitoring_impl.h"

#include <cstring>

#include "common/vox_monitoring_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/provider/dds_c_qos_provider.h"
#include "redevadi/kova_config/kova_config_logger.h"

namespace {

// Enters the records only through VOX_THREAD_SETTINGS_DEFAULT below, as the second member of the
// default thread settings.
constexpr DDS_Long kThreadPriorityDefault = -9999999;
// Starting level for all four forwarding levels, on the same KOVA_Config_SyslogVerbosity scale
// that the logger query further down converts to.
constexpr KOVA_Config_SyslogVerbosity kWarning = 31;

// The initializer is positional, so its entries have to follow the member order of
// DDS_ThreadSettings_t. It is a macro so that it can be nested inside the braces of
// VOX_MonitoringProperty_t_DEFAULT, once for each of the four sub-records.
#define VOX_THREAD_SETTINGS_DEFAULT \
    {0, kThreadPriorityDefault, -1, DDS_SEQUENCE_INITIALIZER, static_cast<DDS_ThreadSettingsCpuRotationKind>(0), 0}

/* Helpers log on behalf of the operation that called them: `function` is its name. */
#define LOG_FOR_CALLER(TEMPLATE, FORMAT, ...) \
    DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_MONITORING, TEMPLATE, FORMAT, ##__VA_ARGS__)

// The logging macro picks up the parameter called `function` by name, so each helper that logs
// through it must have a parameter or variable spelled that way.
bool badParameter(const char *function, const char *what)
{
    LOG_FOR_CALLER(VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", what);
    return false;
}

/* Replaces *slot with a copy of value (NULL frees it); FALSE when the copy fails. */
bool replaceString(char **slot, const char *value)
{
    // NULL has to be handled before the replace call, because the last line reads a null result as
    // a failed copy. Clearing a name is a success here, so an absent application name can be
    // copied like any other value.
    if (value == nullptr) {
        DDS_String_free(*slot);
        *slot = nullptr;
        return true;
    }
    return DDS_String_replace(slot, value) != nullptr;
}

// Only logs; the caller still has to return its own failure value. Nested copies each add a line,
// so one failed writer QoS copy shows up under the sub-record's function and again under the
// property's.
void copyFailed(const char *function, const char *what)
{
    LOG_FOR_CALLER(VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", what);
}

/* The QoS kinds a property can own: their type name and operations. */
template <typename Qos>
struct QosOps;

// The primary template is declared without a body, so using the helpers below with a QoS type that
// has no specialization fails to compile. A new QoS kind needs all five members: kName,
// initialize, finalize, copy and equals.
template <>
struct QosOps<DDS_DomainParticipantQos> {
    // This is a printf format, not a plain name: it is passed as the FORMAT argument of the
    // allocation log, and its %zu consumes sizeof(Qos).
    static constexpr const char *kName = "'struct DDS_DomainParticipantQos' with size %zu";
    static DDS_ReturnCode_t initialize(DDS_DomainParticipantQos *q) { return DDS_DomainParticipantQos_initialize(q); }
    static DDS_ReturnCode_t finalize(DDS_DomainParticipantQos *q) { return DDS_DomainParticipantQos_finalize(q); }
    static DDS_ReturnCode_t copy(DDS_DomainParticipantQos *to, const DDS_DomainParticipantQos *from)
    {
        return DDS_DomainParticipantQos_copy(to, from);
    }
    static bool equals(const DDS_DomainParticipantQos *a, const DDS_DomainParticipantQos *b)
    {
        // The C function answers with a DDS_Boolean; comparing it with DDS_BOOLEAN_FALSE turns it
        // into the bool that qosEquals returns.
        return DDS_DomainParticipantQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE) != DDS_BOOLEAN_FALSE;
    }
};

template <>
struct QosOps<DDS_PublisherQos> {
    static constexpr const char *kName = "'struct DDS_PublisherQos' with size %zu";
    static DDS_ReturnCode_t initialize(DDS_PublisherQos *q) { return DDS_PublisherQos_initialize(q); }
    static DDS_ReturnCode_t finalize(DDS_PublisherQos *q) { return DDS_PublisherQos_finalize(q); }
    static DDS_ReturnCode_t copy(DDS_PublisherQos *to, const DDS_PublisherQos *from)
    {
        return DDS_PublisherQos_copy(to, from);
    }
    static bool equals(const DDS_PublisherQos *a, const DDS_PublisherQos *b)
    {
        return DDS_PublisherQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE) != DDS_BOOLEAN_FALSE;
    }
};

// Serves three owners: the periodic, event and logging records each hold a writer_qos of this
// type.
template <>
struct QosOps<DDS_DataWriterQos> {
    static constexpr const char *kName = "'struct DDS_DataWriterQos' with size %zu";
    static DDS_ReturnCode_t initialize(DDS_DataWriterQos *q) { return DDS_DataWriterQos_initialize(q); }
    static DDS_ReturnCode_t finalize(DDS_DataWriterQos *q) { return DDS_DataWriterQos_finalize(q); }
    static DDS_ReturnCode_t copy(DDS_DataWriterQos *to, const DDS_DataWriterQos *from)
    {
        return DDS_DataWriterQos_copy(to, from);
    }
    static bool equals(const DDS_DataWriterQos *a, const DDS_DataWriterQos *b)
    {
        return DDS_DataWriterQos_equals_w_params(a, b, DDS_BOOLEAN_FALSE) != DDS_BOOLEAN_FALSE;
    }
};

/* A new, initialized QoS record from the core heap; NULL (logged) on failure. */
template <typename Qos>
Qos *newQos(const char *function, const char *member)
{
    // Used by the deep copy when the target has no record yet. The caller becomes the owner and
    // releases the result with deleteQos, which undoes both the initialize and the allocation.
    Qos *qos = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&qos, Qos)) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, QosOps<Qos>::kName, sizeof(Qos));
        return nullptr;
    }
    // Zeroing first means that initialize never depends on what the allocation left in the memory.
    std::memset(static_cast<void *>(qos), 0, sizeof(Qos));
    // A record that failed to initialize is freed without a finalize, since finalize is meant for
    // records whose initialize succeeded.
    if (QosOps<Qos>::initialize(qos) != DDS_RETCODE_OK) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", member);
        VOXOsapiHeap_freeStructure(qos);
        return nullptr;
    }
    return qos;
}

/* Finalizes and frees an owned record; FALSE when the finalize failed (freed all the same). */
template <typename Qos>
bool deleteQos(const char *function, Qos *qos, const char *member)
{
    // Having nothing to delete counts as success, so callers can pass pointers that were never
    // filled without testing them first.
    if (qos == nullptr) {
        return true;
    }
    // The result is saved before the memory goes, because the record is freed on both paths and
    // the caller still needs to learn of the failure. The pointer comes in by value, so the caller
    // must clear its own copy if it keeps one.
    const bool finalized = QosOps<Qos>::finalize(qos) == DDS_RETCODE_OK;
    if (!finalized) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s", member);
    }
    VOXOsapiHeap_freeStructure(qos);
    return finalized;
}

/* One QoS pointer: shallow shares it; deep gives the target an owned copy (or none). */
template <typename Qos>
bool copyQos(const char *function, Qos *&target, Qos *source, bool shallow, const char *member)
{
    // The old pointer is overwritten without being released, so the target must not own a record
    // at this point. Afterwards both sides point at the same record, and it has to outlive the
    // target's use of it.
    if (shallow) {
        target = source;
        return true;
    }
    // Deep mode treats whatever the target holds as its own. A target that merely borrows a record
    // must be finalized shallow before a deep copy, otherwise the lender's record would be deleted
    // here or overwritten below.
    if (source == nullptr) {
        if (target != nullptr) {
            const bool ok = deleteQos(function, target, member);
            // The record has been freed even when its finalize failed, so the pointer is cleared
            // before the result is returned.
            target = nullptr;
            return ok;
        }
        return true;
    }
    // An existing record is reused and overwritten in place; a new one is made only when the
    // target has none. That keeps repeated deep copies into the same target from allocating again.
    if (target == nullptr) {
        target = newQos<Qos>(function, member);
        if (target == nullptr) {
            return false;
        }
    }
    // A failure is not logged here but by the callers, through copyFailed. A record just made
    // stays in the target in that case, so the target's deep finalize still has to release it.
    return QosOps<Qos>::copy(target, source) == DDS_RETCODE_OK;
}

// Compares contents, not addresses, so two records at different addresses can be equal. When
// either pointer is null, the comparison a == b is true only if both are: null with null is equal,
// null with a record is not.
template <typename Qos>
bool qosEquals(const Qos *a, const Qos *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return QosOps<Qos>::equals(a, b);
}

bool durationEquals(const DDS_Duration_t &a, const DDS_Duration_t &b)
{
    return a.sec == b.sec && a.nanosec == b.nanosec;
}

bool threadEquals(const DDS_ThreadSettings_t &a, const DDS_ThreadSettings_t &b)
{
    return DDS_ThreadSettings_is_equal(&a, &b) != DDS_BOOLEAN_FALSE;
}

// The target's thread settings must already be initialized, since the copy writes into an existing
// record. Every sub-record copy goes through here, and they are copied rather than shared in
// shallow mode too.
bool copyThread(const char *function, DDS_ThreadSettings_t &to, const DDS_ThreadSettings_t &from)
{
    if (DDS_ThreadSettings_t_copy(&to, &from) == nullptr) {
        copyFailed(function, "thread_setting");
        return false;
    }
    return true;
}

/* Sets a record with thread settings of its own to its default value. */
template <typename Record>
void initializeThreadRecord(const char *function, Record *self, const Record &initial)
{
    // After this check the record is overwritten without releasing anything it held, so it must be
    // raw memory or already finalized. A live record would lose its thread settings and any QoS it
    // owns.
    if (self == nullptr) {
        badParameter(function, "self");
        return;
    }
    // The byte copy gives every member its default, including a null writer_qos where the record
    // has one. The thread settings are then set up again by their own initializer, so the record
    // does not rely on a byte copy of the default's CPU list sequence.
    std::memcpy(static_cast<void *>(self), &initial, sizeof(*self));
    DDS_ThreadSettings_t_initialize(&self->thread_setting);
}

/* Copies a record with a writer QoS: its thread settings, then its plain members (copyMembers),
 * then its writer QoS. */
template <typename Record, typename CopyMembers>
Record *copyWriterRecord(const char *function, Record *self, const Record *from, DDS_Boolean shallow,
                         CopyMembers copyMembers)
{
    // self must be initialized already, because the thread settings and, in deep mode, the QoS are
    // copied into what it holds. When both pointers are null, the log names self.
    if (self == nullptr || from == nullptr) {
        badParameter(function, self == nullptr ? "self" : "from");
        return nullptr;
    }
    // Done before the other members, so a failure here leaves the plain members and the QoS
    // pointer of self as they were.
    if (!copyThread(function, self->thread_setting, from->thread_setting)) {
        return nullptr;
    }
    copyMembers(*self, *from);
    // The plain members already hold the new values when this fails, and nothing is rolled back.
    // After a null result the caller should regard self as partly copied and still finalize it.
    if (!copyQos(function, self->writer_qos, from->writer_qos, shallow != DDS_BOOLEAN_FALSE, "writer_qos")) {
        copyFailed(function, "writer_qos");
        return nullptr;
    }
    return self;
}

/* The publication settings the event and logging records share. */
template <typename Record>
void copyPublication(Record &to, const Record &from)
{
    // Members are matched by name, so a record type needs these four to be usable here. The
    // finalize functions call this too, with the default record as the source, to reset them.
    to.publication_period = from.publication_period;
    to.concurrency_level = from.concurrency_level;
    to.initial_memory_size = from.initial_memory_size;
    to.gc_threshold = from.gc_threshold;
}

template <typename Record>
bool publicationEquals(const Record &left, const Record &right)
{
    return durationEquals(left.publication_period, right.publication_period) &&
           left.concurrency_level == right.concurrency_level &&
           left.initial_memory_size == right.initial_memory_size && left.gc_threshold == right.gc_threshold;
}

/* The members every sub-record with a writer QoS shares: its thread settings and its writer QoS. */
template <typename Record>
void finalizeWriterRecord(const char *function, Record *self, bool shallow)
{
    // The thread settings belong to the record in both modes, so they are finalized whatever
    // `shallow` says.
    DDS_ThreadSettings_t_finalize(&self->thread_setting);
    // Only an owned QoS is deleted; in shallow mode it belongs to someone else and only the
    // pointer is dropped. A failed finalize is logged by deleteQos and goes no further, since the
    // callers return nothing.
    if (!shallow) {
        deleteQos(function, self->writer_qos, "writer_qos");
    }
    // With the pointer cleared, a later finalize finds no QoS to delete, and a later deep copy
    // makes a new record instead of writing into a freed one.
    self->writer_qos = nullptr;
}

}  // namespace

extern "C" {

// The values are positional and must follow the member order of the structs. The property starts
// on domain 2 with no name and no QoS records; periodic polling is every 5 seconds, event and
// logging publication every 1 second, and the dispatcher has periods of 10, 2 and 15 seconds. The
// initialize functions copy this record whole and the finalize functions read single members back
// from it, so a change here affects both.
const struct VOX_MonitoringProperty_t VOX_MonitoringProperty_t_DEFAULT = {
        2,
        nullptr,
        nullptr,
        nullptr,
        {{kWarning, kWarning, kWarning, kWarning}, VOX_THREAD_SETTINGS_DEFAULT, nullptr, {1, 0}, 5, 10240, 10, 1024,
         128},
        {{5, 0}, VOX_THREAD_SETTINGS_DEFAULT, nullptr},
        {{1, 0}, VOX_THREAD_SETTINGS_DEFAULT, nullptr, 5, 10240, 10, 3, 0},
        {{10, 0}, {2, 0}, {15, 0}, VOX_THREAD_SETTINGS_DEFAULT},
        DDS_SEQUENCE_INITIALIZER,
        DDS_SEQUENCE_INITIALIZER};

// ---- Verbosity setting ---------------------------------------------------------------------------

void VOX_MonitoringLoggingVerbositySetting_t_initialize(struct VOX_MonitoringLoggingVerbositySetting_t *self)
{
    // The levels come from the logging defaults, so a setting initialized alone matches the one
    // inside a freshly initialized property.
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    *self = VOX_MonitoringProperty_t_DEFAULT.logging.forwarding_level;
}

// All four levels are plain values, so struct assignment copies everything and self needs no
// initialization first. Only a null argument makes it fail.
struct VOX_MonitoringLoggingVerbositySetting_t *VOX_MonitoringLoggingVerbositySetting_t_copy(
        struct VOX_MonitoringLoggingVerbositySetting_t *self, const struct VOX_MonitoringLoggingVerbositySetting_t *from)
{
    if (self == nullptr || from == nullptr) {
        badParameter(__func__, self == nullptr ? "self" : "from");
        return nullptr;
    }
    *self = *from;
    return self;
}

void VOX_MonitoringLoggingVerbositySetting_t_finalize(struct VOX_MonitoringLoggingVerbositySetting_t *self)
{
    // The setting holds nothing that needs releasing, so its levels stay as they are; only a null
    // pointer is reported.
    if (self == nullptr) {
        badParameter(__func__, "self");
    }
}

DDS_Boolean VOX_MonitoringLoggingVerbositySetting_t_equals(const struct VOX_MonitoringLoggingVerbositySetting_t *left,
                                                           const struct VOX_MonitoringLoggingVerbositySetting_t *right)
{
    // Null is a legal argument for the equality functions and is not logged: two null pointers are
    // equal, and one null pointer differs from any record. The other _equals functions follow the
    // same rule.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->middleware == right->middleware && left->security_event == right->security_event &&
                           left->service == right->service && left->user == right->user
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

void VOX_MonitoringLoggingVerbositySetting_t_get_from_logger(struct VOX_MonitoringLoggingVerbositySetting_t *self,
                                                             struct KOVA_Config_Logger *logger)
{
    // With either pointer null, the levels already in self stay unchanged.
    if (self == nullptr || logger == nullptr) {
        badParameter(__func__, self == nullptr ? "self" : "logger");
        return;
    }
    // Two steps per facility: the logger gives its own verbosity for that facility, and the result
    // is converted to the syslog scale in which the forwarding levels are kept. The logger is only
    // read.
    const auto level = [logger](KOVA_Config_LogFacility facility) {
        return KOVA_Config_SyslogVerbosity_from_log_verbosity(
                KOVA_Config_Logger_get_verbosity_by_facility(logger, facility));
    };
    self->middleware = level(KOVA_CONFIG_LOG_FACILITY_MIDDLEWARE);
    self->security_event = level(KOVA_CONFIG_LOG_FACILITY_SECURITY_EVENT);
    self->service = level(KOVA_CONFIG_LOG_FACILITY_SERVICE);
    self->user = level(KOVA_CONFIG_LOG_FACILITY_USER);
}

// ---- Command dispatcher --------------------------------------------------------------------------

void VOX_MonitoringCommandDispatcherProperty_t_initialize(struct VOX_MonitoringCommandDispatcherProperty_t *self)
{
    // The shared helper fits although this record has no writer QoS, because it relies on nothing
    // but a thread_setting member.
    initializeThreadRecord(__func__, self, VOX_MonitoringProperty_t_DEFAULT.command_dispatcher);
}

struct VOX_MonitoringCommandDispatcherProperty_t *VOX_MonitoringCommandDispatcherProperty_t_copy(
        struct VOX_MonitoringCommandDispatcherProperty_t *self,
        const struct VOX_MonitoringCommandDispatcherProperty_t *from)
{
    // Written out instead of using copyWriterRecord, which needs a writer_qos member. With no QoS
    // pointer to share there is no shallow variant either.
    if (self == nullptr || from == nullptr) {
        badParameter(__func__, self == nullptr ? "self" : "from");
        return nullptr;
    }
    // The only step that can fail once the arguments are checked, so it runs first: on failure the
    // three periods keep their old values.
    if (!copyThread(__func__, self->thread_setting, from->thread_setting)) {
        return nullptr;
    }
    self->library_period_1 = from->library_period_1;
    self->library_period_2 = from->library_period_2;
    self->library_period_3 = from->library_period_3;
    return self;
}

void VOX_MonitoringCommandDispatcherProperty_t_finalize(struct VOX_MonitoringCommandDispatcherProperty_t *self)
{
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    // The thread settings are released and the periods go back to 10, 2 and 15 seconds. The thread
    // settings themselves are not set to their defaults again, so the record needs an initialize
    // before it is reused.
    DDS_ThreadSettings_t_finalize(&self->thread_setting);
    self->library_period_1 = VOX_MonitoringProperty_t_DEFAULT.command_dispatcher.library_period_1;
    self->library_period_2 = VOX_MonitoringProperty_t_DEFAULT.command_dispatcher.library_period_2;
    self->library_period_3 = VOX_MonitoringProperty_t_DEFAULT.command_dispatcher.library_period_3;
}

DDS_Boolean VOX_MonitoringCommandDispatcherProperty_t_equals(
        const struct VOX_MonitoringCommandDispatcherProperty_t *left,
        const struct VOX_MonitoringCommandDispatcherProperty_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The thread settings and all three periods take part. Durations are compared field by field
    // and not normalized, so {1, 0} and {0, 1000000000} count as different.
    return threadEquals(left->thread_setting, right->thread_setting) &&
                           durationEquals(left->library_period_1, right->library_period_1) &&
                           durationEquals(left->library_period_2, right->library_period_2) &&
                           durationEquals(left->library_period_3, right->library_period_3)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// ---- Periodic ------------------------------------------------------------------------------------

void VOX_MonitoringPeriodicProperty_t_initialize(struct VOX_MonitoringPeriodicProperty_t *self)
{
    initializeThreadRecord(__func__, self, VOX_MonitoringProperty_t_DEFAULT.periodic);
}

struct VOX_MonitoringPeriodicProperty_t *VOX_MonitoringPeriodicProperty_t_copy_ex(
        struct VOX_MonitoringPeriodicProperty_t *self, const struct VOX_MonitoringPeriodicProperty_t *from,
        DDS_Boolean shallow)
{
    // __func__ is expanded here, so errors carry the name of the _copy_ex function even when the
    // call came through the plain copy below.
    return copyWriterRecord(__func__, self, from, shallow,
                            [](VOX_MonitoringPeriodicProperty_t &to, const VOX_MonitoringPeriodicProperty_t &source) {
                                to.polling_period = source.polling_period;
                            });
}

struct VOX_MonitoringPeriodicProperty_t *VOX_MonitoringPeriodicProperty_t_copy(
        struct VOX_MonitoringPeriodicProperty_t *self, const struct VOX_MonitoringPeriodicProperty_t *from)
{
    // The plain copy is shallow: both records then point at the same writer QoS while each has its
    // own thread settings. The copy must be finalized shallow, and the source's QoS must stay
    // alive as long as the copy uses it.
    return VOX_MonitoringPeriodicProperty_t_copy_ex(self, from, DDS_BOOLEAN_TRUE);
}

void VOX_MonitoringPeriodicProperty_t_finalize_ex(struct VOX_MonitoringPeriodicProperty_t *self, DDS_Boolean shallow)
{
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    // `shallow` must match how writer_qos was filled: true for a borrowed record, false for one
    // made by a deep copy. Passing false for a borrowed QoS would free a record that its owner
    // still uses.
    finalizeWriterRecord(__func__, self, shallow != DDS_BOOLEAN_FALSE);
    self->polling_period = VOX_MonitoringProperty_t_DEFAULT.periodic.polling_period;
}

void VOX_MonitoringPeriodicProperty_t_finalize(struct VOX_MonitoringPeriodicProperty_t *self)
{
    // The counterpart of the plain copy. A record filled by a deep copy needs the _ex form with
    // DDS_BOOLEAN_FALSE, because this call would drop the only pointer to its QoS without freeing
    // it.
    VOX_MonitoringPeriodicProperty_t_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

DDS_Boolean VOX_MonitoringPeriodicProperty_t_equals(const struct VOX_MonitoringPeriodicProperty_t *left,
                                                    const struct VOX_MonitoringPeriodicProperty_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The QoS comes last, so its comparison is skipped as soon as the thread settings or the
    // period differ. It is compared by content, which lets a deep copy equal its source.
    return threadEquals(left->thread_setting, right->thread_setting) &&
                           durationEquals(left->polling_period, right->polling_period) &&
                           qosEquals(left->writer_qos, right->writer_qos)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// ---- Event ---------------------------------------------------------------------------------------

void VOX_MonitoringEventProperty_t_initialize(struct VOX_MonitoringEventProperty_t *self)
{
    initializeThreadRecord(__func__, self, VOX_MonitoringProperty_t_DEFAULT.event);
}

struct VOX_MonitoringEventProperty_t *VOX_MonitoringEventProperty_t_copy_ex(
        struct VOX_MonitoringEventProperty_t *self, const struct VOX_MonitoringEventProperty_t *from,
        DDS_Boolean shallow)
{
    // The lambda has to name every plain member that copyPublication does not cover. A member
    // added to the struct must be added here, in the finalize and in the equality below, or it
    // will silently keep its old value.
    return copyWriterRecord(__func__, self, from, shallow,
                            [](VOX_MonitoringEventProperty_t &to, const VOX_MonitoringEventProperty_t &source) {
                                copyPublication(to, source);
                                to.library_setting_1 = source.library_setting_1;
                                to.library_setting_2 = source.library_setting_2;
                            });
}

struct VOX_MonitoringEventProperty_t *VOX_MonitoringEventProperty_t_copy(
        struct VOX_MonitoringEventProperty_t *self, const struct VOX_MonitoringEventProperty_t *from)
{
    // Borrows the writer QoS of the source, as the plain periodic copy does.
    return VOX_MonitoringEventProperty_t_copy_ex(self, from, DDS_BOOLEAN_TRUE);
}

void VOX_MonitoringEventProperty_t_finalize_ex(struct VOX_MonitoringEventProperty_t *self, DDS_Boolean shallow)
{
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    finalizeWriterRecord(__func__, self, shallow != DDS_BOOLEAN_FALSE);
    const VOX_MonitoringEventProperty_t &d = VOX_MonitoringProperty_t_DEFAULT.event;
    // Resetting after the release is harmless, since copyPublication touches neither the thread
    // settings nor the QoS pointer just cleared. The event record ends with a 1 second publication
    // period and the default library settings.
    copyPublication(*self, d);
    self->library_setting_1 = d.library_setting_1;
    self->library_setting_2 = d.library_setting_2;
}

void VOX_MonitoringEventProperty_t_finalize(struct VOX_MonitoringEventProperty_t *self)
{
    // Releases the thread settings but leaves the writer QoS to its owner.
    VOX_MonitoringEventProperty_t_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

DDS_Boolean VOX_MonitoringEventProperty_t_equals(const struct VOX_MonitoringEventProperty_t *left,
                                                 const struct VOX_MonitoringEventProperty_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Covers the same members as the copy: four through publicationEquals, the two library
    // settings, the thread settings and the QoS contents.
    return threadEquals(left->thread_setting, right->thread_setting) &&
                           publicationEquals(*left, *right) &&
                           left->library_setting_1 == right->library_setting_1 &&
                           left->library_setting_2 == right->library_setting_2 &&
                           qosEquals(left->writer_qos, right->writer_qos)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// ---- Logging -------------------------------------------------------------------------------------

void VOX_MonitoringLoggingProperty_t_initialize(struct VOX_MonitoringLoggingProperty_t *self)
{
    initializeThreadRecord(__func__, self, VOX_MonitoringProperty_t_DEFAULT.logging);
}

struct VOX_MonitoringLoggingProperty_t *VOX_MonitoringLoggingProperty_t_copy_ex(
        struct VOX_MonitoringLoggingProperty_t *self, const struct VOX_MonitoringLoggingProperty_t *from,
        DDS_Boolean shallow)
{
    // The shared helper also does the null checks for this function, so self and from may be
    // dereferenced only after it has returned non-null.
    if (copyWriterRecord(__func__, self, from, shallow,
                         [](VOX_MonitoringLoggingProperty_t &to, const VOX_MonitoringLoggingProperty_t &source) {
                             copyPublication(to, source);
                             to.max_logs_per_update = source.max_logs_per_update;
                             to.max_historical_logs = source.max_historical_logs;
                         }) == nullptr) {
        return nullptr;
    }
    // The forwarding levels are copied after the writer QoS. If the helper above fails, self
    // therefore still has its old forwarding levels, whatever else has changed.
    if (VOX_MonitoringLoggingVerbositySetting_t_copy(&self->forwarding_level, &from->forwarding_level) == nullptr) {
        copyFailed(__func__, "forwarding_level");
        return nullptr;
    }
    return self;
}

struct VOX_MonitoringLoggingProperty_t *VOX_MonitoringLoggingProperty_t_copy(
        struct VOX_MonitoringLoggingProperty_t *self, const struct VOX_MonitoringLoggingProperty_t *from)
{
    // Shares the source's writer QoS; the forwarding levels and thread settings are separate
    // copies.
    return VOX_MonitoringLoggingProperty_t_copy_ex(self, from, DDS_BOOLEAN_TRUE);
}

void VOX_MonitoringLoggingProperty_t_finalize_ex(struct VOX_MonitoringLoggingProperty_t *self, DDS_Boolean shallow)
{
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    // Runs before the defaults are written back and decides, by `shallow`, whether the writer QoS
    // is deleted or only let go.
    finalizeWriterRecord(__func__, self, shallow != DDS_BOOLEAN_FALSE);
    const VOX_MonitoringLoggingProperty_t &d = VOX_MonitoringProperty_t_DEFAULT.logging;
    self->forwarding_level = d.forwarding_level;
    copyPublication(*self, d);
    self->max_logs_per_update = d.max_logs_per_update;
    self->max_historical_logs = d.max_historical_logs;
}

void VOX_MonitoringLoggingProperty_t_finalize(struct VOX_MonitoringLoggingProperty_t *self)
{
    VOX_MonitoringLoggingProperty_t_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

DDS_Boolean VOX_MonitoringLoggingProperty_t_equals(const struct VOX_MonitoringLoggingProperty_t *left,
                                                   const struct VOX_MonitoringLoggingProperty_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The nested equality returns a DDS_Boolean, which && takes as a truth value. The cheap
    // comparison of the levels comes first and the QoS contents last.
    return VOX_MonitoringLoggingVerbositySetting_t_equals(&left->forwarding_level, &right->forwarding_level) &&
                           threadEquals(left->thread_setting, right->thread_setting) &&
                           publicationEquals(*left, *right) &&
                           left->max_logs_per_update == right->max_logs_per_update &&
                           left->max_historical_logs == right->max_historical_logs &&
                           qosEquals(left->writer_qos, right->writer_qos)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// ---- The property --------------------------------------------------------------------------------

void VOX_MonitoringProperty_t_initialize(struct VOX_MonitoringProperty_t *self)
{
    // Overwrites the property without releasing anything, so it is meant for raw memory or a
    // finalized property. Any name, sequence or QoS still held by self would be lost.
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    std::memcpy(static_cast<void *>(self), &VOX_MonitoringProperty_t_DEFAULT, sizeof(*self));
    // The byte copy has already given the sub-records their default values. They are initialized
    // again because each one's thread settings must go through their own initializer.
    VOX_MonitoringLoggingProperty_t_initialize(&self->logging);
    VOX_MonitoringPeriodicProperty_t_initialize(&self->periodic);
    VOX_MonitoringEventProperty_t_initialize(&self->event);
    VOX_MonitoringCommandDispatcherProperty_t_initialize(&self->command_dispatcher);
}

// `shallow` governs only the five QoS pointers: participant, publisher and the three writers. The
// thread settings, application name and both sequences are copied in either mode, so even a
// shallow copy owns memory and has to be finalized. self must be initialized before the call.
struct VOX_MonitoringProperty_t *VOX_MonitoringProperty_t_copy_ex(struct VOX_MonitoringProperty_t *self,
                                                                  const struct VOX_MonitoringProperty_t *from,
                                                                  DDS_Boolean shallow)
{
    if (self == nullptr || from == nullptr) {
        badParameter(__func__, self == nullptr ? "self" : "from");
        return nullptr;
    }
    // The steps stop at the first failure and undo nothing. If the logging copy fails, for
    // instance, the periodic and event records already hold the new values while the name, domain
    // and sequences are still the old ones.
    if (VOX_MonitoringPeriodicProperty_t_copy_ex(&self->periodic, &from->periodic, shallow) == nullptr) {
        copyFailed(__func__, "periodic");
        return nullptr;
    }
    if (VOX_MonitoringEventProperty_t_copy_ex(&self->event, &from->event, shallow) == nullptr) {
        copyFailed(__func__, "event");
        return nullptr;
    }
    if (VOX_MonitoringLoggingProperty_t_copy_ex(&self->logging, &from->logging, shallow) == nullptr) {
        copyFailed(__func__, "logging");
        return nullptr;
    }
    if (VOX_MonitoringCommandDispatcherProperty_t_copy(&self->command_dispatcher, &from->command_dispatcher) ==
        nullptr) {
        copyFailed(__func__, "command_dispatcher");
        return nullptr;
    }
    // A null name in the source clears the name in self and counts as success.
    if (!replaceString(&self->application_name, from->application_name)) {
        copyFailed(__func__, "application_name");
        return nullptr;
    }
    self->domain_id = from->domain_id;
    if (DDS_MonitoringMetricSelectionSeq_copy(&self->metric_selection_list, &from->metric_selection_list) ==
        nullptr) {
        copyFailed(__func__, "metric_selection_list");
        return nullptr;
    }
    if (DDS_StringSeq_copy(&self->collector_initial_peers, &from->collector_initial_peers) == nullptr) {
        copyFailed(__func__, "collector_initial_peers");
        return nullptr;
    }
    const bool isShallow = shallow != DDS_BOOLEAN_FALSE;
    // In deep mode self gets its own participant and publisher records, or none where the source
    // has none. In shallow mode it takes over the pointers and leaves ownership with the source.
    if (!copyQos(__func__, self->participant_qos, from->participant_qos, isShallow, "participant_qos")) {
        copyFailed(__func__, "participant_qos");
        return nullptr;
    }
    if (!copyQos(__func__, self->publisher_qos, from->publisher_qos, isShallow, "publisher_qos")) {
        copyFailed(__func__, "publisher_qos");
        return nullptr;
    }
    return self;
}

struct VOX_MonitoringProperty_t *VOX_MonitoringProperty_t_copy(struct VOX_MonitoringProperty_t *self,
                                                               const struct VOX_MonitoringProperty_t *from)
{
    // The result borrows its QoS records and pairs with the plain finalize, which releases the
    // name, sequences and thread settings and leaves the QoS alone.
    return VOX_MonitoringProperty_t_copy_ex(self, from, DDS_BOOLEAN_TRUE);
}

// One flag covers all five QoS pointers, so they must either all be owned or all be borrowed. A
// property that mixes the two cannot be released correctly by a single call.
void VOX_MonitoringProperty_t_finalize_ex(struct VOX_MonitoringProperty_t *self, DDS_Boolean shallow)
{
    if (self == nullptr) {
        badParameter(__func__, "self");
        return;
    }
    VOX_MonitoringLoggingProperty_t_finalize_ex(&self->logging, shallow);
    VOX_MonitoringPeriodicProperty_t_finalize_ex(&self->periodic, shallow);
    VOX_MonitoringEventProperty_t_finalize_ex(&self->event, shallow);
    VOX_MonitoringCommandDispatcherProperty_t_finalize(&self->command_dispatcher);
    // The name and both sequences are released in both modes, because no copy ever shares them.
    DDS_String_free(self->application_name);
    self->application_name = nullptr;
    DDS_MonitoringMetricSelectionSeq_finalize(&self->metric_selection_list);
    DDS_StringSeq_finalize(&self->collector_initial_peers);
    if (!shallow) {
        deleteQos(__func__, self->participant_qos, "participant_qos");
        deleteQos(__func__, self->publisher_qos, "publisher_qos");
    }
    // Cleared in both modes: after a deep finalize the records are gone, and after a shallow one
    // they belong to someone else.
    self->participant_qos = nullptr;
    self->publisher_qos = nullptr;
    self->domain_id = VOX_MonitoringProperty_t_DEFAULT.domain_id;
}

void VOX_MonitoringProperty_t_finalize(struct VOX_MonitoringProperty_t *self)
{
    VOX_MonitoringProperty_t_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

DDS_Boolean VOX_MonitoringProperty_t_equals(const struct VOX_MonitoringProperty_t *left,
                                            const struct VOX_MonitoringProperty_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Every member that copy_ex copies is compared here, so a new member has to be added to both.
    // The chain stops at the first difference, with the participant and publisher QoS left to the
    // end.
    const bool equal =
            VOX_MonitoringPeriodicProperty_t_equals(&left->periodic, &right->periodic) &&
            VOX_MonitoringEventProperty_t_equals(&left->event, &right->event) &&
            VOX_MonitoringLoggingProperty_t_equals(&left->logging, &right->logging) &&
            VOX_MonitoringCommandDispatcherProperty_t_equals(&left->command_dispatcher, &right->command_dispatcher) &&
            DDS_String_equals(left->application_name, right->application_name) &&
            DDS_MonitoringMetricSelectionSeq_equals(&left->metric_selection_list, &right->metric_selection_list) &&
            DDS_StringSeq_equals(&left->collector_initial_peers, &right->collector_initial_peers) &&
            left->domain_id == right->domain_id && qosEquals(left->participant_qos, right->participant_qos) &&
            qosEquals(left->publisher_qos, right->publisher_qos);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

// ---- From the factory's policy -------------------------------------------------------------------

/* Splits "library::profile" into `buffer`: the first "::" ends the library name. */
DDS_Boolean VOX_MonitoringProperty_splitQualifiedProfileName(const char **library_out, const char **profile_out,
                                                             char *buffer, size_t buffer_size,
                                                             const char *qualified_name)
{
    // Works on a copy, so the qualified name stays intact. Both results point into `buffer` and
    // are valid only as long as it is. If the copy fails, neither output is written.
    if (VOXOsapiUtility_strcpy(buffer, buffer_size, qualified_name) == nullptr) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_COPY_TEMPLATE, "'%s' with length %zu larger than maximum allowed %zu",
                                qualified_name, std::strlen(qualified_name), buffer_size - 1);
        return DDS_BOOLEAN_FALSE;
    }
    *library_out = buffer;
    // With "Lib::Prof::A" the first separator is at index 3. A terminator written there leaves
    // "Lib" as the library, and the profile starts two characters on, at index 5, as "Prof::A".
    char *separator = std::strstr(buffer, "::");
    // A name without a separator fails, but library_out already points at the whole text: "Lib"
    // gives library "Lib", a null profile and FALSE. Nothing is logged here; the caller reports
    // the parse failure.
    if (separator == nullptr) {
        *profile_out = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    *separator = '\0';
    *profile_out = separator + 2;
    return DDS_BOOLEAN_TRUE;
}

namespace {

// Includes the terminator, so a qualified name may have at most 127 characters.
constexpr size_t kQualifiedNameBuffer = 128;

/* Resolves one named profile into a new QoS record of the working property. */
template <typename Qos, typename Getter>
bool qosFromProfile(const char *function, Qos *&slot, const char *qualified, const char *member, const char *type,
                    Getter get)
{
    // The two halves of the name live in this local buffer, so the getter must finish with them
    // before this function returns.
    char buffer[kQualifiedNameBuffer];
    const char *library = nullptr;
    const char *profile = nullptr;
    if (!VOX_MonitoringProperty_splitQualifiedProfileName(&library, &profile, buffer, sizeof(buffer), qualified)) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "%s", member);
        return false;
    }
    Qos *qos = nullptr;
    // Does the same work as newQos but reports a failed initialize under the QoS type name, while
    // `member` stays for messages about the policy field that held the profile name.
    if (!VOXOsapiHeap_allocateStructure(&qos, Qos)) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, QosOps<Qos>::kName, sizeof(Qos));
        return false;
    }
    std::memset(static_cast<void *>(qos), 0, sizeof(Qos));
    if (QosOps<Qos>::initialize(qos) != DDS_RETCODE_OK) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s", type);
        VOXOsapiHeap_freeStructure(qos);
        return false;
    }
    // The slot is set before the lookup, so a record whose profile is not found still reaches the
    // caller's cleanup. On the earlier failures the slot stays as it was, which is null for all
    // callers here.
    slot = qos;   /* released by the caller, found or not */
    if (get(qos, library, profile) != DDS_RETCODE_OK) {
        LOG_FOR_CALLER(VOX_LOG_FAILED_TO_FIND_TEMPLATE, "%s", member);
        return false;
    }
    return true;
}

}  // namespace

// The result is built in a separate working property and copied to self as the last step, so an
// unsupported setting, a bad profile name or a failed lookup leaves self unchanged. self must be
// initialized beforehand, and it ends up owning its QoS records, so it needs finalize_ex with
// DDS_BOOLEAN_FALSE. qos_provider is used only for profile lookups, so a policy without profile
// names never touches it.
extern "C" DDS_Boolean VOX_MonitoringProperty_fromMonitoringQosPolicy(struct VOX_MonitoringProperty_t *self,
                                                                     const struct DDS_MonitoringQosPolicy *policy,
                                                                     struct DDS_QosProvider *qos_provider)
{
    if (self == nullptr || policy == nullptr) {
        badParameter(__func__, self == nullptr ? "self" : "policy");
        return DDS_BOOLEAN_FALSE;
    }
    VOX_MonitoringProperty_t *working = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&working, VOX_MonitoringProperty_t)) {
        VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "'struct VOX_MonitoringProperty_t' with size %zu\n",
                                sizeof(VOX_MonitoringProperty_t));
        return DDS_BOOLEAN_FALSE;
    }
    // Some members are never taken from the policy and reach self with these defaults: the
    // dispatcher record, the initial memory sizes and gc thresholds, the event library settings
    // and max_logs_per_update.
    VOX_MonitoringProperty_t_initialize(working);
    // These five locals own the QoS records for the whole call, and the working property only
    // borrows them. They start out null, so the cleanup can handle them all even when the loop is
    // left early.
    DDS_DomainParticipantQos *participantQos = nullptr;
    DDS_PublisherQos *publisherQos = nullptr;
    DDS_DataWriterQos *periodicQos = nullptr;
    DDS_DataWriterQos *eventQos = nullptr;
    DDS_DataWriterQos *loggingQos = nullptr;
    const DDS_MonitoringDistributionSettings &ds = policy->distribution_settings;
    bool ok = false;
    // The loop runs once; it exists so that every failure can break out to the shared cleanup
    // below with ok still false.
    do {
        // Checked before anything is built, because only publishing through a dedicated
        // participant is supported.
        if (!ds.dedicated_participant.enable) {
            VOX_MonitoringLog_error(VOX_LOG_NOT_SUPPORTED_TEMPLATE, "%s",
                                    "Using the first application's Participant instead of a dedicated Participant "
                                    "to publish telemetry data.");
            break;
        }
        if (!replaceString(&working->application_name, policy->application_name)) {
            copyFailed(__func__, "application_name");
            break;
        }
        // Without a profile name the lookup is skipped and publisherQos stays null, so self ends
        // up with no publisher QoS. That is a valid result, and the same holds for the participant
        // and writer profiles below.
        if (ds.publisher_qos_profile_name != nullptr &&
            !qosFromProfile(__func__, publisherQos, ds.publisher_qos_profile_name,
                            "distribution_settings.publisher_qos_profile_name", "DDS_PublisherQos",
                            [qos_provider](DDS_PublisherQos *q, const char *l, const char *p) {
                                return DDS_QosProvider_get_publisher_qos_from_profile(qos_provider, q, l, p);
                            })) {
            break;
        }
        working->publisher_qos = publisherQos;
        // Replaces the default domain 2 by the one in the policy.
        working->domain_id = ds.dedicated_participant.domain_id;
        if (ds.dedicated_participant.participant_qos_profile_name != nullptr &&
            !qosFromProfile(__func__, participantQos, ds.dedicated_participant.participant_qos_profile_name,
                            "distribution_settings.dedicated_participant.participant_qos_profile_name",
                            "DDS_DomainParticipantQos",
                            [qos_provider](DDS_DomainParticipantQos *q, const char *l, const char *p) {
                                return DDS_QosProvider_get_participant_qos_from_profile(qos_provider, q, l, p);
                            })) {
            break;
        }
        working->participant_qos = participantQos;
        if (DDS_StringSeq_copy(&working->collector_initial_peers, &ds.dedicated_participant.collector_initial_peers) ==
            nullptr) {
            copyFailed(__func__, "collector_initial_peers");
            break;
        }
        // Shared by the three writer lookups. It puts the arguments in the provider's order and
        // always passes null as the last one.
        const auto writerQosGetter = [qos_provider](DDS_DataWriterQos *q, const char *l, const char *p) {
            return DDS_QosProvider_get_datawriter_qos_from_profile(qos_provider, q, l, p, nullptr);
        };
        if (ds.periodic_settings.datawriter_qos_profile_name != nullptr &&
            !qosFromProfile(__func__, periodicQos, ds.periodic_settings.datawriter_qos_profile_name,
                            "distribution_settings.periodic_settings.datawriter_qos_profile_name", "DDS_DataWriterQos",
                            writerQosGetter)) {
            break;
        }
        // Borrowed, like the other QoS pointers in the working property: periodicQos remains the
        // owner.
        working->periodic.writer_qos = periodicQos;
        if (DDS_ThreadSettings_t_copy(&working->periodic.thread_setting, &ds.periodic_settings.thread) == nullptr) {
            copyFailed(__func__, "distribution_settings.periodic_settings.thread");
            break;
        }
        working->periodic.polling_period = ds.periodic_settings.polling_period;
        if (ds.event_settings.datawriter_qos_profile_name != nullptr &&
            !qosFromProfile(__func__, eventQos, ds.event_settings.datawriter_qos_profile_name,
                            "distribution_settings.event_settings.datawriter_qos_profile_name", "DDS_DataWriterQos",
                            writerQosGetter)) {
            break;
        }
        working->event.writer_qos = eventQos;
        working->event.concurrency_level = ds.event_settings.concurrency_level;
        if (DDS_ThreadSettings_t_copy(&working->event.thread_setting, &ds.event_settings.thread) == nullptr) {
            copyFailed(__func__, "distribution_settings.event_settings.thread");
            break;
        }
        working->event.publication_period = ds.event_settings.publication_period;
        if (ds.logging_settings.datawriter_qos_profile_name != nullptr &&
            !qosFromProfile(__func__, loggingQos, ds.logging_settings.datawriter_qos_profile_name,
                            "distribution_settings.logging_settings.datawriter_qos_profile_name", "DDS_DataWriterQos",
                            writerQosGetter)) {
            break;
        }
        working->logging.writer_qos = loggingQos;
        working->logging.concurrency_level = ds.logging_settings.concurrency_level;
        // The limit is the largest signed 32-bit value: 2147483647 is accepted, while 2147483648
        // is rejected and the whole conversion fails.
        if (ds.logging_settings.max_historical_logs > 2147483647u) {
            VOX_MonitoringLog_error(VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                    "max_historical_logs %u must be smaller or equal than %d",
                                    ds.logging_settings.max_historical_logs, 2147483647);
            break;
        }
        working->logging.max_historical_logs = ds.logging_settings.max_historical_logs;
        if (DDS_ThreadSettings_t_copy(&working->logging.thread_setting, &ds.logging_settings.thread) == nullptr) {
            copyFailed(__func__, "distribution_settings.logging_settings.thread");
            break;
        }
        working->logging.publication_period = ds.logging_settings.publication_period;
        // The levels are carried over as they are, without conversion; only the member names
        // differ between the policy and the property.
        const DDS_MonitoringLoggingForwardingSettings &logs = policy->telemetry_data.logs;
        working->logging.forwarding_level.middleware = logs.middleware_forwarding_level;
        working->logging.forwarding_level.security_event = logs.security_event_forwarding_level;
        working->logging.forwarding_level.service = logs.service_forwarding_level;
        working->logging.forwarding_level.user = logs.user_forwarding_level;
        if (DDS_MonitoringMetricSelectionSeq_copy(&working->metric_selection_list, &policy->telemetry_data.metrics) ==
            nullptr) {
            copyFailed(__func__, "metrics");
            break;
        }
        // The copy must be deep, because the QoS records the working property borrows are deleted
        // a few lines below. This is the one step that writes to self, and a failure inside it can
        // leave self partly updated.
        if (VOX_MonitoringProperty_t_copy_ex(self, working, DDS_BOOLEAN_FALSE) == nullptr) {
            copyFailed(__func__, "property");
            break;
        }
        ok = true;
    } while (false);
    // Shallow on purpose: the name, sequences and thread settings are released, but the QoS
    // records are left to the five locals. A deep finalize would free them here and the calls
    // below would free them a second time.
    VOX_MonitoringProperty_t_finalize_ex(working, DDS_BOOLEAN_TRUE);
    VOXOsapiHeap_freeStructure(working);
    // deleteQos stands to the left of && so that it runs even when ok is already false; swapped
    // round, any earlier failure would skip the release. A failed finalize turns the result to
    // FALSE although self may already have been filled, so FALSE does not prove that self is
    // unchanged.
    ok = deleteQos(__func__, loggingQos, "loggingWriterQos") && ok;
    ok = deleteQos(__func__, eventQos, "eventWriterQos") && ok;
    ok = deleteQos(__func__, periodicQos, "periodicWriterQos") && ok;
    ok = deleteQos(__func__, participantQos, "dedicatedParticipantQos") && ok;
    ok = deleteQos(__func__, publisherQos, "publisherQos") && ok;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
