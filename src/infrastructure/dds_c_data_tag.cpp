// Tag lists and the data-tag policy.
#include "infrastructure/dds_c_data_tag.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dave/dave_qos.h"
#include "infrastructure/dds_c_property.h"
#include "infrastructure/property_secret.hpp"
#include "infrastructure/qos_policy_impl.hpp"
#include "infrastructure/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "string/dds_c_string.h"

using namespace redevadi::qos;

// Keeps lists of name and value strings and wraps such a list as a QoS policy. The DDS_TagSeq
// functions do the work of finding, adding, replacing, removing, converting and saving tags, and
// the DDS_DataTags functions forward to them. The name acts as the key: adding refuses a name that
// is found, while asserting replaces its value. List elements hold their own copies of the
// strings, freed by DDS_TagSeq_finalize_element, but the form made for the core borrows them, so
// the list must outlive it and stay unchanged meanwhile.
#define SEQ_LOG(FUNCTION, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, FUNCTION, TEMPLATE, ##__VA_ARGS__)

extern "C" {

// Frees the two strings but not the tag itself, which lies in the sequence. Setting the pointers
// to null lets the slot be filled or finalized again without freeing a string twice.
void DDS_TagSeq_finalize_element(struct DDS_Tag *self)
{
    DDS_String_free(self->name);
    self->name = nullptr;
    DDS_String_free(self->value);
    self->value = nullptr;
}

// Copies the name, then the value, into the destination's own strings. On any failure the whole
// destination is cleared, so it does not keep a new name beside an old value.
DDS_Boolean DDS_TagSeq_copy_element(struct DDS_Tag *self, const struct DDS_Tag *from)
{
    constexpr const char *function = "DDS_TagSeq_copy_element";
    // Pointers to members let one loop body serve both fields. Index i picks the same field in
    // both tags, and names[] must keep the same order for the log to be right.
    char *DDS_Tag::*const strings[] = {&DDS_Tag::name, &DDS_Tag::value};
    const char *const names[] = {"from->name", "from->value"};
    for (int i = 0; i < 2; ++i) {
        const char *source = from->*strings[i];
        // A tag with a null string cannot be copied. From {"a", null}, round 0 copies "a", then
        // round 1 logs "from->value" and frees that "a" again.
        if (source == nullptr) {
            SEQ_LOG(function, DDS_LOG_BAD_PARAMETER_s, names[i]);
            DDS_TagSeq_finalize_element(self);
            return DDS_BOOLEAN_FALSE;
        }
        if (DDS_String_replace(&(self->*strings[i]), source) == nullptr) {
            SEQ_LOG(function, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d, (int) std::strlen(source));
            DDS_TagSeq_finalize_element(self);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

namespace {

// Two NULL strings are equal, a NULL string differs from any text.
bool nullableEqual(const char *left, const char *right)
{
    // The condition is the whole || expression. With a null on either side the pointers are
    // compared, which is true just when both are null, and strcmp is not given a null.
    return left == nullptr || right == nullptr ? left == right : std::strcmp(left, right) == 0;
}

DDS_Boolean tagEquals(const DDS_Tag *left, const DDS_Tag *right)
{
    return nullableEqual(left->name, right->name) && nullableEqual(left->value, right->value) ? DDS_BOOLEAN_TRUE
                                                                                              : DDS_BOOLEAN_FALSE;
}

// Shared body of add and assert; `add` decides what happens when the name exists, and `function`
// is the public name used in the log. A new tag goes at the end of the list.
DDS_ReturnCode_t addOrAssert(DDS_TagSeq *self, DDS_Tag **element, const char *name, const char *value, bool add,
                             const char *function)
{
    // Cleared before any check, so every failure leaves the caller with null and not with a stale
    // pointer.
    if (element != nullptr) {
        *element = nullptr;
    }
    if (name == nullptr || value == nullptr) {
        SEQ_LOG(function, DDS_LOG_BAD_PARAMETER_s, name == nullptr ? "name" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Tag *found = DDS_TagSeq_lookup_element(self, name);
    if (found != nullptr) {
        // Adding refuses a name that is there and leaves its value as it was. Asserting goes on to
        // replace the value, keeping the tag's name and position.
        if (add) {
            SEQ_LOG(function, DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s, name);
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        if (DDS_String_replace(&found->value, value) == nullptr) {
            SEQ_LOG(function, DDS_LOG_OUT_OF_RESOURCES_s, "value");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (element != nullptr) {
            *element = found;
        }
        return DDS_RETCODE_OK;
    }
    const DDS_Long n = DDS_TagSeq_get_length(self);
    // The old length n is also the index of the new slot. With 4 tags this asks for length 5 and
    // room for 14, so that later additions need not grow the list each time.
    if (!DDS_TagSeq_ensure_length(self, n + 1, n + 10)) {
        SEQ_LOG(function, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    DDS_Tag *slot = DDS_TagSeq_get_reference(self, n);
    if (slot == nullptr) {
        SEQ_LOG(function, DDS_LOG_GET_FAILURE_s, "reference");
        (void) DDS_TagSeq_set_length(self, n);
        return DDS_RETCODE_ERROR;
    }
    // The value is tried only after the name has succeeded, so `failed` names the first string
    // that could not be stored, or is null when both were.
    const char *failed = DDS_String_replace(&slot->name, name) == nullptr    ? "name"
                         : DDS_String_replace(&slot->value, value) == nullptr ? "value"
                                                                               : nullptr;
    if (failed != nullptr) {
        SEQ_LOG(function, DDS_LOG_OUT_OF_RESOURCES_s, failed);
        // The name may already be stored when the value fails. Both strings are released before
        // the length goes back to n, so the list ends with the tags it had.
        DDS_TagSeq_finalize_element(slot);
        (void) DDS_TagSeq_set_length(self, n);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (element != nullptr) {
        *element = slot;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// The second macro takes tagEquals as its element comparison, so whole lists are compared by name
// and value, with null strings allowed.
DDS_SEQUENCE_DEFINE_NAME_VALUE(DDS_TagSeq, DDS_Tag)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_TagSeq, tagEquals)

extern "C" {

// Searches from the front and returns the index of the first exact, case-sensitive match. The
// result -1 stands for no match and also for a null name.
DDS_Long DDS_TagSeq_lookup_element_index(struct DDS_TagSeq *self, const char *name, struct DDS_Tag **element)
{
    if (name == nullptr) {
        SEQ_LOG("DDS_TagSeq_lookup_element_index", DDS_LOG_BAD_PARAMETER_s, "name");
        return -1;
    }
    // A null name has returned before this point, so in that case *element keeps what it held.
    if (element != nullptr) {
        *element = nullptr;
    }
    const DDS_Long length = DDS_TagSeq_get_length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Tag *candidate = DDS_TagSeq_get_reference(self, i);
        // An element without a name ends the search. With names "a", null, "b", looking up "b"
        // gives -1, whereas remove_element skips the null and finds index 2.
        if (candidate->name == nullptr) {
            return -1;
        }
        if (std::strcmp(candidate->name, name) == 0) {
            if (element != nullptr) {
                *element = candidate;
            }
            return i;
        }
    }
    return -1;
}

// The index is dropped: `element` starts as null and is set on a match alone, so null means not
// found. The result points into the list and is not a copy.
struct DDS_Tag *DDS_TagSeq_lookup_element(struct DDS_TagSeq *self, const char *name)
{
    if (name == nullptr) {
        SEQ_LOG("DDS_TagSeq_lookup_element", DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    DDS_Tag *element = nullptr;
    (void) DDS_TagSeq_lookup_element_index(self, name, &element);
    return element;
}

// Returns DDS_RETCODE_PRECONDITION_NOT_MET when the name is already in the list. `element` may be
// null if the caller does not need the new tag.
DDS_ReturnCode_t DDS_TagSeq_add_element(struct DDS_TagSeq *self, struct DDS_Tag **element, const char *name,
                                        const char *value)
{
    return addOrAssert(self, element, name, value, true, "DDS_TagSeq_add_element");
}

DDS_ReturnCode_t DDS_TagSeq_assert_element(struct DDS_TagSeq *self, struct DDS_Tag **element, const char *name,
                                           const char *value)
{
    return addOrAssert(self, element, name, value, false, "DDS_TagSeq_assert_element");
}

// Removes the first tag of that name and closes the gap, so the order of the others is kept and
// their indexes drop by one.
DDS_ReturnCode_t DDS_TagSeq_remove_element(struct DDS_TagSeq *self, const char *name)
{
    constexpr const char *function = "DDS_TagSeq_remove_element";
    if (name == nullptr) {
        SEQ_LOG(function, DDS_LOG_BAD_PARAMETER_s, "name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_Long length = DDS_TagSeq_get_length(self);
    DDS_Long index = -1;
    // The test on index ends the loop at the first match, so a later tag of the same name stays.
    for (DDS_Long i = 0; i < length && index < 0; ++i) {
        const DDS_Tag *candidate = DDS_TagSeq_get_reference(self, i);
        if (candidate->name != nullptr && std::strcmp(candidate->name, name) == 0) {
            index = i;
        }
    }
    // An absent name is reported by the return code alone, without a log line, unlike a null name.
    if (index < 0) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The first element's address is used as an array base, so the shift below relies on the
    // elements lying side by side.
    DDS_Tag *elements = DDS_TagSeq_get_reference(self, 0);
    // The strings must be freed before the shift overwrites the only pointers to them.
    DDS_TagSeq_finalize_element(&elements[index]);
    // Moves the pointers, not the text. Removing index 1 from a, b, c, d puts c at 1 and d at 2,
    // while slot 3 still points at d's strings.
    for (DDS_Long i = index; i + 1 < length; ++i) {
        elements[i] = elements[i + 1];
    }
    // After the shift the last slot shares its strings with the one before it. Emptying it leaves
    // each string with one owner before the length shrinks.
    elements[length - 1] = DDS_Tag {};
    if (!DDS_TagSeq_set_length(self, length - 1)) {
        SEQ_LOG(function, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Builds the core's array with pointers to this list's strings. The core record is overwritten
// without freeing what it held, so it must not own an array on entry.
DDS_ReturnCode_t DDS_TagSeq_to_presentation_sequence(struct DDS_TagSeq *self, struct DAVESequenceProperty *core)
{
    const DDS_Long length = DDS_TagSeq_get_length(self);
    const DDS_Long maximum = DDS_TagSeq_get_maximum(self);
    *core = DAVESequenceProperty {};
    // An empty list gives an empty record with no array, even if the list itself has room
    // reserved.
    if (length == 0) {
        return DDS_RETCODE_OK;
    }
    DAVEProperty *elements = nullptr;
    // The array is sized by the list's maximum, not its length: with 5 tags and room for 14, 14
    // entries are allocated and 5 are filled.
    if (!VOXOsapiHeap_allocateArray(&elements, maximum, struct DAVEProperty) || elements == nullptr) {
        SEQ_LOG("DDS_TagSeq_to_presentation_sequence", VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, (int) maximum,
                (int) sizeof(DAVEProperty));
        return DDS_RETCODE_ERROR;
    }
    core->maximum = static_cast<uint32_t>(maximum);
    core->length = static_cast<uint32_t>(length);
    core->elements = elements;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag *source = DDS_TagSeq_get_reference(self, i);
        // Just the pointers are stored. Freeing or replacing a tag's string in the list would
        // leave this entry pointing at freed memory.
        elements[i] = {source->name, source->value, 0};
    }
    return DDS_RETCODE_OK;
}

// Copies the core's entries into this list with strings of its own, so the core record may go away
// afterwards.
DDS_ReturnCode_t DDS_TagSeq_from_presentation_sequence(struct DDS_TagSeq *self, const struct DAVESequenceProperty *core)
{
    constexpr const char *function = "DDS_TagSeq_from_presentation_sequence";
    // The core's length is unsigned. A value above 2147483647 turns negative here and is refused
    // below, before it is used as a size.
    const auto length = static_cast<DDS_Long>(core->length);
    if (length == 0) {
        if (!DDS_TagSeq_set_length(self, 0)) {
            SEQ_LOG(function, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Comes after the empty case, so a null array is accepted with length 0 and refused with any
    // other length.
    if (length < 0 || core->elements == nullptr) {
        SEQ_LOG(function, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A list that owns its storage may grow; one on borrowed storage has to fit the entries in the
    // maximum it has, or the call fails.
    if (DDS_TagSeq_has_ownership(self)) {
        // The larger value is asked for as the maximum: length 3 and core maximum 8 ask for 8. If
        // the core's maximum is below its length, the length is used.
        if (!DDS_TagSeq_ensure_length(self, length, std::max(length, static_cast<DDS_Long>(core->maximum)))) {
            SEQ_LOG(function, VOX_LOG_ANY_FAILURE_s, "not enough space to store sequence");
            return DDS_RETCODE_ERROR;
        }
    } else if (DDS_TagSeq_get_maximum(self) < length) {
        SEQ_LOG(function, VOX_LOG_ANY_FAILURE_s, "not enough space in sequence");
        return DDS_RETCODE_ERROR;
    } else if (!DDS_TagSeq_set_length(self, length)) {
        SEQ_LOG(function, DDS_LOG_SET_FAILURE_s, "length of destination");
        return DDS_RETCODE_ERROR;
    }
    // The length is already set, so a failure part way leaves the earlier tags replaced and the
    // rest not. After an error the list must not be taken as complete.
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Tag *destination = DDS_TagSeq_get_reference(self, i);
        const DAVEProperty &source = core->elements[i];
        if (source.name == nullptr || source.value == nullptr) {
            SEQ_LOG(function, DDS_LOG_BAD_PARAMETER_s, source.name == nullptr ? "from->name" : "from->value");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (DDS_String_replace(&destination->name, source.name) == nullptr ||
            DDS_String_replace(&destination->value, source.value) == nullptr) {
            SEQ_LOG(function, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d, (int) std::strlen(source.value));
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return DDS_RETCODE_OK;
}

// Writes the tags as XML, leaving them out when the list is empty or equals `base`. The outer
// element is written even then; the inner one only around actual tags.
void DDS_TagSeq_save(const struct DDS_TagSeq *self, const struct DDS_TagSeq *base, struct VOXXMLSaveContext *context,
                     const char *outer, const char *inner)
{
    if (saveFailed(context) || self == nullptr) {
        return;
    }
    // The cast is needed because the length and element getters take a non-const list. Nothing is
    // changed through it.
    auto *list = const_cast<DDS_TagSeq *>(self);
    const DDS_Long length = DDS_TagSeq_get_length(list);
    DDS_XMLHelper_save_tag(outer, DDS_XML_TAG_OPEN_BLOCK, context);
    if (length > 0 && (base == nullptr || !DDS_TagSeq_equals(self, base))) {
        DDS_XMLHelper_save_tag(inner, DDS_XML_TAG_OPEN_BLOCK, context);
        for (DDS_Long i = 0; i < length; ++i) {
            const DDS_Tag *tag = DDS_TagSeq_get_reference(list, i);
            // A tag lacking its name or value is left out, and the others are still written.
            if (tag->name == nullptr || tag->value == nullptr) {
                continue;
            }
            DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
            DDS_XMLHelper_save_string("name", tag->name, nullptr, DDS_BOOLEAN_FALSE, context);
            // For names that isSecretPropertyName picks out, a fixed text is written in place of
            // the value, so the saved XML cannot restore that value.
            DDS_XMLHelper_save_string("value", isSecretPropertyName(tag->name) ? "[redacted]" : tag->value, nullptr,
                                      DDS_BOOLEAN_FALSE, context);
            DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
        }
        DDS_XMLHelper_save_tag(inner, DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag(outer, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// ---- Data-tag policy ----------------------------------------------------------------------------

void DDS_DataTags_initialize(struct DDS_DataTags *self)
{
    if (self == nullptr) {
        QOS_WARN("DDS_DataTags_initialize", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_TagSeq_initialize(&self->tags);
}

// Returns nothing, so a sequence that cannot be finalized shows up in the log alone. A null policy
// is logged and otherwise ignored.
void DDS_DataTags_finalize(struct DDS_DataTags *self)
{
    if (self == nullptr) {
        QOS_WARN("DDS_DataTags_finalize", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_TagSeq_finalize(&self->tags)) {
        QOS_LOG("DDS_DataTags_finalize", DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

// Returns `out` on success and null on failure, so the result doubles as the success flag.
struct DDS_DataTags *DDS_DataTags_copy(struct DDS_DataTags *out, const struct DDS_DataTags *in)
{
    if (out == nullptr || in == nullptr) {
        QOS_WARN("DDS_DataTags_copy", DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return nullptr;
    }
    if (DDS_TagSeq_copy(&out->tags, &in->tags) == nullptr) {
        QOS_WARN("DDS_DataTags_copy", VOX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return out;
}

// Two null policies count as equal, and a null one differs from any other. Otherwise the tag lists
// are compared.
DDS_Boolean DDS_DataTagQosPolicy_equals(const struct DDS_DataTags *left, const struct DDS_DataTags *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_TagSeq_equals(&left->tags, &right->tags);
}

// Checks the number of tags first, then that each is complete, then their total text size, and
// stops at the first failure. entity_kind affects only the limit named in the log, and self must
// not be null.
DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const struct DDS_DataTags *self, DDS_Long entity_kind,
                                               DDS_Long list_max, DDS_Long string_max)
{
    constexpr const char *function = "DDS_DataTagQosPolicy_is_consistent";
    // Any kind other than the reader gets the writer's prefix.
    const char *prefix = entity_kind == DDS_PROPERTY_ENTITY_KIND_DATA_READER
                                 ? "DDS_DomainParticipantQos.resource_limits.reader_"
                                 : "DDS_DomainParticipantQos.resource_limits.writer_";
    auto *tags = const_cast<DDS_TagSeq *>(&self->tags);
    const DDS_Long length = DDS_TagSeq_get_length(tags);
    // The limit itself is allowed: 10 tags pass with list_max 10, and 11 do not.
    if (length > list_max) {
        QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss,
                "number of data tags in the DataTag QoS policy", prefix, "data_tag_list_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    // 64 bits: no list that fits in memory can overflow the sum.
    uint64_t total = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag *tag = DDS_TagSeq_get_reference(tags, i);
        if (tag == nullptr) {
            QOS_LOG(function, DDS_LOG_GET_FAILURE_s, "reference of TagSeq");
            return DDS_BOOLEAN_FALSE;
        }
        if (tag->name == nullptr || tag->value == nullptr) {
            QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICY_s, "tag");
            return DDS_BOOLEAN_FALSE;
        }
        // strlen leaves out the terminating zeros, and the 2 equals one for each string. The tag
        // "color" with value "red" counts 5 + 3 + 2 = 10, so it fits a string_max of 10 but not 9.
        total += std::strlen(tag->name) + std::strlen(tag->value) + 2;
    }
    // The negative test must come first: cast to unsigned, -1 would become a huge limit that lets
    // everything through. A negative limit thus refuses even an empty list.
    if (string_max < 0 || total > static_cast<uint64_t>(string_max)) {
        QOS_LOG(function, DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss,
                "cumulative string length of the data tags in the DataTag QoS policy", prefix,
                "data_tag_string_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DataTagQosPolicy_save(const struct DDS_DataTags *self, const struct DDS_DataTags *base,
                               struct VOXXMLSaveContext *context)
{
    // A policy equal to its base is dropped here, so not even the outer element that
    // DDS_TagSeq_save would write appears.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_DataTagQosPolicy_equals(self, base))) {
        return;
    }
    DDS_TagSeq_save(&self->tags, base != nullptr ? &base->tags : nullptr, context, "data_tags", "tags");
}

DDS_ReturnCode_t DDS_DataTagQosPolicy_to_presentation_qos_policy(struct DDS_DataTags *self,
                                                                 struct DAVESequenceProperty *core)
{
    // The core record borrows the policy's strings, so the policy must stay alive and unchanged
    // while the record is in use.
    return DDS_TagSeq_to_presentation_sequence(&self->tags, core);
}

DDS_ReturnCode_t DDS_DataTagQosPolicy_from_presentation_qos_policy(struct DDS_DataTags *self,
                                                                   const struct DAVESequenceProperty *core)
{
    return DDS_TagSeq_from_presentation_sequence(&self->tags, core);
}

// The core holds tags in a DAVESequenceProperty, so the property policy's own setup and finalize
// functions serve for them as well.
DDS_ReturnCode_t DDS_DataTagQosPolicy_setup_presentation_policy(struct DAVESequenceProperty *core,
                                                                DDS_UnsignedLong count, DDS_UnsignedLong string_space)
{
    return DDS_PropertyQosPolicy_setup_presentation_policyI(core, count, string_space);
}

DDS_ReturnCode_t DDS_DataTagQosPolicy_finalize_presentation_policy(struct DAVESequenceProperty *core)
{
    return DDS_PropertyQosPolicy_finalize_presentation_policy(core);
}

// Only the policy is checked here; a null name is logged by the lookup. The returned tag is the
// one in the policy, so changing it changes the policy.
struct DDS_Tag *DDS_DataTagQosPolicyHelper_lookup_tag(struct DDS_DataTags *policy, const char *name)
{
    if (policy == nullptr) {
        QOS_LOG("DDS_DataTagQosPolicyHelper_lookup_tag", DDS_LOG_BAD_PARAMETER_s, "policy");
        return nullptr;
    }
    return DDS_TagSeq_lookup_element(&policy->tags, name);
}

DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(struct DDS_DataTags *policy, const char *name,
                                                       const char *value)
{
    constexpr const char *function = "DDS_DataTagQosPolicyHelper_assert_tag";
    if (policy == nullptr) {
        QOS_LOG(function, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Null is passed for the element because the caller gets just a code. On failure the sequence
    // function logs the cause and this one adds its own line.
    const DDS_ReturnCode_t rc = DDS_TagSeq_assert_element(&policy->tags, nullptr, name, value);
    if (rc != DDS_RETCODE_OK) {
        QOS_LOG(function, VOX_LOG_ASSERT_FAILURE_s, "element");
    }
    return rc;
}

// Unlike assert_tag, this fails when the name exists, and the stored value stays as it was.
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(struct DDS_DataTags *policy, const char *name, const char *value)
{
    constexpr const char *function = "DDS_DataTagQosPolicyHelper_add_tag";
    if (policy == nullptr) {
        QOS_LOG(function, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc = DDS_TagSeq_add_element(&policy->tags, nullptr, name, value);
    if (rc != DDS_RETCODE_OK) {
        QOS_LOG(function, VOX_LOG_ADD_FAILURE_s, "element");
    }
    return rc;
}

// Passes on the sequence's code, so an absent tag gives DDS_RETCODE_PRECONDITION_NOT_MET without a
// log line.
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_remove_tag(struct DDS_DataTags *policy, const char *name)
{
    if (policy == nullptr) {
        QOS_LOG("DDS_DataTagQosPolicyHelper_remove_tag", DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_TagSeq_remove_element(&policy->tags, name);
}

// A null policy gives -1, which callers can tell from the 0 of an empty list.
DDS_Long DDS_DataTagQosPolicyHelper_get_number_of_tags(struct DDS_DataTags *policy)
{
    if (policy == nullptr) {
        QOS_LOG("DDS_DataTagQosPolicyHelper_get_number_of_tags", DDS_LOG_BAD_PARAMETER_s, "policy");
        return -1;
    }
    return DDS_TagSeq_get_length(&policy->tags);
}

}  // extern "C"
