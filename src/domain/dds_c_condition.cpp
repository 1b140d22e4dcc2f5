/* Conditions over the core's conditions: the base with its handler, guard conditions, counting
 * conditions and the condition sequence. */
#include "domain/dds_c_condition_impl.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "dave/condition/dave_condition.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "common/dds_c_domain_participant_globals.h"
#include "redevadi/common/dds_c_retcode.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "zizo/zizo_worker.h"

// Puts the public C condition objects on top of the core's DAVE conditions, translating calls,
// return codes and handlers between the two layers. Guard and counting conditions both embed the
// base condition, own an exclusive area and wrap a DAVE guard condition created with that area.
// Creation goes globals, area, core condition, then base initialisation, and teardown deletes the
// core condition before its area and finalizes the globals after both. Handler and count changes
// are made inside the area, while dispatch and the count getter read the same fields without
// entering it. The condition sequence type is generated here as a sequence of plain condition
// pointers.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_ConditionSeq, DDS_ConditionPtr)

namespace {

/* Fields that one thread writes inside an area while another reads them without it. */
template <typename T>
T loadRelaxed(T &field)
{
    // Relaxed order guarantees that the value is read whole, but orders nothing around it. Code
    // that needs several fields to agree with each other has to hold the area.
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

// T is deduced from both arguments, so the value must have exactly the field's type; a bare
// nullptr, for example, would not compile.
template <typename T>
void storeRelaxed(T &field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

void writeHandler(DDS_Condition *self, void *data, DDS_ConditionHandler_OnConditionTriggeredCallback callback)
{
    // The two stores are separate, so the caller holds the condition's area.
    // DDS_Condition_get_handler enters the same area and therefore sees data and callback from one
    // and the same call.
    storeRelaxed(self->_handler.handler_data, data);
    storeRelaxed(self->_handler.on_condition_triggered, callback);
}

DDS_GuardCondition *freeGuardRecord(DDS_GuardCondition *record)
{
    // Releases the memory of the record only. The core condition, the area and the globals have to
    // be dealt with by the caller.
    VOXOsapiHeap_freeStructure(record);
    return nullptr;
}

void releaseGlobals()
{
    // Undoes the DDS_DomainParticipantGlobals_initializeI call made at the start of
    // DDS_GuardCondition_newI. The result is dropped because the caller is already returning a
    // failure.
    DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                           DDS_BOOLEAN_TRUE);
}

/* Changes the count inside the counting condition's area, with the trigger change that goes with
 * it; its lines name `function`, the public operation. */
DDS_ReturnCode_t changeCount(DDS_CountingCondition *self, DDS_Long amount, bool increment, const char *function)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Negative amounts are refused, so an increment cannot lower the count and a decrement cannot
    // raise it. Zero is accepted and leaves both count and trigger as they were.
    if (amount < 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_Condition_get_workerI(&self->_base);
    // The area spans the read, the trigger change and the store, so two threads changing the same
    // condition cannot lose an update. It is the area that the core guard condition was created
    // with.
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, self->_ea)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY,
                            ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s, "condition EA");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The count is kept between 0 and INT32_MAX by the clamps below, and the arithmetic relies on
    // that range.
    const DDS_Long count = loadRelaxed(self->_count);
    DDS_Long next = count;
    DAVEReturnCode_t triggerResult = DAVE_RETCODE_OK;
    if (increment) {
        // Only the step from zero to a positive count raises the trigger. Adding 3 to 0 sets it
        // and stores 3; adding 2 more stores 5 without touching the trigger.
        if (count == 0 && amount > 0) {
            triggerResult = DAVECondition_set_trigger_value(self->_base._presentation_condition, 1, worker);
        }
        /* The count stops at its largest value rather than wrapping around. */
        next = static_cast<DDS_Long>(std::min<int64_t>(static_cast<int64_t>(count) + amount, INT32_MAX));
    } else {
        const int64_t difference = static_cast<int64_t>(count) - amount;
        // The trigger is cleared only when a positive count reaches zero. With count 5 and amount
        // 7 the difference is -2, so the trigger is cleared and 0 is stored. With count 0 and
        // amount 4 the count stays 0 and the trigger is not touched.
        if (count > 0 && difference <= 0) {
            triggerResult = DAVECondition_set_trigger_value(self->_base._presentation_condition, 0, worker);
        }
        next = difference < 0 ? 0 : static_cast<DDS_Long>(difference);
    }
    if (triggerResult != DAVE_RETCODE_OK) {
        /* Count and trigger go together: a trigger that could not be changed keeps the count. */
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_SET_FAILURE_s, "trigger value");
        // The failure is recorded instead of returned at once, because the area still has to be
        // left below.
        result = DDS_ReturnCode_from_presentation_return_codeI(triggerResult);
    } else {
        storeRelaxed(self->_count, next);
    }
    // The new count may already be stored here, so DDS_RETCODE_ERROR from this point does not mean
    // that the count is unchanged. It also replaces an earlier trigger error in the result.
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->_ea)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY,
                            ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s, "condition EA");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

extern "C" {

/* ---- Handler ---- */

void DDS_NoOpConditionHandler_onConditionTriggered(void *, DDS_Condition *) {}

// Gives a caller's handler structure a callback that can be called as it is. A null handler is
// ignored.
void DDS_NoOpConditionHandler_initialize(struct DDS_ConditionHandler *handler)
{
    if (handler != nullptr) {
        handler->handler_data = nullptr;
        handler->on_condition_triggered = DDS_NoOpConditionHandler_onConditionTriggered;
    }
}

/* ---- Base ---- */

DDS_Boolean DDS_Condition_initializeI(DDS_Condition *self, DDS_DomainParticipantFactory *factory,
                                      struct DAVECondition *presentation_condition)
{
    // Both fields must be set before the handler: DDS_Condition_set_handler finds its worker
    // through the factory and its area through the core condition.
    self->_factory = factory;
    self->_presentation_condition = presentation_condition;
    if (DDS_Condition_set_handler(self, nullptr) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_SET_FAILURE_s, "handler to NULL");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_Condition_set_user_objectI(DDS_Condition *self, void *object)
{
    self->_user_object = object;
}

void *DDS_Condition_get_user_objectI(DDS_Condition *self)
{
    return self->_user_object;
}

DDS_DomainParticipantFactory *DDS_Condition_get_participant_factoryI(DDS_Condition *self)
{
    // A condition may be set up with a null factory; the first call then looks up the instance and
    // stores it for later calls. A failed lookup stores null again, so the next call retries. The
    // accesses are atomic because several threads may get here at once.
    DDS_DomainParticipantFactory *factory = loadRelaxed(self->_factory);
    if (factory == nullptr) {
        factory = DDS_DomainParticipantFactory_get_instance();
        storeRelaxed(self->_factory, factory);
    }
    return factory;
}

struct ZIZOWorker *DDS_Condition_get_workerI(DDS_Condition *self)
{
    DDS_DomainParticipantFactory *factory = DDS_Condition_get_participant_factoryI(self);
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    // The worker is asked for on each call and not cached in the condition.
    return DDS_DomainParticipantFactory_get_workerI(factory);
}

struct DAVECondition *DDS_Condition_get_presentation_conditionI(DDS_Condition *self)
{
    // A null condition is accepted and gives null, without a log line.
    return self != nullptr ? self->_presentation_condition : nullptr;
}

DDS_Boolean DDS_Condition_is_index_conditionI(DDS_Condition *self)
{
    // False stands for a null condition as well as for one that is not an index condition; only
    // the log line tells them apart.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return DAVECondition_is_index_condition(self->_presentation_condition) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Condition_get_trigger_value(DDS_Condition *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The worker is not used for the read itself, but without one the result is false whatever the
    // trigger's state.
    if (DDS_Condition_get_workerI(self) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_BOOLEAN_FALSE;
    }
    return DAVECondition_get_trigger_value(self->_presentation_condition) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_Condition_set_handler(DDS_Condition *self, const struct DDS_ConditionHandler *handler)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_Condition_get_workerI(self);
    // The area comes from the core condition and not from an _ea field, since the base has to work
    // for conditions of different kinds.
    ZIZOExclusiveArea *ea = DAVECondition_getExclusiveArea(self->_presentation_condition);
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                         "condition EA");
        return DDS_RETCODE_ERROR;
    }
    // A null handler installs the no-op callback in place of a null pointer. Otherwise the two
    // fields are copied, so the handler structure may go away after the call, but whatever
    // handler_data points to must last as long as the callback can use it.
    if (handler == nullptr) {
        writeHandler(self, nullptr, DDS_NoOpConditionHandler_onConditionTriggered);
    } else {
        writeHandler(self, handler->handler_data, handler->on_condition_triggered);
    }
    // The handler has already been replaced when leaving fails, so this error does not mean that
    // the old one is still installed.
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s,
                         "condition EA");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

struct DDS_ConditionHandler DDS_Condition_get_handler(DDS_Condition *self)
{
    // This pair of nulls is what a caller gets for a null condition or when the area cannot be
    // entered. A condition without a user handler returns the no-op callback instead, so the two
    // cases can be told apart.
    struct DDS_ConditionHandler handler = {nullptr, nullptr};
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return handler;
    }
    ZIZOWorker *worker = DDS_Condition_get_workerI(self);
    ZIZOExclusiveArea *ea = DAVECondition_getExclusiveArea(self->_presentation_condition);
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                         "condition EA");
        return handler;
    }
    handler.handler_data = loadRelaxed(self->_handler.handler_data);
    handler.on_condition_triggered = loadRelaxed(self->_handler.on_condition_triggered);
    // The values were copied while the area was held, so a failure to leave it is logged and the
    // handler is still returned.
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, ZIZO_LOG_WORKER_LEAVE_EXCLUSIVE_AREA_FAILURE_s,
                         "condition EA");
    }
    return handler;
}

void DDS_Condition_dispatch(DDS_Condition *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The trigger is checked at the time of the call, so a condition that has been reset since the
    // thread woke up runs no callback.
    if (!DAVECondition_get_trigger_value(self->_presentation_condition)) {
        return;
    }
    /* Read without the area: dispatch runs on wait-set threads that must not take it. */
    void *data = loadRelaxed(self->_handler.handler_data);
    DDS_ConditionHandler_OnConditionTriggeredCallback callback = loadRelaxed(self->_handler.on_condition_triggered);
    // The callback can be null when DDS_Condition_set_handler was given a structure with a null
    // on_condition_triggered. The call runs on the dispatching thread, which has entered no area
    // in this function.
    if (callback != nullptr) {
        callback(data, self);
    }
}

/* ---- Guard conditions ---- */

DDS_GuardCondition *DDS_GuardCondition_newI(DDS_DomainParticipantFactory *factory, void *user_object)
{
    // Comes first because the later steps build on the globals. A failure after this point has to
    // undo it, through releaseGlobals or, once the core condition exists, through
    // DDS_GuardCondition_delete.
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "participant globals");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
        releaseGlobals();
        return nullptr;
    }
    ZIZOExclusiveArea *ea = DDS_DomainParticipantFactory_create_EA(factory, DDS_CONDITION_EXCLUSIVE_AREA_LEVEL,
                                                                   DDS_CONDITION_EXCLUSIVE_AREA_NAME);
    if (ea == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s,
                         DDS_CONDITION_EXCLUSIVE_AREA_NAME);
        releaseGlobals();
        return nullptr;
    }
    DDS_GuardCondition *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_GuardCondition)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "Guard Condition");
        DDS_DomainParticipantFactory_destroy_EA(factory, ea);
        releaseGlobals();
        return nullptr;
    }
    // Clears the fields that are not set below, such as the user object, which is filled in only
    // after base initialisation succeeds.
    std::memset(self, 0, sizeof(*self));
    DAVEGuardCondition *core = DAVEGuardCondition_new(self, ea, worker);
    if (core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "Presentation Guard Condition");
        // The record does not refer to the area or to a core condition yet, so
        // DDS_GuardCondition_delete cannot be used here. The steps are undone by hand in reverse
        // order: record, area, globals.
        freeGuardRecord(self);
        DDS_DomainParticipantFactory_destroy_EA(factory, ea);
        releaseGlobals();
        return nullptr;
    }
    // Set before base initialisation, because on failure DDS_GuardCondition_delete destroys the
    // area it finds in this field.
    self->_ea = ea;
    if (!DDS_Condition_initializeI(&self->_base, factory, DAVEGuardCondition_asCondition(core))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INIT_FAILURE_s, "Condition");
        // DDS_GuardCondition_delete reaches the core condition through this field, so it is set
        // here without relying on how far the initialisation got.
        self->_base._presentation_condition = DAVEGuardCondition_asCondition(core);
        DDS_GuardCondition_delete(self);
        return nullptr;
    }
    self->_base._user_object = user_object;
    return self;
}

DDS_GuardCondition *DDS_GuardCondition_new(void)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    return DDS_GuardCondition_newI(factory, nullptr);
}

DDS_ReturnCode_t DDS_GuardCondition_delete(DDS_GuardCondition *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "Guard Condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Factory and worker are both obtained before anything is destroyed, so a failed lookup leaves
    // the condition untouched.
    DDS_DomainParticipantFactory *factory = DDS_Condition_get_participant_factoryI(&self->_base);
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "factory");
        return DDS_RETCODE_ERROR;
    }
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    DAVEGuardCondition *core = DAVEGuardCondition_fromCondition(self->_base._presentation_condition);
    if (core == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The core condition goes first because it was created with the area destroyed below. If this
    // fails, the area, the globals and the record have not been touched.
    if (DAVEGuardCondition_delete(core, worker) != DAVE_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEGuardCondition");
        return DDS_RETCODE_ERROR;
    }
    self->_base._presentation_condition = nullptr;
    DDS_DomainParticipantFactory_destroy_EA(factory, self->_ea);
    self->_ea = nullptr;
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_TRUE) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_RETCODE_ERROR;
    }
    // The record is freed last, since the steps above still read and clear its fields.
    VOXOsapiHeap_freeStructure(self);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_GuardCondition_set_trigger_value(DDS_GuardCondition *self, DDS_Boolean value)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "Guard Condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_Condition_get_workerI(&self->_base);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // Any nonzero value is passed on as 1. The worker goes along with the call, and this function
    // enters no area itself.
    const DAVEReturnCode_t result = DAVEGuardCondition_set_trigger_value(
            DAVEGuardCondition_fromCondition(self->_base._presentation_condition), value ? 1 : 0, worker);
    if (result != DAVE_RETCODE_OK) {
        /* The trigger did not change: say so rather than report success. */
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_SET_FAILURE_s, "trigger value");
        return DDS_ReturnCode_from_presentation_return_codeI(result);
    }
    return DDS_RETCODE_OK;
}

struct ZIZOExclusiveArea *DDS_GuardCondition_get_exclusive_areaI(DDS_GuardCondition *self)
{
    // The condition keeps ownership of the area, and DDS_GuardCondition_delete destroys it, so a
    // caller must not use it beyond the condition's life.
    return self->_ea;
}

/* ---- Counting conditions ---- */

DDS_Boolean DDS_CountingCondition_initialize(DDS_CountingCondition *self, DDS_DomainParticipantFactory *factory,
                                             void *user_object)
{
    // If this fails, the caller's memory has not been written and there is nothing to finalize.
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    // The memory belongs to the caller and may hold anything. DDS_CountingCondition_finalize
    // decides by null checks what to release, so the fields must be zero before the first path
    // that calls it.
    std::memset(self, 0, sizeof(*self));
    // Stored ahead of the area because DDS_CountingCondition_finalize passes this field to
    // DDS_DomainParticipantFactory_destroy_EA.
    self->_factory = factory;
    self->_ea = DDS_DomainParticipantFactory_create_EA(factory, DDS_CONDITION_EXCLUSIVE_AREA_LEVEL,
                                                       DDS_CONDITION_EXCLUSIVE_AREA_NAME);
    if (self->_ea == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                         DDS_CONDITION_EXCLUSIVE_AREA_NAME);
        DDS_CountingCondition_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    DAVEGuardCondition *core = DAVEGuardCondition_new(self, self->_ea, DDS_DomainParticipantFactory_get_workerI(factory));
    if (core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "Presentation Guard Condition");
        // The core condition pointer is still null here, so finalizing skips it and releases just
        // the area and the globals.
        DDS_CountingCondition_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_Condition_initializeI(&self->_base, factory, DAVEGuardCondition_asCondition(core))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "Condition");
        // Lets finalizing find and delete the core condition, which would otherwise be known only
        // to the local variable.
        self->_base._presentation_condition = DAVEGuardCondition_asCondition(core);
        DDS_CountingCondition_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    self->_base._user_object = user_object;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_CountingCondition_finalize(DDS_CountingCondition *self)
{
    // Fetched before the globals are finalized, because the worker is obtained through them.
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
    // Copes with a partly built condition by skipping what is null. The globals are finalized
    // regardless, so one successful globals initialisation allows one completed call, and a failed
    // DDS_CountingCondition_initialize has already used it up.
    if (self->_base._presentation_condition != nullptr) {
        DAVEGuardCondition *core = DAVEGuardCondition_fromCondition(self->_base._presentation_condition);
        if (DAVEGuardCondition_delete(core, worker) != DAVE_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEGuardCondition");
            return DDS_BOOLEAN_FALSE;
        }
        self->_base._presentation_condition = nullptr;
    }
    // The area outlives the core condition: when deleting the core condition fails, the function
    // has returned before this point and the area remains.
    if (self->_ea != nullptr) {
        DDS_DomainParticipantFactory_destroy_EA(self->_factory, self->_ea);
        self->_ea = nullptr;
    }
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_TRUE) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_CountingCondition *DDS_CountingCondition_newI(DDS_DomainParticipantFactory *factory)
{
    DDS_CountingCondition *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_CountingConditionImpl)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(*self)));
        return nullptr;
    }
    // A failed initialisation cleans up after itself, so only the memory is released here. Calling
    // DDS_CountingCondition_delete instead would finalize the globals a second time.
    if (!DDS_CountingCondition_initialize(self, factory, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "CounterConditon");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_CountingCondition *DDS_CountingCondition_new(void)
{
    return DDS_CountingCondition_newI(DDS_DomainParticipantFactory_get_instance());
}

DDS_ReturnCode_t DDS_CountingCondition_delete(DDS_CountingCondition *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // When finalizing fails the memory is kept, so the caller's pointer still refers to an
    // allocated record.
    if (!DDS_CountingCondition_finalize(self)) {
        return DDS_RETCODE_ERROR;
    }
    VOXOsapiHeap_freeStructure(self);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_CountingCondition_increment(DDS_CountingCondition *self, DDS_Long amount)
{
    // The name is passed along so that log lines show the public operation and not the shared
    // helper.
    return changeCount(self, amount, true, "DDS_CountingCondition_increment");
}

DDS_ReturnCode_t DDS_CountingCondition_decrement(DDS_CountingCondition *self, DDS_Long amount)
{
    return changeCount(self, amount, false, "DDS_CountingCondition_decrement");
}

DDS_Long DDS_CountingCondition_get_count(DDS_CountingCondition *self)
{
    // Read without the area, so another thread may have changed the count by the time the caller
    // looks at it. The condition must not be null, as there is no check.
    return loadRelaxed(self->_count);
}

}  // extern "C"
