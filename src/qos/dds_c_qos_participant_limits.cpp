/*
 * Supplies defaults, copying, comparison, range checks and XML saving for two records of resource
 * limits, one for object counts per thread and a much larger one for a domain participant. The
 * participant code is driven by tables that pair a field with its name, so limitsEqual,
 * limitsConsistent and saveLimits walk tables in place of naming most fields by hand. The public
 * functions deal with null pointers and then call these helpers. Saving against a base starts with
 * limitsEqual, so a field that equality ignores cannot cause output by itself. The tables and
 * defaults are constant, and no call changes shared state.
 */
#include "redevadi/qos/dds_c_qos_participant_limits.h"

#include <algorithm>
#include <cstdint>

#include "dave/qos/dave_qos_participant_limits.h"
#include "qos/qos_policy_impl.hpp"
#include "zizo/zizo_worker.h"

using namespace redevadi::qos;

namespace {

using System = DDS_SystemResourceLimitsQosPolicy;
using Limits = DDS_DomainParticipantResourceLimitsQosPolicy;
using Allocation = DDS_AllocationSettings_t;

// Serves both as the default maximum and as the upper bound in the consistency check, so changing
// it moves both.
constexpr DDS_Long kMaxObjectsPerThread = 261120;
// Filled by position, so the values must follow the field order of the struct.
constexpr System kSystemDefault = {kMaxObjectsPerThread, 1024};

// Gives a setting with a chosen first value and the other two unlimited: growth(16) is {16,
// DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED}.
constexpr Allocation growth(DDS_Long initial) { return {initial, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED}; }

// Filled by position, so a field inserted in the struct needs its value at the same place here, or
// the values after it shift. The groups follow the tables below: 17 growth settings as in
// kAllocations, then 14 bucket counts as in kHashBuckets, then the scalars. Omitted trailing
// values would silently become zero. Besides giving the defaults, this record is what savePrivate
// compares against.
constexpr Limits kLimitsDefault = {
    growth(16), growth(16), growth(4), growth(4), growth(16), growth(64), growth(64), growth(16),
    growth(32), growth(32), growth(8), growth(4), growth(4), growth(4), growth(4), growth(64), growth(4),
    4, 4, 1, 1, 4, 16, 16, 4, 32, 32, 1, 1, 1, 1,
    16,
    256, 256, 256, 256, 256, 256, 256,
    64, 256, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
    0, 8192, 8192, DDS_LENGTH_UNLIMITED, 4096,
    256, 32, 256,
    32, 4096, 32, 1024, 32, 1024,
    256,
    32, 1024, 12,
    DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT,
    growth(1), 1,
    0, 0, 0, 0,
    500,
};

// ---- Member tables ----------------------------------------------------------------------------

struct AllocationMember {
    // Used both as the XML tag in save and as the field name in the log, so it must match the
    // field's public spelling.
    const char *name;
    // A pointer to member, not an address: it is applied with .* or ->* to whichever record is at
    // hand, which lets one table serve self and base alike.
    Allocation Limits::*field;
};

// The growth settings in record order (what equals compares and save writes).
constexpr AllocationMember kAllocations[] = {
    {"local_writer_allocation", &Limits::local_writer_allocation},
    {"local_reader_allocation", &Limits::local_reader_allocation},
    {"local_publisher_allocation", &Limits::local_publisher_allocation},
    {"local_subscriber_allocation", &Limits::local_subscriber_allocation},
    {"local_topic_allocation", &Limits::local_topic_allocation},
    {"remote_writer_allocation", &Limits::remote_writer_allocation},
    {"remote_reader_allocation", &Limits::remote_reader_allocation},
    {"remote_participant_allocation", &Limits::remote_participant_allocation},
    {"matching_writer_reader_pair_allocation", &Limits::matching_writer_reader_pair_allocation},
    {"matching_reader_writer_pair_allocation", &Limits::matching_reader_writer_pair_allocation},
    {"ignored_entity_allocation", &Limits::ignored_entity_allocation},
    {"content_filtered_topic_allocation", &Limits::content_filtered_topic_allocation},
    {"content_filter_allocation", &Limits::content_filter_allocation},
    {"read_condition_allocation", &Limits::read_condition_allocation},
    {"query_condition_allocation", &Limits::query_condition_allocation},
    {"outstanding_asynchronous_sample_allocation", &Limits::outstanding_asynchronous_sample_allocation},
    {"flow_controller_allocation", &Limits::flow_controller_allocation},
};

// The growth settings in the order the consistency check tests them.
constexpr AllocationMember kCheckedAllocations[] = {
    {"local_writer_allocation", &Limits::local_writer_allocation},
    {"local_reader_allocation", &Limits::local_reader_allocation},
    {"local_publisher_allocation", &Limits::local_publisher_allocation},
    {"local_subscriber_allocation", &Limits::local_subscriber_allocation},
    {"local_topic_allocation", &Limits::local_topic_allocation},
    {"remote_writer_allocation", &Limits::remote_writer_allocation},
    {"remote_reader_allocation", &Limits::remote_reader_allocation},
    {"remote_participant_allocation", &Limits::remote_participant_allocation},
    {"remote_topic_query_allocation", &Limits::remote_topic_query_allocation},
    {"matching_writer_reader_pair_allocation", &Limits::matching_writer_reader_pair_allocation},
    {"matching_reader_writer_pair_allocation", &Limits::matching_reader_writer_pair_allocation},
    {"ignored_entity_allocation", &Limits::ignored_entity_allocation},
    {"content_filtered_topic_allocation", &Limits::content_filtered_topic_allocation},
    {"content_filter_allocation", &Limits::content_filter_allocation},
    {"read_condition_allocation", &Limits::read_condition_allocation},
    {"query_condition_allocation", &Limits::query_condition_allocation},
    {"outstanding_asynchronous_sample_allocation", &Limits::outstanding_asynchronous_sample_allocation},
    {"flow_controller_allocation", &Limits::flow_controller_allocation},
};

// One table feeds three uses: equality, the range check of 1 to 10000, and saving in this order. A
// bucket count added here gets all three.
const Member kHashBuckets[] = {
    longMember("local_writer_hash_buckets", &Limits::local_writer_hash_buckets),
    longMember("local_reader_hash_buckets", &Limits::local_reader_hash_buckets),
    longMember("local_publisher_hash_buckets", &Limits::local_publisher_hash_buckets),
    longMember("local_subscriber_hash_buckets", &Limits::local_subscriber_hash_buckets),
    longMember("local_topic_hash_buckets", &Limits::local_topic_hash_buckets),
    longMember("remote_writer_hash_buckets", &Limits::remote_writer_hash_buckets),
    longMember("remote_reader_hash_buckets", &Limits::remote_reader_hash_buckets),
    longMember("remote_participant_hash_buckets", &Limits::remote_participant_hash_buckets),
    longMember("matching_writer_reader_pair_hash_buckets", &Limits::matching_writer_reader_pair_hash_buckets),
    longMember("matching_reader_writer_pair_hash_buckets", &Limits::matching_reader_writer_pair_hash_buckets),
    longMember("ignored_entity_hash_buckets", &Limits::ignored_entity_hash_buckets),
    longMember("content_filtered_topic_hash_buckets", &Limits::content_filtered_topic_hash_buckets),
    longMember("content_filter_hash_buckets", &Limits::content_filter_hash_buckets),
    longMember("flow_controller_hash_buckets", &Limits::flow_controller_hash_buckets),
};

// A replacement kind needs an entry here before it can be saved, because saveLimits treats a
// missing text as an error.
constexpr EnumText kReplacementTexts[] = {
    {DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT, "NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT"},
    {DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT, "NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT"},
};

// The scalar members in record order, marking the private ones and those equals leaves out.
struct Scalar {
    // Describes the field for the shared member helpers, which compare and save it without knowing
    // its type at the call site.
    Member member;
    // Sends the member through savePrivate in place of saveMember, so it appears inside an XML
    // comment or not at all.
    bool isPrivate;
    // False leaves the member out of limitsEqual but not out of saving. Two records that differ
    // just in channel_seq_max_length count as equal, so saving one against the other writes
    // nothing; if another compared field differs as well, the save goes ahead and reaches this
    // member too.
    bool compared;
};

// The order here is the order of the saved elements. Among these members,
// type_object_max_deserialized_length is the one built with lengthMember, and also the one that
// the consistency check explicitly allows to be DDS_LENGTH_UNLIMITED.
const Scalar kScalars[] = {
    {longMember("max_gather_destinations", &Limits::max_gather_destinations), false, true},
    {longMember("participant_user_data_max_length", &Limits::participant_user_data_max_length), false, true},
    {longMember("inter_participant_data_max_length", &Limits::inter_participant_data_max_length), true, true},
    {longMember("topic_data_max_length", &Limits::topic_data_max_length), false, true},
    {longMember("publisher_group_data_max_length", &Limits::publisher_group_data_max_length), false, true},
    {longMember("subscriber_group_data_max_length", &Limits::subscriber_group_data_max_length), false, true},
    {longMember("writer_user_data_max_length", &Limits::writer_user_data_max_length), false, true},
    {longMember("reader_user_data_max_length", &Limits::reader_user_data_max_length), false, true},
    {longMember("max_partitions", &Limits::max_partitions), false, true},
    {longMember("max_partition_cumulative_characters", &Limits::max_partition_cumulative_characters), false, true},
    {boolMember("default_partition_matches_all", &Limits::default_partition_matches_all), true, true},
    {boolMember("allow_no_partitions", &Limits::allow_no_partitions), true, true},
    {longMember("type_code_max_serialized_length", &Limits::type_code_max_serialized_length), false, true},
    {longMember("type_object_max_serialized_length", &Limits::type_object_max_serialized_length), false, true},
    {longMember("serialized_type_object_dynamic_allocation_threshold",
                &Limits::serialized_type_object_dynamic_allocation_threshold), false, true},
    {lengthMember("type_object_max_deserialized_length", &Limits::type_object_max_deserialized_length), false, true},
    {longMember("deserialized_type_object_dynamic_allocation_threshold",
                &Limits::deserialized_type_object_dynamic_allocation_threshold), false, true},
    {longMember("contentfilter_property_max_length", &Limits::contentfilter_property_max_length), false, true},
    {longMember("channel_seq_max_length", &Limits::channel_seq_max_length), false, false},
    {longMember("channel_filter_expression_max_length", &Limits::channel_filter_expression_max_length), false, false},
    {longMember("participant_property_list_max_length", &Limits::participant_property_list_max_length), false, true},
    {longMember("participant_property_string_max_length", &Limits::participant_property_string_max_length), false,
     true},
    {longMember("writer_property_list_max_length", &Limits::writer_property_list_max_length), false, true},
    {longMember("writer_property_string_max_length", &Limits::writer_property_string_max_length), false, true},
    {longMember("reader_property_list_max_length", &Limits::reader_property_list_max_length), false, true},
    {longMember("reader_property_string_max_length", &Limits::reader_property_string_max_length), false, true},
    {longMember("plugin_info_parameter_max_length", &Limits::plugin_info_parameter_max_length), true, false},
    {longMember("max_endpoint_groups", &Limits::max_endpoint_groups), false, true},
    {longMember("max_endpoint_group_cumulative_characters", &Limits::max_endpoint_group_cumulative_characters), false,
     true},
    {longMember("transport_info_list_max_length", &Limits::transport_info_list_max_length), false, true},
};

// Saved after the remote topic-query table.
const Member kTailScalars[] = {
    longMember("writer_data_tag_list_max_length", &Limits::writer_data_tag_list_max_length),
    longMember("writer_data_tag_string_max_length", &Limits::writer_data_tag_string_max_length),
    longMember("reader_data_tag_list_max_length", &Limits::reader_data_tag_list_max_length),
    longMember("reader_data_tag_string_max_length", &Limits::reader_data_tag_string_max_length),
    unsignedMember("shmem_ref_transfer_mode_max_segments", &Limits::shmem_ref_transfer_mode_max_segments),
};

// Compares table by table and leaves at the first difference. A new field takes part just when it
// is added to one of the tables used here or compared explicitly.
bool limitsEqual(const Limits &a, const Limits &b)
{
    for (const AllocationMember &allocation : kAllocations) {
        if (!DDS_AllocationSettings_equalsI(&(a.*allocation.field), &(b.*allocation.field))) {
            return false;
        }
    }
    if (!membersEqual(kHashBuckets, &a, &b)) {
        return false;
    }
    for (const Scalar &scalar : kScalars) {
        // Members marked as not compared are skipped, whatever their values.
        if (scalar.compared && !memberEqual(scalar.member, &a, &b)) {
            return false;
        }
    }
    // The replacement kind is an enum with its own text table and stands in none of the member
    // tables, so it is compared by hand.
    return a.ignored_entity_replacement_kind == b.ignored_entity_replacement_kind && membersEqual(kTailScalars, &a, &b);
}

// ---- Consistency ------------------------------------------------------------------------------

constexpr const char *kCheck = "DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent";

// Logs under the name of the public check, not of this helper, and returns false so that a caller
// can return the result directly.
bool fail(const char *member)
{
    DDSLog_exceptionFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, member);
    return false;
}
// Both ends belong to the range: within(16, 16, 1000000) is true and within(15, 16, 1000000) is
// false.
bool within(DDS_Long value, DDS_Long min, DDS_Long max) { return value >= min && value <= max; }

// Each of the listed members in [min, max], else its name.
template <std::size_t N>
bool allWithin(const Limits &self, const DDS_Long Limits::*const (&fields)[N], const char *const (&names)[N],
               DDS_Long min, DDS_Long max)
{
    // Fields and names are paired by index. The shared N makes the compiler reject arrays of
    // different length, but not a different order, which would log the wrong name for a bad field.
    for (std::size_t index = 0; index < N; ++index) {
        if (!within(self.*fields[index], min, max)) {
            // The first member out of range ends the check, so one call logs one failure at most.
            return fail(names[index]);
        }
    }
    return true;
}

// Reports two settings that do not fit together without failing the check; the caller carries on
// after it.
void warnThreshold(const char *threshold, const char *maximum, const char *text)
{
    DDSLog_warnFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_sss, threshold, maximum,
                   text);
}

// Runs the checks in a fixed order and stops at the first failure, so the log names the earliest
// bad field in this order even when several are wrong. A doubtful threshold gives a warning and
// does not change the result.
bool limitsConsistent(const Limits &self)
{
    // As an upper bound this excludes no DDS_Long, so a range of 0 to kAny refuses just negative
    // values.
    constexpr DDS_Long kAny = INT32_MAX;
    for (const AllocationMember &allocation : kCheckedAllocations) {
        // The relation between the values inside one growth setting is judged by the allocation
        // check; here the setting is just named in the log.
        if (!DDS_AllocationSettings_is_consistentI(&(self.*allocation.field))) {
            return fail(allocation.name);
        }
    }
    for (const Member &bucket : kHashBuckets) {
        // Reading the field as DDS_Long relies on the table being built with longMember
        // throughout. An entry of another type would be misread here. Zero buckets are refused.
        if (!within(fieldOf<DDS_Long>(&self, bucket), 1, 10000)) {
            return fail(bucket.name);
        }
    }
    // The default of 16 is also the lowest value allowed, so this limit can be raised from its
    // default but not lowered.
    if (!within(self.max_gather_destinations, 16, 1000000)) {
        return fail("max_gather_destinations");
    }
    constexpr const DDS_Long Limits::*kDataLengths[] = {
        &Limits::participant_user_data_max_length, &Limits::topic_data_max_length,
        &Limits::publisher_group_data_max_length,  &Limits::subscriber_group_data_max_length,
        &Limits::writer_user_data_max_length,      &Limits::reader_user_data_max_length,
    };
    // Must keep the order of kDataLengths, entry for entry, since the index is the one link
    // between a length and its name.
    constexpr const char *kDataNames[] = {
        "participant_user_data_max_length", "topic_data_max_length",       "publisher_group_data_max_length",
        "subscriber_group_data_max_length", "writer_user_data_max_length", "reader_user_data_max_length",
    };
    // A negative length is refused, so these fields cannot be made unlimited by
    // DDS_LENGTH_UNLIMITED.
    if (!allWithin(self, kDataLengths, kDataNames, 0, kAny)) {
        return false;
    }
    // The default of 64 is already the upper bound, so this value can be lowered but not raised.
    // The same holds for the cumulative characters below with their 256.
    if (!within(self.max_partitions, 0, 64)) {
        return fail("max_partitions");
    }
    if (!within(self.max_partition_cumulative_characters, 0, 256)) {
        return fail("max_partition_cumulative_characters");
    }
    constexpr const DDS_Long Limits::*kFilterLengths[] = {
        &Limits::contentfilter_property_max_length, &Limits::channel_filter_expression_max_length,
        &Limits::type_code_max_serialized_length,
    };
    constexpr const char *kFilterNames[] = {
        "contentfilter_property_max_length", "channel_filter_expression_max_length", "type_code_max_serialized_length",
    };
    // Zero is allowed, and it is the default for type_code_max_serialized_length. The upper bound
    // of 65535 is included.
    if (!allWithin(self, kFilterLengths, kFilterNames, 0, 65535)) {
        return false;
    }
    // There is no upper bound here, unlike for the type code length above.
    if (self.type_object_max_serialized_length < 0) {
        return fail("type_object_max_serialized_length");
    }
    if (self.serialized_type_object_dynamic_allocation_threshold < 0) {
        return fail("serialized_type_object_dynamic_allocation_threshold");
    }
    // A threshold above the maximum is tolerated: a maximum of 4096 with a threshold of 8192 logs
    // a warning and the check goes on. The record is const here, so both values stay as given. The
    // defaults, 8192 for both, are equal and give no warning.
    if (self.type_object_max_serialized_length < self.serialized_type_object_dynamic_allocation_threshold) {
        warnThreshold("serialized_type_object_dynamic_allocation_threshold", "type_object_max_serialized_length",
                      "serialized_type_object_dynamic_allocation_threshold will be adjusted with "
                      "type_object_max_serialized_length.");
    }
    // Unlike the serialized length, this one may be unlimited. That value is itself negative, so
    // it has to be exempted from the test for negative values.
    if (self.type_object_max_deserialized_length < 0 &&
        self.type_object_max_deserialized_length != DDS_LENGTH_UNLIMITED) {
        return fail("type_object_max_deserialized_length");
    }
    if (self.deserialized_type_object_dynamic_allocation_threshold < 0) {
        return fail("deserialized_type_object_dynamic_allocation_threshold");
    }
    // The unlimited case must be ruled out first. Being negative, it would compare as smaller than
    // a valid threshold, and the defaults, unlimited with a threshold of 4096, would give a
    // warning.
    if (self.type_object_max_deserialized_length != DDS_LENGTH_UNLIMITED &&
        self.type_object_max_deserialized_length < self.deserialized_type_object_dynamic_allocation_threshold) {
        warnThreshold("deserialized_type_object_dynamic_allocation_threshold", "type_object_max_deserialized_length",
                      "deserialized_type_object_dynamic_allocation_threshold will be adjusted with "
                      "type_object_max_deserialized_length.");
    }
    // Gathers fields from both kScalars and kTailScalars that share one range. The grouping
    // follows the range, not the order in which they are saved.
    constexpr const DDS_Long Limits::*kShortLengths[] = {
        &Limits::participant_property_list_max_length, &Limits::participant_property_string_max_length,
        &Limits::writer_property_list_max_length,      &Limits::writer_property_string_max_length,
        &Limits::reader_property_list_max_length,      &Limits::reader_property_string_max_length,
        &Limits::writer_data_tag_list_max_length,      &Limits::writer_data_tag_string_max_length,
        &Limits::reader_data_tag_list_max_length,      &Limits::reader_data_tag_string_max_length,
        &Limits::max_endpoint_groups,                  &Limits::max_endpoint_group_cumulative_characters,
    };
    // Paired with kShortLengths by position, so a field added to one list needs its name at the
    // same place in the other.
    constexpr const char *kShortNames[] = {
        "participant_property_list_max_length", "participant_property_string_max_length",
        "writer_property_list_max_length",      "writer_property_string_max_length",
        "reader_property_list_max_length",      "reader_property_string_max_length",
        "writer_data_tag_list_max_length",      "writer_data_tag_string_max_length",
        "reader_data_tag_list_max_length",      "reader_data_tag_string_max_length",
        "max_endpoint_groups",                  "max_endpoint_group_cumulative_characters",
    };
    if (!allWithin(self, kShortLengths, kShortNames, 0, 65535)) {
        return false;
    }
    if (!within(self.transport_info_list_max_length, 0, 100)) {
        // The text passed as the member name carries the allowed range, so the log line shows the
        // bounds as well. Both 0 and 100 are accepted.
        return fail("transport_info_list_max_length: range [0, 100]");
    }
    return true;
}

// ---- Save -------------------------------------------------------------------------------------

constexpr const char *kSave = "DDS_DomainParticipantResourceLimitsQosPolicy_save";

// A private member: inside a comment, only when private members are printed or it differs from
// the default, and (with a base) only when it differs from the base's.
bool savePrivate(const Member &member, const Limits &self, const Limits *base, DDS_Boolean print_private,
                 VOXXMLSaveContext *context)
{
    // Equality with the base wins over print_private: an unchanged private member is left out even
    // when private members are asked for. True is returned because writing nothing is not a
    // failure.
    if (base != nullptr && memberEqual(member, &self, base)) {
        return true;
    }
    // Compared with the built-in default, not the base. Take inter_participant_data_max_length at
    // 256 with a base of 512: it differs from the base, but 256 is the default, so without
    // print_private it is still left out.
    if (!print_private && memberEqual(member, &self, &kLimitsDefault)) {
        return true;
    }
    // The member is written inside an XML comment, so a person can read it while an XML parser
    // does not take it as a setting.
    DDS_XMLHelper_save_comment_open(context);
    // No base is passed, since that comparison was made above and the member is now meant to be
    // written.
    if (!saveMember(kSave, "resource_limits", member, &self, nullptr, context)) {
        return false;
    }
    DDS_XMLHelper_save_comment_close(context);
    // The comment calls return nothing that is checked here, so a failure in them is picked up
    // from the context.
    return !saveFailed(context);
}

// Writes the record in a fixed order of elements: growth settings, bucket counts, scalars,
// replacement kind, topic-query settings and the remaining scalars. It returns nothing, so a
// caller learns of a failure from the context. Any early return leaves out the closing tag, and
// the output is then incomplete.
void saveLimits(const Limits &self, const Limits *base, DDS_Boolean print_private, VOXXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag("resource_limits", DDS_XML_TAG_OPEN_BLOCK, context);
    for (const AllocationMember &allocation : kAllocations) {
        // The base's address is formed just when there is a base, because applying ->* to a null
        // pointer is undefined.
        DDS_AllocationSettings_save(allocation.name, &(self.*allocation.field),
                                    base != nullptr ? &(base->*allocation.field) : nullptr, context);
    }
    if (!saveMembers(kSave, "resource_limits", kHashBuckets, &self, base, context)) {
        return;
    }
    for (const Scalar &scalar : kScalars) {
        // Both branches return false on failure, so one test after the choice covers private and
        // public members.
        const bool saved = scalar.isPrivate ? savePrivate(scalar.member, self, base, print_private, context)
                                            : saveMember(kSave, "resource_limits", scalar.member, &self, base, context);
        if (!saved) {
            return;
        }
    }
    // A replacement kind without a text fails the save silently, leaving the element open.
    if (base == nullptr || self.ignored_entity_replacement_kind != base->ignored_entity_replacement_kind) {
        const char *text = enumText(kReplacementTexts, self.ignored_entity_replacement_kind);
        if (text == nullptr) {
            // Setting the flag is what makes the failure visible: this function returns void, and
            // the save functions here test the context with saveFailed before they start.
            context->error = 1;
            return;
        }
        // The difference from the base is already established, so none is passed and the text is
        // written.
        DDS_XMLHelper_save_string("ignored_entity_replacement_kind", text, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    // Written here and not from kAllocations, because that table is saved at the start, while
    // these two topic-query elements come after the replacement kind.
    DDS_AllocationSettings_save("remote_topic_query_allocation", &self.remote_topic_query_allocation,
                                base != nullptr ? &base->remote_topic_query_allocation : nullptr, context);
    DDS_XMLHelper_save_long("remote_topic_query_hash_buckets", self.remote_topic_query_hash_buckets,
                            base != nullptr ? &base->remote_topic_query_hash_buckets : nullptr, DDS_BOOLEAN_FALSE,
                            context);
    if (!saveMembers(kSave, "resource_limits", kTailScalars, &self, base, context)) {
        return;
    }
    // Reached when no step above has returned early, so the closing tag follows a full pass over
    // the members.
    DDS_XMLHelper_save_tag("resource_limits", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // namespace

extern "C" {

// ---- System resource limits -------------------------------------------------------------------

void DDS_SystemResourceLimitsQosPolicy_get_default(struct DDS_SystemResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kSystemDefault;
}

// A plain struct assignment, so dst needs no earlier initialization and copying a record onto
// itself changes nothing. Returns dst, or null when either pointer is null.
struct DDS_SystemResourceLimitsQosPolicy *DDS_SystemResourceLimitsQosPolicy_copy(
        struct DDS_SystemResourceLimitsQosPolicy *dst, const struct DDS_SystemResourceLimitsQosPolicy *src)
{
    if (dst == nullptr || src == nullptr) {
        // If both pointers are null, "src" is the one logged.
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, src == nullptr ? "src" : "dst");
        return nullptr;
    }
    *dst = *src;
    return dst;
}

// Two null pointers are equal, and a null pointer differs from a real record. No message is logged
// for null, unlike in the neighbouring functions.
DDS_Boolean DDS_SystemResourceLimitsQosPolicy_equals(const struct DDS_SystemResourceLimitsQosPolicy *a,
                                                     const struct DDS_SystemResourceLimitsQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return a->max_objects_per_thread == b->max_objects_per_thread &&
                           a->initial_objects_per_thread == b->initial_objects_per_thread
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SystemResourceLimitsQosPolicy_is_consistentI(const struct DDS_SystemResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The maximum is tested first because the next check uses it as an upper bound.
    if (!within(self->max_objects_per_thread, 1, kMaxObjectsPerThread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd, "max_objects_per_thread",
                         self->max_objects_per_thread, 1, kMaxObjectsPerThread);
        return DDS_BOOLEAN_FALSE;
    }
    // The two values are tied together. Lowering the maximum to 1000 while keeping the default
    // initial count of 1024 is refused, with 1 to 1000 logged as the range; the initial count must
    // be lowered along with it.
    if (!within(self->initial_objects_per_thread, 1, self->max_objects_per_thread)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd, "initial_objects_per_thread",
                         self->initial_objects_per_thread, 1, self->max_objects_per_thread);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Decides whether a change from current to requested is permitted. It compares the two records and
// does not check that the requested values are in range; that is left to is_consistentI.
DDS_Boolean DDS_SystemResourceLimitsQosPolicy_check_immutableI(
        const struct DDS_SystemResourceLimitsQosPolicy *current,
        const struct DDS_SystemResourceLimitsQosPolicy *requested, DDS_Boolean factory_in_use)
{
    if (current == nullptr || requested == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         current == nullptr ? "current" : "requested");
        return DDS_BOOLEAN_FALSE;
    }
    // Until the factory is in use, both values may still change freely, so no comparison is
    // needed.
    if (!factory_in_use) {
        return DDS_BOOLEAN_TRUE;
    }
    // Once the factory is in use, both counts are frozen. This one is compared first, so it is the
    // one logged if both have changed.
    if (current->max_objects_per_thread != requested->max_objects_per_thread) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s,
                         "resource_limits.max_objects_per_thread");
        return DDS_BOOLEAN_FALSE;
    }
    if (current->initial_objects_per_thread != requested->initial_objects_per_thread) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s,
                         "resource_limits.initial_objects_per_thread");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_SystemResourceLimitsQosPolicy_save(const struct DDS_SystemResourceLimitsQosPolicy *self,
                                            const struct DDS_SystemResourceLimitsQosPolicy *base,
                                            DDS_Boolean commented, struct VOXXMLSaveContext *context)
{
    // Static, so the table is not set up again at each call. Its order gives the maximum before
    // the initial count in the output.
    static const Member kMembers[] = {
        longMember("max_objects_per_thread", &System::max_objects_per_thread),
        longMember("initial_objects_per_thread", &System::initial_objects_per_thread),
    };
    saveRecord("DDS_SystemResourceLimitsQosPolicy_save", "resource_limits", kMembers, self, base, commented,
               context);
}

// Both pointers must be valid, as neither is checked. Just these two properties are written, so
// other fields of the property keep what the caller put there.
void DDS_SystemLimitsQosPolicy_to_worker_factory_property(
        struct ZIZOWorkerFactoryProperty *property, const struct DDS_SystemResourceLimitsQosPolicy *resource_limits)
{
    property->initialObjectsPerWorker = resource_limits->initial_objects_per_thread;
    property->maxObjectsPerWorker = resource_limits->max_objects_per_thread;
}

// ---- Participant resource limits --------------------------------------------------------------

void DDS_DomainParticipantResourceLimitsQosPolicy_initialize(struct DDS_DomainParticipantResourceLimitsQosPolicy *self)
{
    // Gives the same result as get_default for this record. The old contents are not read, so raw
    // storage is fine.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kLimitsDefault;
}

// There is nothing to release, so the record keeps its values and the call just logs a null
// pointer.
void DDS_DomainParticipantResourceLimitsQosPolicy_finalize(struct DDS_DomainParticipantResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
    }
}

// Struct assignment is enough because finalize has nothing to release. The values are taken over
// unchecked; whether they fit together is a matter for is_consistent.
struct DDS_DomainParticipantResourceLimitsQosPolicy *DDS_DomainParticipantResourceLimitsQosPolicy_copy(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *dst,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *src)
{
    if (src == nullptr || dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         src == nullptr ? "src" : "dst");
        return nullptr;
    }
    *dst = *src;
    return dst;
}

// Resets every field to its default, including the private ones that save normally leaves out.
void DDS_DomainParticipantResourceLimitsQosPolicy_get_default(struct DDS_DomainParticipantResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = kLimitsDefault;
}

// A null record is logged and counts as inconsistent. Warnings about thresholds may be logged even
// when the result is true.
DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(kCheck, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return limitsConsistent(*self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Handles the null cases and leaves the rest to limitsEqual, so members marked as not compared do
// not affect the answer.
DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_equals(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *a,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return limitsEqual(*a, *b) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Without a base, the public members are written in full and print_private decides about private
// members still at their default. With a base, the members that differ from it are written.
void DDS_DomainParticipantResourceLimitsQosPolicy_save(const struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
                                                       const struct DDS_DomainParticipantResourceLimitsQosPolicy *base,
                                                       DDS_Boolean print_private, struct VOXXMLSaveContext *context)
{
    // A record equal to its base writes nothing, not even an empty element. This test comes before
    // print_private is looked at, so asking for private members does not force output for an equal
    // record.
    if (saveFailed(context) || self == nullptr || (base != nullptr && limitsEqual(*self, *base))) {
        return;
    }
    saveLimits(*self, base, print_private, context);
}

}  // extern "C"
