/*
 * Implements the QoS policies that carry user, topic and group data, partitions, entity factory,
 * transport priority, type support and the data lifecycles of writers and readers. The three octet
 * policies share one set of templates, which a macro exposes as separate C functions. Simple
 * records are described by member tables that shared helpers walk to compare and save them, while
 * the other policies do this by hand. Values pass between the public structures and the core's
 * structures through conversion functions, where partitions become one comma-separated text and
 * durations become NTP times. Saving writes nothing for a policy equal to its base.
 */
#include "redevadi/qos/dds_c_qos_data.h"

#include <cstdint>
#include <cstring>

#include "dave/qos/dave_qos.h"
#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_octets.h"
#include "qos/qos_policy_impl.hpp"
#include "zizo/zizo_string.h"

using namespace redevadi::qos;

namespace {

// Gives the XML text for a padding kind when type support is saved. The conversions do not consult
// this table but test a numeric range, so a new kind has to suit both.
constexpr EnumText kPaddingKinds[] = {
    {DDS_ZERO_CDR_PADDING, "DDS_ZERO_CDR_PADDING"},
    {DDS_NOT_SET_CDR_PADDING, "DDS_NOT_SET_CDR_PADDING"},
    {DDS_AUTO_CDR_PADDING, "DDS_AUTO_CDR_PADDING"},
};

// A table like this serves both the equality function and the save of its policy, so adding a row
// extends the two together.
const Member kEntityFactoryMembers[] = {
    boolMember("autoenable_created_entities", &DDS_EntityFactoryQosPolicy::autoenable_created_entities),
};
const Member kTransportPriorityMembers[] = {longMember("value", &DDS_TransportPriorityQosPolicy::value)};
// Used for comparison only. The save of this policy writes its fields by hand because it leaves
// infinite delays out, so a new field needs a row here and a line there.
const Member kWriterLifecycleMembers[] = {
    boolMember("autodispose_unregistered_instances",
               &DDS_WriterDataLifecycleQosPolicy::autodispose_unregistered_instances),
    durationWordsMember("autopurge_unregistered_instances_delay",
                        &DDS_WriterDataLifecycleQosPolicy::autopurge_unregistered_instances_delay),
    durationWordsMember("autopurge_disposed_instances_delay",
                        &DDS_WriterDataLifecycleQosPolicy::autopurge_disposed_instances_delay),
};
// Drives both the comparison and the save of the reader policy. The consistency check and the core
// conversions list the same four delays separately and must be extended with it.
const Member kReaderLifecycleMembers[] = {
    durationWordsMember("autopurge_nowriter_samples_delay",
                        &DDS_ReaderDataLifecycleQosPolicy::autopurge_nowriter_samples_delay),
    durationWordsMember("autopurge_disposed_samples_delay",
                        &DDS_ReaderDataLifecycleQosPolicy::autopurge_disposed_samples_delay),
    durationWordsMember("autopurge_disposed_instances_delay",
                        &DDS_ReaderDataLifecycleQosPolicy::autopurge_disposed_instances_delay),
    durationWordsMember("autopurge_nowriter_instances_delay",
                        &DDS_ReaderDataLifecycleQosPolicy::autopurge_nowriter_instances_delay),
};

// ---- The three data policies: one octet sequence each ---------------------------------------------

template <typename Policy>
struct DataPolicyNames;
// The primary template has no body, so the data helpers compile only for a policy that has a
// specialization. The prefix identifies the policy in log messages, since one template body serves
// several policies; what is the wording for a failed initialization, and element is the XML tag.
template <>
struct DataPolicyNames<DDS_UserDataQosPolicy> {
    static constexpr const char *prefix = "DDS_UserDataQosPolicy";
    static constexpr const char *what = "user Data QoS policy";
    static constexpr const char *element = "user_data";
};
template <>
struct DataPolicyNames<DDS_TopicDataQosPolicy> {
    static constexpr const char *prefix = "DDS_TopicDataQosPolicy";
    static constexpr const char *what = "topic Data QoS policy";
    static constexpr const char *element = "topic_data";
};
template <>
struct DataPolicyNames<DDS_GroupDataQosPolicy> {
    static constexpr const char *prefix = "DDS_GroupDataQosPolicy";
    static constexpr const char *what = "group data QoS policy";
    static constexpr const char *element = "group_data";
};

// Prepares the octet sequence inside the policy, which has to happen before the other helpers use
// it. A null policy or a failing sequence is logged under the policy's prefix and gives false.
template <typename Policy>
DDS_Boolean dataInitialize(Policy *self)
{
    using Names = DataPolicyNames<Policy>;
    if (self == nullptr) {
        DDSLog_exceptionFor(Names::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_initialize(&self->value)) {
        DDSLog_exceptionFor(Names::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INIT_FAILURE_s, Names::what);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Counterpart of dataInitialize. A sequence that cannot be finalized is reported as a failure to
// set its maximum to 0, and the caller gets false.
template <typename Policy>
DDS_Boolean dataFinalize(Policy *self)
{
    using Names = DataPolicyNames<Policy>;
    if (self == nullptr) {
        DDSLog_exceptionFor(Names::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_finalize(&self->value)) {
        DDSLog_exceptionFor(Names::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum to 0");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Copies through the sequence's own copy function, not by structure assignment, which would leave
// two policies pointing at the same octets. Returns self on success and nullptr on failure; if
// both arguments are null, the message names self.
template <typename Policy>
Policy *dataCopy(Policy *self, const Policy *src)
{
    using Names = DataPolicyNames<Policy>;
    if (self == nullptr || src == nullptr) {
        DDSLog_exceptionFor(Names::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "src");
        return nullptr;
    }
    if (DDS_OctetSeq_copy(&self->value, &src->value) == nullptr) {
        DDSLog_exceptionFor(Names::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return self;
}

// Two null pointers count as equal and one null against a real policy as different, so the
// sequences are compared only when both exist.
template <typename Policy>
DDS_Boolean dataEquals(const Policy *left, const Policy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_OctetSeq_equals(&left->value, &right->value);
}

// Translates the sequence's return code into the convention of this group of functions: 0 for
// success, 1 for failure. self must not be null.
template <typename Policy>
int dataAllocateAtLeast(Policy *self, DDS_Long n)
{
    return DDS_OctetSeq_allocate_at_leastI(&self->value, n) == DDS_RETCODE_OK ? 0 : 1;
}

// Reports 0 unconditionally, so in dataSetup only the allocation step can fail.
template <typename Policy>
int dataToPresentation(Policy *self, DAVEOctetSequence *core)
{
    DDS_OctetSeq_to_presentation_sequenceI(&self->value, core);
    return 0;
}

// Makes room for n octets before filling core, so that core reflects the sequence as it stands
// after growing. If the allocation fails, the result is 1 and core is left untouched.
template <typename Policy>
int dataSetup(Policy *self, DAVEOctetSequence *core, DDS_Long n)
{
    if (dataAllocateAtLeast(self, n) != 0) {
        DDSLog_exceptionFor(DataPolicyNames<Policy>::prefix, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                            "maximum");
        return 1;
    }
    return dataToPresentation(self, core);
}

// The reverse direction, into the policy's own sequence. Unlike the export it can fail, and then
// returns 1 without logging here.
template <typename Policy>
int dataFromPresentation(Policy *self, const DAVEOctetSequence *core)
{
    return DDS_OctetSeq_from_presentation_sequenceI(&self->value, core) == DDS_RETCODE_OK ? 0 : 1;
}

template <typename Policy>
void dataSave(const Policy *self, const Policy *base, VOXXMLSaveContext *context)
{
    const char *element = DataPolicyNames<Policy>::element;
    // The cheap checks come first, and the base is compared only if there is one. Returning before
    // the opening tag avoids an empty element for an unchanged policy.
    if (saveFailed(context) || self == nullptr || (base != nullptr && dataEquals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_octet_seq("value", &self->value, base != nullptr ? &base->value : nullptr, context);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Type support ---------------------------------------------------------------------------------

bool isPaddingKind(DDS_Long kind) { return kind >= DDS_ZERO_CDR_PADDING && kind <= DDS_AUTO_CDR_PADDING; }

// Copies a padding kind the core knows; otherwise the message of an unknown kind and
// DDS_RETCODE_BAD_PARAMETER, the destination unchanged.
template <typename To>
DDS_ReturnCode_t convertPadding(const char *function, DDS_Long kind, To *to)
{
    // Accepts the whole range from DDS_ZERO_CDR_PADDING to DDS_AUTO_CDR_PADDING, which relies on
    // the enumerators having no foreign value between them. Testing before the cast keeps an
    // unknown number out of the destination.
    if (!isPaddingKind(kind)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                            "cdr_padding_kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *to = static_cast<To>(kind);
    return DDS_RETCODE_OK;
}

// ---- Reader data lifecycle ------------------------------------------------------------------------

bool isZeroOrInfinite(const DDS_Duration_t &d) { return isInfinite(d) || compare(d, kZero) == 0; }

}  // namespace

extern "C" {

// ---- User, topic and group data -----------------------------------------------------------------

#define DDS_QOS_DATA_POLICY_DEFINE(POLICY) \
    DDS_Boolean POLICY##_initialize(struct POLICY *self) { return dataInitialize(self); } \
    DDS_Boolean POLICY##_finalize(struct POLICY *self) { return dataFinalize(self); } \
    struct POLICY *POLICY##_copy(struct POLICY *self, const struct POLICY *src) { return dataCopy(self, src); } \
    DDS_Boolean POLICY##_equals(const struct POLICY *left, const struct POLICY *right) \
    { \
        return dataEquals(left, right); \
    } \
    DDS_ReturnCode_t POLICY##_get_default(struct POLICY *self) { return DDS_OctetSeq_get_defaultI(&self->value); } \
    int POLICY##_allocate_at_leastI(struct POLICY *self, DDS_Long n) { return dataAllocateAtLeast(self, n); } \
    int POLICY##_to_presentation_qos_policy(struct POLICY *self, struct DAVEOctetSequence *core) \
    { \
        return dataToPresentation(self, core); \
    } \
    int POLICY##_setup_presentation_policyI(struct POLICY *self, struct DAVEOctetSequence *core, DDS_Long n) \
    { \
        return dataSetup(self, core, n); \
    } \
    int POLICY##_from_presentation_qos_policy(struct POLICY *self, const struct DAVEOctetSequence *core) \
    { \
        return dataFromPresentation(self, core); \
    } \
    void POLICY##_save(const struct POLICY *self, const struct POLICY *base, struct VOXXMLSaveContext *context) \
    { \
        dataSave(self, base, context); \
    }

// An expansion defines the full C interface of one policy. The pointer type selects the template
// instance and with it the matching names, so a function added to the macro appears for the three
// policies at once.
DDS_QOS_DATA_POLICY_DEFINE(DDS_UserDataQosPolicy)
DDS_QOS_DATA_POLICY_DEFINE(DDS_TopicDataQosPolicy)
DDS_QOS_DATA_POLICY_DEFINE(DDS_GroupDataQosPolicy)

// ---- Partition ----------------------------------------------------------------------------------

void DDS_PartitionQosPolicy_initialize(struct DDS_PartitionQosPolicy *self)
{
    DDS_StringSeq_initialize(&self->name);
}

// A failure is logged as the sequence not owning its memory. That is the state the loaning
// conversion further down creates, so a loan has to be returned before the policy is finalized.
DDS_Boolean DDS_PartitionQosPolicy_finalize(struct DDS_PartitionQosPolicy *self)
{
    if (!DDS_StringSeq_finalize(&self->name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

struct DDS_PartitionQosPolicy *DDS_PartitionQosPolicy_copy(struct DDS_PartitionQosPolicy *self,
                                                           const struct DDS_PartitionQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "from");
        return nullptr;
    }
    // The sequence copy signals failure with null, which is passed on; on success the caller gets
    // the policy back, not the sequence.
    return DDS_StringSeq_copy(&self->name, &src->name) != nullptr ? self : nullptr;
}

DDS_Boolean DDS_PartitionQosPolicy_equals(const struct DDS_PartitionQosPolicy *left,
                                          const struct DDS_PartitionQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_equals(&left->name, &right->name);
}

// Checks the number of names first and then walks them, stopping at the first violation. Both
// limits are inclusive: exactly max_partitions names, or exactly max_cumulative_characters, still
// pass.
DDS_Boolean DDS_PartitionQosPolicy_is_consistent(const struct DDS_PartitionQosPolicy *self, DDS_Long max_partitions,
                                                 DDS_Long max_cumulative_characters)
{
    // The cast only serves the accessor calls; the names are read and nothing is modified.
    auto *names = const_cast<DDS_StringSeq *>(&self->name);
    const DDS_Long count = DDS_StringSeq_get_length(names);
    if (count > max_partitions) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "partition",
                         "DDS_DomainParticipantQos.resource_limits.max_partitions");
        return DDS_BOOLEAN_FALSE;
    }
    int64_t total = 0;  // wide enough for any number of names of any length
    for (DDS_Long i = 0; i < count; ++i) {
        const char *name = *DDS_StringSeq_get_reference(names, i);
        // Has to come before strchr and strlen, for which a null pointer is undefined behaviour.
        if (name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s, "NULL partition name");
            return DDS_BOOLEAN_FALSE;
        }
        // The core holds the names as one text joined with commas, so a name such as "a,b" would
        // come back as two partitions.
        if (std::strchr(name, ',') != nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s, "illegal character in partition name");
            return DDS_BOOLEAN_FALSE;
        }
        // The extra 1 stands for the comma after a name or the final terminator. For "ab" and "c"
        // the total is 3 + 2 = 5, which is exactly the size of "ab,c" with its terminator. An
        // empty name therefore still counts 1.
        total += static_cast<int64_t>(std::strlen(name)) + 1;
        // Testing inside the loop ends the walk as soon as the limit is passed. The comparison is
        // made in 64 bits, so a large sum cannot wrap.
        if (total > max_cumulative_characters) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "partition",
                             "DDS_DomainParticipantQos.resource_limits.max_partition_cumulative_characters");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Joins the names into the buffer that core already provides; nothing is allocated here.
// core->buffer and core->maximum must therefore be set before the call.
DDS_ReturnCode_t DDS_PartitionQosPolicy_to_presentation_policy(struct DDS_PartitionQosPolicy *self,
                                                               struct DAVEPartitionQosPolicy *core)
{
    // Handled apart so that an empty list succeeds even without a buffer. If there is room, the
    // text is also cleared, so the buffer and the length agree.
    if (DDS_StringSeq_get_length(&self->name) == 0) {
        if (core->buffer != nullptr && core->maximum > 0) {
            core->buffer[0] = '\0';
        }
        core->length = 0;
        return DDS_RETCODE_OK;
    }
    // A zero or negative maximum becomes size 0. Casting a negative value directly to size_t would
    // turn it into a huge capacity.
    const size_t size = core->buffer != nullptr && core->maximum > 0 ? static_cast<size_t>(core->maximum) : 0;
    // Without a buffer the join is not attempted, and the non-empty list is reported as out of
    // resources.
    DDS_ReturnCode_t rc = core->buffer != nullptr
                                  ? DDS_StringSeq_to_delimited_string(&self->name, core->buffer, size, ',')
                                  : DDS_RETCODE_OUT_OF_RESOURCES;
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "partition QoS policy");
        // Resetting the length keeps a partly written text from being taken for a valid partition
        // list.
        core->length = 0;
        return rc;
    }
    // The length excludes the terminator: "A" and "B" give "A,B" with length 3.
    core->length = static_cast<int32_t>(std::strlen(core->buffer));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PartitionQosPolicy_from_presentation_policy(struct DDS_PartitionQosPolicy *self,
                                                                 const struct DAVEPartitionQosPolicy *core)
{
    // A length of 0 or less is passed as null text, so whatever is left in the buffer is not
    // parsed.
    return DDS_StringSeq_from_delimited_string(&self->name, core->length > 0 ? core->buffer : nullptr, ',');
}

// Rebuilds the names without allocating: the sequence borrows the caller's pointer array, and its
// entries point into the caller's buffer, which is cut up in place. Both must outlive the loan.
// length limits the number of names, and buffer needs room for core->length + 1 characters.
// Returns 0 on success and 1 on failure.
int DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(struct DDS_PartitionQosPolicy *self,
                                                             const struct DAVEPartitionQosPolicy *core,
                                                             char **names, DDS_Long length, DDS_Long maximum,
                                                             char *buffer)
{
    if (!DDS_StringSeq_loan_contiguous(&self->name, names, length, maximum)) {
        return 1;
    }
    // A length of -1 means that the text is already in buffer, terminated, and is to be split as
    // it stands.
    if (core->length != -1) {
        // Other negative lengths are refused here, before the cast to size_t below could turn them
        // into enormous sizes. A null source is acceptable only for an empty text.
        if (core->length < 0 || (core->length > 0 && core->buffer == nullptr)) {
            return 1;
        }
        // Nothing needs moving if core already points at buffer. memmove is used because the two
        // areas could otherwise overlap.
        if (core->length > 0 && core->buffer != buffer) {
            std::memmove(buffer, core->buffer, static_cast<size_t>(core->length));
        }
        buffer[core->length] = '\0';
    }
    // An empty text holds no name (as in the copying conversion), not one empty name.
    DDS_Long count = 0;
    char *token = buffer[0] != '\0' ? buffer : nullptr;
    while (token != nullptr) {
        // Tested before the entry is stored, so names never receives more than length pointers. A
        // text with more names than that is an error, not a truncated list.
        if (count >= length) {
            return 1;
        }
        int tokenLength = 0;
        const char *next = ZIZOString_getToken(&tokenLength, token, ',');
        // The terminator replaces the comma only after the search for the next token is done,
        // since that search needs the comma. With "A,B" in buffer, names[0] points at buffer and
        // names[1] at buffer + 2, and count ends at 2.
        token[tokenLength] = '\0';
        names[count++] = token;
        // Adding the offset to token yields a writable pointer from the const result, without a
        // cast. A null next ends the loop.
        token = next != nullptr ? token + (next - token) : nullptr;
    }
    // The loan was made with the full length, so it is reduced here to the number of names found;
    // entries beyond count were not filled.
    DDS_StringSeq_set_length(&self->name, count);
    return 0;
}

void DDS_PartitionQosPolicy_save(const struct DDS_PartitionQosPolicy *self, const struct DDS_PartitionQosPolicy *base,
                                 struct VOXXMLSaveContext *context)
{
    // A policy equal to its base is skipped before the tag is opened. A null base means that there
    // is nothing to compare with, and the names are written.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_PartitionQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("partition", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string_seq("name", &self->name, base != nullptr ? &base->name : nullptr, DDS_BOOLEAN_FALSE,
                                  context);
    DDS_XMLHelper_save_tag("partition", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Entity factory and transport priority --------------------------------------------------------

DDS_Boolean DDS_EntityFactoryQosPolicy_equals(const struct DDS_EntityFactoryQosPolicy *left,
                                              const struct DDS_EntityFactoryQosPolicy *right)
{
    return recordEquals(kEntityFactoryMembers, left, right);
}

void DDS_EntityFactoryQosPolicy_save(const struct DDS_EntityFactoryQosPolicy *self,
                                     const struct DDS_EntityFactoryQosPolicy *base, struct VOXXMLSaveContext *context)
{
    // The function name is passed as text because __func__ inside the shared helper would name the
    // helper itself.
    saveRecord("DDS_EntityFactoryQosPolicy_save", "entity_factory", kEntityFactoryMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

DDS_Boolean DDS_TransportPriorityQosPolicy_equals(const struct DDS_TransportPriorityQosPolicy *left,
                                                  const struct DDS_TransportPriorityQosPolicy *right)
{
    return recordEquals(kTransportPriorityMembers, left, right);
}

void DDS_TransportPriorityQosPolicy_save(const struct DDS_TransportPriorityQosPolicy *self,
                                         const struct DDS_TransportPriorityQosPolicy *base,
                                         struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_TransportPriorityQosPolicy_save", "transport_priority", kTransportPriorityMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

// ---- Type support -------------------------------------------------------------------------------

void DDS_TypeSupportQosPolicy_get_default(struct DDS_TypeSupportQosPolicy *self)
{
    *self = {nullptr, DDS_AUTO_CDR_PADDING};
}

// Hands the plugin pointer over as it is, so both structures refer to the same object. The pointer
// is stored before the padding kind is tested: on DDS_RETCODE_BAD_PARAMETER core already has the
// new pointer but still its old padding kind.
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_presentation_qos_policy(const struct DDS_TypeSupportQosPolicy *self,
                                                                     struct DAVETypeSupportQosPolicy *core)
{
    core->pluginData = self->plugin_data;
    return convertPadding("DDS_TypeSupportQosPolicy_to_presentation_qos_policy", self->cdr_padding_kind,
                          &core->cdrPaddingKind);
}

// Mirrors the export, including the order: after an unknown padding kind self has the new plugin
// pointer and its previous kind.
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_from_presentation_qos_policy(struct DDS_TypeSupportQosPolicy *self,
                                                                       const struct DAVETypeSupportQosPolicy *core)
{
    self->plugin_data = core->pluginData;
    return convertPadding("DDS_TypeSupportQosPolicy_from_presentation_qos_policy", core->cdrPaddingKind,
                          &self->cdr_padding_kind);
}

// Only the padding kind is passed to the discovery and liveliness properties; the plugin pointer
// is not. The three functions differ in the destination type and in the name they log.
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_spdp_base_property(const struct DDS_TypeSupportQosPolicy *self,
                                                                struct DAVESpdpBaseProperty *property)
{
    return convertPadding("DDS_TypeSupportQosPolicy_to_spdp_base_property", self->cdr_padding_kind,
                          &property->cdrPaddingKind);
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_sedp_property(const struct DDS_TypeSupportQosPolicy *self,
                                                           struct DAVESedpProperty *property)
{
    return convertPadding("DDS_TypeSupportQosPolicy_to_sedp_property", self->cdr_padding_kind,
                          &property->cdrPaddingKind);
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_liveliness_property(const struct DDS_TypeSupportQosPolicy *self,
                                                                 struct DAVELivelinessProperty *property)
{
    return convertPadding("DDS_TypeSupportQosPolicy_to_liveliness_property", self->cdr_padding_kind,
                          &property->cdrPaddingKind);
}

// A structure assignment, so the copy shares the object behind plugin_data with its source. Both
// pointers must be valid.
struct DDS_TypeSupportQosPolicy *DDS_TypeSupportQosPolicy_copy(struct DDS_TypeSupportQosPolicy *self,
                                                               const struct DDS_TypeSupportQosPolicy *src)
{
    *self = *src;
    return self;
}

DDS_Boolean DDS_TypeSupportQosPolicy_equals(const struct DDS_TypeSupportQosPolicy *left,
                                            const struct DDS_TypeSupportQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Plugin data is compared by address: two separate objects with the same contents make the
    // policies unequal.
    return left->plugin_data == right->plugin_data && left->cdr_padding_kind == right->cdr_padding_kind
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

void DDS_TypeSupportQosPolicy_save(const struct DDS_TypeSupportQosPolicy *self,
                                   const struct DDS_TypeSupportQosPolicy *base, struct VOXXMLSaveContext *context)
{
    const char *const function = __func__;
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_TypeSupportQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("type_support", DDS_XML_TAG_OPEN_BLOCK, context);
    // The comparison with the base is made here, so the helper is given no base pointer. A null
    // plugin pointer is not written.
    if (self->plugin_data != nullptr && (base == nullptr || base->plugin_data != self->plugin_data)) {
        DDS_XMLHelper_save_pointer("plugin_data", self->plugin_data, nullptr, DDS_BOOLEAN_TRUE, context);
    }
    const DDS_Long kind = self->cdr_padding_kind;
    // The kinds are copied into DDS_Long variables because saveEnum needs the address of the base
    // value in that type. The 0 used without a base is never read as a kind, since a null pointer
    // is passed in that case.
    const DDS_Long baseKind = base != nullptr ? base->cdr_padding_kind : 0;
    if (!saveEnum(function, "type_support", "cdr_padding_kind", kPaddingKinds, kind,
                  base != nullptr ? &baseKind : nullptr, context)) {
        return;
    }
    DDS_XMLHelper_save_tag("type_support", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Writer data lifecycle ------------------------------------------------------------------------

DDS_ReturnCode_t DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(
        const struct DDS_WriterDataLifecycleQosPolicy *self, struct DAVEWriterDataLifecycleQosPolicy *core)
{
    // The flag and the delays change representation between the two structures, so the policy
    // cannot be copied as a block. No ranges are checked and the result is OK in every case.
    core->autodisposeUnregisteredInstances = toWord(self->autodispose_unregistered_instances);
    core->autopurgeUnregisteredInstancesDelay = toNtp(self->autopurge_unregistered_instances_delay);
    core->autopurgeDisposedInstancesDelay = toNtp(self->autopurge_disposed_instances_delay);
    return DDS_RETCODE_OK;
}

struct DDS_WriterDataLifecycleQosPolicy *DDS_WriterDataLifecycleQosPolicy_copy(
        struct DDS_WriterDataLifecycleQosPolicy *self, const struct DDS_WriterDataLifecycleQosPolicy *src)
{
    *self = *src;
    return self;
}

DDS_Boolean DDS_WriterDataLifecycleQosPolicy_equals(const struct DDS_WriterDataLifecycleQosPolicy *left,
                                                    const struct DDS_WriterDataLifecycleQosPolicy *right)
{
    return recordEquals(kWriterLifecycleMembers, left, right);
}

// The element name comes from the caller, unlike in the other saves here, where it is fixed.
void DDS_WriterDataLifecycleQosPolicy_save(const char *name, const struct DDS_WriterDataLifecycleQosPolicy *self,
                                           const struct DDS_WriterDataLifecycleQosPolicy *base,
                                           struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && membersEqual(kWriterLifecycleMembers, self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_bool("autodispose_unregistered_instances", self->autodispose_unregistered_instances,
                            base != nullptr ? &base->autodispose_unregistered_instances : nullptr, DDS_BOOLEAN_FALSE,
                            context);
    // An infinite delay (either word at its largest value) is the default meaning "never" and is
    // not written.
    const auto writeDelay = [&](const char *member, const DDS_Duration_t &delay, const DDS_Duration_t *baseDelay) {
        // Either word alone is enough: {5, 4294967295} counts as infinite although its seconds are
        // small. The nanosecond word is tested against the largest signed and the largest unsigned
        // 32-bit value.
        if (delay.sec == 2147483647 || delay.nanosec == 2147483647u || delay.nanosec == 4294967295u) {
            return;
        }
        DDS_Duration_save(member, &delay, baseDelay, DDS_BOOLEAN_FALSE, context);
    };
    writeDelay("autopurge_unregistered_instances_delay", self->autopurge_unregistered_instances_delay,
               base != nullptr ? &base->autopurge_unregistered_instances_delay : nullptr);
    writeDelay("autopurge_disposed_instances_delay", self->autopurge_disposed_instances_delay,
               base != nullptr ? &base->autopurge_disposed_instances_delay : nullptr);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Reader data lifecycle ------------------------------------------------------------------------

void DDS_ReaderDataLifecycleQosPolicy_get_default(struct DDS_ReaderDataLifecycleQosPolicy *self)
{
    *self = {kInfinite, kInfinite, kInfinite, kZero};
}

DDS_ReturnCode_t DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(
        const struct DDS_ReaderDataLifecycleQosPolicy *self, struct DAVEReaderDataLifecycleQosPolicy *core)
{
    // The four delays have the same type, so a swapped pair would still compile. Keep these
    // assignments matched by name with those of the reverse conversion below.
    core->autopurgeNowriterSamplesDelay = toNtp(self->autopurge_nowriter_samples_delay);
    core->autopurgeDisposedSamplesDelay = toNtp(self->autopurge_disposed_samples_delay);
    core->autopurgeDisposedInstancesDelay = toNtp(self->autopurge_disposed_instances_delay);
    core->autopurgeNowriterInstancesDelay = toNtp(self->autopurge_nowriter_instances_delay);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ReaderDataLifecycleQosPolicy_from_presentation_qos_policy(
        struct DDS_ReaderDataLifecycleQosPolicy *self, const struct DAVEReaderDataLifecycleQosPolicy *core)
{
    self->autopurge_nowriter_samples_delay = fromNtp(core->autopurgeNowriterSamplesDelay);
    self->autopurge_disposed_samples_delay = fromNtp(core->autopurgeDisposedSamplesDelay);
    self->autopurge_disposed_instances_delay = fromNtp(core->autopurgeDisposedInstancesDelay);
    self->autopurge_nowriter_instances_delay = fromNtp(core->autopurgeNowriterInstancesDelay);
    return DDS_RETCODE_OK;
}

// Evaluates the four rules into a local table and then reports the first one broken, in table
// order. The sample delays are tested against the Period bound, while the instance delays may only
// be zero or infinite: a nowriter_instances delay of 1 second is refused.
DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_is_consistentI(const struct DDS_ReaderDataLifecycleQosPolicy *self)
{
    const struct {
        // A reference, so the log can print the offending value without copying it; the table must
        // not outlive self.
        const DDS_Duration_t &delay;
        bool ok;
        // The text must take a signed and then an unsigned number, because the loop passes seconds
        // and nanoseconds in that order for any rule.
        const char *format;
    } rules[] = {
        {self->autopurge_nowriter_samples_delay, inBound(self->autopurge_nowriter_samples_delay, DurationBound::Period),
         "autopurge_nowriter_samples_delay (%ds %uns) is outside of range [1 nanosec, 1 year]."},
        {self->autopurge_disposed_samples_delay, inBound(self->autopurge_disposed_samples_delay, DurationBound::Period),
         "autopurge_disposed_samples_delay (%ds %uns) is outside of range [1 nanosec, 1 year]."},
        {self->autopurge_disposed_instances_delay, isZeroOrInfinite(self->autopurge_disposed_instances_delay),
         "autopurge_disposed_instances_delay (%ds %uns) must be DDS_DURATION_ZERO or DDS_DURATION_INFINITE."},
        {self->autopurge_nowriter_instances_delay, isZeroOrInfinite(self->autopurge_nowriter_instances_delay),
         "autopurge_nowriter_instances_delay (%ds %uns) must be DDS_DURATION_ZERO or DDS_DURATION_INFINITE."},
    };
    for (const auto &rule : rules) {
        if (!rule.ok) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, rule.format, rule.delay.sec,
                                     rule.delay.nanosec);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_equals(const struct DDS_ReaderDataLifecycleQosPolicy *left,
                                                    const struct DDS_ReaderDataLifecycleQosPolicy *right)
{
    // Compares the delays listed in the table, so a field without a row there would not make two
    // policies differ.
    return recordEquals(kReaderLifecycleMembers, left, right);
}

void DDS_ReaderDataLifecycleQosPolicy_save(const struct DDS_ReaderDataLifecycleQosPolicy *self,
                                           const struct DDS_ReaderDataLifecycleQosPolicy *base,
                                           struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_ReaderDataLifecycleQosPolicy_save", "reader_data_lifecycle", kReaderLifecycleMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

}  // extern "C"
