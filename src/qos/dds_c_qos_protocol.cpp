/*
 * Implements the protocol QoS policies of data readers and writers with their nested reliability
 * settings, plus the writer's transfer mode. The protocol types get defaults, range checks,
 * comparison, conversion to and from presentation-layer properties, and XML output; transfer mode
 * gets comparison and output only. Policy functions handle their own fields and delegate the
 * nested reliable part. Member tables drive comparison and saving of the reliable structs, while
 * defaults, checks and conversions name the fields by hand, so a new field must be added in each
 * place. Savers skip a struct equal to an optional base and write nothing once the context has
 * failed.
 */
#include "redevadi/qos/dds_c_qos_protocol.h"

#include <string>

#include "dave/qos/dave_qos_endpoint.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

namespace {

// Upper limit for the writer's two NACK response delays, 24 * 60 * 60 seconds. The other durations
// here that have an upper limit are held to kOneYear.
constexpr DDS_Duration_t kOneDay = {86400, 0};
// This id and the next one mark the endpoints that isStateless recognizes, provided they are also
// flagged as meta entities.
constexpr DDS_UnsignedLong kParticipantDiscoveryObjectId = 0x100;
constexpr DDS_UnsignedLong kStatelessMessageObjectId = 0x201;

// [0, limit]; an infinite duration is above every limit.
bool inZeroTo(const DDS_Duration_t &d, const DDS_Duration_t &limit)
{
    return compare(d, kZero) >= 0 && compare(d, limit) <= 0;
}
// (0, limit].
bool inPositiveTo(const DDS_Duration_t &d, const DDS_Duration_t &limit)
{
    return compare(d, kZero) > 0 && compare(d, limit) <= 0;
}
// Both bounds are included: with 1 and 99, the values 1 and 99 pass while 0 and 100 fail.
bool inClosed(DDS_Long value, DDS_Long min, DDS_Long max) { return value >= min && value <= max; }

// Logs a member that is out of range and returns false whatever the input, so that a check can
// read "condition or range(...)": the log call runs only when the condition fails, and its result
// then ends the chain. The caller's function name is passed in so that the message names the check
// and not this helper.
bool range(const char *function, const char *member)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, member);
    return false;
}
// Counterpart of range for two members that are acceptable alone but contradict each other; it
// also returns false to end the calling chain.
bool pair(const char *function, const char *first, const char *second)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    return false;
}

// One member through its value writer, optionally inside an XML comment.
void saveValue(const Member &member, const void *record, const void *base, DDS_Boolean in_comment,
               VOXXMLSaveContext *context)
{
    // The kind selects the type through which the field is read, so it must match the real type of
    // the field in the record. The address of the base's field is formed only when a base exists;
    // otherwise the writers receive a null base.
    switch (member.kind) {
    case MemberKind::Long:
        DDS_XMLHelper_save_long(member.name, fieldOf<DDS_Long>(record, member),
                                base != nullptr ? &fieldOf<DDS_Long>(base, member) : nullptr, in_comment, context);
        return;
    case MemberKind::Length:
        DDS_XMLHelper_save_length(member.name, fieldOf<DDS_Long>(record, member),
                                  base != nullptr ? &fieldOf<DDS_Long>(base, member) : nullptr, in_comment, context);
        return;
    case MemberKind::Boolean:
        DDS_XMLHelper_save_bool(member.name, fieldOf<DDS_Boolean>(record, member),
                                base != nullptr ? &fieldOf<DDS_Boolean>(base, member) : nullptr, in_comment,
                                context);
        return;
    // Both duration kinds hold a DDS_Duration_t and are printed alike, so they share one writer.
    case MemberKind::Duration:
    case MemberKind::DurationWords:
        DDS_Duration_save(member.name, &fieldOf<DDS_Duration_t>(record, member),
                          base != nullptr ? &fieldOf<DDS_Duration_t>(base, member) : nullptr, in_comment, context);
        return;
    // Kinds without a case here go to the shared writer, which is not given in_comment. A table
    // whose members must be able to appear inside a comment should therefore keep to the kinds
    // above.
    default:
        saveMember("saveValue", "", member, record, base, context);
        return;
    }
}

// Compares in table order; with report the first difference is logged as a warning.
bool equalInOrder(std::span<const Member> members, const void *a, const void *b, DDS_Boolean report,
                  const char *function, const char *skip = nullptr)
{
    // Stops at the first difference, so the table order decides which member a report names when
    // several differ.
    for (const Member &member : members) {
        // Compares pointers, not text. The caller must pass the same constant that was used to
        // build the table entry; an equal string stored elsewhere might not match. The default
        // null skip matches no named member, so everything is compared.
        if (member.name == skip) {
            continue;
        }
        if (!memberEqual(member, a, b)) {
            // The message text is built only when a report is wanted, which spares silent
            // comparisons the string allocation.
            if (report) {
                std::string text = std::string("equal ") + member.name;
                DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, text.c_str());
            }
            return false;
        }
    }
    return true;
}

// ---- Reliable reader ----

using Reader = DDS_RtpsReliableReaderProtocol_t;
// Held in a named constant because the comparison and the save recognize this member by the
// address of its name. Writing the literal again in the table or at a call could yield a different
// address and the member would no longer be skipped.
constexpr const char *kMaxHeartbeatResponseDelay = "max_heartbeat_response_delay";

// Record order: the order of the XML save.
const Member kReaderMembers[] = {
    durationMember("min_heartbeat_response_delay", &Reader::min_heartbeat_response_delay),
    durationMember(kMaxHeartbeatResponseDelay, &Reader::max_heartbeat_response_delay),
    durationMember("heartbeat_suppression_duration", &Reader::heartbeat_suppression_duration),
    durationMember("nack_period", &Reader::nack_period),
    longMember("receive_window_size", &Reader::receive_window_size),
    durationMember("round_trip_time", &Reader::round_trip_time),
    durationMember("app_ack_period", &Reader::app_ack_period),
    durationMember("min_app_ack_response_keep_duration", &Reader::min_app_ack_response_keep_duration),
    lengthMember("samples_per_app_ack", &Reader::samples_per_app_ack),
};
// Comparison order (round-trip time before the receive window).
const Member kReaderCompareOrder[] = {
    kReaderMembers[0], kReaderMembers[1], kReaderMembers[2], kReaderMembers[3],
    kReaderMembers[5], kReaderMembers[4], kReaderMembers[6], kReaderMembers[7], kReaderMembers[8],
};

// ---- Reliable writer ----

using Writer = DDS_RtpsReliableWriterProtocol_t;
// Shared by the table, the range check and the save, which finds this member by pointer comparison
// to give it special treatment.
constexpr const char *kSampleMinSeparation = "disable_positive_acks_sample_min_separation";

// Drives both the comparison and the XML save of the writer settings, so the order here is the
// order of the output and decides which difference is reported first. A field left out of this
// table would be ignored by equality and would be absent from the XML.
const Member kWriterMembers[] = {
    longMember("low_watermark", &Writer::low_watermark),
    lengthMember("high_watermark", &Writer::high_watermark),
    durationMember("heartbeat_period", &Writer::heartbeat_period),
    durationMember("fast_heartbeat_period", &Writer::fast_heartbeat_period),
    durationMember("late_joiner_heartbeat_period", &Writer::late_joiner_heartbeat_period),
    durationMember("virtual_heartbeat_period", &Writer::virtual_heartbeat_period),
    lengthMember("samples_per_virtual_heartbeat", &Writer::samples_per_virtual_heartbeat),
    lengthMember("max_heartbeat_retries", &Writer::max_heartbeat_retries),
    boolMember("inactivate_nonprogressing_readers", &Writer::inactivate_nonprogressing_readers),
    lengthMember("heartbeats_per_max_samples", &Writer::heartbeats_per_max_samples),
    durationMember("min_nack_response_delay", &Writer::min_nack_response_delay),
    durationMember("max_nack_response_delay", &Writer::max_nack_response_delay),
    durationMember("nack_suppression_duration", &Writer::nack_suppression_duration),
    longMember("max_bytes_per_nack_response", &Writer::max_bytes_per_nack_response),
    durationMember("disable_positive_acks_min_sample_keep_duration",
                   &Writer::disable_positive_acks_min_sample_keep_duration),
    durationMember("disable_positive_acks_max_sample_keep_duration",
                   &Writer::disable_positive_acks_max_sample_keep_duration),
    durationMember(kSampleMinSeparation, &Writer::disable_positive_acks_sample_min_separation),
    boolMember("disable_positive_acks_enable_adaptive_sample_keep_duration",
               &Writer::disable_positive_acks_enable_adaptive_sample_keep_duration),
    boolMember("disable_positive_acks_enable_spin_wait", &Writer::disable_positive_acks_enable_spin_wait),
    longMember("disable_positive_acks_decrease_sample_keep_duration_factor",
               &Writer::disable_positive_acks_decrease_sample_keep_duration_factor),
    longMember("disable_positive_acks_increase_sample_keep_duration_factor",
               &Writer::disable_positive_acks_increase_sample_keep_duration_factor),
    lengthMember("min_send_window_size", &Writer::min_send_window_size),
    lengthMember("max_send_window_size", &Writer::max_send_window_size),
    durationMember("send_window_update_period", &Writer::send_window_update_period),
    longMember("send_window_increase_factor", &Writer::send_window_increase_factor),
    longMember("send_window_decrease_factor", &Writer::send_window_decrease_factor),
    boolMember("enable_multicast_periodic_heartbeat", &Writer::enable_multicast_periodic_heartbeat),
    longMember("multicast_resend_threshold", &Writer::multicast_resend_threshold),
    boolMember("disable_repair_piggyback_heartbeat", &Writer::disable_repair_piggyback_heartbeat),
};

// Initialized by position, so the values must follow the declaration order of the struct; the
// trailing names are only a reading aid. Durations are seconds and nanoseconds: {0, 200000000} is
// 0.2 s and {0, 100000} is 100 microseconds. The values respect the cross-checks of the
// consistency function: high watermark 1 exceeds low watermark 0, the fast and late-joiner periods
// of 3 s do not exceed the heartbeat period of 3 s, and the minimum keep duration of 1 ms lies
// below the maximum of 1 s.
const Writer kWriterDefault = {
    0,                        // low_watermark
    1,                        // high_watermark
    {3, 0},                   // heartbeat_period
    {3, 0},                   // fast_heartbeat_period
    {3, 0},                   // late_joiner_heartbeat_period
    DDS_DURATION_AUTO_INITIALIZER,  // virtual_heartbeat_period
    DDS_LENGTH_UNLIMITED,     // samples_per_virtual_heartbeat
    10,                       // max_heartbeat_retries
    DDS_BOOLEAN_FALSE,        // inactivate_nonprogressing_readers
    8,                        // heartbeats_per_max_samples
    {0, 0},                   // min_nack_response_delay
    {0, 200000000},           // max_nack_response_delay
    {0, 0},                   // nack_suppression_duration
    131072,                   // max_bytes_per_nack_response
    {0, 1000000},             // disable_positive_acks_min_sample_keep_duration
    {1, 0},                   // disable_positive_acks_max_sample_keep_duration
    {0, 100000},              // disable_positive_acks_sample_min_separation
    DDS_BOOLEAN_TRUE,         // disable_positive_acks_enable_adaptive_sample_keep_duration
    DDS_BOOLEAN_FALSE,        // disable_positive_acks_enable_spin_wait
    95,                       // disable_positive_acks_decrease_sample_keep_duration_factor
    150,                      // disable_positive_acks_increase_sample_keep_duration_factor
    DDS_LENGTH_UNLIMITED,     // min_send_window_size
    DDS_LENGTH_UNLIMITED,     // max_send_window_size
    {3, 0},                   // send_window_update_period
    105,                      // send_window_increase_factor
    70,                       // send_window_decrease_factor
    DDS_BOOLEAN_FALSE,        // enable_multicast_periodic_heartbeat
    2,                        // multicast_resend_threshold
    DDS_BOOLEAN_FALSE,        // disable_repair_piggyback_heartbeat
};

// Keeps the low eight bits of a property word, so 0x101 becomes 1. It reads back the flags that
// the conversions to the presentation layer assign directly, without toWord.
DDS_Boolean lowByte(int32_t value) { return static_cast<DDS_Boolean>(value & 0xFF); }

// ---- Protocol policies ----

using ReaderPolicy = DDS_DataReaderProtocolQosPolicy;
using WriterPolicy = DDS_DataWriterProtocolQosPolicy;

// Both conditions are needed: object id 0x100 on an ordinary entity is not stateless, and neither
// is a meta entity with another id. The conversions to the presentation layer use this to leave
// out the reliable settings.
bool isStateless(DDS_Boolean meta_entity, DDS_UnsignedLong object_id)
{
    return meta_entity && (object_id == kParticipantDiscoveryObjectId || object_id == kStatelessMessageObjectId);
}

// "rtps_object_id": RTPS_AUTO_ID for 0, else hexadecimal.
void saveRtpsObjectId(DDS_UnsignedLong value, const DDS_UnsignedLong *base, VOXXMLSaveContext *context)
{
    // The comparison with the base is made here, which is why the writers below are called with a
    // null base.
    if (saveFailed(context) || (base != nullptr && *base == value)) {
        return;
    }
    // Zero is the default object id and is written as a symbolic name, so the output shows that no
    // explicit id was chosen.
    if (value == 0) {
        DDS_XMLHelper_save_string("rtps_object_id", "RTPS_AUTO_ID", nullptr, DDS_BOOLEAN_FALSE, context);
    } else {
        DDS_XMLHelper_save_unsigned_long_as_hex("rtps_object_id", value, nullptr, context);
    }
}

// A private flag: inside a comment, only with print_private or when it differs from false.
void savePrivateFlag(const char *name, DDS_Boolean value, const DDS_Boolean *base, DDS_Boolean print_private,
                     VOXXMLSaveContext *context)
{
    if (print_private || value != DDS_BOOLEAN_FALSE) {
        DDS_XMLHelper_save_bool(name, value, base, DDS_BOOLEAN_TRUE, context);
    }
}

// The base's member, or NULL without a base.
#define BASE_OF(MEMBER) (base != nullptr ? &base->MEMBER : nullptr)

}  // namespace

extern "C" {

// ---- Reliable reader ----------------------------------------------------------------------------

void DDS_RtpsReliableReaderProtocol_get_default(struct DDS_RtpsReliableReaderProtocol_t *self)
{
    // Durations are seconds and nanoseconds: the maximum heartbeat response delay is 0.5 s and the
    // suppression duration 62.5 ms. The minimum delay of 0 stays below the maximum, and both
    // nack_period and app_ack_period are positive, as the consistency check demands.
    self->min_heartbeat_response_delay = {0, 0};
    self->max_heartbeat_response_delay = {0, 500000000};
    self->heartbeat_suppression_duration = {0, 62500000};
    self->nack_period = {5, 0};
    self->receive_window_size = 256;
    self->round_trip_time = {0, 0};
    self->app_ack_period = {5, 0};
    self->min_app_ack_response_keep_duration = {0, 0};
    self->samples_per_app_ack = 1;
}

// Plain struct assignment that overwrites every field of dst. Neither pointer is checked, so both
// must be valid.
void DDS_RtpsReliableReaderProtocol_copy(struct DDS_RtpsReliableReaderProtocol_t *dst,
                                         const struct DDS_RtpsReliableReaderProtocol_t *src)
{
    *dst = *src;
}

// Runs the checks as one short-circuit chain. The first failing check logs its member or pair
// through range or pair, which return false and stop the chain, so one call reports at most one
// problem. The pointer is dereferenced without a null check.
DDS_Boolean DDS_RtpsReliableReaderProtocol_is_consistentI(const struct DDS_RtpsReliableReaderProtocol_t *self)
{
    // Taken here and passed down because __func__ inside range or pair would name the helper
    // instead of this check.
    const char *const f = __func__;
    const Reader &r = *self;
    // The NACK and application acknowledgment periods must be above zero, while the other
    // durations may be zero; the limit is one year for all of them. The minimum delay is compared
    // with the maximum before the maximum's own range is tested. With a minimum of 0.6 s and the
    // default maximum of 0.5 s, the log names both members as a contradicting pair.
    const bool ok =
            (inZeroTo(r.min_heartbeat_response_delay, kOneYear) || range(f, "min_heartbeat_response_delay")) &&
            (compare(r.min_heartbeat_response_delay, r.max_heartbeat_response_delay) <= 0 ||
             pair(f, "min_heartbeat_response_delay", "max_heartbeat_response_delay")) &&
            (inZeroTo(r.max_heartbeat_response_delay, kOneYear) || range(f, "max_heartbeat_response_delay")) &&
            (inZeroTo(r.heartbeat_suppression_duration, kOneYear) || range(f, "heartbeat_suppression_duration")) &&
            (inPositiveTo(r.nack_period, kOneYear) || range(f, "nack_period")) &&
            (r.receive_window_size >= 1 || range(f, "receive_window_size")) &&
            (inZeroTo(r.round_trip_time, kOneYear) || range(f, "round_trip_time")) &&
            (inPositiveTo(r.app_ack_period, kOneYear) || range(f, "app_ack_period")) &&
            (inZeroTo(r.min_app_ack_response_keep_duration, kOneYear) ||
             range(f, "min_app_ack_response_keep_duration")) &&
            (isInstanceCount(r.samples_per_app_ack) || range(f, "samples_per_app_ack"));
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Compares all members, or all but the maximum heartbeat response delay when the last argument is
// false. With report set, the first difference is logged as a warning under this function's name.
DDS_Boolean DDS_RtpsReliableReaderProtocol_equalI(const struct DDS_RtpsReliableReaderProtocol_t *a,
                                                  const struct DDS_RtpsReliableReaderProtocol_t *b,
                                                  DDS_Boolean report,
                                                  DDS_Boolean include_max_heartbeat_response_delay)
{
    // Passes the shared constant itself, because equalInOrder identifies the member to skip by its
    // pointer.
    return equalInOrder(kReaderCompareOrder, a, b, report, "DDS_RtpsReliableReaderProtocol_equalI",
                        include_max_heartbeat_response_delay ? nullptr : kMaxHeartbeatResponseDelay)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Silent, full comparison that includes the maximum heartbeat response delay. The pointers are
// passed on unchecked; the reader policy calls it with the addresses of embedded structs.
DDS_Boolean DDS_RtpsReliableReaderProtocol_equals(const struct DDS_RtpsReliableReaderProtocol_t *a,
                                                  const struct DDS_RtpsReliableReaderProtocol_t *b)
{
    return DDS_RtpsReliableReaderProtocol_equalI(a, b, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
}

void DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(const struct DDS_RtpsReliableReaderProtocol_t *self,
                                                        struct DAVESrReaderProperty *property)
{
    // Durations are converted with toNtp and the two counts are copied unchanged. The reverse
    // function must cover the same nine fields, otherwise a value would be lost on a round trip.
    property->minHeartbeatResponseDelay = toNtp(self->min_heartbeat_response_delay);
    property->maxHeartbeatResponseDelay = toNtp(self->max_heartbeat_response_delay);
    property->nackPeriod = toNtp(self->nack_period);
    property->heartbeatSuppressionDuration = toNtp(self->heartbeat_suppression_duration);
    property->receiveWindowSize = self->receive_window_size;
    property->roundTripTime = toNtp(self->round_trip_time);
    property->appAckPeriod = toNtp(self->app_ack_period);
    property->minAppAckResponseKeepDuration = toNtp(self->min_app_ack_response_keep_duration);
    property->samplesPerAppAck = self->samples_per_app_ack;
}

void DDS_RtpsReliableReaderProtocol_from_SrReaderProperty(struct DDS_RtpsReliableReaderProtocol_t *self,
                                                          const struct DAVESrReaderProperty *property)
{
    // Fills all nine settings, so self needs no earlier initialization. The values are taken as
    // they come; a caller that wants them range-checked has to run the consistency check itself.
    self->min_heartbeat_response_delay = fromNtp(property->minHeartbeatResponseDelay);
    self->max_heartbeat_response_delay = fromNtp(property->maxHeartbeatResponseDelay);
    self->nack_period = fromNtp(property->nackPeriod);
    self->heartbeat_suppression_duration = fromNtp(property->heartbeatSuppressionDuration);
    self->receive_window_size = property->receiveWindowSize;
    self->round_trip_time = fromNtp(property->roundTripTime);
    self->app_ack_period = fromNtp(property->appAckPeriod);
    self->min_app_ack_response_keep_duration = fromNtp(property->minAppAckResponseKeepDuration);
    self->samples_per_app_ack = property->samplesPerAppAck;
}

void DDS_RtpsReliableReaderProtocol_save(const char *name, const struct DDS_RtpsReliableReaderProtocol_t *self,
                                         const struct DDS_RtpsReliableReaderProtocol_t *base, DDS_Boolean commented,
                                         DDS_Boolean include_max_heartbeat_response_delay,
                                         struct VOXXMLSaveContext *context)
{
    // Uses the same include flag as the member loop below. If the settings differ from the base
    // only in the maximum delay and that member is excluded, the structs count as equal and no
    // tags are written.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr &&
         DDS_RtpsReliableReaderProtocol_equalI(self, base, DDS_BOOLEAN_FALSE, include_max_heartbeat_response_delay))) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    for (const Member &member : kReaderMembers) {
        // The member is dropped only when a base exists and the caller excluded it. Without a base
        // the output is a full listing, so the member is written regardless of the flag.
        if (member.name == kMaxHeartbeatResponseDelay && base != nullptr && !include_max_heartbeat_response_delay) {
            continue;
        }
        saveValue(member, self, base, commented, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Reliable writer ----------------------------------------------------------------------------

void DDS_RtpsReliableWriterProtocol_get_default(struct DDS_RtpsReliableWriterProtocol_t *self)
{
    *self = kWriterDefault;
}

// Empty because the type's cleanup has nothing to release; it completes the set of operations that
// callers can use on the type.
void DDS_RtpsReliableWriterProtocol_finalize(struct DDS_RtpsReliableWriterProtocol_t *) {}

// Plain struct assignment that replaces the whole of dst; both pointers must be valid because
// neither is checked.
void DDS_RtpsReliableWriterProtocol_copy(struct DDS_RtpsReliableWriterProtocol_t *dst,
                                         const struct DDS_RtpsReliableWriterProtocol_t *src)
{
    *dst = *src;
}

// Works like the reader check: one short-circuit chain in which the first failure is logged and
// ends the evaluation. Single ranges are mostly tested before the relations that use them, so a
// bad value is reported by its own name rather than as a conflict. The pointer must not be null.
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_consistentI(const struct DDS_RtpsReliableWriterProtocol_t *self)
{
    const char *const f = __func__;
    const Writer &w = *self;
    // Short names for the two keep durations, which take part in their own range checks and in a
    // check against each other.
    const DDS_Duration_t &minKeep = w.disable_positive_acks_min_sample_keep_duration;
    const DDS_Duration_t &maxKeep = w.disable_positive_acks_max_sample_keep_duration;
    // The high watermark must be strictly above the low one unless it is unlimited, so 5 and 5
    // fail. The virtual heartbeat period may be the AUTO value, which has to match in both seconds
    // and nanoseconds, or anything from one nanosecond up. The minimum keep duration is held
    // against the maximum only while the adaptive keep duration is enabled. A send window size may
    // not be 0, which still lets DDS_LENGTH_UNLIMITED through. The window increase factor starts
    // at 101, and the decrease factor runs from 1 to 99.
    const bool ok =
            (inClosed(w.low_watermark, 0, kCountMax) || range(f, "low_watermark")) &&
            (isCount(w.high_watermark) || range(f, "high_watermark")) &&
            (w.high_watermark == DDS_LENGTH_UNLIMITED || w.high_watermark > w.low_watermark ||
             pair(f, "high_watermark", "low_watermark")) &&
            (inPositiveTo(w.heartbeat_period, kOneYear) || range(f, "heartbeat_period")) &&
            (inPositiveTo(w.fast_heartbeat_period, kOneYear) || range(f, "fast_heartbeat_period")) &&
            (compare(w.fast_heartbeat_period, w.heartbeat_period) <= 0 ||
             pair(f, "fast_heartbeat_period", "heartbeat_period")) &&
            (inPositiveTo(w.late_joiner_heartbeat_period, kOneYear) || range(f, "late_joiner_heartbeat_period")) &&
            (compare(w.late_joiner_heartbeat_period, w.heartbeat_period) <= 0 ||
             pair(f, "late_joiner_heartbeat_period", "heartbeat_period")) &&
            (compare(w.virtual_heartbeat_period, kOneNanosecond) >= 0 ||
             (w.virtual_heartbeat_period.sec == DDS_DURATION_AUTO_SEC &&
              w.virtual_heartbeat_period.nanosec == DDS_DURATION_AUTO_NSEC) ||
             range(f, "virtual heartbeat_period")) &&
            (isInstanceCount(w.samples_per_virtual_heartbeat) || range(f, "samples_per_virtual_heartbeat")) &&
            (isInstanceCount(w.max_heartbeat_retries) || range(f, "max_heartbeat_retries")) &&
            (inClosed(w.heartbeats_per_max_samples, 0, kCountMax) || range(f, "heartbeats_per_max_samples")) &&
            (inZeroTo(w.min_nack_response_delay, kOneDay) || range(f, "min_nack_response_delay")) &&
            (compare(w.min_nack_response_delay, w.max_nack_response_delay) <= 0 ||
             pair(f, "min_nack_response_delay", "max_nack_response_delay")) &&
            (inZeroTo(w.max_nack_response_delay, kOneDay) || range(f, "max_nack_response_delay")) &&
            (inZeroTo(w.nack_suppression_duration, kOneYear) || range(f, "nack_suppression_duration")) &&
            (inClosed(w.max_bytes_per_nack_response, 0, 1073741824) || range(f, "max_bytes_per_nack_response")) &&
            (inZeroTo(minKeep, kOneYear) || range(f, "disable_positive_acks_min_sample_keep_duration")) &&
            (inZeroTo(maxKeep, kOneYear) || range(f, "disable_positive_acks_max_sample_keep_duration")) &&
            (inZeroTo(w.disable_positive_acks_sample_min_separation, kOneYear) || range(f, kSampleMinSeparation)) &&
            (!w.disable_positive_acks_enable_adaptive_sample_keep_duration || compare(minKeep, maxKeep) <= 0 ||
             pair(f, "disable_positive_acks_min_sample_keep_duration",
                  "disable_positive_acks_max_sample_keep_duration")) &&
            (inClosed(w.disable_positive_acks_decrease_sample_keep_duration_factor, 1, 100) ||
             range(f, "disable_positive_acks_decrease_sample_keep_duration_factor")) &&
            (inClosed(w.disable_positive_acks_increase_sample_keep_duration_factor, 100, 50000) ||
             range(f, "disable_positive_acks_increase_sample_keep_duration_factor")) &&
            (w.min_send_window_size != 0 || range(f, "min_send_window_size")) &&
            (w.max_send_window_size != 0 || range(f, "max_send_window_size")) &&
            (w.send_window_increase_factor > 100 || range(f, "send_window_increase_factor")) &&
            (inClosed(w.send_window_decrease_factor, 1, 99) || range(f, "send_window_decrease_factor")) &&
            (inZeroTo(w.send_window_update_period, kOneYear) || range(f, "send_window_update_period")) &&
            (w.multicast_resend_threshold >= 1 || range(f, "multicast_resend_threshold"));
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Compares the members listed in kWriterMembers, with no member skipped. If report is set, the
// first difference in table order is logged as a warning.
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_equalI(const struct DDS_RtpsReliableWriterProtocol_t *a,
                                                     const struct DDS_RtpsReliableWriterProtocol_t *b,
                                                     DDS_Boolean report)
{
    return equalInOrder(kWriterMembers, a, b, report, "DDS_RtpsReliableWriterProtocol_is_equalI") ? DDS_BOOLEAN_TRUE
                                                                                                  : DDS_BOOLEAN_FALSE;
}

// The silent form of the comparison above. Neither pointer is checked here, so callers must pass
// two valid structs.
DDS_Boolean DDS_RtpsReliableWriterProtocol_equals(const struct DDS_RtpsReliableWriterProtocol_t *a,
                                                  const struct DDS_RtpsReliableWriterProtocol_t *b)
{
    return DDS_RtpsReliableWriterProtocol_is_equalI(a, b, DDS_BOOLEAN_FALSE);
}

void DDS_RtpsReliableWriterProtocol_to_presentation_qosI(const struct DDS_RtpsReliableWriterProtocol_t *self,
                                                         struct DAVESrWriterProperty *p)
{
    const Writer &w = *self;
    // Fills the fields that belong to the reliable writer settings. The property's pushOnWrite and
    // propagateAppAckWithNoResponse come from the enclosing policy, so
    // DDS_DataWriterProtocolQosPolicy_to_presentation_qosI sets them itself around this call.
    p->lowWatermark = w.low_watermark;
    p->highWatermark = w.high_watermark;
    p->heartbeatPeriod = toNtp(w.heartbeat_period);
    p->fastHeartbeatPeriod = toNtp(w.fast_heartbeat_period);
    p->lateJoinerHeartbeatPeriod = toNtp(w.late_joiner_heartbeat_period);
    p->virtualHeartbeatPeriod = toNtp(w.virtual_heartbeat_period);
    p->samplesPerVirtualHeartbeat = w.samples_per_virtual_heartbeat;
    p->maxHeartbeatRetries = w.max_heartbeat_retries;
    p->minNackResponseDelay = toNtp(w.min_nack_response_delay);
    p->maxNackResponseDelay = toNtp(w.max_nack_response_delay);
    p->nackSuppressionDuration = toNtp(w.nack_suppression_duration);
    p->heartbeatsPerMaxSamples = w.heartbeats_per_max_samples;
    p->maxBytesPerNackResponse = w.max_bytes_per_nack_response;
    // This flag and disableRepairPiggybackHeartbeat are assigned directly and read back with
    // lowByte, whereas the other three flags use toWord and fromWord. Both directions must keep
    // the same pairing for each field.
    p->inactivateNonprogressingReaders = w.inactivate_nonprogressing_readers;
    p->disablePositiveAcksMinSampleKeepDuration = toNtp(w.disable_positive_acks_min_sample_keep_duration);
    p->disablePositiveAcksMaxSampleKeepDuration = toNtp(w.disable_positive_acks_max_sample_keep_duration);
    p->disablePositiveAcksSampleMinSeparation = toNtp(w.disable_positive_acks_sample_min_separation);
    p->disablePositiveAcksEnableAdaptiveSampleKeepDuration =
            toWord(w.disable_positive_acks_enable_adaptive_sample_keep_duration);
    p->disablePositiveAcksEnableSpinWait = toWord(w.disable_positive_acks_enable_spin_wait);
    p->disablePositiveAcksIncreaseSampleKeepDurationFactor =
            w.disable_positive_acks_increase_sample_keep_duration_factor;
    p->disablePositiveAcksDecreaseSampleKeepDurationFactor =
            w.disable_positive_acks_decrease_sample_keep_duration_factor;
    p->minSendWindowSize = w.min_send_window_size;
    p->maxSendWindowSize = w.max_send_window_size;
    p->sendWindowUpdatePeriod = toNtp(w.send_window_update_period);
    p->sendWindowIncreaseFactor = w.send_window_increase_factor;
    p->sendWindowDecreaseFactor = w.send_window_decrease_factor;
    p->multicastResendThreshold = w.multicast_resend_threshold;
    p->enableMulticastPeriodicHeartbeat = toWord(w.enable_multicast_periodic_heartbeat);
    p->disableRepairPiggybackHeartbeat = w.disable_repair_piggyback_heartbeat;
}

void DDS_RtpsReliableWriterProtocol_from_presentation_qosI(struct DDS_RtpsReliableWriterProtocol_t *self,
                                                           const struct DAVESrWriterProperty *p)
{
    Writer &w = *self;
    // Folds every negative count into DDS_LENGTH_UNLIMITED, so -7 is stored as unlimited, while
    // zero and positive counts pass unchanged. It is applied to the samples per virtual heartbeat
    // and to the heartbeat retries; the watermarks and send window sizes are copied as they are.
    auto unlimitedIfNegative = [](int32_t value) { return value < 0 ? DDS_LENGTH_UNLIMITED : value; };
    w.low_watermark = p->lowWatermark;
    w.high_watermark = p->highWatermark;
    w.heartbeat_period = fromNtp(p->heartbeatPeriod);
    w.fast_heartbeat_period = fromNtp(p->fastHeartbeatPeriod);
    w.late_joiner_heartbeat_period = fromNtp(p->lateJoinerHeartbeatPeriod);
    w.virtual_heartbeat_period = fromNtp(p->virtualHeartbeatPeriod);
    w.samples_per_virtual_heartbeat = unlimitedIfNegative(p->samplesPerVirtualHeartbeat);
    w.max_heartbeat_retries = unlimitedIfNegative(p->maxHeartbeatRetries);
    w.min_nack_response_delay = fromNtp(p->minNackResponseDelay);
    w.max_nack_response_delay = fromNtp(p->maxNackResponseDelay);
    w.nack_suppression_duration = fromNtp(p->nackSuppressionDuration);
    w.heartbeats_per_max_samples = p->heartbeatsPerMaxSamples;
    w.max_bytes_per_nack_response = p->maxBytesPerNackResponse;
    // Counterpart of the direct assignment in the other direction, hence lowByte and not fromWord.
    w.inactivate_nonprogressing_readers = lowByte(p->inactivateNonprogressingReaders);
    w.disable_positive_acks_min_sample_keep_duration = fromNtp(p->disablePositiveAcksMinSampleKeepDuration);
    w.disable_positive_acks_max_sample_keep_duration = fromNtp(p->disablePositiveAcksMaxSampleKeepDuration);
    w.disable_positive_acks_sample_min_separation = fromNtp(p->disablePositiveAcksSampleMinSeparation);
    w.disable_positive_acks_enable_adaptive_sample_keep_duration =
            fromWord(p->disablePositiveAcksEnableAdaptiveSampleKeepDuration);
    w.disable_positive_acks_enable_spin_wait = fromWord(p->disablePositiveAcksEnableSpinWait);
    w.disable_positive_acks_increase_sample_keep_duration_factor =
            p->disablePositiveAcksIncreaseSampleKeepDurationFactor;
    w.disable_positive_acks_decrease_sample_keep_duration_factor =
            p->disablePositiveAcksDecreaseSampleKeepDurationFactor;
    w.min_send_window_size = p->minSendWindowSize;
    w.max_send_window_size = p->maxSendWindowSize;
    w.send_window_update_period = fromNtp(p->sendWindowUpdatePeriod);
    w.send_window_increase_factor = p->sendWindowIncreaseFactor;
    w.send_window_decrease_factor = p->sendWindowDecreaseFactor;
    w.multicast_resend_threshold = p->multicastResendThreshold;
    w.enable_multicast_periodic_heartbeat = fromWord(p->enableMulticastPeriodicHeartbeat);
    w.disable_repair_piggyback_heartbeat = lowByte(p->disableRepairPiggybackHeartbeat);
}

void DDS_RtpsReliableWriterProtocol_save(const char *name, const struct DDS_RtpsReliableWriterProtocol_t *self,
                                         const struct DDS_RtpsReliableWriterProtocol_t *base, DDS_Boolean commented,
                                         DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    // Returning before any output matters here: an equal struct leaves neither tags nor an empty
    // comment behind.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_RtpsReliableWriterProtocol_is_equalI(self, base, DDS_BOOLEAN_FALSE))) {
        return;
    }
    // Puts the entire block into one XML comment. The close call at the end depends on the same
    // flag, so the two must stay paired.
    if (commented) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    for (const Member &member : kWriterMembers) {
        // Ordinary members are written without a comment of their own. If the whole block is
        // already commented out, a second comment inside it would break the XML, because XML
        // comments cannot be nested.
        if (member.name != kSampleMinSeparation) {
            saveValue(member, self, base, DDS_BOOLEAN_FALSE, context);
            continue;
        }
        // The sample separation is measured against the library default, not against the base, to
        // decide whether it is shown at all.
        const bool atDefault = compare(self->disable_positive_acks_sample_min_separation,
                                       kWriterDefault.disable_positive_acks_sample_min_separation) == 0;
        // At the default of 100 microseconds the member appears only with print_private; a value
        // of 200 microseconds passes this test without it. It gets its own comment unless the
        // whole block is already inside one, which is why the flag is inverted.
        if (print_private || !atDefault) {
            saveValue(member, self, base, commented ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, context);
        }
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
    if (commented) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

// ---- Reader protocol policy ---------------------------------------------------------------------

void DDS_DataReaderProtocolQosPolicy_get_default(struct DDS_DataReaderProtocolQosPolicy *self)
{
    // Sets every field that the equality function compares, so two policies filled by this
    // function compare equal. The object id 0 is the value that the save prints as RTPS_AUTO_ID.
    self->virtual_guid = DDS_GUID_AUTO;
    self->rtps_object_id = 0;
    self->expects_inline_qos = DDS_BOOLEAN_FALSE;
    self->disable_positive_acks = DDS_BOOLEAN_FALSE;
    self->propagate_dispose_of_unregistered_instances = DDS_BOOLEAN_FALSE;
    self->propagate_unregister_of_disposed_instances = DDS_BOOLEAN_FALSE;
    DDS_RtpsReliableReaderProtocol_get_default(&self->rtps_reliable_reader);
    self->vendor_specific_entity = DDS_BOOLEAN_FALSE;
    self->meta_entity = DDS_BOOLEAN_FALSE;
}

// Empty, as there is nothing to release for this policy.
void DDS_DataReaderProtocolQosPolicy_finalize(struct DDS_DataReaderProtocolQosPolicy *) {}

DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_consistentI(const struct DDS_DataReaderProtocolQosPolicy *self)
{
    // Only the nested reliable settings carry restrictions. A failure gives two log entries: first
    // the exact member from the nested check, then rtps_reliable_reader under the policy's name,
    // which shows where the member belongs.
    if (!DDS_RtpsReliableReaderProtocol_is_consistentI(&self->rtps_reliable_reader)) {
        range("DDS_DataReaderProtocolQosPolicy_is_consistentI", "rtps_reliable_reader");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// True for a meta entity whose object id is one of the two stateless ids; the conversion below
// asks this before it copies reliable settings.
DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_stateless_reader(const struct DDS_DataReaderProtocolQosPolicy *self)
{
    return isStateless(self->meta_entity, self->rtps_object_id) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DataReaderProtocolQosPolicy_to_presentation_qosI(const struct DDS_DataReaderProtocolQosPolicy *self,
                                                          struct DAVEReaderProtocolProperty *property)
{
    DDS_GUID_copy_to_pres_guid(&self->virtual_guid, &property->virtualGuid);
    property->expectsInlineQos = self->expects_inline_qos;
    property->disablePositiveAcks = self->disable_positive_acks;
    property->propagateDisposeOfUnregisteredInstances = self->propagate_dispose_of_unregistered_instances;
    property->propagateUnregisterOfDisposedInstances = self->propagate_unregister_of_disposed_instances;
    // A stateless reader has no use for the reliable settings, so the nested part of the property
    // is left as the caller supplied it. Callers must not expect this function to have initialized
    // it.
    if (!DDS_DataReaderProtocolQosPolicy_is_stateless_reader(self)) {
        DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&self->rtps_reliable_reader, &property->reliableReader);
    }
}

// Updates only the fields carried by the property. The object id, vendor_specific_entity and
// meta_entity keep their values, so self should be initialized before the call.
void DDS_DataReaderProtocolQosPolicy_from_presentation_qosI(struct DDS_DataReaderProtocolQosPolicy *self,
                                                            const struct DAVEReaderProtocolProperty *property)
{
    DDS_GUID_copy_from_pres_guid(&self->virtual_guid, &property->virtualGuid);
    self->expects_inline_qos = lowByte(property->expectsInlineQos);
    self->disable_positive_acks = lowByte(property->disablePositiveAcks);
    self->propagate_dispose_of_unregistered_instances = lowByte(property->propagateDisposeOfUnregisteredInstances);
    self->propagate_unregister_of_disposed_instances = lowByte(property->propagateUnregisterOfDisposedInstances);
    // The direction from the property relies on its endpoint flag instead of the meta entity and
    // object id in self, which this conversion does not set. For a stateless endpoint the reliable
    // settings in self stay unchanged.
    if ((property->endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
        DDS_RtpsReliableReaderProtocol_from_SrReaderProperty(&self->rtps_reliable_reader, &property->reliableReader);
    }
}

DDS_Boolean DDS_DataReaderProtocolQosPolicy_equals(const struct DDS_DataReaderProtocolQosPolicy *a,
                                                   const struct DDS_DataReaderProtocolQosPolicy *b)
{
    // Two null pointers are equal and one null is not equal to a policy. After this test both can
    // be dereferenced.
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The evaluation stops at the first difference. The private flags and the object id count as
    // well, so policies that differ only there are unequal and the save does not skip them.
    const bool equal = DDS_GUID_equals(&a->virtual_guid, &b->virtual_guid) && a->rtps_object_id == b->rtps_object_id &&
                       a->expects_inline_qos == b->expects_inline_qos &&
                       a->disable_positive_acks == b->disable_positive_acks &&
                       a->propagate_dispose_of_unregistered_instances ==
                               b->propagate_dispose_of_unregistered_instances &&
                       a->propagate_unregister_of_disposed_instances ==
                               b->propagate_unregister_of_disposed_instances &&
                       DDS_RtpsReliableReaderProtocol_equals(&a->rtps_reliable_reader, &b->rtps_reliable_reader) &&
                       a->vendor_specific_entity == b->vendor_specific_entity && a->meta_entity == b->meta_entity;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DataReaderProtocolQosPolicy_save(const struct DDS_DataReaderProtocolQosPolicy *self,
                                          const struct DDS_DataReaderProtocolQosPolicy *base, DDS_Boolean print_private,
                                          DDS_Long reliability_kind, struct VOXXMLSaveContext *context)
{
    // A null policy or one equal to its base produces no output, not even the enclosing tag. Each
    // member below gets the address of the matching base field, or null when there is no base.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataReaderProtocolQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_GUID_save("virtual_guid", &self->virtual_guid, BASE_OF(virtual_guid), context);
    saveRtpsObjectId(self->rtps_object_id, BASE_OF(rtps_object_id), context);
    DDS_XMLHelper_save_bool("expects_inline_qos", self->expects_inline_qos, BASE_OF(expects_inline_qos),
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("disable_positive_acks", self->disable_positive_acks,
                            BASE_OF(disable_positive_acks), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("propagate_dispose_of_unregistered_instances",
                            self->propagate_dispose_of_unregistered_instances,
                            BASE_OF(propagate_dispose_of_unregistered_instances), DDS_BOOLEAN_FALSE,
                            context);
    DDS_XMLHelper_save_bool("propagate_unregister_of_disposed_instances",
                            self->propagate_unregister_of_disposed_instances,
                            BASE_OF(propagate_unregister_of_disposed_instances), DDS_BOOLEAN_FALSE,
                            context);
    // A reliability_kind of 1 makes the maximum heartbeat response delay take part in the
    // comparison and the output. With any other value it is ignored when a base is given, and it
    // is still written when there is none.
    DDS_RtpsReliableReaderProtocol_save("rtps_reliable_reader", &self->rtps_reliable_reader,
                                        BASE_OF(rtps_reliable_reader), DDS_BOOLEAN_FALSE,
                                        reliability_kind == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, context);
    savePrivateFlag("vendor_specific_entity", self->vendor_specific_entity,
                    BASE_OF(vendor_specific_entity), print_private, context);
    savePrivateFlag("meta_entity", self->meta_entity, BASE_OF(meta_entity), print_private, context);
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Writer protocol policy ---------------------------------------------------------------------

void DDS_DataWriterProtocolQosPolicy_get_default(struct DDS_DataWriterProtocolQosPolicy *self)
{
    // Built once, on the first call, and copied afterwards. The initializer is positional and must
    // follow the declaration order of the struct, with kWriterDefault supplying the nested
    // settings so that both default functions agree.
    static const WriterPolicy kDefault = {
        DDS_GUID_ZERO_INITIALIZER,
        0,                  // rtps_object_id
        DDS_BOOLEAN_TRUE,   // push_on_write
        DDS_BOOLEAN_FALSE,  // disable_positive_acks
        DDS_BOOLEAN_FALSE,  // disable_inline_keyhash
        DDS_BOOLEAN_FALSE,  // serialize_key_with_dispose
        DDS_BOOLEAN_TRUE,   // propagate_app_ack_with_no_response
        kWriterDefault,
        {-1, 0xFFFFFFFFu},  // initial_virtual_sequence_number: DDS_AUTO_SEQUENCE_NUMBER
        DDS_BOOLEAN_FALSE,  // vendor_specific_entity
        DDS_BOOLEAN_FALSE,  // meta_entity
    };
    *self = kDefault;
}

// Empty, as there is nothing to release for this policy.
void DDS_DataWriterProtocolQosPolicy_finalize(struct DDS_DataWriterProtocolQosPolicy *) {}

DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_consistentI(const struct DDS_DataWriterProtocolQosPolicy *self)
{
    // As with the reader, only the nested settings are checked. The nested function logs the exact
    // member and this one then adds the policy and the name of the nested struct.
    if (!DDS_RtpsReliableWriterProtocol_is_consistentI(&self->rtps_reliable_writer)) {
        range("DDS_DataWriterProtocolQosPolicy_is_consistentI", "rtps_reliable_writer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Applies the same rule as the reader variant, so both kinds of endpoint share the two stateless
// object ids.
DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_stateless_writer(const struct DDS_DataWriterProtocolQosPolicy *self)
{
    return isStateless(self->meta_entity, self->rtps_object_id) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DataWriterProtocolQosPolicy_to_presentation_qosI(const struct DDS_DataWriterProtocolQosPolicy *self,
                                                          struct DAVEWriterProtocolProperty *property)
{
    DDS_GUID_copy_to_pres_guid(&self->virtual_guid, &property->virtualGuid);
    property->disablePositiveAcks = self->disable_positive_acks;
    property->disableInlineKeyhash = self->disable_inline_keyhash;
    property->serializeKeyWithDispose = self->serialize_key_with_dispose;
    // The sequence number is split into a high and a low part on both sides, and both must be
    // copied; the default of -1 and 0xFFFFFFFF is recognizable only as a pair.
    property->initialVirtualSequenceNumberHigh = self->initial_virtual_sequence_number.high;
    property->initialVirtualSequenceNumberLow = self->initial_virtual_sequence_number.low;
    // The property keeps pushOnWrite and propagateAppAckWithNoResponse inside its reliable part
    // although they are direct members of this policy. They are therefore set here, next to the
    // nested conversion, and are left out together with it for a stateless writer.
    if (!DDS_DataWriterProtocolQosPolicy_is_stateless_writer(self)) {
        property->reliableWriter.pushOnWrite = self->push_on_write;
        DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&self->rtps_reliable_writer, &property->reliableWriter);
        property->reliableWriter.propagateAppAckWithNoResponse = self->propagate_app_ack_with_no_response;
    }
}

// Leaves the object id, vendor_specific_entity and meta_entity as they were, because the property
// is not read for them. Start from an initialized policy if these fields matter afterwards.
void DDS_DataWriterProtocolQosPolicy_from_presentation_qosI(struct DDS_DataWriterProtocolQosPolicy *self,
                                                            const struct DAVEWriterProtocolProperty *property)
{
    DDS_GUID_copy_from_pres_guid(&self->virtual_guid, &property->virtualGuid);
    self->disable_positive_acks = lowByte(property->disablePositiveAcks);
    self->disable_inline_keyhash = lowByte(property->disableInlineKeyhash);
    self->serialize_key_with_dispose = lowByte(property->serializeKeyWithDispose);
    self->initial_virtual_sequence_number.high = property->initialVirtualSequenceNumberHigh;
    self->initial_virtual_sequence_number.low = property->initialVirtualSequenceNumberLow;
    // For a stateless endpoint the reliable part of the property is not read. Then push_on_write
    // and propagate_app_ack_with_no_response also keep their earlier values in self, not just the
    // nested settings.
    if ((property->endpointFlags & DAVE_ENDPOINT_FLAG_STATELESS) == 0) {
        self->push_on_write = lowByte(property->reliableWriter.pushOnWrite);
        DDS_RtpsReliableWriterProtocol_from_presentation_qosI(&self->rtps_reliable_writer, &property->reliableWriter);
        self->propagate_app_ack_with_no_response = lowByte(property->reliableWriter.propagateAppAckWithNoResponse);
    }
}

DDS_Boolean DDS_DataWriterProtocolQosPolicy_equals(const struct DDS_DataWriterProtocolQosPolicy *a,
                                                   const struct DDS_DataWriterProtocolQosPolicy *b)
{
    // Settles the null cases before any field is read: two nulls are equal, a single null is not.
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Compares the policy's fields and the nested settings without logging. The two halves of the
    // sequence number are compared separately, so a difference in either one is enough to make the
    // policies unequal.
    const bool equal =
            DDS_GUID_equals(&a->virtual_guid, &b->virtual_guid) && a->rtps_object_id == b->rtps_object_id &&
            a->push_on_write == b->push_on_write && a->disable_positive_acks == b->disable_positive_acks &&
            a->disable_inline_keyhash == b->disable_inline_keyhash &&
            a->serialize_key_with_dispose == b->serialize_key_with_dispose &&
            a->propagate_app_ack_with_no_response == b->propagate_app_ack_with_no_response &&
            DDS_RtpsReliableWriterProtocol_is_equalI(&a->rtps_reliable_writer, &b->rtps_reliable_writer,
                                                     DDS_BOOLEAN_FALSE) &&
            a->initial_virtual_sequence_number.high == b->initial_virtual_sequence_number.high &&
            a->initial_virtual_sequence_number.low == b->initial_virtual_sequence_number.low &&
            a->vendor_specific_entity == b->vendor_specific_entity && a->meta_entity == b->meta_entity;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DataWriterProtocolQosPolicy_save(const struct DDS_DataWriterProtocolQosPolicy *self,
                                          const struct DDS_DataWriterProtocolQosPolicy *base, DDS_Boolean print_private,
                                          struct VOXXMLSaveContext *context)
{
    // Nothing is written for a null policy, for one equal to the base or after an earlier failure
    // in the context. Past this point the opening and closing tags are both issued.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataWriterProtocolQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_GUID_save("virtual_guid", &self->virtual_guid, BASE_OF(virtual_guid), context);
    saveRtpsObjectId(self->rtps_object_id, BASE_OF(rtps_object_id), context);
    DDS_XMLHelper_save_bool("push_on_write", self->push_on_write, BASE_OF(push_on_write),
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("disable_positive_acks", self->disable_positive_acks,
                            BASE_OF(disable_positive_acks), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("disable_inline_keyhash", self->disable_inline_keyhash,
                            BASE_OF(disable_inline_keyhash), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("serialize_key_with_dispose", self->serialize_key_with_dispose,
                            BASE_OF(serialize_key_with_dispose), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("propagate_app_ack_with_no_response", self->propagate_app_ack_with_no_response,
                            BASE_OF(propagate_app_ack_with_no_response), DDS_BOOLEAN_FALSE, context);
    // The nested block is not commented out as a whole, so inside it the private sample separation
    // gets its own comment if it is shown. The nested save writes nothing when this part equals
    // the base, even though the policies differ elsewhere.
    DDS_RtpsReliableWriterProtocol_save("rtps_reliable_writer", &self->rtps_reliable_writer,
                                        BASE_OF(rtps_reliable_writer), DDS_BOOLEAN_FALSE, print_private,
                                        context);
    DDS_XMLHelper_save_sequence_number("initial_virtual_sequence_number", &self->initial_virtual_sequence_number,
                                       BASE_OF(initial_virtual_sequence_number), context);
    // The private flags come last and are placed inside XML comments, so a program that reads the
    // output back does not see them as settings.
    savePrivateFlag("vendor_specific_entity", self->vendor_specific_entity,
                    BASE_OF(vendor_specific_entity), print_private, context);
    savePrivateFlag("meta_entity", self->meta_entity, BASE_OF(meta_entity), print_private, context);
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Transfer mode ------------------------------------------------------------------------------

DDS_Boolean DDS_DataWriterShmemRefTransferModeSettings_equals(const struct DDS_DataWriterShmemRefTransferModeSettings *a,
                                                              const struct DDS_DataWriterShmemRefTransferModeSettings *b)
{
    // Null handling matches the policy comparisons: two nulls are equal, a single null is not.
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return a->enable_data_consistency_check == b->enable_data_consistency_check ? DDS_BOOLEAN_TRUE
                                                                                : DDS_BOOLEAN_FALSE;
}

void DDS_DataWriterShmemRefTransferModeSettings_save(const char *name,
                                                     const struct DDS_DataWriterShmemRefTransferModeSettings *self,
                                                     const struct DDS_DataWriterShmemRefTransferModeSettings *base,
                                                     struct VOXXMLSaveContext *context)
{
    // The null and equality tests come before the tag, so unchanged settings leave no empty
    // element in the output.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataWriterShmemRefTransferModeSettings_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_bool("enable_data_consistency_check", self->enable_data_consistency_check,
                            BASE_OF(enable_data_consistency_check), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// The shared-memory reference settings are the only content compared, so the result is theirs once
// the null cases are settled.
DDS_Boolean DDS_DataWriterTransferModeQosPolicy_equals(const struct DDS_DataWriterTransferModeQosPolicy *a,
                                                       const struct DDS_DataWriterTransferModeQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_DataWriterShmemRefTransferModeSettings_equals(&a->shmem_ref_settings, &b->shmem_ref_settings);
}

void DDS_DataWriterTransferModeQosPolicy_save(const struct DDS_DataWriterTransferModeQosPolicy *self,
                                              const struct DDS_DataWriterTransferModeQosPolicy *base,
                                              struct VOXXMLSaveContext *context)
{
    // Uses the equality above, so without a base the block is written even if it holds default
    // values.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataWriterTransferModeQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("transfer_mode", DDS_XML_TAG_OPEN_BLOCK, context);
    // The nested save repeats the checks on its own level. It receives null as base when there is
    // none, which makes it write its settings in full.
    DDS_DataWriterShmemRefTransferModeSettings_save("shmem_ref_settings", &self->shmem_ref_settings,
                                                    BASE_OF(shmem_ref_settings), context);
    DDS_XMLHelper_save_tag("transfer_mode", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // extern "C"
