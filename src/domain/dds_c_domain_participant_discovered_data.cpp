/* What a discovered participant, topic, publication or subscription announced: the core's records
 * of them, read by handle and turned into the builtin-topic data records. Also serves the matched
 * publication and subscription queries of readers and writers. */
#include <cstring>

#include "builtin/dds_c_builtin_topic_pool.h"
#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/participant/dave_participant.h"
#include "dave/topic/dave_topic.h"
#include "domain/dds_c_domain_participant_discovered_data.h"
#include "domain/dds_c_handle_guid.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/domain/dds_c_domain_participant_discovery.h"
#include "zizo/zizo_worker.h"

namespace {

using redevadi::domain::guidOfHandle;

// Passed to every log call below, so all messages carry the domain module's mask.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Value of the fourth guid word when the guid names a participant rather than an endpoint or
// topic. It is used in two ways: to reject handles that are not participant handles, and to turn
// an endpoint's guid into the key of its participant.
constexpr DDS_UnsignedLong kParticipantEntityId = 0x000001C1u;


// Needs a non-null participant, so callers test self first. Comparing against DDS_BOOLEAN_FALSE
// makes any other value count as enabled.
bool participantEnabled(DDS_DomainParticipant *self)
{
    return DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(self)) != DDS_BOOLEAN_FALSE;
}

// The slot is optional: the public getters further down pass null because they have nowhere to
// report a core reason.
void setReason(DAVEReturnCode_t *slot, DAVEReturnCode_t value)
{
    if (slot != nullptr) {
        *slot = value;
    }
}

/* The shared shape of the publication and subscription data queries. */
template <typename Sample, typename Setup, typename Get, typename Copy, typename Finalize, typename Return>
DDS_ReturnCode_t endpointData(const char *function, DDS_DomainParticipant *self, Sample *data,
                              DAVEReturnCode_t *failReason, const DDS_InstanceHandle_t *handle, DAVEPsEndpoint *local,
                              const char *dataName, const char *handleName, const VOXLogMessageTemplate &activity,
                              Setup setup, Get get, Copy copy, Finalize finalize, Return giveBack)
{
    // Set before the arguments are checked, so the caller never reads a stale value. Only a failed
    // lookup overwrites it: a bad parameter, a disabled participant or a failed copy still leaves
    // DAVE_RETCODE_OK here, and the return code alone tells success.
    setReason(failReason, DAVE_RETCODE_OK);
    // The order matters: isValid is read only once the handle is known to be non-null.
    if (self == nullptr || data == nullptr || handle == nullptr || handle->isValid == 0) {
        // Names the first argument that failed. A null handle and one marked not valid are both
        // reported under handleName.
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr   ? "self"
                            : data == nullptr ? dataName
                                              : handleName);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Built after the null check because it is derived from self. It lives until the function
    // returns, on whichever path.
    const dds::ActivityScope scope(dds::activityOf(self), activity);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // Tested before setup, while there is still no record to finalize.
    if (!participantEnabled(self)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // The handle's guid is both the search key for the core and the source of the two keys written
    // at the end; the keys are not read from the record.
    const DAVEGuid guid = guidOfHandle(*handle);
    DAVEEndpointParameter record;
    // The sample gets its name buffers and the record its initial state.
    if (!setup(data, &record, nullptr, self)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, dataName);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // A local reason gives the lookup somewhere to write even when the caller passed no
    // failReason, and the branches below can depend on it.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // On failure the record is finalized but not given back, since giveBack belongs to a lookup
    // that succeeded.
    if (!get(self->service.service, &reason, &record, local, &guid, worker)) {
        setReason(failReason, reason);
        finalize(&record);
        // An unknown endpoint is treated as a bad handle and only warned about; other reasons are
        // logged as exceptions and translated.
        if (reason == DAVE_RETCODE_NOT_FOUND) {
            DDSLog_warnFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, dataName);
            return DDS_RETCODE_BAD_PARAMETER;
        }
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, dataName);
        const DDS_ReturnCode_t mapped = DDS_ReturnCode_from_presentation_return_codeI(reason);
        // Guards against a lookup that fails without giving a reason. If reason is still
        // DAVE_RETCODE_OK and maps to DDS_RETCODE_OK, the caller would be told that an unfilled
        // sample is good, so that case becomes DDS_RETCODE_ERROR.
        return mapped != DDS_RETCODE_OK ? mapped : DDS_RETCODE_ERROR;
    }
    // The result is kept and tested only after the record has been finalized and given back, so a
    // failed copy releases it just as a good one does.
    const DDS_Long copied = copy(data, &record);
    finalize(&record);
    giveBack(self->service.service, &record, worker);
    if (copied != 0) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_COPY_FAILURE_s, dataName);
        return DDS_RETCODE_ERROR;
    }
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&data->key, &guid);
    // The participant key starts as the endpoint's full guid and then has its object id replaced.
    // An endpoint guid of {A, B, C, 0x102} gives key {A, B, C, 0x102} and participant_key {A, B,
    // C, 0x1C1}.
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&data->participant_key, &guid);
    DDS_BuiltinTopicKey_set_object_idI(&data->participant_key, kParticipantEntityId);
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Looks up one remote participant by the guid in its handle and copies its properties into the
// caller's sample. The record is local to this call and is finalized on both outcomes of the
// lookup. The sample's key is written last, only on success.
DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_data(
        DDS_DomainParticipant *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
        const DDS_InstanceHandle_t *participant_handle)
{
    if (self == nullptr || participant_data == nullptr || participant_handle == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : participant_data == nullptr ? "participant_data"
                                                                                : "participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_DATA_e, "DP");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    const DAVEGuid guid = guidOfHandle(*participant_handle);
    // Beyond being valid, the handle must name a participant. A handle whose guid is {A, B, C,
    // 0x102} belongs to something inside that participant and is refused here, before any lookup,
    // even if the participant itself is known.
    if (participant_handle->isValid == 0 || guid.value[3] != kParticipantEntityId) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!participantEnabled(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DAVEParticipantParameter record;
    // Initialized before the lookup so that finalizing is correct whether or not the lookup fills
    // it.
    DAVEParticipantParameter_initialize(&record);
    // A well-formed handle that matches no known participant ends here with
    // DDS_RETCODE_PRECONDITION_NOT_MET, unlike the endpoint queries, which answer an unknown guid
    // with DDS_RETCODE_BAD_PARAMETER.
    if (!DAVEParticipant_getRemoteParticipantProperty(self->presentation.participant, &record, &guid, worker)) {
        DAVEParticipantParameter_finalize(&record);
        DDSLog_warn(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_participant_data");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_Long copied = DDS_ParticipantBuiltinTopicData_copy_from_presentation_propertyI(participant_data, &record);
    DAVEParticipantParameter_finalize(&record);
    if (copied != 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "participant_data");
        return DDS_RETCODE_ERROR;
    }
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&participant_data->key, &guid);
    return DDS_RETCODE_OK;
}

// Binds endpointData to remote writers. Setup, lookup, copy, finalize and return must all be of
// the publication kind, as they work on the same record. Both fail_reason and local may be null;
// local goes unchanged to the lookup as the asking endpoint.
DDS_ReturnCode_t DDS_DomainParticipant_get_publication_dataI(DDS_DomainParticipant *self,
                                                             struct DDS_PublicationBuiltinTopicData *publication_data,
                                                             DAVEReturnCode_t *fail_reason,
                                                             const DDS_InstanceHandle_t *publication_handle,
                                                             DAVEPsEndpoint *local)
{
    return endpointData(
            __func__, self, publication_data, fail_reason, publication_handle, local, "publication_data",
            "publication_handle", DDS_ACTIVITY_GET_PUBLICATION_DATA,
            DDS_PublicationBuiltinTopicData_setup_presentation_qos,
            [](DAVEPsService *service, DAVEReturnCode_t *reason, DAVEEndpointParameter *record, DAVEPsEndpoint *asking,
               const DAVEGuid *guid, ZIZOWorker *worker) {
                return DAVEPsService_getRemoteWriterProperty(service, reason, record, asking, guid, worker) !=
                       VOX_FALSE;
            },
            DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI,
            DDS_PublicationBuiltinTopicData_finalize_presentation_qos, DAVEPsService_returnRemoteWriterProperty);
}

// The counterpart for remote readers: the same steps and return codes as the publication query,
// with the subscription functions plugged in.
DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_dataI(
        DDS_DomainParticipant *self, struct DDS_SubscriptionBuiltinTopicData *subscription_data,
        DAVEReturnCode_t *fail_reason, const DDS_InstanceHandle_t *subscription_handle, DAVEPsEndpoint *local)
{
    return endpointData(
            __func__, self, subscription_data, fail_reason, subscription_handle, local, "subscription_data",
            "subscription_handle", DDS_ACTIVITY_GET_SUBSCRIPTION_DATA,
            DDS_SubscriptionBuiltinTopicData_setup_presentation_qos,
            [](DAVEPsService *service, DAVEReturnCode_t *reason, DAVEEndpointParameter *record, DAVEPsEndpoint *asking,
               const DAVEGuid *guid, ZIZOWorker *worker) {
                return DAVEPsService_getRemoteReaderProperty(service, reason, record, asking, guid, worker) !=
                       VOX_FALSE;
            },
            DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI,
            DDS_SubscriptionBuiltinTopicData_finalize_presentation_qos, DAVEPsService_returnRemoteReaderProperty);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_publication_data(DDS_DomainParticipant *self,
                                                            struct DDS_PublicationBuiltinTopicData *publication_data,
                                                            const DDS_InstanceHandle_t *publication_handle)
{
    // The core's reason is dropped, so the caller sees only the return code. Log messages name the
    // inner function, because __func__ is evaluated there.
    return DDS_DomainParticipant_get_publication_dataI(self, publication_data, nullptr, publication_handle, nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_data(
        DDS_DomainParticipant *self, struct DDS_SubscriptionBuiltinTopicData *subscription_data,
        const DDS_InstanceHandle_t *subscription_handle)
{
    return DDS_DomainParticipant_get_subscription_dataI(self, subscription_data, nullptr, subscription_handle,
                                                        nullptr);
}

// Walks the participant's topics until one has the given instance handle, then fills the sample
// from it. The sample's old name strings are freed and replaced, so they must be null or come from
// the DDS string functions.
DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topic_data(DDS_DomainParticipant *self,
                                                                 struct DDS_TopicBuiltinTopicData *topic_data,
                                                                 const DDS_InstanceHandle_t *topic_handle)
{
    if (self == nullptr || topic_data == nullptr || topic_handle == nullptr || topic_handle->isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : topic_data == nullptr ? "topic_data" : "topic_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_DATA_e, "Topic");
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!participantEnabled(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    /* The participant's own topics are described here; a remote participant announces no topics,
     * only endpoints. */
    DAVEParticipant *core = self->presentation.participant;
    // Once obtained, the iterator has to be returned. The loop therefore leaves by break, never by
    // return, so that every outcome reaches the single return call after it.
    DAVETopicIterator *iterator = DAVEParticipant_getTopicIterator(core, worker);
    if (iterator == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_topic_data");
        return DDS_RETCODE_ERROR;
    }
    // Doubles as the "no match" marker: a match replaces it with success or an error, and the code
    // after the loop tests for it.
    DDS_ReturnCode_t result = DDS_RETCODE_PRECONDITION_NOT_MET;
    while (DAVETopic *topic = DAVEParticipant_getNextTopic(core, iterator, DAVE_OBJECT_KIND_TOPIC)) {
        DAVEInstanceHandle handle{};
        DAVETopic_getInstanceHandle(topic, &handle);
        // Compares the whole value array byte by byte. The validity flag is not part of it and was
        // checked on entry.
        if (std::memcmp(handle.value, topic_handle->value, sizeof handle.value) != 0) {
            continue;
        }
        // Both strings are duplicated before the sample is touched. Until the sample takes them
        // over, each failure branch must free the two copies.
        char *name = DDS_String_dup(DAVETopic_getTopicName(topic, worker));
        char *typeName = DDS_String_dup(DAVETopic_getTypeName(topic, worker));
        if (name == nullptr || typeName == nullptr) {
            DDS_String_free(name);
            DDS_String_free(typeName);
            result = DDS_RETCODE_ERROR;
            break;
        }
        /* The policies: the core copies the topic data into the sample's own buffer, made large
         * enough for the participant's topic-data limit first. */
        DAVETopicProperty property;
        DAVETopicProperty_initialize(&property);
        // Here non-zero means failure, whereas DAVETopic_getProperty below reports failure with
        // false.
        if (DDS_TopicDataQosPolicy_setup_presentation_policyI(
                    &topic_data->topic_data, &property.topicData,
                    DDS_DomainParticipant_get_topic_data_max_lengthI(self)) != 0) {
            DDS_String_free(name);
            DDS_String_free(typeName);
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "topic_data");
            result = DDS_RETCODE_ERROR;
            break;
        }
        if (!DAVETopic_getProperty(topic, &property, worker)) {
            DDS_String_free(name);
            DDS_String_free(typeName);
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_topic_data");
            result = DDS_RETCODE_ERROR;
            break;
        }
        const DDS_Long copied = DDS_TopicBuiltinTopicData_copy_from_presentation_propertyI(topic_data, &property);
        if (copied != 0) {
            DDS_String_free(name);
            DDS_String_free(typeName);
            DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "topic_data");
            // The copy's own non-zero value is returned as the code, where the other queries
            // answer DDS_RETCODE_ERROR.
            result = static_cast<DDS_ReturnCode_t>(copied);
            break;
        }
        // Reached only when no step that can fail remains, so this function does not swap the old
        // names out on an error. Ownership of the two copies passes to the sample, and they must
        // not be freed here afterwards.
        DDS_String_free(topic_data->name);
        DDS_String_free(topic_data->type_name);
        topic_data->name = name;
        topic_data->type_name = typeName;
        const DAVEGuid guid = guidOfHandle(*topic_handle);
        DDS_BuiltinTopicKey_from_mig_rtps_guidI(&topic_data->key, &guid);
        result = DDS_RETCODE_OK;
        break;
    }
    DAVEParticipant_returnUserTopicIterator(core, iterator);
    if (result == DDS_RETCODE_PRECONDITION_NOT_MET) {
        const DAVEGuid topic = guidOfHandle(*topic_handle);
        // Separates a foreign topic from a missing one by the first three guid words, which are
        // shared within a participant. With an own guid of {1, 2, 3, x}, a handle for {1, 2, 9, y}
        // yields DDS_RETCODE_UNSUPPORTED, while {1, 2, 3, y} keeps
        // DDS_RETCODE_PRECONDITION_NOT_MET.
        if (topic.value[0] != self->guid[0] || topic.value[1] != self->guid[1] || topic.value[2] != self->guid[2]) {
            DDSLog_warn(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_topic_data (remote)");
            return DDS_RETCODE_UNSUPPORTED;
        }
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "discovered_topic_data");
    }
    return result;
}

}  // extern "C"
