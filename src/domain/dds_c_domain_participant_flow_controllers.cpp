/* The participant's flow controllers: the default property, the builtin controllers, the public
 * create/delete/lookup/list operations and the controllers made from token-bucket properties. */
#include "domain/dds_c_domain_participant_flow_controllers_impl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "common/sequence_impl.hpp"
#include "dave/writer/dave_flow_controller.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/xml_object.h"

// Record behind the application's DDS_FlowController handle, paired with one core controller:
// DDS_FlowController_createI stores the core here and this record as the core's user object, so
// each can be reached from the other. The name, the scheduling policy and the token-bucket values
// are read back from the core, not from here.
struct DDS_FlowControllerImpl {
    // Null between newFacade and the registry's creation call; a record whose core could not be
    // created is deleted again and not handed out.
    DAVEFlowController *core;
    // The participant's component whose registry holds the core. Deletion compares it with the
    // calling participant's component, and the participant itself is reached through it.
    struct DDS_DomainParticipantFlowControllers *component;
    DDS_Boolean is_vendor_specific;  // the creation property's, fixed for the controller's life
    /* The application's area behind the record (the participant's flow-controller user-object
     * settings; NULL for size 0), handed out once asserted, and the block's alignment. */
    void *user_object;
    // False from creation until DDS_FlowController_assert_user_objectI sets it; until then the
    // getter answers NULL even if the area exists.
    DDS_Boolean user_object_asserted;
    // Must be the value given to operator new, because deleteFacade passes it to the matching
    // operator delete.
    std::size_t block_alignment;
};

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_FlowControllerSeq, DDS_FlowControllerPtr)

const struct DDS_FlowControllerProperty_t DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT = {
    DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, 0, {1, 0}, -1}, DDS_BOOLEAN_FALSE};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// The prefix stays part of the controller's name: the property
// dds.flow_controller.token_bucket.slow.scheduling_policy configures the controller named
// dds.flow_controller.token_bucket.slow.
constexpr const char *kTokenBucketPrefix = "dds.flow_controller.token_bucket.";
// Compared with the length of the whole name, prefix included.
constexpr std::size_t kNameLengthMax = 2147483519u;

/* The component of a participant: the one in its record. */
DDS_DomainParticipantFlowControllers *componentOf(DDS_DomainParticipant *participant)
{
    return participant != nullptr ? DDS_DomainParticipant_get_flow_controllersI(participant) : nullptr;
}

/* The scheduling policy as the 32-bit code the application stored: any value may be there, and
 * one outside the enumeration must not be read as the enumeration. */
int32_t schedulingCode(const DDS_FlowControllerProperty_t &p)
{
    // The copy reads the raw bits, so a stored 77 comes out as 77 and can be refused by
    // knownScheduling; the assertion keeps the copy from reading past the field.
    int32_t code = 0;
    static_assert(sizeof(code) == sizeof(p.scheduling_policy), "a 32-bit enumeration");
    std::memcpy(&code, &p.scheduling_policy, sizeof(code));
    return code;
}

// A plain range test, which relies on RR and HPF being the two ends of the enumeration with no
// gaps between them.
bool knownScheduling(int32_t code)
{
    return code >= DDS_RR_FLOW_CONTROLLER_SCHED_POLICY && code <= DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY;
}

/* A period counts as infinite when either of its fields says so. */
bool periodInfinite(const DDS_Duration_t &period)
{
    return period.sec == DDS_DURATION_INFINITE_SEC || period.nanosec == DDS_DURATION_INFINITE_NSEC ||
           period.nanosec == 0xFFFFFFFFu;
}

/* The core form; every negative count is unlimited, -1 to the core, and an infinite period is
 * the core's infinite period whichever field said so. */
DAVEFlowControllerProperty toCore(const DDS_FlowControllerProperty_t &p)
{
    // For example -5 and -1 both become -1, while 0 and positive counts pass unchanged.
    const auto count = [](DDS_Long value) { return value < 0 ? -1 : value; };
    // The vendor-specific flag has no place in this form; it travels to the registry as a separate
    // argument at creation.
    DAVEFlowControllerProperty core{};
    core.schedulingPolicy = schedulingCode(p);
    core.maxTokens = count(p.token_bucket.max_tokens);
    core.tokensAddedPerPeriod = count(p.token_bucket.tokens_added_per_period);
    core.tokensLeakedPerPeriod = count(p.token_bucket.tokens_leaked_per_period);
    // Both core fields are set from one decision, so {infinite, 0} and {0, infinite} reach the
    // core as the same period and no half-infinite value does.
    const bool infinite = periodInfinite(p.token_bucket.period);
    core.periodSec = infinite ? DDS_DURATION_INFINITE_SEC : p.token_bucket.period.sec;
    core.periodNanosec = infinite ? DDS_DURATION_INFINITE_NSEC : p.token_bucket.period.nanosec;
    core.bytesPerToken = count(p.token_bucket.bytes_per_token);
    return core;
}

// Upper end of a finite period, inclusive: 31536000 s and 0 ns is accepted, 31536000 s and 1 ns is
// not.
constexpr DDS_Long kPeriodSecMax = 31536000;  // one year

// Counterpart of toCore. It does not check the scheduling code, so the code must come from a
// controller the core accepted or be checked first, as
// DDS_FlowControllerProperty_from_presentation_qos does.
void fromCore(DDS_FlowControllerProperty_t &p, const DAVEFlowControllerProperty &core)
{
    p.scheduling_policy = static_cast<DDS_FlowControllerSchedulingPolicy>(core.schedulingPolicy);
    p.token_bucket.max_tokens = core.maxTokens;
    p.token_bucket.tokens_added_per_period = core.tokensAddedPerPeriod;
    p.token_bucket.tokens_leaked_per_period = core.tokensLeakedPerPeriod;
    p.token_bucket.period.sec = core.periodSec;
    p.token_bucket.period.nanosec = core.periodNanosec;
    // Normalizes to the public constant, so a caller sees one form of the infinite period even if
    // the core set just one field to it.
    if (periodInfinite(p.token_bucket.period)) {
        p.token_bucket.period = DDS_DURATION_INFINITE;
    }
    p.token_bucket.bytes_per_token = core.bytesPerToken;
}

// Goes from a core controller to its record. The result is null for a core whose user object has
// not been set yet, which is the case until the last step of DDS_FlowController_createI.
DDS_FlowController *facadeOf(DAVEFlowController *core)
{
    return static_cast<DDS_FlowController *>(DAVEFlowController_getUserObject(core));
}

/* A controller's record and, behind it in the same block, the room the participant's
 * flow-controller user-object settings ask for (at their alignment); NULL when out of memory. */
DDS_FlowController *newFacade(DDS_DomainParticipantFlowControllers *component, DDS_Boolean vendor_specific)
{
    DDS_UserObjectQosPolicy policy;
    // The defaults are filled in first, so the policy holds defined values before the
    // participant's settings are fetched.
    DDS_UserObjectQosPolicy_get_default(&policy);
    DDS_DomainParticipant_get_user_object_qosI(component->participant, &policy);
    const DDS_UserObjectSettings_t &settings = policy.flow_controller_user_object;
    // A zero or negative size means no user area; the alignment setting is then ignored as well.
    const std::size_t size = settings.size > 0 ? static_cast<std::size_t>(settings.size) : 0u;
    const std::size_t wanted = size > 0 && settings.alignment > 0 ? static_cast<std::size_t>(settings.alignment) : 1u;
    // The larger of the two alignments serves both the record and the area. Aligned operator new
    // requires a power of two, so the alignment in the settings must be one.
    const std::size_t alignment = std::max<std::size_t>(alignof(DDS_FlowControllerImpl), wanted);
    // Rounds the record's size up to the next multiple of the alignment. If the record took 48
    // bytes and the alignment were 64, the offset would be (48 + 63) / 64 * 64 = 64, and a
    // 100-byte area would make a block of 164 bytes.
    const std::size_t offset = (sizeof(DDS_FlowControllerImpl) + alignment - 1) / alignment * alignment;
    // The nothrow form reports exhaustion as null, which the caller turns into a failed creation
    // instead of an exception.
    void *block = ::operator new(size > 0 ? offset + size : sizeof(DDS_FlowControllerImpl), std::align_val_t(alignment),
                                 std::nothrow);
    if (block == nullptr) {
        return nullptr;
    }
    void *area = size > 0 ? static_cast<char *>(block) + offset : nullptr;
    // The application finds its area zero-filled when it first asks for it.
    if (area != nullptr) {
        std::memset(area, 0, size);
    }
    // Built in place at the start of the block, so the record's address is also the address to
    // free. The core stays null until the caller has created it.
    return new (block) DDS_FlowControllerImpl{nullptr, component, vendor_specific, area, DDS_BOOLEAN_FALSE, alignment};
}

// Frees the record together with the user area behind it; the core controller is not touched and
// has to be dealt with by the caller. Null is accepted.
void deleteFacade(DDS_FlowController *facade)
{
    if (facade == nullptr) {
        return;
    }
    // Read before the destructor runs, since the record's fields may not be used afterwards.
    const std::size_t alignment = facade->block_alignment;
    facade->~DDS_FlowControllerImpl();
    ::operator delete(facade, std::align_val_t(alignment));
}

/* Builtin controllers in creation order. */
struct Builtin {
    // Points at the name variable rather than at the text, so the table does not depend on the
    // name's value when it is set up; the name is read at each use.
    const char *const *name;
    DDS_Long leaked;
    DDS_Long periodSec;
    DDS_UnsignedLong periodNanosec;
};
// What a row does not give comes from DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT: EDF scheduling with
// unlimited max_tokens, tokens_added_per_period and bytes_per_token. The last row's 2147483647
// seconds lies far above kPeriodSecMax, so it passes the consistency check only as the infinite
// period.
const Builtin kBuiltins[] = {
    {&DDS_DEFAULT_FLOW_CONTROLLER_NAME, 0, 60, 0},
    {&DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, -1, 1, 0},
    {&DDS_ON_DEMAND_FLOW_CONTROLLER_NAME, -1, 2147483647, 2147483647u},
};

bool startsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Linear search in which the first property of that name wins. A property present without a value
// yields an empty text, so null means only that the key is absent. The text belongs to the
// property sequence and must not outlive it.
const char *valueOf(const DDS_PropertyQosPolicy *properties, const std::string &key)
{
    // The constness is cast away just for the sequence accessors; the loop only reads.
    auto *seq = const_cast<DDS_PropertySeq *>(&properties->value);
    const DDS_Long length = DDS_PropertySeq_get_length(seq);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        if (p->name != nullptr && key == p->name) {
            return p->value != nullptr ? p->value : "";
        }
    }
    return nullptr;
}

// Accepts three exact, case-sensitive spellings for each policy. On an unknown text the output is
// left alone, so the caller's earlier policy stays in force.
bool readSchedulingPolicy(const char *text, DDS_FlowControllerSchedulingPolicy *policy)
{
    static const std::pair<const char *, DDS_FlowControllerSchedulingPolicy> kNames[] = {
        {"RR_FLOW_CONTROLLER_SCHED_POLICY", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"DDS_RR_FLOW_CONTROLLER_SCHED_POLICY", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"ROUND_ROBIN", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"EDF_FLOW_CONTROLLER_SCHED_POLICY", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"EARLIEST_DEADLINE_FIRST", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"HPF_FLOW_CONTROLLER_SCHED_POLICY", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
        {"DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
        {"HIGHEST_PRIORITY_FIRST", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
    };
    for (const auto &[name, value] : kNames) {
        if (std::strcmp(text, name) == 0) {
            *policy = value;
            return true;
        }
    }
    return false;
}

/* Applies the token-bucket keys of controller `name` to `property`; false on a structural failure. */
bool applyKeys(const DDS_PropertyQosPolicy *properties, const std::string &name, DDS_FlowControllerProperty_t &property)
{
    // Log messages carry the name of the public operation instead of this helper's.
    constexpr const char *function = "DDS_DomainParticipant_setup_flow_controllers";
    // Ties a key suffix to the field it sets and to the warning for an unreadable value, so that
    // one loop can handle the signed integer keys.
    struct IntegerKey {
        const char *suffix;
        DDS_Long *member;
        const char *error;
    };
    // The seconds go through a local DDS_Long, because the table needs a DDS_Long to point at; the
    // value is written back after the loop.
    DDS_Long periodSec = property.token_bucket.period.sec;
    const IntegerKey integers[] = {
        {".token_bucket.max_tokens", &property.token_bucket.max_tokens, "error reading token_bucket.max_tokens"},
        {".token_bucket.tokens_added_per_period", &property.token_bucket.tokens_added_per_period,
         "error reading token_bucket.tokens_added_per_period"},
        {".token_bucket.tokens_leaked_per_period", &property.token_bucket.tokens_leaked_per_period,
         "error reading token_bucket.tokens_leaked_per_period"},
        {".token_bucket.period.sec", &periodSec, "error reading token_bucket.period.sec"},
    };
    std::string key;
    try {
        key.reserve(name.size() + 128);
        key = name + ".scheduling_policy";
    } catch (const std::bad_alloc &) {
        // Running out of memory here makes the whole setup stop, whereas an unreadable value below
        // costs a warning and leaves that one field as it was.
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "flow controller property string");
        return false;
    }
    // An absent key changes nothing, so the property keeps what the caller put in: the existing
    // controller's value or the participant's default.
    if (const char *value = valueOf(properties, key)) {
        if (!readSchedulingPolicy(value, &property.scheduling_policy)) {
            DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "invalid value for scheduling policy");
        }
    }
    for (const IntegerKey &k : integers) {
        key = name + k.suffix;
        if (const char *value = valueOf(properties, key)) {
            VOXXMLContext context{};
            // Parsing goes into a copy, so a failed conversion cannot leave a damaged value in the
            // property.
            DDS_Long read = *k.member;
            DDS_XMLHelper_str_to_int(&read, value, &context);
            if (context.error != 0) {
                DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, k.error);
            } else {
                *k.member = read;
            }
        }
    }
    // Seconds and nanoseconds are independent keys. Starting from {1 s, 0 ns}, a nanosec of
    // 100000000 alone gives 1.1 s; for 100 ms the sec key must be set to 0 as well. Starting from
    // an infinite period, changing one field leaves the other infinite, and so the whole period.
    property.token_bucket.period.sec = periodSec;
    key = name + ".token_bucket.period.nanosec";
    if (const char *value = valueOf(properties, key)) {
        VOXXMLContext context{};
        // Handled apart from the table because this field is unsigned and needs the unsigned
        // converter.
        DDS_UnsignedLong read = property.token_bucket.period.nanosec;
        DDS_XMLHelper_str_to_unsigned_int(&read, value, &context);
        if (context.error != 0) {
            DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "error reading token_bucket.period.nanosec");
        } else {
            property.token_bucket.period.nanosec = read;
        }
    }
    key = name + ".token_bucket.bytes_per_token";
    if (const char *value = valueOf(properties, key)) {
        VOXXMLContext context{};
        DDS_Long read = property.token_bucket.bytes_per_token;
        DDS_XMLHelper_str_to_int(&read, value, &context);
        if (context.error != 0) {
            DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "error reading token_bucket.bytes_per_token");
        } else {
            // Only the text's conversion has been checked so far; the range is judged when the
            // property is set on a controller or used to create one.
            property.token_bucket.bytes_per_token = read;
        }
    }
    return true;
}

// Translates the core's return codes. A code without a case of its own, such as
// VOX_RETCODE_ALREADY_EXISTS, becomes the general error.
DDS_ReturnCode_t toDds(VOXReturnCode_t rc)
{
    switch (rc) {
    case VOX_RETCODE_OK:
        return DDS_RETCODE_OK;
    case VOX_RETCODE_PRECONDITION_NOT_MET:
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    case VOX_RETCODE_BAD_PARAMETER:
        return DDS_RETCODE_BAD_PARAMETER;
    case VOX_RETCODE_IMMUTABLE_POLICY:
        return DDS_RETCODE_IMMUTABLE_POLICY;
    case VOX_RETCODE_INCONSISTENT_POLICY:
        return DDS_RETCODE_INCONSISTENT_POLICY;
    case VOX_RETCODE_OUT_OF_RESOURCES:
        return DDS_RETCODE_OUT_OF_RESOURCES;
    default:
        return DDS_RETCODE_ERROR;
    }
}

}  // namespace

extern "C" {

/* The core form of a property: the scheduling policy must be one the core knows; a negative count
 * is unlimited, -1 to the core. */
DDS_ReturnCode_t DDS_FlowControllerProperty_to_presentation_qos(const struct DDS_FlowControllerProperty_t *property,
                                                                struct DAVEFlowControllerProperty *core_property)
{
    if (property == nullptr || core_property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         property == nullptr ? "property" : "core_property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only the scheduling policy is judged here. Ranges of periods and counts belong to
    // DDS_FlowControllerProperty_is_consistentI, which the callers run first. On a refusal the
    // output is not written.
    if (!knownScheduling(schedulingCode(*property))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "schedPolicy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core_property = toCore(*property);
    return DDS_RETCODE_OK;
}

/* Back from the core form; the vendor-specific flag is the property's own and is left. */
DDS_ReturnCode_t DDS_FlowControllerProperty_from_presentation_qos(struct DDS_FlowControllerProperty_t *property,
                                                                  const struct DAVEFlowControllerProperty *core_property)
{
    if (property == nullptr || core_property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         property == nullptr ? "property" : "core_property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Checked before anything is written, so a refused core form leaves the property as it was.
    if (core_property->schedulingPolicy < DDS_RR_FLOW_CONTROLLER_SCHED_POLICY ||
        core_property->schedulingPolicy > DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "scheduling_policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    fromCore(*property, *core_property);
    return DDS_RETCODE_OK;
}

void DDS_FlowControllerProperty_get_defaultI(DDS_FlowControllerProperty_t *self)
{
    if (self != nullptr) {
        *self = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    }
}

// A plain structure assignment is enough, as the property holds only values and no memory of its
// own.
DDS_ReturnCode_t DDS_FlowControllerProperty_copy(DDS_FlowControllerProperty_t *self,
                                                 const DDS_FlowControllerProperty_t *source)
{
    if (self == nullptr || source == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *source;
    return DDS_RETCODE_OK;
}

// Checks the ranges of a property, logs the first fault found in the order period,
// bytes_per_token, max_tokens, tokens_added_per_period, and reports false for it. The participant
// may be null; the token size is then checked against the fixed floor.
DDS_Boolean DDS_FlowControllerProperty_is_consistentI(const DDS_FlowControllerProperty_t *self,
                                                      DDS_DomainParticipant *participant)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_FlowControllerTokenBucketProperty_t &b = self->token_bucket;
    /* A token must carry more than the participant's largest RTPS overhead; without one
     * configured, at least 1024 bytes. */
    const DDS_Long overhead = participant != nullptr ? DDS_DomainParticipant_get_participant_max_rtps_overheadI(participant)
                                                     : -1;
    // The floor itself is too small. Without a configured overhead it is 1023, so 1024 bytes is
    // the least accepted; with an overhead of 512 the least is 513.
    const DDS_Long tokenFloor = overhead < 0 ? 1023 : overhead;
    const DDS_Duration_t &period = b.period;
    // A finite period must be above zero, at most kPeriodSecMax, and have less than a full second
    // in its nanoseconds: {0, 0} and {1, 1000000000} are both out of range. The infinite test
    // comes first because its field values would fail these limits.
    const bool periodInRange = periodInfinite(period) ||
                               (period.sec >= 0 && period.nanosec < 1000000000u &&
                                (period.sec > 0 || period.nanosec > 0) &&
                                (period.sec < kPeriodSecMax || (period.sec == kPeriodSecMax && period.nanosec == 0)));
    // The scheduling policy is not judged here: the conversion to the core refuses an unknown one.
    const char *fault = nullptr;
    // Zero is refused for max_tokens and tokens_added_per_period, but tokens_leaked_per_period may
    // be zero. A negative count passes as unlimited, except in bytes_per_token, where only
    // DDS_LENGTH_UNLIMITED does: -5 there is below the floor and is a fault.
    if (!periodInRange) {
        fault = "period";
    } else if (b.bytes_per_token != DDS_LENGTH_UNLIMITED && b.bytes_per_token <= tokenFloor) {
        fault = "bytes_per_token";
    } else if (b.max_tokens == 0) {
        fault = "max_tokens";
    } else if (b.tokens_added_per_period == 0) {
        fault = "tokens_added_per_period";
    }
    if (fault != nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_POLICY_s, fault);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* The core flow controller of the participant's flow controller of that name. */
static DAVEFlowController *findCoreFlowController(DDS_DomainParticipant *participant, const char *name)
{
    return DDS_FlowController_get_presentation_flow_controllerI(DDS_FlowController_lookupI(participant, name));
}

// Prepares the component before any controller is created in it. On a failure to create the
// registry the component stays zeroed apart from the default property, and finalizing it then has
// no registry to release.
DDS_ReturnCode_t DDS_DomainParticipantFlowControllers_initialize(DDS_DomainParticipantFlowControllers *self,
                                                                 DDS_DomainParticipant *participant)
{
    if (self == nullptr || participant == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Clears whatever the memory held, so the structure must not own a registry already when this
    // is called.
    std::memset(self, 0, sizeof(*self));
    DDS_FlowControllerProperty_get_defaultI(&self->default_flowcontroller_property);
    self->registry = DAVEFlowControllerRegistry_new();
    if (self->registry == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "flow controller registry");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Needed from the first creation on: newFacade asks this participant for the user-object
    // settings.
    self->participant = participant;
    /* Writer QoS checks and conversions find flow controllers by name through this. */
    DDS_PublishModeQosPolicy_set_flow_controller_finderI(findCoreFlowController);
    return DDS_RETCODE_OK;
}

// Releases every controller still registered, builtin or not, without asking the core whether it
// is in use. Handles held by the application are dead afterwards.
void DDS_DomainParticipantFlowControllers_finalize(DDS_DomainParticipantFlowControllers *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->registry != nullptr) {
        // The first call only counts, the second fills an array of that size.
        const int32_t count = DAVEFlowControllerRegistry_list(self->registry, nullptr, 0);
        std::vector<DAVEFlowController *> all(static_cast<std::size_t>(count));
        DAVEFlowControllerRegistry_list(self->registry, all.data(), count);
        // The records go first because they are reachable only through their cores, which must
        // still exist at this point.
        for (DAVEFlowController *core : all) {
            deleteFacade(facadeOf(core));
        }
        DAVEFlowControllerRegistry_delete(self->registry);
    }
    // With the registry pointer cleared, a second call finds nothing left to release.
    std::memset(self, 0, sizeof(*self));
}

// Lowest creation step, used once a property has been checked for consistency: it does not check
// the ranges itself. It converts the property, allocates the record, creates the core and then
// links the two. Each failure undoes the steps before it and returns null.
DDS_FlowController *DDS_FlowController_createI(DDS_DomainParticipant *participant, const char *name,
                                              DDS_Boolean builtin, const DDS_FlowControllerProperty_t *property)
{
    DDS_DomainParticipantFlowControllers *component = componentOf(participant);
    if (component == nullptr || name == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         component == nullptr ? "participant" : (name == nullptr ? "name" : "property"));
        return nullptr;
    }
    DAVEFlowControllerProperty core{};
    if (DDS_FlowControllerProperty_to_presentation_qos(property, &core) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "FlowController property");
        return nullptr;
    }
    // The record is allocated before the core, so running out of memory here leaves nothing in the
    // registry to undo.
    DDS_FlowController *facade = newFacade(component, property->is_vendor_specific);
    if (facade == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "flow controller");
        return nullptr;
    }
    VOXReturnCode_t rc = VOX_RETCODE_OK;
    // A builtin is marked in the core even though its property says not vendor specific. The
    // record keeps the property's own flag, so reading a builtin's property back still reports
    // false.
    const bool marked = builtin || property->is_vendor_specific;  // the library's own controllers
    facade->core = DAVEFlowControllerRegistry_create(component->registry, name, marked ? VOX_TRUE : VOX_FALSE, &core,
                                                     &rc);
    // The return code only selects the log text, separating a duplicate name from other failures;
    // the caller sees null in both cases.
    if (facade->core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s,
                         rc == VOX_RETCODE_ALREADY_EXISTS ? "name not unique" : "pres flow controller");
        deleteFacade(facade);
        return nullptr;
    }
    // Completes the pair. From here on lookups and listings can turn the core back into this
    // record.
    DAVEFlowController_setUserObject(facade->core, facade);
    return facade;
}

// Null counts as already destroyed and returns OK.
DDS_ReturnCode_t DDS_FlowController_destroyI(DDS_FlowController *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The core goes first because the registry may refuse. The record is then kept, so the
    // application's handle stays usable and the deletion can be tried again.
    const VOXReturnCode_t rc = DAVEFlowControllerRegistry_destroy(self->component->registry, self->core);
    if (rc != VOX_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEFlowController");
        return toDds(rc);
    }
    deleteFacade(self);
    return DDS_RETCODE_OK;
}

// Looks the name up in the participant's registry and returns the record of the core found. Null
// covers an unknown name as well as a null argument, and nothing is logged.
DDS_FlowController *DDS_FlowController_lookupI(DDS_DomainParticipant *participant, const char *name)
{
    DDS_DomainParticipantFlowControllers *component = componentOf(participant);
    if (component == nullptr || name == nullptr) {
        return nullptr;
    }
    DAVEFlowController *core = DAVEFlowControllerRegistry_lookup(component->registry, name);
    return core != nullptr ? facadeOf(core) : nullptr;
}

// Fills the caller's sequence with handles to the participant's controllers, builtin ones
// included. The handles are not copies: they stay owned by the participant and end when their
// controller is deleted.
DDS_ReturnCode_t DDS_FlowController_getAllFlowControllersI(DDS_DomainParticipant *participant,
                                                          DDS_FlowControllerSeq *flow_controllers)
{
    DDS_DomainParticipantFlowControllers *component = componentOf(participant);
    if (component == nullptr || flow_controllers == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, component == nullptr ? "participant" : "flow_controllers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    const dds::ActivityScope activity(dds::activityOf(participant), DDS_ACTIVITY_LOOKUP_FLOWCONTROLLER_s, "ALL");
    if (!DDS_DomainParticipant_is_operation_legalI(participant, participant->entity._ea, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const int32_t count = DAVEFlowControllerRegistry_list(component->registry, nullptr, 0);
    std::vector<DAVEFlowController *> all(static_cast<std::size_t>(count));
    // The second answer is capped by the first count, so a larger one cannot lead the loop past
    // the end of the array.
    const int32_t listed = std::min(count, DAVEFlowControllerRegistry_list(component->registry, all.data(), count));
    /* An owning sequence grows to hold them all; a loaned one keeps those that fit. */
    const bool owned = DDS_FlowControllerSeq_has_ownership(flow_controllers);
    if (owned && DDS_FlowControllerSeq_get_maximum(flow_controllers) < listed &&
        !DDS_FlowControllerSeq_set_maximum(flow_controllers, listed)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "sequence maximum");
        return DDS_RETCODE_ERROR;
    }
    // With three controllers and a loaned sequence of maximum two, two are stored and the call
    // ends with DDS_RETCODE_OUT_OF_RESOURCES; an owning sequence has been grown to three by now.
    const int32_t fitting = std::min(listed, DDS_FlowControllerSeq_get_maximum(flow_controllers));
    // The length must be set before the loop, which writes through references to existing
    // elements.
    if (!DDS_FlowControllerSeq_set_length(flow_controllers, fitting)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (int32_t i = 0; i < fitting; ++i) {
        DDS_FlowController *fc = facadeOf(all[static_cast<std::size_t>(i)]);
        if (fc == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "ddsFlowController conversion");
            return DDS_RETCODE_ERROR;
        }
        *DDS_FlowControllerSeq_get_reference(flow_controllers, i) = fc;
    }
    // The elements that fit are already stored, so a caller with a loaned sequence can use them
    // despite the return code. An owning sequence gets here only if its maximum is still too small
    // after growing.
    if (fitting < listed) {
        if (owned) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "length inconsistent with max_length");
            return DDS_RETCODE_ERROR;
        }
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// Gives the caller a copy, so changing it has no effect on the participant until it is passed to
// the setter.
DDS_ReturnCode_t DDS_DomainParticipant_get_default_flowcontroller_property(DDS_DomainParticipant *self,
                                                                           DDS_FlowControllerProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "FlowController");
    DDS_DomainParticipantFlowControllers *component = componentOf(self);
    if (component == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_FlowControllerProperty_copy(property, &component->default_flowcontroller_property);
}

// Sets what later creations use when they are given DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT.
// Controllers that exist already keep their properties.
DDS_ReturnCode_t DDS_DomainParticipant_set_default_flowcontroller_property(DDS_DomainParticipant *self,
                                                                           const DDS_FlowControllerProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "FlowController");
    DDS_DomainParticipantFlowControllers *component = componentOf(self);
    if (component == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The constant is recognized by its address and stands for the participant's current default,
    // so there is nothing to change. A copy of the constant has another address and is stored like
    // any other property.
    if (property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT) {
        return DDS_RETCODE_OK;
    }
    if (!DDS_FlowControllerProperty_is_consistentI(property, self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    return DDS_FlowControllerProperty_copy(&component->default_flowcontroller_property, property);
}

// Shared by the public creation and the builtin setup: resolves the default, checks consistency
// and passes the result to DDS_FlowController_createI.
DDS_FlowController *DDS_DomainParticipant_create_flowcontrollerI(DDS_DomainParticipant *self, const char *name,
                                                                 DDS_Boolean builtin,
                                                                 const DDS_FlowControllerProperty_t *property)
{
    if (self == nullptr || name == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (name == nullptr ? "name" : "property"));
        return nullptr;
    }
    DDS_DomainParticipantFlowControllers *component = componentOf(self);
    if (component == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Again a comparison of addresses: only the constant itself selects the participant's default,
    // while a property with equal contents is used as given.
    const DDS_FlowControllerProperty_t &used =
            property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT ? component->default_flowcontroller_property : *property;
    if (!DDS_FlowControllerProperty_is_consistentI(&used, self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
        return nullptr;
    }
    return DDS_FlowController_createI(self, name, builtin, &used);
}

// Controllers made here are passed on as not builtin. They carry the library's mark only if the
// property sets is_vendor_specific.
DDS_FlowController *DDS_DomainParticipant_create_flowcontroller(DDS_DomainParticipant *self, const char *name,
                                                                const DDS_FlowControllerProperty_t *property)
{
    if (self == nullptr || name == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (name == nullptr ? "name" : "property"));
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "FlowController");
    DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontrollerI(self, name, DDS_BOOLEAN_FALSE, property);
    if (fc == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "flow controller");
    }
    return fc;
}

// Deletes a controller of this participant. The core may refuse, in which case its code is
// returned and the handle remains valid.
DDS_ReturnCode_t DDS_DomainParticipant_delete_flowcontroller(DDS_DomainParticipant *self, DDS_FlowController *fc)
{
    if (self == nullptr || fc == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "fc");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_e, "FlowController");
    DDS_DomainParticipantFlowControllers *component = componentOf(self);
    // The component identifies the owner. Without this test, a controller could be deleted through
    // a participant it does not belong to. Reading the field requires that fc has not been deleted
    // before.
    if (component == nullptr || fc->component != component) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "fc (of another participant)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_FlowController_destroyI(fc);
}

// Returns the existing handle and not a new one, so nothing has to be released after a lookup.
DDS_FlowController *DDS_DomainParticipant_lookup_flowcontroller(DDS_DomainParticipant *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_FLOWCONTROLLER_s, name);
    return DDS_FlowController_lookupI(self, name);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_flowcontrollers(DDS_DomainParticipant *self,
                                                           DDS_FlowControllerSeq *flow_controllers)
{
    if (self == nullptr || flow_controllers == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "flow_controllers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_FlowController_getAllFlowControllersI(self, flow_controllers);
}

// Returns 0 on success and 1 at the first failure. Controllers created before the failure remain,
// to be removed by the matching delete function or by finalizing the component.
int DDS_DomainParticipant_createBuiltinFlowControllersI(DDS_DomainParticipant *self)
{
    for (const Builtin &b : kBuiltins) {
        // Each round starts from the constant's contents, so one row's values do not carry over to
        // the next. Being a copy, the property is taken as it is and not replaced by the
        // participant's default.
        DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        property.token_bucket.tokens_leaked_per_period = b.leaked;
        property.token_bucket.period.sec = b.periodSec;
        property.token_bucket.period.nanosec = b.periodNanosec;
        if (DDS_DomainParticipant_create_flowcontrollerI(self, *b.name, DDS_BOOLEAN_TRUE, &property) == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, *b.name);
            return 1;
        }
    }
    return 0;
}

// A name that is not found is skipped, so this also works after a creation that stopped half way
// or when called a second time. The first refused deletion ends the loop with 1.
int DDS_DomainParticipant_deleteBuiltinFlowControllersI(DDS_DomainParticipant *self)
{
    if (componentOf(self) == nullptr) {
        return 0;
    }
    for (const Builtin &b : kBuiltins) {
        DDS_FlowController *fc = DDS_DomainParticipant_lookup_flowcontroller(self, *b.name);
        if (fc != nullptr && DDS_DomainParticipant_delete_flowcontroller(self, fc) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, *b.name);
            return 1;
        }
    }
    return 0;
}

// Creates or updates the controllers named in the token-bucket properties. Returns 1 for a null
// argument, exhausted memory or an overlong name. A controller whose property is refused does not
// change the result; the loop goes on with the next one.
int DDS_DomainParticipant_setup_flow_controllers(DDS_DomainParticipant *self, const DDS_PropertyQosPolicy *properties)
{
    if (self == nullptr || properties == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "properties");
        return 1;
    }
    const std::size_t prefixLength = std::strlen(kTokenBucketPrefix);
    // Names already handled; one controller usually has several properties, but must be set up
    // once.
    std::vector<std::string> names;
    auto *seq = const_cast<DDS_PropertySeq *>(&properties->value);
    const DDS_Long length = DDS_PropertySeq_get_length(seq);
    try {
        // There can be no more names than properties, so this room is enough for the whole loop.
        names.reserve(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                         "error setting the maximum for flow controller name string sequence");
        return 1;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        if (p->name == nullptr || !startsWith(p->name, kTokenBucketPrefix)) {
            continue;
        }
        // The name ends at the first dot after the prefix and so cannot contain one itself. In
        // dds.flow_controller.token_bucket.slow.token_bucket.max_tokens the dot is the one behind
        // slow.
        const char *dot = std::strchr(p->name + prefixLength, '.');
        if (dot == nullptr) {
            DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "Unexpected property. Flow controller name missing");
            continue;
        }
        // Counted from the start of the property name, so the prefix is included: 33 characters of
        // prefix and 4 of slow give 37.
        const std::size_t n = static_cast<std::size_t>(dot - p->name);
        if (n > kNameLengthMax) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_s,
                             "flow controller name length must be between 0 and 2147483519");
            return 1;
        }
        std::string name(p->name, n);
        bool seen = false;
        for (const std::string &known : names) {
            seen = seen || known == name;
        }
        // The first property of a controller already applied all of its keys, wherever they stand
        // in the sequence, so later ones are passed over.
        if (seen) {
            continue;
        }
        // The vector has its room already, but copying the string may still need memory.
        try {
            names.push_back(name);
        } catch (const std::bad_alloc &) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                             "error setting the length for flow controller name string sequence");
            return 1;
        }
        DDS_FlowController *existing = DDS_DomainParticipant_lookup_flowcontroller(self, name.c_str());
        DDS_FlowControllerProperty_t property;
        // An existing controller is changed from its current values and a new one starts from the
        // participant's default, so the properties need to name only what differs.
        if (existing != nullptr) {
            DDS_FlowController_get_property(existing, &property);
        } else {
            DDS_DomainParticipant_get_default_flowcontroller_property(self, &property);
        }
        if (!applyKeys(properties, name, property)) {
            return 1;
        }
        if (existing != nullptr) {
            // The rules of an ordinary change apply: another scheduling policy, or a switch
            // between a finite and an infinite period, is refused and the controller stays as it
            // was.
            DDS_FlowController_set_property(existing, &property);
        } else {
            DDS_DomainParticipant_create_flowcontroller(self, name.c_str(), &property);
        }
    }
    return 0;
}

// The record has no name of its own; the text comes from the core controller.
const char *DDS_FlowController_get_name(DDS_FlowController *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DAVEFlowController_getName(self->core);
}

DDS_DomainParticipant *DDS_FlowController_get_participant(DDS_FlowController *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->component->participant;
}

// Reads the core's current values, so what comes back is the normalized form: a count set as -5
// reads as -1, and an infinite period has both fields infinite.
DDS_ReturnCode_t DDS_FlowController_get_property(DDS_FlowController *self, DDS_FlowControllerProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEFlowControllerProperty core{};
    DAVEFlowController_getProperty(self->core, &core);
    *property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    fromCore(*property, core);
    // Added from the record because the core form does not carry it.
    property->is_vendor_specific = self->is_vendor_specific;
    return DDS_RETCODE_OK;
}

// Changes a live controller. The checks run in order: ranges, fields fixed at creation,
// conversion, and finally the core's own answer. Nothing is changed before the last step.
DDS_ReturnCode_t DDS_FlowController_set_property(DDS_FlowController *self, const DDS_FlowControllerProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Here too the constant's address means the participant's default. That default passes through
    // the same checks, so one with another scheduling policy than the controller's is refused.
    if (property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT) {
        property = &self->component->default_flowcontroller_property;
    }
    if (!DDS_FlowControllerProperty_is_consistentI(property, self->component->participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // The current values come from the core for the comparison below. The vendor flags are
    // compared as true or false, so differing nonzero values count as equal. A period may go from
    // 1 s to 2 s, but not from 1 s to infinite or back.
    DDS_FlowControllerProperty_t current;
    if (DDS_FlowController_get_property(self, &current) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "check");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* The scheduling policy, the vendor-specific mark and whether the period is infinite are
     * fixed at creation. */
    const char *immutable = schedulingCode(*property) != schedulingCode(current) ? "scheduling_policy"
                            : (property->is_vendor_specific != DDS_BOOLEAN_FALSE) !=
                                              (self->is_vendor_specific != DDS_BOOLEAN_FALSE)
                                    ? "is_vendor_specific"
                            : periodInfinite(property->token_bucket.period) != periodInfinite(current.token_bucket.period)
                                    ? "token_bucket.period (infinite <-> finite)"
                                    : nullptr;
    // An unknown scheduling code ends here too: it differs from the controller's valid one and is
    // reported as an immutable policy.
    if (immutable != nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, immutable);
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    DAVEFlowControllerProperty core{};
    if (const DDS_ReturnCode_t converted = DDS_FlowControllerProperty_to_presentation_qos(property, &core);
        converted != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "FlowController property");
        return converted;
    }
    // The core has the last word and may still refuse; its code is translated for the caller.
    const VOXReturnCode_t rc = DAVEFlowController_setProperty(self->core, &core);
    if (rc == VOX_RETCODE_IMMUTABLE_POLICY) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "scheduling_policy");
    }
    return toDds(rc);
}

// Passes the trigger to the core controller. OK means that the request was handed over, as the
// core call's outcome is not reported.
DDS_ReturnCode_t DDS_FlowController_trigger_flow(DDS_FlowController *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEFlowController_trigger(self->core);
    return DDS_RETCODE_OK;
}

// Passes null through, so it can be applied directly to the result of a lookup.
DAVEFlowController *DDS_FlowController_get_presentation_flow_controllerI(DDS_FlowController *self)
{
    return self != nullptr ? self->core : nullptr;
}

}  // extern "C"

// Marks the area as handed out and returns it; repeated calls give the same address. The result is
// NULL if the participant's settings asked for size 0. The area is part of the controller's block,
// so the application must not free it, and it ends with the controller.
void *DDS_FlowController_assert_user_objectI(DDS_FlowController *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    self->user_object_asserted = DDS_BOOLEAN_TRUE;
    return self->user_object;
}

// Only reads: it does not mark the area, so NULL can mean that it was never asserted as well as
// that there is none.
void *DDS_FlowController_get_user_objectI(DDS_FlowController *self)
{
    return self != nullptr && self->user_object_asserted ? self->user_object : nullptr;
}

// The record alone, without the user area or the padding in front of it.
DDS_Long DDS_FlowController_get_record_sizeI(void)
{
    return static_cast<DDS_Long>(sizeof(DDS_FlowControllerImpl));
}

// Leaves the arithmetic to the shared user-object helper and supplies only the size of this kind
// of record.
DDS_Long DDS_FlowController_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_sizeI(settings, DDS_FlowController_get_record_sizeI());
}

DDS_Long DDS_FlowController_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_alignmentI(settings);
}
