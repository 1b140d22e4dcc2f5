/* The sample processor: readers attached to an asynchronous wait set, whose samples the pool
 * threads take as loans and hand to the application's handler one per dispatch. */
#include "redevadi/kova_utility/dds_c_sample_processor.h"

#include <cstring>
#include <new>

#include "common/dds_log.h"
#include "dave/condition/dave_condition.h"
#include "domain/dds_c_condition_impl.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_entity_impl.h"
#include "kova_utility/dds_c_async_waitset_impl.h"
#include "kova_utility/dds_c_sample_processor_impl.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_object.h"
#include "zizo/zizo_raii.hpp"

namespace {

/* One loan taken from the reader: its sample pointers and infos, how many samples it holds, the
 * next one to hand out and how many handler calls of it are running. */
struct SPLoanInfo {
    // The array belongs to the reader and stays valid only until returnLoan; the handler gets
    // pointers into it, not copies.
    void **samples = nullptr;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Long count = 0;
    // Samples below this index are already reserved by some dispatch, and those from here up to
    // count are still to be handed out. It only grows, from 0 to count.
    DDS_Long next = 0;
    // While this is above zero the loan must not be returned, because a handler is still using one
    // of its samples outside the reader lock.
    DDS_Long in_use = 0;
};

}  // namespace

struct DDS_SampleProcessorImpl {
    DDS_AsyncWaitSet *aws;
    // Nonzero when the processor created the wait set itself; only then does it stop and delete
    // it. A wait set passed in by the caller is left in place.
    DDS_Long owns_aws;
    // Zeroed when no listener was given, which is why each of its callbacks is tested for null
    // before the call.
    struct DDS_SampleProcessorListener listener;
};

/* The per-reader record; its address is the read condition's handler data. */
struct DDS_SampleProcessorReaderState {
    struct DDS_ConditionHandler condition_handler;
    DDS_DataReader *reader;
    DDS_ReadCondition *read_condition;
    // The application's handler, copied at attach time; changing the original struct afterwards
    // has no effect on this reader.
    struct DDS_SampleHandler sample_handler;
    SPLoanInfo *current_loan;   /* guarded by the reader's entity lock */
    struct DDS_AsyncWaitSetGlobals *aws_globals;
    // Kept so that setTrigger can get the calling thread's worker, which the core condition call
    // needs.
    DDS_DomainParticipantFactory *participant_factory;
};

namespace {

DDS_Condition *stateCondition(DDS_SampleProcessorReaderState *state)
{
    return DDS_ReadCondition_as_condition(state->read_condition);
}

// Sets the trigger of the core condition beneath the read condition, since the processor has to
// keep it set while a loan still has samples the reader no longer counts. A failure is logged and
// not reported to the caller.
void setTrigger(DDS_SampleProcessorReaderState *state, bool value)
{
    ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(state->participant_factory);
    DAVECondition *core = DDS_Condition_get_presentation_conditionI(stateCondition(state));
    if (worker == nullptr || core == nullptr ||
        DAVECondition_set_trigger_value(core, value ? 1 : 0, worker) != DAVE_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "set ReadCondition trigger value");
    }
}

// Between this call and unlockReader the trigger callback changes current_loan and the loan's
// counters. The lock is dropped while the application's handler runs.
void lockReader(DDS_DataReader *reader)
{
    if (DDS_Entity_lock(DDS_DataReader_as_entity(reader)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_LOCK_ENTITY_FAILURE);
    }
}

void unlockReader(DDS_DataReader *reader)
{
    if (DDS_Entity_unlock(DDS_DataReader_as_entity(reader)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
}

/* Takes every sample the read condition selects as one loan; false when there is none. */
bool takeLoan(DDS_SampleProcessorReaderState *state, SPLoanInfo *loan)
{
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    // Reset on each call, since the trigger callback may use the same loan record for two takes in
    // a row.
    loan->samples = nullptr;
    loan->count = 0;
    const DDS_ReturnCode_t taken = DDS_DataReader_read_or_take_w_condition_untypedI(
            state->reader, &isLoan, &loan->samples, &loan->count, &loan->infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, -1,
            DDS_LENGTH_UNLIMITED, state->read_condition, DDS_BOOLEAN_TRUE);
    // NO_DATA is the normal way to learn that the reader is empty, so it is not logged.
    if (taken != DDS_RETCODE_OK && taken != DDS_RETCODE_NO_DATA) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "take");
    }
    if (taken == DDS_RETCODE_OK && loan->count > 0) {
        return true;
    }
    // An OK result with no samples may still have lent out the sequences, so they go back before
    // the record is reused or freed.
    if (taken == DDS_RETCODE_OK) {
        DDS_DataReader_return_loan_untypedI(state->reader, loan->samples, &loan->infos);
    }
    return false;
}

// Frees the loan record itself on success, so the caller must not touch the pointer afterwards. If
// the reader refuses the loan, the record is kept and stays valid.
bool returnLoan(DDS_SampleProcessorReaderState *state, SPLoanInfo *loan)
{
    if (DDS_DataReader_return_loan_untypedI(state->reader, loan->samples, &loan->infos) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "return loan");
        return false;
    }
    DDS_SampleInfoSeq_finalize(&loan->infos);
    vox::osapi::heapDelete(loan);
    return true;
}

DDS_Long poolSize(DDS_AsyncWaitSet *aws)
{
    return static_cast<DDS_Long>(aws->property.thread_pool_size);
}

// An attach or detach request is run by the pool threads in turn, and the real work is left to the
// visit that brings the count up to the pool size. With 3 threads, visits 1 and 2 do nothing but
// report OK and visit 3 does the work, when each thread has come to the request and none is in a
// handler.
bool isLastVisit(DDS_AsyncWaitSet *aws, DDS_AWSTaskInfo *task)
{
    return static_cast<DDS_Long>(DDS_AWSTaskInfo_get_visit_count(task)) >= poolSize(aws);
}

// Without a completion token there is nowhere to read a result from, so the request counts as
// successful.
DDS_ReturnCode_t tokenResult(DDS_AWSTaskInfo *task)
{
    return task->completion_token != nullptr ? task->completion_token->result : DDS_RETCODE_OK;
}

/* The reader state among the wait set's conditions whose reader is `reader`, or NULL. */
DDS_SampleProcessorReaderState *lookUpState(DDS_SampleProcessor *self, DDS_DataReader *reader)
{
    // The wait set's own condition list is the only record of which readers are attached; the
    // processor keeps no second list that could get out of step with it. The search works on a
    // copy of that list and stops at the first match.
    DDS_ConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    if (DDS_AsyncWaitSet_get_conditions(self->aws, &conditions) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "attached conditions from AsyncWaitSet");
        DDS_ConditionSeq_finalize(&conditions);
        return nullptr;
    }
    DDS_SampleProcessorReaderState *found = nullptr;
    const DDS_Long length = DDS_ConditionSeq_get_length(&conditions);
    for (DDS_Long i = 0; i < length && found == nullptr; ++i) {
        DDS_SampleProcessorReaderState *state =
                DDS_SampleProcessorReaderState_fromCondition(*DDS_ConditionSeq_get_reference(&conditions, i));
        if (state != nullptr && state->reader == reader) {
            found = state;
        }
    }
    DDS_ConditionSeq_finalize(&conditions);
    return found;
}

/* What the attach request reads; it lives on the caller's stack, which waits for the request. */
struct SPAttachReaderTaskParams {
    // Both members are read by attachReaderTask on the last visit, so the submitter has to stay
    // blocked until the request completes.
    DDS_DataReader *reader;
    struct DDS_SampleHandler sample_handler;
};

// Runs on the pool threads as a request submitted by DDS_SampleProcessor_attach_reader. Reader
// states are created and attached only here, so checking for an existing state and adding a new
// one happen in the same visit.
DDS_ReturnCode_t attachReaderTask(void *task_data, DDS_AWSTaskInfo *task)
{
    auto *self = static_cast<DDS_SampleProcessor *>(task_data);
    if (!isLastVisit(self->aws, task)) {
        DDS_AWSTaskInfo_set_result(task, DDS_RETCODE_OK);
        return DDS_RETCODE_OK;
    }
    auto *params = static_cast<SPAttachReaderTaskParams *>(DDS_AWSTaskInfo_get_argument(task));
    DDS_ReturnCode_t outcome = DDS_RETCODE_OK;
    DDS_SampleProcessorReaderState *existing = lookUpState(self, params->reader);
    // Attaching a reader twice keeps the first handler and reports OK; the listener is told about
    // the repeat and is shown the handler that was not installed.
    if (existing != nullptr) {
        if (self->listener.on_reader_attach_repeated != nullptr) {
            self->listener.on_reader_attach_repeated(self->listener.listener_data, stateCondition(existing),
                                                     &params->sample_handler);
        }
    } else {
        DDS_SampleProcessorReaderState *state =
                DDS_SampleProcessorReaderState_new(params->reader, &params->sample_handler);
        if (state == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                             "DDS_SampleProcessorReaderState");
            outcome = DDS_RETCODE_ERROR;
        } else {
            // The wait set's own attach task reads the condition from the request's argument, so
            // the argument is replaced here. The params pointer was fetched earlier for this
            // reason, as the original argument is gone from now on.
            task->argument = stateCondition(state);
            DDS_AsyncWaitSetTask_attachCondition(nullptr, task);
            // The nested task reports through the completion token rather than through a value
            // used here, so its outcome is read back from there.
            outcome = tokenResult(task);
            // A state that did not get into the wait set would be found by no later lookup, so it
            // is released at once.
            if (outcome != DDS_RETCODE_OK) {
                DDS_SampleProcessorReaderState_delete(state);
            } else if (self->listener.on_reader_attached != nullptr) {
                self->listener.on_reader_attached(self->listener.listener_data, stateCondition(state));
            }
        }
    }
    // Replaces the result left by the nested attach task, so that the waiting caller sees the
    // outcome of the whole request.
    DDS_AWSTaskInfo_set_result(task, outcome);
    return outcome;
}

// The counterpart of attachReaderTask: the last visit finds the state, takes its condition out of
// the wait set, tells the listener and then deletes the state. A reader that is not attached is
// not an error and gives OK.
DDS_ReturnCode_t detachReaderTask(void *task_data, DDS_AWSTaskInfo *task)
{
    auto *self = static_cast<DDS_SampleProcessor *>(task_data);
    if (isLastVisit(self->aws, task)) {
        // The argument is the reader itself here, not a parameter struct, and it must be read
        // before the argument is replaced by the condition below.
        auto *reader = static_cast<DDS_DataReader *>(DDS_AWSTaskInfo_get_argument(task));
        DDS_SampleProcessorReaderState *state = lookUpState(self, reader);
        if (state != nullptr) {
            DDS_Condition *condition = stateCondition(state);
            task->argument = condition;
            DDS_AsyncWaitSetTask_detachCondition(nullptr, task);
            if (self->listener.on_reader_detached != nullptr) {
                // The listener is called before the state is deleted, because deleting the state
                // also deletes the read condition passed here. The listener must not keep the
                // pointer.
                self->listener.on_reader_detached(self->listener.listener_data, condition);
            }
            DDS_SampleProcessorReaderState_delete(state);
        }
    }
    DDS_AWSTaskInfo_set_result(task, DDS_RETCODE_OK);
    return DDS_RETCODE_OK;
}

// Tells whether the caller is a pool thread of this processor's wait set. A thread with no
// thread-specific record belongs to no pool, and a pool thread of another wait set has a different
// owner; both give false.
bool onOwnPoolThread(DDS_SampleProcessor *self)
{
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->aws->globals);
    return thread != nullptr && thread->owner == self->aws;
}

// Teardown shared by delete and by the failed constructor. The order is to stop an owned wait set,
// detach each reader, then delete the owned wait set; an error ends it at that step, and the later
// steps are not done.
DDS_ReturnCode_t finalizeProcessor(DDS_SampleProcessor *self)
{
    // Reached when creating the wait set failed in the constructor: there is nothing to undo.
    if (self->aws == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self->owns_aws != 0 && DDS_AsyncWaitSet_is_started(self->aws) &&
        DDS_AsyncWaitSet_stop(self->aws) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "stop DDS_AsyncWaitSet");
        return DDS_RETCODE_ERROR;
    }
    DDS_ConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    // Detaching changes the set of attached conditions, so the loop walks a copy taken beforehand.
    if (DDS_AsyncWaitSet_get_conditions(self->aws, &conditions) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "attached conditions from AsyncWaitSet");
        DDS_ConditionSeq_finalize(&conditions);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const DDS_Long length = DDS_ConditionSeq_get_length(&conditions);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_SampleProcessorReaderState *state =
                DDS_SampleProcessorReaderState_fromCondition(*DDS_ConditionSeq_get_reference(&conditions, i));
        // Conditions without a reader state are skipped: on a wait set shared with the application
        // they were attached by someone else and stay attached.
        if (state != nullptr && DDS_SampleProcessor_detach_reader(self, state->reader) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "detach reader");
            result = DDS_RETCODE_ERROR;
            break;
        }
    }
    DDS_ConditionSeq_finalize(&conditions);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (self->owns_aws != 0) {
        if (DDS_AsyncWaitSet_delete(self->aws) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "delete DDS_AsyncWaitSet");
            return DDS_RETCODE_ERROR;
        }
        self->aws = nullptr;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

/* ---- Reader state ---- */

DDS_SampleProcessorReaderState *DDS_SampleProcessorReaderState_fromCondition(DDS_Condition *condition)
{
    if (condition == nullptr) {
        return nullptr;
    }
    const DDS_ConditionHandler handler = DDS_Condition_get_handler(condition);
    // The callback address serves as the type tag: only conditions carrying this callback have a
    // reader state as their handler data. For other conditions the data may be anything, so it
    // must not be cast. Replacing the callback on a condition also hides its state from each
    // lookup here.
    if (handler.on_condition_triggered != DDS_SampleProcessorReaderState_onConditionTriggered) {
        return nullptr;
    }
    return static_cast<DDS_SampleProcessorReaderState *>(handler.handler_data);
}

DDS_Condition *DDS_SampleProcessorReaderState_getCondition(DDS_SampleProcessorReaderState *self)
{
    return self != nullptr ? stateCondition(self) : nullptr;
}

/* Removes the handler first, so that the condition never points at a freed state; a step that
 * fails keeps the state's later resources (they cannot be released safely) and reports it. */
static DDS_ReturnCode_t finalizeState(DDS_SampleProcessorReaderState *self)
{
    // With no read condition there is no handler and no loan to undo. This covers a constructor
    // that failed to create the condition, since the record was zeroed before.
    if (self->read_condition == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (DDS_Condition_set_handler(stateCondition(self), nullptr) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "remove handler from Condition");
        return DDS_RETCODE_ERROR;
    }
    if (self->current_loan != nullptr) {
        /* The samples of the loan were taken from the reader: returning the loan unhandled would
         * lose them. This runs as a request (or before start), while no handler runs, so the
         * rest of the loan is handed out here, before the detach completes. */
        SPLoanInfo *loan = self->current_loan;
        // Hands out what the dispatches left over, in order. With 5 samples and next at 2, samples
        // 2, 3 and 4 go to the handler on this thread and next ends at 5.
        while (loan->in_use == 0 && loan->next < loan->count) {
            const DDS_Long index = loan->next++;
            self->sample_handler.on_new_sample(self->sample_handler.handler_data, loan->samples[index],
                                               DDS_SampleInfoSeq_get_reference(&loan->infos, index));
        }
        if (!returnLoan(self, self->current_loan)) {
            return DDS_RETCODE_ERROR;
        }
        self->current_loan = nullptr;
    }
    // Comes after the loan is returned, so the read condition stays in place while samples taken
    // through it are still out.
    if (DDS_DataReader_delete_readcondition(self->reader, self->read_condition) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "delete ReadCondition");
        return DDS_RETCODE_ERROR;
    }
    self->read_condition = nullptr;
    return DDS_RETCODE_OK;
}

// Creates the state and its read condition for any sample, view and instance state, and points the
// condition at the state. It does not attach the condition to the wait set; attachReaderTask does.
// Returns null after undoing its own steps on failure.
DDS_SampleProcessorReaderState *DDS_SampleProcessorReaderState_new(DDS_DataReader *reader,
                                                                    const struct DDS_SampleHandler *handler)
{
    auto *self = vox::osapi::heapNew<DDS_SampleProcessorReaderState>();
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_SampleProcessorReaderState)));
        return nullptr;
    }
    // The zeros matter for the failure path: finalizeState decides by null pointers which
    // resources exist.
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    self->reader = reader;
    self->sample_handler = *handler;
    self->aws_globals = DDS_AsyncWaitSetGlobals_get_instance();
    self->participant_factory = DDS_Entity_get_participant_factoryI(DDS_DataReader_as_entity(reader));
    self->condition_handler.handler_data = self;
    self->condition_handler.on_condition_triggered = DDS_SampleProcessorReaderState_onConditionTriggered;
    self->read_condition =
            DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    bool ok = true;
    if (self->read_condition == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "sample-available ReadCondition");
        ok = false;
    } else if (self->aws_globals == nullptr || self->participant_factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "AsyncWaitSet globals");
        ok = false;
    } else if (DDS_Condition_set_handler(stateCondition(self), &self->condition_handler) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "set handle in StatusCondition");
        ok = false;
    }
    if (!ok) {
        finalizeState(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "DDS_SampleProcessorReaderState");
        vox::osapi::heapDelete(self);
        return nullptr;
    }
    // From here on the condition's handler data is this address, so the state must not be moved
    // and must be released through DDS_SampleProcessorReaderState_delete.
    return self;
}

// Undoes the constructor. The condition should already be out of the wait set, because finalizing
// deletes it. The result tells whether each step succeeded, and the state may be freed even when
// it reports an error.
DDS_ReturnCode_t DDS_SampleProcessorReaderState_delete(DDS_SampleProcessorReaderState *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t finalized = finalizeState(self);
    if (finalized != DDS_RETCODE_OK && self->read_condition != nullptr &&
        DDS_SampleProcessorReaderState_fromCondition(stateCondition(self)) == self) {
        /* The condition still names this state as its handler: freeing it would leave a dangling
         * handler, so the state is kept (and reported). */
        return finalized;
    }
    vox::osapi::heapDelete(self);
    return finalized;
}

// Called by a pool thread when the read condition triggers, and handles one sample per call. Under
// the reader lock it takes a loan if none is open and reserves the next sample; it then lets other
// threads dispatch the same condition and runs the handler without the lock. Several threads can
// thus work on one loan at once, and the last of them to finish returns it.
void DDS_SampleProcessorReaderState_onConditionTriggered(void *handler_data, DDS_Condition *condition)
{
    auto *state = static_cast<DDS_SampleProcessorReaderState *>(handler_data);
    if (state == nullptr) {
        return;
    }
    DDS_DataReader *reader = state->reader;
    lockReader(reader);
    // An open loan is used up before anything more is taken, so samples are reserved in the order
    // the reader delivered them. With several threads the handler calls may still overlap and
    // finish in another order.
    if (state->current_loan == nullptr) {
        auto *loan = vox::osapi::heapNew<SPLoanInfo>();
        if (loan == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "LoanInfo from pool");
            unlockReader(reader);
            return;
        }
        DDS_SampleInfoSeq_initialize(&loan->infos);
        bool got = takeLoan(state, loan);
        if (!got) {
            /* Nothing left: the condition goes untriggered. A sample that arrived between the
             * take and the reset would find the reader's own trigger already set and would not
             * set it again, so take once more after the reset. */
            setTrigger(state, false);
            got = takeLoan(state, loan);
        }
        // Both takes came back empty, so the wake-up had no sample behind it. The trigger is
        // already off and the unused record is freed.
        if (!got) {
            DDS_SampleInfoSeq_finalize(&loan->infos);
            vox::osapi::heapDelete(loan);
            unlockReader(reader);
            return;
        }
        // Published while the lock is held, so the next dispatch of this reader finds this loan
        // instead of taking its own.
        state->current_loan = loan;
    }
    SPLoanInfo *loan = state->current_loan;
    // The index is fixed in a local variable before the lock is dropped, because other dispatches
    // move next on while this handler runs.
    const DDS_Long index = loan->next;
    ++loan->in_use;
    ++loan->next;
    // With a loan of 3 samples, the dispatches reserving samples 0 and 1 leave next at 1 and 2 and
    // keep the loan open. The one reserving sample 2 brings next to 3 and closes it, so the
    // following dispatch takes a new loan even if handlers of this one still run. The trigger is
    // not cleared here; a later take that finds nothing clears it.
    if (loan->next >= loan->count) {
        state->current_loan = nullptr;
    } else if (!DDS_Condition_get_trigger_value(condition)) {
        /* The take emptied the reader, which reset the trigger: keep the condition triggered
         * until the loan is handed out. */
        setTrigger(state, true);
    }
    // Releasing the condition lets another pool thread dispatch it while this one is in the
    // handler. It must come after the sample is reserved and the trigger is settled, or the other
    // thread could act on a half-updated loan. A thread without a wait set record has no condition
    // lock to release.
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSetGlobals_getThreadSpecific(state->aws_globals);
    if (thread != nullptr && DDS_AsyncWaitSet_unlock_condition(thread->owner, condition) != DDS_RETCODE_OK) {
        /* The sample stays reserved and its loan outstanding (it is returned when the state is
         * finalized). */
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "unlock condition in AWS");
        unlockReader(reader);
        return;
    }
    // The handler runs without the reader lock, so a slow handler does not hold up dispatches of
    // the other samples. The loan stays valid meanwhile because in_use was raised first.
    unlockReader(reader);
    state->sample_handler.on_new_sample(state->sample_handler.handler_data, loan->samples[index],
                                        DDS_SampleInfoSeq_get_reference(&loan->infos, index));
    // The counter is shared with the other threads working on this loan, so lowering it and
    // deciding who returns the loan must be one step under the lock.
    lockReader(reader);
    --loan->in_use;
    // Only the last handler to finish on a fully reserved loan gets here. If samples 0, 1 and 2
    // finish in the order 2, 0, 1, in_use goes 2, 1, 0 and the thread of sample 1 returns the
    // loan. While samples remain unreserved, in_use may drop to 0 without the loan being returned.
    if (loan->in_use == 0 && loan->next >= loan->count && state->current_loan != loan) {
        returnLoan(state, loan);
    }
    unlockReader(reader);
}

/* ---- Processor ---- */

DDS_SampleProcessor *DDS_SampleProcessor_new_with_params(const struct DDS_AsyncWaitSetProperty_t *aws_property,
                                                        DDS_AsyncWaitSet *aws,
                                                        const struct DDS_SampleProcessorListener *listener)
{
    // At least one of the two is required. When both are given the existing wait set is used and
    // the property is ignored.
    if (aws_property == nullptr && aws == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "aws_property and aws");
        return nullptr;
    }
    auto *self = vox::osapi::heapNew<DDS_SampleProcessor>();
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_SampleProcessor)));
        return nullptr;
    }
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    if (listener != nullptr) {
        self->listener = *listener;
    }
    // A borrowed wait set is neither started here nor stopped or deleted later; it must outlive
    // the processor, and running it is up to the caller.
    if (aws != nullptr) {
        self->aws = aws;
        return self;
    }
    // Set before the wait set is created, so that the failure path below deletes a wait set that
    // was created but did not start.
    self->owns_aws = 1;
    self->aws = DDS_AsyncWaitSet_new(aws_property);
    bool ok = true;
    if (self->aws == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "DDS_AsyncWaitSet");
        ok = false;
    } else if (DDS_AsyncWaitSet_start(self->aws) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "start DDS_AsyncWaitSet");
        ok = false;
    }
    if (!ok) {
        finalizeProcessor(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "DDS_SampleProcessor");
        vox::osapi::heapDelete(self);
        return nullptr;
    }
    return self;
}

DDS_SampleProcessor *DDS_SampleProcessor_new(const struct DDS_AsyncWaitSetProperty_t *aws_property)
{
    if (aws_property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "aws_property");
        return nullptr;
    }
    return DDS_SampleProcessor_new_with_params(aws_property, nullptr, nullptr);
}

DDS_SampleProcessor *DDS_SampleProcessor_new_with_aws(DDS_AsyncWaitSet *aws)
{
    if (aws == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "aws");
        return nullptr;
    }
    return DDS_SampleProcessor_new_with_params(nullptr, aws, nullptr);
}

DDS_ReturnCode_t DDS_SampleProcessor_delete(DDS_SampleProcessor *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The null test comes first because the thread check reads through the wait set pointer.
    if (self->aws != nullptr && onOwnPoolThread(self)) {
        /* A handler cannot wait for the detach requests its own wait set would run after it. */
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "a sample processor cannot be deleted from a handler of its own AsyncWaitSet");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t result = finalizeProcessor(self);
    vox::osapi::heapDelete(self);
    return result;
}

// Wraps the attach in a request to the wait set and blocks until it completes, so on OK the
// reader's samples can already be reaching the handler. A reader that is already attached also
// gives OK and keeps its first handler.
DDS_ReturnCode_t DDS_SampleProcessor_attach_reader(DDS_SampleProcessor *self, DDS_DataReader *reader,
                                                  const struct DDS_SampleHandler *sample_handler)
{
    if (self == nullptr || reader == nullptr || sample_handler == nullptr || sample_handler->on_new_sample == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : reader == nullptr ? "reader" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The request needs a visit from each pool thread, and a thread waiting inside a handler could
    // not make its own, so the call would never return.
    if (onOwnPoolThread(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "a reader cannot be attached from a handler of the processor's own AsyncWaitSet");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Using the stack is fine only because the submission below waits for completion; with a token
    // that does not wait, the task would read a dead frame.
    SPAttachReaderTaskParams params{reader, *sample_handler};
    const DDS_AsyncWaitSetTask task{self, attachReaderTask};
    const DDS_ReturnCode_t result =
            DDS_AsyncWaitSet_submit_task(self->aws, &task, &params, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "submit attach reader task");
    }
    return result;
}

// Blocks until the detach request is complete. Samples already taken from the reader but not yet
// handed out reach the handler during this call, so the handler and its data must stay valid until
// it returns.
DDS_ReturnCode_t DDS_SampleProcessor_detach_reader(DDS_SampleProcessor *self, DDS_DataReader *reader)
{
    if (self == nullptr || reader == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "reader");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_AsyncWaitSetTask task{self, detachReaderTask};
    const DDS_ReturnCode_t result =
            DDS_AsyncWaitSet_submit_task(self->aws, &task, reader, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "submit detach reader task");
    }
    return result;
}

// Copies out the handler of an attached reader. A reader that is not attached gives
// PRECONDITION_NOT_MET and leaves handler_out unchanged.
DDS_ReturnCode_t DDS_SampleProcessor_lookup_sample_handler(DDS_SampleProcessor *self,
                                                          struct DDS_SampleHandler *handler_out, DDS_DataReader *reader)
{
    if (self == nullptr || handler_out == nullptr || reader == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : handler_out == nullptr ? "handler_out" : "reader");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_AsyncWaitSetGlobals_getWorker(self->aws->globals);
    // The wait set's critical section is held across the lookup and the copy, so that the state
    // found is still there when its handler is read. The paths after this point must go through
    // the matching leave call.
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, self->aws->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_SampleProcessorReaderState *state = lookUpState(self, reader);
    if (state != nullptr) {
        *handler_out = state->sample_handler;
    } else {
        result = DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->aws->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

DDS_ReturnCode_t DDS_SampleProcessor_get_datareaders(DDS_SampleProcessor *self,
                                                    struct DDS_DataReaderSeq *attached_readers)
{
    if (self == nullptr || attached_readers == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "attached_readers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Old entries are dropped first, so the result holds only readers found by this call; a later
    // failure leaves it empty.
    if (!DDS_DataReaderSeq_set_length(attached_readers, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "set length of attached_readers");
        return DDS_RETCODE_ERROR;
    }
    DDS_ConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    if (DDS_AsyncWaitSet_get_conditions(self->aws, &conditions) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_GET_FAILURE_s, "attached conditions from AsyncWaitSet");
        DDS_ConditionSeq_finalize(&conditions);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const DDS_Long n = DDS_ConditionSeq_get_length(&conditions);
    // The number of conditions is an upper bound on the number of readers, so one reservation is
    // enough for the loop. With 5 conditions of which 3 belong to readers, there is room for 5 and
    // the final length is 3. Growing the length in the loop therefore needs no further allocation.
    if (n > 0 && !DDS_DataReaderSeq_ensure_length(attached_readers, 0, n)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "ensure length in attached_readers sequence");
        result = DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; result == DDS_RETCODE_OK && i < n; ++i) {
        DDS_SampleProcessorReaderState *state =
                DDS_SampleProcessorReaderState_fromCondition(*DDS_ConditionSeq_get_reference(&conditions, i));
        if (state != nullptr) {
            const DDS_Long length = DDS_DataReaderSeq_get_length(attached_readers);
            DDS_DataReaderSeq_set_length(attached_readers, length + 1);
            *DDS_DataReaderSeq_get_reference(attached_readers, length) = state->reader;
        }
    }
    DDS_ConditionSeq_finalize(&conditions);
    return result;
}

// The caller gets the processor's own pointer and no ownership. If the processor created the wait
// set, the pointer ends with the processor.
DDS_AsyncWaitSet *DDS_SampleProcessor_get_aws(DDS_SampleProcessor *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->aws;
}

// Intended for code that has only the condition, such as a listener callback, and needs the
// handler behind it. It searches no list and takes no lock, so the condition must stay attached
// for the length of the call.
DDS_ReturnCode_t DDS_SampleProcessor_get_sample_handler_from_conditionI(struct DDS_SampleHandler *handler_out,
                                                                       DDS_Condition *condition)
{
    if (handler_out == nullptr || condition == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         handler_out == nullptr ? "handler_out" : "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_SampleProcessorReaderState *state = DDS_SampleProcessorReaderState_fromCondition(condition);
    if (state == nullptr) {
        // The condition is valid but was not set up by a sample processor, so this is reported
        // without a log entry and handler_out is left unchanged.
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    *handler_out = state->sample_handler;
    return DDS_RETCODE_OK;
}

}  // extern "C"
