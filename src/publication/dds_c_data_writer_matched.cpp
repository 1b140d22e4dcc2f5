/* A writer's discovery snapshot: the writer (GUID, topic, type, name, the publisher's
 * partitions) and the readers on its topic, matched with it and not. */
#include <vector>

#include "common/dds_log.h"
#include "common/dds_activity.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_discovery_snapshot.h"
#include "domain/dds_c_domain_participant_discovered_data.h"
#include "redevadi/domain/dds_c_domain_participant_discovery.h"
#include "redevadi/domain/dds_c_entity.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_handle_guid.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_data_writer_impl.h"
#include "redevadi/publication/dds_c_data_writer_matched.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/topic/dds_c_topic.h"

namespace {

using redevadi::domain::guidOfHandle;

// Answers questions about a writer's matched subscriptions and renders its discovery snapshot. The
// subscription data and activity queries share checkMatchedSubscription, which must succeed before
// anything is written to the output; the participant query does its own checks and goes through
// the participant's discovered data. Both snapshot functions use renderWriter, one calling it
// directly with the caller's buffer, the other passing it as a callback to the file or log writer.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// Render callback: context is the DDS_DataWriter passed as a void pointer, so callers must pass
// exactly that type and have checked it for null. It collects names, GUID and partitions into a
// DDS_EndpointSnapshotInfo and leaves the text and the length to the shared endpoint renderer.
DDS_ReturnCode_t renderWriter(void *context, char *buffer, uint64_t *length)
{
    auto *self = static_cast<DDS_DataWriter *>(context);
    DDS_PublisherQos publisherQos;
    // Initialized before the get, so that the finalize is valid on the failure path as well as at
    // the end.
    DDS_PublisherQos_initialize(&publisherQos);
    if (DDS_Publisher_get_qos(self->publisher, &publisherQos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "localPublisherQos");
        DDS_PublisherQos_finalize(&publisherQos);
        return DDS_RETCODE_ERROR;
    }
    // Holds borrowed pointers into publisherQos, not copies of the strings. With partitions "A"
    // and "B" it holds two pointers and partition_count becomes 2; with none the count is 0.
    std::vector<const char *> partitions;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&publisherQos.partition.name); ++i) {
        char **name = DDS_StringSeq_get_reference(&publisherQos.partition.name, i);
        partitions.push_back(name != nullptr ? *name : nullptr);
    }
    DAVEGuid guid{};
    DAVEPsWriter_getGuid(self->presentation_writer, &guid);
    DDS_TopicDescription *topic = DDS_Topic_as_topicdescription(self->topic);
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_EndpointSnapshotInfo info;
    info.is_writer = true;
    info.guid = &guid;
    info.topic_name = DDS_TopicDescription_get_name(topic);
    info.type_name = DDS_TopicDescription_get_type_name(topic);
    info.name = self->accepted_qos.publication_name.name;
    info.partitions = partitions.data();
    info.partition_count = static_cast<int>(partitions.size());
    info.service = participant->service.service;
    info.writer = self->presentation_writer;
    info.worker = DDS_DomainParticipant_get_workerI(participant);
    // Rendering must come before the finalize below: info.partitions still points at strings owned
    // by publisherQos, and info.guid at the local above.
    const DDS_ReturnCode_t result = DDS_EndpointSnapshot_renderI(info, buffer, length);
    DDS_PublisherQos_finalize(&publisherQos);
    return result;
}

/* What the queries about one matched subscription check first: the arguments (`out` named
 * `outName`), the writer enabled, the call legal on this thread, and the subscription's reader
 * matched with this writer (otherwise a warning about `what`). Refusals are logged under
 * `function`, the query called. */
DDS_ReturnCode_t checkMatchedSubscription(const char *function, DDS_DataWriter *self, const void *out,
                                          const char *outName, const DDS_InstanceHandle_t *subscription_handle,
                                          const char *what)
{
    // The log names the first bad argument in the order self, out, handle. The output is only
    // tested for null here and never written; a handle whose isValid is 0 counts as a missing one.
    if (self == nullptr || out == nullptr || subscription_handle == nullptr || subscription_handle->isValid == 0) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : out == nullptr ? outName : "subscription_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // A writer that is not enabled is refused before the core is asked about matches.
    if (DDS_Entity_is_enabled(&self->entity) == DDS_BOOLEAN_FALSE) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // Legality depends on the entity's _ea and the worker, so a call made from a place where the
    // operation is not allowed ends here, before the match lookup.
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The core looks readers up by GUID, so the handle is converted first.
    const DAVEGuid reader = guidOfHandle(*subscription_handle);
    if (!DAVEPsWriter_isMatchedReader(self->presentation_writer, &reader)) {
        // An unmatched reader is only a warning, yet the caller still gets BAD_PARAMETER, the same
        // code as for a null argument.
        DDSLog_warnFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, what);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_data(
        DDS_DataWriter *self, struct DDS_SubscriptionBuiltinTopicData *subscription_data,
        const DDS_InstanceHandle_t *subscription_handle)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_DATA_e, "Subs");
    /* Only a reader matched with this writer: another one is no subscription of this writer. */
    const DDS_ReturnCode_t ready = checkMatchedSubscription(__func__, self, subscription_data, "subscription_data",
                                                            subscription_handle, "subscription_data");
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    // Starts as OK, so a failure for which no reason is set is logged as an error, not as the
    // milder not-found case.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    const DDS_ReturnCode_t result = DDS_DomainParticipant_get_subscription_dataI(
            self->entity._participant, subscription_data, &reason, subscription_handle,
            DAVEPsWriter_getEndpoint(self->presentation_writer));
    if (result != DDS_RETCODE_OK) {
        // The data may not be found even though the match check above passed, so NOT_FOUND is only
        // a warning. The result code is returned unchanged either way.
        if (reason == DAVE_RETCODE_NOT_FOUND) {
            DDSLog_warn(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscription_data");
        } else {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscription_data");
        }
    }
    return result;
}

// There is no separate activity lookup: passing checkMatchedSubscription is the whole test. The
// output is therefore only ever set to true; for an unmatched reader the call returns
// BAD_PARAMETER and leaves is_active as it was.
DDS_ReturnCode_t DDS_DataWriter_is_matched_subscription_active(DDS_DataWriter *self, DDS_Boolean *is_active,
                                                               const DDS_InstanceHandle_t *subscription_handle)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_LIVELINESS_e, "DR");
    /* The writer keeps serving every matched reader until it is unmatched (its participant's
     * lease ends or it leaves): a matched reader is an active one. */
    const DDS_ReturnCode_t ready =
            checkMatchedSubscription(__func__, self, is_active, "is_active", subscription_handle,
                                     "subscription activity");
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    *is_active = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

// Works in two steps: the subscription's handle is turned into the handle of the participant that
// owns it, then that participant's discovered data is read. The arguments are checked here, before
// the activity scope uses self.
DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_participant_data(
        DDS_DataWriter *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
        const DDS_InstanceHandle_t *subscription_handle)
{
    if (self == nullptr || participant_data == nullptr || subscription_handle == nullptr ||
        subscription_handle->isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : participant_data == nullptr ? "participant_data"
                                                                                : "subscription_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_DATA_e, "DP");
    if (DDS_Entity_is_enabled(&self->entity) == DDS_BOOLEAN_FALSE) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // Seeded with the subscription's handle, then overwritten by the conversion with the
    // participant's.
    DDS_InstanceHandle_t participant = *subscription_handle;
    DDS_Entity_instance_handle_to_participant_instance_handle(subscription_handle, &participant);
    const DDS_ReturnCode_t result = DDS_DomainParticipant_get_discovered_participant_data(
            self->entity._participant, participant_data, &participant);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_participant_data");
    }
    return result;
}

// length is both input and output: it goes to the renderer with the caller's value and comes back
// with the renderer's. buffer is passed on without a check here.
DDS_ReturnCode_t DDS_DataWriter_get_discovery_snapshot_as_string(DDS_DataWriter *self, char *buffer,
                                                                 DDS_UnsignedLongLong *length)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A local uint64_t carries the length, so that the caller's value changes only when rendering
    // succeeds.
    uint64_t value = *length;
    const DDS_ReturnCode_t result = renderWriter(self, buffer, &value);
    if (result == DDS_RETCODE_OK) {
        *length = value;
    }
    return result;
}

DDS_ReturnCode_t DDS_DataWriter_take_discovery_snapshot(DDS_DataWriter *self, const char *file_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // self travels as the context that renderWriter casts back to DDS_DataWriter. file_name is
    // passed on as given, null included.
    return DDS_DiscoverySnapshot_takeI("DataWriter", kSubmodule, file_name, renderWriter, self);
}

}  // extern "C"
