/* The listener of the core service-request readers and the participant's request dispatcher
 * (redevadi/domain/dds_c_service_request_channel.h). The listener runs on the core thread that
 * delivers the internal reader's events; nothing here locks. */
#include "redevadi/domain/dds_c_service_request_channel.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_sample_info.h"
#include "dave/request/dave_topic_query.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_teardown.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "domain/dds_c_entity_monitoring.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/subscription/dds_c_datareader_queue.h"
#include "redevadi/subscription/dds_c_subscription_status.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
/* Passes over the internal reader in one data-available call: each pass after the first starts
 * because an instance was removed, so the reader's contents bound them; this bounds them in
 * time as well when requests keep arriving. */
constexpr int kMaxPasses = 64;

#define CHANNEL_LOG(TEMPLATE, TEXT) DDSLog_exceptionTemplate(kSubmodule, TEMPLATE, "%s", TEXT)

// The type is checked by name because the untyped calls in this file hand over raw pointers that
// are then read as DDS_ServiceRequest. A null reader, or one without a topic description, does not
// match.
bool isServiceRequestReader(DDS_DataReader *reader)
{
    const char *typeName = reader != nullptr && reader->topic_description != nullptr
                                   ? DDS_TopicDescription_get_endpoint_type_name(reader->topic_description)
                                   : nullptr;
    return typeName != nullptr && std::strcmp(typeName, DDS_ServiceRequestTYPENAME) == 0;
}

DDS_DomainParticipant *participantOf(DDS_DataReader *reader)
{
    return DDS_Subscriber_get_participant(DDS_DataReader_get_subscriber(reader));
}

// This GUID is the key of a writer's queue in the user reader.
// DDS_ServiceRequestChannel_onSubscriptionMatched derives it from last_publication_handle in the
// same way, which is how a departed writer's queue is found again.
DDS_GUID_t writerOf(const DDS_SampleInfo &info)
{
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    DDS_GUID_from_instance_handle(&guid, &info.publication_handle);
    return guid;
}

/* The user-visible "DDSServiceRequest" reader, looked up without making it and without the
 * builtin entities' lock. */
DDS_DataReader *userReaderOf(DDS_DomainParticipant *participant)
{
    DDS_Builtin *record = DDS_DomainParticipant_peek_builtinI(participant);
    return record != nullptr ? DDS_Builtin_lookup_datareaderI(record, DDS_SERVICE_REQUEST_TOPIC_NAME) : nullptr;
}

/* A loan of the reader's samples in the form of the typed sequences. */
struct Loan {
    DDS_DataReader *reader = nullptr;
    void **samples = nullptr;
    DDS_Long count = 0;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_ServiceRequestSeq requests = DDS_SEQUENCE_INITIALIZER;

    // The destructor frees the info sequence only. It does not return the samples, so a path that
    // got samples from the reader has to call giveBack before the Loan goes out of scope.
    ~Loan() { DDS_SampleInfoSeq_finalize(&infos); }

    // With no samples, requests keeps its own empty buffer, which giveBack recognizes by the
    // ownership flag. Otherwise it points at the reader's samples without copying them.
    bool lend()
    {
        return count == 0 || DDS_ServiceRequestSeq_loan_discontiguous(
                                     &requests, reinterpret_cast<DDS_ServiceRequest **>(samples), count, count);
    }
    DDS_ReturnCode_t giveBack()
    {
        if (DDS_ServiceRequestSeq_has_ownership(&requests) == DDS_BOOLEAN_FALSE) {
            DDS_ServiceRequestSeq_unloan(&requests);
        }
        if (samples == nullptr) {
            return DDS_RETCODE_OK;
        }
        const DDS_ReturnCode_t result = DDS_DataReader_return_loan_untypedI(reader, samples, &infos);
        // Cleared even when the reader reports a failure, so a loan is returned at most once and a
        // second call ends at the null check above.
        samples = nullptr;
        count = 0;
        return result;
    }
};

// Reads the first instance after previous and leaves it in the reader: the false last argument
// means read, where removeInstanceFromReader passes true to take. Reading keeps the instance
// available when the core cannot accept it yet. The nil handle starts at the first instance.
DDS_ReturnCode_t readNextInstance(DDS_DataReader *reader, const DDS_InstanceHandle_t *previous, Loan *loan)
{
    DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
    loan->reader = reader;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_next_instance_untypedI(
            reader, &isLoan, &loan->samples, &loan->count, &loan->infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
            static_cast<DDS_Long>(sizeof(DDS_ServiceRequest)), DDS_LENGTH_UNLIMITED, previous, DDS_ANY_SAMPLE_STATE,
            DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE);
    // When lending fails the reader still has a loan out, so it is given back here. NO_DATA passes
    // through unchanged, because the caller's loop ends on it.
    if (result == DDS_RETCODE_OK && !loan->lend()) {
        (void) loan->giveBack();
        return DDS_RETCODE_ERROR;
    }
    return result;
}

/* The sample information in the core's form (the fields the core reads). */
DAVESampleInfo toCoreInfo(const DDS_SampleInfo &info)
{
    DAVESampleInfo out{};
    out.validData = info.valid_data ? 1 : 0;
    out.instanceState = static_cast<uint32_t>(info.instance_state);
    std::memcpy(out.instanceHandle.value, info.instance_handle.value, 16);
    out.instanceHandle.length = info.instance_handle.length;
    out.instanceHandle.isValid = info.instance_handle.isValid;
    const DDS_GUID_t writer = writerOf(info);
    std::memcpy(out.publicationGuid.value, writer.value, 16);
    std::memcpy(out.relatedReaderGuid.value, info.related_reader_guid.value, 16);
    return out;
}

}  // namespace

extern "C" {

// Removal is a take of the instance's samples, whatever their states, whose loan is then returned
// without looking at them. onDataAvailable calls this after its own read loan is back.
DDS_Boolean DDS_ServiceRequestChannel_removeInstanceFromReader(DDS_DataReader *reader,
                                                              const DDS_InstanceHandle_t *handle)
{
    Loan loan;
    loan.reader = reader;
    DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
    const DDS_ReturnCode_t taken = DDS_DataReader_read_or_take_instance_untypedI(
            reader, &isLoan, &loan.samples, &loan.count, &loan.infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
            static_cast<DDS_Long>(sizeof(DDS_ServiceRequest)), DDS_LENGTH_UNLIMITED, handle, nullptr,
            DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
    if (taken != DDS_RETCODE_OK) {
        CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "take");
        return DDS_BOOLEAN_FALSE;
    }
    if (loan.giveBack() != DDS_RETCODE_OK) {
        CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "return loan");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ServiceRequestChannel_addSamplesToUserReader(DDS_DomainParticipant *participant, DDS_DataReader *reader,
                                                            DDS_SampleInfoSeq *info_seq, DDS_ServiceRequestSeq *sample_seq)
{
    DDS_DataReader *user = userReaderOf(participant);
    DDS_Builtin *record = DDS_DomainParticipant_peek_builtinI(participant);
    // Without a user reader nobody sees the copies, so this is a success. The check comes before
    // anything is made that would need cleanup.
    if (user == nullptr || record == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_ServiceRequest holder;
    std::memset(&holder, 0, sizeof(holder));
    if (!DDS_ServiceRequest_initialize(&holder)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "key holder");
        return DDS_BOOLEAN_FALSE;
    }
    if (!isServiceRequestReader(user)) {
        CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "narrow cache data reader");
        DDS_ServiceRequest_finalize(&holder);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DataWriterQos queueQos;
    std::memcpy(&queueQos, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(queueQos));
    DDS_DataWriterQos_initialize(&queueQos);
    // From here failures are recorded in ok instead of returning, so that the queue QoS and the
    // key holder are finalized on the single exit at the end.
    bool ok = true;
    if (!DDS_Builtin_get_service_request_datawriter_qosI(record, &queueQos, participant, DDS_BOOLEAN_FALSE)) {
        CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "service request datawriter qos");
        ok = false;
    }
    const DDS_Long count = DDS_ServiceRequestSeq_get_length(sample_seq);
    for (DDS_Long i = 0; ok && i < count; ++i) {
        const DDS_ServiceRequest *sample = DDS_ServiceRequestSeq_get_reference(sample_seq, i);
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(info_seq, i);
        if (sample == nullptr || info == nullptr) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE,
                        sample == nullptr ? "reference to DDS_ServiceRequest sample" : "SampleInfo reference");
            ok = false;
            break;
        }
        // The internal reader is read, not taken, so an instance kept for a retry shows the same
        // samples again. A request copied on pass one while the core was out of resources comes
        // back on pass two marked as read; without this test the user reader would get it twice.
        if ((info->sample_state & DDS_READ_SAMPLE_STATE) != 0) {
            continue;  // seen on an earlier pass
        }
        // A sample without valid data has no content of its own, so the service id that the filter
        // needs has to come from the instance's key.
        if (info->instance_state != DDS_ALIVE_INSTANCE_STATE) {
            if (DDS_DataReader_get_key_value_untypedI(reader, &holder, &info->instance_handle) != DDS_RETCODE_OK) {
                CHANNEL_LOG(VOX_LOG_FAILED_TO_GET_TEMPLATE, "key value");
                ok = false;
                break;
            }
            sample = &holder;
        }
        const DDS_Long filter = record->user_service_request_service_id;
        // The unknown id switches the filter off and requests of every service pass. With another
        // value, a request of a different service is skipped before a queue is asserted for its
        // writer.
        if (filter != DDS_UNKNOWN_SERVICE_REQUEST_ID && filter != sample->service_id) {
            continue;
        }
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        DDS_WriteParams_from_sample_info(&params, info);
        const DDS_GUID_t queue = writerOf(*info);
        // The queue has to exist before anything is added to it. On a failure ok turns false and
        // the loop condition ends the copying, so later samples of the batch are not copied.
        if (DDS_DataReader_assert_remote_writer_queue(user, &queue, &queueQos) != DDS_RETCODE_OK) {
            CHANNEL_LOG(VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "remote writer queue");
            ok = false;
        } else if (info->valid_data) {
            if (DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(user, sample, &queue, &params) !=
                DDS_RETCODE_OK) {
                CHANNEL_LOG(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "sample to cache data reader");
                ok = false;
            }
        } else if (info->instance_state == DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
            // Samples without data become lifecycle changes in the user reader: no writers left
            // turns into an unregister, disposed into a dispose. An invalid sample of an instance
            // that is still alive matches no branch and adds nothing.
            if (DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(user, &queue, &params) !=
                DDS_RETCODE_OK) {
                CHANNEL_LOG(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "unregister to cache data reader");
                ok = false;
            }
        } else if (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            if (DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(user, &queue, &params) != DDS_RETCODE_OK) {
                CHANNEL_LOG(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "dispose to cache data reader");
                ok = false;
            }
        }
    }
    DDS_DataWriterQos_finalize(&queueQos);
    DDS_ServiceRequest_finalize(&holder);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Each instance is first copied to the user reader and then dispatched, both while the loan is
// held; only after the loan is back is it removed or left in place. Say A is accepted and B meets
// a core without resources: pass one removes A and keeps B, pass two starts over and tries B
// again, and if B still does not fit, nothing was removed and the call ends. B then waits for a
// later data-available call.
void DDS_ServiceRequestChannel_onDataAvailable(void *, DDS_DataReader *reader)
{
    if (!isServiceRequestReader(reader)) {
        CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "narrow reader");
        return;
    }
    DDS_DomainParticipant *participant = participantOf(reader);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
        int removed = 0;
        for (;;) {
            Loan loan;
            const DDS_ReturnCode_t read = readNextInstance(reader, &previous, &loan);
            if (read == DDS_RETCODE_NO_DATA) {
                break;
            }
            if (read != DDS_RETCODE_OK) {
                CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "take");
                return;
            }
            // The handle is copied out before the loan goes back, since it serves both to move on
            // to the next instance and to name the one to remove.
            previous = DDS_SampleInfoSeq_get_reference(&loan.infos, 0)->instance_handle;
            // A failed copy is only logged. The core's dispatch does not depend on the user
            // reader, so the request is still processed.
            if (!DDS_ServiceRequestChannel_addSamplesToUserReader(participant, reader, &loan.infos, &loan.requests)) {
                CHANNEL_LOG(VOX_LOG_FAILED_TO_ADD_TEMPLATE, "samples to built-in ServiceRequest DataReader");
            }
            DDS_Boolean keep = DDS_BOOLEAN_FALSE;
            const DDS_Boolean dispatched = DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(
                    participant, &keep, reader, &loan.requests, &loan.infos);
            if (loan.giveBack() != DDS_RETCODE_OK) {
                CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "return loan");
                return;
            }
            if (dispatched) {
                ++removed;
                (void) DDS_ServiceRequestChannel_removeInstanceFromReader(reader, &previous);
            } else if (!keep) {
                // A request that failed for a reason other than resources is dropped as well;
                // kept, it would come up again on each later pass.
                ++removed;
                (void) DDS_ServiceRequestChannel_removeInstanceFromReader(reader, &previous);
                CHANNEL_LOG(VOX_LOG_FAILURE_TEMPLATE, "dispatch service requests");
            }
            // Otherwise the core ran out of resources: the instance stays for a later pass.
        }
        if (removed == 0) {
            return;
        }
    }
}

void DDS_ServiceRequestChannel_onSubscriptionMatched(void *, DDS_DataReader *reader,
                                                     const DDS_SubscriptionMatchedStatus *status)
{
    // Only a falling count means that a writer has gone. A new writer needs nothing here, because
    // its queue is asserted when its first sample is copied.
    if (status == nullptr || status->current_count_change >= 0) {
        return;
    }
    DDS_DataReader *user = userReaderOf(participantOf(reader));
    if (user == nullptr) {
        return;
    }
    DDS_GUID_t queue = DDS_GUID_UNKNOWN;
    DDS_GUID_from_instance_handle(&queue, &status->last_publication_handle);
    const DDS_ReturnCode_t result = DDS_DataReader_delete_remote_writer_queue(user, &queue);
    // A writer whose requests never passed the service filter got no queue from the copying, so a
    // deletion answered with PRECONDITION_NOT_MET is not logged.
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "remote writer queue");
    }
}

void DDS_ServiceRequestChannel_onRequestedDeadlineMissed(void *, DDS_DataReader *,
                                                         const DDS_RequestedDeadlineMissedStatus *)
{
}

void DDS_ServiceRequestChannel_onRequestedIncompatibleQos(void *, DDS_DataReader *,
                                                          const DDS_RequestedIncompatibleQosStatus *)
{
}

void DDS_ServiceRequestChannel_onSampleRejected(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}

void DDS_ServiceRequestChannel_onLivelinessChanged(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}

void DDS_ServiceRequestChannel_onSampleLost(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}

// The initializer is positional, so the callbacks have to stay in the field order of
// DDS_DataReaderListener. The leading null is the listener's data; the callbacks ignore that
// argument and work from the reader they are given.
const struct DDS_DataReaderListener DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL = {
        nullptr,
        DDS_ServiceRequestChannel_onRequestedDeadlineMissed,
        DDS_ServiceRequestChannel_onRequestedIncompatibleQos,
        DDS_ServiceRequestChannel_onSampleRejected,
        DDS_ServiceRequestChannel_onLivelinessChanged,
        DDS_ServiceRequestChannel_onDataAvailable,
        DDS_ServiceRequestChannel_onSubscriptionMatched,
        DDS_ServiceRequestChannel_onSampleLost};

/* Every callback of the channel's writers does nothing. */
const struct DDS_DataWriterListener DDS_SERVICE_REQUEST_PUBLICATION_LISTENER_GLOBAL =
        DDS_DataWriterListener_NOOP_INITIALIZER;

/* ---- The participant's request dispatcher ----------------------------------------------------- */

DDS_Boolean DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(DDS_DomainParticipant *participant,
                                                                          DDS_Boolean *retry, DDS_DataReader *reader,
                                                                          DDS_ServiceRequestSeq *sample_seq,
                                                                          DDS_SampleInfoSeq *info_seq)
{
    // Cleared before the first return, so the caller sees true only for a resource shortage met in
    // this call. A false result without it tells onDataAvailable to drop the instance.
    if (retry != nullptr) {
        *retry = DDS_BOOLEAN_FALSE;
    }
    const DDS_Long count = sample_seq != nullptr ? DDS_ServiceRequestSeq_get_length(sample_seq) : 0;
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (participant == nullptr || info_seq == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, participant == nullptr ? "participant" : "info_seq");
        return DDS_BOOLEAN_FALSE;
    }
    // A missing reference or a refusal by the core marks the batch as failed and moves on to the
    // next sample. A failed monitoring command, or a missing core participant or worker, ends the
    // batch at once.
    bool result = true;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_ServiceRequest *request = DDS_ServiceRequestSeq_get_reference(sample_seq, i);
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(info_seq, i);
        if (request == nullptr || info == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, request == nullptr ? "request" : "info");
            result = false;
            continue;
        }
        DDS_ServiceRequest holder = DDS_SERVICE_REQUEST_DEFAULT;
        bool holderMade = false;
        if (!info->valid_data) {
            // A withdrawn request carries its key alone.
            if (!DDS_ServiceRequest_initialize(&holder)) {
                // An unreadable key does not fail the batch, so if nothing else fails the caller
                // treats the instance as handled and removes it.
                DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get ServiceRequest key");
                continue;
            }
            holderMade = true;
            if (reader == nullptr ||
                DDS_DataReader_get_key_value_untypedI(reader, &holder, &info->instance_handle) != DDS_RETCODE_OK) {
                DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get ServiceRequest key");
                DDS_ServiceRequest_finalize(&holder);
                continue;
            }
            request = &holder;
        }
        // The guard covers the continue and return exits below. It is declared after holder, so it
        // runs while holder still exists, and it does nothing for a sample with data, whose holder
        // was never initialized.
        struct Finalize {
            DDS_ServiceRequest *holder;
            bool made;
            ~Finalize()
            {
                if (made) {
                    DDS_ServiceRequest_finalize(holder);
                }
            }
        } finalize{&holder, holderMade};
        if (request->service_id == DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID) {
            /* A monitored participant leaves commands to the one the monitoring library does not
             * monitor, so that a command reaches the library once. */
            const DDS_EntityMonitoringHooks *monitoring = DDS_Entity_get_monitoring_hooksI();
            // Without monitoring hooks a command has no recipient here. Skipping it leaves result
            // untouched, so it counts as handled.
            if (monitoring == nullptr) {
                continue;
            }
            const VOX_MonitoringResourceHandle own =
                    monitoring->resource_handle(DDS_DomainParticipant_as_entity(participant));
            if (own.resource != nullptr) {
                continue;
            }
            if (!monitoring->dispatch_command(request, info)) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_PROCESS_TEMPLATE, "%s", "Monitoring command\n");
                return DDS_BOOLEAN_FALSE;
            }
            continue;
        }
        // Replies are passed over as handled, so onDataAvailable removes them. They have already
        // been offered to the user reader, since the copy comes before the dispatch.
        if (request->service_id == DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID) {
            continue;
        }
        DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
        if (core == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presentation participant");
            return DDS_BOOLEAN_FALSE;
        }
        ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
        if (worker == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
            return DDS_BOOLEAN_FALSE;
        }
        DAVEServiceRequestView view{};
        view.serviceId = request->service_id;
        std::memcpy(view.instanceId, request->instance_id.value, 16);
        auto *body = const_cast<DDS_OctetSeq *>(&request->request_body);
        const DDS_Long bodyLength = DDS_OctetSeq_get_length(body);
        // The view borrows the request's body, so it is usable only while the loan or the holder
        // lives. Pointer and length are kept in step: a body of 12 octets gives the buffer and 12,
        // an empty one gives null and 0.
        view.body = bodyLength > 0 ? reinterpret_cast<const uint8_t *>(DDS_OctetSeq_get_contiguous_buffer(body))
                                   : nullptr;
        view.bodyLength = view.body != nullptr ? static_cast<uint32_t>(bodyLength) : 0;
        const DAVESampleInfo coreInfo = toCoreInfo(*info);
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        if (!DAVEParticipant_dispatchBuiltinChannelSample(core, &reason, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                          request->service_id, 0, &view, &coreInfo, worker)) {
            result = false;
            // Later samples do not clear retry, so one shortage keeps the whole instance. As
            // sample_state is not looked at here, its samples are all dispatched again on the next
            // pass, including those the core accepted before.
            if (retry != nullptr && reason == DAVE_RETCODE_OUT_OF_RESOURCES) {
                *retry = DDS_BOOLEAN_TRUE;
            }
        }
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipant_get_service_request_statisticsI(DDS_DomainParticipant *self,
                                                                 DDS_ServiceRequestChannelStatistics *statistics)
{
    if (self == nullptr || statistics == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "statistics");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEServiceRequestChannelCounters counters{};
    DAVEParticipant_getServiceRequestCounters(DDS_DomainParticipant_get_presentation_participantI(self), &counters);
    statistics->received = counters.received;
    statistics->refused = counters.refused;
    statistics->replies_sent = counters.repliesSent;
    statistics->abandoned = counters.abandoned;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
