// Conversions of the participant resource limits into the core's participant, service,
// discovery, liveliness and discovery plug-in manager properties, and back.
#include <algorithm>
#include <cstdint>

#include "dave/qos/dave_qos_participant.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"
#include "qos/qos_policy_impl.hpp"

namespace {

using Limits = DDS_DomainParticipantResourceLimitsQosPolicy;
using Allocation = DDS_AllocationSettings_t;

// The core accepts no smaller property lists and strings: its own properties must fit.
constexpr DDS_Long kMinPropertyStringLength = 1070;
// adjustedList uses this as the floor for writer and reader property lists. The participant's own
// list length is passed on without it.
constexpr DDS_Long kMinPropertyListLength = 19;
// The largest partition count sdpCommon accepts: 64 passes and 65 makes the conversion fail. The
// test looks at the upper side alone, so a negative value such as DDS_LENGTH_UNLIMITED gets past
// it.
constexpr DDS_Long kMaxPartitions = 64;
// Checked both by sdpCommon and by the service property conversion, so the two must keep using the
// same constant or one would accept a policy the other refuses.
constexpr DDS_Long kMaxPartitionCharacters = 256;

// Products are formed in 64 bits and brought back to 32 (the plain product for every value the
// consistency check accepts).
DDS_Long twice(DDS_Long value) { return static_cast<DDS_Long>(static_cast<int64_t>(value) * 2); }

// 3 × value, DDS_LENGTH_UNLIMITED for a negative value or a product above the 32-bit range.
DDS_Long timesThree(DDS_Long value)
{
    // The product has to be formed in 64 bits for the range test to mean something. For example,
    // 715827882 gives 2147483646 and is kept, while 715827883 gives 2147483649, which is above
    // INT32_MAX and becomes DDS_LENGTH_UNLIMITED.
    const int64_t product = static_cast<int64_t>(value) * 3;
    return value < 0 || product > INT32_MAX ? DDS_LENGTH_UNLIMITED : static_cast<DDS_Long>(product);
}

// The dynamic-allocation threshold the core applies: never above a limited maximum.
DDS_Long effectiveThreshold(DDS_Long maximum, DDS_Long threshold)
{
    // With a maximum of 100 and a threshold of 200 the result is 100; with a maximum of 3000 it
    // stays 200. The unlimited case is tested first because its value is negative and would
    // otherwise count as the smaller one.
    return maximum == DDS_LENGTH_UNLIMITED || maximum >= threshold ? threshold : maximum;
}

// Undoes the addition of two settings into the shared matching pair table. A negative value stands
// for no limit and comes back as -1 instead of being divided, and an odd value loses its
// remainder, so 5 gives 2.
DDS_Long halved(DDS_Long value) { return value < 0 ? -1 : value / 2; }

// Joins an allocation and its separately kept hash bucket count into one table property. The
// initializer is positional: initial, maximum, increment, buckets. A change in the member order of
// either struct would mix up the counts without a compile error.
void toTable(DAVETableProperty &table, const Allocation &allocation, DDS_Long buckets)
{
    table = {allocation.initial_count, allocation.max_count, allocation.incremental_count, buckets};
}
// Inverse of toTable. It replaces the whole allocation, so whatever an earlier step stored in it
// is lost, and it writes the bucket count through the second reference.
void fromTable(Allocation &allocation, DDS_Long &buckets, const DAVETableProperty &table)
{
    allocation = {table.initial, table.maximal, table.increment};
    buckets = table.hashBuckets;
}
// Puts the target first, as toTable does, and hands the multiplier to the allocation settings
// converter. The reverse conversions must pass the same multiplier to get the policy's counts
// back.
void toGrowth(DAVEGrowthProperty &growth, const Allocation &allocation, DDS_Long multiplier)
{
    DDS_AllocationSettings_to_zizo_growth_property(&allocation, &growth, multiplier);
}

// Fills the five positions of a writer block as initial, maximum, initial, maximum, 1. An
// allocation of 16 to 64 gives {16, 64, 16, 64, 1}. The increment of the source has no place in
// the block and is dropped.
void writerBlock(DAVEBuiltinWriterLimits &block, const Allocation &source)
{
    block = {{source.initial_count, source.max_count, source.initial_count, source.max_count, 1}};
}

// Positions 1 to 13 of a reader block; position 14 is written by the caller where it is used.
void readerBlock(DAVEBuiltinReaderLimits &block, const DDS_Long (&positions)[13])
{
    // The array reference fixes the size at 13, so a list with more values does not compile, but a
    // shorter one would be filled up with zeros. count[13], the fourteenth position, keeps the
    // value it had before the call.
    std::copy(std::begin(positions), std::end(positions), block.count);
}

// Replaces exactly 64 by 32 and passes other values through, so 63 stays 63 and 128 stays 128. It
// is applied to the initial counts of the two endpoint discovery readers.
DDS_Long firstEndpointInitial(DDS_Long initial) { return initial == 64 ? 32 : initial; }

// Short name for the exported function defined further down, so that the reader blocks and outside
// callers share one rounding rule.
DDS_Long samplesPerWriter(DDS_Long samples, DDS_Long writers)
{
    return DDS_DomainParticipantResourceLimitsQosPolicy_getMaxSamplesPerRemoteWriterI(samples, writers);
}
// Raises a short limit to the floor: 500 becomes 1070, while 2048 is kept. The service property,
// the endpoint discovery property and the exported helpers go through this one function, which
// keeps their results equal.
DDS_Long adjustedString(DDS_Long length) { return std::max(length, kMinPropertyStringLength); }
// Same rule for the number of properties: 10 becomes 19 and 32 stays 32.
DDS_Long adjustedList(DDS_Long length) { return std::max(length, kMinPropertyListLength); }

// Name under which sdpCommon logs a rejected field. It stays the same when the call comes from the
// participant or endpoint discovery conversions, which add a message under their own name.
constexpr const char *kSdp = "DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property";

// Shared by three conversions that carry the same discovery limits. Fields are written in order
// and the function returns 1 at the first rejected partition limit, so on failure the property is
// partly filled and the caller must not use it.
int sdpCommon(const Limits &self, DAVESdpProperty &property)
{
    property.participantUserDataMaxLength = self.participant_user_data_max_length;
    property.topicDataMaxLength = self.topic_data_max_length;
    property.publisherGroupDataMaxLength = self.publisher_group_data_max_length;
    property.writerUserDataMaxLength = self.writer_user_data_max_length;
    property.subscriberGroupDataMaxLength = self.subscriber_group_data_max_length;
    property.readerUserDataMaxLength = self.reader_user_data_max_length;
    // Tested before the store, so a refused value does not reach the property.
    if (self.max_partitions > kMaxPartitions) {
        DDSLog_exceptionFor(kSdp, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "max_partitions");
        return 1;
    }
    property.maxPartitions = self.max_partitions;
    // A second, independent limit on the total characters of the partition names: 256 is accepted,
    // 257 is refused. By this point maxPartitions has already been stored.
    if (self.max_partition_cumulative_characters > kMaxPartitionCharacters) {
        DDSLog_exceptionFor(kSdp, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                            "max_partition_cumulative_characters");
        return 1;
    }
    property.maxPartitionCumulativeCharacters = self.max_partition_cumulative_characters;
    property.typeCodeMaxSerializedLength = self.type_code_max_serialized_length;
    property.typeObjectMaxSerializedLength = self.type_object_max_serialized_length;
    // The threshold is lowered to a limited maximum here as well as in the participant property,
    // so both hand the core the same value for the same policy.
    property.serializedTypeObjectDynamicAllocationThreshold = effectiveThreshold(
            self.type_object_max_serialized_length, self.serialized_type_object_dynamic_allocation_threshold);
    property.typeObjectMaxDeserializedLength = self.type_object_max_deserialized_length;
    // Same rule for the deserialized form, with its own maximum. The two pairs are independent, so
    // one may be lowered while the other is not.
    property.deserializedTypeObjectDynamicAllocationThreshold = effectiveThreshold(
            self.type_object_max_deserialized_length, self.deserialized_type_object_dynamic_allocation_threshold);
    property.contentFilterPropertyMaxLength = self.contentfilter_property_max_length;
    property.channelSeqMaxLength = self.channel_seq_max_length;
    property.channelFilterExpressionMaxLength = self.channel_filter_expression_max_length;
    return 0;
}

// Second log entry for a failed sdpCommon call: the first names the field, this one names the
// conversion that was asked for and the policy that made it fail.
void partitionFailure(const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                        "partition qos policy");
}

}  // namespace

extern "C" {

// Spreads a sample limit over the remote writers and rounds up, so that the shares together are
// not smaller than the limit. With 10 samples and 4 writers the result is 3; with 8 and 4 it is 2.
DDS_Long DDS_DomainParticipantResourceLimitsQosPolicy_getMaxSamplesPerRemoteWriterI(DDS_Long samples,
                                                                                    DDS_Long writers)
{
    // Zero and negative sample counts are treated as no limit. This test comes first, so it
    // decides even when the writer count is unlimited too.
    if (samples < 1) {
        return DDS_LENGTH_UNLIMITED;
    }
    // Without a positive number of writers there is nothing to divide by. The full count is
    // returned, which also keeps a zero from reaching the division.
    if (writers < 1) {
        return samples;
    }
    // Rounding up through the remainder avoids the usual samples + writers - 1, which could
    // overflow for counts near the top of the 32-bit range.
    return samples / writers + (samples % writers != 0 ? 1 : 0);
}

// Lets callers outside this file learn the length the core will really be given, by the same
// function the conversions use.
DDS_Long DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedReaderMaxPropertyStringLength(DDS_Long length)
{
    return adjustedString(length);
}

DDS_Long DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(DDS_Long length)
{
    return adjustedString(length);
}

// List counterpart of the two string helpers, with the floor of 19 entries.
DDS_Long DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedMaxPropertyListLength(DDS_Long length)
{
    return adjustedList(length);
}

// Translates the replacement kind into the core's constant. The result goes through a pointer, and
// a kind matching neither case leaves the target unchanged, so the caller should hold a defined
// value there beforehand.
void DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_ignored_entity_replacement_policy(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, int32_t *kind)
{
    switch (self->ignored_entity_replacement_kind) {
    case DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT:
        *kind = DAVE_IGNORED_ENTITY_REPLACEMENT_NONE;
        break;
    case DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT:
        *kind = DAVE_IGNORED_ENTITY_REPLACEMENT_NOT_ALIVE_FIRST;
        break;
    }
}

// Inverse translation. The policy is changed just for the two known constants.
void DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_ignored_entity_replacement_policy(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self, const int32_t *kind)
{
    switch (*kind) {
    case DAVE_IGNORED_ENTITY_REPLACEMENT_NONE:
        self->ignored_entity_replacement_kind = DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT;
        break;
    case DAVE_IGNORED_ENTITY_REPLACEMENT_NOT_ALIVE_FIRST:
        self->ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT;
        break;
    // An unknown core value keeps the policy's present setting instead of storing a number that is
    // not one of its kinds.
    default:
        break;
    }
}

// Reports no errors: it copies, adds or scales the limits and relies on the policy having passed
// the consistency check. Several values are derived from more than one setting, which is why the
// reverse conversion cannot recover them all.
void DDS_DomainParticipantResourceLimitsQosPolicy_to_participant_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVEParticipantProperty *property)
{
    const Limits &l = *self;
    DAVEParticipantProperty &p = *property;
    const Allocation &wr = l.matching_writer_reader_pair_allocation;
    const Allocation &rw = l.matching_reader_writer_pair_allocation;
    const Allocation &rp = l.remote_participant_allocation;

    // The factor 2 must match the one used when reading this growth back in the reverse
    // conversion.
    toGrowth(p.outstandingSampleGrowth, l.outstanding_asynchronous_sample_allocation, 2);
    // Samples outstanding per match: a limited match table bounds them, an unlimited one does not.
    const DDS_Long perMatch = wr.max_count > 0 ? static_cast<DDS_Long>(std::min<int64_t>(
                                                         static_cast<int64_t>(wr.max_count) * 5, INT32_MAX))
                                               : 0;
    // The multiplier is five times the limited match maximum: a maximum of 10 gives 50. Larger
    // products are capped at INT32_MAX, and an unlimited or zero maximum gives 0.
    toGrowth(p.outstandingSamplePerMatchGrowth, l.outstanding_asynchronous_sample_allocation, perMatch);
    // Uses the same factor of 5 as the per-match limit above; the two should be changed together.
    toGrowth(p.matchGrowth, wr, 5);
    toGrowth(p.localWriterGrowth, l.local_writer_allocation, 4);
    toGrowth(p.publisherGrowth, l.local_publisher_allocation, 1);
    toGrowth(p.flowControllerGrowth, l.flow_controller_allocation, 1);

    // Adds two limits so that one unlimited side makes the total unlimited. Plain addition would
    // turn 100 and -1 into 99, a real limit nobody asked for.
    auto sum = [](DDS_Long a, DDS_Long b) {
        return a < 0 || b < 0 ? DDS_LENGTH_UNLIMITED : static_cast<DDS_Long>(static_cast<int64_t>(a) + b);
    };
    // One table takes the pairs of both directions, so their settings are added: 32 and 32 buckets
    // become 64. Maximum and increment go through sum because they may be unlimited; the initial
    // counts and buckets are added directly.
    p.matchingPairTable = {static_cast<DDS_Long>(static_cast<int64_t>(wr.initial_count) + rw.initial_count),
                           sum(wr.max_count, rw.max_count), sum(wr.incremental_count, rw.incremental_count),
                           static_cast<DDS_Long>(static_cast<int64_t>(l.matching_writer_reader_pair_hash_buckets) +
                                                 l.matching_reader_writer_pair_hash_buckets)};
    // These three growths are scaled from the initial number of remote participants by 2, 4 and
    // 16, so 64 participants give 128, 256 and 1024. Only the initial member is written; the other
    // members keep what the caller put there.
    p.remoteParticipantLocatorGrowth.initial = twice(rp.initial_count);
    p.remoteParticipantEndpointGrowth.initial = twice(twice(rp.initial_count));
    p.remoteParticipantMessageGrowth.initial = static_cast<DDS_Long>(static_cast<int64_t>(rp.initial_count) * 16);

    // Takes the larger of the writer and reader settings, not their sum: 64 and 128 give 128.
    // Maximum and increment are left unlimited, so the policy's own endpoint maxima are carried by
    // the service property instead.
    p.remoteEndpointTable = {std::max(l.remote_writer_allocation.initial_count,
                                      l.remote_reader_allocation.initial_count),
                             DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED,
                             std::max(l.remote_writer_hash_buckets, l.remote_reader_hash_buckets)};
    toTable(p.flowControllerTable, l.flow_controller_allocation, l.flow_controller_hash_buckets);
    // Remote topics have no settings of their own here and take those of the local topics. The
    // reverse conversion reads topicTable, so the two tables must not drift apart if the policy is
    // to survive a round trip.
    toTable(p.remoteTopicTable, l.local_topic_allocation, l.local_topic_hash_buckets);
    toTable(p.topicTable, l.local_topic_allocation, l.local_topic_hash_buckets);
    // Copies the finished table, so it has to follow the assignment of remoteEndpointTable.
    p.remoteEndpointProxyTable = p.remoteEndpointTable;
    toTable(p.contentFilteredTopicTable, l.content_filtered_topic_allocation, l.content_filtered_topic_hash_buckets);
    toTable(p.contentFilterTable, l.content_filter_allocation, l.content_filter_hash_buckets);
    toTable(p.remoteParticipantTable, rp, l.remote_participant_hash_buckets);
    // Room for three entries per remote participant: 64 gives 192. An unlimited maximum stays
    // unlimited through timesThree, and the increment is the fixed value 2, not the policy's.
    p.remoteParticipantLocatorTable = {timesThree(rp.initial_count), timesThree(rp.max_count), 2,
                                       l.remote_participant_hash_buckets};
    toTable(p.ignoredEntityTable, l.ignored_entity_allocation, l.ignored_entity_hash_buckets);
    // The same settings go into both ignored entity tables; the reverse conversion reads them from
    // this one.
    toTable(p.ignoredEntityIndexTable, l.ignored_entity_allocation, l.ignored_entity_hash_buckets);
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_ignored_entity_replacement_policy(
            self, &p.ignoredEntityReplacementKind);
    p.participantUserDataMaxLength = l.participant_user_data_max_length;
    p.topicDataMaxLength = l.topic_data_max_length;
    p.typeCodeMaxSerializedLength = l.type_code_max_serialized_length;
    p.typeObjectMaxSerializedLength = l.type_object_max_serialized_length;
    // The property receives the lowered threshold, so a policy with maximum 100 and threshold 200
    // comes back from the reverse conversion with a threshold of 100.
    p.serializedTypeObjectDynamicAllocationThreshold =
            effectiveThreshold(l.type_object_max_serialized_length, l.serialized_type_object_dynamic_allocation_threshold);
    p.typeObjectMaxDeserializedLength = l.type_object_max_deserialized_length;
    p.deserializedTypeObjectDynamicAllocationThreshold = effectiveThreshold(
            l.type_object_max_deserialized_length, l.deserialized_type_object_dynamic_allocation_threshold);
    p.contentFilterPropertyMaxLength = l.contentfilter_property_max_length;
    // The participant's own list and string limits are copied as they stand, without the floors
    // applied to writers and readers in the service property.
    p.propertyListMaxLength = l.participant_property_list_max_length;
    p.propertyStringMaxLength = l.participant_property_string_max_length;
    p.channelSeqMaxLength = l.channel_seq_max_length;
    p.channelFilterExpressionMaxLength = l.channel_filter_expression_max_length;
    p.transportInfoListMaxLength = l.transport_info_list_max_length;
    p.shmemRefTransferModeMaxSegments = l.shmem_ref_transfer_mode_max_segments;
    p.maxPartitionCumulativeCharacters = l.max_partition_cumulative_characters;
    // The policy's boolean is changed to the core's word here and back by fromWord in the reverse
    // conversion.
    p.defaultPartitionMatchesAll = redevadi::qos::toWord(l.default_partition_matches_all);
    p.allowNoPartitions = redevadi::qos::toWord(l.allow_no_partitions);
}

// Rebuilds what the participant property can tell and leaves the other policy fields untouched, so
// the caller should start from an initialized policy. The separate writer, reader and matching
// settings come from the service property.
void DDS_DomainParticipantResourceLimitsQosPolicy_from_participant_property(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self, const struct DAVEParticipantProperty *property)
{
    Limits &l = *self;
    const DAVEParticipantProperty &p = *property;
    // The table holds the sum of two increments, so both directions get half: 10 and 20 were
    // stored as 30 and come back as 15 and 15. Reading the service property afterwards restores
    // the separate values; reading it before would lose them again.
    l.matching_writer_reader_pair_allocation.incremental_count = halved(p.matchingPairTable.increment);
    l.matching_reader_writer_pair_allocation.incremental_count = halved(p.matchingPairTable.increment);
    // Buckets are split the same way, which is exact when the two directions had equal counts.
    l.matching_writer_reader_pair_hash_buckets = halved(p.matchingPairTable.hashBuckets);
    l.matching_reader_writer_pair_hash_buckets = halved(p.matchingPairTable.hashBuckets);
    DDS_AllocationSettings_from_zizo_growth_property(&l.outstanding_asynchronous_sample_allocation,
                                                     &p.outstandingSampleGrowth, 2);
    DDS_AllocationSettings_from_zizo_growth_property(&l.flow_controller_allocation, &p.flowControllerGrowth, 1);
    // Assigns the whole allocation, so the counts from the table replace those just read from the
    // growth.
    fromTable(l.flow_controller_allocation, l.flow_controller_hash_buckets, p.flowControllerTable);
    // Initial and maximum are not taken: the table holds the larger of two initial counts and no
    // maximum, from which neither side's own setting can be told.
    l.remote_writer_allocation.incremental_count = p.remoteEndpointTable.increment;
    l.remote_reader_allocation.incremental_count = p.remoteEndpointTable.increment;
    l.remote_writer_hash_buckets = p.remoteEndpointTable.hashBuckets;
    l.remote_reader_hash_buckets = p.remoteEndpointTable.hashBuckets;
    fromTable(l.local_topic_allocation, l.local_topic_hash_buckets, p.topicTable);
    l.topic_data_max_length = p.topicDataMaxLength;
    // Read from the table that was filled without scaling; the locator table and the growths hold
    // multiples of these counts.
    fromTable(l.remote_participant_allocation, l.remote_participant_hash_buckets, p.remoteParticipantTable);
    l.participant_user_data_max_length = p.participantUserDataMaxLength;
    l.type_code_max_serialized_length = p.typeCodeMaxSerializedLength;
    l.type_object_max_serialized_length = p.typeObjectMaxSerializedLength;
    l.serialized_type_object_dynamic_allocation_threshold = p.serializedTypeObjectDynamicAllocationThreshold;
    l.type_object_max_deserialized_length = p.typeObjectMaxDeserializedLength;
    l.deserialized_type_object_dynamic_allocation_threshold = p.deserializedTypeObjectDynamicAllocationThreshold;
    fromTable(l.ignored_entity_allocation, l.ignored_entity_hash_buckets, p.ignoredEntityIndexTable);
    fromTable(l.content_filtered_topic_allocation, l.content_filtered_topic_hash_buckets, p.contentFilteredTopicTable);
    fromTable(l.content_filter_allocation, l.content_filter_hash_buckets, p.contentFilterTable);
    l.contentfilter_property_max_length = p.contentFilterPropertyMaxLength;
    l.channel_seq_max_length = p.channelSeqMaxLength;
    l.channel_filter_expression_max_length = p.channelFilterExpressionMaxLength;
    l.participant_property_list_max_length = p.propertyListMaxLength;
    l.participant_property_string_max_length = p.propertyStringMaxLength;
    l.transport_info_list_max_length = p.transportInfoListMaxLength;
    DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_ignored_entity_replacement_policy(
            self, &p.ignoredEntityReplacementKind);
    l.shmem_ref_transfer_mode_max_segments = p.shmemRefTransferModeMaxSegments;
    l.max_partition_cumulative_characters = p.maxPartitionCumulativeCharacters;
    l.default_partition_matches_all = redevadi::qos::fromWord(p.defaultPartitionMatchesAll);
    l.allow_no_partitions = redevadi::qos::fromWord(p.allowNoPartitions);
}

// Gives writers, readers, publishers, subscribers and both match directions a table of their own,
// so nothing has to be added or split on the way back. Returns 0, or 1 with the property partly
// filled.
int DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
        struct DAVEParticipantServiceProperty *property)
{
    const Limits &l = *self;
    DAVEParticipantServiceProperty &p = *property;
    toTable(p.localWriterTable, l.local_writer_allocation, l.local_writer_hash_buckets);
    toTable(p.localReaderTable, l.local_reader_allocation, l.local_reader_hash_buckets);
    toTable(p.remoteWriterTable, l.remote_writer_allocation, l.remote_writer_hash_buckets);
    toTable(p.remoteReaderTable, l.remote_reader_allocation, l.remote_reader_hash_buckets);
    toTable(p.readerWriterMatchTable, l.matching_reader_writer_pair_allocation,
            l.matching_reader_writer_pair_hash_buckets);
    toTable(p.writerReaderMatchTable, l.matching_writer_reader_pair_allocation,
            l.matching_writer_reader_pair_hash_buckets);
    toTable(p.publisherTable, l.local_publisher_allocation, l.local_publisher_hash_buckets);
    toTable(p.subscriberTable, l.local_subscriber_allocation, l.local_subscriber_hash_buckets);
    p.maxGatherDestinations = l.max_gather_destinations;
    p.subscriberGroupDataMaxLength = l.subscriber_group_data_max_length;
    p.publisherGroupDataMaxLength = l.publisher_group_data_max_length;
    p.readerUserDataMaxLength = l.reader_user_data_max_length;
    p.writerUserDataMaxLength = l.writer_user_data_max_length;
    p.topicDataMaxLength = l.topic_data_max_length;
    // The floors are applied on the way in, so a policy string length of 500 is stored as 1070 and
    // is read back as 1070.
    p.writerPropertyListMaxLength = adjustedList(l.writer_property_list_max_length);
    p.writerPropertyStringMaxLength = adjustedString(l.writer_property_string_max_length);
    p.readerPropertyListMaxLength = adjustedList(l.reader_property_list_max_length);
    p.readerPropertyStringMaxLength = adjustedString(l.reader_property_string_max_length);
    p.writerDataTagListMaxLength = l.writer_data_tag_list_max_length;
    p.writerDataTagStringMaxLength = l.writer_data_tag_string_max_length;
    p.readerDataTagListMaxLength = l.reader_data_tag_list_max_length;
    p.readerDataTagStringMaxLength = l.reader_data_tag_string_max_length;
    // This limit is checked but not stored in the service property. The return leaves the fields
    // below it unwritten, among them the condition growths and the topic query table.
    if (l.max_partition_cumulative_characters > kMaxPartitionCharacters) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "max_partition_cumulative_characters");
        return 1;
    }
    p.contentFilterPropertyMaxLength = l.contentfilter_property_max_length;
    p.channelSeqMaxLength = l.channel_seq_max_length;
    p.channelFilterExpressionMaxLength = l.channel_filter_expression_max_length;
    DDS_AllocationSettings_to_zizo_growth_property(&l.read_condition_allocation, &p.readConditionGrowth, 1);
    DDS_AllocationSettings_to_zizo_growth_property(&l.query_condition_allocation, &p.queryConditionGrowth, 1);
    p.maxEndpointGroups = l.max_endpoint_groups;
    p.maxEndpointGroupCumulativeCharacters = l.max_endpoint_group_cumulative_characters;
    toTable(p.remoteTopicQueryTable, l.remote_topic_query_allocation, l.remote_topic_query_hash_buckets);
    return 0;
}

// Restores the per-kind settings exactly as the tables hold them. When the participant property is
// read too, this call belongs after it, because that one writes halved matching values and shared
// endpoint values into the same fields.
void DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(
        struct DDS_DomainParticipantResourceLimitsQosPolicy *self, const struct DAVEParticipantServiceProperty *property)
{
    Limits &l = *self;
    const DAVEParticipantServiceProperty &p = *property;
    fromTable(l.local_writer_allocation, l.local_writer_hash_buckets, p.localWriterTable);
    fromTable(l.local_reader_allocation, l.local_reader_hash_buckets, p.localReaderTable);
    fromTable(l.remote_writer_allocation, l.remote_writer_hash_buckets, p.remoteWriterTable);
    fromTable(l.remote_reader_allocation, l.remote_reader_hash_buckets, p.remoteReaderTable);
    fromTable(l.matching_reader_writer_pair_allocation, l.matching_reader_writer_pair_hash_buckets,
              p.readerWriterMatchTable);
    fromTable(l.matching_writer_reader_pair_allocation, l.matching_writer_reader_pair_hash_buckets,
              p.writerReaderMatchTable);
    fromTable(l.local_publisher_allocation, l.local_publisher_hash_buckets, p.publisherTable);
    fromTable(l.local_subscriber_allocation, l.local_subscriber_hash_buckets, p.subscriberTable);
    fromTable(l.remote_topic_query_allocation, l.remote_topic_query_hash_buckets, p.remoteTopicQueryTable);
    DDS_AllocationSettings_from_zizo_growth_property(&l.read_condition_allocation, &p.readConditionGrowth, 1);
    DDS_AllocationSettings_from_zizo_growth_property(&l.query_condition_allocation, &p.queryConditionGrowth, 1);
    l.max_gather_destinations = p.maxGatherDestinations;
    l.subscriber_group_data_max_length = p.subscriberGroupDataMaxLength;
    l.publisher_group_data_max_length = p.publisherGroupDataMaxLength;
    l.reader_user_data_max_length = p.readerUserDataMaxLength;
    l.writer_user_data_max_length = p.writerUserDataMaxLength;
    l.topic_data_max_length = p.topicDataMaxLength;
    l.contentfilter_property_max_length = p.contentFilterPropertyMaxLength;
    // These four lengths may be larger than those of the policy first converted, since the floors
    // are not undone.
    l.writer_property_list_max_length = p.writerPropertyListMaxLength;
    l.writer_property_string_max_length = p.writerPropertyStringMaxLength;
    l.reader_property_list_max_length = p.readerPropertyListMaxLength;
    l.reader_property_string_max_length = p.readerPropertyStringMaxLength;
    l.writer_data_tag_list_max_length = p.writerDataTagListMaxLength;
    l.writer_data_tag_string_max_length = p.writerDataTagStringMaxLength;
    l.reader_data_tag_list_max_length = p.readerDataTagListMaxLength;
    l.reader_data_tag_string_max_length = p.readerDataTagStringMaxLength;
    l.channel_seq_max_length = p.channelSeqMaxLength;
    l.channel_filter_expression_max_length = p.channelFilterExpressionMaxLength;
    l.max_endpoint_groups = p.maxEndpointGroups;
    l.max_endpoint_group_cumulative_characters = p.maxEndpointGroupCumulativeCharacters;
}

// Compares the settings that reach the service property, cheapest groups by kind, and stops at the
// first difference. The order of a and b matters when exact is false.
DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_consistent(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *a,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *b, DDS_Boolean exact)
{
    // Compares initial count and increment and leaves out the maximum, so two policies that differ
    // just in the maximum of a local writer allocation still agree.
    auto growthAgrees = [](const Allocation &x, const Allocation &y) {
        return x.initial_count == y.initial_count && x.incremental_count == y.incremental_count;
    };
    constexpr Allocation Limits::*kGrowth[] = {
        &Limits::local_writer_allocation,    &Limits::local_reader_allocation, &Limits::local_publisher_allocation,
        &Limits::local_subscriber_allocation, &Limits::remote_writer_allocation, &Limits::remote_reader_allocation,
    };
    // The tables hold pointers to members, so one loop serves both policies. A new allocation that
    // must agree has to be added to the right table, or a difference in it goes unnoticed.
    for (const auto field : kGrowth) {
        if (!growthAgrees(a->*field, b->*field)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    // For the matching pairs the increment alone has to agree; neither the initial count nor the
    // maximum is looked at.
    if (a->matching_writer_reader_pair_allocation.incremental_count !=
                b->matching_writer_reader_pair_allocation.incremental_count ||
        a->matching_reader_writer_pair_allocation.incremental_count !=
                b->matching_reader_writer_pair_allocation.incremental_count) {
        return DDS_BOOLEAN_FALSE;
    }
    constexpr Allocation Limits::*kWhole[] = {
        &Limits::read_condition_allocation, &Limits::query_condition_allocation, &Limits::remote_topic_query_allocation,
    };
    // Here the complete allocations are compared by the library's equality function.
    for (const auto field : kWhole) {
        if (!DDS_AllocationSettings_equalsI(&(a->*field), &(b->*field))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    constexpr DDS_Long Limits::*kScalars[] = {
        &Limits::local_writer_hash_buckets,
        &Limits::local_reader_hash_buckets,
        &Limits::local_publisher_hash_buckets,
        &Limits::local_subscriber_hash_buckets,
        &Limits::remote_writer_hash_buckets,
        &Limits::remote_reader_hash_buckets,
        &Limits::matching_writer_reader_pair_hash_buckets,
        &Limits::matching_reader_writer_pair_hash_buckets,
        &Limits::remote_topic_query_hash_buckets,
        &Limits::writer_user_data_max_length,
        &Limits::reader_user_data_max_length,
        &Limits::publisher_group_data_max_length,
        &Limits::subscriber_group_data_max_length,
        &Limits::topic_data_max_length,
        &Limits::max_gather_destinations,
        &Limits::contentfilter_property_max_length,
        &Limits::channel_seq_max_length,
        &Limits::channel_filter_expression_max_length,
        &Limits::max_endpoint_groups,
        &Limits::max_endpoint_group_cumulative_characters,
        &Limits::writer_data_tag_list_max_length,
        &Limits::writer_data_tag_string_max_length,
        &Limits::reader_data_tag_list_max_length,
        &Limits::reader_data_tag_string_max_length,
        &Limits::writer_property_list_max_length,
        &Limits::reader_property_list_max_length,
    };
    // Property list lengths are in this table and so must be equal in both modes; the string
    // lengths are left to the last step, which treats them differently.
    for (const auto field : kScalars) {
        if (a->*field != b->*field) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    // In exact mode the string lengths must be equal. Otherwise those of a may be shorter: 1070 in
    // a against 2048 in b is consistent, and the same pair swapped is not.
    const bool strings = exact ? a->writer_property_string_max_length == b->writer_property_string_max_length &&
                                         a->reader_property_string_max_length == b->reader_property_string_max_length
                               : a->writer_property_string_max_length <= b->writer_property_string_max_length &&
                                         a->reader_property_string_max_length <= b->reader_property_string_max_length;
    return strings ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Equality in the sense of the comparison above: the maxima it passes over may still differ
// between two policies reported as equal.
DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_equal(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *a,
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *b)
{
    return DDS_DomainParticipantResourceLimitsQosPolicy_is_service_qos_consistent(a, b, DDS_BOOLEAN_TRUE);
}

// Passes on the result of sdpCommon directly. Its log entries already carry this function's name,
// so no second message is added.
int DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESdpProperty *property)
{
    return sdpCommon(*self, *property);
}

// Sizes the participant discovery reader and writer from the remote participant allocation. There
// is nothing to refuse here, so the result is 0.
int DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESpdpProperty *property)
{
    const Allocation &rp = self->remote_participant_allocation;
    const DDS_Long rpi = rp.initial_count;
    const DDS_Long rpm = rp.max_count;
    // With 16 initial and 64 maximum participants the block is {1, 128, 16, 64, 1, 128, 16, 64, 1,
    // 128, 16, 64, 1}: the same group of four three times, then a closing 1.
    readerBlock(property->reader, {1, twice(rpm), rpi, rpm, 1, twice(rpm), rpi, rpm, 1, twice(rpm), rpi, rpm, 1});
    writerBlock(property->writer, rp);
    return 0;
}

// Adds the shared discovery limits to a reader and writer block. They are converted first, so on
// failure the blocks and the participant's property lengths are left as they were.
int DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_base_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESpdpBaseProperty *property)
{
    DAVESpdpBaseLimits &limits = property->limits;
    const int result = sdpCommon(*self, limits.sdp);
    if (result != 0) {
        partitionFailure("DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_base_property");
        return result;
    }
    const Allocation &rp = self->remote_participant_allocation;
    const DDS_Long rpi = rp.initial_count;
    const DDS_Long rpm = rp.max_count;
    limits.propertyListMaxLength = self->participant_property_list_max_length;
    limits.propertyStringMaxLength = self->participant_property_string_max_length;
    limits.transportInfoListMaxLength = self->transport_info_list_max_length;
    writerBlock(limits.writer, rp);
    // Differs from the plain participant discovery block in two places: the sixth and eleventh
    // positions are 1 instead of twice the maximum and the initial count.
    readerBlock(limits.reader, {1, twice(rpm), rpi, rpm, 1, 1, rpi, rpm, 1, twice(rpm), 1, rpm, 1});
    return 0;
}

// Builds two reader and writer pairs, one for publications and one for subscriptions. Readers are
// sized by the remote endpoints whose data arrives, writers by the local endpoints that are
// announced.
int DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVESedpProperty *property)
{
    DAVESedpLimits &limits = property->limits;
    // The result is kept and tested after the blocks are filled, so on failure the blocks are
    // written but the property and tag lengths below are not.
    const int result = sdpCommon(*self, limits.sdp);
    const DDS_Long rpi = self->remote_participant_allocation.initial_count;
    const DDS_Long rpm = self->remote_participant_allocation.max_count;
    const Allocation &rw = self->remote_writer_allocation;
    const Allocation &rr = self->remote_reader_allocation;
    // The sixth position shares twice the writer maximum among the remote participants: with 100
    // writers and 30 participants, 200 / 30 is rounded up to 7.
    readerBlock(limits.publicationReader, {1, twice(rw.max_count), firstEndpointInitial(rw.initial_count),
                                           rw.max_count, 1, samplesPerWriter(twice(rw.max_count), rpm), rpi, rpm, 1,
                                           twice(rw.max_count), 1, rpm, 1});
    // Tests for unlimited before doubling, because doubling -1 would give -2 instead of the
    // unlimited value.
    const DDS_Long readers = rr.max_count < 0 ? DDS_LENGTH_UNLIMITED : twice(rr.max_count);
    readerBlock(limits.subscriptionReader, {1, readers, firstEndpointInitial(rr.initial_count), rr.max_count, 1,
                                            samplesPerWriter(readers, rpm), rpi, rpm, 1, twice(rr.max_count), 1, rpm,
                                            1});
    // readerBlock stops at thirteen values, so the fourteenth is set here, and for this reader
    // alone.
    limits.subscriptionReader.count[13] = 1;
    // Publications describe local writers and subscriptions local readers, hence the two different
    // allocations.
    writerBlock(limits.publicationWriter, self->local_writer_allocation);
    writerBlock(limits.subscriptionWriter, self->local_reader_allocation);
    if (result != 0) {
        partitionFailure("DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_endpoint_discovery_property");
        return result;
    }
    // Same floors as in the service property, so that the lengths given to endpoint discovery
    // match those given to the endpoints.
    limits.writerPropertyListMaxLength = adjustedList(self->writer_property_list_max_length);
    limits.writerPropertyStringMaxLength = adjustedString(self->writer_property_string_max_length);
    limits.readerPropertyListMaxLength = adjustedList(self->reader_property_list_max_length);
    limits.readerPropertyStringMaxLength = adjustedString(self->reader_property_string_max_length);
    limits.writerDataTagListMaxLength = self->writer_data_tag_list_max_length;
    limits.writerDataTagStringMaxLength = self->writer_data_tag_string_max_length;
    limits.readerDataTagListMaxLength = self->reader_data_tag_list_max_length;
    limits.readerDataTagStringMaxLength = self->reader_data_tag_string_max_length;
    return 0;
}

// Sized by remote participants, like participant discovery, with the data length limit added. It
// checks nothing and returns 0.
int DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self, struct DAVELivelinessProperty *property)
{
    DAVELivelinessLimits &limits = property->limits;
    const Allocation &rp = self->remote_participant_allocation;
    const DDS_Long rpi = rp.initial_count;
    const DDS_Long rpm = rp.max_count;
    // For a limited maximum the sixth position works out as 2, since twice the count is shared
    // among the same count: 128 / 64. The last three positions are 1, whatever the policy says.
    readerBlock(limits.reader,
                {1, twice(rpm), rpi, rpm, 1, samplesPerWriter(twice(rpm), rpm), rpi, rpm, 1, twice(rpm), 1, 1, 1});
    writerBlock(limits.writer, rp);
    limits.interParticipantDataMaxLength = self->inter_participant_data_max_length;
    return 0;
}

// Hands the remote participant, writer and reader allocations over unscaled, with multiplier 1.
// Hash buckets travel in separate fields because the growth conversion takes the allocation alone.
void DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_plugin_manager_property(
        const struct DDS_DomainParticipantResourceLimitsQosPolicy *self,
        struct DAVEDiscoveryPluginManagerLimits *property)
{
    property->pluginInfoParameterMaxLength = self->plugin_info_parameter_max_length;
    toGrowth(property->remoteParticipantGrowth, self->remote_participant_allocation, 1);
    property->remoteParticipantHashBuckets = self->remote_participant_hash_buckets;
    toGrowth(property->remoteWriterGrowth, self->remote_writer_allocation, 1);
    property->remoteWriterHashBuckets = self->remote_writer_hash_buckets;
    toGrowth(property->remoteReaderGrowth, self->remote_reader_allocation, 1);
    property->remoteReaderHashBuckets = self->remote_reader_hash_buckets;
}

}  // extern "C"
