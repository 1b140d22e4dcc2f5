/* Flow controllers: token buckets that pace the sends of asynchronous writers, and the
 * participant's registry of them (found by name).
 *
 * A flow controller holds a token bucket and a queue of send jobs. A job is one datagram a writer
 * wants to put on the wire: its size, the writer it comes from (the source), a priority and a
 * deadline, and the function that sends it. The bucket gains `tokensAddedPerPeriod` tokens at
 * every period (after losing `tokensLeakedPerPeriod`, -1 all of them) and never holds more than
 * `maxTokens`; a job needs one token per `bytesPerToken` bytes (rounded up). -1 means unlimited for
 * maxTokens, tokensAddedPerPeriod and bytesPerToken: with unlimited tokens added, or with
 * unlimited bytes per token and any token, a job goes out as soon as it is queued. A bucket starts
 * with one period's tokens (an on-demand one, with an infinite period, empty). A job larger than the
 * bucket can ever hold goes out when the bucket is full and empties it, so that it is not held back
 * for ever.
 *
 * Jobs of one source go out in the order they were queued. Between sources the scheduling policy
 * decides: round robin takes the sources in turn, earliest deadline first the job with the earliest
 * deadline, highest priority first the job with the largest priority (ties: the older job).
 *
 * Timing: the periods run on the engine clock (event::Clock, which tests move with advance). The
 * registry starts one event thread when a controller with a finite period first has queued work;
 * that thread adds tokens at the periods and runs the send functions. An infinite period adds
 * tokens only when the controller is triggered (on-demand flow). Send functions are called on the
 * event thread, or on the thread that queues or triggers when tokens are at hand, one at a time
 * per controller and without any lock of the controller held.
 *
 * Threads: every operation may be called from any thread. */
#ifndef daduvoriraz_dave_flow_controller_h
#define daduvoriraz_dave_flow_controller_h

#include "osapi/osapi_dll.h"
#include "osapi/osapi_retcode.h"
#include "osapi/osapi_types.h"

#define DAVE_FLOW_CONTROLLER_SCHED_RR 0
#define DAVE_FLOW_CONTROLLER_SCHED_EDF 1
#define DAVE_FLOW_CONTROLLER_SCHED_HPF 2
/* Period seconds (or nanoseconds) that mean an infinite period. */
#define DAVE_FLOW_CONTROLLER_PERIOD_INFINITE 0x7fffffff

struct DAVEFlowControllerProperty {
    int32_t schedulingPolicy;
    int32_t maxTokens;
    int32_t tokensAddedPerPeriod;
    int32_t tokensLeakedPerPeriod;
    int32_t periodSec;
    uint32_t periodNanosec;
    int32_t bytesPerToken;
};

struct DAVEFlowController;
struct DAVEFlowControllerRegistry;

/* One send job: `send(param)` puts the datagram on the wire. */
typedef void (*DAVEFlowControllerSendFunction)(void *param);

VOX_EXTERN_C_BEGIN

/* TRUE when the property can be used: a positive or unlimited (-1) maxTokens, tokens added and
 * bytes per token; tokens leaked from -1 up; a period that is positive or infinite; a known
 * scheduling policy. */
VOXDllExport VOXBoolean DAVEFlowControllerProperty_isConsistent(const struct DAVEFlowControllerProperty *property);

VOXDllExport struct DAVEFlowControllerRegistry *DAVEFlowControllerRegistry_new(void);
/* Deletes every controller, stops the event thread; queued jobs are dropped (not sent). NULL: no-op. */
VOXDllExport void DAVEFlowControllerRegistry_delete(struct DAVEFlowControllerRegistry *self);
/* The registry's event thread (started when a paced controller first has queued work) is made
 * through `factory` (NULL: the core's own threads), with the hooks (NULL: none) run on it as it
 * starts and ends, with that thread's worker of `workerFactory` (NULL: the process's; a hook is
 * skipped when no worker can be had). FALSE for NULL or once the thread exists. */
struct VOXOsapiThreadFactory;
struct DAVEThreadHooks;
struct ZIZOWorkerFactory;
VOXDllExport VOXBoolean DAVEFlowControllerRegistry_setThreadFactory(struct DAVEFlowControllerRegistry *self,
                                                                   struct VOXOsapiThreadFactory *factory,
                                                                   const struct DAVEThreadHooks *hooks,
                                                                   struct ZIZOWorkerFactory *workerFactory);

/* At most `maximal` controllers that are not builtin (-1: no limit); those already made stay. */
VOXDllExport void DAVEFlowControllerRegistry_setLimit(struct DAVEFlowControllerRegistry *self, int32_t maximal);

/* A new controller under `name`, which must be unique in the registry. NULL, with *result set to
 * VOX_RETCODE_BAD_PARAMETER (NULL arguments, inconsistent property), VOX_RETCODE_ALREADY_EXISTS
 * (name taken) or VOX_RETCODE_OUT_OF_RESOURCES (also: the limit of controllers not builtin reached). */
VOXDllExport struct DAVEFlowController *DAVEFlowControllerRegistry_create(struct DAVEFlowControllerRegistry *self,
                                                                          const char *name, VOXBoolean builtin,
                                                                          const struct DAVEFlowControllerProperty *property,
                                                                          VOXReturnCode_t *result);
/* Removes and frees a controller. VOX_RETCODE_PRECONDITION_NOT_MET while sources are attached to it,
 * VOX_RETCODE_BAD_PARAMETER for a controller of another registry. */
VOXDllExport VOXReturnCode_t DAVEFlowControllerRegistry_destroy(struct DAVEFlowControllerRegistry *self,
                                                                struct DAVEFlowController *controller);
VOXDllExport struct DAVEFlowController *DAVEFlowControllerRegistry_lookup(struct DAVEFlowControllerRegistry *self,
                                                                          const char *name);
/* Copies up to `capacity` controllers, in creation order, into `out`; returns how many exist. */
VOXDllExport int32_t DAVEFlowControllerRegistry_list(struct DAVEFlowControllerRegistry *self,
                                                     struct DAVEFlowController **out, int32_t capacity);

VOXDllExport const char *DAVEFlowController_getName(const struct DAVEFlowController *self);
VOXDllExport VOXBoolean DAVEFlowController_isBuiltin(const struct DAVEFlowController *self);
VOXDllExport void DAVEFlowController_getProperty(const struct DAVEFlowController *self,
                                                 struct DAVEFlowControllerProperty *property);
/* Changes the bucket. VOX_RETCODE_INCONSISTENT_POLICY for an inconsistent property,
 * VOX_RETCODE_IMMUTABLE_POLICY for another scheduling policy (nothing changes then). */
VOXDllExport VOXReturnCode_t DAVEFlowController_setProperty(struct DAVEFlowController *self,
                                                            const struct DAVEFlowControllerProperty *property);
/* The record of the library kept with the controller. */
VOXDllExport void DAVEFlowController_setUserObject(struct DAVEFlowController *self, void *userObject);
VOXDllExport void *DAVEFlowController_getUserObject(const struct DAVEFlowController *self);

/* A writer's use of the controller: destroy is refused while any is attached. */
VOXDllExport void DAVEFlowController_attachSource(struct DAVEFlowController *self);
/* Detaching drops the source's queued jobs. */
VOXDllExport void DAVEFlowController_detachSource(struct DAVEFlowController *self, uint64_t source);

/* Queues a job and sends what the bucket allows now. `deadlineNs`: engine-clock nanoseconds (EDF);
 * `priority`: larger first (HPF). FALSE for NULL arguments or no memory. */
VOXDllExport VOXBoolean DAVEFlowController_enqueue(struct DAVEFlowController *self, uint64_t source,
                                                   int32_t priority, int64_t deadlineNs, uint32_t bytes,
                                                   DAVEFlowControllerSendFunction send, void *param);
/* Adds one period's tokens now (on-demand flow) and sends what they allow. */
VOXDllExport void DAVEFlowController_trigger(struct DAVEFlowController *self);
/* Jobs waiting and tokens in the bucket now (tests and statistics). */
VOXDllExport uint32_t DAVEFlowController_getPendingCount(struct DAVEFlowController *self);
VOXDllExport int64_t DAVEFlowController_getTokenCount(struct DAVEFlowController *self);

VOX_EXTERN_C_END

#endif
