/*
 * Manages a QoS policy made of a filter name and a sequence of channels, where a channel holds
 * multicast settings, a filter expression and a priority. The per-channel functions are handed to
 * the sequence macros, and the policy functions then treat the whole list through the resulting
 * sequence functions. A policy has to be initialized before it is copied into, reset to defaults
 * or finalized, because those calls release or reuse the name it holds. Conversion fills a locator
 * filter record channel by channel and does not run the limits check itself.
 */
#include "redevadi/qos/dds_c_qos_multichannel.h"

#include <cstring>

#include "dave/qos/dave_qos_transport.h"
#include "qos/filter_name.hpp"
#include "qos/locator_filter_record_impl.hpp"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;
using namespace redevadi::locatorfilter;

namespace {

// Counted without the terminating null: a name of 255 characters passes the check and one of 256
// fails.
constexpr std::size_t kFilterNameLengthMax = 255;
// This value and kPriorityAutomatic are special priorities: save writes them as symbolic names,
// other priorities as numbers.
constexpr DDS_Long kPriorityUndefined = 0;
constexpr DDS_Long kPriorityAutomatic = -1;

// Gives a fresh empty sequence by value. Assigning it overwrites the target's bookkeeping and
// frees nothing.
DDS_ChannelSettingsSeq emptySequence() { return DDS_ChannelSettingsSeq DDS_SEQUENCE_INITIALIZER; }

// The sequence accessors take a non-const pointer even for reading, so the const is cast away
// here. Use it for get_length, get_maximum and get_reference, not to alter a caller's const
// policy.
DDS_ChannelSettingsSeq *mutableSeq(const DDS_ChannelSettingsSeq *seq) { return const_cast<DDS_ChannelSettingsSeq *>(seq); }


// Names equal unless both are set, distinct and different.
bool namesMatch(const char *left, const char *right)
{
    // A null name acts as a wildcard, so the relation is not transitive: null matches both "A" and
    // "B", yet "A" does not match "B".
    return left == nullptr || right == nullptr || left == right || std::strcmp(left, right) == 0;
}

}  // namespace

extern "C" {

// Prepares raw storage for one channel. If the sequence fails to initialize, the expression and
// priority stay unset, so the channel must not be used.
DDS_Boolean DDS_ChannelSettings_t_initialize(struct DDS_ChannelSettings_t *self)
{
    if (!DDS_TransportMulticastSettingsSeq_initialize(&self->multicast_settings)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Finalize hands this pointer to DDS_String_free, so it must be null or a heap string from the
    // start.
    self->filter_expression = nullptr;
    self->priority = kPriorityUndefined;
    return DDS_BOOLEAN_TRUE;
}

// Releases what the channel owns and reports success in every case. The priority is left as it
// was.
DDS_Boolean DDS_ChannelSettings_t_finalize(struct DDS_ChannelSettings_t *self)
{
    DDS_TransportMulticastSettingsSeq_finalize(&self->multicast_settings);
    DDS_String_free(self->filter_expression);
    // Clearing the pointer keeps a second finalize from passing the freed string again.
    self->filter_expression = nullptr;
    return DDS_BOOLEAN_TRUE;
}

// Copies into a channel that is already initialized. There is no rollback: if the multicast
// settings fail to copy, the new expression is already in place beside the old priority.
DDS_Boolean DDS_ChannelSettings_t_copy(struct DDS_ChannelSettings_t *self, const struct DDS_ChannelSettings_t *from)
{
    if (!copyExpression(&self->filter_expression, from->filter_expression)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_TransportMulticastSettingsSeq_copy(&self->multicast_settings, &from->multicast_settings) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->priority = from->priority;
    return DDS_BOOLEAN_TRUE;
}

// Null equals null and nothing else. Otherwise multicast settings, priority and expression must
// all agree, tested in that order and stopping at the first difference.
DDS_Boolean DDS_ChannelSettings_t_equals(const struct DDS_ChannelSettings_t *left,
                                         const struct DDS_ChannelSettings_t *right)
{
    if (left == nullptr || right == nullptr) {
        return truth(left == right);
    }
    return truth(DDS_TransportMulticastSettingsSeq_is_equalI(&left->multicast_settings, &right->multicast_settings,
                                                             "DDS_ChannelSettings_t_equals", DDS_BOOLEAN_FALSE) &&
                 left->priority == right->priority &&
                 textsEqual(left->filter_expression, right->filter_expression));
}

}  // extern "C"

// The sequence functions manage elements through these hooks, so a new owned field in the channel
// must be handled in initialize, copy and finalize, and in equals if it is to count as a
// difference.
DDS_SEQUENCE_DEFINE_RECORD(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t, DDS_ChannelSettings_t_initialize,
                           DDS_ChannelSettings_t_copy, DDS_ChannelSettings_t_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t_equals)

extern "C" {

// Writes the list as a block with one "element" per channel. The base decides just whether the
// list is written at all: if one channel of three differs, all three are written in full, since a
// list cannot be merged by element here.
void DDS_ChannelSettingsSeq_save(const char *name, const struct DDS_ChannelSettingsSeq *self,
                                 const struct DDS_ChannelSettingsSeq *base, struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_ChannelSettingsSeq_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_ChannelSettingsSeq_get_length(mutableSeq(self));
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(mutableSeq(self), i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        // No base is passed for the channel's own members, so they are not compared with the
        // channel at the same index in the base list.
        DDS_TransportMulticastSettingsSeq_save("multicast_settings", &channel->multicast_settings, nullptr, context);
        DDS_XMLHelper_save_string("filter_expression", channel->filter_expression, nullptr, DDS_BOOLEAN_FALSE,
                                  context);
        // The two special values become their symbolic names: -1 is written as
        // PUBLICATION_PRIORITY_AUTOMATIC and 0 as PUBLICATION_PRIORITY_UNDEFINED, while 5 is
        // written as the number 5.
        if (channel->priority == kPriorityAutomatic) {
            DDS_XMLHelper_save_string("priority", "PUBLICATION_PRIORITY_AUTOMATIC", nullptr, DDS_BOOLEAN_FALSE, context);
        } else if (channel->priority == kPriorityUndefined) {
            DDS_XMLHelper_save_string("priority", "PUBLICATION_PRIORITY_UNDEFINED", nullptr, DDS_BOOLEAN_FALSE, context);
        } else {
            DDS_XMLHelper_save_long("priority", channel->priority, nullptr, DDS_BOOLEAN_FALSE, context);
        }
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

void DDS_MultiChannelQosPolicy_get_default(struct DDS_MultiChannelQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The old name is read and released here, so self must already be initialized; raw storage
    // belongs in DDS_MultiChannelQosPolicy_initialize.
    redevadi::filtername::release(&self->filter_name);
    self->channels = emptySequence();
    // The shared constant itself is stored, not a heap copy. That is why names in this policy go
    // through filtername::release and not straight to DDS_String_free.
    self->filter_name = const_cast<char *>(redevadi::filtername::kStringMatch);
}

void DDS_MultiChannelQosPolicy_initialize(struct DDS_MultiChannelQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    // Nothing is released first, because the previous contents are taken to be uninitialized.
    // Calling this on a policy that owns a name or channels would lose them.
    self->filter_name = const_cast<char *>(redevadi::filtername::kStringMatch);
    self->channels = emptySequence();
}

void DDS_MultiChannelQosPolicy_finalize(struct DDS_MultiChannelQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    redevadi::filtername::release(&self->filter_name);
    releaseList<DDS_ChannelSettingsSeq_finalize>(self->channels);
}

// Returns self on success and null on failure. Self must be initialized, since its old name may be
// released and its channel sequence is copied into.
struct DDS_MultiChannelQosPolicy *DDS_MultiChannelQosPolicy_copy(struct DDS_MultiChannelQosPolicy *self,
                                                                 const struct DDS_MultiChannelQosPolicy *from)
{
    const char *const function = __func__;
    if (self == nullptr || from == nullptr) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    // Equal names keep the present pointer and save an allocation. The test also covers both
    // policies holding the same pointer: the texts match, so the source's name is not released
    // before it is read.
    if (self->filter_name == nullptr || from->filter_name == nullptr ||
        std::strcmp(self->filter_name, from->filter_name) != 0) {
        redevadi::filtername::release(&self->filter_name);
        self->filter_name = from->filter_name != nullptr ? DDS_String_dup(from->filter_name) : nullptr;
    }
    // The name has been replaced by now, so a failure here leaves self with the new name and no
    // guarantee about its channels.
    if (DDS_ChannelSettingsSeq_copy(&self->channels, &from->channels) == nullptr) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MultiChannelQosPolicy_equals(const struct DDS_MultiChannelQosPolicy *left,
                                             const struct DDS_MultiChannelQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return truth(left == right);
    }
    // A null name on either side is accepted, so two policies can be equal while just one of them
    // names a filter.
    if (!namesMatch(left->filter_name, right->filter_name)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_ChannelSettingsSeq_equals(&left->channels, &right->channels);
}

// Checks the policy against limits given as plain numbers and stops at the first violation, which
// it logs.
DDS_Boolean DDS_MultiChannelQosPolicy_is_consistent_with_limitsI(const struct DDS_MultiChannelQosPolicy *self,
                                                                 DDS_Long channel_seq_max_length,
                                                                 DDS_Long channel_filter_expression_max_length,
                                                                 DDS_Long max_locator_list_size)
{
    if (self == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_ChannelSettingsSeq_get_length(mutableSeq(&self->channels));
    // Without channels the filter name is irrelevant, so even a null name passes.
    if (length == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    // This is the writer's channel check with the participant's limits unpacked: its lines carry
    // that check's name.
    auto fail = [&](const char *text) {
        // Logs the reason and yields false, letting each check leave with a single return.
        DDSLog_exceptionFor("DDS_MultiChannelQosPolicy_is_consistentI", DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                            VOX_LOG_ANY_FAILURE_s, text);
        return DDS_BOOLEAN_FALSE;
    };
    // The same text is logged for too many channels here and for too many locators within a
    // channel below, so the log alone does not tell which limit was exceeded.
    if (length > channel_seq_max_length) {
        return fail("too many locators");
    }
    if (self->filter_name == nullptr) {
        return fail("filter name NULL");
    }
    if (std::strlen(self->filter_name) > kFilterNameLengthMax) {
        return fail("filter name too long");
    }
    // Sign-extended, then unsigned: a negative limit admits any length.
    const uint64_t expressionMax = static_cast<uint64_t>(static_cast<int64_t>(channel_filter_expression_max_length));
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(mutableSeq(&self->channels), i);
        // An empty expression is accepted; just a null one is refused.
        if (channel == nullptr || channel->filter_expression == nullptr) {
            return fail("bad structure");
        }
        // This limit stays signed, unlike the expression limit: with -1 even a channel with an
        // empty list is refused, because 0 > -1.
        if (DDS_TransportMulticastSettingsSeq_get_length(
                    const_cast<DDS_TransportMulticastSettingsSeq *>(&channel->multicast_settings)) >
            max_locator_list_size) {
            return fail("too many locators");
        }
        // With a limit of 256, a text of 256 characters passes and one of 257 fails. A limit of -1
        // has become 18446744073709551615, which no string length exceeds.
        if (static_cast<uint64_t>(std::strlen(channel->filter_expression)) > expressionMax) {
            return fail("filter expression too long");
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_MultiChannelQosPolicy_save(const struct DDS_MultiChannelQosPolicy *self,
                                    const struct DDS_MultiChannelQosPolicy *base, struct VOXXMLSaveContext *context)
{
    // Equality follows namesMatch, so a policy that differs from the base just by a null name
    // writes nothing.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_MultiChannelQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("multi_channel", DDS_XML_TAG_OPEN_BLOCK, context);
    // The list is compared with the base again here, so a change of name alone does not write the
    // channels.
    DDS_ChannelSettingsSeq_save("channels", &self->channels, base != nullptr ? &base->channels : nullptr, context);
    DDS_XMLHelper_save_string("filter_name", self->filter_name, base != nullptr ? base->filter_name : nullptr,
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("multi_channel", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Does the conversion for the entry point below, which has already ruled out a null policy and
// dst; a direct caller must do the same.
DDS_ReturnCode_t DDS_ChannelSettingsSeq_to_presentation_sequence(
        const struct DDS_MultiChannelQosPolicy *policy, struct DAVELocatorFilterQosProperty *dst,
        DDS_Long max_locator_list_size, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker)
{
    const char *const function = __func__;
    // Memory a previous conversion left in the record is released, not dropped.
    clearRecord(dst);
    const DDS_Long length = DDS_ChannelSettingsSeq_get_length(mutableSeq(&policy->channels));
    // An empty policy is a success and leaves the record cleared.
    if (length == 0) {
        return DDS_RETCODE_OK;
    }
    // The sequence's maximum is passed along with its length, so the record is told the capacity
    // as well as the channels in use.
    if (!allocateRecord(dst, DDS_ChannelSettingsSeq_get_maximum(mutableSeq(&policy->channels)), length,
                        policy->filter_name)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    // A failure leaves the record partly filled: if the second of three channels fails, the first
    // is already converted. The caller must not use such a record; clearing it at the next
    // conversion releases its memory.
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(mutableSeq(&policy->channels), i);
        DAVELocatorFilterProperty &element = dst->elements[i];
        if (DDS_TransportMulticastSettingsSeq_to_locators(&channel->multicast_settings, &element.locators,
                                                          max_locator_list_size, domain_id, ports, enabled_aliases,
                                                          configurator, DDS_BOOLEAN_FALSE, worker,
                                                          function) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "DDS_TransportMulticastSettingsSeq_to_locators failure");
            return DDS_RETCODE_ERROR;
        }
        // Tested after the locators are converted, so a bad locator list is reported before a
        // missing expression. The return code differs too: BAD_PARAMETER, not ERROR.
        if (channel->filter_expression == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "missing filter_expression");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        setExpression(element, channel->filter_expression);
        // Passed on as it stands; the special values 0 and -1 are not resolved here.
        element.priority = channel->priority;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_MultiChannelQosPolicy_to_presentation_qos_property(
        const struct DDS_MultiChannelQosPolicy *self, struct DAVELocatorFilterQosProperty *dst,
        DDS_Long max_locator_list_size, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker)
{
    if (self == nullptr || dst == nullptr) {
        // One name is logged: if both pointers are null, "self" is reported.
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                    self == nullptr ? "self" : "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_ChannelSettingsSeq_to_presentation_sequence(self, dst, max_locator_list_size, domain_id, ports,
                                                           enabled_aliases, configurator, worker);
}

}  // extern "C"
