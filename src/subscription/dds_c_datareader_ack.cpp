/* Application acknowledgment, waiting for historical data and the last publication sequence
 * number of a data reader: argument checks, the reader-level legality rule, conversion to the
 * core's forms and the mapping of the core's answer. */
#include "redevadi/subscription/dds_c_datareader_ack.h"
#include "common/dds_activity.h"

#include "common/dds_log.h"
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/common/dds_c_guid.h"
#include "subscription/dds_c_subscription_local.hpp"

using redevadi::subscription::kSubmodule;

namespace {

/* The core's time-out reason. */
constexpr DAVEReturnCode_t kCoreTimeout = 0x020D100A;

using redevadi::subscription::checkEnabledAndLegal;

// Selects which of the three core acknowledge calls is made. Sample and UpThrough need a sample
// info to name a writer and a sequence number; All carries neither.
enum class AckForm { Sample, UpThrough, All };

// Shared body of the six public acknowledge functions. It checks arguments, then the reader's
// state, converts the optional response and the sample's identity to core types, and makes the one
// core call that matches form. fn is the public caller's own __func__, so log messages name the
// function the application called rather than this helper.
DDS_ReturnCode_t acknowledge(const char *fn, DDS_DataReader *self, const struct DDS_SampleInfo *sampleInfo,
                             struct DDS_AckResponseData_t *response, AckForm form)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A null sample info is an error only where it will be read: the acknowledge-all entry points
    // pass null here on purpose.
    if (form != AckForm::All && sampleInfo == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "sample_info");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Every form, with or without a response, frames what follows its argument checks.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_ACK_SAMPLES);
    // Passed by address to the check below, then handed to whichever core call is made, so the
    // check has to come first.
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(fn, self, &worker, false);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    // The response is lent to the core for the call: an empty one stays an empty sequence.
    DAVEOctetSequence coreResponse{};
    // Stays null when the caller gave no response, so the core can tell "no response" from "a
    // response with no octets", which arrives as a pointer to an empty sequence.
    const DAVEOctetSequence *responseArg = nullptr;
    if (response != nullptr) {
        // coreResponse is a local of the whole function, not of this block, so responseArg stays
        // valid through either core call below.
        DDS_AckResponseData_to_presentation_qos_policy(response, &coreResponse);
        responseArg = &coreResponse;
    }
    // Holds the core's explanation of a failure and is read only when done comes back false.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    VOXBoolean done = VOX_FALSE;
    if (form == AckForm::All) {
        done = DAVEPsReader_acknowledgeAll(self->pres_reader, &reason, responseArg, worker);
    } else {
        // The sample is named to the core by the GUID of its writer plus its sequence number, both
        // taken from the sample info; no sample data is needed.
        struct DDS_SampleIdentity_t identity;
        DDS_SampleInfo_get_sample_identity(sampleInfo, &identity);
        DAVEGuid writer{};
        DDS_GUID_copy_to_pres_guid(&identity.writer_guid, &writer);
        // The number travels as two halves and keeps its split: high 1 with low 5 stands for
        // 4294967301, so dropping or swapping a half would name another sample.
        const DAVESequenceNumber sn{identity.sequence_number.high, identity.sequence_number.low};
        done = form == AckForm::Sample
                       ? DAVEPsReader_acknowledgeSample(self->pres_reader, &reason, &writer, &sn, responseArg, worker)
                       : DAVEPsReader_acknowledgeUpThroughSample(self->pres_reader, &reason, &writer, &sn,
                                                                 responseArg, worker);
    }
    // A false result is logged under the public function's name, and the core's reason is turned
    // into a DDS return code.
    if (!done) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                            form == AckForm::All ? "acknowledge all failed" : "acknowledge failed");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DataReader_acknowledge_sample(DDS_DataReader *self, const struct DDS_SampleInfo *sample_info)
{
    return acknowledge(__func__, self, sample_info, nullptr, AckForm::Sample);
}

DDS_ReturnCode_t DDS_DataReader_acknowledge_sample_w_response(DDS_DataReader *self,
                                                              const struct DDS_SampleInfo *sample_info,
                                                              struct DDS_AckResponseData_t *response_data)
{
    return acknowledge(__func__, self, sample_info, response_data, AckForm::Sample);
}

DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample(DDS_DataReader *self,
                                                              const struct DDS_SampleInfo *sample_info)
{
    return acknowledge(__func__, self, sample_info, nullptr, AckForm::UpThrough);
}

DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample_w_response(DDS_DataReader *self,
                                                                         const struct DDS_SampleInfo *sample_info,
                                                                         struct DDS_AckResponseData_t *response_data)
{
    return acknowledge(__func__, self, sample_info, response_data, AckForm::UpThrough);
}

// Passes null for both the sample info and the response; the All form is what makes the missing
// sample info acceptable.
DDS_ReturnCode_t DDS_DataReader_acknowledge_all(DDS_DataReader *self)
{
    return acknowledge(__func__, self, nullptr, nullptr, AckForm::All);
}

DDS_ReturnCode_t DDS_DataReader_acknowledge_all_w_response(DDS_DataReader *self,
                                                           struct DDS_AckResponseData_t *response_data)
{
    return acknowledge(__func__, self, nullptr, response_data, AckForm::All);
}

// Blocks for at most max_wait in the core call and separates three results: success, a time-out
// returned quietly, and any other failure, which is logged and mapped.
DDS_ReturnCode_t DDS_DataReader_wait_for_historical_data(DDS_DataReader *self, const struct DDS_Duration_t *max_wait)
{
    if (self == nullptr || max_wait == nullptr) {
        // When both arguments are null, only "self" is reported.
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "max_wait");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_WAIT_FOR_HISTORICAL_DATA);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(__func__, self, &worker, false);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    VOXNtpTime timeout;
    DDS_Duration_to_ntp_time(max_wait, &timeout);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (DAVEPsReader_waitForHistoricalData(self->pres_reader, &reason, &timeout, worker)) {
        return DDS_RETCODE_OK;
    }
    // Tested ahead of the logging below so that an expired wait returns without an error message;
    // other reasons fall through to the general mapping.
    if (reason == kCoreTimeout) {
        return DDS_RETCODE_TIMEOUT;  // an ordinary outcome: not logged
    }
    DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "wait_for_historical_data");
    return DDS_ReturnCode_from_presentation_return_codeI(reason);
}

// Hands the core a writer's GUID and a sequence number to set as the last one received from that
// writer. option is forwarded as given, without a range check here.
DDS_ReturnCode_t DDS_DataReader_set_last_publication_sequence_number(DDS_DataReader *self,
                                                                     const DDS_InstanceHandle_t *publication_handle,
                                                                     DDS_Long option,
                                                                     const struct DDS_SequenceNumber_t *sequence_number)
{
    // The order of the tests matters: the handle is checked for null before isValid is read, and
    // the first bad argument is the one named. A null result means that all three passed.
    const char *bad = self == nullptr                                                   ? "self"
                      : publication_handle == nullptr || !publication_handle->isValid ? "publication_handle"
                      : sequence_number == nullptr                                     ? "sequence_number"
                                                                                       : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(__func__, self, &worker, false);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    // The handle's 16 octets are the writer's GUID: four big-endian words.
    DAVEGuid writer{};
    // Word n is built from octets 4n to 4n+3, so word 1 uses octets 4 to 7, and octets 01 02 03 04
    // give 0x01020304. Shifting makes the result independent of the host's byte order, which
    // copying the memory would not. Each octet is widened to unsigned first, because a value of
    // 0x80 or more shifted by 24 would not fit a signed int.
    for (int word = 0; word < 4; ++word) {
        const DDS_Octet *o = publication_handle->value + 4 * word;
        writer.value[word] = (static_cast<uint32_t>(o[0]) << 24) | (static_cast<uint32_t>(o[1]) << 16) |
                             (static_cast<uint32_t>(o[2]) << 8) | static_cast<uint32_t>(o[3]);
    }
    const DAVESequenceNumber sn{sequence_number->high, sequence_number->low};
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // As in the other calls, reason matters only on a false result, where it decides the code
    // returned.
    if (!DAVEPsReader_setLastReceivedSn(self->pres_reader, &reason, &writer, option, &sn, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "set_last_publication_sequence_number");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
