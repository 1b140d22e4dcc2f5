/* The listener of a subscriber's internal instance-state readers: takes the received responses
 * batch by batch, copies each batch into the subscriber's reader of DDS_INSTANCE_STATE_TOPIC_NAME
 * (as if the responding writer had sent it there) and hands each response with data to the core,
 * which applies it to the reader it names. Runs on the core thread that delivers the internal
 * reader's events; nothing here locks. */
#include "redevadi/subscription/dds_c_subscriber_instance_state.h"
#include "redevadi/subscription/dds_c_instance_state_listener.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/dds_log.h"
#include "dave/request/dave_instance_state.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/subscription/dds_c_datareader_queue.h"
#include "redevadi/subscription/dds_c_subscription_status.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;

/* The listener's lines name the public routine they belong to, also when a helper prints them. */
constexpr const char *kOnDataAvailable = "DDS_InstanceStateListener_onDataAvailable";
constexpr const char *kAddSamples = "DDS_InstanceStateListener_addSamplesToUserReader";
constexpr const char *kDispatch = "DDS_InstanceStateListener_dispatchInstanceStateResponses";
constexpr const char *kOnSubscriptionMatched = "DDS_InstanceStateListener_onSubscriptionMatched";

// TEXT is passed as the argument of a fixed "%s", so a percent sign in it is printed and not read
// as a format. The routine name is a parameter because the helpers log under the public routine's
// name and not their own.
#define LISTENER_LOG(ROUTINE, TEMPLATE, TEXT) \
    DDSLog_exceptionTemplateFor(ROUTINE, kSubmodule, TEMPLATE, "%s", TEXT)

/* Whether the reader carries instance-state responses (the narrowing of the typed reader). */
bool isResponseReader(DDS_DataReader *reader)
{
    // Decides by the type name of the topic, not by the topic's name. A null reader, a missing
    // topic description and a missing type name all give false. The internal reader and the user's
    // reader are both checked this way before samples are passed between them as untyped pointers.
    const char *typeName = reader != nullptr && reader->topic_description != nullptr
                                   ? DDS_TopicDescription_get_endpoint_type_name(reader->topic_description)
                                   : nullptr;
    return typeName != nullptr && std::strcmp(typeName, DDS_InstanceStateDataResponseTYPENAME) == 0;
}

DDS_GUID_t queueWriterOf(const DDS_SampleInfo &info)
{
    // The GUID starts as DDS_GUID_UNKNOWN, so it has a defined value before the conversion. The
    // copy uses the result as the queue's key and the dispatch uses it as the source of the
    // response; onSubscriptionMatched derives its key the same way, so it names the same queue.
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    DDS_GUID_from_instance_handle(&guid, &info.publication_handle);
    return guid;
}

/* Copies one taken batch into the user instance-state reader; TRUE when there is none. A failing
 * sample stops the copy of the rest of the batch. */
bool addSamplesToUserReader(DDS_DataReader *reader, void **samples, DDS_SampleInfoSeq *infos, DDS_Long count)
{
    DDS_DataReader *user = DDS_Subscriber_getInstanceStateUserReader(DDS_DataReader_get_subscriber(reader));
    // Having no user reader is the normal case when the application did not ask for one, so it
    // counts as success and nothing is logged.
    if (user == nullptr) {
        return true;
    }
    // The add calls below take the sample as an untyped pointer, so the type has to be settled
    // here.
    if (!isResponseReader(user)) {
        LISTENER_LOG(kAddSamples, VOX_LOG_FAILED_TO_GET_TEMPLATE, "narrow cache data reader");
        return false;
    }
    DDS_DataWriterQos queueQos;
    std::memcpy(&queueQos, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(queueQos));
    DDS_DataWriterQos_initialize(&queueQos);
    bool ok = true;
    for (DDS_Long i = 0; i < count && ok; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(infos, i);
        // Leaves the loop with a break and not a return, because queueQos still has to be
        // finalized after it.
        if (info == nullptr || samples[i] == nullptr) {
            LISTENER_LOG(kAddSamples, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                         info == nullptr ? "reference to instance state sample info"
                                         : "reference to instance state response sample");
            ok = false;
            break;
        }
        // The parameters start from the defaults for every sample, so nothing of the previous
        // sample's information carries over into this one.
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        DDS_WriteParams_from_sample_info(&params, info);
        const DDS_GUID_t queue = queueWriterOf(*info);
        // The queue has to exist before anything is added to it. It is asserted again for each
        // sample, since one batch can hold samples of several writers.
        if (DDS_DataReader_assert_remote_writer_queue(user, &queue, &queueQos) != DDS_RETCODE_OK) {
            LISTENER_LOG(kAddSamples, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "remote writer queue");
            ok = false;
        } else if (info->valid_data) {
            if (DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(user, samples[i], &queue, &params) !=
                DDS_RETCODE_OK) {
                LISTENER_LOG(kAddSamples, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "sample to cache data reader");
                ok = false;
            }
        } else if (info->instance_state == DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
            // Without data, a no-writers state is passed on as an unregister from the same queue.
            // An info without data that is neither no-writers nor disposed adds nothing and leaves
            // ok true.
            if (DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(user, &queue, &params) !=
                DDS_RETCODE_OK) {
                LISTENER_LOG(kAddSamples, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "unregister to cache data reader");
                ok = false;
            }
        } else if (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            // The response type has no key: a dispose of it is never passed on.
            LISTENER_LOG(kAddSamples, VOX_LOG_FAILURE_TEMPLATE, "received dispose sample for unkeyed topic");
            ok = false;
        }
    }
    DDS_DataWriterQos_finalize(&queueQos);
    return ok;
}

/* The response as the core reads it; `storage` holds the entries the view points to. */
bool viewOf(const DDS_InstanceStateDataResponse &response, DAVEInstanceStateResponseView *view,
            std::vector<DAVEInstanceUpdate> storage[DAVE_INSTANCE_STATE_LIST_COUNT])
{
    // Clearing the view first means that a list the response lacks reads as not present, with
    // count 0 and a null entries pointer.
    std::memset(view, 0, sizeof(*view));
    // The position in this array is the list's index in the view and in storage: 0 alive, 1
    // disposed, 2 unregistered. The core reads the lists by that index, so the order must not
    // change.
    DDS_InstanceUpdateDataSeq *const lists[DAVE_INSTANCE_STATE_LIST_COUNT] = {
            response.alive_instances, response.disposed_instances, response.unregistered_instances};
    try {
        for (int i = 0; i < DAVE_INSTANCE_STATE_LIST_COUNT; ++i) {
            if (lists[i] == nullptr) {
                continue;
            }
            // A list that is present but empty differs from an absent one. With two alive updates,
            // no disposed list and an empty unregistered list, present becomes {true, false, true}
            // and count {2, 0, 0}.
            view->present[i] = VOX_TRUE;
            const DDS_Long n = DDS_InstanceUpdateDataSeq_get_length(lists[i]);
            for (DDS_Long k = 0; k < n; ++k) {
                const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(lists[i], k);
                // One unreadable entry fails the whole response, so the core does not get a
                // shortened list.
                if (u == nullptr) {
                    return false;
                }
                // Value initialization leaves hasKeyHash false and the hash bytes zero for an
                // update that comes without a key hash.
                DAVEInstanceUpdate out{};
                if (u->key_hash != nullptr) {
                    out.hasKeyHash = VOX_TRUE;
                    std::memcpy(out.keyHash, *u->key_hash, 16);
                }
                out.sec = u->last_update_timestamp.sec;
                out.frac = u->last_update_timestamp.frac;
                out.snHigh = u->update_sequence_number.high;
                out.snLow = u->update_sequence_number.low;
                storage[i].push_back(out);
            }
            view->count[i] = static_cast<uint32_t>(storage[i].size());
            // The pointer is taken after the last push_back of this list, because a growing vector
            // may move its elements. The view borrows this memory, so storage must stay alive and
            // unchanged while the view is in use.
            view->entries[i] = storage[i].data();
        }
    } catch (const std::bad_alloc &) {
        // The exception is turned into a false result here because the callers are reached through
        // C callbacks. The view may then be partly filled and must not be used.
        return false;
    }
    std::memcpy(view->writerGuid, response.writer_guid.value, 16);
    std::memcpy(view->readerGuid, response.reader_guid.value, 16);
    view->readerGroupOid = response.reader_group_oid;
    view->completeSnapshot = response.complete_snapshot ? VOX_TRUE : VOX_FALSE;
    return true;
}

/* Hands every response of the batch that carries data to the core, in take order; FALSE when
 * any failed (the others are still handed over). */
bool dispatchInstanceStateResponses(DDS_DomainParticipant *participant, void **samples, DDS_SampleInfoSeq *infos,
                                    DDS_Long count)
{
    bool ok = true;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(infos, i);
        // Samples without data carry no response to apply, so they are passed over without
        // counting as a failure.
        if (info == nullptr || !info->valid_data || samples[i] == nullptr) {
            continue;
        }
        // The service and the worker are looked up only once a response with data turns up, so a
        // batch without data succeeds even when neither is available. If either lookup fails, the
        // batch ends there, as the remaining responses need them too.
        DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
        DAVEPsService *service = core != nullptr ? DAVEParticipant_getService(core) : nullptr;
        if (service == nullptr) {
            LISTENER_LOG(kDispatch, VOX_LOG_FAILED_TO_GET_TEMPLATE, "presentation participant from DDS participant");
            return false;
        }
        ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
        if (worker == nullptr) {
            LISTENER_LOG(kDispatch, VOX_LOG_FAILED_TO_GET_TEMPLATE, "worker");
            return false;
        }
        const auto *response = static_cast<const DDS_InstanceStateDataResponse *>(samples[i]);
        DAVEInstanceStateResponseView view;
        // Declared inside the loop so that each response starts with empty vectors: viewOf appends
        // without clearing, and entries of the previous response would otherwise be counted again.
        // The vectors also outlive the dispatch call, which reads them through the view.
        std::vector<DAVEInstanceUpdate> storage[DAVE_INSTANCE_STATE_LIST_COUNT];
        DAVEGuid readerGuid{};
        DAVEGuid writerGuid{};
        DAVEGuid sourceGuid{};
        DDS_GUID_copy_to_pres_guid(&response->reader_guid, &readerGuid);
        DDS_GUID_copy_to_pres_guid(&response->writer_guid, &writerGuid);
        // The source comes from the sample's information, that is, from the writer that sent the
        // response, while readerGuid and writerGuid come from its content.
        const DDS_GUID_t source = queueWriterOf(*info);
        DDS_GUID_copy_to_pres_guid(&source, &sourceGuid);
        // The short circuit keeps a view that could not be built away from the core. Either
        // failure is logged and the loop goes on with the next response.
        if (!viewOf(*response, &view, storage) ||
            !DAVEPsService_dispatchInstanceStateResponse(service, &view, &readerGuid, &writerGuid, &sourceGuid,
                                                         worker)) {
            LISTENER_LOG(kDispatch, VOX_LOG_FAILED_TO_PROCESS_TEMPLATE, "instance state response");
            ok = false;
        }
    }
    return ok;
}

void onDataAvailable(void *, DDS_DataReader *reader)
{
    if (!isResponseReader(reader)) {
        LISTENER_LOG(kOnDataAvailable, VOX_LOG_FAILURE_TEMPLATE, "narrowing instance state response reader");
        return;
    }
    DDS_DomainParticipant *participant = DDS_Subscriber_get_participant(DDS_DataReader_get_subscriber(reader));
    // Drains the reader batch by batch; each batch is bounded by what the reader holds.
    for (;;) {
        // The sequence, the pointers and the count are new in every round, so no round sees the
        // loan of the one before.
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **samples = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t taken = DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &samples, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                static_cast<DDS_Long>(sizeof(DDS_InstanceStateDataResponse)), DDS_LENGTH_UNLIMITED,
                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        // The regular way out of the loop: the reader has nothing left to take.
        if (taken == DDS_RETCODE_NO_DATA) {
            DDS_SampleInfoSeq_finalize(&infos);
            return;
        }
        // A result that is not a loan is refused as well, since the rest of the round works on
        // borrowed samples and gives them back with return_loan.
        if (taken != DDS_RETCODE_OK || !isLoan) {
            LISTENER_LOG(kOnDataAvailable, VOX_LOG_FAILED_TO_GET_TEMPLATE, "taking instance state response samples");
            DDS_SampleInfoSeq_finalize(&infos);
            return;
        }
        // A failed copy is logged but does not hold back the dispatch. Take three samples where
        // the second is a dispose: the copy adds the first, fails at the second and leaves out the
        // third, while the dispatch still hands the first and third to the core if they carry
        // data.
        if (!addSamplesToUserReader(reader, samples, &infos, count)) {
            LISTENER_LOG(kOnDataAvailable, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "samples to user instance state DataReader");
        }
        if (count > 0 && !dispatchInstanceStateResponses(participant, samples, &infos, count)) {
            LISTENER_LOG(kOnDataAvailable, VOX_LOG_FAILURE_TEMPLATE, "dispatching instance state responses");
        }
        // The samples belong to the reader, so the loan goes back only after the copy and the
        // dispatch have finished with them. The infos are part of the loan and are finalized after
        // the return, not before.
        const DDS_ReturnCode_t returned = DDS_DataReader_return_loan_untypedI(reader, samples, &infos);
        DDS_SampleInfoSeq_finalize(&infos);
        // If the loan cannot be returned, the loop stops and takes no further batch.
        if (returned != DDS_RETCODE_OK) {
            LISTENER_LOG(kOnDataAvailable, VOX_LOG_FAILED_TO_RETURN_TEMPLATE, "instance state response loan");
            return;
        }
    }
}

void onSubscriptionMatched(void *, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    // Only a drop in the number of matched writers matters here. A new writer needs no action,
    // because its queue is asserted when its first sample is copied.
    if (reader == nullptr || status == nullptr || status->current_count_change >= 0) {
        return;
    }
    DDS_DataReader *user = DDS_Subscriber_getInstanceStateUserReader(DDS_DataReader_get_subscriber(reader));
    if (user == nullptr) {
        return;
    }
    DDS_GUID_t queue = DDS_GUID_UNKNOWN;
    DDS_GUID_from_instance_handle(&queue, &status->last_publication_handle);
    const DDS_ReturnCode_t result = DDS_DataReader_delete_remote_writer_queue(user, &queue);
    // DDS_RETCODE_PRECONDITION_NOT_MET is accepted without a log line; other failures are logged
    // with their code.
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        DDSLog_exceptionTemplateFor(kOnSubscriptionMatched, kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE,
                                    "Remote writer queue for (error %d)\n", result);
    }
}

}  // namespace

namespace {

/* The elements of a response sequence as the pointer array the batch operations walk. */
bool pointersOf(DDS_InstanceStateDataResponseSeq *samples, DDS_SampleInfoSeq *infos, std::vector<void *> *out)
{
    if (samples == nullptr || infos == nullptr) {
        return false;
    }
    const DDS_Long n = DDS_InstanceStateDataResponseSeq_get_length(samples);
    // The batch functions use one count to index both sequences, so the lengths have to agree.
    if (DDS_SampleInfoSeq_get_length(infos) != n) {
        return false;
    }
    try {
        out->resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // A null element is stored as it is. The copy later treats it as a failure, the dispatch skips
    // it.
    for (DDS_Long i = 0; i < n; ++i) {
        (*out)[static_cast<std::size_t>(i)] = DDS_InstanceStateDataResponseSeq_get_reference(samples, i);
    }
    return true;
}

}  // namespace

extern "C" {

DDS_Boolean DDS_InstanceStateListener_addSamplesToUserReader(DDS_DataReader *reader,
                                                             DDS_InstanceStateDataResponseSeq *samples,
                                                             DDS_SampleInfoSeq *infos)
{
    // The vector holds pointers only; the responses stay in the caller's sequence, which must
    // remain unchanged during the call.
    std::vector<void *> pointers;
    if (reader == nullptr || !pointersOf(samples, infos, &pointers)) {
        LISTENER_LOG(kAddSamples, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "instance state response batch");
        return DDS_BOOLEAN_FALSE;
    }
    return addSamplesToUserReader(reader, pointers.data(), infos, static_cast<DDS_Long>(pointers.size()))
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_InstanceStateListener_dispatchInstanceStateResponses(DDS_DomainParticipant *participant,
                                                                     DDS_InstanceStateDataResponseSeq *samples,
                                                                     DDS_SampleInfoSeq *infos)
{
    std::vector<void *> pointers;
    if (participant == nullptr || !pointersOf(samples, infos, &pointers)) {
        LISTENER_LOG(kDispatch, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "instance state response batch");
        return DDS_BOOLEAN_FALSE;
    }
    // An empty batch leaves the loop without a round and returns TRUE, so the possibly null data()
    // of an empty vector is not read.
    return dispatchInstanceStateResponses(participant, pointers.data(), infos, static_cast<DDS_Long>(pointers.size()))
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

void DDS_InstanceStateListener_onDataAvailable(void *listener_data, DDS_DataReader *reader)
{
    onDataAvailable(listener_data, reader);
}

void DDS_InstanceStateListener_onSubscriptionMatched(void *listener_data, DDS_DataReader *reader,
                                                     const DDS_SubscriptionMatchedStatus *status)
{
    onSubscriptionMatched(listener_data, reader, status);
}

// This and the other empty callbacks give the listener table a function for events that need no
// action here.
void DDS_InstanceStateListener_onRequestedDeadlineMissed(void *, DDS_DataReader *,
                                                         const DDS_RequestedDeadlineMissedStatus *)
{
}
void DDS_InstanceStateListener_onRequestedIncompatibleQos(void *, DDS_DataReader *,
                                                          const DDS_RequestedIncompatibleQosStatus *)
{
}
void DDS_InstanceStateListener_onSampleRejected(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}
void DDS_InstanceStateListener_onLivelinessChanged(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}
void DDS_InstanceStateListener_onSampleLost(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}

// The entries are matched to the structure by position. The leading null is the listener data,
// which the callbacks ignore. The callbacks differ in the status type they take, so two swapped
// entries do not compile.
const struct DDS_DataReaderListener DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL = {
        nullptr,
        DDS_InstanceStateListener_onRequestedDeadlineMissed,
        DDS_InstanceStateListener_onRequestedIncompatibleQos,
        DDS_InstanceStateListener_onSampleRejected,
        DDS_InstanceStateListener_onLivelinessChanged,
        DDS_InstanceStateListener_onDataAvailable,
        DDS_InstanceStateListener_onSubscriptionMatched,
        DDS_InstanceStateListener_onSampleLost};

}  // extern "C"
