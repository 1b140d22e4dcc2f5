/* Wait sets over the core's wait sets: creation with the wake-up options, attach and detach, the
 * blocking wait and the filling of condition sequences. */
#include "domain/dds_c_waitset_impl.h"

#include <cstring>

#include "dave/condition/dave_condition.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "common/dds_c_domain_participant_globals.h"
#include "domain/dds_c_condition_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"

namespace {

// Core calls answer with the core's own return codes; the operations below pass them through here
// before returning, so callers of the C API see only DDS codes.
DDS_ReturnCode_t mapped(DAVEReturnCode_t code)
{
    return DDS_ReturnCode_from_presentation_return_codeI(code);
}

// Fetches the calling thread's worker for the operations below. The caller passes its own __func__
// so that the log entry names the operation the user called and not this helper. NULL comes back
// already logged, and callers turn it into DDS_RETCODE_ERROR.
ZIZOWorker *workerOrLog(const char *function)
{
    ZIZOWorker *worker = DDS_WaitSet_get_workerI(nullptr);
    if (worker == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
    }
    return worker;
}

/* Attach, detach and mask share their checks. */
template <typename Operation>
DDS_ReturnCode_t onCondition(const char *function, DDS_WaitSet *self, DDS_Condition *cond, Operation operation)
{
    // Both pointers are checked before the worker is fetched, so a bad argument yields
    // BAD_PARAMETER whatever the state of the thread's worker. When both are null, the log names
    // "self".
    if (self == nullptr || cond == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "cond");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOrLog(function);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Operation is anything callable with the core wait set, the core condition and the worker:
    // attach and detach pass the core function itself, mask passes a lambda. The DDS condition is
    // turned into its core counterpart here, in one place for all three.
    return mapped(operation(self->_presentation_waitset, DDS_Condition_get_presentation_conditionI(cond), worker));
}

}  // namespace

extern "C" {

// The parameter is unnamed because the worker depends on the calling thread, not on the wait set;
// workerOrLog can therefore pass nullptr. A worker obtained here must not be kept for use on
// another thread.
struct ZIZOWorker *DDS_WaitSet_get_workerI(DDS_WaitSet *)
{
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
}

// Gives code that cannot see DDS_WaitSetImpl the number of bytes to reserve for a record it hands
// to DDS_WaitSet_initialize.
DDS_Long DDS_WaitSet_sizeof(void)
{
    return static_cast<DDS_Long>(sizeof(struct DDS_WaitSetImpl));
}

/* ---- Creation and deletion ---- */

DDS_Boolean DDS_WaitSet_initializeI(DDS_WaitSet *self, DDS_DomainParticipantFactory *factory,
                                    DDS_Long max_event_count, const struct DDS_Duration_t *max_event_delay)
{
    // Checked before the record is touched: a count of 0 or -1 returns FALSE with *self unchanged,
    // and 1 is the smallest count accepted.
    if (max_event_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "property.max_event_count");
        return DDS_BOOLEAN_FALSE;
    }
    // From here on a failed initialization leaves an all-null record. DDS_WaitSet_finalizeI
    // recognises it by the null _factory and returns ERROR without releasing anything.
    std::memset(self, 0, sizeof(*self));
    // Comes before the worker and the exclusive area are requested. Each later failure has to undo
    // it, and a successful wait set keeps it until DDS_WaitSet_finalizeI makes the matching
    // finalize call.
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    // Both start as null because the chain below may stop at any step; core alone decides
    // afterwards whether creation succeeded.
    ZIZOExclusiveArea *ea = nullptr;
    DAVEWaitSet *core = nullptr;
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
    } else if ((ea = DDS_DomainParticipantFactory_create_EA(factory, DDS_WAITSET_EXCLUSIVE_AREA_LEVEL,
                                                            DDS_WAITSET_EXCLUSIVE_AREA_NAME)) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s,
                         DDS_WAITSET_EXCLUSIVE_AREA_NAME);
    } else {
        // A missing max_event_delay means an infinite one, so callers of the internal functions
        // may pass null for "no limit on the delay".
        VOXNtpTime delay = VOX_NTP_TIME_INFINITE;
        DDS_Duration_to_ntp_time(max_event_delay != nullptr ? max_event_delay : &DDS_DURATION_INFINITE, &delay);
        core = DAVEWaitSet_new_ex(max_event_count, &delay, ea, worker);
        if (core == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "DAVE WaitSet");
        }
    }
    // The single exit for a missing worker, area or core wait set. It undoes the steps in reverse,
    // the area first and the globals last. The final argument is the one DDS_WaitSet_finalizeI
    // fills from take_global_lock; here it is fixed to TRUE.
    if (core == nullptr) {
        DDS_DomainParticipantFactory_destroy_EA(factory, ea);
        DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_FALSE;
    }
    // The record receives its pointers only when all three parts exist, so it never refers to an
    // area that the failure path has destroyed.
    self->_factory = factory;
    self->_presentation_waitset = core;
    self->_ea = ea;
    return DDS_BOOLEAN_TRUE;
}

// Joins heap allocation and initialization. The record belongs to the caller, who gives it back
// through DDS_WaitSet_delete or DDS_WaitSet_deleteI, since those also free the memory.
DDS_WaitSet *DDS_WaitSet_newI(DDS_DomainParticipantFactory *factory, DDS_Long max_event_count,
                              const struct DDS_Duration_t *max_event_delay)
{
    DDS_WaitSet *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_WaitSet)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "DDS WaitSet");
        return nullptr;
    }
    // A failed initialization has already released its own area and globals, so only the memory is
    // left to free.
    if (!DDS_WaitSet_initializeI(self, factory, max_event_count, max_event_delay)) {
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

// Creates a wait set with the default wake-up options, taken from the property initializer.
// Getting the factory instance comes first because the wait set's area is created through it and
// later destroyed through the same factory.
DDS_WaitSet *DDS_WaitSet_new(void)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    const struct DDS_WaitSetProperty_t property = DDS_WaitSetProperty_t_INITIALIZER;
    return DDS_WaitSet_newI(factory, property.max_event_count, &property.max_event_delay);
}

// Like DDS_WaitSet_new, but with the caller's options. Only the null pointer is checked here; a
// max_event_count of 0 or less is refused further down, in DDS_WaitSet_initializeI, and also ends
// in a null result.
DDS_WaitSet *DDS_WaitSet_new_ex(const struct DDS_WaitSetProperty_t *property)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    return DDS_WaitSet_newI(factory, property->max_event_count, &property->max_event_delay);
}

// Sets up a record whose storage the caller provides. Such a record is torn down with finalize and
// not with delete, because DDS_WaitSet_deleteI hands the memory to the heap.
DDS_ReturnCode_t DDS_WaitSet_initialize(DDS_WaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return DDS_RETCODE_ERROR;
    }
    const struct DDS_WaitSetProperty_t property = DDS_WaitSetProperty_t_INITIALIZER;
    if (!DDS_WaitSet_initializeI(self, factory, property.max_event_count, &property.max_event_delay)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INITIALIZE_FAILURE_s, "waitset");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Releases what DDS_WaitSet_initializeI acquired, but not the record's memory. Each pointer is
// cleared once its object is gone, so after a failed step the call can be repeated and goes on
// from there.
DDS_ReturnCode_t DDS_WaitSet_finalizeI(DDS_WaitSet *self, DDS_Boolean take_global_lock)
{
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return DDS_RETCODE_ERROR;
    }
    ZIZOWorker *worker = DDS_WaitSet_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // The core wait set was created with the exclusive area, so it has to go before the area. If
    // the core refuses, the return here leaves the area and the globals in place for the wait set
    // that still lives.
    if (self->_presentation_waitset != nullptr) {
        if (DAVEWaitSet_delete(self->_presentation_waitset, worker) != DAVE_RETCODE_OK) {
            DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_DESTRUCTION_FAILURE_s, "WaitSet delete");
            return DDS_RETCODE_ERROR;
        }
        self->_presentation_waitset = nullptr;
    }
    // A non-null _ea also marks that this wait set has not yet released the globals. Clearing it
    // before the finalize call means a second call on the same record returns OK without releasing
    // them twice.
    if (self->_ea != nullptr) {
        DDS_DomainParticipantFactory_destroy_EA(self->_factory, self->_ea);
        self->_ea = nullptr;
        if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                                   take_global_lock) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "participant globals");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// The memory is freed once the core wait set is gone, even when the result is not OK, as after a
// failed release of the globals. Without a worker nothing is deleted and the record stays. A null
// self gives BAD_PARAMETER from the finalize call.
DDS_ReturnCode_t DDS_WaitSet_deleteI(DDS_WaitSet *self, DDS_Boolean take_global_lock)
{
    const DDS_ReturnCode_t result = DDS_WaitSet_finalizeI(self, take_global_lock);
    /* A wait set that the core still holds (it refused the deletion) stays alive: freeing it would
     * leave the caller and the core with a dangling record. */
    if (self != nullptr && self->_presentation_waitset == nullptr) {
        VOXOsapiHeap_freeStructure(self);
    }
    return result;
}

DDS_ReturnCode_t DDS_WaitSet_delete(DDS_WaitSet *self)
{
    return DDS_WaitSet_deleteI(self, DDS_BOOLEAN_TRUE);
}

// Stores the bare pointer; finalizing the wait set does not touch the object, so its lifetime
// stays with whoever set it. Neither this call nor the getter checks self.
void DDS_WaitSet_set_user_objectI(DDS_WaitSet *self, void *object)
{
    self->_user_object = object;
}

void *DDS_WaitSet_get_user_objectI(DDS_WaitSet *self)
{
    return self->_user_object;
}

/* ---- Attach, detach, mask ---- */

DDS_ReturnCode_t DDS_WaitSet_attach_condition(DDS_WaitSet *self, DDS_Condition *cond)
{
    return onCondition(__func__, self, cond, DAVEWaitSet_attach_condition);
}

DDS_ReturnCode_t DDS_WaitSet_detach_condition(DDS_WaitSet *self, DDS_Condition *cond)
{
    return onCondition(__func__, self, cond, DAVEWaitSet_detach_condition);
}

DDS_ReturnCode_t DDS_WaitSet_mask_condition(DDS_WaitSet *self, DDS_Condition *cond, DDS_Boolean unmasked)
{
    // The core's mask call takes one argument more than attach and detach, so the lambda carries
    // the flag and gives onCondition the three-argument shape it expects.
    return onCondition(__func__, self, cond,
                       [unmasked](DAVEWaitSet *waitSet, DAVECondition *condition, ZIZOWorker *worker) {
                           return DAVEWaitSet_mask_condition(waitSet, condition, unmasked ? 1 : 0, worker);
                       });
}

/* ---- Waiting and walking ---- */

DDS_ReturnCode_t DDS_WaitSet_waitI(DDS_WaitSet *self, struct DDS_ConditionSeq *active_conditions,
                                   const struct DDS_Duration_t *timeout)
{
    // Arguments are checked in the order self, active_conditions, timeout, and the first bad one
    // is logged. The sequence is only required to exist: this function neither reads nor fills it.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (active_conditions == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "active_conditions");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only negative seconds are refused; a timeout of zero seconds passes and is converted like
    // any other.
    if (timeout == nullptr || timeout->sec < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "timeout");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    VOXNtpTime limit = VOX_NTP_TIME_ZERO;
    DDS_Duration_to_ntp_time(timeout, &limit);
    // On success the wait phase stays open, so the caller must close it, as DDS_WaitSet_wait does
    // after reading the conditions.
    return mapped(DAVEWaitSet_wait(self->_presentation_waitset, &limit, worker));
}

// Closes the phase that a successful DDS_WaitSet_waitI left open. A null self yields ERROR here,
// not BAD_PARAMETER, and is not logged.
DDS_ReturnCode_t DDS_WaitSet_end_waitI(DDS_WaitSet *self)
{
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker == nullptr || self == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return mapped(DAVEWaitSet_end_wait(self->_presentation_waitset, worker));
}

// Returns 0 both for an empty walk and when no walk was started because self or the worker is
// missing. The filter is chosen here and holds for the whole walk.
DDS_Long DDS_WaitSet_start_conditions_iteratorI(DDS_WaitSet *self, DDS_Boolean active_only)
{
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker == nullptr || self == nullptr) {
        return 0;
    }
    return DAVEWaitSet_start_conditions_iterator(self->_presentation_waitset, active_only ? 1 : 0, worker);
}

// The flag is ignored, since the start call already fixed which conditions are walked. A null
// result ends the loop.
DDS_Condition *DDS_WaitSet_get_next_conditionI(DDS_WaitSet *self, DDS_Boolean)
{
    if (self == nullptr) {
        return nullptr;
    }
    /* The core returns each condition's user object, which is the condition record itself. */
    return static_cast<DDS_Condition *>(DAVEWaitSet_get_next_condition(self->_presentation_waitset));
}

void DDS_WaitSet_end_conditions_iteratorI(DDS_WaitSet *self)
{
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker != nullptr && self != nullptr) {
        DAVEWaitSet_end_conditions_iterator(self->_presentation_waitset, worker);
    }
}

DDS_ReturnCode_t DDS_WaitSet_get_conditionsI(DDS_WaitSet *self, struct DDS_ConditionSeq *sequence,
                                             DDS_Boolean active_only, struct ZIZOWorker *worker)
{
    // Ownership decides what happens when the conditions do not fit. With 5 conditions and a
    // maximum of 2, an owned sequence is grown to 5 and filled; a sequence that does not own its
    // buffer keeps the first 2 and the call returns OUT_OF_RESOURCES.
    const DDS_Boolean owned = DDS_ConditionSeq_has_ownership(sequence);
    DDS_Long maximum = DDS_ConditionSeq_get_maximum(sequence);
    // The walk is open from here to the end call at the bottom. Errors are therefore collected in
    // result instead of returning early, which would leave the walk open.
    const DDS_Long count =
            DAVEWaitSet_start_conditions_iterator(self->_presentation_waitset, active_only ? 1 : 0, worker);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (owned && maximum < count) {
        if (!DDS_ConditionSeq_set_maximum(sequence, count)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum");
            result = DDS_RETCODE_ERROR;
        }
        maximum = count;
    }
    // Drops what an earlier call left in the sequence, so zero conditions give an empty sequence
    // and OK.
    if (result == DDS_RETCODE_OK && !DDS_ConditionSeq_set_length(sequence, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length");
        result = DDS_RETCODE_ERROR;
    }
    // If preparing the sequence failed, the loop body never runs and control falls through to the
    // end of the walk.
    for (DDS_Long i = 0; result == DDS_RETCODE_OK; ++i) {
        void *condition = DAVEWaitSet_get_next_condition(self->_presentation_waitset);
        if (condition == nullptr) {
            break;
        }
        // An owned sequence was sized from the count the walk reported, so running past its
        // maximum means count and walk disagree, an ERROR. For a borrowed buffer it is an expected
        // shortage and only a warning.
        if (i >= maximum) {
            if (owned) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                 "length inconsistent with max_length");
                result = DDS_RETCODE_ERROR;
            } else {
                DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            }
            break;
        }
        // The length grows by one just before each element is written, so the element is inside
        // the sequence when its reference is taken, and stopping early leaves exactly the
        // conditions stored so far.
        if (!DDS_ConditionSeq_set_length(sequence, i + 1)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length");
            result = DDS_RETCODE_ERROR;
            break;
        }
        *DDS_ConditionSeq_get_reference(sequence, i) = static_cast<DDS_Condition *>(condition);
    }
    DAVEWaitSet_end_conditions_iterator(self->_presentation_waitset, worker);
    return result;
}

// The public wait: it blocks through DDS_WaitSet_waitI, copies the triggered conditions and then
// closes the wait phase. Null arguments are caught by waitI, so self is not used before that call
// has succeeded.
DDS_ReturnCode_t DDS_WaitSet_wait(DDS_WaitSet *self, struct DDS_ConditionSeq *active_conditions,
                                  const struct DDS_Duration_t *timeout)
{
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_WaitSet_waitI(self, active_conditions, timeout);
    if (result != DDS_RETCODE_OK) {
        // Any result other than OK leaves an empty sequence, so the caller cannot mistake
        // conditions from an earlier wait for new ones. The null check is needed because a null
        // sequence is itself one of the failures that lead here.
        if (active_conditions != nullptr) {
            DDS_ConditionSeq_set_length(active_conditions, 0);
        }
        return result;
    }
    const DDS_ReturnCode_t filled = DDS_WaitSet_get_conditionsI(self, active_conditions, DDS_BOOLEAN_TRUE, worker);
    // Runs whether or not the filling succeeded, since the wait phase is open either way, and only
    // after the conditions were read. Its own result is dropped; the caller gets that of the
    // filling.
    DAVEWaitSet_end_wait(self->_presentation_waitset, worker);
    return filled;
}

// Reports all attached conditions, triggered or not, without blocking; no wait phase is opened, so
// none has to be ended.
DDS_ReturnCode_t DDS_WaitSet_get_conditions(DDS_WaitSet *self, struct DDS_ConditionSeq *attached_conditions)
{
    if (self == nullptr || attached_conditions == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "attached_conditions");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_WaitSet_get_conditionsI(self, attached_conditions, DDS_BOOLEAN_FALSE, worker);
}

/* ---- Property ---- */

DDS_ReturnCode_t DDS_WaitSet_set_property(DDS_WaitSet *self, const struct DDS_WaitSetProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The same lower limit as at creation, but reported as BAD_PARAMETER. A refused property
    // leaves the current options as they were.
    if (property->max_event_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "property.max_event_count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOrLog(__func__);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    VOXNtpTime delay = VOX_NTP_TIME_ZERO;
    DDS_Duration_to_ntp_time(&property->max_event_delay, &delay);
    return mapped(DAVEWaitSet_setWakeupOptions(self->_presentation_waitset, property->max_event_count, &delay,
                                               worker));
}

DDS_ReturnCode_t DDS_WaitSet_get_property(DDS_WaitSet *self, struct DDS_WaitSetProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The core getter takes no worker; the call only makes a thread without one fail like the
    // other operations, before *property is written.
    if (workerOrLog(__func__) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Both values start at zero because they are copied to *property whatever the core returns. A
    // caller must check the return code before trusting the fields.
    int32_t count = 0;
    VOXNtpTime delay = VOX_NTP_TIME_ZERO;
    const DAVEReturnCode_t result = DAVEWaitSet_getWakeupOptions(self->_presentation_waitset, &count, &delay);
    property->max_event_count = count;
    DDS_Duration_from_ntp_time(&property->max_event_delay, &delay);
    return mapped(result);
}

}  // extern "C"
