/* The publisher entity: creation over a core writer group, enabling, destruction and the
 * finalize hook, the entity functions, QoS get and set, and the small accessors. */
#include "publication/dds_c_publisher_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "domain/dds_c_entity_monitoring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/condition/dave_condition.h"
#include "dave/service/dave_group.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publication_support.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "zizo/zizo_worker.h"
#include "redevadi/publication/dds_c_publisher_instance_state.h"

namespace {

// Bounds the partition text that creation and DDS_Publisher_set_qos can hand to the core, since
// both build it in a stack buffer of this size. DDS_Publisher_get_qos does not use it: there the
// buffer is sized from the length the core reports.
constexpr int32_t kPartitionBufferSize = 256;

// The cast is valid only while the entity head is the first member of the publisher record, so
// that both share one address. Nothing here checks the entity's kind; DDS_Publisher_from_entity
// does that.
DDS_Publisher *asPublisher(DDS_Entity *entity)
{
    return reinterpret_cast<DDS_Publisher *>(entity);
}

// Prints the GUID as its four 32-bit words, the last set apart by a colon: words 1, 2, 3 and 0x102
// come out as 0x00000001,0x00000002,0x00000003:0x00000102. The group must exist, as its GUID is
// read without a check.
void logGuid(const char *function, const VOXLogMessageTemplate &tmpl, DAVEPsGroup *group)
{
    DAVEGuid guid;
    DAVEPsGroup_getGuid(group, &guid);
    DDSLog_messageTemplateFor(function, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_PUBLICATION, tmpl,
                              "Local publisher (GUID: 0x%08X,0x%08X,0x%08X:0x%08X).\n", guid.value[0], guid.value[1],
                              guid.value[2], guid.value[3]);
}

}  // namespace

extern "C" {

/* ---- User-object area ---------------------------------------------------------------------- */

DDS_Long DDS_Publisher_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    // The record size given here must be the same one creation passes to
    // DDS_PublicationUserObject_addressI, or the application's object would fall outside the
    // reserved space. That offset is the record size rounded up to the alignment: a record of 100
    // bytes with alignment 16 puts the object at (100 + 15) / 16 * 16 = 112.
    return DDS_PublicationUserObject_total_sizeI(settings, static_cast<DDS_Long>(sizeof(DDS_PublisherImpl)));
}

DDS_Long DDS_Publisher_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_PublicationUserObject_total_alignmentI(settings);
}

/* ---- Entity functions ---------------------------------------------------------------------- */

DDS_Boolean DDS_Publisher_is_enabledI(DDS_Entity *self)
{
    // A null publisher, or a record that has no core group yet, counts as not enabled. The enabled
    // state itself is kept in the core group and not in the record, so the two cannot disagree.
    DDS_Publisher *publisher = asPublisher(self);
    return publisher != nullptr && publisher->presentation_group != nullptr &&
                           DAVEPsGroup_isEnabled(publisher->presentation_group)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Creation installs this as the entity's status function, so a caller that asks a publisher for
// its status changes gets an empty mask and an error line in the log.
DDS_StatusMask DDS_Publisher_get_status_changesI(DDS_Entity *)
{
    /* A publisher raises no status of its own. */
    DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s,
                     "status changes for Publisher not implemented");
    return 0;
}

DDS_InstanceHandle_t DDS_Publisher_get_instance_handleI(DDS_Entity *self)
{
    // The nil handle stays the answer when there is no publisher or no core group; otherwise the
    // core's handle is converted into it.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_Publisher *publisher = asPublisher(self);
    if (publisher != nullptr && publisher->presentation_group != nullptr) {
        DAVEInstanceHandle core;
        DAVEPsWriterGroup_getInstanceHandle(publisher->presentation_group, &core);
        DDS_InstanceHandle_tcopy_from_pres_instance_handle(&handle, &core);
    }
    return handle;
}

/* ---- Creation ------------------------------------------------------------------------------ */

DDS_Publisher *DDS_Publisher_createI(DDS_Boolean *need_enable, DDS_DomainParticipant *participant,
                                     const struct DDS_PublisherQos *qos, DDS_Boolean vendor_specific,
                                     const struct DDS_PublisherListener *listener, DDS_StatusMask mask,
                                     DDS_Long group_kind, const struct DDS_MonitoringListener *monitoring_listener,
                                     struct ZIZOWorker *worker)
{
    // Cleared before the first check, so that each failing return below leaves the caller with "do
    // not enable".
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (participant == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         participant == nullptr ? "participant" : "qos");
        return nullptr;
    }
    // The exclusive area is taken before anything else is made. From here on each failing path has
    // to give it back exactly once, either directly or through the finalize hook.
    ZIZOExclusiveArea *ea = DDS_DomainParticipant_get_publisher_exclusive_areaI(
            participant, qos->exclusive_area.use_shared_exclusive_area, qos->exclusive_area.level);
    if (ea == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "exclusive area");
        return nullptr;
    }
    const uint32_t coreMask = DDS_StatusMask_get_presentation_maskI(mask);
    DAVEParticipant *coreParticipant = DDS_DomainParticipant_get_presentation_participantI(participant);
    // An explicit group_kind wins; only when it is 0 does the QoS vendor mark choose between the
    // builtin and the ordinary writer group. With group_kind 0 and the mark set, the kind is
    // DAVE_OBJECT_KIND_WRITER_GROUP_BUILTIN. The vendor_specific argument plays no part here, it
    // only goes into the property conversion.
    const int32_t kind = group_kind != 0                         ? group_kind
                         : qos->protocol.vendor_specific_entity ? DAVE_OBJECT_KIND_WRITER_GROUP_BUILTIN
                                                                 : DAVE_OBJECT_KIND_WRITER_GROUP;

    char partitionBuffer[kPartitionBufferSize];
    DAVEPsGroupProperty property;
    DAVEPsGroupProperty_initialize(&property);
    property.partition.buffer = partitionBuffer;
    property.partition.maximum = kPartitionBufferSize;
    property.partition.length = 0;
    // These three are declared ahead of the first goto because C++ does not let a jump pass over
    // an initialised variable that is still in scope at the label, and the code at fail reads all
    // of them.
    DDS_Publisher *self = nullptr;
    DAVEPsGroup *group = nullptr;
    DAVEEntity *statusEntity = nullptr;
    // No group exists yet, so this failure returns directly with just the area to give back. The
    // jumps to fail start once there is a group to destroy.
    if (DDS_PublisherQos_to_group_propertyI(qos, vendor_specific, &property) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "presentation QoS");
        DDS_DomainParticipant_return_publisher_exclusive_areaI(participant, ea);
        return nullptr;
    }
    int32_t coreAutoenable = 0;
    // The core listener is installed only when the application gave one, while the translated mask
    // is passed either way. coreAutoenable comes back from the core and is weighed at the end of
    // creation.
    group = DAVEParticipant_createGroup(coreParticipant, nullptr, &coreAutoenable, kind, &property,
                                        listener != nullptr ? DDS_Publisher_get_presentation_listener() : nullptr,
                                        coreMask, ea, worker);
    if (group == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "presentation publisher");
        DDS_DomainParticipant_return_publisher_exclusive_areaI(participant, ea);
        return nullptr;
    }
    // The record is not allocated here: it is the user object the core keeps with the group, sized
    // by DDS_Publisher_calculate_total_sizeI. It therefore lives and dies with the group and must
    // not be freed separately.
    self = static_cast<DDS_Publisher *>(DAVEPsGroup_getUserObject(group));
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "userdata");
        goto fail;
    }
    statusEntity = DAVEEntity_new(ea, worker);
    if (statusEntity == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "status condition");
        goto fail;
    }
    {
        DDS_UserObjectQosPolicy userObject;
        DDS_DomainParticipant_get_user_object_qosI(participant, &userObject);
        void *applicationObject = DDS_PublicationUserObject_addressI(
                self, static_cast<DDS_Long>(sizeof(DDS_PublisherImpl)), &userObject.publisher_user_object);
        // Setting status_entity and presentation_group moves ownership to the record, and the code
        // at fail tests presentation_group to see which side must release. No step that can fail
        // may come between these two lines and the head's initialisation, because the finalize
        // hook skips a record without a participant.
        self->status_entity = statusEntity;
        self->presentation_group = group;
        DDS_DomainEntity_initializeI(&self->entity, participant, DDS_Publisher_enableI,
                                     DDS_Publisher_get_status_changesI, DDS_Publisher_is_enabledI,
                                     DDS_Publisher_get_instance_handleI, statusEntity, applicationObject, ea);
    }
    // Initialised before the next step that can fail, because the finalize hook finalizes this QoS
    // for each record whose head is made.
    DDS_DataWriterQos_initialize(&self->default_datawriter_qos);
    if (DDS_Publisher_participant_default_datawriter_qosI(participant, &self->default_datawriter_qos) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "default DataWriter QoS");
        goto fail;
    }
    if (DDS_Publisher_inherit_default_profileI(self) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "default DataWriter QoS profile");
        goto fail;
    }
    // These three settings are kept in the record because DDS_Publisher_set_qos compares against
    // them to refuse a change, and DDS_Publisher_get_qos reports them from here.
    self->exclusive_area_qos = qos->exclusive_area;
    self->disable_asynchronous_write = qos->asynchronous_publisher.disable_asynchronous_write;
    self->vendor_specific_entity = qos->protocol.vendor_specific_entity;
    // The listener is copied by value, so the caller's structure may go away after creation. The
    // monitoring listener below is kept as a pointer and has to stay valid for as long as the
    // record uses it.
    if (listener != nullptr) {
        self->listener = *listener;
    } else {
        std::memset(&self->listener, 0, sizeof(self->listener));
    }
    self->monitoring_listener = monitoring_listener;
    // Creation does not enable the publisher, it only tells the caller whether to do so. Both
    // conditions are needed: with coreAutoenable 1 but a participant that is still disabled the
    // answer is false, since DDS_Publisher_enableI would refuse it.
    if (need_enable != nullptr) {
        *need_enable = coreAutoenable != 0 && DDS_Entity_is_enabled(reinterpret_cast<DDS_Entity *>(participant))
                               ? DDS_BOOLEAN_TRUE
                               : DDS_BOOLEAN_FALSE;
    }
    {
        /* Log lines of the publisher's operations name it. */
        DAVEGuid guid;
        DAVEPsGroup_getGuid(group, &guid);
        dds::setGroupActivityContext(&self->entity, guid.value, "Pu",
                                     DDS_DomainParticipant_get_domain_id(participant));
    }
    /* Other threads can find it in its participant's list before this point (a listing skips it
     * until then): the flag publishes everything set above. */
    __atomic_store_n(&self->initialized, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    logGuid(__func__, VOX_LOG_CREATE_TEMPLATE, group);
    return self;

fail:
    /* Destroying the group runs the finalize hook, which gives back the area and the status
     * entity the record took. Before the record holds them, they are given back here. */
    if (self == nullptr || self->presentation_group == nullptr) {
        // The status entity may still be null here, when the user object was missing or
        // DAVEEntity_new itself failed.
        if (statusEntity != nullptr) {
            DAVEEntity_delete(statusEntity, worker);
        }
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        if (!DAVEParticipant_destroyGroup(coreParticipant, &reason, group, worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, "publisher internals");
        }
        // The area goes back last, after the status entity and the group that were created with
        // it.
        DDS_DomainParticipant_return_publisher_exclusive_areaI(participant, ea);
        return nullptr;
    }
    // The record now owns the status entity and the area, so only the group is destroyed here.
    // Giving them back in this branch as well would release them a second time after the finalize
    // hook.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_destroyGroup(coreParticipant, &reason, group, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, "publisher internals");
    }
    return nullptr;
}

/* ---- Enabling ------------------------------------------------------------------------------ */

namespace {

/* A publisher that enables its writers with it leaves disabled those whose topic is disabled: a
 * writer's own enabling refuses them until their topic is enabled. */
VOXBoolean mayEnableWithPublisher(DAVEPsEndpoint *endpoint, void *)
{
    // The core calls this for a writer endpoint while the publisher is being enabled, and VOX_TRUE
    // lets that endpoint be enabled. The initialized check has to come before the topic is read,
    // because a record that is not complete may not have its topic set; such an endpoint is let
    // through.
    DDS_DataWriter *writer = DDS_DataWriter_get_facadeI(endpoint);
    if (!DDS_DataWriter_is_initialized(writer)) {
        return VOX_TRUE;
    }
    DDS_Topic *topic = writer->topic;
    // The || binds tighter than the conditional, so this reads as (no topic, or topic enabled) ?
    // VOX_TRUE : VOX_FALSE.
    return topic == nullptr || DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)) ? VOX_TRUE : VOX_FALSE;
}

}  // namespace

DDS_ReturnCode_t DDS_Publisher_enableI(DDS_Entity *entity)
{
    DDS_Publisher *self = asPublisher(entity);
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Enabling twice is not an error. Returning here also keeps the monitoring hook and the
    // monitoring registration at the end from running again for a publisher that is already
    // enabled.
    if (DDS_Publisher_is_enabledI(entity)) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    // Entities are enabled from the top down: a publisher cannot be enabled before its
    // participant, and the caller gets PRECONDITION_NOT_MET instead of a deferred enable.
    if (participant == nullptr || !DDS_Entity_is_enabled(reinterpret_cast<DDS_Entity *>(participant))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED_ERROR_s, "parent participant");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The filter decides for each writer whether it is enabled along with the group. On failure
    // the core's reason is translated, and neither the log line nor the monitoring calls below
    // take place.
    if (!DAVEPsGroup_enableFiltered(self->presentation_group, &reason, &mayEnableWithPublisher, nullptr,
                                    worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    logGuid(__func__, VOX_LOG_ENABLE_TEMPLATE, self->presentation_group);
    DDS_MONITORING_CALL_HOOK(participant, publisher_enable_after, entity);
    DDS_Publisher_registerWithMonitoringI(self, __func__);
    return DDS_RETCODE_OK;
}

/* ---- Destruction --------------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_Publisher_destroyI(DDS_Publisher *self)
{
    // Destroying no publisher counts as success, as does a null group in
    // DDS_Publisher_delete_presentation_publisher.
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The instance-state writers first, once they are all that is left (the core keeps a group
    // with writers; they are made again on demand). While the application's writers remain, the
    // core refuses the deletion and the writers keep what serves them.
    DDS_Publisher_deleteInstanceStateWritersI(self);
    // The participant and the group are read from the record before the call, since the record
    // lies in the group's own user-object area. After a successful return self no longer exists
    // and must not be touched.
    return DDS_Publisher_delete_presentation_publisher(self->entity._participant, self->presentation_group);
}

// Works from the participant and the group and does not need the record. The group is tested
// first, so a null group succeeds even when the participant is null too.
DDS_ReturnCode_t DDS_Publisher_delete_presentation_publisher(DDS_DomainParticipant *participant, DAVEPsGroup *group)
{
    if (group == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_destroyGroup(DDS_DomainParticipant_get_presentation_participantI(participant), &reason, group,
                                      worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEGroup");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

void DDS_Publisher_finalizeI(void *, void *record, void *)
{
    DDS_Publisher *self = static_cast<DDS_Publisher *>(record);
    if (self == nullptr || self->entity._participant == nullptr) {
        return;   /* a record whose creation stopped before the head was made holds nothing */
    }
    // The participant is held in a local because the worker and the return of the area both depend
    // on it while the record is being taken apart.
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_DataWriterQos_finalize(&self->default_datawriter_qos);
    DDS_Publisher_finalize_profilesI(self);
    if (self->status_entity != nullptr) {
        // Deleted before the area is returned, because the status entity was created on that area.
        // Clearing the pointer, like clearing _ea below, leaves no stale reference in the record.
        DAVEEntity_delete(self->status_entity, DDS_DomainParticipant_get_workerI(participant));
        self->status_entity = nullptr;
    }
    DDS_DomainParticipant_return_publisher_exclusive_areaI(participant, self->entity._ea);
    self->entity._ea = nullptr;
}

/* ---- QoS ----------------------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_Publisher_get_qos(DDS_Publisher *self, struct DDS_PublisherQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_QOS);
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The core copies its settings, under its lock, into buffers of the QoS and of this call; the
    // asynchronous-publishing settings are the group's own and read as they are.
    DAVEPsGroupProperty current;
    // This first read supplies the lengths used to size the buffers, and the
    // asynchronous-publishing settings. The texts themselves are copied later by
    // DAVEPsGroup_copyProperty.
    if (!DAVEPsGroup_getProperty(self->presentation_group, &current, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    DAVEPsGroupProperty property;
    // Takes the larger of the participant's limit and the length now in use, so group data already
    // stored still fits: a limit of 256 with 300 bytes stored prepares room for 300.
    const DDS_ReturnCode_t prepared = DDS_PublisherQos_setup_presentation_qosI(
            qos, &property,
            std::max<DDS_Long>(DDS_DomainParticipant_get_publisher_group_data_max_lengthI(participant),
                               static_cast<DDS_Long>(current.groupData.length)));
    if (prepared != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "prepare QoS");
        return prepared;
    }
    // A concurrent change may lengthen the partition between the two reads: read again, a few times.
    std::vector<char> partition;
    bool got = false;
    for (int attempt = 0; attempt < 4 && !got; ++attempt) {
        // One byte is for the terminator and 64 are slack for a partition that grows before the
        // copy. A length of 100 gives 165 bytes, and a negative length is treated as 0 and gives
        // 65. The buffer pointer is set again on each pass because assign may move the vector's
        // storage.
        partition.assign(static_cast<std::size_t>(std::max<int32_t>(current.partition.length, 0)) + 1 + 64, '\0');
        property.partition.buffer = partition.data();
        property.partition.maximum = static_cast<int32_t>(partition.size());
        got = DAVEPsGroup_copyProperty(self->presentation_group, &property, worker) != VOX_FALSE;
        // A failed copy refreshes the current length, so the next pass allocates for the longer
        // partition. If even that read fails, the loop stops with got still false.
        if (!got && !DAVEPsGroup_getProperty(self->presentation_group, &current, worker)) {
            break;
        }
    }
    property.asynchronousPublisher = current.asynchronousPublisher;
    // The conversion must come before the property is finalized and while the partition vector is
    // alive, since the property points into both. Finalizing ahead of the two result checks means
    // that both failure returns below have already released it.
    const DDS_ReturnCode_t copied = got ? DDS_PublisherQos_from_group_propertyI(qos, &property) : DDS_RETCODE_ERROR;
    DDS_PublisherQos_finalize_presentation_qosI(&property);
    if (!got) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    if (copied != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    // These values come from the record, not from the core. They cannot be out of date, because
    // DDS_Publisher_set_qos refuses a change to each of them.
    qos->exclusive_area = self->exclusive_area_qos;
    qos->protocol.vendor_specific_entity = self->vendor_specific_entity;
    qos->asynchronous_publisher.disable_asynchronous_write = self->disable_asynchronous_write;
    return DDS_RETCODE_OK;
}

namespace {
/* The change below runs for DDS_Publisher_set_qos, the operation its log lines name. */
constexpr const char *kSetQos = "DDS_Publisher_set_qos";
DDS_ReturnCode_t publisherSetQosUnhooked(DDS_Publisher *self, const struct DDS_PublisherQos *qos);
}

DDS_ReturnCode_t DDS_Publisher_set_qos(DDS_Publisher *self, const struct DDS_PublisherQos *qos)
{
    // Checked before the hook machinery is entered, because the arguments built for it already
    // read the participant from self.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The before hook sees the QoS resolved (the default sentinel: the participant's default).
    return dds::hooks::setQos(
            dds::hooks::of(self->entity._participant), dds::hooks::kPublisher, self, qos,
            [](DDS_PublisherQos *local) { DDS_PublisherQos_initialize(local); },
            [self](DDS_PublisherQos *local, const DDS_PublisherQos *given) {
                // The default is recognised by its address, not by its content. A caller's own
                // copy of DDS_PUBLISHER_QOS_DEFAULT is taken as ordinary values and does not
                // select the participant's default.
                return given == &DDS_PUBLISHER_QOS_DEFAULT
                               ? DDS_Publisher_participant_default_qosI(self->entity._participant, local)
                               : DDS_PublisherQos_copy(local, given);
            },
            [](DDS_PublisherQos *local) { DDS_PublisherQos_finalize(local); },
            [self](const DDS_PublisherQos *applied) { return publisherSetQosUnhooked(self, applied); });
}

namespace {
DDS_ReturnCode_t publisherSetQosUnhooked(DDS_Publisher *self, const struct DDS_PublisherQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_PublisherQos defaults;
    // Initialised even when the sentinel is not used, so that the one finalize at the end is valid
    // on each path. The checks record their result instead of returning, which lets them all reach
    // that finalize.
    DDS_PublisherQos_initialize(&defaults);
    if (qos == &DDS_PUBLISHER_QOS_DEFAULT) {
        if (DDS_Publisher_participant_default_qosI(participant, &defaults) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s,
                                "default publisher QoS");
            DDS_PublisherQos_finalize(&defaults);
            return DDS_RETCODE_ERROR;
        }
        qos = &defaults;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // The checks run as one chain, so only the first violation is logged and returned. Immutable
    // policies come first, then consistency, supported values and legality; the core group is not
    // touched until all have passed. The flags are compared as true or false, so a stored 1 and a
    // given 2 count as equal.
    if (!DDS_ExclusiveAreaQosPolicy_equals(&qos->exclusive_area, &self->exclusive_area_qos)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s, "exclusive_area");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if ((qos->asynchronous_publisher.disable_asynchronous_write != 0) !=
               (self->disable_asynchronous_write != 0)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s,
                            "disable_asynchronous_write");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if ((qos->protocol.vendor_specific_entity != 0) != (self->vendor_specific_entity != 0)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s,
                            "vendor_specific_entity");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (!DDS_PublisherQos_is_consistentI(qos, participant)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else if (!qos->asynchronous_publisher.disable_asynchronous_batch &&
               qos->asynchronous_publisher.asynchronous_batch_blocking_kind != DDS_SEMAPHORE_BLOCKING_KIND) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNSUPPORTED_s, "batching blockind kind");
        result = DDS_RETCODE_UNSUPPORTED;
    } else if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                          DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else {
        char partitionBuffer[kPartitionBufferSize];
        DAVEPsGroupProperty property;
        DAVEPsGroupProperty_initialize(&property);
        property.partition.buffer = partitionBuffer;
        property.partition.maximum = kPartitionBufferSize;
        result = DDS_PublisherQos_to_group_propertyI(qos, DDS_BOOLEAN_FALSE, &property);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s,
                                "interpret publisher QoS");
        } else {
            /* The group's own vendor mark stays what creation gave it. */
            property.vendorSpecific = self->vendor_specific_entity ? 1 : 0;
            DAVEReturnCode_t reason = DAVE_RETCODE_OK;
            // The core may still refuse the change, and its reason then becomes the return code.
            // The record needs no update after a success, since the settings it keeps are the ones
            // that cannot change.
            if (!DAVEPsGroup_setProperty(self->presentation_group, &reason, &property, worker)) {
                DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "publisher QoS");
                result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            }
        }
    }
    // qos may point at defaults, so this has to come after its last use.
    DDS_PublisherQos_finalize(&defaults);
    // The monitoring hook hears only of changes that were applied, not of refused ones.
    if (result == DDS_RETCODE_OK) {
        DDS_MONITORING_CALL_HOOK(self->entity._participant, publisher_qos_change_after, &self->entity);
    }
    return result;
}
}  // namespace

/* ---- Defaults of the participant -------------------------------------------------------------- */

DDS_ReturnCode_t DDS_Publisher_participant_default_qosI(DDS_DomainParticipant *participant,
                                                        struct DDS_PublisherQos *qos)
{
    return DDS_DomainParticipant_get_default_publisher_qos(participant, qos);
}

DDS_ReturnCode_t DDS_Publisher_participant_default_datawriter_qosI(DDS_DomainParticipant *participant,
                                                                   struct DDS_DataWriterQos *qos)
{
    return DDS_DomainParticipant_get_default_datawriter_qos(participant, qos);
}

/* ---- Accessors ----------------------------------------------------------------------------- */

DDS_DomainParticipant *DDS_Publisher_get_participant(DDS_Publisher *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->entity._participant;
}

struct DDS_EntityImpl *DDS_Publisher_as_entity(DDS_Publisher *self)
{
    return self != nullptr ? &self->entity : nullptr;
}

DDS_Publisher *DDS_Publisher_from_entity(struct DDS_EntityImpl *entity)
{
    // The enable function serves as the type tag: creation installs DDS_Publisher_enableI in each
    // publisher's head, so another kind of entity yields null. Installing a different enable
    // function for publishers would break this test.
    if (entity == nullptr || entity->_enableFnc != DDS_Publisher_enableI) {
        return nullptr;
    }
    return asPublisher(entity);
}

DDS_ReturnCode_t DDS_Publisher_get_builtin_topic_key(DDS_Publisher *self, struct DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEGuid guid;
    DAVEPsGroup_getGuid(self->presentation_group, &guid);
    // Copies as many bytes as the key holds, so the GUID's word array must be at least as large as
    // the key's.
    std::memcpy(key->value, guid.value, sizeof(key->value));
    return DDS_RETCODE_OK;
}

struct DAVEPsGroup *DDS_Publisher_get_presentation_publisherI(DDS_Publisher *self)
{
    return self != nullptr ? self->presentation_group : nullptr;
}

DDS_Boolean DDS_Publisher_isInitialized(DDS_Publisher *self)
{
    // The acquire load pairs with the release store at the end of creation: a thread that reads
    // true here also sees the fields set before that store. Code that finds a publisher through
    // its participant's list should ask this before using the record.
    return self != nullptr ? __atomic_load_n(&self->initialized, __ATOMIC_ACQUIRE) : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Publisher_is_implicitI(DDS_Publisher *self)
{
    return self != nullptr ? DDS_DomainParticipant_is_implicit_publisherI(self->entity._participant, self)
                           : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Publisher_get_disable_asynchronous_writeI(DDS_Publisher *self)
{
    // Without a publisher the answer is false, which reads as asynchronous writing not being
    // disabled.
    return self != nullptr ? self->disable_asynchronous_write : DDS_BOOLEAN_FALSE;
}

DDS_Publisher *DDS_Publisher_get_facadeI(struct DAVEPsGroup *group)
{
    // Returns the record as soon as the core has one for the group, which can be before creation
    // has filled it in; DDS_Publisher_isInitialized tells whether it is complete.
    return group != nullptr ? static_cast<DDS_Publisher *>(DAVEPsGroup_getUserObject(group)) : nullptr;
}

}  // extern "C"
