// The field tables of the QoS policy handlers and the interpreter that reads them, shared by the
// files of the handlers: the words and masks policies take, the member lists of the records
// several policies hold, and the interpreter's operations (dds_c_xml_qos_interpreter.cpp).
#ifndef redevadi_xml_dds_c_xml_qos_fields_hpp
#define redevadi_xml_dds_c_xml_qos_fields_hpp

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_qos_policies.hpp"

namespace ddsxml::qos {

using ddsxml::EnumWord;
using ddsxml::Field;
using Ft = ddsxml::FieldType;

// Builds the table row for a member that takes one word out of a fixed set. N is deduced from the
// array reference, so the stored count follows the table: DURABILITY_KINDS gives 4, and a row
// added there makes it 5 with no change here. The argument must be a real array, since a pointer
// has no N to deduce.
template <std::size_t N>
constexpr Field enumField(const char *path, std::size_t offset, const EnumWord (&words)[N])
{
    // Only the address of the words is kept beside their count, so the array has to live as long
    // as the row. The vocabulary tables below have static storage and meet that rule; a local
    // array would not.
    return Field{path, Ft::Enum, offset, words, static_cast<int>(N)};
}

// The counterpart of enumField for members that hold a set of bits. The row carries Ft::Mask in
// place of Ft::Enum, and that type is what tells a reader of the row that its fourth value points
// to DDS_XMLHelperMaskEntry records and not to EnumWord pairs.
template <std::size_t N>
constexpr Field maskField(const char *path, std::size_t offset, const DDS_XMLHelperMaskEntry (&entries)[N])
{
    // As in enumField, the count comes from the array type: BUILTIN_TRANSPORT_BITS gives 8 and
    // RESERVED_PORT_BITS gives 7. The entries must outlive the row here too.
    return Field{path, Ft::Mask, offset, entries, static_cast<int>(N)};
}

// ---- Vocabulary ---------------------------------------------------------------------------------

const EnumWord DURABILITY_KINDS[] = {{"VOLATILE_DURABILITY_QOS", DDS_VOLATILE_DURABILITY_QOS},
                                     {"TRANSIENT_LOCAL_DURABILITY_QOS", DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
                                     {"TRANSIENT_DURABILITY_QOS", DDS_TRANSIENT_DURABILITY_QOS},
                                     {"PERSISTENT_DURABILITY_QOS", DDS_PERSISTENT_DURABILITY_QOS}};
// The journal and synchronization kinds are also accepted by their short words.
const EnumWord JOURNAL_KINDS[] = {{"DELETE_PERSISTENT_JOURNAL", DDS_DELETE_PERSISTENT_JOURNAL},
                                  {"TRUNCATE_PERSISTENT_JOURNAL", DDS_TRUNCATE_PERSISTENT_JOURNAL},
                                  {"PERSIST_PERSISTENT_JOURNAL", DDS_PERSIST_PERSISTENT_JOURNAL},
                                  {"MEMORY_PERSISTENT_JOURNAL", DDS_MEMORY_PERSISTENT_JOURNAL},
                                  {"WAL_PERSISTENT_JOURNAL", DDS_WAL_PERSISTENT_JOURNAL},
                                  {"OFF_PERSISTENT_JOURNAL", DDS_OFF_PERSISTENT_JOURNAL},
                                  {"DELETE", DDS_DELETE_PERSISTENT_JOURNAL},
                                  {"TRUNCATE", DDS_TRUNCATE_PERSISTENT_JOURNAL},
                                  {"PERSIST", DDS_PERSIST_PERSISTENT_JOURNAL},
                                  {"MEMORY", DDS_MEMORY_PERSISTENT_JOURNAL},
                                  {"WAL", DDS_WAL_PERSISTENT_JOURNAL},
                                  {"OFF", DDS_OFF_PERSISTENT_JOURNAL}};
// Six words for three values, the long and the short word of a kind sharing one constant. "OFF"
// stands in JOURNAL_KINDS as well, with a different constant; the two don't clash because a row
// made by enumField points to one table.
const EnumWord SYNCHRONIZATION_KINDS[] = {
        {"NORMAL_PERSISTENT_SYNCHRONIZATION", DDS_NORMAL_PERSISTENT_SYNCHRONIZATION},
        {"FULL_PERSISTENT_SYNCHRONIZATION", DDS_FULL_PERSISTENT_SYNCHRONIZATION},
        {"OFF_PERSISTENT_SYNCHRONIZATION", DDS_OFF_PERSISTENT_SYNCHRONIZATION},
        {"NORMAL", DDS_NORMAL_PERSISTENT_SYNCHRONIZATION},
        {"FULL", DDS_FULL_PERSISTENT_SYNCHRONIZATION},
        {"OFF", DDS_OFF_PERSISTENT_SYNCHRONIZATION}};
// The field this serves is numeric, and the table gives its one symbolic word the number 0,
// written as a literal and not through a DDS constant.
const EnumWord WRITER_DEPTH_WORDS[] = {{"AUTO_WRITER_DEPTH", 0}};
// Each row pairs the word used in the XML with the constant it stands for. To accept a new kind,
// add a row; enumField picks up the new length. These are the full names without "DDS_", and no
// short words are listed, unlike the journal and synchronization tables.
const EnumWord RELIABILITY_KINDS[] = {{"BEST_EFFORT_RELIABILITY_QOS", DDS_BEST_EFFORT_RELIABILITY_QOS},
                                      {"RELIABLE_RELIABILITY_QOS", DDS_RELIABLE_RELIABILITY_QOS}};
const EnumWord ACKNOWLEDGMENT_KINDS[] = {
        {"PROTOCOL_ACKNOWLEDGMENT_MODE", DDS_PROTOCOL_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_AUTO_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE},
        {"APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE", DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE}};
const EnumWord CONSISTENCY_KINDS[] = {
        {"NO_RECOVER_INSTANCE_STATE_CONSISTENCY", DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY},
        {"RECOVER_INSTANCE_STATE_CONSISTENCY", DDS_RECOVER_INSTANCE_STATE_CONSISTENCY}};
const EnumWord HISTORY_KINDS[] = {{"KEEP_LAST_HISTORY_QOS", DDS_KEEP_LAST_HISTORY_QOS},
                                  {"KEEP_ALL_HISTORY_QOS", DDS_KEEP_ALL_HISTORY_QOS}};
const EnumWord LIVELINESS_KINDS[] = {{"AUTOMATIC_LIVELINESS_QOS", DDS_AUTOMATIC_LIVELINESS_QOS},
                                     {"MANUAL_BY_PARTICIPANT_LIVELINESS_QOS", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS},
                                     {"MANUAL_BY_TOPIC_LIVELINESS_QOS", DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS}};
const EnumWord ORDER_KINDS[] = {
        {"BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS", DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS},
        {"BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS}};
// Kept apart from ORDER_KINDS because kind and scope are different value sets: a row that points
// to this table doesn't offer the BY_..._TIMESTAMP words, and one that points to ORDER_KINDS
// doesn't offer these.
const EnumWord ORDER_SCOPES[] = {{"INSTANCE_SCOPE_DESTINATIONORDER_QOS", DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS},
                                 {"TOPIC_SCOPE_DESTINATIONORDER_QOS", DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS}};
const EnumWord OWNERSHIP_KINDS[] = {{"SHARED_OWNERSHIP_QOS", DDS_SHARED_OWNERSHIP_QOS},
                                    {"EXCLUSIVE_OWNERSHIP_QOS", DDS_EXCLUSIVE_OWNERSHIP_QOS}};
const EnumWord ACCESS_SCOPES[] = {{"INSTANCE_PRESENTATION_QOS", DDS_INSTANCE_PRESENTATION_QOS},
                                  {"TOPIC_PRESENTATION_QOS", DDS_TOPIC_PRESENTATION_QOS},
                                  {"GROUP_PRESENTATION_QOS", DDS_GROUP_PRESENTATION_QOS},
                                  {"HIGHEST_OFFERED_PRESENTATION_QOS", DDS_HIGHEST_OFFERED_PRESENTATION_QOS}};
const EnumWord TYPE_CONSISTENCY_KINDS[] = {{"DISALLOW_TYPE_COERCION", DDS_DISALLOW_TYPE_COERCION},
                                           {"ALLOW_TYPE_COERCION", DDS_ALLOW_TYPE_COERCION},
                                           {"AUTO_TYPE_COERCION", DDS_AUTO_TYPE_COERCION}};
const EnumWord PUBLISH_MODE_KINDS[] = {{"SYNCHRONOUS_PUBLISH_MODE_QOS", DDS_SYNCHRONOUS_PUBLISH_MODE_QOS},
                                       {"ASYNCHRONOUS_PUBLISH_MODE_QOS", DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS}};
// Each kind also as its short word ("ALIVE_THEN_DISPOSED"); whole words are compared, so "ALIVE"
// never matches a longer kind.
const EnumWord INSTANCE_REPLACEMENT_KINDS[] = {
        {"UNREGISTERED", DDS_UNREGISTERED_INSTANCE_REPLACEMENT},
        {"UNREGISTERED_INSTANCE_REPLACEMENT", DDS_UNREGISTERED_INSTANCE_REPLACEMENT},
        {"ALIVE", DDS_ALIVE_INSTANCE_REPLACEMENT},
        {"ALIVE_INSTANCE_REPLACEMENT", DDS_ALIVE_INSTANCE_REPLACEMENT},
        {"DISPOSED", DDS_DISPOSED_INSTANCE_REPLACEMENT},
        {"DISPOSED_INSTANCE_REPLACEMENT", DDS_DISPOSED_INSTANCE_REPLACEMENT},
        {"DISPOSED_THEN_ALIVE", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
        {"DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
        {"ALIVE_THEN_DISPOSED", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
        {"ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
        {"ALIVE_OR_DISPOSED", DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT},
        {"ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT", DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT}};
// Full words only here, in contrast to INSTANCE_REPLACEMENT_KINDS, where both spellings of a kind
// need a row of their own.
const EnumWord INSTANCE_REMOVAL_KINDS[] = {{"NO_INSTANCE_REMOVAL", DDS_NO_INSTANCE_REMOVAL},
                                           {"EMPTY_INSTANCE_REMOVAL", DDS_EMPTY_INSTANCE_REMOVAL},
                                           {"FULLY_PROCESSED_INSTANCE_REMOVAL", DDS_FULLY_PROCESSED_INSTANCE_REMOVAL},
                                           {"ANY_INSTANCE_REMOVAL", DDS_ANY_INSTANCE_REMOVAL}};
const EnumWord SERVICE_KINDS[] = {{"NO_SERVICE_QOS", DDS_NO_SERVICE_QOS},
                                  {"PERSISTENCE_SERVICE_QOS", DDS_PERSISTENCE_SERVICE_QOS},
                                  {"QUEUING_SERVICE_QOS", DDS_QUEUING_SERVICE_QOS},
                                  {"ROUTING_SERVICE_QOS", DDS_ROUTING_SERVICE_QOS},
                                  {"RECORDING_SERVICE_QOS", DDS_RECORDING_SERVICE_QOS},
                                  {"REPLAY_SERVICE_QOS", DDS_REPLAY_SERVICE_QOS},
                                  {"DATABASE_INTEGRATION_SERVICE_QOS", DDS_DATABASE_INTEGRATION_SERVICE_QOS},
                                  {"WEB_INTEGRATION_SERVICE_QOS", DDS_WEB_INTEGRATION_SERVICE_QOS},
                                  {"MONITORING_SERVICE_QOS", DDS_MONITORING_SERVICE_QOS}};
const EnumWord BATCH_BLOCKING_KINDS[] = {{"SEMAPHORE_BLOCKING_KIND", DDS_SEMAPHORE_BLOCKING_KIND},
                                         {"SPIN_BLOCKING_KIND", DDS_SPIN_BLOCKING_KIND}};
// Each also without its THREAD_SETTINGS_ prefix.
const EnumWord CPU_ROTATION_KINDS[] = {{"THREAD_SETTINGS_CPU_NO_ROTATION", DDS_THREAD_SETTINGS_CPU_NO_ROTATION},
                                       {"THREAD_SETTINGS_CPU_RR_ROTATION", DDS_THREAD_SETTINGS_CPU_RR_ROTATION},
                                       {"CPU_NO_ROTATION", DDS_THREAD_SETTINGS_CPU_NO_ROTATION},
                                       {"CPU_RR_ROTATION", DDS_THREAD_SETTINGS_CPU_RR_ROTATION}};
const EnumWord AUTO_ID_KINDS[] = {{"RTPS_AUTO_ID_FROM_IP", DDS_RTPS_AUTO_ID_FROM_IP},
                                  {"RTPS_AUTO_ID_FROM_MAC", DDS_RTPS_AUTO_ID_FROM_MAC},
                                  {"RTPS_AUTO_ID_FROM_UUID", DDS_RTPS_AUTO_ID_FROM_UUID}};
const EnumWord IGNORED_REPLACEMENT_KINDS[] = {
        {"NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT", DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT},
        {"NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT", DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT}};
const EnumWord CDR_PADDING_KINDS[] = {{"ZERO_CDR_PADDING", DDS_ZERO_CDR_PADDING},
                                      {"NOT_SET_CDR_PADDING", DDS_NOT_SET_CDR_PADDING},
                                      {"AUTO_CDR_PADDING", DDS_AUTO_CDR_PADDING}};

// Each entry holds the bits, how many spellings follow, the spellings and a flag. Composite masks
// such as MASK_ALL stand in the same table as single transports. The cast on MASK_ALL makes the
// conversion explicit, because brace initialization rejects an implicit narrowing one. The last
// entry has one spelling and two null pointers, so the count must limit how many names are read;
// it also contributes no bits, its value being 0, and is the only one with the flag true.
const DDS_XMLHelperMaskEntry BUILTIN_TRANSPORT_BITS[] = {
        {DDS_TRANSPORTBUILTIN_UDPv4, 3, {"DDS_TRANSPORTBUILTIN_UDPv4", "TRANSPORTBUILTIN_UDPv4", "UDPv4"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_UDPv4_WAN, 3, {"DDS_TRANSPORTBUILTIN_UDPv4_WAN", "TRANSPORTBUILTIN_UDPv4_WAN", "UDPv4_WAN"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_SHMEM, 3, {"DDS_TRANSPORTBUILTIN_SHMEM", "TRANSPORTBUILTIN_SHMEM", "SHMEM"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_UDPv6, 3, {"DDS_TRANSPORTBUILTIN_UDPv6", "TRANSPORTBUILTIN_UDPv6", "UDPv6"},
         DDS_BOOLEAN_FALSE},
        {static_cast<DDS_UnsignedLong>(DDS_TRANSPORTBUILTIN_MASK_ALL), 3,
         {"DDS_TRANSPORTBUILTIN_MASK_ALL", "TRANSPORTBUILTIN_MASK_ALL", "MASK_ALL"}, DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_MASK_NONE, 3, {"DDS_TRANSPORTBUILTIN_MASK_NONE", "TRANSPORTBUILTIN_MASK_NONE", "MASK_NONE"},
         DDS_BOOLEAN_FALSE},
        {DDS_TRANSPORTBUILTIN_MASK_DEFAULT, 3,
         {"DDS_TRANSPORTBUILTIN_MASK_DEFAULT", "TRANSPORTBUILTIN_MASK_DEFAULT", "MASK_DEFAULT"}, DDS_BOOLEAN_FALSE},
        {0, 1, {"INTRA", nullptr, nullptr}, DDS_BOOLEAN_TRUE}};
// Same layout as BUILTIN_TRANSPORT_BITS, with three spellings in each entry. MASK_ALL is written
// as 0xffffffff, so it sets all 32 bits, including those that no entry here names, and is more
// than the union of the four port bits. MASK_NONE is plain 0, and MASK_DEFAULT takes its value
// from the DDS constant.
const DDS_XMLHelperMaskEntry RESERVED_PORT_BITS[] = {
        {DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST", "RTPS_RESERVED_PORT_BUILTIN_UNICAST", "BUILTIN_UNICAST"},
         DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "BUILTIN_MULTICAST"},
         DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_USER_UNICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_USER_UNICAST", "RTPS_RESERVED_PORT_USER_UNICAST", "USER_UNICAST"}, DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_USER_MULTICAST, 3,
         {"DDS_RTPS_RESERVED_PORT_USER_MULTICAST", "RTPS_RESERVED_PORT_USER_MULTICAST", "USER_MULTICAST"},
         DDS_BOOLEAN_FALSE},
        {DDS_RTPS_RESERVED_PORT_MASK_DEFAULT, 3,
         {"DDS_RTPS_RESERVED_PORT_MASK_DEFAULT", "RTPS_RESERVED_PORT_MASK_DEFAULT", "MASK_DEFAULT"}, DDS_BOOLEAN_FALSE},
        {0xffffffffu, 3, {"DDS_RTPS_RESERVED_PORT_MASK_ALL", "RTPS_RESERVED_PORT_MASK_ALL", "MASK_ALL"}, DDS_BOOLEAN_FALSE},
        {0u, 3, {"DDS_RTPS_RESERVED_PORT_MASK_NONE", "RTPS_RESERVED_PORT_MASK_NONE", "MASK_NONE"}, DDS_BOOLEAN_FALSE}};
// Each also with "DDS_" before it (the converter drops it), in any letter case.
const EnumWord PRIORITY_WORDS[] = {{"PUBLICATION_PRIORITY_UNDEFINED", DDS_PUBLICATION_PRIORITY_UNDEFINED},
                                   {"PUBLICATION_PRIORITY_AUTOMATIC", DDS_PUBLICATION_PRIORITY_AUTOMATIC},
                                   {"PRIORITY_UNDEFINED", DDS_PUBLICATION_PRIORITY_UNDEFINED},
                                   {"PRIORITY_AUTOMATIC", DDS_PUBLICATION_PRIORITY_AUTOMATIC},
                                   {"UNDEFINED", DDS_PUBLICATION_PRIORITY_UNDEFINED},
                                   {"AUTOMATIC", DDS_PUBLICATION_PRIORITY_AUTOMATIC}};
// The number of rows, 6 here, for code that gets the table as a bare pointer and can't work out
// its length. It is computed from the array, so rows can be added without touching it.
constexpr int PRIORITY_WORD_COUNT = static_cast<int>(sizeof(PRIORITY_WORDS) / sizeof(PRIORITY_WORDS[0]));
// The texts a string field takes for its symbolic names (any letter case, "DDS_" before it or
// not); any other text is stored as written.
struct NameWord {
    // The symbolic name, held without the "DDS_" prefix, so one row serves both spellings.
    const char *name;
    // The text that takes the place of the symbolic name. It is a string of its own and, in the
    // table below, does carry the "DDS_" prefix.
    const char *value;
};
// Both columns are string literals: the second is the quoted text itself and not the value of a
// DDS constant of that name. For example, FIXED_RATE_FLOW_CONTROLLER_NAME is paired with the text
// "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME". A name chosen by the user has no row and needs none.
const NameWord FLOW_CONTROLLER_NAMES[] = {{"DEFAULT_FLOW_CONTROLLER_NAME", "DDS_DEFAULT_FLOW_CONTROLLER_NAME"},
                                          {"FIXED_RATE_FLOW_CONTROLLER_NAME", "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME"},
                                          {"ON_DEMAND_FLOW_CONTROLLER_NAME", "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME"}};
// The number of rows, 3 here. NameWord rows don't fit enumField, which takes EnumWord arrays, so
// the length is given separately.
constexpr int FLOW_CONTROLLER_NAME_COUNT =
        static_cast<int>(sizeof(FLOW_CONTROLLER_NAMES) / sizeof(FLOW_CONTROLLER_NAMES[0]));
const EnumWord MULTICAST_KINDS[] = {{"AUTOMATIC_TRANSPORT_MULTICAST_QOS", DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS},
                                    {"UNICAST_ONLY_TRANSPORT_MULTICAST_QOS", DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS}};
// The values are cumulative and not consecutive: after SILENT, each one keeps the bits of the
// level before it and adds the next higher bit. WARNING is 31, binary 11111, which covers the five
// levels from EMERGENCY to WARNING; DEBUG is 255, with all eight bits set. A level put in between
// would have to keep this pattern.
const EnumWord SYSLOG_LEVELS[] = {{"SILENT", 0},  {"EMERGENCY", 1}, {"ALERT", 3},   {"CRITICAL", 7},
                                  {"ERROR", 15},  {"WARNING", 31},  {"NOTICE", 63}, {"INFORMATIONAL", 127},
                                  {"DEBUG", 255}};

// ---- Member lists -------------------------------------------------------------------------------

#define AT(P, member) offsetof(P, member)
// One row for a direct member of P. The member's name is used twice, as text for the XML path and
// as the member for the offset, so the tag has to be spelled like the C member, and renaming that
// member changes the tag accepted. The offset counts from the start of P, not from the start of
// the whole QoS.
#define FIELD(P, member, type) Field{#member, Ft::type, AT(P, member)}
// One row for a member one level down. The adjacent literals join into a single path: outer "w"
// and member "low_watermark" give "w/low_watermark", with the offset of w.low_watermark within P.
// Nesting in the XML therefore mirrors nesting in the struct.
#define SUB_FIELD(P, outer, member, type) Field{#outer "/" #member, Ft::type, AT(P, outer.member)}
// Expands to three rows separated by commas, with no comma after the last, so it belongs inside a
// braced Field list and the user writes the comma that follows it. For a member "m" the paths are
// "m/initial_count", "m/max_count" and "m/incremental_count".
#define ALLOCATION(P, member)                                                                          \
    Field{#member "/initial_count", Ft::Long, AT(P, member.initial_count)},                           \
            Field{#member "/max_count", Ft::Long, AT(P, member.max_count)},                            \
            Field{#member "/incremental_count", Ft::Long, AT(P, member.incremental_count)}
// ALLOCATION for a record that sits inside another struct, which makes the paths three names deep,
// such as "outer/member/max_count". It is written out because FIELD and SUB_FIELD reach only one
// and two levels.
#define SUB_ALLOCATION(P, outer, member)                                                                 \
    Field{#outer "/" #member "/initial_count", Ft::Long, AT(P, outer.member.initial_count)},             \
            Field{#outer "/" #member "/max_count", Ft::Long, AT(P, outer.member.max_count)},              \
            Field{#outer "/" #member "/incremental_count", Ft::Long, AT(P, outer.member.incremental_count)}
// The rows of a thread-settings record. The mask has a field type of its own, Ft::ThreadMask, and
// so brings no entry table, unlike the rows of maskField. The CPU list is a sequence of numbers,
// and the rotation goes through enumField so that it takes both spellings in CPU_ROTATION_KINDS.
#define THREAD(P, member)                                                                              \
    Field{#member "/mask", Ft::ThreadMask, AT(P, member.mask)},                                        \
            Field{#member "/priority", Ft::Long, AT(P, member.priority)},                              \
            Field{#member "/stack_size", Ft::Long, AT(P, member.stack_size)},                          \
            Field{#member "/cpu_list", Ft::LongSeq, AT(P, member.cpu_list)},                           \
            enumField(#member "/cpu_rotation", AT(P, member.cpu_rotation), CPU_ROTATION_KINDS)

// The rows of a reliable writer's protocol record, held once so that the policies that contain
// such a record accept the same children; only the policy type and the name of the containing
// member differ. Every name goes through offsetof, so a member that the record lacks stops
// compilation. A member added to the record isn't noticed, though, and needs a row here before it
// can be set. Durations and counts have different types, and the type given must match the member,
// since offsetof doesn't check it.
#define RELIABLE_WRITER(P, outer)                                                                        \
    SUB_FIELD(P, outer, low_watermark, Long), SUB_FIELD(P, outer, high_watermark, Long),                 \
            SUB_FIELD(P, outer, heartbeat_period, Duration), SUB_FIELD(P, outer, fast_heartbeat_period, Duration), \
            SUB_FIELD(P, outer, late_joiner_heartbeat_period, Duration),                                 \
            SUB_FIELD(P, outer, virtual_heartbeat_period, Duration),                                     \
            SUB_FIELD(P, outer, samples_per_virtual_heartbeat, Long),                                    \
            SUB_FIELD(P, outer, max_heartbeat_retries, Long),                                            \
            SUB_FIELD(P, outer, inactivate_nonprogressing_readers, Bool),                                \
            SUB_FIELD(P, outer, heartbeats_per_max_samples, Long),                                       \
            SUB_FIELD(P, outer, min_nack_response_delay, Duration),                                      \
            SUB_FIELD(P, outer, max_nack_response_delay, Duration),                                      \
            SUB_FIELD(P, outer, nack_suppression_duration, Duration),                                    \
            SUB_FIELD(P, outer, max_bytes_per_nack_response, Long),                                      \
            SUB_FIELD(P, outer, disable_positive_acks_min_sample_keep_duration, Duration),               \
            SUB_FIELD(P, outer, disable_positive_acks_max_sample_keep_duration, Duration),               \
            SUB_FIELD(P, outer, disable_positive_acks_sample_min_separation, Duration),                  \
            SUB_FIELD(P, outer, disable_positive_acks_enable_adaptive_sample_keep_duration, Bool),       \
            SUB_FIELD(P, outer, disable_positive_acks_enable_spin_wait, Bool),                           \
            SUB_FIELD(P, outer, disable_positive_acks_decrease_sample_keep_duration_factor, Long),       \
            SUB_FIELD(P, outer, disable_positive_acks_increase_sample_keep_duration_factor, Long),       \
            SUB_FIELD(P, outer, min_send_window_size, Long), SUB_FIELD(P, outer, max_send_window_size, Long), \
            SUB_FIELD(P, outer, send_window_update_period, Duration),                                    \
            SUB_FIELD(P, outer, send_window_increase_factor, Long),                                      \
            SUB_FIELD(P, outer, send_window_decrease_factor, Long),                                      \
            SUB_FIELD(P, outer, enable_multicast_periodic_heartbeat, Bool),                              \
            SUB_FIELD(P, outer, multicast_resend_threshold, Long),                                       \
            SUB_FIELD(P, outer, disable_repair_piggyback_heartbeat, Bool)

// The reader side, built in the same way as RELIABLE_WRITER. Most rows are durations;
// receive_window_size and samples_per_app_ack are plain numbers.
#define RELIABLE_READER(P, outer)                                                                        \
    SUB_FIELD(P, outer, min_heartbeat_response_delay, Duration),                                         \
            SUB_FIELD(P, outer, max_heartbeat_response_delay, Duration),                                 \
            SUB_FIELD(P, outer, heartbeat_suppression_duration, Duration),                               \
            SUB_FIELD(P, outer, nack_period, Duration), SUB_FIELD(P, outer, receive_window_size, Long),  \
            SUB_FIELD(P, outer, round_trip_time, Duration), SUB_FIELD(P, outer, app_ack_period, Duration), \
            SUB_FIELD(P, outer, min_app_ack_response_keep_duration, Duration),                           \
            SUB_FIELD(P, outer, samples_per_app_ack, Long)
// The rows for a writer lifecycle record nested in a larger policy, with the name of the
// containing member as the first part of each path.
#define SUB_WRITER_LIFECYCLE(P, outer)                                                                   \
    SUB_FIELD(P, outer, autodispose_unregistered_instances, Bool),                                       \
            SUB_FIELD(P, outer, autopurge_unregistered_instances_delay, Duration),                       \
            SUB_FIELD(P, outer, autopurge_disposed_instances_delay, Duration)
// Gives the functions of one sequence type a common shape that works on void pointers, so that a
// RecordList can hold lists of different element types. The sequence functions are template
// arguments and not stored pointers, which leaves grow, last and empty as plain static functions
// whose addresses fit a constant table. The pointer passed in must really be a Seq, because the
// casts don't check it.
template <typename Seq, typename T, bool (*EnsureLength)(Seq *, DDS_Long, DDS_Long), T *(*Reference)(Seq *, DDS_Long),
          DDS_Long (*Length)(Seq *), bool (*SetMaximum)(Seq *, DDS_Long)>
struct ListOps {
    // Makes room for one more record at the end and says whether that worked. With two records
    // present it asks for length 3 and maximum 3, and the new record is the one at index 2, which
    // last then gives. On false there is no new record to fill in.
    static bool grow(void *list)
    {
        auto *seq = static_cast<Seq *>(list);
        // Read before the call that changes it, so that length and maximum are both worked out
        // from the old count.
        const DDS_Long length = Length(seq);
        return EnsureLength(seq, length + 1, length + 1);
    }
    // Gives the record at the end, the one a successful grow has just added. The list must not be
    // empty: at length 0 the index would be -1. Don't keep the pointer across another grow, which
    // may move the records to new storage.
    static void *last(void *list)
    {
        auto *seq = static_cast<Seq *>(list);
        return Reference(seq, Length(seq) - 1);
    }
    // An action, not a test: it empties the list and returns whether that worked. It lowers the
    // maximum to 0 and not just the length, so the list also gives up its capacity, and the next
    // grow starts again from length 1 and maximum 1.
    static bool empty(void *list) { return SetMaximum(static_cast<Seq *>(list), 0); }
};

// Ties a record's field table to the operations of its sequence. FIELDS must be an array whose
// size is known at this point, or the sizeof division fails; the extern tables at the end of this
// header don't qualify. OPS needs an alias, since the commas of a ListOps argument list would
// split the macro's arguments. The last value is the size of the sequence struct itself, not of
// its elements.
#define RECORD_LIST(NAME, OPS, FIELDS, KIND, SEQ)                                                        \
    const ddsxml::RecordList NAME = {FIELDS, sizeof(FIELDS) / sizeof(FIELDS[0]), OPS::grow, OPS::last, OPS::empty, \
                                     KIND, sizeof(SEQ)}

// ---- Interpreter --------------------------------------------------------------------------------

bool isTag(const char *tag, const char *name);
const char *orEmpty(const char *text);
// The result has the same narrow type that atRecord uses for the base offset. It holds 16 bits, so
// an offset has to stay within 65535 to be kept unchanged.
DDS_UnsignedShort at(std::size_t offset);
// Appends the modification entry of a member (offset relative to the current base offset).
void record(DDS_XMLQos *self, std::size_t offset, std::size_t width, DDS_XMLQosCopyKind kind);
// Parse failure at the current line (VOXXML_LOG_PARSER_PARSE_FAILURE_ds); sets the error flag.
void parseFailureAt(DDS_XMLContext *context, const char *text);
// Internal failure at the current line (VOXXML_LOG_PARSER_INTERNAL_FAILURE_ds); sets the error flag.
void internalFailure(DDS_XMLContext *context, const char *what);
bool isList(Ft type);
// A child a policy accepts for compatibility and ignores: when the closed element's path is one of
// paths, warns that it has no effect and gives true.
bool warnsUnsupported(DDS_XMLQos *self, const char *tag, std::initializer_list<const char *> paths,
                      DDS_XMLContext *context);
// The element that closed (path relative to the fields' base), found in a table and converted.
// level 0: the policy's own table (values are recorded); above: a record of a record list.
void dispatchField(DDS_XMLQos *self, unsigned char *base, const Field *fields, std::size_t count, const char *path,
                   const char *tag, const char *text, DDS_XMLContext *context, unsigned level);
// Runs a converter with the context's error flag cleared, so that its own failure is seen; the
// flag is restored when it succeeds.
template <typename Convert>
bool converts(DDS_XMLContext *context, Convert convert)
{
    // Remembers a failure reported earlier in the document, which would otherwise look like a
    // failure of this conversion.
    const int32_t before = context->error;
    context->error = 0;
    // The converter takes no arguments and returns nothing that is looked at: it passes its result
    // through what it captures and reports failure only through the context's flag.
    convert();
    if (context->error) {
        // The flag stays as the converter set it, so the failure remains visible to the caller's
        // callers as well.
        return false;
    }
    // Puts the earlier state back. If the flag was 1 on entry and this conversion succeeds, the
    // result is true and the flag is 1 again, so true speaks for this value only and not for the
    // whole parse.
    context->error = before;
    return true;
}

// The entry point for an element that closes within a policy. It needs the table as an array of
// known size, because N supplies the row count that dispatchField takes.
template <std::size_t N>
void onEndField(DDS_XMLQos *self, const Field (&fields)[N], const char *tag, const char *text, DDS_XMLContext *context)
{
    // The cast to a byte pointer matters: the base offset counts bytes, and adding it to a typed
    // pointer would step by whole structs. The base offset must already point at the policy that
    // fields describes, since the offsets in the rows count from there.
    auto *policy = reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset;
    // The row is looked up by the whole closed path, because a tag alone can be ambiguous:
    // "max_count" occurs under every allocation record. Level 0 marks the table as the policy's
    // own, so the values stored are also recorded as modifications.
    dispatchField(self, policy, fields, N, self->parse->closed_path, tag, text, context, 0);
}

// The path of a closed element relative to the record it belongs to: the tag itself, or for a
// sec, nanosec or list item the enclosing element and the tag.
std::string recordPath(DDS_XMLQos *self, const char *tag);
// One child of a record (path relative to the record) into target, whose fields are the
// "record/" table of the record. 1 when the child is one of the record's values (stored, or
// refused with the error flag set), 0 otherwise: another tag, or the end of one of the record's
// durations (which only gets the unset-half warning).
DDS_Long onEndRecord(DDS_XMLQos *self, void *target, const Field *fields, std::size_t count, const std::string &path,
                     const char *tag, const char *text, DDS_XMLContext *context);
// Fills in the row count for a table that is an array of known size.
template <std::size_t N>
DDS_Long onEndRecord(DDS_XMLQos *self, void *target, const Field (&fields)[N], const std::string &path,
                     const char *tag, const char *text, DDS_XMLContext *context)
{
    // Passing N makes eight arguments, which selects the function declared above and not this
    // seven-argument template, so the call doesn't recurse.
    return onEndRecord(self, target, fields, N, path, tag, text, context);
}
// Runs a record handler with the base offset moved onto the record, so that its entries name the
// record's members within the policy.
template <typename Handler>
void atRecord(DDS_XMLQos *self, std::size_t place, Handler handler)
{
    // The place is the record's byte offset from the current base, so calls can be nested, each
    // adding its own step. With a base of 400 and a place of 24, the handler runs at 424. The cast
    // is there because the sum is computed as size_t.
    self->base_offset = static_cast<DDS_UnsignedShort>(self->base_offset + place);
    // The address is taken after the shift and so points at the record itself, in agreement with
    // the base offset that entries made by the handler are relative to.
    handler(reinterpret_cast<unsigned char *>(&self->qos) + self->base_offset);
    // Takes off the same step instead of restoring a saved value, so the handler must leave the
    // base offset as it found it. In the example above, 424 goes back to 400.
    self->base_offset = static_cast<DDS_UnsignedShort>(self->base_offset - place);
}

// The seven children of a thread-settings element; the three counts of an allocation record.
bool isThreadSettingsTag(const char *tag);
// It sees only the tag, and allocation records share the same three names, so a true result
// doesn't say which record the count belongs to; that takes the path. The names have to agree with
// those in ALLOCATION and SUB_ALLOCATION.
bool isAllocationTag(const char *tag);

// ---- Tables defined with their handlers in other files, for the table lookup -----------------

extern const Field PARTICIPANT_RESOURCE_LIMITS_FIELDS[];
// The array is declared without a bound, so neither sizeof nor the N of onEndField works on it
// from here. The count is a separate constant for that reason, and has to be passed along with the
// table.
extern const std::size_t PARTICIPANT_RESOURCE_LIMITS_FIELDS_COUNT;
// A const object at namespace scope is private to its source file by default. These extern
// declarations give the tables external linkage, provided the file that defines one has included
// this header before the definition; otherwise the definition stays local and the program doesn't
// link.
extern const Field WIRE_PROTOCOL_FIELDS[];
extern const std::size_t WIRE_PROTOCOL_FIELDS_COUNT;
extern const Field DISCOVERY_FIELDS[];
extern const std::size_t DISCOVERY_FIELDS_COUNT;
extern const Field EVENT_FIELDS[];
extern const std::size_t EVENT_FIELDS_COUNT;
extern const Field RECEIVER_POOL_FIELDS[];
extern const std::size_t RECEIVER_POOL_FIELDS_COUNT;
extern const Field DATABASE_FIELDS[];
extern const std::size_t DATABASE_FIELDS_COUNT;
extern const Field LOGGING_FIELDS[];
extern const std::size_t LOGGING_FIELDS_COUNT;
extern const Field DISCOVERY_CONFIG_FIELDS[];
extern const std::size_t DISCOVERY_CONFIG_FIELDS_COUNT;
extern const Field MONITORING_FIELDS[];
extern const std::size_t MONITORING_FIELDS_COUNT;
// A table added to this list needs both declarations, the array and its count, and the count
// should be computed from the array where it is defined, so that the two can't drift apart.
extern const Field TRANSPORT_BUILTIN_FIELDS[];
extern const std::size_t TRANSPORT_BUILTIN_FIELDS_COUNT;

}  // namespace ddsxml::qos

#endif
