/* The participant generic-message channel: its sequence, the listener of its readers and the
 * participant's generic-message dispatcher (redevadi/domain/dds_c_participant_generic_message_channel.h).
 * The listener runs on the core thread that delivers the reader's events; nothing here locks. */
#include "redevadi/domain/dds_c_participant_generic_message_channel.h"

#include <cstring>

#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_sample_info.h"
#include "dave/request/dave_topic_query.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;

// Logs under the built-in submodule with TEXT as the argument of a fixed "%s". The type check
// below logs under the data submodule instead, so a wrong reader produces a line from each.
#define GENERIC_LOG(TEMPLATE, TEXT) DDSLog_exceptionTemplate(kSubmodule, TEMPLATE, "%s", TEXT)

/* The typed reader's narrow: a missing reader or one of another type is refused with the typed
 * family's own line. */
bool isGenericMessageReader(DDS_DataReader *reader)
{
    // A null reader gets its own message and is handled first, because the type name is read
    // through the reader.
    if (reader == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "null reader");
        return false;
    }
    const char *typeName = reader->topic_description != nullptr
                                   ? DDS_TopicDescription_get_endpoint_type_name(reader->topic_description)
                                   : nullptr;
    // A reader without a topic description or type name is reported as one of the wrong type.
    if (typeName == nullptr || std::strcmp(typeName, DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "wrong type reader");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

DDS_Long DDS_ParticipantGenericMessage_class_from_idI(const char *message_class_id)
{
    // The table pairs each class id with the number the core's dispatch receives. Numbers in use
    // must stay as they are, and 0 must stay free because it means that no entry matched.
    static const struct {
        const char *id;
        DDS_Long klass;
    } kClasses[] = {{"dds.sec.auth", 1},
                    {"com.vox.sec.auth.request", 2},
                    {"dds.sec.participant_crypto_tokens", 3},
                    {"dds.sec.datawriter_crypto_tokens", 4},
                    {"dds.sec.datareader_crypto_tokens", 5},
                    {"dds.sec.auth_request", 6},
                    {"dds.sec.key_revision_tokens", 7},
                    {"dds.sec.identity_credential_token", 9}};
    if (message_class_id == nullptr) {
        return 0;
    }
    for (const auto &c : kClasses) {
        // The whole string has to match, case included: "dds.sec.auth_request" gives 6 and is not
        // taken for "dds.sec.auth", which gives 1, while "dds.sec" gives 0.
        if (std::strcmp(c.id, message_class_id) == 0) {
            return c.klass;
        }
    }
    return 0;
}

DDS_Boolean DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(DDS_DomainParticipant *participant,
                                                                        DDS_ParticipantGenericMessageSeq *message_seq,
                                                                        DDS_SampleInfoSeq *info_seq)
{
    // A null message sequence counts as an empty one. Both return TRUE before the infos or the
    // participant are looked at.
    const DDS_Long count = message_seq != nullptr ? DDS_ParticipantGenericMessageSeq_get_length(message_seq) : 0;
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    bool result = true;
    for (DDS_Long i = 0; i < count; ++i) {
        // Message i belongs to info i. A missing info sequence or a missing element ends the batch
        // with FALSE, and messages before it have by then been handed over.
        const DDS_SampleInfo *info = info_seq != nullptr ? DDS_SampleInfoSeq_get_reference(info_seq, i) : nullptr;
        if (info == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "info");
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_ParticipantGenericMessage *message = DDS_ParticipantGenericMessageSeq_get_reference(message_seq, i);
        if (message == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "message");
            return DDS_BOOLEAN_FALSE;
        }
        // A sample without valid data has no message content to dispatch, so it is skipped before
        // the participant and worker are needed.
        if (!info->valid_data) {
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
        // The core's record is built from zero, and only the valid-data flag, the instance handle
        // and the writer's GUID are filled in. A core handler that needs another field, such as a
        // timestamp, finds zero there until it is copied here too.
        DAVESampleInfo coreInfo{};
        coreInfo.validData = 1;
        std::memcpy(coreInfo.instanceHandle.value, info->instance_handle.value, 16);
        coreInfo.instanceHandle.length = info->instance_handle.length;
        coreInfo.instanceHandle.isValid = info->instance_handle.isValid;
        // The public information names the writer by instance handle while the core expects a
        // GUID, so the handle is converted first.
        DDS_GUID_t writer = DDS_GUID_UNKNOWN;
        DDS_GUID_from_instance_handle(&writer, &info->publication_handle);
        std::memcpy(coreInfo.publicationGuid.value, writer.value, 16);
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // A message whose class id is not in the table is still handed over, with class 0; nothing
        // is filtered out at this point.
        result = DAVEParticipant_dispatchBuiltinChannelSample(core, &reason, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME,
                                                              DDS_ParticipantGenericMessage_class_from_idI(
                                                                      message->message_class_id),
                                                              0, message, &coreInfo, worker) != VOX_FALSE;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_ParticipantGenericMessageListener_onDataAvailable(void *, DDS_DataReader *reader)
{
    // Both sequences are declared before the first check, so the finalize calls at the end are
    // valid on every path, including the one where the reader is refused.
    DDS_ParticipantGenericMessageSeq messages = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **samples = nullptr;
    DDS_Long count = 0;
    bool taken = false;
    if (!isGenericMessageReader(reader)) {
        GENERIC_LOG(VOX_LOG_FAILURE_TEMPLATE, "narrow reader");
    } else {
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &samples, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                static_cast<DDS_Long>(sizeof(DDS_ParticipantGenericMessage)), DDS_LENGTH_UNLIMITED,
                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        if (result != DDS_RETCODE_OK) {
            GENERIC_LOG(VOX_LOG_FAILURE_TEMPLATE, "take");
        } else {
            // Set as soon as the take succeeds, so that a later failure to lend or dispatch the
            // messages still leads to the return of the loan.
            taken = true;
            // The message sequence borrows the reader's pointer array, so no message is copied.
            // With a count of 0 nothing is lent, and the dispatcher gets an empty sequence, which
            // it accepts.
            if (count > 0 &&
                !DDS_ParticipantGenericMessageSeq_loan_discontiguous(
                        &messages, reinterpret_cast<DDS_ParticipantGenericMessage **>(samples), count, count)) {
                GENERIC_LOG(VOX_LOG_FAILURE_TEMPLATE, "take");
            } else if (!DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(
                               DDS_Subscriber_get_participant(DDS_DataReader_get_subscriber(reader)), &messages,
                               &infos)) {
                GENERIC_LOG(VOX_LOG_FAILURE_TEMPLATE, "dispatch participant generic message");
            }
            // A sequence that does not own its buffer is still holding the reader's array. It has
            // to let go of it before that array is returned and before the sequence is finalized.
            if (!DDS_ParticipantGenericMessageSeq_has_ownership(&messages)) {
                DDS_ParticipantGenericMessageSeq_unloan(&messages);
            }
        }
    }
    // The loan goes back on every path; nothing taken, nothing to give back.
    if (taken && samples != nullptr && DDS_DataReader_return_loan_untypedI(reader, samples, &infos) != DDS_RETCODE_OK) {
        GENERIC_LOG(VOX_LOG_FAILURE_TEMPLATE, "return loan");
    }
    // Finalized last, because return_loan above still needs the infos that came with the samples.
    DDS_ParticipantGenericMessageSeq_finalize(&messages);
    DDS_SampleInfoSeq_finalize(&infos);
}

// These empty callbacks are local to the file and are reached through the listener table below,
// which has a function in every callback slot.
static void genericOnRequestedDeadlineMissed(void *, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *) {}
static void genericOnRequestedIncompatibleQos(void *, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *) {}
static void genericOnSampleRejected(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}
static void genericOnLivelinessChanged(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}
static void genericOnSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *) {}
static void genericOnSampleLost(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}

// Filled by position, so the order has to follow the members of DDS_DataReaderListener. The first
// entry, the listener data, is null because no callback here uses it; the participant is found
// through the reader instead.
const struct DDS_DataReaderListener DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL = {
        nullptr,
        genericOnRequestedDeadlineMissed,
        genericOnRequestedIncompatibleQos,
        genericOnSampleRejected,
        genericOnLivelinessChanged,
        DDS_ParticipantGenericMessageListener_onDataAvailable,
        genericOnSubscriptionMatched,
        genericOnSampleLost};

/* Every callback of the channel's writers does nothing. */
const struct DDS_DataWriterListener DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL =
        DDS_DataWriterListener_NOOP_INITIALIZER;

}  // extern "C"
