/* A reader's QoS operations: the QoS it was made with (or last given), and changes to the
 * policies that may change while the reader exists. */
#include "domain/dds_c_entity_hooks.hpp"
#include "subscription/dds_c_subscription_local.hpp"
#include "domain/dds_c_entity_monitoring.h"
#include "common/dds_activity.h"

#include <cstring>

#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "topic/dds_c_topic_impl.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"

using redevadi::subscription::kSubmodule;

namespace {

/* The first policy that may not change once the reader is enabled and differs, or NULL. */
const char *changedImmutablePolicy(const DDS_DataReaderQos &left, const DDS_DataReaderQos &right)
{
    // The order of the comparisons decides the name that is logged, because the function returns
    // at the first difference. If reliability and ownership both differ, the caller hears only
    // "reliability" and ownership is not compared. Policies that are not listed here, such as
    // deadline or latency_budget, pass without refusal.
    if (!DDS_ReliabilityQosPolicy_equals(&left.reliability, &right.reliability)) {
        return "reliability";
    }
    if (!DDS_DurabilityQosPolicy_equals(&left.durability, &right.durability)) {
        return "durability";
    }
    if (!DDS_HistoryQosPolicy_equals(&left.history, &right.history)) {
        return "history";
    }
    if (!DDS_ResourceLimitsQosPolicy_equals(&left.resource_limits, &right.resource_limits)) {
        return "resource_limits";
    }
    if (!DDS_LivelinessQosPolicy_equals(&left.liveliness, &right.liveliness)) {
        return "liveliness";
    }
    if (!DDS_DestinationOrderQosPolicy_equals(&left.destination_order, &right.destination_order)) {
        return "destination_order";
    }
    if (!DDS_OwnershipQosPolicy_equals(&left.ownership, &right.ownership)) {
        return "ownership";
    }
    return nullptr;
}

/* The first setting fixed when the reader was made that `requested` changes, enabled or not:
 * the transports, the type-consistency kind, the protocol's vendor-specific and meta marks, and
 * an explicit object id other than the one the reader's GUID carries; NULL when none. */
const char *changedCreationSetting(DDS_DataReader *self, const DDS_DataReaderQos &requested)
{
    // The comparison is against the reader's own stored QoS, which DDS_DataReader_set_qos replaces
    // after each accepted change. The names returned are string literals, so the caller has
    // nothing to release.
    const DDS_DataReaderQos &current = *self->qos;
    if (!DDS_TransportSelectionQosPolicy_equals(&requested.transport_selection, &current.transport_selection)) {
        return "selection";
    }
    if (!DDS_TransportUnicastQosPolicy_equals(&requested.unicast, &current.unicast)) {
        return "unicast";
    }
    if (!DDS_TransportMulticastQosPolicy_equals(&requested.multicast, &current.multicast)) {
        return "multicast";
    }
    if (!DDS_TransportEncapsulationQosPolicy_equals(&requested.encapsulation, &current.encapsulation)) {
        return "encapsulation";
    }
    // Only the kind is compared. A request that differs in another field of the type consistency
    // policy is not refused by this check.
    if (requested.type_consistency.kind != current.type_consistency.kind) {
        return "type consistency enforcement kind";
    }
    // Both flags are reduced to zero or non-zero before they are compared, so a request holding 2
    // matches a current value of 1.
    if ((requested.protocol.vendor_specific_entity != 0) != (current.protocol.vendor_specific_entity != 0)) {
        return "protocol.vendor_specific_entity";
    }
    if ((requested.protocol.meta_entity != 0) != (current.protocol.meta_entity != 0)) {
        return "protocol.meta_entity";
    }
    // Zero asks for no particular id and is accepted whatever the GUID holds. Any other value must
    // equal the three key bytes of the entity id, most significant first; byte 15, the entity
    // kind, is left out. With bytes 0x12, 0x34 and 0x56 the id is 0x123456, and a request above
    // 0xFFFFFF can match no reader.
    if (requested.protocol.rtps_object_id != 0) {
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(&self->entity);
        const DDS_UnsignedLong objectId = (static_cast<DDS_UnsignedLong>(handle.value[12]) << 16) |
                                          (static_cast<DDS_UnsignedLong>(handle.value[13]) << 8) | handle.value[14];
        if (requested.protocol.rtps_object_id != objectId) {
            return "protocol";
        }
    }
    return nullptr;
}

/* A reader of a topic without key keeps all its samples in one instance, so its per-instance
 * limits must be its whole limits (or unlimited). OK, or the refusal after its line. */
DDS_ReturnCode_t checkUnkeyedLimits(DDS_DataReader *self, const DDS_DataReaderQos &qos)
{
    DDS_Long keyKind = 0;
    const DDS_ReturnCode_t got = DDS_TopicDescription_get_key_kind(self->topic_description, &keyKind);
    if (got != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "key kind");
        return got;
    }
    if (keyKind != 0) {
        return DDS_RETCODE_OK;
    }
    // Only the per-instance side may be unlimited. With a whole limit of 100, a per-instance limit
    // of 100 or unlimited passes and 50 is refused. An unlimited whole limit with 50 per instance
    // is refused as well.
    const auto sameOrUnlimited = [](DDS_Long perInstance, DDS_Long whole) {
        return perInstance == whole || perInstance == DDS_LENGTH_UNLIMITED;
    };
    const DDS_DataReaderResourceLimitsQosPolicy &reader = qos.reader_resource_limits;
    // These hold the two names of the first pair that disagrees. The chain stops there, so one
    // call reports one pair even when several are wrong.
    const char *first = nullptr;
    const char *second = nullptr;
    if (!sameOrUnlimited(qos.resource_limits.max_samples_per_instance, qos.resource_limits.max_samples)) {
        first = "max_samples";
        second = "max_samples_per_instance";
    } else if (!sameOrUnlimited(reader.max_remote_writers_per_instance, reader.max_remote_writers)) {
        first = "max_remote_writers";
        second = "max_remote_writers_per_instance";
    } else if (reader.initial_remote_writers != reader.initial_remote_writers_per_instance) {
        // The initial counts must be exactly equal: the unlimited exception of the two pairs above
        // does not apply to them.
        first = "initial_remote_writers";
        second = "initial_remote_writers_per_instance";
    } else {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    return DDS_RETCODE_INCONSISTENT_POLICY;
}

}  // namespace

extern "C" {

// Copies the stored QoS out under the entity lock. readerSetQosUnhooked takes the same lock to
// replace it, so the caller gets the values from before a change or after it, not a mixture.
DDS_ReturnCode_t DDS_DataReader_get_qos(DDS_DataReader *self, DDS_DataReaderQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_QOS);
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    // The result is kept in a variable so that the lock is released before returning, also when
    // the copy fails.
    const DDS_ReturnCode_t result = DDS_DataReaderQos_copy(qos, self->qos);
    DDS_Entity_unlock(&self->entity);
    return result;
}

// Declared ahead because the public function below passes it to the hook machinery as the step
// that applies the change.
static DDS_ReturnCode_t readerSetQosUnhooked(DDS_DataReader *self, const DDS_DataReaderQos *qos);

// Hands the hook machinery four steps: initialize a local QoS, fill it from the caller's, finalize
// it, and apply the result to the reader. The null checks come first because self is read to find
// the participant and its hooks.
DDS_ReturnCode_t DDS_DataReader_set_qos(DDS_DataReader *self, const DDS_DataReaderQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The before hook sees the QoS resolved (the default sentinel: the subscriber's default).
    return dds::hooks::setQos(
            dds::hooks::of(self->entity._participant), dds::hooks::kDataReader, self, qos,
            [](DDS_DataReaderQos *local) { DDS_DataReaderQos_initialize(local); },
            [self](DDS_DataReaderQos *local, const DDS_DataReaderQos *given) {
                // The sentinel is recognised by its address, not by its contents. A caller's own
                // copy of the default object is therefore taken as an ordinary QoS and copied
                // field by field.
                return given == &DDS_DATAREADER_QOS_DEFAULT
                               ? DDS_Subscriber_get_default_datareader_qos_w_topic_name(
                                         self->subscriber, local, DDS_TopicDescription_get_name(self->topic_description))
                               : DDS_DataReaderQos_copy(local, given);
            },
            [](DDS_DataReaderQos *local) { DDS_DataReaderQos_finalize(local); },
            [self](const DDS_DataReaderQos *applied) { return readerSetQosUnhooked(self, applied); });
}

// Applies a change in a fixed order: resolve the sentinel, check the request, ask whether the
// operation is legal now, convert, give it to the core reader, and only then store it in
// self->qos. Each stage runs only while the result is still OK.
static DDS_ReturnCode_t readerSetQosUnhooked(DDS_DataReader *self, const DDS_DataReaderQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_DataReaderQos resolved;
    std::memcpy(&resolved, &DDS_DATAREADER_QOS_DEFAULT, sizeof(resolved));
    // Initialized even when the sentinel is not used, because the finalize near the end runs on
    // every path.
    DDS_DataReaderQos_initialize(&resolved);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (qos == &DDS_DATAREADER_QOS_DEFAULT) {
        result = DDS_Subscriber_get_default_datareader_qos_w_topic_name(
                self->subscriber, &resolved, DDS_TopicDescription_get_name(self->topic_description));
        // The pointer moves to the local copy even if the lookup failed; the checks and the
        // conversion below read it only when the result is OK.
        qos = &resolved;
    }
    const char *immutable = nullptr;
    /* Consistency first: a change that is both inconsistent and of an immutable policy is
     * inconsistent. */
    if (result == DDS_RETCODE_OK) {
        if (!DDS_DataReaderQos_is_consistentI(qos, self, participant, self->topic_description)) {
            DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        } else if ((result = checkUnkeyedLimits(self, *qos)) != DDS_RETCODE_OK) {
            // refused, with its line
        } else if ((immutable = changedCreationSetting(self, *qos)) != nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, immutable);
            result = DDS_RETCODE_IMMUTABLE_POLICY;
        } else if (DDS_Entity_is_enabled(&self->entity) &&
                   (immutable = changedImmutablePolicy(*qos, *self->qos)) != nullptr) {
            // Reached only for an enabled reader. Before it is enabled, reliability, history and
            // the other policies in changedImmutablePolicy may still be changed.
            DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, immutable);
            result = DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // Asked after the QoS checks, so a refused QoS reports its own code even where the operation
    // would be illegal too, and before the core reader is touched.
    if (result == DDS_RETCODE_OK &&
        !DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (result == DDS_RETCODE_OK) {
        /* The core keeps its own type support and content filter. */
        DAVEPsReaderQos current;
        DAVEPsReaderQos_initialize(&current);
        DAVEPsReaderQos next;
        DDS_UnsignedLong typeMask = 5;  // XCDR and XCDR2
        // The calls run left to right and stop at the first failure, so the type mask is ready
        // before the conversion uses it. A failure of any of them becomes DDS_RETCODE_ERROR,
        // whatever code the conversion gave.
        if (!DAVEPsReader_getQos(self->pres_reader, &current, worker) ||
            !DDS_DomainParticipant_endpoint_representation_maskI(participant, self->topic_description, &typeMask,
                                                                 nullptr) ||
            DDS_DataReaderQos_to_presentation_qosI(qos, &next, typeMask) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "interpret DataReader QoS");
            result = DDS_RETCODE_ERROR;
        } else {
            // The conversion resets the record and does not fill these fields. Without the
            // carry-over the core would be given their initial values in place of the ones in use.
            next.typeSupport = current.typeSupport;
            next.contentFilter = current.contentFilter;
            next.contentFilteredTopic = current.contentFilteredTopic;
            next.lifespan = current.lifespan;
            /* The receive locators are fixed at creation. */
            next.unicastLocators = current.unicastLocators;
            next.multicastLocators = current.multicastLocators;
            DAVEReturnCode_t reason = DAVE_RETCODE_OK;
            // The core decides first. If it refuses, self->qos is left alone,
            // DDS_DataReader_get_qos keeps returning the previous values, and the core's reason is
            // translated into the code returned.
            if (!DAVEPsReader_setQos(self->pres_reader, &reason, &next, worker)) {
                DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "DataReader QoS");
                result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            } else if (DDS_Entity_lock(&self->entity) == DDS_RETCODE_OK) {
                result = DDS_DataReaderQos_copy(self->qos, qos);
                DDS_Entity_unlock(&self->entity);
            } else {
                result = DDS_RETCODE_ERROR;
            }
        }
    }
    // Must come after the copy into self->qos, since qos may point at this local object.
    DDS_DataReaderQos_finalize(&resolved);
    if (result == DDS_RETCODE_OK) {
        // Runs for a successful change only, after the entity lock has been released and with the
        // new QoS already stored.
        DDS_MONITORING_CALL_HOOK(self->entity._participant, datareader_qos_change_after, &self->entity);
    }
    return result;
}

}  // extern "C"
