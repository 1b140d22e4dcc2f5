/*
 * Manages the extra bytes and alignment that a user can ask to have added to each kind of entity
 * record, and turns them into the total sizes and alignments held in the core property records. A
 * table of member pointers lets the same loops set defaults, compare, check and save the policy.
 * Two further tables map the kinds to property fields: four to the participant property, seven to
 * the service property. Converting to a property stores totals, while converting back copies those
 * totals unchanged, so the service comparison accepts a requested value on one side and its total
 * on the other.
 */
#include "redevadi/qos/dds_c_qos_user_object.h"

#include <algorithm>
#include <cstdint>

#include "dave/qos/dave_qos_participant_limits.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

namespace {

using Settings = DDS_UserObjectSettings_t;
using Policy = DDS_UserObjectQosPolicy;
using Sizes = DDS_UserObjectRecordSizesI;

constexpr DDS_Long kDefaultAlignment = 8;
// Floor for a computed total alignment. It equals the default setting, but plays a separate part:
// a requested alignment of 4 is valid and is raised to 8 only when the total is computed.
constexpr DDS_Long kMinimumTotalAlignment = 8;
constexpr DDS_Long kAlignmentMax = 1024;
// With no added bytes, the total size is just the record size and the total alignment is 8.
constexpr const Settings kDefaultSettings = {0, kDefaultAlignment};

// Equality and saving both hand this table to their record helpers, so a new settings field needs
// an entry here to reach either of them.
const Member kSettingsMembers[] = {
    longMember("size", &Settings::size),
    longMember("alignment", &Settings::alignment),
};

// Ties the settings of one kind to the matching record size through member pointers, so a loop can
// reach both without naming the kind. The name is used as the saved tag name and in the
// consistency log.
struct Kind {
    const char *name;
    Settings Policy::*settings;
    DDS_Long Sizes::*recordSize;
};

// The members in their record order, which is also the order of the save.
constexpr Kind kKinds[] = {
    {"participant_user_object", &Policy::participant_user_object, &Sizes::participant},
    {"topic_user_object", &Policy::topic_user_object, &Sizes::topic},
    {"content_filtered_topic_user_object", &Policy::content_filtered_topic_user_object,
     &Sizes::content_filtered_topic},
    {"publisher_user_object", &Policy::publisher_user_object, &Sizes::publisher},
    {"data_writer_user_object", &Policy::data_writer_user_object, &Sizes::data_writer},
    {"subscriber_user_object", &Policy::subscriber_user_object, &Sizes::subscriber},
    {"data_reader_user_object", &Policy::data_reader_user_object, &Sizes::data_reader},
    {"read_condition_user_object", &Policy::read_condition_user_object, &Sizes::read_condition},
    {"query_condition_user_object", &Policy::query_condition_user_object, &Sizes::query_condition},
    {"index_condition_user_object", &Policy::index_condition_user_object, &Sizes::index_condition},
    {"flow_controller_user_object", &Policy::flow_controller_user_object, &Sizes::flow_controller},
};
// These values index kKinds, so their order must match its rows. A kind added in only one place,
// or at a different position, would make the slots and the consistency check pick up another
// kind's settings.
enum KindIndex : int {
    kParticipant, kTopic, kContentFilteredTopic, kPublisher, kDataWriter, kSubscriber, kDataReader,
    kReadCondition, kQueryCondition, kIndexCondition, kFlowController,
};

// The consistency check visits the endpoint kinds before the content-filtered topic.
constexpr KindIndex kCheckOrder[] = {
    kParticipant, kTopic, kPublisher, kDataWriter, kSubscriber, kDataReader,
    kContentFilteredTopic, kReadCondition, kQueryCondition, kIndexCondition, kFlowController,
};

// One size-alignment pair of a core record, with the text that names its size field.
template <typename Property>
struct Slot {
    // Selects the kKinds row, and through it both the settings and the record size for this pair.
    KindIndex kind;
    int32_t Property::*size;
    int32_t Property::*alignment;
    // Logged only when the computed total for this slot is negative.
    const char *sizeText;
};

// Together with kServiceSlots this covers each of the eleven kinds exactly once, so filling a
// whole policy or a whole pair of properties takes both the participant and the service
// conversion.
constexpr Slot<DAVEParticipantProperty> kParticipantSlots[] = {
    {kParticipant, &DAVEParticipantProperty::participantUserObjectSize,
     &DAVEParticipantProperty::participantUserObjectAlignment, "dst->participantUserObjectSize"},
    {kTopic, &DAVEParticipantProperty::topicUserObjectSize, &DAVEParticipantProperty::topicUserObjectAlignment,
     "dst->topicUserObjectSize"},
    {kContentFilteredTopic, &DAVEParticipantProperty::contentFilteredTopicUserObjectSize,
     &DAVEParticipantProperty::contentFilteredTopicUserObjectAlignment, "dst->contentFilteredTopicUserObjectSize"},
    {kFlowController, &DAVEParticipantProperty::flowControllerUserObjectSize,
     &DAVEParticipantProperty::flowControllerUserObjectAlignment, "dst->flowControllerUserObjectSize"},
};

using Service = DAVEParticipantServiceProperty;
constexpr Slot<Service> kServiceSlots[] = {
    {kPublisher, &Service::writerGroupUserObjectSize, &Service::writerGroupUserObjectAlignment,
     "dst->writerGroupUserObjectSize"},
    {kDataWriter, &Service::writerUserObjectSize, &Service::writerUserObjectAlignment, "dst->writerUserObjectSize"},
    {kSubscriber, &Service::readerGroupUserObjectSize, &Service::readerGroupUserObjectAlignment,
     "dst->readerGroupUserObjectSize"},
    {kDataReader, &Service::readerUserObjectSize, &Service::readerUserObjectAlignment, "dst->readerUserObjectSize"},
    {kReadCondition, &Service::readConditionUserObjectSize, &Service::readConditionUserObjectAlignment,
     "dst->readConditionUserObjectSize"},
    {kQueryCondition, &Service::queryConditionUserObjectSize, &Service::queryConditionUserObjectAlignment,
     "dst->queryConditionUserObjectSize"},
    {kIndexCondition, &Service::indexConditionUserObjectSize, &Service::indexConditionUserObjectAlignment,
     "dst->indexConditionUserObjectSize"},
};

// Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0 and passes, 12 &
// 11 is 8 and fails. Zero would pass too, so the caller must reject values below 1 first.
bool isAllowedAlignment(DDS_Long alignment)
{
    return alignment <= kAlignmentMax && (alignment & (alignment - 1)) == 0;
}

// Stores each total in the slot order; a negative size stops the conversion before its alignment
// and the later slots are written.
template <typename Property, std::size_t N>
DDS_Boolean toProperty(const char *function, const Policy *self, Property *property, const Sizes *sizes,
                       const Slot<Property> (&slots)[N])
{
    if (self == nullptr || property == nullptr || sizes == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : property == nullptr ? "property" : "sizes");
        return DDS_BOOLEAN_FALSE;
    }
    for (const Slot<Property> &slot : slots) {
        const Settings &settings = self->*kKinds[slot.kind].settings;
        const DDS_Long size = DDS_UserObjectSettings_calculate_total_sizeI(&settings, sizes->*kKinds[slot.kind].recordSize);
        // Stored before the test, so on failure this field holds -1 and the earlier slots keep
        // their new values. A caller that gets false has a partly updated property.
        property->*slot.size = size;
        if (size < 0) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_UNEXPECTED_VALUE_sd,
                                slot.sizeText, size);
            return DDS_BOOLEAN_FALSE;
        }
        // The size call has already refused a negative alignment, so what is read here is zero or
        // more.
        property->*slot.alignment = DDS_UserObjectSettings_calculate_total_alignmentI(&settings);
    }
    return DDS_BOOLEAN_TRUE;
}

// Copies the size and alignment of each listed slot into the policy and leaves the other kinds as
// they were. A null argument makes it do nothing, without a log entry.
template <typename Property, std::size_t N>
void fromProperty(Policy *self, const Property *property, const Slot<Property> (&slots)[N])
{
    if (self == nullptr || property == nullptr) {
        return;
    }
    for (const Slot<Property> &slot : slots) {
        Settings &settings = self->*kKinds[slot.kind].settings;
        // This is the total, not the bytes first asked for. With a 100-byte record, a request of
        // 10 bytes at alignment 16 comes back as size 122. Converting that policy to a property
        // again would count the record twice and give 112 + 122 = 234.
        settings.size = property->*slot.size;
        settings.alignment = property->*slot.alignment;
    }
}

// One word agrees when both are equal or either equals the total the other's settings give.
bool agree(DDS_Long left, DDS_Long right, DDS_Long leftTotal, DDS_Long rightTotal)
{
    return left == right || left == rightTotal || right == leftTotal;
}

}  // namespace

extern "C" {

void DDS_UserObjectSettings_get_defaultI(struct DDS_UserObjectSettings_t *self)
{
    if (self != nullptr) {
        *self = kDefaultSettings;
    }
}

DDS_Boolean DDS_UserObjectSettings_equals(const struct DDS_UserObjectSettings_t *a,
                                          const struct DDS_UserObjectSettings_t *b)
{
    return recordEquals(kSettingsMembers, a, b);
}

// Accepts a size of zero or more and an alignment that is a power of two from 1 to 1024. The first
// broken rule is logged and ends the check.
DDS_Boolean DDS_UserObjectSettings_is_consistentI(const struct DDS_UserObjectSettings_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->size < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "size");
        return DDS_BOOLEAN_FALSE;
    }
    // Must come before the power-of-two test, which would let zero through.
    if (self->alignment < 1) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "alignment range");
        return DDS_BOOLEAN_FALSE;
    }
    // Covers both the upper limit of 1024 and the power-of-two rule.
    if (!isAllowedAlignment(self->alignment)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "alignment!= 2^x");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_UserObjectSettings_save(const char *name, const struct DDS_UserObjectSettings_t *self,
                                 const struct DDS_UserObjectSettings_t *base, struct VOXXMLSaveContext *context)
{
    saveRecord("DDS_UserObjectSettings_save", name, kSettingsMembers, self, base, DDS_BOOLEAN_FALSE, context);
}

// Returns the record size rounded up to the requested alignment plus the added bytes, or -1 when
// an input is unusable or the total does not fit in DDS_Long. Callers treat a negative result as
// failure.
DDS_Long DDS_UserObjectSettings_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *self,
                                                      DDS_Long record_size)
{
    if (self == nullptr || self->size < 0 || self->alignment < 0 || record_size < 0) {
        return -1;
    }
    // Nothing is placed after the record, so it needs no padding: a 100-byte record stays 100 even
    // at alignment 16. Because this comes before the zero test, a zero alignment is accepted when
    // no bytes are added.
    if (self->size == 0) {
        return record_size;
    }
    // A zero alignment cannot place the added bytes; refuse it rather than divide by zero.
    if (self->alignment == 0) {
        return -1;
    }
    // The sums are done in 64 bits because rounding alone can pass the 32-bit limit: a record of
    // 2147483647 at alignment 8 rounds up to 2147483648, which the last line turns into -1.
    const int64_t alignment = self->alignment;
    // Integer division drops the remainder after alignment - 1 is added. For record 100 and
    // alignment 16, 115 / 16 * 16 gives 112, and 10 added bytes then make a total of 122.
    const int64_t aligned = (static_cast<int64_t>(record_size) + alignment - 1) / alignment * alignment;
    const int64_t total = aligned + self->size;
    return total > INT32_MAX ? -1 : static_cast<DDS_Long>(total);
}

// The requested alignment counts only when bytes are added: size 0 with alignment 64 gives 8, size
// 10 with alignment 64 gives 64, and size 10 with alignment 4 gives 8.
DDS_Long DDS_UserObjectSettings_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *self)
{
    if (self == nullptr || self->size < 1) {
        return kMinimumTotalAlignment;
    }
    return std::max(self->alignment, kMinimumTotalAlignment);
}

void DDS_UserObjectQosPolicy_get_default(struct DDS_UserObjectQosPolicy *self)
{
    if (self == nullptr) {
        return;
    }
    for (const Kind &kind : kKinds) {
        self->*kind.settings = kDefaultSettings;
    }
}

// Compares the settings of all kinds as stored, without the allowance for totals that the service
// comparison makes. Two null policies are equal; a null and a non-null one are not.
DDS_Boolean DDS_UserObjectQosPolicy_equals(const struct DDS_UserObjectQosPolicy *a,
                                           const struct DDS_UserObjectQosPolicy *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    for (const Kind &kind : kKinds) {
        if (!DDS_UserObjectSettings_equals(&(a->*kind.settings), &(b->*kind.settings))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_UserObjectQosPolicy_is_consistentI(const struct DDS_UserObjectQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The order decides only which kind is reported when several are inconsistent, since the first
    // failure returns. That failure logs twice: the settings check names the broken field, then
    // this loop names the kind.
    for (KindIndex index : kCheckOrder) {
        if (!DDS_UserObjectSettings_is_consistentI(&(self->*kKinds[index].settings))) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, kKinds[index].name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_UserObjectQosPolicy_save(const struct DDS_UserObjectQosPolicy *self,
                                  const struct DDS_UserObjectQosPolicy *base, DDS_Boolean as_comment,
                                  struct VOXXMLSaveContext *context)
{
    // A policy equal to its base writes nothing at all, not even an empty block or comment. This
    // test must stay ahead of the opening calls, which are paired with the closing calls at the
    // end.
    if (saveFailed(context) || self == nullptr || (base != nullptr && DDS_UserObjectQosPolicy_equals(self, base))) {
        return;
    }
    // The comment is opened before the block tag and closed after it, so the whole block lies
    // inside.
    if (as_comment) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag("user_object", DDS_XML_TAG_OPEN_BLOCK, context);
    for (const Kind &kind : kKinds) {
        // Without a base policy each kind is saved with a null base; otherwise it is paired with
        // the same kind of the base.
        DDS_UserObjectSettings_save(kind.name, &(self->*kind.settings),
                                    base != nullptr ? &(base->*kind.settings) : nullptr, context);
    }
    DDS_XMLHelper_save_tag("user_object", DDS_XML_TAG_CLOSE_BLOCK, context);
    if (as_comment) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

DDS_Boolean DDS_UserObjectQosPolicy_to_participant_propertyI(const struct DDS_UserObjectQosPolicy *self,
                                                             struct DAVEParticipantProperty *property,
                                                             const struct DDS_UserObjectRecordSizesI *sizes)
{
    return toProperty("DDS_UserObjectQosPolicy_to_participant_property", self, property, sizes, kParticipantSlots);
}

// Fills only the seven kinds of kServiceSlots; the participant, topic, content-filtered topic and
// flow controller totals go through the participant conversion.
DDS_Boolean DDS_UserObjectQosPolicy_to_service_propertyI(const struct DDS_UserObjectQosPolicy *self,
                                                         struct DAVEParticipantServiceProperty *property,
                                                         const struct DDS_UserObjectRecordSizesI *sizes)
{
    return toProperty("DDS_UserObjectQosPolicy_to_service_property", self, property, sizes, kServiceSlots);
}

void DDS_UserObjectQosPolicy_from_participant_property(struct DDS_UserObjectQosPolicy *self,
                                                       const struct DAVEParticipantProperty *property)
{
    fromProperty(self, property, kParticipantSlots);
}

void DDS_UserObjectQosPolicy_from_service_property(struct DDS_UserObjectQosPolicy *self,
                                                   const struct DAVEParticipantServiceProperty *property)
{
    fromProperty(self, property, kServiceSlots);
}

// Tells whether two policies agree on the seven service kinds, where either may hold requested
// values or totals read back from a property. Differences in the other four kinds are ignored.
// Unlike the plain equality, any null argument is logged and gives false, even when both policies
// are null.
DDS_Boolean DDS_UserObjectQosPolicy_is_service_qos_equalI(const struct DDS_UserObjectQosPolicy *a,
                                                          const struct DDS_UserObjectQosPolicy *b,
                                                          const struct DDS_UserObjectRecordSizesI *sizes)
{
    if (a == nullptr || b == nullptr || sizes == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         a == nullptr ? "a" : b == nullptr ? "b" : "sizes");
        return DDS_BOOLEAN_FALSE;
    }
    for (const Slot<Service> &slot : kServiceSlots) {
        const Kind &kind = kKinds[slot.kind];
        const Settings &left = a->*kind.settings;
        const Settings &right = b->*kind.settings;
        const DDS_Long recordSize = sizes->*kind.recordSize;
        // With a 100-byte record, 10 bytes at alignment 16 on the left and a read-back 122 on the
        // right agree, because the left total is 122.
        if (!agree(left.size, right.size, DDS_UserObjectSettings_calculate_total_sizeI(&left, recordSize),
                   DDS_UserObjectSettings_calculate_total_sizeI(&right, recordSize))) {
            return DDS_BOOLEAN_FALSE;
        }
        // Tested apart from the size, since the total alignment may differ from the request: size
        // 0 with alignment 16 is read back as alignment 8, and the two still agree through the
        // left total of 8.
        if (!agree(left.alignment, right.alignment, DDS_UserObjectSettings_calculate_total_alignmentI(&left),
                   DDS_UserObjectSettings_calculate_total_alignmentI(&right))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
