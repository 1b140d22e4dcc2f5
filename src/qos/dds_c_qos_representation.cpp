/*
 * Backs two policies of a C API, data representation and type consistency enforcement, with
 * defaults, copying, comparison, consistency checks, XML saving and conversion to and from the
 * core records. Representation ids sit in a list beside the compression settings; AUTO stays in
 * the public list and is resolved against a type's mask in the checks and on the way into the core
 * record. Functions that take a topic turn it into a subject through one process-wide resolver and
 * then call the C++ checks. The type consistency half runs from shared tables, so its comparison,
 * saving, printing and conversion must agree on the fields listed there.
 */
#include "redevadi/qos/dds_c_qos_representation.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cdr/cdr_type.h"
#include "dave/qos/dave_qos_extension.h"
#include "qos/qos_policy_impl.hpp"
#include "qos/representation_impl.hpp"
#include "common/dds_c_representation_check.h"
#include "common/sequence_impl.hpp"
#include "redevadi/typecode/dds_c_typeobject.h"

using namespace redevadi::qos;

// Two null pointers compare equal and one null pointer never equals an id. The sequence comparison
// defined below takes this function as its element test.
extern "C" DDS_Boolean DDS_DataRepresentationId_t_equals(const DDS_DataRepresentationId_t *left,
                                                         const DDS_DataRepresentationId_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return *left == *right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t_equals)

namespace {

constexpr DDS_DataRepresentationId_t kAuto = -1;
constexpr DDS_DataRepresentationId_t kXcdr = 0;
constexpr DDS_DataRepresentationId_t kXml = 1;
constexpr DDS_DataRepresentationId_t kXcdr2 = 2;
// A mask bit is one shifted left by the id: XCDR has id 0 and bit 0x1, XCDR2 has id 2 and bit 0x4.
// The gap at 0x2 is the bit that id 1, XML, would take.
constexpr DDS_DataRepresentationMask kMaskXcdr = 0x1;
constexpr DDS_DataRepresentationMask kMaskXcdr2 = 0x4;
// Comes to 0x5. AUTO resolves to XCDR under this mask, because XCDR2 is picked when its bit stands
// alone.
constexpr DDS_DataRepresentationMask kMaskDefault = kMaskXcdr | kMaskXcdr2;
constexpr DDS_EncapsulationId_t kNoEncapsulation = 0xFFFF;
constexpr DDS_UnsignedLong kLevel = 10;
constexpr DDS_Long kThreshold = 8192;

using IdSeq = DDS_DataRepresentationIdSeq;

// The sequence getters take a non-const pointer; these two wrappers confine the cast, so that
// operations on a const policy can read its list.
DDS_Long lengthOf(const IdSeq &seq) { return DDS_DataRepresentationIdSeq_get_length(const_cast<IdSeq *>(&seq)); }
DDS_DataRepresentationId_t idAt(const IdSeq &seq, DDS_Long i)
{
    return DDS_DataRepresentationIdSeq_get(const_cast<IdSeq *>(&seq), i);
}

// The defaults of an entity kind: {AUTO} and the entity's compression ids.
DDS_Boolean entityDefault(DDS_DataRepresentationQosPolicy *self,
                          DDS_Boolean (*compressionDefault)(DDS_CompressionSettings_t *))
{
    if (!DDS_DataRepresentationQosPolicy_setOneElement(self, kAuto)) {
        return DDS_BOOLEAN_FALSE;
    }
    return compressionDefault(&self->compression_settings);
}

// Serves as the text source when saving and as the list of valid kinds: is_consistentI refuses a
// kind that has no entry here. A new kind also needs a case in the conversion to the core record.
constexpr EnumText kConsistencyKinds[] = {
    {DDS_DISALLOW_TYPE_COERCION, "DISALLOW_TYPE_COERCION"},
    {DDS_ALLOW_TYPE_COERCION, "ALLOW_TYPE_COERCION"},
    {DDS_AUTO_TYPE_COERCION, "AUTO_TYPE_COERCION"},
};
using Consistency = DDS_TypeConsistencyEnforcementQosPolicy;
const Member kConsistencyMembers[] = {
    enumMember("kind", &Consistency::kind, kConsistencyKinds),
    boolMember("ignore_sequence_bounds", &Consistency::ignore_sequence_bounds),
    boolMember("ignore_string_bounds", &Consistency::ignore_string_bounds),
    boolMember("ignore_member_names", &Consistency::ignore_member_names),
    boolMember("prevent_type_widening", &Consistency::prevent_type_widening),
    boolMember("force_type_validation", &Consistency::force_type_validation),
    boolMember("ignore_enum_literal_names", &Consistency::ignore_enum_literal_names),
};
// Positional, so it depends on the field order of the struct: kind first, then the six flags in
// the order of kFlags. Both bounds flags start on, the other four off.
constexpr Consistency kConsistencyDefault = {DDS_AUTO_TYPE_COERCION, 1, 1, 0, 0, 0, 0};

// The six flags in member order, for the conversions.
constexpr DDS_Boolean Consistency::*kFlags[] = {
    &Consistency::ignore_sequence_bounds, &Consistency::ignore_string_bounds, &Consistency::ignore_member_names,
    &Consistency::prevent_type_widening,  &Consistency::force_type_validation, &Consistency::ignore_enum_literal_names,
};
// Entry i is the core counterpart of entry i in kFlags; index 3, for instance, pairs
// preventTypeWidening with prevent_type_widening. The conversion loops take their length from
// kFlags, so both tables must grow together and keep the same order.
constexpr uint8_t DAVETypeConsistencyEnforcementQosPolicy::*kCoreFlags[] = {
    &DAVETypeConsistencyEnforcementQosPolicy::ignoreSequenceBounds,
    &DAVETypeConsistencyEnforcementQosPolicy::ignoreStringBounds,
    &DAVETypeConsistencyEnforcementQosPolicy::ignoreMemberNames,
    &DAVETypeConsistencyEnforcementQosPolicy::preventTypeWidening,
    &DAVETypeConsistencyEnforcementQosPolicy::forceTypeValidation,
    &DAVETypeConsistencyEnforcementQosPolicy::ignoreEnumLiteralNames,
};

}  // namespace

namespace {

// Shared by the whole process and null until a resolver is installed. Being atomic, it may be
// replaced while other threads run checks.
std::atomic<redevadi::qos::RepresentationSubjectResolver> g_subjectResolver{nullptr};

// Yields a value-initialized subject when there is no topic or no resolver, so the checks can run
// without a lookup.
redevadi::qos::RepresentationSubject subjectOf(const struct DDS_TopicDescriptionImpl *topic)
{
    // Loaded once into a local, so the null test and the call see the same pointer even if another
    // thread swaps the resolver in between. The acquire pairs with the release in the setter.
    const auto resolver = g_subjectResolver.load(std::memory_order_acquire);
    return topic != nullptr && resolver != nullptr ? resolver(topic) : redevadi::qos::RepresentationSubject{};
}

}  // namespace

void redevadi::qos::setRepresentationSubjectResolver(RepresentationSubjectResolver resolver)
{
    g_subjectResolver.store(resolver, std::memory_order_release);
}

DDS_Boolean redevadi::qos::isRepresentationAllowed(DDS_DataRepresentationId_t id,
                                                   DDS_DataRepresentationMask type_mask,
                                                   const RepresentationSubject &subject, DDS_Long log_level)
{
    return redevadi::common::isRepresentationAllowed(id, type_mask, subject.topic_name, subject.type_name,
                                                     log_level);
}

// Walks the list and stops at the first id that cannot be accepted, then judges the compression
// settings. XML fails for every type; an id the type does not allow fails for flat data alone.
// self is read without a null test.
DDS_Boolean redevadi::qos::isRepresentationConsistent(const struct DDS_DataRepresentationQosPolicy *self,
                                                      const RepresentationSubject &subject,
                                                      DDS_DataRepresentationMask type_mask, DDS_Boolean is_writer,
                                                      DDS_Boolean batching_enabled, DDS_Boolean is_flat_data)
{
    // The lines of the check carry the public operation's name (the callers with a topic come here).
    const char *const function = "DDS_DataRepresentationQosPolicy_is_consistentI";
    // An empty list stands for {XCDR}.
    const DDS_Long length = lengthOf(self->value);
    const DDS_Long count = length == 0 ? 1 : length;
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_DataRepresentationId_t id = length == 0 ? kXcdr : idAt(self->value, i);
        // Resolved first, since the allowed check below works on real ids. With a type mask of 0x4
        // AUTO becomes 2, with 0x5 it becomes 0.
        if (id == kAuto) {
            id = DDS_DataRepresentationQosPolicy_resolve_auto(type_mask);
        }
        if (id == kXml) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s,
                                "The XML data representation is currently not supported.");
            return DDS_BOOLEAN_FALSE;
        }
        // The allowed check stands first in the condition and so runs for non-flat types too,
        // where it does not decide the result. For those, the conversion to the core record swaps
        // a refused id for the AUTO choice.
        if (!isRepresentationAllowed(id, type_mask, subject, VOX_LOG_BIT_WARN) &&
            is_flat_data) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                        "Data Representation '%s' not allowed for flat data",
                                        DAVEDataRepresentationId_toString(id));
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!DDS_CompressionSettings_is_consistentI(&self->compression_settings, is_writer, batching_enabled)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s, "inconsistent compression_settings");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" {

// Prints each id followed by a colon and ends with a newline, so {0, 2} gives "0:2:". A null list
// prints the newline alone.
void DDS_DataRepresentationIdSeq_print(const struct DDS_DataRepresentationIdSeq *self)
{
    const char *const function = __func__;
    const DDS_Long length = self != nullptr ? lengthOf(*self) : 0;
    for (DDS_Long i = 0; i < length; ++i) {
        VOXLogParamString_printWithParams(-1, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function, "%d:",
                                          static_cast<int>(idAt(*self, i)));
    }
    VOXLogParamString_printWithParams(-1, 0, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function, "\n");
}

// ---- Representation operations -------------------------------------------------------------------

DDS_DataRepresentationId_t DDS_DataRepresentationQosPolicy_resolve_auto(DDS_DataRepresentationMask type_mask)
{
    // XCDR2 is chosen when the mask is exactly 0x4. Masks of 0x5, 0x1 and even 0 give XCDR, so the
    // result is always one of these two ids.
    return type_mask == kMaskXcdr2 ? kXcdr2 : kXcdr;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_DataRepresentationId_t id,
                                                                      DDS_DataRepresentationMask type_mask,
                                                                      const struct DDS_TopicDescriptionImpl *topic,
                                                                      DDS_Long log_level)
{
    return isRepresentationAllowed(id, type_mask, subjectOf(topic), log_level);
}

// Maps any input to a definite id and never returns AUTO or reports failure. An id that is refused
// under a mask of 0x4 comes back as XCDR2.
DDS_DataRepresentationId_t DDS_DataRepresentationQosPolicy_resolve_data_representation_id(
        DDS_DataRepresentationId_t id, DDS_DataRepresentationMask type_mask)
{
    // AUTO is tested first so that the placeholder does not reach the check. The log level is 0
    // because a refusal is a normal outcome here.
    if (id != kAuto && DDS_DataRepresentationQosPolicy_is_representation_allowed(id, type_mask, nullptr, 0)) {
        return id;
    }
    return DDS_DataRepresentationQosPolicy_resolve_auto(type_mask);
}

DDS_EncapsulationId_t DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(
        DDS_DataRepresentationId_t id, DDS_DataRepresentationMask type_mask)
{
    // AUTO skips the allowed check, as its replacement is derived from the mask. An explicit id is
    // not replaced when refused, unlike in the function above; the caller gets 0xFFFF.
    if (id == kAuto) {
        id = DDS_DataRepresentationQosPolicy_resolve_auto(type_mask);
    } else if (!DDS_DataRepresentationQosPolicy_is_representation_allowed(id, type_mask, nullptr,
                                                                          VOX_LOG_BIT_EXCEPTION)) {
        return kNoEncapsulation;
    }
    if (id == kXcdr2) {
        return DDS_ENCAPSULATION_ID_CDR2_NATIVE;
    }
    if (id == kXcdr) {
        return DDS_ENCAPSULATION_ID_CDR_NATIVE;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                     "representation_id: unsupported value. Must be AUTO, XCDR, or XCDR2");
    return kNoEncapsulation;
}

DDS_EncapsulationId_t DDS_DataRepresentationQosPolicy_getNativeEncapsulation(DDS_DataRepresentationId_t id)
{
    return DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(id, kMaskDefault);
}

// ---- Data representation policy -----------------------------------------------------------------

void DDS_DataRepresentationQosPolicy_initialize(struct DDS_DataRepresentationQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Leaves the list empty, which the consistency check reads as {XCDR}. That differs from the
    // entity defaults, which hold an explicit {AUTO}.
    DDS_DataRepresentationIdSeq_initialize(&self->value);
    self->compression_settings = {0, kLevel, kThreshold};
}

void DDS_DataRepresentationQosPolicy_finalize(struct DDS_DataRepresentationQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The magic number is tested first, because the ownership flag means something only in a list
    // that has been initialized.
    if (self->value._sequence_init == DDS_SEQUENCE_MAGIC_NUMBER && self->value._owned) {
        DDS_DataRepresentationIdSeq_finalize(&self->value);
    } else {
        // A loaned buffer belongs to its lender; an uninitialized record holds nothing.
        DDS_DataRepresentationIdSeq_initialize(&self->value);
    }
}

// Copies the list first and the compression settings second, and returns nullptr on any failure.
// If the second step fails, the target already holds the new list, so its former content cannot be
// relied on.
struct DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy_from_topic_qos(
        struct DDS_DataRepresentationQosPolicy *self, const struct DDS_DataRepresentationQosPolicy *from,
        DDS_Boolean is_writer)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "from");
        return nullptr;
    }
    if (DDS_DataRepresentationIdSeq_copy(&self->value, &from->value) == nullptr ||
        DDS_CompressionSettings_copyI(&self->compression_settings, &from->compression_settings, is_writer) ==
                nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return self;
}

struct DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy(
        struct DDS_DataRepresentationQosPolicy *self, const struct DDS_DataRepresentationQosPolicy *from)
{
    return DDS_DataRepresentationQosPolicy_copy_from_topic_qos(self, from, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_DataRepresentationQosPolicy_equals(const struct DDS_DataRepresentationQosPolicy *left,
                                                   const struct DDS_DataRepresentationQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Ids are compared as stored, so {AUTO} and {XCDR} differ even where both would resolve to the
    // same id. The compression settings are looked at only when the lists agree.
    return DDS_DataRepresentationIdSeq_equals(&left->value, &right->value) &&
                           DDS_CompressionSettings_equals(&left->compression_settings, &right->compression_settings)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_contains(const struct DDS_DataRepresentationQosPolicy *self,
                                                     DDS_DataRepresentationId_t id)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Matches stored ids literally: a list of {AUTO} contains -1 and not XCDR, and an empty list
    // contains nothing, although the consistency check treats it as {XCDR}.
    const DDS_Long length = lengthOf(self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        if (idAt(self->value, i) == id) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_setOneElement(struct DDS_DataRepresentationQosPolicy *self,
                                                          DDS_DataRepresentationId_t id)
{
    // Sets the length to one, so ids beyond the first are dropped if the list was longer. If this
    // fails, the id is not written.
    if (!DDS_DataRepresentationIdSeq_ensure_length(&self->value, 1, 1)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, 1u, 1u);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DataRepresentationId_t *first = DDS_DataRepresentationIdSeq_get_reference(&self->value, 0);
    if (first == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_GET_REFERENCE_FAILED_d, 0);
        return DDS_BOOLEAN_FALSE;
    }
    *first = id;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_setXcdr(struct DDS_DataRepresentationQosPolicy *self)
{
    return DDS_DataRepresentationQosPolicy_setOneElement(self, kXcdr);
}

DDS_Boolean DDS_DataRepresentationQosPolicy_get_reader_default(struct DDS_DataRepresentationQosPolicy *self)
{
    return entityDefault(self, DDS_CompressionSettings_set_reader_default);
}

DDS_Boolean DDS_DataRepresentationQosPolicy_get_writer_default(struct DDS_DataRepresentationQosPolicy *self)
{
    return entityDefault(self, DDS_CompressionSettings_set_writer_default);
}

DDS_Boolean DDS_DataRepresentationQosPolicy_get_topic_default(struct DDS_DataRepresentationQosPolicy *self)
{
    return entityDefault(self, DDS_CompressionSettings_set_topic_default);
}

DDS_Boolean DDS_DataRepresentationQosPolicy_is_consistentI(const struct DDS_DataRepresentationQosPolicy *self,
                                                           const struct DDS_TopicDescriptionImpl *topic,
                                                           DDS_DataRepresentationMask type_mask,
                                                           DDS_Boolean is_writer, DDS_Boolean batching_enabled,
                                                           DDS_Boolean is_flat_data)
{
    return isRepresentationConsistent(self, subjectOf(topic), type_mask, is_writer, batching_enabled,
                                      is_flat_data);
}

void DDS_DataRepresentationQosPolicy_save(const struct DDS_DataRepresentationQosPolicy *self,
                                          const struct DDS_DataRepresentationQosPolicy *base,
                                          struct VOXXMLSaveContext *context)
{
    constexpr const char *element = "representation";
    // Writes nothing after an earlier failure in the same context, nor when the policy equals its
    // base, so an unchanged policy leaves no element at all. Without a base the comparison is
    // skipped and the element is written.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_DataRepresentationQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    // The id list has the layout of a list of shorts.
    static_assert(sizeof(DDS_DataRepresentationId_t) == sizeof(DDS_Short));
    // The casts reuse the writer for short lists. The assertion above covers the element size and
    // stops the build if the id type changes width.
    DDS_XMLHelper_save_short_seq("value", reinterpret_cast<const DDS_ShortSeq *>(&self->value),
                                 base != nullptr ? reinterpret_cast<const DDS_ShortSeq *>(&base->value) : nullptr,
                                 context);
    DDS_CompressionSettings_save(&self->compression_settings,
                                 base != nullptr ? &base->compression_settings : nullptr, context);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// The core record receives the ids resolved for one type, not the user's list. AUTO is not kept,
// so converting back does not restore it.
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_to_presentation_qos(
        const struct DDS_DataRepresentationQosPolicy *self, struct DAVEDataRepresentationQosPolicy *core,
        DDS_DataRepresentationMask type_mask)
{
    const DDS_Long length = lengthOf(self->value);
    core->length = static_cast<uint32_t>(length);
    core->maximum = static_cast<uint32_t>(
            DDS_DataRepresentationIdSeq_get_maximum(const_cast<IdSeq *>(&self->value)));
    // The test has to precede the loop, which would otherwise write past the core array. An error
    // return leaves core with the new length but its former ids.
    if (length > DAVE_DATA_REPRESENTATION_MAX) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "Maximum number of data representations currently supported are 4");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        // Under a mask of 0x4, {AUTO, XCDR2} becomes {2, 2}: order and count are kept and
        // duplicates are not merged.
        core->value[i] =
                DDS_DataRepresentationQosPolicy_resolve_data_representation_id(idAt(self->value, i), type_mask);
    }
    return DDS_CompressionSettings_to_presentation_qos(&self->compression_settings, &core->compressionSettings);
}

// Copies at most max_count ids. Excess is not an error: a core length of 3 with a max_count of 2
// logs a warning and copies the first two.
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(
        struct DDS_DataRepresentationQosPolicy *self, const struct DAVEDataRepresentationQosPolicy *core,
        DDS_UnsignedLong max_count)
{
    // The core record never holds more than its array; a larger length is not read past it.
    const DDS_UnsignedLong bound = std::min<DDS_UnsignedLong>(max_count, DAVE_DATA_REPRESENTATION_MAX);
    DDS_UnsignedLong count = core->length;
    if (count > bound) {
        DDSLog_messageTemplate(VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_EMPTY_TEMPLATE, "Excess elements in source sequence. Only copying %u elements",
                               static_cast<unsigned>(bound));
        count = bound;
    }
    const auto length = static_cast<DDS_Long>(count);
    if (!DDS_DataRepresentationIdSeq_ensure_length(&self->value, length, length)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s,
                         "could not allocate members for the sequence");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_DataRepresentationIdSeq_get_reference(&self->value, i) = core->value[i];
    }
    return DDS_CompressionSettings_from_presentation_qos(&self->compression_settings, &core->compressionSettings);
}

DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos(
        struct DDS_DataRepresentationQosPolicy *self, const struct DAVEDataRepresentationQosPolicy *core)
{
    // With the record's own length as the limit, nothing is cut unless that length exceeds the
    // core array.
    return DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(self, core, core->length);
}

// ---- Type consistency enforcement ----------------------------------------------------------------

void DDS_TypeConsistencyEnforcementQosPolicy_get_default(struct DDS_TypeConsistencyEnforcementQosPolicy *self)
{
    *self = kConsistencyDefault;
}

DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self)
{
    if (enumText(kConsistencyKinds, self->kind) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "kind");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_equals(const struct DDS_TypeConsistencyEnforcementQosPolicy *left,
                                                           const struct DDS_TypeConsistencyEnforcementQosPolicy *right)
{
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    return recordEquals(kConsistencyMembers, left, right);
}

void DDS_TypeConsistencyEnforcementQosPolicy_save(const struct DDS_TypeConsistencyEnforcementQosPolicy *self,
                                                  const struct DDS_TypeConsistencyEnforcementQosPolicy *base,
                                                  struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_TypeConsistencyEnforcementQosPolicy_save", "type_consistency", kConsistencyMembers, self, base,
               DDS_BOOLEAN_FALSE, context);
}

void DDS_TypeConsistencyEnforcementQosPolicy_print(const struct DDS_TypeConsistencyEnforcementQosPolicy *self,
                                                   const char *description, DDS_UnsignedLong indent)
{
    if (!VOXCdrType_printPreamble(self, description, indent)) {
        return;
    }
    VOXCdrType_printEnum(&self->kind, "DDS_TypeConsistencyKind", indent + 1);
    // The flags come out in the order of kFlags, labelled with their type and not their field
    // name, so that order is what tells them apart in the output.
    for (const auto flag : kFlags) {
        VOXCdrType_printBoolean(&(self->*flag), "DDS_Boolean", indent + 1);
    }
}

DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_match_types(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self, const char *first_name,
        const struct VOXCdrTypeObject *first, const char *second_name, const struct VOXCdrTypeObject *second)
{
    // Without both type objects the comparison falls back to the type names, whatever the kind
    // says; self is not read on that path.
    if (first == nullptr || second == nullptr) {
        // Two missing names match, but one missing name matches nothing, which also keeps null
        // away from strcmp.
        if (first_name == nullptr || second_name == nullptr) {
            return first_name == second_name ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        return std::strcmp(first_name, second_name) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // AUTO is treated like ALLOW here: both ask whether the types are assignable, while DISALLOW
    // demands equal types.
    return self->kind == DDS_DISALLOW_TYPE_COERCION ? DDS_TypeObject_equal(first, second)
                                                    : DDS_TypeObject_is_assignable(first, second);
}

// Core kinds are 0 for DISALLOW and 1 for ALLOW, with no value for AUTO. disallow_auto decides
// what AUTO turns into: zero gives 1, anything else gives 0.
DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
        const struct DDS_TypeConsistencyEnforcementQosPolicy *self,
        struct DAVETypeConsistencyEnforcementQosPolicy *core, DDS_Long disallow_auto)
{
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    switch (self->kind) {
    case DDS_DISALLOW_TYPE_COERCION:
        core->kind = 0;
        break;
    case DDS_ALLOW_TYPE_COERCION:
        core->kind = 1;
        break;
    case DDS_AUTO_TYPE_COERCION:
        core->kind = disallow_auto == 0 ? 1 : 0;
        break;
    default:
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "kind");
        // The error is remembered and not returned at once, so the flags below are still
        // converted, and core keeps its previous kind.
        rc = DDS_RETCODE_BAD_PARAMETER;
        break;
    }
    for (std::size_t i = 0; i < std::size(kFlags); ++i) {
        // Any nonzero flag becomes exactly 1, so a public value of 5 is stored as 1 in the core
        // record.
        core->*kCoreFlags[i] = self->*kFlags[i] != 0 ? 1 : 0;
    }
    return rc;
}

DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
        struct DDS_TypeConsistencyEnforcementQosPolicy *self, const struct DAVETypeConsistencyEnforcementQosPolicy *core)
{
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    // AUTO cannot come back from here: it was stored as 0 or 1 and returns as DISALLOW or ALLOW.
    if (core->kind == 0) {
        self->kind = DDS_DISALLOW_TYPE_COERCION;
    } else if (core->kind == 1) {
        self->kind = DDS_ALLOW_TYPE_COERCION;
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "kind");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    for (std::size_t i = 0; i < std::size(kFlags); ++i) {
        self->*kFlags[i] = core->*kCoreFlags[i];
    }
    return rc;
}

}  // extern "C"
