/*
 * Maps DDS QoS policy ids to names, to slots of a 64-entry index and to the ids of the
 * presentation layer, and converts incompatible-policy counts between the two layers. The id
 * lookups share one constant table and scan it linearly, so they need no set-up and keep no
 * mutable state. The sequence converters build on those lookups: one direction drops empty counts
 * and packs the rest, the other spreads elements over fixed slots. A separate helper prepares the
 * context through which QoS values are saved as XML.
 */
#include "redevadi/qos/dds_c_qos_policy.h"

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"

namespace {

constexpr const char *kUnknown = "Unknown";
// Marks a policy that the presentation layer has no id for; DDS_QosPolicyId_to_presentation_idI
// treats such a row like an unknown policy.
constexpr DDS_Long kNoCoreId = -1;

// Ties the views of one policy together. The id must be unique, because findById stops at the
// first match, and so must each coreId other than kNoCoreId, because the reverse lookup does the
// same.
struct PolicyRow {
    DDS_QosPolicyId_t id;
    const char *name;
    DDS_Long slot;
    DDS_Long coreId;
};

// Every valid policy: id, name, slot in the 64-slot table, presentation-layer id (-1: none).
constexpr PolicyRow kPolicies[] = {
    {DDS_USERDATA_QOS_POLICY_ID, "UserData", 0, 1},
    {DDS_DURABILITY_QOS_POLICY_ID, "Durability", 1, 2},
    {DDS_PRESENTATION_QOS_POLICY_ID, "Presentation", 2, 3},
    {DDS_DEADLINE_QOS_POLICY_ID, "Deadline", 3, 4},
    {DDS_LATENCYBUDGET_QOS_POLICY_ID, "LatencyBudget", 4, 5},
    {DDS_OWNERSHIP_QOS_POLICY_ID, "Ownership", 5, 6},
    {DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID, "OwnershipStrength", 6, 7},
    {DDS_LIVELINESS_QOS_POLICY_ID, "Liveliness", 7, 8},
    {DDS_TIMEBASEDFILTER_QOS_POLICY_ID, "TimeBasedFilter", 8, 9},
    {DDS_PARTITION_QOS_POLICY_ID, "Partition", 9, 10},
    {DDS_RELIABILITY_QOS_POLICY_ID, "Reliability", 10, 11},
    {DDS_DESTINATIONORDER_QOS_POLICY_ID, "DestinationOrder", 11, 12},
    {DDS_HISTORY_QOS_POLICY_ID, "History", 12, 13},
    {DDS_RESOURCELIMITS_QOS_POLICY_ID, "ResourceLimits", 13, 14},
    {DDS_ENTITYFACTORY_QOS_POLICY_ID, "EntityFactory", 14, 16},
    {DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID, "WriterDataLifecycle", 15, 17},
    {DDS_READERDATALIFECYCLE_QOS_POLICY_ID, "ReaderDataLifecycle", 16, 18},
    {DDS_TOPICDATA_QOS_POLICY_ID, "TopicData", 17, 19},
    {DDS_GROUPDATA_QOS_POLICY_ID, "GroupData", 18, 20},
    {DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, "TransportPriority", 19, 22},
    {DDS_LIFESPAN_QOS_POLICY_ID, "Lifespan", 20, 23},
    {DDS_DURABILITYSERVICE_QOS_POLICY_ID, "DurabilityService", 21, 24},
    {DDS_DATA_REPRESENTATION_QOS_POLICY_ID, "DataRepresentation", 61, 32},
    {DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, "TypeConsistencyEnforcement", 58, 30},
    {DDS_DATATAG_QOS_POLICY_ID, "DataTag", 60, kNoCoreId},
    {DDS_WIREPROTOCOL_QOS_POLICY_ID, "WireProtocol", 22, kNoCoreId},
    {DDS_DISCOVERY_QOS_POLICY_ID, "Discovery", 23, kNoCoreId},
    {DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID, "DataReaderResourceLimits", 24, kNoCoreId},
    {DDS_DATAWRITERRESOURCELIMITS_QOS_POLICY_ID, "DataWriterResourceLimits", 25, kNoCoreId},
    {DDS_DATAREADERPROTOCOL_QOS_POLICY_ID, "DataReaderProtocol", 26, kNoCoreId},
    {DDS_DATAWRITERPROTOCOL_QOS_POLICY_ID, "DataWriterProtocol", 27, kNoCoreId},
    {DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID, "DomainParticipantResourceLimits", 28, kNoCoreId},
    {DDS_EVENT_QOS_POLICY_ID, "Event", 29, kNoCoreId},
    {DDS_DATABASE_QOS_POLICY_ID, "Database", 30, kNoCoreId},
    {DDS_RECEIVERPOOL_QOS_POLICY_ID, "ReceiverPool", 31, kNoCoreId},
    {DDS_DISCOVERYCONFIG_QOS_POLICY_ID, "DiscoveryConfig", 32, kNoCoreId},
    {DDS_EXCLUSIVEAREA_QOS_POLICY_ID, "ExclusiveArea", 33, kNoCoreId},
    {DDS_USEROBJECT_QOS_POLICY_ID, "UserObject", 34, kNoCoreId},
    {DDS_SYSTEMRESOURCELIMITS_QOS_POLICY_ID, "SystemResourceLimits", 35, kNoCoreId},
    {DDS_TRANSPORTSELECTION_QOS_POLICY_ID, "TransportSelection", 36, kNoCoreId},
    {DDS_TRANSPORTUNICAST_QOS_POLICY_ID, "TransportUnicast", 37, kNoCoreId},
    {DDS_TRANSPORTMULTICAST_QOS_POLICY_ID, "TransportMulticast", 38, kNoCoreId},
    {DDS_TRANSPORTBUILTIN_QOS_POLICY_ID, "TransportBuiltin", 39, kNoCoreId},
    {DDS_TYPESUPPORT_QOS_POLICY_ID, "TypeSupport", 40, kNoCoreId},
    {DDS_PROPERTY_QOS_POLICY_ID, "Property", 41, kNoCoreId},
    {DDS_PUBLISHMODE_QOS_POLICY_ID, "PublishMode", 42, 25},
    {DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID, "AsynchronousPublisher", 43, 21},
    {DDS_ENTITYNAME_QOS_POLICY_ID, "EntityName", 44, kNoCoreId},
    {DDS_SERVICE_QOS_POLICY_ID, "Service", 45, 26},
    {DDS_BATCH_QOS_POLICY_ID, "Batch", 46, 27},
    {DDS_PROFILE_QOS_POLICY_ID, "Profile", 47, kNoCoreId},
    {DDS_LOCATORFILTER_QOS_POLICY_ID, "LocatorFilter", 48, 28},
    {DDS_MULTICHANNEL_QOS_POLICY_ID, "MultiChannel", 49, kNoCoreId},
    {DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID, "TransportEncapsulation", 50, kNoCoreId},
    {DDS_PUBLISHERPROTOCOL_QOS_POLICY_ID, "PublisherProtocol", 51, kNoCoreId},
    {DDS_SUBSCRIBERPROTOCOL_QOS_POLICY_ID, "SubscriberProtocol", 52, kNoCoreId},
    {DDS_TOPICPROTOCOL_QOS_POLICY_ID, "TopicProtocol", 53, kNoCoreId},
    {DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID, "DomainParticipantProtocol", 54, kNoCoreId},
    {DDS_AVAILABILITY_QOS_POLICY_ID, "Availability", 55, 29},
    {DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID, "TransportMulticastMapping", 56, kNoCoreId},
    {DDS_LOGGING_QOS_POLICY_ID, "Logging", 57, kNoCoreId},
    {DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID, "TopicQueryDispatch", 59, 31},
    {DDS_DATAWRITERTRANSFERMODE_QOS_POLICY_ID, "DataWriterTransferMode", 62, kNoCoreId},
    {DDS_MONITORING_QOS_POLICY_ID, "Monitoring", 63, kNoCoreId},
};
// Catches a row that was added or lost, but not a repeated slot number, since the count would
// still be 64. Rows need not follow slot order: DataRepresentation holds slot 61 and stands before
// WireProtocol with slot 22.
static_assert(std::size(kPolicies) == 64, "one row per slot");

// Returns a pointer into the constant table, valid for the whole run, or nullptr when no row
// carries the id. The public lookups turn nullptr into their own fallback, either the text
// "Unknown" or -1.
const PolicyRow *findById(DDS_Long id)
{
    for (const PolicyRow &row : kPolicies) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// Slots of the presentation layer's incompatible-QoS count array, by core policy id.
constexpr DDS_Long kCountSlots[DAVE_QOS_POLICY_COUNT_SLOT_COUNT] = {
    DAVE_QOS_POLICY_ID_RELIABILITY, DAVE_QOS_POLICY_ID_OWNERSHIP,  DAVE_QOS_POLICY_ID_PRESENTATION,
    DAVE_QOS_POLICY_ID_LIVELINESS,  DAVE_QOS_POLICY_ID_DURABILITY, DAVE_QOS_POLICY_ID_DEADLINE,
    DAVE_QOS_POLICY_ID_LATENCYBUDGET, DAVE_QOS_POLICY_ID_DESTINATIONORDER,
};

// Finds the position of a presentation-layer id in kCountSlots, so the order of that array fixes
// the layout of the count array. DAVE_QOS_POLICY_ID_OWNERSHIP is its second entry and gives 1; an
// id that is not listed gives -1.
DDS_Long countSlot(DDS_Long coreId)
{
    for (DDS_Long slot = 0; slot < DAVE_QOS_POLICY_COUNT_SLOT_COUNT; ++slot) {
        if (kCountSlots[slot] == coreId) {
            return slot;
        }
    }
    return -1;
}

// Element comparison handed to the sequence equality macro below. Two null pointers count as equal
// and a null never equals an element, which also keeps the field comparison from dereferencing
// null.
DDS_Boolean policyCountEquals(const DDS_QosPolicyCount *left, const DDS_QosPolicyCount *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->policy_id == right->policy_id && left->count == right->count ? DDS_BOOLEAN_TRUE
                                                                               : DDS_BOOLEAN_FALSE;
}

}  // namespace

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_QosPolicyCountSeq, DDS_QosPolicyCount)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_QosPolicyCountSeq, policyCountEquals)

extern "C" {

// Reads each name constant from kPolicies instead of spelling it again, so the table stays the
// single source of policy names. The lookup result is dereferenced directly, so every policy in
// DDS_QOS_POLICY_NAME_LIST must have a row.
#define DDS_QOS_POLICY_DEFINE_NAME(X) const char *const DDS_##X##_QOS_POLICY_NAME = \
    findById(DDS_##X##_QOS_POLICY_ID)->name;
DDS_QOS_POLICY_NAME_LIST(DDS_QOS_POLICY_DEFINE_NAME)
#undef DDS_QOS_POLICY_DEFINE_NAME

const char *DDS_QosPolicyId_to_string(DDS_QosPolicyId_t id)
{
    const PolicyRow *row = findById(id);
    return row != nullptr ? row->name : kUnknown;
}

// Returns the slot column, not the row position: DataTag is the 25th row but gives 60. An id
// without a row gives -1, so callers must check before indexing with the result.
DDS_Long DDS_QosPolicyId_to_index(DDS_QosPolicyId_t id)
{
    const PolicyRow *row = findById(id);
    return row != nullptr ? row->slot : -1;
}

DDS_QosPolicyId_t DDS_QosPolicyId_from_presentation_idI(DDS_Long presentation_id)
{
    // Zero stands for the invalid policy in the presentation layer. It has no row, so without this
    // early return it would be logged as an unknown id.
    if (presentation_id == 0) {
        return DDS_INVALID_QOS_POLICY_ID;
    }
    // Reverse lookup on the coreId column, for example 6 gives the Ownership id. A value such as
    // 33 matches no row, is logged and comes back as -1 cast to the id type.
    for (const PolicyRow &row : kPolicies) {
        if (row.coreId == presentation_id) {
            return row.id;
        }
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "policy ID (unknown ID)");
    return static_cast<DDS_QosPolicyId_t>(-1);
}

DDS_Long DDS_QosPolicyId_to_presentation_idI(DDS_QosPolicyId_t id)
{
    // Mirrors the special case of the reverse function, so the invalid id survives a round trip as
    // 0 without a log entry.
    if (id == DDS_INVALID_QOS_POLICY_ID) {
        return 0;
    }
    const PolicyRow *row = findById(id);
    // A policy without a row and a policy with no presentation-layer id fail in the same way: both
    // are logged and yield -1.
    if (row == nullptr || row->coreId == kNoCoreId) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "policy ID (unknown ID)");
        return -1;
    }
    return row->coreId;
}

DDS_ReturnCode_t DDS_QosPolicyCountSeq_from_presentation_sequence(struct DDS_QosPolicyCountSeq *self,
                                                                  const struct DAVEQosPolicyCount *array, DDS_Long n)
{
    // A null array is accepted when n is 0, and the result is then an empty sequence.
    if (self == nullptr || (array == nullptr && n > 0) || n < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Grows the sequence only when it is too small. The result is ignored here because a failed
    // growth shows up in the length check that follows.
    if (DDS_QosPolicyCountSeq_get_maximum(self) < n) {
        (void) DDS_QosPolicyCountSeq_set_maximum(self, n);
    }
    // Asking for no more than the current maximum keeps the request valid even after a failed
    // growth. The length then falls short of n, which is reported as out of resources.
    if (!DDS_QosPolicyCountSeq_set_length(self, std::min(n, DDS_QosPolicyCountSeq_get_maximum(self))) ||
        DDS_QosPolicyCountSeq_get_length(self) != n) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "unable to resize sequence");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Entries with a count of zero or less are dropped and the rest move up. Counts {2, 0, 1} fill
    // elements 0 and 1, and the length is cut from 3 to 2 afterwards. Since kept never passes i,
    // each index stays inside the length set above.
    DDS_Long kept = 0;
    for (DDS_Long i = 0; i < n; ++i) {
        if (array[i].count <= 0) {
            continue;
        }
        DDS_QosPolicyCount *element = DDS_QosPolicyCountSeq_get_reference(self, kept++);
        element->count = array[i].count;
        element->policy_id = DDS_QosPolicyId_from_presentation_idI(array[i].policyId);
    }
    if (!DDS_QosPolicyCountSeq_set_length(self, kept)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "unable to shrink sequence");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosPolicyCountSeq_to_presentation_sequence(struct DDS_QosPolicyCountSeq *self,
                                                                struct DAVEQosPolicyCount *array, DDS_Long n)
{
    if (self == nullptr || array == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "dst");
        return DDS_RETCODE_OK;
    }
    // At most n elements are read, but each is written at the slot countSlot gives for its policy,
    // not at its own position. Slots with no matching element keep what the caller put there, and
    // if a policy occurs twice the later element wins.
    const DDS_Long count = std::min(n, DDS_QosPolicyCountSeq_get_length(self));
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_QosPolicyCount *element = DDS_QosPolicyCountSeq_get_reference(self, i);
        const DDS_Long coreId = DDS_QosPolicyId_to_presentation_idI(element->policy_id);
        const DDS_Long slot = countSlot(coreId);
        // A policy outside kCountSlots is logged and skipped; the remaining elements are still
        // converted.
        if (slot < 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                             "No corresponding pres qos incompatible index");
            continue;
        }
        array[slot].policyId = coreId;
        array[slot].count = element->count;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_QosPolicy_setupVoxXmlSaveContext(struct VOXXMLSaveContext *context, char *buffer,
                                                 DDS_UnsignedLong size, const struct DDS_QosPrintFormat *format)
{
    // The format is tested first, so with a null format the context is not touched. Both failures
    // produce the same log message.
    if (format == nullptr || !VOXXMLSaveContext_initialize(context, buffer, size)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INITIALIZE_FAILURE_s, "saveContext");
        return DDS_BOOLEAN_FALSE;
    }
    // Set after initialization succeeded, so output goes to the caller's buffer and starts at the
    // indentation the format asks for. The context keeps the buffer pointer, so the buffer must
    // outlive the saving.
    context->sout = buffer;
    context->ssize = size;
    context->depth = format->indent;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
