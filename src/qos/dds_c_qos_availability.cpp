/*
 * Manages the availability policy and its list of endpoint groups, each a role name with a quorum
 * count. The group functions own the role strings, the sequence functions are generated from them,
 * and the policy functions build on the sequence. On the core side the groups can live in two
 * layouts: setup reserves one block for entries and characters, while the outgoing conversion
 * allocates an entry array whose names still belong to the public policy. The same finalizer
 * releases both. The incoming conversion copies the names, so its groups do not depend on the core
 * afterwards.
 */
#include "redevadi/qos/dds_c_qos_availability.h"

#include <cstring>

#include "dave/qos/dave_qos_endpoint.h"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

namespace {

constexpr std::size_t kRoleNameMax = 255;


DDS_Boolean truth(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

DDS_EndpointGroupSeq emptySequence() { return DDS_EndpointGroupSeq DDS_SEQUENCE_INITIALIZER; }

}  // namespace

extern "C" {

// Meant for raw storage: an old role_name is overwritten without being freed.
DDS_Boolean DDS_EndpointGroup_t_initialize(struct DDS_EndpointGroup_t *self)
{
    self->role_name = nullptr;
    self->quorum_count = 1;
    return DDS_BOOLEAN_TRUE;
}

// Leaves the group in the same state as initialize, with the freed pointer cleared, so it can be
// reused.
DDS_Boolean DDS_EndpointGroup_t_finalize(struct DDS_EndpointGroup_t *self)
{
    DDS_String_free(self->role_name);
    self->role_name = nullptr;
    self->quorum_count = 1;
    return DDS_BOOLEAN_TRUE;
}

// Gives self its own copy of the role name, reusing the present buffer when possible. The
// duplicate is made before the old name is freed, so if that fails the result is false and both
// the old name and the old quorum count are still in place.
DDS_Boolean DDS_EndpointGroup_t_copy(struct DDS_EndpointGroup_t *self, const struct DDS_EndpointGroup_t *source)
{
    if (source->role_name == nullptr) {
        DDS_String_free(self->role_name);
        self->role_name = nullptr;
    } else if (self->role_name != source->role_name) {
        const std::size_t length = std::strlen(source->role_name);
        // The buffer's size is not stored, so the length of the present text stands in for it. The
        // name sensors can take log, copying 4 bytes with the terminator; going back to sensors
        // then allocates, since the text now measures 3.
        if (self->role_name != nullptr && std::strlen(self->role_name) >= length) {
            std::memcpy(self->role_name, source->role_name, length + 1);
        } else {
            char *copy = DDS_String_dup(source->role_name);
            if (copy == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
            DDS_String_free(self->role_name);
            self->role_name = copy;
        }
    }
    self->quorum_count = source->quorum_count;
    return DDS_BOOLEAN_TRUE;
}

// Two null groups count as equal here, while one null against a real group does not.
DDS_Boolean DDS_EndpointGroup_t_equals(const struct DDS_EndpointGroup_t *a, const struct DDS_EndpointGroup_t *b)
{
    if (a == nullptr || b == nullptr) {
        return truth(a == b);
    }
    return truth(a->quorum_count == b->quorum_count && DDS_String_equals(a->role_name, b->role_name));
}

}  // extern "C"

// Generates the DDS_EndpointGroupSeq functions used below. The element functions named here let
// the sequence create, copy and release its groups, so role names are duplicated rather than
// shared.
DDS_SEQUENCE_DEFINE_RECORD(DDS_EndpointGroupSeq, DDS_EndpointGroup_t, DDS_EndpointGroup_t_initialize,
                           DDS_EndpointGroup_t_copy, DDS_EndpointGroup_t_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_EndpointGroupSeq, DDS_EndpointGroup_t_equals)

extern "C" {

// Once the list differs from the base it is written whole: the groups are given no base values, so
// the output shows the full list rather than a few changed entries.
void DDS_EndpointGroupSeq_save(const char *name, const struct DDS_EndpointGroupSeq *self,
                               const struct DDS_EndpointGroupSeq *base, struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_EndpointGroupSeq_equals(self, base))) {
        return;
    }
    auto *sequence = const_cast<DDS_EndpointGroupSeq *>(self);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_EndpointGroupSeq_get_length(sequence);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(sequence, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string("role_name", group->role_name, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_int("quorum_count", group->quorum_count, nullptr, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Replaces the group list with an empty one without freeing it, so a record that owns groups has
// to be finalized first.
void DDS_AvailabilityQosPolicy_get_default(struct DDS_AvailabilityQosPolicy *self)
{
    self->enable_required_subscriptions = DDS_BOOLEAN_FALSE;
    self->max_data_availability_waiting_time = DDS_DURATION_AUTO_INITIALIZER;
    self->max_endpoint_availability_waiting_time = DDS_DURATION_AUTO_INITIALIZER;
    self->required_matched_endpoint_groups = emptySequence();
}

void DDS_AvailabilityQosPolicy_initialize(struct DDS_AvailabilityQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_AvailabilityQosPolicy_get_default(self);
}

void DDS_AvailabilityQosPolicy_finalize(struct DDS_AvailabilityQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_EndpointGroupSeq &groups = self->required_matched_endpoint_groups;
    // The magic number is tested first because _owned has a meaning only in a sequence that was
    // set up. An owned list is finalized together with its groups.
    if (groups._sequence_init == DDS_SEQUENCE_MAGIC_NUMBER && groups._owned) {
        DDS_EndpointGroupSeq_finalize(&groups);
    } else {
        groups = emptySequence();  // loaned or never initialized: nothing of it is ours to free
    }
}

// Returns null on failure. The flag and the two waiting times are copied before the sequence, so a
// failed sequence copy leaves them already changed.
struct DDS_AvailabilityQosPolicy *DDS_AvailabilityQosPolicy_copy(struct DDS_AvailabilityQosPolicy *self,
                                                                 const struct DDS_AvailabilityQosPolicy *source)
{
    const char *const function = __func__;
    if (self == nullptr || source == nullptr) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    self->enable_required_subscriptions = source->enable_required_subscriptions;
    self->max_data_availability_waiting_time = source->max_data_availability_waiting_time;
    self->max_endpoint_availability_waiting_time = source->max_endpoint_availability_waiting_time;
    if (DDS_EndpointGroupSeq_copy(&self->required_matched_endpoint_groups, &source->required_matched_endpoint_groups) ==
        nullptr) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_AvailabilityQosPolicy_equals(const struct DDS_AvailabilityQosPolicy *a,
                                             const struct DDS_AvailabilityQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return truth(a == b);
    }
    return truth(a->enable_required_subscriptions == b->enable_required_subscriptions &&
                 compare(a->max_data_availability_waiting_time, b->max_data_availability_waiting_time) == 0 &&
                 compare(a->max_endpoint_availability_waiting_time, b->max_endpoint_availability_waiting_time) == 0 &&
                 DDS_EndpointGroupSeq_equals(&a->required_matched_endpoint_groups, &b->required_matched_endpoint_groups));
}

// Checks the group list against the limits given by the caller, then each group on its own and
// against the others. An empty list passes before the flag is looked at, so
// enable_required_subscriptions may be on without any groups. The waiting times are not examined.
DDS_Boolean DDS_AvailabilityQosPolicy_is_consistentI(const struct DDS_AvailabilityQosPolicy *self,
                                                     DDS_Boolean is_writer, DDS_Long max_endpoint_groups,
                                                     DDS_Long max_cumulative_characters)
{
    auto *groups = const_cast<DDS_EndpointGroupSeq *>(&self->required_matched_endpoint_groups);
    const DDS_Long count = DDS_EndpointGroupSeq_get_length(groups);
    if (count > max_endpoint_groups) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "number of endpoint groups",
                         "DDS_DomainParticipantQos.resource_limits.max_endpoint_groups");
        return DDS_BOOLEAN_FALSE;
    }
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    // A writer may list groups only with the flag on; for anything else the list is checked
    // without regard to it.
    if (is_writer && !self->enable_required_subscriptions) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss,
                         "enable_required_subscriptions", "required_matched_endpoint_groups");
        return DDS_BOOLEAN_FALSE;
    }
    // Kept in 64 bits so that the running total cannot overflow before it is compared with the
    // limit.
    int64_t characters = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, i);
        if (group->quorum_count == 0 || group->quorum_count == DDS_LENGTH_UNLIMITED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                             "endpoint_group.quorum_count");
            return DDS_BOOLEAN_FALSE;
        }
        // Must come before the measuring and comparing below, which need a real string. A name of
        // 255 characters passes and one of 256 fails; an empty name is accepted.
        if (group->role_name == nullptr || std::strlen(group->role_name) > kRoleNameMax) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                             "endpoint_group.role_name");
            return DDS_BOOLEAN_FALSE;
        }
        // The terminator counts too, so the names abc and de together use 4 + 3 = 7 characters of
        // the limit.
        characters += static_cast<int64_t>(std::strlen(group->role_name)) + 1;
        if (characters > max_cumulative_characters) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICIES_ss, "endpoint group cumulative characters",
                             "DDS_DomainParticipantQos.resource_limits.max_endpoint_group_cumulative_characters");
            return DDS_BOOLEAN_FALSE;
        }
        // Looks at the whole list, not just earlier groups, so it can meet entries whose names are
        // still unchecked; hence the null test on the other name.
        for (DDS_Long j = 0; j < count; ++j) {
            const DDS_EndpointGroup_t *other = DDS_EndpointGroupSeq_get_reference(groups, j);
            if (j != i && other->role_name != nullptr && std::strcmp(other->role_name, group->role_name) == 0) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                                 "endpoint_group.role_name (duplicate role name)");
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_AvailabilityQosPolicy_save(const struct DDS_AvailabilityQosPolicy *self,
                                    const struct DDS_AvailabilityQosPolicy *base, struct VOXXMLSaveContext *context)
{
    // An unchanged policy leaves no element at all. The group list repeats this comparison for
    // itself, so an unchanged list is left out even inside a changed policy.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_AvailabilityQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("availability", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_bool("enable_required_subscriptions", self->enable_required_subscriptions,
                            base != nullptr ? &base->enable_required_subscriptions : nullptr, DDS_BOOLEAN_FALSE,
                            context);
    DDS_Duration_save("max_data_availability_waiting_time", &self->max_data_availability_waiting_time,
                      base != nullptr ? &base->max_data_availability_waiting_time : nullptr, DDS_BOOLEAN_FALSE,
                      context);
    DDS_Duration_save("max_endpoint_availability_waiting_time", &self->max_endpoint_availability_waiting_time,
                      base != nullptr ? &base->max_endpoint_availability_waiting_time : nullptr, DDS_BOOLEAN_FALSE,
                      context);
    DDS_EndpointGroupSeq_save("required_matched_endpoint_groups", &self->required_matched_endpoint_groups,
                              base != nullptr ? &base->required_matched_endpoint_groups : nullptr, context);
    DDS_XMLHelper_save_tag("availability", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Reserves one block with room for the group entries and the characters of their names, and leaves
// both parts empty. Negative capacities count as 0. The flag and waiting times of core are not
// touched, and when the allocation fails nothing in core changes.
DDS_Long DDS_AvailabilityQosPolicy_setup_presentation_policyI(struct DAVEAvailabilityQosPolicy *core,
                                                             DDS_Long group_capacity, DDS_Long character_capacity)
{
    const std::size_t groups = group_capacity > 0 ? static_cast<std::size_t>(group_capacity) : 0;
    const std::size_t characters = character_capacity > 0 ? static_cast<std::size_t>(character_capacity) : 0;
    // The heap's blocks are aligned for any record, so the entries sit at the buffer's start.
    auto *buffer = static_cast<unsigned char *>(
            VOXOsapiHeap_malloc(groups * sizeof(DAVEEndpointGroup) + characters + 1));
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    core->groups = reinterpret_cast<DAVEEndpointGroup *>(buffer);
    core->groupCapacity = static_cast<int32_t>(groups);
    core->groupLength = 0;
    // The characters start right after the last entry: with 4 groups and 64 characters they begin
    // at 4 * sizeof(DAVEEndpointGroup), and the block is 65 bytes longer than that. The extra byte
    // keeps the request above zero when both capacities are 0 and is not counted in
    // stringCapacity.
    core->strings = reinterpret_cast<char *>(buffer + groups * sizeof(DAVEEndpointGroup));
    core->stringCapacity = static_cast<int32_t>(characters);
    core->stringUsed = 0;
    return DDS_RETCODE_OK;
}

DDS_Long DDS_AvailabilityQosPolicy_finalize_presentation_policyI(struct DAVEAvailabilityQosPolicy *core)
{
    // groups is the start of the allocation in both layouts, so one free is enough. The characters
    // reserved by setup lie in the same block and must not be freed by themselves, and borrowed
    // role names stay with their owner.
    VOXOsapiHeap_free(core->groups);
    core->groups = nullptr;
    core->groupLength = 0;
    core->groupCapacity = 0;
    core->strings = nullptr;
    core->stringCapacity = 0;
    core->stringUsed = 0;
    return DDS_RETCODE_OK;
}

// Builds core from self but borrows the role names, so they have to stay alive and unchanged while
// core uses them. core->groups is replaced without being freed, so a block it already holds must
// be finalized beforehand.
DDS_Long DDS_AvailabilityQosPolicy_to_presentation_qos_policy(const struct DDS_AvailabilityQosPolicy *self,
                                                             struct DAVEAvailabilityQosPolicy *core)
{
    core->enableRequiredSubscriptions = toWord(self->enable_required_subscriptions);
    core->maxDataAvailabilityWaitingTime = toNtp(self->max_data_availability_waiting_time);
    core->maxEndpointAvailabilityWaitingTime = toNtp(self->max_endpoint_availability_waiting_time);
    auto *groups = const_cast<DDS_EndpointGroupSeq *>(&self->required_matched_endpoint_groups);
    const DDS_Long length = DDS_EndpointGroupSeq_get_length(groups);
    if (length == 0) {
        core->groupCapacity = 0;
        core->groupLength = 0;
        core->groups = nullptr;
        return DDS_RETCODE_OK;
    }
    // Room is made for the sequence's maximum, not just its length, so the capacity is carried
    // over, and calloc leaves the unused entries zeroed. A length of 2 with a maximum of 8 gives 8
    // entries, 6 of them empty.
    const DDS_Long maximum = DDS_EndpointGroupSeq_get_maximum(groups);
    auto *entries = static_cast<DAVEEndpointGroup *>(
            VOXOsapiHeap_calloc(static_cast<std::size_t>(maximum), sizeof(DAVEEndpointGroup)));
    if (entries == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        core->groupCapacity = 0;
        core->groupLength = 0;
        core->groups = nullptr;
        return DDS_RETCODE_ERROR;
    }
    core->groups = entries;
    core->groupCapacity = maximum;
    core->groupLength = length;
    core->stringCapacity = 0;
    core->stringUsed = 0;
    core->strings = nullptr;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, i);
        entries[i].roleName = group->role_name;
        entries[i].quorumCount = group->quorum_count;
    }
    return DDS_RETCODE_OK;
}

// Sets the flag and the waiting times before it turns to the groups, so an error return leaves
// those already changed. self must be initialized, since its sequence is resized and its present
// role names may be reused or freed.
DDS_Long DDS_AvailabilityQosPolicy_from_presentation_qos_policy(struct DDS_AvailabilityQosPolicy *self,
                                                               const struct DAVEAvailabilityQosPolicy *core)
{
    self->enable_required_subscriptions = fromWord(core->enableRequiredSubscriptions);
    self->max_data_availability_waiting_time = fromNtp(core->maxDataAvailabilityWaitingTime);
    self->max_endpoint_availability_waiting_time = fromNtp(core->maxEndpointAvailabilityWaitingTime);
    DDS_EndpointGroupSeq *groups = &self->required_matched_endpoint_groups;
    // A list whose memory belongs to someone else cannot be resized here, so it is refused, even
    // when the core has no groups.
    if (!DDS_EndpointGroupSeq_has_ownership(groups)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
        return DDS_RETCODE_ERROR;
    }
    if (core->groupLength <= 0) {
        if (!DDS_EndpointGroupSeq_set_length(groups, 0)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Takes the larger of the two so that the maximum is never below the length: length 3 with
    // capacity 0 asks for 3, and with capacity 8 for 8.
    const DDS_Long maximum = core->groupCapacity > core->groupLength ? core->groupCapacity : core->groupLength;
    if (!DDS_EndpointGroupSeq_ensure_length(groups, core->groupLength, maximum)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                         "not enough space to store sequence");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < core->groupLength; ++i) {
        // A temporary that borrows the core's name. It is not finalized because it owns nothing;
        // the copy below gives self its own string.
        const DDS_EndpointGroup_t source = {core->groups[i].roleName, core->groups[i].quorumCount};
        if (!DDS_EndpointGroup_t_copy(DDS_EndpointGroupSeq_get_reference(groups, i), &source)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
