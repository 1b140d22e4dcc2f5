/*
 * Implements the list of properties (name, value, propagate flag), the QoS policy that wraps it,
 * and the test for secret-bearing names. List operations such as lookup, add, remove and core
 * conversion forward to the shared template behind PropertyList, while the policy functions add
 * limit checks and XML saving on top. A core sequence set up here lives in a single heap block,
 * which the matching finalize call has to release. The no-copy conversion lends the core elements
 * to a list instead, so that list depends on the core memory staying in place.
 */
#include "redevadi/qos/dds_c_property.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "dave/qos/dave_qos.h"
#include "qos/name_value_list_impl.hpp"
#include "qos/property_secret.hpp"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "zizo/zizo_string.h"

using namespace redevadi::qos;

namespace {

// Binds the shared NameValueList template to this list by giving it the sequence and element
// types. The exported wrappers below stay thin because the list logic sits behind PropertyList.
struct PropertyListTraits {
    using Seq = DDS_PropertySeq;
    using Element = DDS_Property_t;
    static constexpr bool kPropagate = true;
    REDEVADI_NAME_VALUE_LIST_FUNCTIONS(DDS_PropertySeq)
};
using PropertyList = redevadi::namevalue::NameValueList<PropertyListTraits>;

}  // namespace

extern "C" {

void DDS_PropertySeq_finalize_element(struct DDS_Property_t *self)
{
    PropertyList::finalizeElement(self);
}

DDS_Boolean DDS_PropertySeq_copy_element(struct DDS_Property_t *self, const struct DDS_Property_t *from)
{
    return PropertyList::copyElement(self, from, "DDS_PropertySeq_copy_element");
}

}  // extern "C"

namespace {

// A null string equals nothing, not even another null, so a property without a name or value is
// unequal even to itself.
bool stringsEqual(const char *left, const char *right)
{
    return left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
}

// All three fields count: two properties with the same name and value still differ when their
// propagate flags differ.
DDS_Boolean propertyEquals(const DDS_Property_t *left, const DDS_Property_t *right)
{
    return stringsEqual(left->name, right->name) && stringsEqual(left->value, right->value) &&
                           left->propagate == right->propagate
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Suffixes of secret-bearing property names (compared case-insensitively with the name's end).
constexpr const char *kSecretSuffixes[] = {
    ".cryptography.key", ".key_material_key", ".participant_discovery_protection_key", ".password",
    ".private_key", ".private_key_file", ".private_key_password", ".rsa_private_key", ".rsa_private_key_file",
    ".rtps_protection_key", ".rtps_psk_secret_passphrase", "password",
};
// Texts that mark a secret anywhere in a name.
constexpr const char *kSecretParts[] = {"private_key", "passphrase"};

// Changes only the ASCII letters A to Z, so the result does not depend on the locale. The text
// must not be null, since it goes straight into a std::string.
std::string lowered(const char *text)
{
    std::string result = text;
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// Tests the lowered name first against the endings, then against the parts that may stand
// anywhere. "My.Password" becomes "my.password" with 11 characters; the suffix ".password" has 9,
// so the comparison starts at index 2 and matches. The name must not be null; isSecretPropertyName
// checks that before calling.
bool isSecretName(const char *name)
{
    const std::string lower = lowered(name);
    for (const char *suffix : kSecretSuffixes) {
        const std::size_t length = std::strlen(suffix);
        // The length test comes first because the subtraction is unsigned and would wrap around
        // for a name shorter than the suffix.
        if (lower.size() >= length && lower.compare(lower.size() - length, length, suffix) == 0) {
            return true;
        }
    }
    for (const char *part : kSecretParts) {
        // Catches names whose ending is not listed, such as "tls.passphrase.file".
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The equality macro names propertyEquals, so these definitions have to stand below that function.
DDS_SEQUENCE_DEFINE_NAME_VALUE(DDS_PropertySeq, DDS_Property_t)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_PropertySeq, propertyEquals)

extern "C" {

DDS_Long DDS_PropertySeq_lookup_element_index(struct DDS_PropertySeq *self, const char *name,
                                              struct DDS_Property_t **element)
{
    return PropertyList::lookupIndex(self, name, element, "DDS_PropertySeq_lookup_element_index");
}

struct DDS_Property_t *DDS_PropertySeq_lookup_element(struct DDS_PropertySeq *self, const char *name)
{
    return PropertyList::lookup(self, name, "DDS_PropertySeq_lookup_element");
}

DDS_ReturnCode_t DDS_PropertySeq_add_element(struct DDS_PropertySeq *self, struct DDS_Property_t **element,
                                             const char *name, const char *value)
{
    // Add and assert share one implementation; apart from the function name, only this flag tells
    // them apart.
    return PropertyList::addOrAssert(self, element, name, value, true, "DDS_PropertySeq_add_element");
}

DDS_ReturnCode_t DDS_PropertySeq_assert_element(struct DDS_PropertySeq *self, struct DDS_Property_t **element,
                                                const char *name, const char *value)
{
    return PropertyList::addOrAssert(self, element, name, value, false, "DDS_PropertySeq_assert_element");
}

DDS_ReturnCode_t DDS_PropertySeq_remove_element(struct DDS_PropertySeq *self, const char *name)
{
    return PropertyList::remove(self, name, "DDS_PropertySeq_remove_element");
}

DDS_Boolean DDS_PropertySeq_equalsWithParams(const struct DDS_PropertySeq *left, const struct DDS_PropertySeq *right,
                                             DDS_Boolean skip_unpropagated)
{
    // Without the skip flag, or with a null list on either side, the generated comparison of the
    // whole lists decides.
    if (!skip_unpropagated || left == nullptr || right == nullptr) {
        return DDS_PropertySeq_equals(left, right);
    }
    // The casts only satisfy accessors that take a non-const list; nothing here writes to either
    // list.
    auto *a = const_cast<DDS_PropertySeq *>(left);
    auto *b = const_cast<DDS_PropertySeq *>(right);
    const DDS_Long lengthA = DDS_PropertySeq_get_length(a);
    const DDS_Long lengthB = DDS_PropertySeq_get_length(b);
    DDS_Long i = 0;
    DDS_Long j = 0;
    while (i < lengthA && j < lengthB) {
        const DDS_Property_t *x = DDS_PropertySeq_get_reference(a, i);
        const DDS_Property_t *y = DDS_PropertySeq_get_reference(b, j);
        if ((x->propagate != 0) == (y->propagate != 0)) {
            // Properties are matched by position, not looked up by name, so the same propagated
            // properties in another order compare as different.
            if (!stringsEqual(x->name, y->name) || !stringsEqual(x->value, y->value)) {
                return DDS_BOOLEAN_FALSE;
            }
            ++i;
            ++j;
        } else if (x->propagate) {
            // Here x is propagated and y is not, so y is stepped over while x waits for its
            // counterpart.
            ++j;
        } else {
            ++i;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_PropertySeq_to_presentation_sequence(struct DDS_PropertySeq *self,
                                                          struct DAVESequenceProperty *core)
{
    return PropertyList::toCore(self, core, "DDS_PropertySeq_to_presentation_sequence");
}

DDS_ReturnCode_t DDS_PropertySeq_from_presentation_sequence(struct DDS_PropertySeq *self,
                                                            const struct DAVESequenceProperty *core)
{
    return PropertyList::fromCore(self, core, "DDS_PropertySeq_from_presentation_sequence");
}

// ---- Property policy ----------------------------------------------------------------------------

void DDS_PropertyQosPolicy_get_default(struct DDS_PropertyQosPolicy *self)
{
    // The default policy is an empty list. There is no null check as in initialize, so self must
    // point to a policy.
    DDS_PropertySeq_initialize(&self->value);
}

void DDS_PropertyQosPolicy_initialize(struct DDS_PropertyQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_PropertySeq_initialize(&self->value);
}

void DDS_PropertyQosPolicy_finalize(struct DDS_PropertyQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    // Only an initialized list that owns its buffer is freed; a loan or a never-initialized list is
    // only reset, so nothing the policy does not own is freed.
    if (self->value._sequence_init == DDS_SEQUENCE_MAGIC_NUMBER && self->value._owned) {
        DDS_PropertySeq_finalize(&self->value);
    }
    // Resetting after the release leaves an empty, initialized list, so the policy can be used
    // again or finalized a second time.
    DDS_PropertySeq_initialize(&self->value);
}

struct DDS_PropertyQosPolicy *DDS_PropertyQosPolicy_copy(struct DDS_PropertyQosPolicy *self,
                                                         const struct DDS_PropertyQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    if (DDS_PropertySeq_copy(&self->value, &src->value) == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_PropertyQosPolicy_equals(const struct DDS_PropertyQosPolicy *left,
                                         const struct DDS_PropertyQosPolicy *right, DDS_Boolean skip_unpropagated)
{
    // Two null policies are equal and a null one differs from any other. This has to be settled
    // before the value members are reached through the pointers.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_PropertySeq_equalsWithParams(&left->value, &right->value, skip_unpropagated);
}

// Checks the policy in three stages: the number of properties against list_max, then that each has
// a name and a value, then the summed string space against string_max. The first violation is
// logged and ends the check, so one call reports at most one problem.
DDS_Boolean DDS_PropertyQosPolicy_is_consistentI(const struct DDS_PropertyQosPolicy *self, DDS_Long entity_kind,
                                                 DDS_Long list_max, DDS_Long string_max)
{
    // Any kind other than participant and data reader is reported with the writer limits.
    const char *prefix = entity_kind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT ? "DDS_DomainParticipantQos.resource_limits.participant_"
                         : entity_kind == DDS_PROPERTY_ENTITY_KIND_DATA_READER
                                 ? "DDS_DomainParticipantQos.resource_limits.reader_"
                                 : "DDS_DomainParticipantQos.resource_limits.writer_";
    const bool participant = entity_kind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT;
    // The lines name this operation, not the lambda that prints them.
    const char *const function = __func__;
    auto reportLimit = [&](const char *what, const char *limitSuffix, DDS_Long value, DDS_Long limit) {
        const std::string limitName = std::string(prefix) + limitSuffix;
        // A participant gets an additional hint, so its message uses the format with one more
        // string argument. Format name and argument list have to change together.
        if (participant) {
            const std::string note =
                    "By default, the property QoS policy in a participant QoS is populated with some system "
                    "properties. Delete these properties or increase the resource limit " +
                    limitName;
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_sdsds, what,
                                (int) value, limitName.c_str(), (int) limit, note.c_str());
        } else {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_sdsd, what,
                                (int) value, limitName.c_str(), (int) limit);
        }
    };
    auto *list = const_cast<DDS_PropertySeq *>(&self->value);
    const DDS_Long length = DDS_PropertySeq_get_length(list);
    // Exactly list_max properties are still accepted.
    if (length > list_max) {
        reportLimit("number of properties in the property QoS policy", "property_list_max_length", length, list_max);
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t total = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(list, i);
        // Must run before the strings are measured below, because strlen cannot take a null
        // pointer. The log line prints "NULL" in place of the absent text.
        if (p->name == nullptr || p->value == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                     "Invalid property provided with (name=%s, value=%s) at index %d of the PropertyQosPolicy "
                                     "sequence with length %d.",
                                     p->name != nullptr ? p->name : "NULL", p->value != nullptr ? p->value : "NULL", (int) i,
                                     (int) length);
            return DDS_BOOLEAN_FALSE;
        }
        for (const char *text : {p->name, p->value}) {
            // Each string counts with its terminator: name "a" and value "bc" take 2 + 3 = 5
            // bytes.
            total += std::strlen(text) + 1;
            // Checking after each string keeps the total within 32 signed bits, so the cast to
            // DDS_Long in the limit report below loses nothing.
            if (total > 2147483647u) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                                         "cumulative string length of the properties (%zu) exceeds max. representable INT32",
                                         static_cast<size_t>(total));
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    // A negative limit counts as 0. Then only an empty list passes, since even a property with two
    // empty strings takes 2 bytes.
    if (total > static_cast<uint64_t>(string_max < 0 ? 0 : string_max)) {
        reportLimit("cumulative string length of the properties in the property QoS policy",
                    "property_string_max_length", static_cast<DDS_Long>(total), string_max);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_PropertyQosPolicy_save(const struct DDS_PropertyQosPolicy *self, const struct DDS_PropertyQosPolicy *base,
                                struct VOXXMLSaveContext *context)
{
    // With a base given, an unchanged policy writes nothing; without one it is written in any
    // case. The comparison does not skip unpropagated properties, so a change in one of them is
    // saved too.
    if (saveFailed(context) || (base != nullptr && DDS_PropertyQosPolicy_equals(self, base, DDS_BOOLEAN_FALSE))) {
        return;
    }
    auto *list = const_cast<DDS_PropertySeq *>(&self->value);
    const DDS_Long length = DDS_PropertySeq_get_length(list);
    // The tags are written for an empty list as well, so a policy that was emptied compared with
    // its base still leaves a trace in the output.
    DDS_XMLHelper_save_tag("property", DDS_XML_TAG_OPEN_BLOCK, context);
    if (length > 0) {
        PropertyList::saveElements(list, length, "value", context);
    }
    DDS_XMLHelper_save_tag("property", DDS_XML_TAG_CLOSE_BLOCK, context);
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_to_presentation_qos_policy(struct DDS_PropertyQosPolicy *self,
                                                                  struct DAVESequenceProperty *core)
{
    return DDS_PropertySeq_to_presentation_sequence(&self->value, core);
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_from_presentation_qos_policy(struct DDS_PropertyQosPolicy *self,
                                                                    const struct DAVESequenceProperty *core)
{
    return DDS_PropertySeq_from_presentation_sequence(&self->value, core);
}

}  // extern "C"

// ---- List additions: prefixes, core buffers, views and saving --------------------------------------

namespace {

// TRUE when name begins with prefix (letter case ignored when ignore_case is set).
bool beginsWith(const char *name, const char *prefix, bool ignore_case)
{
    // A name shorter than the prefix simply fails to match, because strncmp stops at the name's
    // terminator. An empty prefix has length 0 and matches there.
    const std::size_t length = std::strlen(prefix);
    return ignore_case ? ZIZOString_inCompare(name, prefix, length) == 0 : std::strncmp(name, prefix, length) == 0;
}

// Sets *target to text, writing over the string already there when it is long enough.
bool assignString(char **target, const char *text)
{
    // The length of the old string is a lower bound for its buffer, so no separate capacity is
    // needed. Writing "xyz" over "abcdef" copies 4 bytes, terminator included, into at least 7.
    const std::size_t length = std::strlen(text);
    if (*target != nullptr && std::strlen(*target) >= length) {
        std::memcpy(*target, text, length + 1);
        return true;
    }
    // The new string is made before the old one is freed, so a failed allocation leaves *target as
    // it was.
    char *copy = DDS_String_dup(text);
    if (copy == nullptr) {
        return false;
    }
    DDS_String_free(*target);
    *target = copy;
    return true;
}

}  // namespace

extern "C" {

// Copies src into dst with the prefix cut from the name. Null comes back both for a property that
// does not match and for a failed copy, so a caller that needs to tell them apart has to test the
// prefix first. Since strings already in dst may be overwritten or freed, its pointers must be
// null or own their strings.
struct DDS_Property_t *DDS_PropertySeq_copy_property_without_prefix(struct DDS_Property_t *dst,
                                                                    const struct DDS_Property_t *src,
                                                                    const char *prefix, DDS_Boolean ignore_case)
{
    if (prefix == nullptr || src->name == nullptr || src->value == nullptr ||
        !beginsWith(src->name, prefix, ignore_case != 0)) {
        return nullptr;
    }
    // With the prefix "dds.sec." the name "dds.sec.auth" becomes "auth"; a name equal to the
    // prefix becomes an empty string.
    if (!assignString(&dst->name, src->name + std::strlen(prefix))) {
        return nullptr;
    }
    if (!assignString(&dst->value, src->value)) {
        // The new name is dropped so that dst does not pair it with the value of an earlier
        // property. The pointer is cleared because the string behind it is gone.
        DDS_String_free(dst->name);
        dst->name = nullptr;
        return nullptr;
    }
    dst->propagate = src->propagate;
    return dst;
}

// Prepares a core sequence with room for count properties and string_space bytes of text, all in
// one block. On success the caller must release it with the finalize function below, which frees
// the block as a whole.
DDS_ReturnCode_t DDS_PropertySeq_setup_presentation_qosI(struct DAVESequenceProperty *core, DDS_UnsignedLong count,
                                                         DDS_UnsignedLong string_space)
{
    // 64-bit arithmetic: no count and space of 32 bits each can overflow the block size.
    const uint64_t size = static_cast<uint64_t>(count) * sizeof(DAVEProperty) + string_space;
    unsigned char *block = nullptr;
    // The allocator takes a signed 32-bit size, so anything above 2147483647 is refused before the
    // cast. The alignment of 8 suits the string pointers in the elements placed in the block.
    if (size > 0x7FFFFFFFu || !VOXOsapiHeap_allocateBufferAligned(&block, static_cast<int32_t>(size), 8) ||
        block == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    if (!DAVESequenceProperty_initializeFromBuffer(core, count, string_space, block)) {
        // The core sequence did not take the block over, so it is freed here or it would leak.
        VOXOsapiHeap_freeBufferAligned(block);
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    // Gives every element defined null strings before anything is stored in it.
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        core->elements[i].name = nullptr;
        core->elements[i].value = nullptr;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertySeq_finalize_presentation_qosI(struct DAVESequenceProperty *core)
{
    core->maximum = 0;
    core->length = 0;
    core->stringMaximum = 0;
    core->stringLength = 0;
    // Only the pointer is dropped: the text space was reserved in the same block as the elements
    // and goes with it.
    core->stringBuffer = nullptr;
    if (core->elements != nullptr) {
        // The elements pointer doubles as the address of the block, so it must still be the one
        // the setup stored.
        VOXOsapiHeap_freeBufferAligned(reinterpret_cast<unsigned char *>(core->elements));
    }
    // Clearing the pointer makes a second call harmless, as the null test above then skips the
    // free.
    core->elements = nullptr;
    return DDS_RETCODE_OK;
}

// Makes self a view of the core elements through a loan instead of copying them. The strings and
// elements stay the property of core, which must outlive the view, and a change made through self
// is a change to core.
void DDS_PropertySeq_from_presentation_sequence_no_copy(struct DDS_PropertySeq *self,
                                                        const struct DAVESequenceProperty *core)
{
    // The core element has the layout of a property: two string pointers and a flag whose low
    // byte is the propagate flag.
    static_assert(sizeof(DAVEProperty) == sizeof(DDS_Property_t), "core and API properties have one layout");
    static_assert(offsetof(DAVEProperty, value) == offsetof(DDS_Property_t, value), "same layout");
    if (self == nullptr) {
        return;
    }
    // Runs before core is examined, so a null or empty core leaves self as an empty list and not
    // with its former contents.
    DDS_PropertySeq_initialize(self);
    if (core == nullptr || core->elements == nullptr) {
        return;
    }
    (void) DDS_PropertySeq_loan_contiguous(self, reinterpret_cast<DDS_Property_t *>(core->elements),
                                           static_cast<DDS_Long>(core->length), static_cast<DDS_Long>(core->maximum));
}

void DDS_PropertySeq_save(const struct DDS_PropertySeq *self, const struct DDS_PropertySeq *base,
                          struct VOXXMLSaveContext *context, const char *outer, const char *inner)
{
    PropertyList::save(self, base, context, outer, inner);
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_setup_presentation_policyI(struct DAVESequenceProperty *core,
                                                                  DDS_UnsignedLong count, DDS_UnsignedLong string_space)
{
    return DDS_PropertySeq_setup_presentation_qosI(core, count, string_space);
}

// Same release as in the variant without the trailing I; both forward to the sequence function.
DDS_ReturnCode_t DDS_PropertyQosPolicy_finalize_presentation_policyI(struct DAVESequenceProperty *core)
{
    return DDS_PropertySeq_finalize_presentation_qosI(core);
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_finalize_presentation_policy(struct DAVESequenceProperty *core)
{
    return DDS_PropertySeq_finalize_presentation_qosI(core);
}

}  // extern "C"

// A null name is reported as not secret, which also keeps it away from the string conversion in
// isSecretName.
bool redevadi::qos::isSecretPropertyName(const char *name)
{
    return name != nullptr && isSecretName(name);
}
