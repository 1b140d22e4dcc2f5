/*
 * Manages the publish mode policy of a writer: a kind, a flow controller name and a priority, with
 * functions to initialize, copy, compare, check, convert and save it as XML. The name field either
 * points at one of three static constants or holds a string from DDS_String_dup, and the two are
 * told apart by address when the name is released. A policy has to be initialized before it is
 * copied into, reset or finalized, because those calls read the old name pointer. Conversion to
 * the core policy resolves the name to a flow controller through an installed finder function, and
 * conversion back reads the name from that controller.
 */
#include "redevadi/qos/dds_c_qos_publish_mode.h"

#include <atomic>
#include <cstring>

#include "dave/writer/dave_flow_controller.h"
#include "dave/qos/dave_qos_extension.h"
#include "qos/qos_policy_impl.hpp"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

namespace {

// These arrays serve as text and as identities: isBuiltinPointer compares their addresses, so
// defaults must point at these very arrays, not at equal literals elsewhere.
constexpr const char kDefaultName[] = "DDS_DEFAULT_FLOW_CONTROLLER_NAME";
constexpr const char kFixedRateName[] = "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME";
constexpr const char kOnDemandName[] = "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME";

// Shared by the consistency check and the XML output; a kind absent from this table is rejected as
// inconsistent.
constexpr EnumText kKinds[] = {
    {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "SYNCHRONOUS_PUBLISH_MODE_QOS"},
    {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "ASYNCHRONOUS_PUBLISH_MODE_QOS"},
};

// Compares addresses on purpose. A duplicated string with the text of a built-in name still has to
// be freed, and a comparison by text would leak it.
bool isBuiltinPointer(const char *name)
{
    return name == kDefaultName || name == kFixedRateName || name == kOnDemandName;
}

// Compares text, so it also recognizes duplicated built-in names, which isBuiltinPointer does not.
// The name must not be null.
bool isBuiltinName(const char *name)
{
    return std::strcmp(name, kDefaultName) == 0 || std::strcmp(name, kFixedRateName) == 0 ||
           std::strcmp(name, kOnDemandName) == 0;
}

bool isEmpty(const char *name) { return name == nullptr || name[0] == '\0'; }

// Two null names are equal, while null and an empty string differ, even though isEmpty treats both
// as a request for the default controller.
bool namesEqual(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

// How a participant's flow controllers are found by name, installed by the participant's
// flow-controller component (this module does not see participants); none: nothing is found.
std::atomic<DDS_PublishModeFlowControllerFinder> g_finder{nullptr};

DAVEFlowController *findFlowController(DDS_DomainParticipant *participant, const char *name)
{
    // The finder is loaded once into a local, so the null test and the call use the same pointer
    // even if another thread replaces it in between. Acquire pairs with the release store in the
    // setter, making whatever the installing thread wrote beforehand visible here.
    const DDS_PublishModeFlowControllerFinder finder = g_finder.load(std::memory_order_acquire);
    return finder != nullptr && participant != nullptr && name != nullptr ? finder(participant, name) : nullptr;
}

const char *flowControllerName(const DAVEFlowController *controller)
{
    return controller != nullptr ? DAVEFlowController_getName(controller) : nullptr;
}

// Whether some property is named with `prefix` (a property without a name counts as a match).
bool hasPropertyWithPrefix(DDS_PropertyQosPolicy *properties, const char *prefix)
{
    const std::size_t length = std::strlen(prefix);
    const DDS_Long count = DDS_PropertyQosPolicyHelper_get_number_of_properties(properties);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(&properties->value, i);
        if (property == nullptr || property->name == nullptr || std::strncmp(property->name, prefix, length) == 0) {
            return true;
        }
    }
    return false;
}

// Overwrites the name without releasing it, so a caller whose policy may own a string has to call
// DDS_PublishModeQosPolicy_free_name first. The const_cast merely fits the field's type; the text
// must not be modified through it.
void setDefaults(DDS_PublishModeQosPolicy *self)
{
    self->kind = DDS_SYNCHRONOUS_PUBLISH_MODE_QOS;
    self->flow_controller_name = const_cast<char *>(kDefaultName);
    self->priority = DDS_PUBLICATION_PRIORITY_UNDEFINED;
}

}  // namespace

extern "C" {

// The exported pointers share the addresses of the internal arrays, so an application may assign
// one directly to flow_controller_name and the release code will not try to free it.
const char *const DDS_DEFAULT_FLOW_CONTROLLER_NAME = kDefaultName;
const char *const DDS_FIXED_RATE_FLOW_CONTROLLER_NAME = kFixedRateName;
const char *const DDS_ON_DEMAND_FLOW_CONTROLLER_NAME = kOnDemandName;

// Frees the name unless it is one of the static constants, then clears it so that no dangling
// pointer remains. Any other pointer in the field is taken as owned by the policy, so it must be a
// string that DDS_String_free can release.
void DDS_PublishModeQosPolicy_free_name(struct DDS_PublishModeQosPolicy *self)
{
    if (!isBuiltinPointer(self->flow_controller_name)) {
        DDS_String_free(self->flow_controller_name);
    }
    self->flow_controller_name = nullptr;
}

// Works on raw memory, since the old name is not read. Calling it on a policy that already owns a
// duplicated name would lose that string; DDS_PublishModeQosPolicy_get_default is the call for
// resetting such a policy.
void DDS_PublishModeQosPolicy_initialize(struct DDS_PublishModeQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    setDefaults(self);
}

void DDS_PublishModeQosPolicy_get_default(struct DDS_PublishModeQosPolicy *self)
{
    DDS_PublishModeQosPolicy_free_name(self);
    setDefaults(self);
}

void DDS_PublishModeQosPolicy_finalize(struct DDS_PublishModeQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_PublishModeQosPolicy_free_name(self);
}

// Returns self on success and null on a null argument or a failed duplication. In the latter case
// kind and priority already hold the source values and the name is null. The target must be
// initialized, because its old name is compared and possibly freed.
struct DDS_PublishModeQosPolicy *DDS_PublishModeQosPolicy_copy(struct DDS_PublishModeQosPolicy *self,
                                                               const struct DDS_PublishModeQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    self->kind = src->kind;
    self->priority = src->priority;
    // Equal text keeps the existing string and saves an allocation. It also protects a copy of a
    // policy onto itself, where freeing the target's name would destroy the source's name before
    // it is duplicated.
    if (self->flow_controller_name != nullptr && src->flow_controller_name != nullptr &&
        std::strcmp(self->flow_controller_name, src->flow_controller_name) == 0) {
        return self;
    }
    DDS_PublishModeQosPolicy_free_name(self);
    if (src->flow_controller_name == nullptr) {
        return self;
    }
    // Even a static built-in name becomes a separate string here, so the copy's pointer no longer
    // matches the constants and is freed later like any other name.
    self->flow_controller_name = DDS_String_dup(src->flow_controller_name);
    return self->flow_controller_name != nullptr ? self : nullptr;
}

// Both arguments must be non-null. Names compare by text, so a duplicated default name equals the
// static one, but a null name does not equal the default name.
DDS_Boolean DDS_PublishModeQosPolicy_equals(const struct DDS_PublishModeQosPolicy *a,
                                            const struct DDS_PublishModeQosPolicy *b)
{
    return a->kind == b->kind && namesEqual(a->flow_controller_name, b->flow_controller_name) &&
                           a->priority == b->priority
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// The name is looked up for the asynchronous kind, and just when a participant or properties are
// given to look in; with neither, it goes unchecked. A participant takes precedence over
// properties. The early successes skip no needed test: the kind is already known to be
// asynchronous, which passes both the kind and the priority checks below.
DDS_Boolean DDS_PublishModeQosPolicy_is_consistentI(const struct DDS_PublishModeQosPolicy *self,
                                                    DDS_DomainParticipant *participant,
                                                    struct DDS_PropertyQosPolicy *properties)
{
    if ((participant != nullptr || properties != nullptr) && self->kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        const char *name = self->flow_controller_name;
        if (isEmpty(name)) {
            return DDS_BOOLEAN_TRUE;  // the default flow controller
        }
        if (participant != nullptr) {
            // Built-in names get no exemption here: the finder has to return a controller for them
            // too, and without an installed finder every non-empty name fails.
            if (findFlowController(participant, name) == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                                 "flow_controller_name not found");
                return DDS_BOOLEAN_FALSE;
            }
        } else {
            // Here the participant is null, so the outer condition guarantees non-null properties.
            // Built-in names are accepted without any property that configures them.
            if (isBuiltinName(name)) {
                return DDS_BOOLEAN_TRUE;
            }
            // A flow controller configured through properties is named by their common prefix.
            if (!hasPropertyWithPrefix(properties, name)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                                 "flow_controller_name not found");
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    if (enumText(kKinds, self->kind) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "kind");
        return DDS_BOOLEAN_FALSE;
    }
    // A priority needs the asynchronous kind: a synchronous policy passes with the undefined
    // priority and fails with any other value, including the automatic one.
    if (self->priority != DDS_PUBLICATION_PRIORITY_UNDEFINED && self->kind != DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                         "prioritized samples publication must be asynchronous publish kind");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Replaces the finder for the whole process, not per participant; passing null makes later lookups
// find nothing.
void DDS_PublishModeQosPolicy_set_flow_controller_finderI(DDS_PublishModeFlowControllerFinder finder)
{
    g_finder.store(finder, std::memory_order_release);
}

void DDS_PublishModeQosPolicy_to_presentation_qos_policy(const struct DDS_PublishModeQosPolicy *self,
                                                         struct DAVEPublishModeQosPolicy *core,
                                                         DDS_DomainParticipant *participant)
{
    const char *const function = __func__;
    // A null controller is how the core policy expresses synchronous publishing, and the reverse
    // conversion relies on it. It is set first so that every early return leaves a defined value;
    // publicationPriority is written only once a controller is found.
    core->flowController = nullptr;
    if (self->kind != DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        return;
    }
    const bool byDefault = isEmpty(self->flow_controller_name);
    const char *name = byDefault ? kDefaultName : self->flow_controller_name;
    core->flowController = findFlowController(participant, name);
    if (core->flowController != nullptr) {
        core->publicationPriority = self->priority;
        return;
    }
    // The function returns nothing, so a failed lookup shows up as this log message and a null
    // controller.
    if (!DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE)) {
        return;
    }
    if (byDefault) {
        VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function,
                                          "%s: default flow controller not found\n", function);
    } else {
        VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function,
                                          "%s: flow controller name '%s' not found\n", function, name);
    }
}

void DDS_PublishModeQosPolicy_from_presentation_qos_policy(struct DDS_PublishModeQosPolicy *self,
                                                           const struct DAVEPublishModeQosPolicy *core,
                                                           DDS_DomainParticipant *)
{
    if (core->flowController == nullptr) {
        self->kind = DDS_SYNCHRONOUS_PUBLISH_MODE_QOS;
        DDS_PublishModeQosPolicy_free_name(self);
        // A duplicate differs in address from the static constant, so the policy owns it and frees
        // it later.
        self->flow_controller_name = DDS_String_dup(kDefaultName);  // NULL also means the default
        return;
    }
    self->kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    self->priority = core->publicationPriority;
    const char *name = flowControllerName(core->flowController);
    // A controller without a name leaves the policy's previous name in place, although kind and
    // priority have already been updated.
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s, "no flow_controller_name");
        return;
    }
    DDS_PublishModeQosPolicy_free_name(self);
    self->flow_controller_name = DDS_String_dup(name);
}

// Writes nothing if an earlier save step failed, the policy is null, or it equals the base.
// Otherwise the base serves to leave out unchanged name and priority: if they differ just in
// priority, the name element is omitted. With commented set, the whole block is wrapped in an XML
// comment.
void DDS_PublishModeQosPolicy_save(const char *name, const struct DDS_PublishModeQosPolicy *self,
                                   const struct DDS_PublishModeQosPolicy *base, DDS_Boolean commented,
                                   struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_PublishModeQosPolicy_equals(self, base))) {
        return;
    }
    if (commented) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long kind = self->kind;
    // The 0 is a placeholder that is never passed on, since without a base saveEnum receives a
    // null pointer instead.
    const DDS_Long baseKind = base != nullptr ? base->kind : 0;
    if (!saveEnum("DDS_PublishModeQosPolicy_save", name, "kind", kKinds, kind, base != nullptr ? &baseKind : nullptr,
                  context)) {
        return;
    }
    if (base == nullptr || !namesEqual(self->flow_controller_name, base->flow_controller_name)) {
        DDS_XMLHelper_save_string("flow_controller_name", self->flow_controller_name, nullptr, DDS_BOOLEAN_FALSE,
                                  context);
    }
    if (base == nullptr || base->priority != self->priority) {
        // The two special priorities are written by symbolic name, any other value as a number.
        if (self->priority == DDS_PUBLICATION_PRIORITY_AUTOMATIC) {
            DDS_XMLHelper_save_string("priority", "PUBLICATION_PRIORITY_AUTOMATIC", nullptr, DDS_BOOLEAN_FALSE,
                                      context);
        } else if (self->priority == DDS_PUBLICATION_PRIORITY_UNDEFINED) {
            DDS_XMLHelper_save_string("priority", "PUBLICATION_PRIORITY_UNDEFINED", nullptr, DDS_BOOLEAN_FALSE,
                                      context);
        } else {
            DDS_XMLHelper_save_long("priority", self->priority, nullptr, DDS_BOOLEAN_FALSE, context);
        }
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
    if (commented) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

}  // extern "C"
