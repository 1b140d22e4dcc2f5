/* Conditions: what an application waits on through a wait set.
 *
 * Every condition begins with a DDS_Condition, so a pointer to a guard, counting or status
 * condition is also a pointer to its DDS_Condition. Guard conditions are triggered by the
 * application; a counting condition is triggered while its count is positive; the status
 * condition of an entity (dds_c_entity.h) is triggered while the entity has a status change that
 * the condition enables. Each condition also carries a handler, which DDS_Condition_dispatch calls
 * while the condition is triggered (the asynchronous wait set calls it from its threads).
 *
 * The records are opaque; conditions live from their creation to their deletion and must not be
 * deleted while attached to a wait set (deletion then fails and keeps the condition). */
#ifndef redevadi_dds_c_condition_h
#define redevadi_dds_c_condition_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

struct DDS_ConditionImpl;
typedef struct DDS_ConditionImpl DDS_Condition;
struct DDS_GuardConditionImpl;
typedef struct DDS_GuardConditionImpl DDS_GuardCondition;
struct DDS_CountingConditionImpl;
typedef struct DDS_CountingConditionImpl DDS_CountingCondition;

typedef void (*DDS_ConditionHandler_OnConditionTriggeredCallback)(void *handler_data, DDS_Condition *condition);

/* A condition's handler, held by value. */
struct DDS_ConditionHandler {
    void *handler_data;                                              /* the application's, passed back */
    DDS_ConditionHandler_OnConditionTriggeredCallback on_condition_triggered;
};
typedef struct DDS_ConditionHandler DDS_ConditionHandler;

DDS_EXTERN_C_BEGIN

/* Element of DDS_ConditionSeq. */
typedef DDS_Condition *DDS_ConditionPtr;
/* Sequence of condition pointers; it never creates, copies or deletes the conditions. */
DDS_SEQUENCE(DDS_ConditionSeq, DDS_ConditionPtr)

/* The handler every condition starts with: NULL data, a callback that does nothing. */
DDSCDllExport void DDS_NoOpConditionHandler_onConditionTriggered(void *handler_data, DDS_Condition *condition);
DDSCDllExport void DDS_NoOpConditionHandler_initialize(struct DDS_ConditionHandler *handler);

/* TRUE while the condition is triggered. */
DDSCDllExport DDS_Boolean DDS_Condition_get_trigger_value(DDS_Condition *self);
/* Copies the handler into the condition; NULL installs the no-op handler. */
DDSCDllExport DDS_ReturnCode_t DDS_Condition_set_handler(DDS_Condition *self, const struct DDS_ConditionHandler *handler);
/* The handler by value (both fields NULL on failure). */
DDSCDllExport struct DDS_ConditionHandler DDS_Condition_get_handler(DDS_Condition *self);
/* Calls the handler on the calling thread when the condition is triggered. */
DDSCDllExport void DDS_Condition_dispatch(DDS_Condition *self);

/* A new untriggered guard condition, or NULL. */
DDSCDllExport DDS_GuardCondition *DDS_GuardCondition_new(void);
/* OK; BAD_PARAMETER for NULL; ERROR (nothing freed) when the condition cannot be deleted, for
 * example while it is attached to a wait set. */
DDSCDllExport DDS_ReturnCode_t DDS_GuardCondition_delete(DDS_GuardCondition *self);
DDSCDllExport DDS_ReturnCode_t DDS_GuardCondition_set_trigger_value(DDS_GuardCondition *self, DDS_Boolean value);

/* A new counting condition with count 0, or NULL. */
DDSCDllExport DDS_CountingCondition *DDS_CountingCondition_new(void);
/* As DDS_GuardCondition_delete. */
DDSCDllExport DDS_ReturnCode_t DDS_CountingCondition_delete(DDS_CountingCondition *self);
/* Add to or subtract from the count (amount >= 0); the count never goes below 0 and the condition
 * is triggered exactly while it is positive. */
DDSCDllExport DDS_ReturnCode_t DDS_CountingCondition_increment(DDS_CountingCondition *self, DDS_Long amount);
DDSCDllExport DDS_ReturnCode_t DDS_CountingCondition_decrement(DDS_CountingCondition *self, DDS_Long amount);
DDSCDllExport DDS_Long DDS_CountingCondition_get_count(DDS_CountingCondition *self);

DDS_EXTERN_C_END

#endif
