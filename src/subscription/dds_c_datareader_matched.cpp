/* What discovery matched with one reader: the handles of its matched publications, whether one
 * of them is alive, the reader's builtin-topic key, and its discovery snapshot. The core reader
 * keeps the matches; these operations check, call it and convert. */
#include <string>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "common/dds_activity.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_discovery_snapshot.h"
#include "domain/dds_c_domain_participant_discovered_data.h"
#include "redevadi/domain/dds_c_domain_participant_discovery.h"
#include "redevadi/domain/dds_c_entity.h"
#include "domain/dds_c_handle_guid.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/subscription/dds_c_datareader_matched.h"
#include "redevadi/topic/dds_c_topic.h"
#include "subscription/dds_c_subscription_local.hpp"

using redevadi::subscription::kSubmodule;

namespace {

using redevadi::domain::guidOfHandle;


// Compares with DDS_BOOLEAN_FALSE rather than TRUE, so any other nonzero answer also counts as
// enabled.
bool enabled(DDS_DataReader *self)
{
    return DDS_Entity_is_enabled(&self->entity) != DDS_BOOLEAN_FALSE;
}

// Passes the reader's own _ea together with its participant, so the answer is about this entity as
// used by the given worker. The worker has to come from the same participant, as it does in the
// callers here.
bool legal(DDS_DataReader *self, ZIZOWorker *worker)
{
    DDS_DomainParticipant *participant = self->entity._participant;
    return DDS_DomainParticipant_is_operation_legalI(participant, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* What the queries about matched publications check first: the reader enabled, the call legal. */
DDS_ReturnCode_t readyToQuery(DDS_DataReader *self, ZIZOWorker *worker)
{
    // Enabled is tested before legality, so a disabled reader yields NOT_ENABLED even where the
    // call would be illegal too. Callers return the code unchanged before they use the core reader
    // or write an output, and they need not log again.
    if (!enabled(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!legal(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

/* The topic the reader reads: that of a content-filtered topic is its related topic. */
DDS_TopicDescription *readTopic(DDS_DataReader *self)
{
    // A plain topic fails the narrow below and is returned as it is. A filtered topic without a
    // related topic also falls back to its own description, so the result is null only if the
    // reader has no description.
    DDS_TopicDescription *description = self->topic_description;
    if (DDS_ContentFilteredTopic *filtered = DDS_ContentFilteredTopic_narrow(description)) {
        DDS_TopicDescription *related = DDS_ContentFilteredTopic_get_related_topic_topic_description(filtered);
        if (related != nullptr) {
            return related;
        }
    }
    return description;
}

// Callback that renders one reader's snapshot. DDS_DataReader_get_discovery_snapshot_as_string
// calls it directly and DDS_DataReader_take_discovery_snapshot hands it on with the reader as
// context. The context is cast without a check, so it must be a DDS_DataReader. length goes to the
// endpoint renderer by pointer, and its value afterwards is the one the string operation reports.
DDS_ReturnCode_t renderReader(void *context, char *buffer, uint64_t *length)
{
    auto *self = static_cast<DDS_DataReader *>(context);
    DDS_SubscriberQos subscriberQos;
    // The QoS is initialized before it is filled, and finalized on the failure path as well as
    // after rendering, so whatever it holds is released either way.
    DDS_SubscriberQos_initialize(&subscriberQos);
    if (DDS_Subscriber_get_qos(self->subscriber, &subscriberQos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "localSubscriberQos");
        DDS_SubscriberQos_finalize(&subscriberQos);
        return DDS_RETCODE_ERROR;
    }
    // Holds borrowed pointers to the names inside subscriberQos, not copies. They are valid only
    // until that QoS is finalized.
    std::vector<const char *> partitions;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&subscriberQos.partition.name); ++i) {
        char **name = DDS_StringSeq_get_reference(&subscriberQos.partition.name, i);
        // A missing element is kept as a null entry instead of being skipped, so the array has the
        // same length and order as the sequence: three partitions give three entries.
        partitions.push_back(name != nullptr ? *name : nullptr);
    }
    DAVEGuid guid{};
    DAVEPsReader_getGuid(self->pres_reader, &guid);
    // The snapshot names the topic that is really read. For a reader on a content-filtered topic,
    // the topic and type names come from the related topic, not from the filter.
    DDS_TopicDescription *topic = readTopic(self);
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_EndpointSnapshotInfo info;
    info.is_writer = false;
    info.guid = &guid;
    info.topic_name = DDS_TopicDescription_get_name(topic);
    info.type_name = DDS_TopicDescription_get_type_name(topic);
    // Without a stored QoS the name is null, and the reader is still rendered.
    info.name = self->qos != nullptr ? self->qos->subscription_name.name : nullptr;
    // With no partitions the count is 0 and data() may be null, so the count must be looked at
    // before the pointer.
    info.partitions = partitions.data();
    info.partition_count = static_cast<int>(partitions.size());
    info.service = participant->service.service;
    info.reader = self->pres_reader;
    info.worker = DDS_DomainParticipant_get_workerI(participant);
    // info points at the local guid and partition array and into subscriberQos, so rendering has
    // to finish before the finalize below. The result is saved first for the same reason:
    // returning directly would skip the cleanup.
    const DDS_ReturnCode_t result = DDS_EndpointSnapshot_renderI(info, buffer, length);
    DDS_SubscriberQos_finalize(&subscriberQos);
    return result;
}

}  // namespace

extern "C" {

// Walks the core's iterator and appends one handle per matched writer. A sequence that owns its
// memory is grown to the core's count first; a loaned one is filled as far as it goes. With five
// matches, an owning sequence of maximum 2 grows to 5, while a loaned one of maximum 2 keeps two
// handles and the call returns OUT_OF_RESOURCES.
DDS_ReturnCode_t DDS_DataReader_get_matched_publications(DDS_DataReader *self,
                                                         struct DDS_InstanceHandleSeq *publication_handles)
{
    if (self == nullptr || publication_handles == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "publication_handles");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_e, "Pubs");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    const DDS_ReturnCode_t ready = readyToQuery(self, worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    const bool owning = DDS_InstanceHandleSeq_has_ownership(publication_handles) != DDS_BOOLEAN_FALSE;
    DAVEPsReaderWriterIterator *iterator = nullptr;
    int32_t count = 0;
    // If the begin call fails there is no iteration to end, so this is the one error after the
    // checks that returns at once. From here on, errors are kept in result so that the end call is
    // still reached.
    if (!DAVEPsReader_beginGetMatchingPsWriters(self->pres_reader, &iterator, &count, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEPsReader_beginGetMatchingPsWriters");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Only an owning sequence may be resized, since a loaned buffer belongs to the caller. A
    // maximum that is already large enough is left alone, which keeps the existing memory.
    if (owning && count > DDS_InstanceHandleSeq_get_maximum(publication_handles) &&
        !DDS_InstanceHandleSeq_set_maximum(publication_handles, count)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "maximum");
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        const DDS_Long maximum = DDS_InstanceHandleSeq_get_maximum(publication_handles);
        // Drops handles left from an earlier call. With no matches the sequence comes back empty
        // and the result is OK.
        DDS_InstanceHandleSeq_set_length(publication_handles, 0);
        DDS_Long length = 0;
        DAVEInstanceHandle core{};
        while (DAVEPsReader_getNextMatchingPsWriter(self->pres_reader, nullptr, iterator, &core, worker)) {
            // The test comes after a writer was fetched, so exactly as many matches as the maximum
            // is no error; only one more is. For an owning sequence that means the count disagreed
            // with the iteration, hence ERROR, while for a loaned one it is the caller's limit,
            // hence a warning.
            if (length >= maximum) {
                if (owning) {
                    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                     "matchingPsWritersCount inconsistent with sequenceMaxLength");
                    result = DDS_RETCODE_ERROR;
                } else {
                    DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                    result = DDS_RETCODE_OUT_OF_RESOURCES;
                }
                break;
            }
            ++length;
            // The length is raised before the element is asked for, because the new last element,
            // at length - 1, must lie within the sequence when its reference is taken.
            DDS_InstanceHandleSeq_set_length(publication_handles, length);
            DDS_InstanceHandle_tcopy_from_pres_instance_handle(
                    DDS_InstanceHandleSeq_get_reference(publication_handles, length - 1), &core);
        }
    }
    // Runs after every successful begin, including when growing failed or the loop stopped early.
    // A failure here replaces any earlier result with ERROR.
    if (!DAVEPsReader_endGetMatchingPsWriters(self->pres_reader, iterator, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEPsReader_endGetMatchingPsWriters");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// Copies out the discovered data of one matched publication. The match check comes first because
// the participant looks up data for its whole domain view, so a writer that was discovered but is
// not matched here would otherwise be answered too.
DDS_ReturnCode_t DDS_DataReader_get_matched_publication_data(DDS_DataReader *self,
                                                             struct DDS_PublicationBuiltinTopicData *publication_data,
                                                             const DDS_InstanceHandle_t *publication_handle)
{
    if (self == nullptr || publication_data == nullptr || publication_handle == nullptr ||
        publication_handle->isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : publication_data == nullptr ? "publication_data"
                                                                                : "publication_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_DATA_e, "Pubs");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    const DDS_ReturnCode_t ready = readyToQuery(self, worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    /* Only a writer matched with this reader: another one is no publication of this reader. */
    const DAVEGuid writer = guidOfHandle(*publication_handle);
    if (!DAVEPsReader_isMatchedWriter(self->pres_reader, &writer)) {
        DDSLog_warn(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Starts as OK, so a failure that sets no reason is logged as an exception. Only NOT_FOUND,
    // meaning no data is held for the writer, is lowered to a warning. The return code is the
    // participant's in both cases.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    const DDS_ReturnCode_t result = DDS_DomainParticipant_get_publication_dataI(
            self->entity._participant, publication_data, &reason, publication_handle,
            DAVEPsReader_getEndpoint(self->pres_reader));
    if (result != DDS_RETCODE_OK) {
        if (reason == DAVE_RETCODE_NOT_FOUND) {
            DDSLog_warn(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication_data");
        } else {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication_data");
        }
    }
    return result;
}

// Finds the participant that owns a publication by turning the publication's handle into its
// participant's handle, then asks for that participant's discovered data.
DDS_ReturnCode_t DDS_DataReader_get_matched_publication_participant_data(
        DDS_DataReader *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
        const DDS_InstanceHandle_t *publication_handle)
{
    if (self == nullptr || participant_data == nullptr || publication_handle == nullptr ||
        publication_handle->isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : participant_data == nullptr ? "participant_data"
                                                                                : "publication_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_DATA_e, "DP");
    // A local copy takes the conversion, so the caller's const handle keeps naming the
    // publication.
    DDS_InstanceHandle_t participant = *publication_handle;
    DDS_Entity_instance_handle_to_participant_instance_handle(publication_handle, &participant);
    const DDS_ReturnCode_t result =
            DDS_DomainParticipant_get_discovered_participant_data(self->entity._participant, participant_data,
                                                                  &participant);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_participant_data");
    }
    return result;
}

// Tells whether a matched writer is alive. is_alive is written only when OK is returned, so a
// caller must test the code before reading it.
DDS_ReturnCode_t DDS_DataReader_is_matched_publication_alive(DDS_DataReader *self, DDS_Boolean *is_alive,
                                                             const DDS_InstanceHandle_t *publication_handle)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (is_alive == nullptr || publication_handle == nullptr || publication_handle->isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, is_alive == nullptr ? "is_alive" : "publication_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_LIVELINESS_e, "DW");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    const DDS_ReturnCode_t ready = readyToQuery(self, worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    const DAVEGuid writer = guidOfHandle(*publication_handle);
    int32_t alive = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsReader_isMatchedWriterAlive(self->pres_reader, &alive, &reason, &writer, worker)) {
        // The core's reason separates a handle that names no matched writer, the caller's mistake
        // and BAD_PARAMETER, from any other failure, which is ERROR. No separate match check is
        // therefore needed first.
        if (reason == DAVE_RETCODE_NOT_FOUND) {
            DDSLog_warn(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication liveliness");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication liveliness");
        return DDS_RETCODE_ERROR;
    }
    *is_alive = alive != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

// Copies the four words of the core reader's GUID in order, so the last word, value[3], keeps the
// entity kind that DDS_DataReader_is_keyed tests.
DDS_ReturnCode_t DDS_DataReader_get_builtin_topic_key(DDS_DataReader *self, struct DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEGuid guid{};
    DAVEPsReader_getGuid(self->pres_reader, &guid);
    for (int i = 0; i < 4; ++i) {
        key->value[i] = guid.value[i];
    }
    return DDS_RETCODE_OK;
}

// Works from the key alone and needs no reader. A last word of 0x00000107 masks to 0x07 and gives
// TRUE; 0x00000104 masks to 0x04 and gives FALSE. A null key also gives FALSE, so only the log
// tells it from an unkeyed reader.
DDS_Boolean DDS_DataReader_is_keyed(const struct DDS_BuiltinTopicKey_t *key)
{
    if (key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "key");
        return DDS_BOOLEAN_FALSE;
    }
    /* The entity-kind octet: a user reader with key (0x07) or a builtin one (0xC7). */
    const uint32_t kind = key->value[3] & 0xffu;
    return kind == 0x07 || kind == 0xC7 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DataReader_get_discovery_snapshot_as_string(DDS_DataReader *self, char *buffer,
                                                                 DDS_UnsignedLongLong *length)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The renderer works on a copy of the length, so the caller's value changes only on success.
    // buffer is not checked here but passed on as given.
    uint64_t value = *length;
    const DDS_ReturnCode_t result = renderReader(self, buffer, &value);
    if (result == DDS_RETCODE_OK) {
        *length = value;
    }
    return result;
}

DDS_ReturnCode_t DDS_DataReader_take_discovery_snapshot(DDS_DataReader *self, const char *file_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The file name is passed on unchecked. The helper gets the reader as a plain context pointer,
    // which must match the cast in renderReader.
    return DDS_DiscoverySnapshot_takeI("DataReader", kSubmodule, file_name, renderReader, self);
}

}  // extern "C"
