/* Conditions and wait sets of the presentation layer.
 *
 * A condition (DAVECondition) holds a trigger value and the list of wait sets it is attached to.
 * Guard conditions (DAVEGuardCondition) are triggered by their owner; a status condition
 * (DAVEStatusCondition) is embedded in a core entity (DAVEEntity) and is triggered while the
 * entity's status changes meet its enabled statuses. Every condition is guarded by an exclusive
 * area that its creator gives (a guard condition) or that its entity has (a status condition); the
 * area stays readable through DAVECondition_getExclusiveArea.
 *
 * A wait set (DAVEWaitSet) blocks the calling thread until an attached condition triggers or a
 * timeout passes. It is guarded by its own exclusive area, which must have a higher level than the
 * areas of the conditions attached to it: a trigger change enters the condition's area first and
 * then the area of every wait set it is attached to, where it counts a trigger event and wakes the
 * waiting threads (a condition variable on the wait set's area; nobody polls). A status
 * condition attached to no wait set changes its trigger without entering its area (see
 * DAVEEntity_setStatusChanges): there is nobody to wake.
 *
 * Wake-up options: a waiting thread wakes once at least one attached condition is triggered and
 * either `maxEventCount` trigger events (a condition turning from untriggered to triggered, or
 * found triggered when the wait begins) were gathered or `maxEventDelay` has passed since the
 * first of them; the default of 1 event wakes at the first one. When the timeout passes first the
 * wait returns OK if a condition is triggered by then, TIMEOUT otherwise.
 *
 * Several threads may wait on one wait set. A masked attachment neither wakes a waiting thread
 * nor appears among the triggered conditions, so that a thread handling a condition keeps others
 * from being woken by it. A successful wait opens a wait phase that DAVEWaitSet_end_wait closes.
 *
 * Iteration: DAVEWaitSet_start_conditions_iterator enters the wait set's area, takes a snapshot of
 * the attached (or only the triggered, unmasked) conditions and returns their number;
 * DAVEWaitSet_get_next_condition returns their user objects one by one, NULL at the end;
 * DAVEWaitSet_end_conditions_iterator leaves the area. The calling thread must end every walk it
 * starts and may not take lower-level areas in between.
 *
 * Deletion is refused (DAVE_RETCODE_PRECONDITION_NOT_MET, nothing freed) for a condition still
 * attached to a wait set, and for a wait set on which a thread waits, whose wait phase is open or
 * whose conditions are being walked. Deleting a wait set detaches its conditions. */
#ifndef daduvoriraz_dave_condition_h
#define daduvoriraz_dave_condition_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_retcode.h"

struct ZIZOWorker;
struct ZIZOExclusiveArea;
struct DAVECondition;
struct DAVEGuardCondition;
struct DAVEStatusCondition;
struct DAVEWaitSet;
struct DAVEEntity;

/* Kinds of condition (DAVECondition_getKind). */
#define DAVE_CONDITION_KIND_GUARD  1
#define DAVE_CONDITION_KIND_STATUS 2
#define DAVE_CONDITION_KIND_READ   3
#define DAVE_CONDITION_KIND_INDEX  4

VOX_EXTERN_C_BEGIN

/* ---- Any condition ---- */

/* Non-zero while the condition is triggered (0 for NULL). */
VOXDllExport int DAVECondition_get_trigger_value(const struct DAVECondition *self);
/* Sets the trigger value inside the condition's area and wakes the wait sets it is attached to
 * when it turns on. OK; BAD_PARAMETER for NULL arguments; ERROR when the area cannot be entered. */
VOXDllExport DAVEReturnCode_t DAVECondition_set_trigger_value(
        struct DAVECondition *self, int value, struct ZIZOWorker *worker);
VOXDllExport int DAVECondition_getKind(const struct DAVECondition *self);
/* Non-zero for an index condition (0 for NULL). */
VOXDllExport int DAVECondition_is_index_condition(const struct DAVECondition *self);
/* The area that guards the condition (NULL for NULL). */
VOXDllExport struct ZIZOExclusiveArea *DAVECondition_getExclusiveArea(const struct DAVECondition *self);
/* The pointer that a wait set's iteration returns for this condition. */
VOXDllExport void *DAVECondition_getUserObject(const struct DAVECondition *self);

/* ---- Guard conditions ---- */

/* A new, untriggered guard condition guarded by `ea` (required); NULL on failure. */
VOXDllExport struct DAVEGuardCondition *DAVEGuardCondition_new(
        void *userObject, struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker);
/* OK; PRECONDITION_NOT_MET while attached to a wait set (nothing freed); BAD_PARAMETER; ERROR. */
VOXDllExport DAVEReturnCode_t DAVEGuardCondition_delete(struct DAVEGuardCondition *self, struct ZIZOWorker *worker);
VOXDllExport DAVEReturnCode_t DAVEGuardCondition_set_trigger_value(
        struct DAVEGuardCondition *self, int value, struct ZIZOWorker *worker);
/* The guard condition seen as a condition (the same address). */
VOXDllExport struct DAVECondition *DAVEGuardCondition_asCondition(struct DAVEGuardCondition *self);
/* The guard condition behind a condition; NULL when it is of another kind. */
VOXDllExport struct DAVEGuardCondition *DAVEGuardCondition_fromCondition(struct DAVECondition *condition);

/* ---- Conditions of other owners (read, query and index conditions of readers) ----
 * A condition of `kind` (DAVE_CONDITION_KIND_READ or DAVE_CONDITION_KIND_INDEX) that carries a
 * pointer to its owner's record; triggered with DAVECondition_set_trigger_value. NULL on
 * failure. Deletion as for guard conditions. */
VOXDllExport struct DAVECondition *DAVECondition_newOwned(
        int kind, void *userObject, void *owner, struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker);
VOXDllExport DAVEReturnCode_t DAVECondition_deleteOwned(struct DAVECondition *self, struct ZIZOWorker *worker);
/* The owner given at creation; NULL for NULL or a guard or status condition. */
VOXDllExport void *DAVECondition_getOwner(const struct DAVECondition *self);

/* ---- Status conditions ---- */

VOXDllExport void DAVEStatusCondition_setUserObject(struct DAVEStatusCondition *self, void *userObject);
/* Sets the enabled statuses (core status bits) and the entity's current status changes; the
 * condition is triggered while they share a bit. OK; BAD_PARAMETER; ERROR. */
VOXDllExport DAVEReturnCode_t DAVEStatusCondition_set_enabled_statuses(
        struct DAVEStatusCondition *self, uint32_t mask, uint32_t statusChanges, struct ZIZOWorker *worker);
/* The enabled statuses (0 for NULL). */
VOXDllExport uint32_t DAVEStatusCondition_get_enabled_statuses(const struct DAVEStatusCondition *self);
VOXDllExport struct DAVECondition *DAVEStatusCondition_asCondition(struct DAVEStatusCondition *self);
/* The status condition behind a condition; NULL when it is of another kind. */
VOXDllExport struct DAVEStatusCondition *DAVEStatusCondition_fromCondition(struct DAVECondition *condition);

/* ---- Entity base ----
 * What every core entity begins with: its embedded status condition, guarded by the entity's
 * exclusive area, and the entity's status changes. */

/* A new entity base guarded by `ea` (required); NULL on failure. */
VOXDllExport struct DAVEEntity *DAVEEntity_new(struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker);
/* As DAVEGuardCondition_delete, for the entity's status condition. */
VOXDllExport DAVEReturnCode_t DAVEEntity_delete(struct DAVEEntity *self, struct ZIZOWorker *worker);
VOXDllExport struct DAVEStatusCondition *DAVEEntity_getStatusCondition(struct DAVEEntity *self);
/* Records the entity's current status changes (core status bits) and updates the trigger value
 * of its status condition; inside the entity's area only while a wait set is attached to it. */
VOXDllExport DAVEReturnCode_t DAVEEntity_setStatusChanges(
        struct DAVEEntity *self, uint32_t statusChanges, struct ZIZOWorker *worker);
VOXDllExport uint32_t DAVEEntity_getStatusChanges(const struct DAVEEntity *self);

/* ---- Wait sets ---- */

/* A new wait set guarded by `ea` (required). maxEventCount >= 1; maxEventDelay relative, NULL or
 * seconds >= VOX_NTP_TIME_SEC_MAX for no limit. NULL on failure. */
VOXDllExport struct DAVEWaitSet *DAVEWaitSet_new_ex(
        int32_t maxEventCount, const struct VOXNtpTime *maxEventDelay, struct ZIZOExclusiveArea *ea,
        struct ZIZOWorker *worker);
/* Detaches every condition and frees the wait set. PRECONDITION_NOT_MET (nothing changed) while
 * a thread waits on it, its wait phase is open or its conditions are being walked. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_delete(struct DAVEWaitSet *self, struct ZIZOWorker *worker);

/* OK, also when already attached; PRECONDITION_NOT_MET while the wait set is being deleted. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_attach_condition(
        struct DAVEWaitSet *self, struct DAVECondition *condition, struct ZIZOWorker *worker);
/* OK; PRECONDITION_NOT_MET when the condition is not attached. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_detach_condition(
        struct DAVEWaitSet *self, struct DAVECondition *condition, struct ZIZOWorker *worker);
/* unmasked 0 masks the attachment, non-zero unmasks it. PRECONDITION_NOT_MET when not attached. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_mask_condition(
        struct DAVEWaitSet *self, struct DAVECondition *condition, int unmasked, struct ZIZOWorker *worker);

/* Blocks as described above. timeout: relative; seconds >= VOX_NTP_TIME_SEC_MAX waits without
 * limit, zero only checks. OK (a wait phase is now open), TIMEOUT, BAD_PARAMETER, ERROR, or
 * PRECONDITION_NOT_MET while the wait set is being deleted. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_wait(
        struct DAVEWaitSet *self, const struct VOXNtpTime *timeout, struct ZIZOWorker *worker);
/* Closes a wait phase opened by a successful wait. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_end_wait(struct DAVEWaitSet *self, struct ZIZOWorker *worker);

/* See the iteration above. start returns the number of conditions of the walk (0 when the walk
 * could not start: nothing to end then is harmless, end returns ERROR). */
VOXDllExport int32_t DAVEWaitSet_start_conditions_iterator(
        struct DAVEWaitSet *self, int activeOnly, struct ZIZOWorker *worker);
VOXDllExport void *DAVEWaitSet_get_next_condition(struct DAVEWaitSet *self);
VOXDllExport DAVEReturnCode_t DAVEWaitSet_end_conditions_iterator(struct DAVEWaitSet *self, struct ZIZOWorker *worker);

/* maxEventCount >= 1 (BAD_PARAMETER otherwise); waiting threads re-evaluate at once. */
VOXDllExport DAVEReturnCode_t DAVEWaitSet_setWakeupOptions(
        struct DAVEWaitSet *self, int32_t maxEventCount, const struct VOXNtpTime *maxEventDelay,
        struct ZIZOWorker *worker);
VOXDllExport DAVEReturnCode_t DAVEWaitSet_getWakeupOptions(
        const struct DAVEWaitSet *self, int32_t *maxEventCount, struct VOXNtpTime *maxEventDelay);
/* Number of threads blocked in DAVEWaitSet_wait right now (0 for NULL). */
VOXDllExport int32_t DAVEWaitSet_getWaiterCount(const struct DAVEWaitSet *self);
/* Number of attached conditions (0 for NULL). */
VOXDllExport int32_t DAVEWaitSet_getConditionCount(const struct DAVEWaitSet *self);

VOX_EXTERN_C_END

#endif
