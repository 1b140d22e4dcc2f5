/*
 * Handles the entity name, service, profile and protocol QoS policies: defaults, copying,
 * comparison and XML output, plus conversion of names and service kinds to and from the core. Name
 * strings are owned by the policy and pass through a few helpers that free, grow or replace them.
 * For names exchanged with the core, the setup function is meant to run first, since reading back
 * needs buffers that already exist. The service policy is compared and saved through a member
 * table, while publisher, subscriber and topic protocol functions come from one macro.
 */
#include "redevadi/qos/dds_c_qos_entity_name.h"

#include <cstring>

#include "dave/qos/dave_qos_entity.h"
#include "qos/qos_policy_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

namespace {

// Counts characters without the terminator, and a name of exactly this length is still accepted.
constexpr std::size_t kMaxName = DDS_ENTITY_NAME_MAX_LENGTH;

bool tooLong(const char *text) { return text != nullptr && std::strlen(text) > kMaxName; }

// NULL equals NULL alone, so a missing name and an empty one are different.
bool sameText(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return std::strcmp(left, right) == 0;
}

// Takes the pointer by reference so that the owner's field is cleared too and cannot be freed or
// read again by mistake.
void freeText(char *&text)
{
    DDS_String_free(text);
    text = nullptr;
}

// A fresh buffer of `length` + 1 bytes for a NULL string; FALSE, with a warning naming `what`,
// when the heap refuses.
bool allocateIfNull(char *&text, DDS_Long length, const char *what)
{
    // An existing string is kept as it is, whatever its size; the requested length matters for new
    // buffers alone.
    if (text != nullptr) {
        return true;
    }
    // A negative length is treated as 0, which leaves room for the terminator and nothing more.
    text = DDS_String_alloc(length < 0 ? 0 : static_cast<std::size_t>(length));
    if (text == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                    DDS_LOG_OUT_OF_RESOURCES_s, what);
        return false;
    }
    // Makes the new buffer a valid empty string, so later calls can measure or compare it.
    text[0] = '\0';
    return true;
}

// Copies a name from the core into a policy string that it may grow to the longest name. FALSE
// (with a warning) when the name is too long or the heap refuses.
bool copyPropertyName(const char *function, char *&target, const char *source, const char *allocationWhat,
                      const char *copyWhat)
{
    // A missing name in the core clears the policy's name as well and counts as success.
    if (source == nullptr) {
        freeText(target);
        return true;
    }
    const std::size_t length = std::strlen(source);
    // Tested before the target is touched, so a name that is too long leaves the old one in place.
    if (length > kMaxName) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, copyWhat);
        return false;
    }
    // The buffer's real size is not recorded, but it holds at least the current text. With "abc"
    // in the target, "ab" is copied in place, while "abcd" makes the buffer grow to kMaxName, even
    // if it had room.
    if (target == nullptr || std::strlen(target) < length) {
        const int ok = target == nullptr ? VOXOsapiHeap_allocateString(&target, kMaxName)
                                         : VOXOsapiHeap_reallocateString(&target, kMaxName);
        if (ok == 0) {
            DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, allocationWhat);
            return false;
        }
    }
    // The extra byte carries the terminator.
    std::memcpy(target, source, length + 1);
    return true;
}

// Shared body for reading names from participant and endpoint properties. The caller passes its
// own function name so that log messages point to the public function and not to this helper.
void fromNames(const char *function, DDS_EntityNameQosPolicy *self, const char *name, const char *roleName,
               const char *nameWhat, const char *roleWhat)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Nothing to do when the policy already points at the very strings it is asked to copy, which
    // also covers names that are NULL on both sides.
    if (self->name == name && self->role_name == roleName) {
        return;
    }
    // A failure here ends the call, so role_name keeps its earlier value. The caller learns of it
    // from the warning alone, as nothing is returned.
    if (!copyPropertyName(function, self->name, name, nameWhat, "copy name")) {
        return;
    }
    copyPropertyName(function, self->role_name, roleName, roleWhat, "copy role_name");
}

// Pairs each service kind with the text used for it; the member table below refers to this list.
constexpr EnumText kServiceTexts[] = {
    {DDS_NO_SERVICE_QOS, "NO_SERVICE_QOS"},
    {DDS_PERSISTENCE_SERVICE_QOS, "PERSISTENCE_SERVICE_QOS"},
    {DDS_QUEUING_SERVICE_QOS, "QUEUING_SERVICE_QOS"},
    {DDS_ROUTING_SERVICE_QOS, "ROUTING_SERVICE_QOS"},
    {DDS_RECORDING_SERVICE_QOS, "RECORDING_SERVICE_QOS"},
    {DDS_REPLAY_SERVICE_QOS, "REPLAY_SERVICE_QOS"},
    {DDS_DATABASE_INTEGRATION_SERVICE_QOS, "DATABASE_INTEGRATION_SERVICE_QOS"},
    {DDS_WEB_INTEGRATION_SERVICE_QOS, "WEB_INTEGRATION_SERVICE_QOS"},
    {DDS_MONITORING_SERVICE_QOS, "MONITORING_SERVICE_QOS"},
};
// Drives both comparison and saving of the service policy. A field added to the policy needs a row
// here, or two policies that differ in it would compare equal and it would be missing from the
// output.
const Member kServiceMembers[] = {
    enumMember("kind", &DDS_ServiceQosPolicy::kind, kServiceTexts),
};

// One range test serves both directions, because the policy and the core use the same numbers for
// a kind.
bool isServiceKind(DDS_Long kind) { return kind >= 0 && kind < DAVE_SERVICE_KIND_COUNT; }

// The protocol element of publishers, subscribers and topics. always_element: the topic's form,
// which writes the element even when the flag is at its default.
void saveEntityProtocol(DDS_Boolean value, const DDS_Boolean *base, DDS_Boolean commented, DDS_Boolean print_private,
                        bool always_element, VOXXMLSaveContext *context)
{
    // Equality with the base wins over everything else: not even the topic's form writes an
    // element then.
    if (saveFailed(context) || (base != nullptr && *base == value)) {
        return;
    }
    // The flag appears if it is set or if private settings were asked for. With no base, a FALSE
    // value and print_private off, a publisher writes nothing and a topic writes an empty protocol
    // element; with TRUE, both write the flag.
    const bool writeFlag = print_private || value != DDS_BOOLEAN_FALSE;
    if (!writeFlag && !always_element) {
        return;
    }
    // Opened after the last early return, so that each comment opened here is also closed below.
    if (commented) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_OPEN_BLOCK, context);
    if (writeFlag) {
        DDS_XMLHelper_save_bool("vendor_specific_entity", value, base, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_CLOSE_BLOCK, context);
    if (commented) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

// Gives the address of a base field, or NULL when there is no base to compare with. It works just
// where a pointer called base is in scope, as it is in the save functions.
#define BASE_OF(MEMBER) (base != nullptr ? &base->MEMBER : nullptr)

}  // namespace

extern "C" {

// ---- Entity name -----------------------------------------------------------------------------------

void DDS_EntityNameQosPolicy_initialize(struct DDS_EntityNameQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Overwrites the pointers without freeing them, so a policy that already holds names has to be
    // finalized first.
    self->name = nullptr;
    self->role_name = nullptr;
}

void DDS_EntityNameQosPolicy_get_default(struct DDS_EntityNameQosPolicy *self)
{
    // By default both names are NULL. The earlier strings are not freed here either.
    DDS_EntityNameQosPolicy_initialize(self);
}

void DDS_EntityNameQosPolicy_finalize(struct DDS_EntityNameQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Both pointers are NULL afterwards, so the policy can be filled again without another
    // initialization.
    freeText(self->name);
    freeText(self->role_name);
}

struct DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_copy(struct DDS_EntityNameQosPolicy *dst,
                                                             const struct DDS_EntityNameQosPolicy *src)
{
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "self" : "from");
        return nullptr;
    }
    // Leaves early so that a string is never replaced from its own buffer.
    if (dst == src) {
        return dst;
    }
    // DDS_String_replace gives NULL both for a NULL source and for a failed copy.
    if (DDS_String_replace(&dst->name, src->name) == nullptr && src->name != nullptr) {
        return nullptr;
    }
    // By now the name has been replaced. If this copy fails, dst holds the new name with no
    // matching role name, although the function returns NULL.
    if (DDS_String_replace(&dst->role_name, src->role_name) == nullptr && src->role_name != nullptr) {
        return nullptr;
    }
    return dst;
}

DDS_Boolean DDS_EntityNameQosPolicy_equals(const struct DDS_EntityNameQosPolicy *a,
                                           const struct DDS_EntityNameQosPolicy *b)
{
    // Two NULL policies are equal, while a NULL and an existing policy are not, even if the latter
    // has no names.
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return sameText(a->name, b->name) && sameText(a->role_name, b->role_name) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_EntityNameQosPolicy_is_consistentI(const struct DDS_EntityNameQosPolicy *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Length is the one thing checked. Missing names are consistent, as is a NULL policy.
    return tooLong(self->name) || tooLong(self->role_name) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

void DDS_EntityNameQosPolicy_save(const char *element, const struct DDS_EntityNameQosPolicy *self,
                                  const struct DDS_EntityNameQosPolicy *base, struct VOXXMLSaveContext *context)
{
    // With a base, the element is left out when both names agree. If either differs, the base's
    // strings go along to the field helper for its own comparison.
    if (saveFailed(context) || self == nullptr || element == nullptr ||
        (base != nullptr && DDS_EntityNameQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string("name", self->name, base != nullptr ? base->name : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string("role_name", self->role_name, base != nullptr ? base->role_name : nullptr,
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Gives the policy and the core record their own buffers ahead of the conversions. Without a
// buffer in the policy, reading a name back fails; without one in the core, the forward conversion
// lends it the policy's string. Returns 0 on success and 1 on failure.
DDS_Long DDS_EntityNameQosPolicy_setup_presentation_policyI(struct DDS_EntityNameQosPolicy *self,
                                                            struct DAVEEntityNameQosPolicy *core, DDS_Long max_length)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "core");
        return 1;
    }
    // Stops at the first refused allocation. Buffers obtained before that stay in place and are
    // released by finalizing the policy and the core record. A max_length of 100 gives buffers of
    // 101 bytes.
    const bool ok = allocateIfNull(self->name, max_length, "entity name") &&
                    allocateIfNull(core->name, max_length, "entity name") &&
                    allocateIfNull(self->role_name, max_length, "entity role_name") &&
                    allocateIfNull(core->roleName, max_length, "entity role_name");
    return ok ? 0 : 1;
}

// Frees the core's strings, so they must belong to the core, as they do after the setup call. A
// string lent by the forward conversion is still the policy's and would be freed twice.
DDS_Long DDS_EntityNameQosPolicy_finalize_presentation_policyI(struct DAVEEntityNameQosPolicy *core)
{
    if (core != nullptr) {
        freeText(core->name);
        freeText(core->roleName);
    }
    return 0;
}

// Passes both names to the core, by copying into a buffer the core already has or by lending the
// policy's string. Returns 1 if either name could not be passed on.
DDS_Long DDS_EntityNameQosPolicy_to_presentation_qos_policy(const struct DDS_EntityNameQosPolicy *self,
                                                            struct DAVEEntityNameQosPolicy *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "core");
        return 1;
    }
    DDS_Long result = 0;
    auto convert = [&result](char *source, char *&target) {
        if (source == nullptr) {
            freeText(target);
        } else if (target == nullptr) {
            target = source;  // borrowed: the core record lives no longer than the policy
        } else if (tooLong(source)) {
            result = 1;
        } else if (target != source) {
            // The room in the target is not tested here. The caller has to provide a buffer of at
            // least the name's length plus one, for instance by calling setup with a max_length
            // that covers it.
            std::memcpy(target, source, std::strlen(source) + 1);
        }
    };
    // The second name is converted even if the first was refused; result remembers either failure.
    convert(self->name, core->name);
    convert(self->role_name, core->roleName);
    return result;
}

DDS_Long DDS_EntityNameQosPolicy_from_presentation_qos_policy(struct DDS_EntityNameQosPolicy *self,
                                                              const struct DAVEEntityNameQosPolicy *core)
{
    // Taken outside the lambda, where __func__ would name the lambda's own call operator in the
    // log.
    const char *const f = __func__;
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "core");
        return 1;
    }
    DDS_Long result = 0;
    auto convert = [&](const char *source, char *&target, const char *what) {
        if (source == nullptr) {
            freeText(target);
        } else if (target == nullptr || tooLong(source)) {
            // Unlike the forward conversion, this one does not lend strings. A name from the core
            // needs a buffer in the policy already, so a skipped setup shows up as result 1.
            result = 1;
        } else if (target != source && !copyPropertyName(f, target, source, what, what)) {
            result = 1;
        }
    };
    convert(core->name, self->name, "name");
    convert(core->roleName, self->role_name, "role_name");
    return result;
}

void DDS_EntityNameQosPolicy_from_participant_property(struct DDS_EntityNameQosPolicy *self,
                                                       const struct DAVEParticipantProperty *property)
{
    // property has to be checked before its fields are read; self is checked in fromNames. The
    // names are copied, so the policy does not depend on the property afterwards.
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "property");
        return;
    }
    fromNames("DDS_EntityNameQosPolicy_from_participant_property", self, property->participantName,
              property->participantRoleName, "participant name", "participant role_name");
}

void DDS_EntityNameQosPolicy_from_endpoint_property(struct DDS_EntityNameQosPolicy *self,
                                                    const struct DAVEEndpointProperty *property)
{
    // Same path as for participants, with the endpoint's own fields and log texts.
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "property");
        return;
    }
    fromNames("DDS_EntityNameQosPolicy_from_endpoint_property", self, property->name, property->roleName, "name",
              "role_name");
}

// ---- Service ---------------------------------------------------------------------------------------

void DDS_ServiceQosPolicy_get_default(struct DDS_ServiceQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->kind = DDS_NO_SERVICE_QOS;
}

void DDS_ServiceQosPolicy_copy(struct DDS_ServiceQosPolicy *dst, const struct DDS_ServiceQosPolicy *src)
{
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "self" : "from");
        return;
    }
    *dst = *src;
}

DDS_Boolean DDS_ServiceQosPolicy_equals(const struct DDS_ServiceQosPolicy *a, const struct DDS_ServiceQosPolicy *b)
{
    // Compares the members listed in kServiceMembers, which is the kind alone.
    return recordEquals<DDS_ServiceQosPolicy>(kServiceMembers, a, b);
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_service_kind(DDS_ServiceQosPolicyKind kind, DDS_Long *core_kind)
{
    // No translation follows, since the numbers are shared; the range test is what keeps an
    // unknown kind out of the core. On failure the output is left unchanged.
    if (core_kind == nullptr || !isServiceKind(kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "service (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core_kind = kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_service_kind(DDS_ServiceQosPolicyKind *kind,
                                                                     DDS_Long core_kind)
{
    // The range is tested on the plain integer, before the cast to the enum, so a number from the
    // core that names no known kind is refused and the policy keeps its value.
    if (kind == nullptr || !isServiceKind(core_kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s,
                         "service (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind = static_cast<DDS_ServiceQosPolicyKind>(core_kind);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_qos_policy(const struct DDS_ServiceQosPolicy *self,
                                                                 struct DAVEServiceQosPolicy *core)
{
    // core is checked here because the address of its kind field is formed below, before the other
    // function could notice a NULL.
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_ServiceQosPolicy_to_presentation_service_kind(self->kind, &core->kind);
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_qos_policy(struct DDS_ServiceQosPolicy *self,
                                                                   const struct DAVEServiceQosPolicy *core)
{
    if (self == nullptr || core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "core");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_ServiceQosPolicy_from_presentation_service_kind(&self->kind, core->kind);
}

void DDS_ServiceQosPolicy_save(const struct DDS_ServiceQosPolicy *self, const struct DDS_ServiceQosPolicy *base,
                               DDS_Boolean commented, struct VOXXMLSaveContext *context)
{
    // Uses the same member table as the comparison, so what counts as different and what gets
    // written stay in step.
    saveRecord("DDS_ServiceQosPolicy_save", "service", kServiceMembers, self, base, commented, context);
}

// ---- Profile ---------------------------------------------------------------------------------------

void DDS_ProfileQosPolicy_initialize(struct DDS_ProfileQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The three sequences must be initialized before the first copy or finalize, since both work
    // on their existing state. Contents from earlier use are not released here.
    DDS_StringSeq_initialize(&self->string_profile);
    DDS_StringSeq_initialize(&self->url_profile);
    self->ignore_user_profile = DDS_BOOLEAN_FALSE;
    self->ignore_environment_profile = DDS_BOOLEAN_FALSE;
    self->ignore_resource_profile = DDS_BOOLEAN_FALSE;
    DDS_StringSeq_initialize(&self->string_profile_dtd);
    self->ignore_is_default_qos_attribute = DDS_BOOLEAN_FALSE;
}

void DDS_ProfileQosPolicy_finalize(struct DDS_ProfileQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Goes through all three sequences even if one of them fails to finalize; the failure is
    // logged and the others are still released.
    for (DDS_StringSeq *sequence : {&self->string_profile, &self->url_profile, &self->string_profile_dtd}) {
        // A loaned sequence belongs to the caller and is left alone.
        if (DDS_StringSeq_has_ownership(sequence) && !DDS_StringSeq_finalize(sequence)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
        }
    }
}

struct DDS_ProfileQosPolicy *DDS_ProfileQosPolicy_copy(struct DDS_ProfileQosPolicy *dst,
                                                       const struct DDS_ProfileQosPolicy *src)
{
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "self" : "from");
        return nullptr;
    }
    // Prevents the sequences from being copied onto themselves.
    if (dst == src) {
        return dst;
    }
    // These flags change before the copies that may fail, and the last flag changes after them.
    // When NULL is returned, dst can therefore hold a mixture of old and new settings and should
    // be finalized or copied again before use.
    dst->ignore_resource_profile = src->ignore_resource_profile;
    dst->ignore_environment_profile = src->ignore_environment_profile;
    dst->ignore_user_profile = src->ignore_user_profile;
    // Stops at the first failed copy, so the sequences after it keep their earlier contents.
    if (DDS_StringSeq_copy(&dst->string_profile, &src->string_profile) == nullptr ||
        DDS_StringSeq_copy(&dst->url_profile, &src->url_profile) == nullptr ||
        DDS_StringSeq_copy(&dst->string_profile_dtd, &src->string_profile_dtd) == nullptr) {
        return nullptr;
    }
    dst->ignore_is_default_qos_attribute = src->ignore_is_default_qos_attribute;
    return dst;
}

DDS_Boolean DDS_ProfileQosPolicy_equals(const struct DDS_ProfileQosPolicy *a, const struct DDS_ProfileQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Every field takes part. A new field has to be added here as well as to copy and save,
    // because the save function skips a policy that this comparison calls equal.
    const bool equal = DDS_StringSeq_equals(&a->string_profile, &b->string_profile) &&
                       DDS_StringSeq_equals(&a->url_profile, &b->url_profile) &&
                       DDS_StringSeq_equals(&a->string_profile_dtd, &b->string_profile_dtd) &&
                       a->ignore_user_profile == b->ignore_user_profile &&
                       a->ignore_environment_profile == b->ignore_environment_profile &&
                       a->ignore_resource_profile == b->ignore_resource_profile &&
                       a->ignore_is_default_qos_attribute == b->ignore_is_default_qos_attribute;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_ProfileQosPolicy_save(const struct DDS_ProfileQosPolicy *self, const struct DDS_ProfileQosPolicy *base,
                               DDS_Boolean commented, struct VOXXMLSaveContext *context)
{
    // An unchanged policy leaves no profile element at all. Past this point at least one field
    // differs from the base, or there is no base.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_ProfileQosPolicy_equals(self, base))) {
        return;
    }
    if (commented) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag("profile", DDS_XML_TAG_OPEN_BLOCK, context);
    // Each field is passed with its counterpart in the base, or NULL without one, so the
    // comparison can be made field by field inside the element.
    DDS_XMLHelper_save_string_seq("string_profile", &self->string_profile, BASE_OF(string_profile), DDS_BOOLEAN_FALSE,
                                  context);
    DDS_XMLHelper_save_string_seq("url_profile", &self->url_profile, BASE_OF(url_profile), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("ignore_user_profile", self->ignore_user_profile, BASE_OF(ignore_user_profile),
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("ignore_environment_profile", self->ignore_environment_profile,
                            BASE_OF(ignore_environment_profile), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("ignore_resource_profile", self->ignore_resource_profile, BASE_OF(ignore_resource_profile),
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string_seq("string_profile_dtd", &self->string_profile_dtd, BASE_OF(string_profile_dtd),
                                  DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("ignore_is_default_qos_attribute", self->ignore_is_default_qos_attribute,
                            BASE_OF(ignore_is_default_qos_attribute), DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("profile", DDS_XML_TAG_CLOSE_BLOCK, context);
    if (commented) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

// ---- Protocol policies ------------------------------------------------------------------------------

#define ENTITY_PROTOCOL_OPERATIONS(TYPE, ALWAYS_ELEMENT) \
    void TYPE##_get_default(struct TYPE *self) \
    { \
        if (self == nullptr) { \
            DDSLog_exceptionFor(#TYPE "_get_default", DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self"); \
            return; \
        } \
        self->vendor_specific_entity = DDS_BOOLEAN_FALSE; \
    } \
    void TYPE##_finalize(struct TYPE *) {} \
    DDS_Boolean TYPE##_equals(const struct TYPE *a, const struct TYPE *b) \
    { \
        if (a == nullptr || b == nullptr) { \
            return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; \
        } \
        return a->vendor_specific_entity == b->vendor_specific_entity ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; \
    } \
    void TYPE##_save(const struct TYPE *self, const struct TYPE *base, DDS_Boolean commented, \
                     DDS_Boolean print_private, struct VOXXMLSaveContext *context) \
    { \
        if (self != nullptr) { \
            saveEntityProtocol(self->vendor_specific_entity, BASE_OF(vendor_specific_entity), commented, \
                               print_private, ALWAYS_ELEMENT, context); \
        } \
    }

// Each line defines get_default, finalize, equals and save for one type. finalize is empty because
// the flag owns no memory. The second argument is true for topics alone, which lets them write a
// protocol element without the flag in it.
ENTITY_PROTOCOL_OPERATIONS(DDS_PublisherProtocolQosPolicy, false)
ENTITY_PROTOCOL_OPERATIONS(DDS_SubscriberProtocolQosPolicy, false)
ENTITY_PROTOCOL_OPERATIONS(DDS_TopicProtocolQosPolicy, true)

void DDS_DomainParticipantProtocolQosPolicy_get_default(struct DDS_DomainParticipantProtocolQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The participant's functions are written out by hand because its save function takes no
    // print_private argument and so does not fit the macro.
    self->vendor_specific_entity = DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantProtocolQosPolicy_equals(const struct DDS_DomainParticipantProtocolQosPolicy *a,
                                                          const struct DDS_DomainParticipantProtocolQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return a->vendor_specific_entity == b->vendor_specific_entity ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DomainParticipantProtocolQosPolicy_save(const struct DDS_DomainParticipantProtocolQosPolicy *self,
                                                 const struct DDS_DomainParticipantProtocolQosPolicy *base,
                                                 DDS_Boolean commented, struct VOXXMLSaveContext *context)
{
    // The base alone decides whether anything is written. A FALSE flag over a TRUE base still
    // produces the element and reaches the boolean helper, whereas the shared function for
    // publishers and subscribers would leave it out unless private settings were requested.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && base->vendor_specific_entity == self->vendor_specific_entity)) {
        return;
    }
    if (commented) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_bool("vendor_specific_entity", self->vendor_specific_entity, BASE_OF(vendor_specific_entity),
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_CLOSE_BLOCK, context);
    if (commented) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

}  // extern "C"
