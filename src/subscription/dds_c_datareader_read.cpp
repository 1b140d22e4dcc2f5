/* The untyped read and take engine every typed reader calls, with loans.
 *
 * A typed reader passes the state of its data sequence (length, maximum, ownership, contiguous
 * buffer) and the size of one sample. A data sequence of maximum 0 asks for a loan: the core's
 * array of sample pointers goes back to the caller and the core's sample-information records are
 * lent to `info_seq` as they are; both stay with the caller until return_loan, which the read
 * token of `info_seq` (this reader, that sample array) ties to its reader. Any other maximum asks
 * for a copy into the caller's buffers, and the core gets its arrays back within the call. */
#include "subscription/dds_c_subscription_local.hpp"
#include "common/dds_activity.h"
#include "common/sequence_impl.hpp"

#include <cstring>
#include <string>

#include "dave/type/dave_type_plugin.h"

#include "dave/reader/dave_reader.h"
#include "dave/common/dave_sample_info.h"
#include "common/dds_c_domain_participant_globals.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_condition_impl.h"
#include "redevadi/common/dds_c_guid.h"
#include "topic/dds_c_topic_impl.h"

using redevadi::subscription::kSubmodule;

/* A loaning read lends the core's records as the application's: the two layouts are one. */
static_assert(sizeof(DDS_SampleInfo) == sizeof(DAVESampleInfo), "sample information layouts differ");

namespace {

constexpr DDS_UnsignedLong kSampleStateKinds = DDS_READ_SAMPLE_STATE | DDS_NOT_READ_SAMPLE_STATE;
constexpr DDS_UnsignedLong kViewStateKinds = DDS_NEW_VIEW_STATE | DDS_NOT_NEW_VIEW_STATE;
constexpr DDS_UnsignedLong kInstanceStateKinds = DDS_ALIVE_INSTANCE_STATE | DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE |
                                                 DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;

/* The handle kind this library's core readers make: XCDR key hashes, keys not protected. */
constexpr DDS_Long kReaderHandleKind = 1;

bool fail(const char *operation, const char *argument)
{
    DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_BAD_PARAMETER_s, argument);
    return false;
}

/* The caller's two sequences and what they ask for. */
struct Request {
    DDS_Boolean *isLoan;
    void ***receivedData;
    DDS_Long *dataCount;
    DDS_SampleInfoSeq *infoSeq;
    DDS_Long dataLength;
    DDS_Long dataMaximum;
    DDS_Boolean dataOwned;
    void *copyBuffer;
    DDS_Long dataSize;
    DDS_Long maxSamples;
};

/* The argument checks every sequence form makes first; inline (as checkConsistency below), so
 * that a take's path runs on in its own function instead of calling out for them. */
[[gnu::always_inline]] inline bool checkCommonArguments(const char *operation, DDS_DataReader *self, const Request &r)
{
    if (self == nullptr) {
        return fail(operation, "self");
    }
    if (r.receivedData == nullptr) {
        return fail(operation, "received_data");
    }
    if (r.dataCount == nullptr) {
        return fail(operation, "data_count");
    }
    if (r.isLoan == nullptr) {
        return fail(operation, "is_loan");
    }
    if (r.infoSeq == nullptr) {
        return fail(operation, "info_seq");
    }
    return true;
}

/* isEnabled before the reader's mark is set: asks the reader's check, sets the mark once it
 * says enabled. */
[[gnu::noinline]] bool isEnabledAsked(const char *operation, DDS_DataReader *self)
{
    if (self->entity._isEnabledFnc == nullptr || !self->entity._isEnabledFnc(&self->entity)) {
        DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_NOT_ENABLED);
        return false;
    }
    __atomic_store_n(&self->enabled_seen, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    return true;
}

/* An enabled reader stays enabled: once the reader's check said so, the reader's mark answers
 * (acquire, paired with the release that set it after the core's answer, so what the enabling
 * stored is seen as after that answer). The mark is read inline: every read, take and loan
 * return asks. */
inline bool isEnabled(const char *operation, DDS_DataReader *self)
{
    return __atomic_load_n(&self->enabled_seen, __ATOMIC_ACQUIRE) || isEnabledAsked(operation, self);
}

/* The two sequences must be in the same state, a sequence that does not own its buffer must be
 * empty (an earlier loan not returned, or a buffer the application lent it), and a copy may not
 * ask for more samples than the data sequence holds. */
[[gnu::always_inline]] inline bool checkConsistency(const char *operation, const Request &r)
{
    DDS_SampleInfoSeq *info = r.infoSeq;
    /* An initialised sequence's fields are what its accessors report; the accessors initialise a
     * sequence never initialised first. */
    const bool direct = info->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER;
    const DDS_Long infoLength = direct ? static_cast<DDS_Long>(info->_length) : DDS_SampleInfoSeq_get_length(info);
    const DDS_Long infoMaximum = direct ? static_cast<DDS_Long>(info->_maximum) : DDS_SampleInfoSeq_get_maximum(info);
    const bool infoOwned = (direct ? info->_owned : DDS_SampleInfoSeq_has_ownership(info)) != 0;
    const bool consistent =
            infoLength == r.dataLength && infoMaximum == r.dataMaximum && infoOwned == (r.dataOwned != 0) &&
            (r.dataOwned || r.dataMaximum == 0) && !(r.dataOwned && r.dataMaximum > 0 && r.maxSamples > r.dataMaximum);
    if (!consistent) {
        DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_PRECONDITION_NOT_MET);
    }
    return consistent;
}

/* The calling thread's worker, with *legal whether the reader's operation is legal on the thread
 * now (refused with a line when not). */
ZIZOWorker *legalWorker(const char *operation, DDS_DataReader *self, bool *legal)
{
    DDS_Boolean allowed = DDS_BOOLEAN_FALSE;
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_legal_workerI(self->entity._ea, &allowed);
    *legal = allowed != 0;
    if (!*legal) {
        DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
    }
    return worker;
}

const char *securityWord(DDS_Long kind)
{
    return kind == 2 || kind == 4 ? "Secure" : "Non-Secure";
}

const char *keyHashWord(DDS_Long kind)
{
    return kind >= 3 ? "xcdr2" : "xcdr";
}

bool checkHandle(const char *operation, DDS_DataReader *self, const DDS_InstanceHandle_t *handle, const char *argument)
{
    if (handle == nullptr) {
        std::string name = std::string(argument) + " (NULL)";
        return fail(operation, name.c_str());
    }
    if (!DDS_DataReader_is_instance_handle_compatibleI(self, handle)) {
        DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss, argument,
                         securityWord(handle->isValid), keyHashWord(handle->isValid));
        return false;
    }
    return true;
}

/* The condition must be one of this reader's read or query conditions. */
DAVECondition *conditionOf(const char *operation, DDS_DataReader *self, DDS_ReadCondition *condition)
{
    if (DDS_ReadCondition_get_datareader(condition) != self) {
        DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_PRECONDITION_NOT_MET);
        return nullptr;
    }
    return DDS_Condition_get_presentation_conditionI(DDS_ReadCondition_as_condition(condition));
}

/* What the core answered for a read or take. */
struct CoreAnswer {
    void **data = nullptr;
    int32_t count = 0;
    DAVESampleInfo *infos = nullptr;
};

/* set_length(info, 0): on an initialised sequence only its length changes (every empty read or
 * take). */
void emptyInfos(DDS_SampleInfoSeq *info)
{
    if (info->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER) {
        info->_length = 0;
    } else {
        DDS_SampleInfoSeq_set_length(info, 0);
    }
}

/* Loans or copies what the core handed out (steps after the core call). */
DDS_ReturnCode_t deliver(DDS_DataReader *self, const Request &r, const CoreAnswer &answer, ZIZOWorker *worker)
{
    /* The read or take cleared data available (and the subscriber's data on readers): the status
     * conditions of the reader and of its subscriber follow, in one call into the core. */
    DAVEPsReader_refreshStatusConditions(self->pres_reader, worker);
    *r.receivedData = answer.data;
    *r.dataCount = answer.count;
    if (answer.count == 0) {
        emptyInfos(r.infoSeq);
        return DDS_RETCODE_NO_DATA;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (*r.isLoan) {
        /* An initialised empty sequence takes the loan as loan_contiguous gives it (checked as it
         * checks); anything else goes through it, with its refusals and lines. */
        DDS_SampleInfoSeq *info = r.infoSeq;
        auto *lent = reinterpret_cast<DDS_SampleInfo *>(answer.infos);
        if (info->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER && info->_maximum == 0 && lent != nullptr &&
            static_cast<DDS_UnsignedLong>(answer.count) <= info->_absolute_maximum) {
            info->_contiguous_buffer = lent;
            info->_length = static_cast<DDS_UnsignedLong>(answer.count);
            info->_maximum = static_cast<DDS_UnsignedLong>(answer.count);
            info->_owned = DDS_BOOLEAN_FALSE;
        } else if (!DDS_SampleInfoSeq_loan_contiguous(info, lent, answer.count, answer.count)) {
            DAVEPsReader_finish(self->pres_reader, &reason, answer.data, answer.infos, answer.count, VOX_FALSE, worker);
            *r.receivedData = nullptr;
            *r.dataCount = 0;
            return DDS_RETCODE_ERROR;
        }
        /* The loan initialised the sequence: the read token is its two fields. */
        r.infoSeq->_read_token1 = self;
        r.infoSeq->_read_token2 = answer.data;
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_SampleInfoSeq_set_length(r.infoSeq, answer.count)) {
        for (int32_t i = 0; i < answer.count; ++i) {
            DDS_SampleInfo *element = DDS_SampleInfoSeq_get_reference(r.infoSeq, i);
            if (element == nullptr ||
                !DDS_SampleInfo_copy(element, reinterpret_cast<const DDS_SampleInfo *>(&answer.infos[i]))) {
                result = DDS_RETCODE_ERROR;
            }
        }
    } else {
        result = DDS_RETCODE_ERROR;
    }
    DDS_DataReaderTypeSupportI *type = self->type_support;
    auto *buffer = static_cast<char *>(r.copyBuffer);
    for (int32_t i = 0; i < answer.count; ++i) {
        void *destination = buffer + static_cast<std::size_t>(i) * static_cast<std::size_t>(r.dataSize);
        if (type == nullptr || !type->plugin->copySample(type->endpoint_data, destination, answer.data[i])) {
            result = DDS_RETCODE_ERROR;
        }
    }
    DAVEPsReader_finish(self->pres_reader, &reason, answer.data, answer.infos, answer.count, VOX_TRUE, worker);
    return result;
}

/* A mask that kept none of its kinds selects nothing: the answer is NO_DATA without asking the
 * core (which refuses an empty mask). */
DDS_ReturnCode_t nothingSelected(const Request &r)
{
    *r.receivedData = nullptr;
    *r.dataCount = 0;
    emptyInfos(r.infoSeq);
    return DDS_RETCODE_NO_DATA;
}

/* Steps shared by every form: loan or copy chosen, max_samples resolved. False when refused. */
bool prepare(const char *operation, Request &r, int32_t *maxSamples)
{
    if (r.dataMaximum == 0) {
        *r.isLoan = DDS_BOOLEAN_TRUE;
    } else {
        if (r.copyBuffer == nullptr) {
            return fail(operation, "data_seq_contiguous_buffer_for_copy");
        }
        *r.isLoan = DDS_BOOLEAN_FALSE;
    }
    if (r.maxSamples == DDS_LENGTH_UNLIMITED) {
        *maxSamples = *r.isLoan ? -1 : r.dataMaximum;
    } else {
        *maxSamples = r.maxSamples;
    }
    return true;
}

/* The state masks of a form that filters by state, as the core takes them. */
struct StateMasks {
    uint32_t sample;
    uint32_t view;
    uint32_t instance;
};

/* DDS_StateMask_to_presentation_maskI, inline for the reads and takes of this file. */
constexpr uint32_t presentationMask(DDS_UnsignedLong mask, DDS_UnsignedLong any, DDS_UnsignedLong kinds)
{
    return mask == any ? 0xFFFFFFFFu : (mask & kinds);
}

StateMasks masksOf(DDS_SampleStateMask sampleStates, DDS_ViewStateMask viewStates,
                   DDS_InstanceStateMask instanceStates)
{
    return {presentationMask(sampleStates, DDS_ANY_SAMPLE_STATE, kSampleStateKinds),
            presentationMask(viewStates, DDS_ANY_VIEW_STATE, kViewStateKinds),
            presentationMask(instanceStates, DDS_ANY_INSTANCE_STATE, kInstanceStateKinds)};
}

/* What tells one read or take form from another, apart from the core call itself. */
struct Form {
    const DDS_InstanceHandle_t *handle = nullptr; /* instance forms: the handle argument */
    const char *handleName = nullptr;             /* its name in log messages */
    bool checkKeyKind = false;                    /* the handle must be NIL exactly for unkeyed types */
    bool hasCondition = false;                    /* condition forms */
    DDS_ReadCondition *condition = nullptr;
    const StateMasks *masks = nullptr; /* state forms: an empty mask selects nothing */
    const char *operation = nullptr;   /* the public operation, which names the log lines */
};

/* What the core call of a form is given. */
struct CoreRequest {
    ZIZOWorker *worker;
    int32_t maxSamples;
    DAVECondition *condition;
    DAVEInstanceHandle *handle;
    const StateMasks *masks;
};

/* The steps every sequence form takes: argument checks, enabled, sequence consistency, condition
 * ownership, legality, loan or copy, then the core call and delivery. `coreCall` is the one step
 * that differs: it asks the core with the given request, fills the answer and returns false on
 * refusal with the core's reason set (left at ERROR by calls that report none). */
template <typename CoreCall>
DDS_ReturnCode_t readOrTake(DDS_DataReader *self, Request &r, const Form &form, CoreCall &&coreCall)
{
    if (form.handle != nullptr || form.handleName != nullptr) {
        if (self == nullptr) {
            fail(form.operation, "self");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        if (!checkHandle(form.operation, self, form.handle, form.handleName)) {
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (!checkCommonArguments(form.operation, self, r)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_READ);
    if (form.hasCondition && form.condition == nullptr) {
        fail(form.operation, "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isEnabled(form.operation, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (form.checkKeyKind) {
        DDS_Long keyKind = 0;
        const DDS_ReturnCode_t keyResult = DDS_TopicDescription_get_key_kind(self->topic_description, &keyKind);
        if (keyResult != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(form.operation, kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
            return keyResult;
        }
        if (keyKind == 2 && form.handle->isValid == 0) {
            fail(form.operation, "a_handle (NIL)");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        if (keyKind != 2 && form.handle->isValid != 0) {
            fail(form.operation, "a_handle (not NIL)");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (!checkConsistency(form.operation, r)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DAVECondition *core = nullptr;
    if (form.hasCondition) {
        core = conditionOf(form.operation, self, form.condition);
        if (core == nullptr) {
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    bool legal = false;
    ZIZOWorker *worker = legalWorker(form.operation, self, &legal);
    if (!legal) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t maxSamples = 0;
    if (!prepare(form.operation, r, &maxSamples)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEInstanceHandle handle{};
    if (form.handle != nullptr) {
        DDS_InstanceHandle_tcopy_to_pres_instance_handle(form.handle, &handle);
    }
    if (form.masks != nullptr && (form.masks->sample == 0 || form.masks->view == 0 || form.masks->instance == 0)) {
        return nothingSelected(r);
    }
    CoreAnswer answer;
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    if (!coreCall(CoreRequest{worker, maxSamples, core, &handle, form.masks}, answer, &reason)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return deliver(self, r, answer, worker);
}

}  // namespace

extern "C" {

DDS_UnsignedLong DDS_StateMask_to_presentation_maskI(DDS_UnsignedLong mask, DDS_UnsignedLong any,
                                                     DDS_UnsignedLong kinds)
{
    return presentationMask(mask, any, kinds);
}

DDS_Boolean DDS_DataReader_is_instance_handle_compatibleI(DDS_DataReader *self, const DDS_InstanceHandle_t *handle)
{
    if (handle == nullptr || handle->isValid == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    (void) self;
    return handle->isValid == kReaderHandleKind ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
        void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size, DDS_Long max_samples,
        DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states,
        DDS_Boolean take)
{
    Request r{is_loan,       received_data,   data_count,       info_seq,  data_seq_len, data_seq_max_len,
              data_seq_has_ownership, data_seq_contiguous_buffer_for_copy, data_size, max_samples};
    const StateMasks masks = masksOf(sample_states, view_states, instance_states);
    Form form;
    form.operation = __func__;
    form.masks = &masks;
    const auto call = take ? &DAVEPsReader_take : &DAVEPsReader_read;
    return readOrTake(self, r, form, [&](const CoreRequest &q, CoreAnswer &a, DAVEReturnCode_t *reason) {
        return call(self->pres_reader, reason, &a.data, &a.count, &a.infos, q.maxSamples, q.masks->sample,
                    q.masks->view, q.masks->instance, q.worker);
    });
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_w_condition_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
        void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size, DDS_Long max_samples,
        DDS_ReadCondition *condition, DDS_Boolean take)
{
    Request r{is_loan,       received_data,   data_count,       info_seq,  data_seq_len, data_seq_max_len,
              data_seq_has_ownership, data_seq_contiguous_buffer_for_copy, data_size, max_samples};
    Form form;
    form.operation = __func__;
    form.hasCondition = true;
    form.condition = condition;
    const auto call = take ? &DAVEPsReader_takeWCondition : &DAVEPsReader_readWCondition;
    return readOrTake(self, r, form, [&](const CoreRequest &q, CoreAnswer &a, DAVEReturnCode_t *reason) {
        return call(self->pres_reader, reason, &a.data, &a.count, &a.infos, q.maxSamples, q.condition, q.worker);
    });
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
        void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size, DDS_Long max_samples,
        const DDS_InstanceHandle_t *a_handle, const DDS_GUID_t *guid, DDS_SampleStateMask sample_states,
        DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, DDS_Boolean take)
{
    (void) guid;
    Request r{is_loan,       received_data,   data_count,       info_seq,  data_seq_len, data_seq_max_len,
              data_seq_has_ownership, data_seq_contiguous_buffer_for_copy, data_size, max_samples};
    const StateMasks masks = masksOf(sample_states, view_states, instance_states);
    Form form;
    form.operation = __func__;
    form.handle = a_handle;
    form.handleName = "a_handle";
    form.checkKeyKind = true;
    form.masks = &masks;
    const auto call = take ? &DAVEPsReader_takeInstance : &DAVEPsReader_readInstance;
    return readOrTake(self, r, form, [&](const CoreRequest &q, CoreAnswer &a, DAVEReturnCode_t *reason) {
        return call(self->pres_reader, reason, &a.data, &a.count, &a.infos, q.maxSamples, q.handle, q.masks->sample,
                    q.masks->view, q.masks->instance, q.worker);
    });
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_w_condition_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
        void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size, DDS_Long max_samples,
        const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition, DDS_Boolean take)
{
    Request r{is_loan,       received_data,   data_count,       info_seq,  data_seq_len, data_seq_max_len,
              data_seq_has_ownership, data_seq_contiguous_buffer_for_copy, data_size, max_samples};
    Form form;
    form.operation = __func__;
    form.handle = a_handle;
    form.handleName = "a_handle";
    form.hasCondition = true;
    form.condition = condition;
    const auto call = take ? &DAVEPsReader_takeInstanceWCondition : &DAVEPsReader_readInstanceWCondition;
    return readOrTake(self, r, form, [&](const CoreRequest &q, CoreAnswer &a, DAVEReturnCode_t *reason) {
        return call(self->pres_reader, reason, &a.data, &a.count, &a.infos, q.maxSamples, q.handle, q.condition,
                    q.worker);
    });
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
        void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size, DDS_Long max_samples,
        const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
        DDS_InstanceStateMask instance_states, DDS_Boolean take)
{
    Request r{is_loan,       received_data,   data_count,       info_seq,  data_seq_len, data_seq_max_len,
              data_seq_has_ownership, data_seq_contiguous_buffer_for_copy, data_size, max_samples};
    const StateMasks masks = masksOf(sample_states, view_states, instance_states);
    Form form;
    form.operation = __func__;
    form.handle = previous_handle;
    form.handleName = "previous_handle";
    form.masks = &masks;
    const auto call = take ? &DAVEPsReader_takeNextInstance : &DAVEPsReader_readNextInstance;
    return readOrTake(self, r, form, [&](const CoreRequest &q, CoreAnswer &a, DAVEReturnCode_t *reason) {
        return call(self->pres_reader, reason, &a.data, &a.count, &a.infos, q.maxSamples, q.handle, q.masks->sample,
                    q.masks->view, q.masks->instance, q.worker);
    });
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_w_condition_untypedI(
        DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
        DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
        void *data_seq_contiguous_buffer_for_copy, DDS_Long data_size, DDS_Long max_samples,
        const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition, DDS_Boolean take)
{
    Request r{is_loan,       received_data,   data_count,       info_seq,  data_seq_len, data_seq_max_len,
              data_seq_has_ownership, data_seq_contiguous_buffer_for_copy, data_size, max_samples};
    Form form;
    form.operation = __func__;
    form.handle = previous_handle;
    form.handleName = "previous_handle";
    form.hasCondition = true;
    form.condition = condition;
    const auto call = take ? &DAVEPsReader_takeNextInstanceWCondition : &DAVEPsReader_readNextInstanceWCondition;
    return readOrTake(self, r, form, [&](const CoreRequest &q, CoreAnswer &a, DAVEReturnCode_t *reason) {
        return call(self->pres_reader, reason, &a.data, &a.count, &a.infos, q.maxSamples, q.handle, q.condition,
                    q.worker);
    });
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_next_sample_untypedI(DDS_DataReader *self, void *received_data,
                                                                 DDS_SampleInfo *sample_info, DDS_Boolean take)
{
    if (self == nullptr || received_data == nullptr || sample_info == nullptr) {
        fail(__func__, self == nullptr ? "self" : received_data == nullptr ? "received_data" : "sample_info");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_READ);
    if (!isEnabled(__func__, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    bool legal = false;
    ZIZOWorker *worker = legalWorker(__func__, self, &legal);
    if (!legal) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t count = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    const auto call = take ? &DAVEPsReader_takeNextSample : &DAVEPsReader_readNextSample;
    if (!call(self->pres_reader, &reason, &count, received_data, reinterpret_cast<DAVESampleInfo *>(sample_info),
              worker)) {
        return DDS_RETCODE_ERROR;
    }
    return count == 0 ? DDS_RETCODE_NO_DATA : DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self, void **data_buffer,
                                                    DDS_SampleInfoSeq *info_seq)
{
    if (self == nullptr || info_seq == nullptr) {
        fail(__func__, self == nullptr ? "self" : "info_seq");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_RETURN_SAMPLE);
    if (!isEnabled(__func__, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    bool legal = false;
    ZIZOWorker *worker = legalWorker(__func__, self, &legal);
    if (!legal) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    void *tokenReader = nullptr;
    void *tokenData = nullptr;
    if (info_seq->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER) {
        tokenReader = info_seq->_read_token1;
        tokenData = info_seq->_read_token2;
    } else {
        DDS_SampleInfoSeq_get_read_tokenI(info_seq, &tokenReader, &tokenData);
    }
    if (tokenReader != self || tokenData != static_cast<void *>(data_buffer) || data_buffer == nullptr) {
        /* A loan of another reader or buffer, or one returned already. */
        DDSLog_exception(kSubmodule, DDS_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    /* The sequence is initialised (it holds this reader's token): its fields are what the
     * accessors report, and a loaned buffer is given back as unloan does (which refuses, with its
     * line, a sequence that owns its buffer). */
    auto *infos = reinterpret_cast<DAVESampleInfo *>(info_seq->_contiguous_buffer);
    const auto count = static_cast<DDS_Long>(info_seq->_maximum);
    if (info_seq->_owned) {
        DDS_SampleInfoSeq_unloan(info_seq);
        return DDS_RETCODE_ERROR;
    }
    redevadi::seq::dropLoan(info_seq);
    info_seq->_read_token1 = nullptr;
    info_seq->_read_token2 = nullptr;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsReader_finish(self->pres_reader, &reason, data_buffer, infos, count, VOX_TRUE, worker);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_get_key_value_untypedI(DDS_DataReader *self, void *key_holder,
                                                      const DDS_InstanceHandle_t *handle)
{
    if (self == nullptr || key_holder == nullptr) {
        fail(__func__, self == nullptr ? "self" : "key_holder");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!checkHandle(__func__, self, handle, "handle")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isEnabled(__func__, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_Long keyKind = 0;
    const DDS_ReturnCode_t keyResult = DDS_TopicDescription_get_key_kind(self->topic_description, &keyKind);
    if (keyResult != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
        return keyResult;
    }
    if (keyKind == 0) {
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_s, "get key for unkeyed type");
        return DDS_RETCODE_OK;
    }
    if (handle->isValid == 0) {
        fail(__func__, "handle (NIL)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    bool legal = false;
    ZIZOWorker *worker = legalWorker(__func__, self, &legal);
    if (!legal) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEInstanceHandle core{};
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(handle, &core);
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    if (!DAVEPsReader_getKey(self->pres_reader, &reason, key_holder, &core, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_InstanceHandle_t DDS_DataReader_lookup_instance_untypedI(DDS_DataReader *self, const void *key_holder)
{
    DDS_InstanceHandle_t result = DDS_HANDLE_NIL;
    if (self == nullptr || key_holder == nullptr) {
        fail(__func__, self == nullptr ? "self" : "key_holder");
        return result;
    }
    if (!isEnabled(__func__, self)) {
        return result;
    }
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(self->topic_description, &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
        return result;
    }
    if (keyKind == 0) {
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_s, "lookup instance for unkeyed type");
        return result;
    }
    bool legal = false;
    ZIZOWorker *worker = legalWorker(__func__, self, &legal);
    if (!legal) {
        return result;
    }
    DAVEInstanceHandle core{};
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(&result, &core);
    // A key the reader does not hold gives DDS_HANDLE_NIL itself.
    if (DAVEPsReader_lookupInstance(self->pres_reader, key_holder, &core, worker) && core.isValid != 0) {
        DDS_InstanceHandle_tcopy_from_pres_instance_handle(&result, &core);
    }
    return result;
}

}  // extern "C"
