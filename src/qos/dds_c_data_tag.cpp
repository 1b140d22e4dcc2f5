// Tag lists and the data-tag policy.
#include "redevadi/qos/dds_c_data_tag.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "qos/name_value_list_impl.hpp"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

namespace {

// Binds the shared name/value list template to DDS_Tag and DDS_TagSeq. The DDS_TagSeq_ element,
// lookup, add, remove, conversion and save functions below are C entry points that forward to
// TagList, so their behaviour on lists is decided in the template and not here. The data-tag
// policy functions further down work on the one sequence held in DDS_DataTags, and reach TagList
// through those same entry points.
struct TagListTraits {
    using Seq = DDS_TagSeq;
    using Element = DDS_Tag;
    static constexpr bool kPropagate = false;
    REDEVADI_NAME_VALUE_LIST_FUNCTIONS(DDS_TagSeq)
};
using TagList = redevadi::namevalue::NameValueList<TagListTraits>;

// Two NULL strings are equal, a NULL string differs from any text.
bool nullableEqual(const char *left, const char *right)
{
    // When either side is NULL the pointers themselves are compared, which is true only if both
    // are NULL, so strcmp never receives a NULL. For example, NULL against "" is unequal.
    return left == nullptr || right == nullptr ? left == right : std::strcmp(left, right) == 0;
}

// Two tags match only when name and value both match, byte for byte and case-sensitively. Both tag
// pointers must be non-null, since they are dereferenced at once.
DDS_Boolean tagEquals(const DDS_Tag *left, const DDS_Tag *right)
{
    return nullableEqual(left->name, right->name) && nullableEqual(left->value, right->value) ? DDS_BOOLEAN_TRUE
                                                                                              : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

void DDS_TagSeq_finalize_element(struct DDS_Tag *self)
{
    TagList::finalizeElement(self);
}

DDS_Boolean DDS_TagSeq_copy_element(struct DDS_Tag *self, const struct DDS_Tag *from)
{
    return TagList::copyElement(self, from, "DDS_TagSeq_copy_element");
}

}  // extern "C"

// tagEquals goes in as the element comparison for the sequence, so its NULL rules also decide
// whether two policies count as equal.
DDS_SEQUENCE_DEFINE_NAME_VALUE(DDS_TagSeq, DDS_Tag)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_TagSeq, tagEquals)

extern "C" {

DDS_Long DDS_TagSeq_lookup_element_index(struct DDS_TagSeq *self, const char *name, struct DDS_Tag **element)
{
    return TagList::lookupIndex(self, name, element, "DDS_TagSeq_lookup_element_index");
}

struct DDS_Tag *DDS_TagSeq_lookup_element(struct DDS_TagSeq *self, const char *name)
{
    return TagList::lookup(self, name, "DDS_TagSeq_lookup_element");
}

// Shares addOrAssert with DDS_TagSeq_assert_element. Apart from the function name passed along,
// the two calls differ only in the flag, true here and false there.
DDS_ReturnCode_t DDS_TagSeq_add_element(struct DDS_TagSeq *self, struct DDS_Tag **element, const char *name,
                                        const char *value)
{
    return TagList::addOrAssert(self, element, name, value, true, "DDS_TagSeq_add_element");
}

DDS_ReturnCode_t DDS_TagSeq_assert_element(struct DDS_TagSeq *self, struct DDS_Tag **element, const char *name,
                                           const char *value)
{
    return TagList::addOrAssert(self, element, name, value, false, "DDS_TagSeq_assert_element");
}

DDS_ReturnCode_t DDS_TagSeq_remove_element(struct DDS_TagSeq *self, const char *name)
{
    return TagList::remove(self, name, "DDS_TagSeq_remove_element");
}

DDS_ReturnCode_t DDS_TagSeq_to_presentation_sequence(struct DDS_TagSeq *self, struct DAVESequenceProperty *core)
{
    return TagList::toCore(self, core, "DDS_TagSeq_to_presentation_sequence");
}

DDS_ReturnCode_t DDS_TagSeq_from_presentation_sequence(struct DDS_TagSeq *self, const struct DAVESequenceProperty *core)
{
    return TagList::fromCore(self, core, "DDS_TagSeq_from_presentation_sequence");
}

// base may be NULL, which is what the policy save passes when it has nothing to compare against.
void DDS_TagSeq_save(const struct DDS_TagSeq *self, const struct DDS_TagSeq *base, struct VOXXMLSaveContext *context,
                     const char *outer, const char *inner)
{
    TagList::save(self, base, context, outer, inner);
}

// ---- Data-tag policy ----------------------------------------------------------------------------

void DDS_DataTags_initialize(struct DDS_DataTags *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_TagSeq_initialize(&self->tags);
}

void DDS_DataTags_finalize(struct DDS_DataTags *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The function returns nothing, so a sequence that cannot be finalized shows up only in the
    // log.
    if (!DDS_TagSeq_finalize(&self->tags)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

// Returns out on success and nullptr on failure, so the return value is how a caller learns that
// the copy did not succeed.
struct DDS_DataTags *DDS_DataTags_copy(struct DDS_DataTags *out, const struct DDS_DataTags *in)
{
    if (out == nullptr || in == nullptr) {
        // If both pointers are null, only "out" is named in the log.
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return nullptr;
    }
    if (DDS_TagSeq_copy(&out->tags, &in->tags) == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return out;
}

DDS_Boolean DDS_DataTagQosPolicy_equals(const struct DDS_DataTags *left, const struct DDS_DataTags *right)
{
    // Two null policies are equal and a null policy differs from any real one, even one with no
    // tags. This also keeps the member access below away from null.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_TagSeq_equals(&left->tags, &right->tags);
}

// Checks the tag count against list_max first, then the summed string size against string_max, and
// stops at the first violation. The limits are inclusive: a list exactly at either one passes.
DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const struct DDS_DataTags *self, DDS_Long entity_kind,
                                               DDS_Long list_max, DDS_Long string_max)
{
    // The entity kind affects only the log text, never the result. Any kind other than a data
    // reader is reported with the writer prefix, which is completed by the limit name passed after
    // it.
    const char *prefix = entity_kind == DDS_PROPERTY_ENTITY_KIND_DATA_READER
                                 ? "DDS_DomainParticipantQos.resource_limits.reader_"
                                 : "DDS_DomainParticipantQos.resource_limits.writer_";
    // The constness is dropped only for the sequence accessors; nothing here modifies the tags.
    auto *tags = const_cast<DDS_TagSeq *>(&self->tags);
    const DDS_Long length = DDS_TagSeq_get_length(tags);
    // A negative list_max rejects even an empty list, because 0 > -1.
    if (length > list_max) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss,
                         "number of data tags in the DataTag QoS policy", prefix, "data_tag_list_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    // 64 bits: no list that fits in memory can overflow the sum.
    uint64_t total = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag *tag = DDS_TagSeq_get_reference(tags, i);
        if (tag == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "reference of TagSeq");
            return DDS_BOOLEAN_FALSE;
        }
        // One missing name or value makes the whole policy inconsistent. The test must come before
        // strlen, which cannot take NULL; empty strings are accepted.
        if (tag->name == nullptr || tag->value == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "tag");
            return DDS_BOOLEAN_FALSE;
        }
        // The 2 counts one terminator for each string. Tags ("a", "10") and ("zone", "") give
        // 1+2+2 = 5 and 4+0+2 = 6, 11 in total, so a string_max of 11 passes and 10 fails.
        total += std::strlen(tag->name) + std::strlen(tag->value) + 2;
    }
    // The sign is tested before the cast, since -1 converted to uint64_t would become the largest
    // value and let every total through. With string_max 0 only an empty list passes.
    if (string_max < 0 || total > static_cast<uint64_t>(string_max)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss,
                         "cumulative string length of the data tags in the DataTag QoS policy", prefix,
                         "data_tag_string_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DataTagQosPolicy_save(const struct DDS_DataTags *self, const struct DDS_DataTags *base,
                               struct VOXXMLSaveContext *context)
{
    // A policy equal to its base writes nothing, while a null base skips the comparison so the
    // tags are handed on for saving. self is tested before it is compared or dereferenced.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_DataTagQosPolicy_equals(self, base))) {
        return;
    }
    DDS_TagSeq_save(&self->tags, base != nullptr ? &base->tags : nullptr, context, "data_tags", "tags");
}

DDS_ReturnCode_t DDS_DataTagQosPolicy_to_presentation_qos_policy(struct DDS_DataTags *self,
                                                                 struct DAVESequenceProperty *core)
{
    return DDS_TagSeq_to_presentation_sequence(&self->tags, core);
}

DDS_ReturnCode_t DDS_DataTagQosPolicy_from_presentation_qos_policy(struct DDS_DataTags *self,
                                                                   const struct DAVESequenceProperty *core)
{
    return DDS_TagSeq_from_presentation_sequence(&self->tags, core);
}

// The presentation form of the tags is the same DAVESequenceProperty that the property policy
// uses, so setup and finalize are both delegated to that policy's functions.
DDS_ReturnCode_t DDS_DataTagQosPolicy_setup_presentation_policy(struct DAVESequenceProperty *core,
                                                                DDS_UnsignedLong count, DDS_UnsignedLong string_space)
{
    return DDS_PropertyQosPolicy_setup_presentation_policyI(core, count, string_space);
}

DDS_ReturnCode_t DDS_DataTagQosPolicy_finalize_presentation_policy(struct DAVESequenceProperty *core)
{
    return DDS_PropertyQosPolicy_finalize_presentation_policy(core);
}

struct DDS_Tag *DDS_DataTagQosPolicyHelper_lookup_tag(struct DDS_DataTags *policy, const char *name)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return nullptr;
    }
    return DDS_TagSeq_lookup_element(&policy->tags, name);
}

// The new or updated tag is not handed back, as nullptr is passed for the element;
// DDS_DataTagQosPolicyHelper_lookup_tag can fetch it by name. A list error is logged here and its
// code returned unchanged.
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(struct DDS_DataTags *policy, const char *name,
                                                       const char *value)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc = DDS_TagSeq_assert_element(&policy->tags, nullptr, name, value);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ASSERT_FAILURE_s, "element");
    }
    return rc;
}

// Works like DDS_DataTagQosPolicyHelper_assert_tag but goes through DDS_TagSeq_add_element, so the
// list operation runs with the add flag set.
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(struct DDS_DataTags *policy, const char *name, const char *value)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc = DDS_TagSeq_add_element(&policy->tags, nullptr, name, value);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ADD_FAILURE_s, "element");
    }
    return rc;
}

// The return code of the list is passed on as it is, with no extra log entry at this level.
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_remove_tag(struct DDS_DataTags *policy, const char *name)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_TagSeq_remove_element(&policy->tags, name);
}

DDS_Long DDS_DataTagQosPolicyHelper_get_number_of_tags(struct DDS_DataTags *policy)
{
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "policy");
        // -1 sets a null policy apart from an existing one without tags, whose length is 0.
        return -1;
    }
    return DDS_TagSeq_get_length(&policy->tags);
}

}  // extern "C"
