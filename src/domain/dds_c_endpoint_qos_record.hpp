// What the writer and reader QoS records (and, for the topic-level policies, the topic QoS)
// share: the initial values of the topic-level policies, the topic-level policies an endpoint
// takes from a topic QoS, the lists both endpoint records own, and the deep copy and equality
// run as a list of steps over the record's members, in the record's own order.
#ifndef redevadi_domain_dds_c_endpoint_qos_record_hpp
#define redevadi_domain_dds_c_endpoint_qos_record_hpp

#include "common/dds_log.h"
#include "domain/dds_c_entity_qos_record.hpp"
#include "domain/dds_c_entity_qos_text.hpp"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace redevadi::endpoint_qos {

// The initial values of the policies a topic, a writer and a reader all have.
template <typename Qos>
void initializeTopicLevel(Qos *qos)
{
    DDS_DurabilityQosPolicy_get_default(&qos->durability);
    qos->deadline.period = DDS_DURATION_INFINITE;
    qos->latency_budget.duration = DDS_DURATION_ZERO;
    DDS_LivelinessQosPolicy_get_default(&qos->liveliness);
    DDS_ReliabilityQosPolicy_get_default(&qos->reliability);
    DDS_DestinationOrderQosPolicy_get_default(&qos->destination_order);
    DDS_HistoryQosPolicy_get_default(&qos->history);
    DDS_ResourceLimitsQosPolicy_get_default(&qos->resource_limits);
    qos->transport_priority.value = 0;
    DDS_OwnershipQosPolicy_get_default(&qos->ownership);
}

// The value policies a topic, writer or reader takes from a record that has them too (a writer or
// reader from its topic's QoS, any of them from a QoS profile); durability, representation and the
// record's own policies are the caller's.
template <typename Qos, typename From>
void copyTopicLevel(Qos *self, const From *from)
{
    self->deadline = from->deadline;
    self->latency_budget = from->latency_budget;
    self->liveliness = from->liveliness;
    self->reliability = from->reliability;
    self->destination_order = from->destination_order;
    self->history = from->history;
    self->resource_limits = from->resource_limits;
    self->ownership = from->ownership;
    self->transport_priority = from->transport_priority;
}

// The lists and names both endpoint records own, set up empty.
template <typename Qos>
void initializeLists(Qos *self, DDS_EntityNameQosPolicy *name)
{
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_TransportSelectionQosPolicy_initialize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_initialize(&self->unicast);
    DDS_TransportEncapsulationQosPolicy_initialize(&self->encapsulation);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_DataTags_initialize(&self->data_tags);
    DDS_AvailabilityQosPolicy_initialize(&self->availability);
    DDS_EntityNameQosPolicy_initialize(name);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
}

// Releases what initializeLists set up, and the durability's storage settings.
template <typename Qos>
void finalizeLists(Qos *self, DDS_EntityNameQosPolicy *name)
{
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_TransportSelectionQosPolicy_finalize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_finalize(&self->unicast);
    DDS_TransportEncapsulationQosPolicy_finalize(&self->encapsulation);
    DDS_DataTags_finalize(&self->data_tags);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_AvailabilityQosPolicy_finalize(&self->availability);
    DDS_EntityNameQosPolicy_finalize(name);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    DDS_DurabilityQosPolicy_finalize(&self->durability);
}

// The record set up from its initial value, released, and reset to the default, for a traits type
// that adds to what the text forms need (entity_qos):
//
//   static const Qos &defaults();                                 // the initial record
//   static DDS_EntityNameQosPolicy &name(Qos &);
//   static void initializeOwn(Qos *), finalizeOwn(Qos *);         // the record's own lists
//   static void defaultOwn(Qos *);                                // the record's own defaults
//   static bool representationDefault(DDS_DataRepresentationQosPolicy *);
//   static constexpr const char *kRepresentationDefault;          // named when that fails
template <typename Traits>
void initializeRecordLists(typename Traits::Qos *self)
{
    initializeLists(self, &Traits::name(*self));
    Traits::initializeOwn(self);
}

template <typename Traits>
void finalizeRecordLists(typename Traits::Qos *self)
{
    finalizeLists(self, &Traits::name(*self));
    Traits::finalizeOwn(self);
}

template <typename Traits>
DDS_ReturnCode_t initialize(const char *function, typename Traits::Qos *self)
{
    return entity_qos::initializeRecord(function, Traits::kSubmodule, self, Traits::defaults(),
                                        &initializeRecordLists<Traits>);
}

template <typename Traits>
DDS_ReturnCode_t finalize(const char *function, typename Traits::Qos *self)
{
    return entity_qos::finalizeRecord(function, Traits::kSubmodule, self, &finalizeRecordLists<Traits>);
}

// The initial record with the record's own defaults and the default data representation.
template <typename Traits>
DDS_ReturnCode_t getDefault(const char *function, typename Traits::Qos *self)
{
    return entity_qos::resetRecord(function, Traits::kSubmodule, self, Traits::defaults(),
                                   &finalizeRecordLists<Traits>, &initializeRecordLists<Traits>,
                                   [function](typename Traits::Qos *qos) {
                                       Traits::defaultOwn(qos);
                                       if (!Traits::representationDefault(&qos->representation)) {
                                           DDSLog_exceptionFor(function, Traits::kSubmodule, VOX_LOG_GET_FAILURE_s,
                                                               Traits::kRepresentationDefault);
                                           return DDS_RETCODE_ERROR;
                                       }
                                       return DDS_RETCODE_OK;
                                   });
}

// A step of a deep copy: a member taken by assignment (no copy function) or by its copy function,
// whose failure ends the copy and is logged with the member's name.
template <typename Qos, typename Policy>
struct CopyStep {
    Policy Qos::*member;
    Policy *(*copy)(Policy *, const Policy *);
    const char *name;
};

template <typename Qos, typename Policy>
constexpr CopyStep<Qos, Policy> assign(Policy Qos::*member)
{
    return {member, nullptr, nullptr};
}

template <typename Qos, typename Policy>
constexpr CopyStep<Qos, Policy> deep(Policy Qos::*member, Policy *(*copy)(Policy *, const Policy *), const char *name)
{
    return {member, copy, name};
}

// Runs the steps in order; DDS_RETCODE_ERROR after the first failed one.
template <typename Qos, typename... Policies>
DDS_ReturnCode_t copyInOrder(const char *function, DDS_UnsignedLong submodule, Qos *out, const Qos *in,
                             const CopyStep<Qos, Policies> &...steps)
{
    if (out == nullptr || in == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    const char *failed = nullptr;
    const auto run = [&](const auto &step) {
        if (step.copy == nullptr) {
            out->*step.member = in->*step.member;
            return true;
        }
        if (step.copy(&(out->*step.member), &(in->*step.member)) != nullptr) {
            return true;
        }
        failed = step.name;
        return false;
    };
    if ((run(steps) && ...)) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exceptionTemplateFor(function, submodule, VOX_LOG_FAILED_TO_COPY_TEMPLATE, "%s\n", failed);
    return DDS_RETCODE_ERROR;
}

// A step of an equality: a member, its comparison and the name reported when it differs. A
// strict step's difference is logged as an error whatever the caller's report flag says.
template <typename Qos, typename Policy>
struct EqualStep {
    Policy Qos::*member;
    DDS_Boolean (*equal)(const Policy *, const Policy *);
    const char *name;
    bool strict;
};

template <typename Qos, typename Policy>
constexpr EqualStep<Qos, Policy> compare(Policy Qos::*member, DDS_Boolean (*equal)(const Policy *, const Policy *),
                                         const char *name, bool strict = false)
{
    return {member, equal, name, strict};
}

// Compares in the steps' order; with `report`, the first unequal member is printed.
template <typename Qos, typename... Policies>
DDS_Boolean equalsInOrder(const char *function, DDS_UnsignedLong submodule, const Qos *left, const Qos *right,
                          DDS_Boolean report, const EqualStep<Qos, Policies> &...steps)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *unequal = nullptr;
    bool strict = false;
    const auto same = [&](const auto &step) {
        if (step.equal(&(left->*step.member), &(right->*step.member))) {
            return true;
        }
        unequal = step.name;
        strict = step.strict;
        return false;
    };
    if ((same(steps) && ...)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (strict) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_COMPARE_UNEQUAL_s, unequal);
    } else if (report) {
        entity_qos::reportUnequal(function, unequal);
    }
    return DDS_BOOLEAN_FALSE;
}

// The property comparison of the records: every property counts, propagated or not.
inline DDS_Boolean propertiesEqual(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right)
{
    return DDS_PropertyQosPolicy_equals(left, right, DDS_BOOLEAN_FALSE);
}

}  // namespace redevadi::endpoint_qos

#endif
