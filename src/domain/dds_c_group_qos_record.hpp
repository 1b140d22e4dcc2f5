// The record functions the publisher and subscriber QoS share: the initial record, setting up
// and releasing the lists it owns, the default, the deep copy, equality, the consistency rules
// and the members its XML form writes. Each function names the public function it serves
// (`function`) in what it logs. A record supplies a traits type:
//
//   struct Traits {
//       using Qos = DDS_XxxQos;
//       static constexpr DDS_UnsignedLong kSubmodule;          // log submodule of the record
//       static constexpr const char *kNameMember;              // "xxx_name"
//       static constexpr const char *kGroupDataLimit;          // the participant limit the group data obeys
//       static constexpr UnequalNames kUnequal;                // the policy names equality reports
//       static const Qos &defaults();                          // the initial record
//       static DDS_EntityNameQosPolicy &name(Qos &);
//       static const DDS_EntityNameQosPolicy &name(const Qos &);
//       static void protocolDefault(decltype(Qos::protocol) *);
//       static DDS_Boolean protocolEquals(const decltype(Qos::protocol) *, const decltype(Qos::protocol) *);
//       static void protocolSave(const decltype(Qos::protocol) *self, const decltype(Qos::protocol) *base,
//                                DDS_Boolean printPrivate, VOXXMLSaveContext *);
//       static DDS_Long groupDataMaxLength(DDS_DomainParticipant *);
//       // The members only one of the two records has, each at its place in the shared order.
//       static void initializeOwn(Qos *);
//       static void finalizeOwn(Qos *);
//       static bool copyOwn(const char *function, Qos *out, const Qos *in);   // logs a failure
//       static const char *unequalOwn(const Qos *, const Qos *);             // nullptr: equal
//       static bool consistentOwn(const char *function, const Qos *);        // logs a refusal
//       static void saveOwn(const Qos *self, const Qos *base, const DDS_QosPrintFormat *, VOXXMLSaveContext *);
//   };
#ifndef redevadi_domain_dds_c_group_qos_record_hpp
#define redevadi_domain_dds_c_group_qos_record_hpp

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_entity_qos_record.hpp"
#include "domain/dds_c_entity_qos_text.hpp"

namespace redevadi::group_qos {

// The names equality reports for the first unequal shared policy.
struct UnequalNames {
    const char *entityFactory;
    const char *exclusiveArea;
    const char *groupData;
    const char *partition;
    const char *presentation;
    const char *protocol;
    const char *name;
};

template <typename Traits>
typename Traits::Qos initial()
{
    typename Traits::Qos qos {};
    DDS_PresentationQosPolicy_get_default(&qos.presentation);
    DDS_PartitionQosPolicy_initialize(&qos.partition);
    DDS_GroupDataQosPolicy_initialize(&qos.group_data);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    Traits::initializeOwn(&qos);
    DDS_ExclusiveAreaQosPolicy_get_default(&qos.exclusive_area);
    Traits::protocolDefault(&qos.protocol);
    DDS_EntityNameQosPolicy_initialize(&Traits::name(qos));
    return qos;
}

// The lists the record owns, set up empty and released.
template <typename Traits>
void initializeLists(typename Traits::Qos *self)
{
    DDS_GroupDataQosPolicy_initialize(&self->group_data);
    DDS_PartitionQosPolicy_initialize(&self->partition);
    Traits::initializeOwn(self);
    DDS_EntityNameQosPolicy_initialize(&Traits::name(*self));
}

template <typename Traits>
void finalizeLists(typename Traits::Qos *self)
{
    DDS_GroupDataQosPolicy_finalize(&self->group_data);
    DDS_PartitionQosPolicy_finalize(&self->partition);
    Traits::finalizeOwn(self);
    DDS_EntityNameQosPolicy_finalize(&Traits::name(*self));
}

template <typename Traits>
DDS_ReturnCode_t initialize(const char *function, typename Traits::Qos *self)
{
    return entity_qos::initializeRecord(function, Traits::kSubmodule, self, Traits::defaults(),
                                        &initializeLists<Traits>);
}

template <typename Traits>
DDS_ReturnCode_t finalize(const char *function, typename Traits::Qos *self)
{
    return entity_qos::finalizeRecord(function, Traits::kSubmodule, self, &finalizeLists<Traits>);
}

// The default is the initial record.
template <typename Traits>
DDS_ReturnCode_t getDefault(const char *function, typename Traits::Qos *self)
{
    return entity_qos::resetRecord(function, Traits::kSubmodule, self, Traits::defaults(), &finalizeLists<Traits>,
                                   &initializeLists<Traits>, [](typename Traits::Qos *) { return DDS_RETCODE_OK; });
}

template <typename Traits>
DDS_ReturnCode_t copy(const char *function, typename Traits::Qos *out, const typename Traits::Qos *in)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    out->presentation = in->presentation;
    out->entity_factory = in->entity_factory;
    if (!Traits::copyOwn(function, out, in)) {
        return DDS_RETCODE_ERROR;
    }
    out->exclusive_area = in->exclusive_area;
    out->protocol = in->protocol;
    const char *failed = nullptr;
    if (DDS_PartitionQosPolicy_copy(&out->partition, &in->partition) == nullptr) {
        failed = "partition";
    } else if (DDS_GroupDataQosPolicy_copy(&out->group_data, &in->group_data) == nullptr) {
        failed = "group_data";
    } else if (DDS_EntityNameQosPolicy_copy(&Traits::name(*out), &Traits::name(*in)) == nullptr) {
        failed = Traits::kNameMember;
    }
    if (failed != nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The name of the first shared policy in which the records differ; nullptr where they do not.
template <typename Traits>
const char *firstUnequal(const typename Traits::Qos *left, const typename Traits::Qos *right)
{
    const UnequalNames &names = Traits::kUnequal;
    if (!DDS_EntityFactoryQosPolicy_equals(&left->entity_factory, &right->entity_factory)) {
        return names.entityFactory;
    }
    if (!DDS_ExclusiveAreaQosPolicy_equals(&left->exclusive_area, &right->exclusive_area)) {
        return names.exclusiveArea;
    }
    if (!DDS_GroupDataQosPolicy_equals(&left->group_data, &right->group_data)) {
        return names.groupData;
    }
    if (!DDS_PartitionQosPolicy_equals(&left->partition, &right->partition)) {
        return names.partition;
    }
    if (!DDS_PresentationQosPolicy_equals(&left->presentation, &right->presentation)) {
        return names.presentation;
    }
    if (!Traits::protocolEquals(&left->protocol, &right->protocol)) {
        return names.protocol;
    }
    if (!DDS_EntityNameQosPolicy_equals(&Traits::name(*left), &Traits::name(*right))) {
        return names.name;
    }
    return nullptr;
}

// Equal records; with `report`, the first unequal policy (the record's own ones first) is printed.
template <typename Traits>
DDS_Boolean equals(const char *function, const typename Traits::Qos *left, const typename Traits::Qos *right,
                   DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *unequal = Traits::unequalOwn(left, right);
    if (unequal == nullptr) {
        unequal = firstUnequal<Traits>(left, right);
    }
    if (unequal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        entity_qos::reportUnequal(function, unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

// The rules every record passes before it is used: the group data within the participant's
// limit, the partition within its limits, the record's own rules, a valid name.
template <typename Traits>
DDS_Boolean isConsistent(const char *function, const typename Traits::Qos *self, DDS_DomainParticipant *participant)
{
    if (self == nullptr || participant == nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    auto *groupData = const_cast<DDS_OctetSeq *>(&self->group_data.value);
    if (DDS_OctetSeq_get_length(groupData) > Traits::groupDataMaxLength(participant)) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, "group_data.value.length",
                            Traits::kGroupDataLimit);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_PartitionQosPolicy_is_consistent(&self->partition, DDS_DomainParticipant_get_max_partitionsI(participant),
                                              DDS_DomainParticipant_get_max_partition_cumulative_charactersI(
                                                      participant))) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_INCONSISTENT_POLICY_s, "partition");
        return DDS_BOOLEAN_FALSE;
    }
    if (!Traits::consistentOwn(function, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&Traits::name(*self))) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_INCONSISTENT_POLICY_s, Traits::kNameMember);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The members of the XML form (for entity_qos::save), each against the base's.
template <typename Traits>
void saveMembers(const typename Traits::Qos *self, const typename Traits::Qos *base, const DDS_QosPrintFormat *format,
                 VOXXMLSaveContext *context)
{
    using entity_qos::baseOf;
    DDS_PresentationQosPolicy_save(&self->presentation, baseOf(self, base, &self->presentation), context);
    DDS_PartitionQosPolicy_save(&self->partition, baseOf(self, base, &self->partition), context);
    DDS_GroupDataQosPolicy_save(&self->group_data, baseOf(self, base, &self->group_data), context);
    DDS_EntityFactoryQosPolicy_save(&self->entity_factory, baseOf(self, base, &self->entity_factory), context);
    Traits::saveOwn(self, base, format, context);
    DDS_ExclusiveAreaQosPolicy_save(&self->exclusive_area, baseOf(self, base, &self->exclusive_area),
                                    DDS_BOOLEAN_FALSE, format->print_private, context);
    Traits::protocolSave(&self->protocol, baseOf(self, base, &self->protocol), format->print_private, context);
    DDS_EntityNameQosPolicy_save(Traits::kNameMember, &Traits::name(*self), baseOf(self, base, &Traits::name(*self)),
                                 context);
}

}  // namespace redevadi::group_qos

#endif
