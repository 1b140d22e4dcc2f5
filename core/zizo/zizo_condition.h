/* Conditions: waiting inside an exclusive area.
 *
 * A thread that holds an exclusive area waits on a condition: the wait leaves the area completely
 * (however often the thread entered it), sleeps until the condition is signalled or the timeout
 * passes, and enters the area again to the same depth before it returns. State that decides
 * whether to go on waiting is changed inside the area, and the condition is signalled after that
 * change (inside or after leaving the area), so no wake-up is lost. */
#ifndef daduvoriraz_zizo_condition_h
#define daduvoriraz_zizo_condition_h

#include "osapi/osapi_types.h"

struct ZIZOCondition;
struct ZIZOExclusiveArea;
struct ZIZOWorker;

/* Results of ZIZOCondition_wait. */
#define ZIZO_CONDITION_WAIT_ERROR    0
#define ZIZO_CONDITION_WAIT_OK       1
#define ZIZO_CONDITION_WAIT_TIMEOUT  2

/* Tells whether the awaited state holds (non-zero: stop waiting). Called with the area held. */
typedef int (*ZIZOConditionPredicate)(void *param);

VOX_EXTERN_C_BEGIN

VOXDllExport struct ZIZOCondition *ZIZOCondition_new(void);
/* NULL is accepted. No thread may be waiting on the condition. */
VOXDllExport void ZIZOCondition_delete(struct ZIZOCondition *self);

/* Waits on the condition; the worker must hold `ea`.
 * timeout: relative; NULL or seconds >= VOX_NTP_TIME_SEC_MAX waits without limit, a negative or
 * zero time only checks the predicate.
 * ready: with a predicate the wait returns ZIZO_CONDITION_WAIT_OK as soon as it holds (also when
 * it holds on entry, without waiting) and ZIZO_CONDITION_WAIT_TIMEOUT when the time passes first;
 * without one it returns ZIZO_CONDITION_WAIT_OK after a wake-up (which may be spurious) and
 * ZIZO_CONDITION_WAIT_TIMEOUT when the time passes. ZIZO_CONDITION_WAIT_ERROR (logged) for bad
 * arguments or when the worker does not hold the area on this thread. */
VOXDllExport int ZIZOCondition_wait(
        struct ZIZOCondition *self, struct ZIZOExclusiveArea *ea, const struct VOXNtpTime *timeout,
        ZIZOConditionPredicate ready, void *param, struct ZIZOWorker *worker);
/* Wakes one waiting thread / every waiting thread. NULL is ignored. */
VOXDllExport void ZIZOCondition_signal(struct ZIZOCondition *self);
VOXDllExport void ZIZOCondition_broadcast(struct ZIZOCondition *self);

VOX_EXTERN_C_END

#endif
