/* The subscriber entity: construction over a core reader group, enabling, destruction and
 * finalization, its QoS, group access and the small queries. */
#include "domain/dds_c_entity_hooks.hpp"
#include "subscription/dds_c_subscription_impl.h"
#include "domain/dds_c_entity_monitoring.h"

#include <cstring>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/condition/dave_condition.h"
#include "dave/service/dave_group.h"
#include "dave/common/dave_retcode.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "subscription/dds_c_subscription_local.hpp"
#include "redevadi/subscription/dds_c_subscriber_instance_state.h"

using redevadi::subscription::kSubmodule;

namespace {

/* The local-status line of the subscriber's creation or enabling, with its group's GUID. */
void logGuid(const VOXLogMessageTemplate &tmpl, DAVEPsGroup *group)
{
    DAVEGuid guid;
    DAVEPsGroup_getGuid(group, &guid);
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, tmpl, "Local subscriber (GUID: 0x%08X,0x%08X,0x%08X:0x%08X).\n",
                           guid.value[0], guid.value[1], guid.value[2], guid.value[3]);
}

/* Partition names joined by "," must fit this buffer. */
constexpr DDS_Long kPartitionBufferSize = 256;

/* The core group property of a subscriber QoS. Texts and octets are lent from the QoS; the
 * partition text goes into `partition`. */
DDS_ReturnCode_t toGroupProperty(const DDS_SubscriberQos &qos, DAVEPsGroupProperty &property, char *partition)
{
    DAVEPsGroupProperty_initialize(&property);
    partition[0] = '\0';
    // The property points at the caller's partition array and at the QoS's own strings, so both
    // have to outlive its use. createI and subscriberSetQosUnhooked keep the array on their stack
    // through the core call.
    property.partition.buffer = partition;
    property.partition.maximum = kPartitionBufferSize;
    property.partition.length = 0;
    auto &mutableQos = const_cast<DDS_SubscriberQos &>(qos);
    if (DDS_PresentationQosPolicy_to_presentation_qos_policy(&qos.presentation, &property.presentation) !=
        DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // Names A and B go into the buffer as A,B. This conversion's own return code is passed on,
    // while a failure in the other two becomes DDS_RETCODE_ERROR.
    const DDS_ReturnCode_t partitionResult =
            DDS_PartitionQosPolicy_to_presentation_policy(&mutableQos.partition, &property.partition);
    if (partitionResult != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "partition");
        return partitionResult;
    }
    if (DDS_GroupDataQosPolicy_to_presentation_qos_policy(&mutableQos.group_data, &property.groupData) != 0) {
        return DDS_RETCODE_ERROR;
    }
    property.autoenableCreatedEntities = qos.entity_factory.autoenable_created_entities ? 1 : 0;
    property.vendorSpecific = qos.protocol.vendor_specific_entity ? 1 : 0;
    property.entityName = qos.subscriber_name.name;
    property.roleName = qos.subscriber_name.role_name;
    return DDS_RETCODE_OK;
}

/* What the core reported of a group's settings, into the QoS (the group data is already in the
 * QoS's own buffer when the core was lent it). */
DDS_ReturnCode_t fromProperty(DDS_SubscriberQos *qos, const DAVEPsGroupProperty &property)
{
    // A null result from DDS_String_replace counts as a failure only when there was a text to
    // copy. With a null source null is the expected result, so an unset name does not fail the
    // whole conversion.
    const auto copyText = [](char **target, const char *source) {
        return DDS_String_replace(target, source) != nullptr || source == nullptr;
    };
    // The conversions run in order and stop at the first failure, so after an error the QoS may
    // hold a mix of new and old values.
    if (DDS_PresentationQosPolicy_from_presentation_qos_policy(&qos->presentation, &property.presentation) !=
                DDS_RETCODE_OK ||
        DDS_PartitionQosPolicy_from_presentation_policy(&qos->partition,
                                                        const_cast<DAVEPartitionQosPolicy *>(&property.partition)) !=
                DDS_RETCODE_OK ||
        DDS_GroupDataQosPolicy_from_presentation_qos_policy(&qos->group_data, &property.groupData) != 0 ||
        !copyText(&qos->subscriber_name.name, property.entityName) ||
        !copyText(&qos->subscriber_name.role_name, property.roleName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    // The exclusive area and the vendor-specific flag are not filled here; DDS_Subscriber_get_qos
    // takes them from the record.
    qos->entity_factory.autoenable_created_entities =
            property.autoenableCreatedEntities != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// The record lives in the core group's user object, so this size has to cover the type that
// createI finds there. createI also steps over sizeof(DDS_SubscriberImpl) to reach the
// application's user data, so the two sizes have to stay equal.
DDS_Long DDS_Subscriber_get_record_sizeI(void)
{
    return static_cast<DDS_Long>(sizeof(DDS_SubscriberImpl));
}

/* ---- Entity functions ---------------------------------------------------------------------- */

DDS_Boolean DDS_Subscriber_is_enabledI(DDS_Entity *entity)
{
    // The entity functions receive the DDS_Entity and cast it back to the subscriber, which works
    // only while entity is the first member of the record. The enabled state is asked of the core
    // group and has no copy here.
    auto *self = reinterpret_cast<DDS_Subscriber *>(entity);
    return DAVEPsGroup_isEnabled(self->pres_subscriber) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_StatusMask DDS_Subscriber_get_status_changesI(DDS_Entity *entity)
{
    auto *self = reinterpret_cast<DDS_Subscriber *>(entity);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // Queries pass the subscriber's own exclusive area and false to the legality check, whereas
    // enabling and setting the QoS pass null and true. An illegal call returns the empty mask,
    // which differs from no changes only by the log line.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_STATUS_MASK_NONE;
    }
    return DDS_StatusMask_get_dds_maskI(DAVEPsReaderGroup_getStatusChange(self->pres_subscriber, worker));
}

DDS_InstanceHandle_t DDS_Subscriber_get_instance_handleI(DDS_Entity *entity)
{
    auto *self = reinterpret_cast<DDS_Subscriber *>(entity);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DAVEInstanceHandle core{};
    DAVEPsReaderGroup_getInstanceHandle(self->pres_subscriber, &core);
    DDS_InstanceHandle_tcopy_from_pres_instance_handle(&handle, &core);
    return handle;
}

DDS_Long DDS_Subscriber_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    // The total covers the record plus the user object described by the settings, which createI
    // then locates with userObjectAfter.
    return DDS_UserObjectSettings_calculate_total_sizeI(settings, DDS_Subscriber_get_record_sizeI());
}

DDS_Long DDS_Subscriber_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_alignmentI(settings);
}

void DDS_Subscriber_unset_monitoring_listenerI(DDS_Subscriber *self)
{
    if (self != nullptr) {
        self->monitoring_listener = nullptr;
    }
}

DDS_Boolean DDS_Subscriber_is_builtinI(DDS_Subscriber *self)
{
    // A null subscriber and one without a participant take the same path: an error is logged and
    // the answer is false. DDS_Subscriber_is_implicitI follows the same rule.
    DDS_DomainParticipant *participant = self != nullptr ? self->entity._participant : nullptr;
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "domainParticipant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DomainParticipant_is_builtin_subscriberI(participant, self);
}

DDS_Boolean DDS_Subscriber_is_implicitI(DDS_Subscriber *self)
{
    DDS_DomainParticipant *participant = self != nullptr ? self->entity._participant : nullptr;
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "domainParticipant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DomainParticipant_is_implicit_subscriberI(participant, self);
}


// Builds in a fixed order: exclusive area, core property, core group, record, default reader QoS,
// and last the initialized flag. Until the record is set up, a failing step returns the area
// itself; afterwards the finalizer does. The subscriber is not enabled here: need_enable tells the
// caller whether to do it.
DDS_Subscriber *DDS_Subscriber_createI(DDS_Boolean *need_enable, DDS_DomainParticipant *participant,
                                       const DDS_SubscriberQos *qos, DDS_Boolean vendor_specific,
                                       const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                       DDS_Long object_kind, const struct DDS_MonitoringListener *monitoring_listener,
                                       ZIZOWorker *worker)
{
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (participant == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, participant == nullptr ? "participant" : "qos");
        return nullptr;
    }
    ZIZOExclusiveArea *ea = DDS_DomainParticipant_get_subscriber_exclusive_areaI(
            participant, qos->exclusive_area.use_shared_exclusive_area, qos->exclusive_area.level);
    if (ea == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "subscriber exclusive area");
        return nullptr;
    }
    char partition[kPartitionBufferSize];
    DAVEPsGroupProperty property;
    if (toGroupProperty(*qos, property, partition) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DAVEPsReaderGroupProperty");
        DDS_DomainParticipant_return_subscriber_exclusive_areaI(participant, ea);
        return nullptr;
    }
    // The argument replaces the flag that toGroupProperty took from the QoS.
    property.vendorSpecific = vendor_specific ? 1 : 0;
    // An explicit kind wins. With object_kind 0 the QoS decides: a vendor-specific subscriber
    // becomes a builtin reader group and any other a plain reader group.
    const int32_t kind = object_kind != 0                         ? object_kind
                         : qos->protocol.vendor_specific_entity ? DAVE_OBJECT_KIND_READER_GROUP_BUILTIN
                                                                : DAVE_OBJECT_KIND_READER_GROUP;
    int32_t autoenable = 0;
    // Without a listener the core gets a null listener and an empty mask, whatever mask the caller
    // passed. autoenable comes back from the core for the need_enable decision near the end.
    DAVEPsGroup *group = DAVEParticipant_createGroup(
            DDS_DomainParticipant_get_presentation_participantI(participant), nullptr, &autoenable, kind, &property,
            listener != nullptr ? &DDS_Subscriber_PRESENTATION_LISTENER : nullptr,
            listener != nullptr ? DDS_StatusMask_get_presentation_maskI(mask) : 0u, ea, worker);
    if (group == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DAVEGroup");
        DDS_DomainParticipant_return_subscriber_exclusive_areaI(participant, ea);
        return nullptr;
    }
    // The record lies in the group's user object and is not allocated here, so it lives and dies
    // with the group.
    auto *self = static_cast<DDS_Subscriber *>(DAVEPsGroup_getUserObject(group));
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DDS Subscriber");
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // No record was set up, so the finalizer has no area to return. It is returned by hand,
        // after the group that was created with it has been destroyed.
        DAVEParticipant_destroyGroup(DDS_DomainParticipant_get_presentation_participantI(participant), &reason, group,
                                     worker);
        DDS_DomainParticipant_return_subscriber_exclusive_areaI(participant, ea);
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObject;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObject);
    void *userData = redevadi::subscription::userObjectAfter(self, sizeof(DDS_SubscriberImpl),
                                                             userObject.subscriber_user_object);
    // Made before the entity is initialized, because the initialization takes it as an argument.
    // From that call on the record has its participant, which is what the finalizer tests to
    // decide whether there is anything to clean up.
    self->status_entity = DAVEEntity_new(ea, worker);
    DDS_DomainEntity_initializeI(&self->entity, participant, &DDS_Subscriber_enableI, &DDS_Subscriber_get_status_changesI,
                                 &DDS_Subscriber_is_enabledI, &DDS_Subscriber_get_instance_handleI, self->status_entity, userData, ea);
    /* The core records data on readers into this entity, so the status condition follows. */
    DAVEPsGroup_setStatusEntity(group, self->status_entity);
    self->pres_subscriber = group;
    self->exclusive_area_qos = qos->exclusive_area;
    self->vendor_specific_entity = qos->protocol.vendor_specific_entity;
    self->monitoring_listener = monitoring_listener;
    if (listener != nullptr) {
        // The listener structure is copied, so the caller's own may go away after the call;
        // whatever its data pointer refers to is not copied.
        self->listener = *listener;
        self->listener_mask = mask;
    } else {
        self->listener = DDS_SubscriberListener_INITIALIZER;
        self->listener_mask = DDS_STATUS_MASK_NONE;
    }
    if (!redevadi::subscription::initializeDefaultReaderQos(self, participant)) {
        DDSLog_exception(kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Default DataReader QoS");
        /* Not initialized: the destroy frees the record and its group; the finalizer returns the
         * area once. */
        DDS_Subscriber_destroyI(self);
        return nullptr;
    }
    // Both conditions are needed: the core's autoenable result and an enabled participant. With
    // autoenable 1 under a disabled participant the answer is false, since DDS_Subscriber_enableI
    // would refuse with PRECONDITION_NOT_MET.
    if (need_enable != nullptr) {
        *need_enable = (autoenable != 0 && DDS_Entity_is_enabled(reinterpret_cast<DDS_Entity *>(participant)))
                               ? DDS_BOOLEAN_TRUE
                               : DDS_BOOLEAN_FALSE;
    }
    {
        /* Log lines of the subscriber's operations name it. */
        DAVEGuid guid;
        DAVEPsGroup_getGuid(self->pres_subscriber, &guid);
        dds::setGroupActivityContext(&self->entity, guid.value, "Su",
                                     DDS_DomainParticipant_get_domain_id(participant));
    }
    /* Other threads can find it in its participant's list before this point (a listing skips it
     * until then): the flag publishes everything set above. */
    __atomic_store_n(&self->initialized, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    logGuid(VOX_LOG_CREATE_TEMPLATE, self->pres_subscriber);
    return self;
}

namespace {

/* A subscriber that enables its readers with it leaves disabled those whose topic is disabled: a
 * reader's own enabling refuses them until their topic is enabled. */
VOXBoolean mayEnableWithSubscriber(DAVEPsEndpoint *endpoint, void *)
{
    auto *reader = static_cast<DDS_DataReader *>(DAVEPsEndpoint_getUserObject(endpoint));
    // The flag is loaded with acquire before topic_description is read, so a reader still being
    // set up on another thread is not looked into. Such a reader, like an endpoint without a
    // record, is not held back here.
    if (reader == nullptr || !__atomic_load_n(&reader->initialized, __ATOMIC_ACQUIRE)) {
        return VOX_TRUE;
    }
    DDS_Topic *topic = DDS_Topic_narrow(reader->topic_description);
    // A description that is not a plain topic narrows to null and does not hold its reader back;
    // only a topic that is there and disabled does.
    return topic == nullptr || DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)) ? VOX_TRUE : VOX_FALSE;
}

}  // namespace

// Enabling goes from the top down, so the participant has to be enabled first. A repeated call on
// an enabled subscriber returns OK before anything else, so the log line and the monitoring calls
// do not repeat.
DDS_ReturnCode_t DDS_Subscriber_enableI(DDS_Entity *entity)
{
    auto *self = reinterpret_cast<DDS_Subscriber *>(entity);
    if (DDS_Subscriber_is_enabledI(entity)) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    if (participant == nullptr || !DDS_Entity_is_enabled(reinterpret_cast<DDS_Entity *>(participant))) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED_ERROR_s, "parent participant");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The filter lets a reader with a disabled topic be left out instead of failing the enabling
    // of the whole subscriber.
    if (!DAVEPsGroup_enableFiltered(self->pres_subscriber, &reason, &mayEnableWithSubscriber, nullptr, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    logGuid(VOX_LOG_ENABLE_TEMPLATE, self->pres_subscriber);
    // Monitoring hears of the subscriber only once the core has enabled it, so a refused enabling
    // is not announced there.
    DDS_MONITORING_CALL_HOOK(participant, subscriber_enable_after, entity);
    DDS_Subscriber_registerWithMonitoringI(self, __func__);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Subscriber_destroyI(DDS_Subscriber *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The instance-state readers first, once they are all that is left (the core keeps a group
    // with readers; they are made again on demand). While the application's readers remain, the
    // core refuses the deletion and the readers keep what serves them.
    DDS_Subscriber_deleteInstanceStateReadersI(self);
    // The record belongs to the group, so after a successful destroyGroup self must not be used.
    // After a refusal the subscriber remains and the core's reason is returned.
    DDS_DomainParticipant *participant = self->entity._participant;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_destroyGroup(DDS_DomainParticipant_get_presentation_participantI(participant), &reason,
                                      self->pres_subscriber, DDS_DomainParticipant_get_workerI(participant))) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEGroup");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

void DDS_Subscriber_finalizeI(void *, void *record, void *)
{
    auto *self = static_cast<DDS_Subscriber *>(record);
    if (self == nullptr || self->entity._participant == nullptr) {
        /* A group whose record was never set up holds nothing of ours. */
        return;
    }
    // The status entity was made with the exclusive area, so it is deleted before the area goes
    // back. Both steps go through the participant, which therefore has to outlive its subscribers'
    // records.
    redevadi::subscription::finalizeDefaultReaderQos(self);
    redevadi::subscription::finalizeProfiles(self);
    if (self->status_entity != nullptr) {
        DAVEEntity_delete(self->status_entity, DDS_DomainParticipant_get_workerI(self->entity._participant));
        self->status_entity = nullptr;
    }
    DDS_DomainParticipant_return_subscriber_exclusive_areaI(self->entity._participant, self->entity._ea);
    self->entity._ea = nullptr;
}

DDS_Subscriber *DDS_Subscriber_get_facadeI(DAVEPsGroup *group)
{
    // The user object can be a record that is still being set up; DDS_Subscriber_isInitialized
    // tells whether its setup is complete.
    return group != nullptr ? static_cast<DDS_Subscriber *>(DAVEPsGroup_getUserObject(group)) : nullptr;
}

DAVEPsGroup *DDS_Subscriber_get_presentation_subscriberI(DDS_Subscriber *self)
{
    return self != nullptr ? self->pres_subscriber : nullptr;
}

DDS_Boolean DDS_Subscriber_isInitialized(DDS_Subscriber *self)
{
    // The acquire load pairs with the release store at the end of DDS_Subscriber_createI: a thread
    // that sees true also sees the fields written before it. Null counts as not initialized.
    return self != nullptr && __atomic_load_n(&self->initialized, __ATOMIC_ACQUIRE) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Entity *DDS_Subscriber_as_entity(DDS_Subscriber *self)
{
    return self != nullptr ? &self->entity : nullptr;
}

DDS_DomainParticipant *DDS_Subscriber_get_participant(DDS_Subscriber *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->entity._participant;
}

DDS_ReturnCode_t DDS_Subscriber_get_qos(DDS_Subscriber *self, DDS_SubscriberQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_QOS);
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The core copies its settings into buffers of the QoS and of this call under its lock.
    DAVEPsGroupProperty property;
    // Prepares the property so that the core can write the group data into the QoS's own buffer,
    // with the participant's maximum length as the bound.
    const DDS_ReturnCode_t prepared = DDS_SubscriberQos_setup_presentation_qosI(
            qos, &property, DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(participant));
    if (prepared != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "prepare QoS");
        return prepared;
    }
    char partition[kPartitionBufferSize];
    partition[0] = '\0';
    // The QoS holds partitions as names while the core reports one joined text, so the core writes
    // into this call's array and fromProperty turns it back into names.
    property.partition.buffer = partition;
    property.partition.maximum = kPartitionBufferSize;
    const bool got = DAVEPsGroup_copyProperty(self->pres_subscriber, &property, worker) != VOX_FALSE;
    // The property is translated before it is finalized, and finalized on success and failure
    // alike. A failed copy from the core is logged below, while fromProperty logs its own failure.
    const DDS_ReturnCode_t result = got ? fromProperty(qos, property) : DDS_RETCODE_ERROR;
    DDS_SubscriberQos_finalize_presentation_qosI(&property);
    if (!got) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // fromProperty leaves these two alone, so they come from the record, which holds the values
    // given at creation.
    qos->exclusive_area = self->exclusive_area_qos;
    qos->protocol.vendor_specific_entity = self->vendor_specific_entity;
    return DDS_RETCODE_OK;
}

static DDS_ReturnCode_t subscriberSetQosUnhooked(DDS_Subscriber *self, const DDS_SubscriberQos *qos);

DDS_ReturnCode_t DDS_Subscriber_set_qos(DDS_Subscriber *self, const DDS_SubscriberQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The before hook sees the QoS resolved (the default sentinel: the participant's default).
    return dds::hooks::setQos(
            dds::hooks::of(self->entity._participant), dds::hooks::kSubscriber, self, qos,
            [](DDS_SubscriberQos *local) { DDS_SubscriberQos_initialize(local); },
            [self](DDS_SubscriberQos *local, const DDS_SubscriberQos *given) {
                // The default is recognized by the address of DDS_SUBSCRIBER_QOS_DEFAULT, not by
                // its contents, so a copy of that object is taken as an ordinary QoS.
                return given == &DDS_SUBSCRIBER_QOS_DEFAULT
                               ? redevadi::subscription::participantDefaultSubscriberQos(self->entity._participant,
                                                                                          local)
                               : DDS_SubscriberQos_copy(local, given);
            },
            [](DDS_SubscriberQos *local) { DDS_SubscriberQos_finalize(local); },
            [self](const DDS_SubscriberQos *applied) { return subscriberSetQosUnhooked(self, applied); });
}

// The checks go from immutable policies through consistency to legality, and the core's settings
// are touched only after they have passed, so a QoS rejected by them changes nothing. They form
// one chain without returns, which leaves a single place to finalize resolved.
static DDS_ReturnCode_t subscriberSetQosUnhooked(DDS_Subscriber *self, const DDS_SubscriberQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_SubscriberQos resolved = DDS_SUBSCRIBER_QOS_DEFAULT;
    DDS_SubscriberQos_initialize(&resolved);
    // The sentinel is resolved here as well, so this function does not rely on its caller having
    // replaced it.
    if (qos == &DDS_SUBSCRIBER_QOS_DEFAULT) {
        if (redevadi::subscription::participantDefaultSubscriberQos(participant, &resolved) != DDS_RETCODE_OK) {
            DDS_SubscriberQos_finalize(&resolved);
            return DDS_RETCODE_ERROR;
        }
        qos = &resolved;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The comparison is with the values kept since creation. A subscriber created with its own
    // area that now asks for the shared one gets IMMUTABLE_POLICY, however acceptable the rest is.
    // The vendor flag in the next branch is compared as a truth value, so two different non-zero
    // flags count as equal.
    if (!DDS_ExclusiveAreaQosPolicy_equals(&qos->exclusive_area, &self->exclusive_area_qos)) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "exclusive_area");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if ((qos->protocol.vendor_specific_entity != 0) != (self->vendor_specific_entity != 0)) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "vendor_specific_entity");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (!DDS_SubscriberQos_is_consistentI(qos, participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else {
        ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
        if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                       DDS_BOOLEAN_TRUE)) {
            DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
            result = DDS_RETCODE_ILLEGAL_OPERATION;
        } else {
            char partition[kPartitionBufferSize];
            DAVEPsGroupProperty property;
            // The property borrows from the QoS, which may be resolved, so resolved can be
            // finalized only after DAVEPsGroup_setProperty has returned.
            result = toGroupProperty(*qos, property, partition);
            if (result != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "interpret subscriber QoS");
            } else {
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                if (!DAVEPsGroup_setProperty(self->pres_subscriber, &reason, &property, worker)) {
                    DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "subscriber QoS");
                    result = DDS_ReturnCode_from_presentation_return_codeI(reason);
                }
            }
        }
    }
    DDS_SubscriberQos_finalize(&resolved);
    // The hook runs for applied changes only, and it is given the entity and not the QoS, since
    // resolved is already finalized.
    if (result == DDS_RETCODE_OK) {
        DDS_MONITORING_CALL_HOOK(self->entity._participant, subscriber_qos_change_after, &self->entity);
    }
    return result;
}

}  // extern "C"
